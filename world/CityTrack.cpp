// A city's track: the list of the segments that end here, each company's count and presence, the
// access level as companies come and go, who may build from and to the city, and the rate the
// companies present make.
//
// The list is threaded through the segments (each keeps one link per end). A segment whose two
// ends are this city is listed and counted once: linking it twice would close the list on itself.
#include "world/City.h"

#include "app/shell/VaspApp.h"
#include "companies/Player.h"
#include "companies/PlayerArray.h"
#include "companies/Scenario.h"
#include "companies/ScenarioRegion.h"
#include "engine/Game.h"
#include "engine/TimedEffect.h"
#include "engine/UpdateBroadcaster.h"
#include "lib/Logger.h"
#include "lib/MessageIds.h"
#include "lib/StringTable.h"
#include "world/RouteTable.h"
#include "world/TrackSegment.h"
#include "world/TrackSegmentArray.h"

#include <algorithm>
#include <string>

namespace
{

// The player value that stands for nobody in particular; it may build anywhere.
constexpr int kAnyPlayer = 0xFFFF;
// Both cargo classes of a routing update.
constexpr int kBothClasses = 3;

// Keeps a city's segment list, its segment counts per company slot and its access level in step,
// and answers questions from them. AddSegment, RemoveSegment and ChangeTrackOwner do the
// bookkeeping; an owner outside the slots has its segments listed but not counted. Most queries
// walk the list through GetFirstSegment and GetNextAtCity, while plain presence is read from
// headquarters and counts. The two permission checks weigh these against the scenario, effects and
// capacity. UpdateRateState derives the rate from the companies operating here; nothing else in
// this code calls it, so a change of track does not by itself refresh the rate.
bool isSlot(int player)
{
    return player >= 0 && player < kPlayerSlotCount;
}

CPlayer* playerAt(int player)
{
    return player >= 0 ? GetGame().GetPlayerArray().GetPlayer(player) : nullptr;
}

// Negative values are turned away first so that they cannot equal the game's shortline index. That
// index is compared before the player is looked up, so it counts even without a player object.
bool isShortline(int player)
{
    if (player < 0) return false;
    if (player == GetGame().m_iShortlinePlayer) return true;
    const CPlayer* p = playerAt(player);
    return p && p->IsShortline();
}

bool hasTrains(const CTrackSegment* segment)
{
    return segment->HasTrains(0) || segment->HasTrains(1);
}

// A company may enter a city of a region whose scenario record gives access to the country of its
// headquarters.
bool regionAdmits(int region, const CPlayer& player)
{
    const CScenarioRegion* record = GetGame().GetScenarioRegion(region);
    return record && record->GetAccessCountry() != kNoScenarioCountry &&
           record->GetAccessCountry() == player.GetHQCountry();
}

// The company's flag that lets it into any city is set by nothing yet.
bool mayEnterAnyCity(const CPlayer&)
{
    return false;
}

} // namespace

// Follows the raw link of this city's end and does not pass over unregistered segments. Unlinking
// depends on that, since it must find the true predecessor. The segment has to end at this city.
CTrackSegment* CCity::nextInList(const CTrackSegment* segment) const
{
    return segment->m_apNextAtCity[segment->GetEndIndex(m_iId)];
}

bool CCity::isListed(const CTrackSegment* segment) const
{
    for (const CTrackSegment* s = m_pFirstSegment; s; s = nextInList(s))
        if (s == segment) return true;
    return false;
}

bool CCity::isEndClosedHere(const CTrackSegment* segment) const
{
    return segment->IsEndClosed(segment->GetEndIndex(m_iId));
}

