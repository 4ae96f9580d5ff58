// A computer opponent's reactions to the engine's updates, on a real game object with a small map
// of three cities and four companies (the AI's, a human's, another computer's and the shortline
// company): the attitude it takes to influence attacks on itself and on a rival it is at war
// with, read from records the engine's own writer makes; the complaint after repeated attacks; the
// chat lines on new technology, the economy, its bankruptcy and an alliance offered to it; the city
// changes its projects hear of when it gains track; and records too short to read, which change
// nothing. Chat lines are read back from the real request queue.
#include "ai/AIPlayer.h"

#include "ai/AIChat.h"
#include "ai/Personality.h"
#include "ai/WorldState.h"
#include "companies/Economy.h"
#include "companies/Player.h"
#include "engine/Game.h"
#include "engine/InfluenceCommands.h"
#include "engine/InfluenceOutcome.h"
#include "lib/ByteOrder.h"
#include "lib/MessageIds.h"
#include "lib/RandomGenerator.h"
#include "tests/support/AIRequests.h"
#include "tests/support/HandClock.h"
#include "tests/support/TestAIProject.h"
#include "tests/world/TrackFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

using namespace track_test;

namespace
{

// Game times are counted in ticks from the start of 1850. Now is 600 ticks in, and the end comes
// 28800 ticks in, far enough off that the end matters only to the bankruptcy cases that move the
// clock up to it.
constexpr int32_t kNow = kYear1850 + 5 * 120;
constexpr int32_t kEnd = kYear1850 + 20 * 1440;
// The same number turns up in the text of the log line that the segment test looks for, so the two
// have to agree.
constexpr int kUpdateOwnerChanged = 610;

// Every event the reactions raise, each with a few lines so that a line is left for every case.
std::string chatLines()
{
    // The expected lines below show the words in capitals being filled in: AI becomes the
    // company's name, as in "Ann enjoys the boom.", PLAYER the other company's, and TECHNOLOGY the
    // item's. There is no event for a weak or a steady economy, and the cases for those expect
    // silence.
    const char* lines[][2] = {{"RepeatedInfluenceAttacks", "AI has had enough of attacks."},
                              {"EnterBankruptcy", "AI goes bankrupt."},
                              {"ExitBankruptcy", "AI is solvent again."},
                              {"PlayerSetsToAlly", "AI welcomes PLAYER as an ally."},
                              {"EconomyChangesBoom", "AI enjoys the boom."},
                              {"EconomyChangesStrong", "AI likes a strong economy."},
                              {"EconomyChangesRecession", "AI fears the recession."},
                              {"EconomyChangesDepression", "AI despairs of the depression."},
                              {"NewSignal", "AI installs TECHNOLOGY."},
                              {"NewLoco", "AI buys the TECHNOLOGY."},
                              {"NewElectric", "AI wires up."},
                              {"NewTunnel", "AI digs TECHNOLOGY tunnels."}};
    // The section starts with the short name that newAI gives the personality, so the two must
    // change together. The copies of a line are identical, so the expected text is the same
    // whichever copy is picked.
    std::string text = "[Baron_Chat]\n";
    for (const auto& line : lines)
        for (int copy = 0; copy < 4; ++copy)
            text += std::string(line[0]) + "=" + line[1] + "\n";
    return text;
}

// A project that notes the cities it hears of, in one log shared by all projects.
class CityProject : public CTestAIProject
{
public:
    // The log is held by reference and must outlive every call to the project. Each entry pairs
    // the project's name with the city, so a test can check both who was told and in what order.
    CityProject(const char* name, std::vector<std::pair<std::string, int>>& heard)
        : CTestAIProject(PJ_TRACK_UTIL, name), m_name(name), m_heard(heard)
    {
    }
    void CityChanged(int cityId) override { m_heard.emplace_back(m_name, cityId); }

private:
    std::string m_name;
    std::vector<std::pair<std::string, int>>& m_heard;
};

// Builds a payload of zeros with one 32-bit little-endian number in it. The offset is not checked:
// offset + 4 must not exceed size. For example, longAt(16, id, 20) fills the last four bytes of a
// 20-byte record, and a value of -1 is written as four 0xFF bytes.
std::vector<uint8_t> longAt(int offset, int32_t value, int size)
{
    std::vector<uint8_t> out((size_t)size, 0);
    PutLE32(out.data() + offset, (uint32_t)value);
    return out;
}

enum AttackKind
{
    kUnsuccessful,
    kSuccessful,
    kSneak
};

const char* kindName(AttackKind kind)
{
    return kind == kSneak ? "sneak" : kind == kSuccessful ? "successful" : "unsuccessful";
}

// The outcome record as the engine writes it: two attack cards against one defence card, the
// attack through (the surplus) or blocked; a sneak attack is one on an ally, who never defends.
std::vector<uint8_t> outcome(int attacker, int target, AttackKind kind)
{
    InfluenceOutcome o;
    o.attacker = (int16_t)attacker;
    o.targetPlayer = (int16_t)target;
    o.attackCount = 2;
    // With two attack cards the surplus comes to 2 - 0 = 2 for a sneak attack, 2 - 1 = 1 for a
    // successful one and 0 for a blocked one.
    o.defenceCount = kind == kSneak ? 0 : 1;
    o.surplusCount = kind == kUnsuccessful ? 0 : (uint16_t)(o.attackCount - o.defenceCount);
    o.allied = kind == kSneak;
    // The record says how many pairings it reports, so this comes after the counts and the allied
    // flag are set. The test of short records depends on a successful attack reporting two.
    o.pairings.resize((size_t)o.GetReportedPairings());
    return o.GetRecord();
}

class ReactionsGame : public TrackGame
{
protected:
    void SetUp() override
    {
        TrackGame::SetUp();
        using city_test::simpleCity;
        // The cities stand side by side in one row, so a single cell of track laid eastward from
        // AAA at (2, 2) ends at BBB, and one from BBB at (3, 2) leads on towards CCC.
        readCities(
            city_test::cityFile({simpleCity("AAA", 2, 2), simpleCity("BBB", 3, 2), simpleCity("CCC", 4, 2)}));
        ann = addPlayer("Ann");
        bob = addPlayer("Bob");
        cal = addPlayer("Cal");
        shortline = addPlayer("Short");
        ASSERT_TRUE(ann && bob && cal && shortline);
        ann->SetType(PLAYER_KIND_COMPUTER);
        bob->SetType(PLAYER_KIND_HUMAN);
        cal->SetType(PLAYER_KIND_COMPUTER);
        shortline->SetType(PLAYER_KIND_SHORTLINE);
        CGame& game = GetGame();
        // The game object is shared beyond this fixture, so the values changed here are kept first
        // and put back by TearDown.
        m_savedShortline = game.m_iShortlinePlayer;
        game.m_iShortlinePlayer = shortline->GetPlayerId();
        m_savedStart = game.m_iStartTime;
        m_savedEnd = game.m_iEndTime;
        game.m_iStartTime = kYear1850;
        game.m_iEndTime = kEnd;
        game.m_iGameTime = kNow;
        // The AI has a clock of its own beside the game's. The tests that need another time move
        // only this one.
        gAIGameTime.Get() = kNow;
        m_savedOwner = game.GetAIRandom().getOwnerThread();
        game.GetAIRandom().setOwnerThread(-1);
        game.GetAIRandom().Seed(1);
        // Chat and save state are global too. Clearing them keeps an earlier test's last chat from
        // counting against the first line of this one.
        gLastAIChatTime.Get() = 0;
        gAISaveRequested.Get() = false;
        // The category is opened at info level because the tests tell the reasons for an attitude
        // change apart by their log lines.
        log->setCategoryCount(LOGCAT_COUNT);
        log->defineCategory(LOGCAT_AIDiplomacy, "AIDiplomacy", LOG_INFO);
        // The chat file has to exist before newAI at the end of SetUp, which loads it.
        WriteWholeFile(dir.file("ai_chat.ini"), chatLines());
        // Empties the queue of whatever the setup posted, so that the first call of said() sees
        // only what the test itself caused.
        TakeRequests();
        newAI();
    }
    void TearDown() override
    {
        // The AI goes first, while the city log its projects refer to still exists. Left to the
        // destructor, the log would go before the AI, since members are destroyed in reverse order
        // of declaration.
        ai.reset();
        CGame& game = GetGame();
        // Drops the economic state that the news test may have set, so it does not reach the next
        // test.
        GetEconomy().Reset(nullptr);
        game.GetAIRandom().setOwnerThread(m_savedOwner);
        game.m_iShortlinePlayer = m_savedShortline;
        game.m_iStartTime = m_savedStart;
        game.m_iEndTime = m_savedEnd;
        gAIGameTime.Get() = 0;
        gLastAIChatTime.Get() = 0;
        gAISaveRequested.Get() = false;
        TakeRequests();
        TrackGame::TearDown();
    }

