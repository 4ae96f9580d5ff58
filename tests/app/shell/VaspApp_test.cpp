// The application object without its threads: path builders, the logger set-up from the main ini
// file, the category levels, and the start-up's refusals on a data folder written by the test (a
// start-up that runs through starts the game's threads: see the threads' tests).
#include "app/shell/VaspApp.h"

#include "engine/GameInterface.h"
#include "engine/UserOptions.h"
#include "lib/Logger.h"
#include "lib/VaspIniFile.h"
#include "platform/Clock.h"
#include "platform/Path.h"
#include "platform/SingleInstance.h"
#include "platform/Threads.h"
#include "tests/app/shell/VaspAppFixture.h"
#include "tests/support/CaptureLogger.h"
#include "tests/support/MainIniText.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace
{

// A separator is added only when the directory does not already end in one, and a trailing slash
// counts as well as a backslash: "/" gives "/GameData\zelto.ini". An empty directory gives a
// relative path with no leading separator.
TEST(VaspAppPaths, OneBackslashBetweenDirectoryAndName)
{
    struct Case
    {
        const char* directory;
        const char* mainIni;
    };
    const Case cases[] = {
        {"C:\\Games\\Velmarch", "C:\\Games\\Velmarch\\GameData\\zelto.ini"},
        {"C:\\Games\\Velmarch\\", "C:\\Games\\Velmarch\\GameData\\zelto.ini"},
        {"/opt/velmarch", "/opt/velmarch\\GameData\\zelto.ini"},
        {"/", "/GameData\\zelto.ini"},
        {"", "GameData\\zelto.ini"},
    };
    // One object serves all the cases, so each SetAppDirectory must fully replace the directory
    // before it.
    H_CVaspApp app;
    for (const Case& c : cases)
    {
        app.SetAppDirectory(c.directory);
        EXPECT_EQ(app.GetMainIniPath(), c.mainIni) << c.directory;
    }
    app.SetAppDirectory("/opt/velmarch");
    EXPECT_EQ(app.GetUserIniPath(), "/opt/velmarch\\GameData\\user.ini");
    EXPECT_EQ(app.GetAIIniPath(), "/opt/velmarch\\GameData\\ai.ini");
    EXPECT_EQ(app.GetStringTablePath(), "/opt/velmarch\\GameData\\strings.tbl");
    EXPECT_EQ(app.GetAIChatIniPath(), "/opt/velmarch\\GameData\\ai_chat.ini");
    // The builders return backslashes even after a Unix directory; toSlashes turns them into the
    // form the file system here needs.
    EXPECT_EQ(platform::toSlashes(app.GetUserIniPath()), "/opt/velmarch/GameData/user.ini");
}

TEST(VaspAppPaths, PointInRectCountsRightAndBottomEdges)
{
    const H_CRect r{10, 20, 30, 40};
    EXPECT_TRUE(PointInRectInclusive({10, 20}, r));
    EXPECT_TRUE(PointInRectInclusive({30, 40}, r));
    EXPECT_FALSE(PointInRectInclusive({31, 40}, r));
    EXPECT_FALSE(PointInRectInclusive({30, 41}, r));
    EXPECT_FALSE(PointInRectInclusive({9, 25}, r));
    // The right edge is the largest 32-bit value, so a test written as x < right + 1 would
    // overflow here, while x <= right holds.
    EXPECT_TRUE(PointInRectInclusive({INT32_MAX, 0}, H_CRect{0, 0, INT32_MAX, 0}));
}

TEST(VaspAppThreads, StopWithNoWorkerSleepsOnceAndResetsTheQuitFlag)
{
    H_CVaspApp app;
    int64_t start = platform::monotonicMs();
    app.StopThreads();
    int64_t took = platform::monotonicMs() - start;
    // The wait sleeps before it can find that there is nothing to wait for, so even an idle stop
    // costs one interval. The upper limit of 500 ms lies far below the default bound of 5000 ms,
    // which shows that the loop ended early.
    EXPECT_GE(took, H_CVaspApp::kStopWaitSleepMs);
    EXPECT_LT(took, 500);
    EXPECT_EQ(app.GetQuitFlag(), 0);
    EXPECT_FALSE(app.HasAbandonedThreads());
}

TEST_F(VaspAppTest, WithoutFilenameOnlyFailuresGoToCrashlog)
{
    // A level is given on purpose although there is no Filename: the category count of 0 at the
    // end shows that it was not read.
    writeData("zelto.ini", "[Logging]\nPersonality=W\n");
    m_app.InitLoggers();

    EXPECT_EQ(theLogger, nullptr);
    EXPECT_EQ(theTraceLogger, nullptr);
    EXPECT_EQ(theMemoryLogger, nullptr);
    EXPECT_EQ(theEventLogger, nullptr);
    ASSERT_NE(theCrashLogger, nullptr);
    // Relative names work here because the fixture made the data folder the current directory.
    EXPECT_FALSE(platform::directoryExists("log"));
    EXPECT_FALSE(platform::fileExists("crashlog.txt")); // opened by the first failure only

    // This first message creates the file, which then holds the header, the version line and the
    // message in that order.
    theCrashLogger->log(LOG_ERROR, "first failure");
    std::string text = ReadWholeFile(m_dir.file("crashlog.txt"));
    // Searching backwards from position 0 can match only at the start, so this is a "starts with"
    // check.
    ASSERT_EQ(text.rfind(kHeaderStart, 0), 0u) << text;
    // The ctime form ends in a newline of its own.
    size_t timeEnd = text.find('\n', kHeaderStart.size());
    // Checked before substr, which would throw if given npos as its start.
    ASSERT_NE(timeEnd, std::string::npos);
    EXPECT_EQ(text.substr(timeEnd), "\n\n" + kVersionLine + "\nERROR: first failure\n");
    EXPECT_EQ(theCrashLogger->getCategoryCount(), 0); // levels are read only for a main logger
}

TEST_F(VaspAppTest, WithFilenameTheNumberedLogOpensAndTheNumberAdvances)
{
    writeData("zelto.ini", "[Logging]\nFilename=run\nEventLog=events.txt\nAuction=w\n");
    // Set in memory only, as this test writes no user.ini; InitLoggers takes the number from the
    // loaded options and creates the file when it saves them.
    GetUserOptions().m_iNextLogNumber = 7;
    m_app.InitLoggers();

    ASSERT_NE(theLogger, nullptr);
    // The four pointers name one object, so whoever deletes the loggers must delete it only once.
    EXPECT_EQ(theCrashLogger, theLogger);
    EXPECT_EQ(theTraceLogger, theLogger);
    EXPECT_EQ(theMemoryLogger, theLogger);
    // The cast is unchecked and holds because a Filename key makes the main logger a FileLogger.
    // The stored name keeps its backslash, yet the file on disk is log/run7.txt.
    EXPECT_STREQ(static_cast<FileLogger*>(theLogger)->getFileName(), "log\\run7.txt");
    ASSERT_NE(theEventLogger, nullptr);
    EXPECT_STREQ(theEventLogger->getFileName(), "events.txt");
    ASSERT_EQ(theLogger->getCategoryCount(), LOGCAT_COUNT);
    EXPECT_EQ(theLogger->getCategory(LOGCAT_Auction)->getLevel(), LOG_WARNING);

    std::string text = logFile(7);
    // The empty header's newline, then the two lines of the start.
    ASSERT_EQ(text.rfind("\n" + kHeaderStart, 0), 0u) << text;
    EXPECT_NE(text.find("\n\n" + kVersionLine + "\n"), std::string::npos) << text;

    // Number 7 went to this log, so 8 is stored for the next run. Reading the ini file into a
    // separate object shows that the new number reached the disk and not just the global options.
    EXPECT_EQ(GetUserOptions().m_iNextLogNumber, 8);
    CUserOptions saved;
    saved.ReadFromIni(m_app.GetUserIniPath().c_str());
    EXPECT_EQ(saved.m_iNextLogNumber, 8);
}

TEST_F(VaspAppTest, CategoryLevelsFromTheLoggingSection)
{
    // The values cover single letters, whole words and both cases. An empty value (TrackDibStruct)
    // and an unknown one (Loans=x) both give LOG_INFO, unlike a missing key, which gives
    // LOG_ERROR.
    WriteWholeFile(m_dir.file("levels.ini"), "[Logging]\n"
                                             "Personality=W\n"
                                             "Bounty=warning\n"
                                             "Transcon=E\n"
                                             "TransconDetail=errors\n"
                                             "TrackDibStruct=\n"
                                             "TunnelDibStruct=Info\n"
                                             "Loans=x\n"
                                             "playback=i\n");
    CVaspIniFile ini;
    ASSERT_EQ(ini.Open(m_dir.file("levels.ini").c_str()), INI_OK);

    // Runs while theLogger is null, to show that the call returns without touching a logger.
    m_app.ReadLogLevels(ini); // no main logger: nothing to do

    CaptureLogger logger;
    theLogger = &logger;
    m_app.ReadLogLevels(ini);
    // The logger is on the stack, so the global must be cleared before the first ASSERT that could
    // leave the test: TearDown deletes whatever theLogger points to.
    theLogger = nullptr;

    ASSERT_EQ(logger.getCategoryCount(), LOGCAT_COUNT);
    // Listed by category index, so the entries follow the order of the LOGCAT values; the first
    // seven match the first seven keys written above.
    const int expected[LOGCAT_COUNT] = {
        LOG_WARNING, LOG_WARNING, LOG_ERROR, LOG_ERROR, LOG_INFO, LOG_INFO, LOG_INFO,
    };
    for (int i = 0; i < LOGCAT_COUNT; ++i)
    {
        int want = i < 7 ? expected[i] : LOG_ERROR; // an absent key gives errors only
        if (i == LOGCAT_Playback) want = LOG_INFO;  // keys match without regard to case
        // Must come before the two lines that dereference the category; an ASSERT ends the test
        // here instead of crashing it.
        ASSERT_NE(logger.getCategory(i), nullptr) << i;
        EXPECT_STREQ(logger.getCategory(i)->getName(), g_LogCategoryNames[i]);
        EXPECT_EQ(logger.getCategory(i)->getLevel(), want) << g_LogCategoryNames[i];
    }
}

TEST_F(VaspAppTest, MissingMainIniFailsWithTheLiteralBox)
{
    {
        ScopedCaptureLogger log;
        // The options leave traces that can be checked after the failure: the skip-intro flag and
        // a game speed of 2.
        EXPECT_FALSE(init({"-V", "-S", "2"}));
        EXPECT_TRUE(log->contains("\"Initialization Error\": Unable to find required file ZELTO.INI"));
    }
    // The command line was read before the check; nothing after it ran.
    EXPECT_TRUE(m_app.GetSkipIntro());
    EXPECT_EQ(m_app.GetGameSpeed(), 2);
    EXPECT_EQ(m_app.GetAppDirectory(), m_dir.path());
    EXPECT_EQ(theCrashLogger, nullptr);
    // Shutting down after a refused start-up must work too, although no thread was started; the
    // other refusal tests repeat this check.
    EXPECT_EQ(m_app.ExitInstance(), 0);
}

TEST_F(VaspAppTest, EmptyMainIniCountsAsMissing)
{
    writeInstallation("");
    // Overwrites one file of an otherwise complete folder, so the empty main ini is the only
    // possible cause of the refusal.
    writeData("zelto.ini", "");
    {
        ScopedCaptureLogger log;
        EXPECT_FALSE(init());
        EXPECT_TRUE(log->contains("Unable to find required file ZELTO.INI"));
    }
    EXPECT_EQ(m_app.ExitInstance(), 0);
}

TEST_F(VaspAppTest, SecondInstanceIsRefused)
{
    writeInstallation("Filename=run\n");
    // Holds the lock under the application's own instance name, in the lock directory the fixture
    // redirected, so a real running copy cannot disturb the result.
    platform::SingleInstance first;
    ASSERT_EQ(first.acquire(H_CVaspApp::kInstanceName), platform::SingleInstance::kAcquired);

    EXPECT_FALSE(init());
    // The title and text come from strings.tbl and the message lands in run4.txt, so the options,
    // the loggers and the string table are all loaded before this refusal.
    EXPECT_NE(logFile(4).find("MessageBox \"Start-up problem\": Velmarch is already running"),
              std::string::npos)
        << logFile(4);
    EXPECT_EQ(m_app.ExitInstance(), 0);
    // ExitInstance must not release a lock that its own start-up failed to get. The third acquire
    // confirms this from outside: the name is still taken while first lives.
    EXPECT_TRUE(first.isHeld()); // the first copy is unaffected
    platform::SingleInstance third;
    EXPECT_EQ(third.acquire(H_CVaspApp::kInstanceName), platform::SingleInstance::kAlreadyHeld);
}

TEST_F(VaspAppTest, MissingAIIniIsRefused)
{
    writeInstallation("Filename=run\n");
    // Removed after the full installation was written, so nothing else is missing and the box must
    // be the one for the opponents' settings.
    std::filesystem::remove(m_dir.file("GameData/ai.ini"));
    EXPECT_FALSE(init());
    EXPECT_NE(logFile(4).find("MessageBox \"Start-up problem\": The opponents' settings are missing"),
              std::string::npos)
        << logFile(4);
    EXPECT_EQ(m_app.ExitInstance(), 0);
}

} // namespace
