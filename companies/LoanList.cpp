// Loans and the company's loan list: interest, warnings and repayment.
//
// Paying interest or repaying a loan books money on the company, which can take an emergency
// loan (a new loan in this list) or force bankruptcy (which cancels every loan). The interest pass
// therefore walks the ids the list held when it started and looks each loan up again.
#include "companies/LoanList.h"

#include "companies/Player.h"
#include "companies/PlayerArray.h"
#include "engine/Game.h"
#include "engine/GameInterface.h"
#include "engine/TickerList.h"
#include "lib/DebugOptions.h"
#include "lib/Logger.h"
#include "lib/MoneyText.h"
#include "lib/StringTable.h"
#include "lib/TimeSource.h"

#include <new>
#include <string>
#include <vector>

namespace
{

// Keeps a company's loans in due-date order with a running debt total, charges interest on them,
// warns of coming due dates and pays them off. AddLoan and PayOffLoan move the total together with
// the list, and RemoveAll clears both, so the total should equal the sum of the loan amounts. Each
// list operation takes the list's lock and several call one another while holding it, so the lock
// has to be re-entrant. Money is booked on the player while the lock is held, and that booking can
// come back and change this same list.
constexpr int32_t kTicksPerYear = 1440;
constexpr int32_t kTicksPerMonth = 120;
// A loan may be repaid early from five years before its due date, one year for a five-year loan.
constexpr int32_t kRepayWindow = 5 * kTicksPerYear;
constexpr int32_t kShortRepayWindow = kTicksPerYear;
constexpr int32_t kWarnAhead = 3 * kTicksPerMonth;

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

bool IsLocal(const CPlayer& player)
{
    return player.GetPlayerId() == GetGame().GetLocalPlayer();
}

} // namespace

void CLoan::GetDueDate(int& outMonth, int& outYear) const
{
    // The month counts from 0 and the year from 1800: a due time of 3000 leaves 120 ticks after
    // two full years, giving month 1 of 1802.
    outMonth = (m_tDue % kTicksPerYear) / kTicksPerMonth;
    outYear = 1800 + m_tDue / kTicksPerYear;
}

void CLoan::GetLoanInfo(LoanInfo& out) const
{
    out.lender = m_iLender;
    out.amount = m_iAmount;
    out.rate = m_iRate;
    out.dueTime = m_tDue;
    out.term = m_iTerm;
    out.loanId = m_iLoanId;
    out.defaultStatus = m_cDefaultStatus;
    // A five-year loan due at tick 7200 opens at 5760. With the longer window it would open at 0,
    // the start of its whole term.
    out.windowStart = m_tDue - (m_iTerm == 5 ? kShortRepayWindow : kRepayWindow);
    out.windowReached = Now() >= out.windowStart;
}

void CLoan::dump()
{
    int month, year;
    GetDueDate(month, year);
    LogLine(LOG_INFO, "DUMP: Loan %d from player %d for $%lld at %d%%, term %d years, due %d/%d", m_iLoanId,
            m_iLender, (long long)m_iAmount, m_iRate, m_iTerm, month, year);
}

int CLoan::compare(const LibObject* other, int) const
{
    // The sign is reversed: 1 means the other loan is due later. GetFirstDueLoan counts on this
    // order putting the earliest due loan at index 0. The subtraction is done in 64 bits so it
    // cannot overflow, and other must be a non-null CLoan.
    const int64_t d = (int64_t) static_cast<const CLoan*>(other)->m_tDue - m_tDue;
    return d > 0 ? 1 : d < 0 ? -1 : 0;
}

