// Events through the real engine step: the list starts each queued event, its countdown runs on a
// fake wall clock (no test sleeps), every machine's vote travels as a request and comes back as an
// action, and the state change it leads to is executed by the game object. Checked against the
// updates the players would see and the requests each machine posts.
#include "engine/Event.h"

#include "app/shell/VaspApp.h"
#include "companies/Player.h"
#include "companies/PlayerArray.h"
#include "engine/EngineThread.h"
#include "engine/EventList.h"
#include "engine/Game.h"
#include "lib/ByteOrder.h"
#include "lib/DebugOptions.h"
#include "lib/MessageIds.h"
#include "lib/TimeSource.h"
#include "net/NetworkIFace.h"
#include "tests/support/AppQueues.h"
#include "tests/support/CaptureLogger.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{

// Installs itself as the time source for as long as it lives. Time moves only when a test changes
// the seconds, and a plain integer is enough because the tests call the engine steps on their own
// thread.
class FakeClock : public TimeSource
{
public:
    FakeClock() { SetTimeSource(this); }
    ~FakeClock() override { SetTimeSource(nullptr); }
    int32_t CurrentTime() override { return seconds; }
    int32_t seconds = 5000;
};

// An event whose start, kind and end the test chooses, and which tells when it is deleted.
class TestEvent : public CEvent
{
public:
    // The game deletes events itself, so a test may not touch one after its end. The flag it
    // passes in lives in the test and can still be read then.
    explicit TestEvent(bool* deleted = nullptr, int32_t kind = KIND_EVENT) : m_deleted(deleted), m_kind(kind)
    {
    }
    ~TestEvent() override
    {
        if (m_deleted) *m_deleted = true;
    }
    int32_t GetKind() const override { return m_kind; }
    bool CanStart() override { return canStart; }
    // With endsOnStart set, a request to start becomes a change to the ended state within the same
    // call. The caller asked for STATE_STARTED and finds an event that is already over, the case
    // the event list has to cope with.
    void SetState(int32_t state) override
    {
        CEvent::SetState(state == STATE_STARTED && endsOnStart ? STATE_ENDED : state);
    }
    void End() override
    {
        if (ended) *ended = true;
        CEvent::End();
    }
    // Sets the step count that a vote has to match, which the base class keeps from outside
    // callers.
    void setStepCount(int32_t count) { m_iStepCount = count; }

    // Points to a flag in the test, set when End is called. Together with the deletion flag it
    // tells an event that was ended from one that was merely deleted.
    bool* ended = nullptr;
    bool canStart = true;
    bool endsOnStart = false;

private:
    bool* m_deleted;
    int32_t m_kind;
};

// One message as the test reads it: its id, its header's player and its payload words.
struct Message
{
    int id;
    int player;
    std::vector<uint32_t> words;
    bool operator==(const Message& o) const { return id == o.id && player == o.player && words == o.words; }
};
// GoogleTest finds this by argument lookup and uses it in failure messages. Without it a mismatch
// would be printed as raw bytes.
void PrintTo(const Message& m, std::ostream* os)
{
    *os << m.id << "(" << m.player << ":";
    for (uint32_t w : m.words)
        *os << " " << w;
    *os << ")";
}

// Takes ownership of the packet and frees it, so the caller must not use the pointer afterwards.
Message read(CPacket* p)
{
    Message m{p->GetType(), p->GetPlayer(), {}};
    // Reads whole little-endian words and ignores a remainder: 8 bytes give two words, 6 bytes
    // give one.
    for (int i = 0; i + 4 <= p->GetPayloadSize(); i += 4)
        m.words.push_back(GetLE32(p->GetPayload() + i));
    delete p;
    return m;
}

constexpr int kLocal = 0;
// The player number in the header of updates meant for the whole session and not for one company.
constexpr int kSession = -3;

