// The bankruptcy project of a computer company on the small shortline map, with the real AI
// player, the company's real loan terms and the real request queue: the months of cash, the loan
// amounts and the rate thresholds, the spacing of loans and of the test, the graft, the desperate
// steps in their order with the auction's two clocks, and the rule for leaving bankruptcy.
#include "ai/PJBankrupt.h"

#include "ai/AIMoveInfluence.h"
#include "ai/AIMoveTrains.h"
#include "ai/AIPlayer.h"
#include "ai/Personality.h"
#include "companies/CardDeck.h"
#include "companies/Economy.h"
#include "engine/GameOptions.h"
#include "lib/ByteOrder.h"
#include "lib/MessageIds.h"
#include "lib/TimeSource.h"
#include "tests/companies/ShortlineFixture.h"
#include "tests/support/AIRequests.h"
#include "tests/support/HandClock.h"
#include "tests/support/TestAIProject.h"
#include "world/LocoTable.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{

// Holds the fields of an add-loan request as the tests read them back; offer() uses the same
// struct for the terms the company could get, so the two can be compared field by field.
struct Loan
{
    int64_t amount;
    int32_t rate;
    int32_t years;
    int32_t word;
};

// The payload is little-endian: eight bytes of amount, then rate, years and a last word at offsets
// 8, 12 and 16. Nothing here checks the length, so pass only requests of the add-loan kind, which
// fill these 20 bytes.
Loan loanOf(const PostedRequest& r)
{
    return {(int64_t)GetLE64(r.payload.data()), (int32_t)GetLE32(r.payload.data() + 8),
            (int32_t)GetLE32(r.payload.data() + 12), (int32_t)GetLE32(r.payload.data() + 16)};
}

// Reads the first four payload bytes, which is where the graft requests carry their type or level.
int32_t wordOf(const PostedRequest& r)
{
    return (int32_t)GetLE32(r.payload.data());
}

