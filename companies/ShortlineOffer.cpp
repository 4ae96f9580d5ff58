// Shortline offers: the asking price and the odds of one company's offer, the price curve that
// turns a chance into money and back, and the offer list's wait, its decision and the bribes it
// charges. The list's decision runs with the shortline company's computer player and draws from
// the "AI" stream; the engine only acts on the result that comes back in the response.
#include "companies/ShortlineOffer.h"

#include "app/shell/VaspApp.h"
#include "companies/Player.h"
#include "companies/PlayerArray.h"
#include "companies/Scenario.h"
#include "engine/ActionQueue.h"
#include "engine/Game.h"
#include "engine/GameInterface.h"
#include "engine/TimedEffect.h"
#include "lib/Logger.h"
#include "lib/Packet.h"
#include "lib/PacketQueue.h"
#include "lib/RandomGenerator.h"
#include "lib/StringTable.h"
#include "world/City.h"
#include "world/TrackSegment.h"
#include "world/TrackSegmentArray.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

namespace
{

// A list decides this long after its first offer, and never sooner than this after a rival's.
constexpr uint32_t kDecisionTicks = 360;
constexpr uint32_t kRivalOfferTicks = 240;
// Above the first the amount is capped; from the chance of the second on the curve has no end.
constexpr double kBillion = 1000000000.0;
constexpr int32_t kCurveLimitAmount = 1500000000;
constexpr int32_t kTopOfferAmount = 1400000000;
// These three are percentage points on an offer's odds: the bribe and the threat add theirs in
// Recompute, the protection is taken off in GetEffectiveOdds.
constexpr int kBribeOdds = 15;
constexpr int kThreatOdds = 10;
constexpr int kProtectionOdds = 30;
// This and the threat bonus feed the chance of an auction after a failed roll in Decide.
constexpr int kAuctionChance = 25;
constexpr int kThreatAuctionBonus = 50;
constexpr int kRollAboveOdds = 10;
constexpr int32_t kBribeScandalPoints = 10;
constexpr int kScandalBribery = 1;

// Looked up by id at each use, since a company or segment can be gone by the time an offer is
// judged; callers check for null.
CPlayer* playerOf(int id)
{
    return GetGame().GetPlayerArray().GetPlayer(id);
}

CTrackSegment* segmentOf(int32_t id)
{
    return GetGame().GetTrackSegmentArray().GetSegment(id);
}

bool trustbusting()
{
    return GetGame().GetGameEffectList().GetTrustbustCount() > 0;
}

// A segment without an owner counts as not shortline-owned, which voids the offers on it.
bool isShortlineOwned(const CTrackSegment& segment)
{
    const CPlayer* owner = segment.GetOwnerPlayer();
    return owner && owner->IsShortline();
}

// Holds a value at the 32-bit limit instead of letting it wrap to the wrong sign.
int32_t toInt32(int64_t value)
{
    return (int32_t)std::clamp<int64_t>(value, std::numeric_limits<int32_t>::min(),
                                        std::numeric_limits<int32_t>::max());
}

const char* yesNo(bool flag)
{
    return flag ? "true" : "false";
}

} // namespace

// ---------------------------------------------------------------------------------------------
// The price curve

int32_t OfferAmountForChance(int chance, int32_t askingPrice)
{
    const double a = (double)askingPrice;
    if (chance == 50) return askingPrice;
    if (chance < 50)
    {
        // A straight line from half the asking price at chance 5 to the full price at 50. With an
        // asking price of 1000, a chance of 23 costs 500 + 500 * 18 / 45 = 700.
        const double half = a * 0.5;
        return (int32_t)(half + (a - half) * (double)(chance - 5) / 45.0);
    }
    if (chance < 80)
    {
        // From 50 on the price climbs ever more steeply towards 80. At 50 the factor is 30 / 30,
        // so the two parts meet; 65 costs twice the asking price, 74 five times and 79 thirty
        // times.
        const double amount = a * 30.0 / (double)(80 - chance);
        if (amount > kBillion)
        {
            LogLine(LOG_WARNING,
                    "Segment offer exceeded 1.0 Bil.  Offer has been reduced (baseChance=%d, askingPrice=%d)",
                    chance, askingPrice);
            // The capped amount still rises by a million per point, so a higher chance never costs
            // less than a lower one within the cap. A chance of 79 gives 1,079,000,000, which fits
            // 32 bits.
            return (int32_t)(kBillion + (double)chance * 1000000.0);
        }
        return (int32_t)amount;
    }
    // From 80 on the divisor would be zero or negative, so a fixed amount takes the curve's place.
    LogLine(LOG_WARNING,
            "Odds exceeded curve limit, fear of zero denominator means we are using $1.5 Bil.  Offer has "
            "been reduced (baseChance=%d, askingPrice=%d)",
            chance, askingPrice);
    return kCurveLimitAmount;
}

