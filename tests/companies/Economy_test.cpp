// The economy: the state names, the reset with and without a scenario start, the months in which
// the state cannot move, the draws that move it out of Steady, momentum, the rate's pull after a
// state change and its bounds, the news on the ticker and the update, all on a seeded "engine"
// stream.
#include "companies/Economy.h"

#include "app/shell/VaspApp.h"
#include "companies/Scenario.h"
#include "engine/Game.h"
#include "engine/TickerList.h"
#include "engine/UserOptions.h"
#include "lib/MessageIds.h"
#include "lib/PacketQueue.h"
#include "lib/RandomGenerator.h"
#include "lib/StringTable.h"
#include "tests/support/CaptureLogger.h"
#include "tests/support/OpponentsStandIn.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <string>

namespace
{

// Only these texts: the table is emptied first, since every load adds variants. Keys left out
// fall back to their names.
void LoadEconomyStrings()
{
    TempDir dir;
    WriteWholeFile(dir.file("strings.tbl"), "EconomyStateBoom = Booming\n"
                                            "EconomyStrongUp = The economy strengthens.\n"
                                            "EconomyWeakDown = The economy weakens.\n"
                                            "EconomyStrongDown = Growth slows.\n"
                                            "EconomyStrongDown = The boom is over.\n"
                                            "EconomyRateDownLittle = Prime eases from OLDRATE% to NEWRATE%.\n"
                                            "EconomyRateUpBig = Prime jumps from OLDRATE% to NEWRATE%.\n");
    ScopedCaptureLogger quiet;
    theStringTable.Clear();
    theStringTable.LoadStringTable(dir.file("strings.tbl").c_str());
}

// The first draw of a fresh stream with the seed, so each case shows the draw it relies on.
int FirstDraw(uint32_t seed, int lo, int hi)
{
    CRandomGenerator stream("check");
    stream.Seed(seed);
    return stream.RandomQuiet(lo, hi);
}

struct Month
{
    int state;
    bool stateChanged;
    bool rateChanged;
    int draws; // on the engine stream
};

class EconomyTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        LoadEconomyStrings();
        GetGame().m_iEngineState = ENGINE_RUNNING;
        for (bool& filter : GetUserOptions().m_abTickerFilters)
            filter = false;
        GetTickerList().Clear();
        drainUpdates();
        engine().Seed(1);
    }
    void TearDown() override
    {
        GetTickerList().Clear();
        drainUpdates();
        GetGame().m_iEngineState = ENGINE_NO_SESSION;
        GetGame().m_iSessionKind = SESSION_NONE;
        GetGame().m_iGameSpeed = 2;
    }

    static CRandomGenerator& engine() { return GetGame().GetEngineRandom(); }

    Month step(int forcedState = -1, int forcedRate = -1)
    {
        Month m{};
        int before = engine().getDrawCount();
        m.state = economy.ChangeRates(m.stateChanged, m.rateChanged, forcedState, forcedRate);
        m.draws = engine().getDrawCount() - before;
        return m;
    }
    // Months with no change to the state; fails at the first that changes it.
    void hold(int months)
    {
        for (int i = 0; i < months; ++i)
            ASSERT_FALSE(step().stateChanged) << "month " << i + 1;
    }
    void reset(int state, int stateLock, int rateLock, int primeRate = 0)
    {
        EconomyScenarioStart start;
        start.state = state;
        start.stateLock = stateLock;
        start.rateLock = rateLock;
        start.primeRate = primeRate;
        economy.Reset(&start);
    }

    // The economic-change updates posted since the last call; each must also reach the AI queue.
    int popEconomyUpdates()
    {
        int count = 0;
        while (CPacket* p = GetApp().GetUIUpdateQueue().Pop())
        {
            if (p->GetType() == UPDATE_ECONOMIC_CHANGE)
            {
                ++count;
                EXPECT_EQ(p->GetSize(), 12);
                EXPECT_EQ(p->GetPlayer(), -1);
            }
            delete p;
        }
        int copies = 0;
        while (CPacket* p = GetApp().GetAIQueue().Pop())
        {
            copies += p->GetType() == UPDATE_ECONOMIC_CHANGE;
            delete p;
        }
        EXPECT_EQ(copies, count);
        return count;
    }
    static void drainUpdates()
    {
        for (CPacketQueue* q : {&GetApp().GetUIUpdateQueue(), &GetApp().GetAIQueue()})
            while (CPacket* p = q->Pop())
                delete p;
    }
    // The last ticker message: its text, style, category and flag.
    void expectNews(const std::string& text, int styleIndex, int category)
    {
        int count = GetTickerList().GetCount();
        ASSERT_GE(count, 1);
        CTickerMessage* message = GetTickerList().GetMessage(count - 1);
        EXPECT_EQ(message->GetText(), text);
        EXPECT_EQ(message->GetKind(), TICKER_KIND_GENERAL);
        EXPECT_EQ(message->GetStyleIndex(), styleIndex);
        EXPECT_EQ(message->GetFilterCategory(), category);
        EXPECT_EQ(message->GetParamA(), 0);
        EXPECT_EQ(message->GetParamB(), -1);
        EXPECT_TRUE(message->GetFlag());
    }

    CEconomy economy;
    OpponentsStandIn opponents; // the copies for the computer opponents are counted too
};

