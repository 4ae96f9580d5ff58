// The ini reader. The text is split in one pass by writing terminators into it; every scan stops
// at the end of the text, whatever bytes the file holds. Keys and values are kept exactly as
// written (not trimmed), so "Key = 5" stores the key "Key " and the value " 5".
#include "lib/VaspIniFile.h"

#include "lib/Logger.h"
#include "platform/Path.h"

#include <cstring>
#include <new>

namespace
{

// Larger files are refused as if memory had run out: no ini file of the game comes near it.
constexpr int64_t kMaxIniBytes = 64ll << 20;

char lowerAscii(char c)
{
    return (c >= 'A' && c <= 'Z') ? (char)(c - 'A' + 'a') : c;
}

bool equalNoCase(const char* a, const char* b)
{
    for (; *a && *b; ++a, ++b)
        if (lowerAscii(*a) != lowerAscii(*b)) return false;
    return *a == *b;
}

bool isLineEnd(char c)
{
    return c == '\r' || c == '\n';
}

// Blanks, an optional '-', at least one decimal digit, then only blanks to the end. No '+', no
// hexadecimal; the value wraps within its width, computed unsigned so the wrap is defined.
template <typename U> bool parseInteger(const char* s, U& out)
{
    while (*s == ' ' || *s == '\t')
        ++s;
    bool negative = false;
    if (*s == '-')
    {
        negative = true;
        ++s;
    }
    if (*s < '0' || *s > '9') return false;
    U v = 0;
    while (*s >= '0' && *s <= '9')
    {
        v = (U)(v * (U)10 + (U)(*s - '0'));
        ++s;
    }
    if (*s != 0 && *s != ' ' && *s != '\t') return false;
    out = negative ? (U)((U)0 - v) : v;
    return true;
}

} // namespace

CVaspIniFile::~CVaspIniFile()
{
    Close();
}

int CVaspIniFile::Open(const char* path)
{
    Close();
    if (!path || !platform::fileExists(path) || !open(path, modeRead)) return INI_CANT_OPEN;
    int64_t length = getLength();
    if (length <= 0)
    {
        close();
        return INI_EMPTY;
    }
    if (length > kMaxIniBytes)
    {
        close();
        return INI_OUT_OF_MEMORY;
    }
    try
    {
        m_text.assign((size_t)length + 1, 0);
    }
    catch (const std::bad_alloc&)
    {
        close();
        m_text = {};
        return INI_OUT_OF_MEMORY;
    }
    size_t got = read(m_text.data(), (size_t)length);
    close(); // everything is in memory now
    if (got != (size_t)length)
    {
        m_text = {};
        return INI_EMPTY;
    }
    try
    {
        parse((size_t)length);
    }
    catch (const std::bad_alloc&)
    {
        Close();
        return INI_OUT_OF_MEMORY;
    }
    m_open = true;
    return INI_OK;
}

int CVaspIniFile::OpenFromBuffer(const void* bytes, size_t length)
{
    Close();
    if (!bytes || length == 0) return INI_EMPTY;
    if ((uint64_t)length > (uint64_t)kMaxIniBytes) return INI_OUT_OF_MEMORY;
    try
    {
        m_text.assign((size_t)length + 1, 0);
        std::memcpy(m_text.data(), bytes, length);
        parse(length);
    }
    catch (const std::bad_alloc&)
    {
        Close();
        return INI_OUT_OF_MEMORY;
    }
    m_open = true;
    return INI_OK;
}

void CVaspIniFile::Close()
{
    close();
    m_sections = {};
    m_text = {};
    m_open = false;
}

void CVaspIniFile::parse(size_t length)
{
    char* t = m_text.data();
    // The text ends at its first NUL, as a C string would; t[n] is always a terminator.
    size_t n = ::strnlen(t, length);
    Section* current = nullptr;
    size_t i = 0;
    while (i < n)
    {
        char c = t[i];
        if (c == ' ' || c == '\t' || isLineEnd(c))
        {
            ++i;
            continue;
        }
        if (c == ';')
        {
            while (i < n && !isLineEnd(t[i]))
                ++i;
            continue;
        }
        if (c == '[')
        {
            size_t start = i + 1;
            size_t j = start;
            while (j < n && t[j] != ']' && !isLineEnd(t[j]))
                ++j;
            t[j] = 0;
            m_sections.push_back({t + start, {}});
            current = &m_sections.back();
            i = j + 1;
            continue;
        }
        size_t start = i;
        size_t j = start;
        while (j < n && t[j] != '=' && !isLineEnd(t[j]))
            ++j;
        const char* value = t + j; // a line without '=' has an empty value
        if (j < n && t[j] == '=')
        {
            size_t k = j + 1;
            while (k < n && !isLineEnd(t[k]))
                ++k;
            t[k] = 0;
            value = t + j + 1;
            t[j] = 0;
            i = k + 1;
        }
        else
        {
            t[j] = 0;
            i = j + 1;
        }
        if (current) current->pairs.push_back({t + start, value}); // pairs before a section drop
    }
}

int CVaspIniFile::FindSection(const char* name) const
{
    if (!m_open || !name) return -1;
    for (size_t s = 0; s < m_sections.size(); ++s)
        if (equalNoCase(m_sections[s].name, name)) return (int)s;
    return -1;
}

