// The track-fill project. The award's standing (who is present where, who can still catch the
// leader) is the world state's track-fill state; the destinations and routes are the regional
// project's search over the world state's city records.
#include "ai/PJTrackFill.h"

#include "ai/AIMoveBuildTrack.h"
#include "ai/AIMoveInfluence.h"
#include "ai/AIPlayer.h"
#include "ai/Personality.h"
#include "ai/TrackFillState.h"
#include "ai/WorldState.h"
#include "companies/AwardStatus.h"
#include "companies/FillBonus.h"
#include "companies/Player.h"
#include "companies/PlayerArray.h"
#include "engine/Game.h"
#include "lib/Logger.h"
#include "lib/Packet.h"
#include "lib/PacketQueue.h"
#include "lib/RandomGenerator.h"
#include "lib/VersionedArchive.h"
#include "world/City.h"
#include "world/TrackSegment.h"
#include "world/TrackSegmentArray.h"

#include <algorithm>
#include <string>

namespace
{

// The award update: a won bonus's status record.
constexpr int kUpdateAwardWon = 3310;
constexpr int kMostShortlineUrgency = 75;
// The runner-up within this percentage of the leader makes a close race.
constexpr int kCloseRacePercent = 70;
// Only the first places of the ranking press their rival.
constexpr int kRivalPlaces = 4;
constexpr int kRivalDegrees = -4;
constexpr int kBeatenDegrees = -30;

constexpr int32_t kTargetCity = 1;
constexpr char kActionOpenAccess = 52;
constexpr char kActionLimitAccess = 51;

const char* CityName(int cityId)
{
    const CCity* city = cityId < 0 ? nullptr : GetGame().GetCity(cityId);
    return city ? city->GetName().c_str() : "";
}

// The range test must come before the shift and the array access, which both need a valid company
// number. A missing state counts as not present.
bool PresentAt(const CCityState* state, int player)
{
    if (!state || player < 0 || player >= kMaxPlayers) return false;
    return (state->m_iHQMask & (1u << player)) != 0 || state->m_aiPresence[player] != 0;
}

bool LogsAt(int category)
{
    return theLogger && theLogger->isEnabled(category, LOG_INFO);
}

} // namespace

// The base is given region -1, since the award and not a region decides the cities. A missing
// award leaves only the prefix as the name.
PJTrackFill::PJTrackFill(int32_t award) : PJRegionalDominance(-1), m_iAward(award)
{
    m_tCheckInterval = GetCheckInterval(PJ_TRACK_FILL);
    const CFillBonus* fill = GetAward();
    setName(("TF: " + (fill ? fill->GetName() : std::string())).c_str());
}

PJTrackFill::~PJTrackFill() = default;

CFillBonus* PJTrackFill::GetAward() const
{
    return CTrackFillState::FindAward(m_iAward);
}

CTrackFillState* PJTrackFill::GetState() const
{
    return GetWorldState().FindTrackFillState(m_iAward);
}

