// The map archive writer against the layout the map loader and the tile grid read: header,
// image block bottom row first with padded rows, grid block column by column with border bytes.
// Also the bounded read-back that the dump uses.
#include "tools/datakit/MapArchive.h"
#include "tools/datakit/TerrainTypes.h"

#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace
{

// 5 x 2: an image row of 5 pixels is padded to 8 pixels, 24 bytes.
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
    grid.at(0, 1).variant = 7;
    grid.at(2, 0).border = 0x83; // international border 3
    grid.at(2, 1).border = 0x05; // region border 5
    return grid;
}

void appendPixel(std::vector<uint8_t>& out, int terrain)
{
    const uint32_t c = terrainColour(terrain);
    out.push_back((uint8_t)c);         // blue first
    out.push_back((uint8_t)(c >> 8));  // green
    out.push_back((uint8_t)(c >> 16)); // red last
}

} // namespace

TEST(MapArchiveWriter, TinyMapMatchesTheLayoutByteForByte)
{
    std::vector<uint8_t> bytes;
    std::string error;
    ASSERT_TRUE(writeMapArchive(tinyGrid(), bytes, &error)) << error;

    std::vector<uint8_t> expected = {'V', 'A', 'S', 'P', 3, 0, 1, 0, 0, 29, // header, version 1.0.0.29
                                     48,  0,   0,   0,                      // skipped word: the pixel bytes
                                     5,   0,   0,   0,   2, 0, 0, 0};       // image width, height
    // Bottom row (y = 1) first, each row padded with zeros to 24 bytes.
    for (int t : {TERRAIN_TYPE_MOUNTAIN_3, TERRAIN_TYPE_SHALLOW, TERRAIN_TYPE_GRASS, TERRAIN_TYPE_SWAMP,
                  TERRAIN_TYPE_OCEAN})
        appendPixel(expected, t);
    expected.insert(expected.end(), 9, 0);
    for (int t :
         {TERRAIN_TYPE_GRASS, TERRAIN_TYPE_OCEAN, TERRAIN_TYPE_WOODS, TERRAIN_TYPE_DESERT, TERRAIN_TYPE_FARM})
        appendPixel(expected, t);
    expected.insert(expected.end(), 9, 0);
    // Grid: width, height, then column by column; bit 7 of the terrain flags a border byte.
    const std::vector<uint8_t> grid = {
        5,    0, 0,    0,    2, 0, 0, 0, 0x04, 0, 0x0B, 7, // x = 0: grass; mountain 3 variant 7
        0x0E, 0, 0x0D, 0,                                  // x = 1: ocean; shallow
        0x86, 0, 0x83, 0x84, 0, 5,                         // x = 2: woods + border 131; grass + border 5
        0x03, 0, 0x0C, 0,                                  // x = 3: desert; swamp
        0x05, 0, 0x0E, 0};                                 // x = 4: farm; ocean
    expected.insert(expected.end(), grid.begin(), grid.end());

    EXPECT_EQ(bytes, expected);
}

TEST(MapArchiveWriter, ImageColoursReadAsAMap)
{
    // Stored blue, green, red: grass must come out green and ocean blue.
    MapGrid grid(2, 1);
    grid.at(0, 0).terrain = TERRAIN_TYPE_GRASS;
    grid.at(1, 0).terrain = TERRAIN_TYPE_OCEAN;
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(writeMapArchive(grid, bytes));
    const uint8_t* grass = &bytes[22];
    const uint8_t* ocean = &bytes[25];
    EXPECT_GT(grass[1], grass[0]);
    EXPECT_GT(grass[1], grass[2]);
    EXPECT_GT(ocean[0], ocean[1]);
    EXPECT_GT(ocean[0], ocean[2]);
    // Every terrain the game knows has its own colour apart from the river and coast families.
    EXPECT_NE(terrainColour(TERRAIN_TYPE_FARM), terrainColour(TERRAIN_TYPE_DESERT));
    EXPECT_NE(terrainColour(TERRAIN_TYPE_MOUNTAIN_1), terrainColour(TERRAIN_TYPE_MOUNTAIN_3));
}

TEST(MapArchiveWriter, RefusesWhatTheGridBlockCannotHold)
{
    std::vector<uint8_t> bytes;
    std::string error;
    EXPECT_FALSE(writeMapArchive(MapGrid(), bytes, &error));
    EXPECT_NE(error.find("empty"), std::string::npos);

    MapGrid grid(1, 1);
    grid.at(0, 0).terrain = 0x80; // would be read as a border flag
    EXPECT_FALSE(writeMapArchive(grid, bytes, &error));
    EXPECT_NE(error.find("128"), std::string::npos);

    EXPECT_FALSE(MapGrid().resize(0, 5));
    EXPECT_FALSE(MapGrid().resize(1001, 5));
    EXPECT_TRUE(MapGrid().resize(1000, 1000));
}

