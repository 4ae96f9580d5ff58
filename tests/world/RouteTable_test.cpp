// CRouteTable: cells and clearing, the weights of the next-city choice and the draw that spreads
// cargo over the companies present, and the patches of a segment starting and stopping service on
// a line built with the segment array, checked cell by cell and against a full rebuild.
#include "tests/world/RouteFixture.h"

#include "engine/Game.h"
#include "engine/TimedEffect.h"
#include "lib/RandomGenerator.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

using namespace route_test;

namespace
{

constexpr int kFreight = 1;
constexpr int kShort = kShortlineSlot;

// The first value a fresh cargo stream seeded so would draw from 0 to 999.
int32_t firstDraw(uint32_t seed)
{
    CRandomGenerator g("probe");
    g.Seed(seed);
    return g.RandomQuiet(0, 999);
}

// A seed whose first draw is r.
uint32_t seedFor(int32_t r)
{
    for (uint32_t seed = 1; seed < 2000000; ++seed)
        if (firstDraw(seed) == r) return seed;
    ADD_FAILURE() << "no seed draws " << r;
    return 1;
}

void expectCell(const CRouteTable& table, int from, int to, int slot, int cargoClass, int32_t segment,
                int32_t cost)
{
    const RouteCell cell = table.GetCell(from, to, slot, cargoClass);
    EXPECT_EQ(cell.m_iSegment, segment) << from << "->" << to << " slot " << slot << " class " << cargoClass;
    if (segment != kRouteNoSegment)
    {
        EXPECT_EQ(cell.m_iCost, cost) << from << "->" << to << " slot " << slot << " class " << cargoClass;
    }
}

void expectSameTables(const CRouteTable& a, const CRouteTable& b)
{
    ASSERT_EQ(a.GetCityCount(), b.GetCityCount());
    for (int slot = 0; slot < CRouteTable::kSlotCount; ++slot)
    {
        ASSERT_EQ(a.IsAllocated(slot), b.IsAllocated(slot)) << slot;
        if (!a.IsAllocated(slot)) continue;
        for (int c = 0; c < 2; ++c)
            for (int from = 0; from < a.GetCityCount(); ++from)
                for (int to = 0; to < a.GetCityCount(); ++to)
                {
                    const RouteCell x = a.GetCell(from, to, slot, c), y = b.GetCell(from, to, slot, c);
                    EXPECT_EQ(x.m_iSegment, y.m_iSegment)
                        << from << "->" << to << " slot " << slot << " class " << c;
                    if (x.HasRoute())
                    {
                        EXPECT_EQ(x.m_iCost, y.m_iCost)
                            << from << "->" << to << " slot " << slot << " class " << c;
                    }
                }
    }
}

class RouteTableTest : public RouteGame
{
protected:
    void SetUp() override
    {
        RouteGame::SetUp();
        ann = addPlayer("Ann");
        bob = addPlayer("Bob");
        ASSERT_NE(bob, nullptr);
        ab = link(0, A, east(1));
        ae = link(1, A, {track_test::cell(DIRECTION_SOUTH_EAST), track_test::cell(DIRECTION_SOUTH_EAST)});
        ASSERT_NE(ae, nullptr);
        ASSERT_TRUE(routes().Allocate(players().GetCount(), cities().GetCount()));
    }

    // Quarter ticks from now.
    static int32_t deadlineIn(int32_t quarterTicks)
    {
        return 4 * (int32_t)GetGame().m_iGameTime.load() + quarterTicks;
    }
    static void route(int slot, const CTrackSegment* first, int32_t cost, int from = A, int to = D)
    {
        routes().SetEntry(from, to, slot, kFreight, RouteCell{first->GetId(), cost});
    }
    static CRandomGenerator& cargo() { return GetGame().GetCargoRandom(); }

