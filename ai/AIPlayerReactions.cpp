// A computer opponent's reactions to what happens in the game: the attitude it takes to influence
// attacks on itself and on the rivals it is at war with, the chat lines on alliances, the
// economy, new technology and its own bankruptcy, and the city changes its projects hear of when
// it gains track.
#include "ai/AIPlayer.h"

#include "ai/AIChat.h"
#include "ai/AIProject.h"
#include "ai/UpdatePayload.h"
#include "companies/Economy.h"
#include "companies/Player.h"
#include "companies/PlayerArray.h"
#include "engine/EngineOptions.h"
#include "engine/Game.h"
#include "engine/InfluenceCommands.h"
#include "engine/InfluenceOutcome.h"
#include "lib/Logger.h"
#include "lib/MessageIds.h"
#include "world/City.h"
#include "world/LocoTable.h"
#include "world/TrackSegment.h"
#include "world/TrackSegmentArray.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace
{

// Update 610: a segment changed hands.
constexpr int kUpdateTrackOwnerChanged = 610;

// Where the fields of the updates lie in their payloads.
constexpr int kPurchasedSegmentAt = 16;
constexpr int kOwnerChangedSegmentAt = 0;
// The segment posts the new owner first, the old one at 6.
constexpr int kOwnerChangedNewOwnerAt = 4;
constexpr int kDiplomacyPlayerAt = 0;
constexpr int kDiplomacyTargetAt = 2;
constexpr int kDiplomacyRelationAt = 4;
constexpr int kOutcomeAttackerAt = 9;
constexpr int kOutcomeTargetAt = 11;
constexpr int kOutcomeSurplusAt = 13;
constexpr int kOutcomeDefenceCountAt = 15;
constexpr int kOutcomeAttackCountAt = 16;
// Set when the target held alliance with the attacker and so never defended: a stab in the back.
constexpr int kOutcomeSneakAt = 17;

constexpr int32_t kRelationWar = 0;
constexpr int32_t kRelationAlliance = 2;

// Attacks closer together than this count as one campaign; the third of them is complained of.
constexpr int32_t kAttackWindow = 360;
constexpr int kAttacksComplainedOf = 3;
constexpr int kAttackTimeCount = 5;

// Least penalties for an attack on this company, and the credit an attack on an enemy earns.
constexpr int kSneakPenalty = -40;
constexpr int kSuccessPenalty = -20;
constexpr int kFailurePenalty = -10;
constexpr int kSneakCredit = 17;
constexpr int kSuccessCredit = 12;
constexpr int kFailureCredit = 6;

// Going bankrupt this close to the end is not worth a word.
constexpr int32_t kBankruptcyChatMargin = 1440;

CPlayer* Company(int id)
{
    return GetGame().GetPlayerArray().GetPlayer(id);
}

int32_t GameNow()
{
    return gAIGameTime.Get();
}

// A payload too short for the fields it must carry is reported and left alone.
bool Complete(const PayloadReader& payload, int id)
{
    if (!payload.IsShort()) return true;
    if (theLogger)
        theLogger->log(LOG_ERROR, "CAIPlayer::React: update %d has only %d bytes, ignored", id,
                       payload.Size());
    return false;
}

// The company's track segments ending at the city.
int PresenceAt(int cityId, int player)
{
    const CCity* city = GetGame().GetCity(cityId);
    return city ? city->GetSegmentCount(player) : 0;
}

const char* TunnelLevelName(int level)
{
    switch (level)
    {
    case 0:
        return "low";
    case 1:
        return "medium";
    case 2:
        return "high";
    default:
        return "unknown";
    }
}

int EconomyChat(int state)
{
    switch (state)
    {
    case ECONOMY_DEPRESSION:
        return AICHAT_EconomyChangesDepression;
    case ECONOMY_RECESSION:
        return AICHAT_EconomyChangesRecession;
    case ECONOMY_STRONG:
        return AICHAT_EconomyChangesStrong;
    case ECONOMY_BOOM:
        return AICHAT_EconomyChangesBoom;
    default:
        return -1;
    }
}

} // namespace

