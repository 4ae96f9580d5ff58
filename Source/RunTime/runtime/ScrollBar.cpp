// The scroll bar: its payload, the track between its arrows, the thumb that shows the position,
// and the ways the position moves (arrows, paging, dragging, keys, calls). Every move is clamped to
// the range and does nothing while the range is 0; a move that changes the position tells the
// list box it drives, or submits the bar's command with the position.
#include "Source/RunTime/runtime/ScrollBar.h"

#include "Source/RunTime/runtime/Button.h"
#include "Source/RunTime/runtime/ListBox.h"
#include "lib/ByteOrder.h"
#include "platform/File.h"

#include <cstdint>

namespace
{

// The navigation keys the bar takes (virtual-key codes).
enum : uint32_t
{
    kKeyPageUp = 33,
    kKeyPageDown = 34,
    kKeyEnd = 35,
    kKeyHome = 36,
    kKeyUp = 38,
    kKeyDown = 40,
};

// Positions are stepped by pages and lines that callers give, and measured on rectangles that a
// file gave; the sum stays in 32 bits.
int32_t Offset(int32_t position, int64_t step)
{
    return ClampTo32(static_cast<int64_t>(position) + step);
}

} // namespace

H_CRTScrollBar::H_CRTScrollBar()
{
    WexID = kScrollBarWexID;
}

// The orientation word follows the group's own payload, so the group must load first; a short read
// leaves the orientation as it was.
int H_CRTScrollBar::LoadData(platform::File* file)
{
    int result = H_CRTGroup::LoadData(file);
    if (result != RT_SUCCESS) return result;
    uint8_t word[4];
    if (file->read(word, sizeof(word)) != sizeof(word)) return RT_IGNORED;
    m_uVertical = GetLE32(word);
    return RT_SUCCESS;
}

int H_CRTScrollBar::LoadImages()
{
    return H_CRTGroup::LoadImages();
}

// Keys go to the group unless keyboard control is on and the record's flag is set. A navigation
// key counts as handled even when the position can't move, for instance Home at 0.
int H_CRTScrollBar::Char(H_CKeyRecord key)
{
    if (!m_bKeyboard || key.m_uFlags40 == 0) return H_CRTGroup::Char(key);
    switch (key.m_uKey)
    {
    case kKeyPageUp:
        // The page is widened before it is negated, because the lowest 32-bit value has no
        // positive counterpart in 32 bits.
        ScrollTo(Offset(m_iPosition, -static_cast<int64_t>(m_iPage)));
        break;
    case kKeyPageDown:
        ScrollTo(Offset(m_iPosition, m_iPage));
        break;
    case kKeyEnd:
        ScrollTo(m_iRange);
        break;
    case kKeyHome:
        ScrollTo(0);
        break;
    case kKeyUp:
        ScrollTo(Offset(m_iPosition, -1));
        break;
    case kKeyDown:
        ScrollTo(Offset(m_iPosition, 1));
        break;
    default:
        return H_CRTGroup::Char(key);
    }
    return RT_HANDLED;
}

// The coordinate along the track: y for a vertical bar, x for a horizontal one.
static int32_t Along(bool vertical, H_CPoint point)
{
    return vertical ? point.y : point.x;
}

// The thumb is tried first, then the track, then the group. The hit tests here use the local
// point, while the children and the group get the point as it came.
int H_CRTScrollBar::LButtonDown(uint32_t flags, H_CPoint point)
{
    if (!m_bOn) return RT_IGNORED;
    H_CPoint local = point;
    ScreenToClient(local);
    if (!PtInRect(m_rcScreen, local)) return RT_IGNORED;
    H_CRunTimeWexel* thumb = m_children.FindChild(kScrollThumbResID);
    const bool vertical = IsVertical();
    if (thumb && thumb->LButtonDown(flags, point) == RT_HANDLED)
    {
        m_uDragging = 1;
        CaptureMouse();
        m_uCaptureTaken = 1;
        m_iDragStart = m_iPosition;
        // The offset keeps the thumb from jumping to the pointer. With the thumb at 40 and the
        // press at 46 it is -6, so a later pointer at 60 puts the thumb at 54.
        m_iGrabOffset =
            Offset(Along(vertical, thumb->GetPosition()), -static_cast<int64_t>(Along(vertical, local)));
        return RT_HANDLED;
    }
    if (PtInRect(m_rcTrack, local))
    {
        // A press beyond the thumb's leading edge pages on and one before it pages back; one
        // exactly on it is handled without a move. With no thumb child, the track's start stands
        // in for its place.
        const int32_t thumbAt = thumb ? Along(vertical, thumb->GetPosition()) : TrackStart();
        const int32_t pointAt = Along(vertical, local);
        if (pointAt > thumbAt)
            ScrollTo(Offset(m_iPosition, m_iPage));
        else if (pointAt < thumbAt)
            ScrollTo(Offset(m_iPosition, -static_cast<int64_t>(m_iPage)));
        return RT_HANDLED;
    }
    return H_CRTGroup::LButtonDown(flags, point);
}

