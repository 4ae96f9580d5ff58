// Influence contests: a company plays cards against another company, a city or a track segment;
// the target defends with the cards of its hand that the action admits, card meets card in order
// of value, and when attack cards are left over the action's effect follows - a scandal, a
// strike, a financial panic, a stock raid, a new industry, a city's access or favour, a new
// shortline, sabotage, an inspection, or a shortline protected, forced to auction or ruined.
// Every machine of a network game resolves the same contest from the same action: every draw is
// on the "engine" stream, in the same order.
#include "engine/Game.h"

#include "app/shell/VaspApp.h"
#include "companies/CardDeck.h"
#include "companies/InfluenceAction.h"
#include "companies/InfluenceCard.h"
#include "companies/Player.h"
#include "companies/PlayerArray.h"
#include "companies/Scenario.h"
#include "engine/ActionQueue.h"
#include "engine/EngineOptions.h"
#include "engine/Event.h"
#include "engine/GameInterface.h"
#include "engine/InfluenceOutcome.h"
#include "engine/TickerList.h"
#include "engine/TimedEffect.h"
#include "engine/UpdateBroadcaster.h"
#include "lib/ByteOrder.h"
#include "lib/Logger.h"
#include "lib/MessageIds.h"
#include "lib/StringTable.h"
#include "world/City.h"
#include "world/GhostSegment.h"
#include "world/PathCellBuffer.h"
#include "world/ResourceSite.h"
#include "world/TrackAtom.h"
#include "world/TrackSegment.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

namespace
{

// An action is looked up by its target kind together with its id. Ids 64 to 67 act on a player, 50
// to 53 on a city, 22 and 23 on an opponent's track and 47 to 49 on a shortline.
constexpr int kActionScandal = 64;
constexpr int kActionStrike = 65;
constexpr int kActionPanic = 66;
constexpr int kActionStockRaid = 67;
constexpr int kActionNewIndustry = 50;
constexpr int kActionLimitAccess = 51;
constexpr int kActionCityFavour = 52;
constexpr int kActionBuildShortline = 53;
// This id and the next are also handed to CTimedEffect as the effect's kind, so changing them
// changes the effect put on the segment.
constexpr int kActionSabotage = 22;
constexpr int kActionSafetyInspection = 23;
constexpr int kActionProtect = 47;
constexpr int kActionForceAuction = 48;
constexpr int kActionCollapse = 49;

// 24 weeks at 30 ticks a week.
constexpr int32_t kStrikeTicks = 720;
constexpr int32_t kFavourTicks = 720;
constexpr int32_t kTicksPerWeek = 30;
// Protection lasts (5 * surplus + 10) of these units. A surplus of 2 gives 20 * 288 = 5760 ticks.
constexpr int32_t kProtectionUnit = 288;
// Scandal points: the attacker's for any contest but a scandal, and what a stock raid beyond this
// percent costs it.
constexpr int32_t kContestScandalPoints = 5;
// A raid is charged for the part above this: 80 percent costs 30 points, 50 percent none.
constexpr int32_t kRaidScandalThreshold = 50;
constexpr int kScandalKindInvestigation = 0;
constexpr int kScandalKindAction = 2;
// A new shortline's segment: its note and its construction flags.
constexpr const char* kShortlineNote = "Build shortline influence";
constexpr uint32_t kShortlineSegmentFlags = 10;
// The news pop-up's picture of a general strike.
constexpr int32_t kStrikePicture = 5;
constexpr int32_t kHeadlineLevel = 3;
// Both ends are included when a new industry is drawn for a city that has no resource type yet.
constexpr int kFirstResourceType = 1;
constexpr int kLastResourceType = 7;

// A refusal's line: what was checked, then the reason.
void infLog(int level, const char* check, const std::string& reason)
{
    if (theLogger) theLogger->logCategory(LOGCAT_InfluenceCards, level, "%s - %s", check, reason.c_str());
}

std::string withTarget(int textId, const std::string& target)
{
    return FillPlaceholders(theStringTable.GetString(textId), {{"TARGET", target}});
}

std::string moneyText(int64_t amount)
{
    std::string text;
    CGameInterface::FormatMoney(text, amount, true, false);
    return text;
}

bool hasFreeSlot(const CCity& city)
{
    // A city at its capacity has no free slot, so the comparison is strict.
    return city.CountSegments() < city.GetTrackCapacity();
}

// The cards of the hand that the ids name, each hand card for one id at most; null where an id
// has no card left.
std::vector<InfluenceCard*> matchHand(const CPlayer& player, const uint16_t* ids, int count)
{
    // A working copy of the hand, from which each matched card is taken out. With card 12 held
    // once, the ids 12, 12 give the card and then null.
    std::vector<InfluenceCard*> available;
    for (int i = 0; i < player.GetCardCount(); ++i)
        if (InfluenceCard* card = player.GetCard(i)) available.push_back(card);
    std::vector<InfluenceCard*> out;
    // The result keeps the order and number of the ids, so a null entry marks exactly the id that
    // could not be matched. Without ids the result is empty.
    for (int i = 0; ids && i < count; ++i)
    {
        auto it = std::find_if(available.begin(), available.end(),
                               [&](const InfluenceCard* card) { return card->GetId() == ids[i]; });
        if (it == available.end())
            out.push_back(nullptr);
        else
        {
            out.push_back(*it);
            available.erase(it);
        }
    }
    return out;
}

// Null entries count as nothing. With "from" set to the number of paired cards, the sum is the
// surplus that the attack has left over.
int32_t faceTotal(const std::vector<InfluenceCard*>& cards, size_t from = 0)
{
    int32_t total = 0;
    for (size_t i = from; i < cards.size(); ++i)
        if (cards[i]) total += cards[i]->GetFaceValue();
    return total;
}

// Each entry is dereferenced, so nulls must have been ruled out before the call.
void sortCards(std::vector<InfluenceCard*>& cards)
{
    std::stable_sort(cards.begin(), cards.end(),
                     [](const InfluenceCard* a, const InfluenceCard* b)
                     { return CompareInfluenceCards(a->GetId(), b->GetId()) < 0; });
}

} // namespace

