// The session over ENet. Only the host knows every player: a client talks to the host alone, and
// the host relays a client's send to all or to another client with the true sender, so a client
// can never speak as another player.
#include "platform/EnetSession.h"

#include "platform/Clock.h"

#include <enet/enet.h>

#include <arpa/inet.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <mutex>

namespace platform
{

namespace
{

constexpr size_t kMaxHostPeers = 64;
// Events taken from ENet in one service call at most: the caller's loop stays its own.
constexpr int kEventsPerService = 4096;

void initialiseEnet()
{
    static std::once_flag once;
    std::call_once(once,
                   []
                   {
                       if (enet_initialize() == 0) std::atexit(enet_deinitialize);
                   });
}

uint32_t hostOrder(const ENetAddress& address)
{
    return ntohl(address.host);
}

std::string addressText(const ENetAddress& address)
{
    const uint32_t a = hostOrder(address);
    char text[32];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u:%u", a >> 24, (a >> 16) & 255, (a >> 8) & 255, a & 255,
                  address.port);
    return text;
}

std::string addressText(const ENetPeer* peer)
{
    return peer ? addressText(peer->address) : "?";
}

// The hosting session of each ENet host, for the callback that sees the host's raw datagrams.
std::mutex s_hostsMutex;
std::map<const ENetHost*, platform::EnetSession*> s_hosts;

constexpr int kAnswersPerService = 256;

// "host" or "host:port" into an ENet address; the port defaults to the given one.
bool parseAddress(const std::string& text, uint16_t defaultPort, ENetAddress& out)
{
    std::string host = text;
    uint16_t port = defaultPort;
    if (const size_t colon = text.rfind(':'); colon != std::string::npos)
    {
        host = text.substr(0, colon);
        const std::string digits = text.substr(colon + 1);
        if (digits.empty() || digits.size() > 5 ||
            digits.find_first_not_of("0123456789") != std::string::npos)
            return false;
        const unsigned long value = std::stoul(digits);
        if (value == 0 || value > 65535) return false;
        port = (uint16_t)value;
    }
    if (host.empty()) return false;
    out.port = port;
    return enet_address_set_host(&out, host.c_str()) == 0;
}

} // namespace

EnetSession::EnetSession(const SessionSettings& settings, std::string bindAddress)
    : m_settings(settings), m_bindAddress(std::move(bindAddress))
{
    initialiseEnet();
}

EnetSession::~EnetSession()
{
    Leave();
    closeQuerySocket();
}

void EnetSession::log(int level, const std::string& line) const
{
    if (m_settings.log) m_settings.log(level, line);
}

bool EnetSession::Host(const SessionDescription& description, const std::string& playerName)
{
    if (m_host) return false;
    ENetAddress address{};
    address.host = ENET_HOST_ANY;
    address.port = m_settings.port;
    if (!m_bindAddress.empty() && enet_address_set_host_ip(&address, m_bindAddress.c_str()) != 0)
        return false;
    m_host = enet_host_create(&address, kMaxHostPeers, 1, 0, 0);
    if (!m_host)
    {
        log(1, "Session: cannot listen on port " + std::to_string(m_settings.port));
        return false;
    }
    m_host->maximumPacketSize = kMaxSessionDatagram;
    m_host->intercept = &EnetSession::intercept;
    {
        std::lock_guard lock(s_hostsMutex);
        s_hosts[m_host] = this;
    }
    m_description = description;
    m_description.application = m_settings.application;
    m_description.version = m_settings.version;
    m_description.currentPlayers = 1;
    m_isHost = true;
    m_inSession = true;
    m_left = false;
    m_local = kSessionServerPlayer;
    m_nextId = kSessionFirstClient;
    log(3, "Session: hosting \"" + description.name + "\" as " + playerName + " on port " +
               std::to_string(GetPort()));
    return true;
}

