// The end-of-game records: the ten best results of each scenario, best first. The engine enters
// the local company's result when a game ends and tells the aftermath screen whether it made the
// list. The records file beside the other data files comes with the end-of-game screens; until
// then the lists are kept in memory for the life of the program.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

constexpr int kGameRecordsKept = 10;

struct GameRecordEntry
{
    int32_t points = 0; // the sort key
    std::string netWorth;
    std::string years; // "first-last"
    std::string player;
    std::string place; // "place/companies", with the network game's mark
    std::string headquarters;
    std::string startMoney;
    bool fatalBankruptcy = false;
    int32_t difficulty = -1;
};

namespace GameRecords
{
// Enters the record into the scenario's list after the records with as many points or more; true
// when it made the list (the tenth place is pushed out).
bool Update(const std::string& scenario, const GameRecordEntry& record);
// The scenario's list, best first.
std::vector<GameRecordEntry> GetRecords(const std::string& scenario);
// Every list emptied.
void Clear();
} // namespace GameRecords
