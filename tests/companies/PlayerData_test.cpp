// The player-settings record: its 154-byte layout, the cutting of long texts and a bounded read
// of a record from another machine.
#include "companies/PlayerData.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{

uint32_t le32(const uint8_t* p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

TEST(PlayerData, WritesEachFieldAtItsOffset)
{
    PlayerData d;
    d.SetName("Cornelius");
    d.SetRailroadName("Erie Lackawanna");
    d.SetAbbreviation("EL");
    d.colour = 0x0A0B0C0D;
    d.logo = -1;
    d.personality = 11;
    d.kind = 2;
    d.ready = 1;
    d.networkId = 0x7F000001;
    d.startSite = -2;

    std::vector<uint8_t> out(kPlayerDataSize, 0xEE);
    d.Write(out.data());
    std::vector<uint8_t> expected(kPlayerDataSize, 0);
    std::memcpy(&expected[0], "Cornelius", 9);
    std::memcpy(&expected[32], "Erie Lackawanna", 15);
    std::memcpy(&expected[96], "EL", 2);
    const uint8_t tail[] = {0x0D, 0x0C, 0x0B, 0x0A, 0xFF, 0xFF, 0xFF, 0xFF, 11,   0,
                            0,    0,    2,    1,    0x01, 0x00, 0x00, 0x7F, 0xFE, 0xFF};
    std::memcpy(&expected[134], tail, sizeof tail);
    EXPECT_EQ(out, expected); // the reserved bytes 101 to 133 are zero

    PlayerData back;
    back.Read(out.data());
    EXPECT_STREQ(back.name, "Cornelius");
    EXPECT_STREQ(back.railroadName, "Erie Lackawanna");
    EXPECT_STREQ(back.abbreviation, "EL");
    EXPECT_EQ(back.colour, 0x0A0B0C0D);
    EXPECT_EQ(back.logo, -1);
    EXPECT_EQ(back.personality, 11);
    EXPECT_EQ(back.kind, 2);
    EXPECT_EQ(back.ready, 1);
    EXPECT_EQ(back.networkId, 0x7F000001);
    EXPECT_EQ(back.startSite, -2);
}

TEST(PlayerData, LongTextsAreCutToTheirFields)
{
    PlayerData d;
    d.SetName(std::string(40, 'n').c_str());
    d.SetRailroadName(std::string(90, 'r').c_str());
    d.SetAbbreviation("ABCDEFG");
    EXPECT_EQ(std::string(d.name), std::string(31, 'n'));
    EXPECT_EQ(std::string(d.railroadName), std::string(63, 'r'));
    EXPECT_STREQ(d.abbreviation, "ABCD");

    // A shorter text later leaves no trace of the longer one, and null is the empty text.
    d.SetName("Bo");
    EXPECT_EQ(std::memcmp(d.name, "Bo\0\0\0", 5), 0);
    d.SetAbbreviation(nullptr);
    EXPECT_STREQ(d.abbreviation, "");

    // A field filled to the brim by hand still leaves terminated.
    std::memset(d.railroadName, 'x', sizeof d.railroadName);
    uint8_t out[kPlayerDataSize];
    d.Write(out);
    EXPECT_EQ(out[32 + 62], 'x');
    EXPECT_EQ(out[32 + 63], 0);
    EXPECT_EQ(out[96], 0);
}

TEST(PlayerData, ReadCutsUnterminatedTexts)
{
    // A record from another machine with no terminator anywhere.
    std::vector<uint8_t> in(kPlayerDataSize, 'z');
    PlayerData d;
    d.Read(in.data());
    EXPECT_EQ(std::string(d.name), std::string(31, 'z'));
    EXPECT_EQ(std::string(d.railroadName), std::string(63, 'z'));
    EXPECT_EQ(std::string(d.abbreviation), "zzzz");
    EXPECT_EQ((uint32_t)d.colour, le32(&in[134]));
    EXPECT_EQ(d.kind, 'z');
}

} // namespace
