// The transcon project of a computer company on a small grass map: a chain of cities from a source
// city through two middle cities to two award cities, the award read from scenario text by the
// real reader, the AI's world state and the route's transcon state built and evaluated by the real
// code, the shipped influence deck and the real AI player. Bankruptcy dropping the plan, the
// urgency near the game's end and with one award project, a leg into a full city, a leader close
// to its goal, the choice of the construction level and its requests, the shortline offer's
// chance, the stream and the award-won update.
#include "ai/PJTranscon.h"

#include "ai/AIMoveBuildTrack.h"
#include "ai/AIMoveBuyShortline.h"
#include "ai/AIMoveInfluence.h"
#include "ai/AIPlayer.h"
#include "ai/Personality.h"
#include "ai/TransconState.h"
#include "ai/WorldState.h"
#include "companies/Award.h"
#include "companies/AwardStatus.h"
#include "companies/CardDeck.h"
#include "engine/GameOptions.h"
#include "lib/MessageIds.h"
#include "lib/Packet.h"
#include "lib/RandomGenerator.h"
#include "lib/VersionedArchive.h"
#include "tests/support/AIRequests.h"
#include "tests/support/ScopedGameScenario.h"
#include "tests/world/PathFixture.h"
#include "world/City.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

using namespace path_test;
using namespace track_test;
using city_test::simpleCity;

namespace
{

constexpr int64_t kCash = 50000000;
constexpr int32_t kDayTicks = 6;
constexpr int32_t kYearTicks = 1440;

// Route 0 runs from AAA through BBB and CCC to DDD, route 1 on to EEE.
const char* const kScenario = "[Regions]\n"
                              "East=\"Eastern Lands\" \"E\" 1830 0 1840 5 none 1 none\n"
                              "[TrackBuildAwards]\n"
                              "Count=1\n"
                              "0_Type=Trans\n"
                              "0_Name=Westward\n"
                              "0_BonusCount=1\n"
                              "0_Bonus0=20 0 0\n"
                              "0_BonusMessage0=RRLIST\n"
                              "0_SourceSet=@AAA\n"
                              "0_MiddleSet=@BBB,CCC\n"
                              "0_AwardCount=2\n"
                              "0_Award0=0 0 @DDD\n"
                              "0_Award1=0 0 @EEE\n";

// AAA to EEE in a row two tiles apart, FFF below AAA off the route. Ann is a computer company with
// her headquarters in AAA; Bob is a rival with none. Every city admits two companies.
class TransconProjectGame : public PathGame
{
protected:
    void SetUp() override
    {
        PathGame::SetUp();
        loadPlainMap(20, 12);
        placeCities({simpleCity("AAA", 2, 2), simpleCity("BBB", 4, 2), simpleCity("CCC", 6, 2),
                     simpleCity("DDD", 8, 2), simpleCity("EEE", 10, 2), simpleCity("FFF", 2, 6)});
        cities().ComputeTrackCapacities();
        ASSERT_EQ(scenario.read(kScenario), 0);
        GetGame().GetScenario()->BindToMap();
        CGame& game = GetGame();
        m_savedDifficulty = game.GetGameOptions().Difficulty;
        game.GetGameOptions().Difficulty = 2;
        m_savedEnd = game.m_iEndTime;
        game.m_iEndTime = (int32_t)game.m_iGameTime.load() + 10 * kYearTicks;
        ann = addPlayer("Ann");
        bob = addPlayer("Bob");
        ASSERT_TRUE(ann && bob);
        ann->SetType(PLAYER_KIND_COMPUTER);
        ann->SetRailroadNames("Ann Lines", "AL");
        bob->SetRailroadNames("Bob Lines", "BL");
        for (CPlayer* p : {ann, bob})
        {
            p->SetCountryAccess(0, true);
            p->SetCash(kCash);
        }
        city("AAA")->SetHQ(ann->GetPlayerId(), true);
        for (const char* key : {"AAA", "BBB", "CCC", "DDD", "EEE", "FFF"})
        {
            city(key)->SetAccessLevel(2);
            city(key)->SetPopulation(100);
        }
        setNeighbours("AAA", {"BBB", "FFF"});
        setNeighbours("BBB", {"AAA", "CCC"});
        setNeighbours("CCC", {"BBB", "DDD"});
        setNeighbours("DDD", {"CCC", "EEE"});
        setNeighbours("EEE", {"DDD"});
        setNeighbours("FFF", {"AAA"});
        const std::string cards = std::string(VELMARCH_SOURCE_DIR) + "/data/Scenario/cards.txt";
        ASSERT_EQ(game.GetCardDeck()->ReadFromIni(cards.c_str()), 0);
        log->setCategoryCount(LOGCAT_COUNT);
        log->defineCategory(LOGCAT_AI, "AI", LOG_INFO);
        log->defineCategory(LOGCAT_AIDetail, "AIDetail", LOG_INFO);
        log->defineCategory(LOGCAT_AIInfluence, "AIInfluence", LOG_INFO);
        log->defineCategory(LOGCAT_AIDiplomacy, "AIDiplomacy", LOG_INFO);
        m_savedAIOwner = game.GetAIRandom().getOwnerThread();
        game.GetAIRandom().setOwnerThread(-1);
        game.GetAIRandom().Seed(11);
        gAIGameTime.Get() = game.m_iGameTime;
        ai = std::make_unique<CAIPlayer>(ann->GetPlayerId());
        ai->m_pPersonality = new CPersonality();
        ai->m_pPersonality->m_iBuildMult = 1;
        ai->m_pPersonality->m_iRunMult = 0;
        ai->m_pPersonality->m_iNegativeDiplomacyPercent = 100;
        project = new PJTranscon(0, 0);
        project->m_pAI = ai.get();
        ai->m_Projects.add(project);
        ai->m_iAwardProjects = 2;
        TakeRequests();
        drainQueues();
    }
    void TearDown() override
    {
        ai.reset();
        GetWorldState().Clear();
        CGame& game = GetGame();
        game.GetCardDeck()->Empty();
        game.GetGameOptions().Difficulty = m_savedDifficulty;
        game.m_iEndTime = m_savedEnd;
        game.GetAIRandom().setOwnerThread(m_savedAIOwner);
        game.m_iShortlinePlayer = -1;
        gAIGameTime.Get() = 0;
        TakeRequests();
        PathGame::TearDown();
    }

