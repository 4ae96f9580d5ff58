// A company's money: booking expenses and incomes into cash and the ledgers, the emergency loan
// and forced bankruptcy of a company that runs out of cash, committed money, affordability, the
// borrowing limit, the financial summaries and cargo statistics, and the financial report.
//
// Amounts are signed 64-bit dollars throughout; the ledgers store them divided by their
// categories' divisors.
#include "app/shell/VaspApp.h"
#include "companies/Economy.h"
#include "companies/Player.h"
#include "engine/Game.h"
#include "engine/GameInterface.h"
#include "engine/TickerList.h"
#include "engine/UpdateBroadcaster.h"
#include "lib/DebugOptions.h"
#include "lib/Logger.h"
#include "lib/StringTable.h"
#include "lib/TimeSource.h"
#include "world/City.h"
#include "world/LocoTable.h"
#include "world/TrackSegment.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace
{

// Moves money through a company's cash and books it in the ledgers. Expenses and incomes arrive
// with a kind, which the tables below turn into a ledger category. An expense that drives cash
// under the floor leads straight on to an emergency loan or, failing that, to bankruptcy; the loan
// comes back through the same path as an income. The summaries further down read the yearly ledger
// by category number, so those numbers must agree with the tables. The shortline company is kept
// out of nearly all of this, and a company out of the game neither pays nor earns.
constexpr int kExpenseKinds = 18;
constexpr int kIncomeKinds = 10;

const char* const kExpenseNames[kExpenseKinds] = {
    "Misc",          "BuyTrain",        "MaintainTrain",   "BuildStation",
    "BuyLand",       "LayTrack",        "UpgradeTrack",    "PayCrossingFees",
    "MaintainTrack", "MaintainManager", "MaintainStation", "BuyTrack",
    "LoanInterest",  "LoanPrincipal",   "LoanMade",        "Dividend",
    "Lien",          "CheatCode",
};
// Indexed by expense kind, in step with the names above. Kinds may share a category: 5, 6 and 11
// all land in 6, and 4 and 7 in 5. A -1 keeps the kind out of the ledgers, so a cheat code changes
// cash alone.
const int kExpenseCategories[kExpenseKinds] = {0, 1, 2, 3, 5, 6, 6, 5, 7, 54, 4, 6, 8, 9, 10, 11, 12, -1};

const char* const kIncomeNames[kIncomeKinds] = {"Misc",      "Interest",  "Loan", "Principal", "DeliverCargo",
                                                "SellTrack", "SellTrain", "Lien", "Bounty",    "CheatCode"};
// Indexed by income kind. DeliverCargo has no category here because AddIncome sets cargo revenue
// aside before it looks one up.
const int kIncomeCategories[kIncomeKinds] = {17, 14, 16, 15, -1, 18, 19, 20, 21, -1};

// Interest premium over the prime rate by credit rating 0 to 5.
const int32_t kRatePremium[kCreditRatingMax + 1] = {9, 5, 3, 2, 1, 0};

// Cash may fall this far below zero before an emergency loan or bankruptcy.
constexpr int64_t kCashFloor = -1000000;
constexpr int64_t kCreditLine = 200000;
// Matches the cash floor: interest is affordable as long as paying it leaves cash at -1000000 or
// above, the lowest level AddExpense accepts without acting.
constexpr int64_t kInterestCreditLine = 1000000;
constexpr int64_t kLimitMinimum = 200000;
// Only offers with exactly this term count as emergency loans. The ticker text for the loan spells
// the 5 out by hand and has to follow a change here.
constexpr int32_t kEmergencyLoanYears = 5;

int32_t Now()
{
    return (int32_t)GetTimeSource().GetGameTime();
}

std::string MoneyText(int64_t amount)
{
    std::string text;
    CGameInterface::FormatMoney(text, amount, true, false);
    return text;
}

} // namespace

const char* CPlayer::ExpenseCategoryName(int kind)
{
    return kind >= 0 && kind < kExpenseKinds ? kExpenseNames[kind] : "unknown";
}

const char* CPlayer::IncomeCategoryName(int kind)
{
    return kind >= 0 && kind < kIncomeKinds ? kIncomeNames[kind] : "unknown";
}

// An unknown kind is booked under 0, the Misc category, rather than dropped; dropping is what -1
// is for.
int CPlayer::ExpenseLedgerCategory(int kind)
{
    return kind >= 0 && kind < kExpenseKinds ? kExpenseCategories[kind] : 0;
}

