// The grid block reader's fuzz seeds are written from their builders, never edited by hand: this
// checks that the committed seed texts are the ones the builders make, that they decode to the
// built bytes, and that each is a block the reader takes whole. With VELMARCH_WRITE_FUZZ_SEEDS=1
// in the environment it writes them instead.
#include "tests/support/CaptureLogger.h"
#include "tests/support/TempDir.h"
#include "tests/world/TileGridSeeds.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

using namespace tilegrid_test;

namespace
{

std::filesystem::path corpusDir()
{
    return std::filesystem::path(__FILE__).parent_path().parent_path() / "fuzz" / "corpus" / "TileGrid";
}

TEST(TileGridSeeds, CommittedSeedsAreTheBuiltOnes)
{
    ScopedCaptureLogger log;
    ScopedTerrainRecords terrain;
    const bool write = std::getenv("VELMARCH_WRITE_FUZZ_SEEDS") != nullptr;
    for (const Seed& seed : tileGridSeeds())
    {
        SCOPED_TRACE(seed.fileName);
        const std::string& text = seed.text.text();
        const std::vector<uint8_t>& bytes = seed.text.bytes();
        EXPECT_EQ(decodeSeed((const uint8_t*)text.data(), text.size()), bytes);

        ASSERT_GE(bytes.size(), 4u);
        const uint32_t version = (uint32_t)bytes[0] << 24 | bytes[1] << 16 | bytes[2] << 8 | bytes[3];
        CTileGrid grid;
        EXPECT_EQ(readGridBlock(grid, std::vector<uint8_t>(bytes.begin() + 4, bytes.end()), version), 0);
        EXPECT_GT(grid.GetWidth(), 0);

        const std::string path = (corpusDir() / seed.fileName).string();
        if (write)
            WriteWholeFile(path, text);
        else
            EXPECT_EQ(ReadWholeFile(path), text)
                << path << " differs from its builder; run with VELMARCH_WRITE_FUZZ_SEEDS=1 to rewrite it";
    }
}

TEST(TileGridSeeds, OtherBytesPassThroughUndecoded)
{
    const uint8_t raw[] = {'#', 'g', 'r', 'i', 0, 1, 2};
    EXPECT_EQ(decodeSeed(raw, sizeof raw), std::vector<uint8_t>(raw, raw + sizeof raw));
    const std::string text = "#grid-seed x\n# 12 not this\n  # nor this\n01 2 3zz\n45\n6";
    EXPECT_EQ(decodeSeed((const uint8_t*)text.data(), text.size()), (std::vector<uint8_t>{0x01, 0x23, 0x45}));
}

} // namespace
