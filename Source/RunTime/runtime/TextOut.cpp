// The text widget: its record, the layout into lines or mask cells, the alignment, the mask and
// money formatting, the glyph draws with shadow and selection, the caret and its blinking, the
// editing keys and the mouse selection.
#include "Source/RunTime/runtime/TextOut.h"

#include "Source/RunTime/runtime/ColorFrame.h"
#include "Source/RunTime/runtime/Frame.h"
#include "Source/RunTime/runtime/Scene.h"
#include "Source/RunTime/runtime/Wexel.h"
#include "Source/RunTime/runtime/ZoomScaler.h"
#include "Source/addraw/Display.h"
#include "Source/dib/Dib.h"
#include "Source/dib/DibList.h"
#include "Source/dib/DibStruct.h"
#include "engine/GameInterface.h"
#include "lib/ByteOrder.h"
#include "lib/Logger.h"
#include "platform/File.h"

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstring>
#include <vector>

namespace
{
constexpr const char* kCaretLabel = "Textout Carat";

// A mask entry packs two values: the mask character in the top byte and the cell's x in the low 24
// bits. The entry 0x7800000A is 'x' at x 10.
char MaskChar(uint32_t entry)
{
    return static_cast<char>(entry >> 24);
}

// The low 24 bits, sign-extended.
int32_t MaskX(uint32_t entry)
{
    // The left shift drops the character, and the signed right shift then copies bit 23 downwards:
    // 0x78FFFFFF becomes 0xFFFFFF00 and then -1.
    return static_cast<int32_t>(entry << 8) >> 8;
}

// Both letters take one text character; they differ only in FormatThroughMask, when the text has
// run out: 'x' starts the blanks and 'X' gives a zero.
bool IsDigitPlace(char c)
{
    return c == 'x' || c == 'X';
}

// The first component goes in the lowest byte and the top byte stays 0, the layout the glyph
// styles hand on as their colour words.
uint32_t ColorWord(const uint8_t* rgb)
{
    return static_cast<uint32_t>(rgb[0]) | (static_cast<uint32_t>(rgb[1]) << 8) |
           (static_cast<uint32_t>(rgb[2]) << 16);
}

// Null when the index is negative or when there is no scene, no image list or no entry, so callers
// test the result before they lock or unlock.
H_CDibStruct* SceneImage(int32_t index)
{
    if (index < 0) return nullptr;
    H_CRTScene* scene = H_CRTWexel::GetCurrentScene();
    H_CDibList* list = scene ? scene->GetDibList() : nullptr;
    return list ? list->GetDibStruct(index) : nullptr;
}

// Positions, sizes and font metrics come from files: sums that pass the 32-bit range stop at its end.
int32_t Sat(int64_t value)
{
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// The shifts are 64-bit so that a caller can negate any 32-bit offset and the sums cannot overflow
// before Sat cuts them.
H_CRect MovedRect(const H_CRect& r, int64_t dx, int64_t dy)
{
    return H_CRect{Sat(r.left + dx), Sat(r.top + dy), Sat(r.right + dx), Sat(r.bottom + dy)};
}

// Only spaces are cut, at both ends; a text of nothing but spaces becomes empty.
std::string TrimBlanks(const std::string& text)
{
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) return std::string();
    const size_t last = text.find_last_not_of(' ');
    return text.substr(first, last - first + 1);
}
} // namespace

// ---------------------------------------------------------------------------------------------
// What the text widgets share

bool ReadTextPayload(platform::File* file, H_CTextPayload& payload)
{
    // The record may be short. A field is taken only when its last byte has arrived, so a missing
    // one keeps the value the payload already had.
    uint8_t p[kTextOutPayloadSize] = {};
    const size_t got = file ? file->read(p, sizeof(p)) : 0;
    // The argument is the offset just past a field's last byte, so has(4) covers bytes 0 to 3.
    auto has = [got](size_t end) { return got >= end; };
    if (has(4)) payload.alignment = static_cast<int32_t>(GetLE32(p));
    for (int i = 0; i < kMaxTextMask; ++i)
        if (has(8 + 4 * static_cast<size_t>(i))) payload.mask[i] = GetLE32(p + 4 + 4 * i);
    if (has(45)) payload.digitCellWidth = p[44];
    if (has(46)) payload.otherCellWidth = p[45];
    // The cap keeps every later walk over the mask entries inside the array.
    if (has(47)) payload.maskLength = std::min<uint8_t>(p[46], kMaxTextMask);
    if (has(48)) payload.editable = p[47];
    if (has(49)) payload.digitsOnly = p[48];
    // The shadow bytes are signed, so that a shadow can fall to the left or above: 0xFF reads as
    // -1.
    if (has(50)) payload.shadow.x = static_cast<int8_t>(p[49]);
    if (has(51)) payload.shadow.y = static_cast<int8_t>(p[50]);
    if (has(54)) payload.color = static_cast<int16_t>(GetLE16(p + 52));
    if (has(58)) payload.maxLength = static_cast<int16_t>(GetLE16(p + 56));
    if (has(64)) payload.boxWidth = static_cast<int32_t>(GetLE32(p + 60));
    if (has(68)) payload.boxHeight = static_cast<int32_t>(GetLE32(p + 64));
    if (has(72)) payload.textCase = GetLE32(p + 68);
    if (has(76))
    {
        // The record holds no characters, only an index into the scene's string list. Above
        // 0x7FFFFFFF the index would turn negative as an int, so it is refused before the call.
        const uint32_t index = GetLE32(p + 72);
        H_CRTScene* scene = H_CRTWexel::GetCurrentScene();
        // An index that names no text gives the empty text.
        payload.hasText = true;
        payload.text = scene && index <= 0x7FFFFFFFu
                           ? scene->GetStringList().GetString(static_cast<int>(index))
                           : std::string();
    }
    // One 'm' or 'M' within the used entries makes this a money mask. The last such letter decides
    // the units, short for 'm'; the currency sign depends only on whether entry 0 is '$'.
    for (int i = 0; i < payload.maskLength; ++i)
    {
        const char c = MaskChar(payload.mask[i]);
        if (c != 'm' && c != 'M') continue;
        payload.money = 1;
        payload.currencySign = MaskChar(payload.mask[0]) == '$' ? 1 : 0;
        payload.shortUnits = c == 'm' ? 1 : 0;
    }
    // False tells of a short record only; the fields that did arrive are filled in and can be
    // used.
    return got == sizeof(p);
}

void FoldTextCase(std::string& text, uint32_t textCase)
{
    // Any other value of the case field leaves the text as it is.
    if (textCase != kTextCaseUpper && textCase != kTextCaseLower) return;
    for (char& c : text)
    {
        // toupper and tolower are undefined for negative values other than EOF, which a plain char
        // above 127 can be, so the character goes through unsigned char.
        const auto u = static_cast<unsigned char>(c);
        c = static_cast<char>(textCase == kTextCaseUpper ? std::toupper(u) : std::tolower(u));
    }
}

// Skips blanks, takes one sign and then digits up to the first other character: " -12,500" gives
// -12, and a text without leading digits gives 0. Values beyond 64 bits stop at the end of the
// range.
int64_t ReadLeadingInteger(const std::string& text)
{
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    uint64_t value = 0;
    // The negative side reaches one further than the positive, so the limit on the magnitude
    // depends on the sign.
    const uint64_t limit = negative ? static_cast<uint64_t>(INT64_MAX) + 1 : static_cast<uint64_t>(INT64_MAX);
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    {
        const uint64_t digit = static_cast<uint64_t>(text[i] - '0');
        // The test is made before multiplying, as the product itself could wrap. Once the value is
        // at the limit, further digits leave it there.
        value = value > (limit - digit) / 10 ? limit : value * 10 + digit;
    }
    if (!negative) return static_cast<int64_t>(value);
    // A magnitude of INT64_MAX + 1 does not fit an int64_t, so it cannot be cast and negated;
    // INT64_MIN is returned directly.
    return value > static_cast<uint64_t>(INT64_MAX) ? INT64_MIN : -static_cast<int64_t>(value);
}

