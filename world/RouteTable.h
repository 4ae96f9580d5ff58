// CRouteTable: the routing tables the game object keeps per company slot and cargo class - for
// every pair of cities, the first segment of the best route and its cost. They are searched in
// full when a game starts, recomputed a slice at a time by the clock, patched when a segment
// starts or stops carrying a class, and read by every cargo that leaves a city to choose its next
// segment among the companies present there.
//
// A cell keeps the whole segment id and a 32-bit cost: segment ids grow through a game and costs
// of long routes pass 16 bits. The engine thread owns the tables.
//
// Every cargo that leaves a city asks every slot for a route to its destination, while the searches
// write whole rows: each slot keeps its rows in one block, and beside the tables a map of routes
// says per pair and class which slots have a first segment, so that a pair without routes costs
// one small read and a pair with some touches only their cells.
#pragma once

#include "companies/PlayerData.h"

#include <cstdint>
#include <memory>

class CRouteGraph;
class CRouteSearch;
class CTrackSegment;

// The first-segment marks of a cell besides real segment ids. They are negative, so a test for a
// real segment is a test for an id of 0 or more.
constexpr int32_t kRouteNoSegment = -1;   // no route
constexpr int32_t kRouteVirtualLink = -2; // reached over a search's link to its target
constexpr int32_t kRouteStartCity = -3;   // the city the search started from
// The city argument that stands for every city.
constexpr int kRouteAllCities = 0xFFFF;
// The carrier argument that leaves the choice open.
constexpr int kRouteNoCarrier = 0xFFFF;

// Results of UpdateForSegment and RemoveSegmentRoutes besides 0.
constexpr int ROUTE_NO_MEMORY = 1;
constexpr int ROUTE_SEARCH_FAILED = 2;

// One cell: the route's first segment (or a mark) and its cost in quarter ticks, without the
// queue time of its first segment.
struct RouteCell
{
    int32_t m_iSegment = kRouteNoSegment;
    int32_t m_iCost = -1;

    bool HasRoute() const { return m_iSegment != kRouteNoSegment; }
};

class CRouteTable
{
public:
    // Slots 0 to kMaxPlayers - 1 are the companies', kShortlineSlot the shortline company's.
    static constexpr int kSlotCount = kPlayerSlotCount;

    CRouteTable() = default;
    virtual ~CRouteTable() = default;
    CRouteTable(const CRouteTable&) = delete;
    CRouteTable& operator=(const CRouteTable&) = delete;

    // Frees every table and makes both classes' tables of each company slot below the player
    // count and of the shortline slot, for that many cities, with no route anywhere. False when
    // memory runs out (then no table exists).
    bool Allocate(int playerCount, int cityCount);
    // Frees every table.
    void Free();
    // Allocates for the game's current counts and searches every row of every slot.
    void Rebuild();
    // The company slot's rows from the city (kRouteAllCities: every city) searched again, for
    // cargo class 0 when mask bit 0 is set and class 1 when bit 1 is. A company slot keeps the
    // rows of cities where it is not present.
    void Update(int city, int slot, int mask);
    // Update of both classes, for the cities from first up to last (not included), of every
    // company slot below the player count and then of the shortline slot.
    void UpdateCities(int first, int last, int playerCount);
    // The first segments of the slot's routes from the city forgotten in both classes; their costs
    // stay.
    void ClearRow(int city, int slot);
    // Every route of the company slot from the city becomes no route, in both classes.
    void ClearFromCity(int city, int slot);

    // The first segment (or mark) of the route; kRouteNoSegment when none.
    int32_t GetEntry(int from, int to, int slot, int cargoClass) const;
    void SetEntry(int from, int to, int slot, int cargoClass, const RouteCell& cell);
    // The whole cell; a cell of no route outside the tables.
    RouteCell GetCell(int from, int to, int slot, int cargoClass) const;
    // -1 without a route; otherwise the cost plus the first segment's queue time at from (the cost
    // alone when that segment no longer exists).
    int32_t GetRouteCost(int from, int to, int slot, int cargoClass) const;

