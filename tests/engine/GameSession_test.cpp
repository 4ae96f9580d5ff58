// Session set-up and the new game on the default data set: the pre-game step creates a session
// from the options and the scenario, loads the map, and the set-up hand-shake starts a new game
// from the players' records. The game folder the build makes is copied for each test, which may
// write its user.ini. Starting tracks are built on a small map of their own.
#include "engine/Game.h"

#include "tests/world/PathFixture.h"

#include "app/shell/VaspApp.h"
#include "companies/CardDeck.h"
#include "companies/InfluenceCard.h"
#include "companies/Player.h"
#include "companies/PlayerArray.h"
#include "companies/Scenario.h"
#include "companies/ScenarioStartingTrack.h"
#include "companies/StartSite.h"
#include "engine/ActionQueue.h"
#include "engine/EngineOptions.h"
#include "engine/EngineThread.h"
#include "engine/GameOptions.h"
#include "engine/SessionCommands.h"
#include "engine/UserOptions.h"
#include "lib/ByteOrder.h"
#include "lib/MessageIds.h"
#include "lib/Packet.h"
#include "lib/VaspIniFile.h"
#include "net/NetworkIFace.h"
#include "tests/support/CaptureLogger.h"
#include "tests/support/SavedRandomOwners.h"
#include "tests/support/TempDir.h"
#include "world/City.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;

void drain(CPacketQueue& q)
{
    while (CPacket* p = q.Pop())
        delete p;
}

class SessionGame : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const fs::path game = VELMARCH_GAME_DIR;
        if (!fs::exists(game / "maps" / "na_standard.gmp")) GTEST_SKIP() << "the build made no default map";
        for (const char* folder : {"GameData", "Scenario", "maps"})
            fs::copy(game / folder, fs::path(dir.path()) / folder, fs::copy_options::recursive);
        saved = GetApp().GetAppDirectory();
        GetApp().SetAppDirectory(dir.path());
        CEngineOptions::Copy(savedEngine, GetLocalEngineOptions());
        ASSERT_EQ(GetLocalEngineOptions().ReadFromIni(GetApp().GetMainIniPath().c_str()), 0);
        Engine_InstallSessionHandlers();
        clearQueues();
        CVaspIniFile ini;
        ASSERT_EQ(ini.Open(GetApp().GetMainIniPath().c_str()), 0);
        ASSERT_EQ(GetGame().ReadMainIni(ini), 0);
        // The start-up's patch notice, from the settings just read, is no session's.
        clearQueues();
        GetGame().SetEngineState(ENGINE_NO_SESSION);
        ready = true;
    }
    void TearDown() override
    {
        if (!ready) return;
        GetGame().EndSession(false);
        GetApp().SetAppDirectory(saved);
        CEngineOptions::Copy(GetLocalEngineOptions(), savedEngine);
        clearQueues();
    }
    static void clearQueues()
    {
        drain(GetApp().GetRequestQueue());
        drain(GetApp().GetActionQueue());
        drain(GetApp().GetUIUpdateQueue());
        drain(GetApp().GetAIQueue());
        drain(NetworkIFace::Instance()->GetCommandQueue());
    }
    // Runs the pre-game step until no request or action is left (bounded).
    static void runSteps()
    {
        for (int pass = 0; pass < 10000; ++pass)
        {
            Engine_DrainRequests();
            if (!Engine_RunPreGameStep()) return;
        }
        ADD_FAILURE() << "the pre-game step did not run dry";
    }
    // The updates that reached the user interface: id and extra word.
    static std::vector<std::pair<int, int>> updates()
    {
        std::vector<std::pair<int, int>> out;
        while (CPacket* p = GetApp().GetUIUpdateQueue().Pop())
        {
            out.emplace_back(p->GetType(), p->GetHeader().extra);
            delete p;
        }
        drain(GetApp().GetAIQueue());
        return out;
    }
    static bool has(const std::vector<std::pair<int, int>>& list, int id)
    {
        for (const auto& u : list)
            if (u.first == id) return true;
        return false;
    }
    void newSession(int id, const char* name, int players)
    {
        ASSERT_EQ(GetApp().GetRequestQueue().NewSession(id, name, "", players, 0, 0, 0, 0), 1);
        runSteps();
    }

    TempDir dir;
    std::string saved;
    CEngineOptions savedEngine;
    SavedRandomOwners savedOwners; // the main ini hands the streams to the game's threads
    bool ready = false;
};

