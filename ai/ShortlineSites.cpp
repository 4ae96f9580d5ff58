// Where the shortlines that exist from a game's first day go: in one region, the pairs of
// neighbouring cities that the shortline company may join, that are nobody's headquarters and
// whose cargo for each other per mile of route is largest.
#include "ai/WorldState.h"

#include "engine/Game.h"
#include "engine/GameInterface.h"
#include "world/City.h"

#include <algorithm>

namespace
{

constexpr int kInitialSiteRows = 10;

struct InitialSite
{
    uint16_t from = kNoCity;
    uint16_t to = kNoCity;
    double ratio = 0.0;
};

bool isSomebodysHQ(const CCity& city)
{
    return city.GetHQOwner() != kNoCity;
}

} // namespace

// Both arrays need room for kInitialSiteRows entries. The result is the number of pairs written, 0
// when the region does not exist; the pairs come in table order, not sorted by ratio.
int FindInitialShortlineSites(uint16_t* firstCities, uint16_t* secondCities, int regionId, CWorldState& view)
{
    CRegionState* region = view.GetRegion(regionId);
    if (!region) return 0;
    CGame& game = GetGame();
    const int shortline = game.m_iShortlinePlayer;

    InitialSite rows[kInitialSiteRows];
    int count = 0;
    double lowest = 0.0;
    // Needs at least one filled row, so it is called only after a row has been stored.
    auto findLowest = [&]()
    {
        lowest = rows[0].ratio;
        for (int i = 1; i < count; ++i)
            lowest = std::min(lowest, rows[i].ratio);
    };

    for (LinkedListNode* node = region->m_Cities.getHead(); node; node = node->next)
    {
        const CCityState* state = static_cast<const CCityState*>(node->object);
        const CCity* c = game.GetCity(state->m_iCityId);
        if (!c || !c->CheckPlayerAccess(shortline, nullptr, false) || isSomebodysHQ(*c)) continue;
        for (const CityNeighbourSlot& slot : state->m_aSlots)
        {
            // A neighbour reached through another city is skipped only while that city has free
            // room.
            if ((slot.m_pVia && slot.m_pVia->m_iFreeRoom > 0) || !slot.m_pNeighbour) continue;
            const CCity* d = game.GetCity(slot.m_pNeighbour->m_iCityId);
            if (!d || isSomebodysHQ(*d)) continue;
            if (CGameInterface::CanBuildTrack(c->GetId(), d->GetId(), (uint16_t)shortline, 0xFFFF, nullptr) !=
                0)
                continue;
            const int amount = c->CountDestinationsOfClass(d->GetId(), -1);
            if (amount == 0) continue;
            // Two different cities are at least a mile apart.
            const int32_t length = std::max<int32_t>(view.GetRouteLength(c->GetId(), d->GetId()), 1);
            // The ratio keeps its fraction, unlike the whole-number quotients of the later
            // searches: 3 over 4 miles counts as 0.75.
            const double ratio = (double)amount / (double)length;

            // While there is room, a pair is simply added. After that it must beat the lowest
            // ratio, and it replaces the last row holding that ratio. The exact comparison works
            // because lowest is a copy of one row's ratio.
            int row = -1;
            if (count < kInitialSiteRows)
                row = count++;
            else if (ratio > lowest)
                for (int i = kInitialSiteRows - 1; i >= 0 && row < 0; --i)
                    if (rows[i].ratio == lowest) row = i;
            if (row < 0) continue;
            rows[row] = {c->GetId(), d->GetId(), ratio};
            // Must follow each store, as the next pair is measured against this value once the
            // table is full.
            findLowest();
        }
    }

    for (int i = 0; i < count; ++i)
    {
        firstCities[i] = rows[i].from;
        secondCities[i] = rows[i].to;
    }
    return count;
}

int FindInitialShortlineSites(uint16_t* firstCities, uint16_t* secondCities, int regionId)
{
    return FindInitialShortlineSites(firstCities, secondCities, regionId, GetWorldState());
}
