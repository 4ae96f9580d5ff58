/*
 * Builds and tears down the game object, loads its settings from the main ini file, and carries a
 * session from reset to shut-down. Small adapter objects give the library and the world code their
 * view of the game, so they reach it through registered interfaces; the constructor registers them
 * and the destructor withdraws them. ReadMainIni configures the random streams, network, display
 * and personalities and finishes with a Reset that keeps the world. Ending a session takes two
 * notices: BeginShutdown asks the network and the computer opponents to stop, and the later of
 * OnNetworkEnded and OnAIEnded runs EndSession, which resets the world too. The rest answers
 * lookups, mostly from the engine options.
 */
#include "engine/Game.h"

#include "Source/addraw/DisplaySwitches.h"
#include "ai/Personality.h"
#include "app/shell/VaspApp.h"
#include "companies/CardDeck.h"
#include "companies/Player.h"
#include "companies/PlayerArray.h"
#include "companies/RailroadNaming.h"
#include "companies/Scenario.h"
#include "engine/ActionQueue.h"
#include "engine/EngineOptions.h"
#include "engine/EngineThread.h"
#include "engine/Event.h"
#include "engine/EventList.h"
#include "engine/GameInterface.h"
#include "engine/GameOptions.h"
#include "engine/Options.h"
#include "engine/PlaybackRecorder.h"
#include "engine/TickerList.h"
#include "engine/TimedEffect.h"
#include "engine/UserOptions.h"
#include "lib/DebugOptions.h"
#include "lib/Logger.h"
#include "lib/MessageIds.h"
#include "lib/StringTable.h"
#include "lib/TimeSource.h"
#include "lib/VaspIniFile.h"
#include "net/NetworkIFace.h"
#include "world/Cargo.h"
#include "world/City.h"
#include "world/LocoTable.h"
#include "world/ResourceSite.h"
#include "world/TrackSegment.h"

namespace
{
// The library reads the game clock through its time source.
class GameClock : public TimeSource
{
public:
    // A relaxed load gives a whole value on whichever thread asks, but orders nothing else: a
    // reader must not conclude from the time that other game data is up to date.
    uint32_t GetGameTime() override { return GetGame().m_iGameTime.load(std::memory_order_relaxed); }
    int32_t GetTicksExecuted() override { return GetGame().m_iTicksExecuted.load(std::memory_order_relaxed); }
};
// Defined ahead of s_firstGame, whose constructor hands out this object's address and whose
// destructor withdraws it, so the clock has to outlive the game.
GameClock s_gameClock;

// The request builders ask which city stands on a tile, whether a segment is live, how it stands
// and what signals there are.
class TrackRequestWorld : public CRequestWorld
{
public:
    int GetCityIdAt(int x, int y) override { return GetGame().GetCityIdAt(x, y); }
    // Leaves out untouched when the segment does not exist. The city names are passed as bare
    // character pointers, not copies, so they last no longer than the strings behind them; an end
    // without a city object gives null.
    bool GetSegmentState(int segment, SegmentState& out) override
    {
        const CTrackSegment* s = GetGame().GetTrackSegmentArray().GetSegment(segment);
        if (!s) return false;
        out.owner = s->GetOwner();
        out.trackCount = s->GetTrackCount();
        out.signalLevel = s->GetSignalType();
        out.electrified = s->IsElectrified();
        out.manager = s->HasManager();
        const CCity* first = s->GetEndCityObject(0);
        const CCity* second = s->GetEndCityObject(1);
        out.firstCityName = first ? first->GetName().c_str() : nullptr;
        out.secondCityName = second ? second->GetName().c_str() : nullptr;
        return true;
    }
    int GetSignalTypeCount() override { return GetGame().GetSignalTypeCount(); }
    bool GetCurrentAuctionId(int32_t& id) override
    {
        // Asked on the user interface's and the computer opponents' threads.
        platform::CriticalSectionLock hold(GetGame().GetEventLock());
        // The id is written even when the result is false, and is then negative, so callers must
        // go by the result.
        id = GetGame().GetCurrentAuctionId();
        return id >= 0;
    }
};

// A locomotive type leaving service goes back to its owners' pools from every segment.
class TrackLocoWorld : public CLocoWorld
{
public:
    // Tests each cargo class slot on its own: a segment that runs the type in two slots gets two
    // ReturnLocosToPool calls, and its slots with other types are left alone. Segment numbers can
    // have gaps, hence the null test.
    void PoolLocosOnSegments(int type) override
    {
        CTrackSegmentArray& segments = GetGame().GetTrackSegmentArray();
        for (int i = 0; i < segments.GetCount(); ++i)
        {
            CTrackSegment* segment = segments.GetSegment(i);
            if (!segment) continue;
            for (int c = 0; c < kSegmentCargoClasses; ++c)
                if (segment->GetSlot(c).m_iType == type) segment->ReturnLocosToPool(c);
        }
    }
};
} // namespace

