// Shortline offers on the small grass map: the price curve and its inverse against worked values,
// an offer's asking price, odds, threat and bribe from the real segment and cities, the validation
// codes, protection, and the offer list's wait, replacement, decision (with the "AI" stream seeded
// to known rolls), packet form and rumour text. Every response a list posts is read back from the
// real request queue.
#include "companies/ShortlineOffer.h"

#include "engine/ActionQueue.h"
#include "lib/ByteOrder.h"
#include "lib/MessageIds.h"
#include "lib/Packet.h"
#include "lib/RandomGenerator.h"
#include "lib/VersionedArchive.h"
#include "tests/companies/ShortlineFixture.h"
#include "tests/support/ScopedGameScenario.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

using namespace shortline_test;

namespace
{

// A seed of the "AI" stream whose first draw from 1 to 100 lies within [low, high], and that roll.
uint32_t seedRolling(int low, int high, int* roll = nullptr)
{
    // Tries seeds 1, 2, 3 and so on until one fits, so the range must hold at least one number
    // from 1 to 100; with low above high the loop would never return.
    for (uint32_t seed = 1;; ++seed)
    {
        // A throwaway generator per seed leaves the game's own streams untouched. The tests then
        // give the found seed to the "AI" stream and count on its first draw being this same roll.
        CRandomGenerator twin("twin");
        twin.Seed(seed);
        const int r = twin.RandomQuiet(1, 100);
        if (r >= low && r <= high)
        {
            if (roll) *roll = r;
            return seed;
        }
    }
}

// One queued packet copied into plain values, so a test can look at it after the packet itself is
// deleted.
struct Request
{
    int id;
    int16_t player;
    std::vector<uint8_t> payload;
};

// Empties the request queue and returns what was in it, oldest first. Tests also call it and drop
// the result, to discard the responses posted while offers were being added, so that the next call
// shows only what the decision posted.
std::vector<Request> postedRequests()
{
    std::vector<Request> out;
    while (CPacket* p = GetApp().GetRequestQueue().Pop())
    {
        // The payload bytes are copied here because the packet is deleted on the next line.
        out.push_back({p->GetType(), (int16_t)p->GetPlayer(),
                       std::vector<uint8_t>(p->GetPayload(), p->GetPayload() + p->GetPayloadSize())});
        delete p;
    }
    return out;
}

// The list a response carries, read as the engine reads it.
std::unique_ptr<CShortlineOfferList> listOf(const Request& r)
{
    Packet packet(r.payload.data(), (int)r.payload.size());
    return std::make_unique<CShortlineOfferList>(packet, CVersionedArchive::GetCurrentVersion());
}

} // namespace

// Checks both directions of the curve between a chance and the money it costs, without any game
// state.
TEST(ShortlinePriceCurve, ChancesBuyTheWorkedAmountsAndBack)
{
    // Catches the two warnings that are counted after the first table.
    ScopedCaptureLogger log;
    // Up to a chance of 50 the amounts rise in a straight line from half the asking price at 5:
    // for 40, 0.5 + 35 / 90 of 1,000,000 is 888,888. Above 50 they follow 30 / (80 - chance): 60
    // gives 1.5 times the price and 75 gives 6 times. At 80 the divisor reaches zero, so from
    // there on a flat 1,500,000,000 is used whatever the asking price, as the row with 7 shows.
    const struct
    {
        int chance;
        int32_t asking;
        int32_t amount;
    } amounts[] = {
        {50, 1234567, 1234567}, {5, 1000000, 500000},       {40, 1000000, 888888},     {60, 1000000, 1500000},
        {75, 1000000, 6000000}, {79, 40000000, 1079000000}, {80, 1000000, 1500000000}, {95, 7, 1500000000},
    };
    for (const auto& c : amounts)
        EXPECT_EQ(OfferAmountForChance(c.chance, c.asking), c.amount) << c.chance << " of " << c.asking;
    // Only the row for 79 meets this cap: 30 times 40,000,000 would be 1,200,000,000.
    EXPECT_EQ(log->count("Segment offer exceeded 1.0 Bil.  Offer has been reduced (baseChance=79, "
                         "askingPrice=40000000)"),
              1);
    // Two, for the rows with chances 80 and 95.
    EXPECT_EQ(log->count("Odds exceeded curve limit, fear of zero denominator means we are using $1.5 Bil."),
              2);

    // The way back drops fractions and stays within 5 to 75. 750,000 of 1,000,000 is 5 + 0.25 * 90
    // = 27.5, so 27; 400,000 would fall under 5 and is held there; 90,000,000 is held at 75. Just
    // above the asking price the quotient 29.99 is cut to 29 before it is taken from 80, which
    // gives 51. A zero asking price yields 50 and no division by zero.
    const struct
    {
        int32_t amount;
        int32_t asking;
        int chance;
    } chances[] = {
        {500000, 1000000, 5},      {400000, 1000000, 5},         {750000, 1000000, 27},
        {999999, 1000000, 49},     {1000000, 1000000, 50},       {1200000, 1000000, 55},
        {1500000, 1000000, 60},    {6000000, 1000000, 75},       {90000000, 1000000, 75},
        {1400000000, 1000000, 75}, {1399999999, 1399999000, 51}, {0, 0, 50},
    };
    for (const auto& c : chances)
        EXPECT_EQ(ChanceForOfferAmount(c.amount, c.asking), c.chance) << c.amount << " for " << c.asking;
}

