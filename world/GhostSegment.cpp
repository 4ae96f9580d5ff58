// Planned routes: building between two cities, re-planning, the totals, length, construction days
// and travel time of the chain, the cells for the build request, and the keyframe edits.
//
// A failed re-plan around a keyframe leaves the chain joined from the atoms kept to the next leg,
// whatever the reason of the failure. A leg that drops its first atom first unhooks every link
// into it, so no walk along the chain meets a deleted atom; and an edit that succeeds on a route
// left unjoined by an earlier failure re-plans every leg, so a built route is always one chain.
#include "world/GhostSegment.h"

#include "engine/EngineOptions.h"
#include "engine/Game.h"
#include "engine/GameInterface.h"
#include "lib/Logger.h"
#include "world/City.h"
#include "world/Directions.h"
#include "world/LocoTable.h"
#include "world/PathCellBuffer.h"
#include "world/SearchGrid.h"
#include "world/TileGrid.h"
#include "world/TrackAtom.h"
#include "world/TrackPath.h"

#include <algorithm>
#include <climits>
#include <new>

namespace
{

bool samePoint(H_CPoint a, H_CPoint b)
{
    return a.x == b.x && a.y == b.y;
}

bool samePoint(H_CPoint a, int32_t x, int32_t y)
{
    return a.x == x && a.y == y;
}

// In- and out-direction one apart: the track turns back by 135 degrees on this tile.
bool turnsSharply(const CTrackAtom* atom)
{
    if (!atom || !IsValidDirection(atom->m_cInDirection) || !IsValidDirection(atom->m_cOutDirection)) return false;
    // The mask wraps the difference round the compass: in 0 and out 7 give -7 & 7 = 1, which is
    // sharp, while in 2 and out 6 give 4, a straight run. An end piece, whose two directions are
    // equal, gives 0 and so never counts as sharp.
    const int difference = (atom->m_cInDirection - atom->m_cOutDirection) & 7;
    return difference == 1 || difference == 7;
}

// Equal directions mark an end piece. This one keeps the side on which the track arrives and
// forgets the way it left, so that a leg starting here can be planned afresh.
void makeEndPieceFromIn(CTrackAtom* atom)
{
    if (atom) atom->m_cOutDirection = atom->m_cInDirection;
}

// The mirror case, for the first atom of the following leg: it keeps the way its own leg departs
// and forgets the arrival from the leg being discarded.
void makeEndPieceFromOut(CTrackAtom* atom)
{
    if (atom) atom->m_cInDirection = atom->m_cOutDirection;
}

} // namespace

// Reset gives the atom map back to the tile grid through GetGame(), so the game and its grid must
// still exist when a route is destroyed.
CGhostSegment::~CGhostSegment()
{
    Reset();
}

// Keeps the map already held while its size matches the grid. Otherwise the old one is returned
// first, with its own width and height, before another is taken. Legs are constructed with a raw
// pointer to this map, so they must be gone before this is called.
bool CGhostSegment::allocateAtomMap()
{
    CTileGrid& grid = GetGame().GetTileGrid();
    if (m_ppAtomMap && m_iMapWidth == grid.GetWidth() && m_iMapHeight == grid.GetHeight()) return true;
    releaseAtomMap();
    m_ppAtomMap = grid.TakeAtomMap();
    if (!m_ppAtomMap) return false;
    m_iMapWidth = grid.GetWidth();
    m_iMapHeight = grid.GetHeight();
    return true;
}

// Grows one rectangle round every leg planned successfully since the map was taken. It never
// shrinks when a leg is discarded, so it may cover more than the present route, and releaseAtomMap
// has to clear only this part of the map.
void CGhostSegment::noteTouched(const H_CRect& bounds)
{
    if (!m_bTouched)
        m_touched = bounds;
    else
    {
        m_touched.left = std::min(m_touched.left, bounds.left);
        m_touched.top = std::min(m_touched.top, bounds.top);
        m_touched.right = std::max(m_touched.right, bounds.right);
        m_touched.bottom = std::max(m_touched.bottom, bounds.bottom);
    }
    m_bTouched = true;
}

