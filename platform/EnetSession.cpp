// ENet beneath the session. A link is a small counter kept in the peer's data, so a stale event
// never names a peer that ENet has since reused. What a link has unacknowledged is counted by the
// packets' free callback, which ENet calls when the peer acknowledges one (or the peer goes).
#include "platform/EnetSession.h"

#include "platform/Clock.h"

#include <enet/enet.h>

#include <arpa/inet.h>

#include <cstdlib>
#include <deque>
#include <map>
#include <mutex>
#include <unordered_map>

namespace platform
{

namespace
{

constexpr size_t kMaxHostPeers = 64;

// Runs once however many transports are built; the matching enet_deinitialize is registered only
// when the start succeeded.
void initialiseEnet()
{
    static std::once_flag once;
    std::call_once(once,
                   []
                   {
                       if (enet_initialize() == 0) std::atexit(enet_deinitialize);
                   });
}

// "host" or "host:port" into an ENet address; the port defaults to the given one.
bool parseAddress(const std::string& text, uint16_t defaultPort, ENetAddress& out)
{
    std::string host;
    uint16_t port = 0;
    if (!splitHostPort(text, defaultPort, host, port)) return false;
    out.port = port;
    // Takes a dotted address or a name, and a name is looked up in DNS, so this call can block. It
    // stores the host in network byte order, while the port stays in the machine's own order.
    return enet_address_set_host(&out, host.c_str()) == 0;
}

class EnetTransport;

// The hosting transport of each ENet host, for the callback that sees the host's raw datagrams.
std::mutex s_hostsMutex;
// Holds listening hosts only: Open enters one and Shut takes it out before the host is destroyed,
// so a lookup never gives a transport whose host is gone.
std::map<const ENetHost*, EnetTransport*> s_hosts;

class EnetTransport : public SessionTransport
{
public:
    explicit EnetTransport(std::string bindAddress) : m_bindAddress(std::move(bindAddress))
    {
        initialiseEnet();
    }
    ~EnetTransport() override
    {
        // Shut has to run here, in the body, while m_links still exists: destroying the host frees
        // the queued packets, and freed looks into m_links for each. The query socket is apart
        // from the host, and Shut leaves it open.
        Shut();
        if (m_querySocket != ENET_SOCKET_NULL) enet_socket_destroy(m_querySocket);
    }

    bool Open(uint16_t port, bool listen) override
    {
        if (m_host) return false;
        ENetAddress address{};
        address.host = ENET_HOST_ANY;
        address.port = port;
        if (listen && !m_bindAddress.empty() &&
            enet_address_set_host_ip(&address, m_bindAddress.c_str()) != 0)
            return false;
        // One channel and no bandwidth limits (the zeros); a client needs a single slot, for the
        // host it connects to.
        m_host = enet_host_create(listen ? &address : nullptr, listen ? kMaxHostPeers : 1, 1, 0, 0);
        if (!m_host) return false;
        m_host->maximumPacketSize = kMaxSessionDatagram;
        // The waiting data keeps ENet's own bound (32 MB a peer): ENet acknowledges what arrives
        // beyond it and throws it away, so a tighter bound would lose messages a busy host has
        // accepted.
        if (listen)
        {
            m_host->intercept = &EnetTransport::intercept;
            std::lock_guard lock(s_hostsMutex);
            s_hosts[m_host] = this;
        }
        return true;
    }

    bool IsOpen() const override { return m_host != nullptr; }

    void Shut() override
    {
        if (!m_host) return;
        {
            std::lock_guard lock(s_hostsMutex);
            s_hosts.erase(m_host);
        }
        // The peers are reset without a notice, so the other ends learn of it by their time-outs
        // unless a disconnect was carried out first.
        enet_host_destroy(m_host);
        m_host = nullptr;
        m_links.clear();
        m_datagrams.clear();
    }

