// Path search benchmark: plans a route from New York on the Atlantic to San Francisco on the Pacific
// over the default map, cheapest to build, and times it against a plain A* written here over the
// same grid, the same step prices and the same estimate (a binary heap of states with stale entries
// skipped, a cost per tile and arrival direction). The laying distance is opened to the whole map
// so that one leg crosses the continent. Times are the thread's processor time per search, with the
// wall time beside them.
//
// Usage: path_search_bench [game folder]   (the build's game folder by default)
#include "engine/EngineOptions.h"
#include "engine/Game.h"
#include "world/City.h"
#include "world/Directions.h"
#include "world/GhostSegment.h"
#include "world/TileGrid.h"
#include "world/TrackCostTotals.h"

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <queue>
#include <string>
#include <time.h>
#include <vector>

namespace
{

using Clock = std::chrono::steady_clock;

// Wall time, and the thread's own processor time, which a busy machine disturbs less.
struct Stopwatch
{
    Clock::time_point wall = Clock::now();
    double cpu = threadMilliseconds();

    static double threadMilliseconds()
    {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return (double)t.tv_sec * 1000.0 + (double)t.tv_nsec / 1e6;
    }
    double WallMs() const { return std::chrono::duration<double, std::milli>(Clock::now() - wall).count(); }
    double CpuMs() const { return threadMilliseconds() - cpu; }
};

struct PlainResult
{
    int64_t cost = -1;
    int64_t expanded = 0;
};

// The plain A*: states are (tile, arrival direction), the start has its own state; a city tile
// other than the two end cities is not passed through, as the planner does.
PlainResult plainAStar(int startCity, int endCity)
{
    CGame& game = GetGame();
    const CTileGrid& grid = game.GetTileGrid();
    const CCity* from = game.GetCity(startCity);
    const CCity* to = game.GetCity(endCity);
    const int width = grid.GetWidth(), height = grid.GetHeight();
    const int sx = from->GetTileX(0), sy = from->GetTileY(0);
    const int ex = to->GetTileX(0), ey = to->GetTileY(0);
    const int64_t miles = std::max(1, game.GetEngineOptions().nMilesPerGameSquare);
    const int64_t reach = game.GetEngineOptions().nLayTrackMaximumDistance;
    const int64_t limit = reach * reach / (miles * miles);

    const size_t states = (size_t)width * (size_t)height * 9;
    std::vector<int64_t> best(states, INT64_MAX);
    std::vector<uint8_t> closed(states, 0);
    auto index = [&](int x, int y, int arrival)
    { return ((size_t)y * (size_t)width + (size_t)x) * 9 + (size_t)arrival; };
    struct Entry
    {
        int64_t f;
        int64_t g;
        int32_t x, y;
        uint8_t arrival; // 8 for the start
        bool operator>(const Entry& other) const { return f > other.f; }
    };
    std::priority_queue<Entry, std::vector<Entry>, std::greater<Entry>> open;
    int32_t hc = 0, hr = 0;
    grid.EstimatePathCost(sx, sy, ex, ey, hc, hr);
    open.push({hc, 0, sx, sy, 8});
    best[index(sx, sy, 8)] = 0;

    PlainResult result;
    while (!open.empty())
    {
        const Entry e = open.top();
        open.pop();
        const size_t at = index(e.x, e.y, e.arrival);
        if (closed[at] || e.g > best[at]) continue;
        closed[at] = 1;
        ++result.expanded;
        const CTile* tile = grid.GetTileAt(e.x, e.y);
        const int city = tile->GetCityId();
        if (city == endCity)
        {
            result.cost = e.g;
            return result;
        }
        if (city >= 0 && city != startCity) continue;
        const int arrival = e.arrival == 8 ? kNoDirection : e.arrival;
        for (int d = 0; d < DIRECTION_COUNT; ++d)
        {
            if (arrival != kNoDirection && d == OppositeDirection(arrival)) continue;
            const int nx = e.x + kDirectionDx[d], ny = e.y + kDirectionDy[d];
            if (!grid.IsInBounds(nx, ny)) continue;
            const int64_t dx = nx - sx, dy = ny - sy;
            if (dx * dx + dy * dy > limit) continue;
            const size_t next = index(nx, ny, d);
            if (closed[next]) continue;
            TrackCostTotals step;
            bool tunnel = false;
            if (!grid.GetStepCost(e.x, e.y, nx, ny, d, arrival, -1, 1.0, 0.0, 0, 0, true, false, false,
                                  nullptr, step, tunnel))
                continue;
            const int64_t g = e.g + step.totalToPay;
            if (g >= best[next]) continue;
            best[next] = g;
            int32_t c = 0, r = 0;
            if (grid.GetTileAt(nx, ny)->GetCityId() != endCity) grid.EstimatePathCost(nx, ny, ex, ey, c, r);
            open.push({g + c, g, nx, ny, (uint8_t)d});
        }
    }
    return result;
}

} // namespace