// Fills the mask from the right with the text's characters. "1234" through "x,xxx" gives "1,234",
// "567" gives "567", and "5" through "XX:XX" gives "00:05". The result is never longer than the
// mask.
std::string FormatThroughMask(const std::string& text, const uint32_t* mask, int maskLength)
{
    const int length = std::clamp(maskLength, 0, kMaxTextMask);
    const int textLength = static_cast<int>(std::min<size_t>(text.size(), INT_MAX));
    int places = 0;
    for (int i = 0; i < length; ++i)
        if (IsDigitPlace(MaskChar(mask[i]))) ++places;
    // Each text character needs a place of its own, whatever it is. When there are too few, no
    // part of the value is shown: "123" through "xx" gives "##", and the other mask characters
    // stay.
    const bool overflow = textLength > places;
    const bool floatingSign = length > 0 && MaskChar(mask[0]) == '$';
    std::string shown(static_cast<size_t>(length), ' ');
    // While this is not negative, text remains and literal mask characters are copied without
    // using any of it.
    int next = textLength - 1; // the next text character, from the right
    bool padding = false;
    for (int i = length - 1; i >= 0; --i)
    {
        const char m = MaskChar(mask[i]);
        char& out = shown[static_cast<size_t>(i)];
        if (overflow)
            out = IsDigitPlace(m) ? '#' : m;
        else if (padding)
            out = ' ';
        else if (next >= 0)
            out = IsDigitPlace(m) ? text[static_cast<size_t>(next--)] : m;
        else if (m == 'x')
        {
            // The first unused 'x' ends the number. With '$' as the mask's first character the
            // sign moves up against the digits here: "56" through "$x,xxx" gives "$56", as
            // everything further left is blanked.
            out = floatingSign ? '$' : ' ';
            padding = true;
        }
        else if (m == 'X')
            out = '0';
        else if (i > 0 && MaskChar(mask[i - 1]) == 'x')
        {
            // A literal with an unused 'x' to its left would separate nothing, such as the comma
            // of "x,xxx" once "567" is placed, so it is blanked together with all that precedes
            // it.
            out = ' ';
            padding = true;
        }
        else
            out = m;
    }
    return TrimBlanks(shown);
}

// Measures the text by walking it as wrapped lines, without making any layout. A negative
// maxLength sets no limit on the length; with a negative box side, an empty text or no font, only
// the length counts.
bool TextFitsBox(const std::string& text, int32_t maxLength, int32_t boxWidth, int32_t boxHeight,
                 H_CRTFont* font)
{
    if (maxLength >= 0 && text.size() > static_cast<size_t>(maxLength)) return false;
    if (boxWidth < 0 || boxHeight < 0) return true;
    if (text.empty() || !font) return true;
    const int32_t glyphHeight = font->GetGlyphHeight();
    // Widths summed from the start, so that a wrap re-adds a run in one step.
    std::vector<int64_t> sum(text.size() + 1, 0);
    int64_t width = 0, height = 0;
    // Index of the space where a line can be broken, or -1 while there is none.
    int64_t remembered = -1;
    for (size_t i = 0; i < text.size(); ++i)
    {
        H_CPoint origin{0, 0}, size{0, 0};
        font->GetCharInfo(text[i], &origin, &size, 0);
        sum[i + 1] = sum[i] + size.x;
        width += size.x;
        // A remembered space skips the width test, so it may hang over the edge. A space at the
        // very start, or right after the remembered one, is measured like any other character.
        if (text[i] == ' ' && remembered != static_cast<int64_t>(i) - 1)
        {
            remembered = static_cast<int64_t>(i);
            continue;
        }
        // Reaching the box width already counts as too wide. With 10-wide characters and a box of
        // 50, "abc def" passes 40 at the space and hits 50 at 'd': one line is counted and the
        // width restarts at 10, for the 'd' after the space.
        if (width >= boxWidth)
        {
            height += glyphHeight;
            width = remembered >= 0 ? sum[i + 1] - sum[static_cast<size_t>(remembered) + 1] : size.x;
        }
    }
    // The loop adds a height only when a line breaks, so the line still open at the end is added
    // here.
    return height + glyphHeight <= boxHeight;
}

// Applies one key to the text, caret and selection in edit and touches no widget, so the caller
// can still refuse the result. The selection is inclusive with -1 for none, and the caret is
// expected at one of its ends: at selStart, or at selEnd + 1.
int EditTextKey(const H_CKeyRecord& key, bool digitsOnly, H_CTextEdit& edit)
{
    std::string& edited = edit.text;
    const int length = static_cast<int>(std::min<size_t>(edited.size(), INT_MAX));
    int& c = edit.caret;
    int& s = edit.selStart;
    int& e = edit.selEnd;
    const bool selected = s != -1;
    // Tells which end moves under shift. With characters 2 to 4 selected, caret 5 is the end side
    // and 2 stays fixed; caret 2 is the start side and 5 stays fixed.
    const bool endSide = selected && c == e + 1;
    const bool shift = key.m_uShift != 0;
    auto clear = [&] { s = e = -1; };
    auto erase = [&](int from, int to) // inclusive
    { edited.erase(static_cast<size_t>(from), static_cast<size_t>(to - from + 1)); };
    auto type = [&](char ch)
    {
        // A text that has no caret position types at its end.
        if (c == -1 && !selected) c = length;
        if (selected)
        {
            // A typed character takes the place of the whole selection, and the caret goes right
            // behind it.
            edited.replace(static_cast<size_t>(s), static_cast<size_t>(e - s + 1), 1, ch);
            c = s + 1;
            clear();
        }
        else
        {
            edited.insert(edited.begin() + std::max(c, 0), ch);
            c = std::max(c, 0) + 1;
        }
    };
    if (!key.m_uIsChar)
    {
        // A key that is not a character is handled only with this flag set.
        if (!key.m_uFlags40) return RT_IGNORED;
        switch (key.m_uKey)
        {
        case kTextKeyHome:
            if (!shift)
                clear();
            else if (!selected)
            {
                // Selects everything before the caret; at position 0, or with no caret, there is
                // nothing to select.
                if (c > 0) s = 0, e = c - 1;
            }
            else if (endSide)
            {
                // The selection flips over its fixed start: with 2 to 4 selected and the caret at
                // 5, it becomes 0 to 1. A start of 0 leaves nothing before it, so the selection
                // goes. The end must be taken from the old start before that is set to 0.
                if (s == 0)
                    clear();
                else
                    e = s - 1, s = 0;
            }
            else
                s = 0;
            c = 0;
            break;
        case kTextKeyEnd:
            if (!shift)
                clear();
            else if (!selected)
            {
                // Selects from the caret to the last character; a caret already at the end selects
                // nothing.
                if (c >= 0 && c < length) s = c, e = length - 1;
            }
            else if (!endSide)
            {
                // The mirror of Home: the selection flips over its fixed end. In a text of 8 with
                // 2 to 4 selected and the caret at 2, it becomes 5 to 7.
                if (e + 1 >= length)
                    clear();
                else
                    s = e + 1, e = length - 1;
            }
            else
                e = length - 1;
            c = length;
            break;
        case kTextKeyLeft:
            if (!shift)
            {
                // Without shift the key only drops the selection and puts the caret at its start;
                // it does not also step one further.
                if (selected)
                {
                    c = s;
                    clear();
                }
                else if (c > 0)
                    --c;
                break;
            }
            // At the start, or with no caret, nothing changes, but the key still counts as
            // handled.
            if (c <= 0) break;
            if (!selected)
                s = e = c - 1;
            else if (endSide)
            {
                // Moving back from the end side gives up the last selected character; when it is
                // the only one, the selection disappears instead of turning inside out.
                if (s == e)
                    clear();
                else
                    --e;
            }
            else if (c == s)
                --s;
            --c;
            break;
        case kTextKeyRight:
            if (!shift)
            {
                // The caret goes just behind the last selected character, again without an extra
                // step.
                if (selected)
                {
                    c = e + 1;
                    clear();
                }
                else if (c < length)
                    ++c;
                break;
            }
            if (c >= length) break;
            if (!selected)
                s = e = c;
            else if (endSide)
                ++e;
            else if (c == s)
            {
                // Moving right from the start side gives up the first selected character, and a
                // selection of one character disappears.
                if (s == e)
                    clear();
                else
                    ++s;
            }
            ++c;
            break;
        case kTextKeyDelete:
            // Deleting a selection leaves the caret where it began. Without one, the character
            // after the caret goes and the caret stays; at the end of the text nothing happens.
            if (selected)
            {
                erase(s, e);
                c = s;
                clear();
            }
            else if (c == -1)
                return RT_IGNORED;
            else if (c < length)
                erase(c, c);
            break;
        default:
            return RT_IGNORED;
        }
    }
    else
    {
        // Letter codes from 'A' to 'Z' are typed in lower case unless shift is down. Other codes
        // from 32 to 125 are typed as they come, and a digits-only text takes none but '0' to '9'
        // and the backspace.
        const uint32_t ch = key.m_uKey;
        if (ch == kTextKeyBackspace)
        {
            // The backspace removes the selection, or else the character before the caret; at
            // position 0 it is handled without effect.
            if (selected)
            {
                erase(s, e);
                c = s;
                clear();
            }
            else if (c > 0)
            {
                erase(c - 1, c - 1);
                --c;
            }
        }
        else if (ch >= '0' && ch <= '9')
            type(static_cast<char>(ch));
        else if (ch >= 'A' && ch <= 'Z' && !digitsOnly)
            type(static_cast<char>(shift ? ch : ch - 'A' + 'a'));
        else if (ch >= 32 && ch <= 125 && !digitsOnly)
            type(static_cast<char>(ch));
        else
            return RT_IGNORED;
    }
    // Handled does not mean changed: the caller compares the text, caret and selection with its
    // own.
    return RT_HANDLED;
}