namespace
{
CGame s_firstGame;
} // namespace
MachineInstances<CGame> g_gameInstances{&s_firstGame};

CGame::CGame()
    : m_pGameOptions(new CGameOptions), m_pEngineOptions(new CEngineOptions),
      m_pPlayerArray(new CPlayerArray), m_pScenario(new CScenario), m_pCardDeck(new CCardDeck),
      m_pGameEffects(new CGameEffectList)
{
    // The interface, the string table's picks and the scene's workers all draw cosmetic values
    // from the "UI" stream; the other streams each have one owner thread.
    m_uiRandom.setShared(true);
    m_pEventList = new CEventList;
    SetBaseTimeSource(&s_gameClock);
    InstallTileWorld();
    InstallTrackWorlds();
    ResetClock();
}

// A repeated call registers the same two adapters again instead of making new ones, so pointers
// handed out earlier stay valid.
void CGame::InstallTrackWorlds()
{
    if (!m_pRequestWorld) m_pRequestWorld = std::make_unique<TrackRequestWorld>();
    if (!m_pLocoWorld) m_pLocoWorld = std::make_unique<TrackLocoWorld>();
    SetRequestWorld(m_pRequestWorld.get());
    SetLocoWorld(m_pLocoWorld.get());
    InstallResourceCargoWorld();
}

CGame::~CGame()
{
    SetBaseTimeSource(nullptr);
    // The string table was given a pointer to m_uiRandom in ReadMainIni; as the stream is a
    // member, that pointer would dangle once the game is gone.
    ReleaseStringTableStream(&m_uiRandom);
    // Not ended: at exit nobody is left to hear of it.
    delete m_pCurrentAuction;
    // The list's queue owns its events, so those still waiting are deleted with it.
    delete m_pEventList;
    // The registered world is shared, so it is cleared only while it is still this game's own;
    // clearing it blindly would unhook an adapter that someone else registered since.
    if (&GetRequestWorld() == m_pRequestWorld.get()) SetRequestWorld(nullptr);
    if (&GetLocoWorld() == m_pLocoWorld.get()) SetLocoWorld(nullptr);
    // The segments' atoms lie on the tiles and the segments meet at the cities: the segments go
    // first, then the tiles' cities, before the rest of the game. The cities' generators delete
    // their resource sites and the tiles the others, so both worlds stay until then.
    m_trackSegments.DeleteAll();
    m_cityArray.DeleteAll();
    m_tileGrid.Clear();
    RemoveResourceCargoWorld();
    if (&GetTileWorld() == &m_tileWorld) SetTileWorld(nullptr);
    // The players release their claims into the array as they go, and read the options.
    delete m_pPlayerArray;
    delete m_pCardDeck;
    delete m_pGameEffects;
    delete m_pScenario;
    delete m_pGameOptions;
    delete m_pEngineOptions;
}

