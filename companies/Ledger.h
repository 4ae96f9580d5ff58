// CLedger: the last N periods (weeks, months, quarters or years of game time) of a set of 32-bit
// values, one row per period in a ring, so a new period overwrites the oldest. Companies, cities,
// cargo statistics, track segments and the game object keep their statistics here. A category may
// store its values divided by a divisor, so dollar sums fit in 32 bits; readers multiply back.
//
// Times: -1 means now (the game clock). Periods of the readers: 0 and below count back from the
// newest row (0 the newest, -n n rows older); a positive value is a game time whose period is
// looked up.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class CVersionedArchive;

enum LedgerPeriodKind
{
    LEDGER_MONTH = 0,
    LEDGER_QUARTER = 1,
    LEDGER_YEAR = 2,
    LEDGER_WEEK = 3,
};

// Trend codes of GetTrend.
enum LedgerTrend
{
    TREND_STRONGLY_RISING = 0,
    TREND_RISING = 1,
    TREND_STEADY = 2, // also: not enough periods to tell
    TREND_FALLING = 3,
    TREND_STRONGLY_FALLING = 4,
};

// Results of ReadWriteGameData besides 0.
constexpr int LEDGER_FAILED = 1;       // the rows could not be had, or the record not written
constexpr int LEDGER_BAD_RECORD = 122; // short, or values no ledger can have
constexpr int LEDGER_NO_MARKER = 123;

constexpr uint32_t kLedgerMarker = 0xAABBCCDD;
constexpr int32_t kLedgerNow = -1;

class CLedger
{
public:
    CLedger() = default;
    ~CLedger() = default;
    CLedger(const CLedger&) = delete;
    CLedger& operator=(const CLedger&) = delete;

    // Ticks in a period of the kind: 120, 360, 1440, 30; 0 for any other kind.
    static int16_t GetPeriodLengthOfKind(int periodKind);

    // Replaces the rows with periodCount empty ones of categories values each; ring index 0.
    // False (and logged, no rows left) when they cannot be had.
    bool AllocateMemory(int categories, int periodKind, int periodCount);
    // Every row empty with zero values; ring index 0.
    void Clear();
    // Ignored for a category outside the ledger or a divisor of 0 or less.
    void SetCategoryDivisor(int category, int32_t divisor);

    // ORs bits into the value of the period holding the time (starting periods as needed).
    void SetEntry(int category, int32_t bits, int32_t time = kLedgerNow);
    // Adds the amount divided by the category's divisor, rounded to nearest.
    void AddEntry(int category, int32_t amount, int32_t time = kLedgerNow);
    void AddEntry(int category, int64_t amount, int32_t time = kLedgerNow);

    // The row holding the time: its index, -1 when not kept, -2 when newer than the newest row.
    int FindPeriod(int32_t time) const;
    // Makes the period holding the time the newest row, zero rows for the periods skipped: the
    // new ring index, or -1 when the period is not newer than the newest row.
    int StartPeriod(int32_t time);

    // The period's start time, or -1 when it is missing; out (room for the category count)
    // receives the stored values of a present row.
    int32_t GetRow(int32_t period, int32_t* out = nullptr) const;
    // Stored value times the divisor; 0 (the OrMissing forms: -1) for a missing period or category.
    int32_t GetEntry(int32_t period, int category) const;
    int64_t GetValue(int32_t period, int category) const;
    int32_t GetEntryOrMissing(int32_t period, int category) const;
    int64_t GetValueOrMissing(int32_t period, int category) const;

    // Period -1 against the average of periods -2 to -4: a LedgerTrend code.
    int16_t GetTrend(int category, int64_t threshold) const;
    // The same over the sum of a set of categories.
    int16_t GetTrendOfSet(const int* categories, int count, int64_t threshold) const;

    // 0, or LEDGER_FAILED, LEDGER_BAD_RECORD, LEDGER_NO_MARKER. Loading keeps the ledger's own
    // category count (more saved categories are dropped, fewer leave the rest 0) and takes the
    // period kind and count from the record; a refused record leaves the ledger empty. Divisors
    // are not saved: the owner sets them when it builds the ledger.
    int ReadWriteGameData(CVersionedArchive& archive);

    int16_t GetCategoryCount() const { return m_iCategoryCount; }
    int16_t GetPeriodKind() const { return m_iPeriodKind; }
    int16_t GetPeriodLength() const { return m_iPeriodLength; }
    int16_t GetPeriodCount() const { return m_iPeriodCount; }
    int16_t GetRingIndex() const { return m_iRingIndex; }

private:
    int RowStride() const { return m_iCategoryCount + 1; }
    int32_t* Row(int index) const { return m_pRows.get() + (size_t)index * (size_t)RowStride(); }
    void ResetRow(int index, int32_t start);
    // The row of a reader's period argument, or -1.
    int ResolvePeriod(int32_t period) const;
    int32_t Divisor(int category) const;
    // The row that a write at the time goes to, or -1 after logging why there is none.
    int LocateEntry(int category, int32_t time, const char* operation);
    void AddScaled(int category, int64_t amount, int32_t time);
    int16_t TrendOf(const int* categories, int count, int64_t threshold) const;
    int Load(CVersionedArchive& archive);

    int16_t m_iCategoryCount = -1;
    int16_t m_iPeriodKind = -1;
    int16_t m_iPeriodLength = 0;
    int16_t m_iPeriodCount = -1;
    int16_t m_iRingIndex = 0;
    // Period count rows of (category count + 1) words: the start time (-1 empty), then the values.
    std::unique_ptr<int32_t[]> m_pRows;
    // Empty until a divisor is set: every divisor 1.
    std::vector<int32_t> m_divisors;
};
