// The locked surface that bitmaps draw onto: the display's off-screen surface, a DIB section, or
// any buffer the caller owns. Which way up its rows run is the draw mode's business: the mode
// says whether row 0 is the top or the bottom row.
#pragma once

#include "Source/RunTime/runtime/Geometry.h"

#include <cstdint>

struct H_CSurfaceStruct
{
    // Where draws write: the background, or the foreground while a hardware-keyed draw is made.
    uint8_t* m_pTarget = nullptr;
    uint8_t* m_pBackground = nullptr; // null while unlocked
    uint8_t* m_pForeground = nullptr; // hardware transparency only
    int32_t m_iWidth = 0;
    int32_t m_iHeight = 0;
    H_CRect m_rcClip{0, 0, 0, 0}; // (0, 0, width, height)
    int32_t m_iPitch = 0;         // bytes from one row to the next
    int32_t m_iBytesPerPixel = 0;
};
