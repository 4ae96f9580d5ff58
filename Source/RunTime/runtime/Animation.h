// The toolkit's animation: a sequence of frame objects read from the records behind its own, shown
// one after the other at a fixed number of scene pulses per frame, for ever or for a number of
// loops that a press starts. With a strip count its one frame's image is a vertical strip of
// pictures, stepped through by the frame's source offset. An overlay frame, the first record when
// the payload asks for one, stays hidden until the pointer first passes over it.
#pragma once

#include "Source/RunTime/runtime/RunTimeWexel.h"

#include <cstdint>
#include <vector>

class H_CRTFrame;

constexpr uint32_t kAnimationWexID = 110;
// Seven words: unused, period, loop count, kept word, overlay flag, strip count, unused.
constexpr int kAnimationPayloadSize = 28;

class H_CRTAnimation : public H_CRunTimeWexel
{
public:
    H_CRTAnimation();
    ~H_CRTAnimation() override;

    int Load(platform::File* file, uint8_t* header) override;
    int LoadData(platform::File* file) override;
    int LoadImages() override;
    int UnloadImages() override;
    int DrawOffset(H_CDisplay* surface, const H_CRect& clip, H_CPoint offset, intptr_t value1,
                   intptr_t value2, intptr_t value3) override;
    int Draw(H_CDisplay* surface, const H_CRect& clip, int mode, int flag) override;
    int Pulse() override;
    int LButtonDown(uint32_t flags, H_CPoint point) override;
    int MouseMove(uint32_t flags, H_CPoint point) override;
    // The frame change and the overlay widen the update rectangle beyond the current frame; that
    // is what an invalidation registers.
    H_CRect GetDirtyRect() override;
    // The frames are shown and take presses with the animation.
    void TurnOn() override;
    void TurnOff() override;
    void SetPosition(int32_t x, int32_t y) override;
    int SetRTData() override;

    // The sequence's frames; the overlay is not among them.
    int GetFrameCount() const { return static_cast<int>(m_frames.size()); }
    H_CRTFrame* GetFrame(int index) const;
    H_CRTFrame* GetOverlay() const { return m_pOverlay; }
    int32_t GetCurrentFrame() const { return m_iCurrentFrame; }
    bool IsRunning() const { return m_bRunning != 0; }
    bool IsOverlayShown() const { return m_bOverlayShown != 0; }
    int32_t GetLoopsLeft() const { return m_iLoopsLeft; }
    int32_t GetStripCount() const { return m_iStripCount; }
    int32_t GetStripStep() const { return m_iStripStep; }

private:
    // The steps of one loop: the strip's pictures, else the frame records.
    int32_t StepCount() const;
    // The frame that shows the step: frame 0 for every step of a strip; null for an empty slot.
    H_CRTFrame* FrameForStep(int32_t step) const;
    // Saves the animation's rectangle, takes the frame's, and invalidates the union of the two.
    void TakeFrameRect(H_CRTFrame* frame);
    // A strip's frame shows the picture of the current step.
    void AimStrip(H_CRTFrame* frame);
    template <class DrawFrame> int DrawFrames(DrawFrame&& draw);

    uint32_t m_bRunning = 0;
    uint32_t m_uKept = 0;
    uint32_t m_bFrameChanged = 0;
    uint32_t m_bOverlayShown = 0;
    uint32_t m_bOverlay = 0;
    int32_t m_iCurrentFrame = 0;
    int32_t m_iPeriod = 0;
    int32_t m_iCountdown = 0;
    int32_t m_iLoopCount = 0;
    int32_t m_iLoopsLeft = 0;
    int32_t m_iStripCount = 1;
    int32_t m_iStripStep = 0;
    std::vector<H_CRTFrame*> m_frames; // owned
    H_CRTFrame* m_pOverlay = nullptr;  // owned
    H_CRect m_rcSaved{0, 0, 0, 0};
    // The source offset last given to the strip's frame, so that drawing sets it only when the
    // step changed: setting it redraws the frame.
    H_CPoint m_ptStripOffset{0, 0};
    bool m_bStripAimed = false;
};
