// Time for the game's timers: a monotonic millisecond clock and a sleep.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace platform
{

// Milliseconds since an arbitrary start; never goes backward.
uint32_t monotonicMs();
uint64_t monotonicMs64();

// 0 gives the processor to another ready thread, if there is one, and returns.
void sleepMs(unsigned milliseconds);

// A sleep that another thread may cut short: a signal ends the wait under way, or the next one if
// none is, so that a signal given just before the wait is never lost.
class Wakeup
{
public:
    void Signal();
    // Sleeps until signalled, at most that long; answers whether a signal ended it.
    bool Wait(unsigned milliseconds);

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_bSignalled = false;
};

} // namespace platform