// Orders by face value, then type, then id, and returns -1, 0 or 1. Two different ids never
// compare equal, so the order does not depend on how a hand happened to be arranged. An id that
// the deck does not know counts as value 0 of type CARD_TYPE_ALL.
int CompareInfluenceCards(uint16_t a, uint16_t b)
{
    const CCardDeck* deck = GetGame().GetCardDeck();
    const InfluenceCard* x = deck ? deck->GetCard(a) : nullptr;
    const InfluenceCard* y = deck ? deck->GetCard(b) : nullptr;
    const int xv = x ? x->GetFaceValue() : 0, yv = y ? y->GetFaceValue() : 0;
    if (xv != yv) return xv < yv ? -1 : 1;
    const int32_t xt = x ? x->GetType() : CARD_TYPE_ALL, yt = y ? y->GetType() : CARD_TYPE_ALL;
    if (xt != yt) return xt < yt ? -1 : 1;
    return a < b ? -1 : a > b ? 1 : 0;
}

// Packs the outcome little-endian: a fixed head, one entry for each reported pairing, and a tail
// that stays zero here. A reader must use the same offsets.
std::vector<uint8_t> InfluenceOutcome::GetRecord() const
{
    const int reported = GetReportedPairings();
    // The buffer starts as zeros, so the tail and any entry not filled below have a defined
    // content.
    std::vector<uint8_t> r(
        (size_t)(kInfluenceRecordHead + kInfluencePairingSize * reported + kInfluenceRecordTail), 0);
    uint8_t* p = r.data();
    PutLE32(p, (uint32_t)targetKind);
    PutLE32(p + 4, (uint32_t)targetId);
    p[8] = actionId;
    // The action's single byte at 8 puts the fields after it at odd offsets. They are packed
    // without padding, which is why they are written one by one.
    PutLE16(p + 9, (uint16_t)attacker);
    PutLE16(p + 11, (uint16_t)targetPlayer);
    PutLE16(p + 13, surplusCount);
    p[15] = defenceCount;
    p[16] = attackCount;
    p[17] = allied ? 1 : 0;
    PutLE32(p + 18, (uint32_t)effectTicks);
    PutLE32(p + 22, (uint32_t)raidPercent);
    PutLE64(p + 26, (uint64_t)money);
    // The number reported may differ from the number of pairings, so the loop stops at the smaller
    // of the two.
    for (int i = 0; i < reported && i < (int)pairings.size(); ++i)
    {
        uint8_t* q = p + kInfluenceRecordHead + kInfluencePairingSize * i;
        // A card without an opponent is written with 0 as the other card's id.
        PutLE16(q, pairings[i].attack ? pairings[i].attack->GetId() : 0);
        PutLE16(q + 2, pairings[i].defence ? pairings[i].defence->GetId() : 0);
        q[4] = pairings[i].spent;
    }
    return r;
}

