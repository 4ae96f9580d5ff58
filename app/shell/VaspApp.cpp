// The application object: start-up, the worker threads, logging set-up and shut-down.
#include "app/shell/VaspApp.h"

#include "app/shell/GameThreads.h"
#include "app/shell/VaspCommandLineInfo.h"
#include "engine/GameInterface.h"
#include "engine/Options.h"
#include "engine/UserOptions.h"
#include "lib/Logger.h"
#include "lib/SEHException.h"
#include "lib/StringTable.h"
#include "lib/VaspIniFile.h"
#include "lib/VersionedArchive.h"
#include "net/NetworkIFace.h"
#include "platform/Clock.h"
#include "platform/MessageBox.h"
#include "platform/Path.h"
#include "platform/Threads.h"

#include <cstdio>
#include <ctime>
#include <cxxabi.h>
#include <system_error>

namespace
{
MachineInstances<H_CVaspApp> s_appInstances{nullptr};
}

H_CVaspApp& GetApp()
{
    // The first machine's is made on first use, so that static initialisers can reach it.
    if (GetCurrentMachine() == 0)
    {
        static H_CVaspApp app;
        return app;
    }
    return s_appInstances.Get();
}

MachineInstances<H_CVaspApp>& GetAppInstances()
{
    return s_appInstances;
}

bool PointInRectInclusive(const H_CPoint& point, const H_CRect& rect)
{
    // Widened by one to the right and below; in 64 bits so an edge at the top of the range holds.
    int64_t right = (int64_t)rect.right + 1;
    int64_t bottom = (int64_t)rect.bottom + 1;
    return point.x >= rect.left && point.x < right && point.y >= rect.top && point.y < bottom;
}

// A box shown without a display would otherwise leave its text only on stderr.
static void LogMessageBoxText(const char* title, const char* text)
{
    if (theLogger) theLogger->log(LOG_INFO, "MessageBox \"%s\": %s", title ? title : "", text ? text : "");
}

H_CVaspApp::H_CVaspApp() : m_iMachine(GetCurrentMachine()), m_updateBroadcaster(m_aiQueue, m_uiUpdateQueue)
{
    for (int i = 0; i < APP_THREAD_COUNT; ++i)
    {
        m_iThreadRunning[i].store(0);
        m_bThreadExited[i].store(false);
    }
}

H_CVaspApp::~H_CVaspApp()
{
    // A worker still attached at this point was abandoned by StopThreads or never stopped; it
    // must not end the process through std::terminate.
    for (std::thread& t : m_threads)
        if (t.joinable()) t.detach();
}

std::string H_CVaspApp::GetAppDirectoryOfApp()
{
    return GetApp().GetAppDirectory();
}

std::string H_CVaspApp::BuildPath(const char* name) const
{
    // No directory: relative to the current one, never the file system's root.
    std::string path = m_strAppDirectory;
    if (!path.empty() && path.back() != '\\' && path.back() != '/') path += '\\';
    return path + name;
}

// ---------------------------------------------------------------------------------------------
// Threads

void H_CVaspApp::SetThreadProc(int index, ThreadProc proc, void* param)
{
    if (index <= APP_THREAD_UI || index >= APP_THREAD_COUNT) return;
    m_threadProcs[index] = proc;
    m_threadParams[index] = param;
}

void H_CVaspApp::RunWorker(int index, ThreadProc proc, void* param)
{
    // A worker belongs to the machine of the application that starts it. The slot is set here as
    // well as by the starter, so the procedure's first line already answers as that thread.
    SetCurrentMachine(m_iMachine);
    platform::setThreadSlotToCurrent(index);
    try
    {
        proc(param);
    }
    catch (abi::__forced_unwind&)
    {
        throw; // a cancelled thread must unwind on
    }
    catch (...)
    {
        // The failure's stages have logged it on the way out. It ends this thread alone: the
        // program goes on to its orderly end, which then finds the worker stopped.
        if (theCrashLogger)
            theCrashLogger->log(LOG_ERROR, "H_CVaspApp::RunWorker thread %d ended by an exception", index);
        SetThreadStopped(index);
        if (index == APP_THREAD_AI) m_updateBroadcaster.SetOpponentsThread(false);
    }
    m_bThreadExited[index].store(true);
}

