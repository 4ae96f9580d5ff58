// The scenario file: the defaults of a file that says almost nothing, the influence, scandal and
// victory overrides, the corrections of the player counts, random start sites, the points table,
// the date syntax, the list texts against a map, the sort order, the game's own scenario, and the
// packet form - a round trip equal field by field, streams of older data versions, and packets
// that a host could not have written.
#include "companies/Award.h"
#include "companies/Economy.h"
#include "companies/FillBonus.h"
#include "companies/QuantityAward.h"
#include "companies/Scenario.h"
#include "companies/ScenarioRegion.h"
#include "companies/ScenarioStartingTrack.h"
#include "companies/TransconBonus.h"
#include "engine/GameOptions.h"
#include "lib/Packet.h"
#include "lib/StringTable.h"
#include "lib/VaspIniFile.h"
#include "lib/VersionedArchive.h"
#include "tests/companies/ScenarioFixture.h"
#include "tests/companies/ScenarioSeeds.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

using scenario_test::ScenarioMapTest;
using scenario_test::ScenarioTest;

constexpr uint32_t V(uint8_t a, uint8_t b, uint8_t c, uint8_t d)
{
    return CVersionedArchive::MakeVersion(a, b, c, d);
}

// Lists the indices of the set bits in ascending order. Comparisons through it ignore how long the
// arrays are, so a short and a long array with the same bits count as equal.
std::vector<int> setBits(const BitArray& bits)
{
    std::vector<int> out;
    for (int i = 0; i < bits.getBitCount(); ++i)
        if (bits.IsSet(i)) out.push_back(i);
    return out;
}

TEST_F(ScenarioTest, AFileWithOnlyANameTakesEveryDefault)
{
    // Taken before reading, because a scenario that names no default player count takes
    // StartPlayers from the game's options, as checked further down.
    CGameOptions options;
    GetGame().CopyGameOptions(options);
    CScenario s;
    // The name that a scenario has before it reads any file.
    EXPECT_EQ(s.GetName(), "generic");
    ASSERT_EQ(read(s, "[General]\nName=X\n"), 0);
    EXPECT_EQ(s.GetName(), "X");
    EXPECT_EQ(s.GetFileName(), path());
    EXPECT_EQ(s.GetDescription(), "no description");
    EXPECT_EQ(s.GetBackground(), "no background");
    EXPECT_EQ(s.GetHistoryFileName(), "na_standard.txt");
    EXPECT_EQ(s.GetGeographyFileName(), "na_standard.gmp");
    EXPECT_EQ(s.GetPoliticalFileName(), "na_standard.pmp");
    EXPECT_STREQ(s.GetTypeText(), theStringTable.GetFirstString(SID_ScenarioHistorical));
    EXPECT_EQ(s.GetRegionCount(), 0);
    EXPECT_TRUE(s.HasNoPlayerDescriptions());
    EXPECT_TRUE(s.GetDescriptionMap().empty());
    EXPECT_EQ(s.GetAwardCount(), 0);
    EXPECT_EQ(s.GetShortlineStartingTracks().getUsedSize(), 0);
    // A file without years gets a fixed span: all three start years are 1870 and all three end
    // years 1885.
    EXPECT_EQ(s.GetStartYearEarliest(), 1870);
    EXPECT_EQ(s.GetStartYearLatest(), 1870);
    EXPECT_EQ(s.GetStartYearDefault(), 1870);
    EXPECT_EQ(s.GetEndYearEarliest(), 1885);
    EXPECT_EQ(s.GetEndYearLatest(), 1885);
    EXPECT_EQ(s.GetEndYearDefault(), 1885);
    EXPECT_EQ(s.GetPlayerCountMinimum(), 1);
    EXPECT_EQ(s.GetPlayerCountMaximum(), 8);
    EXPECT_EQ(s.GetPlayerCountDefault(), options.StartPlayers);
    EXPECT_TRUE(s.AllowRandomStartSite());
    EXPECT_TRUE(s.GetShowInList());
    EXPECT_FALSE(s.GetShowInMultiplayer());
    EXPECT_EQ(s.GetRecommendedSortOrder(), 9999);
    EXPECT_EQ(s.GetVictoryType(), kScenarioVictoryPrestige);
    EXPECT_TRUE(s.IsInfluenceAllowed());
    EXPECT_TRUE(s.IsScandalAllowed());
    EXPECT_TRUE(s.GetPrestigeForDividends());
    EXPECT_TRUE(s.GetPrestigeForRegionalDominance());
    // For the economic state and the bankruptcy rule, -1 means that the scenario leaves the choice
    // open, unlike 0, which would be a choice.
    EXPECT_EQ(s.GetInitialEconomicState(), -1);
    EXPECT_EQ(s.GetBankruptcyIsFatal(), -1);
    EXPECT_EQ(s.GetBankruptcyDebtForgiven(), 100);
    for (int m = 0; m < COST_MULTIPLE_COUNT; ++m)
        EXPECT_EQ(s.GetCostMultiple(m), 100) << m;
    EXPECT_EQ(s.GetAdjacentPurchaseDelay(), 12);
    EXPECT_EQ(s.GetNonadjacentPurchaseDelay(), 48);
    EXPECT_EQ(s.GetShortlinePurchasePriceMultiple(), 100);
    // Players without a slot take the default description with its three preset values.
    const CScenarioPlayerDescription& d = s.GetPlayerDescription(0);
    // Compares addresses: the fallback is the default description itself and not a copy of it.
    EXPECT_EQ(&d, &s.GetDefaultDescription());
    EXPECT_EQ(d.GetLabel(), "Default");
    EXPECT_EQ(d.GetStartingCashInThousands(), 5000);
    EXPECT_EQ(d.GetStartingPrestige(), 100);
    EXPECT_EQ(d.GetMonthsToGetCard(), 2);
    // Cash is kept in thousands and returned in full, so 5000 becomes 5,000,000. Player 3 has no
    // slot and goes through the default description.
    EXPECT_EQ(s.GetStartingCash(3), 5000000);
    // Equals the starting prestige of the player's description, here the preset 100.
    EXPECT_EQ(s.GetBankruptcyValue(3), 100);
    EXPECT_TRUE(
        log->contains("Scenario: CScenarioPlayerDescription::ReadFromIni no player details for Default"));
}

// Both failures are found before the scenario is touched, so an object that already holds a good
// file keeps it. The name from the first read is the witness.
TEST_F(ScenarioTest, AFileThatCannotBeReadLeavesTheScenarioAsItWas)
{
    CScenario s;
    ASSERT_EQ(read(s, "[General]\nName=Kept\n"), 0);
    EXPECT_EQ(s.ReadFromIni(dir.file("absent.scn").c_str()), INI_CANT_OPEN);
    // A file that exists but has no content gets an error code of its own, apart from one that
    // cannot be opened.
    WriteWholeFile(dir.file("empty.scn"), "");
    EXPECT_EQ(s.ReadFromIni(dir.file("empty.scn").c_str()), INI_EMPTY);
    EXPECT_EQ(s.GetName(), "Kept");
}

