// What the game object answers the map: its exit tables (copied, owned, read by a tile's terrain),
// the facts of its cities by index and by pointer, never for a city that is gone, and the world
// it deletes or keeps when it is reset.
#include "tests/world/CityFixture.h"

#include <gtest/gtest.h>

using namespace city_test;

namespace
{

class GameTileWorld : public CityGame
{
};

TEST_F(GameTileWorld, ExitTablesAreCopiedAndReadByTiles)
{
    int first = 0;
    while (GetGame().GetTerrainLookupTable(first))
        ++first;
    uint8_t table[kTerrainLookupTableSize];
    for (int k = 0; k < kTerrainLookupTableSize; ++k)
        table[k] = (uint8_t)(k + 1);
    GetGame().AddTerrainLookupTableB(table); // the second list is not the one tiles read
    EXPECT_EQ(GetGame().GetTerrainLookupTable(first), nullptr);
    GetGame().AddTerrainLookupTable(table);
    GetGame().AddTerrainLookupTable(nullptr);
    table[0] = 0xEE; // the game keeps its own copy
    const uint8_t* kept = GetGame().GetTerrainLookupTable(first);
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept[0], 1);
    EXPECT_EQ(kept[kTerrainLookupTableSize - 1], kTerrainLookupTableSize);
    EXPECT_EQ(GetGame().GetTerrainLookupTable(first + 1), nullptr);
    EXPECT_EQ(GetGame().GetTerrainLookupTable(-1), nullptr);

    terrain[TERRAIN_TYPE_WOODS].iExitTable = first;
    CTile tile;
    tile.SetTerrain(TERRAIN_TYPE_WOODS, 5); // sub-terrain 4
    EXPECT_EQ(tile.GetExitMask(), 5);
}

TEST_F(GameTileWorld, CityFactsComeFromTheCityArray)
{
    readCities(cityFile({simpleCity("AAA", 1, 1), simpleCity("BBB", 3, 2)}));
    const CTileWorld& world = GetTileWorld();
    EXPECT_EQ(world.GetCityCount(), 2);
    TileCityFacts facts;
    ASSERT_TRUE(world.GetCityFacts(1, facts));
    EXPECT_EQ(facts.city, city("BBB"));
    EXPECT_EQ(facts.id, 1);
    EXPECT_EQ(facts.state, 1);
    EXPECT_EQ(facts.region, 0);
    EXPECT_EQ(facts.x[0], 3);
    EXPECT_EQ(facts.y[0], 2);
    EXPECT_EQ(facts.x[1], -1);
    EXPECT_FALSE(world.GetCityFacts(2, facts));

    CTile* tile = GetGame().GetTileGrid().GetTileAt(3, 2);
    EXPECT_EQ(tile->GetCityId(), 1);
    EXPECT_EQ(GetGame().GetCityIdAt(3, 2), 1);
    EXPECT_EQ(GetGame().GetCityIdAt(-1, 2), kNoCity);
    EXPECT_EQ(GetGame().GetCityIdByName("bbb"), 1);
    EXPECT_EQ(GetGame().GetCityIdByName("ZZZ"), -1);
    EXPECT_EQ(GetGame().GetCity(2), nullptr);

    // A tile pointing to something that is no city of the array gets no facts.
    int stranger = 0;
    tile->SetCity(reinterpret_cast<CCity*>(&stranger));
    EXPECT_FALSE(world.GetCityFacts(tile->GetCity(), facts));
    EXPECT_EQ(tile->GetCityId(), -1);
    EXPECT_EQ(GetGame().GetCityIdAt(3, 2), kNoCity);

    // Deleting the cities leaves no tile pointing to one.
    cities().DeleteAll();
    EXPECT_FALSE(GetGame().GetTileGrid().GetTileAt(1, 1)->HasCity());
    EXPECT_EQ(world.GetCityCount(), 0);
}

TEST_F(GameTileWorld, ResetDeletesTheWorldUnlessItIsKept)
{
    readCities(cityFile({simpleCity("AAA", 1, 1), simpleCity("BBB", 3, 2)}));
    GetGame().Reset(true);
    EXPECT_EQ(cities().GetCount(), 2);
    EXPECT_EQ(GetGame().GetTileGrid().GetWidth(), 12);
    GetGame().Reset(false);
    EXPECT_EQ(cities().GetCount(), 0);
    EXPECT_EQ(GetGame().GetTileGrid().GetWidth(), 0);
    EXPECT_EQ(GetGame().GetTileGrid().GetTileAt(1, 1), nullptr);
}

} // namespace
