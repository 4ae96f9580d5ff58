// Track segments: the two locomotive slots (one per cargo class), the starting trains, the service
// rating, the summary record and what-if costs, how many locomotives a class needs, the bulk
// upgrade to a newer type and a computer company's monthly purchase.
#include "world/TrackSegment.h"

#include "app/shell/VaspApp.h"
#include "companies/Player.h"
#include "companies/Scenario.h"
#include "companies/ScenarioRegion.h"
#include "engine/EngineOptions.h"
#include "engine/Game.h"
#include "engine/GameOptions.h"
#include "engine/TimedEffect.h"
#include "engine/UICommandSink.h"
#include "engine/UpdateBroadcaster.h"
#include "lib/Logger.h"
#include "world/City.h"
#include "world/LocoTable.h"
#include "world/SegmentInfo.h"

#include <algorithm>
#include <climits>

namespace
{

// Saturates at the 32-bit limits, so sums and products worked out in 64 bits can be stored in the
// record's narrower fields without wrapping.
int32_t clampToInt32(int64_t v)
{
    return (int32_t)std::clamp<int64_t>(v, INT32_MIN, INT32_MAX);
}

// The ledger is asked for the period of the current game time; a negative time counts as 0.
int32_t currentPeriod()
{
    const int32_t now = (int32_t)GetGame().m_iGameTime.load();
    return now > 0 ? now : 0;
}

// A recommendation adds at most this many locomotives to a slot.
constexpr int kMaxRecommendedLocos = 100;
// A recommendation stops once the line is this congested (percent).
constexpr int32_t kRecommendationCongestion = 110;

// The class's rating for n locomotives, from this month's queued units and the waiting cargo.
int rateService(const CTrackSegment& segment, int cargoClass, int64_t n, double& outRatio)
{
    // The result can be negative as well as zero, and the two are treated differently below: zero
    // means nothing was queued, while a negative value leads to no rating.
    const int64_t queued = segment.m_cargoLedger.GetValueOrMissing(
        currentPeriod(), SegmentCargoCategory::UnitsQueued + cargoClass);
    // A third of what waits in the outbound queues at both ends.
    const int64_t waiting = ((int64_t)segment.GetOutboundQueue(0, cargoClass).GetCargoCount() +
                             segment.GetOutboundQueue(1, cargoClass).GetCargoCount()) /
                            3;
    // The ratio is four times the locomotives over the units to be served. With 5 locomotives, 7
    // queued and 3 left after the division by three, it is 20 / 10 = 2.0.
    if (queued > 0)
    {
        outRatio = 4.0 * (double)n / (double)(waiting + queued);
        static const struct
        {
            double above;
            int rating;
        } kSteps[] = {{10.0, 8}, {3.0, 7}, {2.0, 6}, {1.6, 5}, {1.4, 4}, {1.2, 3}, {0.9, 2}, {0.75, 1}};
        // The steps must stay in descending order, because the first one exceeded decides. The
        // comparison is strict: a ratio of exactly 2.0 misses the step for 6 and rates 5. Anything
        // up to 0.75 rates 0.
        for (const auto& step : kSteps)
            if (outRatio > step.above) return step.rating;
        return 0;
    }
    // With nothing queued, some locomotives are more than enough, so the class gets the top rating
    // and a huge ratio in place of a division.
    if (queued == 0 && n > 0)
    {
        outRatio = 999999999.0;
        return 8;
    }
    // 9 lies outside the 0 to 8 scale and means no rating. It is numerically the highest value, so
    // a caller testing for "at least" a rating accepts it too.
    outRatio = 0.0;
    return 9;
}

// A higher class means a freer line. Each limit belongs to the class below it: 99 gives 4, 100
// gives 3 and 110 gives 2.
int congestionClass(int32_t congestion)
{
    if (congestion < 100) return 4;
    if (congestion < 110) return 3;
    if (congestion < 125) return 2;
    if (congestion < 150) return 1;
    return 0;
}

// Both -1 and 65535, which is -1 held in 16 unsigned bits, ask for every class.
bool namesClass(int asked, int cargoClass)
{
    return asked == cargoClass || asked == -1 || asked == 65535;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Slots

int CTrackSegment::AddLocomotivesByType(int type, int count, int cargoClass)
{
    // Held in a local string so that the pointer used in the log lines stays valid to the end of
    // the method.
    const std::string name = GetName(false, false);
    const char* segmentName = name.empty() ? "<unknown>" : name.c_str();
    const unsigned long long self = (unsigned long long)(uintptr_t)this;
    if (count <= 0) return SEGMENT_NOTHING_TO_DO;
    if (cargoClass < 0 || cargoClass >= kSegmentCargoClasses)
    {
        LogLine(LOG_ERROR,
                "CTrackSegment::AddLocomotivesByType(%d,%d,%d) this = 0x%08llx %d %s - bad cargotype %d",
                type, count, cargoClass, self, m_iId, segmentName, cargoClass);
        return SEGMENT_BAD_SLOT;
    }
    if (!GetGame().GetLocoType(type))
    {
        LogLine(LOG_ERROR,
                "CTrackSegment::AddLocomotivesByType(%d,%d,%d) this = 0x%08llx %d %s, iSlot=%d, locotype was "
                "NULL",
                type, count, cargoClass, self, m_iId, segmentName, cargoClass);
        return SEGMENT_NO_LOCO_TYPE;
    }
    TrackLocoSlot& slot = m_slots[cargoClass];
    // A slot holds one type at a time. Two locomotives of type 7 block type 9 until the slot is
    // emptied, which is why an upgrade takes the old ones off first.
    const bool usable = slot.m_iCount == 0 || (slot.m_iType == type && slot.m_iCount > 0);
    // The slot's count is 16 bits: more than it holds finds no room either.
    if (!usable || (int64_t)slot.m_iCount + count > INT16_MAX)
    {
        LogLine(
            LOG_WARNING,
            "CTrackSegment::AddLocomotivesByType(%d,%d,%d) this = 0x%08llx %d %s, iSlot=%d (all slots full)",
            type, count, cargoClass, self, m_iId, segmentName, cargoClass);
        return SEGMENT_BAD_SLOT;
    }
    // Must be read before the count changes; it decides both the speed reset and the announcement
    // of new service.
    const bool first = slot.m_iCount == 0;
    // An emptied slot can still hold the previous type's speed. Clearing it makes the test below
    // compute the speed for the new type, while a slot that is merely growing keeps the speed it
    // has.
    if (first) slot.m_fAverageSpeed = 0.0f;
    slot.m_iType = (int16_t)type;
    slot.m_iCount = (int16_t)(slot.m_iCount + count);
    if (slot.m_fAverageSpeed == 0.0f) slot.m_fAverageSpeed = ComputeLocoSpeed(type, cargoClass, -1);
    UpdateCargoValues();
    if (first)
    {
        // Sent only when the class goes from no locomotives to some, not on each addition.
        // MoveCargo checks HasTrains before it moves anything.
        GetGame().TrackServiceChange(m_iId, m_iOwner, cargoClass, 2);
        m_abHasTrains[cargoClass] = 1;
    }
    return 0;
}

// Returns the count and ignores the unnamed second argument. An empty slot reports whatever type
// it still holds, so check the count before using the type.
int CTrackSegment::GetLocoSlot(int cargoClass, int, int& outType, float& outSpeed) const
{
    outType = -1;
    outSpeed = 0.0f;
    if (cargoClass < 0 || cargoClass >= kSegmentCargoClasses) return 0;
    const TrackLocoSlot& slot = m_slots[cargoClass];
    outType = slot.m_iType;
    outSpeed = slot.m_fAverageSpeed;
    return slot.m_iCount;
}

// Unlike GetLocoSlot, gives -1 for an empty slot, even if a type is still stored there.
int CTrackSegment::GetSlotLocoType(int cargoClass) const
{
    if (cargoClass < 0 || cargoClass >= kSegmentCargoClasses) return -1;
    const TrackLocoSlot& slot = m_slots[cargoClass];
    return slot.m_iCount > 0 ? slot.m_iType : -1;
}

// The type must match exactly, and slots with no locomotives add nothing; the class argument may
// also ask for both classes.
int CTrackSegment::CountLocosOfType(int type, int cargoClass) const
{
    int count = 0;
    for (int c = 0; c < kSegmentCargoClasses; ++c)
        if (namesClass(cargoClass, c) && m_slots[c].m_iType == type && m_slots[c].m_iCount > 0)
            count += m_slots[c].m_iCount;
    return count;
}

// Reads m_aiLocos, the figure MoveCargo divides by, and not the slot's count. A class out of range
// gives 0.
int CTrackSegment::GetLocoCount(int cargoClass) const
{
    return cargoClass >= 0 && cargoClass < kSegmentCargoClasses ? m_aiLocos[cargoClass] : 0;
}

// Works on the array passed in, which need not be the segment's own. It must have an entry for
// each cargo class, because the index is taken as the class. Empty slots keep their speed.
void CTrackSegment::RecomputeLocoSpeeds(TrackLocoSlot* slots, int signalType)
{
    if (!slots) return;
    for (int c = 0; c < kSegmentCargoClasses; ++c)
        if (slots[c].m_iType >= 0 && slots[c].m_iCount > 0)
            slots[c].m_fAverageSpeed = ComputeLocoSpeed(slots[c].m_iType, c, signalType);
}

// Tries for one locomotive per class. The classes are independent: one without a default type, or
// too expensive, doesn't stop the other.
void CTrackSegment::AssignStartingTrains()
{
    CPlayer* owner = GetOwnerPlayer();
    if (!owner) return;
    for (int c = 0; c < kSegmentCargoClasses; ++c)
    {
        const int type = owner->GetDefaultLoco(c);
        const LocoType* loco = type >= 0 ? GetGame().GetLocoType(type) : nullptr;
        if (!loco) continue;
        // The purchase price is checked only if the owner has no locomotive of this type yet.
        if (owner->GetOwnedCount(type) < 1 &&
            !owner->CanAfford(loco->GetPurchasePrice(), ExpenseKind::BuyTrain))
            continue;
        owner->AssignOrPoolTrains(true, m_iId, type, 1, c, true, false);
    }
}

// ---------------------------------------------------------------------------------------------
// Service and the summary record

int CTrackSegment::GetServiceRating(int cargoClass, double& outRatio, int& outRating, int locos) const
{
    // Both results are set before the class is checked, so a bad class leaves the caller with
    // ratio 0 and rating 9.
    outRatio = 0.0;
    outRating = 9;
    if (cargoClass < 0 || cargoClass >= kSegmentCargoClasses) return outRating;
    // A non-zero argument rates that many locomotives as a what-if. Zero means the slot's present
    // count, so a rating for no locomotives can't be requested while the slot has some.
    const int64_t n = locos != 0 ? locos : std::max<int>(m_slots[cargoClass].m_iCount, 0);
    outRating = rateService(*this, cargoClass, n, outRatio);
    return outRating;
}

// Copies the segment's state into the record first, then has ComputeUpgradeCosts derive the rest
// from that copy. A caller can change the record's slots and derive again without touching the
// segment.
void CTrackSegment::GetInfo(CSegmentInfo& info)
{
    info = CSegmentInfo();
    info.m_iSegment = m_iId;
    info.m_iFirstCity = m_aiEndCity[0];
    info.m_iSecondCity = m_aiEndCity[1];
    info.m_tCompletion = m_tCompletion;
    info.m_iMark = m_iMark;

    const int32_t period = currentPeriod();
    // Negative ledger values count as nothing moved.
    auto moved = [&](int category) { return std::max<int64_t>(m_cargoLedger.GetValue(period, category), 0); };
    info.m_iFreightMoved = clampToInt32(moved(5) + moved(3));
    info.m_iPassengersMoved = clampToInt32(moved(2) + moved(4));
    // Periods are counted backwards from 0, so the sum covers all that the ledger keeps.
    int64_t stored = 0;
    for (int i = 0; i < m_trafficLedger.GetPeriodCount(); ++i)
        stored += m_trafficLedger.GetValue(-i, 0);
    info.m_iStoredTraffic = (uint16_t)stored;

    info.m_iTrackCount = GetTrackCount();
    info.m_bElectrified = IsElectrified() ? 1 : 0;
    info.m_bManager = m_bManager;
    info.m_iManagerCost = m_iManagerCost;
    info.m_iSignalType = GetSignalType();
    info.m_bServiceHalted = IsServiceHalted() ? 1 : 0;
    info.m_bOwnerHalted = m_bHalted;
    info.m_bSabotage = 0;
    info.m_bSafetyInspection = 0;
    if (const CSegmentEffectList* effects = GetEffectList())
    {
        // The field is one byte: without the cap, 300 effects would be stored as 44.
        info.m_bSabotage = (uint8_t)std::min(effects->GetSabotageCount(), 255);
        info.m_bSafetyInspection = (uint8_t)std::min(effects->GetSafetyInspectionCount(), 255);
    }
    info.m_iRateLevel = m_iRateLevel;
    info.m_params = m_params;
    info.m_iLength = m_iLength;
    info.m_slots[0] = m_slots[0];
    info.m_slots[1] = m_slots[1];

    const CPlayer* owner = GetOwnerPlayer();
    // These four figures stay as the reset left them if nothing was carried, the segment can't
    // operate or its owner's operation is halted, even though the two totals above are filled.
    const bool carried = info.m_iFreightMoved + info.m_iPassengersMoved > 0;
    if (carried && CanOperate() && !(owner && owner->IsOperationHalted()))
    {
        // The order is both passenger figures, then both freight figures. The outbound arrays
        // below are ordered by end first, then class, so the same index means different things in
        // the two.
        static const int kCategories[4] = {2, 4, 3, 5};
        for (int i = 0; i < 4; ++i)
            info.m_aiMovedThisMonth[i] = clampToInt32(moved(kCategories[i]));
    }
    for (int end = 0; end < 2; ++end)
        for (int c = 0; c < kSegmentCargoClasses; ++c)
        {
            const CCargoQueue& queue = GetOutboundQueue(end, c);
            info.m_aiOutboundCount[2 * end + c] = queue.GetCargoCount();
            info.m_aiOutboundDelay[2 * end + c] = queue.m_tDelay;
        }
    // Has to come last, since it reads the tracks, signals, slots and moved units just stored.
    ComputeUpgradeCosts(info);
}

// Derives congestion, costs, construction time and ratings from the record, mostly from the
// settings it holds, so it serves as the what-if step for recommendations. Without an owner it
// returns early and leaves the derived fields as they were.
void CTrackSegment::ComputeUpgradeCosts(CSegmentInfo& info)
{
    const CPlayer* owner = GetOwnerPlayer();
    if (!owner) return;
    CGame& game = GetGame();
    const CEngineOptions& options = game.GetEngineOptions();

    int32_t congestion = 0, rated = 1, efficiency = 100;
    int32_t transit[2] = {}, transitTicks[2] = {}, weekly[2] = {}, delay[2] = {};
    const int tracks = std::clamp(info.m_iTrackCount, 1, kSegmentMaxTracks);
    // Uses the record's slots and signal type, not the segment's own, so a trial number of
    // locomotives shows in the congestion and capacity.
    ComputeCargoValues(info.m_iSignalType, tracks, info.m_slots, &congestion, &rated, &efficiency, nullptr,
                       nullptr, transit, nullptr, transitTicks, weekly, nullptr, delay, nullptr, nullptr,
                       nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
    info.m_iCongestion = congestion;
    info.m_iCongestionClass = congestionClass(congestion);
    info.m_iLocosRated = rated;
    info.m_iEfficiency = efficiency;
    for (int c = 0; c < kSegmentCargoClasses; ++c)
    {
        info.m_aiTransit[c] = transit[c];
        info.m_aiTransitTicks[c] = transitTicks[c];
        info.m_aiDelay[c] = delay[c];
        info.m_aiWeeklyCapacity[c] = weekly[c];
    }

    // Traffic this month, not the presence of trains, decides whether the maintenance figures are
    // asked for as operating.
    const int64_t units = (int64_t)info.m_iFreightMoved + info.m_iPassengersMoved;
    const bool operating = units > 0;
    // The terrain share is halved during construction, then scaled by the scenario's percentage,
    // and is reported as part of track maintenance.
    int64_t terrain = m_iTerrainMaintenanceBase;
    if (IsUnderConstruction()) terrain /= 2;
    terrain = ApplyCostPercent(terrain, GetScenarioCostPercent(COST_ROW_MAINT));
    const int64_t track = GetTrackMaintenance(tracks, operating) + terrain;
    const int64_t electric = GetElectrificationMaintenance(info.m_bElectrified != 0, operating, tracks);
    const int64_t signal = GetSignalMaintenance(info.m_iSignalType, operating, tracks);
    info.m_iTrackMaintenance = clampToInt32(track);
    info.m_iElectrificationMaintenance = clampToInt32(electric);
    info.m_iSignalMaintenance = clampToInt32(signal);
    // Replaces the cost GetInfo copied from the segment. It is a separate figure and isn't part of
    // the monthly total below.
    info.m_iManagerCost =
        info.m_bManager ? options.GetManagerCostPerMonth(owner->IsComputer(), &game.GetGameOptions()) : 0;

    // The cost is multiplied by the count before the division by 12, so the rounding happens once
    // per slot: 3 locomotives at 1000 come to 250 a month. An unfinished segment is charged
    // nothing here.
    int64_t locos = 0;
    if (IsComplete())
        for (const TrackLocoSlot& slot : info.m_slots)
            if (const LocoType* type = slot.m_iCount > 0 ? game.GetLocoType(slot.m_iType) : nullptr)
                locos += type->GetMaintenanceCost() * slot.m_iCount / 12;
    info.m_iLocoMaintenance = clampToInt32(locos);
    // Stays 0 until the segment is complete, although the track, signal and electrification
    // figures above are filled in already.
    const int64_t total = IsComplete() ? locos + signal + track + electric : 0;
    info.m_iTotalMonthlyCost = clampToInt32(total);
    // In hundredths, capped at 99999: a total of 500 over 10 miles and 200 units is 50000 / 2000 =
    // 25. Without units or length it is 0, which avoids a division by zero.
    info.m_iCostPerUnitMile = units > 0 && m_iLength > 0
                                  ? clampToInt32(std::min<int64_t>(total * 100 / (m_iLength * units), 99999))
                                  : 0;

    // Construction at the record's rate level.
    CConstructionParams params = m_params;
    // Levels 0, 1 and 2 give 1, 1.5 and 2 times the base work rate, so a base of 100 becomes 100,
    // 150 or 200. With any other level the segment's own parameters stay.
    if (info.m_iRateLevel >= 0 && info.m_iRateLevel <= 2)
        params =
            CConstructionParams(clampToInt32((int64_t)options.nBaseWorkRate * (info.m_iRateLevel + 2) / 2),
                                GetWageRateForLevel(info.m_iRateLevel));
    info.m_params = params;
    info.m_iPercentBuilt = GetPercentBuilt();
    // The same reckoning as in the tooltip, but at the record's work rate: work 1200 at rate 150
    // gives 800, and with the speed at 100 percent that is 133 days.
    int64_t time = SumRemainingWork() * 100 / std::max(1, params.m_iWorkRate);
    const int32_t speed = GetScenarioCostPercent(COST_CONSTRUCTION_SPEED);
    if (time != 0 && speed != 100 && speed >= 1) time = time * 100 / speed;
    info.m_iTimeToComplete = clampToInt32(time / 6);
    // Tunnel work is split off because it has its own divisor in the cost. Plain work costs the
    // wage rate per hundred units: 500 units at a rate of 40 come to 200.
    const int64_t tunnel = SumRemainingTunnelWork();
    const int64_t plain = SumRemainingWork() - tunnel;
    info.m_iCostToComplete =
        clampToInt32((int64_t)params.m_iWageRate * tunnel / GuardedIniDivisor(options.nTunnelCostMultiplier) +
                     plain * params.m_iWageRate / 100);

    // Only the locomotive counts come from the record; the queued and waiting cargo is the
    // segment's own. Successive trials therefore differ only by their count.
    info.m_iFreightRating =
        rateService(*this, 1, std::max<int>(info.m_slots[1].m_iCount, 0), info.m_fFreightRatio);
    info.m_iPassengerRating =
        rateService(*this, 0, std::max<int>(info.m_slots[0].m_iCount, 0), info.m_fPassengerRatio);
}

// ---------------------------------------------------------------------------------------------
// Recommendations and upgrades

int CTrackSegment::ComputeUpgradeTrainRecommendations(CSegmentInfo& info, int target, int cargoClass,
                                                      int oldType, int newType)
{
    // Both ends must lie in a region whose upgrades are unblocked. A refusal here returns 0 before
    // the record's slots are touched.
    for (int end = 0; end < 2; ++end)
    {
        const CCity* city = GetEndCityObject(end);
        CScenarioRegion* region = city ? GetGame().GetScenarioRegion(city->GetRegion()) : nullptr;
        if (!region)
        {
            LogLine(LOG_ERROR, "ComputeUpgradeTrainRecommendations got NULL scenario region from: %d",
                    city ? (int)city->GetRegion() : -1);
            info.m_iRecommendation = 0;
            return 0;
        }
        if (!region->IsUpgradeUnblocked())
        {
            info.m_iRecommendation = 0;
            return 0;
        }
    }
    // Passengers stay home during a Pullman strike: no passenger trains are recommended.
    const bool pullmanStrike = GetGame().GetGameEffectList().GetPullmanStrikeCount() != 0;
    // Only a request for passengers alone ends here. A request for both classes goes on, and the
    // loop below leaves passengers out.
    if (pullmanStrike && cargoClass == 0)
    {
        info.m_iRecommendation = 0;
        return 0;
    }

    // Counts the whole fleet wanted, starting from none, and not the increase over today's. The
    // caller's record is altered on the way: its slots end up with the new type and the
    // recommended count.
    int added = 0;
    for (int c = 0; c < kSegmentCargoClasses; ++c)
    {
        if (!namesClass(cargoClass, c) || (c == 0 && pullmanStrike)) continue;
        TrackLocoSlot& slot = info.m_slots[c];
        // A class that doesn't run the old type keeps its slot and adds nothing to the result.
        if (slot.m_iType != oldType || slot.m_iCount <= 0) continue;
        slot.m_iType = (int16_t)newType;
        slot.m_iCount = 0;
        slot.m_fAverageSpeed = 0.0f;
        // Below any rating, so the first round can't be taken for a drop.
        int previous = -1;
        for (int round = 0; round < kMaxRecommendedLocos; ++round)
        {
            ++slot.m_iCount;
            ++added;
            ComputeUpgradeCosts(info);
            const int rating = c == 0 ? info.m_iPassengerRating : info.m_iFreightRating;
            // A falling rating or congestion above 110 ends the search, and the locomotive that
            // caused it is taken back: if the fourth brings congestion to 112, three remain. The
            // first one is never taken back, so a class that gets this far receives at least one.
            if ((previous >= 0 && rating < previous) || info.m_iCongestion > kRecommendationCongestion)
            {
                if (slot.m_iCount > 1)
                {
                    --slot.m_iCount;
                    --added;
                    // Derives the figures again so that the record matches the reduced count.
                    ComputeUpgradeCosts(info);
                }
                break;
            }
            previous = rating;
            // With 100 units queued, none waiting and a target of 4, the search stops at 36
            // locomotives, as 144 / 100 is the first ratio above 1.4. Having no rating (9) also
            // meets that target, so it ends at one.
            if (rating >= target) break;
        }
    }
    info.m_iRecommendation = added;
    return added;
}

// Returns how many old locomotives were replaced, which can differ from the number of new ones put
// in their place.
int CTrackSegment::UpgradeTrainsOnSegment(int player, int oldType, int newType, int cargoClass)
{
    CPlayer* owner = GetOwnerPlayer();
    if (!owner)
    {
        LogLine(LOG_ERROR, "CTrackSegment::UpgradeTrainsOnSegment  segment %d failed to fetch owner ptr (%d)",
                m_iId, m_iOwner);
        return 0;
    }
    // Only the owner replaces the locomotives on its track.
    if (player != m_iOwner) return 0;
    CSegmentInfo info;
    GetInfo(info);
    int replaced = 0;
    for (int c = 0; c < kSegmentCargoClasses; ++c)
    {
        if (!namesClass(cargoClass, c)) continue;
        // A copy, because the old count is still needed for the result, or to put the old
        // locomotives back, after they have left the segment.
        const TrackLocoSlot slot = m_slots[c];
        if (slot.m_iType != oldType || slot.m_iCount <= 0) continue;
        // Worked out before anything is moved. The record is shared by both classes, so the second
        // one is judged with the first one's recommended locomotives in place.
        const int wanted = ComputeUpgradeTrainRecommendations(info, 4, c, oldType, newType);
        if (owner->AssignOrPoolTrains(false, m_iId, oldType, slot.m_iCount, c, false, false) != PLAYER_OK)
            continue;
        // If nothing is recommended or the new locomotives can't be assigned, the old ones are
        // requested again and the class doesn't count as replaced.
        if (wanted > 0 &&
            owner->AssignOrPoolTrains(true, m_iId, newType, wanted, c, true, false) == PLAYER_OK)
            replaced += slot.m_iCount;
        else
            owner->AssignOrPoolTrains(true, m_iId, oldType, slot.m_iCount, c, false, false);
    }
    // Sent even if no class was replaced; only the early returns above skip it.
    GetApp().GetUpdateBroadcaster().UpdateVUIM(kUICommandSegmentChanged, (uint32_t)m_iId);
    return replaced;
}

// Adjusts the number of locomotives per class without changing their type. The amount spent is a
// running total that the caller passes in and gets back, so one budget can cover several segments.
bool CTrackSegment::AutoUpgradeTrains(int64_t& spent, int64_t budget)
{
    CPlayer* owner = GetOwnerPlayer();
    if (!owner) return true;
    CSegmentInfo info;
    GetInfo(info);
    for (int c = 0; c < kSegmentCargoClasses; ++c)
    {
        const int type = m_slots[c].m_iType;
        const int count = m_slots[c].m_iCount;
        const LocoType* loco = type >= 0 ? GetGame().GetLocoType(type) : nullptr;
        if (!loco || count <= 0) continue;
        double ratio = 0.0;
        int rating = 9;
        GetServiceRating(c, ratio, rating, 0);
        // Ratings 3 to 5 are good enough to leave alone. Lower ones usually need more locomotives.
        // A class with nothing queued rates 8, so a recommendation for it ends at one and the
        // surplus goes to the pool.
        if (rating >= 3 && rating <= 5) continue;
        // A fresh copy for each class, because the recommendation rewrites the slots; the next
        // class is then judged against the real fleet.
        CSegmentInfo trial = info;
        const int wanted = ComputeUpgradeTrainRecommendations(trial, 4, c, type, type);
        // A refused recommendation says nothing about how many the class needs.
        if (wanted <= 0) continue;
        const int difference = wanted - count;
        if (difference > 0)
        {
            const int idle = owner->GetPoolCount(type);
            const int64_t price = loco->GetPurchasePrice();
            int64_t more = difference;
            if (idle < more)
            {
                // Pool locomotives are used before any are bought. With 5 more wanted, 2 idle, a
                // price of 1000 and 2000 of the budget left, 2 can be bought and 4 are assigned.
                // The floor of 0 covers a budget already exceeded, and a price of 0 skips the
                // division.
                const int64_t affordable = price > 0 ? std::max<int64_t>((budget - spent) / price, 0) : more;
                more = std::min<int64_t>(more, idle + affordable);
            }
            if (more <= 0) continue;
            // Only those beyond the idle ones are charged, and only if the assignment succeeds.
            const int64_t bought = std::max<int64_t>(more - idle, 0);
            if (owner->AssignOrPoolTrains(true, m_iId, type, (int)more, c, true, false) == PLAYER_OK)
                spent += bought * price;
        }
        else if (difference < 0)
            owner->AssignOrPoolTrains(false, m_iId, type, -difference, c, false, false);
    }
    return true;
}