// Adds nothing to the fixture; it gives these tests their own suite name, and each test starts
// from a newly built game.
class ShortlineOffers : public ShortlineGame
{
};

TEST_F(ShortlineOffers, TheOfferPricesTheLineAndCapsItsOdds)
{
    // Stops the test at once if the fixture's price is off, since the amounts below are all worked
    // out from 2,000,000.
    ASSERT_EQ(line->GetMarketValue(), kAskingPrice);
    std::unique_ptr<CShortlineOffer> a(offer(ann, 50));
    EXPECT_EQ(a->GetAskingPrice(), kAskingPrice);
    EXPECT_EQ(a->GetOfferAmount(), kAskingPrice);
    // Ann shares AAA with the shortline company alone and BBB has nobody else: the natural buyer.
    EXPECT_EQ(a->GetOddsModifier(), 5);
    // Base chance 50 plus the modifier of 5.
    EXPECT_EQ(a->GetOdds(), 55);
    EXPECT_TRUE(a->CanThreaten());
    EXPECT_TRUE(a->CanBribe());
    // Being able to bribe costs nothing; the cost appears once the bribe is switched on.
    EXPECT_EQ(a->GetBribeCost(), 0);

    a->SetBribe(true);
    // A tenth of the asking price, and worth 15 points: 55 becomes 70.
    EXPECT_EQ(a->GetBribeCost(), 200000);
    EXPECT_EQ(a->GetOdds(), 70);
    // The base chance moves in steps of five, so 52 asked for from 50 lands on 55. The amount
    // follows it: 2,000,000 * 30 / (80 - 55) = 2,400,000.
    a->SetBaseChance(52);
    EXPECT_EQ(a->GetBaseChance(), 55);
    EXPECT_EQ(a->GetOfferAmount(), 2400000);
    // Asking for the value already held must not move it a further step.
    a->SetBaseChance(55);
    EXPECT_EQ(a->GetBaseChance(), 55);
    a->SetBaseChance(75);
    a->SetThreaten(true);
    // The sum would be 105, so 90 is the cap on the odds and not their total.
    EXPECT_EQ(a->GetOdds(), 90); // 5 + 75 + 15 + 10
    EXPECT_FALSE(a->CanRaiseChance());
    EXPECT_TRUE(a->CanLowerChance());

    // Bob is present at neither end: no modifier, and no threat even when asked for.
    std::unique_ptr<CShortlineOffer> b(offer(bob, 60, true, false));
    EXPECT_EQ(b->GetOddsModifier(), 0);
    EXPECT_FALSE(b->CanThreaten());
    EXPECT_FALSE(b->IsThreatening());
    EXPECT_EQ(b->GetOdds(), 60);
    // 2,000,000 * 30 / (80 - 60).
    EXPECT_EQ(b->GetOfferAmount(), 3000000);

    // A threat already made over this segment cannot be made again.
    TrackOfferFacts threatened;
    threatened.threatens = true;
    // The earlier threat is remembered on the segment per company, so it outlasts the offer that
    // made it and is found by a new offer object.
    line->RememberOfferInfo(ann->GetPlayerId(), threatened, 1);
    std::unique_ptr<CShortlineOffer> again(offer(ann, 50, true, false));
    EXPECT_FALSE(again->CanThreaten());
    // The threat asked for in the setup is dropped, leaving 50 + 5 without its 10 points.
    EXPECT_EQ(again->GetOdds(), 55);
}