// Bob (1, computer) runs the project with two locomotive types known and a finished segment of
// his own between AAA and BBB, which gives him room to borrow.
class BankruptGame : public shortline_test::ShortlineGame
{
protected:
    // Builds the company's state before the AI and its project, then empties the request queue and
    // the log, so that a test sees only what its own calls produce.
    void SetUp() override
    {
        ShortlineGame::SetUp();
        // The locomotive table belongs to the game, which outlives the test, so it is copied
        // before the two test types are read in and put back in TearDown.
        m_savedLocos = GetGame().GetLocoTable();
        ASSERT_TRUE(shortline_test::readTwoLocoTypes(dir.file("locos.ini")));
        TrackCostTotals totals;
        totals.totalToPay = 5000000;
        own = segments().CreateSegment(bob->GetPlayerId(), 1, 2, 4, 2, totals, 3, kEast, "test",
                                       kSegmentPrebuilt, 0);
        ASSERT_NE(own, nullptr);
        // One count for each locomotive type, indexed by type. Zero trains means that the
        // desperate step has none to sell unless a test sets the counts.
        bob->m_ownedLocos.assign(2, 0);
        m_savedFatal = GetGame().GetGameOptions().BankruptcyIsFatal;
        GetGame().GetGameOptions().BankruptcyIsFatal = false;
        // Four years in, with ten more to go.
        setNow(4 * 1440 + 3 * 120);
        // With now at tick 6120 and the end at 20160, 117 months remain. That is well beyond the
        // twelve months at which the nearness of the end begins to matter.
        GetGame().m_iEndTime = 14 * 1440;
        ai = std::make_unique<CAIPlayer>(bob->GetPlayerId());
        ai->m_pPersonality = new CPersonality();
        // Fixed limits that the expected values below rest on: six months of cash, and six months
        // between auctions. A change here shifts the rows that sit on those limits.
        ai->m_pPersonality->m_iStandardBankrupcyMonths = 6;
        ai->m_pPersonality->m_iStockRaid = 10;
        ai->m_pPersonality->m_iDesperateStockRaidMinimum = 2000000;
        ai->m_pPersonality->m_iAuctionPeriod = 6;
        project = new PJBankrupt();
        project->m_pAI = ai.get();
        ai->m_Projects.add(project);
        // Several tests look for lines of these two categories, so both are opened at the info
        // level before the log is cleared.
        log->setCategoryCount(LOGCAT_COUNT);
        log->defineCategory(LOGCAT_AIBankrupt, "AIBankrupt", LOG_INFO);
        log->defineCategory(LOGCAT_AIDetail, "AIDetail", LOG_INFO);
        TakeRequests();
        log->clear();
    }
    void TearDown() override
    {
        // The AI goes first, while the companies and the game it works with still exist; the base
        // class takes those down last.
        ai.reset();
        // The deck is the game's own, and the stock raid test fills it, so it is emptied here for
        // whatever test runs next.
        GetGame().GetCardDeck()->Empty();
        gAIGameTime.Get() = 0;
        GetGame().GetGameOptions().BankruptcyIsFatal = m_savedFatal;
        GetGame().GetLocoTable() = m_savedLocos;
        GetGame().m_iEndTime = 0;
        TakeRequests();
        ShortlineGame::TearDown();
    }
    // Moves the game's clock and the AI's clock together. Setting just one would let the company's
    // dates and the project's spacing disagree about the present.
    static void setNow(int32_t tick)
    {
        GetGame().m_iGameTime = (uint32_t)tick;
        gAIGameTime.Get() = tick;
    }
    static int32_t now() { return gAIGameTime.Get(); }
    // A project ranked before the bankruptcy project that still wants these amounts.
    CTestAIProject* wanting(const CAIResources& target)
    {
        // The AI's project list takes this project in, so a test that uses it in a loop must
        // remove it before the next row, or its wants would add to those of the following rows.
        auto* p = new CTestAIProject(PJ_TRACK_UTIL, "Wants");
        p->m_pAI = ai.get();
        p->m_Target = target;
        putFirst(p);
        return p;
    }
    // Adding puts a project at the end, so the list is emptied from the front, the new project
    // added, and the rest added again in their old order. For example, a list of A, B becomes P,
    // A, B.
    void putFirst(CAIProject* p)
    {
        std::vector<LibObject*> rest;
        while (ai->m_Projects.getUsedSize() > 0)
            rest.push_back(ai->m_Projects.takeAt(0));
        ai->m_Projects.add(p);
        for (LibObject* o : rest)
            ai->m_Projects.add(o);
    }
    // The prime rate that makes Bob's borrowing rate this.
    void borrowingRate(int32_t rate)
    {
        int64_t limit = 0;
        int32_t current = 0;
        // The company's rate is read first and the prime rate then shifted by the difference: if
        // the company pays 12 and 16 is wanted, prime goes up by 4. This relies on the two moving
        // one for one, which the assertion below confirms. The -1 leaves the state of the economy
        // alone.
        bob->GetLoanTerms(limit, current, 0);
        bool stateChanged = false, rateChanged = false;
        GetEconomy().ChangeRates(stateChanged, rateChanged, -1, GetEconomy().GetPrimeRate() + rate - current);
        bob->GetLoanTerms(limit, current, 0);
        // A failed assertion in a helper returns from the helper alone; the calling test runs on,
        // so look for the first failure reported.
        ASSERT_EQ(current, rate);
        drainAll();
    }
    void economy(int state)
    {
        bool stateChanged = false, rateChanged = false;
        // Here the -1 stands in the rate's place, so the state changes without a prime rate being
        // asked for.
        GetEconomy().ChangeRates(stateChanged, rateChanged, state, -1);
        ASSERT_EQ(GetEconomy().GetState(), state);
        drainAll();
    }
    Loan offer()
    {
        // The years and the last word are preset to the values that the project's loans are
        // expected to carry; the call below fills in the amount and the rate.
        Loan terms{0, 0, 10, -1};
        bob->GetLoanTerms(terms.amount, terms.rate, 0);
        return terms;
    }

    CTrackSegment* own = nullptr;
    std::unique_ptr<CAIPlayer> ai;
    // Not owned here: the AI's project list holds it, and it is gone once the AI is reset.
    PJBankrupt* project = nullptr;

private:
    LocoTable m_savedLocos;
    bool m_savedFatal = false;
};

