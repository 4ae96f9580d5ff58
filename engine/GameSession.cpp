// The game object's session set-up and new game: a session of one of the four kinds, the options,
// scenario and map it plays with, and the starting state of the world that every machine builds
// from the same initial data. Also the players' records as they travel between machines, the
// starting tracks and the game object's small company queries. All of it runs on the engine
// thread.
#include "engine/Game.h"

#include "app/shell/VaspApp.h"
#include "companies/CardDeck.h"
#include "companies/Economy.h"
#include "companies/Player.h"
#include "companies/PlayerArray.h"
#include "companies/Scenario.h"
#include "companies/ScenarioWorld.h"
#include "companies/StartSite.h"
#include "engine/ActionQueue.h"
#include "engine/EngineOptions.h"
#include "engine/GameInterface.h"
#include "engine/GameOptions.h"
#include "engine/GameRequestCommands.h"
#include "engine/Options.h"
#include "engine/PlaybackRecorder.h"
#include "engine/UpdateBroadcaster.h"
#include "engine/UserOptions.h"
#include "lib/ByteOrder.h"
#include "lib/Logger.h"
#include "lib/MessageIds.h"
#include "lib/Packet.h"
#include "lib/TimeSource.h"
#include "lib/VaspIniFile.h"
#include "net/NetworkIFace.h"
#include "platform/Clock.h"
#include "world/City.h"
#include "world/GhostSegment.h"
#include "world/LocoTable.h"
#include "world/PathCellBuffer.h"
#include "world/TrackAtom.h"
#include "world/TrackSegment.h"

#include <strings.h>
#include <vector>

namespace
{

// The initial data: the engine and cargo seeds, a flag, the record count, the records.
constexpr int kInitCountOffset = 9;
// Follows from the layout: two four-byte seeds fill bytes 0 to 7, the flag is byte 8, and the
// four-byte count starts at 9, so the first record is at 9 + 4 = 13. A change to the header has to
// move both offsets.
constexpr int kInitRecordsOffset = 13;
// The game time a new game is being built at, replaced at once by the start year's.
constexpr uint32_t kNewGamePlaceholderTime = 2592000;
// The player array's slots at session set-up.
constexpr int kSessionPlayerSlots = 10;

// A file name from a request keeps only its base name: it names a file in its own folder.
std::string baseName(const char* name)
{
    // A null name becomes empty text, which UseLocalGameOptions treats as no name given.
    std::string text = name ? name : "";
    // Both kinds of slash count as separators, so "maps/east.scn" and "maps\east.scn" both give
    // "east.scn". A name that ends in a slash gives empty text.
    const size_t cut = text.find_last_of("/\\");
    return cut == std::string::npos ? text : text.substr(cut + 1);
}

// The scenario file that goes with a city file: its name without the last four characters, plus
// ".scn".
std::string scenarioFileFor(const std::string& cityFile)
{
    // "east.map" gives "east.scn". A name of four characters or fewer has nothing left after the
    // cut and gives just ".scn".
    return (cityFile.size() > 4 ? cityFile.substr(0, cityFile.size() - 4) : std::string()) + ".scn";
}

} // namespace

