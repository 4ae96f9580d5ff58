// The eight directions of the map grid: 0 north, then clockwise to 7 north-west; odd numbers are
// diagonal, y grows southward, and 255 stands for no direction. Track atoms, the path search and
// the region fill all step from tile to tile by this one table.
#pragma once

#include "Source/RunTime/runtime/Geometry.h"

#include <cstdint>

enum Direction
{
    DIRECTION_NORTH = 0,
    DIRECTION_NORTH_EAST,
    DIRECTION_EAST,
    DIRECTION_SOUTH_EAST,
    DIRECTION_SOUTH,
    DIRECTION_SOUTH_WEST,
    DIRECTION_WEST,
    DIRECTION_NORTH_WEST,
    DIRECTION_COUNT // 8
};

constexpr uint8_t kNoDirection = 255;

constexpr int kDirectionDx[DIRECTION_COUNT] = {0, 1, 1, 1, 0, -1, -1, -1};
constexpr int kDirectionDy[DIRECTION_COUNT] = {-1, -1, 0, 1, 1, 1, 0, -1};

constexpr bool IsValidDirection(int d)
{
    return d >= 0 && d < DIRECTION_COUNT;
}

constexpr bool IsDiagonalDirection(int d)
{
    return IsValidDirection(d) && (d & 1) != 0;
}

// (d + 4) mod 8.
constexpr int OppositeDirection(int d)
{
    return (d + 4) % DIRECTION_COUNT;
}

// The point one step from (x, y) in direction d; a value that is no direction leaves the point
// where it is.
inline void GetNeighbourCell(int x, int y, int& outX, int& outY, int d)
{
    outX = x;
    outY = y;
    if (!IsValidDirection(d)) return;
    outX += kDirectionDx[d];
    outY += kDirectionDy[d];
}

// Moves the point in place by the same table.
inline void StepPoint(H_CPoint& point, int d)
{
    if (!IsValidDirection(d)) return;
    point.x += kDirectionDx[d];
    point.y += kDirectionDy[d];
}
