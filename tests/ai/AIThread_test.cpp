// The AI thread's pass, run on the test's thread over a real game object of three companies (Ann
// and Bob computer-run at ids 0 and 2, Hal human at 1), the real AI queue and the real request
// queue: the AIs made when the view becomes initialised and which updates reach which of them; a
// failed Init tried again as a takeover; the end of a game; the save step; the paused clock; and
// the AI state stream kept from one game and read at the start of the next.
#include "ai/AIThread.h"

#include "ai/AIPlayer.h"
#include "ai/WorldState.h"
#include "app/shell/VaspApp.h"
#include "companies/Auction.h"
#include "companies/Player.h"
#include "engine/ActionQueue.h"
#include "engine/Event.h"
#include "engine/Game.h"
#include "lib/MessageIds.h"
#include "lib/Packet.h"
#include "lib/PacketQueue.h"
#include "lib/VersionedArchive.h"
#include "tests/support/AIRequests.h"
#include "tests/support/TestAIProject.h"
#include "tests/world/TrackFixture.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

using namespace track_test;

namespace
{

// Keeps the order in which the requests were posted, so an expected {0, 2} also checks that Ann's
// AI answered before Bob's.
std::vector<int> playersOf(const std::vector<PostedRequest>& requests)
{
    std::vector<int> out;
    for (const PostedRequest& r : requests)
        out.push_back(r.player);
    return out;
}

// Queues one update for the next AIThreadPass. An empty payload goes in as a null pointer with
// size 0. The assertion returns from this helper alone: after a failed post the test is marked
// failed, but its body carries on.
void post(int id, int player = kPlayerNone, const std::vector<uint8_t>& payload = {})
{
    ASSERT_TRUE(GetApp().GetAIQueue().PostNew(payload.empty() ? nullptr : payload.data(), (int)payload.size(),
                                              id, player, 0));
}

// Reads the table entry directly, while GetPlayerAI can create an AI for a company as it looks it
// up. Tests that check whether an AI exists must use this, with an id below kPlayerSlotCount.
CAIPlayer* slot(int id)
{
    return gAIPlayers.Get().m_apPlayers[id];
}

// An AI whose Init fails for player 0 as often as asked, and which records every Init.
struct InitCall
{
    int player;
    bool newGame;
    bool takeover;
    // Compares every member, so a test can match the whole list of calls, order included, in one
    // expectation.
    bool operator==(const InitCall&) const = default;
};
// Kept at file level because the AI thread creates the AIs through a plain maker function, which
// leaves a test no way to pass state to an instance. SetUp clears both variables.
std::vector<InitCall> s_initCalls;
int s_initFailures = 0;

class FlakyAI : public CAIPlayer
{
public:
    explicit FlakyAI(int16_t player) : CAIPlayer(player) {}
    int Init(bool newGame, bool takeover) override
    {
        // Recorded before the failure check, so failed attempts appear in the list as well.
        s_initCalls.push_back({m_iPlayer, newGame, takeover});
        if (m_iPlayer == 0 && s_initFailures > 0)
        {
            // Counts down for player 0 alone: with 3 set, Ann's first three Inits return 7 and the
            // fourth reaches CAIPlayer::Init, while Bob's Inits are unaffected.
            --s_initFailures;
            // Any non-zero code would do as a failure, but the log line expected in the retry test
            // quotes this 7.
            return 7;
        }
        return CAIPlayer::Init(newGame, takeover);
    }
};

// Has the signature m_pMaker expects; the second argument is not needed here.
CAIPlayer* makeFlaky(int16_t player, int)
{
    return new FlakyAI(player);
}

// An AI that fails in its update handling or its turn when asked.
bool s_throwInUpdate = false;
// SetUp does not reset this flag or the one above, so a test that sets them has to clear them
// itself.
bool s_throwInTurn = false;

// Fails for player 2 alone, who comes after Ann in slot order, so the expected log lines can name
// Bob. Each override throws before calling its base method.
class FailingAI : public CAIPlayer
{
public:
    explicit FailingAI(int16_t player) : CAIPlayer(player) {}
    void ProcessUpdate(CPacket* update) override
    {
        if (s_throwInUpdate && m_iPlayer == 2) throw std::runtime_error("update");
        CAIPlayer::ProcessUpdate(update);
    }
    void doit() override
    {
        // Throws an unsigned int where the update path throws a std::runtime_error, so handling
        // that caught std::exception alone would miss this one.
        if (s_throwInTurn && m_iPlayer == 2) throw 5u;
        CAIPlayer::doit();
    }
};

CAIPlayer* makeFailing(int16_t player, int)
{
    return new FailingAI(player);
}

// A project that counts the purchased segments it is told of.
class PurchaseProject : public CTestAIProject
{
public:
    // Notes the id of each segment in the order heard, so a segment reported twice would show up
    // as two entries.
    void OnTrackPurchased(CTrackSegment* segment) override { m_heard.push_back(segment->GetId()); }
    std::vector<int32_t> m_heard;
};

// Sets up the three companies and the shared game state around each test. The game, view, AI table
// and queues are global, so whatever SetUp changes for a test has to be put back in TearDown.
class AIThreadGame : public TrackGame
{
protected:
    void SetUp() override
    {
        TrackGame::SetUp();
        using city_test::simpleCity;
        readCities(city_test::cityFile({simpleCity("AAA", 2, 2), simpleCity("BBB", 6, 2)}));
        // The order of these calls fixes the ids: Ann 0, Hal 1, Bob 2. The tests use those numbers
        // literally.
        ann = addPlayer("Ann");
        hal = addPlayer("Hal");
        bob = addPlayer("Bob");
        ASSERT_TRUE(ann && hal && bob);
        ann->SetType(PLAYER_KIND_COMPUTER);
        bob->SetType(PLAYER_KIND_COMPUTER);
        CGame& game = GetGame();
        // These values belong to the shared game object and are saved before being overwritten
        // below, so that TearDown can restore them.
        m_savedSession = game.m_iSessionKind;
        m_savedState = game.m_iEngineState;
        m_savedOwner = game.GetAIRandom().getOwnerThread();
        m_savedStart = game.m_iStartTime;
        m_savedEnd = game.m_iEndTime;
        game.GetAIRandom().setOwnerThread(-1);
        // A fixed seed gives each test the same sequence from the AI random generator.
        game.GetAIRandom().Seed(7);
        game.m_iSessionKind = SESSION_SINGLE;
        game.m_iEngineState = ENGINE_RUNNING;
        game.m_iStartTime = kYear1850;
        game.m_iEndTime = kYear1850 + 20 * 1440;
        // A request left set would make the first pass of the next test run the save step.
        gAISaveRequested.Get() = false;
        // The categories must exist at LOG_INFO before the first pass, since several tests look
        // for informational lines in the log.
        log->setCategoryCount(LOGCAT_COUNT);
        log->defineCategory(LOGCAT_AI, "AI", LOG_INFO);
        log->defineCategory(LOGCAT_AIPacket, "AIPacket", LOG_INFO);
        s_initCalls.clear();
        s_initFailures = 0;
        // Discards requests posted during the setup, so that tests see just those of their own
        // passes.
        TakeRequests();
    }
    void TearDown() override
    {
        DeleteAllPlayerAIs();
        DropKeptAIStream();
        // With no maker set, the AI thread creates its ordinary AIs, which the tests without a
        // special AI class rely on.
        gAIPlayers.Get().m_pMaker = nullptr;
        GetWorldState().Clear();
        GetWorldState().m_iInitialised = 0;
        CGame& game = GetGame();
        game.m_iSessionKind = m_savedSession;
        game.m_iEngineState = m_savedState;
        game.m_bClockHeld = false;
        game.m_bPlayerPause = false;
        // The pause test makes a local auction the current event. Clearing the pointer here covers
        // an early return from that test as well.
        game.SetCurrentEvent(nullptr);
        game.m_iStartTime = m_savedStart;
        game.m_iEndTime = m_savedEnd;
        game.GetAIRandom().setOwnerThread(m_savedOwner);
        gAISaveRequested.Get() = false;
        gAIGameTime.Get() = 0;
        TakeRequests();
        TrackGame::TearDown();
    }

