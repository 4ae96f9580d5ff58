// The string table and string sets: loading strings.tbl (variants, keys in any case, escapes, line
// ends, the logged bad lines, file errors), the fallbacks, the compiled-in keys, the set's picks
// and its reading of quoted-text lines from other data files.
#include "lib/StringTable.h"

#include "platform/MessageBox.h"
#include "tests/support/CaptureLogger.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

namespace
{

std::vector<std::string> s_boxes;
// Title and text are joined with a bar so that one string comparison checks both.
void recordBox(const char* title, const char* text)
{
    s_boxes.push_back(std::string(title) + "|" + text);
}

class StringTableTest : public ::testing::Test
{
protected:
    // Each call overwrites the same file but leaves the table alone, so texts from successive
    // loads add up until Clear. The path is returned because the logged warnings quote it.
    std::string load(const std::string& text)
    {
        const std::string path = dir.file("strings.tbl");
        WriteWholeFile(path, text);
        EXPECT_TRUE(table.LoadStringTable(path.c_str()));
        return path;
    }

    TempDir dir;
    ScopedCaptureLogger log;
    H_CStringTable table;
};

TEST_F(StringTableTest, RepeatedKeysAreVariantsPickedFromTheUIStream)
{
    // The two keys differ only in case, so both lines go to one id and become its two variants.
    load("TickerLoanDue = Your loan is due.\ntickerloandue = The bank calls in the loan.\n");
    CRandomGenerator ui("UI");
    ui.Seed(99);
    table.SetRandomStream(&ui);
    // With a fixed seed the 40 picks are the same on each run. A set drops the repeats, so the
    // check is that both variants turn up, whatever their order.
    std::set<std::string> seen;
    for (int i = 0; i < 40; ++i)
        seen.insert(table.GetString(SID_TickerLoanDue));
    EXPECT_EQ(seen, (std::set<std::string>{"Your loan is due.", "The bank calls in the loan."}));
    // Each GetString on a key with variants costs exactly one draw; GetFirstString costs none, as
    // the unchanged count further down shows.
    EXPECT_EQ(ui.getDrawCount(), 40);
    EXPECT_STREQ(table.GetFirstString(SID_TickerLoanDue), "Your loan is due.");

    // A key without variants shows its own name, and draws nothing.
    EXPECT_STREQ(table.GetString(SID_TickerLoanRepay), "TickerLoanRepay");
    EXPECT_STREQ(table.GetFirstString(SID_TickerLoanRepay), "TickerLoanRepay");
    EXPECT_EQ(ui.getDrawCount(), 40);

    table.SetRandomStream(nullptr);
    // Null brings back a default stream: the same object on each call, distinct from the one set
    // before, and marked as shared.
    EXPECT_EQ(&table.GetRandomStream(), &table.GetRandomStream());
    EXPECT_NE(&table.GetRandomStream(), &ui);
    EXPECT_TRUE(table.GetRandomStream().isShared());

    // A second load adds variants; after a clear only the new file's texts are left.
    load("TickerLoanRepay = Repaid.\n");
    EXPECT_STREQ(table.GetFirstString(SID_TickerLoanDue), "Your loan is due.");
    table.Clear();
    EXPECT_STREQ(table.GetFirstString(SID_TickerLoanDue), "TickerLoanDue");
    load("TickerLoanDue = Pay up.\n");
    EXPECT_STREQ(table.GetString(SID_TickerLoanDue), "Pay up.");
    EXPECT_STREQ(table.GetFirstString(SID_TickerLoanRepay), "TickerLoanRepay");
}

TEST_F(StringTableTest, KeysValuesEscapesAndLineEnds)
{
    // Each line tests one reading rule. Blanks around the key and before the value are dropped,
    // and so is a carriage return at the line's end. In the file the escapes are single
    // backslashes: \n and \r both give a newline, \t a tab, a doubled backslash one backslash, and
    // an unknown escape such as \q just its letter.
    load("// MBOk = a comment\r\n"
         "\r\n"
         "  MBOk \t=   OK  \r\n"
         "MBYES=Line one\\nLine two\\r\\tend\\\\\\q\n"
         "MBNo = a = b\n"
         "And=and\n"
         "MBCancel=last line without an end");
    EXPECT_STREQ(table.GetFirstString(SID_MBOk), "OK  "); // trailing blanks stay
    EXPECT_STREQ(table.GetFirstString(SID_MBYes), "Line one\nLine two\n\tend\\q");
    // Only the first equals sign splits the line; later ones belong to the value.
    EXPECT_STREQ(table.GetFirstString(SID_MBNo), "a = b");
    EXPECT_STREQ(table.GetFirstString(SID_And), "and");
    EXPECT_STREQ(table.GetFirstString(SID_MBCancel), "last line without an end");
    EXPECT_TRUE(log->lines().empty());
}

TEST_F(StringTableTest, BadLinesAreLoggedWithTheirNumbersAndTheLoadGoesOn)
{
    const std::string path = load("// header\n"
                                  "\n"
                                  "NoSuchKey = text\n"
                                  "MBOk =   \n"
                                  "MBOk = \\\n"
                                  "just words\n"
                                  "= no key\n"
                                  "MBYes = Yes\n");
    const std::vector<CapturedLine> lines = log->lines();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0].text, "Unknown string type NoSuchKey on line 3 of " + path);
    EXPECT_EQ(lines[1].text, "Empty string on line 4 of " + path);
    EXPECT_EQ(lines[2].text, "Empty string on line 5 of " + path);
    EXPECT_EQ(lines[3].text, "Invalid line (6) in " + path + ": just words");
    // The key before the equals sign is empty, which leaves two spaces in a row in the message.
    EXPECT_EQ(lines[4].text, "Unknown string type  on line 7 of " + path);
    for (const CapturedLine& l : lines)
        EXPECT_EQ(l.level, LOG_WARNING);
    // Both MBOk lines were rejected, so the key has no variant and falls back to its own name.
    EXPECT_STREQ(table.GetString(SID_MBOk), "MBOk");
    EXPECT_STREQ(table.GetString(SID_MBYes), "Yes");
}

