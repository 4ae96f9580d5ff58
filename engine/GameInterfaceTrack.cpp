// The query front's track questions: whether a company may build track between two cities, and the
// build-track request made from a planned route.
#include "engine/GameInterface.h"

#include "app/shell/VaspApp.h"
#include "companies/Player.h"
#include "companies/PlayerArray.h"
#include "companies/Scenario.h"
#include "engine/ActionQueue.h"
#include "engine/Game.h"
#include "engine/GameOptions.h"
#include "lib/Logger.h"
#include "platform/MessageBox.h"
#include "world/City.h"
#include "world/GhostSegment.h"
#include "world/PathCellBuffer.h"
#include "world/TrackAtom.h"

namespace
{

// While a war is in effect nobody may start new track. Wars are timed effects of the game-wide
// effect list, which the game does not keep yet: none is ever in effect.
int warBuildFreezeCount()
{
    return 0;
}

// The player a scenario description is looked up for: none takes the default description.
int descriptionPlayer(uint16_t player)
{
    return player == kTrackNoPlayer ? -1 : player;
}

} // namespace

int CGameInterface::CanBuildTrack(int cityA, int cityB, uint16_t player, int flags, int32_t* outCost)
{
    CGame& game = GetGame();
    if ((flags & GETI_FCheckCost) && !(flags & GETI_FCheckRoute))
    {
        LogLine(LOG_WARNING, "CGameInterface::CanBuildTrack GETI_FCheckCost requires GETI_FCheckRoute");
        flags |= GETI_FCheckRoute;
    }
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
    CPlayer* company = hasPlayer ? game.GetPlayerArray().GetPlayer(player) : nullptr;
    if (hasPlayer && (flags & GETI_FCheckPlayer))
    {
        if (!company) return TRACK_BUILD_NO_PLAYER;
        if (company->IsInBankruptcy()) return TRACK_BUILD_BANKRUPT;
        if (company->GetSegmentsUnderConstruction() >= kMaxSegmentsUnderConstruction) return TRACK_BUILD_TOO_MANY;
    }

    if (flags & GETI_FCheckCityLimit)
        for (const CCity* city : {a, b})
            if (city->CountSegments() > city->GetTrackCapacity() - 1) return TRACK_BUILD_CITY_FULL;

    if (hasPlayer && (flags & GETI_FCheckPlayer))
    {
        if (!a->CheckPlayerAccess(player, nullptr, false) || !b->PlayerCanBuildToHere(player))
            return TRACK_BUILD_NO_ACCESS;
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
    if (route.BuildBetweenPoints(a->GetTileX(0), a->GetTileY(0), b->GetTileX(0), b->GetTileY(0), player) != 0)
        return TRACK_BUILD_NO_ROUTE;

    if (flags & GETI_FCheckCost)
    {
        TrackCostTotals totals;
        route.GetTotals(totals);
        if (outCost) *outCost = totals.rightOfWay;
        if (!company || !company->CanAfford(totals.rightOfWay, ExpenseKind::BuyLand)) return TRACK_BUILD_CANT_AFFORD;
    }
    return TRACK_BUILD_OK;
}

int CGameInterface::BuildTrack(const CGhostSegment& route, int player, const char* railroadName)
{
    CPathCellBuffer cells;
    const CTrackAtom* first = route.GetFirstAtom();
    const CTrackAtom* last = route.GetLastAtom();
    if (!first || !last || route.WriteToBuffer(cells) != 0 || cells.m_iCount < 1)
    {
        platform::showMessageBox(nullptr, "Uh oh.  Out Memory", platform::kMessageBoxError);
        return 0;
    }
    TrackRouteRequest request;
    request.x1 = first->m_iX;
    request.y1 = first->m_iY;
    request.x2 = last->m_iX;
    request.y2 = last->m_iY;
    route.GetTotals(request.totals);
    request.cells = cells.m_pCells;
    request.cellCount = cells.m_iCount;
    return GetApp().GetRequestQueue().BuildTrack(request, player, railroadName);
}
