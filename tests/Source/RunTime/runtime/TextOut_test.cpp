// Text widgets loaded from records that the data kit's writer made, over a font of the same file
// whose glyphs are all 6 pixels wide (space 4, the bar 1): digit masks and money, the payload and
// its case folding, typing and the editing keys, edits that do not fit, wrapping into a box, the
// 40-line limit and the 32767 characters a text holds, alignment, mask cells, hit tests, fit
// tests, the mouse, the caret and its blinking, copies, and the container's text services.
#include "Source/RunTime/runtime/TextOut.h"

#include "Source/RunTime/runtime/ColorFrame.h"
#include "Source/RunTime/runtime/Group.h"
#include "Source/RunTime/runtime/Scene.h"
#include "engine/GameInterface.h"
#include "platform/File.h"
#include "tests/Source/RunTime/runtime/FrameTestScene.h"
#include "tests/Source/RunTime/runtime/TextKeys.h"
#include "tools/datakit/WexWriter.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{

// The glyph height, line spacing and top offset all differ, so an expected coordinate shows which
// of them was used. Lines step down by 10 (a second line of a text at y = 20 starts at 30), while
// rectangles start 2 lower, at 22.
constexpr int kGlyph = 6, kSpace = 4, kBar = 1;
constexpr int kGlyphHeight = 10, kLineSpacing = 12, kTopOffset = 2;
// The printable characters from 0x20 to 0x7E. A character's place in the width table is its code
// less 0x20, so the space is entry 0.
constexpr int kAsciiGlyphs = 95;

// A mask as the records hold it: each character at x = 10 times its place.
std::vector<std::pair<char, int32_t>> Mask(const std::string& pattern)
{
    // The places are multiples of 10, so the third character of "xx,xxx", the comma, stands at 20
    // and the last x at 50. The layout tests rely on these numbers.
    std::vector<std::pair<char, int32_t>> mask;
    for (size_t i = 0; i < pattern.size(); ++i)
        mask.emplace_back(pattern[i], static_cast<int32_t>(10 * i));
    return mask;
}

// Each test first adds its records to m_writer, then calls Load, and only then looks texts up by
// resource id in the scene's screen list. Records have to be in the writer before Load, because
// the scene is built from what the writer holds at that moment. SetUp puts the shared font in
// first, so every text can name it.
class TextOutTest : public FrameSceneTest
{
protected:
    void SetUp() override
    {
        FrameSceneTest::SetUp();
        m_font = AddFont(kLineSpacing);
    }

    // A per-colour font of the 95 ASCII glyphs over one keyed strip.
    int16_t AddFont(int32_t lineSpacing)
    {
        // The line spacing goes into the name, the strip's file name and the resource id, so one
        // test can hold two fonts: spacing 12 makes resource 912 and spacing 0 makes resource 900.
        WexFontFields font;
        font.name = "plain" + std::to_string(lineSpacing);
        font.glyphHeight = kGlyphHeight;
        font.topOffset = kTopOffset;
        font.lineSpacing = lineSpacing;
        font.widths.assign(kAsciiGlyphs, kGlyph);
        font.widths[0] = kSpace;
        font.widths['|' - 0x20] = kBar;
        // The strip has to be exactly as wide as its glyphs side by side: 93 glyphs of 6, the
        // space of 4 and the bar of 1 make 563 pixels.
        int32_t stripWidth = 0;
        for (int32_t w : font.widths)
            stripWidth += w;
        WexImage strip = WexImage::blank(font.name + ".bmp", stripWidth, kGlyphHeight, 24);
        std::string error;
        font.imageIndex = m_writer.addImage(strip, &error);
        // EXPECT rather than ASSERT, because a fatal assertion can only be used in a function that
        // returns void and this one returns the font's index.
        EXPECT_GE(font.imageIndex, 0) << error;
        WexHeaderFields fields;
        fields.type = kFontWexID;
        fields.resId = static_cast<int16_t>(900 + lineSpacing);
        return m_writer.addFont(fields, font);
    }

    void AddText(int16_t resId, WexTextFields text, int32_t x = 10, int32_t y = 20, int32_t width = 0,
                 int32_t height = 0, int16_t font = -2)
    {
        WexHeaderFields fields;
        fields.type = kTextOutWexID;
        fields.resId = resId;
        // A default argument cannot name a non-static member, so -2 stands for the fixture's own
        // font and any other value is passed on as it is.
        fields.fontIndex = font == -2 ? m_font : font;
        fields.x = x;
        fields.y = y;
        fields.width = width;
        fields.height = height;
        fields.label = "text" + std::to_string(resId);
        m_writer.addText(fields, text);
    }

    static WexTextFields Editable(const std::string& text)
    {
        WexTextFields fields;
        fields.text = text;
        fields.editable = 1;
        return fields;
    }

    void Load() { FrameSceneTest::Load(m_writer); }

    H_CRTTextOut* Text(int16_t resId)
    {
        // The cast gives null both for a missing id and for a child that is no text. The failure
        // is recorded here, but the caller still has to test the pointer before using it.
        auto* text = dynamic_cast<H_CRTTextOut*>(m_scene->GetScreenList().FindChild(resId));
        EXPECT_NE(text, nullptr) << resId;
        return text;
    }

    // An editable text that is on and holds the focus, its caret at the index.
    H_CRTTextOut* Focused(int16_t resId, int16_t caret)
    {
        // The order matters: the index is set last so that it replaces whatever place the caret
        // got when the focus was taken. A first click, for instance, leaves it at the end of the
        // text.
        H_CRTTextOut* text = Text(resId);
        if (!text) return nullptr;
        text->TurnOn();
        text->TakeFocus();
        text->SetCaretIndex(caret);
        return text;
    }

    WexWriter m_writer;
    int16_t m_font = -1;
};

