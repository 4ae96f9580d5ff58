// The user interface's views of a city's cargo: the generator view and the summary by destination
// with each company's deliveries, route costs and revenue.
#include "world/CityCargoView.h"

#include "engine/Game.h"
#include "lib/StringTable.h"
#include "world/CargoGenerator.h"
#include "world/City.h"
#include "world/RouteTable.h"

#include <algorithm>

namespace
{

// The ledger's figure of one category over all its months: periods 0 (the newest) back to the
// oldest kept; a positive period would be read as a game time.
int64_t ledgerTotal(const CLedger& ledger, int category)
{
    int64_t sum = 0;
    // With 12 periods kept this reads 0, -1 and so on down to -11.
    for (int back = 0; back < ledger.GetPeriodCount(); ++back)
        sum += ledger.GetValue(-back, category);
    return sum;
}

// All shortline owners share a single slot in the route costs.
int routeSlot(int player)
{
    return IsShortlineOwner(player) ? kShortlineSlot : player;
}

// The figure is left out on purpose: it holds a rate or a route cost, which has no meaning as a
// sum. In the totals it therefore keeps its -1.
void addBlock(CityCargoBlock& into, const CityCargoBlock& from)
{
    for (int c = 0; c < 2; ++c)
    {
        into.m_class[c].m_iUnits += from.m_class[c].m_iUnits;
        into.m_class[c].m_iLateUnits += from.m_class[c].m_iLateUnits;
        into.m_class[c].m_iValue += from.m_class[c].m_iValue;
    }
}

} // namespace

int64_t CCityCargoSummary::GetCompanyRevenue(int player) const
{
    // The range is tested first so that a bad slot never indexes the arrays.
    if (player < 0 || player >= kPlayerSlotCount || !m_abPresent[player]) return 0;
    return m_companyTotals[player].GetValue();
}

// Applies the same limit and filter as GetDestinations, so the count is also the room that call
// needs to copy everything.
int CCityCargoView::GetDestinationCount(int cargoClass) const
{
    if (!m_pCity) return 0;
    const int count = std::min(m_pCity->GetCargoGeneratorCount(cargoClass), kMaxCargoGenerators);
    int n = 0;
    for (int i = 0; i < count; ++i)
        if (m_pCity->GetCargoGenerator(cargoClass, i)->m_iDestination >= 0) ++n;
    return n;
}

int CCityCargoView::GetDestinations(int cargoClass, CargoGeneratorSummary* out, int max) const
{
    if (!m_pCity || !out) return 0;
    const int count = std::min(m_pCity->GetCargoGeneratorCount(cargoClass), kMaxCargoGenerators);
    int n = 0;
    for (int i = 0; i < count && n < max; ++i)
    {
        const CCargoGenerator* generator = m_pCity->GetCargoGenerator(cargoClass, i);
        // The output index moves only for a generator that is copied, so the summaries stand
        // without gaps.
        if (generator->m_iDestination >= 0) generator->GetSummary(out[n++]);
    }
    return n;
}

const char* CCityCargoView::GetModeText() const
{
    return GetModeText(m_pCity ? m_pCity->GetRateState() : kCityRateNormal);
}

const char* CCityCargoView::GetModeText(int rate)
{
    if (rate == kCityRateMonopoly) return theStringTable.GetString(SID_CityRateMonopoly);
    if (rate == kCityRateWar) return theStringTable.GetString(SID_CityRateWar);
    // Any rate other than the two above gets the normal text.
    return theStringTable.GetString(SID_CityRateNormal);
}

