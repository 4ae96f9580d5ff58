// The transcon state on a short chain of cities on a grass map: source SSS, middle MMM, award AAA
// in a row, a second source TTT beyond AAA, and XXX and ZZZ off the route; one transcontinental
// award read by the real scenario reader, track laid through the segment array and the AI's world
// state built by the real planner. The days and legs of each company, the ranking, bankruptcy
// protection and construction under way, the closing of the route by one owner's complete track,
// the shortline probes and the auction probe.
#include "ai/TransconState.h"

#include "ai/WorldState.h"
#include "companies/Player.h"
#include "companies/Scenario.h"
#include "engine/EngineOptions.h"
#include "engine/Game.h"
#include "tests/ai/WorldStateFixture.h"
#include "tests/support/ScopedGameScenario.h"
#include "world/City.h"
#include "world/TrackSegment.h"
#include "world/TrackSegmentArray.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

using namespace worldstate_test;
using city_test::simpleCity;
using track_test::cell;

namespace
{

const char* const kAward = "[TrackBuildAwards]\nCount=1\n"
                           "0_Type=Trans\n0_Name=Westward\n0_BonusCount=1\n0_Bonus0=20 0 0\n"
                           "0_SourceSet=@SSS,TTT\n0_MiddleSet=@MMM\n0_AwardCount=1\n0_Award0=0 0 @AAA\n";

struct Leg
{
    std::string from, to;
    int32_t segment;
    bool operator==(const Leg&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Leg& leg)
{
    return out << leg.from << ">" << leg.to << "(" << leg.segment << ")";
}

class TransconStateGame : public WorldStateGame
{
protected:
    void SetUp() override
    {
        WorldStateGame::SetUp();
        loadPlainMap(20, 12);
        placeCities({simpleCity("SSS", 2, 2), simpleCity("MMM", 4, 2), simpleCity("AAA", 6, 2),
                     simpleCity("TTT", 8, 2), simpleCity("XXX", 2, 8), simpleCity("ZZZ", 4, 4)});
        cities().ComputeTrackCapacities();
        ASSERT_EQ(scenario.read(kAward), 0);
        GetGame().GetScenario()->BindToMap();
        ann = addPlayer("Ann");
        bob = addPlayer("Bob");
        ASSERT_TRUE(ann && bob);
        ann->SetRailroadNames("Ann Lines", "AL");
        bob->SetRailroadNames("Bob Lines", "BL");
        for (CPlayer* p : {ann, bob})
        {
            p->SetCountryAccess(0, true);
            p->SetCash(50000000);
        }
        for (const char* key : {"SSS", "MMM", "AAA", "TTT", "XXX", "ZZZ"})
            city(key)->SetAccessLevel(3);
        setNeighbours("SSS", {"MMM"});
        setNeighbours("MMM", {"SSS", "AAA"});
        setNeighbours("AAA", {"MMM"});
        setNeighbours("TTT", {});
        setNeighbours("XXX", {});
        setNeighbours("ZZZ", {});
        // No city lies on the way to another: every neighbour is a direct leg.
        GetGame().GetEngineOptions().m_nOnTheWayThresholdSingleTile = 2.0f;
        GetGame().GetEngineOptions().m_nOnTheWayThresholdMultiTile = 2.0f;
        log->setCategoryCount(LOGCAT_COUNT);
        log->defineCategory(LOGCAT_AI, "AI", LOG_INFO);
        log->defineCategory(LOGCAT_TransconState, "TransconState", LOG_INFO);
    }

