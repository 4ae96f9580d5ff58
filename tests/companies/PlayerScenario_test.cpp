// What a company takes from the scenario: the credit modifiers and free countries of its
// headquarters, its starting loans and financial panic, and its permissions.
#include "engine/TimedEffect.h"
#include "tests/companies/PlayerFixture.h"
#include "tests/companies/ScenarioFixture.h"

namespace
{

class PlayerScenario : public city_test::CityGame
{
protected:
    // The temporary company table and world are installed before any company is added. The two
    // cities carry different countries: NYC's country becomes country 0 and Toronto's CAN country
    // 1, the numbers the access checks below use.
    void SetUp() override
    {
        city_test::CityGame::SetUp();
        player_test::LoadCompanyStrings();
        GetGame().GetPlayerArray().Initialize(kPlayerSlotCount, 16, 16);
        SetPlayerWorld(&world);
        city_test::CityText nyc = city_test::simpleCity("NYC", 1, 1),
                            tor = city_test::simpleCity("TOR", 8, 5);
        tor.country = "CAN";
        tor.region = "West";
        readCities(city_test::cityFile({nyc, tor}));
    }
    void TearDown() override
    {
        // The companies go first, while the world is still installed. The pointer is then cleared,
        // since the world it names is a member of this fixture and dies with it.
        GetGame().GetPlayerArray().RemoveAll();
        SetPlayerWorld(nullptr);
        city_test::CityGame::TearDown();
    }

    // Returns the reader's own result, 0 on success. A later call replaces the scenario read
    // before it, and a company takes its values when its headquarters is set or ApplyScenarioStart
    // runs, so the text has to be read before that.
    int readScenario(const std::string& text)
    {
        const std::string file = dir.file("test.scn");
        WriteWholeFile(file, text);
        ScopedCaptureLogger quiet;
        return GetGame().GetScenario()->ReadFromIni(file.c_str());
    }
    static CPlayer* addPlayer(uint8_t kind)
    {
        CPlayer* p = GetGame().GetPlayerArray().AddNewPlayer();
        p->SetType(kind);
        p->SetName("Ann");
        return p;
    }

