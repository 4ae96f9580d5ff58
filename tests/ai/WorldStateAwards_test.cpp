// The award states of the opponents' view of the world: a scenario read by the real reader with a
// transcontinental award of two routes, an award won by carrying and a fill award gives one
// transcon state per route and one track-fill state, found by their indexes and rebuilt, not
// added to, by a second build; the pass runs them and deletes those that are done; the start of
// an auction probes every transcon state still running, and a bad auction update probes none.
#include "tests/ai/WorldStateFixture.h"

#include "ai/TrackFillState.h"
#include "ai/TransconState.h"
#include "app/shell/VaspApp.h"
#include "engine/Game.h"
#include "engine/UpdateBroadcaster.h"
#include "lib/MessageIds.h"
#include "lib/PacketQueue.h"
#include "tests/support/AIRequests.h"
#include "tests/support/CaptureLogger.h"
#include "tests/support/ScopedGameScenario.h"
#include "world/TrackSegment.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

using city_test::simpleCity;
using namespace worldstate_test;

namespace
{

const char* const kAwards =
    "[TrackBuildAwards]\nCount=3\n"
    "0_Type=Trans\n0_Name=Westward\n0_BonusCount=1\n0_Bonus0=20 0 0\n"
    "0_SourceSet=@SSS\n0_MiddleSet=@MMM\n0_AwardCount=2\n0_Award0=0 0 @DDD\n"
    "0_Award1=0 0 @EEE\n"
    "1_Type=CargoUnitsDelivered\n1_Name=Haulage\n"
    "2_Type=Fill\n2_Name=Coast\n2_Set=@SSS,MMM,DDD\n2_BonusCount=1\n2_Bonus0=10 5 0\n";

// SSS, MMM, DDD and EEE in a row; Ann and Bob.
class AwardStates : public WorldStateGame
{
protected:
    void SetUp() override
    {
        WorldStateGame::SetUp();
        loadPlainMap(14, 6);
        placeCities({simpleCity("SSS", 2, 2), simpleCity("MMM", 4, 2), simpleCity("DDD", 6, 2),
                     simpleCity("EEE", 9, 2)});
        cities().ComputeTrackCapacities();
        ASSERT_EQ(scenario.read(kAwards), 0);
        GetGame().GetScenario()->BindToMap();
        ann = addPlayer("Ann");
        bob = addPlayer("Bob");
        ASSERT_TRUE(ann && bob);
        DrainAppQueues();
    }
    void TearDown() override
    {
        DrainAppQueues();
        WorldStateGame::TearDown();
    }

    static CWorldState& world() { return GetWorldState(); }
    static void feed(const std::unique_ptr<CPacket>& update)
    {
        ASSERT_NE(update, nullptr);
        world().ProcessUpdate(update.get());
    }
    // The auction start as the engine posts it.
    static std::unique_ptr<CPacket> auctionStart(int32_t segment)
    {
        DrainAppQueues();
        AuctionUpdateFields fields;
        fields.segment = (uint32_t)segment;
        EXPECT_EQ(GetApp().GetUpdateBroadcaster().UpdateAuctionStart(fields), 1);
        std::unique_ptr<CPacket> last;
        while (CPacket* p = GetApp().GetUIUpdateQueue().Pop())
            last.reset(p);
        DrainAppQueues();
        return last;
    }

