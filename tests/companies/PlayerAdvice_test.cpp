// What a company's figures advise its computer player: whether dividends can be paid at all, and
// the chance of bankruptcy from the months of cash left against a monthly loss.
#include "tests/companies/PlayerFixture.h"
#include "tests/support/ScopedGameScenario.h"

#include <cstdint>

using namespace player_test;

namespace
{

using PlayerAdvice = CompanyTest;

TEST_F(PlayerAdvice, DividendsAreAdvisedOnlyWhileTheyCanBePaid)
{
    CPlayer* ann = addPlayer(PLAYER_KIND_HUMAN, 1000000);
    CPlayer* line = addPlayer(PLAYER_KIND_SHORTLINE, 1000000, "Line");
    CPlayer* gone = addPlayer(PLAYER_KIND_COMPUTER, 1000000, "Gone");
    gone->m_bOutOfGame = true;
    EXPECT_EQ(ann->GetDividendAdvice(), 1);
    EXPECT_EQ(line->GetDividendAdvice(), 0);
    EXPECT_EQ(gone->GetDividendAdvice(), 0);

    ScopedCaptureLogger log;
    ScopedGameScenario scenario;
    ASSERT_EQ(scenario.read("[General]\nPrestigeForDividends=0\n"), 0);
    EXPECT_EQ(ann->GetDividendAdvice(), 0);
}

TEST_F(PlayerAdvice, BankruptcyOddsFallWithTheWholeMonthsOfCashLeft)
{
    struct Case
    {
        int64_t cash, flow;
        int32_t odds;
    };
    CPlayer* p = addPlayer(PLAYER_KIND_COMPUTER);
    for (const Case& c : {
             Case{0, -1, 100},                // no cash left
             Case{-500000, -100000, 100},     // in debt
             Case{99999, -100000, 100},       // not a whole month
             Case{100000, -100000, 92},       // one month: 100 - 100 / 12
             Case{1000000, -300000, 75},      // three months
             Case{650000, -100000, 50},       // six months
             Case{1100000, -100000, 9},       // eleven months
             Case{1200000, -100000, 0},       // a year
             Case{90000000, -100000, 0},      // more than a year
             Case{0, 0, 0},                   // no loss
             Case{-1000000, 50000, 0},        // in debt but earning
             Case{INT64_MAX, INT64_MIN, 100}, // the extremes do not overflow
             Case{INT64_MAX, -1, 0},
         })
    {
        p->SetCash(c.cash);
        p->m_iNetCashFlow = c.flow;
        EXPECT_EQ(p->GetBankruptcyOdds(), c.odds) << c.cash << " against " << c.flow;
    }
}

TEST_F(PlayerAdvice, NoBankruptcyOddsOutOfTheGameOrForTheShortline)
{
    CPlayer* line = addPlayer(PLAYER_KIND_SHORTLINE);
    CPlayer* gone = addPlayer(PLAYER_KIND_COMPUTER, 0, "Gone");
    gone->m_bOutOfGame = true;
    for (CPlayer* p : {line, gone})
    {
        p->m_iNetCashFlow = -100000;
        EXPECT_EQ(p->GetBankruptcyOdds(), 0) << p->GetName();
    }
}

} // namespace
