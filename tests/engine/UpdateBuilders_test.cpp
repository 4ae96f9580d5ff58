// The update builders' wire layouts: for each builder the header (id, size, player, extra, time)
// and every payload byte, reserved ones included; the forwarders' renaming; the builders that post
// only under a condition; and the messages too long for the 16-bit size.
#include "companies/PlayerData.h"
#include "engine/Game.h"
#include "engine/UpdateBroadcaster.h"
#include "lib/MessageIds.h"
#include "lib/Packet.h"
#include "tests/support/CaptureLogger.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{

// Differs from the 0 that TearDown restores, so a builder that wrote 0 instead of the local player
// would be noticed.
constexpr int kLocal = 3;
constexpr uint32_t kNow = 777;

// Expected payload bytes, written field by field.
struct Bytes
{
    std::vector<uint8_t> v;
    // The number methods take a wide value and keep its low bytes, so a negative number is given
    // by its cast: (uint64_t)-2 in u16 gives FE FF.
    Bytes& u8(uint64_t x) { return le(x, 1); }
    Bytes& u16(uint64_t x) { return le(x, 2); }
    Bytes& u32(uint64_t x) { return le(x, 4); }
    Bytes& u64(uint64_t x) { return le(x, 8); }
    // Big-endian numbers occur only in the payloads that are packet forms. The plain layouts are
    // little-endian.
    Bytes& be16(uint32_t x) { return be(x, 2); }
    Bytes& be32(uint32_t x) { return be(x, 4); }
    // The count must not be negative, as the cast would turn it into a huge size. A text given to
    // field() may therefore be no longer than the field.
    Bytes& zeros(int n)
    {
        v.insert(v.end(), (size_t)n, 0);
        return *this;
    }
    // Adds neither a length nor a terminator. Cases that need one write it themselves.
    Bytes& text(const std::string& s)
    {
        v.insert(v.end(), s.begin(), s.end());
        return *this;
    }
    // A fixed text field: the text, then zeros to the field's size.
    Bytes& field(const std::string& s, int size) { return text(s).zeros(size - (int)s.size()); }
    // Lowest byte first: 0x0102 in two bytes gives 02 01.
    Bytes& le(uint64_t x, int n)
    {
        for (int i = 0; i < n; ++i)
            v.push_back((uint8_t)(x >> (8 * i)));
        return *this;
    }
    // Highest byte first: 0x0102 in two bytes gives 01 02.
    Bytes& be(uint64_t x, int n)
    {
        for (int i = n - 1; i >= 0; --i)
            v.push_back((uint8_t)(x >> (8 * i)));
        return *this;
    }
};

class UpdateBuilders : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The builders read session, state, local player and time from the one global game, so all
        // four are set before anything is posted.
        GetGame().m_iSessionKind = SESSION_SINGLE;
        GetGame().m_iEngineState = ENGINE_RUNNING;
        GetGame().m_iLocalPlayer = kLocal;
        GetGame().m_iGameTime = kNow;
        // The fixture drains the AI queue itself.
        updates.SetOpponentsStandIn(true);
    }
    void TearDown() override
    {
        // The game object outlives the fixture. Values left in it would reach whichever test runs
        // next.
        GetGame().m_iSessionKind = SESSION_NONE;
        GetGame().m_iEngineState = ENGINE_NO_SESSION;
        GetGame().m_iLocalPlayer = 0;
        GetGame().m_iGameTime = 0;
    }

    // The one update posted, as the user interface receives it; the AI's copy must be identical.
    std::vector<uint8_t> popOne()
    {
        // Takes one packet from each queue, compares the two byte for byte and then requires both
        // queues to be empty, so a builder that posts twice fails here. If nothing was posted the
        // result is an empty vector, not an abort.
        CPacket* toUI = ui.Pop();
        CPacket* toAI = ai.Pop();
        std::vector<uint8_t> block;
        EXPECT_NE(toUI, nullptr);
        EXPECT_NE(toAI, nullptr);
        if (toUI) block.assign(toUI->GetBlock(), toUI->GetBlock() + toUI->GetSize());
        if (toAI)
        {
            EXPECT_EQ(std::vector<uint8_t>(toAI->GetBlock(), toAI->GetBlock() + toAI->GetSize()), block);
        }
        // Popped packets belong to the caller. Deleting a null pointer does nothing, so this also
        // holds when a queue was empty.
        delete toUI;
        delete toAI;
        EXPECT_EQ(ui.Pop(), nullptr);
        EXPECT_EQ(ai.Pop(), nullptr);
        return block;
    }
    void expectNothingPosted()
    {
        EXPECT_EQ(ui.Pop(), nullptr);
        EXPECT_EQ(ai.Pop(), nullptr);
    }

    // Declared before the broadcaster, which is constructed from them: members are built in this
    // order and destroyed in reverse, so the queues outlive it.
    CPacketQueue ai, ui;
    CUpdateBroadcaster updates{ai, ui};
};

