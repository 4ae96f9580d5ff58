// The data kit's bitmap fonts: the glyphs of code page 1252 rasterised from a TrueType face with
// FreeType, at build time, into the strip images and the font record's fields that the toolkit's
// bitmap font reads. The game itself never opens a face.
#pragma once

#include "tools/datakit/WexImage.h"
#include "tools/datakit/WexWriter.h"

#include <array>
#include <cstdint>
#include <string>
#include <vector>

// Where the description's faces are found.
constexpr const char* kWexFontFaceFolder = "/usr/share/fonts/truetype/dejavu";
constexpr int32_t kWexFontMaxPixelSize = 255;
constexpr int32_t kWexFontGlyphs = 214;

// The Unicode character of each code of code page 1252; 0 for the codes it leaves undefined.
char32_t cp1252ToUnicode(uint8_t code);
// The codes that have a glyph, in glyph order: 0x20-0x7E, 0x82-0x8C, 0x91-0x9C, 0x9F, 0xA1-0xFF.
const std::array<uint8_t, kWexFontGlyphs>& wexFontGlyphCodes();

enum class WexFontKind
{
    ColorTable, // one 8-bit coverage strip, tinted by the font's colour table
    PerColor,   // one 24-bit strip per colour, the background keyed
};

struct WexFontRequest
{
    std::string name; // the font's name; its strips are named after it
    std::string facePath;
    int32_t pixelSize = 12;
    WexFontKind kind = WexFontKind::ColorTable;
    std::vector<std::array<uint8_t, 3>> colors; // R, G, B; at least one
};

struct WexRasterFont
{
    // Every field but the image index, which the strips get when they join the image list.
    WexFontFields fields;
    // One strip, or one per colour in colour order; they go into the image list consecutively.
    std::vector<WexImage> strips;
};

// False with a reason when the face cannot be read, FreeType fails, or a glyph would be wider
// than 255 pixels or the strip wider than 65,535.
bool rasteriseFont(const WexFontRequest& request, WexRasterFont& out, std::string* error);