    CPlayer* ann = nullptr;
    CPlayer* bob = nullptr;
    CTrackSegment* ab = nullptr;
    CTrackSegment* ae = nullptr;
};

TEST_F(RouteTableTest, FreshCellsClearingAndCosts)
{
    CRouteTable& t = routes();
    EXPECT_TRUE(t.IsAllocated(0) && t.IsAllocated(1) && t.IsAllocated(kShort));
    EXPECT_FALSE(t.IsAllocated(2));
    for (int slot : {0, 1, kShort})
        for (int c = 0; c < 2; ++c)
            for (int from = 0; from < 5; ++from)
                for (int to = 0; to < 5; ++to)
                {
                    EXPECT_EQ(t.GetEntry(from, to, slot, c), kRouteNoSegment);
                    EXPECT_EQ(t.GetRouteCost(from, to, slot, c), -1);
                }

    t.SetEntry(A, C, 0, kFreight, RouteCell{ab->GetId(), 40});
    t.SetEntry(A, D, 0, kFreight, RouteCell{77, 55}); // a segment that does not exist
    t.SetEntry(A, B, 0, 0, RouteCell{ab->GetId(), 12});
    EXPECT_EQ(t.GetEntry(A, C, 0, kFreight), ab->GetId());
    EXPECT_EQ(t.GetRouteCost(A, C, 0, kFreight), 40);
    EXPECT_EQ(t.GetRouteCost(A, D, 0, kFreight), 55);
    EXPECT_EQ(t.GetEntry(A, C, 1, kFreight), kRouteNoSegment);
    EXPECT_EQ(t.GetEntry(A, C, 0, 0), kRouteNoSegment);

    // Outside the tables: no route, and nothing written.
    t.SetEntry(A, 5, 0, kFreight, RouteCell{ab->GetId(), 1});
    t.SetEntry(A, C, 2, kFreight, RouteCell{ab->GetId(), 1});
    EXPECT_EQ(t.GetEntry(A, 5, 0, kFreight), kRouteNoSegment);
    EXPECT_EQ(t.GetEntry(-1, C, 0, kFreight), kRouteNoSegment);
    EXPECT_EQ(t.GetEntry(A, C, 2, kFreight), kRouteNoSegment);
    EXPECT_EQ(t.GetEntry(A, C, 0, 2), kRouteNoSegment);

    // A cleared row reports no route but keeps its costs, in both classes.
    t.ClearRow(A, 0);
    EXPECT_EQ(t.GetEntry(A, C, 0, kFreight), kRouteNoSegment);
    EXPECT_EQ(t.GetRouteCost(A, C, 0, kFreight), -1);
    EXPECT_EQ(t.GetCell(A, C, 0, kFreight).m_iCost, 40);
    EXPECT_EQ(t.GetCell(A, B, 0, 0).m_iCost, 12);

    t.SetEntry(A, C, 0, kFreight, RouteCell{ab->GetId(), 40});
    t.SetEntry(B, C, 0, kFreight, RouteCell{ab->GetId(), 41});
    t.ClearFromCity(A, 0);
    EXPECT_EQ(t.GetEntry(A, C, 0, kFreight), kRouteNoSegment);
    EXPECT_EQ(t.GetEntry(B, C, 0, kFreight), ab->GetId());

    t.Free();
    EXPECT_FALSE(t.IsAllocated(kShort));
    EXPECT_EQ(t.GetEntry(B, C, 0, kFreight), kRouteNoSegment);
}

TEST_F(RouteTableTest, CandidateWeights)
{
    // One route at a time for slot 0; the city's rate is the normal 100.
    struct Case
    {
        int32_t cost, timeLeft;
        bool strict;
        int accepted;
        float weight;
    };
    const Case cases[] = {
        {40, 100, true, 1, 1.0f / 40},    // 100 x 40 + 50 = 4050, / 100 = 40
        {149, 1000, true, 1, 1.0f / 149}, // 14950 / 100 = 149
        {0, 100, true, 1, 1.0f},          // 50 / 100 = 0, at least 1
        {-30, 100, true, 1, 1.0f},        // a negative product is held at 1 too
        {99, 100, true, 1, 1.0f / 99},
        {100, 100, true, 0, 0.0f}, // arriving as time runs out is not in time
        {150, 100, true, 0, 0.0f},
        {100, 100, false, 1, 1.0f / 100}, // on time without lateness: 10050 / 100
        {150, 100, false, 1, 1.0f / 200}, // 100 + 2 x 50 late
    };
    for (const Case& c : cases)
    {
        route(0, ab, c.cost);
        float weights[CRouteTable::kSlotCount];
        float total = -1;
        int firstSlot = -2;
        int32_t firstSegment = -2;
        const int accepted = routes().ScoreNextCity(A, D, deadlineIn(c.timeLeft), kFreight, c.strict, weights,
                                                    total, firstSlot, firstSegment);
        SCOPED_TRACE(testing::Message()
                     << "cost " << c.cost << " time left " << c.timeLeft << " strict " << c.strict);
        EXPECT_EQ(accepted, c.accepted);
        EXPECT_FLOAT_EQ(weights[0], c.weight);
        EXPECT_FLOAT_EQ(total, c.weight);
        EXPECT_EQ(firstSlot, c.accepted ? 0 : -1);
        EXPECT_EQ(firstSegment, c.accepted ? ab->GetId() : kRouteNoSegment);
    }

    // The city's rate scales the time: a monopoly's 150 and a rate war's 60.
    struct RateCase
    {
        int32_t rate, cost;
        float weight;
    };
    const RateCase rates[] = {
        {kCityRateMonopoly, 40, 1.0f / 60}, // 6000 + 50 = 6050, / 100
        {kCityRateMonopoly, 41, 1.0f / 62}, // 6150 + 50
        {kCityRateWar, 40, 1.0f / 24},      // 2400 + 50
        {kCityRateWar, 41, 1.0f / 25},      // 2460 + 50
    };
    CCity* a = GetGame().GetCity(A);
    for (const RateCase& c : rates)
    {
        a->SetHQ(0, true);
        a->SetHQ(1, c.rate == kCityRateWar);
        ann->m_aiRelations[1] = bob->m_aiRelations[0] = 0;
        a->UpdateRateState();
        ASSERT_EQ(a->GetRateState(), c.rate);
        route(0, ab, c.cost);
        float weights[CRouteTable::kSlotCount];
        float total = 0;
        int firstSlot = -1;
        int32_t firstSegment = -1;
        EXPECT_EQ(routes().ScoreNextCity(A, D, deadlineIn(1000), kFreight, true, weights, total, firstSlot,
                                         firstSegment),
                  1);
        EXPECT_FLOAT_EQ(weights[0], c.weight) << "rate " << c.rate << " cost " << c.cost;
    }
    a->SetHQ(0, false);
    a->SetHQ(1, false);
    a->UpdateRateState();
    ASSERT_EQ(a->GetRateState(), kCityRateNormal);

    // A war halves the time in the weight: 100 x 40 x 0.5 + 50 = 2050, / 100.
    {
        CGameEffectList& effects = GetGame().GetGameEffectList();
        effects.AddEffect(
            new CTimedEffect(0.0f, TimedEffectKind::War, 0, (int32_t)GetGame().m_iGameTime + 120, false));
        route(0, ab, 40);
        float weights[CRouteTable::kSlotCount];
        float total = 0;
        int firstSlot = -1;
        int32_t firstSegment = -1;
        EXPECT_EQ(routes().ScoreNextCity(A, D, deadlineIn(1000), kFreight, true, weights, total, firstSlot,
                                         firstSegment),
                  1);
        EXPECT_FLOAT_EQ(weights[0], 1.0f / 20);
        effects.ExpireEffects(true);
        EXPECT_EQ(routes().ScoreNextCity(A, D, deadlineIn(1000), kFreight, true, weights, total, firstSlot,
                                         firstSegment),
                  1);
        EXPECT_FLOAT_EQ(weights[0], 1.0f / 40);
    }

    // A slot's route counts only over its own company's existing segment; the shortline slot's
    // over any company's.
    route(0, ab, 40);
    route(1, ab, 40);                                                 // Ann's segment in Bob's table
    route(kShort, ae, 80);                                            // Bob's segment in the shortline table
    routes().SetEntry(A, D, 2, kFreight, RouteCell{ab->GetId(), 40}); // no table
    float weights[CRouteTable::kSlotCount];
    float total = 0;
    int firstSlot = -1;
    int32_t firstSegment = -1;
    EXPECT_EQ(routes().ScoreNextCity(A, D, deadlineIn(1000), kFreight, true, weights, total, firstSlot,
                                     firstSegment),
              2);
    EXPECT_FLOAT_EQ(weights[1], 0.0f);
    EXPECT_FLOAT_EQ(weights[kShort], 1.0f / 80);
    EXPECT_FLOAT_EQ(total, 1.0f / 40 + 1.0f / 80);
    EXPECT_EQ(firstSlot, 0);
}

TEST_F(RouteTableTest, ACarrierWithARouteNeverSpreads)
{
    route(0, ab, 40);
    route(1, ae, 400); // dearer, but Bob carries the cargo
    route(kShort, ab, 10);
    const int32_t draws = cargo().getDrawCount();
    int chosen = -9;
    EXPECT_EQ(routes().PickNextCity(A, D, deadlineIn(1000), 1, kFreight, chosen), ae);
    EXPECT_EQ(chosen, 1);
    // Even past the deadline the carrier keeps its cargo.
    EXPECT_EQ(routes().PickNextCity(A, D, deadlineIn(0), 1, kFreight, chosen), ae);
    EXPECT_EQ(chosen, 1);
    EXPECT_EQ(routes().PickNextCity(A, D, deadlineIn(1000), kShort, kFreight, chosen), ab);
    EXPECT_EQ(chosen, kShort);
    EXPECT_EQ(cargo().getDrawCount(), draws);

    // A carrier without a route, or whose route's segment has gone, leaves the choice open: one
    // acceptable route is taken without a draw.
    routes().SetEntry(A, D, 1, kFreight, RouteCell{});
    routes().SetEntry(A, D, kShort, kFreight, RouteCell{});
    EXPECT_EQ(routes().PickNextCity(A, D, deadlineIn(1000), 1, kFreight, chosen), ab);
    EXPECT_EQ(chosen, 0);
    routes().SetEntry(A, D, 1, kFreight, RouteCell{99, 5});
    EXPECT_EQ(routes().PickNextCity(A, D, deadlineIn(1000), 1, kFreight, chosen), ab);
    EXPECT_EQ(chosen, 0);
    EXPECT_EQ(cargo().getDrawCount(), draws);

    // A route whose cost equals the time left is refused: no route at all.
    EXPECT_EQ(routes().PickNextCity(A, D, deadlineIn(40), kRouteNoCarrier, kFreight, chosen), nullptr);
    EXPECT_EQ(chosen, -1);
    EXPECT_EQ(routes().PickNextCity(A, D, deadlineIn(41), kRouteNoCarrier, kFreight, chosen), ab);
    EXPECT_EQ(routes().PickNextCity(A, D, deadlineIn(-500), kRouteNoCarrier, kFreight, chosen), nullptr);
}

TEST_F(RouteTableTest, EqualCandidatesSplitByTheDraw)
{
    route(0, ab, 40);
    route(1, ae, 40);
    int seen[2] = {0, 0};
    for (uint32_t seed = 1; seed <= 40; ++seed)
    {
        cargo().Seed(seed);
        const int32_t r = firstDraw(seed);
        int chosen = -9;
        const CTrackSegment* s =
            routes().PickNextCity(A, D, deadlineIn(1000), kRouteNoCarrier, kFreight, chosen);
        EXPECT_EQ(chosen, r < 500 ? 0 : 1) << "r = " << r;
        EXPECT_EQ(s, r < 500 ? ab : ae);
        ++seen[chosen & 1];
    }
    EXPECT_GT(seen[0], 0);
    EXPECT_GT(seen[1], 0);

    // The draw is traced on the cargo stream with its reason.
    cargo().Seed(7);
    cargo().setLogAll(true);
    int chosen = -9;
    routes().PickNextCity(A, D, deadlineIn(1000), 0, 0, chosen); // no passenger routes: no draw
    routes().PickNextCity(A, D, deadlineIn(1000), kRouteNoCarrier, kFreight, chosen);
    char line[160];
    std::snprintf(line, sizeof line,
                  "random gen #1 - cargo (0 to 999)=%d: Picking next city from AAA to DDD for -1 - ct=1",
                  firstDraw(7));
    EXPECT_TRUE(log->contains(line)) << line;
    EXPECT_EQ(log->count("Picking next city"), 1);

    // Unequal weights split in proportion: 1/40 and 1/120 are shares of 750 and 250.
    route(1, ae, 120);
    for (int32_t r : {0, 700, 800, 999})
    {
        cargo().Seed(seedFor(r));
        routes().PickNextCity(A, D, deadlineIn(1000), kRouteNoCarrier, kFreight, chosen);
        EXPECT_EQ(chosen, r < 750 ? 0 : 1) << "r = " << r;
    }
}

TEST_F(RouteTableTest, TruncatedSharesAndTheLastCandidate)
{
    // Three equal shares truncate to 333 each, 999 in all: the walk gives 0..332 to the first,
    // 333..665 to the second, and the rest - 999 included - to the last, the shortline slot.
    route(0, ab, 40);
    route(1, ae, 40);
    route(kShort, ae, 40);
    const struct
    {
        int32_t r;
        int slot;
    } walk[] = {{0, 0}, {332, 0}, {333, 1}, {665, 1}, {666, kShort}, {998, kShort}, {999, kShort}};
    for (const auto& w : walk)
    {
        cargo().Seed(seedFor(w.r));
        int chosen = -9;
        routes().PickNextCity(A, D, deadlineIn(1000), kRouteNoCarrier, kFreight, chosen);
        EXPECT_EQ(chosen, w.slot) << "r = " << w.r;
    }

    // A share that truncates to 0 still counts as remaining, so the walk can pass the last real
    // share untaken (shares 0, 499, 499): that share is the choice, never no route.
    route(0, ab, 5000);
    route(1, ae, 1);
    route(kShort, ae, 1);
    for (int32_t r : {997, 998, 999})
    {
        cargo().Seed(seedFor(r));
        int chosen = -9;
        EXPECT_EQ(routes().PickNextCity(A, D, deadlineIn(10000), kRouteNoCarrier, kFreight, chosen), ae);
        EXPECT_EQ(chosen, kShort) << "r = " << r;
    }
    cargo().Seed(seedFor(498));
    int chosen = -9;
    routes().PickNextCity(A, D, deadlineIn(10000), kRouteNoCarrier, kFreight, chosen);
    EXPECT_EQ(chosen, 1);
}

// A line A - B - C - D: Ann's A-B, then her new B-C, and Bob's C-D. Ann is at A, B and C, Bob at
// C and D. Freight crosses A-B in 20 quarter ticks, B-C in 25 and C-D in 30; a route owned by one
// company (the owner of its first segment) pays 16 quarter ticks, 120 in a company's search key,
// on each segment of the other's.
class RouteLineTest : public RouteGame
{
protected:
    void SetUp() override
    {
        RouteGame::SetUp();
        addPlayer("Ann");
        addPlayer("Bob");
        presence(0, {A, B, C});
        presence(1, {C, D});
        ab = link(0, A, east(1));
        cd = link(1, C, east(1));
        serve(ab, kFreight, 15, 5);
        serve(cd, kFreight, 30);
        routes().Rebuild();
    }

