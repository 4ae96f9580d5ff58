// What a session needs beneath it: reliable ordered links to peers with time-outs, a graceful
// disconnect after the queued data, unconnected datagrams on the same port for the enumeration,
// and a clock. ENet is one such transport; the in-process simulator is another.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform
{

using SessionLink = uint64_t; // 0: none

struct TransportEvent
{
    enum Kind
    {
        connected,    // a link came up (either side)
        received,     // bytes on a link
        disconnected, // a link is gone: gracefully, or its peer stayed silent too long
        datagram,     // unconnected bytes from address:port
    };
    Kind kind = received;
    SessionLink link = 0;
    bool timedOut = false; // disconnected: by the keep-alive, not by the peer
    uint32_t address = 0;  // datagram: IPv4 in host order
    uint16_t port = 0;
    std::vector<uint8_t> bytes;
};

class SessionTransport
{
public:
    virtual ~SessionTransport() = default;

    // Opens the endpoint: listening on the port (0: any) for a host, or an outgoing one for a
    // client (listen false). False when it cannot.
    virtual bool Open(uint16_t port, bool listen) = 0;
    virtual bool IsOpen() const = 0;
    // Closes the endpoint and every link at once, without a word to the peers.
    virtual void Shut() = 0;
    // "host" or "host:port" (the port defaulting to the given one) to an address and port.
    virtual bool Resolve(const std::string& text, uint16_t defaultPort, uint32_t& address,
                         uint16_t& port) const = 0;
    virtual SessionLink Connect(uint32_t address, uint16_t port) = 0;
    // The next event, waiting at most waitMs for one.
    virtual bool Poll(TransportEvent& event, uint32_t waitMs) = 0;
    virtual bool SendReliable(SessionLink link, const std::vector<uint8_t>& bytes) = 0;
    // Bytes handed to a link that its peer has not yet acknowledged, and (when asked) how many
    // messages they are.
    virtual size_t Outstanding(SessionLink link, size_t* messages = nullptr) const = 0;
    virtual uint32_t RoundTrip(SessionLink link) const = 0;
    // Disconnects once what is queued has gone; both sides then see the link go.
    virtual void DisconnectLater(SessionLink link) = 0;
    // Drops a link at once; its peer times it out.
    virtual void Drop(SessionLink link) = 0;
    virtual bool SendDatagram(uint32_t address, uint16_t port, const std::vector<uint8_t>& bytes) = 0;
    // A second endpoint for the enumeration's queries and answers, beside any link.
    virtual bool SendQuery(uint32_t address, uint16_t port, const std::vector<uint8_t>& bytes) = 0;
    virtual bool PollAnswer(TransportEvent& event) = 0;
    virtual void Flush() = 0;
    virtual uint32_t PeerAddress(SessionLink link) const = 0;
    virtual std::string PeerText(SessionLink link) const = 0;
    // The address the endpoint listens on (0: every address) and its port.
    virtual uint32_t LocalAddress() const = 0;
    virtual uint16_t LocalPort() const = 0;
    virtual uint64_t NowMs() const = 0;
    virtual void SetPeerTimeout(SessionLink link, uint32_t ms) = 0;
    // Lets the time pass: a sleep, or the simulator's clock moving on.
    virtual void Idle(uint32_t ms) = 0;
};

std::string ipv4Text(uint32_t address, uint16_t port);
// "host" or "host:port" into its host and port (1 to 65535; defaultPort when none is written).
bool splitHostPort(const std::string& text, uint16_t defaultPort, std::string& host, uint16_t& port);

} // namespace platform
