// The demonstration set's list screen in the viewer's frame on a real X server, with its first
// list scrolled by the wheel and the combo box opened by a click: the window captured with xwd
// equals the back buffer the frame drew, pixel for pixel, and is kept as a PNG file for a person to
// judge. Runs where VELMARCH_VIDEO_DRIVER names SDL's x11 driver (the test list starts it under
// xvfb-run) and xwd is there; skipped otherwise.
#include "tests/tools/ViewerPulse.h"

#include "Source/RunTime/runtime/ComboBox.h"
#include "Source/RunTime/runtime/Group.h"
#include "Source/RunTime/runtime/ListBox.h"
#include "Source/RunTime/runtime/ScrollBar.h"
#include "Source/RunTime/runtime/TextOut.h"
#include "Source/addraw/DisplaySwitches.h"
#include "app/shell/VaspApp.h"
#include "lib/StringTable.h"
#include "platform/MessageBox.h"
#include "platform/Threads.h"
#include "tests/support/SdlEvents.h"
#include "tests/support/WindowCapture.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace
{

TEST(ListLooks, AScrolledListAndAnOpenComboBoxOnTheWindowEqualTheBackBuffer)
{
    const char* driver = std::getenv("VELMARCH_VIDEO_DRIVER");
    if (!driver || std::string(driver) != "x11" || !std::getenv("DISPLAY"))
        GTEST_SKIP() << "needs SDL's x11 driver on an X server";
    if (!HasProgram("xwd")) GTEST_SKIP() << "xwd is missing";
    ViewerTestSetting setting("x11");
    {
        const std::string title = "list looks";
        PulsedViewerFrame frame;
        frame.SetFirstScreen(4);
        ASSERT_EQ(frame.Create(std::string(VELMARCH_GAME_DIR) + "/toolkitdemo.WEX", title, 1), 1);
        auto* screen = dynamic_cast<H_CRTGroup*>(frame.GetScene().GetCurrentScreen());
        ASSERT_NE(screen, nullptr);
        ASSERT_EQ(screen->ResID, 1400);
        auto* lines = dynamic_cast<H_CRTListBox*>(screen->GetChildren().FindChild(1410));
        auto* combo = dynamic_cast<H_CRTComboBox*>(screen->GetChildren().FindChild(1430));
        ASSERT_NE(lines, nullptr);
        ASSERT_NE(combo, nullptr);
        ASSERT_NE(lines->GetScrollBar(), nullptr);
        ASSERT_NE(combo->GetTextChild(), nullptr);

        const uint32_t window = frame.GetWindow().windowId();
        const H_CRect viewport = lines->GetViewport();
        const H_CPoint inside{(viewport.left + viewport.right) / 2, (viewport.top + viewport.bottom) / 2};
        const H_CRect field = combo->GetTextChild()->GetRect();
        const H_CPoint onField{(field.left + field.right) / 2, (field.top + field.bottom) / 2};
        std::string why;
        ASSERT_TRUE(sdlevents::PushMouse(window, SDL_MOUSEMOTION, inside.x, inside.y, &why)) << why;
        ASSERT_TRUE(sdlevents::PushWheel(window, -3, inside.x, inside.y, &why)) << why;
        frame.PumpAndPulse();
        for (uint32_t type : {SDL_MOUSEMOTION, SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP})
            ASSERT_TRUE(sdlevents::PushMouse(window, type, onField.x, onField.y, &why)) << why;
        // A few pulses more, so that everything that changed has been drawn and shown.
        for (int i = 0; i < 4; ++i)
            frame.PumpAndPulse();
        EXPECT_EQ(lines->GetScrollBar()->GetScrollPos(), 3);
        EXPECT_EQ(combo->GetState(), kComboOpenForClick);
        frame.ExpectWindowEqualsBackBuffer(title, "lists_window.png");
    }
}

} // namespace
