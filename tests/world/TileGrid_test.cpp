// The map grid and its tiles: the grid block read back tile by tile and its error codes, old
// map forms, sub-terrains and exits, the cost questions, verification, border lines, the region
// fill and the linking of cities.
#include "tests/support/CaptureLogger.h"
#include "tests/support/ScopedGameScenario.h"
#include "tests/world/TileGridFixture.h"

#include "lib/DebugOptions.h"
#include "platform/MessageBox.h"
#include "world/TileGrid.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

using namespace tilegrid_test;

namespace
{

// Each test gets a new log, set of terrain records, world and empty grid, so nothing a test
// changes in them reaches the next one. Members are destroyed in reverse order of declaration: the
// grid goes first, while the world that records deleted resource sites, the terrain records and
// the log still exist. Tests set the terrain records before they read a block or call SetTerrain.
class TileGridTest : public ::testing::Test
{
protected:
    ScopedCaptureLogger log;
    ScopedTerrainRecords terrain;
    TestTileWorld world;
    CTileGrid grid;

    // The level-1 lines, in order.
    std::vector<std::string> errors()
    {
        // The list is built afresh from all the lines captured so far, so a test that checks twice
        // clears the log in between, or it would see the first batch again.
        std::vector<std::string> out;
        for (const CapturedLine& line : log->lines())
            if (line.level == LOG_ERROR) out.push_back(line.text);
        return out;
    }
};

// A text file in memory, as the city file reader hands it over.
struct TextFile
{
    // The stream reads straight from the buffer of bytes, so the string is a member that lives as
    // long as the file and is not changed while the file is open.
    explicit TextFile(const std::string& text) : bytes(text)
    {
        // The size leaves out the string's closing null, so reading ends after the last character
        // of the text, with or without a newline there.
        file = fmemopen(bytes.data(), bytes.size(), "r");
    }
    ~TextFile()
    {
        if (file) std::fclose(file);
    }
    std::string bytes;
    std::FILE* file = nullptr;
};

// Direction 0 is north and the numbers run clockwise, with y growing to the south. Even numbers
// are straight steps and odd ones diagonal. Direction 3 from (10,20) gives (11,21); its opposite
// is (3 + 4) % 8 = 7, which leads back to (10,20).
TEST(Directions, StepByTheTableAndTurnAround)
{
    const int dx[8] = {0, 1, 1, 1, 0, -1, -1, -1};
    const int dy[8] = {-1, -1, 0, 1, 1, 1, 0, -1};
    for (int d = 0; d < 8; ++d)
    {
        int x = 0, y = 0;
        GetNeighbourCell(10, 20, x, y, d);
        EXPECT_EQ(x, 10 + dx[d]) << d;
        EXPECT_EQ(y, 20 + dy[d]) << d;
        H_CPoint p{10, 20};
        StepPoint(p, d);
        EXPECT_EQ(p.x, x);
        EXPECT_EQ(p.y, y);
        EXPECT_EQ(OppositeDirection(d), (d + 4) % 8);
        EXPECT_EQ(IsDiagonalDirection(d), d % 2 == 1);
        // The step back starts from the point already moved, so this checks that the two table
        // entries cancel out and not just that the opposite number is right.
        StepPoint(p, OppositeDirection(d));
        EXPECT_EQ(p.x, 10);
        EXPECT_EQ(p.y, 20);
    }
    // No direction leaves the point where it is.
    int x = 0, y = 0;
    // The outputs start at 0 and must become 3 and 4: the function writes the starting cell to
    // them even when there is no step to take.
    GetNeighbourCell(3, 4, x, y, kNoDirection);
    EXPECT_EQ(x, 3);
    EXPECT_EQ(y, 4);
}

// The file runs down each column while the checksum runs along each row, so a 3 x 2 grid with
// different terrains shows up any mix of the two orders. The checksum goes 4, 41, 331, 2652,
// 21230, 169860: each value is multiplied by 8, as long as no bits leave the top, and the next
// terrain is added.
TEST_F(TileGridTest, GridReadsBackTileByTile)
{
    struct Expect
    {
        int terrain, variant, border;
    };
    // Indexed [x][y]; the file holds the records column by column.
    const Expect tiles[3][2] = {
        {{4, 1, kNoBorder}, {4, 2, 0x83}}, // 0x84: terrain 4 and a border byte
        {{9, 3, 0x05}, {14, 4, kNoBorder}},
        {{3, 5, kNoBorder}, {20, 81, 0x00}},
    };
    const auto block = gridBlock(3, 2,
                                 [&](Bytes& out, int x, int y)
                                 {
                                     const Expect& e = tiles[x][y];
                                     out.tile(e.terrain, e.variant, e.border);
                                 });
    // The size takes 8 bytes and the first record 2, so the second record starts at offset 10. It
    // reads 84 02 83: the top bit of the terrain byte says that a border byte follows the variant.
    EXPECT_EQ(block[8 + 2], 0x84); // the second record's terrain byte
    ASSERT_EQ(readGridBlock(grid, block), 0);
    ASSERT_EQ(grid.GetWidth(), 3);
    ASSERT_EQ(grid.GetHeight(), 2);

    for (int x = 0; x < 3; ++x)
        for (int y = 0; y < 2; ++y)
        {
            SCOPED_TRACE(testing::Message() << "(" << x << "," << y << ")");
            const CTile* tile = grid.GetTileAt(x, y);
            ASSERT_NE(tile, nullptr);
            EXPECT_EQ(tile->GetTerrain(), tiles[x][y].terrain);
            EXPECT_EQ(tile->GetVariant(), tiles[x][y].variant);
            // No sub-terrain is drawn at random here, so the variant counts from 1 and the
            // sub-terrain from 0: variant 81 gives 80.
            EXPECT_EQ(tile->GetSubterrain(), tiles[x][y].variant - 1);
            // The last tile has a border byte of 0x00, which must stay distinct from having no
            // border byte at all.
            EXPECT_EQ(tile->GetBorderMark(), tiles[x][y].border);
            EXPECT_EQ(tile->GetRegion(), kNoRegion);
            EXPECT_EQ(tile->GetExitMask(), kAllExits);
            EXPECT_EQ(tile->GetOwnerKind(), TILE_OWNER_NONE);
            EXPECT_EQ(tile->GetFirstAtom(), nullptr);
        }
    // Row by row in memory: terrains 4, 9, 3, 4, 14, 20, each step rotated left by three bits.
    EXPECT_EQ(grid.GetTerrainChecksum(), 169860u);
    // Width 3 and height 2 make x = 3 and y = 2 the first cells outside; x = -1 must be refused
    // too and not wrap into another row.
    EXPECT_EQ(grid.GetTileAt(3, 0), nullptr);
    EXPECT_EQ(grid.GetTileAt(0, 2), nullptr);
    EXPECT_EQ(grid.GetTileAt(-1, 0), nullptr);
    EXPECT_TRUE(errors().empty()); // GetTileAt is silent
}

TEST_F(TileGridTest, TerrainChecksumWrapsAndRotates)
{
    // 12 tiles of terrain 25: the sum runs past 32 bits, so the rotation carries the top bits round.
    ASSERT_EQ(readGridBlock(grid, uniformBlock(4, 3, 25)), 0);
    // The expected value is worked out by a second copy of the rule. The first ten tiles add up to
    // 3834792225, which still fits in 32 bits; the eleventh is the first whose rotation brings set
    // bits round from the top.
    uint32_t expected = 0;
    for (int i = 0; i < 12; ++i)
        expected = ((expected << 3) | (expected >> 29)) + 25;
    EXPECT_EQ(grid.GetTerrainChecksum(), expected);
    EXPECT_NE(expected, 0u);

    // One tile differing changes it.
    auto block = uniformBlock(4, 3, 25);
    // Records without a border take two bytes, so this is the terrain byte of the sixth record.
    // With three rows to a column, that is the tile at (1,2).
    block[8 + 2 * 5] = 24;
    CTileGrid other;
    ASSERT_EQ(readGridBlock(other, block), 0);
    EXPECT_NE(other.GetTerrainChecksum(), grid.GetTerrainChecksum());
}

TEST_F(TileGridTest, SizesOutsideOneToAThousandAreRefused)
{
    struct Case
    {
        uint32_t width, height;
    } cases[] = {{0, 5}, {1001, 5}, {5, 0}, {5, 1001}, {0xFFFFFFFFu, 1}, {1, 0x80000000u}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        // A good 2 x 2 grid is read before every bad block, so the zero size checked afterwards
        // shows that a refused block empties the grid and does not leave the old map standing.
        ASSERT_EQ(readGridBlock(grid, uniformBlock(2, 2, 4)), 0);
        Bytes bad;
        // The sizes are unsigned in the file; 0xFFFFFFFF and 0x80000000 would be negative as
        // signed 32-bit numbers and must not slip under the upper limit. Tile records follow the
        // size, and the answer is still the size error and not the one for a short block.
        bad.u32(c.width).u32(c.height).tile(4, 1).tile(4, 1);
        EXPECT_EQ(readGridBlock(grid, bad.b), TILEGRID_BAD_SIZE);
        EXPECT_EQ(grid.GetWidth(), 0);
        EXPECT_EQ(grid.GetHeight(), 0);
        EXPECT_EQ(grid.GetTileAt(0, 0), nullptr);
    }

    // The largest map there is.
    ASSERT_EQ(readGridBlock(grid, uniformBlock(1000, 1000, 6, 2)), 0);
    EXPECT_EQ(grid.GetWidth(), 1000);
    EXPECT_EQ(grid.GetHeight(), 1000);
    ASSERT_NE(grid.GetTileAt(999, 999), nullptr);
    EXPECT_EQ(grid.GetTileAt(999, 999)->GetTerrain(), 6);
    EXPECT_EQ(grid.GetTileAt(1000, 0), nullptr);
}

TEST_F(TileGridTest, ShortBlocksGive112AndKeepTheTilesRead)
{
    // 2 x 2: (0,0) 04 01 | (0,1) 85 01 07 | (1,0) 06 02 | (1,1) 06 03, after the 8-byte size.
    const auto full = gridBlock(2, 2,
                                [](Bytes& out, int x, int y)
                                {
                                    if (x == 0 && y == 0) out.tile(4, 1);
                                    if (x == 0 && y == 1) out.tile(5, 1, 7);
                                    if (x == 1) out.tile(6, 2 + y);
                                });
    // Counted from 0, the records start at bytes 8, 10, 13 and 15. A cut at 12 keeps 85 01 but not
    // the 07, so only the first record counts as read; a cut at 14 keeps just the terrain byte of
    // the third.
    ASSERT_EQ(full.size(), 17u);
    struct Case
    {
        size_t size;
        int result;
        int width;       // 0: no tiles
        int tilesLoaded; // records read, column by column
    } cases[] = {
        {0, TILEGRID_TRUNCATED, 0, 0},  {6, TILEGRID_TRUNCATED, 0, 0},  {8, TILEGRID_TRUNCATED, 2, 0},
        {9, TILEGRID_TRUNCATED, 2, 0},  {12, TILEGRID_TRUNCATED, 2, 1}, // the border byte is missing
        {14, TILEGRID_TRUNCATED, 2, 2}, {16, TILEGRID_TRUNCATED, 2, 3}, {17, 0, 2, 4},
    };
    const int terrains[4] = {4, 5, 6, 6}; // column by column
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.size << " bytes");
        const std::vector<uint8_t> cut(full.begin(), full.begin() + (long)c.size);
        // All cuts go into the same grid, growing from case to case, so each read has to replace
        // the tiles left by the one before.
        EXPECT_EQ(readGridBlock(grid, cut), c.result);
        // With the 8 size bytes complete the tiles exist even if no record follows; with fewer
        // there is no grid at all.
        EXPECT_EQ(grid.GetWidth(), c.width);
        if (!c.width) continue;
        for (int i = 0; i < 4; ++i)
        {
            // The index counts records in file order with two rows to a column: 1 is (0,1) and 2
            // is (1,0).
            const CTile* tile = grid.GetTileAt(i / 2, i % 2);
            ASSERT_NE(tile, nullptr);
            // Tiles whose record was not read to its end keep terrain 0, even if their terrain
            // byte was in the block.
            EXPECT_EQ(tile->GetTerrain(), i < c.tilesLoaded ? terrains[i] : 0) << i;
        }
        if (c.tilesLoaded >= 2)
        {
            EXPECT_EQ(grid.GetBorderAt(0, 1), 7);
        }
        // The checksum is computed only over a whole block.
        EXPECT_EQ(grid.GetTerrainChecksum() != 0, c.result == 0);
    }
}

