// The city record: size classes and cargo tiers, the year table and the population of a year,
// names, headquarters, access levels, footprint images, station prices, distances, the track
// capacity over the real grid, and the monthly port notice.
#include "tests/support/ScopedGameScenario.h"
#include "tests/world/CityFixture.h"

#include "lib/DebugOptions.h"
#include "lib/MessageIds.h"
#include "world/City.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace city_test;

namespace
{

// Exercises the city record from two sides: cities built on their own for pure calculations, and
// cities put into the running game when identifiers, neighbouring tiles, posted updates or resets
// matter. The tests set engine options, terrain rows or scenario text first, then change a city
// and compare its answers. Updates and log lines pile up in state shared through the base fixture,
// so a test drains or counts them at chosen points. The expectations are mostly boundary tables,
// with values on each side of a limit and inputs far outside the valid range.
class City : public CityGame
{
protected:
    // The list is flat, x then y for each tile, so half its length is the tile count: {2, 2, 3, 2}
    // makes two tiles. An odd length would drop its last number.
    CCity* addCity(std::vector<int32_t> tiles)
    {
        return GetGame().AddCity(tiles.data(), (int)tiles.size() / 2);
    }
    // An exit table whose every entry is the mask; returns its index in the game's list.
    static int addExitTable(uint8_t mask)
    {
        // The first index that answers null is the end of the list, and the table appended below
        // lands there. This holds only while the list has no gaps and nothing else is added in
        // between.
        int index = 0;
        while (GetGame().GetTerrainLookupTable(index))
            ++index;
        uint8_t table[kTerrainLookupTableSize];
        std::memset(table, mask, sizeof table);
        GetGame().AddTerrainLookupTable(table);
        return index;
    }
};

TEST_F(City, SizeClassesAndTiersFollowThePopulation)
{
    // The freight row starts with three equal thresholds, so its tier jumps from 0 straight to 3
    // once 5 is reached, then stays there until 1000.
    CEngineOptions& options = GetGame().GetEngineOptions();
    for (int k = 0; k < 10; ++k)
    {
        options.nCG_PopulationThresholds[0][k] = 10 * (k + 1); // 10, 20, ... 100
        options.nCG_PopulationThresholds[1][k] = k < 3 ? 5 : 1000;
    }
    // A tier is the number of thresholds reached, with equality counting: 10 gives passenger tier
    // 1 and 93 gives 9. Size classes do not use these thresholds. Their cases sit on both sides of
    // a limit, such as 10 and 11, 93 and 94, or 749 and 750, and an empty city has class -1.
    struct Case
    {
        int32_t population;
        int sizeClass, passengerTier, freightTier;
    } cases[] = {
        {0, -1, 0, 0},   {1, 0, 0, 0},    {10, 0, 1, 3},   {11, 1, 1, 3},
        {93, 1, 9, 3},   {94, 2, 9, 3},   {188, 3, 10, 3}, {374, 3, 10, 3},
        {375, 4, 10, 3}, {749, 4, 10, 3}, {750, 5, 10, 3}, {5000, 5, 10, 10},
    };
    CCity city;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.population);
        city.SetPopulation(c.population);
        EXPECT_EQ(city.GetSizeClass(), c.sizeClass);
        EXPECT_EQ(CCity::SizeClassFor(c.population), c.sizeClass);
        EXPECT_EQ(city.GetPopulationTier(0), c.passengerTier);
        EXPECT_EQ(city.GetPopulationTier(1), c.freightTier);
    }
    // Only rows 0 and 1 exist, and a cargo index beyond them is expected to give tier 0.
    EXPECT_EQ(city.GetPopulationTier(2), 0);
}

TEST_F(City, AChangeOfSizeClassIsPostedOnce)
{
    CCity* c = addCity({1, 1});
    c->SetPopulation(5);  // -1 to 0
    c->SetPopulation(8);  // still 0
    c->SetPopulation(50); // 1
    const auto updates = popUpdates();
    // Three calls make two changes of class, so the step from 5 to 8 must add nothing. The count
    // is asserted before the entries are looked at.
    ASSERT_EQ(updates.size(), 2u);
    for (const auto& u : updates)
    {
        EXPECT_EQ(u.first, UPDATE_CITY_CHANGED);
        EXPECT_EQ(u.second, c->GetId());
    }
}

