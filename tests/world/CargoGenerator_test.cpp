// Cargo generators: the monthly quantity under each state of the economy and a war, the day's
// share with its carried remainder, expiration ages under the year's cargo modifier, the cargo
// amount between two cities with its population bounds, modifiers and 16-bit steps, the draw of a
// city not yet chosen, and adding generators to a city.
#include "tests/world/CargoGenerationFixture.h"

#include "lib/MessageIds.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

using namespace cargo_test;

namespace
{

TEST_F(Generation, QuantityFollowsTheEconomyAndAWar)
{
    struct Case
    {
        int state;
        float war;
        int cargoClass, base;
        int quantity, whole, remainder;
    };
    const Case cases[] = {
        {ECONOMY_BOOM, 1.0f, 1, 10, 14, 0, 14},
        {ECONOMY_DEPRESSION, 1.0f, 1, 10, 5, 0, 5},
        {ECONOMY_DEPRESSION, 1.0f, 0, 1, 1, 0, 1}, // 1 x 50 / 100 is 0: at least 1
        {ECONOMY_RECESSION, 1.0f, 0, 45, 36, 1, 16},
        {ECONOMY_WEAK, 1.0f, 1, 100, 85, 4, 5},
        {ECONOMY_STRONG, 1.0f, 0, 45, 49, 2, 9},
        {ECONOMY_STEADY, 1.0f, 1, 45, 45, 2, 5},
        {ECONOMY_STEADY, 1.0f, 1, 0, 1, 0, 1},
        {ECONOMY_BOOM, 1.0f, 1, 300, 420, 21, 0},
        // A war raises freight alone, its factor taken on the economy's percent: 80 x 1.25 = 100,
        // 100 x 1.5 = 150, 85 x 1.5 = 127.
        {ECONOMY_RECESSION, 1.25f, 1, 10, 10, 0, 10},
        {ECONOMY_STEADY, 1.5f, 1, 10, 15, 0, 15},
        {ECONOMY_WEAK, 1.5f, 1, 100, 127, 6, 7},
        {ECONOMY_STEADY, 1.5f, 0, 10, 10, 0, 10},
    };
    for (const Case& t : cases)
    {
        setEconomy(t.state);
        world().war = t.war;
        CCargoGenerator g;
        g.m_iOrigin = (int16_t)a;
        g.m_iDestination = (int16_t)c;
        g.m_iClass = (int16_t)t.cargoClass;
        g.m_iAccumulator = 9;
        g.SetBaseQuantity(t.base);
        const std::string where = "state " + std::to_string(t.state) + " base " + std::to_string(t.base);
        EXPECT_EQ(g.GetBaseQuantity(), t.base) << where;
        EXPECT_EQ(g.GetQuantity(), t.quantity) << where;
        EXPECT_EQ(g.m_iWholePerDay, t.whole) << where;
        EXPECT_EQ(g.m_iRemainderPerDay, t.remainder) << where;
        EXPECT_EQ(g.m_iAccumulator, 0) << where;
        EXPECT_EQ(g.GetDistance(), 30) << where;
    }

    // The economy moves on: the stored base gives the new quantity.
    setEconomy(ECONOMY_STEADY);
    world().war = 1.0f;
    CCargoGenerator g;
    g.m_iOrigin = (int16_t)a;
    g.m_iDestination = (int16_t)b;
    g.m_iClass = 1;
    g.SetBaseQuantity(20);
    EXPECT_EQ(g.GetQuantity(), 20);
    setEconomy(ECONOMY_BOOM);
    g.m_iAccumulator = 5;
    g.RecomputeQuantity();
    EXPECT_EQ(g.GetBaseQuantity(), 20);
    EXPECT_EQ(g.GetQuantity(), 28);
    EXPECT_EQ(g.m_iAccumulator, 0);
}

TEST_F(Generation, EachDayReleasesItsShareAndCarriesTheRest)
{
    struct Case
    {
        int quantity;
        std::vector<int> firstDays;
    };
    // 7: 7, 14, 21 -> one car and 1 left; 45: two a day, a third every fourth day.
    const Case cases[] = {
        {7, {0, 0, 1, 0, 0, 1, 0, 0, 1, 0, 0, 1}},
        {45, {2, 2, 2, 3, 2, 2, 2, 3}},
        {20, {1, 1, 1}},
    };
    CCity* city = GetGame().GetCity(a);
    for (const Case& t : cases)
    {
        CCargoGenerator* g = add(d, t.quantity, 1);
        ASSERT_NE(g, nullptr);
        ASSERT_EQ(g->GetQuantity(), t.quantity);
        int total = 0;
        for (int day = 0; day < 20; ++day)
        {
            const int before = city->GetCargoQueue().GetCargoCount();
            city->GenerateNewCargo(1);
            const int cars = city->GetCargoQueue().GetCargoCount() - before;
            if (day < (int)t.firstDays.size())
                EXPECT_EQ(cars, t.firstDays[(size_t)day]) << t.quantity << " day " << day;
            total += cars;
        }
        EXPECT_EQ(total, t.quantity);
        // Only this generator made cargo: the others are emptied for the next case.
        while (CCargo* cargo = city->GetCargoQueue().PopReady())
            delete cargo;
        for (int i = 0; i < city->GetCargoGeneratorCount(1); ++i)
            city->GetCargoGenerator(1, i)->m_iDestination = -1;
    }
}

TEST_F(Generation, DailyCargoCarriesItsGeneratorAndExpirationAge)
{
    CCity* city = GetGame().GetCity(a);
    ASSERT_NE(add(b, 40, 0), nullptr);
    ASSERT_NE(add(d, 20, 0), nullptr);
    ASSERT_NE(add(c, 60, 1), nullptr);
    city->GenerateNewCargo(0);
    // The freight generator waits for its own day.
    ASSERT_EQ(city->GetCargoQueue().GetCargoCount(), 3);

    CCargo* first = city->GetCargoQueue().PopReady();
    CCargo* second = city->GetCargoQueue().PopReady();
    ASSERT_TRUE(first && second);
    EXPECT_EQ(city->GetCargoQueue().PopReady(), nullptr);
    EXPECT_EQ(first->m_iOrigin, a);
    EXPECT_EQ(first->m_iDestination, b);
    EXPECT_EQ(first->m_cQuantity, 2);
    EXPECT_EQ(first->GetClass(), 0);
    EXPECT_EQ(first->GetGeneratorIndex(), 0);
    EXPECT_EQ(first->m_tExpirationAge, 124); // 120 + 48 x 10 / 100
    EXPECT_EQ(first->m_tOriginTime, now);
    EXPECT_EQ(first->m_tHoldInQueueUntil, now);
    EXPECT_EQ(second->m_iDestination, d);
    EXPECT_EQ(second->m_cQuantity, 1);
    EXPECT_EQ(second->GetGeneratorIndex(), 1);
    EXPECT_EQ(second->m_tExpirationAge, 148); // 120 + 48 x 60 / 100
    delete first;
    delete second;

    city->GenerateNewCargo(1);
    CCargo* freight = city->GetCargoQueue().PopReady();
    ASSERT_NE(freight, nullptr);
    EXPECT_EQ(freight->GetClass(), 1);
    EXPECT_EQ(freight->m_cQuantity, 3);
    EXPECT_EQ(freight->GetGeneratorIndex(), 0);
    EXPECT_EQ(freight->m_tExpirationAge, 508); // 480 + 96 x 30 / 100
    delete freight;

    // An age beyond the cargo's 16 bits is held at their largest, not wrapped to a negative one.
    GetGame().GetEngineOptions().nCargoExpirationBase[1] = 40000;
    city->GenerateNewCargo(1);
    freight = city->GetCargoQueue().PopReady();
    ASSERT_NE(freight, nullptr);
    EXPECT_EQ(freight->m_tExpirationAge, INT16_MAX);
    delete freight;

    // The array's pass makes the same for every city.
    ASSERT_NE(GetGame().GetCity(d)->AddCargoGenerator(a, 40, 0, nullptr), nullptr);
    cities().GenerateNewCargo(0);
    EXPECT_EQ(city->GetCargoQueue().GetCargoCount(), 3);
    EXPECT_EQ(GetGame().GetCity(d)->GetCargoQueue().GetCargoCount(), 2);
}

TEST_F(Generation, AFullArenaMakesNothingThatDay)
{
    CCity* city = GetGame().GetCity(a);
    ASSERT_NE(add(b, 45, 1), nullptr);
    CCargo::DestroyHeaps();
    CCargo::SetHeapLimits(0, kHandoffHeapLimitBytes);
    log->clear();
    city->GenerateNewCargo(1);
    EXPECT_EQ(city->GetCargoQueue().GetCargoCount(), 0);
    EXPECT_TRUE(log->contains("ERROR in CCargo::AllocateCCargoMemory - HeapAlloc of"));
    CCargo::SetHeapLimits(kCargoHeapLimitBytes, kHandoffHeapLimitBytes);
    // The next day goes on from there: 5 + 5 carried, still below a car.
    city->GenerateNewCargo(1);
    EXPECT_EQ(city->GetCargoQueue().GetCargoCount(), 2);
    EXPECT_EQ(city->GetCargoGenerator(1, 0)->m_iAccumulator, 10);
}

TEST_F(Generation, ExpirationAgeFollowsTheYearsCargoModifier)
{
    struct Case
    {
        int cargoClass, to, modifier;
        int32_t age;
    };
    const Case cases[] = {
        {1, 2, 100, 508},                                                       // 480 + 96 x 30 / 100
        {1, 2, 0, 508},   {1, 2, 50, 1016}, {1, 2, 200, 254}, {1, 2, 300, 240}, // 169, below the minimum
        {0, 1, 100, 124}, {0, 1, 200, 96},  {0, 3, 80, 185},                    // 148 x 100 / 80
        {0, 1, -20, 124},
    };
    const int ids[] = {a, b, c, d};
    for (const Case& t : cases)
    {
        GetGame().m_iCargoModifier = (int16_t)t.modifier;
        CCargoGenerator g;
        g.m_iOrigin = (int16_t)a;
        g.m_iDestination = (int16_t)ids[t.to];
        g.m_iClass = (int16_t)t.cargoClass;
        g.SetBaseQuantity(10);
        EXPECT_EQ(g.GetExpirationAge(), t.age) << t.cargoClass << " to " << t.to << " at " << t.modifier;
    }
    CCargoGenerator fresh;
    EXPECT_EQ(fresh.GetExpirationAge(), 0);
}

TEST_F(Generation, CargoAmountBetweenTwoCities)
{
    struct Case
    {
        int popA, popB, cargoClass, flag;
        int cargoModifier, passengerModifier, freightModifier;
        bool foreign;
        int amount;
    };
    // f(5,000) = 94.51, f(50,000) = 152.53, f(100,000) = 172.69, f(2,000,000) = 288.02; the
    // amount is trunc(sum) / divisor + base rate, then the modifiers.
    const Case cases[] = {
        {5, 5, 0, 0, 100, 100, 100, false, 39},        // 189 / 6 + 8
        {1, 5, 0, 0, 100, 100, 100, false, 39},        // 1,000 counts as 5,000
        {0, 1, 1, 0, 100, 100, 100, false, 47},        // 189 / 5 + 10
        {50, 50, 1, 0, 100, 100, 100, false, 71},      // 305 / 5 + 10
        {100, 100, 1, 0, 100, 100, 100, false, 79},    // 345 / 5 + 10
        {100, 100, 1, 7, 100, 100, 100, false, 113},   // 3 x f(B): 518 / 5 + 10
        {100, 50, 1, 7, 100, 100, 100, false, 101},    // 3 x f(B): 457 / 5 + 10
        {2000, 2000, 0, 0, 100, 100, 100, false, 104}, // at the bound, not above it: 576 / 6 + 8
        {3000, 100, 0, 0, 100, 100, 100, false, 252},  // 460 / 6 + 8 = 84, x 300 / 100
        {100, 3000, 0, 0, 100, 100, 100, false, 252},
        {3000, 3000, 0, 0, 100, 100, 100, false, 520}, // 104 x 500 / 100
        {3000, 3000, 1, 0, 100, 100, 100, false, 125}, // freight has no such factor
        {3000, 3000, 0, 0, 100, 50, 100, false, 260},  // 104 x 250 / 100
        {100, 100, 1, 0, 150, 100, 50, false, 59},     // 79 x 150 / 100 = 118, x 50 / 100
        {100, 100, 1, 0, 0, 100, 0, false, 79},        // 0 changes nothing
        {100, 100, 0, 0, 200, 40, 100, false, 52},     // 65 x 200 / 100 = 130, x 40 / 100
        {100, 100, 1, 0, 1, 100, 100, false, 1},       // 0 cars: at least 1
        {100, 100, 1, 0, 100, 100, -100, false, 1},
        // The steps work in 16 bits: 79 x 30000 / 100 = 23700, 23700 x 200 / 100 wraps.
        {100, 100, 1, 0, 30000, 100, 200, false, 1},
        {100, 100, 1, 0, 100, 100, 100, true, 39}, // across a border, trade factor 0.5
        {100, 100, 0, 0, 100, 100, 100, true, 32},
    };
    CCity* cityA = GetGame().GetCity(a);
    CCity* cityB = GetGame().GetCity(b);
    world().tradeMajor = 0.5f;
    for (const Case& t : cases)
    {
        cityA->SetPopulation(t.popA);
        cityB->SetPopulation(t.popB);
        cityB->SetCountry(t.foreign ? cityA->GetCountry() + 0x10001 : cityA->GetCountry() + 0x10000);
        setModifiers(t.cargoModifier, t.passengerModifier, t.freightModifier);
        EXPECT_EQ(CalculateCargoAmount(*cityA, *cityB, t.cargoClass, t.flag), t.amount)
            << t.popA << "/" << t.popB << " class " << t.cargoClass << " flag " << t.flag << " modifiers "
            << t.cargoModifier << "/" << t.passengerModifier << "/" << t.freightModifier;
    }
    EXPECT_EQ(CalculateCargoAmount(*cityA, *cityB, 2, 0), 1);

    // Divisors of 0 leave the populations out.
    setModifiers(100, 100, 100);
    cityB->SetCountry(cityA->GetCountry());
    GetGame().GetEngineOptions().nCG_PopulationDivisor[1] = 0;
    EXPECT_EQ(CalculateCargoAmount(*cityA, *cityB, 1, 0), 10);
}

TEST_F(Generation, SelectRandomItemNotChosenScansOnFromTheDraw)
{
    CRandomGenerator& engine = GetGame().GetEngineRandom();
    const uint32_t seed = 12345;
    // The stream's own draws with the seed, to see where each scan starts.
    CRandomGenerator check("check");
    check.Seed(seed);
    std::vector<int> draws;
    for (int i = 0; i < 4; ++i)
        draws.push_back(check.RandomQuiet(0, 5));

    engine.Seed(seed);
    engine.setLogAll(true);
    uint8_t chosen[6] = {0, 0, 0, 0, 0, 0};
    for (int i = 0; i < 6; ++i)
        chosen[i] = 1;
    chosen[(draws[0] + 2) % 6] = 0;
    chosen[(draws[0] + 4) % 6] = 0;
    log->clear();
    EXPECT_EQ(SelectRandomItemNotChosen(6, chosen, "test"), (draws[0] + 2) % 6);
    ASSERT_EQ(log->lines().size(), 1u);
    EXPECT_NE(log->lines()[0].text.find(": SelectRandomItemNotChosen - test"), std::string::npos)
        << log->lines()[0].text;

    // Free at the draw itself.
    uint8_t none[6] = {0, 0, 0, 0, 0, 0};
    EXPECT_EQ(SelectRandomItemNotChosen(6, none, "test"), draws[1]);
    // Everything chosen: -1, after the draw.
    uint8_t all[6] = {1, 1, 1, 1, 1, 1};
    EXPECT_EQ(SelectRandomItemNotChosen(6, all, "test"), -1);
    EXPECT_EQ(log->lines().size(), 3u);
    EXPECT_EQ(SelectRandomItemNotChosen(0, all, "test"), -1);
    EXPECT_EQ(log->lines().size(), 3u);
    engine.setLogAll(false);
}

TEST_F(Generation, AddingAGeneratorAnnouncesItAndTheListHoldsTen)
{
    CCity* city = GetGame().GetCity(a);
    drainQueues();
    CCargoGenerator* g = add(c, 40, 1);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->m_iOrigin, a);
    EXPECT_EQ(g->GetDestination(), c);
    EXPECT_EQ(g->GetClass(), 1);
    EXPECT_EQ(g->GetQuantity(), 40);
    EXPECT_EQ(g->GetDistance(), 30);
    EXPECT_GT(g->GetTariff(), 0);
    EXPECT_EQ(g->GetTariff(), g->GetRate(0));
    EXPECT_GT(g->GetTariff(), g->GetRate(g->GetExpirationAge() + 4));
    EXPECT_EQ(g->GetResourceType(), 0);
    EXPECT_EQ(city->GetCargoGenerator(1, 0), g);
    const auto updates = popUpdates();
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates[0].first, UPDATE_NEW_CARGO_GENERATOR);
    EXPECT_EQ(updates[0].second, (uint32_t)a | (uint32_t)c << 16);

    CargoGeneratorSummary summary;
    ASSERT_TRUE(city->GetDestination(1, 0, summary));
    EXPECT_EQ(summary.m_iOrigin, a);
    EXPECT_EQ(summary.m_iDestination, c);
    EXPECT_EQ(summary.m_iQuantity, 40);
    EXPECT_EQ(summary.m_iTariff, g->GetTariff());
    EXPECT_EQ(summary.m_iClass, 1);
    EXPECT_FALSE(city->GetDestination(1, 1, summary));
    EXPECT_FALSE(city->GetDestination(0, 0, summary));
    EXPECT_FALSE(city->GetDestination(1, -1, summary));

    // Never toward the city itself, nor of a third class.
    EXPECT_EQ(add(a, 10, 1), nullptr);
    EXPECT_EQ(add(b, 10, 2), nullptr);
    for (int i = 1; i < kMaxCargoGenerators; ++i)
        ASSERT_NE(add(i % 2 ? b : d, 10, 1), nullptr) << i;
    drainQueues();
    EXPECT_EQ(add(b, 10, 1), nullptr);
    EXPECT_EQ(city->GetCargoGeneratorCount(1), kMaxCargoGenerators);
    EXPECT_TRUE(popUpdates().empty());
    // The other class has a list of its own.
    EXPECT_NE(add(b, 10, 0), nullptr);
}

