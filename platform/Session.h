// A network session as the game's network interface needs it: hosting under a description,
// joining an instance, player ids (0 the system, 1 the server player, clients from 2 on, never
// reused in a session), guaranteed ordered sends to one player or to all the others, notices when
// players come and go, removing a player, leaving after the queued sends, and the enumeration of
// the sessions a host address offers. A session object is used by one thread, which services it;
// nothing in it waits without a bound. The layer knows nothing of the game: the application's
// identifier, the program's version and the timings are handed in.
#pragma once

#include "platform/SessionProtocol.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace platform
{

// The most sessions an enumeration lists: the first answers, the rest logged once.
constexpr size_t kMaxListedSessions = 181;

struct SessionSettings
{
    SessionGuid application{};
    std::string version; // the program's version, shown in answers and checked at joining
    uint16_t port = 0;   // the host's port; 0 takes any free one
    // A peer that stays silent this long is timed out; the keep-alive.
    uint32_t peerTimeoutMs = 10000;
    uint32_t joinTimeoutMs = 5000; // the longest join
    uint32_t leaveFlushMs = 3000;  // the longest wait for the queued sends when leaving
    // Where an enumeration without a host address asks ("host" or "host:port"); empty asks
    // nowhere: the layer never broadcasts.
    std::string queryAddress;
    // Log lines of the layer: level 1 errors, 2 warnings, 3 information.
    std::function<void(int level, const std::string& line)> log;
};

enum class SessionNotice
{
    playerCreated,   // on the host: a client joined (its name and address)
    playerDestroyed, // a player left, was removed or timed out; the local one when removed
    sessionLost,     // on a client: the host is gone
    sendFailed,      // a queued send to the player will never go: its link went, or it was cancelled
};

enum class SessionSendFailure
{
    timedOut,  // the player stopped answering
    cancelled, // CancelPending
    aborted,   // the player left or was removed first
};

// What the session offers, for the log.
struct SessionCaps
{
    uint32_t maxPlayers = 0;
    uint32_t maxMessage = 0;    // bytes of one send
    uint32_t headerLength = 0;  // bytes the layer adds to a data message
    uint32_t latencyMs = 0;     // the largest round trip to a peer now
    uint32_t timeoutMs = 0;     // the keep-alive
    uint32_t maxQueueBytes = 0; // handed to the network per peer before the rest waits
};

// A received message (sender 1 and up) or a notice (sender 0).
struct SessionEvent
{
    uint32_t from = kSessionSystemPlayer;
    SessionNotice notice = SessionNotice::playerCreated; // when from is 0
    uint32_t player = 0;                                 // the notice's player
    std::string name;                                    // playerCreated
    uint32_t address = 0; // playerCreated: IPv4 a.b.c.d as a<<24 | b<<16 | c<<8 | d
    SessionSendFailure failure = SessionSendFailure::timedOut; // sendFailed
    uint32_t messageId = 0;                                    // sendFailed: as LastSendId told
    std::vector<uint8_t> data;
};

enum class SessionJoin
{
    joined,
    refused, // the host answered no; the reason says why
    failed,  // no answer within the bound, or no connection
};

class Session
{
public:
    virtual ~Session() = default;

    // Hosts a session under the description (its application, version and current players are
    // the layer's to fill); the local player becomes the server player. False when the port
    // cannot be taken.
    virtual bool Host(const SessionDescription& description, const std::string& playerName) = 0;
    // Joins the instance at the address ("host" or "host:port"), within the join bound.
    virtual SessionJoin Join(const std::string& address, const SessionGuid& instance,
                             const std::string& playerName, SessionRefusal* reason) = 0;
    // Asks the address ("host" or "host:port"; empty: the settings' query address) which sessions
    // of the application it hosts; later services gather the answers. False when there is nowhere
    // to ask.
    virtual bool StartEnumeration(const std::string& address) = 0;
    // The sessions that answered this enumeration or the one before, one for each instance, the
    // newest answer kept: a session that stops answering is gone after two.
    virtual std::vector<SessionDescription> GetSessions() const = 0;
    // Moves what the network holds: to be called often; returns at once.
    virtual void Service() = 0;
    // Services for the time given, as a thread that waits for answers would.
    virtual void Wait(uint32_t ms) = 0;
    // The next received message or notice; false when none waits.
    virtual bool Receive(SessionEvent& event) = 0;
    // Queues a guaranteed, ordered send to one player or to all the others
    // (kSessionAllPlayers); a send to the local player is delivered locally. False for a message
    // above kMaxSessionData, an unknown player or no session.
    virtual bool Send(uint32_t to, const uint8_t* bytes, size_t size) = 0;
    // The id of the last accepted send (1 and up), which a sendFailed notice names.
    virtual uint32_t LastSendId() const = 0;
    // Sends queued and not yet acknowledged by their players.
    virtual size_t GetPendingSends() const = 0;
    // Drops every queued send not yet handed to the network; each gives a sendFailed notice.
    virtual void CancelPending() = 0;
    virtual SessionCaps GetCaps() const = 0;
    virtual uint32_t GetLocalPlayer() const = 0;
    virtual bool IsHost() const = 0;
    // The host's description with its current players; a client's last known one.
    virtual SessionDescription GetDescription() const = 0;
    // On the host: the maximum players and the two flags, enforced at the next join.
    virtual void SetDescription(const SessionDescription& description) = 0;
    // On the host: removes a client, which hears of it before it is let go.
    virtual bool RemovePlayer(uint32_t player) = 0;
    virtual uint32_t GetPlayerAddress(uint32_t player) const = 0;
    // The port a host listens on (useful with port 0).
    virtual uint16_t GetPort() const = 0;
    // Leaves the session after the queued sends, within the flush bound; the object can host or
    // join again afterwards.
    virtual void Leave() = 0;
    // Ends the session at once, without a word to the peers, who time this side out.
    virtual void Close() = 0;
    virtual uint64_t GetBytesSent() const = 0;
    virtual uint64_t GetBytesReceived() const = 0;
};

} // namespace platform