void CGhostSegment::releaseAtomMap()
{
    if (!m_ppAtomMap) return;
    // The legs' atoms left their tiles' lists when they were discarded; the heads are cleared
    // again all the same, so that the next route finds an empty map.
    if (m_bTouched)
    {
        // Left and top are inclusive, right and bottom exclusive, clamped to the map. On a map 100
        // wide, bounds from 3 to 7 clear four heads in row 2, at indices 203 to 206.
        const int32_t left = std::max(0, m_touched.left), right = std::min(m_iMapWidth, m_touched.right);
        const int32_t top = std::max(0, m_touched.top), bottom = std::min(m_iMapHeight, m_touched.bottom);
        for (int32_t y = top; y < bottom && left < right; ++y)
            std::fill_n(&m_ppAtomMap[(size_t)y * (size_t)m_iMapWidth + (size_t)left], right - left, nullptr);
    }
    // The size goes back along with the map, so the two fields may be zeroed only after this call.
    GetGame().GetTileGrid().ReturnAtomMap(std::move(m_ppAtomMap), m_iMapWidth, m_iMapHeight);
    m_iMapWidth = m_iMapHeight = 0;
    m_bTouched = false;
}

void CGhostSegment::deleteLegs()
{
    ClearLegs();
    for (CTrackPath*& leg : m_apLegs)
    {
        delete leg;
        leg = nullptr;
    }
}

void CGhostSegment::Reset()
{
    // The legs go before the map, because they were built on a pointer to it and their atoms are
    // listed in it.
    deleteLegs();
    m_iPlayer = kGhostNoPlayer;
    m_start = m_end = {-1, -1};
    m_iSelectedKeyframe = -1;
    m_selectedPoint = {-1, -1};
    m_iPreferenceA = 1;
    m_iPreferenceB = 0;
    m_bBuilt = 0;
    releaseAtomMap();
}

// Empties the legs of their atoms but keeps the leg objects with their start and end points;
// deleteLegs goes on to free those too.
void CGhostSegment::ClearLegs()
{
    for (int i = 0; i < kGhostMaxLegs; ++i)
        if (m_apLegs[i]) discardLeg(i, true);
}

// The leg must exist. With includeFirst false its first atom survives, because the preceding leg's
// last link leads to it and the new plan is to start from it; links into it then stay valid and
// need no unhooking.
void CGhostSegment::discardLeg(int i, bool includeFirst)
{
    CTrackPath* leg = m_apLegs[i];
    CTrackAtom* first = leg->m_pFirstAtom;
    if (includeFirst && first && leg->m_iAtomCount > 0)
        for (CTrackPath* other : m_apLegs)
        {
            if (!other || other == leg) continue;
            CTrackAtom* atom = other->m_pFirstAtom;
            // The count confines the walk to the other leg's own atoms, since m_pNext runs on into
            // the legs after it.
            for (int k = 0; k < other->m_iAtomCount && atom; ++k, atom = atom->m_pNext)
                if (atom->m_pNext == first) atom->m_pNext = nullptr;
        }
    leg->Discard(includeFirst);
}

// Checks that the legs' atoms form one chain that agrees with their cells. Each leg owns one atom
// per cell, and the last leg owns the end atom as well. With legs of 5 and 3 cells the counts must
// be 5 and 4: five steps lead to the second leg's first atom, three more to the end atom, which
// must have no successor. A route without legs is not joined.
bool CGhostSegment::isJoined() const
{
    const CTrackAtom* atom = GetFirstAtom();
    const int legs = GetLegCount();
    for (int i = 0; i < legs; ++i)
    {
        const CTrackPath* leg = m_apLegs[i];
        const CPathCellBuffer* cells = leg->GetCells();
        if (!atom || leg->m_pFirstAtom != atom || !cells) return false;
        if (leg->m_iAtomCount != cells->m_iCount + (i == legs - 1 ? 1 : 0)) return false;
        for (int k = 0; k < cells->m_iCount && atom; ++k)
            atom = atom->m_pNext;
    }
    return atom && atom->m_pNext == nullptr;
}

// Legs fill the array from slot 0 without gaps, so the first null ends the route. The loops over
// the legs and isLastLeg rely on this, and SelectKeyframe and DeleteSelectedKeyframe keep it by
// shifting slots.
int CGhostSegment::GetLegCount() const
{
    int n = 0;
    while (n < kGhostMaxLegs && m_apLegs[n])
        ++n;
    return n;
}

bool CGhostSegment::isLastLeg(int leg) const
{
    return leg >= kGhostMaxLegs - 1 || !m_apLegs[leg + 1];
}