struct LayoutCase
{
    const char* name;
    // Returns the builder's own result, 1 when the update was posted.
    std::function<int(CUpdateBroadcaster&)> build;
    int id;
    // The player number as the header carries it. Builders called with kPlayerLocal are expected
    // to write kLocal here.
    int player;
    int extra;
    // The payload alone. The 12 header bytes are checked field by field.
    std::vector<uint8_t> payload;
};

// Shared by both auction builders. The values differ from field to field, so most swapped fields
// would show.
AuctionUpdateFields sampleAuction()
{
    AuctionUpdateFields a;
    a.kind = 0;
    a.segment = 0x11223344;
    a.eventId = 9;
    a.abandon = 1;
    // Needs more than 32 bits, so a price cut to 32 bits would arrive as 0x80000000 and fail.
    a.startingPrice = 0x0000000180000000LL;
    a.secondAmount = -2;
    a.highBidder = 2;
    // Sent in 16 bits, where -1 becomes 0xFFFF.
    a.previousHighBidder = -1;
    a.owner = 4;
    // Only the results carry the high bid. The start message is expected to hold 0 in its place
    // although the field is set here.
    a.highBid = 1250000;
    a.state = 3;
    return a;
}

// Both auction messages share this record of 49 bytes. They differ in two places, the first byte
// and the high bid. The first byte comes from the builder, since the sample's kind is 0 in both
// cases.
Bytes auctionRecord(bool results)
{
    return Bytes()
        .u8(results ? 1 : 0)
        .u32(0)
        .u32(0x11223344)
        .u32(9)
        .u8(0) // sale flag: only the request carries it
        .u8(1)
        .u64(0x0000000180000000ULL)
        .u64((uint64_t)-2)
        .u16(2)
        .u16(0xFFFF)
        .u16(4)
        .u64(results ? 1250000 : 0)
        .u32(3);
}

PlayerData samplePlayer()
{
    PlayerData d;
    d.SetName("Ann Lee");
    d.SetRailroadName("Great Plains Line");
    d.SetAbbreviation("GPL");
    // Four different bytes, so a wrong byte order shows: on the wire they are 04 03 02 01.
    d.colour = 0x01020304;
    d.logo = 5;
    // Sent in 32 bits as 0xFFFFFFFF, while startSite below is cut to 16 bits and -2 becomes
    // 0xFFFE.
    d.personality = -1;
    d.kind = 1;
    d.ready = 1;
    d.networkId = 0x0A0B0C0D;
    d.startSite = -2;
    return d;
}

