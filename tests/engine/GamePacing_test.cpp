// Multiplayer pacing and the state comparison on the real game object, the real request queue and
// the real engine step, with the time source's seconds and milliseconds held in the test's hand:
// the stretch follows the largest ping, acknowledgements are counted per player and the last one
// of a cycle is the slow one, a missing one is warned about after the time-out, the snapshot's
// layout with every unused byte zero, a difference logged and the game paused once, a departure
// handed to the computer and the game converted to single player.
#include "app/shell/VaspApp.h"
#include "companies/InfluenceCard.h"
#include "engine/ActionQueue.h"
#include "engine/EngineThread.h"
#include "engine/Game.h"
#include "engine/GameRequestCommands.h"
#include "engine/SessionCommands.h"
#include "engine/TickerList.h"
#include "lib/ByteOrder.h"
#include "lib/MessageIds.h"
#include "lib/TimeSource.h"
#include "net/NetworkIFace.h"
#include "tests/support/AppQueues.h"
#include "tests/world/TrackFixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

using namespace track_test;

namespace
{

class HandClock : public TimeSource
{
public:
    int32_t seconds = 5000;
    uint32_t ms = 90000;
    int32_t CurrentTime() override { return seconds; }
    uint32_t SystemMs() override { return ms; }
};

struct Seen
{
    int id;
    int player;
    std::vector<uint8_t> payload;
};

class GamePacing : public TrackGame
{
protected:
    void SetUp() override
    {
        GetGame().Reset(true);
        TrackGame::SetUp();
        Engine_InstallGameRequestCommands();
        Engine_InstallSessionHandlers();
        SetTimeSource(&clock);
        GetGame().m_iSessionKind = SESSION_HOST;
        GetGame().m_iEngineState = ENGINE_RUNNING;
        GetGame().m_iLocalPlayer = 0;
        GetGame().m_iHostPlayer = 0;
        GetGame().m_iGameSpeed = 2;
        NetworkIFace::Instance()->SetState(NETWORK_GAME_RUNNING);
        NetworkIFace::Instance()->SetLargestPing(0);
        ann = addPlayer("Ann");
        bob = addPlayer("Bob");
        cpu = addPlayer("Cpu");
        bob->SetNetworkId(7);
        cpu->SetType(PLAYER_KIND_COMPUTER);
        drainAll();
        log->clear();
    }
    void TearDown() override
    {
        for (CPlayer* p : {ann, bob, cpu})
            if (p) p->GetCardHand().removeAll();
        NetworkIFace::Instance()->SetState(NETWORK_NONE);
        NetworkIFace::Instance()->SetLargestPing(0);
        GetGame().Reset(true);
        GetGame().m_iEngineState = ENGINE_NO_SESSION;
        SetTimeSource(nullptr);
        drainAll();
        TrackGame::TearDown();
    }

    static void drainAll() { DrainAppQueues(true); }
    // One boundary of the engine: the requests become actions and run; no tick is granted.
    static void pump()
    {
        GetGame().m_iRunUntilTick = GetGame().m_iTicksExecuted.load();
        GetGame().m_iTicksGranted = GetGame().m_iTicksExecuted.load();
        Engine_DrainRequests();
        Engine_RunGameStep();
    }
    static std::vector<Seen> updates()
    {
        std::vector<Seen> out;
        while (CPacket* p = GetApp().GetUIUpdateQueue().Pop())
        {
            out.push_back({p->GetType(), p->GetPlayer(),
                           std::vector<uint8_t>(p->GetPayload(), p->GetPayload() + p->GetPayloadSize())});
            delete p;
        }
        while (CPacket* p = GetApp().GetAIQueue().Pop())
            delete p;
        return out;
    }
    static int countOf(const std::vector<Seen>& seen, int id)
    {
        int n = 0;
        for (const Seen& s : seen)
            n += s.id == id;
        return n;
    }
    // The request ids waiting on the request queue, which stay there.
    static std::vector<int> pendingRequests()
    {
        std::vector<CPacket*> held;
        std::vector<int> ids;
        while (CPacket* p = GetApp().GetRequestQueue().Pop())
        {
            ids.push_back(p->GetType());
            held.push_back(p);
        }
        for (CPacket* p : held)
            GetApp().GetActionQueue().Push(p); // runs (and goes) at the next boundary
        return ids;
    }
    void giveCards(CPlayer* player, std::vector<uint16_t> ids)
    {
        for (uint16_t id : ids)
        {
            cards.push_back(std::make_unique<InfluenceCard>(id, "Card", "Text", 2, 0, 1));
            player->GetCardHand().add(cards.back().get());
        }
    }

