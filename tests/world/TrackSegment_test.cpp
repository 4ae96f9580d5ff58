// Track segments and the segment array on a small map with two cities: a segment made from a
// route of one step, routes forged to leave the map, ids after deletion, crossings at a tile and
// at a diagonal corner, offers, the next-owned search, the monthly traffic, what the request
// builders and the locomotive table read, the cargo statistics as a table, and the saved record:
// its round trip, its older forms and records forged to break the reader.
#include "tests/world/TrackFixture.h"
#include "tests/world/TrackSegmentSeeds.h"

#include "app/shell/VaspApp.h"
#include "engine/ActionQueue.h"
#include "world/City.h"
#include "world/LocoTable.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>

using namespace track_test;
using namespace segment_seeds;

namespace
{

// Every saved-record and live-segment test below starts from this map. AAA, BBB and CCC stand side
// by side on row 2 at x 2, 3 and 4, so one step east from AAA already joins two cities and a
// segment's ends can be checked by city id as well as by tile. Directions count clockwise in
// eighths from 0, north: 2 is east, 4 south, 6 west.
class TrackSegmentTest : public TrackGame
{
protected:
    void SetUp() override
    {
        TrackGame::SetUp();
        using city_test::simpleCity;
        readCities(
            city_test::cityFile({simpleCity("AAA", 2, 2), simpleCity("BBB", 3, 2), simpleCity("CCC", 4, 2),
                                 simpleCity("DDD", 1, 3), simpleCity("EEE", 5, 1), simpleCity("FFF", 1, 1)}));
        owner = addPlayer("Ann");
        ASSERT_NE(owner, nullptr);
        // Adding the company may leave updates waiting. They are emptied here so that popUpdates()
        // in a test returns just what the test itself caused.
        drainQueues();
    }

    // Copies the text of the captured lines at error level, in the order logged, so a test can
    // count refusals without being upset by warnings or notes. It covers everything since the last
    // log->clear(), which is why the loops below clear the log before each case.
    std::vector<std::string> errors()
    {
        std::vector<std::string> out;
        for (const CapturedLine& line : log->lines())
            if (line.level == LOG_ERROR) out.push_back(line.text);
        return out;
    }

