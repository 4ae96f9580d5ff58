// The transcontinental award: won by the track that completes a connection from a source city set
// through a middle set to one of several destinations, each destination worth its own extra
// points; companies whose track makes up the route share the points by miles. The route search and
// the judging after a completed or re-owned segment join with the track segments.
#pragma once

#include "companies/Award.h"
#include "lib/ArrayList.h"
#include "world/CitySet.h"

// One destination of a transcontinental award.
class CTransconRoute : public LibObject
{
public:
    CTransconRoute() = default;

    // Extra full and floor points, the destination set, the completed flag.
    void write(Packet& packet) override;
    void read(Packet& packet, uint32_t version) override;

    CCitySet& GetDestination() { return m_destination; }
    const CCitySet& GetDestination() const { return m_destination; }
    int16_t GetExtraFullPoints() const { return m_iExtraFullPoints; }
    int16_t GetExtraFloorPoints() const { return m_iExtraFloorPoints; }
    bool IsCompleted() const { return m_bCompleted; }
    void SetPoints(int16_t full, int16_t floor)
    {
        m_iExtraFullPoints = full;
        m_iExtraFloorPoints = floor;
    }

private:
    CCitySet m_destination;
    int16_t m_iExtraFullPoints = 0;
    int16_t m_iExtraFloorPoints = 0;
    bool m_bCompleted = false;
};

class CTransconBonus : public CRouteAward
{
public:
    explicit CTransconBonus(CScenario* owner);

    // The common keys, then "%d_AwardCount" destinations "%d_Award%d" (extra full points, extra
    // floor points, a set name) and "%d_MiddleSet", "%d_SourceSet": false when either of the last
    // two names a set that does not exist.
    bool ReadFromIni(int index, const CVaspIniFile& ini) override;
    // The common form, the destinations, the middle set and the source set.
    void write(Packet& packet) override;
    bool ReadFrom(Packet& packet, uint32_t version) override;
    void dump() override;
    // The country, every destination set, the middle and source sets; the city and segment sets
    // are sized.
    void Bind() override;
    // With route -1 the common availability; otherwise also the destination must exist and be
    // open.
    bool IsStillAvailable(int playerId, int route) const override { return IsRouteOpen(playerId, route); }
    bool IsRouteOpen(int playerId, int route) const;

    int GetRouteCount() const { return m_routes.getUsedSize(); }
    const CTransconRoute* GetRoute(int route) const;
    const CCitySet& GetSourceSet() const { return m_sourceSet; }
    const CCitySet& GetMiddleSet() const { return m_middleSet; }
    const BitArray& GetVisitedCities() const { return m_visitedCities; }
    const BitArray& GetBlockedSegments() const { return m_blockedSegments; }

private:
    CCitySet m_sourceSet;
    CCitySet m_middleSet;
    ArrayList m_routes{true};
    BitArray m_visitedCities;
    BitArray m_blockedSegments;
};
