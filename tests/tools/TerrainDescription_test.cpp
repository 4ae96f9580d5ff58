// The terrain description reader: what a good file gives, and that every malformed file is
// reported with the line at fault instead of anything worse.
#include "tools/datakit/TerrainDescription.h"
#include "tools/datakit/TerrainTypes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>

namespace
{

// Packs the accepted edge cases into one text: a comment line, a trailing comment, a blank line,
// one CRLF ending, a quoted name with a space, the largest 32-bit seed, points outside the 40 by
// 24 map, and border ids 127 and 0. The tests below rely on its line numbers and shape order, so
// an inserted line shifts the expected line of the coast.
const char kGood[] = "# a small map\n"
                     "format 1\n"
                     "seed 4294967295\n"
                     "size 40 24   # width, height\n"
                     "\n"
                     "coast name=\"The Mainland\" rough=2\n"
                     "  2,2 38,2\r\n"
                     "  38,22 2,22\n"
                     "end\n"
                     "lake water=shallow\n"
                     "  -5,-5 2000,-5 10,10\n"
                     "end\n"
                     "mountains height=3 width=9\n"
                     "  30,4 32,12,3 31,20\n"
                     "end\n"
                     "border id=127 international\n"
                     "  3,16 37,16\n"
                     "end\n"
                     "border region id=0\n"
                     "  1,1 2,2\n"
                     "end\n";

// Parses from memory, so no file is needed; on false, the error holds the reason and the line.
bool parse(const std::string& text, TerrainDescription& out, Diagnostic& error)
{
    // The fixed name is what the message format test expects in front of the line number.
    return parseTerrainDescription(text, "test.terrain", out, error);
}

} // namespace

TEST(TerrainDescription, ReadsAGoodFile)
{
    TerrainDescription d;
    Diagnostic error;
    ASSERT_TRUE(parse(kGood, d, error)) << error.format();
    EXPECT_EQ(d.format, 1);
    EXPECT_EQ(d.seed, 4294967295u);
    EXPECT_EQ(d.width, 40);
    EXPECT_EQ(d.height, 24);
    ASSERT_EQ(d.shapes.size(), 5u);

    const TerrainShape& coast = d.shapes[0];
    EXPECT_EQ(coast.kind, ShapeKind::coast);
    EXPECT_EQ(coast.line, 6);
    EXPECT_EQ(coast.name, "The Mainland");
    EXPECT_EQ(coast.rough, 2);
    ASSERT_EQ(coast.points.size(), 4u);
    // The points of a shape run on across lines, so index 2 is the first point of the second line,
    // 38,22, read after a line that ended in CRLF.
    EXPECT_EQ(coast.points[2].x, 38);
    EXPECT_EQ(coast.points[2].y, 22);

    EXPECT_EQ(d.shapes[1].water, TERRAIN_TYPE_SHALLOW);
    // Coordinates may lie off the map; 2000 is accepted here, while 2001 is refused among the
    // malformed cases.
    EXPECT_EQ(d.shapes[1].points[0].x, -5);
    EXPECT_EQ(d.shapes[1].points[1].x, 2000);

    const TerrainShape& range = d.shapes[2];
    EXPECT_EQ(range.height, 3);
    EXPECT_EQ(range.width, 9);
    // A point without a third number gets -1, which keeps it apart from one with its own width,
    // such as 32,12,3.
    EXPECT_EQ(range.points[0].width, -1);
    EXPECT_EQ(range.points[1].width, 3);

    EXPECT_EQ(d.shapes[3].borderId, 127);
    EXPECT_TRUE(d.shapes[3].international);
    EXPECT_EQ(d.shapes[4].borderId, 0);
    EXPECT_FALSE(d.shapes[4].international);
}

