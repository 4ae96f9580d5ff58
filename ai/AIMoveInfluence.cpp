// The influence move: the value an action needs against its target, the check of the target, the
// cards of the hand that pay for the play, the engine's answer, and the move's stream and texts.
#include "ai/AIMoveInfluence.h"

#include "ai/AIPlayer.h"
#include "app/shell/VaspApp.h"
#include "companies/CardDeck.h"
#include "companies/InfluenceAction.h"
#include "companies/InfluenceCard.h"
#include "companies/Player.h"
#include "companies/PlayerArray.h"
#include "engine/ActionQueue.h"
#include "engine/Game.h"
#include "lib/ByteOrder.h"
#include "lib/Logger.h"
#include "lib/MessageIds.h"
#include "lib/Packet.h"
#include "lib/PacketQueue.h"
#include "world/City.h"
#include "world/TrackSegment.h"
#include "world/TrackSegmentArray.h"

#include <algorithm>
#include <cstdio>

namespace
{

// The engine's refusal of an influence play; it carries the play's target, kind and action.
constexpr int kUpdateInfluenceRefused = 3323;
// Target (32 bits), target kind (32 bits), action id (byte).
constexpr int kAnswerPayloadSize = 9;
// The play request carries at most this many cards.
constexpr int kMaxCardsPlayed = 10;
// The action that lets a company build into a city it could not enter.
constexpr char kActionIncreaseAccess = '4';
// A city's access cannot rise past this.
constexpr int kMaxAccessLevel = 9;

// Negative ids stand for no city and never reach the game's lookup.
CCity* CityOf(int32_t id)
{
    return id >= 0 ? GetGame().GetCity(id) : nullptr;
}

} // namespace

CAIMoveInfluence::CAIMoveInfluence(int32_t targetKind, int32_t target, char action)
    : m_iTargetKind(targetKind), m_iTarget(target), m_cAction(action)
{
    m_iState = MOVE_NEW;
}

int CAIMoveInfluence::GetPlayer() const
{
    return m_pOwner ? m_pOwner->m_iPlayer : -1;
}

// The action is looked up afresh on each call and not kept in the move, so every caller must be
// ready for null, either because there is no deck or because the kind and id match nothing.
const InfluenceAction* CAIMoveInfluence::FindAction() const
{
    const CCardDeck* deck = GetGame().GetCardDeck();
    return deck ? deck->FindActionById(m_iTargetKind, (uint8_t)m_cAction) : nullptr;
}

int CAIMoveInfluence::Init()
{
    const InfluenceAction* action = FindAction();
    if (!action)
    {
        m_iState = MOVE_FAILED;
        return 0;
    }
    // The clamp keeps the value inside the one-byte field: 300 is stored as 255 and a negative
    // value as 0, where a bare cast would turn 300 into 44. Submit asks the action again and
    // compares against the unclamped value.
    m_iValueNeeded = (uint8_t)std::clamp(action->GetValueForTarget(GetPlayer(), m_iTarget), 0, 255);
    // Any one accepted card type may pay the whole value; cash is never needed.
    for (int i = 0; i < kAIResourceCardCount; ++i)
        m_Resources[1 + i] = action->AcceptsCardType(kAIResourceCardTypes[i]) ? m_iValueNeeded : 0;
    m_iState = MOVE_READY;
    return 0;
}

bool CAIMoveInfluence::Submit()
{
    const InfluenceAction* action = FindAction();
    // A missing action only refuses the submission here and leaves the state alone, whereas Init
    // fails the move for the same reason.
    if (!action) return false;

    const int player = GetPlayer();
    // Starts false so that a target kind without a case of its own ends in MOVE_FAILED below.
    bool valid = false;
    switch (m_iTargetKind)
    {
    case AI_INF_TARGET_PLAYER:
        valid = m_iTarget != player;
        break;
    case AI_INF_TARGET_CITY:
    {
        const CCity* city = CityOf(m_iTarget);
        valid = city != nullptr;
        if (city && m_cAction == kActionIncreaseAccess)
        {
            // Raising access makes sense only for a company still shut out: the level must be
            // below 9, and the player must have no presence in the city and be unable to build
            // there. At level 9, or once the player can build, the move fails instead of spending
            // cards.
            valid = city->GetAccessLevel() < kMaxAccessLevel && !city->HasPlayerPresence(player, false, -1) &&
                    !city->PlayerCanBuildToHere(player);
            if (!valid && theLogger)
                theLogger->logCategory(
                    LOGCAT_AIDetail, LOG_INFO,
                    "CAIMoveInfluence: IncreaseAccess when city is invalid (for %d): %s reason=%s", player,
                    city->GetDisplayName(99), m_sReasons.c_str());
        }
        break;
    }
    case AI_INF_TARGET_TRACK_OPP:
    {
        const CTrackSegment* segment = SegmentOf(m_iTarget);
        // Shortline track has its own target kind, so it is refused here along with the player's
        // own segments.
        valid =
            segment && segment->GetOwner() != player && segment->GetOwner() != GetGame().m_iShortlinePlayer;
        break;
    }
    case AI_INF_TARGET_TRACK_SL:
    {
        const CTrackSegment* segment = SegmentOf(m_iTarget);
        valid = segment && segment->GetOwner() == GetGame().m_iShortlinePlayer;
        break;
    }
    default:
        // Auctions, the game as a whole and the company's own track are not played against.
        break;
    }
    if (!valid)
    {
        m_iState = MOVE_FAILED;
        return false;
    }

    const CPlayer* company = PlayerOf(player);
    if (!company) return false;
    uint16_t cards[kMaxCardsPlayed];
    int count = 0;
    int sum = 0;
    // The second condition protects the fixed array: collecting stops at ten cards even if the
    // hand holds more that would be accepted.
    for (int i = 0; i < company->GetCardCount() && count < kMaxCardsPlayed; ++i)
    {
        const InfluenceCard* card = company->GetCard(i);
        // Wild cards stay in the hand.
        if (!card || card->GetFaceValue() == 0 || !action->AcceptsCardType(card->GetType())) continue;
        cards[count++] = card->GetId();
        sum += card->GetFaceValue();
    }
    // Too small a hand is not a failure. The state stays as it is, so the play can be tried again
    // when more cards have come in: cards worth 2 and 3 against a need of 6 give 5 and return
    // false.
    if (sum < action->GetValueForTarget(player, m_iTarget)) return false;
    return GetApp().GetRequestQueue().PlayerInfAction(m_iTargetKind, m_iTarget, (uint8_t)m_cAction, count,
                                                      cards, player) == 1;
}