TEST_F(SessionGame, ASingleSessionLoadsScenarioAndMapAndASecondSessionChangesNothing)
{
    ScopedCaptureLogger log;
    newSession(COMMAND_NEWSESSION_SINGLE, "Alice", 6);

    EXPECT_EQ(GetGame().GetEngineState(), ENGINE_SESSION_SET_UP);
    EXPECT_EQ(GetGame().m_iSessionKind, SESSION_SINGLE);
    EXPECT_TRUE(GetGame().m_bOptionsApplied);
    const auto first = updates();
    ASSERT_TRUE(has(first, UPDATE_SESSIONREADY));
    for (const auto& u : first)
    {
        if (u.first == UPDATE_SESSIONREADY)
        {
            EXPECT_EQ(u.second, 0);
        }
    }
    // Only the local player: the computer companies come by their own requests.
    CPlayerArray& players = GetGame().GetPlayerArray();
    ASSERT_EQ(players.GetCount(), 1);
    EXPECT_EQ(GetGame().GetLocalPlayer(), 0);
    EXPECT_EQ(players.GetPlayer(0)->GetName(), "Alice");
    EXPECT_GT(GetGame().GetCityArray().GetCount(), 100);
    EXPECT_NE(GetGame().GetScenario()->GetName(), "generic");
    EXPECT_GT(GetGame().GetHistoryList().getUsedSize(), 0);
    EXPECT_GT(GetGame().GetCardDeck()->GetCardCount(), 0);
    EXPECT_TRUE(log->contains("CGame::SetupSession (Alice), cPlayers = 6"));
    EXPECT_TRUE(log->contains("Using local game options and scenario na_standard.scn"));
    EXPECT_TRUE(log->contains("Map is new, loading the map."));
    EXPECT_TRUE(log->contains("CGame::SetupSession leaving with 1 players set"));
    EXPECT_TRUE(log->contains("Random seeds: uiRandom="));
    EXPECT_TRUE(log->contains("Engine_DoCmd_CreateSession ("));

    const CCity* city = GetGame().GetCity(0);
    newSession(COMMAND_NEWSESSION_HOST, "Bob", 4);
    EXPECT_TRUE(log->contains("Engine_DoCmd_CreateSession rejecting apparently spurious call for session "
                              "type 1, already have one 0"));
    EXPECT_TRUE(updates().empty());
    EXPECT_EQ(NetworkIFace::Instance()->GetCommandQueue().Pop(), nullptr);
    EXPECT_EQ(GetGame().m_iSessionKind, SESSION_SINGLE);
    EXPECT_EQ(GetGame().GetEngineState(), ENGINE_SESSION_SET_UP);
    EXPECT_EQ(players.GetCount(), 1);
    EXPECT_EQ(players.GetPlayer(0)->GetName(), "Alice");
    EXPECT_EQ(GetGame().GetCity(0), city);
}