// An unknown kind falls to 17, the same category as Misc income.
int CPlayer::IncomeLedgerCategory(int kind)
{
    return kind >= 0 && kind < kIncomeKinds ? kIncomeCategories[kind] : 17;
}

// Takes the amount from cash, releases committed money, books the ledgers and only then checks the
// floor, so the emergency loan is worked out from the reduced cash. Cash below zero has no
// consequence here until it passes -1000000; then a loan is tried first, and bankruptcy follows
// only if none can be had.
void CPlayer::AddExpense(int64_t amount, int kind, bool committed)
{
    // A company out of the game holds no cash, so it pays nothing.
    if (m_bOutOfGame) return;
    if (theLogger)
        theLogger->logCategory(LOGCAT_Expense, LOG_INFO, "%s expense (%s): %lld (is%s committed)",
                               m_sName.c_str(), ExpenseCategoryName(kind), (long long)amount,
                               committed ? "" : " not");
    // The shortline company's expense is logged above but not charged.
    if (IsShortline()) return;
    m_iCash -= amount;
    if (committed)
    {
        int64_t left = m_iCommitted - amount;
        // Rounding in the construction costs leaves a few dollars either way.
        if (left > -5 && left < 5) left = 0;
        // An overrun is not carried on: 10000 committed less 10200 paid leaves 0, not -200.
        if (left < 0) left = 0;
        m_iCommitted = left;
    }
    const int category = ExpenseLedgerCategory(kind);
    if (category >= 0)
    {
        m_monthlyLedger.AddEntry(category, amount, kLedgerNow);
        m_yearlyLedger.AddEntry(category, amount, kLedgerNow);
    }
    // Cash of exactly -1000000 still passes.
    if (m_iCash >= kCashFloor) return;

    int64_t loanAmount = 0;
    int32_t rate = 0;
    int32_t loanId = -1;
    // AddLoan books the money as income, so cash has already risen when this succeeds. Because it
    // is handed &loanId it does not announce the loan, which is why the broadcast follows here.
    if (GetEmergencyLoanTerms(loanAmount, rate, kEmergencyLoanYears, 0) &&
        AddLoan(loanAmount, rate, kEmergencyLoanYears, kLenderBank, &loanId, true) == PLAYER_OK)
    {
        GetApp().GetUpdateBroadcaster().UpdateLoanAdded(loanAmount, (uint32_t)rate, kEmergencyLoanYears,
                                                        (uint32_t)loanId, 0, m_iPlayerId);
        if (IsLocalPlayer())
        {
            const std::string text = FillPlaceholders(theStringTable.GetString(SID_TickerPlayerEmergencyLoan),
                                                      {{"TIME", "5"}, {"RATE", std::to_string(rate)}});
            if (CTickerMessage* message = CTickerMessage::CreateOwnTrackMessage(text.c_str(), 8, -1))
                GetTickerList().AddMessage(message, TickerCategory::Unfilterable);
        }
        return;
    }
    // A company already in bankruptcy is not put into it a second time.
    if (m_bInBankruptcy) return;
    if (theDebugOptions.TRACE_BANKRUPTCY)
    {
        LogLine(LOG_INFO, "ForceBankruptcy on player %d (%s, %s) because: %s", m_iPlayerId, m_sName.c_str(),
                GetNameText(1).c_str(), "player failed to afford expenses and could not get a new loan");
        m_loans.DumpAll();
    }
    EnterBankruptcy(true);
}

void CPlayer::AddIncome(int64_t amount, int kind)
{
    if (IsShortline()) return;
    if (m_bOutOfGame)
    {
        // Revenue still waiting is dropped as well, so a company that has left the game is not
        // paid later for earlier deliveries.
        m_iPendingRevenue = 0;
        return;
    }
    if (theLogger)
        theLogger->logCategory(LOGCAT_Income, LOG_INFO, "%s income (%s): %lld", m_sName.c_str(),
                               IncomeCategoryName(kind), (long long)amount);
    if (kind == IncomeKind::DeliverCargo)
    {
        // Cargo revenue only gathers in the pending total; it reaches neither cash nor the ledgers
        // in this method.
        m_iPendingRevenue += amount;
        return;
    }
    m_iCash += amount;
    const int category = IncomeLedgerCategory(kind);
    if (category >= 0)
    {
        m_monthlyLedger.AddEntry(category, amount, kLedgerNow);
        m_yearlyLedger.AddEntry(category, amount, kLedgerNow);
    }
}

