// The path search's prices on the grid: what one step of planned track costs to build and to run,
// with its land, labour, crossings, border and tunnel, and the estimate that guides the search.
// Money is worked in 64 bits and handed on in the 32 bits of the cost record.
#include "world/TileGrid.h"

#include "companies/Scenario.h"
#include "engine/EngineOptions.h"
#include "engine/Game.h"
#include "world/TrackAtom.h"
#include "world/TrackCostTotals.h"
#include "world/TrackSegment.h"
#include "world/TrackSegmentArray.h"

#include <algorithm>
#include <climits>
#include <cstdlib>

namespace
{

// Values beyond the 32-bit range stop at its ends instead of wrapping, so a huge sum stays huge
// and cannot turn negative.
int32_t clampToInt32(int64_t v)
{
    return (int32_t)std::clamp<int64_t>(v, INT32_MIN, INT32_MAX);
}

// Scales an orthogonal figure to diagonal length. It multiplies before dividing and drops the
// fraction: 100 becomes 141, 3 becomes 4.
int64_t diagonalOf(int64_t v)
{
    return v * 1414 / 1000;
}

// The exit mask's answer for a tile that holds no track (CTile::IsExitOpen).
bool exitOpen(uint8_t mask, int d)
{
    return mask == kAllExits || ((mask >> d) & 1) != 0;
}

bool isTunnelTerrain(int terrain)
{
    return terrain == TERRAIN_TYPE_MOUNTAIN_1 || terrain == TERRAIN_TYPE_MOUNTAIN_2 ||
           terrain == TERRAIN_TYPE_MOUNTAIN_3;
}

// A diagonal step cuts the corner of the tile beside it: track there that runs across the corner
// is crossed too.
int64_t cornerCrossings(const CTileGrid& grid, int x, int y, int d, int player)
{
    // Only a diagonal step gets past the switch, so a straight one never searches with the -1.
    int sideX = x, wanted = -1;
    // The tile beside the step lies in the same row. Going south-east from (x, y), track leaving
    // (x + 1, y) to the south-west runs across the same corner.
    switch (d)
    {
    case DIRECTION_SOUTH_EAST:
        sideX = x + 1;
        wanted = DIRECTION_SOUTH_WEST;
        break;
    case DIRECTION_NORTH_EAST:
        sideX = x + 1;
        wanted = DIRECTION_NORTH_WEST;
        break;
    case DIRECTION_SOUTH_WEST:
        sideX = x - 1;
        wanted = DIRECTION_SOUTH_EAST;
        break;
    case DIRECTION_NORTH_WEST:
        sideX = x - 1;
        wanted = DIRECTION_NORTH_EAST;
        break;
    default:
        return 0;
    }
    const CTile* side = grid.GetTileAt(sideX, y);
    if (!side || !side->GetFirstAtom()) return 0;
    const CEngineOptions& options = GetGame().GetEngineOptions();
    const CTrackSegmentArray& segments = GetGame().GetTrackSegmentArray();
    int64_t cost = 0;
    for (const CTrackAtom* atom = side->GetFirstAtom(); atom; atom = atom->m_pNextOnTile)
    {
        // Either end of the atom may point at the corner, since the way a segment runs does not
        // matter to a crossing.
        if (!atom->UsesDirection(wanted)) continue;
        const CTrackSegment* segment = segments.GetSegment(atom->m_iSegmentId);
        // An atom whose segment id finds no segment has no owner to pay and adds nothing.
        if (!segment) continue;
        cost += segment->GetOwner() == player ? options.nTrackCrossingCost_Owner : options.nTrackCrossingCost_Other;
    }
    return cost;
}

} // namespace