    // The game's launch as the AI thread sees it: the view becomes initialised and the AIs are made.
    void launch()
    {
        // One pass is enough: it handles the message, initialises the view and creates the AIs.
        // Companies must have their types set beforehand, because those decide who gets an AI.
        post(UPDATE_SIM_LAUNCHED);
        AIThreadPass();
        ASSERT_TRUE(GetWorldState().m_iInitialised);
    }
    // The stream the save step posts for the AIs as they are.
    std::vector<uint8_t> savedStream()
    {
        // Works while the view is initialised and the session is single-player; otherwise the pass
        // clears the flag without posting a stream.
        gAISaveRequested.Get() = true;
        AIThreadPass();
        std::vector<PostedRequest> saves = TakeRequests(COMMAND_AI_SAVE_DATA);
        EXPECT_EQ(saves.size(), 1u);
        // Returns an empty stream when nothing was posted, so a failed expectation above does not
        // lead to reading past the end.
        return saves.empty() ? std::vector<uint8_t>() : saves[0].payload;
    }

    CPlayer* ann = nullptr;
    CPlayer* hal = nullptr;
    CPlayer* bob = nullptr;
    int32_t m_savedSession = 0;
    int32_t m_savedState = 0;
    int m_savedOwner = -1;
    int32_t m_savedStart = 0;
    int32_t m_savedEnd = 0;
};

TEST_F(AIThreadGame, TheAIsAreMadeWhenTheViewBecomesInitialisedForTheComputerCompaniesOnly)
{
    // Before the launch even a message for everyone must not create AIs, although Ann and Bob are
    // already computer companies.
    post(UPDATE_AI_REQUEST_STATUS);
    AIThreadPass();
    for (int id = 0; id < kPlayerSlotCount; ++id)
        EXPECT_EQ(slot(id), nullptr) << id;

    // The launch addressed to the human still reaches the view.
    post(UPDATE_SIM_LAUNCHED, hal->GetPlayerId());
    AIThreadPass();
    EXPECT_TRUE(GetWorldState().m_iInitialised);
    ASSERT_NE(slot(0), nullptr);
    EXPECT_EQ(slot(1), nullptr);
    ASSERT_NE(slot(2), nullptr);
    EXPECT_EQ(slot(0)->m_iPlayer, 0);
    EXPECT_EQ(slot(2)->m_iPlayer, 2);
    EXPECT_TRUE(log->contains("AI thread processing inbound update packet type UPDATE_SIM_LAUNCHED"));
}

TEST_F(AIThreadGame, AnUpdateReachesTheAIsItIsAddressedTo)
{
    launch();
    TakeRequests();
    struct Case
    {
        int addressed;
        std::vector<int> answering;
    };
    // An update for kPlayerNone goes to both AIs in slot order. Id 1 is the human and id 5 no
    // company in this game, so neither gets an answer.
    const Case cases[] = {{kPlayerNone, {0, 2}}, {0, {0}}, {2, {2}}, {1, {}}, {5, {}}};
    for (const Case& c : cases)
    {
        post(UPDATE_AI_REQUEST_STATUS, c.addressed);
        AIThreadPass();
        EXPECT_EQ(playersOf(TakeRequests(COMMAND_AI_STATUS)), c.answering) << c.addressed;
    }
}

TEST_F(AIThreadGame, ACompanyThatBecomesHumanOrLeavesTheGameLosesItsAI)
{
    launch();
    bob->SetType(PLAYER_KIND_HUMAN);
    ann->m_bOutOfGame = true;
    // The lookup is also what applies the change: afterwards the slots themselves are empty, not
    // just the returned pointers null.
    EXPECT_EQ(GetPlayerAI(2), nullptr);
    EXPECT_EQ(GetPlayerAI(0), nullptr);
    EXPECT_EQ(slot(0), nullptr);
    EXPECT_EQ(slot(2), nullptr);
    // An explicit request to create an AI is refused too while the company is out of the game.
    EXPECT_EQ(CreatePlayerAI(0, true, false), nullptr);
    EXPECT_EQ(slot(0), nullptr);
    // Covers a negative id, a slot with no company, the first index past the table and a far
    // larger value; each gives null.
    for (int id : {-1, 3, kPlayerSlotCount, 0xFFFF})
        EXPECT_EQ(GetPlayerAI(id), nullptr) << id;

    // Handed back to the computer, the company gets an AI as a takeover.
    bob->SetType(PLAYER_KIND_COMPUTER);
    // Set after the launch, so the Inits of the launch are not recorded and the list below holds
    // Bob's takeover alone.
    gAIPlayers.Get().m_pMaker = makeFlaky;
    ASSERT_NE(GetPlayerAI(2), nullptr);
    EXPECT_EQ(s_initCalls, (std::vector<InitCall>{{2, false, true}}));
}

TEST_F(AIThreadGame, AFailedInitIsLoggedAndTriedAgainAsATakeoverAtTheNextMessage)
{
    gAIPlayers.Get().m_pMaker = makeFlaky;
    // Three is exactly the number of attempts the launch pass makes for Ann, which leaves the
    // count at 0 for the next message.
    s_initFailures = 3;
    launch();
    // The new game's attempt, the launch's own hand-over and the turn all failed.
    EXPECT_EQ(slot(0), nullptr);
    EXPECT_NE(slot(2), nullptr);
    EXPECT_EQ(log->count("AI Player 0 failed to initialize with error 7"), 3);
    EXPECT_EQ(s_initCalls, (std::vector<InitCall>{
                               {0, true, false}, {2, true, false}, {0, false, true}, {0, false, true}}));

    TakeRequests();
    post(UPDATE_AI_REQUEST_STATUS, 0);
    AIThreadPass();
    ASSERT_NE(slot(0), nullptr);
    // The fifth call succeeds. No sixth follows, since the turn later in the same pass finds the
    // AI already in its slot.
    EXPECT_EQ(s_initCalls.size(), 5u);
    EXPECT_EQ(s_initCalls.back(), (InitCall{0, false, true}));
    // Made before the message reached Ann, so she answers it.
    EXPECT_EQ(playersOf(TakeRequests(COMMAND_AI_STATUS)), std::vector<int>{0});
}

TEST_F(AIThreadGame, TheEndOfAGamePostsOneEndedRequestAndEmptiesEverySlot)
{
    struct Case
    {
        const char* name;
        bool launched;
        bool computers;
    };
    // The ended request does not depend on there being AIs or an initialised view. The last case
    // relies on the one before it having ended its game, which leaves the view uninitialised.
    const Case cases[] = {
        {"with AIs", true, true}, {"humans only", true, false}, {"before launch", false, true}};
    for (const Case& c : cases)
    {
        ann->SetType(c.computers ? PLAYER_KIND_COMPUTER : PLAYER_KIND_HUMAN);
        bob->SetType(c.computers ? PLAYER_KIND_COMPUTER : PLAYER_KIND_HUMAN);
        if (c.launched) launch();
        TakeRequests();
        post(UPDATE_AI_END_GAME);
        AIThreadPass();
        const std::vector<PostedRequest> ended = TakeRequests(COMMAND_AI_ENDED);
        ASSERT_EQ(ended.size(), 1u) << c.name;
        EXPECT_EQ(ended[0].player, GetGame().GetLocalPlayer()) << c.name;
        EXPECT_TRUE(ended[0].payload.empty()) << c.name;
        for (int id = 0; id < kPlayerSlotCount; ++id)
            EXPECT_EQ(slot(id), nullptr) << c.name << " " << id;
        EXPECT_FALSE(GetWorldState().m_iInitialised) << c.name;
        // Nothing made again until the next game.
        post(UPDATE_AI_REQUEST_STATUS);
        AIThreadPass();
        EXPECT_EQ(slot(0), nullptr) << c.name;
    }
}

TEST_F(AIThreadGame, TheSaveStepPostsTheStreamInSinglePlayerGamesOnly)
{
    launch();
    // A negative value, so the check below also shows that the sign survives the stream.
    slot(0)->m_cAttitude[2] = -9;
    struct Case
    {
        int session;
        bool initialised;
        bool posts;
    };
    // Both single-player session kinds post a stream; a host does not, nor does a view that is not
    // initialised. The request flag is cleared in all four cases, so a refused save is not tried
    // again later.
    const Case cases[] = {{SESSION_SINGLE, true, true},
                          {SESSION_RESUMED_SINGLE, true, true},
                          {SESSION_HOST, true, false},
                          {SESSION_SINGLE, false, false}};
    for (const Case& c : cases)
    {
        GetGame().m_iSessionKind = c.session;
        GetWorldState().m_iInitialised = c.initialised ? 1 : 0;
        TakeRequests();
        gAISaveRequested.Get() = true;
        AIThreadPass();
        EXPECT_FALSE(gAISaveRequested.Get()) << c.session;
        const std::vector<PostedRequest> saves = TakeRequests(COMMAND_AI_SAVE_DATA);
        ASSERT_EQ(saves.size(), c.posts ? 1u : 0u) << c.session;
        if (!c.posts) continue;
        EXPECT_EQ(saves[0].player, kPlayerNone);
        // Typed: the flag, the version, then Ann's record and Bob's, each an attitude and a rival
        // time per company and the forgiveness time.
        const std::vector<uint8_t>& bytes = saves[0].payload;
        // Each record takes 8 * 7 + 5 = 61 bytes, so with the 6 bytes in front the stream is 6 + 2
        // * 61 = 128 bytes long.
        ASSERT_EQ(bytes.size(), 1u + 5u + 2u * (8u * (2u + 5u) + 5u));
        EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 6),
                  (std::vector<uint8_t>{1, 'e', 0x01, 0x00, 0x00, 0x1D}));
        // Ann's attitude toward Bob, her third company entry.
        EXPECT_EQ(bytes[6 + 2 * 7], 'c');
        EXPECT_EQ((int8_t)bytes[6 + 2 * 7 + 1], -9);
    }
}

