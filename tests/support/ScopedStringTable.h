// The process-wide string table holding the texts of one file while a test runs, and none after
// it: a load adds to what the table holds, so a test that loads its own texts would otherwise see
// those an earlier test of the same process left behind, and leave its own to the next.
#pragma once

#include "lib/StringTable.h"

#include <string>

class ScopedStringTable
{
public:
    explicit ScopedStringTable(const std::string& path)
    {
        theStringTable.Clear();
        theStringTable.LoadStringTable(path.c_str());
    }
    ~ScopedStringTable() { theStringTable.Clear(); }
    ScopedStringTable(const ScopedStringTable&) = delete;
    ScopedStringTable& operator=(const ScopedStringTable&) = delete;
};
