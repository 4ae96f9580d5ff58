// A project kind of the tests, standing for the real kinds: a test chooses its kind id, the
// urgency, value and needs its Update steps set, whether it wants segments and consumes updates,
// and what its periodic work does, and reads back which operations ran.
#pragma once

#include "ai/AIProject.h"

#include <functional>
#include <string>

class CTestAIProject : public CAIProject
{
public:
    explicit CTestAIProject(int kind = PJ_TRACK_UTIL, const char* name = "Test project");
    ~CTestAIProject() override;

    bool AllocateResources(CAIResources& pool) override;
    bool HandleUpdate(CPacket* update) override;
    int GetType() const override { return m_iKind; }
    void AfterLoad() override { ++m_iAfterLoadCalls; }
    bool ProcessMoves() override;
    bool WantsSegment(CTrackSegment* segment) override;
    // Answers m_aSegmentInterest for any segment and notes the id it was asked about.
    void RateSegment(int32_t segmentId, int32_t interests[kPlayerSlotCount]) override;
    // Each sets its field from the chosen value when that is set (not -1, or m_bSetNeeds).
    void UpdateUrgency() override;
    void UpdateNeeds() override;
    void UpdateValue() override;
    // Counts, then runs the hook when there is one.
    void PeriodicWork() override;

    int m_iKind;
    int32_t m_iSetUrgency = -1;
    int32_t m_iSetValue = -1;
    bool m_bSetNeeds = false;
    CAIResources m_SetNeeds;
    bool m_bConsumeUpdates = false;
    // What WantsSegment answers; false without it.
    std::function<bool(CTrackSegment*)> m_wantsSegment;
    std::function<void(CTestAIProject&)> m_onPeriodicWork;
    // The interest per player id that RateSegment gives.
    int32_t m_aSegmentInterest[kPlayerSlotCount] = {};
    int32_t m_iRatedSegment = -1;

    int m_iAllocateCalls = 0;
    int m_iProcessCalls = 0;
    int m_iPeriodicCalls = 0;
    int m_iAfterLoadCalls = 0;
    int m_iUpdateCalls = 0;
    // Counted up when the project is deleted, when set.
    int* m_piDeleted = nullptr;
};
