// The ledger: period lengths, the ring with its skipped and overwritten periods, the divisor
// rounding at both ends of 32 and 64 bits, the trend codes at their boundaries, the refused writes
// with their log lines, and the saved record: its bytes, loading into more and fewer categories,
// and forged counts, ring indexes and cut records refused without harm. Times are game ticks
// well past 0, as in a game.
#include "companies/Ledger.h"
#include "lib/TimeSource.h"
#include "lib/VersionedArchive.h"
#include "platform/File.h"
#include "tests/companies/LedgerSeeds.h"
#include "tests/support/CaptureLogger.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

using namespace ledger_seeds;

namespace
{

struct FixedGameTime : TimeSource
{
    uint32_t GetGameTime() override { return now; }
    uint32_t now = 0;
};

class LedgerTest : public ::testing::Test
{
protected:
    LedgerTest() { SetTimeSource(&clock); }
    ~LedgerTest() override { SetTimeSource(nullptr); }

    // The values of a row, empty when the row is missing.
    static std::vector<int32_t> values(const CLedger& ledger, int32_t period)
    {
        std::vector<int32_t> out((size_t)ledger.GetCategoryCount());
        if (ledger.GetRow(period, out.data()) == -1) out.clear();
        return out;
    }

    static int load(CLedger& ledger, const std::vector<uint8_t>& bytes)
    {
        platform::MemFile file(bytes);
        CVersionedArchive in(&file, platform::Archive::load);
        return ledger.ReadWriteGameData(in);
    }

    static std::vector<uint8_t> save(CLedger& ledger)
    {
        platform::MemFile file;
        CVersionedArchive out(&file, platform::Archive::store);
        EXPECT_EQ(ledger.ReadWriteGameData(out), 0);
        return file.data();
    }

    FixedGameTime clock;
    ScopedCaptureLogger log;
};

TEST_F(LedgerTest, PeriodKindsGiveTheirLengths)
{
    const struct
    {
        int kind;
        int length;
    } cases[] = {
        {LEDGER_MONTH, 120}, {LEDGER_QUARTER, 360}, {LEDGER_YEAR, 1440}, {LEDGER_WEEK, 30}, {4, 0}, {-1, 0}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.kind);
        CLedger ledger;
        ASSERT_TRUE(ledger.AllocateMemory(2, c.kind, 3));
        EXPECT_EQ(ledger.GetPeriodLength(), c.length);
        EXPECT_EQ(ledger.GetPeriodKind(), c.kind);
        EXPECT_EQ(ledger.GetPeriodCount(), 3);
        EXPECT_EQ(ledger.GetCategoryCount(), 2);
        for (int p = 0; p > -3; --p)
            EXPECT_EQ(ledger.GetRow(p), -1);
    }
    // Without a length no period can be found or started.
    CLedger none;
    none.AllocateMemory(1, 9, 2);
    none.AddEntry(0, 5, 1000);
    EXPECT_EQ(log->texts(), std::vector<std::string>{"Ledger error during AddEntry - can't get xPeriod"});
    EXPECT_EQ(none.GetRow(0), -1);
}

TEST_F(LedgerTest, SkippedPeriodsBecomeZeroRows)
{
    CLedger ledger;
    ledger.AllocateMemory(2, LEDGER_MONTH, 6);
    ledger.AddEntry(0, 10, 1210);
    ledger.AddEntry(1, 4, 1319); // the same month
    ledger.AddEntry(0, 7, 1570); // three months on
    EXPECT_EQ(ledger.GetRingIndex(), 3);
    EXPECT_EQ(ledger.GetRow(0), 1560);
    EXPECT_EQ(values(ledger, 0), (std::vector<int32_t>{7, 0}));
    EXPECT_EQ(ledger.GetRow(-1), 1440);
    EXPECT_EQ(values(ledger, -1), (std::vector<int32_t>{0, 0}));
    EXPECT_EQ(ledger.GetRow(-2), 1320);
    EXPECT_EQ(values(ledger, -2), (std::vector<int32_t>{0, 0}));
    EXPECT_EQ(ledger.GetRow(-3), 1200);
    EXPECT_EQ(values(ledger, -3), (std::vector<int32_t>{10, 4}));
    EXPECT_EQ(ledger.GetRow(-4), -1);
    EXPECT_EQ(ledger.GetRow(-6), -1); // beyond the ring

    // By game time: a zero row is present, a month before the first is not, a later one neither.
    EXPECT_EQ(ledger.FindPeriod(1320), 1);
    EXPECT_EQ(ledger.FindPeriod(1559), 2);
    EXPECT_EQ(ledger.FindPeriod(1199), -1);
    EXPECT_EQ(ledger.FindPeriod(1680), -2);
    EXPECT_EQ(ledger.GetEntry(1300, 0), 10);
    EXPECT_EQ(ledger.GetEntryOrMissing(1441, 0), 0);
    EXPECT_EQ(ledger.GetEntryOrMissing(1199, 0), -1);
    EXPECT_EQ(ledger.GetValueOrMissing(1690, 1), -1);
    EXPECT_EQ(ledger.GetEntry(1199, 0), 0);
    EXPECT_EQ(ledger.StartPeriod(1500), -1); // not newer
    EXPECT_TRUE(log->texts().empty());
}

