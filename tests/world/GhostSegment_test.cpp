// Planned routes on small maps: building between cities of one country and of two across a border,
// the chain's length, construction days and travel time, the cells of several legs, a short route's
// cost on the largest map, the keyframe answers and edits, and a long random sequence of edits with
// the route's invariants checked after every step.
#include "tests/world/PathFixture.h"

#include "engine/EngineOptions.h"
#include "engine/Game.h"
#include "world/City.h"
#include "world/GhostSegment.h"
#include "world/TrackAtom.h"
#include "world/TrackPath.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <time.h>
#include <vector>

using namespace path_test;
using city_test::simpleCity;

namespace
{

class GhostRoute : public PathGame
{
protected:
    void SetUp() override
    {
        PathGame::SetUp();
        GetGame().GetEngineOptions().nLayTrackMaximumDistance = 1000;
    }

    // Every leg's own atoms, which must be exactly the atoms on the route's atom map, each once;
    // the chain, walked from the first atom, meets only those atoms and ends. A built route also
    // has one joined chain: each leg starting at its keyframe with the atom count its cells give,
    // consecutive atoms on neighbouring tiles facing each other, and the end piece last.
    static void checkRoute(const CGhostSegment& route)
    {
        std::map<const CTrackAtom*, int> owned;
        const int legs = route.GetLegCount();
        for (int i = 0; i < legs; ++i)
        {
            const CTrackPath* leg = route.GetLeg(i);
            const CTrackAtom* atom = leg->m_pFirstAtom;
            for (int k = 0; k < leg->m_iAtomCount; ++k, atom = atom->m_pNext)
            {
                ASSERT_NE(atom, nullptr) << "leg " << i << " atom " << k;
                ASSERT_TRUE(owned.emplace(atom, i).second) << "atom owned twice, leg " << i;
            }
        }
        for (int i = legs; i < kGhostMaxLegs; ++i)
            ASSERT_EQ(route.GetLeg(i), nullptr);

        std::multiset<const CTrackAtom*> onMap;
        const CTileGrid& grid = GetGame().GetTileGrid();
        for (int y = 0; y < grid.GetHeight(); ++y)
            for (int x = 0; x < grid.GetWidth(); ++x)
                for (const CTrackAtom* a = route.GetPlannedAtoms(x, y); a; a = a->m_pNextOnTile)
                {
                    ASSERT_EQ(a->m_iX, x);
                    ASSERT_EQ(a->m_iY, y);
                    onMap.insert(a);
                }
        ASSERT_EQ(onMap.size(), owned.size());
        for (auto [atom, leg] : owned)
            ASSERT_EQ(onMap.count(atom), 1u) << "leg " << leg;

        size_t walked = 0;
        for (const CTrackAtom* a = route.GetFirstAtom(); a; a = a->m_pNext)
        {
            ASSERT_TRUE(owned.count(a)) << "the chain names an atom no leg owns";
            ASSERT_LE(++walked, owned.size());
        }
        if (!route.m_bBuilt)
        {
            // Whatever a failed edit left, cells handed out for a build lead along the chain.
            CPathCellBuffer cells;
            if (route.WriteToBuffer(cells) != 0) return;
            const CTrackAtom* a = route.GetFirstAtom();
            ASSERT_NE(a, nullptr);
            for (int i = 0; i < cells.m_iCount; ++i)
            {
                int x = a->m_iX, y = a->m_iY;
                GetNeighbourCell(x, y, x, y, CPathCellBuffer::Direction(cells.m_pCells[i]));
                a = a->m_pNext;
                ASSERT_NE(a, nullptr) << "cell " << i;
                ASSERT_EQ(a->m_iX, x) << "cell " << i;
                ASSERT_EQ(a->m_iY, y) << "cell " << i;
            }
            return;
        }

        ASSERT_EQ(walked, owned.size());
        const CTrackAtom* atom = route.GetFirstAtom();
        for (int i = 0; i < legs; ++i)
        {
            const CTrackPath* leg = route.GetLeg(i);
            const bool last = i == legs - 1;
            ASSERT_EQ(atom, leg->m_pFirstAtom) << "leg " << i;
            ASSERT_TRUE(atom->m_bKeyframe) << "leg " << i;
            ASSERT_EQ(atom->m_iX, leg->m_start.x);
            ASSERT_EQ(atom->m_iY, leg->m_start.y);
            ASSERT_NE(leg->GetCells(), nullptr);
            ASSERT_EQ(leg->m_iAtomCount, leg->GetCells()->m_iCount + (last ? 1 : 0)) << "leg " << i;
            for (int k = 0; k < leg->GetCells()->m_iCount; ++k, atom = atom->m_pNext)
            {
                const int d = CPathCellBuffer::Direction(leg->GetCells()->m_pCells[k]);
                ASSERT_EQ(atom->m_cOutDirection, d);
                const CTrackAtom* next = atom->m_pNext;
                ASSERT_NE(next, nullptr);
                int x = atom->m_iX, y = atom->m_iY;
                GetNeighbourCell(x, y, x, y, d);
                ASSERT_EQ(next->m_iX, x);
                ASSERT_EQ(next->m_iY, y);
                ASSERT_EQ(next->m_cInDirection, OppositeDirection(d));
                ASSERT_EQ(next->m_bTunnel, CPathCellBuffer::Tunnel(leg->GetCells()->m_pCells[k]));
            }
            if (!last)
            {
                ASSERT_EQ(atom->m_iX, leg->m_end.x);
                ASSERT_EQ(atom->m_iY, leg->m_end.y);
            }
        }
        ASSERT_NE(atom, nullptr);
        ASSERT_TRUE(atom->IsEndPiece());
        ASSERT_EQ(atom->m_pNext, nullptr);

        CPathCellBuffer cells;
        ASSERT_EQ(route.WriteToBuffer(cells), 0);
        ASSERT_EQ((size_t)cells.m_iCount + 1, owned.size());
    }
};

TEST_F(GhostRoute, CitiesOfTwoCountriesMayCrossTheirBorder)
{
    loadMap({"....|.....", "....|.....", "....|.....", "....|....."});
    city_test::CityText east = simpleCity("EEE", 7, 1);
    city_test::CityText same = simpleCity("SSS", 1, 1);
    city_test::CityText other = simpleCity("OOO", 1, 2);
    other.country = "CAN";
    placeCities({east, same, other});

    CGhostSegment route;
    EXPECT_EQ(route.BuildBetweenCities(GetGame().GetCityIdByName("SSS"), GetGame().GetCityIdByName("EEE"), 0), 50);
    EXPECT_EQ(route.m_bCrossBorders, 0);
    EXPECT_TRUE(route.IsEmpty());
    EXPECT_EQ(route.GetLength(), 0);

    ASSERT_EQ(route.BuildBetweenCities(GetGame().GetCityIdByName("OOO"), GetGame().GetCityIdByName("EEE"), 0), 0);
    EXPECT_EQ(route.m_bCrossBorders, 1);
    TrackCostTotals totals;
    route.GetTotals(totals);
    EXPECT_EQ(totals.crossingFees, GetGame().GetEngineOptions().nTrackCrossingCost_IntlBorder);
    checkRoute(route);

    // Not a city at one end.
    EXPECT_EQ(route.BuildBetweenPoints(1, 2, 3, 3, 0), 50);
    EXPECT_EQ(route.BuildBetweenCities(-1, 0, 0), 50);
}

TEST_F(GhostRoute, LengthBuildDaysAndTravelTimeOfTheChain)
{
    placeCities({simpleCity("AAA", 1, 5), simpleCity("BBB", 6, 5)});
    CGhostSegment route;
    ASSERT_EQ(route.BuildBetweenPoints(1, 5, 6, 5, 0), 0);
    checkRoute(route);
    EXPECT_EQ(route.m_start.x, 1);
    EXPECT_EQ(route.m_end.x, 6);
    // Two end pieces of five miles and four straight atoms of ten.
    EXPECT_EQ(route.GetLength(), 50);
    // 2 x 50 + 4 x 100 work units at 10 units a day, in hundredths, six to a day.
    EXPECT_EQ(route.GetBuildDays(), 500 * 100 / 10 / 6);
    // The fixture's only locomotive, 25 mph with passengers and 30 with freight on flat ground:
    // 500 tenths of miles, (20 + 16) / 2.
    EXPECT_EQ(route.GetTravelTime(), 18);
    TrackCostTotals totals;
    route.GetTotals(totals);
    EXPECT_EQ(totals.totalToPay, 5 * kStraightTotal);

    // A route whose planning failed has no length.
    route.m_bBuilt = 0;
    EXPECT_EQ(route.GetLength(), 0);
    route.Reset();
    EXPECT_TRUE(route.IsEmpty());
    EXPECT_EQ(route.m_iPlayer, kGhostNoPlayer);
    EXPECT_EQ(route.GetTravelTime(), 0);
    EXPECT_EQ(route.GetBuildDays(), 0);
}

// The thread's processor time in microseconds, which other work on the machine disturbs less.
double threadMicros()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return (double)t.tv_sec * 1e6 + (double)t.tv_nsec / 1e3;
}