TEST_F(ShortlineOffers, TheScenarioMultipliesTheAskingPrice)
{
    // The multiple is a percentage: 150 turns 2,000,000 into 3,000,000. The bribe is a tenth of
    // the multiplied price, hence 300,000.
    ScopedGameScenario scenario("[Shortlines]\nShortlinePurchasePriceMultiple=150\n");
    ASSERT_EQ(scenario.code(), 0);
    std::unique_ptr<CShortlineOffer> a(offer(bob, 50, false, true));
    EXPECT_EQ(a->GetAskingPrice(), 3000000);
    EXPECT_EQ(a->GetBribeCost(), 300000);
}

TEST_F(ShortlineOffers, ValidationNamesWhatStandsInTheWay)
{
    // The same offer object is validated again after each change to the game, which shows that the
    // answer comes from the state at the time of the call and not from the setup.
    std::unique_ptr<CShortlineOffer> b(offer(bob, 50));
    EXPECT_EQ(b->Validate(), OFFER_VALID);

    bob->SetCash(0);
    EXPECT_EQ(b->Validate(), OFFER_CANNOT_AFFORD);
    // The money is given back so that the checks that follow are not answered with the missing
    // funds.
    bob->SetCash(kCash);

    // An earlier offer that failed for lack of money keeps the company out for a while.
    line->RememberOfferInfo(bob->GetPlayerId(), TrackOfferFacts{}, 1);
    // A remembered offer that is marked settled starts the waiting period; remembering a newer one
    // for the same company ends it.
    line->MarkOfferSettled(bob->GetPlayerId());
    EXPECT_EQ(b->Validate(), OFFER_WAITING_PERIOD);
    line->RememberOfferInfo(bob->GetPlayerId(), TrackOfferFacts{}, 2);
    EXPECT_EQ(b->Validate(), OFFER_VALID);

    // Bob stays bankrupt from here on, so the remaining cases use other companies.
    bob->EnterBankruptcy(false);
    ASSERT_TRUE(bob->IsInBankruptcy());
    EXPECT_EQ(b->Validate(), OFFER_BANKRUPT);

    // Cal already runs track between the two cities.
    std::unique_ptr<CShortlineOffer> c(offer(cal, 50));
    const uint16_t east[3] = {DIRECTION_EAST, DIRECTION_EAST, DIRECTION_EAST};
    TrackCostTotals totals;
    ASSERT_NE(segments().CreateSegment(cal->GetPlayerId(), 1, 1, 4, 1, totals, 3, east, "test",
                                       kSegmentPrebuilt, 0),
              nullptr);
    EXPECT_EQ(c->Validate(), OFFER_ALREADY_LINKED);

    CShortlineOffer nobody;
    // The fixture adds four companies with ids 0 to 3, so 7 belongs to nobody.
    nobody.Setup(line->GetId(), 7, 50, false, false);
    EXPECT_EQ(nobody.Validate(), OFFER_NO_PLAYER);

    std::unique_ptr<CShortlineOffer> a(offer(ann, 50));
    EXPECT_EQ(a->Validate(), OFFER_VALID);
    // Comes last because it blocks sales across the whole game and is not lifted again within the
    // test.
    trustbust();
    EXPECT_EQ(a->Validate(), OFFER_TRUSTBUST);
}

TEST_F(ShortlineOffers, OnlyTheShortlinesFinishedTrackIsForSale)
{
    std::unique_ptr<CShortlineOffer> a(offer(ann, 50));
    // Within the purchase delay nobody may offer, unless it protects the line itself.
    GetGame().m_iGameTime = GetGame().m_iGameTime.load() - kPastPurchaseDelay;
    EXPECT_EQ(a->Validate(), OFFER_NOT_ALLOWED);
    // Called after the clock is turned back, since the effect's end is counted from the current
    // game time.
    protect(ann);
    EXPECT_EQ(a->Validate(), OFFER_VALID);

    line->TransferOwnership(bob->GetPlayerId(), false);
    EXPECT_EQ(a->Validate(), OFFER_NOT_SHORTLINE);
    CShortlineOffer gone;
    // No segment has the id 99; a missing segment gets the same code as one that another company
    // owns.
    gone.Setup(99, ann->GetPlayerId(), 50, false, false);
    EXPECT_EQ(gone.Validate(), OFFER_NOT_SHORTLINE);
}

