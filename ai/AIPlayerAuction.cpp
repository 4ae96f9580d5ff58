// A computer opponent in an auction: it values the segment once, bids on its turns at a human
// pace, and reacts to the outcome.
#include "ai/AIPlayer.h"

#include "engine/Game.h"

void CAIPlayer::OnAuctionStart(CPacket*)
{
    m_bAuctionActive = true;
}

void CAIPlayer::OnAuctionBid(CPacket*) {}

void CAIPlayer::OnAuctionResults(CPacket*) {}

void CAIPlayer::DoAuctionStep()
{
    CGame& game = GetGame();
    game.LockEngine();
    game.UnlockEngine();
}
