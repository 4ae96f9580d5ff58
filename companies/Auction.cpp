// The auction's states, its bids and their timers, its end with the sale or the shortline
// company's claim, and a company's eligibility to bid.
#include "companies/Auction.h"

#include "app/shell/VaspApp.h"
#include "companies/Player.h"
#include "companies/PlayerArray.h"
#include "engine/Game.h"
#include "engine/GameOptions.h"
#include "engine/UpdateBroadcaster.h"
#include "lib/ByteOrder.h"
#include "lib/DebugOptions.h"
#include "lib/Logger.h"
#include "lib/MessageIds.h"
#include "lib/PacketQueue.h"
#include "lib/StringTable.h"
#include "world/City.h"
#include "world/TrackSegment.h"
#include "world/TrackSegmentArray.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

namespace
{

// Payload offsets of the trigger (the auction record less its message header).
constexpr int kOffKind = 1;
// Fields are packed without padding, so most are unaligned and are read through the GetLE helpers.
// The price, for example, fills bytes 15 to 22 and the second amount starts at 23.
constexpr int kOffSegment = 5;
constexpr int kOffSaleFlag = 13;
constexpr int kOffAbandonFlag = 14;
constexpr int kOffPrice = 15;
constexpr int kOffSecondAmount = 23;
constexpr int kOffOwner = 35;

// Seconds of bidding left after a bid, and at the start.
constexpr int32_t kStartSecondsSingle = 9;
constexpr int32_t kStartSecondsNetwork = 12;
constexpr int32_t kStartSecondsNobody = 2;
// Added to whichever start time was chosen when Difficulty is below 2: 9 seconds become 12, 12
// become 15 and 2 become 5.
constexpr int32_t kLowDifficultyExtra = 3;
constexpr int32_t kBidSecondsInterested = 7;
constexpr int32_t kBidSecondsNobody = 2;
constexpr int32_t kBidSecondsUncontested = 1;
constexpr int32_t kBidSecondsLoneHuman = 4;
// The results stay up this long before the auction finishes.
constexpr int32_t kResultsSeconds = 4;
// The buyer's emergency loan runs this many years.
constexpr int32_t kBuyerLoanYears = 10;

// One price band: amounts under "below", which is itself excluded, rise by "increment".
struct IncrementStep
{
    int64_t below;
    int64_t increment;
};
// Must stay in ascending order, since the lookup takes the first band that fits. Each limit is a
// multiple of the increments on both sides of it, so rounded prices stay round across a border:
// 475,000 is followed by 500,000 and then 550,000.
constexpr IncrementStep kIncrements[] = {
    {200000LL, 10000LL},         {500000LL, 25000LL},         {1000000LL, 50000LL},
    {2000000LL, 100000LL},       {5000000LL, 250000LL},       {10000000LL, 500000LL},
    {20000000LL, 1000000LL},     {50000000LL, 2000000LL},     {100000000LL, 5000000LL},
    {200000000LL, 10000000LL},   {500000000LL, 25000000LL},   {1000000000LL, 50000000LL},
    {2000000000LL, 100000000LL}, {5000000000LL, 250000000LL}, {10000000000LL, 500000000LL},
};
// Applies from 10,000,000,000 upwards, where the table ends.
constexpr int64_t kTopIncrement = 1000000000LL;

// Can give null, which the callers have to test before using the company.
CPlayer* findPlayer(int id)
{
    return GetGame().GetPlayerArray().GetPlayer(id);
}

} // namespace

// Reads the trigger through a zeroed, fixed-size copy, so the field reads stay in bounds whatever
// the payload's length. A longer payload is cut off at kTriggerPayloadSize.
Auction::Auction(const CPacket& trigger)
{
    uint8_t record[kTriggerPayloadSize] = {};
    const uint8_t* payload = trigger.GetPayload();
    const int size = trigger.GetPayloadSize();
    if (payload && size > 0) std::memcpy(record, payload, (size_t)std::min(size, kTriggerPayloadSize));

    m_iAssetKind = GetLE32(record + kOffKind);
    m_iSegment = (int32_t)GetLE32(record + kOffSegment);
    m_bSaleToSettlement = record[kOffSaleFlag];
    m_bAbandon = record[kOffAbandonFlag];
    m_iSecondAmount = (int64_t)GetLE64(record + kOffSecondAmount);
    m_iOwner = (int16_t)GetLE16(record + kOffOwner);
    // A negative price would pay the buyer for taking the track.
    const int64_t price = std::max<int64_t>(0, (int64_t)GetLE64(record + kOffPrice));
    // The remainder is taken against the price's own band: 1,234,567 lies under 2,000,000, so its
    // increment is 100,000 and the auction opens at 1,200,000.
    m_iNextMinimumBid = m_iStartingPrice = price - price % GetBidIncrement(price);
    // Every company takes part until SetPlayerInvolved takes it out.
    std::fill(std::begin(m_abInvolved), std::end(m_abInvolved), (uint8_t)1);

    const CTrackSegment* segment = IsSegmentAuction() ? GetSegment() : nullptr;
    if (segment)
        setName(("Auction: " + segment->GetName(false, false)).c_str());
    else
        setName("UnknownAuction");
}