// Works toward one destination at a time: it drops one that is settled, draws a new one from the
// award's cities and asks for track along the route. A missing award state ends the project, while
// a destination without a city record or an award without cities only skips this call, the base's
// work included.
void PJTrackFill::doit()
{
    if (m_bDone) return;
    CTrackFillState* state = GetState();
    if (!state)
    {
        m_bDone = true;
        return;
    }
    CWorldState& world = GetWorldState();
    if (m_sDestination != -1)
    {
        const CCityState* destination = world.GetCityState(m_sDestination);
        if (!destination) return;
        // The destination is given up once the company is there, once the city has no free room,
        // or once the project has no moves left. The block below may then choose another in the
        // same call.
        if (IsPresent(destination) || destination->m_iFreeRoom <= 0 || GetMoveCount() == 0)
            m_sDestination = -1;
    }
    if (m_sDestination == -1)
    {
        const int count = state->GetCityCount();
        if (count == 0) return;
        int countdown =
            GetGame().GetAIRandom().Random(0, count - 1, "Selecting random dest city for TrackFill award");
        if (countdown < 0 || countdown >= count) return;
        const CCityState* chosen = nullptr;
        const CCityState* remembered = nullptr;
        // The loop remembers the last city without the company and stops at the drawn position, or
        // at the first such city after it if none came before. With cities A, B, C, D and a draw
        // of 2, a company present only at C gets B, and one present at A, B and C gets D. If the
        // company is in all of them, no route is searched.
        for (LinkedListNode* n = state->m_Cities.getHead(); n; n = n->next, --countdown)
        {
            const auto* city = static_cast<const CCityState*>(n->object);
            if (!IsPresent(city)) remembered = city;
            if (countdown <= 0 && remembered)
            {
                chosen = remembered;
                break;
            }
        }
        CAICityNode* route = chosen ? FindRoute(chosen->m_iCityId, -1) : nullptr;
        if (route)
        {
            m_sDestination = chosen->m_iCityId;
            const bool detail = LogsAt(LOGCAT_AIDetail);
            // Legs the company holds already are passed over: the walk goes on to the start.
            for (CAICityNode* node = route; node->Parent(); node = node->Parent())
            {
                if (node->m_iSegment != -1) continue;
                const int16_t from = node->Parent()->m_iCity;
                if (detail) theLogger->logCategory("\t%s to %s", CityName(from), CityName(node->m_iCity));
                if (m_pAI) m_pAI->NewMove<CAIMoveBuildTrack>(this, AI_MOVE_BUILD_TRACK, from, node->m_iCity);
            }
        }
    }
    CAIProject::doit();
}

// With cities still in reach, the urgency is the company's strength measured against the
// contenders for the award. With none in reach it is 0 while two or more others can still compete,
// and otherwise it depends on the shortline segments on offer.
void PJTrackFill::UpdateUrgency()
{
    const CFillBonus* fill = GetAward();
    if (!fill) return;
    CTrackFillState* state = GetState();
    if (!state)
    {
        m_bDone = true;
        return;
    }
    const int player = GetPlayerId();
    if (player < 0 || player >= kMaxPlayers) return;
    CPlayerArray& players = GetGame().GetPlayerArray();
    // The companies up to the first id without a company object.
    int end = 0;
    // The largest presence of a counted company becomes the mark a contender must be able to
    // reach. The loop also leaves end at the first gap, so the sum below covers the same
    // companies.
    int most = 0;
    int reaching = 0;
    for (; end < kMaxPlayers; ++end)
    {
        if (!IsCountedCompany(end)) continue;
        if (!players.GetPlayer(end)) break;
        most = std::max(most, state->GetPresent(end));
        if (state->GetReachable(end) > 0) ++reaching;
    }

    if (state->GetReachable(player) != 0)
    {
        int64_t total = 0;
        // With presences of 4 and 6 and reaches of 10 and 9 the mark is 6, so both count: 14 and
        // 15 make 29, and the first company gets 1400 / 29 = 48. A third company with a reach of 5
        // is left out. The total can be 0, which must return before the division.
        for (int p = 0; p < end; ++p)
            if (IsCountedCompany(p) && state->GetReachable(p) >= most)
                total += state->GetPresent(p) + state->GetReachable(p);
        if (total == 0)
        {
            m_iUrgency = 0;
            return;
        }
        int urgency = (int)((state->GetPresent(player) + state->GetReachable(player)) * 100 / total);
        if (state->GetPresent(player) == 0) urgency = std::max(urgency - 5, 0);
        m_iUrgency = urgency;
        return;
    }
    if (reaching >= 2)
    {
        m_iUrgency = 0;
        return;
    }
    // Shut out of the award's cities: what the shortlines between them offer.
    CGame& game = GetGame();
    const CTrackSegmentArray& segments = game.GetTrackSegmentArray();
    int offered = 0;
    for (int32_t id = 0; id < segments.GetCount(); ++id)
    {
        const CTrackSegment* segment = segments.GetSegment(id);
        if (!segment || segment->GetOwner() != game.m_iShortlinePlayer || !segment->CanOfferToBuy(player))
            continue;
        const CCity* a = game.GetCity(segment->GetEndCity(0));
        const CCity* b = game.GetCity(segment->GetEndCity(1));
        if (a && b && fill->GetCitySet().Contains(a) && fill->GetCitySet().Contains(b)) ++offered;
    }
    // Each offer adds 5, so 15 of them reach the cap of 75 and more change nothing.
    m_iUrgency = std::min(5 * offered, kMostShortlineUrgency);
}

