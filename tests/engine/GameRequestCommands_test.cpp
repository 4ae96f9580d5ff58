// The running game's request handlers on the small grass map, each request posted through the
// request builders (or as raw bytes where a message is forged) and run by the real engine step:
// segment settings only by the owner, auctions only of the seller's own segment, bids answered
// with their code, the shared controls (speed, pause, cheats) as the options allow, network ticks,
// loans refinanced only on a real offer, saving and loading answering failure, and the effect
// request that nothing legitimate sends refused.
#include "engine/GameRequestCommands.h"

#include "app/shell/VaspApp.h"
#include "companies/Auction.h"
#include "companies/Economy.h"
#include "engine/ActionQueue.h"
#include "engine/EngineThread.h"
#include "engine/EventList.h"
#include "engine/GameOptions.h"
#include "engine/TimedEffect.h"
#include "lib/ByteOrder.h"
#include "lib/MessageIds.h"
#include "lib/StringTable.h"
#include "tests/support/AppQueues.h"
#include "tests/world/TrackFixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

using namespace track_test;

namespace
{

constexpr int64_t kCash = 10000000;

struct Update
{
    int id;
    int16_t player;
    std::vector<uint8_t> payload;
    int32_t at(int offset) const { return (int32_t)GetLE32(payload.data() + offset); }
};

class GameRequestCommands : public TrackGame
{
protected:
    void SetUp() override
    {
        GetGame().Reset(true);
        TrackGame::SetUp();
        Engine_InstallGameRequestCommands();
        using city_test::simpleCity;
        readCities(city_test::cityFile({simpleCity("AAA", 1, 1), simpleCity("BBB", 4, 1)}));
        GetGame().m_iSessionKind = SESSION_SINGLE;
        GetGame().m_iEngineState = ENGINE_RUNNING;
        GetGame().m_iLocalPlayer = 0;
        ann = addPlayer("Ann");
        bob = addPlayer("Bob");
        ann->SetCash(kCash);
        bob->SetCash(kCash);
        GetEconomy().Reset(nullptr);
        GetGame().GetLoanList().RemoveAll();
        line = lay(0, 1, 1, std::vector<uint16_t>(3, cell(DIRECTION_EAST)), kSegmentPrebuilt);
        drainAll();
        log->clear();
    }
    void TearDown() override
    {
        GetGame().Reset(true);
        GetGame().GetLoanList().RemoveAll();
        GetGame().m_iEngineState = ENGINE_NO_SESSION;
        drainAll();
        TrackGame::TearDown();
    }

    static void drainAll() { DrainAppQueues(); }
    static void pump()
    {
        GetGame().m_iRunUntilTick = GetGame().m_iTicksExecuted.load();
        Engine_DrainRequests();
        Engine_RunGameStep();
    }
    static CActionQueue& requests() { return GetApp().GetRequestQueue(); }
    static void postRaw(int id, int player, const std::vector<uint8_t>& payload)
    {
        ASSERT_TRUE(requests().PostNew(payload.data(), (int)payload.size(), id, player, 0));
    }
    static std::vector<Update> updates()
    {
        std::vector<Update> out;
        while (CPacket* p = GetApp().GetUIUpdateQueue().Pop())
        {
            out.push_back({p->GetType(), (int16_t)p->GetPlayer(),
                           std::vector<uint8_t>(p->GetPayload(), p->GetPayload() + p->GetPayloadSize())});
            delete p;
        }
        while (CPacket* p = GetApp().GetAIQueue().Pop())
            delete p;
        return out;
    }
    static std::vector<int> ids(const std::vector<Update>& all)
    {
        std::vector<int> out;
        for (const Update& u : all)
            out.push_back(u.id);
        return out;
    }
    // A network game whose shared controls are the host's (company 0) alone.
    static void hostOnlyControls()
    {
        GetGame().m_iSessionKind = SESSION_HOST;
        GetGame().m_iHostPlayer = 0;
        CGameOptions& options = GetGame().GetGameOptions();
        options.AnyPlayerCanPause = options.AnyPlayerCanResume = options.AnyPlayerCanSetGameSpeed = false;
    }
    // The trigger's payload as its builder lays it out: the asset word, the segment, the price and
    // the seller.
    static std::vector<uint8_t> trigger(int32_t segment, int64_t price, uint16_t seller)
    {
        std::vector<uint8_t> p(Auction::kTriggerPayloadSize, 0);
        PutLE32(p.data() + 5, (uint32_t)segment);
        PutLE64(p.data() + 15, price);
        PutLE16(p.data() + 35, seller);
        return p;
    }

