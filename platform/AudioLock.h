// The sound code's lock: one recursive mutex shared by the timer service's callbacks (the volume
// ramps and cross-fades) and the user-interface side around plays, fades, starts, stops, pauses
// and freeing. It is never taken on the mixer's own audio thread, which holds the mixer's lock
// while it runs; the user-interface side calls the mixer while holding this one.
#pragma once

#include "platform/Locks.h"

namespace platform
{

inline CriticalSection& audioLock()
{
    static CriticalSection lock;
    return lock;
}

} // namespace platform