// A limit belongs to the band above it: 199,999 gives 10,000 but 200,000 gives 25,000. Negative
// amounts use the smallest increment.
int64_t Auction::GetBidIncrement(int64_t amount)
{
    if (amount < 0) return kIncrements[0].increment;
    for (const IncrementStep& step : kIncrements)
        if (amount < step.below) return step.increment;
    return kTopIncrement;
}

// The test subtracts from INT64_MAX rather than adding to the amount, so it cannot overflow
// itself; a sum that would not fit is held at INT64_MAX.
int64_t Auction::GetMinimumNextBid(int64_t amount)
{
    const int64_t increment = GetBidIncrement(amount);
    return amount > INT64_MAX - increment ? INT64_MAX : amount + increment;
}

CTrackSegment* Auction::GetSegment() const
{
    return GetGame().GetTrackSegmentArray().GetSegment(m_iSegment);
}

// Checked before the start through CanStart and again in EndBidding, because the segment can
// vanish or change hands in between.
bool Auction::IsSegmentStillOwned() const
{
    if (!IsSegmentAuction()) return true;
    const CTrackSegment* segment = GetSegment();
    return segment && segment->GetOwner() == m_iOwner;
}

bool Auction::IsPlayerInvolved(int player) const
{
    return player >= 0 && player < kMaxPlayers && m_abInvolved[player] != 0;
}

bool Auction::IsPossibleBidder(int player) const
{
    if (!IsPlayerInvolved(player) || player == m_iOwner) return false;
    const CPlayer* company = findPlayer(player);
    return company && !company->IsShortline() && !company->IsInBankruptcy() && !company->IsOutOfGame();
}

// The company needs no null test here, since IsPossibleBidder has already found it.
bool Auction::IsInterestedBidder(int player) const
{
    if (!IsPossibleBidder(player)) return false;
    return findPlayer(player)->IsHuman();
}

bool Auction::IsHighBidderHuman() const
{
    const CPlayer* bidder = m_iHighBidder >= 0 ? findPlayer(m_iHighBidder) : nullptr;
    return bidder && bidder->IsHuman();
}

int Auction::CountInterestedBidders() const
{
    int count = 0;
    for (int p = 0; p < kMaxPlayers; ++p)
        if (IsInterestedBidder(p)) ++count;
    return count;
}

// An id of -1 matches no slot, so before the first bid this counts all possible bidders.
int Auction::CountPossibleBiddersOtherThan(int player) const
{
    int count = 0;
    for (int p = 0; p < kMaxPlayers; ++p)
        if (p != player && IsPossibleBidder(p)) ++count;
    return count;
}

void Auction::OnStateChange(int32_t state)
{
    // Each state follows the one before it only once, so a state change that arrives twice can
    // neither restart the bidding nor sell the segment a second time.
    switch (state)
    {
    case AUCTION_WAITING:
        if (m_iState < AUCTION_WAITING) m_iState = AUCTION_WAITING;
        break;
    case AUCTION_RUNNING:
        if (m_iState < AUCTION_RUNNING) Start();
        break;
    case AUCTION_ENDED:
        // Needs exactly AUCTION_RUNNING, so an auction that never started, or was called off,
        // cannot reach the sale.
        if (m_iState == AUCTION_RUNNING) EndBidding();
        break;
    case AUCTION_FINISHED:
        // Needs no test here because Finish checks the state itself.
        Finish();
        break;
    default:
        break;
    }
}