int ChanceForOfferAmount(int32_t offerAmount, int32_t askingPrice)
{
    if (offerAmount == askingPrice) return 50;
    if (offerAmount < askingPrice)
    {
        // The lower part turned round, in 64 bits so that the product with 45 cannot overflow. For
        // an asking price of 1000, an offer of 700 gives 200 * 45 / 500 + 5 = 23, the chance that
        // costs 700. Half the price or less still buys 5.
        const int64_t half = (int64_t)((double)askingPrice * 0.5);
        if (offerAmount <= half) return 5;
        const int64_t chance = ((int64_t)offerAmount - half) * 45 / ((int64_t)askingPrice - half) + 5;
        return (int)std::clamp<int64_t>(chance, 5, 75);
    }
    if (offerAmount >= kTopOfferAmount) return 75;
    // Only a negative asking price lets nothing be more than it; such an offer buys no chance.
    if (offerAmount <= 0) return 5;
    // The upper part turned round: for an asking price of 1000, an offer of 2000 gives 80 - 15 =
    // 65. The division is truncated, so the ceiling of 75 is reached just above five times the
    // price, at 5001 here.
    const int64_t chance = 80 - (int64_t)std::trunc((double)askingPrice * 30.0 / (double)offerAmount);
    return (int)std::min<int64_t>(chance, 75);
}

// ---------------------------------------------------------------------------------------------
// CShortlineOffer

CShortlineOffer::CShortlineOffer() : m_tTime(GetGame().m_iGameTime.load()) {}

// Read leaves the odds alone, so Recompute must follow it. Because Read marks the offer as fixed,
// the amount from the packet stands and the chance is derived from it.
CShortlineOffer::CShortlineOffer(Packet& packet, uint32_t version) : CShortlineOffer()
{
    Read(packet, version);
    Recompute();
}

// ComputeBase must run before the flags are set, as it finds the asking price and decides whether
// a threat or a bribe is open to this company. A wish that is not allowed is dropped without a
// message.
void CShortlineOffer::Setup(int32_t segment, int player, int baseChance, bool threaten, bool bribe)
{
    // The mark for the local player is turned into a real id here, because the offer list later
    // uses the id as a slot index.
    if (IsPlayerMark(player, kPlayerLocal)) player = GetGame().GetLocalPlayer();
    m_iSegment = segment;
    m_iPlayer = (int16_t)player;
    m_iBaseChance = baseChance;
    ComputeBase();
    m_bThreaten = m_bCanThreaten && threaten;
    Recompute();
    m_bBribe = m_bCanBribe && bribe;
    Recompute();
}

void CShortlineOffer::SetBaseChance(int chance)
{
    // Rounds up to a multiple of five on both sides of zero: 51 becomes 55, 50 stays, and -7
    // becomes -5.
    m_iBaseChance = chance <= 0 ? -(-chance / 5 * 5) : (chance + 4) / 5 * 5;
    Recompute();
}

void CShortlineOffer::SetThreaten(bool threaten)
{
    // The wish is stored as given; Recompute counts it only while m_bCanThreaten holds. SetBribe
    // works the same way with m_bCanBribe.
    m_bThreaten = threaten;
    Recompute();
}

void CShortlineOffer::SetBribe(bool bribe)
{
    m_bBribe = bribe;
    Recompute();
}

