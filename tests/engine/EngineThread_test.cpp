// The engine steps: which step accepts which id, the network-tick boundary, the tick limits.
#include "engine/EngineThread.h"

#include "app/shell/VaspApp.h"
#include "engine/Game.h"
#include "lib/DebugOptions.h"
#include "lib/MessageIds.h"
#include "net/NetworkIFace.h"
#include "tests/support/CaptureLogger.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <utility>
#include <vector>

namespace
{

// Both replacement handlers append the id of each packet they receive, so a test can compare which
// packets were executed and in what order. SetUp empties the list, because it outlives a single
// test.
std::vector<int> g_handled;
void recordingHandler(CPacket* message)
{
    g_handled.push_back(message->GetType());
    // A handler owns the packet it is given, so a replacement has to delete it just as a real one
    // would.
    delete message;
}
// Changes the engine state from inside a handler, which lets a test see whether the loop looks at
// the state again before it takes the next packet.
void leaveRunning(CPacket* message)
{
    g_handled.push_back(message->GetType());
    GetGame().m_iEngineState = ENGINE_AFTERMATH;
    delete message;
}

// The steps work on process-wide objects: the game, the application's queues, the handler table
// and the statistics. SetUp therefore writes a known start state and TearDown writes a neutral one
// back. With executed, granted and run-until all at 0, a test begins on a network-tick boundary,
// where actions may run, and with no tick granted.
class EngineSteps : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_handled.clear();
        GetGame().m_iSessionKind = SESSION_SINGLE;
        GetGame().m_iEngineState = ENGINE_RUNNING;
        GetGame().m_iTicksExecuted = 0;
        GetGame().m_iTicksGranted = 0;
        GetGame().m_iRunUntilTick = 0;
        GetGame().m_iGameTime = 0;
        GetEngineStatistics() = EngineStatistics();
        drain(GetApp().GetRequestQueue());
        drain(GetApp().GetActionQueue());
        drain(GetApp().GetUIUpdateQueue());
        drain(GetApp().GetAIQueue());
    }
    void TearDown() override
    {
        // The engine's own handlers come back, last installed first.
        for (auto it = installed.rbegin(); it != installed.rend(); ++it)
            Engine_SetHandler(it->first, it->second);
        GetGame().m_iSessionKind = SESSION_NONE;
        GetGame().m_iEngineState = ENGINE_NO_SESSION;
        GetGame().m_iTicksExecuted = GetGame().m_iTicksGranted = GetGame().m_iRunUntilTick = 0;
        GetGame().m_iGameTime = 0;
        GetGame().m_bConverted = false;
        NetworkIFace::Instance()->SetState(NETWORK_NONE);
        theDebugOptions.TRACE_PACKETS_IN_ENGINE = 0;
        theDebugOptions.TRACE_PACKETS_IN_ENGINE_TICKS = 0;
        g_iLogPackets = 0;
        GetEngineStatistics() = EngineStatistics();
        drain(GetApp().GetRequestQueue());
        drain(GetApp().GetActionQueue());
        drain(NetworkIFace::Instance()->GetCommandQueue());
    }
    // Pop hands over ownership and returns null when the queue is empty, so this both empties the
    // queue and frees its packets.
    static void drain(CPacketQueue& q)
    {
        while (CPacket* p = q.Pop())
            delete p;
    }
    // Remembers the handler that was in place before replacing it. If a test installs twice for
    // one id, the second saved entry is the first replacement, which is why TearDown has to walk
    // the list backwards to end with the original.
    void install(int id, EngineHandler h)
    {
        installed.push_back({id, Engine_GetHandler(id)});
        Engine_SetHandler(id, h);
    }
    // Posts straight to the action queue and so skips Engine_DrainRequests, for tests that look at
    // the execution steps alone.
    void queue(int id) { GetApp().GetActionQueue().PostNew(nullptr, 0, id, 0, 0); }
    // Posts to the request queue, from which Engine_DrainRequests moves packets on to the action
    // queue. The payload is filler; the tests depend on its length, which the byte statistics add
    // up.
    void request(int id, int player = 0, int length = 0)
    {
        std::vector<uint8_t> payload(length, 0x5A);
        GetApp().GetRequestQueue().PostNew(payload.data(), length, id, player, 0);
    }
    std::vector<std::pair<int, EngineHandler>> installed;
};