// Returns 0 or an error code. For a single or hosted game, text names the scenario file and the
// players are created here. For a client, a to d carry the session identifier and the call just
// asks to join: its options and players come later through SetGameOptions and the player records.
int CGame::SetupSession(const char* name, const char* text, int players, int kind, uint32_t a, uint32_t b,
                        uint32_t c, uint32_t d)
{
    const char* sessionName = name ? name : "";
    LogLine(LOG_INFO, "CGame::SetupSession (%s), cPlayers = %d", sessionName, players);

    // A deck that can't be read is logged and set-up goes on, unlike the main settings file below,
    // whose failure ends the call.
    if (m_pCardDeck)
    {
        std::string cards;
        CGameInterface::GetScenarioPath(cards, "cards.txt");
        const int code = m_pCardDeck->ReadFromIni(cards.c_str());
        if (code != 0) LogLine(LOG_ERROR, "CGame::SetupSession got error %d reading %s", code, cards.c_str());
    }

    const std::string mainIni = GetApp().GetMainIniPath();
    CVaspIniFile ini;
    // Nothing is read from the file here. Opening it is the test, made before the options flag and
    // the player array are touched.
    const int iniError = ini.Open(mainIni.c_str());
    if (iniError != 0)
    {
        LogLine(LOG_ERROR, "CGame::SetupSession(%p %d %d %d got error %d, failed to open %s",
                (const void*)name, players, kind, (int)a, iniError, mainIni.c_str());
        return iniError;
    }

    // Down until SetGameOptions succeeds. A failed set-up, or a client still waiting for the
    // host's options, therefore leaves it false.
    m_bOptionsApplied = false;
    m_pPlayerArray->Initialize(kSessionPlayerSlots);
    m_bConverted = false;

    int error = 0;
    switch (kind)
    {
    case SESSION_SINGLE:
    case SESSION_HOST:
    {
        // Comes before the name, the kind and the players are set, so an unreadable scenario or
        // map leaves the switch without creating any player.
        error = UseLocalGameOptions(text);
        if (error != 0)
        {
            LogLine(LOG_ERROR, "CGame::SetupSession(%p %d %d %d got error %d from UseLocalGameOptions",
                    (const void*)name, players, kind, (int)a, error);
            break;
        }
        // The shared option set is copied under its lock and then read from the copy, which keeps
        // the lock short and out of the calls that follow.
        CGameOptions options;
        {
            platform::CriticalSectionLock global(GetOptionSetsLock());
            CGameOptions::Copy(options, GetLocalGameOptions());
        }
        GetStartSiteList().Create(options.StartYear);
        m_strSessionName = sessionName;
        m_iSessionKind = kind;
        m_pPlayerArray->CreateDefaultPlayers(players);
        // The first default player is this machine's own. It then takes the session name as its
        // player name, and the host packet below sends that name back out.
        if (m_pPlayerArray->GetCount() > 0) m_iLocalPlayer = 0;
        if (CPlayer* local = m_pPlayerArray->GetPlayer(GetLocalPlayer())) local->SetName(sessionName);
        if (kind == SESSION_HOST)
        {
            m_iHostPlayer = 0;
            CPlayer* local = m_pPlayerArray->GetPlayer(GetLocalPlayer());
            // The fields go in a fixed order that the reader has to follow: session name, local
            // player's name, then the player count as 16 bits.
            Packet host(1024);
            host.putString(m_strSessionName);
            host.putString(local ? local->GetName() : std::string());
            host.putWord((int16_t)players);
            PostPacketMessage(NetworkIFace::Instance()->GetCommandQueue(), NETWORK_CMD_HOSTSESSION, host, 0);
            // Guards the write to the game's options with the same lock that SetGameOptions holds.
            // It is taken after the packet is posted and after UseLocalGameOptions has released
            // it.
            platform::CriticalSectionLock hold(m_optionsLock);
            m_pGameOptions->StartPlayers = players;
        }
        break;
    }
    case SESSION_CLIENT:
    {
        // An assumption that serves until NewGame looks the host up by its network id.
        m_iHostPlayer = 0;
        {
            platform::CriticalSectionLock global(GetOptionSetsLock());
            // SetGameOptions leaves a client's engine options alone when the caller passes none,
            // so this copy is what the client plays with unless the host's arrive.
            CEngineOptions::Copy(*m_pEngineOptions, GetLocalEngineOptions());
        }
        m_bOptionsApplied = false;
        CGameOptions options;
        {
            platform::CriticalSectionLock global(GetOptionSetsLock());
            CGameOptions::Copy(options, GetLocalGameOptions());
        }
        GetStartSiteList().Create(options.StartYear);
        m_strSessionName = sessionName;
        m_iSessionKind = SESSION_CLIENT;
        uint8_t address[16];
        // The four numbers are laid out little-endian whatever the machine's own byte order, so
        // that the 16 bytes are the same everywhere: 0x01020304 becomes 04 03 02 01.
        PutLE32(address, a);
        PutLE32(address + 4, b);
        PutLE32(address + 8, c);
        PutLE32(address + 12, d);
        std::string playerName;
        {
            platform::CriticalSectionLock global(GetOptionSetsLock());
            playerName = GetUserOptions().m_sPlayerName;
        }
        // The session's instance identifier, then the player's name.
        Packet join(1024);
        join.putData(address, sizeof address);
        join.putString(playerName);
        // The request is just queued. A return of 0 from here means that the join was asked for,
        // not that the host has accepted it.
        PostPacketMessage(NetworkIFace::Instance()->GetCommandQueue(), NETWORK_CMD_JOINSESSION, join, 0);
        break;
    }
    case SESSION_RESUMED_SINGLE:
        // A resumed game is a loaded one, and no saved game can be loaded yet: the player hears of
        // the failed load, and no session is left from which an empty game could start.
        GetApp().GetUpdateBroadcaster().UpdateLoadGameStarted();
        LogLine(LOG_WARNING, "CGame::SetupSession cannot resume %s: loading a saved game is not supported",
                sessionName);
        // One code goes both to the broadcaster and, through the common end of the function, to
        // the caller.
        error = kLoadSaveGameOpenFailed;
        GetApp().GetUpdateBroadcaster().UpdateLoadGameResult((uint32_t)error);
        break;
    default:
        // A kind that no request names: nothing is set up.
        LogLine(LOG_ERROR, "CGame::SetupSession(%p %d %d %d has no session kind %d", (const void*)name,
                players, kind, (int)a, kind);
        error = 6;
        break;
    }

    if (error == 0)
    {
        LogLine(LOG_INFO, "CGame::SetupSession leaving with %d players set", m_pPlayerArray->GetCount());
        LogLine(LOG_INFO, "Random seeds: uiRandom=%d, aiRandom=%d, genRandom=%d, cargoRandom=%d",
                (int)m_uiRandom.getState(), (int)m_aiRandom.getState(), (int)m_engineRandom.getState(),
                (int)m_cargoRandom.getState());
    }
    // No shortline company is known yet. SetPlayerData and AddPlayer fill this in when they meet
    // one, and RemovePlayer keeps it in step with the array.
    m_iShortlinePlayer = -1;
    if (error != 0)
        LogLine(LOG_ERROR, "CGame::SetupSession(%p %d %d %d returning error %d", (const void*)name, players,
                kind, (int)a, error);
    return error;
}

