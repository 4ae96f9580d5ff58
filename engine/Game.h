// CGame: the simulation's one object. This is its start: the session kind, the engine state, the
// game clock's counters and the local player, which the message headers and the queues read. The
// world, the companies, the options and the rest join it as they are built.
#pragma once

#include <atomic>
#include <cstdint>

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

    // Written by the engine thread (and the user-interface pulse for the granted ticks), read
    // anywhere.
    std::atomic<int32_t> m_iSessionKind{SESSION_NONE};
    std::atomic<int32_t> m_iEngineState{ENGINE_NO_SESSION};
    std::atomic<uint32_t> m_iGameTime{0};
    std::atomic<int16_t> m_iLocalPlayer{0};
    std::atomic<int32_t> m_iTicksExecuted{0};
    std::atomic<int32_t> m_iTicksGranted{0};
    std::atomic<int32_t> m_iRunUntilTick{0};
};

extern CGame theGame;
inline CGame& GetGame()
{
    return theGame;
}