void CAIPlayer::React(CPacket* update)
{
    if (!update) return;
    const int id = update->GetType();
    PayloadReader payload(*update);
    CGame& game = GetGame();

    switch (id)
    {
    case UPDATE_TRACK_ROW_PURCHASED:
    {
        const int32_t segmentId = payload.Long(kPurchasedSegmentAt);
        if (!Complete(payload, id)) return;
        const CTrackSegment* segment = game.GetTrackSegmentArray().GetSegment(segmentId);
        if (!segment) return;
        const int city = segment->GetEndCity(1);
        if (PresenceAt(city, m_iPlayer) == 0) return;
        for (int i = 0; i < m_Projects.getUsedSize(); ++i)
            if (CAIProject* project = GetProject(i)) project->CityChanged(city);
        return;
    }
    case kUpdateTrackOwnerChanged:
    {
        const int32_t segmentId = payload.Long(kOwnerChangedSegmentAt);
        const int newOwner = payload.Word(kOwnerChangedNewOwnerAt);
        if (!Complete(payload, id)) return;
        if (newOwner != m_iPlayer) return;
        const CTrackSegment* segment = game.GetTrackSegmentArray().GetSegment(segmentId);
        if (!segment) return;
        // Only a city the company has just reached is news; the counts are read once for all projects.
        int cities[2];
        bool reached[2];
        for (int end = 0; end < 2; ++end)
        {
            cities[end] = segment->GetEndCity(end);
            reached[end] = PresenceAt(cities[end], m_iPlayer) == 1;
        }
        for (int i = 0; i < m_Projects.getUsedSize(); ++i)
            if (CAIProject* project = GetProject(i))
                for (int end = 0; end < 2; ++end)
                    if (reached[end]) project->CityChanged(cities[end]);
        return;
    }
    case UPDATE_NEW_LOCO:
    {
        const int32_t type = payload.Long(0);
        if (!Complete(payload, id)) return;
        const LocoType* loco = game.GetLocoType(type);
        if (!loco) return;
        PostChat(MakeChat(AICHAT_NewLoco, -1, false, {{"TECHNOLOGY", loco->m_strName}}));
        return;
    }
    case UPDATE_NEW_SIGNAL:
    case UPDATE_NEW_TUNNEL:
    {
        const int32_t value = payload.Long(0);
        if (!Complete(payload, id)) return;
        const CEngineOptions& options = game.GetEngineOptions();
        if (value < 0 || value >= options.GetSignalTypeCount()) return;
        if (id == UPDATE_NEW_TUNNEL)
        {
            PostChat(MakeChat(AICHAT_NewTunnel, -1, false, {{"TECHNOLOGY", TunnelLevelName(value)}}));
            return;
        }
        const SignalTypeRecord* signal = options.GetSignalType(value);
        if (!signal) return;
        const std::string name(signal->szName, strnlen(signal->szName, sizeof signal->szName));
        PostChat(MakeChat(AICHAT_NewSignal, -1, false, {{"TECHNOLOGY", name}}));
        return;
    }
    case UPDATE_NEW_ELECTRIC:
        PostChat(MakeChat(AICHAT_NewElectric, -1, false));
        return;
    case UPDATE_ECONOMIC_CHANGE:
    {
        const int event = EconomyChat(GetEconomy().GetState());
        if (event >= 0) PostChat(MakeChat(event, -1, false));
        return;
    }
    case kUpdateEnterBankruptcy:
        // Addressed to the company that went bankrupt: this one.
        if (!m_bBankruptcyFatal && game.m_iEndTime - GameNow() > kBankruptcyChatMargin)
            PostChat(MakeChat(AICHAT_EnterBankruptcy, -1, false));
        return;
    case kUpdateLeaveBankruptcy:
        PostChat(MakeChat(AICHAT_ExitBankruptcy, -1, false));
        return;
    case kUpdateDiplomacy:
    {
        const int player = payload.Word(kDiplomacyPlayerAt);
        const int target = payload.Word(kDiplomacyTargetAt);
        const int32_t relation = payload.Long(kDiplomacyRelationAt);
        if (!Complete(payload, id)) return;
        if (target == m_iPlayer && player != m_iPlayer && relation == kRelationAlliance)
            PostChat(MakeChat(AICHAT_PlayerSetsToAlly, player, false));
        return;
    }
    case kUpdateInfluenceOutcome:
    {
        if (payload.Size() < kInfluenceRecordHead)
        {
            if (theLogger)
                theLogger->log(
                    LOG_ERROR,
                    "CAIPlayer::React: influence outcome of %d bytes is shorter than its head, ignored",
                    payload.Size());
            return;
        }
        const int attacker = payload.Word(kOutcomeAttackerAt);
        const int target = payload.Word(kOutcomeTargetAt);
        const bool succeeded = payload.UWord(kOutcomeSurplusAt) != 0;
        const int reported =
            succeeded ? payload.Byte(kOutcomeAttackCountAt) : payload.Byte(kOutcomeDefenceCountAt);
        const bool sneak = payload.Byte(kOutcomeSneakAt) != 0;
        if (payload.Size() < kInfluenceRecordHead + kInfluencePairingSize * reported)
        {
            if (theLogger)
                theLogger->log(LOG_ERROR,
                               "CAIPlayer::React: influence outcome of %d bytes reports %d pairings, ignored",
                               payload.Size(), reported);
            return;
        }

        if (target == m_iPlayer)
        {
            const int attitude = attacker >= 0 && attacker < kPlayerSlotCount ? m_cAttitude[attacker] : 0;
            // Whatever good will there was goes first; the penalty counts from nothing.
            const int base = attitude > 0 ? -attitude : 0;
            if (sneak)
                AdjustDiplomacy(attacker, std::min(base, kSneakPenalty), false, "Sneak attack against us");
            else if (succeeded)
                AdjustDiplomacy(attacker, std::min(base, kSuccessPenalty), false,
                                "Successful influence attack against us");
            else
                AdjustDiplomacy(attacker, std::min(base, kFailurePenalty), false,
                                "Unsuccessful influence attack against us");

            const int32_t now = GameNow();
            int recent = 1;
            for (int i = kAttackTimeCount - 1; i > 0; --i)
            {
                m_tAttackTimes[i] = m_tAttackTimes[i - 1];
                if (now - m_tAttackTimes[i] < kAttackWindow) ++recent;
            }
            m_tAttackTimes[0] = now;
            if (recent >= kAttacksComplainedOf)
                PostChat(MakeChat(AICHAT_RepeatedInfluenceAttacks, -1, false));
            return;
        }

        if (attacker == m_iPlayer) return;
        const CPlayer* company = Company(m_iPlayer);
        if (!company || company->GetMutualRelation(target) != kRelationWar) return;
        // The enemy of an enemy.
        if (sneak)
            AdjustDiplomacy(attacker, kSneakCredit, false, "Sneak attack against rival");
        else if (succeeded)
            AdjustDiplomacy(attacker, kSuccessCredit, false, "Successful influence attack against rival");
        else
            AdjustDiplomacy(attacker, kFailureCredit, false, "Unsuccessful influence attack against rival");
        return;
    }
    default:
        return;
    }
}
