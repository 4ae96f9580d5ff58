// A city's cargo: the queue's hold time, delivery of what has arrived, cargo dropped where no route
// leads on, the generator lists' limit, and the end of a game discarding the arenas and clearing
// the counters.
#include "tests/world/CargoFixture.h"

#include "companies/Player.h"
#include "world/Directions.h"

#include <gtest/gtest.h>

using namespace cargo_test;

namespace
{

using CityCargo = CargoGame;

TEST_F(CityCargo, ReadyCargoIsDeliveredHereOrDroppedWithoutARoute)
{
    generator(a, b, 1);
    CCity* city = GetGame().GetCity(b);
    CCargo* arrived = cargo(a, b, 4);
    arrived->m_iCurrentCarrier = (uint16_t)ann->GetPlayerId();
    city->QueueCargo(arrived, 0);
    EXPECT_EQ(arrived->m_tHoldInQueueUntil, now);
    // No routing tables yet: nothing leads on to DDD.
    city->QueueCargo(cargo(b, d, 3), 0);
    CCargo* later = cargo(b, d, 2);
    city->QueueCargo(later, 8);
    EXPECT_EQ(city->GetCargoQueue().GetCargoCount(), 9);

    city->AssignCargoToSegmentQueues();
    EXPECT_EQ(city->GetCargoQueue().GetCargoCount(), 2);
    EXPECT_EQ(city->GetCargoQueue().GetFirst(), later);
    EXPECT_GT(ann->GetPendingRevenue(), 0);
    EXPECT_EQ(stat(b, CityCargoStat::DeliveredUnits + 1), 4);
    const CargoCounters& counters = CCargo::GetCounters();
    EXPECT_EQ(counters.complete, 1);
    EXPECT_EQ(counters.noRoute, 1);
    EXPECT_EQ(counters.deleted, 2);

    // Two ticks on, the last one goes the same way, through the array's pass.
    advance(2);
    cities().AssignCargoToSegments();
    EXPECT_TRUE(city->GetCargoQueue().IsEmpty());
    EXPECT_EQ(counters.noRoute, 2);
}

TEST_F(CityCargo, ACityHoldsTenGeneratorsOfAClass)
{
    CCity* city = GetGame().GetCity(a);
    for (int i = 0; i < kMaxCargoGenerators; ++i)
        generator(a, b, 1);
    auto* extra = new CCargoGenerator;
    extra->m_iClass = 1;
    EXPECT_FALSE(city->AppendCargoGenerator(extra));
    extra->m_iClass = 3;
    EXPECT_FALSE(city->AppendCargoGenerator(extra));
    extra->m_iClass = 0;
    EXPECT_TRUE(city->AppendCargoGenerator(extra));
    EXPECT_EQ(city->GetCargoGeneratorCount(1), kMaxCargoGenerators);
    EXPECT_EQ(city->GetCargoGenerator(0, 0), extra);
    EXPECT_EQ(city->GetCargoGenerator(0, 1), nullptr);
    EXPECT_EQ(city->GetCargoGenerator(2, 0), nullptr);
}

TEST_F(CityCargo, TheEndOfAGameDiscardsTheArenasAndClearsTheCounters)
{
    GetGame().GetCity(a)->QueueCargo(cargo(a, b, 4), 0);
    CTrackSegment* s = lay(ann->GetPlayerId(), 1, 2, {track_test::cell(DIRECTION_EAST)}, kSegmentPrebuilt);
    ASSERT_NE(s, nullptr);
    CCargo* handed = cargo(a, b, 2);
    handed->AddHandoff((uint16_t)a, (uint16_t)bob->GetPlayerId());
    s->AddCargoToOutboundQueue(a, handed);
    delete cargo(a, b, 1);
    EXPECT_EQ(CCargo::GetHeapStats(true).blocks, 1u);
    EXPECT_EQ(CCargo::GetCounters().live, 2);
    EXPECT_EQ(CCargo::GetCounters().deleted, 1);

    GetGame().Reset(false);
    EXPECT_EQ(CCargo::GetCounters().live, 0);
    EXPECT_EQ(CCargo::GetCounters().created, 0);
    EXPECT_EQ(CCargo::GetCounters().deleted, 0);
    EXPECT_EQ(CCargo::GetHeapStats(false).chunks, 0u);
    EXPECT_EQ(CCargo::GetHeapStats(true).chunks, 0u);
}

} // namespace
