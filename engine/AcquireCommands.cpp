// Buying shortline track. An offer arrives as a request of the offering company, is checked
// against its sender and goes on to the segment's owner, the shortline company's computer player,
// which gathers the offers and answers each change of its list. The answer is executed on every
// machine alike: only the shortline company (the host's own computer player, since the host binds
// every client's request to the client's company) may answer, and the money it names is checked
// before anything is booked.
#include "engine/AcquireCommands.h"

#include "app/shell/VaspApp.h"
#include "companies/Player.h"
#include "companies/PlayerArray.h"
#include "companies/ShortlineOffer.h"
#include "engine/EngineThread.h"
#include "engine/Game.h"
#include "engine/GameInterface.h"
#include "engine/TickerList.h"
#include "engine/UpdateBroadcaster.h"
#include "lib/Logger.h"
#include "lib/MessageIds.h"
#include "lib/Packet.h"
#include "lib/PacketQueue.h"
#include "lib/StringTable.h"
#include "lib/VersionedArchive.h"
#include "world/TrackSegment.h"
#include "world/TrackSegmentArray.h"

#include <memory>
#include <string>

namespace
{

// A buyer short of the price borrows for this many years.
constexpr int32_t kAcquireLoanYears = 5;
constexpr int kFailedPurchasePoints = -5;
constexpr int kFailedPurchaseKind = 7;
// The ticker's parameter for a message about a segment.
constexpr int32_t kTickerAboutSegment = 5;
// A note keeps this much of the offer's text, so the saved segment stays within its limits.
constexpr size_t kMaxNoteText = 1000;

std::string railroadName(const CPlayer* player)
{
    return player ? player->GetNameText(1) : std::string("new company");
}

void addTicker(const std::string& text, int32_t segment, bool headline, int32_t category)
{
    CTickerMessage* message = CTickerMessage::CreateMessage(0, text.c_str(), kTickerAboutSegment, segment);
    if (!message) return;
    message->SetFlag(headline);
    GetTickerList().AddMessage(message, category);
}

void addTrackTicker(const std::string& text, int32_t segment, int32_t category)
{
    if (text.empty()) return;
    if (CTickerMessage* message =
            CTickerMessage::CreateOwnTrackMessage(text.c_str(), kTickerAboutSegment, segment))
        GetTickerList().AddMessage(message, category);
}

// The payload as a packet to read from; the message keeps its bytes.
std::unique_ptr<Packet> payloadPacket(const CPacket& message)
{
    const int size = message.GetPayloadSize();
    if (size <= 0 || !message.GetPayload()) return nullptr;
    return std::make_unique<Packet>(message.GetPayload(), size);
}

// The segment's record of each offer in the list.
void rememberOffers(CTrackSegment& segment, const CShortlineOfferList& list)
{
    TrackOfferFacts facts[kPlayerSlotCount];
    for (int p = 0; p < kPlayerSlotCount; ++p)
    {
        const CShortlineOffer* offer = list.GetPlayerOffer(p);
        if (!offer) continue;
        facts[p].present = true;
        facts[p].threatens = offer->IsThreatening();
        facts[p].bribing = offer->IsBribing();
        facts[p].amountField = offer->GetOfferAmount();
        facts[p].offerAmount = offer->GetOfferAmount();
        facts[p].bribeCost = offer->GetBribeCost();
        facts[p].effectiveOdds = offer->GetEffectiveOdds();
    }
    segment.SetOfferFromCommand(list.GetListId(), facts, kPlayerSlotCount);
}

// The list's money may not pay anyone: a sale needs a price of at least nothing, and a bribe is
// never a refund.
bool moneyIsSound(const CShortlineOfferList& list)
{
    for (int i = 0; i < list.GetOfferCount(); ++i)
    {
        const CShortlineOffer* offer = list.GetOffer(i);
        if (offer->GetOfferAmount() < 0 || offer->GetBribeCost() < 0) return false;
    }
    return true;
}

// The sale to the list's buyer; false when the buyer could not pay and the list's result became
// SOLInsufficientFunds.
bool sell(CShortlineOfferList& list, CTrackSegment& segment, CPlayer& buyer)
{
    CGame& game = GetGame();
    const CShortlineOffer* offer = list.GetPlayerOffer(buyer.GetPlayerId());
    if (!offer)
    {
        list.ChargeForBribes();
        return true;
    }
    const int32_t segmentId = segment.GetId();
    const int64_t price = (int64_t)offer->GetOfferAmount() + offer->GetBribeCost();
    if (!buyer.CanAfford(price, ExpenseKind::BuyTrack))
    {
        int64_t amount = 0;
        int32_t rate = 0;
        const bool borrowed = buyer.GetEmergencyLoanTerms(amount, rate, kAcquireLoanYears, price) &&
                              buyer.AddLoan(amount, rate, kAcquireLoanYears, -1, nullptr, true) == 0;
        if (!borrowed)
        {
            const std::string text =
                FillPlaceholders(theStringTable.GetString(SID_TickerAcquireFailed),
                                 {{"PLAYER", railroadName(&buyer)}, {"TARGET", segment.GetOwnerName()}});
            addTicker(text, segmentId, true, TickerCategory::Shortline);
            segment.MarkOfferSettled(buyer.GetPlayerId());
            segment.ClearPendingOffer();
            buyer.AwardPoints(kFailedPurchasePoints, "Insufficient funds while purchasing a shortline",
                              kFailedPurchaseKind, -1);
            list.SetResult(SOLInsufficientFunds);
            list.ChargeForBribes();
            return false;
        }
    }

    const int id =
        game.IsSinglePlayer() && game.m_iGameSpeed < 2 ? SID_TickerAcquireLong : SID_TickerAcquireShort;
    std::string text = theStringTable.GetString(id);
    if (id == SID_TickerAcquireLong)
        text += std::string(" ") + theStringTable.GetString(SID_TickerAcquireFlavor);
    text = FillPlaceholders(
        text.c_str(),
        {{"PLAYER", buyer.GetName()}, {"RRNAME", railroadName(&buyer)}, {"TARGET", segment.GetOwnerName()}});
    addTicker(text, segmentId, false, TickerCategory::Shortline);

    const int seller = segment.GetOwner();
    if (CPlayer* owner = segment.GetOwnerPlayer()) owner->AddIncome(price, IncomeKind::SellTrack);
    segment.TransferOwnership(buyer.GetPlayerId(), seller != game.m_iShortlinePlayer);
    const std::string& reason = offer->GetText();
    segment.SetNote(reason.empty() ? std::string("Purchased from UI")
                                   : "Purchased: " + reason.substr(0, kMaxNoteText));
    buyer.AddExpense(offer->GetOfferAmount(), ExpenseKind::BuyTrack, false);
    list.ChargeForBribes();
    return true;
}

void respond(CShortlineOfferList& list, CTrackSegment* segment, bool& changed)
{
    CGame& game = GetGame();
    const int local = game.GetLocalPlayer();
    const int32_t segmentId = list.GetSegmentId();
    switch (list.GetResult())
    {
    case SOLWaiting:
        if (!segment) break;
        rememberOffers(*segment, list);
        if (list.GetLastOfferPlayer() != local && list.GetPlayerOffer(local))
        {
            std::string text;
            list.FormatResultText(text, local);
            addTrackTicker(text, segmentId, TickerCategory::Shortline);
        }
        break;
    case SOLSold:
    {
        CPlayer* buyer = game.GetPlayerArray().GetPlayer(list.GetBuyer());
        if (!segment || !buyer) break;
        // Only track the shortline company still owns is its to sell, whatever the list says.
        if (segment->GetOwner() != game.m_iShortlinePlayer)
        {
            LogLine(LOG_WARNING,
                    "Engine_DoCmd_AcquireSegmentResponse: segment %d is no longer the shortline's",
                    segmentId);
            list.SetResult(SOLVoid);
            changed = true;
            break;
        }
        if (!sell(list, *segment, *buyer)) changed = true;
        break;
    }
    case SOLNoSale:
    {
        list.ChargeForBribes();
        if (!segment) break;
        segment->ClearPendingOffer();
        std::string cost;
        CGameInterface::FormatMoney(cost, list.GetHighestOfferAmount(), true, false);
        const std::string text = FillPlaceholders(theStringTable.GetString(SID_TickerAcquireRejected),
                                                  {{"COST", cost}, {"TARGET", segment->GetOwnerName()}});
        addTicker(text, segmentId, true, TickerCategory::Shortline);
        break;
    }
    case SOLTrustbust:
        if (!segment) break;
        segment->ClearPendingOffer();
        if (list.GetPlayerOffer(local))
            addTrackTicker(FillPlaceholders(theStringTable.GetString(SID_TickerAcquireTrustbust),
                                            {{"TARGET", segment->GetOwnerName()}}),
                           segmentId, TickerCategory::Unfilterable);
        break;
    case SOLInsufficientFunds:
    case SOLVoid:
    case SOLAlreadyLinked:
    case SOLBankrupt:
    case SOLAuction:
        if (segment) segment->ClearPendingOffer();
        break;
    default:
        break;
    }
}

} // namespace