TEST_F(StringTableTest, ALongLineLoadsWhole)
{
    // Far longer than a typical fixed line buffer, so a reader that worked in pieces would split
    // the value or lose the MBYes line after it.
    const std::string value(200000, 'x');
    load("MBOk = " + value + "\nMBYes = y\n");
    EXPECT_EQ(table.GetFirstString(SID_MBOk), value);
    EXPECT_STREQ(table.GetFirstString(SID_MBYes), "y");
}

TEST_F(StringTableTest, AFileErrorIsShownAndLoggedAndKeyNamesStand)
{
    platform::setMessageBoxLogHook(recordBox);
    s_boxes.clear();
    const std::string missing = dir.file("missing.tbl");
    // A load that fails still returns true: the error is reported by box and log, and the table
    // stays usable through its key names.
    EXPECT_TRUE(table.LoadStringTable(missing.c_str()));
    // A directory opens but cannot be read.
    EXPECT_TRUE(table.LoadStringTable(dir.path().c_str()));
    // Removed before the checks, because a failing ASSERT leaves the test at once and would
    // otherwise keep the hook installed.
    platform::setMessageBoxLogHook(nullptr);

    EXPECT_EQ(s_boxes, (std::vector<std::string>(2, "Initialization Error|Error reading string table")));
    ASSERT_EQ(log->lines().size(), 2u);
    EXPECT_EQ(log->lines()[0].text, "Error reading string file " + missing);
    EXPECT_EQ(log->lines()[0].level, LOG_ERROR);
    EXPECT_EQ(log->lines()[1].text, "Error reading string file " + dir.path());
    EXPECT_STREQ(table.GetString(SID_MBNoDualInstance), "MBNoDualInstance");
}

TEST_F(StringTableTest, UnknownAndReservedIdsGiveTheFallback)
{
    // Every line of the file tries a reserved id's neighbours and a made-up name for it.
    load("MBContinue = c\nMBOk = o\nReserved = r\n");
    // -1 and 873 lie just outside the table, and the two large values far outside. The other five
    // are reserved: they are inside the range but have no key name, so they get the same fallback.
    for (int id : {-1, 873, 1, 530, 559, 563, 848, 100000, -100000})
    {
        EXPECT_STREQ(table.GetString(id), "UNKNOWN_STRING_TYPE") << id;
        EXPECT_STREQ(table.GetFirstString(id), "UNKNOWN_STRING_TYPE") << id;
        EXPECT_EQ(table.GetKeyName(id), nullptr) << id;
    }
    // 529 and 531 enclose the reserved id 530, so a loader that skipped the gap would put these
    // texts one id off.
    EXPECT_STREQ(table.GetString(529), "c");
    EXPECT_STREQ(table.GetString(531), "o");
}

