// Headless games of four years on the default map with seven computer companies, their
// opponents' thread paced: every computer company lays track of its own into a region of the
// scenario; a computer company's offer for a shortline segment is decided; no shortline purchase
// waits for the engine's year-long time-out, and no company keeps cash committed for a purchase
// that has ended; two runs with the same seeds take the same actions at the same ticks.
#include "ai/AIMoveBuyShortline.h"
#include "ai/AIPlayer.h"
#include "ai/AIProject.h"
#include "ai/AIThread.h"
#include "companies/Player.h"
#include "companies/PlayerArray.h"
#include "companies/Scenario.h"
#include "companies/ScenarioRegion.h"
#include "companies/ShortlineOffer.h"
#include "engine/ActionQueue.h"
#include "engine/Game.h"
#include "lib/LinkedList.h"
#include "lib/Logger.h"
#include "lib/MessageIds.h"
#include "lib/Packet.h"
#include "lib/VersionedArchive.h"
#include "tests/support/ActionRecorder.h"
#include "tests/support/CaptureLogger.h"
#include "tests/support/DefaultGameTest.h"
#include "tests/support/HeadlessDriver.h"
#include "world/City.h"
#include "world/TrackSegment.h"
#include "world/TrackSegmentArray.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace
{

constexpr int kTicksPerMonth = 120;
constexpr int kComputerCompanies = 7;

struct PlayedGame
{
    HeadlessResult run;
    std::vector<RecordedAction> actions;
    std::vector<int> computers;
    // The computer companies that laid a segment of their own into a scenario region after the
    // first month (the starting tracks come before).
    std::set<int> laidInRegion;
    int shortline = -1;
    // A stop where a company's committed cash was not what its purchases still hold.
    std::vector<std::string> commitFaults;
};

// Cash an AI's running shortline purchases hold committed.
int64_t heldByPurchases(CAIPlayer& ai)
{
    int64_t held = 0;
    auto add = [&held](CAIMove* move)
    {
        if (move && move->GetType() == AI_MOVE_BUY_SHORTLINE)
            held += static_cast<CAIMoveBuyShortline*>(move)->m_iCommitted;
    };
    add(ai.m_pCurrentMove);
    for (LinkedList* list : {&ai.m_WaitingMoves, &ai.m_RunningMoves})
        for (LinkedListNode* node = list->getHead(); node; node = node->next)
            if (static_cast<CAIMove*>(node->object) != ai.m_pCurrentMove)
                add(static_cast<CAIMove*>(node->object));
    return held;
}

class RegionalHeadlessGame : public DefaultGameTest
{
protected:
    // The offers for shortline segments come in the fourth year.
    RegionalHeadlessGame() : DefaultGameTest(1854) {}

    static PlayedGame play()
    {
        PlayedGame out;
        HeadlessSettings settings = MonthlyPacedGame(kComputerCompanies);
        int32_t launched = -1;
        settings.onLaunched = [&launched] { launched = (int32_t)GetGame().m_iGameTime.load(); };
        // Each month, after the paced pass: the AIs are between passes, so their moves can be read.
        settings.onStop = [&out](int32_t tick)
        {
            for (int id = 0; id < kPlayerSlotCount; ++id)
            {
                CAIPlayer* ai = GetPlayerAI(id);
                if (!ai || id == GetGame().m_iShortlinePlayer) continue;
                const int64_t held = heldByPurchases(*ai);
                if (ai->m_iCommittedCash != held && out.commitFaults.size() < 10)
                    out.commitFaults.push_back("company " + std::to_string(id) + " at tick " +
                                               std::to_string(tick) + " has " +
                                               std::to_string(ai->m_iCommittedCash) +
                                               " committed, its purchases hold " + std::to_string(held));
            }
        };
        settings.onAftermath = [&out, &launched]
        {
            CGame& game = GetGame();
            out.shortline = game.m_iShortlinePlayer;
            const CPlayerArray& players = game.GetPlayerArray();
            for (int id = 0; id < players.GetCount(); ++id)
                if (const CPlayer* p = players.GetPlayer(id))
                    if (p->GetType() == PLAYER_KIND_COMPUTER) out.computers.push_back(id);
            std::set<int> regions;
            if (CScenario* scenario = game.GetScenario())
                for (int i = 0; i < scenario->GetRegionCount(); ++i)
                    if (CScenarioRegion* region = scenario->GetRegionAt(i))
                        regions.insert(region->GetMapRegionId());
            const CTrackSegmentArray& segments = game.GetTrackSegmentArray();
            for (int i = 0; i < segments.GetCount(); ++i)
            {
                const CTrackSegment* segment = segments.GetSegment(i);
                if (!segment || segment->m_tSurvey <= launched + kTicksPerMonth) continue;
                for (int end = 0; end < 2; ++end)
                    if (const CCity* city = segment->GetEndCityObject(end))
                        if (regions.count(city->GetRegion())) out.laidInRegion.insert(segment->GetOwner());
            }
        };
        ScopedForbiddenProjects books(kBooksProjects);
        // The award projects' claims on cash and on construction would do the same.
        ScopedForbiddenProjects awards(
            {&DebugOptions::FORBID_AI_PJ_TRANSCON, &DebugOptions::FORBID_AI_PJ_TRACKFILL});
        RecordedRun played = PlayRecorded(settings);
        out.run = std::move(played.run);
        out.actions = std::move(played.actions);
        GetGame().ResetTickCounters();
        DefaultGameTest::ClearQueues();
        return out;
    }
};

#if !defined(__SANITIZE_THREAD__)
TEST_F(RegionalHeadlessGame, EveryComputerCompanyBuildsIntoARegionAndItsShortlineOffersEnd)
{
    ScopedCaptureLogger log;
    const PlayedGame game = play();
    ASSERT_TRUE(game.run.finished) << "the game did not reach its exit";
    ASSERT_EQ(game.computers.size(), (size_t)kComputerCompanies);
    for (int id : game.computers)
        EXPECT_EQ(game.laidInRegion.count(id), 1u) << "company " << id << " laid no track into a region";

    // A computer company's offer, answered by the shortline company with a decision.
    int decided = 0;
    for (const RecordedAction& action : game.actions)
    {
        if (action.id != COMMAND_ACQUIRE_SEGMENT_RESPONSE || action.player != game.shortline) continue;
        Packet packet(action.payload.data(), (int)action.payload.size());
        const CShortlineOfferList list(packet, CVersionedArchive::GetCurrentVersion());
        if (list.GetResult() != SOLWaiting && list.GetResult() != SOLError) ++decided;
    }
    EXPECT_GE(decided, 1) << "no offer for a shortline segment was decided";

    EXPECT_EQ(log->count("Engine Failed to confirm BuyShortline"), 0);
    EXPECT_TRUE(game.commitFaults.empty()) << game.commitFaults.front();
}

TEST_F(RegionalHeadlessGame, TwoRunsWithTheSameSeedsTakeTheSameActionsAtTheSameTicks)
{
    const PlayedGame first = play();
    ASSERT_TRUE(first.run.finished);
    const PlayedGame second = play();
    ASSERT_TRUE(second.run.finished);
    ASSERT_EQ(FirstActionDifference(first.actions, second.actions), "");
    EXPECT_TRUE(first.run.history == second.run.history);
}
#endif

} // namespace
