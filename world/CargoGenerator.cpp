// The cargo generator: its quantity under the economy, the expiration age and tariff of its cargo,
// the size of a link between two cities, and the draw that picks a city not yet chosen.
#include "world/CargoGenerator.h"

#include "companies/Economy.h"
#include "engine/EngineOptions.h"
#include "engine/Game.h"
#include "lib/Machine.h"
#include "world/Cargo.h"
#include "world/City.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>

namespace
{

CCargoWorld s_defaults;
// Installed per machine: each machine answers from its own game.
PerMachine<std::atomic<CCargoWorld*>> s_world;

bool isValidClass(int cargoClass)
{
    return cargoClass == 0 || cargoClass == 1;
}

// Inhabitants, within the bounds the formula counts; capped says the upper bound was hit.
int64_t boundedPopulation(const CCity& city, bool& capped)
{
    const int64_t p = (int64_t)city.GetPopulation() * 1000;
    capped = p > kCargoAmountMaxPopulation;
    return std::clamp(p, kCargoAmountMinPopulation, kCargoAmountMaxPopulation);
}

double populationWeight(int64_t population)
{
    const double p = (double)population;
    const double lg = std::log10(p);
    return std::log(p) * lg * std::max(lg / 2.0, 3.0);
}

// The steps on the year's modifiers work on a 16-bit figure, as the generator's fields hold.
int32_t applyPercent(int32_t r, int modifier)
{
    if (modifier == 0 || modifier == 100) return r;
    return (int32_t)(int16_t)r * modifier / 100;
}

} // namespace

void SetCargoWorld(CCargoWorld* world)
{
    s_world.Get().store(world, std::memory_order_release);
}

CCargoWorld& GetCargoWorld()
{
    CCargoWorld* world = s_world.Get().load(std::memory_order_acquire);
    return world ? *world : s_defaults;
}

CCargoGenerator::CCargoGenerator()
{
    m_ledger.AllocateMemory(GeneratorLedger::Categories, LEDGER_MONTH, GeneratorLedger::Periods);
}

CCargoGenerator::~CCargoGenerator()
{
    if (m_pResourceSite) GetCargoWorld().DeleteResourceSite(m_pResourceSite);
}

void CCargoGenerator::SetBaseQuantity(int base)
{
    m_iBaseQuantity = (int16_t)base;
    int percent = GetEconomy().GetCargoPercent();
    if (m_iClass == 1) percent = (int)((float)percent * GetCargoWorld().GetWarFactorHigh());
    int16_t quantity = (int16_t)(m_iBaseQuantity * percent / 100);
    if (quantity < 1) quantity = 1;
    m_iQuantity = quantity;
    m_iWholePerDay = (int16_t)(quantity / kCargoDaysPerMonth);
    m_iRemainderPerDay = (int16_t)(quantity % kCargoDaysPerMonth);
    m_iAccumulator = 0;
    m_iDistance = (int16_t)GetCityDistance(m_iOrigin, m_iDestination);
}

void CCargoGenerator::RecomputeQuantity()
{
    SetBaseQuantity(m_iBaseQuantity);
}

int32_t CCargoGenerator::GetExpirationAge() const
{
    if (!isValidClass(m_iClass)) return 0;
    const CEngineOptions& options = GetGame().GetEngineOptions();
    int32_t age = options.nCargoExpirationBase[m_iClass] +
                  (int32_t)((int64_t)options.nCargoExpirationPerDist[m_iClass] * m_iDistance / 100);
    const int modifier = GetGame().m_iCargoModifier;
    if (modifier >= 1 && modifier != 100) age = (int32_t)((int64_t)age * 100 / modifier);
    return std::max(age, options.nCargoExpirationMinimum[m_iClass]);
}

int32_t CCargoGenerator::ComputeTariff()
{
    m_iTariff = CCargo::ComputeRate(m_iClass, 0, GetExpirationAge(), m_iDistance);
    return m_iTariff;
}

int32_t CCargoGenerator::GetRate(int32_t age) const
{
    return CCargo::ComputeRate(m_iClass, age, GetExpirationAge(), m_iDistance);
}

void CCargoGenerator::GetSummary(CargoGeneratorSummary& out) const
{
    out.m_iOrigin = (uint16_t)m_iOrigin;
    out.m_iDestination = (uint16_t)m_iDestination;
    out.m_iQuantity = (uint16_t)m_iQuantity;
    out.m_iTariff = m_iTariff;
    out.m_iClass = (uint16_t)m_iClass;
}

int CCargoGenerator::GetResourceType() const
{
    return m_pResourceSite ? GetCargoWorld().GetResourceType(m_pResourceSite) : 0;
}

int CCargoGenerator::TakeDailyCars()
{
    int cars = m_iWholePerDay;
    m_iAccumulator = (int16_t)(m_iAccumulator + m_iRemainderPerDay);
    if (m_iAccumulator >= kCargoDaysPerMonth)
    {
        cars += m_iAccumulator / kCargoDaysPerMonth;
        m_iAccumulator = (int16_t)(m_iAccumulator % kCargoDaysPerMonth);
    }
    return cars;
}

int CalculateCargoAmount(const CCity& cityA, const CCity& cityB, int cargoClass, int resourceFlag)
{
    if (!isValidClass(cargoClass)) return 1;
    const CEngineOptions& options = GetGame().GetEngineOptions();

    // A city above the upper bound counts as 2,000,000; for passengers it also multiplies the
    // modifier: by 3 for one such city, by 5 for two.
    int k = 1;
    bool capped = false;
    const int64_t pA = boundedPopulation(cityA, capped);
    if (capped) k = 3;
    const int64_t pB = boundedPopulation(cityB, capped);
    if (capped) k += 2;

    const double v =
        resourceFlag != 0 ? 3.0 * populationWeight(pB) : populationWeight(pA) + populationWeight(pB);
    const int64_t n = (int64_t)v;

    // An option of 0 leaves the population's share out rather than dividing by it.
    const int64_t divisor = (int64_t)options.nCG_PopulationDivisor[cargoClass] * 100;
    int64_t r = divisor != 0 ? (int64_t)options.nCG_RateMultiplier * n / divisor : 0;
    r += (int64_t)options.nCG_BaseCargoRate[cargoClass] * options.nCG_RateMultiplier / 100;
    int32_t rate = (int32_t)r;

    if ((cityA.GetCountry() & 0xFFFF) != (cityB.GetCountry() & 0xFFFF))
        rate = (int32_t)(GetCargoWorld().GetTradeFactorMajor() * (float)rate);

    CGame& game = GetGame();
    rate = applyPercent(rate, game.m_iCargoModifier);
    const int classModifier = cargoClass == 1 ? game.m_iFreightModifier : game.m_iPassengerModifier * k;
    rate = applyPercent(rate, classModifier);

    const int16_t result = (int16_t)rate;
    return result < 1 ? 1 : result;
}

int SelectRandomItemNotChosen(int count, const uint8_t* chosen, const char* reason)
{
    if (count <= 0 || !chosen) return -1;
    const std::string why = std::string("SelectRandomItemNotChosen - ") + (reason ? reason : "");
    const int start = GetGame().GetEngineRandom().Random(0, count - 1, why.c_str());
    for (int k = 0; k < count; ++k)
    {
        const int item = (start + k) % count;
        if (!chosen[item]) return item;
    }
    return -1;
}