    // A segment of the owner from one city's tile to another's, on the row or down the column.
    static CTrackSegment* link(CPlayer* owner, const char* from, const char* to, bool complete = true)
    {
        const CCity* a = city(from);
        const CCity* b = city(to);
        const int dx = b->GetTileX(0) - a->GetTileX(0), dy = b->GetTileY(0) - a->GetTileY(0);
        const int direction = dx > 0 ? DIRECTION_EAST : dx < 0 ? DIRECTION_WEST : DIRECTION_SOUTH;
        const int steps = dx != 0 ? std::abs(dx) : std::abs(dy);
        CTrackSegment* s =
            lay(owner->GetPlayerId(), a->GetTileX(0), a->GetTileY(0),
                std::vector<uint16_t>((size_t)steps, cell(direction)), complete ? kSegmentPrebuilt : 0);
        EXPECT_NE(s, nullptr) << from << " to " << to;
        return s;
    }
    static void buildView() { GetWorldState().Initialize(nullptr); }
    static int32_t days(const char* a, const char* b) { return GetWorldState().GetBuildDays(id(a), id(b)); }
    static void hq(CPlayer* p, const char* key) { city(key)->SetHQ(p->GetPlayerId(), true); }

    // A state of the award's route that has run its first base evaluation.
    static std::unique_ptr<CTransconState> evaluated()
    {
        auto state = std::make_unique<CTransconState>(0, 0);
        state->doit(); // set-up
        state->doit(); // base days
        return state;
    }
    static std::vector<Leg> legsOf(const CTransconState& state, const CPlayer* p)
    {
        std::vector<Leg> out;
        const LinkedList* legs = state.GetLegs(p->GetPlayerId());
        for (LinkedListNode* n = legs ? legs->getHead() : nullptr; n; n = n->next)
        {
            const auto* leg = static_cast<const CTransconLeg*>(n->object);
            out.push_back({GetGame().GetCity(leg->m_iFromCity)->GetAbbreviation(),
                           GetGame().GetCity(leg->m_iToCity)->GetAbbreviation(), leg->m_iSegment});
        }
        return out;
    }
    // Moves the game clock on.
    static void advance(int ticks) { GetGame().m_iGameTime += ticks; }

