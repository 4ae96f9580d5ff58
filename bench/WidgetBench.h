// What the toolkit widgets' benchmarks share: a UI data file written into a temporary folder, a
// window on SDL's dummy video driver, each colour depth run in turn, and the p50 and p95 of a set of
// timings.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <string>
#include <vector>

class H_CRunTimeWexel;

namespace platform
{
class Presenter;
}

using BenchClock = std::chrono::steady_clock;

inline double MicrosecondsSince(BenchClock::time_point start)
{
    return std::chrono::duration<double, std::micro>(BenchClock::now() - start).count();
}

struct Figures
{
    double p50 = 0, p95 = 0;
};

Figures Summarise(const std::vector<double>& us);

// What one widget takes beside its images, measured over clones of widget(0) to widget(99): the
// objects through the toolkit's own counter, and everything they allocate through the process heap
// (0 where the heap cannot say).
struct WidgetBytes
{
    size_t object = 0, heap = 0;
};
WidgetBytes MeasureClones(const std::function<H_CRunTimeWexel*(int)>& widget);

// Prints the reference, writes the file with write(path), opens the window and calls
// run(path, depth, window) at 24 and then 32 bits, and prints the peak resident memory. The
// program's exit code: 1 when anything could not be set up.
int RunWidgetBench(
    const char* name, const std::function<bool(const std::string& path)>& write,
    const std::function<bool(const std::string& path, int depth, platform::Presenter& window)>& run);
