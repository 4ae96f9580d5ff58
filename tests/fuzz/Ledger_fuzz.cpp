// Fuzz target: arbitrary bytes as a saved ledger record, loaded into a ledger of fewer and one of
// more categories than the seeds hold, then read, booked into and saved again. Seed texts of the
// corpus (annotated hex, see tests/companies/LedgerSeeds.h) are decoded first. Nothing may crash,
// overrun or leak; the reader may only answer with its own codes; a record it took must save and
// load back to the same rows.
#include "companies/Ledger.h"
#include "lib/Logger.h"
#include "lib/VersionedArchive.h"
#include "platform/File.h"
#include "tests/companies/LedgerSeeds.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace
{

// Formats every line, so the log paths run too, and keeps none.
class DiscardLogger : public Logger
{
public:
    void write(int, const char*) override {}
};

std::vector<int32_t> allRows(const CLedger& ledger)
{
    std::vector<int32_t> out;
    std::vector<int32_t> values((size_t)ledger.GetCategoryCount());
    for (int p = 0; p > -ledger.GetPeriodCount(); --p)
    {
        out.push_back(ledger.GetRow(p, values.data()));
        out.insert(out.end(), values.begin(), values.end());
    }
    return out;
}

uint64_t exercise(CLedger& ledger, const std::vector<uint8_t>& bytes, int categories)
{
    ledger.AllocateMemory(categories, LEDGER_MONTH, 5);
    ledger.SetCategoryDivisor(0, 100);
    platform::MemFile file(bytes);
    CVersionedArchive in(&file, platform::Archive::load);
    const int result = ledger.ReadWriteGameData(in);
    if (result != 0 && result != LEDGER_FAILED && result != LEDGER_BAD_RECORD && result != LEDGER_NO_MARKER)
        std::abort();
    if (ledger.GetCategoryCount() != categories) std::abort();
    if (ledger.GetRingIndex() < 0 || ledger.GetRingIndex() >= ledger.GetPeriodCount()) std::abort();

    uint64_t total = 0;
    if (result == 0)
    {
        // What was taken saves and loads back unchanged.
        platform::MemFile saved;
        CVersionedArchive out(&saved, platform::Archive::store);
        if (ledger.ReadWriteGameData(out) != 0) std::abort();
        saved.seek(0, platform::File::begin);
        CLedger again;
        again.AllocateMemory(categories, LEDGER_MONTH, 1);
        CVersionedArchive back(&saved, platform::Archive::load);
        if (again.ReadWriteGameData(back) != 0 || allRows(again) != allRows(ledger)) std::abort();
        if (again.GetPeriodKind() != ledger.GetPeriodKind() || again.GetRingIndex() != ledger.GetRingIndex())
            std::abort();
    }

    // Times around the newest row, kept inside 32 bits whatever the record held.
    const int64_t newest = ledger.GetRow(0);
    const int64_t length = ledger.GetPeriodLength();
    auto at = [&](int64_t t) { return (int32_t)std::clamp<int64_t>(t, INT32_MIN + 1, INT32_MAX); };
    for (int p = 1; p >= -ledger.GetPeriodCount() - 1; --p)
        for (int c = -1; c <= categories; ++c)
            total += (uint64_t)ledger.GetValue(p, c) + (uint32_t)ledger.GetEntryOrMissing(p, c);
    for (int32_t t : {at(newest), at(newest + 1), at(newest - length), at(newest - 7 * length),
                      at(newest + 3 * length), 0, 1})
    {
        total += (uint64_t)ledger.FindPeriod(t) + (uint64_t)ledger.GetValueOrMissing(t, 1);
        ledger.AddEntry(0, (int64_t)t * 977, t);
        ledger.AddEntry(categories - 1, -t, t);
        ledger.SetEntry(1, 2, t);
    }
    const int set[] = {0, 1, 2, categories, -3};
    total += (uint64_t)ledger.GetTrend(0, 5) + (uint64_t)ledger.GetTrendOfSet(set, 5, 100);
    ledger.AddEntry(0, INT64_MAX, at(newest + 40000 * length));
    ledger.AddEntry(0, INT64_MIN, at(newest + 40000 * length));
    total += (uint64_t)ledger.GetValue(0, 0) + (uint64_t)ledger.GetRow(-1);
    return total;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static DiscardLogger logger;
    theLogger = &logger;

    const std::vector<uint8_t> bytes = tilegrid_test::decodeSeed(data, size);
    CLedger narrow, wide;
    uint64_t total = exercise(narrow, bytes, 2) + exercise(wide, bytes, 12);
    return total == (uint64_t)-1; // keeps the reads from being optimised away
}
