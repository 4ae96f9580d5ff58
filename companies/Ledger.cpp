// CLedger: the ring of period rows, the divisor rounding, the trend codes and the saved record.
// A row whose start time is negative is empty; a period that starts at time 0 is a real one, so
// nothing booked in the first period of the clock is lost. A saved record comes from outside:
// its counts and ring index are checked against what a ledger can hold and against the bytes
// left, and a refused record leaves the ledger empty.
#include "companies/Ledger.h"

#include "lib/Logger.h"
#include "lib/TimeSource.h"
#include "lib/VersionedArchive.h"

#include <algorithm>
#include <climits>

namespace
{
constexpr int kMaxCategories = 32766; // the row's width, categories + 1, must fit 16 bits
constexpr int kMaxPeriods = 32767;
} // namespace

int16_t CLedger::GetPeriodLengthOfKind(int periodKind)
{
    switch (periodKind)
    {
    case LEDGER_MONTH:
        return 120;
    case LEDGER_QUARTER:
        return 360;
    case LEDGER_YEAR:
        return 1440;
    case LEDGER_WEEK:
        return 30;
    default:
        return 0;
    }
}

bool CLedger::AllocateMemory(int categories, int periodKind, int periodCount)
{
    m_pRows.reset();
    m_iRingIndex = 0;
    const int64_t words = (int64_t)periodCount * ((int64_t)categories + 1);
    if (categories < 0 || categories > kMaxCategories || periodCount < 1 || periodCount > kMaxPeriods ||
        periodKind < SHRT_MIN || periodKind > SHRT_MAX || words * 4 > INT_MAX)
    {
        m_iCategoryCount = m_iPeriodCount = m_iPeriodKind = -1;
        m_iPeriodLength = 0;
        LogLine(LOG_ERROR, "ERROR in CLedger::AllocateMemory - HeapAlloc of %lld failed",
                (long long)words * 4);
        return false;
    }
    m_iCategoryCount = (int16_t)categories;
    m_iPeriodKind = (int16_t)periodKind;
    m_iPeriodLength = GetPeriodLengthOfKind(periodKind);
    m_iPeriodCount = (int16_t)periodCount;
    if (!m_divisors.empty()) m_divisors.resize((size_t)categories, 1);

    m_pRows.reset(new (std::nothrow) int32_t[(size_t)words]);
    if (!m_pRows)
    {
        LogLine(LOG_ERROR, "ERROR in CLedger::AllocateMemory - HeapAlloc of %lld failed",
                (long long)words * 4);
        return false;
    }
    Clear();
    return true;
}

void CLedger::Clear()
{
    m_iRingIndex = 0;
    if (!m_pRows) return;
    for (int i = 0; i < m_iPeriodCount; ++i)
        ResetRow(i, -1);
}

void CLedger::ResetRow(int index, int32_t start)
{
    int32_t* row = Row(index);
    row[0] = start;
    std::fill(row + 1, row + RowStride(), 0);
}

void CLedger::SetCategoryDivisor(int category, int32_t divisor)
{
    if (category < 0 || category >= m_iCategoryCount || divisor <= 0) return;
    if (m_divisors.empty()) m_divisors.assign((size_t)m_iCategoryCount, 1);
    m_divisors[(size_t)category] = divisor;
}

int32_t CLedger::Divisor(int category) const
{
    if ((size_t)category >= m_divisors.size()) return 1;
    return std::max<int32_t>(m_divisors[(size_t)category], 1);
}

int CLedger::FindPeriod(int32_t time) const
{
    if (!m_pRows || m_iPeriodLength <= 0 || time < 0) return -1;
    const int64_t length = m_iPeriodLength;
    const int64_t newest = Row(m_iRingIndex)[0];
    if (newest < 0) return -2; // empty: every period is newer
    if (time - newest >= 0 && time - newest < length) return m_iRingIndex;
    const int64_t start = time - time % length;
    if (start == newest) return m_iRingIndex;
    if (start > newest) return -2;
    const int64_t back = (newest - start) / length;
    if (back >= m_iPeriodCount) return -1;
    const int row = (int)((m_iRingIndex - back + m_iPeriodCount) % m_iPeriodCount);
    return Row(row)[0] >= 0 ? row : -1;
}

