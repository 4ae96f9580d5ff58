// The map's three divisions of its land: countries, regions and states. Each is a table of named
// rows that tiles and cities refer to by index; each row also carries three lists of words that
// railroad names are made from. The city text file fills the tables; map archives of old versions
// carry them instead.
#pragma once

#include "lib/StringTable.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace platform
{
class Archive;
}

// One line of the map's text files, without its line end (LF or CRLF); false at the end of the
// file, with the line empty. A NUL byte ends the line's text.
bool ReadMapTextLine(std::FILE* file, std::string& line);

class CRegionEntry
{
public:
    // One word of the list drawn with the game's "UI" stream; null when the list is empty.
    const char* PickWord1();
    const char* PickWord2();
    const char* PickWord3();

    std::string m_strForm0Name;
    std::string m_strForm1Name;
    // The name the row is found by, and shown when no form is asked for.
    std::string m_strKeyName;
    StringSet m_words1;
    StringSet m_words2;
    StringSet m_words3;
};

class CRegionTable
{
public:
    // Rows a table may hold; a file that claims more is cut to this with an error.
    static constexpr int kMaxRows = 4096;
    // The longest name of a row line; longer ones are cut.
    static constexpr size_t kMaxNameLength = 91;

    CRegionTable() = default;
    virtual ~CRegionTable() = default;
    CRegionTable(const CRegionTable&) = delete;
    CRegionTable& operator=(const CRegionTable&) = delete;

    // The table from the city text file: line holds the section's header line on entry and the
    // first line after the table on return. Returns 0.
    int ReadFromFile(std::FILE* file, std::string& line);
    // The form of old map archives. 0, or 1 when the archive ends inside the table (the rows read
    // so far stay).
    int ReadFromArchive(platform::Archive& archive);

    // The first row whose key name equals the name without regard to case; -1 when none.
    int FindByName(const char* name) const;
    // The form-0 name for form 0, else the form-1 name; "<unknown>" outside the table.
    const char* GetName(int index, int form) const;
    // The key name; "<unknown>" outside the table.
    const char* GetNameOrUnknown(int index) const;

    int GetCount() const { return m_count; }
    // Null outside the table.
    CRegionEntry* GetEntry(int index);
    const CRegionEntry* GetEntry(int index) const;
    // Only the archive form names a table.
    const std::string& GetTableName() const { return m_strName; }

    // Destroys the rows.
    void Clear();

private:
    void allocate(int count);

    std::string m_strName;
    int32_t m_count = 0;
    std::unique_ptr<CRegionEntry[]> m_rows;
};
