// Projects as every kind shares them: the ranking pass (priorities, cost factors, value percents,
// the order, done projects leaving with their moves), the periodic work and its sweep, the share
// of the AI's pool a project takes and the saving period, the move-list sums, the project record
// and the factory. The test kinds of projects and moves stand for the real kinds.
#include "ai/AIProject.h"

#include "ai/AIPlayer.h"
#include "ai/Personality.h"
#include "companies/Player.h"
#include "companies/PlayerArray.h"
#include "engine/Game.h"
#include "engine/GameOptions.h"
#include "lib/DebugOptions.h"
#include "lib/IntArray.h"
#include "lib/LinkedList.h"
#include "lib/Packet.h"
#include "tests/support/CaptureLogger.h"
#include "tests/support/TestAIMove.h"
#include "tests/support/TestAIProject.h"
#include "world/TrackSegment.h"
#include "world/TrackSegmentArray.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace
{

// Compares slot by slot, cash and every card kind, with EXPECT rather than ASSERT, so one mismatch
// does not hide the others. The text in what tells the several calls of one case apart in the
// output.
void expectResources(const CAIResources& actual, const CAIResources& expected, const char* what)
{
    for (int i = 0; i < AI_RES_COUNT; ++i)
        EXPECT_EQ(actual[i], expected[i]) << what << " amount " << i;
}

// A ready move of the test kind that needs what it is given; counts its deletion.
CTestAIMove* readyMove(const CAIResources& need, int* deleted = nullptr, int type = AI_MOVE_BUY_TRAIN)
{
    // The move is made on the heap because the project or the AI it is handed to deletes it. A
    // test that passes a counter reads it to learn how many moves have been deleted.
    CTestAIMove* move = new CTestAIMove(type);
    move->m_Resources = need;
    // The walk in AllocateResources ends at the first move that is not ready, so a move left in
    // another state would take nothing and hide the moves behind it.
    move->m_iState = MOVE_READY;
    move->m_piDeleted = deleted;
    return move;
}

// The AI's clock while a case runs, put back after it.
class ProjectTest : public ::testing::Test
{
protected:
    // The clock is one global for the whole program, so it is saved here and put back in TearDown.
    // It starts at 1000, which is why a three-month saving period begun at once ends at 1000 + 3 *
    // 120 = 1360. Derived fixtures must call both base methods.
    void SetUp() override
    {
        m_savedTime = gAIGameTime.Get();
        gAIGameTime.Get() = 1000;
    }
    void TearDown() override { gAIGameTime.Get() = m_savedTime; }
    static void setNow(int32_t tick) { gAIGameTime.Get() = tick; }

private:
    int32_t m_savedTime = 0;
};

// A project with the given urgency, value and needs, which its update steps keep.
CTestAIProject* ranked(const char* name, int32_t urgency, int32_t value, const CAIResources& needs)
{
    // The m_iSet fields are only what the update steps copy into the real ones. Until a pass runs
    // those steps the project still shows an urgency of 0, which the test of the periodic flag
    // relies on.
    CTestAIProject* project = new CTestAIProject(PJ_TRACK_UTIL, name);
    project->m_iSetUrgency = urgency;
    project->m_iSetValue = value;
    project->m_bSetNeeds = true;
    project->m_SetNeeds = needs;
    return project;
}

// ---- the ranking pass -------------------------------------------------------------------------

TEST_F(ProjectTest, RankingGivesPriorityFromUrgencyValueAndCost)
{
    // One project with its inputs first and the results expected after the pass. Value percent and
    // cost factor depend on the other rows of the same case, since both are measured against the
    // whole list.
    struct Row
    {
        const char* name;
        int32_t urgency;
        int32_t value;
        CAIResources needs;
        int32_t valuePercent;
        int32_t costFactor;
        float priority;
    };
    struct Case
    {
        const char* title;
        std::vector<Row> rows;
        // The names expected at the front, from the highest priority down. It may be shorter than
        // rows: projects with equal priorities have no fixed places, so they are left out.
        std::vector<const char*> order;
    };
    // The expected priority is the urgency, capped at 40, times the value percent, times the cost
    // factor, times a multiplier for high urgency. The rows show a multiplier of 1 at 91, 5 at 95
    // and 10 at 100. The cost factor runs from 75 for the cheapest down to 25 for the dearest:
    // 2500 lies halfway between 1000 and 4000 and gets 50. Cash counts in whole thousands, so
    // 1000999 is 1000, and the two cards of the dear row add 1000.
    const Case cases[] = {
        // Urgency counts up to 40, is flat to 91 and multiplies above; equal costs are all cheapest.
        {"equal costs",
         {{"U40", 40, 500, AIResources(2000000), 100, 75, 40.0f * 100 * 75},
          {"U91", 91, 500, AIResources(2000000), 100, 75, 40.0f * 100 * 75},
          {"U100", 100, 500, AIResources(2000000), 100, 75, 40.0f * 100 * 75 * 10}},
         {"U100"}},
        // Costs 1000, 4000 (3000 in cash and two cards) and 2500: factors 75, 25 and 50.
        {"spread costs",
         {{"cheap", 20, 200, AIResources(1000999), 50, 75, 20.0f * 50 * 75},
          {"dear", 50, 400, AIResources(3000000, 1, 0, 0, 1, 0), 100, 25, 40.0f * 100 * 25},
          {"middle", 95, 100, AIResources(2500000), 25, 50, 40.0f * 25 * 50 * 5}},
         {"middle", "dear", "cheap"}},
        // A value below 0 gives no percent and no priority; the largest value counts from 1.
        {"values at and below zero",
         {{"negative", 60, -40, AIResources(0), 0, 75, 0.0f},
          {"nothing", 60, 0, AIResources(0), 0, 75, 0.0f}},
         {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.title);
        // Fresh lists for each case, because percents and factors are relative to whatever shares
        // the list, and a project left over from the case before would shift them.
        ArrayList projects(true, true, 128, 32);
        LinkedList finished(true);
        for (const Row& row : c.rows)
            projects.add(ranked(row.name, row.urgency, row.value, row.needs));
        // The update flag must be true here: it is the update steps that bring in the urgency,
        // value and needs given to ranked().
        CAIProject::RankProjects(projects, finished, true);

        ASSERT_EQ(projects.getUsedSize(), (int)c.rows.size());
        // Projects are looked up by name since the pass has reordered the list, and a row's index
        // no longer says where its project is.
        for (const Row& row : c.rows)
        {
            SCOPED_TRACE(row.name);
            CAIProject* found = nullptr;
            for (int i = 0; i < projects.getUsedSize(); ++i)
                if (std::string(projects.get(i)->getName()) == row.name)
                    found = static_cast<CAIProject*>(projects.get(i));
            ASSERT_NE(found, nullptr);
            EXPECT_EQ(found->m_iValuePercent, row.valuePercent);
            EXPECT_EQ(found->m_iCostFactor, row.costFactor);
            EXPECT_FLOAT_EQ(found->m_fPriority, row.priority);
        }
        // Highest priority first; the named places are those of distinct priorities.
        for (int i = 1; i < projects.getUsedSize(); ++i)
            EXPECT_GE(static_cast<CAIProject*>(projects.get(i - 1))->m_fPriority,
                      static_cast<CAIProject*>(projects.get(i))->m_fPriority);
        // For the spread costs the priorities are 250,000 for middle, 100,000 for dear and 75,000
        // for cheap. The project with the lowest value therefore leads, as its urgency of 95
        // multiplies by 5.
        for (size_t i = 0; i < c.order.size(); ++i)
            EXPECT_STREQ(projects.get((int)i)->getName(), c.order[i]) << "place " << i;
        EXPECT_EQ(finished.getCount(), 0);
    }
}

// With the flag off the pass ranks on the figures the projects already have. With it on, each
// project first refreshes its own, so the same list can get other priorities.
TEST_F(ProjectTest, RankingRunsThePeriodicWorkOnlyWhenAsked)
{
    ArrayList projects(true, true, 128, 32);
    LinkedList finished(true);
    CTestAIProject* project = ranked("only", 50, 10, AIResources(0));
    projects.add(project);
    // At 5000 the period of 120 ticks is long over, so only the flag can be what keeps the
    // periodic work from running in the first call.
    setNow(5000);

    CAIProject::RankProjects(projects, finished, false);
    EXPECT_EQ(project->m_iPeriodicCalls, 0);
    EXPECT_EQ(project->m_iUrgency, 0); // the update steps did not run either
    EXPECT_EQ(project->m_fPriority, 0.0f);

    CAIProject::RankProjects(projects, finished, true);
    EXPECT_EQ(project->m_iPeriodicCalls, 1);
    EXPECT_EQ(project->m_iUrgency, 50);
    EXPECT_EQ(project->m_tLastCheck, 5000);
    // The only project is both the most valuable and the cheapest of its list, so it gets 100
    // percent and factor 75. Its urgency of 50 counts as 40.
    EXPECT_FLOAT_EQ(project->m_fPriority, 40.0f * 100 * 75);
}

// Covers two ways to be done: before the pass starts and during it. The pass must look at m_bDone
// after the periodic work, and must take done projects out before it works out the value percents.
TEST_F(ProjectTest, DoneProjectsLeaveForTheFinishedListWithTheirMovesLetGo)
{
    ArrayList projects(true, true, 128, 32);
    // This finished list is made with false, and the case deletes the two done projects itself at
    // the end. That keeps them alive for the checks on their moves.
    LinkedList finished(false);
    int deletedMoves = 0;
    int deletedProjects = 0;
    CTestAIProject* keep = ranked("keep", 50, 10, AIResources(0));
    CTestAIProject* done = ranked("done", 90, 99, AIResources(0));
    CTestAIProject* alsoDone = ranked("also done", 10, 5, AIResources(0));
    // The two done projects are neighbours in the list, so a walk that stepped over the next entry
    // after taking one out would leave the second behind.
    for (CTestAIProject* p : {keep, done, alsoDone})
    {
        p->m_piDeleted = &deletedProjects;
        projects.add(p);
    }
    done->AddMove(readyMove(AIResources(100), &deletedMoves), "test");
    done->AddMove(readyMove(AIResources(200), &deletedMoves), "test");
    // Done while its periodic work runs in the same pass.
    alsoDone->m_onPeriodicWork = [](CTestAIProject& p) { p.m_bDone = true; };
    done->m_bDone = true;

    // Both must leave in this single call: done was marked beforehand, while alsoDone is marked by
    // its hook only once its periodic work has started.
    CAIProject::RankProjects(projects, finished, true);

    ASSERT_EQ(projects.getUsedSize(), 1);
    EXPECT_EQ(projects.get(0), keep);
    ASSERT_EQ(finished.getCount(), 2);
    // The finished list keeps the order in which the projects stood in the ranked list.
    EXPECT_EQ(finished.get(0), done);
    EXPECT_EQ(finished.get(1), alsoDone);
    EXPECT_EQ(deletedProjects, 0);
    // Without an AI player the project's own list held the moves: they are gone with it.
    EXPECT_EQ(done->GetMoveCount(), 0);
    EXPECT_EQ(deletedMoves, 2);
    // The value percents count only the projects that stay.
    EXPECT_EQ(keep->m_iValuePercent, 100);

    delete done;
    delete alsoDone;
    EXPECT_EQ(deletedProjects, 2);
}

// ---- the periodic work ------------------------------------------------------------------------

TEST_F(ProjectTest, PeriodicWorkRunsOnceItsPeriodHasPassedAndSweepsInfluenceMoves)
{
    // Declared ahead of the project, so it is still there when the project goes out of scope and
    // lets go of its last two moves.
    int deleted = 0;
    CTestAIProject project(PJ_TRACK_UTIL, "sweeper");
    project.m_iSetUrgency = 30;
    // Setting the last check by hand fixes the border: at 1120 exactly 120 ticks have passed,
    // which is not yet more than the period, and at 1121 it is 121.
    project.m_tLastCheck = 1000;
    CTestAIMove* influence = readyMove(AIResources(0, 1), &deleted, AI_MOVE_INFLUENCE);
    CTestAIMove* train = readyMove(AIResources(500), &deleted, AI_MOVE_BUY_TRAIN);
    CTestAIMove* otherInfluence = readyMove(AIResources(0, 0, 2), &deleted, AI_MOVE_INFLUENCE);
    CTestAIMove* kept = readyMove(AIResources(0, 0, 1), &deleted, AI_MOVE_INFLUENCE);
    // The flag marks the one influence move that the sweep must spare. The train move needs no
    // flag, because the sweep takes only influence moves.
    kept->m_bKept = true;
    project.AddMove(influence, "test");
    project.AddMove(train, "test");
    project.AddMove(otherInfluence, "test");
    project.AddMove(kept, "test");

    // The period is 120 ticks, and the work waits until more than that has passed.
    setNow(1120);
    project.doit();
    EXPECT_EQ(project.m_iPeriodicCalls, 0);
    EXPECT_EQ(project.GetMoveCount(), 4);
    EXPECT_EQ(project.m_iUrgency, 30); // the update steps run every time

    setNow(1121);
    project.doit();
    // The periodic work stamps m_tLastCheck with the current tick, so the next period counts from
    // 1121 and not from the time the old one was due.
    EXPECT_EQ(project.m_iPeriodicCalls, 1);
    EXPECT_EQ(project.m_tLastCheck, 1121);
    // The sweep deleted the first and third moves, and the two that stay keep their order. It
    // closes the gaps without skipping the entry that follows a removed one.
    ASSERT_EQ(project.GetMoveCount(), 2);
    EXPECT_EQ(project.GetMove(0), train);
    EXPECT_EQ(project.GetMove(1), kept);
    EXPECT_EQ(deleted, 2);

    // Only 79 ticks after the last run, so the count stays at 1. It would go up here if the stamp
    // had stayed at 1000, as 200 ticks would then have passed.
    setNow(1200);
    project.doit();
    EXPECT_EQ(project.m_iPeriodicCalls, 1);
}

// Ties each kind to its check period and to the debug switch that forbids it. A new kind needs a
// row here for both.
TEST(AIProjectKinds, PeriodsAndSwitchesByKind)
{
    struct Case
    {
        int kind;
        int32_t period;
        // A pointer to member lets the table name the switch itself, so one loop can set it, and
        // can compare two rows by the switch they use.
        bool DebugOptions::*flag;
    };
    const Case cases[] = {
        {PJ_TRANSCON, 120, &DebugOptions::FORBID_AI_PJ_TRANSCON},
        {PJ_TRACK_FILL, 360, &DebugOptions::FORBID_AI_PJ_TRACKFILL},
        {PJ_REGIONAL_DOMINANCE, 120, &DebugOptions::FORBID_AI_PJ_REGION},
        {PJ_RIVAL_PRESSURE, 480, &DebugOptions::FORBID_AI_PJ_SUBVERT},
        {PJ_BANKRUPT, 720, &DebugOptions::FORBID_AI_PJ_BANKRUPT},
        {PJ_TRACK_UTIL, 120, &DebugOptions::FORBID_AI_PJ_UTILIZATION},
        {PJ_DIVIDENDS, 120, &DebugOptions::FORBID_AI_PJ_DIVIDENDS},
        {PJ_TRANSCON_PREVENT, 120, &DebugOptions::FORBID_AI_PJ_TRANSCON},
    };
    // The options are global, so they are copied first, put back before each row and put back once
    // more at the end. The check for not forbidden takes for granted that the saved options have
    // these switches off.
    const DebugOptions saved = theDebugOptions;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.kind);
        EXPECT_EQ(CAIProject::GetCheckInterval(c.kind), c.period);
        EXPECT_EQ(CTestAIProject(c.kind).m_tCheckInterval, c.period);
        theDebugOptions = saved;
        EXPECT_FALSE(CAIProject::IsKindForbidden(c.kind));
        theDebugOptions.*c.flag = true;
        EXPECT_TRUE(CAIProject::IsKindForbidden(c.kind));
        // The switch is the kind's own: kinds of other switches are not affected.
        for (const Case& other : cases)
        {
            // Two kinds may share a switch: PJ_TRANSCON and PJ_TRANSCON_PREVENT are both forbidden
            // by FORBID_AI_PJ_TRANSCON. Rows are therefore compared by switch and not by kind.
            if (other.flag != c.flag)
            {
                EXPECT_FALSE(CAIProject::IsKindForbidden(other.kind)) << other.kind;
            }
        }
    }
    theDebugOptions = saved;
    // No row has kind 8 and the factory makes nothing for it. A kind without a switch counts as
    // not forbidden.
    EXPECT_FALSE(CAIProject::IsKindForbidden(8));
}

