// The list box and the list item. The items live in a list of their own beside the container's
// children: they are drawn through the scroll offset, clipped to the viewport, and their
// invalidations arrive here to be moved out of content coordinates before they are registered.
#include "Source/RunTime/runtime/ListBox.h"

#include "Source/RunTime/runtime/Font.h"
#include "Source/RunTime/runtime/ScrollBar.h"
#include "Source/RunTime/runtime/TextOut.h"
#include "lib/Logger.h"
#include "platform/File.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <utility>
#include <vector>

namespace
{
// The game's shape widget: the only background that follows a growing list's size.
constexpr uint32_t kShapeWexID = 137;
// Wheel units per line.
constexpr int16_t kWheelStep = 120;
// Highlight gives this colour to a text line that loses the highlight when the list has no
// highlight bar.
constexpr int16_t kLineColor = 0;
// Also the mark by which a list item knows that its text is already highlighted, see
// H_CRTListItem::SetSelected.
constexpr int16_t kHighlightColor = 1;

// The text child of an item or item template. A null object or one that is no container gives
// null, so callers may pass a template that was never bound.
H_CRTTextOut* TextChild(H_CRunTimeWexel* object)
{
    auto* group = dynamic_cast<H_CRTGroup*>(object);
    return group ? dynamic_cast<H_CRTTextOut*>(group->GetChildren().FindChild(kListItemTextResID)) : nullptr;
}
} // namespace

H_CRTListBox::H_CRTListBox()
{
    WexID = kListBoxWexID;
}

H_CRTListBox::~H_CRTListBox()
{
    // The items go while the list box is whole: they may still call their parent.
    m_items.RemoveAllChildren(true);
}

// The container's payload comes first in the record and the list's four bytes follow it, so the
// base must read before this does. A sound of -1 means none: FinishScroll then plays nothing.
int H_CRTListBox::LoadData(platform::File* file)
{
    int result = H_CRTGroup::LoadData(file);
    if (result != RT_SUCCESS) return result;
    uint8_t sound[4];
    if (file->read(sound, sizeof(sound)) != sizeof(sound)) return RT_SHORT_PAYLOAD;
    // Put together low byte first, whatever the machine's byte order: 2C 01 00 00 gives 300, and
    // four FF bytes give -1.
    m_iScrollSound = static_cast<int32_t>(
        static_cast<uint32_t>(sound[0]) | (static_cast<uint32_t>(sound[1]) << 8) |
        (static_cast<uint32_t>(sound[2]) << 16) | (static_cast<uint32_t>(sound[3]) << 24));
    return RT_SUCCESS;
}

int H_CRTListBox::LoadImages()
{
    // The items are texts and copies of loaded templates: only the children load.
    return H_CRTGroup::LoadImages();
}

// The offset and value1 play no part: the list draws at its own recorded place, with value2 as the
// mode and value3 as the flag.
int H_CRTListBox::DrawOffset(H_CDisplay* surface, const H_CRect& clip, H_CPoint offset, intptr_t value1,
                             intptr_t value2, intptr_t value3)
{
    return Draw(surface, clip, static_cast<int>(value2), static_cast<int>(value3));
}

int H_CRTListBox::Draw(H_CDisplay* surface, const H_CRect& clip, int mode, int flag)
{
    // Cleared before the test for being off, so a list that is off does not keep an old dirty
    // state.
    ClearDirty();
    if (!m_bOn) return RT_SUCCESS;
    H_CRTGroup::Draw(surface, clip, mode, flag);
    H_CRect view;
    if (!IntersectRect(view, clip, m_rcViewport)) return RT_SUCCESS;
    // Items lie one a slot in display order, so only the slots that meet the clip are drawn.
    int first = 0, last = INT_MAX;
    // Without a line height no slot can be worked out, and the range stays open so that every item
    // is offered for drawing.
    if (m_iItemHeight > 0)
    {
        // Turns the clip's edges into content offsets. With the layout at y 100, lines of 20, a
        // scroll of 60 and a clip from 100 to 180, the edges are 60 and 140, which gives slots 2
        // to 8. The extra slot on either side makes up for the division's rounding.
        const int64_t top = static_cast<int64_t>(view.top) - m_ptLayout.y + m_rcView.top;
        const int64_t bottom = static_cast<int64_t>(view.bottom) - m_ptLayout.y + m_rcView.top;
        first = ClampTo32(top / m_iItemHeight - 1);
        last = ClampTo32(bottom / m_iItemHeight + 1);
    }
    m_items.DrawOffsetRange(first, last, surface, view, H_CPoint{m_rcView.left, m_rcView.top}, 0, mode, flag);
    H_CRunTimeWexel* bar = m_children.FindChild(kListHighlightResID);
    // The container's Draw has already met the bar as a child, but the items were painted after
    // it. Drawing it again puts it on top of them, cut to the viewport.
    if (bar && bar->m_bOn) bar->Draw(surface, view, mode, flag);
    return RT_SUCCESS;
}

