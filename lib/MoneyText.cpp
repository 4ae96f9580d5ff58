// Money texts and steps, month names, capped error boxes and small helpers. The money bands and
// their float constants are kept exactly as the display has always rounded them (9,999,999 shows
// as 10.00 million): the single-precision 1e-6 and 1e-9 widened to double, not the exact decimals.
// The query front's text shares the bands with its own words, multiplying in single precision.
#include "lib/MoneyText.h"

#include "lib/DebugOptions.h"
#include "lib/Logger.h"
#include "lib/StringTable.h"
#include "platform/MessageBox.h"

#include <cinttypes>
#include <climits>
#include <cstdio>
#include <cstring>

namespace
{

struct MoneyStep
{
    int64_t bound; // the row holds amounts below this
    int64_t step;
};

// The last row ends the search: its bound is never compared.
constexpr MoneyStep kMoneySteps[] = {
    {200000LL, 10000LL},         {500000LL, 25000LL},         {1000000LL, 50000LL},
    {2000000LL, 100000LL},       {5000000LL, 250000LL},       {10000000LL, 500000LL},
    {20000000LL, 1000000LL},     {50000000LL, 2000000LL},     {100000000LL, 5000000LL},
    {200000000LL, 10000000LL},   {500000000LL, 25000000LL},   {1000000000LL, 50000000LL},
    {2000000000LL, 100000000LL}, {5000000000LL, 250000000LL}, {10000000000LL, 500000000LL},
    {INT64_MAX, 1000000000LL},
};
constexpr int kMoneyStepCount = (int)(sizeof(kMoneySteps) / sizeof(kMoneySteps[0]));

// The log lines show amounts in 32 bits, as they always have.
int32_t low32(int64_t value)
{
    return (int32_t)(uint32_t)(uint64_t)value;
}

const char* const kMoreErrorsText = " ... and even more errors, but we'll stop here.";

// amount x factor, where factor is the single-precision 1e-6 or 1e-9: either widened and
// multiplied in double, or multiplied in single precision.
double scaled(int64_t amount, float factor, bool singlePrecision)
{
    if (singlePrecision) return (double)((float)amount * factor);
    return (double)amount * (double)factor;
}

} // namespace

int64_t GetNewMoneyAmount(int64_t amount, int32_t direction)
{
    int i = 0;
    while (i < kMoneyStepCount - 1 && kMoneySteps[i].bound <= amount)
        ++i;
    int64_t step = kMoneySteps[i].step;
    int64_t result;
    if (direction >= 0)
    {
        // Saturate rather than overflow at the top of the range.
        result = amount > INT64_MAX - step ? INT64_MAX : amount + step;
        if (theLogger)
            theLogger->log(LOG_INFO, "GetNewMoneyAmount(%d,%d) going up by %d to %d", low32(amount),
                           direction, low32(step), low32(result));
        return result;
    }
    // Below row 0's bound the amount may be as low as it likes: saturate at the bottom.
    if (i == 0 || amount - step >= kMoneySteps[i - 1].bound)
    {
        result = amount < INT64_MIN + step ? INT64_MIN : amount - step;
        if (theLogger)
            theLogger->log(LOG_INFO, "GetNewMoneyAmount(%d,%d) going down by %d to %d", low32(amount),
                           direction, low32(step), low32(result));
        return result;
    }
    // Crossing into the lower band lands on that band's own grid.
    int64_t lowerBound = kMoneySteps[i - 1].bound;
    int64_t lowerStep = kMoneySteps[i - 1].step;
    result = lowerBound - lowerStep;
    if (theLogger)
        theLogger->log(LOG_INFO, "GetNewMoneyAmount(%d,%d) less than upper bound %d, going down by %d to %d",
                       low32(amount), direction, low32(lowerBound), low32(lowerStep), low32(result));
    return result;
}

void FormatMoney(char* text, size_t size, int64_t amount, bool withDollar, bool shortForm)
{
    MoneyTextStyle style;
    if (shortForm)
    {
        style.million = "mil";
        style.billion = "bil";
    }
    FormatMoneyInStyle(text, size, amount, withDollar, style);
}

void FormatMoneyInStyle(char* text, size_t size, int64_t amount, bool withDollar, const MoneyTextStyle& style)
{
    if (!text || size == 0) return;
    // The magnitude in unsigned arithmetic, so that the most negative amount has one too.
    uint64_t a = amount < 0 ? 0 - (uint64_t)amount : (uint64_t)amount;
    const char* p = withDollar ? "$" : "";
    const char* divider = style.thousandsDivider ? style.thousandsDivider : "";
    const char* million = style.million ? style.million : "";
    const char* billion = style.billion ? style.billion : "";
    const bool single = style.singlePrecision;

    if (a < 1000ULL)
        std::snprintf(text, size, "%s%d", p, (int)amount);
    else if (a < 1000000ULL)
        std::snprintf(text, size, "%s%d%s%3.3d", p, (int)(amount / 1000), divider, (int)(a % 1000));
    else if (a < 10000000ULL)
        std::snprintf(text, size, "%s%3.2f %s", p, scaled(amount, 1e-6f, single), million);
    else if (a < 20000000ULL)
        std::snprintf(text, size, "%s%4.1f %s", p, scaled(amount, 1e-6f, single), million);
    else if (a < 1000000000ULL)
        std::snprintf(text, size, "%s%d %s", p, (int)(amount / 1000000), million);
    else if (a < 10000000000ULL)
        std::snprintf(text, size, "%s%3.2f %s", p, scaled(amount, 1e-9f, single), billion);
    else if (a < 20000000000ULL)
        std::snprintf(text, size, "%s%4.1f %s", p, scaled(amount, 1e-9f, single), billion);
    else
        // Whole billions can pass 32 bits; print them in 64 with the same width.
        std::snprintf(text, size, "%s%5" PRId64 " %s", p, amount / 1000000000, billion);
}

const char* GetMonthName(int month)
{
    if (month < 0 || month > 11) return "????";
    return theStringTable.GetString(SID_Month4Jan + month);
}

void FormatInt64(char* text, size_t size, int64_t value)
{
    if (!text || size == 0) return;
    std::snprintf(text, size, "%" PRId64, value);
}

void ShowErrorCapped(const char* text, int32_t& counter)
{
    if (!text) text = "";
    int32_t cap = theDebugOptions.NUMBER_OF_ERRORS_TO_DISPLAY_ON_SCREEN;
    if (counter < cap)
        platform::showMessageBox(nullptr, text, platform::kMessageBoxError);
    else if (counter == cap)
        platform::showMessageBox(nullptr, kMoreErrorsText, platform::kMessageBoxError);
    if (counter < INT32_MAX) ++counter;
    if (theLogger) theLogger->log(LOG_ERROR, "%s", text);
}

int CompareFourKeys(int32_t a1, int32_t a2, int32_t a3, int32_t a4, int32_t b1, int32_t b2, int32_t b3,
                    int32_t b4)
{
    const int32_t a[4] = {a1, a2, a3, a4};
    const int32_t b[4] = {b1, b2, b3, b4};
    for (int i = 0; i < 4; ++i)
    {
        if (a[i] > b[i]) return 1;
        if (a[i] < b[i]) return -1;
    }
    return 0;
}

char* NewStringCopy(const char* text)
{
    if (!text) return nullptr;
    size_t length = std::strlen(text);
    char* copy = new char[length + 1];
    std::memcpy(copy, text, length + 1);
    return copy;
}
