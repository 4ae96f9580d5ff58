// The program's one application object: start-up (installation checks, command line, settings,
// loggers, string table, single instance), the long-lived threads and their running and quit
// flags, the queues through which those threads talk, the paths of the data files, and the
// shut-down. The user-interface thread is the thread that runs InitInstance and the main loop.
#pragma once

#include "Source/RunTime/runtime/Geometry.h"
#include "engine/ActionQueue.h"
#include "engine/UpdateBroadcaster.h"
#include "lib/Machine.h"
#include "lib/PacketQueue.h"
#include "platform/SingleInstance.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <thread>

class CVaspIniFile;

class H_CVaspApp
{
public:
    // Thread indices: 0 the user interface, 1 the engine, 2 the network, 3 the computer opponents.
    enum AppThread
    {
        APP_THREAD_UI = 0,
        APP_THREAD_ENGINE = 1,
        APP_THREAD_NETWORK = 2,
        APP_THREAD_AI = 3,
        APP_THREAD_COUNT = 4,
    };

    // A worker's procedure; its result is not used. It calls SetThreadRunning on entry and
    // SetThreadStopped on exit, and leaves its loop once GetQuitFlag() is non-zero.
    using ThreadProc = unsigned int (*)(void* param);

    // Shut-down waits at most this many rounds of kStopWaitSleepMs for the workers to stop.
    static constexpr int kStopWaitRounds = 500;
    static constexpr int kStopWaitSleepMs = 10;

    // The name of the single-instance lock.
    static constexpr const char* kInstanceName = "Velmarch";

    H_CVaspApp();
    virtual ~H_CVaspApp();
    H_CVaspApp(const H_CVaspApp&) = delete;
    H_CVaspApp& operator=(const H_CVaspApp&) = delete;

    // Start-up; false ends the program, and ExitInstance runs either way. The application
    // directory is the executable's folder unless one is given. Starts the game's threads.
    virtual bool InitInstance(int argc, const char* const* argv, const char* appDirectory = nullptr);
    // Shut-down: stops the workers, deletes the loggers (kept while an abandoned worker may still
    // use them), releases the single-instance lock; 0.
    virtual int ExitInstance();

    // The procedure for worker index 1 to 3, set before StartThreads; an index without one starts
    // no thread. The param is handed to the procedure.
    void SetThreadProc(int index, ThreadProc proc, void* param = nullptr);
    // Records the calling thread as thread 0, then starts the workers 1, 2 and 3 in that order.
    // From then until the opponents' thread ends, the update broadcaster copies every update into
    // the AI queue. Always 1.
    int StartThreads();
    // Sets the quit flag and waits, at most maxRounds rounds of 10 ms, for the workers to stop;
    // a worker that does not is logged and abandoned. Then clears the slots, and the quit flag
    // unless a worker was abandoned; the AI queue is fed no more. A worker whose procedure failed
    // has ended already.
    void StopThreads(int maxRounds = kStopWaitRounds);
    // True after StopThreads gave up on a worker that still runs: the process should then end
    // without running the static destructors, which would pull the queues from under it.
    bool HasAbandonedThreads() const { return m_bAbandonedThreads.load(); }

    void SetThreadRunning(int index);
    void SetThreadStopped(int index);
    bool IsThreadRunning(int index) const;
    // Whether the calling thread is this application's thread of that index.
    bool IsCurrentThread(int index) const;
    static bool IsCurrentAppThread(int index);

    // Non-zero asks every worker to leave its loop.
    int GetQuitFlag() const { return m_iQuitFlag.load(); }
    void SetQuitFlag(int value) { m_iQuitFlag.store(value); }

    std::string GetAppDirectory() const { return m_strAppDirectory; }
    static std::string GetAppDirectoryOfApp();
    // Tests and tools that run without InitInstance point the data files elsewhere.
    void SetAppDirectory(const std::string& directory) { m_strAppDirectory = directory; }

    // The application directory, one backslash, and the file; resolved when opened.
    std::string GetMainIniPath() const { return BuildPath("GameData\\zelto.ini"); }
    std::string GetUserIniPath() const { return BuildPath("GameData\\user.ini"); }
    std::string GetAIIniPath() const { return BuildPath("GameData\\ai.ini"); }
    std::string GetStringTablePath() const { return BuildPath("GameData\\strings.tbl"); }
    std::string GetAIChatIniPath() const { return BuildPath("GameData\\ai_chat.ini"); }

    // The loggers from the Logging section of the main ini file, opened from the given path.
    void InitLoggers(const char* mainIniPath);
    void InitLoggers() { InitLoggers(GetMainIniPath().c_str()); }
    // The 42 category levels of the main logger, read from the Logging section.
    void ReadLogLevels(const CVaspIniFile& ini);

