// CRouteSearch: rows from a city without track, the tie rule of equal keys, the hand-off penalties
// and the shortline slot's use of time penalties in its key, track under construction, and the
// lay-track tool's traffic estimate and neighbour ranking, over a test's generators and over the
// cities' own.
#include "tests/world/RouteFixture.h"

#include "companies/Player.h"
#include "engine/Game.h"
#include "world/CargoGenerator.h"
#include "world/City.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

using namespace route_test;

namespace
{

constexpr int kFreight = 1;
constexpr int kShort = kShortlineSlot;

class RouteSearchTest : public RouteGame
{
protected:
    void SetUp() override
    {
        RouteGame::SetUp();
        ann = addPlayer("Ann");
        bob = addPlayer("Bob");
        ASSERT_NE(bob, nullptr);
    }

    // The row a fresh search from start writes.
    static std::vector<RouteCell> search(int start, int slot, int cargoClass, int flags = 0,
                                         int target = kRouteAllCities)
    {
        CRouteSearch s;
        EXPECT_TRUE(s.Reset());
        std::vector<RouteCell> row((size_t)s.GetCityCount());
        EXPECT_EQ(s.Run(start, target, row.data(), slot, cargoClass, flags), 1);
        return row;
    }
    static void expectCell(const RouteCell& cell, int32_t segment, int32_t cost)
    {
        EXPECT_EQ(cell.m_iSegment, segment);
        EXPECT_EQ(cell.m_iCost, cost);
    }

    static std::vector<uint16_t> southEast()
    {
        return {track_test::cell(DIRECTION_SOUTH_EAST), track_test::cell(DIRECTION_SOUTH_EAST)};
    }
    static std::vector<uint16_t> northEast()
    {
        return {track_test::cell(DIRECTION_NORTH_EAST), track_test::cell(DIRECTION_NORTH_EAST)};
    }