// Works in two stages: the first merges the generators into one route per destination, with the
// figures of the companies present; the second adds the finished routes into the totals and ranks
// the companies.
void CCity::GetCargoSummary(CCityCargoSummary& out, bool withIncoming) const
{
    // Everything is reset, so a summary that was used before can be passed in again. The sums
    // below depend on starting from 0.
    out = CCityCargoSummary();
    out.m_iCity = m_iId;
    out.m_iRateState = m_iRateState;
    // Must come before the generators are read, since a company's figures are gathered only if it
    // is marked present here.
    GetPlayersPresent(out.m_abPresent, true);
    const CRouteTable& routes = GetGame().GetRouteTable();

    for (int c = 0; c < 2; ++c)
    {
        const int count = std::min(GetCargoGeneratorCount(c), kMaxCargoGenerators);
        for (int i = 0; i < count; ++i)
        {
            const CCargoGenerator* generator = m_cargoGenerators[c][(size_t)i];
            if (generator->m_iDestination < 0) continue;
            const uint16_t destination = (uint16_t)generator->m_iDestination;
            CityCargoRoute* route = nullptr;
            for (int r = 0; r < out.m_iRouteCount && !route; ++r)
                if (out.m_routes[r].m_iDestination == destination) route = &out.m_routes[r];
            if (!route)
            {
                // Skips this generator but does not stop the loop: a later one may go to a
                // destination that already has its route. A skipped one is missing from the totals
                // as well.
                if (out.m_iRouteCount >= CCityCargoSummary::kMaxRoutes) continue;
                route = &out.m_routes[out.m_iRouteCount++];
                route->m_iDestination = destination;
            }
            // The first resource type other than 0 stays, even if later generators carry another.
            if (route->m_iCargoKind == 0) route->m_iCargoKind = generator->GetResourceType();

            const int32_t rate = generator->GetRate(0);
            CityCargoFigures& totals = route->m_totals.m_class[c];
            totals.m_iUnits += generator->m_iQuantity;
            // Units and value add up, but the rate is that of the last generator read. Ten units
            // at 300 and then five at 280 show 15 units, a rate of 280 and a value of 4400.
            totals.m_iFigure = rate;
            totals.m_iValue += (int64_t)generator->m_iQuantity * rate;

            const CLedger& ledger = generator->GetLedger();
            for (int p = 0; p < kPlayerSlotCount; ++p)
            {
                if (!out.m_abPresent[p]) continue;
                CityCargoFigures& company = route->m_companies[p].m_class[c];
                company.m_iFigure = routes.GetRouteCost(m_iId, destination, routeSlot(p), c);
                // The ledger keeps PerCarrier categories in a row for each slot, so slot p starts
                // at p times that number.
                const int base = p * GeneratorLedger::PerCarrier;
                company.m_iUnits += (int32_t)ledgerTotal(ledger, base + GeneratorLedger::Units);
                company.m_iValue += ledgerTotal(ledger, base + GeneratorLedger::Revenue);
                company.m_iLateUnits += (int32_t)ledgerTotal(ledger, base + GeneratorLedger::LateUnits);
            }
        }
    }

    for (int r = 0; r < out.m_iRouteCount; ++r)
    {
        CityCargoRoute& route = out.m_routes[r];
        if (withIncoming)
            if (const CCity* destination = GetGame().GetCity(route.m_iDestination))
            {
                int32_t quantities[2] = {0, 0};
                int64_t value = 0;
                // Asked of the destination with this city as the target, which gives the flow the
                // other way.
                destination->GetCargoTotals(m_iId, quantities, value);
                route.m_incoming.m_class[0].m_iUnits = quantities[0];
                route.m_incoming.m_class[1].m_iUnits = quantities[1];
                route.m_incoming.m_class[0].m_iValue = value;
            }
        addBlock(out.m_totals, route.m_totals);
        addBlock(out.m_incomingTotals, route.m_incoming);
        for (int p = 0; p < kPlayerSlotCount; ++p)
            if (out.m_abPresent[p]) addBlock(out.m_companyTotals[p], route.m_companies[p]);
    }

    // Collected in slot order, which the stable sort keeps for equal revenues: slots 0, 1 and 3
    // with 50, 80 and 50 come out as 1, 0, 3.
    for (int p = 0; p < kPlayerSlotCount; ++p)
        if (out.m_abPresent[p]) out.m_aiCompanies[out.m_iCompanyCount++] = p;
    std::stable_sort(out.m_aiCompanies, out.m_aiCompanies + out.m_iCompanyCount,
                     [&out](int x, int y)
                     { return out.m_companyTotals[x].GetValue() > out.m_companyTotals[y].GetValue(); });
}
