// CGame: the simulation's one object. This is its start: the session kind, the engine state, the
// game clock's counters and the local player, which the message headers and the queues read. The
// world, the companies, the options and the rest join it as they are built.
#pragma once

#include "companies/Ledger.h"
#include "companies/LoanList.h"
#include "companies/PlayerData.h"
#include "engine/HistoryList.h"
#include "lib/ArrayList.h"
#include "lib/Machine.h"
#include "lib/Packet.h"
#include "lib/RandomGenerator.h"
#include "platform/Clock.h"
#include "platform/Locks.h"
#include "world/CityArray.h"
#include "world/RouteTable.h"
#include "world/TileGrid.h"
#include "world/TrackSegmentArray.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <utility>
#include <vector>

class CVaspIniFile;
class LocoTable;
class LocoType;
class CPacket;
class CCarTable;
class CPersonality;
class CGameOptions;
class CEngineOptions;
class COpponentSettings;
class CVersionedArchive;
class CPlayerArray;
class CAwardStatus;
class CScenario;
class CScenarioRegion;
class CCardDeck;
class CRequestWorld;
class CLocoWorld;
class CEvent;
class CEventList;
class CPlayer;
class CCity;
class CGameEffectList;
struct InfluenceOutcome;
class CTickerMessage;
struct TerrainTypeRecord;

// One company's share of a scandal, as the scandal update carries it: 8 bytes.
struct ScandalRecord
{
    int16_t player = -1;
    int16_t unused = 0;
    int32_t points = 0;
};
static_assert(sizeof(ScandalRecord) == 8);

// Results of the map loader besides the readers' own.
constexpr int MAPLOAD_GAME_EXISTS = 5;
constexpr int MAPLOAD_CANT_OPEN = 110;
constexpr int MAPLOAD_NOT_A_MAP = 111;
constexpr int MAPLOAD_SHORT_HEADER = 120;
constexpr int MAPLOAD_VERIFY_FAILED = 502;

// Tick 0 is the first tick of this year.
constexpr int kFirstGameYear = 1800;
constexpr int kGameSpeedCount = 5;
// The user-interface pulse never lets the engine run further ahead than this.
constexpr int32_t kMaxTicksAhead = 10;
// How long a shut-down waits for the network to report its end: its leaving waits 3 s for the
// send queue, then resets the peers.
constexpr uint32_t kNetworkEndWaitMs = 10000;
// Updates of the clock that have no name in the message table: the month ended (value: its last
// tick), a player paused and resumed the game, geese fly (1 south, 0 north), February began.
constexpr int kUpdateMonthEnded = 612;
constexpr int kUpdatePlayerPaused = 734;
constexpr int kUpdatePlayerResumed = 735;
constexpr int kUpdateGeese = 1025;
constexpr int kUpdateFebruary = 1029;
// Why play ended.
constexpr int32_t kAftermathEndYear = 0;
constexpr int32_t kAftermathResigned = 1;
constexpr int32_t kAftermathHostLost = 2;
// Records of the yearly rankings: the player (kNoRankedPlayer for none) and its value.
constexpr int32_t kNoRankedPlayer = 65535;
struct PlayerRank
{
    int32_t player = kNoRankedPlayer;
    int64_t value = 0;
};

enum SessionKind
{
    SESSION_NONE = -1,
    SESSION_SINGLE = 0,
    SESSION_HOST = 1,
    SESSION_CLIENT = 2,
    SESSION_RESUMED_SINGLE = 3,
};

enum EngineState
{
    ENGINE_NO_SESSION = 0,
    ENGINE_CLIENT_JOINING = 1,
    ENGINE_SESSION_SET_UP = 2,
    ENGINE_PREPARING_RESUME = 3,
    ENGINE_SIM_INITIALISED = 4,
    ENGINE_RUNNING = 5,
    ENGINE_AFTERMATH = 6,
    ENGINE_SHUTTING_DOWN = 7,
};

class CGame
{
public:
    CGame();
    virtual ~CGame();
    CGame(const CGame&) = delete;
    CGame& operator=(const CGame&) = delete;

    int GetLocalPlayer() const { return m_iLocalPlayer.load(std::memory_order_relaxed); }
    bool IsHost() const { return m_iSessionKind == SESSION_HOST; }
    bool IsSinglePlayer() const
    {
        return m_iSessionKind == SESSION_SINGLE || m_iSessionKind == SESSION_RESUMED_SINGLE;
    }
    bool IsNetworkClient() const
    {
        return m_iSessionKind == SESSION_CLIENT && m_iEngineState != ENGINE_SHUTTING_DOWN;
    }