    bool Resolve(const std::string& text, uint16_t defaultPort, uint32_t& address,
                 uint16_t& port) const override
    {
        ENetAddress parsed{};
        if (!parseAddress(text, defaultPort, parsed)) return false;
        // The session's side keeps addresses in host byte order and ENet in network order; ports
        // are in host order on both.
        address = ntohl(parsed.host);
        port = parsed.port;
        return true;
    }

    SessionLink Connect(uint32_t address, uint16_t port) override
    {
        if (!m_host) return 0;
        ENetAddress target{};
        target.host = htonl(address);
        target.port = port;
        // Only starts the handshake: the link exists at once, and Poll later reports connected
        // with the same number, or disconnected when no answer comes.
        ENetPeer* peer = enet_host_connect(m_host, &target, 1, 0);
        return peer ? adopt(peer) : 0;
    }

    bool Poll(TransportEvent& out, uint32_t waitMs) override
    {
        if (takeDatagram(out)) return true;
        if (!m_host)
        {
            // Waits even with no host, so a loop around Poll does not spin.
            if (waitMs) sleepMs(waitMs);
            return false;
        }
        ENetEvent event;
        const int got = enet_host_service(m_host, &event, waitMs);
        // Zero is a time-out and a negative value an error; either way intercept may have queued
        // datagrams during the service call.
        if (got <= 0) return takeDatagram(out);
        switch (event.type)
        {
        case ENET_EVENT_TYPE_CONNECT:
            out = TransportEvent{};
            out.kind = TransportEvent::connected;
            out.link = adopt(event.peer);
            return true;
        case ENET_EVENT_TYPE_RECEIVE:
            out = TransportEvent{};
            out.kind = TransportEvent::received;
            out.link = linkOf(event.peer);
            out.bytes.assign(event.packet->data, event.packet->data + event.packet->dataLength);
            enet_packet_destroy(event.packet);
            return out.link != 0;
        case ENET_EVENT_TYPE_DISCONNECT:
        {
            out = TransportEvent{};
            out.kind = TransportEvent::disconnected;
            out.link = linkOf(event.peer);
            // Looked up before the erase below, since the disconnecting flag goes with the entry.
            // ENet ends our own disconnect with data 0 as well, and only that flag keeps it from
            // counting as a time-out.
            const auto it = m_links.find(out.link);
            // A peer that leaves says so (1); ENet's time-out carries nothing.
            out.timedOut = event.data == 0 && (it == m_links.end() || !it->second.disconnecting);
            m_links.erase(out.link);
            // ENet does not clear this field when it reuses the peer; left as it is, adopt would
            // hand the old link to the next connection.
            event.peer->data = nullptr;
            return out.link != 0;
        }
        default:
            return false;
        }
    }

    bool SendReliable(SessionLink link, const std::vector<uint8_t>& bytes) override
    {
        ENetPeer* peer = peerOf(link);
        if (!peer) return false;
        ENetPacket* packet = enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE);
        if (!packet) return false;
        packet->freeCallback = &EnetTransport::freed;
        // The record belongs to the packet: freed deletes it when ENet is done with the packet,
        // and uses it to take the message off its link's count.
        packet->userData = new Sent{this, link, bytes.size()};
        if (enet_peer_send(peer, 0, packet) != 0)
        {
            enet_packet_destroy(packet);
            return false;
        }
        // Sending 100 and then 50 bytes makes outstanding 150 and messages 2; once the first is
        // acknowledged, freed leaves 50 and 1.
        Link& state = m_links[link];
        state.outstanding += bytes.size();
        ++state.messages;
        return true;
    }

    size_t Outstanding(SessionLink link, size_t* messages) const override
    {
        const auto it = m_links.find(link);
        if (messages) *messages = it == m_links.end() ? 0 : it->second.messages;
        return it == m_links.end() ? 0 : it->second.outstanding;
    }

    uint32_t RoundTrip(SessionLink link) const override
    {
        const ENetPeer* peer = peerOf(link);
        return peer ? peer->roundTripTime : 0;
    }

