// The computer opponents' thread: the AIs' slots, their making and ending, the intake of the AI
// queue, the turns and the save of the AI state stream. Every step that reads engine objects or
// the world state holds the simulation lock shared, and the event lock inside it where the game's
// current event matters; neither is held across a sleep.
#include "ai/AIThread.h"

#include "ai/AIPlayer.h"
#include "ai/ShortlineAI.h"
#include "ai/WorldState.h"
#include "app/shell/VaspApp.h"
#include "companies/Player.h"
#include "companies/PlayerArray.h"
#include "engine/ActionQueue.h"
#include "engine/Game.h"
#include "lib/ByteOrder.h"
#include "lib/Logger.h"
#include "lib/MessageIds.h"
#include "lib/Packet.h"
#include "lib/PacketQueue.h"
#include "lib/SEHException.h"
#include "lib/StageGuard.h"
#include "lib/VersionedArchive.h"
#include "platform/Clock.h"
#include "world/TrackSegment.h"
#include "world/TrackSegmentArray.h"

#include <memory>
#include <mutex>
#include <shared_mutex>

PerMachine<CAIPlayerSlots> gAIPlayers;

namespace
{

// Offset of the new segment's id in an UPDATE_TRACK_ROW_PURCHASED payload.
constexpr int kPurchasedSegmentOffset = 16;

CAIPlayerSlots& slots()
{
    return gAIPlayers.Get();
}

int companyCount()
{
    return GetGame().GetPlayerArray().GetCount();
}

// The company at the id, null outside the companies or the AI's slots.
CPlayer* companyAt(int id)
{
    if (id < 0 || id >= kPlayerSlotCount || id >= companyCount()) return nullptr;
    return GetGame().GetPlayerArray().GetPlayer(id);
}

const char* companyName(int id)
{
    CPlayer* company = companyAt(id);
    return company ? company->GetName().c_str() : "<null>";
}

// Paced, a pass holds the simulation lock shared from its start to its end, so that no engine step
// falls between two AIs' turns: while an auction holds the clock the engine takes each bid at once,
// and the next AI would see it or not as the threads happened to run. On its own the thread lets
// the engine in between them.
thread_local bool t_wholePass = false;

// The simulation lock held shared for one step of a pass, unless the pass holds it whole.
class PassReading
{
public:
    PassReading()
    {
        if (!t_wholePass) m_lock = std::shared_lock(GetGame().GetSimulationLock());
    }
    // Lets the engine in for a moment, when this step is what holds the lock.
    void Yield()
    {
        if (!m_lock.owns_lock()) return;
        m_lock.unlock();
        platform::sleepMs(0);
        m_lock.lock();
    }

private:
    std::shared_lock<platform::SharedMutex> m_lock;
};

bool clockPaused()
{
    const CGame& game = GetGame();
    return game.m_bClockHeld || game.m_bPlayerPause;
}

// The AIs' turns stop while a player pauses and while the clock is held, except for the auction
// that holds it: bidding is what their turns are then. To be asked under the simulation lock.
bool turnsPaused()
{
    CGame& game = GetGame();
    if (game.m_bPlayerPause) return true;
    if (!game.m_bClockHeld) return false;
    std::lock_guard event(game.GetEventLock());
    return !game.GetCurrentAuction();
}

CAIPlayer* makeAI(int16_t player, int type)
{
    if (PlayerAIMaker maker = slots().m_pMaker) return maker(player, type);
    if (type == PLAYER_KIND_SHORTLINE) return new CShortlineAI(player);
    return new CAIPlayer(player);
}

void deleteSlot(int id)
{
    CAIPlayer*& slot = slots().m_apPlayers[id];
    delete slot;
    slot = nullptr;
}

// Runs the body; a failure of any kind is logged by the caller's line and thrown on.
template <class Log, class Body> void runLogged(Log&& log, Body&& body)
{
    try
    {
        body();
    }
    catch (...)
    {
        log();
        throw;
    }
}

void logDoitFailure(int player)
{
    if (theCrashLogger)
        theCrashLogger->log(LOG_ERROR, "Caught exception during doit for player %s(%d)", companyName(player),
                            player);
}

// The shared hold is let go for the yield after each AI: no thread sleeps holding it.
void handleAIs(CPacket* message, PassReading& reading)
{
    const int16_t addressed = (int16_t)message->GetPlayer();
    CWorldState& world = GetWorldState();
    for (int id = 0; id < companyCount() && id < kPlayerSlotCount && world.m_iInitialised; ++id)
    {
        CAIPlayer* ai = GetPlayerAI(id);
        if (!ai) continue;
        if (addressed == id || IsPlayerMark(addressed, kPlayerNone))
        {
            runLogged(
                [&]
                {
                    if (!theCrashLogger) return;
                    theCrashLogger->log(LOG_ERROR, "Caught exception during processing %s for player %s(%d)",
                                        GetPacketTypeName(message->GetType()), companyName(id), id);
                    message->Dump();
                },
                [&] { ai->ProcessUpdate(message); });
        }
        reading.Yield();
    }
}

void onPhaseChange(CPacket* message)
{
    if (message->GetPayloadSize() < 4)
    {
        if (theLogger)
            theLogger->logCategory(LOGCAT_AI, LOG_ERROR, "Phase change update of %d bytes ignored: too short",
                                   message->GetPayloadSize());
        return;
    }
    const int phase = (int32_t)GetLE32(message->GetPayload());
    RunGuardedStage("UPDATE_PHASE_CHANGE",
                    [phase]
                    {
                        for (CAIPlayer* ai : slots().m_apPlayers)
                            if (ai) ai->SetupProjects(phase);
                    });
}

void onLoadData(CPacket* message)
{
    const int size = message->GetPayloadSize();
    if (size <= 0) return;
    DropKeptAIStream();
    slots().m_pKeptStream = new Packet(message->GetPayload(), size);
}

void onEndGame()
{
    RunGuardedStage("UPDATE_SIM_STOPPING",
                    []
                    {
                        DeleteAllPlayerAIs();
                        GetApp().GetRequestQueue().PostSimpleRequest(COMMAND_AI_ENDED, kPlayerLocal);
                    });
}

void onTrackPurchased(CPacket* message)
{
    if (message->GetPayloadSize() < kPurchasedSegmentOffset + 4)
    {
        if (theLogger)
            theLogger->logCategory(LOGCAT_AI, LOG_ERROR,
                                   "Track purchase update of %d bytes ignored: too short",
                                   message->GetPayloadSize());
        return;
    }
    CGame& game = GetGame();
    const int32_t segmentId = (int32_t)GetLE32(message->GetPayload() + kPurchasedSegmentOffset);
    CTrackSegment* segment = game.GetTrackSegmentArray().GetSegment(segmentId);
    if (!segment) return;
    const int owner = segment->GetOwner();
    if (owner == game.m_iShortlinePlayer) return;
    for (int id = 0; id < companyCount() && id < kPlayerSlotCount; ++id)
    {
        if (id == owner) continue;
        runLogged([id] { logDoitFailure(id); },
                  [id, segment]
                  {
                      if (CAIPlayer* ai = GetPlayerAI(id)) ai->OnTrackPurchased(segment);
                  });
    }
}

// The ids whose company gets an AI when a game's AIs are made, in order: up to the first id
// without a company, every one that is not human.
template <class Visit> void forEachAICompany(Visit&& visit)
{
    for (int id = 0; id < companyCount() && id < kPlayerSlotCount; ++id)
    {
        CPlayer* company = companyAt(id);
        if (!company) break;
        if (company->GetType() != PLAYER_KIND_HUMAN) visit(id, (int)company->GetType());
    }
}

} // namespace