    // The network interface is in a session or a running game, the game was not converted to
    // single player, and the engine is not shutting down.
    bool IsNetworkActive() const;

    // Every change of the engine state goes through here and is logged.
    void SetEngineState(int state);
    int GetEngineState() const { return m_iEngineState.load(); }

    // Pacing at the network-tick boundary (GamePacing.cpp). A host grants the next stretch only
    // when every player has acknowledged the last one; the stretch follows the largest ping.
    bool IsReadyForNetworkTick();
    int GetTicksPerNetworkTick() const;
    void SendNetworkTick();
    // The remote human players' round trips, on the TickLatency category.
    void LogTickLatency();
    // The state snapshot (kGameStateSnapshotSize bytes, see ActionQueue.h), taken monthly on every
    // machine: the host keeps its own, a client sends its own to the host, which compares it with
    // the kept one and reports each difference. CompareGameState answers whether it found any.
    void CopyGameState(uint8_t* snapshot);
    void CheckGameState();
    bool CompareGameState(const uint8_t* snapshot, int client);
    // A player left the running game and the computer takes it over; a network game becomes a
    // single-player one (the host was lost, or one human is left) (GameDeparture.cpp).
    void HandlePlayerDeparture(int player);
    void ConvertToSinglePlayer(bool hostLost);

    // The engine's keys of the open main ini file: 0 or the ini reader's error.
    int ReadMainIni(CVaspIniFile& ini);
    // Returns the game to the state before a session; the world stays when asked.
    void Reset(bool keepWorld);

    // The shut-down handshake: the engine waits until both the network and the computer
    // opponents have ended before it ends the session. The network's end is awaited for
    // kNetworkEndWaitMs at most: the engine's steps check the wait while it shuts down, and past
    // it the network counts as ended, with a log line.
    void BeginShutdown();
    void OnNetworkEnded();
    void OnAIEnded();
    void CheckShutdownWait();
    // Resets without the world and returns to no session; posts UPDATE_GAME_EXITED when asked.
    void EndSession(bool postExited);

    // Session set-up and the new game (GameSession.cpp). SetupSession: the name, the scenario file
    // (single player and host) or nothing, the places offered, the kind and the host's address
    // words (client); 0 or an error code. The option operations load the map when it changed and
    // set m_bOptionsApplied to whether they succeeded.
    int SetupSession(const char* name, const char* text, int players, int kind, uint32_t a, uint32_t b,
                     uint32_t c, uint32_t d);
    int UseLocalGameOptions(const char* scenarioFile);
    int SetGameOptions(const CGameOptions& options, const CEngineOptions* engineOptions, CScenario* scenario);
    // The payload of the simulation's initialisation: the two seeds, a flag, the count and the
    // players' records. Always 1.
    int NewGame(const uint8_t* initData, int length);

    // Players' records as they travel: the player at the index takes it, or a new one when the
    // index lies beyond the players; 0 or 6. SetAllPlayerData leaves exactly count players.
    int SetPlayerData(int index, const PlayerData& record);
    int SetAllPlayerData(int count, const PlayerData* records);
    // Fills count records from players 0 upward; 6 when a player is missing.
    int GetAllPlayerData(int count, PlayerData* records);
    // A new company; a shortline company becomes the game's.
    CPlayer* AddPlayer(const char* name, const char* railroadName, const char* abbreviation, int kind,
                       int32_t netId);
    // Before the game only: the later players move down, and the local player with them.
    void RemovePlayer(int index);
    bool SetLocalPlayer(int index);
    // A starting track between two cities for the player (flags 1 laid at once, 2 no costs, 4 the
    // validation switch): the new segment's id or -1.
    int32_t BuildStartingTrack(int cityA, int cityB, int player, uint32_t flags, const char* text,
                               int32_t extra);
    // Executed, granted and run-until ticks back to 0.
    void ResetTickCounters();
    // A scandal's outcome: every record's player loses its points (the last three values go to
    // CPlayer::PenalizeForScandal), then the update, the ticker line and the headline.
    void HandleScandal(int cPlayers, const ScandalRecord* pPoints, const char* szCause, bool removeCards,
                       int16_t cardType, bool withWild);

    // Companies: the players without the shortline company; those neither it nor out of the game.
    int GetRailroadCount();
    int CountRailroadsInGame();
    bool IsLocalPlayerOutOfGame();
    bool IsPrestigeVictoryType() const;
    // Who may pause, resume or change the speed.
    bool CanPausePlayer(int player);
    bool CanResumePlayer(int player);
    bool CanSetGameSpeed();
    bool IsStrictNationalBorders();
    bool IsCheatCodesEnabled();
    void EnableCheatCodes();
    CGameOptions& SetClosedCount(int count);