void PJTrackFill::UpdateNeeds()
{
    CTrackFillState* state = GetState();
    if (!state)
    {
        m_bDone = true;
        return;
    }
    SumMoveNeeds();
    SetTargetFromMoves(2);
    const int player = GetPlayerId();
    // The difference stands for the cities still to be gained. Moves in hand are taken off only
    // once the company is present somewhere: a reach of 10, a presence of 4 and 3 moves leave 3.
    // Their cost is added on top of the needs, so SumMoveNeeds has to run first.
    int remaining = state->GetReachable(player) - state->GetPresent(player);
    if (state->GetPresent(player) != 0) remaining -= GetMoveCount();
    remaining = std::max(remaining, 0);
    m_Needs[AI_RES_CASH] += (int64_t)remaining * AverageBuildCost();
}

void PJTrackFill::UpdateValue()
{
    const CFillBonus* fill = GetAward();
    if (!fill) return;
    if (!fill->IsStillAvailable(GetPlayerId(), -1))
    {
        m_iValue = 0;
        m_bDone = true;
        return;
    }
    m_iValue = fill->GetCurrentPoints();
}

// A segment is wanted when it is the company's only one at a city of the award, since without it
// the company would have no track there. A missing award or an end without a city also answers
// true, a missing segment false.
bool PJTrackFill::WantsSegment(CTrackSegment* segment)
{
    const CFillBonus* fill = GetAward();
    if (!fill) return true;
    if (!segment) return false;
    const int player = GetPlayerId();
    for (int end = 0; end < 2; ++end)
    {
        const CCity* city = GetGame().GetCity(segment->GetEndCity(end));
        if (!city) return true;
        if (fill->GetCitySet().Contains(city) && player >= 0 && city->GetSegmentCount(player) == 1)
            return true;
    }
    return false;
}

// The rival is the leader, or the runner-up when this company leads. An unranked company, one
// below the fourth place or a race with fewer than two competitors leaves diplomacy alone.
void PJTrackFill::UpdateRivals()
{
    CTrackFillState* state = GetState();
    if (!state)
    {
        m_bDone = true;
        return;
    }
    const int player = GetPlayerId();
    const int place = state->GetRankOf(player);
    if (!m_pAI || place < 0 || place >= kRivalPlaces || state->m_iCompetitors < 2) return;
    const uint16_t first = state->GetRanked(0);
    const uint16_t rival = first == player ? state->GetRanked(1) : first;
    if (rival == kNoRankedCompany) return;
    m_pAI->AdjustDiplomacy(rival, kRivalDegrees, false, "Closest transcon rival");
}

// Returns false in each case, even for the update that ends the project. The project is marked
// done before the diplomacy tests, so it ends whether or not the company won; the grudge needs a
// company without points whose leading project this was.
bool PJTrackFill::HandleUpdate(CPacket* update)
{
    if (!update || update->GetType() != kUpdateAwardWon) return false;
    const uint8_t* payload = update->GetPayload();
    const int size = update->GetPayloadSize();
    CAwardStatus status;
    bool whole = false;
    if (payload && size > 0)
    {
        Packet packet(payload, size);
        // A record counts only when it was read successfully and the packet reports no error.
        // Otherwise the update is logged and the project goes on.
        whole = status.Read(packet, CVersionedArchive::GetCurrentVersion()) && !packet.hasError();
    }
    if (!whole)
    {
        if (theLogger)
            theLogger->logCategory(LOGCAT_AI, LOG_WARNING, "%s ignored an award update of %d bytes",
                                   getName(), size);
        return false;
    }
    if (status.GetKind() != AWARD_FILL || status.GetAwardIndex() != m_iAward) return false;
    m_bDone = true;

    const int player = GetPlayerId();
    if (!m_pAI || status.GetPlayerPoints(player) >= 1 || !m_pAI->IsLeadingProject(this)) return false;
    int winner = -1;
    int32_t best = 0;
    for (int p = 0; p < kMaxPlayers; ++p)
    {
        if (p == player || !IsCountedCompany(p)) continue;
        // Starting from 0 with a strict comparison means a company without points is not taken for
        // the winner, and a tie goes to the lower id.
        if (status.GetPlayerPoints(p) > best)
        {
            best = status.GetPlayerPoints(p);
            winner = p;
        }
    }
    if (winner < 0) return false;
    const std::string reason = "The bastard beat us to " + status.GetAwardName();
    m_pAI->AdjustDiplomacy(winner, kBeatenDegrees, false, reason.c_str());
    return false;
}

