// The rival pressure project of a computer company on the small shortline map, with the real AI
// player and the real request queue: the urgency and the value from the point totals, the chats
// when the two companies swap places, war and peace with the rival, and the influence moves.
#include "ai/PJRivalPressure.h"

#include "ai/AIChat.h"
#include "ai/AIMoveInfluence.h"
#include "ai/AIPlayer.h"
#include "ai/Personality.h"
#include "ai/WorldState.h"
#include "companies/CardDeck.h"
#include "engine/GameOptions.h"
#include "lib/ByteOrder.h"
#include "lib/MessageIds.h"
#include "tests/companies/ShortlineFixture.h"
#include "tests/support/AIRequests.h"
#include "tests/support/HandClock.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace
{

// Tick 5760 + 360 = 6120. It is late enough that the twelve months some cases subtract, 1440
// ticks, still leave a positive time of 4680.
constexpr int32_t kNow = 4 * 1440 + 3 * 120;
// Twelve of these make 1440 ticks, the unit kNow is built from, so a case one tick short of twelve
// months has 1439 ticks, or eleven whole months.
constexpr int32_t kMonth = 120;

// One decoded diplomacy request. In these tests state 0 is war, 1 is peace and 2 is alliance.
struct Stance
{
    int player;
    int target;
    int32_t state;
};

// Reads two 16-bit ids at offsets 0 and 2 and a 32-bit state at offset 4, all little endian. It
// does not check the length, so the caller has to make sure that there are 8 bytes.
Stance stanceOf(const PostedRequest& r)
{
    return {(int16_t)GetLE16(r.payload.data()), (int16_t)GetLE16(r.payload.data() + 2),
            (int32_t)GetLE32(r.payload.data() + 4)};
}

// Bob (1, computer) presses Ann (0, human, headquarters in AAA). Bob has a finished segment between
// AAA and BBB, so the two share one of Bob's two cities (a share of 50).
class RivalGame : public shortline_test::ShortlineGame
{
protected:
    // The order matters: the base fixture makes the companies, Bob's segment and the clock come
    // next, and the computer player must exist before pressing() links a project to it. Requests
    // and log lines are dropped last, so that a test sees just what it caused itself.
    void SetUp() override
    {
        ShortlineGame::SetUp();
        TrackCostTotals totals;
        totals.totalToPay = 5000000;
        CTrackSegment* own = segments().CreateSegment(bob->GetPlayerId(), 1, 1, 4, 1, totals, 3, kEast,
                                                      "test", kSegmentPrebuilt, 0);
        ASSERT_NE(own, nullptr);
        // Checks the ground the war cases stand on: Bob is present in cities 0 and 1, Ann in city
        // 0 alone. One of two cities gives the share of 50.
        for (int city = 0; city < 2; ++city)
        {
            ASSERT_TRUE(GetGame().GetCity(city)->HasPlayerPresence(bob->GetPlayerId(), true, -1)) << city;
            ASSERT_EQ(GetGame().GetCity(city)->HasPlayerPresence(ann->GetPlayerId(), true, -1), city == 0);
        }
        setNow(kNow);
        // Kept by value, because tests change the influence frequency and the difficulty in the
        // global game; TearDown writes the whole set back.
        m_savedOptions = GetGame().GetGameOptions();
        ai = std::make_unique<CAIPlayer>(bob->GetPlayerId());
        ai->m_pPersonality = new CPersonality();
        ai->m_pPersonality->m_sShortName = "Baron";
        ai->m_bActive = 1;
        project = pressing(ann);
        log->setCategoryCount(LOGCAT_COUNT);
        log->defineCategory(LOGCAT_AIDiplomacy, "AIDiplomacy", LOG_INFO);
        log->defineCategory(LOGCAT_AIInfluence, "AIInfluence", LOG_INFO);
        gLastAIChatTime.Get() = 0;
        TakeRequests();
        log->clear();
    }
    // The computer player goes first, while the game it belongs to still stands. The card deck,
    // default chat, options and AI clocks are global and would otherwise carry over into the next
    // test, so they are put back before the base fixture is taken down.
    void TearDown() override
    {
        ai.reset();
        GetGame().GetCardDeck()->Empty();
        GetWorldState().m_pDefaultChat.reset();
        GetGame().GetGameOptions() = m_savedOptions;
        gAIGameTime.Get() = 0;
        gLastAIChatTime.Get() = 0;
        TakeRequests();
        ShortlineGame::TearDown();
    }
    // Sets the game's clock and the AI's clock together. The tests compare project times from both
    // against the same tick, so moving one alone would skew the intervals.
    static void setNow(int32_t tick)
    {
        GetGame().m_iGameTime = (uint32_t)tick;
        gAIGameTime.Get() = tick;
    }
    // A project of the factory against the rival, held by Bob's AI.
    PJRivalPressure* pressing(CPlayer* rival)
    {
        CAIProjectTarget target;
        target.rival = rival->GetPlayerId();
        auto* made = dynamic_cast<PJRivalPressure*>(CAIProject::Create(PJ_RIVAL_PRESSURE, target));
        if (!made) return nullptr;
        // The factory is given just the kind and the rival, so the owning computer player is
        // linked here and the project entered in its list.
        made->m_pAI = ai.get();
        ai->m_Projects.add(made);
        return made;
    }
    // A doit that weighs the stance and skips the periodic work.
    void weigh()
    {
        // With the last check at the current tick the 480-tick interval has not run out, while a
        // last stance check at 0 lies 6120 ticks back, well over the 120 needed. The stance is
        // weighed with the value the test has set, before doit works out a new one.
        project->m_tLastCheck = GetGame().m_iGameTime;
        project->m_tLastStanceCheck = 0;
        project->doit();
    }
    // Bob wants war with Ann on every count: income, presence, attitude and a year of quiet.
    void readyForWar()
    {
        // Attitude and quiet time sit exactly on their limits: -40 is enough, and so are 12 * 120
        // = 1440 ticks since the last change. Both companies start at peace with each other. A
        // case calls this first and then spoils what it wants to test.
        bob->m_iNetCashFlow = 100000;
        bob->SetRelation(ann->GetPlayerId(), 1);
        ann->SetRelation(bob->GetPlayerId(), 1);
        ai->m_cAttitude[ann->GetPlayerId()] = -40;
        project->m_iValue = 10;
        project->m_tLastStanceChange = kNow - 12 * kMonth;
    }
    // Takes the diplomacy requests out of the queue, so each call reports what was posted since
    // the one before. Nothing carries the requests out: Bob's relation stays as the test set it.
    std::vector<Stance> stances()
    {
        std::vector<Stance> out;
        for (const PostedRequest& r : TakeRequests(kRequestSetDiplomacy))
        {
            EXPECT_EQ(r.payload.size(), 8u);
            // EXPECT_EQ does not stop the test, so this guard keeps stanceOf from reading past a
            // short payload.
            if (r.payload.size() >= 8) out.push_back(stanceOf(r));
        }
        return out;
    }
    // A finished segment of the company between AAA and BBB.
    void buildFor(CPlayer* owner)
    {
        TrackCostTotals totals;
        totals.totalToPay = 5000000;
        // The same route as Bob's own segment. Built for Ann, it puts her in both of his cities
        // and raises the share from 50 to 100. A failed ASSERT leaves this helper but not the test
        // that called it.
        ASSERT_NE(segments().CreateSegment(owner->GetPlayerId(), 1, 1, 4, 1, totals, 3, kEast, "test",
                                           kSegmentPrebuilt, 0),
                  nullptr);
    }
    // The influence actions of the card data, which the moves are checked against.
    static void readCards()
    {
        // The path starts at the source directory, so the test does not depend on where it is run
        // from. ReadFromIni returns 0 on success.
        const std::string cards = std::string(VELMARCH_SOURCE_DIR) + "/data/Scenario/cards.txt";
        ASSERT_EQ(GetGame().GetCardDeck()->ReadFromIni(cards.c_str()), 0);
    }
    // The influence moves the project holds: action and target.
    std::vector<std::pair<int, int>> influence()
    {
        // Moves of other kinds are passed over by the cast. Target kind 0 goes with a company id
        // as the target, which is what the tests compare.
        std::vector<std::pair<int, int>> out;
        for (int i = 0; i < project->GetMoveCount(); ++i)
        {
            auto* move = dynamic_cast<CAIMoveInfluence*>(project->GetMove(i));
            if (!move) continue;
            EXPECT_EQ(move->m_iTargetKind, 0);
            out.emplace_back((int)move->m_cAction, move->m_iTarget);
        }
        return out;
    }

    std::unique_ptr<CAIPlayer> ai;
    // The fixture does not delete this pointer; pressing() hands the project to the list of ai. A
    // test may point it at another project, and the helpers then work on that one.
    PJRivalPressure* project = nullptr;

private:
    CGameOptions m_savedOptions;
};

TEST_F(RivalGame, TheFactoryNamesTheProjectAfterItsRival)
{
    ASSERT_NE(project, nullptr);
    EXPECT_EQ(project->GetType(), 3);
    EXPECT_STREQ(project->getName(), "SP: Ann");
    EXPECT_EQ(project->m_sRival, ann->GetPlayerId());
    EXPECT_EQ(project->m_tCheckInterval, 480);
    // Created without a target, so there is no rival to name. This project is not entered in a
    // computer player's list, hence the owning pointer.
    std::unique_ptr<CAIProject> lost(CAIProject::Create(PJ_RIVAL_PRESSURE));
    ASSERT_NE(lost, nullptr);
    EXPECT_STREQ(lost->getName(), "SP: ERROR!");
    // Without its rival the project does nothing at all.
    lost->m_iUrgency = 7;
    lost->doit();
    // The odd value 7 is still there, which shows that doit left before it reached the urgency
    // update.
    EXPECT_EQ(lost->m_iUrgency, 7);
    EXPECT_FALSE(lost->m_bDone);
}

TEST_F(RivalGame, UrgencyIsHighestForARivalCloseInPoints)
{
    struct Case
    {
        int32_t own;
        int32_t rival;
        int32_t urgency;
    };
    // The expected figures equal 60 times the lower total over the higher, rounded up: 2 against 7
    // gives 17.1 and so 18, and 10 against 1000 gives 0.6 and so 1. Who leads makes no difference.
    // Two totals of zero count as level, 60, and a negative total gives 0.
    const Case cases[] = {
        {100, 100, 60}, {100, 200, 30}, {200, 100, 30}, {0, 0, 60},    {0, 300, 0},
        {2, 7, 18},     {7, 2, 18},     {-100, 100, 0}, {10, 1000, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.own << " against " << c.rival);
        bob->SetPoints(c.own);
        ann->SetPoints(c.rival);
        project->UpdateUrgency();
        EXPECT_EQ(project->m_iUrgency, c.urgency);
    }
}

TEST_F(RivalGame, ValueIsAShareOfWhatTheRivalHasAboveTheAverage)
{
    // Half of the surplus over the average becomes the value, which makes the table below easy to
    // follow.
    ai->m_pPersonality->m_iSubvertRewardPercent = 50;
    // The shortline company's points do not count toward the average.
    shortline->SetPoints(3000);
    struct Case
    {
        int32_t ann;
        int32_t bob;
        int32_t cal;
        int32_t value;
    };
    // For 300, 100 and 200 the average is 200, Ann is 100 above it and half of that is 50. For
    // 1000, 0 and 0 the average is about 333, and half of the remaining 667 gives 333. At or below
    // the average the value is 0. Counting the shortline's 3000 would lift the first average to
    // 900 and leave no value at all.
    const Case cases[] = {{300, 100, 200, 50}, {200, 100, 300, 0}, {200, 200, 200, 0}, {1000, 0, 0, 333}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.ann << " " << c.bob << " " << c.cal);
        ann->SetPoints(c.ann);
        bob->SetPoints(c.bob);
        cal->SetPoints(c.cal);
        // A value no case expects, so that a result of 0 must have been written by UpdateValue.
        project->m_iValue = -1;
        project->UpdateValue();
        EXPECT_EQ(project->m_iValue, c.value);
    }
}

