// The track-building move: a computer-run company lays a new segment between two neighbouring
// cities. The move prices the route with the company's personality, waits until the engine's
// pre-checks let the company build, posts the build with the planned route, and follows the new
// segment from the engine's acceptance through construction to completion. It also carries the
// construction-rate wishes of the projects that depend on the segment.
#pragma once

#include "ai/AIMove.h"
#include "lib/LibObject.h"
#include "lib/LinkedList.h"

#include <cstdint>
#include <string>

class CGhostSegment;

// One project's wish for the construction rate of a move's segment.
class CAIRateRequest : public LibObject
{
public:
    CAIRateRequest(int32_t rate, int32_t requester) : m_iRate(rate), m_iRequester(requester) {}

    int32_t m_iRate;
    int32_t m_iRequester;
};

class CAIMoveBuildTrack : public CAIMove
{
public:
    // A move from one city to the other, in MOVE_NEW; the factory's has both ends -1.
    CAIMoveBuildTrack(int16_t fromCity = -1, int16_t toCity = -1);
    // The rate requests go with the move.
    ~CAIMoveBuildTrack() override;

    // Readiness while new or ready; while running, whether the segment still exists.
    void doit() override;
    // The base line, then the two cities with their ids.
    void dump() override;
    // Mode 3: the pair of cities in either direction; mode 1: among ready moves, from-cities the
    // owner is not yet connected at come first.
    int compare(const LibObject* other, int mode) const override;
    // The common fields, then from, to, segment (32 bits) and bonus.
    void write(Packet& packet) override;
    void read(Packet& packet, uint32_t version) override;

    // Prices the route: key, resources and outlay; 0.
    int Init() override;
    // Posts the build with the planned route; false, and MOVE_FAILED, when it cannot.
    bool Submit() override;
    int GetType() const override { return AI_MOVE_BUILD_TRACK; }
    // Ends the move when its segment is completed, changes owner or is removed; never consumes.
    bool HandleUpdate(CPacket* update) override;
    // The engine's acceptance (151) or refusal (154).
    int HandleResult(CPacket* update) override;
    const char* GetTypeName() const override { return "BuildTrack"; }
    // "%cBldTrk%c%s %s" with the cities' key names; empty when a city no longer exists.
    std::string GetText(char separator) const override;
    // The base resources, the separator and "Bonus=" with the bonus as money.
    std::string GetResourcesText(char separator) const override;
    // What the move needs now: the outlay, not the base resources.
    CAIResources GetResources() const override { return m_Outlay; }
    int GetDestinationCity() const override { return m_iToCity; }
    int32_t GetSegmentId() const override { return m_iSegment; }
    // Records the requester's wish and applies the largest wish to a segment under construction.
    void SetConstructionRate(int rate, int requester) override;

    // The owner's player id, -1 without an owner.
    int GetPlayer() const;

    int16_t m_iFromCity = -1;
    int16_t m_iToCity = -1;
    int32_t m_iSegment = -1;
    // What the new segment earns toward an award; set by the project that wants it.
    int32_t m_iBonus = 0;
    CAIResources m_Outlay;
    LinkedList m_RateRequests{true};
    // Refusals in a row that were answered by resubmitting; an acceptance clears it.
    int32_t m_iRefusals = 0;

private:
    // The route between the two cities' positions with the owner's weights; 0 when it was laid.
    int PlanRoute(CGhostSegment& route) const;
    // The engine's build pre-check, and the state it leads to.
    void CheckBuild();
};