CTrackAtom* CGhostSegment::GetPlannedAtoms(int32_t x, int32_t y) const
{
    if (!m_ppAtomMap || x < 0 || y < 0 || x >= m_iMapWidth || y >= m_iMapHeight) return nullptr;
    return m_ppAtomMap[(size_t)y * (size_t)m_iMapWidth + (size_t)x];
}

// Plans one leg with the route's current player, preferences and border setting. A non-null
// previous is the atom the leg starts from, and a non-null next is the following leg's first atom,
// where it must arrive. The atom it ended on comes back through outLast. The caller discards the
// leg's old atoms beforehand and links the new ones afterwards.
int CGhostSegment::buildLeg(int i, H_CPoint start, H_CPoint end, uint8_t option, CTrackAtom* previous,
                            CTrackAtom* next, bool last, CTrackAtom** outLast)
{
    CTrackPath* leg = m_apLegs[i];
    CTrackPath* other = i >= 1 ? m_apLegs[i - 1] : nullptr;
    CTrackAtom* produced = nullptr;
    const int result = leg->BuildPath(start, end, m_iPlayer, m_bTunnelsAllowed != 0, m_bCrossBorders != 0, option,
                                      previous, next, last, other, m_iPreferenceA, m_iPreferenceB, &produced);
    // Failed searches count too; callers zero the counter at the start of an operation, so it sums
    // over all legs planned in it.
    m_iExpanded += leg->GetExpandedCount();
    if (result == 0) noteTouched(leg->m_bounds);
    // A leg before one that has lost its atoms ends in a new end piece: the next leg owns it.
    CTrackPath* following = last ? nullptr : m_apLegs[i + 1];
    if (result == 0 && !next && following && !following->m_pFirstAtom)
    {
        following->m_pFirstAtom = produced;
        following->m_iAtomCount = 1;
        following->LinkAtoms(true, true);
    }
    if (outLast) *outLast = produced;
    return result;
}

// ---- building ----

int CGhostSegment::BuildBetweenCities(int cityA, int cityB, int player)
{
    // Only tile 0 of each city matters here; BuildBetweenPoints looks the cities up again from
    // those coordinates.
    const CCity* a = GetGame().GetCity(cityA);
    const CCity* b = GetGame().GetCity(cityB);
    if (!a || !b) return PATH_NOT_FOUND;
    return BuildBetweenPoints(a->GetTileX(0), a->GetTileY(0), b->GetTileX(0), b->GetTileY(0), player);
}

int CGhostSegment::BuildBetweenPoints(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int player)
{
    CGame& game = GetGame();
    const CCity* a = game.GetCity(game.GetCityIdAt(x1, y1));
    const CCity* b = game.GetCity(game.GetCityIdAt(x2, y2));
    // Both ends must lie in a city. The test comes before deleteLegs, so a refused request leaves
    // the present route untouched.
    if (!a || !b) return PATH_NOT_FOUND;
    deleteLegs();
    m_iSelectedKeyframe = -1;
    m_selectedPoint = {-1, -1};
    m_bBuilt = 0;
    m_iExpanded = 0;
    // Decided once from the two end cities; every later re-plan of this route's legs uses the same
    // answer.
    m_bCrossBorders = a->GetCountry() != b->GetCountry() ? 1 : 0;
    if (!allocateAtomMap()) return PATH_OUT_OF_MEMORY;

    auto* leg = new (std::nothrow) CTrackPath(x1, y1, x2, y2, m_ppAtomMap.get(), 0);
    if (!leg) return PATH_OUT_OF_MEMORY;
    m_apLegs[0] = leg;
    m_iPlayer = (uint16_t)player;
    CTrackAtom* last = nullptr;
    const int result = buildLeg(0, {x1, y1}, {x2, y2}, 0, nullptr, nullptr, true, &last);
    // On failure the slot is emptied again, so the route is left with no legs instead of one
    // without a path.
    if (result != 0)
    {
        leg->Discard(true);
        delete leg;
        m_apLegs[0] = nullptr;
        return result;
    }
    m_start = {x1, y1};
    m_end = {x2, y2};
    leg->LinkAtoms(true, true);
    m_bBuilt = 1;
    return 0;
}

