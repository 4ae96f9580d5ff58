// The ini reader: in-place parsing that keeps repeated keys and untrimmed text, the typed queries
// with their result codes, and texts that end or break in awkward places.
#include "lib/VaspIniFile.h"

#include "tests/support/CaptureLogger.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

namespace
{

// Runs ini texts through CVaspIniFile and checks the answers of its queries. The IniText tests
// share one text, kDebugText, which each of them opens in a fresh reader, while the other tests
// bring their own buffers or temporary files. A lookup takes two steps: FindSection turns a name
// into an index, then that index with a key name or a pair index picks the value. Both indexes
// count from 0, and -1 means not found. Adding or removing a pair under [Debug] changes the
// expected count of 20 and can shift the pair indexes.
const char kDebugText[] = "Orphan=1\n"
                          "; a comment line\n"
                          "[Debug]\n"
                          "A=1\n"
                          "a=2\n"
                          "Key = 5\n"
                          "Abc=12abc\n"
                          "Empty=\n"
                          "More=12 more\n"
                          "NegZero=-0\n"
                          "Neg=-42\n"
                          "Plus=+5\n"
                          "Hex=0x10\n"
                          "Tabbed=\t7\t\n"
                          "Dash=-\n"
                          "Big=4294967297\n"
                          "Min32=-2147483648\n"
                          "Over32=2147483648\n"
                          "Big64=18446744073709551617\n"
                          "Min64=-9223372036854775808\n"
                          "Yes=Yes\n"
                          "On=on\n"
                          "  NoEquals\n"
                          "[Broken\n"
                          "X=9\n";

class IniText : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The size leaves out the literal's closing NUL, so the reader gets just the bytes of the
        // text.
        ASSERT_EQ(ini.OpenFromBuffer(kDebugText, sizeof(kDebugText) - 1), INI_OK);
        debug = ini.FindSection("debug");
        // [Debug] is section 0 although a pair stands before it. A failed assertion here keeps the
        // test body from running with a bad index.
        ASSERT_EQ(debug, 0);
    }
    CVaspIniFile ini;
    int debug = -1;
};

TEST_F(IniText, RepeatedKeysAreKeptAndTheFirstIsFound)
{
    // Key lookup ignores case, so both spellings stop at pair 0, while the stored name of pair 1
    // keeps its own lower case.
    EXPECT_EQ(ini.FindKey(debug, "A"), 0);
    EXPECT_EQ(ini.FindKey(debug, "a"), 0);
    EXPECT_EQ(ini.CountKeys(debug, "a"), 2);
    EXPECT_EQ(ini.GetIntValue(debug, "a", 0), 1);
    std::string name;
    EXPECT_EQ(ini.GetKeyName(debug, 1, name), INI_OK);
    EXPECT_EQ(name, "a");
    EXPECT_EQ(ini.GetStringValueAt(debug, 1, "x"), "2");
    // The pair before the first section is dropped.
    EXPECT_EQ(ini.FindSection("Orphan"), -1);
    // The twenty include both spellings of A and the line without '='. X is not among them,
    // because the unclosed [Broken line already starts the next section.
    EXPECT_EQ(ini.GetKeyCount(debug), 20);
}

TEST_F(IniText, KeysAndValuesAreNotTrimmed)
{
    // The blank before '=' belongs to the key, so "Key" is missing and the default 7 comes back.
    EXPECT_EQ(ini.GetIntValue(debug, "Key", 7), 7);
    int pair = ini.FindKey(debug, "Key ");
    ASSERT_GE(pair, 0);
    int32_t v = 0;
    // The number parser skips the leading blank of " 5" by itself; the string query below still
    // returns it.
    EXPECT_EQ(ini.GetInt(debug, pair, v), INI_OK);
    EXPECT_EQ(v, 5);
    EXPECT_EQ(ini.GetStringValueAt(debug, pair, ""), " 5");
    // A line without '=' is a key with an empty value; its leading blanks were skipped.
    EXPECT_EQ(ini.GetStringValue(debug, "NoEquals", "d"), "");
    std::string s = "old";
    // An empty value is a successful read that overwrites the old string, unlike a missing key,
    // which leaves it alone.
    EXPECT_EQ(ini.GetStringByKey(debug, "Empty", s), INI_OK);
    EXPECT_EQ(s, "");
}