CAIPlayer* CreatePlayerAI(int player, bool newGame, bool takeover)
{
    CPlayer* company = companyAt(player);
    if (!company || company->IsOutOfGame()) return nullptr;
    CAIPlayer* ai = makeAI((int16_t)player, company->GetType());
    if (!ai) return nullptr;
    deleteSlot(player);
    slots().m_apPlayers[player] = ai;
    const int code = ai->Init(newGame, takeover);
    if (code != 0)
    {
        deleteSlot(player);
        if (theLogger)
            theLogger->log(LOG_ERROR, "AI Player %d failed to initialize with error %d", player, code);
        return nullptr;
    }
    ai->Start();
    return ai;
}

CAIPlayer* GetPlayerAI(int player)
{
    CPlayer* company = companyAt(player);
    if (!company) return nullptr;
    CAIPlayer*& slot = slots().m_apPlayers[player];
    if (company->GetType() == PLAYER_KIND_HUMAN)
    {
        deleteSlot(player);
        return nullptr;
    }
    if (company->IsOutOfGame())
    {
        if (slot)
        {
            slot->BlameDeath();
            deleteSlot(player);
        }
        return nullptr;
    }
    if (slot) return slot;
    return CreatePlayerAI(player, false, true);
}

void DeleteAllPlayerAIs()
{
    for (int id = 0; id < kPlayerSlotCount; ++id)
        deleteSlot(id);
}

