// The demonstration set's button screen in the viewer's frame on a real X server: a push button
// looking normal, with the pointer over it, pressed and disabled, each look captured from the window
// with xwd and equal to the back buffer the frame drew, pixel for pixel; the captures are kept as
// PNG files for a person to judge. Runs where VELMARCH_VIDEO_DRIVER names SDL's x11 driver (the
// test list starts it under xvfb-run) and xwd is there; skipped otherwise.
#include "tests/tools/ViewerPulse.h"

#include "Source/RunTime/runtime/Button.h"
#include "Source/RunTime/runtime/Group.h"
#include "Source/RunTime/runtime/MainFrame.h"
#include "Source/addraw/DisplaySwitches.h"
#include "app/shell/VaspApp.h"
#include "lib/StringTable.h"
#include "platform/EventPump.h"
#include "platform/MessageBox.h"
#include "platform/Presenter.h"
#include "platform/Threads.h"
#include "tests/support/SdlEvents.h"
#include "tests/support/WindowCapture.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace
{

void PushMouse(ViewerFrame& frame, uint32_t type, H_CPoint at)
{
    std::string why;
    ASSERT_TRUE(sdlevents::PushMouse(frame.GetWindow().windowId(), type, at.x, at.y, &why)) << why;
}

TEST(ButtonLooks, EachLookOnTheWindowEqualsTheBackBuffer)
{
    const char* driver = std::getenv("VELMARCH_VIDEO_DRIVER");
    if (!driver || std::string(driver) != "x11" || !std::getenv("DISPLAY"))
        GTEST_SKIP() << "needs SDL's x11 driver on an X server";
    if (!HasProgram("xwd")) GTEST_SKIP() << "xwd is missing";
    ViewerTestSetting setting("x11");
    {
        const std::string title = "button looks";
        PulsedViewerFrame frame;
        frame.SetFirstScreen(3);
        ASSERT_EQ(frame.Create(std::string(VELMARCH_GAME_DIR) + "/toolkitdemo.WEX", title, 1), 1);
        auto* screen = dynamic_cast<H_CRTGroup*>(frame.GetScene().GetCurrentScreen());
        ASSERT_NE(screen, nullptr);
        ASSERT_EQ(screen->ResID, 1300);
        auto* plain = dynamic_cast<H_CRTPushButton*>(screen->GetChildren().FindChild(1310));
        ASSERT_NE(plain, nullptr);
        const H_CRect r = plain->GetRect();
        const H_CPoint on{(r.left + r.right) / 2, (r.top + r.bottom) / 2}, away{700, 560};

        struct Look
        {
            const char* name;
            int32_t state; // the plain button's
        };
        const Look looks[] = {{"normal", kButtonNormal},
                              {"over", kButtonMouseOver},
                              {"pressed", kButtonPressed},
                              {"disabled", kButtonDisabled}};
        for (const Look& look : looks)
        {
            SCOPED_TRACE(look.name);
            if (std::string(look.name) == "normal") PushMouse(frame, SDL_MOUSEMOTION, away);
            if (std::string(look.name) == "over") PushMouse(frame, SDL_MOUSEMOTION, on);
            if (std::string(look.name) == "pressed") PushMouse(frame, SDL_MOUSEBUTTONDOWN, on);
            if (std::string(look.name) == "disabled")
            {
                PushMouse(frame, SDL_MOUSEBUTTONUP, away);
                PushMouse(frame, SDL_MOUSEMOTION, away);
            }
            frame.PumpAndPulse();
            if (std::string(look.name) == "disabled")
            {
                screen->DisableChild(1310, "Shown disabled");
                frame.PumpAndPulse();
            }
            // A few pulses more, so that everything that changed has been drawn and shown.
            for (int i = 0; i < 3; ++i)
                frame.PumpAndPulse();
            EXPECT_EQ(plain->GetState(), look.state);

            frame.ExpectWindowEqualsBackBuffer(title, std::string("buttons_") + look.name + "_window.png");
        }
    }
}

} // namespace
