// Auctions of track on the small grass map, run through the real engine step: the trigger request
// becomes the auction, the event list starts it, its countdowns run on a fake wall clock (no test
// sleeps) and every vote and state change travels as a request and comes back as an action. The
// increment table, the bids and their codes, eligibility, the end with a sale, the buyer's
// emergency loan and the shortline company's claim are checked against the books, the segment's
// owner and the updates the players see.
#include "companies/Auction.h"

#include "app/shell/VaspApp.h"
#include "companies/Economy.h"
#include "engine/ActionQueue.h"
#include "engine/EngineThread.h"
#include "engine/EventList.h"
#include "engine/GameOptions.h"
#include "lib/ByteOrder.h"
#include "lib/DebugOptions.h"
#include "lib/MessageIds.h"
#include "lib/StringTable.h"
#include "lib/TimeSource.h"
#include "tests/support/AppQueues.h"
#include "tests/world/TrackFixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace track_test;

namespace
{

class FakeClock : public TimeSource
{
public:
    FakeClock() { SetTimeSource(this); }
    ~FakeClock() override { SetTimeSource(nullptr); }
    int32_t CurrentTime() override { return seconds; }
    int32_t seconds = 1000;
};

// An update as the players get it: its id and its payload.
struct Update
{
    int id;
    std::vector<uint8_t> payload;
    int64_t i64(int offset) const { return (int64_t)GetLE64(payload.data() + offset); }
    uint32_t u32(int offset) const { return GetLE32(payload.data() + offset); }
    int16_t i16(int offset) const { return (int16_t)GetLE16(payload.data() + offset); }
};

void loadAuctionStrings()
{
    TempDir dir;
    WriteWholeFile(dir.file("strings.tbl"),
                   "SegName = CITYFROM to CITYTO\n"
                   "MBAuctionTrackAbandoned = The auction was called off: the track no longer exists.\n");
    ScopedCaptureLogger quiet;
    theStringTable.Clear();
    theStringTable.LoadStringTable(dir.file("strings.tbl").c_str());
}

constexpr int64_t kCash = 10000000;
// The update that tells of a segment's new owner.
constexpr int kTrackOwnerChanged = 610;
// The shortline claim's draw: 0 claims, 1 does not.
constexpr const char* kClaimDraw = "Deciding if shortline will buy unsold track";

// A seed of the engine stream whose first draw from 0 to 1 is the value, found with a twin stream.
uint32_t seedDrawing(int value)
{
    for (uint32_t seed = 1;; ++seed)
    {
        CRandomGenerator twin("twin");
        twin.Seed(seed);
        if (twin.RandomQuiet(0, 1) == value) return seed;
    }
}

class AuctionGame : public TrackGame
{
protected:
    void SetUp() override
    {
        GetGame().Reset(true);
        TrackGame::SetUp();
        loadAuctionStrings();
        using city_test::simpleCity;
        readCities(city_test::cityFile({simpleCity("AAA", 2, 2), simpleCity("BBB", 6, 2)}));
        GetGame().m_iSessionKind = SESSION_SINGLE;
        GetGame().m_iEngineState = ENGINE_RUNNING;
        GetGame().m_iLocalPlayer = 0;
        GetGame().GetGameOptions().Difficulty = 2;
        ann = addPlayer("Ann");         // 0, human, the local player
        bob = addPlayer("Bob");         // 1
        cal = addPlayer("Cal");         // 2, the seller unless a test says otherwise
        shortline = addPlayer("Short"); // 3
        bob->SetType(PLAYER_KIND_COMPUTER);
        cal->SetType(PLAYER_KIND_COMPUTER);
        shortline->SetType(PLAYER_KIND_SHORTLINE);
        GetGame().m_iShortlinePlayer = shortline->GetPlayerId();
        for (CPlayer* p : {ann, bob, cal, shortline})
            p->SetCash(kCash);
        GetEconomy().Reset(nullptr);
        GetGame().GetLoanList().RemoveAll();
        m_savedOwner = GetGame().GetEngineRandom().getOwnerThread();
        GetGame().GetEngineRandom().setOwnerThread(-1);
        m_savedDebug = theDebugOptions;
        log->setCategoryCount(LOGCAT_COUNT);
        log->defineCategory(LOGCAT_Auction, "Auction", LOG_INFO);
        log->defineCategory(LOGCAT_Clock, "Clock", LOG_INFO);
        drainAll();
    }
    void TearDown() override
    {
        GetGame().Reset(true);
        GetGame().GetLoanList().RemoveAll();
        GetGame().GetEngineRandom().setOwnerThread(m_savedOwner);
        theDebugOptions = m_savedDebug;
        GetGame().m_iEngineState = ENGINE_NO_SESSION;
        drainAll();
        TrackGame::TearDown();
    }

    static void drainAll() { DrainAppQueues(); }

    // Cal's segment from AAA to BBB, four squares east.
    CTrackSegment* laySold(int owner = 2)
    {
        return lay(owner, 2, 2,
                   {cell(DIRECTION_EAST), cell(DIRECTION_EAST), cell(DIRECTION_EAST), cell(DIRECTION_EAST)},
                   kSegmentPrebuilt);
    }

