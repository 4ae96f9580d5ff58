// A computer opponent in an auction: it values the segment once, bids on its turns at a human
// pace, and reacts to the outcome.
#include "ai/AIChat.h"
#include "ai/AIPlayer.h"
#include "ai/AIProject.h"
#include "ai/UpdatePayload.h"
#include "app/shell/VaspApp.h"
#include "companies/Auction.h"
#include "companies/Player.h"
#include "companies/PlayerArray.h"
#include "engine/ActionQueue.h"
#include "engine/Game.h"
#include "engine/GameInterface.h"
#include "lib/Logger.h"
#include "lib/PacketQueue.h"
#include "lib/RandomGenerator.h"
#include "lib/TimeSource.h"
#include "world/TrackSegment.h"
#include "world/TrackSegmentArray.h"

#include <algorithm>
#include <string>

namespace
{

// The auction record of the start and results updates.
constexpr int kAuctionRecordSize = 49;
// The bid update: the bidder's word and the bid's 64-bit amount at 6.
constexpr int kAuctionBidSize = 14;
// The asset kind, read from offset 1 of the start record, that stands for a track segment. An
// auction of another kind is still tracked, but it gets no valuation and no bids.
constexpr uint32_t kSegmentAsset = 0;

// A loan dearer than this is not counted on.
constexpr int32_t kMostLoanRate = 10;
// A desire above this is a strong one.
constexpr double kStrongDesire = 10.0;
// Divides the priority-weighted average of the projects' interests, after that is multiplied by
// 100. A smaller value makes the AI willing to pay more, since the result is multiplied by the
// track value.
constexpr double kDesireScale = 0.45;
// A price at most a fifth of what the AI would pay is cheap.
constexpr int64_t kCheapFactor = 5;

// Wait after the last bid when no other interested bidder needs time to answer; otherwise a random
// wait between the next two constants is used.
constexpr uint32_t kQuickBidDelayMs = 250;
constexpr int32_t kHumanBidDelayLowMs = 1000;
constexpr int32_t kHumanBidDelayHighMs = 3000;
// A draw from 0 to 100 must be above this before the AI drops out, so with nothing left to bid it
// leaves on about one step in five.
constexpr int32_t kDisinterestAbove = 80;

// Degrees as handed to AdjustDiplomacy, which scales them by the personality's percentage and
// truncates toward zero: -5 at 150 percent becomes -7.
constexpr int kBeatenDegrees = -5;
constexpr int kBeatRivalDegrees = 6;

CPlayer* Company(int id)
{
    return GetGame().GetPlayerArray().GetPlayer(id);
}

// Guards the arrays with one entry per company slot. The -1 used for "nobody" fails this test, so
// callers that accept it must check for it separately.
bool IsSlot(int player)
{
    return player >= 0 && player < kPlayerSlotCount;
}

// A negative id means no segment is being auctioned and gives null, so callers need one null test
// for both cases.
CTrackSegment* Segment(int32_t id)
{
    return id < 0 ? nullptr : GetGame().GetTrackSegmentArray().GetSegment(id);
}

std::string Money(int64_t amount)
{
    std::string text;
    CGameInterface::FormatMoney(text, amount, false, false);
    return text;
}

// Other companies that may bid in the current auction.
int CountOtherPossibleBidders(int own)
{
    // CanBidInAuction answers with a reason for refusal, so 0 means the company may bid. The count
    // shows whether there is real competition; several chat lines are held back without it.
    int count = 0;
    for (int k = 0; k < kPlayerSlotCount; ++k)
    {
        if (k == own) continue;
        CPlayer* company = Company(k);
        if (company && company->CanBidInAuction() == 0) ++count;
    }
    return count;
}

// The game lock over the bidding step, released on every way out.
class EngineHold
{
public:
    explicit EngineHold(CGame& game) : m_game(game) { m_game.LockEngine(); }
    ~EngineHold() { m_game.UnlockEngine(); }
    // A copy would unlock the engine a second time when it is destroyed.
    EngineHold(const EngineHold&) = delete;
    EngineHold& operator=(const EngineHold&) = delete;

private:
    CGame& m_game;
};

// Also used for records of full length whose company numbers are out of range, so the size in the
// log may look correct.
void LogShortRecord(const char* what, int size, int player)
{
    if (theLogger)
        theLogger->log(LOG_WARNING, "AI %d ignores a bad %s record (%d bytes)", player, what, size);
}

} // namespace