// Refreshes what depends on the world: the odds modifier, the asking price and the two
// permissions. If the company, the segment or an end city is missing, it returns early and the
// earlier values stay. It does not touch odds or amount, so Recompute has to follow.
void CShortlineOffer::ComputeBase()
{
    const CPlayer* player = playerOf(m_iPlayer);
    const CTrackSegment* segment = segmentOf(m_iSegment);
    if (!player || !segment) return;
    const CCity* ends[2] = {segment->GetEndCityObject(0), segment->GetEndCityObject(1)};
    if (!ends[0] || !ends[1]) return;

    // A company that shares one end with a single rival, where the other end has one company only,
    // is the natural buyer.
    m_iOddsModifier = 0;
    // The bonus needs exactly two companies at one end, the bidder among them, and exactly one at
    // the other. Three at the shared end, or two at both, give none.
    const int present[2] = {ends[0]->CountPlayersPresent(), ends[1]->CountPlayersPresent()};
    for (int end = 0; end < 2; ++end)
        if (present[end] == 2 && ends[end]->HasPlayerPresence(m_iPlayer, false, -1) && present[1 - end] == 1)
            m_iOddsModifier = 5;

    // The market value is cut to 32 bits before the scenario's multiple is applied, and the
    // product is cut again.
    int32_t asking = toInt32(segment->GetMarketValue());
    const int32_t multiple = GetGame().GetScenario()->GetShortlinePurchasePriceMultiple();
    // Dividing first drops the part below 100: a value of 12,345 at 150 percent becomes 123 * 150
    // = 18,450.
    if (multiple != 100) asking = toInt32((int64_t)(asking / 100) * multiple);
    m_iAskingPrice = asking;

    m_bCanBribe = true;
    m_bCanThreaten = segment->CanPlayerBuildAlongside(m_iPlayer) && !segment->HasPlayerOffered(m_iPlayer);
}

// Works in one of two directions. A fixed offer keeps its amount and derives the chance from it;
// any other keeps the chance and derives the amount. Bribe and threat raise the odds but not the
// amount, the bribe being paid for separately. A chance of 50 with modifier 5, bribe and threat
// adds up to 80 before the limit.
void CShortlineOffer::Recompute()
{
    if (m_bFixed) m_iBaseChance = ChanceForOfferAmount(m_iOfferAmount, m_iAskingPrice);
    const bool bribing = m_bBribe && m_bCanBribe;
    const bool threatening = m_bThreaten && m_bCanThreaten;
    const int64_t odds = (int64_t)m_iOddsModifier + m_iBaseChance + (bribing ? kBribeOdds : 0) +
                         (threatening ? kThreatOdds : 0);
    // The sum is formed in 64 bits and clamped before it is narrowed to 8, so an extreme base
    // chance cannot wrap.
    m_iOdds = (int8_t)std::clamp<int64_t>(odds, 0, kShortlineMaxOdds);
    if (!m_bFixed) m_iOfferAmount = OfferAmountForChance(m_iBaseChance, m_iAskingPrice);
    // A tenth of the asking price, not of the amount offered, and zero once the bribe is not
    // wanted or not allowed.
    m_iBribeCost = bribing ? m_iAskingPrice / 10 : 0;
}

// The first failing check decides the code, so the order matters: Revalidate voids the whole list
// on some codes, and Decide turns the code of a lone offer into the result the company sees.
int CShortlineOffer::Validate() const
{
    if (trustbusting()) return OFFER_TRUSTBUST;
    CPlayer* player = playerOf(m_iPlayer);
    if (!player) return OFFER_NO_PLAYER;
    const CTrackSegment* segment = segmentOf(m_iSegment);
    if (!segment || !isShortlineOwned(*segment)) return OFFER_NOT_SHORTLINE;
    // A company that protects the segment may offer despite the purchase delay and barred regions.
    if (!segment->CanOfferToBuy(m_iPlayer) && !segment->HasEffect(m_iPlayer)) return OFFER_NOT_ALLOWED;
    if (player->IsInBankruptcy()) return OFFER_BANKRUPT;
    if (segment->GetOfferState(m_iPlayer)) return OFFER_WAITING_PERIOD;
    const CCity* first = segment->GetEndCityObject(0);
    if (!first || !segment->GetEndCityObject(1)) return OFFER_NO_PLAYER;
    // A company that already has its own segment between the same two cities cannot buy a second
    // one this way.
    if (first->HasSegmentTo(segment->GetEndCity(1), m_iPlayer)) return OFFER_ALREADY_LINKED;
    // Added in 64 bits, because an amount from a packet near the 32-bit limit would overflow with
    // the bribe on top.
    const int64_t cost = (int64_t)m_iOfferAmount + m_iBribeCost;
    return player->CanAfford(cost, ExpenseKind::BuyTrack) ? OFFER_VALID : OFFER_CANNOT_AFFORD;
}

