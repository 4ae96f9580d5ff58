// Buying shortline track through the real engine step: offers posted with the request builders
// and forwarded to the line's owner, answers built by real offer lists (their decision rolls
// seeded) or forged as raw bytes, and the sale, refusal, failed payment and trust-busting booked
// on the real companies, the line and the ticker.
#include "engine/AcquireCommands.h"

#include "companies/ShortlineOffer.h"
#include "engine/ActionQueue.h"
#include "engine/EngineThread.h"
#include "engine/TickerList.h"
#include "lib/ByteOrder.h"
#include "lib/MessageIds.h"
#include "lib/Packet.h"
#include "lib/RandomGenerator.h"
#include "lib/VersionedArchive.h"
#include "tests/companies/ShortlineFixture.h"
#include "tests/support/OpponentsStandIn.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

using namespace shortline_test;

namespace
{

// A copy of one queued packet that outlives it: the payload holds its own bytes, so a test can
// inspect a message, rebuild it or post it again after the packet has been deleted.
struct Message
{
    int id;
    int16_t player;
    std::vector<uint8_t> payload;
};

// Empties the queue in order, oldest first. Popped packets belong to the caller, hence the delete
// after copying. Tests also call this without using the result, just to throw away what earlier
// steps queued.
std::vector<Message> popAll(CPacketQueue& queue)
{
    std::vector<Message> out;
    while (CPacket* p = queue.Pop())
    {
        out.push_back({p->GetType(), (int16_t)p->GetPlayer(),
                       std::vector<uint8_t>(p->GetPayload(), p->GetPayload() + p->GetPayloadSize())});
        delete p;
    }
    return out;
}

// Reads the payload back with the game's own offer list constructor, so the checks see what a
// receiver would see, not the sender's object.
std::unique_ptr<CShortlineOfferList> listOf(const Message& m)
{
    Packet packet(m.payload.data(), (int)m.payload.size());
    return std::make_unique<CShortlineOfferList>(packet, CVersionedArchive::GetCurrentVersion());
}

// A seed whose first draw from low to high lies within [from, to].
uint32_t seedDrawing(int low, int high, int from, int to)
{
    // The search has no upper bound: a range that lies outside low to high would loop for ever.
    // With 1, 100, 91, 100 it returns the first seed whose opening draw is 91 or more.
    for (uint32_t seed = 1;; ++seed)
    {
        // A fresh generator for each seed keeps the draw below the first one of its stream. Later
        // draws are not controlled, so the code under test must make the wanted roll first.
        CRandomGenerator twin("twin");
        twin.Seed(seed);
        const int r = twin.RandomQuiet(low, high);
        if (r >= from && r <= to) return seed;
    }
}

// Gives the tests a common round: put a request in the queue, run one engine step with pump, then
// compare owner, cash, update messages, ticker and log with what they should be.
class AcquireCommands : public ShortlineGame
{
protected:
    void SetUp() override
    {
        ShortlineGame::SetUp();
        Engine_InstallAcquireCommands();
        // No bribery scandal breaks out at the first check.
        GetGame().GetEngineRandom().Seed(seedDrawing(0, 99, 50, 99));
        // Set-up may already have put messages in the ticker; counting them here lets tickers and
        // lastTicker report only what the test itself causes.
        m_tickers = GetTickerList().GetCount();
    }

