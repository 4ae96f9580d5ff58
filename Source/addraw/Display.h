// The drawing target every widget's Draw receives. It owns the device wrapper, keeps the locked
// surface, and offers widgets three draws: a bitmap, a bitmap at a reduced zoom, and a colour
// blended over a rectangle. The frame calls Blt once per dirty rectangle: lock, let the current
// scene draw into the off-screen surface, unlock, present. All pixel work is ours; the device only
// presents, colour-fills and, with hardware transparency, makes the keyed copies.
//
// Without the device (the UI data file asks for the GDI mode) the display draws into a bottom-up
// buffer that is shown on paint.
//
// User-interface thread only.
#pragma once

#include "Source/RunTime/runtime/Geometry.h"
#include "Source/addraw/SurfaceStruct.h"

#include <cstdint>

namespace platform
{
class Presenter;
}
class H_CDDraw;
class H_CDib;
class H_CDibSection;
class H_CRTWexel;
class H_CZoomScaler;
struct H_CBitmapHeader;
struct H_CDibDrawParams;

// The set-up's failure codes.
constexpr int kDisplayNoDirectDraw = -200;
constexpr int kDisplayNoMode = -300;
constexpr int kDisplayNoSurfaces = -301;

class H_CDisplay
{
public:
    H_CDisplay() = default;
    virtual ~H_CDisplay();
    H_CDisplay(const H_CDisplay&) = delete;
    H_CDisplay& operator=(const H_CDisplay&) = delete;

    // 0, or -200 when a wrapper exists already (it stays) or cannot be made.
    int CreateDDraw();
    // Full-screen set-up on the window: 0, -200, -300 or -301.
    int InitDDraw(H_CPoint size, platform::Presenter* window, uint32_t bitDepth);
    bool IsBitDepthAvailable(platform::Presenter* window, uint32_t bitDepth);

    // Draws the rectangle through the current scene and presents it.
    bool Blt(H_CRTWexel* wexel, const H_CRect& rect);
    bool DrawDib(H_CDib* dib, H_CRect& dest, const H_CRect& source, H_CPoint offset, int mode,
                 const H_CDibDrawParams* params);
    bool ReduceDrawDib(H_CDib* dib, const H_CZoomScaler& zoom, H_CRect& dest, const H_CRect& source,
                       H_CPoint offset, int mode, bool reducedSource, const H_CDibDrawParams* params);
    // Colour with red in the low byte; alpha 255 fills. 0, or the fill's result.
    int32_t AlphaFillRect(int alpha, const H_CRect& rect, uint32_t color);

    // The GDI mode: the bottom-up buffer on the window with its top-left at origin.
    bool CreateDebugDibSection(const H_CBitmapHeader* info, platform::Presenter* window, H_CPoint origin);
    bool PaintDebugDib(const H_CRect& rect, H_CRTWexel* wexel, platform::Presenter* window);

    H_CSurfaceStruct& GetSurface() { return m_surface; }
    bool IsGdiMode() const { return m_bGdiMode; }
    H_CDDraw* GetDDraw() const { return m_pDDraw; }
    H_CDibSection* GetDibSection() const { return m_pDibSection; }
    const H_CRect& GetDisplayRect() const { return m_rcDisplay; }

private:
    H_CSurfaceStruct m_surface;
    bool m_bGdiMode = false;
    H_CDibSection* m_pDibSection = nullptr;
    H_CDDraw* m_pDDraw = nullptr;
    H_CRect m_rcDisplay{0, 0, 0, 0};
};
