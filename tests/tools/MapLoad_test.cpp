// The map loader over map archives written by the data kit's writer and city files written by
// the tests: a small map loads whole (cities, neighbours, regions, the map identity value, the
// shaded image handed to the user interface), and every broken file gets its code; old archive
// versions carry their tables and cities themselves.
#include "tests/world/CityFixture.h"
#include "tools/datakit/MapArchive.h"

#include "engine/GameOptions.h"
#include "lib/VersionedArchive.h"
#include "platform/File.h"

#include <gtest/gtest.h>

#include <functional>

using namespace city_test;
using tilegrid_test::Bytes;

namespace
{

// The test map: 14 x 8 of grass, ocean down column 12, an international border mark on (0, 7).
// The city file draws a region border down column 6 between AAA at (4, 2) and BBB at (8, 3).
MapGrid testMap(int width = 14, int height = 8)
{
    MapGrid map(width, height);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            map.at(x, y).terrain = x == 12 ? TERRAIN_TYPE_OCEAN : TERRAIN_TYPE_GRASS;
    map.at(0, 7).border = 0x82;
    return map;
}

std::string borderSection(int height = 8)
{
    std::string text = "[BORDERS]\n";
    for (int y = 0; y < height; ++y)
        text += "6," + std::to_string(y) + " R 1\n";
    return text + "[END_BORDERS]\n";
}

std::vector<CityText> twoCities()
{
    CityText a = simpleCity("AAA", 4, 2);
    CityText b = simpleCity("BBB", 8, 3);
    b.tiles = {8, 3, 9, 3};
    b.state = "PA";
    b.region = "West";
    return {a, b};
}

// A map archive of an old version, field by field: header, image, the three tables, the grid of
// grass, an empty border list and, when given, the city block.
std::vector<uint8_t> oldArchive(uint32_t version, const std::vector<OldCity>* cityBlock)
{
    const int w = 14, h = 8;
    Bytes out;
    out.raw({'V', 'A', 'S', 'P', 3, 0}).u8(version >> 24).u8((version >> 16) & 255).u8((version >> 8) & 255);
    out.u8(version & 255);
    out.u32((uint32_t)mapfile::imageBytes(w, h)).u32(w).u32(h);
    out.raw(std::vector<uint8_t>(mapfile::imageBytes(w, h), 0x40));
    auto table = [&](const char* name, std::vector<std::string> keys)
    {
        out.str(name).u32((uint32_t)keys.size());
        for (const std::string& key : keys)
            out.str(key + " form 0").str(key + " form 1").str(key).u32(0).u32(0).u32(0);
    };
    table("Countries", {"USA"});
    table("Regions", {"East", "West"});
    table("States", {"NONE", "OH", "PA"});
    out.raw(tilegrid_test::uniformBlock(w, h, TERRAIN_TYPE_GRASS));
    out.u32(0); // no borders
    if (cityBlock)
    {
        out.u32((uint32_t)cityBlock->size());
        for (const OldCity& c : *cityBlock)
            c.write(out);
    }
    return out.b;
}

class MapLoad : public CityGame
{
protected:
    void TearDown() override
    {
        GetGame().m_iGameStage = 0;
        CityGame::TearDown();
    }
    std::string writeMap(const MapGrid& map, const std::string& name = "map.gmp")
    {
        const std::string path = dir.file(name);
        std::string error;
        EXPECT_TRUE(saveMapArchive(map, path, &error)) << error;
        return path;
    }
    std::string writeBytes(const std::vector<uint8_t>& bytes, const std::string& name = "map.gmp")
    {
        const std::string path = dir.file(name);
        WriteWholeFile(path, std::string(bytes.begin(), bytes.end()));
        return path;
    }
    std::string writeText(const std::string& text, const std::string& name = "map.pmp")
    {
        const std::string path = dir.file(name);
        WriteWholeFile(path, text);
        return path;
    }
    std::string goodCityFile() { return writeText(cityFile(twoCities(), borderSection())); }
    static int load(const std::string& map, const std::string& cities, bool load = true)
    {
        return GetGame().LoadMap(map.c_str(), cities.c_str(), load);
    }
    // The payload of each map update posted to the user interface.
    static std::vector<std::vector<uint8_t>> mapUpdates()
    {
        std::vector<std::vector<uint8_t>> out;
        while (CPacket* p = GetApp().GetUIUpdateQueue().Pop())
        {
            if (p->GetType() == 3400)
                out.emplace_back(p->GetPayload(), p->GetPayload() + p->GetPayloadSize());
            delete p;
        }
        drainQueue(GetApp().GetAIQueue());
        return out;
    }
};

TEST_F(MapLoad, ASmallMapLoadsWhole)
{
    const std::string mapPath = writeMap(testMap());
    const std::string cityPath = goodCityFile();
    GetGame().GetGameOptions().Reserved = 77;
    ASSERT_EQ(load(mapPath, cityPath), 0) << (errorLines().empty() ? "" : errorLines()[0]);
    EXPECT_TRUE(errorLines().empty());
    EXPECT_EQ(GetGame().GetMapVersion(), CVersionedArchive::GetCurrentVersion());
    EXPECT_NE(GetGame().GetGameOptions().MapChecksum, 0u);
    EXPECT_EQ(GetGame().GetGameOptions().Reserved, 0u);
    EXPECT_TRUE(log->contains("CGame::LoadMap(" + mapPath + "," + cityPath + ") returing 0"));

    // The cities, joined, on their tiles, with their capacities; the regions filled from them.
    ASSERT_EQ(cities().GetCount(), 2);
    EXPECT_EQ(neighbours(city("AAA")), (std::vector<int>{1}));
    EXPECT_EQ(GetGame().GetCityIdAt(9, 3), 1);
    EXPECT_EQ(city("AAA")->GetTrackCapacity(), 8);
    EXPECT_EQ(city("BBB")->GetTrackCapacity(), 7);
    CTileGrid& grid = GetGame().GetTileGrid();
    EXPECT_EQ(grid.GetTileAt(1, 1)->GetRegion(), 0);
    EXPECT_EQ(grid.GetTileAt(11, 7)->GetRegion(), 1);
    EXPECT_EQ(grid.GetTileAt(6, 4)->GetRegion(), kNoRegion);
    EXPECT_EQ(grid.GetTileAt(13, 0)->GetRegion(), kNoRegion);

    // The image: the writer's pixels, bordered tiles shaded; posted, and kept. Grass is written
    // as blue 74, green 168, red 120; the region border down column 6 moves each byte about three
    // quarters of the way toward 176, the international mark on (0, 7) about half way toward 1.
    const std::string bytes = ReadWholeFile(mapPath);
    MapArchiveContents contents;
    ASSERT_TRUE(readMapArchive((const uint8_t*)bytes.data(), bytes.size(), contents));
    const size_t row = mapfile::imageRowBytes(14);
    auto at = [&](int x, int y) { return (size_t)(7 - y) * row + 3 * (size_t)x; };
    for (int y = 0; y < 8; ++y)
        ASSERT_EQ(std::vector<uint8_t>(contents.image.begin() + (long)at(6, y),
                                       contents.image.begin() + (long)at(6, y) + 3),
                  (std::vector<uint8_t>{74, 168, 120}));
    std::vector<uint8_t> expected = contents.image;
    auto put = [&](int x, int y, std::initializer_list<uint8_t> bgr)
    { std::copy(bgr.begin(), bgr.end(), expected.begin() + (long)at(x, y)); };
    for (int y = 0; y < 8; ++y)
        put(6, y, {150, 173, 161});
    put(0, 7, {38, 85, 61});
    EXPECT_NE(expected, contents.image);
    EXPECT_EQ(GetGame().GetMapImage(), expected);
    EXPECT_EQ(GetGame().GetMapImageWidth(), 14);
    EXPECT_EQ(GetGame().GetMapImageHeight(), 8);
    const auto updates = mapUpdates();
    ASSERT_EQ(updates.size(), 1u);
    // The packet's flag byte, the size as a big-endian long, then the pixels.
    const uint32_t n = (uint32_t)expected.size();
    std::vector<uint8_t> payload = {0, (uint8_t)(n >> 24), (uint8_t)(n >> 16), (uint8_t)(n >> 8), (uint8_t)n};
    payload.insert(payload.end(), expected.begin(), expected.end());
    EXPECT_EQ(updates[0], payload);
}

TEST_F(MapLoad, WithoutTheLoadFlagOnlyTheIdentityIsComputed)
{
    const std::string mapPath = writeMap(testMap());
    const std::string cityPath = goodCityFile();
    ASSERT_EQ(load(mapPath, cityPath), 0);
    const uint32_t identity = GetGame().GetGameOptions().MapChecksum;
    mapUpdates();
    log->clear();
    EXPECT_EQ(load(mapPath, cityPath, false), 0);
    EXPECT_EQ(GetGame().GetGameOptions().MapChecksum, identity);
    EXPECT_EQ(cities().GetCount(), 0);
    EXPECT_EQ(GetGame().GetTileGrid().GetWidth(), 0);
    EXPECT_TRUE(mapUpdates().empty());
    EXPECT_FALSE(log->contains("returing"));
}

TEST_F(MapLoad, TheIdentityIsTheSumOfBothFilesFingerprints)
{
    // Per block of 1024 bytes, c = w ^ rotl(c, 5) for each whole little-endian word w, then the
    // block's last bytes added. The first file: words 1 and 2 give 1, then 2 ^ 32 = 34; its last
    // byte adds 5: 39. The second: its first block is the word 1 and 255 zero words, rotl(1, 5 x
    // 255) = rotl(1, 27) = 0x08000000; the second block's two bytes add 3 and 4.
    const std::string first = writeBytes({1, 0, 0, 0, 2, 0, 0, 0, 5}, "first.gmp");
    std::vector<uint8_t> blocks(1026, 0);
    blocks[0] = 1;
    blocks[1024] = 3;
    blocks[1025] = 4;
    const std::string second = writeBytes(blocks, "second.pmp");
    EXPECT_EQ(load(first, second, false), 0);
    EXPECT_EQ(GetGame().GetGameOptions().MapChecksum, 39u + 0x08000007u);
    EXPECT_EQ(load(second, first, false), 0);
    EXPECT_EQ(GetGame().GetGameOptions().MapChecksum, 39u + 0x08000007u);
    // The sum wraps: a file of the one word 0xFFFFFFFF has that fingerprint, and twice it is
    // 0xFFFFFFFE.
    const std::string ones = writeBytes(std::vector<uint8_t>(4, 0xFF), "ones.gmp");
    EXPECT_EQ(load(ones, ones, false), 0);
    EXPECT_EQ(GetGame().GetGameOptions().MapChecksum, 0xFFFFFFFEu);
}

TEST_F(MapLoad, BorderedPixelsAreShadedWithTruncatingDivisions)
{
    // Bytes 0, 100 and 255 under each kind of border: toward 176, v + (33727 - 192 v) / 255 gives
    // 132, 156 and 196 (-15233 / 255 truncates to -59); toward 1, v + (127 - 127 v) / 255 gives 0,
    // 51 and 129 (-32258 / 255 truncates to -126).
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(writeMapArchive(testMap(), bytes));
    const size_t image = mapfile::kHeaderSize + 12, row = mapfile::imageRowBytes(14);
    auto at = [&](int x, int y) { return image + (size_t)(7 - y) * row + 3 * (size_t)x; };
    for (const auto& [x, y] : {std::pair{6, 3}, std::pair{0, 7}, std::pair{3, 3}})
    {
        bytes[at(x, y)] = 0;
        bytes[at(x, y) + 1] = 100;
        bytes[at(x, y) + 2] = 255;
    }
    ASSERT_EQ(load(writeBytes(bytes), goodCityFile()), 0);
    const std::vector<uint8_t>& shaded = GetGame().GetMapImage();
    ASSERT_EQ(shaded.size(), mapfile::imageBytes(14, 8));
    auto pixel = [&](int x, int y)
    {
        const size_t i = at(x, y) - image;
        return std::vector<uint8_t>{shaded[i], shaded[i + 1], shaded[i + 2]};
    };
    EXPECT_EQ(pixel(6, 3), (std::vector<uint8_t>{132, 156, 196})); // region border
    EXPECT_EQ(pixel(0, 7), (std::vector<uint8_t>{0, 51, 129}));    // international border
    EXPECT_EQ(pixel(3, 3), (std::vector<uint8_t>{0, 100, 255}));   // no border
    mapUpdates();
}

TEST_F(MapLoad, AGameInProgressKeepsItsMap)
{
    const std::string mapPath = writeMap(testMap());
    const std::string cityPath = goodCityFile();
    ASSERT_EQ(load(mapPath, cityPath), 0);
    mapUpdates();
    const uint32_t checksum = GetGame().GetGameOptions().MapChecksum;
    GetGame().m_iGameStage = 2;
    EXPECT_EQ(load(dir.file("other.gmp"), cityPath), MAPLOAD_GAME_EXISTS);
    EXPECT_EQ(cities().GetCount(), 2);
    EXPECT_EQ(GetGame().GetTileGrid().GetWidth(), 14);
    EXPECT_EQ(GetGame().GetGameOptions().MapChecksum, checksum);
    EXPECT_TRUE(mapUpdates().empty());
}

TEST_F(MapLoad, BrokenFilesGiveTheirCodes)
{
    std::vector<uint8_t> good;
    ASSERT_TRUE(writeMapArchive(testMap(), good));
    const size_t gridBlock = mapfile::kHeaderSize + 12 + mapfile::imageBytes(14, 8);
    // The tile record of (x, y): the grid has border bytes only at (0, 7).
    auto record = [&](int x, int y) { return gridBlock + 8 + 2 * (size_t)(x * 8 + y) + (x > 0 ? 1 : 0); };
    auto putU32 = [](std::vector<uint8_t>& b, size_t at, uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            b[at + (size_t)i] = (uint8_t)(v >> (8 * i));
    };
    auto cityWith = [](std::function<void(std::vector<CityText>&)> change)
    {
        std::vector<CityText> list = twoCities();
        change(list);
        return cityFile(list, borderSection());
    };
    const std::string goodCities = cityFile(twoCities(), borderSection());

    struct Case
    {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> damageMap;
        std::string cities;
        int result;
        std::string message;
    } cases[] = {
        {"short header", [](auto& b) { b.resize(9); }, goodCities, MAPLOAD_SHORT_HEADER,
         "shorter than a map header"},
        {"empty file", [](auto& b) { b.clear(); }, goodCities, MAPLOAD_SHORT_HEADER, ""},
        {"bad magic", [](auto& b) { b[3] = 'Q'; }, goodCities, MAPLOAD_NOT_A_MAP, "is not a map archive"},
        {"type 2", [](auto& b) { b[4] = 2; }, goodCities, MAPLOAD_NOT_A_MAP, "is not a map archive"},
        {"version 0.0.5.8", [](auto& b) { b[6] = 0, b[7] = 0, b[8] = 5, b[9] = 8; }, goodCities,
         MAPLOAD_NOT_A_MAP, "older than the oldest read"},
        {"grid width 0", [&](auto& b) { putU32(b, gridBlock, 0); }, goodCities, TILEGRID_BAD_SIZE,
         "grid size 0 x 8 out of range"},
        {"grid height 1001", [&](auto& b) { putU32(b, gridBlock + 4, 1001); }, goodCities, TILEGRID_BAD_SIZE,
         ""},
        {"short tile record", [](auto& b) { b.pop_back(); }, goodCities, TILEGRID_TRUNCATED,
         "ends inside tile (13,7)"},
        {"no grid at all", [&](auto& b) { b.resize(gridBlock); }, goodCities, TILEGRID_TRUNCATED,
         "ends before the grid size"},
        {"image beyond the file", [&](auto& b) { putU32(b, mapfile::kHeaderSize + 4, 100000); }, goodCities,
         TILEGRID_TRUNCATED, "does not fit the map file"},
        {"illegal terrain", [&](auto& b) { b[record(3, 5)] = 30; }, goodCities, MAPLOAD_VERIFY_FAILED,
         "Illegal terrain type 30 at (3,5)"},
        {"city in the water", [&](auto& b) { b[record(4, 2)] = TERRAIN_TYPE_OCEAN; }, goodCities,
         MAPLOAD_VERIFY_FAILED, "City in the water at (4,2)"},
        {"city on a terrain that allows none", [&](auto& b) { b[record(9, 3)] = TERRAIN_TYPE_SWAMP; },
         goodCities, MAPLOAD_VERIFY_FAILED, "City at (9,3) sits on illegal terrain type 12"},
        {"state 0", nullptr, cityWith([](auto& l) { l[0].state = "NONE"; }), MAPLOAD_VERIFY_FAILED,
         "City has illegal state / province (0) at (4,2)"},
        {"same key twice", nullptr, cityWith([](auto& l) { l[1].key = "aaa"; }), MAPLOAD_VERIFY_FAILED,
         "Failed to verify cities"},
        {"too far apart", nullptr,
         cityWith(
             [](auto& l) {
                 l[1].tiles = {11, 7};
             }),
         MAPLOAD_VERIFY_FAILED, "CalcCities NOT all connected, First error is 1"},
        {"a bad city line", nullptr, cityFile(twoCities(), "AAA BBB\n"), MAPLOAD_VERIFY_FAILED,
         "Error reading line: AAA BBB"},
        {"a bad first line", nullptr, "NOTE\n" + cityLine(twoCities()[0]) + "\n", MAPLOAD_VERIFY_FAILED,
         "City Text File bad first line: NOTE"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        log->clear();
        std::vector<uint8_t> bytes = good;
        if (c.damageMap) c.damageMap(bytes);
        terrain[TERRAIN_TYPE_SWAMP].fCityAllowed = 0;
        const std::string mapPath = writeBytes(bytes);
        const std::string cityPath = writeText(c.cities);
        EXPECT_EQ(load(mapPath, cityPath), c.result);
        if (!c.message.empty())
        {
            EXPECT_TRUE(log->contains(c.message)) << c.message;
        }
        // From the grid on, the end of the load is logged and the image handed over.
        const bool ended = c.result != MAPLOAD_SHORT_HEADER && c.result != MAPLOAD_NOT_A_MAP;
        EXPECT_EQ(log->contains("returing " + std::to_string(c.result)), ended);
        EXPECT_EQ(mapUpdates().size(), ended ? 1u : 0u);
        if (c.result == MAPLOAD_VERIFY_FAILED)
        {
            EXPECT_TRUE(log->contains("Failed to verify")) << c.name;
        }
    }

    // Either file missing.
    const std::string mapPath = writeBytes(good);
    const std::string cityPath = writeText(goodCities);
    log->clear();
    EXPECT_EQ(load(dir.file("none.gmp"), cityPath), MAPLOAD_CANT_OPEN);
    EXPECT_EQ(load(mapPath, dir.file("none.pmp")), MAPLOAD_CANT_OPEN);
    EXPECT_EQ(GetGame().LoadMap(nullptr, cityPath.c_str(), true), MAPLOAD_CANT_OPEN);
    EXPECT_EQ(GetGame().GetGameOptions().MapChecksum, 0u);
    EXPECT_EQ(log->count("CGame::LoadMap cannot open"), 3);
    EXPECT_TRUE(mapUpdates().empty());
}

TEST_F(MapLoad, ACityInAStateTheTableDoesNotKnowHasNoStateAndLoads)
{
    // Only the table's first row is refused: a state name the table lacks reads as -1.
    std::vector<CityText> list = twoCities();
    list[1].state = "XX";
    ASSERT_EQ(load(writeMap(testMap()), writeText(cityFile(list, borderSection()))), 0)
        << (errorLines().empty() ? "" : errorLines()[0]);
    EXPECT_TRUE(errorLines().empty());
    EXPECT_EQ(city("BBB")->GetState(), -1);
    EXPECT_EQ(city("AAA")->GetState(), 1);
    EXPECT_FALSE(log->contains("illegal state"));
    mapUpdates();
}

TEST_F(MapLoad, OldVersionsCarryTablesAndCitiesInTheArchive)
{
    OldCity a;
    a.id = 0;
    a.region = 0;
    a.state = 1;
    a.x[0] = 3, a.y[0] = 3;
    a.name = "Archive A";
    a.shortName = "ArA";
    a.key = "ARA";
    OldCity b = a;
    b.id = 1;
    b.region = 1;
    b.state = 2;
    b.x[0] = 6, b.y[0] = 4;
    b.name = "Archive B";
    b.key = "ARB";
    const std::vector<OldCity> block = {a, b};

    // Up to 0.0.5.23 the cities come from the archive: the city file is opened but never read.
    const std::string refused = writeText("not a city file\n");
    ASSERT_EQ(load(writeBytes(oldArchive(CVersionedArchive::MakeVersion(0, 0, 5, 23), &block)), refused), 0)
        << (errorLines().empty() ? "" : errorLines()[0]);
    EXPECT_EQ(GetGame().GetMapVersion(), 1303u);
    ASSERT_EQ(cities().GetCount(), 2);
    EXPECT_EQ(cities().GetCity(1)->GetName(), "Archive B");
    EXPECT_EQ(neighbours(cities().GetCity(0)), (std::vector<int>{1}));
    EXPECT_EQ(GetGame().GetTileGrid().GetRegionCityCount(1), 1);
    EXPECT_EQ(GetGame().GetTileGrid().FindState("PA"), 2);
    EXPECT_EQ(GetGame().GetTileGrid().GetTileAt(1, 1)->GetRegion(), 0);
    EXPECT_FALSE(log->contains("CCityArray::ReadFromTextFile"));

    // From 0.0.5.24 the archive still has its tables, and the cities come from the city file.
    const std::string cities24 = writeText(cityFile(twoCities()));
    log->clear();
    ASSERT_EQ(load(writeBytes(oldArchive(CVersionedArchive::MakeVersion(0, 0, 5, 24), nullptr)), cities24), 0)
        << (errorLines().empty() ? "" : errorLines()[0]);
    EXPECT_NE(city("AAA"), nullptr);
    EXPECT_EQ(city("ARA"), nullptr);

    // The oldest version read, and one older.
    EXPECT_EQ(load(writeBytes(oldArchive(CVersionedArchive::MakeVersion(0, 0, 5, 9), &block)), refused), 0);
    EXPECT_EQ(load(writeBytes(oldArchive(CVersionedArchive::MakeVersion(0, 0, 5, 8), &block)), refused),
              MAPLOAD_NOT_A_MAP);

    // An old archive whose city block is damaged gives the block's code.
    std::vector<uint8_t> cut = oldArchive(CVersionedArchive::MakeVersion(0, 0, 5, 23), &block);
    cut.resize(cut.size() - 10);
    EXPECT_EQ(load(writeBytes(cut), refused), CITYBLOCK_TRUNCATED);
    EXPECT_EQ(cities().GetCount(), 1);
}

TEST_F(MapLoad, TheImageBlock)
{
    // A width of 5 gives rows of 24 bytes.
    Bytes block;
    block.u32(0).u32(5).u32(2);
    for (int i = 0; i < 48; ++i)
        block.u8(i);
    block.u8(0xEE);
    std::vector<uint8_t> image;
    int32_t width = 0, height = 0, size = 0;
    {
        platform::MemFile file(block.b);
        CVersionedArchive archive(&file, platform::Archive::load);
        EXPECT_EQ(GetGame().LoadImageBlock(archive, image, width, height, size), 0);
        EXPECT_EQ(width, 5);
        EXPECT_EQ(height, 2);
        EXPECT_EQ(size, 48);
        ASSERT_EQ(image.size(), 48u);
        EXPECT_EQ(image[47], 47);
        uint8_t next = 0;
        archive >> next;
        EXPECT_EQ(next, 0xEE);
    }
    // Sizes the file cannot hold leave no image, and no allocation of their size.
    const uint32_t sizes[][2] = {{5, 3}, {0xFFFFFFFF, 0xFFFFFFFF}, {1000, 0x7FFFFFFF}};
    for (const auto& s : sizes)
    {
        Bytes bad;
        bad.u32(0).u32(s[0]).u32(s[1]).raw(std::vector<uint8_t>(48, 1));
        platform::MemFile file(bad.b);
        CVersionedArchive archive(&file, platform::Archive::load);
        EXPECT_EQ(GetGame().LoadImageBlock(archive, image, width, height, size), 0);
        EXPECT_TRUE(image.empty());
        EXPECT_EQ(size, 0);
    }
    // A file that ends inside the sizes.
    platform::MemFile file(std::vector<uint8_t>{1, 2, 3, 4, 5});
    CVersionedArchive archive(&file, platform::Archive::load);
    EXPECT_EQ(GetGame().LoadImageBlock(archive, image, width, height, size), 0);
    EXPECT_TRUE(image.empty());
}

TEST_F(MapLoad, AnImageTooLargeForItsUpdateIsStillKept)
{
    const std::string mapPath = writeMap(testMap(150, 150));
    const std::string cityPath = writeText(cityFile(twoCities(), borderSection(150)));
    ASSERT_EQ(load(mapPath, cityPath), 0);
    EXPECT_EQ(GetGame().GetMapImage().size(), mapfile::imageBytes(150, 150));
    EXPECT_TRUE(log->contains("the map image of 68400 bytes stays with the game for the user interface"));
    EXPECT_TRUE(errorLines().empty());
    // The update still tells the user interface that the map changed, with no pixels.
    const auto updates = mapUpdates();
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates[0], (std::vector<uint8_t>{0, 0, 0, 0, 0}));

    // The update's limit: 65508 image bytes (412 x 53) go with it, 65520 (420 x 52) do not.
    struct Case
    {
        int width, height;
        size_t posted;
    } cases[] = {{412, 53, 65508}, {420, 52, 0}};
    for (const Case& c : cases)
    {
        ASSERT_EQ(load(writeMap(testMap(c.width, c.height)),
                       writeText(cityFile(twoCities(), borderSection(c.height)))),
                  0);
        ASSERT_EQ(GetGame().GetMapImage().size(), mapfile::imageBytes(c.width, c.height));
        const auto posted = mapUpdates();
        ASSERT_EQ(posted.size(), 1u);
        EXPECT_EQ(posted[0].size(), 5 + c.posted) << c.width;
    }
}

} // namespace
