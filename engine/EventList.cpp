// The event list's queue and its state machine.
#include "engine/EventList.h"

#include "engine/Event.h"
#include "engine/Game.h"

CEventListScript::CEventListScript(CEventList* list) : m_pList(list)
{
    whoToCue = list;
}

void CEventListScript::enterState(int newState)
{
    Script::enterState(newState);
    m_pList->EnterState(newState);
}

const char* CEventListScript::stateName(int someState)
{
    switch (someState)
    {
    case CEventList::EL_INIT:
        return "EL_INIT";
    case CEventList::EL_QUEUE_EVENT:
        return "EL_QUEUE_EVENT";
    case CEventList::EL_IDLE:
        return "EL_IDLE";
    case CEventList::EL_CLEANUP:
        return "EL_CLEANUP";
    default:
        return Script::stateName(someState);
    }
}

CEventList::CEventList()
{
    setName("EventList");
}

void CEventList::QueueEvent(CEvent* event)
{
    if (!event) return;
    m_queue.add(event);
    if (m_queue.getUsedSize() == 1 && !GetGame().GetCurrentEvent())
    {
        m_bSkipWait = false;
        m_script.gotoState(EL_QUEUE_EVENT);
    }
}

void CEventList::EventFinished(bool skipWait)
{
    if (m_queue.getUsedSize() == 0 || GetGame().GetCurrentEvent()) return;
    m_bSkipWait = skipWait;
    m_script.gotoState(EL_QUEUE_EVENT);
}

void CEventList::Clear()
{
    m_queue.deleteAll();
    m_script.gotoState(EL_IDLE);
}

void CEventList::EnterState(int state)
{
    switch (state)
    {
    case EL_INIT:
        m_script.gotoState(m_queue.getUsedSize() > 0 ? EL_QUEUE_EVENT : EL_IDLE);
        break;
    case EL_QUEUE_EVENT:
    {
        auto* event = static_cast<CEvent*>(m_queue.takeAt(0));
        if (!event)
        {
            m_script.gotoState(EL_IDLE);
            break;
        }
        if (!event->CanStart())
        {
            delete event;
            // The list stays here and offers the next queued event on its next pass; nothing else
            // would start the events queued behind this one.
            m_script.gotoState(EL_QUEUE_EVENT);
            break;
        }
        {
            // A reader under the event lock sees the new current event only once it has started.
            platform::CriticalSectionLock hold(GetGame().GetEventLock());
            GetGame().SetCurrentEvent(event);
            event->Start(m_bSkipWait ? 0 : CEvent::kLeadInSeconds);
        }
        m_bSkipWait = false;
        m_script.gotoState(EL_IDLE);
        // An event may end in its own start (an auction with nothing left to sell): it goes as if
        // its end had been executed, or it would stay current for ever and hold up the queue.
        if (event->GetState() == CEvent::STATE_ENDED) GetGame().DropCurrentEvent();
        break;
    }
    default: // idle and cleanup wait to be told
        break;
    }
}