    HandClock clock;
    CPlayer* ann = nullptr;
    CPlayer* bob = nullptr;
    CPlayer* cpu = nullptr;
    std::vector<std::unique_ptr<InfluenceCard>> cards;
};

TEST_F(GamePacing, TheStretchFollowsTheLargestPing)
{
    const struct
    {
        uint32_t ping;
        int speed;
        int ticks;
    } cases[] = {
        {180, 2, 2}, // 100 ms a tick: 1.8 ticks round up
        {0, 2, 1},
        {100, 2, 1},
        {101, 2, 2},
        {5000, 4, 20}, // 25 ms a tick, capped at 20
        {400, 0, 1},
        {401, 0, 2},
        {60000, 0, 20}, // 400 ms a tick
        {0xFFFFFFFFu, 4, 20},
    };
    for (const auto& c : cases)
    {
        NetworkIFace::Instance()->SetLargestPing(c.ping);
        GetGame().m_iGameSpeed = c.speed;
        EXPECT_EQ(GetGame().GetTicksPerNetworkTick(), c.ticks) << c.ping << " ms at speed " << c.speed;
    }
    // Outside a paced session one tick at a time, whatever the ping.
    NetworkIFace::Instance()->SetLargestPing(5000);
    GetGame().m_bConverted = true;
    EXPECT_EQ(GetGame().GetTicksPerNetworkTick(), 1);
    GetGame().m_bConverted = false;
    NetworkIFace::Instance()->SetState(NETWORK_JOINED);
    EXPECT_EQ(GetGame().GetTicksPerNetworkTick(), 1);
}

TEST_F(GamePacing, EachPlayerAcknowledgesAndTheLastOfACycleIsSlow)
{
    NetworkIFace::Instance()->SetLargestPing(180);
    GetGame().m_iRunUntilTick = 40;
    GetGame().SendNetworkTick();
    EXPECT_EQ(GetGame().m_iLastTickSend, clock.seconds);
    EXPECT_EQ(GetGame().m_iLastTickSendMs, clock.ms);
    // The grant is a request for the tick two ahead; every human now awaits its answer.
    std::vector<int> pending = pendingRequests();
    ASSERT_EQ(pending, std::vector<int>{COMMAND_NETWORK_TICK});
    EXPECT_FALSE(GetGame().IsReadyForNetworkTick());

    // The tick runs: the run-until tick is raised and the host's own answer goes out.
    GetGame().m_iRunUntilTick = GetGame().m_iTicksExecuted.load();
    Engine_RunGameStep();
    EXPECT_EQ(GetGame().m_iRunUntilTick.load(), 42);
    clock.ms += 30;
    pump();
    EXPECT_TRUE(ann->IsReady());
    EXPECT_EQ(ann->GetLastPing(), 30u);
    EXPECT_FALSE(GetGame().IsReadyForNetworkTick());

    clock.ms += 150;
    GetApp().GetRequestQueue().PostSimpleRequest(COMMAND_NETWORK_TICK_ACK, 1);
    pump();
    EXPECT_EQ(bob->GetLastPing(), 180u);
    EXPECT_EQ(bob->GetLargestPing(), 180u);
    EXPECT_EQ(bob->GetSmallestPing(), 180u);
    EXPECT_EQ(GetGame().m_iAwaitedAck, 1);
    EXPECT_TRUE(GetGame().IsReadyForNetworkTick());
    EXPECT_EQ(bob->GetSlowCount(), 1);
    EXPECT_EQ(ann->GetSlowCount(), 0);
    EXPECT_EQ(GetGame().m_iAwaitedAck, 65535);
    // Asking again counts nobody twice.
    EXPECT_TRUE(GetGame().IsReadyForNetworkTick());
    EXPECT_EQ(bob->GetSlowCount(), 1);

    // A pause or a held clock holds the grant whoever has answered.
    GetGame().m_bPlayerPause = true;
    EXPECT_FALSE(GetGame().IsReadyForNetworkTick());
    GetGame().m_bPlayerPause = false;
    GetGame().m_bClockHeld = true;
    EXPECT_FALSE(GetGame().IsReadyForNetworkTick());
}

TEST_F(GamePacing, NoTickRunsPastTheStretchUntilEveryoneHasAnswered)
{
    NetworkIFace::Instance()->SetLargestPing(180);
    GetGame().ResetTickCounters();
    GetGame().m_iTicksGranted = 100;
    GetGame().SendNetworkTick();
    auto run = [](int passes)
    {
        for (int i = 0; i < passes; ++i)
        {
            Engine_DrainRequests();
            Engine_RunGameStep();
        }
    };
    run(20);
    // The stretch of two ticks ran; Bob has not answered, so the host waits at the boundary.
    EXPECT_EQ(GetGame().m_iTicksExecuted.load(), 2);
    EXPECT_EQ(GetGame().m_iRunUntilTick.load(), 2);
    EXPECT_TRUE(ann->IsReady());
    EXPECT_FALSE(bob->IsReady());
    // Bob's answer lets the next stretch go.
    GetApp().GetRequestQueue().PostSimpleRequest(COMMAND_NETWORK_TICK_ACK, 1);
    run(20);
    EXPECT_EQ(GetGame().m_iTicksExecuted.load(), 4);
    EXPECT_EQ(bob->GetSlowCount(), 1);
}

TEST_F(GamePacing, AMissingAnswerIsWarnedAboutAfterTheTimeOutAndAgainAfterTheDelay)
{
    // The main ini's values, whatever ini an earlier test read.
    GetGame().m_iNetworkTickTimeout = 10;
    GetGame().m_iNetworkTickWarnDelay = 10;
    GetGame().SendNetworkTick();
    drainAll();
    ann->RecordPingReply();
    auto warnings = [&]
    {
        const int lines = log->count("Lost contact with a player (Bob;1)!");
        const std::vector<Seen> seen = updates();
        int forBob = 0;
        for (const Seen& s : seen)
            forBob += s.id == 726 && s.player == 1;
        EXPECT_EQ(countOf(seen, 726), forBob) << "only the silent remote player is warned about";
        log->clear();
        return std::make_pair(lines, forBob);
    };
    clock.seconds += 10;
    EXPECT_FALSE(GetGame().IsReadyForNetworkTick());
    EXPECT_EQ(warnings(), std::make_pair(0, 0));
    clock.seconds += 1;
    EXPECT_FALSE(GetGame().IsReadyForNetworkTick());
    EXPECT_EQ(warnings(), std::make_pair(1, 1));
    clock.seconds += 10;
    EXPECT_FALSE(GetGame().IsReadyForNetworkTick());
    EXPECT_EQ(warnings(), std::make_pair(0, 0));
    clock.seconds += 1;
    EXPECT_FALSE(GetGame().IsReadyForNetworkTick());
    EXPECT_EQ(warnings(), std::make_pair(1, 1));
    // Once everyone has answered, the warnings start over from the next send.
    bob->RecordPingReply();
    EXPECT_TRUE(GetGame().IsReadyForNetworkTick());
    EXPECT_EQ(GetGame().m_iLastContactWarning, 0);
    // A time-out of 0 never warns.
    GetGame().m_iNetworkTickTimeout = 0;
    bob->StartPing();
    clock.seconds += 100;
    EXPECT_FALSE(GetGame().IsReadyForNetworkTick());
    EXPECT_EQ(warnings(), std::make_pair(0, 0));
    GetGame().m_iNetworkTickTimeout = 10;
}

TEST_F(GamePacing, TheLatencyLineNamesTheRemoteHumansOnly)
{
    log->setCategoryCount(LOGCAT_COUNT);
    log->defineCategory(LOGCAT_TickLatency, "TickLatency", 3);
    bob->StartPing();
    clock.ms += 250;
    bob->RecordPingReply();
    bob->CountSlowAnswer();
    GetGame().LogTickLatency();
    ASSERT_EQ(log->count("Player tick latency for"), 1);
    EXPECT_TRUE(log->contains("Player tick latency for Bob: last=250   best=250   worst=250    slow=1"));
}

TEST_F(GamePacing, TheSnapshotHoldsEachPlayersRecordAndTheStreamsWithEveryOtherByteZero)
{
    ann->SetCash(0x0102030405060708LL);
    ann->SetPoints(77);
    bob->SetCash(-5);
    bob->SetPoints(-3);
    giveCards(bob, {0x1234, 0x0042});
    GetGame().GetEngineRandom().Seed(0x11223344);
    GetGame().GetCargoRandom().Seed(0x55667788);

    std::vector<uint8_t> snapshot(kGameStateSnapshotSize, 0xEE);
    GetGame().CopyGameState(snapshot.data());

    std::vector<uint8_t> expected(kGameStateSnapshotSize, 0);
    const uint8_t annRecord[] = {8, 7, 6, 5, 4, 3, 2, 1, 77, 0, 0, 0, 0};
    std::copy(std::begin(annRecord), std::end(annRecord), expected.begin());
    const uint8_t bobRecord[] = {0xFB, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFD,
                                 0xFF, 0xFF, 0xFF, 2,    0x34, 0x12, 0x42, 0x00};
    std::copy(std::begin(bobRecord), std::end(bobRecord), expected.begin() + 33);
    // The computer company's record: no cash, no points, no cards.
    const uint8_t streams[] = {0x44, 0x33, 0x22, 0x11, 0x88, 0x77, 0x66, 0x55};
    std::copy(std::begin(streams), std::end(streams), expected.begin() + 165);
    EXPECT_EQ(snapshot, expected);
    EXPECT_EQ(kGameStateSnapshotSize, 173 + 4 * 33);
    EXPECT_EQ(GameStateRecordOffset(5), 173);
    EXPECT_EQ(GameStateRecordOffset(8), 272);
}

TEST_F(GamePacing, ADifferenceIsLoggedOnceAndPausesTheGameOnce)
{
    giveCards(bob, {11, 12, 13});
    GetGame().m_hostSnapshot.assign(kGameStateSnapshotSize, 0);
    GetGame().CopyGameState(GetGame().m_hostSnapshot.data());
    std::vector<uint8_t> client = GetGame().m_hostSnapshot;

    // The same state: nothing said, nothing posted.
    EXPECT_FALSE(GetGame().CompareGameState(client.data(), 1));
    EXPECT_TRUE(log->lines().empty());
    EXPECT_TRUE(pendingRequests().empty());
    const int tickers = GetTickerList().GetCount();

    // One card id differs on the client: one line, a ticker message and a pause request.
    PutLE16(client.data() + 33 + 13 + 2, 99);
    EXPECT_TRUE(GetGame().CompareGameState(client.data(), 1));
    ASSERT_EQ(log->count("is out of synch"), 1);
    EXPECT_TRUE(
        log->contains("Bob(1) is out of synch for player Bob(1): host.player[1].influenceHand[1] = 12, "
                      "client.player[1].influenceHand[1] = 99"));
    EXPECT_EQ(GetTickerList().GetCount(), tickers + 1);
    EXPECT_EQ(pendingRequests(), std::vector<int>{kRequestPlayerPause});
    pump();
    EXPECT_TRUE(GetGame().m_bPlayerPause.load());

    // While the pause holds, a further difference is logged but asks for no second pause.
    log->clear();
    EXPECT_TRUE(GetGame().CompareGameState(client.data(), 1));
    EXPECT_EQ(log->count("is out of synch"), 1);
    EXPECT_TRUE(pendingRequests().empty());
}

TEST_F(GamePacing, EveryKindOfDifferenceHasItsLine)
{
    ann->SetCash(2500000);
    GetGame().m_hostSnapshot.assign(kGameStateSnapshotSize, 0);
    GetGame().CopyGameState(GetGame().m_hostSnapshot.data());
    std::vector<uint8_t> client = GetGame().m_hostSnapshot;
    PutLE64(client.data() + 0, 2500001);
    PutLE32(client.data() + 33 + 8, 4);
    client[66 + 12] = 3;
    PutLE32(client.data() + 165, 1);
    PutLE32(client.data() + 169, 2);
    EXPECT_TRUE(GetGame().CompareGameState(client.data(), 1));
    const int host = (int32_t)GetLE32(GetGame().m_hostSnapshot.data() + 165);
    const int cargo = (int32_t)GetLE32(GetGame().m_hostSnapshot.data() + 169);
    EXPECT_TRUE(log->contains("Bob(1) is out of synch (ENGINE): host.seed = " + std::to_string(host) +
                              ", client.seed = 1"));
    EXPECT_TRUE(log->contains("Bob(1) is out of synch (CARGO): host.seed = " + std::to_string(cargo) +
                              ", client.seed = 2"));
    EXPECT_TRUE(log->contains(
        "Bob(1) is out of synch for player Ann(0): host.player[i].cash = $2.50 million(2500000), "
        "client.player[i].cash = $2.50 million(2500001)"));
    EXPECT_TRUE(log->contains("Bob(1) is out of synch for player Bob(1): host.player[i].prestige = 0, "
                              "client.player[i].prestige = 4"));
    EXPECT_TRUE(log->contains("Bob(1) is out of synch for player Cpu(2): host.player[i].cCardCount = 0, "
                              "client.player[i].cCardCount = 3"));
    EXPECT_EQ(log->count("is out of synch"), 5);

    // Only a host compares, and only for a player that exists.
    log->clear();
    EXPECT_FALSE(GetGame().CompareGameState(client.data(), 6));
    GetGame().m_iSessionKind = SESSION_CLIENT;
    EXPECT_FALSE(GetGame().CompareGameState(client.data(), 1));
    EXPECT_EQ(log->count("is out of synch"), 0);
}

TEST_F(GamePacing, TheMonthlyCheckKeepsTheHostsStateAndSendsAClientsToTheHost)
{
    bob->SetCash(321);
    GetApp().GetRequestQueue().PostSimpleRequest(kRequestGameStateCheck, kPlayerLocal);
    pump();
    ASSERT_EQ(GetGame().m_hostSnapshot.size(), (size_t)kGameStateSnapshotSize);
    EXPECT_EQ((int64_t)GetLE64(GetGame().m_hostSnapshot.data() + 33), 321);

    // A client's snapshot travels to the host as a request.
    drainAll();
    GetGame().m_iSessionKind = SESSION_CLIENT;
    GetGame().m_iLocalPlayer = 1;
    GetApp().GetActionQueue().PostSimpleRequest(kRequestGameStateCheck, 0);
    GetGame().m_iRunUntilTick = GetGame().m_iTicksExecuted.load();
    Engine_RunGameStep();
    CPacket* sent = NetworkIFace::Instance()->GetCommandQueue().Pop();
    ASSERT_NE(sent, nullptr);
    ASSERT_EQ(sent->GetType(), NETWORK_CMD_SEND);
    Packet& packet = static_cast<CPacketMessage*>(sent)->GetPacket();
    ASSERT_EQ(packet.getUsedSize(), 9 + kGameStateSnapshotSize);
    const uint8_t* bytes = packet.getBytes();
    EXPECT_EQ(bytes[1] << 8 | bytes[2], NETMSG_REQUEST);
    EXPECT_EQ(bytes[3] << 8 | bytes[4], kRequestGameStateReport);
    EXPECT_EQ((int64_t)GetLE64(bytes + 9 + 33), 321);
    delete sent;

    // Back on the host, the report from Bob's machine is compared with the kept state.
    GetGame().m_iSessionKind = SESSION_HOST;
    GetGame().m_iLocalPlayer = 0;
    std::vector<uint8_t> theirs = GetGame().m_hostSnapshot;
    PutLE32(theirs.data() + 33 + 8, 9);
    ASSERT_TRUE(
        GetApp().GetRequestQueue().PostNew(theirs.data(), (int)theirs.size(), kRequestGameStateReport, 1, 0));
    pump();
    EXPECT_TRUE(log->contains("host.player[i].prestige = 0, client.player[i].prestige = 9"));
}

TEST_F(GamePacing, ADepartedPlayerIsHandedToTheComputerAndTheLastHumanPlaysAlone)
{
    cpu->SetPersonality(4, false);
    const int32_t uiDraws = GetGame().GetUIRandom().getDrawCount();
    const int32_t engineDraws = GetGame().GetEngineRandom().getDrawCount();
    GetApp().GetRequestQueue().PostSimpleRequest(COMMAND_DESTROYPLAYER, 1);
    pump();

    EXPECT_TRUE(bob->IsComputer());
    EXPECT_EQ(bob->GetNetworkId(), -1);
    EXPECT_GE(bob->GetPersonality(), 0);
    EXPECT_LE(bob->GetPersonality(), 11);
    EXPECT_NE(bob->GetPersonality(), 4);
    // Every machine hands the company over alike: the draw is the engine stream's.
    EXPECT_EQ(GetGame().GetEngineRandom().getDrawCount(), engineDraws + 1);
    EXPECT_EQ(GetGame().GetUIRandom().getDrawCount(), uiDraws);

    const std::vector<Seen> seen = updates();
    ASSERT_EQ(countOf(seen, 3203), 1);
    for (const Seen& s : seen)
        if (s.id == 3203)
        {
            EXPECT_EQ(s.player, 1);
            ASSERT_EQ(s.payload.size(), 65u);
            EXPECT_EQ(std::string((const char*)s.payload.data()), "Bob");
            EXPECT_EQ(s.payload[64], 0);
        }
    // Ann is the only human left: the game is hers alone, and the network is let go.
    EXPECT_EQ(countOf(seen, 728), 1);
    EXPECT_EQ(GetGame().m_iSessionKind.load(), SESSION_SINGLE);
    EXPECT_TRUE(GetGame().m_bConverted.load());
    EXPECT_EQ(GetGame().m_iHostPlayer, 0);
    EXPECT_TRUE(ann->IsHuman());
    // The departure itself went on to the clients first.
    CPacket* command = NetworkIFace::Instance()->GetCommandQueue().Pop();
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->GetType(), NETWORK_CMD_SEND);
    delete command;
    command = NetworkIFace::Instance()->GetCommandQueue().Pop();
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->GetType(), NETWORK_CMD_CONNECT);
    Packet& packet = static_cast<CPacketMessage*>(command)->GetPacket();
    EXPECT_EQ(packet.getUsedSize(), 5); // the flag byte, kind 0 and an empty address
    delete command;
    // Converted, the game no longer waits for anybody.
    bob->StartPing();
    EXPECT_TRUE(GetGame().IsReadyForNetworkTick());
    EXPECT_EQ(GetGame().GetTicksPerNetworkTick(), 1);
}

