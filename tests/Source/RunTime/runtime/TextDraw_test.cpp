// Texts drawn glyph by glyph into the real display's back buffer under SDL's dummy driver, against
// bytes worked out by hand: a font with a colour table (its 8-bit coverage strip painted in the
// text colour, the black shadow first, a selected glyph ramped between the font's colours 1 and 0,
// a clip, and DrawOffset's offset) and a font with one keyed 24-bit strip per colour (the strip of
// the text's colour, copied keyed with its shadow copy below). A colour the font does not have
// draws nothing; the caret is a colour frame only over a colour table.
#include "Source/RunTime/runtime/TextOut.h"

#include "Source/RunTime/runtime/ColorFrame.h"
#include "Source/RunTime/runtime/Scene.h"
#include "Source/addraw/Display.h"
#include "Source/dib/Dib.h"
#include "tests/Source/RunTime/runtime/FrameTestScene.h"
#include "tests/Source/RunTime/runtime/GlyphStrips.h"
#include "tools/datakit/WexWriter.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace
{

const Bgr kSelected{50, 100, 200};

class TextDrawTest : public FrameSceneTest
{
protected:
    void SetUp() override
    {
        FrameSceneTest::SetUp();
        AddGlyphStripFonts(m_writer, m_tableFont, m_keyedFont);
    }

    void AddText(int16_t resId, int16_t font, int16_t color, int8_t shadowX, bool editable = false)
    {
        WexHeaderFields fields;
        fields.resId = resId;
        fields.fontIndex = font;
        fields.x = 4;
        fields.y = 4;
        WexTextFields text;
        text.text = "ab";
        text.color = color;
        text.shadowX = shadowX;
        text.editable = editable ? 1 : 0;
        m_writer.addText(fields, text);
    }

    H_CRTTextOut* Text(int16_t resId)
    {
        return dynamic_cast<H_CRTTextOut*>(m_scene->GetScreenList().FindChild(resId));
    }

    WexWriter m_writer;
    int16_t m_tableFont = -1, m_keyedFont = -1;
};

struct PixelCase
{
    const char* name;
    int16_t resId;
    H_CRect clip;
    H_CPoint offset;                            // DrawOffset's, when not (0, 0)
    std::map<std::pair<int, int>, Bgr> changed; // every other pixel keeps the grey
};

TEST_F(TextDrawTest, GlyphsShadowsAndSelectionsReachTheBackBuffer)
{
    AddText(700, m_tableFont, 2, 1);
    AddText(701, m_tableFont, 2, 0, true);
    AddText(702, m_keyedFont, 1, 1);
    FrameSceneTest::Load(m_writer);

    // Text 701 with its first character selected: all selected, then Shift+Left.
    H_CRTTextOut* selected = Text(701);
    ASSERT_NE(selected, nullptr);
    selected->TurnOn();
    selected->SelectAll();
    H_CKeyRecord shiftLeft;
    shiftLeft.m_uKey = kTextKeyLeft;
    shiftLeft.m_uShift = 1;
    shiftLeft.m_uFlags40 = 0x40;
    ASSERT_EQ(selected->Char(shiftLeft), RT_HANDLED);
    ASSERT_EQ(selected->GetSelectionStart(), 0);
    ASSERT_EQ(selected->GetSelectionEnd(), 0);

    // The text lies at (4, 4) and its glyphs one row lower (top offset 1): a in columns 4 and 5,
    // b in 6 to 8. Mode 10 moves each byte towards the colour by the coverage: at 128,
    // d + (((c - d) x 128 + 127) >> 8).
    const Bgr aHalfOverShadow{80, 40, 20};  // a's 128 over its own black shadow
    const Bgr bHalfOverShadow{105, 65, 45}; // b's 128 over a's shadow at 128 (grey 50)
    const Bgr bHalfOverGrey{130, 90, 70};   // b's 128 over the grey
    const Bgr selectedHalf{40, 60, 105};    // mode 11 at 128: colour 0 ramped half-way to colour 1
    const H_CRect whole{0, 0, kWindowWidth, kWindowHeight};
    const PixelCase cases[] = {
        {"colour table, shadow (1, 0)",
         700,
         whole,
         {0, 0},
         {{{4, 5}, kText},
          {{5, 5}, kText},
          {{6, 5}, kText},
          {{7, 5}, kBlack},
          {{8, 5}, kText},
          {{9, 5}, kBlack},
          {{4, 6}, kText},
          {{5, 6}, aHalfOverShadow},
          {{6, 6}, bHalfOverShadow},
          {{7, 6}, kText},
          {{8, 6}, kBlack}}},
        // The clip ends at column 6: b and its shadow are cut away, a's shadow to its first column.
        {"colour table, clipped",
         700,
         H_CRect{0, 0, 6, kWindowHeight},
         {0, 0},
         {{{4, 5}, kText}, {{5, 5}, kText}, {{4, 6}, kText}, {{5, 6}, aHalfOverShadow}}},
        // Mode 11 overwrites the whole glyph: colour 0 where a's coverage is 0, colour 1 at 255.
        {"selection",
         701,
         whole,
         {0, 0},
         {{{4, 5}, kSelected},
          {{5, 5}, kSelected},
          {{4, 6}, kSelected},
          {{5, 6}, selectedHalf},
          {{6, 5}, kText},
          {{8, 5}, kText},
          {{6, 6}, bHalfOverGrey},
          {{7, 6}, kText}}},
        {"selection through DrawOffset (2, 1)",
         701,
         whole,
         {2, 1},
         {{{2, 4}, kSelected},
          {{3, 4}, kSelected},
          {{2, 5}, kSelected},
          {{3, 5}, selectedHalf},
          {{4, 4}, kText},
          {{6, 4}, kText},
          {{4, 5}, bHalfOverGrey},
          {{5, 5}, kText}}},
        // Keyed copies from colour 1's strip (a from columns 1 and 2, b from 3 to 5), each glyph's
        // shadow copy first, one column right: it shows where the glyph is keyed.
        {"per-colour strip, shadow (1, 0)",
         702,
         whole,
         {0, 0},
         {{{4, 5}, StripPixel(1, 0)},
          {{5, 5}, StripPixel(2, 0)},
          {{6, 5}, StripPixel(3, 0)},
          {{7, 5}, StripPixel(3, 0)},
          {{8, 5}, StripPixel(5, 0)},
          {{9, 5}, StripPixel(5, 0)},
          {{4, 6}, StripPixel(1, 1)},
          {{5, 6}, StripPixel(2, 1)},
          {{6, 6}, StripPixel(3, 1)},
          {{7, 6}, StripPixel(4, 1)},
          {{8, 6}, StripPixel(4, 1)}}},
    };

    H_CDisplay display;
    ASSERT_EQ(display.InitDDraw(H_CPoint{kWindowWidth, kWindowHeight}, &m_window, 24), 0);
    H_CSurfaceStruct& s = display.GetSurface();
    for (const PixelCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        H_CRTTextOut* text = Text(c.resId);
        ASSERT_NE(text, nullptr);
        text->TurnOn();
        ASSERT_TRUE(display.GetDDraw()->LockOffScreen(s));
        std::memset(s.m_pBackground, kGrey, (size_t)s.m_iPitch * kWindowHeight);
        if (c.offset.x || c.offset.y)
            EXPECT_EQ(text->DrawOffset(&display, c.clip, c.offset, 0, DIB_DRAW_COPY, 0), RT_SUCCESS);
        else
            EXPECT_EQ(text->Draw(&display, c.clip, DIB_DRAW_COPY, 0), RT_SUCCESS);
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 12; ++x)
            {
                auto it = c.changed.find({x, y});
                const Bgr expected = it == c.changed.end() ? Bgr{kGrey, kGrey, kGrey} : it->second;
                EXPECT_EQ(Bgr(PixelAt(s, x, y), PixelAt(s, x, y) + 3), expected) << x << "," << y;
            }
        ASSERT_TRUE(display.GetDDraw()->UnlockOffScreenSurface(s));
        EXPECT_TRUE(text->IsImageLocked());
        EXPECT_FALSE(text->IsDirty());
    }

    // A text that is off draws nothing; a new colour lets the old strip go until the next draw.
    H_CRTTextOut* keyed = Text(702);
    keyed->TurnOff();
    ASSERT_TRUE(display.GetDDraw()->LockOffScreen(s));
    std::memset(s.m_pBackground, kGrey, (size_t)s.m_iPitch * kWindowHeight);
    keyed->Draw(&display, whole, DIB_DRAW_COPY, 0);
    EXPECT_EQ(PixelAt(s, 4, 5)[0], kGrey);
    keyed->TurnOn();
    keyed->SetColor(0);
    EXPECT_FALSE(keyed->IsImageLocked());
    keyed->Draw(&display, whole, DIB_DRAW_COPY, 0);
    EXPECT_EQ(Bgr(PixelAt(s, 4, 5), PixelAt(s, 4, 5) + 3), (Bgr{9, 9, 9}));
    ASSERT_TRUE(display.GetDDraw()->UnlockOffScreenSurface(s));
    EXPECT_TRUE(keyed->IsImageLocked());
}

