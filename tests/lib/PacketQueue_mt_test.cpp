// Several producers and one consumer on one queue: every message arrives once, and each
// producer's messages keep their order. A reader waiting for a message sleeps until one is pushed
// or its bound has passed.
#include "lib/PacketQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <time.h>
#include <vector>

namespace
{

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return (double)t.tv_sec * 1000.0 + (double)t.tv_nsec / 1e6;
}

double msSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

TEST(PacketQueueThreads, ProducersAndAConsumer)
{
    CPacketQueue queue;
    constexpr int kProducers = 4, kEach = 2000;
    std::atomic<bool> done{false};
    std::vector<int> next(kProducers, 0);
    int received = 0;
    bool ordered = true;
    std::thread consumer(
        [&]
        {
            while (!done || !queue.IsEmpty())
            {
                CPacket* p = queue.Pop();
                if (!p)
                {
                    std::this_thread::yield();
                    continue;
                }
                int producer = p->GetPlayer();
                int seq = p->GetPayload()[0] | p->GetPayload()[1] << 8;
                ordered = ordered && seq == next[producer];
                next[producer] = seq + 1;
                ++received;
                delete p;
            }
        });
    std::vector<std::thread> producers;
    for (int t = 0; t < kProducers; ++t)
        producers.emplace_back(
            [&queue, t]
            {
                for (int i = 0; i < kEach; ++i)
                {
                    uint8_t seq[2] = {(uint8_t)i, (uint8_t)(i >> 8)};
                    queue.PostNew(seq, 2, 5200, t, 0);
                }
            });
    for (auto& p : producers)
        p.join();
    done = true;
    consumer.join();
    EXPECT_EQ(received, kProducers * kEach);
    EXPECT_TRUE(ordered);
}

TEST(PacketQueueThreads, AWaitingReaderSleepsUntilAMessageOrItsBound)
{
    CPacketQueue queue;
    // Nothing comes: the whole bound passes, asleep.
    Clock::time_point start = Clock::now();
    const double cpuBefore = threadCpuMs();
    EXPECT_FALSE(queue.WaitForMessage(200ms));
    EXPECT_GE(msSince(start), 199.0);
    EXPECT_LT(threadCpuMs() - cpuBefore, 50.0) << "the reader did not sleep";

    // A message already there: at once.
    ASSERT_TRUE(queue.PostNew(nullptr, 0, 5200, 1, 0));
    start = Clock::now();
    EXPECT_TRUE(queue.WaitForMessage(10s));
    EXPECT_LT(msSince(start), 1000.0);
    delete queue.Pop();

    // A message pushed by another thread while the reader sleeps wakes it long before its bound.
    std::thread sender(
        [&queue]
        {
            std::this_thread::sleep_for(50ms);
            queue.PostNew(nullptr, 0, 5201, 2, 0);
        });
    start = Clock::now();
    EXPECT_TRUE(queue.WaitForMessage(20s));
    EXPECT_LT(msSince(start), 10000.0);
    sender.join();
    CPacket* p = queue.Pop();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetType(), 5201);
    delete p;
    EXPECT_TRUE(queue.IsEmpty());
}

} // namespace
