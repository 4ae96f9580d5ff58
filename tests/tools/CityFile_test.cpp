// The generator's walk through the city text file: it must see the cities, tables and border
// lines the game's reader sees, and warn where the game's reader would stop.
#include "tools/datakit/CityFile.h"

#include "tests/tools/MapFixtures.h"

#include <gtest/gtest.h>

TEST(CityFile, ReadsTablesCitiesAndBorders)
{
    const std::string text =
        fixtureCityFile({"North", "South"}, {"None", "NY", "PA"},
                        {{"ALB", "ny", "North", {3, 4}}, {"PHI", "PA", "SOUTH", {5, 6, 6, 6}}},
                        {"12,7 I 3", "1,2 r 4", "bad line"});
    CityFile cities;
    Diagnostics messages;
    ASSERT_TRUE(parseCityFile(text, "t.pmp", cities, messages));
    EXPECT_EQ(cities.countries, std::vector<std::string>{"USA"});
    EXPECT_EQ(cities.regions, (std::vector<std::string>{"North", "South"}));
    EXPECT_EQ(cities.states, (std::vector<std::string>{"None", "NY", "PA"}));
    ASSERT_EQ(cities.cities.size(), 2u);
    const CityRecord& alb = cities.cities[0];
    EXPECT_EQ(alb.abbreviation, "ALB");
    EXPECT_EQ(alb.line, 29);
    EXPECT_EQ(alb.state, 1); // names are found without regard to case
    EXPECT_EQ(alb.region, 0);
    EXPECT_EQ(alb.country, 0);
    EXPECT_EQ(alb.tiles[0][0], 3);
    EXPECT_EQ(alb.tiles[0][1], 4);
    EXPECT_FALSE(alb.isTileUsed(1));
    EXPECT_EQ(cities.cities[1].region, 1);
    EXPECT_TRUE(cities.cities[1].isTileUsed(1));

    ASSERT_EQ(cities.borders.size(), 3u);
    EXPECT_TRUE(cities.borders[0].parsed);
    EXPECT_EQ(cities.borders[0].x, 12);
    EXPECT_EQ(cities.borders[0].y, 7);
    EXPECT_EQ(cities.borders[0].type, 'I');
    EXPECT_EQ(cities.borders[0].id, 3);
    EXPECT_EQ(cities.borders[1].type, 'r');
    EXPECT_FALSE(cities.borders[2].parsed);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].line, 34);
    EXPECT_TRUE(cities.complete);
}

TEST(CityFile, QuotedNamesAndShortTableRows)
{
    // The region row without three quoted texts stays an empty row and takes no word lines; the
    // state table follows at once.
    const std::string text = "NORM\n"
                             "[REGIONS] 2\n"
                             "\"East\" \"East\" \"East\"\n w 0\n w 0\n w 0\n"
                             "broken row\n"
                             "[states] 1\n"
                             "\"NY\" \"New York\" \"New York\"\n w 0\n w 0\n w 0\n"
                             "\"New York\" \"New York City\" NYC NY 0 East USA x 1 2 -1 -1 -1 -1 -1 -1 x"
                             " 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 20 21 CGP 1,1\n";
    CityFile cities;
    Diagnostics messages;
    ASSERT_TRUE(parseCityFile(text, "t.pmp", cities, messages));
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(cities.regions, (std::vector<std::string>{"East", ""}));
    ASSERT_EQ(cities.cities.size(), 1u);
    EXPECT_EQ(cities.cities[0].name, "New York");
    EXPECT_EQ(cities.cities[0].abbreviation, "NYC");
    EXPECT_EQ(cities.cities[0].state, 0);
    EXPECT_EQ(cities.cities[0].region, 0);
    EXPECT_EQ(cities.cities[0].tiles[0][1], 2);
}

TEST(CityFile, WhereTheGameStopsReading)
{
    CityFile cities;
    Diagnostics messages;
    EXPECT_FALSE(parseCityFile("norm\n", "t.pmp", cities, messages));
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].severity, Diagnostic::error);
    EXPECT_EQ(messages[0].line, 1);

    messages.clear();
    EXPECT_TRUE(parseCityFile("", "t.pmp", cities, messages)); // no first line to refuse
    EXPECT_TRUE(cities.cities.empty());

    // A malformed city line stops the game's reading there: the city before it stays, the one
    // after it is never read.
    std::string text = fixtureCityFile({"R"}, {"None", "S"}, {{"AAA", "S", "R", {1, 1}}});
    text += "too few fields\n";
    text += "BBB BBB BBB S 0 R USA x 2 2 -1 -1 -1 -1 -1 -1 x 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 19 "
            "20 21 CG\n";
    messages.clear();
    EXPECT_TRUE(parseCityFile(text, "t.pmp", cities, messages));
    EXPECT_FALSE(cities.complete);
    ASSERT_EQ(cities.cities.size(), 1u);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].line, 22);
    EXPECT_NE(messages[0].text.find("stops reading"), std::string::npos);

    // A blank line among the cities is a malformed city line too.
    messages.clear();
    EXPECT_TRUE(parseCityFile(fixtureCityFile({"R"}, {"None", "S"}, {}) + "\n", "t.pmp", cities, messages));
    EXPECT_FALSE(cities.complete);
}