// Decides whether the action is still possible and changes nothing in the game. On a refusal,
// reason holds the text for the player; on success it may hold a text set in advance for a later
// check and must be ignored.
bool CGame::ValidateInfluenceAction(int attacker, int targetPlayer, int32_t targetId, int actionId,
                                    int cardCount, int targetKind, const uint16_t* cardIds,
                                    std::string& reason)
{
    // A running auction blocks influence unless it stands at state 1.
    if (const CEvent* auction = GetCurrentAuction(); auction && auction->GetState() != 1)
    {
        reason = theStringTable.GetString(SID_InfluenceAbortAuction);
        return false;
    }
    // Set in advance for the checks up to the card total. The checks after them put in their own
    // text where they need one.
    reason = theStringTable.GetString(SID_InfluenceAbortNotEnough);
    if (cardCount <= 0 || !cardIds)
    {
        infLog(LOG_WARNING, "No cards were sent", reason);
        return false;
    }
    CPlayer* player = m_pPlayerArray->GetPlayer(attacker);
    const InfluenceAction* action = m_pCardDeck ? m_pCardDeck->FindActionById(targetKind, actionId) : nullptr;
    if (!player || !action)
    {
        LogLine(LOG_ERROR,
                "CGame::ValidateInfluenceAction: no action %d against target kind %d for player %d", actionId,
                targetKind, attacker);
        return false;
    }

    const std::vector<InfluenceCard*> played = matchHand(*player, cardIds, cardCount);
    for (const InfluenceCard* card : played)
    {
        // A null card is one that the attacker no longer holds. That gets another text than a card
        // of a type the action does not take.
        if (card && action->AcceptsCardType(card->GetType())) continue;
        reason = theStringTable.GetString(card ? SID_InfluenceAbortWrongType : SID_InfluenceAbortUnownedCard);
        infLog(LOG_WARNING, "Card total and type check", reason);
        return false;
    }
    // Reaching the value is enough: for an action worth 10, cards of 6 and 4 pass and cards of 6
    // and 3 do not.
    if (faceTotal(played) < action->GetValueForTarget(attacker, targetId))
    {
        infLog(LOG_WARNING, "Total influence check ", reason);
        return false;
    }

    switch (targetKind)
    {
    case INF_TARGET_PLAYER:
    {
        const CPlayer* target = m_pPlayerArray->GetPlayer(targetPlayer);
        // A target that does not exist is refused like one that is out of the game, with an empty
        // name in the text.
        if (!target || target->IsOutOfGame())
        {
            reason = withTarget(SID_InfluenceAbortOutOfGame, target ? target->GetName() : std::string());
            infLog(LOG_WARNING, "Player can't be attacked with influence, they are out of the game", reason);
            return false;
        }
        // Without a scenario, scandals count as not allowed.
        if (actionId == kActionScandal && !(m_pScenario && m_pScenario->IsScandalAllowed()))
        {
            reason = theStringTable.GetString(SID_InfluenceAbortNoScandals);
            infLog(LOG_ERROR, "Scandals not allowed", reason);
            return false;
        }
        if (actionId == kActionStrike && target->IsProtected())
        {
            reason = withTarget(SID_InfluenceAbortStrikeImmune, target->GetName());
            infLog(LOG_WARNING, "Immune date is greater than game time", reason);
            return false;
        }
        // A raid takes a share of the target's cash, so with none or a debt there is nothing to
        // take.
        if (actionId == kActionStockRaid && target->GetCash() <= 0)
        {
            reason = withTarget(SID_InfluenceAbortNoMoney, target->GetName());
            infLog(LOG_WARNING, "Player can't be attacked with stock raid, they have no money", reason);
            return false;
        }
        return true;
    }
    case INF_TARGET_CITY:
    {
        CCity* city = GetCity(targetId);
        if (!city)
        {
            reason =
                "There was an internal error performing an influence action on the city.  Action canceled";
            if (theLogger)
                theLogger->logCategory(LOGCAT_InfluenceCards, LOG_ERROR,
                                       "City was attacked with influence but not found");
            return false;
        }
        const int access = city->GetAccessLevel();
        const int present = city->CountPlayersPresent();
        switch (actionId)
        {
        case kActionNewIndustry:
        {
            // All three refusals of this case share the text, so it is set before the first of
            // them.
            reason = withTarget(SID_InfluenceAbortResourceNotAllowed, city->GetName());
            if (!city->CanAddResource(true, nullptr))
            {
                infLog(LOG_WARNING, "Resource not allowed ", reason);
                return false;
            }
            const int type = city->GetResourceType();
            // A city without a resource type needs some resource it could take. One that has a
            // type can be given just that type again, so the second test asks for it alone.
            if (type == RESOURCE_NONE && !city->CanTakeAnyResource(true, nullptr))
            {
                infLog(LOG_WARNING, "No eligible resources ", reason);
                return false;
            }
            if (type != RESOURCE_NONE && !city->CanProduceResource(type, true, nullptr))
            {
                infLog(LOG_WARNING, "City not eligible for another resource ", reason);
                return false;
            }
            return true;
        }
        case kActionLimitAccess:
            // There must be an open place to close or a special right to remove. Access 3 with 2
            // companies present passes; access 2 with 2 present passes only with the special
            // right. The last place of an empty city cannot be closed.
            if ((access <= present && !city->HasEffect(kCityEffectSpecialRight)) ||
                (access == 1 && present == 0))
            {
                reason = withTarget(SID_InfluenceAbortLimitOne, city->GetName());
                infLog(LOG_WARNING, "Limit access rejected ", reason);
                return false;
            }
            return true;
        case kActionCityFavour:
            // The favour is meant for a full city: as long as a place is open it is refused, and a
            // city carries one special right at a time.
            if (access > present)
            {
                reason = withTarget(SID_InfluenceAbortIncreaseOpen, city->GetName());
                return false;
            }
            if (city->HasEffect(kCityEffectSpecialRight))
            {
                reason = withTarget(SID_InfluenceAbortIncreaseOtherAccess, city->GetName());
                infLog(LOG_WARNING, "Special access already taken ", reason);
                return false;
            }
            return true;
        case kActionBuildShortline:
        {
            // This only tests the cost. It is charged in BuildInfluenceShortline, after the
            // defence has been beaten.
            if (!player->CanAfford(m_pEngineOptions->nBuildShortlineCost, ExpenseKind::Misc))
            {
                reason = theStringTable.GetString(SID_InfluenceAbortBuildCantAfford);
                infLog(LOG_WARNING, "Can't afford build shortline anymore", reason);
                return false;
            }
            reason = theStringTable.GetString(SID_InfluenceAbortBuildNoOpenSlots);
            if (!hasFreeSlot(*city))
            {
                infLog(LOG_WARNING, "No track slots in source city", reason);
                return false;
            }
            for (int slot = 0; slot < kCityNeighbourCount; ++slot)
            {
                const CCity* other = GetCity(city->GetNeighbour(slot));
                // Neighbours that are missing, already joined to this city or full are passed
                // over. BuildInfluenceShortline picks its destination by the same tests, and the
                // two must stay alike, or a checked action could build elsewhere.
                if (!other || city->FindSegmentTo(other->GetId(), kNoCity) || !hasFreeSlot(*other)) continue;
                CGhostSegment route;
                // A trial route, thrown away afterwards. The first suitable neighbour decides: if
                // its route fails, the action is refused and the remaining neighbours are not
                // tried.
                if (m_pPlayerArray->GetPlayer(m_iShortlinePlayer) &&
                    route.BuildBetweenCities(city->GetId(), other->GetId(), m_iShortlinePlayer) == 0)
                    return true;
                infLog(LOG_WARNING, "Could not build valid ghost segment", reason);
                return false;
            }
            infLog(LOG_WARNING, "No track slots in destination cities", reason);
            return false;
        }
        default:
            return true;
        }
    }
    case INF_TARGET_TRACK_OPP:
        // The track may have been abandoned since the action was chosen. Other actions against
        // this target kind pass without the segment.
        if ((actionId == kActionSabotage || actionId == kActionSafetyInspection) &&
            !m_trackSegments.GetSegment(targetId))
        {
            reason = theStringTable.GetString(SID_InfluenceAbortTrackAbandoned);
            infLog(LOG_WARNING, "Player track abandoned", reason);
            return false;
        }
        return true;
    case INF_TARGET_TRACK_SL:
    {
        CTrackSegment* segment = m_trackSegments.GetSegment(targetId);
        if (!segment)
        {
            reason = theStringTable.GetString(SID_InfluenceAbortShortlineAbandoned);
            infLog(LOG_WARNING, "Shortline track abandoned", reason);
            return false;
        }
        const CPlayer* owner = segment->GetOwnerPlayer();
        // The shortline may have been bought in the meantime, and then these actions no longer
        // apply to the track.
        if (!owner || !owner->IsShortline())
        {
            reason = withTarget(SID_InfluenceAbortShortlinePurchased, segment->GetName(false, false));
            infLog(LOG_WARNING, "Changed owner, no longer shortline", reason);
            return false;
        }
        // An effect on the segment shields it from a forced auction and from collapse, unless the
        // attacker has one there too. Protecting it further is still allowed.
        if ((actionId == kActionForceAuction || actionId == kActionCollapse) && segment->HasEffect(-1) &&
            !segment->HasEffect(attacker))
        {
            // One bit for each company, which FormatPlayerList turns into names. It stays 0 if the
            // segment has no effect list.
            uint32_t protectors = 0;
            if (segment->GetEffectList()) segment->GetEffectList()->GetActiveEffectKinds(protectors);
            reason = FillPlaceholders(theStringTable.GetString(SID_InfluenceAbortShortlineProtected),
                                      {{"RRLIST", m_pPlayerArray->FormatPlayerList(protectors, 2)}});
            infLog(LOG_WARNING, "Protected shortline shortline", reason);
            return false;
        }
        return true;
    }
    default:
        return true;
    }
}

