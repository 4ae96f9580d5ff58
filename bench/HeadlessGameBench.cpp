// Whole-game benchmark: the headless driver plays the default scenario on the default map with six
// companies, the local one laying a line from its headquarters, as fast as the engine runs. Prints
// the ticks per second of wall time from the launch to the aftermath, the engine thread's processor
// time per tick (99.9th percentile and worst; a tick's time runs from one tick's cargo assignment
// to the next, so the actions and the scripts between ticks count too), and the peak resident
// memory. A fixed reference workload (random reads and writes over a table of the size of a
// game's working data) is timed in the same run, so that the tick figures can be compared between
// machines as multiples of it.
//
// Usage: headless_game_bench [game folder]   (the build's game folder by default)
#include "tests/support/HeadlessDriver.h"
#include "tests/support/TempDir.h"

#include "app/shell/VaspApp.h"
#include "engine/EngineOptions.h"
#include "engine/EngineThread.h"
#include "engine/Game.h"
#include "engine/SessionCommands.h"
#include "lib/VaspIniFile.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <sys/resource.h>
#include <time.h>
#include <vector>

namespace
{

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double threadCpuMs()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return (double)t.tv_sec * 1000.0 + (double)t.tv_nsec / 1e6;
}

// Written on the engine thread only; read after it stopped.
std::vector<double> g_tickCpu;
double g_lastTickCpu = -1;

void onClockStep(const std::string& step)
{
    // Noted once in every tick that runs.
    if (step != "AssignCargoToSegments") return;
    const double now = threadCpuMs();
    if (g_lastTickCpu >= 0) g_tickCpu.push_back(now - g_lastTickCpu);
    g_lastTickCpu = now;
}

// The reference: a million dependent random reads and writes over 16 MB, in milliseconds of this
// thread's processor time; the best of five.
double referenceMs()
{
    std::vector<uint32_t> table(4u << 20);
    for (size_t i = 0; i < table.size(); ++i)
        table[i] = (uint32_t)(i * 2654435761u);
    double best = 1e30;
    uint32_t x = 1;
    for (int run = 0; run < 5; ++run)
    {
        const double start = threadCpuMs();
        for (int i = 0; i < 1000000; ++i)
        {
            x = x * 1664525u + 1013904223u + table[x & (table.size() - 1)];
            table[(x >> 7) & (table.size() - 1)] += x;
        }
        best = std::min(best, threadCpuMs() - start);
    }
    if (x == 42) std::printf(" "); // keeps the loop
    return best;
}

double percentile(std::vector<double> values, double fraction)
{
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    size_t index = (size_t)(fraction * (double)(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

} // namespace

int main(int argc, char** argv)
{
    const fs::path game = argc > 1 ? fs::path(argv[1]) : fs::path(VELMARCH_GAME_DIR);
    if (!fs::exists(game / "maps" / "na_standard.gmp"))
    {
        std::fprintf(stderr, "headless_game_bench: no default map in %s\n", game.c_str());
        return 1;
    }
    // The game writes its user settings and records: it plays in a copy.
    TempDir dir;
    for (const char* folder : {"GameData", "Scenario", "maps"})
        fs::copy(game / folder, fs::path(dir.path()) / folder, fs::copy_options::recursive);
    H_CVaspApp& app = GetApp();
    app.SetAppDirectory(dir.path());
    if (GetLocalEngineOptions().ReadFromIni(app.GetMainIniPath().c_str()) != 0)
    {
        std::fprintf(stderr, "headless_game_bench: cannot read the engine options\n");
        return 1;
    }
    CVaspIniFile ini;
    if (ini.Open(app.GetMainIniPath().c_str()) != 0 || GetGame().ReadMainIni(ini) != 0)
    {
        std::fprintf(stderr, "headless_game_bench: cannot read the main ini\n");
        return 1;
    }
    Engine_InstallSessionHandlers();

    const double reference = referenceMs();

    HeadlessSettings settings;
    settings.companies = 6;
    settings.engineSeed = 1850;
    settings.cargoSeed = 4242;
    settings.uiSeed = 77;
    settings.aiSeed = 99;
    settings.ticksPerPulse = kMaxTicksAhead;
    settings.pulseInterval = std::chrono::microseconds(0);
    settings.deadline = std::chrono::seconds(1800);
    Clock::time_point launched, ended;
    int lineTo = -1;
    settings.onLaunched = [&]
    {
        lineTo = HeadlessDriver::RequestLocalTrack("Benchmark Line");
        launched = Clock::now();
    };
    settings.onAftermath = [&] { ended = Clock::now(); };
    GetGame().SetClockStepObserver(onClockStep);

    HeadlessDriver driver(app);
    const HeadlessResult result = driver.Run(settings);
    GetGame().SetClockStepObserver(nullptr);
    if (!result.finished || result.ticksAtAftermath <= 0)
    {
        std::fprintf(stderr, "headless_game_bench: the game did not reach its end (%d ticks)\n",
                     result.ticksAtAftermath);
        return 1;
    }

    const double seconds = std::chrono::duration<double>(ended - launched).count();
    const double ticksPerSecond = seconds > 0 ? result.ticksAtAftermath / seconds : 0;
    double total = 0;
    for (double t : g_tickCpu)
        total += t;
    const double mean = g_tickCpu.empty() ? 0 : total / (double)g_tickCpu.size();
    const double p999 = percentile(g_tickCpu, 0.999);
    const double worst = g_tickCpu.empty() ? 0 : *std::max_element(g_tickCpu.begin(), g_tickCpu.end());
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const double peakMb = (double)usage.ru_maxrss / 1024.0;

    std::printf("Headless game, default scenario on the default map, six companies%s\n",
                lineTo >= 0 ? ", the local one with a line of its own" : "");
    std::printf("  ticks played:      %d in %.1f s wall\n", result.ticksAtAftermath, seconds);
    std::printf("  ticks per second:  %.0f  (goal 4000: %.2f times)\n", ticksPerSecond,
                ticksPerSecond / 4000.0);
    std::printf(
        "  engine CPU / tick: mean %.3f ms, 99.9th percentile %.3f ms, worst %.3f ms over %zu ticks\n", mean,
        p999, worst, g_tickCpu.size());
    std::printf("  peak resident:     %.1f MB\n", peakMb);
    std::printf("  reference work:    %.3f ms; mean tick %.3f, 99.9th percentile %.3f, worst %.3f of it\n",
                reference, reference > 0 ? mean / reference : 0, reference > 0 ? p999 / reference : 0,
                reference > 0 ? worst / reference : 0);
    const bool met = ticksPerSecond >= 4000 && p999 < 2.5 && peakMb < 150;
    std::printf("  goals (4000 ticks/s, 99.9th percentile under 2.5 ms, under 150 MB): %s\n",
                met ? "met" : "not met");
    return 0;
}
