// The query front's track questions on a small map: every refusal of CanBuildTrack as a table of
// cases, each on a fresh game; what the cost check asks and reports; and the build-track request
// made from a planned route, with the railroad name its first track settles; segments found by
// their cities' names, a company's locomotive counts and the terrain records.
#include "tests/world/PathFixture.h"

#include "app/shell/VaspApp.h"
#include "companies/Player.h"
#include "companies/RailroadNaming.h"
#include "engine/ActionQueue.h"
#include "engine/GameInterface.h"
#include "engine/GameOptions.h"
#include "engine/TimedEffect.h"
#include "engine/UICommandSink.h"
#include "lib/MessageIds.h"
#include "platform/MessageBox.h"
#include "tests/support/ScopedGameScenario.h"
#include "world/City.h"
#include "world/GhostSegment.h"
#include "world/RouteSearch.h"
#include "world/SegmentInfo.h"
#include "world/TrackAtom.h"
#include "world/TrackSegment.h"
#include "world/TrackSegmentArray.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace path_test;
using city_test::simpleCity;

namespace
{

// A (2,4) in the east and B (5,4) in the west of one country are neighbours; C (7,7) lies across
// the border in the other; F (12,4) is too far from A; I (2,8) is a neighbour of A on an island
// that track cannot reach. Ann has her headquarters at A and B, Bob has none.
class TrackQuestions : public PathGame
{
protected:
    // Builds the world in dependency order: map, cities, capacities, players, headquarters. The
    // base fixture comes first because the rest works on the game it prepares.
    void SetUp() override
    {
        PathGame::SetUp();
        // A string's index is the y coordinate and the position within it is x. City III at (2,8)
        // stands on the single '.' ringed by eight '~' cells, so a route to it answers 264.
        loadMap({"....................",
                 "....................",
                 "....................",
                 "....................",
                 "....................",
                 "....................",
                 "....................",
                 ".~~~................",
                 ".~.~................",
                 ".~~~................"});
        // The copies are altered before placeCities reads them. CAN puts CCC across a border from
        // BBB, and the region West is what the scenario cases later bar by name.
        city_test::CityText c = simpleCity("CCC", 7, 7), b = simpleCity("BBB", 5, 4);
        c.country = "CAN";
        c.state = "ON";
        b.region = "West";
        placeCities({simpleCity("AAA", 2, 4), b, c, simpleCity("FFF", 12, 4), simpleCity("III", 2, 8)});
        cities().ComputeTrackCapacities();
        ann = addPlayer("Ann");
        bob = addPlayer("Bob");
        // Both companies may enter both countries and hold ample cash, so a 267 or 261 in a case
        // comes from the border, the region or the lack of presence, and a 266 needs the case to
        // change the cash or leave out the player.
        for (CPlayer* p : {ann, bob})
        {
            for (int country = 0; country < 2; ++country)
                p->SetCountryAccess(country, true);
            p->SetCash(1000000);
        }
        // Headquarters give Ann a presence at both ends of the A to B line. Bob is left without,
        // which is what makes the same question answer 261 for him.
        city("AAA")->SetHQ(ann->GetPlayerId(), true);
        city("BBB")->SetHQ(ann->GetPlayerId(), true);
        // Whatever the setup queued is worked off before the log is cleared, so tests that pop
        // requests or search the log see what they caused themselves.
        drainQueues();
        log->clear();
    }
    // Undoes what cases change on the shared game object: timed effects and their modifiers, the
    // scenario and the border option. A case that alters further global state has to restore it
    // here too, or it leaks into the next test.
    void TearDown() override
    {
        GetGame().GetGameEffectList().deleteAll();
        GetGame().GetGameEffectList().ResetModifiers();
        // The scenario goes before the base class takes down the game it was installed in.
        scenario.reset();
        GetGame().GetGameOptions().StrictNationalBorders = true;
        PathGame::TearDown();
    }

public:
    // The game's scenario read from the text and bound to the map, for this test.
    void useScenario(const std::string& text)
    {
        // The old scenario must be destroyed before the new one is constructed. With the
        // assignment alone, make_unique would build the new one first and the old destructor would
        // run after it.
        scenario.reset();
        scenario = std::make_unique<ScopedGameScenario>(text);
        // Binding comes after the text is read and needs the map's cities in place, since the
        // cases name a region that the cities carry.
        GetGame().GetScenario()->BindToMap();
    }
    // A segment of the player along the directions from (x, y), under construction.
    void layTrack(int player, int x, int y, std::vector<int> steps)
    {
        std::vector<uint16_t> cells;
        for (int d : steps)
            cells.push_back(track_test::cell(d));
        // A failed ASSERT returns from this helper alone and not from the test, so a caller that
        // depends on the track must check HasFatalFailure afterwards, as the table test does.
        ASSERT_NE(lay(player, x, y, cells), nullptr);
    }

protected:

