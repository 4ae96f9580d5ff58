// The influence requests as the engine executes them on every machine. The acting company is the
// header's player, which the host has bound to the sender; a payload's own company field must name
// the same company, and a request naming another is refused with nothing changed. Lengths and
// counts are checked against the message before anything is read.
#include "engine/InfluenceCommands.h"

#include "app/shell/VaspApp.h"
#include "companies/CardDeck.h"
#include "companies/InfluenceAction.h"
#include "companies/InfluenceCard.h"
#include "companies/Player.h"
#include "companies/PlayerArray.h"
#include "engine/ActionQueue.h"
#include "engine/CommandSupport.h"
#include "engine/EngineThread.h"
#include "engine/Game.h"
#include "engine/InfluenceOutcome.h"
#include "engine/TickerList.h"
#include "engine/TimedEffect.h"
#include "engine/UpdateBroadcaster.h"
#include "lib/ByteOrder.h"
#include "lib/Logger.h"
#include "lib/MessageIds.h"
#include "lib/StringTable.h"
#include "world/City.h"
#include "world/TrackSegment.h"
#include "world/TrackSegmentArray.h"

#include <memory>
#include <string>
#include <vector>

namespace
{

// The head is two 32-bit fields, the action byte at 8 and the count byte at 9; the card ids follow
// at two bytes each, so three cards make a payload of 10 + 2 * 3 = 16 bytes.
constexpr int kInfActionHead = 10;
constexpr int kDiplomacyPayload = 8;
constexpr int kActionNonUnionWorkers = 34;
constexpr int kMaxBuyLevel = 4;
constexpr int kMinDefenceCards = 2;
constexpr int kMaxDefenceCards = 5;

// True for the action ids that a target may defend against. The ranges include both ends: 47 and
// 53 are contests, 46 and 54 are not. Action 34, the non-union workers, falls outside them, so the
// handler's two branches never overlap.
bool isContest(int action)
{
    return action == 22 || action == 23 || (action >= 47 && action <= 53) || (action >= 64 && action <= 67);
}

// The shortline company defends with a fresh hand of two to five cards.
void dealDefence(CPlayer& shortline, const char* label, const char* reason)
{
    // The hand size is drawn from the game's engine generator, as part of executing the action. An
    // extra or skipped draw here would shift the numbers that later draws from that generator
    // receive.
    const int32_t n = GetGame().GetEngineRandom().Random(kMinDefenceCards, kMaxDefenceCards, label);
    for (int i = 0; i < n; ++i)
        shortline.DealNewCard(reason, true, -1, true);
}

void logOutcome(const InfluenceOutcome& outcome)
{
    // Checked up front, so the walk over the pairings is skipped when the category is off.
    if (!theLogger || !theLogger->isEnabled(LOGCAT_InfluenceCards, LOG_INFO)) return;
    theLogger->logCategory(LOGCAT_InfluenceCards, LOG_INFO, "Influence Action Engine:");
    const int reported = outcome.GetReportedPairings();
    // Bounded by both the reported count and the stored pairings, so a report larger than the
    // vector cannot read past its end.
    for (int i = 0; i < reported && i < (int)outcome.pairings.size(); ++i)
    {
        const InfluencePairing& pairing = outcome.pairings[i];
        const char* spent = pairing.spent == kInfluenceBothSpent      ? "Both"
                            : pairing.spent == kInfluenceAttackSpent  ? "Source"
                            : pairing.spent == kInfluenceDefenceSpent ? "Destination"
                                                                      : "None";
        // A side without a card in the pairing is logged as card 0.
        theLogger->logCategory(LOGCAT_InfluenceCards, LOG_INFO, "Attack( %d ), Defend( %d ), Destroy ( %s )",
                               pairing.attack ? pairing.attack->GetId() : 0,
                               pairing.defence ? pairing.defence->GetId() : 0, spent);
    }
}

// The contest of a play: the target defends and the engine resolves it.
void runContest(CPlayer& attacker, int32_t targetId, int32_t kind, int action,
                const std::vector<uint16_t>& cards)
{
    // Works out who defends from the target's kind, deals the shortline company a hand where it is
    // the defender, resolves the contest and then clears that hand. The early returns all come
    // before any card is dealt, so none of them leaves a dealt hand behind.
    CGame& game = GetGame();
    CPlayerArray& players = game.GetPlayerArray();
    CPlayer* shortline = players.GetPlayer(game.m_iShortlinePlayer);
    // From here on a non-null pointer means a real shortline company; a slot held by another sort
    // of company counts as having none.
    if (shortline && !shortline->IsShortline()) shortline = nullptr;
    // For kinds other than track and city the target id is itself the defending company's id.
    int targetPlayer = targetId;
    if (kind == INF_TARGET_TRACK_OWN || kind == INF_TARGET_TRACK_OPP || kind == INF_TARGET_TRACK_SL)
    {
        const CTrackSegment* segment = game.GetTrackSegmentArray().GetSegment(targetId);
        if (!segment) return;
        // The segment's present owner defends, whichever of the three track kinds the message
        // gives. A shortline owner gets a hand even under the own or opponent kind, while the
        // shortline kind on a segment that someone else owns ends the play without a contest.
        targetPlayer = segment->GetOwner();
        if (shortline && targetPlayer == shortline->GetPlayerId())
            dealDefence(*shortline, "Shortline defense", "Shortline defense.");
        else if (kind == INF_TARGET_TRACK_SL)
            return;
    }
    else if (kind == INF_TARGET_CITY)
    {
        // Without a shortline company nobody defends the city.
        targetPlayer = shortline ? shortline->GetPlayerId() : -1;
        if (shortline) dealDefence(*shortline, "City defense", "City defense.");
    }

    InfluenceOutcome outcome;
    // The defender and the original target id are passed separately, since for a track or city the
    // id names the place and not a company. The outcome is posted and logged only when this
    // returns true.
    if (game.ResolveInfluenceAction(attacker.GetPlayerId(), targetPlayer, targetId, action, (int)cards.size(),
                                    kind, cards.data(), outcome))
    {
        const std::vector<uint8_t> record = outcome.GetRecord();
        GetApp().GetUpdateBroadcaster().PostNew(record.data(), (int)record.size(), kUpdateInfluenceOutcome,
                                                kPlayerNone, 0);
        logOutcome(outcome);
    }
    // Runs whether or not the contest was resolved, so cards dealt for this defence do not add to
    // the hand dealt for the next one.
    if (shortline && targetPlayer == shortline->GetPlayerId()) shortline->DiscardAllCards(false);
}

// Non-union workers on the company's own segment: no contest, but the cards must be the
// company's, of the action's types and enough for it.
void hireNonUnionWorkers(CPlayer& player, int32_t segmentId, const std::vector<uint16_t>& cards)
{
    CGame& game = GetGame();
    CTrackSegment* segment = game.GetTrackSegmentArray().GetSegment(segmentId);
    std::string reason;
    // Ownership is tested here against the segment as it stands when the action executes, so a
    // segment that has changed hands since the request was made is refused.
    if (!segment || segment->GetOwner() != player.GetPlayerId())
    {
        LogLine(LOG_WARNING, "Engine_DoCmd_PlayerInfAction: player %d may not hire workers for segment %d",
                player.GetPlayerId(), (int)segmentId);
        return;
    }
    // The company is passed as both the acting and the target player, because it plays on its own
    // track. A refusal leaves the segment and the hand as they were and fills in the reason.
    if (!game.ValidateInfluenceAction(player.GetPlayerId(), player.GetPlayerId(), segmentId,
                                      kActionNonUnionWorkers, (int)cards.size(), INF_TARGET_TRACK_OWN,
                                      cards.data(), reason))
    {
        // The action executes on each machine, but the message box belongs only on the one whose
        // player made the play.
        if (player.IsLocalPlayer()) GetApp().GetUpdateBroadcaster().UpdatePostMessageBox(reason.c_str());
        return;
    }
    // Effect and payment go together: both come after the last check, so no path spends the cards
    // without adding the effect.
    segment->AddEffect(new CTimedEffect(0.0f, kActionNonUnionWorkers, player.GetPlayerId(), -1, false));
    player.RemoveCards(cards.data(), (int)cards.size());
}

// Picks the ticker text for a change of relation, or -1 for no text. The first two values are the
// acting company's old and new relation, the third is the target's relation towards it. Moving
// from 0 to 1 gives the peace offer while the target is still at 0, and the acceptance once the
// target is at 1 or 2.
int32_t relationAfter(int32_t before, int32_t now, int32_t other)
{
    switch (now)
    {
    case 0:
        return SID_TickerDipWar;
    case 2:
        return other == 2 ? SID_TickerDipAllyAccept : SID_TickerDipAllyOffer;
    case 1:
        if (before == 0) return other != 0 ? SID_TickerDipPeaceAccept : SID_TickerDipPeaceOffer;
        // The caller asks only when the relation has changed, so reaching 1 from anything but war
        // means that an alliance was given up.
        return SID_TickerDipAllyCancel;
    default:
        return -1;
    }
}

} // namespace

