// The bitmap font against records written by the data kit's writer: its fields and glyph offsets,
// the character map, glyph rectangles, kerning, line breaking, forged counts, and the font array
// that the objects' font index reaches.
#include "Source/RunTime/runtime/Font.h"

#include "Source/RunTime/runtime/WexelList.h"
#include "platform/File.h"
#include "tests/Source/RunTime/runtime/FontTestScene.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
constexpr int kRoom = 10; // the uniform font's glyph width: room for n characters is n x kRoom

// The record bytes of a file without blocks: its header (100 bytes) and scene record (64) come first.
constexpr size_t kFirstRecordOffset = 164;

using Kern = WexFontFields::Kern;

std::string PointText(const H_CPoint& p)
{
    return "(" + std::to_string(p.x) + "," + std::to_string(p.y) + ")";
}

// A font read straight from its payload, without a scene.
struct PayloadFont
{
    explicit PayloadFont(const WexFontFields& fields)
    {
        WexWriter writer;
        platform::MemFile file(writer.fontPayload(fields));
        loaded = font.LoadData(&file);
        if (loaded == RT_SUCCESS) font.SetRTData();
    }
    H_CRTFont font;
    int loaded = -1;
};
} // namespace

// ---------------------------------------------------------------------------------------------
// The character map: every code of the printable ranges of code page 1252 in order, the rest none.

TEST(FontGlyphMap, RangesCoverTheCodePageInOrder)
{
    struct Range
    {
        unsigned first, last;
        int firstGlyph, count;
    };
    const Range ranges[] = {
        {0x20, 0x7E, 0, 95},  {0x82, 0x8C, 95, 11},  {0x91, 0x9C, 106, 12},
        {0x9F, 0x9F, 118, 1}, {0xA1, 0xFF, 119, 95},
    };
    int counts[5] = {};
    int none = 0;
    std::vector<int> glyphUses(kMaxFontGlyphs, 0);
    for (unsigned code = 0; code < 256; ++code)
    {
        const uint8_t glyph = GetFontGlyphIndex(static_cast<unsigned char>(code));
        if (glyph == kNoGlyph)
        {
            ++none;
            continue;
        }
        ASSERT_LT(glyph, kFullFontGlyphs) << code;
        ++glyphUses[glyph];
        int in = -1;
        for (int r = 0; r < 5; ++r)
            if (code >= ranges[r].first && code <= ranges[r].last) in = r;
        ASSERT_GE(in, 0) << "code " << code << " has glyph " << int(glyph) << " outside the printable ranges";
        ++counts[in];
        // Glyphs follow the codes within a range.
        if (code > ranges[in].first)
        {
            EXPECT_EQ(glyph, GetFontGlyphIndex(static_cast<unsigned char>(code - 1)) + 1);
        }
    }
    for (int r = 0; r < 5; ++r)
    {
        EXPECT_EQ(counts[r], ranges[r].count) << r;
        EXPECT_EQ(GetFontGlyphIndex(static_cast<unsigned char>(ranges[r].first)), ranges[r].firstGlyph) << r;
        EXPECT_EQ(GetFontGlyphIndex(static_cast<unsigned char>(ranges[r].last)),
                  ranges[r].firstGlyph + ranges[r].count - 1)
            << r;
    }
    EXPECT_EQ(none, 256 - kFullFontGlyphs);
    for (unsigned code : {0x00u, 0x1Fu, 0x7Fu, 0x80u, 0x81u, 0x8Du, 0x90u, 0x9Du, 0x9Eu, 0xA0u})
        EXPECT_EQ(GetFontGlyphIndex(static_cast<unsigned char>(code)), kNoGlyph) << code;
    for (int g = 0; g < kFullFontGlyphs; ++g)
        EXPECT_EQ(glyphUses[g], 1) << "glyph " << g;
}

// ---------------------------------------------------------------------------------------------
// Loading

