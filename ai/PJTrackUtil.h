// The track utilisation project: a computer company runs the track it already has. It keeps the
// default manager and the best locomotives as the company's defaults, and sweeps its segments a
// few at a time: managers hired, tracks taken away from quiet lines and added to busy ones, newer
// signals where traffic presses, better locomotives in place of old ones; after each sweep it
// sells the locomotive types that stand idle to the last unit.
//
// Unlike the other kinds it posts most of its requests itself; only the sales go through moves.
#pragma once

#include "ai/AIProject.h"

#include <cstdint>

class CPlayer;
class CSegmentInfo;
class CTrackSegment;

// Segments examined in one pass at most.
constexpr int kTrackUtilSegmentsPerPass = 10;

class PJTrackUtil : public CAIProject
{
public:
    PJTrackUtil();
    ~PJTrackUtil() override;

    // The company's defaults, then an examination pass when its time has come, then the base's work.
    void doit() override;
    int GetType() const override { return PJ_TRACK_UTIL; }
    void UpdateUrgency() override;
    void UpdateNeeds() override;
    void UpdateValue() override;

    // At most ten of the company's finished segments from the cursor on; at the end of the array
    // the sweep ends with the sale of idle locomotive types.
    void ExaminationPass();

    int32_t m_iSegmentCursor = 0;
    int32_t m_tNextPass = 0;

private:
    enum class Outcome
    {
        Next,   // go on with the next segment
        EndPass // an upgrade the company cannot pay for: the pass stops on this segment
    };
    Outcome Examine(CPlayer& company, CTrackSegment& segment, int64_t& spent, bool& upgradeMark);
    void LocomotiveStep(CPlayer& company, CTrackSegment& segment, const CSegmentInfo& info, bool parallel,
                        bool upgradeMark, int64_t& spent);
    void SellIdleTypes(CPlayer& company);
    CPlayer* GetCompany() const;
};