void DropKeptAIStream()
{
    delete slots().m_pKeptStream;
    slots().m_pKeptStream = nullptr;
}

void CreateNewPlayerAIs()
{
    forEachAICompany([](int id, int) { CreatePlayerAI(id, true, false); });
}

bool CreatePlayerAIsFromStream(Packet& stream)
{
    const uint32_t version = (uint32_t)stream.getLong();
    const int recordsStart = stream.getGetIndex();
    // The records are those of the AIs made here, in this order.
    struct Made
    {
        CAIPlayer* ai;
        int type;
    };
    Made made[kPlayerSlotCount];
    int count = 0;
    forEachAICompany(
        [&](int id, int type)
        {
            if (CAIPlayer* ai = CreatePlayerAI(id, false, false)) made[count++] = {ai, type};
        });

    // A record read half-way cannot be undone, so the stream is first read whole by AIs of the
    // same kinds made for nothing else; it fits when that read neither ends early nor leaves bytes.
    bool fits = !stream.hasError();
    if (fits)
    {
        Packet trial(stream.getBytes(), stream.getUsedSize());
        trial.setTyped(stream.isTyped());
        trial.setGetIndex(recordsStart);
        for (int i = 0; i < count && fits; ++i)
        {
            CAIPlayer* reader = makeAI(made[i].ai->m_iPlayer, made[i].type);
            if (reader) reader->LoadState(trial, version);
            delete reader;
            fits = !trial.hasError();
        }
        fits = fits && trial.getGetIndex() == trial.getUsedSize();
    }
    if (!fits)
    {
        if (theLogger)
            theLogger->logCategory(LOGCAT_AI, LOG_ERROR,
                                   "AI state stream of %d bytes does not fit the companies' AIs: dropped",
                                   stream.getUsedSize());
        return false;
    }
    for (int i = 0; i < count; ++i)
        made[i].ai->LoadState(stream, version);
    return true;
}

void WriteAIStateStream(Packet& packet)
{
    packet.putLong((int32_t)CVersionedArchive::GetCurrentVersion());
    for (int id = 0; id < companyCount() && id < kPlayerSlotCount; ++id)
        if (CAIPlayer* ai = GetPlayerAI(id)) ai->SaveState(packet);
}

void ProcessAIUpdate(CPacket* message)
{
    if (!message) return;
    // Deleted on every way out, a failure's too.
    std::unique_ptr<CPacket> owned(message);
    CGame& game = GetGame();
    PassReading reading;
    const int id = message->GetType();
    if (theLogger && theLogger->isEnabled(LOGCAT_AIPacket, LOG_INFO))
        theLogger->logCategory(LOGCAT_AIPacket, LOG_INFO,
                               "AI thread processing inbound update packet type %s", GetPacketTypeName(id));

    CWorldState& world = GetWorldState();
    const bool wasInitialised = world.m_iInitialised != 0;
    gAIGameTime.Get() = (int32_t)game.m_iGameTime.load();
    runLogged(
        []
        {
            if (theCrashLogger) theCrashLogger->log(LOG_ERROR, "gWorldState.ProcessUpdate()");
        },
        [&] { world.ProcessUpdate(message); });

    if (!wasInitialised && world.m_iInitialised)
    {
        if (Packet* kept = slots().m_pKeptStream)
        {
            CreatePlayerAIsFromStream(*kept);
            DropKeptAIStream();
        }
        else
        {
            CreateNewPlayerAIs();
        }
    }

    handleAIs(message, reading);

    switch (id)
    {
    case UPDATE_PHASE_CHANGE:
        onPhaseChange(message);
        break;
    case UPDATE_AI_LOADDATA:
        onLoadData(message);
        break;
    case UPDATE_AI_END_GAME:
        onEndGame();
        break;
    case UPDATE_TRACK_ROW_PURCHASED:
        onTrackPurchased(message);
        break;
    default:
        break;
    }
}