TEST_F(TileGridTest, OldStyleCityTilesBecomeGrass)
{
    // These settings have to be in place before the block is read, because the sub-terrain and the
    // exit mask come from them as the tiles are filled.
    terrain[TERRAIN_TYPE_GRASS].cRandomSubtypes = 3;
    terrain[TERRAIN_TYPE_GRASS].iExitTable = 2;
    auto& table = world.tables[2];
    // Each entry differs from its neighbours, so the exit mask tells which sub-terrain was looked
    // up: 0x12 means sub-terrain 2.
    for (int k = 0; k < kTerrainLookupTableSize; ++k)
        table[(size_t)k] = (uint8_t)(0x10 + k);

    // The reference generator gets the same seed and makes the draws the reader is expected to
    // make. The two stay in step only if the reader draws as often, and over the same range, as
    // the test does.
    GetGame().GetUIRandom().Seed(777);
    CRandomGenerator reference("reference");
    reference.Seed(777);

    // (0,0) an old city tile; (1,0) grass with a fixed variant, which draws nothing.
    const auto block =
        gridBlock(2, 1, [](Bytes& out, int x, int) { out.tile(x == 0 ? 1 : 4, x == 0 ? 7 : 9); });
    ASSERT_EQ(readGridBlock(grid, block), 0);

    const CTile* city = grid.GetTileAt(0, 0);
    const int r = reference.Random(0, 2, "reference");
    EXPECT_EQ(city->GetTerrain(), TERRAIN_TYPE_GRASS);
    // The old tile's variant 7 is dropped along with its terrain. Variant 0 means that none is
    // fixed, so the sub-terrain is drawn from 0 to 2.
    EXPECT_EQ(city->GetVariant(), 0);
    EXPECT_EQ(city->GetSubterrain(), r);
    EXPECT_EQ(city->GetExitMask(), 0x10 + r);

    const CTile* grass = grid.GetTileAt(1, 0);
    EXPECT_EQ(grass->GetSubterrain(), 8);
    EXPECT_EQ(grass->GetExitMask(), 0x10 + 8);
    // Equal counts after one reference draw show that the grass tile with variant 9 took nothing
    // from the stream; its sub-terrain is simply 9 - 1 = 8.
    EXPECT_EQ(GetGame().GetUIRandom().getDrawCount(), reference.getDrawCount());
    // The checksum sees terrain 4 twice.
    EXPECT_EQ(grid.GetTerrainChecksum(), (4u << 3) + 4u);
}

