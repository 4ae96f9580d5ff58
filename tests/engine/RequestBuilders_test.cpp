// The request builders: every request's id, size, player and payload bytes, the refusals, the
// clamping of segment settings, and a first track's railroad-name rule.
#include "companies/Player.h"
#include "companies/PlayerArray.h"
#include "companies/PlayerData.h"
#include "companies/RailroadNaming.h"
#include "engine/ActionQueue.h"
#include "engine/EngineOptions.h"
#include "engine/Game.h"
#include "engine/GameOptions.h"
#include "engine/UICommandSink.h"
#include "lib/DebugOptions.h"
#include "lib/MessageIds.h"
#include "lib/Packet.h"
#include "lib/RandomGenerator.h"
#include "net/NetworkIFace.h"
#include "tests/support/CaptureLogger.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{

// Not zero, so a request whose player was simply left at zero cannot pass for one from the local
// player.
constexpr int kLocal = 3;

// The game as the builders see it besides its companies: cities on tiles, segments, an auction, an
// offer.
class TestWorld : public CRequestWorld
{
public:
    // Keyed by tile as (x, y). A test adds or erases an entry to decide whether a route's end has
    // a city.
    std::map<std::pair<int, int>, int> cities;
    // Indexing with a new id creates a default state, which is how the AbandonTrack case makes
    // segment 9 just by setting its owner.
    std::map<int, SegmentState> segments;
    int signalTypes = 4;
    bool auction = false;
    int32_t auctionId = 0;
    int offerPlayer = -1;
    int32_t viewX = 0, viewY = 0;

    int GetCityIdAt(int x, int y) override
    {
        auto it = cities.find({x, y});
        // 0xFFFF is the answer for a tile without a city. BuildTrack's question to the user
        // carries it on unchanged in the 16 bits of that end.
        return it == cities.end() ? 0xFFFF : it->second;
    }
    bool GetSegmentState(int segment, SegmentState& out) override
    {
        auto it = segments.find(segment);
        // A missing segment leaves the output untouched, so the caller may use it only after a
        // true result.
        if (it == segments.end()) return false;
        out = it->second;
        return true;
    }
    int GetSignalTypeCount() override { return signalTypes; }
    bool GetCurrentAuctionId(int32_t& id) override
    {
        // The id is filled in even when no auction runs. The return value alone says whether it
        // counts, and a builder that ignored it would post id 0.
        id = auctionId;
        return auction;
    }
    int GetCurrentOfferPlayer() override { return offerPlayer; }
    void GetMapViewPosition(int32_t& x, int32_t& y) override
    {
        x = viewX;
        y = viewY;
    }
};

// The game's company of the id, made (with every lower id) when missing.
CPlayer* realPlayer(int id)
{
    CPlayerArray& players = GetGame().GetPlayerArray();
    // The slots must exist before a company can be added. This happens only while the array has
    // none, so later calls keep the companies already made.
    if (players.GetSlotCount() == 0) players.Initialize(kPlayerSlotCount, 16, 16);
    while (!players.GetPlayer(id))
        if (!players.AddNewPlayer()) return nullptr;
    return players.GetPlayer(id);
}

// The company's railroad named or not, run by a human or the computer.
void setPlayer(int id, bool named, bool computer)
{
    CPlayer* p = realPlayer(id);
    // An empty railroad name is what makes BuildTrack treat a company's track as its first. The
    // field is set directly, so no request is needed to name it.
    p->m_sRailroadName = named ? "Named Line" : "";
    p->SetType(computer ? PLAYER_KIND_COMPUTER : PLAYER_KIND_HUMAN);
}

// One call of the user interface hook, kept so that a test can check both that the question was
// asked and which cities it named.
struct UICommand
{
    int command;
    int64_t parameter;
};
// Global because the hook is a plain function that gets no pointer to the fixture. SetUp empties
// it, so no test sees the commands of the one before.
std::vector<UICommand> g_uiCommands;
void captureUICommand(int command, int64_t parameter)
{
    g_uiCommands.push_back({command, parameter});
}

// The expected payload of a block of the given size, filled at block offsets as the layouts give
// them; every byte not set stays zero.
class Bytes
{
public:
    // Offsets are those of the whole block, whose first 12 bytes are the header and are not stored
    // here. Bytes(16) therefore holds four bytes, and Bytes(12) none.
    explicit Bytes(int blockSize) : m_v(blockSize > 12 ? blockSize - 12 : 0, 0) {}
    Bytes& u8(int at, uint8_t x)
    {
        // The checked access throws for an offset past the block. It also throws for one inside
        // the header, since the negative index turns into a huge unsigned one, so a mistyped
        // layout fails loudly.
        m_v.at(at - 12) = x;
        return *this;
    }
    // The low byte goes first: 0x0106 at offset 24 is stored as 06 01. The wider writers build on
    // this one and so share its order.
    Bytes& u16(int at, uint16_t x) { return u8(at, (uint8_t)x).u8(at + 1, (uint8_t)(x >> 8)); }
    Bytes& u32(int at, uint32_t x) { return u16(at, (uint16_t)x).u16(at + 2, (uint16_t)(x >> 16)); }
    // The value is made unsigned before the shift, so a negative one splits into its plain bit
    // halves. -250000 gives the low half 0xFFFC2F70 and the high half 0xFFFFFFFF.
    Bytes& i64(int at, int64_t x) { return u32(at, (uint32_t)x).u32(at + 4, (uint32_t)((uint64_t)x >> 32)); }
    // Writes no terminator. The zeros from the constructor end the text and fill the rest of its
    // field, so the builders are also checked to leave no stray bytes behind a text.
    Bytes& text(int at, const std::string& s)
    {
        for (size_t i = 0; i < s.size(); ++i)
            u8(at + (int)i, (uint8_t)s[i]);
        return *this;
    }
    // For parts that a builder copies as they are, such as a Packet's own bytes, whose numbers
    // have the high byte first and so cannot be written with u16 or u32.
    Bytes& raw(int at, const std::vector<uint8_t>& bytes)
    {
        for (size_t i = 0; i < bytes.size(); ++i)
            u8(at + (int)i, bytes[i]);
        return *this;
    }
    // Lets a chain of setters stand directly as a case's payload. EXPECT_EQ does not apply this
    // conversion by itself, which is why the tests cast to a vector there.
    operator std::vector<uint8_t>() const { return m_v; }

private:
    std::vector<uint8_t> m_v;
};

// Returns a copy without the header, in the same form as Bytes, so the two compare directly.
std::vector<uint8_t> payloadOf(const CPacket& p)
{
    return std::vector<uint8_t>(p.GetPayload(), p.GetPayload() + p.GetPayloadSize());
}

class RequestBuilders : public ::testing::Test
{
protected:
    // The builders read the session kind, the local player and the time from the one global game,
    // and the rest from the installed world. The time 4321 is what the headers are later expected
    // to carry.
    void SetUp() override
    {
        GetGame().m_iSessionKind = SESSION_SINGLE;
        GetGame().m_iLocalPlayer = kLocal;
        GetGame().m_iGameTime = 4321;
        SetRequestWorld(&world);
        g_uiCommands.clear();
        g_pfnPostUICommand = &captureUICommand;
    }
    // Undoes everything SetUp and the tests left in global state. The world is a member of the
    // fixture, so its pointer must be withdrawn before the fixture is destroyed.
    void TearDown() override
    {
        g_pfnPostUICommand = nullptr;
        SetRequestWorld(nullptr);
        GetGame().GetPlayerArray().RemoveAll();
        queue.DeleteAll();
        GetGame().m_iSessionKind = SESSION_NONE;
        GetGame().m_iLocalPlayer = 0;
        GetGame().m_iGameTime = 0;
    }