int CLedger::StartPeriod(int32_t time)
{
    if (!m_pRows || m_iPeriodLength <= 0 || time < 0) return -1;
    const int64_t length = m_iPeriodLength;
    const int64_t start = time - time % length;
    const int64_t newest = Row(m_iRingIndex)[0];
    if (newest >= start) return -1;
    if (newest < 0)
    {
        ResetRow(m_iRingIndex, (int32_t)start);
        return m_iRingIndex;
    }
    // One new row per period up to the start; past a whole turn of the ring the earlier ones would
    // be overwritten again, so only the last turn is written. Starts count back from the new one.
    const int64_t steps = (start - newest + length - 1) / length;
    const int64_t count = m_iPeriodCount;
    for (int64_t k = std::max<int64_t>(1, steps - count + 1); k <= steps; ++k)
        ResetRow((int)((m_iRingIndex + k) % count), (int32_t)(start - (steps - k) * length));
    m_iRingIndex = (int16_t)((m_iRingIndex + steps) % count);
    return m_iRingIndex;
}

int CLedger::ResolvePeriod(int32_t period) const
{
    if (!m_pRows) return -1;
    if (period > 0)
    {
        const int row = FindPeriod(period);
        return row >= 0 ? row : -1;
    }
    const int64_t back = -(int64_t)period;
    if (back >= m_iPeriodCount) return -1;
    const int row = (int)((m_iRingIndex - back + m_iPeriodCount) % m_iPeriodCount);
    return Row(row)[0] >= 0 ? row : -1;
}

int32_t CLedger::GetRow(int32_t period, int32_t* out) const
{
    const int row = ResolvePeriod(period);
    if (row < 0) return -1;
    if (out) std::copy(Row(row) + 1, Row(row) + RowStride(), out);
    return Row(row)[0];
}

int64_t CLedger::GetValueOrMissing(int32_t period, int category) const
{
    if (category < 0 || category >= m_iCategoryCount) return -1;
    const int row = ResolvePeriod(period);
    if (row < 0) return -1;
    return (int64_t)Row(row)[1 + category] * Divisor(category);
}

int64_t CLedger::GetValue(int32_t period, int category) const
{
    if (category < 0 || category >= m_iCategoryCount || ResolvePeriod(period) < 0) return 0;
    return GetValueOrMissing(period, category);
}

// The 32-bit forms keep the low 32 bits of the product, as a 32-bit multiply would.
int32_t CLedger::GetEntry(int32_t period, int category) const
{
    return (int32_t)GetValue(period, category);
}

int32_t CLedger::GetEntryOrMissing(int32_t period, int category) const
{
    return (int32_t)GetValueOrMissing(period, category);
}

int CLedger::LocateEntry(int category, int32_t time, const char* operation)
{
    // The category is checked first, so a refused write does not start a period either.
    if (category < 0 || category >= m_iCategoryCount)
    {
        LogLine(LOG_ERROR, "Ledger error during add - pEntry invalid");
        return -1;
    }
    if (!m_pRows)
    {
        LogLine(LOG_ERROR, "Ledger error during %s - xPeriod invalid", operation);
        return -1;
    }
    if (time == kLedgerNow) time = (int32_t)GetTimeSource().GetGameTime();
    int row = FindPeriod(time);
    if (row == -2) row = StartPeriod(time);
    if (row < 0)
    {
        LogLine(LOG_ERROR, "Ledger error during %s - can't get xPeriod", operation);
        return -1;
    }
    return row;
}

void CLedger::SetEntry(int category, int32_t bits, int32_t time)
{
    const int row = LocateEntry(category, time, "SetEntry");
    if (row >= 0) Row(row)[1 + category] |= bits;
}

void CLedger::AddScaled(int category, int64_t amount, int32_t time)
{
    // Nearly every write goes to the newest row at the present time: that row is tried before
    // the general search, which finds the same one.
    int row = -1;
    if (category >= 0 && category < m_iCategoryCount && m_pRows)
    {
        if (time == kLedgerNow) time = (int32_t)GetTimeSource().GetGameTime();
        const int64_t newest = Row(m_iRingIndex)[0];
        if (time >= 0 && newest >= 0 && time - newest >= 0 && time - newest < m_iPeriodLength)
            row = m_iRingIndex;
    }
    if (row < 0) row = LocateEntry(category, time, "AddEntry");
    if (row < 0) return;
    const int32_t d = Divisor(category);
    // 128 bits, so an amount at the 64-bit end cannot overflow while it is rounded.
    const int64_t scaled = d >= 2 ? (int64_t)(((__int128)amount + d / 2) / d) : amount;
    int32_t& cell = Row(row)[1 + category];
    cell = (int32_t)((uint32_t)cell + (uint32_t)(uint64_t)scaled);
}

void CLedger::AddEntry(int category, int32_t amount, int32_t time)
{
    AddScaled(category, amount, time);
}

void CLedger::AddEntry(int category, int64_t amount, int32_t time)
{
    AddScaled(category, amount, time);
}

