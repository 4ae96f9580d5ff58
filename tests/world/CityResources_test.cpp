// City resources and bounties on small maps: the limits on counted and uncounted resources, the
// types a city may produce, a factory-only city, the cities that take each type, the site's tile
// near the city, the monthly chance, the start-up pass, and the bounty priced by planned track to
// the nearest neighbours, paid once or withdrawn.
#include "tests/support/ScopedGameScenario.h"
#include "tests/world/PathFixture.h"

#include "companies/Player.h"
#include "companies/ScenarioRegion.h"
#include "engine/Game.h"
#include "engine/TickerList.h"
#include "lib/MessageIds.h"
#include "lib/StringTable.h"
#include "world/CargoGenerator.h"
#include "world/City.h"
#include "world/CityArray.h"
#include "world/GhostSegment.h"
#include "world/ResourceSite.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

using namespace path_test;
using city_test::CityText;
using city_test::simpleCity;

namespace
{

// Region East: the bounty percent until the end year, and the yearly entries (all 21 decades);
// West: no bounty.
std::string scenarioText(int percent = 50, int bountyEnd = 1900, int entries = 60000)
{
    std::string limits;
    for (int i = 0; i < 21; ++i)
        limits += (i ? " " : "") + std::to_string(entries);
    return "[General]\n[Regions]\nEast=\"East\" \"E.\" 1830 40 " + std::to_string(bountyEnd) + " " +
           std::to_string(percent) + " none 10 none\nWest=\"West\" \"W.\" 1830 40 1900 0 none 10 none\n" +
           "[Region_Resources]\nEast=" + limits + "\nWest=" + limits + "\n";
}

CityText withLetters(const std::string& key, int x, int y, const std::string& letters,
                     const std::string& tail = "")
{
    CityText c = simpleCity(key, x, y);
    c.letters = letters;
    c.tail = tail;
    return c;
}

class CityResources : public PathGame
{
protected:
    void SetUp() override
    {
        PathGame::SetUp();
        m_savedEngineState = GetGame().GetEngineRandom().getState();
        GetGame().GetEngineRandom().Seed(12345);
        // Grass carries every resource well.
        for (int t = 1; t <= 7; ++t)
            terrain[TERRAIN_TYPE_GRASS].cResources[t] = 2;
        WriteWholeFile(dir.file("strings.tbl"),
                       "TickerNewResource = A TYPE industry near CITY ships to DESTCITY.\n"
                       "CityNoResourceAtAll = No industry at all.\n"
                       "CityNoResourceRegionFull = The region is full.\n"
                       "CityNoResourceCityFullCargoGen = MAX industries already.\n"
                       "CityNoResourceCityFullResources = MAX resource sites already.\n");
        ScopedCaptureLogger quiet;
        theStringTable.Clear(); // these texts alone
        theStringTable.LoadStringTable(dir.file("strings.tbl").c_str());
    }
    void TearDown() override
    {
        GetTickerList().Clear();
        GetGame().GetEngineRandom().Seed(m_savedEngineState);
        PathGame::TearDown();
    }

    // The map, then the cities, then the scenario, whose regions bind to the cities' regions.
    void world(const std::vector<std::string>& rows, const std::vector<CityText>& list)
    {
        loadMap(rows);
        placeCities(list);
        readScenario(scenarioText());
        ASSERT_NE(GetGame().GetScenarioRegion(list.empty() ? 0 : city(list[0].key.c_str())->GetRegion()),
                  nullptr);
        drainQueues();
        log->clear();
    }
    void plainWorld(const std::vector<CityText>& list)
    {
        world(std::vector<std::string>(10, "............"), list);
    }

    void readScenario(const std::string& text)
    {
        ASSERT_EQ(scenario.read(text), 0);
        scenario->BindToMap();
    }

