// The game clock: the calendar, the five speeds, the user-interface pulse that grants the engine
// its ticks, the clock hold and the player pause, and the tick itself with the work of every period
// it crosses into. The order of that work is part of the game: every machine of a network game
// runs it identically, so a change of order is a change of results.
#include "engine/Game.h"

#include "app/shell/VaspApp.h"
#include "companies/Economy.h"
#include "companies/Player.h"
#include "companies/PlayerArray.h"
#include "companies/Scenario.h"
#include "companies/ScenarioRegion.h"
#include "engine/ActionQueue.h"
#include "engine/EngineOptions.h"
#include "engine/GameInterface.h"
#include "engine/GameOptions.h"
#include "engine/PlaybackRecorder.h"
#include "engine/TickerList.h"
#include "engine/TimedEffect.h"
#include "engine/UpdateBroadcaster.h"
#include "lib/DebugOptions.h"
#include "lib/Logger.h"
#include "lib/MessageIds.h"
#include "lib/StringTable.h"
#include "lib/TimeSource.h"
#include "platform/MessageBox.h"
#include "world/Cargo.h"
#include "world/City.h"
#include "world/LocoTable.h"
#include "world/TrackSegment.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <exception>
#include <string>

namespace
{

// Each length divides the next: 5 days to a week, 4 weeks to a month, 3 months to a quarter, 4
// quarters to a year. A tick that enters a new year therefore also enters a new day, week, month
// and quarter.
constexpr uint32_t kTicksPerDay = 6;
constexpr uint32_t kTicksPerWeek = 30;
constexpr uint32_t kTicksPerMonth = 120;
constexpr uint32_t kTicksPerQuarter = 360;
constexpr uint32_t kTicksPerYear = 1440;

const char* const kSpeedNames[kGameSpeedCount] = {"Very Slow", "Slow", "Normal", "Fast", "Very Fast"};

// Whether the step from t to t + 1 enters a new period of that length.
bool crosses(uint32_t t, uint32_t length)
{
    // Integer division numbers the periods, and a change of number marks the boundary. For days, t
    // = 5 crosses because 5 / 6 is 0 and 6 / 6 is 1, while t = 6 does not.
    return t / length != (t + 1) / length;
}

void crashError(const char* format, ...) VM_PRINTF(1, 2);
void crashError(const char* format, ...)
{
    if (!theCrashLogger) return;
    char text[kLogBufferSize];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    // The finished text goes through "%s", so a percent sign inside it, for instance from an
    // exception's message, is not read as a format.
    theCrashLogger->log(LOG_ERROR, "%s", text);
}

// A block of the tick's work: a failure leaves its text on the crash log and is thrown on, so the
// engine's stage adds its own line.
template <class Body, class OnFailure> void guarded(Body&& body, OnFailure&& onFailure)
{
    try
    {
        body();
    }
    catch (...)
    {
        // Guarded blocks nest, so the innermost failure is logged first. An exception in
        // PurgeExpiredCargo leaves its own line, then the "every day" line with the new time, and
        // then leaves the tick.
        onFailure();
        throw;
    }
}

CUpdateBroadcaster& updates()
{
    return GetApp().GetUpdateBroadcaster();
}

void postPauseRequest()
{
    GetApp().GetRequestQueue().PostSimpleRequest(kRequestPlayerPause, kPlayerLocal);
}

// Every existing player, in slot order.
template <class F> void forEachPlayer(CPlayerArray& players, F&& f)
{
    for (int id = 0; id < players.GetCount(); ++id)
        if (CPlayer* player = players.GetPlayer(id)) f(*player);
}

std::string signalName(const CEngineOptions& options, int index)
{
    // The name is a fixed array that may be filled to its last character, so the length is bounded
    // by the array's size. An unknown type yields an empty string.
    const SignalTypeRecord* type = options.GetSignalType(index);
    return type ? std::string(type->szName, strnlen(type->szName, sizeof type->szName)) : std::string();
}

// The news of the new year: unfilterable, flagged.
void addYearNews(int32_t style, const std::string& text, int32_t a, bool laterByAMonth)
{
    CTickerMessage* message = CTickerMessage::CreateMessage(style, text.c_str(), a, -1);
    if (!message) return;
    // The shift is added to the time the message already carries, which puts the news 120 ticks
    // after the turn of the year.
    if (laterByAMonth) message->SetTime(message->GetTime() + kTicksPerMonth);
    message->SetFlag(true);
    GetTickerList().AddMessage(message, TickerCategory::Unfilterable);
}

// Highest first, or lowest first; a record without a player always after those with one. Ties
// keep slot order.
void sortRanks(PlayerRank (&records)[kMaxPlayers], bool highIsBetter)
{
    std::stable_sort(records, records + kMaxPlayers,
                     [highIsBetter](const PlayerRank& a, const PlayerRank& b)
                     {
                         const bool aNone = a.player == kNoRankedPlayer, bNone = b.player == kNoRankedPlayer;
                         // When just one of the two lacks a player, the values are not compared,
                         // so an empty record cannot win a lowest-first ranking with a low value.
                         if (aNone != bNone) return bNone;
                         return highIsBetter ? a.value > b.value : a.value < b.value;
                     });
}

} // namespace