TEST_F(TextOutTest, NumbersShowThroughTheirDigitMasks)
{
    WexTextFields plain;
    AddText(600, plain);
    WexTextFields grouped;
    grouped.mask = Mask("xx,xxx");
    AddText(601, grouped);
    WexTextFields dollars;
    dollars.mask = Mask("$xxx,xxx");
    AddText(602, dollars);
    WexTextFields clock;
    clock.mask = Mask("XX:XX");
    AddText(603, clock);
    Load();

    // A number with more digits than the mask has places shows # in every place but keeps its
    // separators and sign: 123456 has six digits for the five places of "xx,xxx". A small x leaves
    // an unused place out, while a capital X fills it with 0.
    const struct
    {
        int16_t resId;
        int32_t value;
        const char* shown;
    } cases[] = {
        {600, -42, "-42"},
        {601, 5, "5"},
        {601, -42, "-42"},
        {601, 123456, "##,###"},
        {602, 1234, "$1,234"},
        {602, 123456, "$123,456"},
        {602, 1234567, "$###,###"},
        // The separator left of the number pads before any place is reached: no sign floats in.
        {602, 123, "123"},
        // Required places show 0, and the separator between them stays.
        {603, 5, "00:05"},
        {603, 1234, "12:34"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.resId << " " << c.value);
        H_CRTTextOut* text = Text(c.resId);
        ASSERT_NE(text, nullptr);
        // The update is forced, so the answer is 1 whatever the text showed before.
        EXPECT_EQ(text->SetNumber(c.value, true), 1);
        EXPECT_EQ(text->GetName(), c.shown);
        // The number is kept apart from what is shown: 123456 still reads back while the text
        // shows "##,###".
        EXPECT_EQ(text->GetNumber(), c.value);
    }
}

TEST_F(TextOutTest, MoneyMasksFormatTheAmountWithTheirSignAndUnits)
{
    WexTextFields longUnits;
    // The unit letter at the end of the mask makes it a money mask: M asks for long units and m
    // for short ones. A leading $ asks for the currency sign, so the two masks here differ in both
    // flags.
    longUnits.mask = Mask("$xxxM");
    AddText(600, longUnits);
    WexTextFields shortUnits;
    shortUnits.mask = Mask("xxxm");
    AddText(601, shortUnits);
    Load();

    H_CRTTextOut* withSign = Text(600);
    H_CRTTextOut* without = Text(601);
    ASSERT_TRUE(withSign && without);
    EXPECT_TRUE(withSign->IsMoney());
    EXPECT_TRUE(withSign->HasCurrencySign());
    EXPECT_FALSE(withSign->HasShortUnits());
    EXPECT_TRUE(without->IsMoney());
    EXPECT_FALSE(without->HasCurrencySign());
    EXPECT_TRUE(without->HasShortUnits());

    for (int64_t value : {0, 1234, -250000, 3500000})
    {
        SCOPED_TRACE(value);
        std::string signLong, plainShort;
        // The expected strings come from the game's own formatter, so this checks that the mask's
        // flags and the amount reach it, not how an amount is worded. The amounts all fit in 32
        // bits, which the casts below need.
        CGameInterface::FormatMoney(signLong, value, true, false);
        CGameInterface::FormatMoney(plainShort, value, false, true);
        withSign->SetNumber(static_cast<int32_t>(value), true);
        without->SetNumber(static_cast<int32_t>(value), true);
        EXPECT_EQ(withSign->GetName(), signLong);
        EXPECT_EQ(without->GetName(), plainShort);
    }
    // Only leading digits count; none read as 0.
    std::string zero;
    CGameInterface::FormatMoney(zero, 0, true, false);
    withSign->SetText("abc", true);
    EXPECT_EQ(withSign->GetName(), zero);
}

TEST_F(TextOutTest, TheSameTextUnforcedIsNotLaidOutAgain)
{
    WexTextFields fields;
    // Ten letters, a space and ten letters are 60 + 4 + 60 = 124 pixels: one line without a box,
    // two in a box 100 wide. The line count therefore tells whether the text has been laid out
    // again.
    fields.text = "aaaaaaaaaa aaaaaaaaaa";
    AddText(600, fields);
    Load();
    H_CRTTextOut* text = Text(600);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->GetLineCount(), 1);
    text->SetBoxSize(100, -1);
    // Setting the same text unforced answers 0 and keeps the old lines, even though the box has
    // changed since. Code that resizes a box has to force the text for the new width to take
    // effect.
    EXPECT_EQ(text->SetText("aaaaaaaaaa aaaaaaaaaa"), 0);
    EXPECT_EQ(text->GetLineCount(), 1);
    EXPECT_EQ(text->SetText("aaaaaaaaaa aaaaaaaaaa", true), 1);
    EXPECT_EQ(text->GetLineCount(), 2);
    EXPECT_EQ(text->SetTextPsz("b"), 1);
    EXPECT_EQ(text->GetName(), "b");
    // The second setter finds the "b" that the first one left, so it answers 0 for no change.
    EXPECT_EQ(text->SetTextPsz2("b"), 0);
}

