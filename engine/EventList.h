// CEventList: the events waiting their turn. Only one event runs at a time (the game object's
// current event); the list is a small state machine that starts the next queued event when none
// is current: after a lead-in that every human player's machine must run out, or at once when it
// follows directly on one that just ended. The engine thread runs it once per game step.
#pragma once

#include "lib/ArrayList.h"
#include "lib/Script.h"

class CEvent;
class CEventList;

// The list's state machine.
class CEventListScript : public Script
{
public:
    explicit CEventListScript(CEventList* list);

    void enterState(int newState) override;
    const char* stateName(int someState) override;
    int GetCurrentState() const { return state; }

private:
    CEventList* m_pList;
};

class CEventList : public LibObject
{
public:
    enum : int32_t
    {
        EL_INIT = 0,
        EL_QUEUE_EVENT = 1,
        EL_IDLE = 2,
        EL_CLEANUP = 3,
    };

    CEventList();
    ~CEventList() override = default;
    CEventList(const CEventList&) = delete;
    CEventList& operator=(const CEventList&) = delete;

    void doit() override { m_script.doit(); }

    // Takes the event over and appends it; a first event with nothing current starts on the next
    // pass, after the lead-in.
    void QueueEvent(CEvent* event);
    // The current event has gone: the next queued one starts on the next pass, at once when asked
    // to skip the lead-in.
    void EventFinished(bool skipWait);
    // Deletes every queued event and goes idle (play has ended).
    void Clear();

    int GetQueuedCount() const { return m_queue.getUsedSize(); }
    int GetState() const { return m_script.GetCurrentState(); }

private:
    friend class CEventListScript;
    void EnterState(int state);

    CEventListScript m_script{this};
    bool m_bSkipWait = false;
    // Owning and locked: events arrive in order and leave from the front.
    ArrayList m_queue{true, true, 128, 32};
};