TEST_F(GhostRoute, AShortRouteCostsNoMoreOnTheLargestMap)
{
    // The median time of planning a four-tile route on a fresh route object and dropping it.
    auto shortRoute = [&](int width, int height)
    {
        loadPlainMap(width, height);
        placeCities({simpleCity("AAA", 1, 1), simpleCity("BBB", 5, 1)});
        {
            CGhostSegment first; // the search's table is sized for the map once
            EXPECT_EQ(first.BuildBetweenPoints(1, 1, 5, 1, 0), 0);
        }
        std::vector<double> samples;
        for (int sample = 0; sample < 9; ++sample)
        {
            const double start = threadMicros();
            for (int i = 0; i < 10; ++i)
            {
                CGhostSegment route;
                EXPECT_EQ(route.BuildBetweenPoints(1, 1, 5, 1, 0), 0);
                EXPECT_NE(route.GetPlannedAtoms(3, 1), nullptr);
                EXPECT_EQ(route.GetPlannedAtoms(3, 2), nullptr);
            }
            samples.push_back((threadMicros() - start) / 10);
        }
        std::sort(samples.begin(), samples.end());
        return samples[samples.size() / 2];
    };
    const double small = shortRoute(20, 10);
    const double large = shortRoute(kMaxMapDimension, kMaxMapDimension);
    EXPECT_LT(large, 3 * small + 100)
        << "microseconds a route: " << small << " on 20 x 10, " << large << " on the largest map";
}

