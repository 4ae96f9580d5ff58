// City sets: the set's text, its parsing against the loaded map, membership, the packet
// form and the text form of the log.
#include "world/CitySet.h"

#include "engine/Game.h"
#include "lib/Logger.h"
#include "lib/Packet.h"
#include "lib/VaspIniFile.h"
#include "world/City.h"
#include "world/TileGrid.h"

#include <algorithm>
#include <climits>
#include <cstring>

namespace
{

// Turns a set's text into tests on a city and answers whether a city passes all of them. SetString
// stores only the name and the text; ParseString later turns the text into bits in m_criteria and
// m_negations, with their operands in the rectangle, area index and city list that Contains reads.
// Names are looked up in the game's tables, so parsing has to wait until the map is loaded. The
// packet carries just the name and the text, so ParseString must also follow Read. Until it has
// run, no criterion is set and Contains accepts every non-null city.
bool isBlankOrTab(char c)
{
    return c == ' ' || c == '\t';
}

// A decimal integer from position p, as atoi reads it after the blanks and tabs are skipped; 0
// without digits. Moves p past what it read.
int32_t readNumber(const std::string& text, size_t& p)
{
    while (p < text.size() && isBlankOrTab(text[p]))
        ++p;
    bool negative = false;
    if (p < text.size() && (text[p] == '+' || text[p] == '-')) negative = text[p++] == '-';
    int64_t v = 0;
    while (p < text.size() && text[p] >= '0' && text[p] <= '9')
    {
        // Growth stops once v exceeds INT32_MAX, but the remaining digits are still consumed, so p
        // ends after the whole number. "99999999999" stops at 9999999999 and is clamped to
        // 2147483647 below.
        if (v <= INT32_MAX) v = v * 10 + (text[p] - '0');
        ++p;
    }
    if (negative) v = -v;
    return (int32_t)std::clamp<int64_t>(v, INT32_MIN, INT32_MAX);
}

// Writes one bit in the array's 32-bit words; an index outside the array is ignored. Index 4 is
// mask 16 in word 0.
void setBit(BitArray& bits, int index, bool value)
{
    if (index < 0 || index >= bits.getBitCount()) return;
    uint32_t& word = bits.getWords()[index / 32];
    const uint32_t mask = 1u << (index % 32);
    word = value ? (word | mask) : (word & ~mask);
}

} // namespace

CCitySet::CCitySet() = default;
CCitySet::~CCitySet() = default;

// Resets the name but leaves the criteria of an earlier parse alone. A null spec leaves the text
// as it was, and so does a named set that is not found.
bool CCitySet::SetString(const char* spec, const CVaspIniFile* ini)
{
    m_strName.clear();
    if (!spec) return true;
    switch (spec[0])
    {
    case '$':
    {
        const char* key = spec + 1;
        std::string value;
        const int section = ini ? ini->FindSection("CitySet") : -1;
        // The null test comes first, so the ini file is not dereferenced when there is none.
        if (!ini || ini->GetStringByKey(section, key, value) != INI_OK)
        {
            if (theLogger)
                theLogger->log(LOG_ERROR, "CCitySet::SetString cannot find requested city set %s", spec);
            return false;
        }
        m_strName = key;
        m_strText = value;
        break;
    }
    case '%':
        m_strName = "<anonymous country>";
        m_strText = spec + 1;
        break;
    case '@':
        m_strName = "<anonymous city>";
        // The prefix makes ParseString take the city list branch: "@NYC,BOS" is stored as "CITY:
        // NYC,BOS".
        m_strText = std::string("CITY: ") + (spec + 1);
        break;
    default:
        break;
    }
    return true;
}

// Writes both bits, so a criterion that occurs twice takes its negation from the last occurrence.
void CCitySet::setCriterion(int criterion, bool negated)
{
    setBit(m_criteria, criterion, true);
    setBit(m_negations, criterion, negated);
}