int CAIMoveInfluence::HandleResult(CPacket* update)
{
    if (!update) return m_iState;
    const int type = update->GetType();
    if (type != UPDATE_PLAYER_INF_ACTION && type != kUpdateInfluenceRefused) return m_iState;
    const uint8_t* payload = update->GetPayload();
    // The size must be checked before decoding, because the reads below touch bytes 0 to 8. A
    // short payload is logged and leaves the state unchanged.
    if (!payload || update->GetPayloadSize() < kAnswerPayloadSize)
    {
        if (theLogger)
            theLogger->logCategory(LOGCAT_AI, LOG_WARNING,
                                   "Influence move ignored update %d: payload of %d bytes is too short", type,
                                   update->GetPayloadSize());
        return m_iState;
    }
    const int32_t target = (int32_t)GetLE32(payload);
    const int32_t kind = (int32_t)GetLE32(payload + 4);
    const uint8_t action = payload[8];
    // All three fields must match, since an answer may belong to a different influence play. A
    // mismatch leaves this move waiting for its own.
    if (target != m_iTarget || kind != m_iTargetKind || action != (uint8_t)m_cAction) return m_iState;
    // A play the engine turned down also comes back as done: the cards stay in the hand.
    m_iState = type == UPDATE_PLAYER_INF_ACTION ? MOVE_DONE : MOVE_FAILED;
    return m_iState;
}

int CAIMoveInfluence::compare(const LibObject* other, int mode) const
{
    const auto* move = dynamic_cast<const CAIMoveInfluence*>(other);
    if (mode != kAIMoveOrderKind || !move) return CAIMove::compare(other, mode);
    if (m_iTargetKind != move->m_iTargetKind) return m_iTargetKind > move->m_iTargetKind ? 1 : -1;
    // Targets and actions are compared as unsigned numbers, so a target of -1 sorts above every
    // other id instead of below 0. Writer and reader of a sorted list must keep to this one order.
    if ((uint32_t)m_iTarget != (uint32_t)move->m_iTarget)
        return (uint32_t)m_iTarget > (uint32_t)move->m_iTarget ? 1 : -1;
    if ((uint8_t)m_cAction != (uint8_t)move->m_cAction)
        return (uint8_t)m_cAction > (uint8_t)move->m_cAction ? 1 : -1;
    return 0;
}

std::string CAIMoveInfluence::GetText(char separator) const
{
    std::string target;
    switch (m_iTargetKind)
    {
    case AI_INF_TARGET_PLAYER:
    {
        const CPlayer* company = PlayerOf(m_iTarget);
        target = company && !company->GetRailroadAbbrev().empty() ? company->GetRailroadAbbrev() : "????";
        break;
    }
    case AI_INF_TARGET_CITY:
    {
        const CCity* city = CityOf(m_iTarget);
        target = city ? city->GetAbbreviation() : "<unknown>";
        break;
    }
    case AI_INF_TARGET_TRACK_OWN:
    case AI_INF_TARGET_TRACK_OPP:
    case AI_INF_TARGET_TRACK_SL:
    {
        const CTrackSegment* segment = SegmentOf(m_iTarget);
        target = segment ? segment->GetName(true, false) : "<deleted>";
        break;
    }
    default:
        target = "<unknown>";
        break;
    }
    const InfluenceAction* action = FindAction();
    // An unknown action gives an empty name, so the text keeps its separators and its target even
    // when the deck has no match.
    const std::string name = action ? action->GetKey() : std::string();
    char text[256];
    std::snprintf(text, sizeof text, "%cInf%c%s%c%s", GetStateChar(m_iState), separator, name.c_str(),
                  separator, target.c_str());
    return text;
}

void CAIMoveInfluence::dump()
{
    if (!theLogger) return;
    // The description exists only while the action can be found; without it nothing is logged.
    if (const InfluenceAction* action = FindAction())
        theLogger->log(LOG_INFO, "\t\t%s: ", action->GetDescription().c_str());
}

void CAIMoveInfluence::write(Packet& packet)
{
    CAIMove::write(packet);
    // The kind is narrowed to 16 bits, which is ample for the values 0 to 6. The order and widths
    // here must stay in step with read, or each later field would be taken from the wrong bytes.
    packet.putWord((int16_t)m_iTargetKind);
    packet.putLong(m_iTarget);
    packet.putByte((uint8_t)m_cAction);
}

void CAIMoveInfluence::read(Packet& packet, uint32_t version)
{
    CAIMove::read(packet, version);
    m_iTargetKind = packet.getWord();
    m_iTarget = packet.getLong();
    m_cAction = (char)packet.getByte();
}
