// The engine thread started through the application object: requests posted from other threads
// are executed in the game step, ticks run within the granted count, a reader of the simulation
// holds the engine off, a failing action ends the engine thread alone, and everything stops.
#include "engine/EngineThread.h"

#include "app/shell/GameThreads.h"
#include "app/shell/VaspApp.h"
#include "engine/Game.h"
#include "lib/MessageIds.h"
#include "platform/Clock.h"
#include "tests/support/CaptureLogger.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <shared_mutex>
#include <stdexcept>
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

void failPurchase(CPacket* message)
{
    delete message; // gone before the failure: the dump must not read it
    throw std::runtime_error("purchase failed");
}

// Bounded wait for a condition the engine thread makes true.
template <class F> bool WaitFor(F&& condition, int maxMs = 5000)
{
    for (int i = 0; i < maxMs; ++i)
    {
        if (condition()) return true;
        platform::sleepMs(1);
    }
    return condition();
}

// A running single-player game with the engine thread installed in the program's application
// object; everything is put back afterwards.
class EngineThread : public ::testing::Test
{
protected:
    void SetUp() override
    {
        GetGame().m_iSessionKind = SESSION_SINGLE;
        GetGame().m_iEngineState = ENGINE_RUNNING;
        GetGame().m_iTicksExecuted = 0;
        GetGame().m_iRunUntilTick = 0;
        GetGame().m_iTicksGranted = 0;
        g_bought = 0;
        InstallGameThreads(app);
        // The engine alone: no computer opponents' thread takes the AI queue.
        app.SetThreadProc(H_CVaspApp::APP_THREAD_AI, nullptr);
    }
    void TearDown() override
    {
        app.StopThreads();
        Engine_SetHandler(COMMAND_BUY_TRAINS, nullptr);
        app.SetThreadProc(H_CVaspApp::APP_THREAD_ENGINE, nullptr);
        while (CPacket* p = app.GetRequestQueue().Pop())
            delete p;
        while (CPacket* p = app.GetActionQueue().Pop())
            delete p;
        GetGame().m_iSessionKind = SESSION_NONE;
        GetGame().m_iEngineState = ENGINE_NO_SESSION;
        GetGame().m_iTicksExecuted = GetGame().m_iTicksGranted = GetGame().m_iRunUntilTick = 0;
        GetGame().m_iGameTime = 0;
    }

    H_CVaspApp& app = GetApp();
};

TEST_F(EngineThread, RunsRequestsFromOtherThreadsAndStops)
{
    Engine_SetHandler(COMMAND_BUY_TRAINS, countPurchase);
    GetGame().m_iTicksGranted = 25;
    app.StartThreads();

    constexpr int kRequests = 200;
    std::thread ui(
        [this]
        {
            for (int i = 0; i < kRequests; ++i)
                app.GetRequestQueue().PostNew(nullptr, 0, COMMAND_BUY_TRAINS, 1, 0);
        });
    std::thread ai(
        [this]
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
        if (GetGame().m_iTicksGranted - GetGame().m_iTicksExecuted < 10) GetGame().m_iTicksGranted += 1;
        platform::sleepMs(5);
    }
    int32_t granted = GetGame().m_iTicksGranted;
    EXPECT_TRUE(WaitFor([&] { return GetGame().m_iTicksExecuted >= granted; }));
    app.StopThreads();

    EXPECT_EQ(g_bought, 2 * kRequests);
    EXPECT_EQ(GetGame().m_iTicksExecuted, granted); // every granted tick ran, and no more
    EXPECT_FALSE(app.IsThreadRunning(H_CVaspApp::APP_THREAD_ENGINE));
    EXPECT_FALSE(app.HasAbandonedThreads());
}

TEST_F(EngineThread, AReaderOfTheSimulationHoldsTheEngineOff)
{
    Engine_SetHandler(COMMAND_BUY_TRAINS, countPurchase);
    GetGame().m_iTicksGranted = 5;
    {
        std::shared_lock reading(GetGame().GetSimulationLock());
        app.StartThreads();
        ASSERT_TRUE(WaitFor([&] { return app.IsThreadRunning(H_CVaspApp::APP_THREAD_ENGINE); }));
        app.GetRequestQueue().PostNew(nullptr, 0, COMMAND_BUY_TRAINS, 1, 0);
        platform::sleepMs(100);
        // Neither drained nor executed, and no tick: the engine waits for the reader.
        EXPECT_EQ(GetGame().m_iTicksExecuted, 0);
        EXPECT_EQ(g_bought, 0);
        CPacket* waiting = app.GetRequestQueue().Pop();
        ASSERT_NE(waiting, nullptr);
        app.GetRequestQueue().Push(waiting);
    }
    EXPECT_TRUE(WaitFor([&] { return GetGame().m_iTicksExecuted == 5 && g_bought == 1; }));
}

TEST_F(EngineThread, AFailingActionEndsOnlyTheEngineThread)
{
    ScopedCaptureLogger log;
    Engine_SetHandler(COMMAND_BUY_TRAINS, failPurchase);
    app.StartThreads();
    ASSERT_TRUE(WaitFor([&] { return app.IsThreadRunning(H_CVaspApp::APP_THREAD_ENGINE); }));
    const uint8_t payload[3] = {0xAB, 0xCD, 0xEF};
    app.GetRequestQueue().PostNew(payload, 3, COMMAND_BUY_TRAINS, 2, 0);
    // Actions run at tick boundaries: a tick granted before the post could pass before it.
    GetGame().m_iTicksGranted = 1;

    // The engine thread ends by itself; this thread, and the program, go on.
    ASSERT_TRUE(WaitFor([&] { return !app.IsThreadRunning(H_CVaspApp::APP_THREAD_ENGINE); }));
    // The engine clears its running flag before the outer stages log on the way out.
    ASSERT_TRUE(
        WaitFor([&] { return log->contains("H_CVaspApp::RunWorker thread 1 ended by an exception"); }));
    EXPECT_EQ(log->count("Caught exception in engine command processing"), 1);
    EXPECT_EQ(log->count("CPacket: type=COMMAND_BUY_TRAINS, player=2, size=15"), 1);
    EXPECT_EQ(log->count("ABCD EF00 0000 0000"), 1); // the payload, from a copy
    EXPECT_EQ(log->count("Caught MFC exception \"purchase failed\" in engine thread"), 1);
    EXPECT_EQ(log->count("H_CVaspApp::RunWorker thread 1 ended by an exception"), 1);
    // The simulation was let go on the way out.
    {
        std::unique_lock after(GetGame().GetSimulationLock(), std::try_to_lock);
        EXPECT_TRUE(after.owns_lock());
    }

    // The orderly end: the ended worker is joined, not waited for nor abandoned.
    int64_t start = (int64_t)platform::monotonicMs64();
    app.StopThreads();
    EXPECT_LT((int64_t)platform::monotonicMs64() - start, 1000);
    EXPECT_FALSE(app.HasAbandonedThreads());
    EXPECT_FALSE(log->contains("abandoned"));
}

} // namespace