// Sizes the list by the commas and fills it with kNoCity first, so slots left over by empty pieces
// stay at that value. "NYC,,BOS" gives three entries: NYC, BOS, kNoCity.
void CCitySet::parseCityList(const std::string& list)
{
    const size_t entries = 1 + (size_t)std::count(list.begin(), list.end(), ',');
    m_cityList.assign(entries, kNoCity);
    size_t entry = 0;
    size_t p = 0;
    while (p < list.size() && entry < entries)
    {
        size_t end = list.find(',', p);
        if (end == std::string::npos) end = list.size();
        // Empty pieces are passed over, as a tokenizer does.
        if (end > p)
        {
            size_t start = p;
            while (start < end && isBlankOrTab(list[start]))
                ++start;
            const std::string key = list.substr(start, end - start);
            const int id = GetGame().GetCityIdByName(key.c_str());
            // An unknown key still takes its slot, as kNoCity, so the keys after it keep their
            // order.
            m_cityList[entry++] = id < 0 ? kNoCity : (uint16_t)id;
        }
        p = end + 1;
    }
}

// Reads left to right in one pass. The negate flag is not reset, so one "!" applies to everything
// after it. "(0, 0, 50, 40) !PORT" sets a plain rectangle and then a negated port test, which
// together select the cities inside the rectangle that are not ports.
void CCitySet::parseCriteria(const std::string& text)
{
    bool negate = false;
    size_t p = 0;
    while (p < text.size())
    {
        const char c = text[p];
        if (isBlankOrTab(c))
        {
            ++p;
            continue;
        }
        if (c == '!')
        {
            negate = true;
            ++p;
            continue;
        }
        if (c == '(')
        {
            // Four numbers up to the closing parenthesis; only the first four count, and a missing
            // one is 0.
            ++p;
            int32_t numbers[4] = {0, 0, 0, 0};
            int count = 0;
            while (p < text.size())
            {
                const int32_t v = readNumber(text, p);
                if (count < 4) numbers[count] = v;
                ++count;
                // Skips to the next separator, because readNumber does not move on a letter. "(10,
                // x, 30)" yields 10, 0, 30 and 0.
                while (p < text.size() && text[p] != ',' && text[p] != ')')
                    ++p;
                // A rectangle without its closing parenthesis is still accepted with the numbers
                // read so far.
                if (p >= text.size()) break;
                if (text[p++] == ')') break;
            }
            m_iLeft = numbers[0];
            m_iTop = numbers[1];
            m_iRight = numbers[2];
            m_iBottom = numbers[3];
            setCriterion(CITYSET_RECTANGLE, negate);
            continue;
        }
        size_t end = p;
        while (end < text.size() && !isBlankOrTab(text[end]))
            ++end;
        const std::string word = text.substr(p, end - p);
        const CTileGrid& grid = GetGame().GetTileGrid();
        if (word == "PORT")
        {
            setCriterion(CITYSET_PORT, negate);
        }
        else if (const int country = grid.FindCountry(word.c_str()); country >= 0)
        {
            // Country and region share m_iAreaIndex. That works because a single word is read per
            // text, so one parse cannot set both.
            m_iAreaIndex = country;
            setCriterion(CITYSET_COUNTRY, negate);
        }
        else
        {
            // Any word that is neither PORT nor a country is taken as a region, and the criterion
            // is set whatever the lookup returns.
            m_iAreaIndex = grid.FindRegion(word.c_str());
            setCriterion(CITYSET_REGION, negate);
        }
        break; // the first word ends the text
    }
}

// Adds to the criteria already set and clears none. The list prefix must stand at the very start
// of the text; 5 and 6 are the lengths of "CITY:" and "!CITY:".
void CCitySet::ParseString()
{
    const std::string text = m_strText;
    if (text.rfind("CITY:", 0) == 0 || text.rfind("!CITY:", 0) == 0)
    {
        const bool negated = text[0] == '!';
        setCriterion(CITYSET_CITY_LIST, negated);
        parseCityList(text.substr(negated ? 6 : 5));
        return;
    }
    parseCriteria(text);
}

