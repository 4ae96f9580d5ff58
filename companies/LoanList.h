// Loans: money a company borrowed for a fixed term, from the bank or from another company. The
// company's loan list keeps its loans ordered by due date with the total debt beside them, charges
// the interest every week, warns the player before a loan falls due and repays loans. The list
// has its own lock, since the user interface reads loan records while the engine pays interest.
#pragma once

#include "lib/ArrayList.h"

#include <cstdint>

class CPlayer;
class CLoanList;

// GetLoanInfoById and the game's offer lookup: no loan has the id.
constexpr int LOAN_NOT_FOUND = 290;
constexpr int16_t kLenderBank = -1;

// What the bank's offers can be: an amount up to the borrowing limit's ceiling; a rate from the
// lowest prime rate (2) less the five-year offer's point to the highest (12) with the worst credit's
// premium (9) and the fifteen-year offer's point; a term of five to fifteen years.
constexpr int64_t kLoanAmountCeiling = 100000000;
constexpr int32_t kLoanRateLowest = 1;
constexpr int32_t kLoanRateHighest = 22;
constexpr int32_t kLoanTermShortest = 5;
constexpr int32_t kLoanTermLongest = 15;

// A loan the bank could have offered. Loans from elsewhere (a scenario's starting loans) are held
// to the same bounds, so their interest and due dates stay in range.
inline bool IsWithinLoanOfferBounds(int64_t amount, int32_t rate, int32_t years)
{
    return amount > 0 && amount <= kLoanAmountCeiling && rate >= kLoanRateLowest &&
           rate <= kLoanRateHighest && years >= kLoanTermShortest && years <= kLoanTermLongest;
}

// A loan as the screens, commands and computer opponents see it.
struct LoanInfo
{
    int16_t lender = kLenderBank;
    int64_t amount = 0;
    int32_t rate = 0; // percent a year
    int32_t dueTime = 0;
    int32_t term = 0; // years
    int32_t loanId = -1;
    uint8_t defaultStatus = 0;
    // From here on the loan may be repaid early: five years before it is due, one year for a
    // loan of five years.
    int32_t windowStart = 0;
    bool windowReached = false;
};

class CLoan : public LibObject
{
public:
    CLoan() = default;
    ~CLoan() override = default;

    // Month 0 to 11 and year of the due time.
    void GetDueDate(int& outMonth, int& outYear) const;
    void GetLoanInfo(LoanInfo& out) const;
    void dump() override;
    // By due time, earlier first; equal dates compare equal, so a new loan goes after them.
    int compare(const LibObject* other, int mode) const override;
    // The ticker's notice of the coming payment, once; see CLoanList::WarnUpcomingPayments.
    void WarnPaymentDue(CPlayer& player);

    int64_t m_iAmount = 0;
    int32_t m_iRate = 0;
    int32_t m_iTerm = 0;
    int32_t m_tTaken = 0;
    int32_t m_tDue = 0;
    int32_t m_iLoanId = -1;
    int16_t m_iLender = kLenderBank;
    uint8_t m_cDefaultStatus = 0; // 0 normal, 1 in default
    CLoanList* m_pList = nullptr;
    bool m_bWarned = false;
};

class CLoanList
{
public:
    CLoanList() = default;
    ~CLoanList();
    CLoanList(const CLoanList&) = delete;
    CLoanList& operator=(const CLoanList&) = delete;

    // Deletes every loan; the debt becomes 0. Ids keep counting.
    void RemoveAll();

    // A new loan due term years from now: its id, or -1 when none could be made.
    int32_t AddLoan(int64_t amount, int32_t rate, int32_t term, int16_t lender);
    // The week's interest of every loan, paid by the player to each lender: the total paid.
    int64_t PayInterest(CPlayer& player);
    int64_t GetMonthlyInterest() const;
    void setDefaultStatus(int32_t id, uint8_t status);

    // With dueOnly the first loan whose due time has come, else the first loan; null when none.
    CLoan* GetFirstDueLoan(bool dueOnly);
    CLoan* FindLoan(int32_t id);
    // 0, or LOAN_NOT_FOUND.
    int GetLoanInfoById(LoanInfo& out, int32_t id);

    void RepayLoan(CPlayer& player, int32_t id, bool silent);
    // The player pays the loan back and it is deleted; a loan that is not in this list changes
    // nothing but a warning.
    void PayOffLoan(CPlayer& player, CLoan* loan, bool silent);

    // Records of the first max loans: the count, -1 without an array, 0 for max 0.
    int GetLoanInfos(LoanInfo* array, int max);
    int CountLoansNotFrom(int16_t lender);
    // Records of the loans whose lender differs, at most max.
    int GetLoanInfosNotFrom(LoanInfo* array, int max, int16_t lender);
    int GetLoanCount();
    int64_t GetTotalDebt() const { return m_iTotalDebt; }

    void DumpAll();
    // Held by every operation; a reader that keeps a loan between calls holds it too.
    platform::CriticalSection& GetLock() { return m_lock; }
    // Every loan not yet warned that falls due within three months.
    void WarnUpcomingPayments(CPlayer& player);

private:
    mutable platform::CriticalSection m_lock;
    int32_t m_iNextLoanId = 0;
    int64_t m_iTotalDebt = 0;
    ArrayList m_loans{true, true};
};

// The next amount of the loan amount slider, up or down the money grid.
int64_t GetNextLoanAmount(int64_t amount, bool up, const CPlayer* player);
