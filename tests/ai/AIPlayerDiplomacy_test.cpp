// A computer opponent's attitudes and chat on a real game object with four companies (the AI's,
// a human's, another computer's and the shortline company): attitude changes scaled by the
// personality, capped and held in range, turned into alliance and back into peace by requests
// the engine's own handler executes; the forgiveness pass; the chat spacing on a test clock, the
// chances, the personality's lines before the defaults and the placeholders; the death blame.
#include "ai/AIPlayer.h"

#include "ai/AIChat.h"
#include "ai/Personality.h"
#include "ai/WorldState.h"
#include "app/shell/VaspApp.h"
#include "companies/Player.h"
#include "companies/PlayerArray.h"
#include "engine/EngineThread.h"
#include "engine/Game.h"
#include "engine/GameInterface.h"
#include "engine/InfluenceCommands.h"
#include "engine/TickerList.h"
#include "lib/ByteOrder.h"
#include "lib/MessageIds.h"
#include "lib/RandomGenerator.h"
#include "lib/TimeSource.h"
#include "tests/support/AppQueues.h"
#include "tests/support/CaptureLogger.h"
#include "tests/support/ScopedStringTable.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestAIProject.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{

// Time runs at 1440 units a year and 120 a month, so this is 72000 + 360 = 72360, the start of the
// fourth month of year 50. The forgiveness test counts six units to a day.
constexpr int32_t kGameTime = 50 * 1440 + 3 * 120; // April 1850

// Installs itself as the time source for as long as it lives. It starts at 100000, far from the
// last chat time of 0 that SetUp writes, so a test's first line is not held back by the spacing.
class FakeClock : public TimeSource
{
public:
    FakeClock() { SetTimeSource(this); }
    ~FakeClock() override { SetTimeSource(nullptr); }
    int32_t CurrentTime() override { return seconds; }
    int32_t seconds = 100000;
};

// A popped packet belongs to whoever popped it, so each one is deleted here; a null from Pop means
// the queue is empty.
void drain(CPacketQueue& queue)
{
    while (CPacket* p = queue.Pop())
        delete p;
}

// The tests' project kind, counting its rivals' refreshes.
class RivalsProject : public CTestAIProject
{
public:
    void UpdateRivals() override { ++calls; }
    int calls = 0;
};

// A copy of one posted packet that outlives it, since requests() deletes the packet after reading
// it.
struct Request
{
    int id;
    int player;
    std::vector<uint8_t> payload;
};

// The game, its queues, the chat time and the save flag are shared by the whole process, so SetUp
// puts each into a known state and TearDown undoes it. A test that changes further shared state
// must restore it too.
class DiplomacyGame : public ::testing::Test
{
protected:
    void SetUp() override
    {
        CGame& game = GetGame();
        players().Initialize(kPlayerSlotCount, 16, 16);
        ann = add("Ann", PLAYER_KIND_COMPUTER);
        bob = add("Bob", PLAYER_KIND_HUMAN);
        cal = add("Cal", PLAYER_KIND_COMPUTER);
        shortline = add("Short", PLAYER_KIND_SHORTLINE);
        ASSERT_TRUE(ann && bob && cal && shortline);
        ann->SetRailroadNames("Ann Line", "AL");
        // Saved before the next line overwrites it; TearDown puts it back.
        m_savedShortline = game.m_iShortlinePlayer;
        game.m_iShortlinePlayer = shortline->GetPlayerId();
        game.m_iGameTime = kGameTime;
        // The AI side keeps its own copy of the game time, so both are set to the same value.
        gAIGameTime.Get() = kGameTime;
        game.m_iSessionKind = SESSION_SINGLE;
        game.m_iEngineState = ENGINE_RUNNING;
        game.m_iLocalPlayer = bob->GetPlayerId();
        m_savedOwner = game.GetAIRandom().getOwnerThread();
        game.GetAIRandom().setOwnerThread(-1);
        game.GetAIRandom().Seed(1);
        Engine_InstallInfluenceCommands();
        // Packets left in the queues would otherwise show up in requests(), where the tests check
        // exact counts and emptiness.
        drainAll();
        log->setCategoryCount(LOGCAT_COUNT);
        log->defineCategory(LOGCAT_AIDiplomacy, "AIDiplomacy", LOG_INFO);
        gLastAIChatTime.Get() = 0;
        gAISaveRequested.Get() = false;
        ai = makeAI(ann);
    }
    void TearDown() override
    {
        // The AI goes first, while the companies and the game state it was built on still exist.
        ai.reset();
        // The default lines hang on the shared world state and would otherwise be spoken in a
        // later test.
        GetWorldState().m_pDefaultChat.reset();
        CGame& game = GetGame();
        game.GetAIRandom().setOwnerThread(m_savedOwner);
        game.m_iShortlinePlayer = m_savedShortline;
        game.m_iGameTime = 0;
        gAIGameTime.Get() = 0;
        game.m_iEngineState = ENGINE_NO_SESSION;
        game.m_iSessionKind = SESSION_NONE;
        game.m_iLocalPlayer = 0;
        GetTickerList().Clear();
        players().RemoveAll();
        drainAll();
        gLastAIChatTime.Get() = 0;
        gAISaveRequested.Get() = false;
    }

