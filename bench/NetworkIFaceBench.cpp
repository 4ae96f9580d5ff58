// Network interface benchmark: a host and seven clients over ENet on 127.0.0.1 in one process,
// each machine's interface pumped by a thread of its own every millisecond (the tests' pump
// period). It prints the time from a NETWORK_CMD_SEND posted on a client to the request's arrival
// in the host's request queue (50th and 99th percentiles), beside the session layer's own one-way
// time measured in the same run; the time to build the session-list update from 181 answers; and
// the heap the interfaces hold with seven peers. The reference workload is timed in the same run.
//
// Usage: network_iface_bench
#include "bench/BenchReference.h"

#include "app/shell/VaspApp.h"
#include "engine/ActionQueue.h"
#include "lib/Machine.h"
#include "lib/MessageIds.h"
#include "lib/Packet.h"
#include "net/NetworkIFace.h"
#include "platform/Clock.h"
#include "platform/EnetSession.h"
#include "tests/support/ExtraMachine.h"
#include "tests/support/NetworkOf.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;
// Machine 0 is the host and machines 1 to 7 are the clients.
constexpr int kMachines = 8;
constexpr int kRounds = 1000;

double usSince(Clock::time_point start)
{
    return std::chrono::duration<double, std::micro>(Clock::now() - start).count();
}

