// Fuzz target: arbitrary bytes as a map archive's version (four bytes) and its grid block, read
// by the tile grid, then verified, linked to a few cities, filled with regions and queried. Seed
// texts of the corpus (annotated hex, see tests/world/TileGridSeeds.h) are decoded first. Nothing
// may crash, overrun or leak, and the reader may only answer with its own codes.
#include "lib/DebugOptions.h"
#include "lib/Logger.h"
#include "tests/world/TileGridSeeds.h"

#include <cstdint>
#include <cstdlib>

using namespace tilegrid_test;

namespace
{

// Formats every line, so the log paths run too, and keeps none.
class DiscardLogger : public Logger
{
public:
    void write(int, const char*) override {}
};

// Terrain records with random sub-terrains, mirrored series and exit tables, and four cities.
struct FuzzWorld
{
    FuzzWorld()
    {
        terrain[TERRAIN_TYPE_GRASS].cRandomSubtypes = 3;
        terrain[TERRAIN_TYPE_GRASS].cRandomSeries = 2;
        terrain[TERRAIN_TYPE_GRASS].iExitTable = 0;
        terrain[TERRAIN_TYPE_WOODS].cRandomSubtypes = 200; // past the end of an exit table
        terrain[TERRAIN_TYPE_WOODS].iExitTable = 1;
        terrain[TERRAIN_TYPE_HILLS_1].iExitTable = 7; // a table the game does not hold
        terrain[TERRAIN_TYPE_SWAMP].fCityAllowed = 0;
        for (int t = 0; t < 2; ++t)
            for (int k = 0; k < kTerrainLookupTableSize; ++k)
                world.tables[t][(size_t)k] = (uint8_t)(k * 37 + t);
        world.addCity(0, 1, {{0, 0}, {1, 0}});
        world.addCity(1, 0, {{2, 1}});
        world.addCity(0, 2, {{5, 2}, {-1, -1}, {6, 2}});
        world.addCity(2, 1, {{7, 3}, {999, 999}});
    }
    ScopedTerrainRecords terrain;
    TestTileWorld world;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static DiscardLogger logger;
    static FuzzWorld fuzzWorld;
    theLogger = &logger;
    theDebugOptions.NUMBER_OF_ERRORS_TO_DISPLAY_ON_SCREEN = -1; // no message boxes

    std::vector<uint8_t> block = decodeSeed(data, size);
    uint32_t version = CVersionedArchive::GetCurrentVersion();
    if (block.size() >= 4)
    {
        version = (uint32_t)block[0] << 24 | block[1] << 16 | block[2] << 8 | block[3];
        block.erase(block.begin(), block.begin() + 4);
    }

    CTileGrid grid;
    const int result = readGridBlock(grid, block, version);
    if (result != 0 && result != TILEGRID_TRUNCATED && result != TILEGRID_BAD_SIZE) std::abort();
    if (result == TILEGRID_BAD_SIZE && (grid.GetWidth() != 0 || grid.GetTileAt(0, 0))) std::abort();

    uint64_t total = grid.GetTerrainChecksum();
    grid.VerifySize();
    if (result == 0)
    {
        grid.LinkCitiesToTiles(fuzzWorld.world);
        grid.AssignRegions();
        for (int y = 0; y < grid.GetHeight(); ++y)
            for (int x = 0; x < grid.GetWidth(); ++x)
            {
                const CTile* tile = grid.GetTileAt(x, y);
                if (!tile) std::abort();
                total +=
                    tile->GetRegion() + tile->GetExitMask() + tile->GetSubterrain() + tile->GetBorderMark();
                total += (uint64_t)tile->GetRightOfWayCost() + (uint64_t)tile->GetConstructionWork();
                total += (uint64_t)tile->GetTerrainRunCost() + tile->GetTerrainNeighbourFlag(x % 9);
                total += (uint64_t)tile->GetCityId();
            }
    }
    total += grid.GetBorderAt(-1, 0) + grid.GetSubterrainAt(grid.GetWidth(), 0);
    total += grid.GetResourceAt(0, grid.GetHeight()) != nullptr;
    for (int i = -1; i <= grid.GetRegionCount(); ++i)
        total += std::strlen(grid.GetRegionName(i, i & 1)) + std::strlen(grid.GetRegionNameOrUnknown(i));
    for (int i = -1; i <= grid.GetCountryCount(); ++i)
        total += std::strlen(grid.GetCountryName(i, 0)) + std::strlen(grid.GetCountryNameOrUnknown(i));
    total +=
        (uint64_t)grid.FindState("OH") + (uint64_t)grid.FindRegion("west") + (uint64_t)grid.FindCountry("");
    total += grid.GetBorders().getUsedSize() + (grid.FindBorder(0x81) != nullptr);
    grid.Clear();
    return total == (uint64_t)-1; // keeps the reads from being optimised away
}
