// The multi-line text box: a text made of one frame per character. Each glyph is a frame placed
// into wrapped, aligned rows, so that the text can be re-coloured, faded and given a shadow glyph
// by glyph without being laid out again, and can follow the map view's zoom levels. The map
// view's labels are boxes; screens make them at run time with Init.
//
// Over a font with a colour table the glyphs are colour frames taken from the scene's frame pool
// and given back to it; over per-colour strips they are plain frames that the box makes and
// deletes. A newline or a tab is a hidden space. The box offers the single-line text's services
// (mask and money formatting, case folding, the box size and the editing keys) on its own fields.
#pragma once

#include "Source/RunTime/runtime/Frame.h"
#include "Source/RunTime/runtime/RunTimeWexel.h"
#include "Source/RunTime/runtime/TextOut.h"

#include <cstdint>
#include <string>
#include <vector>

class H_CRTTextBox : public H_CRunTimeWexel
{
public:
    H_CRTTextBox();
    // Gives the glyphs back and deletes the caret.
    ~H_CRTTextBox() override;

    // The single-line text's payload.
    int LoadData(platform::File* file) override;
    // Both draw the glyphs from the last to the first with the arguments given, then the caret.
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
    // Only a box with a rectangle registers one.
    void Invalidate() override;
    void TurnOn() override;
    void TurnOff() override;
    // Moves the glyphs with the box.
    void SetPosition(int32_t x, int32_t y) override;
    // The text, not the label.
    std::string GetName() override;
    void LoseFocus() override;
    void SetAlpha(int alpha, int combine) override;
    // Glyphs are not copied: SetRTData builds them.
    int CopyTo(H_CRunTimeWexel* target) override;
    int SetRTData() override;
    H_CRunTimeWexel* Clone() override;
    void RecalcRect() override;

    // The two operations the box adds behind the root's.
    virtual void KillFocus();
    virtual void TakeFocus();

    // A box made by code: no mask, the fonts (the image font, when given, lends the glyphs its
    // strip), the zoom filter (kFrameEveryZoomLevel for every map zoom level), the text built.
    void Init(H_CRTFont* font, const std::string& text, int32_t x, int32_t y, int32_t alignment,
              H_CRTFont* imageFont = nullptr, uint16_t zoomFilter = kFrameEveryZoomLevel);
    // 1, or 0 when the text is the current one and force is false.
    int SetText(const std::string& text, bool force = false);
    void SetColor(int32_t color);
    // Colour-frame glyphs carry the shadow; plain ones have none.
    void SetShadowOffset(int32_t dx, int32_t dy);
    // -1 for none; used by the next rebuild.
    void SetBoxSize(int32_t width, int32_t height);
    // Whether the box takes the focus, the caret and the keys; the caret comes when it is turned on.
    void SetEditable(bool editable) { m_bEditable = editable ? 1 : 0; }
    // Inclusive; start -1 for none, end -1 to the end of the text.
    void SetSelection(int32_t start, int32_t end);

    // Makes the glyphs again from the text: built, wrapped and aligned.
    void Rebuild();
    void CreateCaret();
    void UpdateCaret();
    // The caret index nearest the point.
    int HitIndex(H_CPoint point);
    // Whether an edit may make the text into this one: its length and its lines in the box.
    bool CanFit(const std::string& text);