int H_CRTListBox::Pulse()
{
    m_items.Pulse();
    // Items scrolled out of the viewport come back as an empty rectangle, so they cause no redraw.
    H_CRect dirty = ContentToParent(m_items.GetUpdateRect(nullptr), m_rcViewport);
    if (!IsRectEmpty(dirty))
    {
        ClientToScreen(dirty);
        RegisterDirtyRect(dirty);
    }
    return RT_IGNORED;
}

// Children such as the scroll bar get the press first, and one that they handle never reaches the
// items. Otherwise a press inside the viewport is taken even when it hits no line.
int H_CRTListBox::LButtonDown(uint32_t flags, H_CPoint point)
{
    if (!m_bOn) return RT_IGNORED;
    int answer = m_children.LButtonDown(flags, point);
    if (answer == RT_HANDLED || !InViewport(point)) return answer;
    m_items.LButtonDown(flags, point);
    int32_t line = LineAt(point);
    // A press below the last line gives -1 and keeps the selection. A press on the selected line
    // is left out too, so the owner gets no second notice for it.
    if (line >= 0 && line != m_iSelected) SetSelection(line, true);
    return RT_HANDLED;
}

int H_CRTListBox::LButtonUp(uint32_t flags, H_CPoint point)
{
    if (!m_bOn) return RT_IGNORED;
    int answer = m_children.LButtonUp(flags, point);
    // Outside the viewport the release belongs to whatever lies there.
    if (answer == RT_HANDLED || !InViewport(point)) return answer;
    m_items.LButtonUp(flags, point);
    // With hover tracking the release selects the line under the highlight, which MouseMove has
    // been moving along with the mouse.
    if (m_bHoverTracking && m_iHighlighted >= 0) SetSelection(m_iHighlighted, true);
    return RT_HANDLED;
}

int H_CRTListBox::MouseMove(uint32_t flags, H_CPoint point)
{
    if (!m_bOn) return RT_IGNORED;
    int answer = m_children.MouseMove(flags, point);
    if (answer == RT_HANDLED) return answer;
    if (!InViewport(point))
    {
        // Once the mouse leaves the viewport the highlight returns to the selected line, or goes
        // out when the selection is -1.
        if (m_bHoverTracking) Highlight(m_iSelected);
        return answer;
    }
    m_items.MouseMove(flags, point);
    if (m_bHoverTracking)
    {
        int32_t line = LineAt(point);
        Highlight(line >= 0 ? line : m_iSelected);
    }
    return RT_HANDLED;
}

int H_CRTListBox::MouseWheel(uint32_t flags, int16_t delta, int32_t x, int32_t y)
{
    if (!m_bOn) return RT_IGNORED;
    int answer = m_children.MouseWheel(flags, delta, x, y);
    if (answer != RT_HANDLED) answer = m_items.MouseWheel(flags, delta, x, y);
    // The children and items were given the point as it came; the test against m_rcScreen needs it
    // in client coordinates.
    H_CPoint local{x, y};
    ScreenToClient(local);
    if (PtInRect(m_rcScreen, local))
    {
        if (m_bAbsorbInput) answer = RT_HANDLED;
        // The scroll bar's notice scrolls the list. The wheel is then taken: a list that is the
        // scene's mouse object would otherwise get it again through the screen list.
        if (m_pScrollBar)
        {
            // A positive delta scrolls towards the top: 240 moves the bar back two positions, -120
            // moves it on by one. A delta smaller than 120 either way divides to 0 and moves
            // nothing.
            m_pScrollBar->ScrollTo(m_pScrollBar->GetScrollPos() - delta / kWheelStep);
            answer = RT_HANDLED;
        }
    }
    if (m_bModal) answer = RT_HANDLED;
    return answer;
}

// The items see a command only when the list is on and the container has not handled it.
int H_CRTListBox::OnCommand(uint32_t id, intptr_t parameter)
{
    int answer = H_CRTGroup::OnCommand(id, parameter);
    if (!m_bOn || answer == RT_HANDLED) return answer;
    return m_items.OnCommand(id, parameter, false);
}

int H_CRTListBox::Char(H_CKeyRecord key)
{
    if (!m_bOn) return RT_IGNORED;
    int answer = m_children.Char(key);
    if (answer != RT_HANDLED) answer = m_items.Char(key);
    return m_bModal ? RT_HANDLED : answer;
}

// Items are asked before the children, so inside the viewport an item wins over a child that
// covers the same point, such as the highlight bar.
H_CRunTimeWexel* H_CRTListBox::FindMouseHit(H_CPoint point)
{
    if (!m_bOn) return nullptr;
    if (InViewport(point))
        if (H_CRunTimeWexel* item = m_items.FindMouseHit(point)) return item;
    return H_CRTGroup::FindMouseHit(point);
}