// ---- Calendar -------------------------------------------------------------------------------

void CGame::TimeToYearMonth(uint32_t time, int* year, int* month)
{
    // Either pointer may be null when the caller needs one part. Months run from 0 to 11: time
    // 1570 is one year and 130 ticks, which gives the second year and month 1, February.
    if (year) *year = kFirstGameYear + (int)(time / kTicksPerYear);
    if (month) *month = (int)((time % kTicksPerYear) / kTicksPerMonth);
}

void CGame::GetDate(int* year, int* month) const
{
    TimeToYearMonth(m_iGameTime.load(), year, month);
}

int CGame::GetEra() const
{
    const int year = GetYear();
    return year < 1900 ? 0 : year < 1950 ? 1 : 2;
}

int32_t CGame::GetDaysToEnd() const
{
    // The subtraction is done in signed 64 bits, so a time past the end gives a negative count
    // instead of wrapping. Division drops part days: with 5 ticks left the answer is 0.
    return (int32_t)(((int64_t)m_iEndTime - (int64_t)m_iGameTime.load()) / kTicksPerDay);
}

const char* CGame::GetGameSpeedName(int speed)
{
    return speed >= 0 && speed < kGameSpeedCount ? kSpeedNames[speed] : "";
}

// ---- Pacing ---------------------------------------------------------------------------------

void CGame::UIPulse()
{
    // Each pulse may grant ticks, and AdvanceTime counts them off as executed. The difference
    // between the two counters is the engine's backlog, and kMaxTicksAhead stops further grants
    // when the engine falls behind.
    CountPulseStatistics();
    if (m_iEngineState != ENGINE_RUNNING) return;
    const int32_t ahead = m_iTicksGranted.load() - m_iTicksExecuted.load();
    const int32_t perPulse = m_iTicksPerPulse.load();
    // In fast mode a pulse grants its whole batch and leaves the countdown alone. The limit is
    // tested before the batch is added, so the backlog can pass it by up to perPulse - 1. With the
    // backlog full, the pulse falls through to the normal pacing below.
    if (perPulse > 0 && ahead < kMaxTicksAhead)
    {
        m_iTicksGranted.fetch_add(perPulse);
        m_engineWakeup.Signal();
        return;
    }
    if (m_iPulseCountdown > 0)
    {
        --m_iPulseCountdown;
        return;
    }
    // The pulse that gets here is itself one of the interval, hence the minus one. If
    // PulsesPerTick gives 4, three pulses count down from 3 and the fourth reaches this line
    // again.
    m_iPulseCountdown = PulsesPerTick(m_iGameSpeed) - 1;
    if (ahead < kMaxTicksAhead)
    {
        // The count of ticks that could not be granted is reported when the engine has caught up,
        // and only with tick tracing on.
        if (m_bTickOverflow && theDebugOptions.TRACE_ENGINE_TICKS)
        {
            LogLine(LOG_WARNING, "Overflowed %d ticks", m_iOverflowCount);
            m_iOverflowCount = 0;
        }
        m_bTickOverflow = false;
        m_iTicksGranted.fetch_add(1);
        m_engineWakeup.Signal();
        return;
    }
    // The first refused tick of a run starts the count afresh, and later ones add to it until a
    // grant closes the run.
    if (!m_bTickOverflow)
    {
        m_iOverflowCount = 0;
        m_bTickOverflow = true;
    }
    ++m_iOverflowCount;
}

void CGame::IncreaseGameSpeed()
{
    const int speed = m_iGameSpeed + 1;
    if (speed < 0 || speed >= kGameSpeedCount) return;
    m_iGameSpeed = speed;
    m_bSpeedNote = true;
    LogLine(LOG_INFO, "Game speed set to %d", speed);
    // Zero ticks per pulse switches the fast mode off, so raising the speed returns to one tick
    // per countdown. At the top speed the method returns earlier and a fast mode stays on.
    m_iTicksPerPulse = 0;
}

void CGame::DecreaseGameSpeed()
{
    int speed = m_iGameSpeed;
    // Only outside the fast mode does the request lower the speed. From fast mode at speed 3, the
    // first call goes back to plain speed 3 and the second gives speed 2.
    if (m_iTicksPerPulse <= 0)
    {
        --speed;
        if (speed < 0 || speed >= kGameSpeedCount) return;
        m_iGameSpeed = speed;
        m_bSpeedNote = true;
    }
    else
    {
        // Leaving the fast mode keeps the speed.
        if (speed < 0 || speed >= kGameSpeedCount) return;
        m_bSpeedNote = false;
    }
    LogLine(LOG_INFO, "Game speed set to %d", speed);
    m_iTicksPerPulse = 0;
}

