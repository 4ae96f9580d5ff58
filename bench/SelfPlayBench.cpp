// Self-play benchmark: the default game played to its end by the tests' headless driver, first
// with the local company and the shortline company alone, the opponents' thread on its own (the
// reference game), then with seven computer companies of the personalities 0 to 6 beside it,
// their opponents' thread paced, as fast as both run. For the self-play game it prints the ticks
// per second of wall time from the launch to the aftermath; the engine thread's processor time per
// tick (99.9th percentile and worst); the opponents' thread's processor time per pass (mean, 99.9th
// percentile and worst) and each computer company's mean and worst turn; the processor time the
// opponents' view of the game takes to build at the launch; the peak resident memory; and the
// ratio of its ticks per second to the reference game's. A fixed reference workload is timed in
// the same run.
//
// Usage: selfplay_bench [game folder]   (the build's game folder by default)
#include "bench/AIPassClock.h"
#include "bench/BenchReference.h"
#include "tests/support/HeadlessDriver.h"
#include "tests/support/TempDir.h"

#include "ai/AIPlayer.h"
#include "ai/ShortlineAI.h"
#include "ai/WorldState.h"
#include "app/shell/VaspApp.h"
#include "companies/Player.h"
#include "companies/PlayerArray.h"
#include "engine/Game.h"
#include "lib/PacketQueue.h"
#include "lib/RandomGenerator.h"

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kComputerCompanies = 7;

// Written on the opponents' thread while a game runs, read once the driver has stopped it.
std::array<Timings, kPlayerSlotCount> g_turns;
// Written on the engine thread, likewise.
std::vector<double> g_tickCpu;
double g_lastTickCpu = -1;

void onTick(uint32_t)
{
    const double now = threadCpuMs();
    if (g_lastTickCpu >= 0) g_tickCpu.push_back(now - g_lastTickCpu);
    g_lastTickCpu = now;
}

// An AI whose every turn is timed in the opponents' thread's processor time.
template <class Base> class TimedAI : public Base
{
public:
    explicit TimedAI(int16_t player) : Base(player) {}
    void doit() override
    {
        const double start = threadCpuMs();
        Base::doit();
        g_turns[(size_t)this->m_iPlayer].us.push_back((threadCpuMs() - start) * 1000.0);
    }
};

CAIPlayer* makeTimed(int16_t player, int type)
{
    ai_bench::noteAIThread();
    if (type == PLAYER_KIND_SHORTLINE) return new TimedAI<CShortlineAI>(player);
    return new TimedAI<CAIPlayer>(player);
}

void resetPeakResident()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
}

struct GameFigures
{
    bool played = false;
    int ticks = 0;
    double seconds = 0, ticksPerSecond = 0, peakMb = 0;
    double tickP999 = 0, tickWorst = 0;
    Timings passes;
    double viewMs = 0;
    std::vector<int> computers;
};

void drain(CPacketQueue& queue)
{
    while (CPacket* p = queue.Pop())
        delete p;
}

