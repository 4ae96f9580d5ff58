// Registry of the application's long-lived threads by index, so code that may run on one thread
// only can ask whether it is on it.
#pragma once

#include <thread>

namespace platform
{

constexpr int kThreadSlotCount = 4;

// Records a thread for an index; an out-of-range index is ignored.
void setThreadSlot(int index, std::thread::id id);
void setThreadSlotToCurrent(int index);
void clearThreadSlot(int index);

// False when the slot is empty or holds another thread.
bool isCurrentThreadSlot(int index);
bool isThreadSlotSet(int index);

} // namespace platform
