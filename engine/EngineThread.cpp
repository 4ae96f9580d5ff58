// The engine thread's loop, its two steps and the dispatch table.
#include "engine/EngineThread.h"

#include "app/shell/VaspApp.h"
#include "engine/AcquireCommands.h"
#include "engine/CompanyCommands.h"
#include "engine/EventCommands.h"
#include "engine/Game.h"
#include "engine/GameCommands.h"
#include "engine/GameRequestCommands.h"
#include "engine/HostBinding.h"
#include "engine/InfluenceCommands.h"
#include "engine/SessionCommands.h"
#include "engine/TrackCommands.h"
#include "lib/DebugOptions.h"
#include "lib/Logger.h"
#include "lib/MessageIds.h"
#include "lib/PacketQueue.h"
#include "lib/SEHException.h"
#include "lib/StageGuard.h"
#include "net/NetworkIFace.h"
#include "platform/Clock.h"

#include <cstdint>
#include <mutex>
#include <shared_mutex>

namespace
{
EngineStatistics s_firstEngineStatistics;
MachineInstances<EngineStatistics> s_engineStatisticsInstances{&s_firstEngineStatistics};
// Network ticks since the host last logged its remote players' latency.
PerMachine<int> s_networkTicksSinceLatency;
} // namespace

EngineStatistics& GetEngineStatistics()
{
    return s_engineStatisticsInstances.Get();
}

MachineInstances<EngineStatistics>& GetEngineStatisticsInstances()
{
    return s_engineStatisticsInstances;
}

int32_t g_iLogPackets = 0;

