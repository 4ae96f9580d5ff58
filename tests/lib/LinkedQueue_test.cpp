// CLinkedQueue: both insertion modes, unlinking, the lock hooks, and the saved form, including
// archives that claim more items than they hold.
#include "lib/LinkedQueue.h"

#include "lib/VersionedArchive.h"
#include "tests/support/CaptureLogger.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

// A queue item whose saved form is one 32-bit value. Its constructor and destructor keep s_live up
// to date, which lets the tests find items that were leaked or deleted too early.
struct ValueItem : CLinkedQueueItem
{
    explicit ValueItem(int32_t v = 0) : value(v) { ++s_live; }
    ~ValueItem() override { --s_live; }
    int ReadWriteGameData(CVersionedArchive& archive) override
    {
        if (archive.isStoring())
            archive << value;
        else
            archive >> value;
        // The result is 0 even if the archive ran out during the read, so the queue can't learn of
        // a cut-short item from this value.
        return 0;
    }
    int32_t value;
    static inline int s_live = 0;
};

// Orders by value in sorted mode and counts the lock hooks, so that a test sees every change
// made under the lock and the lock released again.
class ValueQueue : public CLinkedQueue
{
public:
    explicit ValueQueue(int mode, bool makeItems = true) : CLinkedQueue(mode), m_makeItems(makeItems) {}
    // The comparison is strict, so a newcomer equal to a queued item does not go before it: equal
    // values stay in the order of their insertion.
    bool GoesBefore(CLinkedQueueItem* item, CLinkedQueueItem* node) override
    {
        ++beforeCalls;
        return value(item) < value(node);
    }
    // Equality counts as after here, which fits GoesBefore: an item equal to the tail is appended
    // behind it on either path.
    bool GoesAfter(CLinkedQueueItem* item, CLinkedQueueItem* tail) override
    {
        ++afterCalls;
        return value(item) >= value(tail);
    }
    // With makeItems off this returns null, which lets a test see how loading copes when no item
    // can be made.
    CLinkedQueueItem* CreateItem() override { return m_makeItems ? new ValueItem : nullptr; }
    void Lock() override
    {
        ++depth;
        ++locks;
    }
    void Unlock() override
    {
        // An unlock without a matching lock fails the test at once, and the early return keeps
        // depth from going negative.
        ASSERT_GT(depth, 0);
        --depth;
    }

    // Lists the values from head to tail and checks the tail pointer as well: it must be the last
    // item of the walk, have no follower, and be null when the queue is empty. Every call
    // therefore also tests the links.
    std::vector<int> values() const
    {
        std::vector<int> out;
        for (CLinkedQueueItem* item = GetHead(); item; item = item->m_pNext)
            out.push_back(value(item));
        if (GetTail())
        {
            EXPECT_EQ(GetTail()->m_pNext, nullptr);
        }
        if (!out.empty())
        {
            EXPECT_EQ(value(GetTail()), out.back());
        }
        else
        {
            EXPECT_EQ(GetTail(), nullptr);
        }
        return out;
    }
    static int value(CLinkedQueueItem* item) { return static_cast<ValueItem*>(item)->value; }

    int depth = 0;
    int locks = 0;
    int beforeCalls = 0;
    int afterCalls = 0;

private:
    bool m_makeItems;
};

// The base ordering hooks: never before, never after.
class PlainQueue : public CLinkedQueue
{
public:
    using CLinkedQueue::CLinkedQueue;
    CLinkedQueueItem* CreateItem() override { return new ValueItem; }
};

TEST(LinkedQueue, FirstInFirstOutAndLockHooks)
{
    ValueQueue queue(CLinkedQueue::MODE_FIFO);
    EXPECT_EQ(queue.Pop(), nullptr);
    for (int v : {5, 1, 3})
        queue.Insert(new ValueItem(v), false);
    EXPECT_EQ(queue.values(), (std::vector<int>{5, 1, 3}));
    EXPECT_EQ(queue.beforeCalls + queue.afterCalls, 0);
    EXPECT_EQ(queue.locks, 4); // the empty pop and three inserts
    EXPECT_EQ(queue.depth, 0);

    CLinkedQueueItem* head = queue.Pop();
    EXPECT_EQ(ValueQueue::value(head), 5);
    EXPECT_EQ(head->m_pNext, nullptr);
    delete head;
    // PopUnlocked() leaves the hooks alone, for callers that hold the lock already. Of the two
    // pops here only the first one counts, so locks goes from 4 to 5.
    head = queue.PopUnlocked();
    EXPECT_EQ(ValueQueue::value(head), 1);
    delete head;
    EXPECT_EQ(queue.locks, 5);
    EXPECT_EQ(queue.values(), (std::vector<int>{3}));
    // Taking the last item must clear the tail along with the head. A stale tail would make the
    // next Insert() link 8 behind a deleted item.
    delete queue.Pop();
    EXPECT_TRUE(queue.IsEmpty());
    EXPECT_EQ(queue.GetTail(), nullptr);
    queue.Insert(new ValueItem(8), false);
    EXPECT_EQ(queue.values(), (std::vector<int>{8}));
}