    // The tables a full search gives for the track as it stands.
    void expectAsRebuilt()
    {
        CRouteTable fresh;
        fresh.Rebuild();
        expectSameTables(routes(), fresh);
    }

    CTrackSegment* ab = nullptr;
    CTrackSegment* cd = nullptr;
};

TEST_F(RouteLineTest, ASegmentStartsAndStopsCarrying)
{
    CRouteTable& t = routes();
    const int32_t AB = ab->GetId(), CD = cd->GetId();
    // Before: Ann reaches B, and D over Bob's track from C; Bob's rows exist only where he is.
    expectCell(t, A, B, 0, kFreight, AB, 20);
    expectCell(t, A, A, 0, kFreight, kRouteStartCity, 0);
    expectCell(t, A, C, 0, kFreight, kRouteNoSegment, 0);
    expectCell(t, C, D, 0, kFreight, CD, 46);
    expectCell(t, D, C, 0, kFreight, kRouteNoSegment, 0); // Ann is not at D
    expectCell(t, D, C, 1, kFreight, CD, 30);
    expectCell(t, A, B, 1, kFreight, kRouteNoSegment, 0);
    expectCell(t, B, A, kShort, kFreight, AB, 20);
    expectCell(t, A, B, 0, 0, kRouteNoSegment, 0); // no passenger trains

    CTrackSegment* bc = link(0, B, east(1));
    serve(bc, kFreight, 25);
    const int32_t BC = bc->GetId();
    EXPECT_EQ(t.UpdateForSegment(BC, kFreight), 0);
    expectCell(t, A, C, 0, kFreight, AB, 45);
    expectCell(t, A, D, 0, kFreight, AB, 91); // 20 + 25 + 16 + 30
    expectCell(t, B, D, 0, kFreight, BC, 71);
    expectCell(t, C, A, 0, kFreight, BC, 45);
    expectCell(t, C, A, 1, kFreight, BC, 61);  // 16 onto Ann's track, then hers all the way
    expectCell(t, D, A, 1, kFreight, CD, 107); // Bob's route pays on both of Ann's segments
    expectCell(t, D, A, kShort, kFreight, CD, 107);
    expectCell(t, A, D, kShort, kFreight, AB, 91);
    expectCell(t, B, D, kShort, kFreight, BC, 71);
    expectCell(t, D, A, 0, kFreight, kRouteNoSegment, 0);
    expectCell(t, A, C, 0, 0, kRouteNoSegment, 0);
    expectAsRebuilt();

    // Service stops: every route over B-C disappears again.
    unserve(bc, kFreight);
    EXPECT_EQ(t.RemoveSegmentRoutes(BC, kFreight), 0);
    expectCell(t, A, C, 0, kFreight, kRouteNoSegment, 0);
    expectCell(t, A, D, kShort, kFreight, kRouteNoSegment, 0);
    expectCell(t, D, A, 1, kFreight, kRouteNoSegment, 0);
    expectCell(t, C, D, 0, kFreight, CD, 46);
    expectCell(t, A, B, 0, kFreight, AB, 20);
    expectAsRebuilt();

    // Unknown segments change nothing.
    EXPECT_EQ(t.UpdateForSegment(500, kFreight), 0);
    EXPECT_EQ(t.RemoveSegmentRoutes(-1, kFreight), 0);
    expectAsRebuilt();
}

TEST_F(RouteLineTest, UpdateSearchesOnlyWhereTheCompanyIsPresent)
{
    CRouteTable& t = routes();
    CTrackSegment* bc = link(0, B, east(1));
    serve(bc, kFreight, 25);
    // Bob's rows are searched at C and D only; the row of a city without him keeps its cells.
    t.SetEntry(A, D, 1, kFreight, RouteCell{cd->GetId(), 999});
    t.Update(kRouteAllCities, 1, 2);
    expectCell(t, A, D, 1, kFreight, cd->GetId(), 999);
    expectCell(t, C, A, 1, kFreight, bc->GetId(), 61);
    // One city and one class: the passenger row of C is not touched.
    t.SetEntry(C, A, 0, 0, RouteCell{ab->GetId(), 7});
    t.SetEntry(C, A, 0, kFreight, RouteCell{});
    t.Update(C, 0, 2);
    expectCell(t, C, A, 0, kFreight, bc->GetId(), 45);
    expectCell(t, C, A, 0, 0, ab->GetId(), 7);
    t.Update(C, 0, 3);
    expectCell(t, C, A, 0, 0, kRouteNoSegment, 0);
    // A city outside the tables changes nothing; the end of the session frees them.
    t.Update(99, 0, 3);
    expectCell(t, C, A, 0, kFreight, bc->GetId(), 45);
    GetGame().EndSession(false);
    EXPECT_FALSE(t.IsAllocated(kShort));
}

} // namespace
