// The default scenario, Scenario/na_standard.scn of the game folder the build makes, read and
// bound to the default map as the game does it: not one error or warning in any log category,
// a scenario region for every map region, slots whose region lists and awards' city sets name
// real regions and cities, starting tracks that become build requests with real locomotives, and
// a packet form that a client reads back whole.
#include "app/shell/VaspApp.h"
#include "companies/Award.h"
#include "companies/FillBonus.h"
#include "companies/Scenario.h"
#include "companies/ScenarioRegion.h"
#include "companies/ScenarioStartingTrack.h"
#include "companies/TransconBonus.h"
#include "engine/EngineOptions.h"
#include "engine/Game.h"
#include "engine/GameOptions.h"
#include "lib/BitArray.h"
#include "lib/ByteOrder.h"
#include "lib/Logger.h"
#include "lib/MessageIds.h"
#include "lib/Packet.h"
#include "lib/PacketQueue.h"
#include "lib/VersionedArchive.h"
#include "tests/support/CaptureLogger.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace
{

// Gathers the text of each error and warning in the order logged. Comparing the result with an
// empty vector makes a failed check print the messages themselves, not just a count.
std::vector<std::string> problems(const CaptureLogger& log)
{
    std::vector<std::string> out;
    for (const CapturedLine& line : log.lines())
        if (line.level == LOG_ERROR || line.level == LOG_WARNING) out.push_back(line.text);
    return out;
}

// Asks the set about each city of the global city array, so it only gives a useful number while a
// map is loaded.
int countCities(const CCitySet& set)
{
    int n = 0;
    const CCityArray& cities = GetGame().GetCityArray();
    for (int i = 0; i < cities.GetCount(); ++i)
        n += set.Contains(cities.GetCity(i)) ? 1 : 0;
    return n;
}

// A popped packet belongs to the caller, so each one is deleted here. A null from Pop ends the
// loop.
void drain(CPacketQueue& queue)
{
    while (CPacket* p = queue.Pop())
        delete p;
}

TEST(NaStandardScenario, LoadsAndBindsToTheDefaultMapWithoutAWord)
{
    const std::string game = VELMARCH_GAME_DIR;
    const std::string scenarioPath = game + "/Scenario/na_standard.scn";
    const std::string mapPath = game + "/maps/na_standard.gmp";
    const std::string cityPath = game + "/maps/na_standard.pmp";
    ASSERT_TRUE(std::filesystem::exists(scenarioPath)) << scenarioPath;
    // A missing scenario fails the test, but a missing map only skips it. The skip comes before
    // any global state is touched, so there is nothing to restore.
    if (!std::filesystem::exists(mapPath))
        GTEST_SKIP() << "the build made no default map (" << mapPath << ")";

    ScopedCaptureLogger log;
    log->setCategoryCount(LOGCAT_COUNT);
    for (int i = 0; i < LOGCAT_COUNT; ++i)
        log->defineCategory(i, g_LogCategoryNames[i], LOG_INFO);

    // The engine options belong to the one global game, so they are copied before ReadFromIni
    // overwrites them and put back at the end.
    CEngineOptions savedOptions;
    CEngineOptions::Copy(savedOptions, GetGame().GetEngineOptions());
    ASSERT_EQ(GetGame().GetEngineOptions().ReadFromIni((game + "/GameData/zelto.ini").c_str()), 0);
    ASSERT_EQ(GetGame().LoadMap(mapPath.c_str(), cityPath.c_str(), true), 0);
    // Drops what the map load logged, so the next check sees only messages from reading and
    // binding the scenario. The log is not cleared again, so the last check also covers the
    // starting tracks.
    log->clear();

    CScenario scenario;
    ASSERT_EQ(scenario.ReadFromIni(scenarioPath.c_str()), 0);
    // Binding works against the loaded map, so LoadMap has to come first.
    scenario.BindToMap();
    EXPECT_EQ(problems(*log), std::vector<std::string>{});

    // What the game options take from it.
    CGameOptions options;
    options.ApplyScenarioDefaults(&scenario);
    EXPECT_EQ(options.MapFileName, "na_standard.gmp");
    EXPECT_EQ(options.CityFileName, "na_standard.pmp");
    EXPECT_LT(options.StartYear, options.EndYear);
    EXPECT_EQ(scenario.GetHistoryFileName(), "na_standard.txt");
    EXPECT_GE(options.StartYear, scenario.GetStartYearEarliest());
    EXPECT_LE(options.StartYear, scenario.GetStartYearLatest());
    EXPECT_GE(options.EndYear, scenario.GetEndYearEarliest());
    EXPECT_LE(options.EndYear, scenario.GetEndYearLatest());

    // One scenario region for each of the map's regions, each bound.
    const CTileGrid& grid = GetGame().GetTileGrid();
    ASSERT_EQ(scenario.GetRegionCount(), grid.GetRegionCount());
    // Equal counts alone do not prove a one-to-one match. With three regions bound to ids 0, 1 and
    // 1 the counts agree, but this set ends with two entries and the size check fails.
    std::set<int> bound;
    for (int i = 0; i < scenario.GetRegionCount(); ++i)
    {
        const CScenarioRegion* region = scenario.GetRegionAt(i);
        SCOPED_TRACE(region->GetKey());
        EXPECT_GE(region->GetMapRegionId(), 0);
        bound.insert(region->GetMapRegionId());
        EXPECT_GT(region->GetRawBountyPercent(), 0);
        EXPECT_GT(region->GetBountyEnd(), scenario.GetStartYearEarliest());
        EXPECT_GT(region->GetEntryLimit(2030), 0);
        // Compares two booleans: the name "none" must go with kNoScenarioCountry, and any other
        // name must have resolved to a country.
        EXPECT_EQ(region->GetBountyCountryName() != "none", region->GetBountyCountry() != kNoScenarioCountry);
    }
    EXPECT_EQ((int)bound.size(), grid.GetRegionCount());

    // Slots, each with its section (else a warning above), and the shortline company's tracks.
    EXPECT_GE(scenario.GetDescriptionCount(), 2);
    EXPECT_LE(scenario.GetPlayerCountMaximum(), scenario.GetDescriptionCount());
    int withTracks = 0;
    for (int i = 0; i < scenario.GetDescriptionCount(); ++i)
    {
        const CScenarioPlayerDescription* d = scenario.GetDescriptionAt(i);
        if (d->GetStartingTracks().getUsedSize() > 0)
        {
            ++withTracks;
            EXPECT_EQ(d->GetPlayerType(), SCENARIO_PLAYER_AI) << d->GetLabel();
        }
    }
    EXPECT_GT(withTracks, 0);
    EXPECT_GT(scenario.GetShortlineStartingTracks().getUsedSize(), 0);

    // Awards: a transcontinental line with its sets full of cities, and the others.
    ASSERT_GE(scenario.GetAwardCount(), 2);
    bool transcon = false;
    for (int i = 0; i < scenario.GetAwardCount(); ++i)
    {
        CAward* award = scenario.GetAwardAt(i);
        SCOPED_TRACE(award->GetName());
        EXPECT_FALSE(award->GetExplanation().empty());
        EXPECT_GT(award->GetBonusCount(), 0);
        EXPECT_GT(award->GetCurrentPoints(), 0);
        // A country is optional, but one that is named must have resolved to an id of 0 or more.
        EXPECT_TRUE(award->GetRequiredCountry().empty() || award->GetRequiredCountryId() >= 0);
        if (auto* t = dynamic_cast<CTransconBonus*>(award))
        {
            transcon = true;
            EXPECT_GT(countCities(t->GetSourceSet()), 0);
            EXPECT_GT(countCities(t->GetMiddleSet()), 0);
            for (int r = 0; r < t->GetRouteCount(); ++r)
                EXPECT_GT(countCities(t->GetRoute(r)->GetDestination()), 0) << r;
            // The source set must leave out at least one city; a set matching the whole map would
            // pass the checks above.
            EXPECT_LT(countCities(t->GetSourceSet()), GetGame().GetCityArray().GetCount());
        }
        if (auto* f = dynamic_cast<CFillBonus*>(award))
        {
            EXPECT_GT(countCities(f->GetCitySet()), 0);
        }
    }
    EXPECT_TRUE(transcon);

    // Every starting track becomes a request between two real cities with a locomotive.
    drain(GetApp().GetRequestQueue());
    // One bit per city, shared by all the build calls below so that the marks add up.
    BitArray used(GetGame().GetCityArray().GetCount());
    std::set<int> cities;
    int expected = 0;
    // Works out the expected result from the track names before BuildStartingTracks runs. Tracks
    // A-B and B-C add 2 to expected but only 3 cities, since the set holds B once.
    auto build = [&](int player, ArrayList& list)
    {
        for (int t = 0; t < list.getUsedSize(); ++t)
        {
            auto* track = static_cast<CScenarioStartingTrack*>(list.get(t));
            cities.insert(GetGame().GetCityIdByName(track->GetFromCity().c_str()));
            cities.insert(GetGame().GetCityIdByName(track->GetToCity().c_str()));
            ++expected;
        }
        BuildStartingTracks(player, &list, &used);
    };
    // The shortline tracks go in under player 7, the slots' tracks under their own index.
    build(7, scenario.GetShortlineStartingTracks());
    for (int i = 0; i < scenario.GetDescriptionCount(); ++i)
        build(i, scenario.GetDescriptionAt(i)->GetStartingTracks());
    // An id of -1 here means a track names a city the map does not have.
    EXPECT_EQ(cities.count(-1), 0u);
    int requests = 0;
    while (CPacket* p = GetApp().GetRequestQueue().Pop())
    {
        ++requests;
        const uint8_t* b = p->GetPayload();
        EXPECT_NE(GetLE16(b), GetLE16(b + 2));
        // The signed cast matters: 0xFFFF becomes -1 and fails, while as an unsigned 65535 it
        // would pass.
        EXPECT_GE((int16_t)GetLE16(b + 111), 0); // the slot 1 locomotive
        delete p;
    }
    EXPECT_EQ(requests, expected);
    // The bits set must match the distinct cities named, not twice the number of tracks.
    EXPECT_EQ(used.countBits(true), (int)cities.size());
    EXPECT_EQ(problems(*log), std::vector<std::string>{});

    // A client reads the host's packet back whole.
    Packet packet;
    scenario.write(packet);
    CScenario client;
    // The packet was just written in the current layout, so it is parsed with the current archive
    // version.
    EXPECT_TRUE(client.ParsePacket(packet, CVersionedArchive::GetCurrentVersion()));
    EXPECT_EQ(client.GetAwardCount(), scenario.GetAwardCount());
    EXPECT_EQ(client.GetRegionCount(), scenario.GetRegionCount());

    // The map lives in the global game and would outlast this test, so cities and grid are emptied
    // by hand.
    GetGame().GetCityArray().DeleteAll();
    GetGame().GetTileGrid().Clear();
    CEngineOptions::Copy(GetGame().GetEngineOptions(), savedOptions);
    // The request queue was emptied by the counting loop; these two may still hold packets.
    drain(GetApp().GetUIUpdateQueue());
    drain(GetApp().GetAIQueue());
}

} // namespace