TEST_F(FontSceneTest, LoadsItsFieldsAndPlacesTheGlyphsSideBySide)
{
    WexFontFields fields = ThreeGlyphFont();
    fields.reservedA = 0xA1A2A3A4;
    fields.reservedB = 0xB1B2B3B4;
    fields.topOffset = 2;
    fields.lineSpacing = 11;
    fields.imageIndex = 4;
    fields.kerning = {{' ', '!', -1}};
    H_CRTFont* font = LoadFont(fields);
    ASSERT_NE(font, nullptr);

    EXPECT_EQ(font->GetFontName(), "Three");
    EXPECT_EQ(font->GetGlyphCount(), 3);
    EXPECT_EQ(font->GetImageIndex(), 4);
    EXPECT_EQ(font->GetGlyphHeight(), 9);
    EXPECT_EQ(font->GetTopOffset(), 2);
    EXPECT_EQ(font->GetLineSpacing(), 11);
    EXPECT_EQ(font->GetKerningPairCount(), 1);
    EXPECT_EQ(font->GetKerning(' ', '!'), -1);
    EXPECT_EQ(font->GetColorCount(), 2);
    EXPECT_TRUE(font->HasColorTable());
    EXPECT_EQ(font->GetFontIndex(), 0);
    EXPECT_EQ(font->LoadImages(), 0);

    // Each glyph starts where the ones before it end.
    const int expectedX[] = {0, 3, 8};
    const int expectedWidth[] = {3, 5, 7};
    for (int g = 0; g < 3; ++g)
    {
        EXPECT_EQ(font->GetGlyphX(g), expectedX[g]) << g;
        EXPECT_EQ(font->GetGlyphWidth(g), expectedWidth[g]) << g;
    }

    uint8_t rgb[3] = {1, 2, 3};
    font->GetColorRGB(1, rgb);
    EXPECT_EQ(std::vector<uint8_t>(rgb, rgb + 3), (std::vector<uint8_t>{40, 50, 60}));
    for (int color : {2, -1})
    {
        uint8_t untouched[3] = {7, 7, 7};
        font->GetColorRGB(color, untouched);
        EXPECT_EQ(std::vector<uint8_t>(untouched, untouched + 3), (std::vector<uint8_t>{7, 7, 7})) << color;
    }
}

