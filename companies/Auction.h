// Auction: a track segment (or another asset) for sale to the highest bidder. It is a game event:
// the event list starts it after its lead-in, it holds the game clock while the companies bid,
// and every machine moves it through its states together when the countdown has run out on all
// of them. Each accepted bid must be exactly the next minimum bid, so two machines can never
// disagree about which of two crossing bids won. At the end the segment goes to the high bidder,
// or the shortline company may claim unsold track, or it is abandoned.
#pragma once

#include "companies/PlayerData.h"
#include "engine/Event.h"

#include <cstdint>

class CPacket;
class CTrackSegment;
struct AuctionUpdateFields;

// Results of bids and involvement changes besides 0.
constexpr int AUCTION_REFUSED = 6;         // not running, or the owner's own bid
constexpr int AUCTION_BAD_PLAYER = 21;     // no company slot
constexpr int AUCTION_NONE = 280;          // no auction or its segment is gone; the high bidder may not leave
constexpr int AUCTION_WRONG_AUCTION = 281; // the request names another auction
constexpr int AUCTION_NOT_MINIMUM_BID = 282;  // not exactly the next minimum bid
constexpr int AUCTION_OWNS_ASSET = 283;       // the company is the seller
constexpr int AUCTION_OUT_OR_BANKRUPT = 284;  // out of the game or in bankruptcy
constexpr int AUCTION_ALREADY_LINKED = 285;   // the company has its own track between the same cities
constexpr int AUCTION_SHORTLINE_BIDDER = 286; // the shortline company never bids

class Auction : public CEvent
{
public:
    enum : int32_t
    {
        AUCTION_WAITING = 1,
        AUCTION_RUNNING = 2,
        AUCTION_ENDED = 3,
        AUCTION_FINISHED = 4,
    };
    // The trigger's payload: the auction record without its message header.
    static constexpr int kTriggerPayloadSize = 49;
    // The unsold segment goes to the shortline company at this share of the starting price.
    static constexpr int kShortlineClaimPercent = 75;

    // From the COMMAND_AUCTION_TRIGGER request; bytes the payload lacks read as 0. The starting
    // price is rounded down to a multiple of its own increment and is the first acceptable bid.
    explicit Auction(const CPacket& trigger);
    ~Auction() override = default;

    bool IsKind(int32_t kind) const override { return kind == KIND_AUCTION; }
    int32_t GetKind() const override { return KIND_AUCTION; }
    void SetState(int32_t state) override { OnStateChange(state); }
    // The event's end where it stands (play ended, the game reset): the auction is called off,
    // nothing is sold.
    void End() override { Abort(); }
    bool CanStart() override { return IsSegmentStillOwned(); }
    using CEvent::Start;

    // 0 accepted, AUCTION_REFUSED or AUCTION_NOT_MINIMUM_BID. Executed on every machine.
    virtual int Bid(int player, int64_t amount);
    // 0, AUCTION_BAD_PLAYER, or AUCTION_NONE when the high bidder tries to leave.
    virtual int SetPlayerInvolved(int player, bool involved);
    // The clock resumes and the players hear the auction is over.
    virtual void Finish();
    // The end of the bidding: the sale, the shortline company's claim or the abandonment, the
    // results, and the next step of a foreclosure.
    virtual void EndBidding();

    void OnStateChange(int32_t state);
    void Start();
    // Called off: a running auction finishes without a sale.
    void Abort();
    // An asset auction always; a segment auction while its segment exists and is the owner's.
    bool IsSegmentStillOwned() const;

    static int64_t GetBidIncrement(int64_t amount);
    static int64_t GetMinimumNextBid(int64_t amount);

    bool IsHighBidderHuman() const;
    int CountInterestedBidders() const;
    bool HasInterestedBidders() const { return CountInterestedBidders() > 0; }
    // A company that may bid: it exists, is not the shortline company or the owner, is neither in
    // bankruptcy nor out of the game and takes part; an interested one is also run by a human.
    bool IsPossibleBidder(int player) const;
    bool IsInterestedBidder(int player) const;
    bool IsPlayerInvolved(int player) const;

    int64_t GetHighBid() const { return m_iHighBid; }
    int64_t GetNextMinimumBid() const { return m_iNextMinimumBid; }
    int16_t GetHighBidder() const { return m_iHighBidder; }
    int16_t GetPreviousHighBidder() const { return m_iPreviousHighBidder; }
    int16_t GetOwner() const { return m_iOwner; }
    uint32_t GetAssetKind() const { return m_iAssetKind; }
    bool IsSegmentAuction() const { return m_iAssetKind == 0; }
    int32_t GetSegmentId() const { return m_iSegment; }
    bool IsSaleToSettlement() const { return m_bSaleToSettlement != 0; }
    bool IsAbandonFlagSet() const { return m_bAbandon != 0; }
    int64_t GetSecondAmount() const { return m_iSecondAmount; }
    int32_t GetBidCount() const { return m_iStepCount; }
    // What the auction updates carry.
    AuctionUpdateFields GetUpdateFields() const;

private:
    // The auctioned segment while it exists, else null.
    CTrackSegment* GetSegment() const;
    // Possible bidders other than the one given (-1: all of them).
    int CountPossibleBiddersOtherThan(int player) const;
    void LogRefusedBid(int player, int64_t amount, const char* reason) const;

    int64_t m_iHighBid = 0;
    int64_t m_iNextMinimumBid = 0;
    // The rounded starting price, which the shortline company's claim of unsold track pays from.
    int64_t m_iStartingPrice = 0;
    int16_t m_iHighBidder = -1;
    int16_t m_iPreviousHighBidder = -1;
    int16_t m_iOwner = -1;
    uint32_t m_iAssetKind = 0;
    int32_t m_iSegment = 0;
    uint8_t m_bSaleToSettlement = 0;
    uint8_t m_bAbandon = 0;
    int64_t m_iSecondAmount = 0;
    uint8_t m_abInvolved[kMaxPlayers];
};