// Polls the test every 100 us or so, so a time measured through it can run over by about one such
// sleep. The last test, after the deadline, still accepts a condition that came true during the
// final sleep.
template <class Test> bool waitFor(Test&& test, int boundMs = 10000)
{
    const uint64_t deadline = platform::monotonicMs64() + (uint64_t)boundMs;
    while (platform::monotonicMs64() < deadline)
    {
        if (test()) return true;
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    return test();
}

// A request record sent as a client would forward it: the flag byte, type 3, id, player, length.
void requestMessage(Packet& p)
{
    p.putWord(3);
    p.putWord((int16_t)COMMAND_PLAYER_PING_TIME);
    p.putWord(0);
    // The length word has to agree with the eight payload bytes that follow it.
    p.putWord(8);
    const uint8_t payload[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    p.putData(payload, sizeof payload);
}

// The session layer alone: a client's 64-byte send to the host until the host has it, both
// serviced by this thread.
std::vector<double> sessionOneWay()
{
    // Host and client are built from the same settings, so their application and version agree.
    platform::SessionSettings s;
    s.application[0] = 7;
    s.version = "bench";
    platform::EnetSession host(s, "127.0.0.1");
    platform::SessionDescription d;
    d.maxPlayers = 2;
    if (!host.Host(d, "Host")) return {};
    platform::EnetSession client(s);
    std::atomic<bool> done{false};
    // Join gives its result only once the host has answered, so another thread has to service the
    // host while this one is inside the call.
    std::thread servicer(
        [&]
        {
            while (!done)
            {
                host.Service();
                std::this_thread::sleep_for(std::chrono::microseconds(100));
            }
        });
    const bool joined = client.Join("127.0.0.1:" + std::to_string(host.GetPort()), d.instance, "C",
                                    nullptr) == platform::SessionJoin::joined;
    // The servicer is stopped before this thread services the host itself, and joined ahead of the
    // early return because destroying a joinable std::thread ends the program.
    done = true;
    servicer.join();
    if (!joined) return {};
    // Empties the host's events left from the join, so that none of them is taken for the first
    // round's message.
    for (platform::SessionEvent e; host.Receive(e);)
    {
    }
    std::vector<double> us;
    const uint8_t message[64] = {};
    for (int r = 0; r < kRounds; ++r)
    {
        const auto start = Clock::now();
        client.Send(1, message, sizeof message);
        bool got = false;
        // The pass limit keeps a message that does not arrive from hanging the run.
        for (int i = 0; i < 200000 && !got; ++i)
        {
            client.Service();
            host.Service();
            // Events whose sender is 0 do not count as the arrival. The queue is read to its end
            // even after a match, so nothing already queued spills into the next round.
            for (platform::SessionEvent e; host.Receive(e);)
                got = got || e.from != 0;
        }
        us.push_back(usSince(start));
    }
    return us;
}

// Returns the fastest of 20 builds, which leaves out runs slowed by other work, or -1 when a list
// has the wrong size.
double sessionListUs()
{
    LinkedList sessions(true);
    for (int i = 0; i < 181; ++i)
    {
        platform::SessionDescription d;
        d.name = "Session " + std::to_string(i);
        // The index makes each instance different; it runs to 180, so it fits the one byte.
        d.instance[0] = (uint8_t)i;
        d.maxPlayers = 8;
        d.currentPlayers = 3;
        d.version = "1.0.0.29";
        sessions.append(NetSession::FromDescription(d));
    }
    double best = 1e30;
    for (int run = 0; run < 20; ++run)
    {
        const auto start = Clock::now();
        const std::vector<uint8_t> list = NetworkIFace::BuildSessionList(NET_CONNECT_TCPIP, sessions);
        const double us = usSince(start);
        // Eight bytes and 361 for each session: 8 + 181 * 361 = 65349.
        if (list.size() != 8 + 181 * 361) return -1;
        best = std::min(best, us);
    }
    return best;
}

} // namespace

int main()
{
    // These three measurements come before the pump threads exist, so the eight threads do not
    // compete with them for the processor.
    const double reference = referenceMs();
    const std::vector<double> bare = sessionOneWay();
    const double listUs = sessionListUs();

    // The first of three heap readings: before the further machines, after them, and once everyone
    // is in the session. The printed sizes are the differences between neighbouring readings.
    const size_t heapBefore = heapInUse();
    std::vector<std::unique_ptr<ExtraMachine>> extra;
    for (int m = 1; m < kMachines; ++m)
        extra.push_back(std::make_unique<ExtraMachine>(m));
    const size_t heapMachines = heapInUse();
    for (int m = 0; m < kMachines; ++m)
    {
        // Instance() takes no machine number; the scope decides whose interface is configured.
        MachineScope scope(m);
        NetworkSettings s;
        // Port 0 lets the system pick a free port, which is read back below once the host is in
        // its session.
        s.port = 0;
        s.bindAddress = "127.0.0.1";
        NetworkIFace::Instance()->Configure(s);
    }
    std::atomic<bool> stop{false};
    std::atomic<int> hostRequests{0};
    std::vector<std::thread> pumps;
    // The machine number is captured by value because the loop variable changes; the rest is
    // captured by reference and must outlive the threads, which finish() joins.
    for (int m = 0; m < kMachines; ++m)
        pumps.emplace_back(
            [&, m]
            {
                MachineScope scope(m);
                while (!stop)
                {
                    NetworkIFace::Instance()->Pump();
                    H_CVaspApp& app = GetApp();
                    // Nothing else here empties these queues, so each pass drains all four and
                    // deletes the packets, which would otherwise pile up and swell the heap
                    // reading.
                    for (CPacketQueue* q : {static_cast<CPacketQueue*>(&app.GetRequestQueue()),
                                            static_cast<CPacketQueue*>(&app.GetActionQueue()),
                                            &app.GetUIUpdateQueue(), &app.GetAIQueue()})
                        while (CPacket* p = q->Pop())
                        {
                            if (m == 0 && p->GetType() == COMMAND_PLAYER_PING_TIME) ++hostRequests;
                            delete p;
                        }
                    // A request may wait out this sleep on the client before it is sent and again
                    // on the host before it is taken in, so the measured time includes both waits.
                    platform::sleepMs(1);
                }
            });
    // Every return after the pumps start goes through here. The threads are joined before the
    // interfaces they pump are destroyed, and each interface goes while its machine still exists.
    auto finish = [&](int code)
    {
        stop = true;
        for (std::thread& t : pumps)
            t.join();
        for (int m = 0; m < kMachines; ++m)
        {
            MachineScope scope(m);
            NetworkIFace::DestroyInstance();
        }
        extra.clear();
        return code;
    };

    Packet connect(32);
    connect.putWord(NET_CONNECT_TCPIP_ANY);
    connect.putString("");
    PostToNetwork(0, NETWORK_CMD_CONNECT, connect);
    Packet hostSession(64);
    hostSession.putString("bench");
    hostSession.putString("Host");
    hostSession.putWord(8);
    PostToNetwork(0, NETWORK_CMD_HOSTSESSION, hostSession);
    if (!waitFor([] { return NetworkOf(0).GetState() == NETWORK_IN_SESSION; }))
    {
        std::fprintf(stderr, "network_iface_bench: the host could not host on 127.0.0.1\n");
        return finish(1);
    }
    // The port and the instance are read only after the host is in its session; the clients need
    // the first to connect and the second to join.
    const std::string address = "127.0.0.1:" + std::to_string(NetworkOf(0).GetSessionLayer()->GetPort());
    const platform::SessionGuid instance = NetworkOf(0).GetSessionLayer()->GetDescription().instance;
    for (int m = 1; m < kMachines; ++m)
    {
        Packet c(32);
        c.putWord(NET_CONNECT_TCPIP);
        c.putString(address);
        PostToNetwork(m, NETWORK_CMD_CONNECT, c);
        if (!waitFor([m] { return NetworkOf(m).GetState() == NETWORK_CONNECTED; })) return finish(1);
        // The list comes with the connection; the join finds the session in it.
        platform::sleepMs(50);
        Packet join(64);
        join.putData(instance.data(), 16);
        join.putString("Client");
        PostToNetwork(m, NETWORK_CMD_JOINSESSION, join);
        if (!waitFor([m] { return NetworkOf(m).GetState() == NETWORK_IN_SESSION; }))
        {
            std::fprintf(stderr, "network_iface_bench: client %d could not join\n", m);
            return finish(1);
        }
    }
    // Read before the rounds, so their messages and timings are not counted.
    const size_t heapSession = heapInUse();

    std::vector<double> us;
    for (int r = 0; r < kRounds; ++r)
    {
        // The count is read before the post; read afterwards, it could already include this
        // request, and the wait would miss it.
        const int before = hostRequests.load();
        Packet message(64);
        requestMessage(message);
        const auto start = Clock::now();
        // Takes the clients in turn: round 0 posts on client 1, round 6 on client 7, round 7 on
        // client 1 again.
        PostToNetwork(1 + r % (kMachines - 1), NETWORK_CMD_SEND, message, 0);
        // A request not seen within two seconds ends the rounds, since its late arrival could pass
        // for the next one's. The printed round count then falls below kRounds.
        if (!waitFor([&] { return hostRequests.load() > before; }, 2000)) break;
        us.push_back(usSince(start));
    }
    const int code = finish(0);

    const double p50 = percentile(us, 0.5), p99 = percentile(us, 0.99);
    const double bareP50 = percentile(bare, 0.5), bareP99 = percentile(bare, 0.99);
    std::printf(
        "Network interface over ENet on 127.0.0.1: a host and seven clients, each pumped every 1 ms\n");
    std::printf("  posted send to the host's request queue: p50 %.0f us, p99 %.0f us over %zu rounds\n", p50,
                p99, us.size());
    std::printf("  session layer alone, one way:            p50 %.0f us, p99 %.0f us; the interface's p99 is "
                "%.2f ms above it (goal within 2)\n",
                bareP50, bareP99, (p99 - bareP99) / 1000.0);
    // Dividing by the 1000 us goal gives the share of it used: 250 us prints as 0.25.
    std::printf("  session list from 181 answers:           %.0f us (goal under 1000: %.2f of it)\n", listUs,
                listUs / 1000.0);
    std::printf("  heap of the seven further machines:      %.0f KB; of the eight interfaces in the session: "
                "%.0f KB (goal under 1024: %.2f of it)\n",
                (double)(heapMachines - heapBefore) / 1024, (double)(heapSession - heapMachines) / 1024,
                (double)(heapSession - heapMachines) / (1024.0 * 1024.0));
    // The reference is in milliseconds and p50 in microseconds, hence the factor: 1500 us beside
    // 30 ms gives 0.05.
    std::printf("  reference work:                          %.3f ms; the interface's p50 is %.4f of it\n",
                reference, reference > 0 ? p50 / (reference * 1000.0) : 0);
    return code;
}
