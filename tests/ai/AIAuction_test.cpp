// A computer company in a real auction of the engine on the small grass map: the trigger becomes
// the auction, the engine's updates are handed to the AI as its thread would, and the AI's bids
// and involvement go back through the request queue to the engine's own handlers. The valuation
// from the leading projects with the cap by cash and loan, the seller's and the linked company's
// cleared interests, the bidding step's delays on a hand-turned millisecond count, the stop bids,
// the drop-out draw, the chat lines, the reactions to the results and the bad records.
#include "ai/AIPlayer.h"

#include "ai/AIChat.h"
#include "ai/Personality.h"
#include "ai/WorldState.h"
#include "app/shell/VaspApp.h"
#include "companies/Auction.h"
#include "companies/Economy.h"
#include "engine/ActionQueue.h"
#include "engine/EngineThread.h"
#include "engine/EventList.h"
#include "engine/GameInterface.h"
#include "engine/GameOptions.h"
#include "lib/ByteOrder.h"
#include "lib/MessageIds.h"
#include "lib/RandomGenerator.h"
#include "lib/StringTable.h"
#include "tests/support/AIRequests.h"
#include "tests/support/CaptureLogger.h"
#include "tests/support/HandClock.h"
#include "tests/support/OpponentsStandIn.h"
#include "tests/support/TestAIProject.h"
#include "tests/world/TrackFixture.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

using namespace track_test;

namespace
{

// Lies above five times the opening bid (6,000,000) and far below the largest interest used in the
// tests (72,000,000), so both the cap by money and the chat about an attractive price can be
// reached without changing the cash.
constexpr int64_t kCash = 10000000;
// The increment at this size is 100,000, so 1,234,567 gives an opening bid of 1,200,000 and the
// bid after it is 1,300,000, the figure the bidding tests expect.
constexpr int64_t kPrice = 1234567;
// The starting price rounded down to its increment: the opening bid.
constexpr int64_t kFirstBid = 1200000;
constexpr uint32_t kStartMs = 50000;
// The value of the four squares of track on plain grass.
constexpr int64_t kTrackValue = 36000;

// The expected chat and log lines depend on these four entries: SegName gives "AAA_city to
// BBB_city", the divider gives "36,000" and Million gives "4.00 million". The file has to be
// loaded before the temporary directory goes out of scope.
void loadAuctionStrings()
{
    TempDir dir;
    WriteWholeFile(
        dir.file("strings.tbl"),
        "SegName = CITYFROM to CITYTO\nThousandsDivider = ,\nMillion = million\nBillion = billion\n");
    ScopedCaptureLogger quiet;
    theStringTable.Clear();
    theStringTable.LoadStringTable(dir.file("strings.tbl").c_str());
}

// A bid request holds its amount as eight little-endian bytes from offset 6, the same place as in
// the engine's bid update.
int64_t bidAmount(const PostedRequest& r)
{
    return (int64_t)GetLE64(r.payload.data() + 6);
}

// An auction record as the engine writes it for the start and the results.
std::vector<uint8_t> auctionRecord(int32_t segmentId, int16_t winner, int16_t outbid, int16_t seller,
                                   int64_t price)
{
    // Zero bytes stand for whatever a test does not set; the four bytes at offset 1 tell the kind
    // of asset, and zero there is track. A winner or outbid company of -1 is stored as 0xFFFF and
    // means nobody. The price ends at byte 45, so results can be read from 45 bytes, while a start
    // record needs all 49.
    std::vector<uint8_t> record(49, 0);
    PutLE32(record.data() + 5, (uint32_t)segmentId);
    PutLE64(record.data() + 15, (uint64_t)kFirstBid);
    PutLE16(record.data() + 31, (uint16_t)winner);
    PutLE16(record.data() + 33, (uint16_t)outbid);
    PutLE16(record.data() + 35, (uint16_t)seller);
    PutLE64(record.data() + 37, (uint64_t)price);
    return record;
}

// Plays the engine and the AI thread in turn on the test's own thread. Requests go into the
// request queue, pump() lets the engine execute them and deliver() hands the resulting updates to
// the AIs, whose own requests wait in the queue until the test takes them or pumps again. Time
// moves only when a test turns the clock: the seconds drive the auction and the chat spacing, the
// milliseconds the delay before a bid.
class AuctionAIGame : public TrackGame
{
protected:
    void SetUp() override
    {
        // The game is a global shared with other tests, so it is cleared before the base fixture
        // builds its map in it.
        GetGame().Reset(true);
        TrackGame::SetUp();
        loadAuctionStrings();
        using city_test::simpleCity;
        // The cities stand at the two ends of the track laid below, from (2,2) to (6,2), which is
        // what gives the segment its name and makes Bob's later track count as a link between the
        // same cities.
        readCities(city_test::cityFile({simpleCity("AAA", 2, 2), simpleCity("BBB", 6, 2)}));
        CGame& game = GetGame();
        game.m_iSessionKind = SESSION_SINGLE;
        game.m_iEngineState = ENGINE_RUNNING;
        game.m_iLocalPlayer = 0;
        game.GetGameOptions().Difficulty = 2;
        // The order of these calls fixes the company ids, and several tests use the numbers 1, 3
        // and 4 directly. A company added in between would shift them.
        ann = addPlayer("Ann"); // 0, human, the local player
        bob = addPlayer("Bob"); // 1, the AI under test
        cal = addPlayer("Cal"); // 2, the seller
        dan = addPlayer("Dan"); // 3
        eve = addPlayer("Eve"); // 4
        shortline = addPlayer("Short");
        for (CPlayer* p : {bob, cal, dan, eve})
            p->SetType(PLAYER_KIND_COMPUTER);
        shortline->SetType(PLAYER_KIND_SHORTLINE);
        game.m_iShortlinePlayer = shortline->GetPlayerId();
        for (CPlayer* p : {ann, bob, cal, dan, eve, shortline})
            p->SetCash(kCash);
        GetEconomy().Reset(nullptr);
        game.GetLoanList().RemoveAll();
        // Both random streams belong to a thread in the running game. Here one thread plays both
        // parts, so the owners are put aside and TearDown restores them for the tests that follow.
        m_savedEngineOwner = game.GetEngineRandom().getOwnerThread();
        game.GetEngineRandom().setOwnerThread(-1);
        m_savedAIOwner = game.GetAIRandom().getOwnerThread();
        game.GetAIRandom().setOwnerThread(-1);
        game.GetAIRandom().Seed(3);
        log->setCategoryCount(LOGCAT_COUNT);
        // Without the AI category at info level the valuation lines would not be captured, and the
        // test that compares them would find none.
        log->defineCategory(LOGCAT_AI, "AI", LOG_INFO);
        clock.ms = kStartMs;
        gLastAIChatTime.Get() = 0;
        gAIGameTime.Get() = game.m_iGameTime;
        DrainAppQueues();
        loadChat();
        ai = makeAI(bob);
        // Four projects of equal priority, of which the valuation asks the first half, so the
        // entries 0 and 1 count and 2 and 3 do not. The vector keeps bare pointers for setting
        // interests; they are of no use once the AI has been reset.
        for (int i = 0; i < 4; ++i)
        {
            auto* project = new CTestAIProject(PJ_TRACK_UTIL, "Rated");
            project->m_pAI = ai.get();
            project->m_fPriority = 1.0f;
            ai->m_Projects.add(project);
            projects.push_back(project);
        }
        // Four squares eastward worth 9,000 each, which makes the track value of 36,000 that the
        // interests are multiplied by.
        segment =
            lay(cal->GetPlayerId(), 2, 2,
                {cell(DIRECTION_EAST), cell(DIRECTION_EAST), cell(DIRECTION_EAST), cell(DIRECTION_EAST)},
                kSegmentPrebuilt);
        ASSERT_NE(segment, nullptr);
    }
    void TearDown() override
    {
        // The AIs go first, while the game and its companies still exist. The chat set, the chat
        // time and the AI game time are globals and would otherwise carry over into the next test.
        ai.reset();
        seller.reset();
        GetWorldState().m_pDefaultChat.reset();
        CGame& game = GetGame();
        game.Reset(true);
        game.GetLoanList().RemoveAll();
        game.GetEngineRandom().setOwnerThread(m_savedEngineOwner);
        game.GetAIRandom().setOwnerThread(m_savedAIOwner);
        game.m_iEngineState = ENGINE_NO_SESSION;
        gLastAIChatTime.Get() = 0;
        gAIGameTime.Get() = 0;
        DrainAppQueues();
        TrackGame::TearDown();
    }

