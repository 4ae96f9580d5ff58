// The game's "UI" stream is drawn from several threads (the interface, the string table's
// picks, the scene's workers): drawn from four at once it loses no draw and ends where a serial
// run of the same draws ends.
#include "engine/Game.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>

namespace
{

TEST(GameRandom, TheUIStreamServesSeveralThreadsAsOneSerialRun)
{
    constexpr int kThreads = 4;
    constexpr int kDraws = 100000;
    CRandomGenerator& ui = GetGame().GetUIRandom();
    ui.Seed(33);

    std::vector<std::vector<int32_t>> drawn(kThreads);
    std::atomic<int> ready{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(
            [&ui, &drawn, &ready, t]
            {
                drawn[t].reserve(kDraws);
                // All four start together, so their draws overlap.
                ++ready;
                while (ready < kThreads)
                    std::this_thread::yield();
                for (int i = 0; i < kDraws; ++i)
                    drawn[t].push_back(ui.Random(0, 59999, "test"));
            });
    for (std::thread& t : threads)
        t.join();

    CRandomGenerator serial("serial");
    serial.Seed(33);
    std::vector<int32_t> expected;
    for (int i = 0; i < kThreads * kDraws; ++i)
        expected.push_back(serial.Random(0, 59999, "test"));

    EXPECT_EQ(ui.getDrawCount(), kThreads * kDraws);
    EXPECT_EQ(ui.getState(), serial.getState());
    // Every value of the serial run was handed out exactly once, to one thread or another.
    std::vector<int32_t> all;
    for (const std::vector<int32_t>& d : drawn)
        all.insert(all.end(), d.begin(), d.end());
    std::sort(all.begin(), all.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(all, expected);
}

} // namespace