TEST_F(GamePacing, TheTickerTellsWhetherTheDepartedCompanyWasStillPlaying)
{
    // A third human stays, so the game stays a network game.
    CPlayer* dee = addPlayer("Dee");
    dee->SetNetworkId(8);
    const struct
    {
        bool outOfGame;
        int32_t kind, category;
    } cases[] = {{false, TICKER_KIND_GENERAL, TickerCategory::Competitor},
                 {true, TICKER_KIND_FLAVOR, TickerCategory::Flavor}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.outOfGame ? "out of the game" : "still playing");
        CPlayer* leaving = c.outOfGame ? dee : bob;
        if (c.outOfGame) leaving->RemoveFromGame(false);
        GetTickerList().Clear();
        GetApp().GetRequestQueue().PostSimpleRequest(COMMAND_DESTROYPLAYER, leaving->GetPlayerId());
        pump();
        EXPECT_TRUE(leaving->IsComputer());
        ASSERT_EQ(GetTickerList().GetCount(), 1);
        EXPECT_EQ(GetTickerList().GetMessage(0)->GetKind(), c.kind);
        EXPECT_EQ(GetTickerList().GetMessage(0)->GetFilterCategory(), c.category);
        // Bob leaves Ann and Dee playing on together; Dee's leaving leaves Ann alone.
        EXPECT_EQ(GetGame().m_iSessionKind.load(), c.outOfGame ? SESSION_SINGLE : SESSION_HOST);
        updates();
    }
}

