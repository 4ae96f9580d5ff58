// The tile grid over whole map archives written by the data kit's writer: a map read back tile by
// tile, the reader's codes on deliberately broken files, and the tables, borders and region fill
// of a map with two states taken from a city text file.
#include "tests/support/CaptureLogger.h"
#include "tests/support/TempDir.h"
#include "tests/tools/MapFixtures.h"
#include "tests/world/TileGridFixture.h"
#include "tools/datakit/CityFile.h"
#include "tools/datakit/MapArchive.h"

#include "platform/File.h"
#include "world/TileGrid.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

using namespace tilegrid_test;

namespace
{

constexpr size_t kImageHeader = 12; // the skipped word, width and height

size_t gridBlockOffset(int width, int height)
{
    return mapfile::kHeaderSize + kImageHeader + mapfile::imageBytes(width, height);
}

// Reads a map archive file up to and through the grid block, the way the map loader does: the
// header's version, the image block passed over, then the grid. -1 when the header or the image
// block is not there.
int loadGridFromFile(const std::string& path, CTileGrid& grid)
{
    platform::File file;
    if (!file.open(path, platform::File::modeRead)) return -1;
    CVersionedArchive archive(&file, platform::Archive::load);
    uint8_t header[mapfile::kHeaderSize];
    if (archive.read(header, sizeof header) != sizeof header) return -1;
    archive.SetVersion(header[6], header[7], header[8], header[9]);
    uint32_t skipped = 0, width = 0, height = 0;
    archive >> skipped >> width >> height;
    if (archive.failed() || width > 1000 || height > 1000) return -1;
    std::vector<uint8_t> image(mapfile::imageBytes((int)width, (int)height));
    archive.read(image.data(), image.size());
    return grid.ReadFromArchive(archive);
}

// A map whose terrains, variants and borders differ from tile to tile.
MapGrid variedMap(int width, int height)
{
    MapGrid map(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            MapTile& tile = map.at(x, y);
            tile.terrain = (uint8_t)(2 + (x * 7 + y * 3) % 24); // 2 to 25
            tile.variant = (uint8_t)((x + 2 * y) % 84);
            if ((x + y) % 5 == 0) tile.border = (uint8_t)((x % 2 ? 0x80 : 0) | (y % 100));
        }
    return map;
}

class TileGridFromWriter : public ::testing::Test
{
protected:
    std::string writeMap(const MapGrid& map, const std::string& name = "map.gmp")
    {
        const std::string path = dir.file(name);
        std::string error;
        EXPECT_TRUE(saveMapArchive(map, path, &error)) << error;
        return path;
    }
    std::string writeBytes(const std::vector<uint8_t>& bytes, const std::string& name)
    {
        const std::string path = dir.file(name);
        WriteWholeFile(path, std::string(bytes.begin(), bytes.end()));
        return path;
    }
    std::vector<std::string> errors()
    {
        std::vector<std::string> out;
        for (const CapturedLine& line : log->lines())
            if (line.level == LOG_ERROR) out.push_back(line.text);
        return out;
    }