// With random subtypes, variants 1 to 81 fix the sub-terrain at variant - 1, while 0 and those
// above 81 draw it. A draw above 81 is mirrored when the series number is 2: with three subtypes
// it gives 80, 79 or 78. Without random subtypes nothing is drawn, and variant 0 gives -1, which
// is 255 as a byte.
TEST_F(TileGridTest, SubterrainFromTheVariantOrTheUIStream)
{
    struct Case
    {
        int subtypes, series, variant;
        bool draws, mirrored;
        int fixed; // when nothing is drawn
    } cases[] = {
        {3, 0, 0, true, false, 0},                                 // no variant: a draw from 0..2
        {3, 0, 5, false, false, 4},                                // variant 5 is sub-terrain 4
        {3, 2, 81, false, false, 80},                              // the last fixed variant
        {3, 2, 90, true, true, 0},                                 // the mirrored series: 80 - r
        {3, 2, 82, true, true, 0},     {3, 1, 90, true, false, 0}, // a single series is not mirrored
        {5, 2, 0, true, false, 0},                                 // no variant is never mirrored
        {0, 0, 0, false, false, 255}, // without random subtypes: variant - 1, kept to a byte
        {0, 2, 100, false, false, 99}, {-1, 0, 7, false, false, 6},
    };
    // The stream is seeded once for all cases, so a draw too many or too few in one case also puts
    // the later ones out of step.
    GetGame().GetUIRandom().Seed(4242);
    CRandomGenerator reference("reference");
    reference.Seed(4242);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << "subtypes " << c.subtypes << " series " << c.series << " variant " << c.variant);
        terrain[TERRAIN_TYPE_FARM].cRandomSubtypes = c.subtypes;
        terrain[TERRAIN_TYPE_FARM].cRandomSeries = c.series;
        CTile tile;
        tile.SetTerrain(TERRAIN_TYPE_FARM, c.variant);
        int expected = c.fixed;
        if (c.draws)
        {
            // The reference draws only where a draw is expected. A case that must not draw is
            // checked by the counts staying equal.
            const int r = reference.Random(0, c.subtypes - 1, "reference");
            ASSERT_GE(r, 0);
            ASSERT_LT(r, c.subtypes);
            expected = c.mirrored ? 80 - r : r;
        }
        EXPECT_EQ(tile.GetSubterrain(), expected);
        EXPECT_EQ(GetGame().GetUIRandom().getDrawCount(), reference.getDrawCount());
    }
}

// The table holds its own index in each byte, so a mask read from it equals the sub-terrain:
// variant 10 gives 9. Where there is no usable table or the sub-terrain lies beyond its end, all
// exits are open, so such a tile does not block track.
TEST_F(TileGridTest, ExitMaskFromTheTerrainsExitTable)
{
    auto& table = world.tables[3];
    for (int k = 0; k < kTerrainLookupTableSize; ++k)
        table[(size_t)k] = (uint8_t)k;
    struct Case
    {
        int exitTable, subtypes, variant, mask;
    } cases[] = {
        {-1, 0, 10, kAllExits},                       // no table for the terrain
        {5, 0, 10, kAllExits},                        // a table the game does not hold
        {3, 0, 10, 9},                                // the table's byte at the sub-terrain
        {3, 0, 81, 80},         {3, 0, 0, kAllExits}, // sub-terrain 255 lies outside the table
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "table " << c.exitTable << " variant " << c.variant);
        terrain[TERRAIN_TYPE_HILLS_1].iExitTable = c.exitTable;
        terrain[TERRAIN_TYPE_HILLS_1].cRandomSubtypes = c.subtypes;
        CTile tile;
        tile.SetTerrain(TERRAIN_TYPE_HILLS_1, c.variant);
        EXPECT_EQ(tile.GetExitMask(), c.mask);
    }

    // Exit bits: bit d lets track leave in direction d; 255 opens all eight.
    terrain[TERRAIN_TYPE_HILLS_1].iExitTable = 3;
    // The records still have no random subtypes from the last case, so variant 6 gives sub-terrain
    // 5 and the table byte 5, which has bits 0 and 2 set.
    CTile tile;
    tile.SetTerrain(TERRAIN_TYPE_HILLS_1, 6); // mask 5: north and east
    ASSERT_EQ(tile.GetExitMask(), 5);
    const bool open[8] = {true, false, true, false, false, false, false, false};
    for (int d = 0; d < 8; ++d)
        EXPECT_EQ(tile.IsExitOpen(d), open[d]) << d;
    EXPECT_FALSE(tile.IsExitOpen(8));
    EXPECT_FALSE(tile.IsExitOpen(kNoDirection));
    terrain[TERRAIN_TYPE_HILLS_1].iExitTable = -1;
    tile.SetTerrain(TERRAIN_TYPE_HILLS_1, 6);
    for (int d = 0; d < 8; ++d)
        EXPECT_TRUE(tile.IsExitOpen(d)) << d;
    // A direction outside 0 to 7 is closed even when the mask opens everything, so callers get
    // false for it whatever the terrain.
    EXPECT_FALSE(tile.IsExitOpen(kNoDirection));
}