// Pairs a copy of the local options with a scenario read from file and hands both to
// SetGameOptions. Because a scenario is passed, the map is loaded afresh even if the same one is
// already in place. The scenario lives on this stack frame, which is enough since SetGameOptions
// copies it.
int CGame::UseLocalGameOptions(const char* scenarioFile)
{
    CScenario scenario;
    CGameOptions options;
    {
        platform::CriticalSectionLock global(GetOptionSetsLock());
        CGameOptions::Copy(options, GetLocalGameOptions());
    }
    std::string file = baseName(scenarioFile);
    // With no usable name in the request, the scenario is the one named after the city file of the
    // local options.
    if (file.empty()) file = scenarioFileFor(options.CityFileName);
    LogLine(LOG_INFO, "Using local game options and scenario %s", file.c_str());

    std::string path;
    CGameInterface::GetScenarioPath(path, file.c_str());
    // Read before SetGameOptions is called, so a bad file returns with the game's own options
    // unchanged.
    int error = scenario.ReadFromIni(path.c_str());
    if (error != 0)
    {
        LogLine(LOG_ERROR, "CGame::UseLocalGameOptions got error %d from LoadScenario(%s)", error,
                file.c_str());
        return error;
    }
    error = SetGameOptions(options, nullptr, &scenario);
    if (error != 0)
        LogLine(LOG_ERROR, "CGame::UseLocalGameOptions got error %d from SetGameOptions(%p,NULL,NULL)", error,
                (const void*)&options);
    return error;
}

