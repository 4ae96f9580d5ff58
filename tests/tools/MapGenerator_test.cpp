// The map generator: the same description gives the same bytes; shapes paint the tiles the format
// promises; cities end up on terrain that allows a city, inside their own region; and the
// warnings point at the city file's lines where the game's load would go wrong.
#include "tools/datakit/MapGenerator.h"
#include "tools/datakit/TerrainTypes.h"

#include "tests/tools/MapFixtures.h"

#include <gtest/gtest.h>

#include <deque>
#include <set>

namespace
{

TerrainDescription parseOrDie(const std::string& text)
{
    TerrainDescription d;
    Diagnostic error;
    EXPECT_TRUE(parseTerrainDescription(text, "test.terrain", d, error)) << error.format();
    return d;
}

CityFile citiesOrDie(const std::string& text)
{
    CityFile cities;
    Diagnostics messages;
    EXPECT_TRUE(parseCityFile(text, "test.pmp", cities, messages));
    EXPECT_TRUE(messages.empty()) << messages.front().format();
    return cities;
}

MapGrid paint(const std::string& text)
{
    MapGrid grid;
    paintTerrain(parseOrDie(text), grid);
    return grid;
}

int countMessages(const MapGeneration& map, const std::string& fragment)
{
    int n = 0;
    for (const Diagnostic& m : map.messages)
        n += m.text.find(fragment) != std::string::npos;
    return n;
}

std::string allMessages(const MapGeneration& map)
{
    std::string text;
    for (const Diagnostic& m : map.messages)
        text += m.format() + "\n";
    return text;
}

// Whether the tiles are one chain of edge neighbours from the first.
bool edgeConnected(const std::set<std::pair<int, int>>& tiles)
{
    if (tiles.empty()) return false;
    std::set<std::pair<int, int>> seen = {*tiles.begin()};
    std::deque<std::pair<int, int>> open = {*tiles.begin()};
    while (!open.empty())
    {
        const auto [x, y] = open.front();
        open.pop_front();
        for (const auto& n :
             {std::pair{x + 1, y}, std::pair{x - 1, y}, std::pair{x, y + 1}, std::pair{x, y - 1}})
        {
            if (tiles.count(n) && seen.insert(n).second) open.push_back(n);
        }
    }
    return seen.size() == tiles.size();
}

const char kHead[] = "format 1\nseed 7\nsize 30 20\n";
const char kLand[] = "coast\n0,0 30,0 30,20 0,20\nend\n";

// A land with rough edges of every kind, for the determinism tests.
std::string roughMap(unsigned seed)
{
    return "format 1\nseed " + std::to_string(seed) +
           "\nsize 60 40\n"
           "coast rough=2\n  3,3 57,3 57,37 3,37\nend\n"
           "lake rough=1\n  30,10 40,10 40,18 30,18\nend\n"
           "forest rough=2\n  5,5 25,5 25,20 5,20\nend\n"
           "desert rough=1\n  35,22 55,22 55,35 35,35\nend\n"
           "swamp\n  6,28 14,28 14,34 6,34\nend\n"
           "farm rough=3\n  10,22 30,22 30,34\nend\n"
           "mountains height=3 width=9 rough=1\n  45,4 48,20,12 46,36\nend\n"
           "mountains height=1 width=4\n  10,8 20,14\nend\n"
           "river width=1\n  4,36 20,25,2 35,14\nend\n"
           "river width=2\n  50,36 40,26\nend\n"
           "border id=2 region\n  3,21 57,21\nend\n"
           "border id=9 international\n  28,3 28,37\nend\n";
}

std::vector<uint8_t> generateBytes(const std::string& description, const std::string& cityText)
{
    MapGeneration map;
    generateMap(parseOrDie(description), citiesOrDie(cityText), "test.pmp", map);
    std::vector<uint8_t> bytes;
    EXPECT_TRUE(writeMapArchive(map.grid, bytes));
    return bytes;
}

uint64_t fnv1a(const std::vector<uint8_t>& bytes)
{
    uint64_t h = 1469598103934665603ull;
    for (uint8_t b : bytes)
        h = (h ^ b) * 1099511628211ull;
    return h;
}

const std::vector<FixtureCity> kRoughCities = {{"NOR", "S1", "North", {20, 10, 21, 10}},
                                               {"SOU", "S1", "South", {20, 30}},
                                               {"EAS", "S1", "North", {40, 30, 41, 30, 40, 31, 41, 31}}};

} // namespace

