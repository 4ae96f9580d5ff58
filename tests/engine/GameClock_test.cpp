// The game clock on a small map with two cities, two companies and a finished segment: the order
// of the work of one tick that crosses every period boundary, recorded from the clock's steps and
// the real objects' updates and log lines; the grants of the
// user-interface pulse; the speed operations; the monthly news and flights; the command-line
// pauses; the route recalculation after a service change; the end of play.
#include "tests/world/TrackFixture.h"

#include "app/shell/VaspApp.h"
#include "companies/Economy.h"
#include "companies/Scenario.h"
#include "engine/ActionQueue.h"
#include "engine/GameOptions.h"
#include "engine/TickerList.h"
#include "engine/UserOptions.h"
#include "lib/DebugOptions.h"
#include "lib/MessageIds.h"
#include "lib/StringTable.h"
#include "platform/MessageBox.h"
#include "screens/endgame/GameRecords.h"
#include "tests/support/ScopedGameScenario.h"
#include "world/City.h"
#include "world/RouteTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

using namespace track_test;

namespace
{

constexpr uint32_t kYear = 1440;

void loadClockStrings()
{
    TempDir dir;
    WriteWholeFile(dir.file("strings.tbl"),
                   "Million = million\nMillionAbbrev = mil\nBillion = billion\n"
                   "BillionAbbrev = bil\nThousandsDivider = ,\n"
                   "TickerTunnelLow = Tunnels through hills\n"
                   "TickerTunnelMedium = Tunnels through mountains\n"
                   "TickerTunnelHigh = Tunnels through peaks\n"
                   "TickerElectrification = Electric track\n"
                   "TickerSignalIntroduced = New signals: TARGET\n"
                   "TickerSignalObsolete = Oldest signals now TARGET\n"
                   "TickerNewTrack = Trains run CITY to DESTCITY\n"
                   "TickerNewTrackNoTrainsShort = CITY to DESTCITY needs trains\n"
                   "TickerNewTrackNoTrainsLong = CITY to DESTCITY is done, give it trains\n"
                   "HallOfFameMP = \\ (network game)\n");
    ScopedCaptureLogger quiet;
    theStringTable.Clear();
    theStringTable.LoadStringTable(dir.file("strings.tbl").c_str());
}

// What the tick did, in order: the clock's steps, and between them the updates posted and the
// log lines that matter.
std::vector<std::string>* s_events = nullptr;
CaptureLogger* s_log = nullptr;
size_t s_logSeen = 0;

// The routing tables are real: a cell set to a segment that does not exist shows, once it has
// been overwritten, that the search wrote the row.
constexpr int32_t kMarkedRoute = 4242;

void markRoute()
{
    RouteCell cell;
    cell.m_iSegment = kMarkedRoute;
    GetGame().GetRouteTable().SetEntry(0, 1, 0, 0, cell);
}

bool routeRewritten()
{
    return GetGame().GetRouteTable().GetCell(0, 1, 0, 0).m_iSegment != kMarkedRoute;
}

bool s_watchRoute = false;

void flushObserved()
{
    if (!s_events) return;
    if (s_watchRoute && routeRewritten())
    {
        s_events->push_back("routes of city 0 recomputed");
        s_watchRoute = false;
    }
    const std::vector<CapturedLine> lines = s_log->lines();
    for (; s_logSeen < lines.size(); ++s_logSeen)
    {
        const std::string& text = lines[s_logSeen].text;
        for (const char* wanted : {"UpdateModifiersForYear(1801) Cargo", "Clock: New Year 1801 at",
                                   "Clock: Pausing game clock: Enter Aftermath", "Engine state set to 6"})
            if (text.find(wanted) != std::string::npos) s_events->push_back(std::string("log ") + wanted);
    }
    while (CPacket* p = GetApp().GetUIUpdateQueue().Pop())
    {
        s_events->push_back("update " + std::to_string(p->GetType()));
        delete p;
    }
}

void recordStep(const std::string& call)
{
    flushObserved();
    if (s_events) s_events->push_back(call);
}

class GameClock : public TrackGame
{
protected:
    void SetUp() override
    {
        TrackGame::SetUp();
        loadClockStrings();
        using city_test::simpleCity;
        readCities(city_test::cityFile({simpleCity("AAA", 2, 2), simpleCity("BBB", 4, 2)}));
        ann = addPlayer("Ann");
        bob = addPlayer("Bob");
        ASSERT_TRUE(ann && bob);
        segment =
            lay(ann->GetPlayerId(), 2, 2, {cell(DIRECTION_EAST), cell(DIRECTION_EAST)}, kSegmentPrebuilt);
        ASSERT_NE(segment, nullptr);
        ASSERT_TRUE(GetGame().GetRouteTable().Allocate(2, 2));

        CGame& game = GetGame();
        m_savedEndYear = game.GetGameOptions().EndYear;
        m_savedOwner = game.GetEngineRandom().getOwnerThread();
        game.GetEngineRandom().setOwnerThread(-1);
        m_savedDebug = theDebugOptions;
        game.m_iLocalPlayer = 0;
        game.m_iSessionKind = SESSION_SINGLE;
        game.m_iEngineState = ENGINE_RUNNING;
        game.m_iStartTime = 0;
        game.m_iTicksExecuted = game.m_iTicksGranted = 0;
        game.GetGameOptions().EndYear = 1900;
        // The economy holds still, so its news does not mix with the clock's.
        EconomyScenarioStart frozen;
        frozen.stateLock = 1000;
        frozen.rateLock = -1;
        GetEconomy().Reset(&frozen);
        GetApp().SetPauseTick(-1);
        GetApp().SetPauseYear(0);
        for (bool& filter : GetUserOptions().m_abTickerFilters)
            filter = false;
        GetTickerList().Clear();
        GameRecords::Clear();
        log->setCategoryCount(LOGCAT_COUNT);
        log->defineCategory(LOGCAT_Clock, "Clock", LOG_INFO);
        drainRequests();
        drainQueues();
        log->clear();
    }
    void TearDown() override
    {
        GetGame().SetClockStepObserver(nullptr);
        s_events = nullptr;
        s_watchRoute = false;
        CGame& game = GetGame();
        game.GetRouteTable().Free();
        game.GetGameOptions().EndYear = m_savedEndYear;
        game.GetEngineRandom().setOwnerThread(m_savedOwner);
        theDebugOptions = m_savedDebug;
        game.m_iEngineState = ENGINE_NO_SESSION;
        game.m_iSessionKind = SESSION_NONE;
        game.m_bClockHeld = false;
        game.m_bPlayerPause = false;
        game.m_iRecalcStart = 0;
        game.m_iTicksPerPulse = 0;
        game.m_iGameSpeed = 2;
        game.m_iTicksExecuted = game.m_iTicksGranted = 0;
        game.m_iPulseCountdown = 0;
        game.m_bTickOverflow = false;
        game.m_iPhase = 0;
        game.m_iPendingPhase = -1;
        GetApp().SetPauseTick(-1);
        GetApp().SetPauseYear(0);
        GetTickerList().Clear();
        GameRecords::Clear();
        GetEconomy().Reset(nullptr);
        drainRequests();
        TrackGame::TearDown();
    }

