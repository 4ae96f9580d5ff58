// The regional project of a computer company on a small grass map: a region of seven cities with
// hand-set neighbour lists, the AI's world state built from it by the real planner, the shipped
// influence deck and the real AI player and request queue. The switch to optimising when every
// city is held, the destination drawn among the most populous, the route's build moves stopping at
// the company's own track, the shortline offers' chance, the urgency, the value, the influence
// moves of the periodic work and the build-to-city order.
#include "ai/PJRegionalDominance.h"

#include "ai/AIChat.h"
#include "ai/AIMoveBuildTrack.h"
#include "ai/AIMoveBuyShortline.h"
#include "ai/AIMoveInfluence.h"
#include "ai/AIPlayer.h"
#include "ai/CityPair.h"
#include "ai/Personality.h"
#include "ai/WorldState.h"
#include "companies/CardDeck.h"
#include "companies/ScenarioRegion.h"
#include "engine/ActionQueue.h"
#include "engine/GameOptions.h"
#include "lib/ByteOrder.h"
#include "lib/DebugOptions.h"
#include "lib/MessageIds.h"
#include "lib/RandomGenerator.h"
#include "tests/support/AIRequests.h"
#include "tests/support/ScopedGameScenario.h"
#include "tests/support/TempDir.h"
#include "tests/world/PathFixture.h"
#include "world/City.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <set>
#include <string>
#include <vector>

using namespace path_test;
using namespace track_test;
using city_test::simpleCity;

namespace
{

// Both companies start with this much, so lack of money stops nothing unless a test calls
// SetCash(0), as the shortline control test does.
constexpr int64_t kCash = 50000000;
// Names and letters aside, the two rows differ only in the 1 and the 0 between the none fields.
// With a multiplier of 7 the value test gets 7 for the eastern row and 0 for the western one,
// which ends that project.
const char* const kRegions = "[Regions]\n"
                             "East=\"Eastern Lands\" \"E\" 1830 0 1840 5 none 1 none\n"
                             "West=\"Western Lands\" \"W\" 1830 0 1840 5 none 0 none\n";

// AAA to EEE in a row two tiles apart, FFF and GGG below AAA and BBB: the region "Eastern Lands".
// WWW lies in the western region. Ann is a computer company with her headquarters in AAA; Bob is a
// rival. Every city admits two companies.
class RegionGame : public PathGame
{
protected:
    void SetUp() override
    {
        PathGame::SetUp();
        loadPlainMap(20, 12);
        // WWW and XXX lie outside the eastern region, and XXX also outside country 0, the one
        // country both companies may enter. They get the largest populations, so a planner that
        // ignored the region would be caught picking them.
        city_test::CityText w = simpleCity("WWW", 16, 9);
        w.region = "West";
        city_test::CityText x = simpleCity("XXX", 12, 2);
        x.region = "North";
        x.country = "CAN";
        x.state = "ON";
        placeCities({simpleCity("AAA", 2, 2), simpleCity("BBB", 4, 2), simpleCity("CCC", 6, 2),
                     simpleCity("DDD", 8, 2), simpleCity("EEE", 10, 2), simpleCity("FFF", 2, 5),
                     simpleCity("GGG", 4, 5), w, x});
        cities().ComputeTrackCapacities();
        // The regions are read and bound once the cities stand on the map, because makeProject
        // later looks the region up by its map id and hands that id to the project.
        ASSERT_EQ(scenario.read(kRegions), 0);
        GetGame().GetScenario()->BindToMap();
        CGame& game = GetGame();
        // The option lives in the game, not in the fixture, so its old value is kept for TearDown
        // to put back. The border test changes it again on its own.
        m_savedStrict = game.GetGameOptions().StrictNationalBorders;
        game.GetGameOptions().StrictNationalBorders = true;
        ann = addPlayer("Ann");
        bob = addPlayer("Bob");
        ASSERT_TRUE(ann && bob);
        ann->SetType(PLAYER_KIND_COMPUTER);
        ann->SetRailroadNames("Ann Lines", "AL");
        bob->SetRailroadNames("Bob Lines", "BL");
        for (CPlayer* p : {ann, bob})
        {
            // Access is given to country 0 alone. The tests on shortline offers and urgency take
            // it from Ann again to reach the branches for a company shut out of the country.
            p->SetCountryAccess(0, true);
            p->SetCash(kCash);
        }
        // The headquarters make Ann present in AAA without any track, so AAA is where her routes
        // start and is not itself a destination.
        city("AAA")->SetHQ(ann->GetPlayerId(), true);
        // Populations rise by 100 in list order, from AAA at 100 to GGG at 700, then WWW at 800
        // and XXX at 900. The three largest in the region are therefore EEE, FFF and GGG, which
        // the draw test expects.
        int population = 100;
        for (const char* key : {"AAA", "BBB", "CCC", "DDD", "EEE", "FFF", "GGG", "WWW", "XXX"})
        {
            city(key)->SetAccessLevel(2);
            city(key)->SetPopulation(population);
            population += 100;
        }
        setNeighbours("AAA", {"BBB", "FFF"});
        setNeighbours("BBB", {"AAA", "CCC", "GGG"});
        setNeighbours("CCC", {"BBB", "DDD"});
        setNeighbours("DDD", {"CCC", "EEE"});
        setNeighbours("EEE", {"DDD"});
        setNeighbours("FFF", {"AAA", "GGG"});
        setNeighbours("GGG", {"FFF", "BBB"});
        setNeighbours("WWW", {});
        // This link goes one way: EEE does not list XXX, so a route from the region cannot reach
        // XXX until the border test extends the list of EEE.
        setNeighbours("XXX", {"EEE"});
        const std::string cards = std::string(VELMARCH_SOURCE_DIR) + "/data/Scenario/cards.txt";
        ASSERT_EQ(game.GetCardDeck()->ReadFromIni(cards.c_str()), 0);
        log->setCategoryCount(LOGCAT_COUNT);
        log->defineCategory(LOGCAT_AI, "AI", LOG_INFO);
        log->defineCategory(LOGCAT_AIDetail, "AIDetail", LOG_INFO);
        log->defineCategory(LOGCAT_AIInfluence, "AIInfluence", LOG_INFO);
        // The AI's generator belongs to the game, so its owner thread is saved before it is
        // changed. The fixed seed makes the draws of a test repeat from run to run.
        m_savedAIOwner = game.GetAIRandom().getOwnerThread();
        game.GetAIRandom().setOwnerThread(-1);
        game.GetAIRandom().Seed(11);
        // The AI reads its own clock, which has to agree with the game's. A test that moves one
        // must move the other, as shortlineSegment does.
        gAIGameTime.Get() = game.m_iGameTime;
        ai = std::make_unique<CAIPlayer>(ann->GetPlayerId());
        ai->m_pPersonality = new CPersonality();
        ai->m_pPersonality->m_iBuildMult = 1;
        ai->m_pPersonality->m_iRunMult = 0;
        project = makeProject("Eastern Lands");
        // Whatever the setup posted is thrown away here, so the requests a test finds later come
        // from its own calls.
        TakeRequests();
        drainQueues();
    }
    void TearDown() override
    {
        // The AI goes first, while the world state and the game its projects refer to still exist.
        // The rest puts back the settings and globals that would otherwise leak into the next
        // test.
        ai.reset();
        GetWorldState().Clear();
        CGame& game = GetGame();
        game.GetCardDeck()->Empty();
        game.GetGameOptions().StrictNationalBorders = m_savedStrict;
        game.GetAIRandom().setOwnerThread(m_savedAIOwner);
        game.GetAIRandom().setLogAll(false);
        // A shortline company added by one test must not be taken for the shortline company of the
        // next, where it may not exist.
        game.m_iShortlinePlayer = -1;
        gAIGameTime.Get() = 0;
        TakeRequests();
        PathGame::TearDown();
    }