TEST_F(GhostRoute, KeyframeAnswersAndEdits)
{
    loadMap({"....................",
             "....................",
             "....................",
             "....................",
             "....................",
             "..........~~~.......",
             "..........~.~.......",
             "..........~~~......."});
    placeCities({simpleCity("AAA", 1, 2), simpleCity("BBB", 18, 2), simpleCity("CCC", 8, 6)});
    CGhostSegment route;
    ASSERT_EQ(route.BuildBetweenPoints(1, 2, 18, 2, 0), 0);
    EXPECT_EQ(route.CheckKeyframeAt(1, 2), 62);
    EXPECT_EQ(route.CheckKeyframeAt(18, 2), 62);
    EXPECT_EQ(route.CheckKeyframeAt(9, 2), 64);
    EXPECT_EQ(route.CheckKeyframeAt(9, 7), 60);
    EXPECT_EQ(route.SelectKeyframe(9, 2, false), 64);
    EXPECT_EQ(route.SelectKeyframe(9, 7, true), 60);
    EXPECT_EQ(route.Move(9, 3, false), 2);
    EXPECT_EQ(route.DeleteSelectedKeyframe(), 2);
    EXPECT_EQ(route.DeselectKeyframe(), 2);

    // A keyframe in the middle, moved off the straight line.
    ASSERT_EQ(route.SelectKeyframe(9, 2, true), 0);
    EXPECT_EQ(route.GetLegCount(), 2);
    EXPECT_EQ(route.m_iSelectedKeyframe, 1);
    EXPECT_EQ(route.CheckKeyframeAt(9, 2), 0);
    checkRoute(route);
    EXPECT_EQ(route.Move(9, 2, false), 63);
    ASSERT_EQ(route.Move(9, 0, false), 0);
    checkRoute(route);
    EXPECT_EQ(route.GetLeg(1)->m_start.x, 9);
    EXPECT_EQ(route.GetLeg(1)->m_start.y, 0);
    EXPECT_EQ(route.SelectKeyframe(9, 0, false), 0);

    // Where a keyframe may not stand.
    EXPECT_EQ(route.Move(1, 2, false), 3);  // the route's start
    EXPECT_EQ(route.Move(18, 2, false), 3); // its end
    EXPECT_EQ(route.Move(11, 5, false), 3); // ocean
    EXPECT_EQ(route.Move(8, 6, false), 3);  // a city
    EXPECT_FALSE(route.CanPlaceKeyframe({40, 2}));
    EXPECT_TRUE(route.CanPlaceKeyframe({9, 4}));

    // The island in the lake cannot be reached: the chain stays joined and the length is 0. The
    // leg that found no path has no cells, so the route cannot be packed for a build.
    EXPECT_EQ(route.Move(11, 6, false), 50);
    EXPECT_EQ(route.m_bBuilt, 0);
    EXPECT_EQ(route.GetLength(), 0);
    checkRoute(route);
    {
        CPathCellBuffer stale;
        EXPECT_EQ(route.WriteToBuffer(stale), 4);
    }
    ASSERT_EQ(route.Move(9, 1, false), 0);
    EXPECT_EQ(route.m_bBuilt, 1);
    checkRoute(route);

    // A second keyframe and the cells of three legs in order.
    const CTrackAtom* onSecondLeg = route.GetLeg(1)->m_pFirstAtom->m_pNext->m_pNext;
    const int x2 = onSecondLeg->m_iX, y2 = onSecondLeg->m_iY;
    ASSERT_EQ(route.SelectKeyframe(x2, y2, true), 0);
    ASSERT_EQ(route.Move(14, 5, false), 0);
    EXPECT_EQ(route.GetLegCount(), 3);
    checkRoute(route);
    EXPECT_EQ(route.Move(9, 1, false), 3); // onto the keyframe before
    CPathCellBuffer cells;
    ASSERT_EQ(route.WriteToBuffer(cells), 0);
    int expected = 0;
    for (int i = 0; i < 3; ++i)
        expected += route.GetLeg(i)->GetCells()->m_iCount;
    ASSERT_EQ(cells.m_iCount, expected);
    int x = route.GetFirstAtom()->m_iX, y = route.GetFirstAtom()->m_iY;
    for (int i = 0; i < cells.m_iCount; ++i)
        GetNeighbourCell(x, y, x, y, CPathCellBuffer::Direction(cells.m_pCells[i]));
    EXPECT_EQ(x, 18);
    EXPECT_EQ(y, 2);
    TrackCostTotals totals, sum;
    route.GetTotals(totals);
    for (int i = 0; i < 3; ++i)
        sum.Add(route.GetLeg(i)->m_totals);
    EXPECT_EQ(totals.totalToPay, sum.totalToPay);

    // Removing the keyframe joins its two legs again.
    EXPECT_EQ(route.SelectKeyframe(14, 5, false), 0);
    EXPECT_EQ(route.m_iSelectedKeyframe, 2);
    ASSERT_EQ(route.DeleteSelectedKeyframe(), 0);
    EXPECT_EQ(route.GetLegCount(), 2);
    EXPECT_EQ(route.m_iSelectedKeyframe, -1);
    checkRoute(route);
    EXPECT_EQ(route.SetLegOption(1), 2);
}