TEST_F(LedgerTest, TimesOlderThanTheRingAreRefused)
{
    CLedger ledger;
    ledger.AllocateMemory(2, LEDGER_WEEK, 3);
    for (int week = 1; week <= 4; ++week)
        ledger.AddEntry(0, week, week * 30 + 1);
    // The fourth week overwrote the first.
    EXPECT_EQ(ledger.GetRingIndex(), 0);
    EXPECT_EQ(ledger.GetRow(0), 120);
    EXPECT_EQ(ledger.GetRow(-1), 90);
    EXPECT_EQ(ledger.GetRow(-2), 60);
    EXPECT_EQ(ledger.GetEntryOrMissing(45, 0), -1);

    ledger.AddEntry(0, 50, 59);
    ledger.SetEntry(1, 1, 45);
    ledger.AddEntry(0, (int64_t)50, 30);
    EXPECT_EQ(log->texts(), (std::vector<std::string>{"Ledger error during AddEntry - can't get xPeriod",
                                                      "Ledger error during SetEntry - can't get xPeriod",
                                                      "Ledger error during AddEntry - can't get xPeriod"}));
    EXPECT_EQ(values(ledger, 0), (std::vector<int32_t>{4, 0}));
    EXPECT_EQ(values(ledger, -1), (std::vector<int32_t>{3, 0}));
    EXPECT_EQ(values(ledger, -2), (std::vector<int32_t>{2, 0}));
    ledger.AddEntry(0, 5, 60); // the oldest kept week still takes entries
    EXPECT_EQ(ledger.GetEntry(-2, 0), 7);

    // A thousand weeks on: the ring holds the last three, all zero, the newest with the entry.
    ledger.AddEntry(1, 9, 121 + 1000 * 30);
    EXPECT_EQ(ledger.GetRingIndex(), 1);
    EXPECT_EQ(ledger.GetRow(0), 30120);
    EXPECT_EQ(values(ledger, 0), (std::vector<int32_t>{0, 9}));
    EXPECT_EQ(ledger.GetRow(-1), 30090);
    EXPECT_EQ(values(ledger, -1), (std::vector<int32_t>{0, 0}));
    EXPECT_EQ(ledger.GetRow(-2), 30060);
    EXPECT_EQ(values(ledger, -2), (std::vector<int32_t>{0, 0}));
}

// The clock's first period starts at 0: its row is a real one, not taken for an empty ledger.
TEST_F(LedgerTest, ThePeriodAtTimeZeroIsKept)
{
    CLedger ledger;
    ledger.AllocateMemory(1, LEDGER_MONTH, 3);
    ledger.AddEntry(0, 5, 0);
    ledger.AddEntry(0, 6, 119);
    ledger.AddEntry(0, 1, 120);
    EXPECT_TRUE(log->texts().empty());
    EXPECT_EQ(ledger.GetRow(-1), 0);
    EXPECT_EQ(ledger.GetEntry(-1, 0), 11);
    EXPECT_EQ(ledger.GetEntry(60, 0), 11);
    EXPECT_EQ(ledger.GetRow(0), 120);
    EXPECT_EQ(ledger.GetEntry(0, 0), 1);
}

