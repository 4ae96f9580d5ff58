// The computer opponents' view of the world built from a small map: the neighbour slots with the
// planned routes' days and miles, unreachable neighbours, the cities on the way under the two
// thresholds, the removal of a city that each of two cities finds on the other's way, the
// regions, presence and free room, and the distances asked of the view.
#include "tests/ai/WorldStateFixture.h"

#include "ai/AIChat.h"
#include "ai/CityPair.h"
#include "app/shell/VaspApp.h"
#include "companies/Player.h"
#include "engine/GameInterface.h"
#include "lib/RandomGenerator.h"
#include "tests/support/ScopedGameScenario.h"
#include "world/GhostSegment.h"
#include "world/TrackSegment.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>

using city_test::simpleCity;
using namespace worldstate_test;

namespace
{

class WorldState : public WorldStateGame
{
};

// The planner's days and miles for the route between the two cities.
std::pair<int32_t, int32_t> planned(int a, int b)
{
    CGhostSegment route;
    EXPECT_EQ(route.BuildBetweenCities(a, b, -1), 0);
    return {route.GetBuildDays(), route.GetLength()};
}

// AAA and BBB three squares apart list each other; CCC lists BBB, which does not list it back;
// III on an island lists AAA, and AAA lists it after an empty place.
TEST_F(WorldState, NeighbourSlotsHoldTheRoutesBothWaysAndUnreachableOnes)
{
    loadMap({"............", "............", "............", "............", "............", "~~~~~.......",
             "~...~.......", "~...~.......", "~~~~~......."});
    placeCities(
        {simpleCity("AAA", 2, 2), simpleCity("BBB", 5, 2), simpleCity("CCC", 9, 2), simpleCity("III", 2, 7)});
    setNeighbours("AAA", {});
    city("AAA")->SetNeighbour(1, (uint16_t)id("BBB"));
    city("AAA")->SetNeighbour(2, (uint16_t)id("III"));
    setNeighbours("BBB", {"AAA"});
    setNeighbours("CCC", {"BBB"});
    setNeighbours("III", {"AAA"});

    view.Initialize();
    ASSERT_TRUE(view.IsBuilt());
    EXPECT_EQ(view.GetCityState(4), nullptr);
    EXPECT_EQ(view.GetCityState(-1), nullptr);

    CCityState* a = state("AAA");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->m_aSlots[0].m_pNeighbour, nullptr);
    EXPECT_EQ(a->FindNeighbourSlot(state("BBB")), 1);
    EXPECT_EQ(a->FindNeighbourSlot(state("III")), 2);
    EXPECT_EQ(a->FindNeighbourSlot(state("CCC")), -1);
    EXPECT_EQ(a->FindNeighbourSlot(nullptr), -1);

    const auto [abDays, abMiles] = planned(id("BBB"), id("AAA"));
    EXPECT_EQ(abMiles, 30);
    EXPECT_GT(abDays, 0);
    for (const auto& [from, to] : {std::pair{"AAA", "BBB"}, std::pair{"BBB", "AAA"}})
    {
        SCOPED_TRACE(std::string(from) + " to " + to);
        ASSERT_NE(slot(from, to), nullptr);
        EXPECT_EQ(slot(from, to)->m_iBuildDays, abDays);
        EXPECT_EQ(slot(from, to)->m_iRouteLength, 30);
        EXPECT_EQ(view.GetBuildDays(id(from), id(to)), abDays);
        EXPECT_EQ(view.GetRouteLength(id(from), id(to)), 30);
    }
    // CCC's list is not answered, so CCC plans its own slot.
    ASSERT_NE(slot("CCC", "BBB"), nullptr);
    EXPECT_EQ(slot("CCC", "BBB")->m_iRouteLength, 40);
    EXPECT_EQ(slot("CCC", "BBB")->m_iBuildDays, planned(id("CCC"), id("BBB")).first);
    // The island: unreachable both ways, and on nobody's way.
    for (const auto& [from, to] : {std::pair{"AAA", "III"}, std::pair{"III", "AAA"}})
    {
        SCOPED_TRACE(std::string(from) + " to " + to);
        ASSERT_NE(slot(from, to), nullptr);
        EXPECT_EQ(slot(from, to)->m_iBuildDays, kUnreachableRoute);
        EXPECT_EQ(slot(from, to)->m_iRouteLength, kUnreachableRoute);
        EXPECT_EQ(view.GetRouteLength(id(from), id(to)), kUnreachableRoute);
    }
    EXPECT_EQ(via("AAA", "BBB"), "");