// Adds the weekly ledger to what AddExpense does: category 1 there is money out, and
// ReceiveCashIncome uses category 0 for money in. The expense is booked as not committed, so
// committed money stays as it is.
void CPlayer::PayCashExpense(int64_t amount, int kind)
{
    if (IsShortline()) return;
    m_weeklyLedger.AddEntry(1, amount, kLedgerNow);
    AddExpense(amount, kind, false);
}

void CPlayer::ReceiveCashIncome(int64_t amount, int kind)
{
    if (IsShortline()) return;
    m_weeklyLedger.AddEntry(0, amount, kLedgerNow);
    AddIncome(amount, kind);
}

// Turns the shortline company away before AddExpense is reached, so not even the log line is
// written for it.
void CPlayer::AddExpenseChecked(int64_t amount, int kind, bool committed)
{
    if (!IsShortline()) AddExpense(amount, kind, committed);
}

void CPlayer::AddIncomeChecked(int64_t amount, int kind)
{
    if (!IsShortline()) AddIncome(amount, kind);
}

// Raises the running total that AddExpense lowers when a committed expense is paid. A negative
// amount releases money, and the total is held at zero or above.
void CPlayer::AddCommittedExpense(int64_t amount)
{
    if (m_bOutOfGame)
    {
        m_iCommitted = 0;
        return;
    }
    m_iCommitted += amount;
    if (m_iCommitted < 0)
    {
        LogLine(LOG_WARNING, "CPlayer::AddCommittedExpense(%lld) sent total negative to %lld",
                (long long)amount, (long long)m_iCommitted);
        m_iCommitted = 0;
    }
}

// Rebuilds the committed total from the track segments still under construction, replacing the
// running figure and whatever rounding has gathered in it.
void CPlayer::RecomputeCommittedExpense()
{
    int64_t sum = 0;
    {
        // Held over the whole loop because getUnlocked takes no lock of its own and the list must
        // not change between the size test and the access. Slots may be empty, hence the null
        // test.
        platform::CriticalSectionLock hold(m_segments.getLock());
        for (int i = 0; i < m_segments.getUsedSize(); ++i)
        {
            const auto* segment = static_cast<const CTrackSegment*>(m_segments.getUnlocked(i));
            if (segment && segment->IsUnderConstruction()) sum += segment->GetCostToComplete();
        }
    }
    m_iCommitted = sum < 0 ? 0 : sum;
}

void CPlayer::RecordConstructionSpending(int64_t amount)
{
    m_monthlyLedger.AddEntry(LedgerCategory::ConstructionSpending, amount, kLedgerNow);
    m_yearlyLedger.AddEntry(LedgerCategory::ConstructionSpending, amount, kLedgerNow);
}

// Tests the amount against cash plus a credit line that depends on the kind. With 50000 in cash an
// ordinary expense of 250000 passes and 250001 does not, while interest may go up to 1050000.
bool CPlayer::CanAfford(int64_t amount, int kind) const
{
    if (m_bOutOfGame) return false;
    if (kind == ExpenseKind::LoanInterest) return amount <= m_iCash + kInterestCreditLine;
    // Kinds 9, 13 and 14, which the name table calls MaintainManager, LoanPrincipal and LoanMade,
    // are refused here whatever the cash, as are unknown kinds.
    const bool ordinary =
        (kind >= 0 && kind <= 8) || kind == 10 || kind == 11 || kind == 15 || kind == 16 || kind == 17;
    if (!ordinary) return false;
    // The shortline company passes for ordinary kinds without a look at its cash, since AddExpense
    // does not charge it.
    return IsShortline() || amount <= m_iCash + kCreditLine;
}

// Adds the loan to the company's list and, if bookIncome is set, pays it into cash. The outId
// pointer also decides who announces the loan: a caller that asks for the id must broadcast it
// itself, otherwise it is done here.
int CPlayer::AddLoan(int64_t amount, int32_t rate, int32_t term, int16_t, int32_t* outId, bool bookIncome)
{
    if (m_bOutOfGame) return PLAYER_OUT_OF_GAME;
    // Every loan a company takes is booked as the bank's; loans between companies set their lender
    // where they are made.
    const int32_t id = m_loans.AddLoan(amount, rate, term, kLenderBank);
    // A negative id means the loan was not added; nothing has been paid in yet.
    if (id < 0) return PLAYER_CANT_AFFORD;
    if (bookIncome && !IsShortline()) AddIncome(amount, IncomeKind::Loan);
    if (outId)
        *outId = id;
    else
        GetApp().GetUpdateBroadcaster().UpdateLoanAdded(amount, (uint32_t)rate, (uint32_t)term, (uint32_t)id,
                                                        0, m_iPlayerId);
    const int32_t now = Now();
    // The start of the next month, a month being 120 units of game time: 1000 gives 960 + 120 =
    // 1080. A time exactly on a month's start, such as 960, also moves on to 1080.
    m_tNextLoan = now - now % 120 + 120;
    return PLAYER_OK;
}