// Asks for at most one move per call. In a close race where this company holds one of the first
// two places it tries to limit access against the other; in the remaining cases it tries to open a
// city to itself.
void PJTrackFill::PeriodicWork()
{
    CTrackFillState* state = GetState();
    if (!state)
    {
        m_bDone = true;
        return;
    }
    CPlayer* company = GetCompany();
    CPersonality* personality = m_pAI ? m_pAI->m_pPersonality : nullptr;
    if (!company || !personality) return;
    const int player = company->GetPlayerId();
    if (state->GetReachable(player) <= 0 || state->m_iCompetitors < 2) return;

    const uint16_t leader = state->GetRanked(0);
    const uint16_t second = state->GetRanked(1);
    if (leader == kNoRankedCompany || second == kNoRankedCompany) return;
    const int leaderPresent = state->GetPresent(leader);
    // Presences of 7 and 10 give 70, which still counts as close; 6 and 10 give 60, which does
    // not. A leader present nowhere gives 0 instead of a division by 0.
    const int ratio = leaderPresent == 0 ? 0 : state->GetPresent(second) * 100 / leaderPresent;
    int target = -1;
    if (ratio >= kCloseRacePercent)
    {
        if (leader == player)
            target = second;
        else if (second == player)
            target = leader;
    }

    CGame& game = GetGame();
    CRandomGenerator& draws = game.GetAIRandom();
    const bool logs = LogsAt(LOGCAT_AIInfluence);
    if (target < 0)
    {
        if (draws.Random(1, 100, "Testing iTrackFillAccess") > personality->m_iTrackFillAccess) return;
        for (LinkedListNode* n = state->m_Cities.getHead(); n; n = n->next)
        {
            const auto* city = static_cast<const CCityState*>(n->object);
            const CCity* c = game.GetCity(city->m_iCityId);
            if (!c || IsPresent(city) || city->m_iFreeRoom > 0 || c->IsInPlayersHomeRegion(player)) continue;
            m_pAI->NewMove<CAIMoveInfluence>(this, AI_MOVE_INFLUENCE, kTargetCity, (int32_t)c->GetId(),
                                             kActionOpenAccess);
            if (logs)
                theLogger->logCategory(LOGCAT_AIInfluence, LOG_INFO, "%s added move to open access in %s",
                                       company->GetName().c_str(), c->GetName().c_str());
            return;
        }
        return;
    }

    const CPlayer* rival = FindCompany(target);
    // The company must be present in a quarter of the award's cities, rounded down: 4 of 19, or 5
    // of 20.
    if (!rival || state->GetPresent(player) < state->GetCityCount() / 4) return;
    if (draws.Random(1, 100, "Testing iTrackFillLimit") > personality->m_iTrackFillLimit) return;
    for (LinkedListNode* n = state->m_Cities.getHead(); n; n = n->next)
    {
        const auto* city = static_cast<const CCityState*>(n->object);
        const CCity* c = game.GetCity(city->m_iCityId);
        // The company is already in the city and the target is not, so the single free place left
        // is the one the target would need to come in.
        if (!c || !IsPresent(city) || PresentAt(city, target) || city->m_iFreeRoom != 1 ||
            c->IsInPlayersHomeRegion(target))
            continue;
        m_pAI->NewMove<CAIMoveInfluence>(this, AI_MOVE_INFLUENCE, kTargetCity, (int32_t)c->GetId(),
                                         kActionLimitAccess);
        if (logs)
            theLogger->logCategory(
                LOGCAT_AIInfluence, LOG_INFO, "%s added move to limit access against %s in %s",
                company->GetName().c_str(), rival->GetName().c_str(), c->GetName().c_str());
        return;
    }
}
