// The session layer's own protocol: the messages that session objects exchange to join, leave,
// carry data and answer enumeration queries, over ENet or the in-process simulator alike. Every
// message is written and read field by field, little-endian, with each length bounded; a datagram
// is outside input, so a read that runs short, carries a length beyond its bound, an unknown kind
// or bytes after its end is refused, never half taken.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform
{

// Every message starts with these four bytes ("VMSN") and the protocol's version.
constexpr uint32_t kSessionMagic = 0x4E534D56;
constexpr uint8_t kSessionProtocolVersion = 1;
// The largest data message a caller may send, and the longest texts a message carries.
constexpr size_t kMaxSessionData = 65536;
constexpr size_t kMaxSessionName = 63;
constexpr size_t kMaxSessionPlayerName = 63;
constexpr size_t kMaxSessionVersion = 31;
// The header, a data message's own fields and its largest payload: no datagram is longer.
constexpr size_t kMaxSessionDatagram = kMaxSessionData + 64;

// Player ids: the system's notices, the server player (the host's), and the clients from 2 on.
constexpr uint32_t kSessionSystemPlayer = 0;
constexpr uint32_t kSessionServerPlayer = 1;
constexpr uint32_t kSessionFirstClient = 2;
// The target of a send to every player but the sender.
constexpr uint32_t kSessionAllPlayers = 0;

// An application's or a session instance's identifier.
using SessionGuid = std::array<uint8_t, 16>;

enum class SessionMessageKind : uint8_t
{
    joinRequest = 1, // a client asks to join an instance
    accept = 2,      // the host lets it in under a new id
    refuse = 3,      // the host turns it away, with the reason
    remove = 4,      // the host removes the client
    goodbye = 5,     // either side leaves
    data = 6,        // a caller's message, from one player to one or to all
    enumQuery = 7,   // who hosts a session of this application here?
    enumAnswer = 8,  // the session's description
};

enum class SessionRefusal : uint8_t
{
    full = 1,        // no room for another player
    closed = 2,      // joining is disabled, or new players are
    version = 3,     // the host runs another version of the program
    application = 4, // another application's session
    instance = 5,    // no such session instance here
};

// What an enumeration answer shows of a session, and what the host enforces at joining.
struct SessionDescription
{
    std::string name;
    SessionGuid application{};
    SessionGuid instance{};
    uint32_t currentPlayers = 0;
    uint32_t maxPlayers = 0;
    uint32_t userWords[4] = {};
    bool newPlayersDisabled = false;
    bool joinDisabled = false;
    std::string version; // the host's program version
    // Where the answer came from ("a.b.c.d:port"); the receiver's note, never sent.
    std::string hostAddress;
    bool operator==(const SessionDescription&) const = default;
};

// One message; only the fields of its kind are written or read.
struct SessionMessage
{
    SessionMessageKind kind = SessionMessageKind::goodbye;
    SessionGuid application{}; // joinRequest, enumQuery
    SessionGuid instance{};    // joinRequest
    std::string name;          // joinRequest: the player's name
    std::string version;       // joinRequest: the joiner's program version
    uint32_t player = 0;       // accept: the new id
    SessionRefusal refusal = SessionRefusal::full;
    uint32_t from = 0, to = 0; // data
    std::vector<uint8_t> payload;
    uint32_t token = 0;             // enumQuery, enumAnswer: pairs an answer with its query
    SessionDescription description; // enumAnswer
    bool operator==(const SessionMessage&) const = default;
};

enum class SessionDecode
{
    ok,
    notOurs,   // no magic, or another protocol version
    truncated, // the datagram ends inside a field
    garbled,   // an unknown kind or value, or bytes after the message's end
    oversized, // a length beyond its bound
};

// The message's bytes; empty when a field breaks its bound (a text too long, data above the
// largest send), so nothing that could not be read back is ever sent.
std::vector<uint8_t> encodeSessionMessage(const SessionMessage& message);
// Reads a whole datagram into the message; anything but ok leaves the message unspecified.
SessionDecode decodeSessionMessage(const uint8_t* bytes, size_t size, SessionMessage& message);
const char* sessionDecodeName(SessionDecode result);
const char* sessionRefusalName(SessionRefusal reason);

} // namespace platform