TEST(MapGenerator, SameDescriptionGivesIdenticalBytes)
{
    const std::string cities = fixtureCityFile({"North", "South"}, {"None", "S1"}, kRoughCities);
    const std::vector<uint8_t> first = generateBytes(roughMap(1830), cities);
    const std::vector<uint8_t> second = generateBytes(roughMap(1830), cities);
    EXPECT_EQ(first, second);
    // The seed is what moves the rough edges.
    EXPECT_NE(generateBytes(roughMap(1831), cities), first);
    // Pinned, so that a change of compiler, optimisation or evaluation order that would change the
    // map on some build shows here. Update it only with a deliberate change to the generator.
    EXPECT_EQ(fnv1a(first), 0x93ec8bec3d614e20ull) << std::hex << fnv1a(first);
}

TEST(MapGenerator, PolygonVerticesAreTileCorners)
{
    const MapGrid grid = paint(std::string("format 1\nseed 1\nsize 8 6\ncoast\n2,1 6,1 6,4 2,4\nend\n"));
    for (int y = 0; y < 6; ++y)
    {
        for (int x = 0; x < 8; ++x)
        {
            const bool land = x >= 2 && x <= 5 && y >= 1 && y <= 3;
            EXPECT_EQ(grid.at(x, y).terrain, land ? TERRAIN_TYPE_GRASS : TERRAIN_TYPE_OCEAN) << x << "," << y;
            EXPECT_EQ(grid.at(x, y).border, 255);
            EXPECT_EQ(grid.at(x, y).variant, 0);
        }
    }
}

TEST(MapGenerator, AreasPaintLandOnlyInTheirOrder)
{
    const MapGrid grid = paint(std::string(kHead) +
                               "forest\n0,0 30,0 30,20 0,20\nend\n" // listed first, painted after the land
                               "coast\n0,0 20,0 20,20 0,20\nend\n"
                               "lake water=shallow\n2,2 6,2 6,6 2,6\nend\n"
                               "desert\n10,0 30,0 30,20 10,20\nend\n"
                               "swamp\n15,0 16,0 16,20 15,20\nend\n");
    EXPECT_EQ(grid.at(0, 10).terrain, TERRAIN_TYPE_WOODS);
    EXPECT_EQ(grid.at(3, 3).terrain, TERRAIN_TYPE_SHALLOW); // the lake stays water
    EXPECT_EQ(grid.at(12, 10).terrain, TERRAIN_TYPE_DESERT);
    EXPECT_EQ(grid.at(15, 10).terrain, TERRAIN_TYPE_SWAMP);
    EXPECT_EQ(grid.at(25, 10).terrain, TERRAIN_TYPE_OCEAN); // no area turns the sea into land
}

TEST(MapGenerator, MountainRangesFallOffInSteps)
{
    const MapGrid grid = paint(std::string(kHead) + kLand + "mountains height=3 width=10\n5,10 25,10\nend\n");
    const uint8_t expected[] = {TERRAIN_TYPE_MOUNTAIN_3, TERRAIN_TYPE_MOUNTAIN_2, TERRAIN_TYPE_MOUNTAIN_1,
                                TERRAIN_TYPE_HILLS_2,    TERRAIN_TYPE_HILLS_1,    TERRAIN_TYPE_HILLS_1,
                                TERRAIN_TYPE_GRASS};
    for (int d = 0; d <= 6; ++d)
    {
        EXPECT_EQ(grid.at(15, 10 - d).terrain, expected[d]) << d;
        EXPECT_EQ(grid.at(15, 10 + d).terrain, expected[d]) << d;
    }
    // A lower range starts lower; the higher step wins where two meet.
    const MapGrid two = paint(std::string(kHead) + kLand +
                              "mountains height=1 width=6\n5,10 25,10\nend\n"
                              "mountains height=2 width=4\n15,4 15,16\nend\n");
    EXPECT_EQ(two.at(8, 10).terrain, TERRAIN_TYPE_MOUNTAIN_1);
    EXPECT_EQ(two.at(15, 10).terrain, TERRAIN_TYPE_MOUNTAIN_2);
    EXPECT_EQ(two.at(8, 13).terrain, TERRAIN_TYPE_HILLS_1); // the band's edge is still in it
    EXPECT_EQ(two.at(8, 14).terrain, TERRAIN_TYPE_GRASS);
}