    // All that the queue holds, oldest first; the test owns them.
    std::vector<std::unique_ptr<CPacket>> drain()
    {
        std::vector<std::unique_ptr<CPacket>> out;
        // Pop answers null when the queue is empty, which ends the loop. Each packet passes to a
        // unique_ptr at once, so a failing assertion later does not leak it.
        while (CPacket* p = queue.Pop())
            out.emplace_back(p);
        return out;
    }

    TestWorld world;
    CActionQueue queue;
};

struct BuilderCase
{
    const char* name;
    // Receives the world as well, so that a case can set up the auction, segment or offer its
    // builder asks about. It returns the builder's own result, 1 for a posted request.
    std::function<int(CActionQueue&, TestWorld&)> build;
    int id;
    // The size of the whole block, 12 header bytes included, so the payload must be 12 bytes
    // shorter.
    int size;
    int player;
    std::vector<uint8_t> payload;
    // Zero except in the PostValueRequest cases, whose last argument, 9, travels in the header and
    // not in the payload.
    int extra = 0;
};

// The values are picked to show layout mistakes: logo and start site are negative, and the network
// id has four different bytes, so a wrong width, sign or byte order changes the payload.
PlayerData samplePlayer()
{
    PlayerData d;
    d.SetName("Ann");
    d.SetRailroadName("Lake Shore");
    d.SetAbbreviation("LS");
    d.colour = 5;
    d.logo = -1;
    d.personality = 7;
    d.kind = 1;
    d.ready = 1;
    d.networkId = 0x01020304;
    d.startSite = -2;
    return d;
}

// The sample player's record at a block offset.
Bytes& withSamplePlayer(Bytes& b, int at)
{
    // One record takes 154 bytes: the last field, the start site, has 16 bits at offset 152, so -2
    // becomes 0xFFFE there. Offsets not named here are expected to be zero.
    return b.text(at, "Ann")
        .text(at + 32, "Lake Shore")
        .text(at + 96, "LS")
        .u32(at + 134, 5)
        .u32(at + 138, 0xFFFFFFFF)
        .u32(at + 142, 7)
        .u8(at + 146, 1)
        .u8(at + 147, 1)
        .u32(at + 148, 0x01020304)
        .u16(at + 152, 0xFFFE);
}

