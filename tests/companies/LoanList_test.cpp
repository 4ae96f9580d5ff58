// Loans: interest by week and month, the order by due date, the repayment window, warnings of
// coming payments, repayment and its refusals, and an interest pass that changes the list under
// it (an emergency loan, a bankruptcy).
#include "tests/companies/PlayerFixture.h"

using namespace player_test;

namespace
{

class Loans : public CompanyTest
{
protected:
    // A loan taken at the time, straight into the list.
    static int32_t takeAt(CLoanList& list, int32_t time, int64_t amount, int rate, int years,
                          int16_t lender = -1)
    {
        GetGame().m_iGameTime = (uint32_t)time;
        return list.AddLoan(amount, rate, years, lender);
    }
    static std::vector<int32_t> order(CLoanList& list)
    {
        LoanInfo infos[16];
        std::vector<int32_t> ids;
        const int n = list.GetLoanInfos(infos, 16);
        for (int i = 0; i < n; ++i)
            ids.push_back(infos[i].loanId);
        return ids;
    }
};

TEST_F(Loans, InterestByMonthAndByWeekGoesFromBorrowerToLender)
{
    CPlayer* borrower = addPlayer(PLAYER_KIND_HUMAN, 2000000);
    CPlayer* lender = addPlayer(PLAYER_KIND_COMPUTER, 0, "Bob");
    CLoanList& loans = borrower->GetLoanList();
    takeAt(loans, 0, 1000000, 6, 10);
    takeAt(loans, 0, 300000, 7, 10, lender->GetPlayerId());
    // 5,000 and 1,750 a month; a week is a quarter of each, truncated.
    EXPECT_EQ(loans.GetMonthlyInterest(), 6750);
    EXPECT_EQ(loans.PayInterest(*borrower), 1250 + 437);
    EXPECT_EQ(borrower->GetCash(), 2000000 - 1687);
    EXPECT_EQ(lender->GetCash(), 437);
    EXPECT_EQ(borrower->GetWeeklyLedger().GetValue(0, 1), 1687);
    EXPECT_EQ(lender->GetYearlyLedger().GetValue(0, 14), 400);
    EXPECT_EQ(loans.GetTotalDebt(), 1300000);
}

TEST_F(Loans, RunEarliestDueFirstAndEqualDatesInTheOrderTaken)
{
    CLoanList loans;
    const int32_t ten = takeAt(loans, 0, 100, 5, 10);
    const int32_t five = takeAt(loans, 0, 100, 5, 5);
    const int32_t laterFive = takeAt(loans, 1440, 100, 5, 4); // due at 7200, like the five-year loan
    const int32_t fifteen = takeAt(loans, 0, 100, 5, 15);
    EXPECT_EQ(order(loans), (std::vector<int32_t>{five, laterFive, ten, fifteen}));
    EXPECT_EQ(loans.GetTotalDebt(), 400);

    LoanInfo info;
    ASSERT_EQ(loans.GetLoanInfoById(info, five), 0);
    EXPECT_EQ(info.dueTime, 7200);
    EXPECT_EQ(info.windowStart, 5760); // one year ahead for a five-year loan
    ASSERT_EQ(loans.GetLoanInfoById(info, ten), 0);
    EXPECT_EQ(info.windowStart, 7200); // five years ahead otherwise
    EXPECT_FALSE(info.windowReached);
    GetGame().m_iGameTime = 7200;
    ASSERT_EQ(loans.GetLoanInfoById(info, ten), 0);
    EXPECT_TRUE(info.windowReached);
    EXPECT_EQ(loans.GetLoanInfoById(info, 99), LOAN_NOT_FOUND);

    EXPECT_EQ(loans.GetFirstDueLoan(false)->m_iLoanId, five);
    GetGame().m_iGameTime = 7199;
    EXPECT_EQ(loans.GetFirstDueLoan(true), nullptr);
    GetGame().m_iGameTime = 7200;
    EXPECT_EQ(loans.GetFirstDueLoan(true)->m_iLoanId, five);
}

TEST_F(Loans, RecordsFromAndNotFromALender)
{
    CLoanList loans;
    takeAt(loans, 0, 100, 5, 10);
    takeAt(loans, 0, 200, 5, 10, 2);
    takeAt(loans, 0, 300, 5, 10, 3);
    LoanInfo infos[4];
    EXPECT_EQ(loans.GetLoanInfos(nullptr, 4), -1);
    EXPECT_EQ(loans.GetLoanInfos(infos, 0), 0);
    EXPECT_EQ(loans.GetLoanInfos(infos, 2), 2);
    EXPECT_EQ(loans.CountLoansNotFrom(2), 2);
    ASSERT_EQ(loans.GetLoanInfosNotFrom(infos, 1, -1), 1);
    EXPECT_EQ(infos[0].amount, 200);
    EXPECT_EQ(infos[0].lender, 2);
    ASSERT_EQ(loans.GetLoanInfosNotFrom(infos, 4, -1), 2);
    EXPECT_EQ(infos[1].amount, 300);

    ScopedCaptureLogger log;
    loans.setDefaultStatus(1, 1);
    ASSERT_EQ(loans.GetLoanInfoById(infos[0], 1), 0);
    EXPECT_EQ(infos[0].defaultStatus, 1);
    loans.setDefaultStatus(7, 1);
    EXPECT_TRUE(log->contains("setDefaultStatus unknown loan: id=7, status=1"));
}

TEST_F(Loans, WarningsComeOnceAndOnlyForWholeMonthsAhead)
{
    GetGame().m_iEngineState = ENGINE_RUNNING;
    CPlayer* local = addPlayer(PLAYER_KIND_HUMAN, 0);
    CLoanList& loans = local->GetLoanList();
    takeAt(loans, 0, 150000, 5, 1);   // due 1440, affordable on credit
    takeAt(loans, 0, 900000, 5, 1);   // due 1440, more than cash and credit
    takeAt(loans, 500, 500000, 5, 1); // due 1940: examined first 59 ticks ahead

    GetGame().m_iGameTime = 1440 - 179;
    loans.WarnUpcomingPayments(*local);
    const std::vector<std::string> texts = tickerTexts();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], "Loan of $150,000 due in 1 months");
    EXPECT_EQ(texts[1], "Cannot pay $900,000 due in 1 months");

    GetGame().m_iGameTime = 1940 - 59;
    loans.WarnUpcomingPayments(*local);
    EXPECT_TRUE(tickerTexts().empty()); // less than half a month rounds to none
    GetGame().m_iGameTime = 1940 - 10;
    loans.WarnUpcomingPayments(*local);
    EXPECT_TRUE(tickerTexts().empty());
    EXPECT_FALSE(loans.FindLoan(2)->m_bWarned);
    EXPECT_TRUE(loans.FindLoan(0)->m_bWarned);

    // Another machine's company: marked, never shown here.
    CPlayer* other = addPlayer(PLAYER_KIND_HUMAN, 0, "Bob");
    takeAt(other->GetLoanList(), 0, 1000, 5, 1);
    GetGame().m_iGameTime = 1400;
    other->GetLoanList().WarnUpcomingPayments(*other);
    EXPECT_TRUE(tickerTexts().empty());
    EXPECT_TRUE(other->GetLoanList().FindLoan(0)->m_bWarned);
}