// Lets the test put an auction straight into a chosen state without running it.
class CurrentAuction : public Auction
{
public:
    using Auction::Auction;
    void hold(int32_t state) { m_iState = state; }
};

TEST_F(AIThreadGame, WhilePausedTheAIsHearUpdatesButTakeNoTurnsAndTheViewRestsWhileTheGameIsNotRunning)
{
    CTrackSegment* segment = lay(hal->GetPlayerId(), 2, 2, {cell(DIRECTION_EAST)}, kSegmentPrebuilt);
    ASSERT_NE(segment, nullptr);
    // The request queue is used here just to build a well-formed trigger packet, which is popped
    // again at once to construct the auction.
    ASSERT_EQ(
        GetApp().GetRequestQueue().AuctionTrigger(0, segment->GetId(), 100000, 0, 0, 0, hal->GetPlayerId()),
        1);
    std::unique_ptr<CPacket> trigger(GetApp().GetRequestQueue().Pop());
    ASSERT_NE(trigger, nullptr);
    // Declared after the trigger, so it is destroyed first and the packet outlives it.
    CurrentAuction auction(*trigger);
    auction.hold(CEvent::STATE_STARTED);
    struct Case
    {
        const char* name;
        bool clockHeld;
        bool playerPause;
        bool auction;
        int engineState;
        bool turns;
        bool viewWork;
    };
    // A held clock or a player's pause stops both turns and view work. An auction stops the view
    // work but not the turns, and an engine that is not running stops the turns but not the view
    // work.
    const Case cases[] = {{"running", false, false, false, ENGINE_RUNNING, true, true},
                          {"clock held", true, false, false, ENGINE_RUNNING, false, false},
                          {"paused by a player", false, true, false, ENGINE_RUNNING, false, false},
                          {"an auction runs", false, false, true, ENGINE_RUNNING, true, false},
                          {"not running", false, false, false, ENGINE_SIM_INITIALISED, false, true}};
    for (const Case& c : cases)
    {
        launch();
        // A region whose counts its next pass puts right: Ann is present nowhere.
        CWorldState& view = GetWorldState();
        auto* region = new CRegionState(0);
        auto* city = new CCityState(0);
        region->m_Cities.append(city);
        view.m_Regions.add(region);
        view.m_CityStates.add(city);
        // A deliberately wrong count: it becomes 0 if the view did its work in the pass and stays
        // 5 if it did not.
        region->m_aiPresence[0] = 5;
        for (int id : {0, 2})
        {
            // An inactive AI whose start time has come becomes active when it takes its turn, so
            // m_bActive tells afterwards whether it had one.
            slot(id)->m_bActive = 0;
            slot(id)->m_tStartTime = 0;
        }
        GetGame().m_bClockHeld = c.clockHeld;
        GetGame().m_bPlayerPause = c.playerPause;
        GetGame().SetCurrentEvent(c.auction ? &auction : nullptr);
        GetGame().m_iEngineState = c.engineState;
        TakeRequests();
        post(UPDATE_AI_REQUEST_STATUS);
        AIThreadPass();
        // The same in every case: updates are delivered whatever is holding up the turns.
        EXPECT_EQ(playersOf(TakeRequests(COMMAND_AI_STATUS)), (std::vector<int>{0, 2})) << c.name;
        EXPECT_EQ(slot(0)->m_bActive, c.turns ? 1 : 0) << c.name;
        EXPECT_EQ(slot(2)->m_bActive, c.turns ? 1 : 0) << c.name;
        EXPECT_EQ(region->m_aiPresence[0], c.viewWork ? 0 : 5) << c.name;

        // The conditions are lifted before the game is ended, so that the next case launches from
        // a running, unpaused game.
        GetGame().m_bClockHeld = false;
        GetGame().m_bPlayerPause = false;
        GetGame().SetCurrentEvent(nullptr);
        GetGame().m_iEngineState = ENGINE_RUNNING;
        post(UPDATE_AI_END_GAME);
        AIThreadPass();
    }
}