int H_CRTScrollBar::LButtonUp(uint32_t flags, H_CPoint point)
{
    H_CPoint local = point;
    ScreenToClient(local);
    if (m_uDragging)
    {
        m_uDragging = 0;
        ReleaseMouse();
        m_uCaptureTaken = 0;
        // Letting go outside the drag area cancels the drag by going back to the position it began
        // from. PlaceThumb then moves the thumb from where the pointer left it to the place that
        // belongs to the position.
        if (!PtInRect(m_rcDragArea, local)) ScrollTo(m_iDragStart);
        PlaceThumb();
        return RT_HANDLED;
    }
    return PtInRect(m_rcScreen, local) ? H_CRTGroup::LButtonUp(flags, point) : RT_IGNORED;
}

int H_CRTScrollBar::MouseMove(uint32_t flags, H_CPoint point)
{
    if (!m_uDragging) return H_CRTGroup::MouseMove(flags, point);
    H_CPoint local = point;
    ScreenToClient(local);
    // Leaving the drag area shows the starting position again but doesn't end the drag:
    // m_uDragging stays set, so the thumb follows once the pointer returns.
    if (!PtInRect(m_rcDragArea, local))
    {
        ScrollTo(m_iDragStart);
        PlaceThumb();
        return RT_HANDLED;
    }
    const bool vertical = IsVertical();
    const int32_t start = TrackStart();
    const int32_t pointer = Along(vertical, local);
    int32_t thumbAt = Offset(pointer, m_iGrabOffset);
    int64_t delta = static_cast<int64_t>(pointer) - start;
    // Past either end, the thumb stops at the limit and delta is set to the end value, so the
    // position there doesn't depend on where the thumb was grabbed.
    if (thumbAt < start)
    {
        thumbAt = start;
        delta = 0;
    }
    else if (thumbAt > m_iThumbLimit)
    {
        thumbAt = m_iThumbLimit;
        delta = m_iTravel;
    }
    // The range + 1 lets the last stretch of the travel reach the last position.
    const int64_t position = m_iTravel == 0 ? 0 : (static_cast<int64_t>(m_iRange) + 1) * delta / m_iTravel;
    // With range 10 and travel 100, a delta of 50 gives 11 * 50 / 100 = 5 and a delta of 91 gives
    // 10. The full travel gives 11, which ScrollTo clamps to 10.
    ScrollTo(Offset(0, position));
    if (H_CRunTimeWexel* thumb = m_children.FindChild(kScrollThumbResID))
    {
        // SetScrollPos leaves the thumb alone during a drag, so it is moved here, to the pointer's
        // place rather than the position's. The coordinate across the track is kept.
        const H_CPoint at = thumb->GetPosition();
        MoveChild(vertical ? at.x : thumbAt, vertical ? thumbAt : at.y, kScrollThumbResID);
    }
    if (!m_uCaptureTaken)
    {
        CaptureMouse();
        m_uCaptureTaken = 1;
    }
    return RT_HANDLED;
}

int H_CRTScrollBar::ChildNotification_HasSubmittedCommand(H_CRunTimeWexel* child, uint32_t id,
                                                          intptr_t parameter)
{
    if (!child) return 0;
    // The arrow is told by its resource id alone; the command id and parameter play no part. Other
    // children's commands get 0.
    if (child->ResID == kScrollBackResID)
        ScrollTo(Offset(m_iPosition, -1));
    else if (child->ResID == kScrollOnResID)
        ScrollTo(Offset(m_iPosition, 1));
    else
        return 0;
    return RT_HANDLED;
}