    static void setCounts(CCity* c, int type, int counted, int uncounted)
    {
        c->SetFlags((c->GetFlags() & 0x0000FFFF) | (uint32_t)type << 16 | (uint32_t)counted << 20 |
                    (uint32_t)uncounted << 24);
    }
    // The sites on the map, as (city, destination, type) and their tiles.
    static int sitesOnMap()
    {
        int n = 0;
        const CTileGrid& grid = GetGame().GetTileGrid();
        for (int y = 0; y < grid.GetHeight(); ++y)
            for (int x = 0; x < grid.GetWidth(); ++x)
                if (const CResourceSite* s = grid.GetResourceAt(x, y))
                {
                    EXPECT_EQ(s->m_iX, x);
                    EXPECT_EQ(s->m_iY, y);
                    ++n;
                }
        return n;
    }

    ScopedGameScenario scenario;

private:
    uint32_t m_savedEngineState = 0;
};

TEST_F(CityResources, TypeNames)
{
    const char* names[] = {"None",   "Cattle",  "Grain", "Timber", "Oil and chemicals",
                           "Mining", "Factory", "Port"};
    for (int t = 0; t <= 7; ++t)
        EXPECT_STREQ(GetResourceTypeName(t), names[t]);
    EXPECT_STREQ(GetResourceTypeName(8), "<Error>");
    EXPECT_STREQ(GetResourceTypeName(-1), "<Error>");
    CResourceSite site(3, RESOURCE_TIMBER);
    EXPECT_STREQ(site.GetTypeName(), "Timber");
    EXPECT_FALSE(site.IsPlaced());
    EXPECT_EQ(site.m_iDestination, 0xFFFF);
}

TEST_F(CityResources, LimitsOnCountedAndUncountedResources)
{
    CityText west = withLetters("WWW", 8, 5, "C-------");
    west.region = "West";
    plainWorld({withLetters("AAA", 2, 5, "C-------"), west});
    CCity* a = city("AAA");

    const struct
    {
        int counted;
        bool uncounted;
        bool expected;
        int max; // in the refusal text
    } cases[] = {
        {0, false, true, 0}, {1, false, true, 0}, {2, false, false, 2},
        {2, true, true, 0},  {3, true, false, 3}, {4, true, false, 3},
    };
    std::string text;
    for (const auto& c : cases)
    {
        setCounts(a, 0, c.counted, 0);
        EXPECT_EQ(a->CanAddResource(c.uncounted, &text), c.expected) << c.counted << " " << c.uncounted;
        if (!c.expected)
        {
            EXPECT_EQ(text, std::to_string(c.max) + " resource sites already.");
        }
    }

    // A city with ten freight links takes no resource.
    CCity* w0 = city("WWW");
    for (int i = 0; i < 10; ++i)
        ASSERT_NE(w0->AddCargoGenerator(a->GetId(), 1, 1, nullptr), nullptr);
    EXPECT_FALSE(w0->CanAddResource(true, &text));
    EXPECT_EQ(text, "10 industries already.");
    text.clear();

    // Uncounted resources do not count against the first two.
    setCounts(a, 1, 1, 3);
    EXPECT_TRUE(a->CanAddResource(false, nullptr));

    // A region whose entries for the year are used up refuses counted resources only.
    setCounts(a, 0, 0, 0);
    readScenario(scenarioText(50, 1900, 0));
    EXPECT_FALSE(a->CanAddResource(false, &text));
    EXPECT_EQ(text, "The region is full.");
    EXPECT_TRUE(a->CanAddResource(true, nullptr));
    EXPECT_FALSE(a->CanTakeAnyResource(false, &text));
    EXPECT_EQ(text, "No industry at all.");
    EXPECT_TRUE(a->CanTakeAnyResource(true, nullptr));

    // Through the real path: two counted resources, then only an uncounted third.
    readScenario(scenarioText());
    CCity* w = city("AAA");
    city("WWW")->SetPopulation(200);
    ASSERT_TRUE(w->PlaceNewResource(RESOURCE_CATTLE, true, true));
    ASSERT_TRUE(w->PlaceNewResource(RESOURCE_CATTLE, true, true));
    EXPECT_EQ(w->GetResourceCount(), 2);
    EXPECT_FALSE(w->CanProduceResource(RESOURCE_CATTLE, false, nullptr));
    EXPECT_TRUE(w->CanProduceResource(RESOURCE_CATTLE, true, nullptr));
    ASSERT_TRUE(w->PlaceNewResource(RESOURCE_CATTLE, true, false));
    EXPECT_EQ(w->GetResourceCount(), 2);
    EXPECT_EQ(w->GetUncountedResourceCount(), 1);
    EXPECT_EQ(sitesOnMap(), 2); // the uncounted one has no tile, nor a generator
    EXPECT_EQ(w->GetCargoGeneratorCount(1), 2);
    // Each resource counted an entry of the city's region, under its type.
    const CScenarioRegion* region = GetGame().GetScenarioRegion(w->GetRegion());
    EXPECT_EQ(region->GetEntryCount(), 3);
    EXPECT_EQ(region->GetCountryEntryCount(RESOURCE_CATTLE), 3);
}

TEST_F(CityResources, TheTypesACityMayProduce)
{
    plainWorld({withLetters("AAA", 2, 5, "C-T-----"), withLetters("BBB", 8, 5, "CGTOMFPB", "1,0")});
    CCity* a = city("AAA");
    CCity* b = city("BBB");
    std::string text;
    const int allowedA[] = {0, 1, 0, 1, 0, 0, 0, 0, 0};
    for (int t = 0; t <= 8; ++t)
    {
        EXPECT_EQ(a->CanProduceResource(t, false, &text), allowedA[t] != 0) << t;
        if (!allowedA[t])
        {
            EXPECT_EQ(text, "City is not eligible for a resource of this type.");
        }
    }
    // Every letter allows types 1 to 6; a port is never produced.
    for (int t = 1; t <= 6; ++t)
        EXPECT_TRUE(b->CanProduceResource(t, false, nullptr)) << t;
    EXPECT_FALSE(b->CanProduceResource(RESOURCE_PORT, false, nullptr));

    // Once producing timber, only timber.
    setCounts(a, RESOURCE_TIMBER, 1, 0);
    EXPECT_TRUE(a->CanProduceResource(RESOURCE_TIMBER, false, nullptr));
    EXPECT_FALSE(a->CanProduceResource(RESOURCE_CATTLE, false, &text));
    EXPECT_EQ(text, "City is already producing another type of resource.");
}

TEST_F(CityResources, AFactoryOnlyCityNeedsACityWithAPort)
{
    plainWorld({withLetters("FFF", 2, 5, "-----F--"), withLetters("BIG", 8, 5, "--------")});
    CCity* f = city("FFF");
    city("BIG")->SetPopulation(500);
    for (int t = 1; t <= 7; ++t)
        EXPECT_EQ(f->CanProduceResource(t, false, nullptr), t == RESOURCE_FACTORY) << t;

    // A large city takes no factory goods; only a port does.
    drainQueues();
    f->PickResource(1, false);
    EXPECT_TRUE(log->contains("Cannot find a destination for resource type 6"));
    EXPECT_EQ(f->GetResourceType(), RESOURCE_FACTORY);
    EXPECT_EQ(f->GetResourceCount(), 1); // the failed attempt keeps its count
    EXPECT_EQ(sitesOnMap(), 0);
    EXPECT_TRUE(popUpdates().empty());
}

TEST_F(CityResources, AFactoryShipsToAPortAndIsAnnounced)
{
    plainWorld({withLetters("FFF", 2, 5, "-----F--"), withLetters("PRT", 8, 5, "------P-", "1,0")});
    CCity* f = city("FFF");
    CCity* port = city("PRT");
    GetGame().m_iEngineState = ENGINE_RUNNING;
    f->PickResource(1, false);
    GetGame().m_iEngineState = ENGINE_NO_SESSION;
    ASSERT_EQ(f->GetResourceCount(), 1);
    EXPECT_EQ(f->GetResourceType(), RESOURCE_FACTORY);
    ASSERT_EQ(sitesOnMap(), 1);

    const CTileGrid& grid = GetGame().GetTileGrid();
    const CResourceSite* site = nullptr;
    for (int y = 3; y <= 7 && !site; ++y)
        for (int x = 0; x <= 4 && !site; ++x)
            site = grid.GetResourceAt(x, y);
    ASSERT_NE(site, nullptr);
    EXPECT_EQ(site->m_iCity, f->GetId());
    EXPECT_EQ(site->m_iDestination, port->GetId());
    EXPECT_EQ(site->m_iType, RESOURCE_FACTORY);

    // The site feeds a freight generator toward the port.
    ASSERT_EQ(f->GetCargoGeneratorCount(1), 1);
    const CCargoGenerator* generator = f->GetCargoGenerator(1, 0);
    EXPECT_EQ(generator->GetResourceSite(), site);
    EXPECT_EQ(site->m_pGenerator, generator);
    EXPECT_EQ(generator->m_iDestination, port->GetId());
    EXPECT_EQ(generator->GetResourceType(), RESOURCE_FACTORY);

    // The new generator, the new resource and the ticker's message.
    const auto updates = popUpdates();
    ASSERT_EQ(updates.size(), 3u);
    EXPECT_EQ(updates[0].first, UPDATE_NEW_CARGO_GENERATOR);
    EXPECT_EQ(updates[1].first, 1030);
    EXPECT_EQ(updates[1].second, (uint32_t)f->GetId() | (uint32_t)port->GetId() << 16);
    ASSERT_EQ(GetTickerList().GetCount(), 1);
    EXPECT_EQ(GetTickerList().GetMessage(0)->GetText(),
              "A Factory industry near FFF_city ships to PRT_city.");

    // The map may go before the cities: the generator keeps the site, now on no tile, and
    // deletes it with itself.
    GetGame().GetTileGrid().Clear();
    EXPECT_FALSE(site->IsPlaced());
    EXPECT_EQ(generator->GetResourceType(), RESOURCE_FACTORY);
}

TEST_F(CityResources, TheCitiesThatTakeEachType)
{
    // 0 small, 1 large (class 3), 2 a port, 3 a port counted 8 (no seaport), 4 small with a port.
    plainWorld({simpleCity("SML", 1, 1), simpleCity("LRG", 4, 1), withLetters("PRT", 7, 1, "------P-", "1,0"),
                simpleCity("ODD", 10, 1), withLetters("PR2", 1, 8, "------P-", "1,0")});
    CCity* odd = city("ODD");
    odd->SetFlags(odd->GetFlags() | 8u << CITY_FLAG_PORT_COUNT_SHIFT);
    city("SML")->SetPopulation(50);
    city("LRG")->SetPopulation(200);
    city("PRT")->SetPopulation(50);
    odd->SetPopulation(50);
    city("PR2")->SetPopulation(50);

    const struct
    {
        int type;
        std::set<int> takers; // with city 4 excluded
    } cases[] = {
        {RESOURCE_NONE, {}},       {RESOURCE_CATTLE, {1}},    {RESOURCE_GRAIN, {1, 2, 3}},
        {RESOURCE_TIMBER, {1, 2}}, {RESOURCE_OIL, {1, 2, 3}}, {RESOURCE_MINING, {1, 2}},
        {RESOURCE_FACTORY, {2}},   {RESOURCE_PORT, {}},       {9, {}},
    };
    for (const auto& c : cases)
    {
        std::set<int> seen;
        for (int i = 0; i < 60; ++i)
            if (const CCity* found = cities().FindCityAcceptingResource(c.type, 4))
                seen.insert(found->GetId());
        EXPECT_EQ(seen, c.takers) << "type " << c.type;
    }
    EXPECT_EQ(GetGame().FindCityAcceptingResource(RESOURCE_FACTORY, 2)->GetId(), 4);
}

TEST_F(CityResources, TheSiteStandsNearerTheCityThanAnyNeighbour)
{
    // A at (5, 5), B at (9, 5): column 7 is as far from both. Only woods carry cattle.
    terrain[TERRAIN_TYPE_GRASS].cResources[RESOURCE_CATTLE] = 0;
    terrain[TERRAIN_TYPE_WOODS].cResources[RESOURCE_CATTLE] = 2;
    std::vector<std::string> rows(10, "............");
    for (auto& row : rows)
        row[7] = 'w';
    world(rows, {withLetters("AAA", 5, 5, "C-------"), simpleCity("BBB", 9, 5)});
    CCity* a = city("AAA");
    ASSERT_TRUE(a->HasNeighbour(city("BBB")->GetId()));
    CResourceSite site(a->GetId(), RESOURCE_CATTLE);
    EXPECT_FALSE(a->PickResourceLocation(&site, 1));
    EXPECT_FALSE(site.IsPlaced());

    // Woods one column nearer, marked in lower case: only the second-best pass finds them.
    terrain[TERRAIN_TYPE_WOODS].cResources[RESOURCE_CATTLE] = 1;
    rows.assign(10, "............");
    for (auto& row : rows)
        row[6] = 'w';
    world(rows, {withLetters("AAA", 5, 5, "C-------"), simpleCity("BBB", 9, 5)});
    a = city("AAA");
    city("BBB")->SetPopulation(200);
    // Track and a border keep a site off their tiles.
    ASSERT_NE(lay(0, 5, 5, {track_test::cell(DIRECTION_NORTH_EAST), track_test::cell(DIRECTION_NORTH)},
                  kSegmentPrebuilt),
              nullptr);
    ASSERT_NE(tile(6, 3)->GetFirstAtom(), nullptr);
    ASSERT_NE(tile(6, 4)->GetFirstAtom(), nullptr);
    GetGame().GetTileGrid().GetTileAt(6, 5)->SetBorderMark(1);
    EXPECT_FALSE(a->PickResourceLocation(&site, 2));
    ASSERT_TRUE(a->PlaceNewResource(RESOURCE_CATTLE, true, true));
    EXPECT_TRUE(log->contains(
        "CCity::PlaceNewResource used a second-best terrain type for resource 1 near AAA_city"));
    const CTileGrid& grid = GetGame().GetTileGrid();
    int found = 0;
    for (int y = 6; y <= 7; ++y)
        found += grid.GetResourceAt(6, y) != nullptr;
    EXPECT_EQ(found, 1); // (6, 3), (6, 4) carry track, (6, 5) the border
    EXPECT_EQ(sitesOnMap(), 1);

    // With no tile left the resource is still counted.
    terrain[TERRAIN_TYPE_WOODS].cResources[RESOURCE_CATTLE] = 0;
    ASSERT_FALSE(a->PlaceNewResource(RESOURCE_CATTLE, true, true));
    EXPECT_TRUE(log->contains(
        "CCity::PlaceNewResource failed to find a place for a resource of type 1 near AAA_city"));
    EXPECT_EQ(a->GetResourceCount(), 2);
    EXPECT_EQ(sitesOnMap(), 1);
}

TEST_F(CityResources, TheMonthlyChanceIsOneInTheRange)
{
    // No city takes cattle: each resource that comes is counted and goes no further.
    plainWorld({withLetters("AAA", 2, 5, "C-------"), simpleCity("SML", 8, 5)});
    CCity* a = city("AAA");
    auto clear = [&] { setCounts(a, 0, 0, 0); };
    int added = 0;
    for (int month = 0; month < 100; ++month, clear())
    {
        a->PickResource(1, true);
        added += a->GetResourceCount();
    }
    EXPECT_EQ(added, 100);

    added = 0;
    for (int month = 0; month < 5000; ++month, clear())
    {
        a->PickResource(500, true);
        added += a->GetResourceCount();
    }
    EXPECT_GE(added, 3);
    EXPECT_LE(added, 20);
    EXPECT_EQ(log->count("Cannot find a destination for resource type 1"), 100 + added);

    // The city's monthly work takes the chance once, on the engine stream.
    int32_t before = GetGame().GetEngineRandom().getDrawCount();
    a->DoMonthlyWork();
    EXPECT_EQ(GetGame().GetEngineRandom().getDrawCount(), before + 1);
    clear();

    // Two resources, counted or not, end the chances.
    setCounts(a, 1, 1, 1);
    const int32_t draws = GetGame().GetEngineRandom().getDrawCount();
    a->PickResource(1, true);
    EXPECT_EQ(GetGame().GetEngineRandom().getDrawCount(), draws);
    EXPECT_EQ(a->GetResourceCount(), 1);
    setCounts(a, 0, 0, 0);
}

TEST_F(CityResources, StartUpPlacesThePortsAndTriesEveryCity)
{
    // The port icon of PRT lies east of it; that of EDG off the map's edge.
    plainWorld({withLetters("PRT", 5, 5, "C-----P-", "1,0"), withLetters("EDG", 0, 0, "------P-", "-1,-1"),
                withLetters("CAT", 2, 8, "C-------"), simpleCity("BIG", 9, 8)});
    city("BIG")->SetPopulation(500);
    drainQueues();
    cities().PlaceStartupResources();
    const CResourceSite* port = GetGame().GetTileGrid().GetResourceAt(6, 5);
    ASSERT_NE(port, nullptr);
    EXPECT_EQ(port->m_iType, RESOURCE_PORT);
    EXPECT_EQ(port->m_iCity, city("PRT")->GetId());
    EXPECT_EQ(port->m_iDestination, 0xFFFF);
    EXPECT_EQ(city("PRT")->GetResourceType(), RESOURCE_CATTLE);
    EXPECT_EQ(city("CAT")->GetResourceType(), RESOURCE_CATTLE);
    EXPECT_EQ(city("EDG")->GetResourceType(), RESOURCE_NONE);
    EXPECT_EQ(sitesOnMap(), 3);
    // Quietly: only the new generators are heard of.
    for (const auto& update : popUpdates())
        EXPECT_EQ(update.first, UPDATE_NEW_CARGO_GENERATOR);
    EXPECT_EQ(city("PRT")->GetCargoGeneratorCount(1), 1);
}

// X at (5, 5) with neighbours W two squares west, E three squares east, and I, an island four
// squares north that no track reaches.
class CityBounties : public CityResources
{
protected:
    void SetUp() override
    {
        CityResources::SetUp();
        world({"............", "....~~~.....", "....~.~.....", "....~~~.....", "............", "............",
               "............", "............"},
              {simpleCity("XXX", 5, 5), simpleCity("WWW", 3, 5), simpleCity("EEE", 8, 5),
               simpleCity("III", 5, 2)});
        X = city("XXX");
        ann = addPlayer("Ann");
        ASSERT_NE(ann, nullptr);
        log->setCategoryCount(LOGCAT_COUNT);
        log->defineCategory(LOGCAT_Bounty, "Bounty", LOG_INFO);
        log->clear();
    }

