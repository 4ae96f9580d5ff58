// Cargo queues: adding and popping with the count of cars, taking cars for a train, the daily
// expiry, the dump and the saved form.
#include "world/CargoQueue.h"

#include "engine/Game.h"
#include "lib/Logger.h"
#include "lib/VersionedArchive.h"
#include "world/Cargo.h"
#include "world/City.h"

#include <algorithm>
#include <cstdio>

namespace
{
// From this version the queue's delay is saved; before it, eight other bytes stand there.
constexpr uint32_t kQueueDelayVersion = CVersionedArchive::MakeVersion(0, 0, 5, 48);
} // namespace

CCargo* CCargoQueue::CreateElement()
{
    return new CCargo;
}

CLinkedQueueItem* CCargoQueue::CreateItem()
{
    return CreateElement();
}

bool CCargoQueue::GoesAfter(CLinkedQueueItem* item, CLinkedQueueItem* tail)
{
    return static_cast<CCargo*>(item)->m_tOriginTime >= static_cast<CCargo*>(tail)->m_tOriginTime;
}

bool CCargoQueue::GoesBefore(CLinkedQueueItem* item, CLinkedQueueItem* node)
{
    return static_cast<CCargo*>(item)->m_tOriginTime <= static_cast<CCargo*>(node)->m_tOriginTime;
}

// ---- The notes beside the queue --------------------------------------------------------------

void CCargoQueue::noteHead()
{
    m_tHeadHold = m_pHead ? static_cast<CCargo*>(m_pHead)->m_tHoldInQueueUntil : kNoHead;
}

void CCargoQueue::noteAdded(CCargo* cargo)
{
    if (!m_bWaiting) return;
    if (m_pTail != cargo)
    {
        dropWaiting();
        return;
    }
    const Waiting w{cargo, cargo->m_tOriginTime, cargo->m_tExpirationAge, cargo->m_iOrigin};
    m_waiting.push_back(w);
    m_tEarliestExpiry = std::min(m_tEarliestExpiry, expiresAt(w, m_iPurgeCity));
}

void CCargoQueue::notePopped(const CLinkedQueueItem* item)
{
    if (!m_bWaiting || !item) return;
    if (m_iFirstWaiting >= m_waiting.size() || m_waiting[m_iFirstWaiting].cargo != item)
    {
        dropWaiting();
        return;
    }
    ++m_iFirstWaiting;
    // The front is given back now and then, so the list grows with the queue and not with time.
    if (m_iFirstWaiting >= 64 && m_iFirstWaiting * 2 >= m_waiting.size())
    {
        m_waiting.erase(m_waiting.begin(), m_waiting.begin() + (std::ptrdiff_t)m_iFirstWaiting);
        m_iFirstWaiting = 0;
    }
}

void CCargoQueue::dropWaiting()
{
    m_bWaiting = false;
    m_waiting.clear();
    m_iFirstWaiting = 0;
    m_iPurgeCity = -1;
    m_tEarliestExpiry = INT64_MIN;
}

int64_t CCargoQueue::expiresAt(const Waiting& w, int cityId)
{
    // Still at its origin: once older than half its expiration age; elsewhere at twice it.
    const int64_t twice = (int64_t)w.originTime + 2 * (int64_t)w.expirationAge;
    if (w.origin != cityId) return twice;
    return std::min(twice, (int64_t)w.originTime + w.expirationAge / 2 + 1);
}

// ---- The linked queue's changes ---------------------------------------------------------------

void CCargoQueue::Insert(CLinkedQueueItem* item, bool testTailFirst)
{
    if (!item) return;
    const CLinkedQueueItem* head = m_pHead;
    // The lock hooks do nothing here, so the common case, first in first out, links in directly.
    if (m_mode == MODE_FIFO)
        AppendUnlocked(item);
    else
        CLinkedQueue::Insert(item, testTailFirst);
    noteAdded(static_cast<CCargo*>(item));
    // A queued cargo's hold time never changes, so the note stands while the head does.
    if (m_pHead != head) noteHead();
}

CLinkedQueueItem* CCargoQueue::Pop()
{
    Lock();
    CLinkedQueueItem* item = PopUnlocked();
    Unlock();
    return item;
}

CLinkedQueueItem* CCargoQueue::PopUnlocked()
{
    CLinkedQueueItem* item = CLinkedQueue::PopUnlocked();
    notePopped(item);
    noteHead();
    return item;
}

CLinkedQueueItem* CCargoQueue::Remove(CLinkedQueueItem* item)
{
    CLinkedQueueItem* next = CLinkedQueue::Remove(item);
    dropWaiting();
    noteHead();
    return next;
}

void CCargoQueue::DeleteAll()
{
    Lock();
    DeleteAllUnlocked();
    Unlock();
}

void CCargoQueue::DeleteAllUnlocked()
{
    CLinkedQueue::DeleteAllUnlocked();
    dropWaiting();
    noteHead();
}

void CCargoQueue::RemoveAll()
{
    CLinkedQueue::RemoveAll();
    m_nCargoCount = 0;
    dropWaiting();
    noteHead();
}

// ---- Cargo ------------------------------------------------------------------------------------

void CCargoQueue::AddCargo(CCargo* cargo, bool checkTailFirst)
{
    if (!cargo) return;
    Insert(cargo, checkTailFirst);
    m_nCargoCount += cargo->m_cQuantity;
}