void CLoan::WarnPaymentDue(CPlayer& player)
{
    if (m_bWarned) return;
    if (!IsLocal(player))
    {
        // Only the local player sees tickers; marking the loan anyway keeps later passes from
        // visiting it again.
        m_bWarned = true;
        return;
    }
    const int32_t ahead = m_tDue - Now();
    // Rounds to the nearest month: 360 ticks ahead gives 3, 60 gives 1, and 59 or fewer gives 0.
    // In that last case the method returns without a message and leaves the flag unset.
    const int months = ahead >= 0 ? (ahead + kTicksPerMonth / 2) / kTicksPerMonth : 0;
    if (months < 1) return;
    const bool affordable = player.CanAfford(m_iAmount, ExpenseKind::Misc);
    const std::string text = FillPlaceholders(
        theStringTable.GetString(affordable ? SID_TickerLoanDue : SID_TickerLoanDueCantAfford),
        {{"COST", MoneyText(m_iAmount)}, {"COUNT", std::to_string(months)}});
    // The affordable notice goes out as minor economy news; the one the player cannot pay uses a
    // category that is not filtered.
    if (affordable)
    {
        if (CTickerMessage* message = CTickerMessage::CreateMessage(0, text.c_str(), 8, -1))
            GetTickerList().AddMessage(message, TickerCategory::EconomyMinor);
    }
    else if (CTickerMessage* message = CTickerMessage::CreateOwnTrackMessage(text.c_str(), 8, -1))
    {
        GetTickerList().AddMessage(message, TickerCategory::Unfilterable);
    }
    m_bWarned = true;
}

CLoanList::~CLoanList()
{
    RemoveAll();
}

void CLoanList::RemoveAll()
{
    // The id counter is not reset here, so an id noted before the clear does not match a loan
    // added after it.
    platform::CriticalSectionLock hold(m_lock);
    m_loans.deleteAll();
    m_iTotalDebt = 0;
}

int32_t CLoanList::AddLoan(int64_t amount, int32_t rate, int32_t term, int16_t lender)
{
    platform::CriticalSectionLock hold(m_lock);
    CLoan* loan = new (std::nothrow) CLoan;
    // On failure neither the list, the debt nor the id counter has changed.
    if (!loan) return -1;
    const int32_t now = Now();
    loan->m_iAmount = amount;
    loan->m_iRate = rate;
    loan->m_iTerm = term;
    loan->m_tTaken = now;
    // The term is in years: ten years taken at tick 500 falls due at 14900. This must be set
    // before insertSorted, which orders by it.
    loan->m_tDue = now + term * kTicksPerYear;
    loan->m_iLoanId = m_iNextLoanId++;
    loan->m_iLender = lender;
    loan->m_pList = this;
    m_loans.insertSorted(loan, 0);
    m_iTotalDebt += amount;
    if (theDebugOptions.TRACE_LOANS)
        LogLine(LOG_INFO, "Added loan of %lld, new total debt is %lld, loanId=%d", (long long)amount,
                (long long)m_iTotalDebt, loan->m_iLoanId);
    return loan->m_iLoanId;
}

int64_t CLoanList::PayInterest(CPlayer& player)
{
    platform::CriticalSectionLock hold(m_lock);
    const int countBefore = m_loans.getUsedSize();
    std::vector<int32_t> ids;
    for (int i = 0; i < countBefore; ++i)
        if (auto* loan = static_cast<CLoan*>(m_loans.getUnlocked(i))) ids.push_back(loan->m_iLoanId);

    int64_t paid = 0;
    for (int32_t id : ids)
    {
        // An earlier payment in this loop may have cancelled the loan, so a missing id is normal
        // here. Loans added during the pass are not in ids and pay nothing this time.
        CLoan* loan = FindLoan(id);
        if (!loan) continue;
        // A negative lender id means no player receives the interest. The lender is fetched before
        // the payment because the payment may delete the loan, which is not touched afterwards.
        CPlayer* lender =
            loan->m_iLender >= 0 ? GetGame().GetPlayerArray().GetPlayer(loan->m_iLender) : nullptr;
        // A yearly percentage over 1200 is one month, and a quarter of that is charged per pass:
        // 500000 at 12% gives 5000 a month and 1250 here. Both divisions drop the remainder.
        const int64_t interest = loan->m_iAmount * loan->m_iRate / 1200 / 4;
        player.PayCashExpense(interest, ExpenseKind::LoanInterest);
        paid += interest;
        // Bankruptcy has cancelled the remaining loans. The interest that caused it still counts
        // in the returned sum, but the lender is not credited.
        if (player.IsInBankruptcy()) break;
        if (lender) lender->AddIncomeChecked(interest, IncomeKind::Interest);
    }

    // The check runs only when the number of loans is unchanged by the payments. A mismatch is
    // logged, not corrected.
    if (m_loans.getUsedSize() == countBefore)
    {
        int64_t sum = 0;
        for (int i = 0; i < m_loans.getUsedSize(); ++i)
            if (auto* loan = static_cast<CLoan*>(m_loans.getUnlocked(i))) sum += loan->m_iAmount;
        if (sum != m_iTotalDebt)
            LogLine(LOG_ERROR, "Total debt for %s does not match mTotalDebt: %lld <> %lld",
                    player.GetName().c_str(), (long long)sum, (long long)m_iTotalDebt);
    }
    return paid;
}