// Values the asset once, before the bidding. DoAuctionStep later works from the limits stored here
// and does not ask the projects again, so cash or priorities that change during the auction do not
// move them.
void CAIPlayer::OnAuctionStart(CPacket* update)
{
    PayloadReader in(*update);
    const uint32_t kind = (uint32_t)in.Long(1);
    const int32_t assetId = in.Long(5);
    const int64_t firstBid = in.Long64(15);
    const int16_t seller = in.Word(35);
    // The fields are read first and checked together here, before anything is stored, so a bad
    // record leaves the auction state as it was.
    if (in.IsShort() || in.Size() < kAuctionRecordSize)
    {
        LogShortRecord("auction start", in.Size(), m_iPlayer);
        return;
    }

    m_bAuctionActive = true;
    m_iLastBidTime = SystemMs();
    m_iHighBidder = -1;
    m_iNextBid = firstBid;
    m_iFirstBid = firstBid;
    m_iAuctionSeller = seller;
    // Whatever the last auction left must not be bid with in this one.
    m_iAuctionSegment = -1;
    if (kind != kSegmentAsset) return;
    m_iAuctionSegment = assetId;
    CTrackSegment* segment = Segment(assetId);
    CPlayer* company = Company(m_iPlayer);
    if (!segment || !company || !IsSlot(m_iPlayer)) return;
    const std::string trackName = segment->GetName(false, false);

    // The reason is kept for the whole auction because DoAuctionStep picks its chat line by it.
    m_iCantBidReason = company->CanBidInAuction();
    if (m_iCantBidReason == AUCTION_OWNS_ASSET || m_iCantBidReason == AUCTION_ALREADY_LINKED)
    {
        if (m_iCantBidReason == AUCTION_OWNS_ASSET && !company->IsInBankruptcy())
            PostChat(MakeChat(AICHAT_AuctionSeller, -1, false, {{"TRACK", trackName}}));
        // Zero interest everywhere keeps DoAuctionStep from bidding on a track the company owns or
        // is already linked to. Being marked as not involved from the start also means no
        // withdrawal is sent later.
        for (int k = 0; k < kPlayerSlotCount; ++k)
        {
            m_rAuctionInterest[k] = 0;
            m_rAuctionInterestActual[k] = 0;
            m_rAuctionInvolved[k] = false;
        }
        return;
    }

    SnapshotResources();
    const int count = m_Projects.getUsedSize();
    // With fewer than two projects the rating loop below serves none, so nothing needs resetting.
    if (count >= 2)
        for (int i = 0; i < count; ++i)
            if (CAIProject* project = GetProject(i)) project->ResetAllocation();

    double desire[kPlayerSlotCount] = {};
    double prioritySum = 0.0;
    // Only the front half of the list has a say: 7 projects give 3 raters, and a single project
    // gives none, which leaves every desire at zero.
    for (int i = 0; i < count / 2; ++i)
    {
        CAIProject* project = GetProject(i);
        // Written as a negated comparison so that a NaN priority is skipped too and cannot spoil
        // the sum.
        if (!project || !(project->m_fPriority > 0.0f)) continue;
        const double p = project->m_fPriority;
        prioritySum += p;
        int32_t interests[kPlayerSlotCount] = {};
        // Fills one interest per company: the AI's own slot is its wish to have the segment, a
        // rival's slot its wish to keep that rival from getting it.
        project->RateSegment(assetId, interests);
        for (int k = 0; k < kPlayerSlotCount; ++k)
            desire[k] += p * interests[k];
    }
    for (int k = 0; k < kPlayerSlotCount; ++k)
    {
        if (prioritySum > 0.0)
        {
            // Dividing by the priority sum makes this a weighted average, so having more projects
            // does not by itself raise the price. Blocking a rival then counts half as much as
            // owning the track.
            desire[k] = desire[k] * 100.0 / (kDesireScale * prioritySum);
            if (k != m_iPlayer) desire[k] /= 2.0;
        }
        else
        {
            desire[k] = 0.0;
        }
    }

    int64_t loan = 0;
    int32_t rate = 0;
    company->GetLoanTerms(loan, rate, 0);
    if (rate > kMostLoanRate) loan = 0;
    // A company barred from bidding has nothing available, yet its interest is still worked out,
    // so it can say that it wants a track it cannot bid on.
    const int64_t available = m_iCantBidReason != 0 ? 0 : company->GetCash() + loan;
    const int64_t value = segment->GetTrackValue();

    bool anyDesire = false;
    for (int k = 0; k < kPlayerSlotCount; ++k)
    {
        if (desire[k] > 0.0)
        {
            anyDesire = true;
            m_rfAuctionDesired[k] = desire[k] > kStrongDesire;
            // Two limits are kept: what the track is worth to the AI, and the same cut to its
            // money. With a worth of 900 and 600 available they are 900 and 600; the gap between
            // them later triggers the "can't afford" lines. Rival slots are cut by this company's
            // money too, since it would pay for the blocking bid.
            m_rAuctionInterest[k] = (int64_t)((double)value * desire[k]);
            m_rAuctionInterestActual[k] = std::min(m_rAuctionInterest[k], available);
        }
        else
        {
            m_rfAuctionDesired[k] = false;
            m_rAuctionInterest[k] = 0;
            m_rAuctionInterestActual[k] = 0;
        }
        // Everyone starts as involved, so DoAuctionStep sends a notice only once the AI drops out.
        m_rAuctionInvolved[k] = true;
    }

    if (m_iCantBidReason == 0)
    {
        if (!anyDesire)
            PostChat(MakeChat(AICHAT_AuctionDoesntWantTrack, -1, false, {{"TRACK", trackName}}));
        else if (kCheapFactor * m_iFirstBid <= m_rAuctionInterestActual[m_iPlayer])
            PostChat(MakeChat(AICHAT_AuctionWantsTrackHighLimit, -1, false, {{"TRACK", trackName}}));
    }

    if (!theLogger) return;
    const std::string& name = company->GetName();
    theLogger->logCategory(LOGCAT_AI, LOG_INFO, "Auction Interest for %s: Purchase: %f   %s (%sDesire)",
                           name.c_str(), desire[m_iPlayer],
                           Money(m_rAuctionInterestActual[m_iPlayer]).c_str(),
                           m_rfAuctionDesired[m_iPlayer] ? "" : "No ");
    theLogger->logCategory(LOGCAT_AI, LOG_INFO, "\tTrack value=%s", Money(value).c_str());
    theLogger->logCategory(LOGCAT_AI, LOG_INFO, "\tMinimum bid=%s", Money(m_iFirstBid).c_str());
    for (int k = 0; k < kPlayerSlotCount; ++k)
    {
        if (k == m_iPlayer || k == GetGame().m_iShortlinePlayer) continue;
        const CPlayer* other = Company(k);
        if (!other || other->IsShortline()) continue;
        theLogger->logCategory(
            LOGCAT_AI, LOG_INFO, "\tPrevent %s: %f     %s (%sDesire)", other->GetName().c_str(), desire[k],
            Money(m_rAuctionInterestActual[k]).c_str(), m_rfAuctionDesired[k] ? "" : "No ");
    }
}

