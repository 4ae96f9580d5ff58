// The engine thread started through the application object: requests posted from other threads
// are executed in the game step, ticks run within the granted count, and everything stops.
#include "engine/EngineThread.h"

#include "app/shell/GameThreads.h"
#include "app/shell/VaspApp.h"
#include "engine/Game.h"
#include "lib/MessageIds.h"
#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{

std::atomic<int> g_bought{0};
std::atomic<int> g_lastPlayer{-9};
void countPurchase(CPacket* message)
{
    g_lastPlayer = message->GetPlayer();
    ++g_bought;
    delete message;
}

TEST(EngineThread, RunsRequestsFromOtherThreadsAndStops)
{
    H_CVaspApp& app = GetApp();
    Engine_SetHandler(COMMAND_BUY_TRAINS, countPurchase);
    theGame.m_iSessionKind = SESSION_SINGLE;
    theGame.m_iEngineState = ENGINE_RUNNING;
    theGame.m_iTicksExecuted = 0;
    theGame.m_iRunUntilTick = 0;
    theGame.m_iTicksGranted = 25;
    g_bought = 0;

    InstallGameThreads(app);
    app.StartThreads();

    constexpr int kRequests = 200;
    std::thread ui(
        [&app]
        {
            for (int i = 0; i < kRequests; ++i)
                app.GetRequestQueue().PostNew(nullptr, 0, COMMAND_BUY_TRAINS, 1, 0);
        });
    std::thread ai(
        [&app]
        {
            for (int i = 0; i < kRequests; ++i)
                app.GetRequestQueue().PostNew(nullptr, 0, COMMAND_BUY_TRAINS, 3, 0);
        });
    ui.join();
    ai.join();
    // Actions run only at tick boundaries: the test grants ticks as the interface's pulse would,
    // a few at a time, until every request has been executed.
    for (int i = 0; i < 1000 && g_bought < 2 * kRequests; ++i)
    {
        if (theGame.m_iTicksGranted - theGame.m_iTicksExecuted < 10)
            theGame.m_iTicksGranted += 1;
        platform::sleepMs(5);
    }
    int32_t granted = theGame.m_iTicksGranted;
    for (int i = 0; i < 500 && theGame.m_iTicksExecuted < granted; ++i)
        platform::sleepMs(10);
    app.StopThreads();

    EXPECT_EQ(g_bought, 2 * kRequests);
    EXPECT_EQ(theGame.m_iTicksExecuted, granted); // every granted tick ran, and no more
    EXPECT_FALSE(app.IsThreadRunning(H_CVaspApp::APP_THREAD_ENGINE));
    EXPECT_FALSE(app.HasAbandonedThreads());

    Engine_SetHandler(COMMAND_BUY_TRAINS, nullptr);
    app.SetThreadProc(H_CVaspApp::APP_THREAD_ENGINE, nullptr);
    theGame.m_iSessionKind = SESSION_NONE;
    theGame.m_iEngineState = ENGINE_NO_SESSION;
    theGame.m_iTicksExecuted = theGame.m_iTicksGranted = theGame.m_iRunUntilTick = 0;
    theGame.m_iGameTime = 0;
}

} // namespace
