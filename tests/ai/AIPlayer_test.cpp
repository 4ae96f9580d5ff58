// The computer player of a company on a real game object with a small map: the construction gate
// by difficulty and by the builds a project already runs, counted against real segments under
// construction; one build-track or shortline move queued at a time; the equal move handed back by
// NewMove; the submitted move's year of grace; the order in which an update is offered; the
// projects each allocation pass serves; the start time with its fallback; the status record posted
// on request and read back for display, and the state record at both versions. Moves and projects
// are the tests' kinds; requests are read back from the real request queue.
#include "ai/AIPlayer.h"

#include "ai/AIChat.h"
#include "ai/AIProject.h"
#include "ai/Personality.h"
#include "ai/WorldState.h"
#include "app/shell/VaspApp.h"
#include "companies/Auction.h"
#include "engine/ActionQueue.h"
#include "engine/Game.h"
#include "engine/GameInterface.h"
#include "engine/GameOptions.h"
#include "engine/SessionCommands.h"
#include "lib/DebugOptions.h"
#include "lib/IntArray.h"
#include "lib/MessageIds.h"
#include "lib/Packet.h"
#include "lib/PacketQueue.h"
#include "lib/RandomGenerator.h"
#include "lib/VersionedArchive.h"
#include "tests/support/AIRequests.h"
#include "tests/support/ScopedGameScenario.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestAIMove.h"
#include "tests/support/TestAIProject.h"
#include "tests/world/TrackFixture.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace track_test;

namespace
{

constexpr int32_t kNow = kYear1850 + 5 * 120;
constexpr uint32_t kVersionNow = CVersionedArchive::GetCurrentVersion();
constexpr uint32_t kVersionOld = CVersionedArchive::MakeVersion(1, 0, 0, 22);
// A move type the factory makes no move of.
constexpr int kUnmadeMoveType = AI_MOVE_TYPE_COUNT;

class PlayerGame : public TrackGame
{
protected:
    void SetUp() override
    {
        TrackGame::SetUp();
        using city_test::simpleCity;
        readCities(city_test::cityFile({simpleCity("AAA", 2, 2), simpleCity("BBB", 3, 2),
                                        simpleCity("CCC", 4, 2), simpleCity("DDD", 5, 2)}));
        ann = addPlayer("Ann");
        bob = addPlayer("Bob");
        ASSERT_TRUE(ann && bob);
        ann->SetType(PLAYER_KIND_COMPUTER);
        bob->SetType(PLAYER_KIND_COMPUTER);
        CGame& game = GetGame();
        m_savedDebug = theDebugOptions;
        m_savedDifficulty = game.GetGameOptions().Difficulty;
        m_savedStart = game.m_iStartTime;
        m_savedEnd = game.m_iEndTime;
        m_savedOwner = game.GetAIRandom().getOwnerThread();
        game.GetAIRandom().setOwnerThread(-1);
        game.GetAIRandom().Seed(7);
        game.m_iStartTime = kYear1850;
        game.m_iEndTime = kYear1850 + 20 * 1440;
        game.m_iGameTime = kNow;
        gAIGameTime.Get() = kNow;
        gAISaveRequested.Get() = false;
        log->setCategoryCount(LOGCAT_COUNT);
        log->defineCategory(LOGCAT_AI, "AI", LOG_INFO);
        log->defineCategory(LOGCAT_AIDetail, "AIDetail", LOG_INFO);
        TakeRequests();
        ai = std::make_unique<CAIPlayer>(ann->GetPlayerId());
        ai->m_bActive = 1;
        // The forgiveness pass is the attitudes' own business.
        ai->m_tNextForgiveness = INT32_MAX;
    }
    void TearDown() override
    {
        ai.reset();
        CGame& game = GetGame();
        theDebugOptions = m_savedDebug;
        game.GetGameOptions().Difficulty = m_savedDifficulty;
        game.m_iStartTime = m_savedStart;
        game.m_iEndTime = m_savedEnd;
        game.GetAIRandom().setOwnerThread(m_savedOwner);
        gAIGameTime.Get() = 0;
        gAISaveRequested.Get() = false;
        TakeRequests();
        TrackGame::TearDown();
    }

    CTestAIProject* addProject(const char* name)
    {
        auto* project = new CTestAIProject(PJ_TRACK_UTIL, name);
        project->m_pAI = ai.get();
        ai->m_Projects.add(project);
        return project;
    }
    // A move of the tests' kind through NewMove's registration, in the state its Init leaves.
    CTestAIMove* admit(CAIProject* project, int type, int32_t identity, int state = MOVE_READY,
                       int* deleted = nullptr)
    {
        auto* made = new CTestAIMove(type, identity);
        made->m_iInitState = state;
        made->m_piDeleted = deleted;
        return static_cast<CTestAIMove*>(ai->AdmitNewMove(project, made));
    }
    // A move as it stands on a list: registered, queued by hand onto the list.
    CTestAIMove* runningMove(int type, std::initializer_list<CAIProject*> projects)
    {
        CTestAIMove* move = admit(nullptr, type, -1);
        move->SetState(MOVE_RUNNING);
        for (CAIProject* p : projects)
            move->AddProject(p);
        ai->m_RunningMoves.append(move);
        return move;
    }
    // A segment of the company still under construction.
    void startSegment(CPlayer* owner)
    {
        ASSERT_NE(lay(owner->GetPlayerId(), 2, 2, {cell(DIRECTION_EAST)}), nullptr);
    }
    std::vector<std::string> linesWith(const std::string& fragment)
    {
        std::vector<std::string> out;
        for (const std::string& t : log->texts())
            if (t.find(fragment) != std::string::npos) out.push_back(t);
        return out;
    }

    CPlayer* ann = nullptr;
    CPlayer* bob = nullptr;
    std::unique_ptr<CAIPlayer> ai;

private:
    DebugOptions m_savedDebug;
    int32_t m_savedDifficulty = 2;
    int32_t m_savedStart = 0, m_savedEnd = 0;
    int m_savedOwner = -1;
};

// ---- the construction gate ----

TEST_F(PlayerGame, ConstructionStartsUpToTheLimitTheDifficultyLeaves)
{
    const struct
    {
        int difficulty;
        int starts;
    } cases[] = {{0, 3}, {1, 4}, {2, 5}, {3, 5}, {4, 5}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.difficulty);
        segments().DeleteAll();
        GetGame().GetGameOptions().Difficulty = c.difficulty;
        int started = 0;
        while (ai->CanStartConstruction(nullptr) && started < 10)
        {
            startSegment(ann);
            ++started;
        }
        EXPECT_EQ(started, c.starts);
        EXPECT_EQ(ann->GetSegmentsUnderConstruction(), c.starts);
    }
    // Another company's segments are not the AI's.
    segments().DeleteAll();
    GetGame().GetGameOptions().Difficulty = 0;
    for (int i = 0; i < 3; ++i)
        startSegment(bob);
    EXPECT_TRUE(ai->CanStartConstruction(nullptr));

    // Without its company the AI starts nothing.
    CAIPlayer nobody(6);
    EXPECT_FALSE(nobody.CanStartConstruction(nullptr));
}

