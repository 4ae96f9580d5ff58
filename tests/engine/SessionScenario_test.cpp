// The default scenario as a single-player or host session sets it up: the game's scenario, and the
// copy a joining client reads from the host's packet, keep every country, region and city set
// that the file names, bound to the default map.
#include "companies/Award.h"
#include "companies/FillBonus.h"
#include "companies/Scenario.h"
#include "companies/ScenarioRegion.h"
#include "companies/TransconBonus.h"
#include "engine/ActionQueue.h"
#include "engine/EngineThread.h"
#include "engine/Game.h"
#include "lib/MessageIds.h"
#include "lib/Packet.h"
#include "lib/VersionedArchive.h"
#include "tests/support/DefaultGameTest.h"
#include "world/City.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

class SessionScenario : public DefaultGameTest
{
protected:
    void TearDown() override
    {
        GetGame().m_iGameTime = m_savedTime;
        DefaultGameTest::TearDown();
    }

    // A single-player session of the default scenario, through the pre-game step.
    void startSession()
    {
        ASSERT_EQ(
            GetApp().GetRequestQueue().NewSession(COMMAND_NEWSESSION_SINGLE, "Alice", "", 6, 0, 0, 0, 0), 1);
        for (int pass = 0; pass < 10000; ++pass)
        {
            Engine_DrainRequests();
            if (!Engine_RunPreGameStep()) break;
        }
        ASSERT_EQ(GetGame().GetEngineState(), ENGINE_SESSION_SET_UP);
        ClearQueues();
    }

    static int countCities(const CCitySet& set)
    {
        int n = 0;
        const CCityArray& cities = GetGame().GetCityArray();
        for (int i = 0; i < cities.GetCount(); ++i)
            n += set.Contains(cities.GetCity(i)) ? 1 : 0;
        return n;
    }

    // What the file binds: Western Canada's bounty to Canada, Mexico's to Mexico, no other
    // region's to any country; the Canadian award to Canada; every set to some cities of the map.
    static void expectBound(CScenario& s)
    {
        const CTileGrid& grid = GetGame().GetTileGrid();
        const int canada = grid.FindCountry("Canada"), mexico = grid.FindCountry("Mexico"),
                  usa = grid.FindCountry("USA");
        ASSERT_GE(canada, 0);
        ASSERT_GE(mexico, 0);
        ASSERT_GE(usa, 0);
        ASSERT_EQ(s.GetRegionCount(), grid.GetRegionCount());
        for (int i = 0; i < s.GetRegionCount(); ++i)
        {
            const CScenarioRegion* region = s.GetRegionAt(i);
            SCOPED_TRACE(region->GetKey());
            EXPECT_EQ(region->GetMapRegionId(), grid.FindRegion(region->GetKey().c_str()));
            const int expected = region->GetKey() == "CanadaWest" ? canada
                                 : region->GetKey() == "Mexico"   ? mexico
                                                                  : kNoScenarioCountry;
            EXPECT_EQ(region->GetBountyCountry(), expected);
            EXPECT_EQ(region->GetAccessCountry(), kNoScenarioCountry);
        }
        // Before its bounty ends Western Canada pays Canadian companies alone.
        const CScenarioRegion* west = s.GetRegion(grid.FindRegion("CanadaWest"));
        ASSERT_NE(west, nullptr);
        GetGame().m_iGameTime = (1890 - 1800) * 1440;
        EXPECT_EQ(west->GetBountyPercent((uint16_t)canada), 35);
        EXPECT_EQ(west->GetBountyPercent((uint16_t)usa), 0);
        EXPECT_EQ(west->GetBountyPercent((uint16_t)mexico), 0);

        ASSERT_EQ(s.GetAwardCount(), 3);
        EXPECT_EQ(s.GetAwardAt(0)->GetRequiredCountryId(), -1);
        EXPECT_EQ(s.GetAwardAt(1)->GetRequiredCountryId(), canada);
        EXPECT_EQ(s.GetAwardAt(2)->GetRequiredCountryId(), -1);
        const int all = GetGame().GetCityArray().GetCount();
        for (int a : {0, 1})
        {
            auto* trans = static_cast<CTransconBonus*>(s.GetAwardAt(a));
            SCOPED_TRACE(trans->GetName());
            for (const CCitySet* set :
                 {&trans->GetSourceSet(), &trans->GetMiddleSet(), &trans->GetRoute(0)->GetDestination()})
            {
                EXPECT_GT(countCities(*set), 0) << set->GetName();
                EXPECT_LT(countCities(*set), all) << set->GetName();
            }
            EXPECT_EQ(trans->GetVisitedCities().getBitCount(), all);
        }
        const CCitySet& newEngland = static_cast<CFillBonus*>(s.GetAwardAt(2))->GetCitySet();
        EXPECT_GT(countCities(newEngland), 0);
        EXPECT_LT(countCities(newEngland), all);
    }

    uint32_t m_savedTime = GetGame().m_iGameTime;
};

TEST_F(SessionScenario, TheGamesScenarioKeepsEveryNameOfItsFileBoundToTheMap)
{
    startSession();
    expectBound(*GetGame().GetScenario());
}

TEST_F(SessionScenario, TheCopyAClientReadsFromTheHostsPacketKeepsTheHostsIds)
{
    startSession();
    // What the host sends a joining machine, read and bound there against the same map.
    Packet sent(1024);
    GetGame().GetScenario()->write(sent);
    Packet received(sent.getBytes(), sent.getUsedSize());
    CScenario client;
    ASSERT_TRUE(client.ParsePacket(received, CVersionedArchive::GetCurrentVersion()));
    client.BindToMap();
    expectBound(client);
}

} // namespace