// Gathers what a step needs from one tile, so that a caller can fill it once and price many steps
// with it. The tile must not be null.
void CTileGrid::GetStepTile(const CTile* tile, StepTile& out) const
{
    out.tile = tile;
    const TerrainTypeRecord* record = tile->GetTerrainRecord();
    out.hasRecord = record != nullptr;
    const int64_t wage = GetGame().GetEngineOptions().nBaseWageRate;
    // A step covers half of each of its two tiles, hence 200 rather than 100: 50 work units at a
    // wage of 120 give 50 * 120 / 200 = 30 for this half.
    out.labourHalf = record ? (int64_t)record->iWUToBuildTrackPerTile * wage / 200 : 0;
    out.labourPercent = GetScenarioCostPercent(COST_TRACK_CONSTRUCTION);
    out.exitMask = tile->GetExitMask();
    out.rightOfWay = tile->GetRightOfWayCost();
    out.runCost = tile->GetTerrainRunCost();
    out.terrain = tile->GetTerrain();
    out.borderMark = tile->GetBorderMark();
    out.hasCity = tile->HasCity();
    out.hasResource = tile->GetResource() != nullptr;
    out.hasAtoms = tile->GetFirstAtom() != nullptr;
    out.firstAtomTunnel = out.hasAtoms && tile->GetFirstAtom()->IsTunnel();
}

// Looks up both tiles, fills their records and hands on to the overload below, leaving the tunnel
// wish at its default.
bool CTileGrid::GetStepCost(int x1, int y1, int x2, int y2, int d, int previousD, int player, double w1,
                            double w2, int32_t cMin, int32_t rMin, bool tunnelsAllowed, bool crossBorders,
                            bool atEnd, CTrackAtom* const* atomMap, TrackCostTotals& outTotals,
                            bool& outTunnel) const
{
    outTunnel = false;
    const CTile* from = GetTileAtConst(x1, y1);
    const CTile* to = GetTileAtConst(x2, y2);
    if (!from || !to) return false;
    StepTile f, t;
    GetStepTile(from, f);
    GetStepTile(to, t);
    return GetStepCost(f, x1, y1, t, x2, y2, d, previousD, player, w1, w2, cMin, rMin, tunnelsAllowed,
                       crossBorders, atEnd, atomMap, outTotals, outTunnel);
}

