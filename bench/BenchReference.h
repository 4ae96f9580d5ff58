// What the benchmarks share: this thread's processor time, the fixed reference workload that lets
// a benchmark's figures be compared between machines as multiples of it, and percentiles.
#pragma once

#include <vector>

// This thread's processor time in milliseconds.
double threadCpuMs();

// The reference: a million dependent random reads and writes over 16 MB, in milliseconds of this
// thread's processor time; the best of five.
double referenceMs();

// The value below which the fraction of the values lies (nearest rank); 0 for none.
double percentile(std::vector<double> values, double fraction);
