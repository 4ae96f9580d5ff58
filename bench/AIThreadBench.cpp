// AI thread benchmark: the default game (the default scenario on the default map) with two computer
// companies, played by the tests' headless driver for one game year from the launch. It times, in
// this thread's processor time:
//  - the opponents' view built from the engine's data (CWorldState::Initialize), beside planning
//    the same neighbour routes with bare ghost segments, once each at the launch;
//  - each pass of the AI thread (AIThreadPass) over the year, this thread making the passes in
//    place of the AI thread: mean, 99.9th percentile and worst;
//  - each ProcessUpdate of a view of its own over the year's updates, replayed at the year's end;
// and the peak resident memory and the heap the view holds once built. The reference workload is
// timed in the same run, so the figures can be compared between machines as multiples of it.
//
// The updates are copied as they wait in the AI queue before each pass, so every one the opponents
// see is recorded.
//
// Usage: ai_thread_bench [game folder]   (the build's game folder by default)
#include "bench/BenchReference.h"
#include "tests/support/HeadlessDriver.h"
#include "tests/support/TempDir.h"

#include "ai/AIThread.h"
#include "ai/WorldState.h"
#include "app/shell/VaspApp.h"
#include "engine/Game.h"
#include "lib/MessageIds.h"
#include "lib/PacketQueue.h"
#include "lib/RandomGenerator.h"
#include "world/City.h"
#include "world/CityArray.h"
#include "world/GhostSegment.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace
{

namespace fs = std::filesystem;

constexpr int32_t kTicksPerYear = 1440;
// The updates that build, rebuild or empty the view: replaying them would time a rebuild.
constexpr int kUpdateConvertedToSinglePlayer = 728;

struct Figures
{
    bool launched = false, yearDone = false;
    int32_t launchTime = 0;
    double initializeMs = 0, planningMs = 0;
    int routesPlanned = 0;
    size_t viewBytes = 0;
    int aiCount = 0;
    Timings passes, updates;
    std::vector<std::unique_ptr<CPacket>> recorded;
    int updatesReplayed = 0;
};

// The neighbour routes the view plans, in its order, each by bare ghost segments; the count.
int planNeighbourRoutes()
{
    CGame& game = GetGame();
    const int count = game.GetCityArray().GetCount();
    int planned = 0;
    for (int c = 0; c < count; ++c)
    {
        const CCity* city = game.GetCity(c);
        if (!city) continue;
        for (int i = 0; i < kCityNeighbourCount; ++i)
        {
            const uint16_t n = city->GetNeighbour(i);
            const CCity* other = n == kNoCity ? nullptr : game.GetCity(n);
            if (!other || n == c) continue;
            if (n > c && other->HasNeighbour((uint16_t)c)) continue;
            CGhostSegment route;
            route.BuildBetweenCities(c, n, -1);
            ++planned;
        }
    }
    return planned;
}

// At the launch, with the simulation lock held shared: a view of its own built and timed against
// the bare planning. Its draws come from a stream of its own, leaving the game's alone.
void onLaunched(Figures& f)
{
    CGame& game = GetGame();
    f.launchTime = (int32_t)game.m_iGameTime.load();
    CRandomGenerator stream("bench view");
    stream.setOwnerThread(-1);

    double t0 = threadCpuMs();
    f.routesPlanned = planNeighbourRoutes();
    f.planningMs = threadCpuMs() - t0;

    {
        const size_t before = heapInUse();
        CWorldState view;
        t0 = threadCpuMs();
        view.Initialize(&stream);
        f.initializeMs = threadCpuMs() - t0;
        f.viewBytes = heapInUse() - before;
    }
    f.launched = true;
}

// Every update waiting in the AI queue is copied and put back, in its order.
void recordWaiting(Figures& f)
{
    CPacketQueue& queue = GetApp().GetAIQueue();
    std::vector<CPacket*> waiting;
    while (CPacket* p = queue.Pop())
        waiting.push_back(p);
    for (CPacket* p : waiting)
    {
        f.recorded.push_back(std::make_unique<CPacket>(*p));
        queue.Push(p);
    }
}

// The year's updates replayed into a view of its own, each timed.
void replayUpdates(Figures& f)
{
    CGame& game = GetGame();
    std::shared_lock reading(game.GetSimulationLock());
    CWorldState view;
    view.Initialize(nullptr);
    view.m_iInitialised = 1;
    f.updates.us.reserve(f.recorded.size());
    for (const std::unique_ptr<CPacket>& p : f.recorded)
    {
        const int id = p->GetType();
        if (id == UPDATE_AI_INITIALIZE || id == kUpdateConvertedToSinglePlayer || id == UPDATE_SIM_LAUNCHED ||
            id == UPDATE_AI_END_GAME)
            continue;
        const double t0 = threadCpuMs();
        view.ProcessUpdate(p.get());
        f.updates.us.push_back((threadCpuMs() - t0) * 1000.0);
        ++f.updatesReplayed;
    }
}

// On each pass of the driver: the waiting updates recorded, then one pass of the AI thread, timed
// once the game runs; at the year's end the replay. Before the launch the passes answer the
// engine's request to initialise, building the opponents' view.
bool onPass(Figures& f)
{
    if (f.yearDone) return true;
    recordWaiting(f);
    // This thread stands in for the AI thread, the owner of their stream, which the session's
    // start gives back to that thread.
    GetGame().GetAIRandom().setOwnerThread(-1);
    if (!f.launched)
    {
        AIThreadPass();
        return false;
    }
    const double t0 = threadCpuMs();
    AIThreadPass();
    f.passes.us.push_back((threadCpuMs() - t0) * 1000.0);
    if ((int32_t)GetGame().m_iGameTime.load() - f.launchTime < kTicksPerYear) return false;
    replayUpdates(f);
    for (int id = 0; id < kPlayerSlotCount; ++id)
        if (gAIPlayers.Get().m_apPlayers[id]) ++f.aiCount;
    DeleteAllPlayerAIs();
    f.yearDone = true;
    return true;
}

void printTimings(const char* what, const Timings& t, const char* unit, double referenceUs)
{
    std::printf("  %-15s mean %.2f us, 99.9th percentile %.2f us, worst %.2f us over %zu %s;"
                " mean %.6f, 99.9th percentile %.6f of the reference\n",
                what, t.mean(), t.p999(), t.worst(), t.us.size(), unit,
                referenceUs > 0 ? t.mean() / referenceUs : 0, referenceUs > 0 ? t.p999() / referenceUs : 0);
}

} // namespace