    CPlayer* owner = nullptr;
};

// Follows one new segment from the route handed to the array down to its atoms, its tiles, its
// owner's list and its money fields. A route of n steps makes n + 1 atoms; with one step both
// atoms are ends, so no middle piece can hide a mistake in how the ends are made.
TEST_F(TrackSegmentTest, ARouteOfOneStepGivesTwoEndPieces)
{
    TrackCostTotals totals;
    totals.totalToPay = 5000;
    totals.runningCost = 40;
    totals.rightOfWay = 300;
    totals.signals = 700;
    const uint16_t cells[] = {cell(DIRECTION_EAST)};
    CTrackSegment* s =
        segments().CreateSegment(owner->GetPlayerId(), 2, 2, 3, 2, totals, 1, cells, "why", 0, 0);
    ASSERT_NE(s, nullptr);

    EXPECT_EQ(s->GetId(), 0);
    EXPECT_TRUE(s->IsLive());
    EXPECT_EQ(segments().GetSegment(0), s);
    ASSERT_EQ(s->GetAtomCount(), 2);
    const CTrackAtom* first = s->GetAtom(0);
    const CTrackAtom* last = s->GetAtom(1);
    EXPECT_EQ(first->m_iX, 2);
    EXPECT_EQ(last->m_iX, 3);
    // An end piece has the same direction in and out, and it points along the line towards its
    // neighbour: the first looks east, the last looks back west. The last atom therefore does not
    // carry the direction of the step that reached it.
    EXPECT_EQ(first->m_cInDirection, DIRECTION_EAST);
    EXPECT_EQ(first->m_cOutDirection, DIRECTION_EAST);
    EXPECT_EQ(last->m_cInDirection, DIRECTION_WEST);
    EXPECT_EQ(last->m_cOutDirection, DIRECTION_WEST);
    EXPECT_EQ(last->m_pNext, nullptr);
    for (const CTrackAtom* a : {first, last})
    {
        EXPECT_TRUE(a->IsEndPiece());
        EXPECT_EQ(a->m_iSegmentId, 0);
        // Each end takes half a tile's work, so a one-step line costs one full tile of grass. The
        // length follows the same rule: 5 miles for each end make the 10 expected below.
        EXPECT_EQ(a->m_iTotalWork, kGrassWork / 2);
        // The link runs both ways: the atom knows its segment by id, and the tile's list starts
        // with that atom.
        EXPECT_EQ(tile(a->m_iX, a->m_iY)->GetFirstAtom(), a);
    }
    EXPECT_EQ(s->GetLength(), 10);
    EXPECT_EQ(s->GetTerrainMix()[TERRAIN_RUN_TYPE_FLAT], 10);
    EXPECT_EQ(s->m_iTerrainMaintenanceBase, 10 * kGrassMaintenance);

    EXPECT_EQ(s->GetEndCity(0), city("AAA")->GetId());
    EXPECT_EQ(s->GetEndCity(1), city("BBB")->GetId());
    EXPECT_EQ(s->GetEndCityObject(1), city("BBB"));
    EXPECT_EQ(s->m_iSecondX, 3);
    EXPECT_EQ(s->m_iRunningCostBase, 40);
    // The signals are taken out of the track's value: 5000 - 700 = 4300. The 300 for right of way
    // stays in it and is also kept in a field of its own.
    EXPECT_EQ(s->m_iTrackValueBase, 4300);
    EXPECT_EQ(s->m_iRightOfWayPaid, 300);
    EXPECT_EQ(s->GetNote(), "why");
    EXPECT_EQ(s->m_tSurvey, kYear1850);
    EXPECT_TRUE(s->IsUnderConstruction());
    EXPECT_EQ(s->GetBuildFront(), first);
    EXPECT_EQ(s->GetBuildBack(), last);
    EXPECT_TRUE(s->IsEndClosed(0)); // Ann is connected at neither city yet
    EXPECT_TRUE(s->IsEndClosed(1));
    EXPECT_EQ(owner->GetSegmentCount(), 1);
    EXPECT_EQ(s->GetSignalType(), 0);
    EXPECT_EQ(s->GetTrackCount(), 1);
    EXPECT_EQ(s->m_iMark, 1u);
    EXPECT_EQ(s->m_iLocosRated, 1);
    EXPECT_EQ(s->m_aiAverageTransit[0], kSegmentNoTransit);
    // The two halves add up to 100 of work, paid at a wage of 120 for each 100, so 120 is still to
    // be spent. IdsAreNeverReused relies on the same sum when the commitment is given back.
    EXPECT_EQ(s->GetCostToComplete(), 100 * 120 / 100);

    // Her headquarters open the end there; pre-built track is complete at once.
    city("BBB")->SetHQ(owner->GetPlayerId(), true);
    // Laid from CCC westwards, so end 0 is CCC, where Ann has nothing, and end 1 is BBB with her
    // headquarters. The ends keep the order in which the route was laid, not the order of the map.
    CTrackSegment* open = lay(owner->GetPlayerId(), 4, 2, {cell(DIRECTION_WEST)});
    ASSERT_NE(open, nullptr);
    EXPECT_TRUE(open->IsEndClosed(0));
    EXPECT_FALSE(open->IsEndClosed(1));
    EXPECT_TRUE(open->IsAnchoredFlagSet());
    // Two steps give three atoms, so atom 1 checked below is a middle piece. A pre-built segment
    // must have no work left in the middle as well as at its ends, and no build front.
    CTrackSegment* built =
        lay(owner->GetPlayerId(), 2, 2, {cell(DIRECTION_EAST), cell(DIRECTION_EAST)}, kSegmentPrebuilt);
    ASSERT_NE(built, nullptr);
    EXPECT_TRUE(built->IsComplete());
    EXPECT_EQ(built->m_tCompletion, kYear1850);
    EXPECT_EQ(built->GetBuildFront(), nullptr);
    EXPECT_EQ(built->GetAtom(1)->m_iRemainingWork, 0);
    EXPECT_EQ(built->SumRemainingWork(), 0);
    drainQueues();
}

// The whole route has to be walked before the first atom is created. A check made step by step
// while building would leave atoms behind on the tiles when a late step fails, and those would
// belong to no segment.
TEST_F(TrackSegmentTest, ForgedRoutesAreRefusedBeforeAnyAtomIsMade)
{
    // Four steps east and three north from (2, 2) pass (6, 2), (6, 1) and (6, 0) and reach y = -1
    // on the last step only. The first six steps are good, so this case catches a check that stops
    // early.
    const std::vector<uint16_t> eastThenOff = {cell(2), cell(2), cell(2), cell(2), cell(0), cell(0), cell(0)};
    // A cell holds the direction in its low byte, 0 to 7, and the tunnel flag in the high byte, 0
    // or 1. So 8 is the first direction that does not exist, and 2 | 2 << 8 is a good direction
    // with a flag that is not. The map is 12 columns wide, which puts x = 11 on the east edge.
    struct Case
    {
        const char* what;
        int x, y;
        std::vector<uint16_t> cells;
    } cases[] = {
        {"off the east edge", 11, 5, {cell(2)}},
        {"off the north edge at the seventh step", 2, 2, eastThenOff},
        {"off the corner", 0, 0, {cell(DIRECTION_NORTH_WEST)}},
        {"no such direction", 2, 2, {cell(2), 8}},
        {"a tunnel flag of 2", 2, 2, {(uint16_t)(2 | 2 << 8)}},
        {"a start off the map", -1, 2, {cell(2)}},
        {"no steps", 2, 2, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        log->clear();
        TrackCostTotals totals;
        // The second end is passed as (0, 0) in all of these cases, since the refusal has to come
        // from the start and the steps.
        EXPECT_EQ(segments().CreateSegment(owner->GetPlayerId(), c.x, c.y, 0, 0, totals, (int)c.cells.size(),
                                           c.cells.data(), "", 0, 0),
                  nullptr);
        EXPECT_EQ(segments().GetCount(), 0);
        EXPECT_EQ(atomsOnMap(), 0);
        EXPECT_EQ(owner->GetSegmentCount(), 0);
        // Exactly one error for each refusal: a silent one would hide the cause, and a second line
        // would mean the code went on after the first check failed.
        EXPECT_EQ(errors().size(), 1u);
    }
    // A step count without an array to go with it is refused too, instead of being read through
    // the null pointer.
    EXPECT_EQ(segments().CreateSegment(0, 2, 2, 0, 0, TrackCostTotals(), 3, nullptr, "", 0, 0), nullptr);
}

// An id is the segment's position in the array. A deleted segment keeps its place and its object,
// so ids held by atoms, queued updates and saved records cannot come to mean another segment.
TEST_F(TrackSegmentTest, IdsAreNeverReused)
{
    CTrackSegment* a = lay(owner->GetPlayerId(), 2, 2, {cell(2)});
    CTrackSegment* b = lay(owner->GetPlayerId(), 3, 2, {cell(2)});
    ASSERT_TRUE(a && b);
    owner->SetCash(0);
    owner->AddCommittedExpense(1000);
    // One locomotive is idle and four are put on the segment by hand, with the has-trains flag set
    // to match. Deleting must bring the pool to 1 + 4 = 5.
    owner->m_idleLocos[0] = 1;
    a->GetSlots()[1] = {0, 4, 30.0f};
    a->m_abHasTrains[1] = 1;
    drainQueues();

    segments().DeleteSegment(a->GetId());
    EXPECT_TRUE(a->IsDeleted());
    EXPECT_EQ(segments().GetSegment(0), nullptr);
    // With the second argument true the lookup finds deleted segments only: id 0 is returned,
    // while id 1, which is live, gives null. GetAt() goes by position and does not care about
    // either state.
    EXPECT_EQ(segments().GetSegment(0, true), a);
    EXPECT_EQ(segments().GetSegment(1, true), nullptr);
    EXPECT_EQ(segments().GetAt(0), a);
    EXPECT_EQ(tile(2, 2)->GetFirstAtom(), nullptr);
    // The trains go home, the wages still to be paid are no longer committed.
    EXPECT_EQ(owner->GetPoolCount(0), 5);
    EXPECT_EQ(a->GetSlot(1).m_iCount, 0);
    EXPECT_EQ(owner->GetCommittedExpense(), 1000 - 120);
    const std::vector<std::pair<int, uint32_t>> removed = popUpdates();
    ASSERT_EQ(removed.size(), 1u);
    // One update, 611, carrying the id of the deleted segment. A second one would make the client
    // handle the same removal twice.
    EXPECT_EQ(removed[0], std::make_pair(611, 0u));

    CTrackSegment* c = lay(owner->GetPlayerId(), 2, 2, {cell(2)});
    ASSERT_NE(c, nullptr);
    // The array still counts the deleted segment, so the next id is 2 although only one other
    // segment is live and the same tiles are used again.
    EXPECT_EQ(c->GetId(), 2);
    EXPECT_EQ(c->GetAtom(0)->m_iSegmentId, 2);
    EXPECT_EQ(segments().GetCount(), 3);
    segments().DeleteSegment(a->GetId()); // deleted already: nothing
    EXPECT_TRUE(popUpdates().empty());
    drainQueues();
}

// Two lines can cross in two ways, and GetCrossings() has to add them up for the same other
// segment: by sharing a tile, or by passing diagonally between the same four tiles without sharing
// one.
TEST_F(TrackSegmentTest, TwoSegmentsCrossingAtTwoPlaces)
{
    // A runs east along row 3 and turns south-east; B comes south, crosses A's diagonal at the
    // corner between (4, 3) and (5, 4), runs west and crosses A at (3, 3) going north.
    CTrackSegment* a = lay(owner->GetPlayerId(), 1, 3, {cell(2), cell(2), cell(2), cell(3), cell(3)});
    CPlayer* bob = addPlayer("Bob");
    // B steps from (5, 3) to (4, 4) while A steps from (4, 3) to (5, 4): neither stands on a tile
    // of the other there, so looking through the tiles' atom lists alone would miss it. The shared
    // tile is (3, 3), which B enters from (3, 4) on its way north to BBB.
    CTrackSegment* b = lay(bob->GetPlayerId(), 5, 1, {cell(4), cell(4), cell(5), cell(6), cell(0), cell(0)});
    ASSERT_TRUE(a && b);
    std::vector<TrackCrossingInfo> crossings;
    // The result is the number of other segments, not of places: one entry with a count of 2. The
    // same vector serves all the calls, and its first entry must be the new answer each time, so
    // the method refills it and does not append.
    ASSERT_EQ(a->GetCrossings(crossings), 1);
    EXPECT_EQ(crossings[0].segment, b->GetId());
    EXPECT_EQ(crossings[0].count, 2);
    ASSERT_EQ(b->GetCrossings(crossings), 1);
    EXPECT_EQ(crossings[0].segment, a->GetId());
    EXPECT_EQ(crossings[0].count, 2);

    // A segment that touches A only at an end piece crosses nothing.
    CTrackSegment* c = lay(owner->GetPlayerId(), 1, 1, {cell(4), cell(4)});
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->GetCrossings(crossings), 0);

    // B's object outlives its deletion and can still be asked. Both directions have to give 0: A
    // no longer meets B, and B itself crosses nothing.
    segments().DeleteSegment(b->GetId());
    EXPECT_EQ(a->GetCrossings(crossings), 0);
    EXPECT_EQ(b->GetCrossings(crossings), 0);
    drainQueues();
}

// The ids here are 0 for ab, 1 for bc, 2 for ac and 3 for loop; Ann owns 0 and 2, Bob 1 and 3. The
// searches below depend on that interleaving.
TEST_F(TrackSegmentTest, EndsOffersAndTheNextOwnedSegment)
{
    CTrackSegment* ab = lay(owner->GetPlayerId(), 2, 2, {cell(2)});
    CPlayer* bob = addPlayer("Bob");
    CTrackSegment* bc = lay(bob->GetPlayerId(), 3, 2, {cell(2)});
    CTrackSegment* ac = lay(owner->GetPlayerId(), 2, 2, {cell(2), cell(2)});
    // One step south and one back north end where they began, so both ends are AAA. Code that
    // tells the ends apart by city id alone cannot do so here; it gets end 0 for the index and AAA
    // again for the other end.
    CTrackSegment* loop = lay(bob->GetPlayerId(), 2, 2, {cell(4), cell(0)});
    ASSERT_TRUE(ab && bc && ac && loop);
    const int a = city("AAA")->GetId(), b = city("BBB")->GetId(), c = city("CCC")->GetId();
    EXPECT_EQ(ab->GetOtherEnd(a), b);
    EXPECT_EQ(ab->GetOtherEnd(b), a);
    EXPECT_TRUE(ac->IsEndCity(c));
    EXPECT_FALSE(ac->IsEndCity(b));
    // Both ends in one city: asking by that id names the second end.
    EXPECT_EQ(loop->GetEndCity(0), loop->GetEndCity(1));
    EXPECT_EQ(loop->GetOtherEnd(a), a);
    EXPECT_EQ(loop->GetEndIndex(a), 0);

    EXPECT_EQ(segments().FindNextOwnedSegment(owner->GetPlayerId(), ab->GetId(), false), ac);
    EXPECT_EQ(segments().FindNextOwnedSegment(owner->GetPlayerId(), ac->GetId(), false), ab); // wraps
    // With the last argument true the answers are those of a walk down the ids: from 0 it wraps to
    // 3, which is Bob's, and then finds 2. Starting from -1 it begins at the top, so Bob gets loop
    // (3) and not bc (1).
    EXPECT_EQ(segments().FindNextOwnedSegment(owner->GetPlayerId(), ab->GetId(), true), ac);
    EXPECT_EQ(segments().FindNextOwnedSegment(bob->GetPlayerId(), -1, true), loop);
    segments().DeleteSegment(ac->GetId());
    // Once ac is deleted ab is Ann's only live segment. The search does not hand back the segment
    // it started from, so callers must be ready for null.
    EXPECT_EQ(segments().FindNextOwnedSegment(owner->GetPlayerId(), ab->GetId(), false), nullptr);

    EXPECT_EQ(ab->GetOfferRecord(0), nullptr);
    EXPECT_FALSE(ab->GetOfferState(0));
    TrackOfferFacts offer;
    offer.present = true;
    offer.threatens = true;
    offer.amountField = 700;
    // Larger than a signed 32-bit number can hold, to show that the total is kept in 64 bits:
    // 3000000000 + 50 for the bribe. GetOfferAmount() returns the separate amount field, 700, and
    // not this sum.
    offer.offerAmount = 3000000000LL;
    offer.bribeCost = 50;
    offer.effectiveOdds = 40;
    // The position in the list is the company's slot. Entries that are not present leave no offer
    // behind, so slots 0 and 2 stay without one.
    TrackOfferFacts slots[3] = {{}, offer, {}};
    ab->SetOfferFromCommand(77, slots, 3);
    EXPECT_EQ(ab->m_iPendingOffer, 77u);
    ASSERT_NE(ab->GetOfferRecord(1), nullptr);
    EXPECT_EQ(ab->GetOfferRecord(1)->m_iTotal, 3000000050LL);
    EXPECT_EQ(ab->GetOfferRecord(1)->m_iListId, 77u);
    EXPECT_TRUE(ab->HasPlayerOffered(1));
    EXPECT_FALSE(ab->HasPlayerOffered(0));
    EXPECT_EQ(ab->GetOfferAmount(1), 700);
    // The slot index is checked at both ends of its range; -1 and the slot count itself give null,
    // not a neighbouring record.
    EXPECT_EQ(ab->GetOfferRecord(-1), nullptr);
    EXPECT_EQ(ab->GetOfferRecord(kPlayerSlotCount), nullptr);
    // A threat stays; settled, the offer holds for the no-money months (48 in the test file).
    offer.threatens = false;
    ab->RememberOfferInfo(1, offer, 78);
    EXPECT_TRUE(ab->HasPlayerOffered(1));
    EXPECT_FALSE(ab->GetOfferState(1));
    // Settling starts the period at the current game time, still the start of 1850. A month is 120
    // ticks, so the 48 months end after 5760 ticks, and at exactly that tick the offer no longer
    // holds.
    ab->MarkOfferSettled(1);
    EXPECT_TRUE(ab->GetOfferState(1));
    GetGame().m_iGameTime = kYear1850 + 48 * 120;
    EXPECT_FALSE(ab->GetOfferState(1));
    drainQueues();
}

// Other parts of the game reach segments through two interfaces, the request world and the
// locomotive world. Both are checked against the live array, so a change to a segment must show up
// there at once and a deleted segment must vanish.
TEST_F(TrackSegmentTest, RequestBuildersAndLocomotiveTableReadTheArray)
{
    CTrackSegment* s = lay(owner->GetPlayerId(), 2, 2, {cell(2)});
    ASSERT_NE(s, nullptr);
    s->SetTrackCount(3);
    s->SetSignalType(2);
    s->SetElectrified(true);
    CRequestWorld::SegmentState state;
    ASSERT_TRUE(GetRequestWorld().GetSegmentState(s->GetId(), state));
    EXPECT_EQ(state.owner, owner->GetPlayerId());
    EXPECT_EQ(state.trackCount, 3);
    // The signal level is an index, so with three types 2 is the highest that can be set.
    EXPECT_EQ(state.signalLevel, 2);
    EXPECT_TRUE(state.electrified);
    EXPECT_FALSE(state.manager);
    EXPECT_STREQ(state.firstCityName, "AAA_city");
    EXPECT_STREQ(state.secondCityName, "BBB_city");
    // An id that was never given out returns false, and so does the id of a deleted segment at the
    // end of the test. The state is only worth reading after true.
    EXPECT_FALSE(GetRequestWorld().GetSegmentState(5, state));
    EXPECT_EQ(GetRequestWorld().GetSignalTypeCount(), 3);

    // A type leaving service comes back from every slot that holds it.
    owner->m_idleLocos[0] = 0;
    // The slot and its has-trains flag are written directly, without taking trains from the pool.
    // The pool starts at 0, so the 3 found there later can only have come from this slot.
    s->GetSlots()[0] = {0, 3, 20.0f};
    s->m_abHasTrains[0] = 1;
    GetLocoWorld().PoolLocosOnSegments(1); // another type: nothing
    EXPECT_EQ(s->GetSlot(0).m_iCount, 3);
    GetLocoWorld().PoolLocosOnSegments(0);
    EXPECT_EQ(s->GetSlot(0).m_iType, -1);
    EXPECT_FALSE(s->HasTrains(0));
    EXPECT_EQ(owner->GetPoolCount(0), 3);

    segments().DeleteSegment(s->GetId());
    EXPECT_FALSE(GetRequestWorld().GetSegmentState(s->GetId(), state));
    drainQueues();
}

// The monthly record adds up the four moved-cargo categories of each complete segment and stores
// the sum in the traffic ledger. Here they are 2 to 5, each holding ten times its number, so the
// sum is 140; anything queued, from category 6 up, is not traffic.
TEST_F(TrackSegmentTest, MonthlyTrafficOfCompleteSegments)
{
    CTrackSegment* done = lay(owner->GetPlayerId(), 2, 2, {cell(2)}, kSegmentPrebuilt);
    CTrackSegment* building = lay(owner->GetPlayerId(), 3, 2, {cell(2)});
    CTrackSegment* partial = lay(owner->GetPlayerId(), 2, 2, {cell(2), cell(2)}, kSegmentPrebuilt);
    ASSERT_TRUE(done && building && partial);
    for (CTrackSegment* s : {done, building})
        for (int c = SegmentCargoCategory::UnitsMoved; c < SegmentCargoCategory::UnitsQueued; ++c)
            s->m_cargoLedger.AddEntry(c, (int32_t)(10 * c));
    // One category alone is filled. The sum must still be stored when the other three hold nothing
    // for the month.
    partial->m_cargoLedger.AddEntry(SegmentCargoCategory::UnitsMoved, (int32_t)5);
    segments().RecordMonthlyStatistics();
    EXPECT_EQ(done->m_trafficLedger.GetValue(0, 0), 20 + 30 + 40 + 50);
    EXPECT_EQ(building->m_trafficLedger.GetValue(0, 0), 0);
    // The month's other categories are still zero, which counts: they exist.
    EXPECT_EQ(partial->m_trafficLedger.GetValue(0, 0), 5);
    drainQueues();
}

// The cargo statistics, worked by hand: a line of 640 miles, one track of capacity figure 10,
// Timetable signals (speed factor 80), locomotive type 0 with the efficiencies and capacities of
// each case.
TEST_F(TrackSegmentTest, CargoValues)
{
    CEngineOptions& options = GetGame().GetEngineOptions();
    // The options and the locomotive type are shared game data, not copies. Each case sets the
    // efficiencies again before computing, so no case depends on the one before it.
    options.nExtraTracks[0] = 10;
    LocoType* type = GetGame().GetLocoType(0);
    ASSERT_NE(type, nullptr);
    type->m_iCapacity[0] = 30;
    type->m_iCapacity[1] = 23;
    type->m_iSpeed[1] = 55;

    struct Expect
    {
        // In order: speed, efficiency, transit, adjusted transit, transit in ticks, weekly
        // capacity, capacity per locomotive, delay, then the weekly trips and what is made from
        // them, and the locomotive count. A class without trains has zeros, but the times read "no
        // transit", since 0 would look like an instant journey.
        int32_t speed, eff, transit, adj, ticks, weekly, perLoco, delay, ppw, ppt, prem, crem, locos;
    };
    constexpr int32_t N = kSegmentNoTransit;
    const Expect none = {0, 0, N, N, N, 0, 0, N, 0, 0, 0, 0, 0};
    // Congestion is the load over the rated number, cut to a whole percent, and the load counts
    // each locomotive at its efficiency. Ten at 95% make 9.5, and 9.5 / 8 gives 118. Four at 80%
    // and six at 100% make 9.2, and 9.2 / 9 gives 102.
    struct Case
    {
        const char* what;
        int passengers, freight;
        float passengerSpeed, freightSpeed;
        int passengerEff, freightEff;
        int32_t congestion, rated, efficiency;
        Expect pass, frt;
    } cases[] = {
        {"no locomotives", 0, 0, 0, 0, 100, 100, 0, 1, 100, none, none},
        {"ten rated 8",
         0,
         10,
         0,
         55.0f,
         100,
         100,
         125,
         8,
         88,
         none,
         {55, 100, 13, 13, 3, 2123, 23, 1, 92, 3, 2, 3, 10}},
        {"a load of 9.5",
         0,
         10,
         0,
         55.0f,
         100,
         95,
         118,
         8,
         91,
         none,
         {55, 95, 12, 13, 3, 2123, 23, 1, 92, 3, 2, 3, 10}},
        {"both classes",
         4,
         6,
         40.0f,
         55.0f,
         80,
         100,
         102,
         9,
         99,
         {40, 80, 16, 20, 4, 720, 30, 4, 24, 0, 24, 0, 4},
         {55, 100, 11, 11, 2, 1505, 23, 1, 65, 2, 5, 5, 6}},
        // No cached speed: the freight speed is the locomotive's, held to Timetable's cap of 40.
        {"a speed to compute",
         0,
         10,
         0,
         0.0f,
         100,
         100,
         83,
         12,
         100,
         none,
         {40, 100, 16, 16, 4, 1725, 23, 1, 75, 2, 15, 5, 10}},
    };
    // Transit is 640 / (speed x line efficiency): 640 / (55 x 0.88) = 13.2, so 13. The adjusted
    // time divides that by the class's own efficiency: 16.16 / 0.8 = 20. Weekly capacity is 120 /
    // adjusted x locomotives x capacity each: 120 / 20 x 4 x 30 = 720. Divided by 30 a locomotive
    // this is 24 trips, and those split by 30 give a quotient of 0 and a remainder of 24.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        type->m_iEfficiency[0] = c.passengerEff;
        type->m_iEfficiency[1] = c.freightEff;
        // A segment outside the array and without atoms; just the length and the slots passed in
        // matter to this calculation.
        CTrackSegment s;
        s.m_iLength = 640;
        // An empty class is marked by type -1 together with a count of 0.
        TrackLocoSlot slots[2] = {{(int16_t)(c.passengers ? 0 : -1), (int16_t)c.passengers, c.passengerSpeed},
                                  {(int16_t)(c.freight ? 0 : -1), (int16_t)c.freight, c.freightSpeed}};
        // The outputs start with values that cannot be right or with none at all, and the two
        // accumulators with 7. The call has to write every one of them for both classes, including
        // the class without trains.
        int32_t congestion = -1, rated = -1, efficiency = -1;
        int32_t speed[2], eff[2], transit[2], adj[2], ticks[2], weekly[2], perLoco[2], delay[2],
            delayTicks[2];
        int32_t ppw[2], ppt[2], prem[2], pacc[2] = {7, 7}, crem[2], cacc[2] = {7, 7}, locos[2];
        s.ComputeCargoValues(-1, 1, slots, &congestion, &rated, &efficiency, speed, eff, transit, adj, ticks,
                             weekly, perLoco, delay, delayTicks, ppw, ppt, prem, pacc, crem, cacc, locos);
        EXPECT_EQ(congestion, c.congestion);
        EXPECT_EQ(rated, c.rated);
        EXPECT_EQ(efficiency, c.efficiency);
        for (int k = 0; k < 2; ++k)
        {
            SCOPED_TRACE(k == 0 ? "passengers" : "freight");
            const Expect& e = k == 0 ? c.pass : c.frt;
            const std::vector<int32_t> got = {speed[k],  eff[k],     transit[k], adj[k], ticks[k],
                                              weekly[k], perLoco[k], delay[k],   ppw[k], ppt[k],
                                              prem[k],   crem[k],    locos[k]};
            const std::vector<int32_t> want = {e.speed,  e.eff,     e.transit, e.adj, e.ticks,
                                               e.weekly, e.perLoco, e.delay,   e.ppw, e.ppt,
                                               e.prem,   e.crem,    e.locos};
            EXPECT_EQ(got, want);
            EXPECT_EQ(delayTicks[k], e.locos ? 0 : N);
            EXPECT_EQ(pacc[k], 0);
            EXPECT_EQ(cacc[k], 0);
        }
        if (c.freight && c.freightSpeed == 0.0f)
        {
            // The speed computed for the slot is written back into the caller's array as a cache.
            // A speed already there is used as it stands: the other cases keep 55 although the cap
            // is 40. So a cached speed has to be cleared when something it depends on changes.
            EXPECT_EQ(slots[1].m_fAverageSpeed, 40.0f);
        }
    }