SessionJoin EnetSession::Join(const std::string& address, const SessionGuid& instance,
                              const std::string& playerName, SessionRefusal* reason)
{
    if (m_host) return SessionJoin::failed;
    ENetAddress target{};
    if (!parseAddress(address, m_settings.port, target))
    {
        log(2, "Session: no address to join in \"" + address + "\"");
        return SessionJoin::failed;
    }
    m_host = enet_host_create(nullptr, 1, 1, 0, 0);
    if (!m_host) return SessionJoin::failed;
    m_host->maximumPacketSize = kMaxSessionDatagram;
    m_server = enet_host_connect(m_host, &target, 1, 0);
    if (!m_server)
    {
        destroyHost();
        return SessionJoin::failed;
    }
    enet_peer_timeout(m_server, 0, m_settings.peerTimeoutMs, m_settings.peerTimeoutMs);
    m_isHost = false;
    m_left = false;
    m_joinAnswered = m_joinAccepted = false;
    SessionMessage request;
    request.kind = SessionMessageKind::joinRequest;
    request.application = m_settings.application;
    request.instance = instance;
    request.name = playerName;
    request.version = m_settings.version;

    const uint64_t deadline = monotonicMs64() + m_settings.joinTimeoutMs;
    bool connected = false;
    while (!m_joinAnswered && monotonicMs64() < deadline && m_host)
    {
        ENetEvent event;
        const int got = enet_host_service(m_host, &event, 5);
        if (got <= 0) continue;
        if (event.type == ENET_EVENT_TYPE_CONNECT && !connected)
        {
            connected = true;
            if (!sendTo(m_server, request)) break;
            enet_host_flush(m_host);
            continue;
        }
        if (event.type == ENET_EVENT_TYPE_DISCONNECT)
        {
            m_server = nullptr;
            break;
        }
        handle(event);
    }
    if (m_joinAnswered && m_joinAccepted)
    {
        m_inSession = true;
        log(3, "Session: joined " + address + " as player " + std::to_string(m_local));
        return SessionJoin::joined;
    }
    if (m_joinAnswered)
    {
        if (reason) *reason = m_joinRefusal;
        log(2, std::string("Session: join refused: ") + sessionRefusalName(m_joinRefusal));
    }
    else
        log(2, "Session: no answer to the join within " + std::to_string(m_settings.joinTimeoutMs) + " ms");
    if (m_server) enet_peer_reset(m_server);
    m_server = nullptr;
    destroyHost();
    return m_joinAnswered ? SessionJoin::refused : SessionJoin::failed;
}

void EnetSession::Service()
{
    if (m_querySocket != ENET_SOCKET_NULL) receiveAnswers();
    if (!m_host) return;
    ENetEvent event;
    for (int i = 0; i < kEventsPerService && m_host && enet_host_service(m_host, &event, 0) > 0; ++i)
        handle(event);
    if (m_host) enet_host_flush(m_host);
}

void EnetSession::handle(const ENetEvent& event)
{
    switch (event.type)
    {
    case ENET_EVENT_TYPE_CONNECT:
        if (!m_isHost) break;
        // Not a player until its join request is accepted.
        enet_peer_timeout(event.peer, 0, m_settings.peerTimeoutMs, m_settings.peerTimeoutMs);
        {
            Peer peer;
            peer.peer = event.peer;
            m_peers.push_back(peer);
            break;
        }
    case ENET_EVENT_TYPE_RECEIVE:
    {
        ENetPacket* packet = event.packet;
        m_bytesReceived += packet->dataLength;
        SessionMessage message;
        const SessionDecode result = decodeSessionMessage(packet->data, packet->dataLength, message);
        enet_packet_destroy(packet);
        if (result != SessionDecode::ok)
            dropped(event.peer, sessionDecodeName(result));
        else
            handleMessage(event.peer, message);
        break;
    }
    case ENET_EVENT_TYPE_DISCONNECT:
        lost(event.peer);
        break;
    default:
        break;
    }
}