// Joins the children's dirty area with that of the items. The base is called without the flag
// because emptiness can only be judged on the joined rectangle, which is also what m_rcUpdate
// keeps.
H_CRect H_CRTListBox::GetUpdateRect(int* emptyFlag)
{
    H_CRect rect = H_CRTGroup::GetUpdateRect(nullptr);
    if (m_bOn) rect = UnionRect(rect, ContentToParent(m_items.GetUpdateRect(nullptr), m_rcViewport));
    m_rcUpdate = rect;
    if (emptyFlag) *emptyFlag = IsRectEmpty(rect) ? 1 : 0;
    return rect;
}

void H_CRTListBox::TurnOn()
{
    H_CRTGroup::TurnOn();
    m_items.TurnOn();
    // Only for lists built from an item template: the selected item gets its mark again after the
    // items have been turned on, and an index that no longer leads to an item is dropped to -1.
    if (!m_pTextTemplate && m_pItemTemplate)
    {
        if (H_CRunTimeWexel* selected = GetSelectedItem())
            selected->SetSelected(1);
        else
            m_iSelected = -1;
    }
    PlaceHighlightBar();
}

void H_CRTListBox::TurnOff()
{
    H_CRTGroup::TurnOff();
    m_items.TurnOff();
}

// The container moves its children first, the templates among them; only then can the layout point
// be read from a template and the lines set out from it. With neither template the layout point
// stays as it was.
void H_CRTListBox::SetPosition(int32_t x, int32_t y)
{
    H_CRTGroup::SetPosition(x, y);
    // The items follow their template.
    if (m_pTextTemplate)
        m_ptLayout = m_pTextTemplate->GetPosition();
    else if (m_pItemTemplate)
        m_ptLayout = m_pItemTemplate->GetPosition();
    LayoutItems(0);
    PlaceHighlightBar();
}

void H_CRTListBox::ChildNotification_HasInvalidated(H_CRunTimeWexel* child)
{
    if (!child) return;
    // Cut to m_rcScreen, which also takes in the children's rectangles, where Pulse cuts to the
    // viewport alone.
    H_CRect dirty = ContentToParent(child->GetDirtyRect(), m_rcScreen);
    if (IsRectEmpty(dirty)) return;
    ClientToScreen(dirty);
    RegisterDirtyRect(dirty);
}

// Turns the scroll bar's two arrow commands, whose ids SetRTData read from the bar, into
// scrolling. A non-zero parameter says that the bar itself has already moved, so the scroll code
// must not move it again. Other commands go on to the base.
int H_CRTListBox::ChildNotification_HasSubmittedCommand(H_CRunTimeWexel* child, uint32_t id,
                                                        intptr_t parameter)
{
    if (id == m_uUpCommand)
    {
        ScrollUpStep(parameter != 0);
        return RT_HANDLED;
    }
    if (id == m_uDownCommand)
    {
        ScrollBy(m_iScrollStep, parameter != 0, true);
        return RT_HANDLED;
    }
    return H_CRunTimeWexel::ChildNotification_HasSubmittedCommand(child, id, parameter);
}

// Adds only the scroll sound to what the container copies. The lines are not copied, so a clone
// starts empty.
int H_CRTListBox::CopyTo(H_CRunTimeWexel* target)
{
    int result = H_CRTGroup::CopyTo(target);
    if (result != RT_SUCCESS) return result;
    if (auto* list = dynamic_cast<H_CRTListBox*>(target)) list->m_iScrollSound = m_iScrollSound;
    return RT_SUCCESS;
}

// Binds the list to its loaded children: scroll bar, then template and line height, then layout.
// The pointers kept here refer to objects that the children list owns, so whoever replaces such a
// child must bind it again, as SetTemplate does.
int H_CRTListBox::SetRTData()
{
    if (H_CRTGroup::SetRTData() != RT_SUCCESS) return RT_SUCCESS;
    m_rcView = H_CRect{0, 0, m_iWidth, m_iHeight};
    m_ptOrigin = H_CPoint{m_rcView.left, m_rcView.top};
    m_pScrollBar = dynamic_cast<H_CRTScrollBar*>(m_children.FindChild(kListScrollBarResID));
    if (m_pScrollBar) m_pScrollBar->SetScrollPos(0);

    // Must run before the layout point is set below, which starts from the viewport's corner.
    RecalcRect();

    if (m_pScrollBar)
    {
        m_pScrollBar->SetListBox(this);
        // A list with a sound of its own silences the bar's arrows, and FinishScroll plays the
        // list's sound in their place.
        if (m_iScrollSound != -1) m_pScrollBar->MuteArrowSounds();
        m_uUpCommand = m_pScrollBar->GetChildCommand(kScrollBackResID);
        m_uDownCommand = m_pScrollBar->GetChildCommand(kScrollOnResID);
        // The navigation keys work unless the owner turns them off.
        m_pScrollBar->SetKeyboard(m_bKeyboardOption != 0);
    }

    // A text template takes precedence: the item template is looked for only without one. The line
    // height and the scroll step come from the font's line spacing in the first case and from the
    // template's height in the second.
    m_pTextTemplate = dynamic_cast<H_CRTTextOut*>(m_children.FindChild(kListTextTemplateResID));
    m_pItemTemplate = nullptr;
    m_ptLayout = H_CPoint{m_rcViewport.left, m_rcViewport.top};
    if (m_pTextTemplate)
    {
        H_CRTFont* font = m_pTextTemplate->GetTextFont();
        m_iItemHeight = m_iScrollStep = font ? font->GetLineSpacing() : 0;
    }
    else if ((m_pItemTemplate = dynamic_cast<H_CRTGroup*>(m_children.FindChild(kListItemTemplateResID))))
        m_iItemHeight = m_iScrollStep = m_pItemTemplate->GetHeight();

    // The position does not change; the call is made to take the layout point from the template
    // just bound and to place the lines and the highlight bar by it.
    SetPosition(m_iX, m_iY);

    // A page of 0 is filled in from the number of whole lines that fit, 5 for a height of 100 and
    // lines of 20. A page that is already set is kept.
    if (m_pScrollBar && m_pScrollBar->GetPage() == 0)
    {
        if (m_iItemHeight != 0)
        {
            m_pScrollBar->SetPage(VisibleLines());
            m_pScrollBar->SetCount(m_items.GetCount());
        }
        else if (theLogger)
            theLogger->log(LOG_WARNING,
                           "H_CRTListBox::SetRTData has scroll control but m_iListItemHeight is 0");
    }

    m_children.SetChildrenOwner(this);
    return RT_SUCCESS;
}

