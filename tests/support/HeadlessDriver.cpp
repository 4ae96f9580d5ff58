#include "tests/support/HeadlessDriver.h"

#include "ai/AIPlayer.h"
#include "ai/AIThread.h"
#include "app/shell/GameThreads.h"
#include "app/shell/VaspApp.h"
#include "companies/Player.h"
#include "companies/PlayerArray.h"
#include "engine/ActionQueue.h"
#include "engine/Game.h"
#include "engine/GameInterface.h"
#include "engine/PlaybackRecorder.h"
#include "engine/UserOptions.h"
#include "lib/ByteOrder.h"
#include "lib/Logger.h"
#include "lib/MessageIds.h"
#include "lib/Packet.h"
#include "lib/PacketQueue.h"
#include "lib/TimeSource.h"
#include "lib/VersionedArchive.h"
#include "net/NetworkIFace.h"
#include "net/NetworkThread.h"
#include "platform/Clock.h"
#include "platform/Session.h"
#include "world/City.h"
#include "world/GhostSegment.h"
#include "world/LocoTable.h"

#include <algorithm>
#include <chrono>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <thread>

namespace
{

constexpr int kLayTrackTool = GETI_FCheckPlayer | GETI_FCheckCityLimit | GETI_FCheckRoute |
                              GETI_FCheckDuplicate | GETI_FCheckCost | GETI_FCheckScenario;
// The longest sleep between passes without a pulse interval: shorter than the engine takes for the
// ticks a pulse grants, so that it never waits for the next.
constexpr std::chrono::microseconds kFastPass{200};

// A paced run's time: each executed tick stands for 25 ms from the run's start, and each pass the
// driver makes while the clock is held for what the held passes add, so that an auction's
// countdown runs down with the clock stopped; the game time and the ticks stay the game clock's.
class PacedTimeSource : public TimeSource
{
public:
    PacedTimeSource(TimeSource& base, const std::atomic<uint64_t>& heldMs)
        : m_base(base), m_heldMs(heldMs), m_startSeconds(base.CurrentTime()), m_startMs(base.SystemMs())
    {
    }
    int32_t CurrentTime() override { return m_startSeconds + (int32_t)(elapsedMs() / 1000); }
    uint32_t SystemMs() override { return m_startMs + (uint32_t)elapsedMs(); }
    uint32_t GetGameTime() override { return m_base.GetGameTime(); }
    int32_t GetTicksExecuted() override { return m_base.GetTicksExecuted(); }

private:
    uint64_t elapsedMs() const
    {
        const int32_t ticks = GetGame().m_iTicksExecuted.load();
        return (ticks > 0 ? (uint64_t)ticks * kHeadlessPacedTickMs : 0) + m_heldMs.load();
    }
    TimeSource& m_base;
    const std::atomic<uint64_t>& m_heldMs;
    int32_t m_startSeconds;
    uint32_t m_startMs;
};

void runHook(const std::function<void()>& hook)
{
    if (!hook) return;
    std::shared_lock reading(GetGame().GetSimulationLock());
    hook();
}

void postToNetwork(int id, Packet& packet)
{
    PostPacketMessage(NetworkIFace::Instance()->GetCommandQueue(), id, packet, 0);
}

void postConnect(int kind, const std::string& address)
{
    Packet connect(64);
    connect.putWord((int16_t)kind);
    connect.putString(address);
    postToNetwork(NETWORK_CMD_CONNECT, connect);
}

uint32_t valueOf(const CPacket& update)
{
    return update.GetPayloadSize() >= 4 ? GetLE32(update.GetPayload()) : 0;
}

} // namespace

