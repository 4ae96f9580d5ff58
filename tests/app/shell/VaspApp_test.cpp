// The application object without its threads: path builders, the logger set-up from the main ini
// file, the category levels, and the start-up steps on a data folder written by the test.
#include "app/shell/VaspApp.h"

#include "engine/GameInterface.h"
#include "engine/UserOptions.h"
#include "lib/Logger.h"
#include "lib/VaspIniFile.h"
#include "platform/Clock.h"
#include "platform/Path.h"
#include "platform/SingleInstance.h"
#include "platform/Threads.h"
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
    EXPECT_TRUE(PointInRectInclusive({INT32_MAX, 0}, H_CRect{0, 0, INT32_MAX, 0}));
}

TEST(VaspAppThreads, StopWithNoWorkerSleepsOnceAndResetsTheQuitFlag)
{
    H_CVaspApp app;
    int64_t start = platform::monotonicMs();
    app.StopThreads();
    int64_t took = platform::monotonicMs() - start;
    EXPECT_GE(took, H_CVaspApp::kStopWaitSleepMs);
    EXPECT_LT(took, 500);
    EXPECT_EQ(app.GetQuitFlag(), 0);
    EXPECT_FALSE(app.HasAbandonedThreads());
}

// Runs in a directory of its own as the current directory (the log files are relative to it),
// with the lock directory inside it, and puts back the loggers and the user options afterwards.
class VaspAppTest : public testing::Test
{
protected:
    void SetUp() override
    {
        m_savedLoggers[0] = theLogger;
        m_savedLoggers[1] = theCrashLogger;
        m_savedLoggers[2] = theTraceLogger;
        m_savedLoggers[3] = theMemoryLogger;
        m_savedEventLogger = theEventLogger;
        theLogger = theCrashLogger = theTraceLogger = theMemoryLogger = nullptr;
        theEventLogger = nullptr;
        m_savedOptions = theUserOptions;

        char cwd[4096];
        ASSERT_TRUE(::getcwd(cwd, sizeof(cwd)));
        m_savedCwd = cwd;
        ASSERT_EQ(::chdir(m_dir.path().c_str()), 0);

        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        m_hadRuntime = runtime != nullptr;
        if (runtime) m_savedRuntime = runtime;
        ::setenv("XDG_RUNTIME_DIR", m_dir.path().c_str(), 1);

        std::filesystem::create_directory(m_dir.file("GameData"));
        m_app.SetAppDirectory(m_dir.path());
    }

    void TearDown() override
    {
        if (theCrashLogger != theLogger) delete theCrashLogger;
        delete theLogger;
        delete theEventLogger;
        theLogger = m_savedLoggers[0];
        theCrashLogger = m_savedLoggers[1];
        theTraceLogger = m_savedLoggers[2];
        theMemoryLogger = m_savedLoggers[3];
        theEventLogger = m_savedEventLogger;
        theUserOptions = m_savedOptions;

        if (m_hadRuntime)
            ::setenv("XDG_RUNTIME_DIR", m_savedRuntime.c_str(), 1);
        else
            ::unsetenv("XDG_RUNTIME_DIR");
        EXPECT_EQ(::chdir(m_savedCwd.c_str()), 0);
    }

    void writeData(const std::string& name, const std::string& text)
    {
        WriteWholeFile(m_dir.file("GameData/" + name), text);
    }

    // A complete data folder; a test leaves files out or changes them.
    void writeInstallation(const std::string& logging)
    {
        writeData("zelto.ini", "[Logging]\n" + logging + "[Colors]\nRed=8703\n" + MainIniText());
        writeData("user.ini", "[Ui]\nNextLogNumber=4\n");
        writeData("ai.ini", "[Personalities]\nCount=0\n");
        writeData("strings.tbl", "MBInitError = Start-up problem\n"
                                 "MBNoDualInstance = Velmarch is already running\n"
                                 "MBNoAIIni = The opponents' settings are missing\n");
    }

    std::string logFile(int number)
    {
        return ReadWholeFile(m_dir.file("log/run" + std::to_string(number) + ".txt"));
    }

    bool init(std::vector<const char*> args = {})
    {
        args.insert(args.begin(), "velmarch");
        return m_app.InitInstance((int)args.size(), args.data(), m_dir.path().c_str());
    }

    TempDir m_dir;
    H_CVaspApp m_app;
    Logger* m_savedLoggers[4] = {};
    EventLogger* m_savedEventLogger = nullptr;
    CUserOptions m_savedOptions;
    std::string m_savedCwd;
    bool m_hadRuntime = false;
    std::string m_savedRuntime;
};

const std::string kHeaderStart = "\n------- Loggers Initialized: ";
const std::string kVersionLine = "App version: 1.0.0.29 built by \"build\" on machine \"BUILD\".";

