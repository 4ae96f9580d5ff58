// The sound code's timers: one thread that keeps the running timers' deadlines in order and calls
// each due timer under the audio lock, so that a ramp step never races the user-interface side's
// plays and fades. A started timer fires every period until it is stopped or released; a stopped
// timer keeps its callback and period for its next start. A callback may stop, restart or release
// its own timer or any other.
//
// Timers due at the same moment fire in the order their deadlines were set. A system clock that
// falls more than a period behind drops the missed periods rather than firing them in a burst.
//
// The hand clock is for tests: its time moves only by advance(), which returns once every deadline
// up to the new time has fired, in order, on the service's own thread, with the clock standing at
// each deadline as it fires.
#pragma once

#include "platform/AudioLock.h"

#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

namespace platform
{

using TimerId = uint32_t; // 0: no timer

enum class TimerClock
{
    System,
    Hand,
};

class TimerService
{
public:
    explicit TimerService(TimerClock clock = TimerClock::System, CriticalSection& lock = audioLock());
    // Releases every timer and ends the thread; safe while this thread holds the lock.
    ~TimerService();
    TimerService(const TimerService&) = delete;
    TimerService& operator=(const TimerService&) = delete;

    // A stopped timer with a period of 1 ms. 0 for an empty callback.
    TimerId registerTimer(std::function<void()> callback);
    // Periods below 1 ms are taken as 1 ms. A running timer's next deadline is a period from now.
    void setPeriod(TimerId timer, uint32_t milliseconds);
    // The first deadline is a period from now; a running timer is left as it is.
    void start(TimerId timer);
    void stop(TimerId timer);
    // Called under the lock, these also guarantee that the callback does not run again.
    void release(TimerId timer);
    void releaseAll();
    bool isRunning(TimerId timer) const;
    bool isRegistered(TimerId timer) const;

    // Milliseconds on the service's clock.
    uint64_t nowMs() const;
    // Hand clock only: moves the time on and waits, at most waitMs, until every timer due by then
    // has fired. False for the system clock or when the wait ran out (the lock held elsewhere).
    bool advance(uint32_t milliseconds, unsigned waitMs = 5000);

private:
    struct Timer
    {
        std::shared_ptr<const std::function<void()>> callback;
        uint32_t periodMs = 1;
        bool running = false;
        uint64_t deadline = 0;
        uint64_t order = 0;   // ties between equal deadlines
        uint32_t changes = 0; // any stop, start, period or release since a firing was chosen
    };

    void run();
    uint64_t clockNow() const;
    std::map<TimerId, Timer>::iterator earliestDue();
    void schedule(Timer& timer, uint64_t deadline);
    // A period from now, waking the thread for it.
    void scheduleFromNow(Timer& timer);
    // Called with hold locked; returns with it locked.
    void fire(std::unique_lock<std::mutex>& hold, TimerId id);

    const TimerClock m_clock;
    CriticalSection& m_lock;
    mutable std::mutex m_state;
    std::condition_variable m_wake;
    std::condition_variable m_settledChanged;
    std::map<TimerId, Timer> m_timers;
    TimerId m_nextId = 1;
    uint64_t m_nextOrder = 1;
    uint64_t m_changes = 0; // wakes the thread for a new deadline or target
    bool m_quit = false;
    // The hand clock: the time now, the time advance() asked for, and whether the thread has
    // fired everything due by then.
    uint64_t m_handNow = 0;
    uint64_t m_handTarget = 0;
    bool m_settled = true;
    std::thread m_thread;
};

} // namespace platform
