// Full-frame benchmark: the toolkit demonstration set in the viewer's frame, on its densest screen
// (the one holding the most widgets) with a tool-tip shown. At 24 and 32 bits under SDL's dummy
// driver, and under the X server that DISPLAY names when there is one, times 1000 frames of the
// whole 800 x 600: the scene's draw into the locked back buffer, and the upload and present of
// the frame; then the frame window's dirty-rectangle walk after a pulse, and after a redraw of the
// whole screen was asked for. Prints p50, p95 and p99 of each beside a memcpy of the frame and a
// bare SDL upload and present in the same run; a Rebuild of a 200-character text box; and the
// peak resident memory with the set loaded.
// Goals: draw and present together under 4 ms at p95 on the dummy driver; a rebuild under 0.5 ms;
// under 96 MB resident.
//
// Usage: full_frame_bench [GAME_DIR]
#include "bench/BarePresent.h"
#include "bench/BenchReference.h"
#include "bench/WidgetBench.h"

#include "Source/RunTime/runtime/Font.h"
#include "Source/RunTime/runtime/Group.h"
#include "Source/RunTime/runtime/MainFrame.h"
#include "Source/RunTime/runtime/Scene.h"
#include "Source/RunTime/runtime/TextBox.h"
#include "Source/RunTime/runtime/ToolTips.h"
#include "Source/addraw/DDraw.h"
#include "Source/addraw/Display.h"
#include "Source/addraw/DisplaySwitches.h"
#include "Source/dib/Dib.h"
#include "app/shell/VaspApp.h"
#include "engine/Game.h"
#include "lib/StringTable.h"
#include "platform/MessageBox.h"
#include "platform/Threads.h"
#include "tools/wexview/ViewerFrame.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{

constexpr int kFrames = 1000;
constexpr int kRebuilds = 500;
constexpr int kWidth = 800, kHeight = 600;

struct Spread
{
    double p50 = 0, p95 = 0, p99 = 0;
};

Spread SpreadOf(const std::vector<double>& us)
{
    return Spread{percentile(us, 0.5), percentile(us, 0.95), percentile(us, 0.99)};
}

class BenchFrame : public ViewerFrame
{
public:
    using ViewerFrame::OnTimer;
};

int CountWidgets(H_CRTGroup* screen)
{
    int count = 1;
    ForEachOf<H_CRunTimeWexel>(screen, [&](H_CRunTimeWexel*) { ++count; });
    return count;
}

// The first widget of the container, or within it, that has a tip to show.
H_CRunTimeWexel* FindTipped(H_CRTGroup* group)
{
    H_CRunTimeWexel* found = nullptr;
    ForEachOf<H_CRunTimeWexel>(group,
                               [&](H_CRunTimeWexel* widget)
                               {
                                   if (!found && !widget->GetToolTip().empty()) found = widget;
                               });
    return found;
}

void Print(const char* what, const Spread& s, double referenceP50)
{
    std::printf("  %s p50 %.0f us p95 %.0f us p99 %.0f us", what, s.p50, s.p95, s.p99);
    if (referenceP50 > 0) std::printf("; ratio p50 %.2f", s.p50 / referenceP50);
    std::printf("\n");
}

