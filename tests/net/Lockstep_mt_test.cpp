// Lockstep between processes: eight headless network games (tests/support/program/NetworkGame.cpp)
// meet over ENet on 127.0.0.1, a host on a port of its choosing and seven clients that list its
// session and join it, each with its own copy of the game's folders and its own company playing a
// script. They play the default scenario with the host comparing the clients' monthly snapshots:
// the host logs no out-of-synch line, no client runs a computer opponent, and the eight final state
// snapshots and recorded histories agree. In the second game one client is killed a few years in:
// the host times it out, its company passes to the computer, whose requests the host's opponents
// make and every machine executes, and the other seven agree at the end. The shortened waits of
// the main ini keep the games at test speed. Every wait is bounded, and every process still
// running when the test ends is killed.
#include "tests/support/TempDir.h"
#include "tests/support/program/GameProcess.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace
{

namespace fs = std::filesystem;

constexpr int kClients = 7;
constexpr int kStartYear = 1850;
// Fifty years, and the departure game's kill in year five and end in year ten; under the thread
// sanitizer, which runs the engines many times slower, a few years.
#if defined(__SANITIZE_THREAD__)
constexpr int kYears = 2;
constexpr int kKillYear = 1;
constexpr int kDepartureYears = 3;
#else
constexpr int kYears = 50;
constexpr int kKillYear = 5;
constexpr int kDepartureYears = 10;
#endif
// The longest a whole game may take, its processes' start-up included: some four times what it
// takes under the address sanitizer beside the other tests on fifteen cores, for a machine with
// fewer.
constexpr int kGameBoundSeconds = 2400;
constexpr int kPortBoundMs = 60000;
// The client that the departure game kills.
constexpr int kKilled = 3;

class Lockstep : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (!fs::exists(fs::path(VELMARCH_GAME_DIR) / "maps" / "na_standard.gmp"))
            GTEST_SKIP() << "the build made no default map";
#if defined(__SANITIZE_ADDRESS__)
        // The children's address sanitizer holds back less freed memory than its 256 MB default:
        // eight such quarantines would take much of a machine that runs other tests beside.
        std::string options = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
        if (options.find("quarantine_size_mb") == std::string::npos)
        {
            options += options.empty() ? "quarantine_size_mb=32" : ":quarantine_size_mb=32";
            setenv("ASAN_OPTIONS", options.c_str(), 1);
        }
#endif
#if defined(__SANITIZE_THREAD__)
        // Two games of eight processes at once, many times slower under the thread sanitizer and
        // beside the other tests, can starve a host past its clients' peer time-out: the games
        // take turns, each waiting a bounded time for the other.
        m_turn = ::open("lockstep_turn.lock", O_CREAT | O_RDWR | O_CLOEXEC, 0644);
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(600);
        while (m_turn >= 0 && ::flock(m_turn, LOCK_EX | LOCK_NB) != 0 &&
               std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
#endif
    }
    void TearDown() override
    {
        if (HasFailure())
            for (int m = 0; m < m_machines.Count(); ++m)
                explain(m);
        if (m_turn >= 0) ::close(m_turn); // gives the turn up
    }

    // The host, then, once it listens, the clients. Each machine has its own copy of the folders.
    void start(int years)
    {
        m_started = std::chrono::steady_clock::now();
        ASSERT_TRUE(m_machines.Start(VELMARCH_NETWORK_GAME, VELMARCH_GAME_DIR, m_dir.path(), kClients,
                                     {"--years", std::to_string(years), "--seeds", "1871,6161,5,9", "--pump",
                                      "1", "--idle", "1", "--deadline", std::to_string(kGameBoundSeconds)},
                                     kPortBoundMs));
    }

    // Waits for every machine's end; what does not end in time is killed.
    void finish(const std::function<void(int machine, const std::string& line)>& onLine = nullptr)
    {
        const bool ended = m_machines.Finish(kGameBoundSeconds * 1000, onLine);
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - m_started).count();
        std::printf("Lockstep: %.1f s; peak resident memory:", seconds);
        for (int m = 0; m < m_machines.Count(); ++m)
            std::printf(" %s %s", m == 0 ? "host" : ("client " + std::to_string(m)).c_str(),
                        m_machines[m].Value("peak").c_str());
        std::printf("\n");
        EXPECT_TRUE(ended) << "the machines did not end within " << kGameBoundSeconds << " s";
    }

    // What a machine said last, and its errors, when it did not end well.
    void explain(int m)
    {
        const std::vector<std::string>& lines = m_machines[m].Lines();
        std::fprintf(stderr, "machine %d, exit code %d:\n", m, m_machines[m].ExitCode());
        for (size_t i = lines.size() > 12 ? lines.size() - 12 : 0; i < lines.size(); ++i)
            std::fprintf(stderr, "  %s\n", lines[i].c_str());
        const std::string log = ReadWholeFile(folder(m) + "/network_game.log");
        int shown = 0;
        for (size_t at = 0, end; (end = log.find('\n', at)) != std::string::npos && shown < 20; at = end + 1)
            if (log.compare(at, 2, "1 ") == 0 && log.find("PlaceNewResource", at) > end)
            {
                std::fprintf(stderr, "  log: %s\n", log.substr(at, end - at).c_str());
                ++shown;
            }
        const std::string errors = ReadWholeFile(folder(m) + "/stderr.txt");
        if (!errors.empty()) std::fprintf(stderr, "  stderr: %s\n", errors.substr(0, 2000).c_str());
    }

    // Every machine of the list ended well, and they agree on the final state and history.
    void expectAgreement(const std::vector<int>& machines, int years)
    {
        const std::string ticks = std::to_string(years * 1440) + " ";
        for (int m : machines)
        {
            const GameProcess& p = m_machines[m];
            EXPECT_EQ(p.ExitCode(), 0) << "machine " << m;
            EXPECT_TRUE(p.HasLine("result ok")) << "machine " << m;
            EXPECT_EQ(p.Value("ticks").rfind(ticks, 0), 0u) << "machine " << m << ": " << p.Value("ticks");
            EXPECT_EQ(p.Value("snapshot"), host().Value("snapshot")) << "machine " << m;
            EXPECT_EQ(p.Value("history"), host().Value("history")) << "machine " << m;
            if (m > 0)
            {
                EXPECT_EQ(p.Value("ai"), "none") << "client " << m << " ran a computer opponent";
            }
        }
        EXPECT_FALSE(host().Value("snapshot").empty());
        EXPECT_EQ(host().Value("out-of-synch"), "0");
    }

    // The host compared every client's snapshot every month, the game's last month perhaps
    // excepted, whose checks may come back after the end.
    void expectMonthlyChecks(int years, int fewestClients)
    {
        const int checks = std::atoi(host().Value("checks").c_str());
        EXPECT_GE(checks, (12 * years - 1) * fewestClients);
        EXPECT_LE(checks, 12 * years * kClients);
    }

    std::string folder(int m) const
    {
        return m_machines.Folder(m);
    }
    GameProcess& host()
    {
        return m_machines[0];
    }

    TempDir m_dir;
    NetworkGameProcesses m_machines;
    int m_turn = -1; // the file whose lock is this game's turn, under the thread sanitizer
    std::chrono::steady_clock::time_point m_started;
};

