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
    // The slot stays set after its thread has ended, so it has to be cleared by hand, or it would
    // remain set for later tests.
    EXPECT_TRUE(platform::isThreadSlotSet(2));
    EXPECT_FALSE(platform::isCurrentThreadSlot(2));
    platform::clearThreadSlot(2);
    EXPECT_FALSE(platform::isThreadSlotSet(2));
    // Numbers outside the table, below or above, answer false.
    EXPECT_FALSE(platform::isCurrentThreadSlot(-1));
    EXPECT_FALSE(platform::isCurrentThreadSlot(4));
    (void)mainSeesWorker;
}

TEST(ThreadSlots, EachGroupHasItsOwnTable)
{
    std::atomic<bool> inFirst{false}, inSecond{true}, secondSet{true};
    std::thread worker(
        [&]
        {
            platform::setThreadSlotToCurrent(1);
            inFirst = platform::isCurrentThreadSlot(1);
            platform::setThreadSlotGroup(3);
            // Both flags start out true, so they turn false only if the lookups in group 3 really
            // find nothing.
            inSecond = platform::isCurrentThreadSlot(1);
            secondSet = platform::isThreadSlotSet(1);
            platform::setThreadSlotToCurrent(1);
            platform::setThreadSlotGroup(0);
            platform::clearThreadSlot(1);
            platform::setThreadSlotGroup(3);
            // Slot 1 was just cleared in group 0 and must still be set in group 3. If it is not,
            // inSecond turns true and the test fails.
            inSecond = inSecond || !platform::isCurrentThreadSlot(1);
            platform::clearThreadSlot(1);
        });
    worker.join();
    EXPECT_TRUE(inFirst);
    EXPECT_FALSE(inSecond) << "a slot of one group answered in another";
    EXPECT_FALSE(secondSet);
    // The worker ended in group 3, yet this thread is still in group 0: the group is chosen per
    // thread.
    EXPECT_EQ(platform::getThreadSlotGroup(), 0);
}

} // namespace
