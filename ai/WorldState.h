// The computer opponents' shared view of the world: per map region and per city what the AIs ask
// again and again and the engine does not keep in that form - which companies are present where,
// the construction days and miles of track to each neighbouring city, and which neighbour lies
// "on the way" to another - and the race for each award won by track: one transcon state per
// route of every transcontinental award, one track-fill state per fill award. It is built once per
// game from the engine's data; the costly part is one planned route per pair of neighbouring
// cities.
//
// The one instance, GetWorldState(), belongs to the AI thread. The scenario's start-up work, which
// runs on the engine thread before any AI plays, builds a view of its own when that one has not
// been built (see FindInitialShortlineSites).
#pragma once

#include <map>

#include "companies/PlayerData.h"
#include "lib/ArrayList.h"
#include "lib/LibObject.h"
#include "lib/LinkedList.h"
#include "lib/Machine.h"
#include "lib/ObjectTree.h"
#include "world/City.h"

#include <cstdint>
#include <memory>

class CRandomGenerator;
class CCityState;
class CCityPair;
class CAIChatStringSet;
class CPacket;
class CTrackFillState;
class CTransconState;

// Build days and length of a neighbour that no route reaches.
constexpr int32_t kUnreachableRoute = 99999;

// Whether the opponents' per-company counts include the player: a company's id, never the
// shortline company, whatever id it has.
bool IsCountedCompany(int player);

class CRegionState : public LibObject
{
public:
    explicit CRegionState(int regionId);

    // Counts again where each company is present and where it may still build, and sorts the
    // region's city pairs, most cargo first, when they are out of that order.
    void doit() override;
    // Whether the pairs already stand by cargo total, largest first.
    bool CargoInOrder() const;

    int32_t m_iRegionId;
    // The country of its cities, -1 until the first city state of the region is made.
    int16_t m_iCountry = -1;
    // The region's city states, not owned.
    LinkedList m_Cities{false};
    // The city pairs with a city in the region, not owned.
    ArrayList m_Cargo{false, false, 30, 10};
    // Per company: cities where it is present, and where it is present or still may build to.
    int16_t m_aiPresence[kMaxPlayers] = {};
    int16_t m_aiReach[kMaxPlayers] = {};
    // The average tile position of its cities.
    int32_t m_iCentreX = 0;
    int32_t m_iCentreY = 0;
};

struct CityNeighbourSlot
{
    CCityState* m_pNeighbour = nullptr;
    // A neighbour of this city that lies on the way to this one.
    CCityState* m_pVia = nullptr;
    int32_t m_iBuildDays = kUnreachableRoute;
    int32_t m_iRouteLength = kUnreachableRoute;
    float m_fViaRatio = 0.0f;
};

class CCityState : public LibObject
{
public:
    explicit CCityState(int cityId);

    // The segment's owner is present once more here; the free room follows.
    void AddTrack(int32_t segmentId);
    // The company's track of the segment is gone from here; the free room follows.
    void RemoveTrack(int32_t segmentId, int player);
    // The segment passed from one company to another.
    void ChangeTrackOwner(int oldOwner, int newOwner);
    // Index of the slot naming the city state, -1 when none does.
    int FindNeighbourSlot(const CCityState* state) const;
    // The city's most companies allowed minus the companies present.
    void UpdateFreeRoom();

    int16_t m_iCityId;
    // In the order of the city's neighbour list.
    CityNeighbourSlot m_aSlots[kCityNeighbourCount];
    int8_t m_aiPresence[kMaxPlayers] = {};
    // Bit p: the city is company p's headquarters.
    uint16_t m_iHQMask = 0;
    int8_t m_iFreeRoom = 0;
    CRegionState* m_pRegion = nullptr;
    // The city's bounty for a company of each country, as first estimated; the opponents keep
    // their own, since the game's kept figure is the engine's alone to fill.
    std::map<uint16_t, int32_t> m_bountyEstimates;
};

