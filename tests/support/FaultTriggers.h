// Functions that really fault, for the tests of the fault translator. The sanitizers would
// report a division by zero or a wild read before the processor faults, and the optimizer would
// fold a constant one away, so each is kept out of instrumentation and inter-procedural analysis
// and reads its operands through volatiles.
#pragma once

#include <cstdint>

#define VM_FAULTING __attribute__((noipa, no_sanitize("undefined"), no_sanitize_address))

// An address nothing is mapped at.
constexpr uintptr_t kUnmappedAddress = 0x10;

VM_FAULTING inline int DivideInts(int a, int b)
{
    volatile int x = a;
    volatile int y = b;
    return x / y;
}

VM_FAULTING inline double DivideDoubles(double a, double b)
{
    volatile double x = a;
    volatile double y = b;
    return x / y;
}

VM_FAULTING inline int ReadAddress(uintptr_t address)
{
    volatile uintptr_t at = address;
    return *reinterpret_cast<volatile int*>(at);
}

VM_FAULTING inline void ExecuteIllegalInstruction()
{
    __builtin_trap();
}

inline volatile bool g_stopRecursion = false;

// Recurses until the stack runs out.
VM_FAULTING inline int RecurseForever(int depth)
{
    volatile char frame[256];
    frame[depth & 0xFF] = (char)depth;
    if (g_stopRecursion) return 0;
    return RecurseForever(depth + 1) + frame[0];
}