void EnetSession::handleMessage(ENetPeer* from, const SessionMessage& message)
{
    if (m_isHost)
    {
        Peer* peer = findPeer(from);
        if (!peer) return;
        switch (message.kind)
        {
        case SessionMessageKind::joinRequest:
            if (peer->id == 0 && !peer->leaving) admit(*peer, message);
            return;
        case SessionMessageKind::goodbye:
            peer->leaving = true;
            return;
        case SessionMessageKind::data:
        {
            if (peer->id == 0) break;
            // The sender is the peer, whatever the message says.
            SessionEvent received;
            received.from = peer->id;
            const uint32_t to = message.to;
            if (to == kSessionAllPlayers || to == m_local)
            {
                received.data = message.payload;
                m_events.push_back(std::move(received));
            }
            if (to != m_local)
            {
                SessionMessage relay = message;
                relay.from = peer->id;
                for (Peer& other : m_peers)
                    if (other.id != 0 && other.id != peer->id && (to == kSessionAllPlayers || to == other.id))
                        sendTo(other.peer, relay);
            }
            return;
        }
        default:
            break;
        }
        dropped(from, "unexpected");
        return;
    }
    switch (message.kind)
    {
    case SessionMessageKind::accept:
        if (m_joinAnswered || message.player < kSessionFirstClient) break;
        m_local = message.player;
        m_joinAnswered = m_joinAccepted = true;
        return;
    case SessionMessageKind::refuse:
        if (m_joinAnswered) break;
        m_joinRefusal = message.refusal;
        m_joinAnswered = true;
        return;
    case SessionMessageKind::data:
    {
        if (!m_inSession) break;
        SessionEvent received;
        received.from = message.from;
        received.data = message.payload;
        m_events.push_back(std::move(received));
        return;
    }
    case SessionMessageKind::remove:
        if (!m_inSession) break;
        endSession(SessionNotice::playerDestroyed, m_local, 3, "Session: removed by the host");
        if (m_server) enet_peer_disconnect_later(m_server, 0);
        return;
    case SessionMessageKind::goodbye:
        endSession(SessionNotice::sessionLost, 0, 3, "Session: the host left");
        return;
    default:
        break;
    }
    dropped(from, "unexpected");
}

void EnetSession::admit(Peer& peer, const SessionMessage& request)
{
    if (request.application != m_settings.application) return refuse(peer, SessionRefusal::application);
    if (request.instance != m_description.instance) return refuse(peer, SessionRefusal::instance);
    if (request.version != m_settings.version) return refuse(peer, SessionRefusal::version);
    if (m_description.joinDisabled || m_description.newPlayersDisabled)
        return refuse(peer, SessionRefusal::closed);
    if (m_description.maxPlayers != 0 && (uint32_t)(1 + admittedCount()) >= m_description.maxPlayers)
        return refuse(peer, SessionRefusal::full);
    peer.id = m_nextId++;
    peer.name = request.name;
    SessionMessage accept;
    accept.kind = SessionMessageKind::accept;
    accept.player = peer.id;
    sendTo(peer.peer, accept);
    m_description.currentPlayers = 1 + admittedCount();
    SessionEvent notice;
    notice.notice = SessionNotice::playerCreated;
    notice.player = peer.id;
    notice.name = peer.name;
    notice.address = hostOrder(peer.peer->address);
    m_events.push_back(notice);
    log(3, "Session: " + peer.name + " joined from " + addressText(peer.peer) + " as player " +
               std::to_string(peer.id));
}

void EnetSession::refuse(Peer& peer, SessionRefusal reason)
{
    SessionMessage answer;
    answer.kind = SessionMessageKind::refuse;
    answer.refusal = reason;
    sendTo(peer.peer, answer);
    peer.leaving = true;
    enet_peer_disconnect_later(peer.peer, 0);
    log(2, "Session: refused a join from " + addressText(peer.peer) + ": " + sessionRefusalName(reason));
}

