// Fixtures for the path search and route tests: the track game with a map drawn as rows of
// characters and written by the grid-block writer, cities placed by the city file writer, and the
// step prices of the fixture's terrain worked out by hand.
#pragma once

#include "tests/world/TrackFixture.h"

#include "world/PathCellBuffer.h"
#include "world/SearchGrid.h"
#include "world/TileGrid.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace path_test
{

// Grass, the fixture's wage of 120 and land multiplier of 100, flat running at 40: a straight
// step costs land (1000 + 1000) / 2, labour 100 x 120 / 200 twice; a diagonal step 1414/1000 of
// each part.
constexpr int32_t kStraightLand = 1000;
constexpr int32_t kStraightLabour = 120;
constexpr int32_t kStraightRun = 40;
constexpr int32_t kStraightTotal = kStraightLand + kStraightLabour; // 1120
constexpr int32_t kDiagonalLand = 1414;
constexpr int32_t kDiagonalLabour = 169;
constexpr int32_t kDiagonalRun = 56;
constexpr int32_t kDiagonalTotal = kDiagonalLand + kDiagonalLabour; // 1583

// Map characters: '.' grass, '~' ocean, 'M' the mountains only a tunnel crosses, 'm' the lowest
// mountains, 'w' woods, 'h' hills, '|' grass on an international border.
inline int borderOf(char c)
{
    return c == '|' ? (kInternationalBorderBit | 1) : kNoBorder;
}

inline int terrainOf(char c)
{
    switch (c)
    {
    case '~':
        return TERRAIN_TYPE_OCEAN;
    case 'M':
        return TERRAIN_TYPE_MOUNTAIN_3;
    case 'm':
        return TERRAIN_TYPE_MOUNTAIN_1;
    case 'w':
        return TERRAIN_TYPE_WOODS;
    case 'h':
        return TERRAIN_TYPE_HILLS_1;
    default:
        return TERRAIN_TYPE_GRASS;
    }
}

class PathGame : public track_test::TrackGame
{
protected:
    void SetUp() override
    {
        TrackGame::SetUp();
        // Ocean cannot be bought; track reaches fifty miles, five tiles.
        terrain[TERRAIN_TYPE_OCEAN].iCostToBuyROWPerTile = kTileBlockedCost;
        GetGame().GetEngineOptions().nLayTrackMaximumDistance = 50;
    }

    // A map of the rows (all of one width), read through the grid-block writer.
    void loadMap(const std::vector<std::string>& rows)
    {
        const uint32_t width = (uint32_t)rows[0].size(), height = (uint32_t)rows.size();
        auto block = tilegrid_test::gridBlock(width, height, [&](tilegrid_test::Bytes& out, int x, int y)
                                              {
                                                  const char c = rows[(size_t)y][(size_t)x];
                                                  out.tile(terrainOf(c), 1, borderOf(c));
                                              });
        ASSERT_EQ(tilegrid_test::readGridBlock(GetGame().GetTileGrid(), block), 0);
    }
    // A map of one terrain.
    void loadPlainMap(int width, int height)
    {
        loadMap(std::vector<std::string>((size_t)height, std::string((size_t)width, '.')));
    }
    void placeCities(const std::vector<city_test::CityText>& list)
    {
        cities().DeleteAll();
        readCities(city_test::cityFile(list));
    }

    // One search from start to end with the fixture's player.
    int search(H_CPoint& start, H_CPoint& end, int A, int B, CPathCellBuffer& cells, TrackCostTotals& totals,
               uint8_t startDirection = kNoDirection, bool tunnels = false, bool borders = false)
    {
        SearchGrid grid;
        EXPECT_TRUE(grid.SetWindow(start.x, start.y, end.x, end.y, nullptr));
        const int result = grid.FindPath(cells, start.x, start.y, end.x, end.y, 0, tunnels, borders, A, B, 0, 0,
                                         0, 0, startDirection, totals);
        expanded = grid.GetExpandedCount();
        return result;
    }

    static std::vector<int> directions(const CPathCellBuffer& cells)
    {
        std::vector<int> out;
        for (int i = 0; i < cells.m_iCount; ++i)
            out.push_back(CPathCellBuffer::Direction(cells.m_pCells[i]));
        return out;
    }
    static std::vector<int> tunnels(const CPathCellBuffer& cells)
    {
        std::vector<int> out;
        for (int i = 0; i < cells.m_iCount; ++i)
            out.push_back(CPathCellBuffer::Tunnel(cells.m_pCells[i]));
        return out;
    }
    // The tiles the cells visit after the start.
    static std::vector<std::pair<int, int>> tilesOf(H_CPoint start, const CPathCellBuffer& cells)
    {
        std::vector<std::pair<int, int>> out;
        int x = start.x, y = start.y;
        for (int i = 0; i < cells.m_iCount; ++i)
        {
            GetNeighbourCell(x, y, x, y, CPathCellBuffer::Direction(cells.m_pCells[i]));
            out.push_back({x, y});
        }
        return out;
    }
    // Every consecutive pair of steps turns by less than 135 degrees.
    static bool hasSharpTurn(const CPathCellBuffer& cells)
    {
        for (int i = 1; i < cells.m_iCount; ++i)
        {
            const int turn = (CPathCellBuffer::Direction(cells.m_pCells[i]) -
                              CPathCellBuffer::Direction(cells.m_pCells[i - 1])) & 7;
            if (turn == 3 || turn == 5 || turn == 4) return true;
        }
        return false;
    }

    int expanded = 0;
};

} // namespace path_test
