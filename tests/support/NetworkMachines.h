// The machines of one session over the simulator, for the network interface's tests: machine 0
// and further ones, each with its interface, pumped by the test thread in turn on the hub's
// clock; what each machine's request queue, action queue and update broadcaster received is
// gathered per machine.
#pragma once

#include "app/shell/VaspApp.h"
#include "companies/Player.h"
#include "companies/PlayerArray.h"
#include "engine/ActionQueue.h"
#include "engine/Game.h"
#include "engine/UpdateBroadcaster.h"
#include "lib/ByteOrder.h"
#include "lib/Logger.h"
#include "lib/MessageIds.h"
#include "lib/Packet.h"
#include "net/NetworkIFace.h"
#include "platform/Session.h"
#include "platform/SimSession.h"
#include "tests/support/CaptureLogger.h"
#include "tests/support/ExtraMachine.h"
#include "tests/support/NetworkOf.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

inline constexpr uint16_t kPort = 47000;

struct Posted
{
    int id = 0;
    int player = 0;
    std::vector<uint8_t> payload;
};

// Everything a queue holds, taken out.
inline std::vector<Posted> drain(CPacketQueue& queue)
{
    std::vector<Posted> out;
    for (CPacket* p; (p = queue.Pop()) != nullptr;)
    {
        Posted posted;
        posted.id = p->GetType();
        posted.player = p->GetPlayer();
        const uint8_t* block = p->GetBlock();
        if (block)
        {
            const PacketHeader h = PacketHeader::Read(block);
            posted.payload.assign(block + kPacketHeaderSize, block + h.size);
        }
        out.push_back(std::move(posted));
        delete p;
    }
    return out;
}

inline int32_t valueOf(const Posted& p)
{
    return p.payload.size() >= 4 ? (int32_t)GetLE32(p.payload.data()) : 0;
}

// The network's category heard at every level.
inline void hearNetwork(ScopedCaptureLogger& log)
{
    log->setCategoryCount(LOGCAT_COUNT);
    log->defineCategory(LOGCAT_Network, "Network", LOG_INFO);
}

inline const Posted* find(const std::vector<Posted>& list, int id)
{
    for (const Posted& p : list)
        if (p.id == id) return &p;
    return nullptr;
}

// The machines of one session: machine 0 and the further ones, each with its interface on the
// simulator; what their queues received is gathered per machine.
template <int kCount> class SessionMachines : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (int m = 1; m < kMachines; ++m)
            m_extra.push_back(std::make_unique<ExtraMachine>(m));
        for (int m = 0; m < kMachines; ++m)
            configure(m, true);
    }
    void TearDown() override
    {
        for (int m = 0; m < kMachines; ++m)
        {
            MachineScope scope(m);
            NetworkIFace::DestroyInstance();
            drainAll(m);
        }
        m_extra.clear();
        GetGame().GetPlayerArray().RemoveAll();
    }

    // The host's companies as its engine made them: company i of the machine with session id
    // ids[i] (-1: none, as the host's own).
    static void addCompanies(const std::vector<int32_t>& ids)
    {
        MachineScope scope(0);
        CPlayerArray& players = GetGame().GetPlayerArray();
        players.Initialize(kPlayerSlotCount, 16, 16);
        for (size_t c = 0; c < ids.size(); ++c)
        {
            CPlayer* company = players.AddNewPlayer();
            ASSERT_NE(company, nullptr);
            company->SetName(("Company " + std::to_string(c)).c_str());
            company->SetNetworkId(ids[c]);
        }
    }

    static constexpr int kMachines = kCount;

    void configure(int m, bool simulator)
    {
        MachineScope scope(m);
        NetworkSettings s;
        s.simulator = simulator;
        s.port = kPort;
        s.peerTimeoutMs = 2000;
        s.joinTimeoutMs = 3000;
        s.leaveFlushMs = 1000;
        NetworkIFace::Instance()->Configure(s);
    }

    void connect(int m, int kind, const std::string& address = std::string())
    {
        Packet p(64);
        p.putWord((int16_t)kind);
        p.putString(address);
        PostToNetwork(m, NETWORK_CMD_CONNECT, p);
        pump(m);
    }
    void host(int m, const std::string& name, int players)
    {
        Packet p(64);
        p.putString(name);
        p.putString("Host player");
        p.putWord((int16_t)players);
        PostToNetwork(m, NETWORK_CMD_HOSTSESSION, p);
        pump(m);
    }
    void join(int m, const platform::SessionGuid& instance, const std::string& name)
    {
        Packet p(64);
        p.putData(instance.data(), (int)instance.size());
        p.putString(name);
        PostToNetwork(m, NETWORK_CMD_JOINSESSION, p);
        pump(m);
    }

    void pump(int m)
    {
        MachineScope scope(m);
        NetworkIFace::Instance()->Pump();
        drainAll(m);
    }
    void drainAll(int m)
    {
        MachineScope scope(m);
        H_CVaspApp& app = GetApp();
        for (Posted& p : drain(app.GetRequestQueue()))
            requests[m].push_back(std::move(p));
        for (Posted& p : drain(app.GetActionQueue()))
            actions[m].push_back(std::move(p));
        drain(app.GetAIQueue());
        for (Posted& p : drain(app.GetUIUpdateQueue()))
            updates[m].push_back(std::move(p));
    }
    platform::SimHub& hub() { return *NetworkIFace::GetSimulatorHub(); }
    // Moves the hub's clock and pumps every machine, until the test holds or the bound passes.
    bool run(const std::function<bool()>& test, uint32_t boundMs = 10000)
    {
        for (uint32_t t = 0; t < boundMs; ++t)
        {
            hub().Advance(1);
            for (int m = 0; m < kMachines; ++m)
                pump(m);
            if (test()) return true;
        }
        return false;
    }

    // Machine 0 hosts; the others connect and see its session.
    platform::SessionGuid hostAndList(int players = 8)
    {
        connect(0, NET_CONNECT_SIMULATOR);
        host(0, "Velmarch test", players);
        EXPECT_EQ(NetworkOf(0).GetState(), NETWORK_IN_SESSION);
        const platform::SessionGuid instance = NetworkOf(0).GetSessionLayer()->GetDescription().instance;
        for (int m = 1; m < kMachines; ++m)
            connect(m, NET_CONNECT_SIMULATOR);
        EXPECT_TRUE(run(
            [&]
            {
                for (int m = 1; m < kMachines; ++m)
                    if (NetworkOf(m).GetSessions().getCount() == 0) return false;
                return true;
            }));
        return instance;
    }

    std::vector<std::unique_ptr<ExtraMachine>> m_extra;
    std::vector<Posted> requests[kMachines], actions[kMachines], updates[kMachines];
};

// A host and three clients.
using NetworkMachines = SessionMachines<4>;
