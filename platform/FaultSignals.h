// Hardware faults as exceptions. The game expects an access violation or a division by zero to
// arrive as an ordinary exception thrown from the faulting instruction, so that its stages can
// report the fault and pass it on. Here SIGSEGV, SIGBUS, SIGILL and SIGFPE are caught on an
// alternate signal stack, named with the fault code the game knows, and handed to a throw hook
// that the game installs (the build uses -fnon-call-exceptions, so a throw from the handler
// unwinds through the faulting frame). A stack overflow cannot unwind: it is written out with
// async-signal-safe calls and the process ends. x86-64 Linux only.
#pragma once

#include <cstddef>
#include <cstdint>

namespace platform
{

// Fault codes, as the game's reports name them.
constexpr uint32_t kFaultAccessViolation = 0xC0000005;
constexpr uint32_t kFaultPageFault = 0xC0000006;
constexpr uint32_t kFaultArrayBoundsExceeded = 0xC000008C;
constexpr uint32_t kFaultFloatDivideByZero = 0xC000008E;
constexpr uint32_t kFaultFloatInexactResult = 0xC000008F;
constexpr uint32_t kFaultFloatInvalidOperation = 0xC0000090;
constexpr uint32_t kFaultFloatOverflow = 0xC0000091;
constexpr uint32_t kFaultFloatUnderflow = 0xC0000093;
constexpr uint32_t kFaultIntegerDivideByZero = 0xC0000094;
constexpr uint32_t kFaultIntegerOverflow = 0xC0000095;
constexpr uint32_t kFaultIllegalInstruction = 0xC000001D;
constexpr uint32_t kFaultPrivilegedInstruction = 0xC0000096;
constexpr uint32_t kFaultStackOverflow = 0xC00000FD;

// Exit status of a process ended by a stack overflow (the low byte of its fault code).
constexpr int kStackOverflowExitStatus = 0xFD;

// The code for a fault signal and its si_code. Signals that are not fault signals give 0.
uint32_t faultCodeForSignal(int signal, int sigCode);

// The processor state at the fault: every general register the kernel saved, and the FPU/SSE
// state in FXSAVE layout (hasFpu false when the kernel gave none).
struct FaultContext
{
    uint64_t rax, rbx, rcx, rdx, rsi, rdi, rsp, rbp;
    uint64_t r8, r9, r10, r11, r12, r13, r14, r15;
    uint64_t rip, eflags;
    uint16_t cs, gs, fs, ss;
    uint64_t err, trapno, oldmask, cr2;
    bool hasFpu;
    alignas(16) uint8_t fpu[512];
};

struct FaultInfo
{
    int signal;
    int sigCode;
    uint32_t code;        // fault code (kFault...)
    uint64_t address;     // the faulting instruction (RIP)
    uint64_t dataAddress; // the address touched, for SIGSEGV and SIGBUS; else 0
    FaultContext context;
};

// Output for a report written from a signal handler: stderr and, when one is set, the crash
// report file (opened for appending and closed again). Async-signal-safe.
class FaultReportSink
{
public:
    FaultReportSink();
    ~FaultReportSink();
    FaultReportSink(const FaultReportSink&) = delete;
    FaultReportSink& operator=(const FaultReportSink&) = delete;

    void write(const char* text, size_t length);

private:
    int m_fileFd;
};

// A fixed buffer with async-signal-safe formatting; text that does not fit is cut.
class SignalSafeText
{
public:
    SignalSafeText() { m_text[0] = 0; }
    SignalSafeText& append(const char* text);
    // Lower-case hex, padded with zeros to at least minDigits.
    SignalSafeText& appendHex(uint64_t value, int minDigits = 1);
    const char* c_str() const { return m_text; }
    size_t length() const { return m_length; }
    void clear();

private:
    char m_text[2048];
    size_t m_length = 0;
};

// Called on the faulting thread, inside the signal handler, with the signal unblocked again and
// the thread's floating-point control state restored. It must throw; if it returns, the fault
// takes the default action.
using FaultThrowHook = void (*)(const FaultInfo& fault);

// Called on the alternate stack after a stack overflow; may use async-signal-safe calls only.
// The process ends when it returns.
using StackOverflowHook = void (*)(const FaultInfo& fault, FaultReportSink& sink);

// Installs the process-wide handlers; only the first call has an effect. True when the given
// hooks are the ones in force.
bool installFaultHandlers(FaultThrowHook throwHook, StackOverflowHook overflowHook);

// Makes the calling thread translate its faults: gives it an alternate signal stack (freed when
// the thread ends) and notes its stack bounds for overflow detection. Faults on threads that
// never called this, and fault signals sent by kill() or raise(), take the default action.
// True when the thread translates afterwards.
bool enableFaultTranslation();
bool isFaultTranslationEnabled();

// The file that a stack-overflow report is appended to, besides stderr; null or empty for none.
void setFaultReportFile(const char* path);

// The names of the stages the calling thread is inside, kept where a signal handler can read
// them. Names are not copied: they must outlive the scope (string literals, as a rule).
constexpr int kMaxStageNames = 32;

class StageNameScope
{
public:
    explicit StageNameScope(const char* name);
    ~StageNameScope();
    StageNameScope(const StageNameScope&) = delete;
    StageNameScope& operator=(const StageNameScope&) = delete;
};

// How many stages are open on this thread (may exceed kMaxStageNames; only the outermost
// kMaxStageNames are kept).
int stageNameDepth();
// The i-th kept stage name counted from the innermost kept one; null when out of range.
// Async-signal-safe.
const char* stageNameFromInnermost(int index);
int keptStageNameCount();

} // namespace platform
