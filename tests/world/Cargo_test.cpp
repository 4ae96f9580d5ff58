// Cargo records: the rate as a table, delivery on time and a quarter tick late with the bookings it
// makes, a delivery without a carrier, legs of 10, 20 and 30 miles paid in proportion, legs of no
// length, a negative rate, handovers and the histogram, splitting, and the arenas: a full arena
// and the release at once of what the queues forgot.
#include "tests/world/CargoFixture.h"

#include "companies/Player.h"

#include <gtest/gtest.h>

using namespace cargo_test;

namespace
{

using CargoRecord = CargoGame;

TEST_F(CargoRecord, TheRateFollowsTheClassAgeDistanceAndTariff)
{
    struct Case
    {
        int cargoClass, age, allowed, distance, tariff, freightBase;
        int32_t rate;
    } cases[] = {
        {1, 0, 100, 100, 100, 10, 34},   // 10 + 24 x 100 / 100
        {1, 100, 100, 100, 100, 10, 34}, // at the allowed age still on time
        {1, 101, 100, 100, 100, 10, 25}, // 75% of 34
        {0, 0, 100, 250, 100, 10, 87},   // 12 + 30 x 250 / 100
        {0, 5, 4, 250, 100, 10, 43},     // 50% of 87
        {1, 0, 100, 33, 100, 10, 17},    // 24 x 33 / 100 truncated
        {1, 0, 100, 100, 0, 10, 34},     // a tariff of 0 changes nothing
        {1, 0, 100, 100, 150, 10, 51},    {1, 0, 100, 100, 50, 10, 17},
        {2, 0, 100, 100, 100, 10, 0},                                     // no such class
        {-1, 0, 100, 100, 150, 10, 0},    {1, 0, 100, 100, 100, -100, 0}, // -76 pays nothing
        {1, 0, 100, 100, 150, -100, 0},                                   // nor does the tariff make it pay
        {1, 500, 100, 100, 100, -100, 0},                                 // 75% of -76
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(testing::Message()
                     << k.cargoClass << " " << k.age << " " << k.distance << " " << k.tariff);
        GetGame().GetEngineOptions().nCargoValueBase[1] = k.freightBase;
        GetGame().m_iTariffModifier = (int16_t)k.tariff;
        EXPECT_EQ(CCargo::ComputeRate(k.cargoClass, k.age, k.allowed, k.distance), k.rate);
    }
}

TEST_F(CargoRecord, OnTimeDeliveryAgainstAQuarterTickLate)
{
    CCargoGenerator* g = generator(a, d, 1);
    ASSERT_EQ(g->GetDistance(), 60);
    // 10 + 24 x 60 / 100 = 24 a car on time, 75% of it (18) late.
    for (int age : {400, 401})
    {
        CCargo* lot = cargo(a, d, 10, 1, 400, age);
        lot->m_iCurrentCarrier = (uint16_t)ann->GetPlayerId();
        lot->Deliver();
        delete lot;
    }
    EXPECT_EQ(ann->GetPendingRevenue(), 240 + 180);
    EXPECT_EQ(ann->GetMonthUnitsDelivered(1), 20);
    EXPECT_EQ(ann->GetMonthlyLedger().GetValue(0, LedgerCategory::CargoRevenue + 1), 420);
    EXPECT_EQ(ann->GetMonthlyLedger().GetValue(0, LedgerCategory::LateUnits + 1), 10);
    const int base = ann->GetPlayerId() * GeneratorLedger::PerCarrier;
    EXPECT_EQ(g->GetLedger().GetValue(0, base + GeneratorLedger::Units), 20);
    EXPECT_EQ(g->GetLedger().GetValue(0, base + GeneratorLedger::Revenue), 420);
    EXPECT_EQ(g->GetLedger().GetValue(0, base + GeneratorLedger::LateUnits), 10);
    EXPECT_EQ(stat(a, CityCargoStat::OriginRevenue + 1), 420);
    EXPECT_EQ(stat(a, CityCargoStat::OriginUnits + 1), 20);
    EXPECT_EQ(stat(d, CityCargoStat::DeliveredRevenue + 1), 420);
    EXPECT_EQ(stat(d, CityCargoStat::DeliveredUnits + 1), 20);
    EXPECT_EQ(stat(a, CityCargoStat::DeliveredRevenue + 1), 0);
    EXPECT_EQ(CCargo::GetCounters().complete, 2);
}

TEST_F(CargoRecord, CargoWithoutAPayableCarrierIsNotDelivered)
{
    generator(a, b, 0);
    for (uint16_t carrier : {kNoCarrier, (uint16_t)7, (uint16_t)kMaxPlayers})
    {
        CCargo* lot = cargo(a, b, 4, 0);
        lot->m_iCurrentCarrier = carrier;
        lot->Deliver();
        delete lot;
    }
    EXPECT_EQ(ann->GetPendingRevenue(), 0);
    EXPECT_EQ(stat(a, CityCargoStat::OriginUnits), 0);
    EXPECT_EQ(stat(b, CityCargoStat::DeliveredUnits), 0);
    EXPECT_EQ(CCargo::GetCounters().complete, 0);
}

TEST_F(CargoRecord, EachCarrierIsPaidForItsLegByItsLength)
{
    CCargoGenerator* g = generator(a, d, 1);
    GetGame().GetEngineOptions().nCargoValueBase[1] = 100;
    GetGame().GetEngineOptions().nCargoValuePerDist[1] = 0;
    struct Case
    {
        int difficulty;
        int64_t ann, bob, cy;
    } cases[] = {{2, 100, 200, 300}, {0, 120, 240, 360}};
    int64_t paid[3] = {};
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.difficulty);
        GetGame().GetGameOptions().Difficulty = k.difficulty;
        // Six cars worth 600: Ann to BBB, Bob on to CCC, Cy to DDD.
        CCargo* lot = cargo(a, d, 6);
        lot->AddHandoff((uint16_t)b, (uint16_t)ann->GetPlayerId());
        lot->AddHandoff((uint16_t)c, (uint16_t)bob->GetPlayerId());
        lot->m_iCurrentCarrier = (uint16_t)cy->GetPlayerId();
        lot->Deliver();
        delete lot;
        paid[0] += k.ann;
        paid[1] += k.bob;
        paid[2] += k.cy;
        EXPECT_EQ(ann->GetPendingRevenue(), paid[0]);
        EXPECT_EQ(bob->GetPendingRevenue(), paid[1]);
        EXPECT_EQ(cy->GetPendingRevenue(), paid[2]);
    }
    // The cars count for the first carrier only; nobody's delivery statistics change.
    const CLedger& ledger = g->GetLedger();
    EXPECT_EQ(ledger.GetValue(0, ann->GetPlayerId() * 3 + GeneratorLedger::Units), 12);
    EXPECT_EQ(ledger.GetValue(0, bob->GetPlayerId() * 3 + GeneratorLedger::Units), 0);
    EXPECT_EQ(ledger.GetValue(0, cy->GetPlayerId() * 3 + GeneratorLedger::Units), 0);
    EXPECT_EQ(ledger.GetValue(0, cy->GetPlayerId() * 3 + GeneratorLedger::Revenue), 660);
    EXPECT_EQ(ann->GetMonthUnitsDelivered(1), 0);
    // The cities book the value before the difficulty.
    EXPECT_EQ(stat(a, CityCargoStat::OriginRevenue + 1), 1200);
    EXPECT_EQ(stat(d, CityCargoStat::DeliveredUnits + 1), 12);
    EXPECT_EQ(CCargo::GetCounters().complete, 2);
}