TEST_F(PlayerGame, TheSubmittedAndAWaitingBuildCountAsStarted)
{
    GetGame().GetGameOptions().Difficulty = 0; // at most 3
    startSegment(ann);
    EXPECT_TRUE(ai->CanStartConstruction(nullptr));

    // A submitted build and a waiting one bring it to 3.
    CTestAIMove* first = admit(nullptr, AI_MOVE_BUILD_TRACK, 1);
    ASSERT_TRUE(ai->QueueMove(first));
    ai->StartMove();
    ASSERT_EQ(ai->m_pCurrentMove, first);
    EXPECT_TRUE(ai->CanStartConstruction(nullptr));
    // Moves of other types do not count.
    ASSERT_TRUE(ai->QueueMove(admit(nullptr, AI_MOVE_BUY_TRAIN, 2)));
    EXPECT_TRUE(ai->CanStartConstruction(nullptr));
    ai->m_WaitingMoves.append(admit(nullptr, AI_MOVE_BUILD_TRACK, 3)); // as a queue holds it
    EXPECT_FALSE(ai->CanStartConstruction(nullptr));
}

TEST_F(PlayerGame, AProjectRunsAtMostOneBuildOnEasyLevelsAndTwoFromNormal)
{
    CTestAIProject* a = addProject("A");
    CTestAIProject* b = addProject("B");
    const struct
    {
        int difficulty;
        int ownBuilds;    // running builds of A alone
        int sharedBuilds; // running builds of A and B together
        bool a, b, none;
    } cases[] = {
        {0, 0, 0, true, true, true},   {0, 1, 0, false, true, true}, {0, 0, 1, true, true, true},
        {0, 0, 2, false, false, true}, {1, 1, 0, false, true, true}, {2, 1, 0, true, true, true},
        {2, 2, 0, false, true, true},  {2, 1, 2, false, true, true}, {4, 0, 3, true, true, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.difficulty << " " << c.ownBuilds << " " << c.sharedBuilds);
        GetGame().GetGameOptions().Difficulty = c.difficulty;
        while (LibObject* m = ai->m_RunningMoves.popFront())
            ai->RemoveMove(static_cast<CAIMove*>(m));
        for (int i = 0; i < c.ownBuilds; ++i)
            runningMove(AI_MOVE_BUILD_TRACK, {a});
        for (int i = 0; i < c.sharedBuilds; ++i)
            runningMove(AI_MOVE_BUILD_TRACK, {a, b});
        // Running moves of other types never count.
        runningMove(AI_MOVE_UPGRADE_TRACK, {a});
        EXPECT_EQ(ai->CanStartConstruction(a), c.a);
        EXPECT_EQ(ai->CanStartConstruction(b), c.b);
        EXPECT_EQ(ai->CanStartConstruction(nullptr), c.none);
    }
}

// ---- moves ----

TEST_F(PlayerGame, ASecondBuildOrShortlineMoveWaitsUntilTheFirstRuns)
{
    for (int type : {AI_MOVE_BUILD_TRACK, AI_MOVE_BUY_SHORTLINE})
    {
        SCOPED_TRACE(type);
        CTestAIProject* project = addProject("Queue");
        CTestAIMove* first = admit(project, type, 10 * type + 1);
        CTestAIMove* second = admit(project, type, 10 * type + 2);
        ASSERT_TRUE(first && second);
        ASSERT_EQ(project->GetMoveCount(), 2);

        ASSERT_TRUE(ai->QueueMove(first));
        // Queued: the projects let go of it and it waits.
        EXPECT_EQ(first->GetState(), MOVE_WAITING);
        EXPECT_EQ(first->m_Projects.getCount(), 0);
        EXPECT_EQ(project->GetMoveCount(), 1);
        EXPECT_FALSE(ai->QueueMove(second)); // the first is waiting
        ai->StartMove();
        ASSERT_EQ(ai->m_pCurrentMove, first);
        EXPECT_EQ(first->m_iSubmitCalls, 1);
        EXPECT_EQ(ai->m_tMoveSubmitted, kNow);
        EXPECT_FALSE(ai->QueueMove(second)); // the first is submitted
        EXPECT_EQ(second->GetState(), MOVE_READY);
        // Another type is never held back.
        EXPECT_TRUE(ai->QueueMove(admit(project, AI_MOVE_BUY_TRAIN, 10 * type + 3)));

        // The engine's answer makes the first run; then the second is taken.
        first->m_iResultState = MOVE_RUNNING;
        ai->ProcessUpdate(MakeUpdate(UPDATE_ECONOMIC_CHANGE).get());
        EXPECT_EQ(ai->m_RunningMoves.get(0), first);
        EXPECT_TRUE(ai->QueueMove(second));
        EXPECT_EQ(ai->m_WaitingMoves.getTail()->object, second);

        while (LibObject* m = ai->m_RunningMoves.popFront())
            ai->RemoveMove(static_cast<CAIMove*>(m));
        while (LibObject* m = ai->m_WaitingMoves.popFront())
            ai->RemoveMove(static_cast<CAIMove*>(m));
        if (CAIMove* m = ai->m_pCurrentMove) ai->RemoveMove(m);
        ai->m_Projects.remove(project, true);
    }
    EXPECT_EQ(ai->m_AllMoves.getCount(), 0);
}

TEST_F(PlayerGame, NewMoveHandsBackTheEqualMoveWithTheNewProjectAdded)
{
    CTestAIProject* a = addProject("A");
    CTestAIProject* b = addProject("B");
    int deleted = 0;
    CTestAIMove* move = admit(a, AI_MOVE_BUY_TRAIN, 5, MOVE_NEW, &deleted);
    ASSERT_NE(move, nullptr);
    EXPECT_EQ(move->m_pOwner, ai.get());
    EXPECT_EQ(move->m_iInitCalls, 1);
    EXPECT_NE(move->m_pListNode, nullptr);

    // An equal move asked for by B: the new one goes, the first is B's too, Init does not run again.
    int deletedCopies = 0;
    EXPECT_EQ(admit(b, AI_MOVE_BUY_TRAIN, 5, MOVE_NEW, &deletedCopies), move);
    EXPECT_EQ(deletedCopies, 1);
    EXPECT_EQ(move->m_iInitCalls, 1);
    EXPECT_TRUE(move->HasProject(a));
    EXPECT_TRUE(move->HasProject(b));
    EXPECT_EQ(b->GetMove(0), move);
    // Asked again by A: nothing is added twice.
    EXPECT_EQ(admit(a, AI_MOVE_BUY_TRAIN, 5), move);
    EXPECT_EQ(move->m_Projects.getCount(), 2);
    EXPECT_EQ(a->GetMoveCount(), 1);
    // Another identity or another type is another move.
    EXPECT_NE(admit(a, AI_MOVE_BUY_TRAIN, 6), move);
    EXPECT_NE(admit(a, AI_MOVE_ASSIGN_TRAIN, 5), move);
    EXPECT_EQ(ai->m_AllMoves.getCount(), 3);
    EXPECT_EQ(deleted, 0);

    // Moves without an identity of their own are never one move.
    CTestAIMove* plain = admit(a, AI_MOVE_INFLUENCE, -1);
    EXPECT_NE(admit(a, AI_MOVE_INFLUENCE, -1), plain);
}

