// What the texts' drawing tests share: two small fonts over strips whose every pixel is known, so
// that a drawn glyph's bytes can be worked out by hand. One font has a colour table over an 8-bit
// coverage strip; the other has a keyed 24-bit strip per colour, colour 0's all grey 9 and colour
// 1's telling each pixel's strip column and row.
#pragma once

#include "Source/RunTime/runtime/Font.h"
#include "Source/addraw/Display.h"
#include "tools/datakit/WexWriter.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

using Bgr = std::vector<uint8_t>; // blue, green, red

constexpr uint8_t kGrey = 100;
constexpr int kGlyphStripWidth = 7; // space 1, a 2, b 3, bar 1
constexpr int kGlyphStripHeight = 2;

// Coverage of the strip, rows top to bottom: space, a, b, bar.
inline constexpr uint8_t kCoverage[kGlyphStripHeight][kGlyphStripWidth] = {
    {0, 255, 255, 255, 0, 255, 255},
    {0, 255, 128, 128, 255, 0, 255},
};

// The colour table: 0 and 1 make the selection, 2 is the text's.
inline const std::array<uint8_t, 3> kColor0{10, 20, 30}, kColor1{200, 100, 50}, kColor2{40, 80, 160};
inline const Bgr kText{160, 80, 40};
inline const Bgr kBlack{0, 0, 0};

// The per-colour strip of colour 1 where the coverage is not 0, the key elsewhere.
inline Bgr StripPixel(int x, int y)
{
    return Bgr{static_cast<uint8_t>(10 * x + y + 1), 50, 60};
}

inline uint8_t* PixelAt(H_CSurfaceStruct& s, int x, int y)
{
    return s.m_pBackground + y * s.m_iPitch + x * s.m_iBytesPerPixel;
}

// Both fonts written as top-level records with their strips; their font indexes come back.
inline void AddGlyphStripFonts(WexWriter& writer, int16_t& tableFont, int16_t& keyedFont)
{
    auto font = [](const std::string& name)
    {
        WexFontFields fields;
        fields.name = name;
        fields.glyphHeight = kGlyphStripHeight;
        fields.topOffset = 1;
        fields.lineSpacing = 3;
        fields.widths.assign(95, 0);
        fields.widths[0] = 1;
        fields.widths['a' - 0x20] = 2;
        fields.widths['b' - 0x20] = 3;
        fields.widths['|' - 0x20] = 1;
        return fields;
    };
    auto add = [&writer](const WexFontFields& fields, int16_t resId)
    {
        WexHeaderFields header;
        header.resId = resId;
        return writer.addFont(header, fields);
    };
    std::string error;

    WexImage mask = WexImage::blank("coverage.bmp", kGlyphStripWidth, kGlyphStripHeight, 8);
    for (int y = 0; y < kGlyphStripHeight; ++y)
        for (int x = 0; x < kGlyphStripWidth; ++x)
            *mask.at(x, y) = kCoverage[y][x];
    WexFontFields table = font("table");
    table.imageIndex = writer.addImage(mask, &error);
    ASSERT_GE(table.imageIndex, 0) << error;
    table.colors = {kColor0, kColor1, kColor2};
    tableFont = add(table, 910);

    WexFontFields perColor = font("keyed");
    perColor.colorCount = 2;
    for (int color = 0; color < 2; ++color)
    {
        WexImage strip = WexImage::blank("keyed" + std::to_string(color) + ".bmp", kGlyphStripWidth,
                                         kGlyphStripHeight, 24);
        for (int y = 0; y < kGlyphStripHeight; ++y)
            for (int x = 0; x < kGlyphStripWidth; ++x)
            {
                const Bgr pixel = kCoverage[y][x] == 0 ? Bgr{255, 0, 255}
                                  : color == 0         ? Bgr{9, 9, 9}
                                                       : StripPixel(x, y);
                std::memcpy(strip.at(x, y), pixel.data(), 3);
            }
        const int32_t index = writer.addImage(strip, &error);
        ASSERT_GE(index, 0) << error;
        if (color == 0) perColor.imageIndex = index;
    }
    keyedFont = add(perColor, 911);
}
