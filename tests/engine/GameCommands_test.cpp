// The game step's own commands on the small grass map, each posted through the request builders
// (or as raw bytes where a message is forged or cut short) and run by the real engine step: trains
// bought, assigned, pooled and scrapped; refusals that book nothing; loans only on the terms of a
// real offer; railroad names announced; the default settings and the computer opponents' saved
// state; the clock holds; and abandoned track taking with it what it cuts off at one city.
#include "engine/GameCommands.h"

#include "app/shell/VaspApp.h"
#include "companies/Economy.h"
#include "engine/ActionQueue.h"
#include "engine/EngineThread.h"
#include "engine/GameOptions.h"
#include "engine/TickerList.h"
#include "lib/ByteOrder.h"
#include "lib/MessageIds.h"
#include "lib/StringTable.h"
#include "tests/support/AppQueues.h"
#include "tests/world/TrackFixture.h"
#include "world/City.h"
#include "world/LocoTable.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

using namespace track_test;

namespace
{

// Both companies start every test with this cash, so a changed balance can be checked as kCash
// plus or minus the booked amounts.
constexpr int64_t kCash = 10000000;
// What one locomotive costs once SetUp has set the options: a multiplier of 1000 times a price of
// 10000 percent gives 100000.
constexpr int64_t kLocoPrice = 100000;
constexpr int64_t kLocoTradeIn = 40000; // 40 percent
constexpr int kPlanet = 0;
constexpr int kFreight = 1;
constexpr int kNobody = 6; // no company has this id
// The update type counted after track is abandoned; one arrives for each segment that goes.
constexpr int kTrackRemoved = 611;

// An update as the players get it.
struct Update
{
    int id;
    // The extra word of the packet header. The updates for assigned and pooled trains carry their
    // result here, not in the payload.
    uint16_t extra;
    std::vector<uint8_t> payload;
    // Reads the payload as little-endian 32-bit words counted from its start, so word(2) is bytes
    // 8 to 11. There is no bounds check: the caller must know that the payload is long enough.
    int32_t word(int index) const { return (int32_t)GetLE32(payload.data() + 4 * index); }
};

// Replaces the whole string table with the two ticker templates these tests need, so the announced
// texts can be compared word for word. PLAYER, RRNAME and CITY are the places the game fills in.
// Any other string a new test wants must be added here.
void loadStrings()
{
    TempDir dir;
    WriteWholeFile(dir.file("strings.tbl"), "TickerNameNew = PLAYER founds RRNAME in CITY.\n"
                                            "TickerNameChanged = PLAYER renames the railroad to RRNAME.\n");
    ScopedCaptureLogger quiet;
    theStringTable.Clear();
    theStringTable.LoadStringTable(dir.file("strings.tbl").c_str());
}

class GameCommands : public TrackGame
{
protected:
    // Builds the same world for each test: six cities, a running single-player session and two
    // companies with equal cash. The steps go from the general to the particular, because the
    // reset and the base SetUp() must be done before cities, options and players are put in place.
    void SetUp() override
    {
        GetGame().Reset(true);
        TrackGame::SetUp();
        // Another test of the engine may have put its own handler in place of ours.
        Engine_InstallGameCommands();
        loadStrings();
        using city_test::simpleCity;
        // The cities stand three cells apart, so steps(direction, 3) leads exactly from one to the
        // next: east from AAA at (1,1) ends at (4,1), which is BBB, and south-east from CCC at
        // (7,1) ends at (10,4), which is FFF.
        readCities(city_test::cityFile({simpleCity("AAA", 1, 1), simpleCity("BBB", 4, 1),
                                        simpleCity("CCC", 7, 1), simpleCity("DDD", 10, 1),
                                        simpleCity("EEE", 7, 4), simpleCity("FFF", 10, 4)}));
        GetGame().m_iSessionKind = SESSION_SINGLE;
        GetGame().m_iEngineState = ENGINE_RUNNING;
        GetGame().m_iLocalPlayer = 0;
        CEngineOptions& options = GetGame().GetEngineOptions();
        options.nLocoCostMultiplier = 1000;
        options.nLocoScrapValue = 40;
        // The price is a percentage of the multiplier: 100000 / 10 = 10000 percent of 1000 is
        // kLocoPrice again. Changing either number alone breaks the cash sums below.
        GetGame().GetLocoType(kPlanet)->m_iPricePercent = (int32_t)(kLocoPrice / 10);
        // The order of the two calls matters: the tests address Ann as company 0, the local
        // player, and Bob as company 1.
        ann = addPlayer("Ann");
        bob = addPlayer("Bob");
        ann->SetCash(kCash);
        bob->SetCash(kCash);
        GetEconomy().Reset(nullptr);
        // The loan list is emptied by its own call besides the game's Reset(), here and in
        // TearDown(), so no loan of an earlier test is counted in this one.
        GetGame().GetLoanList().RemoveAll();
        log->setCategoryCount(LOGCAT_COUNT);
        // The clock test looks for lines logged at info level, so this category has to be defined
        // with that level.
        log->defineCategory(LOGCAT_Clock, "Clock", LOG_INFO);
        // Setting up may itself post packets and log lines. Both are thrown away, because the
        // tests compare the list of updates exactly.
        drainAll();
        log->clear();
    }
    // The game, its loans and the queues are global and outlive the test, so they are put back to
    // an idle state before the base class takes down its own part.
    void TearDown() override
    {
        GetGame().Reset(true);
        GetGame().GetLoanList().RemoveAll();
        GetGame().m_iEngineState = ENGINE_NO_SESSION;
        drainAll();
        TrackGame::TearDown();
    }

