// The transcon prevention project of a computer company on a small grass map: a route from SSS
// through MMM to DDD of a transcontinental award read by the real scenario reader, the route's
// transcon state made and run by the AI's world state, segments laid through the segment array,
// the shipped influence deck and the real AI player. The urgency by the days the companies still
// need, the attack on the leader's track under construction (never on a leader in bankruptcy
// protection, nor on the company itself), the cooling toward the closest rival, the end on the
// award won on the route, and the project's record.
#include "ai/PJTransconPrevent.h"

#include "ai/AIMoveInfluence.h"
#include "ai/AIPlayer.h"
#include "ai/Personality.h"
#include "ai/TransconState.h"
#include "ai/WorldState.h"
#include "app/shell/VaspApp.h"
#include "companies/Award.h"
#include "companies/AwardStatus.h"
#include "companies/CardDeck.h"
#include "companies/CardHand.h"
#include "engine/GameOptions.h"
#include "engine/UpdateBroadcaster.h"
#include "lib/MessageIds.h"
#include "lib/Packet.h"
#include "lib/PacketQueue.h"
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

constexpr int kUpdateAwardWon = 3310;
constexpr char kSabotage = 22;
constexpr char kInspection = 23;
// Card types of the shipped deck.
constexpr int kPublicity = 1, kGovernment = 3, kDirtyTricks = 4;

// SSS, MMM and DDD in a row two tiles apart, FFF five tiles beyond DDD: the award's route runs
// from the source SSS through the middle city MMM to DDD (route 0) or to FFF (route 1). Ann is the
// computer company whose project it is; the project does not ask whether she may compete, so the
// award leaves every slot open and a case lets her lead.
const char* const kAward = "[TrackBuildAwards]\nCount=1\n"
                           "0_Type=Trans\n0_Name=Westward\n0_BonusCount=1\n0_Bonus0=20 0 0\n"
                           "0_SourceSet=@SSS\n0_MiddleSet=@MMM\n0_AwardCount=2\n0_Award0=0 0 @DDD\n"
                           "0_Award1=0 0 @FFF\n";

class PreventGame : public PathGame
{
protected:
    void SetUp() override
    {
        PathGame::SetUp();
        loadPlainMap(16, 6);
        placeCities({simpleCity("SSS", 2, 2), simpleCity("MMM", 4, 2), simpleCity("DDD", 6, 2),
                     simpleCity("FFF", 11, 2)});
        cities().ComputeTrackCapacities();
        ASSERT_EQ(scenario.read(kAward), 0);
        GetGame().GetScenario()->BindToMap();
        ann = addPlayer("Ann");
        bob = addPlayer("Bob");
        cy = addPlayer("Cy");
        ASSERT_TRUE(ann && bob && cy);
        ann->SetType(PLAYER_KIND_COMPUTER);
        for (CPlayer* p : {ann, bob, cy})
        {
            p->SetCountryAccess(0, true);
            p->SetCash(50000000);
        }
        for (const char* key : {"SSS", "MMM", "DDD", "FFF"})
            city(key)->SetAccessLevel(3);
        setNeighbours("SSS", {"MMM"});
        setNeighbours("MMM", {"SSS", "DDD"});
        setNeighbours("DDD", {"MMM", "FFF"});
        setNeighbours("FFF", {"DDD"});
        CGame& game = GetGame();
        const std::string cards = std::string(VELMARCH_SOURCE_DIR) + "/data/Scenario/cards.txt";
        ASSERT_EQ(game.GetCardDeck()->ReadFromIni(cards.c_str()), 0);
        game.GetCardDeck()->Rebuild();
        log->setCategoryCount(LOGCAT_COUNT);
        log->defineCategory(LOGCAT_AI, "AI", LOG_INFO);
        log->defineCategory(LOGCAT_AIInfluence, "AIInfluence", LOG_INFO);
        log->defineCategory(LOGCAT_AIDiplomacy, "AIDiplomacy", LOG_INFO);
        m_savedAIOwner = game.GetAIRandom().getOwnerThread();
        m_savedFrequency = game.GetGameOptions().InfluenceFrequency;
        game.GetAIRandom().setOwnerThread(-1);
        game.GetAIRandom().Seed(5);
        gAIGameTime.Get() = game.m_iGameTime;
        ai = std::make_unique<CAIPlayer>(ann->GetPlayerId());
        ai->m_pPersonality = new CPersonality();
        TakeRequests();
        DrainAppQueues();
    }
    void TearDown() override
    {
        ai.reset();
        GetWorldState().Clear();
        GetWorldState().m_iInitialised = 0;
        CGame& game = GetGame();
        game.GetCardDeck()->Empty();
        game.GetGameOptions().InfluenceFrequency = m_savedFrequency;
        game.GetAIRandom().setOwnerThread(m_savedAIOwner);
        gAIGameTime.Get() = 0;
        TakeRequests();
        DrainAppQueues();
        PathGame::TearDown();
    }