TEST_F(GamePacing, ConversionByState)
{
    // A client that loses its host while the session is still being set up: told, and alone.
    GetGame().m_iSessionKind = SESSION_CLIENT;
    GetGame().m_iEngineState = ENGINE_SESSION_SET_UP;
    GetGame().m_iLocalPlayer = 1;
    GetApp().GetActionQueue().PostValueRequest(COMMAND_CONVERT_TO_SINGLE_PLAYER, 1, 1);
    Engine_RunPreGameStep();
    std::vector<Seen> seen = updates();
    ASSERT_EQ(countOf(seen, UPDATE_GAME_HOST_LOST), 1);
    for (const Seen& s : seen)
        if (s.id == UPDATE_GAME_HOST_LOST)
        {
            EXPECT_EQ(GetLE32(s.payload.data()), 1u);
        }
    EXPECT_EQ(GetGame().m_iSessionKind.load(), SESSION_SINGLE);
    EXPECT_EQ(GetGame().m_iHostPlayer, 1);
    EXPECT_EQ(GetGame().GetEngineState(), ENGINE_SESSION_SET_UP);
    // Ann, the other human, is the computer's now.
    EXPECT_TRUE(ann->IsComputer());

    // Already single player: nothing more happens.
    EXPECT_EQ(countOf(seen, 728), 1);
    GetGame().ConvertToSinglePlayer(true);
    EXPECT_TRUE(updates().empty());

    // Still joining: back to no session at all.
    GetGame().m_iSessionKind = SESSION_CLIENT;
    GetGame().m_iEngineState = ENGINE_CLIENT_JOINING;
    GetGame().ConvertToSinglePlayer(true);
    EXPECT_EQ(GetGame().GetEngineState(), ENGINE_NO_SESSION);
    EXPECT_EQ(GetGame().m_iSessionKind.load(), SESSION_NONE);
    ann = bob = cpu = nullptr; // the reset took the players
}