    static void drainAll() { DrainAppQueues(); }
    // One pass of the engine at a network-tick boundary: the requests become actions and run.
    static void pump()
    {
        // With the target tick equal to the ticks already executed there is no tick left to run.
        // The step handles the waiting actions without game time passing, so no daily cost or
        // interest can blur the sums.
        GetGame().m_iRunUntilTick = GetGame().m_iTicksExecuted.load();
        // Draining must come first: it turns the posted requests into the actions that the game
        // step then runs.
        Engine_DrainRequests();
        Engine_RunGameStep();
    }
    static CActionQueue& requests() { return GetApp().GetRequestQueue(); }
    // A request of raw payload bytes, as a forged or damaged message arrives.
    static void postRaw(int id, int player, const std::vector<uint8_t>& payload)
    {
        // A failed ASSERT leaves this helper only, not the test that called it; the test goes on
        // with the failure recorded.
        ASSERT_TRUE(requests().PostNew(payload.data(), (int)payload.size(), id, player, 0));
    }
    // Takes everything off the players' queue and returns it in order of arrival. It consumes what
    // it reads, so a test that looks at the updates twice must keep the returned list.
    static std::vector<Update> updates()
    {
        std::vector<Update> out;
        while (CPacket* p = GetApp().GetUIUpdateQueue().Pop())
        {
            // The payload is copied before the packet is deleted two lines on; the popped packet
            // belongs to the caller.
            out.push_back({p->GetType(), p->GetHeader().extra,
                           std::vector<uint8_t>(p->GetPayload(), p->GetPayload() + p->GetPayloadSize())});
            delete p;
        }
        // The computer opponents' queue is emptied as well but not returned, so its packets do not
        // pile up from one pump() to the next.
        while (CPacket* p = GetApp().GetAIQueue().Pop())
            delete p;
        return out;
    }
    // For steps that may post other updates besides the one of interest, where comparing the full
    // list of ids would be too strict.
    static std::vector<Update> only(const std::vector<Update>& all, int id)
    {
        std::vector<Update> out;
        for (const Update& u : all)
            if (u.id == id) out.push_back(u);
        return out;
    }
    // Reduces the updates to their types, so one comparison checks which came, how many and in
    // what order.
    static std::vector<int> ids(const std::vector<Update>& all)
    {
        std::vector<int> out;
        for (const Update& u : all)
            out.push_back(u.id);
        return out;
    }
    // A segment of the owner along the cells from (x, y) whose land cost the amount.
    static CTrackSegment* layBought(int owner, int x, int y, const std::vector<uint16_t>& cells, int32_t land,
                                    uint32_t flags = 0)
    {
        // Walks the cells to find where the segment ends. Each step reads and writes the same pair
        // of coordinates and takes the direction from the low byte of the cell: three steps east
        // from (1,1) give (4,1).
        int ex = x, ey = y;
        for (uint16_t c : cells)
            GetNeighbourCell(ex, ey, ex, ey, c & 0xFF);
        TrackCostTotals totals;
        // Only the land cost is set, since it is the amount that the refund for abandoned track is
        // worked out from.
        totals.rightOfWay = land;
        return segments().CreateSegment(owner, x, y, ex, ey, totals, (int)cells.size(), cells.data(), "test",
                                        flags, 0);
    }
    static std::vector<uint16_t> steps(int direction, int count)
    {
        return std::vector<uint16_t>((size_t)count, cell(direction));
    }