std::vector<LayoutCase> layoutCases()
{
    // Static because the builders in the table run after this function has returned, and lambdas
    // without captures can use only such variables. The -5 checks that a debt keeps its sign in 64
    // bits.
    static const int64_t cash[2] = {1000000, -5};
    static const uint32_t ratings[3] = {5, 0, 2};
    // Scandal copies exactly these sixteen bytes with no length before them, so a reader has to
    // know the count.
    static const uint8_t points[16] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
    // MapInfo, unlike Scandal, puts a big-endian 32-bit length before its data: 00 00 00 03, then
    // these bytes.
    static const uint8_t map[3] = {0xA1, 0xB2, 0xC3};
    static const PlayerData player = samplePlayer();
    // Nearly all ids are written as numbers, so a changed constant in MessageIds.h shows up as a
    // changed wire id. Payload order need not follow argument order: UpdateDiplomacy(1, 2, 4)
    // sends 4, 1, 2. Some values are narrowed: UpdateNewCargoGenerator is given 0x00050004 and
    // sends only the low word, 4. UpdateSessionReady picks its id from its arguments, 708 or 729,
    // and passes the 5 on as the header's extra.
    return {
        {"TrackWorkProgress",
         [](auto& u) { return u.UpdateTrackWorkProgress(0x01020304, 2, 0x0506, 0x0708090A); }, 152, 2, 0,
         Bytes().u32(0x01020304).u16(0x0506).u32(0x0708090A).v},
        {"TrackComplete", [](auto& u) { return u.UpdateTrackComplete(77, 1); }, 153, 1, 0, Bytes().u32(77).v},
        {"TrackBuildFailed", [](auto& u) { return u.UpdateTrackBuildFailed(4, 19, 10, 11); }, 154, 4, 0,
         Bytes().u32(19).u16(10).u16(11).v},
        {"TrackServiceStopped", [](auto& u) { return u.UpdateTrackServiceStopped(88, 0); }, 155, 0, 0,
         Bytes().u32(88).v},
        {"TrackFirstTrainAdded", [](auto& u) { return u.UpdateTrackFirstTrainAdded(9, 1); }, 156, 1, 0,
         Bytes().u32(9).v},
        {"TrackOwnerChanged", [](auto& u) { return u.UpdateTrackOwnerChanged(5, 2, 1); }, 610, -1, 0,
         Bytes().u32(5).u16(2).u16(1).v},
        {"TrackRemoved", [](auto& u) { return u.UpdateTrackRemoved(6, 12, 13, 2); }, 611, 2, 0,
         Bytes().u32(6).u16(12).u16(13).u16(2).v},
        {"AllPlayersMoney", [](auto& u) { return u.UpdateAllPlayersMoney(2, cash); }, 601, -1, 0,
         Bytes().u64(2).u64(1000000).u64((uint64_t)-5).v},
        {"AllPlayersMoneyNone", [](auto& u) { return u.UpdateAllPlayersMoney(0, nullptr); }, 601, -1, 0,
         Bytes().u64(0).v},
        {"GameSpeed", [](auto& u) { return u.UpdateGameSpeed(4); }, 602, kLocal, 0, Bytes().u32(4).v},
        {"CreditRatings", [](auto& u) { return u.UpdateCreditRatings(3, ratings); }, 620, kLocal, 0,
         Bytes().u32(5).u32(0).u32(2).v},
        {"LoanAdded", [](auto& u) { return u.UpdateLoanAdded(0x100000005LL, 7, 10, 42, 0, kPlayerLocal); },
         621, kLocal, 0, Bytes().u64(0x100000005ULL).u32(7).u32(10).u32(42).u32(0).v},
        {"LoanPayment", [](auto& u) { return u.PostValuePairUpdate(623, 42, 0xFFFFFFFF, kPlayerLocal); }, 623,
         kLocal, 0, Bytes().u32(42).u32(0xFFFFFFFF).v},
        {"AuctionStart", [](auto& u) { return u.UpdateAuctionStart(sampleAuction()); }, 630, -1, 0,
         auctionRecord(false).v},
        {"AuctionResults", [](auto& u) { return u.UpdateAuctionResults(sampleAuction()); }, 637, -1, 0,
         auctionRecord(true).v},
        {"PlayerHand", [](auto& u) { return u.UpdatePlayerHand(kLocal, 0x0A0B0C0D, 6, 0xEE, 2); }, 3320,
         kLocal, 0, Bytes().u32(0x0A0B0C0D).u32(6).u8(0xEE).u8(2).v},
        // Untyped packet: flag byte; long; data (no length); bool; bool; word; string.
        {"Scandal", [](auto& u) { return u.UpdateScandal(2, points, "Cause", true, 0x0102, false); }, 3340,
         -1, 0,
         Bytes()
             .u8(0)
             .be32(2)
             .text(std::string((const char*)points, 16))
             .u8(1)
             .u8(0)
             .be16(0x0102)
             .be16(5)
             .text("Cause")
             .v},
        {"InfluenceEffect", [](auto& u) { return u.UpdateInfluenceEffect("Hd", "Txt", true, -2); }, 3315, -1,
         0, Bytes().u8(0).be16(2).text("Hd").be16(3).text("Txt").be32(0xFFFFFFFE).u8(1).v},
        {"Diplomacy", [](auto& u) { return u.UpdateDiplomacy(1, 2, 4); }, 3300, -1, 0,
         Bytes().u16(4).u16(1).u32(2).v},
        {"SimReady", [](auto& u) { return u.UpdateSimReady(2); }, 709, 2, 0, {}},
        {"SimLaunched", [](auto& u) { return u.UpdateSimLaunched(); }, 710, kLocal, 0, {}},
        {"PlayerList", [](auto& u) { return u.UpdatePlayerList(); }, 703, -3, 0, {}},
        {"SessionReady", [](auto& u) { return u.UpdateSessionReady(0, SESSION_HOST); }, 708, -1, 0, {}},
        {"SessionReadyResumed", [](auto& u) { return u.UpdateSessionReady(5, 3); }, 729, -1, 5, {}},
        {"SetOptionsResult", [](auto& u) { return u.UpdateSetOptionsResult(111); }, 715, -1, 111, {}},
        {"SimInitAck", [](auto& u) { return u.UpdateSimInitAck(); }, 714, -3, 0, {}},
        {"SaveGameStarted", [](auto& u) { return u.UpdateSaveGameStarted(); }, 730, kLocal, 0, {}},
        {"LoadGameStarted", [](auto& u) { return u.UpdateLoadGameStarted(); }, 731, kLocal, 0, {}},
        {"LoadGameResult", [](auto& u) { return u.UpdateLoadGameResult(110); }, 733, -3, 0,
         Bytes().u32(110).v},
        {"PlayerDeparture", [](auto& u) { return u.UpdatePlayerDeparture(2, "Ann Lee", "Baron", 0); }, 3203,
         2, 0, Bytes().field("Ann Lee", 32).field("Baron", 32).u8(0).v},
        // Names longer than their 32-byte fields keep 31 characters and a terminator.
        {"PlayerDepartureLongNames",
         [](auto& u) { return u.UpdatePlayerDeparture(1, std::string(40, 'x').c_str(), nullptr, 7); }, 3203,
         1, 0, Bytes().field(std::string(31, 'x'), 32).zeros(32).u8(7).v},
        {"AddPlayer", [](auto& u) { return u.UpdateAddPlayer(4, player); }, 1000, 4, 0,
         Bytes()
             .field("Ann Lee", 32)
             .field("Great Plains Line", 64)
             .field("GPL", 5)
             .zeros(33)
             .u32(0x01020304)
             .u32(5)
             .u32(0xFFFFFFFF)
             .u8(1)
             .u8(1)
             .u32(0x0A0B0C0D)
             .u16(0xFFFE)
             .v},
        {"BootPlayer", [](auto& u) { return u.UpdateBootPlayer(1); }, 1001, 1, 0, {}},
        {"EventStart", [](auto& u) { return u.UpdateEventStart(7, 1, 9); }, 634, -3, 0,
         Bytes().u32(7).u32(1).u32(9).v},
        {"EventTimer", [](auto& u) { return u.UpdateEventTimer(4); }, 635, -3, 0, Bytes().u32(4).v},
        {"VUIM", [](auto& u) { return u.UpdateVUIM(16180, 0x00020001); }, 1099, -1, 0,
         Bytes().u32(16180).u32(0x00020001).v},
        {"PostMessageBox", [](auto& u) { return u.UpdatePostMessageBox("No room."); }, 3405, kLocal, 0,
         Bytes().text("No room.").u8(0).v},
        {"PostMessageBoxNoText", [](auto& u) { return u.UpdatePostMessageBox(nullptr); }, 3405, kLocal, 0,
         Bytes().u8(0).v},
        {"PatchAvailable", [](auto& u) { return u.UpdatePatchAvailable(1, 1, "1.0.0.30"); }, 3406, kLocal, 0,
         Bytes().u8(1).u8(1).field("1.0.0.30", 128).v},
        {"PatchNoAnswer", [](auto& u) { return u.UpdatePatchAvailable(0, 0, nullptr); }, 3406, kLocal, 0,
         Bytes().u8(0).u8(0).zeros(128).v},
        {"CityNewResource", [](auto& u) { return u.UpdateCityNewResource(12, 0xFFFF, 3, 40, -1); }, 1030,
         kLocal, 0, Bytes().u16(12).u16(0xFFFF).zeros(4).u32(3).u32(40).u32(0xFFFFFFFF).v},
        {"NewCargoGenerator", [](auto& u) { return u.UpdateNewCargoGenerator(12, 0x00050004); }, 3330, kLocal,
         0, Bytes().u16(12).u16(4).v},
        {"MapInfo", [](auto& u) { return u.UpdateMapInfo(map, 3); }, 3400, -1, 0,
         Bytes().u8(0).be32(3).u8(0xA1).u8(0xB2).u8(0xC3).v},
        {"SimpleUpdate",
         [](auto& u) { return u.PostSimpleUpdate(UPDATE_AI_END_GAME, -1, 0); },
         101,
         -1,
         0,
         {}},
        {"ValueUpdate", [](auto& u) { return u.PostValueUpdate(1304, 0xCAFE, 2, 1); }, 1304, 2, 1,
         Bytes().u32(0xCAFE).v},
    };
}