TEST_F(RivalGame, ARivalOfNoValueIsOfferedPeaceAtOnce)
{
    // Bob is at war with Ann. With a value of 0 the peace request has to come even though the 120
    // ticks between stance checks have not passed.
    bob->SetRelation(ann->GetPlayerId(), 0);
    project->m_iValue = 0;
    project->m_tLastStanceCheck = kNow; // not a stance check
    project->m_tLastCheck = kNow;
    project->doit();
    const std::vector<Stance> posted = stances();
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].player, bob->GetPlayerId());
    EXPECT_EQ(posted[0].target, ann->GetPlayerId());
    EXPECT_EQ(posted[0].state, 1);
    EXPECT_TRUE(log->contains(std::string("Bob changes to ") + CPlayer::DiplomacyStateName(1) +
                              " with Ann because he doesn't care anymore."));
    EXPECT_EQ(project->m_tLastStanceChange, kNow);
    // The time is kept in the computer player as well as in the project; AfterLoad reads it back
    // from there.
    EXPECT_EQ(ai->GetPeaceOfferTime(ann->GetPlayerId()), kNow);

    // At peace or in alliance nothing changes.
    for (int32_t relation : {1, 2})
    {
        // Set by hand, since the posted peace request was taken and not carried out.
        bob->SetRelation(ann->GetPlayerId(), relation);
        project->m_iValue = 0;
        project->doit();
        EXPECT_TRUE(stances().empty());
    }
}