    CPlayer* ann = nullptr;
    CPlayer* bob = nullptr;
    CTrackSegment* line = nullptr;
};

TEST_F(GameRequestCommands, OnlyTheOwnerChangesItsSegment)
{
    ASSERT_NE(line, nullptr);
    const int64_t cash = ann->GetCash();
    // Bob's requests for Ann's segment are dropped without an answer and change nothing.
    requests().SegmentRequest(COMMAND_UPGRADE_MANAGER, line->GetId(), 1, 1);
    postRaw(COMMAND_SEGMENT_DIVISION, 1, {(uint8_t)line->GetId(), 0, 0, 0, 5, 0, 0, 0});
    postRaw(COMMAND_TRACK_HALT_CONSTRUCTION, 1, {(uint8_t)line->GetId(), 0, 0, 0, 1, 0, 0, 0});
    pump();
    EXPECT_TRUE(updates().empty());
    EXPECT_FALSE(line->HasManager());
    EXPECT_EQ(line->GetDivision(), 1);
    EXPECT_FALSE(line->IsHalted());
    EXPECT_EQ(ann->GetCash(), cash);

    // Ann's own are executed; the settings are answered, the construction controls are not.
    requests().SegmentRequest(COMMAND_UPGRADE_MANAGER, line->GetId(), 1, 0);
    postRaw(COMMAND_SEGMENT_DIVISION, 0, {(uint8_t)line->GetId(), 0, 0, 0, 5, 0, 0, 0});
    postRaw(COMMAND_TRACK_HALT_CONSTRUCTION, 0, {(uint8_t)line->GetId(), 0, 0, 0, 1, 0, 0, 0});
    // A message cut short and a segment that does not exist.
    postRaw(COMMAND_UPGRADE_MANAGER, 0, {(uint8_t)line->GetId(), 0, 0, 0});
    postRaw(COMMAND_UPGRADE_MANAGER, 0, {99, 0, 0, 0, 1, 0, 0, 0});
    pump();
    EXPECT_EQ(ids(updates()), (std::vector<int>{UPDATE_UPGRADE_MANAGER, UPDATE_SEGMENT_DIVISION}));
    EXPECT_TRUE(line->HasManager());
    EXPECT_EQ(line->GetDivision(), 5);
    EXPECT_TRUE(line->IsHalted());
    EXPECT_TRUE(log->contains("Engine_DoCmd_SegmentRequest: payload of 4 bytes is too short"));
}

TEST_F(GameRequestCommands, AnAuctionSellsOnlyTheSellersOwnSegment)
{
    CEventList& events = GetGame().GetEventList();
    // The sell panel's price: half the market value.
    const int64_t price = line->GetMarketValue() / 2;
    ASSERT_GT(price, 0);
    // Bob puts Ann's segment up for sale, naming her as the seller: nothing is queued.
    postRaw(COMMAND_AUCTION_TRIGGER, 1, trigger(line->GetId(), price, 0));
    // A segment that does not exist.
    postRaw(COMMAND_AUCTION_TRIGGER, 0, trigger(99, price, 0));
    pump();
    EXPECT_EQ(events.GetQueuedCount(), 0);
    EXPECT_EQ(GetGame().GetCurrentEvent(), nullptr);
    EXPECT_TRUE(log->contains("Engine_DoCmd_AuctionTrigger: player 1 may not sell segment"));
    EXPECT_TRUE(updates().empty());

    // Ann sells her own, and the payload's seller (Bob) does not count.
    postRaw(COMMAND_AUCTION_TRIGGER, 0, trigger(line->GetId(), price, 1));
    pump();
    const auto* auction = dynamic_cast<const Auction*>(GetGame().GetCurrentAuction());
    ASSERT_NE(auction, nullptr);
    EXPECT_EQ(auction->GetOwner(), 0);
    EXPECT_EQ(auction->GetSegmentId(), line->GetId());
}

TEST_F(GameRequestCommands, AnAuctionAsksAPositivePriceUpToTheMarketValue)
{
    CEventList& events = GetGame().GetEventList();
    const int64_t value = line->GetMarketValue();
    ASSERT_GT(value, 1);
    ASSERT_LT(value, 100000000);
    auto auctions = [&events] { return events.GetQueuedCount() + (GetGame().GetCurrentEvent() ? 1 : 0); };
    // Nothing at all, a price that pays the buyer, one dollar over the value, and prices whose
    // shortline claim or booking would wrap the books: no auction, and a line that says why.
    for (int64_t price : {(int64_t)0, (int64_t)-1, INT64_MIN, value + 1, (int64_t)100000000,
                          (int64_t)9000000000000000000LL, INT64_MAX})
    {
        log->clear();
        postRaw(COMMAND_AUCTION_TRIGGER, 0, trigger(line->GetId(), price, 0));
        pump();
        EXPECT_EQ(auctions(), 0) << price;
        EXPECT_TRUE(log->contains("Engine_DoCmd_AuctionTrigger: player 0 asked " + std::to_string(price) +
                                  " for segment " + std::to_string(line->GetId()) +
                                  ", outside 1 to its market value " + std::to_string(value) +
                                  "; no auction"))
            << price;
    }
    EXPECT_TRUE(updates().empty());
    EXPECT_EQ(ann->GetCash(), kCash);

    // The sell panel's half, a foreclosure's whole value and a single dollar are auctions.
    for (int64_t price : {value / 2, value, (int64_t)1})
        postRaw(COMMAND_AUCTION_TRIGGER, 0, trigger(line->GetId(), price, 0));
    pump();
    EXPECT_EQ(auctions(), 3);
    const auto* auction = dynamic_cast<const Auction*>(GetGame().GetCurrentAuction());
    ASSERT_NE(auction, nullptr);
    EXPECT_EQ(auction->GetNextMinimumBid(), value / 2 - value / 2 % Auction::GetBidIncrement(value / 2));

    // A foreclosure asked the value the line had when it was posted; if the value has fallen since,
    // it asks what the line is worth now.
    log->clear();
    ann->m_bInBankruptcy = true;
    ann->m_iForeclosureAmount = 1000000;
    postRaw(COMMAND_AUCTION_TRIGGER, 0, trigger(line->GetId(), value * 2, 0));
    pump();
    ann->m_bInBankruptcy = false;
    ann->m_iForeclosureAmount = 0;
    EXPECT_EQ(auctions(), 4);
    EXPECT_TRUE(log->contains("the foreclosure of segment " + std::to_string(line->GetId()) + " asks " +
                              std::to_string(value) + ", its value now"));

    // An auction of an asset other than track has no market value, but a price of nothing is
    // refused all the same.
    log->clear();
    std::vector<uint8_t> asset = trigger(0, 0, 0);
    PutLE32(asset.data() + 1, 3);
    postRaw(COMMAND_AUCTION_TRIGGER, 0, asset);
    pump();
    EXPECT_EQ(auctions(), 4);
    EXPECT_TRUE(log->contains("Engine_DoCmd_AuctionTrigger: player 0 asked 0; no auction"));

    // The shortline company's own auctions ask what its offers' curve gives, up to two and a half
    // times the value; a price of nothing is refused there too.
    bob->SetType(PLAYER_KIND_SHORTLINE);
    GetGame().m_iShortlinePlayer = bob->GetPlayerId();
    line->TransferOwnership(bob->GetPlayerId(), false);
    const int64_t shortlineValue = line->GetMarketValue();
    postRaw(COMMAND_AUCTION_TRIGGER, 1, trigger(line->GetId(), shortlineValue * 5 / 2, 1));
    postRaw(COMMAND_AUCTION_TRIGGER, 1, trigger(line->GetId(), 0, 1));
    pump();
    EXPECT_EQ(auctions(), 5);
    EXPECT_TRUE(log->contains("Engine_DoCmd_AuctionTrigger: player 1 asked 0 for segment"));
}

TEST_F(GameRequestCommands, BidsWithoutTheirAuctionAreAnsweredWithTheCode)
{
    std::vector<uint8_t> bid(22, 0);
    PutLE16(bid.data(), 0); // names Ann; Bob sends it
    PutLE32(bid.data() + 2, 7);
    PutLE64(bid.data() + 6, 3000000000LL);
    postRaw(COMMAND_AUCTION_BID, 1, bid);
    // Involvement in an auction that is not there is dropped.
    postRaw(COMMAND_AUCTION_PLAYER_INVOLVED, 1, {7, 0, 0, 0x80});
    pump();
    const std::vector<Update> all = updates();
    ASSERT_EQ(ids(all), (std::vector<int>{UPDATE_AUCTION_BID_ERROR}));
    EXPECT_EQ(all[0].at(18), AUCTION_NONE);
    EXPECT_EQ(GetLE16(all[0].payload.data()), 1); // the sender's bid
    EXPECT_EQ(bob->GetCash(), kCash);
}

TEST_F(GameRequestCommands, TheEffectRequestIsRefusedWithNothingChanged)
{
    const int effects = GetGame().GetGameEffectList().GetCount();
    postRaw(kRequestAddGameEffect, 0, std::vector<uint8_t>(64, 1));
    pump();
    EXPECT_EQ(GetGame().GetGameEffectList().GetCount(), effects);
    EXPECT_TRUE(updates().empty());
    EXPECT_TRUE(log->contains("Engine_DoCmd_AddGameEffect: request from player 0 refused"));
    EXPECT_EQ(ann->GetCash(), kCash);
}

TEST_F(GameRequestCommands, TheSpeedChangesAsTheOptionsAllow)
{
    GetGame().SetGameSpeed(2, 0);
    requests().SetGameSpeed(4);
    pump();
    EXPECT_EQ(GetGame().m_iGameSpeed.load(), 4);
    std::vector<Update> all = updates();
    ASSERT_EQ(ids(all), (std::vector<int>{UPDATE_GAMESPEED}));
    EXPECT_EQ(all[0].at(0), 4);
    requests().DecreaseGameSpeed();
    pump();
    EXPECT_EQ(GetGame().m_iGameSpeed.load(), 3);
    updates();

    // A client's change in a game whose speed is the host's is not executed.
    hostOnlyControls();
    for (int id : {COMMAND_INCREASE_GAME_SPEED, COMMAND_DECREASE_GAME_SPEED})
        requests().PostSimpleRequest(id, 1);
    postRaw(kRequestSetGameSpeed, 1, {0, 0, 0, 0});
    pump();
    EXPECT_EQ(GetGame().m_iGameSpeed.load(), 3);
    EXPECT_TRUE(updates().empty());
    requests().PostSimpleRequest(COMMAND_INCREASE_GAME_SPEED, 0);
    pump();
    EXPECT_EQ(GetGame().m_iGameSpeed.load(), 4);
}

TEST_F(GameRequestCommands, PlayersPauseAndResumeAsTheOptionsAllow)
{
    hostOnlyControls();
    // A client without the option changes nothing.
    requests().PostSimpleRequest(kRequestPlayerPause, 1);
    pump();
    EXPECT_FALSE(GetGame().m_bPlayerPause.load());
    // The host pauses; a second pause changes nothing more.
    requests().PostSimpleRequest(kRequestPlayerPause, 0);
    pump();
    requests().PostSimpleRequest(kRequestPlayerPause, 0);
    pump();
    EXPECT_TRUE(GetGame().m_bPlayerPause.load());
    EXPECT_EQ(ids(updates()), (std::vector<int>{kUpdatePlayerPaused}));
    // Only the host resumes, until every player may.
    requests().PostSimpleRequest(kRequestPlayerResume, 1);
    pump();
    EXPECT_TRUE(GetGame().m_bPlayerPause.load());
    GetGame().GetGameOptions().AnyPlayerCanResume = true;
    requests().PostSimpleRequest(kRequestPlayerResume, 1);
    pump();
    EXPECT_FALSE(GetGame().m_bPlayerPause.load());
    const std::vector<Update> all = updates();
    ASSERT_EQ(ids(all), (std::vector<int>{kUpdatePlayerResumed}));
    EXPECT_EQ(all[0].player, 1);

    // Outside play a pause request does nothing.
    GetGame().m_iEngineState = ENGINE_AFTERMATH;
    requests().PostSimpleRequest(kRequestPlayerPause, 0);
    Engine_DrainRequests();
    Engine_RunPreGameStep();
    EXPECT_FALSE(GetGame().m_bPlayerPause.load());
}

TEST_F(GameRequestCommands, OnlyTheHostEnablesCheatsAndCheatWordsDoNothing)
{
    hostOnlyControls();
    requests().PostSimpleRequest(kRequestEnableCheats, 1);
    requests().CheatCommand("money", 1);
    pump();
    EXPECT_FALSE(GetGame().IsCheatCodesEnabled());
    requests().PostSimpleRequest(kRequestEnableCheats, 0);
    requests().CheatCommand("money", 0);
    pump();
    EXPECT_TRUE(GetGame().IsCheatCodesEnabled());
    EXPECT_TRUE(log->contains("Cheat codes enabled."));
    EXPECT_EQ(ann->GetCash(), kCash);
    EXPECT_TRUE(updates().empty());
}

TEST_F(GameRequestCommands, ANetworkTickGrantsItsStretchAndIsAcknowledged)
{
    postRaw(COMMAND_NETWORK_TICK, -1, {40, 0, 0, 0});
    GetGame().m_iRunUntilTick = GetGame().m_iTicksExecuted.load();
    Engine_DrainRequests();
    Engine_RunGameStep();
    EXPECT_EQ(GetGame().m_iRunUntilTick.load(), 40);
    // The acknowledgement was posted for the local player and runs at the next boundary.
    GetGame().m_iAwaitedAck = 65535;
    pump();
    EXPECT_EQ(GetGame().m_iAwaitedAck, 0);
    requests().PostSimpleRequest(COMMAND_NETWORK_TICK_ACK, 6);
    pump();
    EXPECT_TRUE(log->contains("Engine_DoCmd_NetworkTickAck: player=6"));
    EXPECT_EQ(GetGame().m_iAwaitedAck, 0);
}

TEST_F(GameRequestCommands, ALoanIsRefinancedOnlyOnARealOffer)
{
    int32_t loanId = -1;
    ASSERT_EQ(ann->AddLoan(1000000, 9, 10, kLenderBank, &loanId, true), 0);
    LoanInfo offer;
    ASSERT_EQ(GetGame().GetLoanOffer(0, offer, -1, 1000000), 0);
    ASSERT_GT(offer.amount, 500000);
    // An amount beyond the offer, and an offer that does not exist, book nothing.
    requests().LoanRefinance(loanId, offer.amount + 1, 1, 30, -1, 0);
    requests().LoanRefinance(loanId, 500000, 1, 30, 12345, 0);
    requests().LoanRefinance(loanId, 0, 1, 30, -1, 0);
    pump();
    ASSERT_EQ(ann->GetLoanCount(), 1);
    LoanInfo kept;
    ASSERT_TRUE(ann->GetLoanInfo(kept, loanId));
    EXPECT_EQ(kept.amount, 1000000);
    // A real one replaces the loan on the offer's own rate and term, not the request's.
    requests().LoanRefinance(loanId, 500000, 1, 30, -1, 0);
    pump();
    EXPECT_FALSE(ann->GetLoanInfo(kept, loanId));
    LoanInfo loans[4];
    ASSERT_EQ(ann->GetLoanInfos(loans, 4), 1);
    EXPECT_EQ(loans[0].amount, 500000);
    EXPECT_EQ(loans[0].rate, offer.rate);
    EXPECT_EQ(loans[0].term, offer.term);
}

TEST_F(GameRequestCommands, SavingAndLoadingAnswerFailure)
{
    auto fileRequest = [](int id, const char* name)
    {
        std::vector<uint8_t> p(4, 0);
        p.insert(p.end(), name, name + std::strlen(name) + 1);
        postRaw(id, 0, p);
    };
    fileRequest(kRequestSaveGame, "../../etc/game.sav");
    pump();
    std::vector<Update> all = updates();
    ASSERT_EQ(ids(all), (std::vector<int>{kUpdateSaveGameStarted, UPDATE_POST_MESSAGEBOX}));
    EXPECT_STREQ(reinterpret_cast<const char*>(all[1].payload.data()),
                 GetLoadSaveErrorText(kLoadSaveWriteFailed));
    EXPECT_TRUE(log->contains("Cannot save the game to game.sav"));

    fileRequest(kRequestLoadGame, "saved.sav");
    fileRequest(kRequestLoadGame, "dir/..");
    pump();
    all = updates();
    ASSERT_EQ(ids(all), (std::vector<int>{kUpdateLoadGameStarted, kUpdateLoadGameResult,
                                          kUpdateLoadGameStarted, kUpdateLoadGameResult}));
    EXPECT_EQ(all[1].at(0), kLoadSaveGameOpenFailed);
    EXPECT_EQ(all[3].at(0), kLoadSaveBadPath);
}

TEST(LoadSaveErrorText, CodesWithoutATextAreUnknown)
{
    EXPECT_STREQ(GetLoadSaveErrorText(0), "Unknown Error");
    EXPECT_STREQ(GetLoadSaveErrorText(115), "Unknown Error");
    EXPECT_STRNE(GetLoadSaveErrorText(kLoadSaveWriteFailed), "Unknown Error");
}

} // namespace
