// Offers for the shortline company's track. A CShortlineOffer is one company's offer for one
// segment: money against the segment's asking price, perhaps a bribe or a threat, and the odds
// that the shortline company accepts. A CShortlineOfferList gathers the offers for one segment
// until its decision time and then decides with one roll: a sale, no sale, or an auction.
//
// Offers and lists travel as Packets: the offer request and its update carry one offer, the
// response and the result update carry a whole list. A machine that reads one recomputes the odds
// from its own game, keeping only the money.
#pragma once

#include "companies/PlayerData.h"
#include "lib/LibObject.h"
#include "lib/LinkedList.h"
#include "lib/VersionedArchive.h"

#include <cstdint>
#include <string>

class CTrackSegment;

// What Validate says of an offer.
enum ShortlineOfferCode : int
{
    OFFER_NO_PLAYER = 0,      // the player or an end city is missing
    OFFER_NOT_ALLOWED = 1,    // the player may not offer for the segment
    OFFER_BANKRUPT = 2,       // the player is in bankruptcy
    OFFER_ALREADY_LINKED = 3, // the player has track between the two cities
    OFFER_CANNOT_AFFORD = 4,  // the money and the bribe are more than the player can pay
    OFFER_VALID = 5,          //
    OFFER_TRUSTBUST = 6,      // trust-busting freezes every purchase
    OFFER_WAITING_PERIOD = 7, // an earlier offer failed for lack of money, and its wait still runs
    OFFER_NOT_SHORTLINE = 8,  // the segment is gone or not the shortline company's
};

// The state of an offer list.
enum ShortlineOfferResult : int32_t
{
    SOLError = 0,
    SOLWaiting = 1,
    SOLSold = 2,
    SOLNoSale = 3,
    SOLTrustbust = 4,
    SOLInsufficientFunds = 5,
    SOLVoid = 6,          // the segment is gone or sold, or an offer became invalid
    SOLAlreadyLinked = 7, // the only offer's company already links the two cities
    SOLBankrupt = 8,      // the only offer's company is in bankruptcy
    SOLAuction = 9,
};

// Offers read from data older than this carry no text.
constexpr uint32_t kShortlineOfferTextVersion = CVersionedArchive::MakeVersion(0, 0, 5, 38);
// The text of an offer read from such data.
constexpr const char* kShortlineOfferOldText = "Unknown (old save)";
// Odds never pass this.
constexpr int kShortlineMaxOdds = 90;

class CShortlineOffer : public LibObject
{
public:
    // No segment, no player, base chance 50, the game time now.
    CShortlineOffer();
    // Read, then recomputed from this machine's game.
    CShortlineOffer(Packet& packet, uint32_t version);
    ~CShortlineOffer() override = default;

    // Player 65534 (or -2) is the local player.
    void Setup(int32_t segment, int player, int baseChance, bool threaten, bool bribe);

    // Rounded up to a multiple of 5.
    void SetBaseChance(int chance);
    bool CanLowerChance() const { return m_iBaseChance > 5; }
    bool CanRaiseChance() const { return m_iOdds < kShortlineMaxOdds && m_iBaseChance < 75; }
    void SetThreaten(bool threaten);
    void SetBribe(bool bribe);
    bool CanThreaten() const { return m_bCanThreaten; }
    bool CanBribe() const { return m_bCanBribe; }
    bool IsThreatening() const { return m_bThreaten; }
    bool IsBribing() const { return m_bBribe; }
    bool IsFixed() const { return m_bFixed; }

    int32_t GetSegmentId() const { return m_iSegment; }
    int16_t GetPlayerId() const { return m_iPlayer; }
    uint32_t GetTime() const { return m_tTime; }
    int32_t GetAskingPrice() const { return m_iAskingPrice; }
    int32_t GetOfferAmount() const { return m_iOfferAmount; }
    int32_t GetBribeCost() const { return m_iBribeCost; }
    int32_t GetBaseChance() const { return m_iBaseChance; }
    int32_t GetOddsModifier() const { return m_iOddsModifier; }
    int GetOdds() const { return m_iOdds; }
    const std::string& GetText() const { return m_sText; }
    void SetText(const std::string& text) { m_sText = text; }

