// Every screen of the toolkit demonstration set in the viewer's frame on a real X server, reached as
// the viewer's README tells a person: by the first screen's buttons with the mouse, and back by each
// screen's Home button; each screen's look captured from the window with xwd equals the back buffer
// the frame drew, pixel for pixel, and is kept as a PNG file for a person to judge. Runs where
// VELMARCH_VIDEO_DRIVER names SDL's x11 driver (the test list starts it under xvfb-run) and xwd is
// there; skipped otherwise.
#include "tests/tools/ViewerPulse.h"

#include "Source/RunTime/runtime/Group.h"
#include "Source/RunTime/runtime/Scene.h"
#include "tests/support/SdlEvents.h"
#include "tests/support/WindowCapture.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace
{

int16_t Shown(ViewerFrame& frame)
{
    auto* screen = dynamic_cast<H_CRTGroup*>(frame.GetScene().GetCurrentScreen());
    return screen ? screen->ResID : -1;
}

// A press and a release in the middle of the widget of the id on the screen shown, the pointer
// moved there first, as a person clicks.
void ClickOn(PulsedViewerFrame& frame, int16_t resId)
{
    auto* screen = dynamic_cast<H_CRTGroup*>(frame.GetScene().GetCurrentScreen());
    ASSERT_NE(screen, nullptr);
    H_CRunTimeWexel* widget = screen->GetChildren().FindChild(resId);
    ASSERT_NE(widget, nullptr) << resId;
    const H_CRect r = widget->GetRect();
    const uint32_t window = frame.GetWindow().windowId();
    std::string why;
    for (uint32_t type : {SDL_MOUSEMOTION, SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP})
        ASSERT_TRUE(sdlevents::PushMouse(window, type, (r.left + r.right) / 2, (r.top + r.bottom) / 2, &why))
            << why;
    frame.PumpAndPulse();
}

TEST(ScreenLooks, EveryScreenReachedByItsButtonOnTheWindowEqualsTheBackBuffer)
{
    const char* driver = std::getenv("VELMARCH_VIDEO_DRIVER");
    if (!driver || std::string(driver) != "x11" || !std::getenv("DISPLAY"))
        GTEST_SKIP() << "needs SDL's x11 driver on an X server";
    if (!HasProgram("xwd")) GTEST_SKIP() << "xwd is missing";
    ViewerTestSetting setting("x11");
    {
        const std::string title = "screen looks";
        PulsedViewerFrame frame;
        ASSERT_EQ(frame.Create(std::string(VELMARCH_GAME_DIR) + "/toolkitdemo.WEX", title, 1), 1);
        ASSERT_EQ(Shown(frame), 900);

        struct Way
        {
            int16_t button; // on the first screen
            int16_t screen;
            int16_t home; // the screen's Home button
            const char* png;
        };
        const Way ways[] = {
            {0, 900, 0, "screen_images_window.png"},      {940, 1000, 1090, "screen_containers_window.png"},
            {941, 1200, 1290, "screen_texts_window.png"}, {942, 1300, 1390, "screen_buttons_window.png"},
            {943, 1400, 1490, "screen_lists_window.png"}, {944, 1500, 1590, "screen_labels_window.png"},
            {945, 1100, 1190, "screen_dialog_window.png"}};
        for (const Way& way : ways)
        {
            SCOPED_TRACE(way.png);
            if (way.button) ClickOn(frame, way.button);
            ASSERT_EQ(Shown(frame), way.screen);
            // A few pulses more, so that everything that changed has been drawn and shown.
            for (int i = 0; i < 4; ++i)
                frame.PumpAndPulse();
            frame.ExpectWindowEqualsBackBuffer(title, way.png);
            if (!way.home) continue;
            ClickOn(frame, way.home);
            EXPECT_EQ(Shown(frame), 900);
        }
    }
}

} // namespace
