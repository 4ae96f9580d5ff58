// The default map as the game loads it: maps/na_standard.gmp and na_standard.pmp of the game
// folder the build makes, read by the map loader with the engine options of the folder's zelto.ini.
// It must load and verify without a single error: every city on land that allows one, in a known
// state, joined to the rest, inside its own region.
#include "app/shell/VaspApp.h"
#include "engine/EngineOptions.h"
#include "engine/Game.h"
#include "engine/GameOptions.h"
#include "lib/PacketQueue.h"
#include "tests/support/CaptureLogger.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace
{

TEST(NaStandardLoad, TheDefaultMapLoadsAndVerifiesWithNoError)
{
    const std::string game = VELMARCH_GAME_DIR;
    const std::string mapPath = game + "/maps/na_standard.gmp";
    const std::string cityPath = game + "/maps/na_standard.pmp";
    const std::string iniPath = game + "/GameData/zelto.ini";
    if (!std::filesystem::exists(mapPath) || !std::filesystem::exists(cityPath))
        GTEST_SKIP()
            << "the default map is not in the game folder (" << mapPath
            << "): data/maps/na_standard.terrain or na_standard.pmp is missing, so the build made none";

    ScopedCaptureLogger log;
    CEngineOptions saved;
    CEngineOptions::Copy(saved, GetGame().GetEngineOptions());
    ASSERT_EQ(GetGame().GetEngineOptions().ReadFromIni(iniPath.c_str()), 0);

    const int result = GetGame().LoadMap(mapPath.c_str(), cityPath.c_str(), true);
    std::string errors;
    for (const CapturedLine& line : log->lines())
        if (line.level == LOG_ERROR) errors += line.text + "\n";
    EXPECT_EQ(result, 0) << errors;
    EXPECT_EQ(errors, "");

    const CCityArray& cities = GetGame().GetCityArray();
    CTileGrid& grid = GetGame().GetTileGrid();
    EXPECT_GT(cities.GetCount(), 100);
    EXPECT_GT(grid.GetWidth(), 100);
    EXPECT_EQ(GetGame().GetMapImageWidth(), grid.GetWidth());
    EXPECT_EQ(GetGame().GetMapImageHeight(), grid.GetHeight());
    EXPECT_NE(GetGame().GetGameOptions().MapChecksum, 0u);
    EXPECT_TRUE(log->contains("CalcCities all connected"));
    for (int i = 0; i < cities.GetCount(); ++i)
    {
        const CCity* city = cities.GetCity(i);
        ASSERT_NE(city, nullptr) << i;
        SCOPED_TRACE(city->GetName());
        EXPECT_GT(city->GetState(), 0);
        EXPECT_GE(city->GetCountry(), 0);
        EXPECT_LT(city->GetRegion(), grid.GetRegionCount());
        EXPECT_NE(city->GetNeighbour(0), kNoCity);
        EXPECT_GT(city->GetTrackCapacity(), 0);
        const CTile* tile = grid.GetTileAt(city->GetTileX(0), city->GetTileY(0));
        ASSERT_NE(tile, nullptr);
        EXPECT_EQ(tile->GetRegion(), city->GetRegion());
        EXPECT_EQ(GetGame().GetCityIdAt(city->GetTileX(0), city->GetTileY(0)), city->GetId());
    }

    GetGame().GetCityArray().DeleteAll();
    grid.Clear();
    CEngineOptions::Copy(GetGame().GetEngineOptions(), saved);
    while (CPacket* p = GetApp().GetUIUpdateQueue().Pop())
        delete p;
    while (CPacket* p = GetApp().GetAIQueue().Pop())
        delete p;
}

} // namespace