// Pins the decision for ids on both sides of the game's start. DISPATCH_DELETE means the step
// takes the packet and drops it. An id marked DISPATCH_STEP still reaches a handler set with
// Engine_SetHandler, as the next test shows with COMMAND_BUILD_TRACK.
TEST_F(EngineSteps, DispatchTable)
{
    struct Case
    {
        int id;
        // Expected results for a second argument of false and of true to Engine_GetDispatch. Many
        // ids differ between the two, so changing one column must not be copied blindly to the
        // other.
        EngineDispatch preGame, game;
    } cases[] = {
        {COMMAND_RESIGN_GAME, DISPATCH_STEP, DISPATCH_STEP},
        {COMMAND_EXIT_GAME, DISPATCH_HANDLER, DISPATCH_HANDLER},
        {COMMAND_INTERMISSION_END, DISPATCH_DELETE, DISPATCH_STEP},
        {COMMAND_JOIN_FAILED, DISPATCH_HANDLER, DISPATCH_DELETE},
        {COMMAND_BUILD_TRACK, DISPATCH_DELETE, DISPATCH_STEP},
        {COMMAND_SET_TARIFF, DISPATCH_DELETE, DISPATCH_DELETE},
        {COMMAND_NETWORK_TICK, DISPATCH_DELETE, DISPATCH_HANDLER},
        {COMMAND_SET_GOUGE_STATE, DISPATCH_DELETE, DISPATCH_STEP},
        {COMMAND_NAME_RAILROAD, DISPATCH_STEP, DISPATCH_STEP},
        {COMMAND_SET_DEFAULT_LOCO, DISPATCH_DELETE, DISPATCH_STEP},
        {5211, DISPATCH_HANDLER, DISPATCH_HANDLER},
        {5224, DISPATCH_DELETE, DISPATCH_HANDLER},
        {COMMAND_EVENT_ENDED, DISPATCH_DELETE, DISPATCH_DELETE},
        {5240, DISPATCH_HANDLER, DISPATCH_HANDLER},
        {5242, DISPATCH_DELETE, DISPATCH_STEP},
        {5255, DISPATCH_HANDLER, DISPATCH_DELETE},
        {COMMAND_STARTGAME, DISPATCH_DELETE, DISPATCH_DELETE},
        {COMMAND_CREATEPLAYER, DISPATCH_HANDLER, DISPATCH_DELETE},
        {COMMAND_DESTROYPLAYER, DISPATCH_HANDLER, DISPATCH_HANDLER},
        {COMMAND_PLAYERLIST, DISPATCH_STEP, DISPATCH_DELETE},
        {5308, DISPATCH_HANDLER, DISPATCH_DELETE},
        {COMMAND_NEWSESSION_JOIN, DISPATCH_STEP, DISPATCH_DELETE},
        {5316, DISPATCH_DELETE, DISPATCH_DELETE},
        {COMMAND_CONVERT_TO_SINGLE_PLAYER, DISPATCH_STEP, DISPATCH_STEP},
        {COMMAND_AI_CHAT, DISPATCH_DELETE, DISPATCH_HANDLER},
        {COMMAND_PLAYER_SET_PERSONALITY, DISPATCH_HANDLER, DISPATCH_DELETE},
        {COMMAND_REPORT_PLAYER_PROGRESS, DISPATCH_STEP, DISPATCH_DELETE},
        {COMMAND_LEAVE_BANKRUPTCY, DISPATCH_DELETE, DISPATCH_STEP},
        {5750, DISPATCH_DELETE, DISPATCH_HANDLER},
        {5771, DISPATCH_DELETE, DISPATCH_DELETE},
        {5775, DISPATCH_DELETE, DISPATCH_HANDLER},
        {UPDATE_CHAT, DISPATCH_DELETE, DISPATCH_DELETE},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(Engine_GetDispatch(c.id, false), c.preGame) << c.id;
        EXPECT_EQ(Engine_GetDispatch(c.id, true), c.game) << c.id;
    }
}

