// CRouteTable: the tables' storage, their searches and patches, and the choice of a cargo's next
// segment. The weights of that choice mix 32-bit integer and single-precision steps exactly as
// every machine of a network game must compute them.
#include "world/RouteTable.h"

#include "companies/PlayerArray.h"
#include "engine/Game.h"
#include "lib/Logger.h"
#include "world/City.h"
#include "world/CityArray.h"
#include "world/RouteSearch.h"
#include "world/TrackSegment.h"
#include "world/TrackSegmentArray.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <new>
#include <string>

namespace
{

// Sums of costs and queue times are made in 64 bits and pinned here. 2147483000 + 1000 becomes
// 2147483647; a 32-bit wrap would make it negative, and so long a route would then look cheap and
// on time.
int32_t saturate(int64_t value)
{
    return (int32_t)std::clamp<int64_t>(value, INT32_MIN, INT32_MAX);
}

// The float to integer conversion of the x86 processors the game runs on: toward zero, and the
// "indefinite" INT32_MIN for a value outside the range.
int32_t truncToInt32(float value)
{
    // -2147483904 is the first float below INT32_MIN, so INT32_MIN itself still converts. The test
    // is written as a negated "inside the range" because each comparison with a NaN is false: a
    // NaN lands here too instead of reaching the cast, which C++ leaves undefined for it.
    if (!(value > -2147483904.0f && value < 2147483648.0f)) return INT32_MIN;
    return (int32_t)value;
}

const char* shortNameOr(int cityId, const char* missing)
{
    const CCity* city = GetGame().GetCity(cityId);
    return city ? city->GetShortName().c_str() : missing;
}

} // namespace

bool IsShortlineOwner(int owner)
{
    // The check for 0 or more keeps an owner of -1 from matching a held company number that is
    // itself -1.
    return owner == kShortlineSlot || (owner >= 0 && owner == GetGame().m_iShortlinePlayer);
}

bool CRouteTable::Allocate(int playerCount, int cityCount)
{
    Free();
    // Both counts must stand before GetSlotOrder and pairOf are used, since those read them. The
    // clamp bounds the places in m_tables that the walks can reach.
    m_iPlayerCount = std::clamp(playerCount, 0, kMaxPlayers);
    m_iCityCount = std::max(cityCount, 0);
    int slots[kSlotCount];
    // Only the number of places matters here, not the slots written. With 3 companies it is 4:
    // places 0 to 2 for the companies and place 3 for the shortline slot.
    m_iSlotCount = GetSlotOrder(slots);
    // At least one cell is made even for a game without cities, and the product is taken in size_t
    // so that a large city count does not overflow an int.
    const size_t pairs = std::max<size_t>((size_t)m_iCityCount * (size_t)m_iCityCount, 1);
    // A new cell says "no route", and so does the map.
    bool made = true;
    for (int index = 0; index < m_iSlotCount; ++index)
        for (auto& table : m_tables[index])
        {
            table.reset(new (std::nothrow) RouteCell[pairs]);
            made = made && table;
        }
    for (auto& map : m_routeMap)
    {
        // The empty parentheses zero the words. Without them the bits would be undefined, and
        // ScoreNextCity would take them for routes.
        map.reset(new (std::nothrow) uint16_t[pairs]());
        made = made && map;
    }
    if (!made)
    {
        // The line is logged before Free, which sets m_iCityCount back to 0.
        LogLine(LOG_ERROR, "CRouteTable::Allocate cannot allocate tables for %d cities", m_iCityCount);
        Free();
        return false;
    }
    return true;
}

// With the maps gone slotIndex answers -1 for every slot, so the readers and writers that ask it
// first treat the tables as absent.
void CRouteTable::Free()
{
    for (auto& slot : m_tables)
        for (auto& table : slot)
            table.reset();
    for (auto& map : m_routeMap)
        map.reset();
    m_iCityCount = 0;
    m_iPlayerCount = 0;
    m_iSlotCount = 0;
}

