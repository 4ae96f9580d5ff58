// A map region as the scenario sees it: the bounty paid on deliveries there until a year, the
// prestige for dominating it, when shortlines appear in it and how fast, the country whose
// companies have access, and how many companies may enter it decade by decade. The timed effects
// (service stops, upgrade blocks, speed factors) attach their own list to a region.
#pragma once

#include "lib/LibObject.h"

#include <cstdint>
#include <string>

class CVaspIniFile;
class CRegionEffectList;
class Packet;

// A country id that names no country.
constexpr uint16_t kNoScenarioCountry = 0xFFFF;
// Entry limits, one per decade from 1830.
constexpr int kRegionEntryLimitCount = 21;
constexpr int kRegionEntryFirstYear = 1830;
// Countries whose entries are counted one by one.
constexpr int kRegionCountedCountries = 8;
// ParseRegionLine: the region line lacks some of its nine fields.
constexpr int REGION_LINE_SHORT = 170;

class CScenarioRegion : public LibObject
{
public:
    CScenarioRegion();
    ~CScenarioRegion() override;
    CScenarioRegion(const CScenarioRegion&) = delete;
    CScenarioRegion& operator=(const CScenarioRegion&) = delete;

    // Line index of the Regions section and, when the resources section is not -1, line index of
    // Region_Resources (lines pair up by position): 0, or REGION_LINE_SHORT with nothing changed.
    int ParseRegionLine(const CVaspIniFile& ini, int regionsSection, int resourcesSection, int index);

    // The bounty on deliveries by a company of the country (kNoScenarioCountry: any); 0 from the
    // bounty's end year on.
    int32_t GetBountyPercent(uint16_t countryId) const;
    // The prestige for dominating the region, when the running game's scenario gives it.
    int32_t GetDominationBonus() const;
    // At the turn of the year: the bounty's end is announced. Always false.
    bool CheckBountyEnd(int32_t year, bool suppress) const;
    // Whether another company may enter the region in the current year.
    bool IsEntryAllowed() const;
    bool IsEntryAllowedInYear(int32_t year) const;
    int32_t GetEntryLimit(int32_t year) const;
    // One more company of the country (0 to 7 counted by country) has entered. Always true.
    bool CountEntry(int countryId);

    // The region's timed effects: train service runs, upgrades are allowed, the speed factor. A
    // list found empty is deleted, and the region answers as without one: true, true, 1.0.
    bool IsServiceUnblocked();
    bool IsUpgradeUnblocked();
    float GetEffectMultiplier();

    void dump() override;
    void write(Packet& packet) override;
    void read(Packet& packet, uint32_t version) override;
    // The same as read, answering whether the record read whole and ended with its marker.
    bool ReadFrom(Packet& packet, uint32_t version);

    int32_t GetMapRegionId() const { return m_iMapRegionId; }
    void SetMapRegionId(int32_t id) { m_iMapRegionId = id; }
    const std::string& GetDisplayName() const { return m_strDisplayName; }
    const std::string& GetSecondName() const { return m_strSecondName; }
    const std::string& GetKey() const { return m_strKey; }
    int32_t GetShortlineStart() const { return m_iShortlineStart; }
    int32_t GetShortlineRate() const { return m_iShortlineRate; }
    int32_t GetBountyEnd() const { return m_iBountyEnd; }
    const std::string& GetBountyCountryName() const { return m_strBountyCountryName; }
    uint16_t GetBountyCountry() const { return m_iBountyCountry; }
    void SetBountyCountry(uint16_t id) { m_iBountyCountry = id; }
    const std::string& GetAccessCountryName() const { return m_strAccessCountryName; }
    uint16_t GetAccessCountry() const { return m_iAccessCountry; }
    void SetAccessCountry(uint16_t id) { m_iAccessCountry = id; }
    CRegionEffectList* GetEffects() const { return m_pEffects; }
    int32_t GetRawBountyPercent() const { return m_iBountyPercent; }
    int32_t GetRawDominationBonus() const { return m_iDomBonus; }
    uint16_t GetEntryCount() const { return m_iEntryCount; }
    uint16_t GetCountryEntryCount(int countryId) const;
    const uint16_t* GetEntryLimits() const { return m_aiEntryLimits; }

private:
    // The region's list, deleted first when it has become empty.
    const CRegionEffectList* liveEffects();

    int32_t m_iMapRegionId = -1;
    std::string m_strDisplayName;
    std::string m_strSecondName;
    std::string m_strKey;
    int32_t m_iShortlineStart = 0;
    int32_t m_iShortlineRate = 0; // per hundred years
    int32_t m_iBountyEnd = 0;
    std::string m_strBountyCountryName;
    uint16_t m_iBountyCountry = kNoScenarioCountry;
    std::string m_strAccessCountryName;
    uint16_t m_iAccessCountry = kNoScenarioCountry;
    // Owned by the region; made when a region's packet carries effects.
    CRegionEffectList* m_pEffects = nullptr;
    int32_t m_iBountyPercent = 0;
    int32_t m_iDomBonus = 0;
    uint16_t m_iEntryCount = 0;
    uint16_t m_aiEntriesPerCountry[kRegionCountedCountries] = {};
    uint16_t m_aiEntryLimits[kRegionEntryLimitCount];
};