    static int32_t plannedCost(const CCity* from, const CCity* to)
    {
        CGhostSegment route;
        EXPECT_EQ(route.BuildBetweenCities(from->GetId(), to->GetId(), -1), 0);
        TrackCostTotals totals;
        route.GetTotals(totals);
        return totals.totalToPay;
    }

    CCity* X = nullptr;
    CPlayer* ann = nullptr;
};

TEST_F(CityBounties, TheAverageOfThePlannedRoutesTimesThePercent)
{
    ASSERT_EQ(X->GetNeighbour(0), city("WWW")->GetId());
    ASSERT_EQ(X->GetNeighbour(1), city("EEE")->GetId());
    ASSERT_EQ(X->GetNeighbour(2), city("III")->GetId());
    // Straight grass: two and three steps.
    const int32_t west = plannedCost(X, city("WWW")), east = plannedCost(X, city("EEE"));
    EXPECT_EQ(west, 2 * kStraightTotal);
    EXPECT_EQ(east, 3 * kStraightTotal);

    EXPECT_TRUE(X->HasBounty(0xFFFF));
    EXPECT_EQ(X->AssignBounty(0xFFFF), 1400); // (2240 + 3360) / 2 x 50%
    EXPECT_EQ(X->GetCachedBounty(), 1400);
    EXPECT_TRUE(log->contains("XXX_city assigned a bounty of 1400"));

    const int64_t cash = ann->GetCash();
    X->PayBounty(ann->GetPlayerId());
    EXPECT_EQ(ann->GetCash(), cash + 1400);
    EXPECT_EQ(ann->GetMonthlyLedger().GetValue(0, CPlayer::IncomeLedgerCategory(IncomeKind::Bounty)), 1400);
    EXPECT_TRUE(log->contains("Giving bounty of 1400 to Ann for XXX_city"));
    const auto updates = popUpdates();
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates[0].first, UPDATE_REMOVE_BOUNTY);
    EXPECT_EQ(updates[0].second, X->GetId());
    EXPECT_TRUE(X->IsBountyPaid());
    EXPECT_FALSE(X->HasBounty(0xFFFF));
    EXPECT_EQ(X->AssignBounty(0xFFFF), 0);