    std::unique_ptr<CAIPlayer> makeAI(CPlayer* company)
    {
        auto made = std::make_unique<CAIPlayer>((int16_t)company->GetPlayerId());
        made->m_pPersonality = new CPersonality;
        made->m_pPersonality->m_sShortName = "Baron";
        made->m_bActive = 1;
        // Puts the next forgiveness out of the clock's reach, so that attitudes change only
        // through the auction results under test.
        made->m_tNextForgiveness = INT32_MAX;
        return made;
    }
    // Every auction line names its event, the segment and, where there is one, the rival.
    void loadChat()
    {
        std::string lines;
        // Relies on the auction events having consecutive numbers between these two. Each line
        // starts with the name of its own event, so an expected text also proves which event was
        // chosen. TRACK is replaced by the segment's name; PLAYER stays as it is when the event
        // has no rival.
        for (int e = AICHAT_AuctionBidStopPlayer; e <= AICHAT_AuctionOwnTrackFailsToSell; ++e)
            lines += std::string(ChatEventName(e)) + "=" + ChatEventName(e) + " TRACK PLAYER\n";
        const std::string path = dir.file("ai_chat.ini");
        WriteWholeFile(path, "[Default_Chat]\n" + lines);
        GetWorldState().m_pDefaultChat = std::make_unique<CAIChatStringSet>();
        GetWorldState().m_pDefaultChat->Read("Default_Chat", path.c_str());
    }