bool RunFrame(const std::string& wex, const char* driver, int depth)
{
    ::setenv("SDL_VIDEODRIVER", driver, 1);
    GetGame().m_iVideoDepth = depth;
    BenchFrame frame;
    if (frame.Create(wex, "full_frame_bench", 1) != 1)
    {
        std::printf("%s %d bits: the frame could not be made\n", driver, depth);
        return false;
    }
    WexFileScene& scene = frame.GetScene();
    H_CRTGroup* densest = nullptr;
    int most = 0;
    for (H_CRTGroup* screen : frame.GetScreens())
        if (int count = CountWidgets(screen); count > most)
        {
            most = count;
            densest = screen;
        }
    if (!densest) return false;
    scene.SetScreen(densest, false, true);
    for (int i = 0; i < 5; ++i)
        frame.OnTimer(kFrameTimerId);
    H_CRunTimeWexel* tipped = FindTipped(densest);
    if (H_CRTToolTips* tips = scene.GetToolTips(); tips && tipped) tips->ShowTip(tipped, false);
    frame.OnTimer(kFrameTimerId);
    std::printf("%s %d bits: screen %d \"%s\", %d widgets, a tip on \"%s\"\n", driver,
                frame.GetDisplayDepth(), densest->ResID, densest->m_strLabel.c_str(), most,
                tipped ? tipped->m_strLabel.c_str() : "(none)");

    H_CDisplay& display = frame.GetDisplay();
    H_CSurfaceStruct& surface = display.GetSurface();
    const H_CRect all{0, 0, kWidth, kHeight};
    std::vector<double> drawUs, presentUs, walkUs, redrawUs, copyUs, bareUs;
    for (int i = 0; i < kFrames; ++i)
    {
        auto start = BenchClock::now();
        if (!display.GetDDraw()->LockOffScreen(surface)) return false;
        scene.Draw(&display, all, DIB_DRAW_COPY);
        display.GetDDraw()->UnlockOffScreenSurface(surface);
        drawUs.push_back(MicrosecondsSince(start));
        start = BenchClock::now();
        display.GetDDraw()->BltFast(all);
        presentUs.push_back(MicrosecondsSince(start));
    }
    // The frame window's own walk: after a pulse, and with the whole screen asked for.
    for (int i = 0; i < kFrames; ++i)
    {
        H_CRTWexel::GetCurrentScene()->Pulse();
        auto start = BenchClock::now();
        frame.DrawWexel();
        walkUs.push_back(MicrosecondsSince(start));
        scene.RegisterDirtyRect(all, "full_frame_bench", 0);
        start = BenchClock::now();
        frame.DrawWexel();
        redrawUs.push_back(MicrosecondsSince(start));
    }
    const size_t bytes = static_cast<size_t>(kWidth) * kHeight * (frame.GetDisplayDepth() / 8);
    std::vector<uint8_t> from(bytes, 7), to(bytes);
    for (int i = 0; i < kFrames; ++i)
    {
        auto start = BenchClock::now();
        std::memcpy(to.data(), from.data(), bytes);
        copyUs.push_back(MicrosecondsSince(start));
        from[static_cast<size_t>(i) % bytes] = to[bytes - 1];
    }
    const bool bare = TimeBarePresent(kWidth, kHeight, frame.GetDisplayDepth(), kFrames, bareUs);

    std::vector<double> both;
    for (int i = 0; i < kFrames; ++i)
        both.push_back(drawUs[static_cast<size_t>(i)] + presentUs[static_cast<size_t>(i)]);
    const Spread copy = SpreadOf(copyUs), barePresent = SpreadOf(bareUs);
    Print("draw (lock, scene, unlock), beside the memcpy of the frame", SpreadOf(drawUs), copy.p50);
    Print("upload and present, beside the bare SDL present", SpreadOf(presentUs), bare ? barePresent.p50 : 0);
    Print("draw and present together (goal 4000 at p95)", SpreadOf(both), 0);
    Print("dirty-rectangle walk after a pulse", SpreadOf(walkUs), 0);
    Print("walk of a whole-screen redraw", SpreadOf(redrawUs), 0);
    Print("memcpy of the frame", copy, 0);
    if (bare) Print("bare SDL upload and present", barePresent, 0);
    return true;
}

// A box of 200 characters in the set's second font, wrapped at 300 pixels, made again and again.
void RunRebuild()
{
    H_CRTFont* font = H_CRTFont::GetFontAt(1);
    if (!font) font = H_CRTFont::GetFontAt(0);
    if (!font)
    {
        std::printf("rebuild: the set has no font\n");
        return;
    }
    std::string text;
    while (text.size() < 200)
        text += "Freight and passengers along the line ";
    text.resize(200);
    H_CRTTextBox box;
    box.SetBoxSize(300, -1);
    box.Init(font, text, 40, 40, kTextAlignLeft);
    std::vector<double> us;
    for (int i = 0; i < kRebuilds; ++i)
    {
        auto start = BenchClock::now();
        box.Rebuild();
        us.push_back(MicrosecondsSince(start));
    }
    const Spread s = SpreadOf(us);
    std::printf(
        "Rebuild of a 200-character text box p50 %.1f us p95 %.1f us p99 %.1f us (goal 500), %d glyphs\n",
        s.p50, s.p95, s.p99, box.GetGlyphCount());
}

} // namespace

int main(int argc, char** argv)
{
    const std::string game = argc > 1 ? argv[1] : VELMARCH_GAME_DIR;
    platform::setThreadSlotToCurrent(0);
    platform::setMessageBoxLogHook([](const char*, const char*) {});
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    UseHardwareAcceleration = 0;
    GetApp().SetAppDirectory(game);
    theStringTable.LoadStringTable(GetApp().GetStringTablePath().c_str());
    std::printf("reference %.1f ms\n", referenceMs());
    const std::string wex = game + "/toolkitdemo.WEX";
    std::vector<const char*> drivers{"dummy"};
    if (const char* display = std::getenv("DISPLAY"); display && *display)
        drivers.push_back("x11");
    else
        std::printf("x11: no DISPLAY, not run\n");
    bool rebuilt = false;
    for (const char* driver : drivers)
        for (int depth : {24, 32})
        {
            if (!RunFrame(wex, driver, depth)) continue;
            if (!rebuilt)
            {
                // The fonts are the loaded set's; the frame is gone, so a fresh one loads them.
                BenchFrame frame;
                ::setenv("SDL_VIDEODRIVER", "dummy", 1);
                if (frame.Create(wex, "rebuild", 1) == 1) RunRebuild();
                rebuilt = true;
            }
        }
    std::printf("peak resident %.1f MB with the set loaded (goal 96)\n", peakResidentMb());
    platform::setMessageBoxLogHook(nullptr);
    platform::clearThreadSlot(0);
    return 0;
}