// Links the segment and counts it for its owner. Only the owner's first segment here goes on to
// the region count and the access level. A null or already listed segment changes nothing.
void CCity::AddSegment(CTrackSegment* segment)
{
    if (!segment || isListed(segment)) return;
    // The old head has to be stored in the segment before the head is replaced, or the rest of the
    // list would be lost.
    segment->SetNextAtCity(m_iId, m_pFirstSegment);
    m_pFirstSegment = segment;

    const int owner = segment->GetOwner();
    if (!isSlot(owner)) return;
    // Read before the increment, which would hide the step from 0 to 1.
    const bool firstTrack = m_segmentCounts[owner] == 0;
    ++m_segmentCounts[owner];
    if (!firstTrack) return;

    if (CPlayer* player = playerAt(owner)) player->ChangeCitiesInRegion(m_iRegion, 1);
    if (GetEffectOwner() == owner && HasEffect(kCityEffectSpecialRight))
    {
        // The special right is used up by the owner's first track: the effect goes and the access
        // level is raised in exchange.
        RemoveEffect(kCityEffectSpecialRight);
        if (!IncreaseAccess() && theLogger)
            theLogger->logCategory(
                LOGCAT_CityAccessRights, LOG_ERROR,
                "Cache segment tried to increase access in a city for a special right and failed");
    }
    else if (isShortline(owner) && m_iAccessLevel < CountPlayersPresent())
    {
        if (!IncreaseAccess() && theLogger)
            theLogger->logCategory(
                LOGCAT_CityAccessRights, LOG_ERROR,
                "Cache segment tried to increase access in a city for a shortline and failed");
    }
    // Counted after the owner's segment has been added. If neither branch above raised the level
    // enough, it is set directly, so it does not end below the number present: with level 2 and 3
    // companies present it becomes 3.
    const int present = CountPlayersPresent();
    if (m_iAccessLevel < present)
    {
        m_iAccessLevel = present;
        if (theLogger)
            theLogger->logCategory(LOGCAT_CityAccessRights, LOG_WARNING,
                                   "Track forced increase in access to %d at %s.", present,
                                   m_strName.c_str());
    }
}

// Settles the count and access level first, then unlinks. A segment that is not listed here is
// ignored, so a repeated call does not count down twice.
void CCity::RemoveSegment(CTrackSegment* segment)
{
    if (!segment || !isListed(segment)) return;
    const int owner = segment->GetOwner();
    if (isSlot(owner) && m_segmentCounts[owner] > 0)
    {
        --m_segmentCounts[owner];
        // The conditions run in order, so DecreaseAccess is called only when the owner's last
        // segment goes, it has no headquarters here and the level is above the base. With base 2,
        // level 3 is lowered and level 2 is left alone. The log is written only if the decrease
        // fails.
        if (m_segmentCounts[owner] == 0 && !IsHQOf(owner) && m_iAccessLevel > GetBaseAccessLevel() &&
            !DecreaseAccess() && theLogger)
            theLogger->logCategory(
                LOGCAT_CityAccessRights, LOG_ERROR,
                "Delete segment tried to decrease access in a city where an extraneos access "
                "point existed and failed.");
    }

    if (m_pFirstSegment == segment)
    {
        m_pFirstSegment = nextInList(segment);
    }
    else
    {
        // The list is linked one way, so the predecessor has to be searched for from the head.
        for (CTrackSegment* s = m_pFirstSegment; s; s = nextInList(s))
            if (nextInList(s) == segment)
            {
                s->SetNextAtCity(m_iId, nextInList(segment));
                break;
            }
    }
    // Done last, because both branches above still read this link to close the gap. It leaves no
    // stale link behind.
    segment->SetNextAtCity(m_iId, nullptr);
}

