// The signal layer on its own, with a throw hook of the test's: which signal gives which code,
// what the captured context holds, and what a thread keeps after a fault was thrown from.
#include "platform/FaultSignals.h"

#include "tests/support/FaultTriggers.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cfenv>
#include <csignal>
#include <cstdio>
#include <functional>
#include <pthread.h>
#include <sys/mman.h>
#include <thread>
#include <unistd.h>

namespace
{

// Faults are raised on purpose and come back as C++ exceptions: the signal layer calls
// throwTestFault, which throws a copy of the fault's record, and faultOf catches it for the
// checks. Handlers are installed for the whole process but translation is switched on per thread,
// so translateThisThread has to run on a thread before it faults there. The other tests cover the
// signal-to-code table, the nested stage names, the fixed-size text builder and the report sink.
struct TestFault
{
    platform::FaultInfo info;
};

// Ends by throwing, never by returning, so control goes from the faulting instruction to faultOf's
// catch. The record is copied into the exception and outlives the frames being unwound.
void throwTestFault(const platform::FaultInfo& fault)
{
    throw TestFault{fault};
}

void writeNothing(const platform::FaultInfo&, platform::FaultReportSink&) {}

// Runs several times in one process, so both calls have to succeed when repeated. A failed ASSERT
// leaves only this function; the test that called it goes on.
void translateThisThread()
{
    ASSERT_TRUE(platform::installFaultHandlers(throwTestFault, writeNothing));
    ASSERT_TRUE(platform::enableFaultTranslation());
}

// Runs the trigger and returns the fault it threw; fails the test when it did not fault.
platform::FaultInfo faultOf(const std::function<void()>& trigger)
{
    try
    {
        trigger();
    }
    catch (const TestFault& fault)
    {
        return fault.info;
    }
    ADD_FAILURE() << "no fault";
    return {};
}

bool within(uint64_t address, const void* function)
{
    // The subtraction is unsigned, so an address below the function wraps to a huge number and one
    // comparison covers both ends. A function at 0x1000 accepts 0x1000 to 0x11ff.
    return address - (uintptr_t)function < 512;
}

// Reads past the end of an empty mapped file.
VM_FAULTING int readPastMappedFile(const volatile char* mapped)
{
    return mapped[0];
}

// A double divided by zero normally just gives infinity; with the trap enabled it raises SIGFPE.
// The destructor also runs while a fault is thrown through its scope, so the trap and the sticky
// flags do not reach later cases.
class FloatTrapGuard
{
public:
    FloatTrapGuard() { feenableexcept(FE_DIVBYZERO); }
    ~FloatTrapGuard()
    {
        fedisableexcept(FE_ALL_EXCEPT);
        feclearexcept(FE_ALL_EXCEPT);
    }
};

} // namespace