TEST_F(City, TheYearTableFillsTheGapsOfTheDecadeTable)
{
    int32_t decades[kCityDecadeCount];
    // -1 marks a decade without a figure, as opposed to a population of 0.
    std::fill(std::begin(decades), std::end(decades), -1);
    decades[2] = 20; // 1850
    decades[5] = 50; // 1880
    CCity city;
    city.SetDecadeTable(decades);
    // A missing first entry counts as 1, gaps are filled in a straight line and cut to whole
    // numbers, and the last given value is held to the end. For example, 1840 lies halfway between
    // 1 and 20, and 10.5 becomes 10.
    const int32_t expected[kCityDecadeCount] = {1,  10, 20, 30, 40, 50, 50, 50, 50, 50, 50,
                                                50, 50, 50, 50, 50, 50, 50, 50, 50, 50};
    for (int i = 0; i < kCityDecadeCount; ++i)
    {
        EXPECT_EQ(city.GetYearTable()[i], expected[i]) << 1830 + 10 * i;
        EXPECT_EQ(city.GetDecadeTable()[i], decades[i]);
    }

    // Single years are interpolated again from the filled table: 1859 is nine tenths of the way
    // from 20 to 30, so 29. Years outside the table take its nearest end.
    struct Case
    {
        int year;
        int32_t size;
    } years[] = {{1825, 1},  {1830, 1},  {1835, 5},  {1840, 10}, {1845, 15},    {1855, 25},
                 {1859, 29}, {2030, 50}, {2035, 50}, {2500, 50}, {INT32_MIN, 1}};
    for (const Case& c : years)
        EXPECT_EQ(city.GetSizeForYear(c.year), c.size) << c.year;

    // The first given entry and the last one bound the table; values far apart do not overflow.
    std::fill(std::begin(decades), std::end(decades), -1);
    decades[0] = 0;
    decades[20] = INT32_MAX;
    city.SetDecadeTable(decades);
    // Index 10 is halfway along twenty steps. Multiplying the full difference by 10 would not fit
    // in 32 bits, so the calculation needs a wider type.
    EXPECT_EQ(city.GetYearTable()[10], INT32_MAX / 2);
    EXPECT_EQ(city.GetSizeForYear(1830), 1); // at least 1
    EXPECT_EQ(city.GetSizeForYear(2035), INT32_MAX);
}

TEST_F(City, YearsSplitIntoDecades)
{
    // Years before 1830 clamp to decade 0, year 0. The last decade still keeps its remainder, so
    // 2035 gives 20 and 5, but 2045 is past it and gives 20 and 0.
    struct Case
    {
        int year, decade, inDecade;
    } cases[] = {{1700, 0, 0},  {1830, 0, 0},  {1839, 0, 9},  {1840, 1, 0},       {2029, 19, 9},
                 {2030, 20, 0}, {2035, 20, 5}, {2045, 20, 0}, {INT32_MAX, 20, 0}, {INT32_MIN, 0, 0}};
    for (const Case& c : cases)
    {
        // Starting from -7, which no case expects, exposes an output that the call leaves
        // unwritten.
        int decade = -7, inDecade = -7;
        SplitYearToDecade(c.year, decade, inDecade);
        EXPECT_EQ(decade, c.decade) << c.year;
        EXPECT_EQ(inDecade, c.inDecade) << c.year;
    }
}