void Engine_DoCmd_PlayerInfAction(CPacket* message)
{
    const char* name = "Engine_DoCmd_PlayerInfAction";
    // Owns the packet through the early returns, which delete it; release() at the end hands it on
    // instead.
    std::unique_ptr<CPacket> owned(message);
    const uint8_t* payload = CommandPayload(name, *message, kInfActionHead);
    if (!payload) return;
    // The count byte may be read only after the head's length is confirmed, and the card ids only
    // after the second check, which uses that count.
    const int count = payload[9];
    if (!CommandPayload(name, *message, kInfActionHead + 2 * count)) return;
    CPlayer* player = CommandPlayer(name, *message);
    if (!player) return;
    const int32_t targetId = (int32_t)GetLE32(payload);
    const int32_t kind = (int32_t)GetLE32(payload + 4);
    const int action = payload[8];
    std::vector<uint16_t> cards((size_t)count);
    for (int i = 0; i < count; ++i)
        cards[(size_t)i] = GetLE16(payload + kInfActionHead + 2 * i);

    if (isContest(action))
        runContest(*player, targetId, kind, action, cards);
    else if (action == kActionNonUnionWorkers)
        hireNonUnionWorkers(*player, targetId, cards);
    // Reached for any action id, including those with no branch above, and also after a play that
    // was refused or had no contest. The early returns above are the only way the update is not
    // posted.
    PostCommandAs(UPDATE_PLAYER_INF_ACTION, owned.release());
}

