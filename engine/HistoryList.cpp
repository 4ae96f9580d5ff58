// The history file's reader and the list's lookup by date. The file is outside input: lines are
// read up to a fixed length, and every field is cut with the toolkit's tokenizer.
#include "engine/HistoryList.h"

#include "Source/RunTime/runtime/TextUtil.h"
#include "platform/Path.h"

#include <cstdio>
#include <cstring>

namespace
{

const char* const kMonthNames[12] = {"jan", "feb", "mar", "apr", "may", "jun",
                                     "jul", "aug", "sep", "oct", "nov", "dec"};

bool equalsIgnoringCase(const std::string& text, const char* name)
{
    size_t i = 0;
    for (; i < text.size() && name[i]; ++i)
    {
        unsigned char c = (unsigned char)text[i];
        if (c >= 'A' && c <= 'Z') c = (unsigned char)(c - 'A' + 'a');
        if (c != (unsigned char)name[i]) return false;
    }
    return i == text.size() && !name[i];
}

// 1 to 12, or 0 when the text is no month name.
int monthFromName(const std::string& text)
{
    for (int m = 0; m < 12; ++m)
        if (equalsIgnoringCase(text, kMonthNames[m])) return m + 1;
    return 0;
}

// The field's leading decimal digits; 0 when there are none. Stops growing past the last year
// the file may name, so a long run of digits cannot overflow.
int32_t leadingNumber(const std::string& text)
{
    int32_t value = 0;
    for (char c : text)
    {
        if (c < '0' || c > '9') break;
        if (value <= kHistoryLastYear) value = value * 10 + (c - '0');
    }
    return value;
}

void stripQuotes(std::string& text)
{
    size_t start = text.find_first_not_of('"');
    if (start == std::string::npos)
    {
        text.clear();
        return;
    }
    text.erase(text.find_last_not_of('"') + 1);
    text.erase(0, start);
}

enum LineRead
{
    LINE_END_OF_FILE,
    LINE_OK,
    LINE_TOO_LONG,
};

// One line without its LF or CRLF end, at most kHistoryLineMax characters; the rest of a longer
// line is read past and the line reported too long. A NUL byte ends the line's text.
LineRead readLine(std::FILE* file, std::string& line)
{
    line.clear();
    bool any = false, tooLong = false;
    int c;
    while ((c = std::getc(file)) != EOF)
    {
        any = true;
        if (c == '\n') break;
        // One character past the limit is kept, so a CR just after a full-length line is seen.
        if ((int)line.size() <= kHistoryLineMax)
            line.push_back((char)c);
        else
            tooLong = true;
    }
    if (!any) return LINE_END_OF_FILE;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (tooLong || (int)line.size() > kHistoryLineMax) return LINE_TOO_LONG;
    line.resize(std::strlen(line.c_str()));
    return LINE_OK;
}

bool datedBefore(const CHistoryEntry* a, const CHistoryEntry* b)
{
    if (a->GetYear() != b->GetYear()) return a->GetYear() < b->GetYear();
    return a->GetMonth() < b->GetMonth();
}

} // namespace

bool CHistoryEntry::ParseLine(const char* line)
{
    std::string rest = line ? line : "";
    std::string monthField, yearField, headline, body;
    if (!GetNextToken(rest, monthField, "\t") || !GetNextToken(rest, yearField, "\t") ||
        !GetNextToken(rest, headline, "\t") || !GetNextToken(rest, body, "\t"))
        return false;
    const int month = monthFromName(monthField);
    if (month == 0) return false;
    const int32_t year = leadingNumber(yearField);
    if (year < kHistoryFirstYear || year > kHistoryLastYear) return false;
    stripQuotes(headline);
    stripQuotes(body);
    m_iMonth = month;
    m_iYear = year;
    m_sHeadline = std::move(headline);
    m_sBody = std::move(body);
    return true;
}

CHistoryList::CHistoryList() : ArrayList(true, true, 128, 32) {}

bool CHistoryList::ReadFromFile(const char* path, bool reset)
{
    platform::CriticalSectionLock hold(getLock());
    if (reset)
    {
        deleteAll();
        m_iCursor = 0;
    }
    std::FILE* file = path ? std::fopen(platform::resolvePath(path).c_str(), "rb") : nullptr;
    if (!file) return false;

    std::string line;
    for (LineRead got; (got = readLine(file, line)) != LINE_END_OF_FILE;)
    {
        if (got != LINE_OK) continue;
        CHistoryEntry* entry = new CHistoryEntry;
        if (entry->ParseLine(line.c_str()))
            add(entry);
        else
            delete entry;
    }
    std::fclose(file);

    for (int i = 1; i < getUsedSize(); ++i)
        if (datedBefore(GetEntry(i), GetEntry(i - 1))) return false;
    return true;
}

CHistoryEntry* CHistoryList::GetEntryFor(int32_t month, int32_t year)
{
    platform::CriticalSectionLock hold(getLock());
    while (m_iCursor < getUsedSize())
    {
        CHistoryEntry* entry = GetEntry(m_iCursor);
        if (entry->GetYear() > year || (entry->GetYear() == year && entry->GetMonth() > month))
            return nullptr;
        ++m_iCursor;
        if (entry->GetYear() == year && entry->GetMonth() == month) return entry;
    }
    return nullptr;
}
