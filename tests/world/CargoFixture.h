// The cargo tests' world: the track tests' grass map at ten miles a square with four cities in a
// row, AAA (1, 2), BBB (2, 2), CCC (4, 2) and DDD (7, 2), so the legs AAA-BBB, BBB-CCC and CCC-DDD
// are 10, 20 and 30 miles; three companies; the cargo figures of the default main ini; the year
// 1850. Every test starts with the cargo counters at 0 and must leave both cargo arenas empty.
#pragma once

#include "engine/GameOptions.h"
#include "tests/world/TrackFixture.h"
#include "world/Cargo.h"
#include "world/CargoGenerator.h"
#include "world/CargoQueue.h"
#include "world/City.h"

#include <gtest/gtest.h>

#include <memory>

namespace cargo_test
{

class CargoGame : public track_test::TrackGame
{
protected:
    void SetUp() override
    {
        TrackGame::SetUp();
        using city_test::simpleCity;
        readCities(city_test::cityFile({simpleCity("AAA", 1, 2), simpleCity("BBB", 2, 2),
                                        simpleCity("CCC", 4, 2), simpleCity("DDD", 7, 2)}));
        a = city("AAA")->GetId();
        b = city("BBB")->GetId();
        c = city("CCC")->GetId();
        d = city("DDD")->GetId();
        CEngineOptions& options = GetGame().GetEngineOptions();
        const int32_t base[2] = {12, 10}, perDist[2] = {30, 24}, late[2] = {50, 75};
        for (int k = 0; k < 2; ++k)
        {
            options.nCargoValueBase[k] = base[k];
            options.nCargoValuePerDist[k] = perDist[k];
            options.nCargoLateValuePercentage[k] = late[k];
        }
        m_savedTariff = GetGame().m_iTariffModifier;
        GetGame().m_iTariffModifier = 100;
        m_savedDifficulty = GetGame().GetGameOptions().Difficulty;
        GetGame().GetGameOptions().Difficulty = 2;
        ann = addPlayer("Ann");
        bob = addPlayer("Bob");
        cy = addPlayer("Cy");
        ASSERT_TRUE(ann && bob && cy);
        now = CCargo::Now();
        CCargo::ResetCounters();
        drainQueues();
    }
    void TearDown() override
    {
        GetGame().m_iTariffModifier = m_savedTariff;
        GetGame().GetGameOptions().Difficulty = m_savedDifficulty;
        TrackGame::TearDown();
        // Whatever a test made went back to its arena with the cities and segments.
        EXPECT_EQ(CCargo::GetHeapStats(false).blocks, 0u);
        EXPECT_EQ(CCargo::GetHeapStats(true).blocks, 0u);
        EXPECT_EQ(CCargo::GetCounters().live, 0);
    }

    // A cargo made origin time quarter ticks ago (0: now).
    CCargo* cargo(int from, int to, int cars, int cargoClass = 1, int expiration = 400, int age = 0,
                  int generator = 0)
    {
        CCargo* made = new CCargo((uint16_t)to, (uint16_t)from, (int16_t)cars, cargoClass,
                                  (int16_t)expiration, generator);
        EXPECT_NE(made, nullptr);
        if (made) made->m_tOriginTime = now - age;
        return made;
    }

    // A generator of the class from one city to another, appended to the origin's list.
    static CCargoGenerator* generator(int from, int to, int cargoClass)
    {
        auto* g = new CCargoGenerator;
        g->m_iOrigin = (int16_t)from;
        g->m_iDestination = (int16_t)to;
        g->m_iClass = (int16_t)cargoClass;
        g->m_iDistance = (int16_t)GetCityDistance(from, to);
        EXPECT_TRUE(GetGame().GetCity(from)->AppendCargoGenerator(g));
        return g;
    }

    static int64_t stat(int cityId, int category)
    {
        return GetGame().GetCity(cityId)->GetStatisticsLedger().GetValue(0, category);
    }

    // Moves game time on by ticks; cargo time moves four times as fast.
    void advance(int ticks)
    {
        GetGame().m_iGameTime += (uint32_t)ticks;
        now = CCargo::Now();
    }

    int a = -1, b = -1, c = -1, d = -1;
    CPlayer* ann = nullptr;
    CPlayer* bob = nullptr;
    CPlayer* cy = nullptr;
    int32_t now = 0;

private:
    int16_t m_savedTariff = 100;
    int32_t m_savedDifficulty = 2;
};

} // namespace cargo_test
