// The transcon prevention project. The leader is the first company of the route's ranking; the
// attack plays whichever of the two track actions the company holds fewer cards for, so that
// its hand of the other kind is kept for its own projects.
#include "ai/PJTransconPrevent.h"

#include "ai/PJTranscon.h"

#include "ai/AIMoveInfluence.h"
#include "ai/AIPlayer.h"
#include "ai/TransconState.h"
#include "ai/WorldState.h"
#include "companies/AwardStatus.h"
#include "companies/CardDeck.h"
#include "companies/InfluenceAction.h"
#include "companies/InfluenceCard.h"
#include "companies/Player.h"
#include "companies/PlayerArray.h"
#include "companies/Scenario.h"
#include "companies/TransconBonus.h"
#include "engine/Game.h"
#include "engine/GameOptions.h"
#include "lib/Logger.h"
#include "lib/Packet.h"
#include "lib/PacketQueue.h"
#include "lib/RandomGenerator.h"
#include "lib/VersionedArchive.h"
#include "world/TrackSegment.h"
#include "world/TrackSegmentArray.h"

#include <cstdio>
#include <string>

namespace
{

// The award-won update, carrying the award's status record.
constexpr int kUpdateAwardWon = 3310;
// A company that still needs this many days or more is worth slowing down.
constexpr int32_t kUrgentDays = 5;
// UpdateUrgency gives either 50 or 0, while UpdateValue sets 500 however the race stands.
constexpr int32_t kUrgency = 50;
constexpr int32_t kValue = 500;
constexpr int kRivalDegrees = -4;

// The transcontinental award at the index, or null.
const CTransconBonus* FindTranscon(int award)
{
    CScenario* scenario = GetGame().GetScenario();
    // A negative index is rejected before the lookup, so the constructor's default of -1 gives
    // null here, as does a game with no scenario.
    if (!scenario || award < 0 || award >= scenario->GetAwardCount()) return nullptr;
    // The cast gives null for an award of another kind, so an index within range is not enough to
    // make a target.
    return dynamic_cast<const CTransconBonus*>(scenario->GetAwardAt(award));
}

} // namespace

PJTransconPrevent::PJTransconPrevent(int award, int route)
{
    SetTarget(award, route);
}

PJTransconPrevent::~PJTransconPrevent() = default;

void PJTransconPrevent::SetTarget(int award, int route)
{
    // Both indexes are cleared before the check, so a refused pair leaves -1 in each even if an
    // earlier target was set. GetState treats a negative award as no target.
    m_iAward = -1;
    m_iRoute = -1;
    const CTransconBonus* transcon = FindTranscon(award);
    if (transcon && route >= 0 && route < transcon->GetRouteCount())
    {
        m_iAward = award;
        m_iRoute = route;
        char name[160];
        // A name too long for the buffer is cut at 159 characters, and the route number at its end
        // is the first thing lost.
        std::snprintf(name, sizeof name, "TP: %s %d", transcon->GetName().c_str(), route);
        setName(name);
        return;
    }
    // The error name goes only to a project that has none, so a name set earlier survives a
    // refused pair.
    if (!hasName()) setName("TP: ERROR!");
    // No pair given is the factory's blank for a record still to be read.
    if ((award != -1 || route != -1) && theLogger)
        theLogger->logCategory(LOGCAT_AI, LOG_ERROR,
                               "%s: the scenario holds no route %d of a transcon award %d; no target",
                               getName(), route, award);
}

CPlayer* PJTransconPrevent::GetCompany() const
{
    return FindCompany(GetPlayerId());
}

CTransconState* PJTransconPrevent::GetState()
{
    // A negative award skips the lookup. The call has a side effect: a null result also marks the
    // project done, so callers can simply return on null.
    CTransconState* state = m_iAward < 0 ? nullptr : GetWorldState().FindTransconState(m_iAward, m_iRoute);
    if (!state) m_bDone = true;
    return state;
}

void PJTransconPrevent::doit()
{
    // The call is made for its side effect too: once the state is gone the project is marked done
    // and the base's work is skipped.
    if (!GetState()) return;
    CAIProject::doit();
}

