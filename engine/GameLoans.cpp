// The loans open to a company: the bank's three standard offers at the company's borrowing limit
// and rate, and the loans other companies offer through the game's loan list, each at the
// borrower's own rate on top of the lender's.
#include "engine/Game.h"

#include "companies/Player.h"
#include "companies/PlayerArray.h"

namespace
{

constexpr int kStandardOfferCount = 3;

struct StandardOffer
{
    int32_t id;
    int32_t term;
    int32_t rateDelta;
};
const StandardOffer kStandardOffers[kStandardOfferCount] = {
    {-1, kLoanTermShortest, -1}, {-2, 10, 0}, {-3, kLoanTermLongest, 1}};

} // namespace

int CGame::GetLoanOfferCount(int player, bool respectWaitingTime)
{
    CPlayer* p = m_pPlayerArray->GetPlayer(player);
    if (!p || p->IsInBankruptcy()) return 0;
    if (respectWaitingTime && p->GetNextLoanTime() > (int32_t)m_iGameTime.load()) return 0;
    int64_t limit = 0;
    int32_t rate = 0;
    p->GetLoanTerms(limit, rate, 0);
    if (limit <= 0) return 0;
    return kStandardOfferCount + m_loanList.CountLoansNotFrom((int16_t)player);
}

int CGame::GetLoanOffers(int player, LoanInfo* records, int max)
{
    CPlayer* p = m_pPlayerArray->GetPlayer(player);
    if (!records || max <= 0 || !p) return 0;
    int64_t limit = 0;
    int32_t rate = 0;
    p->GetLoanTerms(limit, rate, 0);
    if (limit <= 0) return 0;
    // A caller's array shorter than the standard offers gets only as many as it holds.
    int count = 0;
    for (const StandardOffer& offer : kStandardOffers)
        if (count < max) GetLoanOffer(player, records[count++], offer.id);
    if (count < kStandardOfferCount) return count;
    const int others = m_loanList.GetLoanInfosNotFrom(records + count, max - count, (int16_t)player);
    for (int i = 0; i < others; ++i)
        records[count + i].rate += rate;
    return count + others;
}

int CGame::GetLoanOffer(int player, LoanInfo& record, int32_t which, int64_t repaying)
{
    CPlayer* p = m_pPlayerArray->GetPlayer(player);
    if (!p) return LOAN_NOT_FOUND;
    int64_t limit = 0;
    int32_t rate = 0;
    p->GetLoanTerms(limit, rate, repaying);
    if (which >= 0)
    {
        LoanInfo found;
        const int result = m_loanList.GetLoanInfoById(found, which);
        if (result != 0) return result;
        // A company's own offer is not one of the offers open to it.
        if (found.lender == player) return LOAN_NOT_FOUND;
        record = found;
        record.rate += rate;
        return 0;
    }
    for (const StandardOffer& offer : kStandardOffers)
    {
        if (offer.id != which) continue;
        record = LoanInfo();
        record.lender = kLenderBank;
        record.amount = limit;
        record.rate = rate + offer.rateDelta;
        record.term = offer.term;
        record.loanId = which;
        return 0;
    }
    return LOAN_NOT_FOUND;
}