    scenario_test::SavedGame saved;
    player_test::TestWorld world;
};

TEST_F(PlayerScenario, TheHeadquartersTakesTheScenariosCreditAndFreeCountries)
{
    // The country list is split at the comma with blanks and the closing semicolon dropped. A name
    // the map doesn't know is logged when the headquarters is set, and the call still returns 0.
    ASSERT_EQ(readScenario("[General]\nName=Test\nUseDefaultNationalCreditModifiers=1\n"
                           "[Player_Default]\nCreditModifier=-2\nFreeCountries=CAN, Atlantis;\n"),
              0);
    const int nyc = GetGame().GetCityIdByName("NYC"), tor = GetGame().GetCityIdByName("TOR");
    // Without strict borders HasCountryAccess grants any country, and the access checks below
    // would prove nothing.
    GetGame().GetGameOptions().StrictNationalBorders = true;

    CPlayer* home = addPlayer(PLAYER_KIND_HUMAN);
    ScopedCaptureLogger log;
    ASSERT_EQ(home->SetHQCity(nyc), 0);
    EXPECT_TRUE(home->HasCountryAccess(0));
    EXPECT_TRUE(home->HasCountryAccess(1));
    EXPECT_TRUE(
        log->contains("CPlayer::SetHQCity player 0 found unknown country Atlantis in m_szFreeCountryAccess "
                      "(CAN, Atlantis;)"));
    CCreditRating& homeCredit = home->GetCreditRatingObject();
    EXPECT_EQ(homeCredit.CountModifiers(CREDIT_MOD_NATIONAL_RAILROAD), 0); // home is country 0
    ASSERT_EQ(homeCredit.CountModifiers(CREDIT_MOD_SCENARIO), 1);
    EXPECT_EQ(homeCredit.GetRating(), 0); // 2 - 2

    // Outside country 0 the national bonus comes, and goes again once the company may go abroad.
    ASSERT_EQ(readScenario("[General]\nName=Test\nUseDefaultNationalCreditModifiers=1\n"), 0);
    CPlayer* abroad = addPlayer(PLAYER_KIND_COMPUTER);
    abroad->SetHQCity(tor);
    EXPECT_EQ(abroad->GetCreditRatingObject().CountModifiers(CREDIT_MOD_NATIONAL_RAILROAD), 1);
    EXPECT_EQ(abroad->GetCreditRatingObject().CountModifiers(CREDIT_MOD_SCENARIO), 0);
    EXPECT_FALSE(abroad->HasCountryAccess(0));
    // Toronto's company is at home in country 1, so country 0 counts as abroad and
    // SetCountryAccess itself takes the bonus away.
    abroad->SetCountryAccess(0, true);
    EXPECT_EQ(abroad->GetCreditRatingObject().CountModifiers(CREDIT_MOD_NATIONAL_RAILROAD), 0);

    ASSERT_EQ(readScenario("[General]\nName=Test\nUseDefaultNationalCreditModifiers=0\n"), 0);
    CPlayer* plain = addPlayer(PLAYER_KIND_COMPUTER);
    plain->SetHQCity(tor);
    // With the switch at 0 even a home outside country 0 brings no bonus.
    EXPECT_EQ(plain->GetCreditRatingObject().CountModifiers(-1), 0);
}

TEST_F(PlayerScenario, StartingLoansPanicAndPermissions)
{
    // A loan line gives thousands, rate and term: "200 7 5" becomes 200000 at rate 7 for term 5.
    // The two loans together put 500000 + 200000 = 700000 into cash and into liabilities.
    ASSERT_EQ(readScenario("[General]\nName=Test\n"
                           "[Player_Default]\nLoan=500 6 10\nLoan=200 7 5\nInitialFinancialPanicMonths=3\n"
                           "CanSellTrack=0\nCanAbandonTrack=1\nCanOfferToBuyShortline=0\n"),
              0);
    // The clock is set before the scenario start is applied, because the panic's expiry counts
    // from it.
    GetGame().m_iGameTime = 1000;
    CPlayer* p = addPlayer(PLAYER_KIND_HUMAN);
    EXPECT_FALSE(p->IsInFinancialPanic());
    p->ApplyScenarioStart(*GetGame().GetScenario());
    ASSERT_EQ(p->GetLoanCount(), 2);
    EXPECT_EQ(p->GetCash(), 700000);
    EXPECT_EQ(p->GetTotalLiabilities(), 700000);
    LoanInfo first;
    // The loan due next is the one with the shorter term, 5 against 10, although it stands second
    // in the scenario.
    ASSERT_TRUE(p->GetNextDueLoanInfo(first));
    EXPECT_EQ(first.amount, 200000);
    EXPECT_EQ(first.rate, 7);
    EXPECT_EQ(first.term, 5);
    // The starting panic: a company effect of three months, which stops new loans.
    ASSERT_NE(p->GetEffectList(), nullptr);
    ASSERT_EQ(p->GetEffectList()->GetCount(), 1);
    const CTimedEffect* panic = p->GetEffectList()->GetEffect(0);
    EXPECT_EQ(panic->GetKind(), TimedEffectKind::FinancialPanic);
    // A month is 120 units of game time, so three months from 1000 end at 1360.
    EXPECT_EQ(panic->GetExpiry(), 1000 + 3 * 120);
    EXPECT_TRUE(p->IsInFinancialPanic());
    EXPECT_FALSE(p->IsOperationHalted());
    int64_t amount = 0;
    int32_t rate = 0;
    EXPECT_FALSE(p->GetLoanTerms(amount, rate, 0));
    // No update for starting loans.
    CPacket* update = GetApp().GetUIUpdateQueue().Pop();
    EXPECT_EQ(update, nullptr);
    delete update;

    EXPECT_FALSE(p->CanSellTrack());
    EXPECT_FALSE(p->CanOfferToBuyShortline());
    EXPECT_TRUE(p->CanAbandonTrack());
    // Leaving the game withdraws even a permission the scenario granted.
    p->RemoveFromGame(false);
    EXPECT_FALSE(p->CanAbandonTrack());
}

} // namespace
