// Headless games of three years on the default map with seven computer companies, their
// opponents' thread paced: the scenario's awards get their states in the opponents' view; every
// computer company that may compete for a transcontinental route has a project for it, which plans
// again after each evaluation of the route's state; the fill award's state counts and ranks the
// companies and every computer company that may compete works toward it; two runs with the same seeds post
// the same requests at the same ticks.
#include "ai/AIPlayer.h"
#include "ai/AIProject.h"
#include "ai/AIThread.h"
#include "ai/PJTrackFill.h"
#include "ai/PJTranscon.h"
#include "ai/TrackFillState.h"
#include "ai/TransconState.h"
#include "ai/WorldState.h"
#include "companies/Award.h"
#include "companies/Player.h"
#include "companies/PlayerArray.h"
#include "companies/Scenario.h"
#include "companies/TransconBonus.h"
#include "engine/Game.h"
#include "tests/support/ActionRecorder.h"
#include "tests/support/DefaultGameTest.h"
#include "tests/support/HeadlessDriver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace
{

constexpr int kComputerCompanies = 7;

struct PlayedGame
{
    RecordedRun played;
    std::set<int> computers;
    // (award, route) of every transcontinental route, and the fill awards, as the scenario has them.
    std::set<std::pair<int, int>> routes;
    std::set<int> fills;
    // The states the opponents' view held after the first month.
    std::set<std::pair<int, int>> routeStates;
    std::set<int> fillStates;
    // (company, award, route) that may compete, and those with a project for it.
    std::set<std::tuple<int, int, int>> mayCompete, racing;
    // Evaluations a project had not planned from by the stop after the next.
    std::vector<std::string> unplanned;
    int evaluationsSeen = 0;
    // The most companies with a route that a route's state counted, and the most moves a transcon
    // project held.
    int competitors = 0, raceMoves = 0;
    // Computer companies that may compete for the fill award, those with a project for it, and the
    // most companies its state ranked.
    std::set<int> mayFill, filling;
    int fillRanked = 0;
};

bool isComputer(int id)
{
    const CPlayer* p = GetGame().GetPlayerArray().GetPlayer(id);
    return p && p->GetType() == PLAYER_KIND_COMPUTER;
}

template <class Kind> std::vector<Kind*> projectsOf(CAIPlayer& ai, int kind)
{
    std::vector<Kind*> out;
    for (int i = 0; i < ai.m_Projects.getUsedSize(); ++i)
        if (auto* project = static_cast<CAIProject*>(ai.m_Projects.get(i));
            project && project->GetType() == kind)
            out.push_back(static_cast<Kind*>(project));
    return out;
}

class AwardRaceGame : public DefaultGameTest
{
protected:
    AwardRaceGame() : DefaultGameTest(1853) {}

    static PlayedGame play()
    {
        PlayedGame out;
        HeadlessSettings settings = MonthlyPacedGame(kComputerCompanies);
        // The evaluation time each project's state had at the last stop.
        std::map<const PJTranscon*, int32_t> pending;
        settings.onStop = [&out, &pending](int32_t tick)
        {
            CGame& game = GetGame();
            CScenario* scenario = game.GetScenario();
            if (!scenario) return;
            CWorldState& view = GetWorldState();
            const bool first = out.routes.empty() && out.fills.empty();
            for (int a = 0; first && a < scenario->GetAwardCount(); ++a)
            {
                CAward* award = scenario->GetAwardAt(a);
                if (auto* transcon = dynamic_cast<CTransconBonus*>(award))
                    for (int r = 0; r < transcon->GetRouteCount(); ++r)
                    {
                        out.routes.insert({a, r});
                        if (view.FindTransconState(a, r)) out.routeStates.insert({a, r});
                        for (int id = 0; id < kMaxPlayers; ++id)
                            if (isComputer(id) && award->CanPlayerCompete(id) && transcon->IsRouteOpen(id, r))
                                out.mayCompete.insert({id, a, r});
                    }
                else if (award && award->GetKind() == AWARD_FILL)
                {
                    out.fills.insert(a);
                    if (view.FindTrackFillState(a)) out.fillStates.insert(a);
                    for (int id = 0; id < kMaxPlayers; ++id)
                        if (isComputer(id) && award->CanPlayerCompete(id)) out.mayFill.insert(id);
                }
            }
            for (int id = 0; id < kMaxPlayers; ++id)
            {
                CAIPlayer* ai = isComputer(id) ? GetPlayerAI(id) : nullptr;
                // A company's projects work once it has started.
                if (!ai || !ai->m_bActive) continue;
                for (PJTranscon* project : projectsOf<PJTranscon>(*ai, PJ_TRANSCON))
                {
                    out.racing.insert({id, project->m_iAward, project->m_iRoute});
                    out.raceMoves = std::max(out.raceMoves, project->GetMoveCount());
                    const CTransconState* state = project->GetState();
                    if (!state || state->m_bDone) continue;
                    out.competitors = std::max(out.competitors, (int)state->GetCompetitorCount());
                    // An evaluation seen at the last stop has been planned from by now.
                    if (auto seen = pending.find(project); seen != pending.end() && seen->second > 0)
                    {
                        ++out.evaluationsSeen;
                        if (project->m_tStateStamp < seen->second)
                            out.unplanned.push_back("company " + std::to_string(id) + " route " +
                                                    std::to_string(project->m_iRoute) + " at tick " +
                                                    std::to_string(tick));
                    }
                    pending[project] = state->m_tEvaluated;
                }
                for (PJTrackFill* project : projectsOf<PJTrackFill>(*ai, PJ_TRACK_FILL))
                {
                    (void)project;
                    out.filling.insert(id);
                }
            }
            for (int a : out.fills)
                if (const CTrackFillState* state = view.FindTrackFillState(a))
                {
                    int ranked = 0;
                    while (ranked < kMaxPlayers && state->GetRanked(ranked) != 0xFFFF)
                        ++ranked;
                    out.fillRanked = std::max(out.fillRanked, ranked);
                }
        };
        settings.onAftermath = [&out]
        {
            for (int id = 0; id < kMaxPlayers; ++id)
                if (isComputer(id)) out.computers.insert(id);
        };
        out.played = PlayRecorded(settings);
        GetGame().ResetTickCounters();
        DefaultGameTest::ClearQueues();
        return out;
    }
};

void expectAwardsRaced(const PlayedGame& game)
{
    ASSERT_TRUE(game.played.run.finished) << "the game did not reach its exit";
    ASSERT_EQ(game.computers.size(), (size_t)kComputerCompanies);
    ASSERT_FALSE(game.routes.empty()) << "the default scenario has no transcontinental route";
    EXPECT_EQ(game.routeStates, game.routes);
    ASSERT_FALSE(game.fills.empty()) << "the default scenario has no fill award";
    EXPECT_EQ(game.fillStates, game.fills);

    ASSERT_FALSE(game.mayCompete.empty());
    for (const auto& entry : game.mayCompete)
        EXPECT_EQ(game.racing.count(entry), 1u)
            << "company " << std::get<0>(entry) << " has no project for route " << std::get<2>(entry)
            << " of award " << std::get<1>(entry);
    EXPECT_GT(game.evaluationsSeen, 0);
    // The Montreal company starts at the Canadian route's source cities, which join its award
    // cities through the map's neighbours.
    EXPECT_GT(game.competitors, 0) << "no company ever had a route";
    EXPECT_GT(game.raceMoves, 0) << "no transcon project planned a move";
    EXPECT_TRUE(game.unplanned.empty()) << game.unplanned.front();

    ASSERT_FALSE(game.mayFill.empty());
    EXPECT_EQ(game.filling, game.mayFill)
        << "not every computer company that may compete works toward the fill award";
    EXPECT_GT(game.fillRanked, 0) << "the fill award's state never ranked a company";
}

#if !defined(__SANITIZE_THREAD__)
TEST_F(AwardRaceGame, TheAwardsHaveTheirStatesAndTheComputerCompaniesRaceForThem)
{
    const PlayedGame first = play();
    expectAwardsRaced(first);

    const PlayedGame second = play();
    EXPECT_EQ(FirstActionDifference(first.played.requests, second.played.requests), "");
    EXPECT_EQ(first.played.requests, second.played.requests);
}
#else
TEST_F(AwardRaceGame, TheAwardStatesRunOnTheOpponentsThread)
{
    expectAwardsRaced(play());
}
#endif

} // namespace
