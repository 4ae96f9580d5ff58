// AI player benchmark: one computer opponent of a default game (the default scenario on the default
// map, played by the headless driver until the simulation runs), with 23 projects and 500 moves of
// the tests' kinds standing for the real ones. While the engine waits at the launch, this thread
// gives the player turns one game tick apart and an update after each, and times, in this thread's
// processor time:
//  - each turn (doit): mean, 99.9th percentile and worst;
//  - each ranking pass and each allocation pass, run on their own;
//  - each ProcessUpdate;
// and the bytes the player holds (the heap it took for itself, its personality, projects and
// moves), after it is set up and at the end. The fixed reference workload of the whole-game
// benchmark is timed in the same run, so the figures can be compared between machines.
//
// The projects rate themselves with fixed urgencies, values and needs, half the moves need more
// cash than the player has, and every move the engine confirms keeps running, so a turn serves
// the projects, submits what they can pay for and walks a running list that grows to hundreds.
//
// Usage: ai_player_bench [game folder]   (the build's game folder by default)
#include "bench/BenchReference.h"
#include "tests/support/HeadlessDriver.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestAIMove.h"
#include "tests/support/TestAIProject.h"

#include "ai/AIPlayer.h"
#include "ai/AIProject.h"
#include "app/shell/VaspApp.h"
#include "companies/Player.h"
#include "companies/PlayerArray.h"
#include "engine/EngineOptions.h"
#include "engine/Game.h"
#include "engine/SessionCommands.h"
#include "lib/MessageIds.h"
#include "lib/PacketQueue.h"
#include "lib/RandomGenerator.h"
#include "lib/VaspIniFile.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace
{

namespace fs = std::filesystem;

constexpr int kProjects = 23;
constexpr int kMoves = 500;
constexpr int kTurns = 20000;
constexpr int kPasses = 2000;
// The calls the tests' move kind records are let go this often, outside the timing, so they
// count neither in the times nor in the bytes.
constexpr int kForgetCallsEvery = 500;
// The need of a dear move: more than a company has at the start.
constexpr int64_t kDearMove = 8000000;

struct Figures
{
    bool ran = false;
    Timings turns, ranking, allocation, updates;
    size_t bytesSetUp = 0, bytesEnd = 0;
    int movesEnd = 0, runningEnd = 0;
};

// The update the player gets after each turn: addressed to its company, answered by no reaction.
std::unique_ptr<CPacket> makeUpdate(int player)
{
    CPacketQueue queue;
    const uint8_t payload[8] = {};
    queue.PostNew(payload, (int)sizeof payload, UPDATE_TRAIN_PURCHASED, player, 0);
    return std::unique_ptr<CPacket>(queue.Pop());
}

void forgetCalls(CAIPlayer& ai)
{
    for (LinkedListNode* node = ai.m_AllMoves.getHead(); node; node = node->next)
        if (CTestAIMove* move = dynamic_cast<CTestAIMove*>(node->object))
        {
            std::vector<int>().swap(move->m_ResultUpdates);
            std::vector<int>().swap(move->m_OfferedUpdates);
        }
}

// The player of the first computer company, set up and played on this thread.
Figures runPlayer()
{
    Figures out;
    CGame& game = GetGame();
    CPlayerArray& players = game.GetPlayerArray();
    int company = -1;
    for (int id = 0; id < players.GetCount() && company < 0; ++id)
        if (const CPlayer* p = players.GetPlayer(id); p && p->IsComputer()) company = id;
    if (company < 0) return out;

    // The player draws on the opponents' stream, which belongs to their thread: this one stands in.
    CRandomGenerator& stream = game.GetAIRandom();
    const int owner = stream.getOwnerThread();
    stream.setOwnerThread(-1);
    const int32_t start = (int32_t)game.m_iGameTime.load();
    gAIGameTime.Get() = start;

    // The timings' room first: the heap the player takes is counted from here.
    out.turns.us.reserve(kTurns);
    out.updates.us.reserve(kTurns);
    out.ranking.us.reserve(kPasses);
    out.allocation.us.reserve(kPasses);
    const size_t before = heapInUse();
    CAIPlayer* ai = new CAIPlayer((int16_t)company);
    ai->Init(false, false);
    ai->m_bActive = 1;
    ai->m_tLastRanking = ai->m_tLastAllocation = start;
    ai->m_tNextForgiveness = start + 1440 * 100;
    std::vector<CTestAIProject*> projects;
    for (int i = 0; i < kProjects; ++i)
    {
        char name[32];
        std::snprintf(name, sizeof name, "Bench project %d", i);
        CTestAIProject* project = new CTestAIProject(i % PJ_KIND_COUNT, name);
        project->m_pAI = ai;
        project->m_iSetUrgency = 10 + (i * 37) % 90;
        project->m_iSetValue = 100 + 50 * i;
        ai->m_Projects.add(project);
        projects.push_back(project);
    }
    for (int i = 0; i < kMoves; ++i)
    {
        CTestAIProject* project = projects[(size_t)(i % kProjects)];
        const int type = i % AI_MOVE_TYPE_COUNT;
        CAIMove* made = ai->NewMove<CTestAIMove>(project, type, type, i);
        CTestAIMove* move = dynamic_cast<CTestAIMove*>(made);
        if (!move) continue;
        move->m_Resources[0] = i % 2 ? kDearMove : 20000 + 1000 * (i % 50);
        move->m_fKey = (float)(i % 97);
        move->m_iResultState = MOVE_RUNNING;
        // Kept through the projects' sweep of influence moves, so the player keeps all it made.
        move->m_bKept = true;
    }
    for (CTestAIProject* project : projects)
    {
        project->m_bSetNeeds = true;
        project->SumMoveNeeds();
        project->m_SetNeeds = project->m_Needs;
    }
    CAIProject::RankProjects(ai->m_Projects, ai->m_FinishedProjects, true);
    out.bytesSetUp = heapInUse() - before;

    const std::unique_ptr<CPacket> update = makeUpdate(company);
    for (int turn = 1; turn <= kTurns; ++turn)
    {
        gAIGameTime.Get() = start + turn;
        double t0 = threadCpuMs();
        ai->doit();
        out.turns.us.push_back((threadCpuMs() - t0) * 1000.0);
        t0 = threadCpuMs();
        ai->ProcessUpdate(update.get());
        out.updates.us.push_back((threadCpuMs() - t0) * 1000.0);
        if (turn % kForgetCallsEvery == 0) forgetCalls(*ai);
    }
    forgetCalls(*ai);

    for (int pass = 0; pass < kPasses; ++pass)
    {
        double t0 = threadCpuMs();
        CAIProject::RankProjects(ai->m_Projects, ai->m_FinishedProjects, true);
        out.ranking.us.push_back((threadCpuMs() - t0) * 1000.0);
        t0 = threadCpuMs();
        ai->AllocateToProjects();
        out.allocation.us.push_back((threadCpuMs() - t0) * 1000.0);
    }
    forgetCalls(*ai);
    out.bytesEnd = heapInUse() - before;
    out.movesEnd = ai->m_AllMoves.getCount();
    out.runningEnd = ai->m_RunningMoves.getCount();

    delete ai;
    // What the moves asked of the engine is not the game's.
    for (CPacket* p; (p = GetApp().GetRequestQueue().Pop());)
        delete p;
    gAIGameTime.Get() = start;
    stream.setOwnerThread(owner);
    out.ran = true;
    return out;
}

void printTimings(const char* what, const Timings& t, const char* unit)
{
    std::printf("  %-17s mean %.2f us, 99.9th percentile %.2f us, worst %.2f us over %zu %s\n", what,
                t.mean(), t.p999(), t.worst(), t.us.size(), unit);
}

} // namespace