    CPlayer* ann = nullptr;
    CPlayer* bob = nullptr;
};

TEST_F(GameCommands, TrainsAreBoughtAssignedPooledAndScrapped)
{
    // A prebuilt segment from AAA to BBB, because trains need a finished line of the company's own
    // to run on.
    CTrackSegment* line = layBought(0, 1, 1, steps(DIRECTION_EAST, 3), 0, kSegmentPrebuilt);
    ASSERT_NE(line, nullptr);
    // Laying the track may have posted updates, and the check after the purchase expects exactly
    // one.
    drainAll();

    ASSERT_EQ(requests().BuyTrains(kPlanet, 3, 0), 1);
    pump();
    // Three at 100000 each leave 9700000 of the 10000000.
    EXPECT_EQ(ann->GetCash(), kCash - 3 * kLocoPrice);
    // The pool holds idle trains, while the owned count also includes those on the track. Right
    // after buying the two agree.
    EXPECT_EQ(ann->GetPoolCount(kPlanet), 3);
    EXPECT_EQ(ann->GetOwnedCount(kPlanet), 3);
    std::vector<Update> got = updates();
    ASSERT_EQ(ids(got), std::vector<int>{UPDATE_TRAIN_PURCHASED});
    EXPECT_EQ(got[0].word(0), kPlanet);
    EXPECT_EQ(got[0].word(1), 3);

    // The last argument is the flag to buy what is missing. It is 0 here, so the two trains come
    // out of the pool of three and leave one.
    ASSERT_EQ(requests().AssignTrains(line->GetId(), kPlanet, 2, kFreight, 0, 0), 1);
    pump();
    EXPECT_EQ(line->GetLocoCount(kFreight), 2);
    EXPECT_EQ(ann->GetPoolCount(kPlanet), 1);
    got = updates();
    ASSERT_EQ(ids(got), std::vector<int>{UPDATE_TRAIN_ASSIGNED});
    EXPECT_EQ(got[0].extra, PLAYER_OK);
    EXPECT_EQ(got[0].word(0), line->GetId());

    // With the flag, what the pool lacks is bought on the way.
    ASSERT_EQ(requests().AssignTrains(line->GetId(), kPlanet, 3, kFreight, 0, 1), 1);
    pump();
    // Two trains were on the line and three join them. The pool had one, so two more were bought,
    // and five have been paid for in all.
    EXPECT_EQ(line->GetLocoCount(kFreight), 5);
    EXPECT_EQ(ann->GetPoolCount(kPlanet), 0);
    EXPECT_EQ(ann->GetCash(), kCash - 5 * kLocoPrice);
    // Only the last update is looked at, since the purchase made on the way may post one of its
    // own before it.
    EXPECT_EQ(updates().back().extra, PLAYER_OK);

    ASSERT_EQ(requests().PoolTrains(line->GetId(), kPlanet, 4, kFreight, 0), 1);
    pump();
    EXPECT_EQ(line->GetLocoCount(kFreight), 1);
    EXPECT_EQ(ann->GetPoolCount(kPlanet), 4);
    got = updates();
    ASSERT_EQ(ids(got), std::vector<int>{UPDATE_TRAIN_POOLED});
    EXPECT_EQ(got[0].extra, PLAYER_OK);

    // Scrapping takes trains from the pool, which holds four: one stays there and one runs on the
    // line, so two are still owned.
    ASSERT_EQ(requests().ScrapTrains(kPlanet, 3, 0), 1);
    pump();
    EXPECT_EQ(ann->GetPoolCount(kPlanet), 1);
    EXPECT_EQ(ann->GetOwnedCount(kPlanet), 2);
    // 10000000 less 500000 for five trains, plus 3 x 40000 for the scrapped ones, makes 9620000.
    EXPECT_EQ(ann->GetCash(), kCash - 5 * kLocoPrice + 3 * kLocoTradeIn);
    EXPECT_EQ(ids(updates()), std::vector<int>{UPDATE_TRAIN_SCRAPPED});
    EXPECT_TRUE(errorLines().empty());
}

// Runs a table of requests that must each be turned down, against one fixed starting state. As no
// case may change that state, the same checks follow each one and the cases can stand in any
// order.
TEST_F(GameCommands, RefusedRequestsBookNothing)
{
    CTrackSegment* mine = layBought(0, 1, 1, steps(DIRECTION_EAST, 3), 0, kSegmentPrebuilt);
    CTrackSegment* bobs = layBought(1, 4, 1, steps(DIRECTION_EAST, 3), 0, kSegmentPrebuilt);
    ASSERT_TRUE(mine && bobs);
    // Two trains are given to Ann without payment, which is why the checks after each case still
    // expect the full kCash. One then goes onto her line, leaving one in the pool.
    ASSERT_EQ(ann->BuyOrScrapTrains(true, kPlanet, 2, true), PLAYER_OK);
    ASSERT_EQ(ann->AssignOrPoolTrains(true, mine->GetId(), kPlanet, 1, kFreight, false, true), PLAYER_OK);
    int64_t limit = 0;
    int32_t rate = 0;
    // The limit is asked for rather than written down, so the case that borrows one more than it
    // stays just above the edge.
    ASSERT_TRUE(ann->GetLoanTerms(limit, rate, 0));
    const int32_t mineId = mine->GetId(), bobsId = bobs->GetId();
    // The payload is the segment id as a little-endian word. Only its low byte is filled in, which
    // holds while ids stay below 256.
    const std::vector<uint8_t> segmentOnly = {(uint8_t)bobsId, 0, 0, 0};

    struct Case
    {
        const char* what;
        std::function<void()> post;
        // The complete list of updates expected, in order. Empty means the request is dropped
        // without an answer.
        std::vector<int> updates;
        int result; // the extra word of a train update, the result word of a loan update
        // Text that must appear in the log; null means the log is not checked for this case.
        const char* logLine;
    };
    // Kept in a named string because the table below stores just a pointer into it, which must
    // stay valid through the loop.
    const std::string foreign = "Engine_DoCmd_AbandonTrack found that track " + std::to_string(bobsId) +
                                " (BBB_city - CCC_city) is owned by player 1, not 0";
    // Two kinds of refusal are mixed here: requests that cannot be read or name no company are
    // mostly just logged, while well-formed ones that cannot be met are answered. Buying 103
    // trains would cost 10300000, which is 300000 more than the cash in hand.
    const Case cases[] = {
        {"buy for a company that does not exist",
         [] { requests().BuyTrains(kPlanet, 1, kNobody); },
         {},
         0,
         "Engine_DoCmd_BuyOrScrapTrains: player=6"},
        {"buy none", [] { requests().BuyTrains(kPlanet, 0, 0); }, {UPDATE_TRAIN_PURCHASED}, 0, nullptr},
        {"buy a negative count",
         [] { requests().BuyTrains(kPlanet, -4, 0); },
         {UPDATE_TRAIN_PURCHASED},
         0,
         nullptr},
        {"buy beyond the cash and the credit line",
         [] { requests().BuyTrains(kPlanet, 103, 0); },
         {UPDATE_TRAIN_PURCHASED},
         0,
         nullptr},
        {"buy a type that does not exist",
         [] { requests().BuyTrains(7, 1, 0); },
         {UPDATE_TRAIN_PURCHASED},
         0,
         nullptr},
        {"scrap a negative count",
         [] { requests().ScrapTrains(kPlanet, -1, 0); },
         {UPDATE_TRAIN_SCRAPPED},
         0,
         nullptr},
        {"buy, cut short",
         [] {
             // Seven bytes are one short of two 32-bit words, the nearest miss for a message with
             // a type and a count.
             postRaw(COMMAND_BUY_TRAINS, 0, {0, 0, 0, 0, 1, 0, 0});
         },
         {},
         0,
         "Engine_DoCmd_BuyOrScrapTrains: payload of 7 bytes is too short"},
        {"assign onto another company's track",
         [=] { requests().AssignTrains(bobsId, kPlanet, 1, kFreight, 0, 0); },
         {UPDATE_TRAIN_ASSIGNED},
         PLAYER_NO_SEGMENT,
         nullptr},
        {"assign more than the pool holds",
         [=] { requests().AssignTrains(mineId, kPlanet, 2, kFreight, 0, 0); },
         {UPDATE_TRAIN_ASSIGNED},
         PLAYER_NOT_ENOUGH_IDLE,
         nullptr},
        {"assign a negative count",
         [=] { requests().AssignTrains(mineId, kPlanet, -1, kFreight, 0, 1); },
         {UPDATE_TRAIN_ASSIGNED},
         PLAYER_BAD_COUNT,
         nullptr},
        {"pool more than the slot holds",
         [=] { requests().PoolTrains(mineId, kPlanet, 2, kFreight, 0); },
         {UPDATE_TRAIN_POOLED},
         SEGMENT_NOTHING_TO_DO,
         nullptr},
        {"pool from another company's track",
         [=] { requests().PoolTrains(bobsId, kPlanet, 1, kFreight, 0); },
         {UPDATE_TRAIN_POOLED},
         PLAYER_NO_SEGMENT,
         nullptr},
        {"assign, cut short",
         [] { postRaw(COMMAND_ASSIGN_TRAINS, 0, std::vector<uint8_t>(14, 0)); },
         {},
         0,
         "Engine_DoCmd_AssignOrPoolTrains: payload of 14 bytes is too short"},
        {"upgrade for a company that does not exist",
         [=] { requests().UpgradeTrains(kPlanet, kPlanet, mineId, kFreight, 1, kNobody); },
         {},
         0,
         "Engine_DoCmd_UpgradeTrains: player=6"},
        {"abandon another company's track",
         [=] { postRaw(COMMAND_ABANDON_TRACK, 0, segmentOnly); },
         {},
         0,
         foreign.c_str()},
        {"abandon track that does not exist",
         [] {
             // No segment laid in this test has this id.
             postRaw(COMMAND_ABANDON_TRACK, 0, {99, 0, 0, 0});
         },
         {},
         0,
         "Engine_DoCmd_AbandonTrack found that track 99 is no longer a valid segment"},
        {"abandon, cut short",
         [] {
             postRaw(COMMAND_ABANDON_TRACK, 0, {0, 0});
         },
         {},
         0,
         "Engine_DoCmd_AbandonTrack: payload of 2 bytes is too short"},
        {"a loan that matches no offer",
         [] { requests().LoanAdd(300000, 5, 10, 7, 0); },
         {UPDATE_LOAN_ADDED},
         LOAN_NOT_FOUND,
         nullptr},
        {"a loan of another kind of the bank's",
         [] { requests().LoanAdd(300000, 5, 10, -4, 0); },
         {UPDATE_LOAN_ADDED},
         LOAN_NOT_FOUND,
         nullptr},
        {"a loan above the borrowing limit",
         [=] { requests().LoanAdd(limit + 1, 5, 10, -1, 0); },
         {UPDATE_LOAN_ADDED},
         PLAYER_BAD_COUNT,
         nullptr},
        {"a loan of nothing",
         [] { requests().LoanAdd(0, 5, 10, -2, 0); },
         {UPDATE_LOAN_ADDED},
         PLAYER_BAD_COUNT,
         nullptr},
        {"a negative loan",
         [] { requests().LoanAdd(-500000, 5, 10, -3, 0); },
         {UPDATE_LOAN_ADDED},
         PLAYER_BAD_COUNT,
         nullptr},
        {"a loan for a company that does not exist",
         [] { requests().LoanAdd(300000, 5, 10, -1, kNobody); },
         {UPDATE_LOAN_ADDED},
         0,
         "Engine_DoCmd_LoanAdd: player=6"},
        {"a loan, cut short",
         [] { postRaw(COMMAND_LOAN_ADD, 0, std::vector<uint8_t>(20, 0)); },
         {},
         0,
         "Engine_DoCmd_LoanAdd: payload of 20 bytes is too short"},
        {"repay for a company that does not exist",
         [] { requests().LoanPay(COMMAND_LOAN_PAY, 0, kNobody); },
         {},
         0,
         "Engine_DoCmd_LoanPay: player=6"},
        {"a default locomotive of class 2", [] { requests().SetDefaultLoco(2, kPlanet, 0); }, {}, 0, nullptr},
        {"a default locomotive of class -1",
         [] { requests().SetDefaultLoco(-1, kPlanet, 0); },
         {},
         0,
         nullptr},
        {"a railroad name, cut short",
         [] { postRaw(COMMAND_NAME_RAILROAD, 0, std::vector<uint8_t>(100, 'A')); },
         {},
         0,
         "Engine_DoCmd_NameRailroad: payload of 100 bytes is too short"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Cleared for each case, so a matching line can only come from the request about to be
        // posted.
        log->clear();
        c.post();
        pump();
        const std::vector<Update> got = updates();
        EXPECT_EQ(ids(got), c.updates);
        // The result is compared just for the updates that carry one in the header; for the
        // purchase and scrap updates the table's 0 is a filler.
        if (!got.empty() && (got[0].id == UPDATE_TRAIN_ASSIGNED || got[0].id == UPDATE_TRAIN_POOLED))
        {
            EXPECT_EQ(got[0].extra, c.result);
        }
        if (!got.empty() && got[0].id == UPDATE_LOAN_ADDED)
        {
            // The loan update starts with a 64-bit amount, which fills words 0 and 1. Rate, term
            // and loan id follow, so the result is word 5.
            EXPECT_EQ(got[0].word(5), c.result);
        }
        if (c.logLine)
        {
            EXPECT_TRUE(log->contains(c.logLine));
        }
        // From here on the starting state is checked again in full: the cash, one train in the
        // pool, two owned, one on the line, no loan, no default locomotive and no name.
        EXPECT_EQ(ann->GetCash(), kCash);
        EXPECT_EQ(ann->GetPoolCount(kPlanet), 1);
        EXPECT_EQ(ann->GetOwnedCount(kPlanet), 2);
        EXPECT_EQ(mine->GetLocoCount(kFreight), 1);
        EXPECT_EQ(ann->GetLoanCount(), 0);
        // -1 means that no default was chosen for the class, so neither of the two odd classes may
        // have spilled into a real one.
        EXPECT_EQ(ann->GetDefaultLoco(0), -1);
        EXPECT_EQ(ann->GetDefaultLoco(1), -1);
        EXPECT_TRUE(ann->GetRailroadName().empty());
        // Compares pointers, so a segment removed and laid again under the same id would not pass.
        EXPECT_EQ(segments().GetSegment(bobsId), bobs);
        EXPECT_EQ(segments().GetSegment(mineId), mine);
    }
}

TEST_F(GameCommands, ALoanIsBookedOnTheTermsOfTheOfferItNames)
{
    LoanInfo offer;
    ASSERT_EQ(GetGame().GetLoanOffer(0, offer, -1), 0);
    // The offer must cover what is borrowed below, or the request would fail for the wrong reason.
    ASSERT_GE(offer.amount, 300000);
    // The request's own rate and term are not the offer's: the offer's are booked.
    ASSERT_EQ(requests().LoanAdd(300000, 1, 30, -1, 0), 1);
    pump();
    ASSERT_EQ(ann->GetLoanCount(), 1);
    EXPECT_EQ(ann->GetCash(), kCash + 300000);
    // Room for two although one is expected, so an extra loan would show in the returned count.
    LoanInfo loans[2];
    ASSERT_EQ(ann->GetLoanInfos(loans, 2), 1);
    EXPECT_EQ(loans[0].amount, 300000);
    EXPECT_EQ(loans[0].term, 5);
    EXPECT_EQ(loans[0].rate, offer.rate);
    std::vector<Update> got = updates();
    ASSERT_EQ(ids(got), std::vector<int>{UPDATE_LOAN_ADDED});
    EXPECT_EQ((int64_t)GetLE64(got[0].payload.data()), 300000);
    EXPECT_EQ(got[0].word(2), offer.rate);
    EXPECT_EQ(got[0].word(3), 5);
    // The player needs this id to repay; the request further down names the loan by it.
    EXPECT_EQ(got[0].word(4), loans[0].loanId);
    EXPECT_EQ(got[0].word(5), 0);

    ASSERT_EQ(requests().LoanPay(COMMAND_LOAN_PAY, loans[0].loanId, 0), 1);
    pump();
    EXPECT_EQ(ann->GetLoanCount(), 0);
    // The balance is back at the start to the unit: no tick ran between the two requests, so no
    // interest was charged.
    EXPECT_EQ(ann->GetCash(), kCash);
    got = only(updates(), kUpdateLoanRepaid);
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].word(0), loans[0].loanId);
    EXPECT_EQ(got[0].word(1), PLAYER_OK);
}

