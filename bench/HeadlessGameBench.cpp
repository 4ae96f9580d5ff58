// Whole-game benchmark: the headless driver plays two games of the default scenario on the default
// map as fast as the engine runs, one after the other in this process.
//  - The small game, the reference: six companies, the local one laying one line from its
//    headquarters (three of the others never build).
//  - The large game: eight companies, every one laying track every year from wherever it is
//    present toward a neighbour it may build to and afford, through the same request the lay-track
//    tool posts, until the network holds some hundreds of segments.
// For each it prints the ticks per second of wall time from the launch to the aftermath (the
// yearly stops at which the script plans the large game's track are left out), the engine
// thread's processor time per tick (mean, 99.9th percentile and worst; a tick's time runs from the
// start of one tick to the start of the next, so the actions executed between ticks count too),
// the segments, locomotives and cars of cargo delivered at the end, and the peak resident memory;
// then the ratio of the large game's cost per tick to the small one's. The engine tells the
// benchmark of each tick through its tick observer, which costs the tick nothing else. A fixed reference
// workload (random reads and writes over a table of the size of a game's working data) is timed in the same
// run, so that the tick figures can be compared between machines as multiples of it.
//
// With --record the games also write, into the folder given, a line at the start of every month
// that begins after the launch's work, with digests of the state snapshot, the cargo, the segments'
// queues and the routing tables, and the recorded history: two builds that must play alike write
// the same files.
//
// Usage: headless_game_bench [--record folder] [game folder]   (the build's game folder by default)
#include "bench/BenchReference.h"
#include "tests/support/HeadlessDriver.h"
#include "tests/support/TempDir.h"

#include "app/shell/VaspApp.h"
#include "companies/Ledger.h"
#include "companies/Player.h"
#include "companies/PlayerArray.h"
#include "engine/ActionQueue.h"
#include "engine/EngineOptions.h"
#include "engine/EngineThread.h"
#include "engine/Game.h"
#include "engine/GameInterface.h"
#include "engine/SessionCommands.h"
#include "lib/PacketQueue.h"
#include "lib/VaspIniFile.h"
#include "net/NetworkIFace.h"
#include "world/Cargo.h"
#include "world/CargoQueue.h"
#include "world/City.h"
#include "world/CityArray.h"
#include "world/GhostSegment.h"
#include "world/LocoTable.h"
#include "world/RouteTable.h"
#include "world/TrackSegment.h"
#include "world/TrackSegmentArray.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/resource.h>
#include <vector>

