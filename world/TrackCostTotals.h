// The cost of a planned route in eight parts, in dollars. The atoms and the path search fill it,
// the build-track request carries it between machines, and the new segment takes its running
// cost, track value and right of way from it.
#pragma once

#include <cstdint>

// Bytes of the record inside a message.
constexpr int kTrackCostTotalsSize = 32;

struct TrackCostTotals
{
    // The components by index, in record order.
    enum Component
    {
        TOTAL_TO_PAY = 0, // components 2 to 6
        RUNNING_COST,     // of the track once built; not paid at laying
        RIGHT_OF_WAY,     // land
        LAYING_LABOUR,
        TUNNELS,
        CROSSING_FEES,
        SIGNALS,
        UNUSED, // always 0
        COMPONENT_COUNT
    };

    int32_t totalToPay = 0;
    int32_t runningCost = 0;
    int32_t rightOfWay = 0;
    int32_t layingLabour = 0;
    int32_t tunnels = 0;
    int32_t crossingFees = 0;
    int32_t signals = 0;
    int32_t unused = 0;

    // Zeroes all eight; returns 0.
    int Clear();
    // Adds the other record component by component.
    void Add(const TrackCostTotals& other);

    // A component by index; index outside the record reads 0, writes go nowhere.
    int32_t Get(int component) const;
    void Set(int component, int32_t value);

    // The 32-byte form: the eight components in order, each 32-bit little-endian.
    void Write(uint8_t* out32) const;
    void Read(const uint8_t* in32);
};
