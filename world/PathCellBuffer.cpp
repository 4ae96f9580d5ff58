// Path cell buffers: allocation that fails softly, appending legs and cutting a leg in two.
#include "world/PathCellBuffer.h"

#include <cstring>
#include <new>

// Keeps a path's cells in one heap block that the buffer owns, with the count saying how many are
// in use. Growth moves them to a new block, while truncation only lowers the count.
CPathCellBuffer::CPathCellBuffer(int n)
{
    if (n < 1) return;
    m_pCells = new (std::nothrow) uint16_t[(size_t)n]();
    if (m_pCells) m_iCount = n;
}

CPathCellBuffer::~CPathCellBuffer()
{
    delete[] m_pCells;
}

bool CPathCellBuffer::Append(const uint16_t* cells, int n)
{
    if (n <= 0) return true;
    if (!cells) return false;
    auto* grown = new (std::nothrow) uint16_t[(size_t)m_iCount + (size_t)n]();
    if (!grown) return false;
    if (m_iCount > 0) std::memcpy(grown, m_pCells, sizeof(uint16_t) * (size_t)m_iCount);
    std::memcpy(grown + m_iCount, cells, sizeof(uint16_t) * (size_t)n);
    // Freed only after both copies, so cells may point into this same buffer.
    delete[] m_pCells;
    m_pCells = grown;
    m_iCount += n;
    return true;
}

bool CPathCellBuffer::CopyRange(int first, int count, CPathCellBuffer& out) const
{
    if (first < 0 || count < 0 || first + count > m_iCount) return false;
    // Emptied before the append, so out loses its old cells even if memory then runs out.
    out.Clear();
    return out.Append(m_pCells + first, count);
}

void CPathCellBuffer::Truncate(int count)
{
    if (count < 0) count = 0;
    // With 5 cells, 3 keeps the first three and 9 changes nothing; the block keeps its size.
    if (count < m_iCount) m_iCount = count;
    if (m_iCount == 0) Clear();
}

void CPathCellBuffer::Clear()
{
    delete[] m_pCells;
    m_pCells = nullptr;
    m_iCount = 0;
}