// Takes the new loan before repaying the old one, so a refusal leaves the old loan in place and
// the new money is in cash when the repayment is made. The fee is booked as loan interest. Returns
// null if the company is out of the game, the old id is unknown or the new loan is refused.
CLoan* CPlayer::RefinanceLoan(int32_t oldId, int64_t amount, int32_t rate, int32_t term, int64_t fee)
{
    if (m_bOutOfGame || !m_loans.FindLoan(oldId)) return nullptr;
    int32_t newId = -1;
    if (AddLoan(amount, rate, term, kLenderBank, &newId, true) != PLAYER_OK) return nullptr;
    m_loans.RepayLoan(*this, oldId, true);
    if (fee != 0) AddExpense(fee, ExpenseKind::LoanInterest, false);
    return m_loans.FindLoan(newId);
}

int CPlayer::RepayLoan(int32_t id, bool silent)
{
    if (m_bOutOfGame) return PLAYER_OUT_OF_GAME;
    m_loans.RepayLoan(*this, id, silent);
    // The result reflects only the out-of-game test, not how the repayment went.
    return PLAYER_OK;
}

bool CPlayer::GetLoanInfo(LoanInfo& out, int32_t id)
{
    return m_loans.GetLoanInfoById(out, id) == 0;
}

bool CPlayer::GetNextDueLoanInfo(LoanInfo& out)
{
    // Covers both the search and the copy, so the loan cannot leave the list while its details are
    // read.
    platform::CriticalSectionLock hold(m_loans.GetLock());
    CLoan* loan = m_loans.GetFirstDueLoan(false);
    if (!loan) return false;
    loan->GetLoanInfo(out);
    return true;
}

int CPlayer::GetLoanInfos(LoanInfo* array, int max)
{
    return m_loans.GetLoanInfos(array, max);
}

int CPlayer::GetLoanCount()
{
    return m_loans.GetLoanCount();
}

int64_t CPlayer::GetMonthlyInterest() const
{
    return m_loans.GetMonthlyInterest();
}

// Rounds a limit down to a step that grows with its size: 1234567 becomes 1200000, and 7300000
// becomes 7000000. Below 200000 the result is 0, which GetLoanTerms takes as no loan on offer.
int64_t CPlayer::RoundLoanLimit(int64_t limit)
{
    if (limit >= ((int64_t)1 << 32)) return kLoanAmountCeiling;
    if (limit < kLimitMinimum) return 0;
    if (limit > kLoanAmountCeiling) return kLoanAmountCeiling;
    int64_t step;
    if (limit < 500000)
        step = 50000;
    else if (limit < 2000000)
        step = 100000;
    else if (limit < 10000000)
        step = 500000;
    else if (limit < 30000000)
        step = 1000000;
    else
        step = 5000000;
    return limit - limit % step;
}

int32_t CPlayer::GetBorrowingRate()
{
    // The clamp keeps the index inside the premium table. With a prime rate of 6, rating 5 borrows
    // at 6, rating 2 at 9 and rating 0 at 15.
    const int rating = std::clamp(GetCreditRating(), 0, kCreditRatingMax);
    return GetEconomy().GetPrimeRate() + kRatePremium[rating];
}

// Works out the most the company may borrow and at what rate. The limit rests on assets less debt
// or on cash flow, whichever is higher, then is scaled by the economy's lending percentage and
// rounded down. The rate is filled in even when the amount rounds to 0 and the result is false.
bool CPlayer::GetLoanTerms(int64_t& outAmount, int32_t& outRate, int64_t repaying)
{
    outAmount = 0;
    outRate = 0;
    if (m_bOutOfGame || m_bInBankruptcy || IsInFinancialPanic()) return false;
    const int32_t rate = GetBorrowingRate();
    outRate = rate;
    // Debt counts in full against the limit, but 85 percent of the amount about to be repaid is
    // given back.
    int64_t base = repaying * 85 / 100 - m_loans.GetTotalDebt() + (IsShortline() ? 0 : GetTangibleAssets());
    // Spare cash counts for a quarter, a shortfall in full: 400000 adds 100000, while -400000
    // takes off 400000.
    base += m_iCash > 0 ? m_iCash / 4 : m_iCash;
    int64_t floor = 12 * m_iNetCashFlow;
    // A year's worth of net cash flow, scaled by 5 over the rate. A monthly 100000 at rate 8 gives
    // 1200000 * 5 / 8 = 750000; at 90 percent lending that is 675000, which rounds down to 600000.
    if (rate > 0) floor = floor * 5 / rate;
    base = std::max(base, floor);
    const int64_t limit = base * GetEconomy().GetLendingPercent() / 100;
    outAmount = RoundLoanLimit(limit);
    return outAmount != 0;
}

