// The race for a fill award on a small grass map: eight cities in a row that make the award's set,
// a scenario read by the real reader, track laid through the segment array, the AI's world state
// built from it with its track-fill state, the shipped influence deck and real AI players. The
// state ending with the award's worth and its projects with it, the close race's limit-access and
// open-access cards, the quarter of the cities a company needs before it limits, the race nobody
// has started, the random destination and its route, the urgency and the won award.
#include "ai/PJTrackFill.h"

#include "ai/AIMoveBuildTrack.h"
#include "ai/AIMoveInfluence.h"
#include "ai/AIPlayer.h"
#include "ai/Personality.h"
#include "ai/TrackFillState.h"
#include "ai/WorldState.h"
#include "companies/AwardStatus.h"
#include "companies/CardDeck.h"
#include "engine/ActionQueue.h"
#include "lib/MessageIds.h"
#include "lib/Packet.h"
#include "lib/RandomGenerator.h"
#include "tests/support/AIRequests.h"
#include "tests/support/ScopedGameScenario.h"
#include "tests/world/PathFixture.h"
#include "world/City.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using namespace path_test;
using namespace track_test;
using city_test::simpleCity;

namespace
{

constexpr int64_t kCash = 50000000;
// The award is worth 10 points up to 1851 and nothing after 1852; the game stands in 1850.
const char* const kScenario = "[Regions]\n"
                              "East=\"Eastern Lands\" \"E\" 1830 0 1840 5 none 1 none\n"
                              "[TrackBuildAwards]\nCount=1\n"
                              "0_Type=Fill\n0_Name=Coast\n0_Set=@AAA,BBB,CCC,DDD,EEE,FFF,GGG,HHH\n"
                              "0_Percent=60\n0_BonusCount=1\n0_Bonus0=10 0 0\n"
                              "0_100PercentYear=1851\n0_0PercentYear=1852\n";
const char* const kKeys[] = {"AAA", "BBB", "CCC", "DDD", "EEE", "FFF", "GGG", "HHH"};

// AAA to HHH in a row two tiles apart, each the neighbour of the next. Ann, Bob and Carl are
// computer companies, each with an AI and its track-fill project for the award.
class FillGame : public PathGame
{
protected:
    void SetUp() override
    {
        PathGame::SetUp();
        loadPlainMap(20, 8);
        std::vector<city_test::CityText> list;
        for (int i = 0; i < 8; ++i)
            list.push_back(simpleCity(kKeys[i], 2 + 2 * i, 2));
        placeCities(list);
        cities().ComputeTrackCapacities();
        ASSERT_EQ(scenario.read(kScenario), 0);
        GetGame().GetScenario()->BindToMap();
        for (int i = 0; i < 8; ++i)
        {
            CCity* c = city(kKeys[i]);
            for (int k = 0; k < kCityNeighbourCount; ++k)
                c->SetNeighbour(k, kNoCity);
            int k = 0;
            if (i > 0) c->SetNeighbour(k++, city(kKeys[i - 1])->GetId());
            if (i < 7) c->SetNeighbour(k++, city(kKeys[i + 1])->GetId());
            c->SetAccessLevel(2);
            c->SetPopulation(100);
        }
        CGame& game = GetGame();
        const std::string cards = std::string(VELMARCH_SOURCE_DIR) + "/data/Scenario/cards.txt";
        ASSERT_EQ(game.GetCardDeck()->ReadFromIni(cards.c_str()), 0);
        log->setCategoryCount(LOGCAT_COUNT);
        log->defineCategory(LOGCAT_AI, "AI", LOG_INFO);
        log->defineCategory(LOGCAT_AIDetail, "AIDetail", LOG_INFO);
        log->defineCategory(LOGCAT_AIInfluence, "AIInfluence", LOG_INFO);
        m_savedAIOwner = game.GetAIRandom().getOwnerThread();
        game.GetAIRandom().setOwnerThread(-1);
        game.GetAIRandom().Seed(11);
        gAIGameTime.Get() = game.m_iGameTime;
        for (const char* name : {"Ann", "Bob", "Carl"})
        {
            CPlayer* p = addPlayer(name);
            ASSERT_NE(p, nullptr);
            p->SetType(PLAYER_KIND_COMPUTER);
            p->SetRailroadNames((std::string(name) + " Lines").c_str(), name);
            p->SetCountryAccess(0, true);
            p->SetCash(kCash);
            companies.push_back(p);
            auto ai = std::make_unique<CAIPlayer>(p->GetPlayerId());
            ai->m_pPersonality = new CPersonality();
            ai->m_pPersonality->m_iBuildMult = 1;
            ai->m_pPersonality->m_iRunMult = 0;
            auto* project = new PJTrackFill(0);
            project->m_pAI = ai.get();
            ai->m_Projects.add(project);
            projects.push_back(project);
            ais.push_back(std::move(ai));
        }
        TakeRequests();
        drainQueues();
    }
    void TearDown() override
    {
        ais.clear();
        GetWorldState().Clear();
        GetWorldState().m_iInitialised = 0;
        CGame& game = GetGame();
        game.GetCardDeck()->Empty();
        game.GetAIRandom().setOwnerThread(m_savedAIOwner);
        game.GetAIRandom().setLogAll(false);
        game.m_iShortlinePlayer = -1;
        gAIGameTime.Get() = 0;
        TakeRequests();
        PathGame::TearDown();
    }

