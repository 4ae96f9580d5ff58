// Fuzz target: arbitrary bytes as a map archive, loaded by the game's map loader beside a fixed
// city text file, then the loaded world queried. Seed texts of the corpus (annotated hex, see
// tests/world/MapArchiveSeeds.h) are decoded first. Nothing may crash, overrun or leak, the loader
// may only answer with its own codes and its readers', and what it keeps must agree with itself.
#include "app/shell/VaspApp.h"
#include "engine/EngineOptions.h"
#include "engine/Game.h"
#include "engine/GameOptions.h"
#include "lib/DebugOptions.h"
#include "lib/Logger.h"
#include "lib/PacketQueue.h"
#include "tests/support/TempDir.h"
#include "tests/world/MapArchiveSeeds.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace
{

// Formats every line, so the log paths run too, and keeps none.
class DiscardLogger : public Logger
{
public:
    void write(int, const char*) override {}
};

struct FuzzMap
{
    FuzzMap()
    {
        CEngineOptions& options = GetGame().GetEngineOptions();
        options.nMilesPerGameSquare = 10;
        options.nLayTrackMaximumDistance = 50;
        terrain[TERRAIN_TYPE_SWAMP].fCityAllowed = 0;
        terrain[TERRAIN_TYPE_GRASS].cRandomSubtypes = 3;
        terrain[TERRAIN_TYPE_GRASS].iExitTable = 0;
        uint8_t table[kTerrainLookupTableSize];
        for (int k = 0; k < kTerrainLookupTableSize; ++k)
            table[k] = (uint8_t)(k * 37);
        GetGame().AddTerrainLookupTable(table);
        cityPath = dir.file("fuzz.pmp");
        mapPath = dir.file("fuzz.gmp");
        WriteWholeFile(cityPath, mapload_seeds::seedCityText());
    }
    tilegrid_test::ScopedTerrainRecords terrain;
    TempDir dir;
    std::string cityPath, mapPath;
};

void drain(CPacketQueue& queue)
{
    while (CPacket* p = queue.Pop())
        delete p;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static DiscardLogger logger;
    static FuzzMap fuzzMap;
    theLogger = &logger;
    theDebugOptions.NUMBER_OF_ERRORS_TO_DISPLAY_ON_SCREEN = -1; // no message boxes

    const std::vector<uint8_t> bytes = tilegrid_test::decodeSeed(data, size);
    WriteWholeFile(fuzzMap.mapPath, std::string(bytes.begin(), bytes.end()));

    CGame& game = GetGame();
    const int result = game.LoadMap(fuzzMap.mapPath.c_str(), fuzzMap.cityPath.c_str(), true);
    switch (result)
    {
    case 0:
    case MAPLOAD_NOT_A_MAP:
    case MAPLOAD_SHORT_HEADER:
    case MAPLOAD_VERIFY_FAILED:
    case TILEGRID_TRUNCATED:
    case TILEGRID_BAD_SIZE:
    case CITYBLOCK_BAD_COUNT:
        break;
    default:
        std::abort();
    }

    uint64_t total = game.GetMapVersion() + game.GetGameOptions().MapChecksum;
    const std::vector<uint8_t>& image = game.GetMapImage();
    if (!image.empty())
    {
        const int64_t rowBytes = ((int64_t)game.GetMapImageWidth() + 3) / 4 * 12;
        if ((int64_t)image.size() != rowBytes * game.GetMapImageHeight()) std::abort();
        total += image.front() + image.back();
    }
    CCityArray& cities = game.GetCityArray();
    for (int i = 0; i < cities.GetCount(); ++i)
    {
        const CCity* city = cities.GetCity(i);
        if (!city) continue;
        total += (uint64_t)city->GetSizeForYear(1800 + i * 13) + city->GetTrackCapacity();
        total += (uint64_t)city->GetFootprintImageId() + std::strlen(city->GetStateText());
        total += (uint64_t)city->DistanceTo(0) + (uint64_t)city->GetStationCost(i % 7);
        for (int k = 0; k < kCityNeighbourCount; ++k)
        {
            const uint16_t id = city->GetNeighbour(k);
            if (id != kNoCity && !cities.GetCity(id)) std::abort(); // a neighbour is always a city
            total += id;
        }
        total += game.GetCityIdAt(city->GetTileX(0), city->GetTileY(0));
    }
    CTileGrid& grid = game.GetTileGrid();
    for (int y = 0; y < grid.GetHeight(); y += 3)
        for (int x = 0; x < grid.GetWidth(); x += 3)
            total += grid.GetTileAt(x, y)->GetRegion() + (uint64_t)grid.GetTileAt(x, y)->GetCityId();
    total += grid.GetBorders().getUsedSize();

    // The identity alone, then nothing of the map is left.
    if (game.LoadMap(fuzzMap.mapPath.c_str(), fuzzMap.cityPath.c_str(), false) != 0) std::abort();
    if (cities.GetCount() != 0 || grid.GetWidth() != 0) std::abort();
    drain(GetApp().GetUIUpdateQueue());
    drain(GetApp().GetAIQueue());
    return total == (uint64_t)-1; // keeps the reads from being optimised away
}