TEST_F(GamePacing, AClientWhoseHostLeavesEndsItsPlay)
{
    GetGame().m_iSessionKind = SESSION_CLIENT;
    GetGame().m_iLocalPlayer = 1;
    // The host's exit reaches the client as the host's action.
    auto* block = new uint8_t[kPacketHeaderSize];
    InitPacketHeader(block, kPacketHeaderSize, COMMAND_EXIT_GAME, 0, 0);
    auto* exit = new CPacket(block);
    exit->SetSender(1);
    GetApp().GetActionQueue().Push(exit);
    GetGame().m_iRunUntilTick = GetGame().m_iTicksExecuted.load();
    Engine_RunGameStep();

    EXPECT_EQ(GetGame().GetEngineState(), ENGINE_AFTERMATH);
    EXPECT_EQ(GetGame().m_iAftermathReason.load(), kAftermathHostLost);
    EXPECT_EQ(GetGame().m_iSessionKind.load(), SESSION_SINGLE);
    EXPECT_EQ(GetGame().m_iHostPlayer, 1);
    EXPECT_TRUE(ann->IsComputer());
    const std::vector<Seen> seen = updates();
    ASSERT_EQ(countOf(seen, UPDATE_GAME_HOST_LOST), 1);
    EXPECT_EQ(countOf(seen, UPDATE_ENTER_AFTERMATH), 1);
    for (const Seen& s : seen)
        if (s.id == UPDATE_GAME_HOST_LOST)
        {
            EXPECT_EQ(GetLE32(s.payload.data()), 1u);
            EXPECT_EQ(s.player, 1);
        }
    // A client leaves its session through the host's loss, not through a connect command.
    EXPECT_EQ(NetworkIFace::Instance()->GetCommandQueue().Pop(), nullptr);
}

