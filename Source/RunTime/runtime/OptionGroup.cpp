// The option group and the slider. The group's rows lie one under the other from its first
// highlight's place, each as high as the group itself with a pixel between them; the row count
// comes from the file and is held to what the row table can take. The slider turns a click into
// one of its values, the minimum at the bottom, and passes its scroll bar's moves on as values.
#include "Source/RunTime/runtime/OptionGroup.h"

#include "Source/RunTime/runtime/ScrollBar.h"
#include "lib/ByteOrder.h"
#include "platform/File.h"

#include <cstdint>

H_CRTRadioGroup::H_CRTRadioGroup()
{
    WexID = kRadioGroupWexID;
}

// The base consumes its part of the payload first; the eight bytes after it hold the row count and
// the id of the first highlight child, both little-endian. A short read returns before either
// field changes. A count of -3 becomes 0 and 25 becomes 10.
int H_CRTRadioGroup::LoadData(platform::File* file)
{
    int result = H_CRTGroup::LoadData(file);
    if (result != RT_SUCCESS) return result;
    uint8_t payload[kRadioGroupPayloadSize - kGroupPayloadSize];
    if (file->read(payload, sizeof(payload)) != sizeof(payload)) return RT_SHORT_PAYLOAD;
    const int32_t rows = static_cast<int32_t>(GetLE32(payload));
    m_iRowCount = rows < 0 ? 0 : rows > kMaxRadioRows ? kMaxRadioRows : rows;
    m_iChildIdBase = static_cast<int32_t>(GetLE32(payload + 4));
    return RT_SUCCESS;
}

int H_CRTRadioGroup::LoadImages()
{
    int result = H_CRTGroup::LoadImages();
    RecalcRect();
    return result;
}

int H_CRTRadioGroup::OpenRowAt(H_CPoint point) const
{
    if (!m_uOpen) return -1;
    for (int i = 0; i < RowLimit(); ++i)
        if (PtInRect(m_rcRows[i], point)) return i;
    return -1;
}

// Tests against the rectangle RecalcRect last built, so what counts as inside grows and shrinks
// with the open state. While the group is off the point is left unconverted.
bool H_CRTRadioGroup::Takes(H_CPoint& point)
{
    if (!m_bOn) return false;
    ScreenToClient(point);
    return PtInRect(m_rcScreen, point);
}

int H_CRTRadioGroup::MouseMove(uint32_t flags, H_CPoint point)
{
    // Takes converts its argument in place, so it works on a copy and the base still receives the
    // point as it came in.
    H_CPoint local = point;
    if (!Takes(local)) return RT_IGNORED;
    H_CRTGroup::MouseMove(flags, point);
    const int row = OpenRowAt(local);
    if (row >= 0) Highlight(row);
    return RT_HANDLED;
}

int H_CRTRadioGroup::LButtonUp(uint32_t flags, H_CPoint point)
{
    H_CPoint local = point;
    if (!Takes(local)) return RT_IGNORED;
    H_CRTGroup::LButtonUp(flags, point);
    const int row = OpenRowAt(local);
    if (row >= 0)
    {
        // The choice must be stored before the command goes out, because the command carries only
        // 0 and a receiver has to read the selected index. Highlight also invalidates while the
        // rectangle still has its open size, before RecalcRect shrinks it below.
        Highlight(row);
        SubmitCommand(kRadioChosenCommand, 0);
        m_uOpen = 0;
        TurnOffChild(RowResID(m_iSelected));
        RecalcRect();
    }
    return RT_HANDLED;
}

int H_CRTRadioGroup::OnCommand(uint32_t id, intptr_t parameter)
{
    if (!m_bOn || id != kRadioOpenCommand) return RT_IGNORED;
    if (!m_uOpen)
    {
        m_uOpen = 1;
        TurnOnChild(RowResID(m_iSelected));
        RecalcRect();
        // Opening invalidates after RecalcRect, so the grown rectangle is the one redrawn.
        Invalidate();
    }
    else
    {
        // Closing invalidates first, while the rectangle still covers the open rows; after
        // RecalcRect the area they leave would be missed.
        Invalidate();
        m_uOpen = 0;
        TurnOffChild(RowResID(m_iSelected));
        RecalcRect();
    }
    return RT_HANDLED;
}