// Runs one contest: validate, collect both sides' cards, pair them, apply the effect if attack
// cards are left over, then book scandal points and the broken alliance. False means that nothing
// was spent or changed. True means that the contest took place, not that the attacker won.
bool CGame::ResolveInfluenceAction(int attacker, int targetPlayer, int32_t targetId, int actionId,
                                   int cardCount, int targetKind, const uint16_t* cardIds,
                                   InfluenceOutcome& outcome)
{
    if (attacker == targetPlayer)
    {
        LogLine(LOG_ERROR, "Player %d, tried to attack themselves", attacker);
        return false;
    }
    const InfluenceAction* action = m_pCardDeck ? m_pCardDeck->FindActionById(targetKind, actionId) : nullptr;
    CPlayer* source = m_pPlayerArray->GetPlayer(attacker);
    CPlayer* target = m_pPlayerArray->GetPlayer(targetPlayer);
    std::string reason;
    if (!ValidateInfluenceAction(attacker, targetPlayer, targetId, actionId, cardCount, targetKind, cardIds,
                                 reason))
    {
        // The refusal is reached wherever the action is resolved, but the box belongs on the
        // attacker's own screen.
        if (attacker == GetLocalPlayer())
            GetApp().GetUpdateBroadcaster().UpdatePostMessageBox(reason.c_str());
        return false;
    }
    if (!source || !action) return false;

    // Noted before anything changes, since the relation is lowered at the end. An ally is taken
    // unawares and defends with no cards.
    const bool allied = target && source->GetMutualRelation(targetPlayer) == 2;
    std::vector<InfluenceCard*> defence;
    // The defender makes no choice: each card of the hand that the action takes joins the defence.
    if (target && !allied)
        for (int i = 0; i < target->GetCardCount(); ++i)
            if (InfluenceCard* card = target->GetCard(i); card && action->AcceptsCardType(card->GetType()))
                defence.push_back(card);
    // Validation kept its matched cards to itself, so they are matched again here. The loop below
    // also guarantees that sortCards gets no null.
    std::vector<InfluenceCard*> attack = matchHand(*source, cardIds, cardCount);
    for (const InfluenceCard* card : attack)
    {
        if (!card)
        {
            LogLine(LOG_WARNING, "Player tried to use influence card they did not own.");
            return false;
        }
        if (!action->AcceptsCardType(card->GetType()))
        {
            LogLine(LOG_WARNING, "Player tried to use invalid influence type.");
            return false;
        }
    }
    if (faceTotal(attack) < action->GetValueForTarget(attacker, targetId))
    {
        if (theLogger)
            theLogger->logCategory(LOGCAT_InfluenceCards, LOG_ERROR,
                                   "An insufficient number of influence points were spent on this action");
        return false;
    }
    // Both sides go lowest first, so low cards meet low cards. An attack of 3, 5, 8 against a
    // defence of 2, 6 pairs 3 with 2 and 5 with 6, and leaves the 8 over.
    sortCards(attack);
    sortCards(defence);
    if (theLogger && theLogger->isEnabled(LOGCAT_InfluenceCards, LOG_INFO))
    {
        theLogger->logCategory(LOGCAT_InfluenceCards, LOG_INFO, "Influence Action :");
        theLogger->logCategory(LOGCAT_InfluenceCards, LOG_INFO, "\tAttacker Hand :");
        for (const InfluenceCard* card : attack)
            theLogger->logCategory(LOGCAT_InfluenceCards, LOG_INFO, "\t\t%d", card->GetId());
        theLogger->logCategory(LOGCAT_InfluenceCards, LOG_INFO, "\tDefender Hand :");
        for (const InfluenceCard* card : defence)
            theLogger->logCategory(LOGCAT_InfluenceCards, LOG_INFO, "\t\t%d", card->GetId());
    }

    // Clears what an earlier contest left. The target and action must be filled in before
    // ApplyInfluenceEffect, which reads them from here, and it relies on effectTicks starting at
    // 0.
    outcome = InfluenceOutcome{};
    outcome.targetKind = targetKind;
    outcome.targetId = targetId;
    outcome.actionId = (uint8_t)actionId;
    outcome.attacker = (int16_t)attacker;
    outcome.targetPlayer = (int16_t)targetPlayer;
    outcome.allied = allied;
    outcome.attackCount = (uint8_t)attack.size();
    outcome.defenceCount = (uint8_t)defence.size();

    const size_t matched = std::min(attack.size(), defence.size());
    for (size_t i = 0; i < matched; ++i)
    {
        InfluenceCard* a = attack[i];
        InfluenceCard* d = defence[i];
        const int va = a->GetFaceValue(), vd = d->GetFaceValue();
        uint8_t spent = kInfluenceNoneSpent;
        // Tested first, because a zero would otherwise count as the lower card. A zero card stops
        // its opponent whatever that card's value, and is itself lost on one of the ten possible
        // draws.
        if (vd == 0)
        {
            spent = kInfluenceAttackSpent;
            if (m_engineRandom.Random(0, 9, "Player blocked with zero card") == 0)
                spent = kInfluenceBothSpent;
        }
        else if (vd < va)
        {
            spent = kInfluenceDefenceSpent;
            // The losing card's value decides whether it takes the winner with it. With 5 against
            // 3 the draw runs from 1 to 10, and 1, 2 or 3 costs the attacker his card too. At
            // nearly equal values this comes close to one half.
            if (m_engineRandom.Random(1, 2 * va, "Source card high, should we get rid of it?") <= vd)
                spent = kInfluenceBothSpent;
        }
        else if (va < vd)
        {
            spent = kInfluenceAttackSpent;
            // The same draw from the defender's side. An attacking zero can never take the
            // defender's card along, but the draw is still made and moves the random stream on.
            if (m_engineRandom.Random(1, 2 * vd, "Target card high, should we get rid of it?") <= va)
                spent = kInfluenceBothSpent;
        }
        else
            spent = kInfluenceBothSpent;
        if (spent & kInfluenceAttackSpent) source->RemoveCard(a, false);
        // The target needs no test here: pairs exist only if there are defence cards, and those
        // come from a target.
        if (spent & kInfluenceDefenceSpent) target->RemoveCard(d, false);
        // The pairing keeps pointers to cards that may just have left a hand. The scandal points
        // below and GetRecord still read them, so RemoveCard must not destroy a card.
        outcome.pairings.push_back({a, d, spent});
    }

    // The number of cards decides, not their value: three cards of 1 get through a defence of two
    // cards of 10. Equal numbers hold the attack off.
    const bool through = attack.size() > defence.size();
    CTickerMessage* ticker = nullptr;
    int32_t tickerCategory = TickerCategory::Flavor;
    if (!through)
    {
        // Defence cards that met no attacker are reported but stay in the hand.
        for (size_t i = matched; i < defence.size(); ++i)
            outcome.pairings.push_back({nullptr, defence[i], kInfluenceNoneSpent});
    }
    else
    {
        // The sum covers all leftover cards, including those the attacker keeps below.
        const int32_t surplus = faceTotal(attack, matched);
        outcome.surplusCount = (uint16_t)(attack.size() - matched);
        for (size_t i = matched; i < attack.size(); ++i)
        {
            // Against a player all leftover cards are spent. Against other targets it is just the
            // first, which is the lowest: of 4, 6 and 9 left over, the 4 goes and the others
            // return, though the surplus is 19.
            const bool spend = i == matched || targetKind == INF_TARGET_PLAYER;
            if (spend) source->RemoveCard(attack[i], false);
            outcome.pairings.push_back(
                {attack[i], nullptr, spend ? kInfluenceAttackSpent : kInfluenceNoneSpent});
        }
        // The ticker message stays null for effects without news, and it is added to the list
        // further down.
        ApplyInfluenceEffect(*source, target, surplus, outcome, ticker, tickerCategory);
    }

    if (theEventLogger)
    {
        std::string targetName = target ? target->GetName() : std::string();
        // Without a target player the log names the city, or leaves the name empty for a track.
        if (!target)
            if (const CCity* city = targetKind == INF_TARGET_CITY ? GetCity(targetId) : nullptr)
                targetName = city->GetName();
        theEventLogger->log(LOG_INFO, "%s attacks %s with %s and %s", source->GetName().c_str(),
                            targetName.c_str(), action->GetKey().c_str(), through ? "wins." : "loses.");
    }
    if (ticker) GetTickerList().AddMessage(ticker, tickerCategory);

    // Scandal points: the attacker's for the contest and its cards, the defender's for its cards.
    if (actionId != kActionScandal)
    {
        source->HandleScandal(nullptr, 0, kScandalKindAction, nullptr, false);
        source->AddScandalPoints(kContestScandalPoints);
    }
    // Each card that took part counts, whether it was spent or kept.
    for (const InfluencePairing& pairing : outcome.pairings)
    {
        if (actionId != kActionScandal && pairing.attack && pairing.attack->GetFaceValue() != 0)
            source->AddScandalPoints(pairing.attack->GetFaceValue());
        // A quarter of the card's value, rounded to the nearest whole: 6 gives 1.5 and books 2, 5
        // gives 1.25 and books 1, and 1 books nothing.
        if (target && pairing.defence && pairing.defence->GetFaceValue() != 0)
            target->AddScandalPoints((int32_t)(pairing.defence->GetFaceValue() * 0.25 + 0.5));
    }

    if (allied)
    {
        // Attacking an ally ends the alliance, won or lost. Both directions are set and both are
        // broadcast, since each company keeps its own view of the other.
        source->SetRelation(targetPlayer, 1);
        target->SetRelation(attacker, 1);
        CUpdateBroadcaster& updates = GetApp().GetUpdateBroadcaster();
        updates.UpdateDiplomacy((uint16_t)targetPlayer, 1, attacker);
        updates.UpdateDiplomacy((uint16_t)attacker, 1, targetPlayer);
    }
    return true;
}

