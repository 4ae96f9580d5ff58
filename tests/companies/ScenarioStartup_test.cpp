// The scenario's start-up work: initial shortline track in the regions whose shortlines have
// begun, on the pairs the computer opponents' site finder proposes from a view of a small map,
// skipping pairs with a city already used and trying at least ten; the requests it posts are read
// back from the request queue.
#include "companies/Scenario.h"

#include "app/shell/VaspApp.h"
#include "companies/Player.h"
#include "companies/PlayerArray.h"
#include "engine/ActionQueue.h"
#include "engine/Game.h"
#include "lib/ByteOrder.h"
#include "lib/MessageIds.h"
#include "net/NetworkIFace.h"
#include "tests/ai/WorldStateFixture.h"
#include "tests/support/ScopedGameScenario.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

using city_test::simpleCity;

namespace
{

class ScenarioStartup : public worldstate_test::WorldStateGame
{
protected:
    void TearDown() override
    {
        GetGame().m_iStartTime = 0;
        WorldStateGame::TearDown();
    }

    // A map of three regions: in East three pairs of cities with cargo between them; in West,
    // whose shortlines begin this year, one more; in North one pair and one whose other city is
    // East's E4.
    void threeRegions()
    {
        loadPlainMap(22, 12);
        std::string text = "NORM test map\n" + city_test::tableSection("[COUNTRIES]", {"USA", "CAN"}) +
                           city_test::tableSection("[REGIONS]", {"East", "West", "North"}) +
                           city_test::tableSection("[STATES]", {"NONE", "OH", "PA", "ON"});
        auto add = [&text](const char* key, int x, int y, const char* region)
        {
            city_test::CityText c = simpleCity(key, x, y);
            c.region = region;
            text += city_test::cityLine(c) + "\n";
        };
        add("E0", 2, 2, "East");
        add("E1", 2, 5, "East");
        add("E2", 5, 2, "East");
        add("E3", 5, 5, "East");
        add("E4", 8, 2, "East");
        add("E5", 8, 5, "East");
        add("W0", 15, 9, "West");
        add("W1", 18, 9, "West");
        add("N0", 12, 2, "North");
        add("N1", 12, 5, "North");
        add("N2", 15, 5, "North");
        cities().DeleteAll();
        readCities(text);
        cities().ComputeTrackCapacities();
        for (const auto& [a, b] : std::vector<std::pair<const char*, const char*>>{
                 {"E0", "E1"}, {"E2", "E3"}, {"E4", "E5"}, {"W0", "W1"}, {"N1", "N2"}})
        {
            setNeighbours(a, {b});
            setNeighbours(b, {a});
            cargo(a, b, 20);
        }
        setNeighbours("N0", {"E4"});
        setNeighbours("E4", {"E5", "N0"});
        cargo("N0", "E4", 90);
    }
};

TEST_F(ScenarioStartup, InitialShortlinesWhereTheyHaveBegunOnUnusedPairs)
{
    threeRegions();
    ScopedGameScenario scenario("[Regions]\n"
                                "East=\"East\" \"E\" 1830 50 1840 5 none 1 none\n"
                                "West=\"West\" \"W\" 1850 90 1840 5 none 1 none\n"
                                "North=\"North\" \"N\" 1800 0 1840 5 none 1 none\n"
                                "[Shortline_Track]\n"
                                "E2=E3 1 0 0 \"*\" 1 \"*\" 1 0\n");
    ASSERT_EQ(scenario.code(), 0);
    ASSERT_EQ(scenario->GetRegionCount(), 3);
    scenario->BindToMap();
    CGame& game = GetGame();
    ASSERT_NE(addShortline(), nullptr);
    game.m_iStartTime = (int32_t)game.m_iGameTime;
    city_test::drainQueue(GetApp().GetRequestQueue());
    drainQueues();

    scenario->DoStartupWork();

    std::vector<std::pair<std::string, std::string>> built, starting;
    int progress = 0;
    while (CPacket* p = GetApp().GetRequestQueue().Pop())
    {
        if (p->GetType() == COMMAND_REPORT_PLAYER_PROGRESS) ++progress;
        if (p->GetType() == COMMAND_BUILD_STARTING_TRACK)
        {
            const uint8_t* payload = p->GetPayload();
            const std::pair<std::string, std::string> cities{
                game.GetCity(GetLE16(payload))->GetAbbreviation(),
                game.GetCity(GetLE16(payload + 2))->GetAbbreviation()};
            if (std::strcmp((const char*)payload + 14, "Initial Shortline") != 0)
            {
                EXPECT_TRUE(built.empty());
                starting.push_back(cities);
                delete p;
                continue;
            }
            built.push_back(cities);
            EXPECT_EQ(p->GetPlayer(), game.m_iShortlinePlayer);
            EXPECT_EQ(GetLE16(payload + 4), game.m_iShortlinePlayer);
            EXPECT_EQ(GetLE32(payload + 6), 1u);
            EXPECT_STREQ((const char*)payload + 14, "Initial Shortline");
            EXPECT_EQ((int32_t)GetLE32(payload + 10), game.m_iStartTime - 12 * 120);
        }
        delete p;
    }
    // The shortline company's starting track comes first and takes its two cities. Ten attempts
    // but three pairs in East, one of them with those cities; none in West, whose year has only
    // come; in North the pair with East's E4 is skipped.
    EXPECT_EQ(starting, (std::vector<std::pair<std::string, std::string>>{{"E2", "E3"}}));
    ASSERT_EQ(built.size(), 3u);
    std::vector<std::pair<std::string, std::string>> east(built.begin(), built.begin() + 2);
    std::sort(east.begin(), east.end());
    EXPECT_EQ(east, (std::vector<std::pair<std::string, std::string>>{{"E0", "E1"}, {"E4", "E5"}}));
    EXPECT_EQ(built[2], (std::pair<std::string, std::string>{"N1", "N2"}));
    // One report after the odd region.
    EXPECT_EQ(progress, 1);
    // The view was the start-up's own: the opponents' is still to be built.
    EXPECT_FALSE(GetWorldState().IsBuilt());
}

// The opponents' view, once they have built it, is the one the start-up reads.
TEST_F(ScenarioStartup, TheOpponentsViewIsReadWhenBuilt)
{
    threeRegions();
    ScopedGameScenario scenario("[Regions]\n"
                                "East=\"East\" \"E\" 1830 50 1840 5 none 1 none\n"
                                "West=\"West\" \"W\" 1860 90 1840 5 none 1 none\n"
                                "North=\"North\" \"N\" 1860 0 1840 5 none 1 none\n");
    ASSERT_EQ(scenario.code(), 0);
    scenario->BindToMap();
    ASSERT_NE(addShortline(), nullptr);
    GetGame().m_iStartTime = (int32_t)GetGame().m_iGameTime;
    GetWorldState().Initialize(nullptr);
    // In the opponents' view E2 lies on the way from E0 to E1 and has room: that pair is passed
    // over.
    CCityState* e0 = GetWorldState().GetCityState(id("E0"));
    e0->m_aSlots[0].m_pVia = GetWorldState().GetCityState(id("E2"));
    ASSERT_GT(e0->m_aSlots[0].m_pVia->m_iFreeRoom, 0);
    city_test::drainQueue(GetApp().GetRequestQueue());
    drainQueues();

    scenario->DoStartupWork();

    std::vector<std::pair<int, int>> built;
    while (CPacket* p = GetApp().GetRequestQueue().Pop())
    {
        if (p->GetType() == COMMAND_BUILD_STARTING_TRACK)
            built.emplace_back(GetLE16(p->GetPayload()), GetLE16(p->GetPayload() + 2));
        delete p;
    }
    std::sort(built.begin(), built.end());
    EXPECT_EQ(built, (std::vector<std::pair<int, int>>{{id("E2"), id("E3")}, {id("E4"), id("E5")}}));
}

// A client's world is built by the host's requests: its start-up posts nothing, but it makes the
// host's draws, so that both machines' engine streams stay in step.
TEST_F(ScenarioStartup, AClientMakesTheHostsDrawsAndPostsNothing)
{
    threeRegions();
    ScopedGameScenario scenario("[Regions]\n"
                                "East=\"East\" \"E\" 1830 50 1840 5 none 1 none\n"
                                "North=\"North\" \"N\" 1800 0 1840 5 none 1 none\n");
    ASSERT_EQ(scenario.code(), 0);
    scenario->BindToMap();
    CGame& game = GetGame();
    ASSERT_NE(addShortline(), nullptr);
    game.m_iStartTime = (int32_t)game.m_iGameTime;
    city_test::drainQueue(GetApp().GetRequestQueue());
    drainQueues();

    game.GetEngineRandom().Seed(1234);
    const uint32_t seeded = game.GetEngineRandom().getState();
    scenario->DoStartupWork();
    const uint32_t afterHost = game.GetEngineRandom().getState();
    int posted = 0;
    while (CPacket* p = GetApp().GetRequestQueue().Pop())
    {
        posted += p->GetType() == COMMAND_BUILD_STARTING_TRACK;
        delete p;
    }
    ASSERT_EQ(posted, 4);
    ASSERT_NE(afterHost, seeded);

    const int kind = game.m_iSessionKind;
    game.m_iSessionKind = SESSION_CLIENT;
    game.GetEngineRandom().Seed(1234);
    scenario->DoStartupWork();
    game.m_iSessionKind = kind;
    EXPECT_EQ(game.GetEngineRandom().getState(), afterHost);
    EXPECT_EQ(GetApp().GetRequestQueue().Pop(), nullptr);
    EXPECT_EQ(NetworkIFace::Instance()->GetCommandQueue().Pop(), nullptr);
}

} // namespace