    static int id(const char* key) { return GetGame().GetCityIdByName(key); }
    static int canBuild(const char* a, const char* b, int player, int flags, int32_t* cost = nullptr)
    {
        // The player is narrowed to 16 bits here, so a value outside 0 to 65535 wraps before the
        // query sees it. A null cost pointer is accepted when the price is of no interest.
        return CGameInterface::CanBuildTrack(id(a), id(b), (uint16_t)player, flags, cost);
    }
    static uint16_t who(const CPlayer* p) { return (uint16_t)p->GetPlayerId(); }

    CPlayer* ann = nullptr;
    CPlayer* bob = nullptr;
    std::unique_ptr<ScopedGameScenario> scenario;
};

// One row of the table: the question, the state it is asked in and the answer expected. The two
// city names may be "-" for an id that matches no city.
struct RefusalCase
{
    const char* name;
    const char* a;
    const char* b;
    int player; // 0 Ann, 1 Bob, others as given
    int flags;
    // Runs on the fresh fixture just before the question; null leaves the map as SetUp built it.
    // It receives the fixture from outside the class, which is why useScenario and layTrack are
    // public.
    std::function<void(TrackQuestions&)> arrange;
    int expected;
    // Zero unless a row says otherwise, and compared in every row, so a refusal that left the
    // caller's variable untouched would fail.
    int32_t cost = 0; // the right of way reported
};

// Found by googletest through argument-dependent lookup, so a failing row prints its name instead
// of the raw bytes of the struct.
void PrintTo(const RefusalCase& c, std::ostream* out)
{
    *out << c.name;
}

// TrackQuestions is already a test fixture, so only the parameter interface is mixed in.
// TestWithParam would bring in a second testing::Test base.
class CanBuildTrackRefusals : public TrackQuestions, public ::testing::WithParamInterface<RefusalCase>
{
};

// The checks asked together, where the order inside CanBuildTrack decides which refusal is seen.
// With a scenario that forbids new track this set answers 268, while GETI_FCheckPlayer alone
// answers 261 for the same scenario.
constexpr int kLayTrackTool = GETI_FCheckPlayer | GETI_FCheckCityLimit | GETI_FCheckRoute | GETI_FCheckDuplicate |
                              GETI_FCheckCost | GETI_FCheckScenario;

TEST_P(CanBuildTrackRefusals, AnswersWithTheFirstRefusal)
{
    const RefusalCase& c = GetParam();
    if (c.arrange) c.arrange(*this);
    // arrange may have failed inside layTrack, which ends the helper but not this body. Going on
    // would ask the question of a half-built map.
    if (HasFatalFailure()) return;
    // Starts at a value no row expects, so the comparison with 0 proves that the query wrote the
    // cost.
    int32_t cost = -1;
    // The "-" becomes -1 for the first city and 999 for the second, covering an id below the range
    // and one beyond the five cities placed.
    const int a = std::strcmp(c.a, "-") == 0 ? -1 : id(c.a), b = std::strcmp(c.b, "-") == 0 ? 999 : id(c.b);
    EXPECT_EQ(CGameInterface::CanBuildTrack(a, b, (uint16_t)c.player, c.flags, &cost), c.expected);
    EXPECT_EQ(cost, c.cost);
}

// Three straight steps of grass.
constexpr int32_t kLand = 3 * kStraightLand;

// Expected 0 means allowed and other values are refusals. The cost is non-zero just in rows that
// set GETI_FCheckCost and get as far as a planned route: CannotAfford reports kLand along with
// 266, while ScenarioForbids reports 0. The names become test name suffixes, so they must be
// unique and use only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Table, CanBuildTrackRefusals,
    ::testing::Values(RefusalCase{"Allowed", "AAA", "BBB", 0, kLayTrackTool, nullptr, 0, kLand},
                      RefusalCase{"SameCity", "AAA", "AAA", 0, 0, nullptr, 263},
                      RefusalCase{"NoSuchCity", "AAA", "-", 0, 0, nullptr, 263},
                      RefusalCase{"NoSuchFirstCity", "-", "BBB", 0, 0, nullptr, 263},
                      RefusalCase{"NotNeighbours", "AAA", "FFF", kTrackNoPlayer, 0, nullptr, 265},
                      RefusalCase{"NoSuchPlayer", "AAA", "BBB", 6, GETI_FCheckPlayer, nullptr, 6},
                      RefusalCase{"NoPlayerNoPlayerCheck", "AAA", "BBB", kTrackNoPlayer,
                                  GETI_FCheckPlayer | GETI_FCheckRoute, nullptr, 0},
                      RefusalCase{"Bankrupt", "AAA", "BBB", 0, kLayTrackTool,
                                  [](TrackQuestions&)
                                  { GetGame().GetPlayerArray().GetPlayer(0)->EnterBankruptcy(false); },
                                  269},
                      RefusalCase{"FiveUnderConstruction", "AAA", "BBB", 0, GETI_FCheckPlayer,
                                  [](TrackQuestions& game)
                                  {
                                      // Five one-step stubs fan out from F at (12,4), each in its
                                      // own direction. They touch neither A nor B, so the 270 can
                                      // come from Ann's number of unfinished tracks and not from
                                      // the cities asked about.
                                      for (int d : {0, 1, 2, 3, 4})
                                          game.layTrack(0, 12, 4, {d});
                                  },
                                  270},
                      RefusalCase{"CityFull", "AAA", "III", 0, GETI_FCheckCityLimit,
                                  [](TrackQuestions& game)
                                  {
                                      // One stub in each of the eight directions leaves III. They
                                      // belong to player 1 while player 0 asks, so the limit
                                      // counts other companies' tracks as well.
                                      for (int d = 0; d < 8; ++d)
                                          game.layTrack(1, 2, 8, {d});
                                  },
                                  260},
                      RefusalCase{"CityNotFull", "AAA", "III", 0, GETI_FCheckCityLimit,
                                  [](TrackQuestions& game)
                                  {
                                      // Seven stubs still leave room. Together with the case of
                                      // eight this fixes the exact point where the city counts as
                                      // full.
                                      for (int d = 0; d < 7; ++d)
                                          game.layTrack(1, 2, 8, {d});
                                  },
                                  0},
                      RefusalCase{"NoPresence", "AAA", "BBB", 1, GETI_FCheckPlayer, nullptr, 261},
                      RefusalCase{"AcrossTheBorder", "BBB", "CCC", 0, GETI_FCheckPlayer, nullptr, 267},
                      RefusalCase{"AcrossTheBorderWhenNotStrict", "BBB", "CCC", 0, GETI_FCheckPlayer,
                                  [](TrackQuestions&)
                                  { GetGame().GetGameOptions().StrictNationalBorders = false; },
                                  0},
                      RefusalCase{"AcrossTheBorderBetweenMarkedCities", "BBB", "CCC", 0, GETI_FCheckPlayer,
                                  [](TrackQuestions&)
                                  {
                                      // Both ends are marked while StrictNationalBorders stays
                                      // true, so the flag alone is what lifts the 267. The case
                                      // does not settle what happens with one end marked.
                                      for (const char* key : {"BBB", "CCC"})
                                      {
                                          CCity* city = GetGame().FindCityByName(key);
                                          // The flag is OR-ed in, which keeps whatever flags the
                                          // city already has.
                                          city->SetFlags(city->GetFlags() | CITY_FLAG_EIGHTH_LETTER);
                                      }
                                  },
                                  0},
                      RefusalCase{"IntoABarredRegion", "AAA", "BBB", 0, GETI_FCheckPlayer,
                                  [](TrackQuestions& game)
                                  { game.useScenario("[Player_Default]\nCannotEnterAtAll=West\n"); },
                                  261},
                      RefusalCase{"OutOfARegionNotFullyEntered", "BBB", "AAA", 0, GETI_FCheckPlayer,
                                  [](TrackQuestions& game)
                                  { game.useScenario("[Player_Default]\nCannotEnterFully=West\n"); },
                                  261},
                      RefusalCase{"IntoARegionNotFullyEntered", "AAA", "BBB", 0, GETI_FCheckPlayer,
                                  [](TrackQuestions& game)
                                  { game.useScenario("[Player_Default]\nCannotEnterFully=West\n"); },
                                  0},
                      RefusalCase{"Duplicate", "AAA", "BBB", 0, GETI_FCheckDuplicate,
                                  [](TrackQuestions& game) {
                                      // Three steps of direction 2 from A at x 2 end at x 5, where
                                      // B stands, so Ann already owns the line she asks for.
                                      game.layTrack(0, 2, 4, {2, 2, 2});
                                  },
                                  262},
                      RefusalCase{
                          "DuplicateOfAnother", "AAA", "BBB", 1, GETI_FCheckDuplicate,
                          [](TrackQuestions& game) {
                              // The same line, still owned by player 0, but now player 1 asks: a
                              // duplicate is counted per company.
                              game.layTrack(0, 2, 4, {2, 2, 2});
                          },
                          0},
                      RefusalCase{"NoRoute", "AAA", "III", 0, GETI_FCheckRoute, nullptr, 264},
                      RefusalCase{"CannotAfford", "AAA", "BBB", 0, GETI_FCheckRoute | GETI_FCheckCost,
                                  [](TrackQuestions&)
                                  { GetGame().GetPlayerArray().GetPlayer(0)->SetCash(-200000); },
                                  266, kLand},
                      RefusalCase{"CostWithoutAPlayer", "AAA", "BBB", kTrackNoPlayer,
                                  GETI_FCheckRoute | GETI_FCheckCost, nullptr, 266, kLand},
                      RefusalCase{"ScenarioForbids", "AAA", "BBB", 0, kLayTrackTool,
                                  [](TrackQuestions& game)
                                  { game.useScenario("[Player_Default]\nCanBuildNewTrack=0\n"); },
                                  268},
                      RefusalCase{"AtWar", "AAA", "BBB", kTrackNoPlayer, 0,
                                  [](TrackQuestions&)
                                  {
                                      // The time is read from the running game so that now + 500
                                      // lies ahead of it whatever the clock shows. The row passes
                                      // no flags, so war refuses with 268 even when
                                      // GETI_FCheckScenario is not given.
                                      const int32_t now = (int32_t)GetGame().m_iGameTime.load();
                                      GetGame().GetGameEffectList().AddEffect(
                                          new CTimedEffect(1.0f, TimedEffectKind::War, 0, now + 500, false));
                                  },
                                  268},
                      RefusalCase{"ScenarioNotAsked", "AAA", "BBB", 0, GETI_FCheckPlayer,
                                  [](TrackQuestions& game)
                                  { game.useScenario("[Player_Default]\nCanBuildNewTrack=0\n"); },
                                  261}),
    [](const ::testing::TestParamInfo<RefusalCase>& param) { return std::string(param.param.name); });