HeadlessResult HeadlessDriver::Run(const HeadlessSettings& settings)
{
    HeadlessResult result;
    m_running = m_exited = false;
    m_nextStop = settings.stopEvery;
    CGame& game = GetGame();
    // Before the threads start: nothing else draws yet.
    if (settings.engineSeed) game.GetEngineRandom().Seed(settings.engineSeed);
    if (settings.cargoSeed) game.GetCargoRandom().Seed(settings.cargoSeed);
    if (settings.uiSeed) game.GetUIRandom().Seed(settings.uiSeed);
    if (settings.aiSeed) game.GetAIRandom().Seed(settings.aiSeed);

    m_sessionReady = false;
    m_clientsJoined = 0;
    m_step = NetworkStep::None;
    m_networkFailed = false;
    m_bytesSent = m_bytesReceived = 0;
    const bool networked = settings.role != HeadlessRole::Single;
    const bool caller = settings.opponents == HeadlessOpponents::Caller;
    const bool paced = settings.opponents == HeadlessOpponents::Paced;
    m_nextPacedStop = paced ? kHeadlessPacedTicks : 0;
    InstallGameThreads(m_app);
    m_app.SetThreadProc(H_CVaspApp::APP_THREAD_NETWORK, networked ? networkThreadWithTotals : nullptr, this);
    std::unique_ptr<PacedTimeSource> pacedTime;
    if (caller)
    {
        // The caller takes the opponents' queue in place of their thread, which the driver
        // therefore leaves out of the threads it starts.
        m_app.SetThreadProc(H_CVaspApp::APP_THREAD_AI, nullptr);
        m_app.GetUpdateBroadcaster().SetOpponentsStandIn(true);
    }
    else
    {
        gAIPlayers.Get().m_pacer.SetPaced(paced);
        if (paced)
        {
            m_heldMs = 0;
            pacedTime = std::make_unique<PacedTimeSource>(GetTimeSource(), m_heldMs);
            SetTimeSource(pacedTime.get());
            // Paced time starts again at 0, and so must the spacing of the opponents' chat, which
            // a game before this one in the process left at its own last chat.
            gLastAIChatTime.Get() = 0;
        }
    }
    m_app.StartThreads();
    noteState(result);
    switch (settings.role)
    {
    case HeadlessRole::Single:
        m_app.GetRequestQueue().NewSession(COMMAND_NEWSESSION_SINGLE, settings.playerName.c_str(),
                                           settings.scenarioFile.c_str(), settings.companies, 0, 0, 0, 0);
        break;
    case HeadlessRole::Host:
        // TCP/IP without an address, as the lobby connects a host; the engine's set-up then hosts
        // the session.
        postConnect(NET_CONNECT_TCPIP_ANY, "");
        startStep(NetworkStep::Hosting, settings);
        m_app.GetRequestQueue().NewSession(COMMAND_NEWSESSION_HOST, settings.playerName.c_str(),
                                           settings.scenarioFile.c_str(), settings.companies, 0, 0, 0, 0);
        break;
    case HeadlessRole::Client:
        // A joiner is known by the name in its user settings.
        GetUserOptions().m_sPlayerName = settings.playerName;
        // The join waits for the host's session in the list.
        postConnect(NET_CONNECT_TCPIP, settings.hostAddress);
        startStep(NetworkStep::Listing, settings);
        break;
    }

    const auto deadline = std::chrono::steady_clock::now() + settings.deadline;
    auto nextPulse = std::chrono::steady_clock::now();
    while (!m_exited)
    {
        if (std::chrono::steady_clock::now() >= deadline)
        {
            if (theLogger)
                theLogger->log(
                    LOG_ERROR, "HeadlessDriver: no exit within %d seconds, at tick %d in engine state %d",
                    (int)settings.deadline.count(), (int)game.m_iTicksExecuted, game.GetEngineState());
            break;
        }
        if (settings.giveUp && settings.giveUp()) break;
        while (!m_exited && !m_networkFailed)
        {
            std::unique_ptr<CPacket> update(m_app.GetUIUpdateQueue().Pop());
            if (!update) break;
            ++result.updates;
            handleUpdate(*update, settings, result);
        }
        if (m_networkFailed || !networkStepDue(settings)) break;
        // A pulse is the interface's timer: at most one an interval, however often updates wake
        // the driver, or the clock would run faster than its speed.
        const auto now = std::chrono::steady_clock::now();
        if (now >= nextPulse)
        {
            if (m_running && pulseTowardStop(settings))
            {
                game.UIPulse();
                ++result.pulses;
            }
            nextPulse = now + settings.pulseInterval;
        }
        // Until the engine's next update, at most until the next pulse is due.
        const auto untilPulse = std::chrono::duration_cast<std::chrono::microseconds>(
            nextPulse - std::chrono::steady_clock::now());
        m_app.GetUIUpdateQueue().WaitForMessage(settings.pulseInterval.count() > 0
                                                    ? std::max(untilPulse, std::chrono::microseconds(0))
                                                    : kFastPass);
    }
    m_app.StopThreads();
    result.bytesSent = m_bytesSent;
    result.bytesReceived = m_bytesReceived;
    m_app.GetUpdateBroadcaster().SetOpponentsStandIn(false);
    // The opponents' and network threads are the driver's to install: the next user of the
    // application sets its own.
    m_app.SetThreadProc(H_CVaspApp::APP_THREAD_AI, nullptr);
    m_app.SetThreadProc(H_CVaspApp::APP_THREAD_NETWORK, nullptr);
    gAIPlayers.Get().m_pacer.SetPaced(false);
    if (pacedTime) SetTimeSource(nullptr);
    // The stopped thread's AIs go with the game.
    DeleteAllPlayerAIs();
    // What the stopped engine left behind belongs to no one now.
    while (CPacket* p = m_app.GetUIUpdateQueue().Pop())
        delete p;
    while (CPacket* p = m_app.GetAIQueue().Pop())
        delete p;
    result.finished = m_exited;
    return result;
}