// The tests play the engine thread themselves, one pass at a time, and then compare the messages
// left in the queues. Since nothing runs in parallel, the number of passes between two steps is
// exact and part of what is checked.
class Events : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Also restarts the event ids at 0, which the literal ids in the expected messages depend
        // on.
        GetGame().Reset(true);
        GetGame().m_iSessionKind = SESSION_SINGLE;
        GetGame().m_iEngineState = ENGINE_RUNNING;
        GetGame().m_iLocalPlayer = kLocal;
        GetGame().GetPlayerArray().Initialize(kPlayerSlotCount, 16, 16);
        drainAll();
        log->setCategoryCount(LOGCAT_COUNT);
        log->defineCategory(LOGCAT_Auction, "Auction", LOG_INFO);
    }
    void TearDown() override
    {
        GetGame().Reset(true);
        GetGame().GetPlayerArray().RemoveAll();
        GetGame().m_iEngineState = ENGINE_NO_SESSION;
        theDebugOptions.TRACE_EVENT_STUFF = 0;
        drainAll();
    }
    static void drain(CPacketQueue& q)
    {
        while (CPacket* p = q.Pop())
            delete p;
    }
    static void drainAll() { DrainAppQueues(true); }

    // Companies 0, 1, ... of the kinds given.
    void addPlayers(const std::vector<uint8_t>& kinds)
    {
        for (uint8_t kind : kinds)
        {
            CPlayer* p = GetGame().GetPlayerArray().AddNewPlayer();
            ASSERT_NE(p, nullptr);
            p->SetType(kind);
        }
    }

    // One pass of the engine thread at a network-tick boundary (no game time passes): the queued
    // requests become actions, the actions run, then the scripts.
    void pump()
    {
        // Actions run just at a boundary, where executed equals run-until. The last step raised
        // run-until, so without this line the next pass would leave its actions queued.
        GetGame().m_iRunUntilTick = GetGame().m_iTicksExecuted.load();
        // Draining comes first, so a request posted before the pass is executed within it. A
        // request posted by an action or by an event during the pass waits for the next one, which
        // is why a vote and the state change it causes need two passes.
        Engine_DrainRequests();
        Engine_RunGameStep();
    }
    // One more wall-clock second, then a pass.
    void second()
    {
        ++clock.seconds;
        pump();
    }
    // The updates the user interface got since the last call (the computer opponents get copies).
    std::vector<Message> updates()
    {
        std::vector<Message> out;
        while (CPacket* p = GetApp().GetUIUpdateQueue().Pop())
            out.push_back(read(p));
        // The copies are thrown away here so that they do not pile up from one call to the next.
        drain(GetApp().GetAIQueue());
        return out;
    }
    // An action from a player, as another machine's request arrives.
    void action(int id, int player, std::vector<uint32_t> words)
    {
        // Four bytes for each word, written little-endian to match what read() expects. Posting to
        // the action queue skips the request step, as if the drain had already happened.
        std::vector<uint8_t> payload(words.size() * 4);
        for (size_t i = 0; i < words.size(); ++i)
            PutLE32(payload.data() + 4 * i, words[i]);
        GetApp().GetActionQueue().PostNew(payload.data(), (int)payload.size(), id, player, 0);
    }

    // Queues the event (unless it is queued already) and runs its lead-in until this machine's
    // vote has been executed.
    void runLeadIn(CEvent* event, bool queue = true)
    {
        // Pass false when the test has put the event in the list itself, for example with others
        // behind it; queueing it twice would hand the list the same pointer two times.
        if (queue) GetGame().GetEventList().QueueEvent(event);
        pump();
        // The pass above starts the event, and each of these takes one second off until the
        // countdown reaches zero. The event then posts this machine's vote, which the last pass
        // executes.
        for (int i = 0; i < CEvent::kLeadInSeconds; ++i)
            second();
        pump(); // the vote
    }

    // The update that carries the seconds left as its single word.
    static Message timer(uint32_t seconds) { return {635, kSession, {seconds}}; }

    FakeClock clock;
    ScopedCaptureLogger log;
};