int CGhostSegment::SetPreferences(int A, int B, bool tunnelsAllowed, bool recomputeWhenChanged, bool force)
{
    // Compared before the fields are overwritten, with the flag reduced to 0 or 1 as it is stored.
    // Without force or recomputeWhenChanged the new values are merely kept and take effect at the
    // next planning.
    const bool changed =
        A != m_iPreferenceA || B != m_iPreferenceB || (tunnelsAllowed ? 1 : 0) != m_bTunnelsAllowed;
    m_iPreferenceA = A;
    m_iPreferenceB = B;
    m_bTunnelsAllowed = tunnelsAllowed ? 1 : 0;
    if (force || (recomputeWhenChanged && changed)) return Recompute();
    return 0;
}

// Re-plans the legs from first to last, because each one starts from the atom on which the one
// before ended. It stops at the first failure, and the legs after that one keep the atoms they
// had.
int CGhostSegment::Recompute()
{
    m_iExpanded = 0;
    CTrackAtom* previous = nullptr;
    for (int i = 0; i < kGhostMaxLegs && m_apLegs[i]; ++i)
    {
        CTrackPath* leg = m_apLegs[i];
        const bool last = isLastLeg(i);
        // Only leg 0 gives up its first atom. For a later leg that atom is the junction just
        // reached by its predecessor and must survive.
        discardLeg(i, i == 0);
        // The previous leg was joined to this leg's old departure; dropping that direction lets
        // the search choose a new one while still respecting the arrival.
        if (i >= 1) makeEndPieceFromIn(previous);
        CTrackAtom* next = last ? nullptr : m_apLegs[i + 1]->m_pFirstAtom;
        makeEndPieceFromOut(next);
        CTrackAtom* produced = nullptr;
        const int result = buildLeg(i, leg->m_start, leg->m_end, leg->m_cOption, previous, next, last, &produced);
        if (result != 0)
        {
            // The leg keeps the atom it was to start from, which may have been made just now. The
            // route is no longer planned whole.
            leg->LinkAtoms(true, true);
            m_bBuilt = 0;
            return result;
        }
        // A first atom already on the map stays there once; one made just now for a leg that had
        // lost its atoms joins it.
        leg->LinkAtoms(true, true);
        if (i == 0) m_start = leg->m_start;
        if (last) m_end = leg->m_end;
        previous = produced;
    }
    return 0;
}

// ---- the chain ----

void CGhostSegment::GetTotals(TrackCostTotals& out) const
{
    out.Clear();
    for (int i = 0; i < kGhostMaxLegs && m_apLegs[i]; ++i)
        out.Add(m_apLegs[i]->m_totals);
}

CTrackAtom* CGhostSegment::GetFirstAtom() const
{
    return m_apLegs[0] ? m_apLegs[0]->m_pFirstAtom : nullptr;
}

CTrackAtom* CGhostSegment::GetLastAtom() const
{
    CTrackAtom* atom = GetFirstAtom();
    while (atom && atom->m_pNext)
        atom = atom->m_pNext;
    return atom;
}

int32_t CGhostSegment::GetLength() const
{
    if (!m_bBuilt || !GetFirstAtom()) return 0;
    return CTrackAtom::SumLength(GetFirstAtom(), false);
}

int CGhostSegment::GetBuildDays() const
{
    int64_t work = 0;
    for (CTrackAtom* atom = GetFirstAtom(); atom; atom = atom->m_pNext)
    {
        // Zero work is taken as not yet computed, so the figure is filled in on the first request
        // and kept in the atom.
        if (atom->m_iTotalWork == 0) atom->ComputeWork();
        work += atom->m_iTotalWork;
    }
    if (work == 0) return 0;
    // Summed in 64 bits and capped at INT32_MAX, so that a very long route cannot wrap round to a
    // negative amount of work.
    return CGameInterface::GetBuildDays((int32_t)std::min<int64_t>(work, INT32_MAX));
}

