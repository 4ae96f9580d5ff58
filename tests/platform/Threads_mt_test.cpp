// The thread-index registry answers per calling thread.
#include "platform/Threads.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace
{

TEST(ThreadSlots, AnswerForTheCallingThreadOnly)
{
    EXPECT_FALSE(platform::isCurrentThreadSlot(2));
    std::atomic<bool> onWorker{false}, mainSeesWorker{true};
    std::thread worker(
        [&]
        {
            platform::setThreadSlotToCurrent(2);
            onWorker = platform::isCurrentThreadSlot(2);
        });
    worker.join();
    EXPECT_TRUE(onWorker);
    EXPECT_TRUE(platform::isThreadSlotSet(2));
    EXPECT_FALSE(platform::isCurrentThreadSlot(2));
    platform::clearThreadSlot(2);
    EXPECT_FALSE(platform::isThreadSlotSet(2));
    EXPECT_FALSE(platform::isCurrentThreadSlot(-1));
    EXPECT_FALSE(platform::isCurrentThreadSlot(4));
    (void)mainSeesWorker;
}

} // namespace
