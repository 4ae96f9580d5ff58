// Requests forged by a client, each built as the host's network side hands a peer's message to the
// engine (its bytes, its header, the sending machine's network id) and run through the host's real
// request drain and game step. Every one is refused with a line saying why, nothing in the game
// changes, and what the binding refuses never goes on to the other machines. The same requests,
// honest, are bound to the sender's company and go on.
#include "app/shell/VaspApp.h"
#include "companies/ShortlineOffer.h"
#include "engine/AcquireCommands.h"
#include "engine/ActionQueue.h"
#include "engine/EngineThread.h"
#include "engine/EventList.h"
#include "engine/Game.h"
#include "engine/GameCommands.h"
#include "engine/GameOptions.h"
#include "engine/GameRequestCommands.h"
#include "engine/InfluenceCommands.h"
#include "engine/SessionCommands.h"
#include "engine/TickerList.h"
#include "engine/TimedEffect.h"
#include "lib/ByteOrder.h"
#include "lib/MessageIds.h"
#include "lib/Packet.h"
#include "net/NetworkIFace.h"
#include "tests/support/AppQueues.h"
#include "tests/world/TrackFixture.h"
#include "world/City.h"
#include "world/GhostSegment.h"
#include "world/TrackSegment.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

using namespace track_test;

namespace
{

// Network ids of the sending machines, kept unlike the company ids on purpose of the tests: Bob's
// machine is 7 while his company is 1, so a mix-up of the two shows at once. SetUp gives 1, 7 and
// 9 to companies; 99 is given to none and stands for a machine that has not got one.
constexpr int32_t kHostNet = 1, kBobNet = 7, kCidNet = 9, kStrangerNet = 99;
// Bob's company id. It relies on SetUp adding him second, after Ann, who is 0; Cid is 2. The
// expected log lines spell these numbers out, so the order of the additions must not change.
constexpr int kBob = 1;

// A payload of n zero bytes. A company field left at zero names company 0, the host's own, which
// some rows use as it is: the bid in the host's name never writes its company word.
std::vector<uint8_t> bytes(size_t n)
{
    return std::vector<uint8_t>(n, 0);
}
// Takes the payload by value and returns it, so calls can be nested to fill several fields. The
// offset counts from the start of the payload, without the packet header. Nothing checks it:
// offset + 2 must fit in the vector. 60000 at offset 28 is stored low byte first, as 0x60 then
// 0xEA.
std::vector<uint8_t> with16(std::vector<uint8_t> p, int offset, uint16_t v)
{
    PutLE16(p.data() + offset, v);
    return p;
}
// The 64-bit twin of with16, for amounts of money; offset + 8 must fit. The cast keeps the bit
// pattern of a negative amount, so -1 becomes eight bytes of 0xFF and the engine reads it back as
// -1.
std::vector<uint8_t> with64(std::vector<uint8_t> p, int offset, int64_t v)
{
    PutLE64(p.data() + offset, (uint64_t)v);
    return p;
}

// Bob's offer for segment 0 in its packet form, with the amounts given.
std::vector<uint8_t> offerBytes(int32_t amount, int32_t bribe)
{
    // The order of these puts is the layout the offer handler reads, so it must not be rearranged.
    // The company written here is Bob's own, which leaves the amounts as the one thing to refuse.
    Packet packet(256);
    packet.putLong(0);
    packet.putWord(kBob);
    packet.putString(std::string("mine"));
    packet.putWord(2); // bribing
    packet.putLong(amount);
    packet.putLong(bribe);
    packet.putLong(0);
    // Copies just the used part. The payload's length is then what was written and not the 256
    // given to the packet.
    return std::vector<uint8_t>(packet.getBytes(), packet.getBytes() + packet.getUsedSize());
}

// A message as the network side rebuilds a peer's: a fresh header and the payload as it came.
CPacket* fromPeer(int32_t sender, int id, int player, const std::vector<uint8_t>& payload)
{
    const int size = kPacketHeaderSize + (int)payload.size();
    auto* block = new uint8_t[(size_t)size];
    InitPacketHeader(block, size, id, player, 0);
    // An empty vector may give a null data pointer, and memcpy must not be called with one even
    // for zero bytes. Requests without a payload, such as a resignation, come this way.
    if (!payload.empty()) std::memcpy(block + kPacketHeaderSize, payload.data(), payload.size());
    auto* message = new CPacket(block);
    message->SetSender(sender);
    return message;
}

// A running host session with three companies: Ann is 0 and plays on the host, Bob is 1 and Cid is
// 2 on client machines. The game, the network interface and the application's queues are reached
// through global accessors, so SetUp puts them in a known state and TearDown puts them back.
class ForgedRequests : public TrackGame
{
protected:
    void SetUp() override
    {
        GetGame().Reset(true);
        TrackGame::SetUp();
        Engine_InstallGameRequestCommands();
        Engine_InstallSessionHandlers();
        // Session kind, local player and host player go together: this machine is the host and
        // plays company 0. The client test and fromBobsMachine change the first two to make the
        // same game act as a client.
        GetGame().m_iSessionKind = SESSION_HOST;
        GetGame().m_iEngineState = ENGINE_RUNNING;
        GetGame().m_iLocalPlayer = 0;
        GetGame().m_iHostPlayer = 0;
        NetworkIFace::Instance()->SetState(NETWORK_GAME_RUNNING);
        // Added in this order to get the ids 0, 1 and 2 that the payloads and the expected log
        // lines name.
        CPlayer* ann = addPlayer("Ann");
        CPlayer* bob = addPlayer("Bob");
        CPlayer* cid = addPlayer("Cid");
        // The binding finds the sender's company through these ids: a message from 7 belongs to
        // company 1, one from 9 to company 2.
        ann->SetNetworkId(kHostNet);
        bob->SetNetworkId(kBobNet);
        cid->SetNetworkId(kCidNet);
        for (CPlayer* p : {ann, bob, cid})
            p->SetCash(10000000);
        // Three cells of track for Bob, so that the fingerprint has a segment whose owner, track
        // count, signals and division could change.
        lay(kBob, 1, 1, std::vector<uint16_t>(3, cell(DIRECTION_EAST)), kSegmentPrebuilt);
        // Whatever the setup queued or logged is thrown away, because the tests expect exact
        // counts of log lines and of actions sent on.
        drainAll();
        log->clear();
    }
    void TearDown() override
    {
        // The global state is undone before the base fixture takes its own down. The loan list is
        // emptied by a call of its own after the reset, and the engine state is set back after
        // that.
        NetworkIFace::Instance()->SetState(NETWORK_NONE);
        GetGame().Reset(true);
        GetGame().GetLoanList().RemoveAll();
        GetGame().m_iEngineState = ENGINE_NO_SESSION;
        drainAll();
        TrackGame::TearDown();
    }