    // Not a neighbour: the straight line, and its days on the cheapest terrain.
    EXPECT_EQ(view.GetRouteLength(id("AAA"), id("CCC")), 70);
    EXPECT_EQ(view.GetBuildDays(id("AAA"), id("CCC")), CGameInterface::GetBuildDaysForLength(70));
    EXPECT_EQ(view.GetRouteLength(7, id("AAA")), -1);
    EXPECT_EQ(view.GetBuildDays(7, id("AAA")), -1);

    // Building again starts from nothing.
    view.Initialize();
    EXPECT_EQ(view.m_CityStates.getUsedSize(), 4);
}

struct OnTheWayCase
{
    const char* name;
    int ax, ay;          // the middle city
    bool twoTileEnds;    // CCC and BBB cover two squares each
    float single, multi; // the thresholds
    const char* country; // the middle city's
    bool onTheWay;
};

void PrintTo(const OnTheWayCase& c, std::ostream* out)
{
    *out << c.name;
}

class CitiesOnTheWay : public WorldStateGame, public ::testing::WithParamInterface<OnTheWayCase>
{
};

// CCC (2,2) and BBB (6,2), forty miles apart, with AAA between them, all three neighbours of each
// other.
TEST_P(CitiesOnTheWay, TheMiddleCityIsOnTheWayWhenTheDetourIsShortEnough)
{
    const OnTheWayCase& c = GetParam();
    loadPlainMap(14, 10);
    city_test::CityText C = simpleCity("CCC", 2, 2), A = simpleCity("AAA", c.ax, c.ay),
                        B = simpleCity("BBB", 6, 2);
    if (c.twoTileEnds)
    {
        C.tiles = {2, 2, 2, 1};
        B.tiles = {6, 2, 6, 1};
    }
    A.country = c.country;
    placeCities({C, A, B});
    setNeighbours("CCC", {"AAA", "BBB"});
    setNeighbours("AAA", {"CCC", "BBB"});
    setNeighbours("BBB", {"CCC", "AAA"});
    CEngineOptions& options = GetGame().GetEngineOptions();
    options.m_nOnTheWayThresholdSingleTile = c.single;
    options.m_nOnTheWayThresholdMultiTile = c.multi;

    view.Initialize();
    const CityNeighbourSlot* toB = slot("CCC", "BBB");
    ASSERT_NE(toB, nullptr);
    const float ratio = (float)toB->m_iBuildDays /
                        (float)(slot("CCC", "AAA")->m_iBuildDays + slot("AAA", "BBB")->m_iBuildDays);
    EXPECT_EQ(via("CCC", "BBB"), c.onTheWay ? "AAA" : "") << "ratio " << ratio;
    EXPECT_FLOAT_EQ(toB->m_fViaRatio, c.onTheWay ? ratio : 0.0f);
    // Four squares straight against a square and a diagonal each way: 400 / 482 of the work.
    if (c.ax == 4 && c.ay == 3)
    {
        EXPECT_NEAR(ratio, 0.83, 0.02);
    }
    // The middle city is never on the way to itself, nor the far end on the way to it.
    EXPECT_EQ(via("CCC", "AAA"), "");
}

INSTANTIATE_TEST_SUITE_P(
    Thresholds, CitiesOnTheWay,
    ::testing::Values(OnTheWayCase{"SlightBend", 4, 3, false, 0.70f, 0.99f, "USA", true},
                      OnTheWayCase{"FarOff", 4, 6, false, 0.70f, 0.70f, "USA", false},
                      OnTheWayCase{"SlightBendAboveAHighThreshold", 4, 3, false, 0.99f, 0.70f, "USA", false},
                      OnTheWayCase{"TwoTileEndsTakeTheirOwnThreshold", 4, 3, true, 0.70f, 0.99f, "USA",
                                   false},
                      OnTheWayCase{"TwoTileEndsBelowTheirThreshold", 4, 3, true, 0.99f, 0.70f, "USA", true},
                      OnTheWayCase{"MiddleCityAbroad", 4, 3, false, 0.70f, 0.70f, "CAN", false}),
    [](const ::testing::TestParamInfo<OnTheWayCase>& param) { return std::string(param.param.name); });

