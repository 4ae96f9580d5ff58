// Country, region and state tables: the city text file's sections, the old archive form, and
// lookups by name and index.
#include "world/RegionTable.h"

#include "engine/Game.h"
#include "lib/Logger.h"
#include "platform/Archive.h"

#include <climits>
#include <cstring>

namespace
{

const char kUnknownName[] = "<unknown>";
// Names in old archives are short; this only keeps a corrupt length from being believed.
constexpr size_t kMaxArchiveString = 1u << 16;
// The least an archive row can take: three empty strings and three empty word lists.
constexpr int64_t kMinArchiveRowBytes = 3 * 1 + 3 * 4;

bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

char lower(char c)
{
    return c >= 'A' && c <= 'Z' ? (char)(c - 'A' + 'a') : c;
}

bool equalsNoCase(const std::string& a, const char* b)
{
    const size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i)
        if (lower(a[i]) != lower(b[i])) return false;
    return true;
}

// The leading decimal integer as atoi reads it, kept to the int range; 0 without digits.
int leadingInt(const char* p)
{
    while (isBlank(*p))
        ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    long long v = 0;
    while (*p >= '0' && *p <= '9')
    {
        if (v <= INT_MAX) v = v * 10 + (*p - '0');
        ++p;
    }
    if (negative) v = -v;
    if (v > INT_MAX) return INT_MAX;
    if (v < INT_MIN) return INT_MIN;
    return (int)v;
}

// A row line: three double-quoted texts, the line beginning with the first quote. Scanned as
// "skip a character, take the text up to the next quote, skip a character, skip blanks" three
// times; an empty text ends the scan. Returns how many texts were found.
int scanRowLine(const std::string& line, std::string texts[3])
{
    size_t p = 0;
    const size_t n = line.size();
    for (int found = 0; found < 3; ++found)
    {
        if (found > 0)
        {
            while (p < n && isBlank(line[p]))
                ++p;
        }
        if (p >= n) return found; // the opening character
        ++p;
        const size_t start = p;
        while (p < n && line[p] != '"')
            ++p;
        if (p == start) return found;
        texts[found].assign(line, start, std::min(p - start, CRegionTable::kMaxNameLength));
        if (p < n) ++p; // the closing quote
    }
    return 3;
}

} // namespace

bool ReadMapTextLine(std::FILE* file, std::string& line)
{
    line.clear();
    if (!file) return false;
    int c;
    bool any = false;
    while ((c = std::getc(file)) != EOF)
    {
        any = true;
        if (c == '\n') break;
        line.push_back((char)c);
    }
    if (!any) return false;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    line.resize(std::strlen(line.c_str()));
    return true;
}

const char* CRegionEntry::PickWord1()
{
    return m_words1.pick(GetGame().GetUIRandom());
}

const char* CRegionEntry::PickWord2()
{
    return m_words2.pick(GetGame().GetUIRandom());
}

const char* CRegionEntry::PickWord3()
{
    return m_words3.pick(GetGame().GetUIRandom());
}

void CRegionTable::Clear()
{
    m_rows.reset();
    m_count = 0;
}

void CRegionTable::allocate(int count)
{
    Clear();
    if (count <= 0) return;
    m_rows = std::make_unique<CRegionEntry[]>((size_t)count);
    m_count = count;
}

int CRegionTable::ReadFromFile(std::FILE* file, std::string& line)
{
    const size_t blank = line.rfind(' ');
    int count = leadingInt(blank == std::string::npos ? line.c_str() : line.c_str() + blank + 1);
    if (count > kMaxRows)
    {
        if (theLogger)
            theLogger->log(LOG_ERROR, "CRegionTable::ReadFromFile: %d rows asked for, reading %d", count,
                           kMaxRows);
        count = kMaxRows;
    }
    allocate(count);

    for (int i = 0; i < m_count; ++i)
    {
        // The file ended: the rows not reached stay empty.
        if (!ReadMapTextLine(file, line)) break;
        std::string texts[3];
        if (scanRowLine(line, texts) < 3) continue;
        CRegionEntry& row = m_rows[i];
        row.m_strKeyName = texts[0];
        row.m_strForm0Name = texts[1];
        row.m_strForm1Name = texts[2];
        row.m_words1.readFromFile(file);
        row.m_words2.readFromFile(file);
        row.m_words3.readFromFile(file);
    }
    ReadMapTextLine(file, line);
    return 0;
}

int CRegionTable::ReadFromArchive(platform::Archive& archive)
{
    Clear();
    auto fail = [&](const char* what)
    {
        if (theLogger)
            theLogger->log(LOG_ERROR, "CRegionTable::ReadFromArchive: table \"%s\" ends inside %s",
                           m_strName.c_str(), what);
        return 1;
    };
    // A length or count that the bytes left cannot hold is not believed.
    auto fits = [&](uint32_t count, int64_t bytesEach)
    {
        const int64_t left = archive.bytesLeft();
        return left < 0 || (int64_t)count <= left / bytesEach;
    };

    if (!archive.readString(m_strName, kMaxArchiveString)) return fail("its name");
    uint32_t count = 0;
    archive >> count;
    if (archive.failed() || !fits(count, kMinArchiveRowBytes) || count > (uint32_t)kMaxRows)
    {
        archive.setFailed();
        return fail("its row count");
    }
    allocate((int)count);

    for (int i = 0; i < m_count; ++i)
    {
        CRegionEntry& row = m_rows[i];
        if (!archive.readString(row.m_strForm0Name, kMaxArchiveString) ||
            !archive.readString(row.m_strForm1Name, kMaxArchiveString) ||
            !archive.readString(row.m_strKeyName, kMaxArchiveString))
            return fail("a row's names");
        StringSet* lists[3] = {&row.m_words1, &row.m_words2, &row.m_words3};
        for (StringSet* list : lists)
        {
            list->clear();
            uint32_t words = 0;
            archive >> words;
            if (archive.failed() || !fits(words, 1))
            {
                archive.setFailed();
                return fail("a word list");
            }
            std::string word;
            for (uint32_t w = 0; w < words; ++w)
            {
                if (!archive.readString(word, kMaxArchiveString)) return fail("a word list");
                list->add(word.c_str());
            }
        }
    }
    return 0;
}

int CRegionTable::FindByName(const char* name) const
{
    if (!name) return -1;
    for (int i = 0; i < m_count; ++i)
        if (equalsNoCase(m_rows[i].m_strKeyName, name)) return i;
    return -1;
}

const char* CRegionTable::GetName(int index, int form) const
{
    const CRegionEntry* row = GetEntry(index);
    if (!row) return kUnknownName;
    return form == 0 ? row->m_strForm0Name.c_str() : row->m_strForm1Name.c_str();
}

const char* CRegionTable::GetNameOrUnknown(int index) const
{
    const CRegionEntry* row = GetEntry(index);
    return row ? row->m_strKeyName.c_str() : kUnknownName;
}

CRegionEntry* CRegionTable::GetEntry(int index)
{
    return index >= 0 && index < m_count ? &m_rows[index] : nullptr;
}

const CRegionEntry* CRegionTable::GetEntry(int index) const
{
    return index >= 0 && index < m_count ? &m_rows[index] : nullptr;
}
