// The clock's sleep: a sleep of 0 ms gives the processor to another thread that is ready, as the
// engine's loop relies on after a busy pass; a wakeup's signal ends the sleep under way or, given
// before it, the next one, which the engine's idle sleep relies on to take granted ticks at once.
#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <pthread.h>
#include <sched.h>
#include <thread>

namespace
{

TEST(Clock, AZeroSleepLetsAnotherThreadOnTheSameProcessorRun)
{
    // Two threads on one processor hand a turn back and forth, each waiting for its turn with
    // sleepMs(0). A sleep that yields hands the turn over at once; one that returns without
    // yielding spins until the scheduler preempts it, tens of thousands of calls a hand-over.
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    ASSERT_EQ(sched_getaffinity(0, sizeof(allowed), &allowed), 0);
    int cpu = 0;
    while (cpu < CPU_SETSIZE && !CPU_ISSET(cpu, &allowed))
        ++cpu;
    ASSERT_LT(cpu, CPU_SETSIZE);
    cpu_set_t one;
    CPU_ZERO(&one);
    CPU_SET(cpu, &one);

    constexpr int kRounds = 200;
    constexpr long kMaxCalls = 100L * kRounds;
    std::atomic<int> pinned{0};
    std::atomic<bool> pinFailed{false};
    std::atomic<int> turn{0};
    std::atomic<long> calls{0};
    auto player = [&](int me)
    {
        if (pthread_setaffinity_np(pthread_self(), sizeof(one), &one) != 0) pinFailed = true;
        ++pinned;
        while (pinned < 2)
            std::this_thread::yield();
        for (int round = 0; round < kRounds; ++round)
        {
            while (turn != me && calls < kMaxCalls)
            {
                platform::sleepMs(0);
                ++calls;
            }
            turn = 1 - me;
        }
    };
    std::thread a(player, 0);
    std::thread b(player, 1);
    a.join();
    b.join();
    if (pinFailed) GTEST_SKIP() << "cannot bind threads to one processor here";
    EXPECT_LT(calls, kMaxCalls);
}

TEST(Clock, AWakeupEndsTheSleepUnderWayAndKeepsASignalGivenBeforeIt)
{
    using namespace std::chrono;
    platform::Wakeup wakeup;
    // Unsignalled, the wait runs its bound out.
    auto start = steady_clock::now();
    EXPECT_FALSE(wakeup.Wait(20));
    EXPECT_GE(steady_clock::now() - start, milliseconds(19));

    // A signal given before the wait ends it at once, and only that one wait.
    wakeup.Signal();
    start = steady_clock::now();
    EXPECT_TRUE(wakeup.Wait(10000));
    EXPECT_LT(steady_clock::now() - start, milliseconds(5000));
    EXPECT_FALSE(wakeup.Wait(1));

    // A signal from another thread ends a long wait under way, many times over.
    for (int round = 0; round < 50; ++round)
    {
        std::atomic<bool> waiting{false};
        std::thread signaller(
            [&]
            {
                while (!waiting)
                    std::this_thread::yield();
                wakeup.Signal();
            });
        start = steady_clock::now();
        waiting = true;
        EXPECT_TRUE(wakeup.Wait(10000));
        signaller.join();
        EXPECT_LT(steady_clock::now() - start, milliseconds(5000));
    }
}

} // namespace
