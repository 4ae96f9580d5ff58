// A city's cargo: the queue's hold time, delivery of what has arrived, cargo dropped where no route
// leads on, a lot handed from one company's track to another's on its way and each paid for its
// leg, the generator lists' limit, and the end of a game discarding the arenas and clearing the
// counters.
#include "tests/world/CargoFixture.h"

#include "companies/Player.h"
#include "world/Directions.h"
#include "world/RouteTable.h"

#include <gtest/gtest.h>

using namespace cargo_test;

namespace
{

class CityCargo : public CargoGame
{
protected:
    void TearDown() override
    {
        GetGame().GetRouteTable().Free();
        CargoGame::TearDown();
    }
};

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

TEST_F(CityCargo, CargoChangesCarrierOnItsWayAndEachIsPaidForItsLeg)
{
    // Ann's trains run AAA to BBB, Bob's on from BBB to CCC; the routes come from the real tables.
    using track_test::cell;
    CTrackSegment* first = lay(ann->GetPlayerId(), 1, 2, {cell(DIRECTION_EAST)}, kSegmentPrebuilt);
    CTrackSegment* second =
        lay(bob->GetPlayerId(), 2, 2, {cell(DIRECTION_EAST), cell(DIRECTION_EAST)}, kSegmentPrebuilt);
    ASSERT_TRUE(first && second);
    ASSERT_EQ(first->AddLocomotivesByType(0, 2, 1), 0);
    ASSERT_EQ(second->AddLocomotivesByType(0, 2, 1), 0);
    CRouteTable& routes = GetGame().GetRouteTable();
    routes.Rebuild();
    // A route's cost counts the wait at its first segment as it stands.
    const int32_t cost = routes.GetRouteCost(a, c, ann->GetPlayerId(), 1);
    ASSERT_GT(cost, 0);
    first->GetOutboundQueue(0, 1).m_tDelay = 50;
    EXPECT_EQ(routes.GetRouteCost(a, c, ann->GetPlayerId(), 1), cost + 50);
    first->GetOutboundQueue(0, 1).m_tDelay = 0;
    CCargoGenerator* g = generator(a, c, 1);
    GetGame().GetEngineOptions().nCargoValueBase[1] = 100;
    GetGame().GetEngineOptions().nCargoValuePerDist[1] = 0;
    GetGame().GetCity(a)->QueueCargo(cargo(a, c, 3, 1, 4000), 0);

    const CargoCounters& counters = CCargo::GetCounters();
    for (int t = 0; t < 400 && counters.complete == 0; ++t)
    {
        cities().AssignCargoToSegments();
        first->MoveCargo();
        second->MoveCargo();
        advance(1);
    }
    ASSERT_EQ(counters.complete, 1);
    EXPECT_EQ(counters.noRoute, 0);
    // One lot routed onto each company's track, at its own city.
    EXPECT_EQ(GetGame().GetCity(a)->GetCarrierLedger().GetValue(0, ann->GetPlayerId()), 1);
    EXPECT_EQ(GetGame().GetCity(a)->GetCarrierLedger().GetValue(0, bob->GetPlayerId()), 0);
    EXPECT_EQ(GetGame().GetCity(b)->GetCarrierLedger().GetValue(0, bob->GetPlayerId()), 1);
    EXPECT_EQ(first->m_cargoLedger.GetValue(0, SegmentCargoCategory::UnitsMoved + 1), 3);
    EXPECT_EQ(second->m_cargoLedger.GetValue(0, SegmentCargoCategory::UnitsMoved + 1), 3);
    // 300 over legs of 10 and 20 miles: the handover at BBB pays Ann her third.
    EXPECT_EQ(ann->GetPendingRevenue(), 100);
    EXPECT_EQ(bob->GetPendingRevenue(), 200);
    EXPECT_EQ(g->GetLedger().GetValue(0, ann->GetPlayerId() * 3 + GeneratorLedger::Units), 3);
    EXPECT_EQ(g->GetLedger().GetValue(0, bob->GetPlayerId() * 3 + GeneratorLedger::Revenue), 200);
    EXPECT_EQ(counters.handoffs[1], 1);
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