void Engine_DoCmd_SetDiplomacy(CPacket* message)
{
    const char* name = "Engine_DoCmd_SetDiplomacy";
    std::unique_ptr<CPacket> owned(message);
    const uint8_t* payload = CommandPayload(name, *message, kDiplomacyPayload);
    if (!payload) return;
    const int actor = (int16_t)GetLE16(payload);
    const int otherId = (int16_t)GetLE16(payload + 2);
    const int32_t relation = (int32_t)GetLE32(payload + 4);
    // A message bound to its sender may only change the sender's own relations.
    const int sender = message->GetPlayer();
    // A negative header player names no company, so the comparison is skipped and the payload's
    // acting company stands.
    if (sender >= 0 && sender != actor)
    {
        LogLine(LOG_WARNING, "%s: player %d may not set the relations of player %d", name, sender, actor);
        return;
    }
    CPlayerArray& players = GetGame().GetPlayerArray();
    CPlayer* player = players.GetPlayer(actor);
    CPlayer* other = players.GetPlayer(otherId);
    if (!player || !other || actor == otherId || relation < 0 || relation > 2)
    {
        LogLine(LOG_WARNING, "%s: relation %d of player %d towards player %d refused", name, (int)relation,
                actor, otherId);
        return;
    }

    // Read before the new relation is stored, since the choice of ticker text needs the old one.
    // Setting the relation already held skips the city and ticker work, but the update is still
    // posted.
    const int32_t before = player->GetRelation(otherId);
    if (relation != before)
    {
        player->SetRelation(otherId, relation);
        // Only the acting company's side is changed; the target's own relation is read to tell an
        // offer from an acceptance.
        const int32_t theirs = other->GetRelation(actor);
        CCityArray& cities = GetGame().GetCityArray();
        // Comes after SetRelation, so that a city's update sees the new relation.
        for (int i = 0; i < cities.GetCount(); ++i)
            if (CCity* city = cities.GetCity(i)) city->UpdateRateState();
        const int text = relationAfter(before, relation, theirs);
        // The acting company's own machine shows no ticker line for its change.
        if (actor != GetGame().GetLocalPlayer() && text >= 0)
        {
            const std::string line =
                FillPlaceholders(theStringTable.GetString(text),
                                 {{"PLAYER", player->GetName()}, {"TARGET", other->GetName()}});
            // On the target's machine the line is unfilterable; on the others it is ordinary
            // competitor news.
            if (CTickerMessage* ticker = CTickerMessage::CreatePlayerMessage(0, actor, line.c_str()))
                GetTickerList().AddMessage(ticker, otherId == GetGame().GetLocalPlayer()
                                                       ? TickerCategory::Unfilterable
                                                       : TickerCategory::Competitor);
        }
    }
    // The header's player is cleared while the packet is still owned here; the payload keeps the
    // acting company. The packet must not be touched after release().
    message->SetPlayer(kPlayerNone);
    PostCommandAs(kUpdateDiplomacy, owned.release());
}

