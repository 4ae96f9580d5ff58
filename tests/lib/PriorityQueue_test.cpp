// PriorityQueue: smallest first, the exact tie rules of the sifts, handle indices, growth and
// who deletes the objects.
#include "lib/PriorityQueue.h"

#include "tests/support/TestObjects.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <vector>

namespace
{

// Pops everything and returns (value, tag) pairs; the objects are deleted.
std::vector<std::pair<int, int>> drain(PriorityQueue& queue)
{
    std::vector<std::pair<int, int>> out;
    while (LibObject* object = queue.pop())
    {
        IntObject* item = static_cast<IntObject*>(object);
        out.emplace_back(item->value, item->tag);
        delete item;
    }
    return out;
}

TEST(PriorityQueue, PopsAscendingAndKeepsHandleIndicesCurrent)
{
    PriorityQueue queue(false);
    queue.setCapacity(4);
    std::mt19937 random(7);
    std::map<LibObject*, PriorityQueueHandle*> live;

    // Every live handle must sit at a distinct index in [1, count], and each one's parent
    // (index / 2) must hold an object no larger than its own.
    auto checkHeap = [&]()
    {
        std::map<int, PriorityQueueHandle*> byIndex;
        for (auto& [object, handle] : live)
        {
            ASSERT_EQ(handle->object, object);
            ASSERT_GE(handle->index, 1);
            ASSERT_LE(handle->index, queue.getCount());
            ASSERT_TRUE(byIndex.emplace(handle->index, handle).second);
        }
        ASSERT_EQ((int)byIndex.size(), queue.getCount());
        for (auto& [index, handle] : byIndex)
        {
            if (index > 1)
            {
                ASSERT_LE(static_cast<IntObject*>(byIndex[index / 2]->object)->value,
                          static_cast<IntObject*>(handle->object)->value);
            }
        }
    };

    for (int round = 0; round < 300; ++round)
    {
        if (random() % 3 != 0 || live.empty())
        {
            IntObject* object = new IntObject((int)(random() % 50), round);
            PriorityQueueHandle* handle = queue.push(object);
            ASSERT_NE(handle, nullptr);
            live[object] = handle;
        }
        else
        {
            int smallest = 1 << 30;
            for (auto& entry : live)
                smallest = std::min(smallest, static_cast<IntObject*>(entry.first)->value);
            LibObject* object = queue.pop();
            ASSERT_EQ(static_cast<IntObject*>(object)->value, smallest);
            live.erase(object);
            delete object;
        }
        checkHeap();
    }
    std::vector<std::pair<int, int>> rest = drain(queue);
    ASSERT_EQ(rest.size(), live.size());
    for (size_t i = 1; i < rest.size(); ++i)
        EXPECT_LE(rest[i - 1].first, rest[i].first);
    EXPECT_EQ(queue.getCount(), 0);
}

// Equal objects never pass each other: a newcomer does not rise above an equal parent, and a
// sinking object does not go below an equal child. The pop order follows from that exactly.
TEST(PriorityQueue, TiesFollowTheSiftRules)
{
    struct Case
    {
        std::vector<std::pair<int, int>> pushes; // (value, tag)
        std::vector<int> expectedTags;
    };
    const Case cases[] = {
        // A pushed 3 stays below the root 3; then it comes up only after the root leaves.
        {{{3, 0}, {5, 1}, {3, 2}}, {0, 2, 1}},
        // Three equal: the last one is moved to the root on the first pop and stays there.
        {{{5, 0}, {5, 1}, {5, 2}}, {0, 2, 1}},
        {{{5, 0}, {5, 1}, {5, 2}, {5, 3}}, {0, 3, 2, 1}},
        // A smaller newcomer rises to the root, pulling its equal parents down one level each.
        {{{5, 0}, {5, 1}, {5, 2}, {1, 3}}, {3, 1, 2, 0}},
    };
    for (const Case& c : cases)
    {
        PriorityQueue queue(true);
        queue.setCapacity(8);
        for (auto [value, tag] : c.pushes)
            queue.push(new IntObject(value, tag));
        std::vector<int> tags;
        for (auto [value, tag] : drain(queue))
            tags.push_back(tag);
        EXPECT_EQ(tags, c.expectedTags);
    }
}

TEST(PriorityQueue, GrowsByDoublingFromAnyCapacity)
{
    PriorityQueue queue(true);
    EXPECT_EQ(queue.pop(), nullptr);
    // Never sized: the first push still finds room.
    IntObject first(9);
    ASSERT_NE(queue.push(&first), nullptr);
    EXPECT_EQ(queue.getCapacity(), 1);

    queue.setCapacity(2); // forgets the first object without deleting it
    queue.push(new IntObject(2));
    queue.push(new IntObject(1));
    EXPECT_EQ(queue.getCapacity(), 2);
    queue.push(new IntObject(3));
    EXPECT_EQ(queue.getCapacity(), 4);
    EXPECT_EQ(queue.getCount(), 3);
    std::vector<std::pair<int, int>> out = drain(queue);
    ASSERT_EQ(out.size(), 3u);
    EXPECT_EQ(out[0].first, 1);
    EXPECT_EQ(out[2].first, 3);
    EXPECT_EQ(queue.pop(), nullptr);
}

TEST(PriorityQueue, OwnershipOfObjects)
{
    int before = IntObject::s_live;
    std::vector<IntObject*> kept;
    {
        // setCapacity empties the queue without deleting, even in an owning queue, and never
        // shrinks the array.
        PriorityQueue queue(true);
        queue.setCapacity(8);
        for (int i = 0; i < 5; ++i)
        {
            kept.push_back(new IntObject(i));
            queue.push(kept.back());
        }
        queue.setCapacity(3);
        EXPECT_EQ(queue.getCount(), 0);
        EXPECT_EQ(queue.getCapacity(), 8);
        EXPECT_EQ(queue.pop(), nullptr);
        EXPECT_EQ(IntObject::s_live, before + 5);

        // The destructor of an owning queue deletes what is still queued.
        queue.push(new IntObject(1));
        queue.push(new IntObject(2));
    }
    EXPECT_EQ(IntObject::s_live, before + 5);
    {
        // A non-owning queue leaves its objects alone, but deleteAll deletes them anyway.
        PriorityQueue queue(false);
        queue.push(kept[0]);
        queue.push(kept[1]);
    }
    EXPECT_EQ(IntObject::s_live, before + 5);
    PriorityQueue queue(false);
    for (IntObject* object : kept)
        queue.push(object);
    queue.deleteAll();
    EXPECT_EQ(queue.getCount(), 0);
    EXPECT_EQ(IntObject::s_live, before);
}

// An object whose key dropped while queued moves up to its new place, never above an equal one;
// a handle of another queue is refused.
TEST(PriorityQueue, ResiftUpAfterTheKeyDropped)
{
    PriorityQueue queue(true);
    queue.setCapacity(8);
    std::vector<PriorityQueueHandle*> handles;
    for (int i = 1; i <= 7; ++i)
        handles.push_back(queue.push(new IntObject(10 * i, i))); // already in heap order

    IntObject* last = static_cast<IntObject*>(handles[6]->object); // index 7, under 30 and 10
    last->value = 5;
    ASSERT_TRUE(queue.resiftUp(handles[6]));
    EXPECT_EQ(handles[6]->index, 1);
    EXPECT_EQ(handles[0]->index, 3); // 10 came down one level to make room
    EXPECT_EQ(handles[2]->index, 7);

    IntObject* sixth = static_cast<IntObject*>(handles[5]->object); // index 6, under 30
    sixth->value = 10;
    ASSERT_TRUE(queue.resiftUp(handles[5]));
    EXPECT_EQ(handles[5]->index, 6); // its parent is now the original 10: equal, so it stays

    PriorityQueue other(true);
    PriorityQueueHandle* foreign = other.push(new IntObject(0, 99)); // index 1 is valid here too
    EXPECT_FALSE(queue.resiftUp(foreign));
    EXPECT_FALSE(queue.resiftUp(nullptr));

    std::vector<std::pair<int, int>> expected = {{5, 7},  {10, 1}, {10, 6}, {20, 2},
                                                 {30, 3}, {40, 4}, {50, 5}};
    EXPECT_EQ(drain(queue), expected);
}

} // namespace
