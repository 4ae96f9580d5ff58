// CRouteSearch: the cheapest way from one city to every other over the track network, for one
// company slot and cargo class, reported per destination as the first segment to take and the
// route's time - the rows of the routing tables. Changing onto another company's track costs a
// hand-off penalty by the two companies' relation. On top of it sit the lay-track tool's
// estimates: the cargo a new segment between two neighbouring cities would attract
// (EstimateNewTrackTraffic), and a city's neighbours ranked by that per mile
// (FindBestRoutesFromCity), each a CRoutePath of steps.
//
// A search is made for one task, reset before each run and destroyed after it. It keeps per city
// its place in the open list, or, once the city is closed, the whole first-segment id and time.
//
// A search runs over a route graph: the network for one class as it stands, read once from the
// cities' segment lists into flat arrays with each step's weight, so that the many searches of a
// table update walk plain memory instead of the segments. A graph holds only while nothing in the
// network changes; the searches of one update all see the same network.
#pragma once

#include "world/RouteTable.h"

#include <climits>
#include <cstdint>
#include <vector>

class CCity;
class CTrackSegment;

// Run's flags.
constexpr int kRouteUseAllTrack = 1; // track under construction and track without trains count

// The first segment's cost of a segment under construction (quarter ticks), and of the virtual
// link to a target.
constexpr int32_t kRouteConstructionTime = 1000;
constexpr int32_t kRouteVirtualLinkTime = 10;
// Keys at or above this are never queued.
constexpr int32_t kRouteKeyLimit = 0x3FFFFFFF;

// The query front's track checks the best-neighbour ranking asks for, and the answers it accepts.
constexpr int kRouteBuildCheckFlags = 79;
constexpr int kRouteBuildAllowed = 0;
constexpr int kRouteBuildNotAffordable = 266;
constexpr int kRouteBuildNoRoute = 264;

// One cargo generator of a city as the estimates read it.
struct RouteGenerator
{
    uint16_t destination = 0xFFFF;
    uint16_t quantity = 0; // a month
    int32_t tariff = 0;
};

// What the routing asks of parts of the game that join it with their own work: the segments'
// cargo queues (answered from the queues themselves), the game's timed effects, the cities' cargo
// generators and the query front's track check. The defaults are the running game's own answers;
// tests may install others.
class CRouteWorld
{
public:
    virtual ~CRouteWorld() = default;

    // The delay of the segment's outbound queue at the end named by the city, for the class.
    virtual int32_t GetQueueTime(const CTrackSegment& segment, int city, int cargoClass);
    // The search's edge weight (CTrackSegment::GetQueueLoad): the queue time plus the class's
    // average transit and delay, held at the 32-bit limit.
    virtual int32_t GetQueueLoad(const CTrackSegment& segment, int city, int cargoClass);
    // The game's timed-effect factor on routing weights: the war factor low of the game's effect
    // list (1.0 without a war).
    virtual float GetWarFactorLow();
    // Generator index of the class at the city (CCity::GetDestination); false past the last.
    virtual bool GetDestination(const CCity& city, int cargoClass, int index, RouteGenerator& out);
    // CGameInterface::CanBuildTrack, for the player (negative: none).
    virtual int CanBuildTrack(int cityA, int cityB, int player, int flags);
};

// Installs the answers; null restores the defaults. The world must outlive its use.
void SetRouteWorld(CRouteWorld* world);
CRouteWorld& GetRouteWorld();

// One step of a path: cargo that would travel from source to destination over a new segment.
struct RouteStep
{
    uint16_t m_iSource = 0;
    uint16_t m_iDestination = 0;
    uint32_t m_iUnits = 0; // monthly quantity x months
    uint32_t m_iCount = 1;
    uint32_t m_iValue = 0; // monthly quantity x tariff x months
    uint32_t m_iReserved = 0;
    uint16_t m_iClass = 0;
    uint32_t m_iSide = 0; // 0 when it leaves from the new segment's first city, 1 from the second
};

// The steps of an estimate, with their total value and units per class computed once.
class CRoutePath
{
public:
    CRoutePath() { m_steps.reserve(10); }
    virtual ~CRoutePath() = default;
    CRoutePath(const CRoutePath&) = delete;
    CRoutePath& operator=(const CRoutePath&) = delete;