TEST_F(RivalGame, WarIsDeclaredOnlyWhenEveryConditionHolds)
{
    // A fifth company, for two other wars.
    CPlayer* dan = addPlayer("Dan");
    ASSERT_NE(dan, nullptr);
    // Puts Bob at war with Cal and Dan, in both directions. Two such wars hold him back from a
    // third, unless Ann already stands at war with him; answered sets her side to 0 while Bob's
    // side toward her stays at peace.
    auto otherWars = [&](bool answered)
    {
        for (CPlayer* other : {cal, dan})
        {
            bob->SetRelation(other->GetPlayerId(), 0);
            other->SetRelation(bob->GetPlayerId(), 0);
        }
        if (answered) ann->SetRelation(bob->GetPlayerId(), 0);
    };
    // The change runs after readyForWar, so it overrides what that has set.
    struct Case
    {
        const char* title;
        std::function<void()> change;
        bool war;
    };
    // Ann's presence in AAA comes from her headquarters, so taking it away lowers the share from
    // 50 to 0, and there is no longer a shared city to fight over. One other war is still
    // accepted.
    const Case cases[] = {
        {"every condition", [] {}, true},
        {"no income", [&] { bob->m_iNetCashFlow = 0; }, false},
        {"out of the game", [&] { bob->m_bOutOfGame = true; }, false},
        {"two other wars", [&] { otherWars(false); }, false},
        {"two other wars and the rival at war with the company", [&] { otherWars(true); }, true},
        {"one other war",
         [&] { bob->SetRelation(cal->GetPlayerId(), 0), cal->SetRelation(bob->GetPlayerId(), 0); }, true},
        {"no shared city", [&] { GetGame().GetCity(0)->SetHQ(ann->GetPlayerId(), false); }, false},
        {"the rival in every city of the company", [&] { buildFor(ann); }, false},
        {"in bankruptcy", [&] { bob->m_bInBankruptcy = true; }, false},
        {"an attitude of -39", [&] { ai->m_cAttitude[ann->GetPlayerId()] = -39; }, false},
        {"eleven months since the last change",
         [&] { project->m_tLastStanceChange = kNow - 12 * kMonth + 1; }, false},
        {"no value", [&] { project->m_iValue = 0; }, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.title);
        readyForWar();
        c.change();
        // Cleared for each case, or the log line of an earlier declaration would satisfy the check
        // below.
        log->clear();
        weigh();
        const std::vector<Stance> posted = stances();
        if (c.war)
        {
            // Exactly one request: Bob posts his own change of stance and nothing on Ann's behalf.
            ASSERT_EQ(posted.size(), 1u);
            EXPECT_EQ(posted[0].player, bob->GetPlayerId());
            EXPECT_EQ(posted[0].target, ann->GetPlayerId());
            EXPECT_EQ(posted[0].state, 0);
            EXPECT_TRUE(
                log->contains(std::string("Bob changes to ") + CPlayer::DiplomacyStateName(0) + " with Ann"));
            EXPECT_EQ(project->m_tLastStanceChange, kNow);
            EXPECT_EQ(ai->GetPeaceOfferTime(ann->GetPlayerId()), kNow);
        }
        else
        {
            EXPECT_TRUE(posted.empty()) << posted.size();
        }
        // Put the fixture back.
        bob->m_bOutOfGame = bob->m_bInBankruptcy = false;
        // readyForWar resets relations with Ann alone, so without this loop the wars with Cal and
        // Dan would count in the cases that follow.
        for (CPlayer* other : {ann, cal, dan})
        {
            bob->SetRelation(other->GetPlayerId(), 1);
            other->SetRelation(bob->GetPlayerId(), 1);
        }
        GetGame().GetCity(0)->SetHQ(ann->GetPlayerId(), true);
    }
}

