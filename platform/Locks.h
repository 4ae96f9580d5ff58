// Locks. The game's critical sections are re-entrant and it relies on that, so every lock here is
// recursive; the one mutex that waits with a time-out is a recursive timed mutex.
#pragma once

#include <chrono>
#include <mutex>

namespace platform
{

using CriticalSection = std::recursive_mutex;
using CriticalSectionLock = std::lock_guard<std::recursive_mutex>;

class TimedMutex
{
public:
    // True when the mutex was taken within the wait.
    bool lockFor(unsigned milliseconds)
    {
        return m_mutex.try_lock_for(std::chrono::milliseconds(milliseconds));
    }
    void lock() { m_mutex.lock(); }
    void unlock() { m_mutex.unlock(); }

private:
    std::recursive_timed_mutex m_mutex;
};

} // namespace platform