TEST_F(LedgerTest, NowIsTheGameClock)
{
    CLedger ledger;
    ledger.AllocateMemory(1, LEDGER_MONTH, 2);
    clock.now = 86530;
    ledger.AddEntry(0, 5);
    ledger.AddEntry(0, (int64_t)7, kLedgerNow);
    EXPECT_EQ(ledger.GetRow(0), 86520);
    EXPECT_EQ(ledger.GetEntry(0, 0), 12);
    clock.now = 86640;
    ledger.SetEntry(0, 2);
    EXPECT_EQ(ledger.GetRow(0), 86640);
    EXPECT_EQ(ledger.GetEntry(0, 0), 2);
    EXPECT_EQ(ledger.GetEntry(-1, 0), 12);
}

TEST_F(LedgerTest, DivisorsRoundToNearest)
{
    const struct
    {
        int32_t divisor;
        int64_t amount;
        bool wide; // the 64-bit form
        int32_t stored;
        int64_t read;
    } cases[] = {
        {100, 149, false, 1, 100},
        {100, 150, false, 2, 200},
        {100, -149, false, 0, 0},
        {100, -150, false, -1, -100},
        {100, -251, false, -2, -200},
        {2, 3, false, 2, 4},
        {1, 149, false, 149, 149},
        {100, INT32_MAX, false, 21474836, 2147483600},
        {100, INT32_MIN, false, -21474835, -2147483500},
        {1000, 200000000500LL, true, 200000001, 200000001000LL},
        {1000, 200000000499LL, true, 200000000, 200000000000LL},
        // At the 64-bit ends the rounding does not overflow; the stored word keeps the low 32 bits.
        {100, INT64_MAX, true, 2061584302, 206158430200LL},
        {100, INT64_MIN, true, -2061584301, -206158430100LL},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.divisor) + " " + std::to_string(c.amount));
        CLedger ledger;
        ledger.AllocateMemory(3, LEDGER_MONTH, 2);
        ledger.SetCategoryDivisor(1, c.divisor);
        if (c.wide)
            ledger.AddEntry(1, c.amount, 1210);
        else
            ledger.AddEntry(1, (int32_t)c.amount, 1210);
        EXPECT_EQ(values(ledger, 0), (std::vector<int32_t>{0, c.stored, 0}));
        EXPECT_EQ(ledger.GetValue(0, 1), c.read);
        EXPECT_EQ(ledger.GetValueOrMissing(1210, 1), c.read);
    }

    // Divisors of 0 or less and categories outside the ledger are ignored.
    CLedger ledger;
    ledger.AllocateMemory(2, LEDGER_MONTH, 2);
    ledger.SetCategoryDivisor(0, 100);
    ledger.SetCategoryDivisor(0, 0);
    ledger.SetCategoryDivisor(0, -5);
    ledger.SetCategoryDivisor(2, 7);
    ledger.SetCategoryDivisor(-1, 7);
    ledger.AddEntry(0, 149, 1210);
    ledger.AddEntry(1, 149, 1210);
    EXPECT_EQ(values(ledger, 0), (std::vector<int32_t>{1, 149}));
    EXPECT_EQ(ledger.GetEntry(0, 0), 100);
    EXPECT_EQ(ledger.GetEntry(0, 1), 149);
}

