// A segment's cargo: the movement tick by tick from figures worked out by hand (pickups carried in
// thirtieths, the remainder of cars, the queue delay), a load of one, nothing moving without
// trains, while the line is built, sabotaged or its owner on strike, real trains carrying a lot to
// the other city within their capacity and the city delivering it, the averted division of a line
// without capacity, the queue load, the waiting cargo in the service rating and the summary, the
// daily expiry at both ends, and the queues in the saved segment.
#include "tests/world/CargoFixture.h"

#include "companies/Player.h"
#include "engine/TimedEffect.h"
#include "world/Directions.h"
#include "world/SegmentInfo.h"

#include <gtest/gtest.h>

#include <climits>

using namespace cargo_test;
using track_test::cell;

namespace
{

class SegmentCargo : public CargoGame
{
protected:
    void TearDown() override
    {
        segments().DeleteAll();
        CargoGame::TearDown();
    }

    // Ann's finished segment from AAA east to BBB.
    CTrackSegment* line(bool built = true)
    {
        CTrackSegment* s =
            lay(ann->GetPlayerId(), 1, 2, {cell(DIRECTION_EAST)}, built ? kSegmentPrebuilt : 0);
        EXPECT_NE(s, nullptr);
        if (s)
        {
            EXPECT_EQ(s->IsComplete(), built);
        }
        return s;
    }

    // Freight figures: one pickup a tick and 17 thirtieths, 4 cars a locomotive and one car over
    // among 2 locomotives, 8 quarter ticks to cross, 60 cars a week.
    static void freightByHand(CTrackSegment* s)
    {
        s->m_abHasTrains[1] = 1;
        s->m_aiPickupsPerTick[1] = 1;
        s->m_aiPickupsRemainder[1] = 17;
        s->m_aiAverageCapacityPerLoco[1] = 4;
        s->m_aiCargoRemainder[1] = 1;
        s->m_aiLocos[1] = 2;
        s->m_aiAverageTransit[1] = 8;
        s->m_aiAverageDelay[1] = 4;
        s->m_aiWeeklyCapacity[1] = 60;
        s->m_aiPickupsAccumulator[1] = s->m_aiCargoAccumulator[1] = 0;
    }

    void tick(CTrackSegment* s)
    {
        advance(1);
        s->MoveCargo();
    }