void H_CRTRadioGroup::TurnOn()
{
    H_CRTGroup::TurnOn();
    // Runs after the base's TurnOn so that no row highlight stays lit: the group comes on closed.
    for (int i = 0; i < RowLimit(); ++i)
        TurnOffChild(RowResID(i));
    Invalidate();
    m_uOpen = 0;
    RecalcRect();
}

// Hands on the row count and the id base only. Selection, open state and row rectangles stay as
// the target has them, and a target of another type gets just the base's part.
int H_CRTRadioGroup::CopyTo(H_CRunTimeWexel* target)
{
    int result = H_CRTGroup::CopyTo(target);
    if (result != RT_SUCCESS) return result;
    if (auto* group = dynamic_cast<H_CRTRadioGroup*>(target))
    {
        group->m_iRowCount = m_iRowCount;
        group->m_iChildIdBase = m_iChildIdBase;
    }
    return RT_SUCCESS;
}

int H_CRTRadioGroup::SetRTData()
{
    int result = H_CRTGroup::SetRTData();
    H_CRunTimeWexel* first = m_children.FindChild(RowResID(0));
    if (!first) return result;
    const H_CPoint at = first->GetPosition();
    // With the first highlight at y 100 and a height of 20, the rows start at 100, 121 and 142.
    // Without that first child the function has already returned and the rectangles keep their old
    // values.
    for (int i = 0; i < RowLimit(); ++i)
    {
        // Sizes come from the file: the rows stop at the end of the 32-bit range.
        const int64_t top = at.y + i * (static_cast<int64_t>(m_iHeight) + 1);
        m_rcRows[i] =
            RectAtSize(at.x, static_cast<int32_t>(top > INT32_MAX ? INT32_MAX : top), m_iWidth, m_iHeight);
    }
    return result;
}

// The caller owns the copy; null means a step failed and the half-made copy was deleted. SetRTData
// has to run because CopyTo leaves the row rectangles out.
H_CRunTimeWexel* H_CRTRadioGroup::Clone()
{
    auto* clone = new H_CRTRadioGroup;
    if (CopyTo(clone) != RT_SUCCESS || clone->SetRTData() != RT_SUCCESS)
    {
        delete clone;
        return nullptr;
    }
    return clone;
}

// Starts again from the group's own frame each time, so the rectangle can shrink as well as grow.
// It reads the open flag and the selection, so callers set those first.
void H_CRTRadioGroup::RecalcRect()
{
    m_rcScreen = RectAtSize(m_iX, m_iY, m_iWidth, m_iHeight);
    if (m_uOpen)
        if (H_CRunTimeWexel* highlight = m_children.FindChild(RowResID(m_iSelected)))
            m_rcScreen = UnionRect(m_rcScreen, highlight->GetRect());
    if (H_CRunTimeWexel* extra = m_children.FindChild(kRadioExtraResID))
        m_rcScreen = UnionRect(m_rcScreen, extra->GetRect());
}

int H_CRTRadioGroup::RowLimit() const
{
    return m_iRowCount < 0 ? 0 : m_iRowCount > kMaxRadioRows ? kMaxRadioRows : m_iRowCount;
}

int16_t H_CRTRadioGroup::RowResID(int row) const
{
    // The sum is made in 64 bits because the base comes from the file and could overflow an int;
    // the cast then keeps the low 16 bits. Base 300 and row 3 give child 303.
    return static_cast<int16_t>(static_cast<int64_t>(m_iChildIdBase) + row);
}

// Invalidates twice, once with the old highlight in the rectangle and once with the new one. The
// old child must go off before m_iSelected changes, since its id is worked out from that index.
void H_CRTRadioGroup::Highlight(int row)
{
    Invalidate();
    TurnOffChild(RowResID(m_iSelected));
    m_iSelected = row;
    TurnOnChild(RowResID(m_iSelected));
    RecalcRect();
    Invalidate();
}

// ---------------------------------------------------------------------------------------------
// The slider

H_CRTSlider::H_CRTSlider() = default;

