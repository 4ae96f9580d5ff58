// The colour frame: its payload, its two mask modes and its two drawing passes, the shadow first
// in black at the shadow offset, then the mask in its colours.
#include "Source/RunTime/runtime/ColorFrame.h"

#include "Source/RunTime/runtime/ZoomScaler.h"
#include "Source/addraw/Display.h"
#include "Source/dib/Dib.h"
#include "lib/ByteOrder.h"
#include "platform/File.h"

#include <algorithm>
#include <cstdlib>
#include <limits>

namespace
{
// The offset comes from the file: held to the largest image side, beyond which a shadow lies
// wholly apart from its image anyway, so that no rectangle arithmetic can overflow.
constexpr int32_t kMaxShadowOffset = 8192;

// The word is read as signed, so 0xFFFFFFFE is -2 and puts the shadow to the left or above. A
// stored 100000 comes out as 8192.
int32_t ShadowComponent(const uint8_t* bytes)
{
    return std::clamp(static_cast<int32_t>(GetLE32(bytes)), -kMaxShadowOffset, kMaxShadowOffset);
}

int32_t GrownSize(int32_t size, int32_t shadow)
{
    // Size 100 with a shadow of 3 or -3 gives 103. The sum is made in 64 bits because the size may
    // already be near the 32-bit limit, and the absolute value cannot overflow because the shadow
    // was clamped before it came here.
    const int64_t grown = static_cast<int64_t>(size) + std::abs(shadow);
    return static_cast<int32_t>(std::min<int64_t>(grown, std::numeric_limits<int32_t>::max()));
}
} // namespace

H_CRTColorFrame::H_CRTColorFrame()
{
    WexID = kColorFrameWexID;
}

int H_CRTColorFrame::LoadData(platform::File* file)
{
    int result = H_CRTFrame::LoadData(file);
    // With another id the base result goes back as it is and no colour payload is read from the
    // file.
    if (result != RT_SUCCESS || WexID != kColorFrameWexID) return result;
    uint8_t payload[kColorFramePayloadSize];
    // All twenty bytes are read before a field is set, so a short payload leaves the colours, the
    // ramp flag and the shadow as they were. The base frame's own data has been replaced by then.
    if (!file || file->read(payload, sizeof(payload)) != sizeof(payload)) return RT_SHORT_PAYLOAD;
    // The two colours fill bytes 0 to 5. Bytes 6 and 7 are passed over, and the words for the ramp
    // flag and the shadow start at 8, 12 and 16.
    SetColor1(payload[0], payload[1], payload[2]);
    SetColor2(payload[3], payload[4], payload[5]);
    m_uTwoColors = GetLE32(payload + 8);
    m_ptShadow = H_CPoint{ShadowComponent(payload + 12), ShadowComponent(payload + 16)};
    // The frame's rectangle takes the shadow in.
    m_iWidth = GrownSize(m_iWidth, m_ptShadow.x);
    m_iHeight = GrownSize(m_iHeight, m_ptShadow.y);
    return RT_SUCCESS;
}

// The mode that comes in is overwritten without being read, so the mode a caller hands to Draw or
// DrawOffset has no effect. Any non-zero flag word selects the ramp.
void H_CRTColorFrame::GetDrawMode(int& mode)
{
    mode = m_uTwoColors ? DIB_DRAW_MASK_RAMP : DIB_DRAW_MASK_COLOR;
}

H_CDib* H_CRTColorFrame::GetAltDib()
{
    return GetCurrentDib();
}

uint32_t H_CRTColorFrame::ColorWord(const uint8_t* rgb)
{
    // Red 10, green 20 and blue 30 give 0x1E140A; the top byte stays 0.
    return static_cast<uint32_t>(rgb[0]) | (static_cast<uint32_t>(rgb[1]) << 8) |
           (static_cast<uint32_t>(rgb[2]) << 16);
}

void H_CRTColorFrame::DrawPass(H_CDisplay* surface, H_CDib* dib, H_CRect dest, const H_CRect& source,
                               int mode, uint32_t color1, uint32_t color2, const H_CZoomScaler* scaler)
{
    H_CDibDrawParams params;
    params.m_dwWord0 = color1;
    params.m_dwWord1 = color2;
    // The frame's alpha goes with every pass, so the shadow is drawn with the same value as the
    // image above it.
    params.m_dwWord2 = m_bAlpha;
    DrawThrough(surface, dib, dest, source, mode, scaler, params);
}