TEST(EconomyNames, ParseAndDisplayNames)
{
    LoadEconomyStrings();
    struct Case
    {
        const char* text;
        int state;
    };
    const Case cases[] = {
        {"Depression", 0}, {"recession", 1}, {"WEAK", 2},   {"Steady", 3}, {"sTrOnG", 4},
        {"boom", 5},       {"", -1},         {"Boom ", -1}, {"Booms", -1}, {"Boo", -1},
        {"Stagnant", -1},  {"3", -1},        {nullptr, -1},
    };
    for (const Case& c : cases)
        EXPECT_EQ(CEconomy::ParseEconomyState(c.text), c.state) << (c.text ? c.text : "(null)");

    EXPECT_STREQ(CEconomy::EconomyStateName(5), "Booming");
    EXPECT_STREQ(CEconomy::EconomyStateName(0), "EconomyStateDepression"); // no text: the key
    EXPECT_STREQ(CEconomy::EconomyStateName(-1), "");
    EXPECT_STREQ(CEconomy::EconomyStateName(6), "");
}

TEST_F(EconomyTest, ResetTakesTheDefaultsAndTheScenarioStart)
{
    economy.Reset();
    EXPECT_EQ(economy.GetState(), ECONOMY_STEADY);
    EXPECT_EQ(economy.GetPreviousState(), ECONOMY_STEADY);
    EXPECT_EQ(economy.GetPrimeRate(), 5);
    EXPECT_EQ(economy.GetPreviousPrimeRate(), 5);

    struct Case
    {
        EconomyScenarioStart start;
        int state, stateLock, rateLock, rate, lending;
    };
    const Case cases[] = {
        {{0, 6, -1, 9}, 0, 6, -1, 9, 40},
        {{5, 0, 3, 0}, 5, 0, 3, 5, 150},
        // Without a state the locks stay 0; the rate still applies from 1 up.
        {{-1, 6, -1, 1}, 3, 0, 0, 1, 100},
        {{7, 6, -1, 0}, 3, 0, 0, 5, 100},
        {{2, 0, 0, -4}, 2, 0, 0, 5, 100},
    };
    for (const Case& c : cases)
    {
        // Leave some state behind first, so the reset has something to clear.
        economy.Reset(nullptr);
        step(ECONOMY_BOOM, 12);
        economy.Reset(&c.start);
        EXPECT_EQ(economy.GetState(), c.state);
        EXPECT_EQ(economy.GetPreviousState(), c.state);
        EXPECT_EQ(economy.GetStateLock(), c.stateLock);
        EXPECT_EQ(economy.GetRateLock(), c.rateLock);
        EXPECT_EQ(economy.GetPrimeRate(), c.rate);
        EXPECT_EQ(economy.GetPreviousPrimeRate(), c.rate);
        EXPECT_EQ(economy.GetMonthsSinceStateChange(), 0);
        EXPECT_EQ(economy.GetMonthsSinceRateChange(), 0);
        EXPECT_EQ(economy.GetMomentum(), 0);
        EXPECT_EQ(economy.GetLendingPercent(), c.lending);
        // The cargo and value percentages follow the state from the first monthly step.
        EXPECT_EQ(economy.GetCargoPercent(), 100);
        EXPECT_EQ(economy.GetValuePercent(), 100);
    }
}