TEST_F(LedgerTest, TrendCodes)
{
    const struct
    {
        std::vector<int32_t> earlier; // periods -4, -3, -2, oldest first; fewer when not kept
        int32_t last;                 // period -1
        int64_t threshold;
        int16_t trend;
    } cases[] = {
        {{130, 130, 130}, 100, 5, TREND_STRONGLY_FALLING},
        {{112, 112, 112}, 100, 5, TREND_FALLING},
        {{105, 105, 105}, 100, 5, TREND_STEADY},
        {{125, 125, 125}, 100, 5, TREND_FALLING}, // exactly a quarter more is not strongly
        {{110, 110, 110}, 100, 5, TREND_STEADY},  // exactly a tenth more is not falling
        {{100, 100, 100}, 130, 5, TREND_STRONGLY_RISING},
        {{100, 100, 100}, 125, 5, TREND_RISING},
        {{100, 100, 100}, 112, 5, TREND_RISING},
        {{100, 100, 100}, 110, 5, TREND_STEADY},
        {{100, 100, 100}, 100, 5, TREND_STEADY},
        {{100, 70, 130}, 100, 5, TREND_STEADY},    // the average of all three
        {{130}, 100, 5, TREND_STRONGLY_FALLING},   // only period -2 kept
        {{101, 100}, 125, 5, TREND_RISING},        // average 100 of two
        {{}, 100, 5, TREND_STEADY},                // no period -2
        {{4, 4, 4}, 3, 5, TREND_STEADY},           // both below the threshold
        {{4, 4, 4}, 3, 4, TREND_STRONGLY_FALLING}, // the average is not below it
        {{0, 0, 0}, 10, 5, TREND_STRONGLY_RISING},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.last) + " after " + std::to_string(c.earlier.size()));
        CLedger ledger;
        ledger.AllocateMemory(2, LEDGER_MONTH, 6);
        int32_t time = 12005 - 120 * (int32_t)(c.earlier.size() + 1);
        for (int32_t v : c.earlier)
        {
            ledger.AddEntry(1, v, time);
            time += 120;
        }
        ledger.AddEntry(1, c.last, time);
        ledger.AddEntry(1, 999, time + 120); // the newest period does not count
        ledger.AddEntry(0, 77777, time);
        EXPECT_EQ(ledger.GetTrend(1, c.threshold), c.trend);
    }

    // A set of categories is taken as their sum in each period.
    CLedger segment;
    segment.AllocateMemory(8, LEDGER_MONTH, 5);
    const int32_t earlier[3][4] = {{25, 25, 25, 25}, {10, 20, 30, 40}, {100, 0, 0, 0}};
    for (int p = 0; p < 3; ++p)
        for (int i = 0; i < 4; ++i)
            segment.AddEntry(2 + i, earlier[p][i], 24005 + p * 120);
    segment.AddEntry(2, 130, 24365);
    segment.AddEntry(0, 5000, 24365);
    segment.AddEntry(3, 1, 24485);
    const int set[] = {2, 4, 3, 5};
    EXPECT_EQ(segment.GetTrendOfSet(set, 4, 5), TREND_STRONGLY_RISING);
    EXPECT_EQ(segment.GetTrend(3, 5), TREND_STRONGLY_FALLING); // alone: 0 after 25, 20 and 0
    EXPECT_EQ(segment.GetTrendOfSet(set, 0, 5), TREND_STEADY);
}

TEST_F(LedgerTest, SetEntryOrsBitsIntoThePeriod)
{
    CLedger ledger;
    ledger.AllocateMemory(63, LEDGER_YEAR, 200);
    ledger.SetEntry(62, 1, 86400 + 5);
    ledger.SetEntry(62, 2, 86400 + 700);
    ledger.SetEntry(62, 1, 86400 + 1439);
    ledger.SetEntry(62, 2, 87840);
    EXPECT_EQ(ledger.GetEntry(86400, 62), 3);
    EXPECT_EQ(ledger.GetEntry(0, 62), 2);
}