    void AddStep(const RouteStep& step);
    int GetCount() const { return (int)m_steps.size(); }
    const RouteStep& GetStep(int index) const { return m_steps[(size_t)index]; }

    // The sum of the steps' values; 0 for an empty path.
    uint32_t GetTotalCost();
    // The steps' units summed by class.
    void SumByClass(uint32_t out[2]);
    // Deletes the steps, then the path.
    void Delete() { delete this; }

private:
    std::vector<RouteStep> m_steps;
    uint32_t m_iTotalValue = 0;     // 0: not yet computed
    uint32_t m_aiUnits[2] = {0, 0}; // both 0: not yet computed
};

// A neighbour of a city as the best-neighbour ranking gives it; held by the lay-track tool.
struct RouteQuery
{
    CRoutePath* m_pPath = nullptr;
    uint32_t m_iTotalValue = 0;
    uint32_t m_aiUnits[2] = {0, 0};
    int32_t m_iNeighbour = -1;
    double m_dValuePerMile = 0.0;

    // Deletes the path and empties the record.
    void Clear();
};

// The network for one cargo class and set of Run flags, read from the game as it stands.
class CRouteGraph
{
public:
    // One step out of a city over one segment, in the city's list order.
    struct Edge
    {
        int32_t segment;
        int32_t other;     // the city at the other end
        int32_t weight;    // the search's edge weight from this city
        int32_t queueTime; // the queue time at this city (a first segment's time is without it)
        int32_t owner;
        bool live; // the segment array knows it as a live segment
        bool building;
    };

    // Reads the network for the class and flags; false when memory runs out (then the graph is
    // empty).
    bool Build(int cargoClass, int flags);
    bool IsBuilt() const { return m_iCityCount >= 0; }
    int GetClass() const { return m_iClass; }
    int GetFlags() const { return m_iFlags; }
    int GetCityCount() const { return m_iCityCount; }
    // The city's part of the network: cities of different parts never reach each other. Joined
    // over the steps in either direction, so one part may hold cities that cannot reach all of it.
    int32_t GetPart(int city) const { return m_part[(size_t)city]; }
    const Edge* EdgesBegin(int city) const { return m_edges.data() + m_first[(size_t)city]; }
    const Edge* EdgesEnd(int city) const { return m_edges.data() + m_first[(size_t)city + 1]; }
    // The hand-off penalty of GetHandoffPenalty for a route whose first segment is first (or a
    // mark, then the slot's company owns the route) stepping onto the edge's segment.
    void Penalty(int32_t first, const Edge& edge, int slot, int32_t& timePenalty, int32_t& costPenalty) const
    {
        OwnerPenalty(RouteOwner(first, slot), edge, timePenalty, costPenalty);
    }
    // Penalty in two steps, the first once per route: the company whose hand-offs the route pays
    // (kNoRouteOwner when its first segment no longer exists, and it pays none), then the penalty
    // of stepping onto the edge's segment.
    static constexpr int32_t kNoRouteOwner = INT32_MIN;
    int32_t RouteOwner(int32_t first, int slot) const
    {
        if (first < 0) return slot;
        if (first >= (int32_t)m_ownerOf.size()) return kNoRouteOwner;
        return m_ownerOf[(size_t)first]; // kNotLive is kNoRouteOwner
    }
    void OwnerPenalty(int32_t routeOwner, const Edge& edge, int32_t& timePenalty, int32_t& costPenalty) const
    {
        timePenalty = 0;
        costPenalty = 0;
        if (routeOwner == kNoRouteOwner || !edge.live) return;
        if (routeOwner >= 0 && routeOwner < kCachedOwners && edge.owner >= 0 && edge.owner < kCachedOwners)
        {
            if (!m_known[routeOwner][edge.owner])
            {
                ownerPenalty(routeOwner, edge.owner, m_penalty[routeOwner][edge.owner][0],
                             m_penalty[routeOwner][edge.owner][1]);
                m_known[routeOwner][edge.owner] = true;
            }
            timePenalty = m_penalty[routeOwner][edge.owner][0];
            costPenalty = m_penalty[routeOwner][edge.owner][1];
            return;
        }
        ownerPenalty(routeOwner, edge.owner, timePenalty, costPenalty);
    }

private:
    void ownerPenalty(int routeOwner, int owner, int32_t& timePenalty, int32_t& costPenalty) const;

