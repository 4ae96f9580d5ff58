// Random streams: the generator's exact sequence, the narrow, wide and full-range draws, the
// owner-thread refusal and the draw traces.
#include "lib/RandomGenerator.h"

#include "platform/Threads.h"
#include "tests/support/CaptureLogger.h"

#include <gtest/gtest.h>

#include <climits>
#include <thread>

namespace
{

// Exact numbers are checked here, not just ranges: from seed 1, one draw of 0 to 99 must give 35
// and leave the state at 22707278. A change to the generator's arithmetic that still gave
// plausible values would fail here.
TEST(RandomGenerator, SeedingAndTheFirstDraw)
{
    CRandomGenerator fresh("engine");
    EXPECT_EQ(fresh.getState(), 0xFEED4321u);
    EXPECT_STREQ(fresh.getName(), "engine");

    CRandomGenerator stream("engine");
    stream.Seed(1);
    EXPECT_EQ(stream.Random(0, 99, "first"), 35);
    EXPECT_EQ(stream.getState(), 22707278u);
    EXPECT_EQ(stream.getDrawCount(), 1);

    // Seed 0 stands for the default state; any seeding restarts the count.
    stream.Seed(0);
    EXPECT_EQ(stream.getState(), 0xFEED4321u);
    EXPECT_EQ(stream.getDrawCount(), 0);
    stream.Seed(0xFFFFFFFFu);
    EXPECT_EQ(stream.getState(), 0xFFFFFFFFu);
}

struct DrawCase
{
    // Both bounds are inclusive, so a case spans high - low + 1 values. 0 to 65534 spans 65535 and
    // takes one step; 0 to 65535 spans 65536 and takes two.
    int32_t low, high;
    int draws; // steps of the generator
};

class RandomDraws : public ::testing::TestWithParam<DrawCase>
{
};

TEST_P(RandomDraws, StaysInRangeAndAdvancesByItsSteps)
{
    const DrawCase c = GetParam();
    CRandomGenerator stream("cargo");
    stream.Seed(12345);
    for (int i = 0; i < 200; ++i)
    {
        const uint32_t before = stream.getState();
        const int32_t v = stream.Random(c.low, c.high, "range");
        // INT_MIN to INT_MAX spans 2^32 values, a count that does not fit in 32 bits. Such a draw
        // returns 0 rather than low, and moves neither the state nor the count.
        if (c.draws == 0)
        {
            EXPECT_EQ(v, 0);
            EXPECT_EQ(stream.getState(), before);
        }
        else
        {
            EXPECT_GE(v, c.low);
            EXPECT_LE(v, c.high);
            // Even 5 to 5, with one possible result, must use up a step.
            EXPECT_NE(stream.getState(), before);
        }
        ASSERT_EQ(stream.getDrawCount(), (i + 1) * c.draws);
    }
}

INSTANTIATE_TEST_SUITE_P(Ranges, RandomDraws,
                         ::testing::Values(DrawCase{5, 5, 1}, DrawCase{-10, 10, 1}, DrawCase{0, 65534, 1},
                                           DrawCase{0, 65535, 2}, DrawCase{-1000000, 1000000, 2},
                                           DrawCase{INT_MIN, INT_MAX - 1, 2}, DrawCase{INT_MIN, INT_MAX, 0}));

// The twin replays by hand what one wide draw does inside, so the test fixes the formula as well
// as the step count.
TEST(RandomGenerator, WideDrawsCombineTwoQuietHalves)
{
    CRandomGenerator stream("AI"), twin("AI");
    stream.Seed(777);
    twin.Seed(777);
    for (int i = 0; i < 50; ++i)
    {
        // The first step gives the high half and the second the low half; swapping these two lines
        // would change the expected value. Each is at most 65534, so the halves never overlap when
        // joined.
        const uint32_t a = (uint32_t)twin.RandomQuiet(0, 65534);
        const uint32_t b = (uint32_t)twin.RandomQuiet(0, 65534);
        const uint32_t range = 3000000u;
        // The range is 1999999 + 1000000 + 1 = 3000000. With a = 1 and b = 2 the halves join to
        // 65538, and the draw is 65538 - 1000000 = -934462.
        ASSERT_EQ(stream.Random(-1000000, 1999999, "wide"),
                  (int32_t)(-1000000 + (int64_t)(((a << 16) | b) % range)));
    }
    EXPECT_EQ(stream.getDrawCount(), 100);
    EXPECT_EQ(stream.getState(), twin.getState());
}

TEST(RandomGenerator, StreamsSeededAlikeAgree)
{
    CRandomGenerator a("engine"), b("engine"), other("engine");
    a.Seed(42);
    b.Seed(42);
    other.Seed(43);
    bool differs = false;
    for (int i = 0; i < 500; ++i)
    {
        // The upper bound cycles through 9, 1000000 and 65535, mixing one-step and two-step draws,
        // so the streams must also agree on how many steps each draw takes.
        const int32_t high = (i % 3 == 0) ? 9 : (i % 3 == 1) ? 1000000 : 65535;
        const int32_t va = a.Random(0, high, "x");
        ASSERT_EQ(va, b.Random(0, high, "x"));
        // The |= does not short-circuit, so the third stream draws in every pass and stays level
        // with the other two.
        differs |= va != other.Random(0, high, "x");
    }
    EXPECT_TRUE(differs);
    EXPECT_EQ(a.getState(), b.getState());
}

TEST(RandomGenerator, ForeignThreadDrawsAreRefusedAndLogged)
{
    ScopedCaptureLogger log;
    std::thread other([] {});
    // The id has to be read before join(), because a joined std::thread no longer reports the id
    // of the thread it ran.
    const std::thread::id otherId = other.get_id();
    other.join();

    CRandomGenerator engine("engine", 1);
    engine.Seed(9);
    const uint32_t state = engine.getState();

    // An empty slot counts as another thread too.
    platform::clearThreadSlot(1);
    EXPECT_EQ(engine.Random(3, 9, "empty slot"), 3);

    platform::setThreadSlot(1, otherId);
    EXPECT_EQ(engine.Random(3, 9, "track build"), 3);
    // A refused draw returns its low bound. The full range gives INT_MIN here and not 0, so the
    // owner check comes before the full-range case.
    EXPECT_EQ(engine.Random(INT_MIN, INT_MAX, "full"), INT_MIN);
    EXPECT_EQ(engine.getState(), state);
    EXPECT_EQ(engine.getDrawCount(), 0);
    ASSERT_EQ(log->count("Illegal random gen"), 3);
    EXPECT_EQ(log->lines()[1].level, LOG_ERROR);
    // The number after # is the draw count, still 0 because refused draws are not counted.
    EXPECT_EQ(log->lines()[1].text, "Illegal random gen #0 from engine (3 to 9): track build");

    // The quiet draw has no owner check.
    engine.RandomQuiet(0, 9);
    EXPECT_EQ(engine.getDrawCount(), 1);

    platform::setThreadSlotToCurrent(1);
    engine.Random(3, 9, "owner");
    EXPECT_EQ(engine.getDrawCount(), 2);
    EXPECT_EQ(log->count("Illegal random gen"), 3);
    // The slot outlives this stream, so it is emptied again for whatever runs next.
    platform::clearThreadSlot(1);
}

bool s_network = false;
bool networkTest()
{
    return s_network;
}

TEST(RandomGenerator, TracesEveryDrawOrTheFirstOfANetworkedGame)
{
    ScopedCaptureLogger log;
    CRandomGenerator ui("UI");
    ui.setLogAll(true);
    ui.Seed(7);
    const int32_t v = ui.Random(0, 99, "sprite");
    ui.RandomQuiet(0, 99); // never traced
    ASSERT_EQ(log->lines().size(), 2u);
    EXPECT_EQ(log->lines()[0].text, "random seed - UI (7)");
    EXPECT_EQ(log->lines()[0].level, LOG_INFO);
    EXPECT_EQ(log->lines()[1].text, "random gen #1 - UI (0 to 99)=" + std::to_string(v) + ": sprite");

    // The first N draws are traced only while a networked session runs. The test is made on the
    // count after the draw, so draw N itself is no longer traced.
    log->clear();
    CRandomGenerator ai("AI");
    // With N = 4 the two draws before the session bring the count to 2. The four in the session
    // make it 3, 4, 5 and 6, and only 3 is below 4, so one line is traced.
    ai.setLogFirstN(4);
    ai.Seed(5); // traced: logFirstN is at least 1
    ai.Random(0, 9, "no test");
    CRandomGenerator::SetNetworkActiveTest(networkTest);
    ai.Random(0, 9, "no session");
    s_network = true;
    for (int i = 0; i < 4; ++i)
        ai.Random(0, 9, "in session");
    s_network = false;
    // The callback is set on the class and not on one stream, so it is removed before the checks
    // below can leave the test early.
    CRandomGenerator::SetNetworkActiveTest(nullptr);
    EXPECT_EQ(log->count("random seed - AI (5)"), 1);
    // Both draws made outside a session have labels starting with "no ", so one search covers
    // them.
    EXPECT_EQ(log->count("no "), 0);
    ASSERT_EQ(log->count(": in session"), 1);
    EXPECT_EQ(log->lines()[1].text.rfind("random gen #3 - AI (0 to 9)=", 0), 0u);
}

} // namespace
