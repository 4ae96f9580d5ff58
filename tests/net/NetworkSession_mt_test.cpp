// A host and seven clients over ENet on 127.0.0.1, each machine's interface pumped by a thread of
// its own as its network thread would: they connect, list the host's session, join in order and
// are admitted, the game starts, a removed client plays on alone, and when the host leaves every
// client does. Every wait is bounded.
#include "net/NetworkIFace.h"

#include "app/shell/VaspApp.h"
#include "companies/Player.h"
#include "companies/PlayerArray.h"
#include "companies/PlayerData.h"
#include "engine/ActionQueue.h"
#include "engine/Game.h"
#include "lib/ByteOrder.h"
#include "lib/Logger.h"
#include "lib/MessageIds.h"
#include "lib/Packet.h"
#include "platform/Clock.h"
#include "platform/EnetSession.h"
#include "tests/support/CaptureLogger.h"
#include "tests/support/ExtraMachine.h"
#include "tests/support/NetworkOf.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{

constexpr int kMachines = 8; // the host and seven clients

struct Posted
{
    int id = 0;
    int player = 0;
    std::vector<uint8_t> payload;
};

int32_t valueOf(const Posted& p)
{
    return p.payload.size() >= 4 ? (int32_t)GetLE32(p.payload.data()) : 0;
}

class NetworkSession : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Before the threads: they log through it.
        m_log = std::make_unique<ScopedCaptureLogger>();
        (*m_log)->setCategoryCount(LOGCAT_COUNT);
        (*m_log)->defineCategory(LOGCAT_Network, "Network", LOG_INFO);
        for (int m = 1; m < kMachines; ++m)
            m_extra.push_back(std::make_unique<ExtraMachine>(m));
        for (int m = 0; m < kMachines; ++m)
        {
            MachineScope scope(m);
            NetworkSettings s;
            s.port = 0;
            s.bindAddress = "127.0.0.1";
            s.peerTimeoutMs = 1500;
            s.joinTimeoutMs = 3000;
            s.leaveFlushMs = 1000;
            NetworkIFace::Instance()->Configure(s);
        }
        for (int m = 0; m < kMachines; ++m)
            m_pumps.emplace_back(
                [this, m]
                {
                    MachineScope scope(m);
                    while (!m_stop.load())
                    {
                        NetworkIFace::Instance()->Pump();
                        collect(m);
                        platform::sleepMs(1);
                    }
                });
    }
    void TearDown() override
    {
        m_stop = true;
        for (std::thread& t : m_pumps)
            t.join();
        for (int m = 0; m < kMachines; ++m)
        {
            MachineScope scope(m);
            NetworkIFace::DestroyInstance();
        }
        m_extra.clear();
        GetGame().GetPlayerArray().RemoveAll();
        m_log.reset();
    }

    // What the machine's queues received, taken out on its pump thread.
    void collect(int m)
    {
        H_CVaspApp& app = GetApp();
        std::lock_guard hold(m_lock);
        auto take = [](CPacketQueue& queue, std::vector<Posted>& into)
        {
            for (CPacket* p; (p = queue.Pop()) != nullptr;)
            {
                Posted posted;
                posted.id = p->GetType();
                posted.player = p->GetPlayer();
                const PacketHeader h = PacketHeader::Read(p->GetBlock());
                posted.payload.assign(p->GetBlock() + kPacketHeaderSize, p->GetBlock() + h.size);
                into.push_back(std::move(posted));
                delete p;
            }
        };
        take(app.GetRequestQueue(), m_requests[m]);
        take(app.GetActionQueue(), m_actions[m]);
        take(app.GetUIUpdateQueue(), m_updates[m]);
        while (CPacket* p = app.GetAIQueue().Pop())
            delete p;
    }

    std::vector<Posted> all(std::vector<Posted>* lists, int m)
    {
        std::lock_guard hold(m_lock);
        return lists[m];
    }
    std::vector<Posted> of(std::vector<Posted>* lists, int m, int id)
    {
        std::vector<Posted> out;
        for (Posted& p : all(lists, m))
            if (p.id == id) out.push_back(p);
        return out;
    }

    static bool waitFor(const std::function<bool()>& test, int boundMs = 10000)
    {
        const uint64_t deadline = platform::monotonicMs64() + (uint64_t)boundMs;
        while (platform::monotonicMs64() < deadline)
        {
            if (test()) return true;
            platform::sleepMs(2);
        }
        return test();
    }

    std::unique_ptr<ScopedCaptureLogger> m_log;
    std::vector<std::unique_ptr<ExtraMachine>> m_extra;
    std::vector<std::thread> m_pumps;
    std::atomic<bool> m_stop{false};
    std::mutex m_lock;
    std::vector<Posted> m_requests[kMachines], m_actions[kMachines], m_updates[kMachines];
};