TEST_F(City, NamesHeadquartersAndState)
{
    readCities(cityFile({simpleCity("AAA", 1, 1)}));
    // The lookup ignores case: the file says AAA.
    CCity* c = city("aaa");
    ASSERT_NE(c, nullptr);
    EXPECT_STREQ(c->GetDisplayName(-1), "AAA_city");
    EXPECT_STREQ(c->GetDisplayName(8), "AAA_city");
    EXPECT_STREQ(c->GetDisplayName(7), "AAA");
    EXPECT_STREQ(c->GetStateText(), "OH");
    c->SetState(99);
    EXPECT_STREQ(c->GetStateText(), "<unknown>");

    EXPECT_EQ(c->GetHQOwner(), kNoCity);
    EXPECT_TRUE(c->SetHQ(kShortlineSlot, true));
    EXPECT_EQ(c->GetHQOwner(), kNoCity); // the shortline slot is not a company's headquarters
    theDebugOptions.TRACE_HQ_STUFF = 1;
    EXPECT_TRUE(c->SetHQ(3, true));
    // The result tells whether anything changed, so repeating the same setting returns false. It
    // is still logged, which the two counts below rely on.
    EXPECT_FALSE(c->SetHQ(3, true));
    EXPECT_TRUE(c->SetHQ(1, true));
    theDebugOptions.TRACE_HQ_STUFF = 0;
    // Slots 1 and 3 are both set now. One owner is reported, yet the query for slot 3 still holds.
    EXPECT_EQ(c->GetHQOwner(), 1);
    EXPECT_TRUE(c->IsHQOf(3));
    EXPECT_FALSE(c->IsHQOf(kPlayerSlotCount));
    EXPECT_FALSE(c->SetHQ(kPlayerSlotCount, true));
    EXPECT_FALSE(c->SetHQ(-1, true));
    EXPECT_EQ(log->count("Setting HQ for 3 in AAA_city: was unset"), 1);
    EXPECT_EQ(log->count("Setting HQ for 3 in AAA_city: was set"), 1);
    EXPECT_EQ(log->count("HQ for 8"), 0);
    // The last of the eight companies has a headquarters slot of its own.
    c->SetHQ(1, false);
    // Both earlier slots have to be cleared, or the owner reported below could be one of them.
    c->SetHQ(3, false);
    EXPECT_TRUE(c->SetHQ(kMaxPlayers - 1, true));
    EXPECT_EQ(c->GetHQOwner(), kMaxPlayers - 1);
}

TEST_F(City, AccessLevelsStepBetweenOneAndNine)
{
    // The position of a used tile matters, not just the number of them: the fourth case has two
    // usable tiles but gives 4, because one stands in the fourth place. Three and four tiles share
    // the same level.
    struct Case
    {
        std::vector<int32_t> tiles;
        int base;
    } cases[] = {
        {{2, 2}, 2},
        {{2, 2, 3, 2}, 3},
        {{2, 2, 3, 2, 2, 3}, 4},
        {{2, 2, -1, -1, -1, -1, 3, 3}, 4},
        {{2, 2, 3, 2, 2, 3, 3, 3}, 4},
        {{2, 2, -1, 2}, 2}, // a tile with one coordinate -1 is not used
    };
    for (const Case& c : cases)
    {
        CCity city(c.tiles.data(), (int)c.tiles.size() / 2);
        EXPECT_EQ(city.GetBaseAccessLevel(), c.base);
        EXPECT_EQ(city.GetAccessLevel(), c.base);
    }

    CCity* c = addCity({2, 2});
    c->SetNames("Alpha", "Alp", "ALP");
    for (int level = 3; level <= 9; ++level)
    {
        EXPECT_TRUE(c->IncreaseAccess());
        EXPECT_EQ(c->GetAccessLevel(), level);
    }
    EXPECT_FALSE(c->IncreaseAccess());
    EXPECT_EQ(c->GetAccessLevel(), 9);
    EXPECT_TRUE(log->contains("CCity::IncreaseAccess Alp going from 8 to 9"));
    EXPECT_TRUE(log->contains("CCity::IncreaseAccess Alp already at 9"));
    c->SetAccessLevel(2);
    EXPECT_TRUE(c->DecreaseAccess());
    EXPECT_FALSE(c->DecreaseAccess());
    EXPECT_EQ(c->GetAccessLevel(), 1);
    EXPECT_TRUE(log->contains("CCity::DecreaseAccess Alp going from 2 to 1"));
    EXPECT_TRUE(log->contains("CCity::DecreaseAccess Alp already at 1"));

    // The reset goes back to the level derived from the footprint, 2 for one tile, and not to 1 or
    // to an earlier value. It reaches this city because it was added to the game's list.
    c->SetAccessLevel(7);
    cities().ResetAccessLevels();
    EXPECT_EQ(c->GetAccessLevel(), 2);
}