TEST_F(ShortlineOffers, ProtectionLowersOnlyTheOtherCompaniesOdds)
{
    // All three offers are made before the protection exists, so the drop seen below comes from
    // GetEffectiveOdds looking at the line when called.
    std::unique_ptr<CShortlineOffer> b40(offer(bob, 40));
    std::unique_ptr<CShortlineOffer> b20(offer(bob, 20));
    std::unique_ptr<CShortlineOffer> c40(offer(cal, 40));
    ASSERT_EQ(b40->GetOdds(), 40);
    EXPECT_EQ(b40->GetEffectiveOdds(), 40);
    protect(cal);
    // Protection takes 30 points from a rival: 40 becomes 10, and 20 stops at 0 instead of going
    // negative. Cal, who holds the control, keeps the full 40.
    EXPECT_EQ(b40->GetEffectiveOdds(), 10);
    EXPECT_EQ(b20->GetEffectiveOdds(), 0);
    EXPECT_EQ(c40->GetEffectiveOdds(), 40);
    // Protection counts only while the shortline company owns the line.
    line->TransferOwnership(ann->GetPlayerId(), false);
    EXPECT_EQ(b40->GetEffectiveOdds(), 40);
    // An offer that was never set up has no segment to sell, which counts as no chance at all.
    CShortlineOffer gone;
    EXPECT_EQ(gone.GetEffectiveOdds(), 0);
}

TEST_F(ShortlineOffers, AListWaitsForRivalsAndKeepsEachCompanysBestOffer)
{
    const uint32_t t = GetGame().m_iGameTime.load();
    // Offers are handed over as raw pointers and the test does not free them. One that loses to
    // the company's earlier offer is dropped, so its pointer must not be used after AddOffer.
    CShortlineOfferList list(offer(bob, 50));
    // Three months, at 120 time units a month.
    EXPECT_EQ(list.GetDecisionTime(), t + 360);
    EXPECT_EQ(list.GetBidCount(), 1);

    // A weaker or equal second offer of the same company is dropped; the count still grows.
    GetGame().m_iGameTime = t + 100;
    list.AddOffer(offer(bob, 50));
    list.AddOffer(offer(bob, 40));
    EXPECT_EQ(list.GetBidCount(), 3);
    ASSERT_EQ(list.GetOfferCount(), 1);
    EXPECT_EQ(list.GetPlayerOffer(bob->GetPlayerId())->GetBaseChance(), 50);
    EXPECT_EQ(list.GetDecisionTime(), t + 360);

    // A rival's offer puts the decision at least two months off; its second one moves nothing.
    GetGame().m_iGameTime = t + 300;
    list.AddOffer(offer(cal, 50));
    // Two months from now is t + 300 + 240, later than the t + 360 set first, so the decision
    // moves. Cal's second offer at t + 400 would give t + 640 but is no new rival.
    EXPECT_EQ(list.GetDecisionTime(), t + 540);
    GetGame().m_iGameTime = t + 400;
    list.AddOffer(offer(cal, 55));
    EXPECT_EQ(list.GetDecisionTime(), t + 540);
    ASSERT_EQ(list.GetOfferCount(), 2);
    EXPECT_EQ(list.GetPlayerOffer(cal->GetPlayerId())->GetBaseChance(), 55);
    // The better offer took the place of Cal's first one, so the list still has two entries.
    EXPECT_EQ(list.GetOffer(1), list.GetPlayerOffer(cal->GetPlayerId()));
    EXPECT_EQ(list.GetLastOfferPlayer(), cal->GetPlayerId());

    // Every offer is answered with the list, waiting, as the shortline company's response.
    const std::vector<Request> posted = postedRequests();
    // One response from the constructor and one from each of the four AddOffer calls, the dropped
    // offers included.
    ASSERT_EQ(posted.size(), 5u);
    for (const Request& r : posted)
    {
        EXPECT_EQ(r.id, COMMAND_ACQUIRE_SEGMENT_RESPONSE);
        EXPECT_EQ(r.player, shortline->GetPlayerId());
        EXPECT_EQ(listOf(r)->GetResult(), SOLWaiting);
    }
    // It is t + 400 now and the decision is due at t + 540, so there is nothing to finish yet.
    EXPECT_FALSE(list.Tick());
}