TEST(TerrainDescription, MalformedFilesNameTheLine)
{
    const std::string head = "format 1\nseed 1\nsize 10 10\n"; // lines 1 to 3
    struct Case
    {
        std::string text;
        int line;
        const char* fragment;
    };
    const Case cases[] = {
        {"", 0, "no 'format 1'"},
        {"seed 1\n", 1, "first statement must be 'format 1'"},
        {"format 2\n", 1, "format 2 is not known"},
        {"format 1\nformat 1\n", 2, "given twice"},
        {"format 1\nsize 10 10\n", 2, "no 'seed'"},
        {"format 1\nseed 1\n", 2, "no 'size'"},
        {"format 1\nseed 4294967296\n", 2, "seed N"},
        {"format 1\nseed -1\n", 2, "seed N"},
        {"format 1\nseed 1\nsize 0 10\n", 3, "1 to 1000"},
        {"format 1\nseed 1\nsize 10 1001\n", 3, "1 to 1000"},
        {"format 1\nseed 1\nsize 10\n", 3, "size WIDTH HEIGHT"},
        {"format 1\nseed 1\nsize 10 1O\n", 3, "size WIDTH HEIGHT"},
        {"format 1\nseed 1\ncoast\n", 3, "must come before the first shape"},
        {head + "forrest\n", 4, "unknown statement 'forrest'"},
        {head + "1,1 2,2\n", 4, "points outside a shape"},
        {head + "end\n", 4, "'end' without a shape"},
        {head + "coast\n0,0 5,0 5,5\nend\nseed 2\n", 7, "must come before the first shape"},
        {head + "coast\n0,0 5,0\nend\n", 6, "at least 3 points"},
        {head + "river\n0,0\nend\n", 6, "at least 2 points"},
        {head + "coast\n0,0 5,0 5,5\n", 4, "'coast' has no 'end'"},
        {head + "coast\n0,0 5,0 5,5\nforest\n0,0 1,1 2,2\nend\n", 6, "started on line 4 has no 'end'"},
        {head + "coast\n0,0 5,0 5 5\nend\n", 5, "'5' is not a point"},
        {head + "coast\n0,0 5,0,3 5,5\nend\n", 5, "'5,0,3' is not a point"},
        {head + "river\n0,0 5,0,3,1\nend\n", 5, "is not a point"},
        {head + "river\n0,0 5,0,0\nend\n", 5, "width must be 1..50"},
        {head + "coast\n0,0 5,x 5,5\nend\n", 5, "whole numbers"},
        {head + "coast\n0,0 2001,0 5,5\nend\n", 5, "whole numbers"},
        {head + "coast\n0,0 99999999999999999999,0 5,5\nend\n", 5, "whole numbers"},
        {head + "coast\n0,0 5,0 5,5\nend now\n", 6, "nothing may follow"},
        {head + "coast rough=9\n", 4, "rough must be 0..8"},
        {head + "coast width=2\n", 4, "'width' is not an option of coast"},
        {head + "coast name=\"open\n", 4, "unterminated quote"},
        {head + "coast international\n", 4, "not an option of coast"},
        {head + "lake water=deep\n", 4, "water must be"},
        {head + "river rough=1\n", 4, "'rough' is not an option of river"},
        {head + "river width=51\n", 4, "width must be 1..50"},
        {head + "mountains width=3\n", 4, "need height"},
        {head + "mountains height=4\n", 4, "height must be 1, 2 or 3"},
        {head + "border international\n", 4, "needs id"},
        {head + "border id=128 region\n", 4, "0..127"},
        {head + "border id=3\n", 4, "'international' or 'region'"},
        {head + "border id=3 region international\n", 4, "either"},
        {head + "coast\n" + std::string(70000, ' ') + "\n", 5, "longer than 65536"},
    };
    for (const Case& c : cases)
    {
        // Made anew for each case, so that nothing left from an earlier failure can satisfy the
        // checks.
        TerrainDescription d;
        Diagnostic error;
        EXPECT_FALSE(parse(c.text, d, error)) << c.text;
        EXPECT_EQ(error.line, c.line) << c.text << " -> " << error.text;
        EXPECT_NE(error.text.find(c.fragment), std::string::npos) << c.text << " -> " << error.text;
        EXPECT_EQ(error.severity, Diagnostic::error);
    }
}

