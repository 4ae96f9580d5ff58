// CEvent: a game happening that runs on its own while the game goes on, one at a time (an auction
// of track is one). It carries a countdown in wall-clock seconds that the players see. When the
// countdown runs out on a machine, that machine votes with COMMAND_EVENT_TIMER_EXPIRED; once every
// human player's vote is in, the host (or a single-player machine) posts
// COMMAND_EVENT_CHANGED_STATE, which every machine executes in the same order, so all of them move
// the event on together. The event list starts events; the game object keeps the current one.
#pragma once

#include "companies/PlayerData.h"
#include "lib/Script.h"

#include <cstdint>

class CEvent;

// The countdown: a script whose state 1 is one step of the count, run once a second.
class CEventTimer : public Script
{
public:
    // The event is told of each step (and is the script's party to cue).
    explicit CEventTimer(CEvent* event);

    void enterState(int newState) override;

    // Counts again one second from now.
    void Run() { gotoStateAfterSeconds(1, 1); }
    // No further step until Run.
    void Stop() { gotoState(-1); }
    // A step is pending.
    bool IsRunning() const { return nextState == 1; }

    // The seconds left on the countdown as the players see it.
    int32_t m_iSeconds = 0;

private:
    CEvent* m_pEvent;
};

class CEvent : public LibObject
{
public:
    enum : int32_t
    {
        STATE_NEW = 0,
        STATE_WAITING = 1, // the lead-in: its timer runs and the players vote
        STATE_STARTED = 2,
        STATE_ENDED = 4, // only an event in this state is deleted by the game object
    };
    enum : int32_t
    {
        KIND_EVENT = 0,
        KIND_AUCTION = 1,
    };
    // The lead-in before a queued event starts, when nothing ran just before it.
    static constexpr int32_t kLeadInSeconds = 5;

    CEvent();
    ~CEvent() override = default;
    CEvent(const CEvent&) = delete;
    CEvent& operator=(const CEvent&) = delete;

    // Runs the countdown, except while the event waits in its lead-in and the game clock is held
    // or paused by a player: then the countdown stands still.
    void doit() override;
    void dump() override;
    LibObject* createInstance() const override { return new CEvent; }

    virtual bool IsKind(int32_t kind) const { return GetKind() == kind; }
    virtual int32_t GetKind() const { return KIND_EVENT; }
    // Called by the event list: with 0 seconds straight to state 2; else the lead-in of that many
    // seconds (-1: its countdown stands until SetTimer), then state 2.
    virtual void Start(int32_t seconds);
    // One player's vote that the countdown ran out, executed on every machine; a vote must carry
    // the current step count, or -1.
    virtual void TimerExpired(int player, int32_t stepCount);
    virtual void SetState(int32_t state) { m_iState = state; }
    virtual void End() { m_iState = STATE_ENDED; }
    // False when the event no longer makes sense; the list then drops it unstarted.
    virtual bool CanStart() { return true; }
    // Human players must vote; every other slot counts as voted.
    virtual void ResetExpiredVotes();

    // A new countdown of seconds (0: it runs out at once, -1: only stop the running one) and the
    // state posted once every vote is in (-1 keeps it).
    void SetTimer(int32_t seconds, int32_t nextState);
    // Runs the countdown out at once, when it is running with seconds left.
    void ZeroTimer();
    // One step of the countdown.
    void TimerTick();

    int32_t GetId() const { return m_iId; }
    int32_t GetState() const { return m_iState; }
    int32_t GetStepCount() const { return m_iStepCount; }
    int32_t GetNextState() const { return m_iNextState; }
    int32_t GetTimerSeconds() const { return m_timer.m_iSeconds; }
    bool IsTimerRunning() const { return m_timer.IsRunning(); }
    // Whether the player's vote is in; a slot outside the table never votes.
    bool HasExpired(int player) const;

    // Event ids count from 0 again: every machine of a session starts its count together.
    static void ResetIdCounter();

protected:
    // Sends this machine's vote for the countdown just run out.
    void PostTimerExpired();

    int32_t m_iId;
    int32_t m_iState = STATE_NEW;
    int32_t m_iStepCount = 0;
    int32_t m_iNextState = -1;
    CEventTimer m_timer{this};
    // One vote per company slot and the shortline company's.
    uint8_t m_abExpired[kPlayerSlotCount] = {};
};
