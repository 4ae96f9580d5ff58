// Award AI benchmark: the default game with seven computer companies played by the tests' headless
// driver, its opponents' thread paced, for ten game years. It times, in processor time:
//  - every pass of a computer company that races for a transcontinental route and works toward a
//    fill award at once (with a prevention project too where the scenario makes one: the default
//    scenario's prestige victory makes none), on the opponents' real thread, over the ten years;
//  - after the ten years, with the opponents' thread waiting: each transcontinental route's base
//    evaluation (every company) beside the award's own route search over the same route (from
//    every finished segment at one of the route's source cities to its award cities), one probe of
//    each shortline segment at the route's cities, and the pass of each fill award's state;
// and the heap the award states hold, freed when they are deleted. The reference workload is timed
// in the same run.
//
// Usage: award_ai_bench [game folder]   (the build's game folder by default)
#include "bench/AIPassClock.h"
#include "bench/BenchReference.h"
#include "tests/support/HeadlessDriver.h"
#include "tests/support/TempDir.h"

#include "ai/AIPlayer.h"
#include "ai/AIProject.h"
#include "ai/AIThread.h"
#include "ai/TrackFillState.h"
#include "ai/TransconState.h"
#include "ai/WorldState.h"
#include "app/shell/VaspApp.h"
#include "companies/Scenario.h"
#include "companies/TransconBonus.h"
#include "engine/Game.h"
#include "lib/RandomGenerator.h"
#include "world/City.h"
#include "world/CitySet.h"
#include "world/TrackSegment.h"
#include "world/TrackSegmentArray.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;

constexpr int32_t kTicksPerYear = 1440;
constexpr int32_t kYears = 10;
// Each route is evaluated, and searched by the award, this many times over.
constexpr int kRounds = 5;

// A transcon and a track-fill project; prevention projects come only with the victories that ask
// for them.
bool racesForAwards(CAIPlayer& ai)
{
    bool transcon = false, fill = false, prevent = false;
    for (int i = 0; i < ai.m_Projects.getUsedSize(); ++i)
        if (auto* project = static_cast<CAIProject*>(ai.m_Projects.get(i)))
        {
            transcon |= project->GetType() == PJ_TRANSCON;
            fill |= project->GetType() == PJ_TRACK_FILL;
            prevent |= project->GetType() == PJ_TRANSCON_PREVENT;
        }
    const int victory = GetGame().GetScenario() ? GetGame().GetScenario()->GetVictoryType() : 0;
    const bool preventing = victory >= 2 && victory <= 4;
    return transcon && fill && (prevent || !preventing);
}

// The passes of companies that race for the awards, timed on the opponents' thread.
std::mutex gPassLock;
Timings gPasses;
std::vector<int> gTimedCompanies;
std::atomic<bool> gTiming{true};

class TimedAwardAI : public CAIPlayer
{
public:
    using CAIPlayer::CAIPlayer;

    void doit() override
    {
        const bool timed = gTiming.load() && racesForAwards(*this);
        const double t0 = threadCpuMs();
        CAIPlayer::doit();
        if (!timed) return;
        const double us = (threadCpuMs() - t0) * 1000.0;
        std::lock_guard<std::mutex> hold(gPassLock);
        gPasses.us.push_back(us);
        bool known = false;
        for (int id : gTimedCompanies)
            known |= id == m_iPlayer;
        if (!known) gTimedCompanies.push_back(m_iPlayer);
    }
};

CAIPlayer* makeAwardAI(int16_t player, int type)
{
    ai_bench::noteAIThread();
    if (type == PLAYER_KIND_SHORTLINE) return new CShortlineAI(player);
    return new TimedAwardAI(player);
}

struct RouteFigures
{
    int award = -1, route = -1;
    std::string name;
    int competitors = 0;
    int starts = 0, found = 0; // the award's searches and how many reached an award city
    int probes = 0;
    Timings base, awardSearch, probe;
};

struct FillFigures
{
    int award = -1;
    std::string name;
    int cities = 0;
    Timings pass;
};

struct Figures
{
    bool measured = false, bytesDone = false;
    std::vector<RouteFigures> routes;
    std::vector<FillFigures> fills;
    int transconStates = 0, fillStates = 0;
    size_t stateBytes = 0;
    // Per computer company at the measuring: its id and its transcon, fill and prevention projects.
    std::vector<std::array<int, 4>> awardProjects;
};

