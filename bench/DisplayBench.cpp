// Display benchmark: a full 800 x 600 rectangle drawn and presented through the display (lock, the
// scene's draw, unlock, upload, present), 1000 frames at 24 and at 32 bits, beside a bare SDL
// upload and present of a prepared buffer in the same run; under SDL's dummy driver, and under the
// X server named by DISPLAY when there is one (an Xvfb, say). Goals: within 1.2 times the bare
// present; under 64 MB resident.
//
// Usage: display_bench
#include "bench/BarePresent.h"
#include "bench/BenchReference.h"

#include "Source/RunTime/runtime/Group.h"
#include "Source/RunTime/runtime/Scene.h"
#include "Source/RunTime/runtime/Wexel.h"
#include "Source/addraw/Display.h"
#include "Source/addraw/DisplaySwitches.h"
#include "platform/Presenter.h"
#include "platform/Threads.h"

#include <SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;

constexpr int kFrames = 1000;
constexpr int kWidth = 800;
constexpr int kHeight = 600;

double MicrosecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

struct Figures
{
    double p50 = 0;
    double p95 = 0;
};

Figures Summarise(const std::vector<double>& us)
{
    return Figures{percentile(us, 0.5), percentile(us, 0.95)};
}

// The bare present of the same size and depth.
bool TimeBare(int depth, Figures& figures)
{
    std::vector<double> us;
    if (!TimeBarePresent(kWidth, kHeight, depth, kFrames, us)) return false;
    figures = Summarise(us);
    return true;
}

// The display's Blt of the whole area with a scene of one full-screen container.
bool TimeDisplay(int depth, Figures& figures)
{
    platform::Presenter window;
    platform::PresenterOptions options;
    options.title = "display_bench";
    options.windowed = true;
    options.accelerated = false;
    if (!window.create(options)) return false;
    bool done = false;
    {
        H_CRTWexel wexel;
        auto* scene = new H_CRTScene;
        wexel.SetScene(scene, true);
        auto* screen = new H_CRTGroup;
        screen->m_rcScreen = H_CRect{0, 0, kWidth, kHeight};
        scene->GetScreenList().InsertChild(screen);
        scene->SetScreen(screen, false, true);
        H_CDisplay display;
        if (display.InitDDraw(H_CPoint{kWidth, kHeight}, &window, static_cast<uint32_t>(depth)) == 0)
        {
            std::vector<double> us;
            const H_CRect all{0, 0, kWidth, kHeight};
            for (int frame = 0; frame < kFrames; ++frame)
            {
                auto start = Clock::now();
                display.Blt(&wexel, all);
                us.push_back(MicrosecondsSince(start));
            }
            figures = Summarise(us);
            done = true;
        }
    }
    return done;
}

void RunDriver(const char* driver)
{
    ::setenv("SDL_VIDEODRIVER", driver, 1);
    if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0)
    {
        std::printf("%s: no video (%s)\n", driver, SDL_GetError());
        return;
    }
    for (int depth : {24, 32})
    {
        Figures bare, display;
        if (!TimeBare(depth, bare) || !TimeDisplay(depth, display))
        {
            std::printf("%s %d bits: could not set up (%s)\n", driver, depth, SDL_GetError());
            continue;
        }
        std::printf("%s %d bits: Blt p50 %.0f us p95 %.0f us; bare present p50 %.0f us p95 %.0f us; "
                    "ratio p50 %.2f p95 %.2f (goal 1.2)\n",
                    driver, depth, display.p50, display.p95, bare.p50, bare.p95,
                    bare.p50 > 0 ? display.p50 / bare.p50 : 0.0, bare.p95 > 0 ? display.p95 / bare.p95 : 0.0);
    }
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

} // namespace

int main()
{
    platform::setThreadSlotToCurrent(0);
    UseHardwareAcceleration = 0;
    std::printf("reference %.1f ms\n", referenceMs());
    RunDriver("dummy");
    if (const char* display = std::getenv("DISPLAY"); display && *display)
        RunDriver("x11");
    else
        std::printf("x11: no DISPLAY, not run\n");
    std::printf("peak resident %.1f MB (goal 64)\n", peakResidentMb());
    platform::clearThreadSlot(0);
    return 0;
}
