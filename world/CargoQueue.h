// CCargoQueue: cargo waiting in a city or at a segment's end, or travelling along a segment, with
// the number of cars it holds. It is a linked queue (first in, first out unless a saved game made
// it sorted by origin time), so queuing allocates nothing. Each cargo carries the time from which
// it may leave; taking, popping and the daily expiry respect it.
//
// Engine-thread state: the lock hooks of the linked queue are kept around taking, purging and
// recounting, and do nothing here.
//
// Every tick asks thousands of queues whether their head may leave, and every day the segments'
// queues are searched for expired cargo: the queue keeps its head's hold time, and once purged a
// list of its cargo in queue order with what expiry reads, so that neither touches the cargo
// records scattered over the arena until one must move. The list is dropped whenever the queue
// changes in a way it does not follow (an insertion in sorted mode, a load) and made again by the
// next purge. Every change of the queue goes through this class's own operations.
#pragma once

#include "lib/LinkedQueue.h"

#include <cstddef>
#include <cstdint>
#include <vector>

class CCargo;
class CVersionedArchive;

class CCargoQueue final : public CLinkedQueue
{
public:
    CCargoQueue() : CLinkedQueue(MODE_FIFO) {}
    // Deletes the cargo still queued.
    ~CCargoQueue() override = default;

    // A fresh empty cargo for loading; null when the cargo arena is full.
    CCargo* CreateElement();
    CLinkedQueueItem* CreateItem() override;
    // Sorted mode only: by origin time.
    bool GoesAfter(CLinkedQueueItem* item, CLinkedQueueItem* tail) override;
    bool GoesBefore(CLinkedQueueItem* item, CLinkedQueueItem* node) override;

    CCargo* GetFirst() const { return (CCargo*)m_pHead; }
    int32_t GetCargoCount() const { return m_nCargoCount; }

    // Forgets every cargo without deleting it; no cars are counted any more.
    void RemoveAll();
    // The linked queue's own changes, with this queue's notes kept.
    void Insert(CLinkedQueueItem* item, bool testTailFirst);
    CLinkedQueueItem* Pop();
    CLinkedQueueItem* PopUnlocked();
    CLinkedQueueItem* Remove(CLinkedQueueItem* item);
    void DeleteAll();
    void DeleteAllUnlocked();
    // Queues the cargo and counts its cars.
    void AddCargo(CCargo* cargo, bool checkTailFirst);
    // The head when it may leave now (its cars no longer counted here), else null. The form with
    // the time takes cargo's now (CCargo::Now) read once by a caller that pops many.
    CCargo* PopReady();
    // The head's hold time is kept beside the queue: most queues have nothing ready, and their
    // heads stay untouched in memory.
    CCargo* PopReady(int32_t now) { return m_tHeadHold > now ? nullptr : popReadyHead(); }
    // Moves up to cars cars, oldest first, to the target queue, each held there for delay from
    // now; a head with more cars than wanted is split. Stops at a head that may not leave yet.
    // Returns the cars moved.
    int TakeCargo(CCargoQueue* target, int cars, int32_t delay);
    int TakeCargo(CCargoQueue* target, int cars, int32_t delay, int32_t now);
    // Deletes the cargo that has expired, the given city being the one at this queue's end: cargo
    // still at its origin after more than half its expiration age, other cargo after twice it.
    // The city books the cars as expired.
    void PurgeExpiredCargo(int cityId);
    // The cars counted again from the cargo queued.
    void RecountCargo();
    void Dump() const;

    // The delay, then the linked queue's form with each cargo's record. Archives before 0.0.5.48
    // hold eight other bytes in place of the delay. 0, or the linked queue's or a cargo's code.
    int ReadWriteGameData(CVersionedArchive& archive) override;

    int32_t m_tDelay = 0;
    int32_t m_nCargoCount = 0;

private:
    // What the daily expiry reads of one queued cargo.
    struct Waiting
    {
        CCargo* cargo;
        int32_t originTime;
        int16_t expirationAge;
        uint16_t origin;
    };
    static constexpr int32_t kNoHead = INT32_MAX;

    // PopReady once the head's hold time has passed.
    CCargo* popReadyHead();
    void noteHead();
    // The list follows an item appended at the tail, or is dropped.
    void noteAdded(CCargo* cargo);
    // The list follows the removal of its first item, or is dropped.
    void notePopped(const CLinkedQueueItem* item);
    void dropWaiting();
    // The earliest time in quarter ticks at which the cargo expires at the city.
    static int64_t expiresAt(const Waiting& w, int cityId);

    int32_t m_tHeadHold = kNoHead; // the head's hold time, kNoHead when empty
    bool m_bWaiting = false;       // m_waiting lists the queue from m_iFirstWaiting on
    std::vector<Waiting> m_waiting;
    size_t m_iFirstWaiting = 0;
    int m_iPurgeCity = -1;                 // the city the list's earliest expiry is for
    int64_t m_tEarliestExpiry = INT64_MIN; // no cargo expires at that city before this
};