    static int16_t id(const char* key) { return (int16_t)GetGame().GetCityIdByName(key); }
    // A finished segment of the company from the city to the next one east.
    static CTrackSegment* link(CPlayer* owner, const char* from)
    {
        const CCity* c = city(from);
        CTrackSegment* s = lay(owner->GetPlayerId(), c->GetTileX(0), c->GetTileY(0),
                               {cell(DIRECTION_EAST), cell(DIRECTION_EAST)}, kSegmentPrebuilt);
        EXPECT_NE(s, nullptr) << from;
        return s;
    }
    // The AI's view of the world, with the award's state, counted once.
    CTrackFillState* buildView()
    {
        GetWorldState().Initialize();
        CTrackFillState* state = GetWorldState().FindTrackFillState(0);
        EXPECT_NE(state, nullptr);
        if (state) state->doit();
        return state;
    }
    std::vector<CAIMoveInfluence*> influence(int company)
    {
        std::vector<CAIMoveInfluence*> out;
        for (int i = 0; i < projects[(size_t)company]->GetMoveCount(); ++i)
            if (auto* m = dynamic_cast<CAIMoveInfluence*>(projects[(size_t)company]->GetMove(i)))
                out.push_back(m);
        return out;
    }
    void setPercents(int access, int limit)
    {
        for (auto& ai : ais)
        {
            ai->m_pPersonality->m_iTrackFillAccess = access;
            ai->m_pPersonality->m_iTrackFillLimit = limit;
        }
    }

