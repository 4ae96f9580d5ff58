// The track-building move: pricing with the owner's route weights, the readiness check with its
// swap of ends, the build request, the engine's answers, the end of the running segment, the
// construction-rate wishes of the projects, and the move's stream and texts.
#include "ai/AIMoveBuildTrack.h"

#include "ai/AIPlayer.h"
#include "ai/Personality.h"
#include "app/shell/VaspApp.h"
#include "engine/ActionQueue.h"
#include "engine/Game.h"
#include "engine/GameInterface.h"
#include "lib/ByteOrder.h"
#include "lib/Logger.h"
#include "lib/MessageIds.h"
#include "lib/Packet.h"
#include "lib/PacketQueue.h"
#include "world/City.h"
#include "world/GhostSegment.h"
#include "world/SearchGrid.h"
#include "world/TrackCostTotals.h"
#include "world/TrackSegment.h"
#include "world/TrackSegmentArray.h"

#include <algorithm>
#include <cstdio>
#include <utility>

namespace
{

// Updates the engine posts without a name of their own (see its update builders).
constexpr int kUpdateTrackBuildRefused = 154; // the error code first
constexpr int kUpdateTrackOwnerChanged = 610; // the segment id first
constexpr int kUpdateTrackRemoved = 611;      // the segment id first

// An accepted build comes back with the new segment's id here.
constexpr int kAcceptedSegmentOffset = 16;

// The pre-check before a build: scenario permission, the player's limits, the cities' room for
// track and an existing segment; route and cost are left to the engine.
constexpr int kBuildPreCheckFlags =
    GETI_FCheckPlayer | GETI_FCheckCityLimit | GETI_FCheckDuplicate | GETI_FCheckScenario;

// A refusal answered by resubmitting ends the move when it comes this many times in a row.
constexpr int kMaxRefusalsInARow = 3;

// Route weights when the move has no personality to ask: those of the engine's own build check.
constexpr int kDefaultBuildMult = 1;
constexpr int kDefaultRunMult = 0;

// The key of a route that costs nothing.
constexpr float kFreeRouteKey = 1000.0f;

CCity* CityOf(int id)
{
    return id >= 0 ? GetGame().GetCity(id) : nullptr;
}

// The first 32-bit word at the offset of the update's payload; false when the payload is short.
bool ReadPayloadWord(const CPacket* update, int offset, int32_t& out)
{
    const uint8_t* payload = update->GetPayload();
    if (!payload || update->GetPayloadSize() < offset + 4)
    {
        if (theLogger)
            theLogger->logCategory(LOGCAT_AI, LOG_WARNING,
                                   "BuildTrack move ignored update %d: payload of %d bytes is too short",
                                   update->GetType(), update->GetPayloadSize());
        return false;
    }
    out = (int32_t)GetLE32(payload + offset);
    return true;
}

} // namespace

CAIMoveBuildTrack::CAIMoveBuildTrack(int16_t fromCity, int16_t toCity)
    : m_iFromCity(fromCity), m_iToCity(toCity)
{
    m_iState = MOVE_NEW;
}

CAIMoveBuildTrack::~CAIMoveBuildTrack()
{
    m_RateRequests.deleteAll();
}

int CAIMoveBuildTrack::GetPlayer() const
{
    return m_pOwner ? m_pOwner->m_iPlayer : -1;
}

int CAIMoveBuildTrack::PlanRoute(CGhostSegment& route) const
{
    const CPersonality* personality = m_pOwner ? m_pOwner->m_pPersonality : nullptr;
    const int build = personality ? personality->m_iBuildMult : kDefaultBuildMult;
    const int run = personality ? personality->m_iRunMult : kDefaultRunMult;
    route.SetPreferences(build, run, true, false, false);
    const int result = route.BuildBetweenCities(m_iFromCity, m_iToCity, GetPlayer());
    if (result == 0 && route.IsEmpty()) return PATH_NOT_FOUND;
    return result;
}

int CAIMoveBuildTrack::Init()
{
    const int player = GetPlayer();
    if (m_iFromCity == -1 || m_iToCity == -1 || player == -1) return 0;
    if (!CityOf(m_iFromCity) || !CityOf(m_iToCity)) return 0;

    setName(GetText(' ').c_str());

    TrackCostTotals totals;
    {
        // The route is only priced here; Submit plans it again when the move goes out.
        CGhostSegment route;
        if (PlanRoute(route) != 0)
        {
            m_iState = MOVE_DONE;
            return 0;
        }
        route.GetTotals(totals);
    }
    const int32_t total = totals.Get(TrackCostTotals::TOTAL_TO_PAY);
    m_Resources[AI_RES_CASH] = total;
    m_Outlay[AI_RES_CASH] = totals.Get(TrackCostTotals::RIGHT_OF_WAY);
    // Cheaper routes come first; a free one gets the largest key rather than a division by 0.
    m_fKey = total > 0 ? 1000.0f / (float)total : kFreeRouteKey;

    doit();
    return 0;
}

