// The game object's side of auctions: a bid or an involvement change reaches the current auction
// only when it names that auction, checked under the event lock that readers on other threads
// take too.
#include "engine/Game.h"

#include "companies/Auction.h"
#include "companies/Player.h"
#include "companies/PlayerArray.h"

int CGame::PlaceAuctionBid(int player, int32_t auctionId, int64_t bid)
{
    platform::CriticalSectionLock hold(m_eventLock);
    auto* auction = dynamic_cast<Auction*>(GetCurrentAuction());
    if (!auction) return AUCTION_NONE;
    if (auction->GetId() != auctionId) return AUCTION_WRONG_AUCTION;
    CPlayer* bidder = GetPlayerArray().GetPlayer(player);
    if (!bidder) return AUCTION_REFUSED;
    if (const int reason = bidder->CanBidInAuction()) return reason;
    return auction->Bid(player, bid);
}

int CGame::SetAuctionInvolvement(int player, int32_t auctionId, bool involved)
{
    platform::CriticalSectionLock hold(m_eventLock);
    auto* auction = dynamic_cast<Auction*>(GetCurrentAuction());
    if (!auction) return AUCTION_NONE;
    if (auction->GetId() != auctionId) return AUCTION_WRONG_AUCTION;
    return auction->SetPlayerInvolved(player, involved);
}
