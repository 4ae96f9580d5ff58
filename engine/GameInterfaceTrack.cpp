// The query front's track questions: whether a company may build track between two cities, the
// build-track request made from a planned route, and the trains and upgrades that would bring a
// segment into good service.
#include "engine/GameInterface.h"

#include "app/shell/VaspApp.h"
#include "companies/Player.h"
#include "companies/PlayerArray.h"
#include "companies/Scenario.h"
#include "companies/ScenarioRegion.h"
#include "engine/ActionQueue.h"
#include "engine/EngineOptions.h"
#include "engine/Game.h"
#include "engine/GameOptions.h"
#include "engine/TimedEffect.h"
#include "lib/Logger.h"
#include "world/City.h"
#include "world/GhostSegment.h"
#include "world/LocoTable.h"
#include "world/SegmentInfo.h"
#include "world/TrackSegment.h"
#include "world/TrackSegmentArray.h"

#include <algorithm>

namespace
{

// While a war is in effect nobody may start new track.
int warBuildFreezeCount()
{
    return GetGame().GetGameEffectList().GetWarBuildFreezeCount();
}

// Passengers stay home during a Pullman strike.
int pullmanStrikeCount()
{
    return GetGame().GetGameEffectList().GetPullmanStrikeCount();
}

// Both ends matter to GetTrackRecommendation: below 3 it adds trains, above 5 it tries to take
// some away.
bool goodService(int rating)
{
    return rating >= 3 && rating <= 5;
}

bool servedWell(const CSegmentInfo& info)
{
    return goodService(info.m_iPassengerRating) && goodService(info.m_iFreightRating) &&
           info.m_iCongestion < 100;
}

// The -1 for a missing type later keeps GetTrackRecommendation from adding trains to that class.
int16_t typeIndex(const LocoType* type)
{
    return type ? (int16_t)type->m_iIndex : (int16_t)-1;
}

// The player a scenario description is looked up for: none takes the default description.
int descriptionPlayer(uint16_t player)
{
    // The parameter is unsigned, so without this the marker would arrive as player 65535 and not
    // as -1.
    return player == kTrackNoPlayer ? -1 : player;
}

} // namespace

// The tests run in a fixed order and the first refusal is the answer, so moving one changes the
// reason a caller gets. The war freeze, the two cities and their being neighbours are tested
// whatever the flags say. The route is planned last, after the cheaper refusals.
int CGameInterface::CanBuildTrack(int cityA, int cityB, uint16_t player, int flags, int32_t* outCost)
{
    CGame& game = GetGame();
    if ((flags & GETI_FCheckCost) && !(flags & GETI_FCheckRoute))
    {
        LogLine(LOG_WARNING, "CGameInterface::CanBuildTrack GETI_FCheckCost requires GETI_FCheckRoute");
        flags |= GETI_FCheckRoute;
    }
    // Set before the first return, so that a refusal without a planned route leaves 0 and not the
    // caller's old value.
    if (outCost) *outCost = 0;
    const bool hasPlayer = player != kTrackNoPlayer;

    const CScenario* scenario = game.GetScenario();
    if ((flags & GETI_FCheckScenario) && scenario && !scenario->CanBuildNewTrack(descriptionPlayer(player)))
        return TRACK_BUILD_FORBIDDEN;
    if (warBuildFreezeCount() != 0) return TRACK_BUILD_FORBIDDEN;

    CCity* a = cityA >= 0 ? game.GetCity(cityA) : nullptr;
    CCity* b = cityB >= 0 ? game.GetCity(cityB) : nullptr;
    if (!a || !b || cityA == cityB) return TRACK_BUILD_BAD_CITY;

    if (!a->HasNeighbour((uint16_t)cityB)) return TRACK_BUILD_NOT_NEIGHBOURS;
    // A missing company is refused at once only under GETI_FCheckPlayer; without that flag the
    // pointer may stay null down to the cost test, which checks it again.
    CPlayer* company = hasPlayer ? game.GetPlayerArray().GetPlayer(player) : nullptr;
    if (hasPlayer && (flags & GETI_FCheckPlayer))
    {
        if (!company) return TRACK_BUILD_NO_PLAYER;
        if (company->IsInBankruptcy()) return TRACK_BUILD_BANKRUPT;
        if (company->GetSegmentsUnderConstruction() >= kMaxSegmentsUnderConstruction) return TRACK_BUILD_TOO_MANY;
    }

    // The new segment needs a free place at both ends: with a capacity of 4, three segments pass
    // (3 > 3 is false) and four are refused.
    if (flags & GETI_FCheckCityLimit)
        for (const CCity* city : {a, b})
            if (city->CountSegments() > city->GetTrackCapacity() - 1) return TRACK_BUILD_CITY_FULL;

    if (hasPlayer && (flags & GETI_FCheckPlayer))
    {
        // The two cities are not treated alike: the line starts from a, which needs full access,
        // while b need only allow building to it. Swapping the cities can therefore change the
        // answer.
        if (!a->CheckPlayerAccess(player, nullptr, false) || !b->PlayerCanBuildToHere(player))
            return TRACK_BUILD_NO_ACCESS;
        // Both cities must carry the flag to be exempt from the border rule; one alone is not
        // enough.
        if (game.GetGameOptions().StrictNationalBorders && a->GetCountry() != b->GetCountry() &&
            !((a->GetFlags() & CITY_FLAG_EIGHTH_LETTER) && (b->GetFlags() & CITY_FLAG_EIGHTH_LETTER)))
            return TRACK_BUILD_NATIONAL_BORDER;
        if (scenario)
        {
            const CScenarioPlayerDescription& description = scenario->GetPlayerDescription(player);
            if (description.GetCannotEnterAtAllSet().IsSet(a->GetRegion()))
            {
                LogLine(LOG_WARNING, "Somehow we have a source city in a region we aren't supposed to enter.");
                return TRACK_BUILD_NO_ACCESS;
            }
            // A company barred from a region may still build into it, not out of it.
            if (description.GetCannotEnterFullySet().IsSet(a->GetRegion())) return TRACK_BUILD_NO_ACCESS;
            if (description.GetCannotEnterAtAllSet().IsSet(b->GetRegion())) return TRACK_BUILD_NO_ACCESS;
        }
    }

    if (hasPlayer && (flags & GETI_FCheckDuplicate) && a->HasSegmentTo(cityB, player))
        return TRACK_BUILD_DUPLICATE;

    if (!(flags & GETI_FCheckRoute)) return TRACK_BUILD_OK;
    CGhostSegment route;
    route.SetPreferences(1, 0, true, false, false);
    // The planned route is a local object that is dropped on return; nothing is built or posted
    // here.
    if (route.BuildBetweenPoints(a->GetTileX(0), a->GetTileY(0), b->GetTileX(0), b->GetTileY(0), player) != 0)
        return TRACK_BUILD_NO_ROUTE;

    if (flags & GETI_FCheckCost)
    {
        TrackCostTotals totals;
        route.GetTotals(totals);
        // Stored before the money test, so a caller refused with TRACK_BUILD_CANT_AFFORD still
        // learns the price.
        if (outCost) *outCost = totals.rightOfWay;
        // Without a company there is nobody to pay, so asking for the cost with kTrackNoPlayer
        // ends in this refusal.
        if (!company || !company->CanAfford(totals.rightOfWay, ExpenseKind::BuyLand)) return TRACK_BUILD_CANT_AFFORD;
    }
    return TRACK_BUILD_OK;
}

