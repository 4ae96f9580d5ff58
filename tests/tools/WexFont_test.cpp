// The font rasteriser on the system's DejaVu faces: the strip against its widths, the glyph order
// of the character map, kerning with the text's sign, both kinds of strip, and the refusals. The
// faces are measured again here through FreeType itself, character by character.
#include "tools/datakit/WexFont.h"

#include <gtest/gtest.h>

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <numeric>
#include <set>

namespace
{

std::string face(const char* file)
{
    return std::string(kWexFontFaceFolder) + "/" + file;
}

WexRasterFont rasterised(const char* file, int32_t size, WexFontKind kind,
                         std::vector<std::array<uint8_t, 3>> colors = {{255, 255, 255}})
{
    WexFontRequest request;
    request.name = "test";
    request.facePath = face(file);
    request.pixelSize = size;
    request.kind = kind;
    request.colors = std::move(colors);
    WexRasterFont font;
    std::string error;
    EXPECT_TRUE(rasteriseFont(request, font, &error)) << error;
    return font;
}

// The face at the size, opened through FreeType for the tests' own measurements.
class Measure
{
public:
    Measure(const char* file, int32_t size)
    {
        EXPECT_EQ(FT_Init_FreeType(&m_library), 0);
        EXPECT_EQ(FT_New_Face(m_library, face(file).c_str(), 0, &m_face), 0);
        if (m_face) FT_Set_Pixel_Sizes(m_face, 0, (FT_UInt)size);
    }
    ~Measure()
    {
        if (m_face) FT_Done_Face(m_face);
        FT_Done_FreeType(m_library);
    }
    int32_t advance(char32_t c) const
    {
        if (!m_face || FT_Load_Char(m_face, c, FT_LOAD_DEFAULT)) return -1;
        return (int32_t)((m_face->glyph->advance.x + 32) >> 6);
    }
    // FreeType's kerning, as added to the pen, in whole pixels.
    int32_t kerning(char32_t a, char32_t b) const
    {
        FT_Vector v{};
        if (!m_face) return 0;
        FT_Get_Kerning(m_face, FT_Get_Char_Index(m_face, a), FT_Get_Char_Index(m_face, b), FT_KERNING_DEFAULT,
                       &v);
        return (int32_t)((v.x + 32) >> 6);
    }

private:
    FT_Library m_library = nullptr;
    FT_Face m_face = nullptr;
};

int32_t cellStart(const WexFontFields& f, size_t glyph)
{
    return std::accumulate(f.widths.begin(), f.widths.begin() + (ptrdiff_t)glyph, 0);
}

// Every inked pixel of the glyph's cell in an 8-bit strip.
int inkIn(const WexRasterFont& font, size_t glyph)
{
    const WexImage& strip = font.strips[0];
    int ink = 0;
    const int32_t x0 = cellStart(font.fields, glyph);
    for (int32_t y = 0; y < strip.height; ++y)
        for (int32_t x = x0; x < x0 + font.fields.widths[glyph]; ++x)
            ink += *strip.at(x, y) != 0;
    return ink;
}

} // namespace

// The glyph order of the character map: index to code page 1252 character, worked from the map's
// ranges and the code page, measured against the face's own advances. Wide and narrow characters
// side by side, so that a shift by one shows.
TEST(WexFont, GlyphsFollowTheCharacterMap)
{
    const WexRasterFont font = rasterised("DejaVuSans.ttf", 20, WexFontKind::ColorTable);
    ASSERT_EQ(font.fields.widths.size(), 214u);
    const Measure measure("DejaVuSans.ttf", 20);
    const struct
    {
        size_t glyph;
        char32_t character;
    } cases[] = {
        {0, U' '},        {1, U'!'},        {33, U'A'},       {55, U'W'},       {73, U'i'},
        {77, U'm'},       {94, U'~'},       {95, U'\u201A'},  {98, U'\u2026'},  {102, U'\u2030'},
        {105, U'\u0152'}, {106, U'\u2018'}, {111, U'\u2013'}, {112, U'\u2014'}, {117, U'\u0153'},
        {118, U'\u0178'}, {119, U'\u00A1'}, {125, U'\u00A7'}, {156, U'\u00C6'}, {166, U'\u00D0'},
        {213, U'\u00FF'},
    };
    for (const auto& c : cases)
        EXPECT_EQ(font.fields.widths[c.glyph], measure.advance(c.character)) << "glyph " << c.glyph;

    EXPECT_EQ(cp1252ToUnicode(0x80), U'\u20AC');
    for (uint8_t undefined : {0x81, 0x8D, 0x8F, 0x90, 0x9D})
        EXPECT_EQ(cp1252ToUnicode(undefined), 0u) << (int)undefined;
    EXPECT_EQ(inkIn(font, 0), 0) << "the space";
    EXPECT_GT(inkIn(font, 92), 0) << "the bar";
}