TEST_F(PlayerGame, NewMoveGivesNothingForAMoveAlreadyUnderWayOrOver)
{
    CTestAIProject* project = addProject("P");
    const struct
    {
        int state;
        const char* line; // logged when the move is on none of the lists
        bool removed;
    } cases[] = {
        {MOVE_WAITING, "P adding new waiting move: ", false},
        {MOVE_RUNNING, "P adding new running move: ", false},
        {MOVE_DONE, nullptr, true},
        {MOVE_FAILED, nullptr, true},
    };
    int identity = 100;
    // The moves that stay are deleted with the AI, after this body: their counts outlive it.
    static int deletedPerCase[std::size(cases)];
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.state);
        log->clear();
        int& count = deletedPerCase[&c - cases];
        count = 0;
        EXPECT_EQ(admit(project, AI_MOVE_BUY_TRAIN, ++identity, c.state, &count), nullptr);
        EXPECT_EQ(count, c.removed ? 1 : 0);
        EXPECT_EQ(project->GetMoveCount(), 0);
        if (c.line)
        {
            EXPECT_EQ(linesWith(c.line).size(), 1u);
        }
    }
    // A waiting move asked for again while it waits logs nothing.
    CTestAIMove* waiting = admit(project, AI_MOVE_BUY_TRAIN, 200);
    ASSERT_TRUE(ai->QueueMove(waiting));
    log->clear();
    EXPECT_EQ(admit(project, AI_MOVE_BUY_TRAIN, 200), nullptr);
    EXPECT_TRUE(linesWith("adding new waiting move").empty());

    // Types outside 0 to 5, and switched-off types, make nothing.
    EXPECT_EQ(ai->NewMove(project, 6), nullptr);
    EXPECT_EQ(ai->NewMove(project, -1), nullptr);
    theDebugOptions.FORBID_AI_BUY_TRAIN = true;
    int deleted = 0;
    EXPECT_EQ(ai->NewMove<CTestAIMove>(project, AI_MOVE_BUY_TRAIN, AI_MOVE_BUY_TRAIN, 300), nullptr);
    EXPECT_NE(ai->NewMove<CTestAIMove>(project, AI_MOVE_ASSIGN_TRAIN, AI_MOVE_ASSIGN_TRAIN, 300), nullptr);
    EXPECT_EQ(deleted, 0);
}

TEST_F(PlayerGame, ASubmittedMoveNeverAnsweredGoesBackAfterAYear)
{
    CTestAIMove* silent = admit(nullptr, AI_MOVE_BUY_TRAIN, 1);
    CTestAIMove* next = admit(nullptr, AI_MOVE_ASSIGN_TRAIN, 2);
    ASSERT_TRUE(ai->QueueMove(silent));
    ASSERT_TRUE(ai->QueueMove(next));
    ai->doit(); // starts the first
    ASSERT_EQ(ai->m_pCurrentMove, silent);
    ASSERT_EQ(ai->m_tMoveSubmitted, kNow);

    gAIGameTime.Get() = kNow + kMoveConfirmTimeout;
    ai->doit();
    EXPECT_EQ(ai->m_pCurrentMove, silent);
    EXPECT_TRUE(linesWith("Engine Failed to confirm").empty());

    gAIGameTime.Get() = kNow + kMoveConfirmTimeout + 1;
    ai->doit();
    const auto lines = log->lines();
    int found = 0;
    for (const CapturedLine& line : lines)
        if (line.text.find("Engine Failed to confirm BuyTrain for player 0: .Test 1") != std::string::npos)
        {
            ++found;
            EXPECT_EQ(line.level, LOG_WARNING);
        }
    EXPECT_EQ(found, 1);
    // Back at the end of the queue; the next move is submitted meanwhile.
    EXPECT_EQ(ai->m_pCurrentMove, next);
    EXPECT_EQ(ai->m_tMoveSubmitted, kNow + kMoveConfirmTimeout + 1);
    ASSERT_EQ(ai->m_WaitingMoves.getCount(), 1);
    EXPECT_EQ(ai->m_WaitingMoves.get(0), silent);
    EXPECT_EQ(silent->GetState(), MOVE_WAITING);
    EXPECT_EQ(silent->m_iSubmitCalls, 1);
}

TEST_F(PlayerGame, AMoveThatCannotBeSubmittedIsRemovedAndTheNextTried)
{
    int deleted = 0;
    CTestAIMove* refused = admit(nullptr, AI_MOVE_BUY_TRAIN, 1, MOVE_READY, &deleted);
    refused->m_bSubmitAnswer = false;
    refused->m_iSubmitState = MOVE_FAILED;
    CTestAIMove* quiet = admit(nullptr, AI_MOVE_BUY_TRAIN, 2, MOVE_READY, &deleted);
    quiet->m_bSubmitAnswer = false;
    quiet->m_iSubmitState = MOVE_DONE;
    CTestAIMove* good = admit(nullptr, AI_MOVE_BUY_TRAIN, 3);
    for (CTestAIMove* m : {refused, quiet, good})
        ASSERT_TRUE(ai->QueueMove(m));
    ai->StartMove();
    EXPECT_EQ(ai->m_pCurrentMove, good);
    EXPECT_EQ(deleted, 2);
    EXPECT_EQ(linesWith("Failed to start move: ?Test 1").size(), 1u);
    EXPECT_TRUE(linesWith("Failed to start move: -Test 2").empty());
    EXPECT_EQ(ai->m_AllMoves.getCount(), 1);
}