void Engine_DoCmd_CashInCard(CPacket* message)
{
    const char* name = "Engine_DoCmd_CashInCard";
    std::unique_ptr<CPacket> owned(message);
    const uint8_t* payload = CommandPayload(name, *message, 4);
    if (!payload) return;
    CPlayer* player = CommandPlayer(name, *message);
    if (!player) return;
    const uint32_t id = GetLE32(payload);
    int index = -1;
    // The range is tested before narrowing to 16 bits; otherwise 65541 would be taken for card 5.
    if (id > 0xFFFFu || !player->FindCard((uint16_t)id, &index)) return;
    // The cashed card goes in the second card place, the one for a card leaving the hand, with no
    // card in the first. The request itself is not forwarded and is deleted on return.
    if (InfluenceCard* card = player->CashInCard(index))
        GetApp().GetUpdateBroadcaster().UpdatePlayerHand(player->GetPlayerId(), kNoCardWord,
                                                         CCardDeck::GetCardWord(card), 0, 0);
}

void Engine_DoCmd_RequestPlayerHand(CPacket* message)
{
    std::unique_ptr<CPacket> owned(message);
    const int id = message->GetPlayer();
    CPlayer* player = GetGame().GetPlayerArray().GetPlayer(id);
    // The hand is resent only on the machine where the asking company is the local player;
    // elsewhere the request ends here.
    if (!player || id != GetGame().GetLocalPlayer()) return;
    CUpdateBroadcaster& updates = GetApp().GetUpdateBroadcaster();
    // The clear must go out before the cards, or the resent ones would join those already shown.
    // An empty hand sends the clear alone.
    updates.PostSimpleUpdate(UPDATE_INFLUENCE_CLEAR_HAND, kPlayerLocal, 0);
    for (int i = 0; i < player->GetCardCount(); ++i)
        updates.UpdatePlayerHand(id, CCardDeck::GetCardWord(player->GetCard(i)), kNoCardWord, 0, 0);
}

void Engine_DoCmd_SetBuyInfluenceLevel(CPacket* message)
{
    const char* name = "Engine_DoCmd_SetBuyInfluenceLevel";
    std::unique_ptr<CPacket> owned(message);
    const uint8_t* payload = CommandPayload(name, *message, 4);
    if (!payload) return;
    CPlayer* player = CommandPlayer(name, *message);
    if (!player) return;
    const int32_t level = (int32_t)GetLE32(payload);
    // Checked at full width, before the cast to 16 bits below could turn 65536 into an accepted 0.
    if (level < 0 || level > kMaxBuyLevel)
    {
        LogLine(LOG_WARNING, "%s: level %d refused", name, (int)level);
        return;
    }
    player->SetBuyLevel((int16_t)level);
    if (theLogger)
        theLogger->logCategory(LOGCAT_InfluenceCards, LOG_INFO, "Set buy influence level to %d for player %s",
                               (int)level, player->GetName().c_str());
}

void Engine_DoCmd_SetBuyInfluenceType(CPacket* message)
{
    const char* name = "Engine_DoCmd_SetBuyInfluenceType";
    std::unique_ptr<CPacket> owned(message);
    const uint8_t* payload = CommandPayload(name, *message, 4);
    if (!payload) return;
    CPlayer* player = CommandPlayer(name, *message);
    if (!player) return;
    const int32_t type = (int32_t)GetLE32(payload);
    // The lower bound is the any-type mark and is accepted; kCardTypeCount itself is already out
    // of range.
    if (type < CARD_TYPE_ALL || type >= kCardTypeCount)
    {
        LogLine(LOG_WARNING, "%s: card type %d refused", name, (int)type);
        return;
    }
    player->SetCardPreference(type);
    if (theLogger)
        theLogger->logCategory(LOGCAT_InfluenceCards, LOG_INFO, "Set buy influence type to %s for player %s",
                               CardTypeName(type), player->GetName().c_str());
}

void Engine_InstallInfluenceCommands()
{
    static const struct
    {
        int id;
        EngineHandler handler;
    } kHandlers[] = {
        {COMMAND_PLAYER_INF_ACTION, Engine_DoCmd_PlayerInfAction},
        {kRequestSetDiplomacy, Engine_DoCmd_SetDiplomacy},
        {kRequestCashInCard, Engine_DoCmd_CashInCard},
        {kRequestPlayerHand, Engine_DoCmd_RequestPlayerHand},
        {kRequestSetBuyInfluenceLevel, Engine_DoCmd_SetBuyInfluenceLevel},
        {kRequestSetBuyInfluenceType, Engine_DoCmd_SetBuyInfluenceType},
    };
    // A new influence request needs a row in this table as well as its handler, or its id is not
    // installed here.
    for (const auto& entry : kHandlers)
        Engine_SetHandler(entry.id, entry.handler);
}