// One 8-bit strip as wide as the widths together and as tall as a glyph, grey levels at the edges;
// per colour one keyed 24-bit strip each, holding only the key and its colour, with the same ink.
TEST(WexFont, ColorTableAndPerColorStrips)
{
    for (int32_t size : {6, 13, 40})
    {
        SCOPED_TRACE(size);
        const WexRasterFont table =
            rasterised("DejaVuSerif.ttf", size, WexFontKind::ColorTable, {{250, 250, 250}, {10, 20, 30}});
        ASSERT_EQ(table.strips.size(), 1u);
        const WexImage& strip = table.strips[0];
        EXPECT_EQ(strip.bitsPerPixel, 8);
        EXPECT_EQ(strip.width, std::accumulate(table.fields.widths.begin(), table.fields.widths.end(), 0));
        EXPECT_EQ(strip.height, table.fields.glyphHeight);
        EXPECT_GE(table.fields.lineSpacing, size);
        EXPECT_LE(table.fields.topOffset, 0);
        EXPECT_EQ(table.fields.colors, (std::vector<std::array<uint8_t, 3>>{{250, 250, 250}, {10, 20, 30}}));
        std::set<uint8_t> levels(strip.pixels.begin(), strip.pixels.end());
        EXPECT_GT(levels.size(), 8u) << "antialiased";

        // Magenta is the key itself: its strip takes the nearest other colour.
        const WexRasterFont keyed =
            rasterised("DejaVuSerif.ttf", size, WexFontKind::PerColor, {{255, 255, 0}, {255, 0, 255}});
        EXPECT_TRUE(keyed.fields.colors.empty());
        EXPECT_EQ(keyed.fields.colorCount, 2);
        EXPECT_EQ(keyed.fields.widths, table.fields.widths);
        EXPECT_EQ(keyed.fields.kerning.size(), table.fields.kerning.size());
        ASSERT_EQ(keyed.strips.size(), 2u);
        EXPECT_NE(keyed.strips[0].name, keyed.strips[1].name);
        const std::array<uint8_t, 3> inks[] = {{0, 255, 255}, {254, 0, 255}}; // blue, green, red
        for (size_t c = 0; c < 2; ++c)
        {
            const WexImage& k = keyed.strips[c];
            ASSERT_EQ(k.bitsPerPixel, 24);
            ASSERT_EQ(k.width, strip.width);
            ASSERT_EQ(k.height, strip.height);
            int others = 0, inked = 0, inkedAtHalf = 0;
            for (int32_t y = 0; y < k.height; ++y)
                for (int32_t x = 0; x < k.width; ++x)
                {
                    const uint8_t* p = k.at(x, y);
                    const bool ink = p[0] == inks[c][0] && p[1] == inks[c][1] && p[2] == inks[c][2];
                    const bool key = p[0] == 255 && p[1] == 0 && p[2] == 255;
                    others += !ink && !key;
                    inked += ink;
                    inkedAtHalf += ink != (*strip.at(x, y) >= 128);
                }
            EXPECT_EQ(others, 0) << "colour " << c;
            EXPECT_GT(inked, 0) << "colour " << c;
            EXPECT_EQ(inkedAtHalf, 0) << "ink where the coverage is at least half, colour " << c;
        }
    }
}

// Kerning pairs carry the text's sign (FreeType's adjustment negated), only where the face's
// rounded adjustment is not 0; a face without kerning gives none.
TEST(WexFont, KerningPairsThatChangeAWidth)
{
    const WexRasterFont font = rasterised("DejaVuSans.ttf", 24, WexFontKind::ColorTable);
    const Measure measure("DejaVuSans.ttf", 24);
    ASSERT_FALSE(font.fields.kerning.empty());
    std::set<std::pair<uint8_t, uint8_t>> pairs;
    for (const WexFontFields::Kern& k : font.fields.kerning)
    {
        EXPECT_NE(k.adjust, 0);
        EXPECT_EQ(k.adjust, -measure.kerning(cp1252ToUnicode((uint8_t)k.first), cp1252ToUnicode(k.second)))
            << (uint8_t)k.first << k.second;
        EXPECT_TRUE(pairs.insert({(uint8_t)k.first, k.second}).second) << "one pair each";
    }
    ASSERT_LT(measure.kerning(U'A', U'V'), 0) << "the face brings A and V together";
    EXPECT_FALSE(pairs.count({'o', 'o'}));
    const auto av =
        std::find_if(font.fields.kerning.begin(), font.fields.kerning.end(),
                     [](const WexFontFields::Kern& k) { return k.first == 'A' && k.second == 'V'; });
    ASSERT_NE(av, font.fields.kerning.end());
    EXPECT_GT(av->adjust, 0) << "a positive adjustment narrows";

    EXPECT_TRUE(rasterised("DejaVuSansMono.ttf", 24, WexFontKind::ColorTable).fields.kerning.empty());
}

TEST(WexFont, RefusedRequests)
{
    const struct
    {
        std::string path;
        int32_t size;
        size_t colors;
        const char* reason;
    } cases[] = {
        {face("NoSuchFace.ttf"), 12, 1, "cannot be read"},
        {VELMARCH_SOURCE_DIR "/tests/tools/WexFont_test.cpp", 12, 1, "cannot be read"},
        {face("DejaVuSans.ttf"), 0, 1, "pixel size is 1 to 255"},
        {face("DejaVuSans.ttf"), 256, 1, "pixel size is 1 to 255"},
        {face("DejaVuSans.ttf"), 200, 1, "is 268 pixels wide, more than 255"},
        {face("DejaVuSans.ttf"), 12, 0, "at least one colour"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.path + " at " + std::to_string(c.size));
        WexFontRequest request;
        request.name = "bad";
        request.facePath = c.path;
        request.pixelSize = c.size;
        request.colors.assign(c.colors, {1, 2, 3});
        WexRasterFont font;
        std::string error;
        EXPECT_FALSE(rasteriseFont(request, font, &error));
        EXPECT_NE(error.find(c.reason), std::string::npos) << error;
    }
}