TEST_F(PlayerGame, AnUpdateGoesToTheSubmittedMoveThenTheProjectsThenTheRunningMoves)
{
    CTestAIProject* first = addProject("First");
    CTestAIProject* second = addProject("Second");
    CTestAIMove* running = runningMove(AI_MOVE_BUY_TRAIN, {});
    CTestAIMove* ending = runningMove(AI_MOVE_ASSIGN_TRAIN, {});
    CTestAIMove* submitted = admit(nullptr, AI_MOVE_UPGRADE_TRACK, 1);
    ASSERT_TRUE(ai->QueueMove(submitted));
    ai->StartMove();
    ASSERT_EQ(ai->m_pCurrentMove, submitted);

    // Consumed by the first project: the second and the running moves are not asked.
    first->m_bConsumeUpdates = true;
    ai->ProcessUpdate(MakeUpdate(UPDATE_ECONOMIC_CHANGE).get());
    EXPECT_EQ(submitted->m_ResultUpdates, std::vector<int>{UPDATE_ECONOMIC_CHANGE});
    EXPECT_EQ(first->m_iUpdateCalls, 1);
    EXPECT_EQ(second->m_iUpdateCalls, 0);
    EXPECT_TRUE(running->m_OfferedUpdates.empty());

    // Not consumed: the running moves in order until one takes it; a move that is done leaves.
    first->m_bConsumeUpdates = false;
    ending->m_iUpdateState = MOVE_DONE;
    ending->m_bConsumeUpdates = true;
    submitted->m_iResultState = MOVE_RUNNING;
    log->clear();
    ai->ProcessUpdate(MakeUpdate(UPDATE_ECONOMIC_CHANGE).get());
    EXPECT_EQ(second->m_iUpdateCalls, 1);
    EXPECT_EQ(running->m_OfferedUpdates.size(), 1u);
    EXPECT_EQ(linesWith("Removing move from the running list: -Test -1").size(), 1u);
    ASSERT_EQ(ai->m_RunningMoves.getCount(), 2);
    EXPECT_EQ(ai->m_RunningMoves.get(0), running);
    EXPECT_EQ(ai->m_RunningMoves.get(1), submitted);
    EXPECT_EQ(ai->m_pCurrentMove, nullptr);

    // An answer of ready submits the move again and times it anew; failure removes it.
    CTestAIMove* again = admit(nullptr, AI_MOVE_UPGRADE_TRACK, 2);
    ASSERT_TRUE(ai->QueueMove(again));
    ai->StartMove();
    again->m_iResultState = MOVE_READY;
    gAIGameTime.Get() = kNow + 50;
    ai->ProcessUpdate(MakeUpdate(UPDATE_ECONOMIC_CHANGE).get());
    EXPECT_EQ(ai->m_pCurrentMove, again);
    EXPECT_EQ(again->m_iSubmitCalls, 2);
    EXPECT_EQ(ai->m_tMoveSubmitted, kNow + 50);
    int deleted = 0;
    again->m_piDeleted = &deleted;
    again->m_iResultState = MOVE_FAILED;
    ai->ProcessUpdate(MakeUpdate(UPDATE_ECONOMIC_CHANGE).get());
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(ai->m_pCurrentMove, nullptr);
}

TEST_F(PlayerGame, AnAbandonedMoveGoesWhenItsLastProjectLetsGo)
{
    CTestAIProject* a = addProject("A");
    CTestAIProject* b = addProject("B");
    int deleted = 0;
    CTestAIMove* shared = admit(a, AI_MOVE_BUY_TRAIN, 1, MOVE_READY, &deleted);
    ASSERT_EQ(admit(b, AI_MOVE_BUY_TRAIN, 1), shared);
    ai->AbandonMove(a, shared);
    EXPECT_EQ(deleted, 0);
    EXPECT_FALSE(shared->HasProject(a));
    EXPECT_EQ(a->GetMoveCount(), 0);
    EXPECT_EQ(linesWith("A wants to abandon move: +Test 1").size(), 1u);
    ai->AbandonMove(b, shared);
    EXPECT_EQ(deleted, 1);
    EXPECT_EQ(b->GetMoveCount(), 0);
    EXPECT_EQ(ai->m_AllMoves.getCount(), 0);
    // The index lets go too: the same identity is a new move again.
    CTestAIMove* fresh = admit(a, AI_MOVE_BUY_TRAIN, 1);
    EXPECT_EQ(fresh->m_iInitCalls, 1);
}

// ---- the turn ----

TEST_F(PlayerGame, EachAllocationPassServesTheFirstHalfOfManyProjectsOrUpToEight)
{
    const struct
    {
        int projects;
        int served;
    } cases[] = {{1, 1}, {8, 8}, {15, 8}, {16, 8}, {17, 8}, {20, 10}, {23, 11}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.projects);
        ai->m_Projects.deleteAll();
        std::vector<CTestAIProject*> made;
        for (int i = 0; i < c.projects; ++i)
        {
            CTestAIProject* p = addProject(("P" + std::to_string(i)).c_str());
            p->m_iSetUrgency = 50;
            p->m_iSetValue = 100 - i; // keeps the list in this order
            made.push_back(p);
        }
        ai->m_tLastRanking = kNow - 30;
        ai->m_tLastAllocation = kNow - 12;
        ai->doit();
        EXPECT_EQ(ai->m_tLastRanking, kNow);
        EXPECT_EQ(ai->m_tLastAllocation, kNow);
        int served = 0;
        for (int i = 0; i < c.projects; ++i)
        {
            auto* p = static_cast<CTestAIProject*>(ai->GetProject(i));
            EXPECT_EQ(p, made[(size_t)i]);
            EXPECT_EQ(p->m_iAllocateCalls, p->m_iProcessCalls);
            if (p->m_iAllocateCalls == 1)
            {
                EXPECT_EQ(i, served++);
            }
        }
        EXPECT_EQ(served, c.served);
        EXPECT_EQ(CAIPlayer::CountServedProjects(c.projects), c.served);

        // Neither pass is due again for 30 and 12 ticks.
        gAIGameTime.Get() = kNow + 11;
        ai->doit();
        EXPECT_EQ(made[0]->m_iAllocateCalls, 1);
        EXPECT_EQ(ai->m_tLastRanking, kNow);
        gAIGameTime.Get() = kNow + 12;
        ai->doit();
        EXPECT_EQ(made[0]->m_iAllocateCalls, 2);
        EXPECT_EQ(ai->m_tLastRanking, kNow);
        gAIGameTime.Get() = kNow;
    }
}

TEST_F(PlayerGame, TheTurnWaitsForTheStartTimeAndForAnAuctionToEnd)
{
    ai->m_bActive = 0;
    ai->m_tStartTime = kNow;
    CTestAIMove* move = admit(nullptr, AI_MOVE_BUY_TRAIN, 1);
    ASSERT_TRUE(ai->QueueMove(move));
    ai->doit();
    EXPECT_FALSE(ai->m_bActive);
    EXPECT_EQ(move->m_iSubmitCalls, 0);

    gAIGameTime.Get() = kNow + 1;
    ai->doit();
    EXPECT_TRUE(ai->m_bActive);
    EXPECT_EQ(linesWith("AI 0 starting at " + std::to_string(kNow + 1) + ".").size(), 1u);
    EXPECT_EQ(ai->m_pCurrentMove, move);

    // While an auction runs the turn is the bidding step only.
    // An auction of another kind of asset, which the AI does not bid on.
    std::vector<uint8_t> start(49, 0);
    start[1] = 1;
    ai->ProcessUpdate(MakeUpdate(UPDATE_AUCTION_START, 0xFFFF, start).get());
    EXPECT_TRUE(ai->m_bAuctionActive);
    const int doits = move->m_iDoitCalls;
    ai->doit();
    EXPECT_EQ(move->m_iDoitCalls, doits);
    ai->ProcessUpdate(MakeUpdate(UPDATE_AUCTION_FINISHED).get());
    EXPECT_FALSE(ai->m_bAuctionActive);
    ai->doit();
    EXPECT_EQ(move->m_iDoitCalls, doits + 1);
}

// ---- start ----