// Takes the first offer of the wanted term that lifts cash to at least the minimum. The outputs
// may have been written by an offer that then failed the last test, so they count only when the
// result is true.
bool CPlayer::GetEmergencyLoanTerms(int64_t& outAmount, int32_t& outRate, int32_t term, int64_t minimum)
{
    // The standard offers and the other lenders' loans; more than enough room for both.
    LoanInfo offers[64];
    const int count = GetGame().GetLoanOffers(m_iPlayerId, offers, 64);
    if (count <= 0) return false;
    // The count is bounded by the array size as well, in case more offers are reported than fit.
    for (int i = 0; i < count && i < 64; ++i)
    {
        const LoanInfo& offer = offers[i];
        if (offer.term != term) continue;
        int64_t need = minimum + (m_iCash < 0 ? -m_iCash : 0);
        // A losing company also borrows three times its negative cash flow. With cash at -1200000,
        // cash flow at -50000 and a minimum of 0, the need is 1200000 + 150000 = 1350000.
        if (m_iNetCashFlow < 0 && !m_bOutOfGame) need += 3 * -m_iNetCashFlow;
        need = std::min(need, offer.amount);
        if (m_iCash + need > kCashFloor)
        {
            // Rounded up to whole thousands so that cash does not end just short: 1350400 becomes
            // 1351000. A need of zero or less is rounded toward zero instead.
            const int64_t amount = need > 0 ? (need + 999) / 1000 * 1000 : need - need % 1000;
            outAmount = amount;
            outRate = offer.rate;
            if (m_iCash + amount >= minimum) return true;
        }
    }
    return false;
}

int64_t CPlayer::GetYearlyLedgerEntry(int category, int32_t period) const
{
    // The ledger takes the period first, the reverse of this method's order.
    return m_yearlyLedger.GetValue(period, category);
}

int64_t CPlayer::GetOperatingCosts(int32_t period, bool withInterest, bool withDividends) const
{
    if (IsShortline()) return 0;
    const CLedger& y = m_yearlyLedger;
    // Upkeep of track, managers, stations and trains, in that order, by the expense table.
    // Interest (8) and dividends (11) are added only on request.
    int64_t costs =
        y.GetValue(period, 7) + y.GetValue(period, 54) + y.GetValue(period, 4) + y.GetValue(period, 2);
    if (withInterest) costs += y.GetValue(period, 8);
    if (withDividends) costs += y.GetValue(period, 11);
    return costs;
}

int64_t CPlayer::GetOperatingIncome(int32_t period, bool withInterest, bool withDividends) const
{
    if (IsShortline()) return 0;
    return m_yearlyLedger.GetValue(period, LedgerCategory::CargoRevenuePaid) -
           GetOperatingCosts(period, withInterest, withDividends);
}

int64_t CPlayer::GetCapitalOutflow(int32_t period) const
{
    if (IsShortline()) return 0;
    int64_t sum = 0;
    // Trains, stations, land and crossing fees, track, loan principal, loans made and liens, by
    // the expense table.
    for (int category : {1, 3, 5, 6, 9, 10, 12})
        sum += m_yearlyLedger.GetValue(period, category);
    return sum;
}

int64_t CPlayer::GetTotalExpenses(int32_t period) const
{
    if (IsShortline()) return 0;
    // The two sums have no category in common, so nothing counts twice. Category 0, Misc, is in
    // neither; the report adds it separately in its Total Out row.
    return GetCapitalOutflow(period) + GetOperatingCosts(period, true, true);
}

int64_t CPlayer::GetTotalIncome(int32_t period) const
{
    if (IsShortline()) return 0;
    int64_t sum = 0;
    // The range includes 16, where AddIncome books loans, so borrowing raises this total.
    for (int category = 13; category <= 21; ++category)
        sum += m_yearlyLedger.GetValue(period, category);
    return sum;
}

int64_t CPlayer::GetYearlyRevenue(int32_t period) const
{
    if (IsShortline()) return 0;
    return m_yearlyLedger.GetValue(period, LedgerCategory::CargoRevenuePaid);
}

