// The application's workers: started through their procedures, each answering as its own thread,
// stopped by the quit flag, and abandoned (and logged) when one never stops; and the start-up,
// which starts the game's threads.
#include "app/shell/VaspApp.h"

#include "engine/GameInterface.h"
#include "engine/UpdateBroadcaster.h"
#include "engine/UserOptions.h"
#include "lib/MessageIds.h"
#include "lib/PacketQueue.h"
#include "platform/Clock.h"
#include "platform/SingleInstance.h"
#include "platform/Threads.h"
#include "tests/app/shell/VaspAppFixture.h"
#include "tests/support/CaptureLogger.h"
#include "tests/support/MainIniText.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>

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
    std::atomic<int> passMs{1};   // the length of one pass of its loop
    std::atomic<bool> logOnExit{false};
    std::atomic<bool> done{false};

    // Workers that may outlive a failed test are static; each run starts them afresh.
    void Reset(H_CVaspApp* owner, int slot)
    {
        app = owner;
        index = slot;
        sawOwnSlotOnly = sawQuit = false;
        obeyQuit = true;
        release = false;
        lingerMs = 0;
        passMs = 1;
        logOnExit = false;
        done = false;
    }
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
        platform::sleepMs(w.passMs);
    }
    if (w.logOnExit && theLogger) theLogger->log(LOG_INFO, "worker %d leaves", w.index);
    w.app->SetThreadStopped(w.index);
    if (w.lingerMs) platform::sleepMs(w.lingerMs);
    w.done = true;
    return 0;
}