    ScopedGameScenario scenario;
    std::vector<CPlayer*> companies;
    std::vector<std::unique_ptr<CAIPlayer>> ais;
    std::vector<PJTrackFill*> projects;

private:
    int m_savedAIOwner = -1;
};

// ---- the state's life ----

TEST_F(FillGame, AnAwardWorthNothingMoreEndsItsStateAndThenItsProjects)
{
    ASSERT_NE(link(companies[0], "AAA"), nullptr);
    CTrackFillState* state = buildView();
    ASSERT_NE(state, nullptr);
    EXPECT_STREQ(state->getName(), "Coast");
    EXPECT_STREQ(projects[0]->getName(), "TF: Coast");
    EXPECT_EQ(projects[0]->m_tCheckInterval, 360);
    EXPECT_EQ(state->GetCityCount(), 8);
    // The view serves the game once it is launched.
    GetWorldState().ProcessUpdate(MakeUpdate(UPDATE_SIM_LAUNCHED).get());
    GetWorldState().doit();
    ASSERT_EQ(GetWorldState().FindTrackFillState(0), state);
    EXPECT_FALSE(state->m_bDone);
    projects[0]->UpdateValue();
    EXPECT_EQ(projects[0]->m_iValue, 10);

    // 1853: the last bonus's floor of 0 holds.
    GetGame().m_iGameTime += 3 * 1440;
    gAIGameTime.Get() = GetGame().m_iGameTime;
    GetWorldState().doit();
    EXPECT_EQ(GetWorldState().FindTrackFillState(0), nullptr);
    for (PJTrackFill* project : projects)
    {
        EXPECT_FALSE(project->m_bDone);
        project->doit();
        EXPECT_TRUE(project->m_bDone);
        EXPECT_EQ(project->GetMoveCount(), 0);
    }
}

// ---- influence ----

// Ann holds AAA to DDD, Bob EEE to GGG, Carl nothing. AAA, BBB, DDD, EEE and GGG admit one
// company, so every one of them is full; CCC, FFF and HHH admit two.
TEST_F(FillGame, InACloseRaceTheLeadersLimitAccessAgainstEachOtherAndAThirdCompanyOpensAccess)
{
    for (const char* key : {"AAA", "BBB", "DDD", "EEE", "GGG"})
        city(key)->SetAccessLevel(1);
    for (auto [owner, from] : {std::pair{0, "AAA"}, {0, "CCC"}, {1, "EEE"}, {1, "FFF"}})
        ASSERT_NE(link(companies[(size_t)owner], from), nullptr);
    CTrackFillState* state = buildView();
    ASSERT_NE(state, nullptr);
    const int a = companies[0]->GetPlayerId(), b = companies[1]->GetPlayerId(),
              c = companies[2]->GetPlayerId();
    // Ann may still build to FFF and HHH, Bob to CCC and HHH, Carl to CCC, FFF and HHH.
    EXPECT_EQ(std::vector<int>({state->GetPresent(a), state->GetPresent(b), state->GetPresent(c)}),
              std::vector<int>({4, 3, 0}));
    EXPECT_EQ(std::vector<int>({state->GetReachable(a), state->GetReachable(b), state->GetReachable(c)}),
              std::vector<int>({6, 5, 3}));
    // Carl cannot reach Ann's four: two competitors, Bob at 75 percent of Ann.
    EXPECT_EQ(state->m_iCompetitors, 2);
    EXPECT_EQ(state->GetRanked(0), a);
    EXPECT_EQ(state->GetRanked(1), b);
    EXPECT_EQ(state->GetRanked(2), kNoRankedCompany);
    EXPECT_EQ(state->GetRankOf(b), 1);
    EXPECT_EQ(state->GetRankOf(c), -1);

    setPercents(100, 100);
    const struct
    {
        int company;
        int city;
        int action;
        const char* line;
    } expected[] = {
        {0, id("CCC"), 51, "Ann added move to limit access against Bob in CCC_city"},
        {1, id("FFF"), 51, "Bob added move to limit access against Ann in FFF_city"},
        {2, id("AAA"), 52, "Carl added move to open access in AAA_city"},
    };
    for (const auto& e : expected)
    {
        SCOPED_TRACE(e.line);
        log->clear();
        projects[(size_t)e.company]->PeriodicWork();
        const std::vector<CAIMoveInfluence*> moves = influence(e.company);
        ASSERT_EQ(moves.size(), 1u);
        EXPECT_EQ(moves[0]->m_iTargetKind, 1);
        EXPECT_EQ(moves[0]->m_iTarget, e.city);
        EXPECT_EQ((int)moves[0]->m_cAction, e.action);
        EXPECT_EQ(log->count(e.line), 1);
    }

    // The two leaders sour on each other at the diplomacy refresh; Carl, unranked, on nobody.
    for (int company = 0; company < 3; ++company)
        projects[(size_t)company]->UpdateRivals();
    EXPECT_EQ(ais[0]->GetAttitude(b), -4);
    EXPECT_EQ(ais[1]->GetAttitude(a), -4);
    EXPECT_EQ(ais[2]->GetAttitude(a), 0);
    EXPECT_EQ(ais[2]->GetAttitude(b), 0);
}

TEST_F(FillGame, ACompanyPresentAtFewerThanAQuarterOfTheCitiesNeverLimitsAccess)
{
    setPercents(0, 100);
    const int a = companies[0]->GetPlayerId(), b = companies[1]->GetPlayerId();
    const struct
    {
        const char* what;
        bool segments; // AAA-BBB for Ann and GGG-HHH for Bob, else their headquarters at AAA and HHH
        int present;
        bool limits;
    } cases[] = {
        {"one city of eight", false, 1, false},
        {"two cities of eight", true, 2, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        if (c.segments)
        {
            city("AAA")->SetHQ(a, false);
            city("HHH")->SetHQ(b, false);
            ASSERT_NE(link(companies[0], "AAA"), nullptr);
            ASSERT_NE(link(companies[1], "GGG"), nullptr);
        }
        else
        {
            city("AAA")->SetHQ(a, true);
            city("HHH")->SetHQ(b, true);
        }
        CTrackFillState* state = buildView();
        ASSERT_NE(state, nullptr);
        ASSERT_EQ(state->GetPresent(a), c.present);
        ASSERT_EQ(state->GetPresent(b), c.present);
        log->clear();
        projects[0]->RemoveAllMoves();
        projects[0]->PeriodicWork();
        const std::vector<CAIMoveInfluence*> moves = influence(0);
        if (!c.limits)
        {
            EXPECT_TRUE(moves.empty());
            continue;
        }
        ASSERT_EQ(moves.size(), 1u);
        EXPECT_EQ(moves[0]->m_iTarget, id("AAA"));
        EXPECT_EQ((int)moves[0]->m_cAction, 51);
        EXPECT_EQ(log->count("Ann added move to limit access against Bob in AAA_city"), 1);
    }
}

TEST_F(FillGame, WhenTheLeaderIsPresentNowhereNobodyHasATargetAndOnlyOpenAccessIsTried)
{
    // GGG admits nobody: the one full city.
    city("GGG")->SetAccessLevel(0);
    CTrackFillState* state = buildView();
    ASSERT_NE(state, nullptr);
    // Everybody reaches the largest present count of 0: all three compete, in id order.
    EXPECT_EQ(state->m_iCompetitors, 3);
    EXPECT_EQ(state->GetRanked(0), companies[0]->GetPlayerId());
    EXPECT_EQ(state->GetRanked(2), companies[2]->GetPlayerId());
    setPercents(100, 100);
    GetGame().GetAIRandom().setLogAll(true);
    for (int company = 0; company < 3; ++company)
    {
        SCOPED_TRACE(company);
        log->clear();
        projects[(size_t)company]->PeriodicWork();
        EXPECT_TRUE(log->contains("Testing iTrackFillAccess"));
        EXPECT_FALSE(log->contains("Testing iTrackFillLimit"));
        const std::vector<CAIMoveInfluence*> moves = influence(company);
        ASSERT_EQ(moves.size(), 1u);
        EXPECT_EQ(moves[0]->m_iTarget, id("GGG"));
        EXPECT_EQ((int)moves[0]->m_cAction, 52);
    }
}

// ---- destinations ----

TEST_F(FillGame, ADrawnDestinationGetsABuildMoveForEveryLegOfItsRoute)
{
    // Ann starts from her headquarters at AAA and holds DDD to EEE.
    city("AAA")->SetHQ(companies[0]->GetPlayerId(), true);
    ASSERT_NE(link(companies[0], "DDD"), nullptr);
    ASSERT_NE(buildView(), nullptr);
    PJTrackFill* project = projects[0];
    GetGame().GetAIRandom().setLogAll(true);
    for (uint32_t seed = 1; seed <= 6; ++seed)
    {
        SCOPED_TRACE(seed);
        GetGame().GetAIRandom().Seed(seed);
        project->ResetDestination();
        log->clear();
        project->doit();
        EXPECT_TRUE(log->contains("Selecting random dest city for TrackFill award"));
        ASSERT_NE(project->m_sDestination, -1);
        const std::string destination = GetGame().GetCity(project->m_sDestination)->GetAbbreviation();
        EXPECT_TRUE(destination != "AAA" && destination != "DDD" && destination != "EEE") << destination;
        // The moves join the destination, leg by leg, to a city Ann holds.
        std::vector<std::pair<int, int>> legs;
        for (int i = 0; i < project->GetMoveCount(); ++i)
            if (auto* m = dynamic_cast<CAIMoveBuildTrack*>(project->GetMove(i)))
                legs.push_back({m->m_iFromCity, m->m_iToCity});
        ASSERT_FALSE(legs.empty());
        EXPECT_EQ(legs.front().second, project->m_sDestination);
        for (size_t i = 1; i < legs.size(); ++i)
            EXPECT_EQ(legs[i].second, legs[i - 1].first);
        const std::string start = GetGame().GetCity(legs.back().first)->GetAbbreviation();
        EXPECT_TRUE(start == "AAA" || start == "DDD" || start == "EEE") << start;
        const std::string firstLeg = std::string("\t") + GetGame().GetCity(legs.front().first)->GetName() +
                                     " to " + GetGame().GetCity(legs.front().second)->GetName();
        EXPECT_EQ(log->count(firstLeg), 1);
    }

    // Present at the destination: it is given up and another drawn.
    project->ResetDestination();
    project->doit();
    const int16_t first = project->m_sDestination;
    ASSERT_NE(first, -1);
    city(GetGame().GetCity(first)->GetAbbreviation().c_str())->SetHQ(companies[0]->GetPlayerId(), true);
    GetWorldState().Initialize();
    GetWorldState().FindTrackFillState(0)->doit();
    project->doit();
    EXPECT_NE(project->m_sDestination, first);
}

// ---- urgency and the won award ----

TEST_F(FillGame, UrgencyComparesTheCompanysReachWithTheLeaders)
{
    // A shortline segment from GGG to HHH that companies may offer for, the game well past its
    // purchase delay.
    CPlayer* sl = GetGame().AddPlayer("SL Manager", "Shortline", "SL", PLAYER_KIND_SHORTLINE, -1);
    ASSERT_NE(sl, nullptr);
    ASSERT_NE(link(sl, "GGG"), nullptr);
    GetGame().m_iGameTime += 20 * 1440;
    gAIGameTime.Get() = GetGame().m_iGameTime;
    CTrackFillState* state = buildView();
    ASSERT_NE(state, nullptr);
    const int a = companies[0]->GetPlayerId(), b = companies[1]->GetPlayerId(),
              c = companies[2]->GetPlayerId();
    const struct
    {
        const char* what;
        int present[3], reach[3];
        int urgency;
    } cases[] = {
        {"among the leaders", {2, 3, 0}, {5, 7, 2}, 41},             // 700 / 17, Carl below Bob's 3
        {"present nowhere", {0, 3, 0}, {4, 7, 0}, 23},               // 400 / 14 - 5
        {"nobody anywhere, reaching all", {0, 0, 0}, {8, 8, 8}, 28}, // 800 / 24 - 5
        {"no reach, two rivals reach", {0, 3, 1}, {0, 7, 3}, 0},
        {"no reach, one rival reaches", {0, 3, 0}, {0, 7, 0}, 5}, // the one shortline segment
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE(k.what);
        const int ids[] = {a, b, c};
        for (int p = 0; p < 3; ++p)
        {
            state->m_aiPresent[ids[p]] = (int16_t)k.present[p];
            state->m_aiReachable[ids[p]] = (int16_t)k.reach[p];
        }
        projects[0]->m_iUrgency = -1;
        projects[0]->UpdateUrgency();
        EXPECT_EQ(projects[0]->m_iUrgency, k.urgency);
    }
}

TEST_F(FillGame, TheNeedsPayForEveryCityStillToReach)
{
    CTrackFillState* state = buildView();
    ASSERT_NE(state, nullptr);
    const int a = companies[0]->GetPlayerId();
    const struct
    {
        const char* what;
        int present, reach;
        int64_t cash; // without build moves a city costs 1,000,000
    } cases[] = {
        {"present somewhere", 4, 6, 2000000},
        {"present nowhere", 0, 5, 5000000},
        {"nothing left", 3, 3, 0},
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE(k.what);
        state->m_aiPresent[a] = (int16_t)k.present;
        state->m_aiReachable[a] = (int16_t)k.reach;
        projects[0]->UpdateNeeds();
        EXPECT_EQ(projects[0]->m_Needs[AI_RES_CASH], k.cash);
    }
}

TEST_F(FillGame, TheProjectWantsASegmentThatIsTheCompanysOnlyTrackAtOneOfTheAwardsCities)
{
    // Ann: AAA-BBB, BBB-CCC and CCC-DDD; Bob: EEE-FFF.
    CTrackSegment* ab = link(companies[0], "AAA");
    CTrackSegment* bc = link(companies[0], "BBB");
    ASSERT_NE(link(companies[0], "CCC"), nullptr);
    CTrackSegment* ef = link(companies[1], "EEE");
    ASSERT_TRUE(ab && bc && ef);
    EXPECT_TRUE(projects[0]->WantsSegment(ab));  // Ann's only track at AAA
    EXPECT_FALSE(projects[0]->WantsSegment(bc)); // two of hers at BBB and at CCC
    EXPECT_FALSE(projects[0]->WantsSegment(ef)); // none of hers at either end
    EXPECT_TRUE(projects[1]->WantsSegment(ef));
}

TEST_F(FillGame, AWonAwardEndsTheProjectAndTheLoserSoursOnTheWinner)
{
    ASSERT_NE(buildView(), nullptr);
    const int a = companies[0]->GetPlayerId(), b = companies[1]->GetPlayerId(),
              c = companies[2]->GetPlayerId();
    const struct
    {
        const char* what;
        int kind, award;
        int points[3]; // Ann, Bob, Carl
        bool done;
        int bob, carl; // Ann's attitude afterwards
    } cases[] = {
        {"Bob fills the set", 2, 0, {0, 10, 0}, true, -30, 0},
        {"a tie goes to the first id", 2, 0, {0, 7, 7}, true, -30, 0},
        {"Ann fills it herself", 2, 0, {10, 0, 0}, true, 0, 0},
        {"another award", 2, 1, {0, 10, 0}, false, 0, 0},
        {"a transcontinental award", 1, 0, {0, 10, 0}, false, 0, 0},
    };
    for (const auto& k : cases)
    {
        SCOPED_TRACE(k.what);
        auto fresh = std::make_unique<CAIPlayer>(a);
        fresh->m_pPersonality = new CPersonality();
        auto* project = new PJTrackFill(0);
        project->m_pAI = fresh.get();
        fresh->m_Projects.add(project);
        int32_t values[kMaxPlayers] = {}, points[kMaxPlayers] = {};
        points[a] = k.points[0];
        points[b] = k.points[1];
        points[c] = k.points[2];
        CAwardStatus status;
        status.Set(k.kind, k.award, 0, 2, 0, 1000, "Coast", "text", 0, nullptr, values, points, false);
        Packet packet;
        status.write(packet);
        const std::vector<uint8_t> bytes(packet.getBytes(), packet.getBytes() + packet.getUsedSize());
        EXPECT_FALSE(project->HandleUpdate(MakeUpdate(3310, 0xFFFF, bytes).get()));
        EXPECT_EQ(project->m_bDone, k.done);
        EXPECT_EQ(fresh->GetAttitude(b), k.bob);
        EXPECT_EQ(fresh->GetAttitude(c), k.carl);
    }

    // A record cut short is ignored.
    EXPECT_FALSE(projects[0]->HandleUpdate(MakeUpdate(3310, 0xFFFF, {2, 0}).get()));
    EXPECT_FALSE(projects[0]->m_bDone);
}

} // namespace