TEST(StringTableKeys, TheCompiledInList)
{
    H_CStringTable table;
    int named = 0;
    // Looking each name up again must give back its own id. If two entries shared a name, at least
    // one of them would come back with the other's id.
    for (int id = 0; id < SID_COUNT; ++id)
        if (const char* key = table.GetKeyName(id))
        {
            ++named;
            EXPECT_EQ(table.FindStringId(key), id) << key; // names are unique, ignoring case
        }
    EXPECT_EQ(SID_COUNT, 873);
    // 873 ids less the five reserved ones (1, 530, 559, 563 and 848) leave 868 names.
    EXPECT_EQ(named, 868);

    struct Anchor
    {
        int id;
        const char* key;
    };
    // Most anchors sit right beside a reserved id, such as 2 after 1, 560 after 559 and 849 after
    // 848. An entry added to or dropped from the list shifts the ids behind it and shows up here.
    for (const Anchor& a :
         {Anchor{SID_AboutVersionNormal, "AboutVersionNormal"}, Anchor{2, "AboutVersionTooltip"},
          Anchor{SID_MonthMayLong, "MonthMayLong"}, Anchor{529, "MBContinue"}, Anchor{531, "MBOk"},
          Anchor{560, "MBJoinFailedUnknown"}, Anchor{564, "MBSplashNetworkConnectFailed"},
          Anchor{605, "MBNoDualInstance"}, Anchor{797, "ScenarioDiffuculty"}, Anchor{849, "SetBookmark0"},
          Anchor{872, "MBHallOfFameClear"}})
        EXPECT_STREQ(table.GetKeyName(a.id), a.key) << a.id;
    EXPECT_EQ(SID_MBNoDualInstance, 605);
    EXPECT_EQ(table.FindStringId("mbnodualinstance"), 605);
    EXPECT_EQ(table.FindStringId("STEAM"), SID_steam);
    // -1 is the answer for an unknown, an empty and a null name alike.
    EXPECT_EQ(table.FindStringId("NoSuchKey"), -1);
    EXPECT_EQ(table.FindStringId(""), -1);
    EXPECT_EQ(table.FindStringId(nullptr), -1);
}

TEST(StringSet, AddGetReserveClear)
{
    StringSet set;
    EXPECT_EQ(set.get(0), nullptr);
    for (int i = 0; i < 6; ++i)
        set.add(("t" + std::to_string(i)).c_str());
    EXPECT_EQ(set.getCount(), 6);
    // The sixth text goes past the first block of five, so the capacity becomes 10.
    EXPECT_EQ(set.getCapacity(), 10); // grows five at a time
    EXPECT_STREQ(set.get(5), "t5");
    EXPECT_EQ(set.get(6), nullptr);
    EXPECT_EQ(set.get(-1), nullptr);

    const char* kept = set.get(2);
    set.reserve(4); // never shrinks
    EXPECT_EQ(set.getCapacity(), 10);
    set.reserve(64);
    EXPECT_EQ(set.getCapacity(), 64);
    EXPECT_EQ(set.get(2), kept); // the texts themselves do not move
    // Reading a text with get does not mark it as used.
    EXPECT_FALSE(set.isUsed(5));

    // The copy holds its own texts, so it still answers after the source is cleared. Clearing
    // gives up the capacity as well as the count.
    StringSet copy(set);
    set.clear();
    EXPECT_EQ(set.getCount(), 0);
    EXPECT_EQ(set.getCapacity(), 0);
    EXPECT_EQ(set.get(0), nullptr);
    EXPECT_STREQ(copy.get(5), "t5");
    StringSet moved(std::move(copy));
    EXPECT_EQ(moved.getCount(), 6);
    EXPECT_EQ(copy.getCount(), 0);
}

TEST(StringSet, PickAndPickUnused)
{
    // Two generators with the same name and seed yield the same numbers, so the twin predicts each
    // index that the set draws from the stream. They stay in step only while both make the same
    // draws.
    CRandomGenerator stream("UI"), twin("UI");
    stream.Seed(4);
    twin.Seed(4);
    StringSet set;
    // Picking from an empty set returns null before any draw, so the twin needs no matching call.
    EXPECT_EQ(set.pick(stream), nullptr);
    EXPECT_EQ(stream.getDrawCount(), 0);

    set.add("a");
    set.add("b");
    set.add("c");
    // The range includes both ends: 0 to 2 covers the three texts.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(set.pick(stream), set.get(twin.Random(0, 2, "twin")));

    // Each text once, starting at the drawn index and wrapping round; then null.
    std::set<std::string> seen;
    // Both generators have made ten draws by now, so the twin's eleventh foretells where the first
    // pickUnused begins its search.
    const int start = twin.Random(0, 2, "twin");
    const char* first = set.pickUnused(stream);
    EXPECT_EQ(first, set.get(start));
    seen.insert(first);
    for (int i = 0; i < 2; ++i)
    {
        const char* t = set.pickUnused(stream);
        ASSERT_NE(t, nullptr);
        seen.insert(t);
    }
    EXPECT_EQ(seen.size(), 3u);
    EXPECT_TRUE(set.isUsed(0) && set.isUsed(1) && set.isUsed(2));
    EXPECT_EQ(set.pickUnused(stream), nullptr);
    // Ten calls to pick and four to pickUnused make 14; the last one draws too, although it finds
    // every text used and returns null.
    EXPECT_EQ(stream.getDrawCount(), 14);

    // An empty set still makes its draw; 0 to -1 spans the whole 32-bit range, which yields 0
    // without stepping the generator.
    StringSet empty;
    const uint32_t state = stream.getState();
    EXPECT_EQ(empty.pickUnused(stream), nullptr);
    EXPECT_EQ(stream.getState(), state);
}