// Each step up in speed halves the pulses: speed 0 gives 16, speed 2 gives 4, speed 4 gives 1. A
// speed outside 0 to 4 gets 4, the same as speed 2, which Reset sets.
int PulsesPerTick(int speed)
{
    static const int kPulses[5] = {16, 8, 4, 2, 1};
    return speed >= 0 && speed < 5 ? kPulses[speed] : 4;
}

// False does not mean the session is closed: a converted game and a shutting-down engine both
// count as off the network while the interface may still be in session.
bool CGame::IsNetworkActive() const
{
    return NetworkIFace::Instance()->IsInSession() && !m_bConverted && m_iEngineState != ENGINE_SHUTTING_DOWN;
}

void CGame::SetEngineState(int state)
{
    m_iEngineState = state;
    if (theLogger) theLogger->log(LOG_INFO, "Engine state set to %d", state);
}

namespace
{
// Looks the game up at each call, so the random streams follow its present state and not the state
// at the time the test was installed.
bool networkSessionActive()
{
    return GetGame().IsNetworkActive();
}

// A required key: the reader's code is the result when the key is missing or bad.
int readRequired(const CVaspIniFile& ini, int section, const char* key, int32_t& value)
{
    return ini.GetIntByKey(section, key, value);
}
} // namespace