    // The engine drains the requests, executes them and runs its scripts; the updates it posts
    // reach the AIs that they are addressed to, as the AI thread hands them on.
    void pump()
    {
        // The limit is set to the ticks already executed, so a pump does not ask for further ticks
        // of the simulation, however often a test calls it.
        GetGame().m_iRunUntilTick = GetGame().m_iTicksExecuted.load();
        Engine_DrainRequests();
        Engine_RunGameStep();
        // Delivery comes last on purpose of the order: what the AIs post here stays in the request
        // queue until the next pump drains it, and in between a test can read it with
        // TakeRequests().
        deliver();
    }
    void deliver()
    {
        while (CPacket* p = GetApp().GetAIQueue().Pop())
        {
            // The packet is freed at the end of this round, so the payloads that revalue() and
            // rehearBid() need later are copied out before that.
            std::unique_ptr<CPacket> owned(p);
            if (p->GetType() == UPDATE_AUCTION_BID)
                bidRecord.assign(p->GetPayload(), p->GetPayload() + p->GetPayloadSize());
            if (p->GetType() == UPDATE_AUCTION_START)
                startRecord.assign(p->GetPayload(), p->GetPayload() + p->GetPayloadSize());
            // An update for a single company reaches just that company's AI, one for kPlayerNone
            // reaches both. The seller's AI is null in most tests and is skipped then.
            for (CAIPlayer* each : {ai.get(), seller.get()})
                if (each &&
                    ((int16_t)p->GetPlayer() == each->m_iPlayer || (int16_t)p->GetPlayer() == kPlayerNone))
                    each->ProcessUpdate(p);
        }
        // No one reads the interface's updates here; they are freed so that they do not pile up
        // over the pumps.
        drain(GetApp().GetUIUpdateQueue());
    }
    static void drain(CPacketQueue& queue)
    {
        while (CPacket* p = queue.Pop())
            delete p;
    }
    // The auction of Cal's segment (or the seller's), run through its lead-in until the bidding
    // has started and the AIs have heard of it.
    Auction* startAuction(CPlayer* by = nullptr)
    {
        // The seller has to own the current segment, so a test that passes another company
        // replaces the segment with one of that company's first.
        if (!by) by = cal;
        // Built from the trigger as its handler does, whatever the segment's market value.
        EXPECT_EQ(GetApp().GetRequestQueue().AuctionTrigger(0, segment->GetId(), kPrice, 0, 0, 0,
                                                            by->GetPlayerId()),
                  1);
        // Takes the front of the queue, so the queue must be empty before the trigger is posted;
        // otherwise some other request would be made into an auction.
        CPacket* request = GetApp().GetRequestQueue().Pop();
        if (!request) return nullptr;
        GetGame().GetEventList().QueueEvent(new Auction(*request));
        delete request;
        pump();
        // The auction counts its lead-in in game seconds, so every second gets a pump of its own.
        // The two seconds beyond the lead-in cover the change to the running state and the start
        // update to the AIs.
        for (int i = 0; i < CEvent::kLeadInSeconds + 2; ++i)
        {
            ++clock.seconds;
            pump();
        }
        auto* auction = dynamic_cast<Auction*>(GetGame().GetCurrentAuction());
        // EXPECT and not ASSERT, since gtest's fatal checks need a function that returns void.
        // Callers therefore check the pointer themselves.
        EXPECT_NE(auction, nullptr);
        if (auction) EXPECT_EQ(auction->GetState(), Auction::AUCTION_RUNNING);
        return auction;
    }
    // A rival's bid of the next minimum, through its request.
    void rivalBids(CPlayer* rival)
    {
        auto* auction = dynamic_cast<Auction*>(GetGame().GetCurrentAuction());
        ASSERT_NE(auction, nullptr);
        // The amount is asked from the auction at this moment. After Bob's or another rival's bid
        // has been executed it is one increment higher, for example 1,300,000 after 1,200,000.
        ASSERT_EQ(GetApp().GetRequestQueue().AuctionBid(auction->GetNextMinimumBid(), rival->GetPlayerId()),
                  1);
        pump();
    }
    void setInvolved(CPlayer* company, bool involved)
    {
        ASSERT_EQ(GetApp().GetRequestQueue().AuctionPlayerInvolved(involved, company->GetPlayerId()), 1);
        pump();
    }
    // The AI's turn after the given milliseconds since the last bid it heard of; what it posted.
    std::vector<PostedRequest> turnAfter(uint32_t ms)
    {
        // Counted from the last bid the AI heard of and not from the previous turn: 250 followed
        // by 999 means 999 ms after the bid, not 1,249. The requests are taken out of the queue,
        // so a bid returned here has not reached the engine unless the test posts it again.
        clock.ms = ai->m_iLastBidTime + ms;
        clock.seconds += 30; // past every chat spacing
        ai->doit();
        return TakeRequests();
    }
    void setInterest(int project, CPlayer* toward, int32_t interest)
    {
        // Indexed by company id. The value is the project's interest in that company having the
        // segment: for Bob the wish to buy, for a rival the wish to keep it away.
        projects[(size_t)project]->m_aSegmentInterest[toward->GetPlayerId()] = interest;
    }
    // The valuation made again from the start record the engine sent.
    void revalue()
    {
        ASSERT_FALSE(startRecord.empty());
        // Lets a test change cash, rate or interests and see their effect without a second
        // auction. The engine's auction is not touched, but for the AI the bidding begins anew, so
        // a bid made since then has to be reheard.
        ai->ProcessUpdate(MakeUpdate(UPDATE_AUCTION_START, kPlayerNone, startRecord).get());
    }
    // The last bid the engine reported, heard again (after a new valuation).
    void rehearBid()
    {
        ASSERT_FALSE(bidRecord.empty());
        ai->ProcessUpdate(MakeUpdate(UPDATE_AUCTION_BID, kPlayerNone, bidRecord).get());
    }
    // Bob's money: his cash and no loan (the rate is above 10 %).
    void giveBob(int64_t cash)
    {
        bob->SetCash(cash);
        // At 11 % the loan is left out, so the cap is exactly the cash and a difference of one
        // dollar decides.
        setLoanRate(bob, 11);
    }
    // The AI stream seeded so that its next draw of 0..100 lies within the bounds.
    static void seedNextDraw(int low, int high)
    {
        for (uint32_t seed = 1; seed < 100000; ++seed)
        {
            // Tries seeds on a separate generator, because a draw from the game's own stream would
            // use up the very number that is wanted. It holds for the first draw after this call;
            // speakNext() seeds the stream again and would undo it.
            CRandomGenerator probe;
            probe.Seed(seed);
            const int draw = probe.RandomQuiet(0, 100);
            if (draw >= low && draw <= high)
            {
                GetGame().GetAIRandom().Seed(seed);
                return;
            }
        }
        FAIL() << "no seed draws " << low << ".." << high;
    }
    static void setLoanRate(CPlayer* company, int rate)
    {
        int64_t limit = 0;
        int32_t current = 0;
        company->GetLoanTerms(limit, current, 0);
        bool stateChanged = false, rateChanged = false;
        // Moves the prime rate by the gap between the wanted and the current rate: from 8 to 11 it
        // goes up by 3. The rate is read back, since everything after this rests on the exact
        // figure at the limit of 10 %.
        GetEconomy().ChangeRates(stateChanged, rateChanged, -1, GetEconomy().GetPrimeRate() + rate - current);
        company->GetLoanTerms(limit, current, 0);
        ASSERT_EQ(current, rate);
    }
    static int64_t loanAmount(CPlayer* company)
    {
        int64_t limit = 0;
        int32_t rate = 0;
        company->GetLoanTerms(limit, rate, 0);
        return limit;
    }
    // The next chat the AI weighs is spoken, past every spacing, from a fresh set of lines.
    void speakNext()
    {
        // A new set forgets which lines were used, the thirty seconds pass the spacing, and the
        // seed settles the draw that decides whether the AI speaks. Because of this a test that
        // finds no chat proves that a condition failed and not that the AI happened to keep quiet.
        loadChat();
        clock.seconds += 30;
        SeedAIRandomForChat();
    }
    // The chat lines posted among the requests.
    static std::vector<std::string> chats(const std::vector<PostedRequest>& posted)
    {
        std::vector<std::string> out;
        // The payload begins with the text and its closing zero, so it can be read as a C string.
        for (const PostedRequest& r : posted)
            if (r.id == COMMAND_AI_CHAT) out.emplace_back((const char*)r.payload.data());
        return out;
    }
    static std::vector<PostedRequest> only(const std::vector<PostedRequest>& posted, int id)
    {
        std::vector<PostedRequest> out;
        for (const PostedRequest& r : posted)
            if (r.id == id) out.push_back(r);
        return out;
    }
    std::string line(int event, const std::string& player = "") const
    {
        // An event without a rival leaves the word PLAYER in the text, which is therefore the
        // expected default.
        return std::string(ChatEventName(event)) + " AAA_city to BBB_city " +
               (player.empty() ? "PLAYER" : player);
    }