    // The options of the game being played, and copies of them for other threads.
    CGameOptions& GetGameOptions() { return *m_pGameOptions; }
    // The rules of the game in force; created with the game, replaced by copying another into it.
    CScenario* GetScenario() const { return m_pScenario; }
    // The scenario's record of a map region, null when it has none; the year from which shortlines
    // appear there, 0 without a record.
    CScenarioRegion* GetScenarioRegion(int regionId) const;
    int32_t GetScenarioRegionValue(int regionId) const;
    // Months before a company may offer for a shortline segment at a city where it is present, and
    // elsewhere.
    int32_t GetAdjacentPurchaseDelay() const;
    int32_t GetNonadjacentPurchaseDelay() const;
    CEngineOptions& GetEngineOptions() { return *m_pEngineOptions; }
    int CopyGameOptions(CGameOptions& dest);
    int CopyOpponentSettings(COpponentSettings& dest);

    // The calendar (GameClock.cpp): year and month 0 to 11 of the current time (either out may be
    // null) or of any time; the era 0 before 1900, 1 before 1950, 2 after; the days left to the end.
    int GetYear() const { return 1800 + (int)(m_iGameTime.load() / 1440); }
    void GetDate(int* year, int* month) const;
    static void TimeToYearMonth(uint32_t time, int* year, int* month);
    int GetEra() const;
    int32_t GetDaysToEnd() const;
    // The speed's name ("Normal"...), "" outside the table.
    static const char* GetGameSpeedName(int speed);

    // The user interface's pulse, every 25 ms on its thread: grants the engine its ticks.
    void UIPulse();
    // Each logs "Game speed set to %d"; SetGameSpeed also sets the fast mode (ticks per pulse).
    void IncreaseGameSpeed();
    void DecreaseGameSpeed();
    void SetGameSpeed(int speed, int ticksPerPulse);
    // The clock hold (auctions, intermissions, the end of play).
    void PauseClock(const char* reason);
    void ResumeClock(const char* reason);
    // The player pause; HoldForPlayer answers whether one was already in force (then it does
    // nothing).
    bool HoldForPlayer(int player);
    void ReleaseForPlayer(int player);
    // Tunnels through mountain terrain kinds 9, 10 and 11 (25 uses the row of 9).
    int32_t GetTunnelCost(int terrain) const;
    int32_t GetScaledTunnelCost(int terrain) const;
    int32_t GetTunnelWork(int terrain) const;
    int32_t GetTunnelRunCost(int terrain) const;
    int32_t GetTunnelRunType(int terrain) const;
    // The engine options' run cost of a terrain run type; -1 outside the table.
    int32_t GetTerrainRunCost(int runType) const;
    // The engine options' record of a terrain type; null outside the table.
    const TerrainTypeRecord* GetTerrainTypeRecord(int terrain) const;

    // The locomotive and car tables of the running game's engine options.
    LocoTable& GetLocoTable();
    CCarTable& GetCarTable();
    LocoType* GetLocoType(int index);
    int GetLocoTypeCount();
    int GetSignalTypeCount() const;
    // Criterion 0 passengers, 1 freight, 2 both; a cargo class, or -1 for both.
    LocoType* FindBestLoco(int criterion);
    LocoType* FindFastestLoco(int cargoClass);

    // The map: the tile grid and the cities, read by LoadMap.
    CTileGrid& GetTileGrid() { return m_tileGrid; }
    CCityArray& GetCityArray() { return m_cityArray; }
    // Null for an id outside the array.
    CCity* GetCity(int id) const { return m_cityArray.GetCity(id); }
    // The id of the city on the tile, kNoCity when none.
    uint16_t GetCityIdAt(int x, int y) const;
    // By abbreviation, without regard to case; the id is -1 when none.
    CCity* FindCityByName(const char* name) const { return m_cityArray.FindByKey(name); }
    // A city other than the excluded one that takes the resource type; null when none does.
    CCity* FindCityAcceptingResource(int type, int excluded);
    int GetCityIdByName(const char* name) const;
    // The first live segment, by id, between the two cities named (by abbreviation, without regard
    // to case, in either order), of the owner unless the owner is 65535 or more; -1 when a name is
    // unknown or no segment matches.
    int32_t FindSegmentByCityNames(const char* first, const char* second, int owner) const;
    // A city on count tiles (x, y pairs), linked to each of them that lies on the grid.
    CCity* AddCity(const int32_t* tiles, int count);