// SetRTData has to follow the copy, because it points the clone's scroll bar and templates at the
// clone's own children. If either step fails the clone is destroyed and the caller gets null.
H_CRunTimeWexel* H_CRTListBox::Clone()
{
    auto* clone = new H_CRTListBox;
    if (CopyTo(clone) != RT_SUCCESS || clone->SetRTData() != RT_SUCCESS)
    {
        delete clone;
        return nullptr;
    }
    return clone;
}

// The viewport is the list's own rectangle, where items show and take the mouse. The screen
// rectangle adds the children, so a scroll bar lying beside the lines still counts as part of the
// list.
void H_CRTListBox::RecalcRect()
{
    m_rcViewport = RectAtSize(m_iX, m_iY, m_iWidth, m_iHeight);
    m_rcScreen = UnionRect(m_rcViewport, m_children.GetRect());
}

void H_CRTListBox::ClearItems()
{
    const bool hadSelection = m_iSelected != -1;
    // Has to come while the items still exist, since it takes the mark off the old line. The owner
    // is told only after the list has been emptied, and only if something was selected.
    Highlight(-1);
    m_iSelected = -1;
    m_items.RemoveAllChildren(true);
    m_iContentHeight = 0;
    if (hadSelection) NotifyChangedState();
    ResetScroll();
    // An empty list has nothing to scroll: the bar goes inactive too.
    UpdateScrollBar();
}

// Makes a line by cloning the text template if there is one, otherwise the item template. In both
// cases a colour of 0 leaves the line with the colour of its clone.
void H_CRTListBox::AddString(const std::string& text, int16_t color, uint32_t itemData)
{
    if (m_pTextTemplate)
    {
        auto* item = dynamic_cast<H_CRTTextOut*>(m_pTextTemplate->Clone());
        if (!item) return;
        // The count before appending is the new line's index: with the layout at y 100, lines of
        // 20 and three lines present, it goes to 160.
        item->SetPosition(m_ptLayout.x, SlotY(m_items.GetCount()));
        item->SetText(text);
        item->m_strLabel = text;
        item->m_bStartHidden = 0;
        item->SetParent(this);
        item->SetOwner(this);
        item->m_uItemData = itemData;
        m_items.AppendChild(item);
        m_iContentHeight = ContentHeight();
        item->TurnOn();
        UpdateScrollBar();
        if (color != 0) item->SetColor(color);
        Invalidate();
        FollowContent();
        return;
    }
    // An item template without its text child shows nothing: no item is made.
    if (!TextChild(m_pItemTemplate)) return;
    // NewItem has already attached and placed the item, so from here on the list owns it and only
    // its text, colour and data are filled in.
    H_CRunTimeWexel* item = NewItem();
    H_CRTTextOut* label = TextChild(item);
    if (!label) return;
    item->m_strLabel = text;
    label->SetText(text);
    if (color != 0) label->SetColor(color);
    item->m_uItemData = itemData;
}

// Cuts the text into lines of the item width and adds each with colour 0 and data 0. An empty text
// adds nothing; without a font the whole text becomes one line.
void H_CRTListBox::AddWrappedString(const std::string& text)
{
    H_CRTFont* font = GetItemFont();
    const int32_t width = GetItemWidth();
    std::string rest = text;
    while (!rest.empty())
    {
        int lineEnd = -1, nextStart = -1;
        if (font) font->GetWrapChar(rest.c_str(), width, &lineEnd, &nextStart, nullptr);
        // A line end of -1 means that the rest fits; a break always moves on.
        if (lineEnd < 0 || nextStart <= 0 || nextStart > static_cast<int>(rest.size()))
        {
            AddString(rest, 0, 0);
            return;
        }
        // For "hello world" with a line end of 5 and a next start of 6, "hello" is added and the
        // space is dropped with it, which leaves "world" for the next turn.
        AddString(rest.substr(0, static_cast<size_t>(lineEnd)), 0, 0);
        rest.erase(0, static_cast<size_t>(nextStart));
    }
}