// Leads to AUCTION_RUNNING, or straight to Finish when the asset is not a segment or when the
// segment or its owner is gone. Those early exits come before the clock is paused, and Finish then
// leaves the clock alone.
void Auction::Start()
{
    if (!IsSegmentAuction())
    {
        Finish();
        return;
    }
    CTrackSegment* segment = GetSegment();
    CPlayer* owner = findPlayer(m_iOwner);
    if (!segment || !owner)
    {
        GetApp().GetUpdateBroadcaster().UpdatePostMessageBox(
            theStringTable.GetString(SID_MBAuctionTrackAbandoned));
        Finish();
        return;
    }
    if (theEventLogger)
        theEventLogger->log(LOG_INFO, "%s (owner: %s) is auctioned.", segment->GetName(false, false).c_str(),
                            owner->GetName().c_str());
    // The state and the pause belong together: Finish resumes the clock only from AUCTION_RUNNING
    // or AUCTION_ENDED.
    m_iState = AUCTION_RUNNING;
    GetGame().PauseClock("Auction start");
    GetApp().GetUpdateBroadcaster().UpdateAuctionStart(*this);

    // With a human able to bid, the countdown is 9 seconds in a single-player game and 12
    // otherwise; with none it is 2, before the extra for low difficulty.
    int32_t seconds = kStartSecondsNobody;
    if (HasInterestedBidders())
        seconds = GetGame().IsSinglePlayer() ? kStartSecondsSingle : kStartSecondsNetwork;
    if (GetGame().GetGameOptions().Difficulty < 2) seconds += kLowDifficultyExtra;
    SetTimer(seconds, AUCTION_ENDED);
}

void Auction::LogRefusedBid(int player, int64_t amount, const char* reason) const
{
    if (theLogger && theLogger->isEnabled(LOGCAT_Auction, LOG_WARNING))
        theLogger->logCategory("Auction::Bid(%d,%s) ID=%d %s", player, std::to_string(amount).c_str(), m_iId,
                               reason);
}

// Tests the state, then the bidder, then the amount, and changes nothing until all have passed. An
// owner is therefore refused even when the amount is right.
int Auction::Bid(int player, int64_t amount)
{
    if (m_iState < AUCTION_RUNNING)
    {
        LogRefusedBid(player, amount, "came before auction started.");
        return AUCTION_REFUSED;
    }
    if (m_iState > AUCTION_RUNNING)
    {
        LogRefusedBid(player, amount, "came after auction was ended.");
        return AUCTION_REFUSED;
    }
    if (player == m_iOwner)
    {
        LogRefusedBid(player, amount, "came from current asset owner.");
        return AUCTION_REFUSED;
    }
    // Equality also turns down higher offers. If two companies both bid 500,000, the first to be
    // executed raises the minimum to 550,000 and the second no longer matches.
    if (amount != m_iNextMinimumBid)
    {
        LogRefusedBid(player, amount, "bid was too small, may have been pre-empted by another bidder.");
        return AUCTION_NOT_MINIMUM_BID;
    }

    // Must be saved before the next line overwrites the high bidder.
    m_iPreviousHighBidder = m_iHighBidder;
    m_iHighBidder = (int16_t)player;
    m_iHighBid = amount;
    m_iNextMinimumBid = GetMinimumNextBid(amount);
    // Votes cast for the countdown before this bid no longer count.
    ++m_iStepCount;

    // Later choices override earlier ones. A computer company with no possible rival gets 1
    // second, but a human who is the only interested bidder gets 4, even with no rival at all.
    int32_t seconds = HasInterestedBidders() ? kBidSecondsInterested : kBidSecondsNobody;
    if (CountPossibleBiddersOtherThan(player) == 0) seconds = kBidSecondsUncontested;
    if (IsHighBidderHuman() && IsInterestedBidder(player) && CountInterestedBidders() == 1)
        seconds = kBidSecondsLoneHuman;
    // A bid can only lengthen the countdown: with 3 seconds left and 7 chosen it goes up to 7,
    // while 9 seconds left stay as they are.
    if (GetTimerSeconds() < seconds) SetTimer(seconds, -1);
    // A company that had left the auction takes part again by bidding.
    if (player >= 0 && player < kMaxPlayers) m_abInvolved[player] = 1;
    return 0;
}