// One row: a line of the file, the texts the set must hold after reading it, and whether a
// malformed-line warning is due.
struct SetLine
{
    const char* line;
    std::vector<std::string> texts;
    bool warned;
};

TEST(StringSet, ReadsOneLineOfQuotedTextsEachCall)
{
    // A line holds a word, a count and then quoted texts. The count is an upper limit: with 2, the
    // third text of the List row is ignored. A missing or unreadable count gives an empty set
    // without a warning, while a negative count, or one larger than the texts present, warns and
    // keeps what could be read.
    const std::vector<SetLine> cases = {
        {"Words 3 \"alpha\" \"beta\" \"gamma\"", {"alpha", "beta", "gamma"}, false},
        {"   List\t2 \"a b\" \"c\" \"ignored\"", {"a b", "c"}, false},
        {"W1 2 \"x\" \"y\"", {"x", "y"}, false}, // a digit in the word moves the start, harmlessly here
        {"Words 1 \"crlf\"\r", {"crlf"}, false},
        {"Words 2 \"a\"\"b\"", {"a", "b"}, false},
        {"Words 1 \"\"", {""}, false},
        {"Words 0 \"a\"", {}, false},
        {"Words", {}, false},
        {"", {}, false},
        {"Words x \"a\"", {}, false},
        {"Words 3 \"a\" \"b\"", {"a", "b"}, true},           // fewer texts than the count
        {"Words 2 \"a\" \"unclosed", {"a"}, true},           // no closing quote
        {"Words -4 \"a\"", {}, true},                        // negative count
        {"Words 99999999999 \"a\" \"b\"", {"a", "b"}, true}, // huge count
        {"A1\"x\" 1 \"y\"", {" 1 "}, false}, // the start follows the word's digit: taken literally
    };
    TempDir dir;
    std::string text;
    // All rows share one file and are read in order, so a call that took more or less than its own
    // line would upset the rows after it.
    for (const SetLine& c : cases)
        text += std::string(c.line) + "\n";
    text += "Words 1 \"last line, no end\"";
    const std::string path = dir.file("list.txt");
    WriteWholeFile(path, text);

    ScopedCaptureLogger log;
    // Binary mode keeps the carriage return of the "crlf" row; text mode on Windows would strip it
    // before the reader saw it.
    std::FILE* file = std::fopen(path.c_str(), "rb");
    ASSERT_NE(file, nullptr);
    StringSet set;
    // The first row's expected texts leave this one out, which shows that a read replaces the
    // contents instead of adding to them.
    set.add("replaced");
    for (const SetLine& c : cases)
    {
        // Emptied for each row, so the count below covers this one read.
        log->clear();
        // 0 means that a line was consumed, even an empty or malformed one; -1 is kept for the end
        // of the file and for a null file.
        ASSERT_EQ(set.readFromFile(file), 0) << c.line;
        std::vector<std::string> got;
        for (int i = 0; i < set.getCount(); ++i)
            got.push_back(set.get(i));
        EXPECT_EQ(got, c.texts) << c.line;
        EXPECT_EQ(log->count("Malformed string set line"), c.warned ? 1 : 0) << c.line;
    }
    // A last line without a line end still counts as a line; only the call after it reports the
    // end.
    EXPECT_EQ(set.readFromFile(file), 0);
    EXPECT_STREQ(set.get(0), "last line, no end");
    EXPECT_EQ(set.readFromFile(file), -1);
    EXPECT_EQ(set.getCount(), 1); // the end of the file leaves the set as it was
    std::fclose(file);
    EXPECT_EQ(set.readFromFile(nullptr), -1);
}

} // namespace
