#include "net/NetworkIFace.h"

#include "app/shell/VaspApp.h"
#include "companies/Player.h"
#include "companies/PlayerArray.h"
#include "engine/ActionQueue.h"
#include "engine/EngineThread.h"
#include "engine/Game.h"
#include "engine/UpdateBroadcaster.h"
#include "lib/ByteOrder.h"
#include "lib/Logger.h"
#include "lib/Machine.h"
#include "lib/MessageIds.h"
#include "lib/Packet.h"
#include "lib/TimeSource.h"
#include "lib/VersionedArchive.h"
#include "platform/Clock.h"
#include "platform/SessionProviders.h"
#include "platform/SimSession.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netinet/in.h>
#include <strings.h>

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <random>
#include <shared_mutex>
#include <vector>

namespace
{
std::mutex& creationLock()
{
    static std::mutex lock;
    return lock;
}
// Each machine of the process has its own interface.
PerMachine<std::atomic<NetworkIFace*>> s_instance;

// One hub for the whole process: the simulator's sessions meet on it.
std::mutex s_hubLock;
std::unique_ptr<platform::SimHub> s_hub;

// The session layer's results, under the names the log lines quote.
enum SessionResult : int32_t
{
    DP_OK = 0,
    DPERR_GENERIC = 1,
    DPERR_NONEWPLAYERS = 2,
    DPERR_CANTCREATEPLAYER = 3,
    DPERR_TIMEOUT = 4,
    DPERR_INVALIDPARAMS = 5,
    DPERR_CANCELLED = 6,
    DPERR_ABORTED = 7,
    DPERR_NOSESSIONS = 8,
    DPERR_CONNECTIONLOST = 9,
    DPERR_INVALIDPLAYER = 10,
    DPERR_UNAVAILABLE = 11,
};

constexpr int kJoinFailedFull = 300;
constexpr int kJoinFailedBooted = 303;
constexpr int kJoinFailedHostLost = 304;
// The name's field in a session's record of UPDATE_SESSIONLIST.
constexpr int kSessionNameBytes = 64;

// The largest payload a 16-bit record size leaves after its header.
constexpr int kMaxRecordPayload = 0xFFFF - kPacketHeaderSize;

std::string readString(Packet& packet)
{
    std::string text;
    packet.getCString(text);
    return text;
}

// Why a message's reading failed: a field of a typed message with another tag, or bytes that do
// not end where the fields do. Null when the message was read whole.
const char* readFailure(const Packet& message)
{
    if (message.hasTagError()) return "a field carries the wrong tag";
    if (message.hasError() || message.getGetIndex() != message.getUsedSize())
        return "its length does not match its size";
    return nullptr;
}

// The record a message of types 2 to 4 carries, rebuilt with a fresh header: the id and player
// from the message, extra word 0 and this machine's game time. Null, with the reason, when the
// message is not one whole record.
CPacket* rebuildRecord(Packet& message, const char*& why)
{
    const uint16_t id = (uint16_t)message.getWord();
    const int16_t player = message.getWord();
    const int length = (uint16_t)message.getWord();
    if (length > kMaxRecordPayload)
    {
        why = "its payload is larger than a record holds";
        return nullptr;
    }
    if (message.hasTagError())
    {
        why = readFailure(message);
        return nullptr;
    }
    auto* block = new uint8_t[(size_t)(kPacketHeaderSize + length)];
    message.getData(block + kPacketHeaderSize, length);
    if ((why = readFailure(message)) != nullptr)
    {
        delete[] block;
        return nullptr;
    }
    PacketHeader header;
    header.size = (uint16_t)(kPacketHeaderSize + length);
    header.id = id;
    header.player = player;
    header.extra = 0;
    header.time = GetTimeSource().GetGameTime();
    header.Write(block);
    return new CPacket(block);
}

std::string programVersionText()
{
    const uint32_t v = CVersionedArchive::GetCurrentVersion();
    char text[32];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", v >> 24, (v >> 16) & 255, (v >> 8) & 255, v & 255);
    return text;
}

// "a.b.c.d" into its four numbers; false for anything else.
bool versionWords(const std::string& text, uint32_t words[4])
{
    unsigned a = 0, b = 0, c = 0, d = 0;
    char tail = 0;
    if (std::sscanf(text.c_str(), "%10u.%10u.%10u.%10u%c", &a, &b, &c, &d, &tail) != 4) return false;
    words[0] = a;
    words[1] = b;
    words[2] = c;
    words[3] = d;
    return true;
}

// The machine's first IPv4 address that is not loopback, 127.0.0.1 when it has none; "???" when
// the addresses cannot be read.
std::string firstOwnAddress()
{
    ifaddrs* list = nullptr;
    if (getifaddrs(&list) != 0) return "???";
    std::string found = "127.0.0.1";
    for (ifaddrs* a = list; a; a = a->ifa_next)
    {
        if (!a->ifa_addr || a->ifa_addr->sa_family != AF_INET) continue;
        const uint32_t address = ntohl(reinterpret_cast<const sockaddr_in*>(a->ifa_addr)->sin_addr.s_addr);
        if (address >> 24 == 127) continue;
        char text[INET_ADDRSTRLEN] = {};
        const in_addr in{htonl(address)};
        if (inet_ntop(AF_INET, &in, text, sizeof text)) found = text;
        break;
    }
    freeifaddrs(list);
    return found;
}

uint32_t parseDotted(const std::string& text)
{
    unsigned a = 0, b = 0, c = 0, d = 0;
    if (std::sscanf(text.c_str(), "%3u.%3u.%3u.%3u", &a, &b, &c, &d) != 4 || a > 255 || b > 255 || c > 255 ||
        d > 255)
        return 0;
    return a << 24 | b << 16 | c << 8 | d;
}

platform::SessionGuid randomGuid()
{
    std::random_device device;
    platform::SessionGuid guid{};
    for (size_t i = 0; i < guid.size(); i += 4)
    {
        const uint32_t r = device();
        std::memcpy(guid.data() + i, &r, 4);
    }
    return guid;
}

const char* sendFailureWord(platform::SessionSendFailure failure, int32_t& code)
{
    switch (failure)
    {
    case platform::SessionSendFailure::timedOut:
        code = DPERR_TIMEOUT;
        return "Timed out";
    case platform::SessionSendFailure::cancelled:
        code = DPERR_CANCELLED;
        return "Cancelled";
    case platform::SessionSendFailure::aborted:
        code = DPERR_ABORTED;
        return "Aborted";
    }
    code = DPERR_GENERIC;
    return "Generic";
}

} // namespace