    // Every output may be left out; the segment's own figures follow its slots.
    CTrackSegment s;
    s.m_iLength = 640;
    // Without a slot array and without outputs the call must simply return; each pointer is tested
    // before it is used.
    s.ComputeCargoValues(-1, 1, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                         nullptr, nullptr, nullptr);
    type->m_iEfficiency[1] = 100;
    // The same train set as in the case "ten rated 8", now in the segment's own slots, so
    // UpdateCargoValues() must store the same 125 and 2123 in the segment's fields.
    s.GetSlots()[1] = {0, 10, 55.0f};
    s.UpdateCargoValues();
    EXPECT_EQ(s.m_iCongestion, 125);
    EXPECT_EQ(s.m_aiWeeklyCapacity[1], 2123);
    EXPECT_EQ(s.m_aiLocos[1], 10);
    EXPECT_EQ(s.m_aiAverageDelay[0], N);
}

// ---------------------------------------------------------------------------------------------
// The saved record

class SavedSegmentTest : public TrackSegmentTest
{
protected:
    void SetUp() override
    {
        TrackSegmentTest::SetUp();
        // The saved segment carries two trains that loading takes from the owner's pool. With 5
        // idle a good record leaves 3, and a refused one must leave all 5.
        owner->m_idleLocos[0] = 5;
    }
    // A record loaded into a new segment: the code, and the segment.
    std::pair<int, std::unique_ptr<CTrackSegment>> loadRecord(const SavedSegment& s)
    {
        // The record is read under the version it was written for, because the version decides
        // which fields are present. The segment is handed over with the code, so it lives as long
        // as the test keeps it.
        auto segment = std::make_unique<CTrackSegment>();
        const int code = load(*segment, recordBytes(s), s.version);
        return {code, std::move(segment)};
    }
    void TearDown() override
    {
        // Loaded segments live in the tests, not the array: the company forgets them.
        owner->GetSegments().removeAll();
        TrackSegmentTest::TearDown();
    }
};