    // The asking price, the odds modifier and whether a threat is possible, from the game now.
    void ComputeBase();
    // The odds, and the money for an offer that is not fixed (else the chance from the money).
    void Recompute();
    // A ShortlineOfferCode.
    int Validate() const;
    // The odds as the shortline company weighs them: lowered by 30 when another company protects
    // the segment; 0 without the segment or the player.
    int GetEffectiveOdds() const;

    // Segment (long), player (word), text, flags (word: bit 0 threaten, bit 1 bribe), offer amount,
    // bribe cost and time (longs).
    void WriteToPacket(Packet& packet) const;
    // The offer is fixed from then on; a packet cut short leaves it failed.
    void Read(Packet& packet, uint32_t version);
    void read(Packet& packet, uint32_t version) override { Read(packet, version); }
    void dump() override;

private:
    int32_t m_iSegment = -1;
    uint32_t m_tTime = 0;
    int16_t m_iPlayer = -1;
    int32_t m_iAskingPrice = 0;
    int32_t m_iOfferAmount = 0;
    int32_t m_iBribeCost = 0;
    std::string m_sText;
    int32_t m_iOddsModifier = 0;
    int32_t m_iBaseChance = 50;
    bool m_bCanThreaten = false;
    bool m_bThreaten = false;
    bool m_bCanBribe = false;
    bool m_bBribe = false;
    bool m_bFixed = false;
    int8_t m_iOdds = 0;
};

// The money that buys a chance against the asking price, and the chance that money buys.
int32_t OfferAmountForChance(int chance, int32_t askingPrice);
int ChanceForOfferAmount(int32_t offerAmount, int32_t askingPrice);

class CShortlineOfferList : public LibObject
{
public:
    // A list for the offer's segment, deciding in three months; takes the offer.
    explicit CShortlineOfferList(CShortlineOffer* offer);
    // Read from a list's packet form.
    CShortlineOfferList(Packet& packet, uint32_t version);
    ~CShortlineOfferList() override;
    CShortlineOfferList(const CShortlineOfferList&) = delete;
    CShortlineOfferList& operator=(const CShortlineOfferList&) = delete;

    // Takes the offer: a player's later offer replaces its earlier one only with better odds.
    void AddOffer(CShortlineOffer* offer);
    // True when the list is finished.
    bool Revalidate();
    // Before the decision time Revalidate; from it on Decide, and true.
    bool Tick();
    void Decide();
    // Every offering company pays its bribe and faces a bribery scandal check.
    void ChargeForBribes();
    // The rumour of the other companies' offers, for exceptPlayer.
    void FormatResultText(std::string& text, int exceptPlayer) const;
    int32_t GetHighestOfferAmount() const;

    int32_t GetSegmentId() const { return m_iSegment; }
    int32_t GetResult() const { return m_iResult; }
    void SetResult(int32_t result) { m_iResult = result; }
    int16_t GetBuyer() const { return m_iBuyer; }
    int16_t GetLastOfferPlayer() const { return m_iLastOfferPlayer; }
    uint32_t GetDecisionTime() const { return m_tDecisionTime; }
    int32_t GetBidCount() const { return m_iBidCount; }
    int GetOfferCount() const { return m_offers.getCount(); }
    CShortlineOffer* GetOffer(int index) const;
    // The player's offer, or null.
    CShortlineOffer* GetPlayerOffer(int player) const;
    // The lists carry no id of their own; a segment's pending-offer mark takes this one.
    uint32_t GetListId() const { return m_tDecisionTime ? m_tDecisionTime : 1u; }
    // The result's name, "<unknown>" for the unnamed ones.
    static const char* GetResultName(int32_t result);

    // Last offering player, buyer, result (words), segment (long), decision time (long), bid count
    // and offer count (words), then each offer's packet form.
    void Write(Packet& packet);
    void Read(Packet& packet, uint32_t version);
    void Dump();
    void write(Packet& packet) override { Write(packet); }
    void read(Packet& packet, uint32_t version) override { Read(packet, version); }
    void dump() override { Dump(); }

    // The list as a response to the engine.
    void Post();

private:
    void takeSlot(CShortlineOffer* offer);

    CShortlineOffer* m_apSlots[kPlayerSlotCount] = {};
    LinkedList m_offers{true};
    uint32_t m_tDecisionTime = 0;
    int32_t m_iBidCount = 0;
    int32_t m_iSegment = -1;
    int16_t m_iBuyer = -1;
    int16_t m_iLastOfferPlayer = -1;
    int32_t m_iResult = SOLWaiting;
};