std::vector<BuilderCase> builderCases()
{
    std::vector<BuilderCase> cases;
    auto add = [&](BuilderCase c) { cases.push_back(std::move(c)); };

    // Session and set-up.
    add({"TriggerSimInitialize", [](CActionQueue& q, TestWorld&) { return q.TriggerSimInitialize(1); },
         COMMAND_TRIGGER_SIM_INITIALIZE, 12, 1, Bytes(12)});
    {
        // Offsets 12 to 24 hold the two seeds, one byte and the player count. The first record
        // starts at 25 and the second at 25 + 154 = 179, so the block ends at 333.
        Bytes b(25 + 2 * 154);
        b.u32(12, 0x11223344).u32(16, 0x55667788).u8(20, 1).u32(21, 2);
        withSamplePlayer(b, 25);
        withSamplePlayer(b, 179);
        add({"SimInitialize",
             [](CActionQueue& q, TestWorld&)
             {
                 // The request carries the generators' seeds, so each gets its own value; swapped
                 // generators would show as swapped words at 12 and 16.
                 CRandomGenerator engine("engine"), cargo("cargo");
                 engine.Seed(0x11223344);
                 cargo.Seed(0x55667788);
                 PlayerData players[2] = {samplePlayer(), samplePlayer()};
                 return q.SimInitialize(1, engine, cargo, players, 2);
             },
             COMMAND_SIM_INITIALIZE, 25 + 2 * 154, -1, b});
    }
    // The session name has 64 bytes from offset 12 and the scenario 273 from offset 100, which
    // ends the block at 373. Offsets 80 to 83 are not set and must be zero.
    add({"NewSession",
         [](CActionQueue& q, TestWorld&)
         { return q.NewSession(COMMAND_NEWSESSION_HOST, "Lobby", "east.scn", 4, 0xA1, 0xB2, 0xC3, 0xD4); },
         COMMAND_NEWSESSION_HOST, 373, -1,
         Bytes(373)
             .text(12, "Lobby")
             .u32(76, 4)
             .u32(84, 0xA1)
             .u32(88, 0xB2)
             .u32(92, 0xC3)
             .u32(96, 0xD4)
             .text(100, "east.scn")});
    add({"SimLaunch", [](CActionQueue& q, TestWorld&) { return q.SimLaunch(); }, COMMAND_SIM_LAUNCH, 12,
         kLocal, Bytes(12)});
    // The block holds a full 154-byte player record from offset 12, mostly zero. The network id
    // therefore lands at 12 + 148 = 160.
    add({"CreatePlayer", [](CActionQueue& q, TestWorld&) { return q.CreatePlayer("Dana", "", 0x1234); },
         COMMAND_CREATEPLAYER, 166, -1, Bytes(166).text(12, "Dana").u32(160, 0x1234)});
    // The caller passes a network id, but the header must name the company that has it: 77 is
    // looked up and becomes player 2.
    add({"DestroyPlayer",
         [](CActionQueue& q, TestWorld& w)
         {
             realPlayer(2)->SetNetworkId(77);
             return q.DestroyPlayer(77);
         },
         COMMAND_DESTROYPLAYER, 12, 2, Bytes(12)});
    add({"ReadyToStart",
         [](CActionQueue& q, TestWorld&) { return q.ReadyToStart(true, 2, COMMAND_READY_TO_START); },
         COMMAND_READY_TO_START, 13, 2, Bytes(13).u8(12, 1)});
    // The three numbers are packed into one word, with the player in the lowest four bits: ((1 <<
    // 12) | 2) * 16 + 3 = 65571.
    add({"ReportPlayerProgress", [](CActionQueue& q, TestWorld&) { return q.ReportPlayerProgress(1, 2, 3); },
         COMMAND_REPORT_PLAYER_PROGRESS, 16, 3, Bytes(16).u32(12, 65571)});
    // The local player's mark has to be replaced in the packed word as well as in the header. Left
    // alone, it would spill out of its four bits.
    add({"ReportPlayerProgress local",
         [](CActionQueue& q, TestWorld&) { return q.ReportPlayerProgress(2, 26, kPlayerLocal); },
         COMMAND_REPORT_PLAYER_PROGRESS, 16, kLocal, Bytes(16).u32(12, ((2u << 12) | 26u) * 16 + kLocal)});
    add({"UIReady", [](CActionQueue& q, TestWorld&) { return q.UIReady(); }, COMMAND_UIREADY, 13, kLocal,
         Bytes(13).u8(12, 1)});
    add({"SimReady", [](CActionQueue& q, TestWorld&) { return q.SimReady(); }, COMMAND_SIMREADY, 12, kLocal,
         Bytes(12)});
    {
        Bytes b(166);
        withSamplePlayer(b, 12);
        add({"AddClientPlayer",
             [](CActionQueue& q, TestWorld&) { return q.AddClientPlayer(2, samplePlayer()); },
             COMMAND_ADD_CLIENT_PLAYER, 166, 2, b});
    }
    add({"AddAIPlayer", [](CActionQueue& q, TestWorld&) { return q.AddAIPlayer(-1); }, COMMAND_ADD_AI_PLAYER,
         16, kLocal, Bytes(16).u32(12, 0xFFFFFFFF)});
    // The header names the player to be removed, not the local player who asks.
    add({"BootPlayer", [](CActionQueue& q, TestWorld&) { return q.BootPlayer(4); }, COMMAND_BOOT_PLAYER, 12,
         4, Bytes(12)});
    // The value fills 12 to 15 and the 17th byte stays zero. The colour, start site, personality
    // and ping requests below have the same form.
    add({"SetPlayerLogo", [](CActionQueue& q, TestWorld&) { return q.SetPlayerLogo(2, 7); },
         COMMAND_PLAYER_SET_LOGO, 17, 2, Bytes(17).u32(12, 7)});
    add({"SetPlayerColor", [](CActionQueue& q, TestWorld&) { return q.SetPlayerColor(2, 11); },
         COMMAND_PLAYER_SET_COLOR, 17, 2, Bytes(17).u32(12, 11)});
    add({"SetPlayerStartSite", [](CActionQueue& q, TestWorld&) { return q.SetPlayerStartSite(1, -2); },
         COMMAND_PLAYER_SET_START_SITE, 17, 1, Bytes(17).u32(12, 0xFFFFFFFE)});
    add({"SetPlayerPersonality", [](CActionQueue& q, TestWorld&) { return q.SetPlayerPersonality(1, 9); },
         COMMAND_PLAYER_SET_PERSONALITY, 17, 1, Bytes(17).u32(12, 9)});
    add({"PlayerPingTime", [](CActionQueue& q, TestWorld&) { return q.PlayerPingTime(1, 180); },
         COMMAND_PLAYER_PING_TIME, 17, 1, Bytes(17).u32(12, 180)});
    {
        std::vector<uint8_t> snapshot(kGameStateSnapshotSize);
        // Neighbouring bytes differ by 7, wrapping at 256, so a copy that starts at the wrong
        // place does not match.
        for (size_t i = 0; i < snapshot.size(); ++i)
            snapshot[i] = (uint8_t)(i * 7 + 1);
        add({"SendGameStateCheck",
             [snapshot](CActionQueue& q, TestWorld&) { return q.SendGameStateCheck(snapshot.data()); },
             kRequestGameStateReport, 317, kLocal, Bytes(317).raw(12, snapshot)});
    }
    add({"NetworkTick", [](CActionQueue& q, TestWorld&) { return q.NetworkTick(1234); }, COMMAND_NETWORK_TICK,
         20, -1, Bytes(20).u32(12, 1234)});
    add({"NetworkTickAck", [](CActionQueue& q, TestWorld&) { return q.NetworkTickAck(); },
         COMMAND_NETWORK_TICK_ACK, 12, kLocal, Bytes(12)});

    // Track and trains.
    add({"NameRailroad",
         [](CActionQueue& q, TestWorld&)
         { return q.NameRailroad("Great Western Railroad", "GWRR", kPlayerLocal); },
         COMMAND_NAME_RAILROAD, 166, kLocal,
         Bytes(166).text(44, "Great Western Railroad").text(108, "GWRR")});
    // The slots are 8 bytes apart, at 115 and 123, and two of them end the block at 131. Only the
    // first four bytes of each are set, as two 16-bit numbers, so the -1 of the first slot becomes
    // 0xFFFF.
    add({"BuildStartingTrack",
         [](CActionQueue& q, TestWorld&)
         {
             StartingTrackRequest r;
             r.fromCity = 12;
             r.toCity = 40;
             r.player = 1;
             r.flags = 3;
             r.constructionTime = 108000;
             r.name = "Starting Track";
             r.signalType = 3;
             r.trackCount = 2;
             r.electrified = true;
             r.slots[0] = {-1, 0};
             r.slots[1] = {6, 4};
             return q.BuildStartingTrack(r, 1);
         },
         COMMAND_BUILD_STARTING_TRACK, 131, 1,
         Bytes(131)
             .u16(12, 12)
             .u16(14, 40)
             .u16(16, 1)
             .u32(18, 3)
             .u32(22, 108000)
             .text(26, "Starting Track")
             .u32(106, 3)
             .u32(110, 2)
             .u8(114, 1)
             .u16(115, 0xFFFF)
             .u16(117, 0)
             .u16(123, 6)
             .u16(125, 4)});
    // No player given stands for the local one. The segment must be owned by that player, or the
    // builder would refuse.
    add({"AbandonTrack",
         [](CActionQueue& q, TestWorld& w)
         {
             w.segments[9].owner = kLocal;
             return q.AbandonTrack(9, kPlayerNone);
         },
         COMMAND_ABANDON_TRACK, 16, kLocal, Bytes(16).u32(12, 9)});
    add({"AssignTrains", [](CActionQueue& q, TestWorld&) { return q.AssignTrains(9, 4, 2, 1, 1, 1); },
         COMMAND_ASSIGN_TRAINS, 27, 1, Bytes(27).u32(12, 9).u32(16, 4).u32(20, 2).u16(24, 1).u8(26, 1)});
    // Shares the 27-byte layout of AssignTrains but leaves the last byte, at offset 26, zero.
    add({"PoolTrains", [](CActionQueue& q, TestWorld&) { return q.PoolTrains(9, 4, 99999, 0x0102, 1); },
         COMMAND_POOL_TRAINS, 27, 1, Bytes(27).u32(12, 9).u32(16, 4).u32(20, 99999).u16(24, 0x0102)});
    add({"BuyTrains", [](CActionQueue& q, TestWorld&) { return q.BuyTrains(4, 3, kPlayerLocal); },
         COMMAND_BUY_TRAINS, 20, kLocal, Bytes(20).u32(12, 4).u32(16, 3)});
    // A negative count is passed on as it is, in two's complement; this builder does not clamp it.
    add({"ScrapTrains", [](CActionQueue& q, TestWorld&) { return q.ScrapTrains(4, -2, 2); },
         COMMAND_SCRAP_TRAINS, 20, 2, Bytes(20).u32(12, 4).u32(16, 0xFFFFFFFE)});
    add({"UpgradeTrains",
         [](CActionQueue& q, TestWorld&) { return q.UpgradeTrains(4, 5, 9, 1, 1, kPlayerLocal); },
         COMMAND_UPGRADE_TRAINS, 27, kLocal,
         Bytes(27).u32(12, 4).u32(16, 5).u32(20, 9).u16(24, 1).u8(26, 1)});
    add({"SetDefaultLoco", [](CActionQueue& q, TestWorld&) { return q.SetDefaultLoco(1, 0x00060005, 2); },
         COMMAND_SET_DEFAULT_LOCO, 18, 2, Bytes(18).u16(12, 1).u32(14, 0x00060005)});

    // Money, offers and auctions.
    add({"LoanAdd",
         [](CActionQueue& q, TestWorld&) { return q.LoanAdd(0x123456789LL, 5, 10, -1, kPlayerLocal); },
         COMMAND_LOAN_ADD, 36, kLocal,
         Bytes(36).i64(12, 0x123456789LL).u32(20, 5).u32(24, 10).u32(28, 0xFFFFFFFF)});
    add({"LoanPay", [](CActionQueue& q, TestWorld&) { return q.LoanPay(COMMAND_LOAN_PAY, 3, 2); },
         COMMAND_LOAN_PAY, 16, 2, Bytes(16).u32(12, 3)});
    // Uses the 36-byte layout of LoanAdd and puts the loan's number, 3, in the last word at offset
    // 32, which LoanAdd leaves zero.
    add({"LoanRefinance", [](CActionQueue& q, TestWorld&) { return q.LoanRefinance(3, 500000, 6, 10, 0, 2); },
         COMMAND_LOAN_REFINANCE, 36, 2, Bytes(36).i64(12, 500000).u32(20, 6).u32(24, 10).u32(32, 3)});
    // The player comes from the world's current offer, not from an argument. The payload is the
    // Packet's own bytes: a flag byte, 42 with the high byte first, then a 16-bit length and the
    // text, 8 bytes in all.
    add({"AcquireSegment",
         [](CActionQueue& q, TestWorld& w)
         {
             w.offerPlayer = 2;
             Packet offer(64);
             offer.putLong(42);
             offer.putString("x");
             return q.AcquireSegment(offer);
         },
         COMMAND_ACQUIRE_SEGMENT, 20, 2, Bytes(20).raw(12, {0x00, 0, 0, 0, 42, 0, 1, 'x'})});
    add({"AcquireSegmentResponse",
         [](CActionQueue& q, TestWorld& w)
         {
             w.offerPlayer = 1;
             Packet list(64);
             list.putByte(9);
             return q.AcquireSegmentResponse(list);
         },
         COMMAND_ACQUIRE_SEGMENT_RESPONSE, 14, 1, Bytes(14).raw(12, {0x00, 9})});
    // The fifth argument lands at offset 26 and the sixth at 25, the reverse of their order in the
    // call. The second amount is larger than 32 bits, so a cut to a 32-bit field would show.
    add({"AuctionTrigger",
         [](CActionQueue& q, TestWorld&) { return q.AuctionTrigger(0, 9, 1500000, 0x100000002LL, 1, 0, 2); },
         COMMAND_AUCTION_TRIGGER, 61, 2,
         Bytes(61)
             .u32(13, 0)
             .u32(17, 9)
             .u8(25, 0)
             .u8(26, 1)
             .i64(27, 1500000)
             .i64(35, 0x100000002LL)
             .u16(47, 2)});
    // With the two flags the other way round from the case above, swapped bytes at 25 and 26
    // cannot pass both. The local mark is resolved in the payload at 47 as well as in the header.
    add({"AuctionTrigger sale, local owner",
         [](CActionQueue& q, TestWorld&) { return q.AuctionTrigger(0, 4, 10, 20, 0, 1, kPlayerLocal); },
         COMMAND_AUCTION_TRIGGER, 61, kLocal,
         Bytes(61).u32(17, 4).u8(25, 1).i64(27, 10).i64(35, 20).u16(47, kLocal)});
    // The caller gives only the amount and the player; the auction's id is taken from the world.
    // The bid is negative to check that all 64 bits keep the sign.
    add({"AuctionBid",
         [](CActionQueue& q, TestWorld& w)
         {
             w.auction = true;
             w.auctionId = 7;
             return q.AuctionBid(-250000, kPlayerLocal);
         },
         COMMAND_AUCTION_BID, 34, kLocal, Bytes(34).u16(12, kLocal).u32(14, 7).i64(18, -250000)});
    // The top bit of the word says whether the player takes part and the rest is the auction's id:
    // 0x80000000 | 7.
    add({"AuctionPlayerInvolved",
         [](CActionQueue& q, TestWorld& w)
         {
             w.auction = true;
             w.auctionId = 7;
             return q.AuctionPlayerInvolved(true, kPlayerLocal);
         },
         COMMAND_AUCTION_PLAYER_INVOLVED, 16, kLocal, Bytes(16).u32(12, 0x80000007)});
    // Not taking part leaves the top bit clear, so the word is the bare id.
    add({"AuctionPlayerInvolved not",
         [](CActionQueue& q, TestWorld& w)
         {
             w.auction = true;
             w.auctionId = 7;
             return q.AuctionPlayerInvolved(false, kPlayerNone);
         },
         COMMAND_AUCTION_PLAYER_INVOLVED, 16, kLocal, Bytes(16).u32(12, 7)});

    // Clock, events, influence and text.
    add({"SetGameSpeed", [](CActionQueue& q, TestWorld&) { return q.SetGameSpeed(3); }, kRequestSetGameSpeed,
         16, kLocal, Bytes(16).u32(12, 3)});
    add({"IncreaseGameSpeed", [](CActionQueue& q, TestWorld&) { return q.IncreaseGameSpeed(); },
         COMMAND_INCREASE_GAME_SPEED, 12, kLocal, Bytes(12)});
    add({"DecreaseGameSpeed", [](CActionQueue& q, TestWorld&) { return q.DecreaseGameSpeed(); },
         COMMAND_DECREASE_GAME_SPEED, 12, kLocal, Bytes(12)});
    add({"EventTimerExpired", [](CActionQueue& q, TestWorld&) { return q.EventTimerExpired(7, 2); },
         COMMAND_EVENT_TIMER_EXPIRED, 20, kLocal, Bytes(20).u32(12, 7).u32(16, 2)});
    add({"EventChangedState", [](CActionQueue& q, TestWorld&) { return q.EventChangedState(7, 4); },
         COMMAND_EVENT_CHANGED_STATE, 20, kLocal, Bytes(20).u32(12, 7).u32(16, 4)});
    // The header belongs to no player here. The acting company stands in the payload at offset 12,
    // where no player given becomes the local one.
    add({"SetDiplomacy", [](CActionQueue& q, TestWorld&) { return q.SetDiplomacy(1, 2, kPlayerNone); },
         kRequestSetDiplomacy, 20, -1, Bytes(20).u16(12, kLocal).u16(14, 1).u32(16, 2)});
    add({"SetDiplomacy named", [](CActionQueue& q, TestWorld&) { return q.SetDiplomacy(4, 0, 2); },
         kRequestSetDiplomacy, 20, -1, Bytes(20).u16(12, 2).u16(14, 4)});
    // The first two arguments change places in the block: 9 is at 12 and 5 at 16. The target count
    // has one byte at 21 and each target two bytes, so two targets end the block at 22 + 4 = 26.
    add({"PlayerInfAction",
         [](CActionQueue& q, TestWorld&)
         {
             const uint16_t targets[2] = {4, 0x0106};
             return q.PlayerInfAction(5, 9, 'A', 2, targets, 2);
         },
         COMMAND_PLAYER_INF_ACTION, 26, 2,
         Bytes(26).u32(12, 9).u32(16, 5).u8(20, 'A').u8(21, 2).u16(22, 4).u16(24, 0x0106)});
    // Only the low 16 bits of the card are sent: 0x12345 arrives as 0x2345.
    add({"CashInCard", [](CActionQueue& q, TestWorld&) { return q.CashInCard(0x12345); }, kRequestCashInCard,
         16, kLocal, Bytes(16).u32(12, 0x2345)});
    add({"RequestPlayerHand", [](CActionQueue& q, TestWorld&) { return q.RequestPlayerHand(2); },
         kRequestPlayerHand, 12, 2, Bytes(12)});
    add({"SetBuyInfluenceLevel",
         [](CActionQueue& q, TestWorld&) { return q.SetBuyInfluenceLevel(3, kPlayerNone); },
         kRequestSetBuyInfluenceLevel, 16, kLocal, Bytes(16).u32(12, 3)});
    add({"SetBuyInfluenceType", [](CActionQueue& q, TestWorld&) { return q.SetBuyInfluenceType(-1, 1); },
         kRequestSetBuyInfluenceType, 16, 1, Bytes(16).u32(12, 0xFFFFFFFF)});
    // The map view's position comes from the world and follows the 64-byte text field. The -45 is
    // stored as 0xFFFFFFD3.
    add({"CheatCommand",
         [](CActionQueue& q, TestWorld& w)
         {
             w.viewX = 120;
             w.viewY = -45;
             return q.CheatCommand("bigstick", kPlayerLocal);
         },
         kRequestCheatText, 84, kLocal, Bytes(84).text(12, "bigstick").u32(76, 120).u32(80, 0xFFFFFFD3)});

    // Generic.
    add({"PostSimpleRequest",
         [](CActionQueue& q, TestWorld&) { return q.PostSimpleRequest(kRequestPlayerPause, -2); },
         kRequestPlayerPause, 12, kLocal, Bytes(12)});
    add({"PostValueRequest",
         [](CActionQueue& q, TestWorld&)
         { return q.PostValueRequest(COMMAND_SET_DIVIDEND_RATE, 2, kPlayerNone, 9); },
         COMMAND_SET_DIVIDEND_RATE, 16, kLocal, Bytes(16).u32(12, 2), 9});
    // A Packet's bytes are sent with their leading flag byte, so one 16-bit word makes 3 bytes of
    // payload and a block of 15.
    add({"PostPacketRequest",
         [](CActionQueue& q, TestWorld&)
         {
             Packet status(64);
             status.putWord(0x0A0B);
             return q.PostPacketRequest(COMMAND_AI_STATUS, status, 2);
         },
         COMMAND_AI_STATUS, 15, 2, Bytes(15).raw(12, {0x00, 0x0A, 0x0B})});
    // The local player's mark as a header's 16 bits carry it, and -1's where a builder takes it.
    add({"BuyTrains 0xFFFE", [](CActionQueue& q, TestWorld&) { return q.BuyTrains(4, 3, 0xFFFE); },
         COMMAND_BUY_TRAINS, 20, kLocal, Bytes(20).u32(12, 4).u32(16, 3)});
    add({"AuctionBid 0xFFFE",
         [](CActionQueue& q, TestWorld& w)
         {
             w.auction = true;
             w.auctionId = 7;
             return q.AuctionBid(-250000, 0xFFFE);
         },
         COMMAND_AUCTION_BID, 34, kLocal, Bytes(34).u16(12, kLocal).u32(14, 7).i64(18, -250000)});
    add({"PostValueRequest 0xFFFF",
         [](CActionQueue& q, TestWorld&)
         { return q.PostValueRequest(COMMAND_SET_DIVIDEND_RATE, 2, 0xFFFF, 9); },
         COMMAND_SET_DIVIDEND_RATE, 16, kLocal, Bytes(16).u32(12, 2), 9});
    return cases;
}