TEST(MapArchiveWriter, SavesTheSameBytesAndLeavesNoTemporaryFile)
{
    TempDir dir;
    const std::string path = dir.file("tiny.gmp");
    std::string error;
    ASSERT_TRUE(saveMapArchive(tinyGrid(), path, &error)) << error;
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(writeMapArchive(tinyGrid(), bytes));
    const std::string file = ReadWholeFile(path);
    EXPECT_EQ(std::vector<uint8_t>(file.begin(), file.end()), bytes);
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));

    EXPECT_FALSE(saveMapArchive(tinyGrid(), dir.file("missing/tiny.gmp"), &error));
    EXPECT_NE(error.find("cannot create"), std::string::npos);
}

TEST(MapArchiveReader, ReadsBackWhatWasWritten)
{
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(writeMapArchive(tinyGrid(), bytes));
    MapArchiveContents map;
    ASSERT_TRUE(readMapArchive(bytes.data(), bytes.size(), map)) << map.problem;
    EXPECT_EQ(map.packedVersion, 0x0100001Du);
    EXPECT_EQ(map.imageWidth, 5);
    EXPECT_EQ(map.imageHeight, 2);
    EXPECT_EQ(map.image.size(), 48u);
    ASSERT_EQ(map.gridWidth, 5);
    const MapGrid expected = tinyGrid();
    for (int y = 0; y < 2; ++y)
    {
        for (int x = 0; x < 5; ++x)
        {
            EXPECT_EQ(map.grid.at(x, y).terrain, expected.at(x, y).terrain);
            EXPECT_EQ(map.grid.at(x, y).variant, expected.at(x, y).variant);
            EXPECT_EQ(map.grid.at(x, y).border, expected.at(x, y).border);
        }
    }
    // The game's checksum in memory order: (c rotl 3) + terrain.
    uint32_t c = 0;
    for (int t : {4, 14, 6, 3, 5, 11, 13, 4, 12, 14})
        c = ((c << 3) | (c >> 29)) + (uint32_t)t;
    EXPECT_EQ(map.terrainChecksum, c);
    EXPECT_EQ(map.trailingBytes, 0u);
}

TEST(MapArchiveReader, EveryTruncationIsReportedNeverOverrun)
{
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(writeMapArchive(tinyGrid(), bytes));
    for (size_t n = 0; n < bytes.size(); ++n)
    {
        // An exact-size copy, so that the sanitizer sees any read past the end.
        std::vector<uint8_t> cut(bytes.begin(), bytes.begin() + n);
        MapArchiveContents map;
        EXPECT_FALSE(readMapArchive(cut.data(), cut.size(), map)) << n;
        EXPECT_FALSE(map.problem.empty()) << n;
    }
}

TEST(MapArchiveReader, DamagedHeadersAndSizes)
{
    std::vector<uint8_t> good;
    ASSERT_TRUE(writeMapArchive(tinyGrid(), good));
    const size_t gridAt = 22 + 48;
    struct Case
    {
        const char* what;
        size_t offset;
        std::vector<uint8_t> value;
        const char* problem;
    };
    const Case cases[] = {
        {"magic", 0, {'V', 'A', 'S', 'Q'}, "not a map archive"},
        {"type 2", 4, {2}, "not a map archive"},
        {"version 0.0.5.8", 6, {0, 0, 5, 8}, "older than 0.0.5.9"},
        {"version 0.0.5.37", 6, {0, 0, 5, 37}, "region tables"},
        {"huge image", 14, {0xFF, 0xFF, 0xFF, 0x7F}, "runs past the end"},
        {"negative image", 18, {0xFF, 0xFF, 0xFF, 0xFF}, "negative"},
        {"grid width 0", gridAt, {0, 0, 0, 0}, "outside 1..1000"},
        {"grid width 1001", gridAt, {0xE9, 3, 0, 0}, "outside 1..1000"},
        {"grid larger than the file", gridAt + 4, {0xE8, 3, 0, 0}, "ends inside"},
    };
    for (const Case& c : cases)
    {
        std::vector<uint8_t> bytes = good;
        std::copy(c.value.begin(), c.value.end(), bytes.begin() + c.offset);
        MapArchiveContents map;
        EXPECT_FALSE(readMapArchive(bytes.data(), bytes.size(), map)) << c.what;
        EXPECT_NE(map.problem.find(c.problem), std::string::npos) << c.what << ": " << map.problem;
    }
}