    // The segment a cargo at from takes next toward the destination before the deadline (quarter
    // ticks): the carrier's own route when it has one, else a weighted draw among the companies
    // with an acceptable route. chosenSlot receives the slot whose route was taken. Null when no
    // company has one.
    CTrackSegment* PickNextCity(int from, int destination, int32_t deadline, int carrier, int cargoClass,
                                int& chosenSlot) const;
    // The weights of every slot's route (0 for a slot without an accepted one), their total, the
    // number accepted, and the first accepted slot and its segment. With strict only a route that arrives
    // before the deadline is accepted; without it a late one weighs less.
    int ScoreNextCity(int from, int destination, int32_t deadline, int cargoClass, bool strict,
                      float weights[kSlotCount], float& total, int& firstSlot, int32_t& firstSegment) const;

    // Patches the tables when a segment starts (UpdateForSegment) or stops (RemoveSegmentRoutes)
    // carrying a class: 0, ROUTE_NO_MEMORY or ROUTE_SEARCH_FAILED. An unknown segment changes
    // nothing.
    int UpdateForSegment(int32_t segment, int cargoClass);
    int RemoveSegmentRoutes(int32_t segment, int cargoClass);

    bool IsAllocated(int slot) const;
    int GetCityCount() const { return m_iCityCount; }
    // The slots in the order every walk over them takes: the company slots below the player count
    // at allocation, then the shortline slot. Returns how many were written.
    int GetSlotOrder(int out[kSlotCount]) const;

private:
    int patchForSegment(int32_t segment, int cargoClass, bool gained);
    // The slot's place in the walks over the slots, and its bit in the route map; -1 for a slot
    // without tables.
    int slotIndex(int slot) const;
    size_t pairOf(int from, int to) const { return (size_t)from * (size_t)m_iCityCount + (size_t)to; }
    // The cell of the pair for the slot's place; the arguments are in range. Cells are written only
    // through setCell, which keeps the route map.
    const RouteCell& cellAt(int from, int to, int index, int cargoClass) const
    {
        return m_tables[index][cargoClass][pairOf(from, to)];
    }
    void setCell(int from, int to, int index, int cargoClass, const RouteCell& cell)
    {
        const size_t pair = pairOf(from, to);
        m_tables[index][cargoClass][pair] = cell;
        noteRoute(pair, index, cargoClass, cell);
    }
    void noteRoute(size_t pair, int index, int cargoClass, const RouteCell& cell)
    {
        const uint16_t bit = (uint16_t)(1u << index);
        uint16_t& routes = m_routeMap[cargoClass][pair];
        routes = cell.m_iSegment >= 0 ? (uint16_t)(routes | bit) : (uint16_t)(routes & ~bit);
    }
    // Update over the search and the graphs of both classes given, each built when first needed.
    void updateRows(int city, int slot, int mask, CRouteSearch& search, CRouteGraph graphs[2]);
    // Searches the slot's row from the city over the graph into the tables; false when the search
    // fails, and then the row keeps its cells.
    bool searchRow(CRouteSearch& search, const CRouteGraph& graph, int from, int index, int slot);

    // [slot place][class]: cityCount x cityCount cells, row = from, column = to; null when not
    // made.
    std::unique_ptr<RouteCell[]> m_tables[kSlotCount][2];
    // [class]: per pair, bit i set when the slot in place i has a first segment (an id of 0 or
    // more) there.
    std::unique_ptr<uint16_t[]> m_routeMap[2];
    int m_iCityCount = 0;
    int m_iPlayerCount = 0;
    int m_iSlotCount = 0;
};

// The owner is the shortline company: the shortline slot, or the company the game holds as it.
bool IsShortlineOwner(int owner);
