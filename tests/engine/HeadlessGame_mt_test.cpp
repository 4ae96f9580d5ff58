// A whole single-player game without screens: the headless driver answers for the user interface
// and the computer opponents while the real engine thread plays the default scenario on the
// default map with six companies, from the new session to the exit. The engine passes through its
// states in order, the clock runs the scenario's years to the day, the scenario's starting tracks
// are there when play begins, a segment the local company asks for carries cargo, and the same
// seeds give the same books and the same news a second time. Every company that delivered cargo was
// paid for it in cash, and its cash moved by what its books say came in and went out. Every company
// has its slot's headquarters, every computer company with track has a railroad name, and the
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
#include "tests/support/TempDir.h"
#include "world/City.h"
#include "world/TrackSegment.h"
#include "world/TrackSegmentArray.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;

constexpr int kTicksPerYear = 1440;

std::vector<int64_t> valuesOf(const CLedger& ledger)
{
    std::vector<int64_t> out;
    for (int period = 0; period < ledger.GetPeriodCount(); ++period)
        for (int category = 0; category < ledger.GetCategoryCount(); ++category)
            out.push_back(ledger.GetValueOrMissing(-period, category));
    return out;
}

int64_t sumOf(const CLedger& ledger, int category)
{
    int64_t sum = 0;
    for (int period = 0; period < ledger.GetPeriodCount(); ++period)
        sum += ledger.GetValue(-period, category);
    return sum;
}

// A company's books as the ledgers hold them: what came in and went out of its cash, and the cargo
// revenue earned at delivery against what the weekly work has paid.
struct Books
{
    int64_t cash = 0, pending = 0;
    int64_t income = 0, expense = 0;
    int64_t delivered = 0, paid = 0;
    bool bankrupt = false;
};

Books booksOf(const CPlayer& p)
{
    const CLedger& ledger = p.GetYearlyLedger();
    Books b;
    b.cash = p.GetCash();
    b.pending = p.GetPendingRevenue();
    for (int category = 0; category <= 12; ++category)
        b.expense += sumOf(ledger, category);
    b.expense += sumOf(ledger, 54); // manager upkeep
    for (int category = LedgerCategory::CargoRevenuePaid; category <= 21; ++category)
        b.income += sumOf(ledger, category);
    for (int c = 0; c < 4; ++c)
        b.delivered += sumOf(ledger, LedgerCategory::CargoRevenue + c);
    b.paid = sumOf(ledger, LedgerCategory::CargoRevenuePaid);
    b.bankrupt = sumOf(ledger, LedgerCategory::Bankruptcies) != 0;
    return b;
}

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
    void play(PlayedGame& out);
};

void HeadlessGame::play(PlayedGame& out)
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

    settings.onLaunched = [&out]
    {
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
    settings.onAftermath = [&out]
    {
        CGame& game = GetGame();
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
            out.monthly.push_back(valuesOf(p->GetMonthlyLedger()));
            out.yearly.push_back(valuesOf(p->GetYearlyLedger()));
            out.cash.push_back(p->GetCash());
            if (!p->IsShortline()) out.atEnd.push_back(booksOf(*p));
            if (p->IsComputer() && p->GetSegmentCount() > 0)
            {
                ++out.computerLines;
                if (p->GetRailroadName().empty()) out.unnamedLines.push_back(p->GetName());
            }
        }
        out.awardResults = game.GetAwardResultCount();
        for (int i = 0; i < theTickerList.GetCount(); ++i)
            if (const CTickerMessage* m = theTickerList.GetMessage(i))
                out.tickers.push_back(std::to_string(m->GetTime()) + " " + m->GetText());
    };

    HeadlessDriver driver(GetApp());
    out.run = driver.Run(settings);
    theGame.ResetTickCounters();
    DefaultGameTest::ClearQueues();
}

TEST_F(HeadlessGame, TheDefaultScenarioPlaysToItsEndAndTheSameSeedsPlayItAgain)
{
    ScopedCaptureLogger log;
    // The awards' judging reports in categories of its own.
    log->setCategoryCount(LOGCAT_COUNT);
    for (int category : {LOGCAT_FillBonus, LOGCAT_Transcon, LOGCAT_TransconDetail})
        log->defineCategory(category, g_LogCategoryNames[category], LOG_INFO);
    PlayedGame first;
    play(first);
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
    EXPECT_EQ(theGame.GetEngineState(), ENGINE_NO_SESSION);

    // Every company that delivered cargo was paid for it in cash, week by week, and its cash moved
    // by what its books say came in and went out. The ledgers keep hundreds of dollars, each booking
    // rounded, so the books agree to a fraction of the money turned over. A company's share of
    // cargo handed over between lines (onto or off the initial shortlines) is paid too, but is no
    // delivery of its own: that is paid beyond the deliveries booked.
    ASSERT_EQ(first.atEnd.size(), first.atLaunch.size());
    int earners = 0;
    for (size_t k = 0; k < first.atEnd.size(); ++k)
    {
        const Books& a = first.atLaunch[k];
        const Books& b = first.atEnd[k];
        if (b.delivered > 0)
        {
            ++earners;
            EXPECT_GE((double)(b.paid + b.pending), (double)b.delivered - (1000.0 + b.delivered / 500.0))
                << "company " << k;
            EXPECT_LE((double)(b.paid + b.pending), (double)b.delivered * 1.05 + 1000.0) << "company " << k;
            EXPECT_GT(b.paid, 0) << "company " << k;
        }
        if (b.bankrupt) continue;
        const int64_t in = b.income - a.income, out = b.expense - a.expense;
        EXPECT_NEAR((double)(b.cash - a.cash), (double)(in - out), 1000.0 + (in + out) / 500.0)
            << "company " << k;
    }
    EXPECT_GE(earners, 1);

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
    play(again);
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
