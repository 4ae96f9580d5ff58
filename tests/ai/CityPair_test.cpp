// The computer opponents' city pairs: their order of ids, the monthly evaluation from the cities'
// cargo generators and ledgers with the ranks it gives, a missing city, the two orders, and the
// world state's pairs made from the cargo links, found in either order and never made twice.
#include "ai/CityPair.h"

#include "tests/ai/WorldStateFixture.h"
#include "world/CargoGenerator.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using city_test::simpleCity;
using namespace worldstate_test;

namespace
{

TEST(CityPair, TheSmallerIdComesFirstAndNothingIsEvaluated)
{
    const CCityPair pair(7, 3);
    EXPECT_EQ(pair.m_iFirstCity, 3);
    EXPECT_EQ(pair.m_iSecondCity, 7);
    EXPECT_EQ(pair.m_iLastEvaluation, 0);
    EXPECT_EQ(pair.m_iCargoTotal, 0);
    for (int p = 0; p < kMaxPlayers; ++p)
    {
        EXPECT_EQ(pair.m_aiRank[p], -1);
        EXPECT_EQ(pair.m_abMark[p], 0);
    }
    const CCityPair none(0xFFFF, 4);
    EXPECT_EQ((uint16_t)none.m_iFirstCity, 0xFFFF);
    EXPECT_EQ((uint16_t)none.m_iSecondCity, 0xFFFF);

    CCityPair marked(1, 2);
    marked.SetMark(2, 9);
    marked.SetMark(kMaxPlayers, 9);
    EXPECT_EQ(marked.m_abMark[2], 9);
    EXPECT_EQ(marked.m_abMark[1], 0);
}

TEST(CityPair, OrdersByCargoAndByCities)
{
    CCityPair big(1, 2), small(0, 5), same(2, 1);
    big.m_iCargoTotal = 50;
    small.m_iCargoTotal = 20;
    EXPECT_EQ(big.compare(&small, kCityPairByCargo), -1);
    EXPECT_EQ(small.compare(&big, kCityPairByCargo), 1);
    EXPECT_EQ(big.compare(&big, kCityPairByCargo), 0);
    EXPECT_EQ(big.compare(&small, kCityPairByCities), 1);
    EXPECT_EQ(small.compare(&big, kCityPairByCities), -1);
    EXPECT_EQ(big.compare(&same, kCityPairByCities), 0);
    CCityPair later(1, 3);
    EXPECT_EQ(big.compare(&later, kCityPairByCities), -1);
    EXPECT_EQ(big.compare(&small, 2), 0);
    EXPECT_EQ(big.compare(nullptr, kCityPairByCargo), 0);
}

class CityPairs : public WorldStateGame
{
protected:
    // Eight cities C0 .. C7 in a row, two squares apart; C0 to C3 in the east, the rest in the west.
    void eightCities()
    {
        loadPlainMap(20, 6);
        std::vector<city_test::CityText> list;
        for (int n = 0; n < 8; ++n)
        {
            list.push_back(simpleCity("C" + std::to_string(n), 2 + 2 * n, 2));
            if (n >= 4) list.back().region = "West";
        }
        placeCities(list);
    }
    static CCargoGenerator* generator(int from, int to, int amount, int cargoClass)
    {
        return GetGame().GetCity(from)->AddCargoGenerator(to, amount, cargoClass, nullptr);
    }
};

// City 3 sends 12 cars of class 0 to city 7 and city 7 sends 5 of class 1 back; three companies
// carried 40, 40 and 10 of them in the last month.
TEST_F(CityPairs, TheMonthlyEvaluationSumsTheCargoAndRanksTheCarriers)
{
    eightCities();
    for (const char* name : {"Ann", "Bob", "Cy"})
        ASSERT_NE(addPlayer(name), nullptr);
    CCargoGenerator* out = generator(3, 7, 12, 0);
    CCargoGenerator* back = generator(7, 3, 5, 1);
    ASSERT_TRUE(out && back);
    ASSERT_NE(generator(3, 6, 30, 0), nullptr); // elsewhere
    // Month 0 is the last one once month 1 has begun.
    out->GetLedger().AddEntry(0, 30, 10);
    out->GetLedger().AddEntry(2, 4, 10);
    back->GetLedger().AddEntry(0, 10, 10);
    out->GetLedger().AddEntry(3, 40, 10);
    out->GetLedger().AddEntry(6, 10, 10);
    out->GetLedger().AddEntry(0, 500, 130); // this month: not counted
    back->GetLedger().StartPeriod(130);

    CCityPair pair(7, 3);
    GetGame().m_iGameTime = 119;
    pair.doit();
    EXPECT_EQ(pair.m_aiRank[0], -1);
    EXPECT_EQ(pair.m_iLastEvaluation, 0);

    GetGame().m_iGameTime = 130;
    pair.doit();
    EXPECT_EQ(pair.m_iLastEvaluation, 130);
    EXPECT_EQ(pair.m_iCargoTotal, 17);
    EXPECT_EQ(pair.m_aiFirstTraffic[0], 40);
    EXPECT_EQ(pair.m_aiFirstTraffic[1], 40);
    EXPECT_EQ(pair.m_aiFirstTraffic[2], 10);
    EXPECT_EQ(pair.m_aiSecondTraffic[0], 4);
    EXPECT_EQ(pair.m_aiRank[0], 0);
    EXPECT_EQ(pair.m_aiRank[1], 0);
    EXPECT_EQ(pair.m_aiRank[2], 2);
    for (int p = 3; p < kMaxPlayers; ++p)
        EXPECT_EQ(pair.m_aiRank[p], -1);
    // No routing tables yet: no route for anyone.
    EXPECT_EQ(pair.m_aiRouteCost[0], -1);

    // Within the month nothing changes; a month later it is evaluated again.
    ASSERT_NE(generator(3, 7, 20, 1), nullptr);
    GetGame().m_iGameTime = 249;
    pair.doit();
    EXPECT_EQ(pair.m_iCargoTotal, 17);
    GetGame().m_iGameTime = 250;
    pair.doit();
    EXPECT_EQ(pair.m_iCargoTotal, 37);
    EXPECT_EQ(pair.m_iLastEvaluation, 250);

    // A pair with a city that is not there keeps what it had and tries again.
    CCityPair lost(3, 40);
    lost.m_iCargoTotal = 5;
    lost.doit();
    EXPECT_EQ(lost.m_iCargoTotal, 5);
    EXPECT_EQ(lost.m_iLastEvaluation, 0);
    EXPECT_EQ(lost.m_aiRank[0], -1);
}

// The view's pairs come from the cities' cargo links, once per pair whatever the direction, in the
// lists of both regions when the cities lie in two.
TEST_F(CityPairs, TheViewMakesOnePairForEachCargoLink)
{
    eightCities();
    ASSERT_NE(generator(1, 2, 10, 0), nullptr);
    ASSERT_NE(generator(2, 1, 10, 1), nullptr);
    ASSERT_NE(generator(3, 6, 10, 1), nullptr);
    ASSERT_NE(generator(6, 7, 10, 0), nullptr);
    drainQueues();

    view.Initialize(nullptr);
    EXPECT_EQ(view.m_CityPairs.getCount(), 3);
    CCityPair* east = view.FindCityPair(2, 1);
    CCityPair* across = view.FindCityPair(6, 3);
    CCityPair* west = view.FindCityPair(6, 7);
    ASSERT_TRUE(east && across && west);
    EXPECT_EQ(east, view.FindCityPair(1, 2));
    EXPECT_EQ(view.FindCityPair(1, 3), nullptr);
    CRegionState* eastern = view.GetRegion(0);
    CRegionState* western = view.GetRegion(1);
    ASSERT_EQ(eastern->m_Cargo.getUsedSize(), 2);
    EXPECT_EQ(eastern->m_Cargo.get(0), east);
    EXPECT_EQ(eastern->m_Cargo.get(1), across);
    ASSERT_EQ(western->m_Cargo.getUsedSize(), 2);
    EXPECT_EQ(western->m_Cargo.get(0), across);
    EXPECT_EQ(western->m_Cargo.get(1), west);

    // Added again, in either order: the same pair, to be evaluated on its next pass.
    east->m_iLastEvaluation = 500;
    EXPECT_EQ(view.AddCityPair(1, 2), east);
    EXPECT_EQ(east->m_iLastEvaluation, 0);
    EXPECT_EQ(view.AddCityPair(2, 1), east);
    EXPECT_EQ(view.m_CityPairs.getCount(), 3);
    EXPECT_EQ(eastern->m_Cargo.getUsedSize(), 2);
    CCityPair* fresh = view.AddCityPair(5, 0);
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fresh->m_iFirstCity, 0);
    EXPECT_EQ(view.m_CityPairs.getCount(), 4);
    EXPECT_EQ(eastern->m_Cargo.getUsedSize(), 3);
    EXPECT_EQ(western->m_Cargo.getUsedSize(), 3);

    view.Clear();
    EXPECT_EQ(view.m_CityPairs.getCount(), 0);
    EXPECT_EQ(view.FindCityPair(1, 2), nullptr);
}

} // namespace