namespace
{

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int32_t kTicksPerYear = 1440;
constexpr uint32_t kTicksPerMonth = 120;
constexpr int kLayTrackTool = GETI_FCheckPlayer | GETI_FCheckCityLimit | GETI_FCheckRoute |
                              GETI_FCheckDuplicate | GETI_FCheckCost | GETI_FCheckScenario;
// The large game's scenario, written beside the default one.
constexpr const char* kLargeScenario = "bench_large.scn";
// The large game's builds: at most this many segments a company a year, until the network holds
// the number of segments after it.
constexpr int kBuildsPerYear = 2;
constexpr int kLargeNetworkSegments = 320;

void resetPeakResident()
{
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
}

// ---- What the engine thread notes while a game runs (read after the driver stopped it) -------

struct EngineNotes
{
    std::vector<double> tickCpu;
    double lastTickCpu = -1;
    int64_t delivered = 0;      // cars delivered in the months counted
    int64_t countedMonths = -1; // the months counted end before this one (-1: none yet)
    std::ofstream* months = nullptr;
    // Set once the launch's own work on the driver's thread is done: the month the game starts in
    // may begin before or after it, so its state is not recorded.
    std::atomic<bool> launchDone{false};
    int month = 0;
};
EngineNotes g_notes;

// FNV-1a over the bytes of the values fed.
struct Digest
{
    uint64_t h = 1469598103934665603ull;
    template <class T> void add(const T& value)
    {
        const auto* bytes = reinterpret_cast<const uint8_t*>(&value);
        for (size_t i = 0; i < sizeof value; ++i)
            h = (h ^ bytes[i]) * 1099511628211ull;
    }
};

void addQueue(Digest& d, const CCargoQueue& queue)
{
    d.add(queue.m_tDelay);
    d.add(queue.m_nCargoCount);
    for (const CLinkedQueueItem* item = queue.GetHead(); item; item = item->m_pNext)
    {
        const CCargo& c = *static_cast<const CCargo*>(item);
        d.add(c.m_iCurrentCarrier);
        d.add(c.m_cQuantity);
        d.add(c.m_iDestination);
        d.add(c.m_iOrigin);
        d.add(c.m_rFlags);
        d.add(c.m_cHandoffs);
        d.add(c.m_tExpirationAge);
        d.add(c.m_tOriginTime);
        d.add(c.m_tHoldInQueueUntil);
        for (int i = 0; i < c.m_cHandoffs; ++i)
            d.add(c.m_pHandoffs[i]);
    }
}

void addLedger(Digest& d, const CLedger& ledger)
{
    for (int period = 0; period < ledger.GetPeriodCount(); ++period)
        for (int category = 0; category < ledger.GetCategoryCount(); ++category)
            d.add(ledger.GetValueOrMissing(-period, category));
}

// One month's line of the record: the state snapshot the machines of a network game compare, and
// digests of what it leaves out.
void recordMonth()
{
    CGame& game = GetGame();
    std::vector<uint8_t> snapshot(kGameStateSnapshotSize);
    game.CopyGameState(snapshot.data());
    Digest state, cities, segments, routes, counters;
    for (uint8_t b : snapshot)
        state.add(b);
    CCityArray& cityArray = game.GetCityArray();
    for (int i = 0; i < cityArray.GetCount(); ++i)
        if (CCity* city = cityArray.GetCity(i))
        {
            addQueue(cities, city->GetCargoQueue());
            addLedger(cities, city->GetStatisticsLedger());
            cities.add(city->GetRateState());
        }
    CTrackSegmentArray& array = game.GetTrackSegmentArray();
    for (int i = 0; i < array.GetCount(); ++i)
        if (CTrackSegment* segment = array.GetSegment(i))
        {
            for (int end = 0; end < 2; ++end)
                for (int c = 0; c < 2; ++c)
                {
                    addQueue(segments, segment->GetOutboundQueue(end, c));
                    addQueue(segments, segment->GetInboundQueue(end, c));
                }
            addLedger(segments, segment->m_cargoLedger);
        }
    const CRouteTable& table = game.GetRouteTable();
    int slots[CRouteTable::kSlotCount];
    const int slotCount = table.GetSlotOrder(slots);
    const int n = table.GetCityCount();
    for (int s = 0; s < slotCount; ++s)
        for (int c = 0; c < 2; ++c)
            for (int from = 0; from < n; ++from)
                for (int to = 0; to < n; ++to)
                {
                    const RouteCell cell = table.GetCell(from, to, slots[s], c);
                    routes.add(cell.m_iSegment);
                    routes.add(cell.m_iCost);
                }
    const CargoCounters& cargo = CCargo::GetCounters();
    counters.add(cargo);
    char line[256];
    std::snprintf(line, sizeof line,
                  "%d state %016llx cities %016llx segments %016llx routes %016llx counters %016llx\n",
                  g_notes.month, (unsigned long long)state.h, (unsigned long long)cities.h,
                  (unsigned long long)segments.h, (unsigned long long)routes.h,
                  (unsigned long long)counters.h);
    *g_notes.months << line;
    ++g_notes.month;
}

// The cars delivered in the month of the game time, at every city (their statistics keep the last
// months).
int64_t carsDeliveredIn(uint32_t time)
{
    CCityArray& cities = GetGame().GetCityArray();
    int64_t cars = 0;
    for (int i = 0; i < cities.GetCount(); ++i)
        if (CCity* city = cities.GetCity(i))
            for (int c = 0; c < 2; ++c)
                cars += std::max<int64_t>(0, city->GetStatisticsLedger().GetValueOrMissing(
                                                 (int32_t)time, CityCargoStat::DeliveredUnits + c));
    return cars;
}

// Counts the months that ended before the time's month; the first call starts the count there.
void countMonthsBefore(uint32_t time)
{
    const int64_t month = time / kTicksPerMonth;
    if (g_notes.countedMonths < 0) g_notes.countedMonths = month;
    for (; g_notes.countedMonths < month; ++g_notes.countedMonths)
        g_notes.delivered += carsDeliveredIn((uint32_t)(g_notes.countedMonths * kTicksPerMonth));
}

void onTick(uint32_t gameTime)
{
    const double now = threadCpuMs();
    if (g_notes.lastTickCpu >= 0) g_notes.tickCpu.push_back(now - g_notes.lastTickCpu);
    if (gameTime % kTicksPerMonth == 0 || g_notes.countedMonths < 0)
    {
        // What the benchmark notes is not the engine's work.
        countMonthsBefore(gameTime);
        // Only a running game's months: before the launch the clock may turn without a game.
        if (g_notes.months && gameTime % kTicksPerMonth == 0 && g_notes.launchDone.load() &&
            GetGame().GetEngineState() == ENGINE_RUNNING)
            recordMonth();
        g_notes.lastTickCpu = threadCpuMs();
        return;
    }
    g_notes.lastTickCpu = now;
}

// ---- The large game's script ----------------------------------------------------------------

// Every company in the game lays up to kBuildsPerYear segments, until the network holds
// kLargeNetworkSegments: from the cities where it is present, in an order that turns with the year
// and the company so that the networks spread, toward the first neighbour that the lay-track
// tool's checks allow. Its defaults are the best locomotives of the year. Runs under the
// simulation lock held shared, with the engine waiting.
int layYearsTrack(int year)
{
    CGame& game = GetGame();
    CRequestQueue& requests = GetApp().GetRequestQueue();
    CPlayerArray& players = game.GetPlayerArray();
    const int cities = game.GetCityArray().GetCount();
    CTrackSegmentArray& segments = game.GetTrackSegmentArray();
    int network = 0;
    for (int i = 0; i < segments.GetCount(); ++i)
        if (segments.GetSegment(i)) ++network;
    int requested = 0;
    for (int id = 0; id < players.GetCount(); ++id)
    {
        CPlayer* company = players.GetPlayer(id);
        if (!company || company->IsShortline() || company->IsOutOfGame()) continue;
        for (int cargoClass = 0; cargoClass < 2; ++cargoClass)
            if (const LocoType* best = game.FindBestLoco(cargoClass))
                requests.SetDefaultLoco((int16_t)cargoClass, best->m_iIndex, id);
        int built = 0;
        const int offset = (year * 7 + id * 13) % std::max(cities, 1);
        std::vector<uint32_t> planned;
        for (int k = 0; k < cities && built < kBuildsPerYear && network + requested < kLargeNetworkSegments;
             ++k)
        {
            const int from = (offset + k) % cities;
            const CCity* city = game.GetCity(from);
            if (!city || !city->HasPlayerPresence(id, false, -1)) continue;
            for (int slot = 0; slot < kCityNeighbourCount && built < kBuildsPerYear &&
                               network + requested < kLargeNetworkSegments;
                 ++slot)
            {
                const uint16_t other = city->GetNeighbour(slot);
                if (other == kNoCity) continue;
                // Not twice between the same cities in one year: the first build is not yet made.
                const uint32_t pair =
                    (uint32_t)std::min<int>(from, other) << 16 | (uint32_t)std::max<int>(from, other);
                if (std::find(planned.begin(), planned.end(), pair) != planned.end()) continue;
                if (CGameInterface::CanBuildTrack(from, other, (uint16_t)id, kLayTrackTool, nullptr) != 0)
                    continue;
                CGhostSegment route;
                if (route.BuildBetweenCities(from, other, id) != 0) continue;
                if (CGameInterface::BuildTrack(route, id, nullptr) != 1) continue;
                planned.push_back(pair);
                ++built;
                ++requested;
            }
        }
    }
    return requested;
}

// The default scenario with the locomotives' upkeep at a hundredth: the large game is about the
// engine's cost as the network grows, so every company must keep building to the end whatever its
// books say.
bool writeLargeScenario(const fs::path& folder)
{
    std::string text = ReadWholeFile((folder / "na_standard.scn").string());
    const std::string key = "CostMultipleForLocoMaint=";
    const size_t at = text.find(key);
    if (at == std::string::npos) return false;
    text.replace(at, text.find('\n', at) - at, key + "1");
    WriteWholeFile((folder / kLargeScenario).string(), text);
    return fs::exists(folder / kLargeScenario);
}

// ---- One game ---------------------------------------------------------------------------------

struct GameFigures
{
    bool played = false;
    int32_t ticks = 0;
    double seconds = 0, stopSeconds = 0;
    double ticksPerSecond = 0;
    double mean = 0, p999 = 0, worst = 0;
    size_t ticksTimed = 0;
    int segments = 0, locomotives = 0;
    int64_t delivered = 0;
    double peakMb = 0;
    int requested = 0;
};

GameFigures playGame(bool large, const std::string& recordFolder)
{
    GameFigures out;
    HeadlessSettings settings;
    settings.companies = large ? 8 : 6;
    if (large) settings.scenarioFile = kLargeScenario;
    settings.engineSeed = 1850;
    settings.cargoSeed = 4242;
    settings.uiSeed = 77;
    settings.aiSeed = 99;
    settings.ticksPerPulse = kMaxTicksAhead;
    settings.pulseInterval = std::chrono::microseconds(0);
    settings.deadline = std::chrono::seconds(3600);
    // The opponents' thread runs beside the engine as in the game, rather than stopping it.
    settings.opponents = HeadlessOpponents::Threaded;
    Clock::time_point launched, ended;
    double stopSeconds = 0;
    settings.onLaunched = [&]
    {
        HeadlessDriver::RequestLocalTrack("Benchmark Line");
        if (large) out.requested += layYearsTrack(0);
        launched = Clock::now();
        g_notes.launchDone = true;
    };
    settings.onAftermath = [&]
    {
        ended = Clock::now();
        CGame& game = GetGame();
        CTrackSegmentArray& segments = game.GetTrackSegmentArray();
        for (int i = 0; i < segments.GetCount(); ++i)
            if (const CTrackSegment* segment = segments.GetSegment(i))
            {
                ++out.segments;
                out.locomotives += segment->GetLocoCount(0) + segment->GetLocoCount(1);
            }
        // The months ended, and the one the game ended in.
        const uint32_t last = game.m_iGameTime.load() - 1;
        countMonthsBefore(last);
        out.delivered = g_notes.delivered + carsDeliveredIn(last);
    };
    if (large)
    {
        settings.stopEvery = kTicksPerYear;
        settings.onStop = [&](int32_t tick)
        {
            const Clock::time_point start = Clock::now();
            out.requested += layYearsTrack(tick / kTicksPerYear);
            stopSeconds += std::chrono::duration<double>(Clock::now() - start).count();
        };
    }

    std::ofstream months;
    if (!recordFolder.empty())
    {
        months.open(fs::path(recordFolder) / (large ? "large.months" : "small.months"), std::ios::trunc);
        g_notes.months = &months;
    }
    g_notes.tickCpu.clear();
    g_notes.tickCpu.reserve(80000);
    g_notes.lastTickCpu = -1;
    g_notes.delivered = 0;
    g_notes.countedMonths = -1;
    g_notes.month = 0;
    g_notes.launchDone = false;

    CGame& game = GetGame();
    resetPeakResident();
    game.SetTickObserver(onTick);
    HeadlessDriver driver(GetApp());
    const HeadlessResult result = driver.Run(settings);
    game.SetTickObserver(nullptr);
    g_notes.months = nullptr;
    out.peakMb = peakResidentMb();
    if (!recordFolder.empty())
    {
        std::ofstream history(fs::path(recordFolder) / (large ? "large.history" : "small.history"),
                              std::ios::binary | std::ios::trunc);
        history.write((const char*)result.history.data(), (std::streamsize)result.history.size());
    }
    game.ResetTickCounters();
    H_CVaspApp& app = GetApp();
    CPacketQueue* queues[] = {&app.GetRequestQueue(), &app.GetActionQueue(), &app.GetUIUpdateQueue(),
                              &app.GetAIQueue(), &NetworkIFace::Instance()->GetCommandQueue()};
    for (CPacketQueue* q : queues)
        while (CPacket* p = q->Pop())
            delete p;

    if (!result.finished || result.ticksAtAftermath <= 0) return out;
    out.played = true;
    out.ticks = result.ticksAtAftermath;
    out.seconds = std::chrono::duration<double>(ended - launched).count();
    out.stopSeconds = stopSeconds;
    const double running = out.seconds - stopSeconds;
    out.ticksPerSecond = running > 0 ? out.ticks / running : 0;
    const std::vector<double>& t = g_notes.tickCpu;
    double total = 0;
    for (double v : t)
        total += v;
    out.ticksTimed = t.size();
    out.mean = t.empty() ? 0 : total / (double)t.size();
    out.p999 = percentile(t, 0.999);
    out.worst = t.empty() ? 0 : *std::max_element(t.begin(), t.end());
    return out;
}

void printGame(const char* title, const GameFigures& g, double reference)
{
    std::printf("%s\n", title);
    std::printf("  ticks played:      %d in %.1f s wall", g.ticks, g.seconds);
    if (g.stopSeconds > 0)
        std::printf(" (%.1f s of it planning track at the stops, left out)", g.stopSeconds);
    std::printf("\n  ticks per second:  %.0f  (goal 4000: %.2f times)\n", g.ticksPerSecond,
                g.ticksPerSecond / 4000.0);
    std::printf(
        "  engine CPU / tick: mean %.3f ms, 99.9th percentile %.3f ms, worst %.3f ms over %zu ticks\n",
        g.mean, g.p999, g.worst, g.ticksTimed);
    std::printf("  at the end:        %d segments, %d locomotives, %lld cars of cargo delivered\n",
                g.segments, g.locomotives, (long long)g.delivered);
    std::printf("  peak resident:     %.1f MB\n", g.peakMb);
    std::printf("  reference work:    %.3f ms; mean tick %.3f, 99.9th percentile %.3f, worst %.3f of it\n",
                reference, reference > 0 ? g.mean / reference : 0, reference > 0 ? g.p999 / reference : 0,
                reference > 0 ? g.worst / reference : 0);
    const bool met = g.ticksPerSecond >= 4000 && g.p999 < 2.5 && g.worst < 10 && g.peakMb < 150;
    std::printf(
        "  goals (4000 ticks/s, 99.9th percentile under 2.5 ms, worst under 10 ms, under 150 MB): %s\n",
        met ? "met" : "not met");
}

} // namespace