    // The map archive and the city text file into the grid and the cities, verified: 0 or an
    // error code (MAPLOAD_* or a reader's). Without load only both files are opened and the map
    // identity values computed. Runs on the engine thread.
    int LoadMap(const char* mapPath, const char* cityPath, bool load);
    // The image block: the skipped word, the size, then the pixels (no image when the file cannot
    // hold them or memory runs out). Returns 0.
    int LoadImageBlock(CVersionedArchive& archive, std::vector<uint8_t>& image, int32_t& width,
                       int32_t& height, int32_t& size);
    // Shades the pixels of bordered tiles: an international border's half way toward black, a
    // region border's three quarters of the way toward grey.
    void ShadeMapImage(std::vector<uint8_t>& image, int32_t width, int32_t height);
    // The loaded map archive's version, packed a.b.c.d.
    uint32_t GetMapVersion() const { return m_iMapVersion; }
    // The shaded map image of the last load (rows bottom first, three bytes a pixel, rows padded to
    // whole groups of four pixels), kept for the user interface: the map update carries at most
    // 64 KB, and a larger image is announced by an empty one. Read under the simulation lock.
    const std::vector<uint8_t>& GetMapImage() const { return m_mapImage; }
    int32_t GetMapImageWidth() const { return m_iMapImageWidth; }
    int32_t GetMapImageHeight() const { return m_iMapImageHeight; }

    // The map view's exit tables (kTerrainLookupTableSize bytes each, copied); a tile's terrain
    // reads entry i of the first list. Null outside the list.
    void AddTerrainLookupTable(const uint8_t* table);
    void AddTerrainLookupTableB(const uint8_t* table);
    const uint8_t* GetTerrainLookupTable(int index) const;
    // Makes the game's cities and exit tables answer the map's questions.
    void InstallTileWorld();

    // The companies of the game.
    CPlayerArray& GetPlayerArray() { return *m_pPlayerArray; }
    // The player with that network id; -1 when none.
    int GetPlayerIndexByNetId(int32_t netId);
    // The players of the set by their names of the kind (see CPlayerArray::FormatPlayerList).
    void FormatPlayerNames(std::string& text, uint32_t playerSet, int nameKind);

    // The loans the companies offer one another.
    CLoanList& GetLoanList() { return m_loanList; }
    // The offers open to the company: the bank's three at its borrowing limit, then the other
    // lenders' loans. None while it is bankrupt, before its next loan date when the waiting time is
    // respected, or when its limit is 0.
    int GetLoanOfferCount(int player, bool respectWaitingTime);
    // At most max records; the count filled.
    int GetLoanOffers(int player, LoanInfo* records, int max);
    // The bank's offer -1, -2 or -3, or the lenders' loan of that id; 0 or LOAN_NOT_FOUND.
    // repaying is the debt the new loan would pay off (see CPlayer::GetLoanTerms).
    int GetLoanOffer(int player, LoanInfo& record, int32_t which, int64_t repaying = 0);

    // The influence deck: read from the card file at session set-up, rebuilt by each new game.
    CCardDeck* GetCardDeck() const { return m_pCardDeck; }
    // The game's own timed effects (wars, trade, the industries' strikes); emptied by each reset.
    // The clock's monthly work expires them (ExpireEffects(false)).
    CGameEffectList& GetGameEffectList() const { return *m_pGameEffects; }

    // The computer opponents' latest saved state, kept unread until the next one or the end of the
    // session; null when none.
    Packet* GetAISaveData() const { return m_pAISaveData.get(); }
    void SetAISaveData(std::unique_ptr<Packet> data) { m_pAISaveData = std::move(data); }

    // The track: every segment by id, and the routing tables over them.
    CTrackSegmentArray& GetTrackSegmentArray() { return m_trackSegments; }
    const CTrackSegmentArray& GetTrackSegmentArray() const { return m_trackSegments; }
    CRouteTable& GetRouteTable() { return m_routeTable; }
    // A segment started or stopped carrying (kind 1 construction finished, 2 first train of the
    // class, 3 service stopped, 4 service stopped whatever the trains): the routing, the cities, the
    // ticker and the user interface follow, and the routes are recomputed ten ticks later.
    void TrackServiceChange(int32_t segment, int owner, int cargoClass, int kind);
    // The player's track at the city that is cut off from its network is abandoned (GameTrack.cpp).
    void CheckForUnanchoredTracks(int player, int city);
    // The player gives up its own segment for half the land's price; track of its own cut off by
    // that goes too. A segment that is gone or another's is logged and left.
    void AbandonTrack(int32_t segment, int player);
    // A bankrupt company's segment leaves the game without payment: the owner gives it up (mayEnd
    // as CPlayer::RemoveSegment), it is deleted, and the owner's track cut off at its end cities
    // is abandoned.
    void RemovePlayerSegment(int32_t segment, bool mayEnd);
    // The city favours and shortline protections a company that leaves the game holds through
    // influence end with it (GameInfluence.cpp).
    void RemovePlayerInfluenceEffects(int player);
    // Makes the segment array answer the request builders' segment questions and the locomotive
    // table's pooling.
    void InstallTrackWorlds();