    static CPlayerArray& players() { return GetGame().GetPlayerArray(); }
    static CPlayer* add(const char* name, int kind)
    {
        // Null when the array gives no place; SetUp asserts on all four results before using them.
        CPlayer* p = players().AddNewPlayer();
        if (!p) return nullptr;
        p->SetName(name);
        p->SetType((uint8_t)kind);
        return p;
    }
    static void drainAll() { DrainAppQueues(); }
    // An active AI of the company with a personality of its own (percent scales of 100).
    static std::unique_ptr<CAIPlayer> makeAI(CPlayer* company)
    {
        auto made = std::make_unique<CAIPlayer>((int16_t)company->GetPlayerId());
        made->m_pPersonality = new CPersonality;
        // loadChat writes the section [Baron_Chat] for this name. Change one without the other and
        // the personality finds no lines of its own.
        made->m_pPersonality->m_sShortName = "Baron";
        // An AI that is not active says nothing, even when forced, so the chat tests depend on
        // this.
        made->m_bActive = 1;
        return made;
    }
    // What the AI posted, taken off the request queue.
    static std::vector<Request> requests()
    {
        // Reading empties the queue without executing anything: a second call returns nothing new,
        // and relations stay as they were. Use pump() where the relation itself should change.
        std::vector<Request> out;
        while (CPacket* p = GetApp().GetRequestQueue().Pop())
        {
            // The payload is copied out before the packet is deleted.
            out.push_back({p->GetType(), p->GetPlayer(),
                           std::vector<uint8_t>(p->GetPayload(), p->GetPayload() + p->GetPayloadSize())});
            delete p;
        }
        return out;
    }
    // The engine drains the request queue and executes what it took.
    static void pump()
    {
        // The limit is set to the tick already reached, so the step is given no new ticks to run
        // and is there for the requests alone.
        GetGame().m_iRunUntilTick = GetGame().m_iTicksExecuted.load();
        Engine_DrainRequests();
        Engine_RunGameStep();
        // No thread reads these two queues during a test, so what the step posted to them is
        // thrown away.
        drain(GetApp().GetUIUpdateQueue());
        drain(GetApp().GetAIQueue());
    }
    int attitude(const CPlayer* toward) const { return ai->m_cAttitude[toward->GetPlayerId()]; }
    void setAttitude(const CPlayer* toward, int value)
    {
        // Writes the stored value directly, past the scaling, the range check, the log and any
        // request. The value must fit a signed byte; the tests stay within -100 to 100.
        ai->m_cAttitude[toward->GetPlayerId()] = (int8_t)value;
    }

