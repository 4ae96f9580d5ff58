// The toolkit's bitmap font: a strip image of glyphs in the scene's image list, the width of each
// glyph, kerning pairs and an optional colour table. A font draws nothing itself: the text widgets
// measure and place characters through it and blit glyphs out of its strip.
//
// Every font puts itself into one process-wide array at construction; an object's font index
// (m_sFontIndex) reaches it through H_CRunTimeWexel::GetFont. A destroyed font clears its slot so
// that nothing reaches it, and the array empties when its last font goes, so the next scene numbers
// its fonts from 0 as its file does.
#pragma once

#include "Source/RunTime/runtime/RunTimeWexel.h"

#include <cstdint>
#include <string>

constexpr uint32_t kFontWexID = 125;
// The most glyphs a strip holds: the 214 of code page 1252 and one spare.
constexpr int kMaxFontGlyphs = 215;
// The character map's answer for a code without a glyph.
constexpr uint8_t kNoGlyph = 0xFF;
// The payload's fixed head, before the widths.
constexpr int kFontPayloadHead = 44;

// Kerning selectors that stand for a class of second characters.
constexpr uint8_t kKernAnyCharacter = 0;
constexpr uint8_t kKernAnyLower = 1;
constexpr uint8_t kKernAnyUpper = 2;

// One kerning pair as the file holds it.
struct H_CKerningPair
{
    int8_t m_cFirst;
    uint8_t m_uSecond; // a character code, or one of the class selectors above
    int16_t m_sAdjust;
};

// What measuring a text gives for each of its characters.
struct H_CCharRecord
{
    uint8_t m_uWidth;   // the glyph's width
    uint8_t m_uAdvance; // the width less the kerning towards the next character
    uint16_t m_uX;      // the glyph's left edge in the strip
};

// The glyph index of a character code (taken as unsigned); kNoGlyph for none.
uint8_t GetFontGlyphIndex(unsigned char code);

class H_CRTFont : public H_CRunTimeWexel
{
public:
    H_CRTFont();
    ~H_CRTFont() override;

    int LoadData(platform::File* file) override;
    // Loads nothing: the texts lock the strip they draw from.
    int LoadImages() override;
    int SetRTData() override;

    // The glyph's source rectangle in the strip for the colour: 1, or 0 (outputs untouched) without
    // an image or for a colour outside the table; 0 with empty outputs for a code without a glyph.
    int GetCharInfo(char c, H_CPoint* origin, H_CPoint* size, int color);
    // The caret's glyph, '|' in colour 0.
    int GetCaretInfo(H_CPoint* origin, H_CPoint* size);
    int16_t GetKerning(char first, char second) const;
    // The end of the text's first line when lines are at most maxWidth pixels wide: lineEnd is the
    // first character not shown on it, nextStart where the next line begins; both -1 when the rest
    // fits. True only when a newline ended the line. Records, when given, get one entry per
    // character scanned.
    bool GetWrapChar(const char* text, int maxWidth, int* lineEnd, int* nextStart, H_CCharRecord* records);
    int GetColorCount() const { return m_iColorCount; }
    // Copies colour entry c (R, G, B); nothing without a table or for a colour not below the count.
    void GetColorRGB(int color, uint8_t* rgb) const;

    // The first font of the array whose ResID is id; null when none.
    static H_CRTFont* FindFontById(int16_t id);
    // The font in slot index; null for an index outside the array or a cleared slot.
    static H_CRTFont* GetFontAt(int index);
    static int GetFontCount();

    int32_t GetFontIndex() const { return m_iFontIndex; }
    int32_t GetGlyphCount() const { return m_iGlyphCount; }
    int32_t GetImageIndex() const { return m_iImageIndex; }
    int32_t GetGlyphWidth(int glyph) const;
    int32_t GetGlyphX(int glyph) const;
    int32_t GetGlyphHeight() const { return m_iGlyphHeight; }
    int32_t GetTopOffset() const { return m_iTopOffset; }
    int32_t GetLineSpacing() const { return m_iLineSpacing; }
    int32_t GetKerningPairCount() const { return m_iKerningPairCount; }
    bool HasColorTable() const { return m_pColorTable != nullptr; }
    const std::string& GetFontName() const { return m_strName; }

protected:
    int32_t m_aGlyphX[kMaxFontGlyphs] = {};
    std::string m_strName;
    uint32_t m_uReservedA = 0;
    int32_t m_iFontIndex = -1;
    uint32_t m_uReservedB = 0;
    int32_t m_iGlyphCount = 0;
    int32_t m_iImageIndex = -1;
    int32_t m_aGlyphWidth[kMaxFontGlyphs] = {};
    int32_t m_iColorCount = 1;
    int32_t m_iGlyphHeight = 0;
    int32_t m_iTopOffset = 0;
    int32_t m_iLineSpacing = 0;
    int32_t m_iKerningPairCount = 0;
    H_CKerningPair* m_pKerningPairs = nullptr; // owned
    uint8_t* m_pColorTable = nullptr;          // owned: colour count x (R, G, B)
};
