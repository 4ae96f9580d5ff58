// The viewer's frame in a test: its timer's handler in reach, so that a test pulses it without
// waiting, and the events SDL holds handed to it as its loop does.
#pragma once

#include "tools/wexview/ViewerFrame.h"

#include "Source/RunTime/runtime/Group.h"

#include "Source/RunTime/runtime/MainFrame.h"
#include "Source/addraw/DisplaySwitches.h"
#include "app/shell/VaspApp.h"
#include "lib/StringTable.h"
#include "platform/EventPump.h"
#include "platform/MessageBox.h"
#include "platform/Threads.h"
#include "tests/support/PngWriter.h"
#include "tests/support/TempDir.h"
#include "tests/support/WindowCapture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

// What a test of the viewer's frame sets up for as long as it lives: SDL's video driver (audio on
// the dummy driver), message boxes only logged, this thread as the interface thread, software
// drawing, and the game folder with its string table, where the viewer finds the sounds.
class ViewerTestSetting
{
public:
    explicit ViewerTestSetting(const char* videoDriver)
    {
        ::setenv("SDL_VIDEODRIVER", videoDriver, 1);
        ::setenv("SDL_AUDIODRIVER", "dummy", 1);
        platform::setMessageBoxLogHook([](const char*, const char*) {});
        platform::setThreadSlotToCurrent(0);
        m_savedAcceleration = UseHardwareAcceleration;
        UseHardwareAcceleration = 0;
        GetApp().SetAppDirectory(VELMARCH_GAME_DIR);
        theStringTable.LoadStringTable(GetApp().GetStringTablePath().c_str());
    }
    ~ViewerTestSetting()
    {
        UseHardwareAcceleration = m_savedAcceleration;
        platform::clearThreadSlot(0);
        platform::setMessageBoxLogHook(nullptr);
    }
    ViewerTestSetting(const ViewerTestSetting&) = delete;
    ViewerTestSetting& operator=(const ViewerTestSetting&) = delete;

private:
    uint8_t m_savedAcceleration = 1;
};

// The id of the container the frame shows (its modal one when that shows); -1 for none.
inline int16_t ShownScreenId(ViewerFrame& frame)
{
    H_CRTGroup* screen = frame.GetShownScreen();
    return screen ? screen->ResID : -1;
}

// The widget of the id on the container shown, searched through its containers; null for none.
inline H_CRunTimeWexel* FindOnShownScreen(ViewerFrame& frame, int16_t resId)
{
    H_CRTGroup* screen = frame.GetShownScreen();
    H_CRunTimeWexel* found = nullptr;
    if (screen)
        ForEachOf<H_CRunTimeWexel>(screen,
                                   [&](H_CRunTimeWexel* widget)
                                   {
                                       if (!found && widget->ResID == resId) found = widget;
                                   });
    return found;
}

// The middle of the widget's rectangle, where a person clicks it.
inline H_CPoint MiddleOf(H_CRunTimeWexel* widget)
{
    const H_CRect r = widget->GetRect();
    return H_CPoint{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
}

class PulsedViewerFrame : public ViewerFrame
{
public:
    using ViewerFrame::OnTimer;

    // Hands every queued event to the frame, then runs one pulse of its timer: the toolkit pulses,
    // draws what changed and shows it.
    void PumpAndPulse()
    {
        platform::InputEvent input;
        while (GetEventPump().poll(&input))
            if (input.kind != platform::InputKind::Timer) Dispatch(input);
        OnTimer(kFrameTimerId);
    }

    // Captures the window titled so from the X server with xwd, keeps the capture as the PNG file
    // for a person to judge, and expects it to equal the back buffer the frame drew, pixel for
    // pixel.
    void ExpectWindowEqualsBackBuffer(const std::string& title, const std::string& png)
    {
        TempDir dir;
        const std::string shot = dir.file("shot.ppm"), capture = dir.file("capture.xwd");
        ASSERT_TRUE(WriteShot(shot));
        ASSERT_EQ(RunShell("xwd -silent -name " + Quote(title) + " -out " + Quote(capture)), 0);
        Picture back, window;
        ASSERT_TRUE(ReadPpm(shot, back));
        std::string why;
        ASSERT_TRUE(ReadXwd(capture, window, why)) << why;
        EXPECT_TRUE(WritePngRgb(png, window.width, window.height, window.rgb.data(),
                                static_cast<size_t>(window.width) * 3));
        ASSERT_EQ(window.width, back.width);
        ASSERT_EQ(window.height, back.height);
        size_t differing = 0, first = 0;
        for (size_t i = 0; i < back.rgb.size(); ++i)
            if (back.rgb[i] != window.rgb[i] && differing++ == 0) first = i / 3;
        EXPECT_EQ(differing, 0u) << "first at (" << first % static_cast<size_t>(back.width) << ", "
                                 << first / static_cast<size_t>(back.width) << ")";
    }
};
