// An engine update's payload as the AI reads it: every field with bounds, so that a short record
// yields zeros and marks itself short instead of reading past its end.
#pragma once

#include "lib/ByteOrder.h"
#include "lib/PacketQueue.h"

#include <cstdint>

class PayloadReader
{
public:
    explicit PayloadReader(const CPacket& update)
        : m_pBytes(update.GetPayload()), m_iSize(m_pBytes ? update.GetPayloadSize() : 0)
    {
    }

    int64_t Long64(int offset) { return has(offset, 8) ? (int64_t)GetLE64(m_pBytes + offset) : 0; }
    int32_t Long(int offset) { return has(offset, 4) ? (int32_t)GetLE32(m_pBytes + offset) : 0; }
    int16_t Word(int offset) { return has(offset, 2) ? (int16_t)GetLE16(m_pBytes + offset) : 0; }
    uint16_t UWord(int offset) { return has(offset, 2) ? GetLE16(m_pBytes + offset) : 0; }
    uint8_t Byte(int offset) { return has(offset, 1) ? m_pBytes[offset] : 0; }
    bool IsShort() const { return m_bShort; }
    int Size() const { return m_iSize; }

private:
    bool has(int offset, int count)
    {
        if (offset >= 0 && m_iSize >= offset + count) return true;
        m_bShort = true;
        return false;
    }

    const uint8_t* m_pBytes;
    int m_iSize;
    bool m_bShort = false;
};
