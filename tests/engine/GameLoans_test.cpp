// The loans open to a company: the bank's three offers at its borrowing limit and rate, the other
// lenders' loans at the borrower's rate on top of theirs, and no offer at all without a limit,
// while bankrupt or before the next loan date.
#include "tests/companies/PlayerFixture.h"

using namespace player_test;

namespace
{

class LoanOffers : public CompanyTest
{
protected:
    // Cash of 4,000,000 gives a limit of 1,000,000 at the starting rate of 8 %.
    CPlayer* borrower() { return addPlayer(PLAYER_KIND_HUMAN, 4000000, "Ann"); }
};

struct Offer
{
    int16_t lender;
    int64_t amount;
    int32_t rate, term, id;
    bool operator==(const Offer& o) const
    {
        return lender == o.lender && amount == o.amount && rate == o.rate && term == o.term && id == o.id;
    }
};

std::ostream& operator<<(std::ostream& out, const Offer& o)
{
    return out << "{" << o.lender << ", " << o.amount << ", " << o.rate << "%, " << o.term << "y, #" << o.id
               << "}";
}

std::vector<Offer> Offers(const LoanInfo* records, int count)
{
    std::vector<Offer> out;
    for (int i = 0; i < count; ++i)
        out.push_back(
            {records[i].lender, records[i].amount, records[i].rate, records[i].term, records[i].loanId});
    return out;
}

TEST_F(LoanOffers, TheBanksThreeOffersAndTheOtherLendersLoans)
{
    CPlayer* ann = borrower();
    CPlayer* bob = addPlayer(PLAYER_KIND_COMPUTER, 0, "Bob");
    CLoanList& lent = GetGame().GetLoanList();
    const int32_t bobs = lent.AddLoan(2000000, 3, 20, bob->GetPlayerId());
    const int32_t anns = lent.AddLoan(500000, 1, 10, ann->GetPlayerId());

    const std::vector<Offer> expected = {
        {kLenderBank, 1000000, 7, 5, -1},
        {kLenderBank, 1000000, 8, 10, -2},
        {kLenderBank, 1000000, 9, 15, -3},
        {1, 2000000, 3 + 8, 20, bobs}, // a company's own loan is not offered to it
    };
    EXPECT_EQ(GetGame().GetLoanOfferCount(0, true), 4);
    LoanInfo records[8];
    EXPECT_EQ(Offers(records, GetGame().GetLoanOffers(0, records, 8)), expected);

    // Each by itself; the lenders' loans by their ids.
    for (const Offer& offer : expected)
    {
        LoanInfo record;
        ASSERT_EQ(GetGame().GetLoanOffer(0, record, offer.id), 0) << offer;
        EXPECT_EQ(Offers(&record, 1), std::vector<Offer>{offer});
    }
    LoanInfo record;
    for (int32_t which : {anns, -4, 0x7FFF, -100})
        EXPECT_EQ(GetGame().GetLoanOffer(0, record, which), LOAN_NOT_FOUND) << which;
    EXPECT_EQ(GetGame().GetLoanOffer(5, record, -1), LOAN_NOT_FOUND);
    // A loan being repaid raises the limit by 85 % of it.
    ASSERT_EQ(GetGame().GetLoanOffer(0, record, -2, 1000000), 0);
    EXPECT_EQ(record.amount, 1800000);

    // A short array gets no more than it holds.
    LoanInfo two[3];
    two[2].loanId = 12345;
    EXPECT_EQ(Offers(two, GetGame().GetLoanOffers(0, two, 2)),
              (std::vector<Offer>{expected[0], expected[1]}));
    EXPECT_EQ(two[2].loanId, 12345);
    EXPECT_EQ(GetGame().GetLoanOffers(0, records, 3), 3);
    EXPECT_EQ(GetGame().GetLoanOffers(0, records, 0), 0);
    EXPECT_EQ(GetGame().GetLoanOffers(0, nullptr, 8), 0);
    EXPECT_EQ(GetGame().GetLoanOffers(7, records, 8), 0);
}

TEST_F(LoanOffers, NoOfferAtAllWithoutALimitWhileBankruptOrBeforeTheNextLoanDate)
{
    CPlayer* ann = borrower();
    CPlayer* bob = addPlayer(PLAYER_KIND_COMPUTER, 0, "Bob"); // no cash, no assets: a limit of 0
    GetGame().GetLoanList().AddLoan(2000000, 3, 20, ann->GetPlayerId());
    LoanInfo records[8];
    EXPECT_EQ(GetGame().GetLoanOfferCount(bob->GetPlayerId(), false), 0);
    EXPECT_EQ(GetGame().GetLoanOffers(bob->GetPlayerId(), records, 8), 0);
    EXPECT_EQ(GetGame().GetLoanOfferCount(7, false), 0);

    GetGame().m_iGameTime = 1000;
    ann->m_tNextLoan = 1080;
    EXPECT_EQ(GetGame().GetLoanOfferCount(0, true), 0);
    EXPECT_EQ(GetGame().GetLoanOfferCount(0, false), 3);
    ann->m_tNextLoan = 1000;
    EXPECT_EQ(GetGame().GetLoanOfferCount(0, true), 3);

    ann->EnterBankruptcy(false);
    EXPECT_EQ(GetGame().GetLoanOfferCount(0, false), 0);
    EXPECT_EQ(GetGame().GetLoanOffers(0, records, 8), 0);
}

} // namespace