TEST_F(GameCommands, TheFirstRailroadNameIsAnnouncedWithItsHomeCityAndLaterOnesAsAChange)
{
    // Only Ann gets a home city. Bob keeps the value for none, which the announcement must turn
    // into words and pass on as kNoHQCity.
    ann->m_iHQCity = (uint16_t)city("AAA")->GetId();
    ASSERT_EQ(requests().NameRailroad("Ann Lines", "AL", 0), 1);
    ASSERT_EQ(requests().NameRailroad("Bob Rail", "BR", 1), 1);
    // All three requests are run by a single pump(), so this also shows that they are handled in
    // the order posted: the second name for company 0 has to count as a change.
    ASSERT_EQ(requests().NameRailroad("Ann Western", "AW", 0), 1);
    pump();
    EXPECT_EQ(ann->GetRailroadName(), "Ann Western");
    EXPECT_EQ(ann->GetRailroadAbbrev(), "AW");
    EXPECT_EQ(bob->GetRailroadName(), "Bob Rail");
    ASSERT_EQ(GetTickerList().GetCount(), 3);
    struct Expected
    {
        const char* text;
        // A founding carries 1 and the home city's id; a change of name carries 0 and -1.
        int32_t a, b;
    } expected[] = {
        {"Ann founds Ann Lines in AAA_city.", 1, city("AAA")->GetId()},
        {"Bob founds Bob Rail in Unknown City.", 1, kNoHQCity},
        {"Ann renames the railroad to Ann Western.", 0, -1},
    };
    for (int i = 0; i < 3; ++i)
    {
        const CTickerMessage* m = GetTickerList().GetMessage(i);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->GetText(), expected[i].text);
        EXPECT_EQ(m->GetKind(), TICKER_KIND_GENERAL);
        EXPECT_EQ(m->GetStyleIndex(), 3); // the general messages' style 2
        EXPECT_EQ(m->GetParamA(), expected[i].a);
        EXPECT_EQ(m->GetParamB(), expected[i].b);
        EXPECT_TRUE(m->GetFlag());
        EXPECT_EQ(m->GetFilterCategory(), TickerCategory::Competitor);
    }
}