// Cash is divided by the monthly loss and rounded toward zero, so 1,000,000 against 300,000 gives
// 3 and a debt of 1 gives 0, not -1. Without a loss, or out of the game, the answer is 9999. In
// the last row a loss of 1 must return the smallest 64-bit value unchanged, a number whose
// negation would overflow.
TEST_F(BankruptGame, MonthsOfCashCountWholeMonthsOfTheLoss)
{
    struct Case
    {
        int64_t cash;
        int64_t income;
        bool outOfGame;
        int64_t months;
    };
    const Case cases[] = {
        {1000000, -300000, false, 3},      {-1, -300000, false, 0},       {-900000, -300000, false, -3},
        {1000000, 0, false, 9999},         {1000000, 50000, false, 9999}, {1000000, -300000, true, 9999},
        {INT64_MIN, -1, false, INT64_MIN},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.cash << " / " << c.income);
        bob->SetCash(c.cash);
        bob->m_iNetCashFlow = c.income;
        bob->m_bOutOfGame = c.outOfGame;
        EXPECT_EQ(project->GetMonthsOfCash(), c.months);
    }
    bob->m_bOutOfGame = false;
}

// A project about to reach its goal.
class CloseProject : public CTestAIProject
{
public:
    CloseProject() : CTestAIProject(PJ_TRACK_UTIL, "Close") {}
    bool IsCloseToGoal() override { return true; }
};

// Six months or more lead to the loan step whatever else holds. At five months the loan step
// remains, unless a project is close to its goal, fewer than twelve months are left or bankruptcy
// is fatal; each of these makes it the desperate step. At two months or in debt the company turns
// to willing bankruptcy.
TEST_F(BankruptGame, TheTestPicksLoanDesperationOrWillingBankruptcyByMonthsLeft)
{
    enum Step
    {
        kLoan,
        kDesperate,
        kWilling
    };
    struct Case
    {
        const char* title;
        int64_t cash;
        int64_t income;
        bool closeToGoal;
        int32_t monthsToEnd;
        bool fatal;
        Step step;
    };
    const Case cases[] = {
        {"six months", 600000, -100000, false, 120, false, kLoan},
        {"six months, fatal", 600000, -100000, false, 120, true, kLoan},
        {"no loss", 0, 0, true, 6, true, kLoan},
        {"five months", 500000, -100000, false, 120, false, kLoan},
        {"five months, a project close to its goal", 500000, -100000, true, 120, false, kDesperate},
        {"five months, eleven months to the end", 500000, -100000, false, 11, false, kDesperate},
        {"five months, twelve months to the end", 500000, -100000, false, 12, false, kLoan},
        {"five months, fatal", 500000, -100000, false, 120, true, kDesperate},
        {"two months", 200000, -100000, false, 120, false, kWilling},
        {"in debt", -500000, -100000, false, 120, false, kWilling},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.title);
        GetGame().GetGameOptions().BankruptcyIsFatal = c.fatal;
        GetGame().m_iEndTime = now() + c.monthsToEnd * 120;
        bob->SetCash(c.cash);
        bob->m_iNetCashFlow = c.income;
        bob->m_tNextLoan = now() + 120; // no loan in either step
        CTestAIProject* close = nullptr;
        CTestAIProject* filler = nullptr;
        if (c.closeToGoal)
        {
            close = new CloseProject();
            putFirst(close);
            // The list then reads close project, bankruptcy project, filler, so the bankruptcy
            // project is neither first nor last.
            filler = new CTestAIProject();
            ai->m_Projects.add(filler);
        }
        // With the clock at tick 6120, zero lies far outside both the 60 ticks between tests and
        // the 270 ticks after a loan, so neither spacing hides the step under test.
        project->m_tLastTest = 0;
        project->m_tLastLoan = 0;
        log->clear();
        project->doit();
        EXPECT_EQ(project->m_tLastTest, now());
        const std::vector<PostedRequest> posted = TakeRequests();
        // The kind of the first request tells the steps apart: the loan step posts the graft's
        // type before its level, while the desperate step posts a level without a type.
        const bool graft = !posted.empty() && posted[0].id == kRequestSetBuyInfluenceType;
        EXPECT_EQ(graft, c.step == kLoan);
        EXPECT_EQ(log->contains("Bob is desperate"), c.step == kDesperate);
        // Whether willing bankruptcy goes through depends on a draw and on the number of segments,
        // so an empty list passes too. What is ruled out is a request of another kind.
        if (c.step == kWilling)
        {
            for (const PostedRequest& r : posted)
                EXPECT_EQ(r.id, COMMAND_ENTER_BANKRUPTCY);
        }
        project->RemoveAllMoves();
        // A close project left behind would turn the later twelve-month row, which expects the
        // loan step, into the desperate one.
        if (close) ai->m_Projects.remove(close, true);
        if (filler) ai->m_Projects.remove(filler, true);
    }
}

