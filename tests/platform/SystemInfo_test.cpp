// The login name and the free-memory figure from the running system.
#include "platform/SystemInfo.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <string>

namespace
{

TEST(SystemInfo, LoginName)
{
    std::string name;
    ASSERT_TRUE(platform::getLoginName(name));
    EXPECT_FALSE(name.empty());
    if (struct passwd* entry = getpwuid(getuid()))
    {
        // 127 characters is the limit expected when none is passed. Without a password entry the
        // comparison is skipped.
        EXPECT_EQ(name, std::string(entry->pw_name).substr(0, 127));
    }

    std::string cut;
    ASSERT_TRUE(platform::getLoginName(cut, 2));
    EXPECT_EQ(cut, name.substr(0, 2));
}

TEST(SystemInfo, AvailableMemory)
{
    uint64_t available = platform::getAvailablePhysicalMemory();
    struct sysinfo info;
    ASSERT_EQ(sysinfo(&info), 0);
    // totalram counts units of mem_unit bytes, with 0 taken as 1. Widening first keeps the product
    // from overflowing where long has 32 bits.
    uint64_t total = (uint64_t)info.totalram * (info.mem_unit ? info.mem_unit : 1);
    EXPECT_GT(available, 0u);
    EXPECT_LE(available, total);
}

} // namespace
