// Fixtures for the map grid's tests: grid-block bytes written field by field from the file
// layout, a stand-in for the parts of the game the map asks about (cities, the map view's exit
// tables, the scenario's cost percents), and a guard that restores the game's terrain records.
#pragma once

#include "engine/EngineOptions.h"
#include "engine/Game.h"
#include "lib/VersionedArchive.h"
#include "platform/File.h"
#include "world/TileGrid.h"

#include <array>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace tilegrid_test
{

// Little-endian bytes as the map archive stores them.
struct Bytes
{
    std::vector<uint8_t> b;

    Bytes& u8(int v)
    {
        b.push_back((uint8_t)v);
        return *this;
    }
    Bytes& u16(uint32_t v) { return u8(v & 0xFF).u8((v >> 8) & 0xFF); }
    Bytes& u32(uint32_t v) { return u16(v & 0xFFFF).u16(v >> 16); }
    // The archive's string form, short lengths only.
    Bytes& str(const std::string& s)
    {
        u8((int)s.size());
        b.insert(b.end(), s.begin(), s.end());
        return *this;
    }
    Bytes& raw(const std::vector<uint8_t>& more)
    {
        b.insert(b.end(), more.begin(), more.end());
        return *this;
    }
    // One tile record: terrain and variant, and the border mark when there is one.
    Bytes& tile(int terrain, int variant, int border = kNoBorder)
    {
        if (border == kNoBorder) return u8(terrain).u8(variant);
        return u8(terrain | 0x80).u8(variant).u8(border);
    }
};

// A grid block of the current form: size, then the records column by column.
template <class Record> std::vector<uint8_t> gridBlock(uint32_t width, uint32_t height, Record record)
{
    Bytes out;
    out.u32(width).u32(height);
    for (uint32_t x = 0; x < width; ++x)
        for (uint32_t y = 0; y < height; ++y)
            record(out, (int)x, (int)y);
    return out.b;
}

inline std::vector<uint8_t> uniformBlock(uint32_t width, uint32_t height, int terrain, int variant = 1)
{
    return gridBlock(width, height, [&](Bytes& out, int, int) { out.tile(terrain, variant); });
}

inline int readGridBlock(CTileGrid& grid, const std::vector<uint8_t>& bytes,
                         uint32_t version = CVersionedArchive::GetCurrentVersion())
{
    platform::MemFile file(bytes);
    CVersionedArchive archive(&file, platform::Archive::load);
    archive.SetVersion((uint8_t)(version >> 24), (uint8_t)(version >> 16), (uint8_t)(version >> 8),
                       (uint8_t)version);
    return grid.ReadFromArchive(archive);
}

// The cities and exit tables the map asks for, installed for one test.
class TestTileWorld : public CTileWorld
{
public:
    TestTileWorld() { SetTileWorld(this); }
    ~TestTileWorld() override { SetTileWorld(nullptr); }

    // A city with a stand-in object (the tiles only point to it); returns its index.
    int addCity(int region, int state, std::vector<std::pair<int, int>> points)
    {
        TileCityFacts facts;
        facts.id = (int)cities.size();
        facts.region = region;
        facts.state = state;
        for (size_t k = 0; k < points.size() && k < 4; ++k)
        {
            facts.x[k] = points[k].first;
            facts.y[k] = points[k].second;
        }
        cities.push_back(facts);
        objects.emplace_back(new char(0));
        for (size_t i = 0; i < cities.size(); ++i)
            cities[i].city = reinterpret_cast<CCity*>(objects[i].get());
        return facts.id;
    }
    CCity* cityObject(int index) const { return cities[(size_t)index].city; }

    int GetCityCount() const override { return (int)cities.size(); }
    bool GetCityFacts(int index, TileCityFacts& out) const override
    {
        if (index < 0 || index >= (int)cities.size()) return false;
        out = cities[(size_t)index];
        return true;
    }
    bool GetCityFacts(const CCity* city, TileCityFacts& out) const override
    {
        for (const TileCityFacts& facts : cities)
            if (facts.city == city)
            {
                out = facts;
                return true;
            }
        return false;
    }
    const uint8_t* GetTerrainLookupTable(int index) const override
    {
        auto it = tables.find(index);
        return it == tables.end() ? nullptr : it->second.data();
    }
    void DeleteResourceSite(CResourceSite* site) const override { deletedSites.push_back(site); }

    std::vector<TileCityFacts> cities;
    std::vector<std::unique_ptr<char>> objects;
    std::map<int, std::array<uint8_t, kTerrainLookupTableSize>> tables;
    mutable std::vector<CResourceSite*> deletedSites;
};

// Restores the game's terrain records and the figures the tile costs read.
class ScopedTerrainRecords
{
public:
    ScopedTerrainRecords()
    {
        CEngineOptions& options = GetGame().GetEngineOptions();
        std::memcpy(m_pieces, options.terrainPieces, sizeof m_pieces);
        std::memcpy(m_runCosts, options.terrainRunCosts, sizeof m_runCosts);
        m_landMultiplier = options.nLandCostMultiplier;
        plain();
    }
    // Plain terrain for every type: fixed variants, no exit table, cities allowed on land, flat runs.
    // Again after an ini read that brought its own records.
    void plain()
    {
        for (int t = 0; t < kTerrainRecordCount; ++t)
        {
            TerrainTypeRecord& r = GetGame().GetEngineOptions().terrainPieces[t];
            r = TerrainTypeRecord{};
            r.dwType = t;
            r.iExitTable = -1;
            r.fCityAllowed = 1;
            r.fSignpostAllowed = 1;
            r.iTerrainRunType = TERRAIN_RUN_TYPE_FLAT;
        }
    }
    ~ScopedTerrainRecords()
    {
        CEngineOptions& options = GetGame().GetEngineOptions();
        std::memcpy(options.terrainPieces, m_pieces, sizeof m_pieces);
        std::memcpy(options.terrainRunCosts, m_runCosts, sizeof m_runCosts);
        options.nLandCostMultiplier = m_landMultiplier;
    }
    TerrainTypeRecord& operator[](int type) { return GetGame().GetEngineOptions().terrainPieces[type]; }

private:
    TerrainTypeRecord m_pieces[kTerrainRecordCount];
    int32_t m_runCosts[TERRAIN_RUN_TYPE_COUNT];
    int32_t m_landMultiplier;
};

} // namespace tilegrid_test
