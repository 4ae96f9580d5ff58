// The default scenario's start-up on the default map in 1850: the regions whose shortlines have
// begun get initial shortline track between neighbouring cities that the site finder picked from a
// view of the whole map, no city twice and none in a region whose shortlines are still to come.
#include "ai/WorldState.h"
#include "app/shell/VaspApp.h"
#include "companies/Player.h"
#include "companies/PlayerArray.h"
#include "companies/Scenario.h"
#include "companies/ScenarioRegion.h"
#include "engine/EngineOptions.h"
#include "engine/Game.h"
#include "lib/ByteOrder.h"
#include "lib/MessageIds.h"
#include "lib/PacketQueue.h"
#include "tests/support/CaptureLogger.h"
#include "tests/support/ScopedGameScenario.h"
#include "world/City.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>

namespace
{

// Loads the default map, its cities and the scenario text into the one shared game, runs the
// scenario's start-up work and judges it by the packets it posts. No engine thread runs here, so
// the requests stay queued until the test pops, decodes and deletes them. The order counts: SetUp
// loads the map before the scenario is bound to it, the queues are emptied before the start-up
// work, and TearDown clears the shared game for whichever test comes next.
void drain(CPacketQueue& queue)
{
    while (CPacket* p = queue.Pop())
        delete p;
}

class NaStandardShortlines : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const std::string game = VELMARCH_GAME_DIR;
        const std::string mapPath = game + "/maps/na_standard.gmp";
        const std::string cityPath = game + "/maps/na_standard.pmp";
        // A skip still runs TearDown, which then finds m_loaded false and leaves the game's arrays
        // alone.
        if (!std::filesystem::exists(mapPath) || !std::filesystem::exists(cityPath))
            GTEST_SKIP() << "the default map is not in the game folder (" << mapPath << ")";
        // The destination comes first: the options are saved here, before ReadFromIni overwrites
        // them, and TearDown copies them back with the arguments swapped.
        CEngineOptions::Copy(m_savedOptions, GetGame().GetEngineOptions());
        ASSERT_EQ(GetGame().GetEngineOptions().ReadFromIni((game + "/GameData/zelto.ini").c_str()), 0);
        ASSERT_EQ(GetGame().LoadMap(mapPath.c_str(), cityPath.c_str(), true), 0);
        // A failed ASSERT returns from SetUp, so the flag is set only once LoadMap has returned 0.
        m_loaded = true;
        std::ifstream in(game + "/Scenario/na_standard.scn", std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        m_scenario = std::make_unique<ScopedGameScenario>(text.str());
        ASSERT_EQ(m_scenario->code(), 0);
        (*m_scenario)->BindToMap();
        // Game time counts from 1800 at 1440 to the year, so 1850 is 50 * 1440 = 72000.
        GetGame().m_iGameTime = (1850 - 1800) * 1440;
        GetGame().m_iStartTime = (int32_t)GetGame().m_iGameTime;
        GetGame().GetPlayerArray().Initialize(kMaxPlayers + 1, 16, 16);
        GetGame().GetCityArray().SetPopulationsForYear(1850);
        GetGame().GetCityArray().AllocateCargo(0);
        GetGame().GetCityArray().AllocateCargo(1);
        drainAll();
    }
    void TearDown() override
    {
        drainAll();
        m_scenario.reset();
        if (!m_loaded) return;
        GetGame().GetTrackSegmentArray().DeleteAll();
        GetGame().GetPlayerArray().RemoveAll();
        // The players have just been removed, so the index of the shortline company must not
        // outlive them.
        GetGame().m_iShortlinePlayer = -1;
        GetGame().GetCityArray().DeleteAll();
        GetGame().GetTileGrid().Clear();
        CEngineOptions::Copy(GetGame().GetEngineOptions(), m_savedOptions);
        GetGame().m_iGameTime = 0;
        GetGame().m_iStartTime = 0;
    }
    void drainAll()
    {
        H_CVaspApp& app = GetApp();
        drain(app.GetRequestQueue());
        drain(app.GetUIUpdateQueue());
        drain(app.GetAIQueue());
    }

    ScopedCaptureLogger log;
    std::unique_ptr<ScopedGameScenario> m_scenario;

private:
    CEngineOptions m_savedOptions;
    bool m_loaded = false;
};

TEST_F(NaStandardShortlines, TheRegionsWhoseShortlinesHaveBegunGetTrackOnFreeNeighbours)
{
    CPlayer* shortline = GetGame().AddPlayer("SL Manager", "Shortline", "SL", PLAYER_KIND_SHORTLINE, -1);
    ASSERT_NE(shortline, nullptr);
    shortline->SetCash(10000000);
    // Drops whatever adding the company queued, so that the loop below sees only what
    // DoStartupWork posts.
    drainAll();

    (*m_scenario)->DoStartupWork();
    EXPECT_TRUE(log->contains("Calculate city distances took"));

    std::map<int, int> perRegion; // map region id: initial shortlines
    std::set<int> used;
    int others = 0;
    while (CPacket* p = GetApp().GetRequestQueue().Pop())
    {
        if (p->GetType() == COMMAND_BUILD_STARTING_TRACK)
        {
            // The payload starts with two little-endian 16-bit city ids, at bytes 0 and 2; the
            // track's note is text from byte 14 and tells the two sorts of starting track apart.
            const uint8_t* payload = p->GetPayload();
            const int a = GetLE16(payload), b = GetLE16(payload + 2);
            const CCity* from = GetGame().GetCity(a);
            const CCity* to = GetGame().GetCity(b);
            if (std::strcmp((const char*)payload + 14, "Initial Shortline") != 0)
            {
                // The shortline company's starting tracks come first and keep their cities.
                EXPECT_EQ(perRegion.size(), 0u);
                used.insert(a);
                used.insert(b);
                ++others;
            }
            else if (from && to)
            {
                SCOPED_TRACE(from->GetName() + " to " + to->GetName());
                EXPECT_TRUE(from->HasNeighbour((uint16_t)b));
                EXPECT_EQ(from->GetHQOwner(), kNoCity);
                EXPECT_EQ(to->GetHQOwner(), kNoCity);
                EXPECT_GT(from->CountDestinationsOfClass(b, -1), 0);
                // insert answers false for a city already in the set, whether an earlier shortline
                // or one of the company's starting tracks took it.
                EXPECT_TRUE(used.insert(a).second);
                EXPECT_TRUE(used.insert(b).second);
                ++perRegion[from->GetRegion()];
            }
            else
            {
                ADD_FAILURE() << "no such city " << a << " or " << b;
            }
        }
        delete p;
    }
    EXPECT_GT(others, 0);
    // 1850: the regions whose shortlines began earlier have some, at most ten each; the others
    // none.
    int begun = 0;
    for (int i = 0; i < (*m_scenario)->GetRegionCount(); ++i)
    {
        const CScenarioRegion* region = (*m_scenario)->GetRegionAt(i);
        SCOPED_TRACE(region->GetKey());
        // Asks count first, because operator[] alone would add an empty entry for a region without
        // shortlines.
        const int n = perRegion.count(region->GetMapRegionId()) ? perRegion[region->GetMapRegionId()] : 0;
        if (region->GetShortlineStart() < 1850)
        {
            ++begun;
            EXPECT_GT(n, 0);
            EXPECT_LE(n, 10);
        }
        else
        {
            EXPECT_EQ(n, 0);
        }
    }
    // Without this floor the loop could pass with hardly any region on the begun side.
    EXPECT_GE(begun, 5);
    EXPECT_FALSE(GetWorldState().IsBuilt());
}

} // namespace