    static CActionQueue& requests() { return GetApp().GetRequestQueue(); }
    static void pump()
    {
        // The target is set to the tick count already reached, so the step is asked for no further
        // ticks. The requests must be drained before the step that executes them.
        GetGame().m_iRunUntilTick = GetGame().m_iTicksExecuted.load();
        Engine_DrainRequests();
        Engine_RunGameStep();
    }
    // Returns what the engine sent to the user interface and discards the computer players' queue.
    // A test that needs the latter has to pop it before calling this.
    static std::vector<Message> updates()
    {
        popAll(GetApp().GetAIQueue());
        return popAll(GetApp().GetUIUpdateQueue());
    }
    // Skips the request builders, so the sending player and the company named inside the payload
    // can disagree. The assertion here leaves only this helper, not the test that called it.
    static void postRaw(int id, int player, const std::vector<uint8_t>& payload)
    {
        ASSERT_TRUE(requests().PostNew(payload.data(), (int)payload.size(), id, player, 0));
    }
    static std::vector<uint8_t> bytesOf(Packet& packet)
    {
        // Copies just the bytes written so far, not the packet's whole capacity of 256 or 1024,
        // which would add a tail to the message.
        return std::vector<uint8_t>(packet.getBytes(), packet.getBytes() + packet.getUsedSize());
    }
    // The ticker texts added since the test began.
    std::vector<std::string> tickers() const
    {
        std::vector<std::string> out;
        for (int i = m_tickers; i < GetTickerList().GetCount(); ++i)
            out.push_back(GetTickerList().GetMessage(i)->GetText());
        return out;
    }
    // Null when nothing was added since set-up, even if older messages exist.
    const CTickerMessage* lastTicker() const
    {
        const int n = GetTickerList().GetCount();
        return n > m_tickers ? GetTickerList().GetMessage(n - 1) : nullptr;
    }

    // The shortline side's answer to its list, as the list posts it, executed by the engine.
    static void answer(CShortlineOfferList& list)
    {
        // Adding an offer or deciding makes the list post by itself. Those posts are dropped so
        // that the engine executes exactly one answer, the one posted on the next line.
        popAll(GetApp().GetRequestQueue());
        list.Post();
        pump();
    }
    // A list decided with the "AI" stream's first roll within [from, to].
    void decide(CShortlineOfferList& list, int from, int to)
    {
        // The seed has to be set right before the decision, because only the first roll after it
        // is known.
        GetGame().GetAIRandom().Seed(seedDrawing(1, 100, from, to));
        // Leaves only what the decision itself posts in the queue, where a test can pick it up as
        // raw bytes.
        popAll(GetApp().GetRequestQueue());
        list.Decide();
    }