TEST_F(RequestBuilders, EachBuilderPostsItsLayout)
{
    for (const BuilderCase& c : builderCases())
    {
        SCOPED_TRACE(c.name);
        // Cases change the world, so each starts from a fresh one. It is assigned in place because
        // the builders hold the address of this member.
        world = TestWorld();
        // Stops at a refused request, since the checks below need a posted packet to look at.
        ASSERT_EQ(c.build(queue, world), 1);
        std::vector<std::unique_ptr<CPacket>> posted = drain();
        ASSERT_EQ(posted.size(), 1u);
        PacketHeader h = posted[0]->GetHeader();
        EXPECT_EQ(h.id, c.id);
        EXPECT_EQ(h.size, c.size);
        EXPECT_EQ(h.player, c.player);
        EXPECT_EQ(h.extra, c.extra);
        EXPECT_EQ(h.time, 4321u);
        EXPECT_EQ(payloadOf(*posted[0]), c.payload);
    }
}

TEST_F(RequestBuilders, BuildersReachThePushOfTheQueueTheyAreCalledOn)
{
    // On a client the request queue sends instead of queueing, so a builder's request goes out.
    GetGame().m_iSessionKind = SESSION_CLIENT;
    CPacketQueue& commands = NetworkIFace::Instance()->GetCommandQueue();
    // This queue belongs to the single network interface, so whatever earlier tests left there is
    // thrown away before the request is sent.
    commands.DeleteAll();
    CRequestQueue requests;
    ASSERT_EQ(requests.BuyTrains(4, 3, kPlayerLocal), 1);
    // The request must not be queued here as well as sent.
    EXPECT_EQ(requests.Pop(), nullptr);
    std::unique_ptr<CPacket> sent(commands.Pop());
    ASSERT_NE(sent, nullptr);
    Packet& p = static_cast<CPacketMessage&>(*sent).GetPacket();
    // In the sent form the player and the payload's length, 20 - 12 = 8, have their high byte
    // first. The payload itself is copied unchanged, so 4 and 3 still have their low byte first.
    EXPECT_EQ(std::vector<uint8_t>(p.getBytes(), p.getBytes() + p.getUsedSize()),
              (std::vector<uint8_t>{0x00, 0x00, 0x03, 0x14, 0x52, 0x00, kLocal, 0x00, 0x08, 4, 0, 0, 0, 3, 0,
                                    0, 0}));
}