void CRouteTable::Rebuild()
{
    CGame& game = GetGame();
    // Allocate has already dropped the old tables when it fails, so the game is then left with
    // none rather than with outdated ones.
    if (!Allocate(game.GetPlayerArray().GetCount(), game.GetCityArray().GetCount())) return;
    int slots[kSlotCount];
    const int count = GetSlotOrder(slots);
    // Mask 3 has bits 0 and 1 set, which asks for both cargo classes.
    for (int i = 0; i < count; ++i)
        Update(kRouteAllCities, slots[i], 3);
}

// With 3 companies this writes 0, 1, 2, kShortlineSlot and returns 4. The position of a slot in
// this list must equal its slotIndex, because ScoreNextCity uses the loop counter directly as
// table place and map bit.
int CRouteTable::GetSlotOrder(int out[kSlotCount]) const
{
    int n = 0;
    for (int slot = 0; slot < m_iPlayerCount; ++slot)
        out[n++] = slot;
    out[n++] = kShortlineSlot;
    return n;
}

bool CRouteTable::IsAllocated(int slot) const
{
    return slotIndex(slot) >= 0;
}

int CRouteTable::slotIndex(int slot) const
{
    // The first route map stands for the whole allocation: Allocate either makes everything or
    // frees everything.
    if (!m_routeMap[0]) return -1;
    // The shortline slot sits right behind the companies, so its place moves with the player count
    // and is not its slot number.
    if (slot == kShortlineSlot) return m_iPlayerCount;
    return slot >= 0 && slot < m_iPlayerCount ? slot : -1;
}

bool CRouteTable::searchRow(CRouteSearch& search, const CRouteGraph& graph, int from, int index, int slot)
{
    const int cargoClass = graph.GetClass();
    // A row is one contiguous run of cells, so the search can write its answers straight into the
    // table from column 0 on.
    RouteCell* cells = &m_tables[index][cargoClass][pairOf(from, 0)];
    if (!search.Run(from, kRouteAllCities, cells, slot, graph)) return false;
    // The search has bypassed setCell, so the map bits of the whole row are brought into line
    // here. Left out, ScoreNextCity would skip new routes whose bit is still clear.
    for (int to = 0; to < m_iCityCount; ++to)
        noteRoute(pairOf(from, to), index, cargoClass, cells[to]);
    return true;
}

void CRouteTable::Update(int city, int slot, int mask)
{
    CRouteSearch search;
    CRouteGraph graphs[2];
    updateRows(city, slot, mask, search, graphs);
}

void CRouteTable::UpdateCities(int first, int last, int playerCount)
{
    // Nothing changes in the network between these searches: one graph per class serves them all.
    CRouteSearch search;
    // The graphs live for the whole call and updateRows fills each at its first use. They must not
    // be kept beyond it, since a later change in the network would not show in them.
    CRouteGraph graphs[2];
    for (int city = first; city < last; ++city)
    {
        for (int slot = 0; slot < playerCount; ++slot)
            updateRows(city, slot, 3, search, graphs);
        updateRows(city, kShortlineSlot, 3, search, graphs);
    }
}

void CRouteTable::updateRows(int city, int slot, int mask, CRouteSearch& search, CRouteGraph graphs[2])
{
    const int index = slotIndex(slot);
    // A slot without tables is passed over silently, so UpdateCities may be given a player count
    // above the one allocated.
    if (index < 0) return;
    int first = 0, last = m_iCityCount - 1;
    if (city != kRouteAllCities)
    {
        if (city < 0 || city >= m_iCityCount) return;
        first = last = city;
    }
    CGame& game = GetGame();
    for (int from = first; from <= last; ++from)
    {
        if (slot != kShortlineSlot)
        {
            const CCity* c = game.GetCity(from);
            // Skipping the city leaves its row as it was; nothing is cleared for a company that is
            // not present.
            if (!c || !c->HasPlayerPresence(slot, false, -1)) continue;
        }
        for (int cargoClass = 0; cargoClass < 2; ++cargoClass)
        {
            if (!(mask & (1 << cargoClass))) continue;
            // The search is reset before each row, and its city count is compared only after that.
            // A failure here ends the whole update, while rows already searched keep their new
            // cells.
            if (!search.Reset()) return;
            // Tables made for another map cannot take this one's rows.
            if (search.GetCityCount() != m_iCityCount)
            {
                LogLine(LOG_ERROR, "CRouteTable::Update tables for %d cities, the game has %d", m_iCityCount,
                        search.GetCityCount());
                return;
            }
            CRouteGraph& graph = graphs[cargoClass];
            // The graph is built for the first row of its class and reused for the following ones.
            if (!graph.IsBuilt() && !graph.Build(cargoClass, 0)) return;
            if (!searchRow(search, graph, from, index, slot)) return;
        }
    }
}