    int m_tickers = 0;
};

TEST_F(AcquireCommands, AnOfferGoesToTheLinesOwnerWithTheNews)
{
    OpponentsStandIn opponents;
    std::unique_ptr<CShortlineOffer> b(offer(bob, 60));
    ASSERT_EQ(requests().AcquireSegment(*b), 1);
    std::unique_ptr<CShortlineOffer> a(offer(ann, 50));
    ASSERT_EQ(requests().AcquireSegment(*a), 1);
    pump();
    // Only the interface queue is emptied here; updates() would also have thrown away the computer
    // player's messages examined next.
    popAll(GetApp().GetUIUpdateQueue());
    // The shortline company's computer player hears of both offers.
    std::vector<Message> heard;
    for (const Message& m : popAll(GetApp().GetAIQueue()))
        if (m.id == UPDATE_ACQUIRE_OFFER) heard.push_back(m);
    ASSERT_EQ(heard.size(), 2u);
    for (const Message& m : heard)
        EXPECT_EQ(m.player, shortline->GetPlayerId());
    // Bob's offer was posted before Ann's, so the first message heard must be his.
    Packet packet(heard[0].payload.data(), (int)heard[0].payload.size());
    CShortlineOffer forwarded(packet, CVersionedArchive::GetCurrentVersion());
    EXPECT_EQ(forwarded.GetPlayerId(), bob->GetPlayerId());
    EXPECT_EQ(forwarded.GetOfferAmount(), 3000000);
    // Only the rival's offer is news to the local player.
    EXPECT_EQ(tickers(),
              (std::vector<std::string>{"Bob of Bob Rail makes an offer for AAA_city-BBB_city Line."}));
    // Stops the test before the pointer is used below if no news was added.
    ASSERT_NE(lastTicker(), nullptr);
    EXPECT_TRUE(lastTicker()->GetFlag());
    EXPECT_EQ(lastTicker()->GetFilterCategory(), TickerCategory::Shortline);
    EXPECT_EQ(lastTicker()->GetParamB(), line->GetId());
}

TEST_F(AcquireCommands, AnOfferNamingAnotherCompanyIsRefused)
{
    std::unique_ptr<CShortlineOffer> b(offer(bob, 60));
    Packet packet(256);
    b->WriteToPacket(packet);
    postRaw(COMMAND_ACQUIRE_SEGMENT, ann->GetPlayerId(), bytesOf(packet));
    // A company that is not in the game, and an offer cut short.
    CShortlineOffer stranger;
    stranger.Setup(line->GetId(), 6, 50, false, false);
    Packet strange(256);
    stranger.WriteToPacket(strange);
    postRaw(COMMAND_ACQUIRE_SEGMENT, 6, bytesOf(strange));
    // Four bytes are too few for an offer. All three bad requests run in the same pump, and each
    // is told apart by its own log line.
    postRaw(COMMAND_ACQUIRE_SEGMENT, bob->GetPlayerId(), {0, 0, 0, 0});
    pump();
    EXPECT_TRUE(updates().empty());
    EXPECT_TRUE(tickers().empty());
    EXPECT_TRUE(log->contains("Engine_DoCmd_AcquireSegment: player 0 may not offer for player 1"));
    EXPECT_TRUE(log->contains("Engine_DoCmd_AcquireSegment: player=6"));
    EXPECT_TRUE(log->contains("Engine_DoCmd_AcquireSegment: the offer is cut short"));
}

TEST_F(AcquireCommands, AForgedAnswerIsRefusedWithNothingChanged)
{
    CShortlineOfferList list(offer(bob, 50));
    // Without a bribe, a roll from 1 to 50 is enough for this offer to be accepted.
    decide(list, 1, 50);
    ASSERT_EQ(list.GetResult(), SOLSold);
    // Keeps the genuine answer's bytes. They are sent three times below, with only the sender
    // changing, so the sender alone decides between refusal and sale.
    const std::vector<Message> posted = popAll(GetApp().GetRequestQueue());
    ASSERT_EQ(posted.size(), 1u);
    ASSERT_EQ(posted[0].player, shortline->GetPlayerId());

    // Bob sends the shortline company's answer himself, and so does the local player.
    postRaw(COMMAND_ACQUIRE_SEGMENT_RESPONSE, bob->GetPlayerId(), posted[0].payload);
    postRaw(COMMAND_ACQUIRE_SEGMENT_RESPONSE, ann->GetPlayerId(), posted[0].payload);
    pump();
    EXPECT_TRUE(updates().empty());
    EXPECT_EQ(line->GetOwner(), shortline->GetPlayerId());
    EXPECT_EQ(bob->GetCash(), kCash);
    EXPECT_TRUE(tickers().empty());
    EXPECT_EQ(log->count("Engine_DoCmd_AcquireSegmentResponse: an answer from player"), 2);

    // Money that would pay the buyer is refused too, even from the shortline company.
    Packet forged(1024);
    // This time the sender is the rightful one, so the refusal has to come from the content. The
    // amount of -5,000,000, if it were subtracted from Bob's cash, would raise it by 5,000,000.
    forged.putWord(bob->GetPlayerId());
    forged.putWord(bob->GetPlayerId());
    forged.putWord(SOLSold);
    forged.putLong(line->GetId());
    forged.putLong(1000);
    forged.putWord(1);
    forged.putWord(1);
    forged.putLong(line->GetId());
    forged.putWord(bob->GetPlayerId());
    forged.putString("");
    forged.putWord(0);
    forged.putLong(-5000000);
    forged.putLong(0);
    forged.putLong(0);
    postRaw(COMMAND_ACQUIRE_SEGMENT_RESPONSE, shortline->GetPlayerId(), bytesOf(forged));
    pump();
    EXPECT_TRUE(updates().empty());
    EXPECT_EQ(line->GetOwner(), shortline->GetPlayerId());
    EXPECT_EQ(bob->GetCash(), kCash);
    EXPECT_TRUE(log->contains("Engine_DoCmd_AcquireSegmentResponse: a malformed offer list refused"));

    // The shortline company's own answer sells the line.
    postRaw(COMMAND_ACQUIRE_SEGMENT_RESPONSE, shortline->GetPlayerId(), posted[0].payload);
    pump();
    EXPECT_EQ(line->GetOwner(), bob->GetPlayerId());
}

TEST_F(AcquireCommands, ASaleMovesTheLineAndChargesTheBribe)
{
    CShortlineOfferList list(offer(bob, 50, false, true));
    // The bribe is a tenth of the price: 2,000,000 / 10 = 200,000.
    ASSERT_EQ(list.GetPlayerOffer(bob->GetPlayerId())->GetBribeCost(), 200000);
    // Waiting: the line remembers the offer; no money moves yet.
    answer(list);
    const TrackOfferRecord* record = line->GetOfferRecord(bob->GetPlayerId());
    ASSERT_NE(record, nullptr);
    // Price and bribe together: 2,000,000 + 200,000. The odds of 65 recorded with it are why a
    // roll from 1 to 65 sells further down.
    EXPECT_EQ(record->m_iTotal, 2200000);
    EXPECT_EQ(record->m_iOdds, 65);
    EXPECT_NE(line->GetPendingOffer(), 0u);
    EXPECT_EQ(bob->GetCash(), kCash);
    std::vector<Message> seen = updates();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].id, UPDATE_ACQUIRE_RESULT);
    // The result is addressed to no single player.
    EXPECT_EQ(seen[0].player, kPlayerNone);

    decide(list, 1, 65);
    ASSERT_EQ(list.GetResult(), SOLSold);
    answer(list);
    EXPECT_EQ(line->GetOwner(), bob->GetPlayerId());
    EXPECT_EQ(line->GetNote(), "Purchased from UI");
    // The price and the bribe: 2,000,000 for the line, a tenth of it on the side.
    EXPECT_EQ(bob->GetCash(), kCash - 2000000 - 200000);
    EXPECT_EQ(bob->GetScandalPoints(), 10);
    // The check did take place; the engine seed chosen in SetUp is what keeps it from turning into
    // a scandal.
    EXPECT_TRUE(log->contains("Bribery scandal check"));
    EXPECT_EQ(ann->GetCash(), kCash);
    EXPECT_EQ(cal->GetScandalPoints(), 0);
    seen = updates();
    // Other updates may come before the result, so only the last one is examined.
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().id, UPDATE_ACQUIRE_RESULT);
    EXPECT_EQ(seen.back().player, kPlayerNone);
    EXPECT_EQ(listOf(seen.back())->GetResult(), SOLSold);
    EXPECT_EQ(tickers(), (std::vector<std::string>{"Bob of Bob Rail buys AAA_city-BBB_city Line."}));
}