// Adds up count months going backwards from fromPeriod, which is either a relative period (0 or
// below) or a game time. From -1 with a count of 3 it reads -1, -2 and -3.
int64_t CPlayer::SumMonthlyLedger(int category, int32_t fromPeriod, int count) const
{
    if (IsShortline()) return 0;
    int64_t sum = 0;
    for (int k = 0; k < count; ++k)
    {
        int32_t period;
        if (fromPeriod <= 0)
            period = fromPeriod - k;
        else
        {
            // A game time: the months before it, while they are times.
            period = fromPeriod - k * 120;
            // Zero and below would be read as relative periods. From time 300 the loop reads 300,
            // 180 and 60, then stops before -60.
            if (period <= 0) break;
        }
        sum += m_monthlyLedger.GetValue(period, category);
    }
    return sum;
}

int64_t CPlayer::GetRegionDeliveries(int region, int32_t period) const
{
    if (IsShortline()) return 0;
    return m_regionLedger.GetValue(period, region);
}

int32_t CPlayer::GetOperatingRatio(int32_t period) const
{
    if (IsShortline()) return 0;
    const int64_t revenue = m_yearlyLedger.GetValue(period, LedgerCategory::CargoRevenuePaid);
    if (revenue == 0) return 0;
    const int64_t costs = GetOperatingCosts(period, false, false);
    // No costs: no ratio (the division would have no value).
    if (costs == 0) return 0;
    // Revenue as a percentage of costs, so higher is better: 150000 earned against 100000 spent
    // gives 150.
    const double ratio = (double)revenue * 100.0 / (double)costs;
    // Clamped while still a double, because converting a value outside the int32_t range is
    // undefined.
    return (int32_t)std::clamp(ratio, (double)INT32_MIN, (double)INT32_MAX);
}

int64_t CPlayer::GetCostPerCargoMile(int32_t period) const
{
    if (IsShortline()) return 0;
    return m_yearlyLedger.GetValue(period, 61);
}

int32_t CPlayer::GetReturnOnInvestment(int32_t period) const
{
    if (IsShortline() || m_bInBankruptcy || m_bOutOfGame) return 0;
    const CLedger& y = m_yearlyLedger;
    const int64_t capital = y.GetValue(period, 39) + y.GetValue(period, 43) + y.GetValue(period, 37);
    if (capital <= 0) return 0;
    const int64_t profit =
        y.GetValue(period, LedgerCategory::CargoRevenuePaid) - GetOperatingCosts(period, true, false);
    if (profit <= 0) return 0;
    // Profit after interest but before dividends, as a percentage of capital, cut at 500: 30000 on
    // 200000 gives 15. Losses and missing capital have already returned 0, so the result is never
    // negative.
    return (int32_t)std::min<int64_t>(profit * 100 / capital, 500);
}

int64_t CPlayer::GetTrackWorth()
{
    if (IsShortline()) return 0;
    int64_t worth = 0;
    {
        // Segments are read unlocked one by one, so the list lock has to last for the whole sum.
        platform::CriticalSectionLock hold(m_segments.getLock());
        for (int i = 0; i < m_segments.getUsedSize(); ++i)
            if (const auto* segment = static_cast<const CTrackSegment*>(m_segments.getUnlocked(i)))
                worth += segment->GetTrackValue();
    }
    if (theDebugOptions.TRACE_LOAN_DETAILS)
        LogLine(LOG_INFO, "Player %d total track worth is %lld", m_iPlayerId, (long long)worth);
    return worth;
}

// Values the fleet by type, trade-in value times the number owned. The count is optional, and
// comes back as 0 for the shortline company.
int64_t CPlayer::GetTrainWorth(int32_t* outCount)
{
    int64_t worth = 0;
    int32_t count = 0;
    if (!IsShortline())
    {
        for (size_t type = 0; type < m_ownedLocos.size(); ++type)
        {
            if (m_ownedLocos[type] == 0) continue;
            const LocoType* loco = GetGame().GetLocoType((int)type);
            if (loco) worth += loco->GetTradeInValue() * m_ownedLocos[type];
            // Engines of a type the game does not know still count, though they add no worth.
            count += m_ownedLocos[type];
        }
        if (theDebugOptions.TRACE_LOAN_DETAILS)
            LogLine(LOG_INFO, "Player %d total train worth is %lld", m_iPlayerId, (long long)worth);
    }
    if (outCount) *outCount = count;
    return worth;
}

int64_t CPlayer::GetTangibleAssets()
{
    if (IsShortline()) return 0;
    const int64_t assets = GetTrackWorth() + GetTrainWorth(nullptr);
    if (theDebugOptions.TRACE_LOAN_DETAILS)
        LogLine(LOG_INFO, "Player %d tangible assets is %lld", m_iPlayerId, (long long)assets);
    return assets;
}

