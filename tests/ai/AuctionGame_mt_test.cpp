// Headless games on the default map with seven computer companies, their opponents' thread paced:
// early in the second year the test puts up for auction the computer company's segment that most
// of the other computer companies' projects want; the companies that value it at its opening bid
// or more bid, and the engine's result gives it to the last high bidder; the computer companies' chat lines
// reach the ticker, none saying a line twice; two runs with the same seeds post the same requests at the same
// ticks.
#include "ai/AIPlayer.h"
#include "ai/AIProject.h"
#include "ai/AIThread.h"
#include "app/shell/VaspApp.h"
#include "companies/Player.h"
#include "companies/PlayerArray.h"
#include "engine/ActionQueue.h"
#include "engine/Game.h"
#include "engine/TickerList.h"
#include "lib/ByteOrder.h"
#include "lib/MessageIds.h"
#include "tests/support/ActionRecorder.h"
#include "tests/support/DefaultGameTest.h"
#include "tests/support/HeadlessDriver.h"
#include "world/TrackSegment.h"
#include "world/TrackSegmentArray.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

namespace
{

constexpr int kComputerCompanies = 7;
// The stop after the first year's twelve months.
constexpr int kAuctionMonth = 13;
constexpr int kTicksPerMonth = 120;
// The bid request's amount.
constexpr int kBidAmountOffset = 6;

struct PlayedGame
{
    RecordedRun played;
    std::set<int> computers;
    int32_t segment = -1;
    int seller = -1;
    // The computer companies that valued the segment at its opening bid or more.
    std::set<int> wanting;
    int ownerAfter = -1;
    // The computer companies' lines in the ticker.
    std::vector<std::pair<int, std::string>> chat;
};

bool isComputer(int id)
{
    const CPlayer* p = GetGame().GetPlayerArray().GetPlayer(id);
    return p && p->GetType() == PLAYER_KIND_COMPUTER;
}

// How much the AI's projects that weigh in an auction want the segment for its own company: the
// first half of its list, those with a priority.
int64_t ownInterest(CAIPlayer& ai, int32_t segment)
{
    int64_t sum = 0;
    const int count = ai.m_Projects.getUsedSize();
    for (int i = 0; i < count / 2; ++i)
    {
        auto* project = static_cast<CAIProject*>(ai.m_Projects.get(i));
        if (!project || !(project->m_fPriority > 0.0f)) continue;
        int32_t interests[kPlayerSlotCount] = {};
        project->RateSegment(segment, interests);
        if (interests[ai.m_iPlayer] > 0) sum += interests[ai.m_iPlayer];
    }
    return sum;
}

// The segment of a computer company that the most other computer companies' projects want, the
// most wanted of those first; -1 when nobody wants any.
int32_t mostWantedSegment()
{
    const CTrackSegmentArray& segments = GetGame().GetTrackSegmentArray();
    int32_t best = -1;
    size_t bestCount = 0;
    int64_t bestSum = 0;
    for (int i = 0; i < segments.GetCount(); ++i)
    {
        const CTrackSegment* segment = segments.GetSegment(i);
        if (!segment || !isComputer(segment->GetOwner()) || segment->GetTrackValue() <= 0) continue;
        size_t count = 0;
        int64_t sum = 0;
        for (int id = 0; id < kMaxPlayers; ++id)
        {
            CAIPlayer* ai = id == segment->GetOwner() || !isComputer(id) ? nullptr : GetPlayerAI(id);
            const int64_t interest = ai ? ownInterest(*ai, segment->GetId()) : 0;
            if (interest <= 0) continue;
            ++count;
            sum += interest;
        }
        if (count > bestCount || (count == bestCount && count > 0 && sum > bestSum))
        {
            best = segment->GetId();
            bestCount = count;
            bestSum = sum;
        }
    }
    return best;
}

class AuctionGame : public DefaultGameTest
{
protected:
    AuctionGame() : DefaultGameTest(1852) {}

