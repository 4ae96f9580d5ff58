// A year of play on the default map with the real engine thread: a session and a new game of two
// companies from the default data set, each building a segment between neighbouring cities with
// its default trains through the build request, then 1440 ticks granted by the interface's pulse.
// The cargo made at the cities rides the segments and is paid for on delivery; the month's work
// runs twelve times and the year's once; and the same seeds give the same books a second time.
#include "app/shell/GameThreads.h"
#include "app/shell/VaspApp.h"
#include "companies/Player.h"
#include "companies/PlayerArray.h"
#include "companies/Scenario.h"
#include "engine/EngineOptions.h"
#include "engine/EngineThread.h"
#include "engine/Game.h"
#include "engine/GameInterface.h"
#include "engine/SessionCommands.h"
#include "lib/ByteOrder.h"
#include "lib/MessageIds.h"
#include "lib/PacketQueue.h"
#include "lib/VaspIniFile.h"
#include "net/NetworkIFace.h"
#include "platform/Clock.h"
#include "tests/support/CaptureLogger.h"
#include "tests/support/DefaultGameTest.h"
#include "tests/support/LedgerValues.h"
#include "tests/support/TempDir.h"
#include "world/City.h"
#include "world/GhostSegment.h"
#include "world/LocoTable.h"
#include "world/TrackSegment.h"
#include "world/TrackSegmentArray.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;

constexpr int kYear = 1440;

std::atomic<int> g_monthlyWork{0};
std::atomic<int> g_annualEvents{0};

void countSteps(const std::string& step)
{
    if (step == "ExpireEffects") g_monthlyWork.fetch_add(1);
    if (step.rfind("DoAnnualEvents(", 0) == 0) g_annualEvents.fetch_add(1);
}

// Runs the pre-game step on this thread until nothing is left (bounded).
void runSteps()
{
    for (int pass = 0; pass < 10000; ++pass)
    {
        Engine_DrainRequests();
        if (!Engine_RunPreGameStep()) return;
    }
    ADD_FAILURE() << "the pre-game step did not run dry";
}

int64_t sumOf(const CLedger& ledger, int category)
{
    int64_t sum = 0;
    for (int period = 0; period < ledger.GetPeriodCount(); ++period)
        sum += ledger.GetValue(-period, category);
    return sum;
}

struct CompanyBooks
{
    std::vector<int64_t> monthly, yearly;
    int64_t cash = 0;
};

struct YearResult
{
    CompanyBooks books[2];
    std::vector<int64_t> segmentCargo[2];
    int64_t revenue[2] = {};   // the cargo revenue in each company's books, both classes
    int64_t earned[2] = {};    // each company's delivery earnings, paid out or waiting
    int64_t moved[2] = {};     // cars each segment carried
    int64_t delivered[2] = {}; // deliveries at the first segment's cities carried by its owner
    int monthly = 0, annual = 0;
    int32_t executed = 0;
};

class DefaultMapYear : public DefaultGameTest
{
protected:
    // A segment from the city to its neighbour planned and requested as the lay-track tool does.
    static void requestTrack(int from, int to, int who, const char* name)
    {
        constexpr int kLayTrackTool = GETI_FCheckPlayer | GETI_FCheckCityLimit | GETI_FCheckRoute |
                                      GETI_FCheckDuplicate | GETI_FCheckCost | GETI_FCheckScenario;
        std::shared_lock reading(GetGame().GetSimulationLock());
        ASSERT_EQ(CGameInterface::CanBuildTrack(from, to, (uint16_t)who, kLayTrackTool, nullptr), 0) << who;
        CGhostSegment route;
        ASSERT_EQ(route.BuildBetweenCities(from, to, who), 0) << who;
        ASSERT_EQ(CGameInterface::BuildTrack(route, who, name), 1) << who;
    }

    void playYear(uint32_t engineSeed, uint32_t cargoSeed, YearResult& out);
};

