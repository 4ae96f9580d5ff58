// The session over ENet: one ENet host per session object and one reliable channel; the host
// admits clients by the join protocol and relays what a client sends to others; ENet's peer
// time-outs are the keep-alive and its graceful disconnect sends what is queued first.
#pragma once

#include "platform/Session.h"

#include <deque>
#include <set>
#include <string>
#include <utility>
#include <vector>

typedef struct _ENetHost ENetHost;
typedef struct _ENetPeer ENetPeer;
typedef struct _ENetEvent ENetEvent;
typedef struct _ENetAddress ENetAddress;

namespace platform
{

class EnetSession : public Session
{
public:
    // bindAddress: where a host listens ("127.0.0.1" in tests; empty for every address).
    explicit EnetSession(const SessionSettings& settings, std::string bindAddress = std::string());
    ~EnetSession() override;
    EnetSession(const EnetSession&) = delete;
    EnetSession& operator=(const EnetSession&) = delete;

    bool Host(const SessionDescription& description, const std::string& playerName) override;
    SessionJoin Join(const std::string& address, const SessionGuid& instance, const std::string& playerName,
                     SessionRefusal* reason) override;
    bool StartEnumeration(const std::string& address) override;
    std::vector<SessionDescription> GetSessions() const override { return m_sessions; }
    void Service() override;
    bool Receive(SessionEvent& event) override;
    bool Send(uint32_t to, const uint8_t* bytes, size_t size) override;
    uint32_t GetLocalPlayer() const override { return m_local; }
    bool IsHost() const override { return m_isHost; }
    SessionDescription GetDescription() const override;
    void SetDescription(const SessionDescription& description) override;
    bool RemovePlayer(uint32_t player) override;
    uint32_t GetPlayerAddress(uint32_t player) const override;
    uint16_t GetPort() const override;
    void Leave() override;
    void Close() override;
    uint64_t GetBytesSent() const override { return m_bytesSent; }
    uint64_t GetBytesReceived() const override { return m_bytesReceived; }

private:
    struct Peer
    {
        ENetPeer* peer = nullptr;
        uint32_t id = 0; // 0 until admitted
        std::string name;
        bool leaving = false; // said goodbye, or was removed
        bool removed = false;
    };

    void log(int level, const std::string& line) const;
    void handle(const ENetEvent& event);
    void handleMessage(ENetPeer* from, const SessionMessage& message);
    void admit(Peer& peer, const SessionMessage& request);
    void refuse(Peer& peer, SessionRefusal reason);
    void lost(ENetPeer* peer);
    // A client's session ends with the notice, once.
    void endSession(SessionNotice kind, uint32_t player, int level, const char* line);
    bool sendTo(ENetPeer* peer, const SessionMessage& message);
    void dropped(const ENetPeer* from, const char* what);
    void dropped(const ENetAddress& from, const char* what);
    Peer* findPeer(const ENetPeer* peer);
    Peer* findPlayer(uint32_t id);
    const Peer* findPlayer(uint32_t id) const;
    int admittedCount() const;
    void destroyHost();
    // The host's socket carries the enumeration too: our datagrams are taken before ENet's.
    static int intercept(ENetHost* host, ENetEvent* event);
    void answerQuery(const uint8_t* bytes, size_t size, const ENetAddress& from);
    void receiveAnswers();
    void closeQuerySocket();

    SessionSettings m_settings;
    std::string m_bindAddress;
    ENetHost* m_host = nullptr;
    ENetPeer* m_server = nullptr; // a client's link to its host
    bool m_isHost = false;
    bool m_inSession = false;
    bool m_left = false;
    uint32_t m_local = 0;
    uint32_t m_nextId = kSessionFirstClient;
    SessionDescription m_description;
    std::vector<Peer> m_peers; // the host's, admitted or not yet
    std::deque<SessionEvent> m_events;
    // (sender, kind) pairs already logged as dropped: once each.
    std::set<std::pair<uint64_t, std::string>> m_loggedDrops;
    uint64_t m_bytesSent = 0, m_bytesReceived = 0;
    // The enumeration's socket (-1: none), its query's token and the answers.
    int m_querySocket = -1;
    uint32_t m_queryToken = 0;
    std::vector<SessionDescription> m_sessions;
    // A client's join under way: its answer.
    bool m_joinAnswered = false;
    bool m_joinAccepted = false;
    SessionRefusal m_joinRefusal = SessionRefusal::full;
};

} // namespace platform