TEST(FontPayload, GlyphCountsAboveTheTablesFailAndForgedCountsAreCut)
{
    struct Case
    {
        const char* name;
        WexFontFields fields;
        int loaded;
        int glyphs, kerningPairs, colors;
        bool table;
    };
    auto with = [](WexFontFields f, auto change)
    {
        change(f);
        return f;
    };
    const WexFontFields base = UniformFont(kRoom);
    const std::vector<Case> cases = {
        {"215 glyphs fill the tables",
         with(base, [](WexFontFields& f) { f.widths.assign(kMaxFontGlyphs, 2); }), RT_SUCCESS, kMaxFontGlyphs,
         0, 1, false},
        {"216 glyphs", with(base, [](WexFontFields& f) { f.widths.assign(kMaxFontGlyphs + 1, 2); }),
         RT_SHORT_PAYLOAD, 0, 0, 1, false},
        // Offsets computed up to this count would write far past the font.
        {"100000 glyphs claimed", with(base, [](WexFontFields& f) { f.glyphCountField = 100000; }),
         RT_SHORT_PAYLOAD, 0, 0, 1, false},
        {"kerning count beyond the bytes",
         with(base,
              [](WexFontFields& f)
              {
                  f.kerning = {{'A', 'v', -3}, {'T', 'o', -2}};
                  f.kerningCountField = 1000;
              }),
         RT_SUCCESS, kFullFontGlyphs, 2, 1, false},
        {"glyph count beyond the bytes",
         with(base,
              [](WexFontFields& f)
              {
                  f.widths.assign(3, 4);
                  f.glyphCountField = 10;
              }),
         RT_SUCCESS, 3, 0, 1, false},
        {"negative kerning count", with(base, [](WexFontFields& f) { f.kerningCountField = -4; }), RT_SUCCESS,
         kFullFontGlyphs, 0, 1, false},
        {"colour count beyond the bytes",
         with(base,
              [](WexFontFields& f)
              {
                  f.colors = {{1, 2, 3}, {4, 5, 6}};
                  f.colorCountField = 10;
              }),
         RT_SUCCESS, kFullFontGlyphs, 0, 2, true},
        // Extra pairs claimed eat the colour table: two of its bytes are left, no whole colour.
        {"kerning count eating the colours",
         with(base,
              [](WexFontFields& f)
              {
                  f.kerning = {{'A', 'v', -3}, {'T', 'o', -2}};
                  f.kerningCountField = 5;
                  f.colors = {{1, 2, 3}, {4, 5, 6}};
              }),
         RT_SUCCESS, kFullFontGlyphs, 3, 0, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        PayloadFont loaded(c.fields);
        H_CRTFont& font = loaded.font;
        ASSERT_EQ(loaded.loaded, c.loaded);
        if (c.loaded != RT_SUCCESS) continue;
        EXPECT_EQ(font.GetGlyphCount(), c.glyphs);
        EXPECT_EQ(font.GetKerningPairCount(), c.kerningPairs);
        EXPECT_EQ(font.GetColorCount(), c.colors);
        EXPECT_EQ(font.HasColorTable(), c.table);
    }

    auto fieldsOf = [&](const std::string& name)
    {
        for (const Case& c : cases)
            if (name == c.name) return c.fields;
        ADD_FAILURE() << name;
        return WexFontFields{};
    };
    PayloadFont full(fieldsOf("215 glyphs fill the tables"));
    EXPECT_EQ(full.font.GetGlyphX(kMaxFontGlyphs - 1), 2 * (kMaxFontGlyphs - 1));

    PayloadFont kerned(fieldsOf("kerning count beyond the bytes"));
    EXPECT_EQ(kerned.font.GetKerning('T', 'o'), -2);

    PayloadFont colored(fieldsOf("colour count beyond the bytes"));
    uint8_t rgb[3] = {0, 0, 0};
    colored.font.GetColorRGB(1, rgb);
    EXPECT_EQ(std::vector<uint8_t>(rgb, rgb + 3), (std::vector<uint8_t>{4, 5, 6}));
    H_CPoint origin{-5, -5}, size{-5, -5};
    colored.font.GetColorRGB(2, rgb); // past the colours read: nothing, and no read past the table
    EXPECT_EQ(colored.font.GetCharInfo('a', &origin, &size, 2), 0);
    EXPECT_EQ(PointText(origin), "(-5,-5)");
}

TEST(FontPayload, AShortHeadKeepsTheDefaults)
{
    WexWriter writer;
    std::vector<uint8_t> payload = writer.fontPayload(ThreeGlyphFont());
    payload.resize(kFontPayloadHead - 1);
    platform::MemFile file(payload);
    H_CRTFont font;
    EXPECT_EQ(font.LoadData(&file), RT_SHORT_PAYLOAD);
    EXPECT_EQ(font.GetGlyphCount(), 0);
    EXPECT_EQ(font.GetImageIndex(), -1);
    EXPECT_EQ(font.GetColorCount(), 1);
    EXPECT_FALSE(font.HasColorTable());
}

TEST_F(ToolkitSceneTest, TheFactoryRefusesAFontOfTooManyGlyphs)
{
    for (int glyphs : {3, kMaxFontGlyphs + 1})
    {
        SCOPED_TRACE(glyphs);
        WexWriter writer;
        writer.writeBlocks = false;
        WexFontFields fields = ThreeGlyphFont();
        fields.widths.assign(static_cast<size_t>(glyphs), 4);
        writer.addFont(FontHeader(kFirstFontResId), fields);
        std::vector<uint8_t> bytes = writer.bytes();
        ASSERT_GT(bytes.size(), kFirstRecordOffset + kRecordHeaderSize);
        ASSERT_EQ(bytes[kFirstRecordOffset], kFontWexID);
        platform::MemFile file(std::vector<uint8_t>(bytes.begin() + kFirstRecordOffset, bytes.end()));
        uint8_t header[kRecordHeaderSize];
        ASSERT_EQ(H_CRunTimeWexel::ReadNextHeader(&file, header), RT_SUCCESS);

        H_CRTWexelList list;
        const int answer = list.CreateFromRecord(&file, header);
        if (glyphs <= kMaxFontGlyphs)
        {
            EXPECT_EQ(answer, RT_RECORD_LOADED);
            ASSERT_EQ(list.GetCount(), 1);
            EXPECT_EQ(H_CRTFont::FindFontById(kFirstFontResId), list.ChildAt(0));
            list.RemoveAllChildren(true);
        }
        else
        {
            EXPECT_EQ(answer, RT_UNKNOWN_RECORD);
            EXPECT_EQ(list.GetCount(), 0);
        }
        // The refused font left the array as it found it.
        EXPECT_EQ(H_CRTFont::GetFontCount(), 0);
    }
}

// ---------------------------------------------------------------------------------------------
// Glyph rectangles

TEST_F(FontSceneTest, CharInfoGivesTheGlyphRectangleOnlyForAValidColourAndImage)
{
    WexFontFields noImage = ThreeGlyphFont();
    noImage.imageIndex = -1;
    const std::vector<H_CRTFont*> fonts = LoadFonts({ThreeGlyphFont(), noImage, UniformFont(kRoom)});
    ASSERT_EQ(fonts.size(), 3u);
    H_CRTFont* three = fonts[0];
    ASSERT_NE(three, nullptr);
    ASSERT_NE(fonts[1], nullptr);
    ASSERT_NE(fonts[2], nullptr);

    constexpr H_CPoint kUntouched{-7, -7};
    struct Case
    {
        char c;
        int color;
        int answer;
        const char* origin;
        const char* size;
    };
    const Case cases[] = {
        {' ', 0, 1, "(0,0)", "(3,9)"},
        {'"', 1, 1, "(8,0)", "(7,9)"}, // the colour picks no row: y stays 0
        {'!', -1, 0, "(-7,-7)", "(-7,-7)"},
        {'!', 2, 0, "(-7,-7)", "(-7,-7)"}, // colour = count
        {'\x80', 0, 0, "(0,0)", "(0,0)"},
        {'\t', 0, 0, "(0,0)", "(0,0)"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string("code ") + std::to_string(static_cast<unsigned char>(c.c)) + " colour " +
                     std::to_string(c.color));
        H_CPoint origin = kUntouched, size = kUntouched;
        EXPECT_EQ(three->GetCharInfo(c.c, &origin, &size, c.color), c.answer);
        EXPECT_EQ(PointText(origin), c.origin);
        EXPECT_EQ(PointText(size), c.size);
    }
    // Only the codes without a glyph are logged, at level 2, the character passed as data.
    const std::vector<CapturedLine> lines = m_log->lines();
    std::vector<std::string> logged;
    for (const CapturedLine& line : lines)
        if (line.text.find("H_CRTFont::") != std::string::npos)
        {
            EXPECT_EQ(line.level, LOG_WARNING);
            logged.push_back(line.text);
        }
    ASSERT_EQ(logged.size(), 2u);
    EXPECT_NE(logged[0].find("H_CRTFont::GetCharInfo could not get charindex of \x80 (-128)"),
              std::string::npos)
        << logged[0];
    EXPECT_NE(logged[1].find("H_CRTFont::GetCharInfo could not get charindex of \t (9)"), std::string::npos)
        << logged[1];

    // Without an image no character has a rectangle, and nothing is logged.
    m_log->clear();
    for (int code = 0; code < 256; ++code)
    {
        H_CPoint origin = kUntouched, size = kUntouched;
        EXPECT_EQ(fonts[1]->GetCharInfo(static_cast<char>(code), &origin, &size, 0), 0) << code;
        EXPECT_EQ(PointText(origin), "(-7,-7)") << code;
    }
    EXPECT_EQ(m_log->count("H_CRTFont::"), 0);

    // The caret is the '|' glyph (glyph 92) in colour 0.
    H_CPoint origin, size;
    EXPECT_EQ(fonts[2]->GetCaretInfo(&origin, &size), 1);
    EXPECT_EQ(PointText(origin), "(920,0)");
    EXPECT_EQ(PointText(size), "(10,12)");
}

// ---------------------------------------------------------------------------------------------
// Kerning

TEST(FontKerning, ExactPairsWinAndTheLastClassMatchCounts)
{
    struct Case
    {
        std::vector<Kern> pairs;
        char first, second;
        int16_t expected;
    };
    const std::vector<Kern> classes = {{'A', 0, -1}, {'A', 1, -2}, {'A', 'v', -3}};
    const std::vector<Kern> exactFirst = {{'A', 'v', -3}, {'A', 0, -1}, {'A', 1, -2}};
    const std::vector<Kern> anyLast = {{'A', 1, -2}, {'A', 2, -4}, {'A', 0, -1}};
    const std::vector<Kern> high = {{'\xC9', 0xE9, -4}, {'\xC9', 0, 6}};
    const Case cases[] = {
        {classes, 'A', 'v', -3},
        {classes, 'A', 'e', -2}, // lower case: the later class match
        {classes, 'A', 'E', -1}, // only "any"
        {classes, 'B', 'v', 0},
        {exactFirst, 'A', 'v', -3}, // the exact pair stands before the class matches
        {exactFirst, 'A', 'e', -2},
        {anyLast, 'A', 'e', -1}, // "any" is the last class match
        {anyLast, 'A', 'E', -1},
        {anyLast, 'A', '1', -1},
        {high, '\xC9', '\xE9', -4}, // characters above 127 on both sides
        {high, '\xC9', 'x', 6},
    };
    for (const Case& c : cases)
    {
        WexFontFields fields = UniformFont(kRoom);
        fields.kerning = c.pairs;
        PayloadFont loaded(fields);
        ASSERT_EQ(loaded.loaded, RT_SUCCESS);
        EXPECT_EQ(loaded.font.GetKerning(c.first, c.second), c.expected)
            << static_cast<unsigned char>(c.first) << "-" << static_cast<unsigned char>(c.second);
    }
}

// ---------------------------------------------------------------------------------------------
// Line breaking

TEST(FontWrap, LineEndsAndNextStarts)
{
    struct Case
    {
        const char* text;
        int room; // in characters
        int lineEnd, nextStart;
        bool newline;
    };
    const Case cases[] = {
        {"", 3, -1, -1, false},           {"abc", 3, -1, -1, false}, // fits exactly
        {"ab cd", 3, 2, 3, false},                                   // breaks at the space
        {"ab  cdef", 5, 2, 4, false},     // d overflows; the second space is skipped
        {"ab   cd", 3, 2, 3, false},      // the second space overflows: spaces skipped up to it only
        {"ab   cdef", 5, 2, 5, false},    // a run of three spaces is remembered by its first
        {"abcdef", 3, 3, 3, false},       // no space: the overflowing letter starts the next line
        {"ab\ncd", 3, 2, 3, true},        // the newline ends the line
        {"abcdefgh\ncd", 3, 3, 3, false}, // the width breaks before the newline is reached
        {"ab cd ef", 6, 5, 6, false},     // the latest space before the overflow
        {" abcd", 3, 0, 1, false},        // a leading space is a break
    };
    PayloadFont loaded(UniformFont(kRoom));
    ASSERT_EQ(loaded.loaded, RT_SUCCESS);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string("\"") + c.text + "\" in " + std::to_string(c.room));
        int lineEnd = 99, nextStart = 99;
        EXPECT_EQ(loaded.font.GetWrapChar(c.text, c.room * kRoom, &lineEnd, &nextStart, nullptr), c.newline);
        EXPECT_EQ(lineEnd, c.lineEnd);
        EXPECT_EQ(nextStart, c.nextStart);
    }

    // The first character alone is too wide: the rest is read as fitting.
    int lineEnd = 99, nextStart = 99;
    EXPECT_FALSE(loaded.font.GetWrapChar("abc", kRoom - 1, &lineEnd, &nextStart, nullptr));
    EXPECT_EQ(lineEnd, -1);
    EXPECT_EQ(nextStart, 0);
    // Without somewhere to answer, nothing is scanned.
    lineEnd = 99;
    EXPECT_FALSE(loaded.font.GetWrapChar("ab\ncd", 100, &lineEnd, nullptr, nullptr));
    EXPECT_EQ(lineEnd, 99);
}