// Carries out a won contest. What it did goes into the outcome as ticks, money or percent, which
// stay 0 if the effect did not take hold. The cards have been spent by then, so a return without
// effect does not give them back.
void CGame::ApplyInfluenceEffect(CPlayer& attacker, CPlayer* target, int32_t surplus,
                                 InfluenceOutcome& outcome, CTickerMessage*& ticker, int32_t& tickerCategory)
{
    const int32_t now = (int32_t)m_iGameTime.load();
    const int attackerId = attacker.GetPlayerId();
    switch (outcome.targetKind)
    {
    case INF_TARGET_PLAYER:
        if (!target) return;
        switch (outcome.actionId)
        {
        case kActionScandal:
            // Two points for each point of surplus: 7 left over add 14.
            target->AddScandalPoints(2 * surplus);
            target->HandleScandal(nullptr, 0, kScandalKindInvestigation, nullptr, true);
            return;
        case kActionStrike:
            // On one of the ten draws the strike becomes general. StartGeneralStrike returns 0 if
            // no company can be struck, and the test below then falls back to a strike of the
            // target alone.
            if (m_engineRandom.Random(0, 9, "Strike spreads to every railroad") == 0)
                outcome.effectTicks = StartGeneralStrike(target->GetPlayerId());
            if (outcome.effectTicks == 0)
            {
                target->ApplyTimedEffect(
                    new CTimedEffect(0.0f, TimedEffectKind::Strike, 0, now + kStrikeTicks, false));
                outcome.effectTicks = kStrikeTicks;
            }
            return;
        case kActionPanic:
            // Only wild cards beyond the defence leave no surplus: they count as one point.
            outcome.effectTicks = (int32_t)((std::log((double)std::max(surplus, 1)) + 3.0) * 120.0);
            target->ApplyTimedEffect(
                new CTimedEffect(0.0f, TimedEffectKind::FinancialPanic, 0, now + outcome.effectTicks, false));
            return;
        case kActionStockRaid:
        {
            // Five percent for each point, so a surplus of 20 or more takes everything. A surplus
            // of 10 takes 50 percent, which from 200000 in cash is 100000.
            const int32_t percent = std::min(5 * surplus, 100);
            const int64_t cash = target->GetCash();
            // The share is worked out in floating point, so it is capped at the cash in case
            // rounding carries it above.
            const int64_t amount = std::min<int64_t>((int64_t)((double)percent * 0.01 * (double)cash), cash);
            outcome.raidPercent = percent;
            outcome.money = amount;
            target->AddExpense(amount, ExpenseKind::Misc, false);
            attacker.AddIncome(amount, IncomeKind::Misc);
            if (percent > kRaidScandalThreshold) attacker.AddScandalPoints(percent - kRaidScandalThreshold);
            // The long text appears in a single-player game at speed 2 or lower; otherwise the
            // short one is used.
            const int id = IsSinglePlayer() && m_iGameSpeed <= 2 ? SID_TickerInfStockRaidLong
                                                                 : SID_TickerInfStockRaidShort;
            const std::string text = FillPlaceholders(
                theStringTable.GetString(id),
                {{"PLAYER", attacker.GetName()}, {"TARGET", target->GetName()}, {"COST", moneyText(amount)}});
            ticker = CTickerMessage::CreatePlayerMessage(0, target->GetPlayerId(), text.c_str());
            tickerCategory = TickerCategory::Competitor;
            return;
        }
        default:
            return;
        }
    case INF_TARGET_CITY:
    {
        CCity* city = GetCity(outcome.targetId);
        if (!city) return;
        switch (outcome.actionId)
        {
        case kActionNewIndustry:
        {
            int type = city->GetResourceType();
            // A draw is made just for a city without a type. One that has a type gets another of
            // the same and leaves the random stream untouched.
            if (type == RESOURCE_NONE)
            {
                std::vector<int> eligible;
                for (int t = kFirstResourceType; t <= kLastResourceType; ++t)
                    if (city->CanProduceResource(t, true, nullptr)) eligible.push_back(t);
                // With no candidate the range of the draw below would run from 0 to -1.
                if (eligible.empty()) return;
                type = eligible[(size_t)m_engineRandom.Random(0, (int32_t)eligible.size() - 1,
                                                              "Get re source type to add for influence")];
            }
            // Checked again at the moment of building. If the site cannot be placed, there is no
            // news either.
            if (!city->CanProduceResource(type, true, nullptr) || !city->PlaceNewResource(type, false, false))
                return;
            const std::string text = FillPlaceholders(theStringTable.GetString(SID_TickerInfResource),
                                                      {{"PLAYER", attacker.GetName()},
                                                       {"TYPE", GetResourceTypeName(type)},
                                                       {"CITY", city->GetName()}});
            ticker = CTickerMessage::CreateMessage(0, text.c_str(), 1, city->GetId());
            tickerCategory = TickerCategory::MapAction;
            return;
        }
        case kActionLimitAccess:
            // An open place is closed first, and the special right goes only when none is open.
            // Validation has made sure that one of the two exists.
            if (city->GetAccessLevel() > city->CountPlayersPresent())
                city->DecreaseAccess();
            else
                city->RemoveEffect(kCityEffectSpecialRight);
            return;
        case kActionCityFavour:
            // The duration is reported only if the city accepted the effect.
            if (city->AddEffect(new CTimedEffect(0.0f, TimedEffectKind::IncreaseAccess, attackerId,
                                                 now + kFavourTicks, false)))
                outcome.effectTicks = kFavourTicks;
            return;
        case kActionBuildShortline:
            BuildInfluenceShortline(attacker, *city, outcome, ticker, tickerCategory);
            return;
        default:
            return;
        }
    }
    case INF_TARGET_TRACK_OPP:
    {
        CTrackSegment* segment = m_trackSegments.GetSegment(outcome.targetId);
        if (!segment || (outcome.actionId != kActionSabotage && outcome.actionId != kActionSafetyInspection))
            return;
        // Four weeks plus one for each point: a surplus of 6 gives 10 weeks, or 300 ticks. If the
        // track is unfinished or has no trains, the time is doubled to 600.
        int32_t ticks = (surplus + 4) * kTicksPerWeek;
        const bool serving = segment->IsComplete() && (segment->HasTrains(0) || segment->HasTrains(1));
        if (!serving) ticks *= 2;
        if (segment->AddEffect(new CTimedEffect(0.0f, outcome.actionId, attackerId, now + ticks, false)))
            outcome.effectTicks = ticks;
        if (theLogger)
            theLogger->logCategory(LOGCAT_AIInfluence, LOG_INFO, "%s performed, lasting %d weeks",
                                   outcome.actionId == kActionSabotage ? "Sabotage" : "Safety Inspection",
                                   surplus + 4);
        return;
    }
    case INF_TARGET_TRACK_SL:
    {
        CTrackSegment* segment = m_trackSegments.GetSegment(outcome.targetId);
        if (!segment) return;
        switch (outcome.actionId)
        {
        case kActionProtect:
        {
            const int32_t ticks = (5 * surplus + 10) * kProtectionUnit;
            // Control is the effect that later lets ValidateInfluenceAction turn away other
            // companies' attempts to auction or ruin this shortline.
            if (segment->AddEffect(
                    new CTimedEffect(0.0f, TimedEffectKind::Control, attackerId, now + ticks, true)))
                outcome.effectTicks = ticks;
            return;
        }
        case kActionForceAuction:
        {
            // The auction is a request that reaches every machine as an action: a client would
            // post a second one.
            if (!IsNetworkClient())
                GetApp().GetRequestQueue().AuctionTrigger(0, segment->GetId(), segment->GetMarketValue() / 2,
                                                          segment->GetTrackValue(), 0, 0, m_iShortlinePlayer);
            // The news is prepared on clients as well, although they do not post the auction
            // request.
            const std::string text =
                FillPlaceholders(theStringTable.GetString(SID_TickerInfForceAuction),
                                 {{"PLAYER", attacker.GetName()}, {"TRACK", segment->GetName(false, false)}});
            ticker = CTickerMessage::CreateMessage(0, text.c_str(), 3, segment->GetId());
            tickerCategory = TickerCategory::Shortline;
            return;
        }
        case kActionCollapse:
        {
            // The text is put together before the track is abandoned, because the segment may no
            // longer exist afterwards.
            const std::string text =
                FillPlaceholders(theStringTable.GetString(SID_TickerInfCollapse),
                                 {{"TRACK", segment->GetName(false, false)}, {"PLAYER", attacker.GetName()}});
            AbandonTrack(segment->GetId(), m_iShortlinePlayer);
            // No place is attached to this message, as the track it tells of is gone.
            ticker = CTickerMessage::CreateMessage(0, text.c_str());
            tickerCategory = TickerCategory::Shortline;
            return;
        }
        default:
            return;
        }
    }
    default:
        return;
    }
}