// CCC and VVV lie close together, BBB far from both: each finds the other on its way to BBB. The
// first one met, CCC, loses its via; the AI's stream draws once for it.
TEST_F(WorldState, OfTwoCitiesOnEachOthersWayTheFirstLosesItsVia)
{
    loadPlainMap(12, 10);
    placeCities({simpleCity("CCC", 2, 2), simpleCity("VVV", 2, 4), simpleCity("BBB", 6, 3)});
    setNeighbours("CCC", {"VVV", "BBB"});
    setNeighbours("VVV", {"CCC", "BBB"});
    setNeighbours("BBB", {"CCC", "VVV"});
    GetGame().GetEngineOptions().m_nOnTheWayThresholdSingleTile = 0.6f;

    CRandomGenerator& ai = GetGame().GetAIRandom();
    const int draws = ai.getDrawCount();
    log->clear();
    view.Initialize();

    EXPECT_EQ(via("CCC", "BBB"), "");
    EXPECT_EQ(via("VVV", "BBB"), "CCC");
    EXPECT_EQ(ai.getDrawCount(), draws + 1);
    EXPECT_TRUE(
        log->contains("Dup on the way: CCC_city->VVV_city->BBB_city and VVV_city->CCC_city->BBB_city"));
    EXPECT_EQ(log->count("Dup on the way"), 1);

    // The start-up's own view, built on the engine thread, leaves the AI's stream alone.
    CWorldState engineView;
    engineView.Initialize(nullptr);
    EXPECT_EQ(ai.getDrawCount(), draws + 1);
    EXPECT_EQ(engineView.GetCityState(id("CCC"))->m_aSlots[1].m_pVia, nullptr);
}

// Regions named by the scenario with their cities, country and centre; presence, headquarters and
// free room copied from the cities; new track counted and the free room worked out again.
TEST_F(WorldState, RegionsAndPresenceFromTheCities)
{
    loadPlainMap(14, 10);
    city_test::CityText w = simpleCity("WWW", 10, 6);
    w.region = "West";
    w.country = "CAN";
    w.state = "ON";
    placeCities({simpleCity("AAA", 2, 2), simpleCity("BBB", 4, 2), simpleCity("CCC", 7, 5), w});
    ScopedGameScenario scenario("[Regions]\nEast=\"Eastern Lands\" \"E\" 1830 0 1840 5 none 1 none\n");
    ASSERT_EQ(scenario.code(), 0);
    GetGame().GetScenario()->BindToMap();
    CPlayer* ann = addPlayer("Ann");
    CPlayer* bob = addPlayer("Bob");
    ASSERT_TRUE(ann && bob);
    city("AAA")->SetHQ(bob->GetPlayerId(), true);
    city("AAA")->SetAccessLevel(3);
    // Ann's track from BBB to CCC.
    const int east = DIRECTION_EAST, southEast = DIRECTION_SOUTH_EAST;
    ASSERT_NE(lay(ann->GetPlayerId(), 4, 2,
                  {track_test::cell(southEast), track_test::cell(southEast), track_test::cell(southEast)}),
              nullptr);

    view.Initialize();
    ASSERT_EQ(view.m_Regions.getUsedSize(), 2);
    CRegionState* eastern = view.GetRegion(0);
    CRegionState* western = view.GetRegion(1);
    ASSERT_TRUE(eastern && western);
    EXPECT_EQ(view.GetRegion(2), nullptr);
    EXPECT_STREQ(eastern->getName(), "Eastern Lands");
    EXPECT_FALSE(western->hasName());
    ASSERT_EQ(eastern->m_Cities.getCount(), 3);
    EXPECT_EQ(eastern->m_Cities.get(0), state("AAA"));
    EXPECT_EQ(eastern->m_Cities.get(2), state("CCC"));
    EXPECT_EQ(western->m_Cities.get(0), state("WWW"));
    EXPECT_EQ(state("AAA")->m_pRegion, eastern);
    EXPECT_EQ(eastern->m_iCountry, 0);
    EXPECT_EQ(western->m_iCountry, 1);
    EXPECT_EQ(eastern->m_iCentreX, 4); // (2 + 4 + 7) / 3
    EXPECT_EQ(eastern->m_iCentreY, 3); // (2 + 2 + 5) / 3
    EXPECT_EQ(western->m_iCentreX, 10);
    EXPECT_EQ(western->m_iCentreY, 6);

    CCityState* a = state("AAA");
    EXPECT_EQ(a->m_iHQMask, 1u << bob->GetPlayerId());
    EXPECT_EQ(a->m_aiPresence[ann->GetPlayerId()], 0);
    EXPECT_EQ(a->m_iFreeRoom, 2);
    EXPECT_EQ(state("BBB")->m_aiPresence[ann->GetPlayerId()], 1);
    EXPECT_EQ(state("CCC")->m_aiPresence[ann->GetPlayerId()], 1);
    EXPECT_EQ(state("BBB")->m_iHQMask, 0u);

    // Ann's new track from AAA: she is counted there, and one place fewer is free.
    CTrackSegment* s = lay(ann->GetPlayerId(), 2, 2, {track_test::cell(east), track_test::cell(east)});
    ASSERT_NE(s, nullptr);
    a->AddTrack(s->GetId());
    EXPECT_EQ(a->m_aiPresence[ann->GetPlayerId()], 1);
    EXPECT_EQ(a->m_iFreeRoom, 1);
    // An unknown segment changes nothing.
    a->AddTrack(987654);
    EXPECT_EQ(a->m_aiPresence[ann->GetPlayerId()], 1);
}

