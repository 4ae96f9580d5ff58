// Company AI benchmark: the default game with seven computer companies played by the tests'
// headless driver, its opponents' thread paced, into the December of its tenth game year. It times,
// in processor time:
//  - every pass of the opponents' real thread, read from that thread's clock at each paced stop;
//  - in that December, with the opponents' thread waiting: examination passes of each company's
//    track utilisation project, beside the segment recommendations alone over the same segments;
//    the bankruptcy project's loan decision; the dividend project's December decision;
// and the process's peak resident memory. The reference workload is timed in the same run.
//
// Usage: company_ai_bench [game folder]   (the build's game folder by default)
#include "bench/AIPassClock.h"
#include "bench/BenchReference.h"
#include "tests/support/HeadlessDriver.h"
#include "tests/support/TempDir.h"

#include "ai/AIPlayer.h"
#include "ai/AIProject.h"
#include "ai/AIThread.h"
#include "ai/PJBankrupt.h"
#include "ai/PJDividends.h"
#include "ai/PJTrackUtil.h"
#include "ai/ShortlineAI.h"
#include "app/shell/VaspApp.h"
#include "companies/Player.h"
#include "engine/Game.h"
#include "engine/GameInterface.h"
#include "lib/RandomGenerator.h"
#include "world/SegmentInfo.h"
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

constexpr int kYears = 10;
// Passes of each timed step per company.
constexpr int kRounds = 20;

struct Figures
{
    bool launched = false, measured = false;
    int firstYear = -1;
    double lastAIUs = 0;
    Timings passes, examinations, recommendations, loans, decisions;
    int companies = 0, segmentsExamined = 0;
};

template <class Kind> Kind* projectOf(CAIPlayer& ai, int kind)
{
    for (int i = 0; i < ai.m_Projects.getUsedSize(); ++i)
        if (auto* project = static_cast<CAIProject*>(ai.m_Projects.get(i));
            project && project->GetType() == kind)
            return static_cast<Kind*>(project);
    return nullptr;
}

// The company's segments from index from up to before until, as the examination saw them, each
// recommended for alone.
double recommendUs(int player, int from, int until, int& count)
{
    CTrackSegmentArray& segments = GetGame().GetTrackSegmentArray();
    const double t0 = threadCpuMs();
    for (int i = from; i < until && i < segments.GetCount(); ++i)
    {
        CTrackSegment* segment = segments.GetSegment(i);
        if (!segment || segment->GetOwner() != player) continue;
        CSegmentInfo info, advice;
        segment->GetInfo(info);
        CGameInterface::GetTrackRecommendation(info, advice, 0, nullptr);
        ++count;
    }
    return (threadCpuMs() - t0) * 1000.0;
}

void measure(Figures& f)
{
    for (int id = 0; id < kPlayerSlotCount; ++id)
    {
        CAIPlayer* ai = id == GetGame().m_iShortlinePlayer ? nullptr : gAIPlayers.Get().m_apPlayers[id];
        if (!ai) continue;
        ++f.companies;
        if (auto* util = projectOf<PJTrackUtil>(*ai, PJ_TRACK_UTIL))
            for (int round = 0; round < kRounds; ++round)
            {
                const int from = util->m_iSegmentCursor;
                double t0 = threadCpuMs();
                util->ExaminationPass();
                f.examinations.us.push_back((threadCpuMs() - t0) * 1000.0);
                // A sweep that ended went back to the start.
                const int until = util->m_iSegmentCursor >= from
                                      ? util->m_iSegmentCursor
                                      : GetGame().GetTrackSegmentArray().GetCount();
                f.recommendations.us.push_back(recommendUs(id, from, until, f.segmentsExamined));
            }
        if (auto* bankrupt = projectOf<PJBankrupt>(*ai, PJ_BANKRUPT))
            for (int round = 0; round < kRounds; ++round)
            {
                const double t0 = threadCpuMs();
                bankrupt->ConsiderLoan();
                f.loans.us.push_back((threadCpuMs() - t0) * 1000.0);
            }
        if (auto* dividends = projectOf<PJDividends>(*ai, PJ_DIVIDENDS))
            for (int round = 0; round < kRounds; ++round)
            {
                dividends->m_iLastYear = 0; // the decision again
                const double t0 = threadCpuMs();
                dividends->doit();
                f.decisions.us.push_back((threadCpuMs() - t0) * 1000.0);
            }
    }
}

