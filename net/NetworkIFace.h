// NetworkIFace: the program's one network interface (one per machine where a test runs several
// in one process), created on first use by whichever thread asks first. After that only the
// network thread calls the session layer: it pumps the interface, executes the commands the other
// threads post into its command queue, and moves the messages between machines. Other threads
// read a few fields without a lock: the state, host flag, largest round trip and provider flags are
// atomic; the own address text is published whole under a small lock and read as a copy.
#pragma once

#include "lib/LibObject.h"
#include "lib/LinkedList.h"
#include "lib/PacketQueue.h"
#include "platform/SessionProtocol.h"
#include "platform/VersionCheck.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

class CActionQueue;
class CRequestQueue;
class CUpdateBroadcaster;
class Packet;
namespace platform
{
class Session;
class SimHub;
struct SessionEvent;
} // namespace platform

enum NetworkState
{
    NETWORK_NONE = 0,
    NETWORK_CONNECTED = 1,
    NETWORK_JOINED = 2, // awaiting admission
    NETWORK_IN_SESSION = 3,
    NETWORK_GAME_RUNNING = 4,
};

// The CONNECT argument.
enum NetConnectionKind
{
    NET_CONNECT_NONE = 0,      // disconnect
    NET_CONNECT_TCPIP = 1,     // TCP/IP towards a given host address
    NET_CONNECT_TCPIP_ANY = 2, // TCP/IP without an address
    NET_CONNECT_SIMULATOR = 4,
};

// Where the interface's results go: the machine's request queue, action queue and update
// broadcaster; by default the application object's of the calling thread's machine.
struct NetworkOutputs
{
    CRequestQueue* requests = nullptr;
    CActionQueue* actions = nullptr;
    CUpdateBroadcaster* updates = nullptr;
    static NetworkOutputs OfApp();
};

// The main ini's Network section, as far as the interface uses it.
struct NetworkSettings
{
    uint16_t port = 31290;       // the host's port, and where a joiner looks without one
    std::string lanQueryAddress; // where kind 2 asks for sessions; empty: nowhere, never a broadcast
    bool simulator = false;      // the in-process simulator provider exists
    std::string bindAddress;     // where a host listens; empty for every address
    uint32_t pumpPeriodMs = 20;  // the network thread's sleep between two pumps
    uint32_t peerTimeoutMs = 10000;
    uint32_t joinTimeoutMs = 5000;
    uint32_t leaveFlushMs = 3000;
    // The version-check service; empty: no check, and no connection is ever tried.
    std::string patchCheckHost;
    uint16_t patchCheckPort = 80;
    int32_t patchProductId = 1;
    int32_t patchDistributionId = 0;
};

// A chat line reaches at most the other seven companies; its record is this size plus the text.
constexpr int kMaxChatRecipients = 7;
constexpr int kChatRecordFixedSize = 12 + 4 * kMaxChatRecipients + 4 + 1;

// One admitted player of the session (the host's list, its own player included).
class NetPlayer : public LibObject
{
public:
    uint32_t m_dpid = 0;
    uint32_t m_pingSent = 0; // ms of the system tick count
    uint32_t m_lastPing = 0; // ms, 0 until measured
    std::string m_name;
    uint32_t m_address = 0; // a.b.c.d as a<<24 | b<<16 | c<<8 | d
    bool m_pingOutstanding = false;
};

// A service provider found at start-up.
class NetConnection : public LibObject
{
public:
    int m_kind = NET_CONNECT_TCPIP; // 1 TCP/IP, 4 the simulator
    std::string m_shortName;
};

// A session of the last enumeration.
class NetSession : public LibObject
{
public:
    // The record of an enumeration's answer; the name cut to 63 characters.
    static NetSession* FromDescription(const platform::SessionDescription& description);

    std::string m_name;
    platform::SessionGuid m_instance{};
    uint32_t m_currentPlayers = 0;
    uint32_t m_maxPlayers = 0;
    uint32_t m_userWords[4] = {};
    bool m_joinDisabled = false;
    std::string m_version;     // the host's program version
    std::string m_hostAddress; // where its answer came from
};