void CGame::SetGameSpeed(int speed, int ticksPerPulse)
{
    if (speed < 0 || speed >= kGameSpeedCount) return;
    // The comparison has to come before the new speed is stored, or it would find no change.
    m_bSpeedNote = speed != m_iGameSpeed;
    m_iGameSpeed = speed;
    LogLine(LOG_INFO, "Game speed set to %d", speed);
    m_iTicksPerPulse = ticksPerPulse;
}

void CGame::PauseClock(const char* reason)
{
    if (theLogger && theLogger->isEnabled(LOGCAT_Clock, LOG_INFO))
        theLogger->logCategory("Pausing game clock: %s", reason ? reason : "");
    // The hold is a flag and not a count: one ResumeClock ends it however many times PauseClock
    // was called. The note beside it outlives the hold, so the New Year log line can still mention
    // it.
    m_bClockHeld = true;
    m_bClockHeldNote = true;
}

void CGame::ResumeClock(const char* reason)
{
    if (theLogger && theLogger->isEnabled(LOGCAT_Clock, LOG_INFO))
        theLogger->logCategory("Resuming game clock: %s", reason ? reason : "");
    m_bClockHeld = false;
}

bool CGame::HoldForPlayer(int player)
{
    // Returns whether the game was already paused. A second player's request then changes nothing,
    // and the first stays recorded as the pausing player.
    if (m_bPlayerPause) return true;
    m_bPlayerPause = true;
    m_iPausingPlayer = (int16_t)player;
    m_bPlayerPauseNote = true;
    updates().PostSimpleUpdate(kUpdatePlayerPaused, player, 0);
    return false;
}

void CGame::ReleaseForPlayer(int player)
{
    // The pause is released whichever player asks, and the update names the one who released it,
    // not the one who paused.
    m_bPlayerPause = false;
    updates().PostSimpleUpdate(kUpdatePlayerResumed, player, 0);
}

void CGame::ResetClock()
{
    // Zero stands for no scheduled route recalculation, which AdvanceTime tests before comparing
    // times.
    m_iRecalcStart = 0;
    m_bSpeedNote = m_bPlayerPauseNote = m_bClockHeldNote = false;
    m_tLastNewYear = CurrentTime();
    m_iCitiesWithTrack = m_iCitySizeWithTrack = 0;
    m_iAftermathReason = kAftermathEndYear;
    // The two rows are the ones DoAnnualEvents fills: population of the served cities in row 0 and
    // their number in row 1.
    m_gameLedger.AllocateMemory(2, LEDGER_YEAR, 200);
}

// ---- The tick -------------------------------------------------------------------------------

void CGame::NoteClockStep(const char* format, ...) const
{
    // The pointer is loaded once and the copy is both tested and called, so an observer removed
    // meanwhile cannot turn the call into one through null. Step texts are cut at 127 characters.
    const ClockStepObserver observer = m_clockStepObserver.load();
    if (!observer) return;
    char text[128];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    observer(text);
}