    static PlayedGame play()
    {
        PlayedGame out;
        // The regional projects lead, and rate the segments they want.
        ScopedForbiddenProjects books(kBooksProjects);
        HeadlessSettings settings = MonthlyPacedGame(kComputerCompanies);
        settings.onStop = [&out](int32_t tick)
        {
            CGame& game = GetGame();
            const int month = tick / kTicksPerMonth;
            if (month == kAuctionMonth)
            {
                const int32_t segment = mostWantedSegment();
                const CTrackSegment* s = game.GetTrackSegmentArray().GetSegment(segment);
                if (!s) return;
                out.segment = segment;
                out.seller = s->GetOwner();
                // A low opening bid leaves room for several rounds.
                GetApp().GetRequestQueue().AuctionTrigger(0, segment,
                                                          std::max<int64_t>(s->GetTrackValue() / 10, 1000),
                                                          s->GetTrackValue(), 0, 0, out.seller);
            }
            else if (month > kAuctionMonth && out.segment >= 0 && out.ownerAfter < 0 &&
                     !game.GetCurrentAuction())
            {
                if (const CTrackSegment* s = game.GetTrackSegmentArray().GetSegment(out.segment))
                    out.ownerAfter = s->GetOwner();
                // What each computer company would pay, as it valued the segment at the start.
                for (int id = 0; id < kMaxPlayers; ++id)
                    if (CAIPlayer* ai = isComputer(id) ? GetPlayerAI(id) : nullptr;
                        ai && ai->m_iAuctionSegment == out.segment &&
                        ai->m_rAuctionInterestActual[id] >= ai->m_iFirstBid && ai->m_iFirstBid > 0)
                        out.wanting.insert(id);
            }
        };
        settings.onAftermath = [&out]
        {
            const CPlayerArray& players = GetGame().GetPlayerArray();
            for (int id = 0; id < players.GetCount(); ++id)
                if (isComputer(id)) out.computers.insert(id);
            CTickerList& ticker = GetTickerList();
            for (int i = 0; i < ticker.GetCount(); ++i)
                if (const CTickerMessage* m = ticker.GetMessage(i); m && isComputer(m->GetChatPlayer()))
                    out.chat.emplace_back(m->GetChatPlayer(), m->GetText());
        };
        out.played = PlayRecorded(settings);
        GetGame().ResetTickCounters();
        DefaultGameTest::ClearQueues();
        return out;
    }
};

std::vector<RecordedAction> ofId(const std::vector<RecordedAction>& all, int id)
{
    std::vector<RecordedAction> out;
    for (const RecordedAction& a : all)
        if (a.id == id) out.push_back(a);
    return out;
}

int64_t bidAmount(const RecordedAction& bid)
{
    return bid.payload.size() >= kBidAmountOffset + 8
               ? (int64_t)GetLE64(bid.payload.data() + kBidAmountOffset)
               : 0;
}

void expectAuctionPlayedOut(const PlayedGame& game)
{
    ASSERT_TRUE(game.played.run.finished) << "the game did not reach its exit";
    ASSERT_EQ(game.computers.size(), (size_t)kComputerCompanies);
    ASSERT_GE(game.segment, 0) << "no computer company owned a segment another one wants";
    ASSERT_FALSE(game.wanting.empty())
        << "no computer company valued segment " << game.segment << " at its opening bid or more";

    const std::vector<RecordedAction> bids = ofId(game.played.requests, COMMAND_AUCTION_BID);
    std::set<int> bidders;
    const RecordedAction* highest = nullptr;
    for (const RecordedAction& bid : bids)
    {
        EXPECT_TRUE(game.computers.count(bid.player)) << "bid of company " << bid.player;
        EXPECT_NE(bid.player, game.seller) << "the seller bid on its own segment";
        bidders.insert(bid.player);
        // The first bid of the highest amount is the one the engine took.
        if (!highest || bidAmount(bid) > bidAmount(*highest)) highest = &bid;
    }
    ASSERT_NE(highest, nullptr) << "nobody bid for segment " << game.segment;
    bool wantingBid = false;
    for (int id : game.wanting)
        wantingBid = wantingBid || bidders.count(id) > 0;
    EXPECT_TRUE(wantingBid) << "none of the companies that want the segment bid";
    EXPECT_GT(bids.size(), 1u) << "the bidding never went beyond the opening bid";
    EXPECT_EQ(game.ownerAfter, highest->player) << "the segment did not go to the last high bidder";

    ASSERT_FALSE(game.chat.empty()) << "no computer company's line reached the ticker";
    const std::vector<RecordedAction> chatRequests = ofId(game.played.requests, COMMAND_AI_CHAT);
    EXPECT_EQ(chatRequests.size(), game.chat.size())
        << "not every line the computers posted reached the ticker";
    std::set<std::pair<int, std::string>> said;
    for (const auto& line : game.chat)
        EXPECT_TRUE(said.insert(line).second) << "company " << line.first << " said twice: " << line.second;
}

#if !defined(__SANITIZE_THREAD__)
TEST_F(AuctionGame, TheComputerCompaniesThatWantASegmentBidForItAndTheEngineSellsItToTheLastHighBidder)
{
    const PlayedGame first = play();
    expectAuctionPlayedOut(first);

    const PlayedGame second = play();
    EXPECT_EQ(second.segment, first.segment);
    EXPECT_EQ(FirstActionDifference(first.played.requests, second.played.requests), "");
    EXPECT_EQ(first.played.requests, second.played.requests);
}
#else
// Under the thread sanitizer one game: the AI thread bids while the engine holds the clock.
TEST_F(AuctionGame, TheComputerCompaniesBidWhileTheEngineHoldsTheClock)
{
    expectAuctionPlayedOut(play());
}
#endif

} // namespace
