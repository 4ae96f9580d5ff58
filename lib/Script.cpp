// The timed state machine: scheduling and the per-pulse countdown of its waits.
#include "lib/Script.h"

#include "lib/Logger.h"
#include "lib/TimeSource.h"

#include <cstdint>
#include <cstdio>
#include <cstring>

void Script::gotoState(int newState)
{
    nextState = newState;
    cycles = 0;
    // Both waits go, or a stale one would delay the new state.
    seconds = 0;
    ticks = 0;
    workToDo = true;
}

void Script::gotoStateAfterSeconds(int count, int newState)
{
    seconds = count > 0 ? count : 0;
    ticks = 0;
    cycles = 0;
    nextState = newState == -1 ? state + 1 : newState;
    lastSeconds = CurrentTime();
    workToDo = true;
}

void Script::gotoStateAfterTicks(int count, int newState)
{
    ticks = count > 0 ? count : 0;
    seconds = 0;
    cycles = 0;
    nextState = newState == -1 ? state + 1 : newState;
    lastTicks = GetTimeSource().GetGameTime();
    workToDo = true;
}

bool Script::waitElapsed(int32_t& remaining, uint32_t& last, uint32_t now)
{
    if (now == last) return false;
    // The modular difference read as signed survives wraparound of the clock; a negative one
    // means the clock went back (a loaded game, a reset wall clock), which counts as no time
    // passed rather than lengthening the wait.
    const int32_t elapsed = (int32_t)(now - last);
    last = now;
    if (elapsed < 0) return false;
    const int64_t left = (int64_t)remaining - elapsed;
    if (left > 0)
    {
        remaining = (int32_t)left;
        return false;
    }
    remaining = 0;
    return true;
}

void Script::enterNextState()
{
    const int taken = nextState;
    nextState = -1;
    enterState(taken);
}

void Script::doit()
{
    if (!workToDo) return;
    workToDo = false;

    if (cycles != 0)
    {
        // A negative count would step for ever; it means no run.
        if (cycles < 0)
        {
            cycles = 0;
        }
        else
        {
            --cycles;
            enterState(state + 1);
            if (cycles != 0) workToDo = true;
            return;
        }
    }

    if (seconds != 0)
    {
        uint32_t last = (uint32_t)lastSeconds;
        const bool over = waitElapsed(seconds, last, (uint32_t)CurrentTime());
        lastSeconds = (int32_t)last;
        if (over)
            enterNextState();
        else
            workToDo = true;
        return;
    }

    if (ticks != 0)
    {
        if (waitElapsed(ticks, lastTicks, GetTimeSource().GetGameTime()))
            enterNextState();
        else
            workToDo = true;
        return;
    }

    if (nextState != -1) enterNextState();
}

const char* Script::stateName(int someState)
{
    thread_local char s_name[16];
    if (someState == -1) return "SCRIPT_NOSTATE";
    std::snprintf(s_name, sizeof(s_name), "S%d", someState);
    return s_name;
}

void Script::dump()
{
    if (!theTraceLogger) return;
    // Both names may come from the same per-thread buffer: keep the first before asking again.
    char current[64];
    const char* name = stateName(state);
    std::snprintf(current, sizeof(current), "%s", name ? name : "");
    const char* next = stateName(nextState);
    theTraceLogger->log(LOG_INFO,
                        "Script(%s, state=%s, nextState=%s, cycles=%d, seconds=%d, workToDo=%s, "
                        "lastSeconds=%d, whoToCue=0x%08llx)",
                        getName(), current, next ? next : "", cycles, seconds, workToDo ? "true" : "false",
                        lastSeconds, (unsigned long long)(uintptr_t)whoToCue);
}
