// IntArray: growth, removal and the log dump.
#include "lib/IntArray.h"

#include "lib/Logger.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

// A capacity of zero or less leaves m_array null until the first add allocates it.
IntArray::IntArray(int capacity, int growBy)
    : m_capacity(capacity > 0 ? capacity : 0), m_growBy(growBy < 1 ? 1 : growBy)
{
    if (m_capacity > 0) m_array = new int32_t[m_capacity]();
}

IntArray::~IntArray()
{
    delete[] m_array;
}

void IntArray::dump()
{
    if (!theLogger) return;
    theLogger->log(LOG_INFO, "Dumping array of %d ints", m_usedSize);
    for (int i = 0; i < m_usedSize; ++i)
        theLogger->log(LOG_INFO, "\t%d: %d", i, m_array[i]);
}

// Grows by growBy or straight to the needed count, whichever gives more. With capacity 10 and
// growBy 10, the eleventh value asks for 11 and gets 20.
void IntArray::ensureCapacity(int needed)
{
    if (needed <= m_capacity) return;
    // Summed in 64 bits so that a huge growBy cannot wrap.
    int capacity =
        (int)std::min<int64_t>(std::max<int64_t>((int64_t)m_capacity + m_growBy, needed), INT32_MAX);
    int32_t* bigger = new int32_t[capacity]();
    // An array that started at capacity 0 has a null m_array here, so the copy is skipped when
    // nothing is stored.
    if (m_usedSize > 0) std::memcpy(bigger, m_array, sizeof(int32_t) * (size_t)m_usedSize);
    delete[] m_array;
    m_array = bigger;
    m_capacity = capacity;
}

int IntArray::add(int32_t value)
{
    ensureCapacity(m_usedSize + 1);
    m_array[m_usedSize] = value;
    return m_usedSize++;
}

int32_t IntArray::get(int index) const
{
    // A stored 0 looks the same as an invalid index, so callers that care must check getUsedSize.
    if (index < 0 || index >= m_usedSize) return 0;
    return m_array[index];
}

void IntArray::removeAt(int index)
{
    if (index < 0 || index >= m_usedSize) return;
    // With five values, removing index 1 moves the three after it.
    std::memmove(m_array + index, m_array + index + 1, sizeof(int32_t) * (size_t)(m_usedSize - index - 1));
    --m_usedSize;
}