TEST_F(Events, TheLeadInCountsDownOnceASecondAndTheVoteStartsTheEvent)
{
    addPlayers({PLAYER_KIND_HUMAN, PLAYER_KIND_COMPUTER, PLAYER_KIND_COMPUTER});
    auto* event = new TestEvent;
    GetGame().GetEventList().QueueEvent(event);
    // Queueing alone starts nothing. The event becomes current in the next engine pass.
    EXPECT_EQ(GetGame().GetCurrentEvent(), nullptr);

    pump();
    EXPECT_EQ(GetGame().GetCurrentEvent(), event);
    EXPECT_EQ(event->GetState(), CEvent::STATE_WAITING);
    // The words of message 634 are the event's id, its kind and the lead-in less one: 5 - 1 = 4.
    // The first countdown value follows at once, not a second later.
    EXPECT_EQ(updates(), (std::vector<Message>{{634, kSession, {0, 0, 4}}, timer(5)}));

    // Passes within the same second change nothing.
    pump();
    pump();
    EXPECT_TRUE(updates().empty());

    for (uint32_t left = 4; left > 0; --left)
    {
        second();
        EXPECT_EQ(updates(), (std::vector<Message>{timer(left)})) << left;
    }
    // One second is left and no vote has been posted yet: the vote belongs to the moment the count
    // reaches zero.
    EXPECT_EQ(GetApp().GetRequestQueue().GetCount(), 0);
    second();
    EXPECT_EQ(updates(), (std::vector<Message>{timer(0)}));
    EXPECT_FALSE(event->IsTimerRunning());

    // This machine's vote, then the host's state change, each one pass later.
    CPacket* vote = GetApp().GetRequestQueue().Pop();
    ASSERT_NE(vote, nullptr);
    // The vote names the event and the step count it was given for. Popping it took it out of the
    // queue, so the next line has to put it back as an action.
    EXPECT_EQ(read(vote), (Message{COMMAND_EVENT_TIMER_EXPIRED, kLocal, {0, 0}}));
    action(COMMAND_EVENT_TIMER_EXPIRED, kLocal, {0, 0});
    pump();
    EXPECT_TRUE(log->contains("Timer Expired from 0 for UnknownEvent"));
    EXPECT_TRUE(log->contains("\tEverybody is expired. Setting event state to 2"));
    // The vote decided the change but did not make it. The new state travels as a request of its
    // own and takes effect in the following pass.
    EXPECT_EQ(event->GetState(), CEvent::STATE_WAITING);
    pump();
    EXPECT_EQ(event->GetState(), CEvent::STATE_STARTED);
    EXPECT_EQ(GetGame().GetCurrentEvent(), event);
    // The list is idle although an event is current: its own work ends once the event has started.
    EXPECT_EQ(GetGame().GetEventList().GetState(), CEventList::EL_IDLE);
    // Nothing counts further.
    second();
    second();
    EXPECT_TRUE(updates().empty());
}

