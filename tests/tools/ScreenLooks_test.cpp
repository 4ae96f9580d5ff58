// Every screen of the toolkit demonstration set in the viewer's frame on a real X server, tried as
// the viewer's README tells a person: reached by the first screen's buttons with the mouse and back
// by each screen's Home button, then again by its function key; on each the pointer rests on a
// widget until its tip shows, and on the labels screen Alt swaps the tip's texts. Each look captured
// from the window with xwd equals the back buffer the frame drew, pixel for pixel, and is kept as a
// PNG file for a person to judge. Runs where VELMARCH_VIDEO_DRIVER names SDL's x11 driver (the test
// list starts it under xvfb-run) and xwd is there; skipped otherwise.
#include "tests/tools/ViewerPulse.h"

#include "Source/RunTime/runtime/Group.h"
#include "Source/RunTime/runtime/Scene.h"
#include "Source/RunTime/runtime/TextOut.h"
#include "Source/RunTime/runtime/ToolTips.h"
#include "tests/support/HandClock.h"
#include "tests/support/SdlEvents.h"
#include "tests/support/WindowCapture.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

namespace
{

// The text of the tip that shows, or why none does.
std::string TipShown(PulsedViewerFrame& frame)
{
    H_CRTToolTips* tips = frame.GetScene().GetToolTips();
    if (!tips) return "(no tool-tip manager)";
    if (tips->GetState() != kToolTipShowing && tips->GetState() != kToolTipShowingAlt)
        return "(no tip shows: state " + std::to_string(tips->GetState()) + ")";
    return tips->GetText() ? tips->GetText()->GetText() : "(no tip text)";
}

// The pointer moved onto the widget and left there past the appearance delay, the millisecond
// count turned by hand.
void RestOn(PulsedViewerFrame& frame, HandClock& clock, int16_t resId)
{
    H_CRunTimeWexel* widget = FindOnShownScreen(frame, resId);
    ASSERT_NE(widget, nullptr) << resId;
    const H_CPoint at = MiddleOf(widget);
    std::string why;
    ASSERT_TRUE(sdlevents::PushMouse(frame.GetWindow().windowId(), SDL_MOUSEMOTION, at.x, at.y, &why)) << why;
    frame.PumpAndPulse();
    *clock.ms += kToolTipAppearDelay + 1;
    frame.PumpAndPulse();
}

// Alt going down or up, as the keyboard state and SDL's event queue both have it.
void Alt(PulsedViewerFrame& frame, bool down)
{
    SDL_SetModState(down ? KMOD_LALT : KMOD_NONE);
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.windowID = frame.GetWindow().windowId();
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.keysym.sym = SDLK_LALT;
    e.key.keysym.scancode = SDL_SCANCODE_LALT;
    e.key.keysym.mod = down ? KMOD_LALT : KMOD_NONE;
    ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
    frame.PumpAndPulse();
}

void Settle(PulsedViewerFrame& frame)
{
    // A few pulses more, so that everything that changed has been drawn and shown.
    for (int i = 0; i < 4; ++i)
        frame.PumpAndPulse();
}

bool StartsWith(const std::string& text, const std::string& start)
{
    return text.compare(0, start.size(), start) == 0;
}

// A press and a release in the middle of the widget of the id on the screen shown, the pointer
// moved there first, as a person clicks.
void ClickOn(PulsedViewerFrame& frame, int16_t resId)
{
    H_CRunTimeWexel* widget = FindOnShownScreen(frame, resId);
    ASSERT_NE(widget, nullptr) << resId;
    const H_CPoint at = MiddleOf(widget);
    const uint32_t window = frame.GetWindow().windowId();
    std::string why;
    for (uint32_t type : {SDL_MOUSEMOTION, SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP})
        ASSERT_TRUE(sdlevents::PushMouse(window, type, at.x, at.y, &why)) << why;
    frame.PumpAndPulse();
}

TEST(ScreenLooks, EveryScreenTriedWithTheMouseAndTheKeysOnTheWindowEqualsTheBackBuffer)
{
    const char* driver = std::getenv("VELMARCH_VIDEO_DRIVER");
    if (!driver || std::string(driver) != "x11" || !std::getenv("DISPLAY"))
        GTEST_SKIP() << "needs SDL's x11 driver on an X server";
    if (!HasProgram("xwd")) GTEST_SKIP() << "xwd is missing";
    ViewerTestSetting setting("x11");
    HandClock clock(0);
    clock.ms = 1000;
    SDL_SetModState(KMOD_NONE);
    {
        const std::string title = "screen looks";
        PulsedViewerFrame frame;
        ASSERT_EQ(frame.Create(std::string(VELMARCH_GAME_DIR) + "/toolkitdemo.WEX", title, 1), 1);
        ASSERT_EQ(ShownScreenId(frame), 900);
        const uint32_t window = frame.GetWindow().windowId();

        struct Way
        {
            int16_t button; // on the first screen
            int16_t screen;
            int16_t home; // the screen's Home button
            SDL_Keycode key;
            SDL_Scancode code;
            int16_t rest;    // where the pointer rests for a tip
            const char* tip; // how the tip begins
            const char* name;
        };
        const Way ways[] = {
            {0, 900, 0, SDLK_F1, SDL_SCANCODE_F1, 902, "A JPEG image", "images"},
            {940, 1000, 1090, SDLK_F2, SDL_SCANCODE_F2, 1003, "Takes the clicks inside it", "containers"},
            {941, 1200, 1290, SDLK_F3, SDL_SCANCODE_F3, 1230, "A wrapped text", "texts"},
            {942, 1300, 1390, SDLK_F4, SDL_SCANCODE_F4, 1321, "Answers Shift+F5\nPress Shift-F5 to activate.",
             "buttons"},
            {943, 1400, 1490, SDLK_F5, SDL_SCANCODE_F5, 1420, "Items copied from a template", "lists"},
            {944, 1500, 1590, SDLK_F6, SDL_SCANCODE_F6, 1540, "An editable text box", "labels"},
            {945, 1100, 1190, SDLK_F7, SDL_SCANCODE_F7, 1103, "Takes every click", "dialog"}};
        for (const Way& way : ways)
        {
            SCOPED_TRACE(way.name);
            const std::string png = std::string("screen_") + way.name;
            if (way.button) ClickOn(frame, way.button);
            ASSERT_EQ(ShownScreenId(frame), way.screen);
            Settle(frame);
            frame.ExpectWindowEqualsBackBuffer(title, png + "_window.png");

            RestOn(frame, clock, way.rest);
            EXPECT_TRUE(StartsWith(TipShown(frame), way.tip)) << TipShown(frame);
            Settle(frame);
            frame.ExpectWindowEqualsBackBuffer(title, png + "_tip_window.png");
            if (way.screen == 1500)
            {
                // Alt swaps to the longer text and, pressed again, back.
                Alt(frame, true);
                EXPECT_TRUE(StartsWith(TipShown(frame), "Click it to give it the focus")) << TipShown(frame);
                Settle(frame);
                frame.ExpectWindowEqualsBackBuffer(title, png + "_alt_tip_window.png");
                Alt(frame, false);
                Alt(frame, true);
                EXPECT_TRUE(StartsWith(TipShown(frame), way.tip)) << TipShown(frame);
                Alt(frame, false);
            }
            if (!way.home) continue;
            ClickOn(frame, way.home);
            EXPECT_EQ(ShownScreenId(frame), 900);
            // Again by the keyboard: the screen's function key, and F1 home.
            std::string why;
            ASSERT_TRUE(sdlevents::PushKey(window, way.key, way.code, KMOD_NONE, &why)) << why;
            frame.PumpAndPulse();
            EXPECT_EQ(ShownScreenId(frame), way.screen);
            ASSERT_TRUE(sdlevents::PushKey(window, SDLK_F1, SDL_SCANCODE_F1, KMOD_NONE, &why)) << why;
            frame.PumpAndPulse();
            EXPECT_EQ(ShownScreenId(frame), 900);
        }
    }
    SDL_SetModState(KMOD_NONE);
}

} // namespace