TEST_F(RequestBuilders, SetOptionsCarriesAFlagsByteAndTheOptionsForms)
{
    CGameOptions options;
    options.StartYear = 1901;
    Packet optionsOnly(1024);
    options.Write(optionsOnly);
    // The options' own form, without its packet's leading typed flag.
    std::vector<uint8_t> form(optionsOnly.getBytes() + 1, optionsOnly.getBytes() + optionsOnly.getUsedSize());

    ASSERT_EQ(queue.SetOptions(options), 1);
    std::unique_ptr<CPacket> posted(queue.Pop());
    ASSERT_NE(posted, nullptr);
    EXPECT_EQ(posted->GetType(), COMMAND_SETOPTIONS);
    EXPECT_EQ(posted->GetPlayer(), kPlayerSession);
    // The two leading bytes stand before the options' form. The second is the flags byte, which
    // the next part of the test changes to 3 while keeping the rest.
    std::vector<uint8_t> expected{0x00 /* untyped */, 0x00 /* nothing follows */};
    expected.insert(expected.end(), form.begin(), form.end());
    EXPECT_EQ(payloadOf(*posted), expected);

    // With both optional parts the flags are 3 and the parts follow in order: the engine
    // options' own form, then the scenario's.
    CEngineOptions engine;
    Packet engineOnly(1024);
    engine.Write(engineOnly);
    // Makes the block without posting it. The scenario part is written by a callback, here a
    // single byte, so its place after the engine options is easy to check.
    uint8_t* block =
        CActionQueue::MakeSetOptionsRequest(options, &engine, [](Packet& p) { p.putByte(0x5C); });
    ASSERT_NE(block, nullptr);
    CPacket both(block);
    EXPECT_EQ(both.GetType(), COMMAND_SETOPTIONS);
    EXPECT_EQ(both.GetPlayer(), kPlayerSession);
    // Flag 1 stands for the engine options, as the last part of the test shows, so the other 2
    // stands for the scenario.
    expected[1] = 3;
    expected.insert(expected.end(), engineOnly.getBytes() + 1,
                    engineOnly.getBytes() + engineOnly.getUsedSize());
    expected.push_back(0x5C);
    EXPECT_EQ(payloadOf(both), expected);

    // Only the engine options: flags 1.
    block = CActionQueue::MakeSetOptionsRequest(options, &engine, nullptr);
    ASSERT_NE(block, nullptr);
    CPacket engineOnlyRequest(block);
    EXPECT_EQ(engineOnlyRequest.GetPayload()[1], 1);
    // The payload is the same as before except for the one scenario byte at the end.
    EXPECT_EQ(engineOnlyRequest.GetPayloadSize(), (int)expected.size() - 1);
    EXPECT_EQ(queue.Pop(), nullptr); // made, not posted
}

TEST_F(RequestBuilders, TextsAreCutToTheirFields)
{
    // Longer than the widest text field used here, the 273 bytes of the scenario.
    const std::string longText(300, 'q');
    ASSERT_EQ(queue.CheatCommand(std::string(100, 'c').c_str(), kPlayerLocal), 1);
    ASSERT_EQ(queue.NewSession(COMMAND_NEWSESSION_SINGLE, longText.c_str(), longText.c_str(), 1, 0, 0, 0, 0),
              1);
    ASSERT_EQ(queue.NameRailroad(longText.c_str(), "ABCDEFG", 1), 1);
    ASSERT_EQ(queue.CreatePlayer(longText.c_str(), nullptr, 5), 1);
    ASSERT_EQ(queue.NewSession(COMMAND_NEWSESSION_JOIN, nullptr, nullptr, 2, 0, 0, 0, 0), 1);
    std::vector<std::unique_ptr<CPacket>> posted = drain();
    ASSERT_EQ(posted.size(), 5u);

    // Looks at a field by its block offset. It requires a zero in the last byte, so a text that is
    // too long must lose one character more than the field's size.
    auto fieldText = [](const CPacket& p, int at, int size)
    {
        const char* f = (const char*)p.GetBlock() + at;
        EXPECT_EQ(f[size - 1], '\0');
        return std::string(f, strnlen(f, (size_t)size));
    };
    EXPECT_EQ(fieldText(*posted[0], 12, 64), std::string(63, 'c'));
    EXPECT_EQ(fieldText(*posted[1], 12, 64), std::string(63, 'q'));
    EXPECT_EQ(fieldText(*posted[1], 100, 273), std::string(272, 'q'));
    EXPECT_EQ(fieldText(*posted[2], 44, 64), std::string(63, 'q'));
    // The abbreviation's field has 5 bytes, so four letters and the terminator are all that fit.
    EXPECT_EQ(fieldText(*posted[2], 108, 5), "ABCD");
    EXPECT_EQ(fieldText(*posted[3], 12, 32), std::string(31, 'q'));
    // A null text must give an empty field and not stop the request.
    EXPECT_EQ(fieldText(*posted[4], 12, 64), "");
    EXPECT_EQ(fieldText(*posted[4], 100, 273), "");
}