    void DisconnectLater(SessionLink link) override
    {
        if (ENetPeer* peer = peerOf(link))
        {
            // Set before the peer goes, so Poll does not report the end as a time-out; the 1 below
            // tells the other side that we left.
            m_links[link].disconnecting = true;
            enet_peer_disconnect_later(peer, 1);
        }
    }

    void Drop(SessionLink link) override
    {
        if (ENetPeer* peer = peerOf(link))
        {
            peer->data = nullptr;
            // Cuts the peer off at once: queued data is thrown away, the other side is not told,
            // and no disconnected event follows here.
            enet_peer_reset(peer);
        }
        m_links.erase(link);
    }

    bool SendDatagram(uint32_t address, uint16_t port, const std::vector<uint8_t>& bytes) override
    {
        return m_host && sendOn(m_host->socket, address, port, bytes);
    }

    bool SendQuery(uint32_t address, uint16_t port, const std::vector<uint8_t>& bytes) override
    {
        // Made on the first query and kept until the transport is destroyed, whatever Open and
        // Shut do. It is non-blocking, so PollAnswer returns at once when nothing has come.
        if (m_querySocket == ENET_SOCKET_NULL)
        {
            m_querySocket = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
            if (m_querySocket == ENET_SOCKET_NULL) return false;
            enet_socket_set_option(m_querySocket, ENET_SOCKOPT_NONBLOCK, 1);
        }
        return sendOn(m_querySocket, address, port, bytes);
    }

    bool PollAnswer(TransportEvent& out) override
    {
        if (m_querySocket == ENET_SOCKET_NULL) return false;
        // One byte over the limit, so a datagram that is just too long shows as longer than
        // kMaxSessionDatagram instead of passing for one of full length.
        m_answer.resize(kMaxSessionDatagram + 1);
        ENetAddress from{};
        ENetBuffer buffer;
        buffer.data = m_answer.data();
        buffer.dataLength = m_answer.size();
        const int got = enet_socket_receive(m_querySocket, &from, &buffer, 1);
        if (got <= 0) return false;
        out = TransportEvent{};
        out.kind = TransportEvent::datagram;
        out.address = ntohl(from.host);
        out.port = from.port;
        out.bytes.assign(m_answer.begin(), m_answer.begin() + got);
        return true;
    }

    void Flush() override
    {
        if (m_host) enet_host_flush(m_host);
    }

    uint32_t PeerAddress(SessionLink link) const override
    {
        const ENetPeer* peer = peerOf(link);
        return peer ? ntohl(peer->address.host) : 0;
    }

    std::string PeerText(SessionLink link) const override
    {
        const ENetPeer* peer = peerOf(link);
        return peer ? ipv4Text(ntohl(peer->address.host), peer->address.port) : "?";
    }

    uint32_t LocalAddress() const override { return m_host ? ntohl(m_host->address.host) : 0; }

    uint16_t LocalPort() const override
    {
        if (!m_host) return 0;
        ENetAddress bound{};
        // ENet keeps the port it was asked for; with port 0 the socket's own says which it took.
        if (enet_socket_get_address(m_host->socket, &bound) == 0) return bound.port;
        return m_host->address.port;
    }

    uint64_t NowMs() const override { return monotonicMs64(); }
    void Idle(uint32_t ms) override { sleepMs(ms); }

    void SetPeerTimeout(SessionLink link, uint32_t ms) override
    {
        // The 0 keeps ENet's default retry limit. With the least and greatest time equal, that
        // limit no longer matters: the peer is given up after ms without an acknowledgement of
        // reliable data.
        if (ENetPeer* peer = peerOf(link)) enet_peer_timeout(peer, 0, ms, ms);
    }

private:
    struct Link
    {
        ENetPeer* peer = nullptr;
        size_t outstanding = 0;
        size_t messages = 0;
        bool disconnecting = false;
    };
    struct Sent
    {
        EnetTransport* transport;
        SessionLink link;
        size_t bytes;
    };

