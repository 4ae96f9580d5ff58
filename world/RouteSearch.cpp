// CRouteSearch: a Dijkstra search over the cities, keyed by time plus the hand-off costs of the
// companies whose track it runs over, with the lay-track tool's traffic estimates built on it.
// The game's own answers of CRouteWorld sit at the top.
#include "world/RouteSearch.h"

#include "companies/Player.h"
#include "companies/PlayerArray.h"
#include "engine/Game.h"
#include "engine/GameInterface.h"
#include "engine/TimedEffect.h"
#include "lib/Logger.h"
#include "lib/Machine.h"
#include "world/CargoGenerator.h"
#include "world/City.h"
#include "world/CityArray.h"
#include "world/TrackSegment.h"
#include "world/TrackSegmentArray.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <memory>
#include <new>

namespace
{

// Answers when nothing is installed for the machine. CRouteWorld has no data members, so one
// object can serve every machine.
CRouteWorld s_gameWorld;
// Installed per machine: each machine answers from its own game.
PerMachine<std::atomic<CRouteWorld*>> s_world;

// Sums are made in 64 bits and narrowed here: INT32_MAX plus a penalty stays INT32_MAX instead of
// wrapping to a negative time.
int32_t saturate(int64_t value)
{
    return (int32_t)std::clamp<int64_t>(value, INT32_MIN, INT32_MAX);
}

bool isValidClass(int cargoClass)
{
    return cargoClass == 0 || cargoClass == 1;
}

// The time and cost of a hand-off between two companies by their relation.
void handoffTerms(int32_t relation, int32_t& timePenalty, int32_t& costPenalty)
{
    // The time goes into a route's reported time; the cost goes into the search key, except for
    // the shortline slot. Relation 1, which callers pass when the route's owner has no player
    // record, takes the default terms.
    switch (relation)
    {
    case 0: // war
        timePenalty = 72;
        costPenalty = 12000;
        break;
    case 2: // alliance
        timePenalty = 8;
        costPenalty = 8;
        break;
    default:
        timePenalty = 16;
        costPenalty = 120;
        break;
    }
}

} // namespace

int32_t CRouteWorld::GetQueueTime(const CTrackSegment& segment, int city, int cargoClass)
{
    if (!isValidClass(cargoClass)) return 0;
    // The queue is the one at this city's end, so the same segment can weigh differently in its
    // two directions.
    return segment.GetOutboundQueue(segment.GetEndIndex(city), cargoClass).m_tDelay;
}

int32_t CRouteWorld::GetQueueLoad(const CTrackSegment& segment, int city, int cargoClass)
{
    // A load of INT32_MAX lies above kRouteKeyLimit, so the search drops such an edge instead of
    // treating it as free.
    if (!isValidClass(cargoClass)) return INT32_MAX;
    return saturate((int64_t)GetQueueTime(segment, city, cargoClass) +
                    segment.m_aiAverageTransit[cargoClass] + segment.m_aiAverageDelay[cargoClass]);
}

float CRouteWorld::GetWarFactorLow()
{
    return GetGame().GetGameEffectList().GetWarFactorLow();
}

bool CRouteWorld::GetDestination(const CCity& city, int cargoClass, int index, RouteGenerator& out)
{
    CargoGeneratorSummary summary;
    if (!city.GetDestination(cargoClass, index, summary)) return false;
    out.destination = summary.m_iDestination;
    out.quantity = summary.m_iQuantity;
    out.tariff = summary.m_iTariff;
    return true;
}

int CRouteWorld::CanBuildTrack(int cityA, int cityB, int player, int flags)
{
    // The range is tested before narrowing; otherwise a player of 65536 would turn into player 0.
    const uint16_t who = player >= 0 && player < kTrackNoPlayer ? (uint16_t)player : kTrackNoPlayer;
    return CGameInterface::CanBuildTrack(cityA, cityB, who, flags, nullptr);
}

void SetRouteWorld(CRouteWorld* world)
{
    // The release store pairs with the acquire load in GetRouteWorld: a thread that sees the
    // pointer also sees the object as it was built before installing.
    s_world.Get().store(world, std::memory_order_release);
}

CRouteWorld& GetRouteWorld()
{
    CRouteWorld* world = s_world.Get().load(std::memory_order_acquire);
    return world ? *world : s_gameWorld;
}

// ---------------------------------------------------------------------------------------------