TEST_F(BankruptGame, WillingBankruptcyTakesALowDrawAndFourSegments)
{
    TrackCostTotals totals;
    totals.totalToPay = 100000;
    std::vector<CTrackSegment*> more;
    // Three more lines, on rows 4 to 6, bring the company with its first one to the four segments
    // that willing bankruptcy asks for.
    for (int row = 4; row <= 6; ++row)
        more.push_back(segments().CreateSegment(bob->GetPlayerId(), 1, row, 4, row, totals, 3, kEast, "test",
                                                kSegmentPrebuilt, 0));
    ASSERT_EQ(bob->GetSegmentCount(), 4);
    struct Case
    {
        const char* title;
        int chance; // the next draw is at most this
        bool fourSegments;
        bool enters;
    };
    const Case cases[] = {
        {"a draw of at most 5", 5, true, true},
        {"three segments", 5, false, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.title);
        // The removal is not undone, so the row with three segments has to stay after the one with
        // four.
        if (!c.fourSegments) bob->GetSegments().remove(more.back(), false);
        ASSERT_EQ(bob->GetSegmentCount(), c.fourSegments ? 4 : 3);
        SeedAIRandomForChat(c.chance);
        log->clear();
        project->DoWilling();
        const std::vector<PostedRequest> posted = TakeRequests();
        ASSERT_EQ(posted.size(), c.enters ? 1u : 0u);
        if (c.enters)
        {
            EXPECT_EQ(posted[0].id, COMMAND_ENTER_BANKRUPTCY);
            EXPECT_EQ(posted[0].player, bob->GetPlayerId());
            EXPECT_TRUE(log->contains("PJBankrupt::DoWilling player 1 willingly going into bankruptcy."));
        }
    }
    // A draw above 5 does nothing.
    for (uint32_t seed = 1;; ++seed)
    {
        CRandomGenerator probe;
        probe.Seed(seed);
        if (probe.RandomQuiet(1, 100) > 5)
        {
            GetGame().GetAIRandom().Seed(seed);
            break;
        }
    }
    project->DoWilling();
    EXPECT_TRUE(TakeRequests().empty());
}

// The need is twelve months of loss plus the cash wanted by the projects ranked before. A need of
// 12 still borrows 200,000; 1,234,555 + 12 = 1,234,567 is cut down to whole thousands, 1,234,000;
// and a need of three times the offer stops at the offer.
TEST_F(BankruptGame, LoanAmountRoundsTheNeedAndStopsAtTheOffer)
{
    // No cash and a loss of 1 a month: a base need of 12, plus what the leading projects want.
    bob->SetCash(0);
    bob->m_iNetCashFlow = -1;
    const Loan terms = offer();
    // The middle row needs an offer above its amount, and a rate of 17 or more would stop the loan
    // altogether, so both are checked before the rows run.
    ASSERT_GT(terms.amount, 1234000) << "the segment gives too little room to borrow";
    ASSERT_LT(terms.rate, 17);
    struct Case
    {
        const char* title;
        int64_t wanted;
        int64_t amount;
    };
    const Case cases[] = {
        {"a need below a thousand", 0, 200000},
        {"a need of 1,234,567", 1234555, 1234000},
        {"a need above the limit", terms.amount * 3, terms.amount},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.title);
        bob->SetCash(0);
        bob->m_iNetCashFlow = -1;
        CTestAIProject* other = c.wanted ? wanting(
                                               [&]
                                               {
                                                   CAIResources r;
                                                   r[AI_RES_CASH] = c.wanted;
                                                   return r;
                                               }())
                                         : nullptr;
        // Cleared so that the check of this field further down shows that this row's loan set the
        // time, not an earlier one's.
        project->m_tLastLoan = 0;
        project->ConsiderLoan();
        const std::vector<PostedRequest> loans = TakeRequests(COMMAND_LOAN_ADD);
        ASSERT_EQ(loans.size(), 1u);
        EXPECT_EQ(loans[0].player, bob->GetPlayerId());
        const Loan loan = loanOf(loans[0]);
        EXPECT_EQ(loan.amount, c.amount);
        EXPECT_EQ(loan.rate, terms.rate);
        EXPECT_EQ(loan.years, 10);
        EXPECT_EQ(loan.word, -1);
        EXPECT_EQ(ai->m_iLastLoanAmount, c.amount);
        EXPECT_EQ(project->m_tLastLoan, now());
        if (other) ai->m_Projects.remove(other, true);
    }
}

