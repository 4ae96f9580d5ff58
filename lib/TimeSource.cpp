#include "lib/TimeSource.h"

#include "platform/Clock.h"

#include <atomic>
#include <ctime>

int32_t TimeSource::CurrentTime()
{
    return (int32_t)std::time(nullptr);
}
uint32_t TimeSource::SystemMs()
{
    return platform::monotonicMs();
}
uint32_t TimeSource::GetGameTime()
{
    return 0;
}
int32_t TimeSource::GetTicksExecuted()
{
    return 0;
}

static TimeSource s_defaultSource;
static std::atomic<TimeSource*> s_base{&s_defaultSource};
static std::atomic<TimeSource*> s_source{&s_defaultSource};

TimeSource& GetTimeSource()
{
    return *s_source.load(std::memory_order_acquire);
}

void SetTimeSource(TimeSource* source)
{
    s_source.store(source ? source : s_base.load(std::memory_order_acquire), std::memory_order_release);
}

void SetBaseTimeSource(TimeSource* source)
{
    s_base.store(source ? source : &s_defaultSource, std::memory_order_release);
    SetTimeSource(nullptr);
}

int32_t CurrentTime()
{
    return GetTimeSource().CurrentTime();
}

uint32_t SystemMs()
{
    return GetTimeSource().SystemMs();
}