unsigned int HeadlessDriver::networkThreadWithTotals(void* param)
{
    auto* driver = static_cast<HeadlessDriver*>(param);
    const unsigned int code = NetworkThreadProc(&driver->m_app);
    // The session layer is the network thread's alone: its totals are read here, after the last
    // pump and before the application destroys the interface.
    if (const platform::Session* session = NetworkIFace::Instance()->GetSessionLayer())
    {
        driver->m_bytesSent = session->GetBytesSent();
        driver->m_bytesReceived = session->GetBytesReceived();
    }
    return code;
}

const char* HeadlessDriver::stepName(NetworkStep step)
{
    switch (step)
    {
    case NetworkStep::Hosting:
        return "hosting the session";
    case NetworkStep::Joining:
        return "joining the session";
    case NetworkStep::Listing:
        return "listing the host's session";
    case NetworkStep::ClientsGoing:
        return "the clients' leaving";
    case NetworkStep::Leaving:
        return "leaving the session";
    case NetworkStep::None:
        break;
    }
    return "nothing";
}

void HeadlessDriver::startStep(NetworkStep step, const HeadlessSettings& settings)
{
    m_step = step;
    m_stepDeadline = std::chrono::steady_clock::now() + settings.networkWait;
}

bool HeadlessDriver::networkStepDue(const HeadlessSettings& settings)
{
    CGame& game = GetGame();
    if (m_step == NetworkStep::ClientsGoing)
    {
        // A client that leaves is no longer any company's machine.
        bool clientLeft = false;
        {
            std::shared_lock reading(game.GetSimulationLock());
            CPlayerArray& players = game.GetPlayerArray();
            for (int id = 0; id < players.GetCount() && !clientLeft; ++id)
                if (const CPlayer* p = players.GetPlayer(id))
                    clientLeft = id != game.GetLocalPlayer() && p->GetNetworkId() >= 0;
        }
        if (!clientLeft)
        {
            leaveSession();
            startStep(NetworkStep::Leaving, settings);
        }
    }
    if (m_step == NetworkStep::Leaving && NetworkIFace::Instance()->GetState() <= NETWORK_CONNECTED)
    {
        m_step = NetworkStep::None;
        m_exited = true;
    }
    if (m_step == NetworkStep::None || std::chrono::steady_clock::now() < m_stepDeadline) return true;
    if (theLogger)
        theLogger->log(LOG_ERROR,
                       "HeadlessDriver: %s did not end within %d seconds, at tick %d in engine state %d",
                       stepName(m_step), (int)settings.networkWait.count(), (int)game.m_iTicksExecuted,
                       game.GetEngineState());
    return false;
}

void HeadlessDriver::leaveSession()
{
    // Without disconnecting: the session layer, and its totals, stay until the thread ends.
    Packet leave(16);
    leave.putBool(false);
    postToNetwork(NETWORK_CMD_LEAVESESSION, leave);
}

