// Fuzz target: arbitrary bytes into a hosting session over ENet on 127.0.0.1, both as a raw
// datagram to its port (where the enumeration answerer reads ours and ENet the rest) and as a
// message on an admitted client's connection. Nothing may crash, overrun or hang: a marker sent
// after the input on the same ordered channel must still arrive. Seed texts of the corpus
// (annotated hex) are decoded first.
#include "platform/Clock.h"
#include "platform/EnetSession.h"
#include "tests/world/TileGridSeeds.h"

#include <enet/enet.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <type_traits>
#include <vector>

namespace
{

using namespace platform;

constexpr int kBoundMs = 3000;
const std::vector<uint8_t> kMarker = {0x4D, 0x41, 0x52, 0x4B};

SessionSettings rigSettings()
{
    SessionSettings s;
    s.application[0] = 7;
    s.version = "fuzz";
    s.peerTimeoutMs = 5000;
    s.joinTimeoutMs = 2000;
    s.leaveFlushMs = 200;
    return s;
}

// A host and a raw ENet client admitted to it by the join protocol.
struct Rig
{
    EnetSession host{rigSettings(), "127.0.0.1"};
    ENetHost* client = nullptr;
    ENetPeer* peer = nullptr;
    ENetSocket udp = ENET_SOCKET_NULL;
    ENetAddress address{};
    uint32_t id = 0;

    Rig()
    {
        SessionDescription d;
        d.name = "fuzz";
        d.maxPlayers = 4;
        if (!host.Host(d, "Host")) std::abort();
        enet_address_set_host_ip(&address, "127.0.0.1");
        address.port = host.GetPort();
        udp = enet_socket_create(ENET_SOCKET_TYPE_DATAGRAM);
        client = enet_host_create(nullptr, 1, 1, 0, 0);
        peer = client ? enet_host_connect(client, &address, 1, 0) : nullptr;
        if (!peer || udp == ENET_SOCKET_NULL) std::abort();
        SessionMessage join;
        join.kind = SessionMessageKind::joinRequest;
        join.application = rigSettings().application;
        join.version = "fuzz";
        join.name = "fuzzer";
        bool sent = false;
        if (!pumpUntil(
                [&](const ENetEvent& e)
                {
                    if (e.type == ENET_EVENT_TYPE_CONNECT && !sent)
                    {
                        sent = true;
                        send(encodeSessionMessage(join));
                    }
                    SessionMessage answer;
                    if (e.type == ENET_EVENT_TYPE_RECEIVE &&
                        decodeSessionMessage(e.packet->data, e.packet->dataLength, answer) ==
                            SessionDecode::ok &&
                        answer.kind == SessionMessageKind::accept)
                        id = answer.player;
                    return id != 0;
                },
                nullptr))
            std::abort();
    }

    ~Rig()
    {
        if (client) enet_host_destroy(client);
        if (udp != ENET_SOCKET_NULL) enet_socket_destroy(udp);
    }
    Rig(const Rig&) = delete;
    Rig& operator=(const Rig&) = delete;

    void send(const std::vector<uint8_t>& bytes)
    {
        enet_peer_send(peer, 0, enet_packet_create(bytes.data(), bytes.size(), ENET_PACKET_FLAG_RELIABLE));
        enet_host_flush(client);
    }

    // Services both sides until the client's event or the host's received message ends the wait.
    template <class ClientTest, class HostTest> bool pumpUntil(ClientTest&& clientDone, HostTest&& hostDone)
    {
        const uint64_t deadline = monotonicMs64() + kBoundMs;
        while (monotonicMs64() < deadline)
        {
            host.Service();
            for (SessionEvent e; host.Receive(e);)
                if constexpr (!std::is_same_v<std::decay_t<HostTest>, std::nullptr_t>)
                    if (hostDone(e)) return true;
            ENetEvent event;
            while (enet_host_service(client, &event, 0) > 0)
            {
                if (event.type == ENET_EVENT_TYPE_DISCONNECT) return false;
                const bool done = clientDone(event);
                if (event.type == ENET_EVENT_TYPE_RECEIVE) enet_packet_destroy(event.packet);
                if (done) return true;
            }
        }
        return false;
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static std::unique_ptr<Rig> rig;
    if (!rig) rig = std::make_unique<Rig>();
    const std::vector<uint8_t> bytes = tilegrid_test::decodeSeed(data, size);
    if (bytes.size() > kMaxSessionDatagram) return 0;

    ENetBuffer buffer;
    buffer.data = (void*)bytes.data();
    buffer.dataLength = bytes.size();
    enet_socket_send(rig->udp, &rig->address, &buffer, 1);
    rig->send(bytes);

    SessionMessage marker;
    marker.kind = SessionMessageKind::data;
    marker.from = rig->id;
    marker.to = kSessionServerPlayer;
    marker.payload = kMarker;
    rig->send(encodeSessionMessage(marker));
    const bool arrived = rig->pumpUntil([](const ENetEvent&) { return false; }, [](const SessionEvent& e)
                                        { return e.from != 0 && e.data == kMarker; });
    // The input may have been a goodbye or a join that ends the connection; the next input gets a
    // fresh client. Anything else that keeps the marker from arriving is a hang.
    if (!arrived)
    {
        const bool connected = rig->peer->state == ENET_PEER_STATE_CONNECTED;
        rig.reset();
        if (connected) std::abort();
    }
    return 0;
}