    // Turning the seconds does not turn the milliseconds. Tests change each by hand, so no result
    // depends on how long the machine takes.
    HandClock clock{1000};
    OpponentsStandIn opponents;
    ScopedCaptureLogger log;
    TempDir dir;
    CPlayer* ann = nullptr;
    CPlayer* bob = nullptr;
    CPlayer* cal = nullptr;
    CPlayer* dan = nullptr;
    CPlayer* eve = nullptr;
    CPlayer* shortline = nullptr;
    CTrackSegment* segment = nullptr;
    std::unique_ptr<CAIPlayer> ai;
    // Set only where the seller's own reaction is tested; deliver() passes updates to it as soon
    // as it exists.
    std::unique_ptr<CAIPlayer> seller;
    std::vector<CTestAIProject*> projects;
    // Copies of the last start and bid updates from the engine; empty until the first one has been
    // delivered.
    std::vector<uint8_t> startRecord;
    std::vector<uint8_t> bidRecord;

private:
    int m_savedEngineOwner = -1;
    int m_savedAIOwner = -1;
};

// ---- Valuation ----

TEST_F(AuctionAIGame, TheStartRecordIsReadAndTheSegmentRated)
{
    Auction* auction = startAuction();
    ASSERT_NE(auction, nullptr);
    EXPECT_TRUE(ai->m_bAuctionActive);
    EXPECT_EQ(ai->m_iAuctionSegment, segment->GetId());
    EXPECT_EQ(ai->m_iFirstBid, kFirstBid);
    EXPECT_EQ(ai->m_iNextBid, kFirstBid);
    EXPECT_EQ(ai->m_iAuctionSeller, cal->GetPlayerId());
    EXPECT_EQ(ai->m_iHighBidder, -1);
    EXPECT_EQ(ai->m_iCantBidReason, 0);
    EXPECT_EQ(ai->m_iLastBidTime, kStartMs);
    EXPECT_EQ(projects[0]->m_iRatedSegment, segment->GetId());
    // Project 2 is the first of the second half, so its untouched -1 marks where the asking stops.
    EXPECT_EQ(projects[2]->m_iRatedSegment, -1) << "only the first half of the projects is asked";
    ASSERT_EQ(segment->GetTrackValue(), kTrackValue);
}

// Desire over the first half of the projects, weighted by priority and scaled so that an interest
// of 1 in every project is a desire of 222; a rival's halved; the interest is the track value
// ($36,000) times the desire, capped by cash and a loan at 10 % or less.
TEST_F(AuctionAIGame, TheValuationFromTheLeadingProjectsCappedByCashAndLoan)
{
    struct Case
    {
        const char* name;
        float p0, p1;
        // Interests by project: own0 and own1 are Bob's wish to have the segment in projects 0 and
        // 1, dan0 and dan1 the wish to keep it from Dan, ownThird Bob's in project 2, which must
        // have no effect.
        int32_t own0, own1, dan0, dan1, ownThird;
        int64_t cash;
        int rate;
        bool ownDesired;
        int64_t ownInterest;
        bool danDesired;
        int64_t danInterest;
        int chat; // -1: none
    };
    // Interest 1 in one of two equal projects averages 0.5, a desire of 111.1, and times 36,000
    // that is 4,000,000. With priorities 1 and 3 an interest of 2 gives 2/4, the same. Dan's 3 and
    // 3 average 3, a desire of 666.7, halved to 333.3 and so 12,000,000. The weak case has
    // 0.0625/16.0625, a desire of 0.86: it still yields 31,128 but does not set the desire flag.
    const Case cases[] = {
        {"half desire in one of two", 1, 1, 1, 0, 0, 0, 0, kCash, 8, true, 4000000, false, 0, -1},
        {"the third project is not asked", 1, 1, 1, 0, 0, 0, 50, kCash, 8, true, 4000000, false, 0, -1},
        {"weighted by priority", 1, 3, 2, 0, 0, 0, 0, kCash, 8, true, 4000000, false, 0, -1},
        {"a project of priority 0 left out", 0, 1, 9, 1, 0, 0, 0, kCash, 8, true, 8000000, false, 0, 3},
        {"a weak desire", 0.0625f, 16, 1, 0, 0, 0, 0, kCash, 8, false, 31128, false, 0, -1},
        {"a rival's desire is halved", 1, 1, 0, 0, 3, 3, 0, kCash, 8, false, 0, true, 12000000, -1},
        {"above the money: the loan at 10 % counts", 1, 1, 9, 9, 0, 0, 0, kCash, 10, true, 72000000, false, 0,
         3},
        {"above the money: no loan at 11 %", 1, 1, 9, 9, 3, 3, 0, kCash, 11, true, 72000000, true, 12000000,
         3},
        {"the opening bid times 5 above the limit", 1, 1, 9, 9, 0, 0, 0, 1000000, 11, true, 72000000, false,
         0, -1},
        {"no project wants it", 1, 1, 0, 0, 0, 0, 40, kCash, 8, false, 0, false, 0, 5},
    };
    ASSERT_NE(startAuction(), nullptr);
    // Removes what the first valuation posted, so that the chat compared below comes from the case
    // at hand.
    TakeRequests();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The projects live through the whole table, so interests of the case before must be
        // cleared, in the slots of all companies.
        for (CTestAIProject* project : projects)
            for (int32_t& interest : project->m_aSegmentInterest)
                interest = 0;
        projects[0]->m_fPriority = c.p0;
        projects[1]->m_fPriority = c.p1;
        setInterest(0, bob, c.own0);
        setInterest(1, bob, c.own1);
        setInterest(0, dan, c.dan0);
        setInterest(1, dan, c.dan1);
        setInterest(2, bob, c.ownThird);
        bob->SetCash(c.cash);
        setLoanRate(bob, c.rate);
        const int64_t available = c.cash + (c.rate <= 10 ? loanAmount(bob) : 0);
        // With a loan of zero the cases at 10 % and 11 % would have the same cap and prove
        // nothing.
        ASSERT_GT(loanAmount(bob), 0);
        speakNext();
        revalue();

        const int b = bob->GetPlayerId(), d = dan->GetPlayerId();
        EXPECT_EQ(ai->m_rfAuctionDesired[b], c.ownDesired);
        EXPECT_EQ(ai->m_rAuctionInterest[b], c.ownInterest);
        EXPECT_EQ(ai->m_rAuctionInterestActual[b], std::min(c.ownInterest, available));
        EXPECT_EQ(ai->m_rfAuctionDesired[d], c.danDesired);
        EXPECT_EQ(ai->m_rAuctionInterest[d], c.danInterest);
        // A rival's interest is capped by Bob's money too, since it is Bob who would have to pay
        // to stop that rival.
        EXPECT_EQ(ai->m_rAuctionInterestActual[d], std::min(c.danInterest, available));
        for (int k : {ann->GetPlayerId(), cal->GetPlayerId(), eve->GetPlayerId()})
            EXPECT_EQ(ai->m_rAuctionInterest[k], 0);
        for (int k = 0; k < kPlayerSlotCount; ++k)
            EXPECT_TRUE(ai->m_rAuctionInvolved[k]);
        const std::vector<std::string> said = chats(TakeRequests());
        if (c.chat < 0)
            EXPECT_TRUE(said.empty());
        else
            EXPECT_EQ(said, std::vector<std::string>{line(c.chat)});
    }
}

TEST_F(AuctionAIGame, TheValuationIsLoggedWithMoneyTexts)
{
    // One interest of 1 gives Bob 111.1 and 4.00 million; Dan's two of 3 give 333.3 and 12.0
    // million after halving. The expected lines contain neither Bob himself nor the shortline
    // among the rivals.
    setInterest(0, bob, 1);
    setInterest(0, dan, 3);
    setInterest(1, dan, 3);
    log->clear();
    ASSERT_NE(startAuction(), nullptr);
    const std::vector<std::string> expected = {
        "AI: Auction Interest for Bob: Purchase: 111.111111   4.00 million (Desire)",
        "AI: \tTrack value=36,000",
        "AI: \tMinimum bid=1.20 million",
        "AI: \tPrevent Ann: 0.000000     0 (No Desire)",
        "AI: \tPrevent Cal: 0.000000     0 (No Desire)",
        "AI: \tPrevent Dan: 333.333333     12.0 million (Desire)",
        "AI: \tPrevent Eve: 0.000000     0 (No Desire)",
    };
    std::vector<std::string> seen;
    for (const std::string& text : log->texts())
        if (text.find("AI: ") == 0) seen.push_back(text);
    EXPECT_EQ(seen, expected);
}

