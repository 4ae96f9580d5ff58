// CGhostSegment: a planned route of track between two cities, before it is built. The route is cut
// into up to ten legs at keyframes, the points the player forces it through; moving, adding or
// removing a keyframe re-plans only the legs that meet there. The lay-track tool keeps one as its
// preview, the query front plans one to check a build, and an accepted route's cells travel in
// the build-track request.
//
// A built route's atoms form one chain from leg 0's first atom to the last leg's end piece; every
// planned atom is also on its tile's list of the route's own atom map, never on the tiles' lists,
// so planning never touches the shared world. A route is used by one thread at a time.
#pragma once

#include "Source/RunTime/runtime/Geometry.h"
#include "world/TrackCostTotals.h"

#include <cstdint>
#include <memory>

class CPathCellBuffer;
class CTrackAtom;
class CTrackPath;

// Keyframe results besides the path search's (0, 1, 4, 6, 50).
constexpr int GHOST_NO_SELECTION = 2;
constexpr int GHOST_BAD_KEYFRAME_TILE = 3;
constexpr int GHOST_NOTHING_THERE = 60;
constexpr int GHOST_TOO_MANY_LEGS = 61;
constexpr int GHOST_ROUTE_END = 62;
constexpr int GHOST_ALREADY_THERE = 63;
constexpr int GHOST_INSIDE_LEG = 64;

constexpr int kGhostMaxLegs = 10;
constexpr uint16_t kGhostNoPlayer = 65535;

class CGhostSegment
{
public:
    CGhostSegment() = default;
    // Discards every leg's atoms and resets.
    virtual ~CGhostSegment();
    CGhostSegment(const CGhostSegment&) = delete;
    CGhostSegment& operator=(const CGhostSegment&) = delete;

    // One leg between the two cities' positions, or between the two city tiles; 0 or the
    // search's code, 50 also when an end is not a city. A route planned before is replaced.
    int BuildBetweenCities(int cityA, int cityB, int player);
    int BuildBetweenPoints(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int player);
    // Stores the preferences; re-plans every leg when forced, or when asked and one changed.
    int SetPreferences(int A, int B, bool tunnelsAllowed, bool recomputeWhenChanged, bool force);
    // Re-plans every leg; 0, or the code of the first leg that failed, which clears the built
    // flag (the legs before it are re-planned).
    int Recompute();

    // Back to an empty route: no player, points or selection, preferences 1 and 0, no legs, no
    // atom map.
    void Reset();
    // Every leg drops all its atoms; the legs stay.
    void ClearLegs();
    bool IsEmpty() const { return m_apLegs[0] == nullptr; }

    // The legs' totals summed.
    void GetTotals(TrackCostTotals& out) const;
    CTrackAtom* GetFirstAtom() const;
    // The last atom of the chain, null without atoms.
    CTrackAtom* GetLastAtom() const;
    // Miles along the chain; 0 unless the last planning succeeded.
    int32_t GetLength() const;
    // Days of construction for the chain's work.
    int GetBuildDays() const;
    // Tenths of the time the best passenger and freight locomotives need on average.
    int32_t GetTravelTime() const;
    // Appends every leg's cells, from the start to the end: 0, 1 out of memory (the buffer as it
    // was), or 4 for a leg without cells.
    int WriteToBuffer(CPathCellBuffer& buffer) const;

    // Keyframes.
    int FindKeyframe(H_CPoint point) const;
    int CheckKeyframeAt(int32_t x, int32_t y) const;
    int SelectKeyframe(int32_t x, int32_t y, bool create);
    int Move(int32_t x, int32_t y, bool force);
    int DeleteSelectedKeyframe();
    int DeselectKeyframe();
    int SetLegOption(uint8_t option);
    bool IsTunnelAt(H_CPoint point) const;
    bool CanPlaceKeyframe(H_CPoint point) const;

    int GetLegCount() const;
    CTrackPath* GetLeg(int i) const { return i >= 0 && i < kGhostMaxLegs ? m_apLegs[i] : nullptr; }
    // The planned atoms on a tile, linked through their next-on-tile links; null when none.
    CTrackAtom* GetPlannedAtoms(int32_t x, int32_t y) const;
    // The nodes the searches of the last planning step expanded.
    int GetExpandedCount() const { return m_iExpanded; }

    uint16_t m_iPlayer = kGhostNoPlayer;
    H_CPoint m_start{-1, -1};
    H_CPoint m_end{-1, -1};
    int32_t m_iSelectedKeyframe = -1;
    H_CPoint m_selectedPoint{-1, -1};
    int32_t m_iPreferenceA = 1;
    int32_t m_iPreferenceB = 0;
    uint8_t m_bCrossBorders = 0;
    uint8_t m_bTunnelsAllowed = 0;
    uint8_t m_bBuilt = 0;

private:
    int classifyPoint(int leg, H_CPoint point) const;
    bool isLastLeg(int leg) const;
    // The route's atom map, taken from the grid once and kept while the grid's size holds.
    bool allocateAtomMap();
    // The map back to the grid, the heads of the tiles the route touched cleared.
    void releaseAtomMap();
    void noteTouched(const H_CRect& bounds);
    // Discards a leg's atoms; a first atom that goes is unhooked from the other legs' links first.
    void discardLeg(int i, bool includeFirst);
    // One chain from leg 0's first atom through every leg's first to the end piece.
    bool isJoined() const;
    void deleteLegs();
    int buildLeg(int i, H_CPoint start, H_CPoint end, uint8_t option, CTrackAtom* previous, CTrackAtom* next,
                 bool last, CTrackAtom** outLast);
    int move(int32_t x, int32_t y, bool force);

    std::unique_ptr<CTrackAtom*[]> m_ppAtomMap;
    int32_t m_iMapWidth = 0;
    int32_t m_iMapHeight = 0;
    // The tiles that atoms of the route have stood on since the map was taken.
    H_CRect m_touched{0, 0, 0, 0};
    bool m_bTouched = false;
    CTrackPath* m_apLegs[kGhostMaxLegs] = {};
    int m_iExpanded = 0;
};
