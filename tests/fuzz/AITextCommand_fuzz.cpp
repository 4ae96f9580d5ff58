// Fuzz target: arbitrary bytes as an AI text command, which a user types on the AI status screen,
// read for each of the three companies of a small game (a computer company with its own line
// AAA-BBB, a rival with its line BBB-CCC, the shortline company with its line CCC-DDD) with two
// locomotive types and a small influence deck, under the influence command's selection modes.
// The text ends at the first zero byte. Nothing may crash, overrun or leak; a move made has no
// owner and is deleted. The seeds are plain command texts.
#include "ai/AIMove.h"
#include "ai/AITextCommand.h"
#include "companies/CardDeck.h"
#include "companies/Player.h"
#include "companies/PlayerArray.h"
#include "engine/EngineOptions.h"
#include "engine/Game.h"
#include "lib/DebugOptions.h"
#include "lib/Logger.h"
#include "tests/engine/EngineIniText.h"
#include "tests/fuzz/DiscardLogger.h"
#include "tests/support/TempDir.h"
#include "tests/world/CityFixture.h"
#include "world/LocoTable.h"
#include "world/TrackCostTotals.h"
#include "world/TrackSegmentArray.h"

#include <cstdint>
#include <cstdlib>
#include <string>

namespace
{

constexpr const char* kCards = "[InfluenceParameters]\n"
                               "CashInValue=500000\n"
                               "[InfluenceCardData]\n"
                               "Vote=1 G 3 \"A vote\"\n"
                               "Gift=2 M 3 \"A gift\"\n"
                               "[ActionTarget_Player]\n"
                               "Strike=65 \"Strike\" \"L\" 6 \"A strike.\" \"Struck.\"\n"
                               "[ActionTarget_City]\n"
                               "NewIndustry=50 \"Industry\" \"MG\" 5 \"An industry.\" \"Opened.\"\n"
                               "[ActionTarget_Track_Own]\n"
                               "NonUnionWorkers=34 \"Workers\" \"LM\" 4 \"Workers.\" \"Working.\"\n"
                               "[ActionTarget_Track_Opp]\n"
                               "Sabotage=22 \"Sabotage\" \"D\" 5 \"Sabotage.\" \"Wrecked.\"\n"
                               "[ActionTarget_Track_Sl]\n"
                               "ForceAuction=48 \"Auction\" \"GM\" 6 \"A sale.\" \"Sold.\"\n";

constexpr const char* kLocos = "[LocomotiveData]\n"
                               "Alpha=0 \"The Alpha\" F 40 30 3 5 60 6 1830 1900 S T 100 100 1 12 \"none\"\n"
                               "Beta=0 \"The Beta\" P 50 20 4 2 60 6 1830 1900 S T 100 100 1 12 \"none\"\n";

struct World
{
    World()
    {
        static DiscardLogger logger;
        theLogger = &logger;
        theDebugOptions.NUMBER_OF_ERRORS_TO_DISPLAY_ON_SCREEN = -1;
        CGame& game = GetGame();
        CEngineOptions& options = game.GetEngineOptions();
        WriteWholeFile(dir.file("engine.ini"), EngineIniText());
        if (options.ReadFromIni(dir.file("engine.ini").c_str()) != 0) std::abort();
        options.SetMilesPerGameSquare(10);
        terrain.plain();
        terrain[TERRAIN_TYPE_GRASS].iWUToBuildTrackPerTile = 100;
        game.InstallTileWorld();
        if (tilegrid_test::readGridBlock(game.GetTileGrid(),
                                         tilegrid_test::uniformBlock(12, 10, TERRAIN_TYPE_GRASS)) != 0)
            std::abort();
        using city_test::simpleCity;
        WriteWholeFile(dir.file("fuzz.pmp"),
                       city_test::cityFile({simpleCity("AAA", 1, 1), simpleCity("BBB", 5, 1),
                                            simpleCity("CCC", 9, 1), simpleCity("DDD", 9, 5)}));
        if (game.GetCityArray().ReadFromTextFile(dir.file("fuzz.pmp").c_str()) != 0) std::abort();
        game.GetTileGrid().LinkCitiesToTiles(GetTileWorld());
        game.InstallTrackWorlds();

        WriteWholeFile(dir.file("locos.ini"), kLocos);
        if (game.GetLocoTable().ReadFromIni(dir.file("locos.ini").c_str()) != 0) std::abort();
        WriteWholeFile(dir.file("cards.txt"), kCards);
        if (game.GetCardDeck()->ReadFromIni(dir.file("cards.txt").c_str()) != 0) std::abort();

        CPlayerArray& players = game.GetPlayerArray();
        players.Initialize(kPlayerSlotCount, 16, 16);
        const uint8_t kinds[3] = {PLAYER_KIND_COMPUTER, PLAYER_KIND_HUMAN, PLAYER_KIND_SHORTLINE};
        for (uint8_t kind : kinds)
        {
            CPlayer* player = players.AddNewPlayer();
            if (!player) std::abort();
            player->SetType(kind);
        }
        game.m_iShortlinePlayer = 2;
        const uint16_t east[4] = {DIRECTION_EAST, DIRECTION_EAST, DIRECTION_EAST, DIRECTION_EAST};
        const uint16_t south[4] = {DIRECTION_SOUTH, DIRECTION_SOUTH, DIRECTION_SOUTH, DIRECTION_SOUTH};
        TrackCostTotals totals;
        CTrackSegmentArray& segments = game.GetTrackSegmentArray();
        if (!segments.CreateSegment(0, 1, 1, 5, 1, totals, 4, east, "fuzz", kSegmentPrebuilt, 0) ||
            !segments.CreateSegment(1, 5, 1, 9, 1, totals, 4, east, "fuzz", kSegmentPrebuilt, 0) ||
            !segments.CreateSegment(2, 9, 1, 9, 5, totals, 4, south, "fuzz", kSegmentPrebuilt, 0))
            std::abort();
        // The world holds what the commands look up: each word builds its move here.
        const char* const valid[] = {"build AAA DDD",      "asp AAA BBB Alpha 3", "asf BBB AAA beta 2",
                                     "upt AAA BBB 2",      "sl CCC DDD 60 1 0",   "inf Strike 1",
                                     "inf NonUnionWorkers"};
        for (const char* text : valid)
        {
            CAIMove* move = ParseAICommand(text, 0, 3, 0);
            if (!move) std::abort();
            delete move;
        }
    }
    tilegrid_test::ScopedTerrainRecords terrain;
    TempDir dir;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static World world;
    (void)world;
    const std::string text(reinterpret_cast<const char*>(data), size);
    // Selection modes: a city, a segment, and one that selects nothing; the second number an id.
    const int32_t numbers[][2] = {{1, 1}, {3, 0}, {3, 2}, {7, -1}};
    uint64_t made = 0;
    for (int16_t player = 0; player < 3; ++player)
        for (const auto& n : numbers)
        {
            CAIMove* move = ParseAICommand(text.c_str(), player, n[0], n[1]);
            if (!move) continue;
            if (move->m_pOwner || move->GetType() < 0 || move->GetType() >= AI_MOVE_TYPE_COUNT) std::abort();
            made += (uint64_t)move->GetType();
            delete move;
        }
    return made == (uint64_t)-1;
}