TEST_F(LedgerTest, RefusedWritesAndMissingReads)
{
    CLedger ledger;
    ledger.AllocateMemory(2, LEDGER_MONTH, 3);
    ledger.AddEntry(0, 5, 1210);
    ledger.AddEntry(2, 5, 1330);
    ledger.AddEntry(-1, (int64_t)5, 1330);
    ledger.SetEntry(2, 1, 1330);
    EXPECT_EQ(log->texts(), std::vector<std::string>(3, "Ledger error during add - pEntry invalid"));
    EXPECT_EQ(ledger.GetRow(0), 1200); // no period was started
    EXPECT_EQ(ledger.GetEntry(0, 2), 0);
    EXPECT_EQ(ledger.GetEntryOrMissing(0, 2), -1);
    EXPECT_EQ(ledger.GetValueOrMissing(0, -1), -1);
    EXPECT_EQ(ledger.GetValue(-1, 0), 0);
    EXPECT_EQ(ledger.GetValueOrMissing(-1, 0), -1);
    EXPECT_EQ(ledger.GetValueOrMissing(INT32_MIN, 0), -1);

    // A ledger without rows answers missing everywhere and refuses writes.
    log->clear();
    CLedger none;
    EXPECT_EQ(none.GetRow(0), -1);
    EXPECT_EQ(none.GetEntryOrMissing(0, 0), -1);
    EXPECT_EQ(none.FindPeriod(1200), -1);
    EXPECT_EQ(none.StartPeriod(1200), -1);
    EXPECT_EQ(none.GetTrend(0, 0), TREND_STEADY);
    none.AddEntry(0, 1, 1200);
    EXPECT_EQ(log->texts(), std::vector<std::string>{"Ledger error during add - pEntry invalid"});

    // Counts that cannot make rows are logged and leave none.
    log->clear();
    EXPECT_FALSE(ledger.AllocateMemory(2, LEDGER_MONTH, 0));
    EXPECT_FALSE(ledger.AllocateMemory(-1, LEDGER_MONTH, 4));
    EXPECT_EQ(log->count("ERROR in CLedger::AllocateMemory - HeapAlloc of"), 2);
    EXPECT_EQ(ledger.GetRow(0), -1);
    EXPECT_EQ(ledger.GetEntryOrMissing(1200, 0), -1);
}

TEST_F(LedgerTest, SavedRecordBytesAndRoundTrip)
{
    CLedger ledger;
    ledger.AllocateMemory(2, LEDGER_WEEK, 3);
    ledger.AddEntry(0, 5, 31);
    ledger.AddEntry(1, -2, 61);
    const std::vector<uint8_t> expected = {
        0x02, 0x00, 0x03, 0x00, 0x03, 0x00, 0x01, 0x00, 0x01, 0x00,             // header, ring index 1
        0x1E, 0x00, 0x00, 0x00, 0x05, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // week 30
        0x3C, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xFE, 0xFF, 0xFF, 0xFF, // week 60
        0xFF, 0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // empty
        0xDD, 0xCC, 0xBB, 0xAA,
    };
    EXPECT_EQ(save(ledger), expected);

    // The kind and count come from the record; the divisor stays the loading owner's.
    CLedger loaded;
    loaded.AllocateMemory(2, LEDGER_MONTH, 13);
    loaded.SetCategoryDivisor(0, 100);
    EXPECT_EQ(load(loaded, expected), 0);
    EXPECT_EQ(loaded.GetPeriodKind(), LEDGER_WEEK);
    EXPECT_EQ(loaded.GetPeriodLength(), 30);
    EXPECT_EQ(loaded.GetPeriodCount(), 3);
    EXPECT_EQ(loaded.GetRingIndex(), 1);
    EXPECT_EQ(loaded.GetRow(0), 60);
    EXPECT_EQ(values(loaded, 0), (std::vector<int32_t>{0, -2}));
    EXPECT_EQ(loaded.GetRow(-1), 30);
    EXPECT_EQ(loaded.GetEntry(-1, 0), 500);
    EXPECT_EQ(loaded.GetRow(-2), -1);
    loaded.AddEntry(0, 100, 95); // books on as the saved ledger would
    EXPECT_EQ(loaded.GetRow(0), 90);
    EXPECT_TRUE(log->texts().empty());
}

TEST_F(LedgerTest, SavedLedgerOfFewerCategoriesLoadsIntoMore)
{
    CLedger small;
    small.AllocateMemory(40, LEDGER_MONTH, 3);
    for (int c = 0; c < 40; ++c)
    {
        small.AddEntry(c, c + 1, 1210);
        small.AddEntry(c, 100 + c, 1330);
    }
    CLedger big;
    big.AllocateMemory(63, LEDGER_MONTH, 13);
    for (int c = 0; c < 63; ++c)
        big.AddEntry(c, 5555, 7210);
    EXPECT_EQ(load(big, save(small)), 0);
    EXPECT_EQ(big.GetCategoryCount(), 63);
    EXPECT_EQ(big.GetPeriodCount(), 3);
    for (int c = 0; c < 63; ++c)
    {
        EXPECT_EQ(big.GetEntry(-1, c), c < 40 ? c + 1 : 0) << c;
        EXPECT_EQ(big.GetEntry(1330, c), c < 40 ? 100 + c : 0) << c;
    }
    EXPECT_EQ(big.GetRow(-2), -1);
}

