// The viewer as a program: under a real X server (xvfb-run) its window shows the demonstration
// sets' first screens and the toolkit set's text screen, and the window's xwd capture equals the back buffer
// the viewer wrote, pixel for pixel; the captures are kept as PNG files in the build directory. A data file
// that does not load ends the viewer with its line and exit code 1. Skipped where xvfb-run or xwd is missing.
#include "tests/support/PngWriter.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

namespace
{

struct Picture
{
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgb; // rows top-down, 3 bytes a pixel
};

bool HasProgram(const char* name)
{
    std::string command = std::string("command -v ") + name + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

// The shell's exit status of a command, or -1 when it did not exit.
int RunShell(const std::string& command)
{
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Quote(const std::string& text)
{
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

// The binary PPM the viewer writes.
bool ReadPpm(const std::string& path, Picture& picture)
{
    std::string bytes = ReadWholeFile(path);
    std::istringstream in(bytes);
    std::string magic;
    int maxValue = 0;
    in >> magic >> picture.width >> picture.height >> maxValue;
    if (magic != "P6" || maxValue != 255 || picture.width <= 0 || picture.height <= 0) return false;
    in.get();
    size_t at = static_cast<size_t>(in.tellg());
    size_t size = static_cast<size_t>(picture.width) * picture.height * 3;
    if (bytes.size() < at + size) return false;
    picture.rgb.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                       bytes.begin() + static_cast<std::ptrdiff_t>(at + size));
    return true;
}

uint32_t BigU32(const std::string& bytes, size_t at)
{
    auto b = [&](size_t i) { return static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + i])); };
    return b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
}

int MaskShift(uint32_t mask)
{
    int shift = 0;
    while (mask && !(mask & 1u))
    {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

// An xwd capture of a true-colour window: the header's words are big-endian, the pixels in the
// header's byte order, 24 or 32 bits each.
bool ReadXwd(const std::string& path, Picture& picture, std::string& why)
{
    std::string bytes = ReadWholeFile(path);
    if (bytes.size() < 100) return (why = "short file"), false;
    uint32_t headerSize = BigU32(bytes, 0), format = BigU32(bytes, 8), width = BigU32(bytes, 16),
             height = BigU32(bytes, 20), byteOrder = BigU32(bytes, 28), bitsPerPixel = BigU32(bytes, 44),
             bytesPerLine = BigU32(bytes, 48), red = BigU32(bytes, 56), green = BigU32(bytes, 60),
             blue = BigU32(bytes, 64), colours = BigU32(bytes, 76);
    if (format != 2 || (bitsPerPixel != 24 && bitsPerPixel != 32))
        return (why = "not a true-colour pixmap, " + std::to_string(bitsPerPixel) + " bits"), false;
    size_t at = headerSize + static_cast<size_t>(colours) * 12;
    if (bytes.size() < at + static_cast<size_t>(bytesPerLine) * height) return (why = "short pixels"), false;
    picture.width = static_cast<int>(width);
    picture.height = static_cast<int>(height);
    picture.rgb.assign(static_cast<size_t>(width) * height * 3, 0);
    const size_t step = bitsPerPixel / 8;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
        {
            const size_t p = at + static_cast<size_t>(y) * bytesPerLine + x * step;
            uint32_t value = 0;
            for (size_t i = 0; i < step; ++i)
            {
                uint32_t byte = static_cast<uint8_t>(bytes[p + i]);
                value |= byteOrder == 0 ? byte << (8 * i) : byte << (8 * (step - 1 - i));
            }
            uint8_t* out = &picture.rgb[(static_cast<size_t>(y) * width + x) * 3];
            out[0] = static_cast<uint8_t>((value & red) >> MaskShift(red));
            out[1] = static_cast<uint8_t>((value & green) >> MaskShift(green));
            out[2] = static_cast<uint8_t>((value & blue) >> MaskShift(blue));
        }
    return true;
}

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