    CPlayer* ann = nullptr;
    CPlayer* bob = nullptr;
};

TEST_F(RouteSearchTest, ACityWithoutSegments)
{
    CRouteSearch s;
    std::vector<RouteCell> row(5);
    EXPECT_EQ(s.Run(A, kRouteAllCities, row.data(), 0, kFreight, 0), 0); // never reset
    ASSERT_TRUE(s.Reset());
    EXPECT_EQ(s.GetCityCount(), 5);
    ASSERT_EQ(s.Run(A, kRouteAllCities, row.data(), 0, kFreight, 0), 1);
    expectCell(row[A], kRouteStartCity, 0);
    for (int city : {B, C, D, E})
        expectCell(row[city], kRouteNoSegment, -1);

    // With a target: the virtual link joins it at 10; a target that is the start adds nothing.
    ASSERT_TRUE(s.Reset());
    ASSERT_EQ(s.Run(A, C, row.data(), 0, kFreight, 0), 1);
    expectCell(row[A], kRouteStartCity, 0);
    expectCell(row[C], kRouteVirtualLink, 10);
    expectCell(row[B], kRouteNoSegment, -1);
    ASSERT_TRUE(s.Reset());
    ASSERT_EQ(s.Run(A, A, row.data(), 0, kFreight, 0), 1);
    expectCell(row[A], kRouteStartCity, 0);
    expectCell(row[C], kRouteNoSegment, -1);

    // Bad starts and classes are refused.
    EXPECT_EQ(s.Run(5, kRouteAllCities, row.data(), 0, kFreight, 0), 0);
    EXPECT_EQ(s.Run(A, kRouteAllCities, row.data(), 0, 2, 0), 0);
    EXPECT_EQ(s.Run(A, kRouteAllCities, nullptr, 0, kFreight, 0), 0);
}

TEST_F(RouteSearchTest, EqualKeysKeepTheFirst)
{
    // A-B 5 then B-C 15, or A-E 10 then E-C 10: both reach C at 20, over A-B first.
    CTrackSegment* ab = link(0, A, east(1));
    CTrackSegment* ae = link(0, A, southEast());
    CTrackSegment* bc = link(0, B, east(1));
    CTrackSegment* ec = link(0, E, northEast());
    serve(ab, kFreight, 5);
    serve(ae, kFreight, 10);
    serve(bc, kFreight, 15);
    serve(ec, kFreight, 6, 4);
    std::vector<RouteCell> row = search(A, 0, kFreight);
    expectCell(row[C], ab->GetId(), 20);
    expectCell(row[B], ab->GetId(), 5);
    expectCell(row[E], ae->GetId(), 10);
    expectCell(row[D], kRouteNoSegment, -1);
    // One less over E replaces the way found first.
    serve(ec, kFreight, 9);
    row = search(A, 0, kFreight);
    expectCell(row[C], ae->GetId(), 19);
    // From the far end, each first segment is the one leaving C.
    row = search(C, 0, kFreight);
    expectCell(row[A], ec->GetId(), 19);
    expectCell(row[B], bc->GetId(), 15);
    // Passengers have no trains there.
    row = search(A, 0, 0);
    expectCell(row[B], kRouteNoSegment, -1);
}

TEST_F(RouteSearchTest, RunForStopsOnceTheWantedCitiesAreClosed)
{
    // A-B 5, B-C 15, A-E 10, E-C 9; D has no track.
    CTrackSegment* ab = link(0, A, east(1));
    CTrackSegment* ae = link(1, A, southEast());
    CTrackSegment* bc = link(0, B, east(1));
    CTrackSegment* ec = link(1, E, northEast());
    serve(ab, kFreight, 5);
    serve(ae, kFreight, 10);
    serve(bc, kFreight, 15);
    serve(ec, kFreight, 9);
    CRouteGraph graph;
    ASSERT_TRUE(graph.Build(kFreight, 0));
    EXPECT_EQ(graph.GetPart(C), graph.GetPart(A));
    EXPECT_EQ(graph.GetPart(E), graph.GetPart(B));
    EXPECT_NE(graph.GetPart(D), graph.GetPart(A));

    CRouteSearch s;
    ASSERT_TRUE(s.Reset());
    std::vector<RouteCell> whole(5), row(5);
    ASSERT_EQ(s.Run(A, kRouteAllCities, whole.data(), 0, graph), 1);
    // Each set of wanted cities gets the cells a whole run writes, whichever closes first.
    const std::vector<std::vector<int>> sets = {{B}, {C}, {E}, {B, C}, {C, E}, {A}};
    for (const std::vector<int>& set : sets)
    {
        uint8_t wanted[5] = {};
        for (int city : set)
            wanted[city] = 1;
        ASSERT_TRUE(s.Reset());
        ASSERT_EQ(s.RunFor(A, row.data(), 0, graph, wanted, (int)set.size()), 1);
        for (int city : set)
        {
            EXPECT_EQ(row[(size_t)city].m_iSegment, whole[(size_t)city].m_iSegment) << city;
            EXPECT_EQ(row[(size_t)city].m_iCost, whole[(size_t)city].m_iCost) << city;
        }
    }
    // Closed at 5, B is reached before the way to C is known.
    uint8_t onlyB[5] = {0, 1, 0, 0, 0};
    ASSERT_TRUE(s.Reset());
    ASSERT_EQ(s.RunFor(A, row.data(), 0, graph, onlyB, 1), 1);
    expectCell(row[B], ab->GetId(), 5);
    expectCell(row[C], kRouteNoSegment, -1);
    // A whole run after it is unchanged.
    ASSERT_TRUE(s.Reset());
    ASSERT_EQ(s.Run(A, kRouteAllCities, row.data(), 0, graph), 1);
    for (int city = 0; city < 5; ++city)
    {
        EXPECT_EQ(row[(size_t)city].m_iSegment, whole[(size_t)city].m_iSegment) << city;
        EXPECT_EQ(row[(size_t)city].m_iCost, whole[(size_t)city].m_iCost) << city;
    }
}

TEST_F(RouteSearchTest, HandoffPenalties)
{
    CTrackSegment* ab = link(0, A, east(1));
    CTrackSegment* bc = link(1, B, east(1));
    CTrackSegment* cd = link(kShort, C, east(1));
    const int32_t AB = ab->GetId(), BC = bc->GetId(), CD = cd->GetId();
    struct Case
    {
        int32_t annToBob; // Ann's relation toward Bob
        int32_t first, segment;
        int slot;
        int32_t time, cost;
    };
    const Case cases[] = {
        {1, kRouteStartCity, BC, 0, 16, 120},
        {0, kRouteStartCity, BC, 0, 72, 12000},
        {2, kRouteStartCity, BC, 0, 8, 8},
        {0, kRouteVirtualLink, BC, 0, 72, 12000}, // a mark is no segment: the slot owns the route
        {1, kRouteStartCity, AB, 0, 0, 0},        // her own track
        {0, AB, BC, 1, 72, 12000},                // the route is Ann's whatever the slot
        {0, AB, AB, 1, 0, 0},
        {1, kRouteStartCity, CD, 0, 0, 0},      // onto the shortline's track
        {1, kRouteStartCity, BC, kShort, 0, 0}, // a route of the shortline's own
        {1, CD, BC, 0, 0, 0},                   // a route over the shortline's first segment
        {1, 99, BC, 0, 0, 0},                   // its first segment has gone
        {1, kRouteStartCity, 99, 0, 0, 0},      // the segment has gone
        {1, kRouteStartCity, BC, 3, 16, 120},   // a slot without a company meets others normally
    };
    for (const Case& c : cases)
    {
        ann->m_aiRelations[1] = c.annToBob;
        int32_t time = -1, cost = -1;
        GetHandoffPenalty(c.first, c.segment, c.slot, time, cost);
        EXPECT_EQ(time, c.time) << "first " << c.first << " segment " << c.segment << " slot " << c.slot;
        EXPECT_EQ(cost, c.cost) << "first " << c.first << " segment " << c.segment << " slot " << c.slot;
    }
}

TEST_F(RouteSearchTest, TheShortlineSlotKeysByTimePenalties)
{
    // Ann: A-B 20 and A-E-C 50 + 50; Bob: B-C 20. Over Bob's track C costs 40 plus the hand-off.
    CTrackSegment* ab = link(0, A, east(1));
    CTrackSegment* bc = link(1, B, east(1));
    CTrackSegment* ae = link(0, A, southEast());
    CTrackSegment* ec = link(0, E, northEast());
    serve(ab, kFreight, 20);
    serve(bc, kFreight, 20);
    serve(ae, kFreight, 50);
    serve(ec, kFreight, 50);

    // Normal terms: Ann's key over Bob's track is 40 + 120 and she keeps to her own; the shortline
    // slot's key adds the time penalty of the route's company, 16, and goes over Bob's.
    expectCell(search(A, 0, kFreight)[C], ae->GetId(), 100);
    expectCell(search(A, kShort, kFreight)[C], ab->GetId(), 56);
    // Allied: 8 and 8, both go over Bob's.
    ann->m_aiRelations[1] = 2;
    expectCell(search(A, 0, kFreight)[C], ab->GetId(), 48);
    expectCell(search(A, kShort, kFreight)[C], ab->GetId(), 48);
    // At war: 12000 and 72; the shortline's route over Ann's first segment pays as she does.
    ann->m_aiRelations[1] = 0;
    expectCell(search(A, 0, kFreight)[C], ae->GetId(), 100);
    expectCell(search(A, kShort, kFreight)[C], ae->GetId(), 100);
    serve(ae, kFreight, 70);
    expectCell(search(A, 0, kFreight)[C], ae->GetId(), 120);
    expectCell(search(A, kShort, kFreight)[C], ab->GetId(), 112);
    // Bob's own route starts on his own track and pays nothing for it.
    expectCell(search(B, 1, kFreight)[C], bc->GetId(), 20);
}

TEST_F(RouteSearchTest, TrackUnderConstructionAndWithoutTrains)
{
    CTrackSegment* building = lay(0, 2, 2, east(1)); // A-B, not finished
    CTrackSegment* idle = link(0, B, east(1));       // B-C, finished without trains
    ASSERT_TRUE(building && building->IsUnderConstruction());
    idle->m_aiAverageTransit[kFreight] = kSegmentNoTransit;
    idle->m_aiAverageDelay[kFreight] = kSegmentNoTransit;
    expectCell(search(A, 0, kFreight)[B], kRouteNoSegment, -1);
    std::vector<RouteCell> row = search(A, 0, kFreight, kRouteUseAllTrack);
    expectCell(row[B], building->GetId(), 1000);
    expectCell(row[C], kRouteNoSegment, -1); // a crossing without trains never arrives
    idle->m_aiAverageTransit[kFreight] = 7;
    idle->m_aiAverageDelay[kFreight] = 0;
    expectCell(search(A, 0, kFreight, kRouteUseAllTrack)[C], building->GetId(), 1007);
    expectCell(search(A, 0, kFreight)[C], kRouteNoSegment, -1);
}

// The cities' cargo generators and the track check, answered by the test while the game's own do
// not exist yet.
class GeneratorWorld : public CRouteWorld
{
public:
    bool GetDestination(const CCity& city, int cargoClass, int index, RouteGenerator& out) override
    {
        auto it = generators.find({city.GetId(), cargoClass});
        if (it == generators.end() || index < 0 || index >= (int)it->second.size()) return false;
        out = it->second[(size_t)index];
        return true;
    }
    int CanBuildTrack(int cityA, int cityB, int player, int flags) override
    {
        calls.push_back({cityA, cityB, player, flags});
        auto it = answers.find(cityB);
        return it == answers.end() ? kRouteBuildNoRoute : it->second;
    }