TEST_F(AcquireCommands, ARefusalChargesOnlyTheBribersAndClearsTheMark)
{
    CShortlineOfferList list(offer(bob, 50, false, true));
    list.AddOffer(offer(cal, 40));
    // The waiting answer sets the pending mark first; otherwise finding it cleared at the end
    // would prove nothing.
    answer(list);
    ASSERT_NE(line->GetPendingOffer(), 0u);
    // A roll above 90 turns down both offers. Bob still loses his 200,000 bribe, while Cal, who
    // offered none, pays nothing.
    decide(list, 91, 100);
    ASSERT_EQ(list.GetResult(), SOLNoSale);
    answer(list);
    EXPECT_EQ(line->GetOwner(), shortline->GetPlayerId());
    EXPECT_EQ(line->GetPendingOffer(), 0u);
    EXPECT_EQ(bob->GetCash(), kCash - 200000);
    EXPECT_EQ(bob->GetScandalPoints(), 10);
    EXPECT_EQ(cal->GetCash(), kCash);
    EXPECT_EQ(cal->GetScandalPoints(), 0);
    const std::vector<std::string> news = tickers();
    ASSERT_EQ(news.size(), 1u);
    EXPECT_EQ(news[0].rfind("AAA_city-BBB_city Line turns down offers up to ", 0), 0u) << news[0];
    // The news quotes the best price without the bribe: 2,000,000, not the 2,200,000 that Bob
    // would have paid in total.
    EXPECT_NE(news[0].find("$2.00 Million"), std::string::npos) << news[0];
    EXPECT_TRUE(lastTicker()->GetFlag());
}

