// Text boxes made in code over fonts that the data kit's writer made, one with a colour table and
// one with a strip per colour, every glyph 6 pixels wide (the space 4, the bar 1) and 10 tall:
// newlines and tabs, the word wrap and its height limit, right and centre rows, a word wider than
// the box, the 40 lines a layout keeps, kerning, mask cells and money, shadows, the zoom filter,
// the selection and the focus, the scene's frame pool, the payload, editing, the mouse and copies.
#include "Source/RunTime/runtime/TextBox.h"

#include "Source/RunTime/runtime/ColorFrame.h"
#include "Source/RunTime/runtime/Scene.h"
#include "engine/GameInterface.h"
#include "platform/File.h"
#include "tests/Source/RunTime/runtime/TextBoxTestScene.h"
#include "tests/Source/RunTime/runtime/TextKeys.h"

#include <gtest/gtest.h>

#include <array>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace
{

constexpr int kGlyph = 6, kSpace = 4, kBar = 1, kHeight = 10;
constexpr int kAsciiGlyphs = 95;
const std::array<uint8_t, 3> kColor0{10, 20, 30}, kColor1{200, 100, 50}, kColor2{40, 80, 160};

std::vector<uint8_t> Rgb(const uint8_t* rgb)
{
    return std::vector<uint8_t>(rgb, rgb + 3);
}

std::vector<uint8_t> Rgb(const std::array<uint8_t, 3>& rgb)
{
    return std::vector<uint8_t>(rgb.begin(), rgb.end());
}

class TextBoxTest : public TextBoxSceneTest
{
protected:
    void SetUp() override
    {
        TextBoxSceneTest::SetUp();
        m_keyed = AddGlyphFont("keyed", false, 920);
        m_table = AddGlyphFont("table", true, 921);
    }

    // Kerning pulls V two pixels towards an A before it. The top offset and line spacing are the
    // single-line text's, which the box does not use.
    int16_t AddGlyphFont(const std::string& name, bool colorTable, int16_t resId)
    {
        WexFontFields font;
        font.name = name;
        font.glyphHeight = kHeight;
        font.topOffset = 3;
        font.lineSpacing = 14;
        font.widths.assign(kAsciiGlyphs, kGlyph);
        font.widths[0] = kSpace;
        font.widths['|' - 0x20] = kBar;
        font.kerning = {{'A', 'V', 2}};
        int32_t stripWidth = 0;
        for (int32_t w : font.widths)
            stripWidth += w;
        std::string error;
        if (colorTable)
        {
            font.colors = {kColor0, kColor1, kColor2};
            font.imageIndex =
                m_writer.addImage(WexImage::blank(name + ".bmp", stripWidth, kHeight, 8), &error);
        }
        else
        {
            font.colorCount = 2;
            font.imageIndex =
                m_writer.addImage(WexImage::blank(name + "0.bmp", stripWidth, kHeight, 24), &error);
            EXPECT_GE(m_writer.addImage(WexImage::blank(name + "1.bmp", stripWidth, kHeight, 24), &error), 0);
        }
        EXPECT_GE(font.imageIndex, 0) << error;
        return AddFont(font, resId);
    }

    H_CRTFont* Font(int16_t index) { return H_CRTFont::GetFontAt(index); }

    // Each row's y with the right edge of its last glyph that is on.
    static std::map<int32_t, int32_t> RowEnds(const H_CRTTextBox& box)
    {
        std::map<int32_t, int32_t> ends;
        for (int i = 0; i < box.GetGlyphCount(); ++i)
        {
            const H_CRTFrame* glyph = box.GetGlyph(i);
            if (glyph->m_bOn) ends[glyph->m_iY] = glyph->m_iX + glyph->m_iWidth;
        }
        return ends;
    }

    static std::vector<int32_t> Xs(const H_CRTTextBox& box)
    {
        std::vector<int32_t> xs;
        for (int i = 0; i < box.GetGlyphCount(); ++i)
            xs.push_back(box.GetGlyph(i)->m_iX);
        return xs;
    }

    static int OnCount(const H_CRTTextBox& box)
    {
        int on = 0;
        for (int i = 0; i < box.GetGlyphCount(); ++i)
            on += box.GetGlyph(i)->m_bOn;
        return on;
    }

    int16_t m_keyed = -1, m_table = -1;
};

TEST_F(TextBoxTest, NewlinesAndTabsAreHiddenSpacesAndANewlineBreaksTheLine)
{
    LoadScene();
    H_CRTTextBox* box = MakeBox(m_keyed, "ab\ncd", 10, 20);
    ASSERT_EQ(box->GetGlyphCount(), 5);
    const H_CRTFrame* newline = box->GetGlyph(2);
    EXPECT_FALSE(newline->m_bOn);
    EXPECT_EQ(newline->m_bStartHidden, 1);
    EXPECT_EQ(newline->m_strLabel, "\n");
    EXPECT_EQ(newline->m_iWidth, kSpace);
    const struct
    {
        int index;
        H_CPoint at;
    } placed[] = {{0, {10, 20}}, {1, {16, 20}}, {3, {10, 20 + kHeight}}, {4, {16, 20 + kHeight}}};
    for (const auto& p : placed)
    {
        SCOPED_TRACE(p.index);
        EXPECT_TRUE(box->GetGlyph(p.index)->m_bOn);
        EXPECT_EQ(box->GetGlyph(p.index)->m_iX, p.at.x);
        EXPECT_EQ(box->GetGlyph(p.index)->m_iY, p.at.y);
        EXPECT_EQ(box->GetGlyph(p.index)->m_iHeight, kHeight);
    }
    // The rectangle is the shown glyphs', the position's y its top.
    EXPECT_EQ(RectText(box->m_rcScreen), RectText(H_CRect{10, 20, 22, 20 + 2 * kHeight}));

    // A tab takes a space's room and stays on its line.
    H_CRTTextBox* tabbed = MakeBox(m_keyed, "a\tb", 10, 20);
    EXPECT_FALSE(tabbed->GetGlyph(1)->m_bOn);
    EXPECT_EQ(tabbed->GetGlyph(1)->m_bStartHidden, 1);
    EXPECT_EQ(tabbed->GetGlyph(2)->m_iX, 10 + kGlyph + kSpace);
    EXPECT_EQ(tabbed->GetGlyph(2)->m_iY, 20);
}

TEST_F(TextBoxTest, WrappedLinesStepByTheGlyphHeightAndBreakWideWordsInside)
{
    LoadScene();
    // Room for five glyphs: the break falls before the run of spaces, which stay on the line.
    H_CRTTextBox* words = MakeBox(m_keyed, "ab cd efg", 10, 20, kTextAlignLeft, 30);
    EXPECT_EQ(Xs(*words), (std::vector<int32_t>{10, 16, 22, 26, 32, 38, 10, 16, 22}));
    EXPECT_EQ(words->GetGlyph(6)->m_iY, 20 + kHeight);
    EXPECT_EQ(words->GetGlyph(5)->m_iY, 20);

    // A word wider than the box is broken inside it, and no character is lost.
    H_CRTTextBox* wide = MakeBox(m_keyed, "abcdefghijkl", 10, 20, kTextAlignLeft, 30);
    ASSERT_EQ(wide->GetGlyphCount(), 12);
    EXPECT_EQ(OnCount(*wide), 12);
    EXPECT_EQ(wide->GetName(), "abcdefghijkl");
    const std::map<int32_t, int32_t> ends{{20, 40}, {30, 40}, {40, 22}};
    EXPECT_EQ(RowEnds(*wide), ends);

    // Kerning moves a glyph towards the one before it, on every line.
    H_CRTTextBox* kerned = MakeBox(m_keyed, "AVA\nAV", 10, 20);
    EXPECT_EQ(Xs(*kerned), (std::vector<int32_t>{10, 14, 20, 26, 10, 14}));
}

TEST_F(TextBoxTest, ABoxOneGlyphTallHidesTheLinesBelowAndKeepsTheText)
{
    LoadScene();
    const std::string text = "ab cd efg hi";
    H_CRTTextBox* box = MakeBox(m_table, text, 10, 20, kTextAlignLeft, 30, kHeight);
    EXPECT_EQ(box->GetName(), text);
    ASSERT_EQ(box->GetGlyphCount(), static_cast<int>(text.size()));
    for (int i = 0; i < box->GetGlyphCount(); ++i)
        EXPECT_EQ(box->GetGlyph(i)->m_bOn != 0, i < 6) << i;
    EXPECT_EQ(RectText(box->m_rcScreen), RectText(H_CRect{10, 20, 40, 20 + kHeight}));
}

TEST_F(TextBoxTest, ALayoutKeepsFortyLinesAndCutsTheTextAfterThem)
{
    LoadScene();
    std::string text;
    for (int i = 0; i < 45; ++i)
        text += "a\n";
    H_CRTTextBox* box = MakeBox(m_keyed, text + "z", 10, 20);
    EXPECT_EQ(box->GetName(), text.substr(0, 80));
    EXPECT_EQ(box->GetGlyphCount(), 80);
    EXPECT_EQ(box->GetGlyph(78)->m_iY, 20 + 39 * kHeight);
}

TEST_F(TextBoxTest, RightRowsEndAtThePositionTrailingSpacesIncluded)
{
    LoadScene();
    // Rows "ab cd " (its space counts), "efg" (its newline is hidden) and "hi ".
    H_CRTTextBox* box = MakeBox(m_keyed, "ab cd efg\nhi ", 200, 20, kTextAlignRight, 40);
    const std::map<int32_t, int32_t> ends{{20, 200}, {30, 200}, {40, 200}};
    EXPECT_EQ(RowEnds(*box), ends);
    EXPECT_EQ(box->GetGlyph(0)->m_iX, 200 - 4 * kGlyph - 2 * kSpace);
    EXPECT_EQ(box->GetGlyph(6)->m_iX, 200 - 3 * kGlyph);
    EXPECT_EQ(box->GetGlyph(10)->m_iX, 200 - 2 * kGlyph - kSpace);
    // The rectangle has the box's width, left of the position.
    EXPECT_EQ(box->m_rcScreen.left, 160);
    EXPECT_EQ(box->m_rcScreen.right, 200);
}

TEST_F(TextBoxTest, CentreRowsLeaveOutTheSpacesAtTheirEnds)
{
    LoadScene();
    const struct
    {
        const char* text;
        int32_t boxWidth;
        std::vector<std::pair<int, int32_t>> firstXs; // the first glyph of each row
    } cases[] = {
        // "ab cd " is 28 wide without its space, "efg" 18.
        {"ab cd efg", 40, {{0, 100 - 14}, {6, 100 - 9}}},
        // The two spaces before the newline take no room either.
        {"ab  \ncd", -1, {{0, 100 - 6}, {5, 100 - 6}}},
        // A row of spaces keeps its first.
        {"   ", -1, {{0, 100 - 2}}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.text);
        H_CRTTextBox* box = MakeBox(m_keyed, c.text, 100, 20, kTextAlignCentre, c.boxWidth);
        for (const auto& [index, x] : c.firstXs)
            EXPECT_EQ(box->GetGlyph(index)->m_iX, x) << index;
    }
}

TEST_F(TextBoxTest, MaskCellsCentreTheirCharactersAndMoneyIsThirtyTwoBits)
{
    WexTextFields cells;
    // x at 0, X at 10, x at 20 as authored; the box stands at 50, so the mask moves by 50.
    cells.mask = {{'x', 0}, {'X', 10}, {'x', 20}};
    cells.digitCellWidth = 10;
    cells.otherCellWidth = 8;
    WexTextFields money;
    money.mask = {{'x', 0}, {'x', 10}, {'M', 20}};
    LoadScene();

    auto loaded = [&](const WexTextFields& fields, int32_t alignment)
    {
        WexTextFields withAlignment = fields;
        withAlignment.alignment = alignment;
        platform::MemFile file(m_writer.textPayload(withAlignment));
        auto box = std::make_unique<H_CRTTextBox>();
        EXPECT_EQ(box->LoadData(&file), RT_SUCCESS);
        box->m_sFontIndex = m_keyed;
        box->m_iX = 50;
        box->m_iY = 20;
        EXPECT_EQ(box->SetRTData(), RT_SUCCESS);
        m_boxes.push_back(std::move(box));
        return m_boxes.back().get();
    };

    // Only an 'x' place takes the digit cell; a glyph narrower than its cell is centred in it.
    H_CRTTextBox* left = loaded(cells, kTextAlignLeft);
    EXPECT_EQ(left->SetText("123"), 1);
    EXPECT_EQ(Xs(*left), (std::vector<int32_t>{50 - 3 + 5, 60 - 3 + 4, 70 - 3 + 5}));
    // A shorter right-aligned text starts at its entry; the rows are not moved again.
    H_CRTTextBox* right = loaded(cells, kTextAlignRight);
    EXPECT_EQ(right->SetText("7"), 1);
    EXPECT_EQ(right->GetName(), "07");
    EXPECT_EQ(Xs(*right), (std::vector<int32_t>{60 - 3 + 4, 70 - 3 + 5}));

    H_CRTTextBox* amount = loaded(money, kTextAlignLeft);
    ASSERT_TRUE(amount->IsMoney());
    const struct
    {
        const char* text;
        int64_t shown;
    } amounts[] = {{"-42", -42}, {"5000000000", INT32_MAX}, {"-5000000000", INT32_MIN}, {"12abc", 12}};
    for (const auto& a : amounts)
    {
        SCOPED_TRACE(a.text);
        std::string expected;
        CGameInterface::FormatMoney(expected, a.shown, false, false);
        amount->SetText(a.text, true);
        EXPECT_EQ(amount->GetName(), expected);
        EXPECT_EQ(amount->GetGlyphCount(), static_cast<int>(expected.size()));
    }
}

TEST_F(TextBoxTest, ThePayloadIsTheSingleLineTextsAndAShortOneAnswersSeven)
{
    WexTextFields fields;
    fields.alignment = kTextAlignCentre;
    fields.mask = {{'X', 0}, {'X', 10}};
    fields.digitCellWidth = 7;
    fields.editable = 1;
    fields.digitsOnly = 1;
    fields.shadowX = -2;
    fields.shadowY = 3;
    fields.color = 1;
    fields.maxLength = 9;
    fields.boxWidth = 80;
    fields.boxHeight = 24;
    fields.textCase = kTextCaseUpper;
    fields.text = "Mixed case";
    // The text is put into the file's string list by a record of its own.
    WexHeaderFields header;
    header.type = kTextOutWexID;
    header.resId = 600;
    m_writer.addText(header, fields);
    LoadScene();

    const std::vector<uint8_t> payload = m_writer.textPayload(fields);
    platform::MemFile file(payload);
    H_CRTTextBox box;
    EXPECT_EQ(box.LoadData(&file), RT_SUCCESS);
    EXPECT_EQ(box.GetAlignment(), kTextAlignCentre);
    EXPECT_EQ(box.GetMaskLength(), 2);
    EXPECT_TRUE(box.IsEditable());
    EXPECT_TRUE(box.IsDigitsOnly());
    EXPECT_EQ(box.GetShadowOffset().x, -2);
    EXPECT_EQ(box.GetShadowOffset().y, 3);
    EXPECT_EQ(box.GetColor(), 1);
    EXPECT_EQ(box.GetMaxLength(), 9);
    EXPECT_EQ(box.GetBoxWidth(), 80);
    EXPECT_EQ(box.GetBoxHeight(), 24);
    EXPECT_EQ(box.GetName(), "MIXED CASE");

    std::vector<uint8_t> cut = payload;
    cut.resize(50);
    platform::MemFile shortFile(cut);
    H_CRTTextBox shortRead;
    EXPECT_EQ(shortRead.LoadData(&shortFile), RT_SHORT_PAYLOAD);
    EXPECT_EQ(shortRead.GetAlignment(), kTextAlignCentre);
    EXPECT_EQ(shortRead.GetBoxWidth(), -1);
    EXPECT_EQ(shortRead.GetName(), "");
}

TEST_F(TextBoxTest, ShadowsAreTheColourGlyphsAloneAndTheZoomFilterMarksEveryGlyph)
{
    LoadScene();
    H_CRTTextBox* plain = MakeBox(m_keyed, "ab", 10, 20);
    const std::vector<int32_t> before = Xs(*plain);
    plain->SetShadowOffset(1, 1);
    EXPECT_EQ(plain->GetShadowOffset().x, 1);
    EXPECT_EQ(plain->GetShadowOffset().y, 1);
    for (int i = 0; i < plain->GetGlyphCount(); ++i)
    {
        EXPECT_EQ(dynamic_cast<H_CRTColorFrame*>(plain->GetGlyph(i)), nullptr);
        EXPECT_EQ(plain->GetGlyph(i)->m_iWidth, kGlyph);
    }
    EXPECT_EQ(Xs(*plain), before);
    EXPECT_EQ(RectText(plain->m_rcScreen), RectText(H_CRect{10, 20, 22, 30}));

    H_CRTTextBox* colored = MakeBox(m_table, "ab", 10, 20);
    colored->SetShadowOffset(1, 1);
    for (int i = 0; i < colored->GetGlyphCount(); ++i)
    {
        auto* glyph = dynamic_cast<H_CRTColorFrame*>(colored->GetGlyph(i));
        ASSERT_NE(glyph, nullptr);
        EXPECT_EQ(glyph->GetShadowOffset().x, 1);
        EXPECT_EQ(glyph->GetShadowOffset().y, 1);
    }
    // A rebuild keeps the box's shadow.
    colored->SetText("abc");
    EXPECT_EQ(dynamic_cast<H_CRTColorFrame*>(colored->GetGlyph(2))->GetShadowOffset().x, 1);

    const struct
    {
        uint16_t filter;
        bool mapZoom;
    } filters[] = {{kFrameEveryZoomLevel, false}, {2, true}, {0, true}};
    for (const auto& f : filters)
        for (int16_t font : {m_keyed, m_table})
        {
            SCOPED_TRACE(testing::Message() << f.filter << " font " << font);
            H_CRTTextBox* box = MakeBox(font, "a b", 10, 20, kTextAlignLeft, -1, -1, false, f.filter);
            EXPECT_EQ(box->GetZoomFilter(), f.filter);
            for (int i = 0; i < box->GetGlyphCount(); ++i)
            {
                const H_CRTFrame* glyph = box->GetGlyph(i);
                EXPECT_EQ((glyph->GetFlags() & kFrameMapZoom) != 0, f.mapZoom);
                EXPECT_NE(glyph->GetFlags() & kFrameZoomLevel3, 0u);
                EXPECT_EQ(glyph->GetZoomFilter(), f.filter);
            }
        }
}

TEST_F(TextBoxTest, TheFocusGoingHidesTheSelectionAndItsReturnShowsItAgain)
{
    LoadScene();
    for (int16_t font : {m_table, m_keyed})
    {
        SCOPED_TRACE(font);
        H_CRTTextBox* box = MakeBox(font, "abcd", 10, 20, kTextAlignLeft, -1, -1, true);
        ASSERT_NE(box->GetCaret(), nullptr);
        // Selected glyphs: ramped between font colours 1 and 0, or the strip of colour 1.
        auto selected = [&](int i)
        {
            H_CRTFrame* glyph = box->GetGlyph(i);
            if (auto* colored = dynamic_cast<H_CRTColorFrame*>(glyph))
            {
                if (!colored->HasTwoColors()) return false;
                EXPECT_EQ(Rgb(colored->GetColor1()), Rgb(kColor1));
                EXPECT_EQ(Rgb(colored->GetColor2()), Rgb(kColor0));
                return true;
            }
            return glyph->GetCurrentFrame() == 1;
        };
        auto shown = [&]
        {
            std::string marks;
            for (int i = 0; i < box->GetGlyphCount(); ++i)
                marks += selected(i) ? 'S' : '-';
            return marks;
        };
        box->TakeFocus();
        box->SetSelection(1, 2);
        EXPECT_EQ(shown(), "-SS-");
        box->KillFocus();
        EXPECT_FALSE(box->HasFocus());
        EXPECT_FALSE(box->GetCaret()->m_bOn);
        EXPECT_EQ(shown(), "----");
        EXPECT_EQ(box->GetSelectionStart(), 1);
        EXPECT_EQ(box->GetSelectionEnd(), 2);
        // A text set meanwhile is built unselected.
        box->SetText("abcd", true);
        EXPECT_EQ(shown(), "----");
        box->TakeFocus();
        EXPECT_TRUE(box->HasFocus());
        EXPECT_EQ(shown(), "-SS-");
        // An end of -1 runs to the end of the text.
        box->SetSelection(2, -1);
        EXPECT_EQ(box->GetSelectionEnd(), 3);
        EXPECT_EQ(shown(), "--SS");
        box->SetSelection(-1, 3);
        EXPECT_EQ(box->GetSelectionEnd(), -1);
        EXPECT_EQ(shown(), "----");
        box->KillFocus();
    }
}

TEST_F(TextBoxTest, RebuildsTakeTheirGlyphsFromTheScenesPoolAndGiveThemBack)
{
    LoadScene();
    m_poolScene->SetFramePooling(true);
    const std::string text = "A hundred rebuilds";
    {
        H_CRTTextBox* box = MakeBox(m_table, text, 10, 20, kTextAlignCentre);
        box->SetShadowOffset(1, 1);
        box->SetAlpha(100, 0);
        const size_t pool = m_poolScene->GetPoolSize();
        const size_t objects = H_CRunTimeWexel::GetHeapObjects();
        for (int i = 0; i < 100; ++i)
            EXPECT_EQ(box->SetText(text, true), 1);
        EXPECT_EQ(m_poolScene->GetPoolSize(), pool);
        EXPECT_EQ(H_CRunTimeWexel::GetHeapObjects(), objects);
        box->SetSelection(0, 3);
    }
    // A box that goes gives its glyphs back; the next one takes them, as good as new.
    m_boxes.clear();
    EXPECT_EQ(m_poolScene->GetPoolSize(), text.size());
    H_CRTTextBox* next = MakeBox(m_table, "abc", 10, 20);
    EXPECT_EQ(m_poolScene->GetPoolSize(), text.size() - 3);
    for (int i = 0; i < next->GetGlyphCount(); ++i)
    {
        auto* glyph = dynamic_cast<H_CRTColorFrame*>(next->GetGlyph(i));
        ASSERT_NE(glyph, nullptr);
        EXPECT_EQ(glyph->GetShadowOffset().x, 0);
        EXPECT_FALSE(glyph->HasTwoColors());
        EXPECT_EQ(glyph->GetAlpha(), 255);
        EXPECT_EQ(Rgb(glyph->GetColor1()), Rgb(kColor0));
        EXPECT_EQ(glyph->GetBaseImage(), Font(m_table)->GetImageIndex());
    }

    // Glyphs over per-colour strips are the box's own and never reach the pool: only the three of
    // the colour-table box go back.
    const size_t pool = m_poolScene->GetPoolSize();
    MakeBox(m_keyed, text, 10, 40)->SetText("other", true);
    EXPECT_EQ(m_poolScene->GetPoolSize(), pool);
    m_boxes.clear();
    EXPECT_EQ(m_poolScene->GetPoolSize(), pool + 3);
}

TEST_F(TextBoxTest, BoxesGoingWithTheirSceneLeaveNothingBehind)
{
    // What a scene leaves alive once it is gone, without boxes and then with them.
    LoadScene();
    delete H_CRTWexel::GetCurrentScene();
    const size_t objects = H_CRunTimeWexel::GetHeapObjects();
    LoadScene();
    m_poolScene->SetFramePooling(true);
    // One box the scene destroys, pooling on; one that outlives the scene.
    auto* inScene = new H_CRTTextBox;
    inScene->Init(Font(m_table), "scene", 0, 0, kTextAlignLeft);
    inScene->AddToScene();
    H_CRTTextBox* outliving = MakeBox(m_table, "later", 0, 20);
    delete H_CRTWexel::GetCurrentScene();
    EXPECT_EQ(outliving->GetGlyphCount(), 5);
    m_boxes.clear();
    EXPECT_EQ(H_CRunTimeWexel::GetHeapObjects(), objects);
}

TEST_F(TextBoxTest, EditingKeysChangeTheTextWhenItFits)
{
    LoadScene();
    // Room for one line of two glyphs.
    H_CRTTextBox* box = MakeBox(m_keyed, "ab", 10, 20, kTextAlignLeft, 2 * kGlyph + 1, kHeight, true);
    ChangeCounter owner;
    box->SetOwner(&owner);
    EXPECT_EQ(box->Char(CharKey('c')), RT_IGNORED); // not focused
    box->TakeFocus();
    box->SetCaretIndex(2);
    EXPECT_EQ(box->Char(CharKey('c')), RT_HANDLED);
    EXPECT_EQ(box->GetName(), "ab"); // two glyphs fill the box
    box->SetBoxSize(-1, -1);

    // Typed at the caret, then with no caret position at the end.
    EXPECT_EQ(box->Char(CharKey('C')), RT_HANDLED);
    EXPECT_EQ(box->GetName(), "abc");
    EXPECT_EQ(box->GetCaretIndex(), 3);
    EXPECT_EQ(box->GetGlyphCount(), 3);
    box->SetCaretIndex(-1);
    box->Char(CharKey('z'));
    EXPECT_EQ(box->GetName(), "abcz");
    EXPECT_EQ(owner.m_changes, 2);

    // The caret: after the last glyph, or a pixel before the glyph at its index.
    EXPECT_EQ(box->GetCaret()->m_iX, 10 + 4 * kGlyph - 1);
    box->Char(KeyDown(kTextKeyLeft, true));
    box->Char(KeyDown(kTextKeyLeft, true));
    EXPECT_EQ(box->GetSelectionStart(), 2);
    EXPECT_EQ(box->GetSelectionEnd(), 3);
    EXPECT_EQ(box->GetGlyph(2)->GetCurrentFrame(), 1);
    EXPECT_EQ(box->Char(CharKey(8)), RT_HANDLED);
    EXPECT_EQ(box->GetName(), "ab");
    EXPECT_EQ(box->GetSelectionStart(), -1);
    box->Char(KeyDown(kTextKeyHome));
    EXPECT_EQ(box->GetCaretIndex(), 0);
    box->Char(KeyDown(kTextKeyRight));
    EXPECT_EQ(box->GetCaret()->m_iX, 10 + kGlyph - 1);
    EXPECT_EQ(box->GetCaret()->m_iY, 20);

    // A selection left outside a shorter text edits as none.
    box->SetSelection(5, 9);
    EXPECT_EQ(box->Char(KeyDown(kTextKeyDelete)), RT_HANDLED);
    EXPECT_EQ(box->GetName(), "a");
    EXPECT_EQ(box->GetSelectionStart(), -1);
    box->SetOwner(nullptr);
}

TEST_F(TextBoxTest, ClicksTakeTheFocusPlaceTheCaretAndDragASelection)
{
    LoadScene();
    H_CRTTextBox* box = MakeBox(m_table, "abcd", 10, 20, kTextAlignLeft, -1, -1, true);
    // Left and right halves of the glyphs, and places outside any glyph.
    const struct
    {
        H_CPoint point;
        int index;
    } hits[] = {{{11, 25}, 0}, {{14, 25}, 1}, {{28, 22}, 3}, {{33, 29}, 4}, {{0, 0}, 0}, {{99, 25}, 4}};
    for (const auto& h : hits)
        EXPECT_EQ(box->HitIndex(h.point), h.index) << h.point.x << "," << h.point.y;

    box->SetSelection(1, 2);
    box->KillFocus();
    EXPECT_EQ(box->LButtonDown(0, H_CPoint{5, 5}), RT_IGNORED);
    EXPECT_EQ(box->LButtonDown(0, H_CPoint{12, 25}), RT_HANDLED);
    EXPECT_TRUE(box->HasFocus());
    EXPECT_EQ(box->GetSelectionStart(), 1);
    EXPECT_TRUE(dynamic_cast<H_CRTColorFrame*>(box->GetGlyph(1))->HasTwoColors());
    // Focused, a click puts the caret and a drag selects from it.
    EXPECT_EQ(box->LButtonDown(0, H_CPoint{17, 25}), RT_HANDLED);
    EXPECT_EQ(box->GetCaretIndex(), 1);
    EXPECT_EQ(box->GetSelectionStart(), -1);
    box->MouseMove(0, H_CPoint{33, 25});
    EXPECT_EQ(box->GetSelectionStart(), 1);
    EXPECT_EQ(box->GetSelectionEnd(), 3);
    box->LButtonUp(0, H_CPoint{33, 25});
    EXPECT_FALSE(box->IsDragging());
    EXPECT_EQ(box->GetCaretIndex(), 4);
    EXPECT_EQ(box->LButtonDblClk(0, H_CPoint{12, 25}), RT_HANDLED);
    EXPECT_EQ(box->GetSelectionStart(), 0);
    EXPECT_EQ(box->GetSelectionEnd(), 3);
    box->KillFocus();
}

TEST_F(TextBoxTest, ClonesBuildTheirOwnGlyphsAndMovesCarryTheGlyphs)
{
    LoadScene();
    H_CRTTextBox* box = MakeBox(m_table, "ab\ncd", 10, 20, kTextAlignCentre, -1, -1, false, 1);
    box->SetShadowOffset(1, 1);
    box->SetColor(2);
    EXPECT_EQ(Rgb(dynamic_cast<H_CRTColorFrame*>(box->GetGlyph(0))->GetColor1()), Rgb(kColor2));

    H_CRTTextBox copy;
    EXPECT_EQ(box->CopyTo(&copy), RT_SUCCESS);
    EXPECT_EQ(copy.GetGlyphCount(), 0);
    std::unique_ptr<H_CRTTextBox> clone(dynamic_cast<H_CRTTextBox*>(box->Clone()));
    ASSERT_NE(clone, nullptr);
    EXPECT_EQ(clone->GetName(), "ab\ncd");
    EXPECT_EQ(clone->GetZoomFilter(), 1);
    EXPECT_EQ(clone->GetColor(), 2);
    ASSERT_EQ(clone->GetGlyphCount(), 5);
    EXPECT_NE(clone->GetGlyph(0), box->GetGlyph(0));
    EXPECT_EQ(Xs(*clone), Xs(*box));
    auto* glyph = dynamic_cast<H_CRTColorFrame*>(clone->GetGlyph(3));
    ASSERT_NE(glyph, nullptr);
    EXPECT_EQ(glyph->GetShadowOffset().y, 1);
    EXPECT_EQ(Rgb(glyph->GetColor1()), Rgb(kColor2));

    const std::vector<int32_t> xs = Xs(*box);
    box->SetPosition(30, 50);
    for (int i = 0; i < box->GetGlyphCount(); ++i)
        EXPECT_EQ(box->GetGlyph(i)->m_iX, xs[static_cast<size_t>(i)] + 20) << i;
    EXPECT_EQ(box->GetGlyph(3)->m_iY, 50 + kHeight);
    EXPECT_EQ(box->m_rcScreen.top, 50);
}

} // namespace