namespace
{

enum Column : uint8_t
{
    DEL = 0,  // deleted unexecuted
    STEP = 1, // executed by the step
    HAND = 2, // a command handler
};

struct DispatchRow
{
    int first, last;
    Column preGame, game;
};

// Which id each step accepts. Ids not listed are deleted unexecuted in both steps.
const DispatchRow kDispatch[] = {
    {5101, 5101, STEP, STEP}, // resign
    {5102, 5104, HAND, HAND}, // exit, AI ended, network ended
    {5105, 5105, DEL, STEP},  // intermission end
    {5106, 5106, HAND, DEL},  // join failed
    {5200, 5205, DEL, STEP},  // build, abandon, buy, scrap, assign, pool
    {5207, 5210, DEL, HAND},  // network tick, acknowledgement, speed up, speed down
    {5211, 5212, HAND, HAND}, // save, load
    {5213, 5217, DEL, HAND},  // segment division and upgrades
    {5218, 5218, DEL, STEP},  // gouge
    // Name railroad: the scenario's start-up requests the computer companies' names beside their
    // starting tracks, before the launch.
    {5219, 5219, STEP, STEP},
    {5220, 5222, DEL, STEP},  // default loco, loan add, loan pay
    {5223, 5224, DEL, HAND},  // refinance, set speed
    {5225, 5226, DEL, STEP},  // upgrade trains, default manager
    {5227, 5230, DEL, HAND},  // acquire, response, auction trigger, bid
    {5231, 5231, DEL, HAND},  // event timer expired
    {5234, 5236, DEL, HAND},  // auction player involved, event changed state, zero timer
    {5240, 5241, HAND, HAND}, // a player pauses, resumes
    {5242, 5243, DEL, STEP},  // hold, release the clock
    {5245, 5246, DEL, HAND},  // game-state check
    {5255, 5255, HAND, DEL},  // closed slot count
    {5260, 5261, DEL, HAND},  // cheats
    {5265, 5266, DEL, HAND},  // halt construction, construction rate
    {5301, 5302, HAND, DEL},  // sim ready, UI ready
    {5304, 5304, HAND, DEL},  // create player
    {5305, 5305, HAND, HAND}, // destroy player
    {5306, 5306, STEP, DEL},  // player list
    {5307, 5309, HAND, DEL},  // ready to start, 5308, starting track
    {5310, 5312, STEP, DEL},  // new sessions
    {5313, 5315, HAND, DEL},  // trigger sim initialize, sim initialize, set options
    {5317, 5317, HAND, DEL},  // sim launch
    {5318, 5318, STEP, STEP}, // convert to single player
    {5319, 5319, STEP, DEL},  // resume a single-player session
    {5320, 5320, DEL, STEP},  // AI save data
    {5321, 5321, DEL, HAND},  // AI chat
    {5500, 5502, HAND, DEL},  // add AI, boot, add client player
    {5510, 5514, HAND, DEL},  // player logo, colour, start site, ping time, personality
    {5600, 5600, STEP, DEL},  // player progress, passed on to the user interface
    {5650, 5651, DEL, HAND},  // AI status
    {5700, 5702, DEL, STEP},  // dividend rate, bankruptcy
    {5750, 5750, DEL, HAND},  // diplomacy
    {5760, 5760, DEL, HAND},
    {5770, 5770, DEL, HAND}, // influence action
    {5772, 5775, DEL, HAND}, // card cash-in, hand, influence buying
};

// Handlers by id, for the ids that steps hand on or execute themselves.
constexpr int kFirstCommand = 5100;
constexpr int kCommandRange = 800;
EngineHandler s_handlers[kCommandRange];

// The step's own work for player progress: the same message goes on as an update.
void ReportPlayerProgress(CPacket* message)
{
    message->SetType(UPDATE_REPORT_PLAYER_PROGRESS);
    GetApp().GetUpdateBroadcaster().Push(message);
}

struct DefaultHandlers
{
    DefaultHandlers()
    {
        s_handlers[COMMAND_REPORT_PLAYER_PROGRESS - kFirstCommand] = ReportPlayerProgress;
        s_handlers[COMMAND_EVENT_TIMER_EXPIRED - kFirstCommand] = Engine_DoCmd_EventTimerExpired;
        s_handlers[COMMAND_EVENT_CHANGED_STATE - kFirstCommand] = Engine_DoCmd_EventChangedState;
        s_handlers[COMMAND_EVENT_ZERO_TIMER - kFirstCommand] = Engine_DoCmd_EventZeroTimer;
        s_handlers[COMMAND_BUILD_TRACK - kFirstCommand] = Engine_DoCmd_BuildTrack;
        s_handlers[COMMAND_SET_DIVIDEND_RATE - kFirstCommand] = Engine_DoCmd_SetDividendRate;
        s_handlers[COMMAND_ENTER_BANKRUPTCY - kFirstCommand] = Engine_DoCmd_EnterBankruptcy;
        s_handlers[COMMAND_LEAVE_BANKRUPTCY - kFirstCommand] = Engine_DoCmd_LeaveBankruptcy;
        Engine_InstallGameCommands();
        Engine_InstallGameRequestCommands();
        Engine_InstallAcquireCommands();
        Engine_InstallSessionHandlers();
        Engine_InstallInfluenceCommands();
    }
} s_defaultHandlers;

int statisticsSlot(int id)
{
    switch (id)
    {
    case COMMAND_BUILD_TRACK:
        return 0;
    case COMMAND_BUY_TRAINS:
        return 1;
    case COMMAND_SCRAP_TRAINS:
        return 2;
    case COMMAND_ASSIGN_TRAINS:
        return 3;
    case COMMAND_POOL_TRAINS:
        return 4;
    case COMMAND_SET_TARIFF:
        return 5;
    default:
        return 9;
    }
}

// The counters hold at their largest value instead of overflowing into negative ones.
void addToCounter(int32_t& counter, int64_t amount)
{
    if (amount <= 0) return;
    int64_t sum = (int64_t)counter + amount;
    counter = sum > INT32_MAX ? INT32_MAX : (int32_t)sum;
}

void trace(const char* text, CPacket* message)
{
    int id = message->GetType();
    bool tick = id == COMMAND_NETWORK_TICK || id == COMMAND_NETWORK_TICK_ACK;
    if (!theLogger) return;
    if (theDebugOptions.TRACE_PACKETS_IN_ENGINE_TICKS || (theDebugOptions.TRACE_PACKETS_IN_ENGINE && !tick))
        theLogger->log(LOG_INFO, text, GetPacketTypeName(id), (int)(int16_t)message->GetPlayer(),
                       (int)GetGame().m_iRunUntilTick, (int)GetGame().m_iTicksExecuted);
}

void countAction(CPacket* message)
{
    addToCounter(GetEngineStatistics().actionsExecuted, 1);
    GetPulseStatistics().actionsExecuted.fetch_add(1, std::memory_order_relaxed);
    trace("Engine action packet %s from %d at ru=%d and ct=%d", message);
    if (const CGame::ActionObserver observer = GetGame().GetActionObserver()) observer(*message);
    if (g_iLogPackets)
    {
        int slot = statisticsSlot(message->GetType());
        addToCounter(GetEngineStatistics().actionCount[slot], 1);
        addToCounter(GetEngineStatistics().actionBytes[slot], message->GetSize() - kPacketHeaderSize);
    }
}

// Executes, hands on or deletes one action; the message is not the step's afterwards.
void dispatch(CPacket* message, bool gameStep)
{
    int id = message->GetType();
    // Actions come from this machine's own queue or, on a client, from the host; another
    // machine's action never reaches the host's engine.
    if (message->IsFromPeer() && !GetGame().IsNetworkClient())
    {
        LogLine(LOG_WARNING, "Action %s (%d) from network player %d dropped: only the host sends actions",
                GetPacketTypeName(id), id, (int)message->GetSender());
        delete message;
        return;
    }
    EngineDispatch what = Engine_GetDispatch(id, gameStep);
    EngineHandler handler = what == DISPATCH_DELETE ? nullptr : Engine_GetHandler(id);
    if (!handler)
    {
        delete message;
        return;
    }
    // The handler may delete the message before it fails: the dump comes from a copy.
    CPacket copy(*message);
    try
    {
        handler(message);
        // The auction trigger's handler leaves the message to the step.
        if (id == COMMAND_AUCTION_TRIGGER) delete message;
    }
    catch (...)
    {
        if (theCrashLogger) theCrashLogger->log(LOG_ERROR, "Caught exception in engine command processing");
        copy.Dump();
        throw;
    }
}

} // namespace

