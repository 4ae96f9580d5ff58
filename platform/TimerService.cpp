// The timer thread. Lock order: the audio lock before the service's own state lock, never the
// reverse, since callbacks (under the audio lock) and the user-interface side (often under it too)
// call back into the service. So a firing is chosen under the state lock, the state lock is let go
// while the audio lock is taken, and the timer is looked at again before its callback runs: a
// timer stopped, changed or released meanwhile has had the last word.
#include "platform/TimerService.h"

#include "platform/Clock.h"

#include <algorithm>
#include <chrono>

namespace platform
{

TimerService::TimerService(TimerClock clock, CriticalSection& lock) : m_clock(clock), m_lock(lock)
{
    // Started in the body, once every member is initialised, because run() uses the mutex, the map
    // and the clock fields at once.
    m_thread = std::thread([this] { run(); });
}

// Emptying the map makes a firing already chosen fail its second look, and m_quit ends the polling
// in fire(). The state lock is let go before the join, since the thread needs it to see m_quit and
// leave.
TimerService::~TimerService()
{
    {
        std::lock_guard hold(m_state);
        m_quit = true;
        m_timers.clear();
    }
    m_wake.notify_all();
    m_thread.join();
}

TimerId TimerService::registerTimer(std::function<void()> callback)
{
    if (!callback) return 0;
    std::lock_guard hold(m_state);
    TimerId id = m_nextId++;
    // The counter can wrap round to 0, which means no timer, so that value is passed over.
    if (id == 0) id = m_nextId++;
    // Shared so that fire() can keep the function alive while it runs, even if the callback
    // releases its own timer.
    m_timers[id].callback = std::make_shared<const std::function<void()>>(std::move(callback));
    return id;
}

void TimerService::setPeriod(TimerId id, uint32_t milliseconds)
{
    std::lock_guard hold(m_state);
    auto it = m_timers.find(id);
    if (it == m_timers.end()) return;
    Timer& timer = it->second;
    timer.periodMs = std::max<uint32_t>(milliseconds, 1);
    // A firing chosen under the old period no longer matches this count and is dropped.
    ++timer.changes;
    if (timer.running) scheduleFromNow(timer);
}

void TimerService::start(TimerId id)
{
    std::lock_guard hold(m_state);
    auto it = m_timers.find(id);
    if (it == m_timers.end() || it->second.running) return;
    Timer& timer = it->second;
    timer.running = true;
    ++timer.changes;
    scheduleFromNow(timer);
}

void TimerService::stop(TimerId id)
{
    std::lock_guard hold(m_state);
    auto it = m_timers.find(id);
    if (it == m_timers.end()) return;
    it->second.running = false;
    ++it->second.changes;
}

void TimerService::release(TimerId id)
{
    std::lock_guard hold(m_state);
    m_timers.erase(id);
}

void TimerService::releaseAll()
{
    std::lock_guard hold(m_state);
    m_timers.clear();
}

bool TimerService::isRunning(TimerId id) const
{
    std::lock_guard hold(m_state);
    auto it = m_timers.find(id);
    return it != m_timers.end() && it->second.running;
}

bool TimerService::isRegistered(TimerId id) const
{
    std::lock_guard hold(m_state);
    return m_timers.count(id) != 0;
}

uint64_t TimerService::nowMs() const
{
    std::lock_guard hold(m_state);
    return clockNow();
}

// Clearing m_settled under the lock makes the wait look for this move and not an earlier one; the
// wait lets the lock go so the thread can work. With a 10 ms timer started at 0, advance(25) fires
// it at 10 and at 20, then leaves the clock at 25 and the next deadline at 30.
bool TimerService::advance(uint32_t milliseconds, unsigned waitMs)
{
    if (m_clock != TimerClock::Hand) return false;
    std::unique_lock hold(m_state);
    m_handTarget += milliseconds;
    m_settled = false;
    ++m_changes;
    m_wake.notify_all();
    return m_settledChanged.wait_for(hold, std::chrono::milliseconds(waitMs), [this] { return m_settled; });
}

uint64_t TimerService::clockNow() const
{
    return m_clock == TimerClock::Hand ? m_handNow : monotonicMs64();
}

std::map<TimerId, TimerService::Timer>::iterator TimerService::earliestDue()
{
    auto best = m_timers.end();
    for (auto it = m_timers.begin(); it != m_timers.end(); ++it)
    {
        const Timer& timer = it->second;
        if (!timer.running) continue;
        if (best == m_timers.end() || timer.deadline < best->second.deadline ||
            (timer.deadline == best->second.deadline && timer.order < best->second.order))
            best = it;
    }
    return best;
}

void TimerService::schedule(Timer& timer, uint64_t deadline)
{
    timer.deadline = deadline;
    timer.order = m_nextOrder++;
}

void TimerService::scheduleFromNow(Timer& timer)
{
    schedule(timer, clockNow() + timer.periodMs);
    // The count is what the sleeping thread tests, so a change made while it is busy firing is not
    // lost.
    ++m_changes;
    m_wake.notify_all();
}

void TimerService::run()
{
    std::unique_lock hold(m_state);
    while (!m_quit)
    {
        const bool hand = m_clock == TimerClock::Hand;
        const uint64_t now = hand ? m_handTarget : clockNow();
        auto due = earliestDue();
        if (due != m_timers.end() && due->second.deadline <= now)
        {
            // The clock stands at the deadline during the callback, so a timer started from there
            // counts its period from that moment and not from the target.
            if (hand) m_handNow = std::max(m_handNow, due->second.deadline);
            // fire() lets the state lock go, so the iterator may be stale afterwards; the loop
            // searches again from the start.
            fire(hold, due->first);
            continue;
        }
        if (hand)
        {
            m_handNow = m_handTarget;
            m_settled = true;
            m_settledChanged.notify_all();
        }
        uint64_t waitMs = 1000;
        if (!hand && due != m_timers.end()) waitMs = std::min<uint64_t>(waitMs, due->second.deadline - now);
        // Read under the lock held since the search, so any change after that search ends the
        // wait.
        const uint64_t seen = m_changes;
        m_wake.wait_for(hold, std::chrono::milliseconds(waitMs), [&] { return m_quit || m_changes != seen; });
    }
}

void TimerService::fire(std::unique_lock<std::mutex>& hold, TimerId id)
{
    Timer& timer = m_timers.at(id);
    const uint64_t now = clockNow();
    uint64_t next = timer.deadline + timer.periodMs;
    // With a period of 10 and a deadline of 100 reached at 125, 110 is already past, so the next
    // deadline is 135.
    if (next <= now) next = now + timer.periodMs;
    // The next deadline is set before the callback, so a stop or a new period made inside it has
    // the last word. This does not raise timer.changes, which would cancel the firing itself.
    schedule(timer, next);
    const uint32_t seen = timer.changes;
    // Copied now because the timer may be erased once the lock is let go, and the reference with
    // it.
    const auto callback = timer.callback;
    hold.unlock();

    // Polled rather than waited for, so that the destructor can end the thread while its caller
    // holds the lock.
    while (!m_lock.try_lock())
    {
        hold.lock();
        const bool quit = m_quit;
        hold.unlock();
        if (quit)
        {
            hold.lock();
            return;
        }
        sleepMs(1);
    }
    hold.lock();
    auto it = m_timers.find(id);
    // The running flag alone is not enough: a stop followed by a start leaves it true but adds 2
    // to changes, and the old firing must not run.
    const bool current = it != m_timers.end() && it->second.running && it->second.changes == seen;
    hold.unlock();
    // Runs without the state lock, because the callback may call start, stop or release, which
    // take it.
    if (current) (*callback)();
    m_lock.unlock();
    hold.lock();
}

} // namespace platform