void EnetSession::endSession(SessionNotice kind, uint32_t player, int level, const char* line)
{
    if (!m_inSession) return;
    SessionEvent notice;
    notice.notice = kind;
    notice.player = player;
    m_events.push_back(notice);
    m_inSession = false;
    log(level, line);
}

void EnetSession::lost(ENetPeer* enetPeer)
{
    if (!m_isHost)
    {
        if (enetPeer != m_server) return;
        m_server = nullptr;
        endSession(SessionNotice::sessionLost, 0, 2, "Session: lost the host");
        return;
    }
    const auto it =
        std::find_if(m_peers.begin(), m_peers.end(), [&](const Peer& p) { return p.peer == enetPeer; });
    if (it == m_peers.end()) return;
    if (it->id != 0)
    {
        SessionEvent notice;
        notice.notice = SessionNotice::playerDestroyed;
        notice.player = it->id;
        m_events.push_back(notice);
        log(3, "Session: player " + std::to_string(it->id) + " (" + it->name + ") " +
                   (it->removed   ? "removed"
                    : it->leaving ? "left"
                                  : "timed out"));
    }
    m_peers.erase(it);
    m_description.currentPlayers = 1 + admittedCount();
}

bool EnetSession::sendTo(ENetPeer* peer, const SessionMessage& message)
{
    if (!peer) return false;
    const std::vector<uint8_t> bytes = encodeSessionMessage(message);
    if (bytes.empty()) return false;
    ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE);
    if (!packet) return false;
    if (enet_peer_send(peer, 0, packet) != 0)
    {
        enet_packet_destroy(packet);
        return false;
    }
    m_bytesSent += bytes.size();
    return true;
}

void EnetSession::dropped(const ENetPeer* from, const char* what)
{
    if (from) dropped(from->address, what);
}

void EnetSession::dropped(const ENetAddress& from, const char* what)
{
    const uint64_t sender = (uint64_t)from.host << 16 | from.port;
    if (!m_loggedDrops.insert({sender, what}).second) return;
    log(2, std::string("Session: dropped a datagram from ") + addressText(from) + ": " + what);
}

bool EnetSession::StartEnumeration(const std::string& address)
{
    const std::string& where = address.empty() ? m_settings.queryAddress : address;
    ENetAddress target{};
    if (where.empty() || !parseAddress(where, m_settings.port, target) || target.port == 0) return false;
    if (m_querySocket == ENET_SOCKET_NULL)
    {
        m_querySocket = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
        if (m_querySocket == ENET_SOCKET_NULL) return false;
        enet_socket_set_option(m_querySocket, ENET_SOCKOPT_NONBLOCK, 1);
    }
    m_sessions.clear();
    SessionMessage query;
    query.kind = SessionMessageKind::enumQuery;
    query.application = m_settings.application;
    query.token = ++m_queryToken;
    const std::vector<uint8_t> bytes = encodeSessionMessage(query);
    ENetBuffer buffer;
    buffer.data = (void*)bytes.data();
    buffer.dataLength = bytes.size();
    if (enet_socket_send(m_querySocket, &target, &buffer, 1) < 0) return false;
    m_bytesSent += bytes.size();
    return true;
}

void EnetSession::receiveAnswers()
{
    std::vector<uint8_t> bytes(kMaxSessionDatagram + 1);
    for (int i = 0; i < kAnswersPerService; ++i)
    {
        ENetAddress from{};
        ENetBuffer buffer;
        buffer.data = bytes.data();
        buffer.dataLength = bytes.size();
        const int got = enet_socket_receive(m_querySocket, &from, &buffer, 1);
        if (got <= 0) return;
        m_bytesReceived += (uint64_t)got;
        SessionMessage answer;
        const SessionDecode result = decodeSessionMessage(bytes.data(), (size_t)got, answer);
        if (result != SessionDecode::ok)
        {
            dropped(from, sessionDecodeName(result));
            continue;
        }
        // An answer to an earlier query, or from another application, is no longer wanted.
        if (answer.kind != SessionMessageKind::enumAnswer || answer.token != m_queryToken ||
            answer.description.application != m_settings.application)
        {
            dropped(from, "unexpected");
            continue;
        }
        const auto same = std::find_if(m_sessions.begin(), m_sessions.end(),
                                       [&](const SessionDescription& d)
                                       { return d.instance == answer.description.instance; });
        if (same != m_sessions.end())
            *same = answer.description;
        else
            m_sessions.push_back(answer.description);
    }
}