int16_t CLedger::TrendOf(const int* categories, int count, int64_t threshold) const
{
    if (!categories || count <= 0) return TREND_STEADY;
    // A period's value is the sum of the set's categories in it.
    auto valueOf = [&](int32_t period, __int128& out)
    {
        const int row = ResolvePeriod(period);
        if (row < 0) return false;
        out = 0;
        for (int i = 0; i < count; ++i)
            if (categories[i] >= 0 && categories[i] < m_iCategoryCount)
                out += (__int128)Row(row)[1 + categories[i]] * Divisor(categories[i]);
        return true;
    };
    __int128 last = 0, sum = 0;
    if (!valueOf(-1, last)) return TREND_STEADY;
    int earlier = 0;
    for (int32_t period = -2; period >= -4; --period)
    {
        __int128 value = 0;
        if (!valueOf(period, value)) break;
        sum += value;
        ++earlier;
    }
    if (earlier == 0) return TREND_STEADY;
    const __int128 average = sum / earlier;
    if (last < threshold && average < threshold) return TREND_STEADY;
    if (last <= average)
    {
        if (average > last * 5 / 4) return TREND_STRONGLY_FALLING;
        if (average > last * 11 / 10) return TREND_FALLING;
        return TREND_STEADY;
    }
    if (last > average * 5 / 4) return TREND_STRONGLY_RISING;
    if (last > average * 11 / 10) return TREND_RISING;
    return TREND_STEADY;
}

int16_t CLedger::GetTrend(int category, int64_t threshold) const
{
    return TrendOf(&category, 1, threshold);
}

int16_t CLedger::GetTrendOfSet(const int* categories, int count, int64_t threshold) const
{
    return TrendOf(categories, count, threshold);
}

int CLedger::ReadWriteGameData(CVersionedArchive& archive)
{
    if (archive.isLoading()) return Load(archive);
    archive << m_iCategoryCount << m_iPeriodKind << m_iPeriodCount << (int16_t)(m_pRows ? 1 : 0);
    if (m_pRows)
    {
        archive << m_iRingIndex;
        const int64_t words = (int64_t)m_iPeriodCount * RowStride();
        for (int64_t i = 0; i < words; ++i)
            archive << m_pRows[(size_t)i];
    }
    archive << kLedgerMarker;
    return archive.failed() ? LEDGER_FAILED : 0;
}

int CLedger::Load(CVersionedArchive& archive)
{
    int16_t stored = 0, kind = 0, count = 0, hasRows = 0;
    auto refuse = [&](int code)
    {
        Clear();
        return code;
    };
    archive >> stored >> kind >> count >> hasRows;
    if (archive.failed()) return refuse(LEDGER_BAD_RECORD);
    if (GetPeriodLengthOfKind(kind) <= 0 || count < 1 || stored < 0)
    {
        LogLine(LOG_ERROR, "CLedger::ReadWriteGameData bad header: %d categories, period kind %d, %d periods",
                stored, kind, count);
        return refuse(LEDGER_BAD_RECORD);
    }
    const int64_t storedStride = (int64_t)stored + 1;
    if (hasRows)
    {
        // The ring index and the rows must be there before anything is sized.
        const int64_t left = archive.bytesLeft();
        if (left >= 0 && 2 + count * storedStride * 4 > left) return refuse(LEDGER_BAD_RECORD);
    }

    if (!AllocateMemory(m_iCategoryCount, kind, count)) return LEDGER_FAILED;
    if (hasRows)
    {
        int16_t ring = 0;
        archive >> ring;
        if (archive.failed()) return refuse(LEDGER_BAD_RECORD);
        if (ring < 0 || ring >= count)
        {
            LogLine(LOG_ERROR, "CLedger::ReadWriteGameData bad ring index %d of %d periods", ring, count);
            return refuse(LEDGER_BAD_RECORD);
        }
        // Categories the ledger does not have are read past and dropped.
        if (stored > m_iCategoryCount)
            LogLine(LOG_WARNING, "CLedger::ReadWriteGameData keeps %d of %d saved categories",
                    m_iCategoryCount, stored);
        const int64_t keep = std::min<int64_t>(storedStride, RowStride());
        for (int i = 0; i < count; ++i)
        {
            int32_t* row = Row(i);
            for (int64_t w = 0; w < storedStride; ++w)
            {
                int32_t word = 0;
                archive >> word;
                if (w < keep) row[w] = word;
            }
            if (archive.failed()) return refuse(LEDGER_BAD_RECORD);
            if (row[0] < 0) row[0] = -1;
        }
        m_iRingIndex = ring;
    }

    uint32_t marker = 0;
    archive >> marker;
    if (archive.failed() || marker != kLedgerMarker)
    {
        LogLine(LOG_ERROR, "CLedger::ReadWriteGameData safety marker not found.");
        return refuse(LEDGER_NO_MARKER);
    }
    return 0;
}
