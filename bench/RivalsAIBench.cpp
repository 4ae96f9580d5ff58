// Rivals AI benchmark: the default game with seven computer companies played by the tests' headless
// driver, its opponents' thread paced, into the December of its second game year. Then, with the
// opponents' thread waiting, it times in processor time:
//  - each computer company's valuation of an auctioned segment (the auction start it hears of),
//    beside its projects' segment ratings alone over the same projects;
//  - its reaction to an influence attack's outcome, and the text-command parser over a table of
//    commands;
// and then puts the segment up for auction and, while the engine holds the clock for it, times one
// bidding step of each company. It prints the bytes of the auction state each company keeps. The
// reference workload is timed in the same run.
//
// Usage: rivals_ai_bench [game folder]   (the build's game folder by default)
#include "bench/AIPassClock.h"
#include "bench/BenchReference.h"
#include "tests/support/HeadlessDriver.h"
#include "tests/support/TempDir.h"

#include "ai/AIPlayer.h"
#include "ai/AIProject.h"
#include "ai/AITextCommand.h"
#include "ai/AIThread.h"
#include "app/shell/VaspApp.h"
#include "companies/Player.h"
#include "companies/PlayerArray.h"
#include "engine/ActionQueue.h"
#include "engine/Game.h"
#include "engine/InfluenceOutcome.h"
#include "lib/ByteOrder.h"
#include "lib/MessageIds.h"
#include "lib/PacketQueue.h"
#include "lib/RandomGenerator.h"
#include "lib/TimeSource.h"
#include "world/City.h"
#include "world/LocoTable.h"
#include "world/TrackSegment.h"
#include "world/TrackSegmentArray.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <utility>
#include <vector>