// Bounded wait for a condition another thread makes true.
template <class F> bool WaitFor(F&& condition, int maxMs = 2000)
{
    for (int i = 0; i < maxMs; ++i)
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

// Nothing else drains the AI queue: updates are copied into it only while the opponents' thread
// is installed, from its start to its stop.
TEST(VaspAppThreads, TheOpponentsQueueIsFedOnlyWhileTheirThreadIsInstalled)
{
    ScopedCaptureLogger log;
    H_CVaspApp app;
    WorkerState engine, ai;
    engine.Reset(&app, H_CVaspApp::APP_THREAD_ENGINE);
    ai.Reset(&app, H_CVaspApp::APP_THREAD_AI);
    CUpdateBroadcaster& updates = app.GetUpdateBroadcaster();
    // The update a push leaves in the AI queue, if any; the user interface always has it.
    auto aiCopies = [&]
    {
        EXPECT_EQ(updates.PostSimpleUpdate(UPDATE_GAME_EXITED, -1, 0), 1);
        CPacket* toUI = app.GetUIUpdateQueue().Pop();
        EXPECT_NE(toUI, nullptr);
        delete toUI;
        int copies = 0;
        while (CPacket* p = app.GetAIQueue().Pop())
        {
            ++copies;
            delete p;
        }
        return copies;
    };

    app.SetThreadProc(H_CVaspApp::APP_THREAD_ENGINE, WorkerProc, &engine);
    app.StartThreads();
    EXPECT_FALSE(updates.FeedsOpponents());
    EXPECT_EQ(aiCopies(), 0);
    app.StopThreads();

    app.SetThreadProc(H_CVaspApp::APP_THREAD_AI, WorkerProc, &ai);
    EXPECT_EQ(aiCopies(), 0); // installed but not started
    engine.Reset(&app, H_CVaspApp::APP_THREAD_ENGINE);
    app.StartThreads();
    EXPECT_TRUE(updates.FeedsOpponents());
    EXPECT_EQ(aiCopies(), 1);
    app.StopThreads();
    EXPECT_TRUE(ai.done);
    EXPECT_FALSE(updates.FeedsOpponents());
    EXPECT_EQ(aiCopies(), 0);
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
    static WorkerState busy, stuck, slow;
    busy.Reset(&app, H_CVaspApp::APP_THREAD_ENGINE);
    busy.passMs = 150; // obeys the quit flag, but only after a pass longer than the bound
    stuck.Reset(&app, H_CVaspApp::APP_THREAD_NETWORK);
    stuck.obeyQuit = false;
    slow.Reset(&app, H_CVaspApp::APP_THREAD_AI);
    slow.lingerMs = 400; // leaves its loop at once, then tears down for longer than the bound
    app.SetThreadProc(H_CVaspApp::APP_THREAD_ENGINE, WorkerProc, &busy);
    app.SetThreadProc(H_CVaspApp::APP_THREAD_NETWORK, WorkerProc, &stuck);
    app.SetThreadProc(H_CVaspApp::APP_THREAD_AI, WorkerProc, &slow);

    app.StartThreads();
    ASSERT_TRUE(
        WaitFor([&] { return app.IsThreadRunning(1) && app.IsThreadRunning(2) && app.IsThreadRunning(3); }));
    int64_t start = platform::monotonicMs();
    app.StopThreads(5);
    int64_t took = platform::monotonicMs() - start;
    EXPECT_GE(took, 5 * H_CVaspApp::kStopWaitSleepMs);
    EXPECT_LT(took, 300); // no worker was waited for beyond the bound

    for (int i = 1; i <= 3; ++i)
        EXPECT_EQ(log->count("H_CVaspApp::StopThreads thread " + std::to_string(i) +
                             " still running after 50 ms, abandoned"),
                  1)
            << i;
    EXPECT_EQ(log->count("abandoned"), 3);
    EXPECT_TRUE(app.HasAbandonedThreads());
    for (int i = 1; i <= 3; ++i)
        EXPECT_FALSE(platform::isThreadSlotSet(i)) << i;
    EXPECT_TRUE(app.IsThreadRunning(2)); // its flag is its own
    EXPECT_FALSE(slow.done);

    // The quit flag stays set for them: the busy worker leaves at its next pass instead of
    // looping for ever.
    EXPECT_EQ(app.GetQuitFlag(), 1);
    EXPECT_TRUE(WaitFor([&] { return busy.done.load(); }));
    EXPECT_TRUE(busy.sawQuit);

    stuck.release = true;
    EXPECT_TRUE(WaitFor([&] { return stuck.done && slow.done; }));
    for (int i = 1; i <= 3; ++i)
        app.SetThreadProc(i, nullptr);
    platform::sleepMs(20); // lets the detached threads finish their last step
    app.SetQuitFlag(0);    // every abandoned worker has ended: the next run starts afresh
}

TEST(VaspAppThreads, ShutDownKeepsTheLoggersWhileAnAbandonedWorkerRuns)
{
    Logger* saved[4] = {theLogger, theCrashLogger, theTraceLogger, theMemoryLogger};
    auto* logger = new CaptureLogger; // on the heap, as the start-up makes them
    theLogger = theCrashLogger = theTraceLogger = theMemoryLogger = logger;
    H_CVaspApp& app = GetApp();
    static WorkerState stuck;
    stuck.Reset(&app, H_CVaspApp::APP_THREAD_NETWORK);
    stuck.obeyQuit = false;
    stuck.logOnExit = true;
    app.SetThreadProc(H_CVaspApp::APP_THREAD_NETWORK, WorkerProc, &stuck);
    app.StartThreads();
    ASSERT_TRUE(WaitFor([&] { return app.IsThreadRunning(2); }));

    EXPECT_EQ(app.ExitInstance(), 0); // waits the whole bound
    EXPECT_TRUE(app.HasAbandonedThreads());
    ASSERT_EQ(theLogger, logger);
    EXPECT_EQ(theCrashLogger, logger);
    EXPECT_EQ(theTraceLogger, logger);
    EXPECT_EQ(theMemoryLogger, logger);
    EXPECT_EQ(logger->count("H_CVaspApp::StopThreads thread 2 still running after 5000 ms, abandoned"), 1);

    // The worker still logs on its way out.
    stuck.release = true;
    ASSERT_TRUE(WaitFor([&] { return stuck.done.load(); }));
    EXPECT_EQ(logger->count("worker 2 leaves"), 1);
    app.SetThreadProc(H_CVaspApp::APP_THREAD_NETWORK, nullptr);
    platform::sleepMs(20);
    app.SetQuitFlag(0);
    theLogger = saved[0];
    theCrashLogger = saved[1];
    theTraceLogger = saved[2];
    theMemoryLogger = saved[3];
    delete logger;
}

TEST_F(VaspAppTest, StartUpRunsThroughAndShutDownReleasesEverything)
{
    writeInstallation("Filename=run\n");
    ASSERT_TRUE(init({"-join", "Bob", "10.0.0.1", "-t", "9000"}));

    // The options were loaded before the loggers: the log number came from user.ini.
    EXPECT_NE(logFile(4).find(kVersionLine), std::string::npos);
    CUserOptions saved;
    saved.ReadFromIni(m_app.GetUserIniPath().c_str());
    EXPECT_EQ(saved.m_iNextLogNumber, 5);

    EXPECT_TRUE(m_app.GetJoinFlag());
    EXPECT_EQ(m_app.GetFirstName(), "Bob");
    EXPECT_EQ(m_app.GetHostAddress(), "10.0.0.1");
    EXPECT_EQ(m_app.GetPauseTick(), 9000);
    EXPECT_TRUE(m_app.GetSkipIntro());
    EXPECT_TRUE(H_CVaspApp::IsCurrentAppThread(0));
    // The engine, network and computer opponents' threads run.
    EXPECT_TRUE(platform::isThreadSlotSet(H_CVaspApp::APP_THREAD_ENGINE));
    EXPECT_TRUE(WaitFor([&] { return m_app.IsThreadRunning(H_CVaspApp::APP_THREAD_ENGINE); }));
    EXPECT_TRUE(platform::isThreadSlotSet(H_CVaspApp::APP_THREAD_AI));
    EXPECT_TRUE(WaitFor([&] { return m_app.IsThreadRunning(H_CVaspApp::APP_THREAD_AI); }));
    EXPECT_TRUE(platform::isThreadSlotSet(H_CVaspApp::APP_THREAD_NETWORK));
    EXPECT_TRUE(WaitFor([&] { return m_app.IsThreadRunning(H_CVaspApp::APP_THREAD_NETWORK); }));
    EXPECT_EQ(GetGameInterface().GetColor(0), 8703u); // the query front was initialised

    platform::SingleInstance other;
    EXPECT_EQ(other.acquire(H_CVaspApp::kInstanceName), platform::SingleInstance::kAlreadyHeld);

    EXPECT_EQ(m_app.ExitInstance(), 0);
    EXPECT_FALSE(m_app.IsThreadRunning(H_CVaspApp::APP_THREAD_ENGINE));
    EXPECT_FALSE(m_app.IsThreadRunning(H_CVaspApp::APP_THREAD_AI));
    EXPECT_FALSE(m_app.IsThreadRunning(H_CVaspApp::APP_THREAD_NETWORK));
    EXPECT_FALSE(m_app.HasAbandonedThreads());
    EXPECT_EQ(theLogger, nullptr);
    EXPECT_EQ(theCrashLogger, nullptr);
    EXPECT_EQ(theTraceLogger, nullptr);
    EXPECT_EQ(theMemoryLogger, nullptr);
    for (int i = 0; i < H_CVaspApp::APP_THREAD_COUNT; ++i)
        EXPECT_FALSE(platform::isThreadSlotSet(i)) << i;
    EXPECT_EQ(other.acquire(H_CVaspApp::kInstanceName), platform::SingleInstance::kAcquired);
    EXPECT_EQ(logFile(4).find("abandoned"), std::string::npos) << logFile(4);
}

TEST_F(VaspAppTest, TheQueryFrontsFailureBeforeTheWindowEndsTheStartUp)
{
    writeInstallation("Filename=run\n");
    writeData("zelto.ini", "[Logging]\nFilename=run\n" + WithoutKey(MainIniText(), "LOG_PACKETS"));
    EXPECT_FALSE(init());
    EXPECT_NE(
        logFile(4).find("MessageBox \"Start-up problem\": Error 144 from GetGameInterface().Initialize, "
                        "called by H_CVaspApp::CreateAndShowMainWindow"),
        std::string::npos)
        << logFile(4);
    EXPECT_EQ(m_app.ExitInstance(), 0);
}

TEST_F(VaspAppTest, DataFilesAreFoundWithoutRegardToCase)
{
    writeInstallation("");
    std::filesystem::rename(m_dir.file("GameData"), m_dir.file("gamedata"));
    std::filesystem::rename(m_dir.file("gamedata/zelto.ini"), m_dir.file("gamedata/ZELTO.INI"));
    std::filesystem::rename(m_dir.file("gamedata/ai.ini"), m_dir.file("gamedata/AI.ini"));
    EXPECT_TRUE(init());
    EXPECT_EQ(m_app.ExitInstance(), 0);
}

} // namespace