// The caller owns the frame returned, and gets null without a font. The position is a first one
// only; the text moves the caret later.
H_CRTFrame* CreateTextCaret(H_CRTFont* font, int color, int32_t x, int32_t y, int32_t imageIndex)
{
    if (!font) return nullptr;
    // A colour-table font's strip is a mask that the colour frame paints; a per-colour strip is a
    // keyed picture that a plain frame copies.
    H_CRTFrame* caret = nullptr;
    if (font->HasColorTable())
    {
        auto* colored = new H_CRTColorFrame;
        // The colour is fixed in the frame here, so a later colour change has to be passed on to
        // the caret, as SetColor does.
        uint8_t rgb[3] = {0, 0, 0};
        font->GetColorRGB(color, rgb);
        colored->SetColor1(rgb[0], rgb[1], rgb[2]);
        caret = colored;
    }
    else
        caret = new H_CRTFrame;
    caret->Init(kCaretLabel, x, y, imageIndex, false, true, 1, 1, false, false, true, false);
    H_CPoint origin{0, 0}, size{0, 0};
    // Size and origin come from the font's caret data and not from the image, whose strip holds
    // the other glyphs too.
    font->GetCaretInfo(&origin, &size);
    caret->SetImageFlag(false);
    caret->SetOffsetPair(origin.x, origin.y);
    caret->SetSize(size.x, size.y);
    caret->m_bOwnDirtyRect = 1;
    caret->m_bStartHidden = 1;
    return caret;
}

H_CRTTextOut::H_CRTTextOut()
    : m_pLineStarts(new int16_t[kMaxTextLines]()), m_pLineOffsets(new int16_t[kMaxTextLines]())
{
    // Both line tables have the fixed size kMaxTextLines; LayoutLines stops at that count and
    // CopyTo copies them whole.
    WexID = kTextOutWexID;
}

H_CRTTextOut::~H_CRTTextOut()
{
    // The font may have gone before its text: it is looked up again, and a gone font is null.
    UnlockGlyphDib(GetFont(), m_sColor);
    delete m_pCaret;
    m_pCaret = nullptr;
    delete[] m_pCharRecords;
    delete[] m_pLineStarts;
    delete[] m_pLineOffsets;
}

// ---------------------------------------------------------------------------------------------
// Loading and set-up

int H_CRTTextOut::LoadData(platform::File* file)
{
    H_CTextPayload p;
    // The fields are taken over even from a short record; only the return value tells the caller
    // about it.
    const bool whole = ReadTextPayload(file, p);
    m_iAlignment = p.alignment;
    std::memcpy(m_aMask, p.mask, sizeof(m_aMask));
    m_uDigitCellWidth = p.digitCellWidth;
    m_uOtherCellWidth = p.otherCellWidth;
    m_uMaskLength = p.maskLength;
    m_bEditable = p.editable;
    m_bDigitsOnly = p.digitsOnly;
    m_ptShadow = p.shadow;
    m_sColor = p.color;
    m_sMaxLength = p.maxLength;
    m_iBoxWidth = p.boxWidth;
    m_iBoxHeight = p.boxHeight;
    m_uCase = p.textCase;
    // Without a text index in the record the present text stays.
    if (p.hasText) StoreText(p.text);
    m_bMoney = p.money;
    m_bCurrencySign = p.currencySign;
    m_bShortUnits = p.shortUnits;
    // Has to come after the case and the text are both set. No mask is applied and no lines are
    // made here: the layout waits for SetRTData, which finds the font.
    FoldCase();
    ReserveRecords(GetLength());
    return whole ? RT_SUCCESS : RT_SHORT_PAYLOAD;
}

int H_CRTTextOut::SetRTData()
{
    H_CRunTimeWexel::SetRTData();
    // Layout, drawing and the rectangle all read this pointer, so it is set before them.
    m_pFont = GetFont();
    Layout();
    // Layout returns at once when there is no font, so the rectangle is worked out here for that
    // case as well.
    RecalcRect();
    return RT_SUCCESS;
}

void H_CRTTextOut::Init(H_CRTFont* font, const std::string& text, int32_t x, int32_t y, int32_t alignment)
{
    // Only the text, font and position are set up; the text is stored without folding its case,
    // and the lines are made by a later Layout, such as the one in TurnOn.
    SetPosition(x, y);
    m_iAlignment = alignment;
    m_uMaskLength = 0;
    m_uDigitCellWidth = 0;
    m_uOtherCellWidth = 0;
    SetFont(font);
    StoreText(text);
    ReserveRecords(GetLength());
}

void H_CRTTextOut::StoreText(const std::string& text)
{
    // Line starts, caret and selection are 16-bit indices into the text, so its length is bounded
    // at the one place where a new text is stored.
    m_strText = text.size() > static_cast<size_t>(kMaxTextLength) ? text.substr(0, kMaxTextLength) : text;
}

void H_CRTTextOut::FoldCase()
{
    FoldTextCase(m_strText, m_uCase);
}

void H_CRTTextOut::ReserveRecords(int length)
{
    // The array only grows. It holds at least one record, so the pointer is usable for an empty
    // text too, and the new records are zero.
    if (m_pCharRecords && length <= m_sRecordCapacity) return;
    const int capacity = std::max(length, 1);
    auto* records = new H_CCharRecord[static_cast<size_t>(capacity)]();
    if (m_pCharRecords && m_sRecordCapacity > 0)
        std::memcpy(records, m_pCharRecords, sizeof(H_CCharRecord) * static_cast<size_t>(m_sRecordCapacity));
    delete[] m_pCharRecords;
    m_pCharRecords = records;
    m_sRecordCapacity = static_cast<int16_t>(capacity);
}

int H_CRTTextOut::SetText(const std::string& text, bool force)
{
    // The comparison is with the stored text, after folding and masking. With the mask "XX:XX" a
    // second "5" differs from the stored "00:05" and is set again.
    if (!force && text == m_strText) return 0;
    StoreText(text);
    FoldCase();
    // The mask can change the length, so it goes before the records are reserved and the lines are
    // made.
    if (m_uMaskLength > 0) ApplyMask();
    ReserveRecords(GetLength());
    Layout();
    // Layout has put the caret index of an editable text back to 0; a caller that wants another
    // position sets it after this call.
    if (m_pCaret) UpdateCaret();
    SetAlpha(m_bAlpha, 0);
    return 1;
}

