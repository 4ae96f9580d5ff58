// Fixtures for the track tests: the city game's small grass map (ten miles a square) with the
// engine figures of the test main ini, plain terrain whose costs a test can read off, the year
// 1850, a player array with companies, and helpers that lay routes as path cells and save or
// load segments. Everything the tests change is put back afterwards.
#pragma once

#include "companies/Player.h"
#include "companies/PlayerArray.h"
#include "engine/EngineOptions.h"
#include "engine/Game.h"
#include "lib/VersionedArchive.h"
#include "platform/File.h"
#include "tests/engine/EngineIniText.h"
#include "tests/world/CityFixture.h"
#include "world/TrackAtom.h"
#include "world/TrackCostTotals.h"
#include "world/TrackSegment.h"
#include "world/TrackSegmentArray.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace track_test
{

// Grass costs per tile: work, land and the running cost of the flat run type.
constexpr int32_t kGrassWork = 100;
constexpr int32_t kGrassLand = 1000;
constexpr int32_t kGrassMaintenance = 3;
constexpr int32_t kFlatRunCost = 40;
constexpr int32_t kYear1850 = 50 * 1440;

// A path cell: the step's direction, and the tunnel flag of the tile entered.
inline uint16_t cell(int direction, bool tunnel = false)
{
    return (uint16_t)(direction | (tunnel ? 1 << kPathCellTunnelShift : 0));
}

class TrackGame : public city_test::CityGame
{
protected:
    void SetUp() override
    {
        CityGame::SetUp();
        CEngineOptions& options = GetGame().GetEngineOptions();
        CEngineOptions::Copy(m_savedOptions, options);
        {
            const std::string path = dir.file("engine.ini");
            WriteWholeFile(path, EngineIniText());
            ScopedCaptureLogger quiet;
            ASSERT_EQ(options.ReadFromIni(path.c_str()), 0);
        }
        options.SetMilesPerGameSquare(10);
        terrain.plain();
        terrain[TERRAIN_TYPE_GRASS].iWUToBuildTrackPerTile = kGrassWork;
        terrain[TERRAIN_TYPE_GRASS].iCostToBuyROWPerTile = kGrassLand;
        terrain[TERRAIN_TYPE_GRASS].iCostTrackMaintenance = kGrassMaintenance;
        options.nLandCostMultiplier = 100;
        options.terrainRunCosts[TERRAIN_RUN_TYPE_FLAT] = kFlatRunCost;
        GetGame().m_iGameTime = kYear1850;
        players().Initialize(kMaxPlayers + 1, 16, 16);
        GetGame().InstallTrackWorlds();
        drainQueues();
    }
    void TearDown() override
    {
        segments().DeleteAll();
        players().RemoveAll();
        GetGame().m_iGameTime = 0;
        CEngineOptions::Copy(GetGame().GetEngineOptions(), m_savedOptions);
        CityGame::TearDown();
    }

    static CTrackSegmentArray& segments() { return GetGame().GetTrackSegmentArray(); }
    static CPlayerArray& players() { return GetGame().GetPlayerArray(); }
    static CTile* tile(int x, int y) { return GetGame().GetTileGrid().GetTileAt(x, y); }

    // Reads the engine options again from the text, for a test's own locomotive types, keeping the
    // fixture's plain terrain and its miles per square.
    void readEngineOptionsKeepingTerrain(const std::string& text, const char* fileName)
    {
        CEngineOptions& options = GetGame().GetEngineOptions();
        TerrainTypeRecord pieces[kTerrainRecordCount];
        std::memcpy(pieces, options.terrainPieces, sizeof pieces);
        int32_t runCosts[TERRAIN_RUN_TYPE_COUNT];
        std::memcpy(runCosts, options.terrainRunCosts, sizeof runCosts);
        const std::string path = dir.file(fileName);
        WriteWholeFile(path, text);
        {
            ScopedCaptureLogger quiet;
            EXPECT_EQ(options.ReadFromIni(path.c_str()), 0);
        }
        options.SetMilesPerGameSquare(10);
        std::memcpy(options.terrainPieces, pieces, sizeof pieces);
        std::memcpy(options.terrainRunCosts, runCosts, sizeof runCosts);
    }

    CPlayer* addPlayer(const char* name = "Ann")
    {
        CPlayer* p = players().AddNewPlayer();
        EXPECT_NE(p, nullptr);
        if (p) p->SetName(name);
        return p;
    }

    // A segment of the owner along the cells from (x, y).
    static CTrackSegment* lay(int owner, int x, int y, const std::vector<uint16_t>& cells, uint32_t flags = 0)
    {
        int ex = x, ey = y;
        for (uint16_t c : cells)
            GetNeighbourCell(ex, ey, ex, ey, c & 0xFF);
        TrackCostTotals totals;
        return segments().CreateSegment(owner, x, y, ex, ey, totals, (int)cells.size(), cells.data(), "test",
                                        flags, 0);
    }

    // The number of atoms on every tile of the map.
    static int atomsOnMap()
    {
        int n = 0;
        const CTileGrid& grid = GetGame().GetTileGrid();
        for (int y = 0; y < grid.GetHeight(); ++y)
            for (int x = 0; x < grid.GetWidth(); ++x)
                for (const CTrackAtom* a = grid.GetTileAt(x, y)->GetFirstAtom(); a; a = a->m_pNextOnTile)
                    ++n;
        return n;
    }

    static std::vector<uint8_t> save(CTrackSegment& segment)
    {
        platform::MemFile file;
        CVersionedArchive archive(&file, platform::Archive::store);
        archive.SetVersion(1, 0, 0, 29);
        EXPECT_EQ(segment.ReadWriteGameData(archive), 0);
        archive.flush();
        return file.data();
    }
    static int load(CTrackSegment& segment, const std::vector<uint8_t>& bytes,
                    uint32_t version = CVersionedArchive::GetCurrentVersion())
    {
        platform::MemFile file(bytes);
        CVersionedArchive archive(&file, platform::Archive::load);
        archive.SetVersion((uint8_t)(version >> 24), (uint8_t)(version >> 16), (uint8_t)(version >> 8),
                           (uint8_t)version);
        return segment.ReadWriteGameData(archive);
    }

private:
    CEngineOptions m_savedOptions;
};

} // namespace track_test
