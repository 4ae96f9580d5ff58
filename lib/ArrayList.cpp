// ArrayList: growth, sorted insertion, the iterative quicksort and the archive block.
#include "lib/ArrayList.h"

#include "lib/Logger.h"
#include "lib/VersionedArchive.h"

#include <algorithm>
#include <cstring>

namespace
{
// Holds a thread-safe list's lock for a scope; does nothing for a list of one owner.
class ListLock
{
public:
    // Locks on entry when active. The lock is held by reference, so the list must outlive the
    // scope that holds it.
    ListLock(platform::CriticalSection& lock, bool active) : m_lock(lock), m_active(active)
    {
        if (m_active) m_lock.lock();
    }
    ~ListLock()
    {
        if (m_active) m_lock.unlock();
    }
    // A copy would unlock the same critical section a second time.
    ListLock(const ListLock&) = delete;
    ListLock& operator=(const ListLock&) = delete;

private:
    platform::CriticalSection& m_lock;
    // Fixed at construction, so the destructor unlocks exactly when the constructor locked.
    bool m_active;
};
} // namespace

// Declares a named object, which keeps the lock until the enclosing scope ends; an unnamed
// temporary would release it within the same statement. Use it once per scope. Locked methods may
// call each other, as remove calls indexOf and removeAt, because the lock is re-entrant.
#define LOCK_LIST() ListLock hold_(m_lock, m_threadSafe)

ArrayList::ArrayList(bool ownsObjects, bool threadSafe, int capacity, int growBy)
    : m_size(capacity > 0 ? capacity : 0), m_ownsObjects(ownsObjects), m_threadSafe(threadSafe),
      m_growBy(growBy < 1 ? 1 : growBy)
{
    if (m_size > 0) m_array = new LibObject*[m_size]();
}

// Takes no lock: other threads must be done with the list before it is destroyed.
ArrayList::~ArrayList()
{
    if (m_ownsObjects)
        for (int i = 0; i < m_usedSize; ++i)
            delete m_array[i];
    delete[] m_array;
}

void ArrayList::doit()
{
    LOCK_LIST();
    // Size and array are read afresh on each pass, so an element whose doit appends to this list
    // gets the new one visited too, while one that removes itself makes the loop skip its
    // successor.
    for (int i = 0; i < m_usedSize; ++i)
        if (m_array[i]) m_array[i]->doit();
}

void ArrayList::dump()
{
    LOCK_LIST();
    for (int i = 0; i < m_usedSize; ++i)
    {
        if (m_array[i])
            m_array[i]->dump();
        else if (theLogger)
            theLogger->log(LOG_INFO, "\tNULL object at %d", i);
    }
}

// Moves the pointers to an array of exactly capacity slots. The new array is allocated before the
// old one is freed, so a failed allocation leaves the list as it was. When shrinking, pointers
// past the new capacity are dropped without deleting their objects, even in an owning list.
void ArrayList::reallocate(int capacity)
{
    LibObject** bigger = capacity > 0 ? new LibObject*[capacity]() : nullptr;
    int keep = std::min(m_usedSize, capacity);
    if (keep > 0) std::memcpy(bigger, m_array, sizeof(LibObject*) * (size_t)keep);
    delete[] m_array;
    m_array = bigger;
    m_size = capacity;
    m_usedSize = keep;
}

void ArrayList::ensureCapacity(int needed)
{
    if (needed <= m_size) return;
    // With capacity 10 and growBy 10, add asks for 11 and gets 20, while setAt(25) asks for 26 and
    // gets 26.
    reallocate(std::max(m_size + m_growBy, needed));
}

// The lock is released on return, so it does not keep the returned object alive against another
// thread that deletes it.
LibObject* ArrayList::get(int index)
{
    LOCK_LIST();
    return getUnlocked(index);
}

LibObject* ArrayList::getUnlocked(int index) const
{
    if (index < 0 || index >= m_usedSize) return nullptr;
    return m_array[index];
}

int ArrayList::add(LibObject* object)
{
    LOCK_LIST();
    ensureCapacity(m_usedSize + 1);
    m_array[m_usedSize] = object;
    return m_usedSize++;
}

// Replaces the pointer only: an object already in the slot is not deleted, even in an owning list.
void ArrayList::setAt(int index, LibObject* object)
{
    if (index < 0) return;
    LOCK_LIST();
    ensureCapacity(index + 1);
    // Slots past the used size can still hold pointers left by removeAt or removeAll, so the gap
    // has to be nulled before it becomes part of the list.
    for (int i = m_usedSize; i < index; ++i)
        m_array[i] = nullptr;
    m_array[index] = object;
    if (index >= m_usedSize) m_usedSize = index + 1;
}

