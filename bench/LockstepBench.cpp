// Lockstep benchmark: the headless network game program (tests/support/program/NetworkGame.cpp)
// played by eight processes on 127.0.0.1, a host and seven clients, each machine's company playing
// its script on the default scenario:
//  - five game years with the lockstep tests' shortened waits (1 ms pump period and idle sleep);
//  - one game year at the game's own waits (20 ms pump period, 10 ms idle sleep);
// and, as the reference, the same program alone for five game years (a single-player game, which
// no network paces). For each network game it prints every process's ticks per second from the
// launch to the aftermath, as a fraction of the single player's; the network ticks' size (ticks
// per network tick); the bytes the session layer sent per game month, the host's and each
// client's; and each process's peak resident memory. It reports and asserts nothing.
//
// Usage: lockstep_bench [game folder]   (the build's game folder by default)
#include "tests/support/TempDir.h"
#include "tests/support/program/GameProcess.h"

#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

namespace
{

constexpr int kClients = 7;
constexpr int kShortYears = 5;
constexpr int kGameWaitYears = 1;
constexpr int kRunBoundMs = 900000;
constexpr int kPortBoundMs = 60000;

// One process's figures from its last lines.
struct Figures
{
    bool ok = false;
    long ticks = 0, networkTicks = 0;
    double seconds = 0;
    unsigned long long sent = 0, received = 0;
    double peakMb = 0;
    double ticksPerSecond() const { return seconds > 0 ? (double)ticks / seconds : 0; }
};

Figures figuresOf(const GameProcess& p)
{
    Figures f;
    f.ok = p.HasLine("result ok");
    std::sscanf(p.Value("ticks").c_str(), "%ld seconds %lf network-ticks %ld", &f.ticks, &f.seconds,
                &f.networkTicks);
    std::sscanf(p.Value("bytes").c_str(), "sent %llu received %llu", &f.sent, &f.received);
    std::sscanf(p.Value("peak").c_str(), "%lf", &f.peakMb);
    return f;
}

std::vector<std::string> arguments(int years, int pumpMs, int idleMs)
{
    return {"--years",    std::to_string(years),
            "--seeds",    "1850,4242,77,99",
            "--pump",     std::to_string(pumpMs),
            "--idle",     std::to_string(idleMs),
            "--deadline", std::to_string(kRunBoundMs / 1000)};
}

// The single-player game: ticks per second, or 0 when it did not end well.
double playAlone(const std::string& game, const std::string& dir)
{
    const std::string folder = dir + "/alone";
    if (!CopyGameFolders(game, folder)) return 0;
    std::vector<std::string> args = {"--game", folder, "--single"};
    const std::vector<std::string> rest = arguments(kShortYears, 1, 1);
    args.insert(args.end(), rest.begin(), rest.end());
    GameProcess alone;
    if (!alone.Start(VELMARCH_NETWORK_GAME, args, folder + "/stderr.txt")) return 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(kRunBoundMs);
    while (alone.Output() >= 0 && std::chrono::steady_clock::now() < deadline)
        PollGameProcesses({&alone}, 100);
    if (!alone.Reap(10000)) return 0;
    const Figures f = figuresOf(alone);
    std::printf("Single player, %d game years: %ld ticks in %.2f s, %.0f ticks per second, peak %.1f MB\n",
                kShortYears, f.ticks, f.seconds, f.ticksPerSecond(), f.peakMb);
    return f.ok ? f.ticksPerSecond() : 0;
}

bool playNetworkGame(const std::string& game, const std::string& dir, const char* title, int years,
                     int pumpMs, int idleMs, double alone)
{
    NetworkGameProcesses machines;
    if (!machines.Start(VELMARCH_NETWORK_GAME, game, dir, kClients, arguments(years, pumpMs, idleMs),
                        kPortBoundMs) ||
        !machines.Finish(kRunBoundMs))
    {
        std::fprintf(stderr, "lockstep_bench: the %s did not end\n", title);
        return false;
    }
    std::printf("%s: a host and %d clients, %d game year%s, %d ms pump period, %d ms idle sleep\n", title,
                kClients, years, years == 1 ? "" : "s", pumpMs, idleMs);
    const double months = 12.0 * years;
    for (int m = 0; m < machines.Count(); ++m)
    {
        const Figures f = figuresOf(machines[m]);
        if (!f.ok)
        {
            std::fprintf(stderr, "lockstep_bench: machine %d of the %s did not end well (see %s)\n", m, title,
                         machines.Folder(m).c_str());
            return false;
        }
        std::printf(
            "  %-9s %6.0f ticks per second (%.3f of the single player's), %.2f ticks per network tick, "
            "%8.0f bytes sent per game month, peak %.1f MB\n",
            m == 0 ? "host" : ("client " + std::to_string(m)).c_str(), f.ticksPerSecond(),
            alone > 0 ? f.ticksPerSecond() / alone : 0,
            f.networkTicks > 0 ? (double)f.ticks / (double)f.networkTicks : 0, (double)f.sent / months,
            f.peakMb);
    }
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string game = argc > 1 ? argv[1] : VELMARCH_GAME_DIR;
    TempDir dir;
    const double alone = playAlone(game, dir.path());
    if (alone <= 0)
    {
        std::fprintf(stderr, "lockstep_bench: the single-player game did not end well\n");
        return 1;
    }
    if (!playNetworkGame(game, dir.path() + "/short", "Network game, the tests' waits", kShortYears, 1, 1,
                         alone))
        return 1;
    if (!playNetworkGame(game, dir.path() + "/own", "Network game, the game's own waits", kGameWaitYears, 20,
                         10, alone))
        return 1;
    return 0;
}