void countAwardProjects(Figures& f)
{
    for (int id = 0; id < kPlayerSlotCount; ++id)
    {
        CAIPlayer* ai = gAIPlayers.Get().m_apPlayers[id];
        if (!ai || id == GetGame().m_iShortlinePlayer) continue;
        std::array<int, 4> counts{id, 0, 0, 0};
        for (int i = 0; i < ai->m_Projects.getUsedSize(); ++i)
            if (auto* project = static_cast<CAIProject*>(ai->m_Projects.get(i)))
            {
                counts[1] += project->GetType() == PJ_TRANSCON;
                counts[2] += project->GetType() == PJ_TRACK_FILL;
                counts[3] += project->GetType() == PJ_TRANSCON_PREVENT;
            }
        f.awardProjects.push_back(counts);
    }
}

// The award's own search over the route: from every finished segment that ends at one of the
// route's source cities, out of that city along the segment, to the route's award cities.
void awardSearch(CTransconBonus& award, int route, RouteFigures& out, bool count)
{
    CCitySet source, middle, destination;
    award.GetRouteCitySets(route, source, middle, destination);
    CTrackSegmentArray& segments = GetGame().GetTrackSegmentArray();
    const double t0 = threadCpuMs();
    int starts = 0, found = 0;
    for (int i = 0; i < segments.GetCount(); ++i)
    {
        CTrackSegment* s = segments.GetSegment(i);
        if (!s || !s->IsLive() || s->IsUnderConstruction()) continue;
        for (int end = 0; end < 2; ++end)
        {
            CCity* at = s->GetEndCityObject(end);
            CCity* other = s->GetEndCityObject(1 - end);
            if (!at || !other || !source.Contains(at)) continue;
            std::vector<CTrackSegment*> path;
            ++starts;
            found += award.FindRoute(other, s, destination, path);
        }
    }
    out.awardSearch.us.push_back((threadCpuMs() - t0) * 1000.0);
    if (count)
    {
        out.starts = starts;
        out.found = found;
    }
}

void measureRoutes(Figures& f)
{
    CScenario* scenario = GetGame().GetScenario();
    CWorldState& world = GetWorldState();
    CTrackSegmentArray& segments = GetGame().GetTrackSegmentArray();
    for (int a = 0; scenario && a < scenario->GetAwardCount(); ++a)
    {
        auto* award = dynamic_cast<CTransconBonus*>(scenario->GetAwardAt(a));
        if (!award) continue;
        for (int r = 0; r < award->GetRouteCount(); ++r)
        {
            CTransconState* state = world.FindTransconState(a, r);
            if (!state || state->m_bDone) continue;
            RouteFigures out;
            out.award = a;
            out.route = r;
            out.name = award->GetName() + " to " + award->GetRoute(r)->GetDestination().GetName();
            out.competitors = state->GetCompetitorCount();
            for (int round = 0; round < kRounds; ++round)
            {
                // A record of the bench's own, so the state keeps its ranking and legs.
                CTransconRecord record(-1);
                const double t0 = threadCpuMs();
                state->EvaluateRecord(&record);
                out.base.us.push_back((threadCpuMs() - t0) * 1000.0);
                awardSearch(*award, r, out, round == 0);
            }
            for (int i = 0; i < segments.GetCount() && !state->m_bDone; ++i)
            {
                const CTrackSegment* s = segments.GetSegment(i);
                if (!s || !s->CanOfferToBuy(kAnyBuyer) ||
                    !(state->IsRouteCity(s->GetEndCity(0)) || state->IsRouteCity(s->GetEndCity(1))))
                    continue;
                const double t0 = threadCpuMs();
                state->ProbeAuction(i);
                out.probe.us.push_back((threadCpuMs() - t0) * 1000.0);
                ++out.probes;
            }
            f.routes.push_back(std::move(out));
        }
    }
    for (int a = 0; scenario && a < scenario->GetAwardCount(); ++a)
    {
        CTrackFillState* state = world.FindTrackFillState(a);
        if (!state || state->m_bDone) continue;
        FillFigures out;
        out.award = a;
        out.name = scenario->GetAwardAt(a)->GetName();
        out.cities = state->GetCityCount();
        for (int round = 0; round < kRounds; ++round)
        {
            const double t0 = threadCpuMs();
            state->doit();
            out.pass.us.push_back((threadCpuMs() - t0) * 1000.0);
        }
        f.fills.push_back(std::move(out));
    }
}

void onStop(Figures& f, int32_t tick)
{
    if (f.measured || tick < kYears * kTicksPerYear) return;
    gTiming.store(false);
    {
        ai_bench::AIDrawsHere draws; // this thread stands in for the AI thread's draws
        countAwardProjects(f);
        measureRoutes(f);
    }
    f.measured = true;
}

