// Keeping the opponents' view of the world current: the pass's work and the updates that build,
// start, change and empty it.
#include "ai/WorldState.h"

#include "ai/CityPair.h"
#include "ai/UpdatePayload.h"
#include "app/shell/VaspApp.h"
#include "engine/ActionQueue.h"
#include "engine/Game.h"
#include "lib/ByteOrder.h"
#include "lib/Logger.h"
#include "lib/MessageIds.h"
#include "lib/PacketQueue.h"
#include "lib/StageGuard.h"
#include "world/RouteTable.h"
#include "world/TrackSegment.h"
#include "world/TrackSegmentArray.h"

namespace
{

// Updates without a name in the message table.
constexpr int kUpdateConvertedToSinglePlayer = 728;
constexpr int kUpdateTrackOwnerChanged = 610;
constexpr int kUpdateTrackRemoved = 611;

// True when the payload held every field read; otherwise the update is logged and dropped.
bool payloadComplete(const PayloadReader& payload, int id)
{
    if (!payload.IsShort()) return true;
    if (theLogger)
        theLogger->log(LOG_ERROR, "CWorldState::ProcessUpdate: update %d has only %d bytes, ignored", id,
                       payload.Size());
    return false;
}

const CTrackSegment* findSegment(int32_t segmentId)
{
    return GetGame().GetTrackSegmentArray().GetSegment(segmentId);
}

} // namespace

bool IsCountedCompany(int player)
{
    return player >= 0 && player < kMaxPlayers && !IsShortlineOwner(player);
}

void CCityState::RemoveTrack(int32_t segmentId, int player)
{
    if (!IsCountedCompany(player)) return;
    --m_aiPresence[player];
    if (m_aiPresence[player] < 0 && theLogger)
        theLogger->log(LOG_ERROR, "CCityState::RemoveTrack(iSeg=%d, iPlayer=%d) leaves count of %d",
                       segmentId, player, m_aiPresence[player]);
    UpdateFreeRoom();
}

void CCityState::ChangeTrackOwner(int oldOwner, int newOwner)
{
    if (IsCountedCompany(newOwner)) ++m_aiPresence[newOwner];
    if (IsCountedCompany(oldOwner)) --m_aiPresence[oldOwner];
    UpdateFreeRoom();
}

void CWorldState::doit()
{
    if (!m_iInitialised) return;
    RunGuardedStage("m_Regions.doit()", [this] { m_Regions.doit(); });
    m_CityPairs.doit();
}

void CWorldState::addTrackAtEnds(int32_t segmentId)
{
    const CTrackSegment* segment = findSegment(segmentId);
    if (!segment) return;
    for (int end = 0; end < 2; ++end)
        if (CCityState* state = GetCityState(segment->GetEndCity(end))) state->AddTrack(segmentId);
}

void CWorldState::initializeAndReport()
{
    Initialize();
    // The engine answers that the opponents are ready and runs the scenario's start-up.
    GetApp().GetRequestQueue().PostSimpleRequest(kRequestScenarioStartup, kPlayerLocal);
}

void CWorldState::ProcessUpdate(CPacket* update)
{
    if (!update) return;
    const int id = update->GetType();
    PayloadReader payload(*update);
    switch (id)
    {
    case UPDATE_AI_INITIALIZE:
        initializeAndReport();
        break;
    case kUpdateConvertedToSinglePlayer:
        if (!m_iInitialised && GetGame().GetEngineState() == ENGINE_RUNNING) initializeAndReport();
        break;
    case UPDATE_SIM_LAUNCHED:
        m_iInitialised = 1;
        break;
    case UPDATE_AI_END_GAME:
        if (!m_iInitialised) break;
        Clear();
        m_iInitialised = 0;
        break;
    case UPDATE_TRACK_CREATED:
    {
        const int32_t segment = payload.Long(0);
        if (!payloadComplete(payload, id)) break;
        if (m_iInitialised && segment != -1) addTrackAtEnds(segment);
        break;
    }
    case UPDATE_TRACK_ROW_PURCHASED:
    {
        const int32_t segment = payload.Long(16);
        if (payloadComplete(payload, id)) addTrackAtEnds(segment);
        break;
    }
    case UPDATE_RESTORE_TRACKSEGMENTS:
    {
        const CTrackSegmentArray& segments = GetGame().GetTrackSegmentArray();
        for (int32_t segment = 0; segment < segments.GetCount(); ++segment)
            addTrackAtEnds(segment);
        break;
    }
    case kUpdateTrackOwnerChanged:
    {
        const int32_t segmentId = payload.Long(0);
        // The segment posts the new owner first.
        const int newOwner = payload.Word(4);
        const int oldOwner = payload.Word(6);
        if (!payloadComplete(payload, id)) break;
        const CTrackSegment* segment = findSegment(segmentId);
        if (!segment) break;
        for (int end = 0; end < 2; ++end)
            if (CCityState* state = GetCityState(segment->GetEndCity(end)))
                state->ChangeTrackOwner(oldOwner, newOwner);
        break;
    }
    case kUpdateTrackRemoved:
    {
        const int32_t segment = payload.Long(0);
        const int cities[2] = {payload.UWord(4), payload.UWord(6)};
        const int owner = payload.Word(8);
        if (!payloadComplete(payload, id)) break;
        for (int city : cities)
            if (CCityState* state = GetCityState(city)) state->RemoveTrack(segment, owner);
        break;
    }
    case UPDATE_CITY_INFLUENCED:
    {
        const int32_t city = payload.Long(0);
        if (!payloadComplete(payload, id)) break;
        if (!m_iInitialised) break;
        if (CCityState* state = GetCityState(city)) state->UpdateFreeRoom();
        break;
    }
    case UPDATE_NEW_CARGO_GENERATOR:
    {
        const int city = payload.UWord(0);
        const int other = payload.UWord(2);
        if (!payloadComplete(payload, id)) break;
        if (m_iInitialised && GetCityState(city) && GetCityState(other)) AddCityPair(city, other);
        break;
    }
    default:
        break;
    }
}