    // Starts the recording of the tick's work.
    void record()
    {
        events.clear();
        s_events = &events;
        s_log = &*log;
        s_logSeen = log->lines().size();
        GetGame().SetClockStepObserver(recordStep);
    }
    std::vector<std::string> recorded()
    {
        flushObserved();
        GetGame().SetClockStepObserver(nullptr);
        s_events = nullptr;
        return events;
    }

    static std::vector<std::pair<int, int>> requests()
    {
        std::vector<std::pair<int, int>> out;
        while (CPacket* p = GetApp().GetRequestQueue().Pop())
        {
            out.push_back({p->GetType(), (int)(int16_t)p->GetPlayer()});
            delete p;
        }
        return out;
    }
    static void drainRequests() { requests(); }

    // Runs ticks from t to t + n.
    static void runTicks(uint32_t t, int n)
    {
        GetGame().m_iGameTime = t;
        for (int i = 0; i < n; ++i)
            GetGame().AdvanceTime(1);
    }

    CPlayer* ann = nullptr;
    CPlayer* bob = nullptr;
    CTrackSegment* segment = nullptr;
    std::vector<std::string> events;

private:
    int32_t m_savedEndYear = 0;
    int m_savedOwner = -1;
    DebugOptions m_savedDebug;
};

std::string update(int id)
{
    return "update " + std::to_string(id);
}

TEST_F(GameClock, TheLastTickOfTheYearRunsEveryPeriodInItsOrder)
{
    CGame& game = GetGame();
    CEngineOptions& options = game.GetEngineOptions();
    options.tunnelData[0].iYear = 1801;
    options.nElectrificationDateAvailable = 1801;
    game.GetGameOptions().EndYear = 1801;
    // A recalculation scheduled 19 ticks ago reaches its last slice, which holds every city.
    game.m_iRecalcStart = (int32_t)kYear - 1 - 19;
    markRoute();
    s_watchRoute = true;

    record();
    runTicks(kYear - 1, 1);
    const std::vector<std::string> expected = {
        // The day.
        "GenerateNewCargo(1)",
        "GenerateNewCargo(0)",
        "PurgeExpiredCargo",
        "BuildTrack",
        // Every tick.
        "AssignCargoToSegments",
        "MoveCargo(0)",
        // The week.
        "RecordWeekEnd",
        "DoPeriodicWork(0,1439)",
        "DoPeriodicWork(1,1439)",
        "UpdateCreditRatings",
        update(UPDATE_CREDIT_RATINGS),
        "DoWeeklyTrainPurchase(0)",
        "DoWeeklyTrainPurchase(1)",
        "BroadcastCash",
        update(UPDATE_ALL_PLAYERS_MONEY),
        // The month.
        "ExpireEffects",
        "UpdateAvailability",
        // Each company's scandal points decay, with their update.
        "DoMonthlyWork(0,1439)",
        update(kUpdateScandalPoints),
        "DoMonthlyWork(1,1439)",
        update(kUpdateScandalPoints),
        "ResetCounters",
        update(kUpdateMonthEnded),
        // The quarter.
        "BuyInfluence(0,1439)",
        "BuyInfluence(1,1439)",
        // The last slice of the routes, which holds both cities.
        "routes of city 0 recomputed",
        // The year, and its annual events.
        "log UpdateModifiersForYear(1801) Cargo",
        "CalculateNewPopulation(1801)",
        "log Clock: New Year 1801 at",
        "DoAnnualEvents(1439)",
        update(UPDATE_NEW_TUNNEL),
        update(UPDATE_TICKER_NEW),
        update(UPDATE_NEW_ELECTRIC),
        update(UPDATE_TICKER_NEW),
        "DoAnnualWork(0,1439)",
        "DoAnnualWork(1,1439)",
        "RecordYearlyPoints(0,1439)",
        "RecordYearlyPoints(1,1439)",
        // 1801 is the end year.
        "log Clock: Pausing game clock: Enter Aftermath",
        "log Engine state set to 6",
        update(UPDATE_ENTER_AFTERMATH),
        // The month's record comes last.
        "RecordMonthlyInfo",
    };
    // The year's populations and cargo links announce the cities' changes and new generators
    // before the annual events begin; the city tests look at those.
    std::vector<std::string> work = recorded();
    const auto population = std::find(work.begin(), work.end(), "CalculateNewPopulation(1801)");
    const auto annualEvents = std::find(work.begin(), work.end(), "DoAnnualEvents(1439)");
    ASSERT_LT(population, annualEvents);
    const auto cityNews = [](const std::string& e)
    { return e == update(UPDATE_CITY_CHANGED) || e == update(UPDATE_NEW_CARGO_GENERATOR); };
    EXPECT_GT(std::count_if(population, annualEvents, cityNews), 0);
    EXPECT_EQ(std::count_if(work.begin(), population, cityNews) +
                  std::count_if(annualEvents, work.end(), cityNews),
              0);
    work.erase(std::remove_if(work.begin(), work.end(), cityNews), work.end());
    EXPECT_EQ(work, expected);
    EXPECT_EQ(game.m_iGameTime, kYear);
    EXPECT_EQ(game.m_iTicksExecuted, 1);
    EXPECT_EQ(game.m_iRecalcStart, (int32_t)kYear - 20);
}

TEST_F(GameClock, AnOrdinaryTickRunsOnlyTheTickWork)
{
    record();
    runTicks(7, 1); // 7 to 8: inside a day
    EXPECT_EQ(recorded(), (std::vector<std::string>{"AssignCargoToSegments", "MoveCargo(0)"}));
    EXPECT_EQ(GetGame().m_iGameTime, 8u);

    // Outside the running state the tick is counted and nothing else happens.
    GetGame().m_iEngineState = ENGINE_AFTERMATH;
    record();
    runTicks(29, 1);
    EXPECT_TRUE(recorded().empty());
    EXPECT_EQ(GetGame().m_iGameTime, 29u);
    EXPECT_EQ(GetGame().m_iTicksExecuted, 2);
}

// A step that fails, and how: the period block's failure texts follow it out.
enum class Failure
{
    Unsigned,
    Signed,
    Exception,
    Other
};
std::string s_failingCall;
Failure s_failure = Failure::Other;
std::string s_messageBox;

void failAt(const std::string& call)
{
    if (call != s_failingCall) return;
    switch (s_failure)
    {
    case Failure::Unsigned:
        throw 0xC0000005u;
    case Failure::Signed:
        throw -5;
    case Failure::Exception:
        throw std::runtime_error("segment lost its cargo");
    case Failure::Other:
        throw Failure::Other;
    }
}

TEST_F(GameClock, AFailureLeavesThePeriodsTextsAndIsThrownOn)
{
    platform::setMessageBoxLogHook([](const char*, const char* text) { s_messageBox = text; });
    struct Case
    {
        uint32_t t; // the tick from t to t + 1 fails
        const char* call;
        Failure failure;
        std::vector<std::string> lines; // every line that names the failure, in order
    };
    const Case cases[] = {
        {5,
         "GenerateNewCargo(1)",
         Failure::Other,
         {"Exception in every day: GenerateNewCargo(FREIGHT)", "Exception in every day: newtime=6"}},
        {5,
         "GenerateNewCargo(0)",
         Failure::Other,
         {"Exception in every day: GenerateNewCargo(PASSENGER)", "Exception in every day: newtime=6"}},
        {5,
         "PurgeExpiredCargo",
         Failure::Other,
         {"Exception in PurgeExpiredCargo", "Exception in every day: newtime=6"}},
        {5, "BuildTrack", Failure::Other, {"Exception in BuildTrack", "Exception in every day: newtime=6"}},
        {7,
         "AssignCargoToSegments",
         Failure::Other,
         {"Exception in every day - AssignCargoToSegments: newtime=8"}},
        {7,
         "MoveCargo(0)",
         Failure::Unsigned,
         {"Numbered (unsigned) exception in every day - MoveCargo: newtime=8",
          "Caught C Exception (C0000005)"}},
        {7,
         "MoveCargo(0)",
         Failure::Signed,
         {"Numbered (signed) exception in every day - MoveCargo: newtime=8",
          "Caught C Exception (FFFFFFFB)"}},
        {7,
         "MoveCargo(0)",
         Failure::Exception,
         {"CException in every day - MoveCargo: newtime=8",
          "Caught MFC exception \"segment lost its cargo\""}},
        {7, "MoveCargo(0)", Failure::Other, {"Other exception in every day - MoveCargo: newtime=8"}},
        {29, "DoWeeklyTrainPurchase(1)", Failure::Other, {"Exception in every week: newtime=30"}},
        {119, "ExpireEffects", Failure::Other, {"Exception in every month: newtime=120"}},
        {359, "BuyInfluence(0,359)", Failure::Other, {"Exception in every Quarterly: newtime=360"}},
        {kYear - 1,
         "CalculateNewPopulation(1801)",
         Failure::Other,
         {"Exception in CalculateNewPopulation: newtime=1440, year=1801"}},
        {kYear - 1, "DoAnnualWork(1,1439)", Failure::Other, {"Exception in annual events: newtime=1440"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.call);
        s_failingCall = c.call;
        s_failure = c.failure;
        s_messageBox.clear();
        log->clear();
        GetGame().m_iGameTime = c.t;
        GetGame().SetClockStepObserver(failAt);
        EXPECT_ANY_THROW(GetGame().AdvanceTime(1));
        GetGame().SetClockStepObserver(nullptr);
        // The tick did not happen.
        EXPECT_EQ(GetGame().m_iGameTime, c.t);
        std::vector<std::string> lines;
        for (const CapturedLine& line : log->lines())
            if (line.text.find("xception") != std::string::npos)
            {
                lines.push_back(line.text);
                EXPECT_EQ(line.level, LOG_ERROR) << line.text;
            }
        EXPECT_EQ(lines, c.lines);
        // Only the framework's own failure reports itself to the player.
        EXPECT_EQ(s_messageBox, c.failure == Failure::Exception ? "segment lost its cargo" : "");
    }
    platform::setMessageBoxLogHook(nullptr);
    drainRequests();
    drainQueues();
}

TEST_F(GameClock, PulsesGrantATickPerSpeedAndNeverMoreThanTenAhead)
{
    CGame& game = GetGame();
    theDebugOptions.TRACE_ENGINE_TICKS = 1;
    for (int speed = 0; speed < 5; ++speed)
    {
        SCOPED_TRACE(speed);
        const int perTick = PulsesPerTick(speed);
        EXPECT_EQ(perTick, 16 >> speed);
        game.m_iGameSpeed = speed;
        game.m_iTicksExecuted = game.m_iTicksGranted = 0;
        game.m_iPulseCountdown = 0;
        game.m_bTickOverflow = false;
        // The first pulse grants; then one grant every perTick pulses.
        game.UIPulse();
        EXPECT_EQ(game.m_iTicksGranted, 1);
        for (int i = 0; i < perTick - 1; ++i)
            game.UIPulse();
        EXPECT_EQ(game.m_iTicksGranted, 1);
        game.UIPulse();
        EXPECT_EQ(game.m_iTicksGranted, 2);
        // Up to ten ahead; three more grant turns only count the overflow.
        for (int i = 0; i < perTick * 11; ++i)
            game.UIPulse();
        EXPECT_EQ(game.m_iTicksGranted, 10);
        EXPECT_TRUE(game.m_bTickOverflow);
        EXPECT_EQ(game.m_iOverflowCount, 3);
        // Once the engine has caught up the next grant reports the overflow.
        game.m_iTicksExecuted = 5;
        log->clear();
        for (int i = 0; i < perTick; ++i)
            game.UIPulse();
        EXPECT_EQ(game.m_iTicksGranted, 11);
        EXPECT_FALSE(game.m_bTickOverflow);
        EXPECT_EQ(log->texts(), (std::vector<std::string>{"Overflowed 3 ticks"}));
    }

    // The fast mode grants its ticks on every pulse while fewer than ten are outstanding.
    game.m_iTicksExecuted = game.m_iTicksGranted = 0;
    game.m_iPulseCountdown = 0;
    game.SetGameSpeed(2, 3);
    for (int i = 0; i < 4; ++i)
        game.UIPulse();
    EXPECT_EQ(game.m_iTicksGranted, 12);
    game.UIPulse();
    EXPECT_EQ(game.m_iTicksGranted, 12);

    // Nothing is granted unless the game runs.
    game.m_iEngineState = ENGINE_SIM_INITIALISED;
    game.m_iTicksExecuted = game.m_iTicksGranted = 0;
    game.UIPulse();
    EXPECT_EQ(game.m_iTicksGranted, 0);
}

TEST_F(GameClock, SpeedChangesAndTheFastMode)
{
    CGame& game = GetGame();
    struct Case
    {
        const char* what;
        int speed, ticksPerPulse;
        void (*change)(CGame&);
        int speedAfter, ticksPerPulseAfter;
        bool noteAfter;
        const char* logged; // null: nothing
    };
    const Case cases[] = {
        {"up", 2, 0, [](CGame& g) { g.IncreaseGameSpeed(); }, 3, 0, true, "Game speed set to 3"},
        {"up ends the fast mode", 2, 4, [](CGame& g) { g.IncreaseGameSpeed(); }, 3, 0, true,
         "Game speed set to 3"},
        {"up from the fastest", 4, 4, [](CGame& g) { g.IncreaseGameSpeed(); }, 4, 4, false, nullptr},
        {"down", 2, 0, [](CGame& g) { g.DecreaseGameSpeed(); }, 1, 0, true, "Game speed set to 1"},
        {"down from the slowest", 0, 0, [](CGame& g) { g.DecreaseGameSpeed(); }, 0, 0, false, nullptr},
        {"down in the fast mode keeps the speed", 3, 4, [](CGame& g) { g.DecreaseGameSpeed(); }, 3, 0, false,
         "Game speed set to 3"},
        {"down in the fast mode at the slowest", 0, 2, [](CGame& g) { g.DecreaseGameSpeed(); }, 0, 0, false,
         "Game speed set to 0"},
        {"set another", 1, 0, [](CGame& g) { g.SetGameSpeed(4, 2); }, 4, 2, true, "Game speed set to 4"},
        {"set the same", 1, 3, [](CGame& g) { g.SetGameSpeed(1, 0); }, 1, 0, false, "Game speed set to 1"},
        {"set out of range", 1, 3, [](CGame& g) { g.SetGameSpeed(5, 0); }, 1, 3, false, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        game.m_iGameSpeed = c.speed;
        game.m_iTicksPerPulse = c.ticksPerPulse;
        game.m_bSpeedNote = false;
        log->clear();
        c.change(game);
        EXPECT_EQ(game.m_iGameSpeed, c.speedAfter);
        EXPECT_EQ(game.m_iTicksPerPulse, c.ticksPerPulseAfter);
        EXPECT_EQ(game.m_bSpeedNote, c.noteAfter);
        EXPECT_EQ(log->texts(), c.logged ? std::vector<std::string>{c.logged} : std::vector<std::string>{});
    }
}

TEST_F(GameClock, TheCalendar)
{
    CGame& game = GetGame();
    struct Case
    {
        uint32_t t;
        int year, month, era;
    };
    const Case cases[] = {{0, 1800, 0, 0},           {119, 1800, 0, 0},
                          {120, 1800, 1, 0},         {kYear - 1, 1800, 11, 0},
                          {kYear, 1801, 0, 0},       {100 * kYear - 1, 1899, 11, 0},
                          {100 * kYear, 1900, 0, 1}, {150 * kYear - 1, 1949, 11, 1},
                          {150 * kYear, 1950, 0, 2}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.t);
        int year = 0, month = 0;
        CGame::TimeToYearMonth(c.t, &year, &month);
        EXPECT_EQ(year, c.year);
        EXPECT_EQ(month, c.month);
        game.m_iGameTime = c.t;
        year = month = -1;
        game.GetDate(&year, nullptr);
        game.GetDate(nullptr, &month);
        EXPECT_EQ(year, c.year);
        EXPECT_EQ(month, c.month);
        EXPECT_EQ(game.GetYear(), c.year);
        EXPECT_EQ(game.GetEra(), c.era);
    }
    game.m_iEndTime = (int32_t)(2 * kYear);
    game.m_iGameTime = kYear + 5;
    EXPECT_EQ(game.GetDaysToEnd(), 239);
    game.m_iGameTime = 2 * kYear + 12;
    EXPECT_EQ(game.GetDaysToEnd(), -2);
    EXPECT_STREQ(CGame::GetGameSpeedName(0), "Very Slow");
    EXPECT_STREQ(CGame::GetGameSpeedName(4), "Very Fast");
    EXPECT_STREQ(CGame::GetGameSpeedName(5), "");
}

TEST_F(GameClock, HoldsAndPlayerPausesAreNotedForTheNewYear)
{
    CGame& game = GetGame();
    auto posted = []
    {
        std::vector<std::pair<int, int>> out;
        while (CPacket* p = GetApp().GetUIUpdateQueue().Pop())
        {
            out.push_back({p->GetType(), (int)(int16_t)p->GetPlayer()});
            delete p;
        }
        return out;
    };
    game.PauseClock("Auction");
    EXPECT_TRUE(game.m_bClockHeld);
    game.ResumeClock("Auction over");
    EXPECT_FALSE(game.m_bClockHeld);
    EXPECT_EQ(log->texts(), (std::vector<std::string>{"Clock: Pausing game clock: Auction",
                                                      "Clock: Resuming game clock: Auction over"}));

    // The first pause is posted with its player; a second one changes nothing; the release is
    // posted with the releasing player, and the one who paused stays recorded.
    EXPECT_FALSE(game.HoldForPlayer(1));
    EXPECT_TRUE(game.HoldForPlayer(0));
    EXPECT_TRUE(game.m_bPlayerPause);
    game.ReleaseForPlayer(0);
    EXPECT_FALSE(game.m_bPlayerPause);
    EXPECT_EQ(game.m_iPausingPlayer, 1);
    EXPECT_EQ(posted(),
              (std::vector<std::pair<int, int>>{{kUpdatePlayerPaused, 1}, {kUpdatePlayerResumed, 0}}));

    // The new year's line names what happened during the year; the notes then start again from
    // what is in force.
    game.IncreaseGameSpeed();
    game.PauseClock("Auction");
    log->clear();
    runTicks(kYear - 1, 1);
    std::string line;
    for (const std::string& text : log->texts())
        if (text.rfind("Clock: New Year 1801 at ", 0) == 0) line = text;
    const std::string ending =
        " sec. since last year, at Fast speed (speed varied during year) (game paused at "
        "least once) (clock paused at least once, e.g. auction)";
    ASSERT_GE(line.size(), ending.size()) << line;
    EXPECT_EQ(line.substr(line.size() - ending.size()), ending);
    EXPECT_FALSE(game.m_bSpeedNote);
    EXPECT_FALSE(game.m_bPlayerPauseNote);
    EXPECT_TRUE(game.m_bClockHeldNote);
    drainQueues();
}

TEST_F(GameClock, ResetStartsTheClockAgain)
{
    CGame& game = GetGame();
    game.m_iGameTime = 3 * kYear;
    game.m_iTicksExecuted = game.m_iTicksGranted = 40;
    game.SetGameSpeed(4, 3);
    game.PauseClock("Auction");
    game.HoldForPlayer(0);
    game.m_iRecalcStart = 77;
    game.m_iAftermathReason = kAftermathResigned;
    game.GetGameLedger().AddEntry(1, (int32_t)12, (int32_t)(3 * kYear));
    game.Reset(true);
    EXPECT_EQ(game.m_iGameTime, 0u);
    EXPECT_EQ(game.m_iTicksExecuted, 0);
    EXPECT_EQ(game.m_iTicksGranted, 0);
    EXPECT_EQ(game.m_iGameSpeed, 2);
    EXPECT_EQ(game.m_iTicksPerPulse, 0);
    EXPECT_FALSE(game.m_bClockHeld);
    EXPECT_FALSE(game.m_bPlayerPause);
    EXPECT_FALSE(game.m_bSpeedNote || game.m_bPlayerPauseNote || game.m_bClockHeldNote);
    EXPECT_EQ(game.m_iRecalcStart, 0);
    EXPECT_EQ(game.m_iAftermathReason, kAftermathEndYear);
    EXPECT_EQ(game.GetGameLedger().GetEntry((int32_t)(3 * kYear), 1), 0);
    drainQueues();
}

// A seed of the stream whose first draw from 0 to 4 is (or is not) 0.
uint32_t seedDrawingZero(bool zero)
{
    for (uint32_t seed = 1;; ++seed)
    {
        CRandomGenerator probe;
        probe.Seed(seed);
        if ((probe.RandomQuiet(0, 4) == 0) == zero) return seed;
    }
}

TEST_F(GameClock, GeeseFlyInMarchAndSeptemberAndUpdate1029ComesInFebruary)
{
    CGame& game = GetGame();
    CRandomGenerator& ui = game.GetUIRandom();
    const uint32_t savedState = ui.getState();
    // The month's work at its last tick: the geese updates with their values, and update 1029.
    auto monthEnd = [&](int month, std::vector<uint32_t>& geese, int& february)
    {
        const uint32_t lastTick = (uint32_t)month * 120 + 119;
        game.m_iGameTime = lastTick;
        game.DoMonthlyWork(lastTick);
        geese.clear();
        february = 0;
        for (const auto& [id, value] : popUpdates())
        {
            if (id == kUpdateGeese) geese.push_back(value);
            if (id == kUpdateFebruary) ++february;
        }
    };
    for (int month = 0; month < 12; ++month)
    {
        SCOPED_TRACE(month);
        const bool flight = month == 2 || month == 8;
        ui.Seed(seedDrawingZero(true));
        std::vector<uint32_t> geese;
        int february = 0;
        monthEnd(month, geese, february);
        // Only March and September draw; a draw of 0 sends the geese, south (1) in September.
        EXPECT_EQ(ui.getDrawCount(), flight ? 1 : 0);
        EXPECT_EQ(geese, flight ? std::vector<uint32_t>{month == 8 ? 1u : 0u} : std::vector<uint32_t>{});
        EXPECT_EQ(february, month == 1 ? 1 : 0);
    }
    ui.Seed(seedDrawingZero(false));
    std::vector<uint32_t> geese;
    int february = 0;
    monthEnd(8, geese, february);
    EXPECT_TRUE(geese.empty());
    ui.Seed(savedState);
}

TEST_F(GameClock, TheEndingMonthsHistoryGoesOnTheTicker)
{
    const std::string path = dir.file("history.txt");
    WriteWholeFile(path, "Jan\t1860\tFirst\tone\nFeb\t1860\tSecond\ttwo\nFeb\t1860\tThird\tthree\n"
                         "Mar\t1860\tFourth\tfour\n");
    ASSERT_TRUE(GetGame().GetHistoryList().ReadFromFile(path.c_str(), true));
    GetTickerList().Clear();
    // The last tick of February 1860: the February items, in file order; January's are passed.
    GetGame().m_iGameTime = 60 * kYear + 239;
    GetGame().DoMonthlyWork(60 * kYear + 239);
    ASSERT_EQ(GetTickerList().GetCount(), 2);
    const char* texts[] = {"Second -- two", "Third -- three"};
    for (int i = 0; i < 2; ++i)
    {
        const CTickerMessage* m = GetTickerList().GetMessage(i);
        EXPECT_EQ(m->GetText(), texts[i]);
        EXPECT_EQ(m->GetDisplayLevel(), 3);
        EXPECT_EQ(m->GetLapseTime(), m->GetTime() + 60u * 120u);
        EXPECT_EQ(m->GetFilterCategory(), TickerCategory::Flavor);
        EXPECT_FALSE(m->GetFlag());
    }
    GetGame().GetHistoryList().deleteAll();
}

TEST_F(GameClock, TheCommandLinePausesAskForAPlayerPauseOnce)
{
    GetApp().SetPauseTick(3);
    runTicks(100, 2);
    EXPECT_TRUE(requests().empty());
    runTicks(102, 1);
    EXPECT_EQ(requests(), (std::vector<std::pair<int, int>>{{kRequestPlayerPause, 0}}));
    EXPECT_EQ(GetApp().GetPauseTick(), -1);
    runTicks(103, 5);
    EXPECT_TRUE(requests().empty());

    GetApp().SetPauseYear(1851);
    runTicks(51 * kYear - 2, 1); // not yet the new year
    EXPECT_TRUE(requests().empty());
    runTicks(51 * kYear - 1, 1);
    EXPECT_EQ(requests(), (std::vector<std::pair<int, int>>{{kRequestPlayerPause, 0}}));
    EXPECT_EQ(GetApp().GetPauseYear(), -1);
}

TEST_F(GameClock, ServiceChangesReportAndScheduleTheRouteRecalculation)
{
    CGame& game = GetGame();
    CTrackSegment* unfinished = lay(ann->GetPlayerId(), 4, 2, {cell(DIRECTION_WEST), cell(DIRECTION_WEST)});
    ASSERT_NE(unfinished, nullptr);
    ASSERT_TRUE(unfinished->IsUnderConstruction());
    // Closed at both ends, as track begun before its owner reached either city.
    unfinished->SetEndClosed(0, true);
    unfinished->SetEndClosed(1, true);
    // Bob's finished line between the same cities, by another way.
    ASSERT_NE(lay(bob->GetPlayerId(), 4, 2, {cell(DIRECTION_SOUTH_WEST), cell(DIRECTION_NORTH_WEST)},
                  kSegmentPrebuilt),
              nullptr);
    drainQueues();
    game.m_iGameTime = 5000;

    // Service stopped, or a first train, on track still being built: nothing at all.
    record();
    for (int kind : {2, 3, 4})
        game.TrackServiceChange(unfinished->GetId(), ann->GetPlayerId(), 0, kind);
    EXPECT_TRUE(recorded().empty());
    EXPECT_EQ(game.m_iRecalcStart, 0);
    // Nor for a segment or player that does not exist.
    game.TrackServiceChange(99, 0, 0, 1);
    game.TrackServiceChange(segment->GetId(), 7, 0, 1);
    EXPECT_TRUE(popUpdates().empty());

    // The finished segment stops carrying: the stop is announced whatever the trains (kind 4),
    // the routes of the class are dropped, and the routes are recomputed ten ticks from now.
    record();
    game.TrackServiceChange(segment->GetId(), ann->GetPlayerId(), 1, 4);
    EXPECT_EQ(recorded(), (std::vector<std::string>{update(155)}));
    EXPECT_EQ(game.m_iRecalcStart, 5010);

    // A first train: without trains the routes are patched quietly.
    game.m_iGameTime = 5001;
    game.TrackServiceChange(segment->GetId(), ann->GetPlayerId(), 0, 2);
    EXPECT_TRUE(popUpdates().empty());
    EXPECT_EQ(game.m_iRecalcStart, 5011);
    game.m_iGameTime = 5000;

    // Construction finished with no class in service: the local company hears it needs trains,
    // opens its closed ends at both cities and meets the company already there.
    GetTickerList().Clear();
    game.m_iGameSpeed = 1;
    record();
    game.TrackServiceChange(segment->GetId(), ann->GetPlayerId(), -1, 1);
    const std::vector<std::string> done = recorded();
    ASSERT_GE(done.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(done.begin(), done.begin() + 2),
              (std::vector<std::string>{update(UPDATE_TRACK_COMPLETE), update(UPDATE_TICKER_NEW)}));
    EXPECT_EQ(game.m_iRecalcStart, 5011); // no class in service: nothing scheduled
    EXPECT_FALSE(unfinished->IsEndClosed(0));
    EXPECT_FALSE(unfinished->IsEndClosed(1));
    EXPECT_TRUE(ann->HasMet(bob->GetPlayerId()));
    ASSERT_GE(GetTickerList().GetCount(), 1);
    EXPECT_EQ(GetTickerList().GetMessage(0)->GetText(), "AAA_city to BBB_city is done, give it trains");
    EXPECT_EQ(GetTickerList().GetMessage(0)->GetFilterCategory(), TickerCategory::Warning);
    // Another company's finished track is news of service.
    GetTickerList().Clear();
    game.m_iLocalPlayer = 1;
    game.TrackServiceChange(segment->GetId(), ann->GetPlayerId(), -1, 1);
    ASSERT_EQ(GetTickerList().GetCount(), 1);
    EXPECT_EQ(GetTickerList().GetMessage(0)->GetText(), "Trains run AAA_city to BBB_city");
    EXPECT_EQ(GetTickerList().GetMessage(0)->GetParamB(), segment->GetId());
    // With freight trains on it the finished segment is in service: the local company hears that
    // trains run, and the routes are recomputed ten ticks later.
    game.m_iLocalPlayer = 0;
    ASSERT_EQ(segment->AddLocomotivesByType(0, 1, 1), 0);
    game.m_iRecalcStart = 0;
    GetTickerList().Clear();
    game.TrackServiceChange(segment->GetId(), ann->GetPlayerId(), -1, 1);
    EXPECT_EQ(game.m_iRecalcStart, 5010);
    ASSERT_EQ(GetTickerList().GetCount(), 1);
    EXPECT_EQ(GetTickerList().GetMessage(0)->GetText(), "Trains run AAA_city to BBB_city");
    EXPECT_EQ(GetTickerList().GetMessage(0)->GetFilterCategory(), TickerCategory::OwnTrack);
    segments().DeleteSegment(unfinished->GetId());
    drainQueues();

    // The scheduled recalculation: nothing until its start, then one slice a tick for twenty
    // ticks (with two cities only the last slice holds any), then it is over.
    game.m_iRecalcStart = 5010;
    std::vector<uint32_t> routeTicks;
    for (uint32_t t = 5000; t < 5035; ++t)
    {
        markRoute();
        runTicks(t, 1);
        if (routeRewritten()) routeTicks.push_back(t);
    }
    // 5010 + 19 only; the week's slice at 5009 holds no city.
    EXPECT_EQ(routeTicks, (std::vector<uint32_t>{5029}));
    EXPECT_EQ(game.m_iRecalcStart, 0);
}

TEST_F(GameClock, TheEndYearEntersTheAftermathAfterTheYearlyAwards)
{
    CGame& game = GetGame();
    ScopedGameScenario scenario("[General]\nName=Clock test\nPointsForMostTrack_0=30\n"
                                "PointsForMostTrack_1=20\nPointsForMostTrack_2=10\n");
    ASSERT_EQ(scenario.code(), 0);
    game.GetGameOptions().EndYear = 1851;
    ann->SetPoints(50);
    bob->SetPoints(60);
    // Bob laid more track this year; Ann gets second place.
    const int32_t lastTick = (int32_t)(51 * kYear - 1);
    ann->GetYearlyLedger().AddEntry(LedgerCategory::ConstructionSpending, (int64_t)1000000, lastTick);
    bob->GetYearlyLedger().AddEntry(LedgerCategory::ConstructionSpending, (int64_t)3000000, lastTick);
    game.m_bPlayerPause = true;

    runTicks(51 * kYear - 1, 1);
    EXPECT_EQ(bob->GetPoints(), 90);
    EXPECT_EQ(ann->GetPoints(), 70);
    EXPECT_EQ(game.GetEngineState(), ENGINE_AFTERMATH);
    EXPECT_EQ(game.m_iAftermathReason, kAftermathEndYear);
    EXPECT_TRUE(game.m_bClockHeld);
    EXPECT_FALSE(game.m_bPlayerPause);
    // The record holds the points after the awards.
    const std::vector<GameRecordEntry> records = GameRecords::GetRecords("Clock test");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].points, 70);
    EXPECT_EQ(records[0].player, "Ann");
    EXPECT_EQ(records[0].years, "1800-1851");
    EXPECT_EQ(records[0].place, "2/2");
    bool resumed = false, entered = false;
    for (const auto& [id, value] : popUpdates())
    {
        if (id == kUpdatePlayerResumed) resumed = true;
        if (id == UPDATE_ENTER_AFTERMATH)
        {
            entered = true;
            EXPECT_EQ(value, 1u);
        }
    }
    EXPECT_TRUE(resumed);
    EXPECT_TRUE(entered);
    // Play is over: the next tick does not move the clock.
    runTicks(51 * kYear, 1);
    EXPECT_EQ(game.m_iGameTime, 51 * kYear);
}