TEST_F(AIThreadGame, ANetworkClientOnlySleeps)
{
    GetGame().m_iSessionKind = SESSION_CLIENT;
    post(UPDATE_SIM_LAUNCHED);
    EXPECT_EQ(AIThreadPass(), kAIClientSleepMs);
    EXPECT_FALSE(GetWorldState().m_iInitialised);
    // The client's pass left the message in the queue. Popping it hands over ownership, hence the
    // delete, and leaves the queue empty for the last pass.
    CPacket* left = GetApp().GetAIQueue().Pop();
    ASSERT_NE(left, nullptr);
    EXPECT_EQ(left->GetType(), UPDATE_SIM_LAUNCHED);
    delete left;
    GetGame().m_iSessionKind = SESSION_SINGLE;
    EXPECT_EQ(AIThreadPass(), kAIPassSleepMs);
}

// A stream that came while the view served one game is read when the next game's AIs are made.
TEST_F(AIThreadGame, AKeptStreamIsReadAtTheNextInitialisationWhenItFitsTheAIs)
{
    launch();
    slot(0)->m_cAttitude[2] = 42;
    slot(2)->m_tPeaceOffer[0] = 1234;
    const std::vector<uint8_t> stream = savedStream();
    // Changed after the stream was taken, so a 42 seen later can have come from the stream alone.
    slot(0)->m_cAttitude[2] = 0;
    std::vector<uint8_t> other = stream;
    // Byte 21 is Ann's attitude toward Bob, as in the save test. With 17 there, a load from the
    // earlier stream would be told apart from the 42 of the later one.
    other[6 + 2 * 7 + 1] = 17;
    std::vector<uint8_t> shortStream(stream.begin(), stream.end() - 1);
    std::vector<uint8_t> longStream = stream;
    longStream.push_back(0);

    struct Case
    {
        const char* name;
        std::vector<std::vector<uint8_t>> posted;
        bool loaded;
        bool kept;
    };
    // An empty message neither counts as a stream nor discards one already kept. A stream of the
    // wrong length is still kept, because its fit is judged when the next AIs are made.
    const Case cases[] = {
        {"whole", {stream}, true, true},
        {"a later stream replaces", {other, stream}, true, true},
        {"an empty one ignored", {stream, {}}, true, true},
        {"empty only", {{}}, false, false},
        {"one byte short", {shortStream}, false, true},
        {"one byte over", {longStream}, false, true},
    };
    for (const Case& c : cases)
    {
        log->clear();
        for (const std::vector<uint8_t>& bytes : c.posted)
            post(UPDATE_AI_LOADDATA, kPlayerNone, bytes);
        AIThreadPass();
        EXPECT_EQ(gAIPlayers.Get().m_pKeptStream != nullptr, c.kept) << c.name;
        // Kept, not read, while this game runs.
        EXPECT_EQ(slot(0)->m_cAttitude[2], 0) << c.name;

        // No pass of its own: launch posts its message behind this one, and a single pass ends the
        // old game and starts the new. The kept stream has to survive that end.
        post(UPDATE_AI_END_GAME);
        launch();
        ASSERT_NE(slot(0), nullptr) << c.name;
        ASSERT_NE(slot(2), nullptr) << c.name;
        // Dropped after one attempt, whether it fitted or not, so it cannot affect a later game.
        EXPECT_EQ(gAIPlayers.Get().m_pKeptStream, nullptr) << c.name;
        EXPECT_EQ(slot(0)->m_cAttitude[2], c.loaded ? 42 : 0) << c.name;
        EXPECT_EQ(slot(2)->m_tPeaceOffer[0], c.loaded ? 1234 : 0) << c.name;
        // Loaded AIs start at once; a new game's wait for their start.
        EXPECT_EQ(slot(0)->m_bActive, c.kept ? 1 : 0) << c.name;
        EXPECT_EQ(log->contains("does not fit"), c.kept && !c.loaded) << c.name;
        // The next case expects 0 while this game still runs, which a loaded 42 would break.
        slot(0)->m_cAttitude[2] = 0;
    }
}