class NetworkIFace
{
public:
    // The calling thread's machine's interface, never null: the first call constructs and
    // initialises it under a process-wide lock.
    static NetworkIFace* Instance();
    // The network thread calls this when it ends.
    static void DestroyInstance();

    // The program's application identifier: every copy of the program uses this one.
    static const platform::SessionGuid kApplicationGuid;
    // The in-process hub of the simulator provider, for every machine of this process; null
    // until a machine enables the simulator.
    static platform::SimHub* GetSimulatorHub();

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
    // Bits 0 and 1: TCP/IP (kinds 1 and 2); bit 2: the simulator (kind 4); 0: no network play.
    uint32_t GetProviderFlags() const { return m_providerFlags.load(std::memory_order_acquire); }
    bool HasSession() const { return m_hasSession.load(std::memory_order_acquire); }
    std::string GetOwnAddressText() const;
    int GetConnectionKind() const { return m_connectionKind; }
    // The port this machine's hosted session listens on; 0 while it hosts none.
    uint16_t GetSessionPort() const { return m_sessionPort.load(std::memory_order_acquire); }
    // On the network thread: the session runs on the in-process simulator.
    bool UsesSimulator() const { return m_simulatorConnection && m_session != nullptr; }

    // The session's player ids: the system, the host's own player, and the clients from 2 up.
    static constexpr uint32_t kSystemPlayerId = 0;
    static constexpr uint32_t kServerPlayerId = 1;
    static constexpr uint32_t kNoPlayerId = 0xFFFFFFFFu;

    // Replaces the settings (the main ini's Network section); before the next CONNECT. The first
    // call ends the interface's start-up with the patch check.
    void Configure(const NetworkSettings& settings);
    NetworkSettings GetSettings() const;
    // Where the results go; the application object's until replaced.
    void SetOutputs(const NetworkOutputs& outputs) { m_outputs = outputs; }

    // One step of the network thread.
    void Pump();
    // A command as the network thread executes it.
    void handleCommand(int id, Packet& packet, uint32_t extra);

    // A message another machine sent (its first byte the packet's typed flag, then the type word),
    // handled on the network thread. What the sender may not send, or whose length does not
    // match, is dropped and logged once per sender and type.
    void HandleAppMessage(uint32_t sender, const uint8_t* bytes, int size);
    // A notice of the session layer.
    void HandleSystemMessage(const platform::SessionEvent& notice);

    // On any thread: a chat line from the local player to the given player indexes (none: to
    // everybody), handed to this machine's interface. False, and nothing sent, for more than seven
    // recipients or a text too long for one record.
    static bool SendChatText(const std::string& text, const int16_t* recipients, int count);

    // The version check's answer, on the network thread; only the first answer within the
    // deadline counts.
    void PatchCheckCallback(bool newVersion, bool lockout, const std::string& newVersionName, int32_t fileId,
                            const std::string& downloadAddress);
    // Where a newer version can be fetched, once the patch check has answered ("0": nowhere). Only
    // ever shown, never opened.
    std::string GetDownloadAddress() const;
    // The patch check's deadline in system milliseconds; 0 while none runs.
    uint32_t GetPatchDeadline() const { return m_patchDeadline.load(std::memory_order_acquire); }

    // NETWORK_CMD_* commands, executed in order by the network thread.
    CPacketQueue& GetCommandQueue() { return m_commandQueue; }

    // The network thread's own view, for its tests.
    uint32_t GetLocalPlayerId() const { return m_localPlayer; }
    const LinkedList& GetPeers() const { return m_peers; }
    const LinkedList& GetConnections() const { return m_connections; }
    const LinkedList& GetSessions() const { return m_sessions; }
    platform::Session* GetSessionLayer() const { return m_session.get(); }
    // The passes until the next session-list refresh in state 1.
    int GetRefreshCountdown() const { return m_refreshCountdown; }
    uint32_t GetBytesSent() const { return m_bytesSent; }
    uint32_t GetBytesReceived() const { return m_bytesReceived; }

