// One machine of a network game, headless, in a process of its own: the host (which waits for its
// clients, then launches), a client (which connects to the host's address, lists its session,
// checks its version and joins), or a single player for comparison. The application's network,
// engine and computer opponents' threads run as in the game; the headless driver stands in for
// the screens. Its own company plays a small script at fixed game ticks: a line at the launch and
// another after a year, trains on every finished line of its own that has none at each year's
// first month, and a loan in the third year.
//
// It writes, each on a line of its own and at once: "port N" once the host listens, "company C"
// at the launch, "year Y checks N" as each game year begins (the state checks of the clients'
// snapshots executed in the year before), every out-of-synch line the host logs. At the end: the
// ticks, the wall time from the launch to the aftermath and the network ticks; the state checks
// executed in the game; the digests (FNV-1a 64) of the final state snapshot and of the recorded
// history; the companies whose computer opponents it ran; a departed company and the actions made
// for it since; the session layer's bytes; the peak resident memory; "result ok" or "result
// failed". The game's own log goes to network_game.log in the game folder. Exit code 0 only for a
// clean, complete run.
//
// Usage: network_game --game FOLDER (--host CLIENTS | --join ADDRESS:PORT | --single) [--name NAME]
//                     [--seeds ENGINE,CARGO,UI,AI] [--years N] [--pump MS] [--idle MS]
//                     [--deadline SECONDS]
// The folder is a copy of the build's game folder that this process alone uses: the program writes
// its main ini's Network section (any free port, the waits given) and, on the host or alone, the
// default scenario's end year.
#include "ai/AIPlayer.h"
#include "ai/AIThread.h"
#include "ai/ShortlineAI.h"
#include "app/shell/VaspApp.h"
#include "bench/BenchReference.h"
#include "companies/Player.h"
#include "companies/PlayerArray.h"
#include "engine/ActionQueue.h"
#include "engine/EngineOptions.h"
#include "engine/Game.h"
#include "engine/SessionCommands.h"
#include "lib/Logger.h"
#include "lib/MessageIds.h"
#include "lib/VaspIniFile.h"
#include "net/NetworkIFace.h"
#include "platform/Profile.h"
#include "tests/support/HeadlessDriver.h"
#include "tests/support/TempDir.h"
#include "world/LocoTable.h"
#include "world/TrackSegment.h"
#include "world/TrackSegmentArray.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;

constexpr int32_t kTicksPerYear = 1440;
constexpr int32_t kTicksPerMonth = 120;
constexpr int kStartYear = 1850;

struct Options
{
    std::string game;
    HeadlessRole role = HeadlessRole::Single;
    int clients = 0;
    std::string address;
    std::string name = "Headless";
    uint32_t seeds[4] = {1850, 4242, 77, 99};
    int years = 5;
    int pumpMs = 20, idleMs = 10;
    int deadlineSeconds = 3600;
};

bool parseNumber(const char* text, int& out)
{
    char* end = nullptr;
    const long value = std::strtol(text, &end, 10);
    if (end == text || *end != 0 || value < 0 || value > 1000000) return false;
    out = (int)value;
    return true;
}