EngineDispatch Engine_GetDispatch(int id, bool gameStep)
{
    for (const DispatchRow& row : kDispatch)
        if (id >= row.first && id <= row.last)
        {
            Column c = gameStep ? row.game : row.preGame;
            return c == STEP ? DISPATCH_STEP : c == HAND ? DISPATCH_HANDLER : DISPATCH_DELETE;
        }
    return DISPATCH_DELETE;
}

void Engine_SetHandler(int id, EngineHandler handler)
{
    if (id >= kFirstCommand && id < kFirstCommand + kCommandRange) s_handlers[id - kFirstCommand] = handler;
}

EngineHandler Engine_GetHandler(int id)
{
    if (id < kFirstCommand || id >= kFirstCommand + kCommandRange) return nullptr;
    return s_handlers[id - kFirstCommand];
}

void Engine_BroadcastRequest(Packet& packet, CPacket* message)
{
    int length = message->GetPayloadSize();
    packet.putWord((int16_t)message->GetType());
    packet.putWord((int16_t)message->GetPlayer());
    packet.putWord((int16_t)length);
    packet.putData(message->GetPayload(), length);
}

int Engine_DrainRequests()
{
    H_CVaspApp& app = GetApp();
    int moved = 0;
    for (;;)
    {
        CPacket* request = app.GetRequestQueue().Pop();
        if (!request) break;
        ++moved;
        addToCounter(GetEngineStatistics().requestsDrained, 1);
        GetPulseStatistics().requestsDrained.fetch_add(1, std::memory_order_relaxed);
        trace("Engine request packet %s from %d at ru=%d and ct=%d", request);
        if (g_iLogPackets)
        {
            int slot = statisticsSlot(request->GetType());
            addToCounter(GetEngineStatistics().requestCount[slot], 1);
            addToCounter(GetEngineStatistics().requestBytes[slot], request->GetSize() - kPacketHeaderSize);
        }
        // A peer's request is bound to its sender before any machine sees it.
        if (!Engine_BindRequest(request)) continue;
        if (GetGame().IsNetworkActive())
        {
            Packet packet(1024);
            packet.putWord((int16_t)NETMSG_ACTION);
            Engine_BroadcastRequest(packet, request);
            PostPacketMessage(NetworkIFace::Instance()->GetCommandQueue(), NETWORK_CMD_SEND, packet, 0);
        }
        if (const CGame::ActionObserver observer = GetGame().GetRequestObserver()) observer(*request);
        app.GetActionQueue().Push(request);
    }
    return moved;
}

