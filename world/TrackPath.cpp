// One leg of a planned route: its searches, the atoms made from the cells found, its tunnel option
// and its place on the route's atom map.
#include "world/TrackPath.h"

#include "engine/Game.h"
#include "lib/Logger.h"
#include "world/Directions.h"
#include "world/SearchGrid.h"
#include "world/TileGrid.h"
#include "world/TrackAtom.h"

#include <algorithm>
#include <new>

namespace
{

// Gives the address of the tile's head pointer, so callers can change the list itself. The map is
// row by row: on a grid 100 wide, (3,2) is entry 203. A null map or a point off the grid gives
// null, which LinkAtoms skips.
CTrackAtom** atomListAt(CTrackAtom** atomMap, int x, int y)
{
    const CTileGrid& grid = GetGame().GetTileGrid();
    if (!atomMap || !grid.IsInBounds(x, y)) return nullptr;
    return &atomMap[(size_t)y * (size_t)grid.GetWidth() + (size_t)x];
}

// Walks the addresses of the links instead of the atoms, so removing the head needs no case of its
// own. An atom that is not on the list leaves it unchanged.
void unlinkFromList(CTrackAtom** head, CTrackAtom* atom)
{
    for (CTrackAtom** link = head; *link; link = &(*link)->m_pNextOnTile)
        if (*link == atom)
        {
            *link = atom->m_pNextOnTile;
            atom->m_pNextOnTile = nullptr;
            return;
        }
}

bool isOnList(const CTrackAtom* head, const CTrackAtom* atom)
{
    for (const CTrackAtom* a = head; a; a = a->m_pNextOnTile)
        if (a == atom) return true;
    return false;
}

// The rectangle is half open: right and bottom lie one past the last cell. Cells (2,3) and (5,4)
// give {2,3,6,5}. With first set, the old contents are dropped.
void includeInBounds(H_CRect& r, int x, int y, bool first)
{
    if (first)
    {
        r = {x, y, x + 1, y + 1};
        return;
    }
    r.left = std::min(r.left, x);
    r.top = std::min(r.top, y);
    r.right = std::max(r.right, x + 1);
    r.bottom = std::max(r.bottom, y + 1);
}

} // namespace

CTrackPath::CTrackPath(int32_t x1, int32_t y1, int32_t x2, int32_t y2, CTrackAtom** atomMap, uint8_t option)
    : m_start{x1, y1}, m_end{x2, y2}, m_ppAtomMap(atomMap), m_cOption(option)
{
}

// After this the next BuildPath with both weights nonzero runs its two bounding searches again.
// The bounds are not tied to the end points; until cleared here they are reused as they are.
void CTrackPath::ClearCostBounds()
{
    m_iCheapestBuildCost = m_iCheapestBuildRunCost = m_iCheapestRunCost = m_iCheapestRunBuildCost = 0;
    m_bHasCostBounds = false;
}