// Sends the same two ids through both steps. COMMAND_BUILD_TRACK is deleted before the game and
// handled in it, and COMMAND_CREATEPLAYER the other way round.
TEST_F(EngineSteps, EachStepHandsOnOnlyWhatItAccepts)
{
    install(COMMAND_BUILD_TRACK, recordingHandler);
    install(COMMAND_CREATEPLAYER, recordingHandler);
    GetGame().m_iEngineState = ENGINE_SESSION_SET_UP;
    queue(COMMAND_BUILD_TRACK); // before the simulation runs: deleted
    queue(COMMAND_CREATEPLAYER);
    // The pre-game step takes one packet per call and returns how many it took, deleted ones
    // included. Two packets thus give 1, 1 and then 0, although just one reached a handler.
    EXPECT_EQ(Engine_RunPreGameStep(), 1);
    EXPECT_EQ(Engine_RunPreGameStep(), 1);
    EXPECT_EQ(Engine_RunPreGameStep(), 0);
    EXPECT_EQ(g_handled, (std::vector<int>{COMMAND_CREATEPLAYER}));

    g_handled.clear();
    GetGame().m_iEngineState = ENGINE_RUNNING;
    queue(COMMAND_CREATEPLAYER); // while it runs: deleted
    queue(COMMAND_BUILD_TRACK);
    // A single game step takes both packets: the deleted one does not end the loop.
    Engine_RunGameStep();
    EXPECT_EQ(g_handled, (std::vector<int>{COMMAND_BUILD_TRACK}));
}

TEST_F(EngineSteps, PlayerProgressGoesOnAsAnUpdateBeforeTheGameOnly)
{
    GetGame().m_iEngineState = ENGINE_SESSION_SET_UP;
    const uint8_t progress[4] = {1, 2, 3, 4};
    GetApp().GetActionQueue().PostNew(progress, 4, COMMAND_REPORT_PLAYER_PROGRESS, 1, 0);
    Engine_RunPreGameStep();
    CPacket* update = GetApp().GetUIUpdateQueue().Pop();
    ASSERT_NE(update, nullptr);
    EXPECT_EQ(update->GetType(), UPDATE_REPORT_PLAYER_PROGRESS);
    // Checking the last of the four bytes shows that the whole payload was carried over to the
    // update.
    EXPECT_EQ(update->GetPayload()[3], 4);
    delete update;
    // The computer opponents' queue may hold a copy of the update. It is freed here, and deleting
    // null is harmless if there is none.
    delete GetApp().GetAIQueue().Pop();

    GetGame().m_iEngineState = ENGINE_RUNNING;
    // In the running state the same id is dropped, so no update may appear.
    queue(COMMAND_REPORT_PLAYER_PROGRESS);
    Engine_RunGameStep();
    EXPECT_EQ(GetApp().GetUIUpdateQueue().Pop(), nullptr);
}