    // A fresh active AI of Ann's with a personality of its own (percent scales of 100) and every
    // chat line unsaid.
    void newAI()
    {
        // Replacing the AI also resets its attitudes and attack times to zero, which the tables
        // below rely on when they call this for each case. Projects added to the former AI are not
        // carried over.
        ai = std::make_unique<CAIPlayer>(ann->GetPlayerId());
        ai->m_pPersonality = new CPersonality;
        // The short name must be set before LoadChat, as the chat section in the file is named
        // after it.
        ai->m_pPersonality->m_sShortName = "Baron";
        ai->m_pPersonality->LoadChat(dir.file("ai_chat.ini").c_str());
        ai->m_bActive = 1;
    }
    // The update handed to the AI as the engine's routing hands it on, with the next chat spoken
    // should the AI weigh one.
    void feed(int id, const std::vector<uint8_t>& payload = {}, int player = kPlayerNone)
    {
        // Seeding before every update, not once per test, makes each chat decision independent of
        // how many random numbers earlier updates drew. The clock moves on 100 seconds each time,
        // so two lines in one test never fall at the same moment.
        SeedAIRandomForChat();
        clock.seconds += 100;
        ai->ProcessUpdate(MakeUpdate(id, player, payload).get());
    }
    // The chat lines the AI posted since the last call.
    static std::vector<std::string> said()
    {
        // Taking the requests empties the queue, so each call covers only the time since the last.
        // Any request other than a chat fails the test here, which means an expectation of no
        // lines also rules out other requests. The payload is read as zero-terminated text.
        std::vector<std::string> out;
        for (const PostedRequest& r : TakeRequests())
        {
            EXPECT_EQ(r.id, COMMAND_AI_CHAT);
            if (r.id == COMMAND_AI_CHAT && !r.payload.empty())
                out.emplace_back((const char*)r.payload.data());
        }
        return out;
    }
    int attitude(const CPlayer* toward) const { return ai->m_cAttitude[toward->GetPlayerId()]; }
    void setAttitude(const CPlayer* toward, int value)
    {
        // Attitudes are stored in one signed byte per player, indexed by player id, so the value
        // must lie within -128 to 127.
        ai->m_cAttitude[toward->GetPlayerId()] = (int8_t)value;
    }
    int cityId(const char* key) const
    {
        // A city's id is its index in the array, and empty slots are skipped. A missing key
        // records a failure but does not stop the test, which goes on with -1.
        for (int i = 0; i < GetGame().GetCityArray().GetCount(); ++i)
            if (CCity* city = GetGame().GetCity(i); city && city->GetShortName() == key) return i;
        ADD_FAILURE() << "no city " << key;
        return -1;
    }
    void addCityProjects()
    {
        // The order of adding matters: the tests expect "first" to hear of a change before
        // "second".
        for (const char* name : {"first", "second"})
        {
            auto* project = new CityProject(name, heard);
            project->m_pAI = ai.get();
            ai->m_Projects.add(project);
        }
    }

