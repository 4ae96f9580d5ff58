// Random streams across threads: the shared cosmetic stream drawn from several threads at once, an
// owned stream that serves only its own thread, and string-table picks on the shared stream.
#include "lib/RandomGenerator.h"
#include "lib/StringTable.h"

#include "platform/Threads.h"
#include "tests/support/CaptureLogger.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace
{

TEST(RandomGeneratorThreads, SharedStreamCountsEveryDraw)
{
    CRandomGenerator ui("UI");
    ui.setShared(true);
    ui.Seed(3);
    constexpr int kThreads = 4, kRounds = 2000;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back(
            [&ui, t]
            {
                for (int i = 0; i < kRounds; ++i)
                {
                    ui.Random(0, 9, "cosmetic");
                    ui.Random(0, 1 << 20, "wide cosmetic"); // two steps, which must stay together
                    ui.RandomQuiet(0, 99);
                    if (t == 0 && i % 100 == 0) (void)ui.getState();
                }
            });
    for (auto& th : threads)
        th.join();
    const int steps = kThreads * kRounds * 4;
    EXPECT_EQ(ui.getDrawCount(), steps);

    // Whatever the interleaving, the generator went through exactly that many steps.
    CRandomGenerator serial("UI");
    serial.Seed(3);
    for (int i = 0; i < steps; ++i)
        serial.RandomQuiet(0, 9);
    EXPECT_EQ(ui.getState(), serial.getState());
}

TEST(RandomGeneratorThreads, OwnedStreamServesOnlyItsThread)
{
    ScopedCaptureLogger log;
    CRandomGenerator engine("engine", 1);
    engine.Seed(11);
    std::atomic<bool> ready{false}, done{false};
    int drawn = 0;
    std::thread worker(
        [&]
        {
            platform::setThreadSlotToCurrent(1);
            ready = true;
            for (int i = 0; i < 100; ++i)
                drawn += engine.Random(1, 6, "engine draw") >= 1;
            while (!done)
                std::this_thread::yield();
        });
    while (!ready)
        std::this_thread::yield();
    // The stream has no lock: the refusal must not touch the state the worker is changing.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(engine.Random(1, 6, "wrong thread"), 1);
    done = true;
    worker.join();
    platform::clearThreadSlot(1);
    EXPECT_EQ(drawn, 100);
    EXPECT_EQ(engine.getDrawCount(), 100);
    EXPECT_EQ(log->count("from engine (1 to 6): wrong thread"), 10);
}

TEST(RandomGeneratorThreads, StringPicksOnTheTablesOwnStream)
{
    TempDir dir;
    const std::string path = dir.file("strings.tbl");
    WriteWholeFile(path, "TickerLoanDue = one\nTickerLoanDue = two\nTickerLoanDue = three\n");
    H_CStringTable table;
    table.LoadStringTable(path.c_str());
    const uint32_t before = table.GetRandomStream().getState();
    std::vector<std::thread> threads;
    std::atomic<int> bad{0};
    for (int t = 0; t < 4; ++t)
        threads.emplace_back(
            [&]
            {
                for (int i = 0; i < 500; ++i)
                {
                    const std::string text = table.GetString(SID_TickerLoanDue);
                    if (text != "one" && text != "two" && text != "three") ++bad;
                }
            });
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(bad, 0);
    EXPECT_EQ(table.GetRandomStream().getDrawCount(), 2000);
    EXPECT_NE(table.GetRandomStream().getState(), before);
}

} // namespace
