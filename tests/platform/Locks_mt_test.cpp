// The timed mutex: recursive for its owner, a bounded wait for others. The readers-writer lock:
// readers share it, and a waiting writer is not kept out by readers that keep coming.
#include "platform/Locks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <shared_mutex>
#include <thread>

namespace
{

TEST(TimedMutex, RecursiveForTheOwnerBoundedForOthers)
{
    platform::TimedMutex m;
    ASSERT_TRUE(m.lockFor(10));
    ASSERT_TRUE(m.lockFor(10)); // again on the same thread
    bool other = true;
    std::thread t([&] { other = m.lockFor(30); });
    t.join();
    EXPECT_FALSE(other);
    m.unlock();
    std::thread t2([&] { other = m.lockFor(30); });
    t2.join();
    EXPECT_FALSE(other); // still held once
    m.unlock();
    int counter = 0;
    std::thread t3(
        [&]
        {
            if (m.lockFor(1000))
            {
                ++counter;
                m.unlock();
            }
        });
    t3.join();
    EXPECT_EQ(counter, 1);
}

TEST(SharedMutex, AWaitingWriterGetsInWhileReadersOverlap)
{
    // Two readers take turns so that one of them always holds the lock shared, each for 20 ms.
    // A lock that lets new readers in while a writer waits keeps the writer out for as long as
    // they go on; this one lets it in once the readers that hold it now are done.
    platform::SharedMutex lock;
    std::atomic<bool> stop{false};
    std::atomic<int> holds{0};
    auto reader = [&](int phaseMs)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(phaseMs));
        while (!stop.load())
        {
            std::shared_lock hold(lock);
            ++holds;
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    };
    std::thread first(reader, 0), second(reader, 10);
    while (holds.load() < 4)
        std::this_thread::yield();
    const auto asked = std::chrono::steady_clock::now();
    // A lock that starved the writer would wait for as long as the readers go on: they stop
    // after two seconds, so the test ends either way.
    std::thread stopper(
        [&]
        {
            for (int i = 0; i < 200 && !stop.load(); ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            stop = true;
        });
    {
        std::unique_lock hold(lock);
        const auto waited = std::chrono::steady_clock::now() - asked;
        EXPECT_LT(waited, std::chrono::milliseconds(500));
    }
    stop = true;
    first.join();
    second.join();
    stopper.join();
}

TEST(SharedMutex, ReadersShareAndTheWriterIsAlone)
{
    platform::SharedMutex lock;
    {
        std::shared_lock a(lock);
        bool shared = false, alone = true;
        std::thread t(
            [&]
            {
                std::shared_lock b(lock, std::try_to_lock);
                shared = b.owns_lock();
                std::unique_lock w(lock, std::try_to_lock);
                alone = w.owns_lock();
            });
        t.join();
        EXPECT_TRUE(shared);
        EXPECT_FALSE(alone);
    }
    std::unique_lock w(lock);
    bool read = true;
    std::thread t(
        [&]
        {
            std::shared_lock r(lock, std::try_to_lock);
            read = r.owns_lock();
        });
    t.join();
    EXPECT_FALSE(read);
}

} // namespace