bool parseOptions(int argc, char** argv, Options& o)
{
    bool roleGiven = false;
    for (int i = 1; i < argc; ++i)
    {
        const std::string a = argv[i];
        const char* value = i + 1 < argc ? argv[i + 1] : nullptr;
        if (a == "--single")
        {
            o.role = HeadlessRole::Single;
            roleGiven = true;
            continue;
        }
        if (!value) return false;
        ++i;
        if (a == "--game")
            o.game = value;
        else if (a == "--host")
        {
            o.role = HeadlessRole::Host;
            roleGiven = parseNumber(value, o.clients) && o.clients < kMaxPlayers;
        }
        else if (a == "--join")
        {
            o.role = HeadlessRole::Client;
            o.address = value;
            roleGiven = true;
        }
        else if (a == "--name")
            o.name = value;
        else if (a == "--seeds")
        {
            unsigned e = 0, c = 0, u = 0, s = 0;
            if (std::sscanf(value, "%10u,%10u,%10u,%10u", &e, &c, &u, &s) != 4) return false;
            o.seeds[0] = e, o.seeds[1] = c, o.seeds[2] = u, o.seeds[3] = s;
        }
        else if (a == "--years")
        {
            if (!parseNumber(value, o.years) || o.years < 1 || o.years > 50) return false;
        }
        else if (a == "--pump")
        {
            if (!parseNumber(value, o.pumpMs)) return false;
        }
        else if (a == "--idle")
        {
            if (!parseNumber(value, o.idleMs)) return false;
        }
        else if (a == "--deadline")
        {
            if (!parseNumber(value, o.deadlineSeconds)) return false;
        }
        else
            return false;
    }
    return roleGiven && !o.game.empty();
}

void say(const char* format, ...) VM_PRINTF(1, 2);
void say(const char* format, ...)
{
    static std::mutex lock;
    std::lock_guard hold(lock);
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::putchar('\n');
    std::fflush(stdout);
}

// The game's log in the game folder; the host's out-of-synch lines also go to the output.
class ProgramLogger : public Logger
{
public:
    explicit ProgramLogger(const std::string& path) : m_file(std::fopen(path.c_str(), "w")) {}
    ~ProgramLogger() override
    {
        if (m_file) std::fclose(m_file);
    }
    void write(int level, const char* text) override
    {
        std::string line = text;
        while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
            line.pop_back();
        // The host notes each boundary it waits at: too many lines to keep.
        if (m_file && line.rfind("GetAllReady says", 0) != 0)
        {
            std::fprintf(m_file, "%d %s\n", level, line.c_str());
            if (level == LOG_ERROR) std::fflush(m_file);
        }
        if (line.find("is out of synch") != std::string::npos)
        {
            ++outOfSynch;
            say("out of synch: %s", line.c_str());
        }
    }
    std::atomic<int> outOfSynch{0};

private:
    std::FILE* m_file;
};

// Written on the engine thread (the action observer) and the opponents' thread (the maker), read
// by the driver's hooks and at the end.
struct Tally
{
    std::atomic<int> networkTicks{0};
    std::atomic<int> stateChecks{0};
    std::atomic<int> departed{-1};
    std::atomic<int> actionsForDeparted{0};
    std::mutex aiLock;
    std::set<int> aiCompanies;
};
Tally g_tally;

void observeAction(const CPacket& action)
{
    // What the game executes: the engine drops these outside it. At the aftermath the clients
    // leave anyway.
    const int state = GetGame().GetEngineState();
    if (state != ENGINE_SIM_INITIALISED && state != ENGINE_RUNNING) return;
    const int id = action.GetType();
    if (id == COMMAND_NETWORK_TICK) ++g_tally.networkTicks;
    if (id == kRequestGameStateReport) ++g_tally.stateChecks;
    // A company whose machine left while the game ran, and what was done for it until the end.
    const int departed = g_tally.departed.load();
    if (departed < 0 && id == COMMAND_DESTROYPLAYER)
        g_tally.departed = action.GetPlayer();
    else if (departed >= 0 && action.GetPlayer() == departed)
        ++g_tally.actionsForDeparted;
}

// The game's own computer opponents, noted as they are made.
CAIPlayer* makeOpponent(int16_t player, int type)
{
    {
        std::lock_guard hold(g_tally.aiLock);
        g_tally.aiCompanies.insert(player);
    }
    if (type == PLAYER_KIND_SHORTLINE) return new CShortlineAI(player);
    return new CAIPlayer(player);
}

uint64_t fnv1a(const std::vector<uint8_t>& bytes)
{
    uint64_t h = 1469598103934665603ull;
    for (uint8_t b : bytes)
        h = (h ^ b) * 1099511628211ull;
    return h;
}