TEST_F(PlayerGame, TheStartTimeComesFromTheScenarioOrFallsBackToADelay)
{
    const int32_t start = kYear1850;
    const struct
    {
        const char* players; // the description of player 0
        bool newGame;
        int32_t low, high; // where the start time must lie
        bool active;
        bool fallback;
    } cases[] = {
        {"", true, start + 240, start + 480, false, false},
        {"StartNoEarlierThan=+0/2\n", true, start + 2880, start + 2880, false, false},
        {"StartNoEarlierThan=+0/2\nStartNoLaterThan=+0/3\n", true, start + 2880, start + 4320, false, false},
        // At or past the game's end: the delay instead.
        {"StartNoEarlierThan=+0/30\n", true, start + 240, start + 480, false, true},
        {"StartNoEarlierThan=+0/20\n", true, start + 240, start + 480, false, true},
        {"StartNoEarlierThan=+0/25\nStartNoLaterThan=+0/30\n", true, start + 240, start + 480, false, true},
        // A loaded AI plays at once unless its earliest start is still to come.
        {"", false, kNow, kNow, true, false},
        {"StartNoEarlierThan=+0/2\n", false, start + 2880, start + 2880, false, false},
        {"StartNoEarlierThan=+0/2\nStartNoLaterThan=+0/3\n", false, start + 2880, start + 4320, false, false},
        {"StartNoEarlierThan=1/1850\n", false, kNow, kNow, true, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.players << (c.newGame ? " new" : " loaded"));
        ScopedGameScenario scenario;
        ASSERT_EQ(scenario.read(std::string("[Players]\nA=ai\n[Player_A]\n") + c.players), 0);
        ASSERT_TRUE(scenario->SetDescriptionIndex(0, 0) || scenario->GetDescriptionIndex(0) == 0);
        log->clear();
        CAIPlayer made(ann->GetPlayerId());
        EXPECT_EQ(made.Init(c.newGame, false), 0);
        EXPECT_GE(made.m_tStartTime, c.low);
        EXPECT_LE(made.m_tStartTime, c.high);
        EXPECT_EQ(made.m_bActive != 0, c.active);
        EXPECT_EQ(linesWith("Scenario forced an out of control game start time: ").size(),
                  c.fallback ? 1u : 0u);
        // The diplomacy refresh comes 20 to 30 days on.
        EXPECT_GE(made.m_tNextForgiveness, kNow + 120);
        EXPECT_LE(made.m_tNextForgiveness, kNow + 180);
        EXPECT_NE(made.m_pPersonality, nullptr);
        EXPECT_FALSE(made.m_bSilent);
    }
}

TEST_F(PlayerGame, ProjectsAreMadeOnTheFirstPhaseAndRankedOnEvery)
{
    ScopedGameScenario scenario;
    ASSERT_EQ(
        scenario.read("[TrackBuildAwards]\nCount=3\n0_Type=fill\n1_Type=Trans\n2_Type=CargoUnitsDelivered\n"),
        0);
    CTestAIProject* kept = addProject("Kept");
    kept->m_pAI = nullptr;
    kept->m_iSetUrgency = 30;

    // Phase 0 makes the company's own kinds, one rival project, for Bob, and the fill award's
    // project, which the ranking pass finishes at once: the opponents' view holds no state for its
    // award. The transcontinental award names no route; the award of a third kind is named.
    ai->SetupProjects(0);
    std::multiset<int> kinds;
    for (int i = 0; i < ai->m_Projects.getUsedSize(); ++i)
        if (ai->GetProject(i) != kept) kinds.insert(ai->GetProject(i)->GetType());
    EXPECT_EQ(kinds, (std::multiset<int>{PJ_RIVAL_PRESSURE, PJ_BANKRUPT, PJ_TRACK_UTIL, PJ_DIVIDENDS}));
    EXPECT_EQ(ai->m_iAwardProjects, 1);
    EXPECT_EQ(linesWith("Unknown track build bonus type in AI").size(), 1u);
    // Every phase hands the projects to this AI and ranks them with their periodic work.
    EXPECT_EQ(kept->m_pAI, ai.get());
    EXPECT_EQ(kept->m_iPeriodicCalls, 1);
    EXPECT_EQ(kept->m_iUrgency, 30);

    log->clear();
    kept->m_tLastCheck = 0;
    ai->SetupProjects(2);
    EXPECT_EQ(kept->m_iPeriodicCalls, 2);
    EXPECT_TRUE(linesWith("Unknown track build bonus type").empty());
}

TEST_F(PlayerGame, AnAIThatTakesOverAHumansCompanyGreetsOnceAndFallsSilent)
{
    TempDir dir;
    const std::string path = dir.file("ai_chat.ini");
    WriteWholeFile(path, "[Default_Chat]\nTakeOverHuman=AI is run by [PERSONALITY] now\n");
    GetWorldState().m_pDefaultChat = std::make_unique<CAIChatStringSet>();
    GetWorldState().m_pDefaultChat->Read("Default_Chat", path.c_str());
    // A stream whose first draw says to chat.
    const uint32_t seed = SeedAIRandomForChat(20);
    gLastAIChatTime.Get() = 0;

    CAIPlayer made(ann->GetPlayerId());
    EXPECT_EQ(made.Init(false, true), 0);
    EXPECT_TRUE(made.m_bSilent);
    std::vector<PostedRequest> posted = TakeRequests();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].id, COMMAND_AI_CHAT);
    EXPECT_EQ(posted[0].player, ann->GetPlayerId());
    // The personality's short name (none without a list) and the company's name fill the line.
    EXPECT_EQ(std::string((const char*)posted[0].payload.data()), "Ann is run by [] now");
    EXPECT_EQ(made.MakeChat(AICHAT_TakeOverHuman, -1, true), "");

    // An AI that takes over nothing says nothing here.
    GetGame().GetAIRandom().Seed(seed);
    gLastAIChatTime.Get() = 0;
    CAIPlayer plain(ann->GetPlayerId());
    EXPECT_EQ(plain.Init(false, false), 0);
    EXPECT_FALSE(plain.m_bSilent);
    EXPECT_TRUE(TakeRequests().empty());
    GetWorldState().m_pDefaultChat.reset();
    gLastAIChatTime.Get() = 0;
}

// An auction whose state the test sets.
class HeldAuction : public Auction
{
public:
    using Auction::Auction;
    void hold(int32_t state) { m_iState = state; }
};