    ScopedCaptureLogger log;
    ScopedTerrainRecords terrain;
    TestTileWorld world;
    TempDir dir;
};

TEST_F(TileGridFromWriter, AWrittenMapReadsBackTileByTile)
{
    const MapGrid map = variedMap(37, 23);
    const std::string path = writeMap(map);
    CTileGrid grid;
    ASSERT_EQ(loadGridFromFile(path, grid), 0);
    ASSERT_EQ(grid.GetWidth(), 37);
    ASSERT_EQ(grid.GetHeight(), 23);
    for (int y = 0; y < 23; ++y)
        for (int x = 0; x < 37; ++x)
        {
            const CTile* tile = grid.GetTileAt(x, y);
            ASSERT_NE(tile, nullptr);
            ASSERT_EQ(tile->GetTerrain(), map.at(x, y).terrain) << x << "," << y;
            ASSERT_EQ(tile->GetVariant(), map.at(x, y).variant) << x << "," << y;
            ASSERT_EQ(tile->GetBorderMark(), map.at(x, y).border) << x << "," << y;
            ASSERT_EQ(tile->GetRegion(), kNoRegion);
        }

    // The data kit's own reading of the file computes the same terrain checksum.
    const std::string bytes = ReadWholeFile(path);
    MapArchiveContents contents;
    ASSERT_TRUE(readMapArchive((const uint8_t*)bytes.data(), bytes.size(), contents)) << contents.problem;
    EXPECT_EQ(grid.GetTerrainChecksum(), contents.terrainChecksum);
    EXPECT_EQ(grid.VerifySize(), 0);
    EXPECT_TRUE(errors().empty());
}

TEST_F(TileGridFromWriter, BrokenFilesGiveTheReadersCodes)
{
    const int w = 6, h = 4;
    std::vector<uint8_t> good;
    ASSERT_TRUE(writeMapArchive(variedMap(w, h), good));
    const size_t block = gridBlockOffset(w, h);
    // Every tile of variedMap at (x, y) with (x + y) % 5 == 0 has a border byte; the record of a
    // tile is found by walking the column-by-column records.
    auto recordAt = [&](const std::vector<uint8_t>& bytes, int tx, int ty)
    {
        size_t at = block + 8;
        for (int x = 0; x < w; ++x)
            for (int y = 0; y < h; ++y)
            {
                if (x == tx && y == ty) return at;
                at += (bytes[at] & 0x80) ? 3 : 2;
            }
        return at;
    };
    auto putU32 = [](std::vector<uint8_t>& bytes, size_t at, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            bytes[at + (size_t)i] = (uint8_t)(v >> (8 * i));
    };

    struct Case
    {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> damage;
        int result;
        std::vector<std::string> verifyErrors; // when the grid was read whole
    } cases[] = {
        {"width 0", [&](auto& b) { putU32(b, block, 0); }, TILEGRID_BAD_SIZE, {}},
        {"height 1001", [&](auto& b) { putU32(b, block + 4, 1001); }, TILEGRID_BAD_SIZE, {}},
        {"ends inside the size", [&](auto& b) { b.resize(block + 6); }, TILEGRID_TRUNCATED, {}},
        {"ends inside the last record", [&](auto& b) { b.pop_back(); }, TILEGRID_TRUNCATED, {}},
        {"ends before a border byte",
         [&](auto& b) { b.resize(recordAt(b, 2, 3) + 2); },
         TILEGRID_TRUNCATED,
         {}},
        {"illegal terrain",
         [&](auto& b) { b[recordAt(b, 3, 1)] = 30; },
         0,
         {"Illegal terrain type 30 at (3,1)"}},
        {"empty terrain", [&](auto& b) { b[recordAt(b, 1, 2)] = 0; }, 0, {"Empty terrain at (1,2)"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> bytes = good;
        c.damage(bytes);
        const std::string path = writeBytes(bytes, "broken.gmp");
        CTileGrid grid;
        EXPECT_EQ(loadGridFromFile(path, grid), c.result);
        if (c.result == TILEGRID_BAD_SIZE)
        {
            EXPECT_EQ(grid.GetTileAt(0, 0), nullptr);
        }
        if (c.result != 0) continue;
        log->clear();
        EXPECT_EQ(grid.VerifySize(), (int)c.verifyErrors.size());
        EXPECT_EQ(errors(), c.verifyErrors);
    }
}

// The parts of the city text file the grid takes: the three tables and the border lines. The city
// lines themselves are read by the data kit's own reader of the file.
void readTablesAndBorders(const std::string& path, CTileGrid& grid)
{
    std::FILE* file = std::fopen(path.c_str(), "r");
    ASSERT_NE(file, nullptr);
    std::string line;
    ASSERT_TRUE(ReadMapTextLine(file, line));
    ASSERT_EQ(line.rfind("NORM", 0), 0u);
    ReadMapTextLine(file, line);
    CRegionTable* tables[3] = {&grid.GetCountryTable(), &grid.GetRegionTable(), &grid.GetStateTable()};
    const char* headers[3] = {"[COUNTRIES]", "[REGIONS]", "[STATES]"};
    for (int i = 0; i < 3; ++i)
    {
        ASSERT_EQ(line.rfind(headers[i], 0), 0u) << line;
        EXPECT_EQ(tables[i]->ReadFromFile(file, line), 0);
    }
    while (!line.empty() && line[0] != '[')
        ReadMapTextLine(file, line);
    ASSERT_EQ(line, "[BORDERS]");
    EXPECT_EQ(grid.ReadBorderData(file), 0);
    std::fclose(file);
}

TEST_F(TileGridFromWriter, BordersAndRegionsOfAMapWithTwoStates)
{
    // 14 x 8 of grass, a lake at (3,6), ocean down column 12; the state line runs down column 6.
    MapGrid map(14, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 14; ++x)
            map.at(x, y).terrain = (x == 12 || (x == 3 && y == 6)) ? TERRAIN_TYPE_OCEAN : TERRAIN_TYPE_GRASS;
    const std::string mapPath = writeMap(map);

    std::vector<std::string> borderLines;
    for (int y = 0; y < 8; ++y)
        borderLines.push_back("6," + std::to_string(y) + " R 1");
    // State 0 is no state: verification refuses a city in it, so the table starts with a placeholder.
    const std::string cityText =
        fixtureCityFile({"East", "West"}, {"NONE", "OH", "PA"},
                        {{"CLE", "OH", "East", {2, 2}}, {"PIT", "PA", "West", {9, 3, 10, 3}}}, borderLines);
    const std::string cityPath = dir.file("map.pmp");
    WriteWholeFile(cityPath, cityText);

    CTileGrid grid;
    ASSERT_EQ(loadGridFromFile(mapPath, grid), 0);
    readTablesAndBorders(cityPath, grid);
    EXPECT_EQ(grid.FindRegion("west"), 1);
    EXPECT_EQ(grid.FindState("Pa"), 2);
    EXPECT_EQ(grid.GetCountryCount(), 1);

    CityFile cities;
    Diagnostics messages;
    ASSERT_TRUE(readCityFile(cityPath, cities, messages));
    ASSERT_EQ(cities.cities.size(), 2u);
    for (const CityRecord& city : cities.cities)
    {
        std::vector<std::pair<int, int>> points;
        for (int k = 0; k < 4; ++k)
            points.push_back({city.tiles[k][0], city.tiles[k][1]});
        world.addCity(city.region, city.state, points);
    }
    grid.LinkCitiesToTiles(world);
    grid.AssignRegions();

    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 14; ++x)
        {
            const CTile* tile = grid.GetTileAt(x, y);
            EXPECT_EQ(tile->GetBorderMark(), x == 6 ? 1 : kNoBorder) << x << "," << y;
            int region = kNoRegion;
            if (x < 6 && !(x == 3 && y == 6)) region = 0;
            if (x > 6 && x < 12) region = 1;
            EXPECT_EQ(tile->GetRegion(), region) << x << "," << y;
        }
    // Tile (13, y) lies beyond the ocean: no city's fill reaches it.
    EXPECT_EQ(grid.GetTileAt(2, 2)->GetCityId(), 0);
    EXPECT_EQ(grid.GetTileAt(10, 3)->GetCityId(), 1);
    EXPECT_EQ(grid.VerifySize(), 0);
    EXPECT_TRUE(errors().empty());
}

} // namespace
