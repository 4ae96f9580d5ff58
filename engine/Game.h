// CGame: the simulation's one object. This is its start: the session kind, the engine state, the
// game clock's counters and the local player, which the message headers and the queues read. The
// world, the companies, the options and the rest join it as they are built.
#pragma once

#include "lib/ArrayList.h"
#include "lib/RandomGenerator.h"
#include "platform/Locks.h"

#include <atomic>
#include <cstdint>
#include <shared_mutex>
#include <string>

class CVaspIniFile;
class CPersonality;
class CGameOptions;
class CEngineOptions;
class COpponentSettings;

enum SessionKind
{
    SESSION_NONE = -1,
    SESSION_SINGLE = 0,
    SESSION_HOST = 1,
    SESSION_CLIENT = 2,
    SESSION_RESUMED_SINGLE = 3,
};

enum EngineState
{
    ENGINE_NO_SESSION = 0,
    ENGINE_CLIENT_JOINING = 1,
    ENGINE_SESSION_SET_UP = 2,
    ENGINE_PREPARING_RESUME = 3,
    ENGINE_SIM_INITIALISED = 4,
    ENGINE_RUNNING = 5,
    ENGINE_AFTERMATH = 6,
    ENGINE_SHUTTING_DOWN = 7,
};

class CGame
{
public:
    CGame();
    virtual ~CGame();
    CGame(const CGame&) = delete;
    CGame& operator=(const CGame&) = delete;

    int GetLocalPlayer() const { return m_iLocalPlayer.load(std::memory_order_relaxed); }
    bool IsHost() const { return m_iSessionKind == SESSION_HOST; }
    bool IsSinglePlayer() const
    {
        return m_iSessionKind == SESSION_SINGLE || m_iSessionKind == SESSION_RESUMED_SINGLE;
    }
    bool IsNetworkClient() const
    {
        return m_iSessionKind == SESSION_CLIENT && m_iEngineState != ENGINE_SHUTTING_DOWN;
    }

    // The network interface is in a session or a running game, the game was not converted to
    // single player, and the engine is not shutting down.
    bool IsNetworkActive() const;

    // Every change of the engine state goes through here and is logged.
    void SetEngineState(int state);
    int GetEngineState() const { return m_iEngineState.load(); }

    // Pacing at the network-tick boundary.
    bool IsReadyForNetworkTick();
    int GetTicksPerNetworkTick() const;
    void SendNetworkTick();

    // The engine's keys of the open main ini file: 0 or the ini reader's error.
    int ReadMainIni(CVaspIniFile& ini);
    // Returns the game to the state before a session; the world stays when asked.
    void Reset(bool keepWorld);

    // The shut-down handshake: the engine waits until both the network and the computer
    // opponents have ended before it ends the session.
    void BeginShutdown();
    void OnNetworkEnded();
    void OnAIEnded();
    // Resets without the world and returns to no session; posts UPDATE_GAME_EXITED when asked.
    void EndSession(bool postExited);

    // The options of the game being played, and copies of them for other threads.
    CGameOptions& GetGameOptions() { return *m_pGameOptions; }
    CEngineOptions& GetEngineOptions() { return *m_pEngineOptions; }
    int CopyGameOptions(CGameOptions& dest);
    int CopyOpponentSettings(COpponentSettings& dest);

    int GetYear() const { return 1800 + (int)(m_iGameTime.load() / 1440); }
    // Tunnels through mountain terrain kinds 9, 10 and 11 (25 uses the row of 9).
    int32_t GetTunnelCost(int terrain) const;
    int32_t GetScaledTunnelCost(int terrain) const;
    int32_t GetTunnelWork(int terrain) const;
    int32_t GetTunnelRunCost(int terrain) const;
    int32_t GetTunnelRunType(int terrain) const;
    // The engine options' run cost of a terrain run type; -1 outside the table.
    int32_t GetTerrainRunCost(int runType) const;

    CRandomGenerator& GetEngineRandom() { return m_engineRandom; }
    CRandomGenerator& GetAIRandom() { return m_aiRandom; }
    CRandomGenerator& GetUIRandom() { return m_uiRandom; }
    CRandomGenerator& GetCargoRandom() { return m_cargoRandom; }

