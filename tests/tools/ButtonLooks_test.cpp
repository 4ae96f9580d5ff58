// The demonstration set's button screen in the viewer's frame on a real X server: a push button
// looking normal, with the pointer over it, pressed and disabled, each look captured from the window
// with xwd and equal to the back buffer the frame drew, pixel for pixel; the captures are kept as
// PNG files for a person to judge. Runs where VELMARCH_VIDEO_DRIVER names SDL's x11 driver (the
// test list starts it under xvfb-run) and xwd is there; skipped otherwise.
#include "tools/wexview/ViewerFrame.h"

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
#include "tests/support/PngWriter.h"
#include "tests/support/TempDir.h"
#include "tests/support/WindowCapture.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace
{

class LooksFrame : public ViewerFrame
{
public:
    using ViewerFrame::OnTimer;
};

void Pump(LooksFrame& frame)
{
    platform::InputEvent input;
    while (frame.GetEventPump().poll(&input))
        if (input.kind != platform::InputKind::Timer) frame.Dispatch(input);
    // One pulse of the frame's timer: the toolkit pulses, draws what changed and shows it.
    frame.OnTimer(kFrameTimerId);
}

void PushMouse(LooksFrame& frame, uint32_t type, H_CPoint at)
{
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION)
    {
        e.motion.windowID = frame.GetWindow().windowId();
        e.motion.x = at.x;
        e.motion.y = at.y;
    }
    else
    {
        e.button.windowID = frame.GetWindow().windowId();
        e.button.button = SDL_BUTTON_LEFT;
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks = 1;
        e.button.x = at.x;
        e.button.y = at.y;
    }
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
}

TEST(ButtonLooks, EachLookOnTheWindowEqualsTheBackBuffer)
{
    const char* driver = std::getenv("VELMARCH_VIDEO_DRIVER");
    if (!driver || std::string(driver) != "x11" || !std::getenv("DISPLAY"))
        GTEST_SKIP() << "needs SDL's x11 driver on an X server";
    if (!HasProgram("xwd")) GTEST_SKIP() << "xwd is missing";
    ::setenv("SDL_VIDEODRIVER", "x11", 1);
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    platform::setMessageBoxLogHook([](const char*, const char*) {});
    platform::setThreadSlotToCurrent(0);
    const uint8_t savedAcceleration = UseHardwareAcceleration;
    UseHardwareAcceleration = 0;
    GetApp().SetAppDirectory(VELMARCH_GAME_DIR);
    theStringTable.LoadStringTable(GetApp().GetStringTablePath().c_str());
    {
        const std::string title = "button looks";
        LooksFrame frame;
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
            Pump(frame);
            if (std::string(look.name) == "disabled")
            {
                screen->DisableChild(1310, "Shown disabled");
                Pump(frame);
            }
            // A few pulses more, so that everything that changed has been drawn and shown.
            for (int i = 0; i < 3; ++i)
                Pump(frame);
            EXPECT_EQ(plain->GetState(), look.state);

            TempDir dir;
            const std::string shot = dir.file("shot.ppm"), capture = dir.file("capture.xwd");
            ASSERT_TRUE(frame.WriteShot(shot));
            ASSERT_EQ(RunShell("xwd -silent -name " + Quote(title) + " -out " + Quote(capture)), 0);
            Picture back, window;
            ASSERT_TRUE(ReadPpm(shot, back));
            std::string why;
            ASSERT_TRUE(ReadXwd(capture, window, why)) << why;
            EXPECT_TRUE(WritePngRgb(std::string("buttons_") + look.name + "_window.png", window.width,
                                    window.height, window.rgb.data(), static_cast<size_t>(window.width) * 3));
            ASSERT_EQ(window.width, back.width);
            ASSERT_EQ(window.height, back.height);
            size_t differing = 0, first = 0;
            for (size_t i = 0; i < back.rgb.size(); ++i)
                if (back.rgb[i] != window.rgb[i] && differing++ == 0) first = i / 3;
            EXPECT_EQ(differing, 0u) << "first at (" << first % static_cast<size_t>(back.width) << ", "
                                     << first / static_cast<size_t>(back.width) << ")";
        }
    }
    UseHardwareAcceleration = savedAcceleration;
    platform::clearThreadSlot(0);
    platform::setMessageBoxLogHook(nullptr);
}

} // namespace