GameFigures playGame(bool opponents)
{
    GameFigures out;
    // The whole-AI game tests' game, without their monthly stops.
    HeadlessSettings settings = MonthlyPacedGame(opponents ? kComputerCompanies : 0);
    settings.stopEvery = 0;
    settings.deadline = std::chrono::seconds(3600);
    Clock::time_point launched, ended;
    double lastAIUs = -1;
    if (opponents)
    {
        for (int p = 0; p < kComputerCompanies; ++p)
            settings.personalities.push_back(p);
        // A stop after every paced pass: the opponents' thread works only in its passes, so its
        // processor time between two stops is one pass's.
        settings.stopEvery = kHeadlessPacedTicks;
        settings.onStop = [&](int32_t)
        {
            if (!ai_bench::gHaveAIClock.load()) return;
            const double now = ai_bench::aiClockUs();
            if (lastAIUs >= 0) out.passes.us.push_back(now - lastAIUs);
            lastAIUs = now;
        };
    }
    else
    {
        // No computer companies: the opponents' thread, on its own, has only the shortline
        // company to play.
        settings.opponents = HeadlessOpponents::Threaded;
    }
    settings.onLaunched = [&]
    {
        HeadlessDriver::RequestLocalTrack("Benchmark Line");
        if (opponents)
        {
            // The opponents' view of the game at its launch, built once more here on a stream of its
            // own: the thread's own building cannot be timed apart from the rest of its pass.
            CRandomGenerator stream("bench view");
            stream.setOwnerThread(-1);
            CWorldState view;
            const double start = threadCpuMs();
            view.Initialize(&stream);
            out.viewMs = threadCpuMs() - start;
        }
        launched = Clock::now();
    };
    settings.onAftermath = [&]
    {
        ended = Clock::now();
        CGame& game = GetGame();
        for (int id = 0; id < game.GetPlayerArray().GetCount(); ++id)
            if (const CPlayer* p = game.GetPlayerArray().GetPlayer(id); p && p->IsComputer())
                out.computers.push_back(id);
    };

    for (Timings& t : g_turns)
        t.us.clear();
    g_tickCpu.clear();
    g_tickCpu.reserve(80000);
    g_lastTickCpu = -1;
    ai_bench::gHaveAIClock = false;
    if (opponents) ai_bench::installTimedAIs(makeTimed);
    resetPeakResident();
    CGame& game = GetGame();
    game.SetTickObserver(onTick);
    HeadlessDriver driver(GetApp());
    const HeadlessResult result = driver.Run(settings);
    game.SetTickObserver(nullptr);
    ai_bench::removeTimedAIs();
    out.peakMb = peakResidentMb();
    game.ResetTickCounters();
    H_CVaspApp& app = GetApp();
    drain(app.GetRequestQueue());
    drain(app.GetActionQueue());
    drain(app.GetUIUpdateQueue());
    drain(app.GetAIQueue());

    if (!result.finished || result.ticksAtAftermath <= 0) return out;
    out.played = true;
    out.ticks = result.ticksAtAftermath;
    out.seconds = std::chrono::duration<double>(ended - launched).count();
    out.ticksPerSecond = out.seconds > 0 ? out.ticks / out.seconds : 0;
    out.tickP999 = percentile(g_tickCpu, 0.999);
    out.tickWorst = g_tickCpu.empty() ? 0 : *std::max_element(g_tickCpu.begin(), g_tickCpu.end());
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    const fs::path game = argc > 1 ? fs::path(argv[1]) : fs::path(VELMARCH_GAME_DIR);
    TempDir dir;
    if (!PrepareGameCopy(game, dir.path(), "selfplay_bench")) return 1;
    const double reference = referenceMs();

    const GameFigures alone = playGame(false);
    if (!alone.played)
    {
        std::fprintf(stderr, "selfplay_bench: the game without opponents did not reach its end\n");
        return 1;
    }
    const GameFigures self = playGame(true);
    if (!self.played)
    {
        std::fprintf(stderr, "selfplay_bench: the self-play game did not reach its end\n");
        return 1;
    }

    const double referenceUs = reference * 1000.0;
    std::printf(
        "Self-play: the default game to its end with seven computer companies (personalities 0 to 6), "
        "their thread paced\n");
    std::printf("  self-play ticks per second: %.0f  (%d ticks in %.1f s wall; goal 4000: %.2f times)\n",
                self.ticksPerSecond, self.ticks, self.seconds, self.ticksPerSecond / 4000.0);
    std::printf("  the game without opponents: %.0f ticks per second; self-play runs at %.3f of it\n",
                alone.ticksPerSecond,
                alone.ticksPerSecond > 0 ? self.ticksPerSecond / alone.ticksPerSecond : 0);
    std::printf(
        "  engine CPU / tick:  99.9th percentile %.3f ms, worst %.3f ms over %zu ticks (goal: 99.9th under "
        "2.5 ms)\n",
        self.tickP999, self.tickWorst, (size_t)self.ticks);
    std::printf(
        "  AI pass CPU:        mean %.3f ms, 99.9th percentile %.3f ms, worst %.3f ms over %zu passes (goal: "
        "99.9th under 20 ms)\n",
        self.passes.mean() / 1000.0, self.passes.p999() / 1000.0, self.passes.worst() / 1000.0,
        self.passes.us.size());
    for (int id = 0; id < kPlayerSlotCount; ++id)
    {
        const Timings& t = g_turns[(size_t)id];
        if (t.us.empty()) continue;
        const bool computer =
            std::find(self.computers.begin(), self.computers.end(), id) != self.computers.end();
        std::printf("    company %d (%s): mean turn %.1f us, worst %.1f us over %zu turns\n", id,
                    computer ? "computer" : "shortline", t.mean(), t.worst(), t.us.size());
    }
    std::printf("  world state built:  %.3f s of processor time at the launch (goal: under 5 s)\n",
                self.viewMs / 1000.0);
    std::printf("  peak resident:      %.1f MB (goal: under 150 MB); without opponents %.1f MB\n",
                self.peakMb, alone.peakMb);
    std::printf("  reference work:    %.3f ms; the AI pass's mean %.5f, 99.9th percentile %.5f of it\n",
                reference, referenceUs > 0 ? self.passes.mean() / referenceUs : 0,
                referenceUs > 0 ? self.passes.p999() / referenceUs : 0);
    return 0;
}