    // The AI stream seeded so that its next draw of 1..100 lies within the bounds.
    static void seedNextChatDraw(int low, int high)
    {
        // Tries seeds on a separate generator until the first 1..100 draw lands in the bounds,
        // then gives that seed to the game's stream, which repeats the same sequence. The chance
        // must be the first thing drawn afterwards, so call this directly before MakeChat.
        for (uint32_t seed = 1; seed < 100000; ++seed)
        {
            CRandomGenerator probe;
            probe.Seed(seed);
            const int draw = probe.RandomQuiet(1, 100);
            if (draw >= low && draw <= high)
            {
                GetGame().GetAIRandom().Seed(seed);
                return;
            }
        }
        // Ends only this helper; the calling test is marked failed but runs on.
        FAIL() << "no seed draws " << low << ".." << high;
    }
    // The personality's chat section and the default section, read from one chat file.
    void loadChat(const std::string& personalLines, const std::string& defaultLines)
    {
        const std::string path = dir.file("ai_chat.ini");
        // Each line passed in must end with a newline, or the [Default_Chat] header would be
        // joined to the last personal line and the default section lost.
        WriteWholeFile(path, "[Baron_Chat]\n" + personalLines + "[Default_Chat]\n" + defaultLines);
        ai->m_pPersonality->LoadChat(path.c_str());
        // A new set each time, so lines already used up in an earlier one do not count.
        GetWorldState().m_pDefaultChat = std::make_unique<CAIChatStringSet>();
        GetWorldState().m_pDefaultChat->Read("Default_Chat", path.c_str());
    }

    ScopedCaptureLogger log;
    ScopedStringTable strings{std::string(VELMARCH_SOURCE_DIR) + "/data/GameData/strings.tbl"};
    FakeClock clock;
    TempDir dir;
    CPlayer* ann = nullptr;
    CPlayer* bob = nullptr;
    CPlayer* cal = nullptr;
    CPlayer* shortline = nullptr;
    std::unique_ptr<CAIPlayer> ai;

private:
    int16_t m_savedShortline = -1;
    int m_savedOwner = -1;
};

// ---- Attitudes ----

TEST_F(DiplomacyGame, ChangesAreScaledByThePersonalityTowardZero)
{
    struct Case
    {
        int positive, negative, degrees, scaled;
    };
    // The sign of the change picks the percentage, and the fraction is dropped toward zero: 17 at
    // 50 percent is 8.5 and gives 8, 3 at 150 percent gives 4, and -3 at 50 percent is -1.5 and
    // gives -1, not -2.
    const Case cases[] = {
        {100, 100, 17, 17},   {50, 100, 17, 8},  {50, 100, 2, 1},    {150, 100, 3, 4},
        {100, 150, -10, -15}, {100, 50, -3, -1}, {100, 150, -1, -1}, {50, 150, 0, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.positive) + "/" + std::to_string(c.negative) + " " +
                     std::to_string(c.degrees));
        // Starting from 0 makes the returned new attitude equal to the scaled change.
        setAttitude(bob, 0);
        // Cleared for each case, which shows that even a change of 0 asks for a save.
        gAISaveRequested.Get() = false;
        ai->m_pPersonality->m_iPositiveDiplomacyPercent = c.positive;
        ai->m_pPersonality->m_iNegativeDiplomacyPercent = c.negative;
        EXPECT_EQ(ai->AdjustDiplomacy(bob->GetPlayerId(), c.degrees, false, "a test"), c.scaled);
        EXPECT_EQ(attitude(bob), c.scaled);
        EXPECT_TRUE(gAISaveRequested.Get());
    }
    std::string date;
    CGameInterface::FormatDate(kGameTime, date);
    EXPECT_TRUE(
        log->contains("AIDiplomacy: " + date + ": Ann adjusted Bob 8 degrees (originally 17): a test"));
    // The attitudes here run from -15 to 17, well short of the 40 that brings an alliance request.
    EXPECT_TRUE(requests().empty());
}

TEST_F(DiplomacyGame, AttitudesStayInRangeAndACappedChangeStopsAtTwenty)
{
    struct Case
    {
        int before, degrees;
        bool capped;
        int after;
    };
    // The cap holds back only a rise that crosses or starts at 20: 19 + 2 stops at 20 and 20 + 5
    // stays there, but 21 + 5 goes on to 26 and 30 - 5 falls to 25. The sum -100 - 127 would not
    // fit the signed byte, yet the result stays at -100.
    const Case cases[] = {
        {95, 10, false, 100}, {-95, -10, false, -100}, {-100, -127, false, -100},
        {19, 2, true, 20},    {20, 5, true, 20},       {15, 30, true, 20},
        {21, 5, true, 26},    {19, 2, false, 21},      {30, -5, true, 25},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.before) + " + " + std::to_string(c.degrees) +
                     (c.capped ? " capped" : ""));
        setAttitude(cal, c.before);
        EXPECT_EQ(ai->AdjustDiplomacy(cal->GetPlayerId(), c.degrees, c.capped, nullptr), c.after);
        EXPECT_EQ(attitude(cal), c.after);
    }
}

