// Disk and memory files: a read that fails is told apart from the end of the file.
#include "platform/File.h"

#include "tests/support/FailingReads.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <vector>

namespace
{

TEST(File, ReadsTellAFailureFromTheEnd)
{
    TempDir dir;
    WriteWholeFile(dir.file("five.bin"), "abcde");
    std::vector<char> buffer(1 << 16);

    platform::File file;
    ASSERT_TRUE(file.open(dir.file("five.bin"), platform::File::modeRead));
    EXPECT_EQ(file.read(buffer.data(), 3), 3u);
    EXPECT_FALSE(file.readFailed());
    EXPECT_EQ(file.read(buffer.data(), 10), 2u); // the end: short, not failed
    EXPECT_FALSE(file.readFailed());
    EXPECT_EQ(file.read(buffer.data(), 10), 0u);
    EXPECT_FALSE(file.readFailed());

    // A folder opens for reading, but reading it fails.
    platform::File folder;
    ASSERT_TRUE(folder.open(dir.path(), platform::File::modeRead));
    EXPECT_EQ(folder.read(buffer.data(), 10), 0u);
    EXPECT_TRUE(folder.readFailed());
    EXPECT_EQ(errno, EISDIR);
    // Opening again starts clean.
    ASSERT_TRUE(folder.open(dir.file("five.bin"), platform::File::modeRead));
    EXPECT_FALSE(folder.readFailed());

    // Bytes that come before the failure are still handed over, and the failure is reported.
    FailingReads failing(std::vector<uint8_t>(100, 'x'));
    ASSERT_TRUE(failing.ready());
    platform::File mem;
    ASSERT_TRUE(mem.open(failing.path(), platform::File::modeRead));
    ASSERT_EQ(mem.seek(failing.offset() + 10, platform::File::begin), failing.offset() + 10);
    EXPECT_EQ(mem.read(buffer.data(), buffer.size()), failing.readable() - 10);
    EXPECT_TRUE(mem.readFailed());
    EXPECT_EQ(errno, EIO);
    EXPECT_EQ(mem.read(buffer.data(), 10), 0u);
    EXPECT_TRUE(mem.readFailed());

    platform::File closed;
    EXPECT_EQ(closed.read(buffer.data(), 10), 0u);
    EXPECT_TRUE(closed.readFailed());

    platform::MemFile memory(std::vector<uint8_t>{1, 2});
    EXPECT_EQ(memory.read(buffer.data(), 10), 2u);
    EXPECT_FALSE(memory.readFailed());
}

} // namespace
