// Rasterising a font: the advances first, so that a size too large for the record is refused
// before anything is rendered, then each glyph's coverage into its cell of the strip, the
// baseline placed so that every glyph's bitmap fits.
#include "tools/datakit/WexFont.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <memory>

namespace
{

// A font beyond either limit is refused, not clipped; a glyph exactly 255 pixels wide still
// passes.
constexpr int32_t kMaxGlyphWidth = 255;
constexpr int64_t kMaxStripWidth = 65535;
// A per-colour strip's pixels at least this covered take the colour; the rest are the key.
constexpr uint8_t kKeyedThreshold = 128;

// Code page 1252 where it differs from Latin-1: 0x80 to 0x9F.
constexpr char32_t kHighControls[32] = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

// FreeType counts in 64ths of a pixel. Halves round away from zero: 96 is 1.5 and gives 2, -96
// gives -2.
int32_t pixels(FT_Pos pos26_6)
{
    return (int32_t)std::lround((double)pos26_6 / 64.0);
}

// The closers let every early return free FreeType's objects. The face's pointer is declared after
// the library's and so is destroyed first, as it must be.
struct LibraryCloser
{
    void operator()(FT_Library library) const { FT_Done_FreeType(library); }
};
struct FaceCloser
{
    void operator()(FT_Face face) const { FT_Done_Face(face); }
};

// Always false, so that a caller can report and return in one statement; a null error drops the
// reason.
bool fail(std::string* error, const std::string& reason)
{
    if (error) *error = reason;
    return false;
}

// One glyph's coverage as FreeType rendered it.
struct Rendered
{
    // left is the distance from the pen's origin to the bitmap's first column, top the height of
    // its first row above the baseline.
    int32_t left = 0, top = 0, width = 0, rows = 0;
    std::vector<uint8_t> coverage; // rows x width, top row first
};

} // namespace

// 0x80 becomes 0x20AC, while codes outside 0x80 to 0x9F stay as they are. A code the page leaves
// unassigned, such as 0x81, gives 0; wexFontGlyphCodes() lists none of these.
char32_t cp1252ToUnicode(uint8_t code)
{
    return code >= 0x80 && code < 0xA0 ? kHighControls[code - 0x80] : (char32_t)code;
}

// The order of this list is the order of the widths and of the cells in the strip, so changing it
// changes both.
const std::array<uint8_t, kWexFontGlyphs>& wexFontGlyphCodes()
{
    static const std::array<uint8_t, kWexFontGlyphs> codes = []
    {
        std::array<uint8_t, kWexFontGlyphs> out{};
        size_t n = 0;
        // The ranges hold 95 + 11 + 12 + 1 + 95 = 214 codes, which the array must have room for.
        // The loop counts in int because a uint8_t could never pass 0xFF and would not end.
        for (const auto& [first, last] :
             {std::pair{0x20, 0x7E}, {0x82, 0x8C}, {0x91, 0x9C}, {0x9F, 0x9F}, {0xA1, 0xFF}})
            for (int code = first; code <= last; ++code)
                out[n++] = (uint8_t)code;
        return out;
    }();
    return codes;
}