// ---- taking from the pool ---------------------------------------------------------------------

TEST_F(ProjectTest, ReadyMovesTakeCashAndEveryCardOfTheKindsTheyName)
{
    // Cash is taken exactly as needed, but cards by kind: the pool's cards of all kinds the move
    // names are added up and compared with the need of the last named kind. For a need of 1 and 2
    // against a pool of 1 and 1, the sum 2 reaches 2, and both kinds are emptied into the
    // allocation. When the cash or the cards fall short, the move takes nothing at all.
    struct Case
    {
        const char* title;
        CAIResources need;
        CAIResources pool;
        bool taken;
        CAIResources allocated;
        CAIResources poolAfter;
    };
    const Case cases[] = {
        {"two cards of one kind covered by two", AIResources(100, 0, 2), AIResources(1000, 1, 2, 3), true,
         AIResources(100, 0, 2), AIResources(900, 1, 0, 3)},
        {"two of one kind, one held", AIResources(0, 0, 2), AIResources(1000, 0, 1), false, AIResources(0),
         AIResources(1000, 0, 1)},
        // The kinds together reach the last kind's need, and both are taken whole.
        {"two kinds covered together", AIResources(0, 1, 2), AIResources(50, 1, 1, 4), true,
         AIResources(0, 1, 1), AIResources(50, 0, 0, 4)},
        {"two kinds short together", AIResources(0, 1, 2), AIResources(50, 0, 1, 4), false, AIResources(0),
         AIResources(50, 0, 1, 4)},
        {"only the last kind's need counts", AIResources(0, 3, 0, 0, 1), AIResources(0, 0, 0, 0, 1, 2), true,
         AIResources(0, 0, 0, 0, 1), AIResources(0, 0, 0, 0, 0, 2)},
        {"cash beyond the pool", AIResources(1001), AIResources(1000, 5), false, AIResources(0),
         AIResources(1000, 5)},
        {"all the pool's cash", AIResources(1000), AIResources(1000), true, AIResources(1000),
         AIResources(0)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.title);
        CTestAIProject project;
        project.AddMove(readyMove(c.need), "test");
        // AllocateResources subtracts from the pool it is given, so it works on a copy and the
        // table's row keeps the starting amounts.
        CAIResources pool = c.pool;
        EXPECT_EQ(project.AllocateResources(pool), c.taken);
        expectResources(project.m_Allocated, c.allocated, "allocated");
        expectResources(pool, c.poolAfter, "pool");
        // These projects have no AI player, and none of the cases starts a saving period, not even
        // the one whose cash is beyond the pool.
        EXPECT_EQ(project.m_tSaveUntil, 0);
    }
}

