// The scenario's start-up work: initial shortline track in the regions whose shortlines have
// begun, on the pairs the site finder proposes, skipping pairs with a city already used and
// trying at least ten; the requests it posts are read back from the request queue.
#include "companies/Scenario.h"

#include "app/shell/VaspApp.h"
#include "companies/Player.h"
#include "companies/PlayerArray.h"
#include "engine/ActionQueue.h"
#include "engine/Game.h"
#include "engine/SessionStandIns.h"
#include "lib/ByteOrder.h"
#include "lib/MessageIds.h"
#include "tests/support/ScopedGameScenario.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <utility>
#include <vector>

namespace
{

std::vector<int> g_asked;

// Region 0: three pairs. Region 2: a pair that shares city 1 with region 0's, then a fresh one.
int finder(uint16_t* first, uint16_t* second, int region)
{
    g_asked.push_back(region);
    std::vector<std::pair<uint16_t, uint16_t>> pairs;
    if (region == 0) pairs = {{0, 1}, {2, 3}, {4, 5}};
    if (region == 2) pairs = {{1, 9}, {10, 11}};
    for (size_t i = 0; i < pairs.size(); ++i)
    {
        first[i] = pairs[i].first;
        second[i] = pairs[i].second;
    }
    return (int)pairs.size();
}

void drain(CPacketQueue& q)
{
    while (CPacket* p = q.Pop())
        delete p;
}

TEST(ScenarioStartup, InitialShortlinesWhereTheyHaveBegunOnUnusedPairs)
{
    ScopedGameScenario scenario("[Regions]\n"
                                "A=\"A\" \"A\" 1830 50 1840 5 none 1 none\n"
                                "B=\"B\" \"B\" 1850 90 1840 5 none 1 none\n"
                                "C=\"C\" \"C\" 1800 0 1840 5 none 1 none\n");
    ASSERT_EQ(scenario.code(), 0);
    ASSERT_EQ(scenario->GetRegionCount(), 3);
    CGame& game = GetGame();
    game.GetPlayerArray().Initialize(10, 16, 16);
    const int32_t tiles[2] = {-1, -1};
    for (int i = 0; i < 12; ++i)
        game.AddCity(tiles, 1);
    ASSERT_NE(game.AddPlayer("SL Manager", "Shortline", "SL", PLAYER_KIND_SHORTLINE, -1), nullptr);
    game.m_iGameTime = (1850 - 1800) * 1440;
    game.m_iStartTime = (int32_t)game.m_iGameTime;
    drain(GetApp().GetRequestQueue());
    g_asked.clear();
    SessionStandIn::SetShortlineSiteFinder(finder);

    scenario->DoStartupWork();
    SessionStandIn::SetShortlineSiteFinder(nullptr);

    // Region B starts this year: not asked.
    EXPECT_EQ(g_asked, (std::vector<int>{0, 2}));
    std::vector<std::pair<int, int>> built;
    int progress = 0;
    while (CPacket* p = GetApp().GetRequestQueue().Pop())
    {
        if (p->GetType() == COMMAND_REPORT_PLAYER_PROGRESS) ++progress;
        if (p->GetType() == COMMAND_BUILD_STARTING_TRACK)
        {
            const uint8_t* payload = p->GetPayload();
            built.emplace_back(GetLE16(payload), GetLE16(payload + 2));
            EXPECT_EQ(p->GetPlayer(), game.m_iShortlinePlayer);
            EXPECT_EQ(GetLE16(payload + 4), game.m_iShortlinePlayer);
            EXPECT_EQ(GetLE32(payload + 6), 1u);
            EXPECT_STREQ((const char*)payload + 14, "Initial Shortline");
            EXPECT_EQ((int32_t)GetLE32(payload + 10), game.m_iStartTime - 12 * 120);
        }
        delete p;
    }
    // Ten attempts but three pairs in A; in C the pair with A's city 1 is skipped.
    ASSERT_EQ(built.size(), 4u);
    std::vector<std::pair<int, int>> a(built.begin(), built.begin() + 3);
    std::sort(a.begin(), a.end());
    EXPECT_EQ(a, (std::vector<std::pair<int, int>>{{0, 1}, {2, 3}, {4, 5}}));
    EXPECT_EQ(built[3], (std::pair<int, int>{10, 11}));
    // One report after the odd region.
    EXPECT_EQ(progress, 1);

    game.Reset(false);
}

} // namespace