TEST_F(SessionGame, SetGameOptionsWithTheSameMapNamesKeepsTheMap)
{
    newSession(COMMAND_NEWSESSION_SINGLE, "Alice", 1);
    ASSERT_TRUE(GetGame().m_bOptionsApplied);
    const CCity* city = GetGame().GetCity(0);
    CGameOptions options;
    GetGame().CopyGameOptions(options);
    options.MapFileName = "NA_STANDARD.GMP";
    options.StartYear = 1850;
    options.EndYear = 1840;

    ScopedCaptureLogger log;
    GetGame().m_bOptionsApplied = false;
    EXPECT_EQ(GetGame().SetGameOptions(options, nullptr, nullptr), 0);
    EXPECT_TRUE(GetGame().m_bOptionsApplied);
    EXPECT_FALSE(log->contains("Map is new"));
    EXPECT_EQ(GetGame().GetCity(0), city);
    EXPECT_EQ(GetGame().GetGameOptions().StartYear, 1850);
    // An end year before the start is corrected.
    EXPECT_EQ(GetGame().GetGameOptions().EndYear, 1855);

    // A client whose map differs from the host's is refused.
    GetGame().m_iSessionKind = SESSION_CLIENT;
    GetGame().GetCityArray().DeleteAll();
    options.MapChecksum += 1;
    EXPECT_EQ(GetGame().SetGameOptions(options, nullptr, nullptr), MAPLOAD_NOT_A_MAP);
    EXPECT_TRUE(log->contains("Map versions do not match."));
    EXPECT_FALSE(GetGame().m_bOptionsApplied);

    // A map that is not there.
    options.MapFileName = "nowhere.gmp";
    EXPECT_EQ(GetGame().SetGameOptions(options, nullptr, nullptr), MAPLOAD_CANT_OPEN);
    EXPECT_FALSE(GetGame().m_bOptionsApplied);
}

TEST_F(SessionGame, AQuickStartOfSixCompaniesMakesSixAndTheNewGameDealsFromARebuiltDeck)
{
    newSession(COMMAND_NEWSESSION_SINGLE, "Alice", 6);
    CPlayerArray& players = GetGame().GetPlayerArray();
    ASSERT_EQ(players.GetCount(), 1);
    for (int i = 0; i < 5; ++i)
        ASSERT_EQ(GetApp().GetRequestQueue().AddAIPlayer(-1), 1);
    runSteps();
    ASSERT_EQ(players.GetCount(), 6);

    // Cards dealt before the game are back in the deck when it starts.
    CCardDeck& deck = *GetGame().GetCardDeck();
    deck.Rebuild();
    const int full = deck.GetDrawPile().getUsedSize();
    ASSERT_GT(full, 3);
    for (int i = 0; i < 3; ++i)
        ASSERT_NE(deck.Deal("before the game"), nullptr);
    ASSERT_EQ(deck.GetDrawPile().getUsedSize(), full - 3);

    updates();
    ASSERT_EQ(GetApp().GetRequestQueue().TriggerSimInitialize(0), 1);
    runSteps();
    EXPECT_EQ(GetGame().GetEngineState(), ENGINE_SIM_INITIALISED);
    const auto initialised = updates();
    EXPECT_TRUE(has(initialised, UPDATE_SIMINIT_ACK));
    EXPECT_TRUE(has(initialised, UPDATE_AI_INITIALIZE));
    EXPECT_TRUE(has(initialised, UPDATE_SIM_READY));

    // Six companies and the shortline company.
    EXPECT_EQ(players.GetCount(), 7);
    EXPECT_EQ(GetGame().GetRailroadCount(), 6);
    ASSERT_GE(GetGame().m_iShortlinePlayer, 0);
    EXPECT_TRUE(players.GetPlayer(GetGame().m_iShortlinePlayer)->IsShortline());
    std::set<int32_t> personalities;
    for (int i = 0; i < players.GetCount(); ++i)
    {
        const CPlayer* p = players.GetPlayer(i);
        if (!p->IsComputer()) continue;
        EXPECT_GE(p->GetPersonality(), 0) << i;
        personalities.insert(p->GetPersonality());
    }
    EXPECT_EQ(personalities.size(), 5u);

    const CGameOptions& options = GetGame().GetGameOptions();
    EXPECT_EQ(GetGame().m_iGameTime, (uint32_t)((options.StartYear - 1800) * 1440));
    EXPECT_EQ(GetGame().m_iEndTime, (options.EndYear - 1800) * 1440);
    EXPECT_EQ(GetGame().GetYear(), options.StartYear);
    EXPECT_EQ(GetGame().m_iGameStage, 2);
    EXPECT_EQ(players.GetPlayer(0)->GetCash(), GetGame().GetScenario()->GetStartingCash(0));
    EXPECT_NE(players.GetPlayer(0)->GetHQCity(), kNoHQCity);
    EXPECT_EQ(deck.GetDrawPile().getUsedSize(), full);
    EXPECT_TRUE(deck.Verify("new game"));
    EXPECT_NE(deck.Deal("first deal"), nullptr);
    // Every city was offered a first resource.
    int withResources = 0;
    for (int i = 0; i < GetGame().GetCityArray().GetCount(); ++i)
        if (const CCity* city = GetGame().GetCityArray().GetCity(i); city && city->GetResourceCount() > 0)
            ++withResources;
    EXPECT_GT(withResources, 0);
    // The local player's choices are kept for the next game.
    EXPECT_NE(ReadWholeFile(dir.file("GameData/user.ini")).find("Alice"), std::string::npos);

    // The scenario's start-up asks for its starting tracks; the local interface launches.
    ASSERT_EQ(GetApp().GetRequestQueue().PostSimpleRequest(kRequestScenarioStartup, 0), 1);
    Engine_DrainRequests();
    ASSERT_EQ(Engine_RunPreGameStep(), 1);
    int startingTracks = 0;
    std::vector<CPacket*> posted;
    while (CPacket* p = GetApp().GetRequestQueue().Pop())
    {
        if (p->GetType() == COMMAND_BUILD_STARTING_TRACK) ++startingTracks;
        posted.push_back(p);
    }
    for (CPacket* p : posted)
        GetApp().GetActionQueue().Push(p);
    EXPECT_GE(startingTracks, 2);
    runSteps();
    EXPECT_GE(GetGame().GetTrackSegmentArray().GetCount(), 2);
    EXPECT_TRUE(has(updates(), UPDATE_AI_READY));

    ASSERT_EQ(GetApp().GetRequestQueue().UIReady(), 1);
    runSteps();
    EXPECT_EQ(GetGame().GetEngineState(), ENGINE_RUNNING);
    EXPECT_EQ(GetGame().m_iTicksExecuted, 0);
    EXPECT_EQ(GetGame().m_iRunUntilTick, 0);
}