TEST(LinkedQueue, SortedInsertion)
{
    // The base hooks never answer true: sorted mode keeps insertion order.
    {
        PlainQueue queue(CLinkedQueue::MODE_SORTED);
        for (int v : {4, 2, 9, 2})
            queue.Insert(new ValueItem(v), true);
        std::vector<int> values;
        for (CLinkedQueueItem* item = queue.GetHead(); item; item = item->m_pNext)
            values.push_back(ValueQueue::value(item));
        EXPECT_EQ(values, (std::vector<int>{4, 2, 9, 2}));
        EXPECT_EQ(queue.GetCount(), 4);
    }

    ValueQueue queue(CLinkedQueue::MODE_SORTED);
    // Without the tail test each item is placed by GoesBefore alone. 2 goes before 4, 9 falls
    // through to the end, the second 2 passes the first and stops at 4, 7 stops at 9, and 1
    // becomes the new head.
    for (int v : {4, 2, 9, 2, 7, 1})
        queue.Insert(new ValueItem(v), false);
    EXPECT_EQ(queue.values(), (std::vector<int>{1, 2, 2, 4, 7, 9}));
    EXPECT_EQ(queue.afterCalls, 0);

    // Testing the tail first: a newcomer that goes after the tail is appended without a walk.
    int before = queue.beforeCalls;
    // 12 is not less than the tail's 9, so one GoesAfter call settles it and beforeCalls does not
    // move.
    queue.Insert(new ValueItem(12), true);
    EXPECT_EQ(queue.afterCalls, 1);
    EXPECT_EQ(queue.beforeCalls, before);
    // One that does not is placed by the walk.
    queue.Insert(new ValueItem(3), true);
    // 3 fails against the tail's 12, and the walk then puts it in front of 4.
    EXPECT_EQ(queue.afterCalls, 2);
    EXPECT_EQ(queue.values(), (std::vector<int>{1, 2, 2, 3, 4, 7, 9, 12}));
    EXPECT_EQ(queue.depth, 0);
}

TEST(LinkedQueue, RemoveUnlinksAndReturnsTheFollower)
{
    ValueQueue queue(CLinkedQueue::MODE_FIFO);
    std::vector<ValueItem*> items;
    for (int v : {1, 2, 3, 4})
    {
        items.push_back(new ValueItem(v));
        queue.Insert(items.back(), false);
    }
    int locks = queue.locks;
    // Remove() returns the item that followed the removed one, so a caller can go on from there.
    // Taking 2 out of 1, 2, 3, 4 gives 3; taking the head 1 gives 3 again, since 2 is gone; the
    // tail 4 has no follower.
    EXPECT_EQ(queue.Remove(items[1]), items[2]); // middle
    EXPECT_EQ(queue.Remove(items[0]), items[2]); // head
    EXPECT_EQ(queue.Remove(items[3]), nullptr);  // tail
    EXPECT_EQ(queue.locks, locks);               // Remove does not lock
    EXPECT_EQ(queue.values(), (std::vector<int>{3}));
    // Null is also the answer for a removed tail, so the result alone does not tell whether the
    // item was queued.
    EXPECT_EQ(queue.Remove(items[1]), nullptr); // no longer queued: nothing happens
    EXPECT_EQ(queue.values(), (std::vector<int>{3}));
    // The tail moved back, so a new item lands after 3.
    queue.Insert(items[3], false);
    EXPECT_EQ(queue.values(), (std::vector<int>{3, 4}));
    // Remove() does not delete, so the two items left outside belong to the test. 3 and 4 are
    // queued again and go with the queue.
    delete items[0];
    delete items[1];
}