// Actions behind a network tick belong to the next boundary. If the loop ran on past the tick,
// they would be executed one tick too early.
TEST_F(EngineSteps, ANetworkTickStopsTheActionLoop)
{
    install(COMMAND_NETWORK_TICK, recordingHandler);
    install(COMMAND_BUY_TRAINS, recordingHandler);
    queue(COMMAND_NETWORK_TICK);
    queue(COMMAND_BUY_TRAINS);
    queue(COMMAND_BUY_TRAINS);
    // One packet is taken although three are queued. The step has also raised run-until from 0 to
    // 1 while executed stays at 0, so the engine has left the boundary.
    EXPECT_EQ(Engine_RunGameStep(), 1);
    EXPECT_EQ(g_handled, (std::vector<int>{COMMAND_NETWORK_TICK}));
    // Not at the boundary any more (run-until moved on): the two wait.
    GetGame().m_iTicksGranted = 0;
    // Executed is 0 and run-until is 1, so this step may not take actions, and with no tick
    // granted it cannot catch up either.
    Engine_RunGameStep();
    EXPECT_EQ(g_handled.size(), 1u);
    // At the next boundary they run.
    GetGame().m_iTicksExecuted = GetGame().m_iRunUntilTick.load();
    // Executed has been set equal to run-until, which is what makes a boundary. Neither waiting
    // packet is a network tick, so both run in this one step.
    Engine_RunGameStep();
    EXPECT_EQ(g_handled, (std::vector<int>{COMMAND_NETWORK_TICK, COMMAND_BUY_TRAINS, COMMAND_BUY_TRAINS}));
}

// A handler may end the running state. The packets behind it must then stay queued for whatever
// step follows, neither executed nor deleted.
TEST_F(EngineSteps, LeavingTheRunningStateStopsTheActionLoop)
{
    install(COMMAND_RESIGN_GAME, leaveRunning);
    install(COMMAND_BUY_TRAINS, recordingHandler);
    queue(COMMAND_RESIGN_GAME);
    queue(COMMAND_BUY_TRAINS);
    Engine_RunGameStep();
    EXPECT_EQ(g_handled, (std::vector<int>{COMMAND_RESIGN_GAME}));
    // The second packet is still in the queue, which tells waiting apart from being dropped.
    CPacket* left = GetApp().GetActionQueue().Pop();
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(left->GetType(), COMMAND_BUY_TRAINS);
    delete left;
}

TEST_F(EngineSteps, TicksNeverPassTheGrantedOrRunUntilCount)
{
    // Single player: each boundary raises run-until by one, then one tick runs if granted.
    GetGame().m_iTicksGranted = 3;
    // Ten steps are more than the three granted ticks need. Steps one to three each raise
    // run-until and execute a tick, giving 1, 2 and 3. The fourth raises run-until to 4 but finds
    // no granted tick, and the rest wait there.
    for (int i = 0; i < 10; ++i)
        Engine_RunGameStep();
    EXPECT_EQ(GetGame().m_iTicksExecuted, 3);
    // Game time advances by one for each executed tick, so it stops at the same count.
    EXPECT_EQ(GetGame().m_iGameTime, 3u);
    EXPECT_LE(GetGame().m_iTicksExecuted, GetGame().m_iRunUntilTick);

    // Granted equal to executed: actions run at the boundary, no tick.
    install(COMMAND_BUY_TRAINS, recordingHandler);
    queue(COMMAND_BUY_TRAINS);
    // The loop above left run-until ahead of executed. Setting them equal puts the engine back on
    // a boundary, without which the queued action would not run.
    GetGame().m_iRunUntilTick = GetGame().m_iTicksExecuted.load();
    Engine_RunGameStep();
    EXPECT_EQ(g_handled.size(), 1u);
    EXPECT_EQ(GetGame().m_iTicksExecuted, 3);

    // A held clock grants no new network tick: the engine stands at the boundary.
    GetGame().m_iTicksGranted = 10;
    // Ten granted ticks would allow seven more after the three executed. That none runs is due to
    // the held clock alone.
    GetGame().m_bClockHeld = true;
    GetGame().m_iRunUntilTick = GetGame().m_iTicksExecuted.load();
    for (int i = 0; i < 5; ++i)
        Engine_RunGameStep();
    EXPECT_EQ(GetGame().m_iTicksExecuted, 3);
    // SetUp and TearDown do not touch this flag, so leaving it set would hold the clock in later
    // tests as well.
    GetGame().m_bClockHeld = false;
}