// Makes the given options the game's own and loads the map and scenario that go with them. The
// options lock is held throughout, the map load included, so other users of that lock wait until
// the set is complete. Returns 0 or an error code, and m_bOptionsApplied tells whether the game
// may use the result.
int CGame::SetGameOptions(const CGameOptions& options, const CEngineOptions* engineOptions,
                          CScenario* scenario)
{
    platform::CriticalSectionLock hold(m_optionsLock);
    LogLine(LOG_INFO, "CGame::SetGameOptions");
    int result = 0;
    bool success = true;
    // Both old names are saved before the copy overwrites them; the test for an unchanged map
    // further down compares against them.
    const std::string oldMap = m_pGameOptions->MapFileName;
    const std::string oldCities = m_pGameOptions->CityFileName;
    // What the host's map load made of its files; the copy's are replaced by this map's own.
    const uint32_t sentChecksum = options.MapChecksum;
    const uint32_t sentReserved = options.Reserved;
    // The caller may pass the game's own options object, and then there is nothing to copy. That
    // is also why the host's two values are saved above: LoadMap would otherwise change them
    // through the reference.
    if (&options != m_pGameOptions) CGameOptions::Copy(*m_pGameOptions, options);
    m_pGameOptions->CorrectEndYear();

    if (engineOptions)
    {
        // As with the game options, the caller may hand in the game's own object.
        if (engineOptions != m_pEngineOptions) CEngineOptions::Copy(*m_pEngineOptions, *engineOptions);
        LogLine(LOG_INFO, "Using engine options from caller (host)");
    }
    else if (m_iSessionKind == SESSION_CLIENT)
        LogLine(LOG_INFO, "Keeping engine options unchanged");
    else
    {
        {
            // This lock is taken while m_optionsLock is held. Code that needs both must take them
            // in this order, or two threads could each wait for the other.
            platform::CriticalSectionLock global(GetOptionSetsLock());
            CEngineOptions::Copy(*m_pEngineOptions, GetLocalEngineOptions());
        }
        LogLine(LOG_INFO, "Using default local engine options");
    }
    if (theLogger && theLogger->isEnabled(LOGCAT_OptionsScreen, LOG_INFO))
        m_pEngineOptions->DumpAndChecksum();

    // A scenario from the caller is copied into the game only once the map it names is loaded:
    // the copy keeps ids, not names (below).
    const bool callersScenario = scenario && scenario != m_pScenario;
    // The scenario's own map and city names win over those in the options. A scenario that is
    // already the game's own object skips this and the copy below, yet its presence still forces a
    // reload.
    if (callersScenario)
    {
        m_pGameOptions->MapFileName = scenario->GetGeographyFileName();
        m_pGameOptions->CityFileName = scenario->GetPoliticalFileName();
    }

    m_strMapFileName = m_pGameOptions->MapFileName;
    m_strCityFileName = m_pGameOptions->CityFileName;

    // The load is skipped just when both names match, cities are present and no scenario was
    // given. Case is ignored, so "East.map" equals "EAST.MAP". The city count catches names that
    // match before any map has been loaded.
    if (strcasecmp(oldMap.c_str(), m_strMapFileName.c_str()) == 0 &&
        strcasecmp(oldCities.c_str(), m_strCityFileName.c_str()) == 0 && m_cityArray.GetCount() > 0 &&
        !scenario)
    {
        m_bOptionsApplied = true;
        return 0;
    }

    LogLine(LOG_INFO, "Map is new, loading the map.");
    if (!scenario)
    {
        LogLine(LOG_INFO, "Using default scenario for the new map");
        const std::string file = scenarioFileFor(m_strCityFileName);
        if (!m_pScenario)
        {
            LogLine(LOG_ERROR, "CGame::LoadScenario(%s) found null m_pScenario", file.c_str());
            result = 6;
        }
        else
        {
            std::string path;
            CGameInterface::GetScenarioPath(path, file.c_str());
            // Read straight into the game's scenario, so this path needs no copy afterwards; the
            // binding to the map still follows once the map is loaded.
            result = m_pScenario->ReadFromIni(path.c_str());
        }
        if (result != 0)
        {
            // Not applied: a joining client whose scenario cannot be read must not play on.
            m_bOptionsApplied = false;
            return result;
        }
    }

    std::string mapPath, cityPath;
    CGameInterface::GetMapPath(mapPath, m_strMapFileName.c_str());
    CGameInterface::GetMapPath(cityPath, m_strCityFileName.c_str());
    bool mapLoaded = false;
    if (LoadMap(mapPath.c_str(), cityPath.c_str(), true) != 0)
    {
        result = MAPLOAD_CANT_OPEN;
        success = false;
    }
    else if (m_iSessionKind == SESSION_CLIENT && m_iEngineState != ENGINE_SHUTTING_DOWN &&
             (m_pGameOptions->MapChecksum != sentChecksum || m_pGameOptions->Reserved != sentReserved))
    {
        // The client opened files under the right names, but their checksum or second value
        // differs from what the host sent. Playing on would build a different world, so the load
        // counts as failed and mapLoaded stays false, which skips the binding to the map.
        LogLine(LOG_ERROR, "Map versions do not match.");
        result = MAPLOAD_NOT_A_MAP;
        success = false;
    }
    else
        mapLoaded = true;

    if (callersScenario)
    {
        // The machine that read the file binds its names (countries, regions, cities, sets) to the
        // map before the copy: the copy and the packets carry only the ids. A client's scenario
        // came as a packet and holds the host's ids already.
        if (mapLoaded && !IsNetworkClient()) scenario->BindToMap();
        // Copied even when the map failed to load; the result and m_bOptionsApplied still report
        // that failure.
        m_pScenario->Assign(*scenario);
        LogLine(LOG_INFO, "CGame::SetGameOptions - Using scenario from caller (host)");
        // Works from the game's copy, so it has to follow the assignment.
        m_pGameOptions->ApplyScenarioDefaults(m_pScenario);
    }
    if (mapLoaded)
    {
        std::string history;
        CGameInterface::GetScenarioPath(history, m_pScenario->GetHistoryFileName().c_str());
        // A missing history file is logged and does not change the result: the game can start
        // without it.
        if (!m_historyList.ReadFromFile(history.c_str(), true))
            LogLine(LOG_ERROR, "Failed to load history file %s\n", history.c_str());
        // Reads the copy's ids against the map and keeps them; what travels as text (the region
        // keys, the city sets, the region lists) is parsed again.
        m_pScenario->BindToMap();
    }
    m_bOptionsApplied = success;
    return result;
}

