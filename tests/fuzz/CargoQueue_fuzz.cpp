// Fuzz target: arbitrary bytes as an archive version (four bytes) and a saved cargo queue, also read
// as a single saved cargo, on a small world of four cities and two companies. Seed texts of the
// corpus (annotated hex, see tests/world/CargoSeeds.h) are decoded first. Nothing may crash, overrun
// or leak; the readers may only answer with their own codes; a queue they took must count its cars,
// save and load back to the same bytes, and survive being taken from, purged and delivered.
#include "companies/PlayerArray.h"
#include "engine/EngineOptions.h"
#include "engine/Game.h"
#include "lib/DebugOptions.h"
#include "lib/Logger.h"
#include "platform/File.h"
#include "tests/world/CityFixture.h"
#include "tests/world/TileGridSeeds.h"
#include "world/Cargo.h"
#include "world/CargoQueue.h"
#include "world/CityArray.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace
{

// Formats every line, so the log paths run too, and keeps none.
class DiscardLogger : public Logger
{
public:
    void write(int, const char*) override {}
};

struct FuzzWorld
{
    FuzzWorld()
    {
        GetGame().GetEngineOptions().nMilesPerGameSquare = 10;
        GetGame().InstallTileWorld();
        if (tilegrid_test::readGridBlock(GetGame().GetTileGrid(),
                                         tilegrid_test::uniformBlock(12, 10, TERRAIN_TYPE_GRASS)) != 0)
            std::abort();
        using city_test::simpleCity;
        const std::string text = city_test::cityFile({simpleCity("AAA", 1, 2), simpleCity("BBB", 2, 2),
                                                      simpleCity("CCC", 4, 2), simpleCity("DDD", 7, 2)});
        TempDir dir;
        WriteWholeFile(dir.file("cities.pmp"), text);
        GetGame().GetCityArray().ReadFromTextFile(dir.file("cities.pmp").c_str());
        if (GetGame().GetCityArray().GetCount() != 4) std::abort();
        GetGame().m_iGameTime = 72000;
        GetGame().GetPlayerArray().Initialize(kMaxPlayers + 1, 16, 16);
        for (int i = 0; i < 2; ++i)
            if (!GetGame().GetPlayerArray().AddNewPlayer()) std::abort();
    }
    tilegrid_test::ScopedTerrainRecords terrain;
};

CVersionedArchive* loading(platform::MemFile& file, uint32_t version)
{
    auto* archive = new CVersionedArchive(&file, platform::Archive::load);
    archive->SetVersion((uint8_t)(version >> 24), (uint8_t)(version >> 16), (uint8_t)(version >> 8),
                        (uint8_t)version);
    return archive;
}

std::vector<uint8_t> saveOf(CCargoQueue& queue)
{
    platform::MemFile file;
    CVersionedArchive archive(&file, platform::Archive::store);
    archive.SetVersion(1, 0, 0, 29);
    if (queue.ReadWriteGameData(archive) != 0) std::abort();
    archive.flush();
    return file.data();
}

bool isReaderCode(int code)
{
    return code == 0 || code == 1 || code == CARGO_BAD_RECORD || code == CARGO_READ_EXCEPTION;
}

int32_t carsIn(const CCargoQueue& queue)
{
    int32_t cars = 0;
    for (const CLinkedQueueItem* item = queue.GetHead(); item; item = item->m_pNext)
        cars += static_cast<const CCargo*>(item)->m_cQuantity;
    return cars;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static DiscardLogger logger;
    theLogger = &logger;
    theCrashLogger = &logger;
    static FuzzWorld world;
    theDebugOptions.NUMBER_OF_ERRORS_TO_DISPLAY_ON_SCREEN = -1; // no message boxes

    std::vector<uint8_t> bytes = tilegrid_test::decodeSeed(data, size);
    uint32_t version = CVersionedArchive::GetCurrentVersion();
    if (bytes.size() >= 4)
    {
        version = (uint32_t)bytes[0] << 24 | (uint32_t)bytes[1] << 16 | (uint32_t)bytes[2] << 8 | bytes[3];
        bytes.erase(bytes.begin(), bytes.begin() + 4);
    }

    {
        // The same bytes as one cargo record.
        platform::MemFile file(bytes);
        CVersionedArchive* archive = loading(file, version);
        CCargo* cargo = new CCargo;
        const int code = cargo->ReadWriteGameData(*archive);
        if (!isReaderCode(code)) std::abort();
        if (code == 0 && cargo->m_cQuantity < 1) std::abort();
        delete cargo;
        delete archive;
    }

    uint64_t total = 0;
    {
        CCargoQueue queue;
        platform::MemFile file(bytes);
        CVersionedArchive* archive = loading(file, version);
        const int code = queue.ReadWriteGameData(*archive);
        delete archive;
        if (!isReaderCode(code)) std::abort();
        if (queue.GetCargoCount() != carsIn(queue)) std::abort();
        if (code == 0)
        {
            // What was taken saves and loads back the same.
            const std::vector<uint8_t> saved = saveOf(queue);
            CCargoQueue again;
            platform::MemFile savedFile(saved);
            CVersionedArchive* reread = loading(savedFile, CVersionedArchive::GetCurrentVersion());
            if (again.ReadWriteGameData(*reread) != 0) std::abort();
            delete reread;
            if (saveOf(again) != saved) std::abort();

            // Taken from, purged at a city, delivered: the counts stay true.
            CCargoQueue moved;
            total += (uint64_t)queue.TakeCargo(&moved, 5, 8);
            if (queue.GetCargoCount() != carsIn(queue) || moved.GetCargoCount() != carsIn(moved))
                std::abort();
            queue.PurgeExpiredCargo(0);
            again.PurgeExpiredCargo(3);
            if (queue.GetCargoCount() != carsIn(queue) || again.GetCargoCount() != carsIn(again))
                std::abort();
            while (CCargo* cargo = static_cast<CCargo*>(moved.Pop()))
            {
                cargo->Deliver();
                total += (uint64_t)CCargo::ComputeRate(cargo->GetClass(), 0, cargo->m_tExpirationAge, 10);
                delete cargo;
            }
        }
    }
    // Every record and handover array went back to its arena.
    if (CCargo::GetHeapStats(false).blocks != 0 || CCargo::GetHeapStats(true).blocks != 0) std::abort();
    return total == (uint64_t)-1; // keeps the figures from being optimised away
}
