// Drawing a bitmap onto a locked surface in its draw modes, at full size and reduced by the zoom
// factor. A draw first becomes a walk: the first image and surface pixels and the steps to the
// next ones, cut so that every pixel it touches lies inside the surface and inside the stored
// pixels (callers clip, but a rectangle from a data file need not fit its image or the screen).
// Each mode then runs a loop of its own over the walk, the pixel size fixed at compile time where
// it matters, so the per-pixel work makes no calls and tests no mode.
#include "Source/dib/Dib.h"

#include "Source/RunTime/runtime/Scene.h"
#include "Source/RunTime/runtime/Wexel.h"
#include "Source/RunTime/runtime/ZoomScaler.h"
#include "Source/addraw/DisplaySwitches.h"
#include "Source/addraw/SurfaceStruct.h"
#include "Source/dib/DibList.h"
#include "lib/Logger.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <type_traits>

namespace
{

// A draw in pixels: the destination's top-left on the surface (rows counted from the top whichever
// way the surface runs), its size, and the stored image pixel for that corner.
struct Plan
{
    int64_t dstX, dstY;
    int64_t width, height;
    int64_t srcX, srcY; // stored pixels, rows counted from the top
    int64_t step;       // image pixels per destination pixel, both ways
    bool bottomUp;      // the surface's row 0 is its bottom row
};

// The same as addresses: first pixels and the byte steps to the next row and the next pixel.
struct Walk
{
    const uint8_t* src;
    ptrdiff_t srcRow;
    ptrdiff_t srcPixel;
    uint8_t* dst;
    ptrdiff_t dstRow;
    ptrdiff_t dstPixel;
    int32_t width, height;
};

int64_t CeilDiv(int64_t value, int64_t divisor)
{
    return value >= 0 ? (value + divisor - 1) / divisor : -(-value / divisor);
}

int64_t PosMod(int64_t value, int64_t divisor)
{
    int64_t rest = value % divisor;
    return rest < 0 ? rest + divisor : rest;
}

// Cuts one axis: the destination pixels dst .. dst + count - 1 to 0 .. dstLimit - 1, and the image
// pixels src, src + step, ... that they read to 0 .. srcLimit - 1. Both move by the same count.
void CutAxis(int64_t& dst, int64_t& count, int64_t& src, int64_t step, int64_t dstLimit, int64_t srcLimit)
{
    int64_t skip = std::max<int64_t>({0, -dst, CeilDiv(-src, step)});
    dst += skip;
    src += skip * step;
    count = std::min(count - skip, dstLimit - dst);
    count = src < srcLimit ? std::min(count, (srcLimit - 1 - src) / step + 1) : 0;
}

Walk MakeWalk(const uint8_t* bits, int32_t storedHeight, uint32_t stride, int bpp, const Plan& plan,
              const H_CSurfaceStruct& surface)
{
    ptrdiff_t pitch = surface.m_iPitch;
    int64_t row = plan.bottomUp ? surface.m_iHeight - 1 - plan.dstY : plan.dstY;
    Walk walk;
    walk.src = bits + (storedHeight - 1 - plan.srcY) * (ptrdiff_t)stride + plan.srcX * bpp;
    walk.srcRow = -(ptrdiff_t)(plan.step * stride); // stored rows run bottom-up
    walk.srcPixel = (ptrdiff_t)(plan.step * bpp);
    walk.dst = surface.m_pTarget + row * pitch + plan.dstX * surface.m_iBytesPerPixel;
    walk.dstRow = plan.bottomUp ? -pitch : pitch;
    walk.dstPixel = surface.m_iBytesPerPixel;
    walk.width = (int32_t)plan.width;
    walk.height = (int32_t)plan.height;
    return walk;
}

template <int Bpp> [[gnu::always_inline]] inline bool IsKeyPixel(const uint8_t* p)
{
    if constexpr (Bpp == 4) return p[0] == 255 && p[1] == 0 && p[2] == 255 && p[3] == 0;
    if constexpr (Bpp == 3) return p[0] == 255 && p[1] == 0 && p[2] == 255;
    return p[0] == 0;
}

// d + (((s - d) x a + 127) >> 8), signed, kept to 8 bits.
[[gnu::always_inline]] inline uint8_t Blend(int d, int s, int a)
{
    return (uint8_t)(d + (((s - d) * a + 127) >> 8));
}

// The alpha a mask value gives under an overall alpha.
[[gnu::always_inline]] inline int EffectiveAlpha(int m, int alpha)
{
    return alpha == 255 ? m : (int)DibDivide255((uint32_t)(m * alpha + 127));
}

// Colour value (red in the low byte) as pixel bytes blue, green, red.
void ColorBytes(uint32_t color, int out[3])
{
    out[0] = (int)(color >> 16 & 0xFF);
    out[1] = (int)(color >> 8 & 0xFF);
    out[2] = (int)(color & 0xFF);
}

template <typename Fn> void WithBpp(int bpp, Fn&& fn)
{
    switch (bpp)
    {
    case 1:
        fn(std::integral_constant<int, 1>{});
        break;
    case 2:
        fn(std::integral_constant<int, 2>{});
        break;
    case 3:
        fn(std::integral_constant<int, 3>{});
        break;
    default:
        fn(std::integral_constant<int, 4>{});
        break;
    }
}

// Opaque: the image's bytes of each pixel; whole rows where pixels are consecutive and the same size.
template <int Bpp> void CopyLoop(const Walk& w)
{
    bool wholeRows = w.srcPixel == Bpp && w.dstPixel == Bpp;
    for (int32_t r = 0; r < w.height; ++r)
    {
        const uint8_t* s = w.src + r * w.srcRow;
        uint8_t* d = w.dst + r * w.dstRow;
        if (wholeRows)
        {
            std::memcpy(d, s, (size_t)w.width * Bpp);
            continue;
        }
        for (int32_t x = 0; x < w.width; ++x)
            for (int i = 0; i < Bpp; ++i)
                d[x * w.dstPixel + i] = s[x * w.srcPixel + i];
    }
}

template <int Bpp> void KeyedLoop(const Walk& w)
{
    for (int32_t r = 0; r < w.height; ++r)
    {
        const uint8_t* s = w.src + r * w.srcRow;
        uint8_t* d = w.dst + r * w.dstRow;
        for (int32_t x = 0; x < w.width; ++x)
        {
            const uint8_t* sp = s + x * w.srcPixel;
            if (IsKeyPixel<Bpp>(sp)) continue;
            uint8_t* dp = d + x * w.dstPixel;
            for (int i = 0; i < Bpp; ++i)
                dp[i] = sp[i];
        }
    }
}

template <int Bpp, bool SkipKey> void AlphaLoop(const Walk& w, int a)
{
    for (int32_t r = 0; r < w.height; ++r)
    {
        const uint8_t* s = w.src + r * w.srcRow;
        uint8_t* d = w.dst + r * w.dstRow;
        for (int32_t x = 0; x < w.width; ++x)
        {
            const uint8_t* sp = s + x * w.srcPixel;
            if (SkipKey && IsKeyPixel<Bpp>(sp)) continue;
            uint8_t* dp = d + x * w.dstPixel;
            for (int i = 0; i < 3; ++i)
                dp[i] = Blend(dp[i], sp[i], a);
        }
    }
}

template <int Bpp> void MaskedLoop(const Walk& w, const Walk& mask, int alpha)
{
    for (int32_t r = 0; r < w.height; ++r)
    {
        const uint8_t* s = w.src + r * w.srcRow;
        const uint8_t* m = mask.src + r * mask.srcRow;
        uint8_t* d = w.dst + r * w.dstRow;
        for (int32_t x = 0; x < w.width; ++x)
        {
            int value = m[x * mask.srcPixel];
            if (value == 0) continue;
            int e = EffectiveAlpha(value, alpha);
            const uint8_t* sp = s + x * w.srcPixel;
            uint8_t* dp = d + x * w.dstPixel;
            if (e == 255)
                for (int i = 0; i < Bpp; ++i)
                    dp[i] = sp[i];
            else
                for (int i = 0; i < 3; ++i)
                    dp[i] = Blend(dp[i], sp[i], e);
        }
    }
}

// The image is the mask and each mask value moves the pixel towards the colour: from the surface
// pixel itself (mode 10), or from a second colour, overwriting the pixel (mode 11, Ramp).
template <bool Ramp> void MaskLoop(const Walk& w, uint32_t color, uint32_t rampFrom, int alpha)
{
    int c[3], from[3];
    ColorBytes(color, c);
    ColorBytes(rampFrom, from);
    for (int32_t r = 0; r < w.height; ++r)
    {
        const uint8_t* m = w.src + r * w.srcRow;
        uint8_t* d = w.dst + r * w.dstRow;
        for (int32_t x = 0; x < w.width; ++x)
        {
            int e = EffectiveAlpha(m[x * w.srcPixel], alpha);
            // Nothing of the colour reaches the pixel: it stays as it is (a glyph's strip is mostly
            // such pixels). The ramp's other end still does.
            if (!Ramp && e == 0) continue;
            uint8_t* dp = d + x * w.dstPixel;
            if (e == 255)
                for (int i = 0; i < 3; ++i)
                    dp[i] = (uint8_t)c[i];
            else
                for (int i = 0; i < 3; ++i)
                    dp[i] = Blend(Ramp ? from[i] : dp[i], c[i], e);
        }
    }
}

bool IsBottomUpMode(int mode)
{
    return mode == DIB_DRAW_COPY_BOTTOM_UP || mode == DIB_DRAW_NONE_BOTTOM_UP ||
           mode == DIB_DRAW_KEYED_BOTTOM_UP;
}

// The modes that sample a full-size image when drawing reduced; the others read consecutive pixels.
bool IsSampledMode(int mode)
{
    return mode < DIB_DRAW_ALPHA || mode > DIB_DRAW_MASK_RAMP;
}

// Mode 9's mask: an image of the current scene's image list.
const H_CDib* FindSceneMask(uint32_t index)
{
    if ((int32_t)index == -1) return nullptr;
    H_CRTScene* scene = H_CRTWexel::GetCurrentScene();
    H_CDibList* list = scene ? scene->GetDibList() : nullptr;
    return list ? list->GetDib((int32_t)index) : nullptr;
}

// Refuses what cannot be drawn, and for a trimmed image moves each side of the destination by as
// much as the same side of the source moved to fit the trim rectangle (grown by the zoom for a
// reduced source). The stored pixel for the destination's top-left comes out in pixelX, pixelY.
bool StartDraw(const H_CDib& dib, const H_CSurfaceStruct& surface, H_CRect& dest, const H_CRect& source,
               H_CPoint offset, const H_CZoomScaler* grow, int64_t& pixelX, int64_t& pixelY)
{
    if (!dib.m_pBits || !surface.m_pTarget || surface.m_iBytesPerPixel < dib.m_format.bpp ||
        dest.right < dest.left || dest.bottom < dest.top)
        return false;
    int64_t left = (int64_t)source.left + offset.x, top = (int64_t)source.top + offset.y;
    int64_t right = (int64_t)source.right + offset.x, bottom = (int64_t)source.bottom + offset.y;
    if (!dib.m_format.storedTrimmed)
    {
        pixelX = left;
        pixelY = top;
        return true;
    }
    const H_CRect& trim = dib.m_rcTrim;
    int64_t cutLeft = std::max<int64_t>(left, trim.left), cutTop = std::max<int64_t>(top, trim.top);
    int64_t cutRight = std::min<int64_t>(right, trim.right),
            cutBottom = std::min<int64_t>(bottom, trim.bottom);
    if (cutRight <= cutLeft || cutBottom <= cutTop)
    {
        dest = H_CRect{0, 0, 0, 0};
        return false;
    }
    H_CPoint leftTop{(int32_t)(cutLeft - left), (int32_t)(cutTop - top)};
    H_CPoint rightBottom{(int32_t)(cutRight - right), (int32_t)(cutBottom - bottom)};
    if (grow)
    {
        grow->GrowPoint(leftTop);
        grow->GrowPoint(rightBottom);
    }
    dest.left = (int32_t)(dest.left + (int64_t)leftTop.x);
    dest.top = (int32_t)(dest.top + (int64_t)leftTop.y);
    dest.right = (int32_t)(dest.right + (int64_t)rightBottom.x);
    dest.bottom = (int32_t)(dest.bottom + (int64_t)rightBottom.y);
    pixelX = cutLeft - trim.left;
    pixelY = cutTop - trim.top;
    return true;
}

// The mode step. True once reached, whatever the mode draws.
bool DrawPlan(const H_CDib& dib, const H_CSurfaceStruct& surface, Plan plan, int mode,
              const H_CDibDrawParams* params)
{
    if (mode == DIB_DRAW_NONE || mode == DIB_DRAW_NONE_BOTTOM_UP) return true;
    CutAxis(plan.dstX, plan.width, plan.srcX, plan.step, surface.m_iWidth, dib.m_iWidth);
    CutAxis(plan.dstY, plan.height, plan.srcY, plan.step, surface.m_iHeight, dib.m_iHeight);
    if (plan.width <= 0 || plan.height <= 0) return true;
    int bpp = dib.m_format.bpp;
    Walk walk = MakeWalk(dib.m_pBits, dib.m_iHeight, dib.m_dwStride, bpp, plan, surface);
    auto copy = [&](auto b) { CopyLoop<decltype(b)::value>(walk); };
    auto keyed = [&](auto b) { KeyedLoop<decltype(b)::value>(walk); };

    switch (mode)
    {
    case DIB_DRAW_KEYED:
        // With hardware transparency the display keys the copy itself.
        WithBpp(bpp,
                [&](auto b)
                {
                    if (UseHardwareTransparentBlt)
                        copy(b);
                    else
                        keyed(b);
                });
        return true;
    case DIB_DRAW_KEYED_BOTTOM_UP:
        WithBpp(bpp, keyed);
        return true;
    case DIB_DRAW_ALPHA:
    case DIB_DRAW_KEYED_ALPHA:
    case DIB_DRAW_MASKED:
    case DIB_DRAW_MASK_COLOR:
    case DIB_DRAW_MASK_RAMP:
        break;
    default:
        WithBpp(bpp, copy);
        return true;
    }

    // The blending modes write three bytes of each surface pixel; 7 to 9 also read three of each
    // image pixel.
    bool imageMask = mode == DIB_DRAW_MASK_COLOR || mode == DIB_DRAW_MASK_RAMP;
    if (!params || surface.m_iBytesPerPixel < 3 || (!imageMask && bpp < 3)) return true;
    int alpha = (int)(params->m_dwWord0 & 0xFF);
    int maskAlpha = (int)(params->m_dwWord2 & 0xFF);
    auto run = [&](auto loop)
    {
        if (bpp == 3)
            loop(std::integral_constant<int, 3>{});
        else
            loop(std::integral_constant<int, 4>{});
    };
    switch (mode)
    {
    case DIB_DRAW_ALPHA:
        run([&](auto b) { AlphaLoop<decltype(b)::value, false>(walk, alpha); });
        break;
    case DIB_DRAW_KEYED_ALPHA:
        run([&](auto b) { AlphaLoop<decltype(b)::value, true>(walk, alpha); });
        break;
    case DIB_DRAW_MASKED:
    {
        // The mask is read at the image's own stored coordinates, so it must be the same size.
        const H_CDib* mask = FindSceneMask(params->m_dwWord1);
        if (!mask || !mask->m_pBits || mask->m_format.bpp != 1 || mask->m_iWidth != dib.m_iWidth ||
            mask->m_iHeight != dib.m_iHeight)
            break;
        Walk maskWalk = MakeWalk(mask->m_pBits, mask->m_iHeight, mask->m_dwStride, 1, plan, surface);
        run([&](auto b) { MaskedLoop<decltype(b)::value>(walk, maskWalk, alpha); });
        break;
    }
    case DIB_DRAW_MASK_COLOR:
        MaskLoop<false>(walk, params->m_dwWord0, 0, maskAlpha);
        break;
    default:
        MaskLoop<true>(walk, params->m_dwWord0, params->m_dwWord1, maskAlpha);
        break;
    }
    return true;
}

} // namespace