void CRouteTable::ClearRow(int city, int slot)
{
    const int index = slotIndex(slot);
    if (index < 0 || city < 0 || city >= m_iCityCount) return;
    for (int cargoClass = 0; cargoClass < 2; ++cargoClass)
        for (int k = 0; k < m_iCityCount; ++k)
        {
            RouteCell cell = cellAt(city, k, index, cargoClass);
            // Only the segment is replaced in the copied cell, so the old cost stays in the table.
            // It does not leak out through GetRouteCost, which tests HasRoute first, and setCell
            // also clears the map bit.
            cell.m_iSegment = kRouteNoSegment;
            setCell(city, k, index, cargoClass, cell);
        }
}

void CRouteTable::ClearFromCity(int city, int slot)
{
    const int index = slotIndex(slot);
    if (index < 0 || city < 0 || city >= m_iCityCount) return;
    for (int cargoClass = 0; cargoClass < 2; ++cargoClass)
        for (int k = 0; k < m_iCityCount; ++k)
            setCell(city, k, index, cargoClass, RouteCell{});
}

RouteCell CRouteTable::GetCell(int from, int to, int slot, int cargoClass) const
{
    const int index = slotIndex(slot);
    // The bounds matter beyond memory: a column past the last city would fall into the next row
    // and give another city's route.
    if (index < 0 || from < 0 || from >= m_iCityCount || to < 0 || to >= m_iCityCount || cargoClass < 0 ||
        cargoClass > 1)
        return RouteCell{};
    return cellAt(from, to, index, cargoClass);
}

int32_t CRouteTable::GetEntry(int from, int to, int slot, int cargoClass) const
{
    return GetCell(from, to, slot, cargoClass).m_iSegment;
}

void CRouteTable::SetEntry(int from, int to, int slot, int cargoClass, const RouteCell& cell)
{
    const int index = slotIndex(slot);
    if (index < 0 || from < 0 || from >= m_iCityCount || to < 0 || to >= m_iCityCount || cargoClass < 0 ||
        cargoClass > 1)
        return;
    // Going through setCell matters, as a cell carrying a mark instead of a segment id must also
    // clear its map bit.
    setCell(from, to, index, cargoClass, cell);
}

int32_t CRouteTable::GetRouteCost(int from, int to, int slot, int cargoClass) const
{
    const RouteCell cell = GetCell(from, to, slot, cargoClass);
    if (!cell.HasRoute()) return -1;
    const CTrackSegment* segment =
        cell.m_iSegment >= 0 ? GetGame().GetTrackSegmentArray().GetSegment(cell.m_iSegment) : nullptr;
    if (!segment) return cell.m_iCost;
    // The queue time is asked for at each read because it is not part of the stored cost. Marks
    // below 0 name no segment and have returned above with the bare cost.
    return saturate((int64_t)cell.m_iCost + GetRouteWorld().GetQueueTime(*segment, from, cargoClass));
}

