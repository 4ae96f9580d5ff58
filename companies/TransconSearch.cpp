// The transcontinental award's two searches over the track network: the flood that tells whether
// one side of a new segment reaches the source or an open destination, and the search for the
// cheapest chain of finished segments from a city to a city set (miles, plus a heavy penalty for
// each change of owner).
#include "companies/AwardLog.h"
#include "companies/Player.h"
#include "companies/PlayerArray.h"
#include "companies/TransconBonus.h"
#include "engine/EngineOptions.h"
#include "engine/Game.h"
#include "lib/LinkedList.h"
#include "lib/Logger.h"
#include "lib/ObjectTree.h"
#include "world/City.h"
#include "world/CityArray.h"
#include "world/TrackSegment.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace
{

// Added to the cost for each change of owner along a chain, in the same unit as miles. A chain
// with one change less therefore wins unless it is more than 10000 miles longer.
constexpr int32_t kOwnerChangePenalty = 10000;
// Worse than a real distance on the map, yet far enough below the 32-bit limit that a cost can be
// added to it without overflow.
constexpr int32_t kNoEstimate = 999999999;

const char* segmentName(const CTrackSegment* segment)
{
    return segment ? segment->GetNameForEngine(false, false).c_str() : "<none>";
}

const char* cityName(const CCity* city)
{
    return city ? city->GetName().c_str() : "<none>";
}

// Null when the segment reports a negative id for its far end, so callers test the result before
// using it.
CCity* otherEnd(const CTrackSegment* segment, int cityId)
{
    const int other = segment->GetOtherEnd(cityId);
    return other < 0 ? nullptr : GetGame().GetCity(other);
}

// One place of the route search: a city reached over a segment.
class CTransconNode : public LibObject
{
public:
    CTransconNode(CCity* city, CTrackSegment* segment) : city(city), segment(segment)
    {
        // Puts segment and city into one number: segment 3 and city 7 give 3 * 65536 + 7 = 196615.
        // Keys stay distinct as long as city ids are below 65536.
        key = (int64_t)segment->GetId() * 65536 + city->GetId();
        const CCity* far = otherEnd(segment, city->GetId());
        const int owner = segment->GetOwner();
        const CPlayer* player = GetGame().GetPlayerArray().GetPlayerLocked(owner);
        char text[512];
        std::snprintf(text, sizeof text, "%s -> %s (segId=%d, owner=%s(%d))", cityName(city), cityName(far),
                      (int)segment->GetId(), player ? player->GetName().c_str() : "<none>", owner);
        setName(text);
    }

    // Orders by key alone, ignoring cost and name, so a fresh candidate finds the stored node for
    // the same city and segment, and a node's costs can change while it sits in the tree.
    int compare(const LibObject* other, int) const override
    {
        const int64_t otherKey = static_cast<const CTransconNode*>(other)->key;
        return otherKey > key ? 1 : otherKey < key ? -1 : 0;
    }

    CCity* city;
    CTrackSegment* segment;
    // Sum from the start of the search, owner penalties included.
    int32_t cost = 0;
    // Miles of this node's own segment only, without penalty; used for the log.
    int32_t realCost = 0;
    int32_t estimate = 0;
    // The sum of cost and estimate, by which the next node is chosen.
    int32_t total = 0;
    CTransconNode* parent = nullptr;
    bool closed = false;
    // The node's entry in whichever of the open and closed lists holds it; it must be renewed on
    // each move, since removal goes through it.
    LinkedListNode* handle = nullptr;
    // Segment ids hold 32 bits, so the key needs more than 32.
    int64_t key = 0;
};

struct GoalBox
{
    // The limits start inverted, so the first goal city sets all four.
    int32_t left = INT32_MAX, top = INT32_MAX, right = INT32_MIN, bottom = INT32_MIN;

    // Straight-line miles from the city to the box around the goal cities, 0 inside it. With goals
    // at tiles (10,20) and (14,18) the box runs from 10 to 15 and from 18 to 21; a city at (18,25)
    // is 3 and 4 squares away, so 5 squares times the miles per square.
    int32_t estimate(const CCity* city) const
    {
        if (!city) return kNoEstimate;
        const int32_t x = city->GetTileX(0), y = city->GetTileY(0);
        const double dx = x < left ? left - x : x > right ? x - right : 0;
        const double dy = y < top ? top - y : y > bottom ? y - bottom : 0;
        return (int32_t)(std::sqrt(dx * dx + dy * dy) * GetLocalEngineOptions().nMilesPerGameSquare);
    }
};

} // namespace

