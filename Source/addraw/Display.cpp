// The display: set-up on the device wrapper, the frame's per-rectangle draw and present, the
// widgets' bitmap draws and colour blend, and the GDI drawing mode.
#include "Source/addraw/Display.h"

#include "Source/RunTime/runtime/Scene.h"
#include "Source/RunTime/runtime/Wexel.h"
#include "Source/RunTime/runtime/ZoomScaler.h"
#include "Source/addraw/DDraw.h"
#include "Source/addraw/DibSection.h"
#include "Source/addraw/DisplaySwitches.h"
#include "Source/dib/Dib.h"
#include "lib/Logger.h"

#include <cstring>

namespace
{

// The lock failure is logged once per run: it repeats every frame while it lasts.
bool s_bLockFailureLogged = false;

constexpr int kTopDownTreeMode = DIB_DRAW_COPY;
constexpr int kBottomUpTreeMode = DIB_DRAW_COPY_BOTTOM_UP;

int DrawScene(H_CDisplay* display, const H_CRect& rect, int mode)
{
    H_CRTScene* scene = H_CRTWexel::GetCurrentScene();
    if (!scene) return 0;
    try
    {
        return scene->Draw(display, rect, mode);
    }
    catch (...)
    {
        LogLine(LOG_ERROR, "RTWexel.Draw threw an exception");
        throw;
    }
}

} // namespace

H_CDisplay::~H_CDisplay()
{
    delete m_pDibSection;
    delete m_pDDraw;
}

int H_CDisplay::CreateDDraw()
{
    if (m_pDDraw) return kDisplayNoDirectDraw;
    m_pDDraw = new H_CDDraw;
    if (m_pDDraw->CreateDirectDraw() != 0)
    {
        delete m_pDDraw;
        m_pDDraw = nullptr;
        return kDisplayNoDirectDraw;
    }
    return 0;
}

int H_CDisplay::InitDDraw(H_CPoint size, platform::Presenter* window, uint32_t bitDepth)
{
    if (!m_pDDraw)
    {
        int result = CreateDDraw();
        if (result != 0) return result;
    }
    if (!window) return kDisplayNoMode;
    if (!m_pDDraw->SetCooperativeLevel(window, DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE)) return kDisplayNoMode;
    if (!m_pDDraw->SetDisplayMode(size.x, size.y, bitDepth, true)) return kDisplayNoMode;
    bool surfaces = m_pDDraw->CreateBltSurfaces(size.x, size.y, m_surface);
    m_rcDisplay = H_CRect{0, 0, size.x, size.y};
    if (!surfaces) return kDisplayNoSurfaces;
    LogLine(LOG_INFO, "Color Depth : %d", m_pDDraw ? static_cast<int>(m_pDDraw->GetBitDepth()) : -1);
    return 0;
}

bool H_CDisplay::IsBitDepthAvailable(platform::Presenter* window, uint32_t bitDepth)
{
    if (!m_pDDraw && CreateDDraw() != 0) return false;
    return m_pDDraw->IsBitDepthAvailable(window, DDSCL_FULLSCREEN | DDSCL_EXCLUSIVE, bitDepth);
}

bool H_CDisplay::Blt(H_CRTWexel* wexel, const H_CRect& rect)
{
    // The scene draws through the application object's current scene; the object itself is
    // the frame's and needs nothing more here.
    (void)wexel;
    if (IsRectEmpty(rect) || !m_pDDraw)
    {
        LogLine(LOG_ERROR, "H_CDisplay::Blt - got empty rect");
        return false;
    }
    H_CRect area;
    IntersectRect(area, rect, m_surface.m_rcClip);
    if (!m_pDDraw->LockOffScreen(m_surface))
    {
        if (!s_bLockFailureLogged)
        {
            s_bLockFailureLogged = true;
            LogLine(LOG_ERROR, "H_CDisplay::Blt  - Failed to lock surface");
        }
        return false;
    }
    IntersectRect(area, area, m_rcDisplay);
    int drawn = DrawScene(this, area, kTopDownTreeMode);
    if (!m_pDDraw->UnlockOffScreenSurface(m_surface))
    {
        LogLine(LOG_ERROR, "H_CDisplay::Blt - Failed to unlock surface");
        return false;
    }
    if (!drawn) return false;
    if (IsRectEmpty(area))
    {
        LogLine(LOG_ERROR, "H_CDisplay::BltFast - got empty rect");
        return false;
    }
    return m_pDDraw->BltFast(area);
}

bool H_CDisplay::DrawDib(H_CDib* dib, H_CRect& dest, const H_CRect& source, H_CPoint offset, int mode,
                         const H_CDibDrawParams* params)
{
    if (!dib) return false;
    if (mode != DIB_DRAW_KEYED || !UseHardwareTransparentBlt || !m_pDDraw)
        return dib->Draw(m_surface, dest, source, offset, mode, params);

    // The bitmap is copied whole into the foreground; the device's keyed copy then leaves the
    // background under its key pixels.
    m_surface.m_pTarget = m_surface.m_pForeground;
    bool result = false;
    if (dib->Draw(m_surface, dest, source, offset, mode, params) &&
        m_pDDraw->UnlockOffScreenSurface(m_surface))
    {
        result = m_pDDraw->TransOffscreenBltFast(dest);
        m_pDDraw->LockOffScreen(m_surface);
    }
    m_surface.m_pTarget = m_surface.m_pBackground;
    return result;
}

