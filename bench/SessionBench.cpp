// Session benchmark: a host and seven clients over ENet on 127.0.0.1 in one process, all serviced
// by this thread in turn. It prints the messages per second and MB/s of 64-byte and 4 KB messages
// from the host to all and from every client to the host, and the round trip of a 64-byte message
// from a client to the host and back (50th and 99th percentiles); beside them, in the same run, a
// bare ENet ping-pong and a bare ENet flood of 64-byte reliable packets between two hosts, and the
// ratios of the session's figures to those. The reference workload is timed in the same run.
//
// Usage: session_bench
#include "bench/BenchReference.h"

#include "platform/Clock.h"
#include "platform/EnetSession.h"
#include "platform/SimSession.h"

#include <enet/enet.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{

using namespace platform;
using Clock = std::chrono::steady_clock;

constexpr int kClients = 7;
constexpr int kRounds = 2000;
constexpr uint64_t kBoundMs = 60000;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

SessionSettings benchSettings()
{
    SessionSettings s;
    s.application[0] = 42;
    s.version = "bench";
    return s;
}

struct Rig
{
    std::unique_ptr<EnetSession> host;
    std::vector<std::unique_ptr<EnetSession>> clients;
    bool ready = false;

    Rig()
    {
        host = std::make_unique<EnetSession>(benchSettings(), "127.0.0.1");
        SessionDescription d;
        d.name = "bench";
        d.maxPlayers = kClients + 1;
        if (!host->Host(d, "Host")) return;
        const std::string address = "127.0.0.1:" + std::to_string(host->GetPort());
        for (int i = 0; i < kClients; ++i)
        {
            auto client = std::make_unique<EnetSession>(benchSettings());
            SessionRefusal reason;
            if (!joinServicing(*client, address, reason)) return;
            clients.push_back(std::move(client));
        }
        ready = true;
    }

    bool joinServicing(EnetSession& client, const std::string& address, SessionRefusal& reason)
    {
        // Join blocks; the host is serviced by a helper thread for its duration.
        std::atomic<bool> done{false};
        std::thread servicer(
            [&]
            {
                while (!done)
                {
                    host->Service();
                    std::this_thread::sleep_for(std::chrono::microseconds(100));
                }
            });
        const bool joined = client.Join(address, SessionGuid{}, "Client", &reason) == SessionJoin::joined;
        done = true;
        servicer.join();
        return joined;
    }

    void serviceAll()
    {
        host->Service();
        for (auto& c : clients)
            c->Service();
    }
};

struct Flow
{
    double messagesPerSecond = 0, megabytesPerSecond = 0;
};

// The host sends count messages of the size to all; timed until every client has them all.
Flow hostToAll(Rig& rig, size_t size, int count)
{
    std::vector<uint8_t> message(size, 0x5A);
    std::vector<int> got(kClients, 0);
    const auto start = Clock::now();
    const uint64_t deadline = monotonicMs64() + kBoundMs;
    int sent = 0;
    while (monotonicMs64() < deadline)
    {
        // Some at a time, so that ENet's queues stay as a game's would.
        for (int k = 0; k < 64 && sent < count; ++k, ++sent)
            rig.host->Send(kSessionAllPlayers, message.data(), message.size());
        rig.serviceAll();
        bool all = true;
        for (int c = 0; c < kClients; ++c)
        {
            for (SessionEvent e; rig.clients[(size_t)c]->Receive(e);)
                if (e.from != 0) ++got[(size_t)c];
            all = all && got[(size_t)c] >= count;
        }
        if (all) break;
    }
    const double seconds = secondsSince(start);
    return {count / seconds, (double)count * size * kClients / seconds / 1e6};
}

