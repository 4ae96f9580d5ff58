#include "lib/TimeSource.h"

#include "lib/Machine.h"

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
// Each machine has its own game clock, and a test may replace one machine's; null is the default.
static PerMachine<std::atomic<TimeSource*>> s_base;
static PerMachine<std::atomic<TimeSource*>> s_source;

TimeSource& GetTimeSource()
{
    TimeSource* source = s_source.Get().load(std::memory_order_acquire);
    return source ? *source : s_defaultSource;
}

void SetTimeSource(TimeSource* source)
{
    s_source.Get().store(source ? source : s_base.Get().load(std::memory_order_acquire),
                         std::memory_order_release);
}

void SetBaseTimeSource(TimeSource* source)
{
    s_base.Get().store(source, std::memory_order_release);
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
