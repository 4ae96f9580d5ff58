// Shortline AI benchmark: the default game played by the tests' headless driver, its opponents'
// thread paced, measured twice, at the launch and after ten game years, with the simulation lock
// held shared. It times, in this thread's processor time:
//  - the passes (ten cities each) of the isolated, branch and bridge searches over a whole sweep of
//    the map's cities, and each sweep;
//  - one build attempt over the table the sweeps left (its request is posted and played);
//  - Tick over 100 open offer lists;
// beside the same cities' GetRouteLength and CanBuildTrack calls alone, and the bytes an AI holds
// with those 100 lists. The reference workload is timed in the same run.
//
// Usage: shortline_ai_bench [game folder]   (the build's game folder by default)
#include "bench/BenchReference.h"
#include "tests/support/HeadlessDriver.h"
#include "tests/support/TempDir.h"

#include "ai/ShortlineAI.h"
#include "ai/ShortlineSearch.h"
#include "ai/WorldState.h"
#include "app/shell/VaspApp.h"
#include "companies/ShortlineOffer.h"
#include "engine/Game.h"
#include "engine/GameInterface.h"
#include "lib/RandomGenerator.h"
#include "world/City.h"
#include "world/CityArray.h"
#include "world/TrackSegment.h"
#include "world/TrackSegmentArray.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;

// Sets how far the game plays before the second measurement: main stops it at intervals of 10 *
// 1440 = 14,400 ticks.
constexpr int32_t kTicksPerYear = 1440;
constexpr int kOfferLists = 100;

// The results of one measurement, filled by measure() and read by print() and goalsMet(). The
// three-element arrays share one index order: 0 isolated, 1 branch, 2 bridge. The ticks and
// aiBytes keep their empty values when the shortline company owns no track segment.
struct Figures
{
    const char* when = "";
    Timings passes[3];
    double sweepMs[3] = {};
    int candidates[3] = {};
    double buildUs = 0;
    const char* buildResult = "";
    double bareMs = 0;
    Timings ticks;
    size_t aiBytes = 0;
    // Set by main for the later measurement alone; it both ends the game and tells main that there
    // is something to print.
    bool done = false;
};

const char* resultName(ShortlineBuildResult result)
{
    switch (result)
    {
    case ShortlineBuildResult::ChanceFailed:
        return "chance failed";
    case ShortlineBuildResult::NonePicked:
        return "none picked";
    case ShortlineBuildResult::RouteFailed:
        return "route failed";
    case ShortlineBuildResult::Posted:
        return "posted";
    }
    return "";
}

// What the searches ask of each city, alone: the route lengths and build checks to its neighbours.
double bareChecksMs(const CShortlineSearchSettings& settings)
{
    CGame& game = GetGame();
    CWorldState& world = GetWorldState();
    const int16_t shortline = game.m_iShortlinePlayer;
    const double t0 = threadCpuMs();
    for (int c = 0; c < game.GetCityArray().GetCount(); ++c)
    {
        const CCity* city = game.GetCity(c);
        if (!city) continue;
        // The second bound keeps a large setting from reading past a city's neighbour slots.
        for (int i = 0; i < settings.m_iNeighborsToCheck && i < kCityNeighbourCount; ++i)
        {
            const uint16_t n = city->GetNeighbour(i);
            if (n == kNoCity) continue;
            // The volatile stores keep the optimiser from dropping two calls whose results are
            // otherwise unused, which would leave an empty loop to time.
            volatile int length = world.GetRouteLength(c, n);
            volatile int check = CGameInterface::CanBuildTrack(c, n, (uint16_t)shortline, 0xFFFF, nullptr);
            (void)length;
            (void)check;
        }
    }
    return threadCpuMs() - t0;
}

