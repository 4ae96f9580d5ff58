// The headless driver between its passes: played as fast as the engine runs (no pulse interval),
// a short default game keeps the engine fed while the driver's own thread sleeps until the
// engine's next update or a fraction of a millisecond, instead of spinning through its passes.
#include "tests/support/HeadlessDriver.h"

#include "app/shell/VaspApp.h"
#include "engine/Game.h"
#include "tests/support/CaptureLogger.h"
#include "tests/support/DefaultGameTest.h"

#include <gtest/gtest.h>

#include <chrono>
#include <time.h>

namespace
{

double threadCpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return (double)t.tv_sec + (double)t.tv_nsec / 1e9;
}

class HeadlessDriverPace : public DefaultGameTest
{
protected:
    HeadlessDriverPace() : DefaultGameTest(1851) {}
};

TEST_F(HeadlessDriverPace, TheFastModeSleepsBetweenPasses)
{
    ScopedCaptureLogger log;
    HeadlessSettings settings;
    settings.playerName = "Ann";
    settings.companies = 2;
    settings.engineSeed = 1851;
    settings.cargoSeed = 17;
    settings.uiSeed = 3;
    settings.aiSeed = 5;
    settings.ticksPerPulse = kMaxTicksAhead;
    settings.pulseInterval = std::chrono::microseconds(0);
    settings.deadline = std::chrono::seconds(600);
    settings.onLaunched = [] { HeadlessDriver::RequestLocalTrack("Ann's First Line"); };

    const auto wallStart = std::chrono::steady_clock::now();
    const double cpuStart = threadCpuSeconds();
    HeadlessDriver driver(GetApp());
    const HeadlessResult result = driver.Run(settings);
    const double cpu = threadCpuSeconds() - cpuStart;
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    GetGame().ResetTickCounters();
    DefaultGameTest::ClearQueues();

    ASSERT_TRUE(result.finished) << "the game did not reach its exit";
    EXPECT_GE(result.ticksAtAftermath, 1440);
    // A driver that spins is busy for the whole game; one that sleeps, a small part of it.
    EXPECT_LT(cpu, 0.5 * wall) << "the driver's thread was busy " << cpu << " s of " << wall << " s";
}

} // namespace