// The plain reset reads the game's own scenario: its initial state, frozen months and prime rate.
TEST_F(EconomyTest, ResetStartsFromTheGamesScenario)
{
    CScenario saved;
    saved.Assign(*GetGame().GetScenario());
    TempDir dir;
    WriteWholeFile(dir.file("e.scn"),
                   "[General]\nInitialEconomicState=recession\nMonthsEconomicStateFrozen=7\n"
                   "MonthsInterestRateFrozen=-1\nInitialPrimeRate=8\n");
    {
        ScopedCaptureLogger quiet;
        ASSERT_EQ(GetGame().GetScenario()->ReadFromIni(dir.file("e.scn").c_str()), 0);
    }
    economy.Reset();
    EXPECT_EQ(economy.GetState(), ECONOMY_RECESSION);
    EXPECT_EQ(economy.GetStateLock(), 7);
    EXPECT_EQ(economy.GetRateLock(), -1);
    EXPECT_EQ(economy.GetPrimeRate(), 8);
    // A scenario that sets nothing changes nothing.
    GetGame().GetScenario()->Assign(saved);
    WriteWholeFile(dir.file("e.scn"), "[General]\nName=Plain\n");
    {
        ScopedCaptureLogger quiet;
        ASSERT_EQ(GetGame().GetScenario()->ReadFromIni(dir.file("e.scn").c_str()), 0);
    }
    economy.Reset();
    EXPECT_EQ(economy.GetState(), ECONOMY_STEADY);
    EXPECT_EQ(economy.GetStateLock(), 0);
    EXPECT_EQ(economy.GetPrimeRate(), 5);
    GetGame().GetScenario()->Assign(saved);
}

TEST_F(EconomyTest, StateHoldsForFourMonthsAndWhileLocked)
{
    // A held rate leaves the state's draws alone on the stream.
    reset(ECONOMY_STEADY, 0, -1);
    for (int month = 1; month <= 4; ++month)
    {
        Month m = step();
        EXPECT_EQ(m.draws, 0) << "month " << month;
        EXPECT_FALSE(m.stateChanged || m.rateChanged);
    }
    EXPECT_EQ(step().draws, 1); // month 5: the first draw

    // A lock of 10 months: the state is not drawn for until month 11.
    reset(ECONOMY_STEADY, 10, -1);
    for (int month = 1; month <= 10; ++month)
    {
        EXPECT_EQ(step().draws, 0) << "month " << month;
        EXPECT_EQ(economy.GetStateLock(), 10 - month);
    }
    EXPECT_EQ(step().draws, 1);

    // A negative lock never runs out; the held rate never moves.
    GetTickerList().Clear();
    drainUpdates();
    reset(ECONOMY_WEAK, -1, -1, 7);
    for (int month = 1; month <= 36; ++month)
    {
        Month m = step();
        EXPECT_EQ(m.draws, 0);
        EXPECT_FALSE(m.stateChanged || m.rateChanged);
    }
    EXPECT_EQ(economy.GetPrimeRate(), 7);
    EXPECT_EQ(economy.GetMonthsSinceStateChange(), 36);
    EXPECT_EQ(economy.GetStateLock(), -1);
    EXPECT_EQ(GetTickerList().GetCount(), 0);
    EXPECT_EQ(popEconomyUpdates(), 0);
}