// Builds the starting world from the seeds and player records in initData. SetGameOptions must
// have succeeded first, as the options and the scenario are used without a check. The order of the
// steps is part of the result: machines that hold the same data must take them alike to reach the
// same state.
int CGame::NewGame(const uint8_t* initData, int length)
{
    LogLine(LOG_INFO, "CGame::NewGame");
    const bool haveSeeds = initData && length >= 8;
    // Seeded first, so that whatever draws on them below starts from the same state on each
    // machine. Missing data, or fewer than eight bytes, gives a seed of 0 to both.
    m_engineRandom.Seed(haveSeeds ? GetLE32(initData) : 0);
    m_cargoRandom.Seed(haveSeeds ? GetLE32(initData + 4) : 0);

    if (!IsNetworkClient())
    {
        // On a machine that is not a client the flags cleared here survive the record loop, which
        // puts each existing player's own flag back over the one in the record.
        m_pPlayerArray->ClearReadyFlags();
        m_iLastTickSend = CurrentTime();
        m_iLastTickSendMs = SystemMs();
    }

    // The stage is 3 while the world is being built and becomes 2 once the players, cities and
    // routes are in place.
    m_iGameStage = 3;
    m_iGameTime = kNewGamePlaceholderTime;
    m_iStartTime = m_iYearMark = (int32_t)kNewGamePlaceholderTime;
    m_iPhase = 0;

    // Step two: the world at the start year.
    const int startYear = m_pGameOptions->StartYear;
    // Game time counts from 1800 with 1440 units to a year, so a start in 1850 is 50 * 1440 =
    // 72000.
    const uint32_t start = (uint32_t)((startYear - 1800) * 1440);
    m_iGameTime = start;
    m_iStartTime = m_iYearMark = (int32_t)start;
    // The beginning of the end year, not its close: 1900 gives 100 * 1440 = 144000.
    m_iEndTime = (m_pGameOptions->EndYear - 1800) * 1440;
    m_iGoalRatingsGiven = 0;
    CActionQueue& requests = GetApp().GetRequestQueue();
    requests.ReportPlayerProgress(2, 1, GetLocalPlayer());

    GetEconomy().Reset();
    // Interpolates between decade entries of the engine options, so those must be settled before a
    // new game is built.
    UpdateModifiersForYear(startYear);
    m_cityArray.SetPopulationsForYear(startYear);

    // The records come from the host: the count is checked against the bytes that carry them.
    int count = 0;
    // All 13 header bytes must be there before the count can be read. A shorter block gives no
    // records, and the rest of the new game still runs.
    if (initData && length >= kInitRecordsOffset)
    {
        // Read as signed, so a count with its top bit set turns negative and ends up as 0 instead
        // of a huge number.
        const int64_t claimed = (int32_t)GetLE32(initData + kInitCountOffset);
        // Whole records only: the division drops a partial one at the end. If five are claimed and
        // the bytes hold three and a half, count becomes 3, and no read goes past the block.
        const int64_t room = (length - kInitRecordsOffset) / kPlayerDataSize;
        count = (int)(claimed < 0 ? 0 : claimed > room ? room : claimed);
        if (claimed != count)
            LogLine(LOG_ERROR, "CGame::NewGame: %lld player records claimed, %d carried", (long long)claimed,
                    count);
    }
    // The host's records hold for every company, new or existing: a client knows a computer
    // company's start site only from them. All are in place before the first headquarters is
    // picked, since each pick looks at the other companies' sites. The ready flags stay this
    // machine's own hand-shake.
    std::vector<PlayerData> records((size_t)count);
    for (int i = 0; i < count; ++i)
    {
        records[(size_t)i].Read(initData + kInitRecordsOffset + kPlayerDataSize * i);
        const CPlayer* existing = i < m_pPlayerArray->GetCount() ? m_pPlayerArray->GetPlayer(i) : nullptr;
        if (existing) records[(size_t)i].ready = existing->IsReady() ? 1 : 0;
        if (SetPlayerData(i, records[(size_t)i]) != 0)
            LogLine(LOG_ERROR, "CGame::NewGame: no player %d for its record", i);
    }
    // A second pass, because a headquarters pick needs the sites from all the records that the
    // first pass stored.
    for (int i = 0; i < count; ++i)
    {
        const PlayerData& record = records[(size_t)i];
        CPlayer* player = m_pPlayerArray->GetPlayer(i);
        if (!player) continue;
        // A shortline company has no headquarters city to pick, and is left out of the matching
        // city step at the end of the loop too.
        if (!player->IsShortline()) player->PickHQCityNow();
        player->SetCash(m_pScenario->GetStartingCash(i));
        player->SetPoints(m_pScenario->GetBankruptcyValue(i));
        player->ApplyScenarioStart(*m_pScenario);
        // Progress rises by two for each player: 1 for the first, 3 for the second, 5 for the
        // third.
        requests.ReportPlayerProgress(2, 2 * i + 1, GetLocalPlayer());
        if (player->IsComputer())
        {
            // Set again from the record after the scenario's start has been applied, so that the
            // host's personality and name have the last word for a computer company.
            player->SetPersonality(record.personality, false);
            player->SetName(record.name);
        }
        if (!player->IsShortline())
            if (CCity* hq = GetCity(player->GetHQCity())) hq->PayBounty(-1);
    }

    // The city steps come after the player loop, when the headquarters have been picked.
    m_cityArray.AllocateCargo(0);
    m_cityArray.AllocateCargo(1);
    m_cityArray.PlaceStartupResources();
    // Every new game deals from a full deck.
    m_pCardDeck->Rebuild();
    m_routeTable.Rebuild();

    m_iGameStage = 2;
    m_tGameStart = CurrentTime();
    // The locomotive and car tables are brought up to date before FindBestLoco is asked for the
    // shortline's defaults below.
    GetLocoTable().UpdateAvailability(false);
    GetCarTable().UpdateForYear(GetYear());

    // With no shortline company the index is -1; the lookup then has to give null, and the loop is
    // skipped.
    if (CPlayer* shortline = m_pPlayerArray->GetPlayer(m_iShortlinePlayer))
        for (int cargoClass = 0; cargoClass < kCargoClasses; ++cargoClass)
        {
            const LocoType* best = FindBestLoco(cargoClass);
            // -1 stands for a cargo class that has no suitable locomotive.
            shortline->SetDefaultLoco(cargoClass, best ? best->m_iIndex : -1);
        }

    if (theEventLogger)
    {
        const std::string rule(49, '-');
        theEventLogger->log(LOG_INFO, "%s", rule.c_str());
        theEventLogger->log(LOG_INFO, "Game Started by CGame::NewGameStep2");
        theEventLogger->log(LOG_INFO, "%s", rule.c_str());
    }
    GetPlaybackRecorder().RecordHeader();

    // Replaces the provisional host index from session set-up. It waits until here because the
    // network ids arrive with the records.
    m_iHostPlayer = (int16_t)m_pPlayerArray->FindPlayerByNetId(1);
    // Success is 1 here, unlike the neighbouring methods, where 0 means success.
    return 1;
}

