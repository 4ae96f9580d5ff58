// Headless games of three years on the default map with seven computer companies, their
// opponents' thread paced: every computer company runs locomotives on its own segments by the end
// of the second year and earns cargo revenue in the third; the computer companies borrow; each
// December decides every computer company's dividend; everything the computer companies ask for
// passes the request queue; two runs with the same seeds take the same actions at the same ticks.
#include "ai/AIPlayer.h"
#include "ai/AIProject.h"
#include "ai/AIThread.h"
#include "ai/PJDividends.h"
#include "companies/Player.h"
#include "companies/PlayerArray.h"
#include "engine/Game.h"
#include "lib/MessageIds.h"
#include "tests/support/ActionRecorder.h"
#include "tests/support/DefaultGameTest.h"
#include "tests/support/HeadlessDriver.h"
#include "world/TrackSegment.h"
#include "world/TrackSegmentArray.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace
{

constexpr int kComputerCompanies = 7;

struct PlayedGame
{
    RecordedRun played;
    std::vector<int> computers;
    int shortline = -1;
    // The computer companies with locomotives on a segment of their own at the end of the second
    // year, and those with cargo revenue in the third.
    std::set<int> running;
    std::set<int> earning;
    // Januaries after which a computer company's dividend project had not decided the December.
    std::vector<std::string> undecided;
    int decemberChecks = 0;
};

bool runsLocomotives(int player)
{
    const CTrackSegmentArray& segments = GetGame().GetTrackSegmentArray();
    for (int i = 0; i < segments.GetCount(); ++i)
    {
        const CTrackSegment* segment = segments.GetSegment(i);
        if (segment && segment->GetOwner() == player &&
            segment->GetLocoCount(0) + segment->GetLocoCount(1) > 0)
            return true;
    }
    return false;
}

// The AI's dividend project, or null.
PJDividends* dividendsOf(CAIPlayer& ai)
{
    for (int i = 0; i < ai.m_Projects.getUsedSize(); ++i)
        if (auto* project = static_cast<CAIProject*>(ai.m_Projects.get(i));
            project && project->GetType() == PJ_DIVIDENDS)
            return static_cast<PJDividends*>(project);
    return nullptr;
}

class CompanyBooksGame : public DefaultGameTest
{
protected:
    CompanyBooksGame() : DefaultGameTest(1853) {}

    static PlayedGame play()
    {
        PlayedGame out;
        HeadlessSettings settings = MonthlyPacedGame(kComputerCompanies);
        int firstYear = -1;
        settings.onLaunched = [&firstYear] { GetGame().GetDate(&firstYear, nullptr); };
        // Each month, after the paced pass: the AIs are between passes, so their projects can be read.
        settings.onStop = [&out, &firstYear](int32_t)
        {
            CGame& game = GetGame();
            int year = 0, month = 0;
            game.GetDate(&year, &month);
            if (firstYear < 0) return;
            const CPlayerArray& players = game.GetPlayerArray();
            for (int id = 0; id < players.GetCount(); ++id)
            {
                const CPlayer* p = players.GetPlayer(id);
                if (!p || p->GetType() != PLAYER_KIND_COMPUTER) continue;
                // The last month of the second year, and of the third.
                if (year == firstYear + 1 && month == 11 && runsLocomotives(id)) out.running.insert(id);
                if (year == firstYear + 2 && month == 11 && p->GetYearlyRevenue(0) > 0)
                    out.earning.insert(id);
                // In January, every computer company's project has decided the December just past.
                if (month != 0 || year == firstYear) continue;
                CAIPlayer* ai = GetPlayerAI(id);
                PJDividends* dividends = ai ? dividendsOf(*ai) : nullptr;
                ++out.decemberChecks;
                if (!dividends || dividends->m_iLastYear != year - 1)
                    out.undecided.push_back("company " + std::to_string(id) + " in January " +
                                            std::to_string(year));
            }
        };
        settings.onAftermath = [&out]
        {
            CGame& game = GetGame();
            out.shortline = game.m_iShortlinePlayer;
            const CPlayerArray& players = game.GetPlayerArray();
            for (int id = 0; id < players.GetCount(); ++id)
                if (const CPlayer* p = players.GetPlayer(id); p && p->GetType() == PLAYER_KIND_COMPUTER)
                    out.computers.push_back(id);
        };
        out.played = PlayRecorded(settings);
        GetGame().ResetTickCounters();
        DefaultGameTest::ClearQueues();
        return out;
    }
};

#if !defined(__SANITIZE_THREAD__)
// The messages of the given players, without their ticks.
std::vector<RecordedAction> ofPlayers(const std::vector<RecordedAction>& all, const std::set<int>& players)
{
    std::vector<RecordedAction> out;
    for (RecordedAction a : all)
        if (players.count(a.player))
        {
            a.tick = 0;
            out.push_back(std::move(a));
        }
    return out;
}

TEST_F(CompanyBooksGame, EveryComputerCompanyRunsTrainsEarnsBorrowsAndDecidesItsDividend)
{
    const PlayedGame game = play();
    ASSERT_TRUE(game.played.run.finished) << "the game did not reach its exit";
    ASSERT_EQ(game.computers.size(), (size_t)kComputerCompanies);
    for (int id : game.computers)
    {
        EXPECT_EQ(game.running.count(id), 1u) << "company " << id << " runs no locomotives after two years";
        EXPECT_EQ(game.earning.count(id), 1u) << "company " << id << " earned nothing in the third year";
    }
    EXPECT_GT(game.decemberChecks, 0);
    EXPECT_TRUE(game.undecided.empty()) << game.undecided.front();

    std::set<int> computers(game.computers.begin(), game.computers.end());
    int loans = 0;
    for (const RecordedAction& a : game.played.actions)
        if (a.id == COMMAND_LOAN_ADD && computers.count(a.player)) ++loans;
    EXPECT_GT(loans, 0) << "no computer company borrowed";

    // Whatever the opponents ask for reaches the engine through the request queue, and nothing of
    // theirs reaches the action queue any other way.
    std::set<int> opponents = computers;
    if (game.shortline >= 0) opponents.insert(game.shortline);
    const std::vector<RecordedAction> requested = ofPlayers(game.played.requests, opponents);
    const std::vector<RecordedAction> taken = ofPlayers(game.played.actions, opponents);
    EXPECT_FALSE(taken.empty());
    EXPECT_EQ(FirstActionDifference(requested, taken), "");
}

TEST_F(CompanyBooksGame, TwoRunsWithTheSameSeedsTakeTheSameActionsAtTheSameTicks)
{
    const PlayedGame first = play();
    ASSERT_TRUE(first.played.run.finished);
    const PlayedGame second = play();
    ASSERT_TRUE(second.played.run.finished);
    ASSERT_EQ(FirstActionDifference(first.played.actions, second.played.actions), "");
    EXPECT_TRUE(first.played.run.history == second.played.run.history);
}
#endif

} // namespace