int32_t CGhostSegment::GetTravelTime() const
{
    CGame& game = GetGame();
    const CEngineOptions& options = game.GetEngineOptions();
    // Track length by terrain run type, from which each locomotive's average speed is derived.
    // Tunnel atoms take the tunnel's run type instead of the tile's; an atom whose run type is
    // unknown or out of range adds nothing to the mix, though it still counts in the distance.
    int32_t mix[TERRAIN_RUN_TYPE_COUNT] = {};
    for (const CTrackAtom* atom = GetFirstAtom(); atom; atom = atom->m_pNext)
    {
        int runType = -1;
        if (atom->IsTunnel())
            runType = game.GetTunnelRunType(atom->GetTerrain());
        else if (const CTile* tile = atom->GetTile())
            if (const TerrainTypeRecord* record = tile->GetTerrainRecord()) runType = record->iTerrainRunType;
        if (runType >= 0 && runType < TERRAIN_RUN_TYPE_COUNT) mix[runType] += atom->GetLength();
    }
    const SignalTypeRecord* signal = options.GetSignalType(CGameInterface::GetOldestSignalType(0));
    const int32_t cap = signal ? signal->iSpeedCap : 0;
    const float distance = (float)(10 * GetLength());

    // A class without a locomotive (or one that cannot move) gives no time; the route's time is
    // the mean of the classes that do.
    int64_t sum = 0;
    int classes = 0;
    for (int cargoClass = 0; cargoClass < 2; ++cargoClass)
    {
        const LocoType* loco = game.FindBestLoco(cargoClass);
        if (!loco) continue;
        const float speed = (float)loco->GetAverageSpeed(mix, cap, cargoClass);
        // Written as a negated test so that a NaN is skipped as well as zero and negative speeds,
        // before the division below.
        if (!(speed > 0.0f)) continue;
        // Each class is truncated before averaging: a length of 90 gives a distance of 900, and
        // speeds of 40 and 60 give 22 and 15, so the result is 37 / 2 = 18.
        sum += (int64_t)(distance / speed);
        ++classes;
    }
    if (classes == 0) return 0;
    return (int32_t)(sum / classes);
}

int CGhostSegment::WriteToBuffer(CPathCellBuffer& buffer) const
{
    // Cells are added leg by leg to whatever the buffer holds. If a later leg fails, those of the
    // earlier legs remain in it, so the contents count only when 0 is returned.
    for (int i = 0; i < kGhostMaxLegs && m_apLegs[i]; ++i)
    {
        const CPathCellBuffer* cells = m_apLegs[i]->GetCells();
        if (!cells) return PATH_OFF_GRID;
        if (!buffer.Append(cells->m_pCells, cells->m_iCount)) return PATH_OUT_OF_MEMORY;
    }
    return 0;
}

// ---- keyframes ----

int CGhostSegment::FindKeyframe(H_CPoint point) const
{
    // Leg starts are tried first, so a keyframe wins over an earlier leg that merely passes
    // through the same tile. This pass also finds a keyframe whose leg has no atoms after a failed
    // plan. A match in the second pass gives the leg containing the point, so callers must still
    // classify it.
    for (int i = 0; i < kGhostMaxLegs && m_apLegs[i]; ++i)
        if (samePoint(m_apLegs[i]->m_start, point)) return i;
    for (int i = 0; i < kGhostMaxLegs && m_apLegs[i]; ++i)
    {
        const CTrackAtom* atom = m_apLegs[i]->m_pFirstAtom;
        for (int k = 0; k < m_apLegs[i]->m_iAtomCount && atom; ++k, atom = atom->m_pNext)
            if (samePoint(point, atom->m_iX, atom->m_iY)) return i;
    }
    return -1;
}

int CGhostSegment::classifyPoint(int leg, H_CPoint point) const
{
    // 0 means a keyframe that can be selected. The start of leg 0 belongs to the city and is
    // reported as a route end.
    if (samePoint(m_apLegs[leg]->m_start, point)) return leg >= 1 ? 0 : GHOST_ROUTE_END;
    if (isLastLeg(leg) && samePoint(m_apLegs[leg]->m_end, point)) return GHOST_ROUTE_END;
    return GHOST_INSIDE_LEG;
}

int CGhostSegment::CheckKeyframeAt(int32_t x, int32_t y) const
{
    const int i = FindKeyframe({x, y});
    if (i < 0) return GHOST_NOTHING_THERE;
    return classifyPoint(i, {x, y});
}

