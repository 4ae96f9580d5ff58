// CTrackPath: one leg of a planned route, between two end points or keyframes. It runs the path
// search for its two points, turns the cells found into its chain of planned atoms and keeps the
// leg's cost totals, the cells of its last search and the cost bounds that blend cheap building
// with cheap running.
//
// A leg owns its atoms from its first up to the one before its last; the last belongs to the next
// leg (as its first), except on the route's last leg, which also owns its end piece. Planned atoms
// live on the route's atom map only, never on the tiles' lists.
#pragma once

#include "Source/RunTime/runtime/Geometry.h"
#include "world/PathCellBuffer.h"
#include "world/TrackCostTotals.h"

#include <cstdint>
#include <memory>

class CTrackAtom;

class CTrackPath
{
public:
    // A leg without atoms, cells, totals or cost bounds, on the route's atom map.
    CTrackPath(int32_t x1, int32_t y1, int32_t x2, int32_t y2, CTrackAtom** atomMap, uint8_t option);
    virtual ~CTrackPath() = default;
    CTrackPath(const CTrackPath&) = delete;
    CTrackPath& operator=(const CTrackPath&) = delete;

    // Plans the leg, which has discarded its atoms, from start to end, which become its points.
    // previousAtom is the last atom of the leg before (the first atom here, which the leg owns
    // from now on), nextAtom the first atom of the leg after (its last here); either may be null.
    // otherLeg is the leg before, whose last cell follows this leg's tunnel option. Returns 0 and
    // the leg's last atom, or an error of the search (1, 4, 50), in which case the leg holds
    // previousAtom alone and the chain ends there.
    int BuildPath(H_CPoint start, H_CPoint end, int player, bool tunnelsAllowed, bool crossBorders,
                  uint8_t option, CTrackAtom* previousAtom, CTrackAtom* nextAtom, bool isLast,
                  CTrackPath* otherLeg, int A, int B, CTrackAtom** outLastAtom);
    // Applies the leg's tunnel option to its first atom and moves the difference into its totals:
    // 0, or 6 when the leg has no atoms or the first atom's tile cannot hold a tunnel.
    int ComputeCost(CTrackPath* otherLeg, int player);
    // Puts the leg's own atoms on the atom map or takes them off; the first only with includeFirst.
    void LinkAtoms(bool link, bool includeFirst);
    // Takes the leg's own atoms off the atom map and deletes them, the first only with
    // includeFirst. A kept first atom ends the chain.
    void Discard(bool includeFirst);
    void ClearCostBounds();
    bool HasCostBounds() const { return m_bHasCostBounds; }

    // The cells of the last search, null before one succeeded.
    const CPathCellBuffer* GetCells() const { return m_pCells.get(); }
    CPathCellBuffer* GetCells() { return m_pCells.get(); }
    void SetCells(std::unique_ptr<CPathCellBuffer> cells) { m_pCells = std::move(cells); }
    // Search statistics of the last BuildPath: the nodes expanded by all of its searches.
    int GetExpandedCount() const { return m_iExpanded; }

    H_CPoint m_start;
    H_CPoint m_end;
    int32_t m_iAtomCount = 0;
    CTrackAtom* m_pFirstAtom = nullptr;
    H_CRect m_bounds{0, 0, 0, 0};
    TrackCostTotals m_totals;
    // Found once per leg: the cheapest building cost with its running cost, and the cheapest
    // running cost with its building cost.
    int32_t m_iCheapestBuildCost = 0;
    int32_t m_iCheapestBuildRunCost = 0;
    int32_t m_iCheapestRunCost = 0;
    int32_t m_iCheapestRunBuildCost = 0;
    CTrackAtom** m_ppAtomMap;
    uint8_t m_cOption; // tunnel wanted at the leg's first atom

private:
    bool m_bHasCostBounds = false;
    std::unique_ptr<CPathCellBuffer> m_pCells;
    int m_iExpanded = 0;
};
