// Bytes whose reading fails with an input/output error after a given point, through a real file:
// the bytes are mapped from a file one page longer than the file holds, and read back through
// /proc/self/mem, where the kernel reports the page past the end of the file as EIO. A test
// opens path() and seeks to offset() before reading.
#pragma once

#include "tests/support/TempDir.h"

#include <cstdint>
#include <string>
#include <vector>

class FailingReads
{
public:
    // The readable bytes are those given, padded with zeros to whole pages; a read past them
    // fails.
    explicit FailingReads(const std::vector<uint8_t>& bytes);
    ~FailingReads();
    FailingReads(const FailingReads&) = delete;
    FailingReads& operator=(const FailingReads&) = delete;

    bool ready() const { return m_map != nullptr; }
    static std::string path() { return "/proc/self/mem"; }
    // Where the bytes begin; readable bytes end at offset() + readable().
    int64_t offset() const;
    size_t readable() const { return m_readable; }
    static size_t pageSize();

private:
    TempDir m_dir;
    void* m_map = nullptr;
    size_t m_mapLength = 0;
    size_t m_readable = 0;
};