TEST_F(EconomyTest, StateMovesOnlyAtTheDrawnExtremes)
{
    struct Case
    {
        int from, lock, months; // the state, its lock, and the months held before the draw
        uint32_t seed;
        int lo, hi, draw;
        int state, rate;
        const char* news;
    };
    const Case cases[] = {
        // From Steady the draw runs -9..9 and only its ends move the state.
        {ECONOMY_STEADY, 0, 4, 14, -9, 9, 9, ECONOMY_STRONG, 5, "The economy strengthens."},
        {ECONOMY_STEADY, 0, 4, 17, -9, 9, -9, ECONOMY_WEAK, 4,
         "The economy weakens. Prime eases from 5% to 4%."},
        {ECONOMY_STEADY, 0, 4, 28, -9, 9, 8, ECONOMY_STEADY, 5, nullptr},
        {ECONOMY_STEADY, 0, 4, 3, -9, 9, -8, ECONOMY_STEADY, 5, nullptr},
        // Away from Steady the range reaches further back toward it the longer the state holds.
        {ECONOMY_STRONG, 0, 4, 3, -10, 9, -9, ECONOMY_STEADY, 4,
         "EconomySteadyDown Prime eases from 5% to 4%."},
        {ECONOMY_WEAK, 7, 7, 8, -9, 13, 10, ECONOMY_STEADY, 4, "EconomySteadyUp Prime eases from 5% to 4%."},
        {ECONOMY_WEAK, 7, 7, 5, -9, 13, 8, ECONOMY_WEAK, 5, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "from " << c.from << " draw " << c.draw);
        ASSERT_EQ(FirstDraw(c.seed, c.lo, c.hi), c.draw);
        GetTickerList().Clear();
        reset(c.from, c.lock, -1);
        hold(c.months);
        engine().Seed(c.seed);
        Month m = step();
        EXPECT_EQ(m.state, c.state);
        EXPECT_EQ(economy.GetState(), c.state);
        EXPECT_EQ(m.stateChanged, c.news != nullptr);
        // Held by its lock, the rate moves only in the month of a state change.
        EXPECT_EQ(m.rateChanged, c.rate != 5);
        EXPECT_EQ(economy.GetPrimeRate(), c.rate);
        EXPECT_EQ(m.draws, 1);
        if (c.news)
        {
            EXPECT_EQ(economy.GetPreviousState(), c.from);
            EXPECT_EQ(economy.GetMonthsSinceStateChange(), 0);
            EXPECT_EQ(economy.GetMomentum(), c.state > c.from ? 1 : -1);
            expectNews(c.news, 3, TickerCategory::EconomyMajor);
            EXPECT_EQ(popEconomyUpdates(), 1);
        }
        else
        {
            EXPECT_EQ(economy.GetMonthsSinceStateChange(), c.months + 1);
            EXPECT_EQ(GetTickerList().GetCount(), 0);
            EXPECT_EQ(popEconomyUpdates(), 0);
        }
    }
}

TEST_F(EconomyTest, MomentumCarriesTheNextStepUntilItLapses)
{
    ASSERT_EQ(FirstDraw(14, -9, 9), 9);
    ASSERT_EQ(FirstDraw(11, -10, 9), 7);
    reset(ECONOMY_STEADY, 0, -1);
    hold(4);
    engine().Seed(14);
    ASSERT_EQ(step().state, ECONOMY_STRONG);

    // Above Steady five months on the draw runs -10..9; 7 alone would not move the state, with the
    // last change's push it does.
    hold(4);
    engine().Seed(11);
    Month m = step();
    EXPECT_EQ(m.state, ECONOMY_BOOM);
    EXPECT_EQ(economy.GetPreviousState(), ECONOMY_STRONG);
    EXPECT_EQ(economy.GetMomentum(), 1);

    // Without the push the same 7 does nothing from Strong.
    reset(ECONOMY_STRONG, 0, -1);
    hold(4);
    engine().Seed(11);
    EXPECT_FALSE(step().stateChanged);

    // The push lapses once the state has held for more than six months.
    reset(ECONOMY_STRONG, -1, -1);
    ASSERT_TRUE(step(ECONOMY_BOOM).stateChanged);
    EXPECT_EQ(economy.GetMomentum(), 1);
    for (int month = 1; month <= 7; ++month)
    {
        EXPECT_FALSE(step().stateChanged) << "month " << month;
        EXPECT_EQ(economy.GetMomentum(), month <= 6 ? 1 : 0) << "month " << month;
    }
}