int H_CRTTextOut::SetTextPsz(const char* text, bool force)
{
    return SetText(text ? std::string(text) : std::string(), force);
}

int H_CRTTextOut::SetTextPsz2(const char* text, bool force)
{
    return SetTextPsz(text, force);
}

int H_CRTTextOut::SetNumber(int32_t value, bool force)
{
    // The number is kept apart, because the stored text may be a masked or money form of it.
    m_iNumber = value;
    // Room for the longest value, "-2147483648", which takes 11 characters and the terminator.
    char text[16];
    std::snprintf(text, sizeof(text), "%d", value);
    return SetText(text, force);
}

void H_CRTTextOut::SetFont(H_CRTFont* font)
{
    // The lock belongs to the image of the old font and colour, so it must be given back before
    // either changes.
    UnlockGlyphDib(m_pFont, m_sColor);
    m_pFont = font;
    m_sFontIndex = static_cast<int16_t>(font ? font->GetFontIndex() : -1);
    // The kind of frame used for the caret depends on whether the font has a colour table, so a
    // new font needs a new caret.
    if (m_bEditable) CreateCaret();
    SetColor(0);
}

void H_CRTTextOut::SetColor(int16_t color)
{
    if (!m_pFont || color == m_sColor) return;
    // With per-colour strips another colour is another image: the old one is released now and the
    // next draw locks the new one.
    UnlockGlyphDib(m_pFont, m_sColor);
    m_sColor = color;
    if (m_pFont->HasColorTable())
        if (auto* caret = dynamic_cast<H_CRTColorFrame*>(m_pCaret))
        {
            uint8_t rgb[3] = {0, 0, 0};
            m_pFont->GetColorRGB(color, rgb);
            caret->SetColor1(rgb[0], rgb[1], rgb[2]);
        }
    // The colour does not affect the widths and is read at each draw, so a redraw is enough and
    // the lines stay.
    Invalidate();
}

void H_CRTTextOut::SetBoxSize(int32_t width, int32_t height)
{
    // Only stores the limits; the lines and the rectangle keep their old shape until they are
    // worked out again.
    m_iBoxWidth = width;
    m_iBoxHeight = height;
}

int32_t H_CRTTextOut::GetTextHeight()
{
    // A height set on the widget wins; otherwise the height of the letter 'a' stands for the font.
    if (m_iHeight) return m_iHeight;
    if (!m_pFont) return 0;
    H_CPoint origin{0, 0}, size{0, 0};
    if (m_pFont->GetCharInfo('a', &origin, &size, 0)) return size.y;
    return 0;
}

// ---------------------------------------------------------------------------------------------
// Layout

int H_CRTTextOut::GetLineStart(int line) const
{
    return line >= 0 && line < m_sLineCount ? m_pLineStarts[line] : -1;
}

int H_CRTTextOut::GetLineOffset(int line) const
{
    return line >= 0 && line < m_sLineCount ? m_pLineOffsets[line] : -1;
}

H_CCharRecord H_CRTTextOut::GetCharRecord(int index) const
{
    // An index outside the text or the record array gives a zero record, so its advance adds
    // nothing.
    if (index < 0 || index >= GetLength() || index >= m_sRecordCapacity) return H_CCharRecord{0, 0, 0};
    return m_pCharRecords[index];
}

int H_CRTTextOut::LineEnd(int line) const
{
    // One past the line's last character, trailing spaces and newline included. The limit at the
    // text's length matters while the line table still belongs to an earlier, longer text.
    const int end = line + 1 < m_sLineCount ? m_pLineStarts[line + 1] : GetLength();
    return std::min(end, GetLength());
}

int32_t H_CRTTextOut::AdvanceSum(int first, int last) const
{
    int32_t sum = 0;
    // Sums from first up to but not including last, and never reads past the records.
    for (int i = std::max(first, 0); i < last && i < m_sRecordCapacity; ++i)
        sum += m_pCharRecords[i].m_uAdvance;
    return sum;
}

void H_CRTTextOut::Layout()
{
    if (!m_pFont) return;
    // The old area is marked before the lines change and the new one at the end, so that a text
    // which shrinks or moves leaves nothing behind.
    if (m_bOn && !IsRectEmpty(m_rcScreen)) Invalidate();
    if (m_bEditable && m_pCaret)
    {
        // A new layout puts the caret back to the start, since its old index may lie outside the
        // new text. ApplyEdit sets its own index again afterwards.
        m_sCaretIndex = 0;
        UpdateCaret();
    }
    if (m_strText.empty())
    {
        m_sLineCount = 0;
        RecalcRect();
    }
    else
    {
        LayoutLines();
        // Masked text in cells already has its offset from LayoutLines, which AlignLines would
        // overwrite. AlignLines ends with RecalcRect itself, hence the else.
        if ((m_uMaskLength == 0 || m_uDigitCellWidth == 0) && m_iAlignment != kTextAlignLeft)
            AlignLines();
        else
            RecalcRect();
    }
    m_bLaidOut = 1;
    if (m_bOn && !IsRectEmpty(m_rcScreen)) Invalidate();
}

void H_CRTTextOut::LayoutLines()
{
    if (!m_pFont || m_pFont->GetGlyphHeight() < 1) return;
    ReserveRecords(GetLength());
    // All records are cleared, not only those in use, so that no widths of a longer earlier text
    // remain.
    std::fill(m_pCharRecords, m_pCharRecords + m_sRecordCapacity, H_CCharRecord{0, 0, 0});
    const int32_t maxWidth = HasBoxWidth() ? m_iBoxWidth : kTextNoBoxLimit;
    const int32_t spacing = m_pFont->GetLineSpacing();
    int32_t maxLines = kMaxTextLines;
    // A box 50 high with a spacing of 12 holds 4 lines. A spacing below 1 would divide by zero or
    // worse, so only the table's size limits the lines then.
    if (spacing >= 1)
        maxLines =
            std::min<int32_t>((HasBoxHeight() ? m_iBoxHeight : kTextNoBoxLimit) / spacing, kMaxTextLines);
    int lineEnd = -1, nextStart = -1;

    if (m_uMaskLength > 0)
    {
        // A mask always gives a single line. The wrap call is made only to fill the records, and
        // its break positions are not used.
        m_sLineCount = 1;
        m_pLineStarts[0] = 0;
        m_pLineOffsets[0] = 0;
        m_pFont->GetWrapChar(m_strText.c_str(), maxWidth, &lineEnd, &nextStart, m_pCharRecords);
        // Without a digit cell width the characters keep the font's own advances.
        if (m_uDigitCellWidth == 0) return;
        const int length = GetLength();
        int first = 0;
        int32_t start = 0;
        // A right-aligned text shorter than its mask uses the last cells: 3 characters in a mask
        // of 5 begin at entry 2, and the line starts at the distance from entry 0 to entry 2.
        if (!m_bMoney && m_iAlignment == kTextAlignRight && length < m_uMaskLength)
        {
            first = m_uMaskLength - length;
            start = MaskX(m_aMask[first]) - MaskX(m_aMask[0]);
        }
        // Only the characters that have a mask entry take a cell.
        const int cells = std::min(length, m_uMaskLength - first);
        int previousPad = 0;
        // Each character is centred in its cell by changing the advance of the one before. With
        // cells 10 wide and 10 apart and widths 6 and 4, the paddings are 2 and 3: the first
        // starts at 2 and its advance is 10 - 2 + 3 = 11, so the second starts at 13, which is 3
        // into its cell.
        for (int i = 0; i < cells; ++i)
        {
            const uint32_t entry = m_aMask[first + i];
            const int cell = IsDigitPlace(MaskChar(entry)) ? m_uDigitCellWidth : m_uOtherCellWidth;
            const int width = m_pCharRecords[i].m_uWidth;
            const int pad = width < cell ? (cell - width) / 2 : 0;
            if (i == 0)
                start += pad;
            else
                m_pCharRecords[i - 1].m_uAdvance =
                    static_cast<uint8_t>(MaskX(entry) - MaskX(m_aMask[first + i - 1]) - previousPad + pad);
            previousPad = pad;
        }
        if (start != 0) --start;
        // Offsets are stored in 16 bits, while mask positions have 24, so the value is limited
        // before the cast.
        m_pLineOffsets[0] = static_cast<int16_t>(std::clamp<int32_t>(start, INT16_MIN, INT16_MAX));
        return;
    }

    m_sLineCount = 0;
    int index = 0;
    const int length = GetLength();
    while (index < length && m_sLineCount < maxLines)
    {
        m_pLineStarts[m_sLineCount] = static_cast<int16_t>(index);
        m_pLineOffsets[m_sLineCount] = 0;
        ++m_sLineCount;
        // The call works on the rest of the text, so its records go in at the same index and
        // nextStart counts from this line's start, not from the text's.
        m_pFont->GetWrapChar(m_strText.c_str() + index, maxWidth, &lineEnd, &nextStart,
                             m_pCharRecords + index);
        // A first character too wide for the line reads as the rest fitting: it forms one line.
        if (lineEnd == -1 || nextStart <= 0)
        {
            index = length;
            break;
        }
        index += nextStart;
    }
    // What does not fit the permitted lines is removed from the stored text itself, so GetText and
    // GetName return the shortened one. A box lower than one line spacing permits no line and
    // empties the text.
    if (index < length) m_strText.resize(static_cast<size_t>(index));
}