    // The project of the scenario region of that display name, handed to Ann's AI.
    PJRegionalDominance* makeProject(const std::string& regionName)
    {
        // The display name is turned into the map's region id. When no region matches, the id
        // stays -1 and the expectation reports the name, but a project is still made, so a wrong
        // name shows up as a failure here first.
        CScenario* s = GetGame().GetScenario();
        int region = -1;
        for (int i = 0; i < s->GetRegionCount(); ++i)
            if (s->GetRegionAt(i)->GetDisplayName() == regionName)
                region = s->GetRegionAt(i)->GetMapRegionId();
        EXPECT_GE(region, 0) << regionName;
        // The region id goes in the last of the four parameters. The cast is unchecked and holds
        // only because the type asked for is PJ_REGIONAL_DOMINANCE.
        auto* made = static_cast<PJRegionalDominance*>(
            CAIProject::Create(PJ_REGIONAL_DOMINANCE, {-1, -1, -1, region}));
        // A project reaches its company and personality through m_pAI, so the link is set before
        // anything is called on it. Adding it to m_Projects also puts it within reach of
        // deleteAll, which one test uses.
        made->m_pAI = ai.get();
        ai->m_Projects.add(made);
        return made;
    }
    // The AI's view of the world, built from the cities and track as they stand.
    static void buildView() { GetWorldState().Initialize(nullptr); }
    // The region state is fetched anew at each call, because buildView may set up the world state
    // again. It must not be used before the first buildView.
    CRegionState* east() { return GetWorldState().GetRegion(project->m_iRegion); }

    static int16_t id(const char* key) { return (int16_t)GetGame().GetCityIdByName(key); }
    // A finished segment of the owner two tiles east from the tile.
    static CTrackSegment* eastward(CPlayer* owner, int x, int y)
    {
        // Two steps east join neighbours of a row, since cities there stand two tiles apart: from
        // (2, 2) the segment runs from AAA to BBB, and from (2, 5) it runs from FFF to GGG.
        return lay(owner->GetPlayerId(), x, y, {cell(DIRECTION_EAST), cell(DIRECTION_EAST)},
                   kSegmentPrebuilt);
    }
    // The shortline company, and a finished segment of it from DDD to EEE that companies may offer
    // for: the game is well past its purchase delay.
    CTrackSegment* shortlineSegment()
    {
        // Callers do this before buildView, so that the AI's view already contains the shortline
        // company and its segment and is built at the later time.
        CPlayer* sl = GetGame().AddPlayer("SL Manager", "Shortline", "SL", PLAYER_KIND_SHORTLINE, -1);
        EXPECT_NE(sl, nullptr);
        if (!sl) return nullptr;
        CTrackSegment* s = eastward(sl, 8, 2);
        // The game's clock is moved on and the AI's clock is set to the same value, since the
        // purchase delay and the project's own offer timer must be judged at one moment.
        GetGame().m_iGameTime += 20 * 1440;
        gAIGameTime.Get() = GetGame().m_iGameTime;
        return s;
    }
    // The project's moves of the kind.
    template <class Kind> std::vector<Kind*> movesOf()
    {
        // The moves are picked out by their dynamic type and kept in the project's order. The
        // pointers still belong to the project, so they are good only until its moves are dropped,
        // for instance by ResetDestination.
        std::vector<Kind*> out;
        for (int i = 0; i < project->GetMoveCount(); ++i)
            if (auto* m = dynamic_cast<Kind*>(project->GetMove(i))) out.push_back(m);
        return out;
    }
    std::vector<std::pair<int, int>> builds()
    {
        // Moves are reduced to pairs of from and to city ids in the order they were made, so
        // comparing with an expected list checks the direction and order of the legs as well as
        // their number.
        std::vector<std::pair<int, int>> out;
        for (CAIMoveBuildTrack* m : movesOf<CAIMoveBuildTrack>())
            out.push_back({m->m_iFromCity, m->m_iToCity});
        return out;
    }