// Loads a full record, checks the fields and what was derived from them, and writes it out again.
// Comparing the bytes at the end also covers the fields not checked one by one.
TEST_F(SavedSegmentTest, RoundTripAtTheCurrentForm)
{
    const SavedSegment saved = currentSegment();
    auto [code, s] = loadRecord(saved);
    ASSERT_EQ(code, 0);
    EXPECT_EQ(s->GetId(), 3);
    EXPECT_EQ(s->GetOwner(), 0);
    EXPECT_EQ(s->GetNote(), "Purchased: Alton");
    EXPECT_EQ(s->GetSignalType(), 1);
    EXPECT_EQ(s->GetTrackCount(), 2);
    EXPECT_TRUE(s->IsElectrified());
    EXPECT_TRUE(s->IsUnderConstruction());
    EXPECT_EQ(s->m_iTrackValueBase, 4300);
    EXPECT_EQ(s->GetAwardMark(), 2);
    EXPECT_EQ(s->m_iRateLevel, 1);
    // The rates follow the saved level: half as fast again, twice the wage.
    EXPECT_EQ(s->m_params.m_iWorkRate, 10 * 3 / 2);
    EXPECT_EQ(s->m_params.m_iWageRate, 120 * 2);

    ASSERT_EQ(s->GetAtomCount(), 3);
    // Each atom's way in points back to the atom before it: the middle one is entered from the
    // west (6) and left to the east (2). The last atom has no next one and points back both ways,
    // just as in a newly laid segment.
    const int expected[3][3] = {{2, 2, 2}, {3, 6, 2}, {4, 6, 6}}; // x, in, out
    for (int i = 0; i < 3; ++i)
    {
        const CTrackAtom* a = s->GetAtom(i);
        EXPECT_EQ(a->m_iX, expected[i][0]);
        EXPECT_EQ(a->m_iY, 2);
        EXPECT_EQ(a->m_cInDirection, expected[i][1]);
        EXPECT_EQ(a->m_cOutDirection, expected[i][2]);
        EXPECT_EQ(a->m_iSegmentId, 3);
    }
    EXPECT_EQ(s->GetAtom(1)->m_iRemainingTunnelWork, 20);
    EXPECT_EQ(s->GetAtom(1)->m_iMoneySpent, 48);
    EXPECT_EQ(s->m_iSecondX, 4);
    EXPECT_EQ(s->GetEndCity(0), city("AAA")->GetId());
    EXPECT_EQ(s->GetEndCity(1), city("CCC")->GetId());
    // Two end halves of 5 miles and one middle piece of 10.
    EXPECT_EQ(s->GetLength(), 20);
    EXPECT_EQ(s->GetBuildFront(), nullptr);

    ASSERT_NE(s->GetOfferRecord(0), nullptr);
    EXPECT_EQ(s->GetOfferRecord(0)->m_iTotal, 5000000000LL);
    EXPECT_EQ(s->GetOfferRecord(0)->m_iOdds, 35);
    EXPECT_TRUE(s->HasPlayerOffered(0));
    EXPECT_EQ(s->GetOfferRecord(2)->m_bSettled, 1);
    EXPECT_EQ(s->m_iPendingOffer, 9u);

    EXPECT_EQ(s->GetSlot(1).m_iCount, 2);
    EXPECT_EQ(s->GetSlot(1).m_fAverageSpeed, 37.5f);
    EXPECT_TRUE(s->HasTrains(1));
    EXPECT_FALSE(s->HasTrains(0));
    EXPECT_EQ(s->m_aiLocos[1], 2);
    EXPECT_TRUE(s->HasManager());
    EXPECT_EQ(s->GetManagerCost(),
              GetGame().GetEngineOptions().GetManagerCostPerMonth(false, &GetGame().GetGameOptions()));
    // The trains are the owner's, out of its pool; the segment is in its list.
    EXPECT_EQ(owner->GetPoolCount(0), 3);
    EXPECT_EQ(owner->GetSegmentCount(), 1);

    EXPECT_EQ(save(*s), recordBytes(saved));
}

