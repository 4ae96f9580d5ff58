// A company's calendar: the weekly payout of cargo revenue and the four weeks' cash flow, the
// monthly upkeep estimate and its weekly payment into the ledger categories, due loans repaid,
// refinanced or ending in bankruptcy, the dividend points table and its streaks, the bankruptcy
// tests, entering bankruptcy with its disposal, settlement or foreclosure and penalty, leaving it,
// leaving the game, and the requests that set the dividend level and enter or leave bankruptcy.
#include "companies/Auction.h"
#include "companies/Scenario.h"
#include "engine/ActionQueue.h"
#include "engine/EngineThread.h"
#include "engine/TimedEffect.h"
#include "lib/ByteOrder.h"
#include "tests/companies/PlayerFixture.h"
#include "tests/support/ScopedGameScenario.h"

#include <cstring>
#include <filesystem>
#include <string>

using namespace player_test;

namespace
{

constexpr int32_t kYear1850 = 50 * 1440;

// The texts the periodic work puts on the ticker and gives as reasons, added to the company texts
// that the company fixture has just loaded afresh.
void LoadPeriodicStrings()
{
    TempDir dir;
    WriteWholeFile(dir.file("strings.tbl"),
                   "TickerBankruptcyForced = RRNAME (PLAYER) is forced into bankruptcy\n"
                   "TickerBankruptcyFatal = RRNAME (PLAYER) is out of business\n"
                   "TickerBankruptcyVoluntary = RRNAME (PLAYER) declares bankruptcy\n"
                   "TickerExitBankruptcyVoluntary = RRNAME (PLAYER) leaves bankruptcy\n"
                   "TickerExitBankruptcyInvoluntary = RRNAME (PLAYER) emerges from bankruptcy\n"
                   "TickerPlayerOutOfGame = PLAYER is out of the game\n"
                   "TickerDividendsCantAfford = Dividends cut\n"
                   "TickerEmergencyLoanRefinance = Refinanced COST for TIME years at RATE%\n"
                   "PlayerCantEnterBankruptcyNoAssets = No assets\n"
                   "PlayerCantEnterBankruptcyTooEarly = Too early\n"
                   "PlayerCantEnterBankruptcyTooMuchCash = Cash lasts COUNT years\n");
    ScopedCaptureLogger quiet;
    theStringTable.LoadStringTable(dir.file("strings.tbl").c_str());
}

class Periodic : public CompanyTest
{
protected:
    void SetUp() override
    {
        CompanyTest::SetUp();
        LoadPeriodicStrings();
        m_savedFatal = GetGame().GetGameOptions().BankruptcyIsFatal;
        GetGame().GetGameOptions().BankruptcyIsFatal = 0;
        GetGame().m_iEngineState = ENGINE_RUNNING;
        GetGame().m_iSessionKind = SESSION_SINGLE;
        GetGame().m_iShortlinePlayer = -1;
        // Round upkeep figures: a working locomotive 48,000 a year, an idle one 9,600, each type at
        // its full maintenance; a city served 9,600 a year; track only its terrain figure.
        CEngineOptions& options = GetGame().GetEngineOptions();
        options.nTrainMaintenanceMultiplier_InService = 48000;
        options.nTrainMaintenanceMultiplier_InPool = 9600;
        options.nLocoMaintMultiplier = 100;
        for (int type = 0; type < 2; ++type)
            GetGame().GetLocoType(type)->m_iMaintenancePercent = 100;
        options.nStationAnnualMaint = 9600;
        options.nTrackAnnualMaintPerMile = 0;
        ClearScenario();
    }
    void TearDown() override
    {
        GetGame().GetGameOptions().BankruptcyIsFatal = m_savedFatal;
        GetGame().m_iSessionKind = SESSION_NONE;
        GetGame().m_iShortlinePlayer = -1;
        ClearScenario();
        CompanyTest::TearDown();
    }
    static void ClearScenario()
    {
        ScopedCaptureLogger quiet;
        CScenario empty;
        GetGame().GetScenario()->Assign(empty);
    }
    static void at(int32_t time) { GetGame().m_iGameTime = (uint32_t)time; }

    // A finished segment of no length whose month costs its terrain figure alone.
    static CTrackSegment* addTrack(int owner, int32_t monthlyCost, int32_t value = 0)
    {
        CTrackSegment* segment = addSegment(owner, 0, true, value);
        segment->m_iTerrainMaintenanceBase = monthlyCost;
        segment->GetOwnerPlayer()->AddSegment(segment);
        return segment;
    }
    // A segment just surveyed: nothing of it built.
    static CTrackSegment* addSurvey(int owner)
    {
        CTrackSegment* segment = addSegment(owner, 10, false, 100000, 5000);
        segment->GetOwnerPlayer()->AddSegment(segment);
        return segment;
    }
    static void putLocos(CTrackSegment* segment, int cargoClass, int type, int count)
    {
        segment->GetSlots()[cargoClass].m_iType = (int16_t)type;
        segment->GetSlots()[cargoClass].m_iCount = (int16_t)count;
    }
    // The monthly ledger's cargo revenue: the amount in each of the months before the time.
    static void earnMonths(CPlayer* p, int32_t time, int months, int64_t amount)
    {
        for (int k = months; k >= 1; --k)
            p->GetMonthlyLedger().AddEntry(LedgerCategory::CargoRevenuePaid, amount, time - 120 * k);
    }
    // The request posted to the engine, or null.
    static CPacket* popRequest() { return GetApp().GetRequestQueue().Pop(); }