int CGameInterface::BuildTrack(const CGhostSegment& route, int player, const char* railroadName)
{
    return GetApp().GetRequestQueue().BuildTrack(route, player, railroadName);
}

// Works on out alone: it first settles each class's type and trims spare tracks, then repeats
// rounds that compute the figures, relieve congestion and add or remove single trains until
// servedWell agrees or nothing more can be done. There is no result code, so out may come back
// unchanged or only partly improved.
void CGameInterface::GetTrackRecommendation(const CSegmentInfo& in, CSegmentInfo& out, int mode,
                                            const int16_t* preferredTypes)
{
    out = in;
    if (servedWell(out)) return;
    CGame& game = GetGame();
    CTrackSegment* segment = game.GetTrackSegmentArray().GetSegment(in.m_iSegment);
    if (!segment)
    {
        LogLine(LOG_ERROR, "Bogus segment pointer %08x before loop in GetTrackRecommendation",
                (unsigned)in.m_iSegment);
        return;
    }
    const CPlayer* owner = segment->GetOwnerPlayer();
    if (!owner)
    {
        LogLine(LOG_ERROR, "No owner assigned to segment %d", in.m_iSegment);
        return;
    }
    for (int end = 0; end < 2; ++end)
    {
        const CCity* city = segment->GetEndCityObject(end);
        CScenarioRegion* region = city ? game.GetScenarioRegion(city->GetRegion()) : nullptr;
        // A blocked region at either end stops the search while out is still a plain copy of in.
        if (region && !region->IsUpgradeUnblocked()) return;
    }
    if (!segment->CanOperate()) return;

    // The type each class is to run.
    int16_t chosen[kSegmentCargoClasses];
    for (int c = 0; c < kSegmentCargoClasses; ++c)
    {
        chosen[c] = typeIndex(mode == 1 ? game.FindFastestLoco(c) : game.FindBestLoco(c));
        bool given = false;
        // A slot without a type has nothing to keep, so even mode 2 gives it the best type found
        // above.
        if (mode == 2 && in.m_slots[c].m_iType >= 0)
        {
            chosen[c] = in.m_slots[c].m_iType;
            given = true;
        }
        else if (mode != 2 && preferredTypes)
        {
            chosen[c] = preferredTypes[c];
            given = true;
        }
        // Only a type taken from the slot or the caller is tested for phasing out; one that is
        // gives way to the best type, and its slot is reset.
        const LocoType* type = given ? game.GetLocoType(chosen[c]) : nullptr;
        if (type && type->GetIconIndex() == kLocoIconPhasingOut)
        {
            chosen[c] = typeIndex(game.FindBestLoco(c));
            out.m_slots[c] = TrackLocoSlot{};
        }
    }

    // A slot running another type is emptied at once in mode 1, else replaced as trains are added.
    bool replace[kSegmentCargoClasses] = {};
    for (int c = 0; c < kSegmentCargoClasses; ++c)
    {
        // Read from in, because the slot in out may already have been reset above.
        const int16_t current = in.m_slots[c].m_iType;
        if (current == chosen[c] || current == -1) continue;
        if (mode == 1)
        {
            out.m_slots[c] = TrackLocoSlot{};
            continue;
        }
        const LocoType* type = game.GetLocoType(current);
        if (!type || type->m_iFirstYear >= 99999) return;
        // The old trains stay in out for now and go when the first new one is added, so a class
        // that already does well keeps them.
        replace[c] = true;
        if (c + 1 < kSegmentCargoClasses) out.m_slots[c + 1] = TrackLocoSlot{};
    }

    // Fewer tracks while the line would still run below 60 percent.
    const int32_t* capacity = game.GetEngineOptions().nExtraTracks;
    const int current = std::min(out.m_iTrackCount, kExtraTrackCount);
    // The congestion is scaled by the ratio of the two capacities, and the smallest count that
    // stays below 60 wins. With capacities of 100 for one track and 180 for two, a congestion of
    // 30 becomes 54 and one track is enough; 40 becomes 72 and both stay.
    if (current > 1 && out.m_iCongestion < 100 && !owner->IsOperationHalted())
        for (int k = 1; k < current; ++k)
            if (capacity[k - 1] > 0 &&
                (int64_t)out.m_iCongestion * capacity[current - 1] / capacity[k - 1] < 60)
            {
                out.m_iTrackCount = k;
                break;
            }

    const int newest = GetNewestSignalType(0);
    if (mode == 1) out.m_iSignalType = newest;

    bool emptied[kSegmentCargoClasses] = {};
    // The limit guarantees an end even if adding and removing trains should keep alternating.
    for (int round = 0; round < 3000; ++round)
    {
        // Must come first in the round: the ratings and the congestion tested below have to
        // reflect the changes of the round before.
        segment->ComputeUpgradeCosts(out);
        int32_t running[kSegmentCargoClasses] = {};
        // The track count can be 0 here, hence the clamp to at least 1; the call fills running
        // with the trains of each class.
        segment->ComputeCargoValues(out.m_iSignalType, std::clamp(out.m_iTrackCount, 1, kSegmentMaxTracks),
                                    out.m_slots, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                    nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                                    nullptr, nullptr, nullptr, nullptr, running);
        if (servedWell(out)) return;
        if (out.m_iCongestion >= 100)
        {
            // Congestion is dealt with before trains, one step at a time: better signals first,
            // then another track. Each step starts a new round so that its effect is measured
            // before the next.
            if (out.m_iSignalType < newest)
            {
                ++out.m_iSignalType;
                continue;
            }
            // Mode 2 only gives a line without tracks its first one; the other modes add tracks up
            // to a count of 4.
            if (mode != 2 ? out.m_iTrackCount <= 3 : out.m_iTrackCount == 0)
            {
                ++out.m_iTrackCount;
                continue;
            }
        }
        // Reached with 100 or more only when signals and tracks are exhausted; from 100 to 149 the
        // trains may still be adjusted.
        if (out.m_iCongestion >= 150) return;

        bool changed = false, last = false;
        for (int c = 0; c < kSegmentCargoClasses; ++c)
        {
            // During the strike passenger trains are neither added nor removed. A poor passenger
            // rating then cannot keep the loop going, as it sets no change.
            if (c == 0 && pullmanStrikeCount() != 0)
            {
                running[0] = 0;
                continue;
            }
            TrackLocoSlot& slot = out.m_slots[c];
            const int rating = c == 0 ? out.m_iPassengerRating : out.m_iFreightRating;
            bool added = false;
            // A class with no running train gets one even if its rating looks good.
            if ((rating < 3 || running[c] == 0) && chosen[c] >= 0)
            {
                // Done once per class: a slot with 4 old trains drops to 0 and then holds 1 of the
                // new type, and later rounds count on from there.
                if (replace[c] && !emptied[c])
                {
                    slot.m_iCount = 0;
                    emptied[c] = true;
                }
                slot.m_iType = chosen[c];
                ++slot.m_iCount;
                added = changed = true;
                if (out.m_iFreightMoved <= 0 || out.m_iPassengersMoved <= 0) last = true;
            }
            // A train added in this round is not taken back at once, and a class with a single
            // running train keeps it.
            if (rating > 5 && !added && running[c] > 1)
            {
                // One train normally remains in the slot; a class whose type is being replaced may
                // go down to 0.
                if (slot.m_iCount >= 2 || (replace[c] && slot.m_iType != -1 && slot.m_iCount >= 1))
                {
                    --slot.m_iCount;
                    changed = true;
                    // Taking a train away changes the figures, so it cancels the stop an earlier
                    // class asked for and allows one more round.
                    last = false;
                }
            }
        }
        // Without a change the next round would compute the same figures again; the last state
        // stays in out as the answer.
        if (!changed || last) break;
    }
}
