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
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

} // namespace platform