TEST_F(PlayerGame, AnAIMadeWhileAnAuctionRunsKnowsNothingOfIt)
{
    CTrackSegment* segment = lay(bob->GetPlayerId(), 2, 2, {cell(DIRECTION_EAST)}, kSegmentPrebuilt);
    ASSERT_NE(segment, nullptr);
    ASSERT_EQ(
        GetApp().GetRequestQueue().AuctionTrigger(0, segment->GetId(), 100000, 0, 0, 0, bob->GetPlayerId()),
        1);
    std::unique_ptr<CPacket> request(GetApp().GetRequestQueue().Pop());
    ASSERT_NE(request, nullptr);
    HeldAuction auction(*request);
    const struct
    {
        int32_t state;
        bool running;
    } cases[] = {{CEvent::STATE_NEW, true}, {CEvent::STATE_WAITING, false}, {CEvent::STATE_STARTED, true}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.state);
        auction.hold(c.state);
        GetGame().SetCurrentEvent(&auction);
        CAIPlayer made(ann->GetPlayerId());
        made.m_iAuctionSegment = 5;
        made.m_iHighBidder = 2;
        made.m_rAuctionInterest[0] = 7;
        EXPECT_EQ(made.Init(false, true), 0);
        GetGame().SetCurrentEvent(nullptr);
        EXPECT_TRUE(made.m_bSilent);
        EXPECT_EQ(made.m_bAuctionActive, c.running);
        if (!c.running) continue;
        EXPECT_EQ(made.m_iAuctionSegment, -1);
        EXPECT_EQ(made.m_iHighBidder, -1);
        EXPECT_EQ(made.m_iFirstBid, 0);
        EXPECT_EQ(made.m_iNextBid, 0);
        EXPECT_EQ(made.m_rAuctionInterest[0], 0);
        // Its turns wait for the auction's end.
        CTestAIMove* move = nullptr;
        {
            auto* m = new CTestAIMove(AI_MOVE_BUY_TRAIN, 1);
            move = static_cast<CTestAIMove*>(made.AdmitNewMove(nullptr, m));
        }
        ASSERT_TRUE(made.QueueMove(move));
        made.doit();
        EXPECT_EQ(move->m_iSubmitCalls, 0);
        made.ProcessUpdate(MakeUpdate(UPDATE_AUCTION_FINISHED).get());
        made.doit();
        EXPECT_EQ(move->m_iSubmitCalls, 1);
    }
    TakeRequests();
}

// ---- records ----

TEST_F(PlayerGame, TheStatusRecordIsPostedOnRequestAndReadsBackForDisplay)
{
    ai->m_tStartTime = kNow - 100;
    ai->m_tMoveSubmitted = kNow - 7;
    ai->m_Pool[AI_RES_CASH] = 1500000;
    ai->m_Pool[AI_RES_CARD_D] = 2;
    for (int k = 0; k < kAIRecordCompanies; ++k)
        ai->m_cAttitude[k] = (int8_t)(k * 10 - 35);

    ai->ProcessUpdate(MakeUpdate(UPDATE_AI_REQUEST_STATUS, -1).get());
    std::vector<PostedRequest> posted = TakeRequests();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].id, COMMAND_AI_STATUS);
    EXPECT_EQ(posted[0].player, ann->GetPlayerId());

    // The engine hands it on to the display as it came.
    {
        const std::vector<uint8_t>& bytes = posted[0].payload;
        auto request = MakeUpdate(COMMAND_AI_STATUS, ann->GetPlayerId(), bytes);
        while (CPacket* p = GetApp().GetUIUpdateQueue().Pop())
            delete p;
        Engine_DoCmd_AIStatus(request.release());
        std::unique_ptr<CPacket> shown(GetApp().GetUIUpdateQueue().Pop());
        ASSERT_NE(shown, nullptr);
        EXPECT_EQ(shown->GetType(), UPDATE_AI_STATUS);
        ASSERT_EQ(shown->GetPayloadSize(), (int)bytes.size());
        EXPECT_EQ(std::memcmp(shown->GetPayload(), bytes.data(), bytes.size()), 0);
    }

    ASSERT_FALSE(posted[0].payload.empty());
    EXPECT_EQ(posted[0].payload[0], 1); // typed fields
    Packet record(posted[0].payload.data(), (int)posted[0].payload.size());
    CAIPlayer copy(-1);
    copy.read(record, kVersionNow);
    EXPECT_FALSE(record.hasError());
    EXPECT_EQ(record.getGetIndex(), record.getUsedSize());
    EXPECT_TRUE(copy.IsDisplayCopy());
    EXPECT_EQ(copy.m_iPlayer, ann->GetPlayerId());
    EXPECT_EQ(copy.m_tStartTime, kNow - 100);
    EXPECT_EQ(copy.m_bActive, 1);
    EXPECT_EQ(copy.m_tMoveSubmitted, kNow - 7);
    EXPECT_EQ(copy.m_iReserved, 0);
    EXPECT_EQ(copy.m_pCurrentMove, nullptr);
    for (int i = 0; i < AI_RES_COUNT; ++i)
        EXPECT_EQ(copy.m_Pool[i], ai->m_Pool[i]) << i;
    for (int k = 0; k < kAIRecordCompanies; ++k)
        EXPECT_EQ(copy.m_cAttitude[k], ai->m_cAttitude[k]) << k;
    // A copy for display never plays.
    copy.m_tStartTime = 0;
    copy.m_bActive = 0;
    copy.doit();
    EXPECT_EQ(copy.m_bActive, 0);
}

TEST_F(PlayerGame, TheStatusRecordCarriesTheMovesAndProjectsAsTheyWriteThemselves)
{
    addProject("Lines");
    // A type outside the factory's kinds: a copy cannot read it back.
    CTestAIMove* current = admit(nullptr, kUnmadeMoveType, 41);
    CTestAIMove* waiting = admit(nullptr, AI_MOVE_BUY_TRAIN, 42);
    ASSERT_TRUE(ai->QueueMove(current));
    ai->StartMove();
    ASSERT_TRUE(ai->QueueMove(waiting));
    runningMove(AI_MOVE_UPGRADE_TRACK, {})->m_iIdentity = 43;
    ai->m_cAttitude[kAIRecordCompanies - 1] = -9;

    Packet record;
    record.setTyped(true);
    ai->write(record);

    // Field by field, with the readers of each part.
    Packet in(record.getBytes(), record.getUsedSize());
    const auto move = [&]()
    {
        const int type = in.getByte();
        CTestAIMove m(type);
        m.read(in, kVersionNow);
        return std::make_pair(type, m.m_iIdentity);
    };
    EXPECT_EQ(in.getWord(), ann->GetPlayerId());
    EXPECT_EQ(in.getLong(), ai->m_tStartTime);
    EXPECT_EQ(in.getByte(), 1);
    EXPECT_EQ(move(), std::make_pair(kUnmadeMoveType, 41));
    EXPECT_EQ(in.getByte(), 1);
    EXPECT_EQ(in.getLong(), kNow);
    EXPECT_EQ(in.getLong(), 0);
    CAIResources pool;
    pool.Read(in);
    EXPECT_EQ(in.getWord(), 1);
    EXPECT_EQ(in.getByte(), PJ_TRACK_UTIL);
    CTestAIProject project;
    project.read(in, kVersionNow);
    EXPECT_STREQ(project.getName(), "Lines");
    EXPECT_EQ(in.getWord(), 1);
    EXPECT_EQ(move(), std::make_pair((int)AI_MOVE_BUY_TRAIN, 42));
    EXPECT_EQ(in.getWord(), 1);
    EXPECT_EQ(move(), std::make_pair((int)AI_MOVE_UPGRADE_TRACK, 43));
    int8_t attitudes[kAIRecordCompanies] = {};
    in.getData(attitudes, kAIRecordCompanies);
    EXPECT_EQ(attitudes[kAIRecordCompanies - 1], -9);
    EXPECT_FALSE(in.hasError());
    EXPECT_EQ(in.getGetIndex(), in.getUsedSize());

    // The factory makes no move of the current move's type, so a copy refuses this record whole.
    CAIPlayer copy(-1);
    Packet again(record.getBytes(), record.getUsedSize());
    log->clear();
    copy.read(again, kVersionNow);
    EXPECT_FALSE(copy.IsDisplayCopy());
    EXPECT_EQ(copy.m_AllMoves.getCount(), 0);
    EXPECT_EQ(copy.m_Projects.getUsedSize(), 0);
    EXPECT_EQ(linesWith("the current move cannot be read").size(), 1u);
}