// A ready move that the pool cannot pay is passed over, while a move that is not ready ends the
// walk. The order of the list thus decides which moves get a share.
TEST_F(ProjectTest, TheWalkStopsAtTheFirstMoveThatIsNotReady)
{
    CTestAIProject project;
    project.AddMove(readyMove(AIResources(5000)), "test"); // skipped: beyond the pool
    project.AddMove(readyMove(AIResources(100, 1)), "test");
    CTestAIMove* waiting = readyMove(AIResources(10));
    waiting->m_iState = MOVE_NEW;
    project.AddMove(waiting, "test");
    project.AddMove(readyMove(AIResources(20)), "test");

    // The second move takes 100 and both cards of its kind, though it asked for one. The last move
    // needs 20 and could be paid, but stands behind the waiting one, so the pool keeps 900 and not
    // 880.
    CAIResources pool = AIResources(1000, 2);
    EXPECT_TRUE(project.AllocateResources(pool));
    expectResources(project.m_Allocated, AIResources(100, 2), "allocated");
    expectResources(pool, AIResources(900), "pool");
}

// A real company of the game whose AI has a personality, for the saving period and the lines.
class CompanyTest : public ProjectTest
{
protected:
    void SetUp() override
    {
        // The base goes first so that the clock stands at 1000 before the company, its AI and the
        // project are made.
        ProjectTest::SetUp();
        players().Initialize(kPlayerSlotCount, 16, 16);
        company = players().AddNewPlayer();
        ASSERT_NE(company, nullptr);
        company->SetName("Ann");
        company->m_iNetCashFlow = 200000;
        ai = std::make_unique<CAIPlayer>(company->GetPlayerId());
        // The saving rule needs these three figures: the company's income, the months the
        // personality is willing to save, and the last loan. With 200,000, 3 and 100,000 they come
        // to 700,000 before the pool is counted.
        ai->m_pPersonality = new CPersonality();
        ai->m_pPersonality->m_iSaveUpMonths = 3;
        ai->m_iLastLoanAmount = 100000;
        project = std::make_unique<CTestAIProject>();
        project->m_pAI = ai.get();
    }
    void TearDown() override
    {
        // The project holds a plain pointer to the AI, so it goes first, then the AI, and the
        // company the AI was made for goes last.
        project.reset();
        ai.reset();
        players().RemoveAll();
        ProjectTest::TearDown();
    }
    static CPlayerArray& players() { return GetGame().GetPlayerArray(); }

    CPlayer* company = nullptr;
    std::unique_ptr<CAIPlayer> ai;
    std::unique_ptr<CTestAIProject> project;
};

// A saving period starts only when no move can be paid from the pool now, and the cheapest one
// that needs cash would be within reach by its end. Here that is the move of 1,000,000, not the
// one of 2,500,000.
TEST_F(CompanyTest, SavingStartsWhenThreeMonthsIncomeTheLoanAndThePoolReachTheCheapestMove)
{
    struct Case
    {
        const char* title;
        int64_t income;
        bool outOfGame;
        int64_t poolCash;
        bool saves;
    };
    // Three months of 200,000, the loan of 100,000 and 300,000 in the pool reach 1,000,000.
    const Case cases[] = {
        {"exactly enough", 200000, false, 300000, true},
        {"one dollar short", 200000, false, 299999, false},
        {"more income", 400000, false, 0, true},
        {"out of the game counts no income", 400000, true, 300000, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.title);
        // A new project for each case, because the end of a saving period and the moves stay with
        // the project and would carry over into the next one.
        project = std::make_unique<CTestAIProject>();
        project->m_pAI = ai.get();
        company->m_iNetCashFlow = c.income;
        company->m_bOutOfGame = c.outOfGame;
        project->AddMove(readyMove(AIResources(2500000)), "test");
        project->AddMove(readyMove(AIResources(1000000, 1)), "test");
        // If a move that needs nothing counted, the cheapest cost would be 0 and every case would
        // start to save.
        CTestAIMove* free = readyMove(AIResources(0));
        free->m_iState = MOVE_NEW; // needs nothing and is no candidate
        project->AddMove(free, "test");

        CAIResources pool = AIResources(c.poolCash, 3);
        EXPECT_EQ(project->AllocateResources(pool), c.saves);
        // Starting to save takes all of the pool's cash at once and leaves the cards. The answer
        // tells that the project is saving and not that something was taken: in the case with more
        // income it is true with an empty pool.
        if (c.saves)
        {
            EXPECT_EQ(project->m_tSaveUntil, 1000 + 3 * 120);
            expectResources(project->m_Allocated, AIResources(c.poolCash), "allocated");
            expectResources(pool, AIResources(0, 3), "pool");
        }
        else
        {
            EXPECT_EQ(project->m_tSaveUntil, 0);
            expectResources(project->m_Allocated, AIResources(0), "allocated");
            expectResources(pool, AIResources(c.poolCash, 3), "pool");
        }
    }
    company->m_bOutOfGame = false;
}

