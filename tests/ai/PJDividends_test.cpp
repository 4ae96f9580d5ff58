// The dividends project of a computer company: the December choice of the highest level that last
// year's operating income pays, posted only when it changes the company's level, one decision a
// year, the urgency and needs from last year's revenue, and the end of the project when dividends
// cannot be paid.
#include "ai/PJDividends.h"

#include "ai/AIPlayer.h"
#include "ai/Personality.h"
#include "companies/Player.h"
#include "companies/PlayerArray.h"
#include "engine/Game.h"
#include "lib/LinkedList.h"
#include "lib/MessageIds.h"
#include "tests/support/AIRequests.h"
#include "tests/support/CaptureLogger.h"
#include "tests/support/ScopedGameScenario.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <vector>

namespace
{

constexpr int kYear = 1860;
constexpr int32_t kYearTicks = 1440;
constexpr int32_t kMonthTicks = 120;
// Pays 50,000, 100,000 or 200,000. The ledgers keep these categories in hundreds.
constexpr int32_t kRevenue = 1000000;

int32_t timeOf(int year, int month, int32_t extra = 0)
{
    return (year - 1800) * kYearTicks + month * kMonthTicks + extra;
}

std::vector<uint8_t> levelPayload(int32_t level)
{
    return {(uint8_t)level, 0, 0, 0};
}

// Ann, a computer company with last year's ledger as a case sets it, and the project of her AI.
class DividendsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_savedGameTime = GetGame().m_iGameTime;
        m_savedAITime = gAIGameTime.Get();
        players().Initialize(kPlayerSlotCount, 16, 16);
        ann = players().AddNewPlayer();
        ASSERT_NE(ann, nullptr);
        ann->SetName("Ann");
        ann->SetType(PLAYER_KIND_COMPUTER);
        ai = std::make_unique<CAIPlayer>(ann->GetPlayerId());
        ai->m_pPersonality = new CPersonality();
        project = new PJDividends();
        project->m_pAI = ai.get();
        ai->m_Projects.add(project);
        at(kYear, 11);
        TakeRequests();
    }
    void TearDown() override
    {
        ai.reset();
        players().RemoveAll();
        GetGame().m_iGameTime = m_savedGameTime;
        gAIGameTime.Get() = m_savedAITime;
        TakeRequests();
    }
    static CPlayerArray& players() { return GetGame().GetPlayerArray(); }

    // The game's and the AI's clocks.
    static void at(int year, int month, int32_t extra = 0)
    {
        GetGame().m_iGameTime = timeOf(year, month, extra);
        gAIGameTime.Get() = timeOf(year, month, extra);
    }
    // Last year's revenue, running costs, interest and dividends paid; this year's row started.
    void lastYear(int32_t revenue, int32_t running, int32_t interest = 0, int32_t dividends = 0)
    {
        CLedger& ledger = ann->GetYearlyLedger();
        ledger.Clear();
        const int32_t then = timeOf(kYear - 1, 3);
        ledger.AddEntry(LedgerCategory::CargoRevenuePaid, revenue, then);
        ledger.AddEntry(7, running, then);
        ledger.AddEntry(8, interest, then);
        ledger.AddEntry(11, dividends, then);
        ledger.StartPeriod(timeOf(kYear, 0));
    }

    CPlayer* ann = nullptr;
    std::unique_ptr<CAIPlayer> ai;
    PJDividends* project = nullptr; // the AI's project list owns it

private:
    uint32_t m_savedGameTime = 0;
    int32_t m_savedAITime = 0;
};

