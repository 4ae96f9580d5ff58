// The loan list and the credit rating are read by the user interface while the engine thread
// changes them: each holds its own lock, so the readers see whole records and texts.
#include "tests/companies/PlayerFixture.h"

#include <atomic>
#include <thread>

using namespace player_test;

namespace
{

class CompanyLocks : public CompanyTest
{
};

TEST_F(CompanyLocks, ReadersSeeWholeLoansAndRatingsWhileTheEngineChangesThem)
{
    CPlayer* p = addPlayer(PLAYER_KIND_HUMAN, 100000000);
    std::atomic<bool> done{false};
    std::atomic<int> reads{0};
    std::thread reader(
        [&]
        {
            LoanInfo infos[64];
            std::string text;
            while (!done.load())
            {
                const int n = p->GetLoanList().GetLoanInfos(infos, 64);
                for (int i = 0; i < n; ++i)
                    EXPECT_EQ(infos[i].amount, 1000 * (infos[i].loanId + 1));
                const int rating = p->GetCreditRatingObject().GetRating(&text);
                EXPECT_GE(rating, 0);
                EXPECT_LE(rating, 5);
                reads.fetch_add(1);
            }
        });
    CCreditRating& rating = p->GetCreditRatingObject();
    for (int round = 0; round < 300; ++round)
    {
        int32_t id = -1;
        p->AddLoan(1000 * (round + 1), 5, 1 + round % 20, -1, &id, true);
        p->GetLoanList().PayInterest(*p);
        if (round % 3 == 0) p->RepayLoan(id, true);
        rating.AddModifier(CREDIT_MOD_BANKRUPTCY, -1, round + 1);
        rating.Update(*p);
        GetGame().m_iGameTime = (uint32_t)round;
        rating.ExpireModifiers();
    }
    while (reads.load() < 10)
        std::this_thread::yield();
    done = true;
    reader.join();
    EXPECT_EQ(p->GetLoanCount(), 200);
}

} // namespace
