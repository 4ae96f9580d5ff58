// The hardware-fault exception, its report, and the hooks that the signal layer calls: one that
// throws SEH_Exception from the faulting instruction, one that writes a stack-overflow report
// from the signal handler. Both reports are built with the same async-signal-safe text, so the
// overflow report reads exactly like the logged ones.
#include "lib/SEHException.h"

#include "lib/Logger.h"
#include "platform/Path.h"

#include <atomic>
#include <mutex>

namespace
{

struct FaultNameEntry
{
    uint32_t code;
    const char* name;
};

const FaultNameEntry kFaultNames[] = {
    {platform::kFaultAccessViolation, "ACCESS VIOLATION"},
    {platform::kFaultPageFault, "PAGE FAULT"},
    {platform::kFaultIllegalInstruction, "ILLEGAL INSTRUCTION EXECUTED"},
    {platform::kFaultFloatDivideByZero, "FLOAT DIVIDE BY ZERO"},
    {platform::kFaultIntegerDivideByZero, "INTEGER DIVIDE BY ZERO"},
    {platform::kFaultPrivilegedInstruction, "PRIVELEGED INSTRUCTION EXECUTED"},
    {platform::kFaultStackOverflow, "STACK OVERFLOW"},
};

void appendFaultName(platform::SignalSafeText& out, uint32_t code)
{
    if (const char* name = FindFaultName(code))
        out.append(name);
    else
        out.append("ERROR CODE 0x").appendHex(code);
}

// "Caught SEH <name> at 0x<address> in <stage>"
void appendCaughtLine(platform::SignalSafeText& out, uint32_t code, uint64_t address, const char* stageName)
{
    out.append("Caught SEH ");
    appendFaultName(out, code);
    out.append(" at 0x").appendHex(address).append(" in ").append(stageName ? stageName : "");
}

void appendRegister(platform::SignalSafeText& out, const char* name, uint64_t value, const char* after)
{
    out.append(name).append(" = 0x").appendHex(value, 16).append(after);
}

void appendSegment(platform::SignalSafeText& out, const char* name, uint16_t value, const char* after)
{
    out.append(name).append(" = 0x").appendHex(value, 4).append(after);
}

void appendRegisterDump(platform::SignalSafeText& out, const platform::FaultContext& c)
{
    out.append("Register Dump:\n");
    appendRegister(out, "RAX", c.rax, "  ");
    appendRegister(out, "RBX", c.rbx, "  ");
    appendRegister(out, "RCX", c.rcx, "  ");
    appendRegister(out, "RDX", c.rdx, "\n");
    appendRegister(out, "RSI", c.rsi, "  ");
    appendRegister(out, "RDI", c.rdi, "  ");
    appendRegister(out, "RSP", c.rsp, "  ");
    appendRegister(out, "RBP", c.rbp, "\n");
    appendRegister(out, "R8", c.r8, "  ");
    appendRegister(out, "R9", c.r9, "  ");
    appendRegister(out, "R10", c.r10, "  ");
    appendRegister(out, "R11", c.r11, "  ");
    appendRegister(out, "R12", c.r12, "  ");
    appendRegister(out, "R13", c.r13, "  ");
    appendRegister(out, "R14", c.r14, "  ");
    appendRegister(out, "R15", c.r15, "\n");
    appendRegister(out, "RIP", c.rip, "\n");
    // x86-64 has no DS or ES of its own; they read as zero.
    appendSegment(out, "CS", c.cs, "  ");
    appendSegment(out, "DS", 0, "  ");
    appendSegment(out, "ES", 0, "  ");
    appendSegment(out, "FS", c.fs, "  ");
    appendSegment(out, "GS", c.gs, "");
}

void throwFromFault(const platform::FaultInfo& fault)
{
    throw SEH_Exception(fault.code, fault.address, fault.context);
}

// Runs on the alternate stack of a thread whose stack is gone: async-signal-safe calls only. Each
// stage the thread was inside gets the lines its own catch would have logged, innermost first,
// in the crash log's line format.
void reportStackOverflow(const platform::FaultInfo& fault, platform::FaultReportSink& sink)
{
    platform::SignalSafeText text;
    int stages = platform::keptStageNameCount();
    for (int i = 0; i < stages || (i == 0 && stages == 0); ++i)
    {
        const char* stage = stages ? platform::stageNameFromInnermost(i) : "(no stage)";
        text.clear();
        text.append("ERROR: ");
        appendCaughtLine(text, fault.code, fault.address, stage);
        text.append("\nERROR: ");
        appendRegisterDump(text, fault.context);
        text.append("\n");
        sink.write(text.c_str(), text.length());
    }
}

std::mutex s_reportFileLock;
std::atomic<bool> s_reportFileKnown{false};
std::atomic<Logger*> s_reportFileLogger{nullptr};

} // namespace

const char* FindFaultName(uint32_t code)
{
    for (const FaultNameEntry& entry : kFaultNames)
        if (entry.code == code) return entry.name;
    return nullptr;
}

std::string FaultName(uint32_t code)
{
    platform::SignalSafeText text;
    appendFaultName(text, code);
    return text.c_str();
}

void SEH_Exception::LogReport(const char* stageName) const
{
    Logger* out = theCrashLogger;
    if (!out) return;
    platform::SignalSafeText line;
    platform::CriticalSectionLock hold(out->getLock());
    appendCaughtLine(line, m_code, m_address, stageName);
    out->log(LOG_ERROR, "%s", line.c_str());
    line.clear();
    appendRegisterDump(line, m_context);
    out->log(LOG_ERROR, "%s", line.c_str());
    // Flushed, not closed: the crash logger may also be the main logger, and other threads and
    // the outer stages still write to it.
    out->flush();
}

bool TranslateSEH()
{
    // False when something else took the handlers first: its hooks would not throw SEH_Exception.
    if (!platform::installFaultHandlers(throwFromFault, reportStackOverflow)) return false;
    bool translating = platform::enableFaultTranslation();
    UpdateFaultReportFile();
    return translating;
}

void UpdateFaultReportFile()
{
    Logger* current = theCrashLogger;
    if (s_reportFileKnown.load(std::memory_order_acquire) &&
        s_reportFileLogger.load(std::memory_order_relaxed) == current)
        return;
    std::lock_guard<std::mutex> hold(s_reportFileLock);
    FileLogger* file = dynamic_cast<FileLogger*>(current);
    if (file && file->getFileName()[0])
        platform::setFaultReportFile(platform::resolvePath(file->getFileName()).c_str());
    else
        platform::setFaultReportFile(nullptr);
    s_reportFileLogger.store(current, std::memory_order_relaxed);
    s_reportFileKnown.store(true, std::memory_order_release);
}
