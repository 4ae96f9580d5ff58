// The kept segment texts belong to the thread that asked: a name another thread fetches meanwhile
// leaves this thread's copy as it was.
#include "tests/world/TrackSegmentTextFixture.h"

#include "engine/Game.h"

#include <gtest/gtest.h>

#include <mutex>
#include <shared_mutex>
#include <string>
#include <thread>

using namespace track_test;
using namespace track_text_test;

namespace
{

using SegmentTextThreads = SegmentTextGame;

TEST_F(SegmentTextThreads, EachThreadKeepsItsOwnTexts)
{
    CTrackSegment* other =
        lay(ann->GetPlayerId(), 3, 2, {cell(DIRECTION_EAST), cell(DIRECTION_EAST), cell(DIRECTION_EAST)},
            kSegmentPrebuilt);
    ann->SetRailroadNames("Ann Line", "AL");
    const std::string& mine = segment->GetNameForEngine(false, false);
    const std::string& owner = segment->GetOwnerName();
    ASSERT_EQ(mine, "AAA_city: :BBB_city");

    std::string seen, seenOwner;
    std::thread reader(
        [&]
        {
            // Readers on other threads hold the simulation lock shared.
            std::shared_lock hold(GetGame().GetSimulationLock());
            for (int i = 0; i < 100; ++i)
            {
                seen = other->GetNameForEngine(false, false);
                seenOwner = other->GetOwnerName();
            }
        });
    reader.join();
    EXPECT_EQ(seen, "BBB_city: :CCC_city");
    EXPECT_EQ(seenOwner, "Ann Line");
    EXPECT_EQ(mine, "AAA_city: :BBB_city");
    EXPECT_EQ(owner, "Ann Line");
}

} // namespace