// A computer company's start site is picked on the host when it is added; a client adds the
// company without learning it. Both start the new game from the host's initial data, and every
// company starts at the same site and headquarters on both, with nothing drawn on one alone.
TEST_F(SessionGame, AClientStartsEveryCompanyAtTheSiteTheHostPicked)
{
    newSession(COMMAND_NEWSESSION_HOST, "Alice", 4);
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(GetApp().GetRequestQueue().AddAIPlayer(-1), 1);
    runSteps();
    CPlayerArray& players = GetGame().GetPlayerArray();
    ASSERT_EQ(players.GetCount(), 4);
    std::vector<int32_t> picked;
    for (int i = 0; i < 4; ++i)
        picked.push_back(players.GetPlayer(i)->GetCurrentStartSite());

    // The host's initial data, as every machine receives it.
    ASSERT_EQ(GetApp().GetRequestQueue().TriggerSimInitialize(0), 1);
    Engine_DrainRequests();
    ASSERT_EQ(Engine_RunPreGameStep(), 1);
    std::unique_ptr<CPacket> initial(GetApp().GetRequestQueue().Pop());
    ASSERT_NE(initial, nullptr);
    ASSERT_EQ(initial->GetType(), COMMAND_SIM_INITIALIZE);
    const std::vector<uint8_t> data(initial->GetPayload(), initial->GetPayload() + initial->GetPayloadSize());
    ASSERT_EQ(GetGame().NewGame(data.data(), (int)data.size()), 1);
    std::vector<std::pair<int32_t, int>> host;
    for (int i = 0; i < players.GetCount(); ++i)
        host.emplace_back(players.GetPlayer(i)->GetCurrentStartSite(), players.GetPlayer(i)->GetHQCity());
    ASSERT_GT(host.size(), 4u); // the shortline company too
    const uint32_t hostStream = GetGame().GetEngineRandom().getState();

    // The client: the same map and the same local player, the computer companies as their
    // actions add them on a client, then the host's data.
    GetGame().EndSession(false);
    clearQueues();
    newSession(COMMAND_NEWSESSION_SINGLE, "Alice", 4);
    GetGame().m_iSessionKind = SESSION_CLIENT;
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(GetApp().GetActionQueue().AddAIPlayer(-1), 1);
    runSteps();
    ASSERT_EQ(players.GetCount(), 4);
    // Sites of its own for them, as other data makes it give them: here from the list's end.
    for (int i = 1; i < 4; ++i)
    {
        players.GetPlayer(i)->SetCurrentStartSite(GetStartSiteList().GetNextSite(-1, i, false, true));
        ASSERT_NE(players.GetPlayer(i)->GetCurrentStartSite(), picked[(size_t)i]) << i;
    }
    ASSERT_EQ(GetGame().NewGame(data.data(), (int)data.size()), 1);
    ASSERT_EQ((size_t)players.GetCount(), host.size());
    for (int i = 0; i < players.GetCount(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_EQ(players.GetPlayer(i)->GetCurrentStartSite(), host[(size_t)i].first);
        EXPECT_EQ(players.GetPlayer(i)->GetHQCity(), host[(size_t)i].second);
    }
    // Nothing was drawn on the client alone.
    EXPECT_EQ(GetGame().GetEngineRandom().getState(), hostStream);
    GetGame().m_iSessionKind = SESSION_SINGLE;
}

TEST_F(SessionGame, EveryCompanyIsFoundedWhenTheNewGameStartsIt)
{
    newSession(COMMAND_NEWSESSION_SINGLE, "Alice", 3);
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(GetApp().GetRequestQueue().AddAIPlayer(-1), 1);
    runSteps();
    ASSERT_EQ(GetApp().GetRequestQueue().TriggerSimInitialize(0), 1);
    runSteps();
    ASSERT_EQ(GetGame().GetEngineState(), ENGINE_SIM_INITIALISED);
    updates();

    // The game starts at a year's start: each company may first declare bankruptcy a year later,
    // and not at all where bankruptcy ends a company.
    const int32_t start = (GetGame().GetGameOptions().StartYear - 1800) * 1440;
    CPlayerArray& players = GetGame().GetPlayerArray();
    int companies = 0;
    for (int i = 0; i < players.GetCount(); ++i)
    {
        CPlayer* p = players.GetPlayer(i);
        if (!p || p->IsShortline()) continue;
        ++companies;
        EXPECT_EQ(p->GetFoundingTime(), start) << i;
        EXPECT_EQ(p->GetBankruptcyAllowedDate(), start + 1440) << i;
        EXPECT_FALSE(p->CanDeclareBankruptcy()) << i;
        GetGame().m_iGameTime = (uint32_t)(start + 1439);
        EXPECT_FALSE(p->CanDeclareBankruptcy()) << i;
        GetGame().m_iGameTime = (uint32_t)(start + 1440);
        EXPECT_EQ(p->CanDeclareBankruptcy(), !GetGame().IsBankruptcyFatal()) << i;
        GetGame().m_iGameTime = (uint32_t)start;
    }
    EXPECT_EQ(companies, 3);
}

TEST_F(SessionGame, HostAndClientSessionsAskTheNetworkAndAFailedSetUpLeavesNoSession)
{
    ScopedCaptureLogger log;
    // A scenario file that is not there: no session, and the interface hears the code.
    ASSERT_EQ(GetApp().GetRequestQueue().NewSession(COMMAND_NEWSESSION_SINGLE, "Alice", "missing.scn", 1, 0,
                                                    0, 0, 0),
              1);
    runSteps();
    EXPECT_EQ(GetGame().m_iSessionKind, SESSION_NONE);
    EXPECT_EQ(GetGame().GetEngineState(), ENGINE_NO_SESSION);
    const auto failed = updates();
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0].first, UPDATE_SESSIONREADY);
    EXPECT_NE(failed[0].second, 0);
    EXPECT_TRUE(log->contains("Engine_DoCmd_CreateSession reporting an error"));

    newSession(COMMAND_NEWSESSION_HOST, "Hostess", 4);
    EXPECT_EQ(GetGame().m_iSessionKind, SESSION_HOST);
    EXPECT_EQ(GetGame().GetEngineState(), ENGINE_SESSION_SET_UP);
    EXPECT_EQ(GetGame().m_iHostPlayer, 0);
    EXPECT_EQ(GetGame().GetGameOptions().StartPlayers, 4);
    std::unique_ptr<CPacket> command(NetworkIFace::Instance()->GetCommandQueue().Pop());
    ASSERT_NE(command, nullptr);
    ASSERT_EQ(command->GetType(), NETWORK_CMD_HOSTSESSION);
    Packet& host = static_cast<CPacketMessage&>(*command).GetPacket();
    std::string text;
    host.getCString(text);
    EXPECT_EQ(text, "Hostess");
    host.getCString(text);
    EXPECT_EQ(text, "Hostess");
    EXPECT_EQ(host.getWord(), 4);

    GetGame().EndSession(false);
    clearQueues();
    ASSERT_EQ(
        GetApp().GetRequestQueue().NewSession(COMMAND_NEWSESSION_JOIN, "Game", "", 0, 0x0100007F, 2, 3, 4),
        1);
    runSteps();
    EXPECT_EQ(GetGame().m_iSessionKind, SESSION_CLIENT);
    EXPECT_EQ(GetGame().GetEngineState(), ENGINE_CLIENT_JOINING);
    EXPECT_FALSE(GetGame().m_bOptionsApplied);
    EXPECT_TRUE(updates().empty());
    command.reset(NetworkIFace::Instance()->GetCommandQueue().Pop());
    ASSERT_NE(command, nullptr);
    ASSERT_EQ(command->GetType(), NETWORK_CMD_JOINSESSION);
    Packet& join = static_cast<CPacketMessage&>(*command).GetPacket();
    uint8_t address[16];
    join.getData(address, sizeof address);
    EXPECT_EQ(GetLE32(address), 0x0100007Fu);
    EXPECT_EQ(GetLE32(address + 12), 4u);
    // The player's name follows the identifier, and nothing else: the session's name stays here.
    join.getCString(text);
    EXPECT_EQ(text, GetUserOptions().m_sPlayerName);
    EXPECT_FALSE(join.hasError());
    EXPECT_EQ(join.getGetIndex(), join.getUsedSize());
}

