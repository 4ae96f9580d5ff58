// A frame whose image is a mask painted in one colour, or ramped between two, with an optional
// black drop shadow. The text widgets use it for carets and for the glyphs of coloured fonts; the
// scene keeps spare ones in a pool and resets each as it hands it out again.
#pragma once

#include "Source/RunTime/runtime/Frame.h"

#include <cstdint>

constexpr uint32_t kColorFrameWexID = 136;
// The payload behind the frame's payload and hold table.
constexpr int kColorFramePayloadSize = 20;

class H_CRTColorFrame : public H_CRTFrame
{
public:
    H_CRTColorFrame();

    int LoadData(platform::File* file) override;
    int DrawOffset(H_CDisplay* surface, const H_CRect& clip, H_CPoint offset, intptr_t value1,
                   intptr_t value2, intptr_t value3) override;
    int Draw(H_CDisplay* surface, const H_CRect& clip, int mode, int flag) override;
    int CopyTo(H_CRunTimeWexel* target) override;
    H_CRunTimeWexel* Clone() override;
    H_CDib* GetAltDib() override;
    void GetDrawMode(int& mode) override;

    // The colours, the ramp and the shadow as constructed, and one image per frame.
    void Reset();

    // Red, green and blue.
    void SetColor1(uint8_t red, uint8_t green, uint8_t blue);
    void SetColor2(uint8_t red, uint8_t green, uint8_t blue);
    void SetTwoColors(bool on) { m_uTwoColors = on ? 1 : 0; }
    void SetShadowOffset(H_CPoint offset) { m_ptShadow = offset; }
    const uint8_t* GetColor1() const { return m_aColor1; }
    const uint8_t* GetColor2() const { return m_aColor2; }
    bool HasTwoColors() const { return m_uTwoColors != 0; }
    H_CPoint GetShadowOffset() const { return m_ptShadow; }

private:
    // The colour as the mask modes take it: red in the low byte, then green, then blue.
    static uint32_t ColorWord(const uint8_t* rgb);
    // One pass with the words given; reduced through the scaler when it is on.
    void DrawPass(H_CDisplay* surface, H_CDib* dib, H_CRect dest, const H_CRect& source, int mode,
                  uint32_t color1, uint32_t color2, const H_CZoomScaler* scaler);
    bool HasShadow() const { return m_ptShadow.x != 0 || m_ptShadow.y != 0; }

    uint8_t m_aColor1[3] = {255, 0, 255};
    uint8_t m_aColor2[3] = {0, 0, 0};
    uint32_t m_uTwoColors = 0;
    H_CPoint m_ptShadow{0, 0};
};
