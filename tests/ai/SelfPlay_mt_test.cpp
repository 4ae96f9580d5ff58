// The computer opponents whole: a game on the default map with seven computer companies of the
// personalities 0 to 6, the local company played by a small script and the shortline company,
// from the new session to the exit, the opponents' thread paced. Every company lays track, runs
// trains and earns; the shortline company builds and answers offers; the storms of refused builds
// and unconfirmed moves stay small; the game ends once with every AI gone; and two runs with the
// same seeds are the same game to the byte, while another AI seed plays another. Under the thread
// sanitizer a few years run with the opponents' thread on its own.
#include "ai/AIMoveBuyShortline.h"
#include "ai/AIPlayer.h"
#include "ai/AIThread.h"
#include "ai/ShortlineAI.h"
#include "ai/WorldState.h"
#include "companies/Ledger.h"
#include "companies/Player.h"
#include "companies/PlayerArray.h"
#include "engine/ActionQueue.h"
#include "engine/Game.h"
#include "engine/GameOptions.h"
#include "engine/TickerList.h"
#include "lib/Logger.h"
#include "lib/MessageIds.h"
#include "tests/support/ActionRecorder.h"
#include "tests/support/DefaultGameTest.h"
#include "tests/support/HeadlessDriver.h"
#include "tests/support/LedgerValues.h"
#include "world/LocoTable.h"
#include "world/TrackSegment.h"
#include "world/TrackSegmentArray.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace
{

constexpr int kComputerCompanies = 7;
constexpr int kTicksPerYear = 1440;
constexpr int kTicksPerMonth = 120;
// The scenario's own end year; five years under the thread sanitizer.
#if defined(__SANITIZE_THREAD__)
constexpr int kEndYear = 1855;
#else
constexpr int kEndYear = 0;
#endif

// The storms' bounds, per company and game year, from measured games with a margin (see the
// closing figures the test prints).
constexpr int kMaxRefusedBuildsPerYear = 15;
constexpr int kMaxUnconfirmedPerYear = 3;
constexpr int kMaxStaleMovesPerYear = 2;
// The shortline script's longest stretch without a new state, seen at the monthly stops.
constexpr int kMaxShortlineQuietTicks = kTicksPerYear + kTicksPerMonth;

bool isStartingTrack(const CTrackSegment& s)
{
    return s.GetNote() == "Starting Track";
}

int64_t cargoRevenueThisYear(const CPlayer& p)
{
    int64_t sum = 0;
    for (int c = 0; c < 4; ++c)
        sum += p.GetYearlyLedger().GetValue(0, LedgerCategory::CargoRevenue + c);
    return sum;
}

// Counts, per company and game year, the AI's lines of refused builds and of moves the engine
// never confirmed; keeps every error line. Nothing else is kept: a whole game logs much.
class GameLog : public Logger
{
public:
    explicit GameLog(bool cutShort) : m_bCutShort(cutShort)
    {
        setCategoryCount(LOGCAT_COUNT);
        defineCategory(LOGCAT_AIDetail, g_LogCategoryNames[LOGCAT_AIDetail], LOG_WARNING);
    }
    void write(int level, const char* text) override
    {
        static const char kConfirm[] = "Engine Failed to confirm ";
        int player = -1;
        const int year = GetGame().GetYear();
        std::lock_guard hold(m_mutex);
        // The build's refusal comes as a detail line, behind its category's name.
        if (const char* at = std::strstr(text, kConfirm))
        {
            const char* rest = at + sizeof(kConfirm) - 1;
            if (std::sscanf(rest, "build for player %d", &player) == 1)
                ++refused[{player, year}];
            else if (const char* of = std::strstr(rest, " for player ");
                     of && std::sscanf(of, " for player %d", &player) == 1)
                ++unconfirmed[{player, year}];
        }
        if (level == LOG_ERROR && !expectedError(text)) errors.push_back(text);
    }

    // The error lines a long game may log: a new industry that finds no land near its city, and,
    // in a game cut short, a company whose scenario start falls after its end.
    bool expectedError(std::string_view text) const
    {
        return text.starts_with("CCity::PlaceNewResource failed to find a place") ||
               (m_bCutShort && text.starts_with("Scenario forced an out of control game start time"));
    }

    const bool m_bCutShort;
    std::mutex m_mutex;
    std::map<std::pair<int, int>, int> refused, unconfirmed;
    std::vector<std::string> errors;
};

class ScopedGameLog
{
public:
    explicit ScopedGameLog(GameLog& log)
    {
        m_saved[0] = theLogger;
        m_saved[1] = theCrashLogger;
        theLogger = theCrashLogger = &log;
    }
    ~ScopedGameLog()
    {
        theLogger = m_saved[0];
        theCrashLogger = m_saved[1];
    }

private:
    Logger* m_saved[2];
};

struct CompanySeen
{
    bool segmentCompleted = false; // a segment of its own, not a starting track, complete
    bool trainsRunning = false;    // such a segment with trains
    std::set<int> revenueYears;    // game years it earned cargo revenue in
    int leftYear = 0;              // the year it was first seen out of the game
    std::string leftFor;
};

// Written on the engine thread as each month's work begins, read once the game has stopped.
std::vector<std::vector<uint8_t>> s_monthly;

void takeMonthlySnapshot(const std::string& step)
{
    if (step != "ExpireEffects") return;
    std::vector<uint8_t> snapshot(kGameStateSnapshotSize);
    GetGame().CopyGameState(snapshot.data());
    s_monthly.push_back(std::move(snapshot));
}

struct PlayedGame
{
    RecordedRun played;
    std::vector<std::vector<uint8_t>> monthly;
    std::map<int, CompanySeen> companies;
    int local = -1, shortline = -1;
    int years = 0;
    std::vector<std::vector<int64_t>> ledgers;
    std::vector<std::string> tickers;
    // Per company and game year: submitted moves older than the confirmation time seen at a stop.
    std::map<std::pair<int, int>, int> stale;
    // Cash a computer company held committed beyond its shortline purchases still pending.
    std::vector<std::string> strayCommitted;
    int shortlineQuiet = 0;
    // The local company's own segments, and the most loans it held.
    std::set<int32_t> localSegments;
    int localLoans = 0;
    bool slotsEmpty = false, viewServes = true;
    std::map<std::pair<int, int>, int> refused, unconfirmed;
    std::vector<std::string> errors;
    std::vector<int> personalities;
};

class SelfPlay : public DefaultGameTest
{
protected:
    SelfPlay() : DefaultGameTest(kEndYear) {}

    // A positive tick gives the game up there, unfinished.
    static PlayedGame play(uint32_t aiSeed, HeadlessOpponents opponents = HeadlessOpponents::Paced,
                           int32_t giveUpAt = 0)
    {
        PlayedGame out;
        GameLog log(kEndYear != 0);
        HeadlessSettings settings = MonthlyPacedGame(kComputerCompanies);
        settings.aiSeed = aiSeed;
        settings.opponents = opponents;
        if (giveUpAt > 0)
            settings.giveUp = [giveUpAt] { return GetGame().m_iTicksExecuted.load() >= giveUpAt; };
        settings.deadline = std::chrono::seconds(1500);
        for (int p = 0; p < kComputerCompanies; ++p)
            settings.personalities.push_back(p);
        const bool probeAIs = opponents == HeadlessOpponents::Paced;
        // The shortline script's last change, as (state, next, last check, last search) and tick.
        std::vector<int32_t> shortlineLast;
        int32_t shortlineChanged = 0;
        std::vector<int> localSegments;

        settings.onLaunched = [&out]
        {
            CGame& game = GetGame();
            out.local = game.GetLocalPlayer();
            out.shortline = game.m_iShortlinePlayer;
            out.years = game.GetGameOptions().EndYear - game.GetGameOptions().StartYear;
            for (int id = 0; id < game.GetPlayerArray().GetCount(); ++id)
                if (const CPlayer* p = game.GetPlayerArray().GetPlayer(id); p && p->IsComputer())
                    out.personalities.push_back(p->GetPersonality());
            HeadlessDriver::RequestLocalTrack("Ann's First Line");
        };
        settings.onStop = [&](int32_t tick)
        {
            CGame& game = GetGame();
            const int year = game.GetYear();
            // The local company's script: a second line after a year, a loan in the second, and
            // trains for every finished line of its own that has none.
            if (tick == kTicksPerYear) HeadlessDriver::RequestLocalTrack("Ann's Second Line");
            if (tick == 2 * kTicksPerYear)
                if (CPlayer* local = game.GetPlayerArray().GetPlayer(out.local))
                {
                    int64_t limit = 0;
                    int32_t rate = 0;
                    local->GetLoanTerms(limit, rate, 0);
                    if (limit > 0) GetApp().GetRequestQueue().LoanAdd(limit / 2, rate, 10, -1, out.local);
                }
            CTrackSegmentArray& segments = game.GetTrackSegmentArray();
            for (int i = 0; i < segments.GetCount(); ++i)
            {
                const CTrackSegment* s = segments.GetSegment(i);
                if (!s || !s->IsLive() || isStartingTrack(*s)) continue;
                const int owner = s->GetOwner();
                CompanySeen& seen = out.companies[owner];
                if (owner == out.local) out.localSegments.insert(s->GetId());
                if (!s->IsComplete()) continue;
                seen.segmentCompleted = true;
                if (s->HasTrains(0) || s->HasTrains(1))
                    seen.trainsRunning = true;
                else if (owner == out.local && tick % kTicksPerYear == kTicksPerMonth)
                    for (int cargoClass = 0; cargoClass < 2; ++cargoClass)
                        if (const LocoType* best = game.FindBestLoco(cargoClass))
                            GetApp().GetRequestQueue().AssignTrains(s->GetId(), best->m_iIndex, 1,
                                                                    (uint16_t)cargoClass, owner, 1);
            }
            if (CPlayer* local = game.GetPlayerArray().GetPlayer(out.local))
                out.localLoans = std::max(out.localLoans, local->GetLoanCount());
            for (int id = 0; id < game.GetPlayerArray().GetCount(); ++id)
            {
                const CPlayer* p = game.GetPlayerArray().GetPlayer(id);
                if (!p) continue;
                CompanySeen& seen = out.companies[id];
                if (p->IsOutOfGame() && seen.leftYear == 0)
                {
                    seen.leftYear = year;
                    seen.leftFor = p->IsInBankruptcy() ? "a fatal bankruptcy" : "its last segment lost";
                }
                // The December stop reads the year nearly whole.
                if (!p->IsOutOfGame() && cargoRevenueThisYear(*p) > 0) seen.revenueYears.insert(year);
            }
            if (!probeAIs) return;
            for (int id = 0; id < game.GetPlayerArray().GetCount(); ++id)
            {
                CAIPlayer* ai = GetPlayerAI(id);
                if (!ai) continue;
                if (id == out.shortline)
                {
                    if (auto* sl = dynamic_cast<CShortlineAI*>(ai); sl && sl->GetScript())
                    {
                        CShortlineAIScript& script = *sl->GetScript();
                        std::vector<int32_t> now = {script.GetState(), script.GetNextState(),
                                                    script.m_tLastCheck, script.m_tLastSearch,
                                                    script.m_iCursor};
                        if (now != shortlineLast)
                        {
                            shortlineLast = now;
                            shortlineChanged = tick;
                        }
                        out.shortlineQuiet = std::max(out.shortlineQuiet, tick - shortlineChanged);
                    }
                    continue;
                }
                if (ai->m_pCurrentMove && gAIGameTime.Get() - ai->m_tMoveSubmitted > kMoveConfirmTimeout)
                    ++out.stale[{id, year}];
                // Committed cash belongs to the shortline purchases still awaiting their answer: sent, or
                // taken by the engine and waiting for the shortline company's decision.
                int64_t pending = 0;
                for (LinkedListNode* n = ai->m_AllMoves.getHead(); n; n = n->next)
                    if (auto* buy = dynamic_cast<CAIMoveBuyShortline*>(static_cast<CAIMove*>(n->object));
                        buy && (buy->GetState() == MOVE_WAITING || buy->GetState() == MOVE_RUNNING))
                        pending += buy->m_iCommitted;
                if (ai->m_iCommittedCash > pending)
                    out.strayCommitted.push_back(p(id) + " holds " + std::to_string(ai->m_iCommittedCash) +
                                                 " committed for " + std::to_string(pending) +
                                                 " pending at tick " + std::to_string(tick));
            }
        };
        settings.onAftermath = [&out]
        {
            CGame& game = GetGame();
            for (int id = 0; id < game.GetPlayerArray().GetCount(); ++id)
                if (CPlayer* p = game.GetPlayerArray().GetPlayer(id))
                {
                    out.ledgers.push_back(LedgerValues(p->GetMonthlyLedger()));
                    out.ledgers.push_back(LedgerValues(p->GetYearlyLedger()));
                }
            for (int i = 0; i < GetTickerList().GetCount(); ++i)
                if (const CTickerMessage* m = GetTickerList().GetMessage(i))
                    out.tickers.push_back(std::to_string(m->GetTime()) + " " + m->GetText());
        };

        s_monthly.clear();
        GetGame().SetClockStepObserver(takeMonthlySnapshot);
        {
            ScopedGameLog installed(log);
            out.played = PlayRecorded(settings);
        }
        GetGame().SetClockStepObserver(nullptr);
        out.monthly = std::move(s_monthly);
        out.slotsEmpty =
            std::all_of(std::begin(gAIPlayers.Get().m_apPlayers), std::end(gAIPlayers.Get().m_apPlayers),
                        [](CAIPlayer* ai) { return !ai; });
        out.viewServes = GetWorldState().m_iInitialised != 0;
        // A game given up never told the opponents' view that it ended; the tests after it start
        // from none.
        if (giveUpAt > 0)
        {
            GetWorldState().Clear();
            GetWorldState().m_iInitialised = 0;
        }
        out.refused = log.refused;
        out.unconfirmed = log.unconfirmed;
        out.errors = log.errors;
        GetGame().ResetTickCounters();
        DefaultGameTest::ClearQueues();
        return out;
    }

    static std::string p(int id)
    {
        const CPlayer* company = GetGame().GetPlayerArray().GetPlayer(id);
        return "company " + std::to_string(id) + (company ? " (" + company->GetName() + ")" : std::string());
    }
};

int countRequests(const std::vector<RecordedAction>& requests, int id, int player = -2)
{
    return (int)std::count_if(requests.begin(), requests.end(),
                              [&](const RecordedAction& r)
                              { return r.id == id && (player == -2 || r.player == player); });
}

int maxOf(const std::map<std::pair<int, int>, int>& counts)
{
    int most = 0;
    for (const auto& [key, n] : counts)
        most = std::max(most, n);
    return most;
}

// What every game shows, its opponents' thread paced or on its own: it ran through the engine's
// states to its end year, its AIs ended once and went, nothing logged an error it should not, and
// no company's refusals or unconfirmed moves piled up.
void expectGameEnded(const PlayedGame& game)
{
    ASSERT_TRUE(game.played.run.finished) << "the game did not reach its exit";
    EXPECT_EQ(game.played.run.engineStates,
              (std::vector<int>{ENGINE_NO_SESSION, ENGINE_SESSION_SET_UP, ENGINE_SIM_INITIALISED,
                                ENGINE_RUNNING, ENGINE_AFTERMATH, ENGINE_SHUTTING_DOWN, ENGINE_NO_SESSION}));
    EXPECT_EQ(game.played.run.ticksAtAftermath, game.years * kTicksPerYear);
    EXPECT_EQ(game.personalities, (std::vector<int>{0, 1, 2, 3, 4, 5, 6}));
    EXPECT_EQ(game.companies.size(), (size_t)(kComputerCompanies + 2));

    EXPECT_EQ(countRequests(game.played.requests, COMMAND_AI_ENDED), 1);
    EXPECT_TRUE(game.slotsEmpty) << "an AI outlived its game";
    EXPECT_FALSE(game.viewServes) << "the opponents' view still serves a game";
    EXPECT_TRUE(game.errors.empty()) << game.errors.size()
                                     << " error lines, the first: " << game.errors.front();

    std::printf("self-play storms, most per company and year: refused builds %d, unconfirmed moves %d, stale "
                "moves %d; the shortline's longest quiet %d ticks\n",
                maxOf(game.refused), maxOf(game.unconfirmed), maxOf(game.stale), game.shortlineQuiet);
    EXPECT_LE(maxOf(game.refused), kMaxRefusedBuildsPerYear);
    EXPECT_LE(maxOf(game.unconfirmed), kMaxUnconfirmedPerYear);
}

#if !defined(__SANITIZE_THREAD__)
// What the whole paced game shows besides: every company built, ran trains and earned, and earned
// in its last year unless it left; the shortline company built and decided offers and its script
// never stood still a year; no move waited unanswered and no cash stayed committed for nothing.
void expectEveryCompanyPlayed(const PlayedGame& game)
{
    for (const auto& [id, seen] : game.companies)
    {
        if (id == game.shortline) continue;
        SCOPED_TRACE("company " + std::to_string(id));
        EXPECT_TRUE(seen.segmentCompleted) << "never completed a segment of its own";
        EXPECT_TRUE(seen.trainsRunning) << "never ran trains on one";
        EXPECT_FALSE(seen.revenueYears.empty()) << "never earned cargo revenue";
        if (seen.leftYear != 0)
            std::printf("company %d left the game in %d: %s\n", id, seen.leftYear, seen.leftFor.c_str());
        else
            EXPECT_EQ(seen.revenueYears.count(1850 + game.years - 1), 1u)
                << "earned nothing in its last year";
    }
    // The local company's script ran: two lines of its own and a loan.
    EXPECT_GE(game.localSegments.size(), 2u);
    EXPECT_GT(game.localLoans, 0);
    ASSERT_TRUE(game.companies.count(game.shortline)) << "no shortline company";
    EXPECT_TRUE(game.companies.at(game.shortline).segmentCompleted) << "the shortline company laid no track";
    EXPECT_GT(countRequests(game.played.requests, COMMAND_ACQUIRE_SEGMENT_RESPONSE, game.shortline), 0)
        << "the shortline company decided no offer";
    EXPECT_LE(maxOf(game.stale), kMaxStaleMovesPerYear);
    EXPECT_LE(game.shortlineQuiet, kMaxShortlineQuietTicks);
    EXPECT_TRUE(game.strayCommitted.empty()) << game.strayCommitted.front();
}

TEST_F(SelfPlay, SevenComputerCompaniesPlayTheDefaultGameToItsEndTheSameTwice)
{
    const PlayedGame first = play(11);
    expectGameEnded(first);
    expectEveryCompanyPlayed(first);

    const PlayedGame second = play(11);
    EXPECT_EQ(FirstActionDifference(first.played.requests, second.played.requests), "");
    EXPECT_TRUE(first.played.requests == second.played.requests);
    EXPECT_TRUE(first.monthly == second.monthly);
    EXPECT_EQ(first.monthly.size(), (size_t)(12 * first.years));
    EXPECT_TRUE(first.ledgers == second.ledgers);
    EXPECT_TRUE(first.played.run.history == second.played.run.history);
    EXPECT_FALSE(first.played.run.history.empty());
    EXPECT_EQ(first.tickers, second.tickers);

    // Another AI seed plays another game from its first years on.
    constexpr int32_t kCompared = 2 * kTicksPerYear;
    const PlayedGame other = play(12, HeadlessOpponents::Paced, kCompared);
    auto before = [](const std::vector<RecordedAction>& requests)
    {
        std::vector<RecordedAction> out;
        for (const RecordedAction& r : requests)
            if (r.tick < kCompared) out.push_back(r);
        return out;
    };
    EXPECT_FALSE(before(first.played.requests) == before(other.played.requests))
        << "another AI seed played the same game";
}
#else
TEST_F(SelfPlay, SevenComputerCompaniesPlayAFewYearsWithTheirThreadOnItsOwn)
{
    expectGameEnded(play(11, HeadlessOpponents::Threaded));
}
#endif

} // namespace