TEST_F(GameClock, YearlyAwardsGoToTheBestThreeWithAValue)
{
    CGame& game = GetGame();
    CPlayer* cy = addPlayer("Cy");
    ASSERT_NE(cy, nullptr);
    auto ranks = [](std::initializer_list<int64_t> values)
    {
        std::vector<PlayerRank> out(kMaxPlayers);
        int i = 0;
        for (int64_t v : values)
        {
            out[(size_t)i] = {i, v};
            ++i;
        }
        return out;
    };
    struct Case
    {
        const char* what;
        std::vector<PlayerRank> records;
        int32_t places[3];
        bool high;
        std::vector<int32_t> points; // Ann, Bob, Cy afterwards
    };
    const std::vector<Case> cases = {
        {"highest first", ranks({10, 30, 20}), {30, 20, 10}, true, {10, 30, 20}},
        {"lowest first, and a zero wins nothing", ranks({0, 50, 30}), {30, 20, 10}, false, {0, 10, 20}},
        {"a tie keeps slot order", ranks({7, 7, 7}), {3, 2, 1}, true, {3, 2, 1}},
        {"a place worth nothing", ranks({1, 2, 3}), {0, 5, 0}, true, {0, 5, 0}},
        {"no places at all", ranks({1, 2, 3}), {0, 0, 0}, true, {0, 0, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        for (CPlayer* p : {ann, bob, cy})
            p->SetPoints(0);
        PlayerRank records[kMaxPlayers];
        std::copy(c.records.begin(), c.records.end(), records);
        game.GiveYearlyAward("Test award", 2, c.places, c.high, records);
        EXPECT_EQ((std::vector<int32_t>{ann->GetPoints(), bob->GetPoints(), cy->GetPoints()}), c.points);
    }

    // Deliveries in a region rank the companies; the shortline company counts nothing, empty
    // records come last.
    cy->SetType(PLAYER_KIND_SHORTLINE);
    const int32_t now = (int32_t)game.m_iGameTime.load();
    ann->GetRegionLedger().AddEntry(0, (int32_t)5, now);
    bob->GetRegionLedger().AddEntry(0, (int32_t)9, now);
    cy->GetRegionLedger().AddEntry(0, (int32_t)20, now);
    PlayerRank records[kMaxPlayers];
    game.RankPlayersByStatistic(0, now, records);
    EXPECT_EQ(records[0].player, 1);
    EXPECT_EQ(records[0].value, 9);
    EXPECT_EQ(records[1].player, 0);
    EXPECT_EQ(records[2].player, 2);
    EXPECT_EQ(records[2].value, 0);
    EXPECT_EQ(records[3].player, kNoRankedPlayer);
}

TEST_F(GameClock, TheYearsMostPrestigeEarnsACardUnlessTied)
{
    CGame& game = GetGame();
    const uint32_t t = 51 * kYear - 1;
    game.m_iGameTime = t;
    struct Case
    {
        int ann, bob;
        const char* card; // null: none dealt
    };
    const Case cases[] = {{5, 9, "DealNewCard(1) Most prestige for the year"},
                          {9, 5, "DealNewCard(0) Most prestige for the year"},
                          {6, 6, nullptr},
                          {0, 0, nullptr}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.ann * 100 + c.bob);
        for (CPlayer* p : {ann, bob})
            p->GetYearlyLedger().Clear();
        ann->GetYearlyLedger().AddEntry(LedgerCategory::PointsEarned, (int32_t)c.ann, (int32_t)t);
        bob->GetYearlyLedger().AddEntry(LedgerCategory::PointsEarned, (int32_t)c.bob, (int32_t)t);
        record();
        game.DoAnnualEvents(t);
        int dealt = 0;
        for (const std::string& e : recorded())
            if (e.rfind("DealNewCard", 0) == 0)
            {
                ++dealt;
                EXPECT_EQ(e, c.card ? c.card : "");
            }
        EXPECT_EQ(dealt, c.card ? 1 : 0);
    }
}

TEST_F(GameClock, TheNewYearsTunnelsElectricityAndSignalsAreNews)
{
    CGame& game = GetGame();
    // The test's engine figures: tunnels 1850, 1870 and 1890; electrification 1905; signals
    // Timetable 1830 to 1880, Block Signals 1870 to 1950, CTC 1920 to 2100.
    struct Case
    {
        int annualEvents;
        std::vector<std::pair<int, uint32_t>> updates; // besides the ticker's
        std::vector<std::string> news;
    };
    const Case cases[] = {
        {1850, {{UPDATE_NEW_TUNNEL, 0}}, {"Tunnels through hills"}},
        {1870,
         {{UPDATE_NEW_TUNNEL, 1}, {UPDATE_NEW_SIGNAL, 1}},
         {"Tunnels through mountains", "New signals: Block Signals"}},
        {1880, {}, {"Oldest signals now Block Signals"}},
        {1905, {{UPDATE_NEW_ELECTRIC, 0}}, {"Electric track"}},
        {1906, {}, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.annualEvents);
        const uint32_t t = (uint32_t)(c.annualEvents - 1800) * kYear - 1;
        game.m_iGameTime = t;
        GetTickerList().Clear();
        game.DoAnnualEvents(t);
        std::vector<std::pair<int, uint32_t>> posted;
        for (const auto& update : popUpdates())
            if (update.first != UPDATE_TICKER_NEW) posted.push_back(update);
        EXPECT_EQ(posted, c.updates);
        std::vector<std::string> news;
        for (int i = 0; i < GetTickerList().GetCount(); ++i)
        {
            const CTickerMessage* m = GetTickerList().GetMessage(i);
            news.push_back(m->GetText());
            EXPECT_TRUE(m->GetFlag());
            EXPECT_EQ(m->GetFilterCategory(), TickerCategory::Unfilterable);
        }
        EXPECT_EQ(news, c.news);
    }
    // The electric and signal news is dated a month ahead.
    const uint32_t t = 105 * kYear - 1;
    game.m_iGameTime = t;
    GetTickerList().Clear();
    game.DoAnnualEvents(t);
    ASSERT_EQ(GetTickerList().GetCount(), 1);
    EXPECT_EQ(GetTickerList().GetMessage(0)->GetTime(), t + 120);
    EXPECT_EQ(GetTickerList().GetMessage(0)->GetStyleIndex(), 3); // the general kind's style 2
    EXPECT_EQ(GetTickerList().GetMessage(0)->GetParamA(), 7);
}

TEST_F(GameClock, EndOfPlayRecordsOnlyAFinishedOrWonGame)
{
    CGame& game = GetGame();
    ScopedGameScenario scenario("[General]\nName=Clock test\n");
    game.m_iGameTime = 20 * kYear;
    // Resigning without the goal: play ends, nothing is recorded.
    game.EnterAftermath(kAftermathResigned);
    EXPECT_EQ(game.GetEngineState(), ENGINE_AFTERMATH);
    EXPECT_EQ(game.m_iAftermathReason, kAftermathResigned);
    EXPECT_TRUE(game.m_bClockHeld);
    EXPECT_EQ(popUpdates(), (std::vector<std::pair<int, uint32_t>>{{UPDATE_ENTER_AFTERMATH, 0}}));
    EXPECT_TRUE(GameRecords::GetRecords("Clock test").empty());
    // With the goal reached, in a network game, and the clock already held: recorded, not held twice.
    ann->SetReachedGoal();
    ann->SetPoints(40);
    game.m_iSessionKind = SESSION_HOST;
    game.m_iEngineState = ENGINE_RUNNING;
    log->clear();
    game.EnterAftermath(kAftermathResigned);
    EXPECT_FALSE(log->contains("Pausing game clock"));
    EXPECT_EQ(popUpdates(), (std::vector<std::pair<int, uint32_t>>{{UPDATE_ENTER_AFTERMATH, 1}}));
    const std::vector<GameRecordEntry> records = GameRecords::GetRecords("Clock test");
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].place, "1/2 (network game)");
    EXPECT_EQ(records[0].years, "1800-1820");
    // The host lost: no record.
    game.m_iEngineState = ENGINE_RUNNING;
    game.EnterAftermath(kAftermathHostLost);
    EXPECT_EQ(popUpdates(), (std::vector<std::pair<int, uint32_t>>{{UPDATE_ENTER_AFTERMATH, 0}}));
    EXPECT_EQ(GameRecords::GetRecords("Clock test").size(), 1u);
}