TEST_F(AIThreadGame, AFailureInAnAIsUpdateOrTurnIsLoggedAndEndsThePass)
{
    gAIPlayers.Get().m_pMaker = makeFailing;
    launch();
    struct Case
    {
        bool inUpdate;
        const char* line;
    };
    const Case cases[] = {
        {true, "Caught exception during processing UPDATE_AI_REQUEST_STATUS for player Bob(2)"},
        {false, "Caught exception during doit for player Bob(2)"}};
    for (const Case& c : cases)
    {
        // Without this the dump from the first case would still be in the log when the second
        // checks that there is none.
        log->clear();
        s_throwInUpdate = c.inUpdate;
        s_throwInTurn = !c.inUpdate;
        post(UPDATE_AI_REQUEST_STATUS);
        // The failure is logged inside the pass and then leaves it as an exception, so the caller
        // has to be ready for one.
        EXPECT_ANY_THROW(AIThreadPass()) << c.line;
        EXPECT_TRUE(log->contains(c.line)) << c.line;
        // The message is dumped with the update's failure.
        EXPECT_EQ(log->contains("CPacket: type=UPDATE_AI_REQUEST_STATUS"), c.inUpdate) << c.line;
    }
    s_throwInUpdate = s_throwInTurn = false;
    // A normal pass afterwards shows that the failures left nothing behind that stops the AIs from
    // working.
    EXPECT_EQ(AIThreadPass(), kAIPassSleepMs);
}

