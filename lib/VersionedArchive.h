// An archive that carries the data version of what it holds, four bytes a.b.c.d compared as
// one number. Readers test it to know which fields a file has.
#pragma once

#include "platform/Archive.h"

#include <cstdint>

class CVersionedArchive : public platform::Archive
{
public:
    CVersionedArchive(platform::File* file, Mode mode, int bufferSize = 4096);

    void SetVersion(uint8_t a, uint8_t b, uint8_t c, uint8_t d);
    uint32_t GetVersion() const { return m_version; }
    bool IsBefore(uint8_t a, uint8_t b, uint8_t c, uint8_t d) const
    {
        return m_version < MakeVersion(a, b, c, d);
    }
    bool IsAtLeast(uint8_t a, uint8_t b, uint8_t c, uint8_t d) const
    {
        return m_version >= MakeVersion(a, b, c, d);
    }

    static constexpr uint32_t MakeVersion(uint8_t a, uint8_t b, uint8_t c, uint8_t d)
    {
        return ((uint32_t)a << 24) | ((uint32_t)b << 16) | ((uint32_t)c << 8) | d;
    }
    // The program's own version, 1.0.0.29.
    static constexpr uint32_t GetCurrentVersion() { return MakeVersion(1, 0, 0, 29); }
    // The oldest map file accepted, 0.0.5.9.
    static constexpr uint32_t GetMinimumMapVersion() { return MakeVersion(0, 0, 5, 9); }

    uint8_t m_a, m_b, m_c, m_d;

private:
    uint32_t m_version;
};