TEST_F(NetworkSession, AHostAndSevenClientsMeetPlayAndPart)
{
    // The host.
    Packet connectHost(32);
    connectHost.putWord(NET_CONNECT_TCPIP_ANY);
    connectHost.putString("");
    PostToNetwork(0, NETWORK_CMD_CONNECT, connectHost);
    Packet hostSession(64);
    hostSession.putString("Velmarch over ENet");
    hostSession.putString("Host");
    hostSession.putWord(8);
    PostToNetwork(0, NETWORK_CMD_HOSTSESSION, hostSession);
    // The notice is taken in after the pump that set the state.
    ASSERT_TRUE(waitFor([&] { return !of(m_updates, 0, UPDATE_SESSION_HOSTED).empty(); }));
    ASSERT_EQ(NetworkOf(0).GetState(), NETWORK_IN_SESSION);
    const std::string own = NetworkOf(0).GetOwnAddressText();
    EXPECT_FALSE(own.empty());
    const std::string address = "127.0.0.1:" + std::to_string(NetworkOf(0).GetSessionLayer()->GetPort());

    // The clients connect towards it and list its session.
    for (int m = 1; m < kMachines; ++m)
    {
        Packet connect(32);
        connect.putWord(NET_CONNECT_TCPIP);
        connect.putString(address);
        PostToNetwork(m, NETWORK_CMD_CONNECT, connect);
    }
    std::vector<uint8_t> record;
    for (int m = 1; m < kMachines; ++m)
        ASSERT_TRUE(waitFor(
            [&]
            {
                for (const Posted& p : of(m_updates, m, UPDATE_SESSIONLIST))
                    if (p.payload.size() == 8 + 361 && GetLE32(p.payload.data() + 4) == 1)
                    {
                        record.assign(p.payload.begin() + 8, p.payload.end());
                        return true;
                    }
                return false;
            }))
            << "machine " << m;
    std::vector<uint8_t> expected(361, 0);
    std::memcpy(expected.data(), "Velmarch over ENet", 18);
    PutLE32(expected.data() + 64, 8);
    PutLE32(expected.data() + 68, 1);
    std::memcpy(expected.data() + 72, record.data() + 72, 16); // the host's random instance
    PutLE32(expected.data() + 344, 1);
    PutLE32(expected.data() + 356, 29);
    EXPECT_EQ(record, expected);
    platform::SessionGuid instance{};
    std::memcpy(instance.data(), record.data() + 72, 16);

    // They join in order and are admitted.
    for (int m = 1; m < kMachines; ++m)
    {
        Packet join(64);
        join.putData(instance.data(), 16);
        join.putString("Client " + std::to_string(m));
        PostToNetwork(m, NETWORK_CMD_JOINSESSION, join);
        ASSERT_TRUE(waitFor([&] { return NetworkOf(m).GetState() == NETWORK_IN_SESSION; }))
            << "machine " << m;
    }
    ASSERT_TRUE(waitFor([&] { return of(m_requests, 0, COMMAND_CREATEPLAYER).size() == kMachines - 1; }));
    const std::vector<Posted> created = of(m_requests, 0, COMMAND_CREATEPLAYER);
    for (int m = 1; m < kMachines; ++m)
    {
        PlayerData data;
        data.Read(created[(size_t)m - 1].payload.data());
        EXPECT_STREQ(data.name, ("Client " + std::to_string(m)).c_str());
        EXPECT_EQ(data.networkId, m + 1);
    }

    // Full: a ninth joiner is refused.
    {
        platform::SessionSettings s;
        s.application = NetworkIFace::kApplicationGuid;
        s.version = "1.0.0.29";
        platform::EnetSession ninth(s);
        platform::SessionRefusal reason = platform::SessionRefusal::instance;
        EXPECT_EQ(ninth.Join(address, instance, "Ninth", &reason), platform::SessionJoin::refused);
        EXPECT_EQ(reason, platform::SessionRefusal::full);
    }

    // The game starts; the maximum is rewritten.
    Packet none(8);
    PostToNetwork(0, NETWORK_CMD_ENTERGAME, none);
    Packet max(8);
    max.putLong(6);
    PostToNetwork(0, NETWORK_CMD_SET_MAXPLAYERS, max);
    ASSERT_TRUE(waitFor([&] { return NetworkOf(0).GetState() == NETWORK_GAME_RUNNING; }));

    // An admission from a client is not the client's to send: the host drops it with a line.
    {
        Packet accepted(8);
        accepted.putWord(9);
        PostToNetwork(1, NETWORK_CMD_SEND, accepted);
        EXPECT_TRUE(waitFor([&] { return (*m_log)->contains("only the host sends it"); }));
    }

    // A client the host removes plays on alone, and the host's engine is asked to remove its
    // company (company 1 here).
    {
        MachineScope scope(0);
        std::unique_lock writing(GetGame().GetSimulationLock());
        CPlayerArray& players = GetGame().GetPlayerArray();
        players.Initialize(kPlayerSlotCount, 16, 16);
        for (int32_t id : {-1, kMachines})
            if (CPlayer* company = players.AddNewPlayer()) company->SetNetworkId(id);
    }
    Packet remove(8);
    remove.putLong(kMachines);
    PostToNetwork(0, NETWORK_CMD_DESTROY_PLAYER, remove);
    ASSERT_TRUE(
        waitFor([&] { return !of(m_actions, kMachines - 1, COMMAND_CONVERT_TO_SINGLE_PLAYER).empty(); }));
    EXPECT_EQ(valueOf(of(m_actions, kMachines - 1, COMMAND_CONVERT_TO_SINGLE_PLAYER)[0]), 1);
    ASSERT_TRUE(waitFor([&] { return !of(m_requests, 0, COMMAND_DESTROYPLAYER).empty(); }));
    EXPECT_EQ(of(m_requests, 0, COMMAND_DESTROYPLAYER)[0].player, 1);

    // The host leaves, within its bound; every client converts to a single-player game.
    const uint64_t start = platform::monotonicMs64();
    Packet leave(8);
    leave.putBool(true);
    PostToNetwork(0, NETWORK_CMD_LEAVESESSION, leave);
    ASSERT_TRUE(waitFor([&] { return NetworkOf(0).GetState() == NETWORK_NONE; }));
    EXPECT_LT(platform::monotonicMs64() - start, 3000u);
    // The request is taken in after the pump that ended the session.
    EXPECT_TRUE(waitFor([&] { return !of(m_requests, 0, COMMAND_NETWORK_ENDED).empty(); }));
    for (int m = 1; m < kMachines - 1; ++m)
    {
        ASSERT_TRUE(waitFor([&] { return !of(m_actions, m, COMMAND_CONVERT_TO_SINGLE_PLAYER).empty(); }))
            << "machine " << m;
        EXPECT_EQ(valueOf(of(m_actions, m, COMMAND_CONVERT_TO_SINGLE_PLAYER)[0]), 0);
    }
}

} // namespace