void CGame::AdvanceTime(int)
{
    // The tick counts as executed before any work and even when the engine is not running.
    // Otherwise the backlog seen by UIPulse would never shrink for ticks that do nothing.
    m_iTicksExecuted.fetch_add(1);
    // From here t is the tick being completed, and m_iGameTime keeps that value until the last
    // line. Work called in between that reads the game time still sees the old period, even on the
    // tick that crosses into a new one.
    const uint32_t t = m_iGameTime.load();
    const int newTime = (int)(t + 1);
    if (const TickObserver observer = m_tickObserver.load(std::memory_order_relaxed)) observer(t);

    // The starting year has no turn of the year before it, so its bounties are checked on the
    // first tick. Later years are checked from DoAnnualEvents.
    if (t == (uint32_t)m_iStartTime)
    {
        const int year = GetYear();
        for (int i = 0; i < m_pScenario->GetRegionCount(); ++i)
            if (CScenarioRegion* region = m_pScenario->GetRegionAt(i)) region->CheckBountyEnd(year, true);
    }

    H_CVaspApp& app = GetApp();
    const int32_t pauseTick = app.GetPauseTick();
    // The pause tick is measured in executed ticks, not game time, and is cleared before the
    // request is posted, so it fires once.
    if (pauseTick > 0 && m_iTicksExecuted >= pauseTick)
    {
        app.SetPauseTick(-1);
        postPauseRequest();
    }

    // Outside the running state the tick ends here with the game time unchanged, so no period work
    // is done.
    if (m_iEngineState != ENGINE_RUNNING) return;

    if (crosses(t, kTicksPerDay))
        guarded(
            [&]
            {
                // Cargo of kind 1, freight, is generated before kind 0, passengers, then expired
                // cargo is purged, and construction last. Each has its own guard so the crash log
                // names the step that failed.
                guarded(
                    [&]
                    {
                        NoteClockStep("GenerateNewCargo(1)");
                        m_cityArray.GenerateNewCargo(1);
                    },
                    [] { crashError("Exception in every day: GenerateNewCargo(FREIGHT)"); });
                guarded(
                    [&]
                    {
                        NoteClockStep("GenerateNewCargo(0)");
                        m_cityArray.GenerateNewCargo(0);
                    },
                    [] { crashError("Exception in every day: GenerateNewCargo(PASSENGER)"); });
                guarded(
                    [&]
                    {
                        NoteClockStep("PurgeExpiredCargo");
                        m_trackSegments.PurgeExpiredCargo();
                    },
                    [] { crashError("Exception in PurgeExpiredCargo"); });
                guarded(
                    [&]
                    {
                        NoteClockStep("BuildTrack");
                        // Construction is advanced once a day, so it is given the whole day's 6
                        // ticks at once.
                        m_trackSegments.AdvanceConstruction(kTicksPerDay);
                    },
                    [] { crashError("Exception in BuildTrack"); });
            },
            [&] { crashError("Exception in every day: newtime=%d", newTime); });

    // Assignment and the movement below stand outside the day test and run on every tick. All
    // cities assign their cargo before the first segment moves any.
    guarded(
        [&]
        {
            NoteClockStep("AssignCargoToSegments");
            m_cityArray.AssignCargoToSegments();
        },
        [&] { crashError("Exception in every day - AssignCargoToSegments: newtime=%d", newTime); });
    for (int i = 0; i < m_trackSegments.GetCount(); ++i)
    {
        CTrackSegment* segment = m_trackSegments.GetSegment(i);
        if (!segment || !segment->IsComplete()) continue;
        // The catch clauses differ only in what they report. Each rethrows with a bare throw,
        // which keeps the original exception object for the engine's stage, and the remaining
        // segments and later work of this tick are skipped.
        try
        {
            NoteClockStep("MoveCargo(%d)", segment->GetId());
            segment->MoveCargo();
        }
        catch (unsigned int code)
        {
            crashError("Numbered (unsigned) exception in every day - MoveCargo: newtime=%d", newTime);
            crashError("Caught C Exception (%X)", code);
            throw;
        }
        catch (int code)
        {
            crashError("Numbered (signed) exception in every day - MoveCargo: newtime=%d", newTime);
            crashError("Caught C Exception (%X)", (unsigned int)code);
            throw;
        }
        catch (const std::exception& e)
        {
            const char* what = e.what() ? e.what() : "";
            LogLine(LOG_ERROR, "CException in every day - MoveCargo: newtime=%d", newTime);
            crashError("Caught MFC exception \"%.255s\"", what);
            platform::showMessageBox(nullptr, what, platform::kMessageBoxError);
            throw;
        }
        catch (...)
        {
            crashError("Other exception in every day - MoveCargo: newtime=%d", newTime);
            throw;
        }
    }

    if (crosses(t, kTicksPerWeek))
        guarded(
            [&]
            {
                NoteClockStep("RecordWeekEnd");
                GetPlaybackRecorder().RecordWeekEnd();
                // The week runs in separate passes: every player finishes the periodic work before
                // the ratings are updated, and the ratings are done before any trains are bought.
                // Merging the loops would let early slots buy under last week's ratings.
                forEachPlayer(*m_pPlayerArray,
                              [&](CPlayer& p)
                              {
                                  NoteClockStep("DoPeriodicWork(%d,%u)", p.GetPlayerId(), t);
                                  p.DoPeriodicWork((int32_t)t);
                              });
                NoteClockStep("UpdateCreditRatings");
                m_pPlayerArray->UpdateCreditRatings();
                forEachPlayer(*m_pPlayerArray,
                              [&](CPlayer& p)
                              {
                                  NoteClockStep("DoWeeklyTrainPurchase(%d)", p.GetPlayerId());
                                  p.DoWeeklyTrainPurchase();
                              });
                NoteClockStep("BroadcastCash");
                m_pPlayerArray->BroadcastCash();
            },
            [&] { crashError("Exception in every week: newtime=%d", newTime); });

    if (crosses(t, kTicksPerMonth))
        guarded(
            [&]
            {
                // The month's work is given t, which still lies in the month that is ending. At t
                // = 119 the work is for month 0, and the update that the month has ended follows
                // only when it is done.
                DoMonthlyWork(t);
                updates().PostValueUpdate(kUpdateMonthEnded, t, kPlayerLocal, 0);
            },
            [&] { crashError("Exception in every month: newtime=%d", newTime); });

    if (crosses(t, kTicksPerQuarter))
        guarded(
            [&]
            {
                forEachPlayer(*m_pPlayerArray,
                              [&](CPlayer& p)
                              {
                                  NoteClockStep("BuyInfluence(%d,%u)", p.GetPlayerId(), t);
                                  p.BuyInfluence();
                              });
            },
            [&] { crashError("Exception in every Quarterly: newtime=%d", newTime); });

    // The routes are recomputed a twentieth of the cities at a time: every tick of a scheduled
    // recalculation, else one slice a week.
    const int cities = m_cityArray.GetCount();
    // Division rounds down, so the twentieth slice runs to the end of the list to pick up the
    // remainder. With 47 cities each slice is 2, and slice 19 covers 38 to 46. With fewer than 20
    // cities the last slice does them all.
    const int slice = cities / 20;
    // A start time still in the future leaves the weekly slices running. From the start, ticks 0
    // to 19 take one slice each, and the tick after them clears the schedule without recomputing
    // anything.
    if (m_iRecalcStart != 0 && (uint32_t)m_iRecalcStart <= t)
    {
        const int k = (int16_t)(t - (uint32_t)m_iRecalcStart);
        if (k >= 20)
            m_iRecalcStart = 0;
        else
            guarded([&] { RecalcRouteSlice(slice * k, k == 19 ? cities : slice * (k + 1)); },
                    [&] { crashError("Exception in fast recalc: newtime=%d", newTime); });
    }
    else if (crosses(t, kTicksPerWeek))
    {
        // The week number picks the slice: t = 29 gives 0 and t = 59 gives 1. A full round takes
        // 20 weeks, or 600 ticks, which is five months.
        const int k = (int)((t / kTicksPerWeek) % 20);
        guarded([&] { RecalcRouteSlice(slice * k, k == 19 ? cities : slice * (k + 1)); },
                [&] { crashError("Exception in weekly recalc: newtime=%d", newTime); });
    }

    if (crosses(t, kTicksPerYear))
    {
        // The year being entered is needed here, so t + 1 is divided: t = 1439 already gives the
        // second year, while GetYear would still give the first.
        const int year = kFirstGameYear + (int)((t + 1) / kTicksPerYear);
        UpdateModifiersForYear(year);
        guarded(
            [&]
            {
                NoteClockStep("CalculateNewPopulation(%d)", year);
                m_cityArray.CalculateNewPopulation(year);
            },
            [&] { crashError("Exception in CalculateNewPopulation: newtime=%d, year=%d", newTime, year); });

        const int32_t pauseYear = app.GetPauseYear();
        // The year must match exactly, and the setting is cleared first, so the pause is requested
        // once, on entering that year.
        if (pauseYear > 0 && pauseYear == year)
        {
            app.SetPauseYear(-1);
            postPauseRequest();
        }

        const int32_t now = CurrentTime();
        if (theLogger && theLogger->isEnabled(LOGCAT_Clock, LOG_INFO))
        {
            const time_t wall = (time_t)now;
            struct tm local = {};
            localtime_r(&wall, &local);
            char line[kLogBufferSize];
            std::snprintf(line, sizeof line,
                          "New Year %d at %d:%02d:%02d -- %d sec. since last year, at %s speed", year,
                          local.tm_hour, local.tm_min, local.tm_sec, now - m_tLastNewYear,
                          GetGameSpeedName(m_iGameSpeed));
            std::string text = line;
            if (m_bSpeedNote) text += " (speed varied during year)";
            if (m_bPlayerPauseNote) text += " (game paused at least once)";
            if (m_bClockHeldNote) text += " (clock paused at least once, e.g. auction)";
            theLogger->logCategory("%s", text.c_str());
            m_pPlayerArray->DumpFinancialReports((int32_t)t);
        }
        m_tLastNewYear = now;
        m_bSpeedNote = false;
        // A pause or hold still in force at the turn of the year also belongs to the new year, so
        // these two notes start from the present state instead of false.
        m_bPlayerPauseNote = m_bPlayerPause;
        m_bClockHeldNote = m_bClockHeld;

        guarded(
            [&]
            {
                NoteClockStep("DoAnnualEvents(%u)", t);
                DoAnnualEvents(t);
            },
            [&] { crashError("Exception in annual events: newtime=%d", newTime); });
    }

    // The recorder's monthly entry comes after the annual work, so for the last month of a year it
    // is taken once the awards have been given.
    if (crosses(t, kTicksPerMonth))
    {
        NoteClockStep("RecordMonthlyInfo");
        GetPlaybackRecorder().RecordMonthlyInfo();
    }

    // Time moves on only after all the work has succeeded; an exception leaves it at t. When the
    // annual events enter the aftermath, this line still runs and the game stops on the first tick
    // of the new year.
    m_iGameTime = t + 1;
}

