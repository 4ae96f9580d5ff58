// CLinkedQueue: an intrusive singly linked queue of items, first-in first-out or sorted by the
// subclass's ordering hooks. The message queues and the cargo queues build on it; they make the
// lock hooks lock, the base leaves them empty. Pushing and popping allocate nothing.
#pragma once

#include <cstdint>

class CVersionedArchive;

class CLinkedQueueItem
{
public:
    CLinkedQueueItem() = default;
    virtual ~CLinkedQueueItem() = default;
    // A copy is a separate item: it is not linked where the original is.
    CLinkedQueueItem(const CLinkedQueueItem&) {}
    CLinkedQueueItem& operator=(const CLinkedQueueItem&) { return *this; }

    // Saves or loads the item's own fields; 0 on success.
    virtual int ReadWriteGameData(CVersionedArchive& archive) { return 0; }

    CLinkedQueueItem* m_pNext = nullptr;
};

class CLinkedQueue
{
public:
    enum Mode
    {
        MODE_FIFO = 0,
        MODE_SORTED = 1,
    };

    explicit CLinkedQueue(int mode = MODE_FIFO);
    // Deletes every item still queued.
    virtual ~CLinkedQueue();
    CLinkedQueue(const CLinkedQueue&) = delete;
    CLinkedQueue& operator=(const CLinkedQueue&) = delete;

    // Sorted mode: the item goes before the first node for which this is true.
    virtual bool GoesBefore(CLinkedQueueItem* item, CLinkedQueueItem* node) { return false; }
    // Sorted mode, when the caller asks to test the tail first: true appends at once.
    virtual bool GoesAfter(CLinkedQueueItem* item, CLinkedQueueItem* tail) { return false; }
    // A new empty item for loading.
    virtual CLinkedQueueItem* CreateItem() = 0;
    // Mode, item count, then each item's own block, all little-endian. Loading adds the items
    // read to the queue: 0 on success, 1 when an item cannot be made or the archive is short or
    // corrupt, or the code of an item that refused its own block.
    virtual int ReadWriteGameData(CVersionedArchive& archive);
    virtual void Lock() {}
    virtual void Unlock() {}
    virtual void LockForRead() { Lock(); }
    virtual void UnlockForRead() { Unlock(); }

    void Insert(CLinkedQueueItem* item, bool testTailFirst);
    CLinkedQueueItem* Pop();
    CLinkedQueueItem* PopUnlocked();
    // Unlinks the item without locking or deleting it; returns the item that followed it (null
    // also when the item is not queued).
    CLinkedQueueItem* Remove(CLinkedQueueItem* item);
    // Forgets every item without deleting it.
    void RemoveAll();
    void DeleteAll();
    void DeleteAllUnlocked();

    CLinkedQueueItem* GetHead() const { return m_pHead; }
    CLinkedQueueItem* GetTail() const { return m_pTail; }
    int GetMode() const { return m_mode; }
    bool IsEmpty() const { return m_pHead == nullptr; }
    // Walks the queue; no locking.
    int GetCount() const;

protected:
    // Links the item in at the tail; no locking.
    void AppendUnlocked(CLinkedQueueItem* item)
    {
        item->m_pNext = nullptr;
        if (m_pTail)
            m_pTail->m_pNext = item;
        else
            m_pHead = item;
        m_pTail = item;
    }

    CLinkedQueueItem* m_pHead = nullptr;
    CLinkedQueueItem* m_pTail = nullptr;
    int m_mode;
};