const platform::SessionGuid NetworkIFace::kApplicationGuid = {0x5b, 0x3e, 0x91, 0x0c, 0x7a, 0x44, 0x4f, 0xd2,
                                                              0x9e, 0x18, 0x63, 0xa7, 0x2d, 0xc5, 0x80, 0x1f};

NetSession* NetSession::FromDescription(const platform::SessionDescription& d)
{
    auto* session = new NetSession;
    session->m_name = d.name.substr(0, kSessionNameBytes - 1);
    session->m_instance = d.instance;
    session->m_currentPlayers = d.currentPlayers;
    session->m_maxPlayers = d.maxPlayers;
    for (int i = 0; i < 4; ++i)
        session->m_userWords[i] = d.userWords[i];
    session->m_joinDisabled = d.joinDisabled;
    session->m_version = d.version;
    session->m_hostAddress = d.hostAddress;
    return session;
}

NetworkOutputs NetworkOutputs::OfApp()
{
    H_CVaspApp& app = GetApp();
    NetworkOutputs outputs;
    outputs.requests = &app.GetRequestQueue();
    outputs.actions = &app.GetActionQueue();
    outputs.updates = &app.GetUpdateBroadcaster();
    return outputs;
}

NetworkIFace* NetworkIFace::Instance()
{
    NetworkIFace* existing = s_instance.Get().load(std::memory_order_acquire);
    if (existing) return existing;
    std::lock_guard<std::mutex> hold(creationLock());
    existing = s_instance.Get().load(std::memory_order_relaxed);
    if (!existing)
    {
        existing = new NetworkIFace;
        existing->Initialize();
        s_instance.Get().store(existing, std::memory_order_release);
    }
    return existing;
}

void NetworkIFace::DestroyInstance()
{
    std::lock_guard<std::mutex> hold(creationLock());
    delete s_instance.Get().exchange(nullptr, std::memory_order_acq_rel);
}

platform::SimHub* NetworkIFace::GetSimulatorHub()
{
    std::lock_guard hold(s_hubLock);
    return s_hub.get();
}

NetworkIFace::NetworkIFace() : m_outputs(NetworkOutputs::OfApp()) {}

NetworkIFace::~NetworkIFace()
{
    m_versionCheck.reset();
    m_session.reset();
    for (CPacket* command; (command = m_commandQueue.Pop()) != nullptr;)
        delete command;
}

