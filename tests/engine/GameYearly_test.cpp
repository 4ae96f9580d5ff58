// The yearly modifiers between the decade entries of the default data set's main ini file, read
// by the engine options' own reader, with their log lines; the two rule flags, from the game
// options and the scenario.
#include "engine/EngineOptions.h"
#include "engine/Game.h"
#include "engine/GameOptions.h"
#include "tests/support/CaptureLogger.h"
#include "tests/support/ScopedGameScenario.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

class YearlyModifiers : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CEngineOptions::Copy(m_saved, GetGame().GetEngineOptions());
        std::string path = std::string(VELMARCH_SOURCE_DIR) + "/data/GameData/zelto.ini";
        ASSERT_EQ(GetGame().GetEngineOptions().ReadFromIni(path.c_str()), 0);
    }
    void TearDown() override { CEngineOptions::Copy(GetGame().GetEngineOptions(), m_saved); }

    CEngineOptions m_saved;
};

TEST_F(YearlyModifiers, InterpolatedBetweenTheDataKitsDecades)
{
    struct Case
    {
        int year;
        int cargo, passenger, freight, tariff;
    };
    // The tables: cargo 100 throughout; passengers 70, 75 .. 70 (2020), 85 (2030); freight 60,
    // 70 .. 190, 200; tariff 120, 115 .. 280, 295.
    const Case cases[] = {
        {1829, 100, 70, 60, 120}, // before the first decade: its entry
        {1700, 100, 70, 60, 120},  {1830, 100, 70, 60, 120},
        {1835, 100, 75, 65, 118}, // half way; the tariff's -2.5 truncates toward 0
        {1839, 100, 79, 69, 116},  {1840, 100, 80, 70, 115},
        {2029, 100, 83, 199, 293}, {2030, 100, 85, 200, 295},
        {2035, 100, 85, 200, 295}, // from the last decade on, its entry unchanged
        {2100, 100, 85, 200, 295},
    };
    for (const Case& c : cases)
    {
        GetGame().UpdateModifiersForYear(c.year);
        EXPECT_EQ(GetGame().m_iCargoModifier, c.cargo) << c.year;
        EXPECT_EQ(GetGame().m_iPassengerModifier, c.passenger) << c.year;
        EXPECT_EQ(GetGame().m_iFreightModifier, c.freight) << c.year;
        EXPECT_EQ(GetGame().m_iTariffModifier, c.tariff) << c.year;
    }
}

TEST_F(YearlyModifiers, NeverBelowOneAndLogged)
{
    CEngineOptions& options = GetGame().GetEngineOptions();
    options.nPassengerModifiers[0] = -40;
    options.nPassengerModifiers[1] = 0;
    options.nFreightModifiers[0] = 0;
    options.nFreightModifiers[1] = 30;
    ScopedCaptureLogger log;
    GetGame().UpdateModifiersForYear(1835);
    EXPECT_EQ(GetGame().m_iPassengerModifier, 1); // -20
    EXPECT_EQ(GetGame().m_iFreightModifier, 15);
    EXPECT_EQ(log->texts(), (std::vector<std::string>{
                                "CGame::UpdateModifiersForYear(1835) Cargo = 100",
                                "CGame::UpdateModifiersForYear(1835) Pass. = 1",
                                "CGame::UpdateModifiersForYear(1835) Freight = 15",
                                "CGame::UpdateModifiersForYear(1835) Tariff = 118",
                            }));
    for (const CapturedLine& line : log->lines())
        EXPECT_EQ(line.level, LOG_INFO);
}

TEST(GameRules, BankruptcyFollowsTheGameOptionsAndDividendsTheScenario)
{
    CGameOptions& options = GetGame().GetGameOptions();
    const bool saved = options.BankruptcyIsFatal;
    options.BankruptcyIsFatal = true;
    EXPECT_TRUE(GetGame().IsBankruptcyFatal());
    options.BankruptcyIsFatal = false;
    EXPECT_FALSE(GetGame().IsBankruptcyFatal());
    options.BankruptcyIsFatal = saved;

    ScopedGameScenario scenario;
    EXPECT_TRUE(GetGame().IsPrestigeForDividends()); // a scenario's default
    ASSERT_EQ(scenario.read("[General]\nPrestigeForDividends=0\n"), 0);
    EXPECT_FALSE(GetGame().IsPrestigeForDividends());
    ASSERT_EQ(scenario.read("[General]\nPrestigeForDividends=1\n"), 0);
    EXPECT_TRUE(GetGame().IsPrestigeForDividends());
}

} // namespace