TEST_F(IniText, IntegerParsing)
{
    // Digits may be followed by a blank or a tab but not by a letter: "12 more" gives 12, "12abc"
    // is refused. A plus sign, a hex prefix and a lone dash are refused too. Values too large for
    // 32 bits wrap instead of failing: 4294967297 is 2^32 + 1 and reads as 1, and 2147483648 is
    // 2^31 and reads as INT32_MIN.
    struct Case
    {
        const char* key;
        int code;
        int32_t value;
    } cases[] = {
        {"Abc", INI_BAD_VALUE, 99},    {"Empty", INI_BAD_VALUE, 99},
        {"More", INI_OK, 12},          {"NegZero", INI_OK, 0},
        {"Neg", INI_OK, -42},          {"Plus", INI_BAD_VALUE, 99},
        {"Hex", INI_BAD_VALUE, 99},    {"Tabbed", INI_OK, 7},
        {"Dash", INI_BAD_VALUE, 99},   {"Big", INI_OK, 1},
        {"Min32", INI_OK, INT32_MIN},  {"Over32", INI_OK, INT32_MIN},
        {"Missing", INI_BAD_PAIR, 99}, {"Yes", INI_BAD_VALUE, 99},
    };
    for (const Case& c : cases)
    {
        int32_t v = 99; // stays when the read fails
        EXPECT_EQ(ini.GetIntByKey(debug, c.key, v), c.code) << c.key;
        EXPECT_EQ(v, c.value) << c.key;
        // With 99 as the default as well, the value form must give the same number as the
        // out-parameter form in every row, failed reads included.
        EXPECT_EQ(ini.GetIntValue(debug, c.key, 99), c.value) << c.key;
    }
    int64_t w = 0;
    EXPECT_EQ(ini.GetInt64ByKey(debug, "Big", w), INI_OK);
    EXPECT_EQ(w, 4294967297ll);
    // The 64-bit read wraps in the same way: the text is 2^64 + 1, so 1 remains.
    EXPECT_EQ(ini.GetInt64ByKey(debug, "Big64", w), INI_OK);
    EXPECT_EQ(w, 1);
    EXPECT_EQ(ini.GetInt64ByKey(debug, "Min64", w), INI_OK);
    EXPECT_EQ(w, INT64_MIN);
    w = 5;
    EXPECT_EQ(ini.GetInt64ByKey(debug, "Abc", w), INI_BAD_VALUE);
    EXPECT_EQ(w, 5);
}

TEST(IniBool, WordsAndTheWarning)
{
    const char text[] = "[B]\nv1=1\nv2=TRUE\nv3=Yes\nv4=y\nv5=t\nv6=0\nv7=False\nv8=NO\nv9=n\nv10=F\n"
                        "on=on\nspaced= yes\nempty=\npercent=%s%n\n";
    CVaspIniFile ini;
    ASSERT_EQ(ini.OpenFromBuffer(text, sizeof(text) - 1), INI_OK);
    ScopedCaptureLogger log;
    for (int i = 1; i <= 10; ++i)
    {
        std::string key = "v" + std::to_string(i);
        // Starts as the opposite of the expected answer, so a read that reports success without
        // storing anything is caught.
        bool b = i > 5;
        EXPECT_EQ(ini.GetBoolByKey(0, key.c_str(), b), INI_OK) << key;
        EXPECT_EQ(b, i <= 5) << key;
    }
    EXPECT_TRUE(log->lines().empty());

    bool b = true;
    EXPECT_EQ(ini.GetBoolByKey(0, "on", b), INI_BAD_VALUE);
    EXPECT_TRUE(b);
    ASSERT_EQ(log->lines().size(), 1u);
    EXPECT_EQ(log->lines()[0].level, LOG_WARNING);
    EXPECT_EQ(log->lines()[0].text, "CVaspIniFile::GetBool unable to parse string on");

    // Values are compared whole: a blank is not trimmed. Outside text is never a format.
    EXPECT_EQ(ini.GetBoolWithDefault(0, "spaced", b, false), INI_BAD_VALUE);
    EXPECT_FALSE(b);
    EXPECT_EQ(ini.GetBoolValue(0, "empty", true), true);
    EXPECT_FALSE(ini.GetBoolValue(0, "percent", false));
    // The message carries the value, not the key, and its percent signs arrive unchanged.
    EXPECT_TRUE(log->contains("unable to parse string %s%n"));
    // A missing key is not worth a warning.
    log->clear();
    EXPECT_TRUE(ini.GetBoolValue(0, "missing", true));
    EXPECT_TRUE(log->lines().empty());
}

TEST_F(IniText, SectionWithoutClosingBracketRunsToTheLineEnd)
{
    // Without a ']' the name is the rest of the line, "Broken", and the next line's X=9 becomes
    // its only pair.
    int broken = ini.FindSection("BROKEN");
    ASSERT_EQ(broken, 1);
    EXPECT_EQ(ini.GetKeyCount(broken), 1);
    EXPECT_EQ(ini.GetIntValue(broken, "x", 0), 9);
}