void CRoutePath::AddStep(const RouteStep& step)
{
    m_steps.push_back(step);
    // A new step voids both cached sums; zero is the mark that makes the next call add them up
    // again.
    m_iTotalValue = 0;
    m_aiUnits[0] = m_aiUnits[1] = 0;
}

uint32_t CRoutePath::GetTotalCost()
{
    // The sum can start on the member itself because it is known to be 0 here. A path truly worth
    // 0 is simply added up again at each call, with the same result.
    if (m_iTotalValue == 0)
        for (const RouteStep& step : m_steps)
            m_iTotalValue += step.m_iValue;
    return m_iTotalValue;
}

void CRoutePath::SumByClass(uint32_t out[2])
{
    if (m_aiUnits[0] == 0 && m_aiUnits[1] == 0)
        for (const RouteStep& step : m_steps)
            m_aiUnits[step.m_iClass & 1] += step.m_iUnits;
    out[0] = m_aiUnits[0];
    out[1] = m_aiUnits[1];
}

void RouteQuery::Clear()
{
    // The record owns its path, but copying a record copies only the pointer. Of several copies
    // just one may be cleared.
    if (m_pPath) m_pPath->Delete();
    m_pPath = nullptr;
    m_iTotalValue = 0;
    m_dValuePerMile = 0.0;
    m_aiUnits[0] = m_aiUnits[1] = 0;
    m_iNeighbour = -1;
}

// ---------------------------------------------------------------------------------------------

CRouteSearch::~CRouteSearch() = default;

bool CRouteSearch::Reset()
{
    // A later reset undoes only the cities the last run opened, so its price follows that run and
    // not the map. The table keeps the city count of the first call, and run refuses a graph with
    // another count.
    if (m_bMade)
    {
        emptyOpenList();
        for (const int32_t city : m_reached)
            m_entries[(size_t)city] = Entry{kUnreached, -1, -1, -1};
        m_reached.clear();
        return true;
    }
    const int n = GetGame().GetCityArray().GetCount();
    try
    {
        // A map without cities still gets a table, so that every later call sees a made search.
        m_entries.assign((size_t)std::max(n, 1), Entry{kUnreached, -1, -1, -1});
        // One place more than the cities, because the heap starts at place 1, where the parent of
        // place p is p / 2.
        m_openCity.assign((size_t)std::max(n, 1) + 1, 0);
        m_openKey.assign((size_t)std::max(n, 1) + 1, 0);
        // A run opens a city at most once, so with this room reserved the push_back in run does
        // not allocate.
        m_reached.reserve((size_t)std::max(n, 1));
    }
    catch (const std::bad_alloc&)
    {
        // m_bMade is still false here, so runs return 0 and the next Reset tries the allocation
        // again.
        m_entries.clear();
        m_openCity.clear();
        m_openKey.clear();
        m_reached.clear();
        return false;
    }
    m_iOpen = 0;
    m_iCityCount = n;
    m_bMade = true;
    return true;
}

// The new city goes to the bottom and rises from there; siftUp also writes its place into its
// entry. The caller must have checked that there is room.
void CRouteSearch::push(int city, int32_t key)
{
    ++m_iOpen;
    m_openCity[(size_t)m_iOpen] = city;
    m_openKey[(size_t)m_iOpen] = key;
    siftUp(m_iOpen);
}

// The list must not be empty. The last city moves to the top and sinks to its place; the caller
// must mark the returned city closed, as its entry still holds a place in the heap.
int CRouteSearch::pop()
{
    const int top = m_openCity[1];
    m_openCity[1] = m_openCity[(size_t)m_iOpen];
    m_openKey[1] = m_openKey[(size_t)m_iOpen];
    // Needed when a single city remains: siftDown is then skipped and nothing else would record
    // its new place.
    m_entries[(size_t)m_openCity[1]].state = 1;
    --m_iOpen;
    if (m_iOpen > 1) siftDown(1);
    return top;
}