// The seller and a company with its own track between the same cities want nothing; the seller
// says so; the desire flags keep their values.
TEST_F(AuctionAIGame, TheSellerAndTheLinkedCompanyClearTheirInterests)
{
    const int a = ann->GetPlayerId(), d = dan->GetPlayerId();
    seller = makeAI(cal);
    // Leftovers of an earlier auction. The amounts must be cleared, while the flags must keep
    // these values, so both start out different from their defaults.
    seller->m_rfAuctionDesired[a] = true;
    seller->m_rAuctionInterest[a] = 5;
    seller->m_rAuctionInterestActual[a] = 5;
    // Bob's own track between the same cities, a square further south.
    ASSERT_NE(lay(bob->GetPlayerId(), 2, 2,
                  {cell(DIRECTION_SOUTH_EAST), cell(DIRECTION_EAST), cell(DIRECTION_EAST),
                   cell(DIRECTION_NORTH_EAST)},
                  kSegmentPrebuilt),
              nullptr);
    setInterest(0, dan, 9);
    ai->m_rfAuctionDesired[d] = true;
    ai->m_rAuctionInterest[d] = 7;
    ai->m_rAuctionInterestActual[d] = 7;
    // Comes before the auction because the seller speaks while it handles the start update. That
    // happens in the last pump, after its draining, and so the line is still in the queue
    // afterwards.
    speakNext();
    ASSERT_NE(startAuction(), nullptr);

    EXPECT_EQ(seller->m_iCantBidReason, AUCTION_OWNS_ASSET);
    EXPECT_EQ(ai->m_iCantBidReason, AUCTION_ALREADY_LINKED);
    EXPECT_EQ(chats(TakeRequests()), std::vector<std::string>{line(AICHAT_AuctionSeller)});
    for (CAIPlayer* each : {seller.get(), ai.get()})
    {
        for (int k = 0; k < kPlayerSlotCount; ++k)
        {
            EXPECT_EQ(each->m_rAuctionInterest[k], 0);
            EXPECT_EQ(each->m_rAuctionInterestActual[k], 0);
            EXPECT_FALSE(each->m_rAuctionInvolved[k]);
        }
    }
    EXPECT_TRUE(seller->m_rfAuctionDesired[a]);
    EXPECT_TRUE(ai->m_rfAuctionDesired[d]);
    // Bob's link is found before any project is asked, which is why the interest of 9 against Dan
    // never becomes an amount.
    EXPECT_EQ(projects[0]->m_iRatedSegment, -1);
}

// ---- Bidding ----

// Ann, the human, is out of the bidding, so the AI answers after 250 ms.
TEST_F(AuctionAIGame, TheAIBidsTheNextBidWhileItsCappedInterestReachesIt)
{
    struct Case
    {
        const char* name;
        int64_t cash;
        bool bids;
    };
    const Case cases[] = {
        {"the cap equals the next bid", kFirstBid, true},
        {"a dollar short", kFirstBid - 1, false},
        {"plenty", kCash, true},
    };
    setInterest(0, bob, 9);
    setInterest(1, bob, 9);
    ASSERT_NE(startAuction(), nullptr);
    // An interested human slows the AI to a drawn delay of a second or more; without Ann the 250
    // ms below suffice in each case.
    setInvolved(ann, false);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        giveBob(c.cash);
        revalue();
        // Interest 9 in both projects is a desire of 2,000 and thus 72,000,000, far above the cash
        // in each case, so the cash alone decides.
        ASSERT_EQ(ai->m_rAuctionInterestActual[bob->GetPlayerId()], c.cash < 72000000 ? c.cash : 72000000);
        speakNext();
        const std::vector<PostedRequest> posted = turnAfter(250);
        const std::vector<PostedRequest> bids = only(posted, COMMAND_AUCTION_BID);
        if (c.bids)
        {
            ASSERT_EQ(bids.size(), 1u);
            EXPECT_EQ(bids[0].player, bob->GetPlayerId());
            EXPECT_EQ(bidAmount(bids[0]), kFirstBid);
            EXPECT_TRUE(chats(posted).empty());
        }
        else
        {
            EXPECT_TRUE(bids.empty());
            EXPECT_EQ(chats(posted), std::vector<std::string>{line(AICHAT_AuctionBidCantAfford)});
        }
    }

    // The bid goes through the engine and comes back as the high bid: the AI waits for others.
    giveBob(kCash);
    revalue();
    const std::vector<PostedRequest> bid = only(turnAfter(250), COMMAND_AUCTION_BID);
    ASSERT_EQ(bid.size(), 1u);
    // turnAfter() took the bid from the queue, so it is posted again for the engine to execute and
    // report back.
    ASSERT_EQ(GetApp().GetRequestQueue().AuctionBid(bidAmount(bid[0]), bob->GetPlayerId()), 1);
    pump();
    EXPECT_EQ(ai->m_iHighBidder, bob->GetPlayerId());
    EXPECT_EQ(ai->m_iNextBid, 1300000);
    EXPECT_EQ(ai->m_iLastBidTime, clock.ms.value());
    // Five seconds are beyond the longest delay, so the silence comes from Bob being the high
    // bidder.
    EXPECT_TRUE(turnAfter(5000).empty());
}

// Tests the edges of the delay. While Ann counts as interested, 999 ms is below each possible draw
// and 3000 ms reaches each of them; values in between depend on the draw and are not used. Without
// her the edge lies exactly between 249 and 250 ms.
TEST_F(AuctionAIGame, TheBidDelayIsQuickWithoutAnInterestedHuman)
{
    setInterest(0, bob, 9);
    ASSERT_NE(startAuction(), nullptr);
    TakeRequests();
    // Ann may bid: every turn draws 1000..3000 ms.
    EXPECT_TRUE(turnAfter(250).empty());
    EXPECT_TRUE(turnAfter(999).empty());
    EXPECT_EQ(only(turnAfter(3000), COMMAND_AUCTION_BID).size(), 1u);

    // Ann holds the high bid and nobody else human is interested: 250 ms.
    rivalBids(ann);
    ASSERT_EQ(ai->m_iHighBidder, ann->GetPlayerId());
    EXPECT_TRUE(turnAfter(249).empty());
    const std::vector<PostedRequest> answer = only(turnAfter(250), COMMAND_AUCTION_BID);
    ASSERT_EQ(answer.size(), 1u);
    EXPECT_EQ(bidAmount(answer[0]), 1300000);

    // Dan outbids her: she is interested again until she leaves.
    rivalBids(dan);
    EXPECT_TRUE(turnAfter(999).empty());
    setInvolved(ann, false);
    EXPECT_TRUE(turnAfter(249).empty());
    EXPECT_EQ(only(turnAfter(250), COMMAND_AUCTION_BID).size(), 1u);
}

