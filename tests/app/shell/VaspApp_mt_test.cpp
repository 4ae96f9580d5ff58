// The application's workers: started through their procedures, each answering as its own thread,
// stopped by the quit flag, and abandoned (and logged) when one never stops.
#include "app/shell/VaspApp.h"

#include "platform/Clock.h"
#include "platform/Threads.h"
#include "tests/support/CaptureLogger.h"

#include <gtest/gtest.h>

#include <atomic>

namespace
{

// What a worker saw, for the test to check on its own thread.
struct WorkerState
{
    H_CVaspApp* app = nullptr;
    int index = 0;
    std::atomic<bool> sawOwnSlotOnly{false};
    std::atomic<bool> sawQuit{false};
    std::atomic<bool> obeyQuit{true}; // false: ignores the quit flag until release
    std::atomic<bool> release{false};
    std::atomic<int> lingerMs{0}; // work after clearing its flag, as a teardown
    std::atomic<bool> done{false};
};

unsigned int WorkerProc(void* param)
{
    WorkerState& w = *static_cast<WorkerState*>(param);
    w.app->SetThreadRunning(w.index);
    bool ownOnly = true;
    for (int i = 0; i < H_CVaspApp::APP_THREAD_COUNT; ++i)
        if (H_CVaspApp::IsCurrentAppThread(i) != (i == w.index)) ownOnly = false;
    w.sawOwnSlotOnly = ownOnly;
    for (;;)
    {
        if (w.obeyQuit && w.app->GetQuitFlag())
        {
            w.sawQuit = true;
            break;
        }
        if (w.release) break;
        platform::sleepMs(1);
    }
    w.app->SetThreadStopped(w.index);
    if (w.lingerMs) platform::sleepMs(w.lingerMs);
    w.done = true;
    return 0;
}

// Bounded wait for a condition another thread makes true.
template <class F> bool WaitFor(F&& condition)
{
    for (int i = 0; i < 2000; ++i)
    {
        if (condition()) return true;
        platform::sleepMs(1);
    }
    return condition();
}

TEST(VaspAppThreads, WorkersRunAsTheirThreadsAndStopOnTheQuitFlag)
{
    ScopedCaptureLogger log;
    H_CVaspApp app;
    WorkerState engine, ai;
    engine.app = ai.app = &app;
    engine.index = H_CVaspApp::APP_THREAD_ENGINE;
    ai.index = H_CVaspApp::APP_THREAD_AI;
    app.SetThreadProc(H_CVaspApp::APP_THREAD_ENGINE, WorkerProc, &engine);
    app.SetThreadProc(H_CVaspApp::APP_THREAD_AI, WorkerProc, &ai);

    EXPECT_EQ(app.StartThreads(), 1);
    EXPECT_TRUE(H_CVaspApp::IsCurrentAppThread(H_CVaspApp::APP_THREAD_UI));
    EXPECT_TRUE(app.IsCurrentThread(H_CVaspApp::APP_THREAD_UI));
    EXPECT_FALSE(H_CVaspApp::IsCurrentAppThread(H_CVaspApp::APP_THREAD_ENGINE));
    EXPECT_FALSE(platform::isThreadSlotSet(H_CVaspApp::APP_THREAD_NETWORK)); // no procedure, no thread
    ASSERT_TRUE(WaitFor([&] { return app.IsThreadRunning(1) && app.IsThreadRunning(3); }));
    EXPECT_FALSE(app.IsThreadRunning(0)); // the user-interface thread never sets its flag
    EXPECT_EQ(app.GetQuitFlag(), 0);

    int64_t start = platform::monotonicMs();
    app.StopThreads();
    EXPECT_LT(platform::monotonicMs() - start, 2000);

    EXPECT_TRUE(engine.done);
    EXPECT_TRUE(ai.done);
    EXPECT_TRUE(engine.sawQuit);
    EXPECT_TRUE(ai.sawQuit);
    EXPECT_TRUE(engine.sawOwnSlotOnly);
    EXPECT_TRUE(ai.sawOwnSlotOnly);
    EXPECT_FALSE(app.IsThreadRunning(1));
    EXPECT_FALSE(app.IsThreadRunning(3));
    EXPECT_EQ(app.GetQuitFlag(), 0);
    for (int i = 0; i < H_CVaspApp::APP_THREAD_COUNT; ++i)
        EXPECT_FALSE(platform::isThreadSlotSet(i)) << i;
    EXPECT_FALSE(app.HasAbandonedThreads());
    EXPECT_FALSE(log->contains("abandoned"));

    // The same procedures start again after a stop.
    engine.done = ai.done = false;
    app.StartThreads();
    ASSERT_TRUE(WaitFor([&] { return app.IsThreadRunning(1) && app.IsThreadRunning(3); }));
    app.StopThreads();
    EXPECT_TRUE(engine.done);
    EXPECT_TRUE(ai.done);
}

TEST(VaspAppThreads, StopWaitsForAWorkerThatTearsDownAfterClearingItsFlag)
{
    ScopedCaptureLogger log;
    H_CVaspApp app;
    WorkerState network;
    network.app = &app;
    network.index = H_CVaspApp::APP_THREAD_NETWORK;
    network.lingerMs = 60;
    app.SetThreadProc(H_CVaspApp::APP_THREAD_NETWORK, WorkerProc, &network);
    app.StartThreads();
    ASSERT_TRUE(WaitFor([&] { return app.IsThreadRunning(2); }));
    app.StopThreads();
    // Its teardown finished before the shut-down went on to delete what the thread may use.
    EXPECT_TRUE(network.done);
    EXPECT_FALSE(app.HasAbandonedThreads());
    EXPECT_FALSE(log->contains("abandoned"));
}

TEST(VaspAppThreads, WorkersThatDoNotEndWithinTheBoundAreLoggedAndAbandoned)
{
    ScopedCaptureLogger log;
    // The global object: an abandoned worker may still touch it after the test's end.
    H_CVaspApp& app = GetApp();
    static WorkerState stuck, slow;
    stuck.app = slow.app = &app;
    stuck.index = H_CVaspApp::APP_THREAD_NETWORK;
    stuck.obeyQuit = false;
    slow.index = H_CVaspApp::APP_THREAD_AI;
    slow.lingerMs = 400; // leaves its loop at once, then tears down for longer than the bound
    app.SetThreadProc(H_CVaspApp::APP_THREAD_NETWORK, WorkerProc, &stuck);
    app.SetThreadProc(H_CVaspApp::APP_THREAD_AI, WorkerProc, &slow);

    app.StartThreads();
    ASSERT_TRUE(WaitFor([&] { return app.IsThreadRunning(2) && app.IsThreadRunning(3); }));
    int64_t start = platform::monotonicMs();
    app.StopThreads(5);
    int64_t took = platform::monotonicMs() - start;
    EXPECT_GE(took, 5 * H_CVaspApp::kStopWaitSleepMs);
    EXPECT_LT(took, 300); // neither worker was waited for beyond the bound

    EXPECT_EQ(log->count("H_CVaspApp::StopThreads thread 2 still running after 50 ms, abandoned"), 1);
    EXPECT_EQ(log->count("H_CVaspApp::StopThreads thread 3 still running after 50 ms, abandoned"), 1);
    EXPECT_EQ(log->count("abandoned"), 2);
    EXPECT_TRUE(app.HasAbandonedThreads());
    EXPECT_EQ(app.GetQuitFlag(), 0);
    EXPECT_FALSE(platform::isThreadSlotSet(2));
    EXPECT_FALSE(platform::isThreadSlotSet(3));
    EXPECT_TRUE(app.IsThreadRunning(2)); // its flag is its own
    EXPECT_FALSE(slow.done);

    stuck.release = true;
    EXPECT_TRUE(WaitFor([&] { return stuck.done && slow.done; }));
    app.SetThreadProc(H_CVaspApp::APP_THREAD_NETWORK, nullptr);
    app.SetThreadProc(H_CVaspApp::APP_THREAD_AI, nullptr);
    platform::sleepMs(20); // lets the detached threads finish their last step
}

} // namespace
