// A whole single-player game without screens: the headless driver answers for the user interface
// and the computer opponents while the real engine thread plays the default scenario on the
// default map with six companies, from the new session to the exit. The engine passes through its
// states in order, the clock runs the scenario's years to the day, the scenario's starting tracks
// are there when play begins, a segment the local company asks for carries cargo, and the same
// seeds give the same books and the same news a second time. Every company that delivered cargo was
// paid for it in cash, and every company's cash moved, to the dollar and at every booking and month,
// by what it booked as coming in and going out. Every company has its slot's headquarters, every
// computer company with track has a railroad name, and the
// scenario's awards judge the local company's line.
#include "tests/support/HeadlessDriver.h"

#include "app/shell/VaspApp.h"
#include "companies/Ledger.h"
#include "companies/Player.h"
#include "companies/PlayerArray.h"
#include "companies/Scenario.h"
#include "companies/ScenarioPlayerDescription.h"
#include "companies/ScenarioStartingTrack.h"
#include "engine/EngineOptions.h"
#include "engine/EngineThread.h"
#include "engine/Game.h"
#include "engine/GameOptions.h"
#include "engine/SessionCommands.h"
#include "engine/TickerList.h"
#include "lib/PacketQueue.h"
#include "lib/VaspIniFile.h"
#include "net/NetworkIFace.h"
#include "tests/support/CaptureLogger.h"
#include "tests/support/DefaultGameTest.h"
#include "tests/support/LedgerValues.h"
#include "tests/support/TempDir.h"
#include "world/City.h"
#include "world/TrackSegment.h"
#include "world/TrackSegmentArray.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace
{

namespace fs = std::filesystem;

constexpr int kTicksPerYear = 1440;
constexpr int kTicksPerMonth = 120;
// The year the game ends in: 0 plays the scenario's whole game; a year cuts it short there (a few
// years under the thread sanitizer).
constexpr int kGameEndYear = kWholeGameEndYear;

int64_t sumOf(const CLedger& ledger, int category)
{
    int64_t sum = 0;
    for (int period = 0; period < ledger.GetPeriodCount(); ++period)
        sum += ledger.GetValue(-period, category);
    return sum;
}

// A company's cargo revenue as the ledgers hold it: earned at delivery against what the weekly work
// has paid, and what is still pending.
struct Books
{
    int id = -1;
    int64_t pending = 0;
    int64_t delivered = 0, paid = 0;
};

Books booksOf(const CPlayer& p)
{
    const CLedger& ledger = p.GetYearlyLedger();
    Books b;
    b.id = p.GetPlayerId();
    b.pending = p.GetPendingRevenue();
    for (int c = 0; c < 4; ++c)
        b.delivered += sumOf(ledger, LedgerCategory::CargoRevenue + c);
    b.paid = sumOf(ledger, LedgerCategory::CargoRevenuePaid);
    return b;
}

// Every company's books to the dollar. Each booking a company makes is logged with its name, its
// kind and the whole amount (the Expense and Income lines); nothing else moves the company's cash
// and pending cargo revenue together but a bankruptcy, which clears negative cash (all cash where
// bankruptcy ends a company), and leaving the game, after which it holds no cash and no loans. The
// ledgers keep hundreds of dollars, each booking rounded, so they cannot show the books to the
// dollar; the log lines carry every amount whole. The audit compares each company's cash and
// pending revenue with what its bookings add up to as each booking comes (on the engine thread,
// before the booking changes anything) and at every month's start.
class BooksAudit : public Logger
{
public:
    // Lines other than the bookings go on to the test's own logger.
    explicit BooksAudit(CaptureLogger& rest) : m_rest(rest)
    {
        setCategoryCount(LOGCAT_COUNT);
        for (int category :
             {LOGCAT_Expense, LOGCAT_Income, LOGCAT_FillBonus, LOGCAT_Transcon, LOGCAT_TransconDetail})
            defineCategory(category, g_LogCategoryNames[category], LOG_INFO);
        m_expense = std::string(g_LogCategoryNames[LOGCAT_Expense]) + ": ";
        m_income = std::string(g_LogCategoryNames[LOGCAT_Income]) + ": ";
    }

    // With the simulation lock held: what each company holds now is where its books start.
    void Start()
    {
        std::vector<Company> companies;
        CPlayerArray& players = GetGame().GetPlayerArray();
        for (int id = 0; id < players.GetCount(); ++id)
            if (const CPlayer* p = players.GetPlayer(id))
                companies.push_back(
                    {id, p->GetName(), p->GetCash() + p->GetPendingRevenue(), p->IsShortline()});
        platform::CriticalSectionLock hold(getLock());
        for (const Company& c : companies)
        {
            if (m_byName.count(c.name)) fail("two companies are named " + c.name);
            m_byName[c.name] = (int)m_companies.size();
            m_companies.push_back(c);
        }
    }

    // At a month's start, with the engine waiting: every company is where its books say.
    void CheckMonth(int32_t tick)
    {
        struct Seen
        {
            int64_t cash, pending;
            int loans;
            bool out;
        };
        std::vector<Seen> seen;
        {
            platform::CriticalSectionLock hold(getLock());
            seen.resize(m_companies.size());
        }
        for (size_t k = 0; k < seen.size(); ++k)
        {
            CPlayer* p = GetGame().GetPlayerArray().GetPlayer(idAt(k));
            if (p) seen[k] = {p->GetCash(), p->GetPendingRevenue(), p->GetLoanCount(), p->IsOutOfGame()};
        }
        platform::CriticalSectionLock hold(getLock());
        ++m_months;
        for (size_t k = 0; k < seen.size(); ++k)
        {
            Company& c = m_companies[k];
            const std::string at = "at the month's start, tick " + std::to_string(tick);
            if (seen[k].out && seen[k].loans != 0) fail(c.name + " out of the game has loans " + at);
            compare(c, seen[k].cash, seen[k].pending, seen[k].out, at);
        }
    }

    // The event log names the company that enters bankruptcy.
    void NoteEvent(const char* text)
    {
        static const char kEnters[] = " Enters Bankruptcy";
        const size_t length = std::strlen(text), suffix = sizeof(kEnters) - 1;
        if (length <= suffix || std::strcmp(text + length - suffix, kEnters) != 0) return;
        platform::CriticalSectionLock hold(getLock());
        const auto it = m_byName.find(std::string(text, length - suffix));
        m_entering = it == m_byName.end() ? -1 : it->second;
    }

    void write(int level, const char* text) override
    {
        const bool expense = std::strncmp(text, m_expense.c_str(), m_expense.size()) == 0;
        const bool income = !expense && std::strncmp(text, m_income.c_str(), m_income.size()) == 0;
        // Construction and upkeep lines share the categories: only the bookings count.
        if (expense || income)
        {
            booking(text + (expense ? m_expense.size() : m_income.size()), expense);
            return;
        }
        // The bankruptcy's ticker line comes just before negative cash is cleared.
        if (std::strncmp(text, "EnterBankrputcy ticker = ", 25) == 0 && m_entering >= 0)
        {
            Company& c = m_companies[(size_t)m_entering];
            m_entering = -1;
            ++m_bankruptcies;
            if (const CPlayer* p = GetGame().GetPlayerArray().GetPlayer(c.id))
            {
                compare(c, p->GetCash(), p->GetPendingRevenue(), false, "when it entered bankruptcy");
                if (p->GetCash() < 0 || GetGame().IsBankruptcyFatal()) c.books -= p->GetCash();
            }
        }
        m_rest.write(level, text);
    }

    std::vector<std::string> Failures()
    {
        platform::CriticalSectionLock hold(getLock());
        return m_failures;
    }
    int Bookings() const { return m_bookings; }
    int Months() const { return m_months; }
    // The cargo payments the company was booked since the books started.
    int64_t CargoIncome(int id)
    {
        platform::CriticalSectionLock hold(getLock());
        for (const Company& c : m_companies)
            if (c.id == id) return c.cargoIncome;
        return 0;
    }
    int Bankruptcies() const { return m_bankruptcies; }

private:
    struct Company
    {
        int id;
        std::string name;
        int64_t books; // cash and pending revenue as the bookings have moved them
        bool shortline;
        bool out = false;
        int64_t cargoIncome = 0; // every payment for cargo, its own deliveries and its shares
    };

    int idAt(size_t k)
    {
        platform::CriticalSectionLock hold(getLock());
        return m_companies[k].id;
    }
    void fail(const std::string& what)
    {
        if (m_failures.size() < 20) m_failures.push_back(what);
    }
    static constexpr std::string_view kCargoIncome = " income (DeliverCargo)";
    // "<name> expense (<kind>): <amount> (is[ not] committed)" or "<name> income (<kind>): <amount>".
    void booking(const char* line, bool expense)
    {
        const std::string text = line;
        const size_t mark = text.rfind(expense ? " expense (" : " income (");
        const size_t close = text.find("): ", mark == std::string::npos ? 0 : mark);
        if (mark == std::string::npos || close == std::string::npos) return;
        long long amount = 0;
        if (std::sscanf(text.c_str() + close + 3, "%lld", &amount) != 1)
        {
            fail("a booking without its amount: " + text);
            return;
        }
        const auto it = m_byName.find(text.substr(0, mark));
        if (it == m_byName.end()) return; // before the books start
        Company& c = m_companies[(size_t)it->second];
        if (c.shortline) return; // keeps no books: its cash never moves
        ++m_bookings;
        const CPlayer* p = GetGame().GetPlayerArray().GetPlayer(c.id);
        if (!p) return;
        if (p->IsOutOfGame())
        {
            fail(c.name + " out of the game booked " + text);
            return;
        }
        compare(c, p->GetCash(), p->GetPendingRevenue(), false, "before " + text);
        c.books += expense ? -(int64_t)amount : (int64_t)amount;
        if (!expense && text.compare(mark, kCargoIncome.size(), kCargoIncome) == 0) c.cargoIncome += amount;
    }
    void compare(Company& c, int64_t cash, int64_t pending, bool out, const std::string& at)
    {
        if (out)
        {
            // Once out of the game the company holds nothing.
            if (cash != 0) fail(c.name + " out of the game holds " + std::to_string(cash) + " " + at);
            c.out = true;
            return;
        }
        if (cash + pending != c.books)
            fail(c.name + " holds " + std::to_string(cash) + " and " + std::to_string(pending) +
                 " pending, its bookings say " + std::to_string(c.books) + ", " + at);
        // Compared once, a difference is not reported again at every later booking.
        c.books = cash + pending;
    }

    CaptureLogger& m_rest;
    std::string m_expense, m_income;
    std::vector<Company> m_companies;
    std::map<std::string, int> m_byName;
    int m_entering = -1;
    std::vector<std::string> m_failures;
    int m_bookings = 0, m_months = 0, m_bankruptcies = 0;
};

// The event log as the game writes it, with its lines shown to the audit first.
class AuditedEventLog : public EventLogger
{
public:
    AuditedEventLog(const std::string& path, BooksAudit& audit) : EventLogger(path.c_str()), m_audit(audit) {}
    void write(int level, const char* text) override
    {
        m_audit.NoteEvent(text);
        EventLogger::write(level, text);
    }

private:
    BooksAudit& m_audit;
};

// Installs the audit as the main logger and its event log for one game; puts the old ones back.
class ScopedBooksAudit
{
public:
    ScopedBooksAudit(BooksAudit& audit, const std::string& eventLog) : m_events(eventLog, audit)
    {
        m_savedMain = theLogger;
        m_savedEvents = theEventLogger;
        theLogger = &audit;
        theEventLogger = &m_events;
    }
    ~ScopedBooksAudit()
    {
        theLogger = m_savedMain;
        theEventLogger = m_savedEvents;
    }
    ScopedBooksAudit(const ScopedBooksAudit&) = delete;
    ScopedBooksAudit& operator=(const ScopedBooksAudit&) = delete;

private:
    AuditedEventLog m_events;
    Logger* m_savedMain;
    EventLogger* m_savedEvents;
};

// The segment of the owner between the two cities, either way round.
const CTrackSegment* segmentBetween(int owner, int a, int b)
{
    const CTrackSegmentArray& segments = GetGame().GetTrackSegmentArray();
    for (int i = 0; i < segments.GetCount(); ++i)
    {
        const CTrackSegment* s = segments.GetSegment(i);
        if (!s || s->GetOwner() != owner) continue;
        if ((s->GetEndCity(0) == a && s->GetEndCity(1) == b) ||
            (s->GetEndCity(0) == b && s->GetEndCity(1) == a))
            return s;
    }
    return nullptr;
}

struct PlayedGame
{
    HeadlessResult run;
    int years = 0;
    int startingTracks = 0;           // the scenario's, for the companies in play
    std::vector<std::string> missing; // those not built at the launch
    int localTo = -1, localHQ = -1, local = -1;
    bool localSegmentFound = false;
    int64_t localMoved = 0;
    std::vector<std::vector<int64_t>> monthly, yearly;
    std::vector<int64_t> cash;
    std::vector<Books> atLaunch, atEnd; // the companies other than the shortline company
    std::vector<std::string> tickers;
    std::vector<int> headquarters; // the companies other than the shortline company
    std::string localHQName, localToName;
    int awardResults = -1;
    int computerLines = 0;                 // computer companies that own track at the end
    std::vector<std::string> unnamedLines; // of those, the ones without a railroad name
};

class HeadlessGame : public DefaultGameTest
{
protected:
    HeadlessGame() : DefaultGameTest(kGameEndYear) {}
    void play(PlayedGame& out, BooksAudit& audit);
};

void HeadlessGame::play(PlayedGame& out, BooksAudit& audit)
{
    HeadlessSettings settings;
    settings.playerName = "Ann";
    settings.companies = 6;
    settings.engineSeed = 1850;
    settings.cargoSeed = 4242;
    settings.uiSeed = 77;
    settings.aiSeed = 99;
    settings.ticksPerPulse = 10;
    settings.pulseInterval = std::chrono::microseconds(100);
    settings.deadline = std::chrono::seconds(900);

    // The clock stands still at every month's start for the audit of the books.
    settings.stopEvery = kTicksPerMonth;
    settings.onStop = [&audit](int32_t tick) { audit.CheckMonth(tick); };

    settings.onLaunched = [&out, &audit]
    {
        audit.Start();
        CGame& game = GetGame();
        const CGameOptions& options = game.GetGameOptions();
        out.years = options.EndYear - options.StartYear;
        // Every company's starting tracks, and the shortline company's, stand when play begins.
        auto check = [&out, &game](int owner, const ArrayList& list)
        {
            for (int i = 0; i < list.getUsedSize(); ++i)
            {
                const auto* track = static_cast<const CScenarioStartingTrack*>(list.getUnlocked(i));
                if (!track) continue;
                ++out.startingTracks;
                const int a = game.GetCityIdByName(track->GetFromCity().c_str());
                const int b = game.GetCityIdByName(track->GetToCity().c_str());
                const CTrackSegment* s = segmentBetween(owner, a, b);
                if (!s || s->GetNote() != "Starting Track")
                    out.missing.push_back(std::to_string(owner) + ": " + track->GetFromCity() + "-" +
                                          track->GetToCity());
            }
        };
        CScenario& scenario = *game.GetScenario();
        for (int id = 0; id < game.GetPlayerArray().GetCount(); ++id)
            if (id != game.m_iShortlinePlayer)
                check(id, scenario.GetPlayerDescription(id).GetStartingTracks());
        if (game.m_iShortlinePlayer >= 0)
            check(game.m_iShortlinePlayer, scenario.GetShortlineStartingTracks());

        for (int id = 0; id < game.GetPlayerArray().GetCount(); ++id)
            if (const CPlayer* p = game.GetPlayerArray().GetPlayer(id); p && !p->IsShortline())
                out.atLaunch.push_back(booksOf(*p));

        out.local = game.GetLocalPlayer();
        if (const CPlayer* local = game.GetPlayerArray().GetPlayer(out.local))
            out.localHQ = local->GetHQCity();
        out.localTo = HeadlessDriver::RequestLocalTrack("Ann's First Line");
        for (int id = 0; id < game.GetPlayerArray().GetCount(); ++id)
            if (const CPlayer* p = game.GetPlayerArray().GetPlayer(id); p && !p->IsShortline())
                out.headquarters.push_back(p->GetHQCity());
        if (const CCity* hq = game.GetCity(out.localHQ)) out.localHQName = hq->GetName();
        if (const CCity* to = game.GetCity(out.localTo)) out.localToName = to->GetName();
    };
    settings.onAftermath = [&out, &audit]
    {
        CGame& game = GetGame();
        // The game ends at a month's start, where the clock stops no more.
        audit.CheckMonth((int32_t)game.m_iTicksExecuted.load());
        if (const CTrackSegment* s = segmentBetween(out.local, out.localHQ, out.localTo))
        {
            out.localSegmentFound = true;
            for (int c = 0; c < 2; ++c)
                for (int e = 0; e < 2; ++e)
                    out.localMoved += sumOf(s->m_cargoLedger, SegmentCargoCategory::UnitsMoved + c + 2 * e);
        }
        CPlayerArray& players = game.GetPlayerArray();
        for (int id = 0; id < players.GetCount(); ++id)
        {
            CPlayer* p = players.GetPlayer(id);
            if (!p) continue;
            out.monthly.push_back(LedgerValues(p->GetMonthlyLedger()));
            out.yearly.push_back(LedgerValues(p->GetYearlyLedger()));
            out.cash.push_back(p->GetCash());
            if (!p->IsShortline()) out.atEnd.push_back(booksOf(*p));
            if (p->IsComputer() && p->GetSegmentCount() > 0)
            {
                ++out.computerLines;
                if (p->GetRailroadName().empty()) out.unnamedLines.push_back(p->GetName());
            }
        }
        out.awardResults = game.GetAwardResultCount();
        for (int i = 0; i < GetTickerList().GetCount(); ++i)
            if (const CTickerMessage* m = GetTickerList().GetMessage(i))
                out.tickers.push_back(std::to_string(m->GetTime()) + " " + m->GetText());
    };

    HeadlessDriver driver(GetApp());
    {
        ScopedBooksAudit installed(audit, dir.file("events.txt"));
        ScopedForbiddenProjects cheaper(kRegionalProjects);
        out.run = driver.Run(settings);
    }
    GetGame().ResetTickCounters();
    DefaultGameTest::ClearQueues();
}

TEST_F(HeadlessGame, TheDefaultScenarioPlaysToItsEndAndTheSameSeedsPlayItAgain)
{
    ScopedCaptureLogger log;
    // The lines that are not bookings, the awards' judging among them, reach the test's logger.
    BooksAudit audit(*log);
    PlayedGame first;
    play(first, audit);
    ASSERT_TRUE(first.run.finished) << "the game did not reach its exit";
    EXPECT_EQ(first.run.engineStates,
              (std::vector<int>{ENGINE_NO_SESSION, ENGINE_SESSION_SET_UP, ENGINE_SIM_INITIALISED,
                                ENGINE_RUNNING, ENGINE_AFTERMATH, ENGINE_SHUTTING_DOWN, ENGINE_NO_SESSION}));
    ASSERT_GT(first.years, 0);
    EXPECT_EQ(first.run.ticksAtAftermath, first.years * kTicksPerYear);
    EXPECT_GE(first.startingTracks, 2);
    EXPECT_TRUE(first.missing.empty()) << first.missing.front();
    ASSERT_GE(first.localTo, 0) << "no neighbour of the headquarters to build to";
    ASSERT_TRUE(first.localSegmentFound) << "the local company's segment was not built";
    EXPECT_GT(first.localMoved, 0);
    EXPECT_EQ(first.cash.size(), 7u); // six companies and the shortline company
    EXPECT_FALSE(first.tickers.empty());
    EXPECT_EQ(GetGame().GetEngineState(), ENGINE_NO_SESSION);

    // Every company that delivered cargo was paid for it in cash, week by week. The ledgers keep
    // hundreds of dollars, each booking rounded, so the revenue booked at delivery and the payouts
    // agree to a fraction of the money. A company's share of cargo handed over between lines (onto
    // or off the shortlines) is paid too, but is no delivery of its own: the payouts reach the
    // deliveries booked and are every cargo payment the company's log lines show.
    ASSERT_EQ(first.atEnd.size(), first.atLaunch.size());
    int earners = 0;
    for (size_t k = 0; k < first.atEnd.size(); ++k)
    {
        const Books& b = first.atEnd[k];
        if (b.delivered <= 0) continue;
        ++earners;
        EXPECT_GE((double)(b.paid + b.pending), (double)b.delivered - (1000.0 + b.delivered / 500.0))
            << "company " << k;
        // Beyond its own deliveries a company is paid only its shares of cargo it handed over. Each
        // week's payout is booked to the nearest hundred, half a hundred at most off.
        const int64_t income = audit.CargoIncome(b.id);
        const double rounding = 50.0 * (first.years * 52 + 1);
        EXPECT_LE((double)(b.paid + b.pending), (double)income + rounding) << "company " << k;
        EXPECT_GE((double)(b.paid + b.pending), (double)income - rounding) << "company " << k;
        EXPECT_GT(b.paid, 0) << "company " << k;
    }
    EXPECT_GE(earners, 1);

    // Every company's cash, bankrupt or not, moved to the dollar by its bookings, before each booking
    // and at every month's start; a company out of the game held nothing.
    const std::vector<std::string> failures = audit.Failures();
    EXPECT_TRUE(failures.empty()) << failures.size() << " failures, the first: " << failures.front();
    EXPECT_GT(audit.Bookings(), 1000);
    EXPECT_EQ(audit.Months(), first.years * 12);
    RecordProperty("bookings", audit.Bookings());
    RecordProperty("bankruptcies", audit.Bankruptcies());

    // Every computer company with track has a railroad name: its starting tracks settled it.
    EXPECT_GE(first.computerLines, 1);
    EXPECT_TRUE(first.unnamedLines.empty()) << first.unnamedLines.front();

    // Each company took its scenario slot's headquarters.
    EXPECT_FALSE(log->contains("failed to find a HQ"));
    std::vector<int> hqs = first.headquarters;
    std::sort(hqs.begin(), hqs.end());
    EXPECT_EQ(std::adjacent_find(hqs.begin(), hqs.end()), hqs.end()) << "two companies share a headquarters";

    // The scenario's awards judged the local company's first line from its New England headquarters:
    // both its cities count as served, and two cities are far from the 60 percent that wins.
    EXPECT_TRUE(log->contains("FillBonus: " + first.localHQName + " is occupied")) << first.localHQName;
    EXPECT_TRUE(log->contains("FillBonus: " + first.localToName + " is occupied")) << first.localToName;
    EXPECT_GE(log->count(" is empty"), 10);
    EXPECT_EQ(first.awardResults, 0);

    PlayedGame again;
    BooksAudit againAudit(*log);
    play(again, againAudit);
    EXPECT_TRUE(againAudit.Failures().empty());
    EXPECT_EQ(againAudit.Bookings(), audit.Bookings());
    ASSERT_TRUE(again.run.finished);
    EXPECT_EQ(again.run.ticksAtAftermath, first.run.ticksAtAftermath);
    EXPECT_EQ(again.localMoved, first.localMoved);
    ASSERT_EQ(again.cash.size(), first.cash.size());
    for (size_t k = 0; k < first.cash.size(); ++k)
    {
        EXPECT_EQ(again.monthly[k], first.monthly[k]) << "company " << k;
        EXPECT_EQ(again.yearly[k], first.yearly[k]) << "company " << k;
        EXPECT_EQ(again.cash[k], first.cash[k]) << "company " << k;
    }
    EXPECT_EQ(again.tickers, first.tickers);
}

} // namespace