// The running game's scenario may reduce every city's access by one.
TEST_F(City, ReducedAccessOfTheScenarioLowersTheBaseLevel)
{
    ScopedGameScenario scenario("[General]\nReducedAccess=1\n");
    ASSERT_EQ(scenario.code(), 0);
    // These footprints gave 2, 3 and 4 in the test above, so each is exactly one lower here.
    const struct
    {
        std::vector<int32_t> tiles;
        int base;
    } cases[] = {{{2, 2}, 1}, {{2, 2, 3, 2}, 2}, {{2, 2, 3, 2, 2, 3}, 3}};
    for (const auto& c : cases)
    {
        CCity city(c.tiles.data(), (int)c.tiles.size() / 2);
        EXPECT_EQ(city.GetBaseAccessLevel(), c.base);
        EXPECT_EQ(city.GetAccessLevel(), c.base);
    }
    CCity* c = addCity({2, 2, 3, 2});
    c->SetAccessLevel(5);
    cities().ResetAccessLevels();
    EXPECT_EQ(c->GetAccessLevel(), 2);

    // The city already exists when the scenario changes, so this shows that a reset works the base
    // level out afresh instead of reusing the one from construction.
    scenario.read("[General]\nReducedAccess=0\n");
    cities().ResetAccessLevels();
    EXPECT_EQ(c->GetAccessLevel(), 3);
}

TEST_F(City, FootprintImagesByShape)
{
    // The shape is read from the tiles to the right, below and diagonally below right of the
    // first. The diagonal one counts with the tile below or with both others; alone, or with just
    // the right one, it has no image and gives -1.
    struct Case
    {
        std::vector<int32_t> tiles;
        int image;
    } cases[] = {
        {{4, 4}, 2450},
        {{4, 4, 4, 5}, 2451},
        {{4, 4, 4, 5, 5, 5}, 2454},
        {{4, 4, 5, 4}, 2452},
        {{4, 4, 5, 4, 4, 5, 5, 5}, 2453},
        {{4, 4, 5, 5}, -1},
        {{4, 4, 3, 4}, 2450},     // only tiles right of and below the first one shape it
        {{4, 4, 5, 4, 5, 5}, -1}, // 13
    };
    for (const Case& c : cases)
    {
        CCity city(c.tiles.data(), (int)c.tiles.size() / 2);
        EXPECT_EQ(city.GetFootprintImageId(), c.image) << c.tiles.size();
    }
}

TEST_F(City, StationCostsByPresenceAndSize)
{
    GetGame().GetEngineOptions().nStationCostNew = 20000;
    GetGame().GetEngineOptions().nStationCostAddl = 40000;
    CCity* c = addCity({1, 1});
    EXPECT_EQ(c->GetStationCost(0), 0); // size class -1
    c->SetPopulation(100);              // class 2
    c->SetHQ(2, true);
    // The price is multiplied by size class plus one, so class 2 pays three times and class -1
    // pays nothing. Player 2, whose headquarters is here, gets the new-station price; the others
    // get the additional one.
    EXPECT_EQ(c->GetStationCost(2), 3 * 20000);
    EXPECT_EQ(c->GetStationCost(0), 3 * 40000);
    EXPECT_EQ(c->GetStationCost(65535), 3 * 40000);
    GetGame().GetEngineOptions().nStationCostAddl = INT32_MAX;
    // Three times the largest value does not fit, so the cost stops at the maximum instead of
    // wrapping to a negative price.
    EXPECT_EQ(c->GetStationCost(0), INT32_MAX);
}

TEST_F(City, DistancesBetweenCities)
{
    CCity* a = addCity({1, 1});
    // Offsets of 3 and 4 make a distance of 5, and each square counts as 10 units.
    CCity* b = addCity({4, 5}); // 5 squares away
    EXPECT_DOUBLE_EQ(GetCityDistance(a->GetId(), b->GetId()), 50.0);
    // An unknown city gives a negative answer, but the two calls differ: -10.0 here and -1 from
    // the method below.
    EXPECT_DOUBLE_EQ(GetCityDistance(a->GetId(), 77), -10.0);
    EXPECT_DOUBLE_EQ(GetPointDistance(0, 0, 1, 1), std::sqrt(2.0) * 10);
    EXPECT_EQ(a->DistanceTo(b->GetId()), 50);
    EXPECT_EQ(b->DistanceTo(-1), -1);
    CCity* c = addCity({2, 2});
    EXPECT_EQ(a->DistanceTo(c->GetId()), 14); // 14.14 truncated
}

