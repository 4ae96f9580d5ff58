// What the computer opponents' benchmarks share: the opponents' thread's processor clock, taken as
// that thread makes its first AI, the paced default game with seven computer companies they play,
// and their lines of timings.
#pragma once

#include "bench/BenchReference.h"
#include "tests/support/HeadlessDriver.h"

#include "ai/AIPlayer.h"
#include "ai/AIThread.h"
#include "ai/ShortlineAI.h"
#include "companies/Player.h"
#include "engine/Game.h"
#include "lib/RandomGenerator.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <pthread.h>

namespace ai_bench
{

inline std::atomic<bool> gHaveAIClock{false};
inline clockid_t gAIClock;
inline pthread_t gDriverThread;

// The first call off the driver's thread, as that thread makes an AI, names the opponents' thread.
inline void noteAIThread()
{
    if (!gHaveAIClock.load() && !pthread_equal(pthread_self(), gDriverThread) &&
        pthread_getcpuclockid(pthread_self(), &gAIClock) == 0)
        gHaveAIClock.store(true);
}

// The plain AIs, made as the thread makes them.
inline CAIPlayer* makeTimedAI(int16_t player, int type)
{
    noteAIThread();
    if (type == PLAYER_KIND_SHORTLINE) return new CShortlineAI(player);
    return new CAIPlayer(player);
}

// Called on the driver's thread before the game.
inline void installTimedAIs(CAIPlayer* (*maker)(int16_t, int) = makeTimedAI)
{
    gDriverThread = pthread_self();
    gAIPlayers.Get().m_pMaker = maker;
}

inline void removeTimedAIs()
{
    gAIPlayers.Get().m_pMaker = nullptr;
}

// While it lives, this thread makes the opponents' thread's draws.
class AIDrawsHere
{
public:
    AIDrawsHere() : m_iOwner(GetGame().GetAIRandom().getOwnerThread())
    {
        GetGame().GetAIRandom().setOwnerThread(-1);
    }
    ~AIDrawsHere() { GetGame().GetAIRandom().setOwnerThread(m_iOwner); }
    AIDrawsHere(const AIDrawsHere&) = delete;
    AIDrawsHere& operator=(const AIDrawsHere&) = delete;

private:
    int m_iOwner;
};

inline double aiClockUs()
{
    timespec t{};
    clock_gettime(gAIClock, &t);
    return (double)t.tv_sec * 1e6 + (double)t.tv_nsec / 1e3;
}

// The default game with seven computer companies beside the local one, its opponents paced, with a
// stop after every paced pass.
inline HeadlessSettings pacedGame(std::chrono::seconds deadline)
{
    HeadlessSettings settings;
    settings.companies = 8;
    settings.engineSeed = 1850;
    settings.cargoSeed = 4242;
    settings.uiSeed = 77;
    settings.aiSeed = 99;
    settings.ticksPerPulse = 10;
    settings.pulseInterval = std::chrono::microseconds(0);
    settings.deadline = deadline;
    settings.stopEvery = kHeadlessPacedTicks;
    return settings;
}

inline void printTimings(int width, const char* what, const Timings& t, const char* unit, double referenceUs)
{
    std::printf("  %-*s mean %.1f us, 99.9th percentile %.1f us, worst %.1f us over %zu %s;"
                " mean %.5f, worst %.5f of the reference\n",
                width, what, t.mean(), t.p999(), t.worst(), t.us.size(), unit,
                referenceUs > 0 ? t.mean() / referenceUs : 0, referenceUs > 0 ? t.worst() / referenceUs : 0);
}

} // namespace ai_bench