    // Once only.
    X->PayBounty(ann->GetPlayerId());
    EXPECT_EQ(ann->GetCash(), cash + 1400);
    EXPECT_TRUE(popUpdates().empty());
}

// A reader off the engine thread sees the figure but keeps nothing: in a network game only the
// host runs the computer companies, so a kept value would differ between the machines.
TEST_F(CityBounties, AnEstimateKeepsNothing)
{
    EXPECT_EQ(X->EstimateBounty(0xFFFF), 1400);
    EXPECT_EQ(X->GetCachedBounty(), -1);
    EXPECT_FALSE(log->contains("assigned a bounty"));
    EXPECT_EQ(city("III")->EstimateBounty(0xFFFF), -1);

    EXPECT_EQ(X->AssignBounty(0xFFFF), 1400);
    EXPECT_EQ(X->EstimateBounty(0xFFFF), 1400);
    X->PayBounty(-1);
    EXPECT_EQ(X->EstimateBounty(0xFFFF), 0);
}

TEST_F(CityBounties, ACityNoTrackCanReachGetsNone)
{
    CCity* island = city("III");
    EXPECT_TRUE(island->HasBounty(0xFFFF));
    EXPECT_EQ(island->AssignBounty(0xFFFF), -1);
    EXPECT_EQ(island->GetCachedBounty(), -1);
    const int64_t cash = ann->GetCash();
    island->PayBounty(ann->GetPlayerId());
    EXPECT_EQ(ann->GetCash(), cash);
    EXPECT_FALSE(island->IsBountyPaid());
    EXPECT_TRUE(popUpdates().empty());
    EXPECT_FALSE(log->contains("Giving bounty"));
    EXPECT_FALSE(log->contains("assigned a bounty"));
}

TEST_F(CityBounties, NoBountyWithoutAPercentAndAWithdrawnOne)
{
    // A region without a bounty percent: nothing, and nothing kept.
    readScenario(scenarioText(0));
    EXPECT_FALSE(X->HasBounty(0xFFFF));
    EXPECT_EQ(X->AssignBounty(0xFFFF), 0);
    EXPECT_EQ(X->GetCachedBounty(), -1);
    // From the bounty's end year on there is none either.
    readScenario(scenarioText(50, 1850));
    EXPECT_EQ(X->AssignBounty(0xFFFF), 0);

    readScenario(scenarioText());
    X->PayBounty(-1);
    EXPECT_TRUE(X->IsBountyPaid());
    const auto updates = popUpdates();
    ASSERT_EQ(updates.size(), 1u);
    EXPECT_EQ(updates[0].first, UPDATE_REMOVE_BOUNTY);
    const int64_t cash = ann->GetCash();
    X->PayBounty(ann->GetPlayerId());
    EXPECT_EQ(ann->GetCash(), cash);
    EXPECT_TRUE(popUpdates().empty());
}

} // namespace