    // The auction as the trigger's handler builds it from the request; not queued.
    static Auction* trigger(int32_t segment, int64_t price, int seller, uint8_t saleFlag = 0,
                            uint8_t abandon = 0, int64_t value = 0)
    {
        EXPECT_EQ(
            GetApp().GetRequestQueue().AuctionTrigger(0, segment, price, value, abandon, saleFlag, seller),
            1);
        CPacket* request = GetApp().GetRequestQueue().Pop();
        EXPECT_NE(request, nullptr);
        if (!request) return nullptr;
        EXPECT_EQ(request->GetType(), COMMAND_AUCTION_TRIGGER);
        auto* auction = new Auction(*request);
        delete request;
        return auction;
    }

    // One pass of the engine at a network-tick boundary: requests become actions, actions run,
    // then the scripts.
    static void pump()
    {
        GetGame().m_iRunUntilTick = GetGame().m_iTicksExecuted.load();
        Engine_DrainRequests();
        Engine_RunGameStep();
    }
    void second()
    {
        ++clock.seconds;
        pump();
    }
    // Queues the auction and runs its lead-in until the bidding has started.
    void start(Auction* auction)
    {
        GetGame().GetEventList().QueueEvent(auction);
        pump();
        for (int i = 0; i < CEvent::kLeadInSeconds; ++i)
            second();
        pump(); // the vote
        pump(); // the state change
    }
    // Seconds until the auction's state changes (or it is gone); how many it took.
    int runUntilStateChanges(const Auction* auction, int most = 60)
    {
        const int32_t state = auction->GetState();
        for (int s = 1; s <= most; ++s)
        {
            second();
            pump();
            pump();
            if (GetGame().GetCurrentEvent() != auction || auction->GetState() != state) return s;
        }
        return -1;
    }
    // Runs the bidding and the results to the auction's end; the auction is deleted then.
    void runToEnd(const Auction* auction)
    {
        ASSERT_GT(runUntilStateChanges(auction), 0);
        ASSERT_EQ(auction->GetState(), Auction::AUCTION_ENDED);
        ended = fields(auction);
        ASSERT_GT(runUntilStateChanges(auction), 0);
        EXPECT_EQ(GetGame().GetCurrentEvent(), nullptr);
    }
    struct Ended
    {
        int16_t highBidder;
        int64_t highBid;
    };
    static Ended fields(const Auction* a) { return {a->GetHighBidder(), a->GetHighBid()}; }

    static std::vector<Update> updates()
    {
        std::vector<Update> out;
        while (CPacket* p = GetApp().GetUIUpdateQueue().Pop())
        {
            out.push_back(
                {p->GetType(), std::vector<uint8_t>(p->GetPayload(), p->GetPayload() + p->GetPayloadSize())});
            delete p;
        }
        while (CPacket* p = GetApp().GetAIQueue().Pop())
            delete p;
        return out;
    }
    static std::vector<Update> only(const std::vector<Update>& all, int id)
    {
        std::vector<Update> out;
        for (const Update& u : all)
            if (u.id == id) out.push_back(u);
        return out;
    }