TEST_F(BankruptGame, WithoutCashALossBorrowsBelowTheRateThreshold)
{
    struct Case
    {
        int32_t rate;
        bool fatal;
        bool borrows;
    };
    // The highest rate that still borrows is 16, or 15 when bankruptcy is fatal; each pair of rows
    // stands on both sides of its limit.
    const Case cases[] = {{16, false, true}, {17, false, false}, {15, true, true}, {16, true, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "rate " << c.rate << (c.fatal ? " fatal" : ""));
        GetGame().GetGameOptions().BankruptcyIsFatal = c.fatal;
        bob->SetCash(0);
        bob->m_iNetCashFlow = -100000;
        borrowingRate(c.rate);
        project->m_tLastLoan = 0;
        log->clear();
        project->ConsiderLoan();
        const std::vector<PostedRequest> loans = TakeRequests(COMMAND_LOAN_ADD);
        ASSERT_EQ(loans.size(), c.borrows ? 1u : 0u);
        // Twelve months of a 100,000 loss, with no other project wanting cash.
        if (c.borrows) EXPECT_EQ(loanOf(loans[0]).amount, 1200000);
        const Loan terms = offer();
        // These lines are expected in the refused rows too: the amount is worked out and logged
        // even when the rate rules the loan out.
        EXPECT_TRUE(log->contains("Bob considering loan of " + std::to_string(terms.amount) + " at " +
                                  std::to_string(c.rate) + "%:"));
        EXPECT_TRUE(log->contains(" income=-100000, cash=0, months=0, rateBoost=12,"));
        EXPECT_TRUE(log->contains(" couldUseIt=false, need=0"));
        EXPECT_TRUE(log->contains("  iAmountToBorrow = 1200000, slowStart=false"));
    }
}

TEST_F(BankruptGame, ALoanHoldsOffPositiveCashAndTheTestRunsEverySixtyTicks)
{
    bob->m_iNetCashFlow = -100000;
    borrowingRate(10);
    // Three months of cash: the test borrows.
    bob->SetCash(300000);
    project->doit();
    std::vector<PostedRequest> loans = TakeRequests(COMMAND_LOAN_ADD);
    ASSERT_EQ(loans.size(), 1u);
    const int32_t first = now();
    EXPECT_EQ(project->m_tLastLoan, first);
    EXPECT_EQ(project->m_tLastTest, first);

    // The engine turns the loan down; nothing is tried again before the next test.
    ai->ProcessUpdate(MakeUpdate(UPDATE_LOAN_ADDED, bob->GetPlayerId(), std::vector<uint8_t>(24, 0)).get());
    // Half of the 60 ticks have passed, so the test does not run at all.
    setNow(first + 30);
    project->doit();
    EXPECT_TRUE(TakeRequests(COMMAND_LOAN_ADD).empty());

    // Within 270 ticks positive cash neither borrows nor sets the graft.
    setNow(first + 60);
    project->doit();
    EXPECT_TRUE(TakeRequests().empty());
    // The test did run this time, so the empty queue above comes from the 270 ticks after the loan
    // and not from the spacing of the tests.
    EXPECT_EQ(project->m_tLastTest, first + 60);

    // Without cash the spacing does not hold, only the next-loan date does.
    bob->SetCash(0);
    setNow(first + 90);
    bob->m_tNextLoan = first + 120;
    // Called directly because only 30 ticks have passed since the last test, and doit() would not
    // get this far.
    project->ConsiderLoan();
    EXPECT_TRUE(TakeRequests(COMMAND_LOAN_ADD).empty());
    // The next-loan date itself already allows a loan. Only 120 ticks have passed since the last
    // one, which shows that the 270 ticks do not bind a company without cash.
    setNow(first + 120);
    project->ConsiderLoan();
    loans = TakeRequests(COMMAND_LOAN_ADD);
    ASSERT_EQ(loans.size(), 1u);
    EXPECT_EQ(project->m_tLastLoan, first + 120);
}