    static int16_t id(const char* key) { return (int16_t)GetGame().GetCityIdByName(key); }

    // The AI's view of the world from the cities and track as they stand, with a state for each
    // route of the award.
    static void buildView()
    {
        CWorldState& world = GetWorldState();
        world.Initialize(nullptr);
        for (int route : {0, 1})
            if (!world.FindTransconState(0, route))
                world.m_TransconStates.append(new CTransconState(0, route));
    }
    static CTransconState* state() { return GetWorldState().FindTransconState(0, 0); }
    // A day later, a base evaluation of route 0.
    static void evaluate()
    {
        GetGame().m_iGameTime += kDayTicks;
        gAIGameTime.Get() = GetGame().m_iGameTime;
        ASSERT_NE(state(), nullptr);
        state()->enterState(TSP_BASE_DAYS);
    }
    static void setDaysToEnd(int32_t days)
    {
        GetGame().m_iEndTime = (int32_t)GetGame().m_iGameTime.load() + days * kDayTicks;
    }
    int32_t annDays() { return state()->GetPlayerDays(ann->GetPlayerId()); }

    template <class Kind> std::vector<Kind*> movesOf()
    {
        std::vector<Kind*> out;
        for (int i = 0; i < project->GetMoveCount(); ++i)
            if (auto* m = dynamic_cast<Kind*>(project->GetMove(i))) out.push_back(m);
        return out;
    }
    std::set<std::pair<int, int>> builds()
    {
        std::set<std::pair<int, int>> out;
        for (CAIMoveBuildTrack* m : movesOf<CAIMoveBuildTrack>())
            out.insert({m->m_iFromCity, m->m_iToCity});
        return out;
    }