// Returns false when the step cannot be made; the totals and the tunnel flag count only after
// true. A tunnelWish below 0 lets the weighted costs decide, 1 demands a tunnel and 0 demands open
// track. Coordinates must lie on the grid, because they index atomMap unchecked.
bool CTileGrid::GetStepCost(const StepTile& f, int x1, int y1, const StepTile& t, int x2, int y2, int d,
                            int previousD, int player, double w1, double w2, int32_t cMin, int32_t rMin,
                            bool tunnelsAllowed, bool crossBorders, bool atEnd, CTrackAtom* const* atomMap,
                            TrackCostTotals& outTotals, bool& outTunnel, int tunnelWish) const
{
    outTunnel = false;
    if (!IsValidDirection(d)) return false;
    const CTile* from = f.tile;
    const CTile* to = t.tile;

    // Only the mark of the tile entered counts, and kNoBorder is ruled out before the bit is read.
    const bool international = t.borderMark != kNoBorder && (t.borderMark & kInternationalBorderBit) != 0;
    if (international && !crossBorders) return false;
    if (t.firstAtomTunnel) return false;
    if (t.hasResource) return false;

    // Movement within cities is free.
    if (f.hasCity && t.hasCity)
    {
        outTotals = TrackCostTotals{};
        // A step inside a city never has a tunnel, so a demand for one fails here.
        return tunnelWish != 1;
    }

    const bool hasPrevious = IsValidDirection(previousD);
    if (hasPrevious)
    {
        // The mask wraps the difference around the eight directions: from 6 to 1 is -5, which
        // gives 3. Both 3 and 5 are turns of 135 degrees, one to each side.
        const int turn = (d - previousD) & 7;
        if (turn == 3 || turn == 5) return false;
    }

    // The map holds the first planned atom of each tile, row by row; a null map means that no
    // track is planned.
    const CTrackAtom* plannedFrom = atomMap ? atomMap[(size_t)y1 * (size_t)m_iWidth + (size_t)x1] : nullptr;
    const CTrackAtom* plannedTo = atomMap ? atomMap[(size_t)y2 * (size_t)m_iWidth + (size_t)x2] : nullptr;
    // Most tiles hold no track: then only their exit masks decide (the search asks millions).
    const bool fromHasTrack = plannedFrom || f.hasAtoms;
    const bool toHasTrack = plannedTo || t.hasAtoms;
    const int back = OppositeDirection(d);
    // The step must be able to leave by d and to enter the next tile from the opposite side. Tiles
    // with laid or planned track answer through CanUseExit, which also gets the planned atoms.
    if (fromHasTrack ? !from->CanUseExit(d, plannedFrom) : !exitOpen(f.exitMask, d)) return false;
    if (toHasTrack ? !to->CanUseExit(back, plannedTo) : !exitOpen(t.exitMask, back)) return false;

    bool tunnelsConsidered = true;
    // Planned track on the tile entered, unless the route ends there, rules out a new tunnel; if
    // one of those pieces is itself a tunnel, the step is refused.
    if (plannedTo && !atEnd)
    {
        tunnelsConsidered = false;
        for (const CTrackAtom* atom = plannedTo; atom; atom = atom->m_pNextOnTile)
            if (atom->IsTunnel()) return false;
    }

    const bool diagonal = IsDiagonalDirection(d);
    const int64_t rowSum = (int64_t)f.rightOfWay + t.rightOfWay;
    // Tested before halving: a tile priced at the blocked mark beside a free one would otherwise
    // drop to half the mark and pass.
    if (rowSum >= kTileBlockedCost) return false;
    int64_t row = rowSum / 2;
    if (diagonal) row = diagonalOf(row);

    CGame& game = GetGame();
    const CEngineOptions& options = game.GetEngineOptions();
    if (!f.hasRecord || !t.hasRecord) return false;
    const int64_t wage = options.nBaseWageRate;
    int64_t labour = f.labourHalf + t.labourHalf;
    if (diagonal) labour = diagonalOf(labour);
    // The percent comes from the scenario, not from the tile, so the one stored for the tile being
    // left serves both halves.
    if (f.labourPercent != 100) labour = labour * f.labourPercent / 100;

    // The track on the tile being left is crossed between where it came in and where it goes, the
    // route's own planned pieces there included: the pieces on the tile entered are crossed, and
    // paid for, by the step that leaves it.
    int64_t crossings = 0;
    // The first step of a route has no incoming side, so there is no path across its tile to check
    // for crossings.
    if (hasPrevious && fromHasTrack)
        crossings += from->GetCrossingCost(OppositeDirection(previousD), d, player, plannedFrom);
    if (diagonal) crossings += cornerCrossings(*this, x1, y1, d, player);
    if (international) crossings += options.nTrackCrossingCost_IntlBorder;

    const int32_t fromRun = f.runCost;
    int64_t running = ((int64_t)fromRun + t.runCost) / 2;
    if (diagonal) running = diagonalOf(running);

    // What the step costs to build without a tunnel. Running cost stays apart and meets this sum
    // only in the weighted comparison below.
    const int64_t total = labour + crossings + row;
    int64_t tunnelCost = 0;
    const int terrain = t.terrain;
    // Only the terrain of the tile entered decides about a tunnel; leaving a mountain needs none.
    if (isTunnelTerrain(terrain))
    {
        const bool mustTunnel = terrain == TERRAIN_TYPE_MOUNTAIN_3;
        if (!tunnelsAllowed && mustTunnel) return false;
        // Live track on the tile rules out a tunnel. The first two mountain types can still be
        // crossed in the open, the third is then closed.
        if (to->GetFirstLiveAtom())
        {
            if (mustTunnel) return false;
        }
        else if (tunnelsAllowed && tunnelsConsidered)
        {
            const int32_t cost = game.GetTunnelCost(terrain);
            if (cost >= kTileBlockedCost)
            {
                if (mustTunnel) return false;
            }
            else
            {
                // The tunnel price is a figure per 100 of wage: 400 at a wage of 150 is 600. It is
                // not lengthened on a diagonal, though the running cost is.
                const int64_t money = (int64_t)cost * wage / 100;
                int64_t tunnelRunning = ((int64_t)game.GetTunnelRunCost(terrain) + fromRun) / 2;
                if (diagonal) tunnelRunning = diagonalOf(tunnelRunning);
                // Both sides subtract the same minimums, so the choice weighs the tunnel's money
                // against the running cost saved. With w1 = 1 and w2 = 10, a tunnel of 600 that
                // cuts running from 100 to 30 saves 700 and wins.
                const double withTunnel =
                    (double)(total + money - cMin) * w1 + (double)(tunnelRunning - rMin) * w2;
                const double without = (double)(total - cMin) * w1 + (double)(running - rMin) * w2;
                // On a tie the track stays in the open.
                if (mustTunnel || (tunnelWish < 0 ? withTunnel < without : tunnelWish == 1))
                {
                    outTunnel = true;
                    tunnelCost = money;
                    running = tunnelRunning;
                }
            }
        }
        else if (mustTunnel)
            return false;
    }
    // Refuses a step that could not be priced as demanded, such as a tunnel on flat land or open
    // track on the third mountain type.
    if (tunnelWish >= 0 && outTunnel != (tunnelWish == 1)) return false;

    outTotals = TrackCostTotals{};
    // The tunnel is added here, in 64 bits, because total was kept free of it for the comparison.
    outTotals.totalToPay = clampToInt32(total + tunnelCost);
    outTotals.runningCost = clampToInt32(running);
    outTotals.rightOfWay = clampToInt32(row);
    outTotals.layingLabour = clampToInt32(labour);
    outTotals.tunnels = clampToInt32(tunnelCost);
    outTotals.crossingFees = clampToInt32(crossings);
    return true;
}