    const std::string& GetText() const { return m_strText; }
    H_CRTFont* GetTextFont() const { return m_pFont; }
    H_CRTFont* GetImageFont() const { return m_pImageFont; }
    uint16_t GetZoomFilter() const { return m_uZoomFilter; }
    int GetGlyphCount() const { return static_cast<int>(m_glyphs.size()); }
    // Null outside the glyphs.
    H_CRTFrame* GetGlyph(int index) const;
    int32_t GetAlignment() const { return m_iAlignment; }
    int GetLength() const { return static_cast<int>(m_strText.size()); }
    int32_t GetColor() const { return m_iColor; }
    H_CPoint GetShadowOffset() const { return m_ptShadow; }
    uint8_t GetAlpha() const { return m_bAlpha; }
    int GetCaretIndex() const { return m_iCaretIndex; }
    void SetCaretIndex(int32_t index) { m_iCaretIndex = index; }
    int GetSelectionStart() const { return m_iSelStart; }
    int GetSelectionEnd() const { return m_iSelEnd; }
    bool IsEditable() const { return m_bEditable != 0; }
    bool IsDigitsOnly() const { return m_bDigitsOnly != 0; }
    bool IsDragging() const { return m_bDragging != 0; }
    bool IsBuilt() const { return m_bBuilt != 0; }
    bool IsMoney() const { return m_bMoney != 0; }
    int GetMaskLength() const { return static_cast<int>(m_uMaskLength); }
    int32_t GetMaxLength() const { return m_iMaxLength; }
    uint32_t GetCase() const { return m_uCase; }
    int32_t GetBoxWidth() const { return m_iBoxWidth; }
    int32_t GetBoxHeight() const { return m_iBoxHeight; }
    H_CRTFrame* GetCaret() const { return m_pCaret; }

protected:
    // The glyphs back to the scene's pool or deleted, the list emptied.
    void ClearGlyphs();
    void BuildGlyphs();
    void WrapGlyphs();
    void AlignRight();
    void AlignCentre();
    void ApplyMask();
    // The image index the glyphs show: the image font's, else the font's.
    int32_t GetGlyphImageIndex() const;
    // A glyph's look, selected (font colours 1 and 0) or in the box's colour.
    void ShowGlyph(H_CRTFrame* glyph, bool selected);
    // The glyphs from the index on back to the scene's pool or deleted.
    void ReleaseGlyphs(size_t from);
    // Gives up the glyphs from the index on, and the text with them.
    void CutText(int index);
    bool HasSelection() const { return m_iSelStart != -1; }
    bool IsSelected(int index) const;
    bool HasBoxWidth() const { return m_iBoxWidth >= 0; }
    bool HasBoxHeight() const { return m_iBoxHeight >= 0; }
    void SetCaretOn(bool on);
    bool IsCaretOn() const;
    void NotifyOwner();

    H_CRTFont* m_pFont = nullptr;      // not owned
    H_CRTFont* m_pImageFont = nullptr; // not owned
    uint16_t m_uZoomFilter = kFrameEveryZoomLevel;
    std::vector<H_CRTFrame*> m_glyphs; // owned, or the scene's pool's
    uint32_t m_uReserved = 0;
    int32_t m_iAlignment = kTextAlignLeft;
    uint32_t m_aMask[kMaxTextMask] = {};
    uint32_t m_uDigitCellWidth = 0;
    uint32_t m_uOtherCellWidth = 0;
    uint32_t m_uMaskLength = 0;
    uint8_t m_bBuilt = 0;
    uint8_t m_bCaretCreated = 0;
    uint8_t m_bMoney = 0;
    uint8_t m_bCurrencySign = 0;
    uint8_t m_bShortUnits = 1;
    uint32_t m_uCase = kTextCaseUnchanged;
    uint8_t m_bEditable = 0;
    H_CRTFrame* m_pCaret = nullptr; // owned
    int32_t m_iCaretIndex = -1;
    int32_t m_iSelStart = -1;
    int32_t m_iSelEnd = -1;
    uint8_t m_bDragging = 0;
    uint8_t m_bDigitsOnly = 0;
    int32_t m_iBoxWidth = -1;
    int32_t m_iBoxHeight = -1;
    int32_t m_iMaxLength = -1;
    std::string m_strText;
    int32_t m_iColor = 0;
    H_CPoint m_ptShadow{0, 0};
    uint8_t m_bAlpha = 255;
    // Whether the glyphs show the stored selection: the focus going hides it and keeps it.
    uint8_t m_bSelectionShown = 0;
};