// Returns 0, or the code of the first required key that fails. A failure stops the reading there:
// what was set before it stays in force, and the steps after it, including the final Reset, are
// not reached.
int CGame::ReadMainIni(CVaspIniFile& ini)
{
    // The streams and their network test are handed over here rather than at construction, when
    // the string table may not exist yet.
    theStringTable.SetRandomStream(&m_uiRandom);
    CRandomGenerator::SetNetworkActiveTest(networkSessionActive);

    int code = ReadDebugOptions(ini);
    if (code != 0) return code;

    int reserved = ini.FindSection("ReservedColors");
    if (reserved >= 0)
        ini.GetIntWithDefault(reserved, "ShortlineColor", m_iShortlineColor, m_iShortlineColor);
    ReadPlayerNames(ini);

    int random = ini.FindSection("Random");
    // One row per stream, walked by the three loops below. The owner goes to setOwnerThread except
    // for -2, which only marks the row to be passed over. The engine and cargo streams share owner
    // 1, so both must be drawn on the same thread.
    struct StreamKeys
    {
        CRandomGenerator* stream;
        const char* seed;
        const char* log;
        const char* firstN;
        int owner;
    } streams[] = {
        {&m_engineRandom, "ENGINE_RANDOM_SEED", "ENGINE_RANDOM_LOG", "ENGINE_RANDOM_LOG_FIRSTN_MP", 1},
        {&m_aiRandom, "AI_RANDOM_SEED", "AI_RANDOM_LOG", "AI_RANDOM_LOG_FIRSTN_MP", 3},
        {&m_uiRandom, "UI_RANDOM_SEED", "UI_RANDOM_LOG", "UI_RANDOM_LOG_FIRSTN_MP", -2},
        {&m_cargoRandom, "CARGO_RANDOM_SEED", "CARGO_RANDOM_LOG", "CARGO_RANDOM_LOG_FIRSTN_MP", 1},
    };
    for (StreamKeys& k : streams)
    {
        int32_t seed = 0;
        if ((code = readRequired(ini, random, k.seed, seed)) != 0) return code;
        // A negative seed means one taken from the clock, so that runs differ; 0 or more is used
        // as it stands, so a seed of 42 repeats the same sequence in each run.
        k.stream->Seed(seed < 0 ? (uint32_t)CurrentTime() : (uint32_t)seed);
        if (k.owner != -2) // the user-interface stream keeps its owner
            k.stream->setOwnerThread(k.owner);
    }
    // Kept apart from the seeding loop: a missing log key ends the read only after all four
    // streams have their seeds.
    for (StreamKeys& k : streams)
    {
        int32_t value = 0;
        if ((code = readRequired(ini, random, k.log, value)) != 0) return code;
        k.stream->setLogAll(value != 0);
    }
    for (StreamKeys& k : streams)
    {
        int32_t value = 0;
        if ((code = readRequired(ini, random, k.firstN, value)) != 0) return code;
        k.stream->setLogFirstN(value);
    }

    int network = ini.FindSection("Network");
    m_iNetworkTickTimeout = 10;
    m_iNetworkTickWarnDelay = 10;
    if ((code = readRequired(ini, network, "NetworkTickTimeout", m_iNetworkTickTimeout)) != 0) return code;
    if ((code = readRequired(ini, network, "NetworkTickWarnDelay", m_iNetworkTickWarnDelay)) != 0)
        return code;
    // The session's settings and the threads' waits, each with its default when the key is absent.
    {
        // A number out of range is treated like an absent key and not clamped: Port 70000 or
        // PumpPeriod 0 leaves the default in place. The variable number is shared by the reads, so
        // each one is used only after its own read succeeded.
        NetworkSettings settings;
        int32_t number = 0;
        // 0 lets a host take any free port.
        if (ini.GetIntByKey(network, "Port", number) == 0 && number >= 0 && number <= 65535)
            settings.port = (uint16_t)number;
        std::string text;
        if (ini.GetStringByKey(network, "LanQueryAddress", text) == 0) settings.lanQueryAddress = text;
        bool enabled = false;
        if (ini.GetBoolByKey(network, "Simulator", enabled) == 0) settings.simulator = enabled;
        if (ini.GetIntByKey(network, "PumpPeriod", number) == 0 && number >= 1 && number <= 1000)
            settings.pumpPeriodMs = (uint32_t)number;
        // The patch check runs only where a version-check host is named.
        if (ini.GetStringByKey(network, "PatchCheckHost", text) == 0) settings.patchCheckHost = text;
        // Unlike Port above, 0 is refused: any free port will do for listening, but a port to
        // connect to must be a real one.
        if (ini.GetIntByKey(network, "PatchCheckPort", number) == 0 && number > 0 && number <= 65535)
            settings.patchCheckPort = (uint16_t)number;
        if (ini.GetIntByKey(network, "PatchProductId", number) == 0) settings.patchProductId = number;
        if (ini.GetIntByKey(network, "PatchDistributionId", number) == 0)
            settings.patchDistributionId = number;
        // Set before the read so that reading the ini again without the key returns to 10 and does
        // not keep an earlier value.
        m_iEngineIdleMs = 10;
        if (ini.GetIntByKey(network, "EngineIdleSleep", number) == 0 && number >= 1 && number <= 1000)
            m_iEngineIdleMs = number;
        NetworkIFace::Instance()->Configure(settings);
    }

    int debug = ini.FindSection("Debug");
    if ((code = readRequired(ini, debug, "LOG_PACKETS", g_iLogPackets)) != 0) return code;
    if ((code = readRequired(ini, debug, "DEBUG_ROUTING", m_iDebugRouting)) != 0) return code;

    int display = ini.FindSection("Display");
    int32_t value = 0;
    // Only 24 and 32 are taken. A depth of 16 is ignored, leaves m_iVideoDepth as it was and is
    // logged as the default.
    if (ini.GetIntByKey(display, "VideoDepth", value) == 0 && (value == 24 || value == 32))
    {
        m_iVideoDepth = value;
        if (theLogger) theLogger->log(LOG_INFO, "VideoDepth explicitly set to %d", value);
    }
    else if (theLogger)
        theLogger->log(LOG_INFO, "VideoDepth using default of %d", m_iVideoDepth);
    if (ini.GetIntByKey(display, "UseHardwareTransparentBlt", value) == 0)
    {
        UseHardwareTransparentBlt = value != 0 ? 1 : 0;
        if (theLogger)
            theLogger->log(LOG_INFO, "UseHardwareTransparentBlt explicitly set to %d",
                           UseHardwareTransparentBlt);
    }
    else if (theLogger)
        theLogger->log(LOG_INFO, "UseHardwareTransparentBlt using default of %d", UseHardwareTransparentBlt);
    if (ini.GetIntByKey(display, "UseHardwareAcceleration", value) == 0)
    {
        UseHardwareAcceleration = value != 0 ? 1 : 0;
        if (theLogger)
            theLogger->log(LOG_INFO, "UseHardwareAcceleration explicitly set to %d", UseHardwareAcceleration);
    }
    else if (theLogger)
        theLogger->log(LOG_INFO, "UseHardwareAcceleration using default of %d", UseHardwareAcceleration);

    std::string aiPath = GetApp().GetAIIniPath();
    CVaspIniFile ai;
    // Without the personality file the read still succeeds: the error is logged, the list keeps
    // what it held and the Reset below still runs.
    if (ai.Open(aiPath.c_str()) != 0)
    {
        if (theLogger) theLogger->log(LOG_ERROR, "Failed to open %s for personality info", aiPath.c_str());
    }
    else
    {
        m_personalities.deleteAll();
        int count = ai.GetIntValue(ai.FindSection("Personalities"), "Count", 0);
        // Count defaults to 0, so a file without it gives an empty list, and entries beyond
        // kMaxPersonalities are not read.
        for (int i = 0; i < count && i < kMaxPersonalities; ++i)
        {
            auto* personality = new CPersonality;
            personality->ReadFromIni(i, ai);
            if (theLogger && theLogger->isEnabled(LOGCAT_Personality, LOG_INFO))
                theLogger->logCategory("Loaded %s", personality->m_sName.c_str());
            // Added in the order of the file, so an entry's place in the list is the number it was
            // read under, which FindPersonalityByName returns.
            m_personalities.add(personality);
        }
    }

    Reset(true);
    return 0;
}