int main(int argc, char** argv)
{
    fs::path game = argc > 1 ? fs::path(argv[1]) : fs::path(VELMARCH_GAME_DIR);
    // The game writes its user settings and records: it plays in a copy.
    TempDir dir;
    if (!PrepareGameCopy(game, dir.path(), "ai_player_bench")) return 1;

    const double reference = referenceMs();
    Figures figures;
    HeadlessSettings settings;
    settings.companies = 2;
    settings.engineSeed = 1850;
    settings.cargoSeed = 4242;
    settings.uiSeed = 77;
    settings.aiSeed = 99;
    settings.ticksPerPulse = kMaxTicksAhead;
    settings.pulseInterval = std::chrono::microseconds(0);
    settings.deadline = std::chrono::seconds(600);
    settings.onLaunched = [&] { figures = runPlayer(); };
    settings.giveUp = [&] { return figures.ran; };
    HeadlessDriver driver(GetApp());
    driver.Run(settings);
    if (!figures.ran)
    {
        std::fprintf(stderr, "ai_player_bench: the game did not launch with a computer company\n");
        return 1;
    }

    std::printf(
        "AI player: one computer opponent of the default game, %d projects and %d moves of the tests' "
        "kinds\n",
        kProjects, kMoves);
    printTimings("turn (doit):", figures.turns, "turns");
    printTimings("ranking pass:", figures.ranking, "passes");
    printTimings("allocation pass:", figures.allocation, "passes");
    printTimings("ProcessUpdate:", figures.updates, "updates");
    std::printf("  at the end:       %d moves, %d of them running\n", figures.movesEnd, figures.runningEnd);
    std::printf("  held by the player: %zu bytes after set-up, %zu at the end\n", figures.bytesSetUp,
                figures.bytesEnd);
    const double referenceUs = reference * 1000.0;
    std::printf(
        "  reference work:   %.3f ms; mean turn %.6f, 99.9th percentile turn %.6f, mean update %.6f of it\n",
        reference, referenceUs > 0 ? figures.turns.mean() / referenceUs : 0,
        referenceUs > 0 ? figures.turns.p999() / referenceUs : 0,
        referenceUs > 0 ? figures.updates.mean() / referenceUs : 0);
    const size_t held = std::max(figures.bytesSetUp, figures.bytesEnd);
    const bool met = figures.turns.p999() < 1000.0 && figures.updates.mean() < 20.0 && held < (1u << 20);
    std::printf(
        "  goals (a turn's 99.9th percentile under 1 ms, an update under 20 us on average, under 1 MB per "
        "player): %s\n",
        met ? "met" : "not met");
    return 0;
}
