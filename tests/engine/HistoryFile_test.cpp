// The history file: the line parser's fields and bounds, the reader over LF and CRLF files with
// bad, overlong and out-of-order lines, the lookup by month as the clock asks, and the default
// scenario's file read by the real reader.
#include "engine/HistoryList.h"

#include "tests/support/CaptureLogger.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

struct LineCase
{
    const char* line;
    bool accepted;
    int month = 0;
    int year = 0;
    const char* headline = "";
    const char* body = "";
};

const LineCase kLineCases[] = {
    {"Mar\t1850\t\"Bridge opens\"\tTrains cross the river.", true, 3, 1850, "Bridge opens",
     "Trains cross the river."},
    {"DEC\t1831\theadline\tbody", true, 12, 1831, "headline", "body"},
    {"jan\t2049\th\tb", true, 1, 2049, "h", "b"},
    {"Mar\t1830\th\tb", false},
    {"Mar\t2050\th\tb", false},
    // A run of tabs separates like one; blanks before a field go; a tab after the body ends it.
    {"  May\t\t\t1860\t\t  h\t b\tignored\tmore", true, 5, 1860, "h", "b"},
    // The year is its leading digits.
    {"Jun\t1870abc\th\tb", true, 6, 1870, "h", "b"},
    {"Jun\tabc\th\tb", false},
    {"Jun\t-1870\th\tb", false},
    {"Jun\t99999999999999999999\th\tb", false},
    // Every quote at either end goes; those inside stay.
    {"Jul\t1880\t\"\"say \"hi\"\"\"\t\"b\"", true, 7, 1880, "say \"hi", "b"},
    // A backslash keeps the next character, a tab included, and is dropped.
    {"Aug\t1890\ta\\\tb\\\\c\tbody", true, 8, 1890, "a\tb\\c", "body"},
    {"March\t1850\th\tb", false},
    {"Ma\t1850\th\tb", false},
    {"Mar\t1850\th", false},
    {"Mar\t1850\th\t", false},
    {"Mar 1850 h b", false},
    {"", false},
};

TEST(HistoryEntry, ParseLineTakesFourTabFields)
{
    for (const LineCase& c : kLineCases)
    {
        SCOPED_TRACE(c.line);
        CHistoryEntry entry;
        ASSERT_EQ(entry.ParseLine(c.line), c.accepted);
        if (!c.accepted)
        {
            EXPECT_EQ(entry.GetMonth(), 0);
            continue;
        }
        EXPECT_EQ(entry.GetMonth(), c.month);
        EXPECT_EQ(entry.GetYear(), c.year);
        EXPECT_EQ(entry.GetHeadline(), c.headline);
        EXPECT_EQ(entry.GetBody(), c.body);
    }
    CHistoryEntry entry;
    EXPECT_FALSE(entry.ParseLine(nullptr));
}

std::vector<std::string> Describe(CHistoryList& list)
{
    std::vector<std::string> out;
    for (int i = 0; i < list.getUsedSize(); ++i)
    {
        CHistoryEntry* e = list.GetEntry(i);
        out.push_back(std::to_string(e->GetMonth()) + "/" + std::to_string(e->GetYear()) + " " +
                      e->GetHeadline() + "|" + e->GetBody());
    }
    return out;
}

TEST(HistoryList, ReadsLfAndCrlfFilesAndSkipsBadLines)
{
    const std::string overlong = "Apr\t1851\tlong\t" + std::string(kHistoryLineMax, 'x');
    const std::vector<std::string> lines = {
        "Mar\t1850\t\"One\"\tfirst",
        "not a history line",
        "",
        "Feb\t1830\ttoo\tearly",
        overlong, // skipped whole, and the next line still read
        "Apr\t1851\tTwo\tsecond",
        "Apr\t1851\tThree\tthird\t",
    };
    const std::vector<std::string> expected = {"3/1850 One|first", "4/1851 Two|second", "4/1851 Three|third"};
    TempDir dir;
    for (const char* end : {"\n", "\r\n"})
    {
        SCOPED_TRACE(end[1] ? "CRLF" : "LF");
        std::string text;
        for (const std::string& line : lines)
            text += line + end;
        text.pop_back(); // the last line may lack its end
        if (end[1]) text.pop_back();
        WriteWholeFile(dir.file("history.txt"), text);

        CHistoryList list;
        EXPECT_TRUE(list.ReadFromFile(dir.file("history.txt").c_str(), true));
        EXPECT_EQ(Describe(list), expected);
    }
}

TEST(HistoryList, LongestLineIsTakenWithEitherLineEnd)
{
    std::string line = "Apr\t1851\th\t";
    line += std::string(kHistoryLineMax - line.size(), 'x');
    TempDir dir;
    for (const char* end : {"\n", "\r\n"})
    {
        WriteWholeFile(dir.file("history.txt"), line + end + line + "y" + end);
        CHistoryList list;
        EXPECT_TRUE(list.ReadFromFile(dir.file("history.txt").c_str(), true));
        ASSERT_EQ(list.getUsedSize(), 1) << (end[1] ? "CRLF" : "LF");
        EXPECT_EQ(list.GetEntry(0)->GetBody().size(), (size_t)kHistoryLineMax - 11);
    }
}