// Prices one step whose tunnel is already settled. The wish passed on is 0 or 1, so the weights
// and minimums have no say, and a step that cannot be had that way returns false.
bool CTileGrid::GetLaidStepCost(int x1, int y1, int d, int previousD, int player, bool tunnel,
                                bool crossBorders, TrackCostTotals& outTotals) const
{
    outTotals = TrackCostTotals{};
    if (!IsValidDirection(d)) return false;
    const int x2 = x1 + kDirectionDx[d], y2 = y1 + kDirectionDy[d];
    const CTile* from = GetTileAtConst(x1, y1);
    // The bounds are checked first, since the neighbour of an edge tile may lie off the grid.
    const CTile* to = IsInBounds(x2, y2) ? GetTileAtConst(x2, y2) : nullptr;
    if (!from || !to) return false;
    StepTile f, t;
    GetStepTile(from, f);
    GetStepTile(to, t);
    bool dug = false;
    return GetStepCost(f, x1, y1, t, x2, y2, d, previousD, player, 1.0, 0.0, 0, 0, true, crossBorders, false,
                       nullptr, outTotals, dug, tunnel ? 1 : 0);
}

// Prices the shortest eight-way route as if all of it crossed the cheapest terrain, leaving out
// crossings, borders and tunnels.
void CTileGrid::EstimatePathCost(int x1, int y1, int x2, int y2, int32_t& outCost, int32_t& outRun) const
{
    const CEngineOptions& options = GetGame().GetEngineOptions();
    const int64_t a = std::abs(x1 - x2);
    const int64_t b = std::abs(y1 - y2);
    // Diagonal steps cover the shorter distance and straight ones the rest: 5 across and 2 down
    // make 2 diagonal and 3 straight steps.
    const int64_t straight = a > b ? a - b : b - a;
    const int64_t diagonal = std::min(a, b);
    // Record 0 carries the cheapest land and work of all terrains.
    const TerrainTypeRecord& cheapest = options.terrainPieces[0];
    const int64_t k = (int64_t)cheapest.iCostToBuyROWPerTile * options.nLandCostMultiplier / 100 +
                      (int64_t)cheapest.iWUToBuildTrackPerTile * options.nBaseWageRate / 100;
    // The diagonal part is divided before it is multiplied, so it counts in whole thousands: 2
    // steps at k = 700 give 1400 / 1000 = 1, then 1414.
    outCost = clampToInt32(straight * k + (diagonal * k / 1000) * 1414);
    const int64_t run = options.terrainRunCosts[0];
    // Here the product comes first: a run cost of 10 over 2 diagonal and 3 straight steps is 28 +
    // 30 = 58.
    outRun = clampToInt32(run * diagonal * 1414 / 1000 + run * straight);
}
