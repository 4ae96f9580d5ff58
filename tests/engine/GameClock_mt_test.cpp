// The user-interface pulse granting ticks from its own thread while the real engine thread runs
// them: the engine never falls more than ten ticks behind, and every granted tick runs once.
#include "app/shell/GameThreads.h"
#include "app/shell/VaspApp.h"
#include "engine/Game.h"
#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{

template <class F> bool WaitFor(F&& condition, int maxMs = 5000)
{
    for (int i = 0; i < maxMs; ++i)
    {
        if (condition()) return true;
        platform::sleepMs(1);
    }
    return condition();
}

void drain(CPacketQueue& queue)
{
    while (CPacket* p = queue.Pop())
        delete p;
}

TEST(GameClockThreads, ThePulseGrantsWhatTheEngineRuns)
{
    H_CVaspApp& app = GetApp();
    GetGame().m_iSessionKind = SESSION_SINGLE;
    GetGame().m_iEngineState = ENGINE_RUNNING;
    GetGame().m_iGameTime = 0;
    GetGame().m_iTicksExecuted = GetGame().m_iTicksGranted = GetGame().m_iRunUntilTick = 0;
    GetGame().m_iGameSpeed = 4; // a tick on every pulse
    InstallGameThreads(app);
    // The engine alone: no computer opponents' thread takes the AI queue.
    app.SetThreadProc(H_CVaspApp::APP_THREAD_AI, nullptr);
    app.StartThreads();

    int32_t mostAhead = 0;
    for (int pulse = 0; pulse < 300; ++pulse)
    {
        GetGame().UIPulse();
        mostAhead = std::max(mostAhead, GetGame().m_iTicksGranted - GetGame().m_iTicksExecuted);
        if (pulse % 4 == 0) platform::sleepMs(1);
    }
    const int32_t granted = GetGame().m_iTicksGranted;
    EXPECT_TRUE(WaitFor([&] { return GetGame().m_iTicksExecuted == granted; }));
    app.StopThreads();

    EXPECT_LE(mostAhead, 10);
    EXPECT_GT(granted, 10);
    EXPECT_EQ(GetGame().m_iTicksExecuted, granted);
    EXPECT_EQ(GetGame().m_iGameTime, (uint32_t)granted);

    app.SetThreadProc(H_CVaspApp::APP_THREAD_ENGINE, nullptr);
    for (CPacketQueue* q : {(CPacketQueue*)&app.GetRequestQueue(), (CPacketQueue*)&app.GetActionQueue(),
                            &app.GetUIUpdateQueue(), &app.GetAIQueue()})
        drain(*q);
    GetGame().m_iSessionKind = SESSION_NONE;
    GetGame().m_iEngineState = ENGINE_NO_SESSION;
    GetGame().m_iTicksExecuted = GetGame().m_iTicksGranted = GetGame().m_iRunUntilTick = 0;
    GetGame().m_iGameTime = 0;
    GetGame().m_iGameSpeed = 2;
}

} // namespace
