// The regional project: a computer company sets out to dominate one region of the scenario. It
// lays track to the region's cities one destination at a time along routes found over the world
// state's city neighbours, offers for shortline segments that lead into the region, improves the
// links between the region's busiest city pairs once every city is reached, and plays influence
// cards on the region's cities and shortline segments.
//
// The track-fill project derives from it and reuses its route search.
#pragma once

#include "ai/AIProject.h"
#include "lib/AStar.h"

#include <cstdint>
#include <memory>

class CCityState;
class CRegionState;
class CPlayer;
class PJRegionalDominance;

// The route search of a project: the project is its context.
class CAICitySearch : public AStarSearch
{
public:
    explicit CAICitySearch(PJRegionalDominance* project) : m_pProject(project) {}

    PJRegionalDominance* m_pProject;
};

// A city reached by a route search, with the company's existing segment of the leg from its
// parent's city (-1 when the leg has none).
class CAICityNode : public AStarNode
{
public:
    // Costs from the world state's distances: c from the parent (0 for a start node), h to the
    // search's goal city.
    CAICityNode(CAICityNode* parent, int16_t city, int32_t segment, CAICitySearch& search);

    void doit() override {}
    // Mode 1: by city id, the larger id first; other modes by f.
    int compare(const LibObject* other, int mode) const override;
    LibObject* createInstance() const override { return nullptr; }
    void write(Packet& packet) override {}
    void read(Packet& packet, uint32_t version) override {}
    void expand(AStarSearch& search) override;
    bool isGoal(AStarSearch& search) override;
    // A cheaper arrival brings its own leg's segment with its parent.
    void copyCosts(const AStarNode& other) override;

    CAICityNode* Parent() const { return static_cast<CAICityNode*>(parent); }

    int16_t m_iCity;
    int32_t m_iSegment;
};

class PJRegionalDominance : public CAIProject
{
public:
    // The project for the map region; named after the scenario's region.
    explicit PJRegionalDominance(int32_t region);
    ~PJRegionalDominance() override;

    // The offers every 240 ticks, then a destination or the optimising pass, then the base's work.
    void doit() override;
    void RateSegment(int32_t segmentId, int32_t interests[kPlayerSlotCount]) override;
    // Answers the build-to-city order (1402) only.
    bool HandleUpdate(CPacket* update) override;
    void CityChanged(int cityId) override;
    int GetType() const override { return PJ_REGIONAL_DOMINANCE; }
    void OnTrackPurchased(CTrackSegment* segment) override;
    bool WantsSegment(CTrackSegment* segment) override;
    void UpdateUrgency() override;
    void UpdateNeeds() override;
    // 0 ends the project.
    void UpdateValue() override;
    // At most one influence move per call.
    void PeriodicWork() override;
    // Lets every move go and forgets the destination.
    virtual void ResetDestination();

    void EvaluateShortlineOffers();
    void PickDestination();
    // The goal's node with its route through the parents, or null; start -1 starts from every
    // city the company may lay track into. The node lives until the next search.
    CAICityNode* FindRoute(int goal, int start);
    void Optimize();

    // The company of the AI, or null.
    CPlayer* GetCompany() const;
    // Whether the company has its headquarters or track at the city.
    bool IsPresent(const CCityState* state) const;

    int32_t m_iRegion;
    int16_t m_sDestination = -1;
    int16_t m_sGoalCity = -1;
    bool m_bExpansionDone = false;
    std::unique_ptr<CAICitySearch> m_Search;
    int32_t m_tLastOfferCheck = 0;

protected:
    CRegionState* GetRegionState() const;
    // Makes a build-track move from the parent's city for each leg along the route from the goal
    // that has no segment; with stopAtTrack the walk ends at the first leg that has one. The
    // number of moves asked for.
    int MakeBuildMoves(CAICityNode* goal, bool stopAtTrack);
};