// ---- players ----

int CGame::SetPlayerData(int index, const PlayerData& record)
{
    LogLine(LOG_INFO, "CGame::SetPlayerData(%d)", index);
    CPlayer* player = nullptr;
    try
    {
        // An index outside the array, negative ones included, leaves player null, and the record
        // then goes to a newly added player.
        player =
            index >= 0 && index < m_pPlayerArray->GetCount() ? m_pPlayerArray->GetPlayer(index) : nullptr;
    }
    catch (...)
    {
        if (theCrashLogger)
            theCrashLogger->log(LOG_ERROR, "Exception in CGame::SetPlayerData getting player %d", index);
        // Each handler in this method logs what it was doing and rethrows the same exception, so
        // the caller still has to deal with it.
        throw;
    }
    if (!player)
    {
        try
        {
            player = m_pPlayerArray->AddNewPlayer();
        }
        catch (...)
        {
            if (theCrashLogger)
                theCrashLogger->log(LOG_ERROR, "Exception in CGame::SetPlayerData adding player %d", index);
            throw;
        }
        // NewGame logs this code and goes on to the next record, while SetAllPlayerData stops at
        // it.
        if (!player) return 6;
    }
    // Shared by the failure path, which writes to the crash log, and the normal path, which writes
    // to the ordinary one. A null logger is skipped.
    auto details = [&record](Logger* logger)
    {
        if (logger)
            logger->log(
                LOG_INFO,
                "  Details of data: name(%s), rr(%s), abbrev(%s), color(%d), logo(%d), personality(%d), "
                "type(%d), ready(%d), netId(%d), HQ(%d)",
                record.name, record.railroadName, record.abbreviation, record.colour, record.logo,
                record.personality, record.kind, record.ready, record.networkId, record.startSite);
    };
    try
    {
        player->SetPlayerData(record);
        if (player->IsShortline()) m_iShortlinePlayer = player->GetPlayerId();
    }
    catch (...)
    {
        if (theCrashLogger)
        {
            theCrashLogger->log(LOG_ERROR, "Exception in CGame::SetPlayerData(%d,%p)", index,
                                (const void*)&record);
            details(theCrashLogger);
        }
        throw;
    }
    details(theLogger);
    return 0;
}