TEST_F(EconomyTest, StateChangePullsTheRateTwoThirdsAtOnce)
{
    struct Case
    {
        int from, rate, to;
        int newRate;
    };
    const Case cases[] = {
        {ECONOMY_RECESSION, 9, ECONOMY_DEPRESSION, 7}, // 2/3 of -7 is -4: at most 2 points
        {ECONOMY_RECESSION, 5, ECONOMY_DEPRESSION, 3}, // -2
        {ECONOMY_RECESSION, 4, ECONOMY_DEPRESSION, 3}, // 2/3 of -2 truncates to -1
        {ECONOMY_RECESSION, 3, ECONOMY_DEPRESSION, 3}, // 2/3 of -1 is 0
        {ECONOMY_STEADY, 3, ECONOMY_STRONG, 5},
        {ECONOMY_STRONG, 4, ECONOMY_BOOM, 6},
        {ECONOMY_STRONG, 11, ECONOMY_STEADY, 9},
        {ECONOMY_STEADY, 13, ECONOMY_WEAK, 10}, // -2, then the Weak ceiling of 10
        {ECONOMY_STRONG, 1, ECONOMY_BOOM, 5},   // +2, then the Boom floor of 5
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.rate);
        // Both locks set: only the forced change can move anything.
        reset(c.from, -1, -1, c.rate);
        Month m = step(c.to);
        EXPECT_EQ(m.state, c.to);
        EXPECT_TRUE(m.stateChanged);
        EXPECT_EQ(m.draws, 0);
        EXPECT_EQ(economy.GetPrimeRate(), c.newRate);
        EXPECT_EQ(m.rateChanged, c.newRate != c.rate);
        EXPECT_EQ(economy.GetPreviousPrimeRate(), c.rate);
    }
}

TEST_F(EconomyTest, RateDriftsByTheStateAndItsTarget)
{
    // The state held, the rate may drift from the third month; until the month of the draw the
    // same rate is forced, which changes nothing and draws nothing. The draw's range leans toward
    // the state's target and widens with the months since the state changed; the state's drift is
    // added before the division by 7.
    struct Case
    {
        int state, rate, month;
        uint32_t seed;
        int lo, hi, draw;
        int newRate;
        const char* news;
    };
    const Case cases[] = {
        {ECONOMY_STEADY, 5, 3, 17, -9, 8, -9, 4, "Prime eases from 5% to 4%."},
        {ECONOMY_STEADY, 5, 3, 9, -9, 8, -6, 5, nullptr},
        {ECONOMY_STEADY, 5, 3, 14, -9, 8, 8, 6, "EconomyRateUpLittle"},
        {ECONOMY_STEADY, 5, 10, 37, -23, 15, -20, 3, "EconomyRateDownBig"},
        {ECONOMY_BOOM, 10, 3, 17, -9, 8, -9, 10, nullptr},
        {ECONOMY_BOOM, 10, 3, 5, -9, 8, 4, 11, "EconomyRateUpLittle"},
        {ECONOMY_BOOM, 5, 10, 50, -15, 23, 11, 7, "Prime jumps from 5% to 7%."},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "state " << c.state << " draw " << c.draw);
        ASSERT_EQ(FirstDraw(c.seed, c.lo, c.hi), c.draw);
        GetTickerList().Clear();
        reset(c.state, -1, 0, c.rate);
        for (int month = 1; month < c.month; ++month)
        {
            Month m = step(-1, c.rate);
            ASSERT_EQ(m.draws, 0);
            ASSERT_FALSE(m.rateChanged);
        }
        engine().Seed(c.seed);
        Month m = step();
        EXPECT_EQ(m.draws, 1);
        EXPECT_FALSE(m.stateChanged);
        EXPECT_EQ(m.rateChanged, c.news != nullptr);
        EXPECT_EQ(economy.GetPrimeRate(), c.newRate);
        if (c.news)
        {
            expectNews(c.news, 1, TickerCategory::EconomyMinor);
            EXPECT_EQ(economy.GetMonthsSinceRateChange(), 0);
        }
        else
        {
            EXPECT_EQ(GetTickerList().GetCount(), 0);
            EXPECT_EQ(economy.GetMonthsSinceRateChange(), c.month);
        }
    }

    // A positive rate lock only counts down: the rate drifts in the third month all the same.
    reset(ECONOMY_STEADY, -1, 3);
    for (int month = 1; month <= 3; ++month)
    {
        EXPECT_EQ(step().draws, month == 3 ? 1 : 0);
        EXPECT_EQ(economy.GetRateLock(), 3 - month);
    }
}