int CVaspIniFile::FindKey(int section, const char* key) const
{
    if (!m_open || !key || section < 0 || (size_t)section >= m_sections.size()) return -1;
    const std::vector<Pair>& pairs = m_sections[(size_t)section].pairs;
    for (size_t p = 0; p < pairs.size(); ++p)
        if (equalNoCase(pairs[p].key, key)) return (int)p;
    return -1;
}

int CVaspIniFile::GetKeyCount(int section) const
{
    if (!m_open || section < 0 || (size_t)section >= m_sections.size()) return 0;
    return (int)m_sections[(size_t)section].pairs.size();
}

int CVaspIniFile::CountKeys(int section, const char* key) const
{
    if (!m_open || !key || section < 0 || (size_t)section >= m_sections.size()) return 0;
    int count = 0;
    for (const Pair& p : m_sections[(size_t)section].pairs)
        if (equalNoCase(p.key, key)) ++count;
    return count;
}

const CVaspIniFile::Pair* CVaspIniFile::pairAt(int section, int pair, int& code) const
{
    if (!m_open)
    {
        code = INI_NOT_OPEN;
        return nullptr;
    }
    if (section < 0 || (size_t)section >= m_sections.size())
    {
        code = INI_BAD_SECTION;
        return nullptr;
    }
    const std::vector<Pair>& pairs = m_sections[(size_t)section].pairs;
    if (pair < 0 || (size_t)pair >= pairs.size())
    {
        code = INI_BAD_PAIR;
        return nullptr;
    }
    code = INI_OK;
    return &pairs[(size_t)pair];
}

int CVaspIniFile::GetKeyName(int section, int pair, std::string& name) const
{
    int code;
    const Pair* p = pairAt(section, pair, code);
    if (p) name = p->key;
    return code;
}

int CVaspIniFile::GetInt(int section, int pair, int32_t& value) const
{
    int code;
    const Pair* p = pairAt(section, pair, code);
    if (!p) return code;
    uint32_t v;
    if (!parseInteger(p->value, v)) return INI_BAD_VALUE;
    value = (int32_t)v;
    return INI_OK;
}

int CVaspIniFile::GetInt64(int section, int pair, int64_t& value) const
{
    int code;
    const Pair* p = pairAt(section, pair, code);
    if (!p) return code;
    uint64_t v;
    if (!parseInteger(p->value, v)) return INI_BAD_VALUE;
    value = (int64_t)v;
    return INI_OK;
}

int CVaspIniFile::GetBool(int section, int pair, bool& value) const
{
    int code;
    const Pair* p = pairAt(section, pair, code);
    if (!p) return code;
    std::string lower(p->value);
    for (char& c : lower)
        c = lowerAscii(c);
    static const char* const kTrue[] = {"1", "true", "yes", "y", "t"};
    static const char* const kFalse[] = {"0", "false", "no", "n", "f"};
    for (const char* word : kTrue)
        if (lower == word)
        {
            value = true;
            return INI_OK;
        }
    for (const char* word : kFalse)
        if (lower == word)
        {
            value = false;
            return INI_OK;
        }
    if (theLogger) theLogger->log(LOG_WARNING, "CVaspIniFile::GetBool unable to parse string %s", p->value);
    return INI_BAD_VALUE;
}

int CVaspIniFile::GetString(int section, int pair, std::string& value) const
{
    int code;
    const Pair* p = pairAt(section, pair, code);
    if (p) value = p->value;
    return code;
}

int CVaspIniFile::GetIntByKey(int section, const char* key, int32_t& value) const
{
    return GetInt(section, FindKey(section, key), value);
}

int CVaspIniFile::GetInt64ByKey(int section, const char* key, int64_t& value) const
{
    return GetInt64(section, FindKey(section, key), value);
}

int CVaspIniFile::GetBoolByKey(int section, const char* key, bool& value) const
{
    return GetBool(section, FindKey(section, key), value);
}

int CVaspIniFile::GetStringByKey(int section, const char* key, std::string& value) const
{
    return GetString(section, FindKey(section, key), value);
}

int CVaspIniFile::GetIntWithDefault(int section, const char* key, int32_t& value, int32_t def) const
{
    value = def;
    return GetIntByKey(section, key, value);
}

int CVaspIniFile::GetBoolWithDefault(int section, const char* key, bool& value, bool def) const
{
    value = def;
    return GetBoolByKey(section, key, value);
}

int CVaspIniFile::GetStringWithDefault(int section, const char* key, std::string& value,
                                       const char* def) const
{
    value = def ? def : "";
    return GetStringByKey(section, key, value);
}

int32_t CVaspIniFile::GetIntValue(int section, const char* key, int32_t def) const
{
    int32_t value = def;
    GetIntByKey(section, key, value);
    return value;
}

bool CVaspIniFile::GetBoolValue(int section, const char* key, bool def) const
{
    bool value = def;
    GetBoolByKey(section, key, value);
    return value;
}

std::string CVaspIniFile::GetStringValue(int section, const char* key, const char* def) const
{
    std::string value = def ? def : "";
    GetStringByKey(section, key, value);
    return value;
}

std::string CVaspIniFile::GetStringValueAt(int section, int pair, const char* def) const
{
    std::string value = def ? def : "";
    GetString(section, pair, value);
    return value;
}