TEST_F(RequestBuilders, SegmentSettingsAreBroughtIntoRangeAndNoChangeIsDropped)
{
    // The current settings, against which a request is compared after it is clamped. A value that
    // ends up equal to the current one is dropped.
    CRequestWorld::SegmentState s;
    s.owner = kLocal;
    s.trackCount = 2;
    s.signalLevel = 1;
    s.electrified = false;
    s.manager = true;
    world.segments[9] = s;
    world.signalTypes = 4;

    struct Case
    {
        int id;
        int32_t segment;
        int32_t value;
        // The value expected in the payload after clamping, which can differ from the one asked
        // for.
        int32_t posted; // -1: nothing posted
    };
    // Each setting has its own range: division 1 to 10, tracks 1 to 4, rate 0 to 2, and signals 0
    // to one less than the number of types, so 9 becomes 3. The on/off settings turn any nonzero
    // value into 1. Asking for 2 tracks posts nothing because the segment has 2 already.
    const Case cases[] = {
        {COMMAND_SEGMENT_DIVISION, 9, 0, 1},        {COMMAND_SEGMENT_DIVISION, 9, 99, 10},
        {COMMAND_SEGMENT_DIVISION, 9, 6, 6},        {COMMAND_UPGRADE_TRACK, 9, 2, -1},
        {COMMAND_UPGRADE_TRACK, 9, 7, 4},           {COMMAND_UPGRADE_TRACK, 9, 0, 1},
        {COMMAND_UPGRADE_SIGNALS, 9, 1, -1},        {COMMAND_UPGRADE_SIGNALS, 9, 9, 3},
        {COMMAND_UPGRADE_SIGNALS, 9, -4, 0},        {COMMAND_UPGRADE_ELECTRIC, 9, 0, -1},
        {COMMAND_UPGRADE_ELECTRIC, 9, 5, 1},        {COMMAND_UPGRADE_MANAGER, 9, 1, -1},
        {COMMAND_UPGRADE_MANAGER, 9, 0, 0},         {COMMAND_TRACK_HALT_CONSTRUCTION, 9, 3, 1},
        {COMMAND_TRACK_HALT_CONSTRUCTION, 9, 0, 0}, {COMMAND_TRACK_SET_RATE, 9, 7, 2},
        {COMMAND_TRACK_SET_RATE, 9, -3, 0},         {COMMAND_BUY_TRAINS, 9, 1, -1}, // not a segment request
        {COMMAND_SEGMENT_DIVISION, 10, 5, -1},                                      // no such segment
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.id << " value " << c.value);
        // The result must agree with the queue: 1 for a posted request, 0 for one that is dropped
        // or refused.
        EXPECT_EQ(queue.SegmentRequest(c.id, c.segment, c.value, kPlayerLocal), c.posted >= 0 ? 1 : 0);
        std::vector<std::unique_ptr<CPacket>> posted = drain();
        if (c.posted < 0)
        {
            EXPECT_TRUE(posted.empty());
            continue;
        }
        ASSERT_EQ(posted.size(), 1u);
        EXPECT_EQ(posted[0]->GetType(), c.id);
        EXPECT_EQ(posted[0]->GetSize(), 20);
        EXPECT_EQ(posted[0]->GetPlayer(), kLocal);
        EXPECT_EQ(payloadOf(*posted[0]),
                  (std::vector<uint8_t>)Bytes(20).u32(12, (uint32_t)c.segment).u32(16, (uint32_t)c.posted));
    }

    // The wrappers go through the same rules for the local player.
    EXPECT_EQ(queue.SegmentDivision(9, 0), 1);
    EXPECT_EQ(queue.UpgradeTrack(9, 2), 0);
    EXPECT_EQ(queue.UpgradeSignals(9, 3), 1);
    EXPECT_EQ(queue.UpgradeElectric(9, true), 1);
    EXPECT_EQ(queue.UpgradeManager(9, true), 0);
    EXPECT_EQ(queue.TrackHaltConstruction(9, true), 1);
    EXPECT_EQ(queue.TrackSetRate(9, 7), 1);
    std::vector<std::unique_ptr<CPacket>> posted = drain();
    // Seven calls leave five requests: the track already has 2 tracks and a manager, so those two
    // calls post nothing. The ids below are in the order of the calls that remain.
    ASSERT_EQ(posted.size(), 5u);
    const int ids[] = {COMMAND_SEGMENT_DIVISION, COMMAND_UPGRADE_SIGNALS, COMMAND_UPGRADE_ELECTRIC,
                       COMMAND_TRACK_HALT_CONSTRUCTION, COMMAND_TRACK_SET_RATE};
    for (size_t i = 0; i < posted.size(); ++i)
    {
        EXPECT_EQ(posted[i]->GetType(), ids[i]);
        EXPECT_EQ(posted[i]->GetPlayer(), kLocal);
    }
}

TEST_F(RequestBuilders, AbandonTrackRefusesMissingAndForeignTrackWithALogLine)
{
    ScopedCaptureLogger log;
    CRequestWorld::SegmentState s;
    s.owner = 1;
    // Only the first city's name is set, so the expected log line shows what is printed in place
    // of the missing second one.
    s.firstCityName = "Albany";
    world.segments[9] = s;

    EXPECT_EQ(queue.AbandonTrack(12, kPlayerLocal), 0);
    EXPECT_EQ(queue.AbandonTrack(9, kPlayerLocal), 0);
    EXPECT_TRUE(drain().empty());
    std::vector<CapturedLine> lines = log->lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].level, LOG_ERROR);
    EXPECT_EQ(lines[0].text, "CActionQueue::AbandonTrack found that track 12 is no longer a valid segment");
    EXPECT_EQ(lines[1].level, LOG_ERROR);
    EXPECT_EQ(lines[1].text,
              "CActionQueue::AbandonTrack found that track 9 (Albany - <?}) is owned by player 1, not 3");

    // The owner may; -2 names the owner when it is the local player, an explicit id too.
    EXPECT_EQ(queue.AbandonTrack(9, 1), 1);
    // The same request that was refused above goes through once the owner changes, so the
    // ownership check alone decided it.
    world.segments[9].owner = kLocal;
    EXPECT_EQ(queue.AbandonTrack(9, kPlayerLocal), 1);
    EXPECT_EQ(drain().size(), 2u);
}