// Selects the keyframe at the point, or with create turns an ordinary atom of the route into one
// by splitting its leg. The selection is the index of the leg that starts at the keyframe, so a
// valid one is at least 1.
int CGhostSegment::SelectKeyframe(int32_t x, int32_t y, bool create)
{
    const H_CPoint point{x, y};
    const int i = FindKeyframe(point);
    if (i < 0) return GHOST_NOTHING_THERE;
    const int r = classifyPoint(i, point);
    if (r == 0)
    {
        m_iSelectedKeyframe = i;
        m_selectedPoint = point;
        return 0;
    }
    if (r != GHOST_INSIDE_LEG) return r;
    if (!create) return GHOST_INSIDE_LEG;
    // A split needs one free slot, and since legs are packed, the last slot shows whether there is
    // one.
    if (m_apLegs[kGhostMaxLegs - 1]) return GHOST_TOO_MANY_LEGS;

    // Split leg L at the atom standing on the point: M takes L's atoms before it.
    CTrackPath* split = m_apLegs[i];
    int k = 0;
    CTrackAtom* at = split->m_pFirstAtom;
    while (at && k < split->m_iAtomCount && !samePoint(point, at->m_iX, at->m_iY))
    {
        at = at->m_pNext;
        ++k;
    }
    // The leg in front must receive at least one atom, and the point must be on an atom that this
    // leg owns.
    if (!at || k == 0 || k >= split->m_iAtomCount) return GHOST_INSIDE_LEG;
    CTrackAtom* first = split->m_pFirstAtom;
    auto* before = new (std::nothrow)
        CTrackPath(split->m_start.x, split->m_start.y, x, y, m_ppAtomMap.get(), first ? first->m_bTunnel : 0);
    // Both objects and the tail copy are made before the route is altered, so running out of
    // memory up to here leaves the leg whole.
    std::unique_ptr<CPathCellBuffer> tail(new (std::nothrow) CPathCellBuffer);
    if (!before || !tail)
    {
        delete before;
        return PATH_OUT_OF_MEMORY;
    }
    CPathCellBuffer* cells = split->GetCells();
    if (cells && cells->m_iCount >= k && !cells->CopyRange(k, cells->m_iCount - k, *tail))
    {
        delete before;
        return PATH_OUT_OF_MEMORY;
    }
    // Runs from the top down so that no pointer is overwritten before it is moved; slot i is then
    // free for the front part.
    for (int j = kGhostMaxLegs - 1; j > i; --j)
        m_apLegs[j] = m_apLegs[j - 1];
    m_apLegs[i] = before;
    before->m_pFirstAtom = first;
    // Atoms and cells are cut at the same place. For a last leg of 10 cells and 11 atoms split at
    // k = 4, the front gets 4 of each and the rest keeps 6 cells and 7 atoms, as isJoined expects.
    before->m_iAtomCount = k;
    before->m_bounds = split->m_bounds;
    split->m_pFirstAtom = at;
    split->m_cOption = at->m_bTunnel;
    at->m_bKeyframe = 1;
    split->m_iAtomCount -= k;
    split->m_start = point;
    split->ClearCostBounds();
    if (cells)
    {
        std::unique_ptr<CPathCellBuffer> head(new (std::nothrow) CPathCellBuffer);
        if (head && cells->CopyRange(0, k, *head)) before->SetCells(std::move(head));
        split->SetCells(std::move(tail));
    }

    m_iSelectedKeyframe = i + 1;
    m_selectedPoint = point;
    // The point is already the selected one, so without force the move would stop at
    // GHOST_ALREADY_THERE; forced, it re-plans the legs on both sides of the new keyframe.
    Move(x, y, true);
    return 0;
}

int CGhostSegment::Move(int32_t x, int32_t y, bool force)
{
    try
    {
        return move(x, y, force);
    }
    catch (...)
    {
        LogLine(LOG_ERROR, "CGhostSegment::Move died moving keyframe");
        throw;
    }
}

