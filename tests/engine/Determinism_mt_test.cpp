// Lockstep rests on this: two whole default games, played one after the other in this process
// from the same seeds and fed the same actions in the same order, agree at every month's end on
// the state that the machines of a network game compare (every company's cash, prestige and
// hand, and the shared random streams). The snapshots are taken on the engine thread as each
// month's work begins, so the comparison is of the same instant in both games. The games' recorded
// histories are the same byte for byte.
#include "tests/support/HeadlessDriver.h"

#include "app/shell/VaspApp.h"
#include "companies/Player.h"
#include "companies/PlayerArray.h"
#include "companies/Scenario.h"
#include "engine/ActionQueue.h"
#include "engine/EngineOptions.h"
#include "engine/EngineThread.h"
#include "engine/Game.h"
#include "engine/SessionCommands.h"
#include "lib/MessageIds.h"
#include "lib/PacketQueue.h"
#include "lib/VaspIniFile.h"
#include "net/NetworkIFace.h"
#include "tests/support/CaptureLogger.h"
#include "tests/support/DefaultGameTest.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;

// Written on the engine thread while a game runs, read by the test after the driver has stopped
// it.
std::vector<std::vector<uint8_t>> s_monthly;
int32_t s_dividendsAtMonth7 = -1;

void takeMonthlySnapshot(const std::string& step)
{
    if (step != "ExpireEffects") return; // the first step of each month's work
    std::vector<uint8_t> snapshot(kGameStateSnapshotSize);
    GetGame().CopyGameState(snapshot.data());
    s_monthly.push_back(std::move(snapshot));
    if (s_monthly.size() == 7)
        if (const CPlayer* local = GetGame().GetPlayerArray().GetPlayer(GetGame().GetLocalPlayer()))
            s_dividendsAtMonth7 = local->GetDividendLevel();
    // Further actions at fixed months, posted here on the engine thread so that both games
    // execute them before the same tick: the local company's dividends up, then down again.
    if (s_monthly.size() == 6)
        GetApp().GetRequestQueue().PostValueRequest(COMMAND_SET_DIVIDEND_RATE, 2, kPlayerLocal);
    if (s_monthly.size() == 30)
        GetApp().GetRequestQueue().PostValueRequest(COMMAND_SET_DIVIDEND_RATE, 0, kPlayerLocal);
}

struct PlayedGame
{
    HeadlessResult run;
    std::vector<std::vector<uint8_t>> monthly;
    int32_t dividendsAtMonth7 = -1;
};

class Determinism : public DefaultGameTest
{
protected:
    Determinism() : DefaultGameTest(kWholeGameEndYear) {}

    void play(PlayedGame& out);
};

void Determinism::play(PlayedGame& out)
{
    HeadlessSettings settings;
    settings.playerName = "Ann";
    settings.companies = 6;
    settings.engineSeed = 1866;
    settings.cargoSeed = 5151;
    settings.uiSeed = 31;
    settings.aiSeed = 47;
    settings.ticksPerPulse = 10;
    settings.pulseInterval = std::chrono::microseconds(100);
    settings.deadline = std::chrono::seconds(900);
    // The same action in both games, posted before the first tick: the local company's first line.
    settings.onLaunched = [] { HeadlessDriver::RequestLocalTrack("Ann's First Line"); };

    s_monthly.clear();
    s_dividendsAtMonth7 = -1;
    GetGame().SetClockStepObserver(takeMonthlySnapshot);
    HeadlessDriver driver(GetApp());
    {
        ScopedForbiddenProjects cheaper(kRegionalProjects);
        out.run = driver.Run(settings);
    }
    GetGame().SetClockStepObserver(nullptr);
    out.monthly = std::move(s_monthly);
    out.dividendsAtMonth7 = s_dividendsAtMonth7;
    s_monthly.clear();
    GetGame().ResetTickCounters();
    DefaultGameTest::ClearQueues();
}

TEST_F(Determinism, TwoGamesFromTheSameSeedsAndActionsAgreeEveryMonth)
{
    ScopedCaptureLogger log;
    PlayedGame first, second;
    play(first);
    ASSERT_TRUE(first.run.finished) << "the first game did not reach its exit";
    EXPECT_EQ(first.dividendsAtMonth7, 2) << "the scripted dividend change was not executed";
    play(second);
    ASSERT_TRUE(second.run.finished) << "the second game did not reach its exit";

    // Paced runs agree only when every opponents' pass ends within the driver's wait.
    EXPECT_EQ(log->count("the opponents' pass did not end within"), 0);
    ASSERT_GT(first.monthly.size(), 12u);
    ASSERT_EQ(second.monthly.size(), first.monthly.size());
    for (size_t month = 0; month < first.monthly.size(); ++month)
    {
        const std::vector<uint8_t>& a = first.monthly[month];
        const std::vector<uint8_t>& b = second.monthly[month];
        size_t at = 0;
        while (at < a.size() && at < b.size() && a[at] == b[at])
            ++at;
        ASSERT_EQ(b, a) << "the games part at month " << month << ", byte " << at;
    }
    // The games did move: the streams and the books change from month to month.
    EXPECT_NE(first.monthly.front(), first.monthly.back());

    // Their recorded histories, taken as the aftermath began, are the same byte for byte.
    ASSERT_GT(first.run.history.size(), 1000u);
    EXPECT_EQ(second.run.history.size(), first.run.history.size());
    EXPECT_TRUE(second.run.history == first.run.history) << "the recorded histories differ";
}

} // namespace