    CRequestQueue& GetRequestQueue() { return m_requestQueue; }
    CActionQueue& GetActionQueue() { return m_actionQueue; }
    CUpdateBroadcaster& GetUpdateBroadcaster() { return m_updateBroadcaster; }
    CPacketQueue& GetUIUpdateQueue() { return m_uiUpdateQueue; }
    CPacketQueue& GetAIQueue() { return m_aiQueue; }

    // Command-line results.
    const std::string& GetUIDataFile() const { return m_strUIDataFile; }
    const std::string& GetFrameName() const { return m_strFrameName; }
    const std::string& GetFirstName() const { return m_strFirstName; }
    const std::string& GetHostAddress() const { return m_strHostAddress; }
    bool GetHostFlag() const { return m_bHost != 0; }
    bool GetJoinFlag() const { return m_bJoin != 0; }
    const std::string& GetScenarioName() const { return m_strScenarioName; }
    void SetScenarioName(const std::string& name) { m_strScenarioName = name; }
    bool GetQuickStart() const { return m_bQuickStart != 0; }
    void SetQuickStart(bool on) { m_bQuickStart = on ? 1 : 0; }
    bool GetQuickStart2() const { return m_bQuickStart2 != 0; }
    int GetGameSpeed() const { return m_iGameSpeed; }
    int GetAutoHost() const { return m_iAutoHost; }
    int GetHumansToWaitFor() const { return m_iHumansToWaitFor; }
    int GetAutoJoin() const { return m_iAutoJoin; }
    // The engine pauses once when it reaches them and then sets them to -1; 0 or less: none.
    int GetPauseYear() const { return m_iPauseYear.load(); }
    void SetPauseYear(int year) { m_iPauseYear.store(year); }
    int GetPauseTick() const { return m_iPauseTick.load(); }
    void SetPauseTick(int tick) { m_iPauseTick.store(tick); }
    bool GetSkipIntro() const { return m_bSkipIntro != 0; }

protected:
    // Start-up steps that belong to the main frame: creating the frame object (which creates the
    // game scene) before the workers start, and creating and showing its window after. Until the
    // frame exists the first succeeds without doing anything, and the second runs only the step
    // before the window: the query front's initialisation, whose failure ends the start-up.
    virtual bool CreateMainFrame() { return true; }
    virtual bool CreateAndShowMainWindow();

    // Shows a start-up failure: the string-table text of the key, captioned MBInitError.
    void ShowInitError(const char* key);

private:
    std::string BuildPath(const char* name) const;
    // The body of a worker thread: records its slot, runs the procedure, marks its end. A failure
    // that leaves the procedure ends this thread only, with its running flag cleared.
    void RunWorker(int index, ThreadProc proc, void* param);
    // Clears the process loggers and deletes them.
    void DeleteLoggers();

    // The machine the application was made on, which its workers belong to.
    const int m_iMachine;
    std::atomic<int32_t> m_iThreadRunning[APP_THREAD_COUNT];
    // The started workers; slot 0 is the user-interface thread, recorded but not owned.
    std::thread m_threads[APP_THREAD_COUNT];
    // Set by a worker once its procedure has returned, so shut-down joins only finished threads.
    std::atomic<bool> m_bThreadExited[APP_THREAD_COUNT];
    ThreadProc m_threadProcs[APP_THREAD_COUNT] = {};
    void* m_threadParams[APP_THREAD_COUNT] = {};
    std::atomic<int32_t> m_iQuitFlag{0};
    std::atomic<bool> m_bAbandonedThreads{false};

    std::string m_strAppDirectory;

    // Command-line results (defaults as the command line's).
    std::string m_strUIDataFile;
    std::string m_strFrameName;
    std::string m_strFirstName;
    std::string m_strHostAddress;
    uint8_t m_bHost = 0;
    uint8_t m_bJoin = 0;
    std::string m_strScenarioName;
    uint8_t m_bQuickStart = 0;
    uint8_t m_bQuickStart2 = 0;
    int32_t m_iGameSpeed = -1;
    int32_t m_iAutoHost = 0;
    int32_t m_iHumansToWaitFor = 1;
    int32_t m_iAutoJoin = 0;
    std::atomic<int32_t> m_iPauseYear{0};
    std::atomic<int32_t> m_iPauseTick{-1};
    uint8_t m_bSkipIntro = 0;

    // Constructed in this order, destroyed in the reverse; the broadcaster only keeps references
    // to the two queues after it.
    CRequestQueue m_requestQueue;
    CActionQueue m_actionQueue;
    CUpdateBroadcaster m_updateBroadcaster;
    CPacketQueue m_uiUpdateQueue;
    CPacketQueue m_aiQueue;

    platform::SingleInstance m_singleInstance;
};

// The calling thread's machine's application object. The program's own is made on first use, so
// that code running before main (other files' static initialisers) can reach it; a further
// machine's is registered by whoever builds that machine.
H_CVaspApp& GetApp();
MachineInstances<H_CVaspApp>& GetAppInstances();

// Point in rectangle with the right and bottom edges counted as inside.
bool PointInRectInclusive(const H_CPoint& point, const H_CRect& rect);