    std::map<std::pair<int, int>, std::vector<RouteGenerator>> generators;
    std::map<int, int> answers;
    std::vector<std::vector<int>> calls;
};

void expectStep(const RouteStep& s, int source, int destination, uint32_t units, uint32_t value,
                int cargoClass, uint32_t side)
{
    EXPECT_EQ(s.m_iSource, source);
    EXPECT_EQ(s.m_iDestination, destination);
    EXPECT_EQ(s.m_iUnits, units);
    EXPECT_EQ(s.m_iCount, 1u);
    EXPECT_EQ(s.m_iValue, value);
    EXPECT_EQ(s.m_iReserved, 0u);
    EXPECT_EQ(s.m_iClass, cargoClass);
    EXPECT_EQ(s.m_iSide, side);
}

class RouteEstimateTest : public RouteSearchTest
{
protected:
    void SetUp() override
    {
        RouteSearchTest::SetUp();
        // Ann is at A and C; Bob has B-C. A new segment A-B is estimated for Ann over a year.
        presence(0, {A, C});
        bc = link(1, B, east(1));
        // Finished track without trains never arrives even where it counts: Bob runs trains.
        serve(bc, 0, 0);
        serve(bc, 1, 0);
        world.generators[{B, 0}] = {{A, 5, 100}};
        world.generators[{A, 0}] = {{C, 3, 200}, {B, 2, 50}, {D, 9, 9}};
        world.generators[{C, 0}] = {{A, 4, 10}};
        world.generators[{C, 1}] = {{B, 1, 1000}}; // B is where the new track ends
        SetRouteWorld(&world);
    }