void H_CRTTextOut::AlignLines()
{
    for (int k = 0; k < m_sLineCount; ++k)
    {
        int last = LineEnd(k);
        // Spaces at the line's end (and the newline that ends it) take no room.
        while (last > m_pLineStarts[k] && (m_strText[static_cast<size_t>(last - 1)] == ' ' ||
                                           m_strText[static_cast<size_t>(last - 1)] == '\n'))
            --last;
        int32_t width = AdvanceSum(m_pLineStarts[k], last);
        if (m_iAlignment == kTextAlignCentre) width /= 2;
        m_pLineOffsets[k] = static_cast<int16_t>(std::clamp<int32_t>(-width, INT16_MIN, INT16_MAX));
    }
    // The caret's place and the rectangle both depend on the offsets, so they follow the loop.
    if (m_pCaret) UpdateCaret();
    RecalcRect();
}

void H_CRTTextOut::RecalcRect()
{
    const int32_t top = Sat(static_cast<int64_t>(m_iY) + (m_pFont ? m_pFont->GetTopOffset() : 0));
    // The rectangle comes from the first source available: the box, then a width and height set on
    // the widget, then the lines themselves.
    if (HasBoxWidth())
    {
        // A box without a height limit is as tall as its lines, and an empty text as one line, so
        // that it can be clicked.
        int64_t height = m_iBoxHeight;
        // The last line counts its glyph height and the others the spacing: 3 lines with spacing
        // 12 and glyphs 10 high give 2 * 12 + 10 = 34.
        if (!HasBoxHeight())
            height = m_pFont ? static_cast<int64_t>(std::max<int>(m_sLineCount - 1, 0)) *
                                       m_pFont->GetLineSpacing() +
                                   m_pFont->GetGlyphHeight()
                             : 0;
        int64_t left = m_iX;
        // The position is the box's right edge for right alignment and its middle for centred
        // text, matching the offsets that AlignLines gives.
        if (m_iAlignment == kTextAlignRight)
            left = static_cast<int64_t>(m_iX) - m_iBoxWidth;
        else if (m_iAlignment == kTextAlignCentre)
            left = static_cast<int64_t>(m_iX) - m_iBoxWidth / 2;
        // Each half is rounded down, so an odd box width loses a pixel: 101 reaches from x - 50 to
        // x + 50.
        const int64_t right = m_iAlignment == kTextAlignCentre ? static_cast<int64_t>(m_iX) + m_iBoxWidth / 2
                                                               : left + m_iBoxWidth;
        m_rcScreen = H_CRect{Sat(left), top, Sat(right), Sat(top + height)};
        return;
    }
    if (m_iWidth != 0 && m_iHeight != 0)
    {
        m_rcScreen = RectAtSize(m_iX, top, m_iWidth, m_iHeight);
        return;
    }
    H_CRect rect{0, 0, 0, 0};
    if (m_pFont)
        for (int k = 0; k < m_sLineCount; ++k)
        {
            // Each line is measured with its trailing spaces, which AlignLines leaves out when it
            // sets the offset.
            const int64_t left = static_cast<int64_t>(m_iX) + m_pLineOffsets[k];
            const int64_t lineTop = top + static_cast<int64_t>(k) * m_pFont->GetLineSpacing();
            rect = UnionRect(rect, H_CRect{Sat(left), Sat(lineTop),
                                           Sat(left + AdvanceSum(m_pLineStarts[k], LineEnd(k))),
                                           Sat(lineTop + m_pFont->GetGlyphHeight())});
        }
    m_rcScreen = rect;
}

void H_CRTTextOut::ApplyMask()
{
    if (m_bMoney)
    {
        // Only the leading integer of the text goes into the amount, so the text has to begin with
        // plain digits at this point.
        std::string money;
        CGameInterface::FormatMoney(money, ReadLeadingInteger(m_strText), m_bCurrencySign != 0,
                                    m_bShortUnits != 0);
        StoreText(money);
        return;
    }
    m_strText = FormatThroughMask(m_strText, m_aMask, m_uMaskLength);
}

// ---------------------------------------------------------------------------------------------
// Drawing

int32_t H_CRTTextOut::GetStripIndex(int16_t color) const
{
    if (!m_pFont || m_pFont->GetImageIndex() < 0) return -1;
    // A colour the font does not have names some other image.
    if (color < 0 || color >= m_pFont->GetColorCount()) return -1;
    // Per-colour strips are consecutive images: with image index 40, colour 3 is image 43. A
    // colour-table font has one image for all its colours.
    return m_pFont->HasColorTable() ? m_pFont->GetImageIndex() : m_pFont->GetImageIndex() + color;
}

H_CDib* H_CRTTextOut::GetGlyphDib()
{
    if (m_pGlyphDib) return m_pGlyphDib;
    // The lock is already held but gave no image: locking again at each draw would take locks that
    // UnlockGlyphDib gives back only once.
    if (m_bImageLocked) return nullptr;
    H_CDibStruct* entry = SceneImage(GetStripIndex(m_sColor));
    if (!entry) return nullptr;
    entry->Lock();
    // Set even when the entry yields no image, because the lock was taken and has to be returned.
    m_bImageLocked = 1;
    m_pGlyphDib = entry->GetDib();
    return m_pGlyphDib;
}

// The font and colour must be those in force when the lock was taken, since the image index is
// worked out from them again.
void H_CRTTextOut::UnlockGlyphDib(H_CRTFont* font, int16_t color)
{
    m_pGlyphDib = nullptr;
    if (!m_bImageLocked) return;
    // Cleared before the checks, so that a font or image that is gone does not leave the text
    // marked as holding a lock.
    m_bImageLocked = 0;
    if (!font || font->GetImageIndex() < 0 || color < 0 || color >= font->GetColorCount()) return;
    // The scene's image list may be gone already; its images went with it.
    const int32_t index = font->HasColorTable() ? font->GetImageIndex() : font->GetImageIndex() + color;
    if (H_CDibStruct* entry = SceneImage(index)) entry->Unlock();
}