TEST_F(TrackQuestions, TheCostCheckAloneAlsoPlansTheRoute)
{
    int32_t cost = -1;
    // GETI_FCheckRoute is left out on purpose. The query complains in the log but still plans the
    // route, because the price is the sum over its steps.
    EXPECT_EQ(canBuild("AAA", "BBB", who(ann), GETI_FCheckCost, &cost), 0);
    EXPECT_EQ(cost, 3 * kStraightLand);
    EXPECT_TRUE(log->contains("CGameInterface::CanBuildTrack GETI_FCheckCost requires GETI_FCheckRoute"));
    // cost still holds the three steps from the question before, so the zero below shows that a
    // missing route resets it.
    EXPECT_EQ(canBuild("AAA", "III", who(ann), GETI_FCheckCost, &cost), 264);
    EXPECT_EQ(cost, 0);
    // Neighbours are checked whatever the flags.
    EXPECT_EQ(canBuild("AAA", "FFF", who(ann), 0), 265);
}

TEST_F(TrackQuestions, TheRouteSearchAsksTheQueryFront)
{
    // The same three answers must come back through the route world as from the query front
    // itself. Player -1 passes the presence check that stops Bob, and so gets as far as the
    // missing route, 264.
    CRouteWorld& world = GetRouteWorld();
    EXPECT_EQ(world.CanBuildTrack(id("AAA"), id("BBB"), ann->GetPlayerId(), kRouteBuildCheckFlags), 0);
    EXPECT_EQ(world.CanBuildTrack(id("AAA"), id("BBB"), bob->GetPlayerId(), kRouteBuildCheckFlags), 261);
    EXPECT_EQ(world.CanBuildTrack(id("AAA"), id("III"), -1, kRouteBuildCheckFlags), 264);
}

