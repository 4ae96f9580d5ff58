// Regional AI benchmark: the default game with seven computer companies played by the tests'
// headless driver, its opponents' thread paced, for five game years. It times, in processor time:
//  - every pass of the opponents' real thread over the five years, read from that thread's clock
//    at each paced stop;
//  - after the five years, with the simulation lock held shared: FindRoute of a regional project
//    to every city of each region of the scenario, beside a bare A* over the same city graph (the
//    world state's neighbours and route lengths) from the same starts to the same goal;
//  - one doit and one Optimize of each company's regional projects;
// and the heap each company's AI with its projects and moves holds, freed when it is deleted. The
// reference workload is timed in the same run.
//
// Usage: regional_ai_bench [game folder]   (the build's game folder by default)
#include "bench/AIPassClock.h"
#include "bench/BenchReference.h"
#include "tests/support/HeadlessDriver.h"
#include "tests/support/TempDir.h"

#include "ai/AIPlayer.h"
#include "ai/AIProject.h"
#include "ai/AIThread.h"
#include "ai/PJRegionalDominance.h"
#include "ai/ShortlineAI.h"
#include "ai/WorldState.h"
#include "app/shell/VaspApp.h"
#include "companies/Player.h"
#include "companies/PlayerArray.h"
#include "companies/ScenarioRegion.h"
#include "engine/Game.h"
#include "lib/AStar.h"
#include "lib/RandomGenerator.h"
#include "world/City.h"
#include "world/CityArray.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;

constexpr int32_t kTicksPerYear = 1440;
constexpr int32_t kYears = 5;
// Each region's cities are searched for this many times over.
constexpr int kRouteRounds = 3;

// The bench's own route search: a city reached over the world state's neighbours, the route
// lengths its costs, the straight route length to the goal (the search's parameter) its estimate.
class BareCityNode : public AStarNode
{
public:
    BareCityNode(BareCityNode* parentNode, int16_t city, int32_t leg, int goal)
        : AStarNode(parentNode), m_iCity(city)
    {
        h = GetWorldState().GetRouteLength(city, goal);
        c = parentNode ? parentNode->c + leg : 0;
        f = c + h;
    }

    int compare(const LibObject* other, int mode) const override
    {
        if (mode != 1) return AStarNode::compare(other, 0);
        const int16_t theirs = static_cast<const BareCityNode*>(other)->m_iCity;
        return m_iCity < theirs ? -1 : m_iCity > theirs ? 1 : 0;
    }

    void expand(AStarSearch& search) override
    {
        const CCityState* state = GetWorldState().GetCityState(m_iCity);
        if (!state) return;
        for (const CityNeighbourSlot& slot : state->m_aSlots)
            if (slot.m_pNeighbour)
                search.testNode(new BareCityNode(this, slot.m_pNeighbour->m_iCityId, slot.m_iRouteLength,
                                                 search.getParameter()));
    }

    bool isGoal(AStarSearch& search) override { return m_iCity == search.getParameter(); }

    int16_t m_iCity;
};

// The bare search from every city the company may lay track into, as FindRoute starts.
bool bareRoute(int goal, int player)
{
    AStarSearch search(goal);
    const CCityArray& cities = GetGame().GetCityArray();
    for (int i = 0; i < cities.GetCount(); ++i)
    {
        const CCity* city = cities.GetCity(i);
        if (city && city->CheckPlayerAccess(player, nullptr, false))
            search.addToOpen(new BareCityNode(nullptr, (int16_t)city->GetId(), 0, goal));
    }
    return search.findGoal() != nullptr;
}

struct RegionFigures
{
    std::string name;
    int cities = 0;
    int company = -1;
    bool access = false; // the company may build in the region's country
    int found = 0, bareFound = 0;
    Timings route, bare;
};

struct CompanyBytes
{
    int company = -1;
    int projects = 0, regional = 0, moves = 0;
    size_t bytes = 0;
};

struct Figures
{
    bool launched = false, measured = false, bytesDone = false;
    double lastAIUs = 0;
    Timings passes;
    std::vector<RegionFigures> regions;
    Timings doits, optimizes;
    std::vector<CompanyBytes> companies;
};

CAIPlayer* aiOf(int id)
{
    return id >= 0 && id < kPlayerSlotCount ? gAIPlayers.Get().m_apPlayers[id] : nullptr;
}

bool isComputerCompany(int id)
{
    return aiOf(id) && id != GetGame().m_iShortlinePlayer;
}

bool hasRegionalProject(CAIPlayer* ai, int region)
{
    for (int i = 0; i < ai->m_Projects.getUsedSize(); ++i)
    {
        auto* project = static_cast<CAIProject*>(ai->m_Projects.get(i));
        if (project && project->GetType() == PJ_REGIONAL_DOMINANCE &&
            static_cast<PJRegionalDominance*>(project)->m_iRegion == region)
            return true;
    }
    return false;
}