TEST(TerrainDescription, MessagesReadLikeACompilers)
{
    TerrainDescription d;
    Diagnostic error;
    // An assertion, since the formatted message means nothing if the parse succeeded.
    ASSERT_FALSE(parse("format 1\nseed 1\nsize 10 10\nforrest\n", d, error));
    EXPECT_EQ(error.format(), "test.terrain:4: error: unknown statement 'forrest'");
}

TEST(TerrainDescription, ShapeAndPointLimitsHold)
{
    std::string text = "format 1\nseed 1\nsize 10 10\ncoast\n";
    for (int line = 0; line < 201; ++line)
    {
        for (int i = 0; i < 1000; ++i)
            text += "1,1 ";
        text += "\n";
    }
    text += "end\n";
    TerrainDescription d;
    Diagnostic error;
    EXPECT_FALSE(parse(text, d, error));
    EXPECT_NE(error.text.find("more than 200000 points"), std::string::npos);
    EXPECT_EQ(error.line, 205);

    text = "format 1\nseed 1\nsize 10 10\n";
    // One shape more than the limit, each with the two points a border needs, so that the count
    // alone is at fault.
    for (int i = 0; i < 10001; ++i)
        text += "border id=1 region\n0,0 1,1\nend\n";
    EXPECT_FALSE(parse(text, d, error));
    EXPECT_NE(error.text.find("more than 10000 shapes"), std::string::npos);
}

TEST(TerrainDescription, MangledFilesNeverCrash)
{
    // Deterministic damage to a good file: cut it anywhere, flip bytes, splice in noise. Each
    // parse either succeeds or names a line inside the file.
    const std::string good = kGood;
    // The fixed start makes each run damage the text in the same way, so a failing round can be
    // repeated.
    uint32_t state = 12345;
    auto next = [&state]()
    {
        // Unsigned arithmetic wraps modulo 2^32, which is well defined; a signed state would
        // overflow.
        state = state * 1103515245u + 12345u;
        // The low bits of such a generator repeat after short periods, so the lowest eight are
        // dropped before callers take small remainders.
        return state >> 8;
    };
    const char noise[] = "0123456789,-=\"# \n\r\tendcoastx";
    for (int round = 0; round < 3000; ++round)
    {
        // Each round starts from the undamaged text; only the one to four edits within a round
        // pile up.
        std::string text = good;
        const int edits = 1 + (int)(next() % 4);
        for (int e = 0; e < edits; ++e)
        {
            // The position may equal the size: cutting there changes nothing, inserting appends,
            // and the overwrite checks for it. The added one also avoids a remainder by zero once
            // a cut has emptied the text.
            const size_t at = next() % (text.size() + 1);
            switch (next() % 3)
            {
            case 0:
                text.resize(at);
                break;
            case 1:
                // The size less one leaves out the terminating zero of the array; the characters
                // are ones the format uses, so the damage often stays close to valid syntax.
                if (at < text.size()) text[at] = noise[next() % (sizeof noise - 1)];
                break;
            default:
                // Any byte value can go in here, zero and those above 127 included.
                text.insert(at, 1, (char)(next() % 256));
                break;
            }
        }
        TerrainDescription d;
        Diagnostic error;
        if (!parse(text, d, error))
        {
            // One more than the newlines, to count a last line that has no newline.
            const int lines = 1 + (int)std::count(text.begin(), text.end(), '\n');
            // Zero is allowed because an error may belong to no line, as with an empty text.
            EXPECT_GE(error.line, 0);
            EXPECT_LE(error.line, lines) << text;
            EXPECT_FALSE(error.text.empty());
        }
    }
}

TEST(TerrainDescription, MissingFileIsAnError)
{
    TerrainDescription d;
    Diagnostic error;
    EXPECT_FALSE(loadTerrainDescription("/nonexistent/none.terrain", d, error));
    // The error carries the path as given, though no line was ever read.
    EXPECT_EQ(error.file, "/nonexistent/none.terrain");
    EXPECT_NE(error.text.find("cannot open"), std::string::npos);
}