    ScopedGameScenario scenario;
    CPlayer* ann = nullptr;
    CPlayer* bob = nullptr;
    std::unique_ptr<CAIPlayer> ai;
    PJTranscon* project = nullptr;

private:
    int32_t m_savedDifficulty = 2;
    int32_t m_savedEnd = 0;
    int m_savedAIOwner = -1;
};

// ---- the re-plan ----

TEST_F(TransconProjectGame, BankruptcyDropsTheRoutesMovesAndTheUrgencyAtEachReplan)
{
    buildView();
    evaluate();
    ASSERT_GT(annDays(), 0);
    EXPECT_STREQ(project->getName(), "TC: Westward 0");
    const std::set<std::pair<int, int>> route = {
        {id("AAA"), id("BBB")}, {id("BBB"), id("CCC")}, {id("CCC"), id("DDD")}};
    project->doit();
    EXPECT_EQ(builds(), route);
    // The only company with a route.
    EXPECT_EQ(project->m_iUrgency, 100);

    ann->m_bInBankruptcy = true;
    for (int replan = 0; replan < 2; ++replan)
    {
        SCOPED_TRACE(replan);
        evaluate();
        project->doit();
        EXPECT_EQ(project->GetMoveCount(), 0);
        EXPECT_EQ(project->m_iUrgency, 0);
        // Between evaluations the base's work rates the route again, and nothing is planned.
        project->doit();
        EXPECT_EQ(project->GetMoveCount(), 0);
        EXPECT_EQ(project->m_iUrgency, 100);
    }

    ann->m_bInBankruptcy = false;
    evaluate();
    project->doit();
    EXPECT_EQ(builds(), route);
}

TEST_F(TransconProjectGame, ALegIntoAFullCityBecomesAnAccessCardKeptThroughTheSweep)
{
    city("BBB")->SetAccessLevel(0);
    buildView();
    evaluate();
    ASSERT_GT(annDays(), 0);
    // The first pass also runs the periodic sweep of influence moves.
    project->m_tLastCheck = 0;
    project->doit();
    EXPECT_EQ(builds(), (std::set<std::pair<int, int>>{{id("BBB"), id("CCC")}, {id("CCC"), id("DDD")}}));
    const std::vector<CAIMoveInfluence*> access = movesOf<CAIMoveInfluence>();
    ASSERT_EQ(access.size(), 1u);
    EXPECT_EQ(access[0]->m_iTargetKind, AI_INF_TARGET_CITY);
    EXPECT_EQ(access[0]->m_iTarget, id("BBB"));
    EXPECT_EQ(access[0]->m_cAction, 52);
    EXPECT_TRUE(access[0]->IsKept());
}

// ---- urgency ----

TEST_F(TransconProjectGame, UrgencyNearTheGamesEndAndWithOneAwardProject)
{
    const struct
    {
        const char* what;
        const char* hq;
        int endQuarters; // days to the end in quarters of the route's days; -1 ten years
        int difficulty;
        int awardProjects;
        int urgency;
    } cases[] = {
        {"far from the end", "AAA", -1, 2, 1, 100},
        {"fast construction still makes it", "AAA", 3, 2, 2, 100},
        {"below normal the end cuts it off", "AAA", 3, 1, 2, 0},
        {"not even the fastest construction makes it", "AAA", 0, 2, 2, 0},
        {"the only award project gets 25", "AAA", 0, 2, 1, 25},
        {"a ranking without a route stays at 0", "FFF", -1, 2, 1, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        for (const char* key : {"AAA", "FFF"})
            city(key)->SetHQ(ann->GetPlayerId(), std::string(key) == c.hq);
        buildView();
        evaluate();
        const int32_t d = annDays();
        if (std::string(c.hq) == "AAA")
        {
            ASSERT_GT(d, 0);
        }
        else
        {
            ASSERT_EQ(d, -1);
        }
        setDaysToEnd(c.endQuarters < 0 ? 10 * 240 : d * c.endQuarters / 4);
        GetGame().GetGameOptions().Difficulty = c.difficulty;
        ai->m_iAwardProjects = c.awardProjects;
        project->m_iUrgency = -1;
        project->UpdateUrgency();
        EXPECT_EQ(project->m_iUrgency, c.urgency);
    }
}

TEST_F(TransconProjectGame, ALeaderIsCloseToItsGoalWithinTheWeeksItMayDelayBankruptcy)
{
    const struct
    {
        const char* what;
        const char* hq;
        int weeksOverRoute; // the delay in weeks against the route's whole weeks
        bool close;
    } cases[] = {
        {"within the delay", "AAA", 0, true},
        {"a week short", "AAA", -1, false},
        {"nobody has a route", "FFF", 1000, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        for (const char* key : {"AAA", "FFF"})
            city(key)->SetHQ(ann->GetPlayerId(), std::string(key) == c.hq);
        buildView();
        evaluate();
        ASSERT_EQ(state()->GetRanked(0), ann->GetPlayerId());
        ai->m_pPersonality->m_iDelayBankruptcyWeeks = std::max(annDays(), 0) / 5 + c.weeksOverRoute;
        EXPECT_EQ(project->IsCloseToGoal(), c.close);
        EXPECT_FALSE(project->m_bDone);
    }
}

// ---- the construction level ----

TEST_F(TransconProjectGame, TheConstructionLevelWeighsTheTotalDaysAgainstTheEndAndTheRivals)
{
    // Route days 100: 100 days at level 0, 66 at level 1, 50 at level 2.
    GetGame().GetEngineOptions().nBaseWorkRate = 100;
    const struct
    {
        const char* what;
        int level, total, end, highest;
        bool leads;
        int runnerUp, leader;
        int expected;
    } cases[] = {
        {"the end comes first: the first level that makes it", 0, 100, 80, 2, true, -1, -1, 1},
        {"the end comes first at every level: the level stays", 1, 100, 40, 2, false, -1, 30, 1},
        {"bankruptcy ends the game: level 2 is not allowed", 0, 100, 60, 1, true, -1, -1, 0},
        {"leading at level 2, the runner-up far behind", 2, 50, 1000, 2, true, 70, -1, 1},
        {"leading at level 2, the runner-up close", 2, 50, 1000, 2, true, 40, -1, 2},
        {"leading at level 1, the end near", 1, 66, 90, 2, true, 200, -1, 1},
        {"leading at level 0 stays", 0, 100, 1000, 2, true, 20, -1, 0},
        {"leading without a runner-up stays", 2, 50, 1000, 2, true, -1, -1, 2},
        {"another leader slower than level 0", 2, 50, 1000, 2, false, -1, 120, 0},
        {"another leader beaten at level 1", 0, 100, 1000, 2, false, -1, 80, 1},
        {"another leader beaten at level 2 with the margin", 0, 100, 1000, 2, false, -1, 40, 2},
        {"another leader out of reach", 2, 50, 1000, 2, false, -1, 30, 0},
        {"another leader, level 2 not allowed", 0, 100, 1000, 1, false, -1, 50, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        CTransconPace pace;
        pace.level = c.level;
        pace.routeDays = 100;
        pace.totalDays = c.total;
        pace.daysToEnd = c.end;
        pace.highest = c.highest;
        pace.leads = c.leads;
        pace.runnerUpTotal = c.runnerUp;
        pace.leaderTotal = c.leader;
        EXPECT_EQ(PJTranscon::ChooseBuildLevel(pace), c.expected);
    }
}

// Ann's first leg, AAA to BBB, is under construction; her AI runs the move that builds it.
TEST_F(TransconProjectGame, TheConstructionRateIsRequestedForTheRoutesSegmentsUnderWayEveryThirtyTicks)
{
    CTrackSegment* own = lay(ann->GetPlayerId(), 2, 2, {cell(DIRECTION_EAST), cell(DIRECTION_EAST)});
    ASSERT_NE(own, nullptr);
    ASSERT_TRUE(own->IsUnderConstruction());
    auto* move = new CAIMoveBuildTrack(id("AAA"), id("BBB"));
    move->m_iSegment = own->GetId();
    move->m_pOwner = ai.get();
    move->SetState(MOVE_RUNNING);
    move->m_pListNode = ai->m_AllMoves.append(move);
    ai->m_RunningMoves.append(move);
    buildView();
    evaluate();

    auto requests = [&]
    {
        std::vector<std::pair<int, int>> out;
        for (LinkedListNode* n = move->m_RateRequests.getHead(); n; n = n->next)
        {
            const auto* r = static_cast<const CAIRateRequest*>(n->object);
            out.push_back({r->m_iRequester, r->m_iRate});
        }
        return out;
    };
    project->m_iBuildLevel = 2;
    project->doit();
    const std::vector<std::pair<int, int>> once = {{project->RateRequesterKey(), project->m_iBuildLevel}};
    EXPECT_EQ(requests(), once);
    EXPECT_EQ(project->m_tLastRateRequest, gAIGameTime.Get());

    // Within thirty ticks nothing is asked again; at thirty the same wish is renewed.
    const int32_t asked = project->m_tLastRateRequest;
    gAIGameTime.Get() = asked + 29;
    project->doit();
    EXPECT_EQ(project->m_tLastRateRequest, asked);
    gAIGameTime.Get() = asked + 30;
    project->doit();
    EXPECT_EQ(project->m_tLastRateRequest, asked + 30);
    EXPECT_EQ(requests(), once);
}

// ---- shortline offers ----

TEST_F(TransconProjectGame, TheShortlineOfferChanceIsCappedAtSeventyNine)
{
    CPlayer* sl = GetGame().AddPlayer("SL Manager", "Shortline", "SL", PLAYER_KIND_SHORTLINE, -1);
    ASSERT_NE(sl, nullptr);
    sl->SetCash(kCash);
    ASSERT_NE(lay(sl->GetPlayerId(), 6, 2, {cell(DIRECTION_EAST), cell(DIRECTION_EAST)}, kSegmentPrebuilt),
              nullptr);
    // Well past the purchase delay.
    GetGame().m_iGameTime += 20 * kYearTicks;
    GetGame().m_iEndTime = (int32_t)GetGame().m_iGameTime.load() + 10 * kYearTicks;
    buildView();
    evaluate();
    state()->enterState(TSP_SHORTLINE);
    ASSERT_EQ(state()->GetProbeList().getCount(), 1);
    const auto* probe = static_cast<const CTransconRecord*>(state()->GetProbeList().getHead()->object);
    ASSERT_NE(probe->m_aiRouteDays[ann->GetPlayerId()], -1);
    ASSERT_LT(probe->m_aiRouteDays[ann->GetPlayerId()], annDays());

    const struct
    {
        int chance;
        int expected;
    } cases[] = {{90, 79}, {79, 79}, {60, 60}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.chance);
        ai->m_pPersonality->m_iAcquisitionMinChance = c.chance;
        ai->m_pPersonality->m_iAcquisitionMaxChance = c.chance;
        evaluate();
        project->doit();
        const std::vector<CAIMoveBuyShortline*> offers = movesOf<CAIMoveBuyShortline>();
        ASSERT_EQ(offers.size(), 1u);
        EXPECT_EQ(offers[0]->m_iSegment, probe->m_iSegment);
        EXPECT_EQ(offers[0]->m_iOfferPercent, c.expected);
    }
}

TEST_F(TransconProjectGame, AnAuctionedSegmentInterestsTheCompaniesItWouldBringAheadOrClose)
{
    CPlayer* sl = GetGame().AddPlayer("SL Manager", "Shortline", "SL", PLAYER_KIND_SHORTLINE, -1);
    ASSERT_NE(sl, nullptr);
    const CTrackSegment* line =
        lay(sl->GetPlayerId(), 6, 2, {cell(DIRECTION_EAST), cell(DIRECTION_EAST)}, kSegmentPrebuilt);
    ASSERT_NE(line, nullptr);
    // Bob starts at the award city, behind Ann, who may run over the shortline's segment.
    city("DDD")->SetHQ(bob->GetPlayerId(), true);
    buildView();
    evaluate();
    const int a = ann->GetPlayerId(), b = bob->GetPlayerId();
    ASSERT_EQ(state()->GetRanked(0), a);
    ASSERT_EQ(state()->GetRanked(1), b);
    // With the segment, Bob would build on from its far end.
    state()->ProbeAuction(line->GetId());
    const int32_t annBase = annDays(), bobBase = state()->GetPlayerDays(b);
    ASSERT_NE(state()->GetProbeDays(a), -1);
    ASSERT_NE(state()->GetProbeDays(b), -1);
    ASSERT_LT(state()->GetProbeDays(b), annBase);
    ASSERT_LT(state()->GetProbeDays(a), bobBase);

    // The leader: a rival that the segment brings below her days is interested, she is not.
    int32_t interests[kPlayerSlotCount];
    project->RateSegment(line->GetId(), interests);
    EXPECT_EQ(interests[a], 0);
    EXPECT_EQ(interests[b], 10);
    EXPECT_EQ(interests[sl->GetPlayerId()], 0);

    // The one behind: the segment brings him below the leader's days; the leader, with it, would
    // stay below his.
    CAIPlayer bobAI(bob->GetPlayerId());
    bobAI.m_pPersonality = new CPersonality();
    auto* chasing = new PJTranscon(0, 0);
    chasing->m_pAI = &bobAI;
    bobAI.m_Projects.add(chasing);
    chasing->RateSegment(line->GetId(), interests);
    EXPECT_EQ(interests[b], 10);
    EXPECT_EQ(interests[a], 5);
    EXPECT_EQ(interests[sl->GetPlayerId()], 0);
}

// ---- the stream and the target ----

TEST_F(TransconProjectGame, TheStreamCarriesTheAwardAndRouteAndAPairTheScenarioLacksLeavesNoTarget)
{
    buildView();
    const struct
    {
        const char* what;
        int award, route;
        bool target;
    } cases[] = {
        {"the award's route", 0, 1, true},
        {"no such route", 0, 2, false},
        {"no such award", 7, 0, false},
        {"a negative index", -3, 0, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        PJTranscon written(0, 0);
        written.m_iAward = c.award;
        written.m_iRoute = c.route;
        Packet packet;
        written.write(packet);
        ASSERT_EQ((int)(uint8_t)packet.getByte(), PJ_TRANSCON);
        PJTranscon read;
        log->clear();
        read.read(packet, CVersionedArchive::GetCurrentVersion());
        EXPECT_FALSE(packet.hasError());
        EXPECT_STREQ(read.getName(), "TC: Westward 0");
        EXPECT_EQ(read.m_iAward, c.target ? c.award : -1);
        EXPECT_EQ(read.m_iRoute, c.target ? c.route : -1);
        EXPECT_EQ(log->contains("is not in the scenario"), !c.target);

        // Made for the pair, the project ends at its first value check.
        PJTranscon made(c.award, c.route);
        made.m_pAI = ai.get();
        made.UpdateValue();
        EXPECT_EQ(made.m_bDone, !c.target);
    }
}

// ---- the award won ----

TEST_F(TransconProjectGame, AnAwardWonOnTheRouteEndsTheProjectAndCoolsTowardTheWinner)
{
    buildView();
    const int a = ann->GetPlayerId(), b = bob->GetPlayerId();
    const struct
    {
        const char* what;
        int kind, award, route;
        int annMiles, bobMiles;
        bool done;
        int attitude; // Ann's toward Bob afterwards
    } cases[] = {
        {"won by Bob", AWARD_TRANSCON, 0, 0, 0, 40, true, -30},
        {"shared with Ann", AWARD_TRANSCON, 0, 0, 10, 40, true, 0},
        {"another route", AWARD_TRANSCON, 0, 1, 0, 40, false, 0},
        {"a fill award", AWARD_FILL, 0, 0, 0, 40, false, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ai->m_cAttitude[b] = 0;
        project->m_bDone = false;
        log->clear();
        int32_t miles[kMaxPlayers] = {};
        miles[a] = c.annMiles;
        miles[b] = c.bobMiles;
        CAwardStatus status;
        status.Set(c.kind, c.award, c.route, 2, 0, 0, "Westward", "text", 0, nullptr, miles, nullptr, false);
        Packet packet;
        status.write(packet);
        const std::vector<uint8_t> payload(packet.getBytes(), packet.getBytes() + packet.getUsedSize());
        EXPECT_FALSE(project->HandleUpdate(MakeUpdate(3310, 0xFFFF, payload).get()));
        EXPECT_EQ(project->m_bDone, c.done);
        EXPECT_EQ(ai->GetAttitude(b), c.attitude);
        EXPECT_EQ(log->contains("He beat us to Westward"), c.attitude != 0);
    }

    // A record cut short is logged and changes nothing.
    project->m_bDone = false;
    EXPECT_FALSE(project->HandleUpdate(MakeUpdate(3310, 0xFFFF, {1, 0, 0}).get()));
    EXPECT_FALSE(project->m_bDone);
    EXPECT_TRUE(log->contains("award record of 3 bytes ignored"));
}

} // namespace
