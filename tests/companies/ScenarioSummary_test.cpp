// The scenario's summary with the shipped string table: the whole text of a scenario that uses
// every piece, with and without the game options, a scenario whose awards have no explanations,
// and the two formatting helpers.
#include "companies/Scenario.h"
#include "engine/Game.h"
#include "engine/GameOptions.h"
#include "lib/StringTable.h"
#include "tests/companies/ScenarioFixture.h"
#include "tests/support/ScopedStringTable.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

using scenario_test::ScenarioTest;

// Builds on the fixture that reads scenario texts and adds the shipped string table, because the
// expected summaries are compared with those texts word for word.
class ScenarioSummaryTest : public ScenarioTest
{
protected:
    // The shipped texts, and only while the test runs.
    ScopedStringTable texts{std::string(VELMARCH_SOURCE_DIR) + "/data/GameData/strings.tbl"};

    // Reads the text into the game's own scenario rather than a local one, then formats it. A
    // second call reads over the first, so each summary reflects the file it was given. A failed
    // read is reported but still returns a text, which makes the comparison fail as well.
    std::string summary(const std::string& file, bool withOptions)
    {
        CScenario& s = *GetGame().GetScenario();
        EXPECT_EQ(read(s, file), 0);
        std::string text;
        s.GetSummaryText(text, withOptions);
        return text;
    }
};

TEST_F(ScenarioSummaryTest, EveryPieceInItsPlace)
{
    // Each line of the file is there for one piece of the text. The award named Quiet has no
    // explanation and must leave no trace in the summary.
    const std::string file =
        "[General]\nName=West\nBankruptcyIsFatal=0\nBankruptcyDebtForgiven=50\nScandal=0\n"
        "PointsForMostTrack_0=10\nPointsForMostTrack_1=5\nPointsForBestROI_2=3\nPrestigeForDividends=1\n"
        "PrestigeForRegionalDominance=0\nCostMultipleForTrackConstruction=150\nCostMultipleForLocoMaint=40\n"
        "ReducedAccess=1\n"
        "[Players]\nA=any\nB=any\n[Player_Default]\nInstructions=Build west.\nInstructions_Extra=Quickly.\n"
        "[TrackBuildAwards]\nCount=2\n"
        "0_Type=Fill\n0_Name=Coast\n0_Explanation=Reach the coast.\n0_BonusCount=1\n0_Bonus0=10 0 0\n"
        "0_PlayersAllowed=B\n"
        "1_Type=Fill\n1_Name=Quiet\n1_BonusCount=1\n1_Bonus0=10 0 0\n";
    // Places without points are skipped but their separator is not, hence the "  , 3rd" for an
    // award that starts at third place. A track cost of 150 reads as higher, and an upkeep of 40
    // as much lower because it is below 50.
    const std::string expected = "Build west. Quickly.\n\nDetails:\n"
                                 "Victory: the railroad with the most prestige when the game ends wins.\n\n"
                                 "\n"
                                 "\n"
                                 "Bankruptcy costs prestige, and 50 percent of the debts are forgiven. This "
                                 "scenario sets the rule.\n\n"
                                 "Influence cards are in play, but there are no scandals.\n\n"
                                 "Major award: Coast\nReach the coast.\n"
                                 "Every railroad that qualifies wins this award.\n"
                                 "Open only to: B\n\n"
                                 "Prestige is awarded for:\n"
                                 "  Most track built:  1st - 10 pts, 2nd - 5 pts\n"
                                 "  Best return on investment:  , 3rd - 3 pts\n"
                                 "  Paying dividends\n"
                                 "\nTrack construction costs are higher than usual.\n"
                                 "Locomotive upkeep costs are much lower than usual.\n"
                                 "\nCities allow fewer railroads than usual.";
    EXPECT_EQ(summary(file, false), expected);

    // With the game options: their years, difficulty, influence frequency and bankruptcy rule.
    CGameOptions& options = GetGame().GetGameOptions();
    CGameOptions saved;
    // The options are the game's live ones, reached by reference and shared with whatever runs
    // later, so they are kept here and put back once the text is made.
    CGameOptions::Copy(saved, options);
    options.StartYear = 1850;
    options.EndYear = 1880;
    options.Difficulty = 4;
    options.StartPlayers = 3;
    options.InfluenceFrequency = 1;
    // Contradicts the file's BankruptcyIsFatal=0. With the options included, their rule is the one
    // that must appear, without the sentence saying that the scenario sets it.
    options.BankruptcyIsFatal = true;
    const std::string with = summary(file, true);
    CGameOptions::Copy(options, saved);
    EXPECT_NE(with.find("The game runs from 1850 to 1880.\n"), std::string::npos) << with;
    EXPECT_NE(with.find(std::string("Difficulty: ") + GetDifficultyName(4) +
                        ", influence attacks: " + GetInfluenceFrequencyName(1) + ".\n"),
              std::string::npos)
        << with;
    EXPECT_NE(with.find("Bankruptcy puts a railroad out of the game.\n"), std::string::npos) << with;
    EXPECT_EQ(with.find("This scenario sets the rule."), std::string::npos) << with;
}