TEST_F(TextOutTest, ThePayloadLoadsItsFieldsAndFoldsCase)
{
    WexTextFields fields;
    fields.alignment = kTextAlignCentre;
    fields.mask = Mask("xxxxxxxxxxxx"); // twelve entries: more than a text holds
    fields.digitCellWidth = 7;
    fields.otherCellWidth = 3;
    fields.editable = 1;
    // Neither the digits-only flag nor the maximum length of 9 touches a text that comes from a
    // record: the ten letters and space of "Mixed case" load whole and are only folded. Both
    // limits act on typing.
    fields.digitsOnly = 1;
    fields.shadowX = -2;
    fields.shadowY = 3;
    fields.color = 0;
    fields.maxLength = 9;
    fields.boxWidth = 80;
    fields.boxHeight = 24;
    fields.textCase = kTextCaseUpper;
    fields.text = "Mixed case";
    AddText(600, fields);
    WexTextFields lower;
    lower.textCase = kTextCaseLower;
    lower.text = "Mixed CASE";
    AddText(601, lower);
    Load();

    H_CRTTextOut* text = Text(600);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->GetAlignment(), kTextAlignCentre);
    EXPECT_EQ(text->GetMaskLength(), kMaxTextMask);
    // An entry packs its character into the top byte and its x into the low 24 bits. Entry 9 is
    // the last one kept and stands at 10 x 9 = 90.
    EXPECT_EQ(text->GetMaskEntry(9), (static_cast<uint32_t>('x') << 24) | 90u);
    EXPECT_TRUE(text->IsEditable());
    EXPECT_TRUE(text->IsDigitsOnly());
    EXPECT_EQ(text->GetShadowOffset().x, -2);
    EXPECT_EQ(text->GetShadowOffset().y, 3);
    EXPECT_EQ(text->GetMaxLength(), 9);
    EXPECT_EQ(text->GetBoxWidth(), 80);
    EXPECT_EQ(text->GetBoxHeight(), 24);
    EXPECT_EQ(text->GetName(), "MIXED CASE");
    EXPECT_EQ(Text(601)->GetName(), "mixed case");
    EXPECT_EQ(text->GetTextFont(), H_CRTFont::GetFontAt(m_font));

    // A payload cut short keeps what it held whole, still folds the text, and answers 7.
    lower.alignment = kTextAlignRight;
    std::vector<uint8_t> payload = m_writer.textPayload(lower);
    ASSERT_EQ(payload.size(), static_cast<size_t>(kTextOutPayloadSize));
    // The cut at 50 bytes falls after the alignment and before the maximum length and the text
    // index. The alignment is therefore read, the length stays at -1 and the text stays empty.
    payload.resize(50);
    platform::MemFile file(payload);
    H_CRTTextOut shortRead;
    EXPECT_EQ(shortRead.LoadData(&file), RT_SHORT_PAYLOAD);
    EXPECT_EQ(shortRead.GetAlignment(), kTextAlignRight);
    EXPECT_EQ(shortRead.GetMaxLength(), -1);
    EXPECT_EQ(shortRead.GetName(), "");

    // A text index that names no text gives the empty text.
    payload = m_writer.textPayload(lower);
    // These bytes belong to the text index. With 0x7F in three of them the index is far beyond the
    // few texts the writer holds. The load still succeeds, since only the lookup of the text
    // fails.
    payload[72] = payload[73] = payload[74] = 0x7F;
    platform::MemFile missing(payload);
    H_CRTTextOut unnamed;
    EXPECT_EQ(unnamed.LoadData(&missing), RT_SUCCESS);
    EXPECT_EQ(unnamed.GetName(), "");
}

TEST_F(TextOutTest, TypedCharactersFollowShiftAndTheDigitsOnlyFlag)
{
    AddText(600, Editable("xy"));
    WexTextFields digits = Editable("12");
    digits.digitsOnly = 1;
    AddText(601, digits);
    Load();

    // Letter keys arrive as capitals and Shift decides the case. The answer tells whether the text
    // took the key, not whether it changed: a backspace at 0 is handled and does nothing, while a
    // character the text refuses is ignored and left for others.
    const struct
    {
        const char* name;
        int16_t resId;
        int16_t caret;
        H_CKeyRecord key;
        const char* after;
        int caretAfter;
        int answer;
    } cases[] = {
        {"capital A folds", 600, 1, CharKey('A'), "xay", 2, RT_HANDLED},
        {"capital A with Shift", 600, 1, CharKey('A', true), "xAy", 2, RT_HANDLED},
        {"a letter into digits only", 601, 1, CharKey('A'), "12", 1, RT_IGNORED},
        {"a digit into digits only", 601, 2, CharKey('7'), "127", 3, RT_HANDLED},
        {"a sign into digits only", 601, 2, CharKey('-'), "12", 2, RT_IGNORED},
        {"tilde is never typed", 600, 0, CharKey('~'), "xy", 0, RT_IGNORED},
        {"closing brace is typed", 600, 0, CharKey('}'), "}xy", 1, RT_HANDLED},
        {"a control character", 600, 0, CharKey(27), "xy", 0, RT_IGNORED},
        {"backspace at 0", 600, 0, CharKey(kTextKeyBackspace), "xy", 0, RT_HANDLED},
        {"backspace at the end", 600, 2, CharKey(kTextKeyBackspace), "x", 1, RT_HANDLED},
        // Without a caret position the text types at its end.
        {"no caret", 600, -1, CharKey('q'), "xyq", 3, RT_HANDLED},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        H_CRTTextOut* text = Focused(c.resId, c.caret);
        ASSERT_NE(text, nullptr);
        const std::string before = text->GetName();
        // The counter is a local of this pass, so it is taken off the text again below before it
        // goes out of scope. Doing that before the old text is put back also keeps the restoring
        // from being counted.
        ChangeCounter owner;
        text->SetOwner(&owner);
        EXPECT_EQ(text->Char(c.key), c.answer);
        EXPECT_EQ(text->GetName(), c.after);
        EXPECT_EQ(text->GetCaretIndex(), c.caretAfter);
        // The owner hears of a key just once and only if the text changed. A handled key without
        // effect, such as the backspace at 0, reports nothing.
        EXPECT_EQ(owner.m_changes, before == c.after ? 0 : 1);
        text->SetOwner(nullptr);
        text->SetText(before, true);
    }

    // A text without the focus takes no keys.
    H_CRTTextOut* text = Text(600);
    // Without the focus even a plain letter is ignored, so the text stays as it was.
    text->KillFocus();
    EXPECT_EQ(text->Char(CharKey('z')), RT_IGNORED);
    EXPECT_EQ(text->GetName(), "xy");
}