TEST_F(AcquireCommands, ABuyerShortOfThePriceBorrowsForFiveYears)
{
    CShortlineOfferList list(offer(bob, 50, false, true));
    decide(list, 1, 65);
    ASSERT_EQ(list.GetResult(), SOLSold);
    // 1,900,000 and the overdraft fall short of 2,200,000; the bank's five-year offer at his limit
    // (a quarter of his cash, rounded down to 450,000) makes up the rest.
    bob->SetCash(1900000);
    // Cash was lowered only after the decision, so the shortage is met at payment. Traced:
    // 1,900,000 / 4 = 475,000, lent as 450,000; 2,350,000 less 2,200,000 leaves 150,000.
    answer(list);
    EXPECT_EQ(line->GetOwner(), bob->GetPlayerId());
    LoanInfo loan;
    ASSERT_EQ(bob->GetLoanInfos(&loan, 1), 1);
    EXPECT_EQ(loan.term, 5);
    EXPECT_EQ(loan.amount, 450000);
    EXPECT_EQ(bob->GetCash(), 1900000 + 450000 - 2200000);
}

TEST_F(AcquireCommands, ABuyerWhoCannotPayLosesPrestigeAndWaits)
{
    CShortlineOfferList list(offer(bob, 50, false, true));
    decide(list, 1, 65);
    ASSERT_EQ(list.GetResult(), SOLSold);
    answer(list);
    ASSERT_EQ(line->GetOwner(), bob->GetPlayerId());

    // The same sale again on a second line, after Bob's money is gone and no bank will lend.
    CTrackSegment* first = line;
    TrackCostTotals totals;
    totals.totalToPay = 1401572;
    // From here on line means the second segment, and the checks below are about it. The first one
    // already belongs to Bob.
    line = segments().CreateSegment(shortline->GetPlayerId(), 1, 1, 4, 1, totals, 3, kEast, "test",
                                    kSegmentPrebuilt, 0);
    ASSERT_NE(line, nullptr);
    ASSERT_NE(line, first);
    // Moves the clock past the delay that follows a purchase, so the earlier sale does not stand
    // in the way of this one.
    GetGame().m_iGameTime = GetGame().m_iGameTime.load() + kPastPurchaseDelay;
    cal->SetCash(kCash);
    // The buyer in this second round is Cal, not Bob.
    CShortlineOfferList second(offer(cal, 50));
    answer(second); // remembered while waiting
    decide(second, 1, 50);
    ASSERT_EQ(second.GetResult(), SOLSold);
    // Set after the decision, so the list still says sold and the failure arises when the engine
    // collects. The debt is far too deep for a loan to cover.
    cal->SetCash(-1000000000);
    // Points are granted first so that the loss of 5 has something to come off.
    cal->AwardPoints(20, "a fine year", 0, -1);
    const int32_t points = cal->GetPoints();
    updates();
    answer(second);
    EXPECT_EQ(line->GetOwner(), shortline->GetPlayerId());
    EXPECT_EQ(line->GetPendingOffer(), 0u);
    EXPECT_TRUE(line->GetOfferState(cal->GetPlayerId()));
    EXPECT_EQ(cal->GetPoints(), points - 5);
    EXPECT_EQ(cal->GetCash(), -1000000000); // nothing booked
    const std::vector<Message> seen = updates();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().id, UPDATE_ACQUIRE_RESULT);
    EXPECT_EQ(listOf(seen.back())->GetResult(), SOLInsufficientFunds);
    const std::vector<std::string> news = tickers();
    ASSERT_FALSE(news.empty());
    EXPECT_EQ(news.back(), "Cal Rail could not pay for AAA_city-BBB_city Line.");
}

