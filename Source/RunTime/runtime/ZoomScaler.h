// Converts points and rectangles between the full-scale coordinates of a zoomable view and the
// reduced coordinates on the screen. Factors 1, 2 and 4 use shifts; any other factor multiplies and
// divides.
#pragma once

#include "Source/RunTime/runtime/Geometry.h"

#include <cstdint>

class H_CZoomScaler
{
public:
    H_CZoomScaler() = default;

    // A non-positive factor keeps the old one. Below 2 the scaler is disabled at factor 1.
    void SetFactor(int32_t factor);

    // Full scale from reduced, applied whether or not the scaler is enabled.
    int32_t Scale(int32_t value) const;

    // The point and rectangle conversions change their argument in place and do nothing while the
    // scaler is disabled.
    void ShrinkPoint(H_CPoint& point) const;
    void GrowPoint(H_CPoint& point) const;
    // Keeps a shrunk rectangle at least one unit wide and high.
    void ShrinkRect(H_CRect& rect) const;
    void GrowRect(H_CRect& rect) const;

    bool IsEnabled() const { return m_iEnabled != 0; }
    int32_t GetFactor() const { return m_iFactor; }
    // Base-2 logarithm of the factor for 1, 2 and 4, else -1.
    int32_t GetShift() const { return m_iShift; }

private:
    int32_t Shrink(int32_t value) const;
    int32_t Grow(int32_t value) const;

    int32_t m_iEnabled = 0;
    int32_t m_iFactor = 1;
    int32_t m_iShift = 0;
};
