// What the font's and the texts' tests share: font records written by the data kit's writer and
// loaded through the data kit's scene (the frame tests' scene), the fonts found by resource id, and
// two small fonts: three glyphs of different widths, and every glyph of one width.
#pragma once

#include "Source/RunTime/runtime/Font.h"
#include "tests/Source/RunTime/runtime/FrameTestScene.h"

#include <string>
#include <vector>

// Fonts take resource ids from this one on, in the order they are written.
constexpr int16_t kFirstFontResId = 500;
// The glyphs a complete font holds.
constexpr int kFullFontGlyphs = 214;

inline WexHeaderFields FontHeader(int16_t resId)
{
    WexHeaderFields fields;
    fields.type = kFontWexID;
    fields.resId = resId;
    fields.label = "font" + std::to_string(resId);
    return fields;
}

// Glyphs 0 to 2 (space, '!' and '"') 3, 5 and 7 pixels wide; two table colours; a strip at image 0.
inline WexFontFields ThreeGlyphFont()
{
    WexFontFields font;
    font.name = "Three";
    font.imageIndex = 0;
    font.glyphHeight = 9;
    font.widths = {3, 5, 7};
    font.colors = {{10, 20, 30}, {40, 50, 60}};
    return font;
}

// Every glyph the same width, so that room for n characters is n times it; one colour, no table.
inline WexFontFields UniformFont(int32_t width)
{
    WexFontFields font;
    font.name = "Uniform";
    font.imageIndex = 0;
    font.glyphHeight = 12;
    font.widths.assign(kFullFontGlyphs, width);
    return font;
}

class FontSceneTest : public FrameSceneTest
{
protected:
    // Writes the fonts as top-level records (resource ids from kFirstFontResId) and loads the file;
    // the fonts in file order.
    std::vector<H_CRTFont*> LoadFonts(const std::vector<WexFontFields>& fonts)
    {
        WexWriter writer;
        for (size_t i = 0; i < fonts.size(); ++i)
            writer.addFont(FontHeader(static_cast<int16_t>(kFirstFontResId + i)), fonts[i]);
        Load(writer);
        std::vector<H_CRTFont*> loaded;
        for (size_t i = 0; i < fonts.size(); ++i)
            loaded.push_back(dynamic_cast<H_CRTFont*>(
                m_scene->GetScreenList().FindChild(static_cast<int16_t>(kFirstFontResId + i))));
        return loaded;
    }
    H_CRTFont* LoadFont(const WexFontFields& font) { return LoadFonts({font})[0]; }
};