// A depth-first walk that calls itself for the city at the far end of each segment. It marks
// cities and segments in the member sets and clears neither, so bits already set on entry narrow
// the search. The route parameter is written only when the result is 2.
int CTransconBonus::FloodFromCity(std::vector<CTrackSegment*>& list, CCity* city, int owner,
                                  CTransconRoute*& route)
{
    const int cityId = city->GetId();
    SetAwardBit(m_visitedCities, cityId);
    // The source is tested before the destinations, so a city in both counts as source. Both tests
    // come before the middle set, since an end of the connection may lie outside it.
    if (m_sourceSet.Contains(city))
    {
        AwardLog(LOGCAT_TransconDetail, "%s terminates the search at the source", cityName(city));
        return 1;
    }
    for (int r = 0; r < m_routes.getUsedSize(); ++r)
    {
        auto* destination = static_cast<CTransconRoute*>(m_routes.getUnlocked(r));
        if (destination->IsCompleted() || !destination->GetDestination().Contains(city)) continue;
        route = destination;
        AwardLog(LOGCAT_TransconDetail, "%s terminates the search in the dest", cityName(city));
        return 2;
    }
    if (!m_middleSet.Contains(city))
    {
        AwardLog(LOGCAT_TransconDetail, "%s terminates the search by leaving the country", cityName(city));
        return 0;
    }
    // The first pass takes only track of the given owner, the second takes what is left of
    // anyone's. An award for one player gets no second pass, so its flood never changes owner.
    const int passes = m_bOnePlayer ? 1 : 2;
    for (int pass = 0; pass < passes; ++pass)
    {
        for (CTrackSegment* segment = city->GetFirstSegment(); segment;
             segment = segment->GetNextAtCity(cityId))
        {
            if (!segment->IsLive()) continue;
            if (m_blockedSegments.IsSet(segment->GetId()) || (pass == 0 && segment->GetOwner() != owner))
                continue;
            AwardLog(LOGCAT_TransconDetail, "  Testing %s", segmentName(segment));
            // Marked before going on, so neither the second pass nor a deeper call tries this
            // segment again, even when it leads nowhere.
            SetAwardBit(m_blockedSegments, segment->GetId());
            SetAwardBit(m_visitedCities, cityId);
            CCity* other = otherEnd(segment, cityId);
            if (!other) break;
            // Together with the bit set on entry this keeps the walk from circling when the track
            // forms a loop.
            if (m_visitedCities.IsSet(other->GetId())) continue;
            // Passes on the owner of this segment, not the first one, so after a change of owner
            // the new owner's track is preferred.
            const int r = FloodFromCity(list, other, segment->GetOwner(), route);
            if (r != 0)
            {
                AwardLog(LOGCAT_TransconDetail, "Adding %s to the list", segmentName(segment));
                // Appended after the deeper call has returned: if segment A leads to B and B
                // reaches the end, the list receives B, then A.
                list.push_back(segment);
                return r;
            }
        }
    }
    return 0;
}