// Bob does not want the segment but Dan, the high bidder, should not have it.
TEST_F(AuctionAIGame, TheAIRaisesTheBidOfARivalItWantsToStop)
{
    struct Case
    {
        const char* name;
        int64_t cash;
        // Dan counts among the others as well: with Eve bankrupt Ann and Dan remain, with both
        // bankrupt just Dan. Ann still counts after leaving the bidding, as bankruptcy is what is
        // looked at.
        int othersBankrupt; // of Eve and Ann, in that order
        bool bids;
        int chat;
    };
    // The two lines have different limits. The one for stopping a rival is spoken with three
    // others and not with two, the one for lacking the money with two and not with one. The bid
    // itself does not depend on their number.
    const Case cases[] = {
        {"three others may bid", kCash, 0, true, AICHAT_AuctionBidStopPlayer},
        {"two others may bid", kCash, 1, true, -1},
        {"cannot pay, two others", 1000000, 1, false, AICHAT_AuctionBidCantAffordStopPlayer},
        {"cannot pay, one other", 1000000, 2, false, -1},
    };
    setInterest(0, dan, 9);
    setInterest(1, dan, 9);
    ASSERT_NE(startAuction(), nullptr);
    setInvolved(ann, false);
    rivalBids(dan);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        giveBob(c.cash);
        eve->m_bInBankruptcy = c.othersBankrupt >= 1;
        ann->m_bInBankruptcy = c.othersBankrupt >= 2;
        revalue();
        // The start record sets the next bid back to 1,200,000 with no high bidder. Hearing Dan's
        // bid again restores him and the 1,300,000 to be bid against him.
        rehearBid();
        ASSERT_EQ(ai->m_iHighBidder, dan->GetPlayerId());
        EXPECT_EQ(ai->m_rAuctionInterest[bob->GetPlayerId()], 0);
        speakNext();
        const std::vector<PostedRequest> posted = turnAfter(250);
        const std::vector<PostedRequest> bids = only(posted, COMMAND_AUCTION_BID);
        ASSERT_EQ(bids.size(), c.bids ? 1u : 0u);
        if (c.bids) EXPECT_EQ(bidAmount(bids[0]), 1300000);
        if (c.chat < 0)
            EXPECT_TRUE(chats(posted).empty());
        else
            EXPECT_EQ(chats(posted), std::vector<std::string>{line(c.chat, "Dan")});
    }
}

// An AI that cannot pay leaves on a draw above 80; its leaving is posted once.
TEST_F(AuctionAIGame, AnAIThatCannotPayDropsOutOnADrawAboveEighty)
{
    // No project has an interest here, so Bob's capped interest is zero and lies below the opening
    // bid.
    Auction* auction = startAuction();
    ASSERT_NE(auction, nullptr);
    setInvolved(ann, false);
    struct Step
    {
        int low, high;
        bool posted;
    };
    // 80 is the highest draw that stays and 81 the lowest that leaves. The third step draws above
    // 80 again but posts nothing, since Bob is already out; a step that names no result expects no
    // request.
    const Step steps[] = {{80, 80}, {81, 81, true}, {81, 100}, {0, 80}};
    for (const Step& step : steps)
    {
        SCOPED_TRACE(std::to_string(step.low) + ".." + std::to_string(step.high));
        // No speakNext() may stand between this and the turn, as it would seed the stream anew and
        // replace the chosen draw.
        seedNextDraw(step.low, step.high);
        const std::vector<PostedRequest> posted = turnAfter(250);
        const std::vector<PostedRequest> leaving = only(posted, COMMAND_AUCTION_PLAYER_INVOLVED);
        ASSERT_EQ(leaving.size(), step.posted ? 1u : 0u);
        EXPECT_EQ(posted.size(), leaving.size());
        if (step.posted)
        {
            EXPECT_EQ(leaving[0].player, bob->GetPlayerId());
            EXPECT_EQ(GetLE32(leaving[0].payload.data()), (uint32_t)auction->GetId());
            // The request was only taken, so it is posted again to make the engine and, through
            // its update, the AI record the leaving.
            ASSERT_EQ(GetApp().GetRequestQueue().AuctionPlayerInvolved(false, bob->GetPlayerId()), 1);
            pump();
            EXPECT_FALSE(auction->IsPlayerInvolved(bob->GetPlayerId()));
        }
        // Checks the AI's own record after the steps that draw above 80; for the lower draws it
        // demands nothing.
        EXPECT_FALSE(ai->m_rAuctionInvolved[bob->GetPlayerId()] && step.low > 80);
    }
}

// In bankruptcy the company may not bid; wanting the segment it says so, unless it sells it.
TEST_F(AuctionAIGame, ABankruptCompanyThatWantsTheSegmentSaysItCannotBid)
{
    setInterest(0, bob, 9);
    bob->m_bInBankruptcy = true;
    ASSERT_NE(startAuction(), nullptr);
    setInvolved(ann, false);
    EXPECT_EQ(ai->m_iCantBidReason, AUCTION_OUT_OR_BANKRUPT);
    // The uncapped interest is kept (9 in one of two projects gives 36,000,000) while the capped
    // one is zero: the first lets the AI say that it wants the track, the second stops it from
    // bidding.
    EXPECT_EQ(ai->m_rAuctionInterestActual[bob->GetPlayerId()], 0);
    EXPECT_GT(ai->m_rAuctionInterest[bob->GetPlayerId()], kFirstBid);
    speakNext();
    const std::vector<PostedRequest> posted = turnAfter(250);
    EXPECT_TRUE(only(posted, COMMAND_AUCTION_BID).empty());
    EXPECT_EQ(chats(posted), std::vector<std::string>{line(AICHAT_AuctionWantsTrackCantBid)});
}

// Bob is both the seller and bankrupt. Bankruptcy is the reason recorded, yet the wish for the
// segment that would be spoken otherwise is held back because he is selling it.
TEST_F(AuctionAIGame, ABankruptSellerSaysNothingOfTheSegment)
{
    segment = lay(
        bob->GetPlayerId(), 2, 2,
        {cell(DIRECTION_SOUTH_EAST), cell(DIRECTION_EAST), cell(DIRECTION_EAST), cell(DIRECTION_NORTH_EAST)},
        kSegmentPrebuilt);
    ASSERT_NE(segment, nullptr);
    setInterest(0, bob, 9);
    bob->m_bInBankruptcy = true;
    ASSERT_NE(startAuction(bob), nullptr);
    setInvolved(ann, false);
    EXPECT_EQ(ai->m_iCantBidReason, AUCTION_OUT_OR_BANKRUPT);
    EXPECT_EQ(ai->m_iAuctionSeller, bob->GetPlayerId());
    speakNext();
    const std::vector<PostedRequest> posted = turnAfter(250);
    EXPECT_TRUE(only(posted, COMMAND_AUCTION_BID).empty());
    EXPECT_TRUE(chats(posted).empty());
}