    GeneratorWorld world;
    CTrackSegment* bc = nullptr;
};

TEST_F(RouteEstimateTest, NewTrackTraffic)
{
    CRoutePath* path = nullptr;
    int count = -1;
    ASSERT_EQ(EstimateNewTrackTraffic(A, B, 12, 0, path, count), 0);
    ASSERT_NE(path, nullptr);
    ASSERT_EQ(count, 4);
    ASSERT_EQ(path->GetCount(), 4);
    // From B's side of the link: B's and C's cargo for A; from A's side: A's cargo for C and B.
    expectStep(path->GetStep(0), B, A, 60, 6000, 0, 0);
    expectStep(path->GetStep(1), C, A, 48, 480, 0, 0);
    expectStep(path->GetStep(2), A, C, 36, 7200, 0, 1);
    expectStep(path->GetStep(3), A, B, 24, 1200, 0, 1);
    EXPECT_EQ(path->GetTotalCost(), 14880u);
    uint32_t units[2] = {9, 9};
    path->SumByClass(units);
    EXPECT_EQ(units[0], 168u);
    EXPECT_EQ(units[1], 0u);
    path->Delete();

    // Once Ann's own track takes her from A to C - so slowly that nothing lies beyond it - C's
    // cargo adds nothing, nor does A's cargo for C.
    CTrackSegment* ac = link(0, A,
                             {track_test::cell(DIRECTION_NORTH_EAST), track_test::cell(DIRECTION_EAST),
                              track_test::cell(DIRECTION_EAST), track_test::cell(DIRECTION_SOUTH_EAST)});
    ASSERT_NE(ac, nullptr);
    serve(ac, 0, kRouteKeyLimit - 100);
    serve(ac, 1, kRouteKeyLimit - 100);
    ASSERT_EQ(EstimateNewTrackTraffic(A, B, 12, 0, path, count), 0);
    ASSERT_EQ(count, 2);
    expectStep(path->GetStep(0), B, A, 60, 6000, 0, 0);
    expectStep(path->GetStep(1), A, B, 24, 1200, 0, 1);
    path->Delete();

    // A search that cannot run fails the estimate with no path.
    EXPECT_EQ(EstimateNewTrackTraffic(A, 9, 12, 0, path, count), 1);
    EXPECT_EQ(path, nullptr);
    EXPECT_EQ(count, 0);
}

TEST_F(RouteEstimateTest, TheGameAnswersWithTheCitiesOwnGenerators)
{
    // The same generators as the cities' own, with the figures the test gave them.
    SetRouteWorld(nullptr);
    for (const auto& [key, list] : world.generators)
        for (const RouteGenerator& g : list)
        {
            CCargoGenerator* made =
                GetGame().GetCity(key.first)->AddCargoGenerator(g.destination, 1, key.second, nullptr);
            ASSERT_NE(made, nullptr);
            made->m_iQuantity = (int16_t)g.quantity;
            made->m_iTariff = g.tariff;
        }
    drainQueues();
    CRoutePath* path = nullptr;
    int count = -1;
    ASSERT_EQ(EstimateNewTrackTraffic(A, B, 12, 0, path, count), 0);
    ASSERT_NE(path, nullptr);
    ASSERT_EQ(count, 4);
    expectStep(path->GetStep(0), B, A, 60, 6000, 0, 0);
    expectStep(path->GetStep(1), C, A, 48, 480, 0, 0);
    expectStep(path->GetStep(2), A, C, 36, 7200, 0, 1);
    expectStep(path->GetStep(3), A, B, 24, 1200, 0, 1);
    path->Delete();
}

TEST_F(RouteEstimateTest, BestNeighbours)
{
    world.generators[{E, 0}] = {{A, 10, 100}};
    const CCity* a = GetGame().GetCity(A);
    ASSERT_EQ(a->DistanceTo(B), 20);
    ASSERT_EQ(a->DistanceTo(E), 28);
    RouteQuery records[kCityNeighbourCount];

    // The stand-in track check allows nothing.
    SetRouteWorld(nullptr);
    int count = -1;
    EXPECT_EQ(FindBestRoutesFromCity(A, 12, 0, records, count), 0);
    EXPECT_EQ(count, 0);
    SetRouteWorld(&world);

    // B allowed but not affordable now, E allowed, C refused (and Ann is there anyway).
    world.answers = {{B, kRouteBuildNotAffordable}, {E, kRouteBuildAllowed}, {C, 261}};
    ASSERT_EQ(FindBestRoutesFromCity(A, 12, 0, records, count), 0);
    ASSERT_EQ(count, 2);
    for (const std::vector<int>& call : world.calls)
    {
        EXPECT_EQ(call[0], A);
        EXPECT_EQ(call[2], 0);
        EXPECT_EQ(call[3], 79);
    }
    EXPECT_EQ(records[0].m_iNeighbour, B);
    EXPECT_EQ(records[0].m_iTotalValue, 14880u);
    EXPECT_EQ(records[0].m_dValuePerMile, 744.0);
    EXPECT_EQ(records[0].m_aiUnits[0], 168u);
    EXPECT_EQ(records[1].m_iNeighbour, E);
    EXPECT_EQ(records[1].m_iTotalValue, 12000u);
    EXPECT_EQ(records[1].m_dValuePerMile, 428.0); // 12000 / 28, truncated
    ASSERT_NE(records[1].m_pPath, nullptr);
    expectStep(records[1].m_pPath->GetStep(0), E, A, 120, 12000, 0, 0);

    // Equal values keep their order of arrival; a city where Ann already is gives no record.
    for (RouteQuery& r : records)
        r.Clear();
    EXPECT_EQ(records[0].m_pPath, nullptr);
    EXPECT_EQ(records[0].m_iNeighbour, -1);
    world.generators[{E, 0}] = {{A, 10, 57}}; // 6840 / 28 = 244, truncated
    world.generators[{B, 0}] = {};
    world.generators[{A, 0}] = {{B, 5, 81}}; // with C's cargo 4860 + 24, / 20 = 244
    world.generators[{C, 0}] = {{A, 2, 1}};
    ASSERT_EQ(FindBestRoutesFromCity(A, 12, 0, records, count), 0);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(records[0].m_iNeighbour, B);
    EXPECT_EQ(records[0].m_iTotalValue, 4884u);
    EXPECT_EQ(records[1].m_iNeighbour, E);
    EXPECT_EQ(records[0].m_dValuePerMile, 244.0);
    EXPECT_EQ(records[1].m_dValuePerMile, 244.0);
    for (RouteQuery& r : records)
        r.Clear();
    presence(0, {E});
    ASSERT_EQ(FindBestRoutesFromCity(A, 12, 0, records, count), 0);
    ASSERT_EQ(count, 1);
    EXPECT_EQ(records[0].m_iNeighbour, B);
    records[0].Clear();
}

} // namespace