void HeadlessDriver::joinListed(const CPacket& list, const HeadlessSettings& settings)
{
    const uint8_t* payload = list.GetPayload();
    const int size = list.GetPayloadSize();
    if (size < NetworkIFace::kSessionListHeaderSize + NetworkIFace::kSessionRecordSize ||
        GetLE32(payload + 4) == 0)
        return;
    // The host's session is the one the address lists.
    const uint8_t* record = payload + NetworkIFace::kSessionListHeaderSize;
    const uint32_t ours = CVersionedArchive::GetCurrentVersion();
    uint32_t theirs = 0;
    for (int w = 0; w < 4; ++w)
        theirs = theirs << 8 | (GetLE32(record + NetworkIFace::kSessionRecordVersion + 4 * w) & 255);
    if (theirs != ours)
    {
        if (theLogger)
            theLogger->log(LOG_ERROR,
                           "HeadlessDriver: the host runs version %u.%u.%u.%u, this machine %u.%u.%u.%u",
                           theirs >> 24, theirs >> 16 & 255, theirs >> 8 & 255, theirs & 255, ours >> 24,
                           ours >> 16 & 255, ours >> 8 & 255, ours & 255);
        m_networkFailed = true;
        return;
    }
    const uint8_t* instance = record + NetworkIFace::kSessionRecordInstance;
    m_app.GetRequestQueue().NewSession(COMMAND_NEWSESSION_JOIN, "Headless session", "", 0, GetLE32(instance),
                                       GetLE32(instance + 4), GetLE32(instance + 8), GetLE32(instance + 12));
    startStep(NetworkStep::Joining, settings);
}

bool HeadlessDriver::pulseTowardStop(const HeadlessSettings& settings)
{
    const bool hooked = settings.stopEvery > 0 && settings.onStop;
    const bool paced = settings.opponents == HeadlessOpponents::Paced;
    CGame& game = GetGame();
    if (!hooked && !paced)
    {
        askFastestSpeed();
        if (settings.ticksPerPulse > 0) game.m_iTicksPerPulse = settings.ticksPerPulse;
        return true;
    }
    auto nextStop = [&] {
        return hooked && paced ? std::min(m_nextStop, m_nextPacedStop)
               : hooked        ? m_nextStop
                               : m_nextPacedStop;
    };
    if (paced)
    {
        bool held;
        {
            std::shared_lock reading(game.GetSimulationLock());
            held = game.GetEngineState() == ENGINE_RUNNING && game.m_bClockHeld.load();
        }
        if (held)
        {
            // No tick runs, so no stop comes: the passes go on in the held time.
            runHeldPass();
            return false;
        }
    }
    const int32_t stop = nextStop();
    if (game.m_iTicksGranted.load() >= stop)
    {
        // The engine has run up to the stop and passed the boundary there, where it executes the
        // actions queued before; what is posted now waits for the next tick. A held or paused
        // clock does not pass the boundary, but has executed the actions there.
        const bool held = game.m_bClockHeld.load() || game.m_bPlayerPause.load();
        if (game.m_iTicksExecuted.load() != stop || (game.m_iRunUntilTick.load() <= stop && !held))
            return false;
        {
            // The tick that reached the stop may have ended the game; once the engine's step is
            // over that is settled, so every run skips that stop alike.
            std::shared_lock reading(game.GetSimulationLock());
            if (game.GetEngineState() != ENGINE_RUNNING) return false;
        }
        askFastestSpeed();
        if (paced && stop == m_nextPacedStop)
        {
            runOpponentsPass();
            m_nextPacedStop += kHeadlessPacedTicks;
        }
        if (hooked && stop == m_nextStop)
        {
            runHook([&] { settings.onStop(stop); });
            m_nextStop += settings.stopEvery;
        }
    }
    // Close to the next stop a pulse grants only the ticks up to it, so that none passes it. The
    // game speed's pace grants one at a time anyway.
    const int32_t left = nextStop() - game.m_iTicksGranted.load();
    if (settings.ticksPerPulse > 0)
        game.m_iTicksPerPulse = std::max(1, std::min(settings.ticksPerPulse, left));
    return true;
}

void HeadlessDriver::askFastestSpeed()
{
    // The screens ask for the fastest speed, as a player would; a client's speed is its host's. A
    // request posted at a stop is executed after the same tick in every run, where one posted at
    // the launch would meet the engine before or after its first boundary. The fast mode is the
    // driver's own and is set again at every pulse, since the request's handler ends it.
    if (m_speedAsked) return;
    m_speedAsked = true;
    m_app.GetRequestQueue().SetGameSpeed(kGameSpeedCount - 1);
}