TEST_F(VaspAppTest, WithoutFilenameOnlyFailuresGoToCrashlog)
{
    writeData("zelto.ini", "[Logging]\nPersonality=W\n");
    m_app.InitLoggers();

    EXPECT_EQ(theLogger, nullptr);
    EXPECT_EQ(theTraceLogger, nullptr);
    EXPECT_EQ(theMemoryLogger, nullptr);
    EXPECT_EQ(theEventLogger, nullptr);
    ASSERT_NE(theCrashLogger, nullptr);
    EXPECT_FALSE(platform::directoryExists("log"));
    EXPECT_FALSE(platform::fileExists("crashlog.txt")); // opened by the first failure only

    theCrashLogger->log(LOG_ERROR, "first failure");
    std::string text = ReadWholeFile(m_dir.file("crashlog.txt"));
    ASSERT_EQ(text.rfind(kHeaderStart, 0), 0u) << text;
    // The ctime form ends in a newline of its own.
    size_t timeEnd = text.find('\n', kHeaderStart.size());
    ASSERT_NE(timeEnd, std::string::npos);
    EXPECT_EQ(text.substr(timeEnd), "\n\n" + kVersionLine + "\nERROR: first failure\n");
    EXPECT_EQ(theCrashLogger->getCategoryCount(), 0); // levels are read only for a main logger
}

TEST_F(VaspAppTest, WithFilenameTheNumberedLogOpensAndTheNumberAdvances)
{
    writeData("zelto.ini", "[Logging]\nFilename=run\nEventLog=events.txt\nAuction=w\n");
    theUserOptions.m_iNextLogNumber = 7;
    m_app.InitLoggers();

    ASSERT_NE(theLogger, nullptr);
    EXPECT_EQ(theCrashLogger, theLogger);
    EXPECT_EQ(theTraceLogger, theLogger);
    EXPECT_EQ(theMemoryLogger, theLogger);
    EXPECT_STREQ(static_cast<FileLogger*>(theLogger)->getFileName(), "log\\run7.txt");
    ASSERT_NE(theEventLogger, nullptr);
    EXPECT_STREQ(theEventLogger->getFileName(), "events.txt");
    ASSERT_EQ(theLogger->getCategoryCount(), LOGCAT_COUNT);
    EXPECT_EQ(theLogger->getCategory(LOGCAT_Auction)->getLevel(), LOG_WARNING);

    std::string text = logFile(7);
    // The empty header's newline, then the two lines of the start.
    ASSERT_EQ(text.rfind("\n" + kHeaderStart, 0), 0u) << text;
    EXPECT_NE(text.find("\n\n" + kVersionLine + "\n"), std::string::npos) << text;

    EXPECT_EQ(theUserOptions.m_iNextLogNumber, 8);
    CUserOptions saved;
    saved.ReadFromIni(m_app.GetUserIniPath().c_str());
    EXPECT_EQ(saved.m_iNextLogNumber, 8);
}

TEST_F(VaspAppTest, CategoryLevelsFromTheLoggingSection)
{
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

    m_app.ReadLogLevels(ini); // no main logger: nothing to do

    CaptureLogger logger;
    theLogger = &logger;
    m_app.ReadLogLevels(ini);
    theLogger = nullptr;

    ASSERT_EQ(logger.getCategoryCount(), LOGCAT_COUNT);
    const int expected[LOGCAT_COUNT] = {
        LOG_WARNING, LOG_WARNING, LOG_ERROR, LOG_ERROR, LOG_INFO, LOG_INFO, LOG_INFO,
    };
    for (int i = 0; i < LOGCAT_COUNT; ++i)
    {
        int want = i < 7 ? expected[i] : LOG_ERROR; // an absent key gives errors only
        if (i == LOGCAT_Playback) want = LOG_INFO;  // keys match without regard to case
        ASSERT_NE(logger.getCategory(i), nullptr) << i;
        EXPECT_STREQ(logger.getCategory(i)->getName(), g_LogCategoryNames[i]);
        EXPECT_EQ(logger.getCategory(i)->getLevel(), want) << g_LogCategoryNames[i];
    }
}

TEST_F(VaspAppTest, MissingMainIniFailsWithTheLiteralBox)
{
    {
        ScopedCaptureLogger log;
        EXPECT_FALSE(init({"-V", "-S", "2"}));
        EXPECT_TRUE(log->contains("\"Initialization Error\": Unable to find required file ZELTO.INI"));
    }
    // The command line was read before the check; nothing after it ran.
    EXPECT_TRUE(m_app.GetSkipIntro());
    EXPECT_EQ(m_app.GetGameSpeed(), 2);
    EXPECT_EQ(m_app.GetAppDirectory(), m_dir.path());
    EXPECT_EQ(theCrashLogger, nullptr);
    EXPECT_EQ(m_app.ExitInstance(), 0);
}