void CAIMoveBuildTrack::CheckBuild()
{
    const int result = CGameInterface::CanBuildTrack(m_iFromCity, m_iToCity, (uint16_t)GetPlayer(),
                                                     kBuildPreCheckFlags, nullptr);
    switch (result)
    {
    case TRACK_BUILD_OK:
        break;
    case TRACK_BUILD_CANT_AFFORD:
    case TRACK_BUILD_BANKRUPT:
    case TRACK_BUILD_TOO_MANY:
        // Conditions that pass: wait for a later pass.
        m_iState = MOVE_NEW;
        break;
    default:
        m_iState = MOVE_DONE;
        break;
    }
}

void CAIMoveBuildTrack::doit()
{
    const CCity* from = CityOf(m_iFromCity);
    const CCity* to = CityOf(m_iToCity);
    if (!from || !to) return;
    const int player = GetPlayer();

    switch (m_iState)
    {
    case MOVE_NEW:
        // Building always starts from a city the company can enter.
        if (!from->CheckPlayerAccess(player, nullptr, false))
        {
            if (!to->CheckPlayerAccess(player, nullptr, false)) return;
            std::swap(m_iFromCity, m_iToCity);
        }
        m_iState = MOVE_READY;
        CheckBuild();
        break;
    case MOVE_READY:
        CheckBuild();
        break;
    case MOVE_RUNNING:
        if (m_iSegment != -1 && !GetGame().GetTrackSegmentArray().GetSegment(m_iSegment))
        {
            if (theLogger)
            {
                const std::string text = GetText('\n');
                theLogger->logCategory(LOGCAT_AI, LOG_WARNING, "Running move lost its segment: %s",
                                       text.c_str());
            }
            m_iState = MOVE_DONE;
        }
        break;
    default:
        break;
    }
}

bool CAIMoveBuildTrack::Submit()
{
    const int player = GetPlayer();
    if (CGameInterface::CanBuildTrack(m_iFromCity, m_iToCity, (uint16_t)player, kBuildPreCheckFlags,
                                      nullptr) != TRACK_BUILD_OK)
    {
        m_iState = MOVE_FAILED;
        return false;
    }
    const CCity* from = CityOf(m_iFromCity);
    const CCity* to = CityOf(m_iToCity);
    if (!from || !to)
    {
        m_iState = MOVE_FAILED;
        return false;
    }
    if (theLogger)
        theLogger->logCategory(LOGCAT_AIDetail, LOG_INFO, "Sending BuildTrack from %s to %s for %d",
                               from->GetName().c_str(), to->GetName().c_str(), player);

    CGhostSegment route;
    if (PlanRoute(route) != 0)
    {
        m_iState = MOVE_FAILED;
        return false;
    }
    // A route whose cells cannot be packed is not posted; waiting for an answer would be in vain.
    if (CGameInterface::BuildTrack(route, player, m_sReasons.c_str()) != 1)
    {
        m_iState = MOVE_FAILED;
        return false;
    }
    // A resubmission comes from MOVE_READY; either way the move now waits for the answer.
    m_iState = MOVE_WAITING;
    return true;
}

int CAIMoveBuildTrack::HandleResult(CPacket* update)
{
    if (!update) return m_iState;
    switch (update->GetType())
    {
    case UPDATE_TRACK_ROW_PURCHASED:
    {
        int32_t id = -1;
        if (!ReadPayloadWord(update, kAcceptedSegmentOffset, id)) break;
        const CTrackSegment* segment = GetGame().GetTrackSegmentArray().GetSegment(id);
        if (segment && segment->GetEndCity(0) == m_iFromCity && segment->GetEndCity(1) == m_iToCity)
        {
            m_iSegment = id;
            m_iState = MOVE_RUNNING;
            m_iRefusals = 0;
        }
        break;
    }
    case kUpdateTrackBuildRefused:
    {
        int32_t error = 0;
        if (!ReadPayloadWord(update, 0, error)) break;
        if (theLogger)
        {
            const CCity* from = CityOf(m_iFromCity);
            const CCity* to = CityOf(m_iToCity);
            theLogger->logCategory(LOGCAT_AIDetail, LOG_WARNING,
                                   "Engine Failed to confirm build for player %d from %s to %s error:(%d)...",
                                   GetPlayer(), from ? from->GetName().c_str() : "",
                                   to ? to->GetName().c_str() : "", error);
        }
        // Each resubmission is planned anew, but a refusal that keeps coming back ends the move.
        const bool retry = (error == TRACK_BUILD_NO_ROUTE || error == TRACK_BUILD_CANT_AFFORD) &&
                           ++m_iRefusals < kMaxRefusalsInARow;
        if (theLogger)
            theLogger->logCategory(LOGCAT_AIDetail, LOG_WARNING, "%s", retry ? "resubmitting" : "abandoning");
        m_iState = retry ? MOVE_READY : MOVE_DONE;
        break;
    }
    default:
        break;
    }
    return m_iState;
}

