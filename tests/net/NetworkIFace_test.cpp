// The network interface as a state machine over the simulator, on the hub's clock: each machine
// of the process has its interface, pumped by this thread in turn; what the interfaces post goes
// to the machines' own request queues, action queues and update broadcasters, which the tests
// read back.
#include "net/NetworkIFace.h"

#include "app/shell/VaspApp.h"
#include "companies/PlayerData.h"
#include "engine/ActionQueue.h"
#include "engine/UpdateBroadcaster.h"
#include "lib/ByteOrder.h"
#include "lib/Logger.h"
#include "lib/MessageIds.h"
#include "lib/Packet.h"
#include "platform/Session.h"
#include "platform/SimSession.h"
#include "tests/support/CaptureLogger.h"
#include "tests/support/ExtraMachine.h"
#include "tests/support/HandClock.h"
#include "tests/support/NetworkMachines.h"
#include "tests/support/NetworkOf.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{

TEST_F(NetworkMachines, ProvidersConnectAndTheSessionList)
{
    EXPECT_EQ(NetworkOf(0).GetProviderFlags(), 7u);
    configure(1, false);
    EXPECT_EQ(NetworkOf(1).GetProviderFlags(), 3u);
    EXPECT_EQ(NetworkOf(1).GetConnections().getCount(), 1);

    // "dpsimtest" takes the simulator when there is one, and is a host name when there is not.
    {
        ScopedCaptureLogger log;
        hearNetwork(log);
        connect(2, NET_CONNECT_TCPIP, "DPSIMTEST");
        EXPECT_TRUE(log->contains("Using dpsim instead of TCPIP"));
        EXPECT_EQ(NetworkOf(2).GetState(), NETWORK_CONNECTED);
        EXPECT_EQ(NetworkOf(2).GetRefreshCountdown(), 4); // five passes, this one the first
    }
    {
        ScopedCaptureLogger log;
        hearNetwork(log);
        connect(1, NET_CONNECT_TCPIP, "dpsimtest");
        EXPECT_FALSE(log->contains("Using dpsim instead of TCPIP"));
        EXPECT_EQ(NetworkOf(1).GetState(), NETWORK_CONNECTED);
    }
    const Posted* connected = find(updates[1], UPDATE_NETWORK_CONNECTED);
    ASSERT_NE(connected, nullptr);
    EXPECT_EQ(valueOf(*connected), 1);

    // A CONNECT outside state 0 answers 0 and changes nothing.
    updates[1].clear();
    connect(1, NET_CONNECT_SIMULATOR);
    connected = find(updates[1], UPDATE_NETWORK_CONNECTED);
    ASSERT_NE(connected, nullptr);
    EXPECT_EQ(valueOf(*connected), 0);
    EXPECT_EQ(NetworkOf(1).GetConnectionKind(), NET_CONNECT_TCPIP);

    // Disconnecting: state 0, the engine hears the network ended, the screens that it is gone.
    connect(1, NET_CONNECT_NONE);
    EXPECT_EQ(NetworkOf(1).GetState(), NETWORK_NONE);
    EXPECT_FALSE(NetworkOf(1).HasSession());
    EXPECT_NE(find(requests[1], COMMAND_NETWORK_ENDED), nullptr);
    EXPECT_NE(find(updates[1], UPDATE_NETWORK_DISCONNECTED), nullptr);
}

TEST_F(NetworkMachines, AJoinOfASessionNotListedFailsWith304WithoutAsking)
{
    connect(1, NET_CONNECT_SIMULATOR);
    ScopedCaptureLogger log;
    hearNetwork(log);
    join(1, platform::SessionGuid{9, 9, 9}, "Nobody");
    EXPECT_TRUE(log->contains("Did not find session with matching GUID"));
    const Posted* failed = find(actions[1], COMMAND_JOIN_FAILED);
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(valueOf(*failed), 304);
    EXPECT_EQ(NetworkOf(1).GetState(), NETWORK_CONNECTED);
    EXPECT_NE(find(updates[1], UPDATE_SESSIONLIST), nullptr); // a fresh list follows
}

