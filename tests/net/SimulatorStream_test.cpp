// A host and seven clients over the simulator with 10 % loss and 50 to 150 ms of delay carry a
// long stream of actions, written as the host's engine writes them, while one client is killed
// midway: every other client must receive the whole stream once and in order, the killed one a
// prefix of it, and the host's engine must be asked to remove the killed player. The machines
// are pumped by this thread on the hub's clock, so the run is virtual time and repeatable.
#include "engine/EngineThread.h"
#include "lib/Machine.h"
#include "tests/support/NetworkMachines.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{

constexpr int kActions = 20000;
constexpr int kActionsPerMs = 20;
constexpr int kVictim = 4;
const int kActionIds[] = {COMMAND_BUILD_TRACK, COMMAND_SET_DIVIDEND_RATE, COMMAND_BUILD_TRACK + 3};

// Action i: its index in the first four bytes, then a tail of 0 to 28 bytes, so sizes vary.
Posted actionOf(int i)
{
    Posted a;
    a.id = kActionIds[i % 3];
    a.player = 1 + i % 8;
    a.payload.resize(4 + (size_t)(i % 29));
    PutLE32(a.payload.data(), (uint32_t)i);
    for (size_t k = 4; k < a.payload.size(); ++k)
        a.payload[k] = (uint8_t)(i * 7 + (int)k);
    return a;
}

// The first place where got differs from the stream's beginning; -1 when it is a prefix of it.
int firstDifference(const std::vector<Posted>& got, const std::vector<Posted>& stream)
{
    if (got.size() > stream.size()) return (int)stream.size();
    for (size_t i = 0; i < got.size(); ++i)
        if (got[i].id != stream[i].id || got[i].player != stream[i].player ||
            got[i].payload != stream[i].payload)
            return (int)i;
    return -1;
}

class SimulatorStream : public SessionMachines<kMaxMachines>
{
protected:
    void command(int m, int id, Packet& packet, uint32_t extra = 0)
    {
        PostToNetwork(m, id, packet, extra);
        this->pump(m);
    }
    void step()
    {
        hub().Advance(1);
        for (int m = 0; m < kMachines; ++m)
            pump(m);
    }

    // The action as the host's engine sends it to every client.
    void postAction(const Posted& a)
    {
        CPacketQueue scratch;
        ASSERT_TRUE(scratch.PostNew(a.payload.data(), (int)a.payload.size(), a.id, a.player, 0));
        CPacket* request = scratch.Pop();
        Packet packet(1024);
        packet.putWord((int16_t)NETMSG_ACTION);
        Engine_BroadcastRequest(packet, request);
        PostToNetwork(0, NETWORK_CMD_SEND, packet, 0);
        delete request;
    }

    // Machine 0 hosts a running game that the others have found and joined over a link with these
    // faults.
    void startGame(const platform::SimFaults& faults)
    {
        hub().SetFaults(faults);
        Packet simulator(64);
        simulator.putWord((int16_t)NET_CONNECT_SIMULATOR);
        simulator.putString("");
        for (int m = 0; m < kMachines; ++m)
            command(m, NETWORK_CMD_CONNECT, simulator);
        Packet session(64);
        session.putString("Stream");
        session.putString("Host player");
        session.putWord((int16_t)kMachines);
        command(0, NETWORK_CMD_HOSTSESSION, session);
        ASSERT_EQ(NetworkOf(0).GetState(), NETWORK_IN_SESSION);
        const platform::SessionGuid instance = NetworkOf(0).GetSessionLayer()->GetDescription().instance;
        ASSERT_TRUE(run(
            [&]
            {
                for (int m = 1; m < kMachines; ++m)
                    if (NetworkOf(m).GetSessions().getCount() == 0) return false;
                return true;
            },
            10000));
        for (int m = 1; m < kMachines; ++m)
        {
            Packet join(64);
            join.putData(instance.data(), (int)instance.size());
            join.putString("Client " + std::to_string(m));
            command(m, NETWORK_CMD_JOINSESSION, join);
        }
        ASSERT_TRUE(run(
            [&]
            {
                for (int m = 1; m < kMachines; ++m)
                    if (NetworkOf(m).GetState() != NETWORK_IN_SESSION) return false;
                return true;
            },
            10000));
        Packet none(8);
        command(0, NETWORK_CMD_ENTERGAME, none);
        ASSERT_EQ(NetworkOf(0).GetState(), NETWORK_GAME_RUNNING);
        ASSERT_EQ(NetworkOf(0).GetPeers().getCount(), kMachines);
    }
};

TEST_F(SimulatorStream, EveryClientLeftGetsTheWholeStreamInOrder)
{
    platform::SimFaults lossy;
    lossy.loss = 0.10;
    lossy.delayMinMs = 50;
    lossy.delayMaxMs = 150;
    startGame(lossy);
    if (HasFatalFailure()) return;
    for (int m = 0; m < kMachines; ++m)
    {
        requests[m].clear();
        actions[m].clear();
    }
    // Company m is machine m's.
    std::vector<int32_t> companies{-1};
    for (int m = 1; m < kMachines; ++m)
        companies.push_back((int32_t)NetworkOf(m).GetLocalPlayerId());
    addCompanies(companies);

    std::vector<Posted> stream;
    stream.reserve(kActions);
    for (int i = 0; i < kActions; ++i)
    {
        stream.push_back(actionOf(i));
        postAction(stream.back());
        if (i == kActions / 2) hub().Kill(NetworkOf(kVictim).GetSessionLayer()->GetPort());
        if ((i + 1) % kActionsPerMs == 0) step();
    }
    const bool done = run(
        [&]
        {
            for (int m = 1; m < kMachines; ++m)
                if (m != kVictim && actions[m].size() < stream.size()) return false;
            return find(requests[0], COMMAND_DESTROYPLAYER) != nullptr;
        },
        20000);
    for (int m = 1; m < kMachines; ++m)
    {
        SCOPED_TRACE("machine " + std::to_string(m));
        EXPECT_EQ(firstDifference(actions[m], stream), -1);
        if (m == kVictim)
        {
            EXPECT_LT(actions[m].size(), stream.size());
        }
        else
        {
            EXPECT_EQ(actions[m].size(), stream.size());
        }
    }
    ASSERT_TRUE(done);
    EXPECT_TRUE(actions[0].empty()) << "a send to all leaves out the sender";
    int destroyed = 0;
    for (const Posted& p : requests[0])
        if (p.id == COMMAND_DESTROYPLAYER)
        {
            ++destroyed;
            EXPECT_EQ(p.player, kVictim);
        }
    EXPECT_EQ(destroyed, 1);
    EXPECT_EQ(NetworkOf(0).GetPeers().getCount(), kMachines - 1);
}

} // namespace
