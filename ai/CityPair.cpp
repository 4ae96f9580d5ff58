// The city pair's monthly evaluation from the cities' cargo generators, their ledgers and the
// routing tables, and its two orders.
#include "ai/CityPair.h"

#include "ai/WorldState.h"

#include "companies/PlayerArray.h"
#include "engine/Game.h"
#include "world/CargoGenerator.h"
#include "world/City.h"

#include <algorithm>
#include <utility>

namespace
{

constexpr int32_t kEvaluationPeriod = 120;
// Company p reads the entries at 3 x p and 3 x p + 2 of a cargo ledger, so company 2 reads
// categories 6 and 8.
constexpr int kLedgerCategoriesPerCarrier = 3;

} // namespace

CCityPair::CCityPair(int cityA, int cityB)
{
    // Narrowing comes first, so 0xFFFF is held as -1; the cast back to unsigned in the test is
    // what lets it match.
    const int16_t a = (int16_t)cityA, b = (int16_t)cityB;
    if ((uint16_t)a == kNoCity)
        m_iFirstCity = m_iSecondCity = (int16_t)kNoCity;
    else
    {
        m_iFirstCity = std::min(a, b);
        m_iSecondCity = std::max(a, b);
    }
    // Rank 0 is the best one, so an unranked company needs -1 to be told apart from a leader.
    std::fill(std::begin(m_aiRank), std::end(m_aiRank), -1);
}

void CCityPair::doit()
{
    Evaluate();
}

void CCityPair::Evaluate()
{
    CGame& game = GetGame();
    const int32_t now = (int32_t)game.m_iGameTime.load();
    // The sum is taken in 64 bits so a late tick cannot overflow it. After an evaluation at tick
    // 300 the next can run at 420.
    if ((int64_t)m_iLastEvaluation + kEvaluationPeriod > now) return;
    CCity* first = game.GetCity(m_iFirstCity);
    CCity* second = game.GetCity(m_iSecondCity);
    // Leaves before the time stamp is set, so the old figures stay and the next call tries again.
    if (!first || !second) return;

    // The traffic sums and the cargo total are built with += below, so they must start from zero
    // each time.
    std::fill(std::begin(m_aiRank), std::end(m_aiRank), -1);
    std::fill(std::begin(m_aiFirstTraffic), std::end(m_aiFirstTraffic), 0);
    std::fill(std::begin(m_aiSecondTraffic), std::end(m_aiSecondTraffic), 0);
    m_iCargoTotal = 0;

    const int players = std::min(game.GetPlayerArray().GetCount(), kMaxPlayers);
    const CRouteTable& routes = game.GetRouteTable();
    // The cost is the mean of two table lookups that differ in their last argument, rounded by
    // integer division.
    for (int p = 0; p < players; ++p)
        if (IsCountedCompany(p))
            m_aiRouteCost[p] = (routes.GetRouteCost(m_iFirstCity, m_iSecondCity, p, 1) +
                                routes.GetRouteCost(m_iFirstCity, m_iSecondCity, p, 0)) /
                               2;

    // Each city holds the generators for its outgoing cargo, so both directions are walked, and
    // entries bound for a third city are skipped.
    for (int cargoClass = 0; cargoClass < 2; ++cargoClass)
        for (const auto& [from, to] : {std::pair{first, second}, std::pair{second, first}})
            for (int i = 0; i < from->GetCargoGeneratorCount(cargoClass); ++i)
            {
                CCargoGenerator* entry = from->GetCargoGenerator(cargoClass, i);
                if (!entry || entry->GetDestination() != to->GetId()) continue;
                m_iCargoTotal += entry->GetQuantity();
                const CLedger& ledger = entry->GetLedger();
                for (int p = 0; p < players; ++p)
                {
                    if (!IsCountedCompany(p)) continue;
                    m_aiFirstTraffic[p] += ledger.GetEntry(-1, kLedgerCategoriesPerCarrier * p);
                    m_aiSecondTraffic[p] += ledger.GetEntry(-1, kLedgerCategoriesPerCarrier * p + 2);
                }
            }

    for (int p = 0; p < players; ++p)
    {
        if (!IsCountedCompany(p)) continue;
        // The rank is the number of counted companies with strictly more first traffic, so equals
        // share one: sums of 50, 80 and 50 give ranks 1, 0 and 1.
        m_aiRank[p] = 0;
        for (int q = 0; q < players; ++q)
            if (IsCountedCompany(q) && m_aiFirstTraffic[q] > m_aiFirstTraffic[p]) ++m_aiRank[p];
    }
    m_iLastEvaluation = now;
}

int CCityPair::compare(const LibObject* other, int mode) const
{
    const auto* pair = dynamic_cast<const CCityPair*>(other);
    if (!pair) return 0;
    if (mode == kCityPairByCargo)
    {
        // The smaller total answers 1 and so sorts later, which puts the largest first.
        if (m_iCargoTotal < pair->m_iCargoTotal) return 1;
        if (m_iCargoTotal > pair->m_iCargoTotal) return -1;
        return 0;
    }
    if (mode == kCityPairByCities)
    {
        if (m_iFirstCity != pair->m_iFirstCity) return m_iFirstCity > pair->m_iFirstCity ? 1 : -1;
        if (m_iSecondCity != pair->m_iSecondCity) return m_iSecondCity > pair->m_iSecondCity ? 1 : -1;
        return 0;
    }
    return 0;
}

void CCityPair::SetMark(int16_t player, uint8_t value)
{
    if (player >= 0 && player < kMaxPlayers) m_abMark[player] = value;
}