TEST_F(DiplomacyGame, NoChangeTowardTheShortlineCompanyOrACompanyThatIsNotThere)
{
    // A real company that is exempt, the two indexes just outside the array, and a place inside it
    // that holds no company.
    const int targets[] = {shortline->GetPlayerId(), -1, kPlayerSlotCount, 6};
    for (int target : targets)
    {
        SCOPED_TRACE(target);
        EXPECT_EQ(ai->AdjustDiplomacy(target, 10, false, "nobody"), 0);
        // The indexes -1 and kPlayerSlotCount have no entry in the attitude array and must not be
        // read.
        if (target >= 0 && target < kPlayerSlotCount)
        {
            EXPECT_EQ(ai->m_cAttitude[target], 0);
        }
    }
    // An AI whose own company is gone changes nothing either.
    CAIPlayer orphan(7);
    EXPECT_EQ(orphan.AdjustDiplomacy(bob->GetPlayerId(), 10, false, "orphan"), 0);
    EXPECT_EQ(orphan.m_cAttitude[bob->GetPlayerId()], 0);
    // A refused change asks for no save and writes no log line, unlike an accepted change of 0.
    EXPECT_FALSE(gAISaveRequested.Get());
    EXPECT_FALSE(log->contains("adjusted"));
}

// The relation moves only by the request, which the engine's own handler executes.
TEST_F(DiplomacyGame, AllianceAtFortyAndPeaceAgainWhenTheAttitudeFalls)
{
    const int b = bob->GetPlayerId();
    setAttitude(bob, 30);
    // 30 + 9 = 39 is one short of the threshold, so nothing is posted; the next degree reaches 40.
    EXPECT_EQ(ai->AdjustDiplomacy(b, 9, false, "almost"), 39);
    EXPECT_TRUE(requests().empty());

    EXPECT_EQ(ai->AdjustDiplomacy(b, 1, false, "friends"), 40);
    EXPECT_TRUE(log->contains("AIDiplomacy: Ann changes to Alliance with Bob"));
    pump();
    // Relations are 0 for war, 1 for peace and 2 for alliance. Each side keeps its own, so Bob's
    // stays at 1 while Ann's rises to 2.
    EXPECT_EQ(ann->GetRelation(b), 2);
    EXPECT_EQ(bob->GetRelation(ann->GetPlayerId()), 1);

    // Bob does not return the alliance: at 20 it ends.
    EXPECT_EQ(ai->AdjustDiplomacy(b, -19, false, "cooling"), 21);
    pump();
    EXPECT_EQ(ann->GetRelation(b), 2);
    EXPECT_EQ(ai->AdjustDiplomacy(b, -1, false, "cool"), 20);
    EXPECT_TRUE(log->contains("AIDiplomacy: Ann changes to Neutral with Bob"));
    pump();
    EXPECT_EQ(ann->GetRelation(b), 1);
}

TEST_F(DiplomacyGame, AMutualAllianceLastsUntilZero)
{
    const int b = bob->GetPlayerId();
    // Bob's side is set first, so the alliance counts as returned once Ann enters it.
    bob->SetRelation(ann->GetPlayerId(), 2);
    setAttitude(bob, 45);
    // A change of 0 still compares the attitude with the threshold, so 45 is enough to post the
    // alliance.
    ai->AdjustDiplomacy(b, 0, false, "hold");
    pump();
    ASSERT_EQ(ann->GetRelation(b), 2);

    // 45 - 25 = 20 would end a one-sided alliance, but this one holds through 20 and 1 and ends
    // only at 0.
    EXPECT_EQ(ai->AdjustDiplomacy(b, -25, false, "cooling"), 20);
    EXPECT_EQ(ai->AdjustDiplomacy(b, -19, false, "cooler"), 1);
    EXPECT_TRUE(requests().empty());
    EXPECT_EQ(ai->AdjustDiplomacy(b, -1, false, "cold"), 0);
    pump();
    EXPECT_EQ(ann->GetRelation(b), 1);
}