class CWorldState
{
public:
    CWorldState();
    virtual ~CWorldState();
    CWorldState(const CWorldState&) = delete;
    CWorldState& operator=(const CWorldState&) = delete;

    // Builds the regions, the cities with their presence and neighbour routes, the region centres,
    // the cities on the way and the pairs of cities with cargo between them, from the engine's
    // data, replacing what was built before. The
    // AI's stream draws once for each duplicate on-the-way city it removes; the start-up's own
    // view, built on the engine thread, passes none.
    // The AI's build also makes the award states of the scenario's awards and reads the default
    // chat lines that every AI falls back on.
    void Initialize();
    void Initialize(CRandomGenerator* duplicateDraws);
    // Deletes every record.
    void Clear();
    // The pass's work while the view serves a game: the regions' counts, the award states (a
    // state that is done afterwards is deleted), then the city pairs.
    void doit();
    // Keeps the view current from one update; every update reaches it before any AI sees it.
    void ProcessUpdate(CPacket* update);
    // Whether Initialize has built the records of a map.
    bool IsBuilt() const { return m_CityStates.getUsedSize() > 0; }

    // Records by index; null outside the lists.
    CCityState* GetCityState(int cityId);
    CRegionState* GetRegion(int regionId);
    // The slot's values when b is a neighbour of a, else those of the straight line between the
    // two cities; -1 when a has no city state.
    int32_t GetRouteLength(int cityA, int cityB);
    int32_t GetBuildDays(int cityA, int cityB);
    // The pair of the two cities, in either order, made when there is none and kept in the lists
    // of both cities' regions; a pair made before is evaluated again on its next pass.
    CCityPair* AddCityPair(int cityA, int cityB);
    CCityPair* FindCityPair(int cityA, int cityB) const;
    // The state of the award's route, or of the fill award; null when there is none.
    CTransconState* FindTransconState(int award, int route) const;
    CTrackFillState* FindTrackFillState(int award) const;
    // An unused default chat line of the event, drawn from the AI's stream; null when none is
    // left or none was read.
    const char* PickDefaultChat(int event);

    // 1 while the view serves a running game; Initialize leaves it as it was.
    int32_t m_iInitialised = 0;
    ArrayList m_Regions{true, true, 128, 32};
    ArrayList m_CityStates{true, true, 128, 32};
    LinkedList m_CityPairs{true};
    ObjectTree m_PairIndex{false, 1};
    // Owning lists of CTransconState and CTrackFillState.
    LinkedList m_TransconStates{true};
    LinkedList m_TrackFillStates{true};
    std::unique_ptr<CAIChatStringSet> m_pDefaultChat;

private:
    void buildRegions();
    void buildCities();
    void computeDistances();
    void computeCentres();
    void findCitiesOnTheWay();
    void removeDuplicatesOnTheWay(CRandomGenerator* draws);
    void addCargoPairs();
    // One transcon state per route of each transcontinental award, one track-fill state per fill
    // award.
    void buildAwardStates();
    // The segment's owner is present once more at both its end cities.
    void addTrackAtEnds(int32_t segmentId);
    // Builds the view and tells the engine that the opponents have their view.
    void initializeAndReport();
    // C's slot for the neighbour, null when C does not list it.
    CityNeighbourSlot* slotFor(CCityState* c, const CCityState* neighbour);
};

// The calling thread's machine's opponents' view of the world, and the instances of every machine.
CWorldState& GetWorldState();
MachineInstances<CWorldState>& GetWorldStateInstances();

// Up to ten pairs of the region's cities best suited for the shortlines that exist from a game's
// first day, by the cargo between them per mile, written as city ids into the two arrays; the count.
// Reads the view given, or GetWorldState().
int FindInitialShortlineSites(uint16_t* firstCities, uint16_t* secondCities, int regionId, CWorldState& view);
int FindInitialShortlineSites(uint16_t* firstCities, uint16_t* secondCities, int regionId);
