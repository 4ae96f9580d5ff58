// The GDI drawing mode's bottom-up buffer.
#include "Source/addraw/DibSection.h"

#include "Source/addraw/SurfaceStruct.h"
#include "platform/MessageBox.h"
#include "platform/Presenter.h"

#include <cstdlib>
#include <new>

namespace
{

constexpr const char* kCaption = "H_CDibSection::CreateDibSection - ";

// Returns false every time, so a caller can show the message and fail in one statement.
bool Refuse(const char* text)
{
    platform::showMessageBox(kCaption, text, platform::kMessageBoxError);
    return false;
}

} // namespace

H_CDibSection::~H_CDibSection() = default;

bool H_CDibSection::CreateDibSection(platform::Presenter* window, const H_CBitmapHeader* info,
                                     H_CSurfaceStruct* surface)
{
    if (!info) return Refuse("pInfo == NULL");
    if (!window) return Refuse("hDC == NULL");
    if (!surface) return Refuse("pDestInfo == NULL");

    // Any other bit count, 8 for example, gets one byte per pixel.
    int32_t bytesPerPixel = info->m_wBitCount == 16   ? 2
                            : info->m_wBitCount == 24 ? 3
                            : info->m_wBitCount == 32 ? 4
                                                      : 1;
    int32_t width = info->m_iWidth;
    // The sign is dropped: a height of -480 makes 480 rows, still treated as bottom-up.
    int32_t height = std::abs(info->m_iHeight);
    // At the limit a row is 16384 * 4 = 65536 bytes, so the pitch fits 32 bits.
    if (width <= 0 || height <= 0 || width > 16384 || height > 16384)
        return Refuse("::CreateDIBSection Failed");
    try
    {
        // Rows are packed without padding: 5 pixels of 3 bytes give a pitch of 15, not 16.
        m_bits.assign(static_cast<size_t>(width) * bytesPerPixel * height, 0);
    }
    catch (const std::bad_alloc&)
    {
        return Refuse("::CreateDIBSection Failed");
    }
    m_pWindow = window;
    m_iWidth = width;
    m_iHeight = height;
    m_iBytesPerPixel = bytesPerPixel;
    m_iPitch = width * bytesPerPixel;
    m_dwBitDepth = info->m_wBitCount;
    // The destination rectangle depends on the size, so it is worked out again from the stored
    // origin.
    SetOrigin(m_origin.x, m_origin.y);

    // The struct borrows these pointers; they dangle once this object is destroyed or its buffer
    // is reallocated.
    surface->m_pTarget = surface->m_pBackground = surface->m_pForeground = m_bits.data();
    surface->m_iWidth = width;
    surface->m_iHeight = height;
    surface->m_rcClip = H_CRect{0, 0, width, height};
    surface->m_iBytesPerPixel = bytesPerPixel;
    surface->m_iPitch = m_iPitch;
    return true;
}

void H_CDibSection::SetOrigin(int32_t x, int32_t y)
{
    m_origin = H_CPoint{x, y};
    // Right and bottom are exclusive: origin (10, 20) with 640 by 480 gives (10, 20, 650, 500).
    m_rcDest = H_CRect{x, y, x + m_iWidth, y + m_iHeight};
}

bool H_CDibSection::Draw(platform::Presenter* window, const H_CRect& rect)
{
    // The bits stay empty until a creation succeeds.
    if (!window || m_bits.empty()) return false;
    // The presenter turns the rows the right way up and centres the picture in the window.
    return window->presentBottomUp(m_bits.data(), m_iWidth, m_iHeight, m_iPitch, m_iBytesPerPixel,
                                   platform::PresentRect{rect.left, rect.top, rect.right, rect.bottom});
}
