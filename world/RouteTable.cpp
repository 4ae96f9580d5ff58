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

int32_t saturate(int64_t value)
{
    return (int32_t)std::clamp<int64_t>(value, INT32_MIN, INT32_MAX);
}

// The float to integer conversion of the x86 processors the game runs on: toward zero, and the
// "indefinite" INT32_MIN for a value outside the range.
int32_t truncToInt32(float value)
{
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
    return owner == kShortlineSlot || (owner >= 0 && owner == GetGame().m_iShortlinePlayer);
}

bool CRouteTable::Allocate(int playerCount, int cityCount)
{
    Free();
    m_iPlayerCount = std::clamp(playerCount, 0, kMaxPlayers);
    m_iCityCount = std::max(cityCount, 0);
    const size_t cells = (size_t)m_iCityCount * (size_t)m_iCityCount;
    int slots[kSlotCount];
    const int count = GetSlotOrder(slots);
    for (int i = 0; i < count; ++i)
    {
        for (auto& table : m_tables[slots[i]])
        {
            // A new cell says "no route".
            table.reset(new (std::nothrow) RouteCell[cells ? cells : 1]);
            if (!table)
            {
                LogLine(LOG_ERROR, "CRouteTable::Allocate cannot allocate tables for %d cities",
                        m_iCityCount);
                Free();
                return false;
            }
        }
    }
    return true;
}

void CRouteTable::Free()
{
    for (auto& slot : m_tables)
        for (auto& table : slot)
            table.reset();
    m_iCityCount = 0;
    m_iPlayerCount = 0;
}

void CRouteTable::Rebuild()
{
    CGame& game = GetGame();
    if (!Allocate(game.GetPlayerArray().GetCount(), game.GetCityArray().GetCount())) return;
    int slots[kSlotCount];
    const int count = GetSlotOrder(slots);
    for (int i = 0; i < count; ++i)
        Update(kRouteAllCities, slots[i], 3);
}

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
    return slot >= 0 && slot < kSlotCount && m_tables[slot][0] != nullptr;
}

RouteCell* CRouteTable::row(int city, int slot, int cargoClass) const
{
    if (city < 0 || city >= m_iCityCount || slot < 0 || slot >= kSlotCount || cargoClass < 0 ||
        cargoClass > 1)
        return nullptr;
    RouteCell* table = m_tables[slot][cargoClass].get();
    return table ? table + (size_t)city * (size_t)m_iCityCount : nullptr;
}

void CRouteTable::Update(int city, int slot, int mask)
{
    if (!IsAllocated(slot)) return;
    int first = 0, last = m_iCityCount - 1;
    if (city != kRouteAllCities)
    {
        if (city < 0 || city >= m_iCityCount) return;
        first = last = city;
    }
    CGame& game = GetGame();
    CRouteSearch search;
    for (int from = first; from <= last; ++from)
    {
        if (slot != kShortlineSlot)
        {
            const CCity* c = game.GetCity(from);
            if (!c || !c->HasPlayerPresence(slot, false, -1)) continue;
        }
        for (int cargoClass = 0; cargoClass < 2; ++cargoClass)
        {
            if (!(mask & (1 << cargoClass))) continue;
            if (!search.Reset()) return;
            // Tables made for another map cannot take this one's rows.
            if (search.GetCityCount() != m_iCityCount)
            {
                LogLine(LOG_ERROR, "CRouteTable::Update tables for %d cities, the game has %d", m_iCityCount,
                        search.GetCityCount());
                return;
            }
            if (!search.Run(from, kRouteAllCities, row(from, slot, cargoClass), slot, cargoClass, 0)) return;
        }
    }
}

void CRouteTable::ClearRow(int city, int slot)
{
    for (int cargoClass = 0; cargoClass < 2; ++cargoClass)
        if (RouteCell* cells = row(city, slot, cargoClass))
            for (int k = 0; k < m_iCityCount; ++k)
                cells[k].m_iSegment = kRouteNoSegment;
}

void CRouteTable::ClearFromCity(int city, int slot)
{
    for (int cargoClass = 0; cargoClass < 2; ++cargoClass)
        if (RouteCell* cells = row(city, slot, cargoClass))
            std::fill(cells, cells + m_iCityCount, RouteCell{});
}

RouteCell CRouteTable::GetCell(int from, int to, int slot, int cargoClass) const
{
    const RouteCell* cells = row(from, slot, cargoClass);
    if (!cells || to < 0 || to >= m_iCityCount) return RouteCell{};
    return cells[to];
}

int32_t CRouteTable::GetEntry(int from, int to, int slot, int cargoClass) const
{
    return GetCell(from, to, slot, cargoClass).m_iSegment;
}

void CRouteTable::SetEntry(int from, int to, int slot, int cargoClass, const RouteCell& cell)
{
    RouteCell* cells = row(from, slot, cargoClass);
    if (cells && to >= 0 && to < m_iCityCount) cells[to] = cell;
}

int32_t CRouteTable::GetRouteCost(int from, int to, int slot, int cargoClass) const
{
    const RouteCell cell = GetCell(from, to, slot, cargoClass);
    if (!cell.HasRoute()) return -1;
    const CTrackSegment* segment =
        cell.m_iSegment >= 0 ? GetGame().GetTrackSegmentArray().GetSegment(cell.m_iSegment) : nullptr;
    if (!segment) return cell.m_iCost;
    return saturate((int64_t)cell.m_iCost + GetRouteWorld().GetQueueTime(*segment, from, cargoClass));
}

