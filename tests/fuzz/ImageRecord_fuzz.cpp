// Fuzz target: arbitrary bytes as one image record (raw, trimmed or JPEG), loaded by the bitmap,
// then every reader of its pixels and every draw mode run over it, saved and loaded back. Nothing may crash
// or touch a byte outside the pixels; what loads must agree with its own sizes and survive a round trip.
#include "Source/RunTime/runtime/ZoomScaler.h"
#include "Source/addraw/SurfaceStruct.h"
#include "Source/dib/Dib.h"
#include "platform/File.h"
#include "tests/fuzz/DiscardLogger.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace
{

void check(bool condition)
{
    if (!condition) std::abort();
}

void readEverything(const H_CDib& dib)
{
    int32_t width = 0, height = 0;
    uint32_t imageSize = 0, bits = 0;
    dib.GetInfo(width, height, imageSize, bits);
    check(width >= 1 && width <= kDibMaxSide && height >= 1 && height <= kDibMaxSide);
    check(bits == 8 || bits == 16 || bits == 24 || bits == 32);
    const int32_t w = dib.GetWidth(), h = dib.GetHeight();
    // Corners, the middle and just outside, in full-image coordinates.
    const int32_t xs[] = {-1, 0, w / 2, w - 1, w}, ys[] = {-1, 0, h / 2, h - 1, h};
    for (int32_t x : xs)
        for (int32_t y : ys)
        {
            uint32_t colour = 0;
            (void)dib.IsOpaqueAt(x, y);
            (void)dib.GetPixel(x, y, colour);
        }
    uint32_t average = 0;
    (void)dib.GetAverageColor(average, H_CRect{-5, -5, w + 5, h + 5});
    const H_CRect trim = dib.CalcTrimRect();
    check(trim.left >= 0 && trim.top >= 0 && trim.right <= w && trim.bottom <= h);
}

// Every mode onto small surfaces exactly the size of their buffers, at full size and reduced,
// from the image's origin and from a point inside it: no write may leave the buffer.
void drawEverything(H_CDib& dib)
{
    for (int32_t bpp : {3, 4})
    {
        constexpr int32_t kWidth = 37, kHeight = 23;
        std::vector<uint8_t> pixels((size_t)kWidth * kHeight * bpp, 0x5A);
        H_CSurfaceStruct surface;
        surface.m_pTarget = surface.m_pBackground = pixels.data();
        surface.m_iWidth = kWidth;
        surface.m_iHeight = kHeight;
        surface.m_rcClip = H_CRect{0, 0, kWidth, kHeight};
        surface.m_iPitch = kWidth * bpp;
        surface.m_iBytesPerPixel = bpp;
        const H_CDibDrawParams params{0x00804020, 0x00102030, 128};
        const H_CRect sources[] = {
            H_CRect{0, 0, dib.GetWidth(), dib.GetHeight()},
            H_CRect{dib.GetWidth() / 2, dib.GetHeight() / 3, dib.GetWidth(), dib.GetHeight()}};
        H_CZoomScaler zoom;
        zoom.SetFactor(2);
        for (int mode = 0; mode <= 12; ++mode)
            for (const H_CRect& source : sources)
            {
                H_CRect dest{-3, 2, -3 + (source.right - source.left), 2 + (source.bottom - source.top)};
                (void)dib.Draw(surface, dest, source, H_CPoint{1, 1}, mode, &params);
                for (bool reduced : {false, true})
                {
                    H_CRect full{5, -4, 5 + (source.right - source.left), -4 + (source.bottom - source.top)};
                    (void)dib.ReduceDraw(zoom, surface, full, source, H_CPoint{0, 0}, mode, &params, reduced);
                }
            }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static DiscardLogger logger;
    theLogger = &logger;

    platform::MemFile file(std::vector<uint8_t>(data, data + size));
    H_CDib dib;
    if (!dib.Load(&file)) return 0;
    readEverything(dib);
    drawEverything(dib);

    // What loaded saves, at its own depth, and loads back to the same size.
    int32_t width = 0, height = 0;
    uint32_t imageSize = 0, bits = 0;
    dib.GetInfo(width, height, imageSize, bits);
    platform::MemFile saved;
    check(dib.Save(&saved, bits, true));
    saved.seek(0, platform::File::begin);
    H_CDib again;
    check(again.Load(&saved));
    check(again.GetWidth() == dib.GetWidth() && again.GetHeight() == dib.GetHeight());
    readEverything(again);

    if (bits == 24 && again.ConvertDepth(4)) readEverything(again);
    return 0;
}
