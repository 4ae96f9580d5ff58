// The frame that draws through the display device: it chooses the colour depth, sets up the full
// screen, repaints the scene's dirty rectangles after each pulse and reports the drawing rate to
// the scene once a second. A data file whose header asks for no display device is drawn in the
// base's window mode instead.
#pragma once

#include "Source/RunTime/runtime/MainFrame.h"

#include <cstdint>

class H_CMainFrameDX : public H_CMainFrame
{
public:
    H_CMainFrameDX();
    ~H_CMainFrameDX() override;

    int UsesDirectDraw() override { return m_bUsesDirectDraw; }
    // 0 when the display runs; -1 for a depth below 8; -200, -300 or -301 from the display;
    // 1 when the window drawing mode could not be set up.
    int InitDisplay() override;
    // Paints the current scene's dirty rectangles and empties its list: the last paint's answer,
    // 0 for an empty list, when stopped, without a scene or inside another walk.
    int DrawWexel() override;
    int Paint(H_CRect rect) override;
    int PreCreateWindow(H_CCreateParams& params) override;
    // Asks the scene for its sound manager; TRUE.
    int InitSound(H_CRTScene* scene);

    // The depth the display runs at once InitDisplay succeeded with the device; 0 before, and in
    // the window drawing mode.
    int32_t GetDisplayDepth() const { return m_iDisplayDepth; }

protected:
    int OnCreate() override;

    int32_t m_bUsesDirectDraw = 1;
    int32_t m_iLastReportSecond = 0;
    int32_t m_iFramesSinceReport = 0;
    uint32_t m_uLastReportTick = 0;
    int32_t m_iDisplayDepth = 0;

private:
    bool m_bInWalk = false;
    // The first failed paint is logged whatever the clock says.
    bool m_bPaintErrorLogged = false;
    uint32_t m_uLastPaintErrorTick = 0;
};