int CRouteTable::ScoreNextCity(int from, int destination, int32_t deadline, int cargoClass, bool strict,
                               float weights[kSlotCount], float& total, int& firstSlot,
                               int32_t& firstSegment) const
{
    CGame& game = GetGame();
    CRouteWorld& world = GetRouteWorld();
    const CTrackSegmentArray& segments = game.GetTrackSegmentArray();
    const int32_t timeLeft =
        saturate(std::max<int64_t>(0, (int64_t)deadline - 4 * (int64_t)game.m_iGameTime.load()));
    const CCity* city = game.GetCity(from);
    const int32_t rate = city ? city->GetRateState() : kCityRateNormal;
    const float warFactorLow = world.GetWarFactorLow();

    std::fill(weights, weights + kSlotCount, 0.0f);
    total = 0.0f;
    firstSlot = -1;
    firstSegment = kRouteNoSegment;
    int accepted = 0;
    int slots[kSlotCount];
    const int count = GetSlotOrder(slots);
    for (int i = 0; i < count; ++i)
    {
        const int slot = slots[i];
        const RouteCell cell = GetCell(from, destination, slot, cargoClass);
        if (cell.m_iSegment < 0) continue;
        const CTrackSegment* segment = segments.GetSegment(cell.m_iSegment);
        if (!segment || (slot != kShortlineSlot && segment->GetOwner() != slot)) continue;
        const int32_t cost = saturate((int64_t)cell.m_iCost + world.GetQueueTime(*segment, from, cargoClass));
        int64_t lateness = 0;
        if (cost >= timeLeft)
        {
            if (strict) continue;
            lateness = (int64_t)cost - timeLeft;
        }
        // rate x time is a 32-bit integer product; the war factor and the rounding are float.
        const int32_t product = (int32_t)((uint32_t)rate * (uint32_t)std::min(cost, timeLeft));
        const int32_t q = truncToInt32((float)product * warFactorLow + 50.0f) / 100;
        const int64_t divisor = std::max<int64_t>(1, (int64_t)q + 2 * lateness);
        const float weight = 1.0f / (float)divisor;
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
    int remaining =
        ScoreNextCity(from, destination, deadline, cargoClass, true, weights, total, firstSlot, firstSegment);
    if (remaining == 0) return nullptr;
    if (remaining == 1)
    {
        chosenSlot = firstSlot;
        return segments.GetSegment(firstSegment);
    }

    for (float& weight : weights)
        weight = weight * 1000.0f / total;
    char reason[512];
    std::snprintf(reason, sizeof reason, "Picking next city from %s to %s for %d - ct=%d",
                  shortNameOr(from, "unknown source"), shortNameOr(destination, "unknown dest"), -1,
                  cargoClass);
    int32_t r = GetGame().GetCargoRandom().Random(0, 999, reason);

    int slots[kSlotCount];
    const int count = GetSlotOrder(slots);
    int chosen = -1, lastPassed = -1;
    for (int i = 0; i < count && chosen < 0; ++i)
    {
        const int slot = slots[i];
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
    if (!segment || cargoClass < 0 || cargoClass > 1 || !IsAllocated(kShortlineSlot)) return 0;
    const int n = m_iCityCount;
    const int mask = cargoClass == 0 ? 1 : 2;
    std::unique_ptr<RouteCell[]> found(new (std::nothrow) RouteCell[(size_t)n]);
    std::unique_ptr<RouteCell[]> work(new (std::nothrow) RouteCell[(size_t)n]);
    CRouteSearch search;
    if (!found || !work || !search.Reset()) return ROUTE_NO_MEMORY;
    if (search.GetCityCount() != n) return ROUTE_SEARCH_FAILED;
    int slots[kSlotCount];
    const int slotCount = GetSlotOrder(slots);
    auto changed = [gained](const RouteCell& now, const RouteCell& before)
    { return now.HasRoute() == gained && before.HasRoute() != gained; };

    for (int end = 0; end < 2; ++end)
    {
        const int e = segment->GetEndCity(end);
        const int o = segment->GetEndCity(1 - end);
        RouteCell* shortline = row(e, kShortlineSlot, cargoClass);
        if (!shortline) continue;
        search.Reset();
        if (!search.Run(e, kRouteAllCities, found.get(), kShortlineSlot, cargoClass, 0))
            return ROUTE_SEARCH_FAILED;
        for (int j = 0; j < n; ++j)
        {
            if (!changed(found[j], shortline[j])) continue;
            const CCity* city = game.GetCity(j);
            for (int i = 0; i < slotCount; ++i)
            {
                const int slot = slots[i];
                if (slot == kShortlineSlot ? j == o : !(city && city->HasPlayerPresence(slot, false, -1)))
                    continue;
                search.Reset();
                if (!search.Run(j, kRouteAllCities, work.get(), slot, cargoClass, 0))
                    return ROUTE_SEARCH_FAILED;
                RouteCell* cells = row(j, slot, cargoClass);
                if (!cells) continue;
                for (int k = 0; k < n; ++k)
                    if (changed(work[k], cells[k])) cells[k] = work[k];
            }
        }
        std::copy(found.get(), found.get() + n, shortline);
        if (gained)
        {
            Update(e, segment->GetOwner(), mask);
            continue;
        }
        const CCity* endCity = game.GetCity(e);
        for (int i = 0; i < slotCount; ++i)
            if (slots[i] != kShortlineSlot && endCity && endCity->HasPlayerPresence(slots[i], false, -1))
                Update(e, slots[i], mask);
    }
    return 0;
}
