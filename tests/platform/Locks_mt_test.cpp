// The timed mutex: recursive for its owner, a bounded wait for others.
#include "platform/Locks.h"

#include <gtest/gtest.h>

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
    std::thread t3([&] {
        if (m.lockFor(1000))
        {
            ++counter;
            m.unlock();
        }
    });
    t3.join();
    EXPECT_EQ(counter, 1);
}

} // namespace