void Engine_DoCmd_AcquireSegment(CPacket* message)
{
    std::unique_ptr<CPacket> owned(message);
    CGame& game = GetGame();
    std::unique_ptr<Packet> packet = payloadPacket(*message);
    if (!packet) return;
    // The offer as it was sent, not yet recomputed here: its amounts are checked as they travel.
    CShortlineOffer offer;
    offer.Read(*packet, CVersionedArchive::GetCurrentVersion());
    if (packet->hasError())
    {
        LogLine(LOG_ERROR, "Engine_DoCmd_AcquireSegment: the offer is cut short");
        return;
    }
    CPlayer* player = game.GetPlayerArray().GetPlayer(offer.GetPlayerId());
    if (!player)
    {
        LogLine(LOG_ERROR, "Engine_DoCmd_AcquireSegment: player=%d", offer.GetPlayerId());
        return;
    }
    // The offer is the sender's own; an offer in another company's name is refused.
    if (offer.GetPlayerId() != message->GetPlayer())
    {
        LogLine(LOG_WARNING, "Engine_DoCmd_AcquireSegment: player %d may not offer for player %d",
                message->GetPlayer(), offer.GetPlayerId());
        return;
    }
    // The offer travels on to the shortline company as it came, and its answer is booked: no
    // amount in it may be negative.
    if (offer.GetOfferAmount() < 0 || offer.GetBribeCost() < 0)
    {
        LogLine(LOG_WARNING,
                "Engine_DoCmd_AcquireSegment: an offer of %d with a bribe of %d by player %d refused: an "
                "amount is negative",
                offer.GetOfferAmount(), offer.GetBribeCost(), offer.GetPlayerId());
        return;
    }
    const CTrackSegment* segment = game.GetTrackSegmentArray().GetSegment(offer.GetSegmentId());
    if (!segment) return;

    std::string text;
    if (offer.GetPlayerId() != game.GetLocalPlayer())
    {
        const int id =
            game.m_iGameSpeed < 3 && game.IsSinglePlayer() ? SID_TickerOfferLong : SID_TickerOfferShort;
        text = FillPlaceholders(theStringTable.GetString(id), {{"PLAYER", player->GetName()},
                                                               {"RRNAME", railroadName(player)},
                                                               {"TARGET", segment->GetOwnerName()}});
    }
    const int32_t segmentId = segment->GetId();
    // The owner's side answers: the shortline company's computer player takes the offers its own.
    message->SetPlayer(segment->GetOwner());
    message->SetType(UPDATE_ACQUIRE_OFFER);
    GetApp().GetUpdateBroadcaster().Push(owned.release());
    if (!text.empty()) addTicker(text, segmentId, true, TickerCategory::Shortline);
}