int CGame::GetPlayerIndexByNetId(int32_t netId)
{
    return m_pPlayerArray->FindPlayerByNetId(netId);
}

void CGame::FormatPlayerNames(std::string& text, uint32_t playerSet, int nameKind)
{
    text = m_pPlayerArray->FormatPlayerList(playerSet, nameKind);
}

CPersonality* CGame::GetPersonality(int index)
{
    return static_cast<CPersonality*>(m_personalities.get(index));
}

// Gives the first exact match, or -1 for a null or unknown name. The lock is held across the whole
// loop because getUnlocked takes none itself. It is released on return, so an index kept for later
// can be out of date once the list has been reloaded.
int CGame::FindPersonalityByName(const char* name)
{
    if (!name) return -1;
    platform::CriticalSectionLock hold(m_personalities.getLock());
    for (int i = 0; i < m_personalities.getUsedSize(); ++i)
    {
        auto* p = static_cast<CPersonality*>(m_personalities.getUnlocked(i));
        if (p && p->m_sName == name) return i;
    }
    return -1;
}

// Returns the game to its state before a session. With keepWorld the players, cities, tiles,
// segments and loans stay; without it they go in the order below. The engine state is not touched,
// so the caller has to set it, as EndSession does.
void CGame::Reset(bool keepWorld)
{
    ResetEvents();
    m_iGameStage = 0;
    m_iGameTime = 0;
    m_iStartTime = m_iEndTime = m_iYearMark = 0;
    m_iGameSpeed = 2;
    m_strSessionName.clear();
    m_bPlayerPause = false;
    m_bClockHeld = false;
    m_iGoalRatingsGiven = 0;
    m_iAwaitedAck = 65535;
    m_iSessionKind = SESSION_NONE;
    m_iLocalPlayer = -1;
    m_iHostPlayer = -1;
    m_iShortlinePlayer = -1;
    m_iTicksExecuted = 0;
    m_iTicksGranted = 0;
    m_iRunUntilTick = 0;
    m_iLastTickSend = m_iLastContactWarning = 0;
    m_iLastTickSendMs = 0;
    m_hostSnapshot.clear();
    m_iTicksPerPulse = 0;
    m_iPendingPhase = -1;
    m_bConverted = false;
    ResetClock();
    // A late end notice from a finished game must not complete a later game's shut-down.
    m_bNetworkEnded = false;
    m_bAIEnded = false;
    if (!keepWorld)
    {
        // The cargo goes with its arenas, at once: nothing that held it may touch it again.
        m_trackSegments.ForgetCargo();
        for (int i = 0; i < m_cityArray.GetCount(); ++i)
            if (CCity* city = m_cityArray.GetCity(i)) city->GetCargoQueue().RemoveAll();
        // Segments first: each leaves its owner's list as it goes.
        m_trackSegments.DeleteAll();
        // The lenders' offers name companies of this game.
        m_loanList.RemoveAll();
        m_pPlayerArray->RemoveAll();
        // Cities and tiles can go only now that the segments, which end at the cities and lie on
        // the tiles, are gone.
        m_cityArray.DeleteAll();
        m_tileGrid.Clear();
        // Last, because the heaps give up the cargo's memory in one go: the segments and the city
        // queues must have let go of their cargo before this.
        CCargo::DestroyHeaps();
        CCargo::ResetCounters();
    }
    m_pCardDeck->Empty();
    m_pAISaveData.reset();
    m_awardResults.deleteAll();
    // The game's effects go without being ended: the world they changed is being reset too.
    m_pGameEffects->deleteAll();
    // Effects deleted without being ended do not take back their changes, so the modifiers are put
    // back separately.
    m_pGameEffects->ResetModifiers();
    GetTickerList().Clear();
    GetPlaybackRecorder().Clear();
    {
        // The finished session's options are replaced by the local set. Both locks are needed, one
        // for each side of the copy.
        platform::CriticalSectionLock options(m_optionsLock);
        platform::CriticalSectionLock global(GetOptionSetsLock());
        CGameOptions::Copy(*m_pGameOptions, GetLocalGameOptions());
    }
}

