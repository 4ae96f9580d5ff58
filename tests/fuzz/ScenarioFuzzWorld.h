// What the two scenario fuzz targets share: a small map of their own (regions East and West,
// countries USA and CAN, six cities) to bind scenarios to, and the work done with every scenario
// read - binding, the queries of the game, the game options' defaults, starting-track requests
// and the packet round trip, which must read back whole and write back byte for byte.
#pragma once

#include "app/shell/VaspApp.h"
#include "companies/Award.h"
#include "companies/Scenario.h"
#include "companies/ScenarioRegion.h"
#include "companies/ScenarioStartingTrack.h"
#include "engine/GameOptions.h"
#include "lib/DebugOptions.h"
#include "lib/Logger.h"
#include "lib/Packet.h"
#include "lib/PacketQueue.h"
#include "lib/VersionedArchive.h"
#include "tests/fuzz/DiscardLogger.h"
#include "tests/support/TempDir.h"
#include "tests/world/CityFixture.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace scenario_fuzz
{

struct World
{
    World()
    {
        static DiscardLogger logger;
        theLogger = &logger;
        theDebugOptions.NUMBER_OF_ERRORS_TO_DISPLAY_ON_SCREEN = -1;
        CGame& game = GetGame();
        game.GetEngineOptions().nMilesPerGameSquare = 10;
        game.GetEngineOptions().nLayTrackMaximumDistance = 50;
        game.InstallTileWorld();
        if (tilegrid_test::readGridBlock(game.GetTileGrid(),
                                         tilegrid_test::uniformBlock(12, 10, TERRAIN_TYPE_GRASS)) != 0)
            std::abort();
        using city_test::simpleCity;
        city_test::CityText cities[] = {simpleCity("NYC", 1, 1), simpleCity("PHL", 3, 1),
                                        simpleCity("BOS", 1, 3), simpleCity("CHI", 8, 1),
                                        simpleCity("TOR", 8, 5), simpleCity("MTL", 10, 7)};
        for (int i = 3; i < 6; ++i)
            cities[i].region = "West";
        cities[4].country = cities[5].country = "CAN";
        cities[4].state = cities[5].state = "ON";
        const std::string path = dir.file("fuzz.pmp");
        WriteWholeFile(
            path, city_test::cityFile({cities[0], cities[1], cities[2], cities[3], cities[4], cities[5]}));
        if (game.GetCityArray().ReadFromTextFile(path.c_str()) != 0) std::abort();
        game.GetTileGrid().LinkCitiesToTiles(GetTileWorld());
    }
    tilegrid_test::ScopedTerrainRecords terrain;
    TempDir dir;
};

inline std::vector<uint8_t> bytesOf(CScenario& scenario)
{
    Packet packet;
    scenario.write(packet);
    return std::vector<uint8_t>(packet.getBytes(), packet.getBytes() + packet.getUsedSize());
}

inline void drain(CPacketQueue& queue)
{
    while (CPacket* p = queue.Pop())
        delete p;
}

// Binds, asks, builds and copies the scenario. Returns a value that depends on the answers, so
// nothing is optimised away.
inline uint64_t exercise(CScenario& scenario)
{
    uint64_t total = 0;
    scenario.BindToMap();
    for (int player = -2; player < 10; ++player)
    {
        const CScenarioPlayerDescription& d = scenario.GetPlayerDescription(player);
        total += (uint64_t)scenario.GetStartingCash(player) + scenario.GetBankruptcyValue(player);
        total += scenario.CanBuildNewTrack(player) + scenario.CanSellTrack(player) +
                 scenario.CountAwardsForPlayer(player);
        total +=
            (uint64_t)d.GetStartNoEarlierThan() + d.GetLoanCount() + scenario.GetAIPlayerName(player).size();
        total += scenario.FindAwardForPlayer(player) != nullptr;
        total += scenario.SetDescriptionIndex(player, player % 3);
    }
    for (int i = 0; i < scenario.GetRegionCount(); ++i)
    {
        CScenarioRegion* region = scenario.GetRegionAt(i);
        total += (uint64_t)region->GetBountyPercent(kNoScenarioCountry) + region->GetBountyPercent(1);
        total += (uint64_t)region->GetDominationBonus() + region->IsEntryAllowed() +
                 region->GetEntryLimit(1700 + 17 * i);
        total += region->CountEntry(i - 1);
        region->dump();
    }
    total += scenario.GetRegion(0) != nullptr;
    for (int i = 0; i < scenario.GetAwardCount(); ++i)
    {
        CAward* award = scenario.GetAwardAt(i);
        total += (uint64_t)award->GetCurrentPoints() + award->GetMedal() + award->IsStillAvailable(-1, -1);
        total += award->IsStillAvailable(0, 0) + scenario.IsTransconRouteOpen(i, i % 3 - 1, 0);
        award->dump();
    }
    CGameOptions options;
    options.ApplyScenarioDefaults(&scenario);
    if (options.EndYear <= options.StartYear) std::abort();

    BuildStartingTracks(5, &scenario.GetShortlineStartingTracks(), nullptr);
    for (int i = 0; i < scenario.GetDescriptionCount() && i < 4; ++i)
        BuildStartingTracks(i, &scenario.GetDescriptionAt(i)->GetStartingTracks(), nullptr);
    drain(GetApp().GetRequestQueue());

    // What a host sends, a client reads whole, and sends on unchanged.
    const std::vector<uint8_t> sent = bytesOf(scenario);
    Packet packet(sent.data(), (int)sent.size());
    CScenario client;
    if (!client.ParsePacket(packet, CVersionedArchive::GetCurrentVersion())) std::abort();
    if (bytesOf(client) != sent) std::abort();
    total += sent.size();

    drain(GetApp().GetUIUpdateQueue());
    drain(GetApp().GetAIQueue());
    return total;
}

} // namespace scenario_fuzz