TEST_F(EngineSteps, ANetworkActiveSessionSendsEachRequestToThePeersFirst)
{
    NetworkIFace::Instance()->SetState(NETWORK_GAME_RUNNING);
    const uint8_t payload[3] = {0xAA, 0xBB, 0xCC};
    GetApp().GetRequestQueue().PostNew(payload, 3, COMMAND_BUY_TRAINS, 2, 0);
    GetApp().GetRequestQueue().PostNew(nullptr, 0, COMMAND_RESIGN_GAME, -3, 0);
    // The return value counts the requests moved, not the bytes or the messages sent to the peers.
    EXPECT_EQ(Engine_DrainRequests(), 2);

    // The untyped packet's flag byte; message type 4 (action), then id, player and payload
    // length as big-endian words; then the payload.
    const std::vector<std::vector<uint8_t>> expected = {
        {0x00, 0x00, 0x04, 0x14, 0x52, 0x00, 0x02, 0x00, 0x03, 0xAA, 0xBB, 0xCC},
        {0x00, 0x00, 0x04, 0x13, 0xED, 0xFF, 0xFD, 0x00, 0x00},
    };
    // In the first row 0x1452 is 5202, the id of COMMAND_BUY_TRAINS, then player 2, length 3 and
    // three payload bytes: 9 + 3 = 12 bytes. In the second 0x13ED is 5101, and player -3 travels
    // as 0xFFFD in two's complement. With length 0 the packet ends after its 9 header bytes.
    for (const std::vector<uint8_t>& bytes : expected)
    {
        auto* send = static_cast<CPacketMessage*>(NetworkIFace::Instance()->GetCommandQueue().Pop());
        ASSERT_NE(send, nullptr);
        EXPECT_EQ(send->GetType(), NETWORK_CMD_SEND);
        EXPECT_EQ(send->GetExtra(), 0u); // every player of the session
        const Packet& packet = send->GetPacket();
        EXPECT_EQ(std::vector<uint8_t>(packet.getBytes(), packet.getBytes() + packet.getUsedSize()), bytes);
        delete send;
    }
    // Two requests give exactly two sends, with nothing extra queued behind them.
    EXPECT_EQ(NetworkIFace::Instance()->GetCommandQueue().Pop(), nullptr);
    // The same requests go on to the action queue, in order.
    CPacket* first = GetApp().GetActionQueue().Pop();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetType(), COMMAND_BUY_TRAINS);
    EXPECT_EQ(first->GetPayload()[2], 0xCC);
    delete first;
    delete GetApp().GetActionQueue().Pop();

    // Converted to single player, or shutting down: nothing goes to the peers.
    GetGame().m_bConverted = true;
    request(COMMAND_BUY_TRAINS);
    GetGame().m_bConverted = false;
    GetGame().m_iEngineState = ENGINE_SHUTTING_DOWN;
    request(COMMAND_BUY_TRAINS);
    EXPECT_EQ(Engine_DrainRequests(), 2);
    EXPECT_EQ(NetworkIFace::Instance()->GetCommandQueue().Pop(), nullptr);
}