// Follows one project through the whole period: the start, three passes while it saves, the pass
// that ends it, and the ordinary taking after that.
TEST_F(CompanyTest, ASavingPeriodTakesTheFreeCashUpToTheTargetAndNoCardsUntilItIsDue)
{
    project->AddMove(readyMove(AIResources(900000, 1)), "test");
    CAIResources pool = AIResources(300000, 2);
    ASSERT_TRUE(project->AllocateResources(pool));
    // The pool's 300,000 cannot pay 900,000, but with 600,000 of income and the loan of 100,000 it
    // reaches 1,000,000, so saving starts and runs to 1000 + 360.
    ASSERT_EQ(project->m_tSaveUntil, 1360);
    // The target is set by hand because its cash is the limit for each pass while saving.
    // AllocateResources is called here without SetTargetFromMoves having filled it.
    project->m_Target = AIResources(900000, 1);

    // While saving: cash up to the target's, never a card, whatever the moves could take.
    struct Step
    {
        int32_t now;
        CAIResources pool;
        bool taken;
        CAIResources poolAfter;
    };
    // The limit holds for each pass and does not count what is already allocated. At 1012 the
    // whole 500,000 is below 900,000 and goes. At 1100 the project already has 800,000 and still
    // takes a full 900,000, which leaves 1,100,000. At 1359 there is nothing to take, yet the
    // answer is true because the period still runs.
    const Step steps[] = {
        {1012, AIResources(500000, 4), true, AIResources(0, 4)},
        {1100, AIResources(2000000, 4), true, AIResources(1100000, 4)},
        {1359, AIResources(0, 4), true, AIResources(0, 4)},
        // Due: the period ends and this pass takes nothing.
        {1360, AIResources(2000000, 4), false, AIResources(2000000, 4)},
    };
    int64_t allocated = 300000;
    for (const Step& s : steps)
    {
        SCOPED_TRACE(s.now);
        setNow(s.now);
        CAIResources stepPool = s.pool;
        EXPECT_EQ(project->AllocateResources(stepPool), s.taken);
        expectResources(stepPool, s.poolAfter, "pool");
        // Adds up what left the pool in each step, so the project's cash is checked against the
        // running total and nothing can be lost between the two.
        allocated += s.pool[AI_RES_CASH] - s.poolAfter[AI_RES_CASH];
        EXPECT_EQ(project->m_Allocated[AI_RES_CASH], allocated);
        EXPECT_EQ(project->m_Allocated[AI_RES_CARD_D], 0);
    }
    // The end of the period is reset to 0 in the pass that finds it due, at exactly 1360. That
    // pass answers false even though its pool could pay the move.
    EXPECT_EQ(project->m_tSaveUntil, 0);

    // After the period the moves take from the pool again.
    CAIResources pool2 = AIResources(900000, 1);
    // The clock still stands at 1360 and the move is still in the list. With the period reset, the
    // pool covers it exactly in cash and card, so both are taken.
    EXPECT_TRUE(project->AllocateResources(pool2));
    expectResources(pool2, AIResources(0), "pool after the period");
}

// Both moves are not ready, so the walk ends at once and only the saving rule is left to act.
// Neither needs cash, so there is nothing to save for, however much the pool holds.
TEST_F(CompanyTest, MovesThatNeedNoCashNeverStartASavingPeriod)
{
    CTestAIMove* free = readyMove(AIResources(0));
    free->m_iState = MOVE_NEW;
    project->AddMove(free, "test");
    CTestAIMove* cardsOnly = readyMove(AIResources(0, 0, 5));
    cardsOnly->m_iState = MOVE_NEW;
    project->AddMove(cardsOnly, "test");
    CAIResources pool = AIResources(5000000, 1);
    EXPECT_FALSE(project->AllocateResources(pool));
    EXPECT_EQ(project->m_tSaveUntil, 0);
    expectResources(pool, AIResources(5000000, 1), "pool");
}

// ---- the move list ----------------------------------------------------------------------------

TEST_F(ProjectTest, MoveSumsTargetsBuildCostsAndDestinations)
{
    // The cash amounts are beyond 32 bits on purpose: a sum or an average kept in a 32-bit value
    // along the way would give other results.
    CTestAIProject project;
    // Build costs beyond 32 bits: their average is exact.
    CTestAIMove* toSeven = readyMove(AIResources(3000000000LL, 1), nullptr, AI_MOVE_BUILD_TRACK);
    toSeven->m_iDestinationCity = 7;
    toSeven->m_iSpent = 1000000;
    CTestAIMove* influence = readyMove(AIResources(250, 0, 2), nullptr, AI_MOVE_INFLUENCE);
    influence->m_iDestinationCity = 9;
    influence->m_iSpent = 50; // only build-track moves count what they spent
    project.AddMove(toSeven, "test");
    project.AddMove(influence, "test");
    project.AddMove(readyMove(AIResources(4000000001LL), nullptr, AI_MOVE_BUILD_TRACK), "test");

    project.SumMoveNeeds();
    // The needs are the sum of all moves less what build-track moves have already spent. Of the
    // 7,000,000,251 only the 1,000,000 of the first move comes off, not the influence move's 50.
    expectResources(project.m_Needs, AIResources(7000000251LL - 1000000, 1, 2), "needs");
    // The target adds up the full needs of the first moves in list order, without taking off what
    // was spent, and answers how many moves it used. Asked for 10 with three in the list, it stops
    // at 3.
    EXPECT_EQ(project.SetTargetFromMoves(2), 2);
    expectResources(project.m_Target, AIResources(3000000250LL, 1, 2), "target of two");
    EXPECT_EQ(project.SetTargetFromMoves(10), 3);
    expectResources(project.m_Target, AIResources(7000000251LL, 1, 2), "target of all");
    // Only the two build-track moves count: 7,000,000,001 divided by 2 is 3,500,000,000 with the
    // half dropped.
    EXPECT_EQ(project.AverageBuildCost(), 3500000000LL);
    EXPECT_TRUE(project.HasPendingBuildTo(7));
    // A move with destination 9 is there, but it is an influence move, and only build-track moves
    // make a build pending.
    EXPECT_FALSE(project.HasPendingBuildTo(9));

    CTestAIProject none;
    none.AddMove(readyMove(AIResources(10)), "test");
    // With no build-track move in the list there is nothing to average, and a fixed 1,000,000 is
    // given. It also avoids dividing by zero.
    EXPECT_EQ(none.AverageBuildCost(), 1000000);
}