// Moves one segment from the old company's count to the new one's and follows up the changes in
// presence. The list and the segment's own owner are not changed here.
void CCity::ChangeTrackOwner(int32_t segmentId, int oldOwner, int newOwner)
{
    if (theLogger)
        theLogger->logCategory(LOGCAT_CityAccessRights, LOG_INFO,
                               "CCity::ChangeTrackOwner(%d,%d,%d) city %s old=%d new=%d", segmentId, oldOwner,
                               newOwner, m_strShortName.c_str(), GetSegmentCount(oldOwner),
                               GetSegmentCount(newOwner));
    if (!isSlot(oldOwner) || !isSlot(newOwner))
    {
        LogLine(LOG_ERROR, "CCity::ChangeTrackOwner(%d,%d,%d) at %s: no such company", segmentId, oldOwner,
                newOwner, m_strShortName.c_str());
        return;
    }
    CGame& game = GetGame();
    // The new owner's presence is taken before the counts move and the old owner's after, so that
    // gaining and losing presence can be told apart. If the old owner goes from 1 to 0 and the new
    // one from 0 to 1, both blocks below run, but the number of companies stays the same and
    // neither touches the access level.
    const bool newWasPresent = IsHQOf(newOwner) || m_segmentCounts[newOwner] > 0;
    if (m_segmentCounts[oldOwner] > 0) --m_segmentCounts[oldOwner];
    ++m_segmentCounts[newOwner];
    const bool oldStillPresent = IsHQOf(oldOwner) || m_segmentCounts[oldOwner] > 0;

    if (!newWasPresent)
    {
        if (theLogger)
            theLogger->logCategory(LOGCAT_CityAccessRights, LOG_INFO, "   Player %d gained presence",
                                   newOwner);
        game.GetRouteTable().Update(m_iId, newOwner, kBothClasses);
        if (CPlayer* player = playerAt(newOwner)) player->ChangeCitiesInRegion(m_iRegion, 1);
        // Another place is needed only if the old owner stays as well and the companies now
        // outnumber the level.
        if (oldStillPresent && CountPlayersPresent() > m_iAccessLevel && !IncreaseAccess() && theLogger)
            theLogger->logCategory(
                LOGCAT_CityAccessRights, LOG_ERROR,
                "CCity::ChangeTrackOwner tried to increase access when a new player gained "
                "pressence but the max was already reached.");
    }
    if (!oldStillPresent)
    {
        if (theLogger)
            theLogger->logCategory(LOGCAT_CityAccessRights, LOG_INFO, "   Player %d lost presence", oldOwner);
        game.GetRouteTable().ClearRow(m_iId, oldOwner);
        if (CPlayer* player = playerAt(oldOwner)) player->ChangeCitiesInRegion(m_iRegion, -1);
        // The place is given up only if the new owner was here already; otherwise the newcomer
        // takes it over. The base level is clamped to the permitted range before the comparison.
        if (newWasPresent &&
            m_iAccessLevel > std::clamp(GetBaseAccessLevel(), kCityAccessMin, kCityAccessMax) &&
            !DecreaseAccess() && theLogger)
            theLogger->logCategory(
                LOGCAT_CityAccessRights, LOG_ERROR,
                "CCity::ChangeTrackOwner tried to decrease access when an existing player lost "
                "presence but failed.");
    }

    const CTrackSegment* changed = game.GetTrackSegmentArray().GetSegment(segmentId);
    // Without the segment only the end flags are left alone; counts, routes and access have
    // already been updated.
    if (!changed) return;
    // Decides whether the new owner's closed ends here may be opened: by a headquarters, by the
    // changed segment being complete with this city as its end 0, or by another complete segment
    // of the owner. That last search needs a count of at least 2, since a count of 1 is the
    // changed segment itself.
    bool open = (changed->IsComplete() && changed->GetEndIndex(m_iId) == 0) || IsHQOf(newOwner);
    if (!open && m_segmentCounts[newOwner] >= 2)
        for (const CTrackSegment* s = GetFirstSegment(); s && !open; s = s->GetNextAtCity(m_iId))
            open = s != changed && s->GetOwner() == newOwner && s->IsComplete();
    if (open) ClearPlayerEndFlags(newOwner);
}

// Skips unregistered segments at the head, so walks for queries start here and not at
// m_pFirstSegment.
CTrackSegment* CCity::GetFirstSegment() const
{
    CTrackSegment* s = m_pFirstSegment;
    while (s && s->IsUnregistered())
        s = nextInList(s);
    return s;
}

// Counts the segments of all owners, including those outside the company slots, so it can exceed
// the sum of m_segmentCounts.
int CCity::CountSegments() const
{
    int n = 0;
    for (const CTrackSegment* s = GetFirstSegment(); s; s = s->GetNextAtCity(m_iId))
        ++n;
    return n;
}

// Passing kNoCity as owner means any owner. With several matches the first in the list wins, and
// AddSegment puts new segments at the head.
CTrackSegment* CCity::FindSegmentTo(int otherCity, int owner) const
{
    for (CTrackSegment* s = GetFirstSegment(); s; s = s->GetNextAtCity(m_iId))
        if (s->GetOtherEnd(m_iId) == otherCity && (owner == kNoCity || s->GetOwner() == owner)) return s;
    return nullptr;
}

