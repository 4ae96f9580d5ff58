// Text boxes drawn into the real display's back buffer under SDL's dummy driver, against bytes
// worked out by hand: over a colour table each glyph is a colour frame that paints the strip's
// 8-bit coverage in the text colour over its black shadow, and the glyphs are drawn from the last
// to the first, so a glyph's shadow lies over the glyph after it; over per-colour strips each
// glyph copies the strip of the box's colour keyed, without a shadow whatever the box's offset.
// DrawOffset moves everything by its offset; a box that is off draws nothing; a focused box
// draws its caret last.
#include "Source/RunTime/runtime/TextBox.h"

#include "Source/addraw/Display.h"
#include "Source/dib/Dib.h"
#include "tests/Source/RunTime/runtime/GlyphStrips.h"
#include "tests/Source/RunTime/runtime/TextBoxTestScene.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{

const Bgr kGreyPixel{kGrey, kGrey, kGrey};
const Bgr kHalfOverGrey{130, 90, 70}; // the text colour at coverage 128 over the grey

struct PixelCase
{
    const char* name;
    bool colorTable;
    int32_t color;
    H_CPoint shadow;
    H_CPoint offset;                            // DrawOffset's, when not (0, 0)
    std::map<std::pair<int, int>, Bgr> changed; // every other pixel keeps the grey
};

class TextBoxDrawTest : public TextBoxSceneTest
{
protected:
    void SetUp() override
    {
        TextBoxSceneTest::SetUp();
        AddGlyphStripFonts(m_writer, m_tableFont, m_keyedFont);
        LoadScene();
        m_display = std::make_unique<H_CDisplay>();
        ASSERT_EQ(m_display->InitDDraw(H_CPoint{kWindowWidth, kWindowHeight}, &m_window, 24), 0);
    }
    // The display goes before its window.
    void TearDown() override
    {
        m_display.reset();
        TextBoxSceneTest::TearDown();
    }

    // The back buffer cleared to grey, the draw, and every pixel of the top-left corner checked.
    void ExpectDrawn(const std::function<void()>& draw, const std::map<std::pair<int, int>, Bgr>& changed)
    {
        H_CSurfaceStruct& s = m_display->GetSurface();
        ASSERT_TRUE(m_display->GetDDraw()->LockOffScreen(s));
        std::memset(s.m_pBackground, kGrey, static_cast<size_t>(s.m_iPitch) * kWindowHeight);
        draw();
        for (int y = 0; y < 12; ++y)
            for (int x = 0; x < 14; ++x)
            {
                auto it = changed.find({x, y});
                const Bgr expected = it == changed.end() ? kGreyPixel : it->second;
                EXPECT_EQ(Bgr(PixelAt(s, x, y), PixelAt(s, x, y) + 3), expected) << x << "," << y;
            }
        ASSERT_TRUE(m_display->GetDDraw()->UnlockOffScreenSurface(s));
    }

    std::unique_ptr<H_CDisplay> m_display;
    int16_t m_tableFont = -1, m_keyedFont = -1;
};