TEST(MapGenerator, RiversAreUnbrokenAndTakeTheirWidthAndGround)
{
    const MapGrid grid = paint(std::string(kHead) + kLand +
                               "desert\n15,0 30,0 30,20 15,20\nend\n"
                               "river width=1\n1,1 12,8 28,12\nend\n"
                               "river width=1\n2,18 10,18,4\nend\n");
    std::set<std::pair<int, int>> narrow;
    for (int y = 0; y < 20; ++y)
    {
        for (int x = 0; x < 30; ++x)
        {
            const int t = grid.at(x, y).terrain;
            if (y < 15 &&
                (t == TERRAIN_TYPE_RIVER_ON_GRASS_NARRROW || t == TERRAIN_TYPE_RIVER_ON_DESERT_NARROW))
                narrow.insert({x, y});
            if (y < 15)
            {
                EXPECT_NE(t, TERRAIN_TYPE_RIVER_ON_GRASS_WIDE);
            }
        }
    }
    EXPECT_TRUE(edgeConnected(narrow)) << narrow.size();
    EXPECT_TRUE(narrow.count({1, 1}) && narrow.count({28, 12}));
    EXPECT_EQ(grid.at(28, 12).terrain, TERRAIN_TYPE_RIVER_ON_DESERT_NARROW);
    EXPECT_EQ(grid.at(1, 1).terrain, TERRAIN_TYPE_RIVER_ON_GRASS_NARRROW);
    EXPECT_EQ(grid.at(1, 1).variant, 1); // rivers show their first graphic, not a random one
    EXPECT_EQ(grid.at(1, 10).variant, 0);
    // Widening from 1 to 4: narrow at the start, wide towards the end, and a band there.
    EXPECT_EQ(grid.at(2, 18).terrain, TERRAIN_TYPE_RIVER_ON_GRASS_NARRROW);
    EXPECT_EQ(grid.at(10, 18).terrain, TERRAIN_TYPE_RIVER_ON_GRASS_WIDE);
    EXPECT_EQ(grid.at(10, 17).terrain, TERRAIN_TYPE_RIVER_ON_GRASS_WIDE);
    EXPECT_EQ(grid.at(10, 16).terrain, TERRAIN_TYPE_RIVER_ON_GRASS_WIDE);
    EXPECT_EQ(grid.at(10, 15).terrain, TERRAIN_TYPE_GRASS);
}

TEST(MapGenerator, BordersAreEdgeConnectedAndMarked)
{
    const MapGrid grid = paint(std::string(kHead) + kLand +
                               "border id=5 international\n0,0 29,19\nend\n"
                               "border id=3 region\n0,19 4,15\nend\n");
    std::set<std::pair<int, int>> international, region;
    for (int y = 0; y < 20; ++y)
    {
        for (int x = 0; x < 30; ++x)
        {
            if (grid.at(x, y).border == 0x85) international.insert({x, y});
            if (grid.at(x, y).border == 3) region.insert({x, y});
        }
    }
    EXPECT_TRUE(edgeConnected(international));
    EXPECT_TRUE(international.count({0, 0}) && international.count({29, 19}));
    EXPECT_EQ(international.size(), 30u + 20u - 1u); // one tile per step on either axis
    EXPECT_TRUE(edgeConnected(region));
    EXPECT_EQ(region.size(), 9u);
}

