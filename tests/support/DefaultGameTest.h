// A test that plays the default scenario on the default map through the real engine thread: the
// game's data folders copied into a scratch application directory, the engine options and the
// main ini read from it, the session handlers installed and every queue empty. Afterwards the
// threads are stopped, the session ended and the plain scenario, speed, directory and options put
// back, for the tests that follow in the same process. Header-only: the game data folder is a
// definition of the test programs that play.
#pragma once

#include "app/shell/VaspApp.h"
#include "companies/Economy.h"
#include "companies/Scenario.h"
#include "engine/EngineOptions.h"
#include "engine/EngineThread.h"
#include "engine/Game.h"
#include "engine/SessionCommands.h"
#include "lib/DebugOptions.h"
#include "lib/PacketQueue.h"
#include "lib/VaspIniFile.h"
#include "net/NetworkIFace.h"
#include "tests/support/SavedRandomOwners.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <string>
#include <utility>
#include <vector>

// The end year of a whole game: the scenario's own (0), but under the thread sanitizer, which runs
// the engine many times slower, a few years only.
#if defined(__SANITIZE_THREAD__)
constexpr int kWholeGameEndYear = 1853;
#else
constexpr int kWholeGameEndYear = 0;
#endif

// Keeps kinds of the computer companies' projects off while it lives, by their debug switches.
class ScopedForbiddenProjects
{
public:
    explicit ScopedForbiddenProjects(std::initializer_list<bool DebugOptions::*> switches)
    {
        for (bool DebugOptions::*s : switches)
        {
            m_saved.push_back({s, theDebugOptions.*s});
            theDebugOptions.*s = true;
        }
    }
    ~ScopedForbiddenProjects()
    {
        for (const auto& [s, value] : m_saved)
            theDebugOptions.*s = value;
    }
    ScopedForbiddenProjects(const ScopedForbiddenProjects&) = delete;
    ScopedForbiddenProjects& operator=(const ScopedForbiddenProjects&) = delete;

private:
    std::vector<std::pair<bool DebugOptions::*, bool>> m_saved;
};

// The whole-game tests play to the scenario's end under the sanitizers and cannot afford the
// regional projects' route searches at every paced pass; the regional game tests play them.
inline std::initializer_list<bool DebugOptions::*> kRegionalProjects = {&DebugOptions::FORBID_AI_PJ_REGION};
// The regional game tests leave out the projects that keep a company's books: the dividends' and
// the track's claims on cash would change which shortline offers the regional projects can make.
inline std::initializer_list<bool DebugOptions::*> kBooksProjects = {&DebugOptions::FORBID_AI_PJ_BANKRUPT,
                                                                     &DebugOptions::FORBID_AI_PJ_UTILIZATION,
                                                                     &DebugOptions::FORBID_AI_PJ_DIVIDENDS};

class DefaultGameTest : public ::testing::Test
{
public:
    // Every message in the queue, deleted.
    static void Drain(CPacketQueue& q)
    {
        while (CPacket* p = q.Pop())
            delete p;
    }
    // Every message the threads left in the application's and the network's queues, deleted.
    static void ClearQueues()
    {
        Drain(GetApp().GetRequestQueue());
        Drain(GetApp().GetActionQueue());
        Drain(GetApp().GetUIUpdateQueue());
        Drain(GetApp().GetAIQueue());
        Drain(NetworkIFace::Instance()->GetCommandQueue());
    }

protected:
    // A positive year cuts the default scenario's default end year to it.
    explicit DefaultGameTest(int endYear = 0) : m_endYear(endYear) {}

    void SetUp() override
    {
        namespace fs = std::filesystem;
        const fs::path game = VELMARCH_GAME_DIR;
        if (!fs::exists(game / "maps" / "na_standard.gmp")) GTEST_SKIP() << "the build made no default map";
        for (const char* folder : {"GameData", "Scenario", "maps"})
            fs::copy(game / folder, fs::path(dir.path()) / folder, fs::copy_options::recursive);
        if (m_endYear > 0)
        {
            const std::string scenario = (fs::path(dir.path()) / "Scenario" / "na_standard.scn").string();
            std::string text = ReadWholeFile(scenario);
            const size_t key = text.find("EndYearDefault=");
            ASSERT_NE(key, std::string::npos);
            text.replace(key, text.find('\n', key) - key, "EndYearDefault=" + std::to_string(m_endYear));
            WriteWholeFile(scenario, text);
        }
        saved = GetApp().GetAppDirectory();
        GetApp().SetAppDirectory(dir.path());
        CEngineOptions::Copy(savedEngine, GetLocalEngineOptions());
        ASSERT_EQ(GetLocalEngineOptions().ReadFromIni(GetApp().GetMainIniPath().c_str()), 0);
        Engine_InstallSessionHandlers();
        ClearQueues();
        CVaspIniFile ini;
        ASSERT_EQ(ini.Open(GetApp().GetMainIniPath().c_str()), 0);
        ASSERT_EQ(GetGame().ReadMainIni(ini), 0);
        GetGame().SetEngineState(ENGINE_NO_SESSION);
        ready = true;
    }

    void TearDown() override
    {
        StopEngine();
        if (!ready) return;
        GetGame().EndSession(false);
        // The session's scenario outlives it: the tests after this one expect the plain rules.
        CScenario plain;
        GetGame().GetScenario()->Assign(plain);
        // So does the economy the year left behind: later cargo is sized at the plain percentage.
        GetEconomy().Reset(nullptr);
        GetGame().ResetTickCounters();
        GetGame().m_iGameSpeed = 2;
        GetApp().SetAppDirectory(saved);
        CEngineOptions::Copy(GetLocalEngineOptions(), savedEngine);
        ClearQueues();
    }

    void StopEngine()
    {
        H_CVaspApp& app = GetApp();
        app.StopThreads();
        app.SetThreadProc(H_CVaspApp::APP_THREAD_ENGINE, nullptr);
        GetGame().SetClockStepObserver(nullptr);
    }

    TempDir dir;
    std::string saved;
    CEngineOptions savedEngine;
    SavedRandomOwners savedOwners; // the main ini hands the streams to the game's threads
    bool ready = false;

private:
    int m_endYear;
};
