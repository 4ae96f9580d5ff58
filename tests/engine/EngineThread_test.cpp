// The engine steps: which step accepts which id, the network-tick boundary, the tick limits.
#include "engine/EngineThread.h"

#include "app/shell/VaspApp.h"
#include "engine/Game.h"
#include "lib/MessageIds.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

std::vector<int> g_handled;
void recordingHandler(CPacket* message)
{
    g_handled.push_back(message->GetType());
    delete message;
}
void leaveRunning(CPacket* message)
{
    g_handled.push_back(message->GetType());
    theGame.m_iEngineState = ENGINE_AFTERMATH;
    delete message;
}

class EngineSteps : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_handled.clear();
        theGame.m_iSessionKind = SESSION_SINGLE;
        theGame.m_iEngineState = ENGINE_RUNNING;
        theGame.m_iTicksExecuted = 0;
        theGame.m_iTicksGranted = 0;
        theGame.m_iRunUntilTick = 0;
        theGame.m_iGameTime = 0;
        drain(GetApp().GetActionQueue());
        drain(GetApp().GetUIUpdateQueue());
        drain(GetApp().GetAIQueue());
    }
    void TearDown() override
    {
        for (int id : installed)
            Engine_SetHandler(id, nullptr);
        theGame.m_iSessionKind = SESSION_NONE;
        theGame.m_iEngineState = ENGINE_NO_SESSION;
        theGame.m_iTicksExecuted = theGame.m_iTicksGranted = theGame.m_iRunUntilTick = 0;
        theGame.m_iGameTime = 0;
    }
    static void drain(CPacketQueue& q)
    {
        while (CPacket* p = q.Pop())
            delete p;
    }
    void install(int id, EngineHandler h)
    {
        Engine_SetHandler(id, h);
        installed.push_back(id);
    }
    void queue(int id) { GetApp().GetActionQueue().PostNew(nullptr, 0, id, 0, 0); }
    std::vector<int> installed;
};