TEST_F(Lockstep, EightMachinesPlayTheWholeGameInStep)
{
    start(kYears);
    if (HasFatalFailure()) return;
    finish();
    std::vector<int> machines;
    for (int m = 0; m <= kClients; ++m)
        machines.push_back(m);
    expectAgreement(machines, kYears);
    expectMonthlyChecks(kYears, kClients);
}

TEST_F(Lockstep, AClientThatDiesIsPlayedByTheHostsComputerOpponent)
{
    start(kDepartureYears);
    if (HasFatalFailure()) return;
    const std::string killYear = "year " + std::to_string(kStartYear + kKillYear) + " ";
    bool killed = false;
    finish(
        [&](int m, const std::string& line)
        {
            if (m != 0 || killed || line.rfind(killYear, 0) != 0) return;
            m_machines[kKilled].Kill();
            killed = true;
        });
    ASSERT_TRUE(killed) << "the host never reached " << killYear;
    std::vector<int> survivors;
    for (int m = 0; m <= kClients; ++m)
        if (m != kKilled) survivors.push_back(m);
    expectAgreement(survivors, kDepartureYears);
    expectMonthlyChecks(kDepartureYears, kClients - 1);

    // The killed client's company is the computer's, played on the host, and its requests reached
    // every other machine as actions.
    const std::string company = m_machines[kKilled].Value("company");
    ASSERT_FALSE(company.empty());
    std::string opponents = ",";
    opponents += host().Value("ai");
    opponents += ',';
    EXPECT_NE(opponents.find(',' + company + ','), std::string::npos)
        << "the host's opponents played " << opponents;
    const std::string departed = host().Value("departed");
    EXPECT_EQ(departed.rfind(company + " actions ", 0), 0u) << departed;
    EXPECT_NE(departed, company + " actions 0") << "no action was made for the departed company";
    for (int m : survivors)
        EXPECT_EQ(m_machines[m].Value("departed"), departed) << "machine " << m;
}

} // namespace