    // The personalities read from the AI ini (at most 12).
    int GetPersonalityCount() { return m_personalities.getUsedSize(); }
    CPersonality* GetPersonality(int index);
    // The index of the personality with exactly that name, -1 when none.
    int FindPersonalityByName(const char* name);

    // Runs one tick of game time.
    void AdvanceTime(int ticks);
    // Once per game step: the events' and the current auction's periodic work.
    void RunScripts();

    // Taken exclusively by the engine thread while it drains requests, executes actions and runs a
    // tick; shared by every thread that reads engine objects. Always taken before the game's own
    // locks, and never held while waiting for another thread.
    std::shared_mutex& GetSimulationLock() { return m_simulationLock; }
    // Guards the copying of session and game options and player descriptions.
    platform::CriticalSection& GetOptionsLock() { return m_optionsLock; }
    // Guards the current event.
    platform::CriticalSection& GetEventLock() { return m_eventLock; }

    // Written by the engine thread (and the user-interface pulse for the granted ticks), read
    // anywhere.
    std::atomic<int32_t> m_iSessionKind{SESSION_NONE};
    std::atomic<int32_t> m_iEngineState{ENGINE_NO_SESSION};
    std::atomic<uint32_t> m_iGameTime{0};
    std::atomic<int16_t> m_iLocalPlayer{0};
    std::atomic<int32_t> m_iTicksExecuted{0};
    std::atomic<int32_t> m_iTicksGranted{0};
    std::atomic<int32_t> m_iRunUntilTick{0};
    // The clock is held, or a player paused the game.
    std::atomic<bool> m_bClockHeld{false};
    std::atomic<bool> m_bPlayerPause{false};
    int16_t m_iPausingPlayer = -1;
    // Which side of the shut-down handshake has ended.
    bool m_bNetworkEnded = false;
    bool m_bAIEnded = false;
    // The network game was converted to single player.
    std::atomic<bool> m_bConverted{false};
    int32_t m_iGameSpeed = 2;
    // 0 no game, 3 a new game being built, 2 game started.
    int32_t m_iGameStage = 0;
    int32_t m_iStartTime = 0, m_iEndTime = 0, m_iYearMark = 0;
    int16_t m_iHostPlayer = -1;
    int16_t m_iShortlinePlayer = -1;
    // The player whose network-tick acknowledgement is awaited, 65535 for none.
    uint16_t m_iAwaitedAck = 65535;
    int32_t m_iTicksPerPulse = 0;
    int32_t m_iPhase = 0;
    int32_t m_iPendingPhase = -1;
    int32_t m_iGoalRatingsGiven = 0;
    std::string m_strSessionName;
    // Network tick times: last send and last lost-contact warning (seconds), the time-out and the
    // warning delay (seconds), and the last send in system milliseconds.
    int32_t m_iLastTickSend = 0, m_iLastContactWarning = 0;
    int32_t m_iNetworkTickTimeout = 10, m_iNetworkTickWarnDelay = 10;
    uint32_t m_iLastTickSendMs = 0;
    int32_t m_iShortlineColor = -1;
    int32_t m_iVideoDepth = 24;
    int32_t m_iDebugRouting = 0;

private:
    const struct TunnelDataRow* tunnelRow(int terrain) const;

    CGameOptions* m_pGameOptions;
    CEngineOptions* m_pEngineOptions;
    CRandomGenerator m_engineRandom{"engine"};
    CRandomGenerator m_aiRandom{"AI"};
    CRandomGenerator m_uiRandom{"UI"};
    CRandomGenerator m_cargoRandom{"cargo"};
    ArrayList m_personalities{true, true, 128, 32};

    std::shared_mutex m_simulationLock;
    platform::CriticalSection m_optionsLock;
    platform::CriticalSection m_eventLock;
};

// Pulses of 25 ms per tick for each game speed.
int PulsesPerTick(int speed);

extern CGame theGame;
inline CGame& GetGame()
{
    return theGame;
}