TEST_F(EngineSteps, DispatchTable)
{
    struct Case
    {
        int id;
        EngineDispatch preGame, game;
    } cases[] = {
        {COMMAND_RESIGN_GAME, DISPATCH_STEP, DISPATCH_STEP},
        {COMMAND_EXIT_GAME, DISPATCH_HANDLER, DISPATCH_HANDLER},
        {COMMAND_INTERMISSION_END, DISPATCH_DELETE, DISPATCH_STEP},
        {COMMAND_JOIN_FAILED, DISPATCH_HANDLER, DISPATCH_DELETE},
        {COMMAND_BUILD_TRACK, DISPATCH_DELETE, DISPATCH_STEP},
        {COMMAND_SET_TARIFF, DISPATCH_DELETE, DISPATCH_DELETE},
        {COMMAND_NETWORK_TICK, DISPATCH_DELETE, DISPATCH_HANDLER},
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

TEST_F(EngineSteps, EachStepHandsOnOnlyWhatItAccepts)
{
    install(COMMAND_BUILD_TRACK, recordingHandler);
    install(COMMAND_CREATEPLAYER, recordingHandler);
    theGame.m_iEngineState = ENGINE_SESSION_SET_UP;
    queue(COMMAND_BUILD_TRACK); // before the simulation runs: deleted
    queue(COMMAND_CREATEPLAYER);
    EXPECT_EQ(Engine_RunPreGameStep(), 1);
    EXPECT_EQ(Engine_RunPreGameStep(), 1);
    EXPECT_EQ(Engine_RunPreGameStep(), 0);
    EXPECT_EQ(g_handled, (std::vector<int>{COMMAND_CREATEPLAYER}));

    g_handled.clear();
    theGame.m_iEngineState = ENGINE_RUNNING;
    queue(COMMAND_CREATEPLAYER); // while it runs: deleted
    queue(COMMAND_BUILD_TRACK);
    Engine_RunGameStep();
    EXPECT_EQ(g_handled, (std::vector<int>{COMMAND_BUILD_TRACK}));
}

TEST_F(EngineSteps, PlayerProgressGoesOnAsAnUpdateBeforeTheGameOnly)
{
    theGame.m_iEngineState = ENGINE_SESSION_SET_UP;
    const uint8_t progress[4] = {1, 2, 3, 4};
    GetApp().GetActionQueue().PostNew(progress, 4, COMMAND_REPORT_PLAYER_PROGRESS, 1, 0);
    Engine_RunPreGameStep();
    CPacket* update = GetApp().GetUIUpdateQueue().Pop();
    ASSERT_NE(update, nullptr);
    EXPECT_EQ(update->GetType(), UPDATE_REPORT_PLAYER_PROGRESS);
    EXPECT_EQ(update->GetPayload()[3], 4);
    delete update;
    delete GetApp().GetAIQueue().Pop();

    theGame.m_iEngineState = ENGINE_RUNNING;
    queue(COMMAND_REPORT_PLAYER_PROGRESS);
    Engine_RunGameStep();
    EXPECT_EQ(GetApp().GetUIUpdateQueue().Pop(), nullptr);
}

TEST_F(EngineSteps, ANetworkTickStopsTheActionLoop)
{
    install(COMMAND_NETWORK_TICK, recordingHandler);
    install(COMMAND_BUY_TRAINS, recordingHandler);
    queue(COMMAND_NETWORK_TICK);
    queue(COMMAND_BUY_TRAINS);
    queue(COMMAND_BUY_TRAINS);
    EXPECT_EQ(Engine_RunGameStep(), 1);
    EXPECT_EQ(g_handled, (std::vector<int>{COMMAND_NETWORK_TICK}));
    // Not at the boundary any more (run-until moved on): the two wait.
    theGame.m_iTicksGranted = 0;
    Engine_RunGameStep();
    EXPECT_EQ(g_handled.size(), 1u);
    // At the next boundary they run.
    theGame.m_iTicksExecuted = theGame.m_iRunUntilTick.load();
    Engine_RunGameStep();
    EXPECT_EQ(g_handled, (std::vector<int>{COMMAND_NETWORK_TICK, COMMAND_BUY_TRAINS, COMMAND_BUY_TRAINS}));
}

TEST_F(EngineSteps, LeavingTheRunningStateStopsTheActionLoop)
{
    install(COMMAND_RESIGN_GAME, leaveRunning);
    install(COMMAND_BUY_TRAINS, recordingHandler);
    queue(COMMAND_RESIGN_GAME);
    queue(COMMAND_BUY_TRAINS);
    Engine_RunGameStep();
    EXPECT_EQ(g_handled, (std::vector<int>{COMMAND_RESIGN_GAME}));
    CPacket* left = GetApp().GetActionQueue().Pop();
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(left->GetType(), COMMAND_BUY_TRAINS);
    delete left;
}

TEST_F(EngineSteps, TicksNeverPassTheGrantedOrRunUntilCount)
{
    // Single player: each boundary raises run-until by one, then one tick runs if granted.
    theGame.m_iTicksGranted = 3;
    for (int i = 0; i < 10; ++i)
        Engine_RunGameStep();
    EXPECT_EQ(theGame.m_iTicksExecuted, 3);
    EXPECT_EQ(theGame.m_iGameTime, 3u);
    EXPECT_LE(theGame.m_iTicksExecuted, theGame.m_iRunUntilTick);

    // Granted equal to executed: actions run at the boundary, no tick.
    install(COMMAND_BUY_TRAINS, recordingHandler);
    queue(COMMAND_BUY_TRAINS);
    theGame.m_iRunUntilTick = theGame.m_iTicksExecuted.load();
    Engine_RunGameStep();
    EXPECT_EQ(g_handled.size(), 1u);
    EXPECT_EQ(theGame.m_iTicksExecuted, 3);

    // A held clock grants no new network tick: the engine stands at the boundary.
    theGame.m_iTicksGranted = 10;
    theGame.m_bClockHeld = true;
    theGame.m_iRunUntilTick = theGame.m_iTicksExecuted.load();
    for (int i = 0; i < 5; ++i)
        Engine_RunGameStep();
    EXPECT_EQ(theGame.m_iTicksExecuted, 3);
    theGame.m_bClockHeld = false;
}

} // namespace