TEST(MapGenerator, CitiesStandOnCityTerrainInsideTheirRegion)
{
    // A land cut in two by a diagonal international border; a lake, mountains and a desert under
    // the cities. Every city tile must end up on terrain that allows a city, in its own region.
    const std::string description = std::string(kHead) + kLand +
                                    "lake\n2,2 6,2 6,6 2,6\nend\n"
                                    "mountains height=3 width=8\n24,7 24,14\nend\n"
                                    "desert\n0,14 10,14 10,20 0,20\nend\n"
                                    "farm\n12,12 16,12 16,16 12,16\nend\n"
                                    "river width=1\n8,8 8,12\nend\n"
                                    "border id=1 international\n29,0 0,19\nend\n";
    const std::vector<FixtureCity> cities = {
        {"LAK", "S1", "West", {5, 3, 6, 3, 5, 4, 6, 4}}, // half in the lake
        {"MTN", "S2", "East", {24, 10, 25, 10}},         // on the crest
        {"DES", "S1", "West", {2, 15}},                  // in the desert
        {"FRM", "S2", "East", {14, 14}},                 // on the farm
        {"RIV", "S1", "West", {8, 10}},                  // on the river
    };
    MapGeneration map;
    generateMap(parseOrDie(description),
                citiesOrDie(fixtureCityFile({"West", "East"}, {"None", "S1", "S2"}, cities)), "test.pmp",
                map);
    EXPECT_TRUE(map.messages.empty()) << allMessages(map);

    const CityFile parsed = citiesOrDie(fixtureCityFile({"West", "East"}, {"None", "S1", "S2"}, cities));
    for (const CityRecord& city : parsed.cities)
    {
        for (int i = 0; i < 4; ++i)
        {
            if (!city.isTileUsed(i)) continue;
            const int x = city.tiles[i][0], y = city.tiles[i][1];
            EXPECT_TRUE(isCityTerrain(map.grid.at(x, y).terrain))
                << city.abbreviation << " " << x << "," << y;
            EXPECT_EQ(map.grid.at(x, y).border, 255);
            EXPECT_EQ(map.regions[(size_t)y * 30 + x], city.region) << city.abbreviation;
        }
    }
    EXPECT_EQ(map.grid.at(2, 15).terrain, TERRAIN_TYPE_DESERT); // desert kept
    EXPECT_EQ(map.grid.at(14, 14).terrain, TERRAIN_TYPE_FARM);  // farm kept
    EXPECT_EQ(map.grid.at(24, 10).terrain, TERRAIN_TYPE_GRASS); // mountain cleared
    EXPECT_EQ(map.grid.at(8, 10).terrain, TERRAIN_TYPE_GRASS);  // river bridged by the city
    EXPECT_EQ(map.grid.at(5, 5).terrain, TERRAIN_TYPE_OCEAN);   // the rest of the lake stays
    EXPECT_EQ(map.cityTilesRetyped, 2 + 2 + 1);
    // The border keeps the regions apart: the far corners belong to their own sides.
    EXPECT_EQ(map.regions[(size_t)0 * 30 + 0], 0);
    EXPECT_EQ(map.regions[(size_t)19 * 30 + 29], 1);
}