    ScopedGameScenario scenario;
    CPlayer* ann = nullptr;
    CPlayer* bob = nullptr;
    std::unique_ptr<CAIPlayer> ai;
    PJRegionalDominance* project = nullptr;

private:
    bool m_savedStrict = true;
    int m_savedAIOwner = -1;
};

// ---- destinations and routes ----

TEST_F(RegionGame, ARegionWhoseEveryCityHoldsTheCompanysTrackSwitchesToOptimising)
{
    // These four segments chain AAA to EEE, and the one after them joins FFF to GGG. Together they
    // touch all seven cities of the region, so no candidate is left.
    for (int x : {2, 4, 6, 8})
        ASSERT_NE(eastward(ann, x, 2), nullptr);
    ASSERT_NE(eastward(ann, 2, 5), nullptr);
    buildView();
    EXPECT_STREQ(project->getName(), "RD: Eastern Lands");

    // With no candidate, PickDestination reports it once in the log, sets the flag that hands the
    // work over to Optimize, and leaves the destination at -1 with no moves.
    project->PickDestination();
    EXPECT_TRUE(project->m_bExpansionDone);
    EXPECT_EQ(project->m_sDestination, -1);
    EXPECT_EQ(project->GetMoveCount(), 0);
    EXPECT_EQ(log->count("We can't find a best city for: RD: Eastern Lands"), 1);

    // Optimising stays on while nothing in the region is left to reach.
    project->Optimize();
    EXPECT_TRUE(project->m_bExpansionDone);
}

TEST_F(RegionGame, TheDestinationIsDrawnAmongTheThreeMostPopulousCandidates)
{
    // In the first case Ann holds AAA, so six cities are candidates and the draw is from 1 to 3.
    // In the second her track also gives her BBB and four cities are shut, which leaves CCC and a
    // draw from 1 to 1. The track stays on the map, so that case must come last.
    const struct
    {
        const char* what;
        std::vector<const char*> closed; // cities that admit nobody new
        bool trackToB;                   // Ann's track from AAA to BBB
        std::set<std::string> expected;
        const char* draw;
    } cases[] = {
        {"six candidates", {}, false, {"EEE", "FFF", "GGG"}, "(1 to 3)="},
        {"one candidate", {"DDD", "EEE", "FFF", "GGG"}, true, {"CCC"}, "(1 to 1)=1: pick RD dest city"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        for (const char* key : c.closed)
            city(key)->SetAccessLevel(0);
        if (c.trackToB)
        {
            ASSERT_NE(eastward(ann, 2, 2), nullptr);
        }
        // The view is rebuilt after access and track have changed, because the planner works from
        // the world state and not from the map directly.
        buildView();
        // Draws are written to the log only while this is on, and the test reads the range of the
        // draw from there.
        GetGame().GetAIRandom().setLogAll(true);
        std::set<std::string> drawn;
        // Twelve seeds give each of the three cities a chance to come up. The set is compared
        // exactly, so both a city that is never drawn and a fourth city would fail.
        for (uint32_t seed = 1; seed <= 12; ++seed)
        {
            GetGame().GetAIRandom().Seed(seed);
            log->clear();
            // The last pick and its moves are dropped first, so that each seed starts from a
            // project without a destination.
            project->ResetDestination();
            project->PickDestination();
            ASSERT_NE(project->m_sDestination, -1);
            drawn.insert(GetGame().GetCity(project->m_sDestination)->GetAbbreviation());
            EXPECT_TRUE(log->contains(c.draw));
            // Each pick lays a route to the destination.
            ASSERT_FALSE(builds().empty());
            EXPECT_TRUE(project->HasPendingBuildTo(project->m_sDestination));
        }
        EXPECT_EQ(drawn, c.expected);
        GetGame().GetAIRandom().setLogAll(false);
        for (const char* key : c.closed)
            city(key)->SetAccessLevel(2);
    }
}

// BBB and CCC hold Ann's survey between them, closed at both ends: she is present there but may not
// start track from either, so the search starts at AAA alone and its route crosses her own leg.
class RegionRouteGame : public RegionGame
{
protected:
    void SetUp() override
    {
        RegionGame::SetUp();
        // Without the prebuilt flag this stays a survey from BBB to CCC. It still makes Ann
        // present in both cities, so neither is a candidate.
        CTrackSegment* survey = lay(ann->GetPlayerId(), 4, 2, {cell(DIRECTION_EAST), cell(DIRECTION_EAST)});
        ASSERT_NE(survey, nullptr);
        survey->SetEndClosed(0, true);
        survey->SetEndClosed(1, true);
        // With these three shut, and AAA, BBB and CCC already held, DDD is the one destination
        // left and the tests need not depend on a random draw.
        for (const char* key : {"EEE", "FFF", "GGG"})
            city(key)->SetAccessLevel(0);
        buildView();
    }
};

TEST_F(RegionRouteGame, ARouteStopsMakingBuildMovesAtTheCompanysFirstExistingLeg)
{
    // The route is AAA, BBB, CCC, DDD, and its legs are handled from the destination back. CCC to
    // DDD is missing and gets a move, BBB to CCC is her own and ends the walk, so AAA to BBB is
    // never reached.
    project->PickDestination();
    ASSERT_EQ(project->m_sDestination, id("DDD"));
    EXPECT_TRUE(log->contains("Starting A* search to get to DDD_city"));
    EXPECT_TRUE(log->contains("(from 1 cities)"));
    EXPECT_TRUE(log->contains("\tFound a path:"));
    // The leg from AAA to BBB lies beyond Ann's own leg and is not built.
    EXPECT_EQ(builds(), (std::vector<std::pair<int, int>>{{id("CCC"), id("DDD")}}));
    EXPECT_EQ(log->count("\tCCC_city to DDD_city"), 1);
    EXPECT_EQ(log->count("\tAAA_city to BBB_city"), 0);
}

TEST_F(RegionRouteGame, TheBuildToCityOrderPostsEveryMissingLegOfTheRoute)
{
    // The order carries the city id as four bytes, lowest byte first.
    std::vector<uint8_t> payload(4);
    PutLE32(payload.data(), (uint32_t)id("DDD"));
    EXPECT_TRUE(
        project->HandleUpdate(MakeUpdate(UPDATE_AI_BUILD_TO_CITY, ann->GetPlayerId(), payload).get()));
    EXPECT_TRUE(log->contains("Building to DDD_city for Ann"));
    // Going through c_str cuts the payload at its first zero byte, so a terminator or padding sent
    // along does not spoil the comparison.
    std::vector<std::string> texts;
    for (const PostedRequest& r : TakeRequests(kRequestCheatText))
        texts.push_back(std::string(r.payload.begin(), r.payload.end()).c_str());
    // Unlike PickDestination, the order does not stop at Ann's own leg. It skips BBB to CCC and
    // goes on to AAA to BBB, again from the destination back. The legs go out as requests, which
    // is why the project has no moves afterwards.
    EXPECT_EQ(texts, (std::vector<std::string>{"build=CCC_city DDD_city", "build=AAA_city BBB_city"}));
    EXPECT_EQ(project->GetMoveCount(), 0);

    // An order of the right kind is consumed even when nothing can come of it, while another kind
    // of update is left for others. The bytes 0x40 and 0x1F make 0x1F40, or 8000, which is no
    // city's id here. The cast of AAA's id to one byte relies on that id being below 256.
    const struct
    {
        const char* what;
        int update;
        std::vector<uint8_t> payload;
        bool consumed;
    } others[] = {
        {"another update", UPDATE_AI_FORCE_MOVE, payload, false},
        {"a short order", UPDATE_AI_BUILD_TO_CITY, {1, 0}, true},
        {"a city held already", UPDATE_AI_BUILD_TO_CITY, {(uint8_t)id("AAA"), 0, 0, 0}, true},
        {"no such city", UPDATE_AI_BUILD_TO_CITY, {0x40, 0x1F, 0, 0}, true},
    };
    for (const auto& c : others)
    {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(project->HandleUpdate(MakeUpdate(c.update, ann->GetPlayerId(), c.payload).get()),
                  c.consumed);
        EXPECT_TRUE(TakeRequests(kRequestCheatText).empty());
    }
}

// ---- shortline offers ----

TEST_F(RegionGame, AShortlineOfferGetsTenMoreChanceWhenBothEndsAreShutAndAtMostSeventyFive)
{
    CTrackSegment* segment = shortlineSegment();
    ASSERT_NE(segment, nullptr);
    // Being outside the country or finding both ends full adds 10: 30 becomes 40, while 70 would
    // become 80 and is cut to 75. With one end full the offer is made at the plain 30. With room
    // at both ends no offer is made, since Ann could build there herself.
    const struct
    {
        const char* what;
        bool access;
        int fullEnds; // DDD, then EEE, admit no further company
        int chance;
        int expected; // -1: no offer
    } cases[] = {
        {"outside the company's access", false, 0, 30, 40},
        {"outside, capped", false, 0, 70, 75},
        {"both ends full", true, 2, 30, 40},
        {"one end full", true, 1, 30, 30},
        {"room at both ends", true, 0, 30, -1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ann->SetCountryAccess(0, c.access);
        // The shortline company's own track already takes one place in each of these cities, so a
        // level of 1 means full and a level of 2 leaves one place.
        city("DDD")->SetAccessLevel(c.fullEnds >= 1 ? 1 : 2);
        city("EEE")->SetAccessLevel(c.fullEnds >= 2 ? 1 : 2);
        buildView();
        // Equal limits leave the draw between them no freedom, so the expected percentage is
        // exact.
        ai->m_pPersonality->m_iAcquisitionMinChance = c.chance;
        ai->m_pPersonality->m_iAcquisitionMaxChance = c.chance;
        project->ResetDestination();
        // The time is set back so that the check after the call proves it was stamped, which also
        // happens when no offer comes out.
        project->m_tLastOfferCheck = 0;
        project->EvaluateShortlineOffers();
        EXPECT_EQ(project->m_tLastOfferCheck, GetGame().m_iGameTime);
        const std::vector<CAIMoveBuyShortline*> offers = movesOf<CAIMoveBuyShortline>();
        if (c.expected < 0)
        {
            EXPECT_TRUE(offers.empty());
            continue;
        }
        ASSERT_EQ(offers.size(), 1u);
        EXPECT_EQ(offers[0]->m_iSegment, segment->GetId());
        EXPECT_EQ(offers[0]->m_iOfferPercent, c.expected);
        // The AI already has that purchase: a second pass makes no other.
        project->EvaluateShortlineOffers();
        EXPECT_EQ(movesOf<CAIMoveBuyShortline>().size(), 1u);
    }
}

// ---- urgency and value ----

TEST_F(RegionGame, UrgencyComparesTheCompanysReachWithTheLeaders)
{
    buildView();
    const int a = ann->GetPlayerId(), b = bob->GetPlayerId();
    // Each company counts as present plus reach. In the second case Ann has 2 + 5 = 7 and Bob 3 +
    // 7 = 10, giving 700 / 17 = 41. In the third she has 4 against 10, so 400 / 14 = 28, less 5
    // for being present nowhere, is 23. With no reach the result is 0, never negative, and empty
    // counts give 0 without a division by zero.
    const struct
    {
        const char* what;
        int annPresent, annReach, bobPresent, bobReach;
        int urgency;
    } cases[] = {
        {"leaders reach every city, the company none", 0, 0, 3, 7, 0},
        {"both among the leaders", 2, 5, 3, 7, 41}, // 700 / 17
        {"present nowhere", 0, 4, 3, 7, 23},        // 400 / 14 - 5
        {"nobody anywhere", 0, 0, 0, 0, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // The counts are written straight into the region state after buildView. Another buildView
        // in the loop would replace them.
        east()->m_aiPresence[a] = (int16_t)c.annPresent;
        east()->m_aiReach[a] = (int16_t)c.annReach;
        east()->m_aiPresence[b] = (int16_t)c.bobPresent;
        east()->m_aiReach[b] = (int16_t)c.bobReach;
        // The value -1 cannot be a result, so a case expecting 0 shows that the urgency was really
        // written.
        project->m_iUrgency = -1;
        project->UpdateUrgency();
        EXPECT_EQ(project->m_iUrgency, c.urgency);
    }
}

// Once Ann has no access she cannot build in the region, so her reach no longer matters and the
// urgency rests on what she could buy from the shortline company.
TEST_F(RegionGame, WithoutAccessUrgencyCountsTheShortlineEndsIntoTheRegion)
{
    ASSERT_NE(shortlineSegment(), nullptr);
    ann->SetCountryAccess(0, false);
    buildView();
    project->UpdateUrgency();
    EXPECT_EQ(project->m_iUrgency, 10); // two ends in the region
    // A second company with access besides Bob leaves nothing to win.
    CPlayer* carl = addPlayer("Carl");
    ASSERT_NE(carl, nullptr);
    carl->SetCountryAccess(0, true);
    // The view is not rebuilt after Carl joins, so this also shows that UpdateUrgency looks at the
    // companies' access as it stands at the call.
    project->UpdateUrgency();
    EXPECT_EQ(project->m_iUrgency, 0);
}

// The eastern region's bonus is 1, so a multiplier of 7 gives 7. The western bonus of 0 gives 0
// whatever the multiplier, and UpdateValue then marks the project as done.
TEST_F(RegionGame, TheValueIsTheDominationBonusTimesTheMultiplierAndZeroEndsTheProject)
{
    PJRegionalDominance* west = makeProject("Western Lands");
    ai->m_pPersonality->m_iRDMultiplier = 7;
    project->UpdateValue();
    west->UpdateValue();
    EXPECT_EQ(project->m_iValue, 7);
    EXPECT_FALSE(project->m_bDone);
    EXPECT_EQ(west->m_iValue, 0);
    EXPECT_TRUE(west->m_bDone);
}

// ---- influence ----

TEST_F(RegionGame, ThePeriodicWorkMakesOneInfluenceMoveOfTheFirstKindWhoseDrawPasses)
{
    CTrackSegment* segment = shortlineSegment();
    ASSERT_NE(segment, nullptr);
    // Bob's headquarters fill BBB; DDD, with the shortline's track, admits nobody more.
    city("BBB")->SetHQ(bob->GetPlayerId(), true);
    // Bob's headquarters take the one place this leaves in BBB. Ann is shut out there, which makes
    // BBB a fitting target for the move that adds access.
    city("BBB")->SetAccessLevel(1);
    city("DDD")->SetAccessLevel(1);
    buildView();
    // The percent field names the personality setting that a case turns on. A target kind of 1
    // goes with a city id and 6 with a segment id. The second case differs from the first only in
    // the flag and shows that access is not added while the project still expands.
    const struct
    {
        const char* what;
        int32_t CPersonality::*percent;
        bool expansionDone;
        int32_t kind, target;
        int action;
        const char* line;
    } cases[] = {
        {"add access", &CPersonality::m_iRDAccess, true, 1, id("BBB"), 52,
         "Ann added move to add access to BBB_city"},
        {"add access while expanding", &CPersonality::m_iRDAccess, false, -1, 0, 0, nullptr},
        {"collapse", &CPersonality::m_iForceCollapse, false, 6, segment->GetId(), 49,
         "Ann added move to collapse shortline"},
        {"limit access", &CPersonality::m_iRDLimitAccess, false, 1, id("AAA"), 51,
         "Ann added move to limit access in AAA_city"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        CPersonality& personality = *ai->m_pPersonality;
        // With the five percentages at 0 and one raised to 100, the draw of the tested kind is
        // sure to pass and the others are sure to fail, so the result does not hang on the random
        // generator.
        personality.m_iAddShortline = personality.m_iControlShortline = personality.m_iRDAccess =
            personality.m_iForceCollapse = personality.m_iRDLimitAccess = 0;
        personality.*c.percent = 100;
        project->ResetDestination();
        // The flag is set after the reset, so that PeriodicWork sees the value of the case.
        project->m_bExpansionDone = c.expansionDone;
        log->clear();
        project->PeriodicWork();
        const std::vector<CAIMoveInfluence*> moves = movesOf<CAIMoveInfluence>();
        if (!c.line)
        {
            EXPECT_TRUE(moves.empty());
            continue;
        }
        ASSERT_EQ(moves.size(), 1u);
        EXPECT_EQ(moves[0]->m_iTargetKind, c.kind);
        EXPECT_EQ(moves[0]->m_iTarget, c.target);
        EXPECT_EQ((int)moves[0]->m_cAction, c.action);
        EXPECT_EQ(log->count(c.line), 1);
    }
}

// ---- optimising ----

// Ann holds AAA to BBB and CCC to DDD; her region counts say nothing is left to reach. The pairs
// AAA-DDD, BBB-CCC and AAA-BBB are the region's first three.
TEST_F(RegionGame, OptimisingBuildsTheMissingLegsOfTheFirstPairThatWantsThem)
{
    ASSERT_NE(eastward(ann, 2, 2), nullptr);
    ASSERT_NE(eastward(ann, 6, 2), nullptr);
    buildView();
    CWorldState& world = GetWorldState();
    const int a = ann->GetPlayerId(), b = bob->GetPlayerId();
    // With Ann's two segments, AAA to DDD lacks just the leg from BBB to CCC, and the second pair
    // is that very leg. Either pair therefore yields the same build, while AAA to BBB is already
    // joined and yields none.
    CCityPair* pairs[3] = {world.AddCityPair(id("AAA"), id("DDD")), world.AddCityPair(id("BBB"), id("CCC")),
                           world.AddCityPair(id("AAA"), id("BBB"))};
    const std::pair<int, int> bToC{id("BBB"), id("CCC")};
    // A pair is passed over when it is marked, has rank -1, or has rank 0 without traffic, and the
    // next one is tried. A pair that needs no leg gets the mark. Optimising is not tried at all
    // when Ann's deliveries reach one and a half times the rival's: 15 against 10 stops it, 14
    // does not.
    const struct
    {
        const char* what;
        int rank[3];
        int traffic[3];
        bool marked[3];
        int64_t annDeliveries, bobDeliveries;
        std::vector<std::pair<int, int>> builds;
        bool marks[3]; // afterwards
        int tries;
    } cases[] = {
        {"the first pair", {1, 1, 1}, {0, 0, 0}, {}, 0, 10, {bToC}, {false, false, false}, 1},
        {"a marked first pair", {1, 1, 1}, {0, 0, 0}, {true}, 0, 10, {bToC}, {true, false, false}, 1},
        {"no rank", {-1, 1, 1}, {0, 0, 0}, {}, 0, 10, {bToC}, {false, false, false}, 1},
        {"rank 0 and no traffic", {0, 0, 1}, {0, 5, 0}, {}, 0, 10, {bToC}, {false, false, false}, 1},
        {"a pair already joined is marked", {-1, -1, 1}, {0, 0, 0}, {}, 0, 10, {}, {false, false, true}, 1},
        {"leading by half again", {1, 1, 1}, {0, 0, 0}, {}, 15, 10, {}, {false, false, false}, 0},
        {"leading by less", {1, 1, 1}, {0, 0, 0}, {}, 14, 10, {bToC}, {false, false, false}, 1},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        for (auto [company, deliveries] : {std::pair{ann, c.annDeliveries}, std::pair{bob, c.bobDeliveries}})
        {
            // The ledger keeps its entries from case to case, so only the difference is booked.
            // Going from the case with 15 to the one with 14, for example, adds an entry of -1.
            const int32_t now = GetGame().m_iGameTime;
            const int64_t had = company->GetRegionDeliveries(project->m_iRegion, now);
            company->GetRegionLedger().AddEntry(project->m_iRegion, deliveries - had, now);
            ASSERT_EQ(company->GetRegionDeliveries(project->m_iRegion, now), deliveries);
        }
        // The list is refilled for each case in the same order, because Optimize takes the pairs
        // as they stand in it and the marks are read back by index.
        east()->m_Cargo.removeAll();
        for (int i = 0; i < 3; ++i)
        {
            pairs[i]->m_aiRank[a] = c.rank[i];
            pairs[i]->m_aiSecondTraffic[a] = c.traffic[i];
            pairs[i]->m_abMark[a] = c.marked[i] ? 1 : 0;
            east()->m_Cargo.add(pairs[i]);
        }
        // Equal presence and reach mean that no city is left to expand to. Otherwise Optimize
        // would go back to expansion before it looked at any pair.
        east()->m_aiPresence[a] = east()->m_aiReach[a] = 4;
        east()->m_aiPresence[b] = east()->m_aiReach[b] = 0;
        project->ResetDestination();
        project->m_bExpansionDone = true;
        log->clear();
        project->Optimize();
        EXPECT_TRUE(project->m_bExpansionDone);
        EXPECT_EQ(builds(), c.builds);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(pairs[i]->m_abMark[a] != 0, c.marks[i]) << i;
        EXPECT_EQ(log->count("Trying to optimize route from "), c.tries);
        EXPECT_EQ(log->count("\tOptimizing build from BBB_city to CCC_city"), c.builds.empty() ? 0 : 1);
    }
    east()->m_Cargo.removeAll();

    // A city of the region still to reach turns expansion back on, and nothing else happens.
    project->ResetDestination();
    // Reach is now one more than the presence of 4 set in the loop, which stands for one city
    // still to be gained.
    east()->m_aiReach[a] = 5;
    project->Optimize();
    EXPECT_FALSE(project->m_bExpansionDone);
    EXPECT_TRUE(builds().empty());
}

// ---- the route search ----

// A cheaper arrival at a city the search has seen takes the new parent and that leg's segment: a
// leg kept with the old parent's segment would be taken as built.
TEST_F(RegionGame, ACheaperArrivalTakesItsOwnLegsSegment)
{
    buildView();
    CAICitySearch search(project);
    // The goal is set by hand before the nodes are made, since FindRoute, which normally stores
    // it, is not called here.
    project->m_sGoalCity = id("EEE");
    auto* dear = new CAICityNode(nullptr, id("AAA"), -1, search);
    auto* cheap = new CAICityNode(nullptr, id("FFF"), -1, search);
    // The high cost makes an arrival at BBB by way of AAA far dearer than one by way of FFF. Both
    // c and f are raised so that the node's figures agree.
    dear->c = dear->f = 100000;
    search.addToOpen(dear);
    search.addToOpen(cheap);
    // BBB is first reached from the dear start over segment 7, that is, over a leg that counts as
    // built.
    auto* first = new CAICityNode(dear, id("BBB"), 7, search);
    search.testNode(first);
    // The second arrival comes from the cheap start without a segment. The search updates the node
    // it already knows instead of keeping a second one for BBB, which is why the checks look at
    // first. FFF is no neighbour of BBB, but testNode is handed the finished node and need not
    // care.
    search.testNode(new CAICityNode(cheap, id("BBB"), -1, search));
    EXPECT_EQ(first->parent, cheap);
    EXPECT_EQ(first->m_iSegment, -1);
    EXPECT_LT(first->f, dear->f);
}

// ---- the project's life ----

TEST_F(RegionGame, TheAIMakesOneProjectPerScenarioRegionOnTheFirstPhase)
{
    // The options are global, so a copy is put back at the end. The checks after the change are
    // EXPECTs, which do not leave the test early and skip that step.
    const DebugOptions saved = theDebugOptions;
    // This also removes the project made in SetUp, so the fixture's project pointer must not be
    // used in the rest of this test.
    ai->m_Projects.deleteAll();
    ai->SetupProjects(0);
    auto regional = [this]
    {
        std::vector<std::string> names;
        // The AI may set up projects of other types as well, so the list is filtered by type
        // before names are compared.
        for (int i = 0; i < ai->m_Projects.getUsedSize(); ++i)
            if (ai->GetProject(i)->GetType() == PJ_REGIONAL_DOMINANCE)
                names.push_back(ai->GetProject(i)->getName());
        return names;
    };
    EXPECT_EQ(regional(), (std::vector<std::string>{"RD: Eastern Lands"}));
    // The western region gives no bonus: its project ended in the first ranking.
    std::vector<std::string> finished;
    for (LinkedListNode* node = ai->m_FinishedProjects.getHead(); node; node = node->next)
        if (static_cast<CAIProject*>(node->object)->GetType() == PJ_REGIONAL_DOMINANCE)
            finished.push_back(node->object->getName());
    EXPECT_EQ(finished, (std::vector<std::string>{"RD: Western Lands"}));

    ai->m_Projects.deleteAll();
    theDebugOptions.FORBID_AI_PJ_REGION = true;
    ai->SetupProjects(0);
    EXPECT_TRUE(regional().empty());
    theDebugOptions = saved;
}

// The wait must be more than 240 units of game time. At exactly 240 nothing happens and the stamp
// stays as it was; at 241 the offer is made and the stamp moves to now.
TEST_F(RegionGame, TheOffersAreWeighedWhenTwoMonthsHavePassed)
{
    ASSERT_NE(shortlineSegment(), nullptr);
    // Without access Ann wants the segment even though both cities have room, so the missing offer
    // in the first half can only be due to the timer.
    ann->SetCountryAccess(0, false);
    buildView();
    const int32_t now = GetGame().m_iGameTime;
    project->m_tLastOfferCheck = now - 240;
    project->doit();
    EXPECT_TRUE(movesOf<CAIMoveBuyShortline>().empty());
    EXPECT_EQ(project->m_tLastOfferCheck, now - 240);
    project->m_tLastOfferCheck = now - 241;
    project->doit();
    EXPECT_EQ(movesOf<CAIMoveBuyShortline>().size(), 1u);
    EXPECT_EQ(project->m_tLastOfferCheck, now);
}

// XXX lies across the border from EEE, in a country Ann has no access to.
TEST_F(RegionGame, RoutesAcrossTheBorderNeedTheCrossingFlagWhereBordersAreStrict)
{
    setNeighbours("EEE", {"DDD", "XXX"});
    // The crossing flag is bit 15 of a city's flags. Where borders are strict, the goal and the
    // last city before the border both need it; one flag of the two is not enough.
    const uint32_t crossing = 1u << 15;
    const struct
    {
        const char* what;
        bool strict, goalFlag, lastFlag;
        bool found;
    } cases[] = {
        {"no access and no flag at the goal", true, false, true, false},
        {"the goal's flag alone", true, true, false, false},
        {"both flags", true, true, true, true},
        {"borders not strict", false, false, false, true},
    };
    // The original flags are kept so that each case adds the bit to the same base and no flag is
    // carried over from the case before.
    const uint32_t goalFlags = city("XXX")->GetFlags(), lastFlags = city("EEE")->GetFlags();
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        GetGame().GetGameOptions().StrictNationalBorders = c.strict;
        city("XXX")->SetFlags(c.goalFlag ? goalFlags | crossing : goalFlags);
        city("EEE")->SetFlags(c.lastFlag ? lastFlags | crossing : lastFlags);
        buildView();
        // A null result means that no route exists. The goal city is stored in the project either
        // way, which the check below relies on.
        CAICityNode* goal = project->FindRoute(id("XXX"), -1);
        EXPECT_EQ(goal != nullptr, c.found);
        EXPECT_EQ(project->m_sGoalCity, id("XXX"));
        if (!goal) continue;
        std::vector<int> route;
        // The chain runs from the goal back to the start, so each city is put in at the front to
        // get the order of travel.
        for (CAICityNode* n = goal; n; n = n->Parent())
            route.insert(route.begin(), n->m_iCity);
        EXPECT_EQ(route,
                  (std::vector<int>{id("AAA"), id("BBB"), id("CCC"), id("DDD"), id("EEE"), id("XXX")}));
    }
}

// ---- the auction's view ----

// The shortline's segment joins DDD and EEE, where neither company is present; the region counts
// are set by hand.
TEST_F(RegionGame, ASegmentIsRatedByTheEndsEachCompanyLacksAndItsStanding)
{
    CTrackSegment* segment = shortlineSegment();
    ASSERT_NE(segment, nullptr);
    buildView();
    const int a = ann->GetPlayerId(), b = bob->GetPlayerId();
    // While expanding, Ann's own interest is 3 for each end she lacks, so 2 x 3 = 6. Once
    // expansion is done, equal totals of 9 give Bob 2 x 5 = 10. In the last case the totals are 4
    // + 7 = 11 and 1 + 2 = 3, a gap of 800 / 11 = 72 percent, and he gets 0.
    const struct
    {
        const char* what;
        bool done;
        int annPresent, annReach, bobPresent, bobReach;
        int annInterest, bobInterest;
    } cases[] = {
        {"expanding", false, 2, 6, 2, 6, 6, 0},                  // both ends missing, x 3
        {"expanding, a rival absent", false, 1, 6, 0, 6, 6, 10}, // 1 < 7 / 2
        {"expanding, no standing at all", false, 0, 0, 0, 0, 0, 0},
        {"done, close rivals", true, 3, 6, 3, 6, 10, 10},     // Bob: 2 ends x 5
        {"done, a rival far ahead", true, 1, 2, 4, 7, 10, 0}, // (11 - 3) x 100 / 11
    };
    int32_t interests[kPlayerSlotCount];
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        east()->m_aiPresence[a] = (int16_t)c.annPresent;
        east()->m_aiReach[a] = (int16_t)c.annReach;
        east()->m_aiPresence[b] = (int16_t)c.bobPresent;
        east()->m_aiReach[b] = (int16_t)c.bobReach;
        project->m_bExpansionDone = c.done;
        // The array is filled with -1 first, so the 0 expected in the last player slot shows that
        // RateSegment also writes slots of companies that do not count.
        std::fill(std::begin(interests), std::end(interests), -1);
        project->RateSegment(segment->GetId(), interests);
        EXPECT_EQ(interests[a], c.annInterest);
        EXPECT_EQ(interests[b], c.bobInterest);
        EXPECT_EQ(interests[kPlayerSlotCount - 1], 0);
    }
    // An unknown segment clears the result as well: Ann's slot still holds 10 from the last case
    // and must come back as 0.
    project->RateSegment(99999, interests);
    EXPECT_EQ(interests[a], 0);
}

// ---- rivals, cities and needs ----

TEST_F(RegionGame, ARivalBuildingIntoTheRegionLowersTheAttitudeTowardHim)
{
    CTrackSegment* intoRegion = eastward(bob, 4, 2);
    ASSERT_NE(intoRegion, nullptr);
    buildView();
    const int a = ann->GetPlayerId(), b = bob->GetPlayerId();
    // Bob's reach is compared with the number of cities where Ann is present. At 3 against 3 his
    // track counts as a threat, at 2 against 3 it does not.
    const struct
    {
        const char* what;
        int annPresent, bobReach;
        bool lower;
    } cases[] = {
        {"a rival reaching as far", 3, 3, true},
        {"a rival reaching less", 3, 2, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        east()->m_aiPresence[a] = (int16_t)c.annPresent;
        east()->m_aiReach[b] = (int16_t)c.bobReach;
        // The attitude is a running figure, so it starts from 0 in each case and a drop can be
        // read from its sign.
        ai->m_cAttitude[b] = 0;
        project->OnTrackPurchased(intoRegion);
        EXPECT_EQ(ai->m_cAttitude[b] < 0, c.lower);
    }
}

TEST_F(RegionGame, ALeaderFacingARivalWithTrackOfHisOwnTellsHimSoAboutTheRegion)
{
    // Four segments each: Ann along the row, Bob on the lines south and east of it.
    for (int x : {2, 4, 6, 8})
        ASSERT_NE(eastward(ann, x, 2), nullptr);
    // Three steps south lead from row 2 to row 5, so Bob's first two segments join AAA to FFF and
    // BBB to GGG. His others run from FFF to GGG and from EEE to XXX.
    const std::vector<uint16_t> south = {cell(DIRECTION_SOUTH), cell(DIRECTION_SOUTH), cell(DIRECTION_SOUTH)};
    CTrackSegment* intoRegion = lay(bob->GetPlayerId(), 2, 2, south, kSegmentPrebuilt);
    ASSERT_NE(intoRegion, nullptr);
    ASSERT_NE(lay(bob->GetPlayerId(), 4, 2, south, kSegmentPrebuilt), nullptr);
    ASSERT_NE(eastward(bob, 2, 5), nullptr);
    ASSERT_NE(eastward(bob, 10, 2), nullptr);
    buildView();
    TempDir dir;
    const std::string path = dir.file("ai_chat.ini");
    // The capital words are placeholders that the chat code fills in. The section holds this one
    // line, so the text that comes out is known in advance.
    WriteWholeFile(path, "[Default_Chat]\nBuildIntoTryForRegion=PLAYER, TRACK will not win you REGION.\n");
    // The strings are installed after buildView, which sets up the world state they are stored in,
    // and they are removed at the end of the test.
    GetWorldState().m_pDefaultChat = std::make_unique<CAIChatStringSet>();
    GetWorldState().m_pDefaultChat->Read("Default_Chat", path.c_str());
    ai->m_bActive = 1;
    const int a = ann->GetPlayerId(), b = bob->GetPlayerId();
    // Ann's presence of 5 and Bob's reach of 6 lower the attitude in both cases. The remark
    // further depends on presence: at 5 each she still counts as a leader and speaks, at 6 for Bob
    // she keeps silent.
    const struct
    {
        const char* what;
        int bobPresent;
        bool speaks;
    } cases[] = {
        {"Ann present at as many cities", 5, true},
        {"Bob present at more", 6, false},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        east()->m_aiPresence[a] = 5;
        east()->m_aiReach[b] = 6;
        east()->m_aiPresence[b] = (int16_t)c.bobPresent;
        // The last remark is placed far in the past, so that one made in an earlier case cannot
        // hold this one back.
        gLastAIChatTime.Get() = -100000;
        SeedAIRandomForChat();
        ai->m_cAttitude[b] = 0;
        // Requests left from before are discarded, because the test counts everything posted from
        // here on.
        TakeRequests();
        project->OnTrackPurchased(intoRegion);
        EXPECT_LT(ai->m_cAttitude[b], 0);
        const std::vector<PostedRequest> said = TakeRequests();
        if (!c.speaks)
        {
            EXPECT_TRUE(said.empty());
            continue;
        }
        ASSERT_EQ(said.size(), 1u);
        EXPECT_EQ(said[0].id, COMMAND_AI_CHAT);
        EXPECT_EQ(said[0].player, a);
        const std::string expected =
            "Bob, " + intoRegion->GetName(false, false) + " will not win you Eastern Lands.";
        // The payload is read as a zero-terminated string. PLAYER becomes the name Bob and not the
        // railroad's name, and TRACK the segment's own name.
        EXPECT_EQ(std::string((const char*)said[0].payload.data()), expected);
    }
    GetWorldState().m_pDefaultChat.reset();
}

TEST_F(RegionGame, TheProjectWantsSegmentsIntoItsRegionAndDropsARouteToAChangedCity)
{
    CTrackSegment* east = eastward(bob, 4, 2);
    ASSERT_NE(east, nullptr);
    CPlayer* sl = GetGame().AddPlayer("SL Manager", "Shortline", "SL", PLAYER_KIND_SHORTLINE, -1);
    ASSERT_NE(sl, nullptr);
    // WWW's own segment, four tiles east of it: beyond the map's cities.
    CTrackSegment* west = lay(sl->GetPlayerId(), 14, 9, {cell(DIRECTION_EAST)}, kSegmentPrebuilt);
    ASSERT_NE(west, nullptr);
    // Bob's segment runs from BBB to CCC, both of them in the region.
    EXPECT_TRUE(project->WantsSegment(east));
    EXPECT_TRUE(project->WantsSegment(west)); // an end without a city

    buildView();
    project->PickDestination();
    ASSERT_NE(project->m_sDestination, -1);
    ASSERT_GT(project->GetMoveCount(), 0);
    // WWW is in the other region and not on the route, so the moves stay. A change to the
    // destination itself drops both the moves and the destination, leaving the project free to
    // pick again.
    project->CityChanged(id("WWW"));
    EXPECT_GT(project->GetMoveCount(), 0);
    project->CityChanged(project->m_sDestination);
    EXPECT_EQ(project->GetMoveCount(), 0);
    EXPECT_EQ(project->m_sDestination, -1);
}

TEST_F(RegionGame, TheNeedsCountTheCitiesLeftAtTheAverageBuildCost)
{
    buildView();
    const int a = ann->GetPlayerId();
    // The cities left are reach less presence: 5 - 2 = 3, then 4 - 0 = 4, and 4 - 4 = 0, which
    // asks for no cash at all.
    const struct
    {
        const char* what;
        int present, reach;
        int64_t cash;
    } cases[] = {
        {"three cities left", 2, 5, 3 * kAIProjectDefaultBuildCost},
        {"present nowhere", 0, 4, 4 * kAIProjectDefaultBuildCost},
        {"nothing left", 4, 4, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        east()->m_aiPresence[a] = (int16_t)c.present;
        east()->m_aiReach[a] = (int16_t)c.reach;
        project->UpdateNeeds();
        EXPECT_EQ(project->m_Needs[AI_RES_CASH], c.cash);
    }
}

// Bob holds FFF, GGG and BBB, Ann only her headquarters: a third of the leader's cities.
TEST_F(RegionGame, FarBehindTheLeaderACompanyCallsForAShortlineOrControlOfOneItCannotPayFor)
{
    CTrackSegment* segment = shortlineSegment();
    ASSERT_NE(segment, nullptr);
    // This gives Bob FFF and GGG, and his headquarters below add BBB, for three cities against
    // Ann's one.
    ASSERT_NE(eastward(bob, 2, 5), nullptr);
    city("BBB")->SetHQ(bob->GetPlayerId(), true);
    buildView();
    // The region state works out its own presence counts here, instead of having them set by hand
    // as in other tests, and the two assertions make sure that the test starts from 3 and 1.
    east()->doit();
    ASSERT_EQ(east()->m_aiPresence[bob->GetPlayerId()], 3);
    ASSERT_EQ(east()->m_aiPresence[ann->GetPlayerId()], 1);
    CPersonality& personality = *ai->m_pPersonality;

    // A city without the shortline company, drawn from the region's list.
    personality.m_iAddShortline = 100;
    project->PeriodicWork();
    std::vector<CAIMoveInfluence*> moves = movesOf<CAIMoveInfluence>();
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0]->m_iTargetKind, 1);
    EXPECT_EQ((int)moves[0]->m_cAction, 53);
    // The city is drawn at random, so the test checks what must hold for whichever comes up: it
    // lies in the project's region and the shortline company is not yet there.
    const CCity* chosen = GetGame().GetCity(moves[0]->m_iTarget);
    ASSERT_NE(chosen, nullptr);
    EXPECT_EQ(chosen->GetRegion(), project->m_iRegion);
    EXPECT_FALSE(chosen->HasPlayerPresence(GetGame().m_iShortlinePlayer, false, -1));
    EXPECT_EQ(log->count("Ann added move to create shortline in " + chosen->GetName()), 1);

    // An offer into the region Ann has no access to, which she cannot pay yet: control of the
    // segment instead.
    ann->SetCountryAccess(0, false);
    personality.m_iAddShortline = 0;
    personality.m_iControlShortline = 100;
    personality.m_iAcquisitionMinChance = personality.m_iAcquisitionMaxChance = 50;
    // The offer has to exist and be out of reach at the same time: EvaluateShortlineOffers still
    // makes it with no cash, and PeriodicWork then finds a purchase Ann cannot pay for.
    ann->SetCash(0);
    project->ResetDestination();
    project->EvaluateShortlineOffers();
    ASSERT_EQ(movesOf<CAIMoveBuyShortline>().size(), 1u);
    // The order matters, because the control move takes its segment from the purchase already
    // waiting in the project. Without that offer there would be nothing to gain control of.
    project->PeriodicWork();
    moves = movesOf<CAIMoveInfluence>();
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0]->m_iTargetKind, 6);
    EXPECT_EQ(moves[0]->m_iTarget, segment->GetId());
    EXPECT_EQ((int)moves[0]->m_cAction, 47);
    EXPECT_EQ(log->count("Ann added move control shortline"), 1);
}

} // namespace
