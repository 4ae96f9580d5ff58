// The current event seen from another thread: the engine thread runs events through their
// lead-in, vote, start and end while a reader holding the event lock looks at the current event,
// as the computer opponents and the bid checks do. Every event must be seen whole: a known id, a
// state it can be in, seconds within its countdown.
#include "engine/Event.h"

#include "app/shell/GameThreads.h"
#include "app/shell/VaspApp.h"
#include "companies/Player.h"
#include "companies/PlayerArray.h"
#include "engine/EngineThread.h"
#include "engine/EventList.h"
#include "engine/Game.h"
#include "lib/MessageIds.h"
#include "lib/TimeSource.h"
#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{

class FakeClock : public TimeSource
{
public:
    FakeClock() { SetTimeSource(this); }
    ~FakeClock() override { SetTimeSource(nullptr); }
    int32_t CurrentTime() override { return seconds.load(); }
    std::atomic<int32_t> seconds{100};
};

std::atomic<int> g_made{0};
std::atomic<int> g_deleted{0};

class CountedEvent : public CEvent
{
public:
    CountedEvent() { ++g_made; }
    ~CountedEvent() override { ++g_deleted; }
};

// Events are made on the engine thread, as the commands that make them are executed there.
void makeEvent(CPacket* message)
{
    delete message;
    GetGame().GetEventList().QueueEvent(new CountedEvent);
}

TEST(EventLock, AReaderUnderTheEventLockSeesEveryEventWhole)
{
    H_CVaspApp& app = GetApp();
    g_made = 0;
    g_deleted = 0;
    GetGame().Reset(true);
    GetGame().m_iSessionKind = SESSION_SINGLE;
    GetGame().m_iLocalPlayer = 0;
    GetGame().m_iEngineState = ENGINE_RUNNING;
    GetGame().GetPlayerArray().Initialize(kPlayerSlotCount, 16, 16);
    GetGame().GetPlayerArray().AddNewPlayer()->SetType(PLAYER_KIND_HUMAN);
    GetGame().GetPlayerArray().AddNewPlayer()->SetType(PLAYER_KIND_COMPUTER);
    FakeClock clock;
    Engine_SetHandler(COMMAND_BUY_TRAINS, makeEvent);
    InstallGameThreads(app);
    // The engine alone: no computer opponents' thread takes the AI queue.
    app.SetThreadProc(H_CVaspApp::APP_THREAD_AI, nullptr);
    app.StartThreads();

    std::atomic<bool> done{false};
    std::atomic<int> seenWaiting{0}, seenStarted{0}, seenBad{0};
    std::thread reader(
        [&]
        {
            while (!done)
            {
                GetGame().LockEngine();
                if (CEvent* event = GetGame().GetCurrentEvent())
                {
                    const int32_t state = event->GetState();
                    const int32_t seconds = event->GetTimerSeconds();
                    if (event->GetId() < 0 || event->GetId() >= g_made || seconds < 0 ||
                        seconds > CEvent::kLeadInSeconds || event->GetStepCount() != 0)
                        ++seenBad;
                    if (state == CEvent::STATE_WAITING)
                        ++seenWaiting;
                    else if (state == CEvent::STATE_STARTED)
                        ++seenStarted;
                    else
                        ++seenBad;
                }
                if (GetGame().GetCurrentAuctionId() != -1) ++seenBad;
                GetGame().UnlockEngine();
            }
        });

    // One event at a time, each with its lead-in: the wall clock moves a second at a time, the
    // interface grants ticks, and each started event is ended by a state change.
    constexpr int kEvents = 8;
    for (int n = 0; n < kEvents; ++n)
    {
        app.GetRequestQueue().PostNew(nullptr, 0, COMMAND_BUY_TRAINS, 0, 0);
        int32_t ended = -1;
        for (int i = 0; i < 5000 && g_deleted <= n; ++i)
        {
            if (i % 4 == 0) ++clock.seconds;
            if (GetGame().m_iTicksGranted - GetGame().m_iTicksExecuted < 10) GetGame().m_iTicksGranted += 1;
            GetGame().LockEngine();
            CEvent* event = GetGame().GetCurrentEvent();
            if (event && event->GetState() == CEvent::STATE_STARTED && event->GetId() != ended)
            {
                ended = event->GetId();
                app.GetRequestQueue().EventChangedState(ended, CEvent::STATE_ENDED);
            }
            GetGame().UnlockEngine();
            platform::sleepMs(1);
        }
        if (g_deleted != n + 1) break; // the threads still stop below
    }
    done = true;
    reader.join();
    app.StopThreads();

    EXPECT_EQ(g_made, kEvents);
    EXPECT_EQ(g_deleted, kEvents);
    EXPECT_GT(seenWaiting, 0);
    EXPECT_GT(seenStarted, 0);
    EXPECT_EQ(seenBad, 0);
    EXPECT_EQ(GetGame().GetCurrentEvent(), nullptr);
    EXPECT_EQ(GetGame().GetEventList().GetQueuedCount(), 0);

    Engine_SetHandler(COMMAND_BUY_TRAINS, nullptr);
    app.SetThreadProc(H_CVaspApp::APP_THREAD_ENGINE, nullptr);
    while (CPacket* p = app.GetRequestQueue().Pop())
        delete p;
    while (CPacket* p = app.GetActionQueue().Pop())
        delete p;
    while (CPacket* p = app.GetUIUpdateQueue().Pop())
        delete p;
    while (CPacket* p = app.GetAIQueue().Pop())
        delete p;
    GetGame().Reset(true);
    GetGame().GetPlayerArray().RemoveAll();
    GetGame().m_iEngineState = ENGINE_NO_SESSION;
}

} // namespace