TEST_F(NetworkMachines, HostListJoinAdmitEnterAndLeave)
{
    const platform::SessionGuid instance = hostAndList(8);
    EXPECT_NE(find(updates[0], UPDATE_SESSION_HOSTED), nullptr);
    EXPECT_EQ(NetworkOf(0).GetOwnAddressText(), "127.0.0.1");
    EXPECT_EQ(NetworkOf(0).GetLocalPlayerId(), 1u);
    EXPECT_TRUE(NetworkOf(0).IsHost());
    // Once a session is known, the list is refreshed every 500 passes.
    EXPECT_TRUE(run([&] { return NetworkOf(1).GetRefreshCountdown() > 490; }, 10));

    // The client's record of the host's session, as the joining screens read it.
    const Posted* list = nullptr;
    for (const Posted& p : updates[1])
        if (p.id == UPDATE_SESSIONLIST && p.payload.size() >= 8 && GetLE32(p.payload.data() + 4) == 1)
            list = &p;
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->payload.size(), 8u + 361u);
    EXPECT_EQ(list->player, -1);
    EXPECT_EQ(GetLE32(list->payload.data()), (uint32_t)NET_CONNECT_SIMULATOR);
    std::vector<uint8_t> record(361, 0);
    const char name[] = "Velmarch test";
    std::memcpy(record.data(), name, sizeof name - 1);
    PutLE32(record.data() + 64, 8);
    PutLE32(record.data() + 68, 1);
    std::memcpy(record.data() + 72, instance.data(), 16);
    PutLE32(record.data() + 344, 1);
    PutLE32(record.data() + 348, 0);
    PutLE32(record.data() + 352, 0);
    PutLE32(record.data() + 356, 29);
    EXPECT_EQ(std::vector<uint8_t>(list->payload.begin() + 8, list->payload.end()), record);

    // Joining: awaiting admission, then admitted; the host's engine is asked for each player.
    for (int m = 1; m < kMachines; ++m)
    {
        join(m, instance, "Client " + std::to_string(m));
        EXPECT_EQ(NetworkOf(m).GetState(), NETWORK_JOINED);
        EXPECT_FALSE(NetworkOf(m).IsHost());
    }
    ASSERT_TRUE(run(
        [&]
        {
            for (int m = 1; m < kMachines; ++m)
                if (NetworkOf(m).GetState() != NETWORK_IN_SESSION) return false;
            return true;
        }));
    std::vector<std::pair<std::string, int32_t>> created;
    for (const Posted& p : requests[0])
        if (p.id == COMMAND_CREATEPLAYER)
        {
            PlayerData data;
            data.Read(p.payload.data());
            created.push_back({data.name, data.networkId});
        }
    EXPECT_EQ(created, (std::vector<std::pair<std::string, int32_t>>{
                           {"Client 1", 2}, {"Client 2", 3}, {"Client 3", 4}}));
    EXPECT_EQ(NetworkOf(0).GetPeers().getCount(), kMachines);

    // The game starts: no newcomers, and a rewritten maximum.
    Packet none(8);
    PostToNetwork(0, NETWORK_CMD_ENTERGAME, none);
    Packet max(8);
    max.putLong(6);
    PostToNetwork(0, NETWORK_CMD_SET_MAXPLAYERS, max);
    pump(0);
    EXPECT_EQ(NetworkOf(0).GetState(), NETWORK_GAME_RUNNING);
    const platform::SessionDescription d = NetworkOf(0).GetSessionLayer()->GetDescription();
    EXPECT_TRUE(d.joinDisabled && d.newPlayersDisabled);
    EXPECT_EQ(d.maxPlayers, 6u);

    // A client removed by the host becomes a single-player game; the host's engine is asked to
    // remove its company.
    addCompanies({-1, 2, 3, 4});
    Packet remove(8);
    remove.putLong(3);
    PostToNetwork(0, NETWORK_CMD_DESTROY_PLAYER, remove);
    ASSERT_TRUE(run([&] { return find(actions[2], COMMAND_CONVERT_TO_SINGLE_PLAYER) != nullptr; }));
    EXPECT_EQ(valueOf(*find(actions[2], COMMAND_CONVERT_TO_SINGLE_PLAYER)), 1);
    EXPECT_EQ(NetworkOf(2).GetState(), NETWORK_NONE);
    EXPECT_NE(find(requests[2], COMMAND_NETWORK_ENDED), nullptr);
    ASSERT_TRUE(run([&] { return find(requests[0], COMMAND_DESTROYPLAYER) != nullptr; }));
    EXPECT_EQ(find(requests[0], COMMAND_DESTROYPLAYER)->player, 2);

    // A client killed mid-session is timed out: the host's engine is asked to remove it.
    requests[0].clear();
    hub().Kill(NetworkOf(3).GetSessionLayer()->GetPort());
    ASSERT_TRUE(run([&] { return find(requests[0], COMMAND_DESTROYPLAYER) != nullptr; }, 4000));
    EXPECT_EQ(find(requests[0], COMMAND_DESTROYPLAYER)->player, 3);

    // The host leaving: the last client hears the session is lost and plays on alone.
    Packet leave(8);
    leave.putBool(true);
    PostToNetwork(0, NETWORK_CMD_LEAVESESSION, leave);
    ASSERT_TRUE(run([&] { return find(actions[1], COMMAND_CONVERT_TO_SINGLE_PLAYER) != nullptr; }));
    EXPECT_EQ(valueOf(*find(actions[1], COMMAND_CONVERT_TO_SINGLE_PLAYER)), 0);
    EXPECT_EQ(NetworkOf(0).GetState(), NETWORK_NONE);
    EXPECT_NE(find(requests[0], COMMAND_NETWORK_ENDED), nullptr);
}