// The type posted is not the resource's number: resource 2 gives 0, 3 gives 1, 5 gives 2 and 4
// gives 3, while no wants or equal wants give 4. When 2 and 5 tie, 2 wins. The level is 3 from
// 10,000,000 in cash, and 0 at 9,999,999.
TEST_F(BankruptGame, GraftBuysTheMostWantedCardTypeAndRaisesTheLevelWhenRich)
{
    struct Case
    {
        const char* title;
        int64_t wanted[5]; // resources 1 to 5
        int64_t cash;
        int32_t type;
        int32_t level;
    };
    const Case cases[] = {
        {"none wanted", {0, 0, 0, 0, 0}, 20000000, 4, 3},
        {"all equal", {2, 2, 2, 2, 2}, 5000000, 4, 0},
        {"resource 3 most", {1, 0, 4, 1, 0}, 20000000, 1, 3},
        {"resources 2 and 5 tie", {0, 3, 1, 0, 3}, 10000000, 0, 3},
        {"resource 5 alone", {0, 0, 0, 0, 1}, 9999999, 2, 0},
        {"resource 4 most", {0, 0, 0, 7, 1}, 20000000, 3, 3},
    };
    // A profit keeps loans out of the picture, so exactly the two graft requests are expected in
    // each row.
    bob->m_iNetCashFlow = 100000;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.title);
        CAIResources wants;
        for (int k = 0; k < 5; ++k)
            wants[AI_RES_CARD_D + k] = c.wanted[k];
        CTestAIProject* other = wanting(wants);
        bob->SetCash(c.cash);
        log->clear();
        // Cash is positive here, and within 270 ticks of a loan that would suppress the graft as
        // well, so the last loan is placed far in the past.
        project->m_tLastLoan = -1000;
        project->ConsiderLoan();
        const std::vector<PostedRequest> posted = TakeRequests();
        ASSERT_EQ(posted.size(), 2u);
        EXPECT_EQ(posted[0].id, kRequestSetBuyInfluenceType);
        EXPECT_EQ(posted[0].player, bob->GetPlayerId());
        EXPECT_EQ(wordOf(posted[0]), c.type);
        EXPECT_EQ(posted[1].id, kRequestSetBuyInfluenceLevel);
        EXPECT_EQ(wordOf(posted[1]), c.level);
        EXPECT_EQ(log->contains("Bob sets graft to "), c.level == 3);
        ai->m_Projects.remove(other, true);
    }
    // A loss keeps the level at 0 however rich.
    bob->SetCash(50000000);
    bob->m_iNetCashFlow = -1;
    project->ConsiderLoan();
    const std::vector<PostedRequest> levels = TakeRequests(kRequestSetBuyInfluenceLevel);
    ASSERT_EQ(levels.size(), 1u);
    EXPECT_EQ(wordOf(levels[0]), 0);
}

