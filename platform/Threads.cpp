// Thread-index registry; read from any thread, so each slot is atomic.
#include "platform/Threads.h"

#include <atomic>

namespace platform
{

static std::atomic<std::thread::id> s_slots[kThreadSlotCount];

void setThreadSlot(int index, std::thread::id id)
{
    if (index >= 0 && index < kThreadSlotCount) s_slots[index].store(id);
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
    std::thread::id id = s_slots[index].load();
    return id != std::thread::id() && id == std::this_thread::get_id();
}

bool isThreadSlotSet(int index)
{
    return index >= 0 && index < kThreadSlotCount && s_slots[index].load() != std::thread::id();
}

} // namespace platform
