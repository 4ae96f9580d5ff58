// CCargoGenerator: one destination that a city sends cargo of one class to, and how many cars a
// month. Every cargo remembers the index of its generator in the origin city's list, so that
// delivery finds the generator's distance and books the carriers' deliveries in its ledger;
// generators are never removed while their city exists.
//
// The monthly quantity follows the economy (and, for freight, a war), and a twentieth of it leaves
// each day; the remainder is carried from day to day so that no car is lost. The size of a link
// between two cities comes from CalculateCargoAmount, a formula on both populations; the yearly
// allocation that pairs the cities lives with the city array (CityCargoGeneration.cpp).
#pragma once

#include "companies/Ledger.h"
#include "companies/PlayerData.h"
#include "lib/LibObject.h"

#include <cstdint>

class CCity;
class CCargoGenerator;
class CResourceSite;

// The ledger: carrier x 3 + one of these.
namespace GeneratorLedger
{
enum : int
{
    Units = 0,
    Revenue = 1,
    LateUnits = 2,
    PerCarrier = 3,
    Categories = 33,
    Periods = 6,
};
}
static_assert(GeneratorLedger::Categories >= GeneratorLedger::PerCarrier * kPlayerSlotCount,
              "every carrier needs its three categories");

// A city holds at most this many generators of each class.
constexpr int kMaxCargoGenerators = 10;
// A month of cargo is released over this many days.
constexpr int kCargoDaysPerMonth = 20;

// The population (inhabitants) that the cargo amount counts at least and at most.
constexpr int64_t kCargoAmountMinPopulation = 5000;
constexpr int64_t kCargoAmountMaxPopulation = 2000000;

// What cargo generation asks of parts of the game that join it with their own work: the game's
// timed effects and the resource sites. The defaults are the answers without either: no war, no
// trade agreement or tariff, no strike, and no resource site can exist yet.
class CCargoWorld
{
public:
    virtual ~CCargoWorld() = default;

    // The game's timed-effect factors: a war raises freight, trade changes the links between
    // countries and the ports' trade. 1.0 while no effect changes them.
    virtual float GetWarFactorHigh() { return 1.0f; }
    virtual float GetTradeFactorMinor() { return 1.0f; }
    virtual float GetTradeFactorMajor() { return 1.0f; }
    // Longshoremen on strike: the ports' new links carry nothing.
    virtual int GetLongshoreStrikeCount() { return 0; }

    // The site now feeds the generator.
    virtual void AttachResourceSite(CResourceSite* site, CCargoGenerator* generator) {}
    // The type of the resource the site produces; 0 for none.
    virtual int GetResourceType(const CResourceSite* site) { return 0; }
    // The generator that owned the site is going: the site leaves its map tile and is deleted.
    virtual void DeleteResourceSite(CResourceSite* site) {}
};

// Installs the answers; null restores the defaults. The world must outlive its use.
void SetCargoWorld(CCargoWorld* world);
CCargoWorld& GetCargoWorld();

// A generator as the user interface and the computer opponents read it.
struct CargoGeneratorSummary
{
    uint16_t m_iOrigin = 0xFFFF;
    uint16_t m_iDestination = 0xFFFF;
    uint16_t m_iQuantity = 0;
    int32_t m_iTariff = 0;
    uint16_t m_iClass = 0;
};

class CCargoGenerator : public LibObject
{
public:
    // A fresh record: no destination, no class, the ledger empty.
    CCargoGenerator();
    // A resource site the generator owns goes with it.
    ~CCargoGenerator() override;
    CCargoGenerator(const CCargoGenerator&) = delete;
    CCargoGenerator& operator=(const CCargoGenerator&) = delete;

    int GetClass() const { return m_iClass; }
    int GetDestination() const { return m_iDestination; }
    int GetDistance() const { return m_iDistance; }
    int GetBaseQuantity() const { return m_iBaseQuantity; }
    int GetQuantity() const { return m_iQuantity; }
    int32_t GetTariff() const { return m_iTariff; }
    CLedger& GetLedger() { return m_ledger; }
    const CLedger& GetLedger() const { return m_ledger; }

    // Stores the base and works out the cars a month under the economy, the day's share and the
    // distance; the carried remainder starts again.
    void SetBaseQuantity(int base);
    // The same from the stored base, after the economy changed.
    void RecomputeQuantity();
    // The age (quarter ticks) after which this generator's cargo is late.
    int32_t GetExpirationAge() const;
    // The payment per car delivered on time; stored.
    int32_t ComputeTariff();
    // The payment per car delivered at that age.
    int32_t GetRate(int32_t age) const;
    void GetSummary(CargoGeneratorSummary& out) const;

    // The site that created the generator, owned by it; null for a link between two cities.
    CResourceSite* GetResourceSite() const { return m_pResourceSite; }
    void SetResourceSite(CResourceSite* site) { m_pResourceSite = site; }
    // The site's resource type, 0 without a site.
    int GetResourceType() const;

    // Today's cars: the whole share plus what the carried remainder has made up.
    int TakeDailyCars();

    int16_t m_iOrigin = -1;
    int16_t m_iDestination = -1;
    // Miles from the origin to the destination, truncated.
    int16_t m_iDistance = 0;
    int16_t m_iBaseQuantity = 0;
    // Cars a month, and a day's share of them (a month is 20 days).
    int16_t m_iQuantity = 0;
    int16_t m_iWholePerDay = 0;
    int16_t m_iRemainderPerDay = 0;
    int16_t m_iAccumulator = 0;
    int16_t m_iClass = -1;
    // The payment per car delivered on time.
    int32_t m_iTariff = 0;
    CLedger m_ledger;

private:
    CResourceSite* m_pResourceSite = nullptr;
};

// The base quantity of a link between two cities for the class, from both populations (with a
// resource type in resourceFlag, three times the second city's alone), the trade between their
// countries and the year's modifiers; at least 1.
int CalculateCargoAmount(const CCity& cityA, const CCity& cityB, int cargoClass, int resourceFlag);

// One of count items whose chosen flag is 0: a draw on the "engine" stream, then the first item
// not chosen from there on (wrapping); -1 when all are chosen, and nothing is drawn for none.
int SelectRandomItemNotChosen(int count, const uint8_t* chosen, const char* reason);