TEST_F(GameClock, AnIntermissionEndsIntoItsPendingPhase)
{
    CGame& game = GetGame();
    game.m_iGameTime = 50 * kYear;
    game.m_bClockHeld = true;
    game.EndIntermission(); // nothing pending
    EXPECT_TRUE(game.m_bClockHeld);
    EXPECT_TRUE(popUpdates().empty());

    game.m_iPendingPhase = 1;
    log->clear();
    game.EndIntermission();
    EXPECT_EQ(game.m_iPhase, 1);
    EXPECT_EQ(game.m_iPendingPhase, -1);
    EXPECT_FALSE(game.m_bClockHeld);
    EXPECT_EQ(log->texts(), (std::vector<std::string>{"Setting game to Efficiency phase in 1850",
                                                      "Clock: Resuming game clock: End Intermission"}));
    EXPECT_EQ(popUpdates(),
              (std::vector<std::pair<int, uint32_t>>{
                  {UPDATE_TICKER_NEW, 0}, {UPDATE_PHASE_CHANGE, 1}, {UPDATE_EXIT_INTERMISSION, 0}}));
    ASSERT_EQ(GetTickerList().GetCount(), 1);
    EXPECT_EQ(GetTickerList().GetMessage(0)->GetText(),
              "Railroad investors seem less impressed by new track and begin to demand dividends.");
    // The first phase has no news.
    GetTickerList().Clear();
    game.SetPhase(0);
    EXPECT_EQ(GetTickerList().GetCount(), 0);
}

} // namespace