TEST_F(UpdateBuilders, EachBuilderPostsItsLayout)
{
    for (const LayoutCase& c : layoutCases())
    {
        // Names the row in a failure message, as all rows share the checks below.
        SCOPED_TRACE(c.name);
        // Ends the whole test at the first builder that posts nothing, so the rows after it are
        // not tried.
        ASSERT_EQ(c.build(updates), 1);
        std::vector<uint8_t> block = popOne();
        // Must hold before the header is read, since popOne returns an empty vector when nothing
        // came.
        ASSERT_GE(block.size(), 12u);
        PacketHeader h = PacketHeader::Read(block.data());
        EXPECT_EQ(h.size, block.size());
        // The size field counts the header too: TrackComplete has 4 payload bytes and a size of
        // 16.
        EXPECT_EQ(h.size, 12 + c.payload.size());
        EXPECT_EQ(h.id, c.id);
        EXPECT_EQ(h.player, c.player);
        EXPECT_EQ(h.extra, c.extra);
        EXPECT_EQ(h.time, kNow);
        EXPECT_EQ(std::vector<uint8_t>(block.begin() + 12, block.end()), c.payload);
    }
}

// The AI queue gets its copy only while something drains it, and never on a network client.
TEST_F(UpdateBuilders, TheOpponentsGetACopyOnlyWhileTheirThreadOrAStandInDrainsTheirQueue)
{
    // Either flag is enough to get the copy, except on a network client, where neither helps.
    const struct
    {
        bool thread, standIn;
        int session;
        bool copied;
    } cases[] = {
        {false, false, SESSION_SINGLE, false}, {true, false, SESSION_SINGLE, true},
        {false, true, SESSION_SINGLE, true},   {true, true, SESSION_HOST, true},
        {true, false, SESSION_CLIENT, false},  {false, true, SESSION_CLIENT, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(::testing::Message() << c.thread << c.standIn << " session " << c.session);
        updates.SetOpponentsThread(c.thread);
        updates.SetOpponentsStandIn(c.standIn);
        GetGame().m_iSessionKind = c.session;
        ASSERT_EQ(updates.PostSimpleUpdate(UPDATE_GAME_EXITED, kLocal, 0), 1);
        // The user interface gets its update in every row. A null from the AI queue is a valid
        // outcome here, which is why popOne, which demands two equal copies, is not used.
        std::unique_ptr<CPacket> toUI(ui.Pop()), toAI(ai.Pop());
        ASSERT_NE(toUI, nullptr);
        EXPECT_EQ(toUI->GetType(), UPDATE_GAME_EXITED);
        EXPECT_EQ(toAI != nullptr, c.copied);
        if (toAI) EXPECT_EQ(toAI->GetType(), UPDATE_GAME_EXITED);
        expectNothingPosted();
    }
}

// Packet forms of objects travel as their bytes, the flag byte included.
TEST_F(UpdateBuilders, PacketFormsTravelAsTheirBytes)
{
    Packet offers(1024);
    offers.putLong(5);
    offers.putString("ab");
    Packet award(1024);
    award.putChar(2);
    award.putBool(true);
    // The leading 0 is the flag byte of the Packet itself, followed by a big-endian long and a
    // string with a 16-bit length: 1 + 4 + 2 + 2 = 9 bytes. The builder adds no length of its own.
    const std::vector<uint8_t> offerBytes = Bytes().u8(0).be32(5).be16(2).text("ab").v;
    const std::vector<uint8_t> awardBytes = Bytes().u8(0).u8(2).u8(1).v;

    ASSERT_EQ(updates.UpdateAcquireResult(offers), 1);
    std::vector<uint8_t> block = popOne();
    EXPECT_EQ(PacketHeader::Read(block.data()).id, UPDATE_ACQUIRE_RESULT);
    EXPECT_EQ(PacketHeader::Read(block.data()).player, -1);
    EXPECT_EQ(std::vector<uint8_t>(block.begin() + 12, block.end()), offerBytes);

    ASSERT_EQ(updates.UpdateTrackBuildAward(award), 1);
    block = popOne();
    EXPECT_EQ(PacketHeader::Read(block.data()).id, 3310);
    EXPECT_EQ(std::vector<uint8_t>(block.begin() + 12, block.end()), awardBytes);
}

TEST_F(UpdateBuilders, PatchNoticeTextIsCutTo127CharactersAndTerminated)
{
    const std::string text(200, 'p');
    ASSERT_EQ(updates.UpdatePatchAvailable(1, 0, text.c_str()), 1);
    std::vector<uint8_t> block = popOne();
    // 12 header bytes, two flag bytes and the fixed text field of 128.
    ASSERT_EQ(block.size(), 142u);
    EXPECT_EQ(block[12], 1);
    EXPECT_EQ(block[13], 0);
    // Reading the field as a C string stops at the first zero, so a length of 127 shows that the
    // terminator is in place.
    EXPECT_EQ(std::string((const char*)block.data() + 14), std::string(127, 'p'));
    // The last byte of the block: the text starts at 14, and 14 + 127 = 141.
    EXPECT_EQ(block[141], 0);

    // Exactly 127 characters fit whole.
    ASSERT_EQ(updates.UpdatePatchAvailable(1, 0, std::string(127, 'q').c_str()), 1);
    block = popOne();
    EXPECT_EQ(std::string((const char*)block.data() + 14), std::string(127, 'q'));
}

TEST_F(UpdateBuilders, ConditionsNotMetPostNothing)
{
    // A hand is shown only to the local player.
    EXPECT_EQ(updates.UpdatePlayerHand(kLocal - 1, 1, 2, 3, 4), 0);
    expectNothingPosted();
    // The placeholder for the local player is accepted as well, and the header then carries the
    // real number.
    EXPECT_EQ(updates.UpdatePlayerHand(kPlayerLocal, 1, 2, 3, 4), 1);
    EXPECT_EQ(PacketHeader::Read(popOne().data()).player, kLocal);
    // 0xFFFE is -2 held in 16 bits. It has to count as the local player too.
    EXPECT_EQ(updates.UpdatePlayerHand(0xFFFE, 1, 2, 3, 4), 1);
    EXPECT_EQ(PacketHeader::Read(popOne().data()).player, kLocal);

    // The set-up's first trains are no news.
    for (int state : {ENGINE_SESSION_SET_UP, ENGINE_SIM_INITIALISED, ENGINE_AFTERMATH})
    {
        // The same call posts in ENGINE_RUNNING, as the layout table shows, so the state alone
        // decides here.
        GetGame().m_iEngineState = state;
        EXPECT_EQ(updates.UpdateTrackFirstTrainAdded(9, 1), 0) << state;
        expectNothingPosted();
    }
}

TEST_F(UpdateBuilders, ForwardersRenameTheRequestAndKeepItsBytes)
{
    struct Case
    {
        int requestId;
        // A member pointer lets one loop run all the forwarders, which share this signature.
        int (CUpdateBroadcaster::*forward)(CPacket*);
        int updateId;
    };
    // The two train forwarders each serve two requests, so they have to choose the new id by the
    // type of the packet they are given.
    const Case cases[] = {
        {COMMAND_BUILD_TRACK, &CUpdateBroadcaster::ForwardTrackRowPurchased, UPDATE_TRACK_ROW_PURCHASED},
        {COMMAND_BUY_TRAINS, &CUpdateBroadcaster::ForwardTrainPurchasedOrScrapped, UPDATE_TRAIN_PURCHASED},
        {COMMAND_SCRAP_TRAINS, &CUpdateBroadcaster::ForwardTrainPurchasedOrScrapped, UPDATE_TRAIN_SCRAPPED},
        {COMMAND_ASSIGN_TRAINS, &CUpdateBroadcaster::ForwardTrainAssignedOrPooled, UPDATE_TRAIN_ASSIGNED},
        {COMMAND_POOL_TRAINS, &CUpdateBroadcaster::ForwardTrainAssignedOrPooled, UPDATE_TRAIN_POOLED},
        {UPDATE_CHAT, &CUpdateBroadcaster::Forward, UPDATE_CHAT},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.requestId);
        CPacketQueue requests;
        const uint8_t payload[8] = {1, 2, 3, 4, 5, 6, 7, 8};
        ASSERT_TRUE(requests.PostNew(payload, 8, c.requestId, 2, 6));
        CPacket* request = requests.Pop();
        ASSERT_NE(request, nullptr);
        // Copied before the call, because the packet is handed over to the forwarder and is not
        // touched here afterwards.
        std::vector<uint8_t> expected(request->GetBlock(), request->GetBlock() + request->GetSize());
        // Bytes 2 and 3 of the header hold the id, low byte first. All other bytes must stay as
        // posted, the player, extra and time of the request included.
        expected[2] = (uint8_t)c.updateId;
        expected[3] = (uint8_t)(c.updateId >> 8);

        ASSERT_EQ((updates.*c.forward)(request), 1);
        EXPECT_EQ(popOne(), expected);
    }
    // A null packet is answered with 0, like an update that was not posted.
    EXPECT_EQ(updates.Forward(nullptr), 0);
}