TEST_F(SavedSegmentTest, OlderForms)
{
    // The cases stand on both sides of each change of form: from 36 to 37 the offers grow from 12
    // to 24 bytes and the pending mark appears, from 49 to 50 they grow to 32, and from 50 to 51
    // the tunnel work is added. What a form does not hold must come out as 0 and not shift the
    // fields after it.
    struct Case
    {
        uint8_t d;
        int offerSize; // 0: no offers read
        bool pendingMark, tunnelWork, queues;
    } cases[] = {
        {36, 12, false, false, false}, {37, 24, true, false, false}, {42, 24, true, false, false},
        {43, 24, true, false, true},   {47, 24, true, false, true},  {48, 24, true, false, true},
        {49, 24, true, false, true},   {50, 32, true, false, true},  {51, 32, true, true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "0.0.5." << (int)c.d);
        SavedSegment saved = currentSegment();
        saved.version = CVersionedArchive::MakeVersion(0, 0, 5, c.d);
        const std::vector<uint8_t> bytes = recordBytes(saved);
        auto [code, s] = loadRecord(saved);
        ASSERT_EQ(code, 0);
        // Each good load puts a segment in the company's list and takes two trains from the pool.
        // Without the reset the pool would go 5, 3, 1 and the third load would fail for lack of
        // trains. The list is emptied here because the segment is gone at the end of this turn.
        owner->GetSegments().removeAll();
        owner->m_idleLocos[0] = 5;

        const TrackOfferRecord* a = s->GetOfferRecord(0);
        ASSERT_NE(a, nullptr);
        EXPECT_TRUE(a->m_bThreatened);
        EXPECT_EQ(a->m_iAmount, 400000);
        if (c.offerSize == 12)
        {
            // The total's high word is lost; the time is the old records' mark.
            EXPECT_EQ(a->m_iTotal, (int64_t)(uint32_t)5000000000LL);
            EXPECT_EQ(a->m_tTime, 1234567u);
            EXPECT_EQ(a->m_iOdds, (int32_t)(uint32_t)5000000000LL);
        }
        else
        {
            EXPECT_EQ(a->m_iTotal, 5000000000LL);
            EXPECT_EQ(a->m_tTime, 72000u);
        }
        EXPECT_EQ(a->m_iListId, c.offerSize == 32 ? 9u : 0u);
        // The 24-byte form yields the offer's amount, 400000, as the odds; just the 32-byte form
        // gives the saved 35. The 12-byte form is checked above.
        EXPECT_EQ(a->m_iOdds, c.offerSize == 32 ? 35 : c.offerSize == 24 ? 400000 : a->m_iOdds);
        EXPECT_EQ(s->GetOfferRecord(2)->m_bSettled, c.offerSize == 32 ? 1 : 0);
        EXPECT_TRUE(s->GetOfferRecord(2)->m_bBribing);
        EXPECT_EQ(s->m_iPendingOffer, c.pendingMark ? 9u : 0u);
        EXPECT_EQ(s->GetAtom(1)->m_iRemainingTunnelWork, c.tunnelWork ? 20 : 0);
        EXPECT_EQ(s->GetAtom(1)->m_iTotalWork, 100);
        EXPECT_EQ(s->GetSlot(1).m_iCount, 2);
        EXPECT_TRUE(s->HasManager());
        (void)bytes;
    }
}