int CRouteTable::ScoreNextCity(int from, int destination, int32_t deadline, int cargoClass, bool strict,
                               float weights[kSlotCount], float& total, int& firstSlot,
                               int32_t& firstSegment) const
{
    CGame& game = GetGame();
    CRouteWorld& world = GetRouteWorld();
    const CTrackSegmentArray& segments = game.GetTrackSegmentArray();
    // Game time is multiplied by 4 to match the deadline's quarter ticks. A deadline of 1000 at
    // time 200 leaves 1000 - 800 = 200; a deadline already past leaves 0, not a negative time.
    const int32_t timeLeft =
        saturate(std::max<int64_t>(0, (int64_t)deadline - 4 * (int64_t)game.m_iGameTime.load()));
    const CCity* city = game.GetCity(from);
    const int32_t rate = city ? city->GetRateState() : kCityRateNormal;
    const float warFactorLow = world.GetWarFactorLow();

    // All outputs are set before the first early return, so a caller gets defined values even when
    // nothing is accepted.
    std::fill(weights, weights + kSlotCount, 0.0f);
    total = 0.0f;
    firstSlot = -1;
    firstSegment = kRouteNoSegment;
    int accepted = 0;
    if (slotIndex(kShortlineSlot) < 0 || from < 0 || from >= m_iCityCount || destination < 0 ||
        destination >= m_iCityCount || cargoClass < 0 || cargoClass > 1)
        return 0;
    // Only the slots with a first segment for the pair can be candidates.
    const uint16_t routes = m_routeMap[cargoClass][pairOf(from, destination)];
    if (routes == 0) return 0;
    int slots[kSlotCount];
    const int count = GetSlotOrder(slots);
    for (int i = 0; i < count; ++i)
    {
        // Bit i belongs to place i of the slot order, which is why i, not slot, is used here and
        // in cellAt.
        if (!(routes & (1u << i))) continue;
        const int slot = slots[i];
        const RouteCell cell = cellAt(from, destination, i, cargoClass);
        if (cell.m_iSegment < 0) continue;
        const CTrackSegment* segment = segments.GetSegment(cell.m_iSegment);
        // A stored route can outlive its first segment or that segment's ownership. A company's
        // route counts only while it owns the segment; the shortline slot accepts any owner.
        if (!segment || (slot != kShortlineSlot && segment->GetOwner() != slot)) continue;
        const int32_t cost = saturate((int64_t)cell.m_iCost + world.GetQueueTime(*segment, from, cargoClass));
        int64_t lateness = 0;
        // Arriving exactly at the deadline counts as late: with 200 left, a cost of 200 is refused
        // when strict. Otherwise it is accepted with a lateness of 0.
        if (cost >= timeLeft)
        {
            if (strict) continue;
            lateness = (int64_t)cost - timeLeft;
        }
        // rate x time is a 32-bit integer product; the war factor and the rounding are float.
        const int32_t product = (int32_t)((uint32_t)rate * (uint32_t)std::min(cost, timeLeft));
        // Adding 50 before the division by 100 rounds to the nearest whole. With a rate of 100, a
        // factor of 1 and a cost of 250, the product 25000 becomes 25050 and q is 250.
        const int32_t q = truncToInt32((float)product * warFactorLow + 50.0f) / 100;
        // Lateness counts double. With 250 left and a cost of 280, that rate and factor give q =
        // 250 and a divisor of 250 + 2 * 30 = 310. The lower bound of 1 keeps the weight finite
        // and positive.
        const int64_t divisor = std::max<int64_t>(1, (int64_t)q + 2 * lateness);
        const float weight = 1.0f / (float)divisor;
        // Weights are stored by slot number, unlike the tables, which are indexed by place.
        // PickNextCity reads them back the same way.
        weights[slot] = weight;
        total += weight;
        if (accepted++ == 0)
        {
            firstSlot = slot;
            firstSegment = cell.m_iSegment;
        }
    }
    return accepted;
}

