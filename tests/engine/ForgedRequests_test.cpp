// Requests forged by a client, each built as the host's network side hands a peer's message to the
// engine (its bytes, its header, the sending machine's network id) and run through the host's real
// request drain and game step. Every one is refused with a line saying why, nothing in the game
// changes, and what the binding refuses never goes on to the other machines. The same requests,
// honest, are bound to the sender's company and go on.
#include "app/shell/VaspApp.h"
#include "companies/ShortlineOffer.h"
#include "engine/ActionQueue.h"
#include "engine/EngineThread.h"
#include "engine/EventList.h"
#include "engine/Game.h"
#include "engine/GameOptions.h"
#include "engine/GameRequestCommands.h"
#include "engine/SessionCommands.h"
#include "engine/TickerList.h"
#include "engine/TimedEffect.h"
#include "lib/ByteOrder.h"
#include "lib/MessageIds.h"
#include "lib/Packet.h"
#include "net/NetworkIFace.h"
#include "tests/world/TrackFixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

using namespace track_test;

namespace
{

constexpr int32_t kHostNet = 1, kBobNet = 7, kCidNet = 9, kStrangerNet = 99;
constexpr int kBob = 1;

std::vector<uint8_t> bytes(size_t n)
{
    return std::vector<uint8_t>(n, 0);
}
std::vector<uint8_t> with16(std::vector<uint8_t> p, int offset, uint16_t v)
{
    PutLE16(p.data() + offset, v);
    return p;
}
std::vector<uint8_t> with64(std::vector<uint8_t> p, int offset, int64_t v)
{
    PutLE64(p.data() + offset, (uint64_t)v);
    return p;
}

// A message as the network side rebuilds a peer's: a fresh header and the payload as it came.
CPacket* fromPeer(int32_t sender, int id, int player, const std::vector<uint8_t>& payload)
{
    const int size = kPacketHeaderSize + (int)payload.size();
    auto* block = new uint8_t[(size_t)size];
    InitPacketHeader(block, size, id, player, 0);
    if (!payload.empty()) std::memcpy(block + kPacketHeaderSize, payload.data(), payload.size());
    auto* message = new CPacket(block);
    message->SetSender(sender);
    return message;
}

class ForgedRequests : public TrackGame
{
protected:
    void SetUp() override
    {
        GetGame().Reset(true);
        TrackGame::SetUp();
        Engine_InstallGameRequestCommands();
        Engine_InstallSessionHandlers();
        GetGame().m_iSessionKind = SESSION_HOST;
        GetGame().m_iEngineState = ENGINE_RUNNING;
        GetGame().m_iLocalPlayer = 0;
        GetGame().m_iHostPlayer = 0;
        NetworkIFace::Instance()->SetState(NETWORK_GAME_RUNNING);
        CPlayer* ann = addPlayer("Ann");
        CPlayer* bob = addPlayer("Bob");
        CPlayer* cid = addPlayer("Cid");
        ann->SetNetworkId(kHostNet);
        bob->SetNetworkId(kBobNet);
        cid->SetNetworkId(kCidNet);
        for (CPlayer* p : {ann, bob, cid})
            p->SetCash(10000000);
        lay(kBob, 1, 1, std::vector<uint16_t>(3, cell(DIRECTION_EAST)), kSegmentPrebuilt);
        drainAll();
        log->clear();
    }
    void TearDown() override
    {
        NetworkIFace::Instance()->SetState(NETWORK_NONE);
        GetGame().Reset(true);
        GetGame().GetLoanList().RemoveAll();
        GetGame().m_iEngineState = ENGINE_NO_SESSION;
        drainAll();
        TrackGame::TearDown();
    }