// Besides the flag, this may cut the countdown short, since a company leaving can mean there is
// nobody worth waiting for.
int Auction::SetPlayerInvolved(int player, bool involved)
{
    if (player < 0 || player >= kMaxPlayers) return AUCTION_BAD_PLAYER;
    if (!involved && player == m_iHighBidder) return AUCTION_NONE;
    m_abInvolved[player] = involved ? 1 : 0;
    // Nobody except the high bidder could bid any more, so one second is enough.
    if (CountPossibleBiddersOtherThan(m_iHighBidder) == 0) SetTimer(1, -1);
    // Without a human bidder, 5 or more seconds are cut to 4; a shorter countdown is left alone.
    if (!HasInterestedBidders() && GetTimerSeconds() >= 5) SetTimer(4, -1);
    return 0;
}

// Settles the auction in a fixed order: drop a high bidder who has left, sell or let the shortline
// company claim, abandon what is unsold, then announce. The later steps depend on the sold flag
// and the final high bid.
void Auction::EndBidding()
{
    if (theDebugOptions.TRACE_EVENT_STUFF && theLogger) theLogger->log(LOG_INFO, "Auction::End");
    m_iState = AUCTION_ENDED;

    CGame& game = GetGame();
    CPlayer* owner = findPlayer(m_iOwner);
    // Track that vanished or changed hands while the bidding ran is not for sale any more.
    CTrackSegment* segment = IsSegmentAuction() && IsSegmentStillOwned() ? GetSegment() : nullptr;
    bool sold = false;

    // A company that left the game while the bidding ran wins nothing: its bids no longer count and
    // the track is as unsold.
    if (const CPlayer* bidder = m_iHighBidder >= 0 ? findPlayer(m_iHighBidder) : nullptr;
        bidder && bidder->IsOutOfGame())
    {
        if (theLogger)
            theLogger->log(LOG_INFO, "Auction::End high bidder %d has left the game; no sale to it",
                           m_iHighBidder);
        // Sends the auction into the unsold branch below, where the shortline company may still
        // claim the track.
        m_iHighBidder = -1;
    }

    if (m_iHighBidder < 0)
    {
        // Stands for "no sale" in the results and in the foreclosure step, unless a claim below
        // replaces it with a price.
        m_iHighBid = -1;
        const int shortlineId = game.m_iShortlinePlayer;
        CPlayer* shortline = findPlayer(shortlineId);
        if (owner && segment && shortline && segment->GetOwner() != shortlineId)
        {
            // The product is formed in 128 bits because a very large price times 75 would not fit
            // in 64. A starting price of 1,200,000 gives 900,000.
            const int64_t price = (int64_t)((__int128)m_iStartingPrice * kShortlineClaimPercent / 100);
            // A sale to settlement is claimed without drawing a random number; otherwise the draw
            // has to come out as 0.
            if (m_bSaleToSettlement ||
                game.GetEngineRandom().Random(0, 1, "Deciding if shortline will buy unsold track") == 0)
            {
                if (theLogger)
                    theLogger->log(LOG_INFO, "Auction::End shortline claiming segment for %lld",
                                   (long long)price);
                segment->TransferOwnership(shortlineId, true);
                m_iHighBid = price;
                m_iHighBidder = (int16_t)shortlineId;
                // In a sale to settlement the owner is not credited here; the amount goes to
                // TriggerForeclosureAuction at the end instead.
                if (!m_bSaleToSettlement) owner->AddIncome(price, IncomeKind::SellTrack);
                sold = true;
            }
        }
    }
    else
    {
        CPlayer* buyer = findPlayer(m_iHighBidder);
        if (buyer && owner && segment)
        {
            // The second argument is worked out before the call, so it looks at the seller and is
            // false when that is the shortline company.
            segment->TransferOwnership(m_iHighBidder, segment->GetOwner() != game.m_iShortlinePlayer);
            const int64_t cash = buyer->GetCash();
            // Bid does not look at cash, so a shortfall is borrowed now: a bid of 1,000,000 with
            // 400,000 in hand asks for terms on 600,000. If no loan comes about, that is only
            // logged and the sale still goes through.
            if (cash < m_iHighBid)
            {
                int64_t amount = 0;
                int32_t rate = 0;
                const bool offered =
                    buyer->GetEmergencyLoanTerms(amount, rate, kBuyerLoanYears, m_iHighBid - cash);
                if (!offered || buyer->AddLoan(amount, rate, kBuyerLoanYears, -1, nullptr, true) != 0)
                {
                    if (theLogger)
                        theLogger->log(LOG_WARNING,
                                       "Auction Buyer tried to get a loan and didn't manage to do it");
                }
            }
            buyer->AddExpense(m_iHighBid, ExpenseKind::BuyTrack, false);
            if (!m_bSaleToSettlement) owner->AddIncome(m_iHighBid, IncomeKind::SellTrack);
            sold = true;
        }
        else
            m_iHighBid = -1;
    }

    // Has to be settled before the results go out, because the update fields carry this flag.
    // After a sale it is cleared so that the results do not report an abandonment.
    if (m_bAbandon)
    {
        if (!sold)
        {
            if (theLogger) theLogger->log(LOG_INFO, "Auction::End abandoning unsold track");
            game.AbandonTrack(m_iSegment, m_iOwner);
        }
        else
            m_bAbandon = 0;
    }

    GetApp().GetUpdateBroadcaster().UpdateAuctionResults(*this);
    // When the results have been shown, AUCTION_FINISHED brings OnStateChange to Finish, which
    // resumes the clock.
    SetTimer(kResultsSeconds, AUCTION_FINISHED);
    // Comes last, when ownership and price are final; an unsold segment passes false and -1.
    if (m_bSaleToSettlement && owner) owner->TriggerForeclosureAuction(sold, m_iHighBid);
}