// All criteria that are set must hold. Each test fails when its match equals its negation bit: a
// match on a negated criterion, or a miss on a plain one.
bool CCitySet::Contains(const CCity* city) const
{
    if (!city) return false;
    if (m_criteria.IsSet(CITYSET_COUNTRY))
    {
        // Both sides are cut to 16 bits, so -1 and 0xFFFF count as the same country.
        const bool match = (uint16_t)city->GetCountry() == (uint16_t)m_iAreaIndex;
        if (match == m_negations.IsSet(CITYSET_COUNTRY)) return false;
    }
    if (m_criteria.IsSet(CITYSET_REGION))
    {
        const bool match = city->GetRegion() == m_iAreaIndex;
        if (match == m_negations.IsSet(CITYSET_REGION)) return false;
    }
    if (m_criteria.IsSet(CITYSET_PORT))
    {
        const int ports = city->GetPortCount();
        // A count outside 1 to 7 does not make the city a port.
        const bool port = ports >= 1 && ports <= 7;
        if (port == m_negations.IsSet(CITYSET_PORT)) return false;
    }
    if (m_criteria.IsSet(CITYSET_RECTANGLE))
    {
        const int32_t x = city->GetTileX(0), y = city->GetTileY(0);
        // Right and bottom are exclusive: (10, 20, 30, 40) covers x from 10 to 29 and y from 20 to
        // 39. With left equal to right nothing is inside.
        const bool inside = m_iLeft <= x && x < m_iRight && m_iTop <= y && y < m_iBottom;
        if (inside == m_negations.IsSet(CITYSET_RECTANGLE)) return false;
    }
    if (!m_criteria.IsSet(CITYSET_CITY_LIST)) return true;
    const bool listed = std::find(m_cityList.begin(), m_cityList.end(), city->GetId()) != m_cityList.end();
    return listed != m_negations.IsSet(CITYSET_CITY_LIST);
}

// Copies the parsed criteria along with the text, so the copy of a parsed set needs no ParseString
// of its own.
void CCitySet::Assign(const CCitySet& other)
{
    if (&other == this) return;
    m_strName = other.m_strName;
    m_strText = other.m_strText;
    m_criteria.copyFrom(other.m_criteria);
    m_negations.copyFrom(other.m_negations);
    m_iLeft = other.m_iLeft;
    m_iTop = other.m_iTop;
    m_iRight = other.m_iRight;
    m_iBottom = other.m_iBottom;
    m_iAreaIndex = other.m_iAreaIndex;
    m_cityList = other.m_cityList;
}

// The order of the two strings must match Read.
void CCitySet::Write(Packet& packet) const
{
    packet.putString(m_strName);
    packet.putString(m_strText);
}

void CCitySet::Read(Packet& packet, uint32_t)
{
    packet.getCString(m_strName);
    packet.getCString(m_strText);
    // The criteria are the text's: parsed again once the map is there.
    m_criteria.clearAll();
    // Parsing only adds criteria, so leftovers from the old text would otherwise combine with
    // those of the new one.
    m_negations.clearAll();
    m_iLeft = m_iTop = m_iRight = m_iBottom = 0;
    m_iAreaIndex = -1;
    m_cityList.clear();
}

// Builds the text from the parsed criteria and not from m_strText, so a set that has not been
// parsed logs nothing after the equals sign.
void CCitySet::dump()
{
    const CTileGrid& grid = GetGame().GetTileGrid();
    std::string text;
    if (m_criteria.IsSet(CITYSET_CITY_LIST))
    {
        text += "CITY: ";
        for (size_t i = 0; i < m_cityList.size(); ++i)
        {
            const CCity* city = GetGame().GetCity(m_cityList[i]);
            // The listing ends at the first entry that gives no city, which also hides whatever
            // follows it.
            if (!city) break;
            if (i > 0) text += ", ";
            text += city->GetAbbreviation();
        }
    }
    auto negation = [&](int criterion) { return m_negations.IsSet(criterion) ? "!" : ""; };
    if (m_criteria.IsSet(CITYSET_PORT)) text += std::string(negation(CITYSET_PORT)) + "PORT ";
    if (m_criteria.IsSet(CITYSET_COUNTRY))
        text += std::string(negation(CITYSET_COUNTRY)) + grid.GetCountryNameOrUnknown(m_iAreaIndex) + " ";
    if (m_criteria.IsSet(CITYSET_REGION))
        text += std::string(negation(CITYSET_REGION)) + grid.GetRegionNameOrUnknown(m_iAreaIndex) + " ";
    if (m_criteria.IsSet(CITYSET_RECTANGLE))
    {
        char rectangle[96];
        std::snprintf(rectangle, sizeof rectangle, "(%d, %d, %d, %d) ", m_iLeft, m_iTop, m_iRight, m_iBottom);
        text += std::string(negation(CITYSET_RECTANGLE)) + rectangle;
    }
    if (theLogger) theLogger->log(LOG_INFO, "\t\t\t%s=%s", m_strName.c_str(), text.c_str());
}
