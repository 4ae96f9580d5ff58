// The drawing buffer of the GDI drawing mode, used when the UI data file does not ask for the
// display device: a bottom-up buffer (its first row in memory is the picture's bottom row, so the
// toolkit draws into it with the bottom-up copy mode) that the presenter shows the right way up and
// centred in the window.
#pragma once

#include "Source/RunTime/runtime/Geometry.h"

#include <cstdint>
#include <vector>

namespace platform
{
class Presenter;
}
struct H_CSurfaceStruct;

// What the buffer is made from: its size and bits per pixel.
struct H_CBitmapHeader
{
    int32_t m_iWidth = 0;
    int32_t m_iHeight = 0;
    uint16_t m_wBitCount = 24;
};

class H_CDibSection
{
public:
    H_CDibSection() = default;
    ~H_CDibSection();
    H_CDibSection(const H_CDibSection&) = delete;
    H_CDibSection& operator=(const H_CDibSection&) = delete;

    // Makes the buffer for the window and points all three of the struct's pixel fields at it.
    // Argument faults and a failed allocation show a message box and answer false.
    bool CreateDibSection(platform::Presenter* window, const H_CBitmapHeader* info,
                          H_CSurfaceStruct* surface);
    // Shows the buffer's rectangle on the window; false without a window.
    bool Draw(platform::Presenter* window, const H_CRect& rect);

    void SetOrigin(int32_t x, int32_t y);
    const H_CRect& GetDestRect() const { return m_rcDest; }
    int32_t GetWidth() const { return m_iWidth; }
    int32_t GetHeight() const { return m_iHeight; }
    uint32_t GetBitDepth() const { return m_dwBitDepth; }
    const uint8_t* GetBits() const { return m_bits.empty() ? nullptr : m_bits.data(); }

private:
    platform::Presenter* m_pWindow = nullptr; // the memory DC's stand-in: where the bits are shown
    std::vector<uint8_t> m_bits;
    int32_t m_iWidth = 0;
    int32_t m_iHeight = 0;
    int32_t m_iPitch = 0;
    int32_t m_iBytesPerPixel = 0;
    H_CPoint m_origin{0, 0};
    H_CRect m_rcDest{0, 0, 0, 0};
    uint32_t m_dwBitDepth = 0;
};
