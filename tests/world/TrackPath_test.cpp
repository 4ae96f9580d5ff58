// The track path search on small maps: a straight path's price, where a route crossing itself
// pays, the turn it may not make, a third city in the way, mountains that need a tunnel, the laying
// distance, the cheapest to build against the cheapest to run, a map wider than 512 tiles, and a
// leg's atoms and tunnel option.
#include "tests/world/PathFixture.h"

#include "engine/EngineOptions.h"
#include "engine/Game.h"
#include "world/TrackAtom.h"
#include "world/TrackPath.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace path_test;
using city_test::simpleCity;

namespace
{

class PathSearch : public PathGame
{
};

TEST_F(PathSearch, AStraightPathCostsItsStepsLandLabourAndRunning)
{
    placeCities({simpleCity("AAA", 1, 5), simpleCity("BBB", 6, 5)});
    H_CPoint start{1, 5}, end{6, 5};
    CPathCellBuffer cells;
    TrackCostTotals totals;
    ASSERT_EQ(search(start, end, 1, 0, cells, totals), 0);
    EXPECT_EQ(directions(cells), std::vector<int>(5, DIRECTION_EAST));
    EXPECT_EQ(tunnels(cells), std::vector<int>(5, 0));
    EXPECT_EQ(totals.totalToPay, 5 * kStraightTotal);
    EXPECT_EQ(totals.runningCost, 5 * kStraightRun);
    EXPECT_EQ(totals.rightOfWay, 5 * kStraightLand);
    EXPECT_EQ(totals.layingLabour, 5 * kStraightLabour);
    EXPECT_EQ(totals.tunnels, 0);
    EXPECT_EQ(totals.crossingFees, 0);
    EXPECT_EQ(totals.signals, 0);
    EXPECT_EQ(start.x, 1);
    EXPECT_EQ(end.x, 6);
}

TEST_F(PathSearch, TheRouteCrossingItselfPaysOnTheTileOfTheCrossing)
{
    // The step east from (5, 5), having come from the west, lays track from W to E on that tile.
    // A planned north-south piece there is crossed; one on the tile entered is not crossed by it,
    // and is paid for by the next step, which leaves that tile.
    const int width = GetGame().GetTileGrid().GetWidth(), height = GetGame().GetTileGrid().GetHeight();
    CTrackAtom northSouth;
    northSouth.m_cInDirection = DIRECTION_NORTH;
    northSouth.m_cOutDirection = DIRECTION_SOUTH;
    const int32_t owner = GetGame().GetEngineOptions().nTrackCrossingCost_Owner;
    ASSERT_GT(owner, 0);
    for (int onTile : {5, 6})
    {
        SCOPED_TRACE(onTile);
        std::vector<CTrackAtom*> map((size_t)width * (size_t)height, nullptr);
        northSouth.m_iX = onTile;
        northSouth.m_iY = 5;
        map[(size_t)5 * (size_t)width + (size_t)onTile] = &northSouth;
        TrackCostTotals totals;
        bool tunnel = true;
        ASSERT_TRUE(GetGame().GetTileGrid().GetStepCost(5, 5, 6, 5, DIRECTION_EAST, DIRECTION_EAST, 0, 1.0,
                                                        0.0, 0, 0, false, false, false, map.data(), totals,
                                                        tunnel));
        EXPECT_EQ(totals.crossingFees, onTile == 5 ? owner : 0);
        EXPECT_EQ(totals.totalToPay, kStraightTotal + totals.crossingFees);
        EXPECT_FALSE(tunnel);
    }
}

TEST_F(PathSearch, NeverTurnsBy135Degrees)
{
    // Having come in heading east, the tile to the south-west is two steps away.
    H_CPoint start{5, 5}, end{4, 6};
    CPathCellBuffer cells;
    TrackCostTotals totals;
    ASSERT_EQ(search(start, end, 1, 0, cells, totals, DIRECTION_EAST), 0);
    EXPECT_EQ(directions(cells), (std::vector<int>{DIRECTION_SOUTH, DIRECTION_WEST}));
    EXPECT_EQ(totals.totalToPay, 2 * kStraightTotal);

    start = {5, 5}, end = {4, 6};
    ASSERT_EQ(search(start, end, 1, 0, cells, totals), 0);
    EXPECT_EQ(directions(cells), std::vector<int>{DIRECTION_SOUTH_WEST});
    EXPECT_EQ(totals.totalToPay, kDiagonalTotal);

    // A wall with a gap behind the start: the way round never doubles back sharply.
    loadMap({"............",
             "............",
             "~~~~~.......",
             "............",
             "............"});
    placeCities({simpleCity("AAA", 1, 1), simpleCity("BBB", 1, 3)});
    start = {1, 1}, end = {1, 3};
    ASSERT_EQ(search(start, end, 1, 0, cells, totals), 0);
    EXPECT_FALSE(hasSharpTurn(cells));
    for (auto [x, y] : tilesOf(start, cells))
        EXPECT_FALSE(x < 5 && y == 2) << x << "," << y;
}

TEST_F(PathSearch, AThirdCityIsNotPassedThrough)
{
    placeCities({simpleCity("AAA", 1, 5), simpleCity("CCC", 3, 5), simpleCity("BBB", 5, 5)});
    H_CPoint start{1, 5}, end{5, 5};
    CPathCellBuffer cells;
    TrackCostTotals totals;
    ASSERT_EQ(search(start, end, 1, 0, cells, totals), 0);
    EXPECT_EQ(cells.m_iCount, 4);
    for (auto [x, y] : tilesOf(start, cells))
        EXPECT_FALSE(x == 3 && y == 5);
    EXPECT_EQ(totals.totalToPay, 2 * kStraightTotal + 2 * kDiagonalTotal);
    EXPECT_FALSE(hasSharpTurn(cells));
}

TEST_F(PathSearch, MountainsOnlyATunnelCrossesNeedTunnelsAndTheirYear)
{
    loadMap({"...M....", "...M....", "...M....", "...M...."});
    placeCities({simpleCity("AAA", 1, 1), simpleCity("BBB", 5, 1)});
    CEngineOptions& options = GetGame().GetEngineOptions();
    options.tunnelData[2] = TunnelDataRow{1860, 300, 100, TERRAIN_RUN_TYPE_MOUNTAIN_1};
    options.terrainRunCosts[TERRAIN_RUN_TYPE_MOUNTAIN_1] = 200;

    struct Case
    {
        int year;
        bool tunnels;
        int result;
    } cases[] = {{1870, false, 50}, {1850, true, 50}, {1870, true, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.year);
        GetGame().m_iGameTime = (uint32_t)(c.year - 1800) * 1440;
        H_CPoint start{1, 1}, end{5, 1};
        CPathCellBuffer cells;
        TrackCostTotals totals;
        ASSERT_EQ(search(start, end, 1, 0, cells, totals, kNoDirection, c.tunnels), c.result);
        if (c.result != 0) continue;
        EXPECT_EQ(directions(cells), std::vector<int>(4, DIRECTION_EAST));
        EXPECT_EQ(tunnels(cells), (std::vector<int>{0, 1, 0, 0}));
        // Into the mountain: half the grass land and one tile's labour, the tunnel at 300 x 120 /
        // 100, running halfway between the tunnel's 200 and grass; out of it, half land and labour.
        const int32_t tunnel = 300 * 120 / 100;
        EXPECT_EQ(totals.tunnels, tunnel);
        EXPECT_EQ(totals.totalToPay, 2 * kStraightTotal + 2 * (500 + 60) + tunnel);
        EXPECT_EQ(totals.runningCost, 2 * kStraightRun + (200 + 40) / 2 + 40);
    }
}

TEST_F(PathSearch, TheLayingDistanceBoundsTheSearch)
{
    // Fifty miles at ten miles a square: five tiles.
    struct Case
    {
        int endX;
        int result;
    } cases[] = {{6, 0}, {7, 50}};
    for (const Case& c : cases)
    {
        placeCities({simpleCity("AAA", 1, 5), simpleCity("BBB", c.endX, 5)});
        H_CPoint start{1, 5}, end{c.endX, 5};
        CPathCellBuffer cells;
        TrackCostTotals totals;
        EXPECT_EQ(search(start, end, 1, 0, cells, totals), c.result) << c.endX;
    }
    // A point off the map.
    H_CPoint start{1, 5}, end{40, 5};
    CPathCellBuffer cells;
    TrackCostTotals totals;
    EXPECT_EQ(search(start, end, 1, 0, cells, totals), 4);
    EXPECT_TRUE(log->contains("CTileGrid::GetTileAtConst (40,5) out of range"));
}

TEST_F(PathSearch, CheapestToBuildAgainstCheapestToRun)
{
    // Dear woods straight across that run flat; cheap grass round about that runs like hills.
    loadMap({"........", "........", "..www...", "........", "........"});
    terrain[TERRAIN_TYPE_WOODS].iCostToBuyROWPerTile = 10000;
    terrain[TERRAIN_TYPE_WOODS].iWUToBuildTrackPerTile = 100;
    terrain[TERRAIN_TYPE_GRASS].iTerrainRunType = TERRAIN_RUN_TYPE_HILLS_1;
    GetGame().GetEngineOptions().terrainRunCosts[TERRAIN_RUN_TYPE_HILLS_1] = 400;
    placeCities({simpleCity("AAA", 1, 2), simpleCity("BBB", 5, 2)});

    CPathCellBuffer cells;
    TrackCostTotals totals;
    H_CPoint start{1, 2}, end{5, 2};
    ASSERT_EQ(search(start, end, 1, 0, cells, totals), 0);
    EXPECT_EQ(cells.m_iCount, 4);
    for (auto [x, y] : tilesOf(start, cells))
        EXPECT_FALSE(x < 5 && y == 2) << x << "," << y;
    EXPECT_EQ(totals.totalToPay, 2 * kStraightTotal + 2 * kDiagonalTotal);
    EXPECT_EQ(totals.runningCost, 2 * 400 + 2 * (400 * 1414 / 1000));

    start = {1, 2}, end = {5, 2};
    ASSERT_EQ(search(start, end, 0, 1, cells, totals), 0);
    EXPECT_EQ(directions(cells), std::vector<int>(4, DIRECTION_EAST));
    EXPECT_EQ(totals.totalToPay, 2 * (5500 + 120) + 2 * (10000 + 120));
    EXPECT_EQ(totals.runningCost, 2 * (400 + 40) / 2 + 2 * 40);

    // Both preferences: the leg first finds the two extremes and keeps them.
    auto leg = std::make_unique<CTrackPath>(1, 2, 5, 2, nullptr, 0);
    CTrackAtom* last = nullptr;
    ASSERT_EQ(leg->BuildPath({1, 2}, {5, 2}, 0, false, false, 0, nullptr, nullptr, true, nullptr, 1, 1, &last), 0);
    EXPECT_EQ(leg->m_iCheapestBuildCost, 2 * kStraightTotal + 2 * kDiagonalTotal);
    EXPECT_EQ(leg->m_iCheapestBuildRunCost, 2 * 400 + 2 * 565);
    EXPECT_EQ(leg->m_iCheapestRunCost, 520);
    EXPECT_EQ(leg->m_iCheapestRunBuildCost, 2 * 5620 + 2 * 10120);
    leg->Discard(true);
}

TEST_F(PathSearch, APathOnAMapWiderThan512Tiles)
{
    loadPlainMap(600, 4);
    placeCities({simpleCity("AAA", 590, 2), simpleCity("BBB", 594, 1)});
    H_CPoint start{590, 2}, end{594, 1};
    CPathCellBuffer cells;
    TrackCostTotals totals;
    ASSERT_EQ(search(start, end, 1, 0, cells, totals), 0);
    ASSERT_EQ(cells.m_iCount, 4);
    EXPECT_EQ(tilesOf(start, cells).back(), std::make_pair(594, 1));
    EXPECT_EQ(totals.totalToPay, 3 * kStraightTotal + kDiagonalTotal);
}

TEST_F(PathSearch, ALegMakesItsAtomsFromTheCells)
{
    placeCities({simpleCity("AAA", 1, 5), simpleCity("BBB", 4, 4)});
    CTrackAtom* map[12 * 10] = {};
    CTrackPath leg(1, 5, 4, 4, map, 0);
    CTrackAtom* last = nullptr;
    ASSERT_EQ(leg.BuildPath({1, 5}, {4, 4}, 0, false, false, 0, nullptr, nullptr, true, nullptr, 1, 0, &last), 0);
    ASSERT_NE(last, nullptr);
    ASSERT_NE(leg.GetCells(), nullptr);
    const int steps = leg.GetCells()->m_iCount;
    EXPECT_EQ(steps, 3);
    EXPECT_EQ(leg.m_iAtomCount, steps + 1);
    const CTrackAtom* first = leg.m_pFirstAtom;
    EXPECT_TRUE(first->m_bKeyframe);
    EXPECT_EQ(first->m_cInDirection, first->m_cOutDirection);
    EXPECT_TRUE(last->IsEndPiece());
    EXPECT_EQ(last->m_iX, 4);
    EXPECT_EQ(last->m_iY, 4);
    EXPECT_EQ(leg.m_end.x, 4);
    int n = 0;
    for (const CTrackAtom* a = first; a; a = a->m_pNext, ++n)
        if (a->m_pNext)
        {
            int x = a->m_iX, y = a->m_iY;
            GetNeighbourCell(x, y, x, y, a->m_cOutDirection);
            EXPECT_EQ(a->m_pNext->m_iX, x);
            EXPECT_EQ(a->m_pNext->m_iY, y);
            EXPECT_EQ(a->m_pNext->m_cInDirection, OppositeDirection(a->m_cOutDirection));
        }
    EXPECT_EQ(n, steps + 1);
    EXPECT_EQ(leg.m_bounds.left, 1);
    EXPECT_EQ(leg.m_bounds.right, 5);
    EXPECT_EQ(leg.m_bounds.top, 4);
    EXPECT_EQ(leg.m_bounds.bottom, 6);

    // On the map: every atom once, the first only when asked.
    leg.LinkAtoms(true, true);
    leg.LinkAtoms(true, true);
    int onMap = 0;
    for (const CTrackAtom* head : map)
        for (const CTrackAtom* a = head; a; a = a->m_pNextOnTile)
            ++onMap;
    EXPECT_EQ(onMap, steps + 1);
    leg.Discard(false);
    EXPECT_EQ(leg.m_iAtomCount, 1);
    EXPECT_EQ(leg.m_pFirstAtom->m_pNext, nullptr);
    onMap = 0;
    for (const CTrackAtom* head : map)
        for (const CTrackAtom* a = head; a; a = a->m_pNextOnTile)
            ++onMap;
    EXPECT_EQ(onMap, 1);
    leg.Discard(true);
    EXPECT_EQ(leg.m_pFirstAtom, nullptr);
    for (const CTrackAtom* head : map)
        EXPECT_EQ(head, nullptr);
}

TEST_F(PathSearch, TheTunnelOptionMovesItsPriceIntoTheLeg)
{
    loadMap({"..........", "....m.....", ".........."});
    placeCities({simpleCity("AAA", 1, 1), simpleCity("BBB", 8, 1)});
    GetGame().GetEngineOptions().nLayTrackMaximumDistance = 1000;
    CEngineOptions& options = GetGame().GetEngineOptions();
    options.tunnelData[0] = TunnelDataRow{1840, 400, 100, TERRAIN_RUN_TYPE_HILLS_1};

    // A keyframe leg starting on the mountain tile: the leg before ends there.
    CTrackAtom* map[10 * 3] = {};
    CTrackPath before(1, 1, 4, 1, map, 0);
    CTrackAtom* key = nullptr;
    ASSERT_EQ(before.BuildPath({1, 1}, {4, 1}, 0, false, false, 0, nullptr, nullptr, false, nullptr, 1, 0, &key), 0);
    CTrackPath after(4, 1, 8, 1, map, 0);
    CTrackAtom* last = nullptr;
    ASSERT_EQ(after.BuildPath({4, 1}, {8, 1}, 0, false, false, 0, key, nullptr, true, &before, 1, 0, &last), 0);
    EXPECT_EQ(after.m_pFirstAtom, key);
    EXPECT_FALSE(key->IsTunnel());
    const TrackCostTotals plain = after.m_totals;

    after.m_cOption = 1;
    EXPECT_EQ(after.ComputeCost(&before, 0), 0);
    EXPECT_TRUE(key->IsTunnel());
    const int32_t tunnel = 400 * GetGame().GetEngineOptions().nBaseWageRate / 100;
    EXPECT_EQ(after.m_totals.tunnels, plain.tunnels + tunnel);
    EXPECT_EQ(after.m_totals.totalToPay, plain.totalToPay + tunnel);
    EXPECT_EQ(CPathCellBuffer::Tunnel(before.GetCells()->m_pCells[before.GetCells()->m_iCount - 1]), 1);
    EXPECT_EQ(after.ComputeCost(&before, 0), 0);

    // A tile with no tunnel row cannot take the option.
    options.tunnelData[0].iYear = 9999;
    after.m_cOption = 0;
    EXPECT_EQ(after.ComputeCost(&before, 0), 6);
    before.Discard(true);
    after.Discard(false);
    delete after.m_pFirstAtom;
}

} // namespace