int main(int argc, char** argv)
{
    const std::string folder = argc > 1 ? argv[1] : VELMARCH_GAME_DIR;
    CGame& game = GetGame();
    if (game.GetEngineOptions().ReadFromIni((folder + "/GameData/zelto.ini").c_str()) != 0 ||
        game.LoadMap((folder + "/maps/na_standard.gmp").c_str(), (folder + "/maps/na_standard.pmp").c_str(),
                     true) != 0)
    {
        std::fprintf(stderr, "path_search_bench: cannot load the default map from %s\n", folder.c_str());
        return 1;
    }
    game.m_iGameTime = (1880 - 1800) * 1440;
    game.GetEngineOptions().nLayTrackMaximumDistance = 100000;
    const int from = game.GetCityIdByName("NYC");
    const int to = game.GetCityIdByName("SFO");
    if (from < 0 || to < 0)
    {
        std::fprintf(stderr, "path_search_bench: New York or San Francisco is missing from the city file\n");
        return 1;
    }

    constexpr int kRuns = 10;
    CGhostSegment route;
    route.SetPreferences(1, 0, true, false, false);
    int result = route.BuildBetweenCities(from, to, -1); // warm-up, and the figures to print
    if (result != 0)
    {
        std::fprintf(stderr, "path_search_bench: no route from New York to San Francisco (%d)\n", result);
        return 1;
    }
    TrackCostTotals totals;
    route.GetTotals(totals);
    const int expanded = route.GetExpandedCount();
    const int miles = route.GetLength();
    Stopwatch watch;
    for (int i = 0; i < kRuns; ++i)
        result |= route.BuildBetweenCities(from, to, -1);
    const double planner = watch.CpuMs() / kRuns, plannerWall = watch.WallMs() / kRuns;

    PlainResult plain = plainAStar(from, to);
    watch = Stopwatch();
    for (int i = 0; i < kRuns; ++i)
        plain = plainAStar(from, to);
    const double reference = watch.CpuMs() / kRuns, referenceWall = watch.WallMs() / kRuns;

    std::printf(
        "Path search, New York to San Francisco on the default map (%d x %d tiles), cheapest to build\n",
        game.GetTileGrid().GetWidth(), game.GetTileGrid().GetHeight());
    std::printf("  planner:  %8.2f ms per search (%.2f ms wall), %7d nodes expanded, cost %d, %d miles\n",
                planner, plannerWall, expanded, totals.totalToPay, miles);
    std::printf("  plain A*: %8.2f ms per search (%.2f ms wall), %7lld nodes expanded, cost %lld\n",
                reference, referenceWall, (long long)plain.expanded, (long long)plain.cost);
    const double ratio = reference > 0 ? planner / reference : 0;
    std::printf("  ratio planner / plain A*: %.2f\n", ratio);
    std::printf("  goal (under 50 ms, within 3 times the plain A*): %s\n",
                planner < 50.0 && ratio <= 3.0 ? "met" : "not met");
    return result == 0 && plain.cost >= 0 ? 0 : 1;
}
