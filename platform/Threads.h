// Registry of the application's long-lived threads by index, so code that may run on one thread
// only can ask whether it is on it. The slots come in groups: each thread belongs to one group (the
// first by default), and the slot calls read and write its own group's table, so that several
// applications in one process each have their own thread of every index.
#pragma once

#include <thread>

namespace platform
{

constexpr int kThreadSlotCount = 4;
constexpr int kThreadSlotGroups = 8;

// The calling thread's group, 0 to kThreadSlotGroups - 1; an out-of-range group is ignored.
void setThreadSlotGroup(int group);
// Inline: every per-machine lookup on the engine's hot paths comes through here.
extern thread_local int t_threadSlotGroup;
inline int getThreadSlotGroup()
{
    return t_threadSlotGroup;
}

// Records a thread for an index; an out-of-range index is ignored.
void setThreadSlot(int index, std::thread::id id);
void setThreadSlotToCurrent(int index);
void clearThreadSlot(int index);

// False when the slot is empty or holds another thread.
bool isCurrentThreadSlot(int index);
bool isThreadSlotSet(int index);

} // namespace platform
