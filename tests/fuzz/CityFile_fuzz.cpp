// Fuzz target: arbitrary text as the map's city text file, read by the city array over a small
// map of its own, then linked, filled with regions, checked and queried as the map loader does,
// and parsed by a few city sets; the map generator's reading of the same text must find the same
// cities. Nothing may crash, overrun or leak; every neighbour the reader builds must be a city
// that lists this one back.
#include "app/shell/VaspApp.h"
#include "engine/EngineOptions.h"
#include "engine/Game.h"
#include "lib/DebugOptions.h"
#include "lib/Logger.h"
#include "lib/PacketQueue.h"
#include "tests/support/TempDir.h"
#include "tests/world/TileGridFixture.h"
#include "tools/datakit/CityFile.h"
#include "world/CitySet.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace
{

class DiscardLogger : public Logger
{
public:
    void write(int, const char*) override {}
};

struct FuzzWorld
{
    FuzzWorld()
    {
        CEngineOptions& options = GetGame().GetEngineOptions();
        options.nMilesPerGameSquare = 10;
        options.nLayTrackMaximumDistance = 60;
        terrain[TERRAIN_TYPE_SWAMP].fCityAllowed = 0;
        path = dir.file("fuzz.pmp");
        // 16 x 12: grass, a swamp, ocean down column 13.
        grid = tilegrid_test::gridBlock(16, 12,
                                        [](tilegrid_test::Bytes& out, int x, int y)
                                        {
                                            const int t = x == 13              ? TERRAIN_TYPE_OCEAN
                                                          : (x == 4 && y == 4) ? TERRAIN_TYPE_SWAMP
                                                                               : TERRAIN_TYPE_GRASS;
                                            out.tile(t, 1);
                                        });
    }
    tilegrid_test::ScopedTerrainRecords terrain;
    TempDir dir;
    std::string path;
    std::vector<uint8_t> grid;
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
    static FuzzWorld world;
    theLogger = &logger;
    theDebugOptions.NUMBER_OF_ERRORS_TO_DISPLAY_ON_SCREEN = -1;

    CGame& game = GetGame();
    game.InstallTileWorld();
    CCityArray& cities = game.GetCityArray();
    CTileGrid& grid = game.GetTileGrid();
    cities.DeleteAll();
    if (tilegrid_test::readGridBlock(grid, world.grid) != 0) std::abort();

    const std::string text((const char*)data, size);
    WriteWholeFile(world.path, text);
    if (cities.ReadFromTextFile(world.path.c_str()) != 0) std::abort();

    // The map generator must see the same city lines.
    CityFile seen;
    Diagnostics messages;
    parseCityFile(text, "fuzz.pmp", seen, messages);
    if ((int)seen.cities.size() != cities.GetCount()) std::abort();
    for (int i = 0; i < cities.GetCount(); ++i)
    {
        const CCity* city = cities.GetCity(i);
        const CityRecord& record = seen.cities[(size_t)i];
        if (record.abbreviation != city->GetAbbreviation() || record.tiles[0][0] != city->GetTileX(0) ||
            record.tiles[3][1] != city->GetTileY(3))
            std::abort();
    }

    grid.LinkCitiesToTiles(GetTileWorld());
    grid.AssignRegions();
    cities.ComputeTrackCapacities();
    grid.VerifySize();
    uint64_t total = (uint64_t)cities.CheckDuplicates();

    for (int i = 0; i < cities.GetCount(); ++i)
    {
        const CCity* city = cities.GetCity(i);
        if (!city) std::abort(); // the reader leaves no empty slot
        for (int k = 0; k < kCityNeighbourCount; ++k)
        {
            const uint16_t id = city->GetNeighbour(k);
            if (id == kNoCity) continue;
            const CCity* other = cities.GetCity(id);
            if (!other || !other->HasNeighbour((uint16_t)i) || id == i) std::abort();
        }
        total += (uint64_t)city->GetSizeForYear(1790 + 7 * i) + city->GetTrackCapacity() + city->GetFlags();
        total += (uint64_t)city->GetFootprintImageId() + std::strlen(city->GetStateText());
        total += std::strlen(city->GetDisplayName(i % 12)) + city->GetAccessLevel();
        total += (uint64_t)city->GetPortIconOffsetX() + city->GetIllegalPartners().size();
        total += game.GetCityIdAt(city->GetTileX(0), city->GetTileY(0));
    }
    total += grid.GetBorders().getUsedSize();

    static const char* const sets[] = {
        "%CITY: AAA, BBB,,ccc", "%!CITY:", "%(0, 0, 8, 8) PORT", "%!East", "%USA", "@AAA", "%(1,2"};
    for (const char* spec : sets)
    {
        CCitySet set;
        set.SetString(spec, nullptr);
        set.ParseString();
        for (int i = 0; i < cities.GetCount(); ++i)
            total += set.Contains(cities.GetCity(i));
        set.dump();
    }

    drain(GetApp().GetUIUpdateQueue());
    drain(GetApp().GetAIQueue());
    return total == (uint64_t)-1;
}