int H_CRTColorFrame::Draw(H_CDisplay* surface, const H_CRect& clip, int mode, int flag)
{
    RunDrawGuarded(
        [&]
        {
            H_CDib* dib = GetDrawableDib(false);
            // Leaving here or at the empty rectangle skips ClearDirty, so the frame keeps its
            // dirty state, while Draw still answers RT_SUCCESS.
            if (!dib) return;
            GetDrawMode(mode);
            H_CRect dest, source;
            if (!CalcDrawRects(clip, dest, source)) return;
            if (HasShadow())
            {
                H_CRect shadow = dest;
                OffsetRect(shadow, m_ptShadow.x, m_ptShadow.y);
                // Both words are 0, so the ramp mode paints black from end to end too. This pass
                // has to come before the coloured one, which would otherwise be covered by it.
                DrawPass(surface, dib, shadow, source, mode, 0, 0, nullptr);
            }
            DrawPass(surface, dib, dest, source, mode, ColorWord(m_aColor1),
                     m_uTwoColors ? ColorWord(m_aColor2) : 0, nullptr);
            ClearDirty();
        });
    return RT_SUCCESS;
}

int H_CRTColorFrame::DrawOffset(H_CDisplay* surface, const H_CRect& clip, H_CPoint offset, intptr_t value1,
                                intptr_t value2, intptr_t value3)
{
    // The first value carries the scaler's address, or 0 for drawing without one. The object must
    // stay alive until this call returns.
    const auto* scaler = reinterpret_cast<const H_CZoomScaler*>(value1);
    RunDrawGuarded(
        [&]
        {
            H_CDib* dib = GetDrawableDib(true);
            if (!dib) return;
            int mode = static_cast<int>(value2);
            GetDrawMode(mode);
            if (HasShadow())
            {
                // At full scale, and the clip widened by it, so that the shadow of pixels left
                // and above the clip is drawn too.
                H_CPoint shadow = m_ptShadow;
                if (scaler) scaler->GrowPoint(shadow);
                H_CRect widened = clip;
                // With the clip's left edge at 100 and a shadow of 5, the edge moves to 95: a
                // pixel at 97 lies outside the clip, but its shadow falls at 102, inside it.
                widened.left -= shadow.x;
                widened.top -= shadow.y;
                H_CRect dest, source;
                if (CalcDrawOffsetRects(widened, offset, dest, source))
                {
                    // The shift must be the same scaled offset that moved the clip's edges, or the
                    // shadow would be cut at the wrong place.
                    OffsetRect(dest, shadow.x, shadow.y);
                    DrawPass(surface, dib, dest, source, mode, 0, 0, scaler);
                }
            }
            H_CRect dest, source;
            // The image may miss the clip although its shadow has just been drawn; the frame then
            // stays dirty.
            if (!CalcDrawOffsetRects(clip, offset, dest, source)) return;
            DrawPass(surface, dib, dest, source, mode, ColorWord(m_aColor1),
                     m_uTwoColors ? ColorWord(m_aColor2) : 0, scaler);
            ClearDirty();
        });
    return RT_SUCCESS;
}

int H_CRTColorFrame::CopyTo(H_CRunTimeWexel* target)
{
    int result = H_CRTFrame::CopyTo(target);
    if (result != RT_SUCCESS) return result;
    // A target that is no colour frame gets the base frame's part alone, and the copy still counts
    // as a success.
    if (auto* frame = dynamic_cast<H_CRTColorFrame*>(target))
    {
        frame->SetColor1(m_aColor1[0], m_aColor1[1], m_aColor1[2]);
        frame->SetColor2(m_aColor2[0], m_aColor2[1], m_aColor2[2]);
        frame->m_uTwoColors = m_uTwoColors;
        frame->m_ptShadow = m_ptShadow;
    }
    return RT_SUCCESS;
}

H_CRunTimeWexel* H_CRTColorFrame::Clone()
{
    return CloneAs<H_CRTColorFrame>();
}

void H_CRTColorFrame::Reset()
{
    SetColor1(255, 0, 255);
    m_uTwoColors = 0;
    m_ptShadow = H_CPoint{0, 0};
    // One bit is cleared and the other flags stay, so a frame that is used again keeps them.
    m_uFlags &= ~kFrameTwoImages;
}

void H_CRTColorFrame::SetColor1(uint8_t red, uint8_t green, uint8_t blue)
{
    m_aColor1[0] = red;
    m_aColor1[1] = green;
    m_aColor1[2] = blue;
}

void H_CRTColorFrame::SetColor2(uint8_t red, uint8_t green, uint8_t blue)
{
    m_aColor2[0] = red;
    m_aColor2[1] = green;
    m_aColor2[2] = blue;
}