int EnetSession::intercept(ENetHost* host, ENetEvent*)
{
    // ENet's own datagrams never begin with our magic: their first word is a peer id far above
    // the host's peers.
    if (host->receivedDataLength < 4) return 0;
    const uint8_t* d = host->receivedData;
    const uint32_t magic = (uint32_t)d[0] | (uint32_t)d[1] << 8 | (uint32_t)d[2] << 16 | (uint32_t)d[3] << 24;
    if (magic != kSessionMagic) return 0;
    EnetSession* session = nullptr;
    {
        std::lock_guard lock(s_hostsMutex);
        const auto it = s_hosts.find(host);
        if (it != s_hosts.end()) session = it->second;
    }
    if (session) session->answerQuery(host->receivedData, host->receivedDataLength, host->receivedAddress);
    return 1;
}

void EnetSession::answerQuery(const uint8_t* bytes, size_t size, const ENetAddress& from)
{
    m_bytesReceived += size;
    SessionMessage query;
    const SessionDecode result = decodeSessionMessage(bytes, size, query);
    if (result != SessionDecode::ok) return dropped(from, sessionDecodeName(result));
    if (query.kind != SessionMessageKind::enumQuery) return dropped(from, "unexpected");
    if (query.application != m_settings.application) return dropped(from, "another application");
    SessionMessage answer;
    answer.kind = SessionMessageKind::enumAnswer;
    answer.token = query.token;
    answer.description = m_description;
    const std::vector<uint8_t> out = encodeSessionMessage(answer);
    ENetBuffer buffer;
    buffer.data = (void*)out.data();
    buffer.dataLength = out.size();
    if (!out.empty() && enet_socket_send(m_host->socket, &from, &buffer, 1) > 0) m_bytesSent += out.size();
}

void EnetSession::closeQuerySocket()
{
    if (m_querySocket != ENET_SOCKET_NULL) enet_socket_destroy(m_querySocket);
    m_querySocket = ENET_SOCKET_NULL;
}

bool EnetSession::Receive(SessionEvent& event)
{
    if (m_events.empty()) return false;
    event = std::move(m_events.front());
    m_events.pop_front();
    return true;
}

bool EnetSession::Send(uint32_t to, const uint8_t* bytes, size_t size)
{
    if (size > kMaxSessionData || !m_inSession || !m_host) return false;
    SessionMessage message;
    message.kind = SessionMessageKind::data;
    message.from = m_local;
    message.to = to;
    message.payload.assign(bytes, bytes + size);
    if (to == m_local)
    {
        SessionEvent local;
        local.from = m_local;
        local.data = std::move(message.payload);
        m_events.push_back(std::move(local));
        return true;
    }
    if (!m_isHost) return sendTo(m_server, message);
    if (to == kSessionAllPlayers)
    {
        bool sent = true;
        for (Peer& peer : m_peers)
            if (peer.id != 0) sent = sendTo(peer.peer, message) && sent;
        return sent;
    }
    Peer* peer = findPlayer(to);
    return peer && sendTo(peer->peer, message);
}

SessionDescription EnetSession::GetDescription() const
{
    return m_description;
}

void EnetSession::SetDescription(const SessionDescription& description)
{
    if (!m_isHost) return;
    m_description.maxPlayers = description.maxPlayers;
    m_description.newPlayersDisabled = description.newPlayersDisabled;
    m_description.joinDisabled = description.joinDisabled;
}

