// CLinkedQueue: insertion in either mode, unlinking, and the saved form. Loading reads outside
// input, so the item count is checked against what the archive can still hold and the load
// stops at the first item that runs the archive short.
#include "lib/LinkedQueue.h"

#include "lib/Logger.h"
#include "lib/VersionedArchive.h"

CLinkedQueue::CLinkedQueue(int mode) : m_mode(mode) {}

CLinkedQueue::~CLinkedQueue()
{
    // Virtual calls made during this destructor reach the base's empty lock hooks, so no other
    // thread may still be using the queue.
    DeleteAllUnlocked();
}

int CLinkedQueue::GetCount() const
{
    int count = 0;
    for (CLinkedQueueItem* item = m_pHead; item; item = item->m_pNext)
        ++count;
    return count;
}

void CLinkedQueue::Insert(CLinkedQueueItem* item, bool testTailFirst)
{
    if (!item) return;
    Lock();
    item->m_pNext = nullptr;
    // First-in first-out mode, an empty queue and a passed tail test all append without a walk.
    // The tail test only saves time when items arrive mostly in order.
    if (m_mode == MODE_FIFO || !m_pHead || (testTailFirst && m_pTail && GoesAfter(item, m_pTail)))
        AppendUnlocked(item);
    else
    {
        CLinkedQueueItem* prev = nullptr;
        CLinkedQueueItem* node = m_pHead;
        // Stops at the first node the item goes before. If a subclass sorts by rising keys, 7 put
        // into 2, 5, 9 passes 2 and 5 and is linked before 9. With a strict comparison, equal
        // items keep their order of arrival.
        while (node && !GoesBefore(item, node))
        {
            prev = node;
            node = node->m_pNext;
        }
        item->m_pNext = node;
        if (prev)
            prev->m_pNext = item;
        else
            m_pHead = item;
        // The walk ran off the end, so the item is the new tail.
        if (!node) m_pTail = item;
    }
    Unlock();
}

CLinkedQueueItem* CLinkedQueue::PopUnlocked()
{
    CLinkedQueueItem* item = m_pHead;
    if (!item) return nullptr;
    m_pHead = item->m_pNext;
    // Without this the next append would link onto an item already handed out.
    if (!m_pHead) m_pTail = nullptr;
    item->m_pNext = nullptr;
    return item;
}

CLinkedQueueItem* CLinkedQueue::Pop()
{
    Lock();
    CLinkedQueueItem* item = PopUnlocked();
    Unlock();
    return item;
}

CLinkedQueueItem* CLinkedQueue::Remove(CLinkedQueueItem* item)
{
    if (!item) return nullptr;
    // The links run one way, so the predecessor has to be found by walking from the head. The
    // caller must hold the lock when threads share the queue.
    CLinkedQueueItem* prev = nullptr;
    CLinkedQueueItem* node = m_pHead;
    while (node && node != item)
    {
        prev = node;
        node = node->m_pNext;
    }
    if (!node) return nullptr;
    // Kept before the link is cleared, so a caller can remove items while walking the queue.
    CLinkedQueueItem* next = item->m_pNext;
    if (prev)
        prev->m_pNext = next;
    else
        m_pHead = next;
    if (m_pTail == item) m_pTail = prev;
    item->m_pNext = nullptr;
    return next;
}

void CLinkedQueue::RemoveAll()
{
    Lock();
    // The items keep their old links; whoever holds them must still have pointers to them to free
    // them.
    m_pHead = nullptr;
    m_pTail = nullptr;
    Unlock();
}

void CLinkedQueue::DeleteAll()
{
    Lock();
    DeleteAllUnlocked();
    Unlock();
}

void CLinkedQueue::DeleteAllUnlocked()
{
    // The chain is detached first, so the queue is already empty while the items' destructors run.
    CLinkedQueueItem* item = m_pHead;
    m_pHead = nullptr;
    m_pTail = nullptr;
    while (item)
    {
        CLinkedQueueItem* next = item->m_pNext;
        delete item;
        item = next;
    }
}

int CLinkedQueue::ReadWriteGameData(CVersionedArchive& archive)
{
    if (archive.isStoring())
    {
        // One read lock covers both the count and the items, so the saved header matches what
        // follows it.
        LockForRead();
        archive << (int32_t)m_mode << (int32_t)GetCount();
        for (CLinkedQueueItem* item = m_pHead; item; item = item->m_pNext)
            item->ReadWriteGameData(archive);
        UnlockForRead();
        return archive.failed() ? 1 : 0;
    }

    Lock();
    int32_t mode = 0, count = 0;
    archive >> mode >> count;
    // Every saved item takes at least one byte, so a count beyond the bytes left is corrupt.
    int64_t left = archive.bytesLeft();
    // A negative bytesLeft gives no bound to check against, so the count is then capped at
    // 16777216.
    if (archive.failed() || (mode != MODE_FIFO && mode != MODE_SORTED) || count < 0 ||
        (left >= 0 && count > left) || (left < 0 && count > (1 << 24)))
    {
        if (theLogger)
            theLogger->log(LOG_ERROR, "CLinkedQueue::ReadWriteGameData: bad queue header (mode %d, %d items)",
                           mode, count);
        archive.setFailed();
        Unlock();
        return 1;
    }
    // The saved mode replaces the one given to the constructor, before any item is inserted.
    m_mode = mode;
    for (int32_t i = 0; i < count; ++i)
    {
        CLinkedQueueItem* item = CreateItem();
        if (!item)
        {
            Unlock();
            return 1;
        }
        // An item that refuses its record ends the load with its own code.
        const int code = item->ReadWriteGameData(archive);
        if (code != 0 || archive.failed())
        {
            if (theLogger)
                theLogger->log(LOG_ERROR, "CLinkedQueue::ReadWriteGameData: item %d of %d not read (%d)",
                               i + 1, count, code);
            // This item is not linked yet, so it is deleted here. Items read before it stay in the
            // queue.
            delete item;
            Unlock();
            return code != 0 ? code : 1;
        }
        // Insert takes the lock itself, so it is released around the call; other threads may use
        // the queue in between. Items were saved in queue order, so testing the tail first can
        // spare a walk for each one.
        Unlock();
        Insert(item, true);
        Lock();
    }
    Unlock();
    return 0;
}