CTrackSegment* CRouteTable::PickNextCity(int from, int destination, int32_t deadline, int carrier,
                                         int cargoClass, int& chosenSlot) const
{
    const CTrackSegmentArray& segments = GetGame().GetTrackSegmentArray();
    chosenSlot = -1;
    // The company that carries the cargo keeps it while its own table has a way on.
    if (carrier != kRouteNoCarrier)
    {
        // The carrier's own route is taken without looking at the deadline or at the segment's
        // owner. If its cell has no real segment, or that segment no longer exists, the open
        // choice below decides.
        const int32_t id = GetEntry(from, destination, carrier, cargoClass);
        if (CTrackSegment* segment = id >= 0 ? segments.GetSegment(id) : nullptr)
        {
            chosenSlot = carrier;
            return segment;
        }
    }

    float weights[kSlotCount];
    float total = 0.0f;
    int firstSlot = -1;
    int32_t firstSegment = kRouteNoSegment;
    // The scoring is strict, so when every route would be late the result is null and chosenSlot
    // stays -1.
    int remaining =
        ScoreNextCity(from, destination, deadline, cargoClass, true, weights, total, firstSlot, firstSegment);
    if (remaining == 0) return nullptr;
    // A single candidate is taken without a draw, so the cargo random generator does not advance.
    // Drawing here as well would shift every later number of that generator.
    if (remaining == 1)
    {
        chosenSlot = firstSlot;
        return segments.GetSegment(firstSegment);
    }

    // The weights become shares of 1000 to be compared with the draw. Weights 0.5 and 0.25 give
    // about 666.7 and 333.3.
    for (float& weight : weights)
        weight = weight * 1000.0f / total;
    // The reason is only read when the draw is traced or refused: it is not written for nothing.
    CRandomGenerator& random = GetGame().GetCargoRandom();
    const int owner = random.getOwnerThread();
    char reason[512];
    reason[0] = '\0';
    if (random.getLogAll() || random.getLogFirstN() > 0 ||
        (owner != -1 && !platform::isCurrentThreadSlot(owner)))
        std::snprintf(reason, sizeof reason, "Picking next city from %s to %s for %d - ct=%d",
                      shortNameOr(from, "unknown source"), shortNameOr(destination, "unknown dest"), -1,
                      cargoClass);
    int32_t r = random.Random(0, 999, reason);

    int slots[kSlotCount];
    const int count = GetSlotOrder(slots);
    int chosen = -1, lastPassed = -1;
    for (int i = 0; i < count && chosen < 0; ++i)
    {
        const int slot = slots[i];
        // Shares are truncated, so together they can fall short of 1000. With 666 and 333, an r of
        // 999 passes the first share and becomes 333, which is not below 333; the second slot is
        // still taken because it is the only one remaining.
        const int32_t w = truncToInt32(weights[slot]);
        if (r < w)
            chosen = slot;
        else if (w > 0)
        {
            if (remaining == 1)
                chosen = slot;
            else
            {
                r -= w;
                --remaining;
                lastPassed = slot;
            }
        }
    }
    // A candidate whose share truncates to nothing still counts as remaining, so the walk can pass
    // the last real share without taking it: that share is the choice.
    if (chosen < 0) chosen = lastPassed;
    chosenSlot = chosen;
    const int32_t id = GetEntry(from, destination, chosen, cargoClass);
    return id >= 0 ? segments.GetSegment(id) : nullptr;
}

int CRouteTable::UpdateForSegment(int32_t segmentId, int cargoClass)
{
    return patchForSegment(segmentId, cargoClass, true);
}

int CRouteTable::RemoveSegmentRoutes(int32_t segmentId, int cargoClass)
{
    return patchForSegment(segmentId, cargoClass, false);
}

