// The combo box: its four states, the choice taken over from its list, and the list's filling by
// id. Each child of the contract may be missing; the box then does what it can without it.
#include "Source/RunTime/runtime/ComboBox.h"

#include "Source/RunTime/runtime/Frame.h"
#include "Source/RunTime/runtime/ListBox.h"
#include "Source/RunTime/runtime/Scene.h"
#include "Source/RunTime/runtime/TextOut.h"
#include "Source/RunTime/runtime/Wexel.h"

namespace
{
// The arrow's frame for each state.
constexpr int16_t kArrowClosed = 0;
constexpr int16_t kArrowOpen = 1;
// SetState picks among frames 0, 1 and 3; frame 2 is not shown by this box.
constexpr int16_t kArrowDisabled = 3;

// Sets the owner-notice flag for one call and puts it back afterwards.
class NoticeFor
{
public:
    // The flag is held by reference, so the box must outlive this object. The destructor restores
    // the saved value on every way out of the scope, an early return included, and nested uses
    // unwind in reverse order.
    NoticeFor(uint8_t& flag, bool notify) : m_flag(flag), m_saved(flag) { m_flag = notify ? 1 : 0; }
    ~NoticeFor() { m_flag = m_saved; }
    NoticeFor(const NoticeFor&) = delete;
    NoticeFor& operator=(const NoticeFor&) = delete;

private:
    uint8_t& m_flag;
    uint8_t m_saved;
};

bool IsOpen(int32_t state)
{
    return state == kComboOpenFollowing || state == kComboOpenForClick;
}
} // namespace

H_CRTComboBox::H_CRTComboBox()
{
    WexID = kComboBoxWexID;
}

int H_CRTComboBox::LButtonDown(uint32_t flags, H_CPoint point)
{
    if (!m_bOn) return RT_IGNORED;
    H_CPoint local = point;
    // A copy is converted, because the children and the base class are handed the point as it
    // arrived.
    ScreenToClient(local);
    const bool inside = PtInRect(m_rcScreen, local);
    // A box still in its constructed state does not open on a press: TurnOn has to bring it to
    // closed first.
    if (m_iState == kComboClosed && inside)
    {
        SetState(kComboOpenFollowing, false);
        return RT_HANDLED;
    }
    if (m_iState == kComboOpenForClick)
    {
        // The list chooses the line under the press before the box closes.
        if (inside) m_children.LButtonDown(flags, point);
        // Closing turns the list off and gives up the capture, which is why it follows the list's
        // own handling. A press outside also closes the box, but is answered as ignored.
        SetState(kComboClosed, false);
        return inside ? RT_HANDLED : RT_IGNORED;
    }
    return H_CRTGroup::LButtonDown(flags, point);
}

int H_CRTComboBox::LButtonUp(uint32_t flags, H_CPoint point)
{
    if (!m_bOn) return RT_IGNORED;
    if (m_iState != kComboOpenFollowing) return H_CRTGroup::LButtonUp(flags, point);
    // The list commits the line the pointer was dragged to.
    m_children.LButtonUp(flags, point);
    H_CPoint local = point;
    ScreenToClient(local);
    // The arrow and the text are tested one by one, since the box's own rectangle covers the list
    // as well while it is open.
    const bool onBox = (m_pArrow && PtInRect(m_pArrow->GetRect(), local)) ||
                       (m_pText && PtInRect(m_pText->GetRect(), local));
    // A click on the box itself leaves it open for the next press.
    SetState(onBox ? kComboOpenForClick : kComboClosed, false);
    return RT_HANDLED;
}

int H_CRTComboBox::MouseMove(uint32_t flags, H_CPoint point)
{
    // The children see the move first. While the box holds the capture the move counts as handled,
    // whatever they answered.
    int answer = H_CRTGroup::MouseMove(flags, point);
    return HoldsCapture() ? RT_HANDLED : answer;
}