// The folder's main ini and, where the game is set up, the default scenario's end year.
bool prepareFolder(const Options& o)
{
    const std::string ini = (fs::path(o.game) / "GameData" / "zelto.ini").string();
    const std::string pump = std::to_string(o.pumpMs), idle = std::to_string(o.idleMs);
    if (!platform::writePrivateProfileString("Network", "Port", "0", ini.c_str()) ||
        !platform::writePrivateProfileString("Network", "PumpPeriod", pump.c_str(), ini.c_str()) ||
        !platform::writePrivateProfileString("Network", "EngineIdleSleep", idle.c_str(), ini.c_str()))
        return false;
    if (o.role == HeadlessRole::Client) return true;
    const std::string scenario = (fs::path(o.game) / "Scenario" / "na_standard.scn").string();
    std::string text = ReadWholeFile(scenario);
    const size_t key = text.find("EndYearDefault=");
    if (key == std::string::npos) return false;
    text.replace(key, text.find('\n', key) - key, "EndYearDefault=" + std::to_string(kStartYear + o.years));
    WriteWholeFile(scenario, text);
    return true;
}

bool readGameFolder(const Options& o)
{
    H_CVaspApp& app = GetApp();
    app.SetAppDirectory(o.game);
    if (GetLocalEngineOptions().ReadFromIni(app.GetMainIniPath().c_str()) != 0) return false;
    CVaspIniFile ini;
    if (ini.Open(app.GetMainIniPath().c_str()) != 0 || GetGame().ReadMainIni(ini) != 0) return false;
    Engine_InstallSessionHandlers();
    // A host listens on this machine only.
    NetworkSettings settings = NetworkIFace::Instance()->GetSettings();
    settings.bindAddress = "127.0.0.1";
    NetworkIFace::Instance()->Configure(settings);
    return true;
}

// The local company's script, at the driver's monthly stops; the year's line as each year begins.
void playStop(int32_t tick, const std::string& name)
{
    CGame& game = GetGame();
    const int local = game.GetLocalPlayer();
    CRequestQueue& requests = GetApp().GetRequestQueue();
    static int checksBefore = 0;
    if (tick % kTicksPerYear == 0)
    {
        const int checks = g_tally.stateChecks.load();
        say("year %d checks %d", game.GetYear(), checks - checksBefore);
        checksBefore = checks;
    }
    if (tick == kTicksPerYear) HeadlessDriver::RequestLocalTrack((name + "'s Second Line").c_str());
    if (tick == 2 * kTicksPerYear)
        if (CPlayer* company = game.GetPlayerArray().GetPlayer(local))
        {
            int64_t limit = 0;
            int32_t rate = 0;
            company->GetLoanTerms(limit, rate, 0);
            if (limit > 0) requests.LoanAdd(limit / 2, rate, 10, -1, local);
        }
    if (tick % kTicksPerYear != kTicksPerMonth) return;
    CTrackSegmentArray& segments = game.GetTrackSegmentArray();
    for (int i = 0; i < segments.GetCount(); ++i)
    {
        const CTrackSegment* s = segments.GetSegment(i);
        if (!s || !s->IsLive() || s->GetOwner() != local || !s->IsComplete()) continue;
        if (s->HasTrains(0) || s->HasTrains(1)) continue;
        for (int cargoClass = 0; cargoClass < 2; ++cargoClass)
            if (const LocoType* best = game.FindBestLoco(cargoClass))
                requests.AssignTrains(s->GetId(), best->m_iIndex, 1, (uint16_t)cargoClass, local, 1);
    }
}

} // namespace