    ScopedGameScenario scenario;
    CPlayer* ann = nullptr;
    CPlayer* bob = nullptr;
};

TEST_F(AwardStates, EachRouteAndEachFillAwardGetsItsState)
{
    for (int build = 0; build < 2; ++build)
    {
        SCOPED_TRACE(build == 0 ? "first build" : "second build");
        log->clear();
        world().Initialize();
        EXPECT_EQ(world().m_TransconStates.getCount(), 2);
        EXPECT_EQ(world().m_TrackFillStates.getCount(), 1);
        EXPECT_FALSE(log->contains("Unknown track build bonus type in CWorldState"));
    }

    const struct
    {
        int award, route;
        bool found;
    } transcon[] = {{0, 0, true}, {0, 1, true}, {0, 2, false}, {0, -1, false}, {1, 0, false}, {2, 0, false}};
    for (const auto& c : transcon)
    {
        SCOPED_TRACE(testing::Message() << "transcon " << c.award << " " << c.route);
        CTransconState* state = world().FindTransconState(c.award, c.route);
        ASSERT_EQ(state != nullptr, c.found);
        if (!state) continue;
        EXPECT_EQ(state->m_iAward, c.award);
        EXPECT_EQ(state->m_iRoute, c.route);
    }
    const struct
    {
        int award;
        bool found;
    } fill[] = {{2, true}, {0, false}, {1, false}, {3, false}, {-1, false}};
    for (const auto& c : fill)
    {
        SCOPED_TRACE(testing::Message() << "fill " << c.award);
        CTrackFillState* state = world().FindTrackFillState(c.award);
        ASSERT_EQ(state != nullptr, c.found);
        if (state) EXPECT_STREQ(state->getName(), "Coast");
    }

    // The end of the game takes them with everything else.
    world().m_iInitialised = 1;
    feed(MakeUpdate(UPDATE_AI_END_GAME, -1));
    EXPECT_EQ(world().m_TransconStates.getCount(), 0);
    EXPECT_EQ(world().m_TrackFillStates.getCount(), 0);
    EXPECT_EQ(world().FindTransconState(0, 0), nullptr);
}

// The pass runs the states only while the view serves a game; a state that is done afterwards is
// deleted, the others stay.
TEST_F(AwardStates, TheStatesThatAreDoneAreDeletedAtTheNextPass)
{
    world().Initialize();
    world().FindTransconState(0, 0)->m_bDone = true;
    world().FindTrackFillState(2)->m_bDone = true;
    world().doit();
    EXPECT_NE(world().FindTransconState(0, 0), nullptr);
    EXPECT_NE(world().FindTrackFillState(2), nullptr);

    world().m_iInitialised = 1;
    world().doit();
    EXPECT_EQ(world().FindTransconState(0, 0), nullptr);
    EXPECT_NE(world().FindTransconState(0, 1), nullptr);
    EXPECT_EQ(world().FindTrackFillState(2), nullptr);
    EXPECT_EQ(world().m_TransconStates.getCount(), 1);
    EXPECT_EQ(world().m_TrackFillStates.getCount(), 0);
    for (int pass = 0; pass < 3; ++pass)
        world().doit();
    EXPECT_NE(world().FindTransconState(0, 1), nullptr);
}

// The auctioned segment goes to the probe of every transcon state not yet done; an auction of a
// segment that does not exist, or an update cut short, is logged and probes nothing.
TEST_F(AwardStates, AnAuctionProbesEveryTransconStateStillRunning)
{
    const uint16_t east = track_test::cell(DIRECTION_EAST);
    CTrackSegment* segment = lay(bob->GetPlayerId(), 2, 2, {east, east}, kSegmentPrebuilt);
    ASSERT_NE(segment, nullptr);
    world().Initialize();
    world().m_iInitialised = 1;
    CTransconState* running = world().FindTransconState(0, 0);
    CTransconState* done = world().FindTransconState(0, 1);
    ASSERT_TRUE(running && done);
    done->m_bDone = true;

    const struct
    {
        const char* what;
        std::unique_ptr<CPacket> update;
        const char* line;
    } bad[] = {
        {"no such segment", auctionStart(segment->m_iId + 7), "auction of segment"},
        {"cut short", MakeUpdate(UPDATE_AUCTION_START, -1, {0, 0, 0, 0, 0, 0}), "has only 6 bytes"},
    };
    for (const auto& c : bad)
    {
        SCOPED_TRACE(c.what);
        log->clear();
        feed(c.update);
        EXPECT_TRUE(log->contains(c.line));
        EXPECT_EQ(running->GetProbeRecord().m_iSegment, -1);
    }

    feed(auctionStart(segment->m_iId));
    EXPECT_EQ(running->GetProbeRecord().m_iSegment, segment->m_iId);
    EXPECT_EQ(done->GetProbeRecord().m_iSegment, -1);
}

} // namespace