void H_CRTScrollBar::TurnOn()
{
    if (m_bOn) return;
    H_CRTGroup::TurnOn();
    // Set after the group has turned on, so that the range has the last word: a range of 0 leaves
    // the arrows disabled and the thumb hidden.
    SetActive(m_iRange != 0);
}

void H_CRTScrollBar::SetPosition(int32_t x, int32_t y)
{
    H_CRTGroup::SetPosition(x, y);
    // The track is measured from the children's rectangles, so it has to be laid out after the
    // group has moved them.
    LayoutTrack();
    // Placing the children put the thumb back at its recorded place, not at the position.
    if (!m_uDragging) PlaceThumb();
}

// Copies just the orientation and the keyboard switch on top of the group's data. Range, position
// and the link to a list box are not carried over, so a clone has to be given its own.
int H_CRTScrollBar::CopyTo(H_CRunTimeWexel* target)
{
    int result = H_CRTGroup::CopyTo(target);
    if (result != RT_SUCCESS) return result;
    if (auto* bar = dynamic_cast<H_CRTScrollBar*>(target))
    {
        bar->m_uVertical = m_uVertical;
        bar->m_bKeyboard = m_bKeyboard;
    }
    return RT_SUCCESS;
}

int H_CRTScrollBar::SetRTData()
{
    H_CRTGroup::SetRTData();
    LayoutTrack();
    for (int16_t resId : {kScrollBackResID, kScrollOnResID})
    {
        auto* arrow = dynamic_cast<H_CRTPushButton*>(m_children.FindChild(resId));
        if (!arrow) continue;
        arrow->SetRepeatDelay(5);
        arrow->SetRepeatCountdown(5);
        arrow->SetAccelerate(true);
    }
    if (m_uActive) SetActive(false);
    return RT_SUCCESS;
}

// The caller owns the clone. Null comes back when copying or setting up fails, and the half-made
// clone is deleted.
H_CRunTimeWexel* H_CRTScrollBar::Clone()
{
    auto* clone = new H_CRTScrollBar;
    if (CopyTo(clone) != RT_SUCCESS || clone->SetRTData() != RT_SUCCESS)
    {
        delete clone;
        return nullptr;
    }
    return clone;
}

// The range is the count less the page: 25 items with a page of 10 give 15, so at the last
// position items 15 to 24 fill the page. When everything fits, the range is 0 and the bar goes
// inactive.
void H_CRTScrollBar::SetCount(int32_t count)
{
    m_iCount = count;
    if (count <= m_iPage)
    {
        m_iRange = 0;
        if (m_uActive) SetActive(false);
        return;
    }
    m_iRange = Offset(count, -static_cast<int64_t>(m_iPage));
    if (!m_uActive) SetActive(true);
    if (!m_uDragging) PlaceThumb();
}

void H_CRTScrollBar::SetPage(int32_t page)
{
    m_iPage = page;
    // The range depends on both page and count, so it is worked out again from the stored count.
    SetCount(m_iCount);
}

// Sets the range directly, without the count or page; the next SetCount or SetPage replaces it.
// While the bar is off the range is just stored, and TurnOn picks the active state from it.
void H_CRTScrollBar::SetRange(int32_t range)
{
    m_iRange = range;
    if (m_bOn) SetActive(true);
}

void H_CRTScrollBar::SetScrollPos(int32_t position)
{
    if (m_iRange == 0) return;
    m_iPosition = position < 0 ? 0 : position > m_iRange ? m_iRange : position;
    if (!m_uDragging) PlaceThumb();
}

void H_CRTScrollBar::SetScrollPosQuiet(int32_t position)
{
    m_iPosition = position;
    PlaceThumb();
}

void H_CRTScrollBar::ScrollTo(int32_t position)
{
    const int32_t before = m_iPosition;
    SetScrollPos(position);
    // Compared after clamping, so a step past either end, or a move while the range is 0, sends no
    // notice.
    if (m_iPosition == before) return;
    if (m_pListBox)
        m_pListBox->ScrollToItem(m_iPosition, true, true);
    else
        SubmitCommand(m_uCommand, m_iPosition);
}

