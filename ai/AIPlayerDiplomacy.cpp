// A computer opponent's attitudes and chat: the attitude toward every rival, which drifts with
// events and with the monthly forgiveness and turns into the formal relation of war, peace or
// alliance; the chat lines, spaced so that the AIs of one machine never talk over one another;
// and the blame a dying AI throws at a rival.
#include "ai/AIPlayer.h"

#include "ai/AIChat.h"
#include "ai/AIProject.h"
#include "ai/Personality.h"
#include "ai/WorldState.h"
#include "app/shell/VaspApp.h"
#include "companies/Player.h"
#include "companies/PlayerArray.h"
#include "engine/ActionQueue.h"
#include "engine/Game.h"
#include "engine/GameInterface.h"
#include "lib/Logger.h"
#include "lib/RandomGenerator.h"
#include "lib/TimeSource.h"

#include <algorithm>
#include <vector>

PerMachine<int32_t> gLastAIChatTime;

namespace
{

constexpr int kChatChance = 20;
constexpr int kChatChanceTowardComputer = 10;
// Seconds between two AI lines: a forced line, an auction line, any other.
constexpr int32_t kChatGapForced = 3;
constexpr int32_t kChatGapAuction = 8;
constexpr int32_t kChatGapOther = 20;

constexpr int kAttitudeMin = -100;
constexpr int kAttitudeMax = 100;
// A capped change never lifts an attitude over this; it is also where an alliance nobody returns ends.
constexpr int kAttitudeCap = 20;
constexpr int kAttitudeAlliance = 40;

// War (0) is never entered or left here.
constexpr int kRelationPeace = 1;
constexpr int kRelationAlliance = 2;

constexpr int kForgivenessDegrees = 2;
constexpr int kForgivenessDays = 20;
constexpr int kTicksPerDay = 6;
constexpr int kRivalProjects = 5;
constexpr int kBlameDraws = 101;

CPlayer* Company(int id)
{
    return GetGame().GetPlayerArray().GetPlayer(id);
}

bool IsShortlineCompany(int id)
{
    return id == GetGame().m_iShortlinePlayer;
}

// The AI's clock: the game time the AI thread last copied.
int32_t GameNow()
{
    return gAIGameTime.Get();
}

} // namespace

std::string CAIPlayer::MakeChat(int event, int target, bool forced,
                                std::initializer_list<TextPlaceholder> extra)
{
    if (m_bSilent || !m_bActive) return std::string();

    int chance = kChatChance;
    const bool withTarget = target != -1;
    if (withTarget)
    {
        const CPlayer* rival = Company(target);
        if (!rival || rival->IsOutOfGame()) return std::string();
        if (rival->IsComputer()) chance = kChatChanceTowardComputer;
    }

    const int32_t gap = forced ? kChatGapForced
                        : event >= AICHAT_AuctionBidStopPlayer && event <= AICHAT_AuctionOwnTrackFailsToSell
                            ? kChatGapAuction
                            : kChatGapOther;
    const int32_t now = CurrentTime();
    if (now - gLastAIChatTime.Get() < gap) return std::string();

    CRandomGenerator& stream = GetGame().GetAIRandom();
    if (!forced && stream.Random(1, 100, "Should we chat") > chance) return std::string();

    const char* line = m_pPersonality ? m_pPersonality->PickChatLine(event, stream) : nullptr;
    if (!line || !*line) line = GetWorldState().PickDefaultChat(event);
    if (!line || !*line) return std::string();

    const CPlayer* company = Company(m_iPlayer);
    if (!company) return std::string();

    // One pass over the line as the chat file holds it: the caller's words first, so that where
    // both name a word this player's own text counts.
    std::vector<TextPlaceholder> words(extra.begin(), extra.end());
    words.push_back({"AIRRNAME", company->GetNameText(1)});
    words.push_back({"AI", company->GetName()});
    if (withTarget)
        if (const CPlayer* rival = Company(target)) words.push_back({"PLAYER", rival->GetName()});
    std::string text = FillPlaceholders(line, words.data(), words.size());
    gLastAIChatTime.Get() = now;
    return text;
}

