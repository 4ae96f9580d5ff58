// The transcontinental award: won by the track that completes a connection from a source city set
// through a middle set to one of several destinations, each destination worth its own extra
// points; companies whose track makes up the route share the points by miles. The route search and
// the judging after a completed or re-owned segment join with the track segments.
#pragma once

#include "companies/Award.h"
#include "lib/ArrayList.h"
#include "world/CitySet.h"

#include <vector>

class CCity;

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
    void SetCompleted(bool completed) { m_bCompleted = completed; }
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
    // Judges the award after the segment was finished or changed owner: when it closes a
    // connection from the source set through the middle set to an open destination, the
    // destination is completed and the companies whose track makes up the route share the points
    // by miles.
    void CheckTrackChange(CTrackSegment* segment) override;
    // What completing the destination would be worth days from now; with shared, the bonus's full
    // points are divided among the bonuses first.
    int GetPrestigeForRoute(int route, int days, bool shared) const;
    // Copies of the destination's three sets; nothing for a route index that names none.
    void GetRouteCitySets(int route, CCitySet& source, CCitySet& middle, CCitySet& destination) const;

    // 1 when the side reaches the source set, 2 when it reaches the destination of a route not yet
    // completed (named through route), else 0; on 1 or 2 the segments on the way are appended,
    // from the far end back. The owner's track is followed first.
    int FloodFromCity(std::vector<CTrackSegment*>& list, CCity* city, int owner, CTransconRoute*& route);
    // The cheapest chain of finished segments not yet used by the award from the city to the set:
    // its segments but the start one are appended from the goal back. True with nothing appended
    // when the city is itself in the set.
    bool FindRoute(CCity* startCity, CTrackSegment* startSegment, const CCitySet& goalSet,
                   std::vector<CTrackSegment*>& out);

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