TEST_F(ProjectTest, FilteringStrikesSegmentsThatAreGoneOrWanted)
{
    CTrackSegmentArray& segments = GetGame().GetTrackSegmentArray();
    // The segment array belongs to the game and outlives the test, so it must be empty at the
    // start, and the test clears it again at its end.
    ASSERT_EQ(segments.GetCount(), 0);
    CTrackSegment* kept = segments.AddSegment(new CTrackSegment());
    CTrackSegment* wanted = segments.AddSegment(new CTrackSegment());
    CTrackSegment* deleted = segments.AddSegment(new CTrackSegment());
    deleted->SetStateBits(SEGMENT_DELETED, true);

    CTestAIProject project;
    // A segment for which this hook answers true is struck from the list, just like one that no
    // longer exists.
    project.m_wantsSegment = [wanted](CTrackSegment* segment) { return segment == wanted; };
    IntArray ids;
    // The list mixes every reason to be struck with ids that stay: a wanted segment, 999 and -1
    // that match no segment, and one marked deleted that is still in the array. The kept id is
    // there twice, since filtering keeps order and duplicates.
    for (int32_t id : {wanted->m_iId, kept->m_iId, 999, deleted->m_iId, -1, kept->m_iId})
        ids.add(id);
    project.FilterSegments(ids);
    ASSERT_EQ(ids.getUsedSize(), 2);
    EXPECT_EQ(ids.get(0), kept->m_iId);
    EXPECT_EQ(ids.get(1), kept->m_iId);

    segments.DeleteAll();
}

TEST_F(CompanyTest, AddingAndRemovingMovesLogsWhoseMoveWentWhere)
{
    ScopedCaptureLogger log;
    log->setCategoryCount(LOGCAT_COUNT);
    log->defineCategory(LOGCAT_AIProjectMoveList, "AIProjectMoveList", LOG_INFO);
    // This local project hides the fixture's member of the same name. It needs the AI pointer
    // because the log line names the AI's company.
    CTestAIProject project(PJ_TRACK_UTIL, "Trk Util");
    project.m_pAI = ai.get();
    // The move lives on the stack, so it must be out of the project's list before the test ends.
    // RemoveMove only takes it off the list and does not delete it.
    CTestAIMove move(AI_MOVE_BUY_TRAIN);
    move.setName("BuyTrn 3");
    project.AddMove(&move, "New Move");
    project.RemoveMove(&move, "Queue Move");
    project.RemoveMove(&move, "again"); // not there: nothing happens
    EXPECT_EQ(project.GetMoveCount(), 0);
    // The whole log is compared, so the second removal, which finds no such move, must not add a
    // third line.
    EXPECT_EQ(log->texts(), (std::vector<std::string>{
                                "AIProjectMoveList: Ann added BuyTrn 3 to Trk Util: New Move",
                                "AIProjectMoveList: Ann removed BuyTrn 3 from Trk Util: Queue Move"}));
}

// ---- running and submitting moves through the AI player ---------------------------------------

// A project of the company's AI whose moves the AI registers as it would a kind's.
class SubmitTest : public CompanyTest
{
protected:
    void SetUp() override
    {
        CompanyTest::SetUp();
        // closeGate changes the difficulty in the game's own options, which other tests share, so
        // it is kept here and put back in TearDown.
        m_savedDifficulty = GetGame().GetGameOptions().Difficulty;
        project->setName("Trk Util");
    }
    void TearDown() override
    {
        GetGame().GetGameOptions().Difficulty = m_savedDifficulty;
        CompanyTest::TearDown();
    }
    // A move of the type in the state, priced at need, registered by the AI for the project.
    CTestAIMove* admit(CAIProject* owner, int type, const CAIResources& need, float key = 1.0f,
                       int state = MOVE_READY, int* deleted = nullptr, int32_t identity = -1)
    {
        CTestAIMove* move = new CTestAIMove(type, identity);
        // Admitting a move sets it up, and these fields are what the test move takes its needs,
        // sort key and state from at that point. They must be filled in before AdmitNewMove.
        move->m_InitResources = need;
        move->m_fInitKey = key;
        move->m_iInitState = state == MOVE_READY || state == MOVE_NEW ? state : MOVE_READY;
        move->m_piDeleted = deleted;
        // Getting the same pointer back shows that the AI took this move as new. Several moves of
        // one type with the default identity of -1 are all admitted, so -1 never counts as equal
        // to another.
        EXPECT_EQ(ai->AdmitNewMove(owner, move), move);
        // States such as done, failed or waiting cannot be the outcome of the set-up, so they are
        // forced on the move after it has been admitted.
        move->m_iState = state;
        return move;
    }
    // The kind's request for a move equal to one the AI has: the AI hands back the one it has.
    CAIMove* share(CAIProject* owner, int type, int32_t identity)
    {
        // Type and identity must match a move the AI already has. The owner then becomes one more
        // project that wants that move, and the caller must use the returned pointer and not the
        // new object.
        return ai->AdmitNewMove(owner, new CTestAIMove(type, identity));
    }
    // Closes the construction gate for the project: on Very Easy one running build-track move of
    // its own is all it may have.
    void closeGate(CAIProject* owner)
    {
        GetGame().GetGameOptions().Difficulty = 0;
        CTestAIMove* running = admit(owner, AI_MOVE_BUILD_TRACK, AIResources(0));
        // The move is taken out of the project's list and put among the AI's running ones by hand.
        // The gate then sees running construction, while the project's list holds only what the
        // test adds later.
        owner->RemoveMove(running, "test");
        running->m_iState = MOVE_RUNNING;
        ai->m_RunningMoves.append(running);
        // A failed ASSERT leaves only this helper and not the test that called it, which is also
        // why the helper returns void.
        ASSERT_FALSE(ai->CanStartConstruction(owner));
    }
    bool waiting(CAIMove* move) { return ai->m_WaitingMoves.findNode(move) != nullptr; }

private:
    int32_t m_savedDifficulty = 2;
};

// Follows a full pass over six moves in different states: ended ones are deleted, the rest are
// sorted, and the first ready move that the allocation covers goes to the AI.
TEST_F(SubmitTest, ProcessingRemovesEndedMovesSortsAndSubmitsTheBestCoveredOne)
{
    ScopedCaptureLogger log;
    log->setCategoryCount(LOGCAT_COUNT);
    log->defineCategory(LOGCAT_AIDetail, "AIDetail", LOG_INFO);
    int deleted = 0;
    CTestAIMove* cheap = admit(project.get(), AI_MOVE_BUY_TRAIN, AIResources(100, 1), 1.0f);
    CTestAIMove* dear = admit(project.get(), AI_MOVE_BUY_TRAIN, AIResources(1000), 5.0f);
    admit(project.get(), AI_MOVE_BUY_TRAIN, AIResources(0), 9.0f, MOVE_DONE, &deleted);
    admit(project.get(), AI_MOVE_UPGRADE_TRACK, AIResources(0), 9.0f, MOVE_FAILED, &deleted);
    CTestAIMove* fresh = admit(project.get(), AI_MOVE_ASSIGN_TRAIN, AIResources(0), 9.0f, MOVE_NEW);
    CTestAIMove* held = admit(project.get(), AI_MOVE_BUY_TRAIN, AIResources(0), 9.0f, MOVE_WAITING);
    // 150 in cash pays the cheap move but not the dear one, so the submission has to pass over the
    // better key to find one it can afford.
    project->m_Allocated = AIResources(150, 2, 1);

    // The submission comes after the moves' second round of work: cheap has had two calls by the
    // end, while held, which was waiting all along, has had one.
    EXPECT_TRUE(project->ProcessMoves());

    EXPECT_EQ(deleted, 2);
    EXPECT_EQ(ai->m_AllMoves.getCount(), 4);
    // The dear move is ready but not covered; the cheap one went to the AI's queue.
    ASSERT_EQ(project->GetMoveCount(), 3);
    // Ready moves sort first, whatever their keys: dear has 5 and stands ahead of two moves with
    // 9. Of those two the waiting one comes before the new one.
    EXPECT_EQ(project->GetMove(0), dear);
    EXPECT_EQ(project->GetMove(1), held);
    EXPECT_EQ(project->GetMove(2), fresh);
    EXPECT_TRUE(waiting(cheap));
    EXPECT_EQ(cheap->GetState(), MOVE_WAITING);
    // The cost of 100 comes off the cash, but the cards are all gone, including the second kind
    // that cheap never named.
    expectResources(project->m_Allocated, AIResources(50), "allocated after the submission");
    // The list's pass, then once more for every move that is not waiting.
    EXPECT_EQ(cheap->m_iDoitCalls, 2);
    EXPECT_EQ(dear->m_iDoitCalls, 2);
    EXPECT_EQ(fresh->m_iDoitCalls, 2);
    EXPECT_EQ(held->m_iDoitCalls, 1);
    EXPECT_EQ(log->count("AIDetail: Submitting move from Trk Util: .Test -1"), 1);
}

