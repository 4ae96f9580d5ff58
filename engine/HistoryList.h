// The scenario's history file: dated news items that the ticker shows as their month ends. Each
// line of the file is a month name, a year, a headline and a body, separated by tabs. The game
// object keeps one list, fills it when the scenario's options are applied, and the clock's monthly
// work asks it for the items of the month that is ending; the cursor only moves forward, so each
// item is reported once.
#pragma once

#include "lib/ArrayList.h"

#include <cstdint>
#include <string>

// Longest line the reader takes; a longer line is skipped whole.
constexpr int kHistoryLineMax = 2048;
constexpr int kHistoryFirstYear = 1831;
constexpr int kHistoryLastYear = 2049;

class CHistoryEntry : public LibObject
{
public:
    CHistoryEntry() = default;
    ~CHistoryEntry() override = default;

    // Takes the four tab-separated fields; false (the entry unchanged) when a field is missing,
    // the month is not a month name or the year lies outside 1831 to 2049.
    bool ParseLine(const char* line);

    int32_t GetMonth() const { return m_iMonth; }
    int32_t GetYear() const { return m_iYear; }
    const std::string& GetHeadline() const { return m_sHeadline; }
    const std::string& GetBody() const { return m_sBody; }

private:
    int32_t m_iMonth = 0; // 1 to 12
    int32_t m_iYear = 0;
    std::string m_sHeadline;
    std::string m_sBody;
};

class CHistoryList : public ArrayList
{
public:
    CHistoryList();
    ~CHistoryList() override = default;

    // With reset the list is emptied and the cursor returns to 0 first. Appends the file's valid
    // lines; false when the file cannot be opened or its entries are not in date order (they stay
    // as read).
    bool ReadFromFile(const char* path, bool reset);
    // The next entry dated exactly that month (1 to 12) of that year, or null. Earlier entries on
    // the way are passed for good; a later one stops the search and stays.
    CHistoryEntry* GetEntryFor(int32_t month, int32_t year);

    CHistoryEntry* GetEntry(int index) { return static_cast<CHistoryEntry*>(get(index)); }

private:
    int32_t m_iCursor = 0;
};