TEST_F(ShortlineOffers, TheDecisionSellsToTheBestOfferOrGoesToAuctionOnATie)
{
    // At a chance of 75 an offer costs 6 times 2,000,000, plus 200,000 for the bribe, which is
    // more than the fixture's 10,000,000.
    for (CPlayer* p : {bob, cal})
        p->SetCash(100000000);
    int roll = 0;
    GetGame().GetAIRandom().Seed(seedRolling(1, 50, &roll));
    {
        // Equal odds of 90 and a roll that both would win: contested, so auctioned.
        CShortlineOfferList list(offer(bob, 75, false, true));
        list.AddOffer(offer(cal, 75, false, true));
        ASSERT_EQ(list.GetPlayerOffer(bob->GetPlayerId())->GetEffectiveOdds(), 90);
        // Discards the two waiting responses, so that only what Decide posts is counted.
        postedRequests();
        list.Decide();
        EXPECT_EQ(list.GetResult(), SOLAuction);
        EXPECT_EQ(list.GetBuyer(), -1);
        const std::vector<Request> posted = postedRequests();
        ASSERT_EQ(posted.size(), 2u);
        // The auction is triggered before the result is announced, and the order of the two
        // requests is part of the check.
        EXPECT_EQ(posted[0].id, COMMAND_AUCTION_TRIGGER);
        EXPECT_EQ(posted[0].player, shortline->GetPlayerId());
        // The roll is at most 50, so the starting price is half the market value.
        EXPECT_EQ(GetLE32(posted[0].payload.data() + 5), (uint32_t)line->GetId());
        EXPECT_EQ((int64_t)GetLE64(posted[0].payload.data() + 15), kAskingPrice / 2);
        EXPECT_EQ(posted[1].id, COMMAND_ACQUIRE_SEGMENT_RESPONSE);
        EXPECT_EQ(listOf(posted[1])->GetResult(), SOLAuction);
    }
    // Seeded again because the first decision has already drawn from the stream.
    GetGame().GetAIRandom().Seed(seedRolling(1, 50));
    {
        // The same roll with one offer ahead: sold to it.
        CShortlineOfferList list(offer(cal, 60));
        list.AddOffer(offer(bob, 75, false, true));
        postedRequests();
        list.Decide();
        EXPECT_EQ(list.GetResult(), SOLSold);
        EXPECT_EQ(list.GetBuyer(), bob->GetPlayerId());
        const std::vector<Request> posted = postedRequests();
        ASSERT_EQ(posted.size(), 1u);
        EXPECT_EQ(listOf(posted[0])->GetBuyer(), bob->GetPlayerId());
    }
}

TEST_F(ShortlineOffers, ARollAboveTheOddsRefusesTheOffers)
{
    // Above the best odds on the list, which are 50, so neither offer can win.
    GetGame().GetAIRandom().Seed(seedRolling(91, 100));
    CShortlineOfferList list(offer(bob, 50));
    list.AddOffer(offer(cal, 40));
    postedRequests();
    list.Decide();
    // No sale, and the second draw cannot reach an auction chance of 50 - roll + 25 below zero.
    EXPECT_EQ(list.GetResult(), SOLNoSale);
    EXPECT_EQ(list.GetBuyer(), -1);
    // One draw for the sale and one for the auction. Even the lowest roll of 91 leaves an auction
    // chance of 50 - 91 + 25 = -16.
    EXPECT_EQ(GetGame().GetAIRandom().getDrawCount(), 2);
    const std::vector<Request> posted = postedRequests();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(listOf(posted[0])->GetResult(), SOLNoSale);
}

TEST_F(ShortlineOffers, ALoneOfferThatFailsEndsWithItsReason)
{
    // Bankruptcy must stay the last case: cash is reset at the top of each pass, but nothing takes
    // Bob out of bankruptcy.
    const struct
    {
        const char* what;
        void (*spoil)(CPlayer&);
        int32_t result;
    } cases[] = {
        {"cannot pay", [](CPlayer& p) { p.SetCash(0); }, SOLInsufficientFunds},
        {"in bankruptcy", [](CPlayer& p) { p.EnterBankruptcy(false); }, SOLBankrupt},
    };
    for (const auto& c : cases)
    {
        bob->SetCash(kCash);
        CShortlineOfferList list(offer(bob, 50));
        // Spoiled only after the offer is in the list, so the failure has to be noticed at the
        // decision.
        c.spoil(*bob);
        postedRequests();
        // Tick acts once the decision time is reached; it returns true when the list is finished
        // and can go.
        GetGame().m_iGameTime = list.GetDecisionTime();
        EXPECT_TRUE(list.Tick()) << c.what;
        EXPECT_EQ(list.GetResult(), c.result) << c.what;
        const std::vector<Request> posted = postedRequests();
        ASSERT_EQ(posted.size(), 1u) << c.what;
        EXPECT_EQ(listOf(posted[0])->GetResult(), c.result) << c.what;
    }
}