TEST_F(TextDrawTest, AColourOutsideTheFontsColoursDrawsNothing)
{
    // An image stands where the per-colour font's strip of colour 2 would be, and the coverage mask
    // where that of colour -1 would be: drawing from either would show. The table font has colours
    // 0 to 2; a colour beyond them has no RGB, which would paint black.
    std::string error;
    ASSERT_GE(
        m_writer.addImage(FilledImage("beyond.bmp", kGlyphStripWidth, kGlyphStripHeight, 1, 2, 3), &error), 0)
        << error;
    const struct
    {
        int16_t resId;
        int16_t font;
        int16_t color;
    } cases[] = {
        {720, m_tableFont, 3},
        {721, m_tableFont, -1},
        {722, m_keyedFont, 2},
        {723, m_keyedFont, -1},
    };
    for (const auto& c : cases)
        AddText(c.resId, c.font, c.color, 1);
    FrameSceneTest::Load(m_writer);
    H_CRTFont* keyed = H_CRTFont::GetFontAt(m_keyedFont);
    ASSERT_NE(keyed, nullptr);
    ASSERT_NE(Entry(keyed->GetImageIndex() + 2), nullptr);
    ASSERT_NE(Entry(keyed->GetImageIndex() - 1), nullptr);

    H_CDisplay display;
    ASSERT_EQ(display.InitDDraw(H_CPoint{kWindowWidth, kWindowHeight}, &m_window, 24), 0);
    H_CSurfaceStruct& s = display.GetSurface();
    const H_CRect whole{0, 0, kWindowWidth, kWindowHeight};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "font " << c.font << ", colour " << c.color);
        H_CRTTextOut* text = Text(c.resId);
        ASSERT_NE(text, nullptr);
        ASSERT_EQ(text->GetColor(), c.color);
        text->TurnOn();
        ASSERT_TRUE(display.GetDDraw()->LockOffScreen(s));
        std::memset(s.m_pBackground, kGrey, (size_t)s.m_iPitch * kWindowHeight);
        EXPECT_EQ(text->Draw(&display, whole, DIB_DRAW_COPY, 0), RT_SUCCESS);
        EXPECT_EQ(text->DrawOffset(&display, whole, H_CPoint{2, 1}, 0, DIB_DRAW_COPY, 0), RT_SUCCESS);
        int changed = 0;
        for (int y = 0; y < kWindowHeight; ++y)
            for (int x = 0; x < kWindowWidth; ++x)
                changed += Bgr(PixelAt(s, x, y), PixelAt(s, x, y) + 3) != Bgr{kGrey, kGrey, kGrey};
        EXPECT_EQ(changed, 0);
        ASSERT_TRUE(display.GetDDraw()->UnlockOffScreenSurface(s));
        EXPECT_FALSE(text->IsImageLocked());
        text->TurnOff();
    }
}