unsigned AIThreadPass()
{
    CGame& game = GetGame();
    if (game.IsNetworkClient()) return kAIClientSleepMs;

    RunGuardedStage("gWorldState.doit()",
                    [&game]
                    {
                        PassReading reading;
                        std::lock_guard event(game.GetEventLock());
                        if (!game.GetCurrentAuction() && !clockPaused()) GetWorldState().doit();
                    });

    CPacketQueue& queue = GetApp().GetAIQueue();
    while (CPacket* message = queue.Pop())
        ProcessAIUpdate(message);

    bool paused;
    {
        PassReading reading;
        paused = turnsPaused();
    }
    if (!paused && GetWorldState().m_iInitialised)
    {
        for (int id = 0; id < kPlayerSlotCount && game.m_iEngineState == ENGINE_RUNNING; ++id)
        {
            {
                PassReading reading;
                if (id >= companyCount()) break;
                runLogged([id] { logDoitFailure(id); },
                          [id]
                          {
                              if (CAIPlayer* ai = GetPlayerAI(id)) ai->doit();
                          });
            }
            platform::sleepMs(0);
        }
    }

    if (gAISaveRequested.Get())
    {
        PassReading reading;
        if (game.IsSinglePlayer() && GetWorldState().m_iInitialised)
        {
            Packet stream(1024);
            stream.setTyped(true);
            WriteAIStateStream(stream);
            GetApp().GetRequestQueue().PostPacketRequest(COMMAND_AI_SAVE_DATA, stream, kPlayerNone);
        }
        gAISaveRequested.Get() = false;
    }
    return kAIPassSleepMs;
}

void RunPacedPass()
{
    std::shared_lock whole(GetGame().GetSimulationLock());
    t_wholePass = true;
    struct Reset
    {
        ~Reset() { t_wholePass = false; }
    } reset;
    AIThreadPass();
}

void CAIPacer::SetPaced(bool on)
{
    std::lock_guard lock(m_mutex);
    m_iTaken = m_iEnded = m_iAsked;
    m_bPaced.store(on);
}

bool CAIPacer::RunPass(std::chrono::milliseconds bound)
{
    std::unique_lock lock(m_mutex);
    const uint64_t ask = ++m_iAsked;
    m_changed.notify_all();
    return m_changed.wait_for(lock, bound, [this, ask] { return m_iEnded >= ask; });
}

uint64_t CAIPacer::WaitForAsk(std::chrono::milliseconds bound)
{
    std::unique_lock lock(m_mutex);
    if (!m_changed.wait_for(lock, bound, [this] { return m_iAsked > m_iTaken; })) return 0;
    m_iTaken = m_iAsked;
    return m_iTaken;
}

void CAIPacer::PassEnded(uint64_t taken)
{
    {
        std::lock_guard lock(m_mutex);
        m_iEnded = taken;
    }
    m_changed.notify_all();
}

unsigned int AIThreadProc(void* param)
{
    H_CVaspApp& app = param ? *static_cast<H_CVaspApp*>(param) : GetApp();
    app.SetThreadRunning(H_CVaspApp::APP_THREAD_AI);
    TranslateSEH();
    RunGuardedStage("AI thread",
                    [&app]
                    {
                        CAIPacer& pacer = slots().m_pacer;
                        while (!app.GetQuitFlag())
                        {
                            if (!pacer.IsPaced())
                            {
                                platform::sleepMs(AIThreadPass());
                                continue;
                            }
                            if (const uint64_t taken =
                                    pacer.WaitForAsk(std::chrono::milliseconds(kAIPacedPollMs)))
                            {
                                RunPacedPass();
                                pacer.PassEnded(taken);
                            }
                        }
                    });
    app.SetThreadStopped(H_CVaspApp::APP_THREAD_AI);
    return 0;
}