TEST_F(BankruptGame, DesperateSellsTrainsBeforeAuctioningTrackOnBothClocks)
{
    // Auctions also wait on a clock in seconds, which the test moves by hand; its start value is
    // the sale time checked below.
    HandClock clock{100000};
    bob->SetCash(0);
    bob->m_iNetCashFlow = -100000;
    // No loan to be had this month.
    bob->m_tNextLoan = now() + 120;
    bob->m_ownedLocos = {3, 2};

    project->DoDesperate();
    EXPECT_TRUE(log->contains("Bob is desperate"));
    std::vector<PostedRequest> posted = TakeRequests();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].id, kRequestSetBuyInfluenceLevel);
    EXPECT_EQ(wordOf(posted[0]), 0);
    // A sale is a buying move with a negative count, one for each type owned: -3 for type 0 and -2
    // for type 1.
    ASSERT_EQ(project->GetMoveCount(), 2);
    for (int type = 0; type < 2; ++type)
    {
        auto* sale = dynamic_cast<CAIMoveBuyTrain*>(project->GetMove(type));
        ASSERT_NE(sale, nullptr);
        EXPECT_EQ(sale->m_iLocoType, type);
        EXPECT_EQ(sale->m_iCount, -bob->m_ownedLocos[(size_t)type]);
    }

    // The trains gone, one segment goes to auction.
    bob->m_ownedLocos = {0, 0};
    project->DoDesperate();
    posted = TakeRequests(COMMAND_AUCTION_TRIGGER);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].player, bob->GetPlayerId());
    // The offsets 13, 17, 27 and 35 count from the start of the whole packet, while the payload
    // begins after the header, hence the subtraction.
    EXPECT_EQ(GetLE32(posted[0].payload.data() + 13 - kPacketHeaderSize + 0), 0u) << "kind";
    EXPECT_EQ((int32_t)GetLE32(posted[0].payload.data() + 17 - kPacketHeaderSize), own->GetId());
    EXPECT_EQ((int64_t)GetLE64(posted[0].payload.data() + 27 - kPacketHeaderSize), own->GetMarketValue());
    EXPECT_EQ((int64_t)GetLE64(posted[0].payload.data() + 35 - kPacketHeaderSize), own->GetTrackValue());
    EXPECT_EQ(project->m_tLastSale, now());
    EXPECT_EQ(project->m_tLastSaleClock, 100000u);

    struct Step
    {
        const char* title;
        int32_t ticks;
        int32_t seconds;
        bool auctions;
    };
    // From the last sale: six months and 90 seconds must both have passed.
    const Step steps[] = {
        {"at once", 0, 0, false},
        {"a month short", 5 * 120, 3600, false},
        {"six months but 89 seconds", 6 * 120, 89, false},
        {"six months and 90 seconds", 6 * 120, 90, true},
    };
    for (const Step& s : steps)
    {
        SCOPED_TRACE(s.title);
        const int32_t saleTick = project->m_tLastSale;
        const uint32_t saleClock = project->m_tLastSaleClock;
        setNow(saleTick + s.ticks);
        // The next-loan date moves along with the clock; otherwise a loan would become possible
        // and the auction would not be reached.
        bob->m_tNextLoan = now() + 120;
        clock.seconds = (int32_t)saleClock + s.seconds;
        project->DoDesperate();
        EXPECT_EQ(TakeRequests(COMMAND_AUCTION_TRIGGER).size(), s.auctions ? 1u : 0u);
        if (!s.auctions)
        {
            // After a row without an auction the sale's two times and the game's clock go back, so
            // that the next row is measured from the same sale. The clock in seconds needs no
            // reset, since each row sets it from the saved sale time.
            project->m_tLastSale = saleTick;
            project->m_tLastSaleClock = saleClock;
            setNow(saleTick);
        }
    }
}

TEST_F(BankruptGame, DesperateBorrowsAllItCanFirst)
{
    bob->SetCash(0);
    bob->m_iNetCashFlow = -100000;
    bob->m_ownedLocos = {3, 0};
    const Loan terms = offer();
    ASSERT_GT(terms.amount, 0);
    project->DoDesperate();
    const std::vector<PostedRequest> loans = TakeRequests(COMMAND_LOAN_ADD);
    ASSERT_EQ(loans.size(), 1u);
    // The whole offer is taken, not the twelve months of loss that the ordinary loan step asks
    // for.
    EXPECT_EQ(loanOf(loans[0]).amount, terms.amount);
    EXPECT_EQ(loanOf(loans[0]).rate, terms.rate);
    EXPECT_EQ(ai->m_iLastLoanAmount, terms.amount);
    EXPECT_TRUE(log->contains("Bob desperately adding loan of " + std::to_string(terms.amount)));
    EXPECT_EQ(project->GetMoveCount(), 0) << "no train is sold while a loan is to be had";
}