namespace
{

namespace fs = std::filesystem;

constexpr int kYears = 2;
// Timed calls of each step per company.
constexpr int kRounds = 20;
constexpr int kAuctionRecordSize = 49;

struct Figures
{
    bool launched = false, measured = false, triggered = false, bid = false;
    int firstYear = -1;
    int32_t segment = -1;
    Timings valuations, ratings, reactions, commands, bids;
    // The text commands by their word, in the table's order.
    std::vector<std::pair<std::string, Timings>> byWord;
    int companies = 0, projects = 0;
};

std::unique_ptr<CPacket> makeUpdate(int id, int player, const std::vector<uint8_t>& payload)
{
    const int size = kPacketHeaderSize + (int)payload.size();
    auto* block = new uint8_t[(size_t)size];
    InitPacketHeader(block, size, id, player, 0);
    if (!payload.empty()) std::memcpy(block + kPacketHeaderSize, payload.data(), payload.size());
    return std::make_unique<CPacket>(block);
}

// The auction start the engine would post for the segment, sold by its owner.
std::vector<uint8_t> auctionStart(const CTrackSegment& segment)
{
    std::vector<uint8_t> r(kAuctionRecordSize, 0);
    PutLE32(r.data() + 1, 0);
    PutLE32(r.data() + 5, (uint32_t)segment.GetId());
    PutLE64(r.data() + 15, (uint64_t)std::max<int64_t>(segment.GetTrackValue() / 10, 1000));
    PutLE16(r.data() + 31, 0xFFFF);
    PutLE16(r.data() + 33, 0xFFFF);
    PutLE16(r.data() + 35, (uint16_t)segment.GetOwner());
    return r;
}

// The segment of a company with the most track value: every company but its owner values it.
const CTrackSegment* auctionedSegment()
{
    const CTrackSegmentArray& segments = GetGame().GetTrackSegmentArray();
    const CTrackSegment* best = nullptr;
    for (int i = 0; i < segments.GetCount(); ++i)
    {
        const CTrackSegment* s = segments.GetSegment(i);
        const CPlayer* owner = s ? GetGame().GetPlayerArray().GetPlayer(s->GetOwner()) : nullptr;
        if (!owner || owner->IsShortline()) continue;
        if (!best || s->GetTrackValue() > best->GetTrackValue()) best = s;
    }
    return best;
}

// Commands of every verb on the company's own track, a shortline's and two cities.
std::vector<std::string> commandTable(int player)
{
    std::vector<std::string> out;
    CGame& game = GetGame();
    const CTrackSegmentArray& segments = game.GetTrackSegmentArray();
    std::string own, shortline;
    for (int i = 0; i < segments.GetCount(); ++i)
    {
        const CTrackSegment* s = segments.GetSegment(i);
        if (!s) continue;
        const CCity* a = game.GetCity(s->GetEndCity(0));
        const CCity* b = game.GetCity(s->GetEndCity(1));
        if (!a || !b) continue;
        const std::string pair = a->GetAbbreviation() + " " + b->GetAbbreviation();
        if (own.empty() && s->GetOwner() == player) own = pair;
        if (shortline.empty() && s->GetOwner() == game.m_iShortlinePlayer) shortline = pair;
    }
    if (own.empty()) own = "XX YY";
    if (shortline.empty()) shortline = own;
    const LocoType* loco = game.GetLocoTypeCount() > 0 ? game.GetLocoType(0) : nullptr;
    const std::string locoName = loco ? loco->m_strName : "none";
    out.push_back("build " + own);
    out.push_back("asp " + own + " " + locoName + " 2");
    out.push_back("asf " + own + " " + locoName + " 1");
    out.push_back("upt " + own + " 2");
    out.push_back("ups " + own + " 1");
    out.push_back("upe " + own + " 1");
    out.push_back("sl " + shortline + " 60 1 0");
    out.push_back("inf Investigation 1");
    out.push_back("upx " + own);
    out.push_back("build");
    return out;
}

// An influence attack on the company by the next company, as the engine records its outcome.
std::vector<uint8_t> attackOn(int player)
{
    InfluenceOutcome outcome;
    outcome.targetKind = 0;
    outcome.targetId = player;
    outcome.actionId = 64;
    outcome.attacker = (int16_t)((player + 1) % kMaxPlayers);
    outcome.targetPlayer = (int16_t)player;
    outcome.surplusCount = 1;
    outcome.attackCount = 1;
    outcome.pairings.resize(1);
    return outcome.GetRecord();
}

void measureUnheld(Figures& f)
{
    const CTrackSegment* segment = auctionedSegment();
    if (!segment) return;
    f.segment = segment->GetId();
    const std::vector<uint8_t> start = auctionStart(*segment);
    for (int id = 0; id < kPlayerSlotCount; ++id)
    {
        CAIPlayer* ai = id == GetGame().m_iShortlinePlayer ? nullptr : gAIPlayers.Get().m_apPlayers[id];
        if (!ai) continue;
        ++f.companies;
        f.projects += ai->m_Projects.getUsedSize();
        for (int round = 0; round < kRounds; ++round)
        {
            auto update = makeUpdate(UPDATE_AUCTION_START, kPlayerNone, start);
            double t0 = threadCpuMs();
            ai->OnAuctionStart(update.get());
            f.valuations.us.push_back((threadCpuMs() - t0) * 1000.0);
            ai->m_bAuctionActive = false;

            t0 = threadCpuMs();
            for (int i = 0; i < ai->m_Projects.getUsedSize(); ++i)
                if (auto* project = static_cast<CAIProject*>(ai->m_Projects.get(i)))
                {
                    int32_t interests[kPlayerSlotCount] = {};
                    project->RateSegment(f.segment, interests);
                }
            f.ratings.us.push_back((threadCpuMs() - t0) * 1000.0);

            auto attack = makeUpdate(kUpdateInfluenceOutcome, kPlayerNone, attackOn(id));
            t0 = threadCpuMs();
            ai->React(attack.get());
            f.reactions.us.push_back((threadCpuMs() - t0) * 1000.0);
        }
        const std::vector<std::string> table = commandTable(id);
        if (f.byWord.empty())
            for (const std::string& command : table)
                f.byWord.emplace_back(command.find(' ') == std::string::npos
                                          ? command + " alone"
                                          : command.substr(0, command.find(' ')),
                                      Timings{});
        for (size_t c = 0; c < table.size() && c < f.byWord.size(); ++c)
            for (int round = 0; round < kRounds; ++round)
            {
                const double t0 = threadCpuMs();
                CAIMove* move = ParseAICommand(table[c].c_str(), (int16_t)id, 1, 0);
                const double us = (threadCpuMs() - t0) * 1000.0;
                f.commands.us.push_back(us);
                f.byWord[c].second.us.push_back(us);
                delete move;
            }
    }
}

// While the engine holds the clock for the auction, each company's bidding step with its delay
// passed and nobody yet the high bidder.
void measureBidding(Figures& f)
{
    for (int id = 0; id < kPlayerSlotCount; ++id)
    {
        CAIPlayer* ai = id == GetGame().m_iShortlinePlayer ? nullptr : gAIPlayers.Get().m_apPlayers[id];
        if (!ai || !ai->m_bAuctionActive) continue;
        for (int round = 0; round < kRounds; ++round)
        {
            ai->m_iHighBidder = -1;
            ai->m_iLastBidTime = SystemMs() - 10000;
            const double t0 = threadCpuMs();
            ai->DoAuctionStep();
            f.bids.us.push_back((threadCpuMs() - t0) * 1000.0);
        }
    }
}

// The AI thread's draws made on this thread.
template <class Work> void asAIThread(Work work)
{
    {
        ai_bench::AIDrawsHere draws; // this thread stands in for the AI thread's draws
        work();
    }
    // What the steps posted is not the game's.
    while (CPacket* p = GetApp().GetRequestQueue().Pop())
        delete p;
}

void onStop(Figures& f)
{
    if (!f.launched || f.measured) return;
    int year = 0, month = 0;
    GetGame().GetDate(&year, &month);
    if (year < f.firstYear + kYears - 1 || month != 11) return;
    asAIThread([&] { measureUnheld(f); });
    f.measured = true;
    if (const CTrackSegment* s = GetGame().GetTrackSegmentArray().GetSegment(f.segment))
    {
        GetApp().GetRequestQueue().AuctionTrigger(0, f.segment,
                                                  std::max<int64_t>(s->GetTrackValue() / 10, 1000),
                                                  s->GetTrackValue(), 0, 0, s->GetOwner());
        f.triggered = true;
    }
}

// Asked between the driver's passes: once the companies have heard of the auction, the bids.
bool onPass(Figures& f)
{
    if (!f.triggered) return false;
    CGame& game = GetGame();
    std::shared_lock reading(game.GetSimulationLock());
    if (!game.m_bClockHeld.load() || !game.GetCurrentAuction()) return false;
    bool heard = false;
    for (int id = 0; id < kPlayerSlotCount; ++id)
        if (CAIPlayer* ai = gAIPlayers.Get().m_apPlayers[id]; ai && id != game.m_iShortlinePlayer)
            heard = heard || ai->m_bAuctionActive;
    if (!heard) return false;
    asAIThread([&] { measureBidding(f); });
    f.bid = true;
    return true;
}

// What a company keeps of a running auction.
constexpr size_t kAuctionStateBytes =
    sizeof(CAIPlayer::m_bAuctionActive) + sizeof(CAIPlayer::m_iAuctionSeller) +
    sizeof(CAIPlayer::m_iFirstBid) + sizeof(CAIPlayer::m_iAuctionSegment) +
    sizeof(CAIPlayer::m_iCantBidReason) + sizeof(CAIPlayer::m_rAuctionInterestActual) +
    sizeof(CAIPlayer::m_rAuctionInterest) + sizeof(CAIPlayer::m_rAuctionInvolved) +
    sizeof(CAIPlayer::m_rfAuctionDesired) + sizeof(CAIPlayer::m_iLastBidTime) +
    sizeof(CAIPlayer::m_iHighBidder) + sizeof(CAIPlayer::m_iNextBid);

} // namespace

