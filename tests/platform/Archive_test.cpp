// The binary archive: little-endian values, the string form, and short reads.
#include "platform/Archive.h"

#include <gtest/gtest.h>

namespace
{

TEST(Archive, LittleEndianValues)
{
    platform::MemFile file;
    {
        // The writing archive ends with this block, before the file's bytes are compared and read
        // back.
        platform::Archive out(&file, platform::Archive::store);
        out << (uint8_t)0xAB << (int16_t)-2 << (uint32_t)0x01020304 << (int64_t)-1 << 1.5f;
        EXPECT_FALSE(out.failed());
    }
    // 1 + 2 + 4 + 8 + 4 = 19 bytes, low byte first: -2 becomes FE FF, and 1.5f, whose bits are
    // 3FC00000, becomes 00 00 C0 3F.
    EXPECT_EQ(file.data(), (std::vector<uint8_t>{0xAB, 0xFE, 0xFF, 4, 3, 2, 1, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                                 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0xC0, 0x3F}));
    file.seek(0, platform::File::begin);
    platform::Archive in(&file, platform::Archive::load);
    uint8_t a;
    int16_t b;
    uint32_t c;
    int64_t d;
    float e;
    in >> a >> b >> c >> d >> e;
    EXPECT_EQ(a, 0xAB);
    EXPECT_EQ(b, -2);
    EXPECT_EQ(c, 0x01020304u);
    EXPECT_EQ(d, -1);
    EXPECT_EQ(e, 1.5f);
    EXPECT_FALSE(in.failed());
    EXPECT_EQ(in.bytesLeft(), 0);

    // Starts at 77 so that the 0 afterwards shows a failed read overwrites its target.
    uint32_t past = 77;
    in >> past;
    EXPECT_TRUE(in.failed());
    EXPECT_EQ(past, 0u);
}

TEST(Archive, StringFormByLength)
{
    // Lengths up to 254 take one byte. From 255 an FF is followed by two bytes, and from 65534 by
    // FF FF and four bytes, so 70000, or 0x11170, ends in 70 11 01 00. 65534 can't use the
    // two-byte form: FF FE FF is the mark of a wide string.
    struct Case
    {
        size_t length;
        std::vector<uint8_t> prefix;
    } cases[] = {
        {0, {0x00}},
        {254, {0xFE}},
        {255, {0xFF, 0xFF, 0x00}},
        {65533, {0xFF, 0xFD, 0xFF}},
        {65534, {0xFF, 0xFF, 0xFF, 0xFE, 0xFF, 0x00, 0x00}},
        {65535, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00}},
        {70000, {0xFF, 0xFF, 0xFF, 0x70, 0x11, 0x01, 0x00}},
    };
    for (const Case& c : cases)
    {
        std::string text(c.length, 'k');
        platform::MemFile file;
        {
            platform::Archive out(&file, platform::Archive::store);
            out.writeString(text);
        }
        // Must hold before the next line, which slices the prefix off the front of the file's
        // data.
        ASSERT_EQ(file.data().size(), c.prefix.size() + c.length) << c.length;
        EXPECT_EQ(std::vector<uint8_t>(file.data().begin(), file.data().begin() + c.prefix.size()), c.prefix);
        file.seek(0, platform::File::begin);
        platform::Archive in(&file, platform::Archive::load);
        std::string back;
        EXPECT_TRUE(in.readString(back)) << c.length;
        EXPECT_TRUE(back == text) << c.length;
    }
}

TEST(Archive, StringLongerThanTheFileFails)
{
    // The prefix promises five characters and two follow. The target starts as "x" to show that a
    // failed read empties it.
    platform::MemFile file(std::vector<uint8_t>{0x05, 'a', 'b'});
    platform::Archive in(&file, platform::Archive::load);
    std::string back = "x";
    EXPECT_FALSE(in.readString(back));
    EXPECT_TRUE(in.failed());
    EXPECT_TRUE(back.empty());

    // The mark of a wide string followed by a length of 2; this form is refused.
    platform::MemFile wide(std::vector<uint8_t>{0xFF, 0xFE, 0xFF, 0x02});
    platform::Archive inWide(&wide, platform::Archive::load);
    EXPECT_FALSE(inWide.readString(back));
}

} // namespace