// The moving city is held aside while larger parents drop one place, then written once. Each shift
// updates the parent's entry too, since run finds a city's heap place through its state.
void CRouteSearch::siftUp(int place)
{
    const int32_t moving = m_openCity[(size_t)place];
    const int32_t key = m_openKey[(size_t)place];
    while (place > 1)
    {
        const int up = place / 2;
        // Stopping at an equal key keeps the city that is already higher in front.
        if (m_openKey[(size_t)up] <= key) break;
        const int32_t parent = m_openCity[(size_t)up];
        m_openCity[(size_t)place] = parent;
        m_openKey[(size_t)place] = m_openKey[(size_t)up];
        m_entries[(size_t)parent].state = place;
        place = up;
    }
    m_openCity[(size_t)place] = moving;
    m_openKey[(size_t)place] = key;
    m_entries[(size_t)moving].state = place;
}

void CRouteSearch::siftDown(int place)
{
    const int32_t moving = m_openCity[(size_t)place];
    const int32_t key = m_openKey[(size_t)place];
    for (;;)
    {
        const int left = 2 * place;
        if (left > m_iOpen) break;
        int child = left;
        // The right child is taken only when strictly smaller, so on equal keys the left one
        // rises.
        if (left + 1 <= m_iOpen && m_openKey[(size_t)left + 1] < m_openKey[(size_t)left]) child = left + 1;
        if (!(m_openKey[(size_t)child] < key)) break;
        m_openCity[(size_t)place] = m_openCity[(size_t)child];
        m_openKey[(size_t)place] = m_openKey[(size_t)child];
        m_entries[(size_t)m_openCity[(size_t)place]].state = place;
        place = child;
    }
    m_openCity[(size_t)place] = moving;
    m_openKey[(size_t)place] = key;
    m_entries[(size_t)moving].state = place;
}

int CRouteSearch::Run(int start, int target, RouteCell* row, int slot, int cargoClass, int flags)
{
    // Bad arguments are turned away before the graph is built, which reads the whole network.
    if (!m_bMade || !row || start < 0 || start >= m_iCityCount || !isValidClass(cargoClass)) return 0;
    CRouteGraph graph;
    if (!graph.Build(cargoClass, flags)) return 0;
    return Run(start, target, row, slot, graph);
}

int CRouteSearch::Run(int start, int target, RouteCell* row, int slot, const CRouteGraph& graph)
{
    return run(start, target, row, slot, graph, nullptr, 0);
}

int CRouteSearch::RunFor(int start, RouteCell* row, int slot, const CRouteGraph& graph, const uint8_t* wanted,
                         int wantedCount)
{
    return run(start, kRouteAllCities, row, slot, graph, wanted, wantedCount);
}

