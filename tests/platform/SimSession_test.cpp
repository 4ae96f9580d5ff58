// The session over the in-process simulator, on the hub's clock: the same joins, refusals, sends,
// departures and enumeration as over ENet, most of them with 10 % loss and 50 to 150 ms of delay;
// a killed client is timed out; a partition longer than the time-out ends the session and a
// shorter one heals with nothing lost; queued sends can be counted and cancelled.
#include "platform/SessionProviders.h"
#include "platform/SimSession.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace
{

using namespace platform;

// With the host this makes eight players, SimWorld's default maximum, so seven joins fill the
// session exactly.
constexpr int kClients = 7;
// The bounds of the kill and partition tests are derived from this, and the short cut, 20 steps of
// 50 ms, has to stay below it.
constexpr uint32_t kTimeoutMs = 2000;

// Bytes climb by 5 from the seed and wrap at 256: guidOf(3) begins 3, 8, 13. Two different seeds
// differ in every byte.
SessionGuid guidOf(uint8_t seed)
{
    SessionGuid g{};
    for (size_t i = 0; i < g.size(); ++i)
        g[i] = (uint8_t)(seed + 5 * i);
    return g;
}

const SessionGuid kApplication = guidOf(3);
const SessionGuid kInstance = guidOf(91);

// The defaults are what the host itself runs with, so a test that changes one argument can be
// refused for that reason alone.
SessionSettings settings(const char* version = "1.0.0.29", SessionGuid application = kApplication)
{
    SessionSettings s;
    s.application = application;
    s.version = version;
    s.peerTimeoutMs = kTimeoutMs;
    s.joinTimeoutMs = 3000;
    s.leaveFlushMs = 3000;
    return s;
}

SimFaults lossy()
{
    SimFaults f;
    f.loss = 0.10;
    f.delayMinMs = 50;
    f.delayMaxMs = 150;
    f.retransmitMs = 200;
    return f;
}

// A hub, a host and its clients; what each receives is kept by session.
class SimWorld
{
public:
    // Hosts at once, so each test starts with a session ready to be joined. EXPECT_TRUE is used
    // because gtest's ASSERT macros return from the function and cannot stand in a constructor.
    explicit SimWorld(uint64_t seed, const SimFaults& faults, uint32_t maxPlayers = kClients + 1) : hub(seed)
    {
        hub.SetFaults(faults);
        host = std::make_unique<SimSession>(hub, settings());
        SessionDescription d;
        d.name = "Velmarch test";
        d.instance = kInstance;
        d.maxPlayers = maxPlayers;
        d.userWords[0] = 29;
        d.userWords[1] = 1;
        EXPECT_TRUE(host->Host(d, "Host"));
    }

    std::string address() const { return "127.0.0.1:" + std::to_string(host->GetPort()); }

    // The session is kept even when the join is refused, so an index into clients counts attempts,
    // not players. The returned reference survives later joins: the vector may move its pointers,
    // but the sessions stay where they are.
    SimSession& join(const std::string& name, SessionJoin expected = SessionJoin::joined,
                     SessionRefusal* reason = nullptr, const SessionSettings& s = settings())
    {
        clients.push_back(std::make_unique<SimSession>(hub, s));
        EXPECT_EQ(clients.back()->Join(address(), kInstance, name, reason), expected) << name;
        return *clients.back();
    }

    // Empties every queue into got, which is never cleared, so counts taken from it are totals
    // since the world began. Sessions a test creates outside join() are not drained here.
    void drain()
    {
        for (SessionEvent e; host->Receive(e);)
            got[host.get()].push_back(std::move(e));
        for (auto& c : clients)
            for (SessionEvent e; c->Receive(e);)
                got[c.get()].push_back(std::move(e));
    }

    // Runs the hub's clock until the test holds, at most the bound.
    bool runUntil(const std::function<bool()>& test, uint32_t boundMs = 60000)
    {
        // Steps of 1 ms let a caller read from hub.Now() to the millisecond when the test first
        // held. The bound is simulated time, not real time, and the test is first tried after one
        // step.
        for (uint32_t t = 0; t < boundMs; ++t)
        {
            hub.Advance(1);
            drain();
            if (test()) return true;
        }
        return false;
    }

    // Copies the messages and leaves out the system player's notices. A session that has received
    // nothing yet gets an empty entry in got.
    std::vector<SessionEvent> data(Session& s)
    {
        std::vector<SessionEvent> out;
        for (SessionEvent& e : got[&s])
            if (e.from != kSessionSystemPlayer) out.push_back(e);
        return out;
    }

    // Applies the filter of data() without copying payloads, since runUntil evaluates it after
    // every simulated millisecond.
    size_t dataCount(Session& s)
    {
        return (size_t)std::count_if(got[&s].begin(), got[&s].end(),
                                     [](const SessionEvent& e) { return e.from != kSessionSystemPlayer; });
    }

    // Uses find because operator[] would insert and cannot be called in a const method. Callers
    // compare with an exact count, so a repeated notice shows up as well as a missing one.
    int notices(Session& s, SessionNotice kind, uint32_t player) const
    {
        const auto it = got.find(&s);
        if (it == got.end()) return 0;
        return (int)std::count_if(it->second.begin(), it->second.end(),
                                  [&](const SessionEvent& e) {
                                      return e.from == kSessionSystemPlayer && e.notice == kind &&
                                             e.player == player;
                                  });
    }

    SimHub hub; // outlives the sessions
    std::unique_ptr<SimSession> host;
    std::vector<std::unique_ptr<SimSession>> clients;
    std::map<Session*, std::vector<SessionEvent>> got;
};

// Draws a power of two first and then fills the bits below it, so small and large sizes are about
// equally frequent: bits = 3 gives 8 to 15 bytes. The clamp cuts off whatever exceeds the
// session's limit. The content follows from the tag: tag 1 starts with 13, 14, 15.
std::vector<uint8_t> message(std::mt19937& random, uint32_t tag)
{
    const int bits = (int)(random() % 17);
    const size_t size =
        std::clamp<size_t>((size_t)1 << bits | (random() & (((size_t)1 << bits) - 1)), 1, kMaxSessionData);
    std::vector<uint8_t> m(size);
    for (size_t i = 0; i < m.size(); ++i)
        m[i] = (uint8_t)(tag * 13 + i);
    return m;
}

TEST(SimSession, ClientsJoinInOrderAndEveryRefusalHasItsReasonDespiteLossAndDelay)
{
    SimWorld w(7, lossy(), kClients + 1);
    for (int i = 0; i < kClients; ++i)
        EXPECT_EQ(w.join("P" + std::to_string(i)).GetLocalPlayer(), (uint32_t)(kSessionFirstClient + i));
    w.drain();
    for (int i = 0; i < kClients; ++i)
    {
        const auto& events = w.got[w.host.get()];
        const auto it = std::find_if(events.begin(), events.end(),
                                     [&](const SessionEvent& e) {
                                         return e.notice == SessionNotice::playerCreated &&
                                                e.player == (uint32_t)(kSessionFirstClient + i);
                                     });
        ASSERT_NE(it, events.end());
        EXPECT_EQ(it->name, "P" + std::to_string(i));
        EXPECT_EQ(it->address, 0x7F000001u);
    }
    // The host counts as a player: 7 + 1 = 8. The session is now full, which the first refusal
    // below needs.
    EXPECT_EQ(w.host->GetDescription().currentPlayers, (uint32_t)kClients + 1);

    struct Case
    {
        const char* name;
        SessionSettings settings;
        SessionRefusal reason;
    };
    const Case cases[] = {
        {"full", settings(), SessionRefusal::full},
        {"another version", settings("1.0.0.30"), SessionRefusal::version},
        {"another application", settings("1.0.0.29", guidOf(4)), SessionRefusal::application},
    };
    // The session stays full throughout, so the last two cases also show that a wrong version or
    // application is reported ahead of a lack of room.
    for (const Case& c : cases)
    {
        // Starts with a reason that no case expects, so a Join that left it untouched would be
        // noticed.
        SessionRefusal reason = SessionRefusal::instance;
        w.join(c.name, SessionJoin::refused, &reason, c.settings);
        EXPECT_EQ(reason, c.reason) << c.name;
    }
    // A raised maximum lets one more in, but not while joining is disabled.
    SessionDescription d = w.host->GetDescription();
    // Nine places for eight players: with room to spare, the refusal below can only come from
    // joinDisabled.
    d.maxPlayers = kClients + 2;
    d.joinDisabled = true;
    w.host->SetDescription(d);
    SessionRefusal reason = SessionRefusal::full;
    w.join("closed", SessionJoin::refused, &reason);
    EXPECT_EQ(reason, SessionRefusal::closed);
    d.joinDisabled = false;
    w.host->SetDescription(d);
    // The refused attempts used up no player number: the new client directly follows P6.
    EXPECT_EQ(w.join("ninth").GetLocalPlayer(), (uint32_t)kSessionFirstClient + kClients);

    // Nothing listens at the port: no answer within the join's bound.
    SimSession stray(w.hub, settings());
    const uint64_t before = w.hub.Now();
    EXPECT_EQ(stray.Join("127.0.0.1:9", kInstance, "stray", nullptr), SessionJoin::failed);
    // Join moves the hub's clock itself while it waits, so the wait can be measured: joinTimeoutMs
    // is 3000, and 10 ms are slack.
    EXPECT_LE(w.hub.Now() - before, 3000u + 10u);
}

TEST(SimSession, UnderLossAndDelayEveryMessageArrivesOnceIntactAndInOrder)
{
    SimWorld w(1852, lossy());
    for (int i = 0; i < kClients; ++i)
        w.join("P" + std::to_string(i));
    std::mt19937 random(5);
    constexpr int kFromHost = 300, kFromEach = 100;
    std::vector<std::vector<uint8_t>> fromHost, fromClient[kClients];
    // The host sends in all 300 rounds and each client in the first 100, one millisecond apart, so
    // traffic in both directions overlaps.
    for (int k = 0; k < kFromHost; ++k)
    {
        fromHost.push_back(message(random, (uint32_t)k));
        ASSERT_TRUE(w.host->Send(kSessionAllPlayers, fromHost.back().data(), fromHost.back().size()));
        for (int c = 0; c < kClients && k < kFromEach; ++c)
        {
            // The 500 keeps these payloads apart from the host's: in round 0 the host's message
            // starts with byte 0, a client's with 6500 mod 256 = 100.
            fromClient[c].push_back(message(random, (uint32_t)(500 + k)));
            ASSERT_TRUE(w.clients[(size_t)c]->Send(kSessionServerPlayer, fromClient[c].back().data(),
                                                   fromClient[c].back().size()));
        }
        w.hub.Advance(1);
    }
    const std::vector<uint8_t> tooLong(kMaxSessionData + 1, 1);
    EXPECT_FALSE(w.host->Send(kSessionAllPlayers, tooLong.data(), tooLong.size()));
    const uint8_t self[] = {9, 9};
    // A host's send to itself comes back through its own Receive.
    EXPECT_TRUE(w.host->Send(kSessionServerPlayer, self, sizeof self));
    // A client's send to all reaches the host and the others, not itself.
    const uint8_t hello[] = {1, 2, 3};
    EXPECT_TRUE(w.clients[0]->Send(kSessionAllPlayers, hello, sizeof hello));

    ASSERT_TRUE(w.runUntil(
        [&]
        {
            // The two extra are the host's message to itself and the hello: 7 * 100 + 2 = 702.
            // Clients 1 to 6 wait for 300 + 1, and client 0, which sent the hello, for 300.
            if (w.dataCount(*w.host) < (size_t)kClients * kFromEach + 2) return false;
            for (int c = 1; c < kClients; ++c)
                if (w.dataCount(*w.clients[(size_t)c]) < (size_t)kFromHost + 1) return false;
            return w.dataCount(*w.clients[0]) >= (size_t)kFromHost;
        }));
    w.hub.Advance(1000); // nothing more, nothing twice
    w.drain();
    for (int c = 0; c < kClients; ++c)
    {
        const auto got = w.data(*w.clients[(size_t)c]);
        // The exact count comes first: it catches duplicates and makes the indexing below valid.
        ASSERT_EQ(got.size(), (size_t)kFromHost + (c == 0 ? 0 : 1)) << "client " << c;
        for (int k = 0; k < kFromHost; ++k)
            ASSERT_TRUE(got[(size_t)k].from == kSessionServerPlayer &&
                        got[(size_t)k].data == fromHost[(size_t)k])
                << "client " << c << " message " << k;
        if (c > 0)
        {
            // The hello was sent after all the host's messages and must come behind them, under
            // the number of the client that sent it.
            EXPECT_EQ(got.back().from, kSessionFirstClient);
        }
    }
    // One position per sender: messages of different clients may interleave in any way, but each
    // client's own must come in the order sent.
    std::vector<size_t> next(kClients, 0);
    int local = 0, hellos = 0;
    for (const SessionEvent& e : w.data(*w.host))
    {
        if (e.from == kSessionServerPlayer)
        {
            ++local;
            continue;
        }
        // The subtraction is unsigned, so a sender number below the first client wraps to a huge
        // value and fails the check before it is used as an index.
        const size_t c = e.from - kSessionFirstClient;
        ASSERT_LT(c, (size_t)kClients);
        // After a client's 100 messages only the hello may follow, and hellos, checked below,
        // allows it once in total.
        if (next[c] == (size_t)kFromEach)
        {
            EXPECT_EQ(e.data, std::vector<uint8_t>(hello, hello + 3));
            ++hellos;
            continue;
        }
        ASSERT_TRUE(e.data == fromClient[c][next[c]]) << "from client " << c << " message " << next[c];
        ++next[c];
    }
    EXPECT_EQ(local, 1);
    EXPECT_EQ(hellos, 1);
    for (int c = 0; c < kClients; ++c)
        EXPECT_EQ(next[(size_t)c], (size_t)kFromEach);
    // Once everything is delivered, the hub must not hold on to any payload.
    EXPECT_EQ(w.hub.HeldBytes(), 0u);
}

TEST(SimSession, RemovedLeavingKilledClientsAndALeavingHostAreHeardOf)
{
    SimWorld w(11, lossy());
    for (int i = 0; i < 4; ++i)
        w.join("P" + std::to_string(i));

    // Removed: the client hears it first, the host then sees it go.
    ASSERT_TRUE(w.host->RemovePlayer(2));
    ASSERT_TRUE(w.runUntil([&] { return w.notices(*w.host, SessionNotice::playerDestroyed, 2) == 1; }));
    // Checked without running the clock further, so the client's notice must have come no later
    // than the host's.
    EXPECT_EQ(w.notices(*w.clients[0], SessionNotice::playerDestroyed, 2), 1);

    // Leaving after its sends: every one arrives before the host sees it go.
    for (uint8_t k = 0; k < 50; ++k)
        ASSERT_TRUE(w.clients[1]->Send(kSessionServerPlayer, &k, 1));
    w.clients[1]->Leave();
    ASSERT_TRUE(w.runUntil([&] { return w.notices(*w.host, SessionNotice::playerDestroyed, 3) == 1; }));
    int fromLeaver = 0;
    for (const SessionEvent& e : w.data(*w.host))
        if (e.from == 3)
        {
            // The payload is the send's number, so comparing it with the running count checks
            // order and completeness together. gtest evaluates the argument once, so the increment
            // is sound here.
            EXPECT_EQ(e.data[0], (uint8_t)fromLeaver++);
        }
    EXPECT_EQ(fromLeaver, 50);

    // Killed: silent, so the host times it out within the keep-alive.
    const uint64_t killed = w.hub.Now();
    w.hub.Kill(w.clients[2]->GetPort());
    ASSERT_TRUE(w.runUntil([&] { return w.notices(*w.host, SessionNotice::playerDestroyed, 4) == 1; }));
    EXPECT_LE(w.hub.Now() - killed, kTimeoutMs + 10);
    // The lower bound matters too: a host that dropped the client early would cut off peers that
    // are merely slow.
    EXPECT_GE(w.hub.Now() - killed, kTimeoutMs);

    // The host leaving: the last client hears the session is lost.
    w.host->Leave();
    // P3 is the only client left by now. The notice concerns no single player, so it is looked up
    // under player 0.
    ASSERT_TRUE(w.runUntil([&] { return w.notices(*w.clients[3], SessionNotice::sessionLost, 0) == 1; }));
}

TEST(SimSession, ALongPartitionEndsTheSessionAndAShortOneHealsWithNothingLost)
{
    SimWorld w(29, lossy());
    SimSession& near = w.join("near");
    SimSession& far = w.join("far");
    const uint16_t host = w.host->GetPort();

    // Short: what was sent during the cut arrives after the heal, in order.
    w.hub.SetPartition(host, near.GetPort(), true);
    for (uint8_t k = 0; k < 20; ++k)
    {
        // The address of k is the same in every round, so the values arrive correctly only if Send
        // takes the bytes before it returns.
        ASSERT_TRUE(w.host->Send(near.GetLocalPlayer(), &k, 1));
        // The cut lasts 20 * 50 = 1000 ms, half the time-out.
        w.hub.Advance(50);
    }
    w.hub.SetPartition(host, near.GetPort(), false);
    ASSERT_TRUE(w.runUntil([&] { return w.dataCount(near) == 20; }));
    for (uint8_t k = 0; k < 20; ++k)
        EXPECT_EQ(w.data(near)[k].data[0], k);
    EXPECT_EQ(w.notices(near, SessionNotice::sessionLost, 0), 0);
    EXPECT_EQ(w.notices(*w.host, SessionNotice::playerDestroyed, near.GetLocalPlayer()), 0);

    // Long: both sides let go, and what was on its way never arrives.
    w.hub.SetPartition(host, far.GetPort(), true);
    const uint8_t late[] = {7};
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(w.host->Send(far.GetLocalPlayer(), late, 1));
    // The bound leaves 500 ms beyond the time-out for both ends to notice, each on its own, as
    // nothing passes between them.
    ASSERT_TRUE(w.runUntil(
        [&]
        {
            return w.notices(*w.host, SessionNotice::playerDestroyed, far.GetLocalPlayer()) == 1 &&
                   w.notices(far, SessionNotice::sessionLost, 0) == 1;
        },
        kTimeoutMs + 500));
    // got keeps everything since the join, so an empty list means that none of the three messages
    // came through.
    EXPECT_TRUE(w.data(far).empty());
    EXPECT_EQ(w.notices(near, SessionNotice::sessionLost, 0), 0);
}

TEST(SimSession, QueuedSendsAreCountedAndACancelReportsEachOne)
{
    SimFaults slow;
    // Equal bounds make every delay exactly 100 ms. The clock stands still from the sends to the
    // cancel, so no delivery can free the window in between and the counts are exact.
    slow.delayMinMs = slow.delayMaxMs = 100;
    SimWorld w(3, slow);
    SimSession& client = w.join("P0");
    // Beyond the window, sends wait in the layer's own queue.
    const std::vector<uint8_t> big(kMaxSessionData, 5);
    constexpr int kSends = 10;
    for (int i = 0; i < kSends; ++i)
        ASSERT_TRUE(w.host->Send(client.GetLocalPlayer(), big.data(), big.size()));
    // Sends under way count as pending just like those still queued.
    EXPECT_EQ(w.host->GetPendingSends(), (size_t)kSends);
    const uint32_t last = w.host->LastSendId();
    w.host->CancelPending();
    // The window's worth is on its way and cannot be taken back; the rest is cancelled.
    const size_t inFlight = SessionCore::kSendWindow / big.size();
    EXPECT_EQ(w.host->GetPendingSends(), inFlight);
    w.drain();
    std::vector<uint32_t> cancelled;
    for (const SessionEvent& e : w.got[w.host.get()])
        if (e.from == kSessionSystemPlayer && e.notice == SessionNotice::sendFailed)
        {
            EXPECT_EQ(e.failure, SessionSendFailure::cancelled);
            EXPECT_EQ(e.player, client.GetLocalPlayer());
            cancelled.push_back(e.messageId);
        }
    ASSERT_EQ(cancelled.size(), kSends - inFlight);
    // The oldest sends went out first, so the newest is among the cancelled ones, and the reports
    // come in sending order.
    EXPECT_EQ(cancelled.back(), last);
    ASSERT_TRUE(w.runUntil([&] { return w.dataCount(client) == inFlight; }));
    EXPECT_EQ(w.host->GetPendingSends(), 0u);
    EXPECT_GT(w.host->GetCaps().latencyMs, 0u);
}

TEST(SimSession, AnEnumerationListsTheSessionAndOneWhereNothingListensAnswersNothing)
{
    SimWorld w(5, lossy());
    w.join("P0");
    SessionDescription d = w.host->GetDescription();
    d.newPlayersDisabled = true;
    w.host->SetDescription(d);

    SimSession seeker(w.hub, settings());
    // A datagram may be lost: ask again until one answer comes, a few times at most.
    bool answered = false;
    for (int i = 0; i < 5 && !answered; ++i)
    {
        ASSERT_TRUE(seeker.StartEnumeration(w.address()));
        // A question and its answer take at most 2 * 150 = 300 ms, so each attempt has time to
        // finish before the next.
        w.hub.Advance(400);
        answered = !seeker.GetSessions().empty();
    }
    ASSERT_TRUE(answered);
    const SessionDescription s = seeker.GetSessions().front();
    EXPECT_EQ(s.name, "Velmarch test");
    EXPECT_EQ(s.instance, kInstance);
    EXPECT_EQ(s.currentPlayers, 2u);
    EXPECT_EQ(s.maxPlayers, (uint32_t)kClients + 1);
    EXPECT_EQ(s.userWords[0], 29u);
    EXPECT_TRUE(s.newPlayersDisabled);
    EXPECT_EQ(s.version, "1.0.0.29");

    // Asked again every 5 ms, far more often than the answers take, it is still listed.
    SimSession eager(w.hub, settings());
    // An answer takes 100 to 300 ms, while 20 to 60 further questions go out. A new question must
    // therefore not discard the answers to earlier ones, or the list would stay empty.
    for (int t = 0; t < 200 && eager.GetSessions().empty(); ++t)
    {
        ASSERT_TRUE(eager.StartEnumeration(w.address()));
        w.hub.Advance(5);
    }
    // Several answers from the same session still make one entry.
    EXPECT_EQ(eager.GetSessions().size(), 1u);

    ASSERT_TRUE(seeker.StartEnumeration("127.0.0.1:9"));
    w.hub.Advance(1000);
    // This seeker had a session listed before, so the empty list also shows that old results are
    // not kept for a new address.
    EXPECT_TRUE(seeker.GetSessions().empty());
    // No address and none in the settings: nowhere to ask, never a broadcast.
    EXPECT_FALSE(seeker.StartEnumeration(""));
}

TEST(SimSession, TheSimulatorIsAProviderOnlyWithAHub)
{
    ASSERT_EQ(listSessionProviders(nullptr).size(), 1u);
    EXPECT_EQ(listSessionProviders(nullptr)[0].provider, SessionProvider::tcpip);
    EXPECT_EQ(createSession(SessionProvider::simulator, settings(), nullptr), nullptr);

    // Declared before the sessions, so that it is destroyed after them.
    SimHub hub(1);
    const auto providers = listSessionProviders(&hub);
    ASSERT_EQ(providers.size(), 2u);
    EXPECT_EQ(providers[1].provider, SessionProvider::simulator);
    auto host = createSession(SessionProvider::simulator, settings(), &hub);
    auto client = createSession(SessionProvider::simulator, settings(), &hub);
    SessionDescription d;
    d.instance = kInstance;
    ASSERT_TRUE(host->Host(d, "Host"));
    EXPECT_EQ(client->Join("127.0.0.1:" + std::to_string(host->GetPort()), kInstance, "P0", nullptr),
              SessionJoin::joined);
    // Only this machine is on the hub.
    auto elsewhere = createSession(SessionProvider::simulator, settings(), &hub);
    // The port is the right one, so the failure shows that the address is looked at as well.
    EXPECT_EQ(elsewhere->Join("10.0.0.1:" + std::to_string(host->GetPort()), kInstance, "P1", nullptr),
              SessionJoin::failed);
}

TEST(SimSession, TheSameSeedPlaysTheSameTraffic)
{
    // Each run builds a world of its own, so two runs have nothing in common but the seed.
    auto run = [](uint64_t seed)
    {
        SimWorld w(seed, lossy());
        w.join("P0");
        w.join("P1");
        std::vector<uint64_t> arrivals;
        for (uint8_t k = 0; k < 40; ++k)
            w.host->Send(kSessionAllPlayers, &k, 1);
        for (int t = 0; t < 3000; ++t)
        {
            w.hub.Advance(1);
            // Reads the queue directly instead of through drain(), because the time of arrival is
            // what is compared. The times count from the hub's start, so the joins must replay
            // identically too.
            for (SessionEvent e; w.clients[1]->Receive(e);)
                arrivals.push_back(w.hub.Now());
        }
        return arrivals;
    };
    const auto a = run(41), b = run(41), c = run(42);
    EXPECT_EQ(a.size(), 40u);
    EXPECT_EQ(a, b);
    // Without this, a simulator that ignored its seed would pass.
    EXPECT_NE(a, c);
}

} // namespace