    CPlayer* ann = nullptr;
    CPlayer* bob = nullptr;
    CPlayer* cal = nullptr;
    CPlayer* shortline = nullptr;
    std::unique_ptr<CAIPlayer> ai;
    HandClock clock{100000};
    std::vector<std::pair<std::string, int>> heard;

private:
    int m_savedShortline = 0;
    int32_t m_savedStart = 0, m_savedEnd = 0;
    int m_savedOwner = -1;
};

// ---- influence attacks ----

TEST_F(ReactionsGame, AnAttackOnTheCompanyWipesOutGoodWillBeforeItsPenaltyCounts)
{
    struct Case
    {
        AttackKind kind;
        int before;
        int after;
        const char* reason;
    };
    // The result is the old attitude less the penalty, but never above 0 and never below -100. The
    // penalty is 40 for a sneak attack, 20 for a successful one and 10 for a blocked one. So 60 -
    // 40 = 20 is cut to 0, 30 - 40 gives -10, and -95 - 10 = -105 stops at -100.
    const Case cases[] = {
        {kSneak, 30, -10, "Sneak attack against us"},
        {kSneak, 60, 0, "Sneak attack against us"},
        {kSneak, -5, -45, "Sneak attack against us"},
        {kSuccessful, 30, 0, "Successful influence attack against us"},
        {kSuccessful, 10, -10, "Successful influence attack against us"},
        {kSuccessful, -5, -25, "Successful influence attack against us"},
        {kUnsuccessful, 5, -5, "Unsuccessful influence attack against us"},
        {kUnsuccessful, 0, -10, "Unsuccessful influence attack against us"},
        {kUnsuccessful, -95, -100, "Unsuccessful influence attack against us"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(kindName(c.kind)) + " from " + std::to_string(c.before));
        newAI();
        log->clear();
        setAttitude(bob, c.before);
        // Cal has no part in the attack. His attitude value is set to something other than zero so
        // that a change to the wrong player, or a reset of all of them, would show.
        setAttitude(cal, 7);
        feed(kUpdateInfluenceOutcome, outcome(bob->GetPlayerId(), ann->GetPlayerId(), c.kind));
        EXPECT_EQ(attitude(bob), c.after);
        EXPECT_EQ(attitude(cal), 7);
        EXPECT_TRUE(log->contains(c.reason));
        EXPECT_EQ(ai->m_tAttackTimes[0], kNow);
        // A single attack is logged and remembered but not complained of.
        EXPECT_TRUE(said().empty());
    }
}

TEST_F(ReactionsGame, TheThirdAttackWithinThreeHundredSixtyTicksIsComplainedOf)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<int32_t, CPlayer*>> attacks; // ticks before now, attacker
        int complaints;
    };
    // What counts is the time from the third newest attack to the newest, which must be under 360
    // ticks: 359 brings a complaint and 360 does not. Who attacked makes no difference. With
    // attacks 300, 200, 100 and 0 ticks ago, the third spans 300 - 100 = 200 and the fourth 200 -
    // 0 = 200, so both are complained of.
    const Case cases[] = {
        {"three by one rival", {{300, bob}, {100, bob}, {0, bob}}, 1},
        {"three by two rivals", {{359, bob}, {200, cal}, {0, bob}}, 1},
        {"the first outside the window", {{360, bob}, {100, bob}, {0, bob}}, 0},
        {"two only", {{100, cal}, {0, bob}}, 0},
        {"a fourth after two old ones", {{2000, bob}, {1500, bob}, {100, cal}, {0, bob}}, 0},
        {"the third and the fourth of four close ones", {{300, bob}, {200, bob}, {100, cal}, {0, bob}}, 2},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        newAI();
        std::vector<int32_t> times;
        for (const auto& [before, attacker] : c.attacks)
        {
            // The attacks are fed oldest first with the AI's clock moved to each. Every case ends
            // with an attack at 0, which leaves the clock at now.
            gAIGameTime.Get() = kNow - before;
            // The AI keeps its attack times newest first, so each new one goes to the front of the
            // expected list.
            times.insert(times.begin(), kNow - before);
            feed(kUpdateInfluenceOutcome,
                 outcome(attacker->GetPlayerId(), ann->GetPlayerId(), kUnsuccessful));
        }
        // The AI holds five times, and slots not yet used stay 0.
        times.resize(5, 0);
        EXPECT_EQ(std::vector<int32_t>(ai->m_tAttackTimes, ai->m_tAttackTimes + 5), times);
        EXPECT_EQ(said(), std::vector<std::string>((size_t)c.complaints, "Ann has had enough of attacks."));
    }
}