int CAIPlayer::AdjustDiplomacy(int target, int degrees, bool capped, const char* reason)
{
    if (IsShortlineCompany(target) || target < 0 || target >= kPlayerSlotCount) return 0;
    CPlayer* company = Company(m_iPlayer);
    CPlayer* rival = Company(target);
    if (!company || !rival) return 0;
    if (!reason) reason = "";

    const int64_t percent = degrees < 0
                                ? (m_pPersonality ? m_pPersonality->m_iNegativeDiplomacyPercent : 100)
                                : (m_pPersonality ? m_pPersonality->m_iPositiveDiplomacyPercent : 100);
    // Truncates toward zero, as the integer division of a signed product does.
    const int64_t scaled = (int64_t)degrees * percent / 100;

    if (theLogger && theLogger->isEnabled(LOGCAT_AIDiplomacy, LOG_INFO))
    {
        std::string date;
        CGameInterface::FormatDate((uint32_t)GameNow(), date);
        theLogger->logCategory("%s: %s adjusted %s %d degrees (originally %d): %s", date.c_str(),
                               company->GetName().c_str(), rival->GetName().c_str(), (int)scaled, degrees,
                               reason);
    }

    const int old = m_cAttitude[target];
    int attitude = (int)std::clamp<int64_t>(old + scaled, kAttitudeMin, kAttitudeMax);
    if (capped && attitude > kAttitudeCap && old <= kAttitudeCap) attitude = kAttitudeCap;
    m_cAttitude[target] = (int8_t)attitude;
    gAISaveRequested.Get() = true;

    const int32_t relation = company->GetRelation(target);
    int32_t next = relation;
    if (relation == kRelationPeace && attitude >= kAttitudeAlliance)
        next = kRelationAlliance;
    else if (relation == kRelationAlliance &&
             (attitude <= 0 ||
              (attitude <= kAttitudeCap && company->GetMutualRelation(target) < kRelationAlliance)))
        next = kRelationPeace;
    if (next != relation)
    {
        if (theLogger)
            theLogger->logCategory(LOGCAT_AIDiplomacy, LOG_INFO, "%s changes to %s with %s",
                                   company->GetName().c_str(), CPlayer::DiplomacyStateName(next),
                                   rival->GetName().c_str());
        GetApp().GetRequestQueue().SetDiplomacy(target, next, m_iPlayer);
    }
    return attitude;
}

void CAIPlayer::DoForgiveness()
{
    CRandomGenerator& stream = GetGame().GetAIRandom();
    m_tNextForgiveness =
        GameNow() +
        kTicksPerDay * (kForgivenessDays + stream.Random(-2, 2, "Randomize forgiveness refresh times a bit"));

    for (int id = 0; id < kPlayerSlotCount; ++id)
    {
        if (id == m_iPlayer || IsShortlineCompany(id)) continue;
        const CPlayer* rival = Company(id);
        if (!rival) continue;
        if (rival->GetRelation(m_iPlayer) == kRelationAlliance)
            AdjustDiplomacy(id, kForgivenessDegrees, false,
                            "Extra forgiveness for people who want to ally with us");
        if (m_cAttitude[id] < kAttitudeCap)
            AdjustDiplomacy(id, kForgivenessDegrees, true, "Monthly forgiveness");
    }

    const int leading = std::min(kRivalProjects, m_Projects.getUsedSize());
    for (int i = 0; i < leading; ++i)
        if (CAIProject* project = static_cast<CAIProject*>(m_Projects.get(i))) project->UpdateRivals();
}

void CAIPlayer::BlameDeath()
{
    const int count = GetGame().GetPlayerArray().GetCount();
    if (count <= 0) return;
    CRandomGenerator& stream = GetGame().GetAIRandom();
    const CPlayer* blamed = nullptr;
    for (int draw = 0; draw < kBlameDraws; ++draw)
    {
        const int id = stream.Random(0, count - 1, "AI death blame");
        blamed = Company(id);
        if (!blamed) return;
        if (id != m_iPlayer && !IsShortlineCompany(id)) break;
    }

    PostChat(MakeChat(AICHAT_DeathThrow, -1, true, {{"PLAYER", blamed->GetName()}}));
}