// Compares the complete list of warnings for each case, so a surplus warning fails the test just
// as a missing one does.
TEST_F(ScenarioTest, InfluenceScandalAndVictoryOverrides)
{
    struct Case
    {
        std::string keys;
        bool influence, scandal;
        std::vector<std::string> warnings; // "FILE" stands for the file's path
    } cases[] = {
        {"Influence=0\n",
         false,
         false,
         {"CScenario::ReadFromIni(FILE) m_fInfluenceAllowed(0) overriding m_fScandalAllowed(1)"}},
        {"Influence=0\nScandal=0\n", false, false, {}},
        {"Scandal=0\n", true, false, {}},
        {"Influence=1\nScandal=1\n", true, true, {}},
        {"VictoryType=Tiered\n",
         true,
         true,
         {"Parsing scenario found unexpected VictoryType=Tiered, assuming VictoryType=prestige"}},
        {"VictoryType=PRESTIGE\n", true, true, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.keys);
        // The log belongs to the fixture and collects across the cases; without clearing, each
        // case would also see the warnings of those before it.
        log->clear();
        CScenario s;
        ASSERT_EQ(read(s, "[General]\nName=X\n" + c.keys), 0);
        EXPECT_EQ(s.IsInfluenceAllowed(), c.influence);
        EXPECT_EQ(s.IsScandalAllowed(), c.scandal);
        EXPECT_EQ(s.GetVictoryType(), kScenarioVictoryPrestige);
        std::vector<std::string> expected;
        // Works on a copy of each text, so putting in the path leaves the case table unchanged.
        for (std::string w : c.warnings)
        {
            const size_t at = w.find("FILE");
            if (at != std::string::npos) w.replace(at, 4, path());
            expected.push_back(w);
        }
        // None of these files has a section for the default player, so each read ends with this
        // warning, after those about the overrides.
        expected.push_back("Scenario: CScenarioPlayerDescription::ReadFromIni no player details for Default");
        EXPECT_EQ(warnings(), expected);
    }
}