TEST_F(RivalGame, TheStanceIsWeighedEvery120Ticks)
{
    readyForWar();
    project->m_tLastCheck = kNow;
    // 119 ticks have passed at kNow, one too few. One tick later it is 120 and the war is
    // declared.
    project->m_tLastStanceCheck = kNow - 119;
    project->doit();
    EXPECT_TRUE(stances().empty());
    setNow(kNow + 1);
    project->m_iValue = 10; // the doit's own valuation found Ann worth nothing
    project->doit();
    ASSERT_EQ(stances().size(), 1u);
    // The time of the weighing itself is stored, so the next 120 ticks run from here.
    EXPECT_EQ(project->m_tLastStanceCheck, kNow + 1);
}

TEST_F(RivalGame, AWarEndsWhenItNoLongerPays)
{
    // Bob keeps a war of three months against Ann, who fights back.
    auto atWar = [&]
    {
        bob->m_iNetCashFlow = 100000;
        bob->SetCash(shortline_test::kCash);
        bob->SetRelation(ann->GetPlayerId(), 0);
        ann->SetRelation(bob->GetPlayerId(), 0);
        ai->m_cAttitude[ann->GetPlayerId()] = 0;
        project->m_iValue = 10;
        project->m_tLastStanceChange = kNow - 3 * kMonth;
    };
    struct Case
    {
        const char* title;
        std::function<void()> change;
        bool peace;
    };
    // The age limits are met exactly or missed by one tick: 1440 ticks end any war here, and 720
    // are enough without income, while 1439 and 719 are not. A loss of 1 is easily carried by the
    // cash; a huge loss with no cash is not. If Ann is at peace with Bob, an attitude of -20 lets
    // the war end and -21 keeps it going.
    const Case cases[] = {
        {"a short war fought back", [] {}, false},
        {"in bankruptcy", [&] { bob->m_bInBankruptcy = true; }, true},
        {"twelve months", [&] { project->m_tLastStanceChange = kNow - 12 * kMonth; }, true},
        {"eleven months", [&] { project->m_tLastStanceChange = kNow - 12 * kMonth + 1; }, false},
        {"six months without income",
         [&] { bob->m_iNetCashFlow = 0, project->m_tLastStanceChange = kNow - 6 * kMonth; }, true},
        {"five months without income",
         [&] { bob->m_iNetCashFlow = 0, project->m_tLastStanceChange = kNow - 6 * kMonth + 1; }, false},
        {"a loss the cash cannot carry three months",
         [&] { bob->SetCash(0), bob->m_iNetCashFlow = -1000000000000LL; }, true},
        {"a small loss", [&] { bob->m_iNetCashFlow = -1; }, false},
        {"the rival at peace, attitude -20", [&] { ann->SetRelation(bob->GetPlayerId(), 1); }, true},
        {"the rival at peace, attitude -21",
         [&] { ann->SetRelation(bob->GetPlayerId(), 1), ai->m_cAttitude[ann->GetPlayerId()] = -21; }, false},
        {"the rival in every city of the company", [&] { buildFor(ann); }, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.title);
        atWar();
        // The title drives the setup here: atWar leaves the attitude at 0, and the case with "-20"
        // in its title gets the limit value from this line. Renaming that case would quietly move
        // it off the limit.
        if (std::string(c.title).find("-20") != std::string::npos) ai->m_cAttitude[ann->GetPlayerId()] = -20;
        c.change();
        log->clear();
        weigh();
        const std::vector<Stance> posted = stances();
        if (c.peace)
        {
            ASSERT_EQ(posted.size(), 1u);
            EXPECT_EQ(posted[0].player, bob->GetPlayerId());
            EXPECT_EQ(posted[0].target, ann->GetPlayerId());
            EXPECT_EQ(posted[0].state, 1);
            EXPECT_TRUE(
                log->contains(std::string("Bob changes to ") + CPlayer::DiplomacyStateName(1) + " with Ann"));
            EXPECT_EQ(ai->GetPeaceOfferTime(ann->GetPlayerId()), kNow);
        }
        else
        {
            EXPECT_TRUE(posted.empty()) << posted.size();
        }
        // atWar does not touch this flag. Left set, it would end the war in the cases after it for
        // the wrong reason.
        bob->m_bInBankruptcy = false;
    }
}