// ---- Results ----

// The whole auction through the engine: Bob's opening bid wins, the results and the end reach him.
TEST_F(AuctionAIGame, TheAIsOpeningBidWinsTheRealAuction)
{
    setInterest(0, bob, 9);
    giveBob(kCash);
    Auction* auction = startAuction();
    ASSERT_NE(auction, nullptr);
    setInvolved(ann, false);
    TakeRequests();
    // Does the turn by hand instead of through turnAfter(), so that the bid stays in the queue and
    // the next pump carries it to the engine.
    clock.ms = ai->m_iLastBidTime + 250;
    clock.seconds += 30;
    ai->doit();
    pump();
    ASSERT_EQ(auction->GetHighBidder(), bob->GetPlayerId());
    ASSERT_EQ(ai->m_iHighBidder, bob->GetPlayerId());
    speakNext();
    std::vector<std::string> said;
    // The bound of 60 seconds ends the loop if the end of the auction does not reach the AI; the
    // flag checked after it then fails the test.
    for (int s = 0; s < 60 && ai->m_bAuctionActive; ++s)
    {
        ++clock.seconds;
        // The second, the vote and the state change; what the AI says is taken before the
        // engine drains it, the engine's own requests are left to it.
        for (int pass = 0; pass < 3; ++pass)
        {
            pump();
            // The other requests are collected first and pushed back after the queue is empty.
            // Pushing them back inside the loop would make it pop them again without end. Their
            // order is kept.
            std::vector<CPacket*> others;
            while (CPacket* p = GetApp().GetRequestQueue().Pop())
            {
                if (p->GetType() != COMMAND_AI_CHAT)
                {
                    others.push_back(p);
                    continue;
                }
                said.emplace_back((const char*)p->GetPayload());
                delete p;
            }
            for (CPacket* p : others)
                GetApp().GetRequestQueue().Push(p);
        }
    }
    EXPECT_FALSE(ai->m_bAuctionActive);
    EXPECT_EQ(segment->GetOwner(), bob->GetPlayerId());
    EXPECT_EQ(said, std::vector<std::string>{line(AICHAT_AuctionWinsWithOpeningBid)});
}

// An auction of anything but track is not bid on, whatever the last auction left behind.
TEST_F(AuctionAIGame, AnAuctionOfAnotherAssetIsNotBidOn)
{
    setInterest(0, bob, 9);
    giveBob(kCash);
    ASSERT_NE(startAuction(), nullptr);
    setInvolved(ann, false);
    ASSERT_EQ(ai->m_iAuctionSegment, segment->GetId());
    std::vector<uint8_t> asset = auctionRecord(segment->GetId(), -1, -1, 2, 0);
    // Any segment number in such a record is not a track segment, so the AI must set its own to
    // -1. Keeping the old one would let it bid on this auction with the interest from the last.
    PutLE32(asset.data() + 1, 3);
    ai->ProcessUpdate(MakeUpdate(UPDATE_AUCTION_START, kPlayerNone, asset).get());
    EXPECT_TRUE(ai->m_bAuctionActive);
    EXPECT_EQ(ai->m_iAuctionSegment, -1);
    EXPECT_TRUE(turnAfter(5000).empty());
}

// Sets the AI's view of the auction by hand, so each case changes one condition at a time. A win
// for 1,300,000 is cheap from an interest of 6,500,000, five times the price, and not at
// 6,499,999. A loss is expensive from 6,000,000, five times the opening bid, and is mentioned only
// if Bob could have paid the opening bid.
TEST_F(AuctionAIGame, TheResultLinesWithTheirConditions)
{
    constexpr int kNobody = -1, kBob = 1, kDan = 3;
    struct Case
    {
        const char* name;
        int high; // the high bidder as the AI heard of it
        int64_t price, actual;
        int seller;
        bool othersMayBid;
        int chat;
    };
    const Case cases[] = {
        {"won at the opening bid", kBob, kFirstBid, kFirstBid, 2, true, AICHAT_AuctionWinsWithOpeningBid},
        {"won at the opening bid alone", kBob, kFirstBid, kCash, 2, false, -1},
        {"won at a fifth", kBob, 1300000, 6500000, 2, true, AICHAT_AuctionWinsCheapTrack},
        {"won at more than a fifth", kBob, 1300000, 6499999, 2, true, -1},
        {"won cheaply alone", kBob, 1300000, kCash, 2, false, -1},
        {"lost at five times", kDan, 6000000, kFirstBid, 2, true, AICHAT_AuctionLosesExpensiveTrack},
        {"lost below five times", kDan, 5999999, kFirstBid, 2, true, -1},
        {"lost with less than the opening bid", kDan, 6000000, kFirstBid - 1, 2, true, -1},
        {"its own track unsold", kNobody, 0, 0, kBob, true, AICHAT_AuctionOwnTrackFailsToSell},
        {"another's track unsold", kNobody, 0, 0, 2, true, -1},
    };
    ASSERT_NE(startAuction(), nullptr);
    TakeRequests();
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Bankruptcy takes Ann, Dan and Eve out of the possible bidders. It is set both ways in
        // each case, since the companies are shared by the whole table.
        for (CPlayer* other : {ann, dan, eve})
            other->m_bInBankruptcy = !c.othersMayBid;
        ai->m_iHighBidder = (int16_t)c.high;
        ai->m_rAuctionInterestActual[kBob] = c.actual;
        ai->m_iAuctionSeller = (int16_t)c.seller;
        speakNext();
        ai->ProcessUpdate(
            MakeUpdate(UPDATE_AUCTION_RESULTS, kPlayerNone,
                       auctionRecord(segment->GetId(), (int16_t)c.high, kNobody, (int16_t)c.seller, c.price))
                .get());
        const std::vector<std::string> said = chats(TakeRequests());
        if (c.chat < 0)
            EXPECT_TRUE(said.empty());
        else
            EXPECT_EQ(said, std::vector<std::string>{line(c.chat)});
    }
    // The records above name nobody as outbid, so none of the results may have changed an
    // attitude.
    for (int k = 0; k < kPlayerSlotCount; ++k)
        EXPECT_EQ(ai->m_cAttitude[k], 0);
}

