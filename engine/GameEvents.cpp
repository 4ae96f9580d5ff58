// The game object's side of events: the current event under the event lock, the routing of the
// three event commands to it, and the scripts run once per game step.
#include "engine/Game.h"

#include "engine/Event.h"
#include "engine/EventList.h"
#include "lib/DebugOptions.h"
#include "lib/Logger.h"

void CGame::RunScripts()
{
    // The list runs before this method takes the event lock. If it makes an event current through
    // SetCurrentEvent, that event already gets its first run in this step.
    m_pEventList->doit();
    platform::CriticalSectionLock hold(m_eventLock);
    if (m_pCurrentAuction) m_pCurrentAuction->doit();
}

// The previous event is replaced but not deleted. Deleting is done by DropCurrentEvent and
// EndCurrentEvent.
void CGame::SetCurrentEvent(CEvent* event)
{
    platform::CriticalSectionLock hold(m_eventLock);
    m_pCurrentAuction = event;
}

// Despite its name the member can hold an event of another kind, so the kind is tested and such an
// event gives null.
CEvent* CGame::GetCurrentAuction() const
{
    return m_pCurrentAuction && m_pCurrentAuction->IsKind(CEvent::KIND_AUCTION) ? m_pCurrentAuction : nullptr;
}

int32_t CGame::GetCurrentAuctionId() const
{
    const CEvent* auction = GetCurrentAuction();
    return auction ? auction->GetId() : -1;
}

// The id guards against a late timer: if another event has become current, the expiry is ignored.
void CGame::EventTimerExpired(int player, int32_t eventId, int32_t stepCount)
{
    platform::CriticalSectionLock hold(m_eventLock);
    if (m_pCurrentAuction && m_pCurrentAuction->GetId() == eventId)
        m_pCurrentAuction->TimerExpired(player, stepCount);
}

void CGame::EventChangedState(int32_t eventId, int32_t state)
{
    platform::CriticalSectionLock hold(m_eventLock);
    if (!m_pCurrentAuction)
    {
        if (theLogger)
            theLogger->log(LOG_INFO, "CGame::EventChangedState found no current event, expected event %d",
                           eventId);
        return;
    }
    if (m_pCurrentAuction->GetId() != eventId)
    {
        if (theLogger)
            theLogger->log(LOG_INFO, "CGame::EventChangedState expected event %d but found event %d", eventId,
                           m_pCurrentAuction->GetId());
        return;
    }
    m_pCurrentAuction->SetState(state);
    // The pointer is tested again because SetState may lead to the event being dropped.
    if (m_pCurrentAuction && m_pCurrentAuction->GetState() == CEvent::STATE_ENDED)
    {
        if (theDebugOptions.TRACE_EVENT_STUFF && theLogger)
            theLogger->log(LOG_INFO, "CGame::EventChangedState(%d) deleting event after SetState(%d)",
                           eventId, state);
        // The lock is still held here and DropCurrentEvent takes it again, so it must be
        // re-entrant.
        DropCurrentEvent();
    }
}

void CGame::ZeroEventTimer(int32_t eventId)
{
    platform::CriticalSectionLock hold(m_eventLock);
    if (!m_pCurrentAuction)
    {
        if (theLogger)
            theLogger->log(LOG_INFO, "CGame::ZeroEventTimer found no current event, expected event %d",
                           eventId);
        return;
    }
    if (m_pCurrentAuction->GetId() != eventId)
    {
        if (theLogger)
            theLogger->log(LOG_INFO, "CGame::ZeroEventTimer expected event %d but found event %d", eventId,
                           m_pCurrentAuction->GetId());
        return;
    }
    m_pCurrentAuction->ZeroTimer();
}

void CGame::DropCurrentEvent()
{
    {
        platform::CriticalSectionLock hold(m_eventLock);
        delete m_pCurrentAuction;
        m_pCurrentAuction = nullptr;
    }
    // The list is told after the pointer is cleared, so it finds no finished event still current.
    m_pEventList->EventFinished(true);
}

// Unlike DropCurrentEvent, this lets the event run its End() first and does not report it to the
// list.
void CGame::EndCurrentEvent()
{
    platform::CriticalSectionLock hold(m_eventLock);
    if (!m_pCurrentAuction) return;
    m_pCurrentAuction->End();
    delete m_pCurrentAuction;
    m_pCurrentAuction = nullptr;
}

void CGame::ResetEvents()
{
    // The current event has to end while the list and its ids are still intact.
    EndCurrentEvent();
    m_pEventList->Clear();
    CEvent::ResetIdCounter();
}