TEST_F(TextOutTest, EditingKeysMoveTheCaretAndGrowOrShrinkTheSelection)
{
    AddText(600, Editable("abcdefg"));
    Load();

    const H_CKeyRecord shiftRight = KeyDown(kTextKeyRight, true), shiftLeft = KeyDown(kTextKeyLeft, true);
    // A selection is kept as its first and last character, both included, with -1 for none, and
    // the caret stands at whichever side moves. From caret 2, three Shift+Right select 2 to 4 and
    // leave the caret at 5, one past the end. From caret 4, two Shift+Left select 2 and 3 and
    // leave it at 2. The side that stays put is what Shift+Home and Shift+End turn around: from 3
    // they give 0 to 2 and then 3 to 6.
    const struct
    {
        const char* name;
        int16_t caret;
        std::vector<H_CKeyRecord> keys;
        const char* after;
        int start, end, caretAfter;
    } cases[] = {
        {"Shift+Right three times", 2, {shiftRight, shiftRight, shiftRight}, "abcdefg", 2, 4, 5},
        {"then Shift+Left", 2, {shiftRight, shiftRight, shiftRight, shiftLeft}, "abcdefg", 2, 3, 4},
        {"Shift+Left from the start side grows it", 4, {shiftLeft, shiftLeft}, "abcdefg", 2, 3, 2},
        {"Shift+Right back over one character clears it", 4, {shiftLeft, shiftRight}, "abcdefg", -1, -1, 4},
        {"Left collapses to the start",
         2,
         {shiftRight, shiftRight, KeyDown(kTextKeyLeft)},
         "abcdefg",
         -1,
         -1,
         2},
        {"Right collapses past the end",
         2,
         {shiftRight, shiftRight, KeyDown(kTextKeyRight)},
         "abcdefg",
         -1,
         -1,
         4},
        {"Left at 0", 0, {KeyDown(kTextKeyLeft), shiftLeft}, "abcdefg", -1, -1, 0},
        {"Shift+Home", 3, {KeyDown(kTextKeyHome, true)}, "abcdefg", 0, 2, 0},
        {"Shift+End", 3, {KeyDown(kTextKeyEnd, true)}, "abcdefg", 3, 6, 7},
        {"Shift+Home then Shift+End from the start side",
         3,
         {KeyDown(kTextKeyHome, true), KeyDown(kTextKeyEnd, true)},
         "abcdefg",
         3,
         6,
         7},
        {"Shift+End then Shift+Home from the end side",
         3,
         {KeyDown(kTextKeyEnd, true), KeyDown(kTextKeyHome, true)},
         "abcdefg",
         0,
         2,
         0},
        {"Home and End", 3, {KeyDown(kTextKeyEnd), KeyDown(kTextKeyHome)}, "abcdefg", -1, -1, 0},
        {"Delete at the caret", 1, {KeyDown(kTextKeyDelete)}, "acdefg", -1, -1, 1},
        {"Delete at the end", 7, {KeyDown(kTextKeyDelete)}, "abcdefg", -1, -1, 7},
        {"Delete of a selection",
         1,
         {shiftRight, shiftRight, KeyDown(kTextKeyDelete, true)},
         "adefg",
         -1,
         -1,
         1},
        {"typing over a selection", 5, {shiftLeft, shiftLeft, CharKey('Z', true)}, "abcZfg", -1, -1, 4},
        {"backspace of a selection",
         0,
         {KeyDown(kTextKeyEnd, true), CharKey(kTextKeyBackspace)},
         "",
         -1,
         -1,
         0},
        // Without the navigation bit in the seventh word a key-down does nothing.
        {"no navigation bit",
         3,
         {KeyDown(kTextKeyRight, true, 0), KeyDown(kTextKeyDelete, false, 0)},
         "abcdefg",
         -1,
         -1,
         3},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        H_CRTTextOut* text = Focused(600, c.caret);
        ASSERT_NE(text, nullptr);
        // Backspace and letters come as characters, while arrows, Home, End and Delete come as
        // key-downs that need the 0x40 flag. A record with neither mark has to be ignored.
        for (const H_CKeyRecord& key : c.keys)
            EXPECT_EQ(text->Char(key), key.m_uFlags40 || key.m_uIsChar ? RT_HANDLED : RT_IGNORED);
        EXPECT_EQ(text->GetName(), c.after);
        EXPECT_EQ(text->GetSelectionStart(), c.start);
        EXPECT_EQ(text->GetSelectionEnd(), c.end);
        EXPECT_EQ(text->GetCaretIndex(), c.caretAfter);
        // A selection hides the caret.
        if (c.start != -1)
        {
            EXPECT_FALSE(text->GetCaret()->m_bOn);
        }
        // Setting a text does not clear the selection, so the next case would start with this
        // one's. Selecting everything and then pressing a plain Home drops it, and the next
        // Focused call places the caret.
        text->SetText("abcdefg", true);
        text->SelectAll();
        text->Char(KeyDown(kTextKeyHome));
    }
}

TEST_F(TextOutTest, EditsThatDoNotFitLeaveTheTextAsItWas)
{
    WexTextFields five = Editable("abcde");
    five.maxLength = 5;
    AddText(600, five);
    WexTextFields box = Editable("aaaaaaaaaa aaaaaaaaaa");
    box.boxWidth = 100;
    // Lines step by the glyph height, so two need 20 pixels and a third would need 30. The box of
    // 24 holds two, with 4 to spare.
    box.boxHeight = 2 * kGlyphHeight + 4;
    AddText(601, box);
    WexTextFields selected = Editable("abc");
    AddText(602, selected);
    Load();

    H_CRTTextOut* text = Focused(600, 5);
    ChangeCounter owner;
    text->SetOwner(&owner);
    // A key that would break the length limit still counts as handled. The text, the caret and the
    // owner's count all stay as they were.
    EXPECT_EQ(text->Char(CharKey('f')), RT_HANDLED);
    EXPECT_EQ(text->GetName(), "abcde");
    EXPECT_EQ(text->GetCaretIndex(), 5);
    EXPECT_EQ(owner.m_changes, 0);
    EXPECT_EQ(text->Char(CharKey(kTextKeyBackspace)), RT_HANDLED);
    EXPECT_EQ(text->GetName(), "abcd");
    EXPECT_EQ(owner.m_changes, 1);
    text->SetOwner(nullptr);

    // Two lines fill the box; a third would not fit.
    text = Focused(601, 21);
    EXPECT_EQ(text->Char(CharKey(' ')), RT_HANDLED);
    EXPECT_EQ(text->Char(CharKey('a')), RT_HANDLED);
    EXPECT_EQ(text->GetName(), "aaaaaaaaaa aaaaaaaaaa a");
    // The second line is 60 + 4 + 6 = 70 pixels wide by now. Four more letters bring it to 94, and
    // the next would reach 100, so 23 characters grow to 27 and the remaining sixteen keys change
    // nothing.
    for (int i = 0; i < 20; ++i)
        text->Char(CharKey('a'));
    // Four more letters fit on the second line; the fifth reaches the box width and would wrap.
    EXPECT_EQ(text->GetName().size(), 27u);
    EXPECT_TRUE(text->CanFit(text->GetName()));
    EXPECT_FALSE(text->CanFit(text->GetName() + "a"));

    // A selection outside the text is logged, cleared, and the key still handled.
    text = Focused(602, 1);
    text->SelectAll();
    // The selection 0 to 2 was made over "abc" and outlives the change to "a", which leaves it
    // pointing past the text. The log is cleared next so that the count below covers just this one
    // key.
    text->SetText("a", true);
    m_log->clear();
    EXPECT_EQ(text->Char(KeyDown(kTextKeyEnd)), RT_HANDLED);
    EXPECT_EQ(m_log->count("Selection is out of bound in H_CRTTextOut::Char (0, 2)"), 1);
    EXPECT_EQ(text->GetSelectionStart(), -1);
    EXPECT_EQ(text->GetCaretIndex(), 1);
}

