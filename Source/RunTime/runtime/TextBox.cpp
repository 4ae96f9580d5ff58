// The multi-line text box: its glyph frames and their pool, the build, the word wrap and the
// right and centre rows, the selection shown glyph by glyph, the caret, the hit and fit tests,
// the editing keys and the mouse selection.
#include "Source/RunTime/runtime/TextBox.h"

#include "Source/RunTime/runtime/ColorFrame.h"
#include "Source/RunTime/runtime/Font.h"
#include "Source/RunTime/runtime/Scene.h"
#include "Source/RunTime/runtime/Wexel.h"
#include "engine/GameInterface.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace
{
// Each mask entry packs a character into its top byte and an x position into the 24 bits below it:
// 0x78000064 gives 'x' here and 100 from MaskX.
char MaskChar(uint32_t entry)
{
    return static_cast<char>(entry >> 24);
}

// The low 24 bits, sign-extended.
int32_t MaskX(uint32_t entry)
{
    // Shifting up drops the character and brings bit 23 to the sign place, so the shift back
    // spreads it: 0x58FFFFF6 becomes 0xFFFFF600 and then -10.
    return static_cast<int32_t>(entry << 8) >> 8;
}

// Positions come from callers and files: sums that pass the 32-bit range stop at its end.
int32_t Sat(int64_t value)
{
    return static_cast<int32_t>(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX));
}

// Newlines and tabs are shown, and kerned, as spaces; the wrap counts carriage returns so too.
char ShownChar(char c)
{
    return c == '\n' || c == '\t' ? ' ' : c;
}

char KernedChar(char c)
{
    return c == '\r' ? ' ' : ShownChar(c);
}

void FontRGB(H_CRTFont* font, int32_t color, uint8_t* rgb)
{
    // Callers pass an uninitialised array, so it is cleared first: without a font the colour is
    // black.
    rgb[0] = rgb[1] = rgb[2] = 0;
    if (font) font->GetColorRGB(color, rgb);
}
} // namespace

H_CRTTextBox::H_CRTTextBox() = default;

