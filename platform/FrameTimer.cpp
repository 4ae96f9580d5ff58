// The frame's pulse. The pending flag is the only state the timer thread and the user-interface
// thread share: the callback posts only when it turns the flag from clear to set, the pump clears
// it when it takes the event.
#include "platform/FrameTimer.h"

#include "platform/Video.h"

#include <SDL.h>

#include <mutex>
#include <set>

namespace platform
{

// SDL_RemoveTimer does not wait for a callback already under way, so the callback works only on a
// timer found here, under the lock that stop() takes to take it out.
static std::mutex s_liveLock;
static std::set<const FrameTimer*> s_live;

uint32_t FrameTimer::eventType()
{
    static std::once_flag once;
    static uint32_t type = static_cast<uint32_t>(-1);
    std::call_once(once, [] { type = SDL_RegisterEvents(1); });
    return type;
}

void FrameTimer::taken(void* owner)
{
    std::lock_guard<std::mutex> hold(s_liveLock);
    auto* timer = static_cast<FrameTimer*>(owner);
    if (s_live.count(timer)) timer->m_pending.store(false);
}

FrameTimer::FrameTimer() = default;

FrameTimer::~FrameTimer()
{
    stop();
}

uint32_t FrameTimer::tick(uint32_t interval, void* self)
{
    std::lock_guard<std::mutex> hold(s_liveLock);
    auto* timer = static_cast<FrameTimer*>(self);
    if (!s_live.count(timer)) return 0;
    bool expected = false;
    if (!timer->m_pending.compare_exchange_strong(expected, true)) return interval;
    SDL_Event event{};
    event.type = eventType();
    event.user.data1 = timer;
    if (SDL_PushEvent(&event) == 1)
        timer->m_posted.fetch_add(1);
    else
        timer->m_pending.store(false); // the queue was full or filtered: try again next tick
    return interval;
}

bool FrameTimer::start(uint32_t intervalMs)
{
    stop();
    if (!startVideo()) return false;
    m_videoStarted = true;
    if (eventType() == static_cast<uint32_t>(-1))
    {
        stop();
        return false;
    }
    m_pending.store(false);
    m_posted.store(0);
    {
        std::lock_guard<std::mutex> hold(s_liveLock);
        s_live.insert(this);
        m_timer = SDL_AddTimer(intervalMs, tick, this);
    }
    if (m_timer == 0)
    {
        stop();
        return false;
    }
    return true;
}

void FrameTimer::stop()
{
    {
        std::lock_guard<std::mutex> hold(s_liveLock);
        s_live.erase(this);
        if (m_timer != 0) SDL_RemoveTimer(m_timer);
        m_timer = 0;
    }
    // An event already queued would name this timer after it is gone.
    if (isVideoStarted())
        SDL_FilterEvents([](void* self, SDL_Event* event) -> int
                         { return !(event->type == FrameTimer::eventType() && event->user.data1 == self); },
                         this);
    m_pending.store(false);
    if (m_videoStarted) stopVideo();
    m_videoStarted = false;
}

} // namespace platform
