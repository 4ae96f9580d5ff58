// The viewer as a program: under a real X server (xvfb-run) its window shows the demonstration
// sets' first screens and the toolkit set's text screen, and the window's xwd capture equals the back buffer
// the viewer wrote, pixel for pixel; the captures are kept as PNG files in the build directory. A data file
// that does not load ends the viewer with its line and exit code 1. Skipped where xvfb-run or xwd is missing.
#include "tests/support/PngWriter.h"
#include "tests/support/TempDir.h"
#include "tests/support/WindowCapture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace
{

// The set as the build put it into the game folder, its sounds in the folder's Bin/.
std::string DemoFile(const std::string& name)
{
    return std::string(VELMARCH_GAME_DIR) + "/" + name + ".WEX";
}

TEST(WexViewTest, WindowCaptureEqualsTheBackBufferUnderXvfb)
{
    if (!HasProgram("xvfb-run") || !HasProgram("xwd")) GTEST_SKIP() << "xvfb-run or xwd is missing";
    // Each set's home screen, and the toolkit set's text screen (F3: the modal dialog, drawn above the
    // others, comes last).
    struct Shown
    {
        const char* name;
        int screen; // 0: the home screen
        const char* png;
    };
    for (const Shown& shown :
         {Shown{"toolkitdemo", 0, "toolkitdemo_window.png"},
          Shown{"toolkitdemo", 3, "toolkitdemo_texts_window.png"}, Shown{"gdidemo", 0, "gdidemo_window.png"}})
    {
        const char* name = shown.name;
        SCOPED_TRACE(shown.png);
        TempDir dir;
        std::string wex = DemoFile(name);
        const std::string screenOption = shown.screen ? " --screen " + std::to_string(shown.screen) : "";
        std::string shot = dir.file("shot.ppm"), capture = dir.file("capture.xwd");
        // The viewer writes its back buffer after ten pulses; the window is captured once the file
        // is there, then closed. Every wait is bounded.
        std::string script = dir.file("run.sh");
        std::ofstream(script) << Quote(VELMARCH_WEXVIEW) << " --windowed" << screenOption << " --shot 10 "
                              << Quote(shot) << " " << Quote(wex) << " 2>" << Quote(dir.file("wexview.err"))
                              << " &\n"
                              << "pid=$!\n"
                              << "i=0\n"
                              << "while [ ! -f " << Quote(shot)
                              << " ] && [ $i -lt 300 ]; do sleep 0.1; i=$((i+1)); done\n"
                              << "xwd -silent -name " << Quote(std::string("wexview: ") + name + ".WEX")
                              << " -out " << Quote(capture) << "\n"
                              << "status=$?\n"
                              << "kill $pid 2>/dev/null; wait $pid 2>/dev/null\n"
                              << "exit $status\n";
        std::string command = "env -u SDL_VIDEODRIVER SDL_AUDIODRIVER=dummy timeout 120 xvfb-run -a -s "
                              "'-noreset -screen 0 1024x768x24' sh " +
                              Quote(script) + " >" + Quote(dir.file("xvfb.log")) + " 2>&1";
        ASSERT_EQ(RunShell(command), 0)
            << ReadWholeFile(dir.file("xvfb.log")) << ReadWholeFile(dir.file("wexview.err"));

        Picture back, screen;
        ASSERT_TRUE(ReadPpm(shot, back));
        std::string why;
        ASSERT_TRUE(ReadXwd(capture, screen, why)) << why;
        EXPECT_TRUE(WritePngRgb(shown.png, screen.width, screen.height, screen.rgb.data(),
                                static_cast<size_t>(screen.width) * 3));
        EXPECT_EQ(back.width, 800);
        EXPECT_EQ(back.height, 600);
        ASSERT_EQ(screen.width, back.width);
        ASSERT_EQ(screen.height, back.height);
        size_t differing = 0, first = 0;
        for (size_t i = 0; i < back.rgb.size(); ++i)
            if (back.rgb[i] != screen.rgb[i] && differing++ == 0) first = i / 3;
        EXPECT_EQ(differing, 0u) << "first at (" << first % 800 << ", " << first / 800 << ")";
    }
}

TEST(WexViewTest, DataFileThatDoesNotLoadEndsWithItsLineAndCodeOne)
{
    TempDir dir;
    std::string bad = dir.file("bad.WEX");
    WriteWholeFile(bad, "not a data file");
    std::string err = dir.file("err.txt");
    int code = RunShell("SDL_VIDEODRIVER=dummy SDL_AUDIODRIVER=dummy timeout 60 " + Quote(VELMARCH_WEXVIEW) +
                        " --windowed " + Quote(bad) + " 2>" + Quote(err));
    EXPECT_EQ(code, 1);
    EXPECT_NE(ReadWholeFile(err).find(bad + ": error: the UI data file does not load"), std::string::npos)
        << ReadWholeFile(err);
    EXPECT_EQ(RunShell("timeout 60 " + Quote(VELMARCH_WEXVIEW) + " 2>/dev/null"), 2);
}

} // namespace