TEST_F(DiplomacyGame, WarIsNeverChangedHere)
{
    const int c = cal->GetPlayerId();
    ann->SetRelation(c, 0);
    setAttitude(cal, 35);
    // 35 + 60 = 95 passes the alliance threshold and 95 - 120 = -25 falls below zero, yet at war
    // neither posts a request.
    EXPECT_EQ(ai->AdjustDiplomacy(c, 60, false, "warm"), 95);
    EXPECT_EQ(ai->AdjustDiplomacy(c, -120, false, "cold"), -25);
    EXPECT_TRUE(requests().empty());
    EXPECT_EQ(ann->GetRelation(c), 0);
}

TEST_F(DiplomacyGame, TheRequestNamesTheCompanyTheTargetAndTheRelation)
{
    setAttitude(cal, 39);
    ai->AdjustDiplomacy(cal->GetPlayerId(), 5, false, "friends");
    // Taken off the queue without being executed, to look at the bytes themselves.
    const std::vector<Request> posted = requests();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].id, 5750);
    // Two bytes for the company, two for the target and four for the relation, all little-endian;
    // 2 is alliance.
    ASSERT_EQ(posted[0].payload.size(), 8u);
    EXPECT_EQ(GetLE16(posted[0].payload.data()), ann->GetPlayerId());
    EXPECT_EQ(GetLE16(posted[0].payload.data() + 2), cal->GetPlayerId());
    EXPECT_EQ(GetLE32(posted[0].payload.data() + 4), 2u);
}

// ---- Forgiveness ----

TEST_F(DiplomacyGame, ForgivenessLiftsLowAttitudesToTwentyAndFurtherTowardAnAllyInWaiting)
{
    struct Case
    {
        int before;
        bool wantsAlliance;
        int after;
    };
    // Without a wish for alliance the gain is 2, stopped at 20: 19 becomes 20 and 25 stays. Toward
    // a company that has set alliance, an uncapped 2 replaces that gain instead of adding to it:
    // 19 becomes 21 and 18 becomes 20, not 22.
    const Case cases[] = {
        {25, false, 25}, {19, false, 20}, {19, true, 21}, {-10, false, -8}, {25, true, 27}, {18, true, 20},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.before) + (c.wantsAlliance ? " wanting alliance" : ""));
        // Written in both directions, so that a case does not inherit the alliance of the one
        // before.
        bob->SetRelation(ann->GetPlayerId(), c.wantsAlliance ? 2 : 1);
        setAttitude(bob, c.before);
        ai->DoForgiveness();
        EXPECT_EQ(attitude(bob), c.after);
    }
    // The AI itself and the shortline company are passed over.
    EXPECT_EQ(attitude(ann), 0);
    EXPECT_EQ(attitude(shortline), 0);
    EXPECT_FALSE(log->contains("adjusted Short"));
    EXPECT_TRUE(log->contains(
        "Ann adjusted Bob 2 degrees (originally 2): Extra forgiveness for people who want to ally with us"));
    // Cal gains 2 in each of the six passes and ends at 12, still under 20, so the monthly gain
    // applies every time.
    EXPECT_TRUE(log->contains("Ann adjusted Cal 2 degrees (originally 2): Monthly forgiveness"));
}

TEST_F(DiplomacyGame, TheNextForgivenessComesEighteenToTwentyTwoDaysLater)
{
    for (uint32_t seed = 1; seed <= 40; ++seed)
    {
        GetGame().GetAIRandom().Seed(seed);
        ai->DoForgiveness();
        // The game time stands still, so each pass counts from 72360: the next one falls between
        // 72468 and 72492, on a whole day.
        EXPECT_GE(ai->m_tNextForgiveness, kGameTime + 6 * 18);
        EXPECT_LE(ai->m_tNextForgiveness, kGameTime + 6 * 22);
        EXPECT_EQ((ai->m_tNextForgiveness - kGameTime) % 6, 0);
    }
}