// Just the human companies are waited for. Computer and short-line companies count as ready from
// the start, so a game with one human starts the event on that machine's vote alone.
TEST_F(Events, EveryHumanPlayerMustVote)
{
    struct Vote
    {
        int player;
        int32_t stepCount;
    };
    struct Case
    {
        const char* what;
        std::vector<uint8_t> kinds;
        std::vector<Vote> further; // after this machine's vote
        bool started;
        // The log line shows why the event did or did not start, so a case cannot pass for the
        // wrong reason. A player named in it is the first one still missing.
        const char* line;
    } cases[] = {
        {"one human with computer companies",
         {PLAYER_KIND_HUMAN, PLAYER_KIND_COMPUTER, PLAYER_KIND_SHORTLINE},
         {},
         true,
         "\tEverybody is expired. Setting event state to 2"},
        {"a human not voted yet",
         {PLAYER_KIND_HUMAN, PLAYER_KIND_COMPUTER, PLAYER_KIND_HUMAN},
         {},
         false,
         "\tPlayer 2 is not expired"},
        {"both humans",
         {PLAYER_KIND_HUMAN, PLAYER_KIND_HUMAN},
         {{1, 0}},
         true,
         "\tEverybody is expired. Setting event state to 2"},
        {"a computer company's vote counts for nobody",
         {PLAYER_KIND_HUMAN, PLAYER_KIND_COMPUTER, PLAYER_KIND_HUMAN},
         {{1, 0}},
         false,
         "\tPlayer 2 is not expired"},
        {"a stale vote",
         {PLAYER_KIND_HUMAN, PLAYER_KIND_HUMAN},
         {{1, 3}},
         false,
         "\tRejected because stepcounts don't match: stepCount=3, mStepCount=0"},
        {"a vote of any step",
         {PLAYER_KIND_HUMAN, PLAYER_KIND_HUMAN},
         {{1, -1}},
         true,
         "\tEverybody is expired. Setting event state to 2"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        addPlayers(c.kinds);
        auto* event = new TestEvent;
        runLeadIn(event);
        // The step count is sent as an unsigned word, so -1 travels as 0xFFFFFFFF and is accepted
        // for any step, while 3 against the event's 0 is refused.
        for (const Vote& v : c.further)
            action(COMMAND_EVENT_TIMER_EXPIRED, v.player, {(uint32_t)event->GetId(), (uint32_t)v.stepCount});
        // The first pass executes the further votes, the second the state change they may have led
        // to.
        pump();
        pump();
        EXPECT_EQ(event->GetState(), c.started ? CEvent::STATE_STARTED : CEvent::STATE_WAITING);
        EXPECT_TRUE(log->contains(c.line));
        // Several cases expect the same line, so one left over from an earlier case would hide a
        // failure.
        log->clear();
        // Each case needs its own companies and an event id counted from 0, so the fixture is
        // rebuilt within the test.
        TearDown();
        SetUp();
    }
}

TEST_F(Events, AStaleVoteIsRefusedUntilItCarriesTheCurrentStep)
{
    addPlayers({PLAYER_KIND_HUMAN});
    auto* event = new TestEvent;
    event->setStepCount(2);
    GetGame().GetEventList().QueueEvent(event);
    pump();
    // Called on the game object directly, so the vote takes effect at once without a pass. Step 1
    // is older than the event's step 2 and leaves no mark.
    GetGame().EventTimerExpired(kLocal, event->GetId(), 1);
    EXPECT_FALSE(event->HasExpired(kLocal));
    GetGame().EventTimerExpired(kLocal, event->GetId(), 2);
    EXPECT_TRUE(event->HasExpired(kLocal));
    CPacket* change = GetApp().GetRequestQueue().Pop();
    ASSERT_NE(change, nullptr);
    // The words are the event id and the new state. The 2 is STATE_STARTED; that the step count is
    // also 2 is a coincidence.
    EXPECT_EQ(read(change), (Message{COMMAND_EVENT_CHANGED_STATE, kLocal, {0, 2}}));
}

// A client keeps the votes, but the decision to change state is left to the host. If clients
// decided too, the session would get one state change from each machine.
TEST_F(Events, ANetworkClientRecordsVotesWithoutDeciding)
{
    addPlayers({PLAYER_KIND_HUMAN, PLAYER_KIND_HUMAN});
    GetGame().m_iSessionKind = SESSION_CLIENT;
    GetGame().m_iLocalPlayer = 1;
    auto* event = new TestEvent;
    GetGame().GetEventList().QueueEvent(event);
    pump();
    updates();
    // Starting the event may have queued network commands. They are removed so that the count
    // below covers the votes alone.
    drain(NetworkIFace::Instance()->GetCommandQueue());
    GetGame().EventTimerExpired(0, event->GetId(), 0);
    GetGame().EventTimerExpired(1, event->GetId(), 0);
    EXPECT_TRUE(event->HasExpired(0));
    EXPECT_TRUE(event->HasExpired(1));
    // Both humans have voted, which on the deciding machine would have posted a state change.
    EXPECT_EQ(GetApp().GetRequestQueue().GetCount(), 0);
    EXPECT_EQ(NetworkIFace::Instance()->GetCommandQueue().GetCount(), 0);
    EXPECT_FALSE(log->contains("Everybody is expired"));
}

TEST_F(Events, ThePausedOrHeldClockFreezesTheLeadIn)
{
    for (bool playerPause : {true, false})
    {
        SCOPED_TRACE(playerPause ? "player pause" : "clock held");
        addPlayers({PLAYER_KIND_HUMAN});
        auto* event = new TestEvent;
        GetGame().GetEventList().QueueEvent(event);
        pump();
        second();
        // Adding 0u makes the id unsigned, since a signed value in this braced list would be a
        // narrowing conversion.
        EXPECT_EQ(updates(),
                  (std::vector<Message>{{634, kSession, {event->GetId() + 0u, 0, 4}}, timer(5), timer(4)}));
        (playerPause ? GetGame().m_bPlayerPause : GetGame().m_bClockHeld) = true;
        // Ten seconds are more than the four left, so a countdown that kept running would have
        // expired and voted.
        for (int i = 0; i < 10; ++i)
            second();
        EXPECT_TRUE(updates().empty());
        EXPECT_EQ(event->GetTimerSeconds(), 4);
        (playerPause ? GetGame().m_bPlayerPause : GetGame().m_bClockHeld) = false;
        // The count goes on from 4 to 3. The time spent paused is not made up afterwards.
        second();
        EXPECT_EQ(updates(), (std::vector<Message>{timer(3)}));
        // Once started, the event's countdown no longer stops for the clock.
        event->SetState(CEvent::STATE_STARTED);
        event->SetTimer(2, 3);
        GetGame().m_bClockHeld = true;
        second();
        // SetTimer reports the 2 itself and the second that passes brings the 1, although the
        // clock is held.
        EXPECT_EQ(updates(), (std::vector<Message>{timer(2), timer(1)}));
        TearDown();
        SetUp();
    }
}

TEST_F(Events, OneEventAtATimeAndTheNextWithoutLeadIn)
{
    addPlayers({PLAYER_KIND_HUMAN, PLAYER_KIND_COMPUTER});
    theDebugOptions.TRACE_EVENT_STUFF = 1;
    bool firstDeleted = false, secondDeleted = false;
    auto* first = new TestEvent(&firstDeleted);
    auto* next = new TestEvent(&secondDeleted);
    GetGame().GetEventList().QueueEvent(first);
    GetGame().GetEventList().QueueEvent(next);
    EXPECT_EQ(GetGame().GetEventList().GetQueuedCount(), 2);
    // Both events are already in the list, so the helper must not queue this one again.
    runLeadIn(first, false);
    pump();
    EXPECT_EQ(first->GetState(), CEvent::STATE_STARTED);
    EXPECT_EQ(GetGame().GetCurrentEvent(), first);
    EXPECT_EQ(GetGame().GetEventList().GetQueuedCount(), 1);

    // A state other than the end keeps the event; the end deletes it and starts the next at once.
    GetApp().GetRequestQueue().EventChangedState(first->GetId(), 3);
    pump();
    EXPECT_EQ(first->GetState(), 3);
    // Discards what came before, so that the check after the change of events sees just the
    // updates of the next one.
    updates();
    GetApp().GetRequestQueue().EventChangedState(first->GetId(), CEvent::STATE_ENDED);
    // One pass does it all: the action ends and deletes the first event, and the list starts the
    // next in the same pass. From here on the first pointer is dangling, and its flag is read
    // instead.
    pump();
    EXPECT_TRUE(firstDeleted);
    EXPECT_TRUE(log->contains("CGame::EventChangedState(0) deleting event after SetState(4)"));
    EXPECT_EQ(GetGame().GetCurrentEvent(), next);
    // An event already waiting when its predecessor ends goes directly to the started state,
    // without countdown or votes.
    EXPECT_EQ(next->GetState(), CEvent::STATE_STARTED);
    EXPECT_TRUE(updates().empty()); // no lead-in, no timer
    EXPECT_EQ(GetGame().GetEventList().GetQueuedCount(), 0);

    // With nothing queued, the end of the last event leaves the list idle.
    GetApp().GetRequestQueue().EventChangedState(next->GetId(), CEvent::STATE_ENDED);
    pump();
    EXPECT_TRUE(secondDeleted);
    EXPECT_EQ(GetGame().GetCurrentEvent(), nullptr);
    EXPECT_EQ(GetGame().GetEventList().GetState(), CEventList::EL_IDLE);

    // A new event then has its lead-in again.
    auto* later = new TestEvent;
    GetGame().GetEventList().QueueEvent(later);
    pump();
    // The list had run empty, so this third event, id 2, gets the full lead-in like the first.
    EXPECT_EQ(updates(), (std::vector<Message>{{634, kSession, {2, 0, 4}}, timer(5)}));
}

TEST_F(Events, EventsThatCannotStartOrEndInTheirStartMakeWayForTheNext)
{
    addPlayers({PLAYER_KIND_HUMAN});
    bool goneDeleted = false, endsDeleted = false;
    auto* gone = new TestEvent(&goneDeleted);
    gone->canStart = false;
    auto* first = new TestEvent;
    auto* ends = new TestEvent(&endsDeleted);
    ends->endsOnStart = true;
    auto* last = new TestEvent;
    for (CEvent* e : {(CEvent*)gone, (CEvent*)first, (CEvent*)ends, (CEvent*)last})
        GetGame().GetEventList().QueueEvent(e);

    // An event that cannot start uses up the pass: it is deleted and the list tries the next one
    // in the following pass.
    pump(); // the first can't start: dropped unstarted
    EXPECT_TRUE(goneDeleted);
    EXPECT_EQ(GetGame().GetCurrentEvent(), nullptr);
    pump();
    EXPECT_EQ(GetGame().GetCurrentEvent(), first);
    EXPECT_EQ(first->GetState(), CEvent::STATE_WAITING);
    // The dropped event had taken id 0, so this one is 1. It still gets a lead-in, since no event
    // was played before it.
    EXPECT_EQ(updates(), (std::vector<Message>{{634, kSession, {1, 0, 4}}, timer(5)}));

    // The one that ends as it starts goes at once, and the last follows without a lead-in.
    GetGame().EventChangedState(first->GetId(), CEvent::STATE_ENDED);
    // The direct call above ended the first event. This pass starts the one that ends at once and
    // deletes it again, so the last event has to wait for another pass.
    pump();
    EXPECT_TRUE(endsDeleted);
    pump();
    EXPECT_EQ(GetGame().GetCurrentEvent(), last);
    EXPECT_EQ(last->GetState(), CEvent::STATE_STARTED);
    EXPECT_TRUE(updates().empty());
}

// The action reaches all machines, but each runs out its own countdown only for its own player.
// Otherwise one player could cut short the time of the others.
TEST_F(Events, ZeroingTheTimerWorksOnlyOnTheRequestersMachine)
{
    addPlayers({PLAYER_KIND_HUMAN, PLAYER_KIND_HUMAN});
    auto* event = new TestEvent;
    GetGame().GetEventList().QueueEvent(event);
    pump();
    updates();

    // Comes from player 1 while this machine is player 0, so the count must neither change nor
    // stop.
    action(COMMAND_EVENT_ZERO_TIMER, 1, {(uint32_t)event->GetId()});
    pump();
    EXPECT_TRUE(updates().empty());
    EXPECT_EQ(event->GetTimerSeconds(), 5);
    EXPECT_TRUE(event->IsTimerRunning());

    GetApp().GetRequestQueue().PostValueRequest(COMMAND_EVENT_ZERO_TIMER, event->GetId(), kPlayerLocal);
    pump();
    EXPECT_EQ(updates(), (std::vector<Message>{timer(0)}));
    EXPECT_FALSE(event->IsTimerRunning());
    // Zeroing posted the vote during the previous pass, and it is executed in this one.
    pump(); // this machine's vote; the other human's is still missing
    EXPECT_TRUE(event->HasExpired(kLocal));
    EXPECT_FALSE(event->HasExpired(1));
    // A second zeroing finds no countdown to run out.
    GetGame().ZeroEventTimer(event->GetId());
    EXPECT_TRUE(updates().empty());
    EXPECT_EQ(GetApp().GetRequestQueue().GetCount(), 0);
}

TEST_F(Events, SetTimerRestartsTheCountAndItsVotes)
{
    addPlayers({PLAYER_KIND_HUMAN, PLAYER_KIND_COMPUTER});
    auto* event = new TestEvent;
    runLeadIn(event);
    pump();
    ASSERT_EQ(event->GetState(), CEvent::STATE_STARTED);
    updates();

    event->SetTimer(2, 3);
    // A new countdown needs new votes, so the human's earlier one is taken back. The computer
    // company counts as ready again at once.
    EXPECT_FALSE(event->HasExpired(kLocal));
    EXPECT_TRUE(event->HasExpired(1));
    second();
    second();
    // SetTimer reports the 2 itself, then each second reports one less: 2, 1, 0.
    EXPECT_EQ(updates(), (std::vector<Message>{timer(2), timer(1), timer(0)}));
    pump();
    pump();
    // The 3 given to SetTimer is the state the event changes to when the votes are in, one pass
    // for the vote and one for the change.
    EXPECT_EQ(event->GetState(), 3);

    // 0 runs out at once; -1 only stops the count and keeps the seconds.
    event->SetTimer(5, -1);
    // A value of -1 stops the count but still replaces the next state, so 7 takes over from the -1
    // set before.
    event->SetTimer(-1, 7);
    EXPECT_FALSE(event->IsTimerRunning());
    EXPECT_EQ(event->GetNextState(), 7);
    second();
    // The single message comes from setting the timer to 5. Stopping it reports nothing, and the
    // second that passed did not count.
    EXPECT_EQ(updates(), (std::vector<Message>{timer(5)}));
    event->SetTimer(0, CEvent::STATE_ENDED);
    // Zero does not wait for a pass: the countdown is reported as run out and the vote posted
    // within the call.
    EXPECT_EQ(updates(), (std::vector<Message>{timer(0)}));
    pump();
    pump();
    EXPECT_EQ(GetGame().GetCurrentEvent(), nullptr);
}

TEST_F(Events, ALeadInOfMinusOneWaitsForItsTimer)
{
    addPlayers({PLAYER_KIND_HUMAN});
    // Lives on the stack and is never queued, because the list would delete it. The test therefore
    // calls Start and doit itself.
    TestEvent event;
    event.Start(-1);
    // The lead-in less one again: -1 - 1 = -2, which is 0xFFFFFFFE as an unsigned word. No
    // countdown message follows.
    EXPECT_EQ(updates(), (std::vector<Message>{{634, kSession, {(uint32_t)event.GetId(), 0, 0xFFFFFFFEu}}}));
    EXPECT_EQ(event.GetState(), CEvent::STATE_WAITING);
    EXPECT_EQ(event.GetNextState(), CEvent::STATE_STARTED);
    EXPECT_FALSE(event.IsTimerRunning());
    for (int i = 0; i < 3; ++i)
    {
        ++clock.seconds;
        event.doit();
    }
    // Without a running countdown there is nothing to run out, so neither an update nor a vote
    // results.
    event.ZeroTimer();
    EXPECT_TRUE(updates().empty());
    EXPECT_EQ(GetApp().GetRequestQueue().GetCount(), 0);
}

TEST_F(Events, CommandsForAnEventNotCurrentChangeNothing)
{
    addPlayers({PLAYER_KIND_HUMAN, PLAYER_KIND_COMPUTER});
    // No event is current yet. Commands can arrive after their event has gone, so the three calls
    // must cope with finding none.
    GetGame().EventChangedState(7, 4);
    GetGame().ZeroEventTimer(7);
    GetGame().EventTimerExpired(kLocal, 7, 0);
    EXPECT_TRUE(log->contains("CGame::EventChangedState found no current event, expected event 7"));
    EXPECT_TRUE(log->contains("CGame::ZeroEventTimer found no current event, expected event 7"));

    auto* event = new TestEvent;
    GetGame().GetEventList().QueueEvent(event);
    pump();
    updates();
    // Now an event is current, but it has id 0. Each command must compare ids before acting, or a
    // late one would hit the wrong event.
    GetGame().EventChangedState(7, 4);
    GetGame().ZeroEventTimer(7);
    GetGame().EventTimerExpired(kLocal, 7, 0);
    EXPECT_TRUE(log->contains("CGame::EventChangedState expected event 7 but found event 0"));
    EXPECT_TRUE(log->contains("CGame::ZeroEventTimer expected event 7 but found event 0"));
    EXPECT_EQ(GetGame().GetCurrentEvent(), event);
    EXPECT_EQ(event->GetState(), CEvent::STATE_WAITING);
    EXPECT_FALSE(event->HasExpired(kLocal));
    EXPECT_EQ(event->GetTimerSeconds(), 5);
    EXPECT_TRUE(updates().empty());
}

TEST_F(Events, TheHandlersRefuseShortPayloadsAndUnknownPlayers)
{
    addPlayers({PLAYER_KIND_HUMAN, PLAYER_KIND_HUMAN});
    auto* event = new TestEvent;
    GetGame().GetEventList().QueueEvent(event);
    pump();
    updates();
    // The literal holds three zero bytes and its terminator makes the fourth. A vote needs two
    // words, 8 bytes, so this is half of one.
    GetApp().GetActionQueue().PostNew("\0\0\0", 4, COMMAND_EVENT_TIMER_EXPIRED, 1, 0);
    // The payload is complete here, so the player is what gets it refused: just companies 0 and 1
    // exist.
    action(COMMAND_EVENT_TIMER_EXPIRED, 6, {0, 0});
    action(COMMAND_EVENT_CHANGED_STATE, kLocal, {0});
    action(COMMAND_EVENT_ZERO_TIMER, kLocal, {});
    pump();
    EXPECT_TRUE(log->contains("Engine_DoCmd_EventTimerExpired: payload of 4 bytes is too short"));
    EXPECT_TRUE(log->contains("Engine_DoCmd_EventTimerExpired: player 6 does not exist"));
    EXPECT_TRUE(log->contains("Engine_DoCmd_EventChangedState: payload of 4 bytes is too short"));
    EXPECT_TRUE(log->contains("Engine_DoCmd_EventZeroTimer: payload of 0 bytes is too short"));
    // Player 1 exists, but its short vote must not have been counted in part.
    EXPECT_FALSE(event->HasExpired(1));
    EXPECT_EQ(event->GetState(), CEvent::STATE_WAITING);
    EXPECT_TRUE(event->IsTimerRunning());
}

// Having a current event is not enough: without the auction kind, the auction pointer stays null
// and the id stays -1.
TEST_F(Events, TheCurrentAuctionIsTheCurrentEventOfKindOne)
{
    addPlayers({PLAYER_KIND_HUMAN});
    EXPECT_EQ(GetGame().GetCurrentAuction(), nullptr);
    EXPECT_EQ(GetGame().GetCurrentAuctionId(), -1);
    auto* plain = new TestEvent;
    GetGame().GetEventList().QueueEvent(plain);
    pump();
    EXPECT_EQ(GetGame().GetCurrentAuction(), nullptr);
    EXPECT_EQ(GetGame().GetCurrentAuctionId(), -1);
    GetGame().EventChangedState(plain->GetId(), CEvent::STATE_ENDED);

    auto* auction = new TestEvent(nullptr, CEvent::KIND_AUCTION);
    GetGame().GetEventList().QueueEvent(auction);
    pump();
    EXPECT_EQ(GetGame().GetCurrentAuction(), auction);
    EXPECT_EQ(GetGame().GetCurrentAuctionId(), 1);
    // The second word is the kind, 0 and then 1. The auction was queued after the plain event had
    // ended, not behind it, so it gets a lead-in of its own.
    EXPECT_EQ(updates(), (std::vector<Message>{
                             {634, kSession, {0, 0, 4}}, timer(5), {634, kSession, {1, 1, 4}}, timer(5)}));
}

TEST_F(Events, ResetEndsTheCurrentEventEmptiesTheListAndCountsIdsAfresh)
{
    addPlayers({PLAYER_KIND_HUMAN});
    bool currentDeleted = false, queuedDeleted = false, currentEnded = false, queuedEnded = false;
    auto* current = new TestEvent(&currentDeleted);
    current->ended = &currentEnded;
    auto* queued = new TestEvent(&queuedDeleted);
    queued->ended = &queuedEnded;
    GetGame().GetEventList().QueueEvent(current);
    GetGame().GetEventList().QueueEvent(queued);
    // One pass starts the first event and leaves the other in the list, so the reset meets both
    // situations.
    pump();
    ASSERT_EQ(GetGame().GetCurrentEvent(), current);
    EXPECT_EQ(current->GetId(), 0);

    GetGame().Reset(true);
    // The current event is ended where it stands; the queued one never began.
    EXPECT_TRUE(currentEnded);
    EXPECT_TRUE(currentDeleted);
    // End belongs to events that have begun. The queued one is deleted without it, and calling it
    // there would run closing steps for something that did not start.
    EXPECT_FALSE(queuedEnded);
    EXPECT_TRUE(queuedDeleted);
    EXPECT_EQ(GetGame().GetCurrentEvent(), nullptr);
    EXPECT_EQ(GetGame().GetEventList().GetQueuedCount(), 0);
    TestEvent fresh;
    // The two earlier events used ids 0 and 1, so a 0 here shows that the counter itself was
    // reset.
    EXPECT_EQ(fresh.GetId(), 0);
}

} // namespace