// Moves the selected keyframe by re-planning the leg that ends at it (P) and the leg that starts
// at it (C), while the leg after them (N) keeps its path. Refusals come first and change nothing;
// once atoms have been discarded, every error goes through failed().
int CGhostSegment::move(int32_t x, int32_t y, bool force)
{
    const int s = m_iSelectedKeyframe;
    if (s < 0 || s >= kGhostMaxLegs || !m_apLegs[s]) return GHOST_NO_SELECTION;
    const H_CPoint point{x, y};
    if (samePoint(point, m_selectedPoint) && !force) return GHOST_ALREADY_THERE;
    if (s == 0) return GHOST_ROUTE_END;
    CTrackPath* P = m_apLegs[s - 1];
    CTrackPath* C = m_apLegs[s];
    const bool last = isLastLeg(s);
    CTrackPath* N = last ? nullptr : m_apLegs[s + 1];

    // A keyframe on a neighbouring keyframe or a route end would make a leg that starts and ends
    // on one tile.
    if (samePoint(point, m_start) || samePoint(point, m_end) || samePoint(point, P->m_start) ||
        (N && samePoint(point, N->m_start)))
        return GHOST_BAD_KEYFRAME_TILE;

    CGame& game = GetGame();
    uint8_t tunnel = C->m_cOption;
    const CTile* tile = game.GetTileGrid().GetTileAt(x, y);
    const CTrackAtom* planned = GetPlannedAtoms(x, y);
    if (!tile || tile->GetTerrain() == TERRAIN_TYPE_OCEAN || tile->HasCity() || tile->GetResource() ||
        (tile->GetFirstAtom() && tile->GetFirstAtom()->IsTunnel()) || (planned && planned->IsTunnel()))
        return GHOST_BAD_KEYFRAME_TILE;
    const int32_t tunnelCost = game.GetTunnelCost(tile->GetTerrain());
    // This terrain can be crossed only by tunnel, so the option is forced on, provided a tunnel is
    // possible and no planned track occupies the tile. Elsewhere the leg keeps its option unless
    // tunnelling is ruled out there.
    if (tile->GetTerrain() == TERRAIN_TYPE_MOUNTAIN_3)
    {
        if (tunnelCost >= kTileBlockedCost || planned) return GHOST_BAD_KEYFRAME_TILE;
        tunnel = 1;
    }
    else if (tunnelCost >= kTileBlockedCost)
        tunnel = 0;

    m_iExpanded = 0;
    // P's first atom stays when another leg leads to it. C's first atom stood at the keyframe's
    // old position and goes in any case.
    discardLeg(s - 1, s == 1);
    P->ClearCostBounds();
    if (s >= 2) makeEndPieceFromIn(P->m_pFirstAtom);
    discardLeg(s, true);
    C->ClearCostBounds();
    if (N) makeEndPieceFromOut(N->m_pFirstAtom);
    CTrackAtom* nextFirst = N ? N->m_pFirstAtom : nullptr;

    auto failed = [&](int e)
    {
        // The keyframe stands at the point now, planned or not.
        P->m_end = point;
        C->m_start = point;
        m_selectedPoint = point;
        m_bBuilt = 0;
        return e;
    };

    CTrackAtom* keyAtom = nullptr;
    // C has just lost its first atom, so buildLeg hands it the end atom of P. That is the same
    // keyAtom from which C is planned below.
    int e = buildLeg(s - 1, P->m_start, point, P->m_cOption, s >= 2 ? P->m_pFirstAtom : nullptr, nullptr, false,
                     &keyAtom);
    if (e != 0)
    {
        if (s >= 2 && P->m_pFirstAtom) P->m_pFirstAtom->m_pNext = nextFirst;
        return failed(e);
    }
    P->LinkAtoms(true, true);
    if (s == 1) m_start = P->m_start;

    CTrackAtom* junction = nullptr;
    e = buildLeg(s, point, C->m_end, tunnel, keyAtom, nextFirst, last, &junction);
    if (e != 0)
    {
        // The leg keeps the keyframe's atom at the point, and the chain runs on to the next leg.
        keyAtom->m_pNext = nextFirst;
        C->LinkAtoms(true, true);
        return failed(e);
    }
    C->LinkAtoms(true, true);
    if (last)
        m_end = C->m_end;
    else
        N->ComputeCost(C, m_iPlayer);

    // C had to meet N's existing departure, which can force a sharp bend. Tunnels are then allowed
    // for the whole route, and all legs are planned again; the setting stays on afterwards.
    if (!last && turnsSharply(junction))
    {
        m_bTunnelsAllowed = 1;
        e = Recompute();
        if (e != 0) return failed(e);
    }
    // Catches a gap left elsewhere by an earlier failure, which re-planning two legs cannot close.
    if (!isJoined())
    {
        e = Recompute();
        if (e != 0 || !isJoined()) return failed(e != 0 ? e : PATH_NOT_FOUND);
    }
    m_selectedPoint = point;
    m_bBuilt = 1;
    return 0;
}

