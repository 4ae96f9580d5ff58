// The toolkit's single-line text widget: a string drawn glyph by glyph from a bitmap font, left-,
// right- or centre-aligned at its position, wrapped into lines inside a box, formatted through a
// digit mask or as a money amount, and, when editable, with a blinking caret, a mouse selection and
// the editing keys. Labels, numbers, input fields, button captions and tool-tips are all one.
//
// The text keeps one layout record per character (the font's measure: glyph width, advance, x in
// the strip) and the start and x offset of each line. It locks its font's strip image on its first
// draw and keeps it locked until the font or the colour changes, or the text goes.
#pragma once

#include "Source/RunTime/runtime/Font.h"
#include "Source/RunTime/runtime/RunTimeWexel.h"

#include <cstdint>
#include <string>

class H_CDib;
class H_CRTFrame;
struct H_CDibDrawParams;

constexpr uint32_t kTextOutWexID = 126;
// The payload behind the record header.
constexpr int kTextOutPayloadSize = 76;
// Entries of a digit mask.
constexpr int kMaxTextMask = 10;
// Lines a text holds at most; the layout cuts the text after the last one.
constexpr int kMaxTextLines = 40;
// Characters a text holds at most: its indexes are 16-bit.
constexpr int kMaxTextLength = 32767;
// The wrapping width and height limit when the text has no box.
constexpr int32_t kTextNoBoxLimit = 9999;
// Pulses between caret blinks; the scene raises it to 1, so the caret blinks on every pulse.
constexpr int16_t kCaretBlinkPeriod = 0;

enum H_CTextAlignment : int32_t
{
    kTextAlignLeft = 0,
    kTextAlignRight = 1,
    kTextAlignCentre = 2,
};

enum H_CTextCase : uint32_t
{
    kTextCaseUnchanged = 0,
    kTextCaseUpper = 1,
    kTextCaseLower = 2,
};

// The virtual keys the editing keys answer to.
constexpr uint32_t kTextKeyBackspace = 8;
constexpr uint32_t kTextKeyEnd = 35;
constexpr uint32_t kTextKeyHome = 36;
constexpr uint32_t kTextKeyLeft = 37;
constexpr uint32_t kTextKeyRight = 39;
constexpr uint32_t kTextKeyDelete = 46;

// What the text widgets share. The text box keeps a frame per character where this text keeps
// layout records, but it reads the same payload, formats, folds and measures its text the same
// way, edits it with the same keys and shows the same caret.

// The payload as the text widgets read it. Only the fields the payload held whole are set; the
// others keep the values the widgets are constructed with.
struct H_CTextPayload
{
    int32_t alignment = kTextAlignLeft;
    uint32_t mask[kMaxTextMask] = {};
    uint8_t digitCellWidth = 0;
    uint8_t otherCellWidth = 0;
    uint8_t maskLength = 0; // at most kMaxTextMask
    uint8_t editable = 0;
    uint8_t digitsOnly = 0;
    H_CPoint shadow{0, 0};
    int16_t color = 0;
    int16_t maxLength = -1;
    int32_t boxWidth = -1;
    int32_t boxHeight = -1;
    uint32_t textCase = kTextCaseUnchanged;
    // The text from the scene's string table, when the payload held its index.
    bool hasText = false;
    std::string text;
    // What the mask asks for: an 'm' or 'M' entry makes a money amount, with the currency sign
    // when the first entry is '$' and short units for 'm'.
    uint8_t money = 0;
    uint8_t currencySign = 0;
    uint8_t shortUnits = 1;
};

// True when the payload was whole.
bool ReadTextPayload(platform::File* file, H_CTextPayload& payload);
void FoldTextCase(std::string& text, uint32_t textCase);
// The leading decimal integer of a text (blanks and a sign allowed; none gives 0), held to 64 bits.
int64_t ReadLeadingInteger(const std::string& text);
// The text put through the digit mask's places and literals (not a money mask).
std::string FormatThroughMask(const std::string& text, const uint32_t* mask, int maskLength);
// Whether a text fits the maximum length (-1 none) and, with a box, the box's lines.
bool TextFitsBox(const std::string& text, int32_t maxLength, int32_t boxWidth, int32_t boxHeight,
                 H_CRTFont* font);