    // The owner's segment east from the city, finished or under construction.
    static CTrackSegment* eastFrom(CPlayer* owner, const char* key, bool finished, int tiles = 2)
    {
        const CCity* c = city(key);
        CTrackSegment* s =
            lay(owner->GetPlayerId(), c->GetTileX(0), c->GetTileY(0),
                std::vector<uint16_t>((size_t)tiles, cell(DIRECTION_EAST)), finished ? kSegmentPrebuilt : 0);
        EXPECT_NE(s, nullptr);
        if (s) EXPECT_EQ(s->IsComplete(), finished);
        return s;
    }

    // The AI's view with the route's states, each evaluated once; the state of route 0.
    CTransconState* evaluate()
    {
        CWorldState& view = GetWorldState();
        view.Initialize();
        view.m_iInitialised = 1;
        const int32_t now = (int32_t)GetGame().m_iGameTime;
        // A pass may end the state (and delete it): it is looked up again after each.
        CTransconState* state = view.FindTransconState(0, 0);
        for (int pass = 0; pass < 4 && state && state->m_tEvaluated != now; ++pass)
        {
            view.doit();
            state = view.FindTransconState(0, 0);
        }
        EXPECT_NE(state, nullptr);
        if (state) EXPECT_EQ(state->m_tEvaluated, now);
        return state;
    }
    // Ann's project for route 0, handed to her AI.
    PJTransconPrevent* makeProject()
    {
        auto* made = static_cast<PJTransconPrevent*>(CAIProject::Create(PJ_TRANSCON_PREVENT, {0, 0, -1, -1}));
        EXPECT_NE(made, nullptr);
        made->m_pAI = ai.get();
        ai->m_Projects.add(made);
        return made;
    }
    std::vector<CAIMoveInfluence*> attacks(PJTransconPrevent* project)
    {
        std::vector<CAIMoveInfluence*> out;
        for (int i = 0; i < project->GetMoveCount(); ++i)
            if (auto* m = dynamic_cast<CAIMoveInfluence*>(project->GetMove(i))) out.push_back(m);
        return out;
    }
    static void giveCards(CPlayer* p, int type, int count)
    {
        for (int i = 0; i < count; ++i)
            ASSERT_NE(p->GetCardHand().NewCard(p->GetPlayerId(), type, -1, 1, "test", false), nullptr);
    }
    static int16_t id(const char* key) { return (int16_t)GetGame().GetCityIdByName(key); }

    ScopedGameScenario scenario;
    CPlayer* ann = nullptr;
    CPlayer* bob = nullptr;
    CPlayer* cy = nullptr;
    std::unique_ptr<CAIPlayer> ai;

private:
    int m_savedAIOwner = -1;
    int32_t m_savedFrequency = 2;
};

TEST_F(PreventGame, TheProjectIsNamedAfterTheRouteAndHoldsAConstantInterest)
{
    PJTransconPrevent* project = makeProject();
    EXPECT_STREQ(project->getName(), "TP: Westward 0");
    EXPECT_EQ(project->GetType(), PJ_TRANSCON_PREVENT);
    EXPECT_EQ(project->m_tCheckInterval, 120);
    ASSERT_NE(evaluate(), nullptr);
    project->doit();
    EXPECT_FALSE(project->m_bDone);
    EXPECT_EQ(project->m_iValue, 500);
}