// The odds used to compare and roll, worked out afresh from the stored odds because protection can
// change while an offer waits. If the segment has an effect, but none of the bidder's own, 30
// points come off with a floor of zero: 55 becomes 25 and 20 becomes 0.
int CShortlineOffer::GetEffectiveOdds() const
{
    const CTrackSegment* segment = segmentOf(m_iSegment);
    if (!segment || !playerOf(m_iPlayer)) return 0;
    // The control counts speak only while the shortline company owns the segment.
    if (segment->HasEffect(-1) && !segment->HasEffect(m_iPlayer))
        return std::max(0, (int)m_iOdds - kProtectionOdds);
    return m_iOdds;
}

// The fields must stay in the order Read takes them. Asking price, odds and permissions are not
// sent; the receiver works them out from its own world.
void CShortlineOffer::WriteToPacket(Packet& packet) const
{
    packet.putLong(m_iSegment);
    packet.putWord(m_iPlayer);
    packet.putString(m_sText);
    packet.putWord((int16_t)((m_bThreaten ? 1 : 0) | (m_bBribe ? 2 : 0)));
    packet.putLong(m_iOfferAmount);
    packet.putLong(m_iBribeCost);
    packet.putLong((int32_t)m_tTime);
}

void CShortlineOffer::Read(Packet& packet, uint32_t version)
{
    // From here on the amount is the given value, so later calls of Recompute never replace the
    // sum that was bid.
    m_bFixed = true;
    m_iSegment = packet.getLong();
    m_iPlayer = packet.getWord();
    if (version >= kShortlineOfferTextVersion)
        packet.getCString(m_sText);
    else
        m_sText = kShortlineOfferOldText;
    // Bit 0 is the threat and bit 1 the bribe, as WriteToPacket packs them.
    const int16_t flags = packet.getWord();
    m_bThreaten = (flags & 1) != 0;
    m_bBribe = (flags & 2) != 0;
    m_iOfferAmount = packet.getLong();
    // Read to keep the packet in step; the next Recompute works the cost out again from the asking
    // price.
    m_iBribeCost = packet.getLong();
    m_tTime = (uint32_t)packet.getLong();
    // Needs the segment and player ids read above. The caller still has to run Recompute, as the
    // packet constructor and the offer list's Read both do.
    ComputeBase();
}

void CShortlineOffer::dump()
{
    if (!theLogger) return;
    CGame& game = GetGame();
    const CPlayer* player = playerOf(m_iPlayer);
    const CTrackSegment* segment = segmentOf(m_iSegment);
    // The search is widened to deleted segments only when the normal lookup fails, so an offer on
    // track that has since gone can still be logged.
    const CTrackSegment* deleted =
        segment ? nullptr : game.GetTrackSegmentArray().GetSegment(m_iSegment, true);
    if (!player)
    {
        theLogger->log(LOG_ERROR, "Unknown player in CShortlineOffer::dump: seg=0x%X (%d), player=0x%X (%d)",
                       (unsigned)(uintptr_t)segment, m_iSegment, (unsigned)(uintptr_t)player, m_iPlayer);
        return;
    }
    if (!segment && !deleted)
    {
        theLogger->log(LOG_ERROR, "Unknown segment in CShortlineOffer::dump: seg=0x%X (%d), player=0x%X (%d)",
                       (unsigned)(uintptr_t)segment, m_iSegment, (unsigned)(uintptr_t)player, m_iPlayer);
        return;
    }
    const std::string owner = segment ? segment->GetOwnerName() : std::string("Deleted Track");
    theLogger->log(LOG_INFO, "%s's offer for %s (%d)", player->GetName().c_str(), owner.c_str(), m_iSegment);
    theLogger->log(LOG_INFO, "\ttime=%d; asking=%d cost=%d", (int)m_tTime, m_iAskingPrice, m_iOfferAmount);
    theLogger->log(LOG_INFO, "\tbaseOdds=%d odds=%d mod=%d", m_iBaseChance, (int)m_iOdds, m_iOddsModifier);
    theLogger->log(LOG_INFO, "\tCanThreaten=%s, CanBribe=%s, threaten=%s, bribe=%s, fixed=%s",
                   yesNo(m_bCanThreaten), yesNo(m_bCanBribe), yesNo(m_bThreaten), yesNo(m_bBribe),
                   yesNo(m_bFixed));
}

