// Points and rectangles of the toolkit, in the Windows sense: a rectangle's right and bottom edges
// lie just outside it, so width = right - left and an empty rectangle has right <= left.
#pragma once

#include <cstdint>

struct H_CPoint
{
    int32_t x;
    int32_t y;
};

struct H_CRect
{
    int32_t left;
    int32_t top;
    int32_t right;
    int32_t bottom;
};

// A coordinate worked out in 64 bits, kept to the 32-bit range (positions and sizes come from
// files).
inline int32_t ClampTo32(int64_t value)
{
    return static_cast<int32_t>(value > INT32_MAX ? INT32_MAX : value < INT32_MIN ? INT32_MIN : value);
}

// The rectangle at (x, y) of the size; an edge that would pass the 32-bit range stops at its end
// (positions and sizes come from files).
inline H_CRect RectAtSize(int32_t x, int32_t y, int32_t width, int32_t height)
{
    auto edge = [](int32_t from, int32_t size)
    {
        const int64_t end = static_cast<int64_t>(from) + size;
        return static_cast<int32_t>(end > INT32_MAX ? INT32_MAX : end < INT32_MIN ? INT32_MIN : end);
    };
    return H_CRect{x, y, edge(x, width), edge(y, height)};
}

inline bool IsRectEmpty(const H_CRect& rect)
{
    return rect.right <= rect.left || rect.bottom <= rect.top;
}

// Left and top edges inside, right and bottom edges outside.
inline bool PtInRect(const H_CRect& rect, H_CPoint point)
{
    return point.x >= rect.left && point.x < rect.right && point.y >= rect.top && point.y < rect.bottom;
}

// False, with an empty result, when the two do not meet.
inline bool IntersectRect(H_CRect& out, const H_CRect& a, const H_CRect& b)
{
    H_CRect cut{a.left > b.left ? a.left : b.left, a.top > b.top ? a.top : b.top,
                a.right < b.right ? a.right : b.right, a.bottom < b.bottom ? a.bottom : b.bottom};
    if (IsRectEmpty(cut))
    {
        out = H_CRect{0, 0, 0, 0};
        return false;
    }
    out = cut;
    return true;
}

// The smallest rectangle holding both; an empty one adds nothing.
inline H_CRect UnionRect(const H_CRect& a, const H_CRect& b)
{
    if (IsRectEmpty(a)) return IsRectEmpty(b) ? H_CRect{0, 0, 0, 0} : b;
    if (IsRectEmpty(b)) return a;
    return H_CRect{a.left < b.left ? a.left : b.left, a.top < b.top ? a.top : b.top,
                   a.right > b.right ? a.right : b.right, a.bottom > b.bottom ? a.bottom : b.bottom};
}

inline void OffsetRect(H_CRect& rect, int32_t dx, int32_t dy)
{
    rect.left += dx;
    rect.right += dx;
    rect.top += dy;
    rect.bottom += dy;
}
