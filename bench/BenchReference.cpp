// The benchmarks' shared reference workload and timing helpers.
#include "bench/BenchReference.h"

#include "app/shell/VaspApp.h"
#include "engine/EngineOptions.h"
#include "engine/Game.h"
#include "engine/SessionCommands.h"
#include "lib/VaspIniFile.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <malloc.h>
#include <string>
#include <sys/resource.h>
#include <time.h>

double threadCpuMs()
{
    timespec t{};
    // The thread clock stands still while the thread sleeps or waits, so time spent blocked is not
    // counted.
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return (double)t.tv_sec * 1000.0 + (double)t.tv_nsec / 1e6;
}

double referenceMs()
{
    // 4 Mi entries of four bytes make the 16 MB; the count must stay a power of two, because
    // size() - 1 serves as the index mask below.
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
            // The next index depends on the value just read, so the reads form a chain and cannot
            // be overlapped; unsigned overflow simply wraps.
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
    // Adding 0.5 rounds to the nearest index: for five values, 0.95 gives 3.8 + 0.5, cut to 4, the
    // largest.
    size_t index = (size_t)(fraction * (double)(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

bool PrepareGameCopy(const std::string& gameFolder, const std::string& dir, const char* program)
{
    namespace fs = std::filesystem;
    const fs::path game = gameFolder;
    if (!fs::exists(game / "maps" / "na_standard.gmp"))
    {
        std::fprintf(stderr, "%s: no default map in %s\n", program, game.c_str());
        return false;
    }
    // Without an overwrite option, fs::copy throws when a file already exists, so dir must not
    // hold these files beforehand.
    for (const char* folder : {"GameData", "Scenario", "maps"})
        fs::copy(game / folder, fs::path(dir) / folder, fs::copy_options::recursive);
    H_CVaspApp& app = GetApp();
    app.SetAppDirectory(dir);
    if (GetLocalEngineOptions().ReadFromIni(app.GetMainIniPath().c_str()) != 0)
    {
        std::fprintf(stderr, "%s: cannot read the engine options\n", program);
        return false;
    }
    CVaspIniFile ini;
    if (ini.Open(app.GetMainIniPath().c_str()) != 0 || GetGame().ReadMainIni(ini) != 0)
    {
        std::fprintf(stderr, "%s: cannot read the main ini\n", program);
        return false;
    }
    Engine_InstallSessionHandlers();
    return true;
}

double peakResidentMb()
{
    std::ifstream status("/proc/self/status");
    std::string line;
    // The kernel gives this figure in kB; stod skips the leading blanks and stops at the unit.
    while (std::getline(status, line))
        if (line.rfind("VmHWM:", 0) == 0) return std::stod(line.substr(6)) / 1024.0;
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Linux reports ru_maxrss in kilobytes too, hence the same divisor.
    return (double)usage.ru_maxrss / 1024.0;
}

size_t heapInUse()
{
    return mallinfo2().uordblks;
}

double Timings::mean() const
{
    double total = 0;
    for (double v : us)
        total += v;
    return us.empty() ? 0 : total / (double)us.size();
}

double Timings::worst() const
{
    // max_element returns end() for an empty vector, which must not be dereferenced.
    return us.empty() ? 0 : *std::max_element(us.begin(), us.end());
}