TEST(MapGenerator, WarnsWhereTheGameWouldMisplaceACity)
{
    struct Case
    {
        const char* what;
        std::string shapes;
        std::vector<FixtureCity> cities;
        std::vector<std::string> borderLines;
        const char* fragment;
        int line; // of the city file
    };
    const std::string ocean; // no coast: all water
    // City lines start after the tables: 1 + (1 + 4) + (1 + 4 * 2) + (1 + 4 * 2) = 24 lines.
    const Case cases[] = {
        {"open water", ocean, {{"SEA", "S1", "West", {10, 10}}}, {}, "lies in open water", 25},
        {"no border between regions",
         kLand,
         {{"AAA", "S1", "West", {5, 5}}, {"BBB", "S1", "East", {25, 15}}},
         {},
         "collide",
         26},
        {"a description border under a city",
         std::string(kLand) + "border id=1 region\n0,5 29,5\nend\n",
         {{"AAA", "S1", "West", {5, 5}}},
         {},
         "mark was taken off",
         25},
        {"a city file border under a city",
         kLand,
         {{"AAA", "S1", "West", {5, 5}}},
         {"5,5 I 4"},
         "marks a tile of city AAA",
         27},
        {"state row 0", kLand, {{"AAA", "None", "West", {5, 5}}}, {}, "row 0 of the [STATES] table", 25},
        {"unknown state", kLand, {{"AAA", "S9", "West", {5, 5}}}, {}, "not in the [STATES] table", 25},
        {"unknown region", kLand, {{"AAA", "S1", "Middle", {5, 5}}}, {}, "not in the [REGIONS] table", 25},
        {"tile off the grid",
         kLand,
         {{"AAA", "S1", "West", {5, 5, 30, 5}}},
         {},
         "outside the 30 x 20 grid",
         25},
        {"unused first tile", kLand, {{"AAA", "S1", "West", {-1, -1, 5, 5}}}, {}, "first tile is unused", 25},
        {"tile cut off by a border",
         std::string(kLand) + "border id=1 region\n6,0 6,19\nend\n",
         {{"AAA", "S1", "West", {5, 5, 7, 5}}},
         {},
         "ends up in no region",
         25},
        {"unknown border type", kLand, {{"AAA", "S1", "West", {5, 5}}}, {"9,9 X 4"}, "unknown type 'X'", 27},
        {"border off the grid", kLand, {{"AAA", "S1", "West", {5, 5}}}, {"99,9 R 4"}, "outside the grid", 27},
    };
    for (const Case& c : cases)
    {
        MapGeneration map;
        const std::string cityText =
            fixtureCityFile({"West", "East"}, {"None", "S1"}, c.cities, c.borderLines);
        generateMap(parseOrDie(std::string(kHead) + c.shapes), citiesOrDie(cityText), "test.pmp", map);
        bool found = false;
        for (const Diagnostic& m : map.messages)
        {
            if (m.text.find(c.fragment) == std::string::npos) continue;
            found = true;
            EXPECT_EQ(m.line, c.line) << c.what << ": " << m.format();
            EXPECT_EQ(m.file, "test.pmp");
            EXPECT_EQ(m.severity, Diagnostic::warning);
        }
        EXPECT_TRUE(found) << c.what << ":\n" << allMessages(map);
    }
}

TEST(MapGenerator, RegionFillFollowsTheGamesRules)
{
    // Ocean and border tiles stop the fill, shallow water does not; the earlier city claims first.
    const std::string description =
        std::string(kHead) + kLand +
        "lake\n10,0 11,0 11,20 10,20\nend\n"               // ocean column x = 10
        "lake water=shallow\n20,0 21,0 21,20 20,20\nend\n" // shallow column x = 20
        "border id=7 region\n5,0 5,19\nend\n";
    const std::vector<FixtureCity> cities = {
        {"AAA", "S1", "East", {2, 2}}, {"BBB", "S1", "West", {7, 2}}, {"CCC", "S1", "East", {15, 2}}};
    MapGeneration map;
    generateMap(parseOrDie(description),
                citiesOrDie(fixtureCityFile({"West", "East"}, {"None", "S1"}, cities)), "test.pmp", map);
    auto region = [&](int x, int y) { return (int)map.regions[(size_t)y * 30 + x]; };
    EXPECT_EQ(region(0, 19), 1);
    EXPECT_EQ(region(5, 3), 255); // the border
    EXPECT_EQ(region(6, 19), 0);
    EXPECT_EQ(region(10, 3), 255); // ocean
    EXPECT_EQ(region(12, 19), 1);
    EXPECT_EQ(region(20, 3), 1); // shallow water is claimed
    EXPECT_EQ(region(29, 0), 1);
    EXPECT_EQ(countMessages(map, "collide"), 0) << allMessages(map);
}

TEST(MapGenerator, ARegionIsFilledWholeHoweverLarge)
{
    const std::string description = "format 1\nseed 1\nsize 300 300\ncoast\n0,0 300,0 300,300 0,300\nend\n";
    MapGeneration map;
    generateMap(parseOrDie(description),
                citiesOrDie(fixtureCityFile({"All"}, {"None", "S1"}, {{"MID", "S1", "All", {150, 150}}})),
                "test.pmp", map);
    EXPECT_TRUE(map.messages.empty()) << allMessages(map);
    int claimed = 0;
    for (uint8_t r : map.regions)
        claimed += r == 0;
    EXPECT_EQ(claimed, 300 * 300);
}