TEST_F(TextDrawTest, TheCaretIsAColourFrameInTheTextColourOnlyOverAColourTable)
{
    AddText(730, m_tableFont, 2, 0, true);
    AddText(731, m_keyedFont, 1, 0, true);
    FrameSceneTest::Load(m_writer);
    H_CRTTextOut* table = Text(730);
    H_CRTTextOut* keyed = Text(731);
    ASSERT_TRUE(table && keyed);
    table->TurnOn();
    keyed->TurnOn();
    auto color1 = [](H_CRTFrame* caret)
    {
        auto* colored = dynamic_cast<H_CRTColorFrame*>(caret);
        return colored ? std::vector<uint8_t>(colored->GetColor1(), colored->GetColor1() + 3)
                       : std::vector<uint8_t>{};
    };
    const std::vector<uint8_t> rgb0(kColor0.begin(), kColor0.end()), rgb1(kColor1.begin(), kColor1.end()),
        rgb2(kColor2.begin(), kColor2.end());

    // A per-colour strip is a keyed picture: a plain frame copies its bar.
    ASSERT_NE(keyed->GetCaret(), nullptr);
    EXPECT_EQ(dynamic_cast<H_CRTColorFrame*>(keyed->GetCaret()), nullptr);
    ASSERT_NE(table->GetCaret(), nullptr);
    EXPECT_EQ(color1(table->GetCaret()), rgb2);
    table->SetColor(1);
    EXPECT_EQ(color1(table->GetCaret()), rgb1);

    // A new font makes the caret again, of the font's kind; the colour then goes back to 0.
    H_CRTFont* tableFont = H_CRTFont::GetFontAt(m_tableFont);
    H_CRTFont* keyedFont = H_CRTFont::GetFontAt(m_keyedFont);
    ASSERT_TRUE(tableFont && keyedFont);
    table->SetFont(keyedFont);
    ASSERT_NE(table->GetCaret(), nullptr);
    EXPECT_EQ(dynamic_cast<H_CRTColorFrame*>(table->GetCaret()), nullptr);
    keyed->SetFont(tableFont);
    EXPECT_EQ(color1(keyed->GetCaret()), rgb0);
    EXPECT_EQ(keyed->GetColor(), 0);
}

} // namespace