TEST_F(Generation, AGeneratorOwnsItsResourceSite)
{
    // The sites are only handed around here, never looked into.
    int places[2] = {};
    auto* site = reinterpret_cast<CResourceSite*>(&places[0]);
    auto* refused = reinterpret_cast<CResourceSite*>(&places[1]);
    CCargoGenerator* g = GetGame().GetCity(a)->AddCargoGenerator(c, 30, 1, site);
    ASSERT_NE(g, nullptr);
    EXPECT_EQ(g->GetResourceSite(), site);
    EXPECT_EQ(g->GetResourceType(), 3);
    ASSERT_EQ(world().attached.size(), 1u);
    EXPECT_EQ(world().attached[0].first, site);
    EXPECT_EQ(world().attached[0].second, g);
    // A refused generator leaves the site with the caller.
    EXPECT_EQ(GetGame().GetCity(a)->AddCargoGenerator(a, 30, 1, refused), nullptr);
    EXPECT_EQ(world().attached.size(), 1u);

    // The site goes with its city's generator, once.
    cities().DeleteAll();
    EXPECT_EQ(world().deleted, (std::vector<CResourceSite*>{site}));
}

TEST_F(Generation, TheCitysQuantitiesAndValues)
{
    CCity* city = GetGame().GetCity(a);
    CCargoGenerator* toB = add(b, 40, 1);
    add(c, 15, 1);
    add(b, 30, 0);
    add(d, 5, 0);
    ASSERT_EQ(city->GetCargoGeneratorCount(0), 2);
    setEconomy(ECONOMY_BOOM);
    cities().RecomputeCargoQuantities();
    EXPECT_EQ(toB->GetBaseQuantity(), 40);
    EXPECT_EQ(toB->GetQuantity(), 56);

    EXPECT_EQ(city->GetBaseQuantityTo(b, 1), 40);
    EXPECT_EQ(city->GetBaseQuantityTo(b, 0), 30);
    EXPECT_EQ(city->GetBaseQuantityTo(b, -1), 70);
    EXPECT_EQ(city->GetBaseQuantityTo(a, -1), 0);
    // 56 + 21 freight, 42 + 7 passengers.
    EXPECT_EQ(city->GetTotalQuantity(1), 77);
    EXPECT_EQ(city->GetTotalQuantity(0), 49);
    EXPECT_EQ(city->GetTotalQuantity(-1), 126);
    // The fixture's values: 12 + 30 a passenger car, 10 + 24 a freight car.
    EXPECT_EQ(city->GetPotentialValue(), 42 * 49 + 34 * 77);

    int32_t quantities[2] = {-1, -1};
    int64_t value = -1;
    city->GetCargoTotals(b, quantities, value);
    EXPECT_EQ(quantities[0], 42);
    EXPECT_EQ(quantities[1], 56);
    EXPECT_EQ(value,
              (int64_t)42 * city->GetCargoGenerator(0, 0)->GetTariff() + (int64_t)56 * toB->GetTariff());

    // The total stops at the first generator without a destination.
    toB->m_iDestination = -1;
    EXPECT_EQ(city->GetTotalQuantity(1), 0);
    EXPECT_TRUE(city->HasCargoGeneratorTo(c, 1));
    EXPECT_FALSE(city->HasCargoGeneratorTo(c, 0));
}

} // namespace