TEST_F(TextBoxDrawTest, GlyphsAndTheirShadowsReachTheBackBufferLastGlyphFirst)
{
    // "ab" at (4, 4), its glyphs' tops at the box's y: a in columns 4 and 5, b in 6 to 8. Mode 10
    // moves each byte towards the colour by the coverage: at 128, d + (((c - d) x 128 + 127) >> 8).
    const Bgr aHalfOverShadow{80, 40, 20}; // a's 128 over its own black shadow
    const Bgr shadowHalfOverB{65, 45, 35}; // a's shadow at 128 over b's 128 over the grey
    const H_CRect whole{0, 0, kWindowWidth, kWindowHeight};
    const PixelCase cases[] = {
        // b and its shadow first; a's shadow then covers b's first column.
        {"colour table, shadow (1, 0)",
         true,
         2,
         {1, 0},
         {0, 0},
         {{{4, 4}, kText},
          {{5, 4}, kText},
          {{6, 4}, kBlack},
          {{7, 4}, kBlack},
          {{8, 4}, kText},
          {{9, 4}, kBlack},
          {{4, 5}, kText},
          {{5, 5}, aHalfOverShadow},
          {{6, 5}, shadowHalfOverB},
          {{7, 5}, kText},
          {{8, 5}, kBlack}}},
        {"colour table, no shadow",
         true,
         2,
         {0, 0},
         {0, 0},
         {{{4, 4}, kText},
          {{5, 4}, kText},
          {{6, 4}, kText},
          {{8, 4}, kText},
          {{4, 5}, kText},
          {{5, 5}, kHalfOverGrey},
          {{6, 5}, kHalfOverGrey},
          {{7, 5}, kText}}},
        // The shadow's own pixels where b covers nothing: b's shadow at (9, 4) and (7, 5).
        {"colour table, shadow (1, 0) through DrawOffset (2, 1)",
         true,
         2,
         {1, 0},
         {2, 1},
         {{{2, 3}, kText},
          {{3, 3}, kText},
          {{4, 3}, kBlack},
          {{5, 3}, kBlack},
          {{6, 3}, kText},
          {{7, 3}, kBlack},
          {{2, 4}, kText},
          {{3, 4}, aHalfOverShadow},
          {{4, 4}, shadowHalfOverB},
          {{5, 4}, kText},
          {{6, 4}, kBlack}}},
        // Keyed copies from colour 1's strip (a from columns 1 and 2, b from 3 to 5); a plain glyph
        // has no shadow.
        {"per-colour strip, box shadow (1, 1)",
         false,
         1,
         {1, 1},
         {0, 0},
         {{{4, 4}, StripPixel(1, 0)},
          {{5, 4}, StripPixel(2, 0)},
          {{6, 4}, StripPixel(3, 0)},
          {{8, 4}, StripPixel(5, 0)},
          {{4, 5}, StripPixel(1, 1)},
          {{5, 5}, StripPixel(2, 1)},
          {{6, 5}, StripPixel(3, 1)},
          {{7, 5}, StripPixel(4, 1)}}},
    };
    for (const PixelCase& c : cases)
    {
        SCOPED_TRACE(c.name);
        H_CRTTextBox* box = MakeBox(c.colorTable ? m_tableFont : m_keyedFont, "ab", 4, 4);
        box->SetColor(c.color);
        box->SetShadowOffset(c.shadow.x, c.shadow.y);
        ExpectDrawn(
            [&]
            {
                if (c.offset.x || c.offset.y)
                    EXPECT_EQ(box->DrawOffset(m_display.get(), whole, c.offset, 0, DIB_DRAW_COPY, 0),
                              RT_SUCCESS);
                else
                    EXPECT_EQ(box->Draw(m_display.get(), whole, DIB_DRAW_COPY, 0), RT_SUCCESS);
            },
            c.changed);
        EXPECT_FALSE(box->IsDirty());
        box->TurnOff();
    }
}

TEST_F(TextBoxDrawTest, AClipCutsTheGlyphsAndABoxThatIsOffDrawsNothing)
{
    H_CRTTextBox* box = MakeBox(m_tableFont, "ab", 4, 4);
    box->SetColor(2);
    // The clip ends at column 6: b is cut away, a stays whole.
    ExpectDrawn(
        [&] {
            box->Draw(m_display.get(), H_CRect{0, 0, 6, kWindowHeight}, DIB_DRAW_COPY, 0);
        },
        {{{4, 4}, kText}, {{5, 4}, kText}, {{4, 5}, kText}, {{5, 5}, kHalfOverGrey}});
    box->TurnOff();
    ExpectDrawn(
        [&] {
            box->Draw(m_display.get(), H_CRect{0, 0, kWindowWidth, kWindowHeight}, DIB_DRAW_COPY, 0);
        },
        {});
}

TEST_F(TextBoxDrawTest, AFocusedBoxDrawsItsCaretAfterTheGlyphs)
{
    // An empty editable box: the caret, the bar glyph (strip column 6) at the position.
    H_CRTTextBox* box = MakeBox(m_tableFont, "", 4, 4, kTextAlignLeft, -1, -1, true);
    box->SetColor(2);
    box->CreateCaret();
    box->SetCaretIndex(0);
    box->TakeFocus();
    box->UpdateCaret();
    ASSERT_TRUE(box->GetCaret()->m_bOn);
    ExpectDrawn(
        [&] {
            box->Draw(m_display.get(), H_CRect{0, 0, kWindowWidth, kWindowHeight}, DIB_DRAW_COPY, 0);
        },
        {{{4, 4}, kText}, {{4, 5}, kText}});
    box->KillFocus();
}

} // namespace