TEST_F(ScenarioTest, PlayerCountsAreCorrectedToTheSlots)
{
    // Two slots of which A alone is required, so the counts are held between 1 and 2.
    const std::string slots =
        "[Players]\nA=any\nB=human\n[Player_Default]\nRequired=0\n[Player_A]\nRequired=1\n"
        "[Player_B]\nStartingPrestige=90\n";
    struct Case
    {
        std::string text;
        // The counts after correction. In the first case the minimum rises from 0 to 1, the one
        // required player, while the maximum 5 and the default 4 both drop to 2, the number of
        // slots.
        int minimum, maximum, defaultCount;
        std::vector<std::string> warnings;
    } cases[] = {
        {"[General]\nPlayerCountMinimum=0\nPlayerCountMaximum=5\nPlayerCountDefault=4\n" + slots,
         1,
         2,
         2,
         {"CScenario::ReadFromIni FILE minimum specified (0) less than count of required players (1)",
          "CScenario::ReadFromIni FILE maximum specified (5) more than count of players (2)",
          "CScenario::ReadFromIni FILE default specified (4) more than count of players (2)"}},
        {"[General]\nPlayerCountMinimum=1\nPlayerCountMaximum=2\nPlayerCountDefault=0\n" + slots,
         1,
         2,
         1,
         {"CScenario::ReadFromIni FILE default specified (0) less than count of required players (1)"}},
        {"[General]\nPlayerCountMinimum=1\nPlayerCountMaximum=2\nPlayerCountDefault=2\n" + slots,
         1,
         2,
         2,
         {}},
        // Without slots nothing bounds the maximum and the default from above.
        {"[General]\nPlayerCountMinimum=0\nPlayerCountMaximum=20\nPlayerCountDefault=12\n", 0, 20, 12, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        log->clear();
        CScenario s;
        ASSERT_EQ(read(s, c.text), 0);
        EXPECT_EQ(s.GetPlayerCountMinimum(), c.minimum);
        EXPECT_EQ(s.GetPlayerCountMaximum(), c.maximum);
        EXPECT_EQ(s.GetPlayerCountDefault(), c.defaultCount);
        std::vector<std::string> expected;
        // Every expected text here must contain FILE, since the position found is used without a
        // check.
        for (std::string w : c.warnings)
            expected.push_back(w.replace(w.find("FILE"), 4, path()));
        std::vector<std::string> got;
        // Keeps the warnings that start with this prefix. Those about absent player sections begin
        // with "Scenario:" and are left out, because the case without slots logs one as well.
        for (const std::string& w : warnings())
            if (w.rfind("CScenario::", 0) == 0) got.push_back(w);
        EXPECT_EQ(got, expected);
    }
}

TEST_F(ScenarioTest, SlotsDescriptionMapAndRandomStartSites)
{
    // Left to itself, a scenario with one slot has no random start sites and one with two slots
    // has them. An explicit key wins in both directions, as the second and fourth case show.
    struct Case
    {
        std::string text;
        bool random;
    } cases[] = {
        {"[Players]\nOnly=any\n", false},
        {"[General]\nAllowRandomStartSite=1\n[Players]\nOnly=any\n", true},
        {"[Players]\nOne=any\nTwo=ai\n", true},
        {"[General]\nAllowRandomStartSite=0\n[Players]\nOne=any\nTwo=ai\n", false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        CScenario s;
        ASSERT_EQ(read(s, c.text), 0);
        EXPECT_EQ(s.AllowRandomStartSite(), c.random);
    }

    CScenario s;
    ASSERT_EQ(read(s, "[Players]\nNorth=human\nSouth=ai\n[Player_North]\nAIPlayer=Nobody\n[Player_South]\n"
                      "AIPlayer=Ezra Thornbury\nCanSellTrack=0\nStartingCashInThousands=250\n"),
              0);
    // Reading makes one map entry for each slot but assigns none, so each stays at -1 until a
    // description is chosen.
    EXPECT_EQ(s.GetDescriptionMap(), (std::vector<int32_t>{-1, -1}));
    EXPECT_EQ(s.GetDescriptionIndex(0), -1);
    // The slot South names an AI player, but player 1 is not tied to that slot yet and so gets the
    // default description's empty name.
    EXPECT_EQ(s.GetAIPlayerName(1), "");
    // The first argument is the player's place in the map and the second the description. From
    // here on player 1 plays South. An index outside either list is refused, as the next three
    // calls show.
    EXPECT_TRUE(s.SetDescriptionIndex(1, 1));
    EXPECT_FALSE(s.SetDescriptionIndex(2, 0)); // no such player slot in the map
    EXPECT_FALSE(s.SetDescriptionIndex(0, 2)); // no such description
    EXPECT_FALSE(s.SetDescriptionIndex(-1, 0));
    EXPECT_EQ(s.GetDescriptionIndex(1), 1);
    EXPECT_EQ(s.GetPlayerDescription(1).GetLabel(), "South");
    EXPECT_EQ(s.GetAIPlayerName(1), "Ezra Thornbury");
    EXPECT_FALSE(s.CanSellTrack(1));
    // Player 0 is still unassigned and player -1 does not exist. Both fall back on the default
    // description, which permits selling.
    EXPECT_TRUE(s.CanSellTrack(0));
    EXPECT_TRUE(s.CanSellTrack(-1));
    // 250 thousand from South's section, now that player 1 is assigned to it.
    EXPECT_EQ(s.GetStartingCash(1), 250000);
    EXPECT_EQ(s.GetDescriptionAt(0)->GetLabel(), "North");
    EXPECT_EQ(s.GetDescriptionAt(2), nullptr);
    // A player beyond the map is treated like an unassigned one: index -1 and the default
    // description.
    EXPECT_EQ(s.GetDescriptionIndex(7), -1);
    EXPECT_EQ(&s.GetPlayerDescription(7), &s.GetDefaultDescription());
}

TEST_F(ScenarioTest, GameOptionsCashAndItsPrestigeBaseline)
{
    CGameOptions options;
    GetGame().CopyGameOptions(options);
    CScenario s;
    ASSERT_EQ(read(s, "[General]\nUseGameOptionsCash=1\n[Player_Default]\nStartingCashInThousands=10\n"
                      "StartingPrestige=40\n"),
              0);
    // With the key set, both the cash of 10 thousand and the prestige of 40 in the file are passed
    // over, in favour of the options' money and a baseline of 100.
    EXPECT_EQ(s.GetStartingCash(0), options.StartMoney);
    EXPECT_EQ(s.GetBankruptcyValue(0), 100);
    // The text stops at the dollar sign because the amount after it depends on the game's options.
    EXPECT_TRUE(log->contains("Scenario: CScenario::GetStartingCash(0) using GameOptions value $"));
    CScenario own;
    ASSERT_EQ(read(own, "[Player_Default]\nStartingCashInThousands=10\nStartingPrestige=40\n"), 0);
    // Without the key the file's own values count: 10 thousand gives 10000, and the baseline is
    // the starting prestige of 40.
    EXPECT_EQ(own.GetStartingCash(0), 10000);
    EXPECT_EQ(own.GetBankruptcyValue(0), 40);
    EXPECT_TRUE(log->contains("Scenario: CScenario::GetStartingCash(0) using Scenario value $10,000"));
}

TEST_F(ScenarioTest, PassengerAndFreightPointsAreAlwaysZero)
{
    std::string text = "[General]\n";
    const char* const categories[] = {"MostTrack", "MostCargo",          "MostPassengers",      "MostFreight",
                                      "BestROI",   "BestOperatingRatio", "LowestCostPerCarMile"};
    // Gives category c at place p the value 10 * c + p + 1, so cargo at place 2 is 13. No value is
    // zero or repeated, which means that a zero in the result was put there and not read.
    for (int c = 0; c < 7; ++c)
        for (int p = 0; p < 3; ++p)
            text += std::string("PointsFor") + categories[c] + "_" + std::to_string(p) + "=" +
                    std::to_string(10 * c + p + 1) + "\n";
    CScenario s;
    ASSERT_EQ(read(s, text), 0);
    const int expected[7][3] = {{1, 2, 3},    {11, 12, 13}, {0, 0, 0},   {0, 0, 0},
                                {41, 42, 43}, {51, 52, 53}, {61, 62, 63}};
    for (int c = 0; c < 7; ++c)
        for (int p = 0; p < 3; ++p)
            EXPECT_EQ(s.GetPoints(c, p), expected[c][p]) << c << " " << p;
    // One past the last category and one past the last place: the getter answers 0 for an index
    // outside the table.
    EXPECT_EQ(s.GetPoints(7, 0), 0);
    EXPECT_EQ(s.GetPoints(0, 3), 0);
}

// The packet counts its lists in bytes: the host keeps no more than a client can receive.
TEST_F(ScenarioTest, ListsStopAtWhatThePacketCarries)
{
    // Each list goes past its limit: 130 regions and 1000 awards against 127, and 301 tracks
    // against 299. 127 is the largest count that a signed byte can hold.
    std::string text = "[Regions]\n";
    for (int i = 0; i < 130; ++i)
        text += "R" + std::to_string(i) + "=\"R\" \"R\" 1830 1 1840 1 none 1 none\n";
    text += "[TrackBuildAwards]\nCount=1000\n[Shortline_Track]\n";
    // Repeats the same key with a different year each time, so repeated keys in this section must
    // add tracks rather than replace one another.
    for (int i = 0; i < 301; ++i)
        text += "NYC=CHI 1 0 0 \"\" 0 \"\" 0 " + std::to_string(1830 + i) + "\n";
    CScenario s;
    ASSERT_EQ(read(s, text), 0);
    EXPECT_EQ(s.GetRegionCount(), kScenarioMaxListCount);
    EXPECT_EQ(s.GetAwardCount(), kScenarioMaxListCount);
    EXPECT_EQ(s.GetShortlineStartingTracks().getUsedSize(), kMaxStartingTracks - 1);
    EXPECT_TRUE(log->contains("has 130 regions, reading the first 127"));
    EXPECT_TRUE(log->contains("has 1000 awards, reading the first 127"));
    EXPECT_TRUE(log->contains("Scenario track list holds more than 299 tracks, reading the first 299"));
    // The shortened lists must pass through a packet with their counts unchanged, which is what
    // the limits are for.
    CScenario copy;
    Packet packet;
    s.write(packet);
    ASSERT_TRUE(copy.ParsePacket(packet, CVersionedArchive::GetCurrentVersion()));
    EXPECT_EQ(copy.GetRegionCount(), kScenarioMaxListCount);
    EXPECT_EQ(copy.GetAwardCount(), kScenarioMaxListCount);
    EXPECT_EQ(copy.GetShortlineStartingTracks().getUsedSize(), kMaxStartingTracks - 1);
}

TEST(ScenarioDate, MonthsAndYearsAbsoluteAndRelative)
{
    // Times run in steps of 120 to a month and 12 months to a year. Absolute dates start from
    // January 1800, so 3/1875 is (2 + 75 * 12) * 120 = 108240. Relative ones are plain spans
    // without the shift by one month: +6 is 6 * 120 = 720.
    struct Case
    {
        const char* text;
        int32_t time;
        bool relative;
    } cases[] = {
        {"3/1875", ((3 - 1) + 75 * 12) * 120, false},
        {"+6", 720, true},
        {"", -1, false},
        {"+0/2", 2880, true},
        {"1/1800", 0, false},
        {"12-1850", (11 + 50 * 12) * 120, false},
        {"+3/1", (3 + 12) * 120, true},
        {"6/1870/extra", (5 + 70 * 12) * 120, false}, // reading stops at the second separator
        {"+", 0, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        // Both outputs start out wrong, 99 and the opposite flag, so the function has to write
        // each of them in every case.
        int32_t time = 99;
        bool relative = !c.relative;
        ParseScenarioDate(c.text, time, relative);
        EXPECT_EQ(time, c.time);
        EXPECT_EQ(relative, c.relative);
    }
}

TEST(ScenarioCompare, HigherSortOrdersListFirst)
{
    TempDir dir;
    CScenario one, two, three;
    // The same file is rewritten for each scenario, which works because each one is read before
    // the next pass replaces the text.
    for (auto [s, order] : {std::pair{&one, 1}, std::pair{&two, 2}, std::pair{&three, 3}})
    {
        WriteWholeFile(dir.file("s.scn"), "[General]\nRecommendedSortOrder=" + std::to_string(order) + "\n");
        // Takes up the warnings that such a bare file brings, so they stay out of the test output.
        ScopedCaptureLogger quiet;
        ASSERT_EQ(s->ReadFromIni(dir.file("s.scn").c_str()), 0);
    }
    // The scenario with the lower order compares as the greater one, which puts it later in an
    // ascending sort.
    EXPECT_EQ(one.compare(&two, 0), 1);
    EXPECT_EQ(two.compare(&one, 0), -1);
    // The second argument selects the sort key; for key 1 these scenarios count as equal although
    // their orders differ.
    EXPECT_EQ(one.compare(&two, 1), 0);
    // Holds pointers to scenarios that live on this test's stack, so it must not delete them.
    ArrayList list(false);
    list.add(&one);
    // Added out of order on purpose, as 1, 3, 2, so that the sort has something to move.
    list.add(&three);
    list.add(&two);
    list.sort(0);
    EXPECT_EQ(list.get(0), &three);
    EXPECT_EQ(list.get(1), &two);
    EXPECT_EQ(list.get(2), &one);
}

// Region lists against the map's regions, and slot lists against the slots' labels.
TEST_F(ScenarioMapTest, ListTextsBySeparators)
{
    // Space, comma, semicolon and dot all separate, and empty pieces between them are skipped.
    // Names match in any case, a repeated name sets its bit once, and an unknown one logs an error
    // without stopping the rest: West is still found after North.
    struct Case
    {
        const char* text;
        std::vector<int> regions;
        std::vector<std::string> errors;
    } cases[] = {
        {"East; West,,East", {0, 1}, {}},
        {"west", {1}, {}},
        {";,. ", {}, {}},
        {"", {}, {}},
        {"East North.West",
         {0, 1},
         {"CScenario::ParseRegionListString(East North.West) didn't get a region ID for region North"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.text);
        log->clear();
        // Starts with room for a single bit, so the parser has to enlarge the array itself before
        // it can hold region 1.
        BitArray regions(1);
        ParseRegionListString(c.text, regions);
        EXPECT_EQ(setBits(regions), c.regions);
        EXPECT_EQ(errorLines(), c.errors);
    }

    CScenario s;
    // The second and third label differ only in case. SOUTH matches both, and the result must be
    // slot 1, not 2.
    ASSERT_EQ(read(s, "[Players]\nNorth=any\nSouth=any\nsouth=any\n"), 0);
    log->clear();
    BitArray slots;
    s.ParseSiteListString("SOUTH, North;Nowhere", slots);
    EXPECT_EQ(setBits(slots), (std::vector<int>{0, 1})); // the first label that matches
    EXPECT_EQ(
        errorLines(),
        (std::vector<std::string>{
            "CScenario::ParseSiteListString(SOUTH, North;Nowhere) didn't get a site ID for site Nowhere"}));
}

// Input for the binding test. East and West are on the test map and Nowhere is not. Player A has a
// section without CannotEnterFully, so that list must come from the default. In the awards, $
// refers to a named city set from the last section and % to a region of the map.
const char kBindText[] = "[Regions]\n"
                         "East=\"Eastern lands\" \"East\" 1840 30 1860 25 CAN 12 USA\n"
                         "West=\"Western lands\" \"West\" 1850 20 1870 10 none 8 none\n"
                         "Nowhere=\"Lost\" \"Lost\" 1850 20 1870 10 Atlantis 8 none\n"
                         "[Players]\nA=any\n"
                         "[Player_A]\nCannotEnterAtAll=West\nCannotBuyTrackIn=East West\n"
                         "[Player_Default]\nCannotEnterFully=East\n"
                         "[TrackBuildAwards]\nCount=2\n"
                         "0_Type=Fill\n0_Name=Fill\n0_Set=$Eastern\n0_CountryRequired=CAN\n"
                         "1_Type=Trans\n1_Name=Across\n1_AwardCount=1\n1_Award0=5 2 $Far\n1_MiddleSet=%West\n"
                         "1_SourceSet=$Eastern\n"
                         "[CitySet]\nEastern=CITY: NYC, PHL\nFar=CITY: MTL\n";

TEST_F(ScenarioMapTest, BindingResolvesRegionsCountriesAwardsAndSlots)
{
    CScenario s;
    ASSERT_EQ(read(s, kBindText), 0);
    // Reading keeps the names as text; this step looks them up in the loaded map and fills in the
    // ids and sets that the checks below ask for.
    s.BindToMap();
    // A region that the map lacks is no error: Nowhere stays in the list with -1 as its map region
    // and without a country.
    EXPECT_EQ(errorLines(), std::vector<std::string>{});
    ASSERT_EQ(s.GetRegionCount(), 3);
    EXPECT_EQ(s.GetRegionAt(0)->GetMapRegionId(), 0);
    // The countries come out as the map's ids, CAN as 1 and USA as 0. The word none and an unknown
    // name both give kNoScenarioCountry.
    EXPECT_EQ(s.GetRegionAt(0)->GetBountyCountry(), 1);
    EXPECT_EQ(s.GetRegionAt(0)->GetAccessCountry(), 0);
    EXPECT_EQ(s.GetRegionAt(1)->GetMapRegionId(), 1);
    EXPECT_EQ(s.GetRegionAt(1)->GetBountyCountry(), kNoScenarioCountry);
    EXPECT_EQ(s.GetRegionAt(2)->GetMapRegionId(), -1);
    EXPECT_EQ(s.GetRegionAt(2)->GetBountyCountry(), kNoScenarioCountry);
    // GetRegion looks up by the map's region id and GetRegionAt by position in the file. For West
    // the two happen to agree, and an id that no region has gives null.
    EXPECT_EQ(s.GetRegion(1), s.GetRegionAt(1));
    EXPECT_EQ(s.GetRegion(5), nullptr);

    CScenarioPlayerDescription* a = s.GetDescriptionAt(0);
    EXPECT_EQ(setBits(a->GetCannotEnterAtAllSet()), (std::vector<int>{1}));
    EXPECT_EQ(setBits(a->GetCannotBuyTrackInSet()), (std::vector<int>{0, 1}));
    EXPECT_EQ(setBits(a->GetCannotEnterFullySet()), (std::vector<int>{0})); // copied from the default
    EXPECT_EQ(setBits(s.GetDefaultDescription().GetCannotEnterFullySet()), (std::vector<int>{0}));

    // The cast relies on the file's order: award 0 was declared as Fill and award 1 as Trans.
    auto* fill = static_cast<CFillBonus*>(s.GetAwardAt(0));
    EXPECT_EQ(fill->GetRequiredCountryId(), 1);
    EXPECT_TRUE(fill->GetCitySet().Contains(GetGame().GetCity(cityId("PHL"))));
    EXPECT_FALSE(fill->GetCitySet().Contains(GetGame().GetCity(cityId("BOS"))));
    auto* trans = static_cast<CTransconBonus*>(s.GetAwardAt(1));
    // The middle set was given as %West, so it takes in the western city CHI and leaves out NYC.
    EXPECT_TRUE(trans->GetMiddleSet().Contains(GetGame().GetCity(cityId("CHI"))));
    EXPECT_FALSE(trans->GetMiddleSet().Contains(GetGame().GetCity(cityId("NYC"))));
    EXPECT_TRUE(trans->GetRoute(0)->GetDestination().Contains(GetGame().GetCity(cityId("MTL"))));
    // Binding also sizes the award's working sets, with one bit for each city of the game here and
    // 256 for the blocked segments.
    EXPECT_EQ(trans->GetVisitedCities().getBitCount(), GetGame().GetCityArray().GetCount());
    EXPECT_EQ(trans->GetBlockedSegments().getBitCount(), 256);

    // A client keeps the countries the host sent.
    CScenario client;
    Packet packet;
    s.write(packet);
    ASSERT_TRUE(client.ParsePacket(packet, CVersionedArchive::GetCurrentVersion()));
    // Set after the packet is read and before binding, since it is the binding that has to behave
    // differently on a client.
    GetGame().m_iSessionKind = SESSION_CLIENT;
    client.BindToMap();
    // The map region is found again on the client, while the two country ids must still be those
    // that came in the packet.
    EXPECT_EQ(client.GetRegionAt(0)->GetMapRegionId(), 0);
    EXPECT_EQ(client.GetRegionAt(0)->GetBountyCountry(), 1);
    EXPECT_EQ(client.GetRegionAt(0)->GetAccessCountry(), 0);
    EXPECT_EQ(static_cast<CFillBonus*>(client.GetAwardAt(0))->GetRequiredCountryId(), 1);
}

// ---- the packet form ----

void expectSameDescription(const CScenarioPlayerDescription& a, const CScenarioPlayerDescription& b)
{
    // Names the description in each failure below, since the scenario comparison runs this
    // function once for every slot.
    SCOPED_TRACE(a.GetLabel());
    EXPECT_EQ(a.GetStartLocation(), b.GetStartLocation());
    EXPECT_EQ(a.GetLabel(), b.GetLabel());
    EXPECT_EQ(a.GetPlayerType(), b.GetPlayerType());
    EXPECT_EQ(a.IsRequired(), b.IsRequired());
    EXPECT_EQ(a.GetInstructions(), b.GetInstructions());
    EXPECT_EQ(a.GetInstructionsExtra(), b.GetInstructionsExtra());
    EXPECT_EQ(a.GetFreeCountries(), b.GetFreeCountries());
    EXPECT_EQ(a.GetAIPlayer(), b.GetAIPlayer());
    EXPECT_EQ(a.GetRailroadName(), b.GetRailroadName());
    EXPECT_EQ(a.GetRailroadAbbrev(), b.GetRailroadAbbrev());
    EXPECT_EQ(a.GetPreferredColor(), b.GetPreferredColor());
    EXPECT_EQ(a.GetPreferredLogo(), b.GetPreferredLogo());
    EXPECT_EQ(a.GetStartingCashInThousands(), b.GetStartingCashInThousands());
    EXPECT_EQ(a.GetStartingPrestige(), b.GetStartingPrestige());
    EXPECT_EQ(a.GetCreditModifier(), b.GetCreditModifier());
    EXPECT_EQ(a.GetMonthsToGetCard(), b.GetMonthsToGetCard());
    EXPECT_EQ(a.GetRawStartNoEarlierThan(), b.GetRawStartNoEarlierThan());
    EXPECT_EQ(a.IsStartNoEarlierThanRelative(), b.IsStartNoEarlierThanRelative());
    EXPECT_EQ(a.GetRawStartNoLaterThan(), b.GetRawStartNoLaterThan());
    EXPECT_EQ(a.IsStartNoLaterThanRelative(), b.IsStartNoLaterThanRelative());
    // The loop indexes both lists by the length of the first, so unequal lengths must stop here.
    // The assertion leaves this function only, and the caller goes on with its other comparisons.
    ASSERT_EQ(a.GetLoanCount(), b.GetLoanCount());
    for (int i = 0; i < a.GetLoanCount(); ++i)
    {
        EXPECT_EQ(a.GetLoan(i).amount, b.GetLoan(i).amount);
        EXPECT_EQ(a.GetLoan(i).rate, b.GetLoan(i).rate);
        EXPECT_EQ(a.GetLoan(i).years, b.GetLoan(i).years);
    }
    EXPECT_EQ(a.GetInitialFinancialPanicMonths(), b.GetInitialFinancialPanicMonths());
    EXPECT_EQ(a.GetCannotEnterFully(), b.GetCannotEnterFully());
    EXPECT_EQ(a.GetCannotEnterAtAll(), b.GetCannotEnterAtAll());
    EXPECT_EQ(a.GetCannotBuyTrackIn(), b.GetCannotBuyTrackIn());
    // These are the resolved sets that belong to the three texts above, compared by their set bits
    // and not by their length.
    EXPECT_EQ(setBits(a.GetCannotEnterFullySet()), setBits(b.GetCannotEnterFullySet()));
    EXPECT_EQ(setBits(a.GetCannotEnterAtAllSet()), setBits(b.GetCannotEnterAtAllSet()));
    EXPECT_EQ(setBits(a.GetCannotBuyTrackInSet()), setBits(b.GetCannotBuyTrackInSet()));
    EXPECT_EQ(a.CanBuildNewTrack(), b.CanBuildNewTrack());
    EXPECT_EQ(a.CanSellTrack(), b.CanSellTrack());
    EXPECT_EQ(a.CanOfferToBuyShortline(), b.CanOfferToBuyShortline());
    EXPECT_EQ(a.CanAbandonTrack(), b.CanAbandonTrack());
    EXPECT_EQ(a.CanBuyLocomotives(), b.CanBuyLocomotives());
    EXPECT_EQ(a.CanSellLocomotives(), b.CanSellLocomotives());
    EXPECT_EQ(a.GetSeventhPermission(), b.GetSeventhPermission());
    ASSERT_EQ(a.GetStartingTracks().getUsedSize(), b.GetStartingTracks().getUsedSize());
    for (int i = 0; i < a.GetStartingTracks().getUsedSize(); ++i)
    {
        // The list returns untyped entries; starting tracks are the only thing that a description
        // stores in it.
        auto* x = static_cast<CScenarioStartingTrack*>(a.GetStartingTracks().getUnlocked(i));
        auto* y = static_cast<CScenarioStartingTrack*>(b.GetStartingTracks().getUnlocked(i));
        EXPECT_EQ(x->GetFromCity(), y->GetFromCity());
        EXPECT_EQ(x->GetToCity(), y->GetToCity());
        EXPECT_EQ(x->GetStartYear(), y->GetStartYear());
        EXPECT_EQ(x->GetTrackCount(), y->GetTrackCount());
        EXPECT_EQ(x->GetSignalType(), y->GetSignalType());
        EXPECT_EQ(x->IsElectrified(), y->IsElectrified());
        for (int slot = 0; slot < 2; ++slot)
        {
            EXPECT_EQ(x->GetLocoName(slot), y->GetLocoName(slot));
            EXPECT_EQ(x->GetLocoCount(slot), y->GetLocoCount(slot));
        }
    }
}

void expectSameAward(CAward& a, CAward& b)
{
    SCOPED_TRACE(a.GetName());
    // The casts at the end choose the type of both awards from a's kind, so that part has meaning
    // only if the kinds agree.
    EXPECT_EQ(a.GetKind(), b.GetKind());
    EXPECT_EQ(a.GetName(), b.GetName());
    EXPECT_EQ(a.GetExplanation(), b.GetExplanation());
    EXPECT_EQ(a.GetIndex(), b.GetIndex());
    // How far the award has been handed out is game progress and not scenario text, but it has to
    // survive the copy too, as do the medals below.
    EXPECT_EQ(a.GetNextBonus(), b.GetNextBonus());
    ASSERT_EQ(a.GetBonusCount(), b.GetBonusCount());
    for (int i = 0; i < a.GetBonusCount(); ++i)
    {
        EXPECT_EQ(a.GetFullPoints(i), b.GetFullPoints(i));
        EXPECT_EQ(a.GetFloorPoints(i), b.GetFloorPoints(i));
        EXPECT_EQ(a.GetMedalValue(i), b.GetMedalValue(i));
        EXPECT_EQ(a.GetBonusMessage(i), b.GetBonusMessage(i));
    }
    EXPECT_EQ(a.GetGameEnds(), b.GetGameEnds());
    EXPECT_EQ(a.Get100PercentYear(), b.Get100PercentYear());
    EXPECT_EQ(a.Get0PercentYear(), b.Get0PercentYear());
    EXPECT_EQ(a.GetRequiredCountryId(), b.GetRequiredCountryId());
    EXPECT_EQ(a.IsOnePlayer(), b.IsOnePlayer());
    EXPECT_EQ(a.AreAllSlotsAllowed(), b.AreAllSlotsAllowed());
    EXPECT_EQ(setBits(a.GetAllowedSlots()), setBits(b.GetAllowedSlots()));
    for (int m = 0; m < kAwardMedalCount; ++m)
    {
        EXPECT_EQ(a.GetMedalDate(m), b.GetMedalDate(m));
        EXPECT_EQ(a.IsMedalAnnounced(m), b.IsMedalAnnounced(m));
    }
    // What remains depends on the kind: a city set for fill awards, routes and two more sets for
    // transcontinental ones, and the quantities for any other kind.
    if (a.GetKind() == AWARD_FILL)
    {
        auto& x = static_cast<CFillBonus&>(a);
        auto& y = static_cast<CFillBonus&>(b);
        EXPECT_EQ(x.GetPercent(), y.GetPercent());
        EXPECT_EQ(x.GetCitySet().GetName(), y.GetCitySet().GetName());
        EXPECT_EQ(x.GetCitySet().GetText(), y.GetCitySet().GetText());
    }
    else if (a.GetKind() == AWARD_TRANSCON)
    {
        auto& x = static_cast<CTransconBonus&>(a);
        auto& y = static_cast<CTransconBonus&>(b);
        // Guards the loop over the routes, which takes its length from the first award alone.
        ASSERT_EQ(x.GetRouteCount(), y.GetRouteCount());
        for (int r = 0; r < x.GetRouteCount(); ++r)
        {
            EXPECT_EQ(x.GetRoute(r)->GetExtraFullPoints(), y.GetRoute(r)->GetExtraFullPoints());
            EXPECT_EQ(x.GetRoute(r)->GetExtraFloorPoints(), y.GetRoute(r)->GetExtraFloorPoints());
            EXPECT_EQ(x.GetRoute(r)->IsCompleted(), y.GetRoute(r)->IsCompleted());
            EXPECT_EQ(x.GetRoute(r)->GetDestination().GetText(), y.GetRoute(r)->GetDestination().GetText());
        }
        EXPECT_EQ(x.GetMiddleSet().GetText(), y.GetMiddleSet().GetText());
        EXPECT_EQ(x.GetSourceSet().GetName(), y.GetSourceSet().GetName());
        EXPECT_EQ(x.GetSourceSet().GetText(), y.GetSourceSet().GetText());
    }
    else
    {
        // Reached for each kind that is neither fill nor transcontinental; both awards must then
        // be quantity awards.
        for (int q = 0; q < kAwardQuantityCount; ++q)
            EXPECT_EQ(static_cast<CQuantityAward&>(a).GetQuantity(q),
                      static_cast<CQuantityAward&>(b).GetQuantity(q));
    }
}

// Compares two scenarios through their getters and hands awards and descriptions on to the two
// functions above. The file name and the text of the allowed random events are left out because a
// packet does not carry them; the round trip test checks these apart.
void expectSameScenario(CScenario& a, CScenario& b)
{
    EXPECT_EQ(a.GetName(), b.GetName());
    EXPECT_EQ(a.GetDescription(), b.GetDescription());
    EXPECT_EQ(a.GetBackground(), b.GetBackground());
    EXPECT_EQ(a.GetGeographyFileName(), b.GetGeographyFileName());
    EXPECT_EQ(a.GetPoliticalFileName(), b.GetPoliticalFileName());
    EXPECT_EQ(a.GetHistoryFileName(), b.GetHistoryFileName());
    EXPECT_STREQ(a.GetTypeText(), b.GetTypeText());
    EXPECT_EQ(a.GetBankruptcyDebtForgiven(), b.GetBankruptcyDebtForgiven());
    EXPECT_EQ(a.GetBankruptcyIsFatal(), b.GetBankruptcyIsFatal());
    EXPECT_EQ(a.GetShowInList(), b.GetShowInList());
    EXPECT_EQ(a.GetShowInMultiplayer(), b.GetShowInMultiplayer());
    EXPECT_EQ(a.GetUseGameOptionsCash(), b.GetUseGameOptionsCash());
    EXPECT_EQ(a.GetRecommendedSortOrder(), b.GetRecommendedSortOrder());
    EXPECT_EQ(a.GetVictoryType(), b.GetVictoryType());
    for (int c = 0; c < kScenarioPointsCategories; ++c)
        for (int p = 0; p < kScenarioPointsPlaces; ++p)
            EXPECT_EQ(a.GetPoints(c, p), b.GetPoints(c, p)) << c << " " << p;
    EXPECT_EQ(a.GetPrestigeForDividends(), b.GetPrestigeForDividends());
    EXPECT_EQ(a.GetPrestigeForRegionalDominance(), b.GetPrestigeForRegionalDominance());
    EXPECT_EQ(a.AllowRandomStartSite(), b.AllowRandomStartSite());
    EXPECT_EQ(a.IsInfluenceAllowed(), b.IsInfluenceAllowed());
    EXPECT_EQ(a.IsScandalAllowed(), b.IsScandalAllowed());
    EXPECT_EQ(setBits(a.GetAllowedRandomEvents()), setBits(b.GetAllowedRandomEvents()));
    EXPECT_EQ(a.GetUseDefaultNationalCreditModifiers(), b.GetUseDefaultNationalCreditModifiers());
    EXPECT_EQ(a.GetInitialEconomicState(), b.GetInitialEconomicState());
    EXPECT_EQ(a.GetMonthsEconomicStateFrozen(), b.GetMonthsEconomicStateFrozen());
    EXPECT_EQ(a.GetInitialPrimeRate(), b.GetInitialPrimeRate());
    EXPECT_EQ(a.GetMonthsInterestRateFrozen(), b.GetMonthsInterestRateFrozen());
    EXPECT_EQ(a.GetStartYearEarliest(), b.GetStartYearEarliest());
    EXPECT_EQ(a.GetStartYearLatest(), b.GetStartYearLatest());
    EXPECT_EQ(a.GetEndYearEarliest(), b.GetEndYearEarliest());
    EXPECT_EQ(a.GetEndYearLatest(), b.GetEndYearLatest());
    EXPECT_EQ(a.GetStartYearDefault(), b.GetStartYearDefault());
    EXPECT_EQ(a.GetEndYearDefault(), b.GetEndYearDefault());
    for (int m = 0; m < COST_MULTIPLE_COUNT; ++m)
        EXPECT_EQ(a.GetCostMultiple(m), b.GetCostMultiple(m)) << m;
    EXPECT_EQ(a.GetShortlinePurchasePriceMultiple(), b.GetShortlinePurchasePriceMultiple());
    EXPECT_EQ(a.GetReducedAccess(), b.GetReducedAccess());
    EXPECT_EQ(a.GetPlayerCountDefault(), b.GetPlayerCountDefault());
    EXPECT_EQ(a.GetPlayerCountMinimum(), b.GetPlayerCountMinimum());
    EXPECT_EQ(a.GetPlayerCountMaximum(), b.GetPlayerCountMaximum());
    EXPECT_EQ(a.GetAdjacentPurchaseDelay(), b.GetAdjacentPurchaseDelay());
    EXPECT_EQ(a.GetNonadjacentPurchaseDelay(), b.GetNonadjacentPurchaseDelay());
    // Here and for the descriptions and regions below, unequal counts end the comparison before a
    // loop could ask the second scenario for an entry that it lacks.
    ASSERT_EQ(a.GetAwardCount(), b.GetAwardCount());
    for (int i = 0; i < a.GetAwardCount(); ++i)
        expectSameAward(*a.GetAwardAt(i), *b.GetAwardAt(i));
    expectSameDescription(a.GetDefaultDescription(), b.GetDefaultDescription());
    EXPECT_EQ(a.GetDescriptionMap(), b.GetDescriptionMap());
    ASSERT_EQ(a.GetDescriptionCount(), b.GetDescriptionCount());
    for (int i = 0; i < a.GetDescriptionCount(); ++i)
        expectSameDescription(*a.GetDescriptionAt(i), *b.GetDescriptionAt(i));
    ASSERT_EQ(a.GetRegionCount(), b.GetRegionCount());
    for (int i = 0; i < a.GetRegionCount(); ++i)
    {
        CScenarioRegion& x = *a.GetRegionAt(i);
        CScenarioRegion& y = *b.GetRegionAt(i);
        // Adds the region's key to failures, which would otherwise not tell which region differs.
        SCOPED_TRACE(x.GetKey());
        EXPECT_EQ(x.GetDisplayName(), y.GetDisplayName());
        EXPECT_EQ(x.GetSecondName(), y.GetSecondName());
        EXPECT_EQ(x.GetKey(), y.GetKey());
        EXPECT_EQ(x.GetBountyEnd(), y.GetBountyEnd());
        EXPECT_EQ(x.GetRawBountyPercent(), y.GetRawBountyPercent());
        EXPECT_EQ(x.GetRawDominationBonus(), y.GetRawDominationBonus());
        EXPECT_EQ(x.GetShortlineStart(), y.GetShortlineStart());
        EXPECT_EQ(x.GetBountyCountry(), y.GetBountyCountry());
        EXPECT_EQ(x.GetAccessCountry(), y.GetAccessCountry());
        for (int d = 0; d < kRegionEntryLimitCount; ++d)
            EXPECT_EQ(x.GetEntryLimits()[d], y.GetEntryLimits()[d]) << d;
    }
    // Compares just the number of tracks. The round trip test compares the packets' bytes as well,
    // and so takes in whatever the packet holds about them.
    ASSERT_EQ(a.GetShortlineStartingTracks().getUsedSize(), b.GetShortlineStartingTracks().getUsedSize());
}

// Writes the scenario into a fresh packet and copies out the used bytes, so that two scenarios can
// be compared as a client would receive them.
std::vector<uint8_t> bytesOf(CScenario& s)
{
    Packet packet;
    s.write(packet);
    return std::vector<uint8_t>(packet.getBytes(), packet.getBytes() + packet.getUsedSize());
}

TEST_F(ScenarioMapTest, PacketRoundTripIsEqualFieldByField)
{
    CScenario original;
    ASSERT_EQ(read(original, scenario_seeds::kFullText), 0);
    // Bound before writing, so the packet carries resolved ids and sets and not just their empty
    // starting state.
    original.BindToMap();
    // Changes two entries of the map away from the -1 that reading leaves, so that a copy which
    // lost the map would differ.
    ASSERT_TRUE(original.SetDescriptionIndex(0, 2));
    ASSERT_TRUE(original.SetDescriptionIndex(2, 0));
    EXPECT_EQ(errorLines(), std::vector<std::string>{});
    // A few values as the file gave them, so the comparison below is not of two empty scenarios.
    ASSERT_EQ(original.GetAwardCount(), 4);
    // The checks below index into these lists, so a wrong count has to end the test here.
    ASSERT_EQ(original.GetDescriptionCount(), 3);
    ASSERT_EQ(original.GetRegionCount(), 2);
    EXPECT_EQ(original.GetInitialEconomicState(), ECONOMY_BOOM);
    EXPECT_EQ(original.GetAwardAt(2)->GetExplanation(), "Deliver 1.50 million and 3.00 billion units");
    EXPECT_EQ(static_cast<CQuantityAward*>(original.GetAwardAt(3))->GetQuantity(2), 3000);
    EXPECT_EQ(original.GetDefaultDescription().GetLoanCount(), 1);
    EXPECT_EQ(original.GetDescriptionAt(1)->GetLoanCount(), 0); // its own section has none
    EXPECT_EQ(original.GetDescriptionAt(2)->GetLoanCount(), 1); // no section: the default's
    EXPECT_EQ(original.GetDescriptionAt(0)->GetLoanCount(), 2);

    CScenario copy;
    Packet packet;
    original.write(packet);
    ASSERT_TRUE(copy.ParsePacket(packet, CVersionedArchive::GetCurrentVersion()));
    expectSameScenario(original, copy);
    // Writing the copy again must give the same bytes. This also covers anything in the packet
    // that the getters above do not compare.
    EXPECT_EQ(bytesOf(copy), bytesOf(original));
    // The file name and the random-events text stay on the machine that read the file.
    EXPECT_EQ(copy.GetFileName(), "");
    EXPECT_EQ(copy.GetRandomEventsAllowed(), "");

    CScenario assigned;
    // Assignment is held to the same comparison as the packet, though it copies directly from one
    // object to the other.
    assigned.Assign(original);
    expectSameScenario(original, assigned);
}

// A scenario may name its data files but not where they lie: any folder part is cut off, with one
// warning for each name. Both kinds of slash count, so a Windows path is cut on every platform. A
// name that is nothing but a folder ends up empty and does not return to the default.
TEST_F(ScenarioTest, DataFileNamesAreBaseNamesInTheFileAndInThePacket)
{
    struct Case
    {
        const char* general;
        const char* geography;
        const char* political;
        const char* history;
        int warnings;
    } cases[] = {
        {"Geography=../../outside/map.gmp\nPolitical=C:\\games\\maps\\cities.pmp\nHistory=/etc/history.txt\n",
         "map.gmp", "cities.pmp", "history.txt", 3},
        {"History=/\n", "na_standard.gmp", "na_standard.pmp", "", 1},
        {"Geography=east.gmp\nPolitical=east.pmp\nHistory=east.txt\n", "east.gmp", "east.pmp", "east.txt", 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.general);
        log->clear();
        CScenario s;
        ASSERT_EQ(read(s, std::string("[General]\n") + c.general), 0);
        EXPECT_EQ(s.GetGeographyFileName(), c.geography);
        EXPECT_EQ(s.GetPoliticalFileName(), c.political);
        EXPECT_EQ(s.GetHistoryFileName(), c.history);
        // The log is cleared for each case, so this counts the names that were cut in this file
        // alone.
        EXPECT_EQ(log->count("names a folder"), c.warnings);
        // Only the case with History=/ expects a single warning, so this condition picks it out to
        // check the wording.
        if (c.warnings == 1)
            EXPECT_TRUE(
                log->contains("CScenario::ReadFromIni(" + path() + "): History=/ names a folder, using "));

        // What a client reads back is what the host holds, and sends on unchanged.
        CScenario copy;
        Packet packet;
        s.write(packet);
        ASSERT_TRUE(copy.ParsePacket(packet, CVersionedArchive::GetCurrentVersion()));
        EXPECT_EQ(copy.GetGeographyFileName(), c.geography);
        EXPECT_EQ(copy.GetPoliticalFileName(), c.political);
        EXPECT_EQ(copy.GetHistoryFileName(), c.history);
        EXPECT_EQ(bytesOf(copy), bytesOf(s));
    }

    // A packet that names a folder is cut on reading, with a warning: the plain scenario's packet
    // with its history file's name replaced.
    CScenario plain;
    Packet original;
    // This scenario has read no file, so the packet is made of the values that a new object holds.
    plain.write(original);
    std::string text;
    // Steps over the five strings before the history name: name, description, background,
    // geography and political file.
    for (int i = 0; i < 5; ++i)
        original.getCString(text);
    // Marks where the history name begins. Reading it once more moves the index to the first byte
    // after it, where the unchanged remainder starts.
    const int history = original.getGetIndex();
    original.getCString(text);
    Packet packet;
    packet.putData(original.getBytes() + 1, history - 1); // after the untyped mark the first field writes
    packet.putString("../../etc/passwd");
    // Copies the remainder as it is, so the history name is the one difference from a packet that
    // the host wrote, and the read must still succeed.
    packet.putData(original.getBytes() + original.getGetIndex(),
                   original.getUsedSize() - original.getGetIndex());
    log->clear();
    CScenario copy;
    ASSERT_TRUE(copy.ParsePacket(packet, CVersionedArchive::GetCurrentVersion()));
    EXPECT_EQ(copy.GetHistoryFileName(), "passwd");
    EXPECT_TRUE(
        log->contains("CScenario::ParsePacket: History=../../etc/passwd names a folder, using passwd"));
}

TEST_F(ScenarioTest, PacketsAHostCouldNotHaveWrittenAreRefused)
{
    CScenario s;
    ASSERT_EQ(read(s, scenario_seeds::kFullText), 0);
    Packet whole;
    s.write(whole);
    const std::vector<uint8_t> bytes(whole.getBytes(), whole.getBytes() + whole.getUsedSize());

    // Every cut leaves a packet that reads short.
    for (size_t cut : {bytes.size() - 1, bytes.size() / 2, (size_t)10})
    {
        SCOPED_TRACE(cut);
        Packet shortPacket(bytes.data(), (int)cut);
        // A new scenario for every cut, so no pass can lean on what an earlier one left behind.
        CScenario copy;
        EXPECT_FALSE(copy.ParsePacket(shortPacket, CVersionedArchive::GetCurrentVersion()));
    }
    // A wrong closing marker.
    std::vector<uint8_t> marker = bytes;
    // The last byte belongs to the closing marker. Inverting all its bits is certain to change it
    // while every field before it stays intact, so the marker alone must cause the refusal.
    marker.back() ^= 0xFF;
    Packet badMarker(marker.data(), (int)marker.size());
    CScenario copy;
    EXPECT_FALSE(copy.ParsePacket(badMarker, CVersionedArchive::GetCurrentVersion()));
}

} // namespace
