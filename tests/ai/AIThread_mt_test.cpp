// The AI thread's procedure on a thread of its own: it marks itself running, answers the end of a
// game from the real AI queue on the real request queue, and leaves its loop, marked stopped, once
// the quit flag is set.
#include "ai/AIThread.h"

#include "ai/WorldState.h"
#include "app/shell/VaspApp.h"
#include "engine/Game.h"
#include "lib/MessageIds.h"
#include "lib/PacketQueue.h"
#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

namespace
{

// Polls until the check holds or five seconds have passed.
template <class Check> bool waitFor(Check&& check)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!check())
    {
        if (std::chrono::steady_clock::now() > until) return false;
        platform::sleepMs(5);
    }
    return true;
}

void drain(CPacketQueue& queue)
{
    while (CPacket* p = queue.Pop())
        delete p;
}

TEST(AIThreadProcedure, RunsItsPassesUntilTheQuitFlagIsSet)
{
    H_CVaspApp& app = GetApp();
    ASSERT_EQ(app.GetQuitFlag(), 0);
    ASSERT_FALSE(app.IsThreadRunning(H_CVaspApp::APP_THREAD_AI));
    drain(app.GetAIQueue());
    drain(app.GetRequestQueue());

    std::thread thread([&app] { AIThreadProc(&app); });
    EXPECT_TRUE(waitFor([&app] { return app.IsThreadRunning(H_CVaspApp::APP_THREAD_AI); }));

    ASSERT_TRUE(app.GetAIQueue().PostNew(nullptr, 0, UPDATE_AI_END_GAME, kPlayerNone, 0));
    std::unique_ptr<CPacket> ended;
    EXPECT_TRUE(waitFor(
        [&ended, &app]
        {
            ended.reset(app.GetRequestQueue().Pop());
            return ended != nullptr;
        }));
    if (ended) EXPECT_EQ(ended->GetType(), COMMAND_AI_ENDED);

    app.SetQuitFlag(1);
    thread.join();
    app.SetQuitFlag(0);
    EXPECT_FALSE(app.IsThreadRunning(H_CVaspApp::APP_THREAD_AI));
    EXPECT_EQ(app.GetAIQueue().Pop(), nullptr);
    drain(app.GetRequestQueue());
    DeleteAllPlayerAIs();
}

} // namespace
