// CTrackSegmentArray: every track segment of the game, in the slot of its id. It makes a segment
// from a laid route, registers and deletes segments, finds them by id for every subsystem and runs
// the daily and monthly passes over them. The game object owns the one array.
//
// Ids are never reused within a game: a deleted segment keeps its slot, and a new one always takes
// a new slot at the end. Segments are freed only when the whole array is emptied, so a pointer
// once found stays valid while the game runs.
//
// The engine thread changes the array while it holds the simulation lock exclusively; the slots
// grow only then. Other threads read segments under the shared hold of the same lock.
#pragma once

#include "lib/ArrayList.h"

#include <cstdint>

class CTrackAtom;
class CTrackSegment;
struct TrackCostTotals;

// CreateSegment's flags.
constexpr uint32_t kSegmentPrebuilt = 1;       // laid at once (starting tracks)
constexpr uint32_t kSegmentStartingTrains = 8; // the owner's starting trains are assigned
// The path cells of a route: the direction of the step in the low byte, the tunnel flag of the
// tile entered in the high byte.
constexpr int kPathCellTunnelShift = 8;

class CTrackSegmentArray : public ArrayList
{
public:
    // Not owning, thread-safe, 16 slots growing by 16.
    CTrackSegmentArray();
    // Deletes every segment.
    ~CTrackSegmentArray() override;

    // The segment in the slot, deleted ones included; null outside the array.
    CTrackSegment* GetAt(int index) const;
    // A live segment (neither deleted nor unregistered), or with deletedOnly only a deleted one;
    // null otherwise.
    CTrackSegment* GetSegment(int32_t id, bool deletedOnly = false) const;
    int GetCount() const { return getUsedSize(); }

    // A segment for the owner along a route of steps path cells from (x1, y1); (x2, y2) is where
    // the route says it ends. The cells may come from another machine: every step must stay on the
    // map before any atom is made, else nothing is made and null is returned.
    CTrackSegment* CreateSegment(int owner, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                                 const TrackCostTotals& totals, int steps, const uint16_t* cells,
                                 const char* note, uint32_t flags, int32_t completionTime);
    // Registers the segment in a new slot at the end: its id and its atoms' ids become that slot.
    CTrackSegment* AddSegment(CTrackSegment* segment);
    // Deletes a live segment from the game: off its cities and tiles, its trains home, its crossings
    // undone. The object keeps its slot.
    void DeleteSegment(int32_t id);
    // Frees every segment and empties the array.
    void DeleteAll();
    // Every segment's queues forget their cargo without deleting it: the end of a game discards
    // the cargo arenas whole.
    void ForgetCargo();

    // The player's locomotives of the old type replaced by the new on one segment (-1: all of the
    // player's): the number replaced.
    int UpgradeSegment(int player, int32_t id, int oldType, int newType, int cargoClass);
    // The owner's next live segment after fromId (before it when backwards), wrapping round; null
    // when the search comes back to fromId.
    CTrackSegment* FindNextOwnedSegment(int owner, int32_t fromId, bool backwards) const;

    // The daily passes: the cargo expiring at live, complete segments, and a day's work units for
    // every live segment still under construction, in slot order.
    void PurgeExpiredCargo();
    void AdvanceConstruction(int32_t units);
    // The monthly passes: the month's units moved into each live, complete segment's traffic, and
    // the segments' timed effects.
    void RecordMonthlyStatistics();
    void UpdateEffects();

    // Set to 0 when made; nothing else reads it.
    int32_t m_iReserved = 0;

private:
    // The atoms of a route, checked on the map; null when a step leaves it or memory runs out.
    CTrackAtom* makeAtoms(int32_t x1, int32_t y1, int steps, const uint16_t* cells, int32_t& outCount);
};