// Copies the pointers and leaves the other list unchanged, so at most one of the two may own the
// objects.
void ArrayList::addAll(ArrayList& other)
{
    LOCK_LIST();
    ListLock holdOther(other.m_lock, other.m_threadSafe);
    // Taken before anything grows, so adding a list to itself doubles it and stops there.
    int count = other.m_usedSize;
    ensureCapacity(m_usedSize + count);
    for (int i = 0; i < count; ++i)
        m_array[m_usedSize + i] = other.m_array[i];
    m_usedSize += count;
}

int ArrayList::insertSorted(LibObject* object, int mode)
{
    LOCK_LIST();
    int at = m_usedSize;
    // A null object has nothing to compare: it goes last, where sort puts null slots.
    for (int i = 0; object && i < m_usedSize; ++i)
    {
        // The object goes in front of the first element it compares greater than, which keeps the
        // list in descending order: 7 put into 9, 5, 2 lands at index 1. An equal element stays
        // ahead of the new one.
        if (m_array[i] && object->compare(m_array[i], mode) > 0)
        {
            at = i;
            break;
        }
    }
    ensureCapacity(m_usedSize + 1);
    std::memmove(m_array + at + 1, m_array + at, sizeof(LibObject*) * (size_t)(m_usedSize - at));
    m_array[at] = object;
    ++m_usedSize;
    return at;
}

int ArrayList::indexOf(const LibObject* object)
{
    if (!object) return -1;
    LOCK_LIST();
    for (int i = 0; i < m_usedSize; ++i)
        if (m_array[i] == object) return i;
    return -1;
}

// With deleteIt false the object passes to the caller, even from an owning list.
void ArrayList::removeAt(int index, bool deleteIt)
{
    LOCK_LIST();
    if (index < 0 || index >= m_usedSize) return;
    if (deleteIt) delete m_array[index];
    // Closes the gap: removing index 2 of 5 moves the 5 - 2 - 1 = 2 pointers behind it down one
    // slot.
    std::memmove(m_array + index, m_array + index + 1, sizeof(LibObject*) * (size_t)(m_usedSize - index - 1));
    --m_usedSize;
}

// Removes the first occurrence only. With deleteIt set, a duplicate entry further on would be left
// pointing at a deleted object.
void ArrayList::remove(LibObject* object, bool deleteIt)
{
    LOCK_LIST();
    int index = indexOf(object);
    if (index >= 0) removeAt(index, deleteIt);
}

LibObject* ArrayList::takeAt(int index)
{
    LOCK_LIST();
    LibObject* object = getUnlocked(index);
    // The range test is repeated because null from getUnlocked can also mean a null slot in range,
    // which has to be removed as well.
    if (index >= 0 && index < m_usedSize) removeAt(index, false);
    return object;
}

// Forgets the elements without deleting them, whatever the ownership flag says, and keeps the
// array for reuse.
void ArrayList::removeAll()
{
    LOCK_LIST();
    m_usedSize = 0;
}

// Deletes the elements even when the list does not own them; freeAll is the one that respects the
// flag.
void ArrayList::deleteAll()
{
    LOCK_LIST();
    for (int i = 0; i < m_usedSize; ++i)
    {
        delete m_array[i];
        m_array[i] = nullptr;
    }
    m_usedSize = 0;
}

void ArrayList::freeAll()
{
    LOCK_LIST();
    if (m_ownsObjects)
        for (int i = 0; i < m_usedSize; ++i)
            delete m_array[i];
    delete[] m_array;
    m_array = nullptr;
    m_size = 0;
    m_usedSize = 0;
}

void ArrayList::setSize(int count)
{
    LOCK_LIST();
    reallocate(count > 0 ? count : 0);
}

