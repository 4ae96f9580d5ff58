// The AI thread in its paced mode, on a thread of its own with the real queues: without an ask it
// makes no pass; an ask is answered once the pass it started has ended; a paced thread still
// leaves its loop once the quit flag is set; an ask that no thread takes gives up at its bound.
#include "ai/AIThread.h"

#include "app/shell/VaspApp.h"
#include "lib/MessageIds.h"
#include "lib/PacketQueue.h"
#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

namespace
{

using std::chrono::milliseconds;

void drain(CPacketQueue& queue)
{
    while (CPacket* p = queue.Pop())
        delete p;
}

TEST(AIThreadPaced, MakesOnePassForEachAskAndNoneWithout)
{
    H_CVaspApp& app = GetApp();
    ASSERT_EQ(app.GetQuitFlag(), 0);
    drain(app.GetAIQueue());
    drain(app.GetRequestQueue());
    CAIPacer& pacer = gAIPlayers.Get().m_pacer;
    pacer.SetPaced(true);

    std::thread thread([&app] { AIThreadProc(&app); });
    ASSERT_TRUE(app.GetAIQueue().PostNew(nullptr, 0, UPDATE_AI_END_GAME, kPlayerNone, 0));
    // Several sleeps of an unpaced thread: a paced one has not taken the update yet.
    platform::sleepMs(4 * kAIPassSleepMs);
    EXPECT_EQ(app.GetRequestQueue().Pop(), nullptr);

    // The ask returns once its pass has ended: the answer is already posted.
    ASSERT_TRUE(pacer.RunPass(milliseconds(5000)));
    std::unique_ptr<CPacket> ended(app.GetRequestQueue().Pop());
    ASSERT_NE(ended, nullptr);
    EXPECT_EQ(ended->GetType(), COMMAND_AI_ENDED);
    EXPECT_EQ(app.GetRequestQueue().Pop(), nullptr);

    // A second pass with nothing queued posts nothing.
    EXPECT_TRUE(pacer.RunPass(milliseconds(5000)));
    EXPECT_EQ(app.GetRequestQueue().Pop(), nullptr);

    const auto quitAsked = std::chrono::steady_clock::now();
    app.SetQuitFlag(1);
    thread.join();
    app.SetQuitFlag(0);
    EXPECT_LT(std::chrono::steady_clock::now() - quitAsked, milliseconds(2000));
    EXPECT_FALSE(app.IsThreadRunning(H_CVaspApp::APP_THREAD_AI));

    // No thread takes the ask: the wait ends at its bound, unanswered.
    const auto asked = std::chrono::steady_clock::now();
    EXPECT_FALSE(pacer.RunPass(milliseconds(50)));
    EXPECT_GE(std::chrono::steady_clock::now() - asked, milliseconds(50));

    pacer.SetPaced(false);
    drain(app.GetRequestQueue());
    DeleteAllPlayerAIs();
}

} // namespace