// Without "all", only a complete segment with trains qualifies. The excluded id is skipped in both
// modes, and -1 means none was found.
int32_t CCity::FindSegmentIndexTo(int otherCity, int32_t excludedSegment, bool all) const
{
    for (const CTrackSegment* s = GetFirstSegment(); s; s = s->GetNextAtCity(m_iId))
    {
        if (s->GetOtherEnd(m_iId) != otherCity || s->GetId() == excludedSegment) continue;
        if (all || (s->IsComplete() && hasTrains(s))) return s->GetId();
    }
    return -1;
}

bool CCity::HasSegmentTo(int otherCity, int owner) const
{
    return FindSegmentTo(otherCity, owner) != nullptr;
}

// A headquarters counts as presence in both modes. The excluded segment matters only with
// operatingOnly; the plain mode reads the count and ignores it.
bool CCity::HasPlayerPresence(int player, bool operatingOnly, int32_t excludedSegment) const
{
    if (IsHQOf(player)) return true;
    if (!operatingOnly) return GetSegmentCount(player) > 0;
    for (const CTrackSegment* s = GetFirstSegment(); s; s = s->GetNextAtCity(m_iId))
        if (s->GetOwner() == player && s->IsComplete() && s->GetId() != excludedSegment) return true;
    return false;
}

// An unfinished segment is enough if its end at this city is not closed. CheckPlayerAccess asks
// this of the far city to judge whether a survey gives a foothold.
bool CCity::IsConnectedForPlayer(int player) const
{
    if (IsHQOf(player) || isShortline(player)) return true;
    for (const CTrackSegment* s = GetFirstSegment(); s; s = s->GetNextAtCity(m_iId))
        if (s->GetOwner() == player && (s->IsComplete() || !isEndClosedHere(s))) return true;
    return false;
}

// With "all", any counted segment makes a company present; without it, the company needs a
// complete segment that has trains and can operate. Headquarters count either way. The flags may
// be null; otherwise they need room for kPlayerSlotCount values.
int CCity::GetPlayersPresent(bool* flags, bool all) const
{
    bool present[kPlayerSlotCount] = {};
    for (int p = 0; p < kPlayerSlotCount; ++p)
        present[p] = m_bHQ[p] != 0 || (all && m_segmentCounts[p] > 0);
    if (!all)
        for (const CTrackSegment* s = GetFirstSegment(); s; s = s->GetNextAtCity(m_iId))
        {
            const int owner = s->GetOwner();
            if (!isSlot(owner) || present[owner] || !s->IsComplete() || !hasTrains(s) || !s->CanOperate())
                continue;
            const CPlayer* player = playerAt(owner);
            // An owner without a player object counts as present, since nothing says its operation
            // is halted.
            if (!player || !player->IsOperationHalted()) present[owner] = true;
        }
    int n = 0;
    for (int p = 0; p < kPlayerSlotCount; ++p)
    {
        if (present[p]) ++n;
        if (flags) flags[p] = present[p];
    }
    return n;
}

bool CCity::HasNeighbourWithPlayer(int player, bool operatingOnly) const
{
    for (uint16_t id : m_neighbours)
    {
        const CCity* neighbour = id == kNoCity ? nullptr : GetGame().GetCity(id);
        if (!neighbour) continue;
        if (neighbour->IsHQOf(player)) return true;
        if (!operatingOnly)
        {
            if (neighbour->GetSegmentCount(player) > 0) return true;
            continue;
        }
        for (const CTrackSegment* s = neighbour->GetFirstSegment(); s; s = s->GetNextAtCity(neighbour->m_iId))
            if (s->GetOwner() == player && s->IsComplete() && s->GetId() != -1) return true;
    }
    return false;
}

void CCity::ClearPlayerEndFlags(int player)
{
    for (CTrackSegment* s = GetFirstSegment(); s; s = s->GetNextAtCity(m_iId))
        if (s->GetOwner() == player && isEndClosedHere(s)) s->ClearEndFlag(m_iId);
}

// Notes the contact on this company's side only. An owner with several complete segments here is
// passed on once for each of them.
void CCity::MeetOtherCompanies(int player)
{
    CPlayer* company = playerAt(player);
    if (!company || isShortline(player)) return;
    for (const CTrackSegment* s = GetFirstSegment(); s; s = s->GetNextAtCity(m_iId))
        if (s->IsComplete() && s->GetOwner() != player) company->NoteFirstContact(s->GetOwner(), m_iId, true);
}