TEST_F(ToolkitSceneTest, WrapFillsTheRecordsWithKerningAndMeasuresMissingCodesAsGlyphZero)
{
    WexFontFields fields = UniformFont(kRoom);
    fields.kerning = {{'A', 'v', -3}};
    PayloadFont loaded(fields);
    ASSERT_EQ(loaded.loaded, RT_SUCCESS);
    H_CRTFont& font = loaded.font;

    H_CCharRecord records[4];
    std::memset(records, 0xEE, sizeof(records));
    int lineEnd = 0, nextStart = 0;
    EXPECT_FALSE(font.GetWrapChar("Av", 100, &lineEnd, &nextStart, records));
    EXPECT_EQ(lineEnd, -1);
    // A is glyph 33, v glyph 86; A's advance takes the pair's adjustment away from its width.
    EXPECT_EQ(records[0].m_uWidth, 10);
    EXPECT_EQ(records[0].m_uAdvance, 13);
    EXPECT_EQ(records[0].m_uX, 330);
    EXPECT_EQ(records[1].m_uWidth, 10);
    EXPECT_EQ(records[1].m_uAdvance, 10);
    EXPECT_EQ(records[1].m_uX, 860);
    EXPECT_EQ(records[2].m_uWidth, 0xEE); // nothing past the text

    // The running width counts the pair too: "Av" is 23 pixels wide.
    EXPECT_FALSE(font.GetWrapChar("Av", 22, &lineEnd, &nextStart, nullptr));
    EXPECT_EQ(lineEnd, 1);
    EXPECT_EQ(nextStart, 1);
    EXPECT_FALSE(font.GetWrapChar("Av", 23, &lineEnd, &nextStart, nullptr));
    EXPECT_EQ(lineEnd, -1);

    // The newline's record is empty.
    std::memset(records, 0xEE, sizeof(records));
    EXPECT_TRUE(font.GetWrapChar("A\nv", 100, &lineEnd, &nextStart, records));
    EXPECT_EQ(records[1].m_uWidth, 0);
    EXPECT_EQ(records[1].m_uAdvance, 0);
    EXPECT_EQ(records[2].m_uWidth, 0xEE);

    // A code without a glyph is measured as glyph 0 (3 pixels here) and logged.
    PayloadFont three(ThreeGlyphFont());
    ASSERT_EQ(three.loaded, RT_SUCCESS);
    EXPECT_FALSE(three.font.GetWrapChar("\x80\x80", 5, &lineEnd, &nextStart, records));
    EXPECT_EQ(lineEnd, 1);
    EXPECT_EQ(nextStart, 1);
    EXPECT_EQ(records[0].m_uWidth, 3);
    EXPECT_EQ(records[0].m_uX, 0);
    EXPECT_EQ(m_log->count("H_CRTFont::GetWrapChar could not get charindex of \x80 (-128)"), 2);
}