TEST_F(CargoRecord, LegsOfNoLengthShareAlike)
{
    GetGame().GetEngineOptions().nCargoValueBase[1] = 100;
    GetGame().GetEngineOptions().nCargoValuePerDist[1] = 0;
    // Handed over at its origin and delivered there: two legs of 0 miles.
    CCargo* lot = cargo(a, a, 6);
    lot->AddHandoff((uint16_t)a, (uint16_t)ann->GetPlayerId());
    lot->m_iCurrentCarrier = (uint16_t)bob->GetPlayerId();
    lot->Deliver();
    delete lot;
    EXPECT_EQ(ann->GetPendingRevenue(), 300);
    EXPECT_EQ(bob->GetPendingRevenue(), 300);
}

TEST_F(CargoRecord, ANegativeRateIsPaidAsNothing)
{
    generator(a, b, 1);
    GetGame().GetEngineOptions().nCargoValueBase[1] = -1000;
    CCargo* lot = cargo(a, b, 5);
    lot->m_iCurrentCarrier = (uint16_t)ann->GetPlayerId();
    lot->Deliver();
    delete lot;
    EXPECT_EQ(ann->GetPendingRevenue(), 0);
    EXPECT_EQ(ann->GetMonthUnitsDelivered(1), 5);
    EXPECT_EQ(stat(b, CityCargoStat::DeliveredRevenue + 1), 0);
    EXPECT_EQ(CCargo::GetCounters().complete, 1);
}

