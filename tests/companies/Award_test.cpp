// Track-build awards as a scenario file gives them: the kinds by name, the common keys with their
// malformed bonus lines, medal dates and slot lists, the kinds' own keys, what fails the file with
// 142, eligibility, the points falling week by week between two years, the scenario's award
// queries, and packets that name no kind.
#include "companies/Award.h"
#include "companies/FillBonus.h"
#include "companies/Player.h"
#include "companies/PlayerArray.h"
#include "companies/QuantityAward.h"
#include "companies/ScenarioWorld.h"
#include "companies/TransconBonus.h"
#include "lib/Packet.h"
#include "lib/VaspIniFile.h"
#include "lib/VersionedArchive.h"
#include "tests/companies/ScenarioFixture.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace
{

using scenario_test::ScenarioMapTest;
using scenario_test::ScenarioTest;
using scenario_test::SetYear;

// Each accepted spelling must map to its kind whatever its case, and an unknown, empty or null
// name must give AWARD_NONE. "Quantity" is among the refused names: the quantity awards are
// reached only through their own kind names, such as CargoMilesCarried.
TEST(AwardKind, NamesWithoutRegardToCase)
{
    struct Case
    {
        const char* name;
        int kind;
    } cases[] = {{"Trans", AWARD_TRANSCON},
                 {"fill", AWARD_FILL},
                 {"CARGOMILESCARRIED", AWARD_CARGO_MILES_CARRIED},
                 {"PassengerMilesCarried", AWARD_PASSENGER_MILES_CARRIED},
                 {"FreightMilesCarried", AWARD_FREIGHT_MILES_CARRIED},
                 {"CargoUnitsDelivered", AWARD_CARGO_UNITS_DELIVERED},
                 {"PassengerUnitsDelivered", AWARD_PASSENGER_UNITS_DELIVERED},
                 {"freightunitsdelivered", AWARD_FREIGHT_UNITS_DELIVERED},
                 {"Quantity", AWARD_NONE},
                 {"", AWARD_NONE},
                 {nullptr, AWARD_NONE}};
    for (const Case& c : cases)
        EXPECT_EQ(AwardKindFromName(c.name), c.kind) << (c.name ? c.name : "null");
    // The loop counts through the enum values, so it relies on the kinds lying without gaps
    // between these two; a kind added after the last one needs the bound moved.
    for (int kind = AWARD_TRANSCON; kind <= AWARD_FREIGHT_UNITS_DELIVERED; ++kind)
    {
        CAward* award = CAward::Create(kind, nullptr);
        ASSERT_NE(award, nullptr) << kind;
        EXPECT_EQ(award->GetKind(), kind);
        // Create hands ownership to the caller, so each award is deleted here.
        delete award;
    }
    EXPECT_EQ(CAward::Create(AWARD_NONE, nullptr), nullptr);
    EXPECT_EQ(CAward::Create(9, nullptr), nullptr);
}

// Reads awards through a whole scenario text, first to see which class each type becomes, then to
// see which mistakes stop the reading. An award that fails is not kept, while those read before it
// stay in the scenario.
TEST_F(ScenarioTest, AwardKindsAndWhatFailsTheFile)
{
    {
        CScenario s;
        ASSERT_EQ(
            read(s, "[TrackBuildAwards]\nCount=3\n0_Type=fill\n1_Name=No type\n2_Type=CargoUnitsDelivered\n"),
            0);
        ASSERT_EQ(s.GetAwardCount(), 3);
        EXPECT_NE(dynamic_cast<CFillBonus*>(s.GetAwardAt(0)), nullptr);
        EXPECT_NE(dynamic_cast<CTransconBonus*>(s.GetAwardAt(1)), nullptr); // "Trans" when absent
        EXPECT_NE(dynamic_cast<CQuantityAward*>(s.GetAwardAt(2)), nullptr);
        EXPECT_EQ(s.GetAwardAt(1)->GetIndex(), 1);
    }
    // The field kept is the number of awards left after the failure: an unknown type in the second
    // award leaves 1, a bad set in the first leaves 0 although a good award follows. An empty
    // error means that no particular log text is required.
    struct Case
    {
        std::string awards;
        int kept;
        std::string error;
    } cases[] = {
        {"Count=2\n0_Type=Fill\n1_Type=Quantity\n", 1, ""},
        {"Count=2\n0_Type=Trans\n0_MiddleSet=$Nope\n1_Type=Fill\n", 0,
         "CCitySet::SetString cannot find requested city set $Nope"},
        {"Count=1\n0_SourceSet=$Gone\n", 0, "CCitySet::SetString cannot find requested city set $Gone"},
        {"Count=2\n0_Type=Fill\n1_Type=Fill\n1_Set=$Nowhere\n", 1,
         "CCitySet::SetString cannot find requested city set $Nowhere"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.awards);
        // The cases share one log, so without clearing it a message from an earlier case could
        // satisfy the check of a later one.
        log->clear();
        CScenario s;
        EXPECT_EQ(read(s, "[Players]\nA=any\n[TrackBuildAwards]\n" + c.awards +
                              "[Shortline_Track]\n"
                              "NYC=CHI 1 0 0 \"\" 0 \"\" 0 0\n"),
                  INI_EMPTY);
        EXPECT_EQ(s.GetAwardCount(), c.kept);
        // The failure ends the reading: the later steps do not run.
        EXPECT_EQ(s.GetShortlineStartingTracks().getUsedSize(), 0);
        EXPECT_TRUE(c.error.empty() || log->contains(c.error));
    }
}

// Award 0 sets nearly every common key, some with faulty or out-of-range values; award 1 sets few,
// so its answers show the defaults and the limits.
TEST_F(ScenarioTest, CommonAwardKeys)
{
    CScenario s;
    ASSERT_EQ(read(s, "[Players]\nA=any\nB=any\n[TrackBuildAwards]\nCount=2\n"
                      "0_Type=Fill\n0_Name=Cover\n0_Explanation=Serve them\n0_GameEnds=1\n0_BonusCount=3\n"
                      "0_Bonus0=10 5 2\n0_BonusMessage0=first\n0_Bonus1=7 3\n0_BonusMessage1=second\n"
                      "0_Bonus2=6 3 1 extra\n0_OnePlayer=1\n0_100PercentYear=1880\n0_0PercentYear=1890\n"
                      "0_CountryRequired=CAN\n0_PlayersAllowed=b\n0_Medal_0_Date=+6\n0_Medal_2_Date=3/1875\n"
                      "0_Set=%East\n0_Percent=160\n"
                      "1_Type=Fill\n1_Name=Plain\n1_BonusCount=9\n1_Percent=0\n"),
              0);
    const CAward* a = s.GetAwardAt(0);
    EXPECT_EQ(a->GetName(), "Cover");
    EXPECT_EQ(a->GetExplanation(), "Serve them");
    EXPECT_TRUE(a->GetGameEnds());
    EXPECT_EQ(a->GetBonusCount(), 3);
    EXPECT_EQ(a->GetNextBonus(), 0);
    EXPECT_EQ(a->GetFullPoints(0), 10);
    EXPECT_EQ(a->GetFloorPoints(0), 5);
    EXPECT_EQ(a->GetMedalValue(0), 2);
    EXPECT_EQ(a->GetBonusMessage(0), "first");
    // The line "7 3" lacks its third number, and the two it has are dropped rather than kept. The
    // message of the same bonus is still read.
    EXPECT_EQ(a->GetFullPoints(1), 0); // two numbers: logged, 0 to -1 points
    EXPECT_EQ(a->GetFloorPoints(1), -1);
    EXPECT_EQ(a->GetBonusMessage(1), "second");
    // The word after the third number is ignored, so this line counts as complete.
    EXPECT_EQ(a->GetFullPoints(2), 6);
    EXPECT_TRUE(a->IsOnePlayer());
    EXPECT_EQ(a->Get100PercentYear(), 1880);
    EXPECT_EQ(a->Get0PercentYear(), 1890);
    EXPECT_EQ(a->GetRequiredCountry(), "CAN");
    // The key holds a small "b", which must match slot B: index 0 is refused and index 1 allowed.
    EXPECT_FALSE(a->AreAllSlotsAllowed());
    EXPECT_FALSE(a->IsDescriptionAllowed(0));
    EXPECT_TRUE(a->IsDescriptionAllowed(1));
    // A month is 120 time units, so "+6" gives 6 * 120 = 720.
    EXPECT_EQ(a->GetMedalDate(0), 720); // relative to the calendar's origin
    EXPECT_EQ(a->GetMedalDate(1), -1);
    // "3/1875" counts from January 1800: 75 years of 1440 units make 108000, and two full months
    // of 120 add 240.
    EXPECT_EQ(a->GetMedalDate(2), 108240);
    EXPECT_FALSE(a->IsMedalAnnounced(0));
    // The percentage is held between 1 and 100: 160 becomes 100 here, and the 0 of the second
    // award becomes 1.
    EXPECT_EQ(static_cast<const CFillBonus*>(a)->GetPercent(), 100);
    // A set written in place with % has no name of its own, so it carries a fixed one and keeps
    // "East" as its text.
    EXPECT_EQ(static_cast<const CFillBonus*>(a)->GetCitySet().GetName(), "<anonymous country>");
    EXPECT_EQ(static_cast<const CFillBonus*>(a)->GetCitySet().GetText(), "East");

    const CAward* plain = s.GetAwardAt(1);
    // Nine bonuses were asked for, but an award holds at most five.
    EXPECT_EQ(plain->GetBonusCount(), 5);
    EXPECT_TRUE(plain->AreAllSlotsAllowed());
    EXPECT_FALSE(plain->GetGameEnds());
    EXPECT_EQ(plain->Get100PercentYear(), 1900);
    EXPECT_EQ(plain->Get0PercentYear(), 1910);
    EXPECT_EQ(static_cast<const CFillBonus*>(plain)->GetPercent(), 1);

    EXPECT_TRUE(log->contains("Transcon: Read 2 args trying to read Cover bonus #1.  Setting to 0."));
    EXPECT_TRUE(log->contains("Transcon: Cover requires a single player route"));
    EXPECT_TRUE(log->contains("Transcon: Plain does not require a single player route"));
    // The plain award has no bonus lines at all. Each of the five slots left after the limit is
    // logged once, which also shows that the other four of the nine are never read.
    EXPECT_EQ(log->count("args trying to read Plain bonus"), 5);
}

// Covers the keys that belong to one kind of award. The [CitySet] section stands after the awards
// that name its sets, so finding them must not depend on the order of sections.
TEST_F(ScenarioTest, TransconAndQuantityKeys)
{
    CScenario s;
    ASSERT_EQ(
        read(s,
             "[TrackBuildAwards]\nCount=2\n"
             "0_Name=Across\n0_AwardCount=3\n0_Award0=7 3 $Far\n0_Award1=2 1 $Unknown\n0_Award2=4\n"
             "0_MiddleSet=@CHI,TOR\n0_SourceSet=$Near\n"
             "1_Type=CargoMilesCarried\n1_Name=Haul\n1_Explanation=QUANTITY_1 miles, then QUANTITY_1 more\n"
             "1_Quantity_1=2500\n"
             "[CitySet]\nFar=CITY: MTL\nNear=CITY: NYC, PHL\n"),
        0);
    // This award has no type line; the cast holds because a missing type gives a transcontinental
    // award.
    auto* trans = static_cast<CTransconBonus*>(s.GetAwardAt(0));
    ASSERT_EQ(trans->GetRouteCount(), 3);
    EXPECT_EQ(trans->GetRoute(0)->GetExtraFullPoints(), 7);
    EXPECT_EQ(trans->GetRoute(0)->GetExtraFloorPoints(), 3);
    EXPECT_EQ(trans->GetRoute(0)->GetDestination().GetName(), "Far");
    EXPECT_EQ(trans->GetRoute(0)->GetDestination().GetText(), "CITY: MTL");
    // Unlike an unknown source, middle or fill set, an unknown destination does not fail the file.
    EXPECT_EQ(trans->GetRoute(1)->GetDestination().GetText(), ""); // an unknown set stays empty
    // A destination line with one number keeps it, whereas a bonus line that is too short loses
    // all its numbers.
    EXPECT_EQ(trans->GetRoute(2)->GetExtraFullPoints(), 4);
    EXPECT_FALSE(trans->GetRoute(0)->IsCompleted());
    EXPECT_EQ(trans->GetRoute(3), nullptr);
    EXPECT_EQ(trans->GetMiddleSet().GetText(), "CITY: CHI,TOR");
    EXPECT_EQ(trans->GetSourceSet().GetName(), "Near");

    auto* haul = static_cast<CQuantityAward*>(s.GetAwardAt(1));
    EXPECT_EQ(haul->GetQuantity(0), 0);
    // The file gives quantities in thousands: 2500 is stored as 2500000.
    EXPECT_EQ(haul->GetQuantity(1), 2500000);
    EXPECT_EQ(haul->GetQuantity(2), 0);
    // Every occurrence of the placeholder is replaced, not just the first, and by the scaled value
    // in words.
    EXPECT_EQ(haul->GetExplanation(), "2.50 million miles, then 2.50 million more");
    // Quantities 0 and 2 are absent; each is logged and left at 0.
    EXPECT_EQ(log->count("Scenario does not have full set of quantities for goal"), 2);
}

// Separates two questions: whether a company may compete, which rests on its slot, and whether an
// award can still be won, which also needs a bonus left and points worth giving.
TEST_F(ScenarioTest, EligibilityAndTheScenariosAwardQueries)
{
    CScenario s;
    ASSERT_EQ(read(s, "[Players]\nA=any\nB=any\n[TrackBuildAwards]\nCount=4\n"
                      "0_Type=Fill\n0_BonusCount=1\n0_Bonus0=10 0 1\n0_PlayersAllowed=B\n"
                      "1_Type=Trans\n1_BonusCount=1\n1_Bonus0=8 2 0\n1_AwardCount=1\n1_Award0=1 1 %East\n"
                      "2_Type=Trans\n2_BonusCount=0\n"
                      "3_Type=Fill\n3_BonusCount=1\n3_Bonus0=5 1 0\n"),
              0);
    ASSERT_TRUE(s.SetDescriptionIndex(0, 1)); // player 0 takes slot B; player 1 has none
    CAward* restricted = s.GetAwardAt(0);
    // Player -1 stands for anyone and passes the slot restriction.
    EXPECT_TRUE(restricted->CanPlayerCompete(-1));
    EXPECT_TRUE(restricted->CanPlayerCompete(0));
    EXPECT_FALSE(restricted->CanPlayerCompete(1));
    EXPECT_FALSE(restricted->CanPlayerCompete(5));
    // The count goes by eligibility alone: award 2 has no bonus to give and is still counted.
    EXPECT_EQ(s.CountAwardsForPlayer(0), 4);
    EXPECT_EQ(s.CountAwardsForPlayer(1), 3);
    // Player 1 may not compete for award 0, so the search passes over it to the next.
    EXPECT_EQ(s.FindAwardForPlayer(1), s.GetAwardAt(1));
    EXPECT_EQ(s.FindAwardForPlayer(0), s.GetAwardAt(0));

    SetYear(1890);
    // The medal is the third number of the bonus that is next to be given, here "10 0 1".
    EXPECT_EQ(restricted->GetMedal(), 1);
    EXPECT_TRUE(restricted->IsStillAvailable(0, -1));
    EXPECT_FALSE(restricted->IsStillAvailable(1, -1));
    EXPECT_TRUE(restricted->IsStillAvailable(-1, -1));
    // A bonus that decays to nothing is withdrawn after its 0 % year; one with a floor is not.
    SetYear(1911);
    EXPECT_FALSE(restricted->IsStillAvailable(-1, -1));
    EXPECT_TRUE(s.GetAwardAt(3)->IsStillAvailable(-1, -1));
    // Back before the decay, so that the refusals below cannot come from the date.
    SetYear(1890);

    EXPECT_FALSE(s.GetAwardAt(2)->IsStillAvailable(-1, -1)); // no bonus at all
    EXPECT_EQ(s.GetAwardAt(2)->GetMedal(), -1);

    // With -1 no particular destination is asked for; award 1 has one destination, so 0 is its
    // only valid index.
    EXPECT_TRUE(s.IsTransconRouteOpen(1, -1, 1));
    EXPECT_TRUE(s.IsTransconRouteOpen(1, 0, 1));
    EXPECT_FALSE(s.IsTransconRouteOpen(1, 1, 1)); // no such destination
    EXPECT_FALSE(s.IsTransconRouteOpen(0, 0, 0)); // not a transcontinental award
    EXPECT_FALSE(s.IsTransconRouteOpen(4, 0, 0));
    EXPECT_FALSE(s.IsTransconRouteOpen(2, 0, 0)); // every bonus given
}

// The headquarters' city decides eligibility here, so the test needs the map's cities and real
// companies as well as the scenario.
TEST_F(ScenarioMapTest, ARequiredCountryNeedsHeadquartersInIt)
{
    CScenario s;
    ASSERT_EQ(read(s, "[TrackBuildAwards]\nCount=1\n0_Type=Fill\n0_BonusCount=1\n0_Bonus0=10 0 1\n"
                      "0_CountryRequired=CAN\n"),
              0);
    s.BindToMap();
    CAward* award = s.GetAwardAt(0);
    ASSERT_EQ(award->GetRequiredCountryId(), 1);
    // Without companies nobody but "anyone" can win it.
    EXPECT_FALSE(award->IsStillAvailable(0, -1));
    EXPECT_TRUE(award->IsStillAvailable(-1, -1));
    // Companies 0 in Toronto, 1 without headquarters, 2 in New York.
    CPlayerArray& players = GetGame().GetPlayerArray();
    players.Initialize(kPlayerSlotCount, 16, 16);
    for (int id = 0; id < 3; ++id)
        players.AddNewPlayer();
    players.GetPlayer(0)->SetHQCity(cityId("TOR"));
    players.GetPlayer(2)->SetHQCity(cityId("NYC"));
    EXPECT_TRUE(award->IsStillAvailable(0, -1));
    EXPECT_FALSE(award->IsStillAvailable(1, -1));
    EXPECT_FALSE(award->IsStillAvailable(2, -1));
    EXPECT_FALSE(award->IsStillAvailable(3, -1)); // no such company
    // The companies live in the game-wide array and would otherwise remain after this test.
    players.RemoveAll();
}

// An empty definition means no restriction, not an empty set; the second award's set shows that a
// definition with text still leaves cities out.
TEST_F(ScenarioMapTest, AFillSetTheFileDefinesEmptyCoversEveryCity)
{
    CScenario s;
    ASSERT_EQ(read(s, "[TrackBuildAwards]\nCount=2\n0_Type=Fill\n0_Set=$Anywhere\n1_Type=Fill\n1_Set=$East\n"
                      "[CitySet]\nAnywhere=\nEast=East\n"),
              0);
    s.BindToMap();
    const CCitySet& anywhere = static_cast<CFillBonus*>(s.GetAwardAt(0))->GetCitySet();
    const CCitySet& east = static_cast<CFillBonus*>(s.GetAwardAt(1))->GetCitySet();
    EXPECT_EQ(anywhere.GetName(), "Anywhere");
    for (const char* key : {"NYC", "PHL", "BOS", "CHI", "TOR", "MTL"})
        EXPECT_TRUE(anywhere.Contains(GetGame().GetCity(cityId(key)))) << key;
    EXPECT_TRUE(east.Contains(GetGame().GetCity(cityId("BOS"))));
    EXPECT_FALSE(east.Contains(GetGame().GetCity(cityId("CHI"))));
}

// The value falls in a straight line over the 480 weeks between the two years, 48 weeks to a year,
// and fractions are dropped.
TEST_F(ScenarioTest, PointsFallByWeeksBetweenTheTwoYears)
{
    CScenario s;
    ASSERT_EQ(read(s, "[TrackBuildAwards]\nCount=2\n0_Type=Fill\n0_BonusCount=1\n0_Bonus0=10 0 0\n"
                      "0_100PercentYear=1900\n0_0PercentYear=1910\n"
                      "1_Type=Fill\n1_BonusCount=1\n1_Bonus0=7 3\n"),
              0);
    const CAward* award = s.GetAwardAt(0);
    // At 1905 week 0, 240 of 480 weeks have passed and 5 points remain; at week 24 it is 264
    // weeks, 4.5 points, given as 4. All of 1900 still pays the full 10, so the first drop shows
    // in 1901.
    struct Case
    {
        int year, week, points;
    } cases[] = {{1890, 30, 10}, {1900, 47, 10}, {1905, 0, 5}, {1905, 24, 4},
                 {1901, 0, 9},   {1910, 47, 0},  {1911, 0, 0}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.year << " week " << c.week);
        // Time runs from 1800 with 1440 units a year and 30 a week: 1905 week 24 is 105 * 1440 +
        // 720 = 151920.
        GetGame().m_iGameTime = (uint32_t)((c.year - 1800) * 1440 + c.week * 30);
        EXPECT_EQ(award->GetCurrentPoints(), c.points);
    }
    SetYear(1911);
    EXPECT_FALSE(award->IsStillAvailable(-1, -1));
    // A malformed bonus line is worth 0 before its 100 % year.
    SetYear(1850);
    EXPECT_EQ(s.GetAwardAt(1)->GetCurrentPoints(), 0);
}

// A packet that cannot give an award must yield null. For an unknown kind only the kind byte may
// be consumed, which the string placed behind it shows.
TEST(AwardPacket, AFormWithoutAKnownKindReadsNothingMore)
{
    Packet packet;
    packet.putByte(42);
    packet.putString("After");
    EXPECT_EQ(CAward::ReadFromPacket(packet, CVersionedArchive::GetCurrentVersion(), nullptr), nullptr);
    std::string after;
    packet.getCString(after);
    EXPECT_EQ(after, "After");

    // More bonuses than an award holds.
    Packet bad;
    bad.putByte(AWARD_FILL);
    bad.putString("Too many");
    bad.putByte(0);
    bad.putByte(0);
    // The bonus count, one above the limit of five; the log line below repeats it as "0 of 6".
    bad.putByte(6);
    ScopedCaptureLogger log;
    EXPECT_EQ(CAward::ReadFromPacket(bad, CVersionedArchive::GetCurrentVersion(), nullptr), nullptr);
    EXPECT_TRUE(log->contains("Scenario packet had bad bonus counts for award Too many: 0 of 6"));
}

} // namespace