// The winner beat Bob, or beat a company Bob wanted to beat.
TEST_F(AuctionAIGame, TheWinnerIsJudgedByWhomItOutbid)
{
    constexpr int kBob = 1, kDan = 3, kEve = 4;
    struct Case
    {
        const char* name;
        int winner, outbid;
        bool ownDesired, eveDesired;
        int attitude; // toward the winner
    };
    const Case cases[] = {
        {"beat us to a segment we wanted", kDan, kBob, true, false, -5},
        {"beat us to a segment we did not much want", kDan, kBob, false, true, 0},
        {"beat a company we wanted to stop", kDan, kEve, false, true, 6},
        {"beat a company we did not mind", kDan, kEve, true, false, 0},
        {"outbid nobody", kDan, -1, true, true, 0},
        {"we won", kBob, kEve, true, true, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Attitudes add up over results, so each case starts from zero to show the change of its
        // own record.
        for (int k = 0; k < kPlayerSlotCount; ++k)
            ai->m_cAttitude[k] = 0;
        ai->m_rfAuctionDesired[kBob] = c.ownDesired;
        ai->m_rfAuctionDesired[kEve] = c.eveDesired;
        ai->ProcessUpdate(
            MakeUpdate(UPDATE_AUCTION_RESULTS, kPlayerNone,
                       auctionRecord(segment->GetId(), (int16_t)c.winner, (int16_t)c.outbid, 2, kFirstBid))
                .get());
        EXPECT_EQ(ai->m_cAttitude[c.winner], c.attitude);
    }
}

// ---- Bad records ----

TEST_F(AuctionAIGame, AShortOrInconsistentRecordIsLoggedAndChangesNothing)
{
    // One byte short of the 49 that a start record needs.
    std::vector<uint8_t> start = auctionRecord(segment->GetId(), -1, -1, 2, 0);
    start.pop_back();
    std::vector<uint8_t> bid(22, 0);
    PutLE16(bid.data(), 3);
    PutLE64(bid.data() + 6, (uint64_t)kFirstBid);
    // The amount takes the bytes 6 to 13, so 13 bytes cut off its last one.
    std::vector<uint8_t> shortBid(bid.begin(), bid.begin() + 13);
    std::vector<uint8_t> strangeBidder = bid;
    // The first id beyond the slots; taken as an index it would lie just outside the arrays kept
    // per company.
    PutLE16(strangeBidder.data(), (uint16_t)kPlayerSlotCount);
    std::vector<uint8_t> results = auctionRecord(segment->GetId(), 3, 1, 1, kFirstBid);
    std::vector<uint8_t> shortResults(results.begin(), results.begin() + 44);
    std::vector<uint8_t> strangeOutbid = results;
    PutLE16(strangeOutbid.data() + 33, 200);
    struct Case
    {
        const char* name;
        int id;
        std::vector<uint8_t> payload;
    };
    const Case cases[] = {
        {"start of 48 bytes", UPDATE_AUCTION_START, start},
        {"start without a payload", UPDATE_AUCTION_START, {}},
        {"bid of 13 bytes", UPDATE_AUCTION_BID, shortBid},
        {"bid of a bidder beyond the companies", UPDATE_AUCTION_BID, strangeBidder},
        {"results of 44 bytes", UPDATE_AUCTION_RESULTS, shortResults},
        {"results outbidding a company beyond the slots", UPDATE_AUCTION_RESULTS, strangeOutbid},
    };
    // Prepares a state in which the results would show if they were accepted: Dan beat Bob to a
    // segment he wanted, which would lower the attitude toward Dan from 0 to -5.
    ai->m_rfAuctionDesired[1] = true;
    ai->m_iHighBidder = -1;
    ai->m_iAuctionSegment = segment->GetId();
    ai->m_iAuctionSeller = 1;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        log->clear();
        speakNext();
        ai->ProcessUpdate(MakeUpdate(c.id, kPlayerNone, c.payload).get());
        EXPECT_TRUE(log->contains("AI 1 ignores a bad auction")) << c.name;
        EXPECT_FALSE(ai->m_bAuctionActive);
        EXPECT_EQ(ai->m_iHighBidder, -1);
        // No start has been heard in this test, so the bid fields still have their initial zeros,
        // and any other value would come from a rejected record.
        EXPECT_EQ(ai->m_iNextBid, 0);
        EXPECT_EQ(ai->m_iLastBidTime, 0u);
        EXPECT_EQ(ai->m_cAttitude[3], 0);
        EXPECT_EQ(projects[0]->m_iRatedSegment, -1);
        EXPECT_TRUE(TakeRequests().empty());
    }
}

// ---- Failures ----

class FailingMsClock : public HandClock
{
public:
    FailingMsClock() : HandClock(5000) {}
    // Stands in for a failure in the middle of the bidding step, which reads the milliseconds to
    // measure its delay.
    uint32_t SystemMs() override
    {
        if (fail) throw std::runtime_error("no clock");
        return HandClock::SystemMs();
    }
    bool fail = false;
};

// The failure must leave a full picture of the auction in the log, go on to the caller and give
// the event lock back, or the engine would wait for it for ever.
TEST_F(AuctionAIGame, AFailureInTheBiddingStepIsReportedAndPassedOnWithTheLockReleased)
{
    setInterest(0, bob, 9);
    setInterest(1, bob, 9);
    bob->SetCash(kCash);
    setLoanRate(bob, 11);
    ASSERT_NE(startAuction(), nullptr);
    // Created after the fixture's clock, it takes that clock's place for the rest of the test, so
    // the next reading of the milliseconds throws.
    FailingMsClock failing;
    failing.fail = true;
    log->clear();
    EXPECT_THROW(ai->doit(), std::runtime_error);
    const std::vector<std::string> expected = {
        "Caught exception in AI auction processing",
        "\tm_iHighBidder = -1",
        "\tm_iFirstBid = 1200000",
        "\tm_iAuctionSegment = 0",
        "\tm_iCantBidReason = 0",
        "\tm_iLastBidTime = 50000",
        "\tm_iNextBid = 1200000",
        "\t m_rAuctionInterest[1] = 72000000",
        "\t m_rAuctionInterestActual[1] = 10000000",
        "\t m_rAuctionInvolved[1] = 1",
        "\t m_rfAuctionDesired[1] = 1",
        "\t m_rfAuctionDesired[" + std::to_string(kPlayerSlotCount - 1) + "] = 0",
    };
    for (const std::string& text : expected)
        EXPECT_TRUE(log->contains(text)) << text;
    int errors = 0;
    for (const CapturedLine& l : log->lines())
        if (l.level == LOG_ERROR) ++errors;
    // The heading and the six single values make 7 lines; interest, capped interest, involvement
    // and desire add one line per company slot each.
    EXPECT_EQ(errors, 7 + 4 * kPlayerSlotCount);
    bool locked = false;
    // Tried from a second thread, because a lock that its holder may take again would also succeed
    // on this one and hide that it was still held. The join comes before the result is read.
    std::thread other(
        [&]
        {
            locked = GetGame().GetEventLock().try_lock();
            if (locked) GetGame().GetEventLock().unlock();
        });
    other.join();
    EXPECT_TRUE(locked);
}

} // namespace