TEST_F(DiplomacyGame, ForgivenessRefreshesTheRivalsOfTheFirstFiveProjects)
{
    // One count above five and one below: with seven projects the last two are left alone, and
    // with three the pass must stop at the end of the list.
    for (int count : {7, 3})
    {
        SCOPED_TRACE(count);
        // Frees the projects of the previous round; the list owns them, and the local vector only
        // points at them to read their counts.
        ai->m_Projects.deleteAll();
        std::vector<RivalsProject*> projects;
        for (int i = 0; i < count; ++i)
        {
            projects.push_back(new RivalsProject);
            ai->m_Projects.add(projects.back());
        }
        ai->DoForgiveness();
        for (int i = 0; i < count; ++i)
            EXPECT_EQ(projects[(size_t)i]->calls, i < 5 ? 1 : 0) << i;
    }
}

// ---- Chat ----

TEST_F(DiplomacyGame, AnAuctionLineSilencesAuctionLinesForEightSecondsAndOthersForTwenty)
{
    struct Case
    {
        int first;
        int second;
        bool forced;
        int32_t after;
        bool said;
    };
    // The second line's own kind sets the wait, whichever kind came before: 8 seconds for an
    // auction line, 20 for another, and 3 for a forced one. Each limit is tried one second short
    // and, mostly, exactly on time, which is enough.
    const Case cases[] = {
        {AICHAT_AuctionSeller, AICHAT_AuctionWinsCheapTrack, false, 7, false},
        {AICHAT_AuctionSeller, AICHAT_AuctionWinsCheapTrack, false, 8, true},
        {AICHAT_AuctionSeller, AICHAT_NewLoco, false, 19, false},
        {AICHAT_AuctionSeller, AICHAT_NewLoco, false, 20, true},
        {AICHAT_NewLoco, AICHAT_AuctionBidStopPlayer, false, 7, false},
        {AICHAT_NewLoco, AICHAT_AuctionOwnTrackFailsToSell, false, 8, true},
        {AICHAT_NewLoco, AICHAT_RepeatedInfluenceAttacks, false, 19, false},
        {AICHAT_AuctionSeller, AICHAT_DeathThrow, true, 2, false},
        {AICHAT_AuctionSeller, AICHAT_DeathThrow, true, 3, true},
    };
    // A spoken line is used up, and AuctionSeller alone is spoken six times here, so each event
    // gets ten. The event's number in the text shows which list a line came from.
    std::string lines;
    for (int e = 0; e < AICHAT_COUNT; ++e)
        for (int k = 0; k < 10; ++k)
            lines += std::string(ChatEventName(e)) + "=line " + std::to_string(e) + "\n";
    loadChat("", lines);
    // The spacing is the machine's: another AI's line counts as much as this one's.
    std::unique_ptr<CAIPlayer> other = makeAI(cal);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(ChatEventName(c.first)) + " then " + ChatEventName(c.second) + " after " +
                     std::to_string(c.after));
        // More than the longest wait, so the first line of each case is free to come.
        clock.seconds += 100;
        seedNextChatDraw(1, 20);
        ASSERT_EQ(ai->MakeChat(c.first, -1, false), "line " + std::to_string(c.first));
        EXPECT_EQ(gLastAIChatTime.Get(), clock.seconds);
        const int32_t said = clock.seconds;
        clock.seconds += c.after;
        // The first MakeChat has moved the stream on, so the next chance must be seeded again.
        seedNextChatDraw(1, 20);
        const std::string line = other->MakeChat(c.second, -1, c.forced);
        EXPECT_EQ(line.empty(), !c.said) << line;
        // A line held back leaves the time of the last one untouched and does not lengthen the
        // wait.
        EXPECT_EQ(gLastAIChatTime.Get(), c.said ? clock.seconds : said);
    }
}