H_CRTTextOut::DrawStyles H_CRTTextOut::GetDrawStyles(int passMode) const
{
    DrawStyles styles{};
    if (m_pFont && m_pFont->HasColorTable())
    {
        uint8_t text[3] = {0, 0, 0}, one[3] = {0, 0, 0}, zero[3] = {0, 0, 0};
        m_pFont->GetColorRGB(m_sColor, text);
        m_pFont->GetColorRGB(1, one);
        m_pFont->GetColorRGB(0, zero);
        // In the mask modes the colours travel in the first two words and the alpha in the third.
        // Selected glyphs use font colours 1 and 0 in place of the text's own.
        styles.normal = GlyphStyle{DIB_DRAW_MASK_COLOR, ColorWord(text), 0, m_bAlpha};
        styles.selected = GlyphStyle{DIB_DRAW_MASK_RAMP, ColorWord(one), ColorWord(zero), m_bAlpha};
        return styles;
    }
    // A per-colour strip has its colour in the picture, so there is nothing to recolour: selected
    // glyphs look like the others, and the alpha sits in the first word. At full alpha the mode
    // follows the pass instead of blending.
    int mode = DIB_DRAW_KEYED_ALPHA;
    if (m_bAlpha == 255)
        mode = passMode == DIB_DRAW_COPY             ? DIB_DRAW_KEYED
               : passMode == DIB_DRAW_COPY_BOTTOM_UP ? DIB_DRAW_KEYED_BOTTOM_UP
                                                     : 0;
    styles.normal = GlyphStyle{mode, m_bAlpha, 0, 0};
    styles.selected = styles.normal;
    return styles;
}

bool H_CRTTextOut::IsSelected(int index) const
{
    return HasSelection() && m_sSelStart <= index && index <= m_sSelEnd;
}

void H_CRTTextOut::DrawLines(H_CDisplay* surface, const H_CRect& clip, H_CPoint offset, bool widenForShadow,
                             int shadowMode, const DrawStyles& styles, bool drawGlyphs)
{
    if (!surface || !m_pFont || m_sLineCount <= 0) return;
    H_CDib* dib = GetGlyphDib();
    if (!dib) return;
    // The clip and the glyph positions are in the text's own coordinates; the offset is subtracted
    // only at the final blit. Draw passes a zero offset, DrawOffset a clip already moved by it.
    const bool shadow = m_ptShadow.x != 0 || m_ptShadow.y != 0;
    const int64_t top = static_cast<int64_t>(m_iY) + m_pFont->GetTopOffset();
    const int32_t glyphHeight = m_pFont->GetGlyphHeight();
    // One glyph's draw, cut to the line and the clip and moved back by the offset.
    auto blit = [&](H_CRect glyph, const H_CRect& line, const H_CCharRecord& record, int mode,
                    const H_CDibDrawParams& params)
    {
        H_CRect dest;
        // Cutting to the line first keeps glyphs inside the text's rectangle, so a text wider than
        // its box does not spill over.
        if (!IntersectRect(dest, glyph, line) || !IntersectRect(dest, dest, clip)) return;
        // The destination lies inside the glyph, so the source is the small difference.
        const H_CRect source{dest.left - glyph.left, dest.top - glyph.top, dest.right - glyph.left,
                             dest.bottom - glyph.top};
        dest = MovedRect(dest, -static_cast<int64_t>(offset.x), -static_cast<int64_t>(offset.y));
        surface->DrawDib(dib, dest, source, H_CPoint{record.m_uX, 0}, mode, &params);
    };
    for (int k = 0; k < m_sLineCount; ++k)
    {
        const int32_t lineTop = Sat(top + static_cast<int64_t>(k) * m_pFont->GetLineSpacing());
        const int32_t lineBottom = Sat(static_cast<int64_t>(lineTop) + glyphHeight);
        H_CRect line{m_rcScreen.left, lineTop, m_rcScreen.right, lineBottom};
        // A shadow falls partly outside the rectangle and would be cut off there, so the line is
        // widened by the shadow's shift when the caller asks for it.
        if (widenForShadow && shadow) line = UnionRect(line, MovedRect(line, m_ptShadow.x, m_ptShadow.y));
        H_CRect meet;
        if (!IntersectRect(meet, line, clip)) continue;
        int64_t pen = static_cast<int64_t>(m_iX) + m_pLineOffsets[k];
        for (int i = m_pLineStarts[k]; i < LineEnd(k) && i < m_sRecordCapacity; ++i)
        {
            const H_CCharRecord& record = m_pCharRecords[i];
            const H_CRect glyph{Sat(pen), lineTop, Sat(pen + record.m_uWidth), lineBottom};
            if (IntersectRect(meet, glyph, line))
            {
                // The shadow is drawn before its own glyph, so the glyph lies on top.
                if (shadow)
                {
                    H_CDibDrawParams params;
                    params.m_dwWord2 = m_bAlpha;
                    blit(MovedRect(glyph, m_ptShadow.x, m_ptShadow.y), line, record, shadowMode, params);
                }
                if (drawGlyphs)
                {
                    const GlyphStyle& style = IsSelected(i) ? styles.selected : styles.normal;
                    H_CDibDrawParams params;
                    params.m_dwWord0 = style.word0;
                    params.m_dwWord1 = style.word1;
                    params.m_dwWord2 = style.word2;
                    blit(glyph, line, record, style.mode, params);
                }
            }
            // The pen moves on for glyphs that were cut away too, or the ones after them would
            // shift. The advance is used and not the width, as mask cells make the two differ.
            pen += record.m_uAdvance;
        }
    }
}

void H_CRTTextOut::DrawCaret(H_CDisplay* surface, const H_CRect& clip, int mode, int flag)
{
    // The caret needs all four: an editable text, a caret frame, the lit half of the blink, and
    // the focus.
    if (m_bEditable && m_pCaret && IsCaretOn() && HasFocus()) m_pCaret->Draw(surface, clip, mode, flag);
}

int H_CRTTextOut::Draw(H_CDisplay* surface, const H_CRect& clip, int mode, int flag)
{
    // The dirty mark is cleared even for a text that is turned off, which then draws nothing.
    ClearDirty();
    if (!m_bOn) return RT_SUCCESS;
    const DrawStyles styles = GetDrawStyles(mode);
    DrawLines(surface, clip, H_CPoint{0, 0}, true, styles.normal.mode, styles, true);
    DrawCaret(surface, clip, mode, flag);
    return RT_SUCCESS;
}

int H_CRTTextOut::DrawOffset(H_CDisplay* surface, const H_CRect& clip, H_CPoint offset, intptr_t value1,
                             intptr_t value2, intptr_t value3)
{
    ClearDirty();
    // The first value carries a pointer to the zoom scaler, or null, and the second the draw mode.
    // The pointer must be valid for the length of the call.
    const auto* scaler = reinterpret_cast<const H_CZoomScaler*>(value1);
    const int mode = static_cast<int>(value2);
    // The clip is moved into the text's coordinates; DrawLines moves each piece back by the same
    // offset.
    const H_CRect view = MovedRect(clip, offset.x, offset.y);
    // With an enabled scaler only the shadows are drawn here and the glyphs are left out.
    DrawLines(surface, view, offset, false, mode, GetDrawStyles(mode), !(scaler && scaler->IsEnabled()));
    // The caret is a frame and moves by the offset itself.
    if (m_bEditable && m_pCaret && IsCaretOn() && HasFocus())
        m_pCaret->DrawOffset(surface, clip, offset, value1, value2, value3);
    return RT_SUCCESS;
}

// ---------------------------------------------------------------------------------------------
// The caret

void H_CRTTextOut::CreateCaret()
{
    if (m_pCaret)
    {
        delete m_pCaret;
        m_pCaret = nullptr;
        m_bCaretCreated = 0;
    }
    if (!m_pFont) return;
    m_pCaret = CreateTextCaret(m_pFont, m_sColor, m_iX, m_iY, m_pFont->GetImageIndex());
    m_bCaretCreated = 1;
    // The pulse calls Pulse, which makes the caret blink.
    StartPulse(kCaretBlinkPeriod);
}

bool H_CRTTextOut::IsCaretOn() const
{
    return m_pCaret && m_pCaret->m_bOn;
}