    static void drainAll() { DrainAppQueues(true); }
    // One boundary on the host: requests drained (and sent on), actions executed, no tick run.
    static void pump()
    {
        // With the run limit and the granted ticks both equal to the ticks already executed, the
        // step finds no tick to run. Otherwise the simulation could move money and other values by
        // itself, and a changed fingerprint would no longer point to the request.
        GetGame().m_iRunUntilTick = GetGame().m_iTicksExecuted.load();
        GetGame().m_iTicksGranted = GetGame().m_iTicksExecuted.load();
        // The drain has to come first: what it lets through is executed by the game step that
        // follows, within the same call.
        Engine_DrainRequests();
        Engine_RunGameStep();
    }
    // The actions sent on to the other machines: id and player of each.
    static std::vector<std::pair<int, int>> sentOn()
    {
        // Reading is consuming: the command queue is emptied and commands that are not sends are
        // deleted unreported. A second call returns just what was queued since the first, so a
        // test calls this once after the pump it wants to look at.
        std::vector<std::pair<int, int>> out;
        while (CPacket* p = NetworkIFace::Instance()->GetCommandQueue().Pop())
        {
            if (p->GetType() == NETWORK_CMD_SEND)
            {
                // The header is big-endian, unlike the payload fields: bytes 3 and 4 hold the id,
                // 5 and 6 the player. The cast to int16_t matters for a message that acts for
                // nobody, since 0xFF 0xFF then reads as -1 and not 65535. The pointer leads into
                // the packet, so it is read before the delete below.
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
        // The state is written out as text, so two of them compare with one EXPECT_EQ and a
        // failure prints the values that differ. A new field that a request can change belongs
        // here too, or its change would go unnoticed.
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
            // A gap in the ids is skipped. A company that disappears still shows, because its
            // entry drops out of the text.
            if (!p) continue;
            out << p->GetName() << ',' << p->GetCash() << ',' << p->GetPoints() << ',' << (int)p->GetType()
                << ',' << p->GetNetworkId() << ',' << p->IsReady() << ',' << p->GetPersonality() << ','
                << p->GetLastPing() << ',' << p->GetPingTime() << ',' << p->GetLoanCount() << ','
                << p->GetDividendLevel() << ',' << p->IsInBankruptcy() << ',' << p->IsOutOfGame() << ','
                << p->GetRailroadName() << ',' << p->GetDefaultLoco(0) << ',' << p->GetDefaultLoco(1) << ';';
        }
        const CTrackSegmentArray& all = g.GetTrackSegmentArray();
        // The index is written along with the values, so a segment that is removed, added or put
        // in another slot changes the text as well.
        for (int i = 0; i < all.GetCount(); ++i)
            if (const CTrackSegment* s = all.GetSegment(i))
                out << i << '/' << s->GetOwner() << '/' << s->GetTrackCount() << '/' << s->GetSignalType()
                    << '/' << s->GetDivision() << ' ';
        // CopyGameState is given a bare pointer, so the buffer must already have the full snapshot
        // size.
        std::vector<uint8_t> snapshot(kGameStateSnapshotSize);
        g.CopyGameState(snapshot.data());
        // The cast makes the stream print numbers; a uint8_t would go out as a raw character.
        for (uint8_t b : snapshot)
            out << (int)b << '.';
        return out.str();
    }
};

// One row of the table: who really sends, what the message claims, and how the refusal is worded.
// Sender and player are different kinds of number, a network id and a company id.
struct Forgery
{
    const char* what;
    int32_t sender;
    int id;
    // The company claimed in the header. With -1 the header names nobody, and the company comes
    // from the payload or from the sender.
    int player;
    std::vector<uint8_t> payload;
    // Matched as part of a logged text, so it needs to hold enough to tell this refusal from
    // others.
    const char* line;    // the log line's telling part
    bool sentOn = false; // the binding lets it through and a handler refuses it
};

TEST_F(ForgedRequests, EachIsRefusedWithItsReasonAndChangesNothing)
{
    // Where a row breaks two rules, the expected line fixes which one is reported. Bob declaring
    // company 0 gone both claims another company and uses a message kept for the host, and the
    // answer must be "only the host issues it". Payload sizes are otherwise right, for instance 24
    // bytes for a loan, so that the refusal comes from the rule the row is about.
    const std::vector<Forgery> forgeries = {
        {"trains bought for the host's company", kBobNet, COMMAND_BUY_TRAINS, 0, bytes(8),
         "it acts for company 0, the sender is 1"},
        {"a loan taken for another client", kBobNet, COMMAND_LOAN_ADD, 2, with64(bytes(24), 0, 1000000),
         "it acts for company 2, the sender is 1"},
        {"a company that does not exist", kBobNet, COMMAND_BUY_TRAINS, 5, bytes(8), "it acts for company 5"},
        {"the game resigned by a client", kBobNet, COMMAND_RESIGN_GAME, kBob, {}, "only the host issues it"},
        {"a save on every machine", kBobNet, kRequestSaveGame, kBob, bytes(12), "only the host issues it"},
        {"a load on every machine", kBobNet, kRequestLoadGame, kBob, bytes(12), "only the host issues it"},
        {"the shortline company's answer", kBobNet, COMMAND_ACQUIRE_SEGMENT_RESPONSE, kBob, bytes(40),
         "only the host issues it"},
        {"a computer company's personality", kBobNet, COMMAND_PLAYER_SET_PERSONALITY, kBob, bytes(5),
         "only the host issues it"},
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
        {"a route's name without its terminator", kBobNet, COMMAND_BUILD_TRACK, kBob,
         []
         {
             // One leg takes two bytes, which puts the name at offset 64. The payload is 68 bytes
             // long, so "Line" fills 64 to 67 and leaves no room for a zero: reading it as a C
             // string would run past the end.
             std::vector<uint8_t> p = with16(bytes(63 + 2 + 3), 28, 1);
             std::memcpy(p.data() + 64, "Line", 4);
             return p;
         }(),
         "the route's name text does not end the payload"},
        {"a route with more after its name", kBobNet, COMMAND_BUILD_TRACK, kBob,
         []
         {
             // 71 bytes with one leg, and the name "Li" at 64 and 65. The zero at 66 ends the
             // text, yet bytes follow up to 70. The last byte is zero as well, so looking at that
             // byte alone would accept this payload; the first zero has to be the last byte.
             std::vector<uint8_t> p = with16(bytes(63 + 2 + 6), 28, 1);
             std::memcpy(p.data() + 64, "Li", 2);
             p[69] = 'x';
             p[70] = 0;
             return p;
         }(),
         "the route's name text does not end the payload"},
        {"an influence action with 200 missing targets", kBobNet, COMMAND_PLAYER_INF_ACTION, kBob,
         []
         {
             std::vector<uint8_t> p = bytes(10);
             // Byte 9 is the number of targets, two bytes each after the 10 fixed ones. 200 of
             // them need 10 + 2 * 200 = 410 bytes, and the payload ends after 10. Believing the
             // count would read 400 bytes beyond it.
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
             // The header names no company, so there is no false claim to refuse. The message is
             // turned away for its kind alone, whatever number it carries.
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
         "it acts for company 0, the sender is 1"},
        {"an auction in the host's name", kBobNet, COMMAND_AUCTION_TRIGGER, kBob, with16(bytes(49), 35, 0),
         "its payload names company 0, the sender is 1"},
        {"an auction at a negative price", kBobNet, COMMAND_AUCTION_TRIGGER, kBob,
         with64(with16(bytes(49), 35, kBob), 15, -5), "a negative amount of -5"},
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
        {"a default locomotive that does not exist", kBobNet, COMMAND_SET_DEFAULT_LOCO, kBob,
         []
         {
             // Six bytes is the right size and Bob asks for himself, so the binding has no
             // objection. The locomotive type sits at offset 2, and the handler is what finds that
             // 9999 does not exist. A type of -1 is different: it is the honest way to ask for no
             // default.
             std::vector<uint8_t> p = bytes(6);
             PutLE32(p.data() + 2, 9999);
             return p;
         }(),
         "Engine_DoCmd_SetDefaultLoco: player 1 asked for locomotive type 9999, which does not exist", true},
        {"a division the builder never sends", kBobNet, COMMAND_SEGMENT_DIVISION, kBob,
         []
         {
             // The segment id comes first and stays 0; the division follows at offset 4. The
             // binding checks neither value, so the message is sent on and the refusal is the
             // handler's. The honest test sends 5 and has it accepted.
             std::vector<uint8_t> p = bytes(8);
             PutLE32(p.data() + 4, 99);
             return p;
         }(),
         "Engine_DoCmd_SegmentRequest: a division of 99 for segment 0 refused", true},
        {"an offer with a negative bribe", kBobNet, COMMAND_ACQUIRE_SEGMENT, kBob, offerBytes(50000, -100),
         "Engine_DoCmd_AcquireSegment: an offer of 50000 with a bribe of -100 by player 1 refused", true},
        {"an offer of a negative amount", kBobNet, COMMAND_ACQUIRE_SEGMENT, kBob, offerBytes(-50000, 0),
         "Engine_DoCmd_AcquireSegment: an offer of -50000 with a bribe of 0 by player 1 refused", true},
        {"a shortline offer in the host's name", kBobNet, COMMAND_ACQUIRE_SEGMENT, kBob,
         []
         {
             // The second argument of Setup is the bidding company, here 0, while the header says
             // Bob. The binding lets this payload through, and the handler compares the two. The
             // honest offer puts kBob in the same place.
             CShortlineOffer offer;
             offer.Setup(0, 0, 50, false, false);
             Packet packet(256);
             offer.WriteToPacket(packet);
             return std::vector<uint8_t>(packet.getBytes(), packet.getBytes() + packet.getUsedSize());
         }(),
         "Engine_DoCmd_AcquireSegment: player 1 may not offer for player 0", true},
    };
    // A loop over an empty table would pass without testing a thing; this keeps a shortened table
    // from going unnoticed.
    ASSERT_GE(forgeries.size(), 20u);
    for (const Forgery& f : forgeries)
    {
        SCOPED_TRACE(f.what);
        // Taken anew for every row, so a row that does change something fails by itself and does
        // not drag the following ones along.
        const std::string before = fingerprint();
        GetApp().GetRequestQueue().Push(fromPeer(f.sender, f.id, f.player, f.payload));
        // Two boundaries, so that an effect or a second log line arriving one step late is caught
        // as well. The refusal must still be counted once.
        pump();
        pump();
        // Exactly one line: none would mean a silent refusal, two that the request was handled
        // twice. The whole log is printed if the count is wrong.
        EXPECT_EQ(log->count(f.line), 1) << ::testing::PrintToString(log->texts());
        EXPECT_EQ(fingerprint(), before);
        const auto sent = sentOn();
        // What the binding refuses must not reach the other machines. For rows marked sentOn the
        // opposite is required: the request goes on, and it is the handler that has to refuse it.
        EXPECT_EQ(sent.empty(), !f.sentOn);
        for (const auto& [id, player] : sent)
        {
            // Other actions sent in the same pump are not judged. The forged one, when it does go
            // on, must carry Bob's company.
            if (id == f.id)
            {
                EXPECT_EQ(player, kBob);
            }
        }
        // The next row counts log lines and sent actions from zero.
        drainAll();
        log->clear();
    }
}

TEST_F(ForgedRequests, AnActionFromAClientNeverRunsOnTheHost)
{
    const std::string before = fingerprint();
    // Put on the action queue and not the request queue, which goes around the binding. The loan
    // itself is one Bob could rightly ask for, with his own id and the full 24 bytes, so the
    // reason for dropping it is where it came from and nothing in its contents.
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
    // The header says -1, so the company has to be filled in from network id 7.
    GetApp().GetRequestQueue().Push(fromPeer(kBobNet, COMMAND_NETWORK_TICK_ACK, -1, {}));
    pump();
    EXPECT_TRUE(GetGame().GetPlayerArray().GetPlayer(kBob)->IsReady());
    EXPECT_EQ(GetGame().m_iAwaitedAck, kBob);
    std::vector<std::pair<int, int>> sent = sentOn();
    ASSERT_EQ(sent.size(), 1u);
    // The action sent on carries company 1 in place of the -1 that came in. Without this the other
    // machines could not tell whose acknowledgement it is, as they see the action and not its
    // first sender.
    EXPECT_EQ(sent[0], std::make_pair((int)COMMAND_NETWORK_TICK_ACK, kBob));

    // Its own dividend level, and its diplomacy with its own id in the payload.
    GetApp().GetRequestQueue().Push(fromPeer(kBobNet, COMMAND_SET_DIVIDEND_RATE, kBob, {2, 0, 0, 0}));
    // The first word of the payload is the acting company and the second the other party, here 1
    // and 2. The forged row has 2 and 0 in these places and is refused, because the first word is
    // not the sender's.
    GetApp().GetRequestQueue().Push(
        fromPeer(kBobNet, kRequestSetDiplomacy, -1, with16(with16(bytes(8), 0, kBob), 2, 2)));
    pump();
    EXPECT_EQ(GetGame().GetPlayerArray().GetPlayer(kBob)->GetDividendLevel(), 2);
    sent = sentOn();
    ASSERT_EQ(sent.size(), 2u);
    // Actions keep the order in which the requests were posted, so the dividend is first and the
    // diplomacy second. The -1 in the header of the latter has become Bob's id.
    EXPECT_EQ(sent[1], std::make_pair(kRequestSetDiplomacy, kBob));

    // Leaving before it has a company is allowed, and acts for nobody.
    GetApp().GetRequestQueue().Push(fromPeer(kStrangerNet, COMMAND_EXIT_GAME, -1, {}));
    pump();
    sent = sentOn();
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0], std::make_pair((int)COMMAND_EXIT_GAME, -1));
    // The exit acted for -1 and so did not end the host's own session.
    EXPECT_EQ(GetGame().GetEngineState(), ENGINE_RUNNING);