// A best-first search: it repeatedly expands the open node with the lowest total of cost so far
// and estimated miles to the goal. A node stands for a city together with the segment it was
// reached over, because the owner of that segment decides whether the next one costs a penalty.
bool CTransconBonus::FindRoute(CCity* startCity, CTrackSegment* startSegment, const CCitySet& goalSet,
                               std::vector<CTrackSegment*>& out)
{
    if (goalSet.Contains(startCity)) return true;
    GoalBox box;
    bool any = false;
    CCityArray& cities = GetGame().GetCityArray();
    for (int i = 0; i < cities.GetCount(); ++i)
    {
        const CCity* city = cities.GetCity(i);
        if (!city || !goalSet.Contains(city)) continue;
        any = true;
        box.left = std::min(box.left, city->GetTileX(0));
        box.top = std::min(box.top, city->GetTileY(0));
        // One past the city's tile, so the box covers the whole tile.
        box.right = std::max(box.right, city->GetTileX(0) + 1);
        box.bottom = std::max(box.bottom, city->GetTileY(0) + 1);
    }
    // With no goal city on the map the box still has its inverted limits, and no chain could end.
    if (!any) return false;

    std::vector<std::unique_ptr<CTransconNode>> nodes; // every node found; the tree only indexes
    ObjectTree tree(false, 0);
    LinkedList open(false), closed(false);
    auto logNode = [](const char* format, const CTransconNode* n)
    { AwardLog(LOGCAT_TransconDetail, format, n->getName(), n->total, n->cost, n->estimate, n->realCost); };

    // The vector holds pointers, so the raw ones in the tree, the lists and parent stay valid when
    // it grows.
    nodes.push_back(std::make_unique<CTransconNode>(startCity, startSegment));
    CTransconNode* start = nodes.back().get();
    start->estimate = box.estimate(startCity);
    start->total = start->estimate;
    start->handle = open.append(start);
    tree.add(start);

    while (open.getCount() > 0)
    {
        CTransconNode* node = nullptr;
        for (LinkedListNode* entry = open.getHead(); entry; entry = entry->next)
        {
            auto* candidate = static_cast<CTransconNode*>(entry->object);
            // A strict comparison, so among equal totals the entry met first in the list wins.
            if (!node || candidate->total < node->total) node = candidate;
        }
        logNode("pulling %s off the open list for processing (f=%d, cost=%d, h=%d, realCost=%d)", node);
        open.removeNode(node->handle);
        node->handle = nullptr;

        // Tested when a node is pulled, not when it is found, so a cheaper way to the goal can
        // still turn up while the node waits in the open list.
        if (goalSet.Contains(node->city))
        {
            AwardLog(LOGCAT_TransconDetail, "\tand it is a goal node");
            // Follows the parents back to the start, which yields the goal's segment first. The
            // start segment is left out because the caller already has it.
            for (CTransconNode* n = node; n; n = n->parent)
                if (n->segment != startSegment) out.push_back(n->segment);
            return true;
        }

        const int cityId = node->city->GetId();
        const int cameFrom = node->segment->GetOtherEnd(cityId);
        for (CTrackSegment* s = node->city->GetFirstSegment(); s; s = s->GetNextAtCity(cityId))
        {
            if (!s->IsLive()) continue;
            // Besides the segment just used, this skips parallel track back to the city it came
            // from.
            if (s == node->segment || s->GetOtherEnd(cityId) == cameFrom || s->IsUnderConstruction() ||
                m_usedSegments.IsSet(s->GetId()))
                continue;
            CCity* next = otherEnd(s, cityId);
            if (!next ||
                !(m_middleSet.Contains(next) || goalSet.Contains(next) || m_sourceSet.Contains(next)))
                continue;
            auto candidate = std::make_unique<CTransconNode>(next, s);
            candidate->realCost = s->GetLength();
            // From a node with cost 40, a segment of 25 miles under another owner gives 40 + 25 +
            // 10000 = 10065; with an estimate of 30 the total is 10095.
            candidate->cost = node->cost + candidate->realCost +
                              (s->GetOwner() != node->segment->GetOwner() ? kOwnerChangePenalty : 0);
            candidate->estimate = box.estimate(next);
            candidate->total = candidate->cost + candidate->estimate;
            candidate->parent = node;
            logNode("\tTesting new node %s (f=%d, cost=%d, h=%d, realCost=%d)", candidate.get());

            auto* found = static_cast<CTransconNode*>(tree.find(candidate.get()));
            if (!found)
            {
                AwardLog(LOGCAT_TransconDetail, "\t\tAdding it to open");
                candidate->handle = open.append(candidate.get());
                tree.add(candidate.get());
                nodes.push_back(std::move(candidate));
                continue;
            }
            // Both nodes stand for the same city and so have the same estimate; comparing totals
            // compares costs. On a tie the older node stays.
            if (found->total <= candidate->total)
            {
                AwardLog(LOGCAT_TransconDetail, "\t\tRejecting it because we're already there");
                continue;
            }
            bool loop = false;
            // Checks the node itself and its ancestors. Hanging one of them below its own
            // descendant would make the parents a ring, and the walk back from the goal would
            // never end.
            for (const CTransconNode* n = node; n && !loop; n = n->parent)
                loop = n == found;
            if (loop)
            {
                AwardLog(LOGCAT_TransconDetail, "\t\tRejecting it because it would cause a loop.");
                continue;
            }
            AwardLog(LOGCAT_TransconDetail, "\t\treplacing because new f (%d) is less than old f (%d)",
                     candidate->total, found->total);
            found->cost = candidate->cost;
            found->realCost = candidate->realCost;
            found->total = found->estimate + candidate->cost;
            found->parent = node;
            // A closed node has already passed its old cost to its neighbours, so it must be
            // expanded again. One still in the open list needs no move, because each pull scans
            // the whole list.
            if (found->closed)
            {
                AwardLog(LOGCAT_TransconDetail, "\t\t\tMoving it from closed to open");
                closed.removeNode(found->handle);
                found->handle = open.append(found);
                found->closed = false;
            }
        }
        node->handle = closed.append(node);
        node->closed = true;
    }
    // The open list ran empty: no chain of permitted segments reaches the set, and nothing was
    // appended.
    return false;
}