// Handles the AI's own bids as well: hearing its own number back as high bidder is what makes
// DoAuctionStep hold still. Restarting the clock here makes each bid, whoever made it, begin a new
// waiting time.
void CAIPlayer::OnAuctionBid(CPacket* update)
{
    PayloadReader in(*update);
    const int16_t bidder = in.Word(0);
    const int64_t bid = in.Long64(6);
    if (in.IsShort() || in.Size() < kAuctionBidSize || !IsSlot(bidder))
    {
        LogShortRecord("auction bid", in.Size(), m_iPlayer);
        return;
    }
    m_iHighBidder = bidder;
    m_iNextBid = Auction::GetMinimumNextBid(bid);
    m_iLastBidTime = SystemMs();
}

// Settles attitudes first, from the winner and the outbid company in the record, then chats about
// the track using the high bidder gathered from the bid updates.
void CAIPlayer::OnAuctionResults(CPacket* update)
{
    PayloadReader in(*update);
    const int16_t winner = in.Word(31);
    const int16_t outbid = in.Word(33);
    const int64_t price = in.Long64(37);
    if (in.IsShort() || in.Size() < kAuctionRecordSize || !(winner == -1 || IsSlot(winner)) ||
        !(outbid == -1 || IsSlot(outbid)))
    {
        LogShortRecord("auction results", in.Size(), m_iPlayer);
        return;
    }
    if (!IsSlot(m_iPlayer)) return;

    // An outbid of -1 means nobody was beaten, so no attitude changes. A winner of -1 may still
    // reach AdjustDiplomacy, which ignores negative targets.
    if (winner != m_iPlayer && outbid != -1)
    {
        if (outbid == m_iPlayer && m_rfAuctionDesired[m_iPlayer])
            AdjustDiplomacy(winner, kBeatenDegrees, false, "He beat us out of an auction");
        if (outbid != m_iPlayer && m_rfAuctionDesired[outbid])
            AdjustDiplomacy(winner, kBeatRivalDegrees, false, "He beat somebody we wanted to beat");
    }

    CTrackSegment* segment = Segment(m_iAuctionSegment);
    // The chat lines below need a track name, so an auction of anything else ends here.
    if (!segment) return;
    const std::string trackName = segment->GetName(false, false);
    const int64_t actual = m_rAuctionInterestActual[m_iPlayer];
    if (m_iHighBidder == m_iPlayer)
    {
        // Winning with no possible rival is nothing to boast about.
        if (CountOtherPossibleBidders(m_iPlayer) < 1) return;
        if (price == m_iFirstBid)
            PostChat(MakeChat(AICHAT_AuctionWinsWithOpeningBid, -1, false, {{"TRACK", trackName}}));
        else if (price > m_iFirstBid && kCheapFactor * price <= actual)
            PostChat(MakeChat(AICHAT_AuctionWinsCheapTrack, -1, false, {{"TRACK", trackName}}));
    }
    else if (m_iHighBidder != -1)
    {
        // Speaks only if the AI could have paid the opening bid but the price reached five times
        // its limit: with a limit of 200 and an opening bid of 150, from 1000 up.
        if (price >= kCheapFactor * actual && actual >= m_iFirstBid)
            PostChat(MakeChat(AICHAT_AuctionLosesExpensiveTrack, -1, false, {{"TRACK", trackName}}));
    }
    else if (m_iAuctionSeller == m_iPlayer)
    {
        PostChat(MakeChat(AICHAT_AuctionOwnTrackFailsToSell, -1, false, {{"TRACK", trackName}}));
    }
}