    FakeClock clock;
    ScopedCaptureLogger log;
    CPlayer* ann = nullptr;
    CPlayer* bob = nullptr;
    CPlayer* cal = nullptr;
    CPlayer* shortline = nullptr;
    Ended ended{};
    int m_savedOwner = -1;
    DebugOptions m_savedDebug;
};

TEST(AuctionIncrements, TheTableByAmount)
{
    struct Case
    {
        int64_t amount, increment;
    } cases[] = {
        {-1, 10000},
        {-5000000000LL, 10000},
        {0, 10000},
        {199999, 10000},
        {200000, 25000},
        {499999, 25000},
        {500000, 50000},
        {999999, 50000},
        {1000000, 100000},
        {1999999, 100000},
        {2000000, 250000},
        {5000000, 500000},
        {10000000, 1000000},
        {20000000, 2000000},
        {50000000, 5000000},
        {100000000, 10000000},
        {200000000, 25000000},
        {500000000, 50000000},
        {1000000000, 100000000},
        {1999999999, 100000000},
        {2000000000, 250000000},
        {4999999999LL, 250000000},
        {5000000000LL, 500000000},
        {9999999999LL, 500000000},
        {10000000000LL, 1000000000},
        {INT64_MAX, 1000000000},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(Auction::GetBidIncrement(c.amount), c.increment) << c.amount;
        if (c.amount <= INT64_MAX - c.increment)
            EXPECT_EQ(Auction::GetMinimumNextBid(c.amount), c.amount + c.increment) << c.amount;
    }
    // The next bid never wraps round.
    EXPECT_EQ(Auction::GetMinimumNextBid(INT64_MAX - 5), INT64_MAX);
}

TEST_F(AuctionGame, TheTriggerRecordAndTheRoundedStartingPrice)
{
    struct Case
    {
        int64_t price, firstBid;
    } cases[] = {
        {1234567, 1200000}, {199999, 190000}, {0, 0}, {-70000, 0}, {3123456789LL, 3000000000LL}, {777, 0},
    };
    CTrackSegment* segment = laySold();
    for (const Case& c : cases)
    {
        Auction* a = trigger(segment->GetId(), c.price, cal->GetPlayerId(), 1, 1, 4321);
        ASSERT_NE(a, nullptr);
        EXPECT_EQ(a->GetNextMinimumBid(), c.firstBid) << c.price;
        EXPECT_EQ(a->GetHighBid(), 0);
        EXPECT_EQ(a->GetHighBidder(), -1);
        EXPECT_EQ(a->GetPreviousHighBidder(), -1);
        EXPECT_EQ(a->GetOwner(), cal->GetPlayerId());
        EXPECT_EQ(a->GetSegmentId(), segment->GetId());
        EXPECT_TRUE(a->IsSegmentAuction());
        EXPECT_TRUE(a->IsSaleToSettlement());
        EXPECT_TRUE(a->IsAbandonFlagSet());
        EXPECT_EQ(a->GetSecondAmount(), 4321);
        EXPECT_TRUE(a->IsKind(CEvent::KIND_AUCTION));
        EXPECT_FALSE(a->IsKind(CEvent::KIND_EVENT));
        EXPECT_STREQ(a->getName(), "Auction: AAA_city to BBB_city");
        for (int p = 0; p < kMaxPlayers; ++p)
            EXPECT_TRUE(a->IsPlayerInvolved(p));
        delete a;
    }
    Auction* asset = nullptr;
    {
        ASSERT_EQ(GetApp().GetRequestQueue().AuctionTrigger(3, 0, 500000, 0, 0, 0, cal->GetPlayerId()), 1);
        CPacket* request = GetApp().GetRequestQueue().Pop();
        asset = new Auction(*request);
        delete request;
    }
    EXPECT_FALSE(asset->IsSegmentAuction());
    EXPECT_STREQ(asset->getName(), "UnknownAuction");
    EXPECT_TRUE(asset->CanStart());
    delete asset;
}

TEST_F(AuctionGame, AnAuctionRunsToItsEndAndTheWinnerIsBooked)
{
    theDebugOptions.TRACE_EVENT_STUFF = 1;
    EventLogger* savedEvents = theEventLogger;
    EventLogger events(dir.file("events.txt").c_str());
    theEventLogger = &events;
    CTrackSegment* segment = laySold();
    Auction* a = trigger(segment->GetId(), 1234567, cal->GetPlayerId());
    // The bid request is built only while an auction is current.
    EXPECT_EQ(GetApp().GetRequestQueue().AuctionBid(1200000, kPlayerLocal), 0);
    start(a);
    theEventLogger = savedEvents;
    ASSERT_EQ(GetGame().GetCurrentAuction(), a);
    ASSERT_EQ(a->GetState(), Auction::AUCTION_RUNNING);
    EXPECT_TRUE(GetGame().m_bClockHeld);
    EXPECT_NE(ReadWholeFile(dir.file("events.txt")).find("AAA_city to BBB_city (owner: Cal) is auctioned.\n"),
              std::string::npos);
    EXPECT_EQ(GetApp().GetRequestQueue().AuctionBid(1200000, kPlayerLocal), 1);
    {
        CPacket* request = GetApp().GetRequestQueue().Pop();
        ASSERT_NE(request, nullptr);
        EXPECT_EQ(request->GetType(), COMMAND_AUCTION_BID);
        EXPECT_EQ(GetLE32(request->GetPayload() + 2), (uint32_t)a->GetId());
        delete request;
    }
    EXPECT_TRUE(log->contains("Clock: Pausing game clock: Auction start"));
    std::vector<Update> seen = updates();
    std::vector<Update> starts = only(seen, UPDATE_AUCTION_START);
    ASSERT_EQ(starts.size(), 1u);
    ASSERT_EQ(starts[0].payload.size(), 49u);
    EXPECT_EQ(starts[0].payload[0], 0);
    EXPECT_EQ(starts[0].u32(1), 0u);
    EXPECT_EQ(starts[0].u32(5), (uint32_t)segment->GetId());
    EXPECT_EQ(starts[0].u32(9), (uint32_t)a->GetId());
    EXPECT_EQ(starts[0].i64(15), 1200000);
    EXPECT_EQ(starts[0].i16(31), -1);
    EXPECT_EQ(starts[0].i16(35), cal->GetPlayerId());
    EXPECT_EQ(starts[0].i64(37), 0);
    EXPECT_EQ(starts[0].u32(45), 2u);
    // A human may bid, in a single-player game: nine seconds.
    EXPECT_EQ(only(seen, 635).back().u32(0), 9u);
    EXPECT_EQ(a->GetTimerSeconds(), 9);

    const int32_t id = a->GetId();
    // Bob opens with the starting price; Ann's bid that a later one overtook is refused and changes
    // nothing; then Ann outbids him.
    EXPECT_EQ(GetGame().PlaceAuctionBid(bob->GetPlayerId(), id, 1200000), 0);
    EXPECT_EQ(a->GetNextMinimumBid(), 1300000);
    EXPECT_EQ(a->GetBidCount(), 1);
    EXPECT_EQ(GetGame().PlaceAuctionBid(ann->GetPlayerId(), id, 1250000), AUCTION_NOT_MINIMUM_BID);
    EXPECT_TRUE(
        log->contains("Auction: Auction::Bid(0,1250000) ID=0 bid was too small, may have been pre-empted by "
                      "another bidder."));
    EXPECT_EQ(a->GetHighBidder(), bob->GetPlayerId());
    EXPECT_EQ(a->GetHighBid(), 1200000);
    EXPECT_EQ(a->GetNextMinimumBid(), 1300000);
    EXPECT_EQ(a->GetBidCount(), 1);
    EXPECT_EQ(GetGame().PlaceAuctionBid(ann->GetPlayerId(), id, 1300000), 0);
    EXPECT_EQ(a->GetHighBidder(), ann->GetPlayerId());
    EXPECT_EQ(a->GetPreviousHighBidder(), bob->GetPlayerId());
    EXPECT_EQ(a->GetHighBid(), 1300000);
    EXPECT_EQ(a->GetNextMinimumBid(), 1400000);
    EXPECT_EQ(a->GetBidCount(), 2);
    // The seller never bids.
    EXPECT_EQ(GetGame().PlaceAuctionBid(cal->GetPlayerId(), id, 1400000), AUCTION_OWNS_ASSET);
    updates();

    // The nine seconds run out, the vote ends the bidding: Ann pays Cal.
    EXPECT_EQ(runUntilStateChanges(a), 9);
    EXPECT_EQ(a->GetState(), Auction::AUCTION_ENDED);
    EXPECT_TRUE(log->contains("Auction::End"));
    EXPECT_EQ(segment->GetOwner(), ann->GetPlayerId());
    EXPECT_EQ(ann->GetCash(), kCash - 1300000);
    EXPECT_EQ(cal->GetCash(), kCash + 1300000);
    EXPECT_EQ(bob->GetCash(), kCash);
    EXPECT_EQ(ann->GetLoanCount(), 0);
    seen = updates();
    std::vector<Update> results = only(seen, UPDATE_AUCTION_RESULTS);
    ASSERT_EQ(results.size(), 1u);
    EXPECT_EQ(results[0].payload[0], 1);
    EXPECT_EQ(results[0].i64(15), 1400000);
    EXPECT_EQ(results[0].i16(31), ann->GetPlayerId());
    EXPECT_EQ(results[0].i16(33), bob->GetPlayerId());
    EXPECT_EQ(results[0].i16(35), cal->GetPlayerId());
    EXPECT_EQ(results[0].i64(37), 1300000);
    EXPECT_EQ(results[0].u32(45), 3u);
    EXPECT_EQ(only(seen, kTrackOwnerChanged).size(), 1u);
    EXPECT_EQ(a->GetTimerSeconds(), 4);
    EXPECT_TRUE(GetGame().m_bClockHeld);

    // The same end executed again sells nothing twice.
    GetGame().EventChangedState(id, Auction::AUCTION_ENDED);
    EXPECT_EQ(ann->GetCash(), kCash - 1300000);
    EXPECT_EQ(cal->GetCash(), kCash + 1300000);
    // A bid after the end is refused.
    EXPECT_EQ(a->Bid(bob->GetPlayerId(), 1400000), AUCTION_REFUSED);
    EXPECT_TRUE(log->contains("Auction::Bid(1,1400000) ID=0 came after auction was ended."));

    // Four seconds of results, then the auction finishes and the clock runs again.
    EXPECT_EQ(runUntilStateChanges(a), 4);
    EXPECT_EQ(GetGame().GetCurrentEvent(), nullptr);
    EXPECT_FALSE(GetGame().m_bClockHeld);
    EXPECT_TRUE(log->contains("Clock: Resuming game clock: Auction Ended"));
    std::vector<Update> finished = only(updates(), UPDATE_AUCTION_FINISHED);
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_EQ(finished[0].u32(0), (uint32_t)id);
    EXPECT_EQ(GetGame().PlaceAuctionBid(ann->GetPlayerId(), id, 1400000), AUCTION_NONE);
}

TEST_F(AuctionGame, BidsRefusedAndAcceptedAndTheTimeLeft)
{
    CTrackSegment* segment = laySold();
    CPlayer* dan = addPlayer("Dan");
    ASSERT_EQ(dan->GetPlayerId(), 4);
    dan->SetType(PLAYER_KIND_COMPUTER);
    dan->SetCash(kCash);
    Auction* a = trigger(segment->GetId(), 500000, cal->GetPlayerId());
    GetGame().GetEventList().QueueEvent(a);
    pump();
    const int32_t id = a->GetId();
    ASSERT_EQ(a->GetState(), Auction::AUCTION_WAITING);
    EXPECT_EQ(a->Bid(ann->GetPlayerId(), 500000), AUCTION_REFUSED);
    EXPECT_TRUE(log->contains("Auction: Auction::Bid(0,500000) ID=0 came before auction started."));
    for (int i = 0; i <= CEvent::kLeadInSeconds; ++i)
        second();
    pump();
    ASSERT_EQ(a->GetState(), Auction::AUCTION_RUNNING);
    EXPECT_EQ(a->Bid(cal->GetPlayerId(), 500000), AUCTION_REFUSED);
    EXPECT_TRUE(log->contains("Auction::Bid(2,500000) ID=0 came from current asset owner."));

    struct Case
    {
        const char* what;
        int player;
        int64_t bid;
        int result;
        int32_t timerBefore; // the countdown is set to this first
        int32_t timerAfter;
    } cases[] = {
        {"the game object refuses a missing company", 7, 500000, AUCTION_REFUSED, 9, 9},
        {"too much is as wrong as too little", 1, 550000, AUCTION_NOT_MINIMUM_BID, 9, 9},
        {"a computer's bid while a human may still bid leaves seven", 1, 500000, 0, 3, 7},
        {"a longer countdown is never shortened", 4, 550000, 0, 9, 9},
        {"the lone human high bidder has four", 0, 600000, 0, 2, 4},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        a->SetTimer(c.timerBefore, -1);
        const int32_t bids = a->GetBidCount();
        EXPECT_EQ(GetGame().PlaceAuctionBid(c.player, id, c.bid), c.result);
        EXPECT_EQ(a->GetTimerSeconds(), c.timerAfter);
        EXPECT_EQ(a->GetBidCount(), bids + (c.result == 0 ? 1 : 0));
        if (c.result == 0) EXPECT_EQ(a->GetHighBidder(), c.player);
    }
    EXPECT_EQ(GetGame().PlaceAuctionBid(0, id + 1, 650000), AUCTION_WRONG_AUCTION);

    // Leaving and joining: the high bidder cannot leave; when only computers remain besides
    // him the countdown drops to four, and to one when nobody else could bid.
    EXPECT_EQ(GetGame().SetAuctionInvolvement(ann->GetPlayerId(), id + 1, false), AUCTION_WRONG_AUCTION);
    EXPECT_EQ(a->SetPlayerInvolved(kMaxPlayers, false), AUCTION_BAD_PLAYER);
    EXPECT_EQ(a->SetPlayerInvolved(-1, true), AUCTION_BAD_PLAYER);
    EXPECT_EQ(GetGame().SetAuctionInvolvement(ann->GetPlayerId(), id, false), AUCTION_NONE);
    EXPECT_TRUE(a->IsPlayerInvolved(ann->GetPlayerId()));
    ASSERT_EQ(GetGame().PlaceAuctionBid(bob->GetPlayerId(), id, 650000), 0);
    a->SetTimer(9, -1);
    EXPECT_EQ(GetGame().SetAuctionInvolvement(ann->GetPlayerId(), id, false), 0);
    EXPECT_FALSE(a->IsPlayerInvolved(ann->GetPlayerId()));
    EXPECT_EQ(a->GetTimerSeconds(), 4);
    EXPECT_EQ(GetGame().SetAuctionInvolvement(dan->GetPlayerId(), id, false), 0);
    EXPECT_EQ(a->GetTimerSeconds(), 1);
    // A bid brings a company back in.
    EXPECT_EQ(GetGame().SetAuctionInvolvement(ann->GetPlayerId(), id, true), 0);
    ASSERT_EQ(GetGame().PlaceAuctionBid(dan->GetPlayerId(), id, 700000), 0);
    EXPECT_TRUE(a->IsPlayerInvolved(dan->GetPlayerId()));
}

TEST_F(AuctionGame, WhoMayBid)
{
    CTrackSegment* segment = laySold();
    EXPECT_EQ(ann->CanBidInAuction(), AUCTION_NONE);
    Auction* a = trigger(segment->GetId(), 500000, cal->GetPlayerId());
    start(a);
    ASSERT_EQ(GetGame().GetCurrentAuction(), a);
    CPlayer* dan = addPlayer("Dan");
    // Dan's own line from AAA to BBB, by the row below.
    ASSERT_NE(lay(dan->GetPlayerId(), 2, 2,
                  {cell(DIRECTION_SOUTH_EAST), cell(DIRECTION_EAST), cell(DIRECTION_EAST),
                   cell(DIRECTION_NORTH_EAST)},
                  kSegmentPrebuilt),
              nullptr);
    ann->m_bInBankruptcy = true;
    bob->m_bOutOfGame = true;
    struct Case
    {
        const char* what;
        CPlayer* player;
        int code;
    } cases[] = {
        {"a company that may", nullptr, 0},
        {"the shortline company", shortline, AUCTION_SHORTLINE_BIDDER},
        {"in bankruptcy", ann, AUCTION_OUT_OR_BANKRUPT},
        {"out of the game", bob, AUCTION_OUT_OR_BANKRUPT},
        {"the seller", cal, AUCTION_OWNS_ASSET},
        {"its own track already links the cities", dan, AUCTION_ALREADY_LINKED},
    };
    CPlayer* eve = addPlayer("Eve");
    cases[0].player = eve;
    for (const Case& c : cases)
        EXPECT_EQ(c.player->CanBidInAuction(), c.code) << c.what;
    // The game object passes the reason on.
    EXPECT_EQ(GetGame().PlaceAuctionBid(dan->GetPlayerId(), a->GetId(), 500000), AUCTION_ALREADY_LINKED);
    EXPECT_EQ(GetGame().PlaceAuctionBid(ann->GetPlayerId(), a->GetId(), 500000), AUCTION_OUT_OR_BANKRUPT);

    // Once the segment is gone nobody may bid.
    segments().DeleteSegment(segment->GetId());
    EXPECT_EQ(eve->CanBidInAuction(), AUCTION_NONE);
    EXPECT_EQ(shortline->CanBidInAuction(), AUCTION_SHORTLINE_BIDDER);
}

TEST_F(AuctionGame, UnsoldTrackAndTheShortlineClaim)
{
    struct Case
    {
        const char* what;
        uint8_t saleFlag, abandon;
        int draw; // the engine stream's first draw, -1 when none may be made
        bool ownedByShortline;
        bool claimed;
    } cases[] = {
        {"a foreclosure always goes to the shortline company", 1, 0, -1, false, true},
        {"the shortline company buys what it draws 0 for", 0, 0, 0, false, true},
        {"and not what it draws 1 for", 0, 0, 1, false, false},
        {"unclaimed track with the abandon flag", 0, 1, 1, false, false},
        {"claimed track is not abandoned", 0, 1, 0, false, true},
        {"the shortline company's own track stays its own", 0, 0, -1, true, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Ann sells: nobody else is human, so two seconds, and three more on an easy game. When the
        // shortline company sells, Ann may bid: nine.
        const bool easy = c.saleFlag == 0 && c.draw == 1;
        GetGame().GetGameOptions().Difficulty = easy ? 1 : 2;
        const int seller = c.ownedByShortline ? shortline->GetPlayerId() : ann->GetPlayerId();
        CTrackSegment* segment = laySold(seller);
        ASSERT_NE(segment, nullptr);
        CPlayer* owner = c.ownedByShortline ? shortline : ann;
        const int64_t ownerCash = owner->GetCash();
        // A sale to settle a foreclosure: the bank recovers 500,000 of it and the rest is Ann's.
        if (c.saleFlag)
        {
            owner->m_iForeclosureAmount = 500000;
            owner->m_iForeclosureAuctions = 2;
        }
        GetGame().GetEngineRandom().Seed(c.draw >= 0 ? seedDrawing(c.draw) : 1);
        GetGame().GetEngineRandom().setLogAll(true);
        Auction* a = trigger(segment->GetId(), 1234567, seller, c.saleFlag, c.abandon);
        start(a);
        ASSERT_EQ(a->GetState(), Auction::AUCTION_RUNNING);
        EXPECT_EQ(a->GetTimerSeconds(), c.ownedByShortline ? 9 : easy ? 5 : 2);
        const int32_t draws = GetGame().GetEngineRandom().getDrawCount();
        runToEnd(a);
        EXPECT_EQ(GetGame().GetEngineRandom().getDrawCount(), draws + (c.draw >= 0 ? 1 : 0));
        EXPECT_EQ(log->contains(kClaimDraw), c.draw >= 0);
        if (c.claimed)
        {
            // 75 % of the rounded starting price.
            EXPECT_EQ(segment->GetOwner(), shortline->GetPlayerId());
            EXPECT_EQ(ended.highBidder, shortline->GetPlayerId());
            EXPECT_EQ(ended.highBid, 900000);
            EXPECT_TRUE(log->contains("Auction::End shortline claiming segment for 900000"));
            EXPECT_EQ(owner->GetCash(), ownerCash + (c.saleFlag ? 400000 : 900000));
            EXPECT_EQ(owner->GetForeclosureAmount(), 0);
        }
        else
        {
            EXPECT_EQ(segment->GetOwner(), seller);
            EXPECT_EQ(ended.highBidder, -1);
            EXPECT_EQ(ended.highBid, -1);
            EXPECT_EQ(owner->GetCash(), ownerCash);
        }
        EXPECT_EQ(shortline->GetCash(), kCash);
        EXPECT_EQ(log->contains("Auction::End abandoning unsold track"), c.abandon && !c.claimed);
        GetGame().GetEngineRandom().setLogAll(false);
        segments().DeleteSegment(segment->GetId());
        updates();
        log->clear();
    }
}

TEST_F(AuctionGame, ACompanyThatLeftTheGameDuringTheBiddingWinsNothing)
{
    for (int draw : {0, 1})
    {
        SCOPED_TRACE(draw);
        CTrackSegment* segment = laySold();
        ASSERT_NE(segment, nullptr);
        Auction* a = trigger(segment->GetId(), 1234567, cal->GetPlayerId());
        start(a);
        ASSERT_EQ(GetGame().PlaceAuctionBid(bob->GetPlayerId(), a->GetId(), 1200000), 0);
        // Bob leaves the game with the high bid: he bids no more.
        bob->RemoveFromGame(false);
        EXPECT_FALSE(a->IsPossibleBidder(bob->GetPlayerId()));
        EXPECT_EQ(GetGame().PlaceAuctionBid(bob->GetPlayerId(), a->GetId(), 1300000),
                  AUCTION_OUT_OR_BANKRUPT);
        GetGame().GetEngineRandom().Seed(seedDrawing(draw));
        runToEnd(a);

        // The track is as unsold: the shortline company claims it for 75 % of the starting price
        // when it draws 0, else Cal keeps it; Bob gets nothing and pays nothing.
        EXPECT_TRUE(log->contains("Auction::End high bidder 1 has left the game; no sale to it"));
        EXPECT_EQ(bob->GetSegmentCount(), 0);
        EXPECT_EQ(bob->GetCash(), 0);
        EXPECT_EQ(bob->GetLoanCount(), 0);
        EXPECT_FALSE(bob->IsInBankruptcy());
        if (draw == 0)
        {
            EXPECT_EQ(segment->GetOwner(), shortline->GetPlayerId());
            EXPECT_EQ(ended.highBidder, shortline->GetPlayerId());
            EXPECT_EQ(ended.highBid, 900000);
            EXPECT_EQ(cal->GetCash(), kCash + 900000);
        }
        else
        {
            EXPECT_EQ(segment->GetOwner(), cal->GetPlayerId());
            EXPECT_EQ(ended.highBidder, -1);
            EXPECT_EQ(ended.highBid, -1);
            EXPECT_EQ(cal->GetCash(), kCash);
        }
        segments().DeleteSegment(segment->GetId());
        bob->m_bOutOfGame = false;
        cal->SetCash(kCash);
        updates();
        log->clear();
    }
}

TEST_F(AuctionGame, AForeclosureNobodyBidsOnGoesToTheShortlineCompany)
{
    // Ann, with no cash against 3,000,000 of debt, declares bankruptcy; her odds of settling are
    // 10 and the bank's draw is above them, so it forecloses to recover 1,000,000.
    CTrackSegment* segment = laySold(ann->GetPlayerId());
    ASSERT_NE(segment, nullptr);
    ann->SetCash(0);
    ann->GetLoanList().AddLoan(3000000, 6, 10, kLenderBank);
    for (uint32_t seed = 1;; ++seed)
    {
        CRandomGenerator twin("twin");
        twin.Seed(seed);
        if (twin.RandomQuiet(1, 100) > 10)
        {
            GetGame().GetEngineRandom().Seed(seed);
            break;
        }
    }
    ann->EnterBankruptcy(false);
    EXPECT_EQ(ann->GetForeclosureAmount(), 1000000);
    EXPECT_EQ(ann->GetForeclosureAuctions(), 2);
    CPacket* request = GetApp().GetRequestQueue().Pop();
    ASSERT_NE(request, nullptr);
    ASSERT_EQ(request->GetType(), COMMAND_AUCTION_TRIGGER);
    auto* a = new Auction(*request);
    delete request;
    EXPECT_TRUE(a->IsSaleToSettlement());
    EXPECT_EQ(a->GetSegmentId(), segment->GetId());
    start(a);
    const int64_t startingPrice = a->GetNextMinimumBid();
    const int32_t draws = GetGame().GetEngineRandom().getDrawCount();
    runToEnd(a);

    // The claim needs no draw; the proceeds go to the bank, and with no track left to sell the
    // foreclosure is over.
    EXPECT_EQ(GetGame().GetEngineRandom().getDrawCount(), draws);
    EXPECT_EQ(segment->GetOwner(), shortline->GetPlayerId());
    EXPECT_EQ(ended.highBidder, shortline->GetPlayerId());
    EXPECT_EQ(ended.highBid, startingPrice * 3 / 4);
    EXPECT_GT(ended.highBid, 0);
    EXPECT_EQ(ann->GetCash(), 0);
    EXPECT_EQ(ann->GetForeclosureAmount(), 0);
    EXPECT_EQ(ann->GetForeclosureAuctions(), 0);
    EXPECT_EQ(GetApp().GetRequestQueue().Pop(), nullptr);
    EXPECT_EQ(shortline->GetCash(), kCash);
}

TEST_F(AuctionGame, TheBuyerBorrowsWhatItLacks)
{
    // Ann has 1,000,000 for a bid of 1,200,000: the bank's ten-year offer at her limit (a
    // quarter of her cash) covers the 200,000.
    ann->SetCash(1000000);
    CTrackSegment* segment = laySold();
    Auction* a = trigger(segment->GetId(), 1200000, cal->GetPlayerId());
    start(a);
    ASSERT_EQ(GetGame().PlaceAuctionBid(ann->GetPlayerId(), a->GetId(), 1200000), 0);
    updates();
    runToEnd(a);
    EXPECT_EQ(segment->GetOwner(), ann->GetPlayerId());
    ASSERT_EQ(ann->GetLoanCount(), 1);
    LoanInfo loans[2];
    ASSERT_EQ(ann->GetLoanInfos(loans, 2), 1);
    EXPECT_EQ(loans[0].amount, 200000);
    EXPECT_EQ(loans[0].term, 10);
    EXPECT_EQ(ann->GetCash(), 0);
    EXPECT_EQ(cal->GetCash(), kCash + 1200000);
    const std::vector<Update> added = only(updates(), UPDATE_LOAN_ADDED);
    ASSERT_EQ(added.size(), 1u);
    EXPECT_EQ(added[0].i64(0), 200000);
    EXPECT_EQ(added[0].u32(12), 10u);
    EXPECT_FALSE(log->contains("Auction Buyer tried to get a loan"));
}

TEST_F(AuctionGame, ABuyerWithoutCreditStillPays)
{
    // Ann's 100,000 give her no borrowing limit at all: no loan, and the purchase takes her below
    // the overdraft the company may run.
    ann->SetCash(100000);
    CTrackSegment* segment = laySold();
    Auction* a = trigger(segment->GetId(), 1200000, cal->GetPlayerId());
    start(a);
    ASSERT_EQ(GetGame().PlaceAuctionBid(ann->GetPlayerId(), a->GetId(), 1200000), 0);
    runToEnd(a);
    EXPECT_TRUE(log->contains("Auction Buyer tried to get a loan and didn't manage to do it"));
    EXPECT_EQ(ann->GetLoanCount(), 0);
    // The shortfall forced her into bankruptcy, which wrote the overdraft off.
    EXPECT_TRUE(ann->IsInBankruptcy());
    EXPECT_EQ(ann->GetCash(), 0);
    EXPECT_EQ(cal->GetCash(), kCash + 1200000);
}

TEST_F(AuctionGame, ABidAboveTwoToTheThirtyFirstBooksExactly)
{
    const int64_t bid = 3000000000LL;
    ann->SetCash(5000000000LL);
    cal->SetCash(0);
    CTrackSegment* segment = laySold();
    Auction* a = trigger(segment->GetId(), bid + 123456789, cal->GetPlayerId());
    start(a);
    ASSERT_EQ(a->GetNextMinimumBid(), bid);
    ASSERT_EQ(GetGame().PlaceAuctionBid(ann->GetPlayerId(), a->GetId(), bid), 0);
    EXPECT_EQ(a->GetNextMinimumBid(), bid + 250000000);
    updates();
    runToEnd(a);
    EXPECT_EQ(ended.highBid, bid);
    EXPECT_EQ(ann->GetCash(), 2000000000LL);
    EXPECT_EQ(cal->GetCash(), bid);
    EXPECT_EQ(segment->GetOwner(), ann->GetPlayerId());
    EXPECT_EQ(ann->GetLoanCount(), 0);
    EXPECT_EQ(ann->GetYearlyLedger().GetValue(0, CPlayer::ExpenseLedgerCategory(ExpenseKind::BuyTrack)), bid);
    EXPECT_EQ(cal->GetYearlyLedger().GetValue(0, CPlayer::IncomeLedgerCategory(IncomeKind::SellTrack)), bid);
}

TEST_F(AuctionGame, TrackThatVanishesBeforeTheBiddingIsNotAuctioned)
{
    CTrackSegment* segment = laySold();
    Auction* a = trigger(segment->GetId(), 500000, cal->GetPlayerId());
    GetGame().GetEventList().QueueEvent(a);
    pump();
    ASSERT_EQ(GetGame().GetCurrentAuction(), a);
    // Gone during the lead-in: the players are told, and the auction ends where it stands.
    segments().DeleteSegment(segment->GetId());
    updates();
    for (int i = 0; i < CEvent::kLeadInSeconds; ++i)
        second();
    pump();
    pump();
    EXPECT_EQ(GetGame().GetCurrentEvent(), nullptr);
    EXPECT_FALSE(GetGame().m_bClockHeld);
    const std::vector<Update> seen = updates();
    const std::vector<Update> boxes = only(seen, UPDATE_POST_MESSAGEBOX);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(std::string((const char*)boxes[0].payload.data()),
              "The auction was called off: the track no longer exists.");
    EXPECT_TRUE(only(seen, UPDATE_AUCTION_START).empty());
    EXPECT_TRUE(only(seen, UPDATE_AUCTION_FINISHED).empty());

    // Track that changed hands before the list took the auction up is dropped unstarted.
    CTrackSegment* sold = laySold();
    Auction* late = trigger(sold->GetId(), 500000, cal->GetPlayerId());
    sold->TransferOwnership(bob->GetPlayerId(), false);
    EXPECT_FALSE(late->CanStart());
    GetGame().GetEventList().QueueEvent(late);
    pump();
    EXPECT_EQ(GetGame().GetCurrentEvent(), nullptr);
}

TEST_F(AuctionGame, TrackThatChangesHandsDuringTheBiddingIsNotSold)
{
    CTrackSegment* segment = laySold();
    Auction* a = trigger(segment->GetId(), 500000, cal->GetPlayerId());
    start(a);
    ASSERT_EQ(GetGame().PlaceAuctionBid(ann->GetPlayerId(), a->GetId(), 500000), 0);
    segment->TransferOwnership(bob->GetPlayerId(), false);
    runToEnd(a);
    EXPECT_EQ(ended.highBid, -1);
    EXPECT_EQ(segment->GetOwner(), bob->GetPlayerId());
    EXPECT_EQ(ann->GetCash(), kCash);
    EXPECT_EQ(cal->GetCash(), kCash);
}

TEST_F(AuctionGame, PlayEndingCallsTheAuctionOff)
{
    theDebugOptions.TRACE_EVENT_STUFF = 1;
    CTrackSegment* segment = laySold();
    Auction* a = trigger(segment->GetId(), 500000, cal->GetPlayerId());
    start(a);
    const int32_t id = a->GetId();
    ASSERT_EQ(GetGame().PlaceAuctionBid(ann->GetPlayerId(), id, 500000), 0);
    updates();
    GetGame().EndCurrentEvent();
    EXPECT_TRUE(log->contains("Auction::Abort"));
    EXPECT_FALSE(log->contains("Auction::End"));
    EXPECT_EQ(GetGame().GetCurrentEvent(), nullptr);
    EXPECT_FALSE(GetGame().m_bClockHeld);
    EXPECT_EQ(segment->GetOwner(), cal->GetPlayerId());
    EXPECT_EQ(ann->GetCash(), kCash);
    const std::vector<Update> finished = only(updates(), UPDATE_AUCTION_FINISHED);
    ASSERT_EQ(finished.size(), 1u);
    EXPECT_EQ(finished[0].u32(0), (uint32_t)id);
}

TEST_F(AuctionGame, AnAssetAuctionFinishesAtOnce)
{
    ASSERT_EQ(GetApp().GetRequestQueue().AuctionTrigger(5, 0, 500000, 0, 0, 0, cal->GetPlayerId()), 1);
    CPacket* request = GetApp().GetRequestQueue().Pop();
    auto* a = new Auction(*request);
    delete request;
    start(a);
    EXPECT_EQ(GetGame().GetCurrentEvent(), nullptr);
    EXPECT_FALSE(GetGame().m_bClockHeld);
    const std::vector<Update> seen = updates();
    EXPECT_TRUE(only(seen, UPDATE_AUCTION_START).empty());
    EXPECT_TRUE(only(seen, UPDATE_AUCTION_FINISHED).empty());
}

} // namespace