    // The scenario's history file, told on the ticker month by month; the game-wide ledger.
    CHistoryList& GetHistoryList() { return m_historyList; }
    CLedger& GetGameLedger() { return m_gameLedger; }

    CRandomGenerator& GetEngineRandom() { return m_engineRandom; }
    CRandomGenerator& GetAIRandom() { return m_aiRandom; }
    CRandomGenerator& GetUIRandom() { return m_uiRandom; }
    CRandomGenerator& GetCargoRandom() { return m_cargoRandom; }

    // The personalities read from the AI ini (at most 12).
    int GetPersonalityCount() { return m_personalities.getUsedSize(); }
    CPersonality* GetPersonality(int index);
    // The index of the personality with exactly that name, -1 when none.
    int FindPersonalityByName(const char* name);

    // A company earned an award's medal: false for a company that does not exist; otherwise the
    // completion flag, which marks the company as having reached the goal once.
    bool ReportPlayerReachedGoal(int player, int medal, bool complete);
    // The results of the awards paid in this game, which the list owns.
    void AddAwardResult(CAwardStatus* result);
    CAwardStatus* GetAwardResult(int index);
    int GetAwardResultCount() { return m_awardResults.getUsedSize(); }

    // The year's cargo, passenger, freight and tariff modifiers (percent, at least 1), between the
    // engine options' decade entries; logged.
    void UpdateModifiersForYear(int year);
    // The game options' fatal bankruptcy; the scenario's prestige for dividends.
    bool IsBankruptcyFatal() const;
    bool IsPrestigeForDividends() const;

    // Runs one tick of game time (the argument is not used) with every period's work that the
    // tick crosses into.
    void AdvanceTime(int ticks);
    // A test's view of the tick: called on the engine thread with each step's name before the
    // step runs, and may throw to make that step fail. Null for none.
    using ClockStepObserver = void (*)(const std::string& step);
    void SetClockStepObserver(ClockStepObserver observer) { m_clockStepObserver.store(observer); }
    // A benchmark's view of the clock: called on the engine thread as each tick begins, with the
    // game time before it, and costing a tick nothing else. Null for none.
    using TickObserver = void (*)(uint32_t gameTime);
    void SetTickObserver(TickObserver observer) { m_tickObserver.store(observer); }
    // A test's view of the actions: called on the engine thread with each action as it is taken
    // from the action queue, before it runs. Null for none.
    using ActionObserver = void (*)(const CPacket& action);
    void SetActionObserver(ActionObserver observer) { m_actionObserver.store(observer); }
    ActionObserver GetActionObserver() const { return m_actionObserver.load(std::memory_order_relaxed); }
    // The same view of the requests: called on the engine thread with each request as it is taken
    // from the request queue for the action queue. Null for none.
    void SetRequestObserver(ActionObserver observer) { m_requestObserver.store(observer); }
    ActionObserver GetRequestObserver() const { return m_requestObserver.load(std::memory_order_relaxed); }
    // The monthly work and the annual events for the last tick t of the period.
    void DoMonthlyWork(uint32_t t);
    void DoAnnualEvents(uint32_t t);
    // The year's awards for regions and standings.
    void GiveYearlyAwards(uint32_t t);
    // Fills one record per company with its deliveries in the map region for the period (unused
    // and missing companies 65535 or 0), sorted highest first.
    void RankPlayersByStatistic(int region, int32_t period, PlayerRank (&records)[kMaxPlayers]);
    // The first three records, sorted toward the better end, win the scenario's place values.
    void GiveYearlyAward(const char* name, int kind, const int32_t (&places)[3], bool highIsBetter,
                         PlayerRank (&records)[kMaxPlayers]);