void CGame::RecalcRouteSlice(int first, int last)
{
    // The range is first up to but not including last, clamped to the city list, so an empty slice
    // passes equal bounds.
    first = std::max(first, 0);
    last = std::min(last, m_cityArray.GetCount());
    m_routeTable.UpdateCities(first, last, m_pPlayerArray->GetCount());
}

// ---- The month and the year -----------------------------------------------------------------

void CGame::DoMonthlyWork(uint32_t t)
{
    int year = 0, month = 0;
    TimeToYearMonth(t, &year, &month);

    if (m_iSessionKind == SESSION_HOST)
        GetApp().GetRequestQueue().PostSimpleRequest(kRequestGameStateCheck, kPlayerLocal);

    NoteClockStep("ExpireEffects");
    GetGameEffectList().ExpireEffects(false);
    NoteClockStep("UpdateAvailability");
    GetLocoTable().UpdateAvailability(true);
    forEachPlayer(*m_pPlayerArray,
                  [&](CPlayer& p)
                  {
                      NoteClockStep("DoMonthlyWork(%d,%u)", p.GetPlayerId(), t);
                      p.DoMonthlyWork((int32_t)t);
                  });

    // The history file counts months from 1: these are the items of the month that is ending.
    while (CHistoryEntry* entry = m_historyList.GetEntryFor(month + 1, year))
    {
        const std::string text = entry->GetHeadline() + " -- " + entry->GetBody();
        CTickerMessage* message = CTickerMessage::CreateMessage(0, text.c_str(), 0, -1);
        if (!message) break;
        message->SetFlag(false);
        message->SetDisplayLevel(3);
        message->SetLifetimeMonths(60);
        GetTickerList().AddMessage(message, TickerCategory::Flavor);
    }

    m_trackSegments.RecordMonthlyStatistics();
    m_trackSegments.UpdateEffects();
    bool stateChanged = false, rateChanged = false;
    GetEconomy().ChangeRates(stateChanged, rateChanged);
    // Quantities are recomputed only when the economic state itself changed, and before the
    // cities' own monthly work further down.
    if (stateChanged)
    {
        NoteClockStep("RecomputeCargoQuantities");
        m_cityArray.RecomputeCargoQuantities();
    }

    // Months count from 0, so 8 is September and 2 is March. The update carries 1 for the flight
    // south and 0 for north.
    if (month == 8 || month == 2)
    {
        const bool south = month == 8;
        if (m_uiRandom.Random(0, 4, south ? "Geese south" : "Geese north") == 0)
            updates().PostValueUpdate(kUpdateGeese, south ? 1 : 0, kPlayerLocal, 0);
    }

    // Both totals are rebuilt from zero each month. A city's population is read before its own
    // monthly work, so the sum is of the sizes at the month's end, not after that work.
    m_iCitiesWithTrack = 0;
    m_iCitySizeWithTrack = 0;
    for (int i = 0; i < m_cityArray.GetCount(); ++i)
    {
        CCity* city = m_cityArray.GetCity(i);
        if (!city) continue;
        if (city->CountSegments() > 0)
        {
            ++m_iCitiesWithTrack;
            m_iCitySizeWithTrack += city->GetPopulation();
        }
        city->DoMonthlyWork();
    }

    if (month == 1) updates().PostSimpleUpdate(kUpdateFebruary, kPlayerLocal, 0);

    // The counters cover the time since the last reset. They must be logged before ResetCounters
    // at the end, and more than 100000 live cargo objects raises the lines to a warning.
    const CargoCounters& counters = CCargo::GetCounters();
    const int level = counters.live <= 100000 ? LOG_INFO : LOG_WARNING;
    if (theLogger)
    {
        theLogger->logCategory(
            LOGCAT_CCargoStats, level,
            "CCargo count: %d  new %d  deleted %d  expired %d  complete %d  no-route %d  split %d",
            counters.live, counters.created, counters.deleted, counters.expired, counters.complete,
            counters.noRoute, counters.split);
        std::string line = "CCargo handoff counts: ";
        for (int i = 0; i < 10; ++i)
        {
            char part[32];
            std::snprintf(part, sizeof part, "%s %d", i == 0 ? "" : " ", counters.handoffs[i]);
            line += part;
        }
        theLogger->logCategory(LOGCAT_CCargoStats, level, "%s", line.c_str());
    }

    m_pScenario->RunAwardPass((int)t);
    NoteClockStep("ResetCounters");
    CCargo::ResetCounters();
}