TEST_F(GamePacing, AnExitForNobodyActsOnNoMachine)
{
    // A machine still joining has no company yet.
    GetGame().m_iSessionKind = SESSION_CLIENT;
    GetGame().m_iEngineState = ENGINE_CLIENT_JOINING;
    GetGame().m_iLocalPlayer = -1;
    // Another joining machine's exit reaches it as the host's action, for nobody.
    auto* block = new uint8_t[kPacketHeaderSize];
    InitPacketHeader(block, kPacketHeaderSize, COMMAND_EXIT_GAME, kPlayerNone, 0);
    auto* exit = new CPacket(block);
    exit->SetSender(1);
    GetApp().GetActionQueue().Push(exit);
    Engine_RunPreGameStep();
    EXPECT_EQ(GetGame().GetEngineState(), ENGINE_CLIENT_JOINING);
    EXPECT_EQ(GetGame().m_iSessionKind.load(), SESSION_CLIENT);

    // Its own exit still ends its session.
    GetApp().GetActionQueue().PostSimpleRequest(COMMAND_EXIT_GAME, kPlayerLocal);
    Engine_RunPreGameStep();
    EXPECT_EQ(GetGame().GetEngineState(), ENGINE_SHUTTING_DOWN);
}

TEST_F(GamePacing, AShutDownWaitsForTheNetworkOnlySoLong)
{
    // The host leaves its game: the network is told to leave the session, the computer opponents
    // to end.
    GetApp().GetRequestQueue().PostSimpleRequest(COMMAND_EXIT_GAME, kPlayerLocal);
    pump();
    ASSERT_EQ(GetGame().GetEngineState(), ENGINE_SHUTTING_DOWN);
    GetApp().GetActionQueue().PostSimpleRequest(COMMAND_AI_ENDED, kPlayerLocal);
    Engine_RunPreGameStep();
    updates();

    // The network's end never comes.
    clock.ms += kNetworkEndWaitMs - 1;
    Engine_RunPreGameStep();
    EXPECT_EQ(GetGame().GetEngineState(), ENGINE_SHUTTING_DOWN);
    EXPECT_FALSE(log->contains("the network did not end"));
    clock.ms += 1;
    Engine_RunPreGameStep();
    EXPECT_TRUE(log->contains("CGame::CheckShutdownWait: the network did not end within 10000 ms"));
    EXPECT_EQ(GetGame().GetEngineState(), ENGINE_NO_SESSION);
    EXPECT_EQ(countOf(updates(), UPDATE_GAME_EXITED), 1);
    ann = bob = cpu = nullptr; // the reset took the players

    // A late end changes nothing.
    GetApp().GetActionQueue().PostSimpleRequest(COMMAND_NETWORK_ENDED, kPlayerLocal);
    Engine_RunPreGameStep();
    EXPECT_EQ(GetGame().GetEngineState(), ENGINE_NO_SESSION);
    EXPECT_TRUE(updates().empty());
}

TEST_F(GamePacing, ThePulseStatisticsWindowIsAHundredPulses)
{
    GetPulseStatistics().pulses = 0;
    GetPulseStatistics().requestsDrained = 0;
    GetPulseStatistics().actionsExecuted = 0;
    CountPulseStatistics();
    EXPECT_EQ(GetPulseStatistics().windowStart, clock.seconds);
    GetApp().GetRequestQueue().PostSimpleRequest(kRequestPlayerHand, 0);
    pump();
    EXPECT_EQ(GetPulseStatistics().requestsDrained.load(), 1);
    EXPECT_EQ(GetPulseStatistics().actionsExecuted.load(), 1);
    clock.seconds += 3;
    for (int i = 1; i < 99; ++i)
        CountPulseStatistics();
    EXPECT_EQ(GetPulseStatistics().requestsDrained.load(), 1);
    CountPulseStatistics();
    EXPECT_EQ(GetPulseStatistics().pulses, 0);
    EXPECT_EQ(GetPulseStatistics().windowEnd, clock.seconds);
    EXPECT_EQ(GetPulseStatistics().requestsDrained.load(), 0);
    EXPECT_EQ(GetPulseStatistics().actionsExecuted.load(), 0);
}

} // namespace