int64_t CPlayer::GetTotalAssets()
{
    if (IsShortline()) return 0;
    const int64_t assets = m_iCash + GetTangibleAssets();
    if (theDebugOptions.TRACE_LOAN_DETAILS)
        LogLine(LOG_INFO, "Player %d total assets is %lld", m_iPlayerId, (long long)assets);
    return assets;
}

int64_t CPlayer::GetTotalLiabilities()
{
    if (IsShortline()) return 0;
    const int64_t debt = m_loans.GetTotalDebt();
    if (theDebugOptions.TRACE_LOAN_DETAILS)
        LogLine(LOG_INFO, "Player %d total liabilities is %lld", m_iPlayerId, (long long)debt);
    return debt;
}

int64_t CPlayer::GetNetWorth()
{
    if (IsShortline()) return 0;
    // Worked out directly rather than through GetTotalAssets and GetTotalLiabilities, so a change
    // to what those two include has to be repeated here. The result may be negative.
    return m_iCash + GetTangibleAssets() - m_loans.GetTotalDebt();
}

int CPlayer::GetCreditRating(std::string* outText)
{
    return m_creditRating.GetRating(outText);
}

// Revenue goes into the ledgers at once, while units gather in the month's counter until
// CloseCargoMonth books them. Late units are booked on top of the normal count, not instead of it.
// A class out of range drops the whole delivery, including its region entry.
void CPlayer::RecordCargoDelivery(int64_t revenue, int32_t units, int cargoClass, bool late, int region)
{
    if (cargoClass < 0 || cargoClass >= kCargoClasses) return;
    m_monthlyLedger.AddEntry(LedgerCategory::CargoRevenue + cargoClass, revenue, kLedgerNow);
    m_yearlyLedger.AddEntry(LedgerCategory::CargoRevenue + cargoClass, revenue, kLedgerNow);
    m_aiMonthUnits[cargoClass] += units;
    if (late)
    {
        m_monthlyLedger.AddEntry(LedgerCategory::LateUnits + cargoClass, units, kLedgerNow);
        m_yearlyLedger.AddEntry(LedgerCategory::LateUnits + cargoClass, units, kLedgerNow);
    }
    if (region != kNoDeliveryRegion) m_regionLedger.AddEntry(region, units, kLedgerNow);
}

void CPlayer::AddCargoCounter(int64_t amount, int index)
{
    if (index >= 0 && index < 6) m_aiCargoCounters[index] += amount;
}

int64_t CPlayer::GetCargoCounter(int index) const
{
    return index >= 0 && index < 6 ? m_aiCargoCounters[index] : 0;
}

int32_t CPlayer::GetMonthUnitsDelivered(int cargoClass) const
{
    return cargoClass >= 0 && cargoClass < kCargoClasses ? m_aiMonthUnits[cargoClass] : 0;
}

// Books the month's units and counters and starts them again from zero. The six counters step by
// two: c holds the current month's amount, 2 + c the running total of units and 4 + c the running
// total of c, which leaves room for two cargo classes.
void CPlayer::CloseCargoMonth(int32_t time)
{
    for (int c = 0; c < kCargoClasses; ++c)
    {
        // The caller's time picks the period, where the other bookings use kLedgerNow, so a month
        // can be closed under its own date.
        m_monthlyLedger.AddEntry(LedgerCategory::CargoUnits + c, m_aiMonthUnits[c], time);
        m_yearlyLedger.AddEntry(LedgerCategory::CargoUnits + c, m_aiMonthUnits[c], time);
        m_aiCargoCounters[2 + c] += m_aiMonthUnits[c];
        m_monthlyLedger.AddEntry(LedgerCategory::CargoMiles + c, m_aiCargoCounters[c], time);
        m_yearlyLedger.AddEntry(LedgerCategory::CargoMiles + c, m_aiCargoCounters[c], time);
        m_aiCargoCounters[4 + c] += m_aiCargoCounters[c];
        // Cleared only after both ledgers and the running totals have taken the values.
        m_aiMonthUnits[c] = 0;
        m_aiCargoCounters[c] = 0;
    }
}

// Stores the flag for any company but tells only the local player, and only when it is set. Each
// call with true posts a message, even if the flag was already set.
void CPlayer::SetConstructionNotice(bool flag)
{
    m_bConstructionNotice = flag;
    if (!flag || !IsLocalPlayer()) return;
    if (CTickerMessage* message = CTickerMessage::CreateOwnTrackMessage(
            theStringTable.GetString(SID_TickerConstructionHalted), 8, -1))
        GetTickerList().AddMessage(message, TickerCategory::Warning);
}