TEST_F(RivalGame, AfterLoadTakesTheStanceTimeFromThePlayer)
{
    // The project's own stance time is replaced by the one the computer player holds for this
    // rival, so a loaded game goes on counting months from the last offer.
    ai->SetPeaceOfferTime(ann->GetPlayerId(), 1234);
    project->AfterLoad();
    EXPECT_EQ(project->m_tLastStanceChange, 1234);
}

TEST_F(RivalGame, StrikesAndPanicsOnlyHitARivalInBankruptcyProtection)
{
    readCards();
    CPersonality& person = *ai->m_pPersonality;
    // Rules out action 64, so that the moves found here are strikes, 65, or panics, 66.
    person.m_iInvestigation = 0;
    // At 0 a rival run by a person is spared, as the next test shows, and Ann is one.
    GetGame().GetGameOptions().InfluenceFrequency = 2;
    struct Case
    {
        const char* title;
        bool bankrupt;
        int64_t rivalIncome;
        int strike;
        int panic;
        int64_t committed;
        int action; // 0 for none
    };
    const Case cases[] = {
        {"not in bankruptcy", false, 100000, 100, 100, 0, 0},
        {"a strike on a rival with income", true, 100000, 100, 100, 0, 65},
        {"a panic on a rival without income", true, 0, 100, 100, 0, 66},
        {"no chance of either", true, 100000, 0, 0, 0, 0},
        {"a panic for a rival short of its commitments", true, 0, 0, 0, 2 * shortline_test::kCash, 66},
    };
    // The last case has a panic chance of 0, so its panic comes from this bonus, which applies
    // because Ann's commitments are twice kCash. With no chance of either and nothing committed,
    // the bonus does not come into play.
    person.m_iFinancialPanicCommitBonus = 100;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.title);
        // The same project serves all cases, so moves from the case before must go before the new
        // ones are read.
        project->RemoveAllMoves();
        ann->m_bInBankruptcy = c.bankrupt;
        ann->m_iNetCashFlow = c.rivalIncome;
        ann->m_iCommitted = c.committed;
        person.m_iStrike = c.strike;
        person.m_iFinancialPanic = c.panic;
        // Called directly, so the 480-tick interval plays no part. With both chances at 100 Ann's
        // income decides: a strike if she has some, a panic if she has none.
        project->PeriodicWork();
        if (c.action == 0)
            EXPECT_TRUE(influence().empty());
        else
            EXPECT_EQ(influence(), (std::vector<std::pair<int, int>>{{c.action, ann->GetPlayerId()}}));
    }
    ann->m_bInBankruptcy = false;
    ann->m_iCommitted = 0;
}