// Builds one shortline from the city to the first suitable neighbour, charges the attacker and
// prepares the news. The track belongs to the shortline company, not to the attacker who pays for
// it.
void CGame::BuildInfluenceShortline(CPlayer& attacker, CCity& city, InfluenceOutcome& outcome,
                                    CTickerMessage*& ticker, int32_t& tickerCategory)
{
    const int shortline = m_iShortlinePlayer;
    if (!m_pPlayerArray->GetPlayer(shortline)) return;
    // A shortline gets a place in a full city, as its own track would.
    auto makeRoom = [shortline](CCity& c)
    {
        // Nothing needs doing if a place is open or the shortline company is already in the city.
        if (c.GetAccessLevel() > c.CountPlayersPresent() || c.HasPlayerPresence(shortline, false, -1)) return;
        LogLine(LOG_INFO, "Building shortline from %s", c.GetName().c_str());
        if (!c.IncreaseAccess())
            LogLine(LOG_ERROR, "Building shortline from %s but IncreaseAccess failed.", c.GetName().c_str());
    };
    // The source city is the same for all neighbours, so its place is made once, before the
    // search. A destination's place is made when it has been picked.
    makeRoom(city);
    for (int slot = 0; slot < kCityNeighbourCount; ++slot)
    {
        CCity* other = GetCity(city.GetNeighbour(slot));
        // The same selection as in ValidateInfluenceAction, with the source's free slot tested
        // along with the destination's.
        if (!other || city.FindSegmentTo(other->GetId(), kNoCity) || !hasFreeSlot(city) ||
            !hasFreeSlot(*other))
            continue;
        LogLine(LOG_INFO, "Building shortline to %s", other->GetName().c_str());
        makeRoom(*other);
        CGhostSegment route;
        CPathCellBuffer cells;
        // The order matters: the ends exist only after the route is built, and the cells are
        // filled by WriteToBuffer as part of this condition. A route without cells counts as a
        // failure.
        const bool planned = route.BuildBetweenCities(city.GetId(), other->GetId(), shortline) == 0 &&
                             route.GetFirstAtom() && route.GetLastAtom() && route.WriteToBuffer(cells) == 0 &&
                             cells.m_iCount > 0;
        if (!planned)
        {
            LogLine(LOG_ERROR, "Building shortline from %s to %s failed.", city.GetName().c_str(),
                    other->GetName().c_str());
            // A failed route ends the whole attempt: no other neighbour is tried, and the attacker
            // pays nothing for the construction.
            return;
        }
        TrackCostTotals totals;
        route.GetTotals(totals);
        const CTrackAtom* start = route.GetFirstAtom();
        const CTrackAtom* end = route.GetLastAtom();
        CTrackSegment* segment = m_trackSegments.CreateSegment(
            shortline, start->m_iX, start->m_iY, end->m_iX, end->m_iY, totals, cells.m_iCount, cells.m_pCells,
            kShortlineNote, kShortlineSegmentFlags, 0);
        const int64_t cost = m_pEngineOptions->nBuildShortlineCost;
        attacker.AddExpense(cost, ExpenseKind::Misc, false);
        outcome.money = cost;
        if (!segment) return;
        // The update carries the id the new segment was given, so it can be sent only after the
        // segment is created.
        GetApp().GetUpdateBroadcaster().PostValueUpdate(UPDATE_TRACK_CREATED, (uint32_t)segment->GetId(),
                                                        shortline, 0);
        const std::string text = FillPlaceholders(
            theStringTable.GetString(SID_TickerInfShortline),
            {{"PLAYER", attacker.GetName()}, {"DESTCITY", other->GetName()}, {"CITY", city.GetName()}});
        ticker = CTickerMessage::CreateMessage(0, text.c_str(), 3, segment->GetId());
        tickerCategory = TickerCategory::Shortline;
        // One action builds one shortline, even if further neighbours would do.
        return;
    }
}