bool H_CDisplay::ReduceDrawDib(H_CDib* dib, const H_CZoomScaler& zoom, H_CRect& dest, const H_CRect& source,
                               H_CPoint offset, int mode, bool reducedSource, const H_CDibDrawParams* params)
{
    if (!dib) return false;
    if (mode != DIB_DRAW_KEYED || !UseHardwareTransparentBlt || !m_pDDraw)
        return dib->ReduceDraw(zoom, m_surface, dest, source, offset, mode, params, reducedSource);

    m_surface.m_pTarget = m_surface.m_pForeground;
    bool result = false;
    if (dib->ReduceDraw(zoom, m_surface, dest, source, offset, mode, params, reducedSource) &&
        m_pDDraw->UnlockOffScreenSurface(m_surface))
    {
        H_CRect reduced = dest;
        zoom.ShrinkRect(reduced);
        // A shrunk rectangle is kept at least one pixel wide, which may reach past the edge.
        IntersectRect(reduced, reduced, m_surface.m_rcClip);
        result = m_pDDraw->TransOffscreenBltFast(reduced);
        m_pDDraw->LockOffScreen(m_surface);
    }
    m_surface.m_pTarget = m_surface.m_pBackground;
    return result;
}

int32_t H_CDisplay::AlphaFillRect(int alpha, const H_CRect& rect, uint32_t color)
{
    H_CRect area;
    if (!IntersectRect(area, rect, H_CRect{0, 0, m_surface.m_iWidth, m_surface.m_iHeight})) return 0;
    if (!m_surface.m_pBackground || m_surface.m_iBytesPerPixel < 3) return 0;

    const int blue = static_cast<int>((color >> 16) & 0xFF);
    const int green = static_cast<int>((color >> 8) & 0xFF);
    const int red = static_cast<int>(color & 0xFF);
    if (alpha >= 255 && m_pDDraw && !m_bGdiMode)
    {
        // Filled in pixel byte order, blue lowest, as the blend below writes.
        uint32_t pixel = static_cast<uint32_t>(blue) | static_cast<uint32_t>(green) << 8 |
                         static_cast<uint32_t>(red) << 16;
        if (!m_pDDraw->UnlockOffScreenSurface(m_surface)) return 0;
        int32_t result = m_pDDraw->ColorFill(area, pixel);
        m_pDDraw->LockOffScreen(m_surface);
        return result;
    }

    const int channel[3] = {blue, green, red};
    for (int32_t y = area.top; y < area.bottom; ++y)
    {
        // The GDI buffer's rows run bottom-up; the rectangle is in picture rows from the top.
        int32_t row = m_bGdiMode ? m_surface.m_iHeight - 1 - y : y;
        uint8_t* pixel = m_surface.m_pBackground + static_cast<ptrdiff_t>(row) * m_surface.m_iPitch +
                         static_cast<ptrdiff_t>(area.left) * m_surface.m_iBytesPerPixel;
        for (int32_t x = area.left; x < area.right; ++x, pixel += m_surface.m_iBytesPerPixel)
        {
            for (int i = 0; i < 3; ++i)
            {
                if (alpha >= 255)
                {
                    pixel[i] = static_cast<uint8_t>(channel[i]);
                    continue;
                }
                int d = pixel[i];
                int q = ((channel[i] - d) * alpha + 127) / 255;
                pixel[i] = static_cast<uint8_t>(d + q);
            }
        }
    }
    return 0;
}

bool H_CDisplay::CreateDebugDibSection(const H_CBitmapHeader* info, platform::Presenter* window,
                                       H_CPoint origin)
{
    if (!window)
    {
        delete m_pDibSection;
        m_pDibSection = nullptr;
        LogLine(LOG_INFO, "Creating DIB Section for debug draw mode.");
        return false;
    }
    if (m_pDibSection) return true;
    auto* section = new H_CDibSection;
    if (!section->CreateDibSection(window, info, &m_surface))
    {
        delete section;
        return false;
    }
    m_pDibSection = section;
    m_pDibSection->SetOrigin(origin.x, origin.y);
    m_rcDisplay = m_pDibSection->GetDestRect();
    m_bGdiMode = true;
    LogLine(LOG_INFO, "Creating DIB Section for debug draw mode.");
    return true;
}

bool H_CDisplay::PaintDebugDib(const H_CRect& rect, H_CRTWexel* wexel, platform::Presenter* window)
{
    (void)wexel;
    if (!window || IsRectEmpty(rect) || !m_pDibSection) return false;
    // The rectangle is in the section's own coordinates, which is what the toolkit draws in; the
    // display rectangle sits at the section's origin on the window, so it is cut to the section's
    // size instead, or a centred section would never paint its left and top.
    const H_CRect own{0, 0, m_rcDisplay.right - m_rcDisplay.left, m_rcDisplay.bottom - m_rcDisplay.top};
    H_CRect area;
    IntersectRect(area, rect, own);
    DrawScene(this, area, kBottomUpTreeMode);
    m_pDibSection->Draw(window, area);
    return true;
}
