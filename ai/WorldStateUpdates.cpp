// Keeping the opponents' view of the world current: the pass's work and the updates that build,
// start, change and empty it.
#include "ai/WorldState.h"

#include "ai/CityPair.h"
#include "ai/TrackFillState.h"
#include "ai/TransconState.h"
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

#include <string>

namespace
{

// Updates without a name in the message table.
constexpr int kUpdateConvertedToSinglePlayer = 728;
constexpr int kUpdateTrackOwnerChanged = 610;
constexpr int kUpdateTrackRemoved = 611;
// The auctioned segment's id in the auction updates.
constexpr int kAuctionSegmentOffset = 5;

// True when the payload held every field read; otherwise the update is logged and dropped.
bool payloadComplete(const PayloadReader& payload, int id)
{
    // Tested after the reads, so each case reads all its fields first and may use them only when
    // this returns true.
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

void logStateFailure(const char* format, const char* name)
{
    if (theCrashLogger) theCrashLogger->log(LOG_ERROR, format, name);
}

// Runs each state of the list; one that is done afterwards leaves the list and is deleted. A
// failure is logged with the state's name and thrown on to the pass's own handler.
template <class State> void runAwardStates(LinkedList& states, const char* processing, const char* deleting)
{
    LinkedListNode* node = states.getHead();
    while (node)
    {
        // Taken before the state runs, since the node may be removed below and its link could not
        // be followed afterwards.
        LinkedListNode* next = node->next;
        auto* state = static_cast<State*>(node->object);
        if (state)
        {
            try
            {
                state->doit();
            }
            catch (...)
            {
                logStateFailure(processing, state->getName());
                // Thrown on, so the remaining states of this list, and whatever follows it in
                // doit(), do not run in this pass.
                throw;
            }
            if (state->m_bDone)
            {
                // The name outlives the state for the failure line.
                const std::string name = state->getName();
                try
                {
                    states.removeNode(node);
                    delete state;
                }
                catch (...)
                {
                    logStateFailure(deleting, name.c_str());
                    throw;
                }
            }
        }
        node = next;
    }
}

} // namespace

// Doubles as the bounds check for m_aiPresence: RemoveTrack and ChangeTrackOwner index the array
// only after it. The range is tested first, so IsShortlineOwner sees only ids from 0 to
// kMaxPlayers - 1.
bool IsCountedCompany(int player)
{
    return player >= 0 && player < kMaxPlayers && !IsShortlineOwner(player);
}

// The count is one per segment end, not one per company: with two segments here, removing one
// takes it from 2 to 1 and the company is still present. Track of an uncounted owner changes
// nothing, not even the free room.
void CCityState::RemoveTrack(int32_t segmentId, int player)
{
    if (!IsCountedCompany(player)) return;
    --m_aiPresence[player];
    if (m_aiPresence[player] < 0 && theLogger)
        theLogger->log(LOG_ERROR, "CCityState::RemoveTrack(iSeg=%d, iPlayer=%d) leaves count of %d",
                       segmentId, player, m_aiPresence[player]);
    UpdateFreeRoom();
}

// Each side is tested on its own, so track passing from a shortline to a counted company only adds
// one to the new owner. The free room is worked out once, after both counts have changed.
void CCityState::ChangeTrackOwner(int oldOwner, int newOwner)
{
    if (IsCountedCompany(newOwner)) ++m_aiPresence[newOwner];
    if (IsCountedCompany(oldOwner)) --m_aiPresence[oldOwner];
    UpdateFreeRoom();
}

void CWorldState::doit()
{
    // Set by UPDATE_SIM_LAUNCHED and not by Initialize(), so a view that is built but not yet in
    // play does no pass work.
    if (!m_iInitialised) return;
    RunGuardedStage("m_Regions.doit()", [this] { m_Regions.doit(); });
    runAwardStates<CTransconState>(m_TransconStates, "Exception processing transconstate: %s",
                                   "Exception deleting transconstate: %s");
    runAwardStates<CTrackFillState>(m_TrackFillStates, "Exception processing trackfillstate: %s",
                                    "Exception deleting trackfillstate: %s");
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
    // Finished before the request is posted, so the start-up it asks for does not meet a
    // half-built view; if the build throws, nothing is posted.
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
        // A view already serving a game is kept; only a running engine without one gets a new
        // build. The flag stays 0 until UPDATE_SIM_LAUNCHED.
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
        // Adds to the counts as they stand; nothing is set back to zero first, so a second run
        // over the same segments would count them twice.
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
        // The owners come from the payload but the end cities from the segment, which must
        // therefore still be in the array.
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
        // The end cities come with the update, so the segment is not looked up and may already be
        // gone.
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
        // Both cities need a city state. A pair that exists is not doubled: AddCityPair has it
        // evaluated again on its next pass.
        if (m_iInitialised && GetCityState(city) && GetCityState(other)) AddCityPair(city, other);
        break;
    }
    case UPDATE_AUCTION_START:
    {
        const int32_t segment = payload.Long(kAuctionSegmentOffset);
        // Only transcon states use the segment, so without them the update ends before the lookup
        // and its error line.
        if (!payloadComplete(payload, id) || m_TransconStates.getCount() == 0) break;
        if (!findSegment(segment))
        {
            if (theLogger)
                theLogger->log(
                    LOG_ERROR,
                    "CWorldState::ProcessUpdate: auction of segment %d, which does not exist, ignored",
                    segment);
            break;
        }
        for (LinkedListNode* node = m_TransconStates.getHead(); node; node = node->next)
        {
            auto* state = static_cast<CTransconState*>(node->object);
            // A state can be done and still listed until the next doit() pass deletes it, so it is
            // passed over here.
            if (state && !state->m_bDone) state->ProbeAuction(segment);
        }
        break;
    }
    default:
        break;
    }
}