// Closes cities in order of key and relaxes their edges. Key and time are carried apart: the key
// decides which way wins, the time is what the row reports. The row is written only at the end, so
// a return of 0 leaves it as it was.
int CRouteSearch::run(int start, int target, RouteCell* row, int slot, const CRouteGraph& graph,
                      const uint8_t* wanted, int wantedCount)
{
    if (!m_bMade || !row || start < 0 || start >= m_iCityCount || graph.GetCityCount() != m_iCityCount)
        return 0;
    // A target that is the start itself would be re-opened by every pop of the start.
    const bool hasTarget = target >= 0 && target < m_iCityCount && target != start;
    // For the shortline slot the key takes the time penalty in place of the cost, so key and time
    // grow alike: a hand-off at war adds 72 to the key, not 12000.
    const bool shortline = slot == kShortlineSlot;

    // Every city is opened at most once: the open list never holds more than the cities.
    auto open = [&](int city, int32_t key, int32_t firstSegment, int32_t time) -> bool
    {
        if (m_iOpen >= m_iCityCount) return false;
        Entry& e = m_entries[(size_t)city];
        e.key = key;
        e.firstSegment = firstSegment;
        e.time = time;
        m_reached.push_back(city);
        push(city, key);
        return true;
    };

    // The start carries a mark instead of a segment id, so its own edges are charged as hand-offs
    // from the slot's company.
    if (!open(start, 0, kRouteStartCity, 0)) return 0;
    while (m_iOpen > 0)
    {
        const int city = pop();
        Entry& closed = m_entries[(size_t)city];
        // Replaces the heap place left by pop. From here on the city's key, first segment and time
        // are final.
        closed.state = kClosed;
        const int32_t key = closed.key;
        const int32_t first = closed.firstSegment;
        const int32_t time = closed.time;
        // A closed city keeps its answer: once the wanted ones are all closed the rest is not read.
        if (wanted && wanted[city] && --wantedCount == 0)
        {
            // Cities still open keep a heap place as their state, which is how the row loop below
            // knows to leave them out.
            emptyOpenList();
            break;
        }

        // The link is added when the start closes, while no other city is open yet, so the target
        // cannot be opened twice. It competes like an edge: a direct segment giving key 7 replaces
        // it, one giving key 10 does not.
        if (city == start && hasTarget &&
            !open(target, key + kRouteVirtualLinkTime, kRouteVirtualLink, kRouteVirtualLinkTime))
        {
            emptyOpenList();
            return 0;
        }

        // The first segment's owner stays the route's company for the whole way, and each step
        // onto another company's track is charged again. With a first segment of company 1 and two
        // more of company 2 on default terms, the key gains 2 x 120 and the time 2 x 16.
        const int32_t routeOwner = graph.RouteOwner(first, slot);
        for (const CRouteGraph::Edge* edge = graph.EdgesBegin(city); edge != graph.EdgesEnd(city); ++edge)
        {
            Entry& next = m_entries[(size_t)edge->other];
            if (next.state == kClosed) continue;

            int32_t timePenalty = 0, costPenalty = 0;
            graph.OwnerPenalty(routeOwner, *edge, timePenalty, costPenalty);
            const int64_t weight = edge->weight;
            // Added in 64 bits because a weight can be INT32_MAX. The limit test that follows
            // drops such a sum, which makes the later narrowing exact.
            const int64_t newKey = (int64_t)key + weight + (shortline ? timePenalty : costPenalty);
            if (newKey >= kRouteKeyLimit) continue;
            // The first segment is chosen on leaving the start; every later city inherits it.
            const int32_t newFirst = city == start ? edge->segment : first;
            const int32_t newTime = saturate((int64_t)time + timePenalty + weight);

            if (next.state == kUnreached)
            {
                if (!open(edge->other, (int32_t)newKey, newFirst, newTime))
                {
                    emptyOpenList();
                    return 0;
                }
                continue;
            }
            // An equal key keeps the way found first.
            if (next.key <= newKey) continue;
            next.key = (int32_t)newKey;
            next.firstSegment = newFirst;
            next.time = newTime;
            // The heap compares its own copy of the keys, so it must change together with the
            // entry. A key only gets smaller here, so moving up is enough. The state is a heap
            // place at this point, as closed and unreached cities were dealt with above.
            m_openKey[(size_t)next.state] = (int32_t)newKey;
            siftUp(next.state);
        }
    }

    // A route's time is without the queue time of its first segment at the start.
    int32_t startSegment = kRouteNoSegment;
    int32_t startQueue = 0;
    bool startLive = false;
    // Only a city that was reached can have a route.
    std::fill(row, row + m_iCityCount, RouteCell{});
    for (const int32_t city : m_reached)
    {
        const Entry& e = m_entries[(size_t)city];
        // After an early stop some reached cities are still open; their way may not be the best,
        // so their cells stay empty.
        if (e.state != kClosed) continue;
        int32_t cost = e.time;
        if (e.firstSegment >= 0)
        {
            if (e.firstSegment != startSegment)
            {
                startSegment = e.firstSegment;
                startLive = false;
                for (const CRouteGraph::Edge* edge = graph.EdgesBegin(start); edge != graph.EdgesEnd(start);
                     ++edge)
                    if (edge->segment == startSegment)
                    {
                        startLive = edge->live;
                        startQueue = edge->queueTime;
                        break;
                    }
            }
            // With a queue time of 30, transit 50 and delay 5 the first step weighs 85, and a
            // route of that step alone reports 55. Routes beginning with a mark keep their full
            // time.
            if (startLive) cost = saturate((int64_t)cost - startQueue);
        }
        row[city].m_iSegment = e.firstSegment;
        row[city].m_iCost = cost;
    }
    return 1;
}

// ---------------------------------------------------------------------------------------------

