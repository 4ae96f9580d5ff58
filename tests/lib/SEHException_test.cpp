// Real hardware faults inside guarded stages: the report lines, the exception that reaches the
// caller, the trail of nested stages, faults on more than one thread, and the stack overflow that
// ends the program.
#include "lib/SEHException.h"

#include "lib/StageGuard.h"
#include "tests/support/CaptureLogger.h"
#include "tests/support/FaultTriggers.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cfenv>
#include <cinttypes>
#include <functional>
#include <initializer_list>
#include <pthread.h>
#include <sys/resource.h>
#include <thread>

namespace
{

// Without a digit count the value is printed unpadded, as in the address of a report line; with
// one it gets leading zeros, so hex(0x33, 4) gives "0033".
std::string hex(uint64_t value, int digits = 0)
{
    char text[32];
    std::snprintf(text, sizeof(text), "%0*" PRIx64, digits, value);
    return text;
}

// The dump's shape: every hex value after "0x" becomes as many X, so the widths are checked too.
std::string shapeOf(const std::string& text)
{
    std::string out = text;
    // Digits are overwritten in place, so the length never changes, and the search resumes after
    // the "0x" just handled. "CS = 0x0033" becomes "CS = 0xXXXX". The cast matters because
    // isxdigit is undefined for negative char values.
    for (size_t at = out.find("0x"); at != std::string::npos; at = out.find("0x", at + 2))
        for (size_t i = at + 2; i < out.size() && std::isxdigit((unsigned char)out[i]); ++i)
            out[i] = 'X';
    return out;
}

// Pairs are separated by two spaces with none at the ends: CS and DS with "0xXXXX" give "CS =
// 0xXXXX  DS = 0xXXXX". The dump is compared as a whole, so spacing counts.
std::string registerLine(std::initializer_list<const char*> names, const char* value)
{
    std::string line;
    for (const char* name : names)
        line += (line.empty() ? "" : "  ") + std::string(name) + " = " + value;
    return line;
}

const char* const kX16 = "0xXXXXXXXXXXXXXXXX";
const std::string kDumpShape = "Register Dump:\n" + registerLine({"RAX", "RBX", "RCX", "RDX"}, kX16) + "\n" +
                               registerLine({"RSI", "RDI", "RSP", "RBP"}, kX16) + "\n" +
                               registerLine({"R8", "R9", "R10", "R11", "R12", "R13", "R14", "R15"}, kX16) +
                               "\n" + registerLine({"RIP"}, kX16) + "\n" +
                               registerLine({"CS", "DS", "ES", "FS", "GS"}, "0xXXXX");

// Runs the trigger as a guarded stage and returns the exception that reached the caller.
SEH_Exception faultInStage(const char* stage, const std::function<void()>& trigger)
{
    try
    {
        // The stage guard logs its report and then lets the exception out, which is why a caller
        // sees both the lines and the SEH_Exception.
        RunGuardedStage(stage, trigger);
    }
    catch (const SEH_Exception& e)
    {
        return e;
    }
    // Getting here means that the trigger did not fault. The failure is recorded without ending
    // the test, and a zeroed exception is returned so that the caller's own checks fail too.
    ADD_FAILURE() << "no fault in " << stage;
    return SEH_Exception(0, 0, platform::FaultContext{});
}

// The two report lines for a fault at the exception's address.
void expectReport(const std::vector<CapturedLine>& lines, size_t at, const SEH_Exception& e, const char* name,
                  const char* stage)
{
    // Each report is two lines, so the one starting at index 2 needs at least four. Stopping here
    // keeps the indexing below in bounds, but it leaves only this helper, not the calling test.
    ASSERT_GE(lines.size(), at + 2);
    EXPECT_EQ(lines[at].level, LOG_ERROR);
    EXPECT_EQ(lines[at].text,
              std::string("Caught SEH ") + name + " at 0x" + hex(e.getAddress()) + " in " + stage);
    EXPECT_EQ(lines[at + 1].level, LOG_ERROR);
    EXPECT_EQ(shapeOf(lines[at + 1].text), kDumpShape) << lines[at + 1].text;
    EXPECT_NE(lines[at + 1].text.find("DS = 0x0000  ES = 0x0000"), std::string::npos);
    // The report line prints the address unpadded while the dump pads it to 16 digits. The line
    // breaks on both sides make this match the whole RIP line.
    EXPECT_NE(lines[at + 1].text.find("\nRIP = 0x" + hex(e.getAddress(), 16) + "\n"), std::string::npos);
    EXPECT_NE(lines[at + 1].text.find("RSP = 0x" + hex(e.getContext().rsp, 16)), std::string::npos);
}

} // namespace