// In December the company leaves in a Weak or Boom economy but not in Recession or Depression.
// With a transcon project ranked before, it leaves even in November and in a Depression.
TEST_F(BankruptGame, LeavingBankruptcyWaitsForADecemberOfAFairEconomyWithoutATranscon)
{
    struct Case
    {
        const char* title;
        int month;
        int state;
        bool transcon;
        bool leaves;
    };
    const Case cases[] = {
        {"December, Weak", 11, ECONOMY_WEAK, false, true},
        {"December, Boom", 11, ECONOMY_BOOM, false, true},
        {"December, Recession", 11, ECONOMY_RECESSION, false, false},
        {"December, Depression", 11, ECONOMY_DEPRESSION, false, false},
        {"November, Steady", 10, ECONOMY_STEADY, false, false},
        {"November, Depression, a transcon", 10, ECONOMY_DEPRESSION, true, true},
    };
    bob->m_bInBankruptcy = true;
    // No cash and a loss would give the test something to do, so its silence below is due to the
    // bankruptcy alone.
    bob->SetCash(0);
    bob->m_iNetCashFlow = -100000;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.title);
        economy(c.state);
        setNow(5 * 1440 + c.month * 120 + 10);
        CTestAIProject* transcon = nullptr;
        if (c.transcon)
        {
            transcon = new CTestAIProject(PJ_TRANSCON, "Transcon");
            putFirst(transcon);
        }
        ASSERT_TRUE(bob->CanDeclareBankruptcy());
        project->m_tLastTest = 0;
        project->doit();
        // In bankruptcy the test does not run: only the leaving request may go out.
        const std::vector<PostedRequest> posted = TakeRequests();
        ASSERT_EQ(posted.size(), c.leaves ? 1u : 0u);
        if (c.leaves)
        {
            EXPECT_EQ(posted[0].id, COMMAND_LEAVE_BANKRUPTCY);
            EXPECT_EQ(posted[0].player, bob->GetPlayerId());
        }
        // Still zero, although the 60 ticks had long passed: the test was skipped, not merely
        // without result.
        EXPECT_EQ(project->m_tLastTest, 0);
        if (transcon) ai->m_Projects.remove(transcon, true);
    }
    bob->m_bInBankruptcy = false;
}

TEST_F(BankruptGame, UrgencyNeedsAndValueFollowTheLedgers)
{
    bob->SetCash(0);
    bob->m_iNetCashFlow = -100000;
    project->UpdateUrgency();
    project->UpdateNeeds();
    project->UpdateValue();
    EXPECT_EQ(project->m_iUrgency, 75);
    // Needs and value are compared with sums taken from the company's own monthly ledger, so the
    // check does not depend on which entries the setup left there. The target stays at 0 even when
    // the needs do not.
    EXPECT_EQ(project->m_Needs[AI_RES_CASH], bob->SumMonthlyLedger(8, -1, 12));
    EXPECT_EQ(project->m_Target[AI_RES_CASH], 0);
    EXPECT_EQ(project->m_iValue, 100 + bob->SumMonthlyLedger(40, -1, 12));
    EXPECT_STREQ(project->getName(), "Avd Bankrupt");
    EXPECT_EQ(project->GetType(), 4);
    EXPECT_FALSE(project->WantsSegment(own));
}

TEST_F(BankruptGame, StockRaidHitsTheFirstRichRivalWhileLosingMoney)
{
    const std::string cards = std::string(VELMARCH_SOURCE_DIR) + "/data/Scenario/cards.txt";
    ASSERT_EQ(GetGame().GetCardDeck()->ReadFromIni(cards.c_str()), 0);
    bob->m_iNetCashFlow = -100000;
    // Two rivals are equally rich, so the target checked below shows that the first one is taken.
    ann->SetCash(30000000);
    cal->SetCash(30000000);
    struct Case
    {
        int chance;
        int64_t income;
        int raids;
    };
    // A chance of 100 makes the raid certain and 0 rules it out; the last row shows that without a
    // loss even a certain chance leads to no raid.
    const Case cases[] = {{100, -100000, 1}, {0, -100000, 0}, {100, 0, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "chance " << c.chance << " income " << c.income);
        ai->m_pPersonality->m_iStockRaid = c.chance;
        bob->m_iNetCashFlow = c.income;
        // The move of the row before would otherwise be counted as this row's raid.
        project->RemoveAllMoves();
        project->PeriodicWork();
        ASSERT_EQ(project->GetMoveCount(), c.raids);
        if (c.raids)
        {
            auto* raid = dynamic_cast<CAIMoveInfluence*>(project->GetMove(0));
            ASSERT_NE(raid, nullptr);
            EXPECT_EQ(raid->m_iTargetKind, 0);
            EXPECT_EQ(raid->m_iTarget, ann->GetPlayerId());
            EXPECT_EQ(raid->m_cAction, 67);
        }
    }
}

} // namespace