TEST_F(TextOutTest, LayoutCutsTheTextAtTheBoxAndAtFortyLines)
{
    WexTextFields oneLine;
    oneLine.text = "aaaaaaaaaa aaaaaaaaaa";
    oneLine.boxWidth = 100;
    // The height leaves room for one line only. What does not fit is dropped from the text itself,
    // not merely left undrawn: the name ends after the first word and its space.
    oneLine.boxHeight = kLineSpacing;
    AddText(600, oneLine);
    std::string many;
    for (int i = 0; i < 45; ++i)
        many += "a\n";
    WexTextFields tall;
    tall.text = many;
    AddText(601, tall);
    // With a line spacing of 0 the same 45 lines must stop at the same place, which shows that the
    // limit counts lines and does not depend on their spacing.
    const int16_t flat = AddFont(0);
    AddText(602, tall, 10, 20, 0, 0, flat);
    WexTextFields wrapped;
    wrapped.text = "ab cd";
    // The box is 18 wide: "ab" and the space take 16, and the c would bring the line to 22, so the
    // line breaks after the space.
    wrapped.boxWidth = 3 * kGlyph;
    AddText(603, wrapped);
    Load();

    H_CRTTextOut* text = Text(600);
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->GetLineCount(), 1);
    EXPECT_EQ(text->GetName(), "aaaaaaaaaa ");
    // A box rectangle for left alignment, below the font's top offset.
    EXPECT_EQ(RectText(text->GetRect()), RectText(H_CRect{10, 22, 110, 22 + kLineSpacing}));

    for (int16_t resId : {601, 602})
    {
        SCOPED_TRACE(resId);
        text = Text(resId);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->GetLineCount(), kMaxTextLines);
        EXPECT_EQ(text->GetName(), many.substr(0, 2 * kMaxTextLines));
        EXPECT_EQ(text->GetLineStart(39), 78);
    }

    // The line keeps its space at the break; the next starts after it.
    text = Text(603);
    ASSERT_EQ(text->GetLineCount(), 2);
    EXPECT_EQ(text->GetLineStart(1), 3);
    EXPECT_EQ(text->GetCharPos(3).x, 10);
    EXPECT_EQ(text->GetCharPos(3).y, 20 + kGlyphHeight);
    EXPECT_EQ(text->GetCharRecord(2).m_uAdvance, kSpace);
}

TEST_F(TextOutTest, ATextIsKeptToWhatItsSixteenBitIndexesReach)
{
    // No box: 9999 pixels make 1666 glyphs a line, so 32767 characters take 20 lines.
    const std::string kept(kMaxTextLength, 'a');
    // The two extra letters differ from the rest, so the comparison with kept would show them if
    // they were let in.
    const std::string longer = kept + "bc";
    WexTextFields fromFile;
    fromFile.text = longer;
    AddText(600, fromFile);
    AddText(601, WexTextFields{});
    AddText(602, Editable(kept));
    Load();
    H_CRTTextOut made;
    made.Init(H_CRTFont::GetFontAt(m_font), longer, 10, 20, kTextAlignLeft);
    // Init only stores the text. Its lines exist once it is turned on, so the line checks below
    // need this call first.
    made.TurnOn();
    H_CRTTextOut* set = Text(601);
    ASSERT_NE(set, nullptr);
    EXPECT_EQ(set->SetText(longer), 1);

    // The same limit must hold on each way in: from a record, through Init and through SetText.
    // The first 19 lines hold 19 x 1666 = 31654 characters, and the twentieth holds the other
    // 1113.
    const struct
    {
        const char* name;
        H_CRTTextOut* text;
    } cases[] = {{"the record", Text(600)}, {"Init", &made}, {"SetText", set}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        ASSERT_NE(c.text, nullptr);
        EXPECT_EQ(c.text->GetLength(), kMaxTextLength);
        EXPECT_EQ(c.text->GetName(), kept);
        EXPECT_EQ(c.text->GetLineCount(), 20);
        EXPECT_EQ(c.text->GetLineStart(19), 19 * 1666);
        EXPECT_EQ(c.text->GetCharRecord(kMaxTextLength - 1).m_uAdvance, kGlyph);
    }

    // A full text takes no more typing; the caret stays where it was.
    H_CRTTextOut* full = Focused(602, kMaxTextLength);
    ASSERT_NE(full, nullptr);
    EXPECT_EQ(full->Char(CharKey('b')), RT_HANDLED);
    EXPECT_EQ(full->GetName(), kept);
    EXPECT_EQ(full->GetCaretIndex(), kMaxTextLength);
    EXPECT_EQ(full->Char(CharKey(kTextKeyBackspace)), RT_HANDLED);
    EXPECT_EQ(full->GetLength(), kMaxTextLength - 1);
    EXPECT_EQ(full->GetCaretIndex(), kMaxTextLength - 1);
    made.TurnOff();
}