TEST_F(TrackQuestions, ARouteBecomesABuildRequest)
{
    // With a railroad name already set, BuildTrack has no name to settle first. That is why
    // exactly one packet is expected below.
    ann->SetRailroadNames("Ann Lines", "AL");
    CGhostSegment route;
    ASSERT_EQ(route.BuildBetweenCities(id("AAA"), id("BBB"), who(ann)), 0);
    CPacketQueue& requests = GetApp().GetRequestQueue();
    // Pop hands the packet over to the caller, so each one taken must be deleted. Emptying the
    // queue first makes the next packet the one BuildTrack posts.
    while (CPacket* p = requests.Pop())
        delete p;
    ASSERT_EQ(CGameInterface::BuildTrack(route, who(ann), "Eastern"), 1);
    std::unique_ptr<CPacket> posted(requests.Pop());
    ASSERT_NE(posted, nullptr);
    EXPECT_EQ(requests.Pop(), nullptr);
    EXPECT_EQ(posted->GetType(), COMMAND_BUILD_TRACK);
    // 75 fixed bytes, two for each of the three steps and seven for the letters of "Eastern": 88
    // in all.
    EXPECT_EQ(posted->GetSize(), 75 + 2 * 3 + 7);
    const uint8_t* payload = posted->GetPayload();
    // Copies the bytes instead of casting the pointer, since a payload offset need not be aligned
    // for a 32-bit read.
    auto u32 = [&](int at)
    {
        uint32_t v;
        std::memcpy(&v, payload + at, 4);
        return v;
    };
    // The request opens with the two ends as x and y: A at (2,4), then B at (5,4).
    EXPECT_EQ(u32(0), 2u);
    EXPECT_EQ(u32(4), 4u);
    EXPECT_EQ(u32(8), 5u);
    EXPECT_EQ(u32(12), 4u);
    // The number of steps, two bytes with the low one first. The shift binds tighter than the |,
    // so no brackets are needed.
    EXPECT_EQ(payload[28] | payload[29] << 8, 3);
    TrackCostTotals totals;
    // The totals are read from offset 30 and the steps begin at 62, so the record has to fit in
    // the 32 bytes between.
    totals.Read(payload + 30);
    EXPECT_EQ(totals.totalToPay, 3 * kStraightTotal);
    EXPECT_EQ(totals.rightOfWay, 3 * kStraightLand);
    // Each step is a 16-bit direction, low byte first, at offsets 62, 64 and 66.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(payload[62 + 2 * i] | payload[63 + 2 * i] << 8, DIRECTION_EAST);
    // The name follows the last step, so its place depends on the route's length: 62 + 2 * 3 = 68.
    // It is read as a zero-terminated string.
    EXPECT_EQ(std::string((const char*)payload + 68), "Eastern");

    // A route that was never planned posts nothing, and the player is told.
    static std::string shown;
    // The text goes into a static because a lambda used as a plain function pointer cannot capture
    // a local variable.
    platform::setMessageBoxLogHook([](const char*, const char* text) { shown = text; });
    CGhostSegment empty;
    EXPECT_EQ(CGameInterface::BuildTrack(empty, who(ann), nullptr), 0);
    // The hook is taken off before anything is compared, so it does not stay behind for later
    // tests.
    platform::setMessageBoxLogHook(nullptr);
    EXPECT_EQ(requests.Pop(), nullptr);
    EXPECT_EQ(shown, "Uh oh.  Out Memory");
}

