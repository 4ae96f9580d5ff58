// The clock's sleep: a sleep of 0 ms gives the processor to another thread that is ready, as the
// engine's loop relies on after a busy pass.
#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <atomic>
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

} // namespace