int H_CRTSlider::LButtonUp(uint32_t flags, H_CPoint point)
{
    if (!m_bOn || m_bDisabled) return 0;
    H_CPoint local = point;
    ScreenToClient(local);
    if (!PtInRect(m_rcScreen, local)) return 0;
    const int32_t n = m_iValueCount;
    const int32_t h = m_iHeight;
    // Nothing to choose from, or no height to share out.
    if (n < 1 || h < 1) return 0;
    const int64_t half = h / (2 * static_cast<int64_t>(n));
    // Measures upward from the middle of the lowest value's band and rounds to the nearest. With 5
    // values, height 100 and bottom 200, half is 10: y 181 gives 0.95, so index 0; y 180 gives
    // 1.0, so index 1; y 100 gives 5.0, which is cut to 4 below.
    const double exact = static_cast<double>(m_rcScreen.bottom - half - local.y) * n / h + 0.5;
    int32_t index = static_cast<int32_t>(exact);
    // The top edge itself works out at n: it still means the top value.
    if (index > n - 1) index = n - 1;
    if (index < 0) index = 0;
    m_iPosition = m_bReversed ? n - 1 - index : index;
    if (H_CRTScrollBar* bar = GetScrollBar()) bar->SetScrollPosQuiet(m_iPosition);
    // Uses the index, not the flipped position: reversing changes where the bar stands, while the
    // minimum stays at the bottom.
    SubmitCommand(kSliderCommand, static_cast<intptr_t>(m_iMinimum) + index);
    return RT_HANDLED;
}

int H_CRTSlider::ChildNotification_HasSubmittedCommand(H_CRunTimeWexel* child, uint32_t id,
                                                       intptr_t parameter)
{
    H_CRTScrollBar* bar = GetScrollBar();
    // The handled answer keeps a child's own command from being posted by SubmitCommand; for the
    // bar, the slider submits its own command with the value instead.
    if (!bar || child != bar) return RT_HANDLED;
    const int32_t position = bar->GetScrollPos();
    const int32_t index = m_bReversed ? m_iValueCount - 1 - position : position;
    m_iPosition = index;
    SubmitCommand(kSliderCommand, static_cast<intptr_t>(m_iMinimum) + index);
    return RT_HANDLED;
}

std::string H_CRTSlider::GetToolTip()
{
    if (m_bDisabled && !m_strDisabledReason.empty()) return m_strDisabledReason;
    return H_CRunTimeWexel::GetToolTip();
}

void H_CRTSlider::SetRange(int32_t minimum, int32_t maximum, bool reversed)
{
    m_iMinimum = minimum;
    m_iMaximum = maximum;
    m_bReversed = reversed ? 1 : 0;
    // Counts both ends, so 10 to 14 is 5 values. The 64-bit sum keeps extreme limits from
    // overflowing before the count is held to the 32-bit range.
    const int64_t count = static_cast<int64_t>(maximum) - minimum + 1;
    m_iValueCount = count < 0 ? 0 : count > INT32_MAX ? INT32_MAX : static_cast<int32_t>(count);
    H_CRTScrollBar* bar = GetScrollBar();
    if (!bar) return;
    // Makes the bar's commands arrive at ChildNotification_HasSubmittedCommand. The bar must
    // already be a child when the range is set, or it gets neither owner nor range.
    bar->SetOwner(this);
    // No values, or no height to pick them in: the bar has nothing to scroll.
    bar->SetRange(m_iValueCount < 1 || m_iHeight < 1 ? 0 : m_iValueCount - 1);
}

// Needs SetRange first, as it works from the minimum and the count. In a range of 10 to 14, value
// 13 is position 3, or 1 when reversed. No command is submitted from here.
void H_CRTSlider::SetValue(int32_t value)
{
    int32_t position = value - m_iMinimum;
    if (m_bReversed) position = m_iValueCount - 1 - position;
    m_iPosition = position;
    if (H_CRTScrollBar* bar = GetScrollBar()) bar->SetScrollPosQuiet(position);
}

void H_CRTSlider::SetDisabled(bool disabled, const std::string& reason)
{
    m_bDisabled = disabled ? 1 : 0;
    m_strDisabledReason = reason;
}

H_CRTScrollBar* H_CRTSlider::GetScrollBar()
{
    // The cast gives null both for a missing child and for a child of another type under that id.
    return dynamic_cast<H_CRTScrollBar*>(m_children.FindChild(kSliderScrollBarResID));
}
