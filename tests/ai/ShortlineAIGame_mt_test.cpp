// The shortline company's AI in headless games of three years on the default map, its opponents'
// thread paced: the company starts after its delay and lays track of its own; an offer the local
// company makes for one of its segments is decided by its list at the deadline and the engine
// executes the answer; two runs with the same seeds take the same actions at the same ticks.
#include "companies/Player.h"
#include "companies/PlayerArray.h"
#include "companies/ShortlineOffer.h"
#include "engine/ActionQueue.h"
#include "engine/Game.h"
#include "lib/ByteOrder.h"
#include "lib/Logger.h"
#include "lib/MessageIds.h"
#include "lib/Packet.h"
#include "lib/PacketQueue.h"
#include "lib/VersionedArchive.h"
#include "tests/support/ActionRecorder.h"
#include "tests/support/CaptureLogger.h"
#include "tests/support/DefaultGameTest.h"
#include "tests/support/HeadlessDriver.h"
#include "world/TrackSegment.h"
#include "world/TrackSegmentArray.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace
{

constexpr int kTicksPerMonth = 120;
// The offer lists decide three months after the first offer.
constexpr int32_t kDecisionTicks = 3 * kTicksPerMonth;

struct PlayedGame
{
    HeadlessResult run;
    std::vector<RecordedAction> actions;
    int32_t offeredSegment = -1;
    int shortline = -1;
    // The shortline company's segments at the aftermath that it laid itself: their notes.
    std::vector<std::string> laidNotes;
};

class ShortlineHeadlessGame : public DefaultGameTest
{
protected:
    ShortlineHeadlessGame() : DefaultGameTest(1853) {}

    static PlayedGame play()
    {
        PlayedGame out;
        HeadlessSettings settings = MonthlyPacedGame(2);
        settings.deadline = std::chrono::seconds(250);
        // At the first month's stop the local company offers for the shortline company's first
        // finished segment, as the acquisition panel does.
        settings.onStop = [&out](int32_t)
        {
            if (out.offeredSegment != -1) return;
            CGame& game = GetGame();
            const CTrackSegmentArray& segments = game.GetTrackSegmentArray();
            for (int i = 0; i < segments.GetCount(); ++i)
            {
                const CTrackSegment* segment = segments.GetSegment(i);
                if (!segment || segment->GetOwner() != game.m_iShortlinePlayer || !segment->IsComplete())
                    continue;
                CShortlineOffer offer;
                offer.Setup(segment->GetId(), game.GetLocalPlayer(), 50, false, false);
                GetApp().GetRequestQueue().AcquireSegment(offer);
                out.offeredSegment = segment->GetId();
                return;
            }
        };
        settings.onAftermath = [&out]
        {
            CGame& game = GetGame();
            out.shortline = game.m_iShortlinePlayer;
            const CTrackSegmentArray& segments = game.GetTrackSegmentArray();
            for (int i = 0; i < segments.GetCount(); ++i)
                if (const CTrackSegment* segment = segments.GetSegment(i))
                    if (segment->GetOwner() == game.m_iShortlinePlayer &&
                        segment->m_strNote.rfind("SL: ", 0) == 0)
                        out.laidNotes.push_back(segment->m_strNote);
        };
        RecordedRun played = PlayRecorded(settings);
        out.run = std::move(played.run);
        out.actions = std::move(played.actions);
        GetGame().ResetTickCounters();
        DefaultGameTest::ClearQueues();
        return out;
    }
};

#if !defined(__SANITIZE_THREAD__)
TEST_F(ShortlineHeadlessGame, TheCompanyStartsLaysTrackAndDecidesAnOfferAtItsDeadline)
{
    ScopedCaptureLogger log;
    log->setCategoryCount(LOGCAT_COUNT);
    log->defineCategory(LOGCAT_ShortlineAI, "ShortlineAI", LOG_INFO);
    const PlayedGame game = play();
    ASSERT_TRUE(game.run.finished) << "the game did not reach its exit";

    EXPECT_EQ(log->count("ShortlineAI starting at"), 1);
    EXPECT_FALSE(game.laidNotes.empty()) << "the shortline company laid no track of its own";

    // The offer, the shortline company's answer that it waits, then its answer once its list has
    // decided; the engine executed both.
    ASSERT_NE(game.offeredSegment, -1) << "the shortline company had no finished segment to offer for";
    int32_t offeredAt = -1, decidedAt = -1;
    int waiting = 0, decided = -1;
    for (const RecordedAction& action : game.actions)
    {
        if (action.id == COMMAND_ACQUIRE_SEGMENT && offeredAt == -1) offeredAt = action.tick;
        if (action.id != COMMAND_ACQUIRE_SEGMENT_RESPONSE || decidedAt != -1) continue;
        EXPECT_EQ(action.player, game.shortline);
        Packet packet(action.payload.data(), (int)action.payload.size());
        const CShortlineOfferList list(packet, CVersionedArchive::GetCurrentVersion());
        EXPECT_EQ(list.GetSegmentId(), game.offeredSegment);
        if (list.GetResult() == SOLWaiting)
        {
            ++waiting;
            continue;
        }
        decidedAt = action.tick;
        decided = list.GetResult();
    }
    ASSERT_NE(offeredAt, -1);
    EXPECT_EQ(waiting, 1);
    ASSERT_NE(decidedAt, -1) << "the offer was never decided";
    EXPECT_NE(decided, SOLError);
    EXPECT_GE(decidedAt - offeredAt, kDecisionTicks);
    // At the company's first check after the deadline; a search or a build under way delays it.
    EXPECT_LE(decidedAt - offeredAt, kDecisionTicks + 2 * kTicksPerMonth);
    EXPECT_EQ(log->count("refused"), 0);
}

TEST_F(ShortlineHeadlessGame, TwoRunsWithTheSameSeedsTakeTheSameActionsAtTheSameTicks)
{
    const PlayedGame first = play();
    ASSERT_TRUE(first.run.finished);
    const PlayedGame second = play();
    ASSERT_TRUE(second.run.finished);
    int fromShortline = 0;
    for (const RecordedAction& action : first.actions)
        if (action.player == first.shortline) ++fromShortline;
    EXPECT_GT(fromShortline, 1);
    ASSERT_EQ(FirstActionDifference(first.actions, second.actions), "");
    EXPECT_TRUE(first.run.history == second.run.history);
}
#endif

} // namespace
