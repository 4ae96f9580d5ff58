// The frame timer against a pump slower than it: SDL's timer thread posts, this thread takes, and
// the queue never holds more than one pulse. Run under ThreadSanitizer with the other threaded
// tests.
#include "platform/EventPump.h"
#include "platform/FrameTimer.h"

#include "tests/platform/DummyVideo.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace
{

int queuedPulses()
{
    return SDL_PeepEvents(nullptr, 0, SDL_PEEKEVENT, platform::FrameTimer::eventType(),
                          platform::FrameTimer::eventType());
}

class FrameTimer : public DummyVideoTest
{
};

} // namespace

TEST_F(FrameTimer, AFastTimerQueuesAtMostOnePulse)
{
    platform::FrameTimer timer;
    platform::EventPump pump;
    ASSERT_TRUE(timer.start(1));
    int taken = 0;
    int mostQueued = 0;
    // Twenty slow frames of 15 ms against a 1 ms timer: some fifteen ticks per frame.
    for (int frame = 0; frame < 20; ++frame)
    {
        SDL_Delay(15);
        mostQueued = std::max(mostQueued, queuedPulses());
        platform::InputEvent in;
        while (pump.poll(&in))
            if (in.kind == platform::InputKind::Timer) ++taken;
    }
    timer.stop();
    EXPECT_LE(mostQueued, 1);
    // Bounded below loosely: a loaded machine may miss ticks, not whole frames.
    EXPECT_GE(taken, 5);
    EXPECT_LE(taken, 40); // a backlog would give some three hundred
    EXPECT_GE(static_cast<int>(timer.postedCount()), taken);
    EXPECT_FALSE(timer.isPending());
}

TEST_F(FrameTimer, StoppingRemovesItsQueuedPulse)
{
    platform::EventPump pump;
    platform::InputEvent in;
    {
        platform::FrameTimer timer;
        ASSERT_TRUE(timer.start(1));
        Uint32 start = SDL_GetTicks();
        while (!timer.isPending() && SDL_GetTicks() - start < 2000)
            SDL_Delay(1);
        ASSERT_TRUE(timer.isPending());
        EXPECT_EQ(queuedPulses(), 1);
    } // the timer is gone with its event still queued
    EXPECT_EQ(queuedPulses(), 0);
    EXPECT_FALSE(pump.poll(&in));

    // A new timer starts afresh: its first pulse comes through.
    platform::FrameTimer again;
    ASSERT_TRUE(again.start(5));
    ASSERT_TRUE(pump.wait(&in, 2000));
    EXPECT_EQ(in.kind, platform::InputKind::Timer);
    EXPECT_FALSE(again.isPending());
}