// ---------------------------------------------------------------------------------------------
// The font array

TEST_F(FontSceneTest, DestroyedFontsLeaveNoPointerAndTheNextSceneNumbersFromZero)
{
    const std::vector<H_CRTFont*> fonts = LoadFonts({ThreeGlyphFont(), UniformFont(kRoom)});
    ASSERT_NE(fonts[0], nullptr);
    ASSERT_NE(fonts[1], nullptr);
    EXPECT_EQ(H_CRTFont::GetFontCount(), 2);
    EXPECT_EQ(fonts[1]->GetFontIndex(), 1);
    EXPECT_EQ(H_CRTFont::FindFontById(kFirstFontResId + 1), fonts[1]);
    EXPECT_EQ(H_CRTFont::FindFontById(kFirstFontResId + 7), nullptr);

    H_CRunTimeWexel user;
    struct Index
    {
        int16_t index;
        H_CRTFont* font;
    };
    for (const Index& i : {Index{0, fonts[0]}, Index{1, fonts[1]}, Index{-1, nullptr}, Index{2, nullptr}})
    {
        user.m_sFontIndex = i.index;
        EXPECT_EQ(user.GetFont(), i.font) << i.index;
    }

    // A destroyed font's slot is cleared while the other keeps its index.
    m_scene->GetScreenList().RemoveChild(fonts[0], true);
    EXPECT_EQ(H_CRTFont::GetFontCount(), 2);
    user.m_sFontIndex = 0;
    EXPECT_EQ(user.GetFont(), nullptr);
    EXPECT_EQ(H_CRTFont::FindFontById(kFirstFontResId), nullptr);
    EXPECT_EQ(H_CRTFont::GetFontAt(1), fonts[1]);
    EXPECT_EQ(H_CRTFont::FindFontById(kFirstFontResId + 1), fonts[1]);

    delete m_scene;
    m_scene = nullptr;
    EXPECT_EQ(H_CRTFont::GetFontCount(), 0);
    user.m_sFontIndex = 1;
    EXPECT_EQ(user.GetFont(), nullptr);

    H_CRTFont* next = LoadFont(ThreeGlyphFont());
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->GetFontIndex(), 0);
    user.m_sFontIndex = 0;
    EXPECT_EQ(user.GetFont(), next);
    EXPECT_EQ(H_CRTFont::GetFontCount(), 1);
}
