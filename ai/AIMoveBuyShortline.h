// The shortline purchase move: offers to buy one of the shortline company's segments. It prices
// the offer and its bribe, commits the cash while the offer is out, follows the shortline
// company's answer, and speaks up when a rival bids on the same segment.
#pragma once

#include "ai/AIMove.h"

#include <cstdint>
#include <string>

class CShortlineOffer;

class CAIMoveBuyShortline : public CAIMove
{
public:
    CAIMoveBuyShortline(int32_t segment = -1, int32_t offerPercent = 0, bool bribe = false,
                        bool threaten = false);
    // Gives back what the move still holds committed.
    ~CAIMoveBuyShortline() override;

    // Re-prices while ready; fails once the segment is gone or sold while waiting.
    void doit() override;
    void dump() override;
    // Mode 3: the segment alone.
    int compare(const LibObject* other, int mode) const override;
    void write(Packet& packet) override;
    void read(Packet& packet, uint32_t version) override;

    // Prices the offer; MOVE_READY when it can be made now or later, else MOVE_FAILED.
    int Init() override;
    // Commits the cash and posts the offer; MOVE_FAILED when the segment is no longer for sale.
    bool Submit() override;
    int GetType() const override { return AI_MOVE_BUY_SHORTLINE; }
    // The answer to the move's own offer: waiting, or decided.
    int HandleResult(CPacket* update) override;
    // A decision on the segment ends the move; a rival's waiting offer may get a chat line.
    bool HandleUpdate(CPacket* update) override;
    const char* GetTypeName() const override { return "BuyShortline"; }
    std::string GetText(char separator) const override;
    int32_t GetSegmentId() const override { return m_iSegment; }

    int GetPlayer() const;

    int32_t m_iSegment = -1;
    int32_t m_iOfferPercent = 0;
    uint8_t m_bBribe = 0;
    uint8_t m_bThreaten = 0;
    // What this move has added to its owner's committed cash and not yet given back.
    int64_t m_iCommitted = 0;

private:
    // The offer for the move's segment, percent and player, set up afresh.
    void SetupOffer(CShortlineOffer& offer) const;
    // Offer amount plus bribe cost of a fresh offer.
    void Reprice();
    // Gives back what the move holds committed, once; the owner's total never goes below 0.
    void ReleaseCash();
};
