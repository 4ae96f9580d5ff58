// The opponents' view of one fill award: for every company, at how many of the award's cities it is
// present and how many it could still reach, and the companies that can still catch the leader,
// best first. The world state keeps one per fill award, runs it on every pass and deletes it once
// the award is worth nothing more; the track-fill projects of every AI read it.
#pragma once

#include "companies/PlayerData.h"
#include "lib/LibObject.h"
#include "lib/LinkedList.h"

#include <cstdint>

class CFillBonus;
class CWorldState;

// An empty place of the ranking.
constexpr uint16_t kNoRankedCompany = 0xFFFF;

// One competitor while the ranking is made: its present count as key, the larger first.
class CTrackFillRank : public LibObject
{
public:
    CTrackFillRank(int32_t key, uint16_t player) : m_iKey(key), m_iPlayer(player) {}

    int compare(const LibObject* other, int mode) const override;

    int32_t m_iKey;
    uint16_t m_iPlayer;
};

class CTrackFillState : public LibObject
{
public:
    // The state of the scenario's award at that index, named after it, over the city states of
    // the view given (the AI thread's view without one) whose cities the award's set contains.
    explicit CTrackFillState(int32_t award);
    CTrackFillState(int32_t award, CWorldState& view);
    ~CTrackFillState() override;
    CTrackFillState(const CTrackFillState&) = delete;
    CTrackFillState& operator=(const CTrackFillState&) = delete;

    // The counts and the ranking again; an award worth less than 1 point sets m_bDone.
    void doit() override;
    LibObject* createInstance() const override { return nullptr; }
    void write(Packet& packet) override {}
    void read(Packet& packet, uint32_t version) override {}

    // The company's place in the ranking, or -1.
    int GetRankOf(int player) const;
    // The company at the place, or kNoRankedCompany.
    uint16_t GetRanked(int place) const;
    // The number of the award's cities on the map.
    int GetCityCount() const { return m_Cities.getCount(); }
    // The company's counts; 0 for an id outside the table.
    int GetPresent(int player) const;
    int GetReachable(int player) const;

    // The scenario's fill award at the index, or null when it is missing or of another kind.
    static CFillBonus* FindAward(int32_t award);

    int32_t m_iAward;
    // The city states of the award's cities, in city-id order; not owned.
    LinkedList m_Cities{false};
    bool m_bDone = false;
    int16_t m_aiPresent[kPlayerSlotCount] = {};
    int16_t m_aiReachable[kPlayerSlotCount] = {};
    int32_t m_iCompetitors = 0;
    uint16_t m_aiRanking[kPlayerSlotCount];

private:
    void collectCities(CWorldState& view);
};