// One switch traces packets other than network ticks and their acknowledgements; the other traces
// both sorts. Each packet is logged once as a request and once as an action.
TEST_F(EngineSteps, TracesFollowTheTwoSwitches)
{
    ScopedCaptureLogger log;
    // Only the traces count here, not what the purchase itself would log.
    install(COMMAND_BUY_TRAINS, recordingHandler);
    install(COMMAND_NETWORK_TICK_ACK, recordingHandler);
    // Granted equals executed, so no tick can run and ct stays at 4 through all the cases.
    GetGame().m_iTicksExecuted = 4;
    GetGame().m_iTicksGranted = 4;
    // In the trace, ru is the run-until tick and ct the executed tick count at the moment of
    // logging.
    const std::string buyRequest = "Engine request packet COMMAND_BUY_TRAINS from -1 at ru=4 and ct=4";
    const std::string tickRequest = "Engine request packet COMMAND_NETWORK_TICK_ACK from 3 at ru=4 and ct=4";
    // The boundary has raised run-until by the time the actions run.
    const std::string buyAction = "Engine action packet COMMAND_BUY_TRAINS from -1 at ru=5 and ct=4";
    const std::string tickAction = "Engine action packet COMMAND_NETWORK_TICK_ACK from 3 at ru=5 and ct=4";
    struct Case
    {
        // With the first switch alone the acknowledgement is left out. With both on, each packet
        // still gives a single line, not two.
        int all, ticks;
        std::vector<std::string> lines;
    } cases[] = {
        {0, 0, {}},
        {1, 0, {buyRequest, buyAction}},
        {0, 1, {buyRequest, tickRequest, buyAction, tickAction}},
        {1, 1, {buyRequest, tickRequest, buyAction, tickAction}},
    };
    for (const Case& c : cases)
    {
        log->clear();
        // The step of the previous case raised run-until to 5. Without this reset the next case
        // would start off the boundary and its actions would stay queued.
        GetGame().m_iRunUntilTick = 4; // on the boundary: both actions run, and no tick
        theDebugOptions.TRACE_PACKETS_IN_ENGINE = c.all;
        theDebugOptions.TRACE_PACKETS_IN_ENGINE_TICKS = c.ticks;
        // 0xFFFF read as a signed 16-bit value is -1, hence "from -1" in the expected lines.
        request(COMMAND_BUY_TRAINS, 0xFFFF); // the player reads as a signed 16-bit value
        request(COMMAND_NETWORK_TICK_ACK, 3);
        Engine_DrainRequests();
        Engine_RunGameStep();
        // The comparison covers order too: both request lines come first, because the drain
        // finishes before the game step begins.
        EXPECT_EQ(log->texts(), c.lines) << c.all << c.ticks;
    }
}

TEST_F(EngineSteps, PacketStatisticsBySlotWithLogPackets)
{
    struct Sent
    {
        int id, bytes;
    } sent[] = {
        {COMMAND_BUILD_TRACK, 10}, {COMMAND_BUILD_TRACK, 6},   {COMMAND_BUY_TRAINS, 3},
        {COMMAND_SCRAP_TRAINS, 1}, {COMMAND_ASSIGN_TRAINS, 0}, {COMMAND_POOL_TRAINS, 2},
        {COMMAND_SET_TARIFF, 4},   {COMMAND_EVENT_ENDED, 5},   {COMMAND_CREATEPLAYER, 7},
    };
    // Slot 0 holds the two COMMAND_BUILD_TRACK packets, slots 1 to 5 one id each in the order of
    // the list above, and slot 9 collects ids without a slot of their own, here
    // COMMAND_EVENT_ENDED and COMMAND_CREATEPLAYER.
    const int32_t counts[10] = {2, 1, 1, 1, 1, 1, 0, 0, 0, 2};
    // Slot 0 is 10 + 6 = 16 and slot 9 is 5 + 7 = 12. Slot 3 counts a packet but no bytes, as
    // COMMAND_ASSIGN_TRAINS is sent empty.
    const int32_t bytes[10] = {16, 3, 1, 0, 2, 4, 0, 0, 0, 12};

    // Switched off: only the two totals count.
    for (const Sent& s : sent)
        request(s.id, 0, s.bytes);
    Engine_DrainRequests();
    GetGame().m_iEngineState = ENGINE_SESSION_SET_UP;
    while (Engine_RunPreGameStep())
    {
    }
    EXPECT_EQ(GetEngineStatistics().requestsDrained, 9);
    // All nine count as executed although the pre-game step deletes most of them: the total
    // follows packets taken, not handlers run.
    EXPECT_EQ(GetEngineStatistics().actionsExecuted, 9);
    for (int i = 0; i < 10; ++i)
    {
        EXPECT_EQ(GetEngineStatistics().requestCount[i], 0) << i;
        EXPECT_EQ(GetEngineStatistics().requestBytes[i], 0) << i;
        EXPECT_EQ(GetEngineStatistics().actionCount[i], 0) << i;
        EXPECT_EQ(GetEngineStatistics().actionBytes[i], 0) << i;
    }

    // The statistics are not cleared between the two rounds. The totals go on from 9 to 18, while
    // the slots start from the zeros just checked.
    g_iLogPackets = 1;
    for (const Sent& s : sent)
        request(s.id, 0, s.bytes);
    Engine_DrainRequests();
    for (int i = 0; i < 10; ++i)
    {
        EXPECT_EQ(GetEngineStatistics().requestCount[i], counts[i]) << i;
        EXPECT_EQ(GetEngineStatistics().requestBytes[i], bytes[i]) << i;
        EXPECT_EQ(GetEngineStatistics().actionCount[i], 0) << i;
    }
    // Actions count when they are taken, executed or not: one pre-game action, then the rest in
    // the game step.
    EXPECT_EQ(Engine_RunPreGameStep(), 1);
    // The first packet in the queue is the 10-byte COMMAND_BUILD_TRACK, so slot 0 stands at one
    // packet and 10 bytes.
    EXPECT_EQ(GetEngineStatistics().actionCount[0], 1);
    EXPECT_EQ(GetEngineStatistics().actionBytes[0], 10);
    GetGame().m_iEngineState = ENGINE_RUNNING;
    // The remaining eight go in one step, since the engine is on a boundary and no network tick is
    // among them.
    Engine_RunGameStep();
    for (int i = 0; i < 10; ++i)
    {
        EXPECT_EQ(GetEngineStatistics().actionCount[i], counts[i]) << i;
        EXPECT_EQ(GetEngineStatistics().actionBytes[i], bytes[i]) << i;
    }
    EXPECT_EQ(GetEngineStatistics().requestsDrained, 18);
    EXPECT_EQ(GetEngineStatistics().actionsExecuted, 18);
}

