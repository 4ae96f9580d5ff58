// Time for the game's timers: a monotonic millisecond clock and a sleep.
#pragma once

#include <cstdint>

namespace platform
{

// Milliseconds since an arbitrary start; never goes backward.
uint32_t monotonicMs();
uint64_t monotonicMs64();

// 0 gives the processor to another ready thread, if there is one, and returns.
void sleepMs(unsigned milliseconds);

} // namespace platform