// Truncates once per loan, so four PayInterest passes can total less: 1000 at 7% counts 5 here,
// but each pass charges 1.
int64_t CLoanList::GetMonthlyInterest() const
{
    platform::CriticalSectionLock hold(m_lock);
    int64_t sum = 0;
    for (int i = 0; i < m_loans.getUsedSize(); ++i)
        if (auto* loan = static_cast<CLoan*>(m_loans.getUnlocked(i)))
            sum += loan->m_iAmount * loan->m_iRate / 1200;
    return sum;
}

void CLoanList::setDefaultStatus(int32_t id, uint8_t status)
{
    platform::CriticalSectionLock hold(m_lock);
    if (CLoan* loan = FindLoan(id))
        loan->m_cDefaultStatus = status;
    else
        LogLine(LOG_WARNING, "setDefaultStatus unknown loan: id=%d, status=%d", id, status);
}

CLoan* CLoanList::GetFirstDueLoan(bool dueOnly)
{
    platform::CriticalSectionLock hold(m_lock);
    if (m_loans.getUsedSize() == 0) return nullptr;
    // The list still owns the returned loan; the pointer is good only until that loan is paid off
    // or the list is cleared.
    auto* first = static_cast<CLoan*>(m_loans.getUnlocked(0));
    if (!first || !dueOnly) return first;
    return first->m_tDue <= Now() ? first : nullptr;
}

CLoan* CLoanList::FindLoan(int32_t id)
{
    platform::CriticalSectionLock hold(m_lock);
    for (int i = 0; i < m_loans.getUsedSize(); ++i)
    {
        auto* loan = static_cast<CLoan*>(m_loans.getUnlocked(i));
        if (loan && loan->m_iLoanId == id) return loan;
    }
    return nullptr;
}

int CLoanList::GetLoanInfoById(LoanInfo& out, int32_t id)
{
    platform::CriticalSectionLock hold(m_lock);
    CLoan* loan = FindLoan(id);
    // The caller's struct is left untouched when the id is unknown.
    if (!loan) return LOAN_NOT_FOUND;
    loan->GetLoanInfo(out);
    return 0;
}

void CLoanList::RepayLoan(CPlayer& player, int32_t id, bool silent)
{
    platform::CriticalSectionLock hold(m_lock);
    // An unknown id arrives as null and is logged there. Holding the lock across both calls keeps
    // the loan from vanishing between them.
    PayOffLoan(player, FindLoan(id), silent);
}