void CGame::DoAnnualEvents(uint32_t t)
{
    // t is the last tick of the old year, so year is the one ending and next the one beginning.
    // News and bounties look at next, while ledgers and awards use t.
    const int year = kFirstGameYear + (int)(t / kTicksPerYear);
    const int next = year + 1;
    const CEngineOptions& options = *m_pEngineOptions;

    for (int i = 0; i < m_pScenario->GetRegionCount(); ++i)
        if (CScenarioRegion* region = m_pScenario->GetRegionAt(i)) region->CheckBountyEnd(next, false);

    static const int kTunnelTexts[kTunnelRowCount] = {SID_TickerTunnelLow, SID_TickerTunnelMedium,
                                                      SID_TickerTunnelHigh};
    for (int k = 0; k < kTunnelRowCount; ++k)
    {
        if (options.tunnelData[k].iYear != next) continue;
        updates().PostValueUpdate(UPDATE_NEW_TUNNEL, (uint32_t)k, kPlayerNone, 0);
        addYearNews(1, theStringTable.GetString(kTunnelTexts[k]), 0, false);
    }

    const int32_t electric = options.nElectrificationDateAvailable;
    // As next is year + 1, only a date equal to next passes, so the news appears in a single year.
    if (electric > year && electric <= next)
    {
        updates().PostSimpleUpdate(UPDATE_NEW_ELECTRIC, kPlayerNone, 0);
        addYearNews(2, theStringTable.GetString(SID_TickerElectrification), 7, true);
    }

    // The newest type is looked up for both years and announced only if it differs, so a year
    // without a new signal stays silent. The oldest type is compared the same way below to report
    // obsolescence.
    const int introduced = CGameInterface::GetNewestSignalType(next);
    if (CGameInterface::GetNewestSignalType(year) != introduced)
    {
        updates().PostValueUpdate(UPDATE_NEW_SIGNAL, (uint32_t)introduced, kPlayerNone, 0);
        addYearNews(2,
                    FillPlaceholders(theStringTable.GetString(SID_TickerSignalIntroduced),
                                     {{"TARGET", signalName(options, introduced)}}),
                    7, true);
    }
    const int oldest = CGameInterface::GetOldestSignalType(next);
    if (CGameInterface::GetOldestSignalType(year) != oldest)
        addYearNews(2,
                    FillPlaceholders(theStringTable.GetString(SID_TickerSignalObsolete),
                                     {{"TARGET", signalName(options, oldest)}}),
                    7, true);

    int32_t servedSize = 0, served = 0;
    for (int i = 0; i < m_cityArray.GetCount(); ++i)
    {
        const CCity* city = m_cityArray.GetCity(i);
        // A city counts once however many players are present in it, and cities with none are left
        // out of both figures.
        if (!city || city->CountPlayersPresent() == 0) continue;
        servedSize += city->GetPopulation();
        ++served;
    }
    m_gameLedger.AddEntry(0, servedSize);
    m_gameLedger.AddEntry(1, served);

    forEachPlayer(*m_pPlayerArray,
                  [&](CPlayer& p)
                  {
                      NoteClockStep("DoAnnualWork(%d,%u)", p.GetPlayerId(), t);
                      p.DoAnnualWork((int32_t)t);
                  });
    // The awards come after every player's annual work and before the points are compared for the
    // card and recorded for the year.
    GiveYearlyAwards(t);

    // The year's most prestige earns a card; a tie gives it to nobody.
    int64_t best = 0;
    CPlayer* leader = nullptr;
    forEachPlayer(*m_pPlayerArray,
                  [&](CPlayer& p)
                  {
                      const int64_t points = p.GetYearlyLedgerEntry(LedgerCategory::PointsEarned, (int32_t)t);
                      // Only a strictly higher total takes the lead, and an equal one clears it.
                      // Totals of 30, 30 and 40 give the first player, then nobody, then the
                      // third. Starting from 0 means a year without points wins nothing.
                      if (points > best)
                      {
                          best = points;
                          leader = &p;
                      }
                      else if (points == best)
                          leader = nullptr;
                  });
    if (leader)
    {
        NoteClockStep("DealNewCard(%d) %s", leader->GetPlayerId(), "Most prestige for the year");
        leader->DealNewCard("Most prestige for the year");
    }

    forEachPlayer(*m_pPlayerArray,
                  [&](CPlayer& p)
                  {
                      NoteClockStep("RecordYearlyPoints(%d,%u)", p.GetPlayerId(), t);
                      p.RecordYearlyPoints();
                  });

    // The end year is the first year not played: the game ends on entering it. The check stands
    // last so that the final year's awards are already given when the result is recorded.
    if (next == m_pGameOptions->EndYear) EnterAftermath(kAftermathEndYear);
}

