// ArrayList: a growable array of LibObject pointers that may own its elements and may be shared
// between threads, in which case every operation on the array holds the list's re-entrant lock.
#pragma once

#include "lib/LibObject.h"
#include "platform/Locks.h"

#include <cstdint>

class CVersionedArchive;

class ArrayList : public LibObject
{
public:
    ArrayList(bool ownsObjects = false, bool threadSafe = false, int capacity = 10, int growBy = 10);
    ~ArrayList() override;
    ArrayList(const ArrayList&) = delete;
    ArrayList& operator=(const ArrayList&) = delete;

    void doit() override;
    void dump() override;
    // The list's own block in an archive, then each element's object block; prototype creates
    // the elements when loading. 0 on success, 1 when the archive is short or corrupt.
    virtual int ReadWriteGameData(CVersionedArchive& archive, const LibObject* prototype);

    int getUsedSize() const { return m_usedSize; }
    int getCapacity() const { return m_size; }
    int getGrowBy() const { return m_growBy; }
    bool ownsObjects() const { return m_ownsObjects; }
    bool isThreadSafe() const { return m_threadSafe; }

    LibObject* get(int index);
    LibObject* getUnlocked(int index) const;
    int add(LibObject* object);
    void setAt(int index, LibObject* object);
    void addAll(ArrayList& other);
    int insertSorted(LibObject* object, int mode);
    int indexOf(const LibObject* object);
    void removeAt(int index, bool deleteIt);
    void remove(LibObject* object, bool deleteIt);
    LibObject* takeAt(int index);
    void removeAll();
    void deleteAll();
    void freeAll();
    void setSize(int count);
    void sort(int mode);

    // The list's lock, for callers that walk it with getUnlocked.
    platform::CriticalSection& getLock() { return m_lock; }

protected:
    // Grows to hold at least needed elements: the old capacity plus growBy, or needed if larger.
    void ensureCapacity(int needed);
    void reallocate(int capacity);

    int m_size;
    int m_usedSize = 0;
    LibObject** m_array = nullptr;
    bool m_ownsObjects;
    bool m_threadSafe;
    int m_growBy;
    mutable platform::CriticalSection m_lock;
};