// The returned item belongs to the list and is already shown as its last line; the caller only
// fills it in. Null without an item template or when cloning fails.
H_CRunTimeWexel* H_CRTListBox::NewItem()
{
    if (!m_pItemTemplate) return nullptr;
    H_CRunTimeWexel* item = m_pItemTemplate->Clone();
    if (!item) return nullptr;
    AttachItem(item);
    return item;
}

// Takes the object over in either case. Without an item template it is destroyed here, so the
// caller must not use its pointer afterwards.
void H_CRTListBox::AppendItem(H_CRunTimeWexel* item)
{
    if (!item) return;
    if (!m_pItemTemplate)
    {
        // Nowhere to put it: the list would otherwise lose it.
        delete item;
        return;
    }
    AttachItem(item);
}

void H_CRTListBox::AttachItem(H_CRunTimeWexel* item)
{
    item->SetOwner(this);
    item->SetParent(this);
    item->m_bStartHidden = 0;
    // Placed before it is appended, while the count still equals the item's own index.
    item->SetPosition(m_ptLayout.x, SlotY(m_items.GetCount()));
    item->TurnOn();
    m_items.AppendChild(item);
    m_iContentHeight = ContentHeight();
    UpdateScrollBar();
    Invalidate();
    FollowContent();
}

// Takes one line out and closes the gap, keeping the selection on the same item where it can. With
// deleteItem false the object survives and the caller has to hold a pointer to it.
void H_CRTListBox::RemoveItem(int32_t index, bool notify, bool deleteItem)
{
    if (index < 0 || index >= m_items.GetCount()) return;
    const int32_t selected = m_iSelected;
    // The highlight and selection are cleared while their indexes still fit the items, and set
    // again below once the lines have moved up.
    Highlight(-1);
    m_iSelected = -1;

    H_CRunTimeWexel* item = m_items.ChildAt(index);
    m_items.RemoveChild(item, false);
    if (deleteItem)
    {
        if (item->m_bOn) item->TurnOff();
        item->SetOwner(nullptr);
        delete item;
    }
    m_iContentHeight = ContentHeight();
    LayoutItems(index);

    bool moved = false;
    // Pulls the view back when it would end below the shortened content, but not past the top. Ten
    // lines of 20 seen from 100 to 200 become nine: the content is 180 high, so the view moves up
    // by 20 to 80 to 180.
    if (m_rcView.bottom > m_iContentHeight && m_rcView.top > 0)
    {
        const int32_t up = std::min(m_rcView.bottom - m_iContentHeight, m_rcView.top);
        m_rcView.top -= up;
        m_rcView.bottom -= up;
        m_ptOrigin = H_CPoint{m_rcView.left, m_rcView.top};
        moved = true;
    }

    // Lines behind the removed one drop by one index: with 5 selected and 2 removed, the same item
    // is selected as 4. A selected line before it keeps its index and needs no notice. If the
    // selected line itself went, the selection stays at -1.
    if (selected >= 0 && selected < index)
        SetSelection(selected, false);
    else if (selected > index)
        SetSelection(selected - 1, notify);
    else if (selected == index && notify)
        NotifyChangedState();

    UpdateScrollBar();
    // The bar must not point past the shortened list.
    if (moved && m_pScrollBar) m_pScrollBar->SetScrollPos(TopLine());
    PlaceHighlightBar();
    Invalidate();
    FollowContent();
}

void H_CRTListBox::SortItems(bool reverse)
{
    const int32_t count = m_items.GetCount();
    if (count < 2) return;
    // The selected and highlighted items keep their marks wherever they go.
    H_CRunTimeWexel* selected = GetSelectedItem();
    H_CRunTimeWexel* highlighted = GetItem(m_iHighlighted);
    // Sorted as slots that carry their keys, so that comparing needs no walk to the items.
    std::vector<SortSlot> slots;
    slots.reserve(static_cast<size_t>(count));
    for (int32_t i = 0; i < count; ++i)
    {
        H_CRunTimeWexel* item = m_items.ChildAt(i);
        slots.push_back(SortSlot{item->m_uItemData, item, dynamic_cast<H_CRTGroup*>(item)});
    }
    const bool moved = SortSlots(slots, 0, count - 1);
    if (reverse && moved) std::reverse(slots.begin(), slots.end());
    for (int32_t i = 0; i < count; ++i)
        m_items.SetChildAt(i, slots[static_cast<size_t>(i)].item);
    // Only the indexes are corrected. SetSelection is not used, because the same item is still
    // selected and the owner needs no notice.
    if (selected) m_iSelected = m_items.IndexOfChild(selected);
    if (highlighted) m_iHighlighted = m_items.IndexOfChild(highlighted);
    LayoutItems(0);
    PlaceHighlightBar();
    UpdateScrollBar();
}