TEST_F(SavedSegmentTest, ForgedRecordsAreRefusedCleanly)
{
    // Each case spoils one thing in a good record, so the code it gets can only come from that.
    // State bits are added to those already there: 2 tracks | 4 makes 6, signal type 1 | 9 makes
    // 9. Records that break the format give SEGMENT_BAD_RECORD or SEGMENT_BAD_SLOTS; well-formed
    // ones that do not fit the game, such as 9 trains from a pool of 5, give SEGMENT_EXCEPTION.
    struct Case
    {
        const char* what;
        void (*forge)(SavedSegment&);
        int code;
    } cases[] = {
        {"a huge atom count", [](SavedSegment& s) { s.atomCount = 2000000000; }, SEGMENT_BAD_RECORD},
        {"one atom more than the record holds", [](SavedSegment& s) { s.atomCount = 4; }, SEGMENT_BAD_RECORD},
        {"no atoms", [](SavedSegment& s) { s.atomCount = 0; }, SEGMENT_BAD_RECORD},
        {"a chain that leaves the map",
         [](SavedSegment& s)
         {
             // Atoms one and two still stand on the map at x 10 and 11. The chain has to be
             // followed to its end, as checking the first atom and its neighbour would let this
             // through.
             s.firstX = 10;
             s.atoms[0].out = 2;
             s.atoms[1].out = 2; // the third atom would stand at (12, 2)
         },
         SEGMENT_BAD_RECORD},
        {"a chain that leaves by the north at its second step",
         [](SavedSegment& s)
         {
             // From y 1 the second atom stands at y 0 and the third would be at -1. The same late
             // failure as above, at the edge where a coordinate turns negative.
             s.firstY = 1;
             s.atoms[0].out = 0;
             s.atoms[1].out = 0;
         },
         SEGMENT_BAD_RECORD},
        {"an atom without a direction", [](SavedSegment& s) { s.atoms[1].out = 255; }, SEGMENT_BAD_RECORD},
        {"a first end off the map", [](SavedSegment& s) { s.firstX = -3; }, SEGMENT_BAD_RECORD},
        {"too many offers", [](SavedSegment& s) { s.offerCount = kPlayerSlotCount + 1; }, SEGMENT_BAD_RECORD},
        {"a negative offer count", [](SavedSegment& s) { s.offerCount = -2; }, SEGMENT_BAD_RECORD},
        {"six tracks", [](SavedSegment& s) { s.state |= 4u << kSegmentTracksShift; }, SEGMENT_BAD_RECORD},
        {"a signal type beyond the table", [](SavedSegment& s) { s.state |= 9u << kSegmentSignalShift; },
         SEGMENT_BAD_RECORD},
        {"a slot block of 15", [](SavedSegment& s) { s.slotBlock = 15; }, SEGMENT_BAD_SLOTS},
        {"a negative slot count", [](SavedSegment& s) { s.slotCount[1] = -2; }, SEGMENT_BAD_RECORD},
        {"an unknown locomotive type", [](SavedSegment& s) { s.slotType[1] = 40; }, SEGMENT_BAD_RECORD},
        {"more trains than the pool holds", [](SavedSegment& s) { s.slotCount[1] = 9; }, SEGMENT_EXCEPTION},
        {"an owner that is not in the game", [](SavedSegment& s) { s.owner = 6; }, SEGMENT_EXCEPTION},
        {"a queue of more cargo than the record holds", [](SavedSegment& s) { s.queueItems = 100000; },
         SEGMENT_BAD_RECORD},
        {"a queue of mode 7", [](SavedSegment& s) { s.queueMode = 7; }, SEGMENT_BAD_RECORD},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        log->clear();
        SavedSegment saved = currentSegment();
        c.forge(saved);
        auto [code, s] = loadRecord(saved);
        EXPECT_EQ(code, c.code);
        EXPECT_FALSE(errors().empty());
        // Nothing of the company changed.
        EXPECT_EQ(owner->GetPoolCount(0), 5);
        // Pool and list are not reset between the cases, on purpose unlike in OlderForms: a
        // refusal that kept trains, joined the list or left atoms on the tiles would fail here and
        // in the cases after it.
        EXPECT_EQ(owner->GetSegmentCount(), 0);
        EXPECT_EQ(atomsOnMap(), 0);
    }
    log->clear();
    SavedSegment saved = currentSegment();
    saved.owner = 6;
    loadRecord(saved);
    // Two lines in this order: the cause where the owner is looked up, then the general line from
    // the handler that turns the exception into a code. The text is compared whole, including the
    // line break at the end of the second.
    EXPECT_EQ(errors(),
              (std::vector<std::string>{"CTrackSegment::ReadWriteGameData failed to find player 6",
                                        "OOPS:  CTrackSegment::ReadWriteGameData threw an exception of "
                                        "some kind\n"}));

    // Cut short anywhere, the record is refused with a code of its own or its ledgers'.
    const std::vector<uint8_t> bytes = recordBytes(currentSegment());
    // The cut moves on by 7 bytes at a time from an empty record, so it falls inside fields as
    // well as between them, and the full length is never reached. Trains and list entry must
    // therefore be taken after the last read that can fail.
    for (size_t n = 0; n < bytes.size(); n += 7)
    {
        SCOPED_TRACE(n);
        CTrackSegment s;
        const int code = load(s, std::vector<uint8_t>(bytes.begin(), bytes.begin() + (long)n));
        EXPECT_TRUE(code == SEGMENT_BAD_RECORD || code == LEDGER_NO_MARKER || code == LEDGER_BAD_RECORD)
            << code;
        EXPECT_EQ(owner->GetPoolCount(0), 5);
        EXPECT_EQ(owner->GetSegmentCount(), 0);
    }
}

