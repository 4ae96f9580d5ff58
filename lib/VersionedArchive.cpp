#include "lib/VersionedArchive.h"

CVersionedArchive::CVersionedArchive(platform::File* file, Mode mode, int bufferSize)
    : platform::Archive(file, mode, bufferSize)
{
    SetVersion(1, 0, 0, 29);
}

void CVersionedArchive::SetVersion(uint8_t a, uint8_t b, uint8_t c, uint8_t d)
{
    m_a = a;
    m_b = b;
    m_c = c;
    m_d = d;
    m_version = MakeVersion(a, b, c, d);
}