// Undoes the pause made by Start and announces the end, but only if the auction had been running.
// A second call finds AUCTION_FINISHED and does neither again.
void Auction::Finish()
{
    if (m_iState == AUCTION_RUNNING || m_iState == AUCTION_ENDED)
    {
        GetGame().ResumeClock("Auction Ended");
        GetApp().GetUpdateBroadcaster().PostValueUpdate(UPDATE_AUCTION_FINISHED, (uint32_t)m_iId, kPlayerNone,
                                                        0);
    }
    m_iState = AUCTION_FINISHED;
}

// Skips EndBidding, so the current high bid is dropped. If the bidding has already ended, the sale
// made there stands.
void Auction::Abort()
{
    if (theDebugOptions.TRACE_EVENT_STUFF && theLogger) theLogger->log(LOG_INFO, "Auction::Abort");
    Finish();
}

AuctionUpdateFields Auction::GetUpdateFields() const
{
    AuctionUpdateFields fields;
    fields.kind = m_iAssetKind;
    fields.segment = (uint32_t)m_iSegment;
    fields.eventId = (uint32_t)m_iId;
    fields.abandon = m_bAbandon;
    // Carries the next acceptable bid, which equals the rounded starting price only until the
    // first bid is accepted.
    fields.startingPrice = m_iNextMinimumBid;
    fields.secondAmount = m_iSecondAmount;
    fields.highBidder = m_iHighBidder;
    fields.previousHighBidder = m_iPreviousHighBidder;
    fields.owner = m_iOwner;
    fields.highBid = m_iHighBid;
    fields.state = (uint32_t)m_iState;
    return fields;
}

// Returns 0 when the company may bid, otherwise the first reason that applies, so a bankrupt owner
// is told of the bankruptcy and not of its ownership.
int CPlayer::CanBidInAuction()
{
    // The user interface and the computer opponents ask from their threads.
    CGame& game = GetGame();
    platform::CriticalSectionLock hold(game.GetEventLock());
    // Null both when there is no current auction and when the event is of another type. The lock
    // stays held until the return, since the pointer is used throughout.
    const auto* auction = dynamic_cast<const Auction*>(game.GetCurrentAuction());
    if (!auction) return AUCTION_NONE;
    if (IsShortline()) return AUCTION_SHORTLINE_BIDDER;
    if (IsOutOfGame() || IsInBankruptcy()) return AUCTION_OUT_OR_BANKRUPT;
    if (m_iPlayerId == auction->GetOwner()) return AUCTION_OWNS_ASSET;
    if (auction->IsSegmentAuction())
    {
        const CTrackSegment* segment = game.GetTrackSegmentArray().GetSegment(auction->GetSegmentId());
        if (!segment) return AUCTION_NONE;
        const CCity* first = segment->GetEndCityObject(0);
        // Looks from the segment's first end city for track of this company to the other end.
        // Without a city object there, the company counts as not linked.
        if (first && first->FindSegmentTo(segment->GetEndCity(1), m_iPlayerId)) return AUCTION_ALREADY_LINKED;
    }
    return 0;
}