// The first company whose regional project works the region and that may build in the region's
// country, else the first with such a project, else the first computer company.
CAIPlayer* companyForRegion(const CRegionState& region)
{
    CAIPlayer* first = nullptr;
    CAIPlayer* working = nullptr;
    for (int id = 0; id < kPlayerSlotCount; ++id)
    {
        if (!isComputerCompany(id)) continue;
        CAIPlayer* ai = aiOf(id);
        if (!first) first = ai;
        if (!hasRegionalProject(ai, region.m_iRegionId)) continue;
        if (!working) working = ai;
        const CPlayer* company = GetGame().GetPlayerArray().GetPlayer(id);
        if (company && company->HasCountryAccess(region.m_iCountry)) return ai;
    }
    return working ? working : first;
}

void measureRoutes(Figures& f)
{
    CGame& game = GetGame();
    CWorldState& world = GetWorldState();
    for (int r = 0; r < world.m_Regions.getUsedSize(); ++r)
    {
        const auto* state = static_cast<const CRegionState*>(world.m_Regions.get(r));
        const CScenarioRegion* scenarioRegion = game.GetScenarioRegion(r);
        if (!state || !scenarioRegion || state->m_Cities.getCount() == 0) continue;
        CAIPlayer* ai = companyForRegion(*state);
        if (!ai) return;
        RegionFigures out;
        out.name = scenarioRegion->GetDisplayName();
        out.cities = state->m_Cities.getCount();
        out.company = ai->m_iPlayer;
        const CPlayer* company = game.GetPlayerArray().GetPlayer(ai->m_iPlayer);
        out.access = company && company->HasCountryAccess(state->m_iCountry);
        // A project of the bench's own, so the company's projects keep their searches.
        PJRegionalDominance project(r);
        project.m_pAI = ai;
        for (int round = 0; round < kRouteRounds; ++round)
            for (LinkedListNode* n = state->m_Cities.getHead(); n; n = n->next)
            {
                const int goal = static_cast<const CCityState*>(n->object)->m_iCityId;
                double t0 = threadCpuMs();
                const bool found = project.FindRoute(goal, -1) != nullptr;
                out.route.us.push_back((threadCpuMs() - t0) * 1000.0);
                t0 = threadCpuMs();
                const bool bareFound = bareRoute(goal, ai->m_iPlayer);
                out.bare.us.push_back((threadCpuMs() - t0) * 1000.0);
                if (round == 0)
                {
                    out.found += found;
                    out.bareFound += bareFound;
                }
            }
        f.regions.push_back(std::move(out));
    }
}

// One doit of each company's regional projects, then one Optimize of each.
void measureProjects(Figures& f)
{
    std::vector<PJRegionalDominance*> projects;
    for (int id = 0; id < kPlayerSlotCount; ++id)
    {
        if (!isComputerCompany(id)) continue;
        CAIPlayer* ai = aiOf(id);
        for (int i = 0; i < ai->m_Projects.getUsedSize(); ++i)
        {
            auto* project = static_cast<CAIProject*>(ai->m_Projects.get(i));
            if (project && project->GetType() == PJ_REGIONAL_DOMINANCE)
                projects.push_back(static_cast<PJRegionalDominance*>(project));
        }
    }
    for (PJRegionalDominance* project : projects)
    {
        const double t0 = threadCpuMs();
        project->doit();
        f.doits.us.push_back((threadCpuMs() - t0) * 1000.0);
    }
    for (PJRegionalDominance* project : projects)
    {
        const double t0 = threadCpuMs();
        project->Optimize();
        f.optimizes.us.push_back((threadCpuMs() - t0) * 1000.0);
    }
}

// At each paced stop, after the opponents' pass: that pass's time; after the five years the
// searches and the projects.
void onStop(Figures& f, int32_t tick)
{
    if (!f.launched || f.measured || !ai_bench::gHaveAIClock.load()) return;
    const double now = ai_bench::aiClockUs();
    // The pass that made the AIs began before its clock was known: it is not timed.
    if (f.lastAIUs > 0) f.passes.us.push_back(now - f.lastAIUs);
    f.lastAIUs = now;
    if (tick < kYears * kTicksPerYear) return;

    {
        ai_bench::AIDrawsHere draws; // this thread stands in for the AI thread's draws
        measureRoutes(f);
        measureProjects(f);
    }
    f.measured = true;
}

