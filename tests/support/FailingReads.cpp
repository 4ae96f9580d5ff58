/*
 * Writes the bytes to a temporary file and maps it until destruction; a failed open or mapping
 * shows only as ready() being false.
 */
#include "tests/support/FailingReads.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

size_t FailingReads::pageSize()
{
    return (size_t)::sysconf(_SC_PAGESIZE);
}

FailingReads::FailingReads(const std::vector<uint8_t>& bytes)
{
    // The file ends on a page boundary, so the page after it is wholly past its end.
    size_t page = pageSize();
    // Rounds up: with 4096-byte pages, 5000 bytes give 8192.
    m_readable = (bytes.size() + page - 1) / page * page;
    // Empty input still gets one readable page, of zeros.
    if (m_readable == 0) m_readable = page;
    std::string file(bytes.begin(), bytes.end());
    file.resize(m_readable, '\0');
    std::string name = m_dir.file("mapped.bin");
    WriteWholeFile(name, file);
    int fd = ::open(name.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return;
    m_mapLength = m_readable + page;
    // The mapping outlasts the descriptor, which can be closed at once.
    void* map = ::mmap(nullptr, m_mapLength, PROT_READ, MAP_SHARED, fd, 0);
    ::close(fd);
    if (map != MAP_FAILED) m_map = map;
}

FailingReads::~FailingReads()
{
    if (m_map) ::munmap(m_map, m_mapLength);
}

int64_t FailingReads::offset() const
{
    // A position in /proc/self/mem is a virtual address.
    return (int64_t)(intptr_t)m_map;
}