bool H_CDib::Draw(H_CSurfaceStruct& surface, H_CRect& dest, const H_CRect& source, H_CPoint offset, int mode,
                  const H_CDibDrawParams* params)
{
    int64_t pixelX, pixelY;
    if (!StartDraw(*this, surface, dest, source, offset, nullptr, pixelX, pixelY)) return false;
    Plan plan{dest.left,
              dest.top,
              (int64_t)dest.right - dest.left,
              (int64_t)dest.bottom - dest.top,
              pixelX,
              pixelY,
              1,
              IsBottomUpMode(mode)};
    return DrawPlan(*this, surface, plan, mode, params);
}

bool H_CDib::ReduceDraw(const H_CZoomScaler& zoom, H_CSurfaceStruct& surface, H_CRect& dest,
                        const H_CRect& source, H_CPoint offset, int mode, const H_CDibDrawParams* params,
                        bool reducedSource)
{
    H_CRect reducedRect = source;
    H_CPoint reducedOffset = offset;
    if (reducedSource)
    {
        zoom.ShrinkRect(reducedRect);
        zoom.ShrinkPoint(reducedOffset);
    }
    else
        LogLine(LOG_WARNING, "H_CDib::ReduceDraw drawing zoomed bitmap not pre-zoomed, name %s",
                m_strLabel.c_str());

    // A full-size source moves the full-scale destination by its own pixels; only reduced pixels
    // need growing to full scale.
    int64_t pixelX, pixelY;
    if (!StartDraw(*this, surface, dest, reducedRect, reducedOffset, reducedSource ? &zoom : nullptr, pixelX,
                   pixelY))
        return false;

    int64_t factor = std::max(zoom.GetFactor(), 1);
    bool bottomUp = IsBottomUpMode(mode);
    Plan plan;
    plan.width = ((int64_t)dest.right - dest.left) / factor;
    plan.height = ((int64_t)dest.bottom - dest.top) / factor;
    plan.dstX = CeilDiv(dest.left, factor);
    // A bottom-up surface places the destination by its bottom edge.
    plan.dstY = bottomUp ? surface.m_iHeight - ((int64_t)surface.m_iHeight * factor - dest.bottom) / factor -
                               plan.height
                         : (int64_t)dest.top / factor;
    plan.srcX = pixelX;
    plan.srcY = pixelY;
    plan.step = !reducedSource && IsSampledMode(mode) ? factor : 1;
    plan.bottomUp = bottomUp;
    if (mode == DIB_DRAW_KEYED_BOTTOM_UP && plan.step > 1)
    {
        // This mode samples the pixels that lie a whole number of steps from the offset.
        int64_t fullX = pixelX + (m_format.storedTrimmed ? m_rcTrim.left : 0);
        int64_t fullY = pixelY + (m_format.storedTrimmed ? m_rcTrim.top : 0);
        plan.srcX += PosMod(offset.x - fullX, factor);
        plan.srcY += PosMod(offset.y - fullY, factor);
    }
    return DrawPlan(*this, surface, plan, mode, params);
}