void H_CRTTextOut::SetCaretOn(bool on)
{
    // Nothing is done when the caret already has the wanted state, so repeated calls do not turn
    // the frame on or off again.
    if (!m_pCaret || IsCaretOn() == on) return;
    if (on)
        m_pCaret->TurnOn();
    else
        m_pCaret->TurnOff();
}

H_CPoint H_CRTTextOut::GetCharPos(int index)
{
    if (m_sLineCount <= 0 || !m_pFont) return H_CPoint{m_iX, m_iY};
    int line = 0;
    while (line + 1 < m_sLineCount && m_pLineStarts[line + 1] <= index)
        ++line;
    return H_CPoint{
        Sat(static_cast<int64_t>(m_iX) + m_pLineOffsets[line] + AdvanceSum(m_pLineStarts[line], index)),
        Sat(m_iY + static_cast<int64_t>(line) * m_pFont->GetGlyphHeight())};
}

void H_CRTTextOut::UpdateCaret()
{
    if (!m_pCaret) return;
    // A selection takes the caret's place, so the two are not shown together.
    if (m_sCaretIndex == -1 || HasSelection())
    {
        SetCaretOn(false);
        return;
    }
    const int length = GetLength();
    H_CPoint at{m_iX, m_iY};
    // Behind the last character there is no record to look up, so the place is that character's
    // position plus its advance.
    if (length > 0 && m_sCaretIndex >= length)
    {
        at = GetCharPos(length - 1);
        at.x = Sat(static_cast<int64_t>(at.x) + GetCharRecord(length - 1).m_uAdvance);
    }
    else if (length > 0)
    {
        at = GetCharPos(m_sCaretIndex);
        // The caret stands one pixel before the character it precedes.
        at.x = Sat(static_cast<int64_t>(at.x) - 1);
    }
    // The caret is moved but not turned on; that is left to TakeFocus and to the blinking.
    m_pCaret->SetPosition(at.x, at.y);
    Invalidate();
}

int H_CRTTextOut::HitIndex(H_CPoint point)
{
    if (m_sLineCount <= 0 || !m_pFont) return 0;
    const H_CRect& r = m_rcScreen;
    // The point is pulled inside the rectangle, so a drag that leaves the text still picks the
    // nearest line and end.
    if (point.x < r.left) point.x = Sat(static_cast<int64_t>(r.left) + 1);
    if (point.x >= r.right) point.x = Sat(static_cast<int64_t>(r.right) - 1);
    if (point.y < r.top) point.y = Sat(static_cast<int64_t>(r.top) + 1);
    if (point.y >= r.bottom) point.y = Sat(static_cast<int64_t>(r.bottom) - 1);
    int line = m_sLineCount - 1;
    for (int k = 0; k < m_sLineCount; ++k)
        if (m_iY + static_cast<int64_t>(k + 1) * m_pFont->GetGlyphHeight() > point.y)
        {
            line = k;
            break;
        }
    int64_t left = static_cast<int64_t>(m_iX) + m_pLineOffsets[line];
    const int end = LineEnd(line);
    for (int i = m_pLineStarts[line]; i < end; ++i)
    {
        const int advance = GetCharRecord(i).m_uAdvance;
        // The halves of a character choose its two sides: with its left at 100 and an advance of
        // 10, x 104 gives the index before it and x 105 the one after.
        if (left + advance > point.x) return point.x < left + advance / 2 ? i : i + 1;
        left += advance;
    }
    return end;
}

bool H_CRTTextOut::CanFit(const std::string& text)
{
    // Stored, a longer text would lose the typed character and the caret index would wrap.
    if (text.size() > static_cast<size_t>(kMaxTextLength)) return false;
    return TextFitsBox(text, m_sMaxLength, m_iBoxWidth, m_iBoxHeight, m_pFont);
}

// ---------------------------------------------------------------------------------------------
// Focus, state and copies

void H_CRTTextOut::TakeFocus()
{
    // The scene tells the old focus first, which may be this text: the caret goes on after.
    H_CRunTimeWexel::TakeFocus();
    SetCaretOn(true);
}

void H_CRTTextOut::KillFocus()
{
    // The stored selection is kept, so that it can still be there when the focus returns.
    SetCaretOn(false);
    H_CRunTimeWexel::KillFocus();
    Invalidate();
}

void H_CRTTextOut::LoseFocus()
{
    KillFocus();
}

void H_CRTTextOut::SelectAll()
{
    m_sSelStart = m_sSelEnd = -1;
    TakeFocus();
    const int length = GetLength();
    if (length > 0)
    {
        m_sSelStart = 0;
        // The selection is inclusive while the caret stands one further, on the end side, so that
        // shift and the left key then shorten it from its end.
        m_sSelEnd = static_cast<int16_t>(length - 1);
    }
    m_sCaretIndex = static_cast<int16_t>(length);
    Invalidate();
    UpdateCaret();
}

void H_CRTTextOut::SetAlpha(int alpha, int combine)
{
    m_bAlpha = static_cast<uint8_t>(std::clamp(alpha, 0, 255));
    // The text reads its own alpha at the next draw; the caret is a separate frame and has to be
    // told. IsCaretOn also makes sure that the frame exists.
    if (m_bEditable && HasFocus() && IsCaretOn()) m_pCaret->SetAlpha(alpha, combine);
}

void H_CRTTextOut::Invalidate()
{
    // With an empty rectangle the text covers nothing, so there is no area to register.
    if (!IsRectEmpty(m_rcScreen)) H_CRunTimeWexel::Invalidate();
}

void H_CRTTextOut::TurnOn()
{
    // The layout comes before m_bOn is set, so it registers no area of its own; the one call at
    // the end covers the finished rectangle.
    if (!m_bLaidOut) Layout();
    if (m_bEditable && !m_pCaret) CreateCaret();
    m_bOn = 1;
    Invalidate();
}

void H_CRTTextOut::TurnOff()
{
    H_CRunTimeWexel::TurnOff();
    if (HasFocus()) KillFocus();
}

void H_CRTTextOut::SetPosition(int32_t x, int32_t y)
{
    m_iX = x;
    m_iY = y;
    // Without a usable font there are no lines to place, so only the position is kept.
    if (!m_pFont || m_pFont->GetImageIndex() == -1 || m_pFont->GetGlyphHeight() <= 0) return;
    // Line offsets are relative to the position, so a move needs a new rectangle but no new lines.
    if (!m_bLaidOut)
        Layout();
    else
        RecalcRect();
    // The caret moves with its text.
    if (m_pCaret) UpdateCaret();
}

std::string H_CRTTextOut::GetName()
{
    return m_strText;
}

int H_CRTTextOut::Pulse()
{
    // The caret stays hidden while characters are selected, so the blinking must not turn it on
    // again.
    if (!m_bOn || !m_pCaret || HasSelection()) return RT_SUCCESS;
    SetCaretOn(!IsCaretOn());
    // Needed in both directions: a caret just turned off has to be painted over.
    m_pCaret->Invalidate();
    return RT_SUCCESS;
}