TEST_F(GameCommands, DefaultSettingsAndTheOpponentsSavedState)
{
    ASSERT_EQ(requests().SetDefaultLoco(1, kPlanet, 0), 1);
    ASSERT_EQ(requests().PostValueRequest(COMMAND_DEFAULT_MANAGER, 1, 0), 1);
    ASSERT_EQ(requests().PostValueRequest(COMMAND_SET_GOUGE_STATE, 1, 0), 1);
    // A company that does not exist, placed last among valid requests: it must be logged without
    // disturbing the others.
    ASSERT_EQ(requests().PostValueRequest(COMMAND_DEFAULT_MANAGER, 1, kNobody), 1);
    pump();
    EXPECT_EQ(ann->GetDefaultLoco(1), kPlanet);
    EXPECT_EQ(ann->GetDefaultLoco(0), -1);
    EXPECT_TRUE(ann->GetDefaultManager());
    const std::vector<Update> got = updates();
    // Two updates for four requests: the gouge setting and the unknown company send none.
    ASSERT_EQ(ids(got), (std::vector<int>{UPDATE_SET_DEFAULT_LOCO, UPDATE_DEFAULT_MANAGER}));
    // This payload is a 16-bit class followed by a 32-bit type at byte 2, so word() would read the
    // wrong bytes.
    EXPECT_EQ(GetLE16(got[0].payload.data()), 1);
    EXPECT_EQ(GetLE32(got[0].payload.data() + 2), (uint32_t)kPlanet);
    EXPECT_TRUE(log->contains("Engine_DoCmd_DefaultManager: player=6"));

    Packet first(16), second(16);
    first.putLong(1);
    second.putLong(2);
    // Gives the second packet another length as well as another number, so a leftover of the first
    // would be noticed.
    second.putString("state");
    ASSERT_EQ(requests().PostPacketRequest(COMMAND_AI_SAVE_DATA, first, kPlayerNone), 1);
    pump();
    ASSERT_NE(GetGame().GetAISaveData(), nullptr);
    EXPECT_EQ(GetGame().GetAISaveData()->getUsedSize(), first.getUsedSize());
    ASSERT_EQ(requests().PostPacketRequest(COMMAND_AI_SAVE_DATA, second, kPlayerNone), 1);
    pump();
    // The second packet has replaced the first, not been added to it.
    Packet* kept = GetGame().GetAISaveData();
    ASSERT_NE(kept, nullptr);
    ASSERT_EQ(kept->getUsedSize(), second.getUsedSize());
    // The values must be read in the order they were put in, the number before the text, because
    // each read moves on through the packet.
    EXPECT_EQ(kept->getLong(), 2);
    std::string text;
    kept->getCString(text);
    EXPECT_EQ(text, "state");
    EXPECT_TRUE(updates().empty());
    // The end of the session lets it go.
    GetGame().Reset(true);
    EXPECT_EQ(GetGame().GetAISaveData(), nullptr);
}