// Runs one search, or three when both weights count and no bounds are known, then turns the n
// cells found into a chain of n + 1 atoms. The last atom is shared with the next leg, unless this
// leg ends the route.
int CTrackPath::BuildPath(H_CPoint start, H_CPoint end, int player, bool tunnelsAllowed, bool crossBorders,
                          uint8_t option, CTrackAtom* previousAtom, CTrackAtom* nextAtom, bool isLast,
                          CTrackPath* otherLeg, int A, int B, CTrackAtom** outLastAtom)
{
    if (outLastAtom) *outLastAtom = nullptr;
    m_iExpanded = 0;
    SearchGrid grid;
    m_cOption = option;
    // The leg now runs between these points, and owns the atom it starts from, whether or not a
    // path is found. The cells of an earlier search no longer describe it: a leg whose search
    // fails has none, so the route cannot be packed for a build.
    m_start = start;
    m_end = end;
    m_pFirstAtom = previousAtom;
    m_iAtomCount = previousAtom ? 1 : 0;
    m_pCells.reset();
    if (!grid.SetWindow(start.x, start.y, end.x, end.y, m_ppAtomMap))
    {
        LogLine(LOG_ERROR, "Leaving BuildPath (OOM)");
        return PATH_OUT_OF_MEMORY;
    }
    // An atom's in-direction points back to where the track came from, so its opposite is the
    // direction of travel. A leg entered from the west goes on searching eastward. Without a valid
    // one the search starts with no direction.
    const uint8_t startDirection =
        previousAtom && IsValidDirection(previousAtom->m_cInDirection)
            ? (uint8_t)OppositeDirection(previousAtom->m_cInDirection)
            : kNoDirection;

    // Finds the two extremes between which the blend is scaled: weights 1,0 for the cheapest
    // building, 0,1 for the cheapest running. The flag is set after both succeed, so a failure of
    // either makes the next call run both again.
    if (A != 0 && B != 0 && !m_bHasCostBounds)
    {
        CPathCellBuffer cells;
        TrackCostTotals totals;
        int32_t sx = start.x, sy = start.y, ex = end.x, ey = end.y;
        int result = grid.FindPath(cells, sx, sy, ex, ey, player, tunnelsAllowed, crossBorders, 1, 0, 0, 0, 0, 0,
                                   startDirection, totals);
        m_iExpanded += grid.GetExpandedCount();
        if (result != 0) return result;
        m_iCheapestBuildCost = totals.totalToPay;
        m_iCheapestBuildRunCost = totals.runningCost;
        sx = start.x, sy = start.y, ex = end.x, ey = end.y;
        result = grid.FindPath(cells, sx, sy, ex, ey, player, tunnelsAllowed, crossBorders, 0, 1, 0, 0, 0, 0,
                               startDirection, totals);
        m_iExpanded += grid.GetExpandedCount();
        if (result != 0) return result;
        m_iCheapestRunCost = totals.runningCost;
        m_iCheapestRunBuildCost = totals.totalToPay;
        m_bHasCostBounds = true;
    }
    int a = A, b = B;
    const int32_t cMin = m_iCheapestBuildCost, rMin = m_iCheapestRunCost;
    const int32_t cMax = m_iCheapestRunBuildCost, rMax = m_iCheapestBuildRunCost;
    // Example: cheapest building is 500 with running cost 40, cheapest running is 30 and also
    // costs 500 to build. Then cMax equals cMin, and the search goes by running cost alone.
    if (A != 0 && B != 0)
    {
        // When one path is cheapest both ways there is nothing to blend (and no range to divide by).
        if (cMax <= cMin)
            a = 0, b = 1;
        else if (rMax <= rMin)
            a = 1, b = 0;
    }

    auto cells = std::make_unique<CPathCellBuffer>();
    int32_t sx = start.x, sy = start.y, ex = end.x, ey = end.y;
    const int result = grid.FindPath(*cells, sx, sy, ex, ey, player, tunnelsAllowed, crossBorders, a, b, cMin,
                                     rMin, cMax, rMax, startDirection, m_totals);
    m_iExpanded += grid.GetExpandedCount();
    if (result != 0) return result;

    // The atoms, in path order.
    const int n = cells->m_iCount;
    const uint16_t* c = cells->m_pCells;
    CTrackAtom* first = previousAtom;
    CTrackAtom* made = nullptr; // the first atom made here, for clean-up
    // Frees the atoms made in this call and stops at nextAtom, which the next leg owns. It follows
    // m_pNext from the first one made, so each new atom must be linked before the next is
    // allocated.
    auto outOfMemory = [&]()
    {
        for (CTrackAtom* atom = made; atom && atom != nextAtom;)
        {
            CTrackAtom* following = atom->m_pNext;
            delete atom;
            atom = following;
        }
        if (previousAtom) previousAtom->m_pNext = nullptr;
        m_pFirstAtom = previousAtom;
        m_iAtomCount = previousAtom ? 1 : 0;
        LogLine(LOG_ERROR, "Leaving BuildPath (OOM)");
        return PATH_OUT_OF_MEMORY;
    };
    // Only a leg with no leg before it makes its own first atom. As a route end its in-direction
    // equals its out-direction. The reads of c[0] rely on a successful search holding at least one
    // cell.
    if (!first)
    {
        first = new (std::nothrow) CTrackAtom;
        if (!first) return outOfMemory();
        made = first;
        first->m_iX = sx;
        first->m_iY = sy;
        first->m_cInDirection = (uint8_t)CPathCellBuffer::Direction(c[0]);
    }
    first->m_bKeyframe = 1;
    first->m_cOutDirection = (uint8_t)CPathCellBuffer::Direction(c[0]);
    first->m_pNext = nullptr;
    m_start = {first->m_iX, first->m_iY};
    includeInBounds(m_bounds, first->m_iX, first->m_iY, true);

    CTrackAtom* previous = first;
    int x = first->m_iX, y = first->m_iY;
    for (int i = 1; i < n; ++i)
    {
        // Cell i - 1 describes the step into atom i: the direction taken and whether that atom is
        // a tunnel. Two cells going east from (10,5) give atoms at (10,5), (11,5) and (12,5).
        GetNeighbourCell(x, y, x, y, CPathCellBuffer::Direction(c[i - 1]));
        auto* atom = new (std::nothrow) CTrackAtom;
        if (!atom) return outOfMemory();
        if (!made) made = atom;
        atom->m_iX = x;
        atom->m_iY = y;
        atom->m_cInDirection = (uint8_t)OppositeDirection(CPathCellBuffer::Direction(c[i - 1]));
        atom->m_bTunnel = CPathCellBuffer::Tunnel(c[i - 1]) ? 1 : 0;
        atom->m_cOutDirection = (uint8_t)CPathCellBuffer::Direction(c[i]);
        previous->m_pNext = atom;
        previous = atom;
        includeInBounds(m_bounds, x, y, false);
    }
    GetNeighbourCell(x, y, x, y, CPathCellBuffer::Direction(c[n - 1]));
    const uint8_t lastIn = (uint8_t)OppositeDirection(CPathCellBuffer::Direction(c[n - 1]));
    CTrackAtom* last = nextAtom;
    if (last)
    {
        if (last->m_iX != x || last->m_iY != y)
            LogLine(LOG_WARNING, "CTrackPath::BuildPath ends at (%d,%d), the next leg starts at (%d,%d)", x, y,
                    last->m_iX, last->m_iY);
        // Only the inbound side is rewritten; the out-direction belongs to the next leg's own
        // path.
        last->m_cInDirection = lastIn;
    }
    else
    {
        last = new (std::nothrow) CTrackAtom;
        if (!last) return outOfMemory();
        if (!made) made = last;
        last->m_iX = x;
        last->m_iY = y;
        last->m_cInDirection = last->m_cOutDirection = lastIn;
    }
    // The shared atom takes its tunnel flag from this leg's last cell. When the next leg changes
    // that flag, its ComputeCost must therefore rewrite the cell too.
    last->m_bTunnel = CPathCellBuffer::Tunnel(c[n - 1]) ? 1 : 0;
    previous->m_pNext = last;
    includeInBounds(m_bounds, last->m_iX, last->m_iY, false);

    m_pFirstAtom = first;
    m_end = {last->m_iX, last->m_iY};
    // With 4 cells the leg owns 4 atoms, the shared fifth being the next leg's; the route's last
    // leg counts 5. LinkAtoms and Discard rely on this count to stop in time.
    m_iAtomCount = n + (isLast ? 1 : 0);
    // Needs the first atom and the count set above. Its result is dropped: if the tile cannot hold
    // a tunnel, the atom stays as it was and the leg still counts as planned.
    ComputeCost(otherLeg, player);
    m_pCells = std::move(cells);
    if (outLastAtom) *outLastAtom = last;
    return 0;
}