// ---------------------------------------------------------------------------------------------
// CShortlineOfferList

CShortlineOfferList::CShortlineOfferList(CShortlineOffer* offer)
    : m_tDecisionTime(GetGame().m_iGameTime.load() + kDecisionTicks), m_iSegment(offer->GetSegmentId()),
      m_iLastOfferPlayer(offer->GetPlayerId())
{
    // The segment and player ids are copied in the initialiser list because AddOffer may delete
    // the offer. With the first bidder already stored as the last one, AddOffer does not treat
    // this bid as a rival's, and the decision time set above stands.
    AddOffer(offer);
}

CShortlineOfferList::CShortlineOfferList(Packet& packet, uint32_t version)
{
    Read(packet, version);
}

CShortlineOfferList::~CShortlineOfferList() = default;

CShortlineOffer* CShortlineOfferList::GetOffer(int index) const
{
    return static_cast<CShortlineOffer*>(m_offers.get(index));
}

CShortlineOffer* CShortlineOfferList::GetPlayerOffer(int player) const
{
    // Any id outside the slots gives null, so callers may pass a player mark or -1.
    return player >= 0 && player < kPlayerSlotCount ? m_apSlots[player] : nullptr;
}

void CShortlineOfferList::takeSlot(CShortlineOffer* offer)
{
    // The list and the slot point to the same object. Whoever removes an offer from the list must
    // clear or replace its slot as well, or the slot is left dangling.
    m_offers.append(offer);
    m_apSlots[offer->GetPlayerId()] = offer;
}

// Takes over the offer: it is either kept or deleted here, so the caller must not use it
// afterwards. Each company has one offer at most, and each accepted call ends by sending the
// list's new state.
void CShortlineOfferList::AddOffer(CShortlineOffer* offer)
{
    if (!offer) return;
    // Counts every bid made, including those refused or replaced, so it can exceed the number of
    // offers in the list.
    ++m_iBidCount;
    const int player = offer->GetPlayerId();
    if (player < 0 || player >= kPlayerSlotCount)
    {
        LogLine(LOG_ERROR, "Bad player ID in shortline offer");
        delete offer;
        return;
    }
    if (CShortlineOffer* earlier = m_apSlots[player])
    {
        // A new bid replaces the company's earlier one only with strictly better odds; on a tie
        // the earlier one stays.
        if (offer->GetEffectiveOdds() > earlier->GetEffectiveOdds())
        {
            m_offers.remove(earlier);
            delete earlier;
            m_apSlots[player] = nullptr;
            takeSlot(offer);
        }
        else
            delete offer;
    }
    else
        takeSlot(offer);

    const uint32_t now = GetGame().m_iGameTime.load();
    if (player != m_iLastOfferPlayer)
    {
        // A rival gets its time but never shortens the wait. With a first offer at 1000 the
        // decision is due at 1360: a rival at 1050 leaves it there, one at 1300 moves it to 1540.
        // A second bid in a row from the same company moves nothing.
        m_tDecisionTime = std::max(m_tDecisionTime, now + kRivalOfferTicks);
        m_iLastOfferPlayer = (int16_t)player;
    }
    const CTrackSegment* segment = segmentOf(m_iSegment);
    if (!segment || !isShortlineOwned(*segment))
    {
        m_iResult = SOLVoid;
        // Ends the wait, so that the next Tick goes straight to Decide.
        m_tDecisionTime = now;
    }
    // Brings the odds of all offers up to date with the world before Post sends the list.
    Revalidate();
    Post();
}

