// Cargo queues: adding and popping with the count of cars, taking cars for a train, the daily
// expiry, the dump and the saved form.
#include "world/CargoQueue.h"

#include "engine/Game.h"
#include "lib/Logger.h"
#include "lib/VersionedArchive.h"
#include "world/Cargo.h"
#include "world/City.h"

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

void CCargoQueue::RemoveAll()
{
    CLinkedQueue::RemoveAll();
    m_nCargoCount = 0;
}

void CCargoQueue::AddCargo(CCargo* cargo, bool checkTailFirst)
{
    if (!cargo) return;
    Insert(cargo, checkTailFirst);
    m_nCargoCount += cargo->m_cQuantity;
}

CCargo* CCargoQueue::PopReady()
{
    CCargo* head = GetFirst();
    if (!head || head->m_tHoldInQueueUntil > CCargo::Now()) return nullptr;
    Pop();
    m_nCargoCount -= head->m_cQuantity;
    return head;
}

int CCargoQueue::TakeCargo(CCargoQueue* target, int cars, int32_t delay)
{
    if (!target || target == this) return 0;
    Lock();
    const int32_t now = CCargo::Now();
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
    CCity* city = GetGame().GetCity(cityId);
    CLinkedQueueItem* item = m_pHead;
    while (item)
    {
        CCargo* cargo = static_cast<CCargo*>(item);
        const int64_t age = (int64_t)now - cargo->m_tOriginTime;
        const bool atOrigin = cargo->m_iOrigin == cityId;
        const bool expired =
            (atOrigin && age > cargo->m_tExpirationAge / 2) || age >= 2 * (int64_t)cargo->m_tExpirationAge;
        if (!expired)
        {
            item = item->m_pNext;
            continue;
        }
        item = Remove(cargo);
        if (city)
            city->GetStatisticsLedger().AddEntry(CityCargoStat::ExpiredUnits + cargo->GetClass(),
                                                 (int32_t)cargo->m_cQuantity);
        m_nCargoCount -= cargo->m_cQuantity;
        ++CCargo::GetCounters().expired;
        delete cargo;
    }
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
    RecountCargo();
    return result;
}