// Without instructions there is no "Details:" heading and the text opens with the victory line. An
// award without an explanation adds nothing, and an unset bankruptcy rule is described as the
// choice made for the new game.
TEST_F(ScenarioSummaryTest, AwardsWithoutExplanationsAndRulesLeftToTheGame)
{
    const std::string text = summary("[General]\nName=Plain\nInfluence=0\nPrestigeForDividends=0\n"
                                     "PrestigeForRegionalDominance=0\n"
                                     "[TrackBuildAwards]\nCount=1\n0_Type=Trans\n0_Name=Across\n",
                                     false);
    EXPECT_EQ(text, "Victory: the railroad with the most prestige when the game ends wins.\n\n\n\n"
                    "Bankruptcy follows the rule chosen for the new game.\n\n"
                    "There are no influence cards in this game.\n\n");
}

TEST(ScenarioSummaryFormats, PercentTextsAndPlaceLines)
{
    // This test has no fixture, so it installs the string table itself, for its own length.
    ScopedStringTable texts(std::string(VELMARCH_SOURCE_DIR) + "/data/GameData/strings.tbl");
    struct Case
    {
        // The cases sit on the borders: 100 gives no text, 49 is much lower while 50 is just
        // lower, and 99 and 101 already count as a change.
        int percent;
        const char* expected;
    } cases[] = {{100, ""},
                 {49, "Costs much lower than usual.\n"},
                 {50, "Costs lower than usual.\n"},
                 {99, "Costs lower than usual.\n"},
                 {101, "Costs higher than usual.\n"},
                 {300, "Costs much higher than usual.\n"}};
    for (const Case& c : cases)
    {
        // The old content must be gone afterwards, also at 100 percent, where the result is an
        // empty string.
        std::string out = "stale";
        FormatPercentText("Costs ", c.percent, out);
        EXPECT_EQ(out, c.expected) << c.percent;
    }

    std::string line = "stale";
    // Zero and negative points both count as no award. With none left the function returns false
    // and empties the line.
    const int32_t none[] = {0, 0, -1};
    EXPECT_FALSE(FormatPlacePointsLine("Most", none, 3, line));
    EXPECT_EQ(line, "");
    const int32_t points[] = {0, 5, 2};
    EXPECT_TRUE(FormatPlacePointsLine("Most", points, 3, line));
    EXPECT_EQ(line, "  Most:  , 2nd - 5 pts, 3rd - 2 pts\n");
    // One place more than the line can name: it ends after the tenth and the eleventh is left out.
    const int32_t eleven[] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1};
    EXPECT_TRUE(FormatPlacePointsLine("All", eleven, 11, line));
    EXPECT_EQ(line.find("11th"), std::string::npos);
    EXPECT_NE(line.find("10th - 1 pts\n"), std::string::npos) << line;
}

} // namespace
