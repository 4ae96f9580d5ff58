// A named selection of cities for the scenario's awards and route goals, written as a short text:
// a list of city keys ("CITY: NYC, BOS" or negated "!CITY: ..."), or criteria read left to right -
// "!" negating what follows, a map rectangle "(left, top, right, bottom)", the word "PORT", or a
// country or region by its name. Sets are named in the scenario and defined inline or in the
// "CitySet" section of an ini file; a set is parsed once the map's cities and tables exist.
#pragma once

#include "lib/BitArray.h"
#include "lib/LibObject.h"

#include <cstdint>
#include <string>
#include <vector>

class CCity;
class CVaspIniFile;
class Packet;

enum CitySetCriterion
{
    CITYSET_RECTANGLE = 0,
    CITYSET_COUNTRY = 1,
    CITYSET_PORT = 2,
    CITYSET_CITY_LIST = 3,
    CITYSET_REGION = 4,
    CITYSET_CRITERION_COUNT // 5
};

class CCitySet : public LibObject
{
public:
    CCitySet();
    ~CCitySet() override;
    CCitySet(const CCitySet&) = delete;
    CCitySet& operator=(const CCitySet&) = delete;

    // "$key" names a set of the ini file's "CitySet" section, "%text" is an anonymous set of that
    // text, "@keys" an anonymous list of cities; any other text keeps the set's text. False only
    // when a named set is not in the section.
    bool SetString(const char* spec, const CVaspIniFile* ini);
    // Adds the criteria the text gives; once the map is loaded.
    void ParseString();
    bool Contains(const CCity* city) const;
    void Assign(const CCitySet& other);

    // The name, then the text; the criteria come from parsing the text again.
    void Write(Packet& packet) const;
    void Read(Packet& packet, uint32_t version);
    void write(Packet& packet) override { Write(packet); }
    void read(Packet& packet, uint32_t version) override { Read(packet, version); }
    // Logs the set's name and the criteria as text.
    void dump() override;

    const std::string& GetName() const { return m_strName; }
    const std::string& GetText() const { return m_strText; }
    bool UsesCriterion(int criterion) const { return m_criteria.IsSet(criterion); }
    bool IsNegated(int criterion) const { return m_negations.IsSet(criterion); }
    int32_t GetAreaIndex() const { return m_iAreaIndex; }
    const std::vector<uint16_t>& GetCityList() const { return m_cityList; }

private:
    void setCriterion(int criterion, bool negated);
    void parseCityList(const std::string& list);
    void parseCriteria(const std::string& text);

    BitArray m_criteria{CITYSET_CRITERION_COUNT};
    BitArray m_negations{CITYSET_CRITERION_COUNT};
    std::string m_strText;
    int32_t m_iLeft = 0, m_iTop = 0, m_iRight = 0, m_iBottom = 0;
    std::string m_strName;
    int32_t m_iAreaIndex = -1;
    std::vector<uint16_t> m_cityList;
};
