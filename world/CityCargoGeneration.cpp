// Cargo generation by the cities: each city's generators and their daily cargo, the queries on
// them, and the city array's yearly work - the populations for the year and the allocation that
// pairs the cities into links, near partners in the first passes and random ones after, with
// one-way links from the ports to inland cities for freight.
#include "world/City.h"

#include "app/shell/VaspApp.h"
#include "engine/EngineOptions.h"
#include "engine/Game.h"
#include "engine/UpdateBroadcaster.h"
#include "world/Cargo.h"
#include "world/CargoGenerator.h"
#include "world/CityArray.h"
#include "world/RouteTable.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <vector>

namespace
{

// The pass number is also the index of the generator that AllocateCargo looks up in each city, so
// pass 3 deals with a city's fourth link of the class.
constexpr int kAllocationPasses = 10;
// Passes below this pair a city with its nearest partner, and below kSameCountryPasses only
// within its country.
constexpr int kNearestPartnerPasses = 3;
// Together with the limit above: passes 0 and 1 take the nearest partner in the same country, pass
// 2 the nearest in any country, and passes 3 to 9 a random one.
constexpr int kSameCountryPasses = 2;
constexpr const char* kAllocateReason = "Allocate cargo";
// Inland destinations of the ports' links: populations (thousands) within these.
constexpr int32_t kPortDestinationMinPopulation = 11;
constexpr int32_t kPortDestinationMaxPopulation = 1000;

bool isValidClass(int cargoClass)
{
    return cargoClass == 0 || cargoClass == 1;
}

// Only the low 16 bits are compared, so 0x10005 and 0x5 count as the same country.
bool sameCountry(const CCity& a, const CCity& b)
{
    return (a.GetCountry() & 0xFFFF) == (b.GetCountry() & 0xFFFF);
}

// The operands are widened before the subtraction, so the squares are 64-bit products. Comparing
// squares orders distances without a root: offsets 3 and 4 give 25.
int64_t squaredDistance(const CCity& a, const CCity& b)
{
    const int64_t dx = (int64_t)a.GetTileX(0) - b.GetTileX(0);
    const int64_t dy = (int64_t)a.GetTileY(0) - b.GetTileY(0);
    return dx * dx + dy * dy;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// One city

CCargoGenerator* CCity::AddCargoGenerator(int destination, int amount, int cargoClass, CResourceSite* site)
{
    // A null result means that nothing was created and the site was not attached, so the caller
    // still has to deal with the site. PlaceNewResource relies on this.
    if (!isValidClass(cargoClass) || destination == m_iId) return nullptr;
    // Checked before anything is allocated or attached, because the result of AppendCargoGenerator
    // below is not looked at.
    if (GetCargoGeneratorCount(cargoClass) >= kMaxCargoGenerators) return nullptr;

    auto* generator = new CCargoGenerator;
    generator->SetResourceSite(site);
    if (site) GetCargoWorld().AttachResourceSite(site, generator);
    // The fields are filled in before the append, which asks the generator for its class to choose
    // the list.
    generator->m_iOrigin = (int16_t)m_iId;
    generator->m_iDestination = (int16_t)destination;
    generator->m_iClass = (int16_t)cargoClass;
    generator->SetBaseQuantity(amount);
    generator->ComputeTariff();
    AppendCargoGenerator(generator);
    // Sent last, when the link is already in the city's list.
    GetApp().GetUpdateBroadcaster().UpdateNewCargoGenerator(m_iId, (uint16_t)destination);
    return generator;
}

// Turns each generator's cars for the day into one cargo in the queue that
// AssignCargoToSegmentQueues empties. A bad class gives a count of 0, so neither loop touches the
// lists.
void CCity::GenerateNewCargo(int cargoClass)
{
    const int count = GetCargoGeneratorCount(cargoClass);
    // The generators lie apart in memory and most have nothing to give each time: their records
    // are fetched a few ahead, so the waits overlap.
    constexpr int kAhead = 8;
    // Covers the first eight, which the main loop never fetches ahead. With ten generators this
    // takes 0 to 7, and the main loop fetches 8 and 9 while working on 0 and 1.
    for (int index = 0; index < std::min(count, kAhead); ++index)
        __builtin_prefetch(m_cargoGenerators[cargoClass][(size_t)index]);
    for (int index = 0; index < count; ++index)
    {
        if (index + kAhead < count)
            __builtin_prefetch(m_cargoGenerators[cargoClass][(size_t)(index + kAhead)]);
        CCargoGenerator* generator = m_cargoGenerators[cargoClass][(size_t)index];
        // A generator without a destination is passed over before it is asked for its cars.
        if (generator->m_iDestination < 0) continue;
        const int cars = generator->TakeDailyCars();
        if (cars <= 0) continue;
        // The cargo's age field holds 16 bits; a longer age is as good as never late.
        const int32_t expiration = std::min(generator->GetExpirationAge(), (int32_t)INT16_MAX);
        // The cast to 16 bits relies on the cap above: an age of 40000 would otherwise wrap to
        // -25536. The generator's index in its list travels with the cargo.
        auto* cargo = new CCargo((uint16_t)generator->m_iDestination, m_iId, (int16_t)cars, cargoClass,
                                 (int16_t)expiration, index);
        if (!cargo) continue;
        cargo->SetHoldUntil(0);
        m_qCentralCargo.AddCargo(cargo, true);
    }
}

// When the class or index is out of range, out is left untouched, so the result must be checked
// before reading it.
bool CCity::GetDestination(int cargoClass, int index, CargoGeneratorSummary& out) const
{
    const CCargoGenerator* generator = GetCargoGenerator(cargoClass, index);
    if (!generator) return false;
    generator->GetSummary(out);
    return true;
}

bool CCity::HasCargoGeneratorTo(int destination, int cargoClass) const
{
    const int count = GetCargoGeneratorCount(cargoClass);
    for (int i = 0; i < count; ++i)
        if (m_cargoGenerators[cargoClass][(size_t)i]->m_iDestination == destination) return true;
    return false;
}

// A class of -1 adds up both classes. This sums the base quantities, while
// CountDestinationsOfClass makes the same walk over GetQuantity().
int CCity::GetBaseQuantityTo(int destination, int cargoClass) const
{
    int sum = 0;
    for (int c = 0; c < 2; ++c)
    {
        if (cargoClass != -1 && cargoClass != c) continue;
        for (const CCargoGenerator* generator : m_cargoGenerators[c])
            if (generator->m_iDestination == destination) sum += generator->m_iBaseQuantity;
    }
    return sum;
}

// The result is a sum of quantities, not a number of destinations: two generators toward the city
// giving 4 and 6 return 10.
int CCity::CountDestinationsOfClass(int destination, int cargoClass) const
{
    int sum = 0;
    for (int c = 0; c < 2; ++c)
    {
        if (cargoClass != -1 && cargoClass != c) continue;
        for (const CCargoGenerator* generator : m_cargoGenerators[c])
            if (generator->m_iDestination == destination) sum += generator->GetQuantity();
    }
    return sum;
}

// A class of -1 covers both classes; any other value that is not 0 or 1 matches nothing and gives
// 0.
int CCity::GetTotalQuantity(int cargoClass) const
{
    int sum = 0;
    for (int c = 0; c < 2; ++c)
    {
        if (cargoClass != -1 && cargoClass != c) continue;
        const int count = std::min(GetCargoGeneratorCount(c), kMaxCargoGenerators);
        for (int i = 0; i < count; ++i)
        {
            const CCargoGenerator* generator = m_cargoGenerators[c][(size_t)i];
            if (generator->m_iDestination < 0) break;
            sum += generator->m_iQuantity;
        }
    }
    return sum;
}

int64_t CCity::GetPotentialValue() const
{
    const CEngineOptions& options = GetGame().GetEngineOptions();
    int64_t value = 0;
    // The per-distance value is added once per unit, whatever the real distance. A base of 100, 5
    // per distance and 20 units give 2100. The cast makes the whole product 64 bits wide.
    for (int c = 0; c < 2; ++c)
        value += ((int64_t)options.nCargoValueBase[c] + options.nCargoValuePerDist[c]) * GetTotalQuantity(c);
    return value;
}

// Both outputs are cleared first, so the caller need not do it. The value is one sum over both
// classes: 3 units at a tariff of 200 and 2 at 500 give 1600.
void CCity::GetCargoTotals(int destination, int32_t quantities[2], int64_t& value) const
{
    value = 0;
    for (int c = 0; c < 2; ++c)
    {
        quantities[c] = 0;
        for (const CCargoGenerator* generator : m_cargoGenerators[c])
        {
            if (generator->m_iDestination != destination) continue;
            quantities[c] += generator->m_iQuantity;
            value += (int64_t)generator->m_iTariff * generator->m_iQuantity;
        }
    }
}

// ---------------------------------------------------------------------------------------------
// Every city

void CCityArray::GenerateNewCargo(int cargoClass)
{
    if (!isValidClass(cargoClass)) return;
    for (CCity* city : m_cities)
        if (city) city->GenerateNewCargo(cargoClass);
}

void CCityArray::SetPopulationsForYear(int year)
{
    // The population is kept at 1 or more, even for a year whose size is 0.
    for (CCity* city : m_cities)
        if (city) city->SetPopulation(std::max(city->GetSizeForYear(year), 1));
}

// The populations must be set first: AllocateCargo decides by them which cities take part and
// which may be port destinations.
void CCityArray::CalculateNewPopulation(int year)
{
    SetPopulationsForYear(year);
    AllocateCargo(0);
    AllocateCargo(1);
}

// The generators are used without a null test because the index stays below the count for that
// class.
void CCityArray::RecomputeCargoQuantities()
{
    for (CCity* city : m_cities)
    {
        if (!city) continue;
        for (int c = 0; c < 2; ++c)
        {
            const int count = city->GetCargoGeneratorCount(c);
            for (int i = 0; i < count; ++i)
                city->GetCargoGenerator(c, i)->RecomputeQuantity();
        }
    }
}

void CCityArray::StartGame(int startYear)
{
    SetPopulationsForYear(startYear);
    AllocateCargo(0);
    AllocateCargo(1);
    // Rebuilt last, after both classes have their links.
    GetGame().GetRouteTable().Rebuild();
}

// Each pass first sorts the cities into those that may be paired and those that may not, then
// draws city A at random, finds it a partner B and links the two both ways. A city is in at most
// one pair per pass.
void CCityArray::AllocateCargo(int cargoClass)
{
    if (!isValidClass(cargoClass)) return;
    const int count = GetCount();
    if (count == 0) return;
    // One byte per city: 0 means it can still be drawn in this pass, 1 that it is out.
    std::vector<uint8_t> done((size_t)count, 0);

    for (int pass = 0; pass < kAllocationPasses; ++pass)
    {
        // Who takes part: a city big enough for the pass that has no link at this place yet. A
        // city that has one gets it resized instead.
        int taking = 0;
        for (int i = 0; i < count; ++i)
        {
            CCity* city = m_cities[(size_t)i];
            // Out by default, so empty places, cities already linked at this index and cities too
            // small all stay out; only the end of the loop body lets a city in.
            done[(size_t)i] = 1;
            if (!city) continue;
            if (CCargoGenerator* existing = city->GetCargoGenerator(cargoClass, pass))
            {
                // A link whose partner is not found keeps its old quantity.
                if (const CCity* partner = GetCity(existing->m_iDestination))
                    existing->SetBaseQuantity(CalculateCargoAmount(*city, *partner, cargoClass, 0));
                continue;
            }
            // A city of tier 4 takes part in passes 0 to 4, so it can reach five links; from pass
            // 5 on it is left out.
            if (city->GetPopulationTier(cargoClass) < pass) continue;
            done[(size_t)i] = 0;
            ++taking;
        }

        // Every pair uses up two cities: seven taking part make three rounds and leave one over.
        const int pairs = taking / 2;
        for (int k = 0; k < pairs; ++k)
        {
            const int a = SelectRandomItemNotChosen(count, done.data(), kAllocateReason);
            if (a < 0) break;
            // Marked before the search so that A cannot be its own partner. It stays marked if no
            // partner turns up, so the round is spent and A is not drawn again in this pass.
            done[(size_t)a] = 1;
            CCity& cityA = *m_cities[(size_t)a];

            int b = -1;
            if (pass < kNearestPartnerPasses)
            {
                int64_t best = INT64_MAX;
                for (int i = 0; i < count; ++i)
                {
                    const CCity* candidate = m_cities[(size_t)i];
                    if (done[(size_t)i] || !candidate) continue;
                    // Pairs made here are linked both ways, so for them looking from the
                    // candidate's side is enough to avoid a second link in the near passes.
                    if (candidate->HasCargoGeneratorTo(a, cargoClass)) continue;
                    if (pass < kSameCountryPasses && !sameCountry(cityA, *candidate)) continue;
                    const int64_t d2 = squaredDistance(cityA, *candidate);
                    // The strict comparison leaves the lowest index as the winner among equally
                    // near cities.
                    if (d2 < best)
                    {
                        best = d2;
                        b = i;
                    }
                }
            }
            else
            {
                b = SelectRandomItemNotChosen(count, done.data(), kAllocateReason);
            }
            // Goes on instead of stopping, because another A may still find a partner, for
            // instance in a different country.
            if (b < 0) continue;
            done[(size_t)b] = 1;
            CCity& cityB = *m_cities[(size_t)b];
            // One amount serves both directions, worked out from A to B.
            const int amount = CalculateCargoAmount(cityA, cityB, cargoClass, 0);
            cityB.AddCargoGenerator(a, amount, cargoClass, nullptr);
            cityA.AddCargoGenerator(b, amount, cargoClass, nullptr);
        }
    }

    // The vector is passed on only as working space; its contents are overwritten at the start of
    // each step.
    if (cargoClass == 1) allocatePortCargo(done);
}

// In step n every city with at least n ports and room may get one more freight link, so a city
// with three ports has a turn in steps 1, 2 and 3. The loop ends at the latest once the step
// exceeds the largest port count, as no city can then be wanting.
void CCityArray::allocatePortCargo(std::vector<uint8_t>& done)
{
    const int count = GetCount();
    CCargoWorld& world = GetCargoWorld();
    for (int step = 1;; ++step)
    {
        // Destinations: inland cities of a middling size with room for a link.
        for (int i = 0; i < count; ++i)
        {
            const CCity* city = m_cities[(size_t)i];
            // Rebuilt in each step, so a destination serves one port city per step but can be
            // drawn again in the next, as long as it has room.
            done[(size_t)i] = !city || city->GetPortCount() > 0 ||
                              city->GetCargoGeneratorCount(1) >= kMaxCargoGenerators ||
                              city->GetPopulation() < kPortDestinationMinPopulation ||
                              city->GetPopulation() > kPortDestinationMaxPopulation;
        }
        int wanting = 0;
        for (const CCity* city : m_cities)
        {
            if (!city || city->GetPortCount() < step) continue;
            const int links = city->GetCargoGeneratorCount(1);
            // A city of tier 2 with three ports is wanting while it has fewer than five links. One
            // such city is enough for the step to run.
            if (links < city->GetPopulationTier(1) + city->GetPortCount() && links < kMaxCargoGenerators)
                ++wanting;
        }
        if (wanting == 0) return;

        for (CCity* city : m_cities)
        {
            if (!city || city->GetPortCount() < step ||
                city->GetCargoGeneratorCount(1) >= kMaxCargoGenerators)
                continue;
            const int d = SelectRandomItemNotChosen(count, done.data(), kAllocateReason);
            if (d < 0) continue;
            done[(size_t)d] = 1;
            // The port's link is sized like any link between two cities: from the port to its
            // destination.
            int amount = 0;
            // While the strike count is not 0 the link is still made, with an amount of 0.
            // Otherwise the cast drops the fraction: a factor of 1.5 on 7 gives 10.
            if (world.GetLongshoreStrikeCount() == 0)
                amount = (int)(world.GetTradeFactorMinor() *
                               (float)CalculateCargoAmount(*city, *m_cities[(size_t)d], 1, 0));
            city->AddCargoGenerator(d, amount, 1, nullptr);
        }
    }
}