// Build-track moves pass only while the AI allows the project more construction. With m_bAnyOrder
// the search goes on past a held move, and without it only the first move is looked at, so a held
// build stops the pass.
TEST_F(SubmitTest, TheConstructionGateHoldsBackBuildTrackMovesInEitherOrder)
{
    struct Case
    {
        const char* title;
        bool anyOrder;
        bool gateOpen;
        int firstType;
        int submitted; // index of the move taken, -1 for none
    };
    const Case cases[] = {
        {"any order, gate open: the first", true, true, AI_MOVE_BUILD_TRACK, 0},
        {"any order, gate closed: the first that is no build", true, false, AI_MOVE_BUILD_TRACK, 1},
        {"first only, gate open: the build", false, true, AI_MOVE_BUILD_TRACK, 0},
        {"first only, gate closed: no build", false, false, AI_MOVE_BUILD_TRACK, -1},
        {"first only, gate closed: another kind goes", false, false, AI_MOVE_INFLUENCE, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.title);
        project = std::make_unique<CTestAIProject>(PJ_TRACK_UTIL, "gated");
        project->m_pAI = ai.get();
        project->m_bAnyOrder = c.anyOrder;
        // A build-track move queued in an earlier turn would make the AI refuse the next one, and
        // a running one would keep the gate closed. Both lists are emptied and the difficulty goes
        // back to 2 so that every turn starts with the gate open.
        ai->m_WaitingMoves.removeAll();
        ai->m_RunningMoves.removeAll();
        GetGame().GetGameOptions().Difficulty = 2;
        if (!c.gateOpen) closeGate(project.get());
        // Each move costs 10 of the 100 allocated, so money never decides and only order and gate
        // do. The higher key makes the first entry the better move.
        CTestAIMove* moves[2] = {admit(project.get(), c.firstType, AIResources(10), 2.0f),
                                 admit(project.get(), AI_MOVE_BUY_TRAIN, AIResources(10), 1.0f)};
        project->m_Allocated = AIResources(100);

        EXPECT_EQ(project->SubmitNext(), c.submitted >= 0);
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(waiting(moves[i]), i == c.submitted) << "move " << i;
        EXPECT_EQ(project->m_Allocated[AI_RES_CASH], c.submitted >= 0 ? 90 : 100);
    }
}

// First the test for being covered, then the two ways to submit: all covered moves in one pass, or
// one for each pass.
TEST_F(SubmitTest, CoverComesFromTheAllocationAndSubmitAllTakesEveryCoveredMove)
{
    struct Case
    {
        const char* title;
        CAIResources need;
        CAIResources allocated;
        bool covered;
    };
    // The rule for cards is the one the pool uses: those of the named kinds together must reach
    // the last named kind's need. In the last row only one named card is there against a need of
    // 2, and the nine of a third kind do not count.
    const Case cases[] = {
        {"cash and two cards of one kind", AIResources(500, 0, 2), AIResources(500, 0, 2), true},
        {"a dollar short", AIResources(500), AIResources(499, 3), false},
        {"two kinds together reach the last kind's need", AIResources(0, 1, 2), AIResources(0, 1, 1), true},
        {"two kinds short together", AIResources(0, 1, 2), AIResources(0, 0, 1, 9), false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.title);
        project = std::make_unique<CTestAIProject>(PJ_TRACK_UTIL, "covered");
        project->m_pAI = ai.get();
        CTestAIMove* move = admit(project.get(), AI_MOVE_INFLUENCE, c.need);
        project->m_Allocated = c.allocated;
        EXPECT_EQ(project->SubmitNext(), c.covered);
        EXPECT_EQ(waiting(move), c.covered);
    }

    // One pass with m_bSubmitAll queues every covered move and answers false.
    project = std::make_unique<CTestAIProject>(PJ_TRACK_UTIL, "all");
    project->m_pAI = ai.get();
    project->m_bSubmitAll = true;
    CTestAIMove* a = admit(project.get(), AI_MOVE_INFLUENCE, AIResources(10), 3.0f);
    CTestAIMove* b = admit(project.get(), AI_MOVE_BUY_TRAIN, AIResources(20), 2.0f);
    CTestAIMove* c = admit(project.get(), AI_MOVE_BUY_TRAIN, AIResources(1000), 1.0f);
    project->m_Allocated = AIResources(40);
    // With m_bSubmitAll the answer is false although two moves were queued, so it does not tell
    // whether anything was submitted. From 40 the moves take 10 and 20, and the last 10 cannot pay
    // the 1000.
    EXPECT_FALSE(project->ProcessMoves());
    EXPECT_TRUE(waiting(a));
    EXPECT_TRUE(waiting(b));
    EXPECT_FALSE(waiting(c));
    EXPECT_EQ(project->m_Allocated[AI_RES_CASH], 10);
    // Without it, one at a time.
    project->m_bSubmitAll = false;
    // Both new moves could be paid from the 10 that is left. That e stays behind shows that the
    // pass ends after one submission, with the better key going first.
    CTestAIMove* d = admit(project.get(), AI_MOVE_BUY_TRAIN, AIResources(1), 2.0f);
    CTestAIMove* e = admit(project.get(), AI_MOVE_BUY_TRAIN, AIResources(1), 1.0f);
    EXPECT_TRUE(project->ProcessMoves());
    EXPECT_TRUE(waiting(d));
    EXPECT_FALSE(waiting(e));
}

// The allocation may shrink only for a move the AI's queue accepts. A refusal leaves cash and card
// as they were, and the move stays in the project's list for a later pass.
TEST_F(SubmitTest, ARefusedSubmissionSpendsNothing)
{
    // A second build-track move waits until the first has left the queue.
    CTestAIMove* first = admit(project.get(), AI_MOVE_BUILD_TRACK, AIResources(10));
    ASSERT_TRUE(ai->QueueMove(first));
    CTestAIMove* second = admit(project.get(), AI_MOVE_BUILD_TRACK, AIResources(10));
    project->m_Allocated = AIResources(100, 1);
    EXPECT_FALSE(project->SubmitMove(second));
    expectResources(project->m_Allocated, AIResources(100, 1), "allocated");
    EXPECT_EQ(project->GetMove(0), second);
}

// The AI holds the moves and projects only want them. A move is deleted when the last project that
// wants it lets go through RemoveAllMoves, while deleting a project only ends its own claim.
TEST_F(SubmitTest, LettingGoOfMovesDeletesOnlyThoseNoOtherProjectWants)
{
    CTestAIProject other(PJ_DIVIDENDS, "Dividends");
    other.m_pAI = ai.get();
    int deleted = 0;
    CTestAIMove* own = admit(project.get(), AI_MOVE_BUY_TRAIN, AIResources(1), 1.0f, MOVE_READY, &deleted);
    CTestAIMove* shared =
        admit(project.get(), AI_MOVE_INFLUENCE, AIResources(2), 1.0f, MOVE_READY, &deleted, 41);
    ASSERT_EQ(share(&other, AI_MOVE_INFLUENCE, 41), shared); // now wanted twice
    CTestAIMove* spare = admit(&other, AI_MOVE_UPGRADE_TRACK, AIResources(3), 1.0f, MOVE_READY, &deleted, 42);
    (void)own;

    project->RemoveAllMoves();
    EXPECT_EQ(project->GetMoveCount(), 0);
    // Only own has gone: it was wanted by this project alone, while shared still has the second
    // project to keep it.
    EXPECT_EQ(deleted, 1);
    ASSERT_EQ(other.GetMoveCount(), 2);
    EXPECT_FALSE(shared->HasProject(project.get()));
    EXPECT_TRUE(shared->HasProject(&other));

    // A project deleted before its AI leaves the AI's moves to it.
    project.reset();
    CTestAIProject* gone = new CTestAIProject(PJ_BANKRUPT, "gone");
    gone->m_pAI = ai.get();
    // The new project wants the same move as other, so spare has two projects when the new one is
    // deleted.
    ASSERT_EQ(share(gone, AI_MOVE_UPGRADE_TRACK, 42), spare);
    delete gone;
    EXPECT_EQ(deleted, 1);
    EXPECT_FALSE(spare->HasProject(gone));
    // Shared and spare are left, and both are still wanted by other.
    EXPECT_EQ(ai->m_AllMoves.getCount(), 2);
}