// A text under edit: the text, the caret index (-1 none) and the inclusive selection (-1, -1 none).
struct H_CTextEdit
{
    std::string text;
    int caret = -1;
    int selStart = -1;
    int selEnd = -1;
};
// One key on an edit: RT_IGNORED when the key does nothing, else RT_HANDLED with the edit changed.
// The selection must lie inside the text.
int EditTextKey(const H_CKeyRecord& key, bool digitsOnly, H_CTextEdit& edit);
// The caret of an editable text: the font's bar glyph, a colour frame in the colour over a colour
// table, a keyed plain frame over per-colour strips; hidden until it is turned on.
H_CRTFrame* CreateTextCaret(H_CRTFont* font, int color, int32_t x, int32_t y, int32_t imageIndex);

class H_CRTTextOut : public H_CRunTimeWexel
{
public:
    H_CRTTextOut();
    ~H_CRTTextOut() override;

    int LoadData(platform::File* file) override;
    // value1 is the zoom scaler (const H_CZoomScaler*, null for none), value2 the pass mode, value3
    // the flag. Glyphs are not drawn through an enabled scaler.
    int DrawOffset(H_CDisplay* surface, const H_CRect& clip, H_CPoint offset, intptr_t value1,
                   intptr_t value2, intptr_t value3) override;
    int Draw(H_CDisplay* surface, const H_CRect& clip, int mode, int flag) override;
    // Blinks the caret.
    int Pulse() override;
    int LButtonDown(uint32_t flags, H_CPoint point) override;
    int LButtonUp(uint32_t flags, H_CPoint point) override;
    int MouseMove(uint32_t flags, H_CPoint point) override;
    int LButtonDblClk(uint32_t flags, H_CPoint point) override;
    int Char(H_CKeyRecord key) override;
    // Only a text with a rectangle registers one.
    void Invalidate() override;
    void TurnOn() override;
    void TurnOff() override;
    void SetPosition(int32_t x, int32_t y) override;
    // The text, not the label.
    std::string GetName() override;
    void LoseFocus() override;
    void SetAlpha(int alpha, int combine) override;
    int CopyTo(H_CRunTimeWexel* target) override;
    int SetRTData() override;
    H_CRunTimeWexel* Clone() override;
    void RecalcRect() override;

    // The two operations the text adds behind the root's.
    virtual void KillFocus();
    virtual void TakeFocus();

    // A text made by code: no mask, the text as given (no case folding), laid out when turned on.
    void Init(H_CRTFont* font, const std::string& text, int32_t x, int32_t y, int32_t alignment);
    // 1, or 0 when the text is the current one and force is false.
    int SetText(const std::string& text, bool force = false);
    int SetTextPsz(const char* text, bool force = false);
    int SetTextPsz2(const char* text, bool force = false);
    // The value's decimal text through SetText; a mask formats it.
    int SetNumber(int32_t value, bool force = false);
    void SetFont(H_CRTFont* font);
    void SetColor(int16_t color);
    // -1 for none; used by the next layout.
    void SetBoxSize(int32_t width, int32_t height);
    // The object's height when set, else the font's glyph height, else 0.
    int32_t GetTextHeight();
    void SelectAll();

    void Layout();
    void LayoutLines();
    void AlignLines();
    void ApplyMask();
    void CreateCaret();
    void UpdateCaret();
    // The screen position of the character at the index (its left edge, its line's top).
    H_CPoint GetCharPos(int index);
    // The caret index nearest the point.
    int HitIndex(H_CPoint point);
    // Whether an edit may make the text into this one: its length and its lines in the box.
    bool CanFit(const std::string& text);

    const std::string& GetText() const { return m_strText; }
    H_CRTFont* GetTextFont() const { return m_pFont; }
    int32_t GetNumber() const { return m_iNumber; }
    int32_t GetAlignment() const { return m_iAlignment; }
    int GetLength() const { return static_cast<int>(m_strText.size()); }
    int GetLineCount() const { return m_sLineCount; }
    // -1 outside the lines.
    int GetLineStart(int line) const;
    int GetLineOffset(int line) const;
    // Zeroes outside the text.
    H_CCharRecord GetCharRecord(int index) const;
    int GetCaretIndex() const { return m_sCaretIndex; }
    void SetCaretIndex(int16_t index) { m_sCaretIndex = index; }
    int GetSelectionStart() const { return m_sSelStart; }
    int GetSelectionEnd() const { return m_sSelEnd; }
    int16_t GetColor() const { return m_sColor; }
    uint8_t GetAlpha() const { return m_bAlpha; }
    bool IsEditable() const { return m_bEditable != 0; }
    bool IsDigitsOnly() const { return m_bDigitsOnly != 0; }
    bool IsDragging() const { return m_bDragging != 0; }
    bool IsLaidOut() const { return m_bLaidOut != 0; }
    bool IsImageLocked() const { return m_bImageLocked != 0; }
    bool IsMoney() const { return m_bMoney != 0; }
    bool HasCurrencySign() const { return m_bCurrencySign != 0; }
    bool HasShortUnits() const { return m_bShortUnits != 0; }
    int GetMaskLength() const { return m_uMaskLength; }
    uint32_t GetMaskEntry(int index) const { return index >= 0 && index < kMaxTextMask ? m_aMask[index] : 0; }
    int16_t GetMaxLength() const { return m_sMaxLength; }
    uint32_t GetCase() const { return m_uCase; }
    int32_t GetBoxWidth() const { return m_iBoxWidth; }
    int32_t GetBoxHeight() const { return m_iBoxHeight; }
    H_CPoint GetShadowOffset() const { return m_ptShadow; }
    H_CRTFrame* GetCaret() const { return m_pCaret; }

protected:
    // How one kind of glyph is drawn.
    struct GlyphStyle
    {
        int mode;
        uint32_t word0, word1, word2;
    };
    struct DrawStyles
    {
        GlyphStyle normal, selected;
    };