// Strikes all companies that are neither shortlines nor protected, and returns the duration, or 0
// if there were none. The target is named first in the news; a negative one means a strike without
// a particular target.
int32_t CGame::StartGeneralStrike(int target)
{
    std::vector<CPlayer*> eligible;
    for (int id = 0; id < kMaxPlayers; ++id)
    {
        CPlayer* player = m_pPlayerArray->GetPlayer(id);
        if (player && id != m_iShortlinePlayer && !player->IsShortline() && !player->IsProtected())
            eligible.push_back(player);
    }
    if (eligible.empty()) return 0;
    CPlayer* struck = target >= 0 ? m_pPlayerArray->GetPlayer(target) : nullptr;
    // A strike of the target alone tells its news as a strike of its own.
    const int32_t id = struck && eligible.size() == 1 ? 0 : 1;
    const int32_t expiry = (int32_t)m_iGameTime.load() + kStrikeTicks;
    // Makes a new effect at each call, so no two companies share one object, while all of them end
    // at the same time.
    auto strike = [&] { return new CTimedEffect(0.0f, TimedEffectKind::Strike, id, expiry, false); };

    // The target is struck here, and the loop below passes it over so that it does not get the
    // effect twice.
    if (struck) struck->ApplyTimedEffect(strike());
    uint32_t others = 0;
    bool localStruck = false;
    for (CPlayer* player : eligible)
    {
        if (player->GetPlayerId() == GetLocalPlayer()) localStruck = true;
        if (player == struck) continue;
        player->ApplyTimedEffect(strike());
        // One bit for each company but the target: companies 1 and 3 give 2 + 8 = 10. Company ids
        // must stay below 32 for this.
        others |= 1u << player->GetPlayerId();
    }
    // Besides the companies' own effects, the game as a whole gets one with the same expiry.
    m_pGameEffects->AddEffect(new CTimedEffect(0.0f, TimedEffectKind::GlobalStrike, id, expiry, false));

    const std::string abbreviations = m_pPlayerArray->FormatPlayerList(others, 2);
    const std::string text =
        struck ? FillPlaceholders(theStringTable.GetString(SID_ScandalStrikeTarget),
                                  {{"TARGET", struck->GetNameText(1)}, {"RRABBREVLIST", abbreviations}})
               : FillPlaceholders(theStringTable.GetString(SID_ScandalStrikeNoTarget),
                                  {{"RRABBREVLIST", abbreviations}});
    if (CTickerMessage* message = CTickerMessage::CreateMessage(0, text.c_str()))
    {
        message->SetDisplayLevel(kHeadlineLevel);
        // The local player's filter must not hide a strike that hits him. This choice differs from
        // machine to machine, so it may affect the display but not the game.
        GetTickerList().AddMessage(message,
                                   localStruck ? TickerCategory::Unfilterable : TickerCategory::Competitor);
    }
    GetApp().GetUpdateBroadcaster().UpdateInfluenceEffect(theStringTable.GetString(SID_ScandalStrikeHeadline),
                                                          text.c_str(), false, kStrikePicture);
    // The caller reports this value as the effect's duration, and any value but 0 stops it from
    // adding a separate strike.
    return kStrikeTicks;
}

// Clears the favours a company holds in cities and its effects on shortline tracks. Its effects on
// other companies' tracks are left alone.
void CGame::RemovePlayerInfluenceEffects(int player)
{
    for (int i = 0; i < m_cityArray.GetCount(); ++i)
    {
        CCity* city = m_cityArray.GetCity(i);
        CCityEffectList* effects = city ? city->GetEffectList() : nullptr;
        // The search starts afresh after each removal, so several favours of one company in a city
        // all go. A city without a list ends the loop at once.
        while (CTimedEffect* favour =
                   effects ? effects->FindEffect(TimedEffectKind::IncreaseAccess, player) : nullptr)
            effects->RemoveEffect(favour, true);
    }
    for (int i = 0; i < m_trackSegments.GetCount(); ++i)
    {
        CTrackSegment* segment = m_trackSegments.GetSegment(i);
        const CPlayer* owner = segment ? segment->GetOwnerPlayer() : nullptr;
        // The owner is tested first, which also covers an empty slot in the segment array, since
        // that has no owner.
        if (owner && owner->IsShortline() && segment->GetEffect(player)) segment->RemoveEffect(player);
    }
}