// The AI's own build reads the default chat lines from the application's chat file; each line is
// said once. The start-up's view reads none.
TEST_F(WorldState, TheAIsBuildReadsTheDefaultChatLines)
{
    loadPlainMap(6, 6);
    placeCities({simpleCity("AAA", 2, 2)});
    const std::string saved = GetApp().GetAppDirectory();
    GetApp().SetAppDirectory(dir.path());
    std::filesystem::create_directories(dir.file("GameData"));
    WriteWholeFile(dir.file("GameData/ai_chat.ini"), "[Default_Chat]\nNewLoco=What an engine!\n"
                                                     "[Baron_Chat]\nNewLoco=Not this one\n");

    EXPECT_EQ(view.PickDefaultChat(AICHAT_NewLoco), nullptr);
    view.Initialize(nullptr);
    EXPECT_EQ(view.PickDefaultChat(AICHAT_NewLoco), nullptr);
    view.Initialize();
    GetApp().SetAppDirectory(saved);
    const char* line = view.PickDefaultChat(AICHAT_NewLoco);
    ASSERT_NE(line, nullptr);
    EXPECT_STREQ(line, "What an engine!");
    EXPECT_EQ(view.PickDefaultChat(AICHAT_NewLoco), nullptr);
    EXPECT_EQ(view.PickDefaultChat(AICHAT_NewSignal), nullptr);
    view.Clear();
    EXPECT_EQ(view.PickDefaultChat(AICHAT_NewLoco), nullptr);
}

// A region's pass counts where each company is present and where it may still build, and puts
// its city pairs with the most cargo first; a region without cities is left as it is.
TEST_F(WorldState, ARegionsPassCountsPresenceAndReachAndSortsItsPairs)
{
    loadPlainMap(10, 6);
    placeCities({simpleCity("AAA", 2, 2), simpleCity("BBB", 4, 2), simpleCity("CCC", 6, 2)});
    cities().ComputeTrackCapacities();
    CPlayer* ann = addPlayer("Ann");
    CPlayer* bob = addPlayer("Bob");
    ASSERT_TRUE(ann && bob);
    // AAA admits one company, Ann by her headquarters; Bob's track joins BBB and CCC.
    city("AAA")->SetHQ(ann->GetPlayerId(), true);
    city("AAA")->SetAccessLevel(1);
    const int east = DIRECTION_EAST;
    ASSERT_NE(lay(bob->GetPlayerId(), 4, 2, {track_test::cell(east), track_test::cell(east)}), nullptr);
    view.Initialize(nullptr);
    CCityPair* small = view.AddCityPair(id("AAA"), id("BBB"));
    CCityPair* big = view.AddCityPair(id("CCC"), id("BBB"));
    small->m_iCargoTotal = 20;
    big->m_iCargoTotal = 50;
    CRegionState* eastern = view.GetRegion(0);
    CRegionState* western = view.GetRegion(1);
    western->m_aiPresence[0] = 7;

    eastern->doit();
    western->doit();
    const int a = ann->GetPlayerId(), b = bob->GetPlayerId();
    EXPECT_EQ(eastern->m_aiPresence[a], 1);
    EXPECT_EQ(eastern->m_aiReach[a], 3);
    EXPECT_EQ(eastern->m_aiPresence[b], 2);
    EXPECT_EQ(eastern->m_aiReach[b], 2);
    ASSERT_EQ(eastern->m_Cargo.getUsedSize(), 2);
    EXPECT_EQ(eastern->m_Cargo.get(0), big);
    EXPECT_EQ(eastern->m_Cargo.get(1), small);
    EXPECT_EQ(western->m_aiPresence[0], 7);

    // Pairs already in order stay as they stand, ties too: a pass after pass does not reshuffle
    // the pairs of equal cargo among the first.
    small->m_iCargoTotal = 50;
    for (int pass = 0; pass < 3; ++pass)
    {
        eastern->doit();
        EXPECT_EQ(eastern->m_Cargo.get(0), big);
        EXPECT_EQ(eastern->m_Cargo.get(1), small);
    }
}

} // namespace