    // The end of play (reason kAftermath...), the end of an intermission and the game's phase.
    void EnterAftermath(int32_t reason);
    void EndIntermission();
    void SetPhase(int32_t phase);
    // Influence contests (GameInfluence.cpp). Validation: whether the attacker may play the cards
    // for the action against the target (a player, city or segment by the kind); the refusal's
    // text goes to reason. Resolution: the contest of attack and defence cards, the effect when
    // the attack gets through, and the scandal points; true when the contest took place, blocked
    // or not, and then the outcome is filled. The target player is -1 for a city when the game
    // has no shortline company to defend it.
    bool ValidateInfluenceAction(int attacker, int targetPlayer, int32_t targetId, int actionId,
                                 int cardCount, int targetKind, const uint16_t* cardIds, std::string& reason);
    bool ResolveInfluenceAction(int attacker, int targetPlayer, int32_t targetId, int actionId, int cardCount,
                                int targetKind, const uint16_t* cardIds, InfluenceOutcome& outcome);
    // Strikes every company that is not protected (the target, when given, whatever its
    // protection) for 720 ticks: that length, or 0 when nobody could be struck.
    int32_t StartGeneralStrike(int target);
    // An AI influence command's text and value into an action kind (-1 none), target and cost.
    void SelectAIInfluenceAction(const char* text, int32_t value, int32_t targetKind, int player,
                                 int32_t& outKind, int32_t& outTarget, int32_t& outCost);
    // Once per game step: the event list's work, then the current event's (the current auction's
    // when an auction runs).
    void RunScripts();

    // Events run one at a time: the list starts each queued one; the current one is kept under
    // the event lock. The engine holds the lock whenever it changes the current event or anything
    // in it; another thread holds it (LockEngine) while it looks at the current event.
    CEventList& GetEventList() { return *m_pEventList; }
    CEvent* GetCurrentEvent() const { return m_pCurrentAuction; }
    void SetCurrentEvent(CEvent* event);
    void LockEngine() { m_eventLock.lock(); }
    void UnlockEngine() { m_eventLock.unlock(); }
    // The current event when it is an auction, else null; its id, -1 when none.
    CEvent* GetCurrentAuction() const;
    int32_t GetCurrentAuctionId() const;
    // The three event commands, for the current event only: a command naming another is late
    // (its event has gone) and changes nothing.
    void EventTimerExpired(int player, int32_t eventId, int32_t stepCount);
    void EventChangedState(int32_t eventId, int32_t state);
    void ZeroEventTimer(int32_t eventId);
    // A bid or an involvement change for the current auction, checked against it under the event
    // lock: 280 no auction, 281 another auction, for a bid 6 when the player does not exist or the
    // player's own reason not to bid; else the auction's answer (GameAuction.cpp).
    int PlaceAuctionBid(int player, int32_t auctionId, int64_t bid);
    // Saving and loading a running game (GameRequestCommands.cpp): no saved-game format exists yet,
    // so both answer failure with the load and save error code; a name that is not a plain file
    // name answers kLoadSaveBadPath.
    int SaveGame(const char* fileName);
    int LoadGame(const char* fileName);
    // A network tick's end: the engines may run up to this tick.
    void SetRunUntilTick(int32_t tick) { m_iRunUntilTick = tick; }
    int SetAuctionInvolvement(int player, int32_t auctionId, bool involved);
    // Deletes the current event, which has ended, and lets the list start the next at once.
    void DropCurrentEvent();
    // Ends the current event, if any, where it stands and deletes it (play is over); the list is
    // not told.
    void EndCurrentEvent();

    // Taken exclusively by the engine thread while it drains requests, executes actions and runs a
    // tick; shared by every thread that reads engine objects. It prefers its writer, so readers
    // that keep coming never keep the engine out; a thread that holds it shared never asks for it
    // again. Never held while waiting for another thread.
    //
    // The order of the game's locks, which every thread keeps: the simulation lock first; then the
    // event lock; then the locks of single objects (the options, the player array, the start
    // sites, the ticker list, the history recorder, the thread-safe lists); the queues' own locks
    // and the loggers' last. A thread that holds one of them never waits for one before it.
    platform::SharedMutex& GetSimulationLock() { return m_simulationLock; }
    // Guards the copying of session and game options and player descriptions.
    platform::CriticalSection& GetOptionsLock() { return m_optionsLock; }
    // Guards the current event.
    platform::CriticalSection& GetEventLock() { return m_eventLock; }
    // Ends the engine thread's idle sleep: new ticks granted, or work a waiting thread handed it.
    platform::Wakeup& GetEngineWakeup() { return m_engineWakeup; }