void HeadlessDriver::runOpponentsPass()
{
    if (gAIPlayers.Get().m_pacer.RunPass(std::chrono::milliseconds(kHeadlessPacedPassWaitMs))) return;
    if (theLogger)
        theLogger->log(LOG_ERROR, "HeadlessDriver: the opponents' pass did not end within %d ms, at tick %d",
                       kHeadlessPacedPassWaitMs, (int)GetGame().m_iTicksExecuted);
}

void HeadlessDriver::runHeldPass()
{
    runOpponentsPass();
    // The pass's requests are executed at the time they were made at; only then does the time
    // move, so that whether the engine took them before the step or after it is no matter of
    // timing. A pass that ended the hold leaves the time to the ticks.
    if (!settleHeldEngine()) return;
    m_heldMs += kHeadlessPacedHeldPassMs;
    GetGame().GetEngineWakeup().Signal();
    settleHeldEngine();
}

bool HeadlessDriver::settleHeldEngine()
{
    // The engine has settled when no request waits and one of its steps has begun since the last
    // look, under the lock, found one waiting: the requests, and what the countdown posts at the
    // time, are executed before the driver goes on, however fast the engine steps.
    CGame& game = GetGame();
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kHeadlessHeldSettleWaitMs);
    int32_t settledAt = -1;
    for (;;)
    {
        {
            std::shared_lock reading(game.GetSimulationLock());
            if (!game.m_bClockHeld.load() || game.GetEngineState() != ENGINE_RUNNING) return false;
            const int32_t steps = game.m_iHeldSteps.load();
            if (m_app.GetRequestQueue().WaitForMessage(std::chrono::microseconds(0)) || settledAt < 0)
                settledAt = steps + 1;
            else if (steps >= settledAt)
                return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) break;
        game.GetEngineWakeup().Signal();
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    if (theLogger)
        theLogger->log(LOG_ERROR, "HeadlessDriver: the held engine did not settle within %d ms, at tick %d",
                       kHeadlessHeldSettleWaitMs, (int)game.m_iTicksExecuted);
    return false;
}

void HeadlessDriver::noteState(HeadlessResult& result)
{
    const int state = GetGame().GetEngineState();
    if (result.engineStates.empty() || result.engineStates.back() != state)
        result.engineStates.push_back(state);
}

