// Fuzz target: arbitrary bytes as an archive version (four bytes) and a saved track segment,
// loaded on a 12 x 10 map of grass for a company with a large pool of the one locomotive type,
// then saved and loaded again, put on and taken off the map, and asked for its figures. Seed
// texts of the corpus (annotated hex, see tests/world/TrackSegmentSeeds.h) are decoded first.
// Nothing may crash, overrun or leak; the reader may only answer with its own codes or its
// ledgers'; a record it took must save and load back to the same bytes; a refused record changes
// no company and leaves no atom on the map.
#include "companies/Ledger.h"
#include "companies/Player.h"
#include "companies/PlayerArray.h"
#include "engine/EngineOptions.h"
#include "engine/Game.h"
#include "lib/DebugOptions.h"
#include "lib/Logger.h"
#include "tests/engine/EngineIniText.h"
#include "tests/support/TempDir.h"
#include "tests/world/TrackSegmentSeeds.h"
#include "world/TrackSegment.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

using namespace tilegrid_test;

namespace
{

// Formats every line, so the log paths run too, and keeps none.
class DiscardLogger : public Logger
{
public:
    void write(int, const char*) override {}
};

constexpr int kPool = 1000;

struct FuzzWorld
{
    FuzzWorld()
    {
        TempDir dir;
        WriteWholeFile(dir.file("engine.ini"), EngineIniText());
        CEngineOptions& options = GetGame().GetEngineOptions();
        if (options.ReadFromIni(dir.file("engine.ini").c_str()) != 0) std::abort();
        options.SetMilesPerGameSquare(10);
        terrain[TERRAIN_TYPE_GRASS].iWUToBuildTrackPerTile = 100;
        terrain[TERRAIN_TYPE_GRASS].iCostTrackMaintenance = 3;
        if (readGridBlock(GetGame().GetTileGrid(), uniformBlock(12, 10, TERRAIN_TYPE_GRASS)) != 0)
            std::abort();
        GetGame().m_iGameTime = 72000;
        GetGame().GetPlayerArray().Initialize(kMaxPlayers + 1, 16, 16);
        owner = GetGame().GetPlayerArray().AddNewPlayer();
        if (!owner || owner->m_idleLocos.empty()) std::abort();
    }
    ScopedTerrainRecords terrain;
    CPlayer* owner = nullptr;
};

int atomsOnMap()
{
    int n = 0;
    const CTileGrid& grid = GetGame().GetTileGrid();
    for (int y = 0; y < grid.GetHeight(); ++y)
        for (int x = 0; x < grid.GetWidth(); ++x)
            for (const CTrackAtom* a = grid.GetTileAt(x, y)->GetFirstAtom(); a; a = a->m_pNextOnTile)
                ++n;
    return n;
}

int loadFrom(CTrackSegment& segment, const std::vector<uint8_t>& bytes, uint32_t version)
{
    platform::MemFile file(bytes);
    CVersionedArchive archive(&file, platform::Archive::load);
    archive.SetVersion((uint8_t)(version >> 24), (uint8_t)(version >> 16), (uint8_t)(version >> 8),
                       (uint8_t)version);
    return segment.ReadWriteGameData(archive);
}

std::vector<uint8_t> saveOf(CTrackSegment& segment)
{
    platform::MemFile file;
    CVersionedArchive archive(&file, platform::Archive::store);
    archive.SetVersion(1, 0, 0, 29);
    if (segment.ReadWriteGameData(archive) != 0) std::abort();
    archive.flush();
    return file.data();
}

bool isReaderCode(int code)
{
    return code == 0 || code == LEDGER_FAILED || code == SEGMENT_BAD_RECORD || code == SEGMENT_EXCEPTION ||
           code == SEGMENT_BAD_SLOTS;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static DiscardLogger logger;
    theLogger = &logger;
    static FuzzWorld world;
    theDebugOptions.NUMBER_OF_ERRORS_TO_DISPLAY_ON_SCREEN = -1; // no message boxes

    std::vector<uint8_t> bytes = decodeSeed(data, size);
    uint32_t version = CVersionedArchive::GetCurrentVersion();
    if (bytes.size() >= 4)
    {
        version = (uint32_t)bytes[0] << 24 | (uint32_t)bytes[1] << 16 | (uint32_t)bytes[2] << 8 | bytes[3];
        bytes.erase(bytes.begin(), bytes.begin() + 4);
    }
    CPlayer& owner = *world.owner;
    owner.m_idleLocos[0] = kPool;
    owner.GetSegments().removeAll();

    uint64_t total = 0;
    {
        CTrackSegment segment;
        const int code = loadFrom(segment, bytes, version);
        if (!isReaderCode(code)) std::abort();
        if (code != 0)
        {
            if (owner.m_idleLocos[0] != kPool || owner.GetSegmentCount() != 0) std::abort();
        }
        else
        {
            // What was taken saves and loads back the same.
            const std::vector<uint8_t> saved = saveOf(segment);
            owner.GetSegments().removeAll();
            owner.m_idleLocos[0] = kPool;
            CTrackSegment again;
            if (loadFrom(again, saved, CVersionedArchive::GetCurrentVersion()) != 0) std::abort();
            if (saveOf(again) != saved) std::abort();

            segment.FindBuildFront();
            total += (uint64_t)segment.GetLength() + (uint64_t)segment.GetCostToComplete() +
                     (uint64_t)segment.SumRemainingTunnelWork() + (uint64_t)segment.m_iLocosRated;
            for (int tracks = 0; tracks <= 5; ++tracks)
            {
                int32_t congestion = 0, efficiency = 0, weekly[2] = {}, transit[2] = {};
                segment.ComputeCargoValues(-1, tracks, segment.GetSlots(), &congestion, nullptr, &efficiency,
                                           nullptr, nullptr, transit, nullptr, nullptr, weekly, nullptr,
                                           nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                           nullptr, nullptr);
                total +=
                    (uint64_t)congestion + (uint64_t)efficiency + (uint64_t)weekly[1] + (uint64_t)transit[0];
            }
            for (int i = -1; i <= segment.GetAtomCount(); ++i)
                if (const CTrackAtom* atom = segment.GetAtom(i)) total += (uint64_t)atom->GetLengthFactor();
            segment.AddToCityLists();
            segment.RemoveAtomsFromTiles();
        }
        if (atomsOnMap() != 0) std::abort();
    }
    owner.GetSegments().removeAll();
    return total == (uint64_t)-1; // keeps the figures from being optimised away
}