TEST_F(IniText, ResultCodesOfEveryFamily)
{
    std::string s = "keep";
    int32_t i = 3;
    int64_t l = 4;
    bool b = true;
    // Bad section, bad pair, missing key.
    EXPECT_EQ(ini.GetKeyName(7, 0, s), INI_BAD_SECTION);
    EXPECT_EQ(ini.GetKeyName(-1, 0, s), INI_BAD_SECTION);
    // The section has 20 pairs, so 19 is the last valid index and 20 is the first one refused.
    EXPECT_EQ(ini.GetKeyName(debug, 20, s), INI_BAD_PAIR);
    EXPECT_EQ(ini.GetKeyName(debug, -1, s), INI_BAD_PAIR);
    EXPECT_EQ(ini.GetString(7, 0, s), INI_BAD_SECTION);
    EXPECT_EQ(ini.GetInt(debug, 99, i), INI_BAD_PAIR);
    EXPECT_EQ(ini.GetInt64(7, 0, l), INI_BAD_SECTION);
    EXPECT_EQ(ini.GetBool(debug, 99, b), INI_BAD_PAIR);
    EXPECT_EQ(ini.GetStringByKey(debug, "nope", s), INI_BAD_PAIR);
    EXPECT_EQ(ini.GetStringByKey(debug, nullptr, s), INI_BAD_PAIR);
    EXPECT_EQ(ini.GetIntByKey(7, "A", i), INI_BAD_SECTION);
    // None of the failed reads above may have touched its out-parameter.
    EXPECT_EQ(s, "keep");
    EXPECT_EQ(i, 3);
    EXPECT_EQ(l, 4);
    EXPECT_TRUE(b);
    EXPECT_EQ(ini.FindKey(7, "A"), -1);
    EXPECT_EQ(ini.GetKeyCount(7), 0);
    EXPECT_EQ(ini.CountKeys(7, "A"), 0);
    EXPECT_EQ(ini.FindSection(nullptr), -1);

    // The preset-default forms set the out-parameter before they look.
    EXPECT_EQ(ini.GetIntWithDefault(debug, "nope", i, 11), INI_BAD_PAIR);
    EXPECT_EQ(i, 11);
    // The key exists here but its text is no number; the default stays in place and the code tells
    // this case from a missing key.
    EXPECT_EQ(ini.GetIntWithDefault(debug, "Abc", i, 12), INI_BAD_VALUE);
    EXPECT_EQ(i, 12);
    EXPECT_EQ(ini.GetStringWithDefault(debug, "nope", s, "def"), INI_BAD_PAIR);
    EXPECT_EQ(s, "def");
    EXPECT_EQ(ini.GetStringWithDefault(debug, "A", s, "def"), INI_OK);
    EXPECT_EQ(s, "1");
    // A null default is accepted and comes back as an empty string.
    EXPECT_EQ(ini.GetStringValue(debug, "nope", nullptr), "");
    EXPECT_EQ(ini.GetStringValueAt(debug, 99, "d"), "d");

    // Closed, every query answers "not open".
    ini.Close();
    EXPECT_FALSE(ini.IsOpen());
    EXPECT_EQ(ini.FindSection("Debug"), -1);
    EXPECT_EQ(ini.FindKey(0, "A"), -1);
    EXPECT_EQ(ini.GetKeyCount(0), 0);
    EXPECT_EQ(ini.CountKeys(0, "A"), 0);
    // Section 0 was valid until Close, so the answer must be INI_NOT_OPEN and not INI_BAD_SECTION.
    EXPECT_EQ(ini.GetKeyName(0, 0, s), INI_NOT_OPEN);
    EXPECT_EQ(ini.GetInt(0, 0, i), INI_NOT_OPEN);
    EXPECT_EQ(ini.GetInt64(0, 0, l), INI_NOT_OPEN);
    EXPECT_EQ(ini.GetBool(0, 0, b), INI_NOT_OPEN);
    EXPECT_EQ(ini.GetString(0, 0, s), INI_NOT_OPEN);
    EXPECT_EQ(ini.GetIntByKey(0, "A", i), INI_NOT_OPEN);
    EXPECT_EQ(ini.GetIntValue(0, "A", 8), 8);
    EXPECT_EQ(ini.GetStringValueAt(0, 0, "z"), "z");
}