// Sets one flag for each party still to be heard from. A host in a live session waits for both the
// network and the computer opponents. A single-player game has m_bNetworkEnded set at once, so
// OnAIEnded finishes the shut-down. A client in a live session has m_bAIEnded set at once, so
// OnNetworkEnded does.
void CGame::BeginShutdown()
{
    // Asked before the state changes: a shutting-down engine no longer counts as network-active.
    bool networkActive = IsNetworkActive();
    if (m_bPlayerPause)
    {
        m_bPlayerPause = false;
        GetApp().GetUpdateBroadcaster().PostSimpleUpdate(kUpdatePlayerResumed, m_iPausingPlayer, 0);
    }
    m_iGameStage = 0;
    SetEngineState(ENGINE_SHUTTING_DOWN);
    if (theLogger) theLogger->log(LOG_INFO, "Starting engine game shutdown process");
    // The start of the wait that CheckShutdownWait measures.
    m_iShutdownStartMs = SystemMs();
    if (networkActive)
    {
        Packet leave(1024);
        leave.putBool(true);
        PostPacketMessage(NetworkIFace::Instance()->GetCommandQueue(), NETWORK_CMD_LEAVESESSION, leave, 0);
        m_bNetworkEnded = false;
    }
    else
        m_bNetworkEnded = true;
    if (IsNetworkClient() || m_iSessionKind == SESSION_CLIENT)
        m_bAIEnded = true;
    else
    {
        m_bAIEnded = false;
        GetApp().GetUpdateBroadcaster().PostSimpleUpdate(UPDATE_AI_END_GAME, kPlayerNone, 0);
    }
}

// Does nothing outside a shut-down. EndSession moves the state on to ENGINE_NO_SESSION, so a real
// notice that arrives after CheckShutdownWait has already gone on cannot end the session a second
// time.
void CGame::OnNetworkEnded()
{
    if (m_iEngineState != ENGINE_SHUTTING_DOWN) return;
    m_bNetworkEnded = true;
    if (m_bAIEnded) EndSession(true);
}