// Fifty while a company still needs five days or more; nothing once every company with a route
// needs fewer, or when none has one.
TEST_F(PreventGame, UrgencyFollowsTheDaysTheCompaniesStillNeed)
{
    const struct
    {
        const char* what;
        bool bobAtSource; // Bob's finished track from SSS to MMM
        bool nearlyBuilt; // and his track from MMM to DDD, under construction, days from done
        int32_t urgency;
    } cases[] = {
        {"nobody has a route", false, false, 0},
        {"a new leg still to build", true, false, 50},
        {"the last leg nearly built", true, true, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        segments().DeleteAll();
        if (c.bobAtSource) ASSERT_NE(eastFrom(bob, "SSS", true), nullptr);
        if (c.nearlyBuilt)
        {
            CTrackSegment* last = eastFrom(bob, "MMM", false);
            ASSERT_NE(last, nullptr);
            for (int step = 0; step < 5000 && last->GetTimeToComplete() >= 5; ++step)
                last->BuildTrack(20);
            ASSERT_TRUE(last->IsUnderConstruction());
            ASSERT_LT(last->GetTimeToComplete(), 5);
            ASSERT_GT(last->GetTimeToComplete(), 0);
        }
        CTransconState* state = evaluate();
        ASSERT_NE(state, nullptr);
        if (c.bobAtSource) EXPECT_GE(state->GetPlayerDays(bob->GetPlayerId()), 0);
        PJTransconPrevent* project = makeProject();
        project->UpdateUrgency();
        EXPECT_EQ(project->m_iUrgency, c.urgency)
            << "Bob's days " << state->GetPlayerDays(bob->GetPlayerId());
        EXPECT_FALSE(project->m_bDone);
        ai->m_Projects.removeAll();
        delete project;
    }
}

// The leader's first leg under construction draws the attack: the inspection when the company
// holds no more cards for sabotage than for it, else sabotage. A leader in bankruptcy protection,
// the company's own lead, finished or halted track and a person's company under the rare
// influence setting draw none.
TEST_F(PreventGame, TheLeadersTrackUnderConstructionIsAttacked)
{
    const struct
    {
        const char* what;
        bool annLeads;
        bool finished;
        bool halted;
        bool bankrupt;
        bool leaderIsPerson;
        int dirtyTricks, government, publicity;
        int action; // 0: no attack
    } cases[] = {
        {"no cards", false, false, false, false, false, 0, 0, 0, kInspection},
        {"more cards for sabotage", false, false, false, false, false, 2, 1, 0, kSabotage},
        {"as many for each", false, false, false, false, false, 1, 0, 1, kInspection},
        {"leader in bankruptcy protection", false, false, false, true, false, 0, 0, 0, 0},
        {"the company leads itself", true, false, false, false, false, 0, 0, 0, 0},
        {"finished track", false, true, false, false, false, 0, 0, 0, 0},
        {"halted track", false, false, true, false, false, 0, 0, 0, 0},
        {"a person's company, no influence", false, false, false, false, true, 0, 0, 0, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        segments().DeleteAll();
        for (int type = 0; type < 5; ++type)
            ann->GetCardHand().RemoveAllOf(type, true);
        giveCards(ann, kDirtyTricks, c.dirtyTricks);
        giveCards(ann, kGovernment, c.government);
        giveCards(ann, kPublicity, c.publicity);
        CPlayer* leader = c.annLeads ? ann : bob;
        CTrackSegment* track = eastFrom(leader, "SSS", c.finished);
        ASSERT_NE(track, nullptr);
        CTransconState* state = evaluate();
        ASSERT_NE(state, nullptr);
        ASSERT_EQ(state->GetRanked(0), leader->GetPlayerId());
        track->SetHalted(c.halted);
        bob->m_bInBankruptcy = c.bankrupt;
        bob->SetType(c.leaderIsPerson ? PLAYER_KIND_HUMAN : PLAYER_KIND_COMPUTER);
        GetGame().GetGameOptions().InfluenceFrequency = c.leaderIsPerson ? 0 : 2;
        log->clear();

        PJTransconPrevent* project = makeProject();
        project->PeriodicWork();
        const std::vector<CAIMoveInfluence*> made = attacks(project);
        if (c.action == 0)
        {
            EXPECT_TRUE(made.empty());
        }
        else
        {
            ASSERT_EQ(made.size(), 1u);
            EXPECT_EQ(made[0]->m_iTargetKind, AI_INF_TARGET_TRACK_OPP);
            EXPECT_EQ(made[0]->m_iTarget, track->m_iId);
            EXPECT_EQ(made[0]->m_cAction, (char)c.action);
            EXPECT_EQ(log->count("Ann added move to attack Bob for TP: Westward 0"), 1);
        }
        bob->m_bInBankruptcy = false;
        project->RemoveAllMoves();
        ai->m_Projects.removeAll();
        delete project;
    }
}

// The periodic work starts afresh: the moves of the last attack go, and a company that reached the
// scenario's goal ends the project.
TEST_F(PreventGame, EachAttackReplacesTheLastAndTheGoalEndsTheProject)
{
    ASSERT_NE(eastFrom(bob, "SSS", false), nullptr);
    ASSERT_NE(evaluate(), nullptr);
    PJTransconPrevent* project = makeProject();
    project->PeriodicWork();
    ASSERT_EQ(attacks(project).size(), 1u);
    project->PeriodicWork();
    EXPECT_EQ(attacks(project).size(), 1u);

    ann->m_bReachedGoal = true;
    project->PeriodicWork();
    EXPECT_TRUE(project->m_bDone);
    ann->m_bReachedGoal = false;
}

// The rival cooled toward is the leader, or the runner-up when the company leads itself.
TEST_F(PreventGame, TheClosestRivalIsTheLeaderOrTheRunnerUp)
{
    for (bool annLeads : {false, true})
    {
        SCOPED_TRACE(annLeads ? "Ann leads" : "Bob leads");
        segments().DeleteAll();
        // At the source, one new leg to DDD; Bob's track from DDD toward FFF leaves him two legs
        // to the source when Ann holds the source.
        ASSERT_NE(eastFrom(annLeads ? ann : bob, "SSS", true), nullptr);
        if (annLeads) ASSERT_NE(eastFrom(bob, "DDD", true, 5), nullptr);
        CTransconState* state = evaluate();
        ASSERT_NE(state, nullptr);
        ASSERT_EQ(state->GetRanked(0), (annLeads ? ann : bob)->GetPlayerId())
            << state->GetPlayerDays(ann->GetPlayerId()) << " " << state->GetPlayerDays(bob->GetPlayerId());
        if (annLeads) ASSERT_EQ(state->GetRanked(1), bob->GetPlayerId());
        const int before = ai->GetAttitude(bob->GetPlayerId());
        log->clear();
        PJTransconPrevent* project = makeProject();
        project->UpdateRivals();
        EXPECT_EQ(ai->GetAttitude(bob->GetPlayerId()), before - 4);
        EXPECT_TRUE(log->contains("Closest TP: Westward 0 rival"));
        ai->m_Projects.removeAll();
        delete project;
    }
}

// The award won on this route ends the project; one won on another route, or a fill award of the
// same index, does not; an unreadable record is logged and changes nothing. None is consumed.
TEST_F(PreventGame, TheAwardWonOnTheRouteEndsTheProject)
{
    ASSERT_NE(evaluate(), nullptr);
    const struct
    {
        const char* what;
        int kind, award, route;
        bool cut; // the record cut short
        bool done;
    } cases[] = {
        {"this route", AWARD_TRANSCON, 0, 0, false, true},
        {"the other route", AWARD_TRANSCON, 0, 1, false, false},
        {"a fill award", AWARD_FILL, 0, 0, false, false},
        {"a record cut short", AWARD_TRANSCON, 0, 0, true, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        CAwardStatus status;
        status.Set(c.kind, c.award, c.route, 2, 0, 0, "Westward", "won", 0, nullptr, nullptr, nullptr, false);
        Packet packet;
        status.write(packet);
        std::vector<uint8_t> bytes(packet.getBytes(), packet.getBytes() + packet.getUsedSize());
        if (c.cut) bytes.resize(6);
        std::unique_ptr<CPacket> update = MakeUpdate(kUpdateAwardWon, -1, bytes);
        log->clear();
        PJTransconPrevent* project = makeProject();
        EXPECT_FALSE(project->HandleUpdate(update.get()));
        EXPECT_EQ(project->m_bDone, c.done);
        EXPECT_EQ(log->contains("ignored an award record"), c.cut);
        ai->m_Projects.removeAll();
        delete project;
    }
}

// The record carries the award and the route after the base record; a pair the scenario does not
// hold is logged and leaves the project without a state, so that it ends at its next look.
TEST_F(PreventGame, TheRecordCarriesTheAwardAndTheRoute)
{
    ASSERT_NE(evaluate(), nullptr);
    const struct
    {
        int award, route;
        bool held;
    } cases[] = {{0, 1, true}, {0, 2, false}, {3, 0, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.award << " " << c.route);
        PJTransconPrevent written(0, 0);
        written.m_iAward = c.award;
        written.m_iRoute = c.route;
        Packet packet;
        written.write(packet);
        Packet in(packet.getBytes(), packet.getUsedSize());
        log->clear();
        std::unique_ptr<CAIProject> read(CAIProject::CreateFromPacket(in, 0, nullptr));
        ASSERT_NE(read, nullptr);
        EXPECT_FALSE(in.hasError());
        EXPECT_EQ(in.getGetIndex(), packet.getUsedSize());
        auto* back = dynamic_cast<PJTransconPrevent*>(read.get());
        ASSERT_NE(back, nullptr);
        EXPECT_EQ(back->m_iAward, c.held ? c.award : -1);
        EXPECT_EQ(back->m_iRoute, c.held ? c.route : -1);
        EXPECT_EQ(log->contains("no target"), !c.held);
        back->UpdateValue();
        EXPECT_EQ(back->m_bDone, !c.held);
    }

    // A record without the route is refused.
    PJTransconPrevent written(0, 1);
    Packet packet;
    written.write(packet);
    Packet in(packet.getBytes(), packet.getUsedSize() - 2);
    EXPECT_EQ(CAIProject::CreateFromPacket(in, 0, nullptr), nullptr);
}

} // namespace