TEST_F(ShortlineOffers, ALineThatIsNoLongerForSaleEndsTheList)
{
    CShortlineOfferList list(offer(bob, 50));
    postedRequests();
    line->TransferOwnership(ann->GetPlayerId(), false);
    // The game time has not moved, so it is the change of owner that ends the list, ahead of its
    // decision time.
    EXPECT_TRUE(list.Revalidate());
    EXPECT_EQ(list.GetResult(), SOLVoid);
    ASSERT_EQ(postedRequests().size(), 1u);

    // Back to the shortline company, or the second list would end as void before trust-busting
    // could matter.
    line->TransferOwnership(shortline->GetPlayerId(), false);
    CShortlineOfferList frozen(offer(cal, 50));
    trustbust();
    postedRequests();
    EXPECT_TRUE(frozen.Tick());
    EXPECT_EQ(frozen.GetResult(), SOLTrustbust);
}

TEST_F(ShortlineOffers, TheListTravelsAsAPacket)
{
    CShortlineOfferList list(offer(bob, 60, false, true));
    // The pointer is kept for later use. It stays valid because this is Ann's only offer in the
    // list, and the list lives to the end of the test.
    CShortlineOffer* a = offer(ann, 50, true, false);
    a->SetText("closer to home");
    list.AddOffer(a);
    Packet packet(1024);
    list.Write(packet);
    CShortlineOfferList copy(packet, CVersionedArchive::GetCurrentVersion());
    EXPECT_FALSE(packet.hasError());
    EXPECT_EQ(copy.GetSegmentId(), line->GetId());
    EXPECT_EQ(copy.GetDecisionTime(), list.GetDecisionTime());
    EXPECT_EQ(copy.GetBidCount(), 2);
    EXPECT_EQ(copy.GetLastOfferPlayer(), ann->GetPlayerId());
    EXPECT_EQ(copy.GetResult(), SOLWaiting);
    ASSERT_EQ(copy.GetOfferCount(), 2);
    const CShortlineOffer* b = copy.GetPlayerOffer(bob->GetPlayerId());
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(b->IsFixed());
    EXPECT_EQ(b->GetOfferAmount(), 3000000);
    // 3,000,000 is 1.5 times the asking price, and 80 - 30 / 1.5 = 60.
    EXPECT_EQ(b->GetBaseChance(), 60); // recomputed from the money
    EXPECT_EQ(b->GetBribeCost(), 200000);
    EXPECT_EQ(b->GetOdds(), 75);
    const CShortlineOffer* a2 = copy.GetPlayerOffer(ann->GetPlayerId());
    ASSERT_NE(a2, nullptr);
    EXPECT_TRUE(a2->IsThreatening());
    EXPECT_EQ(a2->GetText(), "closer to home");
    // 50, plus 5 for the natural buyer, plus 10 for the threat.
    EXPECT_EQ(a2->GetOdds(), 65);

    // An offer of older data carries no text.
    Packet one(256);
    a->WriteToPacket(one);
    Packet old(256);
    // Laid out by hand in the older form: segment, company, a flag word whose 1 means a threat,
    // the money, the bribe and the time. Nothing follows, so reading a text here would run past
    // the end of the packet.
    old.putLong(line->GetId());
    old.putWord(ann->GetPlayerId());
    old.putWord(1);
    old.putLong(2000000);
    old.putLong(0);
    old.putLong(5);
    CShortlineOffer oldOffer(old, CVersionedArchive::MakeVersion(0, 0, 5, 37));
    EXPECT_FALSE(old.hasError());
    EXPECT_EQ(oldOffer.GetText(), "Unknown (old save)");
    EXPECT_TRUE(oldOffer.IsThreatening());
    EXPECT_EQ(oldOffer.GetTime(), 5u);

    // A company that is not in the game ends the reading; its offer stays without a slot.
    Packet bad(1024);
    // A list header written by hand in the order the reader expects, announcing two offers.
    bad.putWord(1);
    bad.putWord(-1);
    bad.putWord(SOLWaiting);
    bad.putLong(line->GetId());
    bad.putLong(1000);
    bad.putWord(2);
    bad.putWord(2);
    CShortlineOffer stranger;
    stranger.Setup(line->GetId(), 6, 50, false, false);
    stranger.WriteToPacket(bad);
    // A sound offer placed after the stranger's: it must not turn up in the copy, which proves
    // that reading stopped at the bad id.
    a->WriteToPacket(bad);
    ScopedCaptureLogger log;
    CShortlineOfferList strange(bad, CVersionedArchive::GetCurrentVersion());
    EXPECT_TRUE(log->contains("Bad player ID in shortline offer"));
    // The stranger's offer is counted, yet looking it up by its company finds nothing.
    EXPECT_EQ(strange.GetOfferCount(), 1);
    EXPECT_EQ(strange.GetPlayerOffer(6), nullptr);
    EXPECT_EQ(strange.GetPlayerOffer(ann->GetPlayerId()), nullptr);
}