// Works like SetConstructionNotice, with the amount put into the text as formatted money.
void CPlayer::ShowPurchaseNotice(bool flag, int64_t amount)
{
    m_bPurchaseNotice = flag;
    if (!flag || !IsLocalPlayer()) return;
    const std::string text = FillPlaceholders(theStringTable.GetString(SID_TickerManagerComplaint),
                                              {{"COST", MoneyText(amount)}, {"COUNT", "10"}});
    if (CTickerMessage* message = CTickerMessage::CreateOwnTrackMessage(text.c_str(), 8, -1))
        GetTickerList().AddMessage(message, TickerCategory::Warning);
}

void CPlayer::DumpFinancialReport()
{
    if (!theLogger) return;
    const CCity* hq = m_iHQCity == kNoHQCity ? nullptr : GetGame().GetCity(m_iHQCity);
    LogLine(LOG_INFO,
            "  %d (%s) %-15.15s  \"%-30.30s\" (%-4.4s) at %-15.15s  PP=%-4d $%10lld %5d miles of track",
            m_iPlayerId, PlayerTypeName(m_cType), m_sName.c_str(), m_sRailroadName.c_str(),
            m_sRailroadAbbrev.c_str(), hq ? hq->GetName().c_str() : "NONE", m_iPoints, (long long)m_iCash,
            GetCompletedTrackLength());
    LogLine(LOG_INFO, "  Financial Data:");

    const CLedger& y = m_yearlyLedger;
    // Relative periods, oldest first: three years back up to the current one. The heading and the
    // value rows go through the same array, which keeps their columns aligned.
    const int32_t periods[4] = {-3, -2, -1, 0};
    auto row = [&](const char* label, auto value)
    {
        std::string line = "    ";
        char cell[64];
        std::snprintf(cell, sizeof cell, "%-14s", label);
        line += cell;
        for (int32_t period : periods)
        {
            std::snprintf(cell, sizeof cell, " %14lld", (long long)value(period));
            line += cell;
        }
        LogLine(LOG_INFO, "%s", line.c_str());
    };
    {
        std::string line = "    ";
        char cell[64];
        std::snprintf(cell, sizeof cell, "%-14s", "");
        line += cell;
        for (int32_t period : periods)
        {
            const int32_t start = y.GetRow(period);
            // A year is 1440 units of game time counted from 1800, so a row starting at 2880 is
            // headed 1802. A negative start shows as 0.
            std::snprintf(cell, sizeof cell, " %14d", start < 0 ? 0 : 1800 + start / 1440);
            line += cell;
        }
        LogLine(LOG_INFO, "%s", line.c_str());
    }
    auto sum = [&](std::initializer_list<int> categories)
    {
        // The categories are copied into a vector because the array behind an initializer list is
        // gone by the time row calls the returned function. The ledger can be held by reference,
        // as it outlives the report.
        return [&y, categories = std::vector<int>(categories)](int32_t period)
        {
            int64_t total = 0;
            for (int category : categories)
                total += y.GetValue(period, category);
            return total;
        };
    };
    row("Passengers", sum({24}));
    row("", sum({28}));
    row("Freight", sum({25}));
    row("", sum({29}));
    row("Misc", sum({14, 15, 16, 17, 18, 19, 20, 21}));
    row("Total In", [this](int32_t p) { return GetTotalIncome(p); });
    row("Train Maint", sum({2}));
    row("Track Maint", sum({7}));
    row("Station Maint", sum({4}));
    // Gathers the outgoings without a row of their own, Misc, interest, dividends and managers, so
    // that these four rows add up to Total Out.
    row("Misc       ", sum({0, 8, 11, 54}));
    row("Total Out",
        [this](int32_t p) { return GetOperatingCosts(p, true, true) + m_yearlyLedger.GetValue(p, 0); });
    row("Operating Net", [this](int32_t p) { return GetOperatingIncome(p, true, true); });
    row("New Trains", sum({1}));
    row("New Track", sum({6}));
    row("Land    ", sum({5}));
    row("New Stations", sum({3}));
    // Also covers principal, loans made and liens, which have no rows, so it can exceed the sum of
    // the four rows above.
    row("Capital Out", [this](int32_t p) { return GetCapitalOutflow(p); });
    row("Net Cash Flow", [this](int32_t p) { return GetTotalIncome(p) - GetTotalExpenses(p); });
}