TEST_F(GhostRoute, TenLegsAtMostAndTunnelKeyframesOnTheHighMountains)
{
    loadMap({"....................", "........MMMM........", "....................", "...................."});
    terrain[TERRAIN_TYPE_MOUNTAIN_3].iCostToBuyROWPerTile = 5000;
    GetGame().GetEngineOptions().tunnelData[2] = TunnelDataRow{1800, 300, 100, TERRAIN_RUN_TYPE_MOUNTAIN_1};
    placeCities({simpleCity("AAA", 1, 3), simpleCity("BBB", 18, 3)});
    CGhostSegment route;
    ASSERT_EQ(route.SetPreferences(1, 0, true, true, false), 0);
    ASSERT_EQ(route.BuildBetweenPoints(1, 3, 18, 3, 0), 0);

    ASSERT_EQ(route.SelectKeyframe(9, 3, true), 0);
    ASSERT_EQ(route.Move(9, 1, false), 0);
    checkRoute(route);
    EXPECT_TRUE(route.IsTunnelAt({9, 1}));
    EXPECT_TRUE(route.GetLeg(1)->m_pFirstAtom->IsTunnel());
    EXPECT_EQ(route.GetLeg(1)->m_cOption, 1);
    EXPECT_FALSE(route.IsTunnelAt({2, 3}));

    // Split the legs until the tenth slot is taken.
    std::mt19937 random(7);
    for (int tries = 0; tries < 500 && route.GetLegCount() < kGhostMaxLegs; ++tries)
    {
        const int leg = (int)(random() % route.GetLegCount());
        const CTrackPath* path = route.GetLeg(leg);
        if (path->m_iAtomCount < 3) continue;
        const CTrackAtom* inside = path->m_pFirstAtom->m_pNext;
        ASSERT_EQ(route.SelectKeyframe(inside->m_iX, inside->m_iY, true), 0);
        checkRoute(route);
    }
    ASSERT_EQ(route.GetLegCount(), kGhostMaxLegs);
    const CTrackAtom* inside = route.GetLeg(0)->m_pFirstAtom;
    while (inside && route.CheckKeyframeAt(inside->m_iX, inside->m_iY) != 64)
        inside = inside->m_pNext;
    ASSERT_NE(inside, nullptr);
    EXPECT_EQ(route.SelectKeyframe(inside->m_iX, inside->m_iY, true), 61);
    EXPECT_EQ(route.GetLegCount(), kGhostMaxLegs);
}

