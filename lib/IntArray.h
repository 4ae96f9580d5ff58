// IntArray: a plain growable array of signed 32-bit values (segment id lists, dirty cells, the
// car table's lists). Grows like ArrayList: by growBy, or to the needed count when that is more.
#pragma once

#include <cstdint>

class IntArray
{
public:
    explicit IntArray(int capacity = 10, int growBy = 10);
    virtual ~IntArray();
    IntArray(const IntArray&) = delete;
    IntArray& operator=(const IntArray&) = delete;

    // Logs "Dumping array of %d ints" and one "\t%d: %d" line per value at level 3.
    virtual void dump();

    // Appends and returns the index.
    int add(int32_t value);
    // 0 outside [0, usedSize).
    int32_t get(int index) const;
    // Shifts the later values down; an invalid index does nothing.
    void removeAt(int index);
    void removeAll() { m_usedSize = 0; }

    int getUsedSize() const { return m_usedSize; }
    int getCapacity() const { return m_capacity; }
    int getGrowBy() const { return m_growBy; }

private:
    void ensureCapacity(int needed);

    int m_capacity;
    int m_usedSize = 0;
    int32_t* m_array = nullptr;
    int m_growBy;
};