    int32_t m_savedFatal = 0;
};

// ---------------------------------------------------------------------------------------------
// Weekly and monthly work

TEST_F(Periodic, TheWeeklyWorkPaysOutThePendingRevenueOnce)
{
    CPlayer* p = addPlayer(PLAYER_KIND_HUMAN, 1000);
    at(kYear1850 + 300);
    p->ReceiveCashIncome(12300, IncomeKind::DeliverCargo);
    p->ReceiveCashIncome(4500, IncomeKind::DeliverCargo);
    EXPECT_EQ(p->GetCash(), 1000);
    at(kYear1850 + 330);
    p->DoPeriodicWork(kYear1850 + 330);
    EXPECT_EQ(p->GetCash(), 17800);
    EXPECT_EQ(p->GetPendingRevenue(), 0);
    EXPECT_EQ(p->GetMonthlyLedger().GetValue(kYear1850 + 330, LedgerCategory::CargoRevenuePaid), 16800);
    EXPECT_EQ(p->GetYearlyLedger().GetValue(kYear1850 + 330, LedgerCategory::CargoRevenuePaid), 16800);
    at(kYear1850 + 360);
    p->DoPeriodicWork(kYear1850 + 360);
    EXPECT_EQ(p->GetCash(), 17800);

    // A company out of the game is paid nothing.
    CPlayer* gone = addPlayer(PLAYER_KIND_HUMAN, 0, "Bob");
    gone->ReceiveCashIncome(5000, IncomeKind::DeliverCargo);
    gone->RemoveFromGame(false);
    gone->m_iPendingRevenue = 5000;
    gone->DoPeriodicWork(kYear1850 + 360);
    EXPECT_EQ(gone->GetCash(), 0);
}

TEST_F(Periodic, TheWeekEndsTheCompanysExpiredEffectsAndLeavingTheGameEndsTheRest)
{
    CPlayer* p = addPlayer(PLAYER_KIND_HUMAN, 1000);
    at(kYear1850);
    p->ApplyTimedEffect(new CTimedEffect(1.0f, TimedEffectKind::FinancialPanic, 0, kYear1850 + 60, false));
    ASSERT_TRUE(p->IsInFinancialPanic());
    at(kYear1850 + 30);
    p->DoPeriodicWork(kYear1850 + 30);
    EXPECT_TRUE(p->IsInFinancialPanic());
    at(kYear1850 + 60);
    p->DoPeriodicWork(kYear1850 + 60);
    EXPECT_FALSE(p->IsInFinancialPanic());

    p->ApplyTimedEffect(new CTimedEffect(1.0f, TimedEffectKind::FinancialPanic, 0, kYear1850 + 900, false));
    p->RemoveFromGame(false);
    EXPECT_FALSE(p->IsInFinancialPanic());
    EXPECT_EQ(p->GetEffectList()->GetCount(), 0);
}

TEST_F(Periodic, TheNetCashFlowCountsTheFourWeeksBeforeThisOne)
{
    CPlayer* p = addPlayer(PLAYER_KIND_HUMAN, 0);
    const int32_t t = kYear1850;
    at(t);
    p->ReceiveCashIncome(100000, IncomeKind::Misc); // five weeks back: gone from the ledger
    at(t + 30);
    p->ReceiveCashIncome(20000, IncomeKind::Misc);
    at(t + 60);
    p->PayCashExpense(5000, ExpenseKind::Misc);
    at(t + 120);
    p->ReceiveCashIncome(3000, IncomeKind::Misc);
    at(t + 150);
    p->ReceiveCashIncome(70000, IncomeKind::Misc); // this week's
    p->DoPeriodicWork(t + 150);
    EXPECT_EQ(p->GetNetCashFlow(), 18000);
}

// The shipped main ini's upkeep figures: a locomotive costs 10,000 a year at work and 2,500 idle
// before its type's percent, a city served 12,000 a year. Type 0 is the Grasshopper (upkeep 60
// percent, price 20 percent of 100,000, traded in at 20 percent), type 1 the Bogie (65 percent).
std::string ShippedIniPath()
{
    return (std::filesystem::path(__FILE__).parent_path().parent_path().parent_path() / "data" / "GameData" /
            "zelto.ini")
        .string();
}

// Three Grasshoppers: one idle, one on finished track, one on track still surveyed; two cities
// served; finished track of 4,000 and 800 a month (no length, so only their terrain figure), the
// second with a manager at 2,000.
class Upkeep : public Periodic
{
protected:
    void SetUp() override
    {
        Periodic::SetUp();
        CEngineOptions::Copy(m_savedOptions, GetGame().GetEngineOptions());
        {
            ScopedCaptureLogger quiet;
            ASSERT_EQ(GetGame().GetEngineOptions().ReadFromIni(ShippedIniPath().c_str()), 0);
        }
        ASSERT_EQ(GetGame().GetLocoType(0)->m_strName, "0-4-0 Grasshopper");
        ASSERT_EQ(GetGame().GetLocoType(1)->m_strName, "4-2-0 Bogie");
        p = addPlayer(PLAYER_KIND_HUMAN, 1000000);
        p->m_ownedLocos[0] = 3;
        p->m_idleLocos[0] = 1;
        CTrackSegment* main = addTrack(0, 4000);
        putLocos(main, 1, 0, 1);
        CTrackSegment* branch = addTrack(0, 800);
        branch->m_bManager = 1;
        branch->m_iManagerCost = 2000;
        CTrackSegment* survey = addSurvey(0);
        putLocos(survey, 0, 0, 1);
        survey->m_bManager = 1;
        survey->m_iManagerCost = 5000; // not paid while unfinished
        for (const char* name : {"Alton", "Byford"})
            addCity(name, 0, 0)->SetHQ(0, true);
        addCity("Carrow", 0, 0); // not served
        month = kYear1850 + 240;
        at(month);
    }
    void TearDown() override
    {
        CEngineOptions::Copy(GetGame().GetEngineOptions(), m_savedOptions);
        Periodic::TearDown();
    }

