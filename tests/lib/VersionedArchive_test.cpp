// Data versions carried by an archive.
#include "lib/VersionedArchive.h"

#include <gtest/gtest.h>

namespace
{

TEST(VersionedArchive, VersionsCompareAsOneNumber)
{
    platform::MemFile file;
    CVersionedArchive a(&file, platform::Archive::load);
    EXPECT_TRUE(a.IsAtLeast(1, 0, 0, 29));
    EXPECT_FALSE(a.IsBefore(1, 0, 0, 29));
    EXPECT_EQ(a.GetVersion(), CVersionedArchive::GetCurrentVersion());
    EXPECT_EQ(CVersionedArchive::GetCurrentVersion(), 0x0100001Du);

    // SetVersion replaces the current version the archive started with; 5.38 packs to 1318,
    // between 5.9 at 1289 and 5.50 at 1330.
    a.SetVersion(0, 0, 5, 38);
    EXPECT_FALSE(a.IsBefore(0, 0, 5, 38));
    EXPECT_TRUE(a.IsBefore(0, 0, 5, 50));
    EXPECT_TRUE(a.IsAtLeast(0, 0, 5, 9));
    EXPECT_EQ(a.m_c, 5);
    EXPECT_EQ(a.m_d, 38);
    EXPECT_EQ(CVersionedArchive::MakeVersion(0, 0, 5, 9), 1289u);
    EXPECT_EQ(CVersionedArchive::GetMinimumMapVersion(), 1289u);
    // The high byte dominates: 1.0.0.0 is after 0.255.255.255.
    EXPECT_GT(CVersionedArchive::MakeVersion(1, 0, 0, 0), CVersionedArchive::MakeVersion(0, 255, 255, 255));
}

} // namespace