    static void drainAll()
    {
        for (CPacketQueue* q : {(CPacketQueue*)&GetApp().GetRequestQueue(),
                                (CPacketQueue*)&GetApp().GetActionQueue(), &GetApp().GetUIUpdateQueue(),
                                &GetApp().GetAIQueue(), &NetworkIFace::Instance()->GetCommandQueue()})
            while (CPacket* p = q->Pop())
                delete p;
    }
    // One boundary on the host: requests drained (and sent on), actions executed, no tick run.
    static void pump()
    {
        GetGame().m_iRunUntilTick = GetGame().m_iTicksExecuted.load();
        GetGame().m_iTicksGranted = GetGame().m_iTicksExecuted.load();
        Engine_DrainRequests();
        Engine_RunGameStep();
    }
    // The actions sent on to the other machines: id and player of each.
    static std::vector<std::pair<int, int>> sentOn()
    {
        std::vector<std::pair<int, int>> out;
        while (CPacket* p = NetworkIFace::Instance()->GetCommandQueue().Pop())
        {
            if (p->GetType() == NETWORK_CMD_SEND)
            {
                const uint8_t* b = static_cast<CPacketMessage*>(p)->GetPacket().getBytes();
                out.push_back({b[3] << 8 | b[4], (int16_t)(b[5] << 8 | b[6])});
            }
            delete p;
        }
        return out;
    }
    // Everything a forged request could change.
    static std::string fingerprint()
    {
        CGame& g = GetGame();
        std::ostringstream out;
        out << g.m_iSessionKind << ' ' << g.m_iEngineState << ' ' << g.m_iGameSpeed << ' ' << g.m_bPlayerPause
            << g.m_bClockHeld << g.m_bConverted << ' ' << g.m_iRunUntilTick << ' ' << g.m_iAwaitedAck << ' '
            << g.m_iHostPlayer << ' ' << g.IsCheatCodesEnabled() << ' ' << g.GetGameEffectList().getUsedSize()
            << ' ' << g.GetEventList().GetQueuedCount() << ' ' << (g.GetCurrentEvent() != nullptr) << '|';
        CPlayerArray& players = g.GetPlayerArray();
        out << players.GetCount() << ':';
        for (int id = 0; id < players.GetCount(); ++id)
        {
            CPlayer* p = players.GetPlayer(id);
            if (!p) continue;
            out << p->GetName() << ',' << p->GetCash() << ',' << p->GetPoints() << ',' << (int)p->GetType()
                << ',' << p->GetNetworkId() << ',' << p->IsReady() << ',' << p->GetPersonality() << ','
                << p->GetLastPing() << ',' << p->GetPingTime() << ',' << p->GetLoanCount() << ','
                << p->GetDividendLevel() << ',' << p->IsInBankruptcy() << ',' << p->IsOutOfGame() << ','
                << p->GetRailroadName() << ';';
        }
        const CTrackSegmentArray& all = g.GetTrackSegmentArray();
        for (int i = 0; i < all.GetCount(); ++i)
            if (const CTrackSegment* s = all.GetSegment(i))
                out << i << '/' << s->GetOwner() << '/' << s->GetTrackCount() << '/' << s->GetSignalType()
                    << ' ';
        std::vector<uint8_t> snapshot(kGameStateSnapshotSize);
        g.CopyGameState(snapshot.data());
        for (uint8_t b : snapshot)
            out << (int)b << '.';
        return out.str();
    }
};

struct Forgery
{
    const char* what;
    int32_t sender;
    int id;
    int player;
    std::vector<uint8_t> payload;
    const char* line;    // the log line's telling part
    bool sentOn = false; // the binding lets it through and a handler refuses it
};

TEST_F(ForgedRequests, EachIsRefusedWithItsReasonAndChangesNothing)
{
    const std::vector<Forgery> forgeries = {
        {"trains bought for the host's company", kBobNet, COMMAND_BUY_TRAINS, 0, bytes(8),
         "it acts for company 0, the sender is 1"},
        {"a loan taken for another client", kBobNet, COMMAND_LOAN_ADD, 2, with64(bytes(24), 0, 1000000),
         "it acts for company 2, the sender is 1"},
        {"a company that does not exist", kBobNet, COMMAND_RESIGN_GAME, 5, {}, "it acts for company 5"},
        {"the host's company resigned", kBobNet, COMMAND_RESIGN_GAME, 0, {}, "it acts for company 0"},
        {"the host's machine told to exit", kBobNet, COMMAND_EXIT_GAME, 0, {}, "it acts for company 0"},
        {"an acknowledgement for the host",
         kBobNet,
         COMMAND_NETWORK_TICK_ACK,
         0,
         {},
         "it acts for company 0"},
        {"an auction vote for another client", kCidNet, COMMAND_EVENT_TIMER_EXPIRED, kBob, bytes(8),
         "it acts for company 1, the sender is 2"},
        {"a bid in the host's name", kBobNet, COMMAND_AUCTION_BID, kBob, with64(bytes(22), 6, 5000),
         "its payload names company 0, the sender is 1"},
        {"diplomacy in another's name", kBobNet, kRequestSetDiplomacy, -1,
         with16(with16(bytes(8), 0, 2), 2, 0), "its payload names company 2, the sender is 1"},
        {"an oversize abandonment", kBobNet, COMMAND_ABANDON_TRACK, kBob, bytes(40),
         "a payload of 40 bytes, not 4"},
        {"an undersize loan", kBobNet, COMMAND_LOAN_ADD, kBob, bytes(8), "a payload of 8 bytes, not 24"},
        {"the old, short snapshot", kBobNet, kRequestGameStateReport, kBob, bytes(173),
         "a payload of 173 bytes, not 305"},
        {"a pause with a payload", kBobNet, kRequestPlayerPause, kBob, bytes(4),
         "a payload of 4 bytes, not 0"},
        {"a route claiming 60000 legs", kBobNet, COMMAND_BUILD_TRACK, kBob, with16(bytes(63), 28, 60000),
         "a payload of 63 bytes, not 120063"},
        {"a route shorter than its own header", kBobNet, COMMAND_BUILD_TRACK, kBob, bytes(20),
         "a payload of 20 bytes, not 63"},
        {"an influence action with 200 missing targets", kBobNet, COMMAND_PLAYER_INF_ACTION, kBob,
         []
         {
             std::vector<uint8_t> p = bytes(10);
             p[9] = 200;
             return p;
         }(),
         "a payload of 10 bytes, not 410"},
        {"a negative loan", kBobNet, COMMAND_LOAN_ADD, kBob, with64(bytes(24), 0, -1000000),
         "a negative amount of -1000000"},
        {"a negative refinancing", kBobNet, COMMAND_LOAN_REFINANCE, kBob, with64(bytes(24), 0, -1),
         "a negative amount of -1"},
        {"a negative bid", kBobNet, COMMAND_AUCTION_BID, kBob, with64(with16(bytes(22), 0, kBob), 6, -50),
         "a negative amount of -50"},
        {"the launch", kBobNet, COMMAND_SIM_LAUNCH, kBob, {}, "only the host issues it"},
        {"a network tick", kBobNet, COMMAND_NETWORK_TICK, -1,
         []
         {
             std::vector<uint8_t> p = bytes(8);
             PutLE32(p.data(), 100000);
             return p;
         }(),
         "only the host issues it"},
        {"the conversion to single player", kBobNet, COMMAND_CONVERT_TO_SINGLE_PLAYER, kBob, bytes(4),
         "only the host issues it"},
        {"the host's company declared gone",
         kBobNet,
         COMMAND_DESTROYPLAYER,
         0,
         {},
         "only the host issues it"},
        {"another client booted", kBobNet, COMMAND_BOOT_PLAYER, 2, {}, "only the host issues it"},
        {"a computer company added", kBobNet, COMMAND_ADD_AI_PLAYER, kBob, bytes(4),
         "only the host issues it"},
        {"a round trip of its own making", kBobNet, COMMAND_PLAYER_PING_TIME, kBob, bytes(5),
         "only the host issues it"},
        {"the monthly state check", kBobNet, kRequestGameStateCheck, kBob, {}, "only the host issues it"},
        {"an auction of the host's track", kBobNet, COMMAND_AUCTION_TRIGGER, 0, bytes(49),
         "only the host issues it"},
        {"an event's state decided", kBobNet, COMMAND_EVENT_CHANGED_STATE, kBob, bytes(8),
         "only the host issues it"},
        {"a timed effect", kBobNet, kRequestAddGameEffect, kBob, bytes(40), "only the host issues it"},
        {"an update of everyone's money", kBobNet, UPDATE_ALL_PLAYERS_MONEY, -1, bytes(64),
         "it is not a request"},
        {"a chat update", kBobNet, UPDATE_CHAT, kBob, bytes(24), "it is not a request"},
        {"a machine without a company", kStrangerNet, COMMAND_BUY_TRAINS, -1, bytes(8),
         "the sending machine has no company"},
        {"cheats switched on by a client",
         kBobNet,
         kRequestEnableCheats,
         kBob,
         {},
         "Cheat codes requested by player 1 refused: only the host enables them",
         true},
        {"a shortline offer in the host's name", kBobNet, COMMAND_ACQUIRE_SEGMENT, kBob,
         []
         {
             CShortlineOffer offer;
             offer.Setup(0, 0, 50, false, false);
             Packet packet(256);
             offer.WriteToPacket(packet);
             return std::vector<uint8_t>(packet.getBytes(), packet.getBytes() + packet.getUsedSize());
         }(),
         "Engine_DoCmd_AcquireSegment: player 1 may not offer for player 0", true},
    };
    ASSERT_GE(forgeries.size(), 20u);
    for (const Forgery& f : forgeries)
    {
        SCOPED_TRACE(f.what);
        const std::string before = fingerprint();
        GetApp().GetRequestQueue().Push(fromPeer(f.sender, f.id, f.player, f.payload));
        pump();
        pump();
        EXPECT_EQ(log->count(f.line), 1);
        EXPECT_EQ(fingerprint(), before);
        const auto sent = sentOn();
        EXPECT_EQ(sent.empty(), !f.sentOn);
        for (const auto& [id, player] : sent)
        {
            if (id == f.id)
            {
                EXPECT_EQ(player, kBob);
            }
        }
        drainAll();
        log->clear();
    }
}

TEST_F(ForgedRequests, AnActionFromAClientNeverRunsOnTheHost)
{
    const std::string before = fingerprint();
    GetApp().GetActionQueue().Push(fromPeer(kBobNet, COMMAND_LOAN_ADD, kBob, with64(bytes(24), 0, 1000000)));
    pump();
    EXPECT_TRUE(
        log->contains("Action COMMAND_LOAN_ADD (5221) from network player 7 dropped: only the host sends "
                      "actions"));
    EXPECT_EQ(fingerprint(), before);
}

TEST_F(ForgedRequests, AnHonestRequestActsForItsSender)
{
    // The acknowledgement names nobody: it is Bob's, here and on every other machine.
    GetGame().GetPlayerArray().GetPlayer(kBob)->StartPing();
    GetApp().GetRequestQueue().Push(fromPeer(kBobNet, COMMAND_NETWORK_TICK_ACK, -1, {}));
    pump();
    EXPECT_TRUE(GetGame().GetPlayerArray().GetPlayer(kBob)->IsReady());
    EXPECT_EQ(GetGame().m_iAwaitedAck, kBob);
    std::vector<std::pair<int, int>> sent = sentOn();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], std::make_pair((int)COMMAND_NETWORK_TICK_ACK, kBob));

    // Its own dividend level, and its diplomacy with its own id in the payload.
    GetApp().GetRequestQueue().Push(fromPeer(kBobNet, COMMAND_SET_DIVIDEND_RATE, kBob, {2, 0, 0, 0}));
    GetApp().GetRequestQueue().Push(
        fromPeer(kBobNet, kRequestSetDiplomacy, -1, with16(with16(bytes(8), 0, kBob), 2, 2)));
    pump();
    EXPECT_EQ(GetGame().GetPlayerArray().GetPlayer(kBob)->GetDividendLevel(), 2);
    sent = sentOn();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1], std::make_pair(kRequestSetDiplomacy, kBob));

    // Leaving before it has a company is allowed, and acts for nobody.
    GetApp().GetRequestQueue().Push(fromPeer(kStrangerNet, COMMAND_EXIT_GAME, -1, {}));
    pump();
    sent = sentOn();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], std::make_pair((int)COMMAND_EXIT_GAME, -1));
    EXPECT_EQ(GetGame().GetEngineState(), ENGINE_RUNNING);

    // What this machine made itself is never questioned.
    GetApp().GetRequestQueue().PostSimpleRequest(COMMAND_NETWORK_TICK_ACK, 0);
    pump();
    EXPECT_EQ(log->count("dropped"), 0);
    EXPECT_EQ(GetGame().m_iAwaitedAck, 0);
}

TEST_F(ForgedRequests, AClientTakesNoRequestsFromOtherMachines)
{
    GetGame().m_iSessionKind = SESSION_CLIENT;
    GetGame().m_iLocalPlayer = kBob;
    const std::string before = fingerprint();
    // Pushed past the client's own forwarding, as a peer's message would be queued.
    GetApp().GetRequestQueue().CActionQueue::Push(
        fromPeer(kCidNet, COMMAND_SET_DIVIDEND_RATE, 2, {3, 0, 0, 0}));
    pump();
    EXPECT_TRUE(log->contains("only the host takes requests from other machines"));
    EXPECT_EQ(fingerprint(), before);
}

} // namespace