bool CRouteGraph::Build(int cargoClass, int flags)
{
    // The count stays -1 until everything is read, so a failed build reads as not built and run
    // refuses it.
    m_iCityCount = -1;
    m_first.clear();
    m_edges.clear();
    m_part.clear();
    m_ownerOf.clear();
    // Relations may have changed since the last build. Clearing the flags is enough, as m_penalty
    // is read only where its flag is set.
    std::fill(&m_known[0][0], &m_known[0][0] + kCachedOwners * kCachedOwners, false);
    if (!isValidClass(cargoClass)) return false;
    CGame& game = GetGame();
    CRouteWorld& world = GetRouteWorld();
    const CTrackSegmentArray& segments = game.GetTrackSegmentArray();
    const int n = game.GetCityArray().GetCount();
    try
    {
        m_ownerOf.assign((size_t)segments.GetCount(), kNotLive);
        for (int id = 0; id < segments.GetCount(); ++id)
            if (const CTrackSegment* segment = segments.GetSegment(id))
                m_ownerOf[(size_t)id] = segment->GetOwner();
        m_first.reserve((size_t)n + 1);
        for (int city = 0; city < n; ++city)
        {
            // Edges of all cities lie in one array, in city order. Cities with 2, 0 and 3 edges
            // give 0, 2, 2, 5, and the equal pair makes the second city's range empty.
            m_first.push_back((int32_t)m_edges.size());
            const CCity* here = game.GetCity(city);
            for (CTrackSegment* segment = here ? here->GetFirstSegment() : nullptr; segment;
                 segment = segment->GetNextAtCity(city))
            {
                const bool building = segment->IsUnderConstruction();
                // Without kRouteUseAllTrack, only finished track with at least one locomotive for
                // this class counts.
                if (!(flags & kRouteUseAllTrack) && (building || segment->GetLocoCount(cargoClass) == 0))
                    continue;
                const int other = segment->GetOtherEnd(city);
                // The other end is used as an index into the search's table and into m_part, so
                // ends outside the map are dropped here.
                if (other < 0 || other >= n) continue;
                Edge edge;
                edge.segment = segment->GetId();
                edge.other = other;
                edge.weight =
                    building ? kRouteConstructionTime : world.GetQueueLoad(*segment, city, cargoClass);
                edge.queueTime = world.GetQueueTime(*segment, city, cargoClass);
                edge.owner = segment->GetOwner();
                edge.live = edge.segment >= 0 && edge.segment < (int32_t)m_ownerOf.size() &&
                            m_ownerOf[(size_t)edge.segment] != kNotLive;
                edge.building = building;
                m_edges.push_back(edge);
            }
        }
        m_first.push_back((int32_t)m_edges.size());
        // Parts by union of the steps' ends, each named by its smallest city.
        m_part.resize((size_t)n);
        for (int city = 0; city < n; ++city)
            m_part[(size_t)city] = city;
        auto root = [this](int32_t city)
        {
            // Each pass points a city at its grandparent and moves there: for the chain 5, 3, 1
            // city 5 then points straight to 1, which shortens later walks.
            while (m_part[(size_t)city] != city)
                city = m_part[(size_t)city] = m_part[(size_t)m_part[(size_t)city]];
            return city;
        };
        for (int city = 0; city < n; ++city)
            for (int32_t e = m_first[(size_t)city]; e < m_first[(size_t)city + 1]; ++e)
            {
                const int32_t a = root(city), b = root(m_edges[(size_t)e].other);
                // The smaller root wins, which keeps every root the smallest city of its part.
                if (a != b) m_part[(size_t)std::max(a, b)] = std::min(a, b);
            }
        // Flattens what is left of the chains, so GetPart needs a single read.
        for (int city = 0; city < n; ++city)
            m_part[(size_t)city] = root(city);
    }
    catch (const std::bad_alloc&)
    {
        m_first.clear();
        m_edges.clear();
        m_part.clear();
        m_ownerOf.clear();
        return false;
    }
    m_iClass = cargoClass;
    m_iFlags = flags;
    m_iCityCount = n;
    return true;
}

// GetHandoffPenalty's rules once both owners are known and the segment is live.
void CRouteGraph::ownerPenalty(int routeOwner, int owner, int32_t& timePenalty, int32_t& costPenalty) const
{
    timePenalty = 0;
    costPenalty = 0;
    if (IsShortlineOwner(routeOwner)) return;
    if (owner == routeOwner || IsShortlineOwner(owner)) return;
    const CPlayer* player = GetGame().GetPlayerArray().GetPlayer(routeOwner);
    // The relation is read from the route owner's side. Without a player record, 1 selects the
    // default terms of 16 and 120.
    handoffTerms(player ? player->GetRelation(owner) : 1, timePenalty, costPenalty);
}

// ---------------------------------------------------------------------------------------------