void NetworkIFace::log(int level, const char* format, ...) const
{
    if (!theLogger) return;
    char line[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    theLogger->logCategory(LOGCAT_Network, level, "%s", line);
}

void NetworkIFace::Initialize()
{
    // The providers: TCP/IP always, the simulator when the settings enable it.
    m_connections.deleteAll();
    uint32_t flags = 0;
    platform::SimHub* hub = nullptr;
    if (m_settings.simulator)
    {
        std::lock_guard hold(s_hubLock);
        if (!s_hub) s_hub = std::make_unique<platform::SimHub>(1);
        hub = s_hub.get();
    }
    for (const platform::SessionProviderInfo& info : platform::listSessionProviders(hub))
    {
        auto* connection = new NetConnection;
        connection->m_shortName = info.name;
        connection->m_kind =
            info.provider == platform::SessionProvider::simulator ? NET_CONNECT_SIMULATOR : NET_CONNECT_TCPIP;
        flags |= connection->m_kind == NET_CONNECT_SIMULATOR ? 4u : 3u;
        m_connections.append(connection);
    }
    m_providerFlags.store(flags, std::memory_order_release);
}

void NetworkIFace::Configure(const NetworkSettings& settings)
{
    {
        std::lock_guard hold(m_publishLock);
        m_settings = settings;
    }
    Initialize();
    if (!m_patchCheckStarted)
    {
        m_patchCheckStarted = true;
        startPatchCheck();
    }
}

NetworkSettings NetworkIFace::GetSettings() const
{
    std::lock_guard hold(m_publishLock);
    return m_settings;
}

std::string NetworkIFace::GetOwnAddressText() const
{
    std::lock_guard hold(m_publishLock);
    return m_ownAddress;
}

void NetworkIFace::setOwnAddress(const std::string& text)
{
    std::lock_guard hold(m_publishLock);
    m_ownAddress = text;
}

const char* NetworkIFace::DPErrorName(int32_t result)
{
    switch (result)
    {
    case DP_OK:
        return "DP_OK";
    case DPERR_GENERIC:
        return "DPERR_GENERIC";
    case DPERR_NONEWPLAYERS:
        return "DPERR_NONEWPLAYERS";
    case DPERR_CANTCREATEPLAYER:
        return "DPERR_CANTCREATEPLAYER";
    case DPERR_TIMEOUT:
        return "DPERR_TIMEOUT";
    case DPERR_INVALIDPARAMS:
        return "DPERR_INVALIDPARAMS";
    case DPERR_CANCELLED:
        return "DPERR_CANCELLED";
    case DPERR_ABORTED:
        return "DPERR_ABORTED";
    case DPERR_NOSESSIONS:
        return "DPERR_NOSESSIONS";
    case DPERR_CONNECTIONLOST:
        return "DPERR_CONNECTIONLOST";
    case DPERR_INVALIDPLAYER:
        return "DPERR_INVALIDPLAYER";
    case DPERR_UNAVAILABLE:
        return "DPERR_UNAVAILABLE";
    default:
        break;
    }
    static thread_local char text[16];
    std::snprintf(text, sizeof text, "0x%08X", (unsigned)result);
    return text;
}

// ---- the network thread's step ----

void NetworkIFace::Pump()
{
    patchTick();
    statistics();
    for (CPacket* command; (command = m_commandQueue.Pop()) != nullptr;)
    {
        auto* message = static_cast<CPacketMessage*>(command);
        handleCommand(message->GetType(), message->GetPacket(), message->GetExtra());
        delete command;
    }
    receive();
    if (GetState() == NETWORK_CONNECTED && --m_refreshCountdown <= 0)
    {
        RefreshSessionList(true);
        m_refreshCountdown = m_sessions.getCount() > 0 ? 500 : 5;
    }
    pingRound();
}

void NetworkIFace::statistics()
{
    if (!IsInSession()) return;
    const int32_t now = CurrentTime();
    if (now - m_lastStatistics < 60) return;
    m_lastStatistics = now;
    if (m_sessionStart >= now) return;
    const int64_t into = now - m_sessionStart;
    log(LOG_INFO, "Network stats %d min %d sec into game: sent=%d (%d/sec)  received=%d (%d/sec)",
        (int)(into / 60), (int)(into % 60), (int)m_bytesSent, (int)(m_bytesSent / 60), (int)m_bytesReceived,
        (int)(m_bytesReceived / 60));
    m_bytesSent = m_bytesReceived = 0;
}

void NetworkIFace::receive()
{
    if (!m_session) return;
    m_session->Service();
    for (platform::SessionEvent event; m_session && m_session->Receive(event);)
    {
        if (event.from == kSystemPlayerId)
        {
            HandleSystemMessage(event);
            continue;
        }
        m_bytesReceived += (uint32_t)event.data.size();
        HandleAppMessage(event.from, event.data.data(), (int)event.data.size());
    }
}

bool NetworkIFace::payloadShort(const Packet& packet, const char* command) const
{
    if (!packet.hasError()) return false;
    log(LOG_WARNING, "handleCommand(%s): the payload is short", command);
    return true;
}

void NetworkIFace::handleCommand(int id, Packet& packet, uint32_t extra)
{
    switch (id)
    {
    case NETWORK_CMD_CONNECT:
    {
        const int kind = packet.getWord();
        const std::string address = readString(packet);
        log(LOG_INFO, "handleCommand(NETWORK_CMD_CONNECT) netType=%d", kind);
        if (payloadShort(packet, "NETWORK_CMD_CONNECT")) return;
        connect(kind, address);
        return;
    }
    case NETWORK_CMD_JOINSESSION:
    {
        platform::SessionGuid instance{};
        packet.getData(instance.data(), (int)instance.size());
        const std::string name = readString(packet);
        log(LOG_INFO, "handleCommand(NETWORK_CMD_JOINSESSION)");
        if (payloadShort(packet, "NETWORK_CMD_JOINSESSION")) return;
        joinSession(instance, name);
        return;
    }
    case NETWORK_CMD_HOSTSESSION:
    {
        const std::string sessionName = readString(packet);
        const std::string playerName = readString(packet);
        const int players = packet.getWord();
        log(LOG_INFO, "handleCommand(NETWORK_CMD_HOSTSESSION) sessionName=%s, playerName=%s, players=%d",
            sessionName.c_str(), playerName.c_str(), players);
        if (payloadShort(packet, "NETWORK_CMD_HOSTSESSION")) return;
        hostSession(sessionName, playerName, players);
        return;
    }
    case NETWORK_CMD_LEAVESESSION:
    {
        const bool disconnect = packet.getBool();
        log(LOG_INFO, "handleCommand(NETWORK_CMD_LEAVESESSION) fDisconnect=%s",
            disconnect ? "true" : "false");
        if (payloadShort(packet, "NETWORK_CMD_LEAVESESSION")) return;
        if (m_session) doLeaveSession(disconnect);
        return;
    }
    case NETWORK_CMD_SEND:
    {
        log(LOG_INFO, "handleCommand(NETWORK_CMD_SEND)");
        if (!IsInSession()) return;
        uint32_t target = extra;
        if (!IsHost() && target == 0) target = kServerPlayerId;
        send(target, packet.getBytes(), packet.getUsedSize());
        return;
    }
    case NETWORK_CMD_CHAT:
        log(LOG_INFO, "handleCommand(NETWORK_CMD_CHAT)");
        // The host's own line, handled as if it had come in.
        if (!IsHost()) return;
        packet.getWord();
        handleChat(packet, m_localPlayer, packet.getUsedSize());
        return;
    case NETWORK_CMD_BROADCAST:
        log(LOG_INFO, "handleCommand(NETWORK_CMD_BROADCAST)");
        if (!IsHost() || !IsInSession()) return;
        send(0, packet.getBytes(), packet.getUsedSize());
        HandleAppMessage(m_localPlayer, packet.getBytes(), packet.getUsedSize());
        return;
    case NETWORK_CMD_ENTERGAME:
        log(LOG_INFO, "handleCommand(NETWORK_CMD_ENTERGAME)");
        enterGame();
        return;
    case NETWORK_CMD_DESTROY_PLAYER:
    {
        const int32_t dpid = packet.getLong();
        log(LOG_INFO, "handleCommand(NETWORK_CMD_DESTROY_PLAYER) dpid=%d", dpid);
        if (payloadShort(packet, "NETWORK_CMD_DESTROY_PLAYER")) return;
        if (m_session) m_session->RemovePlayer((uint32_t)dpid);
        return;
    }
    case NETWORK_CMD_SET_MAXPLAYERS:
    {
        const int32_t players = packet.getLong();
        log(LOG_INFO, "handleCommand(NETWORK_CMD_SET_MAXPLAYERS) maxPlayers=%d", players);
        if (payloadShort(packet, "NETWORK_CMD_SET_MAXPLAYERS")) return;
        if (!m_session) return;
        platform::SessionDescription d = m_session->GetDescription();
        d.maxPlayers = players < 0 ? 0 : (uint32_t)players;
        m_session->SetDescription(d);
        return;
    }
    default:
        return;
    }
}

// ---- providers and the session list ----

void NetworkIFace::connect(int kind, const std::string& address)
{
    if (kind == NET_CONNECT_NONE)
    {
        doDisconnect(true);
        return;
    }
    bool simulator = kind == NET_CONNECT_SIMULATOR;
    std::string where;
    if (kind == NET_CONNECT_TCPIP)
    {
        where = address;
        if (strcasecmp(address.c_str(), "dpsimtest") == 0 && (GetProviderFlags() & 4u))
        {
            log(LOG_INFO, "Using dpsim instead of TCPIP");
            simulator = true;
            where.clear();
        }
    }
    else if (kind != NET_CONNECT_TCPIP_ANY && kind != NET_CONNECT_SIMULATOR)
    {
        m_outputs.updates->PostValueUpdate(UPDATE_NETWORK_CONNECTED, 0, kPlayerLocal, 0);
        return;
    }
    const uint32_t needed = simulator ? 4u : 3u;
    if (!(GetProviderFlags() & needed) || GetState() != NETWORK_NONE)
    {
        m_outputs.updates->PostValueUpdate(UPDATE_NETWORK_CONNECTED, 0, kPlayerLocal, 0);
        return;
    }
    const NetworkSettings settings = GetSettings();
    platform::SessionSettings s;
    s.application = kApplicationGuid;
    s.version = programVersionText();
    s.port = settings.port;
    s.peerTimeoutMs = settings.peerTimeoutMs;
    s.joinTimeoutMs = settings.joinTimeoutMs;
    s.leaveFlushMs = settings.leaveFlushMs;
    s.queryAddress = simulator ? "127.0.0.1" : settings.lanQueryAddress;
    s.log = [](int level, const std::string& line)
    {
        if (theLogger) theLogger->logCategory(LOGCAT_Network, level, "%s", line.c_str());
    };
    m_session = platform::createSession(simulator ? platform::SessionProvider::simulator
                                                  : platform::SessionProvider::tcpip,
                                        s, simulator ? GetSimulatorHub() : nullptr, settings.bindAddress);
    if (!m_session)
    {
        m_outputs.updates->PostValueUpdate(UPDATE_NETWORK_CONNECTED, 0, kPlayerLocal, 0);
        return;
    }
    m_hasSession.store(true, std::memory_order_release);
    m_simulatorConnection = simulator;
    m_connectAddress = where;
    SetState(NETWORK_CONNECTED);
    m_connectionKind = kind;
    m_outputs.updates->PostValueUpdate(UPDATE_NETWORK_CONNECTED, 1, kPlayerLocal, 0);
    const platform::SessionCaps caps = m_session->GetCaps();
    log(LOG_INFO, "Directplay caps");
    log(LOG_INFO, "  dwFlags = %d", 0);
    log(LOG_INFO, "  dwHeaderLength = %d", (int)caps.headerLength);
    log(LOG_INFO, "  dwHundredBaud = %d", 0);
    log(LOG_INFO, "  dwLatency = %d", (int)caps.latencyMs);
    log(LOG_INFO, "  dwMaxBufferSize = %d", (int)caps.maxMessage);
    log(LOG_INFO, "  dwMaxLocalPlayers = %d", 1);
    log(LOG_INFO, "  dwMaxPlayers = %d", (int)caps.maxPlayers);
    log(LOG_INFO, "  dwMaxQueueSize = %d", (int)caps.maxQueueBytes);
    log(LOG_INFO, "  dwSize = %d", 40);
    log(LOG_INFO, "  dwTimeout = %d", (int)caps.timeoutMs);
    RefreshSessionList(false);
    // The first answers come while the thread waits.
    m_session->Wait(500);
    RefreshSessionList(true);
}

void NetworkIFace::doDisconnect(bool postUpdate)
{
    log(LOG_INFO, "doDisconnect");
    m_session.reset();
    m_hasSession.store(false, std::memory_order_release);
    SetState(NETWORK_NONE);
    m_connectionKind = NET_CONNECT_NONE;
    m_sessions.deleteAll();
    m_outputs.requests->PostSimpleRequest(COMMAND_NETWORK_ENDED, kPlayerLocal);
    if (postUpdate) m_outputs.updates->PostValueUpdate(UPDATE_NETWORK_DISCONNECTED, 1, kPlayerLocal, 0);
}

void NetworkIFace::RefreshSessionList(bool post)
{
    m_sessions.deleteAll();
    if (!m_session) return;
    for (const platform::SessionDescription& d : m_session->GetSessions())
        m_sessions.append(NetSession::FromDescription(d));
    m_session->StartEnumeration(m_connectAddress);
    if (post) postSessionList();
}

std::vector<uint8_t> NetworkIFace::BuildSessionList(int connectionKind, const LinkedList& sessions)
{
    const int count = std::min(sessions.getCount(), (int)platform::kMaxListedSessions);
    std::vector<uint8_t> payload(kSessionListHeaderSize + (size_t)count * kSessionRecordSize, 0);
    PutLE32(payload.data(), (uint32_t)connectionKind);
    PutLE32(payload.data() + 4, (uint32_t)count);
    int i = 0;
    for (LinkedListNode* node = sessions.getHead(); node && i < count; node = node->next, ++i)
    {
        const auto* s = static_cast<const NetSession*>(node->object);
        uint8_t* r = payload.data() + kSessionListHeaderSize + (size_t)i * kSessionRecordSize;
        std::memcpy(r, s->m_name.data(), std::min(s->m_name.size(), (size_t)kSessionNameBytes - 1));
        PutLE32(r + 64, s->m_maxPlayers);
        PutLE32(r + 68, s->m_currentPlayers);
        std::memcpy(r + kSessionRecordInstance, s->m_instance.data(), 16);
        // 88 to 343: a text left empty; then the host's version where the joining screens look.
        uint32_t version[4] = {};
        versionWords(s->m_version, version);
        for (int w = 0; w < 4; ++w)
            PutLE32(r + kSessionRecordVersion + 4 * w, version[w]);
        r[360] = s->m_joinDisabled ? 1 : 0;
    }
    return payload;
}

void NetworkIFace::postSessionList()
{
    const std::vector<uint8_t> payload = BuildSessionList(m_connectionKind, m_sessions);
    m_outputs.updates->PostNew(payload.data(), (int)payload.size(), UPDATE_SESSIONLIST, -1, 0);
}

// ---- hosting, joining and leaving ----

void NetworkIFace::hostSession(const std::string& sessionName, const std::string& playerName, int maxPlayers)
{
    if (!m_session || GetState() != NETWORK_CONNECTED)
    {
        log(LOG_ERROR, "DirectPlay::Open failed with error code %s in NetworkIFace::hostSession",
            DPErrorName(DPERR_UNAVAILABLE));
        return;
    }
    platform::SessionDescription d;
    d.name = sessionName.substr(0, platform::kMaxSessionName);
    d.instance = randomGuid();
    d.maxPlayers = maxPlayers < 0 ? 0 : (uint32_t)maxPlayers;
    d.userWords[0] = 29;
    d.userWords[1] = 1;
    if (!m_session->Host(d, playerName.substr(0, platform::kMaxSessionPlayerName)))
    {
        log(LOG_ERROR, "DirectPlay::Open failed with error code %s in NetworkIFace::hostSession",
            DPErrorName(DPERR_GENERIC));
        return;
    }
    m_localPlayer = m_session->GetLocalPlayer();
    SetHost(true);
    m_sessionPort.store(m_session->GetPort(), std::memory_order_release);
    const std::string own = m_simulatorConnection ? "127.0.0.1" : firstOwnAddress();
    setOwnAddress(own);
    SetState(NETWORK_IN_SESSION);
    m_bytesSent = m_bytesReceived = 0;
    m_sessionStart = CurrentTime();
    m_lastStatistics = m_sessionStart;
    m_peers.deleteAll();
    auto* self = new NetPlayer;
    self->m_dpid = m_localPlayer;
    self->m_name = playerName;
    self->m_address = parseDotted(own);
    m_peers.append(self);
    m_outputs.updates->PostSimpleUpdate(UPDATE_SESSION_HOSTED, kPlayerLocal, 0);
}

void NetworkIFace::joinSession(const platform::SessionGuid& instance, const std::string& playerName)
{
    m_bytesSent = m_bytesReceived = 0;
    m_sessionStart = CurrentTime();
    m_lastStatistics = m_sessionStart;
    m_localPlayerName = playerName;
    const NetSession* found = nullptr;
    for (LinkedListNode* node = m_sessions.getHead(); node; node = node->next)
        if (static_cast<const NetSession*>(node->object)->m_instance == instance)
        {
            found = static_cast<const NetSession*>(node->object);
            break;
        }
    if (!found || !m_session)
    {
        log(LOG_WARNING, "Did not find session with matching GUID");
        joinFailed(kJoinFailedHostLost);
        return;
    }
    const std::string address = found->m_hostAddress.empty() ? m_connectAddress : found->m_hostAddress;
    platform::SessionRefusal reason = platform::SessionRefusal::full;
    const platform::SessionJoin result =
        m_session->Join(address, instance, playerName.substr(0, platform::kMaxSessionPlayerName), &reason);
    if (result != platform::SessionJoin::joined)
    {
        if (result == platform::SessionJoin::refused &&
            (reason == platform::SessionRefusal::full || reason == platform::SessionRefusal::closed))
        {
            log(LOG_WARNING, "Open returned %s", DPErrorName(DPERR_NONEWPLAYERS));
            joinFailed(kJoinFailedFull);
        }
        else
        {
            log(LOG_WARNING, "Open returned some other error (%X)",
                (unsigned)(result == platform::SessionJoin::refused ? DPERR_INVALIDPARAMS : DPERR_TIMEOUT));
            joinFailed(kJoinFailedHostLost);
        }
        return;
    }
    m_localPlayer = m_session->GetLocalPlayer();
    SetHost(false);
    SetState(NETWORK_JOINED);
}

void NetworkIFace::joinFailed(int reason)
{
    m_outputs.actions->PostValueRequest(COMMAND_JOIN_FAILED, reason, kPlayerLocal);
    RefreshSessionList(true);
}

void NetworkIFace::doLeaveSession(bool disconnect)
{
    log(LOG_INFO, "doLeaveSession fDisconnect=%s", disconnect ? "true" : "false");
    m_peers.deleteAll();
    if (m_session)
    {
        m_session->CancelPending();
        // The send queue drains within its bound; what is left then goes with the peers.
        const uint32_t bound = GetSettings().leaveFlushMs;
        uint32_t waited = 0;
        while (m_session->GetPendingSends() > 0 && waited < bound)
        {
            m_session->Wait(100);
            waited += 100;
        }
        if (m_session->GetPendingSends() > 0)
            log(LOG_ERROR, "doLeaveSession: %d sends still queued after %u ms",
                (int)m_session->GetPendingSends(), (unsigned)bound);
        // The cancelled sends' notices are of no use to anyone now.
        for (platform::SessionEvent event; m_session->Receive(event);)
        {
        }
        m_session->Leave();
    }
    m_localPlayer = kNoPlayerId;
    m_sessionPort.store(0, std::memory_order_release);
    SetState(NETWORK_CONNECTED);
    if (disconnect) doDisconnect(false);
}

void NetworkIFace::enterGame()
{
    if (!m_session) return;
    SetState(NETWORK_GAME_RUNNING);
    platform::SessionDescription d = m_session->GetDescription();
    d.newPlayersDisabled = true;
    d.joinDisabled = true;
    m_session->SetDescription(d);
}

bool NetworkIFace::send(uint32_t target, const uint8_t* bytes, int size)
{
    if (!m_session || !bytes || size <= 0) return false;
    if (!m_session->Send(target, bytes, (size_t)size))
    {
        log(LOG_WARNING, "NetworkIFace: a message of %d bytes to dpid %u could not be sent", size, target);
        return false;
    }
    m_bytesSent += (uint32_t)size;
    return true;
}

NetPlayer* NetworkIFace::findPeer(uint32_t dpid) const
{
    for (LinkedListNode* node = m_peers.getHead(); node; node = node->next)
        if (static_cast<NetPlayer*>(node->object)->m_dpid == dpid)
            return static_cast<NetPlayer*>(node->object);
    return nullptr;
}

void NetworkIFace::admit(uint32_t dpid, const std::string& name, uint32_t address)
{
    auto* player = new NetPlayer;
    player->m_dpid = dpid;
    player->m_name = name;
    player->m_address = address;
    m_peers.append(player);
    Packet accepted(16);
    accepted.putWord((int16_t)NETMSG_ACCEPTED);
    send(dpid, accepted.getBytes(), accepted.getUsedSize());
    m_outputs.requests->CreatePlayer(name.c_str(), "", (int32_t)dpid);
}

// ---- the session layer's notices ----

void NetworkIFace::HandleSystemMessage(const platform::SessionEvent& notice)
{
    using platform::SessionNotice;
    const int32_t state = GetState();
    switch (notice.notice)
    {
    case SessionNotice::playerCreated:
        log(LOG_INFO, "CREATEPLAYERORGROUP for dpid=%d", (int)notice.player);
        if (state == NETWORK_IN_SESSION)
        {
            log(LOG_INFO, "DPSYS_CREATEPLAYERORGROUP %s (dpid %d)", notice.name.c_str(), (int)notice.player);
            admit(notice.player, notice.name, notice.address);
        }
        else if (m_session)
            m_session->RemovePlayer(notice.player);
        return;
    case SessionNotice::playerDestroyed:
        log(LOG_INFO, "DESTROYPLAYERORGROUP for dpid %d", (int)notice.player);
        if (state < NETWORK_JOINED) return;
        if (notice.player == m_localPlayer)
        {
            if (state == NETWORK_JOINED)
            {
                joinFailed(kJoinFailedBooted);
                doLeaveSession(false);
            }
            else
            {
                m_outputs.actions->PostValueRequest(COMMAND_CONVERT_TO_SINGLE_PLAYER, 1, kPlayerLocal);
                doLeaveSession(true);
            }
            m_localPlayer = kNoPlayerId;
            return;
        }
        if (NetPlayer* peer = findPeer(notice.player))
        {
            m_peers.remove(peer);
            delete peer;
        }
        {
            // The engine's departure is the company of that machine, found by its session id.
            std::shared_lock reading(GetGame().GetSimulationLock());
            m_outputs.requests->DestroyPlayer((int32_t)notice.player);
        }
        return;
    case SessionNotice::sessionLost:
        log(LOG_INFO, "DPSYS_SESSIONLOST");
        if (state == NETWORK_JOINED)
        {
            joinFailed(kJoinFailedHostLost);
            doLeaveSession(false);
        }
        else if (state >= NETWORK_IN_SESSION)
        {
            m_outputs.actions->PostValueRequest(COMMAND_CONVERT_TO_SINGLE_PLAYER, 0, kPlayerLocal);
            doLeaveSession(true);
        }
        return;
    case SessionNotice::sendFailed:
    {
        int32_t code = 0;
        const char* word = sendFailureWord(notice.failure, code);
        log(LOG_ERROR, "Async msg %u to %u transmission failed. err = %s %#08X\n", notice.messageId,
            notice.player, word, (unsigned)code);
        return;
    }
    }
}

// ---- messages from other machines ----

namespace
{
// Why a message of a type is refused from that sender on this machine; null when it may come.
const char* senderRefusal(int type, bool host, bool fromHost)
{
    switch (type)
    {
    case NETMSG_CHAT:
    case NETMSG_REQUEST:
        return host ? nullptr : "a client takes it from nobody";
    case NETMSG_ACTION:
    case NETMSG_UPDATE:
    case NETMSG_ACCEPTED:
        if (host) return "only the host sends it";
        return fromHost ? nullptr : "it does not come from the host";
    case NETMSG_PING:
        return host || fromHost ? nullptr : "it does not come from the host";
    default:
        return nullptr;
    }
}

// A chat line's record as the update broadcaster takes it: the recipient slots, the count and
// the text.
CPacket* chatRecord(int sender, const std::vector<int32_t>& recipients, const std::string& text)
{
    const int size = kChatRecordFixedSize + (int)text.size();
    auto* block = new uint8_t[(size_t)size]();
    PacketHeader header;
    header.size = (uint16_t)size;
    header.id = UPDATE_CHAT;
    header.player = (int16_t)sender;
    header.extra = 0;
    header.time = GetTimeSource().GetGameTime();
    header.Write(block);
    for (size_t r = 0; r < recipients.size(); ++r)
        PutLE32(block + kPacketHeaderSize + 4 * r, (uint32_t)recipients[r]);
    PutLE32(block + kPacketHeaderSize + 4 * kMaxChatRecipients, (uint32_t)recipients.size());
    std::memcpy(block + kPacketHeaderSize + 4 * kMaxChatRecipients + 4, text.data(), text.size());
    return new CPacket(block);
}

// The largest chat text whose record still fits a 16-bit size.
constexpr int kMaxChatText = 0xFFFF - kChatRecordFixedSize;

// A travelling UPDATE_CHAT record: its count within the slots and its text ending in its zero.
bool chatRecordSound(const CPacket& record)
{
    const uint8_t* block = record.GetBlock();
    const int size = record.GetSize();
    if (size < kChatRecordFixedSize) return false;
    const uint32_t count = GetLE32(block + kPacketHeaderSize + 4 * kMaxChatRecipients);
    return count <= (uint32_t)kMaxChatRecipients && block[size - 1] == 0;
}
} // namespace

void NetworkIFace::dropped(uint32_t sender, int type, int size, const char* why)
{
    if (m_droppedLogged.insert({sender, type}).second)
        log(LOG_WARNING,
            "NetworkIFace::HandleAppMessage dropped message type %d of %d bytes from dpid %u: %s", type, size,
            sender, why);
}

void NetworkIFace::HandleAppMessage(uint32_t sender, const uint8_t* bytes, int size)
{
    if (!bytes || size < 3) return;
    Packet message(bytes, size);
    const int type = (uint16_t)message.getWord();
    const bool host = IsHost();
    const bool fromHost = sender == kServerPlayerId;
    if (type != NETMSG_CHAT && type != NETMSG_UPDATE && type != NETMSG_REQUEST && type != NETMSG_ACTION &&
        type != NETMSG_ACCEPTED && type != NETMSG_PING)
        return; // unknown types are dropped without a word
    if (const char* refusal = senderRefusal(type, host, fromHost))
    {
        dropped(sender, type, size, refusal);
        return;
    }
    switch (type)
    {
    case NETMSG_CHAT:
        handleChat(message, sender, size);
        return;
    case NETMSG_PING:
    {
        const uint32_t pinged = (uint32_t)message.getLong();
        if (const char* why = readFailure(message))
        {
            dropped(sender, type, size, why);
            return;
        }
        if (!host)
        {
            send(kServerPlayerId, bytes, size);
            return;
        }
        if (pinged != sender)
        {
            dropped(sender, type, size, "it answers for another player");
            return;
        }
        pingAnswer(sender);
        return;
    }
    case NETMSG_ACCEPTED:
        if (const char* why = readFailure(message))
        {
            dropped(sender, type, size, why);
            return;
        }
        if (GetState() == NETWORK_JOINED) SetState(NETWORK_IN_SESSION);
        return;
    default:
        break;
    }
    const char* refusal = nullptr;
    CPacket* record = rebuildRecord(message, refusal);
    if (record && type == NETMSG_UPDATE && (record->GetType() != UPDATE_CHAT || !chatRecordSound(*record)))
        refusal = "the only update that travels is a chat line";
    if (refusal)
    {
        delete record;
        dropped(sender, type, size, refusal);
        return;
    }
    record->SetSender((int32_t)sender);
    switch (type)
    {
    case NETMSG_REQUEST:
        // The host's engine binds the request to the machine that sent it.
        m_outputs.requests->Push(record);
        break;
    case NETMSG_ACTION:
        m_outputs.actions->Push(record);
        break;
    default:
        m_outputs.updates->Push(record);
        break;
    }
}

// ---- chat ----

bool NetworkIFace::SendChatText(const std::string& text, const int16_t* recipients, int count)
{
    if (count < 0 || count > kMaxChatRecipients || (count > 0 && !recipients) ||
        (int)text.size() > kMaxChatText)
    {
        if (theLogger)
            theLogger->logCategory(LOGCAT_Network, LOG_WARNING,
                                   "SendChatText: a line of %zu characters to %d recipients cannot be sent",
                                   text.size(), count);
        return false;
    }
    NetworkIFace& network = *Instance();
    Packet packet(64 + (int)text.size());
    packet.putWord((int16_t)NETMSG_CHAT);
    packet.putWord((int16_t)GetGame().GetLocalPlayer());
    packet.putByte((int8_t)count);
    for (int r = 0; r < count; ++r)
        packet.putLong((int32_t)recipients[r]);
    packet.putString(text);
    PostPacketMessage(network.GetCommandQueue(), network.IsHost() ? NETWORK_CMD_CHAT : NETWORK_CMD_SEND,
                      packet, 0);
    return true;
}

void NetworkIFace::handleChat(Packet& message, uint32_t sender, int size)
{
    const int32_t state = GetState();
    if (state != NETWORK_IN_SESSION && state != NETWORK_GAME_RUNNING) return;
    const int written = (uint16_t)message.getWord();
    const int count = (uint8_t)message.getByte();
    if (message.hasTagError())
    {
        dropped(sender, NETMSG_CHAT, size, "a field carries the wrong tag");
        return;
    }
    if (count > kMaxChatRecipients)
    {
        dropped(sender, NETMSG_CHAT, size, "it names more recipients than a line may have");
        return;
    }
    std::vector<int32_t> recipients;
    for (int r = 0; r < count; ++r)
        recipients.push_back(message.getLong());
    std::string text;
    message.getCString(text);
    const char* failure = readFailure(message);
    if (failure || (int)text.size() > kMaxChatText)
    {
        dropped(sender, NETMSG_CHAT, size, failure ? failure : "its text is longer than a record holds");
        return;
    }
    // Who wrote the line is the transport's word, not the line's.
    const bool own = sender == m_localPlayer;
    int writer = -1;
    int local = -1;
    // The players the line goes to, by their session ids.
    std::vector<uint32_t> targets;
    {
        CGame& game = GetGame();
        std::shared_lock reading(game.GetSimulationLock());
        local = game.GetLocalPlayer();
        CPlayerArray& players = game.GetPlayerArray();
        writer = own ? local : players.FindPlayerByNetId((int32_t)sender);
        if (writer < 0)
        {
            dropped(sender, NETMSG_CHAT, size, "its sender has no company");
            return;
        }
        if (writer != written && m_droppedLogged.insert({sender, -NETMSG_CHAT}).second)
            log(LOG_WARNING,
                "NetworkIFace::handleChat: a line from dpid %u names player %d; it is player %d's", sender,
                written, writer);
        auto addTarget = [&](int index)
        {
            const CPlayer* player = players.GetPlayer(index);
            if (!player || !player->IsHuman() || player->GetNetworkId() < 0) return;
            const uint32_t dpid = (uint32_t)player->GetNetworkId();
            if (dpid == m_localPlayer) return; // the host's own view is below
            if (std::find(targets.begin(), targets.end(), dpid) == targets.end()) targets.push_back(dpid);
        };
        for (int32_t r : recipients)
            addTarget(r);
        // The writer sees its own line.
        if (count > 0 && writer != local) addTarget(writer);
    }
    CPacket* record = chatRecord(writer, recipients, text);
    const bool shown = count == 0 || writer == local ||
                       std::find(recipients.begin(), recipients.end(), (int32_t)local) != recipients.end();
    Packet update(64 + record->GetSize());
    update.putWord((int16_t)NETMSG_UPDATE);
    Engine_BroadcastRequest(update, record);
    if (count == 0)
        send(0, update.getBytes(), update.getUsedSize());
    else
        for (uint32_t dpid : targets)
            send(dpid, update.getBytes(), update.getUsedSize());
    if (shown)
        m_outputs.updates->Push(record);
    else
        delete record;
}

// ---- pings ----

void NetworkIFace::pingRound()
{
    if (!IsHost() || !IsInSession() || !m_session) return;
    const int32_t now = CurrentTime();
    if (now - m_lastPingRound <= kPingRoundSeconds) return;
    // One round: every player without an answer outstanding is pinged; one that never answers
    // keeps its last round trip in the largest.
    m_lastPingRound = now;
    uint32_t largest = 0;
    for (LinkedListNode* node = m_peers.getHead(); node; node = node->next)
    {
        auto* player = static_cast<NetPlayer*>(node->object);
        if (!player->m_pingOutstanding)
        {
            Packet ping(16);
            ping.putWord((int16_t)NETMSG_PING);
            ping.putLong((int32_t)player->m_dpid);
            player->m_pingOutstanding = true;
            player->m_pingSent = SystemMs();
            send(player->m_dpid, ping.getBytes(), ping.getUsedSize());
        }
        largest = std::max(largest, player->m_lastPing);
    }
    SetLargestPing(largest);
}

void NetworkIFace::pingAnswer(uint32_t sender)
{
    NetPlayer* player = findPeer(sender);
    if (!player || !player->m_pingOutstanding) return;
    player->m_pingOutstanding = false;
    player->m_lastPing = SystemMs() - player->m_pingSent;
    int index = -1;
    {
        CGame& game = GetGame();
        std::shared_lock reading(game.GetSimulationLock());
        index = game.GetPlayerArray().FindPlayerByNetId((int32_t)sender);
    }
    if (index >= 0) m_outputs.requests->PlayerPingTime(index, player->m_lastPing);
}

// ---- the patch check ----

void NetworkIFace::startPatchCheck()
{
    const NetworkSettings settings = GetSettings();
    if (settings.patchCheckHost.empty())
    {
        log(LOG_WARNING, "Not checking for patches because this computer is not connected to the internet.");
        noPatchCheck();
        return;
    }
    platform::VersionCheckSettings check;
    check.host = settings.patchCheckHost;
    check.port = settings.patchCheckPort;
    check.productId = settings.patchProductId;
    check.distributionId = settings.patchDistributionId;
    check.version = programVersionText();
    m_versionCheck = std::make_unique<platform::VersionCheck>();
    if (!m_versionCheck->Start(check,
                               [this](const platform::VersionAnswer& answer)
                               {
                                   PatchCheckCallback(answer.newVersion, answer.lockout,
                                                      answer.newVersionName, answer.fileId,
                                                      answer.downloadAddress);
                               }))
    {
        m_versionCheck.reset();
        log(LOG_WARNING, "Not checking for patches because this computer does not have wininet.dll.");
        noPatchCheck();
        return;
    }
    uint32_t deadline = SystemMs() + kPatchCheckMs;
    m_patchDeadline = deadline ? deadline : 1;
}

void NetworkIFace::noPatchCheck()
{
    m_patchDeadline = 0;
    setDownloadAddress("0");
    m_outputs.updates->UpdatePatchAvailable(0, 0, "");
}

void NetworkIFace::patchTick()
{
    if (m_versionCheck) m_versionCheck->Tick();
    if (m_patchDeadline != 0 && (int32_t)(SystemMs() - m_patchDeadline) >= 0)
    {
        // Whatever answers later is too late.
        m_versionCheck.reset();
        noPatchCheck();
    }
}

void NetworkIFace::PatchCheckCallback(bool newVersion, bool lockout, const std::string& newVersionName,
                                      int32_t fileId, const std::string& downloadAddress)
{
    log(LOG_INFO, "Callback called");
    if (m_patchDeadline == 0) return;
    m_patchDeadline = 0;
    setDownloadAddress(downloadAddress.empty() ? std::to_string(fileId) : downloadAddress);
    const std::string name = newVersionName.substr(0, platform::kMaxVersionName);
    m_outputs.updates->UpdatePatchAvailable(newVersion ? 1 : 0, lockout ? 1 : 0, name.c_str());
}

std::string NetworkIFace::GetDownloadAddress() const
{
    std::lock_guard hold(m_publishLock);
    return m_downloadAddress;
}

void NetworkIFace::setDownloadAddress(const std::string& text)
{
    std::lock_guard hold(m_publishLock);
    m_downloadAddress = text;
}