// Once the measuring is done, with the opponents' thread waiting: each computer company's AI
// deleted in turn, the heap it frees its bytes. True ends the run.
bool onPass(Figures& f)
{
    if (!f.measured) return false;
    if (f.bytesDone) return true;
    for (int id = 0; id < kPlayerSlotCount; ++id)
    {
        if (!isComputerCompany(id)) continue;
        CAIPlayer*& slot = gAIPlayers.Get().m_apPlayers[id];
        CompanyBytes out;
        out.company = id;
        out.projects = slot->m_Projects.getUsedSize();
        for (int i = 0; i < out.projects; ++i)
        {
            auto* project = static_cast<CAIProject*>(slot->m_Projects.get(i));
            if (project && project->GetType() == PJ_REGIONAL_DOMINANCE) ++out.regional;
        }
        out.moves = slot->m_AllMoves.getCount();
        const size_t before = heapInUse();
        delete slot;
        slot = nullptr;
        const size_t after = heapInUse();
        out.bytes = before > after ? before - after : 0;
        f.companies.push_back(out);
    }
    f.bytesDone = true;
    return true;
}

} // namespace

int main(int argc, char** argv)
{
    fs::path game = argc > 1 ? fs::path(argv[1]) : fs::path(VELMARCH_GAME_DIR);
    TempDir dir;
    if (!PrepareGameCopy(game, dir.path(), "regional_ai_bench")) return 1;
    const double reference = referenceMs();

    ai_bench::installTimedAIs();
    Figures figures;
    HeadlessSettings settings = ai_bench::pacedGame(std::chrono::seconds(1800));
    settings.onLaunched = [&]
    {
        if (ai_bench::gHaveAIClock.load()) figures.lastAIUs = ai_bench::aiClockUs();
        figures.launched = true;
    };
    settings.onStop = [&](int32_t tick) { onStop(figures, tick); };
    settings.giveUp = [&] { return onPass(figures); };
    HeadlessDriver driver(GetApp());
    driver.Run(settings);
    ai_bench::removeTimedAIs();
    if (!figures.bytesDone)
    {
        std::fprintf(stderr,
                     "regional_ai_bench: the game did not run five years with its computer companies\n");
        return 1;
    }

    const double referenceUs = reference * 1000.0;
    std::printf("Regional AI: the default game with %zu computer companies, after %d game years\n",
                figures.companies.size(), kYears);
    std::printf("  FindRoute to each city of a region (%d rounds), beside the bare A* over the same city"
                " graph:\n",
                kRouteRounds);
    const RegionFigures* largest = nullptr;
    const RegionFigures* largestOpen = nullptr; // the largest whose country the company may build in
    for (const RegionFigures& r : figures.regions)
    {
        if (!largest || r.cities > largest->cities) largest = &r;
        if (r.access && (!largestOpen || r.cities > largestOpen->cities)) largestOpen = &r;
        std::printf("    %-24s %3d cities, company %d%s: FindRoute mean %.1f us, worst %.1f us (%d found);"
                    " bare A* mean %.1f us, worst %.1f us (%d found); ratio %.2f; mean %.5f of the"
                    " reference\n",
                    r.name.c_str(), r.cities, r.company, r.access ? "" : " (no access)", r.route.mean(),
                    r.route.worst(), r.found, r.bare.mean(), r.bare.worst(), r.bareFound,
                    r.bare.mean() > 0 ? r.route.mean() / r.bare.mean() : 0,
                    referenceUs > 0 ? r.route.mean() / referenceUs : 0);
    }
    ai_bench::printTimings(15, "regional doit:", figures.doits, "projects", referenceUs);
    ai_bench::printTimings(15, "Optimize:", figures.optimizes, "projects", referenceUs);
    ai_bench::printTimings(15, "AI pass:", figures.passes, "passes", referenceUs);
    std::printf("  each company's AI with its projects and moves, freed when deleted:\n");
    size_t most = 0;
    for (const CompanyBytes& c : figures.companies)
    {
        most = std::max(most, c.bytes);
        std::printf("    company %d: %d projects (%d regional), %d moves: %zu bytes (%.2f MB)\n", c.company,
                    c.projects, c.regional, c.moves, c.bytes, c.bytes / (1024.0 * 1024.0));
    }
    std::printf("  reference work:  %.3f ms\n", reference);

    auto routeOk = [](const RegionFigures* r) {
        return r && r->route.worst() < 2000.0 && r->bare.mean() > 0 &&
               r->route.mean() <= 1.5 * r->bare.mean();
    };
    const bool passOk = !figures.passes.us.empty() && figures.passes.p999() < 10000.0;
    const bool bytesOk = most < 2u * 1024u * 1024u;
    std::printf(
        "  goals: FindRoute (each call) under 2 ms for the largest region (%s, %d of %d routes found)"
        " and its mean within 1.5 times the bare A*'s: %s (for the largest region the company may"
        " build in, %s: %s); a pass's 99.9th percentile under 10 ms: %s; under 2 MB per company: %s\n",
        largest ? largest->name.c_str() : "none", largest ? largest->found : 0, largest ? largest->cities : 0,
        routeOk(largest) ? "met" : "not met", largestOpen ? largestOpen->name.c_str() : "none",
        routeOk(largestOpen) ? "met" : "not met", passOk ? "met" : "not met", bytesOk ? "met" : "not met");
    return 0;
}
