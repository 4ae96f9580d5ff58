// The frame's pulse: an SDL timer whose callback, on SDL's timer thread, posts one user event to
// the window's event queue only while none is pending, so a slow frame never finds a backlog of
// pulses. The event pump takes the event on the user-interface thread, clears the pending flag and
// hands the frame a timer event.
#pragma once

#include <atomic>
#include <cstdint>

namespace platform
{

class FrameTimer
{
public:
    FrameTimer();
    ~FrameTimer();
    FrameTimer(const FrameTimer&) = delete;
    FrameTimer& operator=(const FrameTimer&) = delete;

    // Starts the video subsystem (counted) and the timer; a running timer is stopped first.
    // False when SDL refuses.
    bool start(uint32_t intervalMs);
    // Stops the timer and removes its event if one is still queued.
    void stop();
    bool isRunning() const { return m_timer != 0; }
    // True from the posting of an event until the pump takes it.
    bool isPending() const { return m_pending.load(); }
    // Events posted since start().
    uint32_t postedCount() const { return m_posted.load(); }

    // SDL's event type of the frame timers' events.
    static uint32_t eventType();
    // The pump's part: the timer named by an event's owner word has had its event taken.
    static void taken(void* owner);

private:
    static uint32_t tick(uint32_t interval, void* self);

    int m_timer = 0;
    bool m_videoStarted = false;
    std::atomic<bool> m_pending{false};
    std::atomic<uint32_t> m_posted{0};
};

} // namespace platform
