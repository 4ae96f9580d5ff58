// The session's protocol. Only the host knows every player: a client talks to the host alone, and
// the host relays a client's send to all or to another client with the true sender, so a client
// can never speak as another player.
#include "platform/SessionCore.h"

#include <algorithm>
#include <cstdio>

namespace platform
{

namespace
{

// Events taken from the transport in one service call at most: the caller's loop stays its own.
constexpr int kEventsPerService = 4096;
// Answers to enumeration queries read in one Service call; what is left stays with the transport
// until the next call.
constexpr int kAnswersPerService = 256;
// A host's peers at most, admitted or joining.
constexpr uint32_t kMaxPeers = 64;
// What a data message carries beside its payload.
constexpr uint32_t kDataHeader = 18;

} // namespace

std::string ipv4Text(uint32_t a, uint16_t port)
{
    char text[32];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u:%u", a >> 24, (a >> 16) & 255, (a >> 8) & 255, a & 255,
                  port);
    return text;
}

bool splitHostPort(const std::string& text, uint16_t defaultPort, std::string& host, uint16_t& port)
{
    host = text;
    port = defaultPort;
    if (const size_t colon = text.rfind(':'); colon != std::string::npos)
    {
        host = text.substr(0, colon);
        const std::string digits = text.substr(colon + 1);
        // One to five decimal digits and nothing else: this keeps std::stoul below from throwing,
        // and rules out the signs and leading spaces it would otherwise take.
        if (digits.empty() || digits.size() > 5 ||
            digits.find_first_not_of("0123456789") != std::string::npos)
            return false;
        const unsigned long value = std::stoul(digits);
        if (value == 0 || value > 65535) return false;
        port = (uint16_t)value;
    }
    return !host.empty();
}

SessionCore::SessionCore(const SessionSettings& settings, std::unique_ptr<SessionTransport> transport)
    : m_settings(settings), m_transport(std::move(transport))
{
}

SessionCore::~SessionCore()
{
    // Destroying a session says goodbye like an explicit Leave, so it can block for up to
    // leaveFlushMs while peers are still connected.
    Leave();
}

void SessionCore::log(int level, const std::string& line) const
{
    if (m_settings.log) m_settings.log(level, line);
}

bool SessionCore::Host(const SessionDescription& description, const std::string& playerName)
{
    // An open transport means an earlier session was not yet shut by Leave or Close; its peers and
    // flags would get mixed with the new session's.
    if (m_transport->IsOpen()) return false;
    if (!m_transport->Open(m_settings.port, true))
    {
        log(1, "Session: cannot listen on port " + std::to_string(m_settings.port));
        return false;
    }
    m_description = description;
    // Application and version come from the settings, whatever the caller's description says,
    // because admit compares requests with the settings and answerQuery advertises this
    // description.
    m_description.application = m_settings.application;
    m_description.version = m_settings.version;
    m_description.currentPlayers = 1;
    m_isHost = true;
    m_inSession = true;
    m_local = kSessionServerPlayer;
    // Ids start over with each hosted session and then only count up, so an id is not given again
    // to a later player when its owner leaves.
    m_nextId = kSessionFirstClient;
    log(3, "Session: hosting \"" + description.name + "\" as " + playerName + " on port " +
               std::to_string(GetPort()));
    return true;
}