// Prices the first atom before and after the change and books only the difference, so the route
// need not be searched again. An atom already in the wanted state costs nothing more.
int CTrackPath::ComputeCost(CTrackPath* otherLeg, int player)
{
    CTrackAtom* first = m_pFirstAtom;
    if (!first || m_iAtomCount == 0) return PATH_NO_TUNNEL;
    const uint8_t wanted = m_cOption ? 1 : 0;
    if (first->m_bTunnel == wanted) return 0;
    const CTile* tile = first->GetTile();
    if (!tile || GetGame().GetTunnelCost(tile->GetTerrain()) >= kTileBlockedCost) return PATH_NO_TUNNEL;

    TrackCostTotals before, after;
    first->ComputeCost(before, player);
    first->m_bTunnel = wanted;
    // Must follow the change of the flag, so that the atom's work matches its new state before it
    // is priced again.
    first->ComputeWork();
    first->ComputeCost(after, player);
    if (otherLeg)
    {
        CPathCellBuffer* cells = otherLeg->GetCells();
        if (cells && cells->m_iCount > 0)
        {
            // This leg's first atom is the one the other leg's last cell leads to. Only the tunnel
            // part of the cell changes; its direction is kept.
            uint16_t& lastCell = cells->m_pCells[cells->m_iCount - 1];
            lastCell = CPathCellBuffer::MakeCell(CPathCellBuffer::Direction(lastCell), wanted);
        }
    }
    // A total of 1000 with the atom going from 200 to 450 becomes 1250. Unsigned arithmetic makes
    // an overflow wrap, as in TrackCostTotals::Add.
    for (int k = 0; k < TrackCostTotals::COMPONENT_COUNT; ++k)
        m_totals.Set(k, (int32_t)((uint32_t)m_totals.Get(k) + (uint32_t)after.Get(k) - (uint32_t)before.Get(k)));
    return 0;
}

// Bounded by the count, not by the end of the chain, because m_pNext runs on into the next leg.
// Linking an atom twice would make its tile's list circular, hence the check before it is put in
// front.
void CTrackPath::LinkAtoms(bool link, bool includeFirst)
{
    CTrackAtom* atom = m_pFirstAtom;
    for (int i = 0; i < m_iAtomCount && atom; ++i, atom = atom->m_pNext)
    {
        if (i == 0 && !includeFirst) continue;
        CTrackAtom** head = atomListAt(m_ppAtomMap, atom->m_iX, atom->m_iY);
        if (!head) continue;
        if (!link)
            unlinkFromList(head, atom);
        else if (!isOnList(*head, atom))
        {
            atom->m_pNextOnTile = *head;
            *head = atom;
        }
    }
}

void CTrackPath::Discard(bool includeFirst)
{
    if (!m_pFirstAtom || m_iAtomCount == 0) return;
    // Has to come before the deletion: it walks the chain and reads each atom's position, and the
    // map would otherwise keep pointers to freed atoms.
    LinkAtoms(false, includeFirst);
    CTrackAtom* atom = m_pFirstAtom->m_pNext;
    for (int i = 1; i < m_iAtomCount && atom; ++i)
    {
        CTrackAtom* following = atom->m_pNext;
        delete atom;
        atom = following;
    }
    if (includeFirst)
    {
        delete m_pFirstAtom;
        m_pFirstAtom = nullptr;
        m_iAtomCount = 0;
    }
    else
    {
        // The kept atom must not name the ones just deleted.
        m_pFirstAtom->m_pNext = nullptr;
        // The kept atom is still owned, so it stays counted; a later Discard with includeFirst can
        // then delete it.
        m_iAtomCount = 1;
    }
}