TEST_F(TextOutTest, AlignedLinesEndOrCentreOnThePositionWithoutTrailingSpaces)
{
    WexTextFields right;
    right.alignment = kTextAlignRight;
    right.text = "ab  ";
    AddText(600, right, 300, 40);
    WexTextFields centre;
    centre.alignment = kTextAlignCentre;
    centre.text = "abc ";
    AddText(601, centre, 300, 40);
    WexTextFields boxed = right;
    boxed.boxWidth = 50;
    boxed.boxHeight = 30;
    AddText(602, boxed, 300, 40);
    Load();

    H_CRTTextOut* text = Text(600);
    ASSERT_NE(text, nullptr);
    // Trailing spaces do not count for the alignment: "ab" is 12 wide, so the line starts 12 left
    // of 300 and its first space lies exactly at 300. The rectangle does include them, so it runs
    // on by 2 x 4 to 308.
    EXPECT_EQ(text->GetLineOffset(0), -2 * kGlyph);
    EXPECT_EQ(text->GetCharPos(2).x, 300);
    EXPECT_EQ(RectText(text->GetRect()), RectText(H_CRect{288, 42, 308, 42 + kGlyphHeight}));
    text = Text(601);
    // Half of the 18 pixels of "abc", without the trailing space, lies left of the position: 300 -
    // 9 = 291.
    EXPECT_EQ(text->GetLineOffset(0), -9);
    EXPECT_EQ(text->GetCharPos(0).x, 291);
    // With a box the rectangle is the box and not the text. Right alignment puts the box's right
    // edge at the position, so it runs from 300 - 50 to 300.
    EXPECT_EQ(RectText(Text(602)->GetRect()), RectText(H_CRect{250, 42, 300, 72}));
}

TEST_F(TextOutTest, MaskCellsCentreTheirCharacters)
{
    // Entries at 0, 10, 20, ...: digit cells 10 wide, other cells 5 (narrower than a glyph).
    WexTextFields left;
    left.mask = Mask("xx,xxx");
    left.digitCellWidth = 10;
    left.otherCellWidth = 5;
    AddText(600, left, 100, 20);
    WexTextFields right = left;
    right.alignment = kTextAlignRight;
    AddText(601, right, 100, 20);
    Load();

    H_CRTTextOut* text = Text(600);
    ASSERT_NE(text, nullptr);
    text->SetNumber(12345, true);
    ASSERT_EQ(text->GetName(), "12,345");
    // The first pad of 2 starts the line at 2, less 1.
    EXPECT_EQ(text->GetLineOffset(0), 1);
    // A glyph of 6 gets a pad of 2 in a digit cell of 10, and none in the comma's cell of 5. The
    // characters therefore start at 2, 12, 20, 32, 42 and 52, and each advance is the distance to
    // the next start: 20 - 12 = 8 before the comma and 32 - 20 = 12 after it. The last character
    // has no next cell and keeps its own width.
    const int advances[] = {10, 8, 12, 10, 10, kGlyph};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(text->GetCharRecord(i).m_uAdvance, advances[i]) << i;

    // Shorter than the mask and right-aligned: the text takes the last cells.
    text = Text(601);
    text->SetNumber(-42, true);
    ASSERT_EQ(text->GetName(), "-42");
    // The three characters take the entries at 30, 40 and 50. The cell's width follows the mask
    // and not the text: the minus sign stands in a digit place and so gets the pad of 2.
    EXPECT_EQ(text->GetLineOffset(0), 30 + 2 - 1);
    EXPECT_EQ(text->GetCharRecord(0).m_uAdvance, 10);
    EXPECT_EQ(text->GetCharPos(2).x, 100 + 31 + 20);
}

TEST_F(TextOutTest, HitIndexesAndFitTests)
{
    WexTextFields lines;
    lines.text = "abc\nde";
    AddText(600, lines, 10, 20);
    WexTextFields box;
    box.boxWidth = 100;
    box.boxHeight = 2 * kGlyphHeight;
    AddText(601, box);
    WexTextFields empty;
    AddText(602, empty);
    Load();

    H_CRTTextOut* text = Text(600);
    ASSERT_NE(text, nullptr);
    // Characters of the first line lie at 10, 16 and 22; the second line starts one glyph lower.
    const struct
    {
        H_CPoint point;
        int index;
    } hits[] = {
        {{12, 25}, 0}, {{13, 25}, 1},  {{18, 25}, 1}, {{19, 25}, 2}, {{27, 25}, 3},
        {{0, 0}, 0},   {{500, 25}, 3}, {{11, 31}, 4}, {{20, 31}, 6}, {{20, 500}, 6},
    };
    for (const auto& h : hits)
        EXPECT_EQ(text->HitIndex(h.point), h.index) << h.point.x << "," << h.point.y;
    EXPECT_EQ(Text(602)->HitIndex(H_CPoint{10, 20}), 0);

    text = Text(601);
    // The cases below keep a pointer into this string, so it has to outlive them.
    const std::string longWord(40, 'a');
    // A line has to stay under 100 pixels, so it holds 16 letters (96). Forty letters make lines
    // of 16, 16 and 8, one too many for a box two glyphs high, while 21 letters make 16 and 5 and
    // fit.
    const struct
    {
        const char* text;
        bool fits;
    } fits[] = {
        {"", true},
        {"aaaaaaaaaa aaaaaaaaaa", true},
        // A word longer than the box wraps at the letter that reaches its width, twice here.
        {longWord.c_str(), false},
        {"aaaaaaaaaaaaaaaaaaaaa", true},
        {"aaaaaaaaaa aaaaaaaaaa aaaaaaaaaa", false},
    };
    for (const auto& f : fits)
        EXPECT_EQ(text->CanFit(f.text), f.fits) << f.text;
    // Without a box everything fits.
    EXPECT_TRUE(Text(602)->CanFit(std::string(500, 'a')));
}