    DrawStyles GetDrawStyles(int passMode) const;
    // The image index of the strip for the current colour; -1 for none.
    int32_t GetStripIndex(int16_t color) const;
    // The strip image, locked on first use; null when there is none.
    H_CDib* GetGlyphDib();
    // Lets the locked strip of the font and colour go.
    void UnlockGlyphDib(H_CRTFont* font, int16_t color);
    // Both draws: the clip and the offset as the screen sees them, the shadow's pass mode, and
    // whether glyphs are drawn at all.
    void DrawLines(H_CDisplay* surface, const H_CRect& clip, H_CPoint offset, bool widenForShadow,
                   int shadowMode, const DrawStyles& styles, bool drawGlyphs);
    void DrawCaret(H_CDisplay* surface, const H_CRect& clip, int mode, int flag);
    bool HasSelection() const { return m_sSelStart != -1; }
    bool IsSelected(int index) const;
    bool HasBoxWidth() const { return m_iBoxWidth >= 0; }
    bool HasBoxHeight() const { return m_iBoxHeight >= 0; }
    // The first character after the line; the text's length for the last one.
    int LineEnd(int line) const;
    // The sum of the advances of the characters from first up to last (exclusive).
    int32_t AdvanceSum(int first, int last) const;
    // Case folding of the stored text.
    void FoldCase();
    // Grows the layout records to hold the text.
    void ReserveRecords(int length);
    // The stored text cut to what the 16-bit indexes reach.
    void StoreText(const std::string& text);
    // An edited text: stored when it fits, with the owner told.
    bool ApplyEdit(const std::string& edited, int16_t caret);
    // Start -1 forces end -1; end -1 with a start becomes length - 1.
    void NormaliseSelection(int16_t& start, int16_t& end) const;
    void SetCaretOn(bool on);
    bool IsCaretOn() const;
    void NotifyOwner();

    std::string m_strText;
    H_CRTFont* m_pFont = nullptr;            // not owned
    H_CCharRecord* m_pCharRecords = nullptr; // owned
    int32_t m_iNumber = 0;
    int32_t m_iAlignment = kTextAlignLeft;
    uint32_t m_aMask[kMaxTextMask] = {};
    uint8_t m_uDigitCellWidth = 0;
    uint8_t m_uOtherCellWidth = 0;
    uint8_t m_uMaskLength = 0;
    uint8_t m_bLaidOut = 0;
    uint8_t m_bCaretCreated = 0;
    uint8_t m_bImageLocked = 0;
    uint8_t m_bMoney = 0;
    uint8_t m_bCurrencySign = 0;
    uint8_t m_bShortUnits = 1;
    uint8_t m_bEditable = 0;
    uint8_t m_bDragging = 0;
    uint8_t m_bDigitsOnly = 0;
    uint8_t m_bAlpha = 255;
    uint32_t m_uCase = kTextCaseUnchanged;
    H_CRTFrame* m_pCaret = nullptr; // owned
    int16_t m_sCaretIndex = -1;
    int16_t m_sLineCount = 0;
    int16_t* m_pLineStarts = nullptr;  // owned, kMaxTextLines entries
    int16_t* m_pLineOffsets = nullptr; // owned, kMaxTextLines entries
    int16_t m_sRecordCapacity = 0;
    int16_t m_sSelStart = -1;
    int16_t m_sSelEnd = -1;
    int16_t m_sMaxLength = -1;
    int16_t m_sColor = 0;
    H_CDib* m_pGlyphDib = nullptr; // not owned
    int32_t m_iBoxWidth = -1;
    int32_t m_iBoxHeight = -1;
    H_CPoint m_ptShadow{0, 0};
};
