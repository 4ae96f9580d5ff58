// Locks. The game's critical sections are re-entrant and it relies on that, so every lock here is
// recursive; the one mutex that waits with a time-out is a recursive timed mutex.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace platform
{

using CriticalSection = std::recursive_mutex;
using CriticalSectionLock = std::lock_guard<std::recursive_mutex>;

// Recursive, with a bounded wait. Built on a plain mutex and a condition variable rather than
// std::recursive_timed_mutex, whose timed lock the thread sanitizer of this toolchain cannot see.
class TimedMutex
{
public:
    // True when the mutex was taken within the wait (at once when this thread holds it).
    bool lockFor(unsigned milliseconds)
    {
        std::unique_lock<std::mutex> hold(m_state);
        std::thread::id me = std::this_thread::get_id();
        if (m_depth > 0 && m_owner == me)
        {
            ++m_depth;
            return true;
        }
        if (!m_free.wait_for(hold, std::chrono::milliseconds(milliseconds), [this] { return m_depth == 0; }))
            return false;
        m_owner = me;
        m_depth = 1;
        return true;
    }
    void lock()
    {
        std::unique_lock<std::mutex> hold(m_state);
        std::thread::id me = std::this_thread::get_id();
        if (m_depth > 0 && m_owner == me)
        {
            ++m_depth;
            return;
        }
        m_free.wait(hold, [this] { return m_depth == 0; });
        m_owner = me;
        m_depth = 1;
    }
    void unlock()
    {
        std::lock_guard<std::mutex> hold(m_state);
        if (m_depth > 0 && --m_depth == 0)
        {
            m_owner = std::thread::id();
            m_free.notify_one();
        }
    }

private:
    std::mutex m_state;
    std::condition_variable m_free;
    std::thread::id m_owner;
    int m_depth = 0;
};

} // namespace platform