    ScopedGameScenario scenario;
    CPlayer* ann = nullptr;
    CPlayer* bob = nullptr;
};

TEST_F(TransconStateGame, ACompanyAtNoRouteCityHasNoRouteAndRanksAfterTheOnesWithDays)
{
    hq(ann, "SSS");
    hq(bob, "XXX");
    buildView();
    std::unique_ptr<CTransconState> state = evaluated();
    EXPECT_STREQ(state->getName(), "Westward (0)");
    EXPECT_FALSE(state->m_bDone);
    EXPECT_EQ(state->m_tEvaluated, (int32_t)GetGame().m_iGameTime);
    EXPECT_TRUE(log->contains("AI: Searching for transcon status for Westward (0)"));
    EXPECT_TRUE(log->contains("Searching for transcon Westward (0) for player Ann Lines with no segment"));

    // Ann builds two new legs, source to middle to award; the legs run from the goal back.
    ASSERT_GT(days("SSS", "MMM"), 0);
    ASSERT_GT(days("MMM", "AAA"), 0);
    const int32_t annDays = days("SSS", "MMM") + days("MMM", "AAA");
    EXPECT_EQ(state->GetPlayerDays(ann->GetPlayerId()), annDays);
    EXPECT_EQ(state->GetTotalDays(ann->GetPlayerId()), annDays);
    EXPECT_EQ(state->GetLevelReached(ann->GetPlayerId()), 0);
    EXPECT_EQ(legsOf(*state, ann), (std::vector<Leg>{{"MMM", "AAA", -1}, {"SSS", "MMM", -1}}));
    EXPECT_TRUE(log->contains(std::string("Found transcon route for Ann Lines: (") + std::to_string(annDays) +
                              " days)"));

    // Bob is at none of the route's cities.
    EXPECT_EQ(state->GetPlayerDays(bob->GetPlayerId()), -1);
    EXPECT_EQ(state->GetTotalDays(bob->GetPlayerId()), -1);
    EXPECT_TRUE(legsOf(*state, bob).empty());
    EXPECT_EQ(state->GetRanked(0), ann->GetPlayerId());
    EXPECT_EQ(state->GetRanked(1), bob->GetPlayerId());
    EXPECT_EQ(state->GetRanked(2), kTransconNone);
    EXPECT_EQ(state->GetRanked(-1), kTransconNone);
    EXPECT_EQ(state->GetRankOf(bob->GetPlayerId()), 1);
    EXPECT_EQ(state->GetRankOf(5), -1);
    EXPECT_EQ(state->GetLastRankedWithDays(), ann->GetPlayerId());
    EXPECT_EQ(state->GetCompetitorCount(), 1);

    // The copy of the legs is the caller's.
    LinkedList copy(true);
    state->GetPlayerLegs(ann->GetPlayerId(), copy);
    ASSERT_EQ(copy.getCount(), 2);
    EXPECT_NE(copy.get(0), state->GetLegs(ann->GetPlayerId())->get(0));
    EXPECT_EQ(static_cast<CTransconLeg*>(copy.get(0))->m_iToCity, id("AAA"));
}

TEST_F(TransconStateGame, BankruptcyProtectionStillRunningAddsItsDays)
{
    hq(ann, "SSS");
    buildView();
    const int32_t now = (int32_t)GetGame().m_iGameTime;
    ASSERT_EQ(now, track_test::kYear1850);
    const int32_t base = days("SSS", "MMM") + days("MMM", "AAA");
    // Founded now, a company may leave its protection at the start of the month 1559 ticks on:
    // tick 73440, 1440 ticks or 240 days from now.
    const struct
    {
        const char* name;
        bool bankrupt;
        int32_t founded;
        int32_t extra;
    } cases[] = {
        {"not in protection", false, now, 0},
        {"protected, allowed date to come", true, now, 240},
        {"protected, allowed date passed", true, now - 4000, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ann->m_bInBankruptcy = c.bankrupt;
        ann->m_tFounded = c.founded;
        std::unique_ptr<CTransconState> state = evaluated();
        EXPECT_EQ(state->GetPlayerDays(ann->GetPlayerId()), base + c.extra);
        EXPECT_EQ(state->GetTotalDays(ann->GetPlayerId()), base + c.extra);
    }
    ann->m_bInBankruptcy = false;
}

TEST_F(TransconStateGame, TrackUnderConstructionCountsItsRemainingDaysAtItsLevel)
{
    hq(ann, "SSS");
    CTrackSegment* building = link(ann, "SSS", "MMM", false);
    ASSERT_TRUE(building->IsUnderConstruction());
    building->SetConstructionRate(1);
    buildView();
    const int32_t remaining = building->GetTimeToComplete();
    ASSERT_GT(remaining, 0);
    std::unique_ptr<CTransconState> state = evaluated();
    const int player = ann->GetPlayerId();
    EXPECT_EQ(state->GetPlayerDays(player), remaining + days("MMM", "AAA"));
    EXPECT_EQ(state->GetTotalDays(player),
              CTrackSegment::ScaleTimeByConstructionRate(days("MMM", "AAA"), 1) + remaining);
    EXPECT_LT(state->GetTotalDays(player), state->GetPlayerDays(player));
    EXPECT_EQ(state->GetLevelReached(player), 1);
    EXPECT_EQ(legsOf(*state, ann), (std::vector<Leg>{{"MMM", "AAA", -1}, {"SSS", "MMM", building->GetId()}}));
}

TEST_F(TransconStateGame, ARouteOfOtherCompaniesTrackOnlyIsNoRoute)
{
    // Ann stands at the middle city; the only way on to the award city is the segment.
    for (const bool annOwns : {false, true})
    {
        SCOPED_TRACE(annOwns ? "Ann's segment" : "Bob's segment");
        segments().DeleteAll();
        hq(ann, "MMM");
        CTrackSegment* ma = link(annOwns ? ann : bob, "MMM", "AAA");
        buildView();
        log->clear();
        std::unique_ptr<CTransconState> state = evaluated();
        EXPECT_FALSE(state->m_bDone);
        if (annOwns)
        {
            // Her segment puts her at the award city: back over it, then a new leg to the source.
            EXPECT_EQ(state->GetPlayerDays(ann->GetPlayerId()), days("MMM", "SSS"));
            EXPECT_EQ(legsOf(*state, ann),
                      (std::vector<Leg>{{"MMM", "SSS", -1}, {"AAA", "MMM", ma->GetId()}}));
        }
        else
        {
            EXPECT_EQ(state->GetPlayerDays(ann->GetPlayerId()), -1);
            EXPECT_TRUE(legsOf(*state, ann).empty());
            EXPECT_TRUE(log->contains("Found transcon route for Ann Lines: (1 days)"));
        }
    }
}

TEST_F(TransconStateGame, OneOwnersCompleteTrackThroughTheMiddleClosesTheRoute)
{
    const struct
    {
        const char* name;
        std::vector<std::pair<const char*, const char*>> track;
        bool lastComplete;
        bool done;
    } cases[] = {
        {"source, middle, award", {{"SSS", "MMM"}, {"MMM", "AAA"}}, true, true},
        {"a direct source-to-award segment", {{"TTT", "AAA"}}, true, false},
        {"the last segment under construction", {{"SSS", "MMM"}, {"MMM", "AAA"}}, false, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        segments().DeleteAll();
        for (size_t i = 0; i < c.track.size(); ++i)
            link(ann, c.track[i].first, c.track[i].second, i + 1 < c.track.size() || c.lastComplete);
        buildView();
        std::unique_ptr<CTransconState> state = evaluated();
        EXPECT_EQ(state->m_bDone, c.done);
        // The searches of the closing evaluation still run: Ann's own finished track costs nothing.
        if (c.done)
        {
            EXPECT_EQ(state->GetPlayerDays(ann->GetPlayerId()), 0);
        }
        // A done state does nothing more; another runs its shortline step and its base days.
        const int32_t evaluatedAt = state->m_tEvaluated;
        for (int i = 0; i < 2; ++i)
        {
            advance(30);
            state->doit();
        }
        EXPECT_EQ(state->m_tEvaluated, c.done ? evaluatedAt : evaluatedAt + 60);
    }
}

TEST_F(TransconStateGame, ARivalsSegmentUnderConstructionIsInNeitherSetAndNotTakenWhileBarelyBuilt)
{
    hq(ann, "AAA");
    CTrackSegment* sm = link(bob, "SSS", "MMM");
    CTrackSegment* ma = link(bob, "MMM", "AAA", false);
    ASSERT_FALSE(ma->IsSubstantiallyBuilt());
    buildView();
    std::unique_ptr<CTransconState> state = evaluated();
    EXPECT_FALSE(state->m_bDone);
    // Bob's finished track reaches the source only; his segment under construction joins nothing.
    EXPECT_TRUE(state->m_SourceSide.IsSet(sm->GetId()));
    EXPECT_FALSE(state->m_AwardSide.IsSet(sm->GetId()));
    EXPECT_FALSE(state->m_SourceSide.IsSet(ma->GetId()));
    EXPECT_FALSE(state->m_AwardSide.IsSet(ma->GetId()));
    // From the award city Ann builds a new leg beside it, then rides Bob's finished segment (one
    // day for another company's track).
    EXPECT_EQ(legsOf(*state, ann), (std::vector<Leg>{{"MMM", "SSS", sm->GetId()}, {"AAA", "MMM", -1}}));
    EXPECT_EQ(state->GetPlayerDays(ann->GetPlayerId()), days("AAA", "MMM") + 1);
}

TEST_F(TransconStateGame, ACheaperArrivalOverASegmentKeepsItsLegPastTrackToANonNeighbour)
{
    // SSS and AAA are neighbours too: a new leg reaches AAA first, Bob's segment from MMM more
    // cheaply. Bob's later segment from MMM to ZZZ, no neighbour of MMM, heads MMM's list.
    setNeighbours("SSS", {"MMM", "AAA"});
    setNeighbours("AAA", {"MMM", "SSS"});
    hq(ann, "SSS");
    CTrackSegment* sm = link(ann, "SSS", "MMM");
    CTrackSegment* ma = link(bob, "MMM", "AAA");
    ASSERT_NE(link(bob, "MMM", "ZZZ"), nullptr);
    buildView();
    ASSERT_GT(days("SSS", "AAA"), 1);
    std::unique_ptr<CTransconState> state = evaluated();
    EXPECT_FALSE(state->m_bDone);
    EXPECT_EQ(legsOf(*state, ann),
              (std::vector<Leg>{{"MMM", "AAA", ma->GetId()}, {"SSS", "MMM", sm->GetId()}}));
    EXPECT_EQ(state->GetPlayerDays(ann->GetPlayerId()), 1);
}

TEST_F(TransconStateGame, ShortlineProbesOneSegmentAStepAndTheAuctionProbesItsOwn)
{
    const struct
    {
        const char* name;
        bool shortline;
    } cases[] = {{"no shortline segment", false}, {"a shortline segment from the middle", true}};
    hq(ann, "SSS");
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        CTrackSegment* offered = nullptr;
        if (c.shortline)
        {
            CPlayer* sl = addShortline();
            ASSERT_NE(sl, nullptr);
            GetGame().m_iShortlinePlayer = sl->GetPlayerId();
            offered = link(sl, "MMM", "AAA");
            // Well past the purchase delay.
            advance(20 * 1440);
            ASSERT_TRUE(offered->CanOfferToBuy(65532));
        }
        buildView();
        std::unique_ptr<CTransconState> state = evaluated();
        const int32_t start = state->m_tEvaluated;
        advance(30);
        state->doit(); // one shortline step
        EXPECT_EQ(state->GetProbeList().getCount(), c.shortline ? 1 : 0);
        advance(30);
        state->doit();
        // Without a segment to probe the next step is the base days; with one the walk goes on
        // past it first.
        EXPECT_EQ(state->m_tEvaluated, c.shortline ? start : start + 60);
        if (c.shortline)
        {
            advance(30);
            state->doit();
            EXPECT_EQ(state->m_tEvaluated, start + 90);
            LinkedList records(false);
            state->GetProbeRecords(records);
            ASSERT_EQ(records.getCount(), 1);
            const auto* record = static_cast<const CTransconRecord*>(records.get(0));
            EXPECT_EQ(record->m_iSegment, offered->GetId());
            // Owning it, Ann joins its end MMM from her headquarters: half a gap.
            const int32_t probeDays = days("SSS", "MMM") / 2;
            EXPECT_EQ(record->m_aiRouteDays[ann->GetPlayerId()], probeDays);

            const uint16_t leader = state->GetRanked(0);
            state->ProbeAuction(offered->GetId());
            EXPECT_EQ(state->GetProbeDays(ann->GetPlayerId()), probeDays);
            EXPECT_EQ(state->GetRanked(0), leader);
            // Without it she rides it as another company's track: one day more than the new leg.
            EXPECT_EQ(state->GetPlayerDays(ann->GetPlayerId()), days("SSS", "MMM") + 1);
            // A segment id that does not exist probes nothing: the base days again.
            state->ProbeAuction(9999);
            EXPECT_EQ(state->GetProbeDays(ann->GetPlayerId()), state->GetPlayerDays(ann->GetPlayerId()));
        }
        else
        {
            EXPECT_EQ(state->GetProbeDays(ann->GetPlayerId()), -1);
        }
    }
}

TEST_F(TransconStateGame, AStateWithoutItsAwardIsDoneAtItsFirstEvaluation)
{
    hq(ann, "SSS");
    buildView();
    for (const auto& [award, route] : {std::pair{1, 0}, std::pair{0, 3}, std::pair{-1, -1}})
    {
        SCOPED_TRACE(testing::Message() << award << "/" << route);
        log->clear();
        CTransconState state(award, route);
        EXPECT_EQ(log->count("CTransconState: the scenario holds no transcon route"), 1);
        state.doit();
        state.doit();
        EXPECT_TRUE(state.m_bDone);
        EXPECT_EQ(state.GetPlayerDays(ann->GetPlayerId()), -1);
    }
}

} // namespace
