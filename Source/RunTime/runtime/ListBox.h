// The toolkit's list box: a container that shows a vertically scrolling list of items in a
// viewport. The items are copies of a template child (a text, 320, or a small container, 311) made
// at run time. It keeps a selection and a highlighted line that can follow the pointer, scrolls by
// its arrow commands, the wheel and its scroll bar (310), sorts by item data and can grow with its
// content. Its own origin is the scroll offset, so items keep content coordinates.
//
// The list item is the usual item template: a container whose text child (313) shows the item and
// whose background (301) marks it selected.
#pragma once

#include "Source/RunTime/runtime/Group.h"

#include <vector>

class H_CRTScrollBar;
class H_CRTTextOut;

constexpr uint32_t kListBoxWexID = 128;
constexpr int16_t kListTextTemplateResID = 320;
constexpr int16_t kListItemTemplateResID = 311;
constexpr int16_t kListItemTextResID = 313;
constexpr int16_t kListScrollBarResID = 310;
constexpr int16_t kListHighlightResID = 324;
// The arrow commands when the scroll bar names none.
constexpr uint32_t kListUpCommand = 504;
constexpr uint32_t kListDownCommand = 505;
// The container's payload and the scroll sound.
constexpr int kListBoxPayloadSize = kGroupPayloadSize + 4;

class H_CRTListBox : public H_CRTGroup
{
public:
    H_CRTListBox();
    ~H_CRTListBox() override;

    int LoadData(platform::File* file) override;
    int LoadImages() override;
    int DrawOffset(H_CDisplay* surface, const H_CRect& clip, H_CPoint offset, intptr_t value1,
                   intptr_t value2, intptr_t value3) override;
    int Draw(H_CDisplay* surface, const H_CRect& clip, int mode, int flag) override;
    int Pulse() override;
    int LButtonDown(uint32_t flags, H_CPoint point) override;
    int LButtonUp(uint32_t flags, H_CPoint point) override;
    int MouseMove(uint32_t flags, H_CPoint point) override;
    int MouseWheel(uint32_t flags, int16_t delta, int32_t x, int32_t y) override;
    int OnCommand(uint32_t id, intptr_t parameter) override;
    int Char(H_CKeyRecord key) override;
    H_CRunTimeWexel* FindMouseHit(H_CPoint point) override;
    H_CRect GetUpdateRect(int* emptyFlag) override;
    void TurnOn() override;
    void TurnOff() override;
    void SetPosition(int32_t x, int32_t y) override;
    void ChildNotification_HasInvalidated(H_CRunTimeWexel* child) override;
    int ChildNotification_HasSubmittedCommand(H_CRunTimeWexel* child, uint32_t id,
                                              intptr_t parameter) override;
    int CopyTo(H_CRunTimeWexel* target) override;
    int SetRTData() override;
    H_CRunTimeWexel* Clone() override;
    void RecalcRect() override;

    // 62, behind the container's operations.
    virtual void ClearItems();

    void AddString(const std::string& text, int16_t color, uint32_t itemData);
    void AddWrappedString(const std::string& text);
    // Item template only: a copy appended for the caller to fill; null without one.
    H_CRunTimeWexel* NewItem();
    void AppendItem(H_CRunTimeWexel* item);
    // Only for 0 <= index < count.
    void RemoveItem(int32_t index, bool notify, bool deleteItem);
    void SortItems(bool reverse);
    H_CRunTimeWexel* GetItem(int32_t index);
    H_CRunTimeWexel* GetSelectedItem();
    void SetSelection(int32_t index, bool notify);
    void ScrollBy(int32_t pixels, bool fromScrollBar, bool playSound);
    void ScrollToItem(int32_t index, bool fromScrollBar, bool playSound);
    void ResetScroll();
    void UpdateScrollBar();
    H_CRTFont* GetItemFont();
    int32_t GetItemWidth();
    // The object takes child 311's place and settings and becomes the item template.
    void SetTemplate(H_CRunTimeWexel* object);
    void SetAutoSize(bool on) { m_bGrowWithContent = on ? 1 : 0; }
    void SetScrollOption(uint8_t value);
    void SetHoverTracking(bool on) { m_bHoverTracking = on ? 1 : 0; }

