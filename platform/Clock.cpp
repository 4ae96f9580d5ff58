#include "platform/Clock.h"

#include <chrono>
#include <thread>

namespace platform
{

uint64_t monotonicMs64()
{
    using namespace std::chrono;
    return (uint64_t)duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

uint32_t monotonicMs()
{
    return (uint32_t)monotonicMs64();
}

void sleepMs(unsigned milliseconds)
{
    // A sleep of zero returns at once in the standard library; the callers mean "let another
    // thread run".
    if (milliseconds == 0)
        std::this_thread::yield();
    else
        std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

void Wakeup::Signal()
{
    {
        std::lock_guard lock(m_mutex);
        m_bSignalled = true;
    }
    m_changed.notify_one();
}

bool Wakeup::Wait(unsigned milliseconds)
{
    std::unique_lock lock(m_mutex);
    const bool signalled =
        m_changed.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return m_bSignalled; });
    m_bSignalled = false;
    return signalled;
}

} // namespace platform
