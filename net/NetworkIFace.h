// NetworkIFace: the program's one network interface (one per machine where a test runs several
// in one process), created on first use by whichever thread asks first. Other threads reach it only through
// its command queue and read a few fields without a lock (its state and the largest round trip), which are
// atomic for that reason.
#pragma once

#include "lib/PacketQueue.h"

#include <atomic>
#include <cstdint>
#include <set>
#include <utility>

enum NetworkState
{
    NETWORK_NONE = 0,
    NETWORK_CONNECTED = 1,
    NETWORK_JOINED = 2, // awaiting admission
    NETWORK_IN_SESSION = 3,
    NETWORK_GAME_RUNNING = 4,
};

class NetworkIFace
{
public:
    // The calling thread's machine's interface, never null: the first call constructs and
    // initialises it under a process-wide lock.
    static NetworkIFace* Instance();
    // The network thread calls this when it ends.
    static void DestroyInstance();

    int32_t GetState() const { return m_state.load(std::memory_order_acquire); }
    void SetState(int32_t state) { m_state.store(state, std::memory_order_release); }
    bool IsInSession() const
    {
        int32_t s = GetState();
        return s == NETWORK_IN_SESSION || s == NETWORK_GAME_RUNNING;
    }
    // The largest last-measured round trip of the session's players, in milliseconds.
    uint32_t GetLargestPing() const { return m_largestPing.load(std::memory_order_relaxed); }
    void SetLargestPing(uint32_t ms) { m_largestPing.store(ms, std::memory_order_relaxed); }
    bool IsHost() const { return m_bHost.load(std::memory_order_relaxed); }
    // Set when this machine hosts a session, cleared when it joins one.
    void SetHost(bool host) { m_bHost.store(host, std::memory_order_relaxed); }

    // The session's player ids: the system, the host's own player, and the clients from 2 up.
    static constexpr uint32_t kSystemPlayerId = 0;
    static constexpr uint32_t kServerPlayerId = 1;

    // A message another machine sent (its first byte the packet's typed flag, then the type word),
    // handled on the network thread. What the sender may not send, or whose length does not
    // match, is dropped and logged once per sender and type.
    void HandleAppMessage(uint32_t sender, const uint8_t* bytes, int size);

    // NETWORK_CMD_* commands, executed in order by the network thread.
    CPacketQueue& GetCommandQueue() { return m_commandQueue; }

private:
    NetworkIFace() = default;
    ~NetworkIFace() = default;
    NetworkIFace(const NetworkIFace&) = delete;
    NetworkIFace& operator=(const NetworkIFace&) = delete;

    std::atomic<int32_t> m_state{NETWORK_NONE};
    std::atomic<uint32_t> m_largestPing{0};
    std::atomic<bool> m_bHost{true};
    CPacketQueue m_commandQueue;
    // The senders and types of the messages dropped so far; the network thread's own.
    std::set<std::pair<uint32_t, int>> m_droppedLogged;
};
