// The end-of-game records, held in memory; see the header.
#include "screens/endgame/GameRecords.h"

#include <map>
#include <mutex>

namespace
{
// Keeps one list per scenario, sorted on entry by falling points, behind a single lock; readers
// get copies.
std::mutex s_lock;
std::map<std::string, std::vector<GameRecordEntry>> s_lists;
} // namespace

namespace GameRecords
{

bool Update(const std::string& scenario, const GameRecordEntry& record)
{
    std::lock_guard<std::mutex> hold(s_lock);
    std::vector<GameRecordEntry>& list = s_lists[scenario];
    size_t at = 0;
    // Ties are passed over too, so the earlier result stays ahead: 50 entering 90, 50, 20 lands at
    // index 2.
    while (at < list.size() && list[at].points >= record.points)
        ++at;
    if (at >= (size_t)kGameRecordsKept) return false;
    list.insert(list.begin() + (std::ptrdiff_t)at, record);
    if (list.size() > (size_t)kGameRecordsKept) list.resize(kGameRecordsKept);
    return true;
}

std::vector<GameRecordEntry> GetRecords(const std::string& scenario)
{
    std::lock_guard<std::mutex> hold(s_lock);
    auto it = s_lists.find(scenario);
    // An unknown scenario gives an empty list and, unlike operator[], adds no entry.
    return it == s_lists.end() ? std::vector<GameRecordEntry>() : it->second;
}

void Clear()
{
    std::lock_guard<std::mutex> hold(s_lock);
    s_lists.clear();
}

} // namespace GameRecords