TEST(SEHException, FaultsInAGuardedStageAreReportedAndReachTheCaller)
{
    ScopedCaptureLogger log;
    ASSERT_TRUE(TranslateSEH());
    struct Case
    {
        std::function<void()> trigger;
        const void* function;
        uint32_t code;
        const char* name;
    };
    const Case cases[] = {
        {[] { DivideInts(5, 0); }, (const void*)&DivideInts, 0xC0000094, "INTEGER DIVIDE BY ZERO"},
        {[] { ReadAddress(kUnmappedAddress); }, (const void*)&ReadAddress, 0xC0000005, "ACCESS VIOLATION"},
        {[] { ExecuteIllegalInstruction(); }, (const void*)&ExecuteIllegalInstruction, 0xC000001D,
         "ILLEGAL INSTRUCTION EXECUTED"},
        {[]
         {
             // Floating-point division by zero normally yields infinity without a trap, so
             // trapping is switched on just before the division.
             feenableexcept(FE_DIVBYZERO);
             DivideDoubles(1.0, 0.0);
         },
         (const void*)&DivideDoubles, 0xC000008E, "FLOAT DIVIDE BY ZERO"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        log->clear();
        SEH_Exception e = faultInStage("engine tick processing", c.trigger);
        // Trapping is switched off after each case, so that later floating-point work on this
        // thread does not fault.
        fedisableexcept(FE_ALL_EXCEPT);
        EXPECT_EQ(e.getCode(), c.code);
        // The subtraction is unsigned: an address before the function's start wraps to a huge
        // number, so this one comparison checks both ends of the 512-byte window.
        EXPECT_LT(e.getAddress() - (uintptr_t)c.function, 512u);
        EXPECT_EQ(e.getContext().rip, e.getAddress());
        std::vector<CapturedLine> lines = log->lines();
        EXPECT_EQ(lines.size(), 2u);
        expectReport(lines, 0, e, c.name, "engine tick processing");
    }
}

TEST(SEHException, NestedStagesLeaveATrail)
{
    ScopedCaptureLogger log;
    ASSERT_TRUE(TranslateSEH());
    // Twice on the same thread: the first fault must leave the thread able to fault again.
    for (int round = 0; round < 2; ++round)
    {
        log->clear();
        SEH_Exception e = faultInStage(
            "engine thread", [] { RunGuardedStage("engine tick processing", [] { DivideInts(1, 0); }); });
        EXPECT_EQ(e.getCode(), 0xC0000094u);
        std::vector<CapturedLine> lines = log->lines();
        ASSERT_EQ(lines.size(), 4u);
        expectReport(lines, 0, e, "INTEGER DIVIDE BY ZERO", "engine tick processing");
        expectReport(lines, 2, e, "INTEGER DIVIDE BY ZERO", "engine thread");
    }
}

TEST(SEHException, EachThreadInstallsItsOwnTranslator)
{
    ScopedCaptureLogger log;
    // Each worker writes only its own element and the values are read after both joins, so no lock
    // is needed.
    uint32_t codes[2] = {0, 0};
    auto worker = [&](int index, const char* stage, std::function<void()> trigger)
    {
        // The translator is installed on the worker itself, before its first fault. If that fails,
        // the code stays 0 and the checks after the joins catch it.
        if (!TranslateSEH()) return;
        for (int i = 0; i < 10; ++i)
            codes[index] = faultInStage(stage, trigger).getCode();
    };
    std::thread engine(worker, 0, "engine tick processing", [] { DivideInts(9, 0); });
    std::thread ai(worker, 1, "GetWorldState().doit()", [] { ReadAddress(kUnmappedAddress); });
    engine.join();
    ai.join();
    EXPECT_EQ(codes[0], 0xC0000094u);
    EXPECT_EQ(codes[1], 0xC0000005u);
    // The two threads may interleave their reports, so lines are counted and not compared by
    // position: 10 faults on each thread make 20 dumps.
    EXPECT_EQ(log->count("Caught SEH INTEGER DIVIDE BY ZERO at 0x"), 10);
    EXPECT_EQ(log->count("Caught SEH ACCESS VIOLATION at 0x"), 10);
    EXPECT_EQ(log->count(" in GetWorldState().doit()"), 10);
    EXPECT_EQ(log->count("Register Dump:\n"), 20);
}

TEST(SEHException, FaultNames)
{
    struct Case
    {
        uint32_t code;
        const char* name;
    };
    const Case cases[] = {
        {0xC0000005, "ACCESS VIOLATION"},
        {0xC0000006, "PAGE FAULT"},
        {0xC000001D, "ILLEGAL INSTRUCTION EXECUTED"},
        {0xC000008E, "FLOAT DIVIDE BY ZERO"},
        {0xC0000094, "INTEGER DIVIDE BY ZERO"},
        {0xC0000096, "PRIVELEGED INSTRUCTION EXECUTED"},
        {0xC00000FD, "STACK OVERFLOW"},
        {0xE06D7363, "ERROR CODE 0xe06d7363"},
        {0xC0000095, "ERROR CODE 0xc0000095"},
        {0, "ERROR CODE 0x0"},
    };
    // A code outside the table still gets a text, its number in unpadded hex, so 0 reads "0x0".
    // FindFaultName returns null for such a code instead.
    for (const Case& c : cases)
        EXPECT_EQ(FaultName(c.code), c.name);
    EXPECT_EQ(FindFaultName(0xE06D7363), nullptr);
}

TEST(SEHException, ReportOfAnUnknownCodeAndWithoutACrashLogger)
{
    // This exception is built by hand, with no fault behind it. Its rip deliberately differs from
    // its address, so the first report line shows which of the two is printed; expectReport cannot
    // be used because it requires them to be equal.
    platform::FaultContext context{};
    context.rip = 0x401000;
    context.cs = 0x33;
    SEH_Exception e(0xE06D7363, 0x7f0012345678ull, context);
    {
        ScopedCaptureLogger log;
        e.LogReport("engine pulse processing");
        ASSERT_EQ(log->lines().size(), 2u);
        EXPECT_EQ(log->lines()[0].text,
                  "Caught SEH ERROR CODE 0xe06d7363 at 0x7f0012345678 in engine pulse processing");
        EXPECT_EQ(shapeOf(log->lines()[1].text), kDumpShape);
        EXPECT_NE(log->lines()[1].text.find("CS = 0x0033"), std::string::npos);
    }
    ScopedCaptureLogger log;
    // With no crash logger set, LogReport must write nothing and must not fall back to another
    // logger.
    theCrashLogger = nullptr;
    e.LogReport("engine thread");
    EXPECT_TRUE(log->lines().empty());
}

TEST(SEHException, ReportReachesTheCrashLogFileAndLaterLinesStillDo)
{
    TempDir dir;
    std::string path = dir.file("crashlog.txt");
    ScopedCaptureLogger capture;
    FileLogger file(path.c_str(), "crash log");
    theCrashLogger = &file;
    ASSERT_TRUE(TranslateSEH());
    faultInStage("engine thread",
                 [] { RunGuardedStage("engine tick processing", [] { DivideInts(1, 0); }); });
    file.log(LOG_ERROR, "later line");
    // The logger is still open at this point, so each line must have reached the file by the time
    // its log call returned.
    std::string text = ReadWholeFile(path);
    EXPECT_NE(text.find("ERROR: Caught SEH INTEGER DIVIDE BY ZERO at 0x"), std::string::npos);
    // The match runs from the end of the first line into the second, which proves that the dump
    // directly follows its own stage's line.
    EXPECT_NE(text.find("in engine tick processing\nERROR: Register Dump:\nRAX = 0x"), std::string::npos);
    EXPECT_NE(text.find("in engine thread\n"), std::string::npos);
    EXPECT_NE(text.find("ERROR: later line\n"), std::string::npos);

    // A stack-overflow report is appended to the same file.
    {
        platform::FaultReportSink sink;
        // The sink takes a raw byte count, 16 with the line break, and adds no "ERROR: " prefix,
        // as the check below shows.
        sink.write("overflow report\n", 16);
    }
    EXPECT_NE(ReadWholeFile(path).find("ERROR: later line\noverflow report\n"), std::string::npos);
    // The global must stop pointing at the local file logger before that logger is destroyed.
    // UpdateFaultReportFile comes after the switch, so that it runs with the new logger in place.
    theCrashLogger = capture.operator->();
    UpdateFaultReportFile();
}

namespace
{

void* overflowInStages(void*)
{
    // The call belongs in the thread's own function, since a translator installed by the creating
    // thread would not cover this one.
    TranslateSEH();
    RunGuardedStage("engine thread",
                    [] { RunGuardedStage("engine tick processing", [] { RecurseForever(0); }); });
    return nullptr;
}

// A thread with a small stack, so that it overflows quickly.
void overflowOnSmallThread()
{
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    // std::thread offers no way to set a stack size, hence the pthread calls. 512 * 1024 is 524288
    // bytes, which the recursion uses up quickly.
    pthread_attr_setstacksize(&attr, 512 * 1024);
    pthread_t thread;
    pthread_create(&thread, &attr, overflowInStages, nullptr);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
}

} // namespace

TEST(SEHExceptionDeathTest, StackOverflowEndsTheProgramWithTheStageNames)
{
    // The threadsafe style starts the test program afresh for the child process instead of only
    // forking, which suits a statement that creates threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The child must exit by itself with the overflow status; being killed by a signal would fail.
    // The pattern expects the inner stage before the outer one, and its ".*" has to cover the rest
    // of the first dump, line breaks included.
    EXPECT_EXIT(overflowOnSmallThread(), testing::ExitedWithCode(platform::kStackOverflowExitStatus),
                "ERROR: Caught SEH STACK OVERFLOW at 0x[0-9a-f]+ in engine tick processing\n"
                "ERROR: Register Dump:\nRAX = 0x[0-9a-f]{16}.*\n"
                "ERROR: Caught SEH STACK OVERFLOW at 0x[0-9a-f]+ in engine thread\n");
    // The main thread's own stack too, when its limit makes that quick.
    rlimit limit{};
    getrlimit(RLIMIT_STACK, &limit);
    // A common 8 MB limit goes on to the second check. With an unlimited stack or one above
    // 67108864 bytes the test ends here, and passes if the first check did.
    if (limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > 64u * 1024 * 1024) return;
    EXPECT_EXIT(
        {
            TranslateSEH();
            RunGuardedStage("main loop", [] { RecurseForever(0); });
        },
        testing::ExitedWithCode(platform::kStackOverflowExitStatus),
        "Caught SEH STACK OVERFLOW at 0x[0-9a-f]+ in main loop\n");
}