int main(int argc, char** argv)
{
    fs::path game = argc > 1 ? fs::path(argv[1]) : fs::path(VELMARCH_GAME_DIR);
    // The game writes its user settings and records: it plays in a copy.
    TempDir dir;
    if (!PrepareGameCopy(game, dir.path(), "ai_thread_bench")) return 1;

    const double reference = referenceMs();
    {
        std::ofstream clear("/proc/self/clear_refs");
        clear << "5";
    }
    Figures figures;
    HeadlessSettings settings;
    settings.companies = 3;
    settings.engineSeed = 1850;
    settings.cargoSeed = 4242;
    settings.uiSeed = 77;
    settings.aiSeed = 99;
    settings.ticksPerPulse = 1;
    settings.pulseInterval = std::chrono::microseconds(2000);
    settings.deadline = std::chrono::seconds(900);
    settings.opponents = HeadlessOpponents::Caller;
    settings.onLaunched = [&] { onLaunched(figures); };
    settings.giveUp = [&] { return onPass(figures); };
    HeadlessDriver driver(GetApp());
    driver.Run(settings);
    const double peakMb = peakResidentMb();
    H_CVaspApp& app = GetApp();
    CPacketQueue* queues[] = {&app.GetRequestQueue(), &app.GetAIQueue(), &app.GetUIUpdateQueue()};
    for (CPacketQueue* q : queues)
        while (CPacket* p = q->Pop())
            delete p;
    if (!figures.yearDone)
    {
        std::fprintf(stderr, "ai_thread_bench: the game did not run a year with its computer companies\n");
        return 1;
    }

    const double referenceUs = reference * 1000.0;
    std::printf("AI thread: the default game with %d computer companies, one game year from the launch\n",
                figures.aiCount);
    std::printf("  Initialize:     %.1f ms; bare planning of the %d neighbour routes %.1f ms; ratio %.3f;"
                " %.3f of the reference\n",
                figures.initializeMs, figures.routesPlanned, figures.planningMs,
                figures.planningMs > 0 ? figures.initializeMs / figures.planningMs : 0,
                reference > 0 ? figures.initializeMs / reference : 0);
    printTimings("AI pass:", figures.passes, "passes", referenceUs);
    printTimings("ProcessUpdate:", figures.updates, "updates", referenceUs);
    std::printf("  updates recorded %zu (%d replayed)\n", figures.recorded.size(), figures.updatesReplayed);
    std::printf("  world state: %zu bytes (%.2f MB); peak resident memory %.1f MB\n", figures.viewBytes,
                figures.viewBytes / (1024.0 * 1024.0), peakMb);
    std::printf("  reference work:  %.3f ms\n", reference);
    const bool initOk = figures.initializeMs < 5000.0 && figures.initializeMs <= 1.2 * figures.planningMs;
    const bool passOk = figures.passes.p999() < 5000.0;
    const bool viewOk = figures.viewBytes < 20u * 1024u * 1024u;
    std::printf("  goals: Initialize under 5 s and within 1.2 times the bare planning: %s; a pass's 99.9th"
                " percentile under 5 ms: %s; the world state under 20 MB: %s\n",
                initOk ? "met" : "not met", passOk ? "met" : "not met", viewOk ? "met" : "not met");
    return 0;
}