int main(int argc, char** argv)
{
    Options o;
    if (!parseOptions(argc, argv, o))
    {
        std::fprintf(stderr,
                     "usage: network_game --game FOLDER (--host CLIENTS | --join ADDRESS:PORT | --single) "
                     "[--name NAME] [--seeds E,C,U,A] [--years N] [--pump MS] [--idle MS] "
                     "[--deadline SECONDS]\n");
        return 2;
    }
    ProgramLogger logger((fs::path(o.game) / "network_game.log").string());
    logger.setCategoryCount(LOGCAT_COUNT);
    logger.defineCategory(LOGCAT_Network, "Network", LOG_WARNING);
    theLogger = theCrashLogger = &logger;
    if (!prepareFolder(o) || !readGameFolder(o))
    {
        std::fprintf(stderr, "network_game: the game folder %s cannot be set up\n", o.game.c_str());
        return 1;
    }

    HeadlessSettings settings;
    settings.role = o.role;
    settings.clients = o.clients;
    settings.hostAddress = o.address;
    settings.playerName = o.name;
    // Every company is a machine's own.
    settings.companies = o.role == HeadlessRole::Host ? 1 + o.clients : 1;
    settings.engineSeed = o.seeds[0];
    settings.cargoSeed = o.seeds[1];
    settings.uiSeed = o.seeds[2];
    settings.aiSeed = o.seeds[3];
    settings.ticksPerPulse = 10;
    settings.pulseInterval = std::chrono::microseconds(200);
    settings.deadline = std::chrono::seconds(o.deadlineSeconds);
    // Only the host's opponents play, on their own thread; their requests reach every machine as
    // actions.
    settings.opponents = HeadlessOpponents::Threaded;
    settings.onHosted = [](uint16_t port) { say("port %u", (unsigned)port); };
    std::chrono::steady_clock::time_point launched, ended;
    settings.onLaunched = [&]
    {
        launched = std::chrono::steady_clock::now();
        say("company %d", GetGame().GetLocalPlayer());
        HeadlessDriver::RequestLocalTrack((o.name + "'s First Line").c_str());
    };
    settings.onAftermath = [&] { ended = std::chrono::steady_clock::now(); };
    settings.stopEvery = kTicksPerMonth;
    settings.onStop = [&](int32_t tick) { playStop(tick, o.name); };

    gAIPlayers.Get().m_pMaker = makeOpponent;
    GetGame().SetActionObserver(observeAction);
    HeadlessDriver driver(GetApp());
    const HeadlessResult result = driver.Run(settings);
    GetGame().SetActionObserver(nullptr);
    gAIPlayers.Get().m_pMaker = nullptr;

    const bool played = result.finished && result.ticksAtAftermath > 0;
    const double seconds = played ? std::chrono::duration<double>(ended - launched).count() : 0;
    say("ticks %d seconds %.3f network-ticks %d", result.ticksAtAftermath, seconds,
        g_tally.networkTicks.load());
    say("checks %d", g_tally.stateChecks.load());
    say("snapshot %016llx", (unsigned long long)fnv1a(result.snapshot));
    say("history %016llx %zu", (unsigned long long)fnv1a(result.history), result.history.size());
    {
        std::lock_guard hold(g_tally.aiLock);
        std::string companies;
        for (int c : g_tally.aiCompanies)
        {
            if (!companies.empty()) companies += ',';
            companies += std::to_string(c);
        }
        say("ai %s", companies.empty() ? "none" : companies.c_str());
    }
    if (g_tally.departed.load() >= 0)
        say("departed %d actions %d", g_tally.departed.load(), g_tally.actionsForDeparted.load());
    say("bytes sent %llu received %llu", (unsigned long long)result.bytesSent,
        (unsigned long long)result.bytesReceived);
    say("out-of-synch %d", logger.outOfSynch.load());
    say("peak %.1f MB", peakResidentMb());
    const bool clean = played && logger.outOfSynch.load() == 0;
    say("result %s", clean ? "ok" : "failed");
    theLogger = theCrashLogger = nullptr;
    return clean ? 0 : 1;
}
