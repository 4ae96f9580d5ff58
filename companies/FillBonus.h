// The fill award: won by the company present in at least a share of the cities of a city set.
// The judging after a completed or re-owned segment joins with the track segments.
#pragma once

#include "companies/Award.h"
#include "world/CitySet.h"

class CFillBonus : public CRouteAward
{
public:
    explicit CFillBonus(CScenario* owner);

    // The common keys, then "%d_Set" (a city set's name) and "%d_Percent" (1 to 100). False when
    // the set is not defined in the file.
    bool ReadFromIni(int index, const CVaspIniFile& ini) override;
    // The common form, the city set, then the percent.
    void write(Packet& packet) override;
    bool ReadFrom(Packet& packet, uint32_t version) override;
    void dump() override;
    // The country, then the city set is parsed against the map.
    void Bind() override;
    // Judges the award after the segment was finished or changed owner: its owner wins the next
    // bonus when present in at least the percent of the set's cities.
    void CheckTrackChange(CTrackSegment* segment) override;

    const CCitySet& GetCitySet() const { return m_citySet; }
    int32_t GetPercent() const { return m_iPercent; }

private:
    CCitySet m_citySet;
    int32_t m_iPercent = 100;
};