    static void freed(ENetPacket* packet)
    {
        Sent* sent = static_cast<Sent*>(packet->userData);
        if (!sent) return;
        const auto it = sent->transport->m_links.find(sent->link);
        if (it != sent->transport->m_links.end())
        {
            it->second.outstanding -= std::min(it->second.outstanding, sent->bytes);
            if (it->second.messages) --it->second.messages;
        }
        delete sent;
        packet->userData = nullptr;
    }

    SessionLink adopt(ENetPeer* peer)
    {
        // A peer that Connect started already has its number when its connected event comes; only
        // a peer that came from outside gets a new one there.
        if (peer->data) return linkOf(peer);
        const SessionLink link = ++m_nextLink;
        // The number itself is stored in the pointer field, which is never dereferenced; null
        // reads back as link 0, no link.
        peer->data = reinterpret_cast<void*>(link);
        m_links[link].peer = peer;
        return link;
    }

    static SessionLink linkOf(const ENetPeer* peer) { return reinterpret_cast<SessionLink>(peer->data); }

    ENetPeer* peerOf(SessionLink link) const
    {
        const auto it = m_links.find(link);
        return it == m_links.end() ? nullptr : it->second.peer;
    }

    bool takeDatagram(TransportEvent& out)
    {
        if (m_datagrams.empty()) return false;
        out = std::move(m_datagrams.front());
        m_datagrams.pop_front();
        return true;
    }

    static bool sendOn(ENetSocket socket, uint32_t address, uint16_t port, const std::vector<uint8_t>& bytes)
    {
        ENetAddress target{};
        target.host = htonl(address);
        target.port = port;
        ENetBuffer buffer;
        buffer.data = (void*)bytes.data();
        buffer.dataLength = bytes.size();
        // A full socket buffer gives 0 and an error a negative value; both count as not sent, and
        // nothing is tried again here.
        return enet_socket_send(socket, &target, &buffer, 1) > 0;
    }

    // The host's socket carries the enumeration too: our datagrams are taken before ENet's.
    static int intercept(ENetHost* host, ENetEvent*)
    {
        // ENet's own datagrams never begin with our magic: their first word is a peer id far
        // above the host's peers.
        if (host->receivedDataLength < 4) return 0;
        const uint8_t* d = host->receivedData;
        // Read lowest byte first whatever the machine: the bytes 01 02 03 04 make 0x04030201.
        const uint32_t magic =
            (uint32_t)d[0] | (uint32_t)d[1] << 8 | (uint32_t)d[2] << 16 | (uint32_t)d[3] << 24;
        if (magic != kSessionMagic) return 0;
        EnetTransport* transport = nullptr;
        {
            std::lock_guard lock(s_hostsMutex);
            const auto it = s_hosts.find(host);
            if (it != s_hosts.end()) transport = it->second;
        }
        if (transport)
        {
            TransportEvent event;
            event.kind = TransportEvent::datagram;
            event.address = ntohl(host->receivedAddress.host);
            event.port = host->receivedAddress.port;
            event.bytes.assign(d, d + host->receivedDataLength);
            transport->m_datagrams.push_back(std::move(event));
        }
        // 1 tells ENet the datagram is used up; the 0 above leaves it to ENet's own protocol.
        return 1;
    }

    std::string m_bindAddress;
    ENetHost* m_host = nullptr;
    // Raised before use, so the first link is 1 and 0 stays free for no link. Shut does not reset
    // it, so a link kept from an earlier host finds no peer of a later one.
    SessionLink m_nextLink = 0;
    std::unordered_map<SessionLink, Link> m_links;
    std::deque<TransportEvent> m_datagrams;
    ENetSocket m_querySocket = ENET_SOCKET_NULL;
    std::vector<uint8_t> m_answer;
};

} // namespace

EnetSession::EnetSession(const SessionSettings& settings, std::string bindAddress)
    : SessionCore(settings, std::make_unique<EnetTransport>(std::move(bindAddress)))
{
}

} // namespace platform