TEST_F(DiplomacyGame, TheChanceIsTwentyAndTenTowardAComputerAndNothingWithoutACompany)
{
    // Four cases and the final forced call each use up a line, so five of the six are spoken.
    loadChat("", "NewLoco=one\nNewLoco=two\nNewLoco=three\nNewLoco=four\nNewLoco=five\nNewLoco=six\n");
    struct Case
    {
        int low, high, target;
        bool said;
    };
    // With no target or a human one, draws up to 20 speak and 21 does not; toward a computer 11 to
    // 20 are already too high. Place 6 holds no company, so even a low draw says nothing.
    const Case cases[] = {
        {1, 10, -1, true},
        {11, 20, -1, true},
        {21, 21, -1, false},
        {11, 20, cal->GetPlayerId(), false},
        {1, 10, cal->GetPlayerId(), true},
        {11, 20, bob->GetPlayerId(), true},
        {1, 10, 6, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.low) + ".." + std::to_string(c.high) + " toward " +
                     std::to_string(c.target));
        clock.seconds += 100;
        seedNextChatDraw(c.low, c.high);
        EXPECT_EQ(ai->MakeChat(AICHAT_NewLoco, c.target, false).empty(), !c.said);
    }
    // A company out of the game, a silent AI and one not yet active say nothing, even forced.
    cal->m_bOutOfGame = true;
    clock.seconds += 100;
    EXPECT_EQ(ai->MakeChat(AICHAT_NewLoco, cal->GetPlayerId(), true), "");
    ai->m_bSilent = true;
    EXPECT_EQ(ai->MakeChat(AICHAT_NewLoco, -1, true), "");
    ai->m_bSilent = false;
    ai->m_bActive = 0;
    EXPECT_EQ(ai->MakeChat(AICHAT_NewLoco, -1, true), "");
    ai->m_bActive = 1;
    // Speaks without the clock having moved since the refused calls, which shows that the flags
    // silenced them and not the spacing.
    EXPECT_FALSE(ai->MakeChat(AICHAT_NewLoco, -1, true).empty());
}

TEST_F(DiplomacyGame, ThePersonalitysLinesComeFirstThenTheDefaultsThenNothing)
{
    // One line in each list: the first call uses up the personality's, the second the default, and
    // the third finds both empty. Forced calls skip the chance, so no seeding is needed.
    loadChat("NewTunnel=Mine: a tunnel.\n", "NewTunnel=Everybody's: a tunnel.\n");
    const std::string expected[] = {"Mine: a tunnel.", "Everybody's: a tunnel.", ""};
    for (const std::string& line : expected)
    {
        clock.seconds += 100;
        EXPECT_EQ(ai->MakeChat(AICHAT_NewTunnel, -1, true), line);
    }
    // An event outside the list finds no line and leaves the spacing alone.
    const int32_t last = gLastAIChatTime.Get();
    clock.seconds += 100;
    EXPECT_EQ(ai->MakeChat(AICHAT_COUNT, -1, true), "");
    EXPECT_EQ(ai->MakeChat(-1, -1, true), "");
    EXPECT_EQ(gLastAIChatTime.Get(), last);
}

TEST_F(DiplomacyGame, PlaceholdersAreWholeWordsFilledInOnePass)
{
    // The same line twice, because each call uses one up.
    loadChat("AuctionBidStopPlayer=AIRRNAME of AI outbids PLAYER for TRACK, AIR and PLAYERS stay.\n"
             "AuctionBidStopPlayer=AIRRNAME of AI outbids PLAYER for TRACK, AIR and PLAYERS stay.\n",
             "");
    // The inserted names contain placeholder words themselves. A second pass over the text would
    // replace the AI and TRACK that came in with the railroad's name.
    ann->SetRailroadNames("AI TRACK Lines", "ATL");
    bob->SetName("PLAYER AI");
    clock.seconds += 100;
    EXPECT_EQ(
        ai->MakeChat(AICHAT_AuctionBidStopPlayer, bob->GetPlayerId(), true, {{"TRACK", "AIRRNAME to AI"}}),
        "AI TRACK Lines of Ann outbids PLAYER AI for AIRRNAME to AI, AIR and PLAYERS stay.");

    // Without a railroad name the company is a new one; without a target PLAYER stays.
    ann->SetRailroadNames("", "");
    clock.seconds += 100;
    EXPECT_EQ(ai->MakeChat(AICHAT_AuctionBidStopPlayer, -1, true),
              "new company of Ann outbids PLAYER for TRACK, AIR and PLAYERS stay.");
}

// ---- Death blame ----

