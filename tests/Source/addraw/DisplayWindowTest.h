// The device wrapper's and the display's tests share this: the toolkit scene of the toolkit's
// tests, a small software-rendered window under the dummy driver, hardware transparency off, and
// the wrapper's test sources and the system cursor put back afterwards.
#pragma once

#include "Source/addraw/DDraw.h"
#include "Source/addraw/DisplaySwitches.h"
#include "platform/Cursor.h"
#include "platform/Presenter.h"
#include "tests/support/ToolkitScene.h"

#include <string>

constexpr int kWindowWidth = 64;
constexpr int kWindowHeight = 48;

// "Lock:m_pDDSBackground" and the like, as the test devices journal their calls.
inline std::string DeviceCallText(H_CDDrawCall call, const char* surfaceName)
{
    static const char* const names[] = {"Lock", "Unlock", "Restore", "Blt"};
    return std::string(names[static_cast<int>(call)]) + ":" + surfaceName;
}

class DisplayWindowTest : public ToolkitSceneTest
{
protected:
    void SetUp() override
    {
        ToolkitSceneTest::SetUp();
        platform::PresenterOptions options;
        options.windowed = true;
        options.width = kWindowWidth;
        options.height = kWindowHeight;
        options.accelerated = false;
        ASSERT_TRUE(m_window.create(options)) << m_window.error();
        m_savedTransparent = UseHardwareTransparentBlt;
        UseHardwareTransparentBlt = 0;
    }
    void TearDown() override
    {
        H_CDDraw::SetSourcesForNewWrappers(nullptr, nullptr);
        UseHardwareTransparentBlt = m_savedTransparent;
        platform::showSystemCursor(true);
        m_window.destroy();
        ToolkitSceneTest::TearDown();
    }

    platform::Presenter m_window;
    int32_t m_savedTransparent = 0;
};