// The path starts from the source root given by a macro, so the committed seeds are found there
// and not in a copy beside the built program.
std::filesystem::path corpusDir()
{
    return std::filesystem::path(VELMARCH_SOURCE_DIR) / "tests" / "fuzz" / "corpus" / "TrackSegment";
}

// The fuzz seeds are written from their builders, never by hand: the committed texts must be the
// built ones and load whole. With VELMARCH_WRITE_FUZZ_SEEDS=1 in the environment the seeds are
// written instead.
TEST_F(SavedSegmentTest, CommittedFuzzSeedsAreTheBuiltOnes)
{
    // The variable only has to exist: an empty value or 0 switches writing on as well.
    const bool write = std::getenv("VELMARCH_WRITE_FUZZ_SEEDS") != nullptr;
    if (write) std::filesystem::create_directories(corpusDir());
    for (const Seed& seed : segmentSeeds())
    {
        SCOPED_TRACE(seed.fileName);
        const std::string& text = seed.text.text();
        const std::vector<uint8_t> bytes =
            tilegrid_test::decodeSeed((const uint8_t*)text.data(), text.size());
        ASSERT_GE(bytes.size(), 4u);
        // The first four bytes of a seed are the version, highest byte first, and the record
        // follows them: 0, 0, 5, 51 give 0x00000533.
        const uint32_t version =
            (uint32_t)bytes[0] << 24 | (uint32_t)bytes[1] << 16 | (uint32_t)bytes[2] << 8 | bytes[3];
        CTrackSegment s;
        // This check also runs when seeds are being written, so a builder whose record does not
        // load whole is reported in both modes.
        EXPECT_EQ(load(s, std::vector<uint8_t>(bytes.begin() + 4, bytes.end()), version), 0);
        // The segment ends with this turn of the loop, so the company must drop it first; the pool
        // is filled again for the trains of the next seed.
        owner->GetSegments().removeAll();
        owner->m_idleLocos[0] = 5;

        const std::string path = (corpusDir() / seed.fileName).string();
        // The decoded bytes served the load check; what is written or compared is the seed's text
        // itself, so even a change in layout that decodes to the same bytes counts as a
        // difference.
        if (write)
            WriteWholeFile(path, text);
        else
            EXPECT_EQ(ReadWholeFile(path), text)
                << path << " differs from its builder; run with VELMARCH_WRITE_FUZZ_SEEDS=1 to rewrite it";
    }
}

} // namespace
