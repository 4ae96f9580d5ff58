// The dump prints back what the writer wrote: header, version, sizes, terrain counts, the picture
// and the borders; a damaged file is described up to where it goes wrong.
#include "tools/datakit/MapArchive.h"
#include "tools/datakit/MapDump.h"
#include "tools/datakit/TerrainTypes.h"

#include <gtest/gtest.h>

namespace
{

// Builds small maps in memory, turns them into archive bytes with writeMapArchive and checks the
// text that dumpMapArchive makes of them. The expected fragments follow from the grids built here,
// so a change to the archive layout or to the dump's wording shows up as a missing fragment.
// Damaged input is made by cutting, altering or lengthening a good archive, and the return value
// is checked along with the text.
bool contains(const std::string& text, const std::string& fragment)
{
    return text.find(fragment) != std::string::npos;
}

MapGrid tinyGrid()
{
    MapGrid grid(5, 2);
    const uint8_t top[5] = {TERRAIN_TYPE_GRASS, TERRAIN_TYPE_OCEAN, TERRAIN_TYPE_WOODS, TERRAIN_TYPE_DESERT,
                            TERRAIN_TYPE_FARM};
    const uint8_t bottom[5] = {TERRAIN_TYPE_MOUNTAIN_3, TERRAIN_TYPE_SHALLOW, TERRAIN_TYPE_GRASS,
                               TERRAIN_TYPE_SWAMP, TERRAIN_TYPE_OCEAN};
    for (int x = 0; x < 5; ++x)
    {
        grid.at(x, 0).terrain = top[x];
        grid.at(x, 1).terrain = bottom[x];
    }
    // Bit 7 separates the two kinds of border: 0x83 is 131, international border 3, while 0x05 is
    // region border 5. Both lie in column 2, one in each row, so each kind is counted once.
    grid.at(2, 0).border = 0x83;
    grid.at(2, 1).border = 0x05;
    return grid;
}

} // namespace

TEST(MapDump, PrintsWhatWasWritten)
{
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(writeMapArchive(tinyGrid(), bytes));
    std::string text;
    ASSERT_TRUE(dumpMapArchive(bytes.data(), bytes.size(), text)) << text;
    // 22 bytes up to the pixels, 48 of pixels, 8 for the grid size, then 10 tiles of 2 bytes and 2
    // border bytes: 100.
    EXPECT_TRUE(contains(text, "Map archive: 100 bytes\n")) << text;
    EXPECT_TRUE(contains(text, "Header: magic \"VASP\", file type 3, spare byte 0\n"));
    // The packed number is 0x0100001D, one byte for each part of the version: 16777216 + 29.
    EXPECT_TRUE(contains(text, "Version: 1.0.0.29 (packed 16777245)\n"));
    EXPECT_TRUE(contains(text, "Image: 5 x 2 pixels, 48 bytes in rows of 24, skipped word 48\n"));
    EXPECT_TRUE(contains(text, "Grid: 5 x 2 tiles, terrain checksum "));
    EXPECT_TRUE(contains(text, "  TERRAIN_TYPE_GRASS                     4        2 tiles\n")) << text;
    EXPECT_TRUE(contains(text, "  TERRAIN_TYPE_OCEAN                    14        2 tiles\n"));
    EXPECT_TRUE(contains(text, "  TERRAIN_TYPE_MOUNTAIN_3               11        1 tiles\n"));
    EXPECT_FALSE(contains(text, "TERRAIN_TYPE_HILLS_1")); // only terrains that occur
    // Full size picture: the border tiles show their kind of border.
    EXPECT_TRUE(contains(text, "north at the top):\n  .~#df\n  A-+s~\n")) << text;
    EXPECT_TRUE(contains(text, "  region border 5 (mark 5): 1 tiles, x 2..2, y 1..1\n"));
    EXPECT_TRUE(contains(text, "  international border 3 (mark 131): 1 tiles, x 2..2, y 0..0\n"));
    EXPECT_TRUE(contains(text, "Bytes after the grid: 0\n"));
    EXPECT_FALSE(contains(text, "Problem"));
}

TEST(MapDump, LargeMapsAreDrawnCoarsely)
{
    // At 3 tiles to a character, 250 columns give 84 characters, the last covering only x = 249,
    // and 120 rows give exactly 40 lines.
    MapGrid grid(250, 120);
    for (int y = 0; y < 120; ++y)
    {
        for (int x = 0; x < 125; ++x)
            grid.at(x, y).terrain = TERRAIN_TYPE_GRASS;
    }
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(writeMapArchive(grid, bytes));
    std::string text;
    ASSERT_TRUE(dumpMapArchive(bytes.data(), bytes.size(), text));
    EXPECT_TRUE(contains(text, "one character for 3 x 3 tiles"));
    // 84 columns: 42 of land (the middle square is 123..125, two of three grass) and 42 of sea.
    const std::string row = "  " + std::string(42, '.') + std::string(42, '~') + "\n";
    size_t rows = 0;
    for (size_t at = text.find(row); at != std::string::npos; at = text.find(row, at + 1))
        ++rows;
    EXPECT_EQ(rows, 40u) << text;
    EXPECT_TRUE(contains(text, "Borders:\n  none\n"));
}

TEST(MapDump, DamagedFilesAreDescribedNotTrusted)
{
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(writeMapArchive(tinyGrid(), bytes));

    std::string text;
    EXPECT_FALSE(dumpMapArchive(bytes.data(), 4, text));
    EXPECT_TRUE(contains(text, "Problem: the header is shorter than 10 bytes"));

    // Tiles are stored column by column, so the last byte belongs to (4,1). What came before it
    // must still be described.
    std::vector<uint8_t> cut(bytes.begin(), bytes.end() - 1);
    text.clear();
    EXPECT_FALSE(dumpMapArchive(cut.data(), cut.size(), text));
    EXPECT_TRUE(contains(text, "Version: 1.0.0.29"));
    EXPECT_TRUE(contains(text, "Image: 5 x 2 pixels"));
    EXPECT_TRUE(contains(text, "Problem: the file ends inside the tile record of (4,1)")) << text;

    std::vector<uint8_t> bad = bytes;
    // The zero byte must appear as the four visible characters \x00, not as a raw null in the
    // text.
    bad[0] = 0;
    text.clear();
    EXPECT_FALSE(dumpMapArchive(bad.data(), bad.size(), text));
    EXPECT_TRUE(contains(text, "magic \"\\x00ASP\"")) << text;
    EXPECT_TRUE(contains(text, "Problem: not a map archive"));

    // A surplus byte is only counted: the dump still succeeds.
    std::vector<uint8_t> longer = bytes;
    longer.push_back(0);
    text.clear();
    EXPECT_TRUE(dumpMapArchive(longer.data(), longer.size(), text));
    EXPECT_TRUE(contains(text, "Bytes after the grid: 1\n"));
}