CCargo* CCargoQueue::PopReady()
{
    return PopReady(CCargo::Now());
}

CCargo* CCargoQueue::popReadyHead()
{
    CCargo* head = GetFirst();
    if (!head) return nullptr;
    Pop();
    m_nCargoCount -= head->m_cQuantity;
    return head;
}

int CCargoQueue::TakeCargo(CCargoQueue* target, int cars, int32_t delay)
{
    return TakeCargo(target, cars, delay, CCargo::Now());
}

int CCargoQueue::TakeCargo(CCargoQueue* target, int cars, int32_t delay, int32_t now)
{
    if (!target || target == this) return 0;
    Lock();
    int taken = 0;
    int remaining = cars;
    while (remaining > 0 && m_pHead)
    {
        CCargo* head = GetFirst();
        // A head that may not leave yet holds back everything behind it, whole or in part.
        if (head->m_tHoldInQueueUntil > now) break;
        CCargo* moving = nullptr;
        if (head->m_cQuantity > remaining)
        {
            moving = head->SplitCargo(remaining);
            if (!moving) break;
        }
        else
        {
            moving = static_cast<CCargo*>(PopUnlocked());
        }
        m_nCargoCount -= moving->m_cQuantity;
        moving->m_tHoldInQueueUntil = CCargo::AddTimes(delay, now);
        target->AddCargo(moving, true);
        taken += moving->m_cQuantity;
        remaining -= moving->m_cQuantity;
    }
    Unlock();
    return taken;
}

void CCargoQueue::PurgeExpiredCargo(int cityId)
{
    Lock();
    const int32_t now = CCargo::Now();
    // The list's earliest expiry says whether anything can have expired since the last purge.
    if (m_bWaiting && cityId == m_iPurgeCity && now < m_tEarliestExpiry)
    {
        Unlock();
        return;
    }
    if (!m_bWaiting)
    {
        m_waiting.clear();
        m_iFirstWaiting = 0;
        for (CLinkedQueueItem* item = m_pHead; item; item = item->m_pNext)
        {
            CCargo* cargo = static_cast<CCargo*>(item);
            m_waiting.push_back(
                Waiting{cargo, cargo->m_tOriginTime, cargo->m_tExpirationAge, cargo->m_iOrigin});
        }
        m_bWaiting = true;
    }
    m_iPurgeCity = cityId;
    m_tEarliestExpiry = INT64_MAX;

    // In queue order, as a walk of the queue would find them; the cargo kept before an expired one
    // is the one it is unlinked from.
    CCity* city = GetGame().GetCity(cityId);
    CCargo* kept = nullptr;
    size_t out = 0;
    for (size_t i = m_iFirstWaiting; i < m_waiting.size(); ++i)
    {
        const Waiting w = m_waiting[i];
        const int64_t expiry = expiresAt(w, cityId);
        if (now < expiry)
        {
            m_waiting[out++] = w;
            kept = w.cargo;
            m_tEarliestExpiry = std::min(m_tEarliestExpiry, expiry);
            continue;
        }
        CCargo* cargo = w.cargo;
        if (kept)
            kept->m_pNext = cargo->m_pNext;
        else
            m_pHead = cargo->m_pNext;
        if (m_pTail == cargo) m_pTail = kept;
        cargo->m_pNext = nullptr;
        if (city)
            city->GetStatisticsLedger().AddEntry(CityCargoStat::ExpiredUnits + cargo->GetClass(),
                                                 (int32_t)cargo->m_cQuantity);
        m_nCargoCount -= cargo->m_cQuantity;
        ++CCargo::GetCounters().expired;
        delete cargo;
    }
    m_waiting.resize(out);
    m_iFirstWaiting = 0;
    noteHead();
    Unlock();
}

void CCargoQueue::RecountCargo()
{
    Lock();
    int32_t count = 0;
    for (CLinkedQueueItem* item = m_pHead; item; item = item->m_pNext)
        count += static_cast<CCargo*>(item)->m_cQuantity;
    m_nCargoCount = count;
    Unlock();
}

void CCargoQueue::Dump() const
{
    if (!theLogger) return;
    char address[32];
    std::snprintf(address, sizeof address, "0x%08llx", (unsigned long long)(uintptr_t)this);
    theLogger->log(LOG_INFO, "CCargoQueue::Dump this=%s", address);
    theLogger->log(LOG_INFO, "   m_tDelay = %d", m_tDelay);
    theLogger->log(LOG_INFO, "   m_nCargoCount = %d", m_nCargoCount);
}

int CCargoQueue::ReadWriteGameData(CVersionedArchive& archive)
{
    if (archive.isStoring())
    {
        archive << (uint32_t)m_tDelay;
        return CLinkedQueue::ReadWriteGameData(archive);
    }
    if (archive.GetVersion() < kQueueDelayVersion)
    {
        uint64_t skipped = 0;
        archive >> skipped;
        m_tDelay = 0;
    }
    else
    {
        uint32_t delay = 0;
        archive >> delay;
        m_tDelay = (int32_t)delay;
    }
    int result = archive.failed() ? 1 : CLinkedQueue::ReadWriteGameData(archive);
    // The load queued its cargo itself.
    dropWaiting();
    noteHead();
    RecountCargo();
    return result;
}