TEST_F(City, TrackCapacityCountsTheOpenTilesAroundTheFirstTile)
{
    CCity* single = addCity({5, 5});
    EXPECT_EQ(single->ComputeTrackCapacity(), 8);

    // A resource site on a neighbour closes it.
    int site = 0;
    // The tile needs just a non-null pointer here. It points to a local integer, so nothing may
    // dereference it, and it is cleared again before the later counts.
    GetGame().GetTileGrid().GetTileAt(6, 6)->SetResource(reinterpret_cast<CResourceSite*>(&site));
    EXPECT_EQ(single->ComputeTrackCapacity(), 7);
    // The getter returns what the last computation stored.
    EXPECT_EQ(single->GetTrackCapacity(), 7);
    GetGame().GetTileGrid().GetTileAt(6, 6)->SetResource(nullptr);

    // The city's own other tiles and the map's edge count nothing; only the first tile's
    // neighbours are looked at.
    CCity* wide = addCity({2, 2, 3, 2, 2, 3, 3, 3});
    // Of the eight neighbours of (2, 2), three are the city's own tiles, which leaves 5.
    EXPECT_EQ(wide->ComputeTrackCapacity(), 5);
    CCity* corner = addCity({0, 0});
    EXPECT_EQ(corner->ComputeTrackCapacity(), 3);
    CCity* outside = addCity({-5, 3});
    EXPECT_EQ(outside->ComputeTrackCapacity(), 0);
    // Another city next to it closes that side too.
    CCity* neighbour = addCity({5, 4});
    EXPECT_EQ(single->ComputeTrackCapacity(), 7);
    EXPECT_EQ(neighbour->ComputeTrackCapacity(), 7);
}

TEST_F(City, TrackCapacityReadsTheExitBitFacingTheCity)
{
    // The bit of the neighbour's exit mask that is tested, by the neighbour's place around a city
    // at (5, 5).
    struct Case
    {
        int x, y;
        uint8_t bit;
    } cases[] = {{5, 4, 1}, {5, 6, 16}, {6, 5, 64}, {6, 4, 128}, {6, 6, 32}, {4, 5, 4}, {4, 4, 2}, {4, 6, 8}};
    // The bits double going anticlockwise from the tile above: 1 above, 2 above left, 4 left, and
    // so on to 128 above right.
    CCity* c = addCity({5, 5});
    for (const Case& k : cases)
    {
        SCOPED_TRACE(testing::Message() << k.x << "," << k.y);
        // The game keeps its tables: new ones per case, found by their index.
        const int onlyIndex = addExitTable(k.bit);
        const int allButIndex = addExitTable((uint8_t)~k.bit);
        CTile* tile = GetGame().GetTileGrid().GetTileAt(k.x, k.y);
        terrain[TERRAIN_TYPE_FARM].iExitTable = onlyIndex;
        tile->SetTerrain(TERRAIN_TYPE_FARM, 1);
        EXPECT_EQ(tile->GetExitMask(), k.bit);
        // With just the facing bit set the side stays open, and with every other bit set it
        // closes. Together the two counts prove that no other bit is consulted.
        EXPECT_EQ(c->ComputeTrackCapacity(), 8);
        terrain[TERRAIN_TYPE_FARM].iExitTable = allButIndex;
        tile->SetTerrain(TERRAIN_TYPE_FARM, 1);
        EXPECT_EQ(c->ComputeTrackCapacity(), 7);
        // Back to grass, so that the next case again starts with all eight sides open.
        tile->SetTerrain(TERRAIN_TYPE_GRASS, 1);
    }
}

TEST_F(City, AGrownPortIsAnnouncedOnce)
{
    CCity* port = addCity({1, 1});
    CCity* inland = addCity({5, 5});
    port->SetFlags(CITY_FLAG_PORT | (1u << CITY_FLAG_PORT_COUNT_SHIFT));
    port->SetPopulation(10);
    // Far larger than the port, so the missing port flag is what keeps it silent.
    inland->SetPopulation(500);
    // Changing the population posts size class updates of its own; they are dropped here so that
    // the check sees only what the monthly work adds.
    popUpdates();
    port->DoMonthlyWork();
    inland->DoMonthlyWork();
    EXPECT_TRUE(popUpdates().empty());
    EXPECT_FALSE(port->IsPortNoticeSent());

    // One more inhabitant moves the port from size class 0 to 1, and that is enough for the
    // notice.
    port->SetPopulation(11);
    popUpdates();
    port->DoMonthlyWork();
    // A second month with nothing changed must stay silent, because the notice is remembered as
    // sent.
    port->DoMonthlyWork();
    const auto updates = popUpdates();
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates[0].first, kCityPortGrownUpdate);
    EXPECT_EQ(updates[0].second, port->GetId());
    EXPECT_TRUE(port->IsPortNoticeSent());
}

} // namespace