// One bidding turn, meant to be called repeatedly while an auction runs. Each call either returns
// early to wait or makes one decision: bid for itself, bid to block the high bidder, or hold back
// and perhaps drop out.
void CAIPlayer::DoAuctionStep()
{
    CGame& game = GetGame();
    // Declared outside the try block, so the lock is still held while the handler logs the state
    // and is released as the rethrown exception leaves the function.
    EngineHold hold(game);
    try
    {
        // Gives null both when no auction is running and when the current one is of another class.
        const auto* auction = dynamic_cast<const Auction*>(game.GetCurrentAuction());
        if (!auction) return;

        uint32_t delay = kQuickBidDelayMs;
        if (auction->HasInterestedBidders() &&
            !(auction->IsHighBidderHuman() && auction->CountInterestedBidders() == 1))
            delay = (uint32_t)game.GetAIRandom().Random(kHumanBidDelayLowMs, kHumanBidDelayHighMs,
                                                        "AI Bid delay");

        CTrackSegment* segment = Segment(m_iAuctionSegment);
        if (!segment || !IsSlot(m_iPlayer) || !Company(m_iPlayer)) return;
        // Unsigned subtraction keeps the elapsed time right when the millisecond counter wraps.
        // The random delay is drawn anew on each call, so a wait may end as soon as a short one
        // comes up.
        if (SystemMs() - m_iLastBidTime < delay) return;
        // The AI does not raise its own bid.
        if (m_iHighBidder == m_iPlayer) return;

        const int others = CountOtherPossibleBidders(m_iPlayer);
        bool involved = m_rAuctionInvolved[m_iPlayer];
        // Turned into -1 unless it is a valid slot, because it is used as an array index below.
        const int high = IsSlot(m_iHighBidder) ? m_iHighBidder : -1;
        CRequestQueue& requests = GetApp().GetRequestQueue();
        // Own interest comes first, then blocking. If the next bid is 600, the AI's own limit 500
        // and its limit against the high bidder 800, it still bids 600.
        if (m_rAuctionInterestActual[m_iPlayer] >= m_iNextBid)
        {
            requests.AuctionBid(m_iNextBid, m_iPlayer);
            involved = true;
        }
        else if (high != -1 && m_rAuctionInterestActual[high] >= m_iNextBid)
        {
            requests.AuctionBid(m_iNextBid, m_iPlayer);
            involved = true;
            if (others > 2)
                PostChat(MakeChat(AICHAT_AuctionBidStopPlayer, high, false,
                                  {{"TRACK", segment->GetName(false, false)}}));
        }
        else
        {
            // The uncut interest reaches the next bid although the cut one did not, so money or a
            // bar on bidding is what stops the AI, not lack of interest.
            if (m_rAuctionInterest[m_iPlayer] >= m_iNextBid)
            {
                if (m_iCantBidReason == 0)
                    PostChat(MakeChat(AICHAT_AuctionBidCantAfford, -1, false,
                                      {{"TRACK", segment->GetName(false, false)}}));
                else if (m_iCantBidReason == AUCTION_OUT_OR_BANKRUPT && m_iAuctionSeller != m_iPlayer)
                    PostChat(MakeChat(AICHAT_AuctionWantsTrackCantBid, -1, false,
                                      {{"TRACK", segment->GetName(false, false)}}));
            }
            if (high != -1 && m_rAuctionInterest[high] >= m_iNextBid && segment->GetOwner() != m_iPlayer &&
                others >= 2)
                PostChat(MakeChat(AICHAT_AuctionBidCantAffordStopPlayer, high, false,
                                  {{"TRACK", segment->GetName(false, false)}}));
            if (game.GetAIRandom().Random(0, 100, "Show disinterest in auction") > kDisinterestAbove)
                involved = false;
        }
        // Reports changes only. A bid sets the flag again, so a company that had dropped out is
        // announced as back in when it bids.
        if (involved != m_rAuctionInvolved[m_iPlayer])
        {
            requests.AuctionPlayerInvolved(involved, m_iPlayer);
            m_rAuctionInvolved[m_iPlayer] = involved;
        }
    }
    catch (...)
    {
        if (theCrashLogger)
        {
            theCrashLogger->log(LOG_ERROR, "Caught exception in AI auction processing");
            theCrashLogger->log(LOG_ERROR, "\tm_iHighBidder = %d", m_iHighBidder);
            theCrashLogger->log(LOG_ERROR, "\tm_iFirstBid = %lld", (long long)m_iFirstBid);
            theCrashLogger->log(LOG_ERROR, "\tm_iAuctionSegment = %d", m_iAuctionSegment);
            theCrashLogger->log(LOG_ERROR, "\tm_iCantBidReason = %d", m_iCantBidReason);
            theCrashLogger->log(LOG_ERROR, "\tm_iLastBidTime = %d", (int)m_iLastBidTime);
            theCrashLogger->log(LOG_ERROR, "\tm_iNextBid = %lld", (long long)m_iNextBid);
            for (int k = 0; k < kPlayerSlotCount; ++k)
            {
                theCrashLogger->log(LOG_ERROR, "\t m_rAuctionInterest[%d] = %lld", k,
                                    (long long)m_rAuctionInterest[k]);
                theCrashLogger->log(LOG_ERROR, "\t m_rAuctionInterestActual[%d] = %lld", k,
                                    (long long)m_rAuctionInterestActual[k]);
                theCrashLogger->log(LOG_ERROR, "\t m_rAuctionInvolved[%d] = %d", k,
                                    m_rAuctionInvolved[k] ? 1 : 0);
                theCrashLogger->log(LOG_ERROR, "\t m_rfAuctionDesired[%d] = %d", k,
                                    m_rfAuctionDesired[k] ? 1 : 0);
            }
        }
        // The handler only records the state; the caller still has to deal with the exception.
        throw;
    }
}