TEST_F(LedgerTest, SavedLedgerOfMoreCategoriesIsTruncated)
{
    SavedLedger wide;
    wide.categories = 9;
    wide.periodKind = LEDGER_QUARTER;
    wide.periodCount = 2;
    wide.ringIndex = 1;
    wide.rows = ringRows(9, LEDGER_QUARTER, 2, 1, 43200, 2,
                         {{1, 2, 3, 4, 5, 6, 7, 8, 9}, {-1, -2, -3, -4, -5, -6, -7, -8, -9}});
    CLedger ledger;
    ledger.AllocateMemory(4, LEDGER_YEAR, 5);
    EXPECT_EQ(load(ledger, recordBytes(wide)), 0);
    EXPECT_EQ(log->texts(),
              std::vector<std::string>{"CLedger::ReadWriteGameData keeps 4 of 9 saved categories"});
    EXPECT_EQ(ledger.GetRow(0), 43200);
    EXPECT_EQ(values(ledger, 0), (std::vector<int32_t>{-1, -2, -3, -4}));
    EXPECT_EQ(ledger.GetRow(-1), 42840);
    EXPECT_EQ(values(ledger, -1), (std::vector<int32_t>{1, 2, 3, 4}));
}

TEST_F(LedgerTest, SavedLedgerWithoutRowsLoadsEmpty)
{
    SavedLedger yearly;
    yearly.categories = 2;
    yearly.periodKind = LEDGER_YEAR;
    yearly.periodCount = 200;
    yearly.hasRows = 0;
    CLedger ledger;
    ledger.AllocateMemory(3, LEDGER_MONTH, 4);
    ledger.AddEntry(0, 5, 1210);
    ledger.AddEntry(0, 5, 1330);
    EXPECT_EQ(load(ledger, recordBytes(yearly)), 0);
    EXPECT_EQ(ledger.GetPeriodCount(), 200);
    EXPECT_EQ(ledger.GetPeriodLength(), 1440);
    EXPECT_EQ(ledger.GetRingIndex(), 0);
    EXPECT_EQ(ledger.GetRow(0), -1);
    EXPECT_EQ(ledger.GetRow(-199), -1);
}

