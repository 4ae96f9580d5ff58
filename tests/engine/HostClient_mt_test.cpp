// Lockstep between machines: a host and a client engine in one process, each a machine of its own
// with its own game, options, queues and threads, its network thread among them: they meet over
// ENet on 127.0.0.1 (the host's session on a port of its choosing, the client's listing and join,
// its admission, the client's requests to the host and the host's actions to the client), with the
// main ini's shortened waits. The host sets up
// the default scenario with two computer companies, whose turns the test plays on the host as the
// opponents would; the client's company lays a named line, borrows from the bank and puts its line
// up for auction. At every month's start the two machines' state snapshots agree, and the recorded
// histories agree byte for byte at the end.
#include "tests/support/ExtraMachine.h"
#include "tests/support/HeadlessDriver.h"

#include "app/shell/VaspApp.h"
#include "companies/LoanList.h"
#include "companies/Player.h"
#include "companies/PlayerArray.h"
#include "engine/ActionQueue.h"
#include "engine/EngineOptions.h"
#include "engine/Game.h"
#include "lib/Machine.h"
#include "lib/VaspIniFile.h"
#include "net/NetworkIFace.h"
#include "platform/Profile.h"
#include "tests/support/CaptureLogger.h"
#include "tests/support/DefaultGameTest.h"
#include "tests/support/TempDir.h"
#include "world/TrackSegment.h"
#include "world/TrackSegmentArray.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace
{

namespace fs = std::filesystem;

// Ten years from the default start of 1850; under the thread sanitizer, which runs the engines many
// times slower, two.
#if defined(__SANITIZE_THREAD__)
constexpr int kEndYear = 1852;
#else
constexpr int kEndYear = 1860;
#endif

constexpr int kHost = 0;
constexpr int kClient = 1;
constexpr int kTicksPerMonth = 120;

// Written by each machine's engine thread at its own months' starts.
std::mutex s_snapshotLock;
std::vector<std::vector<uint8_t>> s_monthly[2];

void takeMonthlySnapshot(const std::string& step)
{
    if (step != "ExpireEffects") return; // the first step of each month's work
    std::vector<uint8_t> snapshot(kGameStateSnapshotSize);
    GetGame().CopyGameState(snapshot.data());
    std::lock_guard<std::mutex> hold(s_snapshotLock);
    s_monthly[GetCurrentMachine()].push_back(std::move(snapshot));
}

// The client company's segments.
std::vector<const CTrackSegment*> segmentsOf(int company)
{
    std::vector<const CTrackSegment*> out;
    const CTrackSegmentArray& segments = GetGame().GetTrackSegmentArray();
    for (int i = 0; i < segments.GetCount(); ++i)
        if (const CTrackSegment* s = segments.GetSegment(i))
            if (s->GetOwner() == company) out.push_back(s);
    return out;
}

class HostClient : public DefaultGameTest
{
protected:
    HostClient() : DefaultGameTest(kEndYear) {}

    // The client machine reads its own copy of the game's folders, as another computer would.
    void PrepareClient()
    {
        for (const char* folder : {"GameData", "Scenario", "maps"})
            fs::copy(fs::path(dir.path()) / folder, fs::path(clientDir.path()) / folder,
                     fs::copy_options::recursive);
        MachineScope scope(kClient);
        GetApp().SetAppDirectory(clientDir.path());
        ASSERT_EQ(GetLocalEngineOptions().ReadFromIni(GetApp().GetMainIniPath().c_str()), 0);
        ReadNetworkIni();
    }

    // The calling thread's machine reads its main ini with the network's shortened waits and any
    // free port; it listens on this machine only.
    void ReadNetworkIni()
    {
        const std::string path = GetApp().GetMainIniPath();
        for (const auto& [key, value] :
             {std::pair{"Port", "0"}, {"PumpPeriod", "1"}, {"EngineIdleSleep", "1"}})
            ASSERT_TRUE(platform::writePrivateProfileString("Network", key, value, path.c_str()));
        CVaspIniFile ini;
        ASSERT_EQ(ini.Open(path.c_str()), 0);
        ASSERT_EQ(GetGame().ReadMainIni(ini), 0);
        GetGame().SetEngineState(ENGINE_NO_SESSION);
        NetworkSettings settings = NetworkIFace::Instance()->GetSettings();
        settings.bindAddress = "127.0.0.1";
        NetworkIFace::Instance()->Configure(settings);
    }

    TempDir clientDir;
};

TEST_F(HostClient, AHostAndAClientPlayTheSameGameMonthByMonth)
{
    ScopedCaptureLogger log;
    ExtraMachine client(kClient);
    ReadNetworkIni();
    PrepareClient();
    if (HasFatalFailure()) return;

    s_monthly[kHost].clear();
    s_monthly[kClient].clear();
    GetGame().SetClockStepObserver(takeMonthlySnapshot);
    {
        MachineScope scope(kClient);
        GetGame().SetClockStepObserver(takeMonthlySnapshot);
    }

    std::atomic<int> port{0};
    HeadlessSettings host;
    host.role = HeadlessRole::Host;
    host.onHosted = [&port](uint16_t listening) { port = listening; };
    host.clients = 1;
    host.playerName = "Ann";
    host.companies = 4; // the host's, the client's and two computer companies
    host.engineSeed = 1871;
    host.cargoSeed = 6161;
    host.uiSeed = 5;
    host.aiSeed = 9;
    host.ticksPerPulse = 10;
    host.pulseInterval = std::chrono::microseconds(200);
    host.deadline = std::chrono::seconds(900);
    // Only the host's opponents play; a paced time would stand still through the auction below.
    host.opponents = HeadlessOpponents::Threaded;
    // The computer companies' turns: each year each lays a line from its headquarters.
    host.stopEvery = 12 * kTicksPerMonth;
    host.onStop = [](int32_t)
    {
        CPlayerArray& players = GetGame().GetPlayerArray();
        for (int id = 0; id < players.GetCount(); ++id)
            if (const CPlayer* company = players.GetPlayer(id))
                if (company->IsComputer() && !company->IsOutOfGame())
                    HeadlessDriver::RequestTrack(id, nullptr);
    };

    // A machine that finds the others out of step holds the game for good: the test ends there.
    host.giveUp = [] { return GetGame().m_bPlayerPause.load(); };

    HeadlessSettings joiner;
    joiner.role = HeadlessRole::Client;
    joiner.playerName = "Bob";
    joiner.ticksPerPulse = 10;
    joiner.pulseInterval = std::chrono::microseconds(200);
    joiner.deadline = host.deadline;
    joiner.opponents = HeadlessOpponents::Threaded;
    joiner.giveUp = host.giveUp;
    // The client's company lays its first line and names its railroad, as the screens do when the
    // first track asks for a name.
    joiner.onLaunched = []
    {
        const int local = GetGame().GetLocalPlayer();
        HeadlessDriver::RequestLocalTrack("Bob's Lakeshore Line");
        GetApp().GetRequestQueue().NameRailroad("Lakeshore and Western", "L&W", local);
    };
    // Every three months the client's company acts: it borrows once, and once its line is complete
    // it offers the line at auction as the sell panel does, at half its market value.
    joiner.stopEvery = 3 * kTicksPerMonth;
    int clientCompany = -1;
    bool borrowed = false, auctioned = false;
    joiner.onStop = [&](int32_t)
    {
        CGame& game = GetGame();
        clientCompany = game.GetLocalPlayer();
        if (!borrowed)
        {
            LoanInfo offer;
            if (game.GetLoanOffer(clientCompany, offer, -1) == 0 && offer.amount > 0)
            {
                GetApp().GetRequestQueue().LoanAdd(offer.amount, offer.rate, offer.term, -1, clientCompany);
                borrowed = true;
            }
        }
        if (!auctioned)
            for (const CTrackSegment* segment : segmentsOf(clientCompany))
                if (segment->IsComplete())
                {
                    GetApp().GetRequestQueue().AuctionTrigger(0, segment->GetId(),
                                                              segment->GetMarketValue() / 2,
                                                              segment->GetTrackValue(), 0, 0, clientCompany);
                    auctioned = true;
                    break;
                }
    };

    // The client asks for the host's session once it listens.
    HeadlessResult hostRun, clientRun;
    std::thread hostThread(
        [&]
        {
            HeadlessDriver driver(GetApp());
            hostRun = driver.Run(host);
        });
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (port.load() == 0 && std::chrono::steady_clock::now() < bound)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    joiner.hostAddress = "127.0.0.1:" + std::to_string(port.load());
    {
        MachineScope scope(kClient);
        HeadlessDriver driver(GetApp());
        clientRun = driver.Run(joiner);
    }
    hostThread.join();

    GetGame().SetClockStepObserver(nullptr);
    {
        MachineScope scope(kClient);
        GetGame().SetClockStepObserver(nullptr);
    }
    if (!hostRun.finished || !clientRun.finished)
    {
        // What the machines said last tells where they stopped.
        const std::vector<std::string> lines = log->texts();
        for (size_t i = lines.size() > 40 ? lines.size() - 40 : 0; i < lines.size(); ++i)
            std::fprintf(stderr, "%s\n", lines[i].c_str());
    }
    ASSERT_NE(port.load(), 0) << "the host's session never listened";
    ASSERT_TRUE(hostRun.finished) << "the host did not reach the aftermath";
    ASSERT_TRUE(clientRun.finished) << "the client did not reach the aftermath";
    // The client's requests went to the host, the host's actions came back.
    EXPECT_GT(clientRun.bytesSent, 0u);
    EXPECT_GT(clientRun.bytesReceived, clientRun.bytesSent);

    // What the client's company did reached both machines, and every company has the same name on
    // both.
    ASSERT_GE(clientCompany, 0);
    EXPECT_TRUE(borrowed);
    EXPECT_TRUE(auctioned) << "the client's line was never completed";
    std::vector<std::string> names[2];
    for (int machine : {kHost, kClient})
    {
        MachineScope scope(machine);
        CPlayerArray& players = GetGame().GetPlayerArray();
        const CPlayer* company = players.GetPlayer(clientCompany);
        ASSERT_NE(company, nullptr) << "machine " << machine;
        EXPECT_EQ(company->GetRailroadName(), "Lakeshore and Western") << "machine " << machine;
        EXPECT_GE(players.GetCount(), 4) << "machine " << machine;
        for (int id = 0; id < players.GetCount(); ++id)
            if (CPlayer* p = players.GetPlayer(id))
            {
                names[machine].push_back(p->GetRailroadName());
                if (p->IsComputer() && p->GetSegmentCount() > 0)
                {
                    EXPECT_FALSE(p->GetRailroadName().empty()) << p->GetName() << " on machine " << machine;
                }
            }
    }
    EXPECT_EQ(names[kClient], names[kHost]);

    // Month by month the machines agree, for the whole game.
    const std::vector<std::vector<uint8_t>>& hostMonths = s_monthly[kHost];
    const std::vector<std::vector<uint8_t>>& clientMonths = s_monthly[kClient];
    ASSERT_GE(hostMonths.size(), (size_t)(12 * (kEndYear - 1850)));
    ASSERT_EQ(clientMonths.size(), hostMonths.size());
    for (size_t month = 0; month < hostMonths.size(); ++month)
        ASSERT_EQ(clientMonths[month], hostMonths[month]) << "the machines part at month " << month;
    EXPECT_NE(hostMonths.front(), hostMonths.back());

    ASSERT_GT(hostRun.history.size(), 1000u);
    EXPECT_EQ(clientRun.history.size(), hostRun.history.size());
    EXPECT_TRUE(clientRun.history == hostRun.history) << "the recorded histories differ";
}

} // namespace