// Refreshes every offer and answers true when the list has nothing left to wait for. Trustbusting
// or a code that undermines the sale itself ends the whole list, and the result is posted here.
// Other codes, such as a bankrupt or penniless bidder, leave the list alive, since that may change
// before the decision; Decide passes over such offers.
bool CShortlineOfferList::Revalidate()
{
    if (trustbusting())
    {
        m_iResult = SOLTrustbust;
        Post();
        return true;
    }
    for (LinkedListNode* n = m_offers.getHead(); n; n = n->next)
    {
        auto* offer = static_cast<CShortlineOffer*>(n->object);
        // The base comes first, because Recompute builds on its asking price and permissions, and
        // Validate on the resulting amount.
        offer->ComputeBase();
        offer->Recompute();
        const int code = offer->Validate();
        if (code == OFFER_NO_PLAYER || code == OFFER_TRUSTBUST || code == OFFER_WAITING_PERIOD ||
            code == OFFER_NOT_SHORTLINE)
        {
            m_iResult = SOLVoid;
            Post();
            return true;
        }
    }
    return m_offers.getCount() == 0;
}

// True tells the caller that the list is finished. Before the decision time that depends on
// Revalidate; from then on Decide runs and the answer is always true.
bool CShortlineOfferList::Tick()
{
    if (GetGame().m_iGameTime.load() < m_tDecisionTime) return Revalidate();
    Decide();
    return true;
}

// Settles the list in steps: find the valid offer with the best odds, roll against them, and end
// in a sale, no sale or an auction. Apart from the early return on SOLError, each way out has its
// result posted, here or in Revalidate.
void CShortlineOfferList::Decide()
{
    if (m_iResult == SOLError) return;
    const CTrackSegment* segment = segmentOf(m_iSegment);
    if (!segment || !isShortlineOwned(*segment))
    {
        m_iResult = SOLVoid;
        Post();
        return;
    }
    if (Revalidate()) return;

    CShortlineOffer* best = nullptr;
    int bestOdds = 0;
    bool threat = false;
    for (CShortlineOffer* offer : m_apSlots)
    {
        if (!offer || offer->Validate() != OFFER_VALID) continue;
        const int odds = offer->GetEffectiveOdds();
        // A threat from any valid offer counts, not just from the best one; it makes an auction
        // more likely if the sale fails.
        if (odds > 0 && offer->IsThreatening() && offer->CanThreaten()) threat = true;
        // Slots run by player id, so on a tie the lower id stays the best.
        if (!best || odds > bestOdds)
        {
            best = offer;
            bestOdds = odds;
        }
    }

    if (!best)
    {
        // With a single offer the company can be told why it failed. With several there is no one
        // reason, so the result is a plain no sale.
        if (m_offers.getCount() != 1)
            m_iResult = SOLNoSale;
        else
            switch (GetOffer(0)->Validate())
            {
            case OFFER_BANKRUPT:
                m_iResult = SOLBankrupt;
                break;
            case OFFER_ALREADY_LINKED:
                m_iResult = SOLAlreadyLinked;
                break;
            case OFFER_CANNOT_AFFORD:
                m_iResult = SOLInsufficientFunds;
                break;
            default:
                m_iResult = SOLVoid;
                break;
            }
        Post();
        return;
    }

    CRandomGenerator& random = GetGame().GetAIRandom();
    // The roll runs from 1 to 100, so odds of 40 sell in 40 cases of 100 and odds of zero never
    // do.
    int roll = random.Random(1, 100, "Shortline offer roll");
    bool auction = false;
    if (roll <= bestOdds)
    {
        bool contested = false;
        // Another company with the same odds means there is no clear buyer, and the successful
        // roll leads to an auction between them instead of a sale.
        for (CShortlineOffer* offer : m_apSlots)
            if (offer && offer != best && offer->GetEffectiveOdds() == bestOdds) contested = true;
        if (!contested)
        {
            m_iBuyer = best->GetPlayerId();
            m_iResult = SOLSold;
            Post();
            return;
        }
        auction = true;
    }
    else
    {
        m_iResult = SOLNoSale;
        // The further the roll missed, the smaller the chance. Odds of 40 and a roll of 60 leave
        // 40 - 60 + 25 = 5 percent, or 55 with a threat; without one, a miss by 25 or more rules
        // the auction out.
        const int chance = bestOdds - roll + kAuctionChance + (threat ? kThreatAuctionBonus : 0);
        auction = random.Random(1, 100, nullptr) <= chance;
    }

    // Matters only for the price below, as the sale is already settled. Odds of 45 and a roll of
    // 90 are held to 55, so that a bad miss does not drive up the opening price.
    roll = std::min(roll, bestOdds + kRollAboveOdds);
    if (auction)
    {
        const int64_t value = segment->GetMarketValue();
        // Half the curve's amount, based on market value rather than asking price. The range 50 to
        // 74 keeps it between half and two and a half times that value, and clear of the curve's
        // end at 80. A roll of 55 gives 1.2 / 2 = 0.6 of the value.
        const int32_t price = OfferAmountForChance(std::clamp(roll, 50, 74), toInt32(value)) / 2;
        GetApp().GetRequestQueue().AuctionTrigger(0, m_iSegment, price, segment->GetTrackValue(), 0, 0,
                                                  GetGame().m_iShortlinePlayer);
        m_iResult = SOLAuction;
    }
    Post();
}

