// Route cost totals: clearing, adding and the record's byte form.
#include "world/TrackCostTotals.h"

namespace
{
// The components in record order, so index access and the byte form walk one table.
constexpr int32_t TrackCostTotals::*kComponents[TrackCostTotals::COMPONENT_COUNT] = {
    &TrackCostTotals::totalToPay,   &TrackCostTotals::runningCost, &TrackCostTotals::rightOfWay,
    &TrackCostTotals::layingLabour, &TrackCostTotals::tunnels,     &TrackCostTotals::crossingFees,
    &TrackCostTotals::signals,      &TrackCostTotals::unused,
};
} // namespace

int TrackCostTotals::Clear()
{
    for (auto member : kComponents)
        this->*member = 0;
    return 0;
}

void TrackCostTotals::Add(const TrackCostTotals& other)
{
    // Added as unsigned so that an absurd sum wraps instead of being undefined.
    for (auto member : kComponents)
        this->*member = (int32_t)((uint32_t)(this->*member) + (uint32_t)(other.*member));
}

int32_t TrackCostTotals::Get(int component) const
{
    if (component < 0 || component >= COMPONENT_COUNT) return 0;
    return this->*kComponents[component];
}

void TrackCostTotals::Set(int component, int32_t value)
{
    if (component < 0 || component >= COMPONENT_COUNT) return;
    this->*kComponents[component] = value;
}

void TrackCostTotals::Write(uint8_t* out32) const
{
    for (int i = 0; i < COMPONENT_COUNT; ++i)
    {
        uint32_t v = (uint32_t)(this->*kComponents[i]);
        for (int b = 0; b < 4; ++b)
            out32[4 * i + b] = (uint8_t)(v >> (8 * b));
    }
}

void TrackCostTotals::Read(const uint8_t* in32)
{
    for (int i = 0; i < COMPONENT_COUNT; ++i)
    {
        const uint8_t* p = in32 + 4 * i;
        uint32_t v = (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
        this->*kComponents[i] = (int32_t)v;
    }
}