TEST_F(AcquireCommands, EveryOtherEndClearsThePendingMarkAndIsPassedOn)
{
    // All rounds share one line and one Bob. That works because each end leaves owner and cash as
    // they were and clears the mark, which the next waiting answer sets again.
    for (int32_t result : {SOLInsufficientFunds, SOLVoid, SOLAlreadyLinked, SOLBankrupt, SOLAuction})
    {
        CShortlineOfferList list(offer(bob, 50, false, true));
        answer(list);
        ASSERT_NE(line->GetPendingOffer(), 0u) << result;
        updates();
        // The result is set by hand, so no roll is involved.
        list.SetResult(result);
        answer(list);
        EXPECT_EQ(line->GetPendingOffer(), 0u) << result;
        EXPECT_EQ(line->GetOwner(), shortline->GetPlayerId()) << result;
        // Bob's offer carries a bribe, yet none of these ends charges it, unlike a sale or a
        // refusal.
        EXPECT_EQ(bob->GetCash(), kCash) << result;
        const std::vector<Message> seen = updates();
        ASSERT_EQ(seen.size(), 1u) << result;
        EXPECT_EQ(seen[0].id, UPDATE_ACQUIRE_RESULT);
        EXPECT_EQ(seen[0].player, kPlayerNone);
        EXPECT_EQ(listOf(seen[0])->GetResult(), result);
    }
}

TEST_F(AcquireCommands, ALineSoldMeanwhileIsNotSoldAgain)
{
    CShortlineOfferList list(offer(bob, 50));
    decide(list, 1, 50);
    ASSERT_EQ(list.GetResult(), SOLSold);
    // The line went to Cal (at an auction, say) before the answer is executed.
    line->TransferOwnership(cal->GetPlayerId(), true);
    answer(list);
    EXPECT_EQ(line->GetOwner(), cal->GetPlayerId());
    EXPECT_EQ(bob->GetCash(), kCash);
    EXPECT_EQ(cal->GetCash(), kCash);
    const std::vector<Message> seen = updates();
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back().id, UPDATE_ACQUIRE_RESULT);
    // The list arrived as sold, but the engine passes it on as void, so receivers learn that this
    // sale did not happen.
    EXPECT_EQ(listOf(seen.back())->GetResult(), SOLVoid);
    EXPECT_TRUE(log->contains("segment " + std::to_string(line->GetId()) + " is no longer the shortline's"));
}

TEST_F(AcquireCommands, TheLocalPlayerHearsOfRivalsAndOfTrustBusting)
{
    CShortlineOfferList list(offer(ann, 50));
    answer(list);
    // Ann is the local player, and her own offer is no news to her.
    EXPECT_TRUE(tickers().empty());
    popAll(GetApp().GetRequestQueue());
    list.AddOffer(offer(bob, 50));
    // The last of the list's posts is the one after Bob's offer.
    std::vector<Message> posted = popAll(GetApp().GetRequestQueue());
    ASSERT_FALSE(posted.empty());
    postRaw(COMMAND_ACQUIRE_SEGMENT_RESPONSE, shortline->GetPlayerId(), posted.back().payload);
    pump();
    EXPECT_EQ(tickers(), (std::vector<std::string>{"Bob Rail also bid for AAA_city-BBB_city Line."}));
    EXPECT_EQ(lastTicker()->GetKind(), TICKER_KIND_OWN_TRACK);

    trustbust();
    // Counted after the trust-busting, which may bring news of its own, so that exactly one more
    // message is expected from the answer.
    const size_t before = tickers().size();
    popAll(GetApp().GetRequestQueue());
    EXPECT_TRUE(list.Revalidate());
    posted = popAll(GetApp().GetRequestQueue());
    // Revalidating posts the changed list once; those bytes are then sent on as the shortline
    // company's answer.
    ASSERT_EQ(posted.size(), 1u);
    postRaw(COMMAND_ACQUIRE_SEGMENT_RESPONSE, shortline->GetPlayerId(), posted[0].payload);
    pump();
    EXPECT_EQ(line->GetPendingOffer(), 0u);
    ASSERT_EQ(tickers().size(), before + 1);
    EXPECT_EQ(tickers().back(), "Trust-busters stop the sale of AAA_city-BBB_city Line.");
    EXPECT_EQ(lastTicker()->GetFilterCategory(), TickerCategory::Unfilterable);
}

} // namespace