// Blocks until the host answers, the link ends or joinTimeoutMs passes, polling the transport
// itself instead of through Service. On every result but joined the transport is closed again, so
// the caller may try another address at once. The reason is written only when the result is
// refused.
SessionJoin SessionCore::Join(const std::string& address, const SessionGuid& instance,
                              const std::string& playerName, SessionRefusal* reason)
{
    if (m_transport->IsOpen()) return SessionJoin::failed;
    uint32_t host = 0;
    uint16_t port = 0;
    if (!m_transport->Resolve(address, m_settings.port, host, port) || port == 0)
    {
        log(2, "Session: no address to join in \"" + address + "\"");
        return SessionJoin::failed;
    }
    if (!m_transport->Open(0, false)) return SessionJoin::failed;
    const SessionLink link = m_transport->Connect(host, port);
    if (link == 0)
    {
        // Without this the transport would stay open and each later Host or Join would be turned
        // away by its IsOpen check.
        shut();
        return SessionJoin::failed;
    }
    m_transport->SetPeerTimeout(link, m_settings.peerTimeoutMs);
    // A client's peer list holds this single entry, the host; Send, handleMessage and the loop
    // below rely on it being at the front.
    Peer server;
    server.link = link;
    server.id = kSessionServerPlayer;
    m_peers.push_back(server);
    m_isHost = false;
    // Cleared here because an earlier join leaves its answer behind, and a stale one would end the
    // loop below before anything was asked.
    m_joinAnswered = m_joinAccepted = false;
    SessionMessage request;
    request.kind = SessionMessageKind::joinRequest;
    request.application = m_settings.application;
    request.instance = instance;
    request.name = playerName;
    request.version = m_settings.version;

    const uint64_t deadline = m_transport->NowMs() + m_settings.joinTimeoutMs;
    bool connected = false;
    // The loop stops as soon as an answer is in. Data that follows right behind an accept is
    // therefore polled by a later Service, when m_inSession is set; handled in here it would be
    // dropped as unexpected.
    while (!m_joinAnswered && m_transport->NowMs() < deadline && !m_peers.empty())
    {
        TransportEvent event;
        if (!m_transport->Poll(event, 5)) continue;
        if (event.kind == TransportEvent::connected && !connected)
        {
            // The request waits for the link to come up, and the flag keeps it from being sent
            // twice. The flush sends it now, since no Service runs during the join.
            connected = true;
            if (!queue(m_peers.front(), request, 0)) break;
            m_transport->Flush();
            continue;
        }
        if (event.kind == TransportEvent::disconnected)
        {
            // The link is gone, so an empty list is what marks the attempt as failed; going
            // through lost() is not needed, as no session has begun that could end.
            m_peers.clear();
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
    shut();
    // Reads m_joinAnswered after shut(), which must therefore leave the join flags alone.
    return m_joinAnswered ? SessionJoin::refused : SessionJoin::failed;
}

void SessionCore::Service()
{
    // Comes before the open check because enumeration needs no session: a program that only looks
    // for hosts still gets its answers through Service.
    receiveAnswers();
    if (!m_transport->IsOpen()) return;
    TransportEvent event;
    // IsOpen is asked again before each poll, as handling an event may change the transport's
    // state. The sends go out after the events, so relays and answers caused by this round leave
    // in the same call.
    for (int i = 0; i < kEventsPerService && m_transport->IsOpen() && m_transport->Poll(event, 0); ++i)
        handle(event);
    pumpAll();
    if (m_transport->IsOpen()) m_transport->Flush();
}

// Keeps the session served while the caller waits. Each pause is 5 ms or what is left, so with 3
// ms to go it idles for 3. The subtraction cannot wrap, because the loop runs only while now is
// below the deadline.
void SessionCore::Wait(uint32_t ms)
{
    const uint64_t deadline = m_transport->NowMs() + ms;
    for (uint64_t now = m_transport->NowMs(); now < deadline; now = m_transport->NowMs())
    {
        Service();
        m_transport->Idle((uint32_t)std::min<uint64_t>(5, deadline - now));
    }
    // One more round at the end, which also means that Wait(0) still services once.
    Service();
}

// Joins the current query's answers with those of the previous query to the same place, so a host
// does not vanish from the list while its new answer is on the way. Current answers come first and
// win over older ones of the same instance; the total stays within kMaxListedSessions.
std::vector<SessionDescription> SessionCore::GetSessions() const
{
    std::vector<SessionDescription> all = m_sessions;
    for (const SessionDescription& d : m_previousSessions)
        if (all.size() < kMaxListedSessions &&
            std::none_of(all.begin(), all.end(),
                         [&](const SessionDescription& s) { return s.instance == d.instance; }))
            all.push_back(d);
    return all;
}

void SessionCore::handle(const TransportEvent& event)
{
    switch (event.kind)
    {
    case TransportEvent::connected:
        // A client adds its host to the list in Join, so only a host takes new links here, and a
        // link it already knows is not added twice.
        if (!m_isHost || findLink(event.link)) break;
        if (m_peers.size() >= kMaxPeers)
        {
            m_transport->Drop(event.link);
            break;
        }
        // Not a player until its join request is accepted.
        m_transport->SetPeerTimeout(event.link, m_settings.peerTimeoutMs);
        {
            Peer peer;
            peer.link = event.link;
            // Adding to the vector may move the peers, so a Peer pointer or reference must not be
            // kept across handle(); the erase in lost() has the same effect.
            m_peers.push_back(peer);
        }
        break;
    case TransportEvent::received:
    {
        // Counted before decoding, so the total includes messages that are then dropped.
        m_bytesReceived += event.bytes.size();
        SessionMessage message;
        const SessionDecode result = decodeSessionMessage(event.bytes.data(), event.bytes.size(), message);
        if (result != SessionDecode::ok)
            dropped(event.link, sessionDecodeName(result));
        else
            handleMessage(event.link, message);
        break;
    }
    case TransportEvent::disconnected:
        lost(event.link, event.timedOut);
        break;
    case TransportEvent::datagram:
        if (m_isHost) answerQuery(event);
        break;
    }
}

// The same message kinds mean different things on the two sides: a host takes joins, goodbyes and
// data, a client takes answers, data, removal and goodbye. A handled message returns from its
// case; whatever breaks out of the switch ends at the dropped() call as unexpected.
void SessionCore::handleMessage(SessionLink from, const SessionMessage& message)
{
    if (m_isHost)
    {
        Peer* peer = findLink(from);
        if (!peer) return;
        switch (message.kind)
        {
        case SessionMessageKind::joinRequest:
            // A second request from an admitted peer is ignored, so it cannot get another id; so
            // is one from a peer already refused, which keeps id 0 but is marked leaving.
            if (peer->id == 0 && !peer->leaving) admit(*peer, message);
            return;
        case SessionMessageKind::goodbye:
            // Only marks the peer. It stays in the list until its link ends, when lost() reports
            // the player and uses this mark to log "left" instead of "timed out".
            peer->leaving = true;
            return;
        case SessionMessageKind::data:
        {
            if (peer->id == 0) break;
            // The sender is the peer, whatever the message says.
            const uint32_t sender = peer->id;
            const uint32_t to = message.to;
            if (to == kSessionAllPlayers || to == m_local)
            {
                SessionEvent received;
                received.from = sender;
                received.data = message.payload;
                m_events.push_back(std::move(received));
            }
            // With clients A, B and C admitted, a send from A to all becomes one event here and
            // two relays, to B and C; A gets no copy back. Relays are queued with id 0, so if one
            // fails no sendFailed notice is raised on the host, and CancelPending leaves it in the
            // queue.
            if (to != m_local)
            {
                SessionMessage relay = message;
                relay.from = sender;
                for (Peer& other : m_peers)
                    if (other.id != 0 && other.id != sender && !other.removed &&
                        (to == kSessionAllPlayers || to == other.id))
                        queue(other, relay, 0);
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
        // Only the first answer counts, and an id below the client range is not believed, since it
        // could collide with the host's own id.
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
        // The notice comes before the failed sends below, so the caller reads that it was removed
        // first and the aborted messages after. With m_inSession now false, the link's later end
        // in lost() raises no second notice.
        endSession(SessionNotice::playerDestroyed, m_local, 3, "Session: removed by the host");
        if (!m_peers.empty())
        {
            failQueued(m_peers.front(), SessionSendFailure::aborted);
            m_transport->DisconnectLater(m_peers.front().link);
        }
        return;
    case SessionMessageKind::goodbye:
        endSession(SessionNotice::sessionLost, 0, 3, "Session: the host left");
        return;
    default:
        break;
    }
    dropped(from, "unexpected");
}

// Checks the request against this session and either refuses it or turns the joining peer into a
// player. The first mismatch decides the reason, so a request from another application is answered
// with that even if the session is also full.
void SessionCore::admit(Peer& peer, const SessionMessage& request)
{
    if (request.application != m_settings.application) return refuse(peer, SessionRefusal::application);
    if (request.instance != m_description.instance) return refuse(peer, SessionRefusal::instance);
    if (request.version != m_settings.version) return refuse(peer, SessionRefusal::version);
    if (m_description.joinDisabled || m_description.newPlayersDisabled)
        return refuse(peer, SessionRefusal::closed);
    // The 1 is the host itself; the requester still has id 0 and is not counted. With maxPlayers 4
    // and two clients admitted, 3 is below 4 and the third gets in; the next one finds 4 and is
    // refused. A maxPlayers of 0 sets no limit here, leaving only kMaxPeers.
    if (m_description.maxPlayers != 0 && (uint32_t)(1 + admittedCount()) >= m_description.maxPlayers)
        return refuse(peer, SessionRefusal::full);
    peer.id = m_nextId++;
    peer.name = request.name;
    SessionMessage accept;
    accept.kind = SessionMessageKind::accept;
    accept.player = peer.id;
    // Queued before the notice is raised, so anything the caller sends to the new player stands
    // behind the accept. The id must be set by now, because the accept carries it.
    queue(peer, accept, 0);
    m_description.currentPlayers = 1 + admittedCount();
    SessionEvent notice;
    notice.notice = SessionNotice::playerCreated;
    notice.player = peer.id;
    notice.name = peer.name;
    notice.address = m_transport->PeerAddress(peer.link);
    m_events.push_back(notice);
    log(3, "Session: " + peer.name + " joined from " + m_transport->PeerText(peer.link) + " as player " +
               std::to_string(peer.id));
}

void SessionCore::refuse(Peer& peer, SessionRefusal reason)
{
    SessionMessage answer;
    answer.kind = SessionMessageKind::refuse;
    answer.refusal = reason;
    // The answer goes into the queue before the disconnect is asked for, so that it can still
    // reach the peer. The peer keeps id 0 and thus never counts as a player, and is erased when
    // its link ends.
    queue(peer, answer, 0);
    peer.leaving = true;
    m_transport->DisconnectLater(peer.link);
    log(2, "Session: refused a join from " + m_transport->PeerText(peer.link) + ": " +
               sessionRefusalName(reason));
}

void SessionCore::endSession(SessionNotice kind, uint32_t player, int level, const char* line)
{
    // Makes the end of a session a single event: a goodbye followed by the loss of the link gives
    // one sessionLost notice, because the first call clears m_inSession.
    if (!m_inSession) return;
    SessionEvent notice;
    notice.notice = kind;
    notice.player = player;
    m_events.push_back(notice);
    m_inSession = false;
    log(level, line);
}

// The one place where a host's peer leaves the list while the session runs. Failed sends are
// reported first, then the player's end, and the count is renewed last, after the erase. A peer
// that was never admitted goes without a notice, as the caller was never told of it.
void SessionCore::lost(SessionLink link, bool timedOut)
{
    const auto it =
        std::find_if(m_peers.begin(), m_peers.end(), [&](const Peer& p) { return p.link == link; });
    if (it == m_peers.end()) return;
    // Must run before the list is cleared or the peer erased, as the queue it reports lives inside
    // the peer.
    failQueued(*it, timedOut ? SessionSendFailure::timedOut : SessionSendFailure::aborted);
    if (!m_isHost)
    {
        m_peers.clear();
        endSession(SessionNotice::sessionLost, 0, 2, "Session: lost the host");
        return;
    }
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

// Returns false only when the message cannot be encoded, for instance when a text is over its
// bound. True means that it was queued, not that it was sent or received: pump may leave it
// waiting. The id is what a later sendFailed notice names, 0 for no notice.
bool SessionCore::queue(Peer& peer, const SessionMessage& message, uint32_t id)
{
    std::vector<uint8_t> bytes = encodeSessionMessage(message);
    if (bytes.empty()) return false;
    peer.queue.push_back({std::move(bytes), id, message.to});
    pump(peer);
    return true;
}

// The window is checked before each message, not against its size, so the last one may go over:
// with 262143 bytes outstanding, a message of 1000 is still handed over, and the next waits. A
// message larger than the room left is therefore never stuck.
void SessionCore::pump(Peer& peer)
{
    while (!peer.queue.empty() && m_transport->Outstanding(peer.link) < kSendWindow)
    {
        Queued& next = peer.queue.front();
        // A message the transport does not take stays at the front and is tried again by the next
        // pump, so the order holds.
        if (!m_transport->SendReliable(peer.link, next.bytes)) return;
        m_bytesSent += next.bytes.size();
        peer.queue.pop_front();
    }
}

void SessionCore::pumpAll()
{
    for (Peer& peer : m_peers)
        pump(peer);
}

size_t SessionCore::waitingCount() const
{
    size_t count = 0;
    for (const Peer& peer : m_peers)
        count += peer.queue.size();
    return count;
}

// Adds what waits here to what the transport reports as not yet acknowledged, so 0 means that
// nothing is left on the way. The layer's own messages and a host's relays count too.
size_t SessionCore::GetPendingSends() const
{
    size_t count = 0;
    for (const Peer& peer : m_peers)
    {
        size_t unacknowledged = 0;
        m_transport->Outstanding(peer.link, &unacknowledged);
        count += peer.queue.size() + unacknowledged;
    }
    return count;
}

void SessionCore::failed(const Peer& peer, const Queued& waiting, SessionSendFailure failure)
{
    SessionEvent notice;
    notice.notice = SessionNotice::sendFailed;
    // A host names the peer the copy was meant for, so one send to all can fail once per player,
    // with the same message id each time. A client's only peer is the host, so it names the target
    // it was asked to send to.
    notice.player = m_isHost ? peer.id : waiting.to;
    notice.failure = failure;
    notice.messageId = waiting.id;
    m_events.push_back(notice);
}

// Messages with id 0 are discarded without a notice, since the caller never got an id for them.
void SessionCore::failQueued(Peer& peer, SessionSendFailure failure)
{
    for (const Queued& waiting : peer.queue)
        if (waiting.id != 0) failed(peer, waiting, failure);
    peer.queue.clear();
}

// Reaches only what still waits here; messages already handed to the transport go on. The kept
// ones retain their order.
void SessionCore::CancelPending()
{
    for (Peer& peer : m_peers)
    {
        // The layer's own messages (an accept, a goodbye) still go.
        std::deque<Queued> kept;
        for (Queued& waiting : peer.queue)
            if (waiting.id == 0)
                kept.push_back(std::move(waiting));
            else
                failed(peer, waiting, SessionSendFailure::cancelled);
        peer.queue = std::move(kept);
    }
}

SessionCaps SessionCore::GetCaps() const
{
    SessionCaps caps;
    // The peers plus the host itself, 65 in all.
    caps.maxPlayers = kMaxPeers + 1;
    caps.maxMessage = (uint32_t)kMaxSessionData;
    caps.headerLength = kDataHeader;
    caps.latencyMs = 0;
    // The slowest link decides, so a host reports the round trip of its farthest peer; with no
    // peers it stays 0.
    for (const Peer& peer : m_peers)
        caps.latencyMs = std::max(caps.latencyMs, m_transport->RoundTrip(peer.link));
    caps.timeoutMs = m_settings.peerTimeoutMs;
    caps.maxQueueBytes = (uint32_t)kSendWindow;
    return caps;
}

void SessionCore::dropped(SessionLink from, const char* what)
{
    const std::string text = m_transport->PeerText(from);
    // The set lets each pair of sender and cause through once, so a peer that keeps sending bad
    // messages cannot fill the log.
    if (!m_loggedDrops.insert({from, what}).second) return;
    log(2, std::string("Session: dropped a datagram from ") + text + ": " + what);
}

void SessionCore::dropped(uint32_t address, uint16_t port, const char* what)
{
    // Apart from the links' keys, which are small counters.
    const uint64_t sender = 1ull << 63 | (uint64_t)address << 16 | port;
    if (!m_loggedDrops.insert({sender, what}).second) return;
    log(2, std::string("Session: dropped a datagram from ") + ipv4Text(address, port) + ": " + what);
}

// Starts a new round of answers and returns without waiting; receiveAnswers collects them during
// later Service calls. An empty address means the one in the settings. False is returned if there
// is no usable address or the query could not be sent.
bool SessionCore::StartEnumeration(const std::string& address)
{
    const std::string& where = address.empty() ? m_settings.queryAddress : address;
    uint32_t host = 0;
    uint16_t port = 0;
    if (where.empty() || !m_transport->Resolve(where, m_settings.port, host, port) || port == 0) return false;
    // Compared before m_queryWhere is overwritten. Only answers from the same place are worth
    // keeping as the previous list; after a change of place the old hosts must not show up again.
    const bool samePlace = where == m_queryWhere;
    m_previousSessions = samePlace ? std::move(m_sessions) : std::vector<SessionDescription>();
    m_sessions.clear();
    m_queryWhere = where;
    // Set before the token is raised, so it equals the token of the query about to go. With token
    // 3 used last, a new place gets 4 as its first, and late answers to 3 are dropped; the next
    // query there uses 5, and answers to 4 and 5 both count.
    if (!samePlace) m_firstTokenHere = m_queryToken + 1;
    m_overflowLogged = false;
    SessionMessage query;
    query.kind = SessionMessageKind::enumQuery;
    query.application = m_settings.application;
    query.token = ++m_queryToken;
    const std::vector<uint8_t> bytes = encodeSessionMessage(query);
    if (!m_transport->SendQuery(host, port, bytes)) return false;
    m_bytesSent += bytes.size();
    return true;
}

void SessionCore::receiveAnswers()
{
    TransportEvent event;
    for (int i = 0; i < kAnswersPerService && m_transport->PollAnswer(event); ++i)
    {
        m_bytesReceived += event.bytes.size();
        SessionMessage answer;
        const SessionDecode result = decodeSessionMessage(event.bytes.data(), event.bytes.size(), answer);
        if (result != SessionDecode::ok)
        {
            dropped(event.address, event.port, sessionDecodeName(result));
            continue;
        }
        // An answer to a query asked elsewhere, or from another application, is no longer
        // wanted; one to an earlier query of the same place still is, or a host farther away
        // than the time between two queries would never be listed.
        if (answer.kind != SessionMessageKind::enumAnswer || answer.token < m_firstTokenHere ||
            answer.token > m_queryToken ||
            answer.description.application != m_settings.application)
        {
            dropped(event.address, event.port, "unexpected");
            continue;
        }
        // One entry per instance: a host that answers again replaces its entry with the newer
        // player count instead of being listed twice, even when the list is full.
        const auto same = std::find_if(m_sessions.begin(), m_sessions.end(),
                                       [&](const SessionDescription& d)
                                       { return d.instance == answer.description.instance; });
        // The address is not part of the message; it is taken from where the datagram came from,
        // which is also the form Join accepts.
        answer.description.hostAddress = ipv4Text(event.address, event.port);
        if (same != m_sessions.end())
            *same = answer.description;
        else if (m_sessions.size() < kMaxListedSessions)
            m_sessions.push_back(answer.description);
        else if (!m_overflowLogged)
        {
            m_overflowLogged = true;
            log(2, "Session: more than " + std::to_string(kMaxListedSessions) +
                       " sessions answered; the rest are not listed");
        }
    }
}

void SessionCore::answerQuery(const TransportEvent& event)
{
    m_bytesReceived += event.bytes.size();
    SessionMessage query;
    const SessionDecode result = decodeSessionMessage(event.bytes.data(), event.bytes.size(), query);
    if (result != SessionDecode::ok) return dropped(event.address, event.port, sessionDecodeName(result));
    if (query.kind != SessionMessageKind::enumQuery) return dropped(event.address, event.port, "unexpected");
    if (query.application != m_settings.application)
        return dropped(event.address, event.port, "another application");
    SessionMessage answer;
    answer.kind = SessionMessageKind::enumAnswer;
    // Returned unchanged, so the asker can tell which of its queries this belongs to.
    answer.token = query.token;
    answer.description = m_description;
    const std::vector<uint8_t> out = encodeSessionMessage(answer);
    // A description that cannot be encoded, such as one with too long a name, gives no bytes, and
    // the query then goes unanswered.
    if (!out.empty() && m_transport->SendDatagram(event.address, event.port, out)) m_bytesSent += out.size();
}

bool SessionCore::Receive(SessionEvent& event)
{
    if (m_events.empty()) return false;
    event = std::move(m_events.front());
    m_events.pop_front();
    return true;
}

// Sends to one player or to all, and on success makes the message's id available through
// LastSendId. A send to all does not come back to the sender, while one to the local player goes
// straight into the event queue without using the network. True means queued; later failures come
// as sendFailed events with that id.
bool SessionCore::Send(uint32_t to, const uint8_t* bytes, size_t size)
{
    if (size > kMaxSessionData || !m_inSession || !m_transport->IsOpen()) return false;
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
        ++m_lastSendId;
        return true;
    }
    // Counting from 1 keeps 0 free as the mark of the layer's own messages.
    const uint32_t id = m_lastSendId + 1;
    bool sent = false;
    if (!m_isHost)
        sent = !m_peers.empty() && queue(m_peers.front(), message, id);
    else if (to == kSessionAllPlayers)
    {
        sent = true;
        // The queue call stands before "&& sent" so that one failure does not keep the remaining
        // players from getting the message. With no players admitted the send still counts as
        // done.
        for (Peer& peer : m_peers)
            if (peer.id != 0 && !peer.removed) sent = queue(peer, message, id) && sent;
    }
    else
    {
        Peer* peer = findPlayer(to);
        sent = peer && !peer->removed && queue(*peer, message, id);
    }
    if (sent) m_lastSendId = id;
    return sent;
}

// Takes over only the limits that admit checks; name, instance and player count stay as they are.
// Lowering maxPlayers below the present count removes nobody, it only turns away new joins.
void SessionCore::SetDescription(const SessionDescription& description)
{
    if (!m_isHost) return;
    m_description.maxPlayers = description.maxPlayers;
    m_description.newPlayersDisabled = description.newPlayersDisabled;
    m_description.joinDisabled = description.joinDisabled;
}

bool SessionCore::RemovePlayer(uint32_t player)
{
    Peer* peer = m_isHost ? findPlayer(player) : nullptr;
    if (!peer || peer->removed) return false;
    // Emptying the queue first puts the removal at its front, instead of behind data the player no
    // longer needs.
    failQueued(*peer, SessionSendFailure::aborted);
    SessionMessage remove;
    remove.kind = SessionMessageKind::remove;
    queue(*peer, remove, 0);
    // From here on neither Send nor the relay picks this peer. It stays in the list and in the
    // player count until its link ends, and only then does lost() raise playerDestroyed.
    peer->removed = peer->leaving = true;
    m_transport->DisconnectLater(peer->link);
    return true;
}

uint32_t SessionCore::GetPlayerAddress(uint32_t player) const
{
    if (!m_isHost) return 0;
    // The host's own: the address it listens on, 0 when that is every address.
    if (player == m_local) return m_transport->IsOpen() ? m_transport->LocalAddress() : 0;
    const Peer* peer = findPlayer(player);
    return peer ? m_transport->PeerAddress(peer->link) : 0;
}

uint16_t SessionCore::GetPort() const
{
    return m_transport->IsOpen() ? m_transport->LocalPort() : 0;
}

// Ends the session in order within a single deadline of leaveFlushMs: hand over what waits, queue
// the goodbyes, then wait for the links to close. It blocks meanwhile. Events raised on the way
// stay readable through Receive afterwards.
void SessionCore::Leave()
{
    if (!m_transport->IsOpen()) return;
    const uint64_t deadline = m_transport->NowMs() + m_settings.leaveFlushMs;
    // What the caller queued goes first, then the goodbye behind it.
    TransportEvent event;
    while (waitingCount() > 0 && m_transport->NowMs() < deadline && m_transport->IsOpen())
    {
        pumpAll();
        m_transport->Flush();
        // Events are still handled in full here, since a peer lost meanwhile must leave the list,
        // or its queue would hold the loop until the deadline.
        if (m_transport->Poll(event, 5)) handle(event);
    }
    SessionMessage goodbye;
    goodbye.kind = SessionMessageKind::goodbye;
    std::vector<SessionLink> waiting;
    for (Peer& peer : m_peers)
    {
        // One that was never let in has nothing queued worth waiting for.
        if (m_isHost && peer.id == 0)
        {
            m_transport->Drop(peer.link);
            continue;
        }
        // What could not be handed over in time is reported as aborted, and the goodbye then has
        // the queue to itself.
        failQueued(peer, SessionSendFailure::aborted);
        if (m_inSession) queue(peer, goodbye, 0);
        m_transport->DisconnectLater(peer.link);
        waiting.push_back(peer.link);
    }
    m_inSession = false;
    // The list is dropped before the wait, so the links closing below are only ticked off and
    // raise no playerDestroyed or sessionLost notices. Other events that arrive now are discarded.
    m_peers.clear();
    while (!waiting.empty() && m_transport->NowMs() < deadline)
    {
        if (!m_transport->Poll(event, 5)) continue;
        if (event.kind == TransportEvent::disconnected) std::erase(waiting, event.link);
    }
    if (!waiting.empty())
        log(2, "Session: left with " + std::to_string(waiting.size()) + " peer(s) not answering within " +
                   std::to_string(m_settings.leaveFlushMs) + " ms");
    shut();
}

// Ends at once, without goodbye or waiting, and without sendFailed notices for what was still
// queued; peers must notice the end by themselves. Use Leave for an orderly end.
void SessionCore::Close()
{
    m_peers.clear();
    shut();
}

// Common end of Leave, Close and a failed Join. Unread events, found sessions, the description and
// the send id are kept, so the caller can still read them.
void SessionCore::shut()
{
    m_peers.clear();
    m_transport->Shut();
    m_isHost = false;
    m_inSession = false;
    m_local = 0;
}

SessionCore::Peer* SessionCore::findLink(SessionLink link)
{
    for (Peer& p : m_peers)
        if (p.link == link) return &p;
    return nullptr;
}

SessionCore::Peer* SessionCore::findPlayer(uint32_t id)
{
    // An id of 0 marks peers not yet admitted, so asking for 0 must find nothing instead of the
    // first one still joining.
    for (Peer& p : m_peers)
        if (p.id == id && id != 0) return &p;
    return nullptr;
}

const SessionCore::Peer* SessionCore::findPlayer(uint32_t id) const
{
    for (const Peer& p : m_peers)
        if (p.id == id && id != 0) return &p;
    return nullptr;
}

// Leaves out the host, which is why callers add 1. A removed player still counts until its link
// has ended.
int SessionCore::admittedCount() const
{
    return (int)std::count_if(m_peers.begin(), m_peers.end(), [](const Peer& p) { return p.id != 0; });
}

} // namespace platform