TEST_F(RequestBuilders, RefusalsPostNothing)
{
    ScopedCaptureLogger log;
    // No player with that network id, no auction current.
    EXPECT_EQ(queue.DestroyPlayer(404), 0);
    EXPECT_EQ(queue.AuctionBid(1000, kPlayerLocal), 0);
    EXPECT_EQ(queue.AuctionPlayerInvolved(true, kPlayerLocal), 0);
    // Outside input that the layouts cannot carry.
    std::vector<uint16_t> targets(256, 1);
    // The count travels in one byte, so 256 targets cannot be described and must be refused, not
    // wrapped to 0.
    EXPECT_EQ(queue.PlayerInfAction(0, 1, 'A', 256, targets.data(), 1), 0);
    EXPECT_EQ(queue.PlayerInfAction(0, 1, 'A', -1, targets.data(), 1), 0);
    // A count without the targets it promises is refused before anything is read through the null
    // pointer.
    EXPECT_EQ(queue.PlayerInfAction(0, 1, 'A', 1, nullptr, 1), 0);
    EXPECT_EQ(queue.SendGameStateCheck(nullptr), 0);
    EXPECT_EQ(queue.SimInitialize(0, CRandomGenerator(), CRandomGenerator(), nullptr, 1), 0);
    EXPECT_TRUE(drain().empty());
    // A packet request that the 16-bit size cannot describe is refused and logged, as is a
    // full-size one: 12 + 65524 = 65536.
    Packet big(70000);
    std::vector<uint8_t> filler(65523, 0xAB); // plus the packet's flag byte: 65524
    big.putData(filler.data(), (int)filler.size());
    // The refusals above may have logged too; clearing keeps the next check to the lines of this
    // request.
    log->clear();
    EXPECT_EQ(queue.PostPacketRequest(COMMAND_AI_STATUS, big, 1), 0);
    EXPECT_TRUE(
        log->contains("CActionQueue: request COMMAND_AI_STATUS of 65536 bytes is too long for a message"));
    Packet fits(70000);
    // One byte less gives 12 + 65523 = 65535, the largest size 16 bits can hold, so the limit
    // itself is still accepted.
    fits.putData(filler.data(), (int)filler.size() - 1);
    EXPECT_EQ(queue.PostPacketRequest(COMMAND_AI_STATUS, fits, 1), 1);
    std::vector<std::unique_ptr<CPacket>> posted = drain();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0]->GetSize(), 0xFFFF);
}

TEST_F(RequestBuilders, SimInitializeRefusesMorePlayersThanAMessageHolds)
{
    ScopedCaptureLogger log;
    std::vector<PlayerData> players(426); // 25 + 154 x 426 = 65629
    EXPECT_EQ(queue.SimInitialize(0, CRandomGenerator(), CRandomGenerator(), players.data(), 426), 0);
    EXPECT_TRUE(log->contains("too long for a message"));
    // One player fewer gives 25 + 154 x 425 = 65475, which fits.
    EXPECT_EQ(queue.SimInitialize(0, CRandomGenerator(), CRandomGenerator(), players.data(), 425), 1);
    EXPECT_EQ(drain().size(), 1u);
}

TEST_F(RequestBuilders, AuctionInvolvementIsTracedWhenEventTracingIsOn)
{
    ScopedCaptureLogger log;
    world.auction = true;
    world.auctionId = 7;
    // The trace switch is global and is put back after the two calls, so other tests keep the
    // setting they had.
    int saved = theDebugOptions.TRACE_EVENT_STUFF;
    theDebugOptions.TRACE_EVENT_STUFF = 0;
    ASSERT_EQ(queue.AuctionPlayerInvolved(true, kPlayerLocal), 1);
    EXPECT_TRUE(log->lines().empty());
    theDebugOptions.TRACE_EVENT_STUFF = 1;
    ASSERT_EQ(queue.AuctionPlayerInvolved(true, kPlayerLocal), 1);
    theDebugOptions.TRACE_EVENT_STUFF = saved;
    std::vector<CapturedLine> lines = log->lines();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].level, LOG_INFO);
    // The line shows the values after they are resolved: the local mark as player 3, and the whole
    // payload word in hexadecimal, with the top bit set for taking part.
    EXPECT_EQ(lines[0].text, "ActionQueue::AuctionPlayerInvolved(1,3) auctionID=7 dw=80000007");
}

TEST_F(RequestBuilders, StartSiteRequestsAreTracedInTheirCategory)
{
    ScopedCaptureLogger log;
    log->setCategoryCount(LOGCAT_COUNT);
    // With the category's threshold at warning the informational trace is held back; the second
    // definition lowers it to let the same call through.
    log->defineCategory(LOGCAT_StartSite, "StartSite", LOG_WARNING);
    ASSERT_EQ(queue.SetPlayerStartSite(1, 4), 1);
    EXPECT_FALSE(log->contains("SetPlayerStartSite"));
    log->defineCategory(LOGCAT_StartSite, "StartSite", LOG_INFO);
    ASSERT_EQ(queue.SetPlayerStartSite(1, 4), 1);
    // Exactly one line, though the request was posted twice: the first was held back by the
    // threshold, and posting did not depend on it.
    EXPECT_EQ(log->count("CActionQueue::SetPlayerStartSite(player=1,site=4)"), 1);
}

// ---- the build-track request ----

class BuildTrackRequest : public RequestBuilders
{
protected:
    // Adds a route from (10, 20) to (300, 400) to the base fixture, with a city at each end. The
    // two city ids differ, so a test can tell which end is in which half of the question to the
    // user.
    void SetUp() override
    {
        RequestBuilders::SetUp();
        route.x1 = 10;
        route.y1 = 20;
        route.x2 = 300;
        route.y2 = 400;
        for (int i = 0; i < 8; ++i)
            route.totals.Set(i, 0x01010101 * (i + 1));
        // The route only points at the fixture's array, so a test that swaps in its own cells must
        // keep them alive until the request is built.
        route.cells = cells;
        route.cellCount = 3;
        world.cities[{10, 20}] = 14;
        world.cities[{300, 400}] = 0x0123;
    }

    void TearDown() override
    {
        // The cities live in the global game, and the naming test adds real ones there, so they
        // are removed before the base class clears the rest.
        GetGame().GetCityArray().DeleteAll();
        RequestBuilders::TearDown();
    }

    const uint16_t cells[3] = {0x0002, 0x0103, 0x0004};
    TrackRouteRequest route;
};

TEST_F(BuildTrackRequest, CarriesTheRouteAndTheText)
{
    // The company already has a railroad name, so the track request is the only thing posted and
    // no question is asked.
    setPlayer(2, true, false);
    ASSERT_EQ(queue.BuildTrack(route, 2, "Hudson Line"), 1);
    std::vector<std::unique_ptr<CPacket>> posted = drain();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0]->GetType(), COMMAND_BUILD_TRACK);
    // 74 fixed bytes, two for each of the 3 cells, 11 of text and a closing zero make 92.
    EXPECT_EQ(posted[0]->GetSize(), 75 + 2 * 3 + 11);
    EXPECT_EQ(posted[0]->GetPlayer(), 2);
    Bytes expected(92);
    expected.u32(12, 10).u32(16, 20).u32(20, 300).u32(24, 400).u32(28, 0xFFFFFFFF).u16(40, 3);
    for (int i = 0; i < 8; ++i)
        expected.u32(42 + 4 * i, 0x01010101u * (i + 1));
    // The cells start at 74, so the text follows at 74 + 2 * 3 = 80, and byte 91 keeps the zero
    // that ends it.
    expected.u16(74, 0x0002).u16(76, 0x0103).u16(78, 0x0004).text(80, "Hudson Line");
    EXPECT_EQ(payloadOf(*posted[0]), (std::vector<uint8_t>)expected);
    EXPECT_TRUE(g_uiCommands.empty());
}

TEST_F(BuildTrackRequest, WithoutTextEndsInOneZeroByte)
{
    for (const char* text : {(const char*)nullptr, ""})
    {
        ASSERT_EQ(queue.BuildTrack(route, 2, text), 1);
        std::unique_ptr<CPacket> p(queue.Pop());
        ASSERT_NE(p, nullptr);
        // A null and an empty text give the same 81 bytes: only the closing zero follows the
        // cells.
        EXPECT_EQ(p->GetSize(), 75 + 2 * 3);
        EXPECT_EQ(p->GetBlock()[p->GetSize() - 1], 0);
        EXPECT_EQ(p->GetBlock()[p->GetSize() - 2], 0x00); // the last cell, 0x0004
        EXPECT_EQ(p->GetBlock()[p->GetSize() - 3], 0x04);
    }
    // A route of no cells is still a message.
    route.cellCount = 0;
    ASSERT_EQ(queue.BuildTrack(route, 2, nullptr), 1);
    std::unique_ptr<CPacket> p(queue.Pop());
    EXPECT_EQ(p->GetSize(), 75);
}