// Runs in two passes, because each company's scandal needs the full list of those involved. The
// first pass charges and collects, the second hands the finished list to every one of them.
void CShortlineOfferList::ChargeForBribes()
{
    int16_t involved[kPlayerSlotCount];
    int count = 0;
    // One offer per company: a slot holds the company's own offer, so no company pays for another's
    // and none pays twice.
    for (CShortlineOffer* offer : m_apSlots)
    {
        if (!offer || offer->GetBribeCost() <= 0) continue;
        CPlayer* player = playerOf(offer->GetPlayerId());
        if (!player) continue;
        player->AddExpenseChecked(offer->GetBribeCost(), ExpenseKind::Misc, false);
        player->AddScandalPoints(kBribeScandalPoints);
        // Cannot overrun the array: each slot adds one entry at most, and both have
        // kPlayerSlotCount places.
        involved[count++] = player->GetPlayerId();
    }
    if (count == 0) return;
    // The money and the scandal points are already charged at this point; without the segment only
    // the scandal itself is left out.
    CTrackSegment* segment = segmentOf(m_iSegment);
    if (!segment)
    {
        LogLine(LOG_ERROR,
                "CShortlineOfferList::ChargeForBribes failed to get segment pointer for segment %d",
                m_iSegment);
        return;
    }
    // The companies are looked up again, since HandleScandal has run for others in between.
    for (int i = 0; i < count; ++i)
        if (CPlayer* player = playerOf(involved[i]))
            player->HandleScandal(involved, count, kScandalBribery, segment, false);
}

// Names the bidding companies in slot order, leaving out one of them. The text stays empty when
// the segment is gone.
void CShortlineOfferList::FormatResultText(std::string& text, int exceptPlayer) const
{
    text.clear();
    const CTrackSegment* segment = segmentOf(m_iSegment);
    if (!segment) return;
    std::vector<std::string> names;
    for (int p = 0; p < kPlayerSlotCount; ++p)
    {
        if (p == exceptPlayer || !m_apSlots[p]) continue;
        const CPlayer* player = playerOf(p);
        names.push_back(player ? player->GetNameText(1) : std::string("new company"));
    }
    std::string list;
    for (size_t i = 0; i < names.size(); ++i)
    {
        // The wording goes by the total number of offers, the left-out company included. Two
        // offers leave one name, which needs no "and"; three leave two, written as "A, and B".
        if (i + 1 == names.size() && m_offers.getCount() > 2)
            list += std::string(theStringTable.GetString(SID_And)) + " ";
        list += names[i];
        if (i + 1 < names.size()) list += ", ";
    }
    const int id = m_offers.getCount() == 2 ? SID_AcquireRumorSingle : SID_AcquireRumorMultiple;
    text = FillPlaceholders(theStringTable.GetString(id),
                            {{"RRNAME", segment->GetOwnerName()}, {"RRLIST", list}});
}

int32_t CShortlineOfferList::GetHighestOfferAmount() const
{
    int32_t highest = 0;
    for (LinkedListNode* n = m_offers.getHead(); n; n = n->next)
    {
        const int32_t amount = static_cast<CShortlineOffer*>(n->object)->GetOfferAmount();
        // The first offer is taken whatever its sign, so zero is returned only for an empty list
        // or a true highest of zero.
        if (n == m_offers.getHead() || amount > highest) highest = amount;
    }
    return highest;
}

const char* CShortlineOfferList::GetResultName(int32_t result)
{
    switch (result)
    {
    case SOLError:
        return "SOLError";
    case SOLWaiting:
        return "SOLWaiting";
    case SOLSold:
        return "SOLSold";
    case SOLNoSale:
        return "SOLNoSale";
    case SOLTrustbust:
        return "SOLTrustbust";
    case SOLInsufficientFunds:
        return "SOLInsufficientFunds";
    case SOLAuction:
        return "SOLAuction";
    default:
        return "<unknown>";
    }
}