TEST_F(EconomyTest, EachStateSetsItsPercentages)
{
    struct Case
    {
        int state, lending, cargo, value;
    };
    const Case cases[] = {
        {ECONOMY_DEPRESSION, 40, 50, 30}, {ECONOMY_RECESSION, 80, 80, 50}, {ECONOMY_WEAK, 100, 85, 80},
        {ECONOMY_STEADY, 100, 100, 100},  {ECONOMY_STRONG, 120, 110, 120}, {ECONOMY_BOOM, 150, 140, 150},
    };
    for (const Case& c : cases)
    {
        reset(ECONOMY_WEAK, -1, -1);
        step(c.state);
        EXPECT_EQ(economy.GetState(), c.state);
        EXPECT_EQ(economy.GetLendingPercent(), c.lending) << c.state;
        EXPECT_EQ(economy.GetCargoPercent(), c.cargo) << c.state;
        EXPECT_EQ(economy.GetValuePercent(), c.value) << c.state;
    }
    // Forced states outside the table take its nearest row.
    reset(ECONOMY_STEADY, 0, 0);
    EXPECT_EQ(step(9).state, ECONOMY_BOOM);
    EXPECT_EQ(step(-4).state, ECONOMY_DEPRESSION);
}

TEST_F(EconomyTest, RateStaysWithinTheStateBounds)
{
    // Below the Boom's floor the first drift lifts the rate to 5 whatever the draw: a rate-only
    // change, on the minor economy news.
    reset(ECONOMY_BOOM, INT_MAX, 0, 1);
    Month m = step();
    EXPECT_EQ(m.draws, 0);
    EXPECT_FALSE(m.rateChanged);
    step();
    m = step(); // the third month since the rate was set
    EXPECT_EQ(m.draws, 1);
    EXPECT_TRUE(m.rateChanged);
    EXPECT_FALSE(m.stateChanged);
    EXPECT_EQ(economy.GetPrimeRate(), 5);
    EXPECT_EQ(economy.GetPreviousPrimeRate(), 1);
    EXPECT_EQ(economy.GetMonthsSinceRateChange(), 0);
    expectNews("Prime jumps from 1% to 5%.", 1, TickerCategory::EconomyMinor);
    EXPECT_EQ(popEconomyUpdates(), 1);

    // Twenty years of drift in a held Boom: always 5 to 12, never more than 2 points a month, and
    // the rate does wander.
    for (uint32_t seed : {2u, 77u, 1234u})
    {
        engine().Seed(seed);
        reset(ECONOMY_BOOM, INT_MAX, 0);
        std::set<int> seen;
        for (int month = 0; month < 240; ++month)
        {
            int before = economy.GetPrimeRate();
            step();
            int rate = economy.GetPrimeRate();
            ASSERT_GE(rate, 5) << "seed " << seed << " month " << month;
            ASSERT_LE(rate, 12) << "seed " << seed << " month " << month;
            ASSERT_LE(std::abs(rate - before), 2);
            seen.insert(rate);
        }
        EXPECT_GE(seen.size(), 4u) << "seed " << seed;
    }

    // A forced rate is taken as it is, at any time.
    reset(ECONOMY_STEADY, -1, -1);
    m = step(-1, 15);
    EXPECT_TRUE(m.rateChanged);
    EXPECT_EQ(economy.GetPrimeRate(), 15);
    EXPECT_EQ(economy.GetPreviousPrimeRate(), 5);
}

TEST_F(EconomyTest, NewsVariantFollowsSessionAndSpeed)
{
    CRandomGenerator& ui = theStringTable.GetRandomStream();
    struct Case
    {
        int session, speed;
        bool random;
    };
    const Case cases[] = {
        {SESSION_HOST, 1, false},  {SESSION_SINGLE, 2, false},        {SESSION_SINGLE, 4, false},
        {SESSION_SINGLE, 1, true}, {SESSION_RESUMED_SINGLE, 0, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.session * 10 + c.speed);
        GetGame().m_iSessionKind = c.session;
        GetGame().m_iGameSpeed = c.speed;
        GetTickerList().Clear();
        reset(ECONOMY_BOOM, -1, -1);
        int uiDraws = ui.getDrawCount();
        ASSERT_TRUE(step(ECONOMY_STRONG).stateChanged); // no rate step: the pull to 6 is 0
        EXPECT_EQ(ui.getDrawCount() - uiDraws, c.random ? 1 : 0);
        ASSERT_EQ(GetTickerList().GetCount(), 1);
        const std::string& text = GetTickerList().GetMessage(0)->GetText();
        if (c.random)
            EXPECT_TRUE(text == "Growth slows." || text == "The boom is over.") << text;
        else
            EXPECT_EQ(text, "Growth slows.");
    }
}

} // namespace
