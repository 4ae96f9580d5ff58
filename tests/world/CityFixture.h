// Fixtures for the city tests: city text files written line by line in the file's own format, and
// a game with a small map of grass, the engine figures the cities read (ten miles a square, track
// up to fifty miles) and its queues emptied before and afterwards.
#pragma once

#include "app/shell/VaspApp.h"
#include "engine/EngineOptions.h"
#include "engine/Game.h"
#include "lib/PacketQueue.h"
#include "tests/support/CaptureLogger.h"
#include "tests/support/TempDir.h"
#include "tests/world/TileGridFixture.h"
#include "world/CityArray.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

namespace city_test
{

// One city line of 39 fields; the decades default to unknown.
struct CityText
{
    std::string name;
    std::string shortName;
    std::string key;
    std::string state = "OH";
    std::string region = "East";
    std::string country = "USA";
    int smallNumber = 0;
    std::vector<int> tiles;   // x0 y0 [x1 y1 ...]
    std::vector<int> decades; // up to 21, the rest -1
    std::string letters = "-";
    std::string tail; // after the letters, e.g. a port icon offset
};

inline std::string cityLine(const CityText& c)
{
    std::string line = c.name + " " + (c.shortName.empty() ? c.name : c.shortName) + " " + c.key + " " +
                       c.state + " " + std::to_string(c.smallNumber) + " " + c.region + " " + c.country +
                       " x";
    for (size_t i = 0; i < 8; ++i)
        line += " " + std::to_string(i < c.tiles.size() ? c.tiles[i] : -1);
    line += " y";
    for (size_t i = 0; i < 21; ++i)
        line += " " + std::to_string(i < c.decades.size() ? c.decades[i] : -1);
    line += " " + c.letters;
    if (!c.tail.empty()) line += " " + c.tail;
    return line;
}

// A table section: the header with the row count, each row's three names and three empty word
// lists.
inline std::string tableSection(const char* header, const std::vector<std::string>& keys)
{
    std::string text = std::string(header) + " " + std::to_string(keys.size()) + "\n";
    for (const std::string& key : keys)
        text +=
            "\"" + key + "\" \"" + key + " form 0\" \"" + key + " form 1\"\n words 0\n words 0\n words 0\n";
    return text;
}

// The first line and the three tables every test file starts with. State 0 is a placeholder: the
// map check refuses a city in it.
inline std::string fileHead()
{
    return "NORM test map\n" + tableSection("[COUNTRIES]", {"USA", "CAN"}) +
           tableSection("[REGIONS]", {"East", "West"}) + tableSection("[STATES]", {"NONE", "OH", "PA", "ON"});
}

// A city named after its key on one tile.
inline CityText simpleCity(const std::string& key, int x, int y)
{
    CityText c;
    c.name = key + "_city";
    c.shortName = key;
    c.key = key;
    c.tiles = {x, y};
    return c;
}

inline std::string cityFile(const std::vector<CityText>& cities, const std::string& after = "")
{
    std::string text = fileHead();
    for (const CityText& c : cities)
        text += cityLine(c) + "\n";
    return text + after;
}

// One record of the old city block, field by field.
struct OldCity
{
    uint16_t id = 0;
    uint8_t region = 0, country = 0, state = 1, low = 0, letters = 0;
    int16_t x[4] = {-1, -1, -1, -1}, y[4] = {-1, -1, -1, -1};
    int16_t population = 0;
    std::vector<int16_t> decades;
    std::vector<uint16_t> illegal, mandatory;
    std::string name, shortName, key;

