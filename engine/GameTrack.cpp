// The game object's abandonment of track: a company gives up a segment, is paid half of what the
// land cost it, and every segment of its own that thereby loses its last link to its network goes
// with it, one city at a time.
#include "engine/Game.h"

#include "companies/Player.h"
#include "companies/PlayerArray.h"
#include "lib/Logger.h"
#include "world/City.h"
#include "world/TrackSegment.h"

#include <vector>

namespace
{

const char* endCityName(const CTrackSegment& segment, int end)
{
    const CCity* city = segment.GetEndCityObject(end);
    return city ? city->GetName().c_str() : "<?}";
}

} // namespace

void CGame::AbandonTrack(int32_t segmentId, int player)
{
    CTrackSegment* segment = m_trackSegments.GetSegment(segmentId);
    if (!segment)
    {
        if (theLogger)
            theLogger->log(LOG_ERROR,
                           "Engine_DoCmd_AbandonTrack found that track %d is no longer a valid segment",
                           segmentId);
        return;
    }
    if (segment->GetOwner() != player)
    {
        if (theLogger)
            theLogger->log(
                LOG_ERROR,
                "Engine_DoCmd_AbandonTrack found that track %d (%s - %s) is owned by player %d, not %d",
                segmentId, endCityName(*segment, 0), endCityName(*segment, 1), segment->GetOwner(), player);
        return;
    }
    const int64_t spent = segment->GetMoneySpent();
    RemovePlayerSegment(segmentId, true);
    if (CPlayer* owner = m_pPlayerArray->GetPlayer(player))
        owner->AddIncome(spent / 2, IncomeKind::SellTrack);
}

void CGame::CheckForUnanchoredTracks(int player, int cityId)
{
    const CCity* city = GetCity(cityId);
    if (!city) return;
    // Abandoning one segment may abandon others at this city in turn and unlink them from its
    // list: the walk takes the ids first and asks again for each before it acts.
    std::vector<int32_t> owned;
    for (const CTrackSegment* s = city->GetFirstSegment(); s; s = s->GetNextAtCity(cityId))
        if (s->GetOwner() == player) owned.push_back(s->GetId());
    for (int32_t id : owned)
    {
        const CTrackSegment* segment = m_trackSegments.GetSegment(id);
        if (!segment || segment->GetOwner() != player || segment->IsAnchored()) continue;
        if (theLogger)
            theLogger->log(LOG_INFO, "CGame::CheckForUnanchoredTracks(%d,%d) found track %d to abandon.",
                           player, cityId, id);
        AbandonTrack(id, player);
    }
}

void CGame::RemovePlayerSegment(int32_t segmentId, bool mayEnd)
{
    CTrackSegment* segment = m_trackSegments.GetSegment(segmentId);
    if (!segment) return;
    const int owner = segment->GetOwner();
    const int firstCity = segment->GetEndCity(0);
    const int secondCity = segment->GetEndCity(1);
    // The owner lets go first: the anchoring of its other track no longer counts this one.
    if (CPlayer* player = segment->GetOwnerPlayer()) player->RemoveSegment(segment, mayEnd);
    m_trackSegments.DeleteSegment(segmentId);
    CheckForUnanchoredTracks(owner, firstCity);
    CheckForUnanchoredTracks(owner, secondCity);
}
