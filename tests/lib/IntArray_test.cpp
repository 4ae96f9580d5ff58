// IntArray: growth, bounds and the dump lines.
#include "lib/IntArray.h"

#include "tests/support/CaptureLogger.h"

#include <gtest/gtest.h>

namespace
{

TEST(IntArray, AddGetAndRemove)
{
    IntArray array(2, 0); // a grow step of 0 grows by 1
    EXPECT_EQ(array.getGrowBy(), 1);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(array.add(10 * i), i);
    EXPECT_EQ(array.getUsedSize(), 5);
    EXPECT_EQ(array.getCapacity(), 5);
    for (int index : {-1, 5, 100})
        EXPECT_EQ(array.get(index), 0);

    array.removeAt(1);
    array.removeAt(-1);
    array.removeAt(4); // now past the end
    ASSERT_EQ(array.getUsedSize(), 4);
    EXPECT_EQ(array.get(0), 0);
    EXPECT_EQ(array.get(1), 20);
    EXPECT_EQ(array.get(3), 40);
    array.removeAt(3);
    EXPECT_EQ(array.getUsedSize(), 3);
    EXPECT_EQ(array.get(3), 0);

    array.removeAll();
    EXPECT_EQ(array.getUsedSize(), 0);
    EXPECT_EQ(array.add(7), 0);

    // An empty array grows to the needed count when that beats growBy.
    IntArray empty(0, 4);
    empty.add(-3);
    EXPECT_EQ(empty.getCapacity(), 4);
    EXPECT_EQ(empty.get(0), -3);
}

TEST(IntArray, DumpLogsEveryValue)
{
    ScopedCaptureLogger log;
    IntArray array(4, 4);
    array.add(5);
    array.add(-7);
    array.dump();
    std::vector<CapturedLine> lines = log->lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].text, "Dumping array of 2 ints");
    EXPECT_EQ(lines[1].text, "\t0: 5");
    EXPECT_EQ(lines[2].text, "\t1: -7");
    for (const CapturedLine& line : lines)
        EXPECT_EQ(line.level, LOG_INFO);
}

} // namespace