// A poll: it has to be called again and again while the engine shuts down. Only the network has a
// time limit; if the computer opponents have not reported yet, OnNetworkEnded just sets its flag
// and their notice is still awaited.
void CGame::CheckShutdownWait()
{
    if (m_iEngineState != ENGINE_SHUTTING_DOWN || m_bNetworkEnded) return;
    // Unsigned subtraction stays right when a 32-bit millisecond count wraps: a start of
    // 0xFFFFFF00 and a present 0x100 give 512.
    const uint32_t waited = SystemMs() - m_iShutdownStartMs;
    if (waited < kNetworkEndWaitMs) return;
    LogLine(LOG_WARNING,
            "CGame::CheckShutdownWait: the network did not end within %u ms, going on without it", waited);
    OnNetworkEnded();
}

// Needs no test of the engine state: Reset leaves m_bNetworkEnded false, so a stray notice after
// it only sets a flag that BeginShutdown sets afresh.
void CGame::OnAIEnded()
{
    m_bAIEnded = true;
    if (m_bNetworkEnded) EndSession(true);
}

// The order matters to listeners: UPDATE_GAME_EXITED is posted last, so whoever hears it finds the
// world emptied and the state already at ENGINE_NO_SESSION.
void CGame::EndSession(bool postExited)
{
    Reset(false);
    m_routeTable.Free();
    SetEngineState(ENGINE_NO_SESSION);
    if (postExited) GetApp().GetUpdateBroadcaster().PostSimpleUpdate(UPDATE_GAME_EXITED, kPlayerNone, 0);
}

// Reset replaces the options under the same lock, so the copy cannot mix values from before and
// after a reset. The result is 1 in every case.
int CGame::CopyGameOptions(CGameOptions& dest)
{
    platform::CriticalSectionLock hold(m_optionsLock);
    CGameOptions::Copy(dest, *m_pGameOptions);
    return 1;
}

int CGame::CopyOpponentSettings(COpponentSettings& dest)
{
    platform::CriticalSectionLock hold(m_optionsLock);
    // The opponent settings live outside the game object, hence the second lock. It is taken after
    // m_optionsLock, as in Reset; threads taking the two in opposite orders could block each other
    // for ever.
    platform::CriticalSectionLock global(GetOptionSetsLock());
    COpponentSettings::Copy(dest, GetOpponentSettings());
    return 1;
}

// Terrains 9, 10 and 11 use rows 0, 1 and 2, and terrain 25 shares row 0 with terrain 9. Other
// terrains, 12 for one, give null, which each caller must test. The row still belongs to the
// engine options.
const TunnelDataRow* CGame::tunnelRow(int terrain) const
{
    int kind = terrain == 25 ? 9 : terrain;
    if (kind < 9 || kind > 11) return nullptr;
    return &m_pEngineOptions->tunnelData[kind - 9];
}

// 9999999 stands for a tunnel that cannot be built, either for want of a row or because its year
// has not come: with iYear 1860 the answer is 9999999 in 1859 and iCost from 1860 on.
int32_t CGame::GetTunnelCost(int terrain) const
{
    const TunnelDataRow* row = tunnelRow(terrain);
    return row && row->iYear <= GetYear() ? row->iCost : 9999999;
}

int32_t CGame::GetScaledTunnelCost(int terrain) const
{
    const TunnelDataRow* row = tunnelRow(terrain);
    // The table's own 9999999 has to be caught before scaling: at a wage rate of 120 it would
    // become 11999998 and pass for a real price. Here -1 means no tunnel, not the 9999999 of
    // GetTunnelCost.
    if (!row || row->iYear > GetYear() || row->iCost == 9999999) return -1;
    // The wage rate is a percentage, and the fraction is dropped: 333 at 110 gives 366. The
    // product needs 64 bits, since 30000000 at 120 passes through 3600000000, beyond 32 bits
    // signed, before the division brings it to 36000000.
    return (int32_t)((int64_t)row->iCost * m_pEngineOptions->nBaseWageRate / 100);
}