void HeadlessDriver::handleUpdate(const CPacket& update, const HeadlessSettings& settings,
                                  HeadlessResult& result)
{
    CGame& game = GetGame();
    CRequestQueue& requests = m_app.GetRequestQueue();
    const int id = update.GetType();
    const int player = update.GetPlayer();
    noteState(result);
    const auto failed = [&](const char* what)
    {
        if (theLogger) theLogger->log(LOG_ERROR, "HeadlessDriver: %s (%u)", what, valueOf(update));
        m_networkFailed = true;
    };
    switch (id)
    {
    case UPDATE_NETWORK_CONNECTED:
        if (valueOf(update) == 0) failed("the session layer could not be connected");
        break;
    case UPDATE_SESSION_HOSTED:
        if (m_step != NetworkStep::Hosting) break;
        if (settings.onHosted) settings.onHosted(NetworkIFace::Instance()->GetSessionPort());
        startStep(NetworkStep::Joining, settings);
        if (m_clientsJoined >= settings.clients) m_step = NetworkStep::None;
        break;
    case UPDATE_SESSIONLIST:
        if (m_step == NetworkStep::Listing) joinListed(update, settings);
        break;
    case UPDATE_JOIN_FAILED:
        failed("the join failed");
        break;
    case UPDATE_GAME_HOST_LOST:
        failed("the host was lost");
        break;
    case UPDATE_SESSIONREADY:
        // The quick start: the computer companies, then, once every client has joined, the
        // simulation's start. A client's session is ready when the host has let it in.
        if (settings.role == HeadlessRole::Client && m_step == NetworkStep::Joining)
            m_step = NetworkStep::None;
        if (settings.role == HeadlessRole::Client || m_sessionReady) break;
        m_sessionReady = true;
        for (int i = 1 + settings.clients, k = 0; i < settings.companies; ++i, ++k)
            requests.AddAIPlayer(k < (int)settings.personalities.size() ? settings.personalities[k] : -1);
        if (m_clientsJoined >= settings.clients) requests.TriggerSimInitialize(0);
        break;
    case UPDATE_ADD_PLAYER:
        // On the host, a company of a machine that joined.
        if (settings.role != HeadlessRole::Host || player == game.GetLocalPlayer()) break;
        if (const CPlayer* company = game.GetPlayerArray().GetPlayer(player))
            if (company->GetNetworkId() >= 0 && ++m_clientsJoined == settings.clients)
            {
                if (m_step == NetworkStep::Joining) m_step = NetworkStep::None;
                if (m_sessionReady) requests.TriggerSimInitialize(0);
            }
        break;
    case UPDATE_AI_READY:
        // The local company's map is built: the interface is ready.
        if (player == game.GetLocalPlayer()) requests.UIReady();
        break;
    case UPDATE_AI_INITIALIZE:
    case UPDATE_AI_END_GAME:
        // The engine waits for the opponents' answer. Their copy of the update is queued before
        // this one, so a single pass takes it; more would make the passes that follow before the
        // launch a matter of timing.
        if (settings.opponents == HeadlessOpponents::Paced) runOpponentsPass();
        break;
    case UPDATE_SIM_LAUNCHED:
        m_speedAsked = settings.role == HeadlessRole::Client;
        m_running = true;
        runHook(settings.onLaunched);
        break;
    case UPDATE_ENTER_AFTERMATH:
        m_running = false;
        {
            // The update leaves while the engine's pass still works (the month that follows the
            // end year is recorded after it): the lock waits for that pass to end.
            std::shared_lock reading(game.GetSimulationLock());
            result.ticksAtAftermath = game.m_iTicksExecuted;
            result.history = GetPlaybackRecorder().GetRecordedBytes();
            result.snapshot.assign(kGameStateSnapshotSize, 0);
            game.CopyGameState(result.snapshot.data());
        }
        runHook(settings.onAftermath);
        if (settings.role == HeadlessRole::Single)
            CGameInterface::ExitGame();
        else if (settings.role == HeadlessRole::Host)
            // The host's actions take every client to the end: it leaves once they have.
            startStep(NetworkStep::ClientsGoing, settings);
        else
        {
            leaveSession();
            startStep(NetworkStep::Leaving, settings);
        }
        break;
    case UPDATE_GAME_EXITED:
        m_exited = true;
        break;
    default:
        break;
    }
}

int HeadlessDriver::RequestLocalTrack(const char* name)
{
    return RequestTrack(GetGame().GetLocalPlayer(), name);
}

int HeadlessDriver::RequestTrack(int companyId, const char* name)
{
    CGame& game = GetGame();
    CPlayer* company = game.GetPlayerArray().GetPlayer(companyId);
    if (!company) return -1;
    for (int cargoClass = 0; cargoClass < 2; ++cargoClass)
        if (const LocoType* best = game.FindBestLoco(cargoClass))
            GetApp().GetRequestQueue().SetDefaultLoco((int16_t)cargoClass, best->m_iIndex, companyId);
    const int hq = company->GetHQCity();
    const CCity* city = game.GetCity(hq);
    if (!city) return -1;
    for (int slot = 0; slot < kCityNeighbourCount; ++slot)
    {
        const uint16_t other = city->GetNeighbour(slot);
        if (other == kNoCity) continue;
        if (CGameInterface::CanBuildTrack(hq, other, (uint16_t)companyId, kLayTrackTool, nullptr) != 0)
            continue;
        CGhostSegment route;
        if (route.BuildBetweenCities(hq, other, companyId) != 0) continue;
        return CGameInterface::BuildTrack(route, companyId, name) == 1 ? other : -1;
    }
    return -1;
}

HeadlessSettings MonthlyPacedGame(int computerCompanies)
{
    HeadlessSettings settings;
    settings.playerName = "Ann";
    settings.companies = 1 + computerCompanies;
    settings.engineSeed = 1852;
    settings.cargoSeed = 23;
    settings.uiSeed = 7;
    settings.aiSeed = 11;
    settings.ticksPerPulse = 10;
    settings.pulseInterval = std::chrono::microseconds(0);
    settings.deadline = std::chrono::seconds(600);
    settings.stopEvery = 120;
    return settings;
}
