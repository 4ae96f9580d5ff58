// Several producers and one consumer on one queue: every message arrives once, and each
// producer's messages keep their order.
#include "lib/PacketQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace
{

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

} // namespace
