// LinkedList: order, node operations, ownership and the dump lines.
#include "lib/LinkedList.h"

#include "tests/support/CaptureLogger.h"
#include "tests/support/TestObjects.h"

#include <gtest/gtest.h>

namespace
{

// Collects the values from head to tail and checks on the way that the prev links and the count
// tell the same story. Elements are cast unchecked, so the list may hold nothing but IntObjects.
std::vector<int> values(const LinkedList& list)
{
    std::vector<int> out;
    for (LinkedListNode* n = list.getHead(); n; n = n->next)
        out.push_back(static_cast<IntObject*>(n->object)->value);
    // Walking back must give the same elements.
    std::vector<int> back;
    for (LinkedListNode* n = list.getTail(); n; n = n->prev)
        back.insert(back.begin(), static_cast<IntObject*>(n->object)->value);
    EXPECT_EQ(out, back);
    EXPECT_EQ((int)out.size(), list.getCount());
    return out;
}

TEST(LinkedList, InsertFindAndRemove)
{
    IntObject a(1), b(2), c(3), d(4);
    // The elements live on the stack, so the list must not own them.
    LinkedList list(false);
    EXPECT_EQ(list.popFront(), nullptr);
    LinkedListNode* nb = list.append(&b);
    list.insertBefore(&a, nb);
    list.insertBefore(&d, nullptr); // null node appends
    // findNode() supplies d's node, and c goes in front of it, between b and d.
    list.insertBefore(&c, list.findNode(&d));
    EXPECT_EQ(values(list), (std::vector<int>{1, 2, 3, 4}));
    EXPECT_EQ(list.get(2), &c);
    EXPECT_EQ(list.get(4), nullptr);
    EXPECT_EQ(list.get(-1), nullptr);
    EXPECT_EQ(list.indexOf(&d), 3);
    EXPECT_EQ(list.indexOf(nullptr), -1);

    list.remove(&b);
    list.remove(&b); // absent: nothing happens
    EXPECT_EQ(values(list), (std::vector<int>{1, 3, 4}));
    // Drops 4 from the end, then popFront() takes 1 from the front, which leaves only 3.
    list.removeNode(list.getTail());
    EXPECT_EQ(list.popFront(), &a);
    EXPECT_EQ(values(list), (std::vector<int>{3}));

    LinkedList copy(false);
    copy.appendAll(list);
    // The walk has to stop at the element that was last at the start; following the nodes it adds
    // would never end.
    copy.appendAll(copy); // appending to itself doubles it once
    EXPECT_EQ(values(copy), (std::vector<int>{3, 3}));
}

TEST(LinkedList, OwnershipRules)
{
    // The counter is shared by all IntObjects, so the checks compare with its value at the start
    // and not with zero.
    int live = IntObject::s_live;
    {
        LinkedList owning(true);
        owning.append(new IntObject(1));
        IntObject* kept = new IntObject(2);
        owning.append(kept);
        owning.remove(kept); // the object survives removal
        // Both objects are alive: 1 in the list and 2 only through kept, which the test must now
        // delete itself. The end of the scope deletes 1 with its list.
        EXPECT_EQ(IntObject::s_live, live + 2);
        delete kept;
    }
    EXPECT_EQ(IntObject::s_live, live);
    {
        LinkedList notOwning(false);
        notOwning.append(new IntObject(1));
        // deleteAll() deletes the objects even though this list does not own them; ownership
        // decides only what happens when nobody asks.
        notOwning.deleteAll();
        EXPECT_EQ(notOwning.getCount(), 0);
        EXPECT_EQ(notOwning.getHead(), nullptr);
    }
    EXPECT_EQ(IntObject::s_live, live);
}

TEST(LinkedList, DumpLines)
{
    ScopedCaptureLogger log;
    IntObject a(1);
    a.setName("a");
    LinkedList list(false);
    list.setName("trains");
    list.append(&a);
    list.dump();
    // The element's own line sits between the count and the closing marker, and it uses the
    // object's name, so a is named first.
    EXPECT_EQ(log->texts(), (std::vector<std::string>{"LinkedList(trains)", "1 elements:", "LibObject(a)",
                                                      "*** end of list ***"}));
}

} // namespace