// At each paced stop, after the opponents' pass: that pass's time; in the December of the tenth
// year the projects' steps.
void onStop(Figures& f)
{
    if (!f.launched || f.measured || !ai_bench::gHaveAIClock.load()) return;
    const double now = ai_bench::aiClockUs();
    if (f.lastAIUs > 0) f.passes.us.push_back(now - f.lastAIUs);
    f.lastAIUs = now;
    int year = 0, month = 0;
    GetGame().GetDate(&year, &month);
    if (year < f.firstYear + kYears - 1 || month != 11) return;

    {
        ai_bench::AIDrawsHere draws; // this thread stands in for the AI thread's draws
        measure(f);
    }
    f.measured = true;
}

} // namespace

int main(int argc, char** argv)
{
    fs::path game = argc > 1 ? fs::path(argv[1]) : fs::path(VELMARCH_GAME_DIR);
    TempDir dir;
    if (!PrepareGameCopy(game, dir.path(), "company_ai_bench")) return 1;
    const double reference = referenceMs();

    ai_bench::installTimedAIs();
    Figures figures;
    HeadlessSettings settings = ai_bench::pacedGame(std::chrono::seconds(3600));
    settings.onLaunched = [&]
    {
        if (ai_bench::gHaveAIClock.load()) figures.lastAIUs = ai_bench::aiClockUs();
        GetGame().GetDate(&figures.firstYear, nullptr);
        figures.launched = true;
    };
    settings.onStop = [&](int32_t) { onStop(figures); };
    settings.giveUp = [&] { return figures.measured; };
    HeadlessDriver driver(GetApp());
    driver.Run(settings);
    ai_bench::removeTimedAIs();
    if (!figures.measured)
    {
        std::fprintf(stderr, "company_ai_bench: the game did not reach the December of its year %d\n",
                     kYears);
        return 1;
    }

    const double referenceUs = reference * 1000.0;
    const double peak = peakResidentMb();
    std::printf("Company AI: the default game with %d computer companies, in the December of game year %d\n",
                figures.companies, kYears);
    ai_bench::printTimings(24, "examination pass:", figures.examinations, "passes", referenceUs);
    ai_bench::printTimings(24, "recommendations alone:", figures.recommendations, "passes", referenceUs);
    std::printf("    %d segments examined; the passes take %.2f times the recommendations alone\n",
                figures.segmentsExamined,
                figures.recommendations.mean() > 0
                    ? figures.examinations.mean() / figures.recommendations.mean()
                    : 0);
    ai_bench::printTimings(24, "bankruptcy loan decision:", figures.loans, "calls", referenceUs);
    ai_bench::printTimings(24, "December decision:", figures.decisions, "calls", referenceUs);
    ai_bench::printTimings(24, "AI pass:", figures.passes, "passes", referenceUs);
    std::printf("  peak resident memory: %.1f MB\n", peak);
    std::printf("  reference work:  %.3f ms\n", reference);

    const bool examOk = !figures.examinations.us.empty() && figures.examinations.p999() < 1000.0 &&
                        figures.examinations.mean() <= 2.0 * figures.recommendations.mean();
    const bool passOk = !figures.passes.us.empty() && figures.passes.p999() < 10000.0;
    std::printf(
        "  goals: an examination pass under 1 ms at the 99.9th percentile and within 2 times the bare"
        " recommendations: %s; a pass's 99.9th percentile under 10 ms: %s; peak memory under 150 MB: %s\n",
        examOk ? "met" : "not met", passOk ? "met" : "not met", peak < 150.0 ? "met" : "not met");
    return 0;
}
