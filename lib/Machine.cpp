/*
 * Assigns the calling thread to a machine through its platform slot group.
 */
#include "lib/Machine.h"

#include "platform/Threads.h"

static_assert(kMaxMachines == platform::kThreadSlotGroups);

void SetCurrentMachine(int machine)
{
    assert(machine >= 0 && machine < kMaxMachines);
    platform::setThreadSlotGroup(machine);
}