int Engine_RunPreGameStep()
{
    // A shut-down never waits for ever on the network's end.
    if (GetGame().m_iEngineState == ENGINE_SHUTTING_DOWN) GetGame().CheckShutdownWait();
    CPacket* action = GetApp().GetActionQueue().Pop();
    if (!action) return 0;
    countAction(action);
    dispatch(action, false);
    return 1;
}

int Engine_RunGameStep()
{
    bool work = false;
    const int32_t t = GetGame().m_iTicksExecuted;
    if (t == GetGame().m_iRunUntilTick)
    {
        if (!GetGame().IsNetworkClient() && GetGame().IsReadyForNetworkTick())
        {
            work = true;
            if (!GetGame().IsNetworkActive())
                GetGame().m_iRunUntilTick += GetGame().GetTicksPerNetworkTick();
            else
            {
                GetGame().SendNetworkTick();
                // Every hundred and first network tick the host logs its remote players' latency.
                if (s_networkTicksSinceLatency.Get()++ == 100)
                {
                    s_networkTicksSinceLatency.Get() = 0;
                    GetGame().LogTickLatency();
                }
            }
        }
        bool stop = false;
        while (!stop)
        {
            CPacket* action = GetApp().GetActionQueue().Pop();
            if (!action) break;
            work = true;
            countAction(action);
            // The actions behind a network tick wait for the next boundary.
            if (action->GetType() == COMMAND_NETWORK_TICK) stop = true;
            dispatch(action, true);
            if (GetGame().m_iEngineState != ENGINE_RUNNING) break;
        }
    }
    if (t < GetGame().m_iTicksGranted && t < GetGame().m_iRunUntilTick)
    {
        RunGuardedStage("engine tick processing", [] { GetGame().AdvanceTime(1); });
        work = true;
    }
    if (GetGame().m_bClockHeld.load()) GetGame().m_iHeldSteps.fetch_add(1);
    RunGuardedStage("engine pulse processing", [] { GetGame().RunScripts(); });
    return work ? 1 : 0;
}

unsigned int EngineThreadProc(void* param)
{
    H_CVaspApp& app = param ? *static_cast<H_CVaspApp*>(param) : GetApp();
    app.SetThreadRunning(H_CVaspApp::APP_THREAD_ENGINE);
    platform::sleepMs(5);
    TranslateSEH();
    RunGuardedStage("engine thread",
                    [&app]
                    {
                        while (!app.GetQuitFlag())
                        {
                            int work;
                            bool sleepNicely;
                            {
                                // The simulation is the engine's alone while it works, never while it sleeps.
                                std::unique_lock simulation(GetGame().GetSimulationLock());
                                RunGuardedStage("engine request queue processing",
                                                [] { Engine_DrainRequests(); });
                                work = GetGame().m_iEngineState == ENGINE_RUNNING ? Engine_RunGameStep()
                                                                                  : Engine_RunPreGameStep();
                                // The switches are written by the start-up under the same lock.
                                sleepNicely = theDebugOptions.GAME_TICK_CODE_SLEEPS_NICELY;
                            }
                            if (work || !sleepNicely)
                                platform::sleepMs(0);
                            else
                                GetGame().GetEngineWakeup().Wait((unsigned)GetGame().m_iEngineIdleMs.load());
                        }
                    });
    app.SetThreadStopped(H_CVaspApp::APP_THREAD_ENGINE);
    return 0;
}