TEST_F(SubmitTest, DoneProjectsOfAnAIGiveTheirMovesBackToIt)
{
    int deleted = 0;
    CTestAIProject* done = new CTestAIProject(PJ_TRACK_FILL, "TF: Fill");
    done->m_pAI = ai.get();
    done->m_bDone = true;
    ai->m_Projects.add(done);
    admit(done, AI_MOVE_BUY_TRAIN, AIResources(1), 1.0f, MOVE_READY, &deleted);
    admit(done, AI_MOVE_INFLUENCE, AIResources(1), 1.0f, MOVE_NEW, &deleted);

    // The periodic flag is off, so a project already marked done leaves on every pass and does not
    // wait for its periodic work.
    CAIProject::RankProjects(ai->m_Projects, ai->m_FinishedProjects, false);
    EXPECT_EQ(ai->m_Projects.getUsedSize(), 0);
    ASSERT_EQ(ai->m_FinishedProjects.getCount(), 1);
    EXPECT_EQ(done->GetMoveCount(), 0);
    // No other project wanted either move, so giving them back deletes both and the AI's own list
    // is empty too. The state does not matter: one was ready and one was new.
    EXPECT_EQ(deleted, 2);
    EXPECT_EQ(ai->m_AllMoves.getCount(), 0);
}

// ---- the project record -----------------------------------------------------------------------

struct RecordSample
{
    // A project whose fields can each be told apart after reading. The cash needed is wider than
    // 32 bits, the target's cash is negative, and the priority of 1 is not what the other fields
    // give, so a priority that was merely copied would show.
    CTestAIProject project{PJ_BANKRUPT, "Avd Bankrupt"};
    RecordSample()
    {
        project.m_iUrgency = 100;
        project.m_iValue = 1234;
        project.m_iValuePercent = 80;
        project.m_iCostFactor = 60;
        project.m_Allocated = AIResources(1500000, 1, 0, 2);
        project.m_Target = AIResources(-5, 0, 0, 0, 0, 7);
        project.m_Needs = AIResources(0x123456789LL, 0, 3);
        project.m_tSaveUntil = 5000;
        project.m_fPriority = 1.0f;
    }
    // The mode must be set before anything is written. A typed packet puts a tag in front of each
    // field, an untyped one only the values.
    std::vector<uint8_t> written(bool typed)
    {
        Packet packet;
        packet.setTyped(typed);
        project.write(packet);
        return std::vector<uint8_t>(packet.getBytes(), packet.getBytes() + packet.getUsedSize());
    }
};

TEST_F(ProjectTest, ProjectRecordReadsBackWithThePriorityRecomputed)
{
    RecordSample sample;
    for (bool typed : {true, false})
    {
        SCOPED_TRACE(typed ? "typed" : "untyped");
        const std::vector<uint8_t> bytes = sample.written(typed);
        Packet in(bytes.data(), (int)bytes.size());
        // The kind comes first in the record and is consumed before read(), because whoever makes
        // the project needs it to choose the class.
        EXPECT_EQ(in.getByte(), PJ_BANKRUPT);
        CTestAIProject back(PJ_BANKRUPT, nullptr);
        back.read(in, 0);

        EXPECT_FALSE(in.hasError());
        // Reading must end exactly on the last byte, since in a longer stream the next record
        // would start there.
        EXPECT_EQ(in.getGetIndex(), (int)bytes.size());
        EXPECT_STREQ(back.getName(), "Avd Bankrupt");
        EXPECT_EQ(back.m_iUrgency, 100);
        EXPECT_EQ(back.m_iValue, 1234);
        EXPECT_EQ(back.m_iValuePercent, 80);
        EXPECT_EQ(back.m_iCostFactor, 60);
        expectResources(back.m_Allocated, sample.project.m_Allocated, "allocated");
        expectResources(back.m_Target, sample.project.m_Target, "target");
        expectResources(back.m_Needs, sample.project.m_Needs, "needs");
        EXPECT_EQ(back.m_tSaveUntil, 5000);
        EXPECT_EQ(back.GetMoveCount(), 0);
        // The record had urgency 100, value percent 80 and cost factor 60, which gives 40 * 80 *
        // 60 * 10 = 1,920,000 instead of the 1 the sample was given.
        EXPECT_FLOAT_EQ(back.m_fPriority, 40.0f * 80 * 60 * 10);
    }
}

TEST_F(ProjectTest, ProjectRecordKeepsItsTruncatedFieldsAndEndsInTheMarker)
{
    struct Case
    {
        int32_t urgency;
        int32_t value;
        int32_t urgencyBack;
        int32_t valueBack;
    };
    // Urgency is stored in one unsigned byte: 200 survives and 300 comes back as 300 - 256 = 44.
    // Value is stored in a signed 16-bit word: -3 survives, 70000 comes back as 4464 and 40000 as
    // -25536.
    const Case cases[] = {{200, 70000, 200, 70000 - 65536}, {0, -3, 0, -3}, {300, 40000, 44, 40000 - 65536}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.value);
        RecordSample sample;
        sample.project.m_iUrgency = c.urgency;
        sample.project.m_iValue = c.value;
        const std::vector<uint8_t> bytes = sample.written(true);
        ASSERT_GE(bytes.size(), 5u);
        // The last field is a four-byte value with its tag 'e' in front, stored with the high byte
        // first.
        EXPECT_EQ(std::vector<uint8_t>(bytes.end() - 5, bytes.end()),
                  (std::vector<uint8_t>{'e', 0xDE, 0xAD, 0xBE, 0xEF}));
        Packet in(bytes.data(), (int)bytes.size());
        in.getByte();
        CTestAIProject back;
        back.read(in, 0);
        EXPECT_EQ(back.m_iUrgency, c.urgencyBack);
        EXPECT_EQ(back.m_iValue, c.valueBack);
    }

    // The marker is read and not checked.
    RecordSample sample;
    std::vector<uint8_t> bytes = sample.written(true);
    // Only the last byte of the marker is changed, so the record keeps its length and every field
    // before it stays whole.
    bytes[bytes.size() - 1] = 0x00;
    ScopedCaptureLogger log;
    Packet in(bytes.data(), (int)bytes.size());
    in.getByte();
    CTestAIProject back;
    back.read(in, 0);
    EXPECT_FALSE(in.hasError());
    EXPECT_EQ(back.m_tSaveUntil, 5000);
    EXPECT_FLOAT_EQ(back.m_fPriority, 40.0f * 80 * 60 * 10);
}

TEST_F(ProjectTest, ProjectRecordCarriesItsMovesAsTheyWriteThemselves)
{
    RecordSample sample;
    CTestAIMove* first = readyMove(AIResources(10, 1));
    first->m_iIdentity = 5;
    CTestAIMove* second = readyMove(AIResources(20), nullptr, AI_MOVE_INFLUENCE);
    sample.project.AddMove(first, "test");
    sample.project.AddMove(second, "test");
    const std::vector<uint8_t> bytes = sample.written(true);

    // Builds the expected end of the record by hand: the count as a word, each move in list order,
    // then the marker. It has to be typed as well, or the tags would be absent and the bytes would
    // differ.
    Packet moves;
    moves.setTyped(true);
    moves.putWord(2);
    first->write(moves);
    second->write(moves);
    moves.putLong((int32_t)0xDEADBEEF);
    // Past the typed flag that opens every packet.
    const std::vector<uint8_t> tail(moves.getBytes() + 1, moves.getBytes() + moves.getUsedSize());
    ASSERT_GT(bytes.size(), tail.size());
    EXPECT_EQ(std::vector<uint8_t>(bytes.end() - (long)tail.size(), bytes.end()), tail);
}