bool CCity::shortlineMayBuildHere(int shortline) const
{
    // The year from which shortlines may appear in the region.
    if (GetGame().GetYear() < GetGame().GetScenarioRegionValue(m_iRegion)) return false;
    // A shortline may build only where it has neither a headquarters nor track yet.
    return !IsHQOf(shortline) && GetSegmentCount(shortline) == 0;
}

// Decides whether a company may build from this city. The tests run in a fixed order and the first
// to fail supplies the refusal text, so moving one changes which reason is given. The refusal
// pointer may be null.
bool CCity::CheckPlayerAccess(int player, std::string* refusal, bool shortlineOverride) const
{
    auto refuse = [refusal](int id)
    {
        if (refusal) *refusal = theStringTable.GetString(id);
        return false;
    };
    CScenario* scenario = GetGame().GetScenario();
    // Comes before the exemption for nobody in particular, so a scenario that forbids new track
    // stops those values too.
    if (scenario && !scenario->CanBuildNewTrack(player)) return refuse(SID_CityCantBuildScenario);
    if (player == kAnyPlayer || player == -1) return true;
    if (isShortline(player))
    {
        if (shortlineOverride || shortlineMayBuildHere(player)) return true;
        if (refusal) refusal->clear();
        return false;
    }

    CPlayer* company = playerAt(player);
    if (!company)
    {
        if (refusal) *refusal = "Internal error - cannot find player pointer.";
        return false;
    }
    // Counts the company's segments that give it a foothold. A company without a headquarters
    // whose one segment is under construction from an unconnected city, with its end here still
    // closed, has 0 and is refused.
    int usable = 0;
    for (const CTrackSegment* s = GetFirstSegment(); s; s = s->GetNextAtCity(m_iId))
    {
        if (s->GetOwner() != player) continue;
        const CCity* far = GetGame().GetCity(s->GetOtherEnd(m_iId));
        if (!far) continue;
        // A survey from an unconnected city that has not reached here yet gives no foothold.
        if (!far->IsConnectedForPlayer(player) && isEndClosedHere(s) && s->IsUnderConstruction()) continue;
        ++usable;
    }
    if (usable == 0 && !IsHQOf(player)) return refuse(SID_CityCantBuildPresence);

    if (scenario)
    {
        const CScenarioPlayerDescription& description = scenario->GetPlayerDescription(player);
        if (description.GetCannotEnterAtAllSet().IsSet(m_iRegion))
            return refuse(SID_CityCantBuildScenarioRegion);
        if (description.GetCannotEnterFullySet().IsSet(m_iRegion))
            return refuse(SID_CityCantBuildScenarioRegionFully);
    }
    if (!company->HasCountryAccess((uint16_t)m_iCountry)) return refuse(SID_CityCantBuildCountry);
    if (company->IsInBankruptcy()) return refuse(SID_CityCantBuildBankrupt);
    // The limit itself already refuses: a company with kMaxSegmentsUnderConstruction segments in
    // progress cannot start another.
    if (company->GetSegmentsUnderConstruction() >= kMaxSegmentsUnderConstruction)
    {
        if (refusal)
            *refusal = FillPlaceholders(theStringTable.GetString(SID_CityCantBuildConstructionCount),
                                        {{"COUNT", std::to_string(kMaxSegmentsUnderConstruction)}});
        return false;
    }
    if (CountSegments() >= m_iTrackCapacity) return refuse(SID_CityCantBuildNoSpace);
    return true;
}

