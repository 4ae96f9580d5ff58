// What the benchmarks share: this thread's processor time, the fixed reference workload that lets
// a benchmark's figures be compared between machines as multiples of it, and percentiles.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

// This thread's processor time in milliseconds.
double threadCpuMs();

// The reference: a million dependent random reads and writes over 16 MB, in milliseconds of this
// thread's processor time; the best of five.
double referenceMs();

// The peak resident memory since the last reset, in MB; the process's whole peak where the kernel
// keeps no resettable one.
double peakResidentMb();

// The bytes the heap has handed out and not had back.
size_t heapInUse();

// The value below which the fraction of the values lies (nearest rank); 0 for none.
double percentile(std::vector<double> values, double fraction);

// Gets a game copied from the game folder into dir ready to play: the application works there
// (the game writes its user settings and records) and the engine options, the main ini and the
// session handlers are read and installed. False, after a line naming the program on stderr,
// when the folder has no default map or the options cannot be read.
bool PrepareGameCopy(const std::string& game, const std::string& dir, const char* program);

// Times in microseconds, one per timed call.
struct Timings
{
    std::vector<double> us;
    double mean() const;
    double p999() const { return percentile(us, 0.999); }
    double worst() const;
};