TEST_F(ReactionsGame, AnAttackOnAnEnemyEarnsTheAttackerGoodWillAndOnAnyOtherCompanyNothing)
{
    struct Case
    {
        int annTowardCal;
        int calTowardAnn;
        AttackKind kind;
        int gain;
    };
    // Cal counts as an enemy when either side's relation to the other is 0, which is war; the
    // second side need not agree. The gain then depends on the attack alone: 17 for a sneak
    // attack, 12 for a successful one and 6 for a blocked one. Peace (1) and alliance (2) on both
    // sides earn nothing.
    const Case cases[] = {
        {0, 0, kSneak, 17}, {0, 1, kSuccessful, 12},  {1, 0, kUnsuccessful, 6}, {1, 1, kSuccessful, 0},
        {2, 2, kSneak, 0},  {2, 0, kUnsuccessful, 6}, {2, 1, kSuccessful, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::string(kindName(c.kind)) + " at relations " + std::to_string(c.annTowardCal) + "/" +
                     std::to_string(c.calTowardAnn));
        newAI();
        ann->SetRelation(cal->GetPlayerId(), c.annTowardCal);
        cal->SetRelation(ann->GetPlayerId(), c.calTowardAnn);
        // Starting from 3 shows that the gain is added and does not replace the value: a sneak
        // attack on an enemy gives 3 + 17 = 20.
        setAttitude(bob, 3);
        feed(kUpdateInfluenceOutcome, outcome(bob->GetPlayerId(), cal->GetPlayerId(), c.kind));
        EXPECT_EQ(attitude(bob), 3 + c.gain);
        // Attacks on others are not entered among the company's own attack times, so they cannot
        // lead to a complaint.
        EXPECT_EQ(ai->m_tAttackTimes[0], 0);
    }

    // What the company did itself earns it nothing from itself.
    newAI();
    // War with Cal is set so that the attack would earn 12 from any other attacker; only the
    // attacker being the company itself holds it back.
    ann->SetRelation(cal->GetPlayerId(), 0);
    feed(kUpdateInfluenceOutcome, outcome(ann->GetPlayerId(), cal->GetPlayerId(), kSuccessful));
    for (const CPlayer* p : {ann, bob, cal})
        EXPECT_EQ(attitude(p), 0);
    EXPECT_TRUE(TakeRequests().empty());
}