bool CAIMoveBuildTrack::HandleUpdate(CPacket* update)
{
    if (!update) return false;
    const int type = update->GetType();
    if (type != UPDATE_TRACK_COMPLETE && type != kUpdateTrackOwnerChanged && type != kUpdateTrackRemoved)
        return false;
    int32_t id = -1;
    if (!ReadPayloadWord(update, 0, id)) return false;
    if (m_iSegment != -1 && id == m_iSegment) m_iState = MOVE_DONE;
    return false;
}

int CAIMoveBuildTrack::compare(const LibObject* other, int mode) const
{
    const auto* move = dynamic_cast<const CAIMoveBuildTrack*>(other);
    if (mode == kAIMoveOrderKind && move)
    {
        const int lo = std::min(m_iFromCity, m_iToCity), hi = std::max(m_iFromCity, m_iToCity);
        const int otherLo = std::min(move->m_iFromCity, move->m_iToCity);
        const int otherHi = std::max(move->m_iFromCity, move->m_iToCity);
        if (lo != otherLo) return lo > otherLo ? 1 : -1;
        if (hi != otherHi) return hi > otherHi ? 1 : -1;
        return 0;
    }
    if (mode == kAIMoveOrderPriority && move && m_iState == MOVE_READY && move->m_iState == MOVE_READY)
    {
        const CCity* from = CityOf(m_iFromCity);
        const CCity* otherFrom = CityOf(move->m_iFromCity);
        if (!from || !otherFrom) return 0;
        // Reaching a new city is worth more than building on from one the company already holds.
        const int player = GetPlayer();
        const bool connected = from->IsConnectedForPlayer(player);
        const bool otherConnected = otherFrom->IsConnectedForPlayer(player);
        if (connected != otherConnected) return connected ? 1 : -1;
    }
    return CAIMove::compare(other, mode);
}

void CAIMoveBuildTrack::SetConstructionRate(int rate, int requester)
{
    int largest = rate;
    bool found = false;
    for (LinkedListNode* node = m_RateRequests.getHead(); node; node = node->next)
    {
        auto* request = static_cast<CAIRateRequest*>(node->object);
        if (request->m_iRequester == requester)
        {
            request->m_iRate = rate;
            found = true;
        }
        else
        {
            largest = std::max(largest, (int)request->m_iRate);
        }
    }
    if (!found) m_RateRequests.append(new CAIRateRequest(rate, requester));

    if (m_iSegment == -1) return;
    const CTrackSegment* segment = GetGame().GetTrackSegmentArray().GetSegment(m_iSegment);
    if (!segment || !segment->IsUnderConstruction() || segment->GetConstructionRate() == largest) return;
    GetApp().GetRequestQueue().SegmentRequest(COMMAND_TRACK_SET_RATE, m_iSegment, largest, GetPlayer());
}

std::string CAIMoveBuildTrack::GetText(char separator) const
{
    const CCity* from = CityOf(m_iFromCity);
    const CCity* to = CityOf(m_iToCity);
    if (!from || !to) return std::string();
    char text[256];
    std::snprintf(text, sizeof text, "%cBldTrk%c%s %s", GetStateChar(m_iState), separator,
                  from->GetAbbreviation().c_str(), to->GetAbbreviation().c_str());
    return text;
}

std::string CAIMoveBuildTrack::GetResourcesText(char separator) const
{
    std::string bonus;
    CGameInterface::FormatMoney(bonus, m_iBonus, true, false);
    return CAIMove::GetResourcesText(separator) + separator + "Bonus=" + bonus;
}

void CAIMoveBuildTrack::dump()
{
    CAIMove::dump();
    const CCity* from = CityOf(m_iFromCity);
    const CCity* to = CityOf(m_iToCity);
    if (theLogger && from && to)
        theLogger->log(LOG_INFO, "\t\tFrom %s(%d) to %s(%d)", from->GetName().c_str(), m_iFromCity,
                       to->GetName().c_str(), m_iToCity);
}

void CAIMoveBuildTrack::write(Packet& packet)
{
    CAIMove::write(packet);
    packet.putWord(m_iFromCity);
    packet.putWord(m_iToCity);
    packet.putLong(m_iSegment);
    packet.putLong(m_iBonus);
}

void CAIMoveBuildTrack::read(Packet& packet, uint32_t version)
{
    CAIMove::read(packet, version);
    m_iFromCity = packet.getWord();
    m_iToCity = packet.getWord();
    m_iSegment = packet.getLong();
    m_iBonus = packet.getLong();
}
