// Fault signals turned into thrown exceptions: the process-wide handlers, each thread's alternate
// signal stack and stack bounds, the register capture from ucontext_t, and the stage-name stack
// that a stack-overflow report reads.
#include "platform/FaultSignals.h"

#if !defined(__x86_64__)
#error "The fault translator reads x86-64 registers from ucontext_t"
#endif

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <pthread.h>
#include <sys/mman.h>
#include <ucontext.h>
#include <unistd.h>
#include <vector>

namespace platform
{

namespace
{

const int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE};

std::atomic<FaultThrowHook> s_throwHook{nullptr};
std::atomic<StackOverflowHook> s_overflowHook{nullptr};

// Read inside the signal handler, so only trivially constructed thread-locals (no TLS wrapper).
thread_local bool t_translating = false;
thread_local uintptr_t t_stackLow = 0; // lowest usable address of the thread's stack
thread_local int t_stageDepth = 0;
thread_local const char* t_stageNames[kMaxStageNames];

// A fault this far below the stack's low end still counts as running off the stack: the main
// thread's limit is an estimate, and a large frame can step over the guard page.
constexpr uintptr_t kOverflowSlack = 1024 * 1024;

// The report file: published once complete, and never freed while the process runs, because a
// handler on another thread may be reading the old one.
std::atomic<const char*> s_reportPath{nullptr};
std::mutex s_reportPathLock;
std::vector<std::unique_ptr<char[]>>& retainedReportPaths()
{
    static std::vector<std::unique_ptr<char[]>> paths;
    return paths;
}

// The thread's alternate signal stack, with a guard page below it so that a handler running out
// of room ends the process instead of writing over other memory.
class AltStack
{
public:
    ~AltStack() { release(); }