TEST_F(CargoRecord, SplittingCopiesTheJourneyAndTheHandoversCountInTheHistogram)
{
    CCargo* lot = cargo(a, d, 8, 1, 400, 12, 3);
    lot->m_iCurrentCarrier = (uint16_t)bob->GetPlayerId();
    lot->m_tHoldInQueueUntil = now + 9;
    lot->m_rFlags |= CARGO_FLAG_SHORTLINE;
    lot->AddHandoff((uint16_t)b, (uint16_t)ann->GetPlayerId());
    CCargo* part = lot->SplitCargo(5);
    ASSERT_NE(part, nullptr);
    EXPECT_EQ(part->m_cQuantity, 5);
    EXPECT_EQ(lot->m_cQuantity, 3);
    EXPECT_EQ(part->m_iOrigin, a);
    EXPECT_EQ(part->m_iDestination, d);
    EXPECT_EQ(part->m_tOriginTime, now - 12);
    EXPECT_EQ(part->m_tHoldInQueueUntil, now + 9);
    EXPECT_EQ(part->m_tExpirationAge, 400);
    EXPECT_EQ(part->m_rFlags, lot->m_rFlags);
    EXPECT_EQ(part->GetGeneratorIndex(), 3);
    EXPECT_EQ(part->m_iCurrentCarrier, bob->GetPlayerId());
    ASSERT_EQ(part->m_cHandoffs, 1);
    EXPECT_NE(part->m_pHandoffs, lot->m_pHandoffs);
    EXPECT_EQ(part->m_pHandoffs[0].m_iCity, b);
    EXPECT_EQ(part->m_pHandoffs[0].m_iCarrier, ann->GetPlayerId());
    const CargoCounters& counters = CCargo::GetCounters();
    EXPECT_EQ(counters.created, 2);
    EXPECT_EQ(counters.split, 1);
    EXPECT_EQ(counters.live, 2);

    // Deleted: one with 1 handover, one with 12, one with 9, one with none.
    for (int i = 0; i < 12; ++i)
        part->AddHandoff((uint16_t)c, (uint16_t)i);
    CCargo* nine = cargo(a, b, 1);
    for (int i = 0; i < 9; ++i)
        nine->AddHandoff((uint16_t)c, (uint16_t)i);
    EXPECT_EQ(nine->m_cHandoffs, 9);
    EXPECT_EQ(nine->m_pHandoffs[8].m_iCarrier, 8);
    delete lot;
    delete part;
    delete nine;
    delete cargo(a, b, 1);
    EXPECT_EQ(counters.deleted, 4);
    const int expected[kCargoHandoffBuckets] = {1, 1, 0, 0, 0, 0, 0, 0, 0, 2};
    for (int h = 0; h < kCargoHandoffBuckets; ++h)
        EXPECT_EQ(counters.handoffs[h], expected[h]) << h;

    CCargo::ResetCounters();
    EXPECT_EQ(counters.deleted, 0);
    EXPECT_EQ(counters.handoffs[9], 0);
}

TEST_F(CargoRecord, TheDumpNamesTheCitiesAndHandovers)
{
    CCargo* lot = cargo(a, d, 8);
    lot->AddHandoff((uint16_t)b, 0);
    lot->AddHandoff((uint16_t)c, 2);
    lot->m_iDestination = 999;
    log->clear();
    lot->Dump();
    EXPECT_TRUE(log->contains("   m_cQuantity = 8"));
    EXPECT_TRUE(log->contains("   (flags) CargoType = 1"));
    EXPECT_TRUE(log->contains("   Origin city is AAA_city"));
    EXPECT_TRUE(log->contains("   Dest city is NULL!!!"));
    EXPECT_TRUE(log->contains("   Handoffs:  at " + std::to_string(b) + " from 0,  at " + std::to_string(c) +
                              " from 2"));
    EXPECT_FALSE(log->contains("0x0x"));
    delete lot;
}