TEST_F(TrackQuestions, SegmentsFoundByTheirCitiesNames)
{
    // Bob's line is laid first and from B westwards, Ann's second and from A eastwards. The order
    // of laying gives the indices 0 and 1 used below, and the opposite directions let the lookups
    // show that either end may be named first.
    layTrack(bob->GetPlayerId(), 5, 4, {DIRECTION_WEST, DIRECTION_WEST, DIRECTION_WEST});
    layTrack(ann->GetPlayerId(), 2, 4, {DIRECTION_EAST, DIRECTION_EAST, DIRECTION_EAST});
    const int32_t bobs = 0, anns = 1;
    // Checks the assumed numbering before the lookups rely on it.
    ASSERT_EQ(segments().GetSegment(bobs)->GetOwner(), bob->GetPlayerId());
    CGame& game = GetGame();
    // The names match without regard to case, and the owner picks Ann's line although Bob's joins
    // the same cities at a lower index.
    EXPECT_EQ(game.FindSegmentByCityNames("aaa", "BBB", ann->GetPlayerId()), anns);
    EXPECT_EQ(game.FindSegmentByCityNames("AAA", "bbb", bob->GetPlayerId()), bobs);
    EXPECT_EQ(game.FindSegmentByCityNames("BBB", "AAA", 65535), bobs); // anyone's: the first
    // No line of that owner gives -1, as do a known city without a line to A and a name that no
    // city has.
    EXPECT_EQ(game.FindSegmentByCityNames("AAA", "BBB", 5), -1);
    EXPECT_EQ(game.FindSegmentByCityNames("AAA", "CCC", 65535), -1);
    EXPECT_EQ(game.FindSegmentByCityNames("AAA", "ZZZ", 65535), -1);
    segments().DeleteSegment(bobs);
    drainQueues();
    // Ann's line keeps index 1 after segment 0 is deleted, so indices do not close up. An owner
    // above 65535 also stands for anyone.
    EXPECT_EQ(game.FindSegmentByCityNames("BBB", "AAA", 70000), anns);
    EXPECT_EQ(game.FindSegmentByCityNames("AAA", "BBB", bob->GetPlayerId()), -1);
}