    bool install()
    {
        if (m_base) return true;
        size_t page = (size_t)sysconf(_SC_PAGESIZE);
        // Unwinding from the handler runs on this stack too, so it needs far more than SIGSTKSZ.
        size_t size = 256 * 1024;
        long minimum = sysconf(_SC_SIGSTKSZ);
        if (minimum > 0 && (size_t)minimum * 4 > size) size = ((size_t)minimum * 4 + page - 1) / page * page;
        void* base = mmap(nullptr, size + page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (base == MAP_FAILED) return false;
        mprotect(base, page, PROT_NONE);
        stack_t ours{};
        ours.ss_sp = static_cast<char*>(base) + page;
        ours.ss_size = size;
        ours.ss_flags = 0;
        if (sigaltstack(&ours, &m_previous) != 0)
        {
            munmap(base, size + page);
            return false;
        }
        m_base = base;
        m_mapSize = size + page;
        return true;
    }

    void release()
    {
        if (!m_base) return;
        t_translating = false;
        // Put back what was there (the sanitizer runtime frees its own stack at thread exit).
        if (m_previous.ss_flags & SS_DISABLE)
        {
            stack_t off{};
            off.ss_flags = SS_DISABLE;
            sigaltstack(&off, nullptr);
        }
        else
        {
            m_previous.ss_flags = 0;
            sigaltstack(&m_previous, nullptr);
        }
        munmap(m_base, m_mapSize);
        m_base = nullptr;
    }

private:
    void* m_base = nullptr;
    size_t m_mapSize = 0;
    stack_t m_previous{};
};

thread_local AltStack t_altStack;

void takeDefaultAction(int sig)
{
    signal(sig, SIG_DFL);
    // Pending until the handler returns; a fault that recurs on return ends the process as well.
    raise(sig);
}

void captureContext(const ucontext_t* uc, FaultContext& out)
{
    const greg_t* g = uc->uc_mcontext.gregs;
    out.rax = (uint64_t)g[REG_RAX];
    out.rbx = (uint64_t)g[REG_RBX];
    out.rcx = (uint64_t)g[REG_RCX];
    out.rdx = (uint64_t)g[REG_RDX];
    out.rsi = (uint64_t)g[REG_RSI];
    out.rdi = (uint64_t)g[REG_RDI];
    out.rsp = (uint64_t)g[REG_RSP];
    out.rbp = (uint64_t)g[REG_RBP];
    out.r8 = (uint64_t)g[REG_R8];
    out.r9 = (uint64_t)g[REG_R9];
    out.r10 = (uint64_t)g[REG_R10];
    out.r11 = (uint64_t)g[REG_R11];
    out.r12 = (uint64_t)g[REG_R12];
    out.r13 = (uint64_t)g[REG_R13];
    out.r14 = (uint64_t)g[REG_R14];
    out.r15 = (uint64_t)g[REG_R15];
    out.rip = (uint64_t)g[REG_RIP];
    out.eflags = (uint64_t)g[REG_EFL];
    // cs, gs, fs and ss, 16 bits each, low to high.
    uint64_t segments = (uint64_t)g[REG_CSGSFS];
    out.cs = (uint16_t)(segments & 0xFFFF);
    out.gs = (uint16_t)((segments >> 16) & 0xFFFF);
    out.fs = (uint16_t)((segments >> 32) & 0xFFFF);
    out.ss = (uint16_t)((segments >> 48) & 0xFFFF);
    out.err = (uint64_t)g[REG_ERR];
    out.trapno = (uint64_t)g[REG_TRAPNO];
    out.oldmask = (uint64_t)g[REG_OLDMASK];
    out.cr2 = (uint64_t)g[REG_CR2];
    out.hasFpu = uc->uc_mcontext.fpregs != nullptr;
    if (out.hasFpu)
        std::memcpy(out.fpu, uc->uc_mcontext.fpregs, sizeof(out.fpu));
    else
        std::memset(out.fpu, 0, sizeof(out.fpu));
}

// The kernel starts a handler with a fresh FPU state, and a throw never returns through
// sigreturn, so the interrupted code's rounding and exception masks are put back by hand. The
// sticky flags are cleared: a pending x87 exception would trap again on the next x87 instruction.
void restoreFloatingPointControl(const ucontext_t* uc)
{
    if (!uc->uc_mcontext.fpregs) return;
    uint16_t controlWord = uc->uc_mcontext.fpregs->cwd;
    uint32_t mxcsr = uc->uc_mcontext.fpregs->mxcsr & ~0x3Fu;
    __asm__ volatile("fnclex\n\tfldcw %0" : : "m"(controlWord));
    __asm__ volatile("ldmxcsr %0" : : "m"(mxcsr));
}

bool isStackOverflow(uintptr_t dataAddress, uintptr_t sp)
{
    uintptr_t low = t_stackLow;
    if (low == 0) return false;
    uintptr_t floor = low > kOverflowSlack ? low - kOverflowSlack : 0;
    bool addressBelow = dataAddress < low && dataAddress >= floor;
    bool spBelow = sp < low && sp >= floor;
    return addressBelow || spBelow;
}

void faultHandler(int sig, siginfo_t* info, void* ucv)
{
    const ucontext_t* uc = static_cast<const ucontext_t*>(ucv);
    FaultThrowHook throwHook = s_throwHook.load(std::memory_order_acquire);
    // Only faults raised by an instruction can be thrown from; kill() and raise() give si_code <= 0.
    if (!t_translating || !throwHook || info->si_code <= 0)
    {
        takeDefaultAction(sig);
        return;
    }

    FaultInfo fault;
    fault.signal = sig;
    fault.sigCode = info->si_code;
    fault.code = faultCodeForSignal(sig, info->si_code);
    captureContext(uc, fault.context);
    fault.address = fault.context.rip;
    fault.dataAddress = (sig == SIGSEGV || sig == SIGBUS) ? (uint64_t)(uintptr_t)info->si_addr : 0;

    if (sig == SIGSEGV && isStackOverflow((uintptr_t)fault.dataAddress, (uintptr_t)fault.context.rsp))
    {
        fault.code = kFaultStackOverflow;
        {
            FaultReportSink sink;
            if (StackOverflowHook overflowHook = s_overflowHook.load(std::memory_order_acquire))
                overflowHook(fault, sink);
        }
        _exit(kStackOverflowExitStatus);
    }

    restoreFloatingPointControl(uc);
    // The throw leaves the handler without sigreturn, so the mask it ran with would stay.
    sigset_t mask = uc->uc_sigmask;
    for (int s : kFaultSignals)
        sigdelset(&mask, s);
    pthread_sigmask(SIG_SETMASK, &mask, nullptr);

    throwHook(fault);
    takeDefaultAction(sig);
}

void installHandlers()
{
    struct sigaction action;
    std::memset(&action, 0, sizeof(action));
    action.sa_sigaction = faultHandler;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    // A second fault inside the handler ends the process rather than nesting.
    sigemptyset(&action.sa_mask);
    for (int s : kFaultSignals)
        sigaddset(&action.sa_mask, s);
    for (int s : kFaultSignals)
        sigaction(s, &action, nullptr);
}

void noteStackBounds()
{
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0) return;
    void* base = nullptr;
    size_t size = 0;
    if (pthread_attr_getstack(&attr, &base, &size) == 0) t_stackLow = (uintptr_t)base;
    pthread_attr_destroy(&attr);
}

} // namespace

