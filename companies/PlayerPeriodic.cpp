// A company's calendar: the weekly payout of cargo revenue and payment of upkeep and loans, the
// monthly upkeep estimate, overdraft interest and balance sheet, the yearly dividends, and
// bankruptcy with its disposal of track, settlement or foreclosure, prestige penalty and return.
//
// Every machine of a network game runs this work on the same actions, so each decision here is
// made from the game's own state and the "engine" stream; only the posting of a foreclosure
// auction is left to the machine that may post requests for everyone.
#include "app/shell/VaspApp.h"
#include "companies/Economy.h"
#include "companies/InfluenceCard.h"
#include "companies/Player.h"
#include "companies/PlayerArray.h"
#include "companies/Scenario.h"
#include "engine/ActionQueue.h"
#include "engine/EngineOptions.h"
#include "engine/Game.h"
#include "engine/GameInterface.h"
#include "engine/PlaybackRecorder.h"
#include "engine/TickerList.h"
#include "engine/TimedEffect.h"
#include "engine/UpdateBroadcaster.h"
#include "lib/DebugOptions.h"
#include "lib/Logger.h"
#include "lib/MessageIds.h"
#include "lib/StringTable.h"
#include "lib/TimeSource.h"
#include "world/City.h"
#include "world/CityArray.h"
#include "world/LocoTable.h"
#include "world/SegmentInfo.h"
#include "world/TrackAtom.h"
#include "world/TrackSegment.h"
#include "world/TrackSegmentArray.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace
{

// The three lengths have to stay in step with the two counts below: 1440 ticks are 48 weeks of 30
// or 12 months of 120, and a month is 4 weeks. Upkeep is worked out from yearly or monthly rates
// and divided by 48 or 4 to give a weekly payment, so changing one value alone would shift every
// bill.
constexpr int32_t kTicksPerWeek = 30;
constexpr int32_t kTicksPerMonth = 120;
constexpr int32_t kTicksPerYear = 1440;
constexpr int32_t kWeeksPerYear = 48;
constexpr int32_t kWeeksPerMonth = 4;
// A due loan is repaid when it fits within cash and this much credit.
constexpr int64_t kRepaymentCredit = 200000;
// A dividend may take cash down to this far below zero; past that the yearly work falls back to a
// lower level.
constexpr int64_t kDividendCredit = 200000;
// Voluntary bankruptcy: the founding time plus this, down to a month start.
constexpr int32_t kBankruptcyWait = 1559;
// Compared with a counter that goes back to 0 after any month without a profit, so the months must
// follow one another without a break.
constexpr int32_t kProfitableMonthsToRecover = 37;
// Unfinished track below this share of its length goes when a company declares bankruptcy.
constexpr int32_t kDisposalPercent = 20;
// The number of auctions a foreclosure may hold. It is counted down as each one is chosen,
// whatever the auction brings in.
constexpr int32_t kForeclosureAuctions = 3;
constexpr int kForeclosureStages = 4;
constexpr int32_t kFatalShortlinePercent = 20;
// Together with the step below this spreads the credit modifiers of one bankruptcy over time: six
// of them, 720 ticks or half a year apart, put the last at 4320 ticks, three years on.
// CanGoBankrupt refuses while one is left.
constexpr int kBankruptcyModifiers = 6;
constexpr int32_t kBankruptcyModifierStep = 720;
constexpr int32_t kDefaultMonthsToCard = 2;

const int32_t kDividendPercent[4] = {0, 5, 10, 20};
// Rows are dividend levels and columns the payment streak, capped at 4. No row ever falls from
// left to right, and ConvertDividendStreak relies on that when it takes the first column that is
// high enough.
const int32_t kDividendPoints[4][5] = {
    {0, 0, 0, 0, 0},
    {1, 2, 3, 4, 4},
    {2, 3, 4, 5, 6},
    {3, 4, 6, 8, 10},
};

int32_t Now()
{
    return (int32_t)GetTimeSource().GetGameTime();
}

// A reader's period for the row holding the time: a game time, or the newest row for time 0 or
// now (0 is also the readers' "newest row").
int32_t PeriodOf(int32_t time)
{
    if (time < 0) time = Now();
    return time > 0 ? time : 0;
}

// The start of the period that follows the one the work at the time closes. The clock calls the
// work on the last tick of the period that ends; a call on a period's first tick closes the
// period before it. Reading the closed periods by their times keeps the result independent of
// whether anything was booked in the new period yet.
int32_t ClosingBoundary(int32_t time, int32_t length)
{
    if (time < 0) time = Now();
    // With a length of 120, time 119 gives 120 / 120 * 120 = 120, and time 120 also gives 120, so
    // the last tick of a month and the first of the next close the same month. A time in
    // mid-period, such as 200, gives the start of its own period, 120.
    return (time + 1) / length * length;
}

std::string MoneyText(int64_t amount)
{
    std::string text;
    CGameInterface::FormatMoney(text, amount, true, false);
    return text;
}

// Sets a count category of the period holding the time to the value.
void SetLedgerValue(CLedger& ledger, int category, int64_t value, int32_t time)
{
    // PeriodOf can return 0, which reads the newest row, so the zero entry is booked first to have
    // that row be this period's. Only the difference is then added: with 30 booked and 50 wanted,
    // 20 goes in, and a repeated call adds nothing.
    ledger.AddEntry(category, (int64_t)0, time);
    ledger.AddEntry(category, value - ledger.GetValue(PeriodOf(time), category), time);
}

void PostTicker(CTickerMessage* message, int32_t category)
{
    // A null message is dropped here, so callers can pass the result of a message factory straight
    // on.
    if (message) GetTickerList().AddMessage(message, category);
}

CUpdateBroadcaster& Updates()
{
    return GetApp().GetUpdateBroadcaster();
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Weekly work

void CPlayer::DoPeriodicWork(int32_t time)
{
    if (m_bOutOfGame) return;
    // Revenue waits in m_iPendingRevenue until this weekly payout. It is paid in before the bills
    // below so that they draw on it, and the counter is cleared at once so that it cannot be paid
    // twice.
    if (m_iPendingRevenue != 0)
    {
        m_iCash += m_iPendingRevenue;
        m_monthlyLedger.AddEntry(LedgerCategory::CargoRevenuePaid, m_iPendingRevenue, time);
        m_yearlyLedger.AddEntry(LedgerCategory::CargoRevenuePaid, m_iPendingRevenue, time);
        m_iPendingRevenue = 0;
    }
    // A payment can end in bankruptcy and a fatal one in leaving the game, which must leave the
    // company without money.
    PayTrainMaintenance(time, true, false);
    // Each payment in this method only pays the weekly amount stored by the last monthly work,
    // since compute is false. The flag is tested again after each one because the payment itself
    // may have taken the company out of the game.
    if (m_bOutOfGame) return;
    PayTrackMaintenance(time, true, false);
    if (m_bOutOfGame) return;
    PayDueLoans(time, true);
    if (m_bOutOfGame) return;
    ComputeStationCosts(time, 0, true, false);
    if (m_bOutOfGame) return;

    // The four weeks up to the one that closes now.
    const int32_t boundary = ClosingBoundary(time, kTicksPerWeek);
    int64_t flow = 0;
    for (int week = 1; week <= 4; ++week)
    {
        const int32_t start = boundary - week * kTicksPerWeek;
        // At time 149 the boundary is 150 and the weeks start at 120, 90, 60 and 30. At time 119
        // the fourth would start at 0, which the ledger takes as its newest row, so it is left out
        // and the sum covers three weeks.
        if (start > 0) flow += m_weeklyLedger.GetValue(start, 0) - m_weeklyLedger.GetValue(start, 1);
    }
    m_iNetCashFlow = flow;
    if (m_pEffects) m_pEffects->ExpireEffects(false);
}

void CPlayer::DoWeeklyTrainPurchase()
{
    // A halted company buys nothing, and a notice still standing from an earlier week is taken
    // back, as no purchase is being refused any more.
    if (IsOperationHalted())
    {
        if (m_bPurchaseNotice) ShowPurchaseNotice(false, 0);
        return;
    }
    // A tenth of the cash in hand is the limit for the whole company and not for each segment:
    // 500000 in cash allows 50000. With no cash or an overdraft the budget is 0, but the segments
    // are still asked.
    const int64_t budget = m_iCash > 0 ? m_iCash / 10 : 0;
    int64_t spent = 0;
    bool failed = false;
    // The purchases book money, which may end in bankruptcy and take segments away: the ids are
    // taken first and each looked up again.
    std::vector<int32_t> ids;
    {
        platform::CriticalSectionLock hold(m_segments.getLock());
        for (int i = 0; i < m_segments.getUsedSize(); ++i)
            if (const auto* segment = static_cast<const CTrackSegment*>(m_segments.getUnlocked(i)))
                ids.push_back(segment->GetId());
    }
    CTrackSegmentArray& segments = GetGame().GetTrackSegmentArray();
    for (int32_t id : ids)
    {
        // The owner is checked as well as the pointer, because a segment can change hands between
        // the listing of the ids and its turn here.
        CTrackSegment* segment = segments.GetSegment(id);
        // The station manager buys the trains a segment needs.
        if (!segment || segment->GetOwner() != m_iPlayerId || !segment->HasManager()) continue;
        // The first segment that reports failure ends the round, so segments later in the list get
        // no trains this week.
        if (!segment->AutoUpgradeTrains(spent, budget))
        {
            failed = true;
            break;
        }
    }
    // The notice is touched only when this week's result differs from the standing flag, which
    // keeps an unchanged shortage from being announced again every week.
    if (failed != m_bPurchaseNotice) ShowPurchaseNotice(failed, spent);
}

// ---------------------------------------------------------------------------------------------
// Upkeep

void CPlayer::PayTrainMaintenance(int32_t, bool pay, bool compute)
{
    // Computing and paying are separate steps: the monthly work computes and stores a weekly
    // amount, and the weekly work pays it. Changes in the fleet therefore reach the bill with the
    // next monthly work.
    if (compute)
    {
        const size_t types = m_ownedLocos.size();
        // Locomotives on track that is unfinished or cannot run stand idle.
        std::vector<int64_t> stuck(types, 0);
        // When the whole company is halted the count of stuck locomotives is not needed, as every
        // working one is moved to the idle rate further down.
        if (!IsOperationHalted())
        {
            platform::CriticalSectionLock hold(m_segments.getLock());
            for (int i = 0; i < m_segments.getUsedSize(); ++i)
            {
                const auto* segment = static_cast<const CTrackSegment*>(m_segments.getUnlocked(i));
                // Only segments that are unfinished or unable to run pass this test; their
                // locomotives are tallied by type and later charged at the idle rate.
                if (!segment || (segment->IsComplete() && segment->CanOperate())) continue;
                for (int c = 0; c < kSegmentCargoClasses; ++c)
                {
                    const TrackLocoSlot& slot = segment->GetSlot(c);
                    if (slot.m_iType >= 0 && (size_t)slot.m_iType < types && slot.m_iCount > 0)
                        stuck[(size_t)slot.m_iType] += slot.m_iCount;
                }
            }
        }
        const CEngineOptions& options = GetGame().GetEngineOptions();
        int64_t total = 0;
        for (size_t type = 0; type < types; ++type)
        {
            // Keeps the rule that a type never has more idle locomotives than owned ones, by
            // raising the owned count. Without it the working count below could turn negative and
            // lower the bill.
            if (m_ownedLocos[type] < m_idleLocos[type]) m_ownedLocos[type] = m_idleLocos[type];
            if (m_ownedLocos[type] == 0) continue;
            const LocoType* loco = GetGame().GetLocoType((int)type);
            if (!loco) continue;
            int64_t idle = m_idleLocos[type];
            int64_t working = m_ownedLocos[type] - idle;
            // With 10 owned, 2 idle and 3 on stuck track, 8 count as working, 3 of them move, and
            // the bill is for 5 working and 5 idle. The minimum keeps a stuck count larger than
            // the working one from driving it below zero.
            const int64_t moved = IsOperationHalted() ? working : std::min(stuck[type], working);
            working -= moved;
            idle += moved;
            // The yearly rates are for a type at 100 percent; the type's own percent scales them,
            // then the scenario's multiple for locomotive upkeep.
            const int64_t cost = (working * options.nTrainMaintenanceMultiplier_InService +
                                  idle * options.nTrainMaintenanceMultiplier_InPool) *
                                 loco->m_iMaintenancePercent / 100;
            total += ApplyCostPercent(cost, GetScenarioCostPercent(COST_LOCO_MAINT));
        }
        // The division comes once, after the sum over all types, so that less is lost to rounding
        // than by dividing each type's cost.
        m_iLocoMaintenance = total / kWeeksPerYear;
    }
    if (pay)
    {
        // Bankruptcy halves the amount at the moment of payment and leaves the stored one whole,
        // so entering or leaving bankruptcy changes the very next payment without a new
        // computation.
        const int64_t amount = m_bInBankruptcy ? m_iLocoMaintenance / 2 : m_iLocoMaintenance;
        PayCashExpense(amount, ExpenseKind::MaintainTrain);
    }
}

void CPlayer::ComputeStationCosts(int32_t, int citiesServed, bool pay, bool compute)
{
    if (compute)
        m_iStationMaintenance =
            (int64_t)GetGame().GetEngineOptions().nStationAnnualMaint * citiesServed / kWeeksPerYear;
    if (pay)
    {
        // Either condition cuts the payment to a quarter, and both together cut it no further. The
        // halt has to be tested here, while for trains it already shows in the stored amount
        // through the idle rate.
        const bool reduced = m_bInBankruptcy || IsOperationHalted();
        PayCashExpense(reduced ? m_iStationMaintenance / 4 : m_iStationMaintenance,
                       ExpenseKind::MaintainStation);
    }
}

void CPlayer::PayTrackMaintenance(int32_t time, bool pay, bool compute)
{
    if (compute)
    {
        int64_t maintenance = 0, managers = 0;
        platform::CriticalSectionLock hold(m_segments.getLock());
        for (int i = 0; i < m_segments.getUsedSize(); ++i)
        {
            auto* segment = static_cast<CTrackSegment*>(m_segments.getUnlocked(i));
            if (!segment) continue;
            const int64_t cost = segment->DumpCosts(time);
            maintenance += cost;
            // A manager's fee counts only while the track is finished, able to run and the company
            // not halted. The segment's own upkeep has already been added above whatever its
            // state.
            if (segment->IsComplete() && segment->CanOperate() && segment->HasManager() &&
                !IsOperationHalted())
                managers += segment->GetManagerCost();
            if (theLogger)
                theLogger->logCategory(LOGCAT_Expense, LOG_INFO, "Track maintenance for %s (%s): %lld",
                                       segment->GetName(false, false).c_str(), m_sName.c_str(),
                                       (long long)cost);
        }
        // The segments' costs are summed as monthly figures, so a quarter of the sum is one week's
        // payment: 10000 a month is stored as 2500.
        m_iTrackMaintenance = maintenance / kWeeksPerMonth;
        m_iManagerCost = managers / kWeeksPerMonth;
    }
    if (pay)
    {
        PayCashExpense(m_bInBankruptcy ? m_iTrackMaintenance / 4 : m_iTrackMaintenance,
                       ExpenseKind::MaintainTrack);
        // Managers are paid in full even in bankruptcy, when track upkeep falls to a quarter. The
        // lock on the segment list was released at the end of the computing block, so no payment
        // is booked while it is held.
        PayCashExpense(m_iManagerCost, ExpenseKind::MaintainManager);
    }
}

void CPlayer::PayDueLoans(int32_t, bool pay)
{
    // Without pay there is nothing to work out in advance, so the call from the monthly work
    // returns here at once.
    if (!pay || m_bOutOfGame) return;
    m_loans.PayInterest(*this);
    m_loans.WarnUpcomingPayments(*this);

    // Repaying can force bankruptcy, which cancels every loan, so the first due loan is looked up
    // again each time.
    for (;;)
    {
        CLoan* loan = m_loans.GetFirstDueLoan(true);
        if (!loan) return;
        // A loan of 250000 is repaid with 100000 in cash, since 300000 covers it, but not with
        // 40000, since 240000 does not. A shortline repays whatever its cash. The skip flag stops
        // repayment for either kind of company and sends the loan on to the steps below.
        if ((!IsShortline() && loan->m_iAmount > m_iCash + kRepaymentCredit) || m_bSkipRepayment) break;
        // The loop goes on with the next due loan only because this call takes the present one out
        // of the due loans.
        m_loans.PayOffLoan(*this, loan, false);
    }
    // Looked up once more because the loop can only be left with a due loan still standing, and
    // that loan now faces bankruptcy or refinancing.
    CLoan* loan = m_loans.GetFirstDueLoan(true);
    if (!loan) return;
    // The skip flag holds for one pass: it is cleared here, so the next weekly work tries to repay
    // again.
    m_bSkipRepayment = false;
    m_loans.setDefaultStatus(loan->m_iLoanId, 1);

    const int64_t flow = m_bOutOfGame ? 0 : m_iNetCashFlow;
    if ((m_bOutOfGame || flow < 1) && m_iCash - 20 * flow <= 0)
    {
        if (IsShortline()) return;
        if (theDebugOptions.TRACE_BANKRUPTCY)
        {
            int month = 0, year = 0;
            loan->GetDueDate(month, year);
            char reason[160];
            std::snprintf(reason, sizeof reason,
                          "failed to repay loan of %lld due %d/%d and could not get a new loan to cover it",
                          (long long)loan->m_iAmount, year, month);
            LogLine(LOG_INFO, "ForceBankruptcy on player %d (%s, %s) because: %s", m_iPlayerId,
                    m_sName.c_str(), GetNameText(1).c_str(), reason);
            m_loans.DumpAll();
        }
        EnterBankruptcy(true);
        return;
    }

    // Refinanced at a point above the borrowing rate, two when the company could not borrow the
    // amount again after repaying it.
    const int64_t amount = loan->m_iAmount;
    // Amount, term and id are copied out before the loan list is changed, because adding and
    // repaying loans may leave the pointer without its loan.
    const int32_t term = loan->m_iTerm;
    const int32_t oldId = loan->m_iLoanId;
    int64_t limit = 0;
    int32_t limitRate = 0;
    const bool given = GetLoanTerms(limit, limitRate, amount);
    // At a borrowing rate of 7 the new loan costs 8, or 9 when no terms were given or the limit is
    // below the amount.
    const int32_t rate = GetBorrowingRate() + 1 + (!given || limit < amount ? 1 : 0);
    int32_t newId = -1;
    // The new loan is taken before the old one is repaid, so when it is refused the old loan
    // simply stays on the books.
    if (AddLoan(amount, rate, term, kLenderBank, &newId, true) != PLAYER_OK)
    {
        LogLine(LOG_WARNING, "CPlayer::PayDueLoans player %d could not refinance loan %d", m_iPlayerId,
                oldId);
        return;
    }
    m_loans.RepayLoan(*this, oldId, true);
    if (IsLocalPlayer())
    {
        const std::string text = FillPlaceholders(
            theStringTable.GetString(SID_TickerEmergencyLoanRefinance),
            {{"COST", MoneyText(amount)}, {"TIME", std::to_string(term)}, {"RATE", std::to_string(rate)}});
        PostTicker(CTickerMessage::CreateOwnTrackMessage(text.c_str(), 8, newId), TickerCategory::Warning);
    }
}

int CPlayer::CountCitiesServed(int64_t* outSize)
{
    int64_t size = 0;
    int count = 0;
    // A company without track is given no cities and no population, and the search through all
    // cities is saved.
    if (GetSegmentCount() > 0)
    {
        const CCityArray& cities = GetGame().GetCityArray();
        for (int i = 0; i < cities.GetCount(); ++i)
        {
            const CCity* city = cities.GetCity(i);
            if (!city || !city->HasPlayerPresence(m_iPlayerId, false, -1)) continue;
            ++count;
            size += city->GetPopulation();
        }
    }
    if (outSize) *outSize = size;
    return count;
}

// ---------------------------------------------------------------------------------------------
// Monthly work

void CPlayer::DoMonthlyWork(int32_t time)
{
    if (m_bOutOfGame) return;
    m_creditRating.ExpireModifiers();

    if (m_iCash < 0)
    {
        int64_t limit = 0;
        int32_t rate = 0;
        GetLoanTerms(limit, rate, 0);
        // The overdraft costs two points above the quoted rate, a twelfth of it each month. The
        // negative divisor turns the negative cash into a positive expense: -120000 at a rate of 8
        // gives -120000 * 10 / -1200 = 1000.
        PayCashExpense(m_iCash * (rate + 2) / -1200, ExpenseKind::LoanInterest);
        if (m_bOutOfGame) return;
    }

    // This test comes before the closing month is added to the profitable months further down, so
    // a company whose 37th month closes now leaves bankruptcy with the next monthly work, provided
    // it then still has cash and the fatal rule is off.
    if (CanLeaveBankruptcy()) LeaveBankruptcy(false);

    const int cities = CountCitiesServed();
    // A time of -1 asks for the books without any upkeep: the four stored amounts are set to zero,
    // and the weekly payments then charge nothing until the next computing call.
    if (time != -1)
    {
        PayTrainMaintenance(time, false, true);
        ComputeStationCosts(time, cities, false, true);
        PayTrackMaintenance(time, false, true);
        PayDueLoans(time, false);
    }
    else
        m_iLocoMaintenance = m_iStationMaintenance = m_iTrackMaintenance = m_iManagerCost = 0;

    // The month that closes now.
    const int32_t closed = ClosingBoundary(time, kTicksPerMonth) - kTicksPerMonth;
    int64_t expenses = 0, income = 0;
    // When the first month closes its start is 0, which the ledger would take for its newest row.
    // It is left out instead, and with income and expenses both 0 the month does not count as
    // profitable.
    if (closed > 0)
    {
        expenses = m_monthlyLedger.GetValue(closed, 54);
        for (int category = 0; category <= 12; ++category)
            expenses += m_monthlyLedger.GetValue(closed, category);
        for (int category = 13; category <= 21; ++category)
            income += m_monthlyLedger.GetValue(closed, category);
    }
    // Income must be greater than expenses; an even month breaks the run and sets the count back
    // to 0.
    m_iProfitableMonths = income > expenses ? m_iProfitableMonths + 1 : 0;

    // The old points decay before new ones are added, so points given below for halted
    // construction are untouched until next month.
    DecayScandalPoints(0.06, 2);
    // A company in bankruptcy is spared the penalty for halted construction. For others it is
    // charged once for every such segment, after the lock has been released.
    if (!m_bInBankruptcy)
    {
        std::vector<int32_t> halted;
        {
            platform::CriticalSectionLock hold(m_segments.getLock());
            for (int i = 0; i < m_segments.getUsedSize(); ++i)
            {
                const auto* segment = static_cast<const CTrackSegment*>(m_segments.getUnlocked(i));
                // Halted for want of money or by a region, not by the owner or a strike.
                if (segment && segment->IsUnderConstruction() && segment->IsServiceHalted() &&
                    !segment->IsHalted() && !segment->HasStrikeEffect())
                    halted.push_back(segment->GetId());
            }
        }
        for (size_t i = 0; i < halted.size(); ++i)
            AddScandalPoints(GetGame().GetEngineOptions().nConstructionHaltedPenalty);
    }

    CloseCargoMonth(time);
    UpdateBalanceSheet(time, m_monthlyLedger);
    SetLedgerValue(m_monthlyLedger, LedgerCategory::PointTotal, m_iPoints, time);

    const CScenario* scenario = GetGame().GetScenario();
    if (scenario && scenario->IsInfluenceAllowed())
    {
        int32_t months = scenario->GetPlayerDescription(m_iPlayerId).GetMonthsToGetCard();
        // A scenario value outside 0 to 12 is replaced by 2 months. A value of 0 is valid and
        // means that no cards are given by time.
        if (months < 0 || months > 12)
        {
            LogLine(LOG_WARNING, "CScenarioPlayerDescription::m_nMonthsToGetCard was not within 0-12 (%d)",
                    months);
            months = kDefaultMonthsToCard;
        }
        const int32_t now = Now();
        // With 2 months set, the next card is due 240 ticks after the last. The sum is done in 64
        // bits so that it cannot overflow for a late time.
        if (months != 0 && (int64_t)now >= (int64_t)m_tLastCard + (int64_t)months * kTicksPerMonth)
        {
            if (!m_bOutOfGame && !IsShortline() && GetSegmentCount() > 0 &&
                !m_cardHand.NewCard(m_iPlayerId, -1, m_iCardPreference, -1, "Time given card", false))
                LogLine(LOG_WARNING, "NewCard returned a NULL card");
            // The clock restarts even when no card was given, so a company without track does not
            // save up cards for later.
            m_tLastCard = now;
        }
    }

    RecomputeCommittedExpense();
}

void CPlayer::UpdateBalanceSheet(int32_t time, CLedger& ledger)
{
    int64_t population = 0;
    const int cities = CountCitiesServed(&population);
    int32_t locos = 0;
    const int64_t trainWorth = GetTrainWorth(&locos);
    ledger.AddEntry(LedgerCategory::CitiesServed, (int64_t)cities, time);
    ledger.AddEntry(LedgerCategory::PopulationServed, population, time);
    ledger.AddEntry(LedgerCategory::SegmentCount, (int64_t)GetSegmentCount(), time);
    ledger.AddEntry(LedgerCategory::FinishedTrackLength, (int64_t)GetCompletedTrackLength(), time);
    ledger.AddEntry(LedgerCategory::TrackWorth, GetTrackWorth(), time);
    ledger.AddEntry(LedgerCategory::TrainWorth, trainWorth, time);
    ledger.AddEntry(LedgerCategory::LocoCount, (int64_t)locos, time);
    ledger.AddEntry(LedgerCategory::CreditRatingIndex, (int64_t)GetCreditRating(), time);
    // Cash and net worth are kept in thousands, and the division cuts towards zero: 1999 is booked
    // as 1 and -1500 as -1.
    ledger.AddEntry(LedgerCategory::CashThousands, m_iCash / 1000, time);
    ledger.AddEntry(LedgerCategory::NetWorthThousands, GetNetWorth() / 1000, time);

    const int32_t period = PeriodOf(time);
    const int64_t upkeep =
        ledger.GetValue(period, 7) + ledger.GetValue(period, 4) + ledger.GetValue(period, 2);
    const int64_t miles = ledger.GetValue(period, LedgerCategory::CargoMiles) +
                          ledger.GetValue(period, LedgerCategory::CargoMiles + 1);
    // Upkeep is multiplied by 100 before the division to keep two more digits in a whole number:
    // 5000 over 20000 cargo miles is booked as 25. Without upkeep or miles the entry is 0, which
    // also avoids dividing by zero.
    ledger.AddEntry(LedgerCategory::MaintenancePerCargoMile,
                    upkeep > 0 && miles > 0 ? upkeep * 100 / miles : 0, time);
    if (m_bInBankruptcy) ledger.SetEntry(LedgerCategory::Flags, kLedgerFlagBankrupt, time);
    if (IsOperationHalted()) ledger.SetEntry(LedgerCategory::Flags, kLedgerFlagCompanyEffect, time);
}

// ---------------------------------------------------------------------------------------------
// Yearly work and dividends

int32_t CPlayer::GetDividendPercent(int32_t level)
{
    return level >= 0 && level <= 3 ? kDividendPercent[level] : 0;
}

int32_t CPlayer::GetDividendPoints(int32_t level, int32_t streak)
{
    if (level < 0 || level > 3) return 0;
    return kDividendPoints[level][std::clamp(streak, 0, 4)];
}

int32_t CPlayer::ConvertDividendStreak(int32_t oldLevel, int32_t streak, int32_t newLevel)
{
    // Nothing paid yet at the old level (a streak of 0) earned nothing to carry over.
    if (oldLevel <= 0 || oldLevel > 3 || streak <= 0) return 0;
    // The streak is one ahead of the last column paid, hence the step back. At level 1 with a
    // streak of 3, column 2 gave 3 points; a change to level 2 starts at column 1, the first worth
    // 3, and a change to level 3 starts at column 0, already worth 3.
    const int32_t earned = kDividendPoints[oldLevel][std::min(streak - 1, 4)];
    if (newLevel < 0 || newLevel > 3) return 4;
    for (int column = 0; column < 5; ++column)
        if (kDividendPoints[newLevel][column] >= earned) return column;
    return 4;
}

void CPlayer::SetDividendLevel(int32_t level)
{
    if (level < 0 || level > 3) return;
    // The streak must be converted while m_iDividendLevel still holds the old level. An invalid
    // level changes neither field.
    m_iDividendStreak = ConvertDividendStreak(m_iDividendLevel, m_iDividendStreak, level);
    m_iDividendLevel = level;
}

int64_t CPlayer::GetDividendAmount(int32_t level) const
{
    if (level == -1) level = m_iDividendLevel;
    return m_yearlyLedger.GetValue(-1, LedgerCategory::CargoRevenuePaid) * GetDividendPercent(level) / 100;
}

int32_t CPlayer::GetDividendAdvice() const
{
    return GetGame().IsPrestigeForDividends() && !m_bOutOfGame && !IsShortline() ? 1 : 0;
}

int32_t CPlayer::GetBankruptcyOdds() const
{
    if (m_bOutOfGame || IsShortline() || m_iNetCashFlow >= 0) return 0;
    // Whole months of cash left; dividing first keeps the most negative flow from overflowing.
    const int64_t months = m_iCash > 0 ? -(m_iCash / m_iNetCashFlow) : 0;
    // The flow covers four weeks, so cash divided by it gives months. With 300000 in cash and a
    // flow of -100000 three months are left, and the odds are 100 - 300 / 12 = 75. Twelve months
    // or more give 0, no cash gives 100.
    return (int32_t)(100 - 100 * std::min<int64_t>(months, 12) / 12);
}

int32_t CPlayer::GetTenYearDividendPoints() const
{
    if (!GetGame().IsPrestigeForDividends()) return 0;
    // The forecast assumes the top level from now on, with the present streak converted to it. For
    // a company that has paid nothing the sum starts at column 1: 4 + 6 + 8 and then seven years
    // of 10 make 88 points.
    const int32_t streak = ConvertDividendStreak(m_iDividendLevel, m_iDividendStreak, 3);
    const int32_t first = std::min(streak + 1, 4);
    int32_t points = 0;
    for (int year = 0; year < 10; ++year)
        points += kDividendPoints[3][std::min(first + year, 4)];
    return points;
}

void CPlayer::DoAnnualWork(int32_t time)
{
    const bool prestige = GetGame().IsPrestigeForDividends();
    if (!m_bOutOfGame && m_iDividendLevel > 0 && prestige && !IsShortline())
    {
        // The months up to the one that closes with the year.
        const int32_t last = ClosingBoundary(time, kTicksPerMonth) - kTicksPerMonth;
        const int64_t recent = SumMonthlyLedger(LedgerCategory::CargoRevenuePaid, last, 3) +
                               SumMonthlyLedger(LedgerCategory::OtherIncome, last, 3);
        // Revenue and other income of the last three months together must be above zero for a
        // payment, though the dividend itself is a share of the last twelve.
        if (recent > 0)
        {
            const int64_t base = SumMonthlyLedger(LedgerCategory::CargoRevenuePaid, last, 12) +
                                 SumMonthlyLedger(LedgerCategory::OtherIncome, last, 12);
            const int32_t oldLevel = m_iDividendLevel;
            int32_t level = oldLevel;
            int64_t dividend = base * GetDividendPercent(level) / 100;
            // With a base of 10 million and 900000 in cash the limit is 1.1 million: level 3 would
            // cost 2 million, level 2 costs 1 million and is paid. The loop must end, as level 0
            // costs nothing.
            while (dividend > m_iCash + kDividendCredit && level > 0)
                dividend = base * GetDividendPercent(--level) / 100;
            if (dividend > INT_MAX)
            {
                LogLine(LOG_WARNING, "CPlayer::DoAnnualWork truncating dividend to INT_MAX");
                dividend = INT_MAX;
            }
            if (level != oldLevel)
            {
                // The lower level is set before the payment, so that the streak is converted first
                // and the points below come from the row of the level really paid.
                SetDividendLevel(level);
                Updates().PostValueUpdate(kUpdateDividendLevel, (uint32_t)level, m_iPlayerId, 0);
                if (IsLocalPlayer())
                    PostTicker(CTickerMessage::CreateOwnTrackMessage(
                                   theStringTable.GetString(SID_TickerDividendsCantAfford), 11, -1),
                               TickerCategory::Warning);
            }
            if (level > 0)
            {
                AddExpense(dividend, ExpenseKind::Dividend, false);
                if (prestige)
                {
                    char reason[96];
                    std::snprintf(reason, sizeof reason, "Dividend payment of %lld (%d%%)",
                                  (long long)dividend, GetDividendPercent(level));
                    AwardPoints(GetDividendPoints(level, m_iDividendStreak), reason, 1, time);
                }
                // Raised only after the points were awarded: the first payment reads column 0, the
                // second column 1, and from the fifth on the last column is used.
                m_iDividendStreak = std::min(m_iDividendStreak + 1, 4);
            }
        }
    }
    UpdateBalanceSheet(time, m_yearlyLedger);
}

void CPlayer::RecordYearlyPoints()
{
    SetLedgerValue(m_yearlyLedger, LedgerCategory::PointTotal, m_iPoints, kLedgerNow);
}

// ---------------------------------------------------------------------------------------------
// Bankruptcy

int32_t CPlayer::GetBankruptcyAllowedDate() const
{
    const int32_t date = m_tFounded + kBankruptcyWait;
    // Works out as a year after the founding month is rounded up: founded at 0 gives 1559, cut to
    // 1440; founded at 1 or at 120 gives 1560 or 1679, both cut to 1560. EnterBankruptcy resets
    // the founding time, so the wait starts anew after every bankruptcy.
    return date - date % kTicksPerMonth;
}

bool CPlayer::CanDeclareBankruptcy() const
{
    return !m_bOutOfGame && !GetGame().IsBankruptcyFatal() && Now() >= GetBankruptcyAllowedDate();
}

namespace
{

// The flags of the year in the yearly ledger, -1 when the year is not kept.
int32_t YearFlags(const CLedger& ledger, int year)
{
    if (year < 1800) return -1;
    // Time 0 would read as the newest row; the year's first tick after it is the same year.
    const int32_t time = std::max((year - 1800) * kTicksPerYear, 1);
    // Year 1800 would start at 0 and is read at tick 1 instead; year 1801 is read at 1440.
    return ledger.GetEntryOrMissing(time, LedgerCategory::Flags);
}

} // namespace

bool CPlayer::WasBankruptInYear(int year) const
{
    const int32_t flags = YearFlags(m_yearlyLedger, year);
    // The sign is tested first because -1, the answer for a year that is not kept, has every bit
    // set and would otherwise pass as flagged.
    return flags >= 0 && (flags & kLedgerFlagBankrupt) != 0;
}

bool CPlayer::WasCompanyEffectInYear(int year) const
{
    const int32_t flags = YearFlags(m_yearlyLedger, year);
    return flags >= 0 && (flags & kLedgerFlagCompanyEffect) != 0;
}

bool CPlayer::CanGoBankrupt(std::string* outReason)
{
    if (IsShortline()) return false;
    const int64_t assets = GetTotalAssets();
    // Besides giving the player a reason, this keeps the debt ratio below from dividing by zero.
    if (assets == 0)
    {
        if (outReason) *outReason = theStringTable.GetString(SID_PlayerCantEnterBankruptcyNoAssets);
        return false;
    }
    if (m_creditRating.CountModifiers(CREDIT_MOD_BANKRUPTCY) > 0)
    {
        if (outReason) *outReason = theStringTable.GetString(SID_PlayerCantEnterBankruptcyTooEarly);
        return false;
    }
    const int64_t debt = m_loans.GetTotalDebt();
    // Any one of three signs is enough: debt above 120 percent of assets, an overdraft, or cash
    // that two rounds of the present operating income would bring below zero. The ratio is cut to
    // whole percent, so debt of 1209 against assets of 1000 does not pass and 1210 does.
    if (debt * 100 / assets > 120 || m_iCash < 0 || m_iCash + 2 * GetOperatingIncome(-1, true, false) < 0)
        return true;
    if (outReason)
        *outReason = FillPlaceholders(theStringTable.GetString(SID_PlayerCantEnterBankruptcyTooMuchCash),
                                      {{"COUNT", "2"}});
    return false;
}

void CPlayer::EnterBankruptcy(bool forced)
{
    if (IsShortline()) return;
    CGame& game = GetGame();
    const bool fatal = game.IsBankruptcyFatal();
    // Track is disposed of in a voluntary or a fatal bankruptcy. A forced one that is not fatal
    // skips the whole block: the company keeps its track and faces no settlement or foreclosure.
    const bool dispose = !forced || fatal;
    const int textId = !forced ? SID_TickerBankruptcyVoluntary
                       : fatal ? SID_TickerBankruptcyFatal
                               : SID_TickerBankruptcyForced;
    const std::string text =
        FillPlaceholders(theStringTable.GetString(textId), {{"RRNAME", GetNameText(1)}, {"PLAYER", m_sName}});
    if (theEventLogger) theEventLogger->log(LOG_INFO, "%s Enters Bankruptcy", m_sName.c_str());

    if (dispose)
    {
        // Removing a segment can abandon others cut off by it: the ids come first, and each is
        // looked up again.
        std::vector<int32_t> ids;
        {
            platform::CriticalSectionLock hold(m_segments.getLock());
            for (int i = 0; i < m_segments.getUsedSize(); ++i)
                if (const auto* segment = static_cast<const CTrackSegment*>(m_segments.getUnlocked(i)))
                    ids.push_back(segment->GetId());
        }
        CTrackSegmentArray& segments = game.GetTrackSegmentArray();
        int64_t liabilities = m_loans.GetTotalDebt();
        for (int32_t id : ids)
        {
            CTrackSegment* segment = segments.GetSegment(id);
            if (!segment || segment->GetOwner() != m_iPlayerId || segment->IsSubstantiallyBuilt()) continue;
            const int64_t value = segment->GetTrackValue();
            // The value of each removed segment is set against the debt, so giving up unfinished
            // track improves the odds of settling and lowers the amount to foreclose. The result
            // can fall below zero.
            liabilities -= value;
            LogLine(
                LOG_INFO,
                "EnterBankruptcy (disposing tracks):  %s selling %s for %lld, because it is less than %d%% "
                "complete",
                m_sName.c_str(), segment->GetName(false, false).c_str(), (long long)value, kDisposalPercent);
            game.RemovePlayerSegment(id, false);
        }

        if (!fatal)
        {
            int64_t cash = m_iCash;
            int64_t odds;
            // An overdraft is added to the liabilities. If anything is then owed, the odds are 0
            // and every draw from 1 to 100 leads to foreclosure; cash is set to 0 so that the
            // overdraft is not counted again in the amount below.
            if (cash < 0)
            {
                liabilities -= cash;
                if (liabilities <= 0)
                    odds = 101;
                else
                {
                    odds = 0;
                    cash = 0;
                }
            }
            else
                odds = liabilities <= 0 ? 101 : cash * 100 / liabilities + 10;
            LogLine(LOG_INFO, "EnterBankruptcy (disposing tracks):  player %s has odds of %lld",
                    m_sName.c_str(), (long long)odds);
            const int draw = game.GetEngineRandom().Random(1, 100, "settle foreclosure");
            // With 300000 in cash against 1 million owed the odds are 30 + 10 = 40, so draws of 1
            // to 40 settle. From 90 percent cover on, settling is certain, and 101 stands for
            // nothing owed.
            if (odds < draw)
            {
                // Only a third of the shortfall is to be recovered: 1 million owed with 300000 in
                // cash gives 233333.
                const int64_t amount = (liabilities - cash) / 3;
                if (amount > 0)
                {
                    m_iForeclosureAmount = amount;
                    m_iForeclosureAuctions = kForeclosureAuctions;
                    m_iForeclosureStage = 0;
                    LogLine(LOG_INFO,
                            "EnterBankruptcy (disposing tracks):  player %s is being foreclosed on to "
                            "recover $%lld",
                            m_sName.c_str(), (long long)amount);
                    // The amount, the count and the stage must be set before this call, which
                    // reads all three to choose the first segment.
                    TriggerForeclosureAuction(true, 0);
                }
            }
            else
            {
                // A bank owed nothing is paid nothing.
                const int64_t lien = std::min(liabilities, cash);
                if (lien > 0) AddExpense(lien, ExpenseKind::Lien, false);
                LogLine(LOG_INFO,
                        "EnterBankruptcy (disposing tracks):  player %s settled with the bank, and avoided "
                        "bankrputcy.",
                        m_sName.c_str());
            }
        }
        else
        {
            const int shortline = game.m_iShortlinePlayer;
            CPlayer* shortlinePlayer = shortline >= 0 ? game.GetPlayerArray().GetPlayer(shortline) : nullptr;
            // Each pass takes the first segment out of the list; the bound guards against one
            // that stays.
            for (int guard = GetSegmentCount(); guard > 0 && GetSegmentCount() > 0; --guard)
            {
                auto* segment = static_cast<CTrackSegment*>(m_segments.get(0));
                if (!segment) break;
                // The draw is made before the shortline player is looked at, so one number is
                // taken from the stream for each segment whether or not a shortline exists. Draws
                // of 0 to 19 hand the segment over.
                const int draw = game.GetEngineRandom().Random(
                    0, 99, "Chance to make shortline from player track during fatal bankruptcy");
                if (draw < kFatalShortlinePercent && shortlinePlayer)
                {
                    LogLine(LOG_INFO, "EnterBankruptcy (disposing tracks):  turning %s into a shortline",
                            segment->GetName(false, false).c_str());
                    segment->TransferOwnership(shortline, true);
                }
                else
                {
                    LogLine(LOG_INFO, "EnterBankruptcy (disposing tracks):  deleting segment %s",
                            segment->GetName(false, false).c_str());
                    game.RemovePlayerSegment(segment->GetId(), false);
                }
                // A segment that neither left nor was deleted must not be met again.
                if (m_segments.indexOf(segment) >= 0) m_segments.remove(segment, false);
            }
        }
    }

    PostTicker(CTickerMessage::CreateOwnTrackMessage(text.c_str(), 0, -1), TickerCategory::Unfilterable);
    LogLine(LOG_INFO, "EnterBankrputcy ticker = \"%s\"", text.c_str());

    // This has to come before the cash and loans are cleared, because the extra penalty for a
    // forced bankruptcy is measured from the debt less the cash.
    const int32_t penalty = GetBankruptcyPenalty(forced, true);
    Updates().PostValueUpdate(forced ? UPDATE_FORCE_BANKRUPTCY : kUpdateVoluntaryBankruptcy,
                              (uint32_t)penalty, m_iPlayerId, 0);

    if (m_iCash < 0 || fatal) m_iCash = 0;
    m_loans.RemoveAll();
    SetDividendLevel(0);

    const int32_t now = Now();
    m_creditRating.RemoveAllOfType(CREDIT_MOD_BANKRUPTCY);
    for (int i = 1; i <= kBankruptcyModifiers; ++i)
        m_creditRating.AddModifier(CREDIT_MOD_BANKRUPTCY, -1, now + i * kBankruptcyModifierStep);
    // The company counts as newly founded, which puts off its next voluntary bankruptcy, and the
    // count of profitable months needed for recovery starts from nothing.
    m_tFounded = now;
    m_iProfitableMonths = 0;
    m_bInBankruptcy = true;
    // The history's replay shows the company's protection as it comes and goes.
    GetPlaybackRecorder().RecordBankruptcy(m_iPlayerId, true);
    Updates().PostSimpleUpdate(kUpdateEnterBankruptcy, m_iPlayerId, 0);
    m_yearlyLedger.AddEntry(LedgerCategory::Bankruptcies, (int64_t)1, kLedgerNow);

    // Comes last, so the bankruptcy has been booked and announced while the company was still in
    // the game.
    if (fatal) RemoveFromGame(false);
}

int32_t CPlayer::GetBankruptcyPenalty(bool forced, bool apply)
{
    const int32_t now = Now();
    CPlayerArray& players = GetGame().GetPlayerArray();
    int32_t best = 0;
    for (int id = 0; id < players.GetCount(); ++id)
    {
        const CPlayer* other = players.GetPlayer(id);
        if (other && other != this) best = std::max(best, other->GetPoints());
    }
    const CScenario* scenario = GetGame().GetScenario();
    const int64_t baseline = scenario ? scenario->GetBankruptcyValue(m_iPlayerId) : 0;
    // With 120 points, a best rival at 80 and a baseline of 20, half the lead is 20 and 5 percent
    // of the points above the baseline is 5; the larger, 20, is taken. A company behind its rivals
    // can still lose the 5 percent.
    int64_t lead = m_iPoints > best ? (int64_t)(m_iPoints - best) / 2 : 0;
    lead = std::max<int64_t>(lead, (m_iPoints - baseline) * 5 / 100);
    int32_t total = 0;
    // With apply the points are taken and the total follows what AwardPoints returns; without it
    // the same steps only add up an estimate and change nothing.
    if (lead > 0)
        total += apply ? -AwardPoints(-(int)lead, "Bankruptcy while in/near lead", 4, now) : (int32_t)lead;

    int32_t economy;
    std::string reason;
    switch (GetEconomy().GetState())
    {
    case ECONOMY_DEPRESSION:
        economy = 5;
        reason = "bankruptcy during depression";
        break;
    case ECONOMY_RECESSION:
        economy = 10;
        reason = "bankruptcy during recession";
        break;
    default:
        economy = 15;
        reason = "bankruptcy";
        break;
    }
    if (forced)
    {
        economy *= 2;
        reason += " (forced, doubles penalty)";
    }
    total += apply ? -AwardPoints(-economy, reason.c_str(), 4, now) : economy;

    if (forced)
    {
        const int64_t excess = m_loans.GetTotalDebt() - m_iCash;
        if (excess > 0)
        {
            // Each doubling of the excess debt costs 7 more points, counted from 2 to the power of
            // 24: an excess of 33554432, twice that, costs 7. Smaller results that cut to 0 or
            // less cost nothing.
            const int32_t extra = (int32_t)((std::log2((double)excess) - 24.0) * 7.0);
            if (extra >= 1)
                total += apply ? -AwardPoints(-extra, "large debt; voluntary bankruptcy", 4, now) : extra;
        }
    }
    return total;
}

void CPlayer::TriggerForeclosureAuction(bool continueSale, int64_t proceeds)
{
    if (proceeds > 0)
    {
        // Proceeds reduce what is still to be recovered, and a surplus belongs to the company:
        // 200000 outstanding and 250000 received books 50000 as income.
        m_iForeclosureAmount -= proceeds;
        if (m_iForeclosureAmount < 0)
        {
            AddIncome(-m_iForeclosureAmount, IncomeKind::SellTrack);
            m_iForeclosureAmount = 0;
        }
    }
    auto clear = [this]
    {
        m_iForeclosureAmount = 0;
        m_iForeclosureAuctions = 0;
        m_iForeclosureStage = 0;
    };
    // The foreclosure ends when the caller does not continue it, the proceeds are negative, the
    // auctions are used up or the amount is recovered. All three fields are cleared together, so
    // no half-finished foreclosure stays behind.
    if (!continueSale || proceeds < 0 || m_iForeclosureAuctions <= 0 || m_iForeclosureAmount <= 0)
    {
        clear();
        return;
    }

    // Every machine chooses the segment and counts the auction, so that all of them keep the same
    // foreclosure; the auction's own end continues it on each.
    CTrackSegment* chosen = nullptr;
    {
        platform::CriticalSectionLock hold(m_segments.getLock());
        // The stage is kept between auctions and only moves forward, so a kind of track once found
        // exhausted is not searched for again in this foreclosure. Stages 0 to 2 take the first
        // segment that fits, in list order.
        while (m_iForeclosureStage < kForeclosureStages)
        {
            int64_t lowest = 0;
            for (int i = 0; i < m_segments.getUsedSize(); ++i)
            {
                auto* segment = static_cast<CTrackSegment*>(m_segments.getUnlocked(i));
                if (!segment) continue;
                if (m_iForeclosureStage < 3)
                {
                    if (segment->MeetsDisposalCriterion(m_iForeclosureStage, 0))
                    {
                        chosen = segment;
                        break;
                    }
                    continue;
                }
                CSegmentInfo info;
                segment->GetInfo(info);
                const int64_t cargo = (int64_t)info.m_iFreightMoved + info.m_iPassengersMoved;
                // The last stage looks at every segment and keeps the one that moved the least
                // freight and passengers together. On a tie the earlier one stays, which gives
                // every machine the same choice for the same list order.
                if (!chosen || cargo < lowest)
                {
                    chosen = segment;
                    lowest = cargo;
                }
            }
            if (chosen) break;
            ++m_iForeclosureStage;
        }
    }
    // Reached only when all stages have been passed, which means the company has no segment left
    // to sell.
    if (!chosen)
    {
        clear();
        return;
    }
    if (theDebugOptions.TRACE_BANKRUPTCY)
    {
        static const char* const kChoice[kForeclosureStages] = {
            "TriggerForeclosureAuction -- track under construction to auction: %s",
            "TriggerForeclosureAuction -- Found isolated track to auction: %s",
            "TriggerForeclosureAuction -- Found branch track to auction: %s",
            "TriggerForeclosureAuction -- Found lowest cargo track to auction: %s",
        };
        LogLine(LOG_INFO, kChoice[m_iForeclosureStage], chosen->GetName(false, false).c_str());
    }
    // Counted before the client check below, so clients and the posting machine keep the same
    // number of auctions left.
    --m_iForeclosureAuctions;
    // The request goes to every machine as an action; a client would send a second one.
    if (GetGame().IsNetworkClient()) return;
    GetApp().GetRequestQueue().AuctionTrigger(0, chosen->GetId(), chosen->GetMarketValue(),
                                              chosen->GetTrackValue(), 0, 1, m_iPlayerId);
}

bool CPlayer::CanLeaveBankruptcy() const
{
    return m_bInBankruptcy && !m_bOutOfGame && !GetGame().IsBankruptcyFatal() &&
           m_iProfitableMonths >= kProfitableMonthsToRecover && m_iCash > 0;
}

void CPlayer::LeaveBankruptcy(bool voluntary)
{
    if (theEventLogger) theEventLogger->log(LOG_INFO, "%s leaves Bankruptcy", m_sName.c_str());
    const std::string text =
        FillPlaceholders(theStringTable.GetString(voluntary ? SID_TickerExitBankruptcyVoluntary
                                                            : SID_TickerExitBankruptcyInvoluntary),
                         {{"RRNAME", GetNameText(1)}, {"PLAYER", m_sName}});
    PostTicker(CTickerMessage::CreateOwnTrackMessage(text.c_str(), 0, -1), TickerCategory::Unfilterable);
    m_bInBankruptcy = false;
    GetPlaybackRecorder().RecordBankruptcy(m_iPlayerId, false);
    Updates().PostSimpleUpdate(kUpdateLeaveBankruptcy, m_iPlayerId, 0);
    m_yearlyLedger.SetEntry(LedgerCategory::Flags, kLedgerFlagBankrupt, kLedgerNow);
    m_monthlyLedger.SetEntry(LedgerCategory::Flags, kLedgerFlagBankrupt, kLedgerNow);
}

void CPlayer::RemoveFromGame(bool notify)
{
    // The flag is set before the clean-up starts, so a second call, even one made from within the
    // steps below, returns here.
    if (m_bOutOfGame) return;
    if (notify) Updates().PostSimpleUpdate(kUpdatePlayerOutOfGame, m_iPlayerId, 0);
    m_bOutOfGame = true;
    const std::string text =
        FillPlaceholders(theStringTable.GetString(SID_TickerPlayerOutOfGame), {{"PLAYER", m_sName}});
    PostTicker(CTickerMessage::CreateMessage(0, text.c_str(), 0, -1), TickerCategory::Unfilterable);
    m_loans.RemoveAll();
    // The company's own effects end without news; those it holds on cities and track go too.
    if (m_pEffects) m_pEffects->ExpireEffects(true);
    GetGame().RemovePlayerInfluenceEffects(m_iPlayerId);
    DiscardAllCards(false);
    for (int32_t& relation : m_aiRelations)
        relation = 1;
    std::fill(m_idleLocos.begin(), m_idleLocos.end(), 0);
    std::fill(m_ownedLocos.begin(), m_ownedLocos.end(), 0);
    if (m_iHQCity != kNoHQCity)
    {
        // The city is told before the id is reset, since the id is needed to find it.
        if (CCity* city = GetGame().GetCity(m_iHQCity)) city->SetHQ(m_iPlayerId, false);
        m_iHQCity = kNoHQCity;
    }
    // Cash is cleared after loans, effects and cards have been dealt with, so nothing those steps
    // book can leave the company with money.
    m_iCash = 0;
    m_iBuyLevel = 0;
    m_iNetCashFlow = 0;
    m_iCommitted = 0;
}
