// Tests of the timed state machine: when each kind of wait fires, that a later goto replaces a
// pending one, stepping runs, chained stages, state names and the dump line. A fake clock stands
// in for the wall clock and the game time, so no test sleeps.
#include "lib/Script.h"

#include "lib/TimeSource.h"
#include "tests/support/CaptureLogger.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace
{

// Installed for the lifetime of the object; the default source comes back afterwards.
class FakeClock : public TimeSource
{
public:
    FakeClock() { SetTimeSource(this); }
    ~FakeClock() override { SetTimeSource(nullptr); }
    int32_t CurrentTime() override { return wallSeconds; }
    uint32_t GetGameTime() override { return gameTime; }

    int32_t wallSeconds = 1000;
    uint32_t gameTime = 100;
};

class TestScript : public Script
{
public:
    using Script::cycles;
    using Script::lastSeconds;
    using Script::nextState;
    using Script::seconds;
    using Script::state;
    using Script::ticks;
    using Script::whoToCue;
    using Script::workToDo;

    void enterState(int newState) override
    {
        entered.push_back(newState);
        Script::enterState(newState);
        if (onEnter) onEnter(*this, newState);
    }

    // Puts the script in a state with nothing pending.
    void idleIn(int someState)
    {
        state = someState;
        nextState = -1;
        workToDo = false;
    }

    std::vector<int> entered;
    std::function<void(TestScript&, int)> onEnter;
};

using States = std::vector<int>;

TEST(Script, NewScriptEntersStateZeroOnceThenIdles)
{
    FakeClock clock;
    TestScript s;
    s.doit();
    EXPECT_EQ(s.entered, States{0});
    EXPECT_EQ(s.state, 0);
    EXPECT_EQ(s.nextState, -1);
    EXPECT_FALSE(s.workToDo);

    clock.wallSeconds += 50;
    clock.gameTime += 50;
    s.doit();
    s.doit();
    EXPECT_EQ(s.entered, States{0});
}

enum class WaitClock
{
    Seconds,
    Ticks
};

struct WaitCase
{
    const char* name;
    uint32_t start;
    std::vector<uint32_t> times; // the clock at each later pulse
    int firesAt;                 // the pulse at which the wait of 3 is over
};

// A wait of 3 from state 4 with "current + 1": state 5 is entered once, at the first pulse where
// 3 units have passed, whichever clock it waits on and however the clock moves.
TEST(Script, TimedWaitFiresOnceWhenItsClockHasRunOut)
{
    const WaitCase cases[] = {
        {"one unit at a time", 100, {101, 102, 103, 104}, 2},
        {"jump beyond the wait", 100, {110, 111}, 0},
        {"part then a jump", 100, {102, 500}, 1},
        {"unsigned wraparound", 0xFFFFFFFEu, {0xFFFFFFFFu, 0u, 1u, 2u}, 2},
        {"signed wraparound", 0x7FFFFFFEu, {0x7FFFFFFFu, 0x80000000u, 0x80000001u, 0x80000002u}, 2},
        // Going back counts as no time passed: the 2 still owed are counted from 50.
        {"clock goes back", 100, {101, 50, 51, 52, 53}, 3},
    };
    for (WaitClock kind : {WaitClock::Seconds, WaitClock::Ticks})
    {
        for (const WaitCase& c : cases)
        {
            SCOPED_TRACE(std::string(kind == WaitClock::Seconds ? "seconds: " : "ticks: ") + c.name);
            FakeClock clock;
            auto setClock = [&](uint32_t t)
            {
                if (kind == WaitClock::Seconds)
                    clock.wallSeconds = (int32_t)t;
                else
                    clock.gameTime = t;
            };
            setClock(c.start);
            TestScript s;
            s.idleIn(4);
            if (kind == WaitClock::Seconds)
                s.gotoStateAfterSeconds(3, -1);
            else
                s.gotoStateAfterTicks(3, -1);
            EXPECT_EQ(s.nextState, 5);

            s.doit();
            s.doit();
            EXPECT_TRUE(s.entered.empty()) << "entered within the call's own tick";
            for (size_t i = 0; i < c.times.size(); ++i)
            {
                setClock(c.times[i]);
                s.doit();
                s.doit(); // a second pulse within the same tick changes nothing
                EXPECT_EQ(s.entered, (int)i >= c.firesAt ? States{5} : States{}) << "pulse " << i;
            }
            EXPECT_EQ(s.state, 5);
            EXPECT_EQ(s.nextState, -1);
            EXPECT_FALSE(s.workToDo);
        }
    }
}

// A wait of nothing enters the state on the next pulse, without the clock moving.
TEST(Script, EmptyWaitActsLikeGotoState)
{
    const struct
    {
        const char* name;
        std::function<void(TestScript&)> go;
    } cases[] = {
        {"gotoState", [](TestScript& s) { s.gotoState(7); }},
        {"0 seconds", [](TestScript& s) { s.gotoStateAfterSeconds(0, 7); }},
        {"0 ticks", [](TestScript& s) { s.gotoStateAfterTicks(0, 7); }},
        {"negative seconds", [](TestScript& s) { s.gotoStateAfterSeconds(-5, 7); }},
        {"negative ticks", [](TestScript& s) { s.gotoStateAfterTicks(-5, 7); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        FakeClock clock;
        TestScript s;
        s.idleIn(2);
        c.go(s);
        s.doit();
        EXPECT_EQ(s.entered, States{7});
        clock.wallSeconds += 10;
        clock.gameTime += 10;
        s.doit();
        EXPECT_EQ(s.entered, States{7});
        EXPECT_FALSE(s.workToDo);
    }
}

TEST(Script, CyclesStepThroughConsecutiveStates)
{
    FakeClock clock;
    TestScript s;
    s.idleIn(4);
    s.cycles = 3;
    s.workToDo = true;
    for (int pulse = 0; pulse < 5; ++pulse)
        s.doit();
    EXPECT_EQ(s.entered, (States{5, 6, 7}));
    EXPECT_EQ(s.cycles, 0);
    EXPECT_FALSE(s.workToDo);

    // A negative count is no run at all, not one that steps for ever.
    TestScript n;
    n.idleIn(4);
    n.cycles = -1;
    n.workToDo = true;
    n.doit();
    n.doit();
    EXPECT_TRUE(n.entered.empty());
    EXPECT_EQ(n.cycles, 0);
    EXPECT_FALSE(n.workToDo);
}

// The first goto schedules state 9; the second replaces it. The pulses are: none of the clocks
// moved, the wall clock moved 10, the game time moved 10, both moved 10.
TEST(Script, LaterGotoReplacesPendingWait)
{
    const struct
    {
        const char* name;
        std::function<void(TestScript&)> first;
        std::function<void(TestScript&)> second;
        int expected;
        int atPulse;
    } cases[] = {
        {"ticks, then gotoState", [](TestScript& s) { s.gotoStateAfterTicks(5, 9); },
         [](TestScript& s) { s.gotoState(2); }, 2, 0},
        {"seconds, then gotoState", [](TestScript& s) { s.gotoStateAfterSeconds(5, 9); },
         [](TestScript& s) { s.gotoState(2); }, 2, 0},
        {"seconds, then ticks", [](TestScript& s) { s.gotoStateAfterSeconds(5, 9); },
         [](TestScript& s) { s.gotoStateAfterTicks(2, 3); }, 3, 2},
        {"ticks, then seconds", [](TestScript& s) { s.gotoStateAfterTicks(5, 9); },
         [](TestScript& s) { s.gotoStateAfterSeconds(2, 3); }, 3, 1},
        {"cycles, then gotoState",
         [](TestScript& s)
         {
             s.cycles = 3;
             s.workToDo = true;
         },
         [](TestScript& s) { s.gotoState(2); }, 2, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        FakeClock clock;
        TestScript s;
        s.idleIn(1);
        c.first(s);
        c.second(s);
        const int32_t moveSeconds[] = {0, 10, 0, 10};
        const uint32_t moveTicks[] = {0, 0, 10, 10};
        for (int pulse = 0; pulse < 4; ++pulse)
        {
            clock.wallSeconds += moveSeconds[pulse];
            clock.gameTime += moveTicks[pulse];
            s.doit();
            EXPECT_EQ(s.entered, pulse >= c.atPulse ? States{c.expected} : States{}) << "pulse " << pulse;
        }
        // Nothing stale is left to delay the next transition.
        s.gotoState(8);
        s.doit();
        EXPECT_EQ(s.entered.back(), 8);
    }
}

// The usual use: each stage schedules the next from enterState, one game tick apart.
TEST(Script, EnterStateChainsTickStages)
{
    FakeClock clock;
    TestScript s;
    s.onEnter = [](TestScript& self, int entered)
    {
        if (entered < 3) self.gotoStateAfterTicks(1, -1);
    };
    const States expected[] = {{0}, {0, 1}, {0, 1, 2}, {0, 1, 2, 3}, {0, 1, 2, 3}};
    for (const States& after : expected)
    {
        s.doit();
        s.doit();
        EXPECT_EQ(s.entered, after) << "at game time " << clock.gameTime;
        ++clock.gameTime;
    }
    EXPECT_FALSE(s.workToDo);
}

TEST(Script, StateNames)
{
    const struct
    {
        int state;
        const char* name;
    } cases[] = {{-1, "SCRIPT_NOSTATE"}, {12, "S12"}, {0, "S0"}, {INT_MIN, "S-2147483648"}};
    TestScript s;
    for (const auto& c : cases)
        EXPECT_STREQ(s.stateName(c.state), c.name) << c.state;
}

std::string expectedDump(const char* body, const void* who)
{
    char pointer[64];
    std::snprintf(pointer, sizeof(pointer), "0x%08llx", (unsigned long long)(uintptr_t)who);
    return std::string(body) + pointer + ")";
}

TEST(Script, DumpLogsOneTraceLine)
{
    ScopedCaptureLogger capture;
    CaptureLogger trace;
    theTraceLogger = &trace; // restored by the capture's scope
    FakeClock clock;
    clock.wallSeconds = 1234;

    LibObject cue;
    TestScript s;
    s.setName("autohost");
    s.whoToCue = &cue;
    s.idleIn(4);
    s.gotoStateAfterSeconds(5, 9);
    s.dump();

    TestScript none;
    none.setName("idle");
    none.idleIn(-1);
    none.dump();

    const std::vector<CapturedLine> lines = trace.lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[0].level, LOG_INFO);
    // The two state names are told apart although both come from one buffer.
    EXPECT_EQ(lines[0].text, expectedDump("Script(autohost, state=S4, nextState=S9, cycles=0, seconds=5, "
                                          "workToDo=true, lastSeconds=1234, whoToCue=",
                                          &cue));
    EXPECT_EQ(lines[1].text, expectedDump("Script(idle, state=SCRIPT_NOSTATE, nextState=SCRIPT_NOSTATE, "
                                          "cycles=0, seconds=0, workToDo=false, lastSeconds=0, whoToCue=",
                                          nullptr));
    EXPECT_TRUE(capture->lines().empty());
}

} // namespace