TEST_F(BuildTrackRequest, TheLocalCompanysFirstTrackAsksForARailroadName)
{
    setPlayer(kLocal, false, false);
    ASSERT_EQ(queue.BuildTrack(route, kPlayerLocal, nullptr), 1);
    ASSERT_EQ(g_uiCommands.size(), 1u);
    EXPECT_EQ(g_uiCommands[0].command, 16180);
    // The city at the route's second end is in the upper 16 bits and the one at the first end in
    // the lower 16: 0x0123 and 14.
    EXPECT_EQ(g_uiCommands[0].parameter, (0x0123 << 16) | 14);
    std::vector<std::unique_ptr<CPacket>> posted = drain();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0]->GetType(), COMMAND_BUILD_TRACK);
    EXPECT_EQ(posted[0]->GetPlayer(), kLocal);

    // The mark in its 16-bit form is the local player too.
    g_uiCommands.clear();
    ASSERT_EQ(queue.BuildTrack(route, 0xFFFE, nullptr), 1);
    EXPECT_EQ(g_uiCommands.size(), 1u);
    posted = drain();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0]->GetPlayer(), kLocal);

    // No city on an end tile keeps the 65535 in its half.
    world.cities.erase({10, 20});
    g_uiCommands.clear();
    ASSERT_EQ(queue.BuildTrack(route, kPlayerLocal, nullptr), 1);
    ASSERT_EQ(g_uiCommands.size(), 1u);
    EXPECT_EQ(g_uiCommands[0].parameter, (0x0123 << 16) | 0xFFFF);
    drain();

    // A named railroad, or nobody listening, asks nothing and still builds.
    setPlayer(kLocal, true, false);
    g_uiCommands.clear();
    ASSERT_EQ(queue.BuildTrack(route, kPlayerLocal, nullptr), 1);
    EXPECT_TRUE(g_uiCommands.empty());
    setPlayer(kLocal, false, false);
    g_pfnPostUICommand = nullptr;
    ASSERT_EQ(queue.BuildTrack(route, kPlayerLocal, nullptr), 1);
    // Both requests since the last drain are there, so neither the existing name nor the missing
    // hook kept the track from being built.
    EXPECT_EQ(drain().size(), 2u);
}

TEST_F(BuildTrackRequest, AComputerCompanysFirstTrackIsNamedFirst)
{
    // The name is the generator's, from the game's cities at the route's two ends.
    CCityArray& cities = GetGame().GetCityArray();
    cities.DeleteAll();
    const int32_t firstTile[2] = {10, 20}, secondTile[2] = {300, 400};
    CCity* first = GetGame().AddCity(firstTile, 1);
    CCity* second = GetGame().AddCity(secondTile, 1);
    ASSERT_TRUE(first && second);
    first->SetNames("Albany", "Albany", "ALB");
    second->SetNames("Utica", "Utica", "UTI");
    world.cities[{10, 20}] = first->GetId();
    world.cities[{300, 400}] = second->GetId();
    std::string name, abbreviation;
    // Seeding before the direct call and again before BuildTrack makes both draw the same random
    // numbers, so the name made here is the one the request must carry.
    GetGame().GetUIRandom().Seed(1234);
    GenerateRailroadName(2, first, second, name, abbreviation);
    GetGame().GetUIRandom().Seed(1234);

    setPlayer(2, false, true);
    ASSERT_EQ(queue.BuildTrack(route, 2, nullptr), 1);
    EXPECT_TRUE(g_uiCommands.empty());
    std::vector<std::unique_ptr<CPacket>> posted = drain();
    // The naming request comes before the track, so the company has its name by the time the track
    // request is handled.
    ASSERT_EQ(posted.size(), 2u);
    EXPECT_EQ(posted[0]->GetType(), COMMAND_NAME_RAILROAD);
    EXPECT_EQ(posted[0]->GetPlayer(), 2);
    EXPECT_FALSE(name.empty());
    EXPECT_EQ(payloadOf(*posted[0]), (std::vector<uint8_t>)Bytes(166).text(44, name).text(108, abbreviation));
    EXPECT_EQ(posted[1]->GetType(), COMMAND_BUILD_TRACK);

    // Without a city at the first end there is nothing to name it after.
    world.cities.erase({10, 20});
    // The company is still unnamed, because the earlier naming request was only posted and never
    // carried out. What stops a second one is the missing city alone.
    ASSERT_EQ(queue.BuildTrack(route, 2, nullptr), 1);
    EXPECT_EQ(drain().size(), 1u);
    world.cities[{10, 20}] = first->GetId();

    // Even for the local player's own id, unless -2 was passed: only -2 asks the user.
    setPlayer(kLocal, false, true);
    // The id equals the local player's, but it was passed as a plain number, so the computer
    // company's rule applies: a name and a track are posted and the user is not asked.
    ASSERT_EQ(queue.BuildTrack(route, kLocal, nullptr), 1);
    EXPECT_TRUE(g_uiCommands.empty());
    EXPECT_EQ(drain().size(), 2u);
}

TEST_F(BuildTrackRequest, NoNameIsMadeForAHumanOtherPlayerOrOnAClient)
{
    setPlayer(2, false, false); // another human: asked on that player's machine
    ASSERT_EQ(queue.BuildTrack(route, 2, nullptr), 1);
    EXPECT_EQ(drain().size(), 1u);

    GetGame().m_iSessionKind = SESSION_CLIENT; // the host names computer companies
    setPlayer(2, false, true);
    ASSERT_EQ(queue.BuildTrack(route, 2, nullptr), 1);
    EXPECT_EQ(drain().size(), 1u);

    // An unknown player builds with no question asked.
    GetGame().m_iSessionKind = SESSION_SINGLE;
    // Making company 2 created only ids 0 to 2, so id 4 has no company to look up and its track is
    // posted without a naming step.
    ASSERT_EQ(queue.BuildTrack(route, 4, nullptr), 1);
    EXPECT_EQ(drain().size(), 1u);
    EXPECT_TRUE(g_uiCommands.empty());
}

TEST_F(BuildTrackRequest, ARouteTooLongForAMessageIsRefused)
{
    ScopedCaptureLogger log;
    setPlayer(kLocal, false, false);
    std::vector<uint16_t> many(32730, 0x0001); // 75 + 65460 = 65535: the largest that fits
    route.cells = many.data();
    route.cellCount = (int)many.size();
    // The largest route is also the unnamed local company's first track, so it asks for a name.
    // That command is cleared below so that the refused requests can be shown to ask nothing.
    ASSERT_EQ(queue.BuildTrack(route, kPlayerLocal, nullptr), 1);
    std::vector<std::unique_ptr<CPacket>> posted = drain();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0]->GetSize(), 0xFFFF);
    g_uiCommands.clear();

    // The one character of text takes the block from 65535 to 65536 bytes, one too many.
    EXPECT_EQ(queue.BuildTrack(route, kPlayerLocal, "x"), 0);
    route.cellCount = 70000; // more cells than the 16-bit count holds
    many.resize(70000);
    // Resizing may move the vector's storage, so the route's pointer is taken again.
    route.cells = many.data();
    EXPECT_EQ(queue.BuildTrack(route, kPlayerLocal, nullptr), 0);
    route.cells = nullptr;
    route.cellCount = 2;
    EXPECT_EQ(queue.BuildTrack(route, kPlayerLocal, nullptr), 0);
    EXPECT_TRUE(drain().empty());
    EXPECT_TRUE(g_uiCommands.empty()); // a refused request asks nothing
    // Only the two requests that were too long log this line; the one with a count but no cells is
    // refused without it.
    EXPECT_EQ(log->count("COMMAND_BUILD_TRACK of"), 2);
}

} // namespace