int H_CRTTextOut::CopyTo(H_CRunTimeWexel* target)
{
    const int result = H_CRunTimeWexel::CopyTo(target);
    if (result != RT_SUCCESS) return result;
    auto* text = dynamic_cast<H_CRTTextOut*>(target);
    // A target of another class gets the base part only. A copy onto itself has to stop here,
    // because the records are deleted further down before they are read.
    if (!text || text == this) return RT_SUCCESS;
    text->m_pFont = m_pFont;
    text->m_iAlignment = m_iAlignment;
    text->m_uDigitCellWidth = m_uDigitCellWidth;
    text->m_uOtherCellWidth = m_uOtherCellWidth;
    text->m_uMaskLength = m_uMaskLength;
    text->m_strText = m_strText;
    text->m_bEditable = m_bEditable;
    text->m_bDigitsOnly = m_bDigitsOnly;
    text->m_iBoxWidth = m_iBoxWidth;
    text->m_iBoxHeight = m_iBoxHeight;
    text->m_sMaxLength = m_sMaxLength;
    text->m_uCase = m_uCase;
    text->m_sColor = m_sColor;
    text->m_ptShadow = m_ptShadow;
    text->m_bMoney = m_bMoney;
    text->m_bCurrencySign = m_bCurrencySign;
    text->m_bShortUnits = m_bShortUnits;
    std::memcpy(text->m_aMask, m_aMask, sizeof(m_aMask));
    text->m_sLineCount = m_sLineCount;
    std::memcpy(text->m_pLineStarts, m_pLineStarts, sizeof(int16_t) * kMaxTextLines);
    std::memcpy(text->m_pLineOffsets, m_pLineOffsets, sizeof(int16_t) * kMaxTextLines);
    delete[] text->m_pCharRecords;
    // The target gets an array of its own, as each text deletes its records. The size allocated
    // and the capacity stored below must use the same minimum of 1.
    text->m_pCharRecords = new H_CCharRecord[static_cast<size_t>(std::max<int16_t>(m_sRecordCapacity, 1))]();
    if (m_pCharRecords && m_sRecordCapacity > 0)
        std::memcpy(text->m_pCharRecords, m_pCharRecords,
                    sizeof(H_CCharRecord) * static_cast<size_t>(m_sRecordCapacity));
    text->m_sRecordCapacity = std::max<int16_t>(m_sRecordCapacity, 1);
    return RT_SUCCESS;
}

H_CRunTimeWexel* H_CRTTextOut::Clone()
{
    auto* clone = new H_CRTTextOut;
    // The copy finds its font and makes its lines anew in SetRTData; on any failure it is deleted
    // and null is returned. The caller owns the clone.
    if (CopyTo(clone) != RT_SUCCESS || clone->SetRTData() != RT_SUCCESS)
    {
        delete clone;
        return nullptr;
    }
    return clone;
}

// ---------------------------------------------------------------------------------------------
// Keys

void H_CRTTextOut::NormaliseSelection(int16_t& start, int16_t& end) const
{
    // An end of -1 with a real start means up to the last character, and a start of -1 clears the
    // end as well.
    if (start == -1)
        end = -1;
    else if (end == -1)
        end = static_cast<int16_t>(GetLength() - 1);
}

void H_CRTTextOut::NotifyOwner()
{
    // Called from ApplyEdit, so typing tells the owner, while a direct SetText does not.
    if (HasOwner()) m_pOwner->ChildNotification_HasChangedState(this);
}

int H_CRTTextOut::Char(H_CKeyRecord key)
{
    if (!HasFocus()) return RT_IGNORED;
    const int length = GetLength();
    // The text may have become shorter since the selection was made, and EditTextKey erases by
    // these indices without checking them, so a bad selection is dropped first.
    if (m_sSelStart >= length || m_sSelEnd < m_sSelStart || m_sSelEnd > length)
    {
        LogLine(LOG_ERROR, "Selection is out of bound in H_CRTTextOut::Char (%d, %d)", m_sSelStart,
                m_sSelEnd);
        m_sSelStart = m_sSelEnd = -1;
    }
    // The key works on a copy, so an edit that does not fit leaves the text, caret and selection
    // untouched.
    H_CTextEdit edit{m_strText, std::clamp<int>(m_sCaretIndex, -1, length), m_sSelStart, m_sSelEnd};
    if (EditTextKey(key, m_bDigitsOnly != 0, edit) != RT_HANDLED) return RT_IGNORED;
    const int c = edit.caret;
    const bool caretMoved = c != m_sCaretIndex;
    const bool edited = edit.text != m_strText;
    if (edited)
    {
        // A refused edit still counts as handled, so the key is used up.
        if (!ApplyEdit(edit.text, static_cast<int16_t>(c))) return RT_HANDLED;
    }
    else if (caretMoved)
        m_sCaretIndex = static_cast<int16_t>(c);
    auto start = static_cast<int16_t>(edit.selStart), end = static_cast<int16_t>(edit.selEnd);
    NormaliseSelection(start, end);
    const bool selectionChanged = start != m_sSelStart || end != m_sSelEnd;
    if (selectionChanged)
    {
        m_sSelStart = start;
        m_sSelEnd = end;
        Invalidate();
    }
    // ApplyEdit placed the caret while the old selection was still stored, which hides it; it is
    // placed again now that the selection is up to date.
    if (caretMoved || selectionChanged || edited) UpdateCaret();
    return RT_HANDLED;
}

bool H_CRTTextOut::ApplyEdit(const std::string& edited, int16_t caret)
{
    if (!CanFit(edited)) return false;
    SetText(edited, true);
    // SetText lays the text out again, which resets the caret index to 0, so the new index can
    // only be set after it.
    m_sCaretIndex = caret;
    UpdateCaret();
    // The owner is told last, when text and caret already agree.
    NotifyOwner();
    return true;
}

// ---------------------------------------------------------------------------------------------
// The mouse

int H_CRTTextOut::LButtonDown(uint32_t flags, H_CPoint point)
{
    if (!m_bEditable || !m_bOn) return RT_IGNORED;
    ScreenToClient(point);
    if (!PtInRect(m_rcScreen, point)) return RT_IGNORED;
    if (HasFocus())
    {
        // A press in a focused text drops the selection and sets the caret, which stays as the
        // fixed end of the drag until the button is released.
        m_bDragging = 1;
        const int hit = HitIndex(point);
        if (hit != -1) m_sCaretIndex = static_cast<int16_t>(hit);
        if (HasSelection()) Invalidate();
        m_sSelStart = m_sSelEnd = -1;
    }
    else
    {
        TakeFocus();
        const int length = GetLength();
        // A first click only brings back the focus and the stored selection, trimmed to the
        // present text. With 3 characters, 2 to 5 becomes 2 to 2, and 4 to 5 is dropped. No drag
        // starts.
        if (m_sSelEnd > length - 1) m_sSelEnd = static_cast<int16_t>(length - 1);
        if (m_sSelStart > m_sSelEnd) m_sSelStart = -1;
        NormaliseSelection(m_sSelStart, m_sSelEnd);
        if (m_sCaretIndex == -1) m_sCaretIndex = static_cast<int16_t>(length);
    }
    UpdateCaret();
    return RT_HANDLED;
}

int H_CRTTextOut::MouseMove(uint32_t flags, H_CPoint point)
{
    if (!m_bDragging) return RT_IGNORED;
    ScreenToClient(point);
    const int hit = HitIndex(point);
    const int c = m_sCaretIndex;
    int16_t start = -1, end = -1;
    // The caret index is the fixed end and the pointer the moving one: with the caret at 5, a hit
    // at 2 selects 2 to 4 and a hit at 8 selects 5 to 7. A hit on the caret itself selects
    // nothing.
    if (hit < c)
        start = static_cast<int16_t>(hit), end = static_cast<int16_t>(c - 1);
    else if (hit > c)
        start = static_cast<int16_t>(c), end = static_cast<int16_t>(hit - 1);
    if (start != m_sSelStart || end != m_sSelEnd)
    {
        m_sSelStart = start;
        m_sSelEnd = end;
        Invalidate();
        UpdateCaret();
    }
    return RT_IGNORED;
}

int H_CRTTextOut::LButtonUp(uint32_t flags, H_CPoint point)
{
    if (!m_bDragging) return RT_IGNORED;
    ScreenToClient(point);
    m_bDragging = 0;
    // The caret goes to the end that was dragged, where EditTextKey expects it, so that shift with
    // an arrow key goes on from there.
    m_sCaretIndex = static_cast<int16_t>(HitIndex(point));
    UpdateCaret();
    return RT_IGNORED;
}

int H_CRTTextOut::LButtonDblClk(uint32_t flags, H_CPoint point)
{
    if (!m_bEditable || !m_bOn) return RT_IGNORED;
    ScreenToClient(point);
    if (!PtInRect(m_rcScreen, point)) return RT_IGNORED;
    // Takes the focus as well, so a double click works on a text that did not have it.
    SelectAll();
    return RT_HANDLED;
}