// Read takes the fields in this same order, and the offer count has to stand before the offers
// because it drives Read's loop.
void CShortlineOfferList::Write(Packet& packet)
{
    LogLine(LOG_INFO, "Building offerlist with %d offers", m_offers.getCount());
    packet.putWord(m_iLastOfferPlayer);
    packet.putWord(m_iBuyer);
    packet.putWord((int16_t)m_iResult);
    packet.putLong(m_iSegment);
    packet.putLong((int32_t)m_tDecisionTime);
    // Held to what a signed word can carry, so a very long bidding ends at 32,767 instead of
    // wrapping.
    packet.putWord((int16_t)std::min(m_iBidCount, (int32_t)INT16_MAX));
    packet.putWord((int16_t)m_offers.getCount());
    const bool trace = theLogger && theLogger->isEnabled(LOGCAT_ShortlineOffer, LOG_INFO);
    for (LinkedListNode* n = m_offers.getHead(); n; n = n->next)
    {
        auto* offer = static_cast<CShortlineOffer*>(n->object);
        offer->WriteToPacket(packet);
        if (trace) offer->dump();
    }
}

// Replaces whatever the list held. The counts are widened as unsigned words, and a packet error
// stops the loop, so a bad count cannot keep it creating offers.
void CShortlineOfferList::Read(Packet& packet, uint32_t version)
{
    m_offers.deleteAll();
    // The slots pointed to the offers just deleted, so they must be cleared before anything reads
    // them.
    std::fill(std::begin(m_apSlots), std::end(m_apSlots), nullptr);
    m_iLastOfferPlayer = packet.getWord();
    m_iBuyer = packet.getWord();
    m_iResult = (uint16_t)packet.getWord();
    m_iSegment = packet.getLong();
    m_tDecisionTime = (uint32_t)packet.getLong();
    m_iBidCount = (uint16_t)packet.getWord();
    const int count = (uint16_t)packet.getWord();
    for (int i = 0; i < count && !packet.hasError(); ++i)
    {
        auto* offer = new CShortlineOffer;
        offer->Read(packet, version);
        if (packet.hasError())
        {
            // Read broke off part way, and the offer is in neither the list nor a slot yet, so
            // nothing else would free it.
            delete offer;
            break;
        }
        // Read leaves the chance and odds unset; this derives them from the amount just read.
        offer->Recompute();
        m_offers.append(offer);
        const int player = offer->GetPlayerId();
        // The id becomes a slot index, so an unknown company or an id past the slots ends the
        // reading before the store.
        if (!GetGame().GetPlayerArray().GetPlayer(player) || player >= kPlayerSlotCount)
        {
            LogLine(LOG_ERROR, "Bad player ID in shortline offer");
            break;
        }
        m_apSlots[player] = offer;
    }
}

void CShortlineOfferList::Dump()
{
    if (!theLogger) return;
    const CTrackSegment* segment = segmentOf(m_iSegment);
    if (segment)
        theLogger->log(LOG_INFO, "Offerlist for %s (%d):", segment->GetName(false, false).c_str(),
                       m_iSegment);
    else
        theLogger->log(LOG_INFO, "Offerlist for deleted segment (%d):", m_iSegment);
    std::string date;
    CGameInterface::FormatDate(m_tDecisionTime, date);
    theLogger->log(LOG_INFO, "  DecisionTime: %s", date.c_str());
    theLogger->log(LOG_INFO, "  BidCount: %d", m_iBidCount);
    theLogger->log(LOG_INFO, "  Buyer: %d", m_iBuyer);
    theLogger->log(LOG_INFO, "  LastOffer: %d", m_iLastOfferPlayer);
    theLogger->log(LOG_INFO, "  Result: %s", GetResultName(m_iResult));
    for (LinkedListNode* n = m_offers.getHead(); n; n = n->next)
        static_cast<CShortlineOffer*>(n->object)->dump();
}

// Sends the list as it stands, so the result, buyer and decision time must be set before the call.
void CShortlineOfferList::Post()
{
    GetApp().GetRequestQueue().AcquireSegmentResponse(*this);
}
