// The segment array between threads: the engine makes and deletes crossing segments while it holds
// the simulation lock exclusively, and a reader (the map view, the computer opponents) walks every
// segment, its atoms and its crossings under the shared hold, as the request builders do.
#include "tests/world/TrackFixture.h"

#include "engine/ActionQueue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <shared_mutex>
#include <thread>

using namespace track_test;

namespace
{

class TrackSegmentThreads : public TrackGame
{
};

TEST_F(TrackSegmentThreads, TheEngineBuildsWhileAReaderWalks)
{
    using city_test::simpleCity;
    readCities(city_test::cityFile({simpleCity("AAA", 1, 4), simpleCity("BBB", 8, 4), simpleCity("CCC", 4, 1),
                                    simpleCity("DDD", 4, 8)}));
    CPlayer* owner = addPlayer();
    ASSERT_NE(owner, nullptr);
    const int id = owner->GetPlayerId();
    platform::SharedMutex& lock = GetGame().GetSimulationLock();
    constexpr int kSegments = 120;
    std::atomic<bool> done{false};

    std::thread engine(
        [&]
        {
            for (int i = 0; i < kSegments; ++i)
            {
                std::unique_lock hold(lock);
                // East-west and north-south lines crossing at (4, 4).
                if (i % 2 == 0)
                    lay(id, 1, 4, std::vector<uint16_t>(7, cell(DIRECTION_EAST)));
                else
                    lay(id, 4, 1, std::vector<uint16_t>(7, cell(DIRECTION_SOUTH)));
                if (i % 3 == 2) segments().DeleteSegment(i - 1);
            }
            done = true;
        });

    int64_t seen = 0;
    std::vector<TrackCrossingInfo> crossings;
    while (!done)
    {
        std::shared_lock hold(lock);
        for (int i = 0; i < segments().GetCount(); ++i)
        {
            const CTrackSegment* s = segments().GetSegment(i);
            if (!s) continue;
            for (const CTrackAtom* a = s->GetFirstAtom(); a; a = a->m_pNext)
                seen += a->m_iX;
            seen += s->GetCrossings(crossings);
            CRequestWorld::SegmentState state;
            if (GetRequestWorld().GetSegmentState(i, state)) seen += state.owner;
        }
    }
    engine.join();

    EXPECT_EQ(segments().GetCount(), kSegments);
    int live = 0;
    for (int i = 0; i < kSegments; ++i)
        live += segments().GetSegment(i) != nullptr;
    EXPECT_EQ(live, kSegments - kSegments / 3);
    // Each east-west line crosses every north-south one that is left, once.
    const CTrackSegment* last = segments().GetSegment(114); // an east-west line never deleted
    ASSERT_NE(last, nullptr);
    int liveSouth = 0;
    for (int i = 1; i < kSegments; i += 2)
        liveSouth += segments().GetSegment(i) != nullptr;
    EXPECT_EQ(last->GetCrossings(crossings), liveSouth);
    EXPECT_GE(seen, 0);
    drainQueues();
}

} // namespace