void CGame::RankPlayersByStatistic(int region, int32_t period, PlayerRank (&records)[kMaxPlayers])
{
    const int count = m_pPlayerArray->GetCount();
    for (int i = 0; i < kMaxPlayers; ++i)
    {
        records[i] = PlayerRank();
        if (i >= count) continue;
        records[i].player = i;
        const CPlayer* player = m_pPlayerArray->GetPlayer(i);
        // Shortlines keep their slot number but not their deliveries, so a region served by them
        // alone gives no leader with a positive value.
        if (player && !player->IsShortline()) records[i].value = player->GetRegionDeliveries(region, period);
    }
    sortRanks(records, true);
}

void CGame::GiveYearlyAward(const char* name, int kind, const int32_t (&places)[3], bool highIsBetter,
                            PlayerRank (&records)[kMaxPlayers])
{
    // A scenario that gives no points for any of the three places switches the award off.
    if (places[0] == 0 && places[1] == 0 && places[2] == 0) return;
    sortRanks(records, highIsBetter);
    const int ranks = std::min({3, kMaxPlayers, m_pPlayerArray->GetCount()});
    for (int rank = 0; rank < ranks; ++rank)
    {
        const PlayerRank& record = records[rank];
        CPlayer* player =
            record.player == kNoRankedPlayer ? nullptr : m_pPlayerArray->GetPlayer(record.player);
        // A skipped place is not handed down: if the record at rank 0 has the value 0, the next
        // player still gets the points of rank 1.
        if (!player || places[rank] == 0 || record.value == 0) continue;
        // The points actually credited are returned and may differ from the scenario's figure, so
        // the log line shows both.
        const int got = player->AwardPoints(places[rank], name, kind, kLedgerNow);
        if (theEventLogger)
        {
            char reason[160];
            std::snprintf(reason, sizeof reason, "%s (%lld)", name, (long long)record.value);
            theEventLogger->log(LOG_INFO, "%s is awarded %d (%d) points for %s", player->GetName().c_str(),
                                places[rank], got, reason);
        }
    }
}

