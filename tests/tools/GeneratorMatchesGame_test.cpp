// The map generator warns about what the game will make of a map, so it must see the map as the
// game's load does: the same city lines taken and refused, and the same region on every tile.
// Both are checked here against the game's own load of the same files.
#include "tests/tools/MapFixtures.h"
#include "tests/world/CityFixture.h"
#include "tools/datakit/CityFile.h"
#include "tools/datakit/MapGenerator.h"
#include "tools/datakit/TerrainDescription.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <functional>
#include <set>
#include <tuple>

using namespace city_test;

namespace
{

// Gives the generator's reader and the game's own load the same text and holds the two results
// against each other. The first two tests build small city files in memory and compare counts,
// records, tables and the stop at a malformed line. The last one generates a whole map, has the
// game load it from disk, and compares regions tile by tile. The captured game log is the witness
// for refusals and collisions, so the looping tests clear it after each case.
class GeneratorMatchesGame : public CityGame
{
};

TEST_F(GeneratorMatchesGame, CityLinesAreTakenAndRefusedAsTheGameTakesThem)
{
    // The longest name taken and the first one refused. The cases work in such pairs, 91 against
    // 92 here, 19 against 20 for the key, so a limit that moves by one in either reader shows up.
    const std::string q91(91, 'q'), q92(92, 'q');
    struct Case
    {
        const char* what;
        // Changes the fields before the line is put together. A nullptr entry makes an empty
        // function, which must not be called, so the loop tests it first.
        std::function<void(CityText&)> change;
        // Applied to the finished line, for words that the cases do not set through CityText. An
        // empty first string means no replacement.
        std::pair<std::string, std::string> edit; // a replacement in the line's text
        bool taken;
    } cases[] = {
        {"every word at its longest",
         [&](CityText& c)
         {
             c.name = q91;
             c.shortName = q91;
             c.key = std::string(19, 'k');
             c.country = std::string(27, 'c');
             c.letters = "CGTOMF-BCGTOMF-";
         },
         {" x ", " " + std::string(11, 'u') + " "},
         true},
        {"a name one longer", [&](CityText& c) { c.name = q92; }, {}, false},
        {"a short name one longer", [&](CityText& c) { c.shortName = q92; }, {}, false},
        {"a key one longer", [](CityText& c) { c.key = std::string(20, 'k'); }, {}, false},
        {"a state one longer", [](CityText& c) { c.state = std::string(20, 's'); }, {}, false},
        {"a region one longer", [](CityText& c) { c.region = std::string(20, 'r'); }, {}, false},
        {"a country one longer", [](CityText& c) { c.country = std::string(28, 'c'); }, {}, false},
        {"the first unused word one longer", nullptr, {" x ", " " + std::string(12, 'u') + " "}, false},
        {"the second unused word at its longest", nullptr, {" y ", " " + std::string(7, 'u') + " "}, true},
        {"the second unused word one longer", nullptr, {" y ", " " + std::string(8, 'u') + " "}, false},
        {"letters one longer", [](CityText& c) { c.letters = "CGTOMF-BCGTOMF-B"; }, {}, false},
        {"no letters", [](CityText& c) { c.letters = ""; }, {}, false},
        {"quoted names with blanks",
         [](CityText& c)
         {
             c.name = "\"Port of Spain\"";
             c.shortName = "\"Port Spain\"";
         },
         {},
         true},
        {"a quoted name one longer",
         [&](CityText& c)
         {
             // The short name is cut to one letter so that the name alone is over its limit.
             c.name = "\"" + q92 + "\"";
             c.shortName = "\"s\"";
         },
         {},
         false},
        {"an empty quoted name",
         [](CityText& c)
         {
             c.name = "\"\"";
             c.shortName = "\"s\"";
         },
         {},
         false},
        {"a state and a region the tables lack",
         [](CityText& c)
         {
             // Names that are not found do not make a line malformed: the city is still taken, and
             // both readers must agree on what they store for it.
             c.state = "XX";
             c.region = "North";
         },
         {},
         true},
        {"a number that is no number", nullptr, {" 5 6 ", " 5 six "}, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Built anew for each case, so one case's change does not carry over to the next.
        CityText middle = simpleCity("BBB", 5, 6);
        if (c.change) c.change(middle);
        std::string line = cityLine(middle);
        if (!c.edit.first.empty())
        {
            const size_t at = line.find(c.edit.first);
            // Without this stop, a pattern that no longer occurs would leave the line unchanged
            // and the case would test nothing.
            ASSERT_NE(at, std::string::npos);
            line.replace(at, c.edit.first.size(), c.edit.second);
        }
        // The line under test stands between two good ones, so the number of cities tells where
        // reading ended.
        const std::string text = fileHead() + cityLine(simpleCity("AAA", 1, 1)) + "\n" + line + "\n" +
                                 cityLine(simpleCity("CCC", 9, 8)) + "\n";

        readCities(text);
        CityFile seen;
        Diagnostics messages;
        // A refused city line still returns true here; the refusal shows in seen.complete and in
        // the messages.
        ASSERT_TRUE(parseCityFile(text, "cities.pmp", seen, messages));

        // Never 2: a refused line ends the reading instead of being skipped, so AAA stays and CCC
        // is lost along with the middle line.
        const int expected = c.taken ? 3 : 1;
        EXPECT_EQ(cities().GetCount(), expected);
        EXPECT_EQ(log->contains("Error reading line"), !c.taken);
        // Asserted, not just expected, because the loop below indexes seen.cities up to this
        // count.
        ASSERT_EQ((int)seen.cities.size(), expected);
        EXPECT_EQ(seen.complete, c.taken);
        EXPECT_EQ(messages.empty(), c.taken);
        for (int i = 0; i < expected; ++i)
        {
            const CCity* game = cities().GetCity(i);
            const CityRecord& kit = seen.cities[(size_t)i];
            ASSERT_NE(game, nullptr);
            EXPECT_EQ(kit.name, game->GetName());
            EXPECT_EQ(kit.abbreviation, game->GetAbbreviation());
            EXPECT_EQ(kit.state, game->GetState());
            EXPECT_EQ(kit.country, game->GetCountry());
            // The two sides may use different numbers for a region that cannot be filled. All of
            // those become -1 and count as equal, while fillable regions must match exactly.
            EXPECT_EQ(IsFillableRegion(kit.region) ? kit.region : -1,
                      IsFillableRegion(game->GetRegion()) ? game->GetRegion() : -1);
            for (int k = 0; k < kCityTileCount; ++k)
            {
                EXPECT_EQ(kit.tiles[k][0], game->GetTileX(k));
                EXPECT_EQ(kit.tiles[k][1], game->GetTileY(k));
            }
        }
        // An error left in the log would fail a later case that is taken, such as the second
        // unused word at its longest, which follows a refused one.
        log->clear();
    }
}

TEST_F(GeneratorMatchesGame, SectionsAreWalkedAsTheGameWalksThem)
{
    const std::string a = cityLine(simpleCity("AAA", 1, 1)), b = cityLine(simpleCity("BBB", 5, 6));
    std::string lowerHeads = fileHead();
    for (const char* head : {"[COUNTRIES]", "[REGIONS]", "[STATES]"})
    {
        std::string lower = head;
        for (char& ch : lower)
            ch = (char)std::tolower((unsigned char)ch);
        // The lower-case header is as long as the one it replaces, so the rest of the text keeps
        // its place. All three headers must be in fileHead(), since replace throws when find comes
        // back with npos.
        lowerHeads.replace(lowerHeads.find(head), lower.size(), lower);
    }
    std::string crlf;
    for (char ch : fileHead() + a + "\n" + b + "\n")
        crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    struct Case
    {
        const char* what;
        // A std::string, because two cases carry a NUL byte inside the text and a plain C string
        // would end there.
        std::string text;
        int cities;
        // False only where a malformed city line stops the reading. A file with tables and no
        // cities is complete.
        bool complete;
    } cases[] = {
        {"headers in lower case", lowerHeads + a + "\n" + b + "\n", 2, true},
        {"line ends of CR LF", crlf, 2, true},
        {"no line end after the last city", fileHead() + a + "\n" + b, 2, true},
        {"a blank line among the cities", fileHead() + a + "\n\n" + b + "\n", 1, false},
        {"a NUL byte ends a line's text", fileHead() + a + std::string(1, '\0') + " junk\n" + b + "\n", 2,
         true},
        {"a NUL byte cuts a city line short", fileHead() + a.substr(0, 20) + std::string(1, '\0') + a + "\n",
         0, false},
        {"the tables and nothing after them", fileHead(), 0, true},
        {"a state table that claims more rows than the file has",
         "NORM\n[STATES] 9\n\"S\" \"S\" \"S\"\n w 0\n w 0\n w 0\n", 0, true},
        {"a border section header in lower case", fileHead() + a + "\n[borders]\n1,1 R 1\n", 1, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A table the file leaves out keeps the game's earlier rows; the generator starts afresh.
        CTileGrid& grid = GetGame().GetTileGrid();
        // Must come before readCities. The case with only a state table, for example, would
        // otherwise find the countries and regions of the case before it still in the game,
        // against none in the generator's lists.
        grid.GetCountryTable().Clear();
        grid.GetRegionTable().Clear();
        grid.GetStateTable().Clear();
        readCities(c.text);
        CityFile seen;
        Diagnostics messages;
        ASSERT_TRUE(parseCityFile(c.text, "cities.pmp", seen, messages));
        EXPECT_EQ(cities().GetCount(), c.cities);
        EXPECT_EQ((int)seen.cities.size(), c.cities);
        EXPECT_EQ(log->contains("Error reading line"), !c.complete);
        EXPECT_EQ(seen.complete, c.complete);
        // Bounded by both counts, because the checks above do not stop the test when they fail.
        for (int i = 0; i < c.cities && i < (int)seen.cities.size(); ++i)
            EXPECT_EQ(seen.cities[(size_t)i].abbreviation, cities().GetCity(i)->GetAbbreviation());
        const std::pair<CRegionTable*, std::vector<std::string>*> tables[] = {
            {&grid.GetCountryTable(), &seen.countries},
            {&grid.GetRegionTable(), &seen.regions},
            {&grid.GetStateTable(), &seen.states}};
        for (const auto& [table, keys] : tables)
        {
            // Equal counts are needed before the rows are compared by index; the comparison covers
            // their order too, since cities refer to rows by number.
            ASSERT_EQ(table->GetCount(), (int)keys->size());
            for (int i = 0; i < table->GetCount(); ++i)
                EXPECT_EQ(table->GetNameOrUnknown(i), (*keys)[(size_t)i]);
        }
        // In the last case the lower-case header ends the cities without an error, yet opens no
        // border section, so its border line is not recorded.
        EXPECT_TRUE(seen.borders.empty());
        log->clear();
    }
}

TEST_F(GeneratorMatchesGame, EveryTileGetsTheRegionTheGameGivesIt)
{
    // The west half holds far more cells than a fill of twenty thousand would reach. A lake of
    // ocean and a strip of shallow water lie in it; a region border runs down the middle. XXX
    // belongs to the west but stands in the east, which EEE claimed first: their regions meet
    // at XXX's tile. NNN names no region and fills none.
    const std::string description = "format 1\nseed 3\nsize 300 200\n"
                                    "coast\n0,0 300,0 300,200 0,200\nend\n"
                                    "lake\n40,40 60,40 60,90 40,90\nend\n"
                                    "lake water=shallow\n80,0 82,0 82,200 80,200\nend\n"
                                    "border id=1 region\n150,0 150,199\nend\n";
    // The order matters: West is region 0 and East is 1, and EEE stands before XXX so that East
    // already holds (250,150) when XXX comes to it.
    const std::string cityText = fixtureCityFile({"West", "East"}, {"None", "S1"},
                                                 {{"WWW", "S1", "West", {20, 20}},
                                                  {"EEE", "S1", "East", {200, 50}},
                                                  {"XXX", "S1", "West", {250, 150}},
                                                  {"NNN", "S1", "Nowhere", {100, 100}}});
    TerrainDescription terrain;
    Diagnostic error;
    ASSERT_TRUE(parseTerrainDescription(description, "t.terrain", terrain, error)) << error.format();
    CityFile seen;
    Diagnostics cityMessages;
    ASSERT_TRUE(parseCityFile(cityText, "t.pmp", seen, cityMessages));
    MapGeneration map;
    generateMap(terrain, seen, "t.pmp", map);

    const std::string mapPath = dir.file("t.gmp");
    const std::string cityPath = dir.file("t.pmp");
    std::string reason;
    // The game receives the grid through a file and the city text as written; map.regions is kept
    // back for the comparison.
    ASSERT_TRUE(saveMapArchive(map.grid, mapPath, &reason)) << reason;
    WriteWholeFile(cityPath, cityText);
    GetGame().GetEngineOptions().nLayTrackMaximumDistance = 100000; // all four are neighbours
    ASSERT_EQ(GetGame().LoadMap(mapPath.c_str(), cityPath.c_str(), true), 0);

    const CTileGrid& grid = GetGame().GetTileGrid();
    ASSERT_EQ(grid.GetWidth(), 300);
    ASSERT_EQ(grid.GetHeight(), 200);
    int differ = 0, west = 0;
    for (int y = 0; y < 200; ++y)
        for (int x = 0; x < 300; ++x)
        {
            // Regions lie row by row, 300 to a row: tile (250,150) is at 150 * 300 + 250 = 45250.
            const uint8_t region = map.regions[(size_t)y * 300 + (size_t)x];
            differ += grid.GetTileAt(x, y)->GetRegion() != region;
            west += region == 0;
        }
    // This alone would also hold if both sides had filled nothing, so the count of west tiles
    // below fixes the result itself: 30000 - 1000 = 29000. The shallow strip is included; the
    // border column and XXX's tile are not.
    EXPECT_EQ(differ, 0);
    // Everything west of the border but the lake: 150 x 200 less 20 x 50.
    EXPECT_EQ(west, 150 * 200 - 20 * 50);

    // The one cell where two regions meet, seen by both.
    std::set<std::tuple<int, int, int, int>> collided;
    // Collected in a set, so a collision logged more than once counts once. Only lines that yield
    // all four numbers are taken.
    for (const CapturedLine& line : log->lines())
    {
        int a = 0, b = 0, x = 0, y = 0;
        if (std::sscanf(line.text.c_str(), "Regions %d and %d collided at %d,%d", &a, &b, &x, &y) == 4)
            collided.emplace(a, b, x, y);
    }
    EXPECT_EQ(collided, (std::set<std::tuple<int, int, int, int>>{{1, 0, 250, 150}}));
    int meetings = 0;
    for (const Diagnostic& m : map.messages)
    {
        if (m.text.find("collide") == std::string::npos) continue;
        ++meetings;
        EXPECT_NE(m.text.find("regions 1 (East) and 0 (West) collide at 1 tiles, first at (250,150)"),
                  std::string::npos)
            << m.text;
    }
    // The loop checks the wording only of messages it finds, so this count is what fails when the
    // generator reports no collision, or reports it twice.
    EXPECT_EQ(meetings, 1);
}

} // namespace
