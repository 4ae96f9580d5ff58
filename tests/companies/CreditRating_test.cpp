// The credit rating: the base rules from the balance sheet and three years of income, the
// modifiers with their expiry and bounds, and the reason text.
#include "tests/companies/PlayerFixture.h"

using namespace player_test;

namespace
{

// Game time runs at 1440 units a year, so a month is 120 units and half a year 720; the expiry
// dates below are built from these.
constexpr int32_t kYear = 1440;

class Credit : public CompanyTest
{
protected:
    // Operating income of the three years before year 3 (oldest first, in units of 100,000), then
    // the clock in year 3.
    static void giveIncome(CPlayer& p, int64_t y0, int64_t y1, int64_t y2)
    {
        // Whole units of 100,000: a 1 gives that year 100,000 of income, a -1 a loss of 100,000.
        const int64_t incomes[3] = {y0 * 100000, y1 * 100000, y2 * 100000};
        for (int year = 0; year < 3; ++year)
        {
            // Revenue of 1,000,000 less costs, so a negative income shows too.
            p.GetYearlyLedger().AddEntry(LedgerCategory::CargoRevenuePaid, (int64_t)1000000, year * kYear);
            // With an income of -100,000 the cost comes to 1,100,000 against revenue of 1,000,000.
            p.GetYearlyLedger().AddEntry(7, 1000000 - incomes[year], year * kYear);
        }
        // A zero amount dated in year 3 gives the ledger an entry there without adding to any
        // income.
        p.GetYearlyLedger().AddEntry(LedgerCategory::CargoRevenuePaid, (int64_t)0, 3 * kYear);
        GetGame().m_iGameTime = 3 * kYear;
    }
};

TEST_F(Credit, TheFirstRuleThatAppliesSetsTheBaseRating)
{
    // One company's balance sheet and the base rating expected from it. The rows start from a
    // healthy company and change what the named rule looks at.
    struct Case
    {
        const char* name;
        // With no locomotives, cash is what the debt is measured against: 700,000 of 1,000,000 is
        // 70 percent, over half, and gives 4; 900,000 is 90 percent, over four fifths, and gives
        // 3.
        int64_t cash, debt;
        // Oldest year first, as giveIncome takes them: {1, 1, 0} earns nothing in the last year
        // and drops to 3, while {1, -1, 1} has its loss a year earlier and drops only to 4.
        int64_t income[3];
        int locos; // of type 0, worth 40,000 each
        int64_t flow;
        // Either flag brings the rating to 0 although the rest of the row is healthy.
        bool outOfGame, bankrupt;
        int rating;
        const char* reason;
    } cases[] = {
        {"healthy", 1000000, 0, {1, 1, 1}, 0, 0, false, false, 5, "AAA - "},
        {"no income last year", 1000000, 0, {1, 1, 0}, 0, 0, false, false, 3, "A - "},
        {"a loss two years ago", 1000000, 0, {1, -1, 1}, 0, 0, false, false, 4, "AA - "},
        {"debt over half", 1000000, 700000, {1, 1, 1}, 0, 0, false, false, 4, "AA - "},
        {"debt over four fifths", 1000000, 900000, {1, 1, 1}, 0, 0, false, false, 3, "A - "},
        {"debt over assets", 1000000, 1100000, {1, 1, 1}, 0, 0, false, false, 1, "D - "},
        {"losses eat the assets", 100000, 0, {1, 1, 1}, 0, -10000, false, false, 1, "D - "},
        {"losses eat the cash", 100000, 0, {1, 1, 1}, 1, -10000, false, false, 2, "B - "},
        {"overdrawn", -1, 0, {1, 1, 1}, 1, 0, false, false, 2, "B - "},
        {"overdrawn, nothing owned", -1, 0, {1, 1, 1}, 0, 0, false, false, 1, "D - "},
        {"bankrupt", 1000000, 0, {1, 1, 1}, 0, 0, false, true, 0, "X - Bankruptcy"},
        {"out of the game", 1000000, 0, {1, 1, 1}, 0, 0, true, false, 0, "X - Out"},
        // Amounts at the ends of 64 bits are compared as they are, without wrapping round.
        {"cash at the top", INT64_MAX, 0, {1, 1, 1}, 1, 0, false, false, 5, "AAA - "},
        {"debt and cash near the top",
         4000000000000000000LL,
         3000000000000000000LL,
         {1, 1, 1},
         0,
         0,
         false,
         false,
         4,
         "AA - "},
        {"a cash flow at the top", 1000000, 0, {1, 1, 1}, 0, INT64_MAX, false, false, 5, "AAA - "},
        {"a cash flow at the bottom", 1000000, 0, {1, 1, 1}, 0, INT64_MIN, false, false, 1, "D - "},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        CPlayer* p = addPlayer(PLAYER_KIND_HUMAN, c.cash);
        giveIncome(*p, c.income[0], c.income[1], c.income[2]);
        if (c.debt) p->GetLoanList().AddLoan(c.debt, 5, 10, -1);
        // One locomotive is all that separates the paired rows: with losses of 10,000 or an
        // overdrawn account, owning it gives 2 where owning nothing gives 1.
        if (c.locos)
        {
            ASSERT_EQ(p->BuyOrScrapTrains(true, 0, c.locos, true), PLAYER_OK);
        }
        // Set after the loan and the purchase, so the row's figure replaces whatever they left in
        // the field.
        p->m_iNetCashFlow = c.flow;
        if (c.bankrupt) p->EnterBankruptcy(false);
        if (c.outOfGame) p->RemoveFromGame(false);

        CCreditRating& rating = p->GetCreditRatingObject();
        // Update tells whether the base rating changed. A new rating starts at 2, so the rows that
        // end at 2 report no change.
        EXPECT_EQ(rating.Update(*p), c.rating != 2);
        EXPECT_EQ(rating.GetBaseRating(), c.rating);
        // Searching backwards from position 0 can match only at the start, so this checks the
        // prefix and leaves the rest of the text free.
        EXPECT_EQ(rating.GetReasonText().rfind(c.reason, 0), 0u) << rating.GetReasonText();
        EXPECT_EQ(p->GetCreditRating(), c.rating);
        // Empties and sets up the player table again, so the next row starts without this one's
        // company.
        players().RemoveAll();
        players().Initialize(kMaxPlayers + 1, kColors, kLogos);
    }
}

TEST_F(Credit, TheReasonStaysWhileTheRatingDoes)
{
    CPlayer* p = addPlayer(PLAYER_KIND_HUMAN, 1000000);
    giveIncome(*p, 1, 1, 1);
    CCreditRating& rating = p->GetCreditRatingObject();
    ASSERT_TRUE(rating.Update(*p));
    // A copy, so the later updates cannot alter the text compared against.
    const std::string reason = rating.GetReasonText();
    EXPECT_FALSE(rating.Update(*p));
    EXPECT_EQ(rating.GetReasonText(), reason);
    // Overdrawn, in debt and owning nothing: the base falls from 5 to 1, which brings a new
    // reason.
    p->SetCash(-5);
    p->GetLoanList().AddLoan(10, 5, 10, -1);
    EXPECT_TRUE(rating.Update(*p));
    EXPECT_EQ(rating.GetBaseRating(), 1);
    EXPECT_NE(rating.GetReasonText(), reason);
}

TEST_F(Credit, BankruptcyModifiersLowerTheRatingLessAsTheyExpire)
{
    CPlayer* p = addPlayer(PLAYER_KIND_HUMAN, 1000000);
    giveIncome(*p, 1, 1, 1);
    CCreditRating& rating = p->GetCreditRatingObject();
    rating.Update(*p);
    const int32_t start = GetGame().m_iGameTime;
    // Six modifiers of -1, expiring half a year apart.
    for (int i = 1; i <= 6; ++i)
        rating.AddModifier(CREDIT_MOD_BANKRUPTCY, -1, start + 720 * i);
    EXPECT_EQ(rating.CountModifiers(CREDIT_MOD_BANKRUPTCY), 6);
    // 5 - 6 is -1, held at the lower bound of 0.
    EXPECT_EQ(rating.GetRating(), 0);
    // The first expiry still shows 0, since 5 - 5 is 0; from then on each one gives back a point.
    const int expected[6] = {0, 1, 2, 3, 4, 5};
    for (int i = 1; i <= 6; ++i)
    {
        // One unit before the expiry the modifier still counts; at the expiry time itself it goes.
        GetGame().m_iGameTime = (uint32_t)(start + 720 * i - 1);
        rating.ExpireModifiers();
        EXPECT_EQ(rating.CountModifiers(-1), 7 - i); // not yet
        GetGame().m_iGameTime = (uint32_t)(start + 720 * i);
        rating.ExpireModifiers();
        EXPECT_EQ(rating.GetRating(), expected[i - 1]);
    }
    EXPECT_EQ(rating.CountModifiers(-1), 0);
}

TEST_F(Credit, TheRatingStaysWithinItsBoundsAndModifiersGoByKind)
{
    CCreditRating rating;
    rating.AddModifier(CREDIT_MOD_SCENARIO, 100, 0);
    // 2 + 100 is held at 5.
    EXPECT_EQ(rating.GetRating(), 5);
    rating.AddModifier(CREDIT_MOD_DIFFICULTY, 1, 0);
    rating.AddModifier(CREDIT_MOD_SCENARIO, -300, 0);
    // The bounds apply to the sum, not to what is stored: 2 + 100 + 1 - 300 reads as 0, and with
    // the scenario modifiers gone 2 + 1 gives 3 again.
    EXPECT_EQ(rating.GetRating(), 0);
    EXPECT_EQ(rating.CountModifiers(CREDIT_MOD_SCENARIO), 2);
    rating.RemoveAllOfType(CREDIT_MOD_SCENARIO);
    // A kind of -1 counts modifiers of every kind.
    EXPECT_EQ(rating.CountModifiers(-1), 1);
    EXPECT_EQ(rating.GetRating(), 3);
    // Modifiers without an expiry stay.
    GetGame().m_iGameTime = 1000000;
    rating.ExpireModifiers();
    EXPECT_EQ(rating.CountModifiers(-1), 1);

    EXPECT_STREQ(CCreditRating::CreditRatingName(0), "X");
    EXPECT_STREQ(CCreditRating::CreditRatingName(5), "AAA");
    // Names exist for 0 to 5; a number on either side gives question marks.
    EXPECT_STREQ(CCreditRating::CreditRatingName(6), "???");
    EXPECT_STREQ(CCreditRating::CreditRatingName(-1), "???");
}

TEST_F(Credit, TheTextGivesTheReasonEachModifierAndTheResult)
{
    CPlayer* p = addPlayer(PLAYER_KIND_HUMAN, 1000000);
    giveIncome(*p, 1, 1, 1);
    CCreditRating& rating = p->GetCreditRatingObject();
    rating.Update(*p);
    std::string text;
    // Without modifiers the text is the reason alone, with no closing rating line.
    EXPECT_EQ(rating.GetRating(&text), 5);
    EXPECT_EQ(text, "AAA - No negative circumstances noted!");

    rating.AddModifier(CREDIT_MOD_NATIONAL_RAILROAD, 1, 0);
    // Year 6 counted from 1800 and month 6 counted from January as 0, hence Jul, 1806. The bonus
    // has expiry 0 and shows no date.
    rating.AddModifier(CREDIT_MOD_BANKRUPTCY, -2, 6 * kYear + 6 * 120);
    // 5 + 1 - 2 is 4: the sum may pass 5 on the way, and holding it there early would give 3.
    EXPECT_EQ(rating.GetRating(&text), 4);
    EXPECT_EQ(text, "AAA - No negative circumstances noted!\n"
                    "  National Railroad Bonus: +1 \n"
                    "  Bankruptcy: -2 (until Jul, 1806)\n"
                    "Rating: AA");

    // A kind without a text clears the caller's string rather than leaving the old one.
    CreditModifier odd;
    odd.m_iKind = 9;
    std::string line = "x";
    rating.CreditModifierText(odd, line);
    EXPECT_EQ(line, "");
}

TEST_F(Credit, ModifierChangesAreLoggedUnderTheirCategory)
{
    ScopedCaptureLogger log;
    log->setCategoryCount(LOGCAT_COUNT);
    log->defineCategory(LOGCAT_CreditModifiers, "CreditModifiers", 3);
    CCreditRating rating;
    rating.AddModifier(CREDIT_MOD_BANKRUPTCY, -1, 720);
    // 1680 is past the clock of 800 set below, so this modifier outlives the expiry pass that
    // removes the one due at 720.
    rating.AddModifier(CREDIT_MOD_BANKRUPTCY, -1, 1440 + 240);
    GetGame().m_iGameTime = 800;
    rating.ExpireModifiers();
    rating.RemoveAllOfType(CREDIT_MOD_BANKRUPTCY);
    EXPECT_TRUE(log->contains("Adding type=0, size=-1, expDate=720"));
    // Kind, size and expiry as month/year, the month counted from 0: 720 is 6/1800 and 1680 is
    // 2/1801.
    EXPECT_TRUE(log->contains("Removing: 0 -1 6/1800"));
    EXPECT_TRUE(log->contains("Not removing: 0 -1 2/1801 (now 6/1800)"));
    EXPECT_TRUE(log->contains("removing all 0"));
}

} // namespace