// Once the measuring is done, with the opponents' thread waiting: the award states deleted, the
// heap they free their bytes. True ends the run.
bool onPass(Figures& f)
{
    if (!f.measured) return false;
    if (f.bytesDone) return true;
    CWorldState& world = GetWorldState();
    f.transconStates = world.m_TransconStates.getCount();
    f.fillStates = world.m_TrackFillStates.getCount();
    const size_t before = heapInUse();
    world.m_TransconStates.deleteAll();
    world.m_TrackFillStates.deleteAll();
    const size_t after = heapInUse();
    f.stateBytes = before > after ? before - after : 0;
    f.bytesDone = true;
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    fs::path game = argc > 1 ? fs::path(argv[1]) : fs::path(VELMARCH_GAME_DIR);
    TempDir dir;
    if (!PrepareGameCopy(game, dir.path(), "award_ai_bench")) return 1;
    const double reference = referenceMs();

    ai_bench::installTimedAIs(makeAwardAI);
    Figures figures;
    HeadlessSettings settings = ai_bench::pacedGame(std::chrono::seconds(3600));
    settings.onStop = [&](int32_t tick) { onStop(figures, tick); };
    settings.giveUp = [&] { return onPass(figures); };
    HeadlessDriver driver(GetApp());
    driver.Run(settings);
    ai_bench::removeTimedAIs();
    if (!figures.bytesDone)
    {
        std::fprintf(stderr, "award_ai_bench: the game did not run ten years with its computer companies\n");
        return 1;
    }

    const double referenceUs = reference * 1000.0;
    std::printf("Award AI: the default game with seven computer companies, after %d game years\n", kYears);
    double worstBase = 0, worstRatio = 0, worstProbe = 0;
    for (const RouteFigures& r : figures.routes)
    {
        const double ratio = r.awardSearch.mean() > 0 ? r.base.mean() / r.awardSearch.mean() : 0;
        worstBase = std::max(worstBase, r.base.worst());
        // Without a finished segment at a source city the award's search does nothing to compare.
        if (r.starts > 0) worstRatio = std::max(worstRatio, ratio);
        if (!r.probe.us.empty()) worstProbe = std::max(worstProbe, r.probe.worst());
        std::printf("  route %d of award %d (%s), %d companies with a route:\n", r.route, r.award,
                    r.name.c_str(), r.competitors);
        std::printf("    base evaluation: mean %.1f us, worst %.1f us over %d rounds; the award's own search"
                    " (%d starts, %d reaching an award city): mean %.1f us; ratio %.2f%s; mean %.5f of the"
                    " reference\n",
                    r.base.mean(), r.base.worst(), kRounds, r.starts, r.found, r.awardSearch.mean(), ratio,
                    r.starts > 0 ? "" : " (no start: not compared)",
                    referenceUs > 0 ? r.base.mean() / referenceUs : 0);
        if (r.probe.us.empty())
            std::printf("    shortline probe: no shortline segment at the route's cities\n");
        else
            ai_bench::printTimings(17, "shortline probe:", r.probe, "segments", referenceUs);
    }
    for (const FillFigures& fill : figures.fills)
    {
        std::printf("  fill award %d (%s), %d cities:\n", fill.award, fill.name.c_str(), fill.cities);
        ai_bench::printTimings(17, "state's pass:", fill.pass, "rounds", referenceUs);
    }
    std::printf("  award projects (transcon, fill, prevention) by company:");
    for (const auto& c : figures.awardProjects)
        std::printf(" %d: %d, %d, %d;", c[0], c[1], c[2], c[3]);
    std::printf("\n  companies racing for a route and a fill award at once:");
    for (int id : gTimedCompanies)
        std::printf(" %d", id);
    std::printf("\n");
    ai_bench::printTimings(17, "AI pass:", gPasses, "passes", referenceUs);
    std::printf("  award states: %d transcon, %d track-fill: %zu bytes (%.2f MB)\n", figures.transconStates,
                figures.fillStates, figures.stateBytes, figures.stateBytes / (1024.0 * 1024.0));
    std::printf("  reference work:  %.3f ms\n", reference);

    const bool baseOk = !figures.routes.empty() && worstBase < 100000.0 && worstRatio <= 3.0;
    const bool probeOk = worstProbe < 5000.0;
    const bool passOk = !gPasses.us.empty() && gPasses.p999() < 10000.0;
    const bool bytesOk = figures.stateBytes < 10u * 1024u * 1024u;
    std::printf("  goals: a base evaluation under 100 ms per route (worst %.1f us) and within 3 times the"
                " award's search where it has a start (largest ratio %.2f): %s; a probe under 5 ms (worst "
                "%.1f us): %s; an AI"
                " pass's 99.9th percentile under 10 ms: %s; under 10 MB of award states: %s\n",
                worstBase, worstRatio, baseOk ? "met" : "not met", worstProbe, probeOk ? "met" : "not met",
                passOk ? "met" : "not met", bytesOk ? "met" : "not met");
    return 0;
}