TEST_F(SessionGame, AResumedSessionAnswersAFailedLoadAndLeavesNoSession)
{
    ScopedCaptureLogger log;
    newSession(COMMAND_SESSION_SINGLE_RESUME, "Saved", 1);
    // No saved game can be loaded: the load fails and no session is left to launch an empty game.
    EXPECT_EQ(GetGame().m_iSessionKind, SESSION_NONE);
    EXPECT_EQ(GetGame().GetEngineState(), ENGINE_NO_SESSION);
    std::vector<int> ids;
    int loadResult = -1;
    while (CPacket* p = GetApp().GetUIUpdateQueue().Pop())
    {
        ids.push_back(p->GetType());
        if (p->GetType() == 733) loadResult = (int)GetLE32(p->GetPayload());
        if (p->GetType() == UPDATE_SESSIONREADY)
        {
            EXPECT_EQ(p->GetHeader().extra, 120);
        }
        delete p;
    }
    // The load started (731) and failed (733), and the session is not ready.
    EXPECT_EQ(ids, (std::vector<int>{731, 733, UPDATE_SESSIONREADY}));
    EXPECT_EQ(loadResult, 120);
    EXPECT_TRUE(log->contains("CGame::SetupSession cannot resume Saved"));
    EXPECT_EQ(GetGame().GetCityArray().GetCount(), 0);
}

