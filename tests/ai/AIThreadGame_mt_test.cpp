// The AI thread in its paced mode, on a thread of its own with the real queues: without an ask it
// makes no pass; an ask is answered once the pass it started has ended; a paced thread still
// leaves its loop once the quit flag is set; an ask that no thread takes gives up at its bound.
// Then headless games of a year on the default map with two computer companies, whose opponents
// the real thread plays: paced, the view is built and the start-up run once, an AI plays each
// computer company at every stop, and a project of the tests makes one company lay a segment that
// is accepted, built and completed; two paced runs with the same seeds take the same actions at
// the same ticks; threaded, the year runs to its exit (the thread sanitizer's run).
#include "ai/AIThread.h"

#include "ai/AIMoveBuildTrack.h"
#include "ai/AIPlayer.h"
#include "ai/AIProject.h"
#include "app/shell/VaspApp.h"
#include "companies/Player.h"
#include "companies/PlayerArray.h"
#include "engine/Game.h"
#include "engine/GameInterface.h"
#include "lib/ByteOrder.h"
#include "lib/DebugOptions.h"
#include "lib/Logger.h"
#include "lib/MessageIds.h"
#include "lib/PacketQueue.h"
#include "platform/Clock.h"
#include "tests/support/ActionRecorder.h"
#include "tests/support/CaptureLogger.h"
#include "tests/support/DefaultGameTest.h"
#include "tests/support/HeadlessDriver.h"
#include "tests/support/TestAIProject.h"
#include "world/City.h"
#include "world/TrackSegment.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace
{

using std::chrono::milliseconds;

TEST(AIThreadPaced, MakesOnePassForEachAskAndNoneWithout)
{
    H_CVaspApp& app = GetApp();
    ASSERT_EQ(app.GetQuitFlag(), 0);
    DefaultGameTest::Drain(app.GetAIQueue());
    DefaultGameTest::Drain(app.GetRequestQueue());
    CAIPacer& pacer = gAIPlayers.Get().m_pacer;
    pacer.SetPaced(true);

    std::thread thread([&app] { AIThreadProc(&app); });
    ASSERT_TRUE(app.GetAIQueue().PostNew(nullptr, 0, UPDATE_AI_END_GAME, kPlayerNone, 0));
    // Several sleeps of an unpaced thread: a paced one has not taken the update yet.
    platform::sleepMs(4 * kAIPassSleepMs);
    EXPECT_EQ(app.GetRequestQueue().Pop(), nullptr);

    // The ask returns once its pass has ended: the answer is already posted.
    ASSERT_TRUE(pacer.RunPass(milliseconds(5000)));
    std::unique_ptr<CPacket> ended(app.GetRequestQueue().Pop());
    ASSERT_NE(ended, nullptr);
    EXPECT_EQ(ended->GetType(), COMMAND_AI_ENDED);
    EXPECT_EQ(app.GetRequestQueue().Pop(), nullptr);

    // A second pass with nothing queued posts nothing.
    EXPECT_TRUE(pacer.RunPass(milliseconds(5000)));
    EXPECT_EQ(app.GetRequestQueue().Pop(), nullptr);

    const auto quitAsked = std::chrono::steady_clock::now();
    app.SetQuitFlag(1);
    thread.join();
    app.SetQuitFlag(0);
    EXPECT_LT(std::chrono::steady_clock::now() - quitAsked, milliseconds(2000));
    EXPECT_FALSE(app.IsThreadRunning(H_CVaspApp::APP_THREAD_AI));

    // No thread takes the ask: the wait ends at its bound, unanswered.
    const auto asked = std::chrono::steady_clock::now();
    EXPECT_FALSE(pacer.RunPass(milliseconds(50)));
    EXPECT_GE(std::chrono::steady_clock::now() - asked, milliseconds(50));

    pacer.SetPaced(false);
    DefaultGameTest::Drain(app.GetRequestQueue());
    DeleteAllPlayerAIs();
}

// ---- whole games ----

constexpr int kTicksPerMonth = 120;
constexpr int kTicksPerYear = 1440;

// What the laying AI's build went through, written on the AI thread and read once the game has
// stopped, or at a stop, where the paced thread is between passes.
struct LaidSegment
{
    int16_t from = -1, to = -1;
    bool made = false;
    int32_t segment = -1;
    // The move's state after each result and update it was given.
    std::vector<int> states;
    int finalState = -1;
    // The segment as the engine had it at the aftermath.
    int owner = -1;
    bool completed = false;
};
LaidSegment s_laid;
int s_layingCompany = -1;

// The real track-building move, watched.
class CWatchedBuild : public CAIMoveBuildTrack
{
public:
    CWatchedBuild(int16_t from, int16_t to) : CAIMoveBuildTrack(from, to) {}
    ~CWatchedBuild() override { s_laid.finalState = GetState(); }
    int HandleResult(CPacket* update) override
    {
        const int answer = CAIMoveBuildTrack::HandleResult(update);
        note();
        return answer;
    }
    bool HandleUpdate(CPacket* update) override
    {
        const int before = GetState();
        const bool consumed = CAIMoveBuildTrack::HandleUpdate(update);
        if (GetState() != before) note();
        return consumed;
    }

private:
    void note()
    {
        s_laid.states.push_back(GetState());
        if (m_iSegment != -1) s_laid.segment = m_iSegment;
    }
};

// A computer company's AI with one project of the tests, which, once the AI is active, asks for a
// segment from the headquarters to the first neighbour the company may build to.
class CLayingAI : public CAIPlayer
{
public:
    explicit CLayingAI(int16_t player) : CAIPlayer(player) {}
    void Start() override
    {
        CAIPlayer::Start();
        m_pProject = new CTestAIProject(PJ_TRACK_UTIL, "Test line");
        m_pProject->m_pAI = this;
        m_Projects.add(m_pProject);
    }
    void doit() override
    {
        CAIPlayer::doit();
        if (s_laid.made || !m_bActive || !m_pProject) return;
        const CPlayer* company = GetGame().GetPlayerArray().GetPlayer(m_iPlayer);
        const CCity* hq = company ? GetGame().GetCity(company->GetHQCity()) : nullptr;
        if (!hq) return;
        for (int slot = 0; slot < kCityNeighbourCount && !s_laid.made; ++slot)
        {
            const uint16_t other = hq->GetNeighbour(slot);
            if (other == kNoCity) continue;
            const int16_t from = (int16_t)company->GetHQCity();
            if (CGameInterface::CanBuildTrack(from, other, (uint16_t)m_iPlayer, kLayFlags, nullptr) != 0)
                continue;
            if (!NewMove<CWatchedBuild>(m_pProject, AI_MOVE_BUILD_TRACK, from, (int16_t)other)) continue;
            s_laid.made = true;
            s_laid.from = from;
            s_laid.to = (int16_t)other;
        }
    }

private:
    static constexpr int kLayFlags = GETI_FCheckPlayer | GETI_FCheckCityLimit | GETI_FCheckRoute |
                                     GETI_FCheckDuplicate | GETI_FCheckCost | GETI_FCheckScenario;
    CTestAIProject* m_pProject = nullptr;
};

CAIPlayer* makeLayingAI(int16_t player, int type)
{
    if (type != PLAYER_KIND_COMPUTER) return nullptr;
    if (player == s_layingCompany) return new CLayingAI(player);
    return new CAIPlayer(player);
}

class AIThreadHeadlessGame : public DefaultGameTest
{
protected:
    AIThreadHeadlessGame() : DefaultGameTest(1851) {}

    void TearDown() override
    {
        gAIPlayers.Get().m_pMaker = nullptr;
        s_laid = LaidSegment{};
        s_layingCompany = -1;
        DefaultGameTest::TearDown();
    }

    static HeadlessSettings settingsFor(HeadlessOpponents opponents)
    {
        HeadlessSettings settings;
        settings.playerName = "Ann";
        settings.companies = 3; // the local company and two computer ones
        settings.engineSeed = 1851;
        settings.cargoSeed = 17;
        settings.uiSeed = 3;
        settings.aiSeed = 5;
        settings.ticksPerPulse = 10;
        settings.pulseInterval = std::chrono::microseconds(0);
        settings.deadline = std::chrono::seconds(120);
        settings.opponents = opponents;
        return settings;
    }

    static HeadlessResult play(const HeadlessSettings& settings)
    {
        HeadlessDriver driver(GetApp());
        HeadlessResult result = driver.Run(settings);
        GetGame().ResetTickCounters();
        DefaultGameTest::ClearQueues();
        return result;
    }
};

#if !defined(__SANITIZE_THREAD__)
TEST_F(AIThreadHeadlessGame, PacedTheThreadPlaysEachComputerCompanyAndOneLaysASegment)
{
    ScopedCaptureLogger log;
    log->setCategoryCount(LOGCAT_COUNT);
    log->defineCategory(LOGCAT_Scenario, "Scenario", LOG_INFO);
    log->defineCategory(LOGCAT_AIDetail, "AIDetail", LOG_INFO);
    s_layingCompany = 1;
    gAIPlayers.Get().m_pMaker = makeLayingAI;
    // The regional and award projects lay track of their own; the watched segment is to be the
    // first.
    const DebugOptions savedDebug = theDebugOptions;
    theDebugOptions.FORBID_AI_PJ_REGION = true;
    theDebugOptions.FORBID_AI_PJ_TRANSCON = true;
    theDebugOptions.FORBID_AI_PJ_TRACKFILL = true;

    HeadlessSettings settings = settingsFor(HeadlessOpponents::Paced);
    // At the stops the paced thread is between passes: its slots may be read.
    std::vector<std::string> faults;
    int stops = 0;
    settings.stopEvery = kHeadlessPacedTicks;
    settings.onStop = [&](int32_t tick)
    {
        ++stops;
        CPlayerArray& players = GetGame().GetPlayerArray();
        for (int id = 0; id < players.GetCount(); ++id)
        {
            const bool computer = players.GetPlayer(id)->GetType() == PLAYER_KIND_COMPUTER;
            const CAIPlayer* ai = gAIPlayers.Get().m_apPlayers[id];
            if ((ai != nullptr) != computer && faults.size() < 5)
                faults.push_back("tick " + std::to_string(tick) + ": company " + std::to_string(id) +
                                 (computer ? " has no AI" : " has an AI"));
        }
    };
    settings.onAftermath = []
    {
        if (const CTrackSegment* segment = GetGame().GetTrackSegmentArray().GetSegment(s_laid.segment))
        {
            s_laid.owner = segment->GetOwner();
            s_laid.completed = segment->IsComplete();
        }
    };
    const HeadlessResult result = play(settings);
    theDebugOptions = savedDebug;

    ASSERT_TRUE(result.finished) << "the game did not reach its exit";
    EXPECT_GE(result.ticksAtAftermath, kTicksPerYear);
    EXPECT_EQ(log->count("Calculate city distances took"), 1);
    EXPECT_EQ(log->count("CScenario::DoStartupWork"), 1);
    EXPECT_EQ(log->count("did not end within"), 0);
    // Every stop but the year's last, whose tick ends the game.
    EXPECT_EQ(stops, kTicksPerYear / kHeadlessPacedTicks - 1);
    EXPECT_TRUE(faults.empty()) << faults.front();

    // The laying company's move: accepted (running), then done when its segment was completed.
    ASSERT_TRUE(s_laid.made) << "the laying AI found no neighbour to build to";
    EXPECT_EQ(s_laid.states, (std::vector<int>{MOVE_RUNNING, MOVE_DONE}));
    EXPECT_EQ(s_laid.finalState, MOVE_DONE);
    EXPECT_NE(s_laid.segment, -1);
    EXPECT_EQ(s_laid.owner, s_layingCompany);
    EXPECT_TRUE(s_laid.completed);
    EXPECT_EQ(log->count("Sending BuildTrack from"), 1);
}

TEST_F(AIThreadHeadlessGame, TwoPacedRunsWithTheSameSeedsTakeTheSameActionsAtTheSameTicks)
{
    s_layingCompany = 2;
    gAIPlayers.Get().m_pMaker = makeLayingAI;
    ScopedActionRecorder recorder;
    const HeadlessResult first = play(settingsFor(HeadlessOpponents::Paced));
    ASSERT_TRUE(first.finished);
    const std::vector<RecordedAction> firstActions = recorder.Take();
    s_laid = LaidSegment{};
    const HeadlessResult second = play(settingsFor(HeadlessOpponents::Paced));
    ASSERT_TRUE(second.finished);
    EXPECT_TRUE(s_laid.made);
    const std::vector<RecordedAction> secondActions = recorder.Take();

    // The computer companies did ask for something: the build and the saves of their state.
    int fromComputers = 0;
    for (const RecordedAction& action : firstActions)
        if (action.player == 1 || action.player == 2) ++fromComputers;
    EXPECT_GT(fromComputers, 1);
    ASSERT_EQ(secondActions.size(), firstActions.size());
    for (size_t i = 0; i < firstActions.size(); ++i)
        ASSERT_EQ(secondActions[i], firstActions[i])
            << "action " << i << " differs: id " << firstActions[i].id << " at tick " << firstActions[i].tick;
    EXPECT_EQ(first.ticksAtAftermath, second.ticksAtAftermath);
    EXPECT_TRUE(first.history == second.history) << "the histories differ";
}
#endif

TEST_F(AIThreadHeadlessGame, ThreadedTheYearRunsToItsExit)
{
    ScopedCaptureLogger log;
    const HeadlessResult result = play(settingsFor(HeadlessOpponents::Threaded));
    ASSERT_TRUE(result.finished) << "the game did not reach its exit";
    EXPECT_GE(result.ticksAtAftermath, kTicksPerYear);
    EXPECT_EQ(log->count("Calculate city distances took"), 1);
    EXPECT_FALSE(GetApp().IsThreadRunning(H_CVaspApp::APP_THREAD_AI));
}

} // namespace