int H_CVaspApp::StartThreads()
{
    // The slots are this application's machine's, whichever thread starts it.
    MachineScope scope(m_iMachine);
    platform::setThreadSlotToCurrent(APP_THREAD_UI);
    // The opponents' queue is fed from before the engine starts, so the opponents miss nothing.
    if (m_threadProcs[APP_THREAD_AI] && !m_threads[APP_THREAD_AI].joinable())
        m_updateBroadcaster.SetOpponentsThread(true);
    for (int i = APP_THREAD_ENGINE; i < APP_THREAD_COUNT; ++i)
    {
        if (!m_threadProcs[i] || m_threads[i].joinable()) continue;
        m_bThreadExited[i].store(false);
        try
        {
            m_threads[i] = std::thread(&H_CVaspApp::RunWorker, this, i, m_threadProcs[i], m_threadParams[i]);
            platform::setThreadSlot(i, m_threads[i].get_id());
        }
        catch (const std::system_error& e)
        {
            if (theCrashLogger)
                theCrashLogger->log(LOG_ERROR, "H_CVaspApp::StartThreads unable to start thread %d: %s", i,
                                    e.what());
            if (i == APP_THREAD_AI) m_updateBroadcaster.SetOpponentsThread(false);
        }
    }
    return 1;
}

void H_CVaspApp::StopThreads(int maxRounds)
{
    MachineScope scope(m_iMachine);
    m_iQuitFlag.store(1);

    // A worker counts as running from its start until its procedure has returned, not only while
    // its flag is set.
    auto stillRunning = [this](int i)
    {
        if (m_iThreadRunning[i].load() != 0) return true;
        return i != APP_THREAD_UI && m_threads[i].joinable() && !m_bThreadExited[i].load();
    };

    bool anyRunning = true;
    for (int round = 0; round < maxRounds && anyRunning; ++round)
    {
        anyRunning = false;
        for (int i = 0; i < APP_THREAD_COUNT; ++i)
            if (stillRunning(i)) anyRunning = true;
        platform::sleepMs(kStopWaitSleepMs);
    }

    // The network thread's interface goes once every worker is gone: the engine and the screens
    // read it to the last.
    const bool networkStarted = m_threads[APP_THREAD_NETWORK].joinable();
    for (int i = 0; i < APP_THREAD_COUNT; ++i)
    {
        bool running = stillRunning(i);
        if (running && theCrashLogger)
            theCrashLogger->log(LOG_ERROR,
                                "H_CVaspApp::StopThreads thread %d still running after %d ms, abandoned", i,
                                maxRounds * kStopWaitSleepMs);
        if (running) m_bAbandonedThreads.store(true);
        if (i == APP_THREAD_UI || !m_threads[i].joinable()) continue;
        if (running)
            m_threads[i].detach();
        else
            m_threads[i].join(); // its procedure has returned: only the thread's own exit is left
    }

    for (int i = 0; i < APP_THREAD_COUNT; ++i)
        platform::clearThreadSlot(i);
    if (networkStarted && !m_bAbandonedThreads.load()) NetworkIFace::DestroyInstance();
    m_updateBroadcaster.SetOpponentsThread(false);
    // An abandoned worker still polls the flag: cleared, it would loop for ever.
    if (!m_bAbandonedThreads.load()) m_iQuitFlag.store(0);
}

void H_CVaspApp::SetThreadRunning(int index)
{
    if (index >= 0 && index < APP_THREAD_COUNT) m_iThreadRunning[index].store(1);
}

void H_CVaspApp::SetThreadStopped(int index)
{
    if (index >= 0 && index < APP_THREAD_COUNT) m_iThreadRunning[index].store(0);
}

bool H_CVaspApp::IsThreadRunning(int index) const
{
    return index >= 0 && index < APP_THREAD_COUNT && m_iThreadRunning[index].load() != 0;
}