uint32_t faultCodeForSignal(int signal, int sigCode)
{
    switch (signal)
    {
    case SIGSEGV:
    case SIGBUS:
        return kFaultAccessViolation;
    case SIGILL:
        return sigCode == ILL_PRVOPC ? kFaultPrivilegedInstruction : kFaultIllegalInstruction;
    case SIGFPE:
        switch (sigCode)
        {
        case FPE_INTDIV:
            return kFaultIntegerDivideByZero;
        case FPE_INTOVF:
            return kFaultIntegerOverflow;
        case FPE_FLTDIV:
            return kFaultFloatDivideByZero;
        case FPE_FLTOVF:
            return kFaultFloatOverflow;
        case FPE_FLTUND:
            return kFaultFloatUnderflow;
        case FPE_FLTRES:
            return kFaultFloatInexactResult;
        case FPE_FLTSUB:
            return kFaultArrayBoundsExceeded;
        // FPE_FLTINV and anything the kernel adds later.
        default:
            return kFaultFloatInvalidOperation;
        }
    default:
        return 0;
    }
}

FaultReportSink::FaultReportSink() : m_fileFd(-1)
{
    const char* path = s_reportPath.load(std::memory_order_acquire);
    if (path && path[0]) m_fileFd = open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
}

FaultReportSink::~FaultReportSink()
{
    if (m_fileFd >= 0) close(m_fileFd);
}

static void writeAll(int fd, const char* text, size_t length)
{
    while (length > 0)
    {
        ssize_t n = ::write(fd, text, length);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;
        text += n;
        length -= (size_t)n;
    }
}

void FaultReportSink::write(const char* text, size_t length)
{
    if (!text) return;
    int savedErrno = errno;
    writeAll(STDERR_FILENO, text, length);
    if (m_fileFd >= 0) writeAll(m_fileFd, text, length);
    errno = savedErrno;
}

SignalSafeText& SignalSafeText::append(const char* text)
{
    if (!text) return *this;
    while (*text && m_length + 1 < sizeof(m_text))
        m_text[m_length++] = *text++;
    m_text[m_length] = 0;
    return *this;
}

SignalSafeText& SignalSafeText::appendHex(uint64_t value, int minDigits)
{
    char digits[16];
    int count = 0;
    do
    {
        digits[count++] = "0123456789abcdef"[value & 0xF];
        value >>= 4;
    } while (value != 0 && count < 16);
    if (minDigits > 16) minDigits = 16;
    while (count < minDigits)
        digits[count++] = '0';
    while (count > 0 && m_length + 1 < sizeof(m_text))
        m_text[m_length++] = digits[--count];
    m_text[m_length] = 0;
    return *this;
}

void SignalSafeText::clear()
{
    m_length = 0;
    m_text[0] = 0;
}

bool installFaultHandlers(FaultThrowHook throwHook, StackOverflowHook overflowHook)
{
    static std::once_flag once;
    std::call_once(once,
                   [&]
                   {
                       s_throwHook.store(throwHook, std::memory_order_release);
                       s_overflowHook.store(overflowHook, std::memory_order_release);
                       installHandlers();
                   });
    return s_throwHook.load(std::memory_order_acquire) == throwHook &&
           s_overflowHook.load(std::memory_order_acquire) == overflowHook;
}

bool enableFaultTranslation()
{
    if (t_translating) return true;
    if (!t_altStack.install()) return false;
    noteStackBounds();
    t_translating = true;
    return true;
}

bool isFaultTranslationEnabled()
{
    return t_translating;
}

void setFaultReportFile(const char* path)
{
    std::lock_guard<std::mutex> hold(s_reportPathLock);
    const char* current = s_reportPath.load(std::memory_order_relaxed);
    if (!path || !path[0])
    {
        s_reportPath.store(nullptr, std::memory_order_release);
        return;
    }
    if (current && std::strcmp(current, path) == 0) return;
    size_t length = std::strlen(path);
    std::unique_ptr<char[]> copy(new char[length + 1]);
    std::memcpy(copy.get(), path, length + 1);
    s_reportPath.store(copy.get(), std::memory_order_release);
    retainedReportPaths().push_back(std::move(copy));
}

StageNameScope::StageNameScope(const char* name)
{
    if (t_stageDepth < kMaxStageNames) t_stageNames[t_stageDepth] = name;
    // The name is in place before the depth admits it, for a handler that interrupts this.
    std::atomic_signal_fence(std::memory_order_release);
    ++t_stageDepth;
}

StageNameScope::~StageNameScope()
{
    if (t_stageDepth > 0) --t_stageDepth;
}

int stageNameDepth()
{
    return t_stageDepth;
}

int keptStageNameCount()
{
    return t_stageDepth < kMaxStageNames ? t_stageDepth : kMaxStageNames;
}

const char* stageNameFromInnermost(int index)
{
    int kept = keptStageNameCount();
    if (index < 0 || index >= kept) return nullptr;
    return t_stageNames[kept - 1 - index];
}

} // namespace platform
