// The stage catch for the failures that are not hardware faults: each kind logs its line on the
// crash logger with the stage's name and is thrown on unchanged.
#include "lib/StageGuard.h"

#include "platform/MessageBox.h"
#include "tests/support/CaptureLogger.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace
{

// The hook is a plain function with no object to write to, so the texts it receives go into this
// shared vector, which SetUp empties before each test.
std::vector<std::string> g_boxTexts;
void keepBoxText(const char*, const char* text)
{
    g_boxTexts.push_back(text);
}

class StageGuardTest : public testing::Test
{
protected:
    void SetUp() override
    {
        g_boxTexts.clear();
        platform::setMessageBoxLogHook(keepBoxText);
    }
    // The hook is global, so it is removed here; left in place, it would go on collecting boxes
    // raised by later tests.
    void TearDown() override { platform::setMessageBoxLogHook(nullptr); }

    ScopedCaptureLogger log;
};

} // namespace

TEST_F(StageGuardTest, ErrorNumberIsLoggedAndThrownOn)
{
    try
    {
        // The throw passes through two guards. The inner one logs and rethrows, then the outer one
        // does the same, so one failure gives two lines, innermost stage first. The number appears
        // in upper-case hex: 0xBEEFu becomes "BEEF".
        RunGuardedStage("engine thread",
                        [] { RunGuardedStage("engine request queue processing", [] { throw 0xBEEFu; }); });
        // Reached only if the guard swallowed the exception.
        FAIL();
    }
    catch (unsigned int code)
    {
        EXPECT_EQ(code, 0xBEEFu);
    }
    ASSERT_EQ(log->lines().size(), 2u);
    EXPECT_EQ(log->lines()[0].level, LOG_ERROR);
    EXPECT_EQ(log->lines()[0].text, "Caught C Exception (BEEF) in engine request queue processing");
    EXPECT_EQ(log->lines()[1].text, "Caught C Exception (BEEF) in engine thread");
    // Error numbers are logged only; a message box is raised just for exceptions that carry a
    // text.
    EXPECT_TRUE(g_boxTexts.empty());
}

TEST_F(StageGuardTest, FrameworkExceptionIsLoggedShownAndThrownOn)
{
    try
    {
        RunGuardedStage("engine pulse processing", [] { throw std::runtime_error("file not found"); });
        FAIL();
    }
    catch (const std::runtime_error& e)
    {
        EXPECT_STREQ(e.what(), "file not found");
    }
    ASSERT_EQ(log->lines().size(), 1u);
    EXPECT_EQ(log->lines()[0].level, LOG_ERROR);
    EXPECT_EQ(log->lines()[0].text, "Caught MFC exception \"file not found\" in engine pulse processing");
    // The box gets the bare exception text, without the stage name that the log line adds.
    ASSERT_EQ(g_boxTexts.size(), 1u);
    EXPECT_EQ(g_boxTexts[0], "file not found");
}

TEST_F(StageGuardTest, LongFrameworkTextIsCut)
{
    std::string text(3000, 'm');
    EXPECT_THROW(RunGuardedStage("engine thread", [&] { throw std::runtime_error(text); }),
                 std::runtime_error);
    ASSERT_EQ(log->lines().size(), 1u);
    std::string line = log->lines()[0].text;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(line.rfind("Caught MFC exception \"mmm", 0), 0u);
    EXPECT_LE(line.size(), 1023u);
    ASSERT_EQ(g_boxTexts.size(), 1u);
    // Only the log line is limited: 3000 characters are cut to fit a line of at most 1023, while
    // the box still gets all of them.
    EXPECT_EQ(g_boxTexts[0], text);
}

TEST_F(StageGuardTest, AnythingElseIsLoggedAndThrownOn)
{
    // A local struct is neither an unsigned number nor a standard exception, so it lands in the
    // catch-all, whose line can name only the stage.
    struct Odd
    {
        int value;
    };
    try
    {
        RunGuardedStage("engine tick processing", [] { throw Odd{7}; });
        FAIL();
    }
    catch (const Odd& odd)
    {
        EXPECT_EQ(odd.value, 7);
    }
    // A signed number is not an error number.
    EXPECT_THROW(RunGuardedStage("engine thread", [] { throw -3; }), int);
    ASSERT_EQ(log->lines().size(), 2u);
    EXPECT_EQ(log->lines()[0].text, "Caught Exception in engine tick processing");
    EXPECT_EQ(log->lines()[1].text, "Caught Exception in engine thread");
}

TEST_F(StageGuardTest, ReturnsTheBodysResultAndLogsNothing)
{
    EXPECT_EQ(RunGuardedStage("engine thread", [] { return 42; }), 42);
    EXPECT_TRUE(log->lines().empty());
    // The stage name is registered only while the body runs, so the depth is back at 0 after the
    // return.
    EXPECT_EQ(platform::stageNameDepth(), 0);
}

TEST_F(StageGuardTest, WithoutACrashLoggerFailuresStillPassOn)
{
    theCrashLogger = nullptr;
    EXPECT_THROW(RunGuardedStage("engine thread", [] { throw 5u; }), unsigned int);
    EXPECT_THROW(RunGuardedStage("engine thread", [] { throw std::logic_error("x"); }), std::logic_error);
    EXPECT_THROW(RunGuardedStage("engine thread", [] { throw 'c'; }), char);
    EXPECT_TRUE(log->lines().empty());
    // Of the three throws only the logic_error has a text to show, and its box appears even though
    // there is no logger.
    EXPECT_EQ(g_boxTexts.size(), 1u);
}