void PJTransconPrevent::write(Packet& packet)
{
    CAIProject::write(packet);
    packet.putWord((int16_t)m_iAward);
    packet.putWord((int16_t)m_iRoute);
}

void PJTransconPrevent::read(Packet& packet, uint32_t version)
{
    CAIProject::read(packet, version);
    // After a refused base record the award and route words are left unread and the target stays
    // as it was.
    if (m_bReadRefused) return;
    const int award = packet.getWord();
    const int route = packet.getWord();
    if (packet.hasError()) return;
    SetTarget(award, route);
}

bool PJTransconPrevent::HandleUpdate(CPacket* update)
{
    if (!update || update->GetType() != kUpdateAwardWon) return false;
    if (!GetState()) return false;
    const uint8_t* payload = update->GetPayload();
    // A null payload counts as size zero, so it takes the unreadable path below and is never
    // handed to the packet reader.
    const int size = payload ? update->GetPayloadSize() : 0;
    CAwardStatus status;
    bool read = false;
    if (size > 0)
    {
        Packet packet(payload, size);
        read = status.Read(packet, CVersionedArchive::GetCurrentVersion());
    }
    if (!read)
    {
        if (theLogger)
            theLogger->logCategory(LOGCAT_AI, LOG_ERROR, "%s ignored an award record of %d bytes: unreadable",
                                   getName(), size);
        return false;
    }
    // Kind, award and route must all match, so the same award won along another route leaves this
    // project running.
    if (status.GetKind() == AWARD_TRANSCON && status.GetAwardIndex() == m_iAward &&
        status.GetRouteIndex() == m_iRoute)
        m_bDone = true;
    return false;
}

void PJTransconPrevent::UpdateRivals()
{
    CTransconState* state = GetState();
    if (!state || !m_pAI) return;
    int rival = state->GetRanked(0);
    if (rival == kTransconNone) return;
    // When this company leads, the one ranked second is the rival instead. With no second company
    // the function returns without touching diplomacy.
    if (rival == GetPlayerId()) rival = state->GetRanked(1);
    if (rival == kTransconNone) return;
    const std::string reason = std::string("Closest ") + getName() + " rival";
    m_pAI->AdjustDiplomacy(rival, kRivalDegrees, false, reason.c_str());
}

void PJTransconPrevent::UpdateUrgency()
{
    CTransconState* state = GetState();
    if (!state) return;
    // Urgency is worked out afresh each time. One company outside the shortline slot with 5 days
    // or more gives 50; if all have 4 or fewer it stays 0. This company's own days count as well.
    m_iUrgency = 0;
    const int shortline = GetGame().m_iShortlinePlayer;
    for (int p = 0; p < kPlayerSlotCount; ++p)
        if (p != shortline && state->GetPlayerDays(p) >= kUrgentDays) m_iUrgency = kUrgency;
}

void PJTransconPrevent::UpdateNeeds()
{
    if (!GetState()) return;
    SumMoveNeeds();
    // The target is set equal to the summed needs of the moves, with nothing added on top.
    m_Target = m_Needs;
}

void PJTransconPrevent::UpdateValue()
{
    if (!GetState()) return;
    m_iValue = kValue;
}

void PJTransconPrevent::PeriodicWork()
{
    CTransconState* state = GetState();
    if (!state) return;
    CPlayer* company = GetCompany();
    if (!company || company->HasReachedGoal())
    {
        m_bDone = true;
        return;
    }
    // The moves of the last pass are dropped before the leader is looked at, so an early return
    // below leaves no attack on a company that no longer leads.
    RemoveAllMoves();
    if (!m_pAI) return;

    const int leaderId = state->GetRanked(0);
    CPlayer* leader = leaderId == kTransconNone ? nullptr : FindCompany(leaderId);
    // No attack is made without a leader, on a bankrupt one or on this company itself. The project
    // stays alive in these cases, since the ranking may change by the next pass.
    if (!leader || leader->IsInBankruptcy() || leaderId == GetPlayerId()) return;

    AttackTransconLeader(*this, *m_pAI, *company, *leader, *state);
}