// Ascending quicksort with its own stack of ranges in place of recursion. Equal elements may
// change their relative order. The array pointer is held throughout, so compare must not add to or
// resize this list.
void ArrayList::sort(int mode)
{
    LOCK_LIST();
    // Null slots sort after every element, in place of being compared.
    LibObject** a = m_array;
    int count =
        (int)(std::stable_partition(a, a + m_usedSize, [](LibObject* o) { return o != nullptr; }) - a);
    if (count <= 0) return;
    int stackCap = std::max(count, 100);
    int* stack = new int[stackCap];
    int top = 0;
    auto push = [&](int v)
    {
        if (top < stackCap) stack[top++] = v;
    };
    auto pop = [&]() { return top > 0 ? stack[--top] : 0; };
    try
    {
        // A range is stacked high end first, so that pop returns low and then high.
        push(count - 1);
        push(0);
        while (top > 0)
        {
            int low = pop();
            int high = pop();
            // Drops ranges of one element, and the empty ones that arise when the pivot lands at
            // either end.
            if (high <= low) continue;
            // Partitions around the last element. For 5, 2, 8, 4 the pivot is 4: i stops at 5, j
            // at 2, and they swap to 2, 5, 8, 4. The scans then cross with i = 1, and swapping
            // slots 1 and 3 gives 2, 4, 8, 5, leaving 0..0 and 2..3 to sort.
            LibObject* pivot = a[high];
            int i = low;
            int j = high;
            for (;;)
            {
                // The pivot stops the scan only if it compares equal to itself: stop at it anyway.
                while (i < high && a[i]->compare(pivot, mode) < 0)
                    ++i;
                --j;
                while (pivot->compare(a[j], mode) < 0 && j > low)
                    --j;
                if (i >= j) break;
                std::swap(a[i], a[j]);
                ++i;
            }
            std::swap(a[i], a[high]);
            if (i - 1 <= high - i)
            {
                push(high);
                push(i + 1);
                push(i - 1);
                push(low);
            }
            else
            {
                push(i - 1);
                push(low);
                push(high);
                push(i + 1);
            }
        }
    }
    catch (...)
    {
        if (theCrashLogger)
        {
            theCrashLogger->log(LOG_ERROR, "Caught exception in ArrayList::sort(%d)", mode);
            theCrashLogger->log(LOG_ERROR, "usedSize=%d size=%d", m_usedSize, m_size);
        }
        delete[] stack;
        // Elements were only ever swapped, so the list still holds all its pointers, in partial
        // order. Unwinding releases the lock.
        throw;
    }
    delete[] stack;
}

int ArrayList::ReadWriteGameData(CVersionedArchive& archive, const LibObject* prototype)
{
    LOCK_LIST();
    if (archive.isStoring())
    {
        archive << (int32_t)m_size << (int32_t)m_usedSize << (int32_t)m_growBy
                << (int32_t)(m_ownsObjects ? 1 : 0) << (int32_t)(m_threadSafe ? 1 : 0);
        for (int i = 0; i < m_usedSize; ++i)
        {
            if (m_array[i])
                m_array[i]->serialize(archive);
            else
                archive << (uint32_t)0; // an empty block; loads as a default element
        }
        return archive.failed() ? 1 : 0;
    }

    int32_t size = 0, used = 0, growBy = 0, owns = 0, threadSafe = 0;
    archive >> size >> used >> growBy >> owns >> threadSafe;
    if (archive.failed()) return 1;
    // Every element is at least a 4-byte block length: a count beyond that is corrupt.
    int64_t left = archive.bytesLeft();
    // 300 elements need at least 1200 bytes, so with 1000 left the count is refused. When
    // bytesLeft is negative, a fixed cap of 1 << 24 elements applies instead. Refusal comes before
    // the old contents are touched.
    if (used < 0 || (left >= 0 && (int64_t)used * 4 > left) || (left < 0 && used > (1 << 24)) || !prototype)
    {
        if (theLogger) theLogger->log(LOG_ERROR, "ArrayList::ReadWriteGameData: bad element count %d", used);
        archive.setFailed();
        return 1;
    }

    // Uses the ownership flag from before the load; the archived one replaces it further down.
    if (m_ownsObjects)
        for (int i = 0; i < m_usedSize; ++i)
            delete m_array[i];
    delete[] m_array;
    m_array = nullptr;
    m_usedSize = 0;

    // The stored capacity is honoured only from used up to used + 1048576. For 3 elements a size
    // of 10 is kept, but 2 or 2000000 falls back to 3.
    int capacity = (size >= used && size <= used + (1 << 20)) ? size : used;
    m_size = capacity;
    m_array = capacity > 0 ? new LibObject*[capacity]() : nullptr;
    // The archived threadSafe value is read to keep the fields lined up but not applied: the list
    // keeps the mode it was constructed with.
    m_growBy = growBy < 1 ? 1 : growBy;
    m_ownsObjects = owns != 0;
    for (int i = 0; i < used; ++i)
        m_array[i] = prototype->createInstance();
    m_usedSize = used;

    for (int i = 0; i < used; ++i)
    {
        LibObject* element = m_array[i];
        if (!element) return 1;
        // On failure the list keeps its full count: the elements after this one stay as
        // createInstance made them.
        if (!element->serialize(archive)) return 1;
    }
    return 0;
}