TEST_F(Loans, RepaymentBooksThePrincipalAndRefusesLoansItDoesNotHold)
{
    GetGame().m_iEngineState = ENGINE_RUNNING;
    CPlayer* p = addPlayer(PLAYER_KIND_HUMAN, 3000000);
    CPlayer* q = addPlayer(PLAYER_KIND_HUMAN, 0, "Bob");
    CLoanList& loans = p->GetLoanList();
    const int32_t a = takeAt(loans, 0, 1000000, 5, 10);
    const int32_t b = takeAt(loans, 0, 500000, 5, 10);
    const int32_t foreign = takeAt(q->GetLoanList(), 0, 7000, 5, 10);

    ScopedCaptureLogger log;
    loans.RepayLoan(*p, 42, false);
    EXPECT_TRUE(log->contains("Player 0 (Ann) attempted to repay a loan but no such loan was found."));
    loans.PayOffLoan(*p, q->GetLoanList().FindLoan(foreign), false);
    EXPECT_TRUE(
        log->contains("attempted to repay a loan but the loan was not found in that player's loan table."));
    EXPECT_EQ(loans.GetLoanCount(), 2);
    EXPECT_EQ(q->GetLoanList().GetLoanCount(), 1);
    EXPECT_EQ(p->GetCash(), 3000000);

    loans.RepayLoan(*p, a, false);
    EXPECT_EQ(p->GetCash(), 2000000);
    EXPECT_EQ(loans.GetTotalDebt(), 500000);
    EXPECT_EQ(p->GetYearlyLedger().GetValue(0, 9), 1000000);
    EXPECT_EQ(tickerTexts(), (std::vector<std::string>{"Repaid $1.00 million"}));
    loans.RepayLoan(*p, b, true);
    EXPECT_EQ(loans.GetLoanCount(), 0);
    EXPECT_EQ(loans.GetTotalDebt(), 0);
    EXPECT_TRUE(tickerTexts().empty());
}

TEST_F(Loans, AnInterestPassChargesEachLoanOnceThoughAnEmergencyLoanJoinsTheList)
{
    // Cash just above the floor: the first interest payment takes cash below it and a five-year
    // emergency loan, due before the others, lands at the head of the list.
    CPlayer* p = addPlayer(PLAYER_KIND_HUMAN, -999000);
    CLoanList& loans = p->GetLoanList();
    takeAt(loans, 0, 4800000, 10, 20); // 40,000 a month, 10,000 a week
    takeAt(loans, 0, 2400000, 10, 20); // 5,000 a week
    p->m_iNetCashFlow = 2000000;       // a borrowing limit of 15,000,000 however deep the debt

    EXPECT_EQ(loans.PayInterest(*p), 15000);
    ASSERT_EQ(loans.GetLoanCount(), 3);
    EXPECT_EQ(loans.GetFirstDueLoan(false)->m_iTerm, 5);
    EXPECT_EQ(loans.GetFirstDueLoan(false)->m_iAmount, 1009000); // the shortfall, rounded up to thousands
    EXPECT_EQ(p->GetCash(), -999000 - 15000 + 1009000);
    EXPECT_FALSE(p->IsInBankruptcy());
}

TEST_F(Loans, AnInterestPassStopsWhenThePaymentBankruptsTheBorrower)
{
    CPlayer* p = addPlayer(PLAYER_KIND_HUMAN, -999000);
    CPlayer* lender = addPlayer(PLAYER_KIND_COMPUTER, 0, "Bob");
    CLoanList& loans = p->GetLoanList();
    takeAt(loans, 0, 4800000, 10, 20, lender->GetPlayerId());
    takeAt(loans, 0, 2400000, 10, 20, lender->GetPlayerId());

    EXPECT_EQ(loans.PayInterest(*p), 10000);
    EXPECT_TRUE(p->IsInBankruptcy());
    EXPECT_EQ(lender->GetCash(), 0);
}

} // namespace