void CLoanList::PayOffLoan(CPlayer& player, CLoan* loan, bool silent)
{
    platform::CriticalSectionLock hold(m_lock);
    if (!loan)
    {
        LogLine(LOG_WARNING, "Player %d (%s) attempted to repay a loan but no such loan was found.",
                player.GetPlayerId(), player.GetName().c_str());
        return;
    }
    // Taking a loan out of a list that does not hold it would lower the wrong company's debt.
    if (loan->m_pList != this || m_loans.indexOf(loan) < 0)
    {
        LogLine(LOG_WARNING,
                "Player %d (%s) attempted to repay a loan but the loan was not found in that player's loan "
                "table.",
                player.GetPlayerId(), player.GetName().c_str());
        return;
    }
    // The loan leaves the list undeleted before the money is booked. If the payment forces
    // bankruptcy, the clearing of the list would otherwise delete it, and the delete at the end
    // would free it twice.
    m_loans.remove(loan, false);
    const int64_t amount = loan->m_iAmount;
    // Tells a bankruptcy caused by this payment from one already in force. In the first case the
    // total is already 0 and subtracting again would make it negative; in the second nothing
    // cleared it, so it must still be lowered.
    const bool wasBankrupt = player.IsInBankruptcy();
    player.AddExpenseChecked(amount, ExpenseKind::LoanPrincipal, false);
    // A payment that forces bankruptcy finds the list already cleared by it; otherwise the debt
    // follows the loan out of the list.
    if (!player.IsInBankruptcy() || wasBankrupt)
    {
        m_iTotalDebt -= amount;
        if (theDebugOptions.TRACE_LOANS)
            LogLine(LOG_INFO, "Paying off loan of %lld for player %d, new total is %lld", (long long)amount,
                    player.GetPlayerId(), (long long)m_iTotalDebt);
        if (!silent && IsLocal(player))
        {
            const std::string text = FillPlaceholders(theStringTable.GetString(SID_TickerLoanRepay),
                                                      {{"COST", MoneyText(amount)}});
            if (CTickerMessage* message = CTickerMessage::CreateMessage(0, text.c_str(), 8, -1))
                GetTickerList().AddMessage(message, TickerCategory::EconomyMinor);
        }
    }
    else if (theDebugOptions.TRACE_LOANS)
    {
        LogLine(LOG_INFO, "Paying off loan for player %d forced him into bankruptcy", player.GetPlayerId());
    }
    delete loan;
}

int CLoanList::GetLoanInfos(LoanInfo* array, int max)
{
    if (!array) return -1;
    platform::CriticalSectionLock hold(m_lock);
    int count = 0;
    // Entries come out in due-date order, and a max of 0 or less copies nothing.
    for (int i = 0; i < m_loans.getUsedSize() && count < max; ++i)
        if (auto* loan = static_cast<CLoan*>(m_loans.getUnlocked(i))) loan->GetLoanInfo(array[count++]);
    return count;
}

// Uses the same test as GetLoanInfosNotFrom, so the count gives the array size that call needs
// while the list is unchanged.
int CLoanList::CountLoansNotFrom(int16_t lender)
{
    platform::CriticalSectionLock hold(m_lock);
    int count = 0;
    for (int i = 0; i < m_loans.getUsedSize(); ++i)
    {
        auto* loan = static_cast<CLoan*>(m_loans.getUnlocked(i));
        if (loan && loan->m_iLender != lender) ++count;
    }
    return count;
}

int CLoanList::GetLoanInfosNotFrom(LoanInfo* array, int max, int16_t lender)
{
    if (!array) return 0;
    platform::CriticalSectionLock hold(m_lock);
    int count = 0;
    for (int i = 0; i < m_loans.getUsedSize() && count < max; ++i)
    {
        auto* loan = static_cast<CLoan*>(m_loans.getUnlocked(i));
        if (loan && loan->m_iLender != lender) loan->GetLoanInfo(array[count++]);
    }
    return count;
}

int CLoanList::GetLoanCount()
{
    platform::CriticalSectionLock hold(m_lock);
    return m_loans.getUsedSize();
}

void CLoanList::DumpAll()
{
    platform::CriticalSectionLock hold(m_lock);
    for (int i = 0; i < m_loans.getUsedSize(); ++i)
        if (LibObject* loan = m_loans.getUnlocked(i)) loan->dump();
}

void CLoanList::WarnUpcomingPayments(CPlayer& player)
{
    platform::CriticalSectionLock hold(m_lock);
    // At tick 1000 the limit is 1360, so a loan due exactly three months ahead is included.
    // Overdue loans pass the test too, but WarnPaymentDue posts nothing for them.
    const int32_t limit = Now() + kWarnAhead;
    // Warning posts only ticker messages, so the list keeps its shape during the walk.
    for (int i = 0; i < m_loans.getUsedSize(); ++i)
    {
        auto* loan = static_cast<CLoan*>(m_loans.getUnlocked(i));
        if (loan && !loan->m_bWarned && loan->m_tDue <= limit) loan->WarnPaymentDue(player);
    }
}

int64_t GetNextLoanAmount(int64_t amount, bool up, const CPlayer*)
{
    // The flag only becomes a direction, 1 or -1; GetNewMoneyAmount decides the size of the step.
    return GetNewMoneyAmount(amount, up ? 1 : -1);
}
