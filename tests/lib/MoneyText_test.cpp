// Money texts at every band edge (with the single-precision rounding that the display has always
// had), money steps with their log lines, month names from the string table and in the event
// log, the capped error boxes, and the small helpers.
#include "lib/MoneyText.h"

#include "lib/DebugOptions.h"
#include "lib/Logger.h"
#include "lib/StringTable.h"
#include "platform/MessageBox.h"
#include "tests/support/CaptureLogger.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

namespace
{

TEST(FormatMoney, EveryBandAndItsEdges)
{
    struct Case
    {
        int64_t amount;
        bool dollar;
        bool shortForm;
        const char* expected;
    };
    // The band comes from the whole amount before any rounding, so 9,999,999 still prints with two
    // decimals and rounds up to 10.00, while 10,000,000 moves on to one decimal. Whole-number
    // bands cut the rest off instead: 999,999,999 gives 999 million. From 20 billion up the number
    // is padded to five places, sign included, hence the spaces in the 20 billion rows.
    const Case cases[] = {
        {0, true, false, "$0"},
        {999, true, false, "$999"},
        {-999, true, false, "$-999"},
        {1000, true, false, "$1,000"},
        {-1000, true, false, "$-1,000"},
        {1005, false, false, "1,005"},
        {123456, true, false, "$123,456"},
        {-12345, true, false, "$-12,345"},
        {999999, true, false, "$999,999"},
        {1000000, true, false, "$1.00 million"},
        {1500000, true, false, "$1.50 million"},
        {-1500000, true, true, "$-1.50 mil"},
        // The widened float constant is a little below 1e-6: 1.235 million shows as 1.23.
        {1235000, true, false, "$1.23 million"},
        {9999999, true, false, "$10.00 million"},
        {10000000, true, false, "$10.0 million"},
        {15000000, true, false, "$15.0 million"},
        {19999999, true, false, "$20.0 million"},
        {20000000, true, false, "$20 million"},
        {250000000, true, false, "$250 million"},
        {-250000000, false, true, "-250 mil"},
        {999999999, true, false, "$999 million"},
        {1000000000, true, false, "$1.00 billion"},
        {1235000000, true, false, "$1.23 billion"},
        {2500000000LL, true, true, "$2.50 bil"},
        {-2500000000LL, true, false, "$-2.50 billion"},
        {9999999999LL, true, false, "$10.00 billion"},
        {10000000000LL, true, false, "$10.0 billion"},
        {19999999999LL, true, false, "$20.0 billion"},
        {20000000000LL, true, false, "$   20 billion"},
        {-20000000000LL, false, true, "  -20 bil"},
        // Whole billions beyond 32 bits, and the one amount whose magnitude does not fit.
        {INT64_MAX, true, false, "$9223372036 billion"},
        {INT64_MIN, true, true, "$-9223372036 bil"},
    };
    for (const Case& c : cases)
    {
        char text[kMoneyTextSize];
        FormatMoney(text, c.amount, c.dollar, c.shortForm);
        EXPECT_STREQ(text, c.expected) << "amount " << c.amount;
    }

    // Room for five characters and the terminator. No length is passed, so FormatMoney has to take
    // it from the array's type.
    char small[6];
    FormatMoney(small, 123456, true, false);
    EXPECT_STREQ(small, "$123,"); // cut to the buffer, terminated
}

TEST(GetNewMoneyAmount, StepsOnTheGridOfEachBand)
{
    struct Case
    {
        int64_t amount;
        int32_t direction;
        int64_t expected;
        // Searched for as a part of the logged line, which lets the last two rows give only its
        // tail.
        const char* logLine;
    };
    // Only the sign of the direction counts: zero and above go up, below zero goes down, and -5
    // still makes a single step. The step is added to the amount as it stands, so 499999 becomes
    // 524999 and is not snapped to a multiple. On a band's lower edge a step down uses the smaller
    // step of the band beneath: 200000 goes to 190000, from where one step up leads back to
    // 200000.
    const Case cases[] = {
        {190000, 1, 200000, "GetNewMoneyAmount(190000,1) going up by 10000 to 200000"},
        {200000, -1, 190000,
         "GetNewMoneyAmount(200000,-1) less than upper bound 200000, going down by 10000 to 190000"},
        {250000, -1, 225000, "GetNewMoneyAmount(250000,-1) going down by 25000 to 225000"},
        {499999, 0, 524999, "GetNewMoneyAmount(499999,0) going up by 25000 to 524999"},
        {500000, 1, 550000, "GetNewMoneyAmount(500000,1) going up by 50000 to 550000"},
        {0, -5, -10000, "GetNewMoneyAmount(0,-5) going down by 10000 to -10000"},
        {1100000, -1, 1000000, "GetNewMoneyAmount(1100000,-1) going down by 100000 to 1000000"},
        {1000000, -1, 950000,
         "GetNewMoneyAmount(1000000,-1) less than upper bound 1000000, going down by 50000 to 950000"},
        // The last row, and log lines that show only the low 32 bits.
        {10000000000LL, 1, 11000000000LL,
         "GetNewMoneyAmount(1410065408,1) going up by 1000000000 to -1884901888"},
        {10000000000LL, -1, 9500000000LL,
         "GetNewMoneyAmount(1410065408,-1) less than upper bound 1410065408, going down by 500000000 to "
         "910065408"},
        // The ends of the range saturate instead of wrapping.
        {INT64_MAX, 1, INT64_MAX, "going up by 1000000000 to -1"},
        {INT64_MIN + 5, -1, INT64_MIN, "going down by 10000 to 0"},
    };
    for (const Case& c : cases)
    {
        // A new capture for each case, so the count of one line below covers this call alone.
        ScopedCaptureLogger log;
        EXPECT_EQ(GetNewMoneyAmount(c.amount, c.direction), c.expected) << "amount " << c.amount;
        ASSERT_EQ(log->lines().size(), 1u);
        EXPECT_EQ(log->lines()[0].level, LOG_INFO);
        EXPECT_NE(log->lines()[0].text.find(c.logLine), std::string::npos) << log->lines()[0].text;
    }
}

TEST(MonthNames, FromTheStringTableAndInTheEventLog)
{
    TempDir dir;
    const char* const names[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                   "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::string table;
    // The keys are Month4Jan to Month4Dec. The x added to each text proves that a name was looked
    // up in the table and is not just the tail of its key.
    for (int m = 0; m < 12; ++m)
        table += std::string("Month4") + names[m] + " = " + names[m] + "x\n";
    WriteWholeFile(dir.file("strings.tbl"), table);
    {
        ScopedCaptureLogger quiet;
        theStringTable.Clear(); // these texts alone
        theStringTable.LoadStringTable(dir.file("strings.tbl").c_str());
    }
    for (int m = 0; m < 12; ++m)
        EXPECT_EQ(std::string(GetMonthName(m)), std::string(names[m]) + "x");
    EXPECT_STREQ(GetMonthName(12), "????");
    EXPECT_STREQ(GetMonthName(-1), "????");

    // The event log names its months through the same function.
    struct FixedTime : TimeSource
    {
        // 5 * 1440 + 11 * 120 + 3 is 8523: five years of 1440, then month index 11 of 120 each,
        // with 3 left over. The expected log line shows this as 1805 and December's text from the
        // table.
        uint32_t GetGameTime() override { return 5 * 1440 + 11 * 120 + 3; }
    } time;
    SetTimeSource(&time);
    // With no source of its own set, the event log must still print the table's text, Decx.
    EventLogger::SetMonthNameSource(nullptr);
    {
        EventLogger events(dir.file("events.txt").c_str());
        events.log(LOG_INFO, "Flood in %s", "Tyne");
    }
    // The time source is a local object, so the global pointer to it has to be cleared before this
    // test returns.
    SetTimeSource(nullptr);
    EXPECT_EQ(ReadWholeFile(dir.file("events.txt")), "1805       Decx Flood in Tyne\n");
}

// The hook is a plain function and cannot capture a test's locals, so the box texts are gathered
// in a global that the test clears first.
std::vector<std::string> g_boxes;
void recordBox(const char*, const char* text)
{
    g_boxes.push_back(text);
}

TEST(ShowErrorCapped, ShowsUpToTheCapThenOneClosingBox)
{
    ScopedCaptureLogger log;
    DebugOptions saved = theDebugOptions;
    theDebugOptions.NUMBER_OF_ERRORS_TO_DISPLAY_ON_SCREEN = 5;
    g_boxes.clear();
    platform::setMessageBoxLogHook(recordBox);

    int32_t counter = 0;
    std::vector<std::string> texts;
    // Seven errors against a cap of five: calls 1 to 5 show their own text, call 6 shows the
    // closing box and call 7 shows nothing, yet the counter still reaches 7. The %s in each text
    // would be expanded if a text were ever used as a format.
    for (int i = 1; i <= 7; ++i)
        texts.push_back("City " + std::to_string(i) + " overlaps %s");
    for (const std::string& text : texts)
        ShowErrorCapped(text.c_str(), counter);

    // The hook and the options are global and are put back before the checks, because a failing
    // ASSERT_EQ leaves the test at once.
    platform::setMessageBoxLogHook(nullptr);
    theDebugOptions = saved;

    EXPECT_EQ(counter, 7);
    std::vector<std::string> expectedBoxes(texts.begin(), texts.begin() + 5);
    expectedBoxes.push_back(" ... and even more errors, but we'll stop here.");
    EXPECT_EQ(g_boxes, expectedBoxes);
    // Every error is logged at level 1, word for word (never as a format).
    ASSERT_EQ(log->lines().size(), 7u);
    for (size_t i = 0; i < texts.size(); ++i)
    {
        EXPECT_EQ(log->lines()[i].level, LOG_ERROR);
        EXPECT_EQ(log->lines()[i].text, texts[i]);
    }
}

TEST(SmallHelpers, CompareFourKeysInt64TextAndStringCopy)
{
    EXPECT_EQ(CompareFourKeys(1, 0, 0, 29, 1, 0, 0, 29), 0);
    EXPECT_EQ(CompareFourKeys(1, 0, 0, 30, 1, 0, 0, 29), 1);
    EXPECT_EQ(CompareFourKeys(1, 0, 0, 99, 1, 0, 1, 0), -1); // an earlier key decides
    EXPECT_EQ(CompareFourKeys(2, -5, -5, -5, 1, 9, 9, 9), 1);
    EXPECT_EQ(CompareFourKeys(-1, 0, 0, 0, 0, 0, 0, 0), -1); // signed
    // The difference of these two does not fit in 32 bits, so a comparison by subtraction would
    // get the sign wrong here.
    EXPECT_EQ(CompareFourKeys(INT32_MIN, 0, 0, 0, INT32_MAX, 0, 0, 0), -1);

    char text[24];
    FormatInt64(text, INT64_MIN);
    EXPECT_STREQ(text, "-9223372036854775808");
    FormatInt64(text, 1234567890123LL);
    EXPECT_STREQ(text, "1234567890123");
    char small[4];
    FormatInt64(small, 123456);
    EXPECT_STREQ(small, "123");

    const char* original = "North & South Line";
    char* copy = NewStringCopy(original);
    ASSERT_NE(copy, nullptr);
    EXPECT_NE(copy, original);
    EXPECT_STREQ(copy, original);
    // The copy belongs to the caller and was made as an array, so it is released with delete[].
    delete[] copy;
    EXPECT_EQ(NewStringCopy(nullptr), nullptr);
}

} // namespace