int main(int argc, char** argv)
{
    fs::path game = argc > 1 ? fs::path(argv[1]) : fs::path(VELMARCH_GAME_DIR);
    TempDir dir;
    if (!PrepareGameCopy(game, dir.path(), "rivals_ai_bench")) return 1;
    const double reference = referenceMs();

    Figures figures;
    HeadlessSettings settings = ai_bench::pacedGame(std::chrono::seconds(3600));
    settings.stopEvery = 120;
    settings.onLaunched = [&]
    {
        GetGame().GetDate(&figures.firstYear, nullptr);
        figures.launched = true;
    };
    settings.onStop = [&](int32_t) { onStop(figures); };
    settings.giveUp = [&] { return onPass(figures); };
    HeadlessDriver driver(GetApp());
    driver.Run(settings);
    if (!figures.measured || !figures.bid)
    {
        std::fprintf(stderr,
                     "rivals_ai_bench: the game did not reach an auction in the December of its year %d\n",
                     kYears);
        return 1;
    }

    const double referenceUs = reference * 1000.0;
    std::printf(
        "Rivals AI: the default game with %d computer companies and %d projects, in the December of game"
        " year %d\n",
        figures.companies, figures.projects, kYears);
    ai_bench::printTimings(24, "valuation:", figures.valuations, "calls", referenceUs);
    ai_bench::printTimings(24, "segment ratings alone:", figures.ratings, "calls", referenceUs);
    std::printf("    the valuation takes %.2f times the ratings alone\n",
                figures.ratings.mean() > 0 ? figures.valuations.mean() / figures.ratings.mean() : 0);
    ai_bench::printTimings(24, "bidding step:", figures.bids, "calls", referenceUs);
    ai_bench::printTimings(24, "attack reaction:", figures.reactions, "calls", referenceUs);
    ai_bench::printTimings(24, "text command:", figures.commands, "calls", referenceUs);
    bool everyWordOk = !figures.byWord.empty();
    for (const auto& [word, timings] : figures.byWord)
    {
        ai_bench::printTimings(24, ("  \"" + word + "\":").c_str(), timings, "calls", referenceUs);
        everyWordOk = everyWordOk && timings.mean() < 20.0;
    }
    std::printf("  auction state per company: %zu bytes\n", kAuctionStateBytes);
    std::printf("  reference work:  %.3f ms\n", reference);

    const bool valuationOk = !figures.valuations.us.empty() && figures.valuations.worst() < 2000.0;
    const bool bidOk = !figures.bids.us.empty() && figures.bids.worst() < 50.0;
    const bool commandOk = everyWordOk;
    std::printf("  goals: a valuation under 2 ms: %s; a bidding step under 50 us: %s; every command's mean"
                " parse under 20 us: %s; under 64 KB of auction state per company: %s\n",
                valuationOk ? "met" : "not met", bidOk ? "met" : "not met", commandOk ? "met" : "not met",
                kAuctionStateBytes < 64 * 1024 ? "met" : "not met");
    return 0;
}