bool H_CVaspApp::IsCurrentThread(int index) const
{
    MachineScope scope(m_iMachine);
    return platform::isCurrentThreadSlot(index);
}

bool H_CVaspApp::IsCurrentAppThread(int index)
{
    return GetApp().IsCurrentThread(index);
}

// ---------------------------------------------------------------------------------------------
// Logging

// The local time as ctime gives it, with its newline.
static void FormatLocalTime(char* out, size_t size)
{
    std::time_t now = std::time(nullptr);
    char buffer[64];
    if (!::ctime_r(&now, buffer)) buffer[0] = 0;
    std::snprintf(out, size, "%s", buffer);
}

static void FormatVersionLine(char* out, size_t size)
{
    uint32_t v = CVersionedArchive::GetCurrentVersion();
    std::snprintf(out, size, "App version: %d.%d.%d.%d built by \"%s\" on machine \"%s\".", (int)(v >> 24),
                  (int)((v >> 16) & 0xFF), (int)((v >> 8) & 0xFF), (int)(v & 0xFF), "build", "BUILD");
}

void H_CVaspApp::InitLoggers(const char* mainIniPath)
{
    CVaspIniFile ini;
    ini.Open(mainIniPath); // a missing file reads as an empty section: no log file
    int section = ini.FindSection("Logging");

    char timeText[64];
    FormatLocalTime(timeText, sizeof(timeText));
    char versionLine[160];
    FormatVersionLine(versionLine, sizeof(versionLine));

    std::string fileName = ini.GetStringValue(section, "Filename", "");
    if (fileName.empty())
    {
        theLogger = nullptr;
        std::string header = std::string("\n------- Loggers Initialized: ") + timeText + "\n" + versionLine;
        theCrashLogger = new FileLogger("crashlog.txt", header.c_str());
    }
    else
    {
        // Relative to the current directory, as the log files have always been.
        if (!platform::directoryExists("log")) platform::createDirectory("log");
        char logName[260];
        std::snprintf(logName, sizeof(logName), "log\\%s%d.txt", fileName.c_str(),
                      GetUserOptions().m_iNextLogNumber);
        ++GetUserOptions().m_iNextLogNumber;
        GetUserOptions().WriteToIni(GetUserIniPath().c_str());
        theLogger = new FileLogger(logName, "");
        theCrashLogger = theLogger;
    }
    theTraceLogger = theLogger;
    theMemoryLogger = theLogger;

    std::string eventLog = ini.GetStringValue(section, "EventLog", "");
    if (!eventLog.empty()) theEventLogger = new EventLogger(eventLog.c_str());

    if (theLogger)
    {
        ReadLogLevels(ini);
        theLogger->log(LOG_INFO, "\n------- Loggers Initialized: %s", timeText);
        theLogger->log(LOG_INFO, "%s", versionLine);
    }
}

void H_CVaspApp::ReadLogLevels(const CVaspIniFile& ini)
{
    if (!theLogger) return;
    int section = ini.FindSection("Logging");
    theLogger->setCategoryCount(LOGCAT_COUNT);
    for (int i = 0; i < LOGCAT_COUNT; ++i)
    {
        std::string value = ini.GetStringValue(section, g_LogCategoryNames[i], "E");
        theLogger->defineCategory(i, g_LogCategoryNames[i], LogLevelFromText(value.c_str()));
    }
}

// ---------------------------------------------------------------------------------------------
// Start-up and shut-down

void H_CVaspApp::ShowInitError(const char* key)
{
    const char* text = theStringTable.GetString(theStringTable.FindStringId(key));
    const char* caption = theStringTable.GetString(theStringTable.FindStringId("MBInitError"));
    platform::showMessageBox(caption, text);
}

