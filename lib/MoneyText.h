// Small shared services: the display text of money, the short month names, 64-bit integers as
// text, the grid on which money amounts step up and down, the capped error boxes, a four-key
// comparison and a string copy. The wall-clock time in seconds is CurrentTime of TimeSource.h.
#pragma once

#include "lib/TimeSource.h"

#include <cstddef>
#include <cstdint>

// Room enough for any money or integer text.
constexpr size_t kMoneyTextSize = 64;

// The next amount on the stepping grid: up for a direction of 0 or more, down otherwise.
int64_t GetNewMoneyAmount(int64_t amount, int32_t direction);

// "$1,500", "$1.50 million", "$2.50 bil" ...; the dollar sign when withDollar, "mil" and "bil"
// for shortForm. The text is cut to size.
void FormatMoney(char* text, size_t size, int64_t amount, bool withDollar, bool shortForm);
template <size_t N> void FormatMoney(char (&text)[N], int64_t amount, bool withDollar, bool shortForm)
{
    FormatMoney(text, N, amount, withDollar, shortForm);
}

// The words of a money text and how its decimal bands round: the library's text widens the
// single-precision factor and multiplies in double, the query front's multiplies in single
// precision throughout.
struct MoneyTextStyle
{
    const char* thousandsDivider = ",";
    const char* million = "million";
    const char* billion = "billion";
    bool singlePrecision = false;
};
// The bands of FormatMoney in the given words; null words count as empty.
void FormatMoneyInStyle(char* text, size_t size, int64_t amount, bool withDollar,
                        const MoneyTextStyle& style);

// The short name of months 0 to 11 from the string table; "????" for any other value.
const char* GetMonthName(int month);

// The value in decimal.
void FormatInt64(char* text, size_t size, int64_t value);
template <size_t N> void FormatInt64(char (&text)[N], int64_t value)
{
    FormatInt64(text, N, value);
}

// Shows the text in a message box while the counter is below the cap of on-screen errors, a
// closing note when it reaches the cap, nothing after; always logs the text and counts it.
void ShowErrorCapped(const char* text, int32_t& counter);

// 1, -1 or 0 comparing (a1, a2, a3, a4) with (b1, b2, b3, b4) in that order.
int CompareFourKeys(int32_t a1, int32_t a2, int32_t a3, int32_t a4, int32_t b1, int32_t b2, int32_t b3,
                    int32_t b4);

// A copy on the heap (free with delete[]); null for null.
char* NewStringCopy(const char* text);