    void write(tilegrid_test::Bytes& out) const
    {
        out.u16(id).u8(region).u8(country).u8(state).u8(low).u8(letters).u8(0).u8(0).u8(0);
        for (int16_t v : x)
            out.u16((uint16_t)v);
        for (int16_t v : y)
            out.u16((uint16_t)v);
        out.u16((uint16_t)population);
        for (size_t i = 0; i < 21; ++i)
            out.u16((uint16_t)(i < decades.size() ? decades[i] : -1));
        out.u16((uint16_t)illegal.size()).u16((uint16_t)mandatory.size());
        for (uint16_t v : illegal)
            out.u16(v);
        for (uint16_t v : mandatory)
            out.u16(v);
        out.str(name).str(shortName).str(key);
    }
};

inline void drainQueue(CPacketQueue& queue)
{
    while (CPacket* p = queue.Pop())
        delete p;
}

// The game with a map of width x height tiles of grass and no cities; everything it changes is
// put back afterwards.
class CityGame : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CEngineOptions& options = GetGame().GetEngineOptions();
        m_savedMiles = options.nMilesPerGameSquare;
        m_savedMaxDistance = options.nLayTrackMaximumDistance;
        m_savedStationNew = options.nStationCostNew;
        m_savedStationAddl = options.nStationCostAddl;
        std::memcpy(m_savedThresholds, options.nCG_PopulationThresholds, sizeof m_savedThresholds);
        options.nMilesPerGameSquare = 10;
        options.nLayTrackMaximumDistance = 50;
        GetGame().InstallTileWorld();
        GetGame().GetCityArray().DeleteAll();
        loadGrid(12, 10);
        drainQueues();
        drainRequestsAndActions();
    }
    void TearDown() override
    {
        GetGame().GetCityArray().DeleteAll();
        GetGame().GetTileGrid().Clear();
        GetGame().GetTileGrid().GetBorders().deleteAll();
        CEngineOptions& options = GetGame().GetEngineOptions();
        options.nMilesPerGameSquare = m_savedMiles;
        options.nLayTrackMaximumDistance = m_savedMaxDistance;
        options.nStationCostNew = m_savedStationNew;
        options.nStationCostAddl = m_savedStationAddl;
        std::memcpy(options.nCG_PopulationThresholds, m_savedThresholds, sizeof m_savedThresholds);
        drainQueues();
        drainRequestsAndActions();
    }

    static void drainQueues()
    {
        drainQueue(GetApp().GetUIUpdateQueue());
        drainQueue(GetApp().GetAIQueue());
    }
    // What one test left requested (a railroad name for a segment's new owner, say) is not the
    // next test's.
    static void drainRequestsAndActions()
    {
        drainQueue(GetApp().GetRequestQueue());
        drainQueue(GetApp().GetActionQueue());
    }
    void loadGrid(int width, int height, int terrain = TERRAIN_TYPE_GRASS)
    {
        ASSERT_EQ(tilegrid_test::readGridBlock(
                      GetGame().GetTileGrid(),
                      tilegrid_test::uniformBlock((uint32_t)width, (uint32_t)height, terrain)),
                  0);
    }
    // Reads the text as the game's city file.
    void readCities(const std::string& text, const std::string& fileName = "cities.pmp")
    {
        const std::string path = dir.file(fileName);
        WriteWholeFile(path, text);
        EXPECT_EQ(cities().ReadFromTextFile(path.c_str()), 0);
    }
    static CCityArray& cities() { return GetGame().GetCityArray(); }
    static CCity* city(const char* key) { return GetGame().FindCityByName(key); }
    // The city's neighbour list becomes exactly these keys, in order; the rest empty.
    static void setNeighbours(const char* key, std::initializer_list<const char*> others)
    {
        CCity* c = city(key);
        ASSERT_NE(c, nullptr);
        for (int k = 0; k < kCityNeighbourCount; ++k)
            c->SetNeighbour(k, kNoCity);
        int k = 0;
        for (const char* other : others)
        {
            ASSERT_NE(city(other), nullptr) << other;
            c->SetNeighbour(k++, city(other)->GetId());
        }
    }
    // The neighbour list as ids, empty slots left out, in list order.
    static std::vector<int> neighbours(const CCity* c)
    {
        std::vector<int> out;
        for (int k = 0; c && k < kCityNeighbourCount; ++k)
            if (c->GetNeighbour(k) != kNoCity) out.push_back(c->GetNeighbour(k));
        return out;
    }
    // The updates posted to the user interface since the last call: id and first payload word.
    static std::vector<std::pair<int, uint32_t>> popUpdates()
    {
        std::vector<std::pair<int, uint32_t>> out;
        while (CPacket* p = GetApp().GetUIUpdateQueue().Pop())
        {
            uint32_t value = 0;
            if (p->GetSize() >= kPacketHeaderSize + 4) std::memcpy(&value, p->GetPayload(), 4);
            out.push_back({p->GetType(), value});
            delete p;
        }
        drainQueue(GetApp().GetAIQueue());
        return out;
    }
    std::vector<std::string> errorLines()
    {
        std::vector<std::string> out;
        for (const CapturedLine& line : log->lines())
            if (line.level == LOG_ERROR) out.push_back(line.text);
        return out;
    }

    ScopedCaptureLogger log;
    tilegrid_test::ScopedTerrainRecords terrain;
    TempDir dir;

private:
    int32_t m_savedMiles = 0, m_savedMaxDistance = 0, m_savedStationNew = 0, m_savedStationAddl = 0;
    int32_t m_savedThresholds[2][10] = {};
};

} // namespace city_test
