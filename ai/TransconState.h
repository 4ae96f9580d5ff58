// The opponents' view of one route of a transcontinental award: for every company the days it
// would need to complete the route (track under construction and new legs counted), the companies
// ranked by those days, and how the days would change if a company owned one shortline segment.
// The transcon projects act on these numbers; the auction valuation reads the probe. The world
// state keeps one per route of every transcontinental award and runs it on the AI thread.
#pragma once

#include "companies/PlayerData.h"
#include "lib/AStar.h"
#include "lib/BitArray.h"
#include "lib/LibObject.h"
#include "lib/LinkedList.h"
#include "lib/ObjectTree.h"
#include "lib/Script.h"
#include "world/CitySet.h"

#include <cstdint>

class CTransconBonus;
class CTransconState;

// The script's states.
enum TransconStatePhase : int32_t
{
    TSP_INIT = 0,
    TSP_BASE_DAYS = 1,
    TSP_SHORTLINE = 2,
};

// An empty place of the ranking, and the from city of a start node.
constexpr uint16_t kTransconNone = 0xFFFF;

// One leg of a company's route: over a segment, or still to be built (segment -1).
class CTransconLeg : public LibObject
{
public:
    CTransconLeg() = default;
    CTransconLeg(int16_t fromCity, int16_t toCity, int32_t segment, uint8_t entry, int32_t bounty)
        : m_iFromCity(fromCity), m_iToCity(toCity), m_iSegment(segment), m_bEntry(entry), m_iBounty(bounty)
    {
    }

    // "TransconBuild: %s to %s (seg=%d)".
    void dump() override;

    int16_t m_iFromCity = -1;
    int16_t m_iToCity = -1;
    int32_t m_iSegment = -1;
    // The leg ends at a city that the company cannot enter within its connection limit.
    uint8_t m_bEntry = 0;
    // What the destination city offers the company for reaching it.
    int32_t m_iBounty = 0;
};

// The result of one evaluation: the base (segment -1) or a probe with one segment added.
class CTransconRecord : public LibObject
{
public:
    explicit CTransconRecord(int32_t segment = -1);
    ~CTransconRecord() override;
    CTransconRecord(const CTransconRecord&) = delete;
    CTransconRecord& operator=(const CTransconRecord&) = delete;

    // Mode 1 by segment id, else none.
    int compare(const LibObject* other, int mode) const override;

    // Drops the company's legs and sets its days to none and its level to 0.
    void ClearPlayer(int player);
    // The legs of a company, null outside the slots.
    LinkedList* GetLegs(int player);
    const LinkedList* GetLegs(int player) const;

    int32_t m_iSegment;
    // -1 when the company has no route.
    int32_t m_aiRouteDays[kPlayerSlotCount];
    int32_t m_aiTotalDays[kPlayerSlotCount];
    // The highest construction level among the legs under construction.
    int32_t m_aiLevel[kPlayerSlotCount];

private:
    // Owning lists of CTransconLeg.
    LinkedList* m_apLegs[kPlayerSlotCount];
};

// A city reached by a route search of a transcon state.
class CTransconNode : public AStarNode
{
public:
    CTransconNode(CTransconNode* parent, int16_t city, int16_t fromCity, int32_t segment, uint8_t entry);

    void doit() override {}
    // Logs the name, then "\t\tCostToLastPresence=%d, CostSinceLastPresence=%d".
    void dump() override;
    // Mode 1 by city id, else by f.
    int compare(const LibObject* other, int mode) const override;
    LibObject* createInstance() const override { return nullptr; }
    void write(Packet& packet) override {}
    void read(Packet& packet, uint32_t version) override {}
    void expand(AStarSearch& search) override;
    // The city is one of the search's target cities.
    bool isGoal(AStarSearch& search) override;
    // A cheaper arrival brings its leg and its presence costs too.
    void copyCosts(const AStarNode& other) override;

    CTransconNode* Parent() const { return static_cast<CTransconNode*>(parent); }
    // Whether the city is this node's or one of its ancestors'.
    bool IsOnPath(int city) const;
    // "%s to %s (%d) (c=%d, h=%d, f=%d)".
    void UpdateName();

    int16_t m_iCity;
    // kTransconNone for a start node.
    int16_t m_iFromCity;
    // -1 for a new leg.
    int32_t m_iSegment;
    uint8_t m_bEntry;
    int32_t m_iCostToLastPresence = 0;
    int32_t m_iCostSinceLastPresence = 0;
};

// The search of a transcon state: the state is its context.
class CTransconSearch : public AStarSearch
{
public:
    explicit CTransconSearch(CTransconState* state) : m_pState(state) {}

    CTransconState* m_pState;
};

class CTransconState : public Script
{
public:
    // The route of the award at the scenario's award index; a pair the scenario does not hold
    // leaves the state without sets (it is done at its first evaluation).
    CTransconState(int32_t award, int32_t route);
    ~CTransconState() override;
    CTransconState(const CTransconState&) = delete;
    CTransconState& operator=(const CTransconState&) = delete;