TEST_F(NetworkMachines, LosingTheSessionOrThePlayerWhileJoining)
{
    const platform::SessionGuid instance = hostAndList();
    // A host whose game runs destroys a newcomer at once: the joiner fails with 303.
    NetworkOf(0).SetState(NETWORK_GAME_RUNNING);
    join(1, instance, "Late");
    ASSERT_TRUE(run([&] { return find(actions[1], COMMAND_JOIN_FAILED) != nullptr; }));
    EXPECT_EQ(valueOf(*find(actions[1], COMMAND_JOIN_FAILED)), 303);
    EXPECT_EQ(NetworkOf(1).GetState(), NETWORK_CONNECTED);
    EXPECT_EQ(find(requests[0], COMMAND_CREATEPLAYER), nullptr);

    // The host gone while the client awaits admission: 304, back to state 1, no conversion.
    NetworkOf(0).SetState(NETWORK_IN_SESSION);
    join(2, instance, "Waiting");
    ASSERT_EQ(NetworkOf(2).GetState(), NETWORK_JOINED);
    hub().Kill(NetworkOf(0).GetSessionLayer()->GetPort());
    ASSERT_TRUE(run([&] { return find(actions[2], COMMAND_JOIN_FAILED) != nullptr; }, 4000));
    EXPECT_EQ(valueOf(*find(actions[2], COMMAND_JOIN_FAILED)), 304);
    EXPECT_EQ(NetworkOf(2).GetState(), NETWORK_CONNECTED);
    EXPECT_EQ(find(actions[2], COMMAND_CONVERT_TO_SINGLE_PLAYER), nullptr);
}

TEST_F(NetworkMachines, AFullSessionRefusesWith300AndAnAdmissionFromAClientIsIgnored)
{
    const platform::SessionGuid instance = hostAndList(2);
    join(1, instance, "First");
    ASSERT_TRUE(run([&] { return NetworkOf(1).GetState() == NETWORK_IN_SESSION; }));
    join(2, instance, "Second");
    const Posted* failed = find(actions[2], COMMAND_JOIN_FAILED);
    ASSERT_NE(failed, nullptr);
    EXPECT_EQ(valueOf(*failed), 300);

    // NM_ACCEPTED is the host's alone.
    const uint8_t accepted[] = {0, 0, 9};
    NetworkOf(3).SetState(NETWORK_JOINED);
    NetworkOf(3).SetHost(false);
    ScopedCaptureLogger log;
    hearNetwork(log);
    NetworkOf(3).HandleAppMessage(2, accepted, sizeof accepted);
    EXPECT_EQ(NetworkOf(3).GetState(), NETWORK_JOINED);
    EXPECT_TRUE(log->contains("it does not come from the host"));
    NetworkOf(3).HandleAppMessage(1, accepted, sizeof accepted);
    EXPECT_EQ(NetworkOf(3).GetState(), NETWORK_IN_SESSION);
}

TEST_F(NetworkMachines, CommandsTypedAndUntypedAndShortOnes)
{
    // The screens write CONNECT typed; the engine writes untyped.
    Packet typed(64);
    typed.setTyped(true);
    typed.putWord(NET_CONNECT_SIMULATOR);
    typed.putString("");
    PostToNetwork(1, NETWORK_CMD_CONNECT, typed);
    pump(1);
    EXPECT_EQ(NetworkOf(1).GetState(), NETWORK_CONNECTED);

    // A short payload is logged and does nothing.
    ScopedCaptureLogger log;
    hearNetwork(log);
    Packet shortHost(8);
    shortHost.putString("Name only");
    PostToNetwork(1, NETWORK_CMD_HOSTSESSION, shortHost);
    pump(1);
    EXPECT_TRUE(log->contains("handleCommand(NETWORK_CMD_HOSTSESSION): the payload is short"));
    EXPECT_EQ(NetworkOf(1).GetState(), NETWORK_CONNECTED);
    Packet unknown(8);
    PostToNetwork(1, 6010, unknown);
    pump(1);
    EXPECT_EQ(NetworkOf(1).GetState(), NETWORK_CONNECTED);
}

TEST_F(NetworkMachines, StatisticsEverySixtySecondsOfTheSession)
{
    HandClock clock(1000);
    connect(0, NET_CONNECT_SIMULATOR);
    host(0, "Stats", 4);
    ScopedCaptureLogger log;
    hearNetwork(log);
    pump(0);
    EXPECT_FALSE(log->contains("Network stats"));
    const uint8_t bytes[] = {0, 0, 0x7F, 1, 2, 3};
    Packet send(bytes, sizeof bytes);
    PostToNetwork(0, NETWORK_CMD_SEND, send, 1); // to itself
    pump(0);
    clock.seconds = 1061;
    pump(0);
    // The host's first ping round pinged its own record: 7 bytes each way.
    EXPECT_TRUE(log->contains("Network stats 1 min 1 sec into game: sent=13 (0/sec)  received=13 (0/sec)"));
    // Counted afresh from the report on, where the next round's ping is the first.
    EXPECT_EQ(NetworkOf(0).GetBytesSent(), 7u);
}

} // namespace