// Every client sends count messages of the size to the host; timed until the host has them all.
Flow clientsToHost(Rig& rig, size_t size, int count)
{
    std::vector<uint8_t> message(size, 0xA5);
    int got = 0, sent = 0;
    const auto start = Clock::now();
    const uint64_t deadline = monotonicMs64() + kBoundMs;
    while (monotonicMs64() < deadline && got < count * kClients)
    {
        for (int k = 0; k < 16 && sent < count; ++k, ++sent)
            for (auto& c : rig.clients)
                c->Send(kSessionServerPlayer, message.data(), message.size());
        rig.serviceAll();
        for (SessionEvent e; rig.host->Receive(e);)
            if (e.from != 0) ++got;
    }
    const double seconds = secondsSince(start);
    return {got / seconds, (double)got * size / seconds / 1e6};
}

// Round trips of 64 bytes from the first client to the host, which sends each back.
std::vector<double> sessionRoundTrips(Rig& rig)
{
    std::vector<double> us;
    std::vector<uint8_t> message(64, 1);
    EnetSession& client = *rig.clients[0];
    for (int round = 0; round < kRounds; ++round)
    {
        const auto start = Clock::now();
        client.Send(kSessionServerPlayer, message.data(), message.size());
        const uint64_t deadline = monotonicMs64() + 5000;
        bool back = false;
        // Only the two ends are serviced, as the bare pair's are.
        while (!back && monotonicMs64() < deadline)
        {
            rig.host->Service();
            for (SessionEvent e; rig.host->Receive(e);)
                if (e.from == client.GetLocalPlayer()) rig.host->Send(e.from, e.data.data(), e.data.size());
            rig.host->Service();
            client.Service();
            for (SessionEvent e; client.Receive(e);)
                back = back || e.from == kSessionServerPlayer;
        }
        if (!back) break;
        us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    return us;
}

// Two bare ENet hosts on 127.0.0.1: a server and a connected client.
struct BarePair
{
    ENetHost* server = nullptr;
    ENetHost* client = nullptr;
    ENetPeer* toServer = nullptr;
    ENetPeer* toClient = nullptr;

    BarePair()
    {
        ENetAddress address{};
        enet_address_set_host_ip(&address, "127.0.0.1");
        address.port = 0;
        server = enet_host_create(&address, 4, 1, 0, 0);
        client = enet_host_create(nullptr, 1, 1, 0, 0);
        if (!server || !client) return;
        ENetAddress bound{};
        enet_socket_get_address(server->socket, &bound);
        address.port = bound.port;
        toServer = enet_host_connect(client, &address, 1, 0);
        const uint64_t deadline = monotonicMs64() + 5000;
        while ((!toClient || toServer->state != ENET_PEER_STATE_CONNECTED) && monotonicMs64() < deadline)
        {
            ENetEvent e;
            while (enet_host_service(server, &e, 0) > 0)
                if (e.type == ENET_EVENT_TYPE_CONNECT) toClient = e.peer;
            while (enet_host_service(client, &e, 0) > 0)
            {
            }
        }
    }
    ~BarePair()
    {
        if (client) enet_host_destroy(client);
        if (server) enet_host_destroy(server);
    }
    bool ready() const { return toClient && toServer && toServer->state == ENET_PEER_STATE_CONNECTED; }

    static int drain(ENetHost* host, ENetPeer** from = nullptr)
    {
        int got = 0;
        ENetEvent e;
        while (enet_host_service(host, &e, 0) > 0)
            if (e.type == ENET_EVENT_TYPE_RECEIVE)
            {
                ++got;
                if (from) *from = e.peer;
                enet_packet_destroy(e.packet);
            }
        return got;
    }
};

std::vector<double> bareRoundTrips(BarePair& pair)
{
    std::vector<double> us;
    uint8_t message[64] = {1};
    for (int round = 0; round < kRounds; ++round)
    {
        const auto start = Clock::now();
        enet_peer_send(pair.toServer, 0,
                       enet_packet_create(message, sizeof message, ENET_PACKET_FLAG_RELIABLE));
        enet_host_flush(pair.client);
        const uint64_t deadline = monotonicMs64() + 5000;
        bool back = false;
        while (!back && monotonicMs64() < deadline)
        {
            if (BarePair::drain(pair.server) > 0)
            {
                enet_peer_send(pair.toClient, 0,
                               enet_packet_create(message, sizeof message, ENET_PACKET_FLAG_RELIABLE));
                enet_host_flush(pair.server);
            }
            back = BarePair::drain(pair.client) > 0;
        }
        if (!back) break;
        us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    return us;
}

double bareFlood(BarePair& pair, int count)
{
    uint8_t message[64] = {2};
    int got = 0, sent = 0;
    const auto start = Clock::now();
    const uint64_t deadline = monotonicMs64() + kBoundMs;
    while (got < count && monotonicMs64() < deadline)
    {
        for (int k = 0; k < 64 && sent < count; ++k, ++sent)
            enet_peer_send(pair.toServer, 0,
                           enet_packet_create(message, sizeof message, ENET_PACKET_FLAG_RELIABLE));
        enet_host_flush(pair.client);
        got += BarePair::drain(pair.server);
        BarePair::drain(pair.client);
    }
    return got / secondsSince(start);
}

// The simulator's own speed: a host and seven clients on a hub without faults; the host sends
// 64-byte messages to all, the hub's clock moving a millisecond at a time, until all have them.
double simulatorMessagesPerSecond(int count)
{
    SimHub hub(1);
    SimSession host(hub, benchSettings());
    SessionDescription d;
    d.name = "bench";
    d.maxPlayers = kClients + 1;
    if (!host.Host(d, "Host")) return 0;
    const std::string address = "127.0.0.1:" + std::to_string(host.GetPort());
    std::vector<std::unique_ptr<SimSession>> clients;
    for (int i = 0; i < kClients; ++i)
    {
        clients.push_back(std::make_unique<SimSession>(hub, benchSettings()));
        if (clients.back()->Join(address, SessionGuid{}, "Client", nullptr) != SessionJoin::joined) return 0;
    }
    const std::vector<uint8_t> message(64, 0x5A);
    std::vector<int> got(kClients, 0);
    const auto start = Clock::now();
    int sent = 0;
    for (int t = 0; t < 600000; ++t)
    {
        for (int k = 0; k < 64 && sent < count; ++k, ++sent)
            host.Send(kSessionAllPlayers, message.data(), message.size());
        hub.Advance(1);
        bool all = true;
        for (int c = 0; c < kClients; ++c)
        {
            for (SessionEvent e; clients[(size_t)c]->Receive(e);)
                if (e.from != 0) ++got[(size_t)c];
            all = all && got[(size_t)c] >= count;
        }
        if (all) break;
    }
    return count / secondsSince(start);
}

struct Memory
{
    double perSession = 0; // bytes of heap for one joined session object, idle
    double perPeer = 0;    // the host's heap for one peer at the peak of a flow of 4 KB messages
};

// Heap in use, from glibc, around a rig of its own: once idle, and at the peak of a flow of 4 KB
// messages from the host to all, 64 at a time behind the last burst.
Memory sessionMemory()
{
    Memory m;
    const size_t before = heapInUse();
    auto rig = std::make_unique<Rig>();
    if (!rig->ready) return m;
    for (int i = 0; i < 50; ++i)
        rig->serviceAll();
    const size_t idle = heapInUse();
    m.perSession = (double)(idle - before) / (kClients + 1);
    // As a game's burst comes: some at a time, serviced in between.
    const std::vector<uint8_t> message(4096, 0x33);
    size_t peak = idle;
    for (int round = 0; round < 40; ++round)
    {
        // A caller that waits while a burst is still on its way, as the game's lockstep does.
        for (int i = 0; i < 10000 && rig->host->GetPendingSends() > (size_t)kClients * 64; ++i)
        {
            rig->serviceAll();
            for (auto& c : rig->clients)
                for (SessionEvent e; c->Receive(e);)
                {
                }
        }
        for (int k = 0; k < 64; ++k)
            rig->host->Send(kSessionAllPlayers, message.data(), message.size());
        peak = std::max(peak, heapInUse());
        rig->serviceAll();
        for (auto& c : rig->clients)
            for (SessionEvent e; c->Receive(e);)
            {
            }
    }
    m.perPeer = (double)(peak - idle) / kClients;
    return m;
}

} // namespace

int main()
{
    const double reference = referenceMs();
    Rig rig;
    if (!rig.ready)
    {
        std::fprintf(stderr, "session_bench: the host and its seven clients could not meet on 127.0.0.1\n");
        return 1;
    }
    const Flow all64 = hostToAll(rig, 64, 20000);
    const Flow all4k = hostToAll(rig, 4096, 2000);
    const Flow up64 = clientsToHost(rig, 64, 5000);
    const Flow up4k = clientsToHost(rig, 4096, 500);
    const std::vector<double> rtt = sessionRoundTrips(rig);
    const double simulated = simulatorMessagesPerSecond(20000);
    const Memory memory = sessionMemory();

    BarePair pair;
    if (!pair.ready())
    {
        std::fprintf(stderr, "session_bench: two bare ENet hosts could not connect on 127.0.0.1\n");
        return 1;
    }
    const std::vector<double> bare = bareRoundTrips(pair);
    const double flood = bareFlood(pair, 20000);

    const double p50 = percentile(rtt, 0.5), p99 = percentile(rtt, 0.99);
    const double bareP50 = percentile(bare, 0.5), bareP99 = percentile(bare, 0.99);
    std::printf("Session over ENet on 127.0.0.1: a host and seven clients, serviced by one thread\n");
    std::printf(
        "  host to all, 64 bytes:   %.0f messages a second (goal 20000: %.2f times), %.1f MB/s delivered\n",
        all64.messagesPerSecond, all64.messagesPerSecond / 20000.0, all64.megabytesPerSecond);
    std::printf("  host to all, 4 KB:       %.0f messages a second, %.1f MB/s delivered\n",
                all4k.messagesPerSecond, all4k.megabytesPerSecond);
    std::printf("  clients to host, 64 B:   %.0f messages a second, %.1f MB/s\n", up64.messagesPerSecond,
                up64.megabytesPerSecond);
    std::printf("  clients to host, 4 KB:   %.0f messages a second, %.1f MB/s\n", up4k.messagesPerSecond,
                up4k.megabytesPerSecond);
    std::printf("  round trip, 64 bytes:    p50 %.1f us, p99 %.1f us over %zu rounds\n", p50, p99,
                rtt.size());
    std::printf("  bare ENet round trip:    p50 %.1f us, p99 %.1f us; the session's p50 is %.2f times it "
                "(goal 1.5)\n",
                bareP50, bareP99, bareP50 > 0 ? p50 / bareP50 : 0);
    std::printf(
        "  bare ENet flood, 64 B:   %.0f packets a second to one peer; the host's deliveries to its seven "
        "are %.2f of it\n",
        flood, flood > 0 ? all64.messagesPerSecond * kClients / flood : 0);
    std::printf("  simulator, host to all:  %.0f messages of 64 bytes a second (%.2f of the ENet figure)\n",
                simulated, all64.messagesPerSecond > 0 ? simulated / all64.messagesPerSecond : 0);
    std::printf(
        "  memory:                  %.0f KB for each idle session object; %.0f KB for each peer at the peak "
        "of a flow of 4 KB messages (goal under 1024: %.2f of it)\n",
        memory.perSession / 1024, memory.perPeer / 1024, memory.perPeer / (1024.0 * 1024.0));
    std::printf("  reference work:          %.3f ms; the round trip's p50 is %.4f of it\n", reference,
                reference > 0 ? p50 / (reference * 1000.0) : 0);
    return 0;
}
