// The session over ENet on 127.0.0.1, a host on its own thread and seven clients in this one:
// joining in order gives the ids 2 to 8 and the host a notice with each name and address; a full
// or closed session, another version and another application are refused with their reasons;
// messages of every size arrive once, intact and in order, to one player or to all the others; a
// removed client, one that leaves after its sends, one that vanishes and a host that leaves are
// each heard of as they should be; an enumeration query lists the session as it stands, and one
// where nothing listens answers nothing. Every wait is bounded.
#include "platform/EnetSession.h"

#include "platform/Clock.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace
{

using namespace platform;

constexpr int kClients = 7;
constexpr uint32_t kLocalhost = 0x7F000001;

SessionGuid guidOf(uint8_t seed)
{
    SessionGuid g{};
    for (size_t i = 0; i < g.size(); ++i)
        g[i] = (uint8_t)(seed + 3 * i);
    return g;
}

const SessionGuid kApplication = guidOf(1);
const SessionGuid kInstance = guidOf(77);

SessionSettings settings(const char* version = "1.0.0.29", SessionGuid application = kApplication)
{
    SessionSettings s;
    s.application = application;
    s.version = version;
    s.peerTimeoutMs = 1500;
    s.joinTimeoutMs = 3000;
    s.leaveFlushMs = 2000;
    return s;
}

// A host serviced on a thread of its own, as the network thread would; what the test asks of it
// runs on that thread between two services, and what it receives is kept.
class ServicedHost
{
public:
    explicit ServicedHost(uint32_t maxPlayers, const SessionSettings& s = settings())
        : m_session(s, "127.0.0.1")
    {
        SessionDescription d;
        d.name = "Velmarch test";
        d.instance = kInstance;
        d.maxPlayers = maxPlayers;
        EXPECT_TRUE(m_session.Host(d, "Host"));
        m_port = m_session.GetPort();
        m_thread = std::thread([this] { run(); });
    }
    ~ServicedHost()
    {
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
    }

    uint16_t port() const { return m_port; }
    // Stops without a word to the clients, as a machine that dies.
    void vanish()
    {
        m_vanish = true;
        m_stop = true;
        if (m_thread.joinable()) m_thread.join();
    }

    // Runs the work on the host's thread and waits for it, at most 5 s.
    void on(std::function<void(EnetSession&)> work)
    {
        std::unique_lock lock(m_mutex);
        // Shared: work that outlives a timed-out wait still has somewhere to say it ran.
        auto done = std::make_shared<bool>(false);
        m_work.push_back(
            [this, work, done]
            {
                work(m_session);
                *done = true;
            });
        m_changed.wait_for(lock, std::chrono::seconds(5), [&] { return *done; });
        ASSERT_TRUE(*done);
    }

    // Waits, at most the bound, until the received events satisfy the test.
    bool waitFor(const std::function<bool(const std::vector<SessionEvent>&)>& test,
                 std::chrono::milliseconds bound = std::chrono::milliseconds(10000))
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, bound, [&] { return test(m_events); });
    }
    std::vector<SessionEvent> events()
    {
        std::lock_guard lock(m_mutex);
        return m_events;
    }

private:
    void run()
    {
        while (!m_stop)
        {
            m_session.Service();
            std::lock_guard lock(m_mutex);
            for (SessionEvent e; m_session.Receive(e);)
                m_events.push_back(std::move(e));
            while (!m_work.empty())
            {
                m_work.front()();
                m_work.pop_front();
            }
            m_changed.notify_all();
        }
        if (m_vanish)
            m_session.Close();
        else
            m_session.Leave();
    }

    EnetSession m_session;
    uint16_t m_port = 0;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_vanish{false};
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::deque<std::function<void()>> m_work;
    std::vector<SessionEvent> m_events;
};

std::string addressOf(const ServicedHost& host)
{
    return "127.0.0.1:" + std::to_string(host.port());
}

