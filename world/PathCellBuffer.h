// CPathCellBuffer: the cells of a planned path, one 16-bit cell per step from the start: the step's
// direction in the low byte, the tunnel flag of the tile entered in the high byte. A path search
// fills one per leg; a route appends its legs' buffers into one for the build-track request.
#pragma once

#include <cstdint>

class CPathCellBuffer
{
public:
    CPathCellBuffer() = default;
    // n zeroed cells; the count stays 0 when they cannot be had.
    explicit CPathCellBuffer(int n);
    virtual ~CPathCellBuffer();
    CPathCellBuffer(const CPathCellBuffer&) = delete;
    CPathCellBuffer& operator=(const CPathCellBuffer&) = delete;

    // Grows the buffer by n cells copied from cells; false, leaving it as it was, when memory runs
    // out.
    bool Append(const uint16_t* cells, int n);
    // The cells from first on, count of them, into a buffer of their own; false when memory runs
    // out or the range is not inside this one.
    bool CopyRange(int first, int count, CPathCellBuffer& out) const;
    // Keeps the first count cells.
    void Truncate(int count);
    void Clear();

    static int Direction(uint16_t cell) { return cell & 0xFF; }
    static uint8_t Tunnel(uint16_t cell) { return (uint8_t)(cell >> 8); }
    static uint16_t MakeCell(int direction, int tunnel) { return (uint16_t)((direction & 0xFF) | (tunnel << 8)); }

    int32_t m_iCount = 0;
    uint16_t* m_pCells = nullptr;
};
