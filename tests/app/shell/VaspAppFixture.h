// The application object's start-up fixture: a data folder written by the test, run as the
// current directory (the log files are relative to it), with the lock directory inside it.
#pragma once

#include "app/shell/VaspApp.h"

#include "engine/UserOptions.h"
#include "lib/Logger.h"
#include "tests/support/MainIniText.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

// Puts back the loggers, the user options, the current directory and the lock directory afterwards.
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
        // Starts from null so that tests can tell which loggers the start-up created and which it
        // left alone.
        theLogger = theCrashLogger = theTraceLogger = theMemoryLogger = nullptr;
        theEventLogger = nullptr;
        m_savedOptions = GetUserOptions();

        char cwd[4096];
        ASSERT_TRUE(::getcwd(cwd, sizeof(cwd)));
        m_savedCwd = cwd;
        // Paths such as log/run4.txt and crashlog.txt now resolve inside the temporary folder, so
        // test logs stay out of the caller's directory.
        ASSERT_EQ(::chdir(m_dir.path().c_str()), 0);

        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        // An unset variable and an empty one are kept apart, because TearDown must remove the
        // first and restore the second.
        m_hadRuntime = runtime != nullptr;
        // Copied into a string because the setenv that follows may invalidate the pointer getenv
        // returned.
        if (runtime) m_savedRuntime = runtime;
        ::setenv("XDG_RUNTIME_DIR", m_dir.path().c_str(), 1);

        std::filesystem::create_directory(m_dir.file("GameData"));
        // Set here as well as passed by init, since some tests call InitLoggers directly and need
        // the ini paths without a start-up.
        m_app.SetAppDirectory(m_dir.path());
    }

    void TearDown() override
    {
        // With a Filename key all four logger pointers share one object, so it is deleted once
        // through theLogger. Without the key theCrashLogger is an object of its own. After
        // ExitInstance the pointers may be null, which delete accepts.
        if (theCrashLogger != theLogger) delete theCrashLogger;
        delete theLogger;
        delete theEventLogger;
        theLogger = m_savedLoggers[0];
        theCrashLogger = m_savedLoggers[1];
        theTraceLogger = m_savedLoggers[2];
        theMemoryLogger = m_savedLoggers[3];
        theEventLogger = m_savedEventLogger;
        GetUserOptions() = m_savedOptions;

        if (m_hadRuntime)
            ::setenv("XDG_RUNTIME_DIR", m_savedRuntime.c_str(), 1);
        else
            ::unsetenv("XDG_RUNTIME_DIR");
        // Leaves the temporary folder before m_dir is destroyed, as members outlive TearDown.
        EXPECT_EQ(::chdir(m_savedCwd.c_str()), 0);
    }

    void writeData(const std::string& name, const std::string& text)
    {
        WriteWholeFile(m_dir.file("GameData/" + name), text);
    }

    // A complete data folder; a test leaves files out or changes them.
    void writeInstallation(const std::string& logging)
    {
        // The logging text needs a newline after each key, since the next section header follows
        // directly. An empty string leaves the section without keys.
        writeData("zelto.ini", "[Logging]\n" + logging + "[Colors]\nRed=8703\n" + MainIniText());
        // The first numbered log of a start-up is therefore run4.txt, the one tests read with
        // logFile(4).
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
        // Takes the program name's place at argv[0], so init({"-V", "-S", "2"}) passes a count of
        // 4.
        args.insert(args.begin(), "velmarch");
        return m_app.InitInstance((int)args.size(), args.data(), m_dir.path().c_str());
    }

    // Declared before m_app and so destroyed after it: the folder outlasts the application object.
    TempDir m_dir;
    H_CVaspApp m_app;
    // In the order main, crash, trace, memory; SetUp and TearDown must agree on it.
    Logger* m_savedLoggers[4] = {};
    EventLogger* m_savedEventLogger = nullptr;
    CUserOptions m_savedOptions;
    std::string m_savedCwd;
    bool m_hadRuntime = false;
    std::string m_savedRuntime;
};

inline const std::string kHeaderStart = "\n------- Loggers Initialized: ";
inline const std::string kVersionLine = "App version: 1.0.0.29 built by \"build\" on machine \"BUILD\".";
