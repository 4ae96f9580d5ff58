// Hardware faults as exceptions. A thread that runs game code calls TranslateSEH first; from then
// on an access violation, a division by zero or an illegal instruction on that thread is thrown
// as an SEH_Exception, which the thread's stages catch, report with LogReport and pass on. A
// stack overflow cannot be thrown: it is reported with the thread's stage names and the program
// ends.
#pragma once

#include "platform/FaultSignals.h"

#include <cstdint>
#include <string>

// Thrown by value from the faulting instruction. Deliberately not a std::exception: the stages
// tell the two apart.
class SEH_Exception
{
public:
    SEH_Exception(uint32_t code, uint64_t address, const platform::FaultContext& context)
        : m_code(code), m_address(address), m_context(context)
    {
    }

    uint32_t getCode() const { return m_code; }
    // The faulting instruction.
    uint64_t getAddress() const { return m_address; }
    const platform::FaultContext& getContext() const { return m_context; }

    // Writes "Caught SEH ..." and the register dump at level 1 on the crash logger, then flushes
    // it. Nothing is written when there is no crash logger.
    void LogReport(const char* stageName) const;

private:
    uint32_t m_code;
    uint64_t m_address;
    platform::FaultContext m_context;
};

// Makes the calling thread translate its hardware faults (the handlers are installed once, by
// the first call). True when the thread translates afterwards.
bool TranslateSEH();

// The report's name for a fault code; "ERROR CODE 0x%x" for a code the table does not know.
std::string FaultName(uint32_t code);
// The table's name, or null. Async-signal-safe.
const char* FindFaultName(uint32_t code);

// Points the stack-overflow report at the crash logger's file when the crash logger has changed
// since the last call; a pointer compare otherwise.
void UpdateFaultReportFile();