TEST_F(TrackQuestions, TheCompaniesLocomotivesAndTheTerrainRecords)
{
    // Ann owns three of type 0, one of them on her line; 65535 asks for the local company.
    layTrack(ann->GetPlayerId(), 2, 4, {DIRECTION_EAST, DIRECTION_EAST, DIRECTION_EAST});
    // Three are bought into the pool and one is then moved to segment 0, which leaves 3 - 1 = 2 in
    // the pool while the owned count stays 3.
    ASSERT_EQ(ann->BuyOrScrapTrains(true, 0, 3, true), PLAYER_OK);
    ASSERT_EQ(ann->AssignOrPoolTrains(true, 0, 0, 1, 1, false, false), PLAYER_OK);
    drainQueues();
    EXPECT_EQ(CGameInterface::GetPoolCount(0, ann->GetPlayerId()), 2);
    EXPECT_EQ(CGameInterface::GetOwnedCount(0, ann->GetPlayerId()), 3);
    // The local player is global state. Nothing but EXPECTs stands between here and the restore,
    // since a failing ASSERT would return and leave Ann as the local player.
    const int savedLocal = GetGame().m_iLocalPlayer;
    GetGame().m_iLocalPlayer = ann->GetPlayerId();
    EXPECT_EQ(CGameInterface::GetPoolCount(0, 65535), 2);
    EXPECT_EQ(CGameInterface::GetOwnedCount(0, 65535), 3);
    GetGame().m_iLocalPlayer = savedLocal;
    EXPECT_EQ(CGameInterface::GetPoolCount(0, bob->GetPlayerId()), 0);
    // An unknown locomotive type counts as 0, whereas an unknown company, 6 or -1, is answered
    // with -1.
    EXPECT_EQ(CGameInterface::GetOwnedCount(99, ann->GetPlayerId()), 0);
    EXPECT_EQ(CGameInterface::GetPoolCount(0, 6), -1);
    EXPECT_EQ(CGameInterface::GetOwnedCount(0, -1), -1);

    const TerrainTypeRecord* grass = GetGame().GetTerrainTypeRecord(TERRAIN_TYPE_GRASS);
    ASSERT_NE(grass, nullptr);
    EXPECT_EQ(grass->iCostToBuyROWPerTile, track_test::kGrassLand);
    EXPECT_EQ(grass->iWUToBuildTrackPerTile, track_test::kGrassWork);
    // Both sides of the valid range give null: one below the first record and one past the last.
    EXPECT_EQ(GetGame().GetTerrainTypeRecord(-1), nullptr);
    EXPECT_EQ(GetGame().GetTerrainTypeRecord(kTerrainRecordCount), nullptr);
}