void GetHandoffPenalty(int32_t firstSegment, int32_t segmentId, int slot, int32_t& timePenalty,
                       int32_t& costPenalty)
{
    // Zeroed first, so each early return below means no penalty. The segments are read as they are
    // now, not from a graph's stored owners.
    timePenalty = 0;
    costPenalty = 0;
    CGame& game = GetGame();
    const CTrackSegmentArray& segments = game.GetTrackSegmentArray();
    int routeOwner = slot;
    if (firstSegment >= 0)
    {
        const CTrackSegment* first = segments.GetSegment(firstSegment);
        if (!first) return;
        routeOwner = first->GetOwner();
    }
    if (IsShortlineOwner(routeOwner)) return;
    const CTrackSegment* segment = segments.GetSegment(segmentId);
    if (!segment) return;
    const int owner = segment->GetOwner();
    if (owner == routeOwner || IsShortlineOwner(owner)) return;
    // A route owner without a company record meets others on normal terms.
    const CPlayer* player = game.GetPlayerArray().GetPlayer(routeOwner);
    handoffTerms(player ? player->GetRelation(owner) : 1, timePenalty, costPenalty);
}

namespace
{

// The steps of one side of a new segment from `from` toward `other`: cargo that would leave a city
// best reached over the new link, toward a destination the player reaches from `from` and does not
// already serve from `other`.
void collectSide(int from, int other, const RouteCell* fromRow, const RouteCell* otherRow,
                 const RouteCell* linked, int n, int cargoClass, int months, int player, uint32_t side,
                 bool excuseOther, CRoutePath*& path)
{
    CGame& game = GetGame();
    CRouteWorld& world = GetRouteWorld();
    const CTrackSegmentArray& segments = game.GetTrackSegmentArray();
    auto ownRoute = [&](const RouteCell& cell)
    {
        // A route over a segment that has gone counts as the player's: nothing is learnt from it.
        if (!cell.HasRoute()) return false;
        // A mark has no segment to look up, so it too counts as the player's route.
        const CTrackSegment* segment = cell.m_iSegment >= 0 ? segments.GetSegment(cell.m_iSegment) : nullptr;
        return !segment || segment->GetOwner() == player;
    };
    for (int x = 0; x < n; ++x)
    {
        // Keeps only cities whose best way from `from` begins with the virtual link, meaning the
        // new segment would improve on the existing track.
        if (x == from || linked[x].m_iSegment != kRouteVirtualLink) continue;
        if (ownRoute(fromRow[x])) continue;
        const CCity* city = game.GetCity(x);
        if (!city) continue;
        // The player must already be present where the cargo starts. The far end may be excused,
        // since the new segment itself would bring the player there.
        if (!(excuseOther && x == other) && !city->HasPlayerPresence(player, false, -1)) continue;
        RouteGenerator generator;
        for (int index = 0; world.GetDestination(*city, cargoClass, index, generator); ++index)
        {
            const int d = generator.destination;
            // A destination of 0xFFFF falls out as being past the last city. Cargo bound for
            // `other` would not cross the new segment.
            if (d >= n || d == other) continue;
            const int32_t via = linked[d].m_iSegment;
            // The destination must be `from` itself or lie behind a real segment from it. One best
            // reached over the link is on the far side, so cargo to it has no need to cross.
            if (via < 0 && via != kRouteStartCity) continue;
            if (d != from && !fromRow[d].HasRoute()) continue;
            if (ownRoute(otherRow[d])) continue;
            RouteStep step;
            step.m_iSource = (uint16_t)x;
            step.m_iDestination = (uint16_t)d;
            step.m_iUnits = (uint32_t)generator.quantity * (uint32_t)months;
            step.m_iCount = 1;
            // A quantity of 4 at tariff 50 over 12 months gives 48 units and a value of 2400.
            step.m_iValue = (uint32_t)generator.quantity * (uint32_t)generator.tariff * (uint32_t)months;
            step.m_iClass = (uint16_t)cargoClass;
            step.m_iSide = side;
            // Made with the first step, so a side that finds no cargo leaves the path null.
            if (!path) path = new CRoutePath;
            path->AddStep(step);
        }
    }
}

} // namespace