// Runs inside the driver's callbacks on a game in progress. The order matters: the sweeps fill the
// table that the build attempt consumes, and the offer lists come last so that their heap growth
// is counted apart from the searches.
void measure(Figures& f, const char* when)
{
    f.when = when;
    CGame& game = GetGame();
    CRandomGenerator& draws = game.GetAIRandom();
    // The previous owner is remembered because the generator belongs to the running game; it is
    // put back on the last line, so an early return added in between would leave the game's draws
    // without their owner.
    const int owner = draws.getOwnerThread();
    draws.setOwnerThread(-1); // this thread stands in for the AI thread's draws

    CShortlineAI ai(game.m_iShortlinePlayer);
    ai.Init(true, false);
    ai.Start();
    CShortlineAIScript& script = *ai.GetScript();
    // The searches run with the numbers the started script holds, so a change to those defaults
    // changes the benchmark too.
    CShortlineSearchSettings settings;
    settings.m_iMaxPlayers = script.m_iMaxPlayers;
    settings.m_iMinConnectionsForBranch = script.m_iMinConnectionsForBranch;
    settings.m_iNeighborsToCheck = script.m_iNeighborsToCheck;
    settings.m_iChanceToBuild = script.m_iChanceToBuild;

    using Pass = void (*)(int16_t&, CShortlineCandidates&, const CShortlineSearchSettings&);
    const Pass passes[3] = {SearchIsolatedPass, SearchBranchPass, SearchBridgePass};
    const int cities = game.GetCityArray().GetCount();
    // Keeps the first table that has a candidate, in the order of the passes: with 0 isolated, 3
    // branch and 5 bridge candidates it is the branch table. If all three are empty, the build
    // attempt gets an empty one.
    CShortlineCandidates kept;
    for (int k = 0; k < 3; ++k)
    {
        CShortlineCandidates table;
        int16_t cursor = 0;
        const double sweep0 = threadCpuMs();
        // Each pass moves the cursor forward by reference, and the table gathers candidates over
        // the whole sweep. The sweep ends when the cursor reaches the city count.
        while (cursor < cities)
        {
            const int16_t before = cursor;
            const double t0 = threadCpuMs();
            passes[k](cursor, table, settings);
            // Milliseconds become microseconds here: a pass of 0.35 ms is stored as 350.
            f.passes[k].us.push_back((threadCpuMs() - t0) * 1000.0);
            // Without this check a pass that leaves the cursor where it was would repeat for ever.
            // The sweep's time and candidate count then cover the cities up to that point.
            if (cursor == before) break; // a city without a record
        }
        // Taken around the whole loop, so it also holds the clock reads and the storing of each
        // pass's time.
        f.sweepMs[k] = threadCpuMs() - sweep0;
        f.candidates[k] = table.m_iCount;
        if (table.m_iCount > 0 && kept.m_iCount == 0) kept = table;
    }
    f.bareMs = bareChecksMs(settings);

    {
        const double t0 = threadCpuMs();
        const ShortlineBuildResult result =
            AttemptShortlineBuild(kept, settings.m_iChanceToBuild, "SL: Bench");
        // The time is kept together with the outcome, since it can only be compared with that of
        // an attempt that ended the same way.
        f.buildUs = (threadCpuMs() - t0) * 1000.0;
        f.buildResult = resultName(result);
    }

    // 100 open lists, one offer each, on the shortline company's segments in turn.
    std::vector<int32_t> segments;
    const CTrackSegmentArray& all = game.GetTrackSegmentArray();
    for (int i = 0; i < all.GetCount(); ++i)
        if (const CTrackSegment* s = all.GetSegment(i))
            if (s->GetOwner() == game.m_iShortlinePlayer) segments.push_back(s->GetId());
    // The guard also protects the modulo below, which would divide by zero with no segments.
    if (!segments.empty())
    {
        // Read after the segment vector is built, so that the vector's own memory stays out of the
        // AI's bytes.
        const size_t before = heapInUse();
        LinkedList& lists = script.m_offerLists;
        for (int i = 0; i < kOfferLists; ++i)
        {
            auto* offer = new CShortlineOffer;
            // The segments are used in turn: with three of them, offers 0 to 5 go to segments 0,
            // 1, 2, 0, 1, 2.
            offer->Setup(segments[(size_t)i % segments.size()], game.GetLocalPlayer(), 50, false, false);
            lists.append(new CShortlineOfferList(offer));
        }
        // The two objects' own sizes plus the heap growth of the lists, their offers and the list
        // nodes. It is read before the Ticks, whose timings allocate as well.
        f.aiBytes = sizeof(CShortlineAI) + sizeof(CShortlineAIScript) + (heapInUse() - before);
        for (LinkedListNode* node = lists.getHead(); node; node = node->next)
        {
            const double t0 = threadCpuMs();
            static_cast<CShortlineOfferList*>(node->object)->Tick();
            f.ticks.us.push_back((threadCpuMs() - t0) * 1000.0);
        }
    }
    draws.setOwnerThread(owner);
}