// The UI commands posted while a test listens.
std::vector<std::pair<int, int64_t>> g_uiCommands;
// A free function, as the sink is a plain function pointer. The commands therefore land in a
// namespace-level list, which a test must clear before listening.
void captureUICommand(int command, int64_t parameter)
{
    g_uiCommands.push_back({command, parameter});
}

TEST_F(TrackQuestions, AFirstTrackIsNamedAfterTheCitiesAtItsEnds)
{
    CGhostSegment route;
    ASSERT_EQ(route.BuildBetweenCities(id("AAA"), id("BBB"), who(ann)), 0);
    CPacketQueue& requests = GetApp().GetRequestQueue();
    while (CPacket* p = requests.Pop())
        delete p;

    // A computer company's name is made from the two cities and requested before the track.
    ann->SetType(PLAYER_KIND_COMPUTER);
    // The naming step depends on the company being unnamed, so this is checked before either half
    // of the test.
    ASSERT_TRUE(ann->GetRailroadName().empty());
    std::string name, abbreviation;
    // The generator draws from the UI random numbers. Seeding it with 77 here and again before
    // BuildTrack makes both draw the same sequence, so the name computed here is the one the
    // request must carry.
    GetGame().GetUIRandom().Seed(77);
    GenerateRailroadName(ann->GetPlayerId(), city("AAA"), city("BBB"), name, abbreviation);
    ASSERT_FALSE(name.empty());
    GetGame().GetUIRandom().Seed(77);
    ASSERT_EQ(CGameInterface::BuildTrack(route, who(ann), nullptr), 1);
    // The queue gives packets back in the order they were posted, so the first Pop must yield the
    // name and the second the track.
    std::unique_ptr<CPacket> naming(requests.Pop());
    std::unique_ptr<CPacket> track(requests.Pop());
    ASSERT_NE(naming, nullptr);
    ASSERT_NE(track, nullptr);
    EXPECT_EQ(naming->GetType(), COMMAND_NAME_RAILROAD);
    EXPECT_EQ(naming->GetPlayer(), ann->GetPlayerId());
    EXPECT_EQ(std::string((const char*)naming->GetPayload() + 32), name);
    EXPECT_EQ(std::string((const char*)naming->GetPayload() + 96), abbreviation);
    EXPECT_EQ(track->GetType(), COMMAND_BUILD_TRACK);

    // The local company's player is asked, with the cities at the two ends.
    ann->SetType(PLAYER_KIND_HUMAN);
    const int savedLocal = GetGame().m_iLocalPlayer;
    GetGame().m_iLocalPlayer = ann->GetPlayerId();
    g_uiCommands.clear();
    // Listens just for the one call and is unhooked right after it, before any ASSERT could leave
    // the test early.
    g_pfnPostUICommand = &captureUICommand;
    EXPECT_EQ(GetApp().GetRequestQueue().BuildTrack(route, kPlayerLocal, nullptr), 1);
    g_pfnPostUICommand = nullptr;
    GetGame().m_iLocalPlayer = savedLocal;
    ASSERT_EQ(g_uiCommands.size(), 1u);
    EXPECT_EQ(g_uiCommands[0].first, kUICommandNameRailroad);
    // Both ids travel in one parameter, the first city in the low 16 bits and the second above
    // them. Ids 1 and 3 would give 3 * 65536 + 1 = 196609.
    EXPECT_EQ(g_uiCommands[0].second, ((int64_t)id("BBB") << 16) | id("AAA"));
    while (CPacket* p = requests.Pop())
        delete p;
}