TEST_F(DividendsTest, DecemberChoosesTheHighestLevelTheIncomePaysAndPostsOnlyAChange)
{
    struct Case
    {
        const char* what;
        int32_t running, interest, dividends;
        int32_t current, chosen;
        bool posted;
    };
    const int id = ann->GetPlayerId();
    for (const Case& c : {
             Case{"income equal to the 20 percent payment", 800000, 0, 0, 0, 3, true},
             Case{"interest counts against the income", 700000, 100100, 0, 3, 2, true},
             Case{"dividends paid do not", 800000, 0, 400000, 1, 3, true},
             Case{"just the 10 percent payment", 900000, 0, 0, 0, 2, true},
             Case{"between 5 and 10 percent", 920000, 0, 0, 3, 1, true},
             Case{"below the 5 percent payment, paying now", 950100, 0, 0, 2, 0, true},
             Case{"below the 5 percent payment, paying nothing", 950100, 0, 0, 0, 0, false},
             Case{"a loss, paying nothing", 1500000, 0, 0, 0, 0, false},
             Case{"already at the chosen level", 800000, 0, 0, 3, 3, false},
             Case{"already at a middle level", 920000, 0, 0, 1, 1, false},
         })
    {
        SCOPED_TRACE(c.what);
        lastYear(kRevenue, c.running, c.interest, c.dividends);
        ann->m_iDividendLevel = c.current;
        project->m_iLastYear = 0;
        EXPECT_EQ(PJDividends::ChooseLevel(*ann), c.chosen);
        project->doit();
        EXPECT_EQ(project->m_iLastYear, kYear);
        const std::vector<PostedRequest> expected =
            c.posted ? std::vector<PostedRequest>{{COMMAND_SET_DIVIDEND_RATE, id, levelPayload(c.chosen)}}
                     : std::vector<PostedRequest>{};
        EXPECT_EQ(TakeRequests(), expected);
    }
}

TEST_F(DividendsTest, OneDecisionAYearAtTheFirstPassInDecember)
{
    lastYear(kRevenue, 800000);
    at(kYear, 10, 119); // the last tick of November
    project->doit();
    EXPECT_EQ(project->m_iLastYear, 0);
    EXPECT_TRUE(TakeRequests().empty());

    at(kYear, 11);
    project->doit();
    at(kYear, 11, 30); // the next ranking pass: the level is not set yet, still no second request
    project->doit();
    at(kYear, 11, 119);
    project->doit();
    EXPECT_EQ(TakeRequests().size(), 1u);

    at(kYear + 1, 0);
    project->doit();
    EXPECT_TRUE(TakeRequests().empty());
    EXPECT_EQ(project->m_iLastYear, kYear);

    // A project made afresh (a loaded game) decides again in the same December.
    at(kYear, 11, 60);
    project->m_iLastYear = 0;
    project->doit();
    EXPECT_EQ(TakeRequests().size(), 1u);
}

TEST_F(DividendsTest, WithoutTheCompanyTheDecisionIsTakenAndNothingChanges)
{
    project->m_iUrgency = 5;
    project->m_iValue = 7;
    project->m_Needs[AI_RES_CASH] = 9;
    ai->m_iPlayer = 6; // no company has this id
    project->doit();
    EXPECT_EQ(project->m_iLastYear, kYear);
    EXPECT_TRUE(TakeRequests().empty());
    EXPECT_EQ(project->m_iUrgency, 5);
    EXPECT_EQ(project->m_iValue, 7);
    EXPECT_EQ(project->m_Needs[AI_RES_CASH], 9);
    EXPECT_FALSE(project->m_bDone);
}

TEST_F(DividendsTest, UrgencyAndNeedsFollowLastYearsRevenue)
{
    struct Case
    {
        int32_t revenue;
        int32_t urgency;
        int64_t needs;
    };
    at(kYear, 5);
    for (const Case& c : {Case{kRevenue, 75, 200000}, Case{100, 75, 20}, Case{0, 0, 0}})
    {
        lastYear(c.revenue, 0);
        project->doit();
        EXPECT_EQ(project->m_iUrgency, c.urgency) << c.revenue;
        EXPECT_EQ(project->m_Needs[AI_RES_CASH], c.needs) << c.revenue;
        EXPECT_EQ(project->m_Target[AI_RES_CASH], c.needs) << c.revenue;
        EXPECT_EQ(project->m_iValue, 1);
        EXPECT_FALSE(project->m_bDone);
    }
}

TEST_F(DividendsTest, WithDividendsOffTheProjectEndsBeforeAnyDecember)
{
    ScopedCaptureLogger log;
    ScopedGameScenario scenario;
    ASSERT_EQ(scenario.read("[General]\nPrestigeForDividends=0\n"), 0);
    lastYear(kRevenue, 0);
    at(kYear, 2);
    CAIProject::RankProjects(ai->m_Projects, ai->m_FinishedProjects, true);
    EXPECT_EQ(project->m_iValue, 0);
    EXPECT_TRUE(project->m_bDone);
    EXPECT_EQ(ai->m_Projects.getUsedSize(), 0);
    EXPECT_NE(ai->m_FinishedProjects.findNode(project), nullptr);
    EXPECT_EQ(project->m_iLastYear, 0);
    EXPECT_TRUE(TakeRequests().empty());
}

} // namespace
