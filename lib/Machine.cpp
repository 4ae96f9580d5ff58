#include "lib/Machine.h"

#include "platform/Threads.h"

// A machine's threads are one group of the platform's thread slots, so that each machine has its
// own engine thread, network thread and so on; the group is the machine's index.
static_assert(kMaxMachines == platform::kThreadSlotGroups);

int GetCurrentMachine()
{
    return platform::getThreadSlotGroup();
}

void SetCurrentMachine(int machine)
{
    assert(machine >= 0 && machine < kMaxMachines);
    platform::setThreadSlotGroup(machine);
}