// A (2,4) and B (5,4) are neighbours three grass steps apart, F (12,4) is too far from A; Ann has
// her headquarters in A and B, in cities of size class 1.
class StartingTrack : public path_test::PathGame
{
protected:
    static constexpr int64_t kCash = 1000000;
    static constexpr int32_t kStationPrice = 2 * 5000;

    void SetUp() override
    {
        PathGame::SetUp();
        loadMap(std::vector<std::string>(10, std::string(20, '.')));
        placeCities({city_test::simpleCity("AAA", 2, 4), city_test::simpleCity("BBB", 5, 4),
                     city_test::simpleCity("FFF", 12, 4)});
        cities().ComputeTrackCapacities();
        GetGame().GetEngineOptions().nStationCostNew = 5000;
        GetGame().m_iStartTime = track_test::kYear1850;
        ann = addPlayer("Ann");
        ann->SetCountryAccess(0, true);
        ann->SetCash(kCash);
        ann->SetRailroadNames("Ann Lines", "AL");
        for (const char* key : {"AAA", "BBB"})
        {
            GetGame().FindCityByName(key)->SetHQ(ann->GetPlayerId(), true);
            GetGame().FindCityByName(key)->SetPopulation(50);
        }
        drainQueues();
        log->clear();
    }

    static int id(const char* key) { return GetGame().GetCityIdByName(key); }
    // The ids of the track-created updates that reached the user interface.
    static std::vector<int32_t> createdUpdates()
    {
        std::vector<int32_t> out;
        while (CPacket* p = GetApp().GetUIUpdateQueue().Pop())
        {
            if (p->GetType() == UPDATE_TRACK_CREATED) out.push_back((int32_t)GetLE32(p->GetPayload()));
            delete p;
        }
        drainQueues();
        return out;
    }