TEST_F(PlayerGame, AStatusRecordThatDoesNotFitIsRefusedAndThePlayerKeepsWhatItHad)
{
    ai->m_tStartTime = 1234;
    Packet good;
    good.setTyped(true);
    ai->write(good);
    const std::vector<uint8_t> whole(good.getBytes(), good.getBytes() + good.getUsedSize());

    auto readInto = [](CAIPlayer& target, const std::vector<uint8_t>& bytes)
    {
        Packet in(bytes.data(), (int)bytes.size());
        target.read(in, kVersionNow);
    };
    const struct
    {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* line;
    } cases[] = {
        {"cut short", std::vector<uint8_t>(whole.begin(), whole.end() - 3), "refused"},
        {"no bytes", std::vector<uint8_t>(whole.begin(), whole.begin() + 1), "refused"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        CAIPlayer target(3);
        target.m_tStartTime = 99;
        target.m_cAttitude[1] = 12;
        log->clear();
        readInto(target, c.bytes);
        EXPECT_FALSE(target.IsDisplayCopy());
        EXPECT_EQ(target.m_iPlayer, 3);
        EXPECT_EQ(target.m_tStartTime, 99);
        EXPECT_EQ(target.m_cAttitude[1], 12);
        EXPECT_FALSE(linesWith(c.line).empty());
    }

    // Counts past the bytes left, a move no factory makes, an attitude field of another length.
    auto forged = [&](int projects, int waiting, int attitudeLength, bool withMove)
    {
        Packet p;
        p.setTyped(true);
        p.putWord(0);
        p.putLong(1234);
        p.putByte(withMove ? 1 : 0);
        if (withMove)
        {
            CTestAIMove m(kUnmadeMoveType, 1);
            m.write(p);
        }
        p.putByte(1);
        p.putLong(0);
        p.putLong(0);
        CAIResources().Write(p);
        p.putWord((int16_t)projects);
        p.putWord((int16_t)waiting);
        p.putWord(0);
        std::vector<uint8_t> attitudes((size_t)attitudeLength, 5);
        p.putData(attitudes.data(), attitudeLength);
        return std::vector<uint8_t>(p.getBytes(), p.getBytes() + p.getUsedSize());
    };
    {
        CAIPlayer target(3);
        readInto(target, forged(0, 0, kAIRecordCompanies, false));
        EXPECT_TRUE(target.IsDisplayCopy());
        EXPECT_EQ(target.m_cAttitude[kAIRecordCompanies - 1], 5);
    }
    const struct
    {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* line;
    } forgeries[] = {
        {"projects", forged(30000, 0, kAIRecordCompanies, false), "30000 projects do not fit"},
        {"waiting", forged(0, 30000, kAIRecordCompanies, false), "30000 waiting moves do not fit"},
        {"negative", forged(0, -1, kAIRecordCompanies, false), "-1 waiting moves do not fit"},
        {"move", forged(0, 0, kAIRecordCompanies, true), "the current move cannot be read"},
        {"attitudes", forged(0, 0, kAIRecordCompanies + 1, false), "the attitudes do not fit"},
    };
    for (const auto& c : forgeries)
    {
        SCOPED_TRACE(c.what);
        CAIPlayer target(3);
        target.m_tStartTime = 99;
        log->clear();
        readInto(target, c.bytes);
        EXPECT_FALSE(target.IsDisplayCopy());
        EXPECT_EQ(target.m_tStartTime, 99);
        EXPECT_EQ(target.m_AllMoves.getCount(), 0);
        EXPECT_EQ(linesWith(c.line).size(), 1u);
    }
}

TEST_F(PlayerGame, TheStateRecordHoldsAnAttitudeAndARivalTimePerCompany)
{
    for (int k = 0; k < kAIRecordCompanies; ++k)
    {
        ai->m_cAttitude[k] = (int8_t)(k * 20 - 70);
        ai->m_tPeaceOffer[k] = 1000 + k;
    }
    ai->m_tNextForgiveness = 5555;
    Packet state;
    state.setTyped(true);
    ai->SaveState(state);
    // A char and a long per company, then the refresh time.
    EXPECT_EQ(state.getUsedSize(), 1 + kAIRecordCompanies * (2 + 5) + 5);

    // From 1.0.0.23 on the whole record is read, and every project hears of it.
    for (uint32_t version : {CVersionedArchive::MakeVersion(1, 0, 0, 23), kVersionNow})
    {
        SCOPED_TRACE(version);
        CAIPlayer loaded(ann->GetPlayerId());
        auto* seen = new CTestAIProject(PJ_TRACK_UTIL, "Loaded");
        auto* also = new CTestAIProject(PJ_TRACK_UTIL, "Also");
        loaded.m_Projects.add(seen);
        loaded.m_Projects.add(also);
        Packet in(state.getBytes(), state.getUsedSize());
        loaded.LoadState(in, version);
        EXPECT_FALSE(in.hasError());
        EXPECT_EQ(in.getGetIndex(), in.getUsedSize());
        for (int k = 0; k < kAIRecordCompanies; ++k)
        {
            EXPECT_EQ(loaded.m_cAttitude[k], k * 20 - 70) << k;
            EXPECT_EQ(loaded.m_tPeaceOffer[k], 1000 + k) << k;
        }
        EXPECT_EQ(loaded.m_tNextForgiveness, 5555);
        EXPECT_EQ(seen->m_iAfterLoadCalls, 1);
        EXPECT_EQ(also->m_iAfterLoadCalls, 1);
    }

    // A stream of 1.0.0.22 carries five attitudes; the rest stays as Init left it.
    Packet old;
    old.setTyped(true);
    for (int k = 0; k < kAIOldRecordAttitudes; ++k)
        old.putChar((char)(k - 2));
    old.putLong(0x12345678); // the next record's, not this one's
    CAIPlayer older(ann->GetPlayerId());
    older.m_cAttitude[6] = 9;
    older.m_tPeaceOffer[1] = 77;
    older.m_tNextForgiveness = 888;
    Packet oldIn(old.getBytes(), old.getUsedSize());
    older.LoadState(oldIn, kVersionOld);
    for (int k = 0; k < kAIOldRecordAttitudes; ++k)
        EXPECT_EQ(older.m_cAttitude[k], k - 2) << k;
    EXPECT_EQ(older.m_cAttitude[6], 9);
    EXPECT_EQ(older.m_tPeaceOffer[1], 77);
    EXPECT_EQ(older.m_tNextForgiveness, 888);
    EXPECT_EQ(oldIn.getLong(), 0x12345678);

    // A record cut short changes nothing and says so.
    for (uint32_t version : {kVersionOld, kVersionNow})
    {
        SCOPED_TRACE(version);
        Packet cut(state.getBytes(), version == kVersionOld ? 5 : state.getUsedSize() - 2);
        CAIPlayer target(ann->GetPlayerId());
        target.m_cAttitude[0] = 33;
        target.m_tNextForgiveness = 444;
        log->clear();
        target.LoadState(cut, version);
        EXPECT_EQ(target.m_cAttitude[0], 33);
        EXPECT_EQ(target.m_tNextForgiveness, 444);
        EXPECT_EQ(linesWith("AI state record of player 0 refused").size(), 1u);
    }
}

TEST_F(PlayerGame, MovesAreFoundBySegmentOnTheirLists)
{
    CTestAIMove* build = runningMove(AI_MOVE_BUILD_TRACK, {});
    build->m_iSegmentId = 17;
    CTestAIMove* other = runningMove(AI_MOVE_UPGRADE_TRACK, {});
    other->m_iSegmentId = 17;
    ai->SetConstructionRate(17, 2, 4);
    ai->SetConstructionRate(18, 1, 4);
    EXPECT_EQ(build->m_RateRequests, (std::vector<std::pair<int, int>>{{2, 4}}));
    EXPECT_TRUE(other->m_RateRequests.empty());

    // A shortline purchase counts running, submitted or waiting.
    EXPECT_FALSE(ai->HasShortlineBuy(30));
    CTestAIMove* waiting = admit(nullptr, AI_MOVE_BUY_SHORTLINE, 1);
    waiting->m_iSegmentId = 30;
    ASSERT_TRUE(ai->QueueMove(waiting));
    EXPECT_TRUE(ai->HasShortlineBuy(30));
    ai->StartMove();
    ASSERT_EQ(ai->m_pCurrentMove, waiting);
    EXPECT_TRUE(ai->HasShortlineBuy(30));
    EXPECT_FALSE(ai->HasShortlineBuy(17));
    runningMove(AI_MOVE_BUY_SHORTLINE, {})->m_iSegmentId = 31;
    EXPECT_TRUE(ai->HasShortlineBuy(31));
}

TEST_F(PlayerGame, TheFreeCashIsTheCompanysLessWhatItHasPromised)
{
    ann->SetCash(1000000);
    ann->AddCommittedExpense(200000);
    ai->AddCommittedCash(50000);
    ai->m_Pool[AI_RES_CARD_G] = 3;
    ai->SnapshotResources();
    ASSERT_EQ(ann->GetCommittedExpense(), 200000);
    EXPECT_EQ(ai->m_Pool[AI_RES_CASH], 750000);
    for (int i = 1; i < AI_RES_COUNT; ++i)
        EXPECT_EQ(ai->m_Pool[i], 0) << i; // an empty hand
    CAIPlayer nobody(6);
    nobody.m_Pool[AI_RES_CASH] = 9;
    nobody.SnapshotResources();
    EXPECT_EQ(nobody.m_Pool[AI_RES_CASH], 9);
}

TEST_F(PlayerGame, TheLeadingProjectsStrikeSegmentsAndNameATranscon)
{
    CTrackSegment* first = lay(ann->GetPlayerId(), 2, 2, {cell(DIRECTION_EAST)});
    CTrackSegment* second = lay(ann->GetPlayerId(), 3, 2, {cell(DIRECTION_EAST)});
    ASSERT_TRUE(first && second);
    const int32_t firstId = first->GetId(), secondId = second->GetId();
    // The first five of six projects are asked; the fifth wants the first segment, the sixth the
    // second.
    for (int i = 0; i < 6; ++i)
    {
        CTestAIProject* p = addProject("F");
        if (i == 4) p->m_wantsSegment = [&](CTrackSegment* s) { return s == first; };
        if (i == 5) p->m_wantsSegment = [&](CTrackSegment* s) { return s == second; };
    }
    IntArray ids;
    ids.add(firstId);
    ids.add(secondId);
    ids.add(9999); // no such segment
    ai->FilterSegments(ids);
    ASSERT_EQ(ids.getUsedSize(), 1);
    EXPECT_EQ(ids.get(0), secondId);

    EXPECT_FALSE(ai->HasTranscon());
    static_cast<CTestAIProject*>(ai->GetProject(5))->m_iKind = PJ_TRANSCON;
    EXPECT_FALSE(ai->HasTranscon());
    static_cast<CTestAIProject*>(ai->GetProject(4))->m_iKind = PJ_TRANSCON;
    EXPECT_TRUE(ai->HasTranscon());
    EXPECT_FALSE(ai->HasProjectCloseToGoal());
}

TEST_F(PlayerGame, QueriesOverTheLeadingProjects)
{
    ai->AddCommittedCash(500);
    ai->ReleaseCommittedCash(200);
    EXPECT_EQ(ai->m_iCommittedCash, 300);
    ai->ReleaseCommittedCash(1000);
    EXPECT_EQ(ai->m_iCommittedCash, 0);

    ai->SetPeaceOfferTime(2, 4321);
    EXPECT_EQ(ai->GetPeaceOfferTime(2), 4321);
    EXPECT_TRUE(gAISaveRequested.Get());
    gAISaveRequested.Get() = false;
    ai->SetPeaceOfferTime(kPlayerSlotCount, 1);
    ai->SetPeaceOfferTime(-1, 1);
    EXPECT_FALSE(gAISaveRequested.Get());
    EXPECT_EQ(ai->GetPeaceOfferTime(kPlayerSlotCount), 0);
    EXPECT_EQ(ai->GetAttitude(-1), 0);

    // Relation bias from the company's own relation.
    const struct
    {
        int relation;
        int bias;
    } relations[] = {{0, 5}, {1, 0}, {2, -30}};
    for (const auto& r : relations)
    {
        ann->SetRelation(bob->GetPlayerId(), r.relation);
        EXPECT_EQ(ai->GetRelationBias(bob->GetPlayerId()), r.bias) << r.relation;
    }

    // Outstanding need over the first five projects, or half of twelve and more.
    for (int count : {3, 7, 12})
    {
        SCOPED_TRACE(count);
        ai->m_Projects.deleteAll();
        for (int i = 0; i < count; ++i)
        {
            CTestAIProject* p = addProject("N");
            p->m_Target[AI_RES_CASH] = 100;
            p->m_Allocated[AI_RES_CASH] = 40;
        }
        const int n = count < 12 ? std::min(count, 5) : count / 2;
        EXPECT_EQ(ai->GetOutstandingNeed(AI_RES_CASH), 60 * n);
        EXPECT_EQ(ai->GetOutstandingNeed(AI_RES_COUNT), 0);
        EXPECT_TRUE(ai->IsLeadingProject(ai->GetProject(std::min(count, 5) - 1)));
        EXPECT_EQ(ai->IsLeadingProject(ai->GetProject(5)), false);
        EXPECT_EQ(ai->GetProject(count), nullptr);
    }
}

} // namespace