    static int64_t moved(CTrackSegment* s, int category) { return s->m_cargoLedger.GetValue(0, category); }
    static int32_t waiting(int cityId) { return GetGame().GetCity(cityId)->GetCargoQueue().GetCargoCount(); }
};

TEST_F(SegmentCargo, CargoMovesByTheFiguresTickByTick)
{
    CTrackSegment* s = line();
    freightByHand(s);
    s->AddCargoToOutboundQueue(a, cargo(a, b, 100));
    s->AddCargoToOutboundQueue(b, cargo(b, a, 1));
    EXPECT_EQ(s->GetOutboundQueue(0, 1).GetCargoCount(), 100);
    EXPECT_EQ(s->GetOutboundQueue(0, 1).GetFirst()->m_iCurrentCarrier, ann->GetPlayerId());

    struct Tick
    {
        int half;         // cars that may leave each end
        int leftAtA;      // still waiting at AAA
        int32_t delayAtA; // its wait: cars x 120 / 60
        int arrivedAtB, arrivedAtA;
    } ticks[] = {
        {2, 98, 196, 0, 0}, // 17/30: one pickup of 4 cars; one car over, of 2 locomotives
        {4, 94, 188, 0, 0}, // 34/30: two pickups, 8 cars and the 3 over make 9
        {2, 92, 184, 2, 1}, // 21/30: one pickup and the 2 over: 5; the first cars arrive
        {4, 88, 176, 6, 1}, // 38/30: two pickups and the 2 over: 9
    };
    int offered = 0;
    for (const Tick& t : ticks)
    {
        SCOPED_TRACE(offered);
        tick(s);
        offered += 2 * t.half;
        EXPECT_EQ(s->GetOutboundQueue(0, 1).GetCargoCount(), t.leftAtA);
        EXPECT_EQ(s->GetOutboundQueue(0, 1).m_tDelay, t.delayAtA);
        EXPECT_EQ(waiting(b), t.arrivedAtB);
        EXPECT_EQ(waiting(a), t.arrivedAtA);
        EXPECT_EQ(moved(s, SegmentCargoCategory::CapacityOffered + 1), offered);
    }
    EXPECT_EQ(s->GetOutboundQueue(1, 1).GetCargoCount(), 0);
    EXPECT_EQ(s->GetOutboundQueue(1, 1).m_tDelay, 0);
    EXPECT_EQ(moved(s, SegmentCargoCategory::UnitsMoved + 1), 12);
    EXPECT_EQ(moved(s, SegmentCargoCategory::UnitsMoved + 1 + 2), 1);
    EXPECT_EQ(moved(s, SegmentCargoCategory::UnitsQueued + 1), 101);
    EXPECT_EQ(moved(s, SegmentCargoCategory::CapacityOffered), 0);
    EXPECT_EQ(ann->GetCargoCounter(1), (int64_t)s->GetLength() * 13);
    // Still on their way: the 2 cars of the last tick but one, and the 4 of the last.
    EXPECT_EQ(s->GetInboundQueue(1, 1).GetCargoCount(), 6);
    EXPECT_EQ(s->GetInboundQueue(1, 1).GetFirst()->m_tHoldInQueueUntil, now - 4 + 8);

    // The wait at AAA, the trip and the time between trains; a class without trains never ends.
    EXPECT_EQ(s->GetQueueLoad(a, 1), 176 + 8 + 4);
    EXPECT_EQ(s->GetQueueLoad(b, 1), 0 + 8 + 4);
    EXPECT_EQ(s->GetQueueLoad(a, 0), 2 * 1073741823);
    s->GetOutboundQueue(0, 0).m_tDelay = 360;
    EXPECT_EQ(s->GetQueueLoad(a, 0), INT32_MAX);

    // A load of one car still moves one car.
    s->m_aiPickupsRemainder[1] = 0;
    s->m_aiAverageCapacityPerLoco[1] = 1;
    s->m_aiCargoRemainder[1] = 0;
    tick(s);
    EXPECT_EQ(s->GetOutboundQueue(0, 1).GetCargoCount(), 87);
}

TEST_F(SegmentCargo, NothingMovesWithoutTrainsOrWhileTheLineIsBuilt)
{
    CTrackSegment* bare = line();
    CTrackSegment* building = lay(ann->GetPlayerId(), 2, 2, {cell(DIRECTION_EAST), cell(DIRECTION_EAST)});
    ASSERT_NE(building, nullptr);
    ASSERT_TRUE(building->IsUnderConstruction());
    freightByHand(building);
    for (CTrackSegment* s : {bare, building})
        s->AddCargoToOutboundQueue(s->GetEndCity(0), cargo(s->GetEndCity(0), s->GetEndCity(1), 5));
    for (int i = 0; i < 3; ++i)
    {
        tick(bare);
        tick(building);
    }
    for (CTrackSegment* s : {bare, building})
    {
        EXPECT_EQ(s->GetOutboundQueue(0, 1).GetCargoCount(), 5);
        EXPECT_TRUE(s->GetInboundQueue(1, 1).IsEmpty());
        EXPECT_EQ(moved(s, SegmentCargoCategory::CapacityOffered + 1), 0);
    }
}

TEST_F(SegmentCargo, SabotageOrAStrikeOnTheOwnerHoldsTheCargo)
{
    const int32_t until = (int32_t)GetGame().m_iGameTime + 600;
    CTrackSegment* sabotaged = line();
    ASSERT_TRUE(sabotaged->AddEffect(new CTimedEffect(1.0f, TimedEffectKind::Sabotage, 0, until, false)));
    CTrackSegment* struck =
        lay(bob->GetPlayerId(), 2, 2, {cell(DIRECTION_EAST), cell(DIRECTION_EAST)}, kSegmentPrebuilt);
    ASSERT_NE(struck, nullptr);
    bob->ApplyTimedEffect(new CTimedEffect(1.0f, TimedEffectKind::Strike, 0, until, false));
    ASSERT_TRUE(bob->IsOperationHalted());
    for (CTrackSegment* s : {sabotaged, struck})
    {
        // Trains on the line all the same.
        freightByHand(s);
        s->AddCargoToOutboundQueue(s->GetEndCity(0), cargo(s->GetEndCity(0), s->GetEndCity(1), 5));
    }
    for (int i = 0; i < 3; ++i)
    {
        tick(sabotaged);
        tick(struck);
    }
    for (CTrackSegment* s : {sabotaged, struck})
    {
        EXPECT_EQ(s->GetOutboundQueue(0, 1).GetCargoCount(), 5);
        EXPECT_TRUE(s->GetInboundQueue(1, 1).IsEmpty());
        EXPECT_EQ(moved(s, SegmentCargoCategory::CapacityOffered + 1), 0);
    }
}

TEST_F(SegmentCargo, TrainsCarryALotToTheOtherCityWithinTheirCapacity)
{
    CTrackSegment* s = line();
    ASSERT_EQ(s->AddLocomotivesByType(0, 2, 1), 0);
    ASSERT_TRUE(s->HasTrains(1));
    const int32_t transit = s->m_aiAverageTransit[1];
    ASSERT_GT(transit, 0);
    ASSERT_LT(transit, 400);
    generator(a, b, 1);
    s->AddCargoToOutboundQueue(a, cargo(a, b, 3));

    int left = -1, arrived = -1;
    int32_t leftAt = 0;
    for (int t = 1; t <= 200 && arrived < 0; ++t)
    {
        tick(s);
        if (left < 0 && s->GetOutboundQueue(0, 1).IsEmpty())
        {
            left = t;
            leftAt = now;
        }
        if (waiting(b) == 3) arrived = t;
    }
    ASSERT_GT(left, 0);
    ASSERT_GT(arrived, 0);
    // The first tick on which the trip is over.
    EXPECT_GE(now, leftAt + transit);
    EXPECT_LT(now - 4, leftAt + transit);
    EXPECT_EQ(moved(s, SegmentCargoCategory::UnitsMoved + 1), 3);
    EXPECT_EQ(ann->GetCargoCounter(1), (int64_t)s->GetLength() * 3);

    // BBB is where it goes: Ann is paid.
    GetGame().GetCity(b)->AssignCargoToSegmentQueues();
    EXPECT_EQ(waiting(b), 0);
    EXPECT_GT(ann->GetPendingRevenue(), 0);
    EXPECT_EQ(CCargo::GetCounters().complete, 1);

    // A week of trains takes no more than the line carries in a week.
    s->AddCargoToOutboundQueue(a, cargo(a, b, 1000));
    for (int t = 0; t < 30; ++t)
        tick(s);
    const int32_t carried = 1000 - s->GetOutboundQueue(0, 1).GetCargoCount();
    EXPECT_GT(carried, 0);
    EXPECT_LE(carried, s->m_aiWeeklyCapacity[1]);
}

TEST_F(SegmentCargo, ALineWithoutCapacityWaitsAWeekPerCarAndSaysSo)
{
    CTrackSegment* s = line();
    log->clear();
    s->AddCargoToOutboundQueue(b, cargo(b, a, 3, 0));
    EXPECT_EQ(s->GetOutboundQueue(1, 0).m_tDelay, 0);
    s->AddCargoToOutboundQueue(b, cargo(b, a, 2, 0));
    EXPECT_EQ(s->GetOutboundQueue(1, 0).m_tDelay, 3 * 120);
    EXPECT_EQ(s->GetOutboundQueue(1, 0).GetCargoCount(), 5);
    EXPECT_EQ(log->count("Averted div/0 in CTrackSegment::AddCargoToOutboundQueue"), 2);
    EXPECT_EQ(moved(s, SegmentCargoCategory::UnitsQueued + 0), 5);
}

TEST_F(SegmentCargo, TheServiceRatingAndTheSummarySeeTheWaitingCargo)
{
    CTrackSegment* s = line();
    ASSERT_EQ(s->AddLocomotivesByType(0, 2, 1), 0);
    s->AddCargoToOutboundQueue(a, cargo(a, b, 6));
    // Two locomotives, 6 cars queued this month and a third of the 6 waiting: 8 / (2 + 6) = 1.0.
    double ratio = 0.0;
    int rating = -1;
    s->GetServiceRating(1, ratio, rating, 0);
    EXPECT_DOUBLE_EQ(ratio, 1.0);
    EXPECT_EQ(rating, 2);

    s->GetOutboundQueue(0, 1).m_tDelay = 21;
    CSegmentInfo info;
    s->GetInfo(info);
    EXPECT_EQ(info.m_aiOutboundCount[1], 6);
    EXPECT_EQ(info.m_aiOutboundDelay[1], 21);
    EXPECT_EQ(info.m_aiOutboundCount[0] + info.m_aiOutboundCount[2] + info.m_aiOutboundCount[3], 0);
}

TEST_F(SegmentCargo, TheDailyExpiryKnowsWhichEndIsTheOrigin)
{
    CTrackSegment* s = line();
    // Expiration age 100, 60 old: gone at its origin AAA, kept at BBB; the trip is not purged.
    s->AddCargoToOutboundQueue(a, cargo(a, b, 1, 1, 100, 60));
    s->AddCargoToOutboundQueue(b, cargo(a, b, 2, 1, 100, 60));
    s->GetInboundQueue(1, 1).AddCargo(cargo(a, b, 4, 1, 100, 300), true);
    s->PurgeExpiredCargo();
    EXPECT_TRUE(s->GetOutboundQueue(0, 1).IsEmpty());
    EXPECT_EQ(s->GetOutboundQueue(1, 1).GetCargoCount(), 2);
    EXPECT_EQ(s->GetInboundQueue(1, 1).GetCargoCount(), 4);
    EXPECT_EQ(stat(a, CityCargoStat::ExpiredUnits + 1), 1);
    EXPECT_EQ(CCargo::GetCounters().expired, 1);
    // The array's daily pass reaches it.
    advance(200);
    segments().PurgeExpiredCargo();
    EXPECT_TRUE(s->GetOutboundQueue(1, 1).IsEmpty());
    EXPECT_EQ(stat(b, CityCargoStat::ExpiredUnits + 1), 2);
}

TEST_F(SegmentCargo, TheSavedSegmentCarriesItsQueues)
{
    CTrackSegment* s = line();
    s->AddCargoToOutboundQueue(a, cargo(a, b, 7));
    s->AddCargoToOutboundQueue(b, cargo(b, a, 2, 0));
    CCargo* travelling = cargo(a, c, 5);
    travelling->AddHandoff((uint16_t)a, (uint16_t)bob->GetPlayerId());
    s->GetInboundQueue(1, 1).AddCargo(travelling, true);
    s->GetOutboundQueue(0, 1).m_tDelay = 55;

    const std::vector<uint8_t> bytes = save(*s);
    {
        CTrackSegment loaded;
        ASSERT_EQ(load(loaded, bytes), 0);
        ann->GetSegments().removeAll();
        EXPECT_EQ(loaded.GetOutboundQueue(0, 1).GetCargoCount(), 7);
        EXPECT_EQ(loaded.GetOutboundQueue(0, 1).m_tDelay, 55);
        EXPECT_EQ(loaded.GetOutboundQueue(1, 0).GetCargoCount(), 2);
        ASSERT_EQ(loaded.GetInboundQueue(1, 1).GetCargoCount(), 5);
        EXPECT_EQ(loaded.GetInboundQueue(1, 1).GetFirst()->m_cHandoffs, 1);
        EXPECT_EQ(loaded.GetInboundQueue(1, 1).GetFirst()->m_iDestination, c);
        EXPECT_TRUE(loaded.GetInboundQueue(0, 1).IsEmpty());
        EXPECT_EQ(save(loaded), bytes);
    }
}

} // namespace