// Right of way is the terrain's cost times the land multiplier / 100, then times the scenario's
// percent / 100. For 999, 33 and 3 that is 32967 / 100 = 329, then 987 / 100 = 9. Work has the one
// percent step: 7 at 50 gives 3. Negative amounts lose their fraction toward zero, so -7 gives -3
// and not -4.
TEST_F(TileGridTest, CostQuestionsOfLayingTrack)
{
    CEngineOptions& options = GetGame().GetEngineOptions();
    // Every run type gets its own cost, so the result names the entry used: 102 is run type 2.
    // Type 6 still has an entry and type 7 does not.
    for (int i = 0; i < TERRAIN_RUN_TYPE_COUNT; ++i)
        options.terrainRunCosts[i] = 100 + i;
    struct Case
    {
        int rowPerTile, landMultiplier, rowPercent;
        int workPerTile, constructionPercent;
        int runType;
        int32_t rightOfWay, work, running;
    } cases[] = {
        {1000, 150, 100, 40, 100, 2, 1500, 40, 102},
        {1000, 150, 50, 40, 250, 0, 750, 100, 100}, // the scenario's percents
        {999, 33, 3, 7, 50, 6, 9, 3, 106},          // each division truncates: 329, then 9
        {-999, 33, 100, -7, 50, 1, -329, -3, 101},  // toward zero
        {1000, 150, 100, 40, 100, 7, 1500, 40, -1}, // a run type outside the table has no cost
        {2000000000, 200, 100, 2000000000, 300, 0, INT32_MAX, INT32_MAX, 100}, // kept to 32 bits
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "land " << c.rowPerTile << " work " << c.workPerTile);
        terrain[TERRAIN_TYPE_WOODS].iCostToBuyROWPerTile = c.rowPerTile;
        terrain[TERRAIN_TYPE_WOODS].iWUToBuildTrackPerTile = c.workPerTile;
        terrain[TERRAIN_TYPE_WOODS].iTerrainRunType = c.runType;
        options.nLandCostMultiplier = c.landMultiplier;
        // The scenario object lives for one pass of the loop and carries that case's percents. The
        // costs have to be asked for before the pass ends.
        ScopedGameScenario scenario(
            "[General]\nCostMultipleForROWPurchase=" + std::to_string(c.rowPercent) +
            "\nCostMultipleForTrackConstruction=" + std::to_string(c.constructionPercent) + "\n");
        ASSERT_EQ(scenario.code(), 0);
        CTile tile;
        tile.SetTerrain(TERRAIN_TYPE_WOODS, 1);
        EXPECT_EQ(tile.GetRightOfWayCost(), c.rightOfWay);
        EXPECT_EQ(tile.GetConstructionWork(), c.work);
        EXPECT_EQ(tile.GetTerrainRunCost(), c.running);
    }

    // Under a resource site, and on a terrain the engine options do not describe, nothing can be
    // built.
    int site = 0;
    {
        // The inner block ends the tile's life before the deleted sites are counted. The address
        // of a local int serves as the site pointer, and the test only compares it.
        CTile tile;
        tile.SetTerrain(TERRAIN_TYPE_WOODS, 1);
        tile.SetResource(reinterpret_cast<CResourceSite*>(&site));
        EXPECT_EQ(tile.GetRightOfWayCost(), kTileBlockedCost);
        EXPECT_EQ(tile.GetConstructionWork(), kTileBlockedCost);
        EXPECT_EQ(tile.GetTerrainRunCost(), kTileBlockedCost);
    }
    // The tile owned the site: deleting the tile deleted it.
    ASSERT_EQ(world.deletedSites.size(), 1u);
    EXPECT_EQ(world.deletedSites[0], reinterpret_cast<CResourceSite*>(&site));
    // 26 is the first number after the known terrains. 127 is the largest a map file can hold,
    // since the top bit of the terrain byte marks a border.
    for (int type : {26, 27, 127})
    {
        CTile tile;
        tile.SetTerrain(type, 1);
        EXPECT_EQ(tile.GetRightOfWayCost(), kTileBlockedCost) << type;
        EXPECT_EQ(tile.GetConstructionWork(), kTileBlockedCost) << type;
        EXPECT_EQ(tile.GetTerrainRunCost(), kTileBlockedCost) << type;
        EXPECT_EQ(tile.GetTerrainNeighbourFlag(0), 0) << type;
    }
}