void H_CRTComboBox::TurnOn()
{
    H_CRTGroup::TurnOn();
    // Forced, so that the arrow, the list, the capture and the rectangle are brought in line even
    // if the state number does not change. A disabled box stays disabled; any other comes back
    // closed.
    SetState(m_iState == kComboDisabled ? kComboDisabled : kComboClosed, true);
}

void H_CRTComboBox::TurnOff()
{
    // Closing comes before the base class turns off, so that the list and the capture are let go
    // first. The disabled state is kept for TurnOn to find again.
    if (m_iState != kComboDisabled) SetState(kComboClosed, false);
    H_CRTGroup::TurnOff();
}

void H_CRTComboBox::ChildNotification_HasChangedState(H_CRunTimeWexel* child)
{
    if (!child || child != m_pList) return;
    H_CRunTimeWexel* item = m_pList->GetSelectedItem();
    if (!item)
        SetText(std::string());
    else if (!m_pList->GetTextTemplate() && m_pList->GetItemTemplate())
    {
        // Here each item is a group and its text sits in a label child. An item that is no group,
        // or has no such label, empties the box's text.
        auto* group = dynamic_cast<H_CRTGroup*>(item);
        auto* label =
            group ? dynamic_cast<H_CRTTextOut*>(group->GetChildren().FindChild(kListItemTextResID)) : nullptr;
        SetText(label ? label->GetText() : std::string());
        // A list item answers the colour it shows unselected; any other item answers -1.
        int color = item->SetSelected(0);
        // An item that answers 7 gives the text colour 7. If it answers -1 the label's own colour
        // is taken, and without a label the text keeps the colour it had.
        if (color == -1 && label) color = label->GetColor();
        if (color != -1) SetTextColor(static_cast<int16_t>(color));
    }
    else if (auto* line = dynamic_cast<H_CRTTextOut*>(item))
    {
        SetText(line->GetText());
        SetTextColor(line->GetColor());
    }
    // The owner is told last, so that it finds the new text and colour in place when it asks. It
    // hears of an emptied selection too, unless the notice flag is off.
    if (m_pOwner && m_bNotifyOwner) m_pOwner->ChildNotification_HasChangedState(this);
}

int H_CRTComboBox::SetRTData()
{
    int result = H_CRTGroup::SetRTData();
    // Each child is found by id and then checked by type, so a child of the right id but the wrong
    // type counts as missing. The pointers do not own the children.
    m_pArrow = dynamic_cast<H_CRTFrame*>(m_children.FindChild(kComboArrowResID));
    m_pList = dynamic_cast<H_CRTListBox*>(m_children.FindChild(kComboListResID));
    m_pText = dynamic_cast<H_CRTTextOut*>(m_children.FindChild(kComboTextResID));
    m_children.SetChildrenOwner(this);
    RecalcRect();
    return result;
}

H_CRunTimeWexel* H_CRTComboBox::Clone()
{
    auto* clone = new H_CRTComboBox;
    // The clone looks up its own children through SetRTData; pointers taken from this box would
    // lead into the original's list. If either step fails the half-made clone is deleted and the
    // caller gets null.
    if (CopyTo(clone) != RT_SUCCESS || clone->SetRTData() != RT_SUCCESS)
    {
        delete clone;
        return nullptr;
    }
    return clone;
}

void H_CRTComboBox::RecalcRect()
{
    if (IsOpen(m_iState))
    {
        // Open, the list takes the pointer too.
        m_rcScreen = m_children.GetRect();
        return;
    }
    H_CRect rect{0, 0, 0, 0};
    if (m_pArrow) rect = UnionRect(rect, m_pArrow->GetRect());
    if (m_pText) rect = UnionRect(rect, m_pText->GetRect());
    m_rcScreen = rect;
}