    // Written by the engine thread (and the user-interface pulse for the granted ticks), read
    // anywhere.
    std::atomic<int32_t> m_iSessionKind{SESSION_NONE};
    std::atomic<int32_t> m_iEngineState{ENGINE_NO_SESSION};
    std::atomic<uint32_t> m_iGameTime{0};
    std::atomic<int16_t> m_iLocalPlayer{0};
    std::atomic<int32_t> m_iTicksExecuted{0};
    std::atomic<int32_t> m_iTicksGranted{0};
    std::atomic<int32_t> m_iRunUntilTick{0};
    // The clock is held, or a player paused the game.
    std::atomic<bool> m_bClockHeld{false};
    std::atomic<bool> m_bPlayerPause{false};
    // Game steps run while the clock was held (an auction's bidding): a paced run's time, which
    // its executed ticks make, goes on through them.
    std::atomic<int32_t> m_iHeldSteps{0};
    int16_t m_iPausingPlayer = -1;
    // Which side of the shut-down handshake has ended; cleared by Reset.
    bool m_bNetworkEnded = false;
    bool m_bAIEnded = false;
    // The system's millisecond count when the shut-down began.
    uint32_t m_iShutdownStartMs = 0;
    // The network game was converted to single player.
    std::atomic<bool> m_bConverted{false};
    // Written by the engine thread, read by the user-interface pulse.
    std::atomic<int32_t> m_iGameSpeed{2};
    // 0 no game, 3 a new game being built, 2 game started.
    int32_t m_iGameStage = 0;
    int32_t m_iStartTime = 0, m_iEndTime = 0, m_iYearMark = 0;
    int16_t m_iHostPlayer = -1;
    int16_t m_iShortlinePlayer = -1;
    // The player whose network-tick acknowledgement is awaited, 65535 for none.
    uint16_t m_iAwaitedAck = 65535;
    std::atomic<int32_t> m_iTicksPerPulse{0};
    int32_t m_iPhase = 0;
    int32_t m_iPendingPhase = -1;
    int32_t m_iGoalRatingsGiven = 0;
    std::string m_strSessionName;
    // Network tick times: last send and last lost-contact warning (seconds), the time-out and the
    // warning delay (seconds), and the last send in system milliseconds.
    int32_t m_iLastTickSend = 0, m_iLastContactWarning = 0;
    int32_t m_iNetworkTickTimeout = 10, m_iNetworkTickWarnDelay = 10;
    // The engine thread's idle sleep, in ms (the main ini's Network section), read while the
    // engine runs.
    std::atomic<int32_t> m_iEngineIdleMs{10};
    uint32_t m_iLastTickSendMs = 0;
    // The host's own snapshot of the last state check; empty until one is taken.
    std::vector<uint8_t> m_hostSnapshot;
    int32_t m_iShortlineColor = -1;
    int32_t m_iVideoDepth = 24;
    int32_t m_iDebugRouting = 0;
    // The year's modifiers, set by UpdateModifiersForYear.
    int16_t m_iCargoModifier = 100;
    int16_t m_iPassengerModifier = 100;
    int16_t m_iFreightModifier = 100;
    int16_t m_iTariffModifier = 100;
    // The last SetGameOptions succeeded; the files of the map it loaded; when the game started
    // (wall-clock seconds).
    std::atomic<bool> m_bOptionsApplied{false};
    std::string m_strMapFileName;
    std::string m_strCityFileName;
    int32_t m_tGameStart = 0;
    // Routes are recomputed over 20 ticks from this tick on; 0 none.
    int32_t m_iRecalcStart = 0;
    // The year notes of the clock's new-year line: the speed changed, a player paused, the clock
    // was held; and the wall-clock second of the last new year.
    bool m_bSpeedNote = false;
    bool m_bPlayerPauseNote = false;
    bool m_bClockHeldNote = false;
    int32_t m_tLastNewYear = 0;
    // Recounted by the monthly work: the cities with track and the sum of their populations.
    int32_t m_iCitiesWithTrack = 0;
    int32_t m_iCitySizeWithTrack = 0;
    // Why play ended (kAftermath...), read by the user interface.
    std::atomic<int32_t> m_iAftermathReason{kAftermathEndYear};
    // The user-interface pulse's pacing, its thread only: pulses until the next grant, and the
    // pulses on which nothing could be granted.
    int32_t m_iPulseCountdown = 0;
    bool m_bTickOverflow = false;
    int32_t m_iOverflowCount = 0;

private:
    // The map's questions answered from the game's cities and exit tables; a tile's resource site
    // goes with the tile.
    class TileWorld : public CTileWorld
    {
    public:
        explicit TileWorld(CGame& game) : m_game(game) {}
        int GetCityCount() const override;
        bool GetCityFacts(int index, TileCityFacts& out) const override;
        bool GetCityFacts(const CCity* city, TileCityFacts& out) const override;
        const uint8_t* GetTerrainLookupTable(int index) const override;
        void DeleteResourceSite(CResourceSite* site) const override;