// Both ends' shortline rows are searched again; every city whose shortline route was gained (or
// lost) has its companies' rows searched again, and only the cells that gained (or lost) a route
// take the new answer.
int CRouteTable::patchForSegment(int32_t segmentId, int cargoClass, bool gained)
{
    CGame& game = GetGame();
    const CTrackSegment* segment = game.GetTrackSegmentArray().GetSegment(segmentId);
    const int shortlineIndex = slotIndex(kShortlineSlot);
    if (!segment || cargoClass < 0 || cargoClass > 1 || shortlineIndex < 0) return 0;
    const int n = m_iCityCount;
    const int mask = cargoClass == 0 ? 1 : 2;
    std::unique_ptr<RouteCell[]> found(new (std::nothrow) RouteCell[(size_t)n]);
    std::unique_ptr<RouteCell[]> work(new (std::nothrow) RouteCell[(size_t)n]);
    std::unique_ptr<uint8_t[]> wanted(new (std::nothrow) uint8_t[(size_t)std::max(n, 1)]);
    CRouteSearch search;
    // The buffers, the search and the graph are all obtained before any cell is written, so
    // ROUTE_NO_MEMORY leaves the tables as they were.
    if (!found || !work || !wanted || !search.Reset()) return ROUTE_NO_MEMORY;
    if (search.GetCityCount() != n) return ROUTE_SEARCH_FAILED;
    // The patch changes only the tables: every search of it, and the updates of the ends, see one
    // network.
    CRouteGraph graphs[2];
    CRouteGraph& graph = graphs[cargoClass];
    if (!graph.Build(cargoClass, 0)) return ROUTE_NO_MEMORY;
    int slots[kSlotCount];
    const int slotCount = GetSlotOrder(slots);
    // For a gain this is true when the new cell has a route and the old one had none, for a loss
    // the other way round. A route that merely got cheaper or dearer does not count as changed.
    auto changed = [gained](const RouteCell& now, const RouteCell& before)
    { return now.HasRoute() == gained && before.HasRoute() != gained; };

    for (int end = 0; end < 2; ++end)
    {
        const int e = segment->GetEndCity(end);
        const int o = segment->GetEndCity(1 - end);
        if (e < 0 || e >= n) continue;
        search.Reset();
        // The answer goes into a separate row because the loop below needs the old cells for
        // comparison. A failure at the second end keeps what was already written for the first.
        if (!search.Run(e, kRouteAllCities, found.get(), kShortlineSlot, graph)) return ROUTE_SEARCH_FAILED;
        for (int j = 0; j < n; ++j)
        {
            // The row is read as it stands: the shortline slot's own patch of this city may have
            // changed it already.
            if (!changed(found[j], cellAt(e, j, shortlineIndex, cargoClass))) continue;
            const CCity* city = game.GetCity(j);
            for (int i = 0; i < slotCount; ++i)
            {
                const int slot = slots[i];
                // The shortline row of the other end is left out, since that end has its own turn
                // in the outer loop and gets its whole row there. A company is left out where it
                // has no presence.
                if (slot == kShortlineSlot ? j == o : !(city && city->HasPlayerPresence(slot, false, -1)))
                    continue;
                const int index = slotIndex(slot);
                if (index < 0) continue;
                // Only a cell that has no route (or has one) now can gain (or lose) it, and a city
                // outside j's part of the network has none: the search runs until the cities that
                // may change are closed.
                const int32_t part = graph.GetPart(j);
                int count = 0;
                for (int k = 0; k < n; ++k)
                {
                    // When gaining, the cells without a route are marked; when losing, those with
                    // one. The count goes along with the marks to RunFor.
                    wanted[(size_t)k] =
                        graph.GetPart(k) == part && cellAt(j, k, index, cargoClass).HasRoute() != gained;
                    count += wanted[(size_t)k];
                }
                if (count == 0)
                    std::fill(work.get(), work.get() + n, RouteCell{});
                else
                {
                    search.Reset();
                    if (!search.RunFor(j, work.get(), slot, graph, wanted.get(), count))
                        return ROUTE_SEARCH_FAILED;
                }
                // Cells that kept their state keep their old segment and cost too, even where the
                // search found a different way.
                for (int k = 0; k < n; ++k)
                    if (changed(work[k], cellAt(j, k, index, cargoClass)))
                        setCell(j, k, index, cargoClass, work[k]);
            }
        }
        // The end's own shortline row is replaced whole, and only now: written earlier, it would
        // equal the found row and no city would seem changed.
        for (int k = 0; k < n; ++k)
            setCell(e, k, shortlineIndex, cargoClass, found[(size_t)k]);
        if (gained)
        {
            // After a gain only the segment owner's rows from this end are searched again; after a
            // loss, below, those of each company present there. Both reuse the graph already
            // built, and the mask keeps the other class out.
            updateRows(e, segment->GetOwner(), mask, search, graphs);
            continue;
        }
        const CCity* endCity = game.GetCity(e);
        for (int i = 0; i < slotCount; ++i)
            if (slots[i] != kShortlineSlot && endCity && endCity->HasPlayerPresence(slots[i], false, -1))
                updateRows(e, slots[i], mask, search, graphs);
    }
    return 0;
}