    std::vector<int32_t> m_first; // per city, its first edge; one more entry closes the last
    std::vector<Edge> m_edges;
    std::vector<int32_t> m_part; // per city, the smallest city of its part
    // By segment id: the owner of a live segment, or kNotLive.
    std::vector<int32_t> m_ownerOf;
    static constexpr int32_t kNotLive = kNoRouteOwner;
    // Penalties between small owner ids, worked out once: time and cost per (route owner, owner).
    static constexpr int kCachedOwners = 16;
    mutable int32_t m_penalty[kCachedOwners][kCachedOwners][2];
    mutable bool m_known[kCachedOwners][kCachedOwners];
    int m_iClass = 0;
    int m_iFlags = 0;
    int m_iCityCount = -1;
};

class CRouteSearch
{
public:
    CRouteSearch() = default;
    virtual ~CRouteSearch();
    CRouteSearch(const CRouteSearch&) = delete;
    CRouteSearch& operator=(const CRouteSearch&) = delete;

    // First call: the node table for the game's current city count and the node heap for that
    // many nodes; false when memory runs out. Later calls empty the table and return true.
    bool Reset();
    // From start to every city (with a target, the target also counts as joined to the start at
    // the cost of the virtual link) for the company slot and class, written into row (one cell
    // per city of the table): 1, or 0 when a node cannot be made or queued.
    int Run(int start, int target, RouteCell* row, int slot, int cargoClass, int flags);
    // The same over a graph built for the class and flags wanted; the graph must still hold.
    int Run(int start, int target, RouteCell* row, int slot, const CRouteGraph& graph);
    // Run without a target that stops once every city marked in wanted (wantedCount of them) is
    // closed: the cells of those cities are as a whole run writes them, the other cells of the row
    // may say no route where a whole run finds one.
    int RunFor(int start, RouteCell* row, int slot, const CRouteGraph& graph, const uint8_t* wanted,
               int wantedCount);
    int GetCityCount() const { return m_iCityCount; }

private:
    // A city's entry: its state (unreached, closed, or its place in the open list), and its best
    // way found so far - once closed, the final one.
    static constexpr int32_t kUnreached = -1;
    static constexpr int32_t kClosed = -2;
    struct Entry
    {
        int32_t state;
        int32_t key;
        int32_t firstSegment;
        int32_t time;
    };
    void emptyOpenList() { m_iOpen = 0; }
    int run(int start, int target, RouteCell* row, int slot, const CRouteGraph& graph, const uint8_t* wanted,
            int wantedCount);
    // The open list: a binary min-heap by key of the open cities, from place 1, with the keys
    // beside it. Its rules are CNodeHeap's, so equal keys leave in the same order.
    void push(int city, int32_t key);
    int pop();
    void siftUp(int place);
    void siftDown(int place);

    std::vector<Entry> m_entries;
    std::vector<int32_t> m_reached; // the cities opened since the last reset
    std::vector<int32_t> m_openCity;
    std::vector<int32_t> m_openKey;
    int m_iOpen = 0;
    bool m_bMade = false;
    int m_iCityCount = 0;
};

// The time and cost of changing from the route's company (the owner of its first segment, or
// the slot's company when the route has none yet) onto the segment's: 0 for the same company,
// onto or from the shortline company, or for a segment that no longer exists.
void GetHandoffPenalty(int32_t firstSegment, int32_t segment, int slot, int32_t& timePenalty,
                       int32_t& costPenalty);

// The cargo a new segment between cities a and b would carry for the player over months: 0 with
// the path (null when no cargo would come) and its step count, or 1 when a search fails.
int EstimateNewTrackTraffic(int cityA, int cityB, int months, int player, CRoutePath*& path, int& count);

// The city's neighbours the player may build to and is not yet at, best value per mile first:
// 0 with the records filled (at most kCityNeighbourCount; the caller owns their paths), or the
// failure of an estimate (then no record is left).
int FindBestRoutesFromCity(int city, int months, int player, RouteQuery* records, int& count);