TEST_F(VaspAppTest, EmptyMainIniCountsAsMissing)
{
    writeInstallation("");
    writeData("zelto.ini", "");
    {
        ScopedCaptureLogger log;
        EXPECT_FALSE(init());
        EXPECT_TRUE(log->contains("Unable to find required file ZELTO.INI"));
    }
    EXPECT_EQ(m_app.ExitInstance(), 0);
}

TEST_F(VaspAppTest, StartUpRunsThroughAndShutDownReleasesEverything)
{
    writeInstallation("Filename=run\n");
    ASSERT_TRUE(init({"-join", "Bob", "10.0.0.1", "-t", "9000"}));

    // The options were loaded before the loggers: the log number came from user.ini.
    EXPECT_NE(logFile(4).find(kVersionLine), std::string::npos);
    CUserOptions saved;
    saved.ReadFromIni(m_app.GetUserIniPath().c_str());
    EXPECT_EQ(saved.m_iNextLogNumber, 5);

    EXPECT_TRUE(m_app.GetJoinFlag());
    EXPECT_EQ(m_app.GetFirstName(), "Bob");
    EXPECT_EQ(m_app.GetHostAddress(), "10.0.0.1");
    EXPECT_EQ(m_app.GetPauseTick(), 9000);
    EXPECT_TRUE(m_app.GetSkipIntro());
    EXPECT_TRUE(H_CVaspApp::IsCurrentAppThread(0));
    EXPECT_FALSE(platform::isThreadSlotSet(1));       // no worker procedures yet
    EXPECT_EQ(GetGameInterface().GetColor(0), 8703u); // the query front was initialised

    platform::SingleInstance other;
    EXPECT_EQ(other.acquire(H_CVaspApp::kInstanceName), platform::SingleInstance::kAlreadyHeld);

    EXPECT_EQ(m_app.ExitInstance(), 0);
    EXPECT_EQ(theLogger, nullptr);
    EXPECT_EQ(theCrashLogger, nullptr);
    EXPECT_EQ(theTraceLogger, nullptr);
    EXPECT_EQ(theMemoryLogger, nullptr);
    EXPECT_FALSE(platform::isThreadSlotSet(0));
    EXPECT_EQ(other.acquire(H_CVaspApp::kInstanceName), platform::SingleInstance::kAcquired);
}

TEST_F(VaspAppTest, SecondInstanceIsRefused)
{
    writeInstallation("Filename=run\n");
    platform::SingleInstance first;
    ASSERT_EQ(first.acquire(H_CVaspApp::kInstanceName), platform::SingleInstance::kAcquired);

    EXPECT_FALSE(init());
    EXPECT_NE(logFile(4).find("MessageBox \"Start-up problem\": Velmarch is already running"),
              std::string::npos)
        << logFile(4);
    EXPECT_EQ(m_app.ExitInstance(), 0);
    EXPECT_TRUE(first.isHeld()); // the first copy is unaffected
    platform::SingleInstance third;
    EXPECT_EQ(third.acquire(H_CVaspApp::kInstanceName), platform::SingleInstance::kAlreadyHeld);
}

TEST_F(VaspAppTest, MissingAIIniIsRefused)
{
    writeInstallation("Filename=run\n");
    std::filesystem::remove(m_dir.file("GameData/ai.ini"));
    EXPECT_FALSE(init());
    EXPECT_NE(logFile(4).find("MessageBox \"Start-up problem\": The opponents' settings are missing"),
              std::string::npos)
        << logFile(4);
    EXPECT_EQ(m_app.ExitInstance(), 0);
}

TEST_F(VaspAppTest, TheQueryFrontsFailureBeforeTheWindowEndsTheStartUp)
{
    writeInstallation("Filename=run\n");
    writeData("zelto.ini", "[Logging]\nFilename=run\n" + WithoutKey(MainIniText(), "LOG_PACKETS"));
    EXPECT_FALSE(init());
    EXPECT_NE(
        logFile(4).find("MessageBox \"Start-up problem\": Error 144 from GetGameInterface().Initialize, "
                        "called by H_CVaspApp::CreateAndShowMainWindow"),
        std::string::npos)
        << logFile(4);
    EXPECT_EQ(m_app.ExitInstance(), 0);
}

TEST_F(VaspAppTest, DataFilesAreFoundWithoutRegardToCase)
{
    writeInstallation("");
    std::filesystem::rename(m_dir.file("GameData"), m_dir.file("gamedata"));
    std::filesystem::rename(m_dir.file("gamedata/zelto.ini"), m_dir.file("gamedata/ZELTO.INI"));
    std::filesystem::rename(m_dir.file("gamedata/ai.ini"), m_dir.file("gamedata/AI.ini"));
    EXPECT_TRUE(init());
    EXPECT_EQ(m_app.ExitInstance(), 0);
}

} // namespace