// Services the clients until the test holds, at most the bound.
template <class Test>
bool serviceUntil(std::vector<std::unique_ptr<EnetSession>>& clients,
                  std::vector<std::vector<SessionEvent>>& got, Test&& test, int boundMs = 10000)
{
    const uint64_t deadline = monotonicMs64() + (uint64_t)boundMs;
    for (;;)
    {
        for (size_t i = 0; i < clients.size(); ++i)
        {
            if (!clients[i]) continue;
            clients[i]->Service();
            for (SessionEvent e; clients[i]->Receive(e);)
                got[i].push_back(std::move(e));
        }
        if (test()) return true;
        if (monotonicMs64() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

int countNotices(const std::vector<SessionEvent>& events, SessionNotice kind, uint32_t player)
{
    int n = 0;
    for (const SessionEvent& e : events)
        if (e.from == kSessionSystemPlayer && e.notice == kind && e.player == player) ++n;
    return n;
}

TEST(EnetSession, ClientsJoinInOrderAndEveryRefusalHasItsReason)
{
    ServicedHost host(kClients + 1);
    std::vector<std::unique_ptr<EnetSession>> clients;
    for (int i = 0; i < kClients; ++i)
    {
        clients.push_back(std::make_unique<EnetSession>(settings()));
        ASSERT_EQ(clients.back()->Join(addressOf(host), kInstance, "Player " + std::to_string(i), nullptr),
                  SessionJoin::joined);
        EXPECT_EQ(clients.back()->GetLocalPlayer(), (uint32_t)(kSessionFirstClient + i));
    }
    auto refusedWith = [&](SessionSettings s, SessionGuid instance = kInstance)
    {
        EnetSession late(s);
        SessionRefusal reason = SessionRefusal::instance;
        const SessionJoin result = late.Join(addressOf(host), instance, "Late", &reason);
        return result == SessionJoin::refused ? sessionRefusalName(reason) : "not refused";
    };
    EXPECT_STREQ(refusedWith(settings()), sessionRefusalName(SessionRefusal::full));
    host.on(
        [](EnetSession& s)
        {
            SessionDescription d = s.GetDescription();
            d.maxPlayers = kClients + 3;
            d.joinDisabled = true;
            s.SetDescription(d);
        });
    EXPECT_STREQ(refusedWith(settings()), sessionRefusalName(SessionRefusal::closed));
    host.on(
        [](EnetSession& s)
        {
            SessionDescription d = s.GetDescription();
            d.joinDisabled = false;
            s.SetDescription(d);
        });
    EXPECT_STREQ(refusedWith(settings("1.0.0.30")), sessionRefusalName(SessionRefusal::version));
    EXPECT_STREQ(refusedWith(settings("1.0.0.29", guidOf(2))),
                 sessionRefusalName(SessionRefusal::application));
    EXPECT_STREQ(refusedWith(settings(), guidOf(78)), sessionRefusalName(SessionRefusal::instance));

    // The rewritten maximum lets one more in, under the next id: ids are never reused.
    EnetSession eighth(settings());
    ASSERT_EQ(eighth.Join(addressOf(host), kInstance, "Eighth", nullptr), SessionJoin::joined);
    EXPECT_EQ(eighth.GetLocalPlayer(), (uint32_t)(kSessionFirstClient + kClients));

    ASSERT_TRUE(host.waitFor(
        [](const std::vector<SessionEvent>& e)
        { return countNotices(e, SessionNotice::playerCreated, kSessionFirstClient + kClients) == 1; }));
    const std::vector<SessionEvent> events = host.events();
    std::vector<std::string> names;
    for (const SessionEvent& e : events)
        if (e.from == kSessionSystemPlayer && e.notice == SessionNotice::playerCreated)
        {
            EXPECT_EQ(e.player, (uint32_t)(kSessionFirstClient + names.size()));
            EXPECT_EQ(e.address, kLocalhost);
            names.push_back(e.name);
        }
    ASSERT_EQ(names.size(), (size_t)kClients + 1);
    EXPECT_EQ(names.front(), "Player 0");
    EXPECT_EQ(names.back(), "Eighth");
    host.on([](EnetSession& s) { EXPECT_EQ(s.GetDescription().currentPlayers, (uint32_t)kClients + 2); });
}

TEST(EnetSession, MessagesOfEverySizeArriveOnceIntactAndInOrder)
{
    // The volume is the point here, not the keep-alive: under the sanitizers one pass over the
    // seven clients, with 64 KiB messages to check, may outlast the other tests' short time-out.
    SessionSettings patient = settings();
    patient.peerTimeoutMs = 15000;
    ServicedHost host(kClients + 1, patient);
    std::vector<std::unique_ptr<EnetSession>> clients;
    std::vector<std::vector<SessionEvent>> got(kClients);
    for (int i = 0; i < kClients; ++i)
    {
        clients.push_back(std::make_unique<EnetSession>(patient));
        ASSERT_EQ(clients.back()->Join(addressOf(host), kInstance, "P" + std::to_string(i), nullptr),
                  SessionJoin::joined);
    }
    // 10,000 messages: sizes spread evenly over their powers of two, from 1 byte to 64 KiB, with
    // both ends among them.
    std::mt19937 random(1852);
    auto message = [&](uint32_t tag, size_t size)
    {
        if (size == 0)
        {
            const int bits = (int)(random() % 17);
            size = std::clamp<size_t>((size_t)1 << bits | (random() & (((size_t)1 << bits) - 1)), 1,
                                      kMaxSessionData);
        }
        std::vector<uint8_t> m(size);
        for (size_t i = 0; i < m.size(); ++i)
            m[i] = (uint8_t)(tag * 31 + i);
        m[0] = (uint8_t)tag;
        return m;
    };
    constexpr int kFromHost = 3000, kFromEach = 1000;
    std::vector<std::vector<uint8_t>> fromHost, fromClient[kClients];
    for (int k = 0; k < kFromHost; ++k)
        fromHost.push_back(message((uint32_t)k, k == 0 ? 1 : k == 1 ? kMaxSessionData : 0));
    for (int c = 0; c < kClients; ++c)
        for (int k = 0; k < kFromEach; ++k)
            fromClient[c].push_back(message((uint32_t)(1000 + k), k == 0 ? kMaxSessionData : 0));

    host.on(
        [&](EnetSession& s)
        {
            for (const auto& m : fromHost)
                EXPECT_TRUE(s.Send(kSessionAllPlayers, m.data(), m.size()));
            const std::vector<uint8_t> tooLong(kMaxSessionData + 1, 1);
            EXPECT_FALSE(s.Send(kSessionAllPlayers, tooLong.data(), tooLong.size()));
            const uint8_t self[] = {9, 9};
            EXPECT_TRUE(s.Send(kSessionServerPlayer, self, sizeof self));
        });
    for (int c = 0; c < kClients; ++c)
        for (const auto& m : fromClient[c])
            EXPECT_TRUE(clients[(size_t)c]->Send(kSessionServerPlayer, m.data(), m.size()));

    ASSERT_TRUE(serviceUntil(
        clients, got,
        [&]
        {
            for (const auto& g : got)
                if (g.size() < (size_t)kFromHost) return false;
            return true;
        },
        60000));
    for (int c = 0; c < kClients; ++c)
    {
        ASSERT_EQ(got[(size_t)c].size(), (size_t)kFromHost) << "client " << c;
        for (int k = 0; k < kFromHost; ++k)
        {
            EXPECT_EQ(got[(size_t)c][(size_t)k].from, kSessionServerPlayer);
            EXPECT_TRUE(got[(size_t)c][(size_t)k].data == fromHost[(size_t)k])
                << "client " << c << " message " << k;
        }
    }
    const size_t expected = (size_t)kClients * kFromEach + 1;
    // The clients' sends wait behind their windows: the clients are serviced meanwhile.
    const bool allArrived = serviceUntil(
        clients, got, [&] { return host.events().size() >= expected + kClients; }, 60000);
    if (!allArrived)
    {
        std::vector<int> from(kClients + kSessionFirstClient, 0);
        for (const SessionEvent& e : host.events())
            if (e.from < from.size()) ++from[e.from];
        for (int c = 0; c < kClients; ++c)
            ADD_FAILURE() << "client " << c << ": " << from[(size_t)c + kSessionFirstClient] << " arrived, "
                          << clients[(size_t)c]->GetPendingSends() << " pending";
    }
    ASSERT_TRUE(allArrived);
    std::vector<int> next(kClients + kSessionFirstClient, 0);
    int local = 0;
    for (const SessionEvent& e : host.events())
    {
        if (e.from == kSessionSystemPlayer) continue;
        if (e.from == kSessionServerPlayer)
        {
            ++local;
            continue;
        }
        const int c = (int)e.from - (int)kSessionFirstClient;
        ASSERT_TRUE(c >= 0 && c < kClients);
        ASSERT_LT(next[(size_t)c], kFromEach);
        EXPECT_TRUE(e.data == fromClient[c][(size_t)next[(size_t)c]]) << "from client " << c;
        ++next[(size_t)c];
    }
    EXPECT_EQ(local, 1) << "the send to the local player";
    for (int c = 0; c < kClients; ++c)
        EXPECT_EQ(next[(size_t)c], kFromEach);

    // A client's send to all reaches the host and the others, not itself, from its own id.
    const uint8_t hello[] = {1, 2, 3};
    ASSERT_TRUE(clients[0]->Send(kSessionAllPlayers, hello, sizeof hello));
    ASSERT_TRUE(serviceUntil(clients, got,
                             [&]
                             {
                                 for (int c = 1; c < kClients; ++c)
                                     if (got[(size_t)c].size() < (size_t)kFromHost + 1) return false;
                                 return true;
                             }));
    for (int c = 1; c < kClients; ++c)
        EXPECT_EQ(got[(size_t)c].back().from, kSessionFirstClient);
    EXPECT_EQ(got[0].size(), (size_t)kFromHost);
}

TEST(EnetSession, RemovedLeavingVanishedClientsAndALeavingHostAreHeardOf)
{
    auto host = std::make_unique<ServicedHost>(kClients + 1);
    std::vector<std::unique_ptr<EnetSession>> clients;
    std::vector<std::vector<SessionEvent>> got(4);
    for (int i = 0; i < 4; ++i)
    {
        clients.push_back(std::make_unique<EnetSession>(settings()));
        ASSERT_EQ(clients.back()->Join(addressOf(*host), kInstance, "P" + std::to_string(i), nullptr),
                  SessionJoin::joined);
    }
    // Removed: the client hears it of itself, the host of it.
    host->on([](EnetSession& s) { EXPECT_TRUE(s.RemovePlayer(2)); });
    ASSERT_TRUE(serviceUntil(clients, got,
                             [&] { return countNotices(got[0], SessionNotice::playerDestroyed, 2) == 1; }));
    ASSERT_TRUE(host->waitFor([](const std::vector<SessionEvent>& e)
                              { return countNotices(e, SessionNotice::playerDestroyed, 2) == 1; }));

    // Leaving sends what was queued first.
    for (uint8_t k = 0; k < 50; ++k)
    {
        const uint8_t m[] = {k};
        ASSERT_TRUE(clients[1]->Send(kSessionServerPlayer, m, 1));
    }
    clients[1]->Leave();
    ASSERT_TRUE(host->waitFor([](const std::vector<SessionEvent>& e)
                              { return countNotices(e, SessionNotice::playerDestroyed, 3) == 1; }));
    int fromLeaver = 0;
    for (const SessionEvent& e : host->events())
        if (e.from == 3)
        {
            EXPECT_EQ(e.data.front(), fromLeaver);
            ++fromLeaver;
        }
    EXPECT_EQ(fromLeaver, 50);

    // Vanished: timed out within the keep-alive.
    const uint64_t vanished = monotonicMs64();
    clients[2]->Close();
    clients[2].reset();
    // More than a window to it: what waits behind the window is reported as never sent.
    const std::vector<uint8_t> big(kMaxSessionData, 3);
    constexpr int kToVanished = 8;
    host->on(
        [&](EnetSession& s)
        {
            for (int i = 0; i < kToVanished; ++i)
                EXPECT_TRUE(s.Send(4, big.data(), big.size()));
            EXPECT_EQ(s.GetPendingSends(), (size_t)kToVanished);
        });
    ASSERT_TRUE(host->waitFor([](const std::vector<SessionEvent>& e)
                              { return countNotices(e, SessionNotice::playerDestroyed, 4) == 1; },
                              std::chrono::milliseconds(settings().peerTimeoutMs * 4)));
    EXPECT_LT(monotonicMs64() - vanished, (uint64_t)settings().peerTimeoutMs * 4);
    int failed = 0;
    for (const SessionEvent& e : host->events())
        if (e.from == kSessionSystemPlayer && e.notice == SessionNotice::sendFailed)
        {
            EXPECT_EQ(e.player, 4u);
            EXPECT_EQ(e.failure, SessionSendFailure::timedOut);
            ++failed;
        }
    EXPECT_EQ(failed, kToVanished - (int)(SessionCore::kSendWindow / big.size()));

    // The host leaving: the last client loses its session.
    host.reset();
    ASSERT_TRUE(
        serviceUntil(clients, got, [&] { return countNotices(got[3], SessionNotice::sessionLost, 0) == 1; }));
}

TEST(EnetSession, LeavingWithAPeerThatStoppedAnsweringReturnsWithinItsBoundAndLogs)
{
    ServicedHost host(4);
    std::vector<std::string> lines;
    SessionSettings logged = settings();
    logged.leaveFlushMs = 500;
    logged.log = [&](int, const std::string& line) { lines.push_back(line); };
    EnetSession client(logged);
    ASSERT_EQ(client.Join(addressOf(host), kInstance, "Logged", nullptr), SessionJoin::joined);
    host.vanish();
    const uint64_t start = monotonicMs64();
    client.Leave();
    EXPECT_LE(monotonicMs64() - start, (uint64_t)logged.leaveFlushMs + 500);
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), "Session: left with 1 peer(s) not answering within 500 ms");
}

// Services the session for the time given, or until it has an answer.
// Services the asker until its sessions satisfy the test (none given: for the whole bound).
std::vector<SessionDescription>
answersWithin(EnetSession& asker, int boundMs,
              const std::function<bool(const std::vector<SessionDescription>&)>& until = nullptr)
{
    const uint64_t deadline = monotonicMs64() + (uint64_t)boundMs;
    while (monotonicMs64() < deadline)
    {
        asker.Service();
        if (until && until(asker.GetSessions())) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return asker.GetSessions();
}

TEST(EnetSession, AnEnumerationListsTheSessionWithItsPlayersFlagsAndVersion)
{
    ServicedHost host(4);
    EnetSession client(settings());
    ASSERT_EQ(client.Join(addressOf(host), kInstance, "Joiner", nullptr), SessionJoin::joined);
    EnetSession asker(settings());
    ASSERT_TRUE(asker.StartEnumeration(addressOf(host)));
    std::vector<SessionDescription> found =
        answersWithin(asker, 3000, [](const std::vector<SessionDescription>& d) { return !d.empty(); });
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].name, "Velmarch test");
    EXPECT_EQ(found[0].instance, kInstance);
    EXPECT_EQ(found[0].application, kApplication);
    EXPECT_EQ(found[0].currentPlayers, 2u);
    EXPECT_EQ(found[0].maxPlayers, 4u);
    EXPECT_FALSE(found[0].newPlayersDisabled);
    EXPECT_FALSE(found[0].joinDisabled);
    EXPECT_EQ(found[0].version, "1.0.0.29");

    // A rewritten description shows in the next answer.
    host.on(
        [](EnetSession& s)
        {
            SessionDescription d = s.GetDescription();
            d.maxPlayers = 6;
            d.newPlayersDisabled = true;
            s.SetDescription(d);
        });
    // The last answer stands until the new one comes.
    ASSERT_TRUE(asker.StartEnumeration(addressOf(host)));
    found = answersWithin(asker, 3000,
                          [](const std::vector<SessionDescription>& d)
                          { return !d.empty() && d[0].maxPlayers == 6; });
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].maxPlayers, 6u);
    EXPECT_TRUE(found[0].newPlayersDisabled);

    // Another application's query goes unanswered.
    EnetSession foreign(settings("1.0.0.29", guidOf(2)));
    ASSERT_TRUE(foreign.StartEnumeration(addressOf(host)));
    EXPECT_TRUE(answersWithin(foreign, 300).empty());
    // With no address and no query address there is nowhere to ask.
    EXPECT_FALSE(asker.StartEnumeration(""));
}

TEST(EnetSession, AQueryWhereNothingListensAnswersNothingWithinItsBound)
{
    uint16_t port = 0;
    {
        ServicedHost gone(2);
        port = gone.port();
    }
    EnetSession asker(settings());
    ASSERT_TRUE(asker.StartEnumeration("127.0.0.1:" + std::to_string(port)));
    EXPECT_TRUE(answersWithin(asker, 300).empty());
}

} // namespace