TEST(LinkedQueue, RemoveAllForgetsAndDeleteAllDeletes)
{
    int before = ValueItem::s_live;
    std::vector<ValueItem*> kept;
    {
        ValueQueue queue(CLinkedQueue::MODE_FIFO);
        for (int v = 0; v < 3; ++v)
        {
            kept.push_back(new ValueItem(v));
            queue.Insert(kept.back(), false);
        }
        queue.RemoveAll();
        EXPECT_TRUE(queue.IsEmpty());
        EXPECT_EQ(ValueItem::s_live, before + 3);

        // The same items can be queued again because RemoveAll() only unlinked them. After
        // DeleteAll() the pointers in kept are dead and must not be used.
        for (ValueItem* item : kept)
            queue.Insert(item, false);
        queue.DeleteAll();
        EXPECT_EQ(ValueItem::s_live, before);
        EXPECT_EQ(queue.GetTail(), nullptr);

        queue.Insert(new ValueItem(1), false);
        queue.Insert(new ValueItem(2), false);
        queue.DeleteAllUnlocked();
        EXPECT_EQ(ValueItem::s_live, before);
        EXPECT_EQ(queue.depth, 0);

        // The destructor deletes whatever is still queued.
        queue.Insert(new ValueItem(1), false);
    }
    EXPECT_EQ(ValueItem::s_live, before);
}

// Builds the bytes of an archive by hand, low byte first: 3 becomes 3, 0, 0, 0.
std::vector<uint8_t> le32(std::initializer_list<uint32_t> words)
{
    std::vector<uint8_t> out;
    for (uint32_t w : words)
        for (int b = 0; b < 4; ++b)
            out.push_back((uint8_t)(w >> (8 * b)));
    return out;
}

TEST(LinkedQueue, SavesAndLoadsModeCountAndItems)
{
    platform::MemFile file;
    {
        ValueQueue queue(CLinkedQueue::MODE_SORTED);
        for (int v : {30, 10, 20})
            queue.Insert(new ValueItem(v), false);
        CVersionedArchive out(&file, platform::Archive::store);
        EXPECT_EQ(queue.ReadWriteGameData(out), 0);
        out.flush();
        EXPECT_EQ(queue.depth, 0);
    }
    // Sorted mode is saved as 1, then comes the count 3, then the items in queue order, not in the
    // order 30, 10, 20 of their insertion.
    EXPECT_EQ(file.data(), le32({1, 3, 10, 20, 30}));

    file.seek(0, platform::File::begin);
    // Starts in the other mode, so the sorted mode seen after loading can only have come from the
    // archive.
    ValueQueue loaded(CLinkedQueue::MODE_FIFO);
    CVersionedArchive in(&file, platform::Archive::load);
    EXPECT_EQ(loaded.ReadWriteGameData(in), 0);
    EXPECT_EQ(loaded.GetMode(), CLinkedQueue::MODE_SORTED);
    EXPECT_EQ(loaded.values(), (std::vector<int>{10, 20, 30}));
    EXPECT_EQ(loaded.depth, 0);
    // Each loaded item went in through Insert, testing the tail first.
    EXPECT_EQ(loaded.afterCalls, 2);
}

TEST(LinkedQueue, LoadingBadArchivesStopsCleanly)
{
    struct Case
    {
        const char* what;
        std::vector<uint8_t> bytes;
        bool makeItems;
        std::vector<int> loaded;
    };
    // A bad header must load nothing, even where some item data follows: the first case has room
    // for two items, yet none is kept. Failures further on keep the items that were read whole.
    const Case cases[] = {
        {"count far beyond the file", le32({0, 0x7FFFFFFF, 1, 2}), true, {}},
        {"negative count", le32({0, 0xFFFFFFFF, 1}), true, {}},
        {"unknown mode", le32({7, 1, 1}), true, {}},
        {"header cut short", {0, 0, 0, 0, 2, 0}, true, {}},
        {"last item cut short",
         []
         {
             // The count says 3, but after 1 and 2 only two bytes of the third value are left.
             std::vector<uint8_t> b = le32({0, 3, 1, 2});
             b.push_back(9);
             b.push_back(9);
             return b;
         }(),
         true,
         {1, 2}},
        {"no item made", le32({0, 2, 1, 2}), false, {}},
    };
    for (const Case& c : cases)
    {
        ScopedCaptureLogger log;
        int before = ValueItem::s_live;
        {
            platform::MemFile file(c.bytes);
            CVersionedArchive in(&file, platform::Archive::load);
            ValueQueue queue(CLinkedQueue::MODE_FIFO, c.makeItems);
            EXPECT_EQ(queue.ReadWriteGameData(in), 1) << c.what;
            EXPECT_EQ(queue.values(), c.loaded) << c.what;
            EXPECT_EQ(queue.depth, 0) << c.what;
            // Only the items in the queue may be alive, so the half-read item has to be deleted
            // and not leaked. The check after the scope covers those that were kept.
            EXPECT_EQ(ValueItem::s_live, before + (int)c.loaded.size()) << c.what;
        }
        EXPECT_EQ(ValueItem::s_live, before) << c.what;
    }
}

} // namespace