TEST_F(GameCommands, TheClockIsHeldAndReleasedByThoseTheOptionsAllow)
{
    ASSERT_EQ(requests().PostSimpleRequest(kRequestHoldClock, 0), 1);
    pump();
    EXPECT_TRUE(GetGame().m_bClockHeld);
    EXPECT_TRUE(log->contains("Pausing game clock: Command from UI"));
    ASSERT_EQ(requests().PostSimpleRequest(kRequestReleaseClock, 0), 1);
    pump();
    EXPECT_FALSE(GetGame().m_bClockHeld);
    EXPECT_TRUE(log->contains("Resuming game clock: Command from UI"));

    // A network game whose options keep the clock to the host.
    GetGame().m_iSessionKind = SESSION_HOST;
    GetGame().m_iHostPlayer = 0;
    GetGame().GetGameOptions().AnyPlayerCanPause = false;
    GetGame().GetGameOptions().AnyPlayerCanResume = false;
    // Bob is not the host, so his request must leave the clock running.
    ASSERT_EQ(requests().PostSimpleRequest(kRequestHoldClock, 1), 1);
    pump();
    EXPECT_FALSE(GetGame().m_bClockHeld);
    ASSERT_EQ(requests().PostSimpleRequest(kRequestHoldClock, 0), 1);
    pump();
    EXPECT_TRUE(GetGame().m_bClockHeld);
    ASSERT_EQ(requests().PostSimpleRequest(kRequestReleaseClock, 1), 1);
    pump();
    // Pausing and resuming are separate options. Bob cannot resume until the second one is
    // switched on below, while the first stays off.
    EXPECT_TRUE(GetGame().m_bClockHeld);
    GetGame().GetGameOptions().AnyPlayerCanResume = true;
    ASSERT_EQ(requests().PostSimpleRequest(kRequestReleaseClock, 1), 1);
    pump();
    EXPECT_FALSE(GetGame().m_bClockHeld);
}

