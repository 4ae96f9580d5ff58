// The zoom scaler: shifts for the power-of-two factors, multiplication and truncating division
// for the others.
#include "Source/RunTime/runtime/ZoomScaler.h"

void H_CZoomScaler::SetFactor(int32_t factor)
{
    if (factor > 0)
    {
        m_iFactor = factor;
        // The shift also selects the method: -1 sends Grow and Shrink to multiplication and
        // division. Factor 8 goes that way too, since just 1, 2 and 4 are matched here.
        m_iShift = factor == 1 ? 0 : factor == 2 ? 1 : factor == 4 ? 2 : -1;
    }
    // Tests the stored factor, not the argument, so a call with 0 after a factor of 4 leaves the
    // scaler enabled at 4.
    if (m_iFactor < 2)
    {
        m_iFactor = 1;
        m_iShift = 0;
        m_iEnabled = 0;
    }
    else
        m_iEnabled = 1;
}

int32_t H_CZoomScaler::Grow(int32_t value) const
{
    // Wrap like the machine's multiply instead of overflowing into undefined behaviour.
    if (m_iShift >= 0) return (int32_t)((uint32_t)value << m_iShift);
    return (int32_t)((uint32_t)value * (uint32_t)m_iFactor);
}

int32_t H_CZoomScaler::Shrink(int32_t value) const
{
    if (m_iShift >= 0) return value >> m_iShift; // arithmetic: -1 stays -1 at any factor
    // Division drops the fraction towards zero where the shift rounds down: -5 gives -1 at factor
    // 3 but -3 at factor 2.
    return value / m_iFactor;
}

int32_t H_CZoomScaler::Scale(int32_t value) const
{
    return Grow(value);
}

void H_CZoomScaler::ShrinkPoint(H_CPoint& point) const
{
    if (!m_iEnabled) return;
    point.x = Shrink(point.x);
    point.y = Shrink(point.y);
}

void H_CZoomScaler::GrowPoint(H_CPoint& point) const
{
    if (!m_iEnabled) return;
    point.x = Grow(point.x);
    point.y = Grow(point.y);
}

void H_CZoomScaler::ShrinkRect(H_CRect& rect) const
{
    if (!m_iEnabled) return;
    rect.top = Shrink(rect.top);
    rect.left = Shrink(rect.left);
    rect.bottom = Shrink(rect.bottom);
    rect.right = Shrink(rect.right);
    // At factor 4 the edges 5 and 7 both shrink to 1, so the right edge moves to 2.
    if (rect.right == rect.left) rect.right = rect.left + 1;
    if (rect.bottom == rect.top) rect.bottom = rect.top + 1;
}

void H_CZoomScaler::GrowRect(H_CRect& rect) const
{
    if (!m_iEnabled) return;
    rect.top = Grow(rect.top);
    rect.left = Grow(rect.left);
    rect.bottom = Grow(rect.bottom);
    rect.right = Grow(rect.right);
}