// Sorts the part from first to last, both included, into ascending keys and tells whether two
// slots changed places. Equal keys may lose their order. For 3, 1, 2 the pivot 1 gives 1, 3, 2;
// the rest, 3 and 2, is then swapped to 1, 2, 3.
bool H_CRTListBox::SortSlots(std::vector<SortSlot>& slots, int32_t first, int32_t last)
{
    bool swapped = false;
    // The larger part loops, the smaller recurses: the depth stays logarithmic.
    while (first < last)
    {
        // A copy, since a swap may move the slot it came from while the scans still compare
        // against it.
        const SortSlot pivot = slots[static_cast<size_t>(first + (last - first) / 2)];
        // Where an item stands against the pivot: below -1, equal 0, above 1. A container pivot
        // compares through its CompareData.
        auto against = [&](const SortSlot& slot)
        {
            if (pivot.group) return pivot.group->CompareData(slot.item);
            return slot.key > pivot.key ? 1 : slot.key < pivot.key ? -1 : 0;
        };
        int32_t i = first, j = last;
        while (i <= j)
        {
            // Neither scan needs a bounds test: on the first pass the pivot's own value stops it,
            // and later the slots already passed on the other side do.
            while (against(slots[static_cast<size_t>(i)]) < 0)
                ++i;
            while (against(slots[static_cast<size_t>(j)]) > 0)
                --j;
            if (i > j) break;
            SortSlot& left = slots[static_cast<size_t>(i)];
            SortSlot& right = slots[static_cast<size_t>(j)];
            // Two keys equal to the pivot stay; both indexes move on either way, so equal keys end.
            if (against(left) != 0 || against(right) != 0)
            {
                std::swap(left, right);
                swapped = true;
            }
            ++i;
            --j;
        }
        if (j - first < last - i)
        {
            swapped |= SortSlots(slots, first, j);
            first = i;
        }
        else
        {
            swapped |= SortSlots(slots, i, last);
            last = j;
        }
    }
    return swapped;
}

H_CRunTimeWexel* H_CRTListBox::GetItem(int32_t index)
{
    return m_items.ChildAt(index);
}

H_CRunTimeWexel* H_CRTListBox::GetSelectedItem()
{
    return m_items.ChildAt(m_iSelected);
}

// An index outside the list clears the selection. The highlight is set even when the selection
// stays the same, which brings it back from a line the mouse had moved it to. The owner is told
// last, when both are in place.
void H_CRTListBox::SetSelection(int32_t index, bool notify)
{
    if (index < 0 || index >= m_items.GetCount()) index = -1;
    const bool changed = index != m_iSelected;
    m_iSelected = index;
    Highlight(index);
    if (changed && notify) NotifyChangedState();
}

// Moves the mark from one line to another without touching the selection. It relies on ChildAt
// giving null for -1, which stands for no line.
void H_CRTListBox::Highlight(int32_t index)
{
    if (index == m_iHighlighted) return;
    H_CRunTimeWexel* oldLine = m_items.ChildAt(m_iHighlighted);
    H_CRunTimeWexel* newLine = m_items.ChildAt(index);
    // Without a bar a text list shows the highlight in its colours.
    const bool colours = m_pTextTemplate && !m_children.FindChild(kListHighlightResID);
    if (oldLine)
    {
        if (colours)
            if (auto* text = dynamic_cast<H_CRTTextOut*>(oldLine)) text->SetColor(kLineColor);
        oldLine->SetSelected(0);
    }
    if (newLine)
    {
        if (colours)
            if (auto* text = dynamic_cast<H_CRTTextOut*>(newLine)) text->SetColor(kHighlightColor);
        newLine->SetSelected(1);
    }
    // An index that leads to no item is kept as -1, so the next call has no old line to unmark.
    m_iHighlighted = newLine ? index : -1;
    PlaceHighlightBar();
}

void H_CRTListBox::PlaceHighlightBar()
{
    H_CRunTimeWexel* bar = m_children.FindChild(kListHighlightResID);
    if (!bar) return;
    H_CRunTimeWexel* line = m_items.ChildAt(m_iHighlighted);
    // The line's place on the screen, which the scroll offset moves.
    const int32_t top = line ? ClampTo32(static_cast<int64_t>(line->m_iY) - m_ptOrigin.y) : 0;
    // The bar shows as soon as part of the line does: in a viewport that starts at 100, a line at
    // 85 with a height of 20 reaches 105 and counts. A line without height is taken as one pixel.
    const bool shows =
        line &&
        top<m_rcViewport.bottom&& static_cast<int64_t>(top) + std::max(m_iItemHeight, 1)> m_rcViewport.top;
    if (!shows)
    {
        if (bar->m_bOn) bar->TurnOff();
        return;
    }
    if (bar->m_iY != top) bar->SetPosition(bar->m_iX, top);
    if (!bar->m_bOn) bar->TurnOn();
}