// Merges the two legs that meet at the keyframe: P is re-planned straight through to N's start, or
// to the route's end if C was the last leg, and C is deleted.
int CGhostSegment::DeleteSelectedKeyframe()
{
    const int s = m_iSelectedKeyframe;
    if (s < 0 || s >= kGhostMaxLegs || !m_apLegs[s]) return GHOST_NO_SELECTION;
    if (s == 0) return GHOST_ROUTE_END;
    CTrackPath* P = m_apLegs[s - 1];
    CTrackPath* C = m_apLegs[s];
    discardLeg(s - 1, s == 1);
    P->ClearCostBounds();
    if (s >= 2) makeEndPieceFromIn(P->m_pFirstAtom);
    discardLeg(s, true);
    C->ClearCostBounds();
    // N is fetched before the slots move down, as slot s + 1 holds another leg afterwards.
    CTrackPath* N = s < kGhostMaxLegs - 1 ? m_apLegs[s + 1] : nullptr;
    const bool last = N == nullptr;
    if (N) makeEndPieceFromOut(N->m_pFirstAtom);

    delete C;
    for (int j = s; j < kGhostMaxLegs - 1; ++j)
        m_apLegs[j] = m_apLegs[j + 1];
    // The shift leaves the top leg in two slots; clearing the last keeps it from being deleted
    // twice and restores the terminating null.
    m_apLegs[kGhostMaxLegs - 1] = nullptr;

    // Needed on failure as well as success, since the selected index no longer names the deleted
    // leg but the one that moved into its slot, or none.
    auto clearSelection = [&]()
    {
        m_iSelectedKeyframe = -1;
        m_selectedPoint = {-1, -1};
    };
    m_iExpanded = 0;
    CTrackAtom* junction = nullptr;
    int e = buildLeg(s - 1, P->m_start, N ? N->m_start : m_end, P->m_cOption, s >= 2 ? P->m_pFirstAtom : nullptr,
                     N ? N->m_pFirstAtom : nullptr, last, &junction);
    if (e != 0)
    {
        clearSelection();
        m_bBuilt = 0;
        return e;
    }
    P->LinkAtoms(true, true);
    if (s == 1) m_start = P->m_start;
    if ((!last && turnsSharply(junction)) || !isJoined())
    {
        if (!last && turnsSharply(junction)) m_bTunnelsAllowed = 1;
        e = Recompute();
        if (e != 0)
        {
            m_bBuilt = 0;
            clearSelection();
            return e;
        }
    }
    clearSelection();
    return 0;
}

int CGhostSegment::DeselectKeyframe()
{
    if (m_iSelectedKeyframe < 0) return GHOST_NO_SELECTION;
    m_iSelectedKeyframe = -1;
    m_selectedPoint = {-1, -1};
    return 0;
}

// Changes the option and the leg's cost but not its path; the next planning of the leg uses the
// new option. Leg 0 is refused because it does not start at a keyframe.
int CGhostSegment::SetLegOption(uint8_t option)
{
    const int s = m_iSelectedKeyframe;
    if (s <= 0 || s >= kGhostMaxLegs || !m_apLegs[s]) return GHOST_NO_SELECTION;
    m_apLegs[s]->m_cOption = option;
    m_apLegs[s]->ComputeCost(m_apLegs[s - 1], m_iPlayer);
    return 0;
}

bool CGhostSegment::IsTunnelAt(H_CPoint point) const
{
    const int i = FindKeyframe(point);
    if (i < 0) return false;
    const CTrackPath* leg = m_apLegs[i];
    if (samePoint(leg->m_start, point))
    {
        // At a leg's start the option alone is enough, so the answer holds even when the leg has
        // no atoms.
        if (leg->m_cOption) return true;
        return leg->m_pFirstAtom && leg->m_pFirstAtom->IsTunnel();
    }
    for (const CTrackAtom* atom = leg->m_pFirstAtom; atom; atom = atom->m_pNext)
        if (samePoint(point, atom->m_iX, atom->m_iY)) return atom->IsTunnel();
    return false;
}

// Allows a keyframe where live and planned atoms together number fewer than two. A single planned
// atom passes, but one crossing a live track makes two and is refused. A point off the map is
// refused too.
bool CGhostSegment::CanPlaceKeyframe(H_CPoint point) const
{
    const CTile* tile = GetGame().GetTileGrid().GetTileAt(point.x, point.y);
    if (!tile) return false;
    int n = 0;
    for (const CTrackAtom* atom = tile->GetFirstLiveAtom(); atom; atom = atom->m_pNextOnTile)
        ++n;
    if (n > 1) return false;
    for (const CTrackAtom* atom = GetPlannedAtoms(point.x, point.y); atom; atom = atom->m_pNextOnTile)
        ++n;
    return n < 2;
}