// Moves back by one without telling the list box or submitting the command, and stops at 0.
void H_CRTScrollBar::StepBack()
{
    if (m_iPosition <= 0) return;
    --m_iPosition;
    if (!m_uDragging) PlaceThumb();
}

void H_CRTScrollBar::MuteArrowSounds()
{
    for (int16_t resId : {kScrollBackResID, kScrollOnResID})
        if (auto* arrow = dynamic_cast<H_CRTPushButton*>(m_children.FindChild(resId)))
            arrow->SetSound(kButtonSoundRepeat, -1);
}

void H_CRTScrollBar::PlaceThumb()
{
    H_CRunTimeWexel* thumb = m_children.FindChild(kScrollThumbResID);
    // Without both arrows there is no track to put it on.
    if (!thumb || !m_children.FindChild(kScrollBackResID) || !m_children.FindChild(kScrollOnResID)) return;
    int64_t offset = 0;
    // The last position gets the whole travel, with no rounding. Others are scaled in 64 bits:
    // travel 90, range 30 and position 10 give 30. The checks for 0 also keep the division from a
    // zero range.
    if (m_iPosition == m_iRange)
        offset = m_iPosition == 0 ? 0 : m_iTravel;
    else if (m_iPosition != 0 && m_iRange != 0)
        offset = static_cast<int64_t>(m_iTravel) * m_iPosition / m_iRange;
    const int32_t start = TrackStart();
    int32_t at = Offset(start, offset);
    // The start is applied last, so a thumb longer than the track, whose limit lies before the
    // start, sits at the start.
    if (at > m_iThumbLimit) at = m_iThumbLimit;
    if (at < start) at = start;
    const H_CPoint now = thumb->GetPosition();
    if (IsVertical())
        MoveChild(now.x, at, kScrollThumbResID);
    else
        MoveChild(at, now.y, kScrollThumbResID);
}

// For a vertical bar with the back arrow's bottom at 16, the other arrow's top at 116 and a thumb
// 20 high, the track runs from 16 to 116, the thumb's limit is 96 and its travel 80. A missing
// thumb counts as size 0.
void H_CRTScrollBar::LayoutTrack()
{
    H_CRunTimeWexel* back = m_children.FindChild(kScrollBackResID);
    H_CRunTimeWexel* on = m_children.FindChild(kScrollOnResID);
    H_CRunTimeWexel* thumb = m_children.FindChild(kScrollThumbResID);
    const H_CRect a = back ? back->GetRect() : H_CRect{0, 0, 0, 0};
    const H_CRect b = on ? on->GetRect() : H_CRect{0, 0, 0, 0};
    // Set before the check for both arrows, because presses are tested against this rectangle even
    // when there is no track.
    m_rcScreen = UnionRect(a, b);
    // Without both arrows there is no track to lay out.
    if (!back || !on) return;
    const H_CRect t = thumb ? thumb->GetRect() : H_CRect{0, 0, 0, 0};
    if (IsVertical())
    {
        m_rcTrack = H_CRect{a.left, a.bottom, a.right, b.top};
        const int64_t size = static_cast<int64_t>(t.bottom) - t.top;
        m_iThumbLimit = Offset(b.top, -size);
        m_iTravel = Offset(b.top, -(static_cast<int64_t>(m_rcTrack.top) + size));
    }
    else
    {
        m_rcTrack = H_CRect{a.right, a.top, b.left, a.bottom};
        const int64_t size = static_cast<int64_t>(t.right) - t.left;
        m_iThumbLimit = Offset(b.left, -size);
        m_iTravel = Offset(b.left, -(static_cast<int64_t>(m_rcTrack.left) + size));
    }
    m_rcDragArea = m_rcTrack;
}

int32_t H_CRTScrollBar::TrackStart() const
{
    return IsVertical() ? m_rcTrack.top : m_rcTrack.left;
}

void H_CRTScrollBar::SetActive(bool on)
{
    EnableChild(kScrollBackResID, on);
    EnableChild(kScrollOnResID, on);
    if (on)
        TurnOnChild(kScrollThumbResID);
    else
        TurnOffChild(kScrollThumbResID);
    // SetCount and SetRTData test this flag to avoid switching the children when the state is
    // already right.
    m_uActive = on ? 1 : 0;
}