// Makes the player list match the records exactly: surplus players are removed, existing ones
// overwritten and missing ones added. A count of zero or less empties the list.
int CGame::SetAllPlayerData(int count, const PlayerData* records)
{
    if (count < 0) count = 0;
    // The players beyond the list go first: a player releases its colour and logo as it goes,
    // which must not free a claim that the records have just given to another.
    while (m_pPlayerArray->GetCount() > count)
        RemovePlayer(m_pPlayerArray->GetCount() - 1);
    // All claims are dropped before any record is applied, so that two players can swap colours:
    // otherwise the first would ask for one that the second still holds.
    m_pPlayerArray->ReleaseAllColorsAndLogos();
    int error = 0;
    // Stops at the first error; the records applied before it stay in place.
    for (int i = 0; i < count && error == 0; ++i)
    {
        try
        {
            error = SetPlayerData(i, records[i]);
        }
        catch (...)
        {
            if (theCrashLogger)
                theCrashLogger->log(
                    LOG_ERROR, "Exception in CGame::SetAllPlayerData, setting player %d of %d", i, count);
            throw;
        }
    }
    return error;
}

// Fills the caller's array, which must have room for count records. At the first missing player it
// returns 6, with the earlier entries already written.
int CGame::GetAllPlayerData(int count, PlayerData* records)
{
    for (int i = 0; i < count; ++i)
    {
        const CPlayer* player = m_pPlayerArray->GetPlayerLocked(i);
        if (!player) return 6;
        player->GetPlayerData(records[i]);
    }
    return 0;
}

CPlayer* CGame::AddPlayer(const char* name, const char* railroadName, const char* abbreviation, int kind,
                          int32_t netId)
{
    CPlayer* player = m_pPlayerArray->CreatePlayer(name, railroadName, abbreviation, kind, netId, -1, -1, -1);
    if (player && player->IsShortline()) m_iShortlinePlayer = player->GetPlayerId();
    return player;
}

// Removal closes the gap, so stored indices above the removed one move down by one. With the
// shortline at 4, removing 2 makes it 3, and removing 4 itself makes it -1.
void CGame::RemovePlayer(int index)
{
    if (index < 0 || index >= m_pPlayerArray->GetCount()) return;
    if (GetLocalPlayer() > index) m_iLocalPlayer = (int16_t)(GetLocalPlayer() - 1);
    if (m_iShortlinePlayer == index)
        m_iShortlinePlayer = -1;
    else if (m_iShortlinePlayer > index)
        --m_iShortlinePlayer;
    m_pPlayerArray->RemovePlayer(index);
}

// An index outside the array is refused and the current local player stays.
bool CGame::SetLocalPlayer(int index)
{
    if (index < 0 || index >= m_pPlayerArray->GetCount()) return false;
    m_iLocalPlayer = (int16_t)index;
    return true;
}

void CGame::ResetTickCounters()
{
    m_iTicksExecuted = 0;
    m_iTicksGranted = 0;
    m_iRunUntilTick = 0;
    m_iHeldSteps = 0;
}

// Plans a route between two cities, charges the owner and creates the segment, returning its id or
// -1. In flags, bit 1 means that the track counts as laid now, bit 2 that it is free, and bit 4
// changes the mask for the permission check. The checks on cities, owner and route come before the
// first charge.
int32_t CGame::BuildStartingTrack(int cityA, int cityB, int player, uint32_t flags, const char* text,
                                  int32_t extra)
{
    if (!text) return -1;
    const bool validate = (flags & 4) != 0;
    const bool free = (flags & 2) != 0;
    // Flag 4 keeps the lowest bit of the mask and flag 2 clears bit 0x10. So flags of 0 give
    // 0xFFBE, 2 gives 0xFFAE, 4 gives 0xFFBF and 6 gives 0xFFAF.
    int mask = validate ? 0xFFBF : 0xFFBE;
    if (free) mask = validate ? 0xFFAF : 0xFFAE;
    if (GetScenarioWorld().CanBuildTrack(cityA, cityB, player, mask) != 0) return -1;
    CCity* first = GetCity(cityA);
    CCity* second = GetCity(cityB);
    CPlayer* owner = m_pPlayerArray->GetPlayer(player);
    if (!first || !second || !owner) return -1;

    CGhostSegment route;
    if (route.BuildBetweenCities(cityA, cityB, player) != 0) return -1;
    CPathCellBuffer cells;
    const CTrackAtom* start = route.GetFirstAtom();
    const CTrackAtom* end = route.GetLastAtom();
    // CreateSegment needs both end atoms and at least one cell. The segment's end points are taken
    // from the route's atoms, not from the cities.
    if (!start || !end || route.WriteToBuffer(cells) != 0 || cells.m_iCount < 1) return -1;
    TrackCostTotals totals;
    route.GetTotals(totals);

    if (!free)
    {
        // One operand is widened first, so the two station costs are added in 64 bits. The
        // construction sum below does the same.
        owner->AddExpenseChecked((int64_t)first->GetStationCost(player) + second->GetStationCost(player),
                                 ExpenseKind::BuildStation, false);
        owner->AddExpenseChecked(totals.Get(TrackCostTotals::CROSSING_FEES), ExpenseKind::PayCrossingFees,
                                 false);
        const int32_t land = totals.Get(TrackCostTotals::RIGHT_OF_WAY);
        if (land != 0) owner->AddExpenseChecked(land, ExpenseKind::BuyLand, false);
        const int64_t construction =
            (int64_t)totals.Get(TrackCostTotals::LAYING_LABOUR) + totals.Get(TrackCostTotals::TUNNELS);
        // Stations, crossing fees and land are charged either way. Construction is an expense at
        // once for track laid now, and otherwise is recorded as committed money.
        if (flags & 1)
            owner->AddExpenseChecked(construction, ExpenseKind::LayTrack, false);
        else
            owner->AddCommittedExpense(construction);
    }
    CTrackSegment* segment =
        m_trackSegments.CreateSegment(player, start->m_iX, start->m_iY, end->m_iX, end->m_iY, totals,
                                      cells.m_iCount, cells.m_pCells, text, flags, extra);
    if (!segment) return -1;
    if (flags & 1)
    {
        first->PayBounty(-1);
        second->PayBounty(-1);
    }
    GetApp().GetUpdateBroadcaster().PostValueUpdate(UPDATE_TRACK_CREATED, (uint32_t)segment->GetId(), player,
                                                    0);
    return segment->GetId();
}

