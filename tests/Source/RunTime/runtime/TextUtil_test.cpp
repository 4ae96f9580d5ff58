// Escapes and the tokenizer.
#include "Source/RunTime/runtime/TextUtil.h"

#include <gtest/gtest.h>

namespace
{

TEST(TextUtil, UnescapeString)
{
    // Both the \n and \r escapes become a newline, an unknown escape such as \q loses its
    // backslash, and a lone backslash at the end is dropped.
    struct Case
    {
        std::string in, out;
    } cases[] = {
        {"two\\nlines", "two\nlines"},
        {"cr\\rtoo", "cr\ntoo"},
        {"a\\tb", "a\tb"},
        {"back\\\\slash", "back\\slash"},
        {"\\q\\\"", "q\""},
        {"end\\", "end"},
        {"", ""},
        {"plain", "plain"},
    };
    for (const Case& c : cases)
    {
        std::string s = c.in;
        EXPECT_EQ(UnescapeString(s), c.out) << c.in;
        // The char* overload edits its argument in place, so it gets a writable copy; 64 bytes
        // hold the longest case.
        char buf[64];
        std::snprintf(buf, sizeof(buf), "%s", c.in.c_str());
        EXPECT_STREQ(UnescapeString(buf), c.out.c_str()) << c.in;
    }
}

TEST(TextUtil, GetNextTokenCutsFieldsOffTheSource)
{
    std::string source = "  a\\,b,c";
    std::string token = "untouched";
    // The escaped comma belongs to the token and the bare one ends it, so the source is cut to
    // what follows the second comma.
    ASSERT_TRUE(GetNextToken(source, token, ","));
    EXPECT_EQ(token, "a,b");
    EXPECT_EQ(source, "c");
    ASSERT_TRUE(GetNextToken(source, token, ","));
    EXPECT_EQ(token, "c");
    EXPECT_EQ(source, "");
    token = "kept";
    EXPECT_FALSE(GetNextToken(source, token, ","));
    EXPECT_EQ(token, "kept");

    // Tabs: a run of them separates like one, since leading white space is skipped.
    std::string line = "Jun\t\t1869\tGolden spike \t";
    std::vector<std::string> fields;
    while (GetNextToken(line, token, "\t"))
        fields.push_back(token);
    // Skipping applies to leading white space, so the blank before the last tab stays in the
    // field.
    EXPECT_EQ(fields, (std::vector<std::string>{"Jun", "1869", "Golden spike "}));

    std::string blank = "   \t ";
    EXPECT_FALSE(GetNextToken(blank, token, ","));
}

} // namespace