TEST(HistoryList, ResetMissingFileAndDateOrder)
{
    TempDir dir;
    WriteWholeFile(dir.file("a.txt"), "Jan\t1840\ta\tA\nFeb\t1840\tb\tB\n");
    WriteWholeFile(dir.file("b.txt"), "Mar\t1840\tc\tC\n");
    WriteWholeFile(dir.file("disorder.txt"), "Jan\t1841\tx\tX\nDec\t1840\ty\tY\nbad\nJan\t1841\tz\tZ\n");

    CHistoryList list;
    ASSERT_TRUE(list.ReadFromFile(dir.file("a.txt").c_str(), true));
    EXPECT_EQ(list.GetEntryFor(1, 1840)->GetHeadline(), "a");

    // Without reset the file is appended and the cursor stays.
    EXPECT_TRUE(list.ReadFromFile(dir.file("b.txt").c_str(), false));
    EXPECT_EQ(Describe(list), (std::vector<std::string>{"1/1840 a|A", "2/1840 b|B", "3/1840 c|C"}));
    EXPECT_EQ(list.GetEntryFor(2, 1840)->GetHeadline(), "b");

    // A file that cannot be opened: the list as it was, after the reset when asked.
    EXPECT_FALSE(list.ReadFromFile(dir.file("missing.txt").c_str(), false));
    EXPECT_EQ(list.getUsedSize(), 3);
    EXPECT_FALSE(list.ReadFromFile(nullptr, false));
    EXPECT_FALSE(list.ReadFromFile(dir.file("missing.txt").c_str(), true));
    EXPECT_EQ(list.getUsedSize(), 0);

    // Reset also returns the cursor to the start.
    ASSERT_TRUE(list.ReadFromFile(dir.file("a.txt").c_str(), false));
    EXPECT_EQ(list.GetEntryFor(1, 1840)->GetHeadline(), "a");
    ASSERT_TRUE(list.ReadFromFile(dir.file("a.txt").c_str(), true));
    EXPECT_EQ(list.GetEntryFor(1, 1840)->GetHeadline(), "a");

    // Entries out of order: every valid line is kept and the read reports false.
    EXPECT_FALSE(list.ReadFromFile(dir.file("disorder.txt").c_str(), true));
    EXPECT_EQ(Describe(list), (std::vector<std::string>{"1/1841 x|X", "12/1840 y|Y", "1/1841 z|Z"}));
}

TEST(HistoryList, GetEntryForWalksForwardOnce)
{
    TempDir dir;
    WriteWholeFile(dir.file("h.txt"), "Mar\t1850\tm1\t.\nMar\t1850\tm2\t.\nMay\t1850\tmay\t.\n"
                                      "Jan\t1851\tjan\t.\nFeb\t1851\tfeb\t.\n");
    CHistoryList list;
    ASSERT_TRUE(list.ReadFromFile(dir.file("h.txt").c_str(), true));

    EXPECT_EQ(list.GetEntryFor(2, 1850), nullptr); // a later entry stops the search
    EXPECT_EQ(list.GetEntryFor(3, 1850)->GetHeadline(), "m1");
    EXPECT_EQ(list.GetEntryFor(3, 1850)->GetHeadline(), "m2");
    EXPECT_EQ(list.GetEntryFor(3, 1850), nullptr);
    EXPECT_EQ(list.GetEntryFor(4, 1850), nullptr);
    EXPECT_EQ(list.GetEntryFor(5, 1850)->GetHeadline(), "may");
    // Asking for February 1851 passes January for good.
    EXPECT_EQ(list.GetEntryFor(2, 1851)->GetHeadline(), "feb");
    EXPECT_EQ(list.GetEntryFor(1, 1851), nullptr);
    EXPECT_EQ(list.GetEntryFor(12, 2049), nullptr);
}

// The shipped file: every line is a valid entry, in date order, and a game from the first year
// to the last that asks month by month, as the clock does, meets every entry once.
TEST(HistoryList, DefaultScenarioFile)
{
    const std::string path = std::string(VELMARCH_SOURCE_DIR) + "/data/Scenario/na_standard.txt";
    ScopedCaptureLogger log;
    CHistoryList list;
    ASSERT_TRUE(list.ReadFromFile(path.c_str(), true));
    for (const CapturedLine& line : log->lines())
        EXPECT_GT(line.level, LOG_WARNING) << line.text;

    const std::string text = ReadWholeFile(path);
    int lines = 0;
    for (size_t at = 0; (at = text.find('\n', at)) != std::string::npos; ++at)
        ++lines;
    EXPECT_EQ(text.back(), '\n');
    EXPECT_EQ(list.getUsedSize(), lines);
    EXPECT_GE(lines, 60);
    EXPECT_LE(lines, 130);

    const CHistoryEntry* first = list.GetEntry(0);
    const CHistoryEntry* last = list.GetEntry(list.getUsedSize() - 1);
    EXPECT_EQ(first->GetYear(), 1831);
    EXPECT_GE(last->GetYear(), 2030);
    EXPECT_LE(last->GetYear(), 2040);

    int met = 0;
    for (int year = kHistoryFirstYear; year <= kHistoryLastYear; ++year)
        for (int month = 1; month <= 12; ++month)
            for (const CHistoryEntry* e; (e = list.GetEntryFor(month, year)) != nullptr; ++met)
            {
                EXPECT_FALSE(e->GetHeadline().empty());
                EXPECT_FALSE(e->GetBody().empty());
                EXPECT_EQ(e->GetHeadline().find('"'), std::string::npos);
            }
    EXPECT_EQ(met, list.getUsedSize());
}

} // namespace
