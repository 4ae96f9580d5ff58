// What the user interface reads of a city's cargo: CCityCargoView, a small view over one city's
// generators (their summaries, the city's rate and its text), and CCityCargoSummary, the city's
// cargo by destination with what each company present has delivered there, for the tooltips, the
// city panels and the city list. Both are read on the user interface's thread under the shared
// hold of the simulation lock; they only copy and add up what the engine keeps.
#pragma once

#include "companies/PlayerData.h"

#include <cstdint>

class CCity;
struct CargoGeneratorSummary;

// One cargo class of a block. For the city's own generators: cars a month, the rate per car on
// time, and what the cars are worth a month. For a company: cars delivered and delivered late over
// the ledgers' months, its route's cost (quarter ticks, -1 without a route) and the revenue paid.
struct CityCargoFigures
{
    int32_t m_iUnits = 0;
    int32_t m_iFigure = -1;
    int32_t m_iLateUnits = 0;
    int64_t m_iValue = 0;
};

struct CityCargoBlock
{
    CityCargoFigures m_class[2];

    int64_t GetValue() const { return m_class[0].m_iValue + m_class[1].m_iValue; }
    int32_t GetUnits() const { return m_class[0].m_iUnits + m_class[1].m_iUnits; }
};

// The cargo of one destination.
struct CityCargoRoute
{
    uint16_t m_iDestination = 0xFFFF;
    // The resource type of a generator of the route, 0 for none.
    int32_t m_iCargoKind = 0;
    // The city's generators toward the destination, and the destination's toward the city (only
    // when asked for; its money is one sum for both classes, in class 0).
    CityCargoBlock m_totals;
    CityCargoBlock m_incoming;
    // By player slot; only the companies present are filled.
    CityCargoBlock m_companies[kPlayerSlotCount];
};

class CCityCargoSummary
{
public:
    static constexpr int kMaxRoutes = 10;

    CCityCargoSummary() = default;
    virtual ~CCityCargoSummary() = default;

    // The company's revenue over every route; 0 for a company not present.
    int64_t GetCompanyRevenue(int player) const;
    // What the city's generators are worth a month.
    int64_t GetPotentialRevenue() const { return m_totals.GetValue(); }

    uint16_t m_iCity = 0xFFFF;
    int m_iRouteCount = 0;
    CityCargoRoute m_routes[kMaxRoutes];
    // Over every route.
    CityCargoBlock m_totals;
    CityCargoBlock m_incomingTotals;
    CityCargoBlock m_companyTotals[kPlayerSlotCount];
    // The companies present, by revenue, highest first (ties: the lower slot first).
    int m_iCompanyCount = 0;
    int m_aiCompanies[kPlayerSlotCount] = {};
    bool m_abPresent[kPlayerSlotCount] = {};
    int32_t m_iRateState = 100;
};

class CCityCargoView
{
public:
    CCityCargoView() = default;
    virtual ~CCityCargoView() = default;

    void SetCity(const CCity* city) { m_pCity = city; }
    const CCity* GetCity() const { return m_pCity; }

    // Generators with a destination among the first ten of the class.
    int GetDestinationCount(int cargoClass) const;
    // Copies of their summaries, at most max; the number copied.
    int GetDestinations(int cargoClass, CargoGeneratorSummary* out, int max) const;
    // The state value of the city's first label on the map. The city keeps no labels until the
    // map view gives them to it: 0, the normal state.
    int GetSpriteState() const { return 0; }
    // The text of the city's rate; the normal rate's without a city.
    const char* GetModeText() const;
    static const char* GetModeText(int rate);

private:
    const CCity* m_pCity = nullptr;
};