// Runs four searches per class: from each city alone, then from each with the virtual link to the
// other. Comparing the rows tells which cargo would move onto the new segment.
int EstimateNewTrackTraffic(int cityA, int cityB, int months, int player, CRoutePath*& path, int& count)
{
    path = nullptr;
    count = 0;
    CRouteSearch search;
    auto fail = [&]()
    {
        // Steps may already have been gathered from an earlier side or class; they go with the
        // path, so the caller gets nothing to free.
        if (path) path->Delete();
        path = nullptr;
        count = 0;
        return 1;
    };
    // This first reset fixes the city count that the sizes of the three rows depend on.
    if (!search.Reset()) return fail();
    const int n = search.GetCityCount();
    std::unique_ptr<RouteCell[]> fromA(new (std::nothrow) RouteCell[(size_t)std::max(n, 1)]);
    std::unique_ptr<RouteCell[]> fromB(new (std::nothrow) RouteCell[(size_t)std::max(n, 1)]);
    std::unique_ptr<RouteCell[]> linked(new (std::nothrow) RouteCell[(size_t)std::max(n, 1)]);
    if (!fromA || !fromB || !linked) return fail();
    auto run = [&](int start, int target, RouteCell* row, int cargoClass)
    { return search.Reset() && search.Run(start, target, row, player, cargoClass, kRouteUseAllTrack) == 1; };
    for (int c = 0; c < 2; ++c)
    {
        if (!run(cityA, kRouteAllCities, fromA.get(), c) || !run(cityB, kRouteAllCities, fromB.get(), c) ||
            !run(cityA, cityB, linked.get(), c))
            return fail();
        collectSide(cityA, cityB, fromA.get(), fromB.get(), linked.get(), n, c, months, player, 0, true,
                    path);
        // The linked row is used again for the other direction, so this run must wait until the
        // first side has been collected.
        if (!run(cityB, cityA, linked.get(), c)) return fail();
        collectSide(cityB, cityA, fromB.get(), fromA.get(), linked.get(), n, c, months, player, 1, false,
                    path);
    }
    // No cargo is still a success: 0 is returned with a null path and a count of 0.
    count = path ? path->GetCount() : 0;
    return 0;
}

int FindBestRoutesFromCity(int cityId, int months, int player, RouteQuery* records, int& count)
{
    count = 0;
    CGame& game = GetGame();
    const CCity* city = game.GetCity(cityId);
    if (!city || !records) return 0;
    CRouteWorld& world = GetRouteWorld();
    for (int k = 0; k < kCityNeighbourCount; ++k)
    {
        const uint16_t neighbour = city->GetNeighbour(k);
        if (neighbour == kNoCity) continue;
        const int answer = world.CanBuildTrack(cityId, neighbour, player, kRouteBuildCheckFlags);
        // A segment the player can't pay for yet is ranked as well; other refusals drop the
        // neighbour.
        if (answer != kRouteBuildAllowed && answer != kRouteBuildNotAffordable) continue;
        const CCity* other = game.GetCity(neighbour);
        if (!other || other->HasPlayerPresence(player, false, -1)) continue;
        CRoutePath* path = nullptr;
        int steps = 0;
        const int result = EstimateNewTrackTraffic(cityId, neighbour, months, player, path, steps);
        if (result != 0)
        {
            // The records gathered so far own their paths, so they are cleared before the failure
            // is passed on.
            for (int i = 0; i < count; ++i)
                records[i].Clear();
            count = 0;
            return result;
        }
        if (!path) continue;
        const int distance = city->DistanceTo(neighbour);
        // Keeps the division below from a zero divisor and from a negative distance turned into a
        // huge unsigned one. No record owns the path yet, so it is deleted here.
        if (distance <= 0)
        {
            path->Delete();
            continue;
        }
        RouteQuery record;
        record.m_pPath = path;
        record.m_iTotalValue = path->GetTotalCost();
        path->SumByClass(record.m_aiUnits);
        record.m_iNeighbour = neighbour;
        // The division is between integers and drops the fraction before the conversion: 1000 over
        // 3 miles ranks as 333.0.
        record.m_dValuePerMile = (double)(record.m_iTotalValue / (uint32_t)distance);
        // Best first; an equal value keeps its order of arrival.
        int at = 0;
        while (at < count && !(records[at].m_dValuePerMile < record.m_dValuePerMile))
            ++at;
        // Shifting copies path pointers, but the doubled entry at `at` is overwritten next, so
        // each path ends up with one owner. The caller's array needs room for kCityNeighbourCount
        // records.
        for (int i = count; i > at; --i)
            records[i] = records[i - 1];
        records[at] = record;
        ++count;
    }
    return 0;
}