// A bad count or an unreadable move must not leave the project with part of a list. Each refusal
// gives one log line that names the project by the name just read from the record.
TEST_F(ProjectTest, ARecordWhoseMovesCannotBeReadIsRefused)
{
    struct Case
    {
        const char* title;
        int16_t count;
        bool withMoveBytes;
        const char* line;
    };
    const Case cases[] = {
        {"count beyond the bytes left", 5000, false,
         "Project record of Avd Bankrupt refused: 5000 moves do not fit"},
        {"negative count", -2, false, "Project record of Avd Bankrupt refused: -2 moves do not fit"},
        // The move factory makes no kind yet: the record cannot go on after the move.
        {"a move no kind reads", 1, true,
         "Project record of Avd Bankrupt refused: move 0 of 1 cannot be read"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.title);
        RecordSample sample;
        std::vector<uint8_t> bytes = sample.written(true);
        // The count word is the last field before the marker: 'd', high, low, then 'e' and four.
        const size_t at = bytes.size() - 5 - 3;
        ASSERT_EQ(bytes[at], 'd');
        // The count is written over in place, high byte first. Going through uint16_t keeps the
        // bits of a negative count: -2 becomes FF FE, and 5000 becomes 13 88.
        bytes[at + 1] = (uint8_t)((uint16_t)c.count >> 8);
        bytes[at + 2] = (uint8_t)((uint16_t)c.count & 0xFF);
        if (c.withMoveBytes)
        {
            CTestAIMove move;
            Packet packet;
            packet.setTyped(true);
            move.write(packet);
            // The move goes in ahead of the five marker bytes, so a count of 1 fits in what is
            // left and the reading gets as far as making the move.
            bytes.insert(bytes.end() - 5, packet.getBytes(), packet.getBytes() + packet.getUsedSize());
        }
        ScopedCaptureLogger log;
        log->setCategoryCount(LOGCAT_COUNT);
        log->defineCategory(LOGCAT_AI, "AI", LOG_INFO);
        Packet in(bytes.data(), (int)bytes.size());
        in.getByte();
        CTestAIProject back(PJ_BANKRUPT, nullptr);
        back.read(in, 0);
        EXPECT_EQ(log->count(c.line), 1) << (log->texts().empty() ? "" : log->texts().back());
        EXPECT_EQ(back.GetMoveCount(), 0);
    }
}

// A kind the factory does not know gives a null pointer from both ways of making a project, so
// callers must check for it.
TEST(AIProjectFactory, KindsNotBuiltAreNotMadeAndNothingMoreIsRead)
{
    for (int kind : {-1, 8, 9})
    {
        SCOPED_TRACE(kind);
        EXPECT_EQ(CAIProject::Create(kind), nullptr);
        RecordSample sample;
        std::vector<uint8_t> bytes = sample.written(true);
        ASSERT_EQ(bytes[1], 'b');
        bytes[2] = (uint8_t)kind; // the kind byte after the typed flag and its tag
        Packet in(bytes.data(), (int)bytes.size());
        EXPECT_EQ(CAIProject::CreateFromPacket(in, 0, nullptr), nullptr);
        // The typed flag, the tag and the kind byte are the three bytes read. The rest of the
        // record stays unread, so the packet does not stand at the next record after such a
        // failure.
        EXPECT_EQ(in.getGetIndex(), 3);
    }
}

// The award kinds without an award: their kinds and check intervals.
TEST(AIProjectFactory, TheAwardKindsAreMadeWithoutAnAward)
{
    const struct
    {
        int kind;
        int32_t interval;
    } cases[] = {{PJ_TRANSCON, 120}, {PJ_TRACK_FILL, 360}, {PJ_TRANSCON_PREVENT, 120}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.kind);
        // The factory hands over ownership, and the unique_ptr deletes the project at the end of
        // each turn.
        std::unique_ptr<CAIProject> made(CAIProject::Create(c.kind));
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->GetType(), c.kind);
        EXPECT_EQ(made->m_tCheckInterval, c.interval);
    }
}

// The regional kind without a region is named as an error; read from a record it is a display copy
// with the record's name and fields and no region.
TEST(AIProjectFactory, TheRegionalKindIsMadeWithoutARegionAndReadsItsRecord)
{
    std::unique_ptr<CAIProject> made(CAIProject::Create(PJ_REGIONAL_DOMINANCE));
    ASSERT_NE(made, nullptr);
    EXPECT_EQ(made->GetType(), PJ_REGIONAL_DOMINANCE);
    EXPECT_STREQ(made->getName(), "RD: ERROR!");
    EXPECT_EQ(made->m_tCheckInterval, 120);

    RecordSample sample;
    std::vector<uint8_t> bytes = sample.written(true);
    // Only the kind byte is changed. The rest stays the sample's record, which works because this
    // kind reads no fields of its own beyond the shared ones.
    bytes[2] = (uint8_t)PJ_REGIONAL_DOMINANCE;
    Packet in(bytes.data(), (int)bytes.size());
    // The factory reads the kind byte itself, so unlike the tests that call read() directly,
    // nothing is taken from the packet first.
    std::unique_ptr<CAIProject> back(CAIProject::CreateFromPacket(in, 0, nullptr));
    ASSERT_NE(back, nullptr);
    EXPECT_FALSE(in.hasError());
    EXPECT_EQ(in.getGetIndex(), (int)bytes.size());
    EXPECT_EQ(back->GetType(), PJ_REGIONAL_DOMINANCE);
    EXPECT_STREQ(back->getName(), "Avd Bankrupt");
    EXPECT_EQ(back->m_iValue, 1234);
}

// The company's own kinds: their names and check intervals, and their records are the base's.
TEST(AIProjectFactory, TheCompanysOwnKindsAreMadeAndReadTheBaseRecord)
{
    const struct
    {
        int kind;
        const char* name;
        int32_t interval;
    } cases[] = {
        {PJ_RIVAL_PRESSURE, "SP: ERROR!", 480},
        {PJ_BANKRUPT, "Avd Bankrupt", 720},
        {PJ_TRACK_UTIL, "Trk Util", 120},
        {PJ_DIVIDENDS, "Dividends", 120},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::unique_ptr<CAIProject> made(CAIProject::Create(c.kind));
        ASSERT_NE(made, nullptr);
        EXPECT_EQ(made->GetType(), c.kind);
        EXPECT_STREQ(made->getName(), c.name);
        EXPECT_EQ(made->m_tCheckInterval, c.interval);

        RecordSample sample;
        std::vector<uint8_t> bytes = sample.written(true);
        // The sample's kind is overwritten with each kind in turn. Reading to the exact end then
        // shows that none of them expects more fields than the shared record has.
        bytes[2] = (uint8_t)c.kind;
        Packet in(bytes.data(), (int)bytes.size());
        std::unique_ptr<CAIProject> back(CAIProject::CreateFromPacket(in, 0, nullptr));
        ASSERT_NE(back, nullptr);
        EXPECT_FALSE(in.hasError());
        EXPECT_EQ(in.getGetIndex(), (int)bytes.size());
        EXPECT_EQ(back->GetType(), c.kind);
        EXPECT_EQ(back->m_iValue, 1234);
        // Needs more than 32 bits, so it also shows that the cash amount is read in full for each
        // of these kinds.
        EXPECT_EQ(back->m_Needs[AI_RES_CASH], 0x123456789LL);
    }
}

} // namespace
