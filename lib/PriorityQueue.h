// PriorityQueue: a binary min-heap of LibObject pointers ordered by compare mode 0, the open set
// of the A* search. Each queued object sits in a small handle that knows its place in the heap.
// Equal objects never pass each other, so ties come out in the order the sift rules give.
#pragma once

class LibObject;

struct PriorityQueueHandle
{
    int index; // current place in the heap array, from 1
    LibObject* object;
};

class PriorityQueue
{
public:
    explicit PriorityQueue(bool ownsObjects = false);
    virtual ~PriorityQueue();
    PriorityQueue(const PriorityQueue&) = delete;
    PriorityQueue& operator=(const PriorityQueue&) = delete;

    // Makes room for n objects and empties the queue; the objects are not deleted.
    virtual void setCapacity(int n);

    // Null when the heap cannot grow; the object then stays with the caller.
    PriorityQueueHandle* push(LibObject* object);
    // The smallest object, or null when empty. Its handle is freed.
    LibObject* pop();
    // Moves a queued object up after its key decreased (the A* search improving an open node).
    // False, changing nothing, when the handle is not one of this queue's.
    bool resiftUp(PriorityQueueHandle* handle);
    // Deletes every object, whether owned or not, and every handle.
    void deleteAll();

    int getCount() const { return m_count; }
    int getCapacity() const { return m_capacity; }
    bool ownsObjects() const { return m_ownsObjects; }

private:
    bool grow(int capacity);
    void siftUp(int index);
    void siftDown(int index);
    void freeHandles(bool deleteObjects);

    PriorityQueueHandle** m_heap = nullptr; // capacity + 1 entries, slot 0 unused
    int m_capacity = 0;
    int m_count = 0;
    bool m_ownsObjects;
};
