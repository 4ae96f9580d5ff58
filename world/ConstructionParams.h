// The two rates at which track is laid: work units per day (in hundredths of the daily units) and
// the wage paid per hundred work units. Every track segment and every summary record carries a
// pair; a new pair starts at the engine options' base rates.
#pragma once

#include <cstdint>

class CVersionedArchive;

class CConstructionParams
{
public:
    // The running game's base work and wage rates.
    CConstructionParams();
    CConstructionParams(int32_t workRate, int32_t wageRate) : m_iWorkRate(workRate), m_iWageRate(wageRate) {}
    virtual ~CConstructionParams() = default;
    CConstructionParams(const CConstructionParams&) = default;
    CConstructionParams& operator=(const CConstructionParams&) = default;

    void Assign(const CConstructionParams& other);
    // Work rate, then wage rate, signed 32-bit each; returns 0. A short read leaves the archive
    // failed for the caller to see.
    int Serialize(CVersionedArchive& archive);

    bool operator==(const CConstructionParams& other) const
    {
        return m_iWorkRate == other.m_iWorkRate && m_iWageRate == other.m_iWageRate;
    }

    int32_t m_iWorkRate;
    int32_t m_iWageRate;
};