    // What this machine made itself is never questioned.
    GetApp().GetRequestQueue().PostSimpleRequest(COMMAND_NETWORK_TICK_ACK, 0);
    pump();
    // The log has not been cleared since SetUp, so this covers the earlier requests of the test
    // too.
    EXPECT_EQ(log->count("dropped"), 0);
    EXPECT_EQ(GetGame().m_iAwaitedAck, 0);
}

TEST_F(ForgedRequests, AClientTakesNoRequestsFromOtherMachines)
{
    // The role is changed before the fingerprint is taken, because the session kind is part of it.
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

// ---- honest requests ----

// Every request that a client's screens and engine post, built by its real builder on a client's
// request queue, which sends it to the host as a network request; the host's network side hands
// the message to the engine as it came. Each is kept, acts for the sending company, goes on to
// every machine for that company, and its handler runs on the host.
struct Ran
{
    int id;
    int player;
};
// A handler is a plain function and cannot carry state of its own, so the notes and the real
// handlers are kept at file scope. SetUp fills both anew for each test.
std::vector<Ran> s_ran;
// The real handlers, indexed by id - 5100: COMMAND_LOAN_ADD, 5221, is at 121. The size must agree
// with the loops from 5100 up to 5899 in SetUp and TearDown. An id without a handler has a null
// entry and is not wrapped.
EngineHandler s_handlers[800];

// The real handler, after noting what it was given.
void noteAndRun(CPacket* message)
{
    // Noted before the call, so the record does not depend on what the handler does with the
    // message. The table entry cannot be null here, because noteAndRun is installed just for ids
    // that had a handler.
    s_ran.push_back({message->GetType(), message->GetPlayer()});
    s_handlers[message->GetType() - 5100](message);
}

// Adds to the three companies a map on which the honest requests can succeed: cities, track to
// manage and to bid for, and a shortline company. The engine's handlers are wrapped so that a test
// can see which ran and for whom.
class HonestRequests : public ForgedRequests
{
protected:
    void SetUp() override
    {
        ForgedRequests::SetUp();
        using city_test::simpleCity;
        // The cities lie in pairs three cells apart, so a three-cell track laid east from the
        // first reaches the second: AAA at 1,5 and BBB at 4,5 for Bob, GGG and HHH for Ann, EEE
        // and FFF for the shortline. CCC and DDD are left without track for the case that builds a
        // new one.
        readCities(
            city_test::cityFile({simpleCity("AAA", 1, 5), simpleCity("BBB", 4, 5), simpleCity("CCC", 1, 8),
                                 simpleCity("DDD", 4, 8), simpleCity("EEE", 7, 2), simpleCity("FFF", 10, 2),
                                 simpleCity("GGG", 7, 8), simpleCity("HHH", 10, 8)}));
        for (const char* key : {"AAA", "BBB", "CCC", "DDD"})
            city(key)->SetPopulation(50);
        cities().ComputeTrackCapacities();
        bob = players().GetPlayer(kBob);
        bob->SetCountryAccess(0, true);
        city("CCC")->SetHQ(kBob, true);
        line = lay(kBob, 1, 5, std::vector<uint16_t>(3, cell(DIRECTION_EAST)), kSegmentPrebuilt);
        annLine = lay(0, 7, 8, std::vector<uint16_t>(3, cell(DIRECTION_EAST)), kSegmentPrebuilt);
        CPlayer* shortline = addPlayer("SL Manager");
        shortline->SetType(PLAYER_KIND_SHORTLINE);
        // The game is told which company is the shortline's. The case of an offer for its track
        // expects the offer to be shown to this company.
        GetGame().m_iShortlinePlayer = shortline->GetPlayerId();
        shortlineLine = lay(shortline->GetPlayerId(), 7, 2, std::vector<uint16_t>(3, cell(DIRECTION_EAST)),
                            kSegmentPrebuilt);
        CGameOptions& options = GetGame().GetGameOptions();
        // The pause, resume and speed cases are sent by a client, so these options have to open
        // the controls to players other than the host.
        options.AnyPlayerCanPause = options.AnyPlayerCanResume = options.AnyPlayerCanSetGameSpeed = true;
        // The engine's own handlers, whatever an earlier test left installed.
        Engine_InstallGameCommands();
        Engine_InstallAcquireCommands();
        Engine_InstallInfluenceCommands();
        // Wrapping has to follow the installs above. Done before them, it would save whatever
        // handlers were there, and the installs would then write over the wrappers, leaving
        // nothing noted for those ids.
        for (int id = 5100; id < 5900; ++id)
        {
            s_handlers[id - 5100] = Engine_GetHandler(id);
            if (s_handlers[id - 5100]) Engine_SetHandler(id, noteAndRun);
        }
        s_ran.clear();
        drainAll();
        log->clear();
    }
    void TearDown() override
    {
        // The real handlers go back before the base teardown. A wrapper left in place could be
        // saved as the real handler by a later SetUp, and noteAndRun would then call itself
        // without end.
        for (int id = 5100; id < 5900; ++id)
            if (s_handlers[id - 5100]) Engine_SetHandler(id, s_handlers[id - 5100]);
        ForgedRequests::TearDown();
    }

    // Bob's machine posts through the builder; what its request queue sends the host comes back
    // as the host's network side rebuilds it.
    static std::vector<CPacket*> fromBobsMachine(const std::function<int(CActionQueue&)>& build)
    {
        // One game plays both machines. While it is a client playing company 1, a posted request
        // is forwarded as a network command and not kept; afterwards it is the host again, ready
        // to take the message. The build function runs during the client part, so kPlayerLocal in
        // it means Bob.
        CGame& game = GetGame();
        game.m_iSessionKind = SESSION_CLIENT;
        game.m_iLocalPlayer = kBob;
        EXPECT_EQ(build(GetApp().GetRequestQueue()), 1);
        game.m_iSessionKind = SESSION_HOST;
        game.m_iLocalPlayer = 0;
        // Nothing may stay behind in the local queue, or the host would later run the request a
        // second time as its own.
        EXPECT_EQ(GetApp().GetRequestQueue().Pop(), nullptr);
        std::vector<CPacket*> out;
        while (CPacket* p = NetworkIFace::Instance()->GetCommandQueue().Pop())
        {
            // A reference into p, so all reading is done before p is deleted. The payload is
            // copied into a vector of its own.
            const Packet& sent = static_cast<CPacketMessage*>(p)->GetPacket();
            const uint8_t* b = sent.getBytes();
            EXPECT_EQ(p->GetType(), NETWORK_CMD_SEND);
            EXPECT_EQ(b[0], 0);
            EXPECT_EQ(b[1] << 8 | b[2], NETMSG_REQUEST);
            // Bytes 7 and 8 give the payload's length and the payload begins at byte 9. A request
            // with 8 bytes of payload must therefore use 17 in all; any other size means that the
            // length and the contents disagree.
            const int length = b[7] << 8 | b[8];
            EXPECT_EQ(sent.getUsedSize(), 9 + length);
            // The id and the player are passed on as Bob's machine wrote them, including a -1.
            // Only the sender is added, as the receiving side would do from the connection.
            out.push_back(fromPeer(kBobNet, b[3] << 8 | b[4], (int16_t)(b[5] << 8 | b[6]),
                                   std::vector<uint8_t>(b + 9, b + 9 + length)));
            delete p;
        }
        return out;
    }
    // The host at one boundary of the state the request is sent in.
    static void pumpIn(int state)
    {
        // Set again here because a request may be answered differently before the game runs than
        // during it.
        GetGame().m_iEngineState = state;
        if (state == ENGINE_RUNNING)
        {
            pump();
            return;
        }
        Engine_DrainRequests();
        // Before the game runs, actions are worked off by the pre-game step, repeated while it
        // reports true. The limit of 100 turns a step that never finishes into a failing test and
        // not a hanging one.
        for (int i = 0; i < 100 && Engine_RunPreGameStep(); ++i)
        {
        }
    }
    // The host's own request, as its screens post it.
    static void fromHost(const std::function<int(CActionQueue&)>& build)
    {
        // The game must be in its host role here, so that the request stays on this machine. The
        // queues are emptied at the end, which keeps its actions out of what the cases count.
        EXPECT_EQ(build(GetApp().GetRequestQueue()), 1);
        pump();
        drainAll();
    }
    static int uiUpdates(int id, int player)
    {
        int n = 0;
        // Empties the queue while counting the updates that match both id and player. Others are
        // deleted too, so a check can ask about one kind of update and has to ask once.
        while (CPacket* p = GetApp().GetUIUpdateQueue().Pop())
        {
            n += p->GetType() == id && p->GetPlayer() == player;
            delete p;
        }
        return n;
    }
    static int32_t freeClaim(bool logo)
    {
        // The first free number from 1 to 15, or -1 if every one of them is claimed. Logos and
        // colours are claimed separately, so the same number may be free as one and taken as the
        // other.
        for (int32_t i = 1; i < 16; ++i)
            if (!(logo ? players().IsLogoClaimed(i) : players().IsColorClaimed(i))) return i;
        return -1;
    }
    int32_t bobsLoan()
    {
        // The id of the first loan reported, or -1 when Bob has none. It is looked up when the
        // request is built and not when the table is, because the loan comes into being through an
        // earlier case.
        LoanInfo loans[4];
        return bob->GetLoanInfos(loans, 4) > 0 ? loans[0].loanId : -1;
    }

    CPlayer* bob = nullptr;
    CTrackSegment* line = nullptr;
    CTrackSegment* annLine = nullptr;
    CTrackSegment* shortlineLine = nullptr;
};

// One request: the engine state it is sent in, the builder a client would use, the id expected on
// the wire, and a look at the host afterwards.
struct Honest
{
    const char* what;
    int state;
    std::function<int(CActionQueue&)> build;
    int id;
    // Runs after the host has executed the request. It may empty the UI update queue through
    // uiUpdates.
    std::function<void()> check;
};

TEST_F(HonestRequests, EachIsKeptBoundToItsSenderAndExecuted)
{
    // A fatal check, since the lines and the cases below use these pointers without looking again.
    ASSERT_NE(line, nullptr);
    ASSERT_NE(annLine, nullptr);
    ASSERT_NE(shortlineLine, nullptr);
    const int32_t seg = line->GetId();
    // Looked up once, before any case claims one, and captured by value in the builders and their
    // checks.
    const int32_t logo = freeClaim(true), colour = freeClaim(false);
    LoanInfo offer;
    // The cases borrow half of this offer and refinance with a quarter of it, so their amounts
    // stay within what Bob may have.
    ASSERT_EQ(GetGame().GetLoanOffer(kBob, offer, -1), 0);
    ASSERT_GT(offer.amount, 0);
    // For cases where it is enough that the request was kept, bound, sent on and handled. The
    // handler may still have found nothing to do.
    auto nothing = [] {};
    // Ann's auction is the current event from the start.
    fromHost(
        [this](CActionQueue& q)
        {
            // Ann's track is auctioned from half its market value. This auction occupies the place
            // of the current event, which is why Bob's own auction later has to wait and the
            // queued count becomes 1.
            const int64_t value = annLine->GetMarketValue();
            return q.AuctionTrigger(0, annLine->GetId(), value / 2, value, 0, 0, kPlayerLocal);
        });
    int32_t auction = -1;
    // The id is needed by the two cases that answer the current event, the countdown run out and
    // the results seen.
    ASSERT_TRUE(GetRequestWorld().GetCurrentAuctionId(auction));

    // The order matters, as the cases share one game. The loan is taken before it is refinanced
    // and repaid; the speed is set to 3, raised to 4 and lowered to 3; a pause is ended by the
    // case after it, and so is a hold of the clock. Bankruptcy and the loss of the track come
    // last, because earlier cases need a solvent Bob and his segment.
    const std::vector<Honest> cases = {
        // The option screen's.
        {"ready to start", ENGINE_SESSION_SET_UP,
         [](CActionQueue& q) { return q.ReadyToStart(true, kBob, COMMAND_READY_TO_START); },
         COMMAND_READY_TO_START, [this] { EXPECT_TRUE(bob->IsReady()); }},
        {"a logo", ENGINE_SESSION_SET_UP, [logo](CActionQueue& q) { return q.SetPlayerLogo(kBob, logo); },
         COMMAND_PLAYER_SET_LOGO, [this, logo] { EXPECT_EQ(bob->GetLogo(), logo); }},
        {"a colour", ENGINE_SESSION_SET_UP,
         [colour](CActionQueue& q) { return q.SetPlayerColor(kBob, colour); }, COMMAND_PLAYER_SET_COLOR,
         [this, colour] { EXPECT_EQ(bob->GetColor(), colour); }},
        {"a start site", ENGINE_SESSION_SET_UP,
         [](CActionQueue& q) { return q.SetPlayerStartSite(kBob, -1); }, COMMAND_PLAYER_SET_START_SITE,
         nothing},
        {"the interface ready in the lobby", ENGINE_SESSION_SET_UP,
         [](CActionQueue& q) { return q.UIReady(); }, COMMAND_UIREADY, nothing},
        // The engine's and the loading screens' as the game is built.
        {"the simulation ready", ENGINE_SIM_INITIALISED, [](CActionQueue& q) { return q.SimReady(); },
         COMMAND_SIMREADY, [] { EXPECT_EQ(uiUpdates(UPDATE_SIM_READY, kBob), 1); }},
        {"loading progress", ENGINE_SIM_INITIALISED,
         [](CActionQueue& q) { return q.ReportPlayerProgress(6, 100, kPlayerLocal); },
         COMMAND_REPORT_PLAYER_PROGRESS,
         [] { EXPECT_EQ(uiUpdates(UPDATE_REPORT_PLAYER_PROGRESS, kBob), 1); }},
        // The running game's.
        {"a network tick's acknowledgement", ENGINE_RUNNING,
         [](CActionQueue& q) { return q.NetworkTickAck(); }, COMMAND_NETWORK_TICK_ACK, nothing},
        {"the railroad's name", ENGINE_RUNNING,
         [](CActionQueue& q) { return q.NameRailroad("Bob Lines", "BL", kPlayerLocal); },
         COMMAND_NAME_RAILROAD, [this] { EXPECT_EQ(bob->GetRailroadName(), "Bob Lines"); }},
        {"a new track with its name text", ENGINE_RUNNING,
         [](CActionQueue& q)
         {
             CGhostSegment route;
             // CCC and DDD are the pair that has no track yet. A result of 0 means the route could
             // be planned, and without one there would be nothing worth sending.
             EXPECT_EQ(route.BuildBetweenCities(GetGame().GetCityIdByName("CCC"),
                                                GetGame().GetCityIdByName("DDD"), kBob),
                       0);
             return q.BuildTrack(route, kPlayerLocal, "Bob's Southern");
         },
         COMMAND_BUILD_TRACK,
         [this]
         {
             EXPECT_EQ(uiUpdates(UPDATE_TRACK_ROW_PURCHASED, kBob), 1);
             // The new segment is looked for in the last slot, so this counts on the build having
             // added it at the end of the array.
             const CTrackSegment* built = segments().GetSegment(segments().GetCount() - 1);
             ASSERT_NE(built, nullptr);
             EXPECT_EQ(built->GetOwner(), kBob);
             EXPECT_EQ(built->GetEndCity(0), GetGame().GetCityIdByName("CCC"));
         }},
        {"a division", ENGINE_RUNNING, [seg](CActionQueue& q) { return q.SegmentDivision(seg, 5); },
         COMMAND_SEGMENT_DIVISION, [this] { EXPECT_EQ(line->GetDivision(), 5); }},
        {"a second track", ENGINE_RUNNING, [seg](CActionQueue& q) { return q.UpgradeTrack(seg, 2); },
         COMMAND_UPGRADE_TRACK, [this] { EXPECT_EQ(line->GetTrackCount(), 2); }},
        {"signals", ENGINE_RUNNING, [seg](CActionQueue& q) { return q.UpgradeSignals(seg, 1); },
         COMMAND_UPGRADE_SIGNALS, nothing},
        {"electrification", ENGINE_RUNNING, [seg](CActionQueue& q) { return q.UpgradeElectric(seg, true); },
         COMMAND_UPGRADE_ELECTRIC, nothing},
        {"a manager", ENGINE_RUNNING, [seg](CActionQueue& q) { return q.UpgradeManager(seg, true); },
         COMMAND_UPGRADE_MANAGER, [this] { EXPECT_TRUE(line->HasManager()); }},
        {"construction halted", ENGINE_RUNNING,
         [seg](CActionQueue& q) { return q.TrackHaltConstruction(seg, true); },
         COMMAND_TRACK_HALT_CONSTRUCTION, [this] { EXPECT_TRUE(line->IsHalted()); }},
        {"a construction rate", ENGINE_RUNNING, [seg](CActionQueue& q) { return q.TrackSetRate(seg, 2); },
         COMMAND_TRACK_SET_RATE, [this] { EXPECT_EQ(line->GetConstructionRate(), 2); }},
        {"trains bought", ENGINE_RUNNING, [](CActionQueue& q) { return q.BuyTrains(0, 2, kPlayerLocal); },
         COMMAND_BUY_TRAINS, [] { EXPECT_EQ(uiUpdates(UPDATE_TRAIN_PURCHASED, kBob), 1); }},
        {"a train scrapped", ENGINE_RUNNING,
         [](CActionQueue& q) { return q.ScrapTrains(0, 1, kPlayerLocal); }, COMMAND_SCRAP_TRAINS, nothing},
        {"a train assigned", ENGINE_RUNNING,
         [seg](CActionQueue& q) { return q.AssignTrains(seg, 0, 1, 0, kPlayerLocal, 1); },
         COMMAND_ASSIGN_TRAINS, nothing},
        {"a train pooled", ENGINE_RUNNING,
         [seg](CActionQueue& q) { return q.PoolTrains(seg, 0, 1, 0, kPlayerLocal); }, COMMAND_POOL_TRAINS,
         nothing},
        {"trains upgraded", ENGINE_RUNNING,
         [seg](CActionQueue& q) { return q.UpgradeTrains(0, 0, seg, 0xFFFF, 0, kPlayerLocal); },
         COMMAND_UPGRADE_TRAINS, nothing},
        {"a default locomotive", ENGINE_RUNNING,
         [](CActionQueue& q) { return q.SetDefaultLoco(0, 0, kPlayerLocal); }, COMMAND_SET_DEFAULT_LOCO,
         [this] { EXPECT_EQ(bob->GetDefaultLoco(0), 0); }},
        {"no default locomotive", ENGINE_RUNNING,
         [](CActionQueue& q) { return q.SetDefaultLoco(1, -1, kPlayerLocal); }, COMMAND_SET_DEFAULT_LOCO,
         [this] { EXPECT_EQ(bob->GetDefaultLoco(1), -1); }},
        {"managers on new track", ENGINE_RUNNING,
         [](CActionQueue& q) { return q.PostValueRequest(COMMAND_DEFAULT_MANAGER, 1, kPlayerLocal); },
         COMMAND_DEFAULT_MANAGER, [] { EXPECT_EQ(uiUpdates(UPDATE_DEFAULT_MANAGER, kBob), 1); }},
        {"a loan", ENGINE_RUNNING,
         [offer](CActionQueue& q)
         { return q.LoanAdd(offer.amount / 2, offer.rate, offer.term, -1, kPlayerLocal); },
         COMMAND_LOAN_ADD, [this] { EXPECT_EQ(bob->GetLoanCount(), 1); }},
        {"the loan refinanced", ENGINE_RUNNING,
         [this, offer](CActionQueue& q)
         { return q.LoanRefinance(bobsLoan(), offer.amount / 4, offer.rate, offer.term, -1, kPlayerLocal); },
         COMMAND_LOAN_REFINANCE, nothing},
        {"the loan repaid", ENGINE_RUNNING,
         [this](CActionQueue& q) { return q.LoanPay(COMMAND_LOAN_PAY, bobsLoan(), kPlayerLocal); },
         COMMAND_LOAN_PAY, nothing},
        {"a dividend", ENGINE_RUNNING,
         [](CActionQueue& q) { return q.PostValueRequest(COMMAND_SET_DIVIDEND_RATE, 2, kPlayerLocal); },
         COMMAND_SET_DIVIDEND_RATE, [this] { EXPECT_EQ(bob->GetDividendLevel(), 2); }},
        {"an alliance with Cid", ENGINE_RUNNING,
         [](CActionQueue& q) { return q.SetDiplomacy(2, 2, kPlayerLocal); }, kRequestSetDiplomacy,
         [this] { EXPECT_EQ(bob->GetRelation(2), 2); }},
        {"an influence play", ENGINE_RUNNING,
         [](CActionQueue& q) { return q.PlayerInfAction(0, 2, '1', 0, nullptr, kPlayerLocal); },
         COMMAND_PLAYER_INF_ACTION, [] { EXPECT_EQ(uiUpdates(UPDATE_PLAYER_INF_ACTION, kBob), 1); }},
        {"a card cashed in", ENGINE_RUNNING, [](CActionQueue& q) { return q.CashInCard(3); },
         kRequestCashInCard, nothing},
        {"the hand", ENGINE_RUNNING, [](CActionQueue& q) { return q.RequestPlayerHand(kPlayerLocal); },
         kRequestPlayerHand, nothing},
        {"a buying level", ENGINE_RUNNING,
         [](CActionQueue& q) { return q.SetBuyInfluenceLevel(2, kPlayerLocal); },
         kRequestSetBuyInfluenceLevel, [this] { EXPECT_EQ(bob->GetBuyLevel(), 2); }},
        {"a card type to buy", ENGINE_RUNNING,
         [](CActionQueue& q) { return q.SetBuyInfluenceType(3, kPlayerLocal); }, kRequestSetBuyInfluenceType,
         [this] { EXPECT_EQ(bob->GetCardPreference(), 3); }},
        {"a speed", ENGINE_RUNNING, [](CActionQueue& q) { return q.SetGameSpeed(3); }, kRequestSetGameSpeed,
         [] { EXPECT_EQ(GetGame().m_iGameSpeed.load(), 3); }},
        {"faster", ENGINE_RUNNING, [](CActionQueue& q) { return q.IncreaseGameSpeed(); },
         COMMAND_INCREASE_GAME_SPEED, [] { EXPECT_EQ(GetGame().m_iGameSpeed.load(), 4); }},
        {"slower", ENGINE_RUNNING, [](CActionQueue& q) { return q.DecreaseGameSpeed(); },
         COMMAND_DECREASE_GAME_SPEED, [] { EXPECT_EQ(GetGame().m_iGameSpeed.load(), 3); }},
        {"a pause", ENGINE_RUNNING,
         [](CActionQueue& q) { return q.PostSimpleRequest(kRequestPlayerPause, kPlayerLocal); },
         kRequestPlayerPause, [] { EXPECT_TRUE(GetGame().m_bPlayerPause); }},
        {"the pause ended", ENGINE_RUNNING,
         [](CActionQueue& q) { return q.PostSimpleRequest(kRequestPlayerResume, kPlayerLocal); },
         kRequestPlayerResume, [] { EXPECT_FALSE(GetGame().m_bPlayerPause); }},
        {"the clock held", ENGINE_RUNNING,
         [](CActionQueue& q) { return q.PostSimpleRequest(kRequestHoldClock, kPlayerLocal); },
         kRequestHoldClock, [] { EXPECT_TRUE(GetGame().m_bClockHeld); }},
        {"the clock released", ENGINE_RUNNING,
         [](CActionQueue& q) { return q.PostSimpleRequest(kRequestReleaseClock, kPlayerLocal); },
         kRequestReleaseClock, [] { EXPECT_FALSE(GetGame().m_bClockHeld); }},
        {"the monthly snapshot", ENGINE_RUNNING,
         [](CActionQueue& q)
         {
             // The builder gets a bare pointer and reads a full snapshot from it. The host has run
             // no monthly check of its own in this test, hence the expected line about having no
             // state to compare with.
             std::vector<uint8_t> snapshot(kGameStateSnapshotSize);
             GetGame().CopyGameState(snapshot.data());
             return q.SendGameStateCheck(snapshot.data());
         },
         kRequestGameStateReport,
         [this] { EXPECT_TRUE(log->contains("no state of this host to compare Bob(1) with")); }},
        {"cheats asked for", ENGINE_RUNNING,
         [](CActionQueue& q) { return q.PostSimpleRequest(kRequestEnableCheats, kPlayerLocal); },
         kRequestEnableCheats,
         [this] { EXPECT_TRUE(log->contains("Cheat codes requested by player 1 refused")); }},
        {"a cheat word", ENGINE_RUNNING,
         [](CActionQueue& q) { return q.CheatCommand("money", kPlayerLocal); }, kRequestCheatText, nothing},
        {"a computer company's status", ENGINE_RUNNING,
         [](CActionQueue& q) { return q.PostSimpleRequest(COMMAND_AI_REQUEST_STATUS, kBob); },
         COMMAND_AI_REQUEST_STATUS, [] { EXPECT_EQ(uiUpdates(UPDATE_AI_REQUEST_STATUS, kBob), 1); }},
        {"an offer for shortline track", ENGINE_RUNNING,
         [this](CActionQueue& q)
         {
             CShortlineOffer bid;
             // The bidder in the offer is Bob, in agreement with the header. With company 0 in
             // this place the handler refuses, as the forged offer shows.
             bid.Setup(shortlineLine->GetId(), kBob, 50, false, false);
             return q.AcquireSegment(bid);
         },
         COMMAND_ACQUIRE_SEGMENT,
         [] { EXPECT_EQ(uiUpdates(UPDATE_ACQUIRE_OFFER, GetGame().m_iShortlinePlayer), 1); }},
        {"an auction of the company's track", ENGINE_RUNNING,
         [this](CActionQueue& q)
         {
             // The starting price is derived from the market value, so a value of zero would make
             // this an auction for nothing.
             const int64_t value = line->GetMarketValue();
             EXPECT_GT(value, 0);
             return q.AuctionTrigger(0, line->GetId(), value / 2, value, 0, 0, kPlayerLocal);
         },
         COMMAND_AUCTION_TRIGGER, [] { EXPECT_EQ(GetGame().GetEventList().GetQueuedCount(), 1); }},
        {"a bid", ENGINE_RUNNING, [](CActionQueue& q) { return q.AuctionBid(5000, kPlayerLocal); },
         COMMAND_AUCTION_BID, nothing},
        {"taking part", ENGINE_RUNNING,
         [](CActionQueue& q) { return q.AuctionPlayerInvolved(true, kPlayerLocal); },
         COMMAND_AUCTION_PLAYER_INVOLVED, nothing},
        {"the countdown run out", ENGINE_RUNNING,
         [auction](CActionQueue& q) { return q.EventTimerExpired(auction, 0); }, COMMAND_EVENT_TIMER_EXPIRED,
         nothing},
        {"the results seen", ENGINE_RUNNING,
         [auction](CActionQueue& q)
         { return q.PostValueRequest(COMMAND_EVENT_ZERO_TIMER, auction, kPlayerLocal); },
         COMMAND_EVENT_ZERO_TIMER, nothing},
        {"bankruptcy declared", ENGINE_RUNNING,
         [](CActionQueue& q) { return q.PostSimpleRequest(COMMAND_ENTER_BANKRUPTCY, kPlayerLocal); },
         COMMAND_ENTER_BANKRUPTCY, nothing},
        {"bankruptcy left", ENGINE_RUNNING,
         [](CActionQueue& q) { return q.PostSimpleRequest(COMMAND_LEAVE_BANKRUPTCY, kPlayerLocal); },
         COMMAND_LEAVE_BANKRUPTCY, nothing},
        {"track abandoned", ENGINE_RUNNING,
         [seg](CActionQueue& q) { return q.AbandonTrack(seg, kPlayerLocal); }, COMMAND_ABANDON_TRACK,
         nothing},
    };
    for (const Honest& h : cases)
    {
        SCOPED_TRACE(h.what);
        // Set before the request is built, because the client's side of the exchange should be in
        // the same state as the host's.
        GetGame().m_iEngineState = h.state;
        // Ids repeat in the table, as with the two default locomotive cases, so a note left from
        // an earlier one could make a later one pass.
        s_ran.clear();
        std::vector<CPacket*> sent = fromBobsMachine(h.build);
        // Fatal, because sent[0] is used next.
        ASSERT_EQ(sent.size(), 1u);
        EXPECT_EQ(sent[0]->GetType(), h.id);
        GetApp().GetRequestQueue().Push(sent[0]);
        pumpIn(h.state);
        // A refusal by the binding is logged with this word, so none may appear.
        EXPECT_EQ(log->count("dropped"), 0);
        // On to every machine, for Bob.
        const auto on = sentOn();
        ASSERT_EQ(on.size(), 1u);
        // Many of the builders pass kPlayerLocal or no player at all. What goes on to the machines
        // must name company 1 in every case.
        EXPECT_EQ(on[0], std::make_pair(h.id, kBob));
        // And run here, for Bob.
        bool ran = false;
        // Looked up among all the notes, because other handlers may have run at the same boundary.
        for (const Ran& r : s_ran)
            ran |= r.id == h.id && r.player == kBob;
        EXPECT_TRUE(ran);
        // Comes before the draining and the clearing below, since many checks count UI updates or
        // search the log.
        h.check();
        drainAll();
        log->clear();
    }
}

} // namespace