// A fresh arena with a ceiling: records and handover arrays run out as a full heap does.
class CargoArenas : public CargoGame
{
protected:
    void TearDown() override
    {
        CCargo::SetHeapLimits(kCargoHeapLimitBytes, kHandoffHeapLimitBytes);
        CargoGame::TearDown();
    }
};

TEST_F(CargoArenas, AFullArenaRefusesRecordsAndHandovers)
{
    CCargo::DestroyHeaps();
    // Room for no record at all, and for one handover array of up to four entries.
    CCargo::SetHeapLimits(0, 32);
    log->clear();
    EXPECT_EQ(new CCargo, nullptr);
    EXPECT_TRUE(log->contains("ERROR in CCargo::AllocateCCargoMemory - HeapAlloc of"));
    EXPECT_EQ(CCargo::GetCounters().live, 0);

    CCargo::SetHeapLimits(kCargoHeapLimitBytes, 32);
    CCargo* lot = cargo(a, d, 8);
    lot->AddHandoff((uint16_t)b, 0);
    ASSERT_EQ(lot->m_cHandoffs, 1);

    // No room for the part's copy of the handovers: the cargo stays whole.
    log->setCategoryCount(LOGCAT_COUNT);
    log->defineCategory(LOGCAT_CCargoStats, "CCargoStats", LOG_INFO);
    log->clear();
    EXPECT_EQ(lot->SplitCargo(5), nullptr);
    EXPECT_EQ(lot->m_cQuantity, 8);
    EXPECT_TRUE(log->contains("CCargoStats: CCargo::SplitCargo failed to allocate handoff data"));
    EXPECT_EQ(CCargo::GetCounters().split, 0);
    EXPECT_EQ(CCargo::GetCounters().live, 1);

    // No room for two entries: every handover is forgotten, the cargo kept.
    log->clear();
    lot->AddHandoff((uint16_t)c, 1);
    EXPECT_EQ(lot->m_cHandoffs, 0);
    EXPECT_EQ(lot->m_pHandoffs, nullptr);
    EXPECT_TRUE(log->contains("ERROR in CCargo::AllocateAuxMemory - HeapAlloc of"));
    // The array given back is taken again.
    lot->AddHandoff((uint16_t)c, 1);
    EXPECT_EQ(lot->m_cHandoffs, 1);
    delete lot;
}

TEST_F(CargoArenas, DestroyingTheArenasDiscardsForgottenCargoAtOnce)
{
    CCargoQueue queue;
    for (int i = 0; i < 100; ++i)
    {
        CCargo* lot = cargo(a, b, 1);
        lot->AddHandoff((uint16_t)c, 1);
        queue.AddCargo(lot, true);
    }
    EXPECT_EQ(CCargo::GetHeapStats(false).blocks, 100u);
    EXPECT_EQ(CCargo::GetHeapStats(true).blocks, 100u);
    queue.RemoveAll();
    EXPECT_TRUE(queue.IsEmpty());
    EXPECT_EQ(queue.GetCargoCount(), 0);

    CCargo::DestroyHeaps();
    const CargoCounters& counters = CCargo::GetCounters();
    EXPECT_EQ(counters.live, 0);
    EXPECT_EQ(counters.deleted, 0); // not one by one
    EXPECT_EQ(CCargo::GetHeapStats(false).chunks, 0u);
    EXPECT_EQ(CCargo::GetHeapStats(false).bytes, 0u);
    EXPECT_EQ(CCargo::GetHeapStats(true).chunks, 0u);

    // The next game's cargo comes from new chunks.
    CCargo* fresh = cargo(a, b, 2);
    EXPECT_EQ(CCargo::GetHeapStats(false).chunks, 1u);
    EXPECT_EQ(CCargo::GetHeapStats(false).bytes, kCargoHeapInitialBytes);
    EXPECT_EQ(counters.live, 1);
    delete fresh;
}

} // namespace