bool H_CVaspApp::InitInstance(int argc, const char* const* argv, const char* appDirectory)
{
    // The data root.
    m_strAppDirectory = appDirectory ? appDirectory : platform::executableDirectory();

    // Hardware faults of this thread become exceptions; boxes shown headless reach the log.
    TranslateSEH();
    platform::setMessageBoxLogHook(LogMessageBoxText);

    // The command line.
    H_CVaspCommandLineInfo cmdInfo;
    cmdInfo.ParseCommandLine(argc, argv);
    m_strFirstName = cmdInfo.m_strFirstName;
    m_strHostAddress = cmdInfo.m_strHostAddress;
    m_bHost = cmdInfo.m_bHost;
    m_bJoin = cmdInfo.m_bJoin;
    m_strScenarioName = cmdInfo.m_strScenarioName;
    m_bQuickStart = cmdInfo.m_bQuickStart;
    m_bQuickStart2 = cmdInfo.m_bQuickStart2;
    m_iGameSpeed = cmdInfo.m_iGameSpeed;
    m_iAutoHost = cmdInfo.m_iAutoHost;
    m_iHumansToWaitFor = cmdInfo.m_iHumansToWaitFor;
    m_iAutoJoin = cmdInfo.m_iAutoJoin;
    m_iPauseYear.store(cmdInfo.m_iPauseYear);
    m_iPauseTick.store(cmdInfo.m_iPauseTick);
    m_bSkipIntro = cmdInfo.m_iSkipIntro != 0 ? 1 : 0;
    m_strUIDataFile = cmdInfo.m_strUIDataFile;
    m_strFrameName = cmdInfo.m_strFrameName;

    // The main ini file must be there and readable. The string table is not loaded yet, so
    // this box has texts of its own.
    std::string mainIni = GetMainIniPath();
    std::string userIni = GetUserIniPath();
    {
        CVaspIniFile ini;
        if (ini.Open(mainIni.c_str()) != INI_OK)
        {
            platform::showMessageBox("Initialization Error", "Unable to find required file ZELTO.INI");
            return false;
        }
    }

    // Every option set; a damaged engine section is not a reason to stop.
    LoadAllOptions(mainIni.c_str(), userIni.c_str());

    // Logging, then the texts of every later message.
    InitLoggers(mainIni.c_str());
    theStringTable.LoadStringTable(GetStringTablePath().c_str());

    // One running copy.
    platform::SingleInstance::Result instance = m_singleInstance.acquire(kInstanceName);
    if (instance == platform::SingleInstance::kAlreadyHeld)
    {
        ShowInitError("MBNoDualInstance");
        return false;
    }
    if (instance == platform::SingleInstance::kFailed && theLogger)
        theLogger->log(LOG_WARNING,
                       "H_CVaspApp::InitInstance unable to lock %s, a second copy is not refused",
                       platform::SingleInstance::lockFilePath(kInstanceName).c_str());

    // The computer opponents' settings must exist.
    if (!platform::fileExists(GetAIIniPath()))
    {
        ShowInitError("MBNoAIIni");
        return false;
    }

    // The frame object, the workers, then the frame's window.
    if (!CreateMainFrame()) return false;
    InstallGameThreads(*this);
    StartThreads();
    return CreateAndShowMainWindow();
}

bool H_CVaspApp::CreateAndShowMainWindow()
{
    int code = GetGameInterface().Initialize();
    if (code == 0) return true;
    char text[256];
    std::snprintf(text, sizeof text, "Error %d from %s, called by %s", code, "GetGameInterface().Initialize",
                  "H_CVaspApp::CreateAndShowMainWindow");
    platform::showMessageBox(theStringTable.GetString(SID_MBInitError), text, platform::kMessageBoxError);
    return false;
}

int H_CVaspApp::ExitInstance()
{
    StopThreads();

    // An abandoned worker may still log: its loggers stay, and the process ends without them
    // being closed (each line is flushed as written).
    if (!HasAbandonedThreads()) DeleteLoggers();

    m_singleInstance.release();
    return 0;
}

void H_CVaspApp::DeleteLoggers()
{
    Logger* logger = theLogger;
    theLogger = nullptr;
    theTraceLogger = nullptr;
    theMemoryLogger = nullptr;
    if (theCrashLogger == logger) theCrashLogger = nullptr;
    delete logger;
    delete theEventLogger;
    theEventLogger = nullptr;
}