// The header's size is 16 bits: what does not fit is refused and logged, and nothing is posted.
TEST_F(UpdateBuilders, MessagesBeyondTheSixteenBitSizeAreRefused)
{
    ScopedCaptureLogger log;
    std::vector<uint8_t> big(70000, 0x55);
    EXPECT_EQ(updates.UpdateMapInfo(big.data(), (int)big.size()), 0);
    EXPECT_TRUE(log->contains("UpdateMapInfo"));
    // 65523 bytes of data make a packet of 65528 and a block of 65540.
    EXPECT_EQ(updates.UpdateMapInfo(big.data(), 65523), 0);
    // The packet form of 65528 bytes would fit in 16 bits by itself, so the limit has to be tested
    // on the whole block. Cut to 16 bits, 65540 would read as a size of 4.
    EXPECT_TRUE(log->contains("too long"));
    // The largest that fits: 65518 + 5 packet bytes + 12 = 65535.
    EXPECT_EQ(updates.UpdateMapInfo(big.data(), 65518), 1);
    std::vector<uint8_t> block = popOne();
    EXPECT_EQ(block.size(), 65535u);
    // The last data byte arrived, so the largest message is not cut short.
    EXPECT_EQ(block.back(), 0x55);

    // With header and terminator this makes 12 + 65523 + 1 = 65536, one too many, which 16 bits
    // would store as 0.
    std::string text(65523, 't');
    EXPECT_EQ(updates.UpdatePostMessageBox(text.c_str()), 0);
    text.pop_back(); // 12 + 65522 + terminator = 65535
    EXPECT_EQ(updates.UpdatePostMessageBox(text.c_str()), 1);
    EXPECT_EQ(popOne().size(), 65535u);

    // A negative count is refused, and so is a null array with a count above zero. A count of 0
    // with a null array is valid, see AllPlayersMoneyNone.
    EXPECT_EQ(updates.UpdateAllPlayersMoney(-1, nullptr), 0);
    EXPECT_EQ(updates.UpdateCreditRatings(2, nullptr), 0);
    EXPECT_EQ(updates.UpdateScandal(-1, nullptr, "x", false, 0, false), 0);
    // Holds for all three refusals above: neither queue received anything.
    expectNothingPosted();
}

} // namespace