TEST(FaultSignals, EachFaultSignalIsThrownWithItsCodeAndAddress)
{
    translateThisThread();
    std::FILE* empty = std::tmpfile();
    ASSERT_NE(empty, nullptr);
    // Mapping an empty file works, but touching a page wholly past the file's end raises SIGBUS
    // instead of SIGSEGV.
    void* mapped = mmap(nullptr, 4096, PROT_READ, MAP_SHARED, fileno(empty), 0);
    ASSERT_NE(mapped, MAP_FAILED);

    struct Case
    {
        const char* what;
        std::function<void()> trigger;
        const void* function;
        int signal;
        uint32_t code;
        // Zero for faults that are not about memory: for SIGFPE and SIGILL the system reports the
        // instruction's address, which belongs in the fault's address, not here.
        uint64_t dataAddress;
    };
    const Case cases[] = {
        {"invalid read", [] { ReadAddress(kUnmappedAddress); }, (const void*)&ReadAddress, SIGSEGV,
         platform::kFaultAccessViolation, kUnmappedAddress},
        {"read past a mapped file", [&] { readPastMappedFile((const volatile char*)mapped); },
         (const void*)&readPastMappedFile, SIGBUS, platform::kFaultAccessViolation, (uintptr_t)mapped},
        {"integer division", [] { DivideInts(7, 0); }, (const void*)&DivideInts, SIGFPE,
         platform::kFaultIntegerDivideByZero, 0},
        {"float division",
         []
         {
             FloatTrapGuard traps;
             DivideDoubles(1.0, 0.0);
         },
         (const void*)&DivideDoubles, SIGFPE, platform::kFaultFloatDivideByZero, 0},
        {"illegal instruction", [] { ExecuteIllegalInstruction(); }, (const void*)&ExecuteIllegalInstruction,
         SIGILL, platform::kFaultIllegalInstruction, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        platform::FaultInfo fault = faultOf(c.trigger);
        EXPECT_EQ(fault.signal, c.signal);
        EXPECT_EQ(fault.code, c.code);
        EXPECT_TRUE(within(fault.address, c.function)) << std::hex << fault.address;
        // These faults leave rip on the instruction that failed, not after it.
        EXPECT_EQ(fault.address, fault.context.rip);
        EXPECT_EQ(fault.dataAddress, c.dataAddress);
        EXPECT_TRUE(fault.context.hasFpu);
    }
    munmap(mapped, 4096);
    std::fclose(empty);
}

// No signal is raised here; only the lookup is checked. SIGTERM is no fault signal and gives 0.
TEST(FaultSignals, CodesForTheOtherSignalCodes)
{
    struct Case
    {
        int signal, sigCode;
        uint32_t code;
    };
    const Case cases[] = {
        {SIGFPE, FPE_INTOVF, platform::kFaultIntegerOverflow},
        {SIGFPE, FPE_FLTOVF, platform::kFaultFloatOverflow},
        {SIGFPE, FPE_FLTUND, platform::kFaultFloatUnderflow},
        {SIGFPE, FPE_FLTRES, platform::kFaultFloatInexactResult},
        {SIGFPE, FPE_FLTINV, platform::kFaultFloatInvalidOperation},
        {SIGFPE, FPE_FLTSUB, platform::kFaultArrayBoundsExceeded},
        {SIGILL, ILL_PRVOPC, platform::kFaultPrivilegedInstruction},
        {SIGILL, ILL_ILLOPC, platform::kFaultIllegalInstruction},
        {SIGSEGV, SEGV_ACCERR, platform::kFaultAccessViolation},
        {SIGBUS, BUS_ADRALN, platform::kFaultAccessViolation},
        {SIGTERM, 0, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(platform::faultCodeForSignal(c.signal, c.sigCode), c.code) << c.signal << "/" << c.sigCode;
}

// Known values in callee-saved registers at the faulting instruction must show in the context.
VM_FAULTING void faultWithKnownRegisters(uintptr_t address)
{
    // The load comes last, so all three registers are set when it faults. Naming them as clobbered
    // makes the compiler save the caller's values, which the unwind needs to restore them, and
    // keeps address out of them.
    __asm__ volatile("movabsq $0x1122334455667788, %%rbx\n\t"
                     "movabsq $0x0123456789abcdef, %%r12\n\t"
                     "movq $-1, %%r15\n\t"
                     "movl (%0), %%eax\n\t"
                     :
                     : "r"(address)
                     : "rax", "rbx", "r12", "r15", "memory");
}

TEST(FaultSignals, ContextHoldsTheRegistersAtTheFault)
{
    translateThisThread();
    // Callee-saved registers must also be back in order after the unwind.
    volatile uint64_t before = 42;
    platform::FaultInfo fault = faultOf([] { faultWithKnownRegisters(kUnmappedAddress); });
    EXPECT_EQ(fault.context.rbx, 0x1122334455667788ull);
    EXPECT_EQ(fault.context.r12, 0x0123456789abcdefull);
    EXPECT_EQ(fault.context.r15, ~0ull);
    EXPECT_EQ(fault.context.cr2, kUnmappedAddress);
    EXPECT_NE(fault.context.cs, 0);
    EXPECT_EQ(before, 42u);
    // The interrupted stack pointer is on this thread's stack, not the alternate one.
    int here = 0;
    // With the next check this keeps rsp within 64 KB of a local of this frame, on either side.
    EXPECT_LT(fault.context.rsp, (uintptr_t)&here + 0x10000);
    EXPECT_GT(fault.context.rsp + 0x10000, (uintptr_t)&here);
}

TEST(FaultSignals, ThreadFaultsAgainAfterAThrow)
{
    translateThisThread();
    // Rounding up is not the default, so a thread left with a reset FPU state would show.
    std::fesetround(FE_UPWARD);
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(faultOf([] { ReadAddress(kUnmappedAddress); }).code, platform::kFaultAccessViolation);
        EXPECT_EQ(faultOf([] { DivideInts(1, 0); }).code, platform::kFaultIntegerDivideByZero);
        sigset_t blocked;
        // A signal is normally blocked while its handler runs, and a fault whose signal is blocked
        // kills the process. Neither may stay blocked after the throw, or the next round would not
        // survive.
        pthread_sigmask(SIG_BLOCK, nullptr, &blocked);
        EXPECT_FALSE(sigismember(&blocked, SIGSEGV));
        EXPECT_FALSE(sigismember(&blocked, SIGFPE));
        // The handler starts with a fresh FPU state; the interrupted code's settings come back.
        EXPECT_EQ(std::fegetround(), FE_UPWARD);
    }
    std::fesetround(FE_TONEAREST);
}

TEST(FaultSignals, FloatTrapsStayEnabledAfterAFloatFault)
{
    translateThisThread();
    // One guard covers both divisions, so the second only faults if the trap outlived the first
    // throw.
    FloatTrapGuard traps;
    EXPECT_EQ(faultOf([] { DivideDoubles(1.0, 0.0); }).code, platform::kFaultFloatDivideByZero);
    EXPECT_TRUE(fegetexcept() & FE_DIVBYZERO);
    EXPECT_EQ(faultOf([] { DivideDoubles(2.0, 0.0); }).code, platform::kFaultFloatDivideByZero);
    EXPECT_FALSE(std::fetestexcept(FE_DIVBYZERO));
}

TEST(FaultSignals, EachThreadTranslatesOnItsOwn)
{
    translateThisThread();
    uint32_t codes[2] = {0, 0};
    std::thread a(
        [&]
        {
            translateThisThread();
            for (int i = 0; i < 20; ++i)
                codes[0] = faultOf([] { DivideInts(3, 0); }).code;
        });
    std::thread b(
        [&]
        {
            translateThisThread();
            for (int i = 0; i < 20; ++i)
                codes[1] = faultOf([] { ReadAddress(kUnmappedAddress); }).code;
        });
    a.join();
    b.join();
    EXPECT_EQ(codes[0], platform::kFaultIntegerDivideByZero);
    EXPECT_EQ(codes[1], platform::kFaultAccessViolation);
    std::thread fresh([] { EXPECT_FALSE(platform::isFaultTranslationEnabled()); });
    fresh.join();
}

TEST(FaultSignalsDeathTest, FaultsWithoutTranslationTakeTheDefaultAction)
{
    // The threadsafe style runs the binary anew for the child instead of going on from a plain
    // fork. In the first check, an exception thrown from the thread would end in SIGABRT and not
    // match SIGSEGV.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // A thread that never asked for translation, in a process whose handlers are installed.
    EXPECT_EXIT(
        {
            translateThisThread();
            std::thread other([] { ReadAddress(kUnmappedAddress); });
            other.join();
        },
        testing::KilledBySignal(SIGSEGV), "");
    // A fault signal that no instruction raised cannot be thrown from.
    EXPECT_EXIT(
        {
            translateThisThread();
            raise(SIGFPE);
        },
        testing::KilledBySignal(SIGFPE), "");
}

TEST(FaultSignals, StageNamesNestAndUnwind)
{
    EXPECT_EQ(platform::stageNameDepth(), 0);
    EXPECT_EQ(platform::stageNameFromInnermost(0), nullptr);
    {
        platform::StageNameScope outer("outer");
        try
        {
            platform::StageNameScope inner("inner");
            EXPECT_STREQ(platform::stageNameFromInnermost(0), "inner");
            EXPECT_STREQ(platform::stageNameFromInnermost(1), "outer");
            EXPECT_EQ(platform::stageNameFromInnermost(2), nullptr);
            // Leaving by exception has to take inner off as well; the depth of 1 afterwards shows
            // that its destructor did so.
            throw 1;
        }
        catch (int)
        {
        }
        EXPECT_EQ(platform::stageNameDepth(), 1);
        EXPECT_STREQ(platform::stageNameFromInnermost(0), "outer");
    }
    EXPECT_EQ(platform::stageNameDepth(), 0);
}

// Deeper than the kept names: the outermost ones are kept, and the count recovers on the way out.
void nestStages(int levels, int& deepest, const char*& innermostKept)
{
    platform::StageNameScope scope(levels % 2 ? "odd" : "even");
    // The scope stays alive until the inner call returns, so all levels are nested at the deepest
    // point, where levels is 1.
    if (levels > 1) return nestStages(levels - 1, deepest, innermostKept);
    deepest = platform::stageNameDepth();
    // Index 0 means the innermost name kept, not the innermost scope, which is "odd" at levels =
    // 1.
    innermostKept = platform::stageNameFromInnermost(0);
    EXPECT_EQ(platform::keptStageNameCount(), platform::kMaxStageNames);
}

TEST(FaultSignals, StageNamesBeyondTheKeptDepth)
{
    int deepest = 0;
    const char* innermostKept = nullptr;
    nestStages(platform::kMaxStageNames + 5, deepest, innermostKept);
    EXPECT_EQ(deepest, platform::kMaxStageNames + 5);
    // The 32nd scope from the outside (levels = 6) is the innermost one kept.
    EXPECT_STREQ(innermostKept, "even");
    EXPECT_EQ(platform::stageNameDepth(), 0);
}

TEST(FaultSignals, SignalSafeTextFormatsAndCuts)
{
    platform::SignalSafeText text;
    // The second argument is the least number of digits, filled with zeros: 0x2a with 8 gives
    // 0000002a, and without it there is no padding.
    text.append("at 0x").appendHex(0xC0000094).append(" ").appendHex(0x2a, 8).append(" ").appendHex(0, 4);
    EXPECT_STREQ(text.c_str(), "at 0xc0000094 0000002a 0000");
    text.clear();
    text.appendHex(~0ull, 16).append(nullptr);
    EXPECT_STREQ(text.c_str(), "ffffffffffffffff");
    std::string longText(5000, 'x');
    // Text beyond the room is dropped: 16 digits and 5000 x would be 5016 characters, 2047 remain,
    // and the digits of 0x1234 add nothing.
    text.append(longText.c_str()).appendHex(0x1234);
    EXPECT_EQ(text.length(), 2047u);
    EXPECT_EQ(std::string(text.c_str()).find_first_not_of('x', 16), std::string::npos);
}

TEST(FaultSignals, ReportSinkAppendsToTheReportFile)
{
    TempDir dir;
    std::string path = dir.file("crash.txt");
    WriteWholeFile(path, "earlier line\n");
    platform::setFaultReportFile(path.c_str());
    {
        platform::FaultReportSink sink;
        sink.write("STACK OVERFLOW\n", 15);
    }
    // The setting outlives the sinks, so clearing it keeps the next sink's text out of the file
    // and leaves no path behind for later tests.
    platform::setFaultReportFile(nullptr);
    {
        platform::FaultReportSink sink;
        sink.write("stderr only\n", 12);
    }
    EXPECT_EQ(ReadWholeFile(path), "earlier line\nSTACK OVERFLOW\n");
}