void Engine_DoCmd_AcquireSegmentResponse(CPacket* message)
{
    std::unique_ptr<CPacket> owned(message);
    CGame& game = GetGame();
    const char* name = "Engine_DoCmd_AcquireSegmentResponse";
    // Offer lists are the shortline company's; an answer from anyone else changes nothing.
    const int sender = message->GetPlayer();
    const CPlayer* shortline = game.GetPlayerArray().GetPlayer(game.m_iShortlinePlayer);
    if (!shortline || !shortline->IsShortline() || sender != game.m_iShortlinePlayer)
    {
        LogLine(LOG_WARNING,
                "%s: an answer from player %d refused: only the shortline company answers offers", name,
                sender);
        return;
    }
    std::unique_ptr<Packet> packet = payloadPacket(*message);
    if (!packet) return;
    CShortlineOfferList list(*packet, CVersionedArchive::GetCurrentVersion());
    if (packet->hasError() || !moneyIsSound(list))
    {
        LogLine(LOG_WARNING, "%s: a malformed offer list refused", name);
        return;
    }
    bool changed = false;
    try
    {
        respond(list, game.GetTrackSegmentArray().GetSegment(list.GetSegmentId()), changed);
    }
    catch (...)
    {
        LogLine(LOG_ERROR, "Caught exception processing COMMAND_ACQUIRE_SEGMENT_RESPONSE:");
        list.Dump();
        throw;
    }
    if (changed)
    {
        Packet changedList(1024);
        list.Write(changedList);
        GetApp().GetUpdateBroadcaster().UpdateAcquireResult(changedList);
        return;
    }
    message->SetPlayer(kPlayerNone);
    message->SetType(UPDATE_ACQUIRE_RESULT);
    GetApp().GetUpdateBroadcaster().Push(owned.release());
}

void Engine_InstallAcquireCommands()
{
    Engine_SetHandler(COMMAND_ACQUIRE_SEGMENT, Engine_DoCmd_AcquireSegment);
    Engine_SetHandler(COMMAND_ACQUIRE_SEGMENT_RESPONSE, Engine_DoCmd_AcquireSegmentResponse);
}
