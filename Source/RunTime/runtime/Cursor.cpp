// The cursor object: binding its image, following the pointer, drawing the image.
#include "Source/RunTime/runtime/Cursor.h"

H_CRTCursor::H_CRTCursor() = default;

H_CRTCursor::~H_CRTCursor() = default;

int H_CRTCursor::Draw(H_CDisplay* surface, const H_CRect& clip, int mode, int flag)
{
    m_bDirty = 0;
    return m_pImage ? m_pImage->Draw(surface, clip, mode, flag) : RT_IGNORED;
}

int H_CRTCursor::MouseMove(uint32_t flags, H_CPoint point)
{
    if (!m_pImage) return RT_IGNORED;
    // Since the last draw the update rectangle gathers every place the image has been.
    if (!m_bDirty) m_rcUpdate = m_pImage->GetRect();
    m_pImage->SetPosition(point.x, point.y);
    m_rcUpdate = UnionRect(m_rcUpdate, m_pImage->GetRect());
    RecalcRect();
    Invalidate();
    return RT_IGNORED;
}

H_CRect H_CRTCursor::GetDirtyRect()
{
    return UnionRect(m_rcUpdate, m_rcScreen);
}

int H_CRTCursor::SetRTData()
{
    H_CRTGroup::SetRTData();
    m_pImage = m_children.FindChild(kCursorImageResID);
    if (!m_pImage) return RT_IGNORED;
    RecalcRect();
    return RT_SUCCESS;
}

void H_CRTCursor::RecalcRect()
{
    if (m_pImage)
        m_rcScreen = m_pImage->GetRect();
    else
        H_CRTGroup::RecalcRect();
}

void H_CRTCursor::SetCursorId(int cursorId)
{
    m_iCursorId = cursorId;
}
