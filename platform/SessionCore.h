// The session's protocol over any transport: the host admits clients by the join protocol and
// relays what a client sends to others under its true id; the transport's time-outs are the
// keep-alive and its graceful disconnect sends what is queued first. Sends wait in a queue of our
// own per peer and go to the transport while the peer has less than a window unacknowledged, so a
// burst never floods a link until it times out.
#pragma once

#include "platform/Session.h"
#include "platform/SessionTransport.h"

#include <deque>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace platform
{

class SessionCore : public Session
{
public:
    // Bytes handed to a peer's link before the rest waits for its acknowledgements.
    static constexpr size_t kSendWindow = 256 * 1024;

    SessionCore(const SessionSettings& settings, std::unique_ptr<SessionTransport> transport);
    ~SessionCore() override;
    SessionCore(const SessionCore&) = delete;
    SessionCore& operator=(const SessionCore&) = delete;

    bool Host(const SessionDescription& description, const std::string& playerName) override;
    SessionJoin Join(const std::string& address, const SessionGuid& instance, const std::string& playerName,
                     SessionRefusal* reason) override;
    bool StartEnumeration(const std::string& address) override;
    std::vector<SessionDescription> GetSessions() const override;
    void Service() override;
    void Wait(uint32_t ms) override;
    bool Receive(SessionEvent& event) override;
    bool Send(uint32_t to, const uint8_t* bytes, size_t size) override;
    uint32_t LastSendId() const override { return m_lastSendId; }
    size_t GetPendingSends() const override;
    void CancelPending() override;
    SessionCaps GetCaps() const override;
    uint32_t GetLocalPlayer() const override { return m_local; }
    bool IsHost() const override { return m_isHost; }
    SessionDescription GetDescription() const override { return m_description; }
    void SetDescription(const SessionDescription& description) override;
    bool RemovePlayer(uint32_t player) override;
    uint32_t GetPlayerAddress(uint32_t player) const override;
    uint16_t GetPort() const override;
    void Leave() override;
    void Close() override;
    uint64_t GetBytesSent() const override { return m_bytesSent; }
    uint64_t GetBytesReceived() const override { return m_bytesReceived; }

protected:
    SessionTransport& transport() { return *m_transport; }

private:
    struct Queued
    {
        std::vector<uint8_t> bytes;
        uint32_t id = 0; // 0: the layer's own message
        uint32_t to = 0; // a data message's target
    };
    struct Peer
    {
        SessionLink link = 0;
        uint32_t id = 0; // 0 until admitted
        std::string name;
        bool leaving = false; // said goodbye, or was removed
        bool removed = false;
        std::deque<Queued> queue; // not yet handed to the transport
    };

    void log(int level, const std::string& line) const;
    void handle(const TransportEvent& event);
    void handleMessage(SessionLink from, const SessionMessage& message);
    void admit(Peer& peer, const SessionMessage& request);
    void refuse(Peer& peer, SessionRefusal reason);
    void lost(SessionLink link, bool timedOut);
    // A client's session ends with the notice, once.
    void endSession(SessionNotice kind, uint32_t player, int level, const char* line);
    // Queues the message to the peer behind what waits, and moves the queue on.
    bool queue(Peer& peer, const SessionMessage& message, uint32_t id);
    void pump(Peer& peer);
    void pumpAll();
    size_t waitingCount() const;
    // The queued sends of a peer that will never go.
    void failQueued(Peer& peer, SessionSendFailure failure);
    void failed(const Peer& peer, const Queued& waiting, SessionSendFailure failure);
    void dropped(SessionLink from, const char* what);
    void dropped(uint32_t address, uint16_t port, const char* what);
    Peer* findLink(SessionLink link);
    Peer* findPlayer(uint32_t id);
    const Peer* findPlayer(uint32_t id) const;
    int admittedCount() const;
    void shut();
    void answerQuery(const TransportEvent& event);
    void receiveAnswers();

    SessionSettings m_settings;
    std::unique_ptr<SessionTransport> m_transport;
    bool m_isHost = false;
    bool m_inSession = false;
    uint32_t m_local = 0;
    uint32_t m_nextId = kSessionFirstClient;
    uint32_t m_lastSendId = 0;
    SessionDescription m_description;
    // The host's peers, admitted or not yet; a client's one, its host.
    std::vector<Peer> m_peers;
    std::deque<SessionEvent> m_events;
    // (sender, kind) pairs already logged as dropped: once each.
    std::set<std::pair<uint64_t, std::string>> m_loggedDrops;
    uint64_t m_bytesSent = 0, m_bytesReceived = 0;
    uint32_t m_queryToken = 0;
    uint32_t m_firstTokenHere = 1; // the first query asked of the current place
    // The answers to this query and to the one before it to the same place.
    std::vector<SessionDescription> m_sessions, m_previousSessions;
    std::string m_queryWhere;
    bool m_overflowLogged = false;
    // A client's join under way: its answer.
    bool m_joinAnswered = false;
    bool m_joinAccepted = false;
    SessionRefusal m_joinRefusal = SessionRefusal::full;
};

} // namespace platform
