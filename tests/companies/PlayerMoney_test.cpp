// A company's money: the kinds and their ledger categories, the cash floor with its emergency loan
// and forced bankruptcy, committed money, affordability, the borrowing limit and its rounding,
// loans taken and refinanced, the summaries, cargo statistics and the ticker notices.
#include "tests/companies/PlayerFixture.h"

#include <cstring>

using namespace player_test;

namespace
{

// Each test builds its companies through the fixture's addPlayer or as bare CPlayer objects, then
// checks cash, ledgers, and queued updates or log text after each call. Players and lent loans
// live in the shared game state, so a test that loops over addPlayer cases has to empty those
// lists between cases.
class Money : public CompanyTest
{
protected:
    // A borrowing limit of the amount from four weeks of cash flow alone (the limit is then
    // 12 x flow x 5 / 8 at the starting rate, rounded down): the bank offers that much, for five
    // years at 7 %.
    static void giveBorrowingLimit(CPlayer* p, int64_t amount) { p->m_iNetCashFlow = amount * 8 / 60 + 1; }
};

TEST_F(Money, EachKindIsBookedUnderItsCategory)
{
    // Indexed by expense kind 0 to 16. Several kinds share a category: 4 and 7 both go to 5, and
    // 5, 6 and 11 all go to 6. Kind 17 is left out because it books nothing.
    const int expenseCategories[] = {0, 1, 2, 3, 5, 6, 6, 5, 7, 54, 4, 6, 8, 9, 10, 11, 12};
    for (int kind = 0; kind <= 17; ++kind)
    {
        SCOPED_TRACE(kind);
        // A new company for each kind, so that kinds sharing a category do not add up and cash
        // starts from 0.
        CPlayer p;
        p.AddExpense(123400, kind, false);
        EXPECT_EQ(p.GetCash(), -123400);
        if (kind < 17)
        {
            EXPECT_EQ(p.GetMonthlyLedger().GetValue(0, expenseCategories[kind]), 123400);
            EXPECT_EQ(p.GetYearlyLedger().GetValue(0, expenseCategories[kind]), 123400);
        }
        else
        {
            // Kind 17 still takes the money from cash, but no category of the yearly ledger may
            // show it.
            for (int category = 0; category < kPlayerLedgerCategories; ++category)
                EXPECT_EQ(p.GetYearlyLedger().GetValue(0, category), 0) << category;
        }
    }
    // A kind outside the table is booked under category 0, the one Misc uses, so the expense is
    // not lost from the books.
    CPlayer unknown;
    unknown.AddExpense(500, 40, false);
    EXPECT_EQ(unknown.GetYearlyLedger().GetValue(0, 0), 500);
    EXPECT_STREQ(CPlayer::ExpenseCategoryName(9), "MaintainManager");
    EXPECT_STREQ(CPlayer::ExpenseCategoryName(17), "CheatCode");
    EXPECT_STREQ(CPlayer::ExpenseCategoryName(18), "unknown");

    // Indexed by income kind 0 to 9; -1 marks the kinds whose ledger entry is not checked here.
    // One of them is DeliverCargo (4), which waits as pending revenue.
    const int incomeCategories[] = {17, 14, 16, 15, -1, 18, 19, 20, 21, -1};
    for (int kind = 0; kind <= 9; ++kind)
    {
        SCOPED_TRACE(kind);
        CPlayer p;
        p.AddIncome(50000, kind);
        // Cargo income must not reach cash at once: it is held as pending revenue, while the other
        // kinds are credited immediately.
        EXPECT_EQ(p.GetCash(), kind == IncomeKind::DeliverCargo ? 0 : 50000);
        EXPECT_EQ(p.GetPendingRevenue(), kind == IncomeKind::DeliverCargo ? 50000 : 0);
        if (incomeCategories[kind] >= 0)
        {
            EXPECT_EQ(p.GetMonthlyLedger().GetValue(0, incomeCategories[kind]), 50000);
        }
    }
    // A negative kind falls back to category 17, the same as kind 0. The earlier 500 sits in
    // category 0, so reusing this company does not disturb the check.
    unknown.AddIncome(700, -3);
    EXPECT_EQ(unknown.GetYearlyLedger().GetValue(0, 17), 700);
    EXPECT_STREQ(CPlayer::IncomeCategoryName(4), "DeliverCargo");
    EXPECT_STREQ(CPlayer::IncomeCategoryName(10), "unknown");

    // The ledger keeps hundreds of dollars, rounded.
    CPlayer p;
    // Cash keeps the exact 1,249, while the ledger rounds 12.49 hundreds to 12 and reads back
    // 1,200. The two may therefore differ by less than a hundred per booking.
    p.AddExpense(1249, ExpenseKind::Misc, false);
    EXPECT_EQ(p.GetCash(), -1249);
    EXPECT_EQ(p.GetYearlyLedger().GetValue(0, 0), 1200);
}

TEST_F(Money, BookingIsLoggedUnderItsCategories)
{
    ScopedCaptureLogger log;
    log->setCategoryCount(LOGCAT_COUNT);
    log->defineCategory(LOGCAT_Expense, "Expense", 3);
    log->defineCategory(LOGCAT_Income, "Income", 3);
    CPlayer* p = addPlayer();
    // 5,000,000,000 and the later 6,000,000,000 do not fit in 32 bits, so a log format that
    // narrowed the amount would print other digits. The last argument only chooses between "is
    // committed" and "is not committed" in the text.
    p->AddExpense(5000000000LL, ExpenseKind::LayTrack, true);
    p->AddExpense(3, ExpenseKind::BuyTrain, false);
    p->AddIncome(6000000000LL, IncomeKind::Bounty);
    EXPECT_TRUE(log->contains("Ann expense (LayTrack): 5000000000 (is committed)"));
    EXPECT_TRUE(log->contains("Ann expense (BuyTrain): 3 (is not committed)"));
    EXPECT_TRUE(log->contains("Ann income (Bounty): 6000000000"));
}

TEST_F(Money, CashMayReachMinusOneMillionAndNoLower)
{
    GetGame().m_iEngineState = ENGINE_RUNNING;
    CPlayer* p = addPlayer(PLAYER_KIND_HUMAN, 0);
    // The helper sets a flow of 5,000,000 x 8 / 60 + 1 = 666,667. Twelve times that, times 5 / 8,
    // is 5,000,002, which rounds down to 5,000,000. Without the + 1 the product would be 4,999,995
    // and would round to a lower step.
    giveBorrowingLimit(p, 5000000);
    // The floor is inclusive: exactly -1,000,000 brings no loan and no update.
    p->AddExpense(1000000, ExpenseKind::Misc, false);
    EXPECT_EQ(p->GetCash(), -1000000);
    EXPECT_EQ(p->GetLoanCount(), 0);
    EXPECT_TRUE(updateIds().empty());

    // One dollar past the floor triggers the loan inside AddExpense itself. It covers the whole
    // overdraft of 1,000,001, not just the dollar below the floor, so cash ends at 999.
    p->AddExpense(1, ExpenseKind::Misc, false);
    ASSERT_EQ(p->GetLoanCount(), 1);
    LoanInfo loan;
    ASSERT_TRUE(p->GetNextDueLoanInfo(loan));
    EXPECT_EQ(loan.amount, 1001000); // the shortfall, rounded up to thousands
    EXPECT_EQ(loan.rate, 7);
    EXPECT_EQ(loan.term, 5);
    EXPECT_EQ(p->GetCash(), -1000001 + 1001000);
    EXPECT_FALSE(p->IsInBankruptcy());
    EXPECT_EQ(updateIds(), (std::vector<int>{UPDATE_LOAN_ADDED, UPDATE_TICKER_NEW}));
    EXPECT_EQ(tickerTexts(), (std::vector<std::string>{"Emergency loan for 5 years at 7%"}));
}

TEST_F(Money, WithoutALoanTheCompanyIsForcedIntoBankruptcyOnce)
{
    theDebugOptions.TRACE_BANKRUPTCY = 1;
    // Starting on the floor, the first expense takes cash to -1,500,000. The flow of 66,667
    // supports only 500,000 of borrowing, so the emergency loan fails and bankruptcy follows
    // within the same AddExpense call.
    CPlayer* p = addPlayer(PLAYER_KIND_HUMAN, -1000000);
    giveBorrowingLimit(p, 500000); // too little to cover the shortfall
    ScopedCaptureLogger log;
    p->AddExpense(500000, ExpenseKind::Misc, false);
    EXPECT_TRUE(p->IsInBankruptcy());
    EXPECT_EQ(p->GetLoanCount(), 0);
    EXPECT_EQ(p->GetCash(), 0); // the bankruptcy wrote the overdraft off
    // Cash was reset to 0, so this equal expense stops at -500,000, above the floor. No second
    // loan is sought, and the reason stays logged once.
    p->AddExpense(500000, ExpenseKind::Misc, false);
    EXPECT_EQ(p->GetCash(), -500000);
    EXPECT_EQ(
        log->count("ForceBankruptcy on player 0 (Ann, new company) because: player failed to afford expenses "
                   "and could not get a new loan"),
        1);
}

TEST_F(Money, EmergencyLoanTerms)
{
    // The offers are the real ones: the bank's at the borrowing limit, which here is the worth of
    // the trains less the overdraft, at the starting rate 8 less 1 for five years; then another
    // company's loans at their rate plus 8.
    struct Case
    {
        // Shown by SCOPED_TRACE when a case fails.
        const char* name;
        // The amount needed is the overdraft plus three times a negative flow, plus the minimum,
        // rounded up to thousands. For example, 1,200,000 + 3 x 10,000 = 1,230,000.
        int64_t cash, flow, minimum;
        // Sets the bank's limit: 105 trains give 4,200,000 - 1,200,000 = 3,000,000. With 43 it is
        // 1,720,000 - 1,200,000 = 520,000, rounded down to 500,000, which is too little.
        int trains;                                // worth 40,000 each
        std::vector<std::pair<int, int64_t>> lent; // term, amount; lent at 2 %
        // True only if some offer of the requested term covers the whole need.
        bool found;
        // With a match this is the amount needed, not the size of the offer. Without one it is
        // what the bank offered, which is 0 when there is no borrowing limit.
        int64_t amount;
        int32_t rate;
    } cases[] = {
        {"covers the overdraft", -1200000, 0, 0, 105, {}, true, 1200000, 7},
        {"and three times the weekly losses", -1200000, -10000, 0, 105, {}, true, 1230000, 7},
        {"rounded up to thousands", -1200001, 0, 0, 105, {}, true, 1201000, 7},
        {"a minimum on top", -1200000, 0, 100000, 105, {}, true, 1300000, 7},
        {"too small an offer", -1200000, 0, 0, 43, {}, false, 500000, 7},
        {"another company's loan after the bank's", -1200000, 0, 0, 43, {{5, 3000000}}, true, 1200000, 10},
        {"other terms skipped", -1200000, 0, 0, 43, {{10, 3000000}}, false, 500000, 7},
        {"no offers without a limit", -1200000, 0, 0, 0, {{5, 3000000}}, false, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Lent by company 1 at 2 %, so the borrower sees them at 2 + 8 = 10 %. A company with no
        // borrowing limit is refused them as well, as the last case shows.
        for (auto [term, amount] : c.lent)
            GetGame().GetLoanList().AddLoan(amount, 2, term, 1);
        CPlayer* p = addPlayer(PLAYER_KIND_HUMAN, c.cash);
        // Trains bought with these arguments leave cash alone, so the overdraft in the table is
        // still the one the loan has to cover.
        if (c.trains) ASSERT_EQ(p->BuyOrScrapTrains(true, 0, c.trains, true), PLAYER_OK);
        p->m_iNetCashFlow = c.flow;
        int64_t amount = 0;
        int32_t rate = 0;
        EXPECT_EQ(p->GetEmergencyLoanTerms(amount, rate, 5, c.minimum), c.found);
        EXPECT_EQ(amount, c.amount);
        EXPECT_EQ(rate, c.rate);
        // Company and lent loans must both go before the next case. The five-year loan of the
        // sixth case, if left behind, would satisfy the seventh, which expects no match for its
        // ten-year loan.
        players().RemoveAll();
        players().Initialize(kMaxPlayers + 1, kColors, kLogos);
        GetGame().GetLoanList().RemoveAll();
    }
}

TEST_F(Money, CommittedMoneyNeverGoesNegative)
{
    struct Case
    {
        // A committed expense is taken off the committed total, and a tiny remainder is dropped:
        // 1,003 - 1,000 leaves 3, which becomes 0, while 1,005 leaves 5, which is kept. An expense
        // larger than the total stops at 0.
        int64_t committed, expense, left;
    } cases[] = {{1003, 1000, 0}, {996, 1000, 0}, {1005, 1000, 5}, {900, 1000, 0}, {50000, 1000, 49000}};
    for (const Case& c : cases)
    {
        CPlayer p;
        p.AddCommittedExpense(c.committed);
        p.AddExpense(c.expense, ExpenseKind::LayTrack, true);
        EXPECT_EQ(p.GetCommittedExpense(), c.left) << c.committed;
        // The same expense without the committed flag must leave the committed total as it was.
        p.AddExpense(c.expense, ExpenseKind::LayTrack, false);
        EXPECT_EQ(p.GetCommittedExpense(), c.left) << c.committed;
    }
    CPlayer p;
    ScopedCaptureLogger log;
    // 100 - 300 would be -200: the total is held at 0 and the attempt is logged.
    p.AddCommittedExpense(100);
    p.AddCommittedExpense(-300);
    EXPECT_EQ(p.GetCommittedExpense(), 0);
    EXPECT_TRUE(log->contains("CPlayer::AddCommittedExpense(-300) sent total negative to -200"));

    // 70,000 units of work still to do at 100 per 100 units; the finished one is not counted.
    p.AddSegment(addSegment(0, 10, false, 0, 70000));
    p.AddSegment(addSegment(0, 10, true, 0, 90000));
    p.RecomputeCommittedExpense();
    EXPECT_EQ(p.GetCommittedExpense(), 70000);
    // Leaving the game clears the 70,000, and later commitments are ignored, so the added 5 does
    // not show up.
    p.RemoveFromGame(false);
    p.AddCommittedExpense(5);
    EXPECT_EQ(p.GetCommittedExpense(), 0);
}

TEST_F(Money, WhatACompanyCanAfford)
{
    struct Case
    {
        // How far cash may fall depends on the kind. Loan interest may go to -1,000,000, so
        // 100,000 from -900,000 just fits. Buying trains, Misc, station upkeep and cheat codes
        // stop at -200,000. Managers, loan principal and loans made may not take cash below 0. A
        // negative amount raises cash: -900,000 + 700,000 lands exactly on -200,000.
        int64_t cash, amount;
        int kind;
        bool affordable;
    } cases[] = {
        {-900000, 100000, ExpenseKind::LoanInterest, true},
        {-900000, 100001, ExpenseKind::LoanInterest, false},
        {-900000, -700000, ExpenseKind::BuyTrain, true},
        {-900000, -699999, ExpenseKind::BuyTrain, false},
        {0, 200000, ExpenseKind::Misc, true},
        {0, 200000, ExpenseKind::MaintainStation, true},
        {0, 200000, ExpenseKind::CheatCode, true},
        {0, 1, ExpenseKind::MaintainManager, false},
        {0, 1, ExpenseKind::LoanPrincipal, false},
        {0, 1, ExpenseKind::LoanMade, false},
        {1000000, 1, 18, false},
    };
    for (const Case& c : cases)
    {
        CPlayer p;
        p.SetCash(c.cash);
        EXPECT_EQ(p.CanAfford(c.amount, c.kind), c.affordable) << c.cash << " " << c.amount << " " << c.kind;
    }
    // With no cash at all, this kind of company can still afford a thousand million of track, but
    // not one dollar for a manager.
    CPlayer shortline;
    shortline.SetType(PLAYER_KIND_SHORTLINE);
    EXPECT_TRUE(shortline.CanAfford(1000000000, ExpenseKind::BuyTrack));
    EXPECT_FALSE(shortline.CanAfford(1, ExpenseKind::MaintainManager));
    CPlayer gone;
    gone.SetCash(1000000);
    // Leaving the game also empties cash, but at 0 a Misc expense of 1 would still be within its
    // limit of -200,000. The refusal therefore comes from being out of the game.
    gone.RemoveFromGame(false);
    EXPECT_FALSE(gone.CanAfford(1, ExpenseKind::Misc));
}

TEST_F(Money, TheBorrowingLimitIsRoundedByItsSize)
{
    struct Case
    {
        // Rows sit on and just below the points where the step changes. Under 200,000 nothing is
        // lent; above that the steps grow with the amount, from 50,000 (499,999 gives 450,000)
        // through 100,000 (1,999,999 gives 1,900,000) to 5,000,000 (99,999,999 gives 95,000,000),
        // with a cap of 100,000,000. The last two rows straddle the 32-bit boundary, where a
        // narrowed value would wrap to a small limit.
        int64_t limit, rounded;
    } cases[] = {
        {-5, 0},
        {199999, 0},
        {200000, 200000},
        {249999, 200000},
        {499999, 450000},
        {500000, 500000},
        {1999999, 1900000},
        {2345678, 2000000},
        {9999999, 9500000},
        {29999999, 29000000},
        {30000000, 30000000},
        {99999999, 95000000},
        {100000000, 100000000},
        {250000000, 100000000},
        {4294967295LL, 100000000},
        {4294967296LL, 100000000},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(CPlayer::RoundLoanLimit(c.limit), c.rounded) << c.limit;
        // Through the company: a quarter of its cash is what it may borrow, with no other assets.
        CPlayer* p = addPlayer(PLAYER_KIND_HUMAN, c.limit * 4);
        // Starting both at -1 proves that GetLoanTerms writes them even when it returns false: the
        // amount becomes 0 and the rate is still quoted.
        int64_t amount = -1;
        int32_t rate = -1;
        EXPECT_EQ(p->GetLoanTerms(amount, rate, 0), c.rounded != 0) << c.limit;
        EXPECT_EQ(amount, c.rounded) << c.limit;
        EXPECT_EQ(rate, 8); // prime 5 plus 3 at the starting rating
        players().RemoveAll();
        players().Initialize(kMaxPlayers + 1, kColors, kLogos);
    }
}

TEST_F(Money, TheBorrowingLimitFromTheBooks)
{
    CPlayer* p = addPlayer(PLAYER_KIND_HUMAN, 4000000);
    ASSERT_EQ(p->BuyOrScrapTrains(true, 0, 10, true), PLAYER_OK); // 400,000 of train worth
    // Put straight into the loan list, the debt adds nothing to cash, so the cash part of the
    // limit stays 4,000,000 / 4.
    p->GetLoanList().AddLoan(300000, 5, 10, -1);
    int64_t amount;
    int32_t rate;
    // 1,000,000 + 400,000 - 300,000, and 85 % of a loan being repaid.
    ASSERT_TRUE(p->GetLoanTerms(amount, rate, 0));
    EXPECT_EQ(amount, 1100000);
    // Repaying a loan of 1,000,000 adds 850,000 to the 1,100,000. The sum of 1,950,000 rounds down
    // to 1,900,000.
    ASSERT_TRUE(p->GetLoanTerms(amount, rate, 1000000));
    EXPECT_EQ(amount, 1900000);

    // An overdraft counts in full; four weeks of cash flow set a floor.
    p->SetCash(-2000000);
    EXPECT_FALSE(p->GetLoanTerms(amount, rate, 0));
    p->m_iNetCashFlow = 100000; // 1,200,000 a year, times 5 / 8
    ASSERT_TRUE(p->GetLoanTerms(amount, rate, 0));
    EXPECT_EQ(amount, 700000);

    // The rate follows the rating.
    p->GetCreditRatingObject().AddModifier(CREDIT_MOD_SCENARIO, 3, 0);
    p->GetLoanTerms(amount, rate, 0);
    EXPECT_EQ(rate, 5);
    p->GetCreditRatingObject().AddModifier(CREDIT_MOD_SCENARIO, -10, 0);
    p->GetLoanTerms(amount, rate, 0);
    EXPECT_EQ(rate, 14);

    // Bankruptcy clears the rate as well as the amount, unlike an ordinary refusal, which still
    // quotes a rate.
    p->EnterBankruptcy(false);
    EXPECT_FALSE(p->GetLoanTerms(amount, rate, 0));
    EXPECT_EQ(amount, 0);
    EXPECT_EQ(rate, 0);
}

TEST_F(Money, LoansTakenRepaidAndRefinanced)
{
    CPlayer* p = addPlayer(PLAYER_KIND_HUMAN, 0);
    GetGame().m_iGameTime = 250;
    // The test adds no company 3, and the loan given that lender is recorded as the bank's. The
    // final true pays the money into cash.
    ASSERT_EQ(p->AddLoan(1000000, 7, 10, 3, nullptr, true), PLAYER_OK);
    EXPECT_EQ(p->GetCash(), 1000000);
    EXPECT_EQ(p->GetYearlyLedger().GetValue(0, 16), 1000000);
    // The next start of a month of 120 ticks after tick 250.
    EXPECT_EQ(p->GetNextLoanTime(), 360);
    LoanInfo info;
    ASSERT_TRUE(p->GetLoanInfo(info, 0));
    EXPECT_EQ(info.lender, kLenderBank);
    // Ten years of 1,440 ticks, counted from the moment the loan is taken, not from a month or
    // year boundary.
    EXPECT_EQ(info.dueTime, 250 + 14400);

    // Without an id to return, the loan is announced.
    CPacket* update = GetApp().GetUIUpdateQueue().Pop();
    ASSERT_NE(update, nullptr);
    EXPECT_EQ(update->GetType(), UPDATE_LOAN_ADDED);
    EXPECT_EQ(update->GetPlayer(), 0);
    const uint8_t* payload = update->GetPayload();
    int64_t amount;
    uint32_t words[4];
    // The payload is plain bytes: the amount in the first eight, then four 32-bit words beginning
    // with the rate and the term. Copying avoids reading them through a pointer that may be
    // misaligned.
    std::memcpy(&amount, payload, 8);
    std::memcpy(words, payload + 8, 16);
    EXPECT_EQ(amount, 1000000);
    EXPECT_EQ(words[0], 7u);
    EXPECT_EQ(words[1], 10u);
    EXPECT_EQ(words[2], 0u);
    EXPECT_EQ(words[3], 0u);
    // A popped packet belongs to the caller. Draining the others afterwards lets the later empty
    // check speak for the second loan alone.
    delete update;
    DrainUpdates();

    int32_t id = -1;
    // Passing a place for the id suppresses the announcement, and the final false records the debt
    // without paying out cash.
    ASSERT_EQ(p->AddLoan(200000, 6, 5, -1, &id, false), PLAYER_OK);
    EXPECT_EQ(id, 1);
    EXPECT_EQ(p->GetCash(), 1000000);
    EXPECT_TRUE(updateIds().empty());
    // Interest is divided per loan: 7,000,000 / 1,200 = 5,833 for the first and 1,000 for the
    // second, 6,833 in all.
    EXPECT_EQ(p->GetMonthlyInterest(), 1000000 * 7 / 1200 + 1000);
    EXPECT_EQ(p->GetTotalLiabilities(), 1200000);

    // The new loan is paid in, the old one paid off and the fee of 5,000 charged, so cash falls by
    // the fee alone. The replacement gets its own id, which is why id 1 is no longer found and a
    // second attempt returns null.
    CLoan* refinanced = p->RefinanceLoan(1, 200000, 9, 10, 5000);
    ASSERT_NE(refinanced, nullptr);
    EXPECT_EQ(refinanced->m_iRate, 9);
    EXPECT_EQ(p->GetLoanCount(), 2);
    EXPECT_FALSE(p->GetLoanInfo(info, 1));
    EXPECT_EQ(p->GetCash(), 1000000 + 200000 - 200000 - 5000);
    EXPECT_EQ(p->RefinanceLoan(1, 200000, 9, 10, 0), nullptr);

    EXPECT_EQ(p->RepayLoan(0, true), PLAYER_OK);
    EXPECT_EQ(p->GetTotalLiabilities(), 200000);
    // Read the id now: leaving the game cancels the loans, and the pointer must not be used after
    // that.
    const int32_t refinancedId = refinanced->m_iLoanId;
    p->RemoveFromGame(false); // cancels the loans
    EXPECT_EQ(p->AddLoan(1, 1, 1, -1, nullptr, true), PLAYER_OUT_OF_GAME);
    EXPECT_EQ(p->RepayLoan(refinancedId, true), PLAYER_OUT_OF_GAME);
}

TEST_F(Money, TheSummariesOfTheYear)
{
    CPlayer* p = addPlayer(PLAYER_KIND_HUMAN, 0);
    CLedger& y = p->GetYearlyLedger();
    const int32_t now = 0;
    // Revenue 1,000,000; operating costs 400,000; interest 50,000; dividends 30,000; capital 700,000.
    y.AddEntry(13, (int64_t)1000000, now);
    y.AddEntry(7, (int64_t)100000, now);
    y.AddEntry(54, (int64_t)100000, now);
    y.AddEntry(4, (int64_t)100000, now);
    y.AddEntry(2, (int64_t)100000, now);
    y.AddEntry(8, (int64_t)50000, now);
    y.AddEntry(11, (int64_t)30000, now);
    for (int category : {1, 3, 5, 6, 9, 10, 12})
        y.AddEntry(category, (int64_t)100000, now);
    // Other income counts towards total income (1,020,000) but not towards revenue or operating
    // income.
    y.AddEntry(17, (int64_t)20000, now);
    EXPECT_EQ(p->GetOperatingCosts(0, false, false), 400000);
    EXPECT_EQ(p->GetOperatingIncome(0, false, false), 600000);
    // The first flag takes off the 50,000 of interest and the second the 30,000 of dividends.
    EXPECT_EQ(p->GetOperatingIncome(0, true, false), 550000);
    EXPECT_EQ(p->GetOperatingIncome(0, true, true), 520000);
    EXPECT_EQ(p->GetCapitalOutflow(0), 700000);
    EXPECT_EQ(p->GetTotalExpenses(0), 700000 + 480000);
    EXPECT_EQ(p->GetTotalIncome(0), 1020000);
    EXPECT_EQ(p->GetYearlyRevenue(0), 1000000);
    // Revenue over operating costs in percent, 1,000,000 / 400,000, so higher is better.
    EXPECT_EQ(p->GetOperatingRatio(0), 250);
    EXPECT_EQ(p->GetOperatingRatio(-1), 0); // no revenue that year

    // ROI: profit after interest over train worth, cash in thousands and track worth.
    EXPECT_EQ(p->GetReturnOnInvestment(0), 0); // no capital
    y.AddEntry(39, (int64_t)500000, now);
    y.AddEntry(37, (int64_t)600000, now);
    // 550,000 of profit after interest over 500,000 + 600,000 of capital is 50 %.
    EXPECT_EQ(p->GetReturnOnInvestment(0), 50);
    // This leaves only 10 of capital, so the uncapped figure would run into the millions of
    // percent.
    y.AddEntry(37, (int64_t)-1099990, now);
    EXPECT_EQ(p->GetReturnOnInvestment(0), 500); // capped
    p->EnterBankruptcy(false);
    EXPECT_EQ(p->GetReturnOnInvestment(0), 0);

    // The shortline company keeps no books.
    CPlayer* shortline = addPlayer(PLAYER_KIND_SHORTLINE, 0, "SL");
    shortline->AddExpense(1000, ExpenseKind::Misc, false);
    shortline->AddIncome(1000, IncomeKind::Misc);
    // Even an entry written straight into its ledger is not reported: the summaries themselves
    // answer 0 for this kind of company.
    shortline->GetYearlyLedger().AddEntry(13, (int64_t)1000, now);
    EXPECT_EQ(shortline->GetCash(), 0);
    EXPECT_EQ(shortline->GetYearlyRevenue(0), 0);
    EXPECT_EQ(shortline->GetOperatingIncome(0, true, true), 0);
}

TEST_F(Money, WorthAndAssets)
{
    theDebugOptions.TRACE_LOAN_DETAILS = 1;
    CPlayer* p = addPlayer(PLAYER_KIND_HUMAN, 1000000);
    // Their sum passes 32 bits.
    p->AddSegment(addSegment(0, 0, true, 3000000));
    p->AddSegment(addSegment(0, 0, true, 2000000000));
    p->AddSegment(addSegment(0, 0, true, 2000000000));
    p->BuyOrScrapTrains(true, 0, 3, true);
    p->BuyOrScrapTrains(true, 1, 1, true);
    p->GetLoanList().AddLoan(2000000, 5, 10, -1);
    ScopedCaptureLogger log;
    int32_t count = 0;
    // 3 x 40,000 for the first type plus 100,000 for one of the second, which is 40 % of its
    // price.
    EXPECT_EQ(p->GetTrainWorth(&count), 3 * kLoco0TradeIn + kLoco1Price * 40 / 100);
    EXPECT_EQ(count, 4);
    // Above 2,147,483,647, the largest signed 32-bit value, so the sum and the totals built on it
    // need 64 bits.
    EXPECT_EQ(p->GetTrackWorth(), 4003000000LL);
    EXPECT_EQ(p->GetTotalAssets(), 1000000 + 4003000000LL + 220000);
    EXPECT_EQ(p->GetNetWorth(), 1000000 + 4003000000LL + 220000 - 2000000);
    EXPECT_TRUE(log->contains("Player 0 total track worth is 4003000000"));
    EXPECT_TRUE(log->contains("Player 0 total train worth is 220000"));
    EXPECT_TRUE(log->contains("Player 0 tangible assets is 4003220000"));
    EXPECT_TRUE(log->contains("Player 0 total assets is 4004220000"));
    p->GetTotalLiabilities();
    EXPECT_TRUE(log->contains("Player 0 total liabilities is 2000000"));
}

TEST_F(Money, CargoStatistics)
{
    CPlayer* p = addPlayer();
    p->RecordCargoDelivery(5000, 10, 0, false, 0);
    p->RecordCargoDelivery(7000, 4, 1, true, kNoDeliveryRegion);
    p->RecordCargoDelivery(7000, 4, 2, true, 0); // no such class
    EXPECT_EQ(p->GetMonthlyLedger().GetValue(0, 28), 5000);
    EXPECT_EQ(p->GetYearlyLedger().GetValue(0, 29), 7000);
    // Both calls with the flag set carry 4 units. A total of 4 rather than 8 shows that the
    // delivery of class 2 was rejected as a whole.
    EXPECT_EQ(p->GetMonthlyLedger().GetValue(0, 27), 4);
    EXPECT_EQ(p->GetMonthUnitsDelivered(0), 10);
    EXPECT_EQ(p->GetMonthUnitsDelivered(1), 4);
    EXPECT_EQ(p->GetRegionDeliveries(0, 0), 10);

    p->AddCargoCounter(1200, 0);
    p->AddCargoCounter(3400, 1);
    p->AddCargoCounter(1, 6); // outside the counters
    // Closing the month moves units and counters into the ledgers and the running totals, then
    // sets them back to 0 for the next month.
    p->CloseCargoMonth(0);
    EXPECT_EQ(p->GetMonthUnitsDelivered(0), 0);
    EXPECT_EQ(p->GetCargoCounter(0), 0);
    EXPECT_EQ(p->GetPassengerUnitsDelivered(), 10);
    EXPECT_EQ(p->GetFreightUnitsDelivered(), 4);
    EXPECT_EQ(p->GetCargoUnitsDelivered(), 14);
    EXPECT_EQ(p->GetPassengerMilesCarried(), 1200);
    EXPECT_EQ(p->GetCargoMilesCarried(), 4600);
    EXPECT_EQ(p->GetMonthlyLedger().GetValue(0, 22), 1200);
    // The yearly ledger keeps this category in thousands, so 3,400 reads back as 3,000. The 4
    // freight units likewise vanish in a category kept in hundreds.
    EXPECT_EQ(p->GetYearlyLedger().GetValue(0, 23), 3000); // thousands in the yearly ledger
    EXPECT_EQ(p->GetMonthlyLedger().GetValue(0, 24), 10);
    EXPECT_EQ(p->GetYearlyLedger().GetValue(0, 25), 0); // hundreds

    // Cargo income for a company out of the game only clears what was pending.
    p->AddIncome(900, IncomeKind::DeliverCargo);
    EXPECT_EQ(p->GetPendingRevenue(), 900);
    p->RemoveFromGame(false);
    p->AddIncome(900, IncomeKind::DeliverCargo);
    EXPECT_EQ(p->GetPendingRevenue(), 0);
    EXPECT_EQ(p->GetCash(), 0);
}

TEST_F(Money, NoticesReachOnlyTheLocalPlayer)
{
    GetGame().m_iEngineState = ENGINE_RUNNING;
    CPlayer* local = addPlayer();
    CPlayer* other = addPlayer(PLAYER_KIND_HUMAN, 0, "Bob");
    other->SetConstructionNotice(true);
    // The other company's own notice flag is still stored; only the ticker text is withheld.
    other->ShowPurchaseNotice(true, 1500);
    EXPECT_TRUE(other->GetConstructionNotice());
    EXPECT_TRUE(tickerTexts().empty());
    // For the local company, passing false must stay silent too, so the two texts below come from
    // the calls with true.
    local->SetConstructionNotice(false);
    local->ShowPurchaseNotice(false, 1500);
    EXPECT_TRUE(tickerTexts().empty());
    local->SetConstructionNotice(true);
    local->ShowPurchaseNotice(true, 1500);
    EXPECT_EQ(tickerTexts(),
              (std::vector<std::string>{"Construction halted", "Could not buy $1,500 of trains in 10"}));
}

TEST_F(Money, TheFinancialReportOpensWithTheCompany)
{
    CPlayer* p = addPlayer(PLAYER_KIND_COMPUTER, 2500000, "Bob");
    p->SetRailroadNames("Baltimore and Ohio", "B&O");
    p->SetPoints(42);
    ScopedCaptureLogger log;
    p->DumpFinancialReport();
    // The line has padded columns, so the spaces are part of the check. No headquarters city was
    // set, and the place reads NONE.
    EXPECT_TRUE(
        log->contains("  0 (Computer) Bob              \"Baltimore and Ohio            \" (B&O ) at NONE"
                      "             PP=42   $   2500000     0 miles of track"));
    EXPECT_TRUE(log->contains("  Financial Data:"));
    EXPECT_TRUE(log->contains("Net Cash Flow"));
}

} // namespace
