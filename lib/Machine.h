// Machines in one process. A network game's host and its clients are separate machines, each
// with its own game object, options, queues and threads; the lockstep tests run several of them
// side by side in one process. Every thread belongs to one machine, the first unless it says
// otherwise, and whatever the simulation keeps once per machine (its singletons, the seams that
// lower layers ask the game through) is found through the calling thread's machine.
#pragma once

#include "platform/Threads.h"

#include <atomic>
#include <cassert>

constexpr int kMaxMachines = 8;

// The calling thread's machine, 0 to kMaxMachines - 1. A machine's threads are one group of the
// platform's thread slots, so that each machine has its own engine thread, network thread and so
// on; the group is the machine's index.
inline int GetCurrentMachine()
{
    return platform::getThreadSlotGroup();
}
void SetCurrentMachine(int machine);

// Puts the calling thread on a machine for a scope.
class MachineScope
{
public:
    explicit MachineScope(int machine) : m_previous(GetCurrentMachine()) { SetCurrentMachine(machine); }
    ~MachineScope() { SetCurrentMachine(m_previous); }
    MachineScope(const MachineScope&) = delete;
    MachineScope& operator=(const MachineScope&) = delete;

private:
    int m_previous;
};

// One value per machine, the calling thread's by default.
template <class T> class PerMachine
{
public:
    T& Get() { return m_values[GetCurrentMachine()]; }
    const T& Get() const { return m_values[GetCurrentMachine()]; }
    T& operator[](int machine) { return m_values[machine]; }

private:
    T m_values[kMaxMachines]{};
};

// A singleton of each machine: the first machine's is a static object of the owning file; the
// others are made and registered by whoever builds a further machine.
template <class T> class MachineInstances
{
public:
    explicit constexpr MachineInstances(T* first) : m_instances{first} {}
    T& Get() const
    {
        T* instance = m_instances[GetCurrentMachine()].load(std::memory_order_acquire);
        assert(instance && "no instance on this machine");
        return *instance;
    }
    T* Find(int machine) const { return m_instances[machine].load(std::memory_order_acquire); }
    void Set(int machine, T* instance) { m_instances[machine].store(instance, std::memory_order_release); }

private:
    std::atomic<T*> m_instances[kMaxMachines];
};
