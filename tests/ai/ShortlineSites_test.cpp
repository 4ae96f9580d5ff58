// The initial shortline sites of a region, found in the view built from a small map: the ten best
// pairs by cargo per mile with the last of the lowest replaced, a region without a record or with
// headquarters only, and the pairs passed over for a headquarters or a city on the way that has
// room for another company.
#include "tests/ai/WorldStateFixture.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

using city_test::simpleCity;
using namespace worldstate_test;

namespace
{

class ShortlineSites : public WorldStateGame
{
protected:
    // The pairs written, by city key.
    std::vector<std::pair<std::string, std::string>> find(int region, int* count = nullptr)
    {
        for (int i = 0; i < 10; ++i)
            first[i] = second[i] = kUntouched;
        const int n = FindInitialShortlineSites(first, second, region, view);
        if (count) *count = n;
        std::vector<std::pair<std::string, std::string>> out;
        for (int i = 0; i < n; ++i)
            out.emplace_back(GetGame().GetCity(first[i])->GetAbbreviation(),
                             GetGame().GetCity(second[i])->GetAbbreviation());
        return out;
    }
    bool untouched() const
    {
        for (int i = 0; i < 10; ++i)
            if (first[i] != kUntouched || second[i] != kUntouched) return false;
        return true;
    }

    static constexpr uint16_t kUntouched = 0xABCD;
    uint16_t first[10] = {}, second[10] = {};
};

// Twelve pairs Pn (2 + 2n, 2) to Qn three squares south, each pair only the other's neighbour; Pn
// sends amounts[n] cars to Qn. Two cities of the western region are both headquarters.
TEST_F(ShortlineSites, TheTenBestPairsWithTheLastOfTheLowestReplaced)
{
    loadPlainMap(28, 10);
    std::vector<city_test::CityText> list;
    for (int n = 0; n < 12; ++n)
        list.push_back(simpleCity("P" + std::to_string(n), 2 + 2 * n, 2));
    for (int n = 0; n < 12; ++n)
        list.push_back(simpleCity("Q" + std::to_string(n), 2 + 2 * n, 5));
    for (int x : {2, 5})
    {
        city_test::CityText w = simpleCity(x == 2 ? "W0" : "W1", x, 8);
        w.region = "West";
        list.push_back(w);
    }
    placeCities(list);
    cities().ComputeTrackCapacities();
    const int amounts[12] = {50, 10, 70, 10, 90, 90, 90, 90, 90, 90, 40, 10};
    for (int n = 0; n < 12; ++n)
    {
        const std::string p = "P" + std::to_string(n), q = "Q" + std::to_string(n);
        setNeighbours(p.c_str(), {q.c_str()});
        setNeighbours(q.c_str(), {p.c_str()});
        cargo(p.c_str(), q.c_str(), amounts[n]);
    }
    setNeighbours("W0", {"W1"});
    setNeighbours("W1", {"W0"});
    cargo("W0", "W1", 90);
    cargo("W1", "W0", 90);
    ASSERT_EQ(city("P0")->CountDestinationsOfClass(id("Q0"), -1), 50);
    ASSERT_EQ(city("P0")->CountDestinationsOfClass(id("Q0"), 0), 0);
    ASSERT_NE(addShortline(), nullptr);
    CPlayer* ann = addPlayer("Ann");
    city("W0")->SetHQ(ann->GetPlayerId(), true);
    city("W1")->SetHQ(ann->GetPlayerId(), true);
    drainQueues();

    view.Initialize(nullptr);
    int count = 0;
    // P10 (40) takes the place of P3, the later of the two lowest; P11 (10) ties the lowest and
    // stays out.
    EXPECT_EQ(find(0, &count), (std::vector<std::pair<std::string, std::string>>{{"P0", "Q0"},
                                                                                 {"P1", "Q1"},
                                                                                 {"P2", "Q2"},
                                                                                 {"P10", "Q10"},
                                                                                 {"P4", "Q4"},
                                                                                 {"P5", "Q5"},
                                                                                 {"P6", "Q6"},
                                                                                 {"P7", "Q7"},
                                                                                 {"P8", "Q8"},
                                                                                 {"P9", "Q9"}}));
    EXPECT_EQ(count, 10);

    // Only headquarters, and a region the view has no record of: nothing is written.
    find(1, &count);
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(untouched());
    find(2, &count);
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(untouched());
    find(-1, &count);
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(untouched());

    // The game's own view, before the opponents have built it, knows no region.
    EXPECT_EQ(FindInitialShortlineSites(first, second, 0), 0);
}

struct PassOverCase
{
    const char* name;
    std::function<void(ShortlineSites&)> arrange;
    std::vector<std::pair<std::string, std::string>> expected;
};

void PrintTo(const PassOverCase& c, std::ostream* out)
{
    *out << c.name;
}

class ShortlinePassOver : public ShortlineSites, public ::testing::WithParamInterface<PassOverCase>
{
public:
    CPlayer* ann = nullptr;
    CPlayer* bob = nullptr;
};

// CCC (2,2) and BBB (6,2) with VVV (4,3) on the way between them; HHH (2,5) is Ann's
// headquarters. CCC sends cargo to all three.
TEST_P(ShortlinePassOver, HeadquartersAndCitiesOnTheWayWithRoomArePassedOver)
{
    const PassOverCase& c = GetParam();
    loadPlainMap(14, 10);
    placeCities(
        {simpleCity("CCC", 2, 2), simpleCity("VVV", 4, 3), simpleCity("BBB", 6, 2), simpleCity("HHH", 2, 5)});
    cities().ComputeTrackCapacities();
    setNeighbours("CCC", {"VVV", "BBB", "HHH"});
    setNeighbours("VVV", {"CCC", "BBB"});
    setNeighbours("BBB", {"CCC", "VVV"});
    setNeighbours("HHH", {"CCC"});
    cargo("CCC", "VVV", 30);
    cargo("CCC", "BBB", 60);
    cargo("CCC", "HHH", 90);
    ASSERT_NE(addShortline(), nullptr);
    ann = addPlayer("Ann");
    bob = addPlayer("Bob");
    city("HHH")->SetHQ(ann->GetPlayerId(), true);
    c.arrange(*this);
    drainQueues();

    view.Initialize(nullptr);
    ASSERT_EQ(via("CCC", "BBB"), "VVV");
    EXPECT_EQ(find(0), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, ShortlinePassOver,
    ::testing::Values(PassOverCase{"ViaWithRoom", [](ShortlineSites&) {}, {{"CCC", "VVV"}}},
                      // Bob's headquarters fill the only place at VVV: the way through it is closed.
                      PassOverCase{"ViaWithoutRoom",
                                   [](ShortlineSites& fixture)
                                   {
                                       CCity* v = GetGame().FindCityByName("VVV");
                                       v->SetAccessLevel(1);
                                       v->SetHQ(static_cast<ShortlinePassOver&>(fixture).bob->GetPlayerId(),
                                                true);
                                   },
                                   {{"CCC", "BBB"}}},
                      PassOverCase{"FromAHeadquarters",
                                   [](ShortlineSites& fixture)
                                   {
                                       GetGame().FindCityByName("CCC")->SetHQ(
                                           static_cast<ShortlinePassOver&>(fixture).bob->GetPlayerId(), true);
                                   },
                                   {}}),
    [](const ::testing::TestParamInfo<PassOverCase>& param) { return std::string(param.param.name); });

} // namespace