// Has the same year test and the same 9999999 as GetTunnelCost, so a tunnel's cost and work become
// real in the same year.
int32_t CGame::GetTunnelWork(int terrain) const
{
    const TunnelDataRow* row = tunnelRow(terrain);
    return row && row->iYear <= GetYear() ? row->iWork : 9999999;
}

// -1 can mean no row, a year not yet reached, or a run type that GetTerrainRunCost refuses.
int32_t CGame::GetTunnelRunCost(int terrain) const
{
    const TunnelDataRow* row = tunnelRow(terrain);
    if (!row || row->iYear > GetYear()) return -1;
    return GetTerrainRunCost(row->iRunType);
}

// Not tied to the year, unlike the getters above: it also gives the run type of a tunnel that
// cannot be built yet.
int32_t CGame::GetTunnelRunType(int terrain) const
{
    const TunnelDataRow* row = tunnelRow(terrain);
    return row ? row->iRunType : -1;
}

int32_t CGame::GetTerrainRunCost(int runType) const
{
    // Run types come from the ini file or a peer: a value outside the table has no cost.
    if (runType < 0 || runType >= TERRAIN_RUN_TYPE_COUNT) return -1;
    return m_pEngineOptions->terrainRunCosts[runType];
}

int32_t CGame::FindSegmentByCityNames(const char* first, const char* second, int owner) const
{
    if (!first || !second) return -1;
    const int a = GetCityIdByName(first), b = GetCityIdByName(second);
    // An unknown name ends the search here, so that a negative id is not compared with the
    // segments' ends.
    if (a < 0 || b < 0) return -1;
    for (int32_t id = 0; id < m_trackSegments.GetCount(); ++id)
    {
        const CTrackSegment* segment = m_trackSegments.GetSegment(id);
        // An owner of kTrackNoPlayer or above switches the owner test off, so segments of any
        // owner match.
        if (!segment || (owner < kTrackNoPlayer && segment->GetOwner() != owner)) continue;
        const int from = segment->GetEndCity(0), to = segment->GetEndCity(1);
        // The order of the names does not matter: a segment from city 4 to city 9 is also found by
        // asking for 9 and 4. Where several segments join the two cities, the lowest id is
        // returned.
        if ((from == a && to == b) || (from == b && to == a)) return id;
    }
    return -1;
}

// Null for a terrain outside the table; otherwise a pointer into the engine options, which the
// caller must not delete.
const TerrainTypeRecord* CGame::GetTerrainTypeRecord(int terrain) const
{
    if (terrain < 0 || terrain >= kTerrainRecordCount) return nullptr;
    return &m_pEngineOptions->terrainPieces[terrain];
}

// This and the getters below reach into the engine options, which the destructor deletes, so the
// references must not be kept beyond the game.
LocoTable& CGame::GetLocoTable()
{
    return m_pEngineOptions->GetLocoTable();
}
CCarTable& CGame::GetCarTable()
{
    return m_pEngineOptions->GetCarTable();
}
LocoType* CGame::GetLocoType(int index)
{
    return GetLocoTable().GetLocoType(index);
}
int CGame::GetLocoTypeCount()
{
    return GetLocoTable().GetCount();
}
int CGame::GetSignalTypeCount() const
{
    return m_pEngineOptions->GetSignalTypeCount();
}
LocoType* CGame::FindBestLoco(int criterion)
{
    // Both flags are fixed to false here and in FindFastestLoco; a caller that needs them set has
    // to ask the table itself.
    return GetLocoTable().FindBestLoco(criterion, false, false);
}
LocoType* CGame::FindFastestLoco(int cargoClass)
{
    return GetLocoTable().FindFastestLoco(cargoClass, false, false);
}