    CPlayer* p = nullptr;
    int32_t month = 0;
    CEngineOptions m_savedOptions;
};

TEST_F(Upkeep, TheMonthlyWorkSetsTheWeeksUpkeepAndTheWeekPaysItIntoItsCategories)
{
    p->DoMonthlyWork(month);
    // Locomotives: one at work, two idle (the one on unfinished track among them), at 60 percent:
    // (10,000 + 2 x 2,500) x 60 / 100 = 9,000 a year, 187 a week. Stations 2 x 12,000 / 48; track
    // 4,800 / 4; managers 2,000 / 4.
    EXPECT_EQ(p->GetWeeklyLocoMaintenance(), 187);
    EXPECT_EQ(p->GetWeeklyStationMaintenance(), 500);
    EXPECT_EQ(p->GetWeeklyTrackMaintenance(), 1200);
    EXPECT_EQ(p->GetWeeklyManagerCost(), 500);

    p->DoPeriodicWork(month);
    EXPECT_EQ(p->GetCash(), 1000000 - 2387);
    const CLedger& m = p->GetMonthlyLedger();
    // The ledger keeps hundreds.
    EXPECT_EQ(m.GetValue(month, 2), 200);  // MaintainTrain
    EXPECT_EQ(m.GetValue(month, 4), 500);  // MaintainStation
    EXPECT_EQ(m.GetValue(month, 7), 1200); // MaintainTrack
    EXPECT_EQ(m.GetValue(month, 54), 500); // MaintainManager
    EXPECT_EQ(p->GetYearlyLedger().GetValue(month, 7), 1200);
    EXPECT_EQ(p->GetWeeklyLedger().GetValue(0, 1), 2387);

    // The balance sheet of the month: three Grasshoppers worth 4,000 each.
    EXPECT_EQ(m.GetValue(month, LedgerCategory::CitiesServed), 2);
    EXPECT_EQ(m.GetValue(month, LedgerCategory::SegmentCount), 3);
    EXPECT_EQ(m.GetValue(month, LedgerCategory::LocoCount), 3);
    EXPECT_EQ(m.GetValue(month, LedgerCategory::TrainWorth), 12000);
    EXPECT_EQ(m.GetValue(month, LedgerCategory::CashThousands), 1000);
}

TEST_F(Upkeep, LocomotivesCostTheirTypesPercentOfTheYearlyRatesAndTheScenariosMultiple)
{
    struct Case
    {
        int type;
        int owned, idle;
        int multiple; // CostMultipleForLocoMaint
        int64_t weekly;
    } cases[] = {
        // The fixture's three alone.
        {0, 0, 0, 100, 187},
        // A Grasshopper at work costs 6,000 a year: 125 a week more.
        {0, 1, 0, 100, 312},
        // An idle Bogie: 2,500 x 65 / 100 = 1,625 a year; with 9,000 of Grasshoppers, 221 a week.
        {1, 1, 1, 100, 221},
        // A 2-8-8-2 Articulated at work: 10,000 x 180 / 100 = 18,000 a year.
        {13, 1, 0, 100, 562},
        // The scenario doubles locomotive upkeep: 18,000 a year.
        {0, 0, 0, 200, 375},
        // And halves it: 4,500.
        {0, 0, 0, 50, 93},
    };
    ASSERT_EQ(GetGame().GetLocoType(13)->m_strName, "2-8-8-2 Articulated");
    for (const Case& c : cases)
    {
        ScopedGameScenario scenario("[General]\nCostMultipleForLocoMaint=" + std::to_string(c.multiple) +
                                    "\n");
        ASSERT_EQ(scenario.code(), 0);
        p->m_ownedLocos[(size_t)c.type] += c.owned;
        p->m_idleLocos[(size_t)c.type] += c.idle;
        p->PayTrainMaintenance(month, false, true);
        EXPECT_EQ(p->GetWeeklyLocoMaintenance(), c.weekly) << c.type << " " << c.multiple;
        p->m_ownedLocos[(size_t)c.type] -= c.owned;
        p->m_idleLocos[(size_t)c.type] -= c.idle;
    }
}

TEST_F(Upkeep, InBankruptcyTrainsPayHalfTrackAndStationsAQuarterAndManagersInFull)
{
    p->DoMonthlyWork(month);
    p->m_bInBankruptcy = true;
    p->DoPeriodicWork(month);
    // 93 for the trains, 125 for the stations, 300 for the track, 500 for the managers.
    EXPECT_EQ(p->GetCash(), 1000000 - 1018);
    const CLedger& m = p->GetMonthlyLedger();
    EXPECT_EQ(m.GetValue(month, 2), 100);
    EXPECT_EQ(m.GetValue(month, 4), 100);
    EXPECT_EQ(m.GetValue(month, 7), 300);
    EXPECT_EQ(m.GetValue(month, 54), 500);
}

TEST_F(Upkeep, WithoutATimeTheMonthSetsNoUpkeepAndAnOwnedCountBelowTheIdleIsRaised)
{
    p->DoMonthlyWork(month);
    p->DoMonthlyWork(-1);
    EXPECT_EQ(p->GetWeeklyLocoMaintenance(), 0);
    EXPECT_EQ(p->GetWeeklyStationMaintenance(), 0);
    EXPECT_EQ(p->GetWeeklyTrackMaintenance(), 0);
    EXPECT_EQ(p->GetWeeklyManagerCost(), 0);

    // Two idle Bogies that the books counted as one: 2 x 2,500 x 65 / 100 = 3,250 a year more.
    p->m_ownedLocos[1] = 1;
    p->m_idleLocos[1] = 2;
    p->PayTrainMaintenance(month, false, true);
    EXPECT_EQ(p->GetOwnedCount(1), 2);
    EXPECT_EQ(p->GetWeeklyLocoMaintenance(), (9000 + 3250) / 48);
}

TEST_F(Periodic, AnOverdraftCostsTheBorrowingRateAndTwoPointsAMonth)
{
    CPlayer* p = addPlayer(PLAYER_KIND_HUMAN, -600000);
    at(kYear1850 + 120);
    ASSERT_EQ(p->GetBorrowingRate(), 8); // prime 5, rating B
    p->DoMonthlyWork(kYear1850 + 120);
    EXPECT_EQ(p->GetMonthlyLedger().GetValue(kYear1850 + 120, 8), 5000);
    EXPECT_EQ(p->GetCash(), -605000);
}

TEST_F(Periodic, ProfitableMonthsCountTheMonthsThatEarnedMoreThanTheySpent)
{
    CPlayer* p = addPlayer(PLAYER_KIND_HUMAN, 1000);
    const int32_t t = kYear1850 + 600;
    p->m_iProfitableMonths = 4;
    p->GetMonthlyLedger().AddEntry(LedgerCategory::CargoRevenuePaid, (int64_t)20000, t - 120);
    p->GetMonthlyLedger().AddEntry(54, (int64_t)19900, t - 120);
    at(t);
    p->DoMonthlyWork(t);
    EXPECT_EQ(p->GetProfitableMonths(), 5);

    p->GetMonthlyLedger().AddEntry(LedgerCategory::CargoRevenuePaid, (int64_t)20000, t);
    p->GetMonthlyLedger().AddEntry(12, (int64_t)20000, t);
    at(t + 120);
    p->DoMonthlyWork(t + 120);
    EXPECT_EQ(p->GetProfitableMonths(), 0);

    // The clock calls on the last tick of the month that ends: that month is judged.
    p->GetMonthlyLedger().AddEntry(LedgerCategory::CargoRevenuePaid, (int64_t)5000, t + 120);
    at(t + 239);
    p->DoMonthlyWork(t + 239);
    EXPECT_EQ(p->GetProfitableMonths(), 1);
}

// ---------------------------------------------------------------------------------------------
// Due loans

TEST_F(Periodic, ADueLoanThatFitsCashIsRepaid)
{
    CPlayer* p = addPlayer(PLAYER_KIND_HUMAN, 0);
    at(kYear1850);
    int32_t id = -1;
    ASSERT_EQ(p->AddLoan(1000000, 6, 1, kLenderBank, &id, true), PLAYER_OK);
    p->SetCash(900000); // 1,000,000 is within cash and 200,000 of credit
    at(kYear1850 + 1440);
    p->PayDueLoans(kYear1850 + 1440, true);
    EXPECT_EQ(p->GetLoanCount(), 0);
    EXPECT_EQ(p->GetLoanList().GetTotalDebt(), 0);
    EXPECT_EQ(p->GetCash(), 900000 - 1250 - 1000000);
    EXPECT_EQ(p->GetMonthlyLedger().GetValue(0, 9), 1000000);
    EXPECT_FALSE(p->IsInBankruptcy());

    // Without pay the pass does nothing.
    ASSERT_EQ(p->AddLoan(500000, 6, 1, kLenderBank, &id, true), PLAYER_OK);
    at(kYear1850 + 2880);
    p->PayDueLoans(kYear1850 + 2880, false);
    EXPECT_EQ(p->GetLoanCount(), 1);
}

TEST_F(Periodic, ADueLoanThatCannotBePaidIsRefinancedAPointOrTwoAboveTheBorrowingRate)
{
    struct Case
    {
        int64_t netCashFlow;
        int32_t rate; // 8 now, one more, one more again when the amount could not be borrowed
    };
    for (const Case& c : {Case{200000, 9}, Case{50000, 10}})
    {
        SCOPED_TRACE(c.netCashFlow);
        players().RemoveAll();
        players().Initialize(kMaxPlayers + 1, kColors, kLogos);
        GetTickerList().Clear();
        CPlayer* p = addPlayer(PLAYER_KIND_HUMAN, 0);
        at(kYear1850);
        int32_t id = -1;
        ASSERT_EQ(p->AddLoan(1000000, 6, 5, kLenderBank, &id, true), PLAYER_OK);
        p->SetCash(100000);
        p->m_iNetCashFlow = c.netCashFlow;
        const int32_t due = kYear1850 + 5 * 1440;
        at(due);
        p->PayDueLoans(due, true);
        ASSERT_EQ(p->GetLoanCount(), 1);
        LoanInfo loan;
        ASSERT_TRUE(p->GetNextDueLoanInfo(loan));
        EXPECT_NE(loan.loanId, id);
        EXPECT_EQ(loan.amount, 1000000);
        EXPECT_EQ(loan.rate, c.rate);
        EXPECT_EQ(loan.term, 5);
        EXPECT_EQ(loan.dueTime, due + 5 * 1440);
        EXPECT_EQ(loan.defaultStatus, 0);
        EXPECT_EQ(p->GetLoanList().GetTotalDebt(), 1000000);
        EXPECT_EQ(p->GetCash(), 100000 - 1250);
        EXPECT_FALSE(p->IsInBankruptcy());
        EXPECT_EQ(tickerTexts(), (std::vector<std::string>{"Refinanced $1.00 million for 5 years at " +
                                                           std::to_string(c.rate) + "%"}));
    }
}

TEST_F(Periodic, ADueLoanWithNeitherCashNorCashFlowForcesBankruptcy)
{
    theDebugOptions.TRACE_BANKRUPTCY = 1;
    CPlayer* p = addPlayer(PLAYER_KIND_HUMAN, 0);
    at(kYear1850);
    int32_t id = -1;
    ASSERT_EQ(p->AddLoan(1000000, 6, 5, kLenderBank, &id, true), PLAYER_OK);
    p->SetCash(0);
    at(kYear1850 + 5 * 1440);
    ScopedCaptureLogger log;
    p->PayDueLoans(kYear1850 + 5 * 1440, true);
    EXPECT_TRUE(p->IsInBankruptcy());
    EXPECT_EQ(p->GetLoanCount(), 0);
    EXPECT_EQ(p->GetCash(), 0); // the week's interest took it below 0
    EXPECT_EQ(log->count("ForceBankruptcy on player 0 (Ann, new company) because: failed to repay loan of "
                         "1000000 due 1855/0 and could not get a new loan to cover it"),
              1);
}

TEST_F(Periodic, ALoanWhosePrincipalForcesBankruptcyIsStillDeleted)
{
    // No offers: the company has no assets and no cash flow. Repaying takes cash 1,500,000 below 0.
    CPlayer* p = addPlayer(PLAYER_KIND_HUMAN, 0);
    at(kYear1850);
    p->GetLoanList().AddLoan(1000000, 6, 5, kLenderBank);
    p->GetLoanList().AddLoan(2000000, 6, 10, kLenderBank);
    p->SetCash(-500000);
    LoanInfo first;
    ASSERT_TRUE(p->GetNextDueLoanInfo(first));
    EXPECT_EQ(p->RepayLoan(first.loanId, false), PLAYER_OK);
    EXPECT_TRUE(p->IsInBankruptcy());
    EXPECT_EQ(p->GetLoanCount(), 0);
    EXPECT_EQ(p->GetLoanList().GetTotalDebt(), 0);
    EXPECT_EQ(p->GetCash(), 0);
    EXPECT_EQ(p->GetMonthlyLedger().GetValue(0, 9), 1000000);
    // The sanitizer's leak check sees the repaid loan freed.
}

// ---------------------------------------------------------------------------------------------
// Dividends

TEST_F(Periodic, DividendPointsAndStreaksFollowTheTable)
{
    const int32_t expected[4][6] = {
        {0, 0, 0, 0, 0, 0},
        {1, 2, 3, 4, 4, 4},
        {2, 3, 4, 5, 6, 6},
        {3, 4, 6, 8, 10, 10},
    };
    for (int level = 0; level < 4; ++level)
        for (int streak = 0; streak < 6; ++streak)
            EXPECT_EQ(CPlayer::GetDividendPoints(level, streak), expected[level][streak]) << level << streak;
    EXPECT_EQ(CPlayer::GetDividendPercent(3), 20);
    EXPECT_EQ(CPlayer::GetDividendPercent(4), 0);

    struct Case
    {
        int32_t from, streak, to, converted;
    };
    const Case cases[] = {
        {3, 0, 2, 0},               // nothing paid at the old level carries nothing over
        {1, 0, 3, 0}, {0, 3, 2, 0}, // from level 0 the streak starts again
        {3, 2, 2, 2},               // last paid 4 points: level 2 pays 4 from its third column
        {3, 4, 2, 4},               // last paid 8: level 2 never pays 8, so its last column
        {3, 5, 1, 4}, {1, 4, 3, 1}, // 4 points at level 1; level 3 pays 4 in its second column
        {1, 3, 3, 0},               // 3 points at level 1; level 3 pays 3 in its first
        {2, 1, 1, 1}, {2, 3, 0, 4}, {1, 1, 0, 4}, {3, 0, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CPlayer::ConvertDividendStreak(c.from, c.streak, c.to), c.converted)
            << c.from << " " << c.streak << " " << c.to;
}

TEST_F(Periodic, TheYearsDividendIsPaidAtTheLevelCashAllowsAndEarnsPoints)
{
    struct Case
    {
        const char* name;
        int32_t level, streak;
        int64_t cash;
        int32_t paidLevel;
        int64_t dividend;
        int32_t points, streakAfter;
    };
    // Revenue of 100,000 in each of the last twelve months.
    const Case cases[] = {
        {"level 3, first year", 3, 0, 1000000, 3, 240000, 3, 1},
        {"level 3, long streak", 3, 4, 1000000, 3, 240000, 10, 4},
        {"level 1, third year", 1, 2, 0, 1, 60000, 3, 3},
        {"cut to 10 %, streak 0", 3, 0, 0, 2, 120000, 2, 1},
        {"cut to 10 %, streak 2", 3, 2, 0, 2, 120000, 4, 3},
        {"cut to 10 %, streak 4", 3, 4, -50000, 2, 120000, 6, 4},
        {"cut to nothing", 1, 3, -200000, 0, 0, 0, 4},
    };
    const int32_t year = kYear1850 + 1440;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        players().RemoveAll();
        players().Initialize(kMaxPlayers + 1, kColors, kLogos);
        GetTickerList().Clear();
        DrainUpdates();
        CPlayer* p = addPlayer(PLAYER_KIND_HUMAN, c.cash);
        earnMonths(p, year, 12, 100000);
        p->m_iDividendLevel = c.level;
        p->m_iDividendStreak = c.streak;
        at(year);
        p->DoAnnualWork(year);
        EXPECT_EQ(p->GetDividendLevel(), c.paidLevel);
        EXPECT_EQ(p->GetCash(), c.cash - c.dividend);
        EXPECT_EQ(p->GetYearlyLedger().GetValue(year, 11), c.dividend);
        EXPECT_EQ(p->GetPoints(), c.points);
        EXPECT_EQ(p->GetDividendStreak(), c.streakAfter);
        const bool cut = c.paidLevel != c.level;
        EXPECT_EQ(tickerTexts(),
                  cut ? std::vector<std::string>{"Dividends cut"} : std::vector<std::string>{});
        std::vector<int> ids = updateIds();
        EXPECT_EQ(std::count(ids.begin(), ids.end(), kUpdateDividendLevel), cut ? 1 : 0);
    }

    // On the last tick of December, as the clock calls it, the year's twelve months count.
    players().RemoveAll();
    players().Initialize(kMaxPlayers + 1, kColors, kLogos);
    CPlayer* p = addPlayer(PLAYER_KIND_HUMAN, 1000000);
    earnMonths(p, year, 12, 100000);
    p->m_iDividendLevel = 3;
    at(year - 1);
    p->DoAnnualWork(year - 1);
    EXPECT_EQ(p->GetCash(), 1000000 - 240000);
}

TEST_F(Periodic, NoDividendIsPaidWithoutRecentIncomeAtLevelZeroOrWithoutPrestigeForDividends)
{
    const int32_t year = kYear1850 + 1440;
    CPlayer* quiet = addPlayer(PLAYER_KIND_HUMAN, 1000000);
    quiet->GetMonthlyLedger().AddEntry(LedgerCategory::CargoRevenuePaid, (int64_t)900000, year - 120 * 8);
    quiet->m_iDividendLevel = 3;
    CPlayer* none = addPlayer(PLAYER_KIND_HUMAN, 1000000, "Bob");
    earnMonths(none, year, 12, 100000);
    at(year);
    quiet->DoAnnualWork(year);
    none->DoAnnualWork(year);
    EXPECT_EQ(quiet->GetCash(), 1000000);
    EXPECT_EQ(none->GetCash(), 1000000);

    none->m_iDividendLevel = 2;
    ScopedCaptureLogger log;
    ScopedGameScenario scenario;
    ASSERT_EQ(scenario.read("[General]\nPrestigeForDividends=0\n"), 0);
    none->DoAnnualWork(year);
    EXPECT_EQ(none->GetCash(), 1000000);
    EXPECT_EQ(none->GetTenYearDividendPoints(), 0);
}

TEST_F(Periodic, TenYearsOfTopDividendsStartFromTheStreakConvertedToThatLevel)
{
    CPlayer* p = addPlayer();
    struct Case
    {
        int32_t level, streak, points;
    };
    for (const Case& c : {Case{0, 3, 4 + 6 + 8 + 70}, Case{3, 0, 88}, Case{1, 2, 88}, Case{3, 2, 6 + 8 + 80},
                          Case{3, 4, 100}, Case{2, 4, 8 + 90}})
    {
        p->m_iDividendLevel = c.level;
        p->m_iDividendStreak = c.streak;
        EXPECT_EQ(p->GetTenYearDividendPoints(), c.points) << c.level << " " << c.streak;
    }
}

// ---------------------------------------------------------------------------------------------
// Bankruptcy

TEST_F(Periodic, WhoMayGoBankrupt)
{
    struct Case
    {
        const char* name;
        uint8_t kind;
        int64_t cash, debt, lastYearsUpkeep;
        int locos;
        bool recent;
        bool may;
        const char* reason;
    };
    const Case cases[] = {
        {"shortline", PLAYER_KIND_SHORTLINE, -100, 0, 0, 1, false, false, ""},
        {"no assets", PLAYER_KIND_HUMAN, 0, 500000, 0, 0, false, false, "No assets"},
        {"bankrupt lately", PLAYER_KIND_HUMAN, -100, 0, 0, 1, true, false, "Too early"},
        {"debt 130 % of assets", PLAYER_KIND_HUMAN, 1000000, 1300000, 0, 0, false, true, ""},
        {"debt 120 % of assets", PLAYER_KIND_HUMAN, 1000000, 1200000, 0, 0, false, false,
         "Cash lasts 2 years"},
        {"cash below 0", PLAYER_KIND_HUMAN, -10, 0, 0, 1, false, true, ""},
        {"two years of losses", PLAYER_KIND_HUMAN, 100000, 0, 60000, 0, false, true, ""},
        {"a year and a half", PLAYER_KIND_HUMAN, 120000, 0, 60000, 0, false, false, "Cash lasts 2 years"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        players().RemoveAll();
        players().Initialize(kMaxPlayers + 1, kColors, kLogos);
        CPlayer* p = addPlayer(c.kind, c.cash);
        if (c.debt > 0) p->GetLoanList().AddLoan(c.debt, 6, 10, kLenderBank);
        p->m_ownedLocos[0] = c.locos;
        if (c.recent) p->GetCreditRatingObject().AddModifier(CREDIT_MOD_BANKRUPTCY, -1, 5000);
        at(kYear1850);
        p->GetYearlyLedger().AddEntry(7, c.lastYearsUpkeep, kYear1850);
        at(kYear1850 + 1440);
        p->GetYearlyLedger().AddEntry(7, (int64_t)0, kYear1850 + 1440);
        std::string reason;
        EXPECT_EQ(p->CanGoBankrupt(&reason), c.may);
        EXPECT_EQ(reason, c.reason);
    }
}

TEST_F(Periodic, VoluntaryBankruptcyComesAYearAfterTheFoundingAtAMonthStart)
{
    CPlayer* p = addPlayer();
    p->m_tFounded = 130;
    EXPECT_EQ(p->GetBankruptcyAllowedDate(), 1680);
    at(1679);
    EXPECT_FALSE(p->CanDeclareBankruptcy());
    at(1680);
    EXPECT_TRUE(p->CanDeclareBankruptcy());
    GetGame().GetGameOptions().BankruptcyIsFatal = 1;
    EXPECT_FALSE(p->CanDeclareBankruptcy());
}

TEST_F(Periodic, TheBankruptcyPenalty)
{
    struct Case
    {
        const char* name;
        int32_t points, rival;
        int economy;
        bool forced;
        int64_t excessDebt;
        int32_t penalty;
    };
    // The scenario's prestige baseline is 100.
    ScopedCaptureLogger quiet;
    ScopedGameScenario scenario;
    ASSERT_EQ(scenario.read("[General]\nUseGameOptionsCash=1\n"), 0);
    const Case cases[] = {
        {"leading by 40", 100, 60, ECONOMY_STEADY, false, 0, 20 + 15},
        {"leading by 40, forced", 100, 60, ECONOMY_STEADY, true, 0, 20 + 30},
        {"behind, 5 % of 300 above the baseline", 400, 500, ECONOMY_STEADY, false, 0, 15 + 15},
        {"in a depression", 50, 90, ECONOMY_DEPRESSION, false, 0, 5},
        {"in a recession, forced", 50, 90, ECONOMY_RECESSION, true, 0, 20},
        {"forced, 100,000,000 of debt over cash", 50, 90, ECONOMY_STEADY, true, 100000000, 30 + 18},
        {"voluntary, the same debt", 50, 90, ECONOMY_STEADY, false, 100000000, 15},
        {"forced, 16,000,000 over cash", 50, 90, ECONOMY_STEADY, true, 16000000, 30},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        players().RemoveAll();
        players().Initialize(kMaxPlayers + 1, kColors, kLogos);
        EconomyScenarioStart start;
        start.state = c.economy;
        GetEconomy().Reset(&start);
        CPlayer* p = addPlayer(PLAYER_KIND_HUMAN, 1000);
        addPlayer(PLAYER_KIND_COMPUTER, 0, "Bob")->SetPoints(c.rival);
        p->SetPoints(c.points);
        if (c.excessDebt > 0) p->GetLoanList().AddLoan(c.excessDebt + 1000, 6, 10, kLenderBank);
        EXPECT_EQ(p->GetBankruptcyPenalty(c.forced, false), c.penalty);
        EXPECT_EQ(p->GetPoints(), c.points);
        EXPECT_EQ(p->GetBankruptcyPenalty(c.forced, true), c.penalty);
        EXPECT_EQ(p->GetPoints(), c.points - c.penalty);
    }
    // Applied, the penalty is what the company actually loses.
    CPlayer* poor = addPlayer(PLAYER_KIND_HUMAN, 0, "Cy");
    poor->SetPoints(10);
    GetEconomy().Reset(nullptr);
    EXPECT_EQ(poor->GetBankruptcyPenalty(false, false), 15);
    EXPECT_EQ(poor->GetBankruptcyPenalty(false, true), 10);
    EXPECT_EQ(poor->GetPoints(), 0);
}

// A company with 10,000,000 of debt, 3,000,000 of cash (odds of settling 40), finished track and
// a survey; level 2 dividends in their third year; 100 points against a rival's 60.
class Bankruptcy : public Periodic
{
protected:
    void SetUp() override
    {
        Periodic::SetUp();
        p = addPlayer(PLAYER_KIND_HUMAN, 3000000);
        rival = addPlayer(PLAYER_KIND_COMPUTER, 0, "Bob");
        rival->SetPoints(60);
        p->SetPoints(100);
        p->GetLoanList().AddLoan(10000000, 6, 10, kLenderBank);
        track = addTrack(0, 1000, 500000);
        survey = addSurvey(0);
        p->m_iDividendLevel = 2;
        p->m_iDividendStreak = 3;
        now = kYear1850 + 600;
        at(now);
        DrainUpdates();
    }
    // Seeds the engine stream so that its next draw from 1 to 100 is the value.
    static void nextSettlementDraw(int32_t value)
    {
        for (uint32_t seed = 1; seed < 100000; ++seed)
        {
            CRandomGenerator probe("probe");
            probe.Seed(seed);
            if (probe.RandomQuiet(1, 100) == value)
            {
                GetGame().GetEngineRandom().Seed(seed);
                return;
            }
        }
        FAIL() << "no seed draws " << value;
    }

    CPlayer* p = nullptr;
    CPlayer* rival = nullptr;
    CTrackSegment* track = nullptr;
    CTrackSegment* survey = nullptr;
    int32_t now = 0;
};

TEST_F(Bankruptcy, DeclaredAndSettledWithTheBank)
{
    nextSettlementDraw(40);
    ScopedCaptureLogger log;
    p->EnterBankruptcy(false);
    EXPECT_TRUE(
        log->contains("EnterBankruptcy (disposing tracks):  Ann selling Alton to Byford for 0, because "
                      "it is less than 20% complete") ||
        log->contains("because it is less than 20% complete"));
    EXPECT_TRUE(log->contains("EnterBankruptcy (disposing tracks):  player Ann has odds of 40"));
    EXPECT_TRUE(log->contains(
        "EnterBankruptcy (disposing tracks):  player Ann settled with the bank, and avoided bankrputcy."));

    // The survey went; the finished track stays.
    EXPECT_EQ(p->GetSegmentCount(), 1);
    EXPECT_TRUE(survey->IsDeleted());
    EXPECT_FALSE(track->IsDeleted());
    // The lien took all the cash; the loans are cancelled.
    EXPECT_EQ(p->GetCash(), 0);
    EXPECT_EQ(p->GetYearlyLedger().GetValue(now, 12), 3000000);
    EXPECT_EQ(p->GetLoanCount(), 0);
    EXPECT_EQ(p->GetForeclosureAuctions(), 0);
    // 20 for the lead and 15 for a steady economy.
    EXPECT_EQ(p->GetPoints(), 65);
    EXPECT_EQ(p->GetDividendLevel(), 0);
    EXPECT_EQ(p->GetDividendStreak(), 4);
    EXPECT_TRUE(p->IsInBankruptcy());
    EXPECT_EQ(p->GetFoundingTime(), now);
    EXPECT_EQ(p->GetProfitableMonths(), 0);
    EXPECT_EQ(p->GetYearlyLedger().GetValue(now, LedgerCategory::Bankruptcies), 1);
    EXPECT_EQ(p->GetCreditRatingObject().CountModifiers(CREDIT_MOD_BANKRUPTCY), 6);
    EXPECT_EQ(p->GetCreditRating(), 0);
    EXPECT_EQ(tickerTexts(), (std::vector<std::string>{"new company (Ann) declares bankruptcy"}));

    std::vector<int> ids;
    uint32_t penalty = 0;
    while (CPacket* update = GetApp().GetUIUpdateQueue().Pop())
    {
        ids.push_back(update->GetType());
        if (update->GetType() == kUpdateVoluntaryBankruptcy)
            std::memcpy(&penalty, update->GetPayload(), sizeof penalty);
        delete update;
    }
    EXPECT_NE(std::find(ids.begin(), ids.end(), kUpdateVoluntaryBankruptcy), ids.end());
    EXPECT_NE(std::find(ids.begin(), ids.end(), kUpdateEnterBankruptcy), ids.end());
    EXPECT_EQ(penalty, 35u);
    EXPECT_FALSE(popRequest());

    // Bankrupt again only once the six modifiers have expired, three years on.
    std::string reason;
    p->SetCash(-1);
    EXPECT_FALSE(p->CanGoBankrupt(&reason));
    EXPECT_EQ(reason, "Too early");
    at(now + 4320);
    p->GetCreditRatingObject().ExpireModifiers();
    EXPECT_TRUE(p->CanGoBankrupt(&reason));
}

TEST_F(Bankruptcy, DeclaredAndForeclosedOnByAuctions)
{
    nextSettlementDraw(41);
    p->EnterBankruptcy(false);
    EXPECT_EQ(p->GetCash(), 3000000);
    EXPECT_EQ(p->GetForeclosureAmount(), 2333333); // (10,000,000 - 3,000,000) / 3
    EXPECT_EQ(p->GetForeclosureAuctions(), 2);
    EXPECT_EQ(p->GetForeclosureStage(), 3); // neither unfinished, isolated nor a branch

    CPacket* request = popRequest();
    ASSERT_TRUE(request);
    ASSERT_EQ(request->GetType(), COMMAND_AUCTION_TRIGGER);
    int64_t price = 0;
    std::memcpy(&price, request->GetPayload() + 15, sizeof price);
    EXPECT_EQ(price, 450000); // the book value x 1.2 for the lone line, x 3 / 4 for a company's
    Auction auction(*request);
    delete request;
    EXPECT_EQ(auction.GetSegmentId(), track->GetId());
    EXPECT_TRUE(auction.IsSaleToSettlement());
    EXPECT_EQ(auction.GetOwner(), 0);
    EXPECT_EQ(auction.GetSecondAmount(), 500000);

    // Each sale recovers part; a surplus goes to the company and ends the foreclosure.
    p->TriggerForeclosureAuction(true, 1333333);
    EXPECT_EQ(p->GetForeclosureAmount(), 1000000);
    EXPECT_EQ(p->GetForeclosureAuctions(), 1);
    delete popRequest();
    p->TriggerForeclosureAuction(true, 1250000);
    EXPECT_EQ(p->GetForeclosureAmount(), 0);
    EXPECT_EQ(p->GetForeclosureAuctions(), 0);
    EXPECT_EQ(p->GetCash(), 3250000);
    EXPECT_EQ(p->GetYearlyLedger().GetValue(now, 18), 250000);
    EXPECT_FALSE(popRequest());
}

TEST_F(Bankruptcy, AForeclosureEndsWithAnUnsoldAuctionOrItsLastAuction)
{
    p->m_iForeclosureAmount = 5000000;
    p->m_iForeclosureAuctions = 3;
    p->TriggerForeclosureAuction(false, -1);
    EXPECT_EQ(p->GetForeclosureAmount(), 0);
    EXPECT_FALSE(popRequest());

    p->m_iForeclosureAmount = 5000000;
    p->m_iForeclosureAuctions = 1;
    p->TriggerForeclosureAuction(true, 0);
    delete popRequest();
    p->TriggerForeclosureAuction(true, 100000);
    EXPECT_EQ(p->GetForeclosureAmount(), 0);
    EXPECT_FALSE(popRequest());
}

TEST_F(Bankruptcy, AClientKeepsTheSameForeclosureWithoutPostingTheAuction)
{
    // The survey is auctioned first (stage 0), then the finished track (stage 3).
    GetGame().m_iSessionKind = SESSION_CLIENT;
    p->m_iForeclosureAmount = 5000000;
    p->m_iForeclosureAuctions = 3;
    p->TriggerForeclosureAuction(true, 0);
    EXPECT_EQ(p->GetForeclosureStage(), 0);
    EXPECT_EQ(p->GetForeclosureAuctions(), 2);
    GetGame().RemovePlayerSegment(survey->GetId(), false);
    p->TriggerForeclosureAuction(true, 10);
    EXPECT_EQ(p->GetForeclosureStage(), 3);
    EXPECT_EQ(p->GetForeclosureAuctions(), 1);
    EXPECT_FALSE(popRequest());
}

TEST_F(Bankruptcy, ForcedBankruptcyKeepsTheTrackAndDoublesTheEconomyPart)
{
    p->SetCash(-2000000);
    p->EnterBankruptcy(true);
    EXPECT_EQ(p->GetSegmentCount(), 2);
    EXPECT_EQ(p->GetCash(), 0);
    EXPECT_EQ(p->GetLoanCount(), 0);
    // 20 for the lead, 30 for a forced bankruptcy, (log2(12,000,000) - 24) x 7 < 1 for the debt.
    EXPECT_EQ(p->GetPoints(), 50);
    EXPECT_EQ(tickerTexts(), (std::vector<std::string>{"new company (Ann) is forced into bankruptcy"}));
    std::vector<int> ids = updateIds();
    EXPECT_NE(std::find(ids.begin(), ids.end(), UPDATE_FORCE_BANKRUPTCY), ids.end());
}

TEST_F(Bankruptcy, FatalBankruptcyTakesAllTheTrackAndTheCompanyLeavesTheGame)
{
    GetGame().GetGameOptions().BankruptcyIsFatal = 1;
    p->EnterBankruptcy(true);
    EXPECT_EQ(p->GetSegmentCount(), 0);
    EXPECT_TRUE(track->IsDeleted());
    EXPECT_TRUE(p->IsOutOfGame());
    EXPECT_EQ(p->GetCash(), 0);
    EXPECT_EQ(tickerTexts(),
              (std::vector<std::string>{"new company (Ann) is out of business", "Ann is out of the game"}));
    std::vector<int> ids = updateIds();
    EXPECT_EQ(std::count(ids.begin(), ids.end(), kUpdatePlayerOutOfGame), 0);
}

TEST_F(Bankruptcy, FatalBankruptcyMayHandTrackToTheShortlineCompany)
{
    GetGame().GetGameOptions().BankruptcyIsFatal = 1;
    CPlayer* shortline = addPlayer(PLAYER_KIND_SHORTLINE, 0, "Short");
    GetGame().m_iShortlinePlayer = shortline->GetPlayerId();
    // The survey goes first with the draws to come; find a seed whose first draw hands it over.
    for (uint32_t seed = 1; seed < 1000; ++seed)
    {
        CRandomGenerator probe("probe");
        probe.Seed(seed);
        // The settlement draw is not made in a fatal bankruptcy; the first draw is the track's.
        if (probe.RandomQuiet(0, 99) < 20 && probe.RandomQuiet(0, 99) >= 20)
        {
            GetGame().GetEngineRandom().Seed(seed);
            break;
        }
    }
    p->EnterBankruptcy(true);
    EXPECT_EQ(p->GetSegmentCount(), 0);
    EXPECT_EQ(track->GetOwner(), shortline->GetPlayerId());
    EXPECT_FALSE(track->IsDeleted());
    EXPECT_TRUE(survey->IsDeleted());
}

TEST_F(Bankruptcy, TheCompanyLeavesAfterThirtySevenProfitableMonthsWithCash)
{
    p->EnterBankruptcy(true);
    tickerTexts();
    DrainUpdates();
    struct Case
    {
        int32_t months;
        int64_t cash;
        bool leaves;
    };
    for (const Case& c : {Case{36, 1000, false}, Case{37, 0, false}, Case{37, 1000, true}})
    {
        SCOPED_TRACE(c.months);
        p->m_bInBankruptcy = true;
        p->m_iProfitableMonths = c.months;
        p->SetCash(c.cash);
        now += 120;
        at(now);
        p->DoMonthlyWork(now);
        EXPECT_EQ(p->IsInBankruptcy(), !c.leaves);
        EXPECT_EQ(tickerTexts(), c.leaves
                                     ? std::vector<std::string>{"new company (Ann) emerges from bankruptcy"}
                                     : std::vector<std::string>{});
        std::vector<int> ids = updateIds();
        EXPECT_EQ(std::count(ids.begin(), ids.end(), kUpdateLeaveBankruptcy), c.leaves ? 1 : 0);
    }
    EXPECT_EQ(p->GetMonthlyLedger().GetEntry(now, LedgerCategory::Flags), kLedgerFlagBankrupt);
    EXPECT_TRUE(p->WasBankruptInYear(1850));
    EXPECT_FALSE(p->WasBankruptInYear(1849));
    EXPECT_FALSE(p->WasCompanyEffectInYear(1850));

    // Fatal bankruptcy keeps a company in it.
    GetGame().GetGameOptions().BankruptcyIsFatal = 1;
    p->m_bInBankruptcy = true;
    p->m_iProfitableMonths = 40;
    now += 120;
    at(now);
    p->DoMonthlyWork(now);
    EXPECT_TRUE(p->IsInBankruptcy());
}

TEST_F(Bankruptcy, LeavingTheGameTakesEverythingOnce)
{
    CCity* hq = addCity("Alton", 0, 0);
    ASSERT_EQ(p->SetHQCity(hq->GetId()), 0);
    p->m_ownedLocos[0] = 4;
    p->m_idleLocos[0] = 2;
    p->m_aiRelations[1] = 3;
    p->m_iBuyLevel = 2;
    p->m_iNetCashFlow = 5000;
    p->RemoveFromGame(true);
    EXPECT_TRUE(p->IsOutOfGame());
    EXPECT_EQ(p->GetCash(), 0);
    EXPECT_EQ(p->GetLoanCount(), 0);
    EXPECT_EQ(p->GetOwnedCount(0), 0);
    EXPECT_EQ(p->GetPoolCount(0), 0);
    EXPECT_EQ(p->GetHQCity(), kNoHQCity);
    EXPECT_FALSE(hq->IsHQOf(0));
    EXPECT_EQ(p->GetRelation(1), 1);
    EXPECT_EQ(p->m_iBuyLevel, 0);
    EXPECT_EQ(p->GetNetCashFlow(), 0);
    EXPECT_EQ(p->GetCommittedExpense(), 0);
    EXPECT_EQ(p->GetDividendLevel(), 0);
    EXPECT_EQ(tickerTexts(), (std::vector<std::string>{"Ann is out of the game"}));
    EXPECT_EQ(updateIds(), (std::vector<int>{kUpdatePlayerOutOfGame, UPDATE_TICKER_NEW}));

    p->RemoveFromGame(true);
    EXPECT_TRUE(updateIds().empty());
    EXPECT_TRUE(tickerTexts().empty());
    // Nothing more happens to it.
    p->DoMonthlyWork(now);
    p->DoPeriodicWork(now);
    EXPECT_EQ(p->GetCash(), 0);
}

// ---------------------------------------------------------------------------------------------
// A company's requests, as the engine executes them

// Queues a request and runs the engine step once, at a network-tick boundary.
void execute(int id, int player, int32_t value = -1)
{
    CRequestQueue& requests = GetApp().GetRequestQueue();
    ASSERT_EQ(value >= 0 || id == COMMAND_SET_DIVIDEND_RATE ? requests.PostValueRequest(id, value, player)
                                                            : requests.PostSimpleRequest(id, player),
              1);
    GetGame().m_iRunUntilTick = GetGame().m_iTicksExecuted.load();
    Engine_DrainRequests();
    Engine_RunGameStep();
}

TEST_F(Bankruptcy, TheDividendLevelOnRequestAnsweredWithTheLevelTheCompanyHas)
{
    ScopedCaptureLogger log;
    struct Case
    {
        int32_t requested, level, streak;
    };
    // Level 2 in its third year (4 points) goes on as level 3 in its second; levels out of range
    // change nothing; level 0 keeps the mark that points were earned.
    for (const Case& c : {Case{3, 3, 1}, Case{7, 3, 1}, Case{-1, 3, 1}, Case{0, 0, 4}})
    {
        SCOPED_TRACE(c.requested);
        execute(COMMAND_SET_DIVIDEND_RATE, 0, c.requested);
        EXPECT_EQ(p->GetDividendLevel(), c.level);
        EXPECT_EQ(p->GetDividendStreak(), c.streak);
        CPacket* update = GetApp().GetUIUpdateQueue().Pop();
        ASSERT_NE(update, nullptr);
        EXPECT_EQ(update->GetType(), kUpdateDividendLevel);
        EXPECT_EQ(update->GetPlayer(), 0);
        EXPECT_EQ((int32_t)GetLE32(update->GetPayload()), c.level);
        delete update;
        DrainUpdates();
    }

    execute(COMMAND_SET_DIVIDEND_RATE, 6, 2);
    EXPECT_TRUE(log->contains("Engine_DoCmd_SetDividendRate: player=6"));
    EXPECT_TRUE(updateIds().empty());
}

TEST_F(Bankruptcy, EnteringAndLeavingOnRequestOnlyWhenTheCompanyMay)
{
    ScopedCaptureLogger log;
    // Bob owes nothing and has cash for years: he may not go bankrupt.
    rival->SetCash(5000000);
    rival->m_ownedLocos[0] = 1;
    execute(COMMAND_ENTER_BANKRUPTCY, rival->GetPlayerId());
    EXPECT_FALSE(rival->IsInBankruptcy());
    EXPECT_EQ(rival->GetCash(), 5000000);
    EXPECT_EQ(rival->GetPoints(), 60);
    EXPECT_TRUE(
        log->contains("Engine_DoCmd_EnterBankruptcy: player 1 may not go bankrupt (Cash lasts 2 years)"));

    // Not in bankruptcy, Ann cannot leave it.
    execute(COMMAND_LEAVE_BANKRUPTCY, 0);
    EXPECT_TRUE(tickerTexts().empty());
    EXPECT_TRUE(log->contains("Engine_DoCmd_LeaveBankruptcy: player 0 may not leave bankruptcy"));

    nextSettlementDraw(40);
    execute(COMMAND_ENTER_BANKRUPTCY, 0);
    EXPECT_TRUE(p->IsInBankruptcy());
    EXPECT_EQ(tickerTexts(), (std::vector<std::string>{"new company (Ann) declares bankruptcy"}));
    std::vector<int> ids = updateIds();
    EXPECT_NE(std::find(ids.begin(), ids.end(), kUpdateVoluntaryBankruptcy), ids.end());
    // Once in it, a second request does nothing.
    const int32_t points = p->GetPoints();
    execute(COMMAND_ENTER_BANKRUPTCY, 0);
    EXPECT_EQ(p->GetPoints(), points);
    EXPECT_TRUE(tickerTexts().empty());

    // Leaving takes what the monthly work asks: 37 profitable months and cash.
    p->SetCash(1000);
    p->m_iProfitableMonths = 36;
    execute(COMMAND_LEAVE_BANKRUPTCY, 0);
    EXPECT_TRUE(p->IsInBankruptcy());
    p->m_iProfitableMonths = 37;
    execute(COMMAND_LEAVE_BANKRUPTCY, 0);
    EXPECT_FALSE(p->IsInBankruptcy());
    EXPECT_EQ(tickerTexts(), (std::vector<std::string>{"new company (Ann) leaves bankruptcy"}));

    // The bankruptcy's credit marks keep it from declaring another for now.
    execute(COMMAND_ENTER_BANKRUPTCY, 0);
    EXPECT_FALSE(p->IsInBankruptcy());
    EXPECT_TRUE(log->contains("Engine_DoCmd_EnterBankruptcy: player 0 may not go bankrupt (Too early)"));

    execute(COMMAND_ENTER_BANKRUPTCY, 6);
    EXPECT_TRUE(log->contains("Engine_DoCmd_EnterBankruptcy: player=6"));
    execute(COMMAND_LEAVE_BANKRUPTCY, 6);
    EXPECT_TRUE(log->contains("Engine_DoCmd_LeaveBankruptcy: player=6"));
}

TEST_F(Bankruptcy, ADeclaredBankruptcyWaitsForTheFirstYearAndNeverEndsTheCompany)
{
    ScopedCaptureLogger log;
    // Ann starts now: she may first declare bankruptcy at the start of the month a year and 119
    // ticks on, (72,600 + 1,559) rounded down to 74,040.
    p->ApplyScenarioStart(*GetGame().GetScenario());
    EXPECT_EQ(p->GetFoundingTime(), now);
    EXPECT_EQ(p->GetBankruptcyAllowedDate(), 74040);
    execute(COMMAND_ENTER_BANKRUPTCY, 0);
    EXPECT_FALSE(p->IsInBankruptcy());
    EXPECT_EQ(p->GetCash(), 3000000);
    EXPECT_EQ(p->GetLoanCount(), 1);
    EXPECT_TRUE(tickerTexts().empty());
    EXPECT_TRUE(log->contains(
        "Engine_DoCmd_EnterBankruptcy: player 0 may not declare bankruptcy (allowed from tick 74040)"));

    at(74039);
    execute(COMMAND_ENTER_BANKRUPTCY, 0);
    EXPECT_FALSE(p->IsInBankruptcy());

    // Where bankruptcy ends a company, none may declare it.
    at(74040);
    GetGame().GetGameOptions().BankruptcyIsFatal = 1;
    log->clear();
    execute(COMMAND_ENTER_BANKRUPTCY, 0);
    EXPECT_FALSE(p->IsInBankruptcy());
    EXPECT_FALSE(p->IsOutOfGame());
    EXPECT_EQ(p->GetSegmentCount(), 2);
    EXPECT_TRUE(log->contains("Engine_DoCmd_EnterBankruptcy: player 0 may not declare bankruptcy (allowed "
                              "from tick 74040, and bankruptcy is fatal)"));

    GetGame().GetGameOptions().BankruptcyIsFatal = 0;
    nextSettlementDraw(40);
    execute(COMMAND_ENTER_BANKRUPTCY, 0);
    EXPECT_TRUE(p->IsInBankruptcy());
}

} // namespace