TEST_F(GhostRoute, RandomEditsKeepTheRouteWhole)
{
    loadMap({"......................",
             "......................",
             "........hhh...........",
             "......................",
             "..........~~~.........",
             "..........~.~....mm...",
             "..........~~~....mm...",
             "......................",
             "......................"});
    GetGame().GetEngineOptions().tunnelData[0] = TunnelDataRow{1800, 200, 100, TERRAIN_RUN_TYPE_HILLS_1};
    placeCities({simpleCity("AAA", 1, 4), simpleCity("BBB", 20, 4), simpleCity("CCC", 6, 7)});
    CGhostSegment route;
    ASSERT_EQ(route.BuildBetweenPoints(1, 4, 20, 4, 0), 0);
    checkRoute(route);

    std::mt19937 random(20240611u);
    std::map<int, int> results;
    for (int step = 0; step < 600; ++step)
    {
        SCOPED_TRACE(step);
        const int op = (int)(random() % 10);
        // Points of the route (its legs' ends and atoms) most of the time, anywhere otherwise.
        int x = (int)(random() % 22), y = (int)(random() % 9);
        if (random() % 3 != 0)
        {
            std::vector<H_CPoint> points;
            for (int i = 0; i < route.GetLegCount(); ++i)
            {
                const CTrackPath* leg = route.GetLeg(i);
                points.push_back(leg->m_start);
                const CTrackAtom* a = leg->m_pFirstAtom;
                for (int k = 0; k < leg->m_iAtomCount && a; ++k, a = a->m_pNext)
                    points.push_back({a->m_iX, a->m_iY});
            }
            const H_CPoint p = points[random() % points.size()];
            x = p.x;
            y = p.y;
        }
        int result = 0;
        switch (op)
        {
        case 0:
        case 1:
            result = route.SelectKeyframe(x, y, true);
            break;
        case 2:
            result = route.SelectKeyframe(x, y, false);
            break;
        case 3:
        case 4:
            result = route.Move(x, y, random() % 4 == 0);
            break;
        case 5:
            // Now and then the island in the lake, which no path reaches.
            result = random() % 4 == 0 ? route.Move(11, 5, false) : route.Move(x, y, false);
            break;
        case 6:
            result = route.DeleteSelectedKeyframe();
            break;
        case 7:
            result = route.DeselectKeyframe();
            break;
        case 8:
            result = route.SetLegOption((uint8_t)(random() % 2));
            break;
        case 9:
            result = route.SetPreferences((int)(random() % 2), (int)(random() % 2), random() % 2 == 0, true,
                                          random() % 3 == 0);
            break;
        }
        ++results[op * 1000 + result];
        checkRoute(route);
        if (HasFatalFailure()) return;
    }
    // The sequence reached the edits that matter.
    EXPECT_GT(results[0] + results[1000], 10);  // keyframes made or selected
    EXPECT_GT(results[3000] + results[4000] + results[5000], 20); // moves that succeeded
    EXPECT_GT(results[5050], 0);                                   // moves that found no path
    EXPECT_GT(results[6000], 0);                  // keyframes removed
}

} // namespace