    int32_t GetItemCount() const { return m_items.GetCount(); }
    int32_t GetSelectedIndex() const { return m_iSelected; }
    int32_t GetHighlightedIndex() const { return m_iHighlighted; }
    int32_t GetItemHeight() const { return m_iItemHeight; }
    int32_t GetContentHeight() const { return m_iContentHeight; }
    int32_t GetScrollStep() const { return m_iScrollStep; }
    int32_t GetScrollSound() const { return m_iScrollSound; }
    bool IsHoverTracking() const { return m_bHoverTracking != 0; }
    bool IsAutoSize() const { return m_bGrowWithContent != 0; }
    uint32_t GetUpCommand() const { return m_uUpCommand; }
    uint32_t GetDownCommand() const { return m_uDownCommand; }
    const H_CRect& GetViewport() const { return m_rcViewport; }
    const H_CRect& GetViewRect() const { return m_rcView; }
    H_CRTTextOut* GetTextTemplate() const { return m_pTextTemplate; }
    H_CRTGroup* GetItemTemplate() const { return m_pItemTemplate; }
    H_CRTScrollBar* GetScrollBar() const { return m_pScrollBar; }
    H_CRTWexelList& GetItems() { return m_items; }

protected:
    // The up command's step: nothing at the top.
    void ScrollUpStep(bool fromScrollBar);
    // What every scroll ends with: the origin follows the view, then, when on, the redraw, the
    // sound and the owner's notice.
    void FinishScroll(bool playSound);
    // Moves the highlight to the line (-1 for none); nothing when it is there already.
    void Highlight(int32_t index);
    // The highlight bar over the highlighted line where it shows in the viewport, else off.
    void PlaceHighlightBar();
    // Puts every item from the index on at its slot.
    void LayoutItems(int32_t first);
    // A new or given item joins the list at the next slot.
    void AttachItem(H_CRunTimeWexel* item);
    // The height follows the content when asked to.
    void FollowContent();
    // The line under a screen point; -1 outside the viewport or over no line.
    int32_t LineAt(H_CPoint point);
    bool InViewport(H_CPoint point);
    // Item i's y; the items' total height; the whole lines the height shows (0 for lines of no
    // height).
    int32_t SlotY(int32_t index) const;
    int32_t ContentHeight() const;
    int32_t VisibleLines() const;
    // The first line the view shows; 0 for lines of no height.
    int32_t TopLine() const;
    // A rectangle of the items' content as this list box's parent sees it, cut to the clip.
    H_CRect ContentToParent(H_CRect rect, const H_CRect& clip);
    void RegisterViewport();
    void NotifyChangedState();
    void NotifyScrolled();
    // An item with its key, and the item as a container when it is one.
    struct SortSlot
    {
        uint32_t key;
        H_CRunTimeWexel* item;
        H_CRTGroup* group;
    };
    // Hoare's partition sort over the slots first to last; true when it swapped any.
    static bool SortSlots(std::vector<SortSlot>& slots, int32_t first, int32_t last);

public:
    H_CRTTextOut* m_pTextTemplate = nullptr;
    H_CRTGroup* m_pItemTemplate = nullptr;
    H_CRTScrollBar* m_pScrollBar = nullptr;
    H_CRect m_rcViewport{0, 0, 0, 0};
    H_CRect m_rcView{0, 0, 0, 0};
    H_CRTWexelList m_items;
    H_CPoint m_ptLayout{0, 0};
    int32_t m_iItemHeight = 0;
    int32_t m_iContentHeight = 0;
    int32_t m_iSelected = -1;
    int32_t m_iHighlighted = -1;
    int32_t m_iScrollStep = 10;
    int32_t m_iScrollSound = -1;
    uint8_t m_bHoverTracking = 0;
    uint8_t m_bKeyboardOption = 1;
    uint32_t m_uUpCommand = kListUpCommand;
    uint32_t m_uDownCommand = kListDownCommand;
    uint8_t m_bGrowWithContent = 0;
};

class H_CRTListItem : public H_CRTGroup
{
public:
    H_CRTListItem();

    int SetRTData() override;
    // On: remembers the text's colour unless it is 1, shows colour 1 and the background; off:
    // restores the colour and hides the background. Answers the remembered colour.
    int SetSelected(int value) override;
    H_CRunTimeWexel* Clone() override;

    H_CRTTextOut* GetText() const { return m_pText; }
    int32_t GetSavedColor() const { return m_iSavedColor; }

    H_CRTTextOut* m_pText = nullptr;
    int32_t m_iSavedColor = 0;
};