    // UPDATE_SESSIONLIST's payload: the connection kind, the count, then a 361-byte record for
    // each of the first 181 sessions: the name, the maximum and current players, the instance and,
    // where the joining screens look, the host's version words.
    static std::vector<uint8_t> BuildSessionList(int connectionKind, const LinkedList& sessions);
    static constexpr int kSessionListHeaderSize = 8;
    static constexpr int kSessionRecordSize = 361;
    static constexpr int kSessionRecordInstance = 72;
    static constexpr int kSessionRecordVersion = 344;
    // The name of a session layer's result, as the log lines quote it.
    static const char* DPErrorName(int32_t result);

private:
    NetworkIFace();
    ~NetworkIFace();
    NetworkIFace(const NetworkIFace&) = delete;
    NetworkIFace& operator=(const NetworkIFace&) = delete;

    void Initialize();
    void connect(int kind, const std::string& address);
    void doDisconnect(bool postUpdate);
    void RefreshSessionList(bool post);
    void postSessionList();
    void hostSession(const std::string& sessionName, const std::string& playerName, int maxPlayers);
    void joinSession(const platform::SessionGuid& instance, const std::string& playerName);
    void joinFailed(int reason);
    void doLeaveSession(bool disconnect);
    void admit(uint32_t dpid, const std::string& name, uint32_t address);
    void enterGame();
    bool send(uint32_t target, const uint8_t* bytes, int size);
    void receive();
    void statistics();
    NetPlayer* findPeer(uint32_t dpid) const;
    void setOwnAddress(const std::string& text);
    void log(int level, const char* format, ...) const;
    // A command whose payload ran short is logged and does nothing.
    bool payloadShort(const Packet& packet, const char* command) const;
    // Logs a refused message once per sender and type.
    void dropped(uint32_t sender, int type, int size, const char* why);
    // The host's handling of a chat line (its reader past the type word) from the sender.
    void handleChat(Packet& message, uint32_t sender, int size);
    void pingRound();
    void pingAnswer(uint32_t sender);
    void startPatchCheck();
    void noPatchCheck();
    void patchTick();
    void setDownloadAddress(const std::string& text);

    static constexpr int32_t kPingRoundSeconds = 10;
    static constexpr uint32_t kPatchCheckMs = 5000;

    std::atomic<int32_t> m_state{NETWORK_NONE};
    std::atomic<uint32_t> m_largestPing{0};
    std::atomic<bool> m_bHost{true};
    std::atomic<uint32_t> m_providerFlags{0};
    std::atomic<bool> m_hasSession{false};
    std::atomic<uint16_t> m_sessionPort{0};
    CPacketQueue m_commandQueue;
    NetworkOutputs m_outputs;
    mutable std::mutex m_publishLock; // the own address text, the download address and the settings
    std::string m_ownAddress;
    std::string m_downloadAddress;
    std::atomic<uint32_t> m_patchDeadline{0};
    bool m_patchCheckStarted = false;
    std::unique_ptr<platform::VersionCheck> m_versionCheck;
    NetworkSettings m_settings;

    // The network thread's own.
    std::unique_ptr<platform::Session> m_session;
    int m_connectionKind = NET_CONNECT_NONE;
    std::string m_connectAddress; // where a kind-1 connection asks and joins
    bool m_simulatorConnection = false;
    uint32_t m_localPlayer = kNoPlayerId;
    LinkedList m_peers{true};
    LinkedList m_connections{true};
    LinkedList m_sessions{true};
    int m_refreshCountdown = 5;
    int32_t m_lastPingRound = 0;
    int64_t m_lastStatistics = 0;
    int64_t m_sessionStart = 0;
    uint32_t m_bytesSent = 0, m_bytesReceived = 0;
    std::string m_localPlayerName;
    // The senders and types of the messages dropped so far.
    std::set<std::pair<uint32_t, int>> m_droppedLogged;
};