// Decides whether a company may bring track into this city, which unlike CheckPlayerAccess needs
// no foothold here. Shortlines follow their own rule and skip the access level and the capacity.
bool CCity::PlayerCanBuildToHere(int player) const
{
    if (player == -1 || player == kAnyPlayer) return true;
    if (isShortline(player)) return shortlineMayBuildHere(player);
    const CPlayer* company = playerAt(player);
    if (!company) return false;
    const int present = CountPlayersPresent();
    // Only reports a level below the number of companies present; the decision goes on with the
    // same values.
    if (m_iAccessLevel < present)
        LogLine(LOG_ERROR, "CCity::PlayerCanBuildToHere (nID=%d) in %s allowed=%d max=%d", player,
                m_strShortName.c_str(), m_iAccessLevel, present);
    // The access level holds back newcomers only. With level 2 and 2 companies present, a third is
    // refused unless it holds the city's access effect or the region admits it, while a company
    // already here passes.
    if (!HasPlayerPresence(player, false, -1) && present >= m_iAccessLevel && GetEffectOwner() != player &&
        !mayEnterAnyCity(*company) && !regionAdmits(m_iRegion, *company))
        return false;
    return CountSegments() < m_iTrackCapacity;
}

// Looks only at companies that operate here or have their headquarters here. None gives the normal
// rate, a single one the monopoly rate unless it is a shortline, and two or more are judged by
// their relations.
void CCity::UpdateRateState()
{
    bool present[kPlayerSlotCount] = {};
    const int n = GetPlayersPresent(present, false);
    int32_t rate = kCityRateNormal;
    if (n == 1)
    {
        for (int p = 0; p < kPlayerSlotCount; ++p)
            if (present[p]) rate = isShortline(p) ? kCityRateNormal : kCityRateMonopoly;
    }
    else if (n >= 2)
    {
        // Agreement is assumed until one pair breaks it. Three companies with relations 2, 2 and 1
        // get the normal rate, 2, 2 and 2 the monopoly rate, and a single 0 the war rate.
        bool agreement = true, war = false;
        for (int i = 0; i < kPlayerSlotCount; ++i)
        {
            if (!present[i]) continue;
            if (isShortline(i))
            {
                // The shortline's track keeps the peace only where it carries an agreement with
                // every other company here.
                for (const CTrackSegment* s = GetFirstSegment(); s; s = s->GetNextAtCity(m_iId))
                    for (int j = 0; s->GetOwner() == i && j < kPlayerSlotCount; ++j)
                        if (j != i && present[j] && !s->HasEffect(j)) agreement = false;
                continue;
            }
            const CPlayer* company = playerAt(i);
            // Starts after i because the relation is mutual, so each pair is looked at once.
            // Shortlines are skipped here, as their own turn in the outer loop covers them.
            for (int j = i + 1; j < kPlayerSlotCount; ++j)
            {
                if (!present[j] || isShortline(j)) continue;
                // A missing player object is treated as relation 1, which rules out agreement
                // without causing war.
                const int32_t relation = company ? company->GetMutualRelation(j) : 1;
                switch (relation)
                {
                case 0:
                    war = true;
                    agreement = false;
                    break;
                case 1:
                    agreement = false;
                    break;
                case 2:
                    break;
                default:
                    // An unexpected value is logged and leaves both flags as they were.
                    LogLine(LOG_ERROR, "player->GetDiplomaticState(%d) returned invalid value %d", j,
                            relation);
                }
            }
        }
        // War comes first, so one hostile pair outweighs agreements among the others.
        rate = war ? kCityRateWar : agreement ? kCityRateMonopoly : kCityRateNormal;
    }
    // Stops when the rate is unchanged, so an update is posted only for a real change.
    if (rate == m_iRateState) return;
    m_iRateState = rate;
    GetApp().GetUpdateBroadcaster().PostValueUpdate(UPDATE_CITY_CHANGED, m_iId, kPlayerLocal, 0);
}

bool CCity::AddEffect(CTimedEffect* effect)
{
    if (!effect) return false;
    // The list is created with the first effect, so the other effect methods must allow for a city
    // without one.
    if (!m_pEffects) m_pEffects = new CCityEffectList(m_iId);
    return m_pEffects->AddEffect(effect);
}

// Without a list nobody holds the access effect, and kNoEffectOwner is returned.
uint16_t CCity::GetEffectOwner() const
{
    return m_pEffects ? m_pEffects->GetAccessHolder() : kNoEffectOwner;
}

bool CCity::HasEffect(int kind) const
{
    return m_pEffects && m_pEffects->FindEffectByTag(kind);
}

void CCity::RemoveEffect(int kind)
{
    if (m_pEffects) m_pEffects->RemoveEffect(m_pEffects->FindEffectByTag(kind), true);
}