void printTimings(const char* what, const Timings& t, double referenceUs)
{
    std::printf("    %-22s mean %.1f us, 99.9th percentile %.1f us, worst %.1f us over %zu; mean %.5f of the"
                " reference\n",
                what, t.mean(), t.p999(), t.worst(), t.us.size(),
                referenceUs > 0 ? t.mean() / referenceUs : 0);
}

void print(const Figures& f, double reference)
{
    // The reference arrives in milliseconds while the timings are in microseconds: a mean of 50 us
    // against a reference of 10 ms prints as 0.00500.
    const double referenceUs = reference * 1000.0;
    const char* names[3] = {"isolated", "branch", "bridge"};
    std::printf("  %s:\n", f.when);
    for (int k = 0; k < 3; ++k)
    {
        char label[64];
        std::snprintf(label, sizeof label, "%s search pass:", names[k]);
        printTimings(label, f.passes[k], referenceUs);
        std::printf("    %-22s %.2f ms (%d candidates)\n", "  whole sweep:", f.sweepMs[k], f.candidates[k]);
    }
    const double sweeps = f.sweepMs[0] + f.sweepMs[1] + f.sweepMs[2];
    std::printf("    the cities' route lengths and build checks alone: %.2f ms; the three sweeps %.2f times"
                " that\n",
                f.bareMs, f.bareMs > 0 ? sweeps / f.bareMs : 0);
    std::printf("    build attempt: %.1f us (%s)\n", f.buildUs, f.buildResult);
    printTimings("offer list Tick:", f.ticks, referenceUs);
    std::printf("    the AI with %d offer lists: %zu bytes (%.2f MB)\n", kOfferLists, f.aiBytes,
                f.aiBytes / (1024.0 * 1024.0));
}

// Every search must meet both time limits, and the bytes must stay below 2,097,152. The limits are
// strict, so a sweep of exactly 50 ms misses. The build attempt and the Ticks are printed but not
// judged.
bool goalsMet(const Figures& f)
{
    bool met = f.aiBytes < 2u * 1024u * 1024u;
    for (int k = 0; k < 3; ++k)
        met = met && f.passes[k].p999() < 2000.0 && f.sweepMs[k] < 50.0;
    return met;
}

} // namespace

int main(int argc, char** argv)
{
    fs::path game = argc > 1 ? fs::path(argv[1]) : fs::path(VELMARCH_GAME_DIR);
    TempDir dir;
    if (!PrepareGameCopy(game, dir.path(), "shortline_ai_bench")) return 1;
    // Timed before the driver runs, so the game's work does not mix with the reference.
    const double reference = referenceMs();

    Figures atLaunch, later;
    HeadlessSettings settings;
    settings.companies = 3;
    // Fixed seeds make each run start from the same random draws, which keeps the figures of two
    // runs comparable.
    settings.engineSeed = 1850;
    settings.cargoSeed = 4242;
    settings.uiSeed = 77;
    settings.aiSeed = 99;
    settings.ticksPerPulse = 10;
    settings.pulseInterval = std::chrono::microseconds(0);
    settings.deadline = std::chrono::seconds(1800);
    settings.onLaunched = [&] { measure(atLaunch, "at the launch"); };
    settings.stopEvery = 10 * kTicksPerYear;
    settings.onStop = [&](int32_t)
    {
        // A further stop may come before the driver asks giveUp; it must not measure again over
        // the finished figures.
        if (later.done) return;
        measure(later, "after ten game years");
        later.done = true;
    };
    settings.giveUp = [&] { return later.done; };
    HeadlessDriver driver(GetApp());
    driver.Run(settings);
    // Reached without the later measurement, for example when the deadline of 1,800 seconds passes
    // first. Nothing is printed then, not even the figures from the launch.
    if (!later.done)
    {
        std::fprintf(stderr, "shortline_ai_bench: the game did not run ten years\n");
        return 1;
    }

    std::printf("Shortline AI: the default game with 2 computer companies\n");
    print(atLaunch, reference);
    print(later, reference);
    std::printf("  reference work:  %.3f ms\n", reference);
    std::printf("  goals: a pass's 99.9th percentile under 2 ms, a sweep under 50 ms, under 2 MB for the AI"
                " with 100 lists: %s\n",
                goalsMet(atLaunch) && goalsMet(later) ? "met" : "not met");
    // A missed goal shows only in the printed text; the exit code reports whether the benchmark
    // ran.
    return 0;
}