// Goes up by one step, or by what is left: a step of 20 at offset 15 moves 15. At the top it
// returns without sound or notice.
void H_CRTListBox::ScrollUpStep(bool fromScrollBar)
{
    if (m_rcView.top == 0) return;
    const int32_t step = m_iScrollStep >= m_rcView.top ? m_rcView.top : m_iScrollStep;
    m_rcView.top -= step;
    m_rcView.bottom -= step;
    if (!fromScrollBar && m_pScrollBar) m_pScrollBar->StepBack();
    FinishScroll(true);
}

void H_CRTListBox::ScrollBy(int32_t pixels, bool fromScrollBar, bool playSound)
{
    if (m_iContentHeight <= m_rcView.bottom)
    {
        NotifyScrolled();
        return;
    }
    const int32_t step = std::min(pixels, m_iContentHeight - m_rcView.bottom);
    m_rcView.top += step;
    m_rcView.bottom += step;
    // Lines of no height have no positions: the bar stays at the top.
    if (!fromScrollBar && m_pScrollBar) m_pScrollBar->SetScrollPos(TopLine());
    FinishScroll(playSound);
}

// Puts the line at the top of the view as far as the content allows; a negative index is ignored.
void H_CRTListBox::ScrollToItem(int32_t index, bool fromScrollBar, bool playSound)
{
    if (index < 0) return;
    if (m_iItemHeight != 0)
    {
        // The limit keeps the last page full: with ten lines and five visible, index 8 becomes 5
        // and the offset 100 for lines of 20. When all lines fit the limit is 0 or less, and the
        // index is raised to 0.
        index =
            ClampTo32(std::min<int64_t>(index, static_cast<int64_t>(m_items.GetCount()) - VisibleLines()));
        index = std::max(index, 0);
    }
    else
        index = 0;
    const int32_t top = ClampTo32(static_cast<int64_t>(index) * m_iItemHeight);
    m_rcView = H_CRect{0, top, m_iWidth, ClampTo32(static_cast<int64_t>(m_iHeight) + top)};
    if (m_pScrollBar) m_pScrollBar->SetScrollPos(index);
    FinishScroll(playSound);
}

// Every change of m_rcView by scrolling must end here: m_ptOrigin repeats its corner, and the
// highlight bar and the dirty rectangles are worked out from that copy. A list that is off keeps
// the new offset but draws, sounds and reports nothing.
void H_CRTListBox::FinishScroll(bool playSound)
{
    m_ptOrigin = H_CPoint{m_rcView.left, m_rcView.top};
    PlaceHighlightBar();
    if (!m_bOn) return;
    RegisterViewport();
    if (playSound && m_iScrollSound != -1) ActivateAudio(static_cast<int16_t>(m_iScrollSound));
    NotifyScrolled();
}

void H_CRTListBox::ResetScroll()
{
    m_rcView = H_CRect{0, 0, m_iWidth, m_iHeight};
    m_ptOrigin = H_CPoint{0, 0};
    PlaceHighlightBar();
    if (m_bOn)
    {
        RegisterViewport();
        NotifyScrolled();
    }
    if (m_pScrollBar) m_pScrollBar->SetScrollPos(0);
}

void H_CRTListBox::UpdateScrollBar()
{
    if (m_pScrollBar) m_pScrollBar->SetCount(m_items.GetCount());
}

// Prefers the text template, in the same order as AddString, so wrapping measures with the font
// the lines will be drawn in.
H_CRTFont* H_CRTListBox::GetItemFont()
{
    if (m_pTextTemplate) return m_pTextTemplate->GetTextFont();
    H_CRTTextOut* text = TextChild(m_pItemTemplate);
    return text ? text->GetTextFont() : nullptr;
}

int32_t H_CRTListBox::GetItemWidth()
{
    if (m_pTextTemplate) return m_pTextTemplate->m_iWidth;
    H_CRTTextOut* text = TextChild(m_pItemTemplate);
    return text ? text->m_iWidth : 0;
}

void H_CRTListBox::SetTemplate(H_CRunTimeWexel* object)
{
    // On success the old template is destroyed and the new object sits in its place. On failure
    // the new object is destroyed and the bound template stays.
    H_CRunTimeWexel* replaced = ReplaceChild(object, kListItemTemplateResID);
    if (!replaced) return;
    // The old template is gone: nothing may keep pointing at it.
    m_pItemTemplate = dynamic_cast<H_CRTGroup*>(replaced);
}

void H_CRTListBox::SetScrollOption(uint8_t value)
{
    // Kept as well as passed on, because SetRTData applies it to a scroll bar that is bound later.
    m_bKeyboardOption = value;
    if (m_pScrollBar) m_pScrollBar->SetKeyboard(value != 0);
}

void H_CRTListBox::LayoutItems(int32_t first)
{
    for (int32_t i = std::max(first, 0); i < m_items.GetCount(); ++i)
        m_items.ChildAt(i)->SetPosition(m_ptLayout.x, SlotY(i));
}

