// The event base: its lead-in, its countdown and the players' votes.
#include "engine/Event.h"

#include "app/shell/VaspApp.h"
#include "companies/Player.h"
#include "companies/PlayerArray.h"
#include "engine/Game.h"
#include "lib/Logger.h"
#include "lib/Machine.h"

namespace
{
// Events are made on the engine thread only.
// Counted per machine: every machine numbers the same events alike.
PerMachine<int32_t> s_iNextEventId;
} // namespace

CEventTimer::CEventTimer(CEvent* event) : m_pEvent(event)
{
    whoToCue = event;
}

void CEventTimer::enterState(int newState)
{
    Script::enterState(newState);
    // Each entry into state 1 counts one second. TimerTick then either runs the timer again or
    // stops it, so the countdown lasts only as long as TimerTick renews it.
    if (newState == 1 && m_pEvent) m_pEvent->TimerTick();
}

CEvent::CEvent() : m_iId(s_iNextEventId.Get()++)
{
    setName("UnknownEvent");
}

void CEvent::ResetIdCounter()
{
    // Ids go out in the expiry and state-change requests, so machines that share a session must
    // restart the count at the same point for an id to mean the same event on each.
    s_iNextEventId.Get() = 0;
}

void CEvent::doit()
{
    // A pause or a held clock freezes only the lead-in: the remaining seconds stay as they are and
    // the count resumes from there. In other states the timer keeps running.
    if (m_iState == STATE_WAITING && (GetGame().m_bPlayerPause || GetGame().m_bClockHeld)) return;
    m_timer.doit();
}

void CEvent::dump()
{
    if (theLogger)
        theLogger->log(LOG_INFO,
                       "CEvent(%s, id=%d, kind=%d, state=%d, stepCount=%d, nextState=%d, seconds=%d)",
                       getName(), m_iId, GetKind(), m_iState, m_iStepCount, m_iNextState, m_timer.m_iSeconds);
    m_timer.dump();
}

// Zero seconds skips the lead-in, -1 waits with no countdown, and a positive figure counts down
// towards STATE_STARTED.
void CEvent::Start(int32_t seconds)
{
    if (seconds == 0)
    {
        SetState(STATE_STARTED);
        return;
    }
    GetApp().GetUpdateBroadcaster().UpdateEventStart(*this, (uint32_t)(seconds - 1));
    SetState(STATE_WAITING);
    m_timer.m_iSeconds = seconds;
    m_iNextState = STATE_STARTED;
    if (seconds == -1)
    {
        m_timer.Stop();
        return;
    }
    // Votes left from an earlier countdown would otherwise count towards this one.
    if (!GetGame().IsNetworkClient()) ResetExpiredVotes();
    GetApp().GetUpdateBroadcaster().UpdateEventTimer((uint32_t)seconds);
    m_timer.Run();
}

void CEvent::TimerTick()
{
    int32_t& seconds = m_timer.m_iSeconds;
    if (seconds > 0)
    {
        --seconds;
        GetApp().GetUpdateBroadcaster().UpdateEventTimer((uint32_t)seconds);
        // Posted only on the step from 1 to 0, so a count of 3 gives 2, 1, 0 and a single expiry.
        if (seconds == 0) PostTimerExpired();
    }
    // A count that stands at or below 0 has nothing left to count.
    if (seconds <= 0)
        m_timer.Stop();
    else
        m_timer.Run();
}

void CEvent::SetTimer(int32_t seconds, int32_t nextState)
{
    if (seconds != -1)
    {
        // A figure of 0 keeps the votes already cast, and the expiry posted below adds to them.
        if (!GetGame().IsNetworkClient() && seconds >= 1) ResetExpiredVotes();
        m_timer.m_iSeconds = seconds;
        GetApp().GetUpdateBroadcaster().UpdateEventTimer((uint32_t)seconds);
        if (seconds == 0)
        {
            m_timer.Stop();
            PostTimerExpired();
        }
        else
            m_timer.Run();
    }
    else
        m_timer.Stop();
    // Setting this after the expiry is posted is in time, because the request carries no state and
    // TimerExpired reads the field once the votes are complete.
    if (nextState != -1) m_iNextState = nextState;
}

void CEvent::ZeroTimer()
{
    if (m_timer.m_iSeconds <= 0 || !m_timer.IsRunning()) return;
    m_timer.m_iSeconds = 0;
    GetApp().GetUpdateBroadcaster().UpdateEventTimer(0);
    m_timer.Stop();
    PostTimerExpired();
}

void CEvent::PostTimerExpired()
{
    // The step count lets TimerExpired reject an expiry that arrives after the event has moved on.
    GetApp().GetRequestQueue().EventTimerExpired(m_iId, m_iStepCount);
}

void CEvent::ResetExpiredVotes()
{
    CPlayerArray& players = GetGame().GetPlayerArray();
    for (int slot = 0; slot < kPlayerSlotCount; ++slot)
    {
        const CPlayer* player = players.GetPlayer(slot);
        // Empty slots and computer players start as expired, so with two humans the event waits
        // for exactly two votes.
        m_abExpired[slot] = player && player->IsHuman() ? 0 : 1;
    }
}

bool CEvent::HasExpired(int player) const
{
    return player >= 0 && player < kPlayerSlotCount && m_abExpired[player] != 0;
}

void CEvent::TimerExpired(int player, int32_t stepCount)
{
    if (theLogger && theLogger->isEnabled(LOGCAT_Auction, LOG_INFO))
        theLogger->logCategory("Timer Expired from %d for %s", player, getName());
    // A step count of -1 matches whatever step the event is at.
    if (stepCount != m_iStepCount && stepCount != -1)
    {
        if (theLogger && theLogger->isEnabled(LOGCAT_Auction, LOG_WARNING))
            theLogger->logCategory("\tRejected because stepcounts don't match: stepCount=%d, mStepCount=%d",
                                   stepCount, m_iStepCount);
        return;
    }
    // The sender is bound by the engine's handler; a slot outside the table has no vote to give.
    if (player < 0 || player >= kPlayerSlotCount) return;
    m_abExpired[player] = 1;
    // A client records the votes; the host decides.
    if (GetGame().IsNetworkClient()) return;
    for (int slot = 0; slot < kPlayerSlotCount; ++slot)
        if (!m_abExpired[slot])
        {
            if (theLogger && theLogger->isEnabled(LOGCAT_Auction, LOG_INFO))
                theLogger->logCategory("\tPlayer %d is not expired", slot);
            return;
        }
    if (theLogger && theLogger->isEnabled(LOGCAT_Auction, LOG_INFO))
        theLogger->logCategory("\tEverybody is expired. Setting event state to %d", m_iNextState);
    // The change is requested, not made here, so in a networked session it passes through the
    // request queue and is sent to the peers too.
    GetApp().GetRequestQueue().EventChangedState(m_iId, m_iNextState);
}