void CGame::GiveYearlyAwards(uint32_t t)
{
    const int32_t period = (int32_t)t;
    const int year = kFirstGameYear + (int)(t / kTicksPerYear);

    for (int i = 0; i < m_pScenario->GetRegionCount(); ++i)
    {
        CScenarioRegion* region = m_pScenario->GetRegionAt(i);
        if (!region) continue;
        const int mapRegion = region->GetMapRegionId();
        PlayerRank ranks[kMaxPlayers];
        RankPlayersByStatistic(mapRegion, period, ranks);
        // The records are sorted highest first, so if the first has no deliveries, nobody has and
        // the region earns no bonus.
        if (ranks[0].value <= 0) continue;
        const int32_t bonus = region->GetDominationBonus();
        CPlayer* leader = m_pPlayerArray->GetPlayer(ranks[0].player);
        if (bonus == 0 || !leader) continue;
        char reason[64];
        std::snprintf(reason, sizeof reason, "Regional dominance: %d", mapRegion);
        const int got = leader->AwardPoints(bonus, reason, 0, kLedgerNow);
        if (theEventLogger)
            theEventLogger->log(LOG_INFO, "%s is awarded %d (%d) points for dominating %s",
                                leader->GetName().c_str(), bonus, got, region->GetDisplayName().c_str());
    }

    enum
    {
        TRACK,
        CARGO,
        PASSENGERS,
        FREIGHT,
        RATIO,
        COST,
        ROI,
        STATISTICS
    };
    // Records not filled below keep their default value. The skipped slots are those without a
    // player, shortlines, and for the three financial statistics the bankrupt.
    PlayerRank records[STATISTICS][kMaxPlayers];
    for (int i = 0; i < kMaxPlayers && i < m_pPlayerArray->GetCount(); ++i)
    {
        CPlayer* player = m_pPlayerArray->GetPlayer(i);
        if (!player || player->IsShortline()) continue;
        const int64_t passengers = player->GetYearlyLedgerEntry(LedgerCategory::CargoUnits + 0, period);
        const int64_t freight = player->GetYearlyLedgerEntry(LedgerCategory::CargoUnits + 1, period);
        records[TRACK][i] = {i, player->GetYearlyLedgerEntry(LedgerCategory::ConstructionSpending, period)};
        records[CARGO][i] = {i, passengers + freight};
        records[PASSENGERS][i] = {i, passengers};
        records[FREIGHT][i] = {i, freight};
        // A company bankrupt in the year still competes on track and cargo, but not on operating
        // ratio, cost or return on investment.
        if (player->WasBankruptInYear(year)) continue;
        records[RATIO][i] = {i, player->GetOperatingRatio(period)};
        records[COST][i] = {i, player->GetCostPerCargoMile(period)};
        records[ROI][i] = {i, player->GetReturnOnInvestment(period)};
    }

    struct Award
    {
        const char* name;
        int kind;
        int category;
        bool highIsBetter;
        int statistic;
    };
    // The statistic picks the row of records to rank, and the flag its direction. Cost per
    // car-mile is the one award where the lowest value wins.
    static const Award kAwards[] = {
        {"Track laid this year", 2, POINTS_MOST_TRACK, true, TRACK},
        {"Most cargo delivered", 10, POINTS_MOST_CARGO, true, CARGO},
        {"Most passengers carried", 11, POINTS_MOST_PASSENGERS, true, PASSENGERS},
        {"Most freight delivered", 12, POINTS_MOST_FREIGHT, true, FREIGHT},
        {"Best operating ratio", 9, POINTS_BEST_OPERATING_RATIO, true, RATIO},
        {"Lowest cost per car-mile", 13, POINTS_LOWEST_COST_PER_CAR_MILE, false, COST},
        {"Best ROI", 14, POINTS_BEST_ROI, true, ROI},
    };
    for (const Award& award : kAwards)
    {
        const int32_t places[3] = {m_pScenario->GetPoints(award.category, 0),
                                   m_pScenario->GetPoints(award.category, 1),
                                   m_pScenario->GetPoints(award.category, 2)};
        // The ranking reorders the row it is given, so a row no longer matches slot order
        // afterwards. Each award here has a row of its own.
        GiveYearlyAward(award.name, award.kind, places, award.highIsBetter, records[award.statistic]);
    }
}
