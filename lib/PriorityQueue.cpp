// PriorityQueue: heap growth and the sift rules. A sift moves handles, never objects, and keeps
// every handle's index current.
#include "lib/PriorityQueue.h"

#include "lib/LibObject.h"
#include "lib/Logger.h"

#include <climits>
#include <cstring>
#include <new>

// Keeps handles in an array that starts at place 1, where the parent of place i is i / 2, so the
// smallest object sits at place 1. push appends at the end and sifts up; pop moves the last entry
// to the root and sifts down; resiftUp repairs the order after a key has decreased. Memory goes
// through grow and freeHandles, and m_ownsObjects matters here only to the destructor, which then
// deletes the objects still queued.
PriorityQueue::PriorityQueue(bool ownsObjects) : m_ownsObjects(ownsObjects) {}

PriorityQueue::~PriorityQueue()
{
    freeHandles(m_ownsObjects);
    delete[] m_heap;
}

void PriorityQueue::freeHandles(bool deleteObjects)
{
    for (int i = 1; i <= m_count; ++i)
    {
        if (deleteObjects) delete m_heap[i]->object;
        delete m_heap[i];
        m_heap[i] = nullptr;
    }
    m_count = 0;
}

bool PriorityQueue::grow(int capacity)
{
    // The extra entry is slot 0, and the parentheses null the new array, so places past the count
    // hold null.
    PriorityQueueHandle** bigger = new (std::nothrow) PriorityQueueHandle*[(size_t)capacity + 1]();
    if (!bigger) return false;
    if (m_heap) std::memcpy(bigger, m_heap, sizeof(PriorityQueueHandle*) * ((size_t)m_count + 1));
    delete[] m_heap;
    m_heap = bigger;
    m_capacity = capacity;
    return true;
}

void PriorityQueue::setCapacity(int n)
{
    if (n < 0) n = 0;
    // The queued objects are left to the caller, but the handles are ours: free them rather
    // than forget them.
    freeHandles(false);
    if (!m_heap || n > m_capacity)
    {
        // The queue is empty by now, so nothing needs copying. If grow then fails, the capacity
        // stays 0 and a later push tries again from one entry.
        delete[] m_heap;
        m_heap = nullptr;
        m_capacity = 0;
        if (!grow(n) && theLogger)
            theLogger->log(LOG_ERROR, "PriorityQueue::setCapacity: no memory for %d entries", n);
    }
    if (m_heap) std::memset(m_heap, 0, sizeof(PriorityQueueHandle*) * ((size_t)m_capacity + 1));
}

PriorityQueueHandle* PriorityQueue::push(LibObject* object)
{
    if (m_count == m_capacity)
    {
        // Doubling an empty queue would stay empty: start with one entry.
        if (m_capacity > INT_MAX / 2 - 1 || !grow(m_capacity > 0 ? m_capacity * 2 : 1))
        {
            if (theLogger)
                theLogger->log(LOG_ERROR, "PriorityQueue::push: cannot grow beyond %d entries", m_capacity);
            return nullptr;
        }
    }
    PriorityQueueHandle* handle = new (std::nothrow) PriorityQueueHandle{m_count + 1, object};
    if (!handle) return nullptr;
    ++m_count;
    m_heap[m_count] = handle;
    siftUp(m_count);
    return handle;
}

LibObject* PriorityQueue::pop()
{
    if (m_count == 0) return nullptr;
    PriorityQueueHandle* top = m_heap[1];
    // With one object left this copies the root onto itself; the steps below then clear that
    // place, so their order matters.
    m_heap[1] = m_heap[m_count];
    m_heap[1]->index = 1;
    m_heap[m_count] = nullptr;
    --m_count;
    if (m_count > 1) siftDown(1);
    LibObject* object = top->object;
    delete top;
    return object;
}

bool PriorityQueue::resiftUp(PriorityQueueHandle* handle)
{
    // An index in range is not enough: the slot it names must point back at this very handle.
    if (!handle || handle->index < 1 || handle->index > m_count || m_heap[handle->index] != handle)
        return false;
    siftUp(handle->index);
    return true;
}

void PriorityQueue::deleteAll()
{
    freeHandles(true);
}

void PriorityQueue::siftUp(int index)
{
    PriorityQueueHandle* moving = m_heap[index];
    while (index > 1)
    {
        PriorityQueueHandle* parent = m_heap[index / 2];
        // Strictly smaller only: an equal object never rises above its parent.
        if (moving->object->compare(parent->object, 0) >= 0) break;
        m_heap[index] = parent;
        parent->index = index;
        index /= 2;
    }
    m_heap[index] = moving;
    moving->index = index;
}

void PriorityQueue::siftDown(int index)
{
    for (;;)
    {
        int smallest = index;
        int left = 2 * index;
        int right = left + 1;
        if (left <= m_count && m_heap[index]->object->compare(m_heap[left]->object, 0) > 0) smallest = left;
        // The right child must beat the winner so far, not the node, and a tie goes to the left
        // one.
        if (right <= m_count && m_heap[smallest]->object->compare(m_heap[right]->object, 0) > 0)
            smallest = right;
        if (smallest == index) return;
        PriorityQueueHandle* a = m_heap[index];
        PriorityQueueHandle* b = m_heap[smallest];
        m_heap[index] = b;
        b->index = index;
        m_heap[smallest] = a;
        a->index = smallest;
        index = smallest;
    }
}