// ---- queries ----

int CGame::GetRailroadCount()
{
    // The shortline company sits in the array but is not counted as a railroad: five players with
    // a shortline among them give 4.
    const int count = m_pPlayerArray->GetCount();
    return m_pPlayerArray->GetPlayer(m_iShortlinePlayer) ? count - 1 : count;
}

int CGame::CountRailroadsInGame()
{
    int n = 0;
    for (int i = 0; i < m_pPlayerArray->GetCount(); ++i)
    {
        // Unlike GetRailroadCount, this also leaves out companies that are out of the game.
        const CPlayer* player = m_pPlayerArray->GetPlayerLocked(i);
        if (player && !player->IsShortline() && !player->IsOutOfGame()) ++n;
    }
    return n;
}

bool CGame::IsLocalPlayerOutOfGame()
{
    const CPlayer* local = m_pPlayerArray->GetPlayerLocked(GetLocalPlayer());
    // With no local player the answer is false.
    return local && local->IsOutOfGame();
}

bool CGame::IsPrestigeVictoryType() const
{
    return m_pScenario && (m_pScenario->GetVictoryType() == 0 || m_pScenario->GetVictoryType() == 1);
}

bool CGame::CanPausePlayer(int player)
{
    // In a single game anyone may pause. Otherwise it takes the option that opens this to all, or
    // being the host. Resuming and game speed follow the same pattern, each with its own option.
    return m_iSessionKind == SESSION_SINGLE || m_pGameOptions->AnyPlayerCanPause || player == m_iHostPlayer;
}

bool CGame::CanResumePlayer(int player)
{
    return m_iSessionKind == SESSION_SINGLE || m_pGameOptions->AnyPlayerCanResume || player == m_iHostPlayer;
}

bool CGame::CanSetGameSpeed()
{
    // Takes no player argument: the question is asked for this machine's own player.
    return m_iSessionKind == SESSION_SINGLE || m_pGameOptions->AnyPlayerCanSetGameSpeed ||
           GetLocalPlayer() == m_iHostPlayer;
}

bool CGame::IsStrictNationalBorders()
{
    // Without options the strict rule holds, whereas cheat codes below default to off.
    return !m_pGameOptions || m_pGameOptions->StrictNationalBorders;
}

bool CGame::IsCheatCodesEnabled()
{
    return m_pGameOptions && m_pGameOptions->CheatCodesEnabled;
}

void CGame::EnableCheatCodes()
{
    // The same lock that SetGameOptions holds while it replaces the options, so this change cannot
    // fall in the middle of that copy.
    platform::CriticalSectionLock hold(m_optionsLock);
    m_pGameOptions->CheatCodesEnabled = true;
}

CGameOptions& CGame::SetClosedCount(int count)
{
    platform::CriticalSectionLock hold(m_optionsLock);
    m_pGameOptions->ClosedCount = count;
    // A reference to the game's live options, not a copy. The lock covers the write and is
    // released on return, so it does not protect later use of the reference.
    return *m_pGameOptions;
}