int main(int argc, char** argv)
{
    fs::path game = VELMARCH_GAME_DIR;
    std::string recordFolder;
    for (int i = 1; i < argc; ++i)
    {
        if (std::strcmp(argv[i], "--record") == 0 && i + 1 < argc)
            recordFolder = argv[++i];
        else
            game = argv[i];
    }
    // The game writes its user settings and records: it plays in a copy.
    TempDir dir;
    if (!PrepareGameCopy(game, dir.path(), "headless_game_bench")) return 1;
    if (!recordFolder.empty()) fs::create_directories(recordFolder);
    if (!writeLargeScenario(fs::path(dir.path()) / "Scenario"))
    {
        std::fprintf(stderr, "headless_game_bench: cannot write the large game's scenario\n");
        return 1;
    }

    const double reference = referenceMs();
    const GameFigures small = playGame(false, recordFolder);
    if (!small.played)
    {
        std::fprintf(stderr, "headless_game_bench: the small game did not reach its end\n");
        return 1;
    }
    const GameFigures large = playGame(true, recordFolder);
    if (!large.played)
    {
        std::fprintf(stderr, "headless_game_bench: the large game did not reach its end\n");
        return 1;
    }

    printGame("Small game: default scenario on the default map, six companies, the local one with a line of "
              "its own",
              small, reference);
    printGame("Large game: eight companies laying track every year", large, reference);
    std::printf(
        "Large game against the small one: %.2f times the cost per tick (mean), %.2f times the 99.9th "
        "percentile, %.2f times the ticks per second\n",
        small.mean > 0 ? large.mean / small.mean : 0, small.p999 > 0 ? large.p999 / small.p999 : 0,
        small.ticksPerSecond > 0 ? large.ticksPerSecond / small.ticksPerSecond : 0);
    return 0;
}
