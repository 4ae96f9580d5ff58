// LibObject: names and the object save block in an archive.
#include "lib/LibObject.h"

#include "lib/Packet.h"
#include "lib/VersionedArchive.h"
#include "tests/support/CaptureLogger.h"
#include "tests/support/TestObjects.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>

namespace
{

TEST(LibObject, NamesAndAddressText)
{
    IntObject a, b;
    char expect[32];
    std::snprintf(expect, sizeof(expect), "0x%08llx", (unsigned long long)(uintptr_t)&a);
    const char* textA = a.getName();
    // The text for an unnamed object lives in the one shared buffer, so it has to be compared
    // before b.getName() overwrites it with b's address.
    EXPECT_STREQ(textA, expect);
    const char* textB = b.getName();
    EXPECT_EQ(textA, textB); // one buffer for every unnamed object
    a.setName("Boston");
    EXPECT_STREQ(a.getName(), "Boston");
    // Setting null takes the name away again, which hasName() reports; from then on the object
    // counts as unnamed.
    a.setName(nullptr);
    EXPECT_FALSE(a.hasName());

    IntObject c(3);
    c.setName("copy me");
    // The copy is made before c is renamed, so d keeping "copy me" shows that it holds its own
    // text and not c's.
    IntObject d(c);
    c.setName("changed");
    EXPECT_STREQ(d.getName(), "copy me");
}

// Keeps the version that serialize() hands to read(), so that the test can compare it with the one
// set on the archive.
class VersionReader : public IntObject
{
public:
    void read(Packet& p, uint32_t version) override
    {
        IntObject::read(p, version);
        seenVersion = version;
    }
    uint32_t seenVersion = 0;
};

TEST(LibObject, SaveBlockRoundTripAtArchiveVersion)
{
    platform::MemFile file;
    IntObject saved(-77, 12);
    {
        CVersionedArchive out(&file, platform::Archive::store);
        EXPECT_TRUE(saved.serialize(out));
    }
    Packet reference(1024);
    saved.write(reference);
    // The block is a four-byte length followed by exactly the bytes that write() puts into a
    // packet. The two checks below look at single bytes, which works because this packet is
    // shorter than 256 bytes.
    ASSERT_EQ(file.data().size(), 4u + reference.getUsedSize());
    EXPECT_EQ(file.data()[0], reference.getUsedSize()); // length, little-endian
    EXPECT_EQ(file.data()[1], 0);

    file.seek(0, platform::File::begin);
    VersionReader loaded;
    CVersionedArchive in(&file, platform::Archive::load);
    in.SetVersion(0, 0, 5, 50);
    EXPECT_TRUE(loaded.serialize(in));
    EXPECT_EQ(loaded.value, -77);
    EXPECT_EQ(loaded.tag, 12);
    EXPECT_EQ(loaded.seenVersion, CVersionedArchive::MakeVersion(0, 0, 5, 50));
}

TEST(LibObject, TruncatedSaveBlockFails)
{
    ScopedCaptureLogger log;
    platform::MemFile file;
    IntObject saved(5, 6);
    {
        CVersionedArchive out(&file, platform::Archive::store);
        saved.serialize(out);
    }
    // Two bytes go missing from the end, so the length in front now promises more than the file
    // holds.
    file.data().resize(file.data().size() - 2);
    file.seek(0, platform::File::begin);
    IntObject loaded;
    CVersionedArchive in(&file, platform::Archive::load);
    EXPECT_FALSE(loaded.serialize(in));
    EXPECT_TRUE(in.failed());

    // A block whose fields stop early: the reader sees the failure too.
    platform::MemFile shortBlock(std::vector<uint8_t>{3, 0, 0, 0, 0, 0, 0});
    // Here the length is honest: it says 3 and three bytes follow. The failure has to come from
    // reading the fields of IntObject out of too small a block.
    CVersionedArchive in2(&shortBlock, platform::Archive::load);
    EXPECT_FALSE(loaded.serialize(in2));
}

} // namespace