// The box owns its glyphs and its caret. The glyphs go through ReleaseGlyphs because colour frames
// return to the scene's pool instead of being deleted.
H_CRTTextBox::~H_CRTTextBox()
{
    ReleaseGlyphs(0);
    delete m_pCaret;
    m_pCaret = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Loading and set-up

int H_CRTTextBox::LoadData(platform::File* file)
{
    H_CTextPayload p;
    // A short payload still fills every field below from p; only the return value tells the caller
    // that it was not whole.
    const bool whole = ReadTextPayload(file, p);
    m_iAlignment = p.alignment;
    std::memcpy(m_aMask, p.mask, sizeof(m_aMask));
    m_uDigitCellWidth = p.digitCellWidth;
    m_uOtherCellWidth = p.otherCellWidth;
    m_uMaskLength = p.maskLength;
    m_bEditable = p.editable;
    m_bDigitsOnly = p.digitsOnly;
    m_ptShadow = p.shadow;
    m_iColor = p.color;
    m_iMaxLength = p.maxLength;
    m_iBoxWidth = p.boxWidth;
    m_iBoxHeight = p.boxHeight;
    m_uCase = p.textCase;
    if (p.hasText) m_strText = p.text;
    m_bMoney = p.money;
    m_bCurrencySign = p.currencySign;
    m_bShortUnits = p.shortUnits;
    FoldTextCase(m_strText, m_uCase);
    return whole ? RT_SUCCESS : RT_SHORT_PAYLOAD;
}

int H_CRTTextBox::SetRTData()
{
    H_CRunTimeWexel::SetRTData();
    // The font has to be fetched before Rebuild, which does nothing without one. RecalcRect runs
    // again afterwards so that a box without a font still gets its rectangle.
    m_pFont = GetFont();
    Rebuild();
    RecalcRect();
    return RT_SUCCESS;
}

void H_CRTTextBox::Init(H_CRTFont* font, const std::string& text, int32_t x, int32_t y, int32_t alignment,
                        H_CRTFont* imageFont, uint16_t zoomFilter)
{
    SetPosition(x, y);
    m_iAlignment = alignment;
    m_uMaskLength = 0;
    m_uDigitCellWidth = 0;
    m_uOtherCellWidth = 0;
    m_pFont = font;
    m_pImageFont = imageFont;
    m_sFontIndex = static_cast<int16_t>(font ? font->GetFontIndex() : -1);
    m_uZoomFilter = zoomFilter;
    // CreateCaret makes no caret without a font, so it has to come after m_pFont is stored.
    if (m_bEditable) CreateCaret();
    SetColor(0);
    m_strText = text;
    FoldTextCase(m_strText, m_uCase);
    if (m_uMaskLength > 0) ApplyMask();
    Rebuild();
    if (m_pCaret) UpdateCaret();
    SetAlpha(m_bAlpha, 0);
}

// Returns 1 when the text was taken and 0 when it was already there. The comparison is with the
// stored text, which has been folded and masked, so a raw text that formatting changes counts as
// new each time. Force rebuilds even for an equal text.
int H_CRTTextBox::SetText(const std::string& text, bool force)
{
    if (!force && text == m_strText) return 0;
    m_strText = text;
    FoldTextCase(m_strText, m_uCase);
    if (m_uMaskLength > 0) ApplyMask();
    Rebuild();
    if (m_pCaret) UpdateCaret();
    SetAlpha(m_bAlpha, 0);
    return 1;
}

// Rewrites m_strText itself. With the money flag set, the mask's characters are not used: a mask
// length above 0 merely switches the formatting on, and the leading number is formatted as an
// amount. A text of 3000000000 is formatted as 2147483647.
void H_CRTTextBox::ApplyMask()
{
    if (!m_bMoney)
    {
        m_strText = FormatThroughMask(m_strText, m_aMask, static_cast<int>(m_uMaskLength));
        return;
    }
    // The amount is a 32-bit number here: larger ones stop at its ends, as the library's reader
    // does, before they are widened for the formatting.
    const int64_t amount = std::clamp<int64_t>(ReadLeadingInteger(m_strText), INT32_MIN, INT32_MAX);
    std::string money;
    CGameInterface::FormatMoney(money, amount, m_bCurrencySign != 0, m_bShortUnits != 0);
    m_strText = money;
}

// Only stores the limits. The rows and the rectangle follow at the next Rebuild, and the rectangle
// alone at the next RecalcRect.
void H_CRTTextBox::SetBoxSize(int32_t width, int32_t height)
{
    m_iBoxWidth = width;
    m_iBoxHeight = height;
}

void H_CRTTextBox::SetColor(int32_t color)
{
    // Without a font the new colour is not even stored, so a caller has to set the font first.
    if (!m_pFont || color == m_iColor) return;
    m_iColor = color;
    // The colour is an index into the font. Colour frames are tinted with the RGB looked up for
    // it, while plain frames hold one picture per colour and use the index as their frame number,
    // held to 16 bits: 70000 becomes 32767.
    uint8_t rgb[3];
    FontRGB(m_pFont, color, rgb);
    for (H_CRTFrame* glyph : m_glyphs)
        if (auto* colored = dynamic_cast<H_CRTColorFrame*>(glyph))
            colored->SetColor1(rgb[0], rgb[1], rgb[2]);
        else
            glyph->SetFrame(static_cast<int16_t>(std::clamp<int32_t>(color, -1, INT16_MAX)));
    Invalidate();
}

// Only colour frames carry a shadow. The offset is also kept in the box, because BuildGlyphs gives
// it to the glyphs of the next text.
void H_CRTTextBox::SetShadowOffset(int32_t dx, int32_t dy)
{
    m_ptShadow = H_CPoint{dx, dy};
    for (H_CRTFrame* glyph : m_glyphs)
        if (auto* colored = dynamic_cast<H_CRTColorFrame*>(glyph))
        {
            colored->SetShadowOffset(m_ptShadow);
            colored->Invalidate();
        }
    Invalidate();
}

void H_CRTTextBox::SetAlpha(int alpha, int combine)
{
    // The box keeps the value held to a byte, so 300 is stored as 255, and glyphs built later
    // start from it. The present glyphs receive the caller's value and combine mode as they are.
    m_bAlpha = static_cast<uint8_t>(std::clamp(alpha, 0, 255));
    for (H_CRTFrame* glyph : m_glyphs)
        glyph->SetAlpha(alpha, combine);
    if (m_bEditable && HasFocus() && IsCaretOn()) m_pCaret->SetAlpha(alpha, combine);
}

// ---------------------------------------------------------------------------------------------
// The glyphs

H_CRTFrame* H_CRTTextBox::GetGlyph(int index) const
{
    // The text can be longer than the glyph list, for instance when a mask cuts it or there was no
    // scene to build in, so callers that count characters have to expect null.
    return index >= 0 && index < GetGlyphCount() ? m_glyphs[static_cast<size_t>(index)] : nullptr;
}

// The image font, when set, supplies the pictures, while the measures and colours still come from
// m_pFont. -1 means neither font is there.
int32_t H_CRTTextBox::GetGlyphImageIndex() const
{
    if (m_pImageFont) return m_pImageFont->GetImageIndex();
    return m_pFont ? m_pFont->GetImageIndex() : -1;
}

// Both ends are included. The shown flag matters because KillFocus keeps the indexes of a
// selection it has hidden, and glyphs rebuilt in that state must get the normal colour.
bool H_CRTTextBox::IsSelected(int index) const
{
    return HasSelection() && m_bSelectionShown && m_iSelStart <= index && index <= m_iSelEnd;
}

// Drops the glyphs from the given index to the end. Colour frames go back to the scene's pool
// while there is a scene; everything else is deleted.
void H_CRTTextBox::ReleaseGlyphs(size_t from)
{
    if (from >= m_glyphs.size()) return;
    H_CRTScene* scene = H_CRTWexel::GetCurrentScene();
    // While the scene's images are there a glyph lets its image go before it is kept or deleted;
    // a scene that is going has let them go already.
    const bool imagesLive = scene && scene->GetDibList();
    for (size_t i = from; i < m_glyphs.size(); ++i)
    {
        H_CRTFrame* glyph = m_glyphs[i];
        if (imagesLive) glyph->TurnOff();
        auto* colored = dynamic_cast<H_CRTColorFrame*>(glyph);
        if (colored && scene)
            scene->ReturnColorFrame(colored);
        else
            delete glyph;
    }
    // Until this cut the list still points at frames that are deleted or back in the pool.
    m_glyphs.resize(from);
}

void H_CRTTextBox::ClearGlyphs()
{
    // This comes first, while m_rcScreen still covers the old text; after RecalcRect the rectangle
    // may be smaller and the old text would stay on the screen.
    if (m_bOn) Invalidate();
    if (m_bEditable && m_pCaret)
    {
        // Every rebuild of an editable box with a caret sends the caret to the start, so a caller
        // that wants it elsewhere sets the index after SetText, as Char does.
        m_iCaretIndex = 0;
        UpdateCaret();
    }
    ReleaseGlyphs(0);
    RecalcRect();
}

// Glyph i stands for character i, so both are cut at the same index. The index must lie within the
// text, since a larger one would lengthen the string.
void H_CRTTextBox::CutText(int index)
{
    ReleaseGlyphs(static_cast<size_t>(index));
    m_strText.resize(static_cast<size_t>(index));
}

// Builds the glyphs as one row, then breaks it into lines, then aligns each line; the order
// matters, because wrapping puts every row back at m_iX. Without a font it returns before m_bBuilt
// is set, which lets TurnOn try again on a box not built yet.
void H_CRTTextBox::Rebuild()
{
    if (!m_pFont) return;
    ClearGlyphs();
    if (!m_strText.empty())
    {
        BuildGlyphs();
        // A mask fixes the places of the characters, so masked text stays on one row. Both align
        // methods end with RecalcRect, which is why only the left-aligned case calls it here.
        if (m_uMaskLength == 0) WrapGlyphs();
        if (m_iAlignment == kTextAlignCentre)
            AlignCentre();
        else if (m_iAlignment == kTextAlignRight)
            AlignRight();
        else
            RecalcRect();
    }
    m_bBuilt = 1;
    if (m_bOn && !IsRectEmpty(m_rcScreen)) Invalidate();
}

// Makes one frame per character, hidden ones included, and sets them in a single row from the
// box's position. The other methods rely on the glyph index being the text index.
void H_CRTTextBox::BuildGlyphs()
{
    H_CRTScene* scene = H_CRTWexel::GetCurrentScene();
    if (!m_pFont || !scene) return;
    const int32_t image = GetGlyphImageIndex();
    // A font with a colour table uses pooled frames tinted by RGB; other fonts use plain frames
    // with one picture per colour, hence the colour count as the frame count, at least 1.
    const bool colorTable = m_pFont->HasColorTable();
    const auto frameCount = static_cast<int16_t>(std::clamp<int32_t>(m_pFont->GetColorCount(), 1, INT16_MAX));
    const bool mapZoom = m_uZoomFilter != kFrameEveryZoomLevel;
    const int maskLength = static_cast<int>(std::min<uint32_t>(m_uMaskLength, kMaxTextMask));

    // The pen runs in 64 bits so that a long text or a far position cannot overflow; Sat brings it
    // into range whenever a glyph is placed.
    int64_t pen = m_iX;
    int64_t shift = 0;
    // The mask's positions are moved together so that its first entry lands on m_iX. With a first
    // entry at 100 and m_iX at 250 the shift is 150, and an entry at 130 is placed at 280.
    if (maskLength > 0 && MaskX(m_aMask[0]) != m_iX) shift = static_cast<int64_t>(m_iX) - MaskX(m_aMask[0]);
    int count = static_cast<int>(std::min<size_t>(m_strText.size(), INT_MAX));
    int first = 0;
    // Characters beyond the mask get no glyph. A shorter right-aligned text fills the last places:
    // 3 characters in a mask of 8 give first = 5 and take entries 5, 6 and 7. Money may be longer
    // than the mask and keeps its full count.
    if (maskLength > 0 && !m_bMoney)
    {
        if (count > maskLength)
            count = maskLength;
        else if (m_iAlignment == kTextAlignRight)
            first = maskLength - count;
    }

    m_glyphs.reserve(static_cast<size_t>(count));
    char previous = 0;
    for (int i = 0; i < count; ++i)
    {
        const char c = m_strText[static_cast<size_t>(i)];
        const char shown = ShownChar(c);
        H_CRTFrame* glyph = colorTable ? scene->GetPooledColorFrame() : new H_CRTFrame;
        glyph->m_bOwnDirtyRect = 0;
        const char label[2] = {c, 0};
        glyph->Init(label, Sat(pen), m_iY, image, false, true, frameCount, 1, mapZoom, true, false, false);
        glyph->SetFrameFlag(kFrameAllFrames, false);
        glyph->LockImageSet();
        glyph->SetFrameFlag(kFrameAllStates, false);
        glyph->LockImageSet();
        const int32_t color = IsSelected(i) ? 1 : m_iColor;
        H_CPoint origin{0, 0}, size{0, 0};
        // The label keeps the real character and only the measuring uses the shown one, so a
        // newline gets the width of a space and still can be told from one later.
        m_pFont->GetCharInfo(shown, &origin, &size, color);
        glyph->SetOffsetPair(origin.x, origin.y);
        glyph->SetSize(size.x, size.y);
        glyph->SetZoomFilter(m_uZoomFilter);
        // A frame from the pool may have faded with another text.
        glyph->SetAlpha(m_bAlpha, 0);
        if (auto* colored = colorTable ? static_cast<H_CRTColorFrame*>(glyph) : nullptr)
        {
            uint8_t rgb[3];
            FontRGB(m_pFont, color, rgb);
            colored->SetColor1(rgb[0], rgb[1], rgb[2]);
            colored->SetShadowOffset(m_ptShadow);
            colored->Invalidate();
        }
        else
            glyph->SetFrame(static_cast<int16_t>(std::clamp<int32_t>(color, -1, INT16_MAX)));

        const int entry = first + i;
        // A digit cell width of 0 turns the fixed cells off: the mask then shapes only the text,
        // and the glyphs follow one another by width and kerning.
        if (maskLength > 0 && m_uDigitCellWidth > 0 && entry < maskLength)
        {
            // Only an 'x' place takes the digit cell here; 'X' takes the other cell.
            const int64_t cell = MaskChar(m_aMask[entry]) == 'x' ? m_uDigitCellWidth : m_uOtherCellWidth;
            int64_t x = MaskX(m_aMask[entry]) + shift;
            // A glyph narrower than its cell is centred in it: at x 100 a glyph 6 wide in a cell
            // of 10 moves to 100 - 3 + 5 = 102. A wider one starts at the cell's left edge.
            if (size.x < cell) x = x - size.x / 2 + cell / 2;
            glyph->MoveTo(Sat(x), m_iY);
            // Characters past the mask's entries follow the last cell, not its start.
            pen = x + size.x;
        }
        else
        {
            if (i > 0)
                if (const int16_t kerning = m_pFont->GetKerning(previous, shown))
                {
                    // A positive kerning pulls the pair together: with the pen at 50 and a kerning
                    // of 2 the glyph moves to 48. Init has already placed it at the unkerned pen,
                    // so it is moved only when there is a kerning.
                    pen -= kerning;
                    glyph->MoveTo(Sat(pen), m_iY);
                }
            pen += size.x;
        }
        previous = shown;

        if (c == '\n' || c == '\t')
        {
            glyph->TurnOff();
            // The glyph stays in the list to keep the indexes in step with the text. This mark
            // tells a newline or tab from a glyph switched off by the height limit, a difference
            // HitIndex needs.
            glyph->m_bStartHidden = 1;
        }
        else
        {
            glyph->m_bStartHidden = 0;
            glyph->TurnOn();
            m_rcScreen = UnionRect(m_rcScreen, glyph->m_rcScreen);
        }
        m_glyphs.push_back(glyph);
    }
}

// Moves each glyph from the single row BuildGlyphs made to its place in a wrapped row. Each pass
// takes one row, from start up to but not including next.
void H_CRTTextBox::WrapGlyphs()
{
    if (!m_pFont) return;
    const int32_t width = HasBoxWidth() ? m_iBoxWidth : kTextNoBoxLimit;
    const int64_t bottom = static_cast<int64_t>(m_iY) + (HasBoxHeight() ? m_iBoxHeight : kTextNoBoxLimit);
    const int32_t step = m_pFont->GetGlyphHeight();
    const int count = GetGlyphCount();
    int start = 0, lines = 0;
    int64_t top = m_iY;
    while (start < count)
    {
        // A row counts as inside when its top is, even if its foot reaches past the limit: with
        // the box at 0, a height of 30 and rows of 12, the rows at 0, 12 and 24 are shown and the
        // one at 36 is hidden.
        if (top >= bottom)
        {
            // Out of height: the rest is hidden, the text kept.
            for (int i = start; i < count; ++i)
                m_glyphs[static_cast<size_t>(i)]->TurnOff();
            return;
        }
        if (lines == kMaxTextLines)
        {
            // Unlike the height limit, the row limit shortens the text itself, so GetName also
            // returns the shorter text.
            CutText(start);
            return;
        }
        int lineEnd = -1, nextStart = -1;
        m_pFont->GetWrapChar(m_strText.c_str() + start, width, &lineEnd, &nextStart, nullptr);
        // The offsets are relative to start: with start 10 and nextStart 7 the next row begins at
        // 17. No break, or one that would not advance, makes the rest the last row, which also
        // guarantees that the loop ends. Characters the break skips stay in the row before it.
        const int next = lineEnd == -1 || nextStart <= 0 ? count : std::min(count, start + nextStart);
        int64_t pen = m_iX;
        char previous = 0;
        for (int i = start; i < next; ++i)
        {
            H_CRTFrame* glyph = m_glyphs[static_cast<size_t>(i)];
            const char kerned = KernedChar(m_strText[static_cast<size_t>(i)]);
            // The kerning is worked out afresh because the row's first glyph no longer follows the
            // one before it.
            if (i > start) pen -= m_pFont->GetKerning(previous, kerned);
            glyph->MoveTo(Sat(pen), Sat(top));
            pen += glyph->m_iWidth;
            previous = kerned;
        }
        top += step;
        ++lines;
        start = next;
    }
}

void H_CRTTextBox::AlignRight()
{
    // Here the cells already decide where each glyph stands, and BuildGlyphs has moved a short
    // text to the last ones, so only the rectangle is left to do.
    if (m_uMaskLength > 0 && m_uDigitCellWidth > 0)
    {
        RecalcRect();
        return;
    }
    bool inRow = false;
    int32_t rowY = 0;
    int64_t shift = 0;
    // Walking backwards meets each row's last shown glyph first, and that glyph sets the shift for
    // the rest of its row. Hidden glyphs are passed over, so a newline at the end leaves no gap.
    for (auto it = m_glyphs.rbegin(); it != m_glyphs.rend(); ++it)
    {
        H_CRTFrame* glyph = *it;
        if (!glyph->m_bOn) continue;
        // The last shown glyph of a row puts its right edge on the position.
        if (!inRow || glyph->m_iY != rowY)
        {
            inRow = true;
            rowY = glyph->m_iY;
            // With m_iX at 300 and a last glyph 10 wide at 80 the shift is 210: it moves to 290
            // and ends at 300, and a glyph at 70 moves to 280.
            shift = static_cast<int64_t>(m_iX) - glyph->m_iWidth - glyph->m_iX;
        }
        if (shift) glyph->MoveTo(Sat(glyph->m_iX + shift), glyph->m_iY);
    }
    RecalcRect();
}

// Treats neighbouring glyphs with the same y as a row and moves each row left by half its shown
// width. As every row starts at m_iX, this puts its middle on m_iX.
void H_CRTTextBox::AlignCentre()
{
    const size_t count = m_glyphs.size();
    for (size_t first = 0; first < count;)
    {
        const int32_t rowY = m_glyphs[first]->m_iY;
        size_t end = first + 1;
        while (end < count && m_glyphs[end]->m_iY == rowY)
            ++end;
        int64_t width = 0;
        for (size_t i = first; i < end; ++i)
            if (m_glyphs[i]->m_bOn) width += m_glyphs[i]->m_iWidth;
        // Spaces at the row's end take no room; hidden glyphs (its newline) are passed over.
        for (size_t i = end - 1; i > first; --i)
        {
            const H_CRTFrame* glyph = m_glyphs[i];
            if (!glyph->m_bOn) continue;
            if (glyph->m_strLabel != " ") break;
            width -= glyph->m_iWidth;
        }
        const int64_t half = width / 2;
        // Hidden glyphs move along with their row, so that a newline stays at its end and can
        // still be clicked there.
        if (half)
            for (size_t i = first; i < end; ++i)
                m_glyphs[i]->MoveTo(Sat(m_glyphs[i]->m_iX - half), m_glyphs[i]->m_iY);
        first = end;
    }
    if (m_pCaret) UpdateCaret();
    RecalcRect();
}

// Takes the rectangle from the first source that applies: the box width, then a width and height
// that are both set, then the union of the shown glyphs. Drawing requests and hit tests use the
// result, so it has to be called after glyphs move or change.
void H_CRTTextBox::RecalcRect()
{
    H_CRect glyphs{0, 0, 0, 0};
    for (const H_CRTFrame* glyph : m_glyphs)
        if (glyph->m_bOn) glyphs = UnionRect(glyphs, glyph->m_rcScreen);
    if (HasBoxWidth())
    {
        const int64_t top = m_iY;
        // A box without a height limit is as tall as its rows, and at least one row, so that an
        // empty box can be clicked.
        int64_t bottom = top + m_iBoxHeight;
        if (!HasBoxHeight())
            bottom = std::max<int64_t>(IsRectEmpty(glyphs) ? top : glyphs.bottom,
                                       top + (m_pFont ? m_pFont->GetGlyphHeight() : 0));
        // The position is the left edge, the right edge or the middle, depending on the alignment.
        // Centred boxes add the same half on both sides, so an odd width of 101 at x 200 runs from
        // 150 to 250.
        int64_t left = m_iX;
        if (m_iAlignment == kTextAlignRight)
            left = static_cast<int64_t>(m_iX) - m_iBoxWidth;
        else if (m_iAlignment == kTextAlignCentre)
            left = static_cast<int64_t>(m_iX) - m_iBoxWidth / 2;
        const int64_t right = m_iAlignment == kTextAlignCentre ? static_cast<int64_t>(m_iX) + m_iBoxWidth / 2
                                                               : left + m_iBoxWidth;
        m_rcScreen = H_CRect{Sat(left), Sat(top), Sat(right), Sat(bottom)};
        return;
    }
    if (m_iWidth != 0 && m_iHeight != 0)
    {
        m_rcScreen = RectAtSize(m_iX, m_iY, m_iWidth, m_iHeight);
        return;
    }
    m_rcScreen = glyphs;
}

// ---------------------------------------------------------------------------------------------
// The selection and the caret

void H_CRTTextBox::ShowGlyph(H_CRTFrame* glyph, bool selected)
{
    // Shows one glyph as selected, in font colour 1, or in the box's own colour. The size is set
    // again below because the font is asked for the measures of that colour; the neighbours are
    // not moved.
    if (!glyph || !m_pFont || glyph->m_strLabel.size() != 1) return;
    const int32_t color = selected ? 1 : m_iColor;
    H_CPoint origin{0, 0}, size{0, 0};
    m_pFont->GetCharInfo(ShownChar(glyph->m_strLabel[0]), &origin, &size, color);
    if (auto* colored = dynamic_cast<H_CRTColorFrame*>(glyph))
    {
        uint8_t rgb[3];
        FontRGB(m_pFont, selected ? 1 : m_iColor, rgb);
        colored->SetColor1(rgb[0], rgb[1], rgb[2]);
        if (selected)
        {
            FontRGB(m_pFont, 0, rgb);
            colored->SetColor2(rgb[0], rgb[1], rgb[2]);
        }
        colored->SetTwoColors(selected);
    }
    else
    {
        // A plain frame changes to another picture here, so it also takes the origin the font
        // gives for that colour.
        glyph->SetOffsetPair(origin.x, origin.y);
        glyph->SetFrame(static_cast<int16_t>(std::clamp<int32_t>(color, -1, INT16_MAX)));
    }
    glyph->SetSize(size.x, size.y);
    glyph->Invalidate();
}

// A start of -1 clears the selection, and an end of -1 means up to the last character: for a text
// of 5 it becomes 4. Only the drawing is held to the existing glyphs; the indexes are stored as
// given, so users of them check the range themselves.
void H_CRTTextBox::SetSelection(int32_t start, int32_t end)
{
    // The old selection is taken off all glyphs and not just its own range, as its indexes may no
    // longer fit the text.
    if (HasSelection())
        for (H_CRTFrame* glyph : m_glyphs)
            ShowGlyph(glyph, false);
    m_bSelectionShown = 0;
    if (start == -1)
        end = -1;
    else
    {
        if (end == -1) end = GetLength() - 1;
        const int last = std::min(end, GetGlyphCount() - 1);
        for (int i = std::max(start, 0); i <= last; ++i)
            ShowGlyph(m_glyphs[static_cast<size_t>(i)], true);
        m_bSelectionShown = 1;
    }
    Invalidate();
    m_iSelStart = start;
    m_iSelEnd = end;
}

// Can be called again, as the old caret is deleted first. It also starts the pulse that makes the
// caret blink and clears the selection. Without a font there is no caret, and TurnOn tries again.
void H_CRTTextBox::CreateCaret()
{
    delete m_pCaret;
    m_pCaret = nullptr;
    m_bCaretCreated = 0;
    if (!m_pFont) return;
    m_pCaret = CreateTextCaret(m_pFont, m_iColor, m_iX, m_iY, GetGlyphImageIndex());
    m_bCaretCreated = 1;
    StartPulse(kCaretBlinkPeriod);
    SetSelection(-1, -1);
}

bool H_CRTTextBox::IsCaretOn() const
{
    // True implies that there is a caret, which is why the drawing methods and SetAlpha use
    // m_pCaret after this test without another check.
    return m_pCaret && m_pCaret->m_bOn;
}

void H_CRTTextBox::SetCaretOn(bool on)
{
    if (!m_pCaret || IsCaretOn() == on) return;
    if (on)
        m_pCaret->TurnOn();
    else
        m_pCaret->TurnOff();
}

// Places the caret for m_iCaretIndex, which counts gaps between characters: 0 is before the first
// and the length is after the last. It hides the caret for -1 or a selection but never switches it
// on; TakeFocus and Pulse do that.
void H_CRTTextBox::UpdateCaret()
{
    if (!m_pCaret) return;
    if (m_iCaretIndex == -1 || HasSelection())
    {
        SetCaretOn(false);
        return;
    }
    H_CPoint at{m_iX, m_iY};
    if (!m_glyphs.empty())
    {
        if (m_iCaretIndex >= GetLength() || m_iCaretIndex >= GetGlyphCount())
        {
            const H_CRTFrame* last = m_glyphs.back();
            // The caret sits one pixel left of the gap: after a last glyph 8 wide at 40 it stands
            // at 47, and before a glyph at 40 it stands at 39. An empty text leaves it at the
            // box's position.
            at = H_CPoint{Sat(static_cast<int64_t>(last->m_iX) + last->m_iWidth - 1), last->m_iY};
        }
        else if (m_iCaretIndex >= 0)
        {
            const H_CRTFrame* glyph = m_glyphs[static_cast<size_t>(m_iCaretIndex)];
            at = H_CPoint{Sat(static_cast<int64_t>(glyph->m_iX) - 1), glyph->m_iY};
        }
    }
    m_pCaret->SetPosition(at.x, at.y);
    Invalidate();
}

void H_CRTTextBox::TakeFocus()
{
    // The scene tells the old focus first, which may be this box: the caret and the selection
    // come back after.
    H_CRunTimeWexel::TakeFocus();
    SetCaretOn(true);
    SetSelection(m_iSelStart, m_iSelEnd);
}

void H_CRTTextBox::KillFocus()
{
    SetCaretOn(false);
    // SetSelection clears the indexes along with the colours, so they are saved and put back. The
    // shown flag stays 0, and TakeFocus can show the same selection again.
    const int32_t start = m_iSelStart, end = m_iSelEnd;
    SetSelection(-1, -1);
    m_iSelStart = start;
    m_iSelEnd = end;
    H_CRunTimeWexel::KillFocus();
    Invalidate();
}

void H_CRTTextBox::LoseFocus()
{
    KillFocus();
}

// Returns a caret index from 0 to the length, not a glyph index. The point is first brought inside
// the box, so a drag beyond its edge still finds a place.
int H_CRTTextBox::HitIndex(H_CPoint point)
{
    const H_CRect& r = m_rcScreen;
    if (point.x < r.left) point.x = Sat(static_cast<int64_t>(r.left) + 1);
    if (point.x >= r.right) point.x = Sat(static_cast<int64_t>(r.right) - 1);
    if (point.y < r.top) point.y = Sat(static_cast<int64_t>(r.top) + 1);
    if (point.y >= r.bottom) point.y = Sat(static_cast<int64_t>(r.bottom) - 1);
    const int length = GetLength();
    for (int i = 0; i < length; ++i)
    {
        const H_CRTFrame* glyph = GetGlyph(i);
        if (!glyph) return i;
        // Glyphs cut off by the height are not there to click; a newline's is.
        if (!glyph->m_bOn && !glyph->m_bStartHidden) continue;
        if (!PtInRect(glyph->m_rcScreen, point)) continue;
        // The left half of a glyph gives the gap before it and the right half the gap after it:
        // for a glyph 10 wide at 40, x 44 returns i and x 45 returns i + 1.
        return static_cast<int64_t>(point.x) - glyph->m_iX < glyph->m_iWidth / 2 ? i : i + 1;
    }
    if (!m_glyphs.empty() && point.x < m_glyphs.back()->m_iX) return 0;
    return length;
}

bool H_CRTTextBox::CanFit(const std::string& text)
{
    return TextFitsBox(text, m_iMaxLength, m_iBoxWidth, m_iBoxHeight, m_pFont);
}

// ---------------------------------------------------------------------------------------------
// State, drawing and copies

void H_CRTTextBox::Invalidate()
{
    if (!IsRectEmpty(m_rcScreen)) H_CRunTimeWexel::Invalidate();
}

void H_CRTTextBox::TurnOn()
{
    if (!m_bBuilt) Rebuild();
    // Loading and SetRTData make no caret, so an editable box from a file gets its caret when it
    // is first turned on.
    if (m_bEditable && !m_pCaret) CreateCaret();
    m_bOn = 1;
    Invalidate();
}

void H_CRTTextBox::TurnOff()
{
    H_CRunTimeWexel::TurnOff();
    if (HasFocus()) KillFocus();
}

void H_CRTTextBox::SetPosition(int32_t x, int32_t y)
{
    const int64_t dx = static_cast<int64_t>(x) - m_iX, dy = static_cast<int64_t>(y) - m_iY;
    // The old place is redrawn as well as the new one.
    const bool moved = (dx || dy) && m_bOn;
    if (moved) Invalidate();
    m_iX = x;
    m_iY = y;
    // Without a usable font only the position is stored; the glyphs are laid out from it by the
    // next Rebuild that has one.
    if (!m_pFont || m_pFont->GetImageIndex() == -1 || m_pFont->GetGlyphHeight() <= 0) return;
    if (dx || dy)
        for (H_CRTFrame* glyph : m_glyphs)
            glyph->MoveBy(Sat(dx), Sat(dy));
    RecalcRect();
    // The caret moves with its box.
    if (m_pCaret) UpdateCaret();
    if (moved) Invalidate();
}

std::string H_CRTTextBox::GetName()
{
    return m_strText;
}

// Each pulse flips the caret, which makes it blink. It flips without asking for the focus, since
// Draw shows the caret only in the box that has it, and it rests while there is a selection.
int H_CRTTextBox::Pulse()
{
    if (!m_bOn || !m_pCaret || HasSelection()) return RT_SUCCESS;
    SetCaretOn(!IsCaretOn());
    m_pCaret->Invalidate();
    return RT_SUCCESS;
}

int H_CRTTextBox::Draw(H_CDisplay* surface, const H_CRect& clip, int mode, int flag)
{
    ClearDirty();
    if (!m_bOn) return RT_SUCCESS;
    // Drawn from last to first, so where glyphs overlap the earlier one lies on top; the caret
    // comes last, above them all.
    for (auto it = m_glyphs.rbegin(); it != m_glyphs.rend(); ++it)
        (*it)->Draw(surface, clip, mode, flag);
    if (m_bEditable && HasFocus() && IsCaretOn()) m_pCaret->Draw(surface, clip, mode, flag);
    return RT_SUCCESS;
}

int H_CRTTextBox::DrawOffset(H_CDisplay* surface, const H_CRect& clip, H_CPoint offset, intptr_t value1,
                             intptr_t value2, intptr_t value3)
{
    ClearDirty();
    for (auto it = m_glyphs.rbegin(); it != m_glyphs.rend(); ++it)
        (*it)->DrawOffset(surface, clip, offset, value1, value2, value3);
    // The caret is a frame and moves by the offset itself.
    if (m_bEditable && HasFocus() && IsCaretOn())
        m_pCaret->DrawOffset(surface, clip, offset, value1, value2, value3);
    return RT_SUCCESS;
}

// Copies the settings and the text, but not the glyphs, the caret, the selection or m_pFont. The
// target shows the copy only once SetRTData or Rebuild has run on it. A target that is not a text
// box gets the base part and still reports success.
int H_CRTTextBox::CopyTo(H_CRunTimeWexel* target)
{
    const int result = H_CRunTimeWexel::CopyTo(target);
    if (result != RT_SUCCESS) return result;
    auto* box = dynamic_cast<H_CRTTextBox*>(target);
    if (!box || box == this) return RT_SUCCESS;
    box->m_iAlignment = m_iAlignment;
    box->m_uDigitCellWidth = m_uDigitCellWidth;
    box->m_uOtherCellWidth = m_uOtherCellWidth;
    box->m_strText = m_strText;
    box->m_uMaskLength = m_uMaskLength;
    box->m_bEditable = m_bEditable;
    box->m_bDigitsOnly = m_bDigitsOnly;
    box->m_iBoxWidth = m_iBoxWidth;
    box->m_iBoxHeight = m_iBoxHeight;
    box->m_iMaxLength = m_iMaxLength;
    box->m_uCase = m_uCase;
    box->m_pImageFont = m_pImageFont;
    box->m_uZoomFilter = m_uZoomFilter;
    box->m_bMoney = m_bMoney;
    box->m_bCurrencySign = m_bCurrencySign;
    box->m_bShortUnits = m_bShortUnits;
    box->m_ptShadow = m_ptShadow;
    box->m_iColor = m_iColor;
    std::memcpy(box->m_aMask, m_aMask, sizeof(m_aMask));
    return RT_SUCCESS;
}

// SetRTData gives the copy its own font pointer and glyphs. The caller owns the result; if either
// step fails the half-made box is deleted and null is returned.
H_CRunTimeWexel* H_CRTTextBox::Clone()
{
    auto* clone = new H_CRTTextBox;
    if (CopyTo(clone) != RT_SUCCESS || clone->SetRTData() != RT_SUCCESS)
    {
        delete clone;
        return nullptr;
    }
    return clone;
}

// ---------------------------------------------------------------------------------------------
// Keys and the mouse

void H_CRTTextBox::NotifyOwner()
{
    // Only Char calls this, so the owner hears of typed changes and not of texts set through
    // SetText.
    if (HasOwner()) m_pOwner->ChildNotification_HasChangedState(this);
}

int H_CRTTextBox::Char(H_CKeyRecord key)
{
    if (!HasFocus()) return RT_IGNORED;
    const int length = GetLength();
    int start = m_iSelStart, end = m_iSelEnd;
    // Nothing keeps the selection inside the text (a shorter text may have come since): one that
    // lies outside it edits as none.
    if (start != -1 && (start < 0 || start >= length || end < start || end >= length)) start = end = -1;
    // The key works on a copy of the text, caret and selection, so an edit that is turned down
    // leaves the box as it was.
    H_CTextEdit edit{m_strText, std::clamp(m_iCaretIndex, -1, length), start, end};
    if (EditTextKey(key, m_bDigitsOnly != 0, edit) != RT_HANDLED) return RT_IGNORED;
    const int caret = edit.caret;
    const bool caretMoved = caret != m_iCaretIndex;
    const bool edited = edit.text != m_strText;
    if (edited)
    {
        // A key whose result does not fit is used up without effect: text, caret and selection all
        // stay.
        if (!CanFit(edit.text)) return RT_HANDLED;
        SetText(edit.text, true);
        // This has to follow SetText, whose rebuild puts the caret back to 0.
        m_iCaretIndex = caret;
        UpdateCaret();
        NotifyOwner();
    }
    else if (caretMoved)
        m_iCaretIndex = caret;
    start = edit.selStart;
    end = edit.selEnd;
    if (start == -1)
        end = -1;
    else if (end == -1)
        end = GetLength() - 1;
    const bool selectionChanged = start != m_iSelStart || end != m_iSelEnd;
    if (selectionChanged) SetSelection(start, end);
    if (caretMoved || selectionChanged || edited) UpdateCaret();
    return RT_HANDLED;
}

int H_CRTTextBox::LButtonDown(uint32_t flags, H_CPoint point)
{
    if (!m_bEditable || !m_bOn) return RT_IGNORED;
    ScreenToClient(point);
    if (!PtInRect(m_rcScreen, point)) return RT_IGNORED;
    if (HasFocus())
    {
        // With the focus already here a press starts a drag: the caret goes to the hit and stays
        // there as the fixed end while MouseMove stretches the selection.
        m_bDragging = 1;
        const int hit = HitIndex(point);
        if (hit != -1) m_iCaretIndex = hit;
        SetSelection(-1, -1);
    }
    else
    {
        // The first click shows the stored selection again, within the text.
        const int length = GetLength();
        // The order of these three lines matters. In a text of 3, a stored 1 to 5 becomes 1 to 2,
        // while 4 to 5 gets the end 2, which is before its start, and is cleared. TakeFocus then
        // shows what is left.
        if (m_iSelEnd > length - 1) m_iSelEnd = length - 1;
        if (m_iSelStart > m_iSelEnd) m_iSelStart = -1;
        if (m_iSelStart == -1) m_iSelEnd = -1;
        TakeFocus();
        // The first click does not move the caret to the point: it keeps its old place, or goes to
        // the end if it had none.
        if (m_iCaretIndex == -1) m_iCaretIndex = length;
    }
    UpdateCaret();
    return RT_HANDLED;
}

int H_CRTTextBox::MouseMove(uint32_t flags, H_CPoint point)
{
    if (!m_bDragging) return RT_IGNORED;
    ScreenToClient(point);
    const int hit = HitIndex(point);
    const int caret = m_iCaretIndex;
    int start = -1, end = -1;
    // The caret's index is the fixed end, and the selection holds the characters between it and
    // the hit. With the caret at 4, a hit at 2 selects 2 to 3, a hit at 7 selects 4 to 6, and a
    // hit at 4 selects nothing.
    if (hit < caret)
        start = hit, end = caret - 1;
    else if (hit > caret)
        start = caret, end = hit - 1;
    if (start != m_iSelStart || end != m_iSelEnd)
    {
        SetSelection(start, end);
        UpdateCaret();
    }
    return RT_IGNORED;
}

int H_CRTTextBox::LButtonUp(uint32_t flags, H_CPoint point)
{
    if (!m_bDragging) return RT_IGNORED;
    ScreenToClient(point);
    m_bDragging = 0;
    // Only now does the caret leave the fixed end. A selection made by the drag stays, and
    // UpdateCaret keeps the caret hidden while it does.
    m_iCaretIndex = HitIndex(point);
    UpdateCaret();
    return RT_IGNORED;
}

int H_CRTTextBox::LButtonDblClk(uint32_t flags, H_CPoint point)
{
    if (!m_bEditable || !m_bOn) return RT_IGNORED;
    ScreenToClient(point);
    if (!PtInRect(m_rcScreen, point)) return RT_IGNORED;
    // Cleared before TakeFocus, which would otherwise show the stored selection again just before
    // the whole text is selected.
    SetSelection(-1, -1);
    TakeFocus();
    const int length = GetLength();
    // An empty text is skipped, since 0 to -1 would be stored as a selection with no character in
    // it.
    if (length > 0) SetSelection(0, length - 1);
    m_iCaretIndex = length;
    UpdateCaret();
    return RT_HANDLED;
}