// out is written only after the last step that can fail, so a refused font leaves it as it was.
bool rasteriseFont(const WexFontRequest& request, WexRasterFont& out, std::string* error)
{
    if (request.pixelSize < 1 || request.pixelSize > kWexFontMaxPixelSize)
        return fail(error, "a font's pixel size is 1 to " + std::to_string(kWexFontMaxPixelSize));
    if (request.colors.empty()) return fail(error, "a font needs at least one colour");

    FT_Library rawLibrary = nullptr;
    if (FT_Init_FreeType(&rawLibrary)) return fail(error, "FreeType could not start");
    const std::unique_ptr<FT_LibraryRec_, LibraryCloser> library(rawLibrary);
    FT_Face rawFace = nullptr;
    if (FT_New_Face(rawLibrary, request.facePath.c_str(), 0, &rawFace))
        return fail(error, "the face '" + request.facePath + "' cannot be read");
    const std::unique_ptr<FT_FaceRec_, FaceCloser> face(rawFace);
    if (FT_Set_Pixel_Sizes(rawFace, 0, (FT_UInt)request.pixelSize))
        return fail(error,
                    "the face '" + request.facePath + "' has no size " + std::to_string(request.pixelSize));

    const auto& codes = wexFontGlyphCodes();
    std::array<FT_UInt, kWexFontGlyphs> glyphs{};
    WexFontFields fields;
    fields.name = request.name;
    int64_t stripWidth = 0;
    for (size_t i = 0; i < codes.size(); ++i)
    {
        // A character the face lacks gives index 0, the face's missing-glyph picture, which is
        // then measured and drawn like any other.
        glyphs[i] = FT_Get_Char_Index(rawFace, cp1252ToUnicode(codes[i]));
        if (FT_Load_Glyph(rawFace, glyphs[i], FT_LOAD_DEFAULT))
            return fail(error, "FreeType could not load the glyph of code " + std::to_string(codes[i]));
        // The advance, not the bitmap's width, sets the cell: 544 units are 8.5 pixels and give 9.
        // A negative advance gives an empty cell.
        const int32_t width = std::max(0, pixels(rawFace->glyph->advance.x));
        if (width > kMaxGlyphWidth)
            return fail(error, "at size " + std::to_string(request.pixelSize) + " the glyph of code " +
                                   std::to_string(codes[i]) + " is " + std::to_string(width) +
                                   " pixels wide, more than 255");
        fields.widths.push_back(width);
        stripWidth += width;
    }
    if (stripWidth > kMaxStripWidth)
        return fail(error, "at size " + std::to_string(request.pixelSize) + " the strip is " +
                               std::to_string(stripWidth) + " pixels wide, more than 65535");

    std::vector<Rendered> rendered(codes.size());
    // FreeType's descender is negative below the baseline; negated, it is a distance downwards
    // that can be added to the ascender.
    const int32_t ascender = pixels(rawFace->size->metrics.ascender);
    const int32_t descender = -pixels(rawFace->size->metrics.descender);
    int32_t above = ascender, below = descender;
    for (size_t i = 0; i < codes.size(); ++i)
    {
        if (FT_Load_Glyph(rawFace, glyphs[i], FT_LOAD_RENDER))
            return fail(error, "FreeType could not render the glyph of code " + std::to_string(codes[i]));
        const FT_GlyphSlot slot = rawFace->glyph;
        const FT_Bitmap& bitmap = slot->bitmap;
        // A glyph without rows, such as the space, has no pixels to read, so its mode does not
        // matter.
        if (bitmap.pixel_mode != FT_PIXEL_MODE_GRAY && bitmap.rows > 0)
            return fail(error, "FreeType rendered the glyph of code " + std::to_string(codes[i]) +
                                   " in another pixel mode than grey levels");
        Rendered& r = rendered[i];
        r.left = slot->bitmap_left;
        r.top = slot->bitmap_top;
        r.width = (int32_t)bitmap.width;
        r.rows = (int32_t)bitmap.rows;
        for (int32_t y = 0; y < r.rows; ++y)
        {
            // Rows in FreeType's buffer lie pitch bytes apart, which can be more than the width;
            // copying width bytes of each leaves the coverage without padding.
            const uint8_t* row = bitmap.buffer + (ptrdiff_t)y * bitmap.pitch;
            r.coverage.insert(r.coverage.end(), row, row + r.width);
        }
        if (r.rows > 0)
        {
            // A bitmap of 14 rows whose top is 11 reaches 3 rows below the baseline. The largest
            // reach in each direction decides the strip's height.
            above = std::max(above, r.top);
            below = std::max(below, r.rows - r.top);
        }
    }
    // The text's position is the face's ascender line; glyphs that rise above it raise the strip.
    fields.glyphHeight = std::max(1, above + below);
    // Zero or negative: with an ascender of 12 and a glyph reaching 14 above the baseline it is
    // -2, which keeps the baseline where the ascender puts it.
    fields.topOffset = ascender - above;
    // The rounded ascender and descender can together exceed the rounded height; lines then
    // keep them apart.
    fields.lineSpacing = std::max({1, pixels(rawFace->size->metrics.height), ascender + descender});

    // The text subtracts the adjustment from the advance, where FreeType's is added to it.
    if (FT_HAS_KERNING(rawFace))
        for (size_t a = 0; a < codes.size(); ++a)
            for (size_t b = 0; b < codes.size(); ++b)
            {
                FT_Vector delta{};
                // A pair whose kerning cannot be read is treated as having none.
                if (FT_Get_Kerning(rawFace, glyphs[a], glyphs[b], FT_KERNING_DEFAULT, &delta)) continue;
                const int32_t adjust = -pixels(delta.x);
                // Only pairs that move are stored. A delta of -128 units becomes 2, two pixels
                // closer. The first code is stored signed, so codes from 0x80 up are negative
                // there.
                if (adjust != 0)
                    fields.kerning.push_back(
                        {(int8_t)codes[a], codes[b], (int16_t)std::clamp(adjust, -32768, 32767)});
            }

    // The coverage of every glyph in its cell, clipped to it.
    const int32_t height = fields.glyphHeight;
    std::vector<uint8_t> coverage((size_t)stripWidth * (size_t)height, 0);
    int32_t cell = 0;
    for (size_t i = 0; i < codes.size(); ++i)
    {
        const Rendered& r = rendered[i];
        for (int32_t y = 0; y < r.rows; ++y)
            for (int32_t x = 0; x < r.width; ++x)
            {
                // The baseline lies above rows down from the strip's top: with above at 14, a
                // glyph whose top is 11 starts in row 3.
                const int32_t sx = r.left + x, sy = above - r.top + y;
                // Pixels left of the origin or past the advance are dropped; they would otherwise
                // land in a neighbour's cell.
                if (sx < 0 || sx >= fields.widths[i] || sy < 0 || sy >= height) continue;
                coverage[(size_t)sy * (size_t)stripWidth + (size_t)(cell + sx)] =
                    r.coverage[(size_t)y * (size_t)r.width + (size_t)x];
            }
        // Empty glyphs advance too, so a cell's start is always the sum of the widths before it.
        cell += fields.widths[i];
    }

    out = {};
    const int32_t width = (int32_t)stripWidth;
    // One 8-bit strip carries the coverage itself as pixel values, and the colours go into the
    // fields.
    if (request.kind == WexFontKind::ColorTable)
    {
        fields.colors = request.colors;
        WexImage strip = WexImage::blank(request.name + ".bmp", width, height, 8);
        for (int32_t y = 0; y < height; ++y)
            std::copy_n(&coverage[(size_t)y * (size_t)width], width, strip.at(0, y));
        out.strips.push_back(std::move(strip));
    }
    else
    {
        // Here the colours are drawn into the strips, one 24-bit strip for each, and the fields
        // keep only their count.
        fields.colorCount = (int32_t)request.colors.size();
        for (size_t c = 0; c < request.colors.size(); ++c)
        {
            auto [red, green, blue] = request.colors[c];
            // A colour that is the key itself would vanish; the nearest other one stands in.
            if (red == 255 && green == 0 && blue == 255) blue = 254;
            WexImage strip =
                WexImage::blank(request.name + "_" + std::to_string(c) + ".bmp", width, height, 24);
            for (int32_t y = 0; y < height; ++y)
                for (int32_t x = 0; x < width; ++x)
                {
                    // The bytes are in the order blue, green, red. A coverage of 128 takes the
                    // colour, 127 the key of 255, 0, 255; there is no blending between them.
                    uint8_t* p = strip.at(x, y);
                    const bool inked = coverage[(size_t)y * (size_t)width + (size_t)x] >= kKeyedThreshold;
                    p[0] = inked ? blue : 255;
                    p[1] = inked ? green : 0;
                    p[2] = inked ? red : 255;
                }
            out.strips.push_back(std::move(strip));
        }
    }
    out.fields = std::move(fields);
    return true;
}
