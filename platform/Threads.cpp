// Thread-index registry; read from any thread, so each slot is atomic.
#include "platform/Threads.h"

#include <atomic>

namespace platform
{

// A default-constructed id marks an empty slot; clearing a slot stores just that.
static std::atomic<std::thread::id> s_slots[kThreadSlotGroups][kThreadSlotCount];
thread_local int t_threadSlotGroup = 0;

void setThreadSlotGroup(int group)
{
    if (group >= 0 && group < kThreadSlotGroups) t_threadSlotGroup = group;
}

void setThreadSlot(int index, std::thread::id id)
{
    // The table is chosen by the calling thread's group, even when id names another thread. A
    // thread must therefore set its group before it records or asks about slots, or it works on
    // group 0.
    if (index >= 0 && index < kThreadSlotCount) s_slots[t_threadSlotGroup][index].store(id);
}

void setThreadSlotToCurrent(int index)
{
    setThreadSlot(index, std::this_thread::get_id());
}

void clearThreadSlot(int index)
{
    setThreadSlot(index, std::thread::id());
}

bool isCurrentThreadSlot(int index)
{
    if (index < 0 || index >= kThreadSlotCount) return false;
    std::thread::id id = s_slots[t_threadSlotGroup][index].load();
    return id != std::thread::id() && id == std::this_thread::get_id();
}

bool isThreadSlotSet(int index)
{
    return index >= 0 && index < kThreadSlotCount &&
           s_slots[t_threadSlotGroup][index].load() != std::thread::id();
}

} // namespace platform