TEST_F(TextOutTest, ClicksTakeTheFocusThenPlaceTheCaretAndDragASelection)
{
    AddText(600, Editable("abcdef"));
    WexTextFields empty = Editable("");
    // An empty text has no glyphs to click on, so the box width gives it an area that the click at
    // x = 12 can fall in.
    empty.boxWidth = 60;
    AddText(601, empty);
    WexTextFields fixed;
    fixed.text = "abc";
    AddText(602, fixed);
    Load();

    H_CRTTextOut* text = Text(600);
    ASSERT_NE(text, nullptr);
    text->TurnOn();
    const int32_t y = 25;
    EXPECT_EQ(text->LButtonDown(0, H_CPoint{5, y}), RT_IGNORED);
    // The click that takes the focus puts the caret at the end, 6, wherever it lands, and starts
    // no drag. Only a press on a text that already has the focus places the caret and starts one.
    EXPECT_EQ(text->LButtonDown(0, H_CPoint{12, y}), RT_HANDLED);
    EXPECT_TRUE(text->HasFocus());
    EXPECT_FALSE(text->IsDragging());
    EXPECT_EQ(text->GetCaretIndex(), 6);
    EXPECT_TRUE(text->GetCaret()->m_bOn);

    // Press on b's right half, drag to the middle of e, let go.
    EXPECT_EQ(text->LButtonDown(0, H_CPoint{20, y}), RT_HANDLED);
    EXPECT_TRUE(text->IsDragging());
    EXPECT_EQ(text->GetCaretIndex(), 2);
    // The press fixed the anchor at 2. At x = 35 the pointer is in the left half of e, which gives
    // index 4, so the characters 2 and 3 are selected. At x = 10 it gives 0, on the other side of
    // the anchor, and the selection becomes 0 and 1. The moves answer ignored although they change
    // the selection.
    EXPECT_EQ(text->MouseMove(0, H_CPoint{35, y}), RT_IGNORED);
    EXPECT_EQ(text->GetSelectionStart(), 2);
    EXPECT_EQ(text->GetSelectionEnd(), 3);
    EXPECT_FALSE(text->GetCaret()->m_bOn);
    EXPECT_EQ(text->MouseMove(0, H_CPoint{10, y}), RT_IGNORED);
    EXPECT_EQ(text->GetSelectionStart(), 0);
    EXPECT_EQ(text->GetSelectionEnd(), 1);
    EXPECT_EQ(text->LButtonUp(0, H_CPoint{11, y}), RT_IGNORED);
    EXPECT_FALSE(text->IsDragging());
    EXPECT_EQ(text->GetCaretIndex(), 0);

    EXPECT_EQ(text->LButtonDblClk(0, H_CPoint{12, y}), RT_HANDLED);
    EXPECT_EQ(text->GetSelectionStart(), 0);
    EXPECT_EQ(text->GetSelectionEnd(), 5);
    EXPECT_EQ(text->GetCaretIndex(), 6);

    // A double click on an empty text focuses it with nothing selected.
    text = Text(601);
    text->TurnOn();
    EXPECT_EQ(text->LButtonDblClk(0, H_CPoint{12, y}), RT_HANDLED);
    EXPECT_TRUE(text->HasFocus());
    EXPECT_EQ(text->GetSelectionStart(), -1);
    EXPECT_EQ(text->GetCaretIndex(), 0);
    // Taking the focus for one text takes it away from the text that held it.
    EXPECT_FALSE(Text(600)->HasFocus());

    // A text that is not editable, or off, takes no clicks.
    text = Text(602);
    text->TurnOn();
    EXPECT_EQ(text->LButtonDown(0, H_CPoint{12, y}), RT_IGNORED);
    EXPECT_EQ(text->LButtonDblClk(0, H_CPoint{12, y}), RT_IGNORED);
    Text(601)->TurnOff();
    // Turning a text off also gives up its focus.
    EXPECT_FALSE(Text(601)->HasFocus());
    EXPECT_EQ(Text(601)->LButtonDblClk(0, H_CPoint{12, y}), RT_IGNORED);
}

TEST_F(TextOutTest, TheCaretIsTheBarGlyphAndBlinksOnEveryPulse)
{
    AddText(600, Editable("abc"));
    Load();
    H_CRTTextOut* text = Text(600);
    ASSERT_NE(text, nullptr);
    // The caret is made when the text is first turned on, so code that asks for it earlier has to
    // expect null.
    EXPECT_EQ(text->GetCaret(), nullptr);
    text->TurnOn();
    H_CRTFrame* caret = text->GetCaret();
    ASSERT_NE(caret, nullptr);
    EXPECT_EQ(caret->GetLabel(), "Textout Carat");
    EXPECT_NE(caret->GetFlags() & kFrameTransparent, 0u);
    EXPECT_TRUE(caret->m_bOwnDirtyRect);
    EXPECT_TRUE(caret->m_bStartHidden);
    EXPECT_EQ(caret->m_iWidth, kBar);
    EXPECT_EQ(caret->m_iHeight, kGlyphHeight);
    H_CRTFont* font = H_CRTFont::GetFontAt(m_font);
    ASSERT_NE(font, nullptr);
    // The caret has no picture of its own: it shows the bar's part of the font's strip, which is
    // why its width is the bar's 1 and its height the glyphs' 10.
    EXPECT_EQ(caret->GetBaseImage(), font->GetImageIndex());

    // The caret sits a pixel before the character at its index, or after the last one.
    text->TakeFocus();
    EXPECT_TRUE(caret->m_bOn);
    text->SetCaretIndex(1);
    text->UpdateCaret();
    // At index 1 the character starts at 16 and the caret stands at 15. Behind the last character
    // nothing follows, so no pixel is taken off and it stands at 28. Its y is the text's own 20,
    // without the font's top offset.
    EXPECT_EQ(caret->m_iX, 10 + kGlyph - 1);
    EXPECT_EQ(caret->m_iY, 20);
    text->SetCaretIndex(3);
    text->UpdateCaret();
    EXPECT_EQ(caret->m_iX, 10 + 3 * kGlyph);

    // Every scene pulse turns it over, while there is no selection.
    const bool on = caret->m_bOn;
    m_scene->Pulse();
    EXPECT_NE(caret->m_bOn != 0, on);
    m_scene->Pulse();
    EXPECT_EQ(caret->m_bOn != 0, on);
    // A selection turns the caret off, and the pulse after it must not bring it back.
    text->SelectAll();
    EXPECT_FALSE(caret->m_bOn);
    m_scene->Pulse();
    EXPECT_FALSE(caret->m_bOn);

    text->KillFocus();
    EXPECT_FALSE(text->HasFocus());
}