// Ann's finished line AAA-BBB; her line BBB-CCC under construction, open at BBB; from CCC her two
// unfinished lines to DDD and EEE, anchored only through BBB-CCC; Bob's line from CCC to FFF.
// Giving up BBB-CCC cuts off both of hers at CCC, one abandoning the other in turn.
TEST_F(GameCommands, AbandonedTrackTakesWhatItCutsOffAtOneCity)
{
    // The odd land costs on the three lines to be abandoned show how halves are rounded. The
    // finished home line must be there too, since it is what the link holds on to.
    CTrackSegment* home = layBought(0, 1, 1, steps(DIRECTION_EAST, 3), 700, kSegmentPrebuilt);
    CTrackSegment* link = layBought(0, 4, 1, steps(DIRECTION_EAST, 3), 1001);
    CTrackSegment* east = layBought(0, 7, 1, steps(DIRECTION_EAST, 3), 3001);
    CTrackSegment* south = layBought(0, 7, 1, steps(DIRECTION_SOUTH, 3), 5001);
    CTrackSegment* bobs = layBought(1, 7, 1, steps(DIRECTION_SOUTH_EAST, 3), 900, kSegmentPrebuilt);
    ASSERT_TRUE(home && link && east && south && bobs);
    // The flag marks a line that is anchored in its own right. The two lines beyond CCC lack it,
    // yet IsAnchored() is true for them by way of the link.
    ASSERT_TRUE(link->IsAnchoredFlagSet());
    ASSERT_FALSE(east->IsAnchoredFlagSet());
    ASSERT_FALSE(south->IsAnchoredFlagSet());
    ASSERT_TRUE(east->IsAnchored());
    ASSERT_TRUE(south->IsAnchored());
    // The ids are copied now because the three pointers may not be used once the segments are
    // gone.
    const int32_t linkId = link->GetId(), eastId = east->GetId(), southId = south->GetId();
    const int64_t cash = ann->GetCash();
    drainAll();
    log->clear();

    ASSERT_EQ(requests().AbandonTrack(linkId, 0), 1);
    pump();
    EXPECT_EQ(segments().GetSegment(linkId), nullptr);
    EXPECT_EQ(segments().GetSegment(eastId), nullptr);
    EXPECT_EQ(segments().GetSegment(southId), nullptr);
    EXPECT_EQ(segments().GetSegment(home->GetId()), home);
    EXPECT_EQ(segments().GetSegment(bobs->GetId()), bobs);
    // Half of what each one's land cost, rounded down.
    EXPECT_EQ(ann->GetCash(), cash + 500 + 1500 + 2500);
    EXPECT_EQ(bob->GetCash(), kCash);
    EXPECT_EQ(ann->GetSegmentCount(), 1);
    EXPECT_FALSE(ann->IsOutOfGame());
    const CCity* ccc = city("CCC");
    // Bob's line is the single entry left in the list of segments at CCC: the three removed ones
    // were unlinked, and Ann's home line does not reach this city.
    EXPECT_EQ(ccc->GetFirstSegment(), bobs);
    EXPECT_EQ(bobs->GetNextAtCity(ccc->GetId()), nullptr);
    EXPECT_EQ(log->count("found track"), 2);
    const int cccId = ccc->GetId();
    // Same count as above but with company and city spelled out, so both finds were made for Ann
    // at CCC.
    EXPECT_EQ(log->count("CGame::CheckForUnanchoredTracks(0," + std::to_string(cccId) + ") found track"), 2);
    EXPECT_TRUE(errorLines().empty());
    int removed = 0;
    for (const Update& u : updates())
        removed += u.id == kTrackRemoved;
    // The link, the line to DDD and the line to EEE, each reported once.
    EXPECT_EQ(removed, 3);
}