// For directions in range, the results fit one rule: the pairs cross when exactly one end of the
// second lies strictly between the two ends of the first. For 0-2 against 1-7, 1 lies between and
// 7 does not, so they cross; for 0-4 against 1-3 both lie between, so they do not. A direction
// outside 0 to 7 makes the answer false.
TEST(Tile, DirectionPairsCross)
{
    struct Case
    {
        int a, b, c, d;
        bool cross;
    } cases[] = {
        {0, 4, 2, 6, true},  {2, 6, 0, 4, true},
        {6, 2, 4, 0, true},                       // a straight crossing, either order
        {0, 4, 1, 3, false}, {1, 3, 0, 4, false}, // both ends on one side
        {1, 5, 3, 7, true},  {0, 2, 1, 7, true},
        {0, 2, 3, 5, false}, // diagonals and curves
        {0, 4, 4, 6, false}, // meeting at an end only
        {0, 4, 2, 4, true},  // sharing one exit with the other end inside counts as crossing
        {1, 1, 0, 4, false}, {0, 4, 1, 1, false},
        {3, 3, 3, 3, false}, // an end piece crosses nothing
        {0, 4, 0, 4, false}, {kNoDirection, 1, 0, 4, false},
        {0, 4, 2, 8, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CTile::DirectionPairsCross(c.a, c.b, c.c, c.d), c.cross)
            << c.a << "-" << c.b << " against " << c.c << "-" << c.d;
}

TEST_F(TileGridTest, OwnersAndTerrainNeighbourFlags)
{
    // Eight different values show that each direction reads its own entry; 0 is left free for
    // directions out of range.
    for (int d = 0; d < 8; ++d)
        terrain[TERRAIN_TYPE_FARM].cResources[d] = (uint8_t)(d + 1);
    // Two cities are added so that the tile can be given the second: its id 1 cannot be mistaken
    // for a default of 0.
    world.addCity(0, 1, {{0, 0}});
    world.addCity(0, 1, {{5, 5}});
    CTile tile;
    tile.SetTerrain(TERRAIN_TYPE_FARM, 1);
    for (int d = 0; d < 8; ++d)
        EXPECT_EQ(tile.GetTerrainNeighbourFlag(d), d + 1);
    EXPECT_EQ(tile.GetTerrainNeighbourFlag(8), 0);
    EXPECT_EQ(tile.GetTerrainNeighbourFlag(-1), 0);

    EXPECT_FALSE(tile.HasCity());
    EXPECT_EQ(tile.GetCityId(), -1);
    tile.SetCity(world.cityObject(1));
    EXPECT_TRUE(tile.HasCity());
    EXPECT_EQ(tile.GetCity(), world.cityObject(1));
    EXPECT_EQ(tile.GetCityId(), 1);
    EXPECT_EQ(tile.GetResource(), nullptr);
    EXPECT_EQ(tile.GetOwnerKind(), TILE_OWNER_CITY);

    int site = 0;
    // A tile has one owner at a time. Setting a site takes the place of the city, and the city
    // questions then answer as on a tile that never had one.
    tile.SetResource(reinterpret_cast<CResourceSite*>(&site));
    EXPECT_FALSE(tile.HasCity());
    EXPECT_EQ(tile.GetCity(), nullptr);
    EXPECT_EQ(tile.GetCityId(), -1);
    EXPECT_EQ(tile.GetOwnerKind(), TILE_OWNER_RESOURCE);
    // Setting null must put the owner kind back to none, for a site here and for a city below; the
    // kind and the pointer have to change together.
    tile.SetResource(nullptr);
    EXPECT_EQ(tile.GetOwnerKind(), TILE_OWNER_NONE);
    tile.SetCity(world.cityObject(0));
    tile.SetCity(nullptr);
    EXPECT_EQ(tile.GetOwnerKind(), TILE_OWNER_NONE);
    EXPECT_EQ(tile.GetCity(), nullptr);
}

TEST_F(TileGridTest, OldMapFilesCarryTheTablesAndTheBorderList)
{
    world.addCity(1, 0, {{0, 0}});
    world.addCity(1, 0, {{1, 0}});
    world.addCity(0, 0, {{1, 0}});
    world.addCity(7, 0, {{1, 0}}); // a region the table does not have is not counted

    // Each table is its name, a row count and the rows. A row has three names and then three word
    // lists, each with its own count: the country has two words in the first, none in the second
    // and one in the third. An empty list still takes its count of 0.
    Bytes legacy;
    legacy.str("Countries").u32(1);
    legacy.str("United States").str("American").str("USA");
    legacy.u32(2).str("Liberty").str("Union").u32(0).u32(1).str("Federal");
    legacy.str("Regions").u32(2);
    legacy.str("North").str("Northern").str("NORTH").u32(0).u32(0).u32(0);
    legacy.str("South").str("Southern").str("SOUTH").u32(0).u32(0).u32(0);
    legacy.str("States").u32(1);
    legacy.str("Ohio").str("Ohioan").str("OH").u32(0).u32(0).u32(0);
    // The two marks split the block into tables, grid and border list. They serve below to cut out
    // the grid alone and to end a block inside a chosen part.
    const size_t tablesEnd = legacy.b.size();
    legacy.raw(gridBlock(2, 1, [](Bytes& out, int x, int) { out.tile(4 + 2 * x, 1); }));
    const size_t gridEnd = legacy.b.size();
    legacy.u32(2);
    const uint8_t maine[16] = {'M', 'a', 'i', 'n', 'e', ' ', 'l', 'i', 'n', 'e'};
    const uint8_t rio[16] = {'R', 'i', 'o'};
    // A border entry is a 16-bit number and a name field of 16 bytes, filled up with zeros when
    // the name is shorter.
    legacy.u16(3).raw(std::vector<uint8_t>(maine, maine + 16));
    legacy.u16(9).raw(std::vector<uint8_t>(rio, rio + 16));

    const uint32_t oldVersion = CVersionedArchive::MakeVersion(0, 0, 5, 37);
    ASSERT_EQ(readGridBlock(grid, legacy.b, oldVersion), 0);
    EXPECT_EQ(grid.GetCountryCount(), 1);
    EXPECT_EQ(grid.GetCountryTable().GetTableName(), "Countries");
    // Lookups ignore case and go by more than one of the names: the country is found by its third
    // name and the region South by its first.
    EXPECT_EQ(grid.FindCountry("usa"), 0);
    EXPECT_STREQ(grid.GetCountryName(0, 0), "United States");
    EXPECT_STREQ(grid.GetCountryName(0, 1), "American");
    EXPECT_STREQ(grid.GetCountryNameOrUnknown(0), "USA");
    const CRegionEntry* usa = grid.GetCountryTable().GetEntry(0);
    ASSERT_NE(usa, nullptr);
    EXPECT_EQ(usa->m_words1.getCount(), 2);
    EXPECT_STREQ(usa->m_words1.get(1), "Union");
    EXPECT_EQ(usa->m_words2.getCount(), 0);
    EXPECT_STREQ(usa->m_words3.get(0), "Federal");
    EXPECT_EQ(grid.GetRegionCount(), 2);
    EXPECT_EQ(grid.FindRegion("South"), 1);
    EXPECT_STREQ(grid.GetRegionNameOrUnknown(1), "SOUTH");
    EXPECT_EQ(grid.FindState("oh"), 0);
    EXPECT_STREQ(grid.GetStateName(0, 1), "Ohioan");
    // The cities of the game counted by region.
    EXPECT_EQ(grid.GetRegionCityCount(0), 1);
    EXPECT_EQ(grid.GetRegionCityCount(1), 2);
    // The counter starts at the two cities counted while reading and adds 5, giving 7. An index
    // without a counter is ignored when adding and gives 0 when asked.
    grid.AddToRegionCounter(1, 5);
    grid.AddToRegionCounter(2, 5); // no such counter
    grid.AddToRegionCounter(-1, 5);
    EXPECT_EQ(grid.GetRegionCityCount(1), 7);
    EXPECT_EQ(grid.GetRegionCityCount(2), 0);
    // The grid and the border list after it.
    EXPECT_EQ(grid.GetTileAt(1, 0)->GetTerrain(), 6);
    ASSERT_EQ(grid.GetBorders().getUsedSize(), 2);
    ASSERT_NE(grid.FindBorder(9), nullptr);
    EXPECT_EQ(std::string((const char*)grid.FindBorder(9)->m_name), "Rio");
    EXPECT_EQ(std::string((const char*)grid.FindBorder(3)->m_name), "Maine line");
    EXPECT_EQ(grid.FindBorder(4), nullptr);

    // From 0.0.5.38 the block holds the grid alone; the tables stay as they were.
    const std::vector<uint8_t> current(legacy.b.begin() + (long)tablesEnd, legacy.b.begin() + (long)gridEnd);
    ASSERT_EQ(readGridBlock(grid, current, CVersionedArchive::MakeVersion(0, 0, 5, 38)), 0);
    EXPECT_EQ(grid.GetCountryCount(), 1);
    EXPECT_EQ(grid.GetWidth(), 2);

    // Cut inside the tables, inside the grid and inside the border list.
    for (size_t size : {(size_t)5, tablesEnd - 3, tablesEnd + 9, gridEnd + 2, legacy.b.size() - 1})
    {
        // In order, these end the block in the first table's name, in the last word count of the
        // tables, after the first tile's terrain byte, halfway through the border count and one
        // byte before the end.
        const std::vector<uint8_t> cut(legacy.b.begin(), legacy.b.begin() + (long)size);
        EXPECT_EQ(readGridBlock(grid, cut, oldVersion), TILEGRID_TRUNCATED) << size;
    }

    // A row count that the file cannot hold is not believed.
    Bytes absurd;
    // The first row is cut short as well, so the read fails and the table ends up with no rows,
    // not even the country that the reads before had left there.
    absurd.str("Countries").u32(0xFFFFFFFFu).str("a").str("b").str("c");
    EXPECT_EQ(readGridBlock(grid, absurd.b, oldVersion), TILEGRID_TRUNCATED);
    EXPECT_EQ(grid.GetCountryCount(), 0);
}

TEST_F(TileGridTest, VerificationNamesEachKindOfTileError)
{
    enum CityPlace
    {
        NONE,
        ON_TILE,
        ELSEWHERE
    };
    struct Case
    {
        int terrain;
        CityPlace city;
        int state;
        bool cityAllowed;
        std::vector<std::string> messages;
    } cases[] = {
        {0, NONE, 1, true, {"Empty terrain at (1,0)"}},
        {1,
         NONE,
         1,
         true,
         {"Old-style city terrain at (1,0)", "Even worse, city terrain without city object at (1,0)"}},
        {1, ON_TILE, 1, true, {"Old-style city terrain at (1,0)"}},
        {4, NONE, 1, true, {}},
        {4, ON_TILE, 3, true, {}},
        {4, ELSEWHERE, 3, true, {"City object coordinates (-1,-1) disagree with grid (1,0)"}},
        {4, ON_TILE, 3, false, {"City at (1,0) sits on illegal terrain type 4"}},
        {7, ON_TILE, 0, true, {"City has illegal state / province (0) at (1,0)"}},
        {25,
         ELSEWHERE,
         0,
         false,
         {"City object coordinates (-1,-1) disagree with grid (1,0)",
          "City at (1,0) sits on illegal terrain type 25", "City has illegal state / province (0) at (1,0)"}},
        {14, ON_TILE, 1, true, {"City in the water at (1,0)"}},
        {13, ON_TILE, 1, true, {"City in the water at (1,0)"}},
        {13, NONE, 1, true, {}},
        {26, NONE, 1, true, {"Illegal terrain type 26 at (1,0)"}},
        {127, ON_TILE, 1, true, {"Illegal terrain type 127 at (1,0)"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "terrain " << c.terrain << " city " << c.city);
        // Reading a block replaces the tiles, so those that point to the last case's city are gone
        // before the world's lists are cleared.
        ASSERT_EQ(readGridBlock(grid, uniformBlock(3, 1, TERRAIN_TYPE_GRASS)), 0);
        world.cities.clear();
        world.objects.clear();
        // A city covers two cells. The one placed elsewhere lies wholly outside the 3 x 1 grid, so
        // no cell of it agrees with the tile it is set on.
        if (c.city == ON_TILE) world.addCity(0, c.state, {{1, 0}, {2, 0}});
        if (c.city == ELSEWHERE) world.addCity(0, c.state, {{5, 5}, {6, 5}});
        // Terrains 26 and 127 have no record of their own, so record 0 takes the setting and the
        // write stays inside the array.
        const int record = c.terrain < kTerrainRecordCount ? c.terrain : 0;
        terrain[record].fCityAllowed = c.cityAllowed;
        CTile* tile = grid.GetTileAt(1, 0);
        // The terrain is set on the tile and not put in the block, because the reader turns
        // terrain 1 into grass and the old-style city error could then not arise.
        tile->SetTerrain(c.terrain, 1);
        if (c.city != NONE) tile->SetCity(world.cityObject(0));

        log->clear();
        // The return value is the number of errors, not a code. One tile can give several, in a
        // fixed order: coordinates, then terrain, then state, as the case with terrain 25 shows.
        EXPECT_EQ(grid.VerifySize(), (int)c.messages.size());
        EXPECT_EQ(errors(), c.messages);
        EXPECT_TRUE(log->contains("Verifying Map Grid size 3 x 1"));
        // The records outlast the pass, so the flag goes back to 1 or a later case that uses the
        // same record would start from this one's value.
        terrain[record].fCityAllowed = 1;
    }
}

// The hook is a plain function and cannot reach into the test, so the box texts are collected at
// file level and cleared when the test begins.
std::vector<std::string> s_boxes;
void keepBox(const char*, const char* text)
{
    s_boxes.push_back(text);
}

TEST_F(TileGridTest, VerificationStopsAfterTheThirtyFirstError)
{
    s_boxes.clear();
    platform::setMessageBoxLogHook(keepBox);
    ASSERT_EQ(readGridBlock(grid, uniformBlock(10, 10, TERRAIN_TYPE_NONE)), 0);
    // All 100 tiles are in error but the walk ends at the 31st. With ten rows to a column, index
    // 30 is column 3, row 0.
    EXPECT_EQ(grid.VerifySize(), 31);
    const std::vector<std::string> lines = errors();
    ASSERT_EQ(lines.size(), 31u);
    // Column by column: the 31st error is the first tile of the fourth column.
    EXPECT_EQ(lines[0], "Empty terrain at (0,0)");
    EXPECT_EQ(lines[10], "Empty terrain at (1,0)");
    EXPECT_EQ(lines[30], "Empty terrain at (3,0)");
    // The player sees the first few and a closing note.
    const int cap = theDebugOptions.NUMBER_OF_ERRORS_TO_DISPLAY_ON_SCREEN;
    EXPECT_EQ((int)s_boxes.size(), cap + 1);
    // The hook is taken out again so that boxes shown by later tests do not land in this list.
    platform::setMessageBoxLogHook(nullptr);

    // A grid that was never read has neither dimension.
    CTileGrid empty;
    // The captured lines still hold the 31 errors from above, and the comparison below expects
    // just the two for the empty grid.
    log->clear();
    EXPECT_EQ(empty.VerifySize(), 2);
    EXPECT_EQ(errors(),
              (std::vector<std::string>{"Error: x dimension less than 1", "Error: y dimension less than 1"}));
    EXPECT_TRUE(log->contains("Verifying Map Grid size 0 x 0"));
}

TEST_F(TileGridTest, BorderLinesMarkTheirTiles)
{
    ASSERT_EQ(readGridBlock(grid, uniformBlock(20, 10, TERRAIN_TYPE_GRASS)), 0);
    TextFile text("12,7 I 3\n"
                  "3,4 r 5\r\n"
                  "0,0 R 127\n"
                  "5,5 i 0\n"
                  "6, 7 R 1\n"
                  "13,7 R 2\n"
                  "13,7 X 3\n"
                  "junk\n"
                  "4,4\n"
                  "6 ,8 R 1\n"
                  "50,50 I 1\n"
                  "-1,0 R 1\n"
                  "[end_borders]\n"
                  "2,2 R 9\n");
    ASSERT_NE(text.file, nullptr);
    EXPECT_EQ(grid.ReadBorderData(text.file), 0);

    EXPECT_EQ(grid.GetBorderAt(12, 7), 131);
    EXPECT_EQ(grid.GetBorderAt(3, 4), 5);
    EXPECT_EQ(grid.GetBorderAt(0, 0), 127);
    EXPECT_EQ(grid.GetBorderAt(5, 5), 0x80);
    EXPECT_EQ(grid.GetBorderAt(6, 7), 1);
    // The line before gave this tile border 2. The line with the unknown type X, besides being
    // logged, leaves it with no border.
    EXPECT_EQ(grid.GetBorderAt(13, 7), kNoBorder);
    EXPECT_EQ(grid.GetBorderAt(6, 8), kNoBorder);
    EXPECT_EQ(grid.GetBorderAt(2, 2), kNoBorder);
    EXPECT_EQ(errors(),
              (std::vector<std::string>{
                  "CTileGrid::ReadBorderData unknown type 'X' specified by \"13,7 X 3\"",
                  "CTileGrid::ReadBorderData unable to read border string \"junk\"",
                  "CTileGrid::ReadBorderData unable to read border string \"4,4\"",
                  "CTileGrid::ReadBorderData unable to read border string \"6 ,8 R 1\"",
                  "CTileGrid::ReadBorderData unable to find tile (50,50) specified by \"50,50 I 1\"",
                  "CTileGrid::ReadBorderData unable to find tile (-1,0) specified by \"-1,0 R 1\"",
              }));
    // The section's end line was taken; the caller reads on after it.
    std::string next;
    ASSERT_TRUE(ReadMapTextLine(text.file, next));
    EXPECT_EQ(next, "2,2 R 9");

    // Without an end line the section runs to the end of the file.
    TextFile last("1,1 R 4\n2,1 I 4");
    // The last line has no newline and still counts: 4 with the top bit is 0x84.
    EXPECT_EQ(grid.ReadBorderData(last.file), 0);
    EXPECT_EQ(grid.GetBorderAt(1, 1), 4);
    EXPECT_EQ(grid.GetBorderAt(2, 1), 0x84);
}

TEST_F(TileGridTest, RegionFillOnAMapWithTwoStates)
{
    // 16 x 8 of grass: a state border down column 5, ocean down column 11 and at (2,6).
    const auto block = gridBlock(16, 8,
                                 [](Bytes& out, int x, int y)
                                 {
                                     if (x == 5)
                                         out.tile(TERRAIN_TYPE_GRASS, 1, 1);
                                     else if (x == 11 || (x == 2 && y == 6))
                                         out.tile(TERRAIN_TYPE_OCEAN, 1);
                                     else
                                         out.tile(TERRAIN_TYPE_GRASS, 1);
                                 });
    ASSERT_EQ(readGridBlock(grid, block), 0);
    // Cities claim in the order they are added. The first fills columns 0 to 4 from (2,3) and the
    // second columns 6 to 10. The city of region 2 then finds its tile already in region 0, which
    // is logged as a collision, and the tile keeps region 0.
    world.addCity(0, 1, {{2, 3}});
    world.addCity(1, 2, {{8, 4}, {9, 4}});
    world.addCity(0, 1, {{1, 1}});      // the same region again: nothing new
    world.addCity(2, 1, {{3, 3}});      // inside the first city's region
    world.addCity(300, 1, {{13, 3}});   // a region no tile can hold
    world.addCity(65535, 1, {{14, 3}}); // a region name the table lacks: claiming would mark nothing
    grid.AssignRegions();

    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x)
        {
            int expected = kNoRegion;
            // Border and ocean tiles are not claimed themselves and stop the fill. The single
            // ocean tile at (2,6) stays without a region while the grass round it is filled.
            // Columns 12 to 15 stay empty because both cities there have regions that cannot be
            // claimed.
            if (x < 5 && !(x == 2 && y == 6)) expected = 0;
            if (x > 5 && x < 11) expected = 1;
            EXPECT_EQ(grid.GetTileAt(x, y)->GetRegion(), expected) << x << "," << y;
        }
    EXPECT_EQ(errors(), (std::vector<std::string>{"Regions 0 and 2 collided at 3,3"}));
    // Cities skipped for their region are logged below error level: the list of errors above holds
    // the collision alone.
    EXPECT_TRUE(log->contains("CTileGrid::AssignRegions: city 4 has no region (300)"));
    EXPECT_TRUE(log->contains("CTileGrid::AssignRegions: city 5 has no region (65535)"));
}

TEST_F(TileGridTest, RegionFillCoversALargeRegion)
{
    // 25,600 cells of one region: the depth-first fill holds far more than 20,000 cells at once.
    ASSERT_EQ(readGridBlock(grid, uniformBlock(160, 160, TERRAIN_TYPE_GRASS)), 0);
    world.addCity(4, 1, {{80, 80}});
    grid.AssignRegions();
    // Tiles left out are added up, one for each comparison that is true, so a broken fill gives a
    // single failure and not thousands.
    int unclaimed = 0;
    for (int y = 0; y < 160; ++y)
        for (int x = 0; x < 160; ++x)
            unclaimed += grid.GetTileAt(x, y)->GetRegion() != 4;
    EXPECT_EQ(unclaimed, 0);
    EXPECT_TRUE(errors().empty());
}

TEST_F(TileGridTest, CitiesAreLinkedToTheirTiles)
{
    ASSERT_EQ(readGridBlock(grid, uniformBlock(4, 4, TERRAIN_TYPE_GRASS)), 0);
    // Each city lists cells inside and outside the 4 x 4 grid. Cells outside are skipped without
    // stopping the link, so (3,3) is still reached after (2,-1).
    world.addCity(0, 1, {{1, 1}, {2, 1}, {-1, 2}, {9, 9}});
    world.addCity(0, 1, {{2, -1}, {3, 3}});
    grid.LinkCitiesToTiles(world);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
        {
            int expected = -1;
            if (y == 1 && (x == 1 || x == 2)) expected = 0;
            if (x == 3 && y == 3) expected = 1;
            EXPECT_EQ(grid.GetTileAt(x, y)->GetCityId(), expected) << x << "," << y;
        }
    EXPECT_EQ(grid.GetTileAt(2, 1)->GetCity(), world.cityObject(0));
    // Linked this way the grid passes verification: a tile on a city's second cell, such as (2,1),
    // agrees with its city just as the first does.
    EXPECT_EQ(grid.VerifySize(), 0);
}

TEST_F(TileGridTest, OutOfRangeAccessorsLog)
{
    ASSERT_EQ(readGridBlock(grid, uniformBlock(2, 2, TERRAIN_TYPE_GRASS, 4)), 0);
    EXPECT_EQ(grid.GetTileAtConst(1, 1), grid.GetTileAt(1, 1));
    EXPECT_TRUE(errors().empty());
    EXPECT_EQ(grid.GetTileAtConst(-1, 0), nullptr);
    // The questions by coordinates go through GetTileAtConst, so its name appears in their log
    // lines. Off the grid each has its own answer: no border, sub-terrain 0 or no resource.
    EXPECT_EQ(grid.GetBorderAt(2, 0), kNoBorder);
    EXPECT_EQ(grid.GetSubterrainAt(0, 2), 0);
    EXPECT_EQ(grid.GetSubterrainAt(1, 1), 3);
    EXPECT_EQ(grid.GetResourceAt(5, 5), nullptr);
    EXPECT_EQ(errors(), (std::vector<std::string>{
                            "CTileGrid::GetTileAtConst (-1,0) out of range",
                            "CTileGrid::GetTileAtConst (2,0) out of range",
                            "CTileGrid::GetTileAtConst (0,2) out of range",
                            "CTileGrid::GetTileAtConst (5,5) out of range",
                        }));
}

TEST_F(TileGridTest, ClearDeletesTilesAndKeepsBordersAndTables)
{
    TextFile text("[COUNTRIES] 1\n\"US\" \"United States\" \"American\"\nw 0\nw 0\nw 0\nafter\n");
    std::string line;
    // The caller reads the heading line and passes it on with the file. The table reader returns
    // in the same string the first line it did not use, here "after".
    ReadMapTextLine(text.file, line);
    ASSERT_EQ(grid.GetCountryTable().ReadFromFile(text.file, line), 0);
    EXPECT_EQ(line, "after");
    const uint8_t name[kBorderNameSize] = {'X'};
    grid.GetBorders().add(new CBorder(4, name));
    // The block is read after the border and the country are in place. Its version carries no
    // tables, so both survive the read as well as the clearing that follows.
    ASSERT_EQ(readGridBlock(grid, uniformBlock(3, 3, TERRAIN_TYPE_GRASS)), 0);
    int site = 0;
    grid.GetTileAt(1, 2)->SetResource(reinterpret_cast<CResourceSite*>(&site));
    EXPECT_EQ(grid.GetResourceAt(1, 2), reinterpret_cast<CResourceSite*>(&site));

    // Clearing deletes the tiles, and with them the site that (1,2) owned, which the world records
    // once. Borders and tables belong to the grid and not to its tiles, so they can still be
    // looked up.
    grid.Clear();
    EXPECT_EQ(grid.GetWidth(), 0);
    EXPECT_EQ(grid.GetHeight(), 0);
    EXPECT_EQ(grid.GetTileAt(0, 0), nullptr);
    ASSERT_EQ(world.deletedSites.size(), 1u);
    EXPECT_EQ(world.deletedSites[0], reinterpret_cast<CResourceSite*>(&site));
    EXPECT_NE(grid.FindBorder(4), nullptr);
    EXPECT_EQ(grid.FindCountry("us"), 0);
}

} // namespace