// For a list that takes its height from its lines; it must run after the item count has changed. A
// text list multiplies by the template's height, not by the line spacing that places its lines.
void H_CRTListBox::FollowContent()
{
    if (!m_bGrowWithContent) return;
    const int32_t unit = m_pTextTemplate ? m_pTextTemplate->m_iHeight : m_iItemHeight;
    m_iHeight = ClampTo32(static_cast<int64_t>(m_items.GetCount()) * unit);
    // An empty list stops here and keeps its former rectangle.
    if (m_iHeight == 0) return;
    RecalcRect();
    if (m_pBackground && m_pBackground->WexID == kShapeWexID) m_pBackground->SetSize(m_iWidth, m_iHeight);
    // The grown rectangle is redrawn too.
    Invalidate();
}

int32_t H_CRTListBox::SlotY(int32_t index) const
{
    // Multiplied in 64 bits and then cut to the 32-bit range, so a long list cannot wrap round to
    // a negative position.
    return ClampTo32(m_ptLayout.y + static_cast<int64_t>(index) * m_iItemHeight);
}

int32_t H_CRTListBox::ContentHeight() const
{
    return ClampTo32(static_cast<int64_t>(m_items.GetCount()) * m_iItemHeight);
}

int32_t H_CRTListBox::TopLine() const
{
    return m_iItemHeight ? ClampTo32(static_cast<int64_t>(m_rcView.top) / m_iItemHeight) : 0;
}

int32_t H_CRTListBox::VisibleLines() const
{
    // Only whole lines count: a height of 110 with lines of 20 gives 5. Without a line height the
    // answer is 0, which also avoids dividing by it.
    return m_iItemHeight ? ClampTo32(static_cast<int64_t>(m_iHeight) / m_iItemHeight) : 0;
}

bool H_CRTListBox::InViewport(H_CPoint point)
{
    ScreenToClient(point);
    return PtInRect(m_rcViewport, point);
}

// The index of the line under the point, or -1. The viewport is tested first, since lines scrolled
// out of sight still have rectangles that could match.
int32_t H_CRTListBox::LineAt(H_CPoint point)
{
    if (!InViewport(point)) return -1;
    const H_CPoint origin = GetOrigin();
    // InViewport converted a copy of its own, so the point is still as the caller gave it, and the
    // origin brings it to the coordinates in which the items are placed.
    const H_CPoint content{point.x + origin.x, point.y + origin.y};
    for (int32_t i = 0; i < m_items.GetCount(); ++i)
        if (PtInRect(m_items.ChildAt(i)->GetRect(), content)) return i;
    return -1;
}

// Takes the scroll offset off a rectangle and cuts it: with a vertical offset of 60, one from 160
// to 180 becomes 100 to 120. An empty one is answered at once, so that shifting cannot give it a
// place.
H_CRect H_CRTListBox::ContentToParent(H_CRect rect, const H_CRect& clip)
{
    if (IsRectEmpty(rect)) return H_CRect{0, 0, 0, 0};
    OffsetRect(rect, -m_ptOrigin.x, -m_ptOrigin.y);
    H_CRect cut;
    IntersectRect(cut, rect, clip);
    return cut;
}

void H_CRTListBox::RegisterViewport()
{
    H_CRect rect = m_rcViewport;
    if (IsRectEmpty(rect)) return;
    ClientToScreen(rect);
    RegisterDirtyRect(rect);
}

void H_CRTListBox::NotifyChangedState()
{
    if (m_pOwner) m_pOwner->ChildNotification_HasChangedState(this);
}

void H_CRTListBox::NotifyScrolled()
{
    if (m_pOwner) m_pOwner->ChildNotification_HasScrolled(this);
}

// ---------------------------------------------------------------------------------------------
// The list item

H_CRTListItem::H_CRTListItem() = default;

int H_CRTListItem::SetRTData()
{
    int result = H_CRTGroup::SetRTData();
    // Looked up anew for each object, so a cloned item recolours its own text and not the
    // template's.
    m_pText = dynamic_cast<H_CRTTextOut*>(m_children.FindChild(kListItemTextResID));
    return result;
}

int H_CRTListItem::SetSelected(int value)
{
    if (value)
    {
        // The colour is saved only when it is not the highlight colour, because the call may come
        // twice, as when the list is turned on again. A text of colour 4 is saved as 4 and stays
        // so on the second call, and deselecting brings 4 back.
        if (m_pText && m_pText->GetColor() != kHighlightColor) m_iSavedColor = m_pText->GetColor();
        if (m_pText) m_pText->SetColor(kHighlightColor);
        if (m_pBackground) m_pBackground->TurnOn();
    }
    else
    {
        if (m_pText) m_pText->SetColor(static_cast<int16_t>(m_iSavedColor));
        if (m_pBackground) m_pBackground->TurnOff();
    }
    return m_iSavedColor;
}

// Creates a list item and not a plain container, so that lines cloned from such a template keep
// their own SetSelected.
H_CRunTimeWexel* H_CRTListItem::Clone()
{
    auto* clone = new H_CRTListItem;
    if (CopyTo(clone) != RT_SUCCESS || clone->SetRTData() != RT_SUCCESS)
    {
        delete clone;
        return nullptr;
    }
    return clone;
}