// Texts that end or break where a careless scan would run on.
TEST(IniRobust, AwkwardEndsAndBytes)
{
    struct Case
    {
        // A std::string with an explicit length can carry a NUL inside the text; built from a
        // plain literal it would end there.
        std::string text;
        int sections;
        const char* key; // looked up in the last section
        // An empty value here also fits an absent key, because the lookup below uses an empty
        // default.
        const char* value;
    } cases[] = {
        {"[S]\nA=1", 1, "A", "1"},                      // no final line break
        {"[S]\nA=1\n[", 2, "A", ""},                    // '[' as the very last byte
        {std::string("[S]\nA=1\0B=2", 11), 1, "B", ""}, // the text ends at a NUL
        {std::string("[S]\nA=\0", 7), 1, "A", ""},
        {"[S]\nA=", 1, "A", ""},
        {"[S]\nA", 1, "A", ""},
        {"[S]\n;", 1, "A", ""},
        {"[S", 1, "A", ""},
        {"[]\n=v", 1, "", "v"},                             // an empty section name and key
        {"[S] trailing\n", 1, "trailing", ""},              // text after ']' is a key of its own
        {"[S]\r\nA=1\r\r\nB=2\r", 1, "B", "2"},             // carriage returns end lines
        {"\xff\xfe\n[\x80]\n\x01=\x7f", 1, "\x01", "\x7f"}, // bytes outside ASCII
    };
    for (const Case& c : cases)
    {
        CVaspIniFile ini;
        ASSERT_EQ(ini.OpenFromBuffer(c.text.data(), c.text.size()), INI_OK) << c.text;
        int last = c.sections - 1;
        std::string name;
        // A section may have no pairs, so only INI_BAD_SECTION counts as a failure. Together with
        // the next check this fixes the section count: with two sections, index 1 is accepted and
        // index 2 refused.
        EXPECT_EQ(ini.GetKeyName(last, 0, name) != INI_BAD_SECTION, true) << c.text;
        EXPECT_EQ(ini.GetKeyName(c.sections, 0, name), INI_BAD_SECTION) << c.text;
        EXPECT_EQ(ini.GetStringValue(last, c.key, ""), c.value) << c.text;
    }
    CVaspIniFile ini;
    EXPECT_EQ(ini.OpenFromBuffer("", 0), INI_EMPTY);
    // A null buffer counts as empty even when a length is given with it.
    EXPECT_EQ(ini.OpenFromBuffer(nullptr, 4), INI_EMPTY);
    EXPECT_FALSE(ini.IsOpen());
}

TEST(IniFile, OpenCodesAndLineEndings)
{
    TempDir dir;
    CVaspIniFile ini;
    EXPECT_EQ(ini.Open(dir.file("missing.ini").c_str()), INI_CANT_OPEN);
    EXPECT_FALSE(ini.IsOpen());
    EXPECT_EQ(ini.Open(dir.path().c_str()), INI_CANT_OPEN); // a folder is not a file
    EXPECT_EQ(ini.Open(nullptr), INI_CANT_OPEN);

    WriteWholeFile(dir.file("empty.ini"), "");
    EXPECT_EQ(ini.Open(dir.file("empty.ini").c_str()), INI_EMPTY);
    EXPECT_FALSE(ini.IsOpen());

    // Both line-ending bytes must stay out of the values, so File reads as "log.txt" exactly.
    WriteWholeFile(dir.file("Game.INI"), "[Logging]\r\nFile=log.txt\r\n; note\r\nLevel = 2\r\n\r\n"
                                         "[Network]\r\nPort=2300\r\nPort=2301\r\n");
    // The path goes through the resolver: backslashes, any case.
    std::string windowsName = dir.path() + "\\game.ini";
    ASSERT_EQ(ini.Open(windowsName.c_str()), INI_OK);
    EXPECT_TRUE(ini.IsOpen());
    int logging = ini.FindSection("LOGGING");
    EXPECT_EQ(ini.GetStringValue(logging, "File", ""), "log.txt");
    // "Level = 2" is stored under "Level " with its blank, hence the odd key.
    EXPECT_EQ(ini.GetIntValue(logging, "Level ", 0), 2);
    int network = ini.FindSection("network");
    EXPECT_EQ(ini.GetKeyCount(network), 2);
    EXPECT_EQ(ini.GetStringValueAt(network, 1, ""), "2301");

    // Opening again replaces what was read.
    WriteWholeFile(dir.file("other.ini"), "[Only]\nk=v\n");
    ASSERT_EQ(ini.Open(dir.file("other.ini").c_str()), INI_OK);
    EXPECT_EQ(ini.FindSection("Logging"), -1);
    EXPECT_EQ(ini.GetStringValue(ini.FindSection("only"), "K", ""), "v");
    // A failed open leaves the reader closed.
    EXPECT_EQ(ini.Open(dir.file("missing.ini").c_str()), INI_CANT_OPEN);
    EXPECT_FALSE(ini.IsOpen());
    EXPECT_EQ(ini.FindSection("Only"), -1);
}

} // namespace
