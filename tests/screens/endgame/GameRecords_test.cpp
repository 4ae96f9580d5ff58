// The end-of-game records kept in memory: each scenario's list best first, a new record after
// those with as many points, and ten kept.
#include "screens/endgame/GameRecords.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

GameRecordEntry entry(int32_t points, const std::string& player)
{
    GameRecordEntry record;
    record.points = points;
    record.player = player;
    return record;
}

std::vector<std::string> players(const std::string& scenario)
{
    std::vector<std::string> out;
    for (const GameRecordEntry& record : GameRecords::GetRecords(scenario))
        out.push_back(record.player + " " + std::to_string(record.points));
    return out;
}

TEST(GameRecords, BestFirstTenKeptPerScenario)
{
    GameRecords::Clear();
    EXPECT_TRUE(GameRecords::Update("East", entry(50, "a")));
    EXPECT_TRUE(GameRecords::Update("East", entry(70, "b")));
    EXPECT_TRUE(GameRecords::Update("East", entry(50, "c"))); // after the earlier 50
    EXPECT_TRUE(GameRecords::Update("West", entry(10, "w")));
    EXPECT_EQ(players("East"), (std::vector<std::string>{"b 70", "a 50", "c 50"}));
    EXPECT_EQ(players("West"), (std::vector<std::string>{"w 10"}));

    for (int i = 0; i < 7; ++i)
        EXPECT_TRUE(GameRecords::Update("East", entry(20, "f" + std::to_string(i))));
    ASSERT_EQ(players("East").size(), 10u);
    // A full list refuses a result no better than its last, and a better one pushes the last out.
    EXPECT_FALSE(GameRecords::Update("East", entry(20, "late")));
    EXPECT_TRUE(GameRecords::Update("East", entry(60, "d")));
    const std::vector<std::string> east = players("East");
    ASSERT_EQ(east.size(), 10u);
    EXPECT_EQ(east[1], "d 60");
    EXPECT_EQ(east[9], "f5 20");

    GameRecords::Clear();
    EXPECT_TRUE(GameRecords::GetRecords("East").empty());
}

} // namespace