TEST_F(AIThreadGame, APurchasedSegmentIsToldToTheOtherCompaniesAIs)
{
    launch();
    auto* annProject = new PurchaseProject;
    auto* bobProject = new PurchaseProject;
    for (auto [id, project] : {std::pair{0, annProject}, std::pair{2, bobProject}})
    {
        // Alone, so it is among the leading projects that hear of purchases.
        slot(id)->m_Projects.deleteAll();
        // Set by hand because the project is added to the list directly.
        project->m_pAI = slot(id);
        slot(id)->m_Projects.add(project);
    }
    CTrackSegment* annSegment = lay(ann->GetPlayerId(), 2, 2, {cell(DIRECTION_EAST)});
    CTrackSegment* halSegment = lay(hal->GetPlayerId(), 2, 4, {cell(DIRECTION_EAST)});
    ASSERT_TRUE(annSegment && halSegment);
    // Builds the 20-byte message with the segment id in bytes 16 to 19, lowest byte first: 999, or
    // 0x3E7, becomes E7 03 00 00. The other bytes stay zero, so the message does not name the
    // buyer.
    auto purchased = [](int32_t segment)
    {
        std::vector<uint8_t> payload(20, 0);
        for (int b = 0; b < 4; ++b)
            payload[16 + b] = (uint8_t)((uint32_t)segment >> (8 * b));
        return payload;
    };
    struct Case
    {
        const char* name;
        std::vector<uint8_t> payload;
        int16_t shortline;
        std::vector<int32_t> ann;
        std::vector<int32_t> bob;
    };
    // The company left out is the segment's owner: Ann's purchase reaches Bob alone, the human's
    // reaches both. When Hal, id 1, is the shortline company nobody is told, nor for an unknown
    // segment or a message of 19 bytes.
    const Case cases[] = {
        {"Ann's", purchased(annSegment->GetId()), -1, {}, {annSegment->GetId()}},
        {"the human's", purchased(halSegment->GetId()), -1, {halSegment->GetId()}, {halSegment->GetId()}},
        {"the shortline company's", purchased(halSegment->GetId()), 1, {}, {}},
        {"no such segment", purchased(999), -1, {}, {}},
        {"too short", std::vector<uint8_t>(19, 0), -1, {}, {}},
    };
    for (const Case& c : cases)
    {
        annProject->m_heard.clear();
        bobProject->m_heard.clear();
        GetGame().m_iShortlinePlayer = c.shortline;
        post(UPDATE_TRACK_ROW_PURCHASED, kPlayerNone, c.payload);
        AIThreadPass();
        EXPECT_EQ(annProject->m_heard, c.ann) << c.name;
        EXPECT_EQ(bobProject->m_heard, c.bob) << c.name;
    }
    // TearDown does not restore this field, so the test puts it back itself.
    GetGame().m_iShortlinePlayer = -1;
    EXPECT_TRUE(log->contains("Track purchase update of 19 bytes ignored"));
}

} // namespace