bool EnetSession::RemovePlayer(uint32_t player)
{
    Peer* peer = m_isHost ? findPlayer(player) : nullptr;
    if (!peer || peer->removed) return false;
    SessionMessage remove;
    remove.kind = SessionMessageKind::remove;
    sendTo(peer->peer, remove);
    peer->removed = peer->leaving = true;
    enet_peer_disconnect_later(peer->peer, 0);
    return true;
}

uint32_t EnetSession::GetPlayerAddress(uint32_t player) const
{
    if (!m_isHost) return 0;
    // The host's own: the address it listens on, 0 when that is every address.
    if (player == m_local) return m_host ? hostOrder(m_host->address) : 0;
    const Peer* peer = findPlayer(player);
    return peer ? hostOrder(peer->peer->address) : 0;
}

uint16_t EnetSession::GetPort() const
{
    if (!m_host) return 0;
    ENetAddress bound{};
    // ENet keeps the port it was asked for; with port 0 the socket's own says which it took.
    if (enet_socket_get_address(m_host->socket, &bound) == 0) return bound.port;
    return m_host->address.port;
}

void EnetSession::Leave()
{
    if (!m_host) return;
    SessionMessage goodbye;
    goodbye.kind = SessionMessageKind::goodbye;
    int waiting = 0;
    if (m_isHost)
    {
        for (Peer& peer : m_peers)
        {
            // One that was never let in has nothing queued worth waiting for.
            if (peer.id == 0)
            {
                enet_peer_reset(peer.peer);
                continue;
            }
            sendTo(peer.peer, goodbye);
            enet_peer_disconnect_later(peer.peer, 0);
            ++waiting;
        }
    }
    else if (m_server)
    {
        if (m_inSession) sendTo(m_server, goodbye);
        enet_peer_disconnect_later(m_server, 0);
        waiting = 1;
    }
    m_inSession = false;
    const uint64_t deadline = monotonicMs64() + m_settings.leaveFlushMs;
    ENetEvent event;
    while (waiting > 0 && monotonicMs64() < deadline)
    {
        if (enet_host_service(m_host, &event, 5) <= 0) continue;
        if (event.type == ENET_EVENT_TYPE_DISCONNECT)
            --waiting;
        else if (event.type == ENET_EVENT_TYPE_RECEIVE)
            enet_packet_destroy(event.packet);
    }
    if (waiting > 0)
        log(2, "Session: left with " + std::to_string(waiting) + " peer(s) not answering within " +
                   std::to_string(m_settings.leaveFlushMs) + " ms");
    m_peers.clear();
    m_server = nullptr;
    destroyHost();
}

void EnetSession::Close()
{
    m_peers.clear();
    m_server = nullptr;
    destroyHost();
}

void EnetSession::destroyHost()
{
    if (m_host)
    {
        {
            std::lock_guard lock(s_hostsMutex);
            s_hosts.erase(m_host);
        }
        enet_host_destroy(m_host);
    }
    m_host = nullptr;
    m_isHost = false;
    m_inSession = false;
    m_local = 0;
}

EnetSession::Peer* EnetSession::findPeer(const ENetPeer* peer)
{
    for (Peer& p : m_peers)
        if (p.peer == peer) return &p;
    return nullptr;
}

EnetSession::Peer* EnetSession::findPlayer(uint32_t id)
{
    for (Peer& p : m_peers)
        if (p.id == id && id != 0) return &p;
    return nullptr;
}

const EnetSession::Peer* EnetSession::findPlayer(uint32_t id) const
{
    for (const Peer& p : m_peers)
        if (p.id == id && id != 0) return &p;
    return nullptr;
}

int EnetSession::admittedCount() const
{
    return (int)std::count_if(m_peers.begin(), m_peers.end(), [](const Peer& p) { return p.id != 0; });
}

} // namespace platform