TEST_F(TextOutTest, ClonesKeepTheFormattingAndTheLines)
{
    WexTextFields fields = Editable("ab cd");
    fields.alignment = kTextAlignRight;
    // A box 18 wide breaks "AB CD" into two lines, so the copy has more than one line start and
    // offset to carry over.
    fields.boxWidth = 3 * kGlyph;
    fields.maxLength = 8;
    fields.shadowX = 1;
    fields.textCase = kTextCaseUpper;
    AddText(600, fields, 200, 50);
    WexTextFields money;
    money.mask = Mask("$xxxm");
    AddText(601, money);
    Load();

    for (int16_t resId : {600, 601})
    {
        H_CRTTextOut* text = Text(resId);
        ASSERT_NE(text, nullptr);
        // Clone hands its result over to the caller, so the pointer here frees it. The copy is
        // compared without being turned on, which shows that the lines and their offsets come with
        // it.
        std::unique_ptr<H_CRunTimeWexel> clone(text->Clone());
        auto* copy = dynamic_cast<H_CRTTextOut*>(clone.get());
        ASSERT_NE(copy, nullptr);
        EXPECT_EQ(copy->GetName(), text->GetName());
        EXPECT_EQ(copy->GetAlignment(), text->GetAlignment());
        EXPECT_EQ(copy->IsEditable(), text->IsEditable());
        EXPECT_EQ(copy->GetMaxLength(), text->GetMaxLength());
        EXPECT_EQ(copy->GetBoxWidth(), text->GetBoxWidth());
        EXPECT_EQ(copy->GetShadowOffset().x, text->GetShadowOffset().x);
        EXPECT_EQ(copy->GetCase(), text->GetCase());
        EXPECT_EQ(copy->IsMoney(), text->IsMoney());
        EXPECT_EQ(copy->HasShortUnits(), text->HasShortUnits());
        EXPECT_EQ(copy->GetMaskLength(), text->GetMaskLength());
        EXPECT_EQ(copy->GetLineCount(), text->GetLineCount());
        for (int k = 0; k < text->GetLineCount(); ++k)
        {
            EXPECT_EQ(copy->GetLineStart(k), text->GetLineStart(k));
            EXPECT_EQ(copy->GetLineOffset(k), text->GetLineOffset(k));
        }
        EXPECT_EQ(RectText(copy->GetRect()), RectText(text->GetRect()));
    }
    EXPECT_EQ(Text(600)->GetLineCount(), 2);
}

TEST_F(TextOutTest, ATextMadeInCodeLaysOutWhenTurnedOn)
{
    Load();
    H_CRTFont* font = H_CRTFont::GetFontAt(m_font);
    ASSERT_NE(font, nullptr);
    H_CRTTextOut text;
    text.Init(font, "Ab c", 50, 60, kTextAlignRight);
    // Init takes the font as a pointer and finds its index itself. The lines, by contrast, do not
    // exist until TurnOn.
    EXPECT_EQ(text.m_sFontIndex, m_font);
    EXPECT_EQ(text.GetName(), "Ab c");
    EXPECT_FALSE(text.IsLaidOut());
    EXPECT_EQ(text.GetLineCount(), 0);
    text.TurnOn();
    EXPECT_TRUE(text.IsLaidOut());
    EXPECT_EQ(text.GetLineCount(), 1);
    // Right alignment moves the line left by its whole width, three glyphs and an inner space: 18
    // + 4 = 22. The rectangle therefore runs from 50 - 22 = 28 to 50.
    EXPECT_EQ(text.GetLineOffset(0), -(3 * kGlyph + kSpace));
    EXPECT_EQ(text.GetTextHeight(), kGlyphHeight);
    EXPECT_EQ(RectText(text.GetRect()), RectText(H_CRect{28, 62, 50, 62 + kGlyphHeight}));
    // The text is a local outside the scene, so it is turned off before it goes out of scope.
    text.TurnOff();
}

TEST_F(TextOutTest, TheContainerReachesItsTextChildren)
{
    WexHeaderFields group;
    group.resId = 500;
    // What is added between beginGroup and endGroup becomes a child of the group, so both children
    // are looked up through the panel and not in the screen list.
    m_writer.beginGroup(group);
    WexTextFields fields;
    fields.text = "start";
    AddText(600, fields);
    // A child that is no text, so the calls below can be tried on an id that exists but has the
    // wrong kind.
    WexFrameFields frame;
    m_writer.addFrame(FrameHeader(601), frame);
    m_writer.endGroup();
    Load();

    auto* panel = dynamic_cast<H_CRTGroup*>(m_scene->GetScreenList().FindChild(500));
    ASSERT_NE(panel, nullptr);
    auto* text = dynamic_cast<H_CRTTextOut*>(panel->GetChildren().FindChild(600));
    ASSERT_NE(text, nullptr);

    int32_t number = 0;
    EXPECT_EQ(panel->SetChildNumber(600, 1850), 1);
    EXPECT_TRUE(panel->GetChildNumber(600, &number));
    EXPECT_EQ(number, 1850);
    EXPECT_EQ(text->GetName(), "1850");
    // The answer is 1 for a change and 0 for the text already shown, and also 0 for a child that
    // is missing or no text. A caller cannot tell these apart by the answer alone.
    EXPECT_EQ(panel->SetChildText(600, "done"), 1);
    EXPECT_EQ(panel->SetChildText(600, "done"), 0);
    std::string shown;
    EXPECT_TRUE(panel->GetChildText(600, &shown));
    EXPECT_EQ(shown, "done");

    // Missing children, children that are no texts, and a null output.
    EXPECT_EQ(panel->SetChildNumber(700, 1), 0);
    EXPECT_EQ(panel->SetChildText(700, "x"), 0);
    EXPECT_EQ(panel->SetChildNumber(601, 1), 0);
    EXPECT_FALSE(panel->GetChildNumber(700, &number));
    EXPECT_FALSE(panel->GetChildNumber(601, &number));
    EXPECT_FALSE(panel->GetChildNumber(600, nullptr));
    // This call gives no answer to check; a missing child must simply be passed over, and the next
    // call must still reach the real one.
    panel->SetChildColor(700, 1);
    panel->SetChildColor(600, 0);
    EXPECT_EQ(text->GetColor(), 0);
}

} // namespace
