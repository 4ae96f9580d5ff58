// CSegmentInfo: the summary record through which the user interface and the computer opponents see
// one track segment - its traffic, congestion and service, its upkeep, its construction progress
// and its locomotive slots - and try out changes before asking for them. The segment fills it
// (CTrackSegment::GetInfo); a caller may then change the slots, track count, signal type,
// electrification, manager or rate level and ask the segment what that would give
// (CTrackSegment::ComputeUpgradeCosts). The caller owns the record.
#pragma once

#include "world/ConstructionParams.h"
#include "world/TrackSegment.h"

#include <cstdint>

// Congestion classes by percent of the line's rating in use.
constexpr int kCongestionClassFree = 4; // below 100

class CSegmentInfo
{
public:
    int32_t m_iSegment = -1;
    int16_t m_iFirstCity = -1;
    int16_t m_iSecondCity = -1;
    int32_t m_tCompletion = -1;
    uint32_t m_iMark = 1;
    // Units moved this month: freight (cargo-ledger categories 5 + 3), passengers (2 + 4).
    int32_t m_iFreightMoved = 0;
    int32_t m_iPassengersMoved = 0;
    // Units carried over the stored months of the traffic ledger, cut to 16 bits.
    uint16_t m_iStoredTraffic = 0;
    // Total monthly cost x 100 per unit-mile moved this month, at most 99999; 0 without traffic.
    int32_t m_iCostPerUnitMile = 0;
    int32_t m_iTwo = 2;
    int32_t m_iCongestion = 0;
    int32_t m_iCongestionClass = kCongestionClassFree;
    double m_fFreightRatio = 0.0;
    int32_t m_iFreightRating = 9;
    double m_fPassengerRatio = 0.0;
    int32_t m_iPassengerRating = 9;
    int32_t m_iTrackCount = 1;
    // The upkeep figures of the cost routine; the track figure carries the terrain's upkeep too.
    int32_t m_iTrackMaintenance = 0;
    uint8_t m_bElectrified = 0;
    int32_t m_iElectrificationMaintenance = 0;
    uint8_t m_bManager = 0;
    int32_t m_iManagerCost = 0;
    int32_t m_iSignalType = 0;
    int32_t m_iSignalMaintenance = 0;
    // 0 under construction.
    int32_t m_iLocoMaintenance = 0;
    int32_t m_iTotalMonthlyCost = 0;
    uint8_t m_bServiceHalted = 0;
    uint8_t m_bOwnerHalted = 0;
    uint8_t m_bSabotage = 0;
    uint8_t m_bSafetyInspection = 0;
    int32_t m_iRateLevel = 0;
    int32_t m_iPercentBuilt = 100;
    int32_t m_iTimeToComplete = 0; // days
    int32_t m_iCostToComplete = 0;
    CConstructionParams m_params;
    int32_t m_iLength = 0;
    TrackLocoSlot m_slots[kSegmentCargoClasses];
    // This month's cargo-ledger categories 2, 4, 3 and 5; 0 while the owner's operations are halted
    // or the segment has carried nothing.
    int32_t m_aiMovedThisMonth[4] = {};
    // Per end and class (index 2 x end + class): cargo waiting to leave and its delay.
    int32_t m_aiOutboundCount[4] = {};
    int32_t m_aiOutboundDelay[4] = {};
    // Per class: the trip time and the wait between pickups (quarter ticks), and the trip in ticks.
    int32_t m_aiTransit[kSegmentCargoClasses] = {};
    int32_t m_aiTransitTicks[kSegmentCargoClasses] = {};
    int32_t m_aiDelay[kSegmentCargoClasses] = {};
    int32_t m_iLocosRated = 1;
    int32_t m_iEfficiency = 100;
    int32_t m_aiWeeklyCapacity[kSegmentCargoClasses] = {};
    // The last recommendation's count of new locomotives; cleared by a refused recommendation.
    int32_t m_iRecommendation = 0;
};