TEST_F(GameCommands, AnIntermissionEndsOnlyWhenAPhaseIsPendingAndAResignationEndsPlay)
{
    // Nothing is pending yet, so the request must pass without a change of phase and without an
    // update.
    ASSERT_EQ(requests().PostSimpleRequest(COMMAND_INTERMISSION_END, 0), 1);
    pump();
    EXPECT_EQ(GetGame().m_iPhase, 0);
    EXPECT_TRUE(updates().empty());

    // Sets up by hand what an intermission looks like: a next phase waiting and the clock stopped.
    GetGame().m_iPendingPhase = 1;
    GetGame().PauseClock("Intermission");
    ASSERT_EQ(requests().PostSimpleRequest(COMMAND_INTERMISSION_END, 0), 1);
    pump();
    EXPECT_EQ(GetGame().m_iPhase, 1);
    // -1 means no phase is pending; without clearing it a repeated request would end the same
    // intermission again.
    EXPECT_EQ(GetGame().m_iPendingPhase, -1);
    EXPECT_FALSE(GetGame().m_bClockHeld);
    EXPECT_EQ(only(updates(), UPDATE_EXIT_INTERMISSION).size(), 1u);

    // Ann has not reached the goal: nothing is recorded.
    ASSERT_EQ(requests().PostSimpleRequest(COMMAND_RESIGN_GAME, 0), 1);
    pump();
    EXPECT_EQ(GetGame().GetEngineState(), ENGINE_AFTERMATH);
    EXPECT_EQ(GetGame().m_iAftermathReason, kAftermathResigned);
    EXPECT_TRUE(GetGame().m_bClockHeld);
    const std::vector<Update> ended = only(updates(), UPDATE_ENTER_AFTERMATH);
    ASSERT_EQ(ended.size(), 1u);
    EXPECT_EQ(ended[0].word(0), 0);

    // Before the game runs, the pre-game step ends play the same way.
    GetGame().SetEngineState(ENGINE_SESSION_SET_UP);
    // The state was set back because the first resignation had already ended play.
    ASSERT_EQ(requests().PostSimpleRequest(COMMAND_RESIGN_GAME, 0), 1);
    // pump() is not used here, as it would run the running game's step instead of the pre-game
    // one.
    Engine_DrainRequests();
    EXPECT_EQ(Engine_RunPreGameStep(), 1);
    EXPECT_EQ(GetGame().GetEngineState(), ENGINE_AFTERMATH);
}

// The bankruptcy's removal: the segment goes unpaid, and what it cuts off is abandoned as usual.
TEST_F(GameCommands, ARemovedSegmentIsNotPaidForButWhatItCutsOffIs)
{
    CTrackSegment* home = layBought(0, 1, 1, steps(DIRECTION_EAST, 3), 700, kSegmentPrebuilt);
    CTrackSegment* link = layBought(0, 4, 1, steps(DIRECTION_EAST, 3), 1001);
    CTrackSegment* east = layBought(0, 7, 1, steps(DIRECTION_EAST, 3), 3001);
    ASSERT_TRUE(home && link && east);
    ASSERT_FALSE(east->IsAnchoredFlagSet());
    const int32_t linkId = link->GetId(), eastId = east->GetId();
    const int64_t cash = ann->GetCash();
    // Called directly, not by a request. The second argument decides whether the land of this
    // segment is refunded.
    GetGame().RemovePlayerSegment(linkId, false);
    EXPECT_EQ(segments().GetSegment(linkId), nullptr);
    EXPECT_EQ(segments().GetSegment(eastId), nullptr);
    EXPECT_EQ(segments().GetSegment(home->GetId()), home);
    // Only the line to DDD is paid for, half of 3001 rounded down. The 500 for the link itself is
    // missing on purpose.
    EXPECT_EQ(ann->GetCash(), cash + 1500);
    EXPECT_EQ(ann->GetSegmentCount(), 1);
    EXPECT_TRUE(errorLines().empty());
}

} // namespace
