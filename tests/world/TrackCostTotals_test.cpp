// Route cost totals: the 32-byte record, adding and clearing.
#include "world/TrackCostTotals.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

TEST(TrackCostTotals, RecordHoldsTheEightComponentsInOrder)
{
    TrackCostTotals t;
    t.totalToPay = 1;
    t.runningCost = 2;
    t.rightOfWay = 3;
    t.layingLabour = 4;
    t.tunnels = 5;
    t.crossingFees = 6;
    // A negative value checks the sign: -7 is written as F9 FF FF FF, low byte first, and must
    // come back as -7.
    t.signals = -7;
    t.unused = 0x01020304;
    std::vector<uint8_t> out(kTrackCostTotalsSize);
    t.Write(out.data());
    EXPECT_EQ(out, (std::vector<uint8_t>{1, 0, 0, 0, 2, 0, 0, 0, 3,    0,    0,    0,    4, 0, 0, 0,
                                         5, 0, 0, 0, 6, 0, 0, 0, 0xF9, 0xFF, 0xFF, 0xFF, 4, 3, 2, 1}));
    // The loop stops before the last component, since unused holds 0x01020304 and breaks the i + 1
    // pattern.
    for (int i = 0; i < TrackCostTotals::COMPONENT_COUNT - 1; ++i)
        EXPECT_EQ(t.Get(i), i == TrackCostTotals::SIGNALS ? -7 : i + 1);

    TrackCostTotals back;
    back.Read(out.data());
    for (int i = 0; i < TrackCostTotals::COMPONENT_COUNT; ++i)
        EXPECT_EQ(back.Get(i), t.Get(i));
}

TEST(TrackCostTotals, AddsComponentByComponentAndClears)
{
    TrackCostTotals a, b;
    for (int i = 0; i < TrackCostTotals::COMPONENT_COUNT; ++i)
    {
        // Each index gets its own value, so a sum that mixed up components would miss 101 * i.
        a.Set(i, 100 * i);
        b.Set(i, i);
    }
    a.Add(b);
    for (int i = 0; i < TrackCostTotals::COMPONENT_COUNT; ++i)
        EXPECT_EQ(a.Get(i), 101 * i);
    // Ties the named field to its index: tunnels is component 4, and 400 + 4 = 404.
    EXPECT_EQ(a.tunnels, 404);

    // Outside the record: reads 0, writes go nowhere.
    a.Set(8, 5);
    a.Set(-1, 5);
    EXPECT_EQ(a.Get(8), 0);
    EXPECT_EQ(a.Get(-1), 0);

    // Components 1 to 7 are nonzero here, so a field left uncleared would show.
    EXPECT_EQ(a.Clear(), 0);
    for (int i = 0; i < TrackCostTotals::COMPONENT_COUNT; ++i)
        EXPECT_EQ(a.Get(i), 0);
}

} // namespace
