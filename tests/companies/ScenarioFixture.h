// Fixtures for the scenario tests: scenario files written as text and read by the game's reader,
// a capturing logger whose scenario categories log everything, and a small map (regions East and
// West, countries USA and CAN) for the tests that bind a scenario. Everything the tests change in
// the game (its scenario, clock, start tick, session kind) is put back afterwards.
#pragma once

#include "companies/Scenario.h"
#include "engine/Game.h"
#include "lib/Logger.h"
#include "tests/support/CaptureLogger.h"
#include "tests/support/TempDir.h"
#include "tests/world/CityFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace scenario_test
{

// Every category logs at the information level.
inline void DefineAllCategories(CaptureLogger& logger)
{
    logger.setCategoryCount(LOGCAT_COUNT);
    for (int i = 0; i < LOGCAT_COUNT; ++i)
        logger.defineCategory(i, g_LogCategoryNames[i], LOG_INFO);
}

// The lines at the level or more severe (error 1, warning 2).
inline std::vector<std::string> LinesUpTo(const CaptureLogger& logger, int level)
{
    std::vector<std::string> out;
    for (const CapturedLine& line : logger.lines())
        if (line.level <= level) out.push_back(line.text);
    return out;
}

// What the game's own state was before a test.
struct SavedGame
{
    SavedGame()
    {
        CGame& game = GetGame();
        time = game.m_iGameTime;
        start = game.m_iStartTime;
        kind = game.m_iSessionKind;
        state = game.m_iEngineState;
        scenario.Assign(*game.GetScenario());
    }
    ~SavedGame()
    {
        CGame& game = GetGame();
        game.m_iGameTime = time;
        game.m_iStartTime = start;
        game.m_iSessionKind = kind;
        game.m_iEngineState = state;
        game.GetScenario()->Assign(scenario);
    }
    uint32_t time;
    int32_t start;
    int32_t kind;
    int32_t state;
    CScenario scenario;
};

inline void SetYear(int year)
{
    GetGame().m_iGameTime = (uint32_t)(year - 1800) * 1440;
}

class ScenarioTest : public ::testing::Test
{
protected:
    ScenarioTest() { DefineAllCategories(*log); }

    // Writes the text as a scenario file and reads it.
    int read(CScenario& scenario, const std::string& text, const std::string& name = "test.scn")
    {
        m_path = dir.file(name);
        WriteWholeFile(m_path, text);
        return scenario.ReadFromIni(m_path.c_str());
    }
    const std::string& path() const { return m_path; }
    std::vector<std::string> warnings() { return LinesUpTo(*log, LOG_WARNING); }

    SavedGame saved;
    ScopedCaptureLogger log;
    TempDir dir;

private:
    std::string m_path;
};

// The city fixture's map with six cities: NYC, PHL and BOS in the East (USA), CHI in the West
// (USA), TOR and MTL in the West (CAN).
class ScenarioMapTest : public city_test::CityGame
{
protected:
    void SetUp() override
    {
        city_test::CityGame::SetUp();
        DefineAllCategories(*log);
        using city_test::simpleCity;
        city_test::CityText nyc = simpleCity("NYC", 1, 1), phl = simpleCity("PHL", 3, 1),
                            bos = simpleCity("BOS", 1, 3);
        city_test::CityText chi = simpleCity("CHI", 8, 1), tor = simpleCity("TOR", 8, 5),
                            mtl = simpleCity("MTL", 10, 7);
        chi.region = tor.region = mtl.region = "West";
        tor.country = mtl.country = "CAN";
        tor.state = mtl.state = "ON";
        readCities(city_test::cityFile({nyc, phl, bos, chi, tor, mtl}));
        GetGame().GetTileGrid().LinkCitiesToTiles(GetTileWorld());
    }

    int read(CScenario& scenario, const std::string& text)
    {
        const std::string file = dir.file("test.scn");
        WriteWholeFile(file, text);
        return scenario.ReadFromIni(file.c_str());
    }
    std::vector<std::string> warnings() { return LinesUpTo(*log, LOG_WARNING); }
    static int cityId(const char* key) { return GetGame().GetCityIdByName(key); }

    SavedGame saved;
};

} // namespace scenario_test