TEST_F(LedgerTest, ForgedOrCutRecordsAreRefused)
{
    SavedLedger good;
    good.categories = 2;
    good.periodKind = LEDGER_MONTH;
    good.periodCount = 3;
    good.ringIndex = 2;
    good.rows = ringRows(2, LEDGER_MONTH, 3, 2, 1440, 3, {{1, 2}, {3, 4}, {5, 6}});

    const std::vector<uint8_t> goodBytes = recordBytes(good);
    auto with = [&](auto change)
    {
        SavedLedger s = good;
        change(s);
        return recordBytes(s);
    };
    const struct
    {
        const char* what;
        std::vector<uint8_t> bytes;
        int code;
        const char* line; // null: no line
    } cases[] = {
        {"a short header", std::vector<uint8_t>(goodBytes.begin(), goodBytes.begin() + 6), LEDGER_BAD_RECORD,
         nullptr},
        {"30000 periods in three rows", with([](SavedLedger& s) { s.periodCount = 30000; }),
         LEDGER_BAD_RECORD, nullptr},
        {"no periods", with([](SavedLedger& s) { s.periodCount = 0; }), LEDGER_BAD_RECORD,
         "CLedger::ReadWriteGameData bad header: 2 categories, period kind 0, 0 periods"},
        {"negative periods", with([](SavedLedger& s) { s.periodCount = -3; }), LEDGER_BAD_RECORD,
         "CLedger::ReadWriteGameData bad header: 2 categories, period kind 0, -3 periods"},
        {"an unknown period kind", with([](SavedLedger& s) { s.periodKind = 7; }), LEDGER_BAD_RECORD,
         "CLedger::ReadWriteGameData bad header: 2 categories, period kind 7, 3 periods"},
        {"negative categories", with([](SavedLedger& s) { s.categories = -2; }), LEDGER_BAD_RECORD,
         "CLedger::ReadWriteGameData bad header: -2 categories, period kind 0, 3 periods"},
        {"20000 categories in rows of two", with([](SavedLedger& s) { s.categories = 20000; }),
         LEDGER_BAD_RECORD, nullptr},
        {"the ring index past the rows", with([](SavedLedger& s) { s.ringIndex = 3; }), LEDGER_BAD_RECORD,
         "CLedger::ReadWriteGameData bad ring index 3 of 3 periods"},
        {"a negative ring index", with([](SavedLedger& s) { s.ringIndex = -1; }), LEDGER_BAD_RECORD,
         "CLedger::ReadWriteGameData bad ring index -1 of 3 periods"},
        {"a wrong marker", with([](SavedLedger& s) { s.marker = 0xAABBCCDE; }), LEDGER_NO_MARKER,
         "CLedger::ReadWriteGameData safety marker not found."},
        {"a missing row", with([](SavedLedger& s) { s.rows.pop_back(); }), LEDGER_BAD_RECORD, nullptr},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        log->clear();
        CLedger ledger;
        ledger.AllocateMemory(2, LEDGER_MONTH, 5);
        ledger.AddEntry(0, 9, 2410);
        EXPECT_EQ(load(ledger, c.bytes), c.code);
        if (c.line)
            EXPECT_EQ(log->texts(), std::vector<std::string>{c.line});
        else
            EXPECT_TRUE(log->texts().empty());
        // Refused: nothing of the old rows or of the record is left.
        EXPECT_EQ(ledger.GetRow(0), -1);
        EXPECT_EQ(ledger.GetRingIndex(), 0);
        EXPECT_EQ(ledger.GetCategoryCount(), 2);
        EXPECT_LE(ledger.GetPeriodCount(), 5);
    }

    // Every cut of a good record is refused: inside the rows as short, inside the marker as no marker.
    const std::vector<uint8_t>& bytes = goodBytes;
    for (size_t cut = 0; cut < bytes.size(); ++cut)
    {
        CLedger ledger;
        ledger.AllocateMemory(2, LEDGER_MONTH, 5);
        EXPECT_EQ(load(ledger, std::vector<uint8_t>(bytes.begin(), bytes.begin() + (long)cut)),
                  cut < bytes.size() - 4 ? LEDGER_BAD_RECORD : LEDGER_NO_MARKER)
            << cut;
        EXPECT_EQ(ledger.GetRow(0), -1) << cut;
    }
    // A ledger that was never built cannot take a record.
    CLedger none;
    EXPECT_EQ(load(none, bytes), LEDGER_FAILED);
}

std::filesystem::path corpusDir()
{
    return std::filesystem::path(__FILE__).parent_path().parent_path() / "fuzz" / "corpus" / "Ledger";
}

// The fuzz seeds are written from their builders, never by hand: the committed texts must be the
// built ones, decode to the built bytes, load whole and save back byte for byte. With
// VELMARCH_WRITE_FUZZ_SEEDS=1 in the environment the seeds are written instead.
TEST_F(LedgerTest, CommittedFuzzSeedsAreTheBuiltOnes)
{
    const bool write = std::getenv("VELMARCH_WRITE_FUZZ_SEEDS") != nullptr;
    for (const Seed& seed : ledgerSeeds())
    {
        SCOPED_TRACE(seed.fileName);
        const std::string& text = seed.text.text();
        const std::vector<uint8_t>& bytes = seed.text.bytes();
        EXPECT_EQ(tilegrid_test::decodeSeed((const uint8_t*)text.data(), text.size()), bytes);
        ASSERT_GE(bytes.size(), 8u);
        CLedger ledger;
        ledger.AllocateMemory(bytes[0] | bytes[1] << 8, LEDGER_MONTH, 1);
        EXPECT_EQ(load(ledger, bytes), 0);
        if (bytes[6] != 0)
        {
            EXPECT_EQ(save(ledger), bytes);
        }

        const std::string path = (corpusDir() / seed.fileName).string();
        if (write)
            WriteWholeFile(path, text);
        else
            EXPECT_EQ(ReadWholeFile(path), text)
                << path << " differs from its builder; run with VELMARCH_WRITE_FUZZ_SEEDS=1 to rewrite it";
    }
}

} // namespace
