// Fixtures for the routing tests: the track game with five cities on its small map - four in a row
// two squares apart and one below the second - companies, and helpers that lay prebuilt segments
// between cities and give them trains with fixed crossing times. Routing tables and the cargo
// stream are put back afterwards.
#pragma once

#include "tests/world/TrackFixture.h"
#include "world/RouteSearch.h"
#include "world/RouteTable.h"

#include <gtest/gtest.h>

#include <vector>

namespace route_test
{

// City ids in file order.
enum : int
{
    A = 0, // (2, 2)
    B = 1, // (4, 2)
    C = 2, // (6, 2)
    D = 3, // (8, 2)
    E = 4, // (4, 4)
};

class RouteGame : public track_test::TrackGame
{
protected:
    void SetUp() override
    {
        TrackGame::SetUp();
        using city_test::simpleCity;
        readCities(
            city_test::cityFile({simpleCity("AAA", 2, 2), simpleCity("BBB", 4, 2), simpleCity("CCC", 6, 2),
                                 simpleCity("DDD", 8, 2), simpleCity("EEE", 4, 4)}));
        m_savedCargoState = GetGame().GetCargoRandom().getState();
        drainQueues();
    }
    void TearDown() override
    {
        GetGame().GetRouteTable().Free();
        GetGame().GetCargoRandom().Seed(m_savedCargoState);
        GetGame().GetCargoRandom().setLogAll(false);
        SetRouteWorld(nullptr);
        TrackGame::TearDown();
    }

    static CRouteTable& routes() { return GetGame().GetRouteTable(); }

    // A finished segment of the owner along the cells from the city's tile.
    static CTrackSegment* link(int owner, int fromCity, const std::vector<uint16_t>& cells)
    {
        const CCity* from = GetGame().GetCity(fromCity);
        CTrackSegment* segment = lay(owner, from->GetTileX(0), from->GetTileY(0), cells, kSegmentPrebuilt);
        EXPECT_NE(segment, nullptr);
        return segment;
    }
    // Trains of the class whose crossing takes transit + delay quarter ticks.
    static void serve(CTrackSegment* segment, int cargoClass, int32_t transit, int32_t delay = 0)
    {
        segment->m_aiLocos[cargoClass] = 1;
        segment->m_aiAverageTransit[cargoClass] = transit;
        segment->m_aiAverageDelay[cargoClass] = delay;
    }
    static void unserve(CTrackSegment* segment, int cargoClass) { segment->m_aiLocos[cargoClass] = 0; }

    // East along the row, two squares per city.
    static std::vector<uint16_t> east(int cities)
    {
        return std::vector<uint16_t>((size_t)cities * 2, track_test::cell(DIRECTION_EAST));
    }

    // Presence by headquarters, which holds whether or not the cities count track presence yet.
    static void presence(int player, std::initializer_list<int> cityIds)
    {
        for (int id : cityIds)
            GetGame().GetCity(id)->SetHQ(player, true);
    }

private:
    uint32_t m_savedCargoState = 0;
};

} // namespace route_test