// ---- train recommendations ----

class TrackRecommendation : public TrackQuestions
{
protected:
    // Ann's finished line from A to B, without trains, and its summary.
    CTrackSegment* finishedLine(CSegmentInfo& info)
    {
        CTrackSegment* segment = lay(ann->GetPlayerId(), 2, 4,
                                     {track_test::cell(DIRECTION_EAST), track_test::cell(DIRECTION_EAST),
                                      track_test::cell(DIRECTION_EAST)},
                                     kSegmentPrebuilt);
        // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that
        // returns a value. Callers must test the result for null, in which case info is left as it
        // was.
        EXPECT_NE(segment, nullptr);
        if (segment) segment->GetInfo(info);
        return segment;
    }
};

TEST_F(TrackRecommendation, AMissingSegmentOrOwnerLeavesTheCopy)
{
    CSegmentInfo in;
    // No segment was laid, so index 0x63 finds nothing. The log shows it as eight hexadecimal
    // digits, 00000063.
    in.m_iSegment = 0x63;
    in.m_iPassengerRating = 1;
    in.m_iTrackCount = 3;
    CSegmentInfo out;
    CGameInterface::GetTrackRecommendation(in, out, 0, nullptr);
    EXPECT_TRUE(log->contains("Bogus segment pointer 00000063 before loop in GetTrackRecommendation"));
    EXPECT_EQ(out.m_iSegment, 0x63);
    EXPECT_EQ(out.m_iPassengerRating, 1);
    EXPECT_EQ(out.m_iTrackCount, 3);

    // A line already served well needs nothing, and is not even looked up.
    in.m_iPassengerRating = in.m_iFreightRating = 4;
    in.m_iCongestion = 50;
    // The first call left its complaint in the log. It has to go before an empty log can prove
    // that the second call looked nothing up.
    log->clear();
    CGameInterface::GetTrackRecommendation(in, out, 0, nullptr);
    EXPECT_EQ(log->lines().size(), 0u);
    EXPECT_EQ(out.m_iTrackCount, 3);
}

TEST_F(TrackRecommendation, ALineWithoutTrainsIsGivenOneOfTheBestTypeForEachClass)
{
    CSegmentInfo in;
    CTrackSegment* segment = finishedLine(in);
    ASSERT_NE(segment, nullptr);
    for (int mode : {0, 1, 2})
    {
        SCOPED_TRACE(mode);
        // A fresh result for each mode, so slots filled by the previous mode cannot make the next
        // one pass.
        CSegmentInfo out;
        CGameInterface::GetTrackRecommendation(in, out, mode, nullptr);
        // The only type of the fixture's table; nothing moved yet, so one train each ends it.
        for (int c = 0; c < 2; ++c)
        {
            EXPECT_EQ(out.m_slots[c].m_iType, 0) << c;
            EXPECT_EQ(out.m_slots[c].m_iCount, 1) << c;
        }
        EXPECT_EQ(out.m_iTrackCount, in.m_iTrackCount);
    }
    // The segment itself keeps its empty slots.
    EXPECT_EQ(segment->GetSlot(0).m_iCount, 0);
    EXPECT_EQ(segment->GetSlot(1).m_iCount, 0);
}

} // namespace
