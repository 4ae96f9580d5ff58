// The track-fill project: a computer company races for a fill award. It lays track to the award's
// cities one random destination at a time with the regional project's route search, and every
// three months plays influence cards on the award's cities: in a close race the two leaders limit
// access against each other, every other company opens access for itself. The AI player makes one
// per fill award; it reads the award's standing from the world state's track-fill state.
#pragma once

#include "ai/PJRegionalDominance.h"

#include <cstdint>

class CFillBonus;
class CTrackFillState;

class PJTrackFill : public PJRegionalDominance
{
public:
    // The project for the scenario's award at the index; named after the award.
    explicit PJTrackFill(int32_t award = -1);
    ~PJTrackFill() override;

    // A random destination among the award's cities and the route to it, then the base's work;
    // no shortline offers and no optimising.
    void doit() override;
    // An award won ends the project; being beaten to it sours the AI on the winner. Never consumes.
    bool HandleUpdate(CPacket* update) override;
    int GetType() const override { return PJ_TRACK_FILL; }
    void UpdateRivals() override;
    bool WantsSegment(CTrackSegment* segment) override;
    void UpdateUrgency() override;
    void UpdateNeeds() override;
    void UpdateValue() override;
    // At most one influence move: limit access against the close rival, or open access.
    void PeriodicWork() override;

    // The award, or null when the scenario has none of kind fill at the index.
    CFillBonus* GetAward() const;
    // The world state's standing of the award, or null.
    CTrackFillState* GetState() const;

    int32_t m_iAward;
};