// Counters must stop at INT32_MAX. Adding past it would overflow a signed integer, which is
// undefined behaviour in C++, so the limit has to be tested before the addition.
TEST_F(EngineSteps, StatisticsStopAtTheirLargestValue)
{
    g_iLogPackets = 1;
    GetEngineStatistics().requestsDrained = INT32_MAX - 1;
    GetEngineStatistics().actionsExecuted = INT32_MAX;
    GetEngineStatistics().requestCount[1] = INT32_MAX;
    // The first 3 bytes bring this to INT32_MAX - 2. The second 3 would pass the limit by one, so
    // the value stays at the limit instead of wrapping to a negative number.
    GetEngineStatistics().requestBytes[1] = INT32_MAX - 5;
    // COMMAND_RESIGN_GAME counts in slot 9, and its 2 bytes would pass the limit by one.
    GetEngineStatistics().actionBytes[9] = INT32_MAX - 1;
    request(COMMAND_BUY_TRAINS, 0, 3);
    request(COMMAND_BUY_TRAINS, 0, 3);
    request(COMMAND_RESIGN_GAME, 0, 2);
    Engine_DrainRequests();
    GetGame().m_iEngineState = ENGINE_SESSION_SET_UP;
    while (Engine_RunPreGameStep())
    {
    }
    EXPECT_EQ(GetEngineStatistics().requestsDrained, INT32_MAX);
    EXPECT_EQ(GetEngineStatistics().actionsExecuted, INT32_MAX);
    EXPECT_EQ(GetEngineStatistics().requestCount[1], INT32_MAX);
    EXPECT_EQ(GetEngineStatistics().requestBytes[1], INT32_MAX);
    EXPECT_EQ(GetEngineStatistics().requestBytes[9], 2);
    // Slots that are not near the limit go on adding normally: 3 + 3 = 6.
    EXPECT_EQ(GetEngineStatistics().actionBytes[1], 6);
    EXPECT_EQ(GetEngineStatistics().actionBytes[9], INT32_MAX);
}

} // namespace
