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
