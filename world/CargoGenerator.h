// CCargoGenerator: one destination that a city sends cargo of one class to, and how many cars a
// month. Every cargo remembers the index of its generator in the origin city's list, so that
// delivery finds the generator's distance and books the carriers' deliveries in its ledger;
// generators are never removed while their city exists.
//
// This is the record and its ledger. The quantities, tariffs and expiration ages, and the yearly
// allocation of generators between cities, join it with the cargo generation.
#pragma once

#include "companies/Ledger.h"
#include "companies/PlayerData.h"
#include "lib/LibObject.h"

#include <cstdint>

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

class CCargoGenerator : public LibObject
{
public:
    // A fresh record: no destination, no class, the ledger empty.
    CCargoGenerator();
    CCargoGenerator(const CCargoGenerator&) = delete;
    CCargoGenerator& operator=(const CCargoGenerator&) = delete;

    int GetClass() const { return m_iClass; }
    int GetDestination() const { return m_iDestination; }
    int GetDistance() const { return m_iDistance; }
    CLedger& GetLedger() { return m_ledger; }
    const CLedger& GetLedger() const { return m_ledger; }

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
};