TEST_F(ShortlineOffers, TheRumourNamesTheOtherBidders)
{
    CShortlineOfferList list(offer(ann, 50));
    list.AddOffer(offer(bob, 50));
    std::string text;
    // The text is made for one reader, whose own railroad is left out. A single other bidder
    // selects the "also bid" wording, two or more the "all bid" one. Each call replaces the
    // string's former content.
    list.FormatResultText(text, ann->GetPlayerId());
    EXPECT_EQ(text, "Bob Rail also bid for AAA_city-BBB_city Line.");
    list.AddOffer(offer(cal, 50));
    list.FormatResultText(text, ann->GetPlayerId());
    EXPECT_EQ(text, "Bob Rail, and Cal Rail all bid for AAA_city-BBB_city Line.");
    list.FormatResultText(text, cal->GetPlayerId());
    EXPECT_EQ(text, "Ann Rail, and Bob Rail all bid for AAA_city-BBB_city Line.");
    // All three offers stand at 50, the point of the curve where the amount equals the asking
    // price.
    EXPECT_EQ(list.GetHighestOfferAmount(), kAskingPrice);
}

TEST_F(ShortlineOffers, DumpsDescribeTheOffersAndTheList)
{
    CShortlineOfferList list(offer(bob, 60, false, true));
    log->clear();
    // The category has to be set up at info level before Write and Dump are called, for their
    // descriptions to reach the captured log.
    log->setCategoryCount(LOGCAT_COUNT);
    log->defineCategory(LOGCAT_ShortlineOffer, "ShortlineOffer", LOG_INFO);
    Packet packet(1024);
    // Writing a list also logs each offer in it, which is where the lines checked next come from.
    list.Write(packet);
    EXPECT_TRUE(log->contains("Building offerlist with 1 offers"));
    EXPECT_TRUE(
        log->contains("Bob's offer for AAA_city-BBB_city Line (" + std::to_string(line->GetId()) + ")"));
    EXPECT_TRUE(log->contains("\ttime=" + std::to_string(list.GetOffer(0)->GetTime()) +
                              "; asking=2000000 cost=3000000"));
    EXPECT_TRUE(log->contains("\tbaseOdds=60 odds=75 mod=0"));
    EXPECT_TRUE(log->contains("\tCanThreaten=false, CanBribe=true, threaten=false, bribe=true, fixed=false"));

    // Cleared so that the lines below can only come from Dump.
    log->clear();
    list.Dump();
    EXPECT_TRUE(log->contains("Offerlist for AAA_city to BBB_city (" + std::to_string(line->GetId()) + "):"));
    EXPECT_TRUE(log->contains("  BidCount: 1"));
    EXPECT_TRUE(log->contains("  Buyer: -1"));
    // The id of the company that bid last, here Bob's.
    EXPECT_TRUE(log->contains("  LastOffer: 1"));
    EXPECT_TRUE(log->contains("  Result: SOLWaiting"));

    CShortlineOffer stranger;
    // Company 6 does not exist; the dump must report that instead of looking for a name.
    stranger.Setup(line->GetId(), 6, 50, false, false);
    stranger.dump();
    EXPECT_TRUE(log->contains("Unknown player in CShortlineOffer::dump"));
}