TEST_F(RivalGame, AnInvestigationHitsARivalAheadInPoints)
{
    readCards();
    CPersonality& person = *ai->m_pPersonality;
    person.m_iInvestigation = 100;
    struct Case
    {
        const char* title;
        CPlayer* rival;
        int32_t rivalPoints;
        int frequency;
        bool investigates;
    };
    // Bob stands at 100 points, so 200 is ahead and 50 behind. A frequency of 0 holds the move
    // back against Ann, who is a person, but not against Cal, who is run by the computer.
    const Case cases[] = {
        {"a rival ahead", ann, 200, 2, true},
        {"a rival behind", ann, 50, 2, false},
        {"a rival run by a person, influence never", ann, 200, 0, false},
        {"a computer rival, influence never", cal, 200, 0, true},
    };
    bob->SetPoints(100);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.title);
        // A new project for each case starts with no moves, so nothing has to be removed between
        // cases.
        project = pressing(c.rival);
        ASSERT_NE(project, nullptr);
        c.rival->SetPoints(c.rivalPoints);
        GetGame().GetGameOptions().InfluenceFrequency = c.frequency;
        log->clear();
        project->PeriodicWork();
        if (c.investigates)
        {
            EXPECT_EQ(influence(), (std::vector<std::pair<int, int>>{{64, c.rival->GetPlayerId()}}));
            EXPECT_TRUE(log->contains("Bob Adding Investigation move against " + c.rival->GetName()));
        }
        else
        {
            EXPECT_TRUE(influence().empty());
        }
    }
}