    CPlayer* ann = nullptr;
};

TEST_F(StartingTrack, AScenarioStartingTrackBetweenNeighboursIsBuiltAtOnceAndFree)
{
    CScenarioStartingTrack line;
    ASSERT_TRUE(line.ParseLine("AAA", "BBB 1 0 0 \"\" 0 \"\" 0 0"));
    line.Build(ann->GetPlayerId());
    CPacket* request = GetApp().GetRequestQueue().Pop();
    ASSERT_NE(request, nullptr);
    ASSERT_EQ(request->GetType(), COMMAND_BUILD_STARTING_TRACK);
    EXPECT_EQ(GetApp().GetRequestQueue().Pop(), nullptr);
    Engine_DoCmd_BuildStartingTrack(request);

    ASSERT_EQ(segments().GetCount(), 1);
    CTrackSegment* segment = segments().GetSegment(0);
    ASSERT_NE(segment, nullptr);
    EXPECT_EQ(segment->GetOwner(), ann->GetPlayerId());
    EXPECT_EQ(segment->GetEndCity(0), id("AAA"));
    EXPECT_EQ(segment->GetEndCity(1), id("BBB"));
    EXPECT_EQ(segment->GetAtomCount(), 4);
    EXPECT_EQ(atomsOnMap(), 4);
    EXPECT_TRUE(segment->IsComplete());
    EXPECT_EQ(segment->m_strNote, "Starting Track");
    EXPECT_EQ(ann->GetCash(), kCash);
    EXPECT_EQ(createdUpdates(), std::vector<int32_t>{segment->GetId()});
}

TEST_F(StartingTrack, APaidTrackBooksItsRouteAndARefusedOneNothing)
{
    EXPECT_EQ(GetGame().BuildStartingTrack(id("AAA"), id("FFF"), ann->GetPlayerId(), 1, "Far", 0), -1);
    EXPECT_EQ(GetGame().BuildStartingTrack(id("AAA"), id("BBB"), ann->GetPlayerId(), 1, nullptr, 0), -1);
    EXPECT_EQ(segments().GetCount(), 0);
    EXPECT_EQ(ann->GetCash(), kCash);

    // Built at once: two stations, three tiles of land and their labour, no crossings.
    const int32_t built =
        GetGame().BuildStartingTrack(id("AAA"), id("BBB"), ann->GetPlayerId(), 1, "Paid", 0);
    ASSERT_GE(built, 0);
    EXPECT_EQ(ann->GetCash(),
              kCash - 2 * kStationPrice - 3 * path_test::kStraightLand - 3 * path_test::kStraightLabour);
    const CTrackSegment* segment = segments().GetSegment(built);
    ASSERT_NE(segment, nullptr);
    EXPECT_EQ(segment->m_iRightOfWayPaid, 3 * path_test::kStraightLand);
    EXPECT_TRUE(segment->IsComplete());
    EXPECT_EQ(createdUpdates(), std::vector<int32_t>{built});
}

} // namespace