    // Nothing once done, else the script's work.
    void doit() override;
    void enterState(int newState) override;
    const char* stateName(int someState) override;

    // An auction of the segment began: the probe record takes it and is evaluated (no ranking).
    void ProbeAuction(int32_t segmentId);

    // Queries. The base route days of a company, -1 when it has none.
    int32_t GetPlayerDays(int player) const;
    // The base total days (scaled for the construction level reached) and the level, -1 / 0
    // when none.
    int32_t GetTotalDays(int player) const;
    int32_t GetLevelReached(int player) const;
    // The company's route days in the probe record (the last probed or auctioned segment).
    int32_t GetProbeDays(int player) const;
    // The company at a place of the ranking, quickest first; kTransconNone when empty or out of
    // range.
    uint16_t GetRanked(int place) const;
    // The place of a company in the ranking, -1 when not there.
    int GetRankOf(int player) const;
    // The last company in the ranking whose route days are set, kTransconNone when none.
    uint16_t GetLastRankedWithDays() const;
    // Companies with a route in the last base evaluation.
    int32_t GetCompetitorCount() const { return m_iCompetitors; }
    // Appends copies of the company's legs (base record) to the list, which should own them.
    void GetPlayerLegs(int player, LinkedList& out) const;
    // The company's legs in the base record, null outside the slots.
    const LinkedList* GetLegs(int player) const { return m_Base.GetLegs(player); }
    // Appends the probe records (one per relevant shortline segment) to the list, which must not
    // own them: they stay the state's.
    void GetProbeRecords(LinkedList& out) const;
    const LinkedList& GetProbeList() const { return m_ProbeList; }
    const CTransconRecord& GetBaseRecord() const { return m_Base; }
    const CTransconRecord& GetProbeRecord() const { return m_Probe; }

    // Whether the city is one of the route's source, award or middle cities.
    bool IsSourceCity(int city) const { return m_SourceBits.IsSet(city); }
    bool IsAwardCity(int city) const { return m_AwardBits.IsSet(city); }
    bool IsMiddleCity(int city) const { return m_MiddleBits.IsSet(city); }
    bool IsRouteCity(int city) const { return IsSourceCity(city) || IsAwardCity(city) || IsMiddleCity(city); }
    // Whether the company may compete for the route (copied from the award at construction).
    bool IsEligible(int player) const
    {
        return player >= 0 && player < kPlayerSlotCount && m_abEligible[player] != 0;
    }
    // The award, when the index names a transcontinental award; else null.
    CTransconBonus* GetAward() const;

    int32_t m_iAward;
    int32_t m_iRoute;
    bool m_bDone = false;
    // The award's single-owner flag: searches use only the company's own segments and the probe.
    uint8_t m_bOnePlayer = 0;
    // The game tick of the last base evaluation.
    int32_t m_tEvaluated = 0;

    // The work behind the script's states and the queries, public for the search nodes.
    // Evaluates the record: days, legs and levels per company; may set m_bDone.
    void EvaluateRecord(CTransconRecord* record);
    // Rebuilds the source-side and award-side segment sets; may close the route.
    void MarkSegmentSets();
    // The base record's ranking.
    void Rank();
    // One step of the shortline probes: at most one segment.
    void ShortlineStep();

    // The running search's parameters, read by the nodes.
    const BitArray* m_pTargetBits = nullptr;
    const BitArray* m_pSearchSegments = nullptr;
    int32_t m_iTargetX = -1;
    int32_t m_iTargetY = -1;
    int32_t m_iSearchPlayer = -1;
    int32_t m_iProbeSegment = -1;

    // The route's cities by city id.
    BitArray m_SourceBits;
    BitArray m_AwardBits;
    BitArray m_MiddleBits;
    // Segments of other companies' networks that reach the source cities (kept out of the
    // searches toward the award cities), those that reach the award cities (kept out of the
    // searches toward the source cities), and a copy of the award's own used segments.
    BitArray m_SourceSide;
    BitArray m_AwardSide;
    BitArray m_Work;

private:
    // One route search for the company; true when it found a route with a leg of its own.
    bool search(int player, const int16_t* starts, int startCount, const BitArray& from, const BitArray& to,
                const BitArray& segments, CTransconRecord& record);
    // The target point of a search toward the destination cities.
    void targetPoint(int player, const BitArray& destinations, const int16_t* present, int presentCount);

    CCitySet m_SourceSet;
    CCitySet m_MiddleSet;
    CCitySet m_AwardSet;
    uint8_t m_abEligible[kPlayerSlotCount] = {};
    CTransconRecord m_Base;
    CTransconRecord m_Probe{-1};
    CTransconRecord* m_pCurrent = nullptr;
    LinkedList m_ProbeList{true};
    ObjectTree m_ProbeIndex{false, 1};
    int32_t m_iProbeCursor = 0;
    int32_t m_iProbesDone = 0;
    int32_t m_iCompetitors = 0;
    uint16_t m_aiRanking[kMaxPlayers];
};