TEST_F(DiplomacyGame, TheDeathThrowBlamesAnotherCompanyNeverItselfOrTheShortline)
{
    loadChat("",
             []
             {
                 std::string lines;
                 // Thirty seeds use up one line each, so forty are enough.
                 for (int k = 0; k < 40; ++k)
                     lines += "DeathThrow=PLAYER ruined AI, line " + std::to_string(k) + "\n";
                 return lines;
             }());
    // Only Bob and Cal may be blamed; some seeds first draw Ann or the shortline company.
    int redrawn = 0;
    for (uint32_t seed = 1; seed <= 30; ++seed)
    {
        SCOPED_TRACE(seed);
        GetGame().GetAIRandom().Seed(seed);
        clock.seconds += 100;
        ai->BlameDeath();
        // The draws: the blame's (one or more), then the default line's pick (the personality's
        // empty list counts none).
        const int draws = GetGame().GetAIRandom().getDrawCount() - 1;
        // More than one blame draw means that the first hit a company that may not be blamed.
        redrawn += draws > 1;
        const std::vector<Request> posted = requests();
        ASSERT_EQ(posted.size(), 1u);
        EXPECT_EQ(posted[0].id, COMMAND_AI_CHAT);
        EXPECT_EQ(posted[0].player, ann->GetPlayerId());
        ASSERT_FALSE(posted[0].payload.empty());
        // The text is sent with its closing zero, which the string built below relies on to find
        // its end.
        EXPECT_EQ(posted[0].payload.back(), 0);
        const std::string text((const char*)posted[0].payload.data());
        EXPECT_TRUE(text.rfind("Bob ruined Ann, line ", 0) == 0 ||
                    text.rfind("Cal ruined Ann, line ", 0) == 0)
            << text;
    }
    // Guards the test itself: without a single redraw the thirty seeds would not have exercised
    // the exclusion.
    EXPECT_GT(redrawn, 0);
}

TEST_F(DiplomacyGame, WithNobodyElseToBlameTheLastOfOneHundredAndOneDrawsIsBlamed)
{
    // The new Ann takes the first place again, so the AI's stored company number still fits. The
    // fixture's bob and cal no longer belong to the array and must not be used here.
    players().RemoveAll();
    players().Initialize(kPlayerSlotCount, 16, 16);
    ann = add("Ann", PLAYER_KIND_COMPUTER);
    shortline = add("Short", PLAYER_KIND_SHORTLINE);
    GetGame().m_iShortlinePlayer = shortline->GetPlayerId();
    loadChat("", "DeathThrow=PLAYER did it.\n");

    GetGame().GetAIRandom().Seed(77);
    // Repeats the blame's draws with the same seed. Both companies are barred, so all 101 draws
    // are spent, and the last one decides: 0 is Ann, 1 the shortline company.
    CRandomGenerator replay;
    replay.Seed(77);
    int last = -1;
    for (int k = 0; k < 101; ++k)
        last = replay.RandomQuiet(0, 1);
    clock.seconds += 100;
    ai->BlameDeath();
    EXPECT_EQ(GetGame().GetAIRandom().getDrawCount(), 101 + 1); // and the default line's pick
    const std::vector<Request> posted = requests();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(std::string((const char*)posted[0].payload.data()),
              last == 0 ? "Ann did it." : "Short did it.");
}

TEST_F(DiplomacyGame, AnEmptyPlaceInTheDrawEndsTheBlameSilently)
{
    loadChat("", "DeathThrow=PLAYER did it.\n");
    // Only the AI's company and two empty places: the first draw of a place without a company ends it.
    players().RemoveAll();
    players().Initialize(kPlayerSlotCount, 16, 16);
    ann = add("Ann", PLAYER_KIND_COMPUTER);
    // Places 1 and 2 exist without a company. A draw of 0 is the AI itself and is repeated, while
    // 1 or 2 ends the blame, so the single line is not used up.
    players().EnsureCount(3);
    for (uint32_t seed = 1; seed <= 10; ++seed)
    {
        GetGame().GetAIRandom().Seed(seed);
        clock.seconds += 100;
        ai->BlameDeath();
        EXPECT_TRUE(requests().empty());
    }
}

} // namespace