void H_CRTComboBox::SetState(int32_t state, bool force)
{
    // Whatever is not one of these three states becomes closed, so a request for 0 or for 7 ends
    // as 1.
    if (state != kComboOpenFollowing && state != kComboOpenForClick && state != kComboDisabled)
        state = kComboClosed;
    if (state == m_iState && !force) return;
    // Stored before the work below, because RecalcRect reads the state to decide whether the list
    // belongs to the rectangle.
    m_iState = state;
    const bool open = IsOpen(state);
    if (m_pArrow)
        m_pArrow->SetFrame(open ? kArrowOpen : state == kComboDisabled ? kArrowDisabled : kArrowClosed);
    if (m_pList)
    {
        if (open && !m_pList->m_bOn) m_pList->TurnOn();
        if (!open && m_pList->m_bOn) m_pList->TurnOff();
        if (open) m_pList->SetHoverTracking(state == kComboOpenFollowing);
    }
    // The scene is asked instead of a flag of the box's own, so the capture is not taken twice,
    // and is given up only while this box is its holder.
    const bool held = HoldsCapture();
    if (open && !held) CaptureMouse();
    if (!open && held) ReleaseMouse();
    RecalcRect();
}

void H_CRTComboBox::SetText(const std::string& text)
{
    if (!m_pText) return;
    m_pText->SetText(text);
    // The closed box is measured from its arrow and its text, so a new text may change its
    // rectangle.
    RecalcRect();
}

std::string H_CRTComboBox::GetText()
{
    return m_pText ? m_pText->GetText() : std::string();
}

void H_CRTComboBox::SetTextColor(int16_t color)
{
    if (m_pText) m_pText->SetColor(color);
}

void H_CRTComboBox::SetListFlag(bool on)
{
    if (m_pList) m_pList->SetAutoSize(on);
}

void H_CRTComboBox::AddItem(const std::string& text, int16_t color, int32_t id)
{
    if (!m_pList) return;
    // With three items in the list, -1 becomes id 3.
    if (id == -1) id = m_pList->GetItemCount();
    const int32_t index = IndexOfId(id);
    if (index >= 0) m_pList->RemoveItem(index, false, true);
    m_pList->AddString(text, color, static_cast<uint32_t>(id));
    m_pList->TurnOff();
}

bool H_CRTComboBox::SelectById(int32_t id, bool notify)
{
    if (id < 0 || !m_pList) return false;
    const int32_t index = IndexOfId(id);
    if (index < 0) return false;
    // The flag has to be set around the call, since the list's notice comes back to this box
    // during it. The text and colour are updated either way; the flag decides only whether the
    // owner hears of it.
    NoticeFor notice(m_bNotifyOwner, notify);
    m_pList->SetSelection(index, true);
    return true;
}

bool H_CRTComboBox::DeleteById(int32_t id, bool notify)
{
    // A missing list gives -1 here as well, so the calls below need no check of their own.
    const int32_t index = IndexOfId(id);
    if (index < 0) return false;
    NoticeFor notice(m_bNotifyOwner, notify);
    m_pList->RemoveItem(index, true, true);
    return true;
}

void H_CRTComboBox::Clear(bool notify)
{
    if (!m_pList) return;
    {
        // The inner block ends the override before the list is turned off, so TurnOff runs with
        // the flag at its usual value.
        NoticeFor notice(m_bNotifyOwner, notify);
        m_pList->ClearItems();
    }
    m_pList->TurnOff();
}

int32_t H_CRTComboBox::GetSelectedId()
{
    H_CRunTimeWexel* item = m_pList ? m_pList->GetSelectedItem() : nullptr;
    return item ? static_cast<int32_t>(item->m_uItemData) : -1;
}

int32_t H_CRTComboBox::IndexOfId(int32_t id)
{
    if (!m_pList) return -1;
    for (int32_t i = 0; i < m_pList->GetItemCount(); ++i)
        if (m_pList->GetItem(i)->m_uItemData == static_cast<uint32_t>(id)) return i;
    return -1;
}

bool H_CRTComboBox::HoldsCapture()
{
    H_CRTScene* scene = H_CRTWexel::GetCurrentScene();
    // A capture held by another object does not count, so closing this box cannot take it away
    // from that object.
    return scene && scene->IsMouseCaptured() && scene->GetMouseObject() == this;
}
