// The game object's questions to the scenario in force: the region records of the loaded map's
// regions with their shortline years, and the shortline purchase delays.
#include "companies/ScenarioRegion.h"
#include "engine/Game.h"
#include "tests/companies/ScenarioFixture.h"

#include <gtest/gtest.h>

using namespace scenario_test;

namespace
{

class GameScenario : public ScenarioMapTest
{
};

TEST_F(GameScenario, RegionRecordsAndTheirShortlineYears)
{
    CGame& game = GetGame();
    // The game's own scenario before any file: no region has a record.
    for (int region : {0, 1, 255, 0xFFFF})
    {
        EXPECT_EQ(game.GetScenarioRegion(region), nullptr) << region;
        EXPECT_EQ(game.GetScenarioRegionValue(region), 0) << region;
    }

    // The map has East (0) and West (1); the scenario names them in the other order and one more
    // that the map lacks.
    ASSERT_EQ(read(*game.GetScenario(), "[Regions]\n"
                                        "West=\"Western lands\" \"West\" 1855 20 1870 10 none 8 none\n"
                                        "Nowhere=\"Lost\" \"Lost\" 1901 20 1870 10 none 8 none\n"
                                        "East=\"Eastern lands\" \"East\" 1840 30 1860 25 none 12 none\n"),
              0);
    game.GetScenario()->BindToMap();
    const struct
    {
        int region;
        const char* key; // null: no record
        int32_t shortlineStart;
    } cases[] = {{0, "East", 1840},
                 {1, "West", 1855},
                 {2, nullptr, 0},
                 {0xFFFF, nullptr, 0}}; // 0xFFFF: a city without one
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.region);
        const CScenarioRegion* record = game.GetScenarioRegion(c.region);
        if (c.key)
        {
            ASSERT_NE(record, nullptr);
            EXPECT_EQ(record->GetKey(), c.key);
        }
        else
            EXPECT_EQ(record, nullptr);
        EXPECT_EQ(game.GetScenarioRegionValue(c.region), c.shortlineStart);
    }
}

TEST_F(GameScenario, PurchaseDelaysComeFromTheShortlineRules)
{
    CGame& game = GetGame();
    ASSERT_EQ(read(*game.GetScenario(), "[General]\nName=Plain\n"), 0);
    EXPECT_EQ(game.GetAdjacentPurchaseDelay(), 12);
    EXPECT_EQ(game.GetNonadjacentPurchaseDelay(), 48);
    ASSERT_EQ(
        read(*game.GetScenario(), "[Shortlines]\nAdjacentPurchaseDelay=3\nNonadjacentPurchaseDelay=100\n"),
        0);
    EXPECT_EQ(game.GetAdjacentPurchaseDelay(), 3);
    EXPECT_EQ(game.GetNonadjacentPurchaseDelay(), 100);
}

} // namespace