TEST_F(RivalGame, OvertakesInPrestigeAreCommentedOn)
{
    HandClock clock(100000);
    std::string lines;
    for (int e : {AICHAT_PrestigeExceedsPlayer, AICHAT_PrestigeDropsBelowPlayer})
        lines += std::string(ChatEventName(e)) + "=line " + std::to_string(e) + " PLAYER\n";
    const std::string path = dir.file("ai_chat.ini");
    WriteWholeFile(path, "[Default_Chat]\n" + lines);
    GetWorldState().m_pDefaultChat = std::make_unique<CAIChatStringSet>();
    GetWorldState().m_pDefaultChat->Read("Default_Chat", path.c_str());
    struct Case
    {
        const char* title;
        int32_t ownBefore;
        int32_t rivalBefore;
        int32_t own;
        int32_t rival;
        int difficulty;
        const char* line; // null for none
    };
    // An overtake needs a change of order between the old and the new totals: 200 to 100 before
    // and 100 to 150 after means Bob has dropped below. Passing Ann is spoken of at difficulty 2
    // but not at 1, while dropping below is spoken of even at 0. Drawing level at 150 each is no
    // overtake.
    const Case cases[] = {
        {"drops below", 200, 100, 100, 150, 0, "line 14 Ann"},
        {"passes at Normal", 100, 200, 300, 200, 2, "line 13 Ann"},
        {"passes at Easy", 100, 200, 300, 200, 1, nullptr},
        {"stays ahead", 200, 100, 300, 100, 2, nullptr},
        {"draws level", 200, 100, 150, 150, 2, nullptr},
    };
    project->m_iValue = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.title);
        clock.seconds += 100;
        GetGame().GetGameOptions().Difficulty = c.difficulty;
        // Stands for the totals seen at the last doit, which the new ones are compared with.
        project->m_iOwnPoints = c.ownBefore;
        project->m_iRivalPoints = c.rivalBefore;
        bob->SetPoints(c.own);
        ann->SetPoints(c.rival);
        // A fixed seed makes the random part of the chat come out the same in each run.
        SeedAIRandomForChat(20);
        project->m_tLastCheck = kNow;
        project->doit();
        // The new totals are stored whether or not a line was spoken; otherwise the same overtake
        // would be found again at the next doit.
        EXPECT_EQ(project->m_iOwnPoints, c.own);
        EXPECT_EQ(project->m_iRivalPoints, c.rival);
        const std::vector<PostedRequest> posted = TakeRequests(COMMAND_AI_CHAT);
        if (c.line)
        {
            ASSERT_EQ(posted.size(), 1u);
            EXPECT_EQ(posted[0].player, bob->GetPlayerId());
            EXPECT_STREQ((const char*)posted[0].payload.data(), c.line);
        }
        else
        {
            EXPECT_TRUE(posted.empty());
        }
    }
}

TEST_F(RivalGame, TheProjectEndsWithTheRivalOrAtTheGoal)
{
    struct Case
    {
        const char* title;
        std::function<void()> change;
    };
    const Case cases[] = {
        {"the rival out of the game", [&] { ann->m_bOutOfGame = true; }},
        {"the rival at the goal", [&] { ann->SetReachedGoal(); }},
        {"the company at the goal", [&] { bob->SetReachedGoal(); }},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.title);
        // doit sets this flag when the project ends, so it is cleared for the next case along with
        // the conditions that caused it.
        project->m_bDone = false;
        ann->m_bOutOfGame = ann->m_bReachedGoal = bob->m_bReachedGoal = false;
        project->m_tLastCheck = kNow;
        project->doit();
        // The first doit shows that the project goes on as things stand, so the end seen after the
        // second comes from the change alone.
        EXPECT_FALSE(project->m_bDone);
        c.change();
        project->doit();
        EXPECT_TRUE(project->m_bDone);
    }
    ann->m_bOutOfGame = ann->m_bReachedGoal = bob->m_bReachedGoal = false;
}

} // namespace