TEST_F(ReactionsGame, AnOutcomeRecordTooShortForItsHeadOrItsPairingsChangesNothing)
{
    const std::vector<uint8_t> whole = outcome(bob->GetPlayerId(), ann->GetPlayerId(), kSuccessful);
    const int head = kInfluenceRecordHead;
    struct Case
    {
        const char* name;
        size_t size;
        const char* line;
    };
    // The sizes sit just under each limit. The head is checked first; once it is whole, the two
    // pairings it reports must fit as well, to the last byte.
    const Case cases[] = {
        {"no payload", 0, "shorter than its head"},
        {"a head less one byte", (size_t)head - 1, "shorter than its head"},
        {"one of two pairings", (size_t)head + kInfluencePairingSize, "reports 2 pairings"},
        {"two pairings less one byte", (size_t)head + 2 * kInfluencePairingSize - 1, "reports 2 pairings"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        newAI();
        log->clear();
        setAttitude(bob, 30);
        // Two recent attacks are already noted, so if a short record were counted it would be the
        // third within the window and would show as a shifted list and a complaint.
        ai->m_tAttackTimes[0] = kNow - 10;
        ai->m_tAttackTimes[1] = kNow - 20;
        feed(kUpdateInfluenceOutcome, std::vector<uint8_t>(whole.begin(), whole.begin() + (long)c.size));
        EXPECT_EQ(attitude(bob), 30);
        EXPECT_EQ(ai->m_tAttackTimes[0], kNow - 10);
        EXPECT_EQ(ai->m_tAttackTimes[1], kNow - 20);
        EXPECT_EQ(log->count(c.line), 1);
        // The attitude value alone could not show an adjustment by zero, so the log is checked for
        // one too.
        EXPECT_FALSE(log->contains("adjusted"));
        EXPECT_TRUE(TakeRequests().empty());
    }
}

// ---- chat on the news ----

TEST_F(ReactionsGame, TheNewsOfTechnologyTheEconomyAndBankruptcyIsAnsweredWithItsLine)
{
    struct Case
    {
        const char* name;
        int id;
        std::vector<uint8_t> payload;
        int economy;  // the state the economy is in, -1 to leave it
        int32_t time; // the game time, 0 for now
        bool fatal;
        std::vector<std::string> lines;
    };
    const std::vector<uint8_t> none;
    // Types are accepted from 0 up to the number known: signals 0 to 2 are named, while 3 and -1
    // are passed over in silence. Bankruptcy is spoken of only with more than 1440 ticks left, so
    // kEnd - 1441 brings a line and kEnd - 1440 none. A fatal bankruptcy silences the entry but
    // not the exit.
    const std::vector<Case> cases = {
        {"a locomotive", UPDATE_NEW_LOCO, longAt(0, 0, 4), -1, 0, false, {"Ann buys the Planet."}},
        {"an unknown locomotive", UPDATE_NEW_LOCO, longAt(0, 1, 4), -1, 0, false, {}},
        {"a locomotive without its type", UPDATE_NEW_LOCO, none, -1, 0, false, {}},
        {"the first signals", UPDATE_NEW_SIGNAL, longAt(0, 0, 4), -1, 0, false, {"Ann installs Timetable."}},
        {"the last signals", UPDATE_NEW_SIGNAL, longAt(0, 2, 4), -1, 0, false, {"Ann installs CTC."}},
        {"signals beyond the types", UPDATE_NEW_SIGNAL, longAt(0, 3, 4), -1, 0, false, {}},
        {"signals below the types", UPDATE_NEW_SIGNAL, longAt(0, -1, 4), -1, 0, false, {}},
        {"low tunnels", UPDATE_NEW_TUNNEL, longAt(0, 0, 4), -1, 0, false, {"Ann digs low tunnels."}},
        {"medium tunnels", UPDATE_NEW_TUNNEL, longAt(0, 1, 4), -1, 0, false, {"Ann digs medium tunnels."}},
        {"high tunnels", UPDATE_NEW_TUNNEL, longAt(0, 2, 4), -1, 0, false, {"Ann digs high tunnels."}},
        {"tunnels beyond the bound", UPDATE_NEW_TUNNEL, longAt(0, 3, 4), -1, 0, false, {}},
        {"electrification", UPDATE_NEW_ELECTRIC, none, -1, 0, false, {"Ann wires up."}},
        {"a depression",
         UPDATE_ECONOMIC_CHANGE,
         none,
         ECONOMY_DEPRESSION,
         0,
         false,
         {"Ann despairs of the depression."}},
        {"a recession",
         UPDATE_ECONOMIC_CHANGE,
         none,
         ECONOMY_RECESSION,
         0,
         false,
         {"Ann fears the recession."}},
        {"a weak economy", UPDATE_ECONOMIC_CHANGE, none, ECONOMY_WEAK, 0, false, {}},
        {"a steady economy", UPDATE_ECONOMIC_CHANGE, none, ECONOMY_STEADY, 0, false, {}},
        {"a strong economy",
         UPDATE_ECONOMIC_CHANGE,
         none,
         ECONOMY_STRONG,
         0,
         false,
         {"Ann likes a strong economy."}},
        {"a boom", UPDATE_ECONOMIC_CHANGE, none, ECONOMY_BOOM, 0, false, {"Ann enjoys the boom."}},
        {"bankruptcy", kUpdateEnterBankruptcy, none, -1, 0, false, {"Ann goes bankrupt."}},
        {"fatal bankruptcy", kUpdateEnterBankruptcy, none, -1, 0, true, {}},
        {"bankruptcy a year and a tick before the end",
         kUpdateEnterBankruptcy,
         none,
         -1,
         kEnd - 1441,
         false,
         {"Ann goes bankrupt."}},
        {"bankruptcy a year before the end", kUpdateEnterBankruptcy, none, -1, kEnd - 1440, false, {}},
        {"leaving bankruptcy", kUpdateLeaveBankruptcy, none, -1, 0, false, {"Ann is solvent again."}},
        {"leaving fatal bankruptcy", kUpdateLeaveBankruptcy, none, -1, 0, true, {"Ann is solvent again."}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        newAI();
        ai->m_bBankruptcyFatal = c.fatal;
        gAIGameTime.Get() = c.time ? c.time : kNow;
        if (c.economy >= 0)
        {
            // The economic update carries no payload; the AI looks up the state itself, so it must
            // be in place before the update is fed.
            EconomyScenarioStart start;
            start.state = c.economy;
            GetEconomy().Reset(&start);
        }
        // The bankruptcy updates are addressed to the company itself, the rest to every company.
        const bool own = c.id == kUpdateEnterBankruptcy || c.id == kUpdateLeaveBankruptcy;
        feed(c.id, c.payload, own ? ann->GetPlayerId() : kPlayerNone);
        EXPECT_EQ(said(), c.lines);
    }
}

TEST_F(ReactionsGame, ATunnelLevelWithoutANameIsUnknownWithinTheBoundOfTheSignalTypes)
{
    // One line of the engine's options is replaced by three, raising the signal types from three
    // to five. The tunnel level is checked against that count, so levels 3 and 4 now pass although
    // only 0 to 2 have names. They are spoken of as "unknown", while 5 is out of bounds and brings
    // nothing.
    readEngineOptionsKeepingTerrain(ReplaceIniLine(EngineIniText(), "CTC=",
                                                   "CTC=1920 2100 20000 600 120\n"
                                                   "Cab=1950 2100 30000 700 130\n"
                                                   "Radio=1960 2100 40000 800 140"),
                                    "five_signals.ini");
    ASSERT_EQ(GetGame().GetEngineOptions().GetSignalTypeCount(), 5);
    for (const auto& [level, lines] :
         std::vector<std::pair<int, std::vector<std::string>>>{{2, {"Ann digs high tunnels."}},
                                                               {3, {"Ann digs unknown tunnels."}},
                                                               {4, {"Ann digs unknown tunnels."}},
                                                               {5, {}}})
    {
        SCOPED_TRACE(level);
        newAI();
        feed(UPDATE_NEW_TUNNEL, longAt(0, level, 4));
        EXPECT_EQ(said(), lines);
    }
}

TEST_F(ReactionsGame, AnAllianceOfferedToTheCompanyIsWelcomedByName)
{
    // The record holds the two player ids as 16-bit numbers at 0 and 2, and the new relation as a
    // 32-bit number at 4. At size 6 the relation is left out, since writing it would run past the
    // end of the buffer.
    const auto relation = [](const CPlayer* from, const CPlayer* to, int32_t state, int size = 8)
    {
        std::vector<uint8_t> out((size_t)size, 0);
        PutLE16(out.data(), (uint16_t)from->GetPlayerId());
        PutLE16(out.data() + 2, (uint16_t)to->GetPlayerId());
        if (size >= 8) PutLE32(out.data() + 4, (uint32_t)state);
        return out;
    };
    struct Case
    {
        const char* name;
        std::vector<uint8_t> payload;
        std::vector<std::string> lines;
    };
    // Only a relation of 2 held by another company towards Ann is welcomed. The direction counts:
    // Ann's own move towards Bob, with the ids the other way round, gets no answer.
    const std::vector<Case> cases = {
        {"Bob allies with Ann", relation(bob, ann, 2), {"Ann welcomes Bob as an ally."}},
        {"Cal allies with Ann", relation(cal, ann, 2), {"Ann welcomes Cal as an ally."}},
        {"Bob makes peace with Ann", relation(bob, ann, 1), {}},
        {"Bob declares war on Ann", relation(bob, ann, 0), {}},
        {"Bob allies with Cal", relation(bob, cal, 2), {}},
        {"Ann allies with Bob", relation(ann, bob, 2), {}},
        {"a record without its relation", relation(bob, ann, 2, 6), {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        newAI();
        log->clear();
        feed(kUpdateDiplomacy, c.payload);
        EXPECT_EQ(said(), c.lines);
        // The warning must appear for the short record and for no other case, which shows that the
        // other silent cases were read and not rejected for their length.
        EXPECT_EQ(log->contains("has only 6 bytes"), c.payload.size() == 6);
    }
}

// ---- the city changes the projects hear of ----

TEST_F(ReactionsGame, BoughtTrackTellsEveryProjectOfItsFarCityWhereTheCompanyIsPresent)
{
    addCityProjects();
    // Ann's segment runs from AAA at end 0 to BBB at end 1. Bob's starts at BBB, where Ann is
    // present, but leads away to a far end she has not reached.
    CTrackSegment* own = lay(ann->GetPlayerId(), 2, 2, {cell(DIRECTION_EAST)});
    CTrackSegment* rivals = lay(bob->GetPlayerId(), 3, 2, {cell(DIRECTION_EAST)});
    ASSERT_TRUE(own && rivals);
    ASSERT_EQ(own->GetEndCity(1), cityId("BBB"));

    // The update goes straight to the AI and not through feed, as no chat is involved. The
    // segment's id is in the last four bytes of the 20-byte record.
    ai->ProcessUpdate(
        MakeUpdate(UPDATE_TRACK_ROW_PURCHASED, ann->GetPlayerId(), longAt(16, own->GetId(), 20)).get());
    // Only the city at end 1 is reported; AAA at end 0 is not, although Ann has track there too.
    const std::vector<std::pair<std::string, int>> both = {{"first", cityId("BBB")},
                                                           {"second", cityId("BBB")}};
    EXPECT_EQ(heard, both);

    // Where the company has no track the news is not its own; an unknown or short record is
    // nothing.
    heard.clear();
    for (const std::vector<uint8_t>& payload :
         {longAt(16, rivals->GetId(), 20), longAt(16, 999, 20), longAt(12, own->GetId(), 16)})
        ai->ProcessUpdate(MakeUpdate(UPDATE_TRACK_ROW_PURCHASED, ann->GetPlayerId(), payload).get());
    EXPECT_TRUE(heard.empty());
    // The 16-byte record stops just where the segment's id would begin. It alone is logged; the
    // rival's segment and the unknown id 999 are long enough and pass without this warning.
    EXPECT_EQ(log->count("CAIPlayer::React: update 151 has only 16 bytes, ignored"), 1);
}

TEST_F(ReactionsGame, AGainedSegmentTellsEveryProjectOfTheCitiesTheCompanyHasJustReached)
{
    addCityProjects();
    CTrackSegment* gained = lay(ann->GetPlayerId(), 2, 2, {cell(DIRECTION_EAST)});
    ASSERT_NE(gained, nullptr);
    const int aaa = cityId("AAA"), bbb = cityId("BBB");
    // Sends one change of owner and returns what the projects heard of it alone, as the log is
    // cleared first. The segment is at 0 in 32 bits, the new owner at 4 and the old one at 6 in 16
    // bits each. A size under 8 or 6 leaves out the owners that do not fit; size must be at least
    // 4 for the segment.
    const auto changed = [&](int32_t segment, const CPlayer* newOwner, const CPlayer* oldOwner, int size = 8)
    {
        std::vector<uint8_t> payload((size_t)size, 0);
        PutLE32(payload.data(), (uint32_t)segment);
        if (size >= 6) PutLE16(payload.data() + 4, (uint16_t)newOwner->GetPlayerId());
        if (size >= 8) PutLE16(payload.data() + 6, (uint16_t)oldOwner->GetPlayerId());
        heard.clear();
        ai->ProcessUpdate(MakeUpdate(kUpdateOwnerChanged, kPlayerNone, payload).get());
        return heard;
    };
    using Heard = std::vector<std::pair<std::string, int>>;

    // Its only track: both ends are new, end 0 before end 1 for each project.
    EXPECT_EQ(changed(gained->GetId(), ann, bob),
              (Heard{{"first", aaa}, {"first", bbb}, {"second", aaa}, {"second", bbb}}));
    // Somebody else's gain, an unknown segment, a record without the new owner: nothing.
    EXPECT_TRUE(changed(gained->GetId(), bob, ann).empty());
    EXPECT_TRUE(changed(999, ann, bob).empty());
    EXPECT_TRUE(changed(gained->GetId(), ann, bob, 5).empty());
    EXPECT_EQ(log->count("CAIPlayer::React: update 610 has only 5 bytes, ignored"), 1);

    // With more track at BBB only AAA is news.
    ASSERT_NE(lay(ann->GetPlayerId(), 3, 2, {cell(DIRECTION_EAST)}), nullptr);
    // The segment is already Ann's when the update arrives, so a city is new if she has no other
    // track there. Her second segment touches BBB, which is therefore no longer news, while AAA
    // still has only the gained one.
    EXPECT_EQ(changed(gained->GetId(), ann, bob), (Heard{{"first", aaa}, {"second", aaa}}));
}

} // namespace