    private:
        CGame& m_game;
    };

    const struct TunnelDataRow* tunnelRow(int terrain) const;
    // The clock's part of Reset.
    void ResetClock();
    // Tells the step observer, if any, of the step named by the format.
    void NoteClockStep(const char* format, ...) const;
    // The parts of an influence contest (GameInfluence.cpp): the effect of an attack that got
    // through with the surplus value; the ticker message it prepared goes to ticker.
    void ApplyInfluenceEffect(CPlayer& attacker, CPlayer* target, int32_t surplus, InfluenceOutcome& outcome,
                              CTickerMessage*& ticker, int32_t& tickerCategory);
    void BuildInfluenceShortline(CPlayer& attacker, CCity& city, InfluenceOutcome& outcome,
                                 CTickerMessage*& ticker, int32_t& tickerCategory);
    // Recomputes the routes of the cities from first up to (not including) last.
    void RecalcRouteSlice(int first, int last);
    // Ends and deletes the current event, empties the list and counts event ids from 0 again.
    void ResetEvents();

    CGameOptions* m_pGameOptions;
    CEngineOptions* m_pEngineOptions;
    CPlayerArray* m_pPlayerArray;
    CLoanList m_loanList;
    CScenario* m_pScenario;
    CCardDeck* m_pCardDeck;
    CGameEffectList* m_pGameEffects;
    std::unique_ptr<Packet> m_pAISaveData;
    std::atomic<ClockStepObserver> m_clockStepObserver{nullptr};
    std::atomic<TickObserver> m_tickObserver{nullptr};
    std::atomic<ActionObserver> m_actionObserver{nullptr};
    std::atomic<ActionObserver> m_requestObserver{nullptr};
    CRandomGenerator m_engineRandom{"engine"};
    CRandomGenerator m_aiRandom{"AI"};
    CRandomGenerator m_uiRandom{"UI"};
    CRandomGenerator m_cargoRandom{"cargo"};
    ArrayList m_personalities{true, true, 128, 32};
    ArrayList m_awardResults{true, true};

    CTileGrid m_tileGrid;
    CCityArray m_cityArray;
    CTrackSegmentArray m_trackSegments;
    CRouteTable m_routeTable;
    std::unique_ptr<CRequestWorld> m_pRequestWorld;
    std::unique_ptr<CLocoWorld> m_pLocoWorld;
    uint32_t m_iMapVersion = 0;
    std::vector<uint8_t> m_mapImage;
    int32_t m_iMapImageWidth = 0, m_iMapImageHeight = 0;
    // Filled by the map view on its thread, read by the engine: guarded, and never removed while
    // the game lives, so a table handed out stays valid.
    mutable std::mutex m_terrainTablesLock;
    std::vector<std::unique_ptr<uint8_t[]>> m_terrainTables;
    std::vector<std::unique_ptr<uint8_t[]>> m_terrainTablesB;
    TileWorld m_tileWorld{*this};

    CHistoryList m_historyList;
    CLedger m_gameLedger;

    CEventList* m_pEventList = nullptr;
    // The current event, an auction or another; written under the event lock.
    CEvent* m_pCurrentAuction = nullptr;

    platform::SharedMutex m_simulationLock;
    platform::Wakeup m_engineWakeup;
    platform::CriticalSection m_optionsLock;
    platform::CriticalSection m_eventLock;
};

// Pulses of 25 ms per tick for each game speed.
int PulsesPerTick(int speed);

// The user-interface pulse's window of 100 pulses: when it began and ended (wall-clock seconds),
// and what the engine thread did in it, which the engine counts and the pulse zeroes.
struct PulseStatistics
{
    int32_t pulses = 0;
    int32_t windowStart = 0, windowEnd = 0;
    std::atomic<int32_t> requestsDrained{0};
    std::atomic<int32_t> actionsExecuted{0};
};
// The calling thread's machine's pulse statistics, and the instances of every machine.
PulseStatistics& GetPulseStatistics();
MachineInstances<PulseStatistics>& GetPulseStatisticsInstances();
// One pulse into the window (GamePacing.cpp); the user-interface thread only.
void CountPulseStatistics();

// Whether a text typed by the player is a cheat word: 1 or 0. The flag (may be null) says whether
// the screen plays its acceptance sound.
int CheatCodeLookup(const char* text, int* outFlag);

// The calling thread's machine's game object; the first machine's is built with the program.
extern MachineInstances<CGame> g_gameInstances;
inline CGame& GetGame()
{
    return g_gameInstances.Get();
}
