/*
 * Turns numbers and strings into bytes on a borrowed file and back. The typed operators go through
 * putLE and getLE, which rest on write and read, where the mode is checked. Errors gather in one
 * flag that later successes leave set, so a caller can move a run of fields and test it once.
 */
#include "platform/Archive.h"

#include <cstring>

namespace platform
{

Archive::Archive(File* file, Mode mode, int) : m_file(file), m_mode(mode) {}

Archive::~Archive()
{
    flush();
}

size_t Archive::read(void* buffer, size_t count)
{
    // A missing file or the wrong mode gives a count of 0, which getLE turns into a failure.
    if (!m_file || m_mode != load) return 0;
    return m_file->read(buffer, count);
}

void Archive::write(const void* buffer, size_t count)
{
    if (!m_file || m_mode != store || !m_file->write(buffer, count)) m_failed = true;
}

void Archive::flush()
{
    if (m_file && m_mode == store) m_file->flush();
}

void Archive::close()
{
    flush();
    // The file itself stays open; from here on reads return 0 and writes mark failure.
    m_file = nullptr;
}

int64_t Archive::bytesLeft() const
{
    if (!m_file) return 0;
    int64_t len = m_file->getLength();
    int64_t pos = m_file->getPosition();
    if (len < 0 || pos < 0) return -1;
    return len > pos ? len - pos : 0;
}

Archive& Archive::putLE(uint64_t v, int bytes)
{
    uint8_t b[8];
    // Shifting makes the order independent of the machine: 0x1234 in 2 bytes goes out as 34 12.
    for (int i = 0; i < bytes; ++i)
        b[i] = (uint8_t)(v >> (8 * i));
    write(b, (size_t)bytes);
    return *this;
}

uint64_t Archive::getLE(int bytes)
{
    uint8_t b[8] = {};
    if (read(b, (size_t)bytes) != (size_t)bytes)
    {
        m_failed = true;
        return 0;
    }
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v |= (uint64_t)b[i] << (8 * i);
    return v;
}

Archive& Archive::operator<<(float v)
{
    // The bit pattern is copied, not converted, so the value survives exactly.
    uint32_t u;
    std::memcpy(&u, &v, 4);
    return putLE(u, 4);
}

Archive& Archive::operator<<(double v)
{
    uint64_t u;
    std::memcpy(&u, &v, 8);
    return putLE(u, 8);
}

Archive& Archive::operator>>(float& v)
{
    uint32_t u = (uint32_t)getLE(4);
    std::memcpy(&v, &u, 4);
    return *this;
}

Archive& Archive::operator>>(double& v)
{
    uint64_t u = getLE(8);
    std::memcpy(&v, &u, 8);
    return *this;
}

void Archive::writeString(std::string_view text)
{
    size_t n = text.size();
    if (n < 0xFF)
        putLE(n, 1);
    else if (n < 0xFFFE) // 0xFFFE would read as the wide-character marker
    {
        // A length of 300 is written as FF 2C 01.
        putLE(0xFF, 1);
        putLE(n, 2);
    }
    else
    {
        putLE(0xFF, 1);
        putLE(0xFFFF, 2);
        putLE(n, 4);
    }
    write(text.data(), n);
}

bool Archive::readString(std::string& text, size_t maxLength)
{
    text.clear();
    uint64_t n = getLE(1);
    if (!m_failed && n == 0xFF)
    {
        n = getLE(2);
        if (!m_failed && n == 0xFFFF)
            n = getLE(4);
        else if (n == 0xFFFE) // wide-character marker: not a form this game writes
            m_failed = true;
    }
    // Also stops here if the archive had failed before this call, with the length byte already
    // consumed.
    if (m_failed) return false;
    int64_t left = bytesLeft();
    // Checked before the resize, so a corrupt length cannot force a huge allocation; with -1 left,
    // only maxLength limits it.
    if (n > maxLength || (left >= 0 && (int64_t)n > left))
    {
        m_failed = true;
        return false;
    }
    text.resize((size_t)n);
    if (n && read(text.data(), (size_t)n) != n)
    {
        text.clear();
        m_failed = true;
        return false;
    }
    return true;
}

} // namespace platform