void DefaultMapYear::playYear(uint32_t engineSeed, uint32_t cargoSeed, YearResult& out)
{
    H_CVaspApp& app = GetApp();
    ASSERT_EQ(app.GetRequestQueue().NewSession(COMMAND_NEWSESSION_SINGLE, "Ann", "", 2, 0, 0, 0, 0), 1);
    runSteps();
    ASSERT_EQ(app.GetRequestQueue().AddAIPlayer(-1), 1);
    runSteps();
    // The new game's seeds are drawn from these streams.
    GetGame().GetEngineRandom().Seed(engineSeed);
    GetGame().GetCargoRandom().Seed(cargoSeed);
    ASSERT_EQ(app.GetRequestQueue().TriggerSimInitialize(0), 1);
    runSteps();
    ASSERT_EQ(GetGame().GetEngineState(), ENGINE_SIM_INITIALISED);
    ASSERT_EQ(app.GetRequestQueue().UIReady(), 1);
    runSteps();
    ASSERT_EQ(GetGame().GetEngineState(), ENGINE_RUNNING);
    ASSERT_EQ(GetGame().GetRailroadCount(), 2);
    const uint32_t start = GetGame().m_iGameTime;

    // Baltimore to Harrisburg for the first company; Harrisburg to another neighbour for the
    // second. Each starts at its own headquarters with money enough and the best trains of the
    // year as its defaults.
    const int baltimore = GetGame().GetCityIdByName("BAL");
    const int harrisburg = GetGame().GetCityIdByName("HBG");
    ASSERT_GE(baltimore, 0);
    ASSERT_GE(harrisburg, 0);
    ASSERT_TRUE(GetGame().GetCity(baltimore)->HasNeighbour((uint16_t)harrisburg));
    int third = -1;
    for (int id = 0; id < GetGame().GetCityArray().GetCount() && third < 0; ++id)
        if (id != baltimore && id != harrisburg &&
            GetGame().GetCity(harrisburg)->HasNeighbour((uint16_t)id) &&
            GetGame().GetCity(id)->GetCountry() == GetGame().GetCity(harrisburg)->GetCountry())
            third = id;
    ASSERT_GE(third, 0);
    const int ends[2][2] = {{baltimore, harrisburg}, {harrisburg, third}};
    int ids[2];
    for (int k = 0; k < 2; ++k)
    {
        CPlayer* company = GetGame().GetPlayerArray().GetPlayer(k);
        ASSERT_NE(company, nullptr);
        ASSERT_FALSE(company->IsShortline());
        ids[k] = company->GetPlayerId();
        ASSERT_EQ(company->SetHQCity(ends[k][0]), 0);
        company->SetCash(10000000);
        for (int c = 0; c < 2; ++c)
        {
            const LocoType* best = GetGame().FindBestLoco(c);
            ASSERT_NE(best, nullptr);
            company->SetDefaultLoco(c, best->m_iIndex);
        }
    }
    requestTrack(ends[0][0], ends[0][1], ids[0], "Susquehanna Line");
    requestTrack(ends[1][0], ends[1][1], ids[1], "Juniata Line");

    g_monthlyWork = 0;
    g_annualEvents = 0;
    GetGame().SetClockStepObserver(countSteps);
    GetGame().m_iGameSpeed = 4; // a tick on every pulse
    InstallGameThreads(app);
    // The engine alone: no computer opponents' thread takes the AI queue.
    app.SetThreadProc(H_CVaspApp::APP_THREAD_AI, nullptr);
    app.StartThreads();

    // The interface's pulse, kept to the year; the segments come back as bought on the way.
    std::vector<int32_t> purchased;
    auto collect = [&]
    {
        while (CPacket* p = app.GetUIUpdateQueue().Pop())
        {
            if (p->GetType() == UPDATE_TRACK_ROW_PURCHASED && p->GetPayloadSize() >= 20)
                purchased.push_back((int32_t)GetLE32(p->GetPayload() + 16));
            delete p;
        }
        Drain(app.GetAIQueue());
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(120);
    for (int pulse = 0; GetGame().m_iTicksExecuted < kYear && std::chrono::steady_clock::now() < deadline;
         ++pulse)
    {
        if (GetGame().m_iTicksGranted < kYear) GetGame().UIPulse();
        collect();
        if (pulse % 8 == 0) platform::sleepMs(1);
    }
    app.StopThreads();
    collect();
    StopEngine();

    out.executed = GetGame().m_iTicksExecuted;
    ASSERT_EQ(out.executed, kYear) << "the year did not run in time";
    EXPECT_EQ(GetGame().m_iTicksGranted, kYear);
    EXPECT_EQ(GetGame().m_iGameTime, start + kYear);
    out.monthly = g_monthlyWork;
    out.annual = g_annualEvents;

    ASSERT_EQ(purchased.size(), 2u) << "the track was not laid";
    for (int k = 0; k < 2; ++k)
    {
        CTrackSegment* segment = GetGame().GetTrackSegmentArray().GetSegment(purchased[k], false);
        ASSERT_NE(segment, nullptr);
        EXPECT_EQ(segment->GetOwner(), ids[k]);
        EXPECT_EQ(segment->GetEndCity(0), ends[k][0]);
        EXPECT_EQ(segment->GetEndCity(1), ends[k][1]);
        EXPECT_TRUE(segment->IsComplete()) << k;
        EXPECT_TRUE(segment->HasTrains(0) && segment->HasTrains(1)) << k;
        for (int c = 0; c < 2; ++c)
            for (int e = 0; e < 2; ++e)
                out.moved[k] += sumOf(segment->m_cargoLedger, SegmentCargoCategory::UnitsMoved + c + 2 * e);
        out.segmentCargo[k] = LedgerValues(segment->m_cargoLedger);

        CPlayer* company = GetGame().GetPlayerArray().GetPlayer(k);
        for (int c = 0; c < 2; ++c)
            out.revenue[k] += sumOf(company->GetYearlyLedger(), LedgerCategory::CargoRevenue + c);
        out.books[k].monthly = LedgerValues(company->GetMonthlyLedger());
        out.books[k].yearly = LedgerValues(company->GetYearlyLedger());
        out.books[k].cash = company->GetCash();
        // Paid out weekly into cash; the last days' earnings still wait.
        out.earned[k] = sumOf(company->GetYearlyLedger(), LedgerCategory::CargoRevenuePaid) +
                        company->GetPendingRevenue();
    }
    for (int city : ends[0])
        for (int c = 0; c < 2; ++c)
            out.delivered[0] +=
                sumOf(GetGame().GetCity(city)->GetStatisticsLedger(), CityCargoStat::DeliveredUnits + c);

    GetGame().EndSession(false);
    GetGame().ResetTickCounters();
    DefaultGameTest::ClearQueues();
}

TEST_F(DefaultMapYear, TwoCompaniesCarryAYearOfCargoAndTheSameSeedsKeepTheSameBooks)
{
    ScopedCaptureLogger log;
    YearResult first;
    playYear(1850, 4242, first);
    if (HasFatalFailure()) return;

    EXPECT_EQ(first.monthly, 12);
    EXPECT_EQ(first.annual, 1);
    for (int k = 0; k < 2; ++k)
    {
        EXPECT_GT(first.moved[k], 0) << k;
        EXPECT_GT(first.earned[k], 0) << k;
    }
    // The first company's own deliveries are in its books; cargo it hands to the second at
    // Harrisburg pays both by their legs, as earnings only.
    EXPECT_GT(first.revenue[0], 0);
    EXPECT_GE(first.earned[0], first.revenue[0]);
    EXPECT_GT(first.delivered[0], 0);

    YearResult again;
    playYear(1850, 4242, again);
    if (HasFatalFailure()) return;
    EXPECT_EQ(again.monthly, 12);
    EXPECT_EQ(again.annual, 1);
    for (int k = 0; k < 2; ++k)
    {
        const CompanyBooks& a = first.books[k];
        const CompanyBooks& b = again.books[k];
        ASSERT_EQ(a.monthly.size(), b.monthly.size());
        for (size_t i = 0; i < a.monthly.size(); ++i)
            EXPECT_EQ(a.monthly[i], b.monthly[i])
                << "company " << k << " monthly period " << i / kPlayerLedgerCategories << " category "
                << i % kPlayerLedgerCategories;
        ASSERT_EQ(a.yearly.size(), b.yearly.size());
        for (size_t i = 0; i < a.yearly.size(); ++i)
            EXPECT_EQ(a.yearly[i], b.yearly[i])
                << "company " << k << " yearly period " << i / kPlayerLedgerCategories << " category "
                << i % kPlayerLedgerCategories;
        EXPECT_EQ(a.cash, b.cash) << k;
        EXPECT_EQ(first.segmentCargo[k], again.segmentCargo[k]) << k;
        EXPECT_EQ(first.earned[k], again.earned[k]) << k;
    }
    EXPECT_EQ(first.delivered[0], again.delivered[0]);
}

} // namespace
