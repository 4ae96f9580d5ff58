// A segment's cargo: the queues at its two ends, the per-tick movement of cargo from end to end
// within what its trains carry, the queue load the route search weighs, and the daily expiry.
//
// Each tick a class's trains make a number of pickups (a whole number per tick plus thirtieths
// carried over), each taking the class's capacity per locomotive (plus a carried remainder); half
// of that load leaves from each end. Cargo then travels for the class's transit time in the other
// end's inbound queue, and is handed to that end's city when it arrives.
#include "world/TrackSegment.h"

#include "companies/Player.h"
#include "lib/Logger.h"
#include "lib/TimeSource.h"
#include "platform/MessageBox.h"
#include "world/Cargo.h"
#include "world/City.h"

#include <algorithm>
#include <climits>
#include <exception>

namespace
{

// Weeks are 120 quarter ticks.
constexpr int64_t kQuarterTicksPerWeek = 120;

// The wait of count cars at a weekly capacity; a line that carries nothing is warned about and
// waits a week per car.
int32_t queueDelay(int64_t count, int32_t weeklyCapacity, const char* where)
{
    int64_t delay = count * kQuarterTicksPerWeek;
    if (weeklyCapacity > 0)
        delay /= weeklyCapacity;
    else
        LogLine(LOG_WARNING, "Averted div/0 in %s", where);
    return (int32_t)std::clamp<int64_t>(delay, INT32_MIN, INT32_MAX);
}

} // namespace

void CTrackSegment::AddCargoToOutboundQueue(int cityId, CCargo* cargo)
{
    if (!cargo) return;
    cargo->m_iCurrentCarrier = (uint16_t)m_iOwner;
    const int c = cargo->GetClass();
    CCargoQueue& queue = GetOutboundQueue(GetEndIndex(cityId), c);
    const int32_t waiting = queue.GetCargoCount();
    queue.AddCargo(cargo, true);
    queue.m_tDelay = queueDelay(waiting, m_aiWeeklyCapacity[c], "CTrackSegment::AddCargoToOutboundQueue");
    m_cargoLedger.AddEntry(SegmentCargoCategory::UnitsQueued + c, (int32_t)cargo->m_cQuantity);
}

void CTrackSegment::MoveCargo()
{
    try
    {
        if (IsUnderConstruction() || (!HasTrains(0) && !HasTrains(1)) || !CanOperate()) return;
        CPlayer* owner = GetOwnerPlayer();
        if (owner && owner->IsOperationHalted()) return;
        // The clock stands still through the tick's cargo moves: read once, for the queues and the
        // ledger.
        const int32_t now = CCargo::Now();
        const int32_t bookTime = (int32_t)GetTimeSource().GetGameTime();
        for (int c = 0; c < kSegmentCargoClasses; ++c)
        {
            int64_t pickups = m_aiPickupsPerTick[c];
            m_aiPickupsAccumulator[c] += m_aiPickupsRemainder[c];
            if (m_aiPickupsAccumulator[c] >= 30)
            {
                pickups += m_aiPickupsAccumulator[c] / 30;
                m_aiPickupsAccumulator[c] %= 30;
            }
            if (pickups != 0)
            {
                int64_t load = (int64_t)m_aiAverageCapacityPerLoco[c] * pickups;
                m_aiCargoAccumulator[c] = (int32_t)std::clamp<int64_t>(
                    m_aiCargoAccumulator[c] + m_aiCargoRemainder[c] * pickups, 0, INT32_MAX);
                if (m_aiLocos[c] != 0 && m_aiCargoAccumulator[c] >= m_aiLocos[c])
                {
                    load += m_aiCargoAccumulator[c] / m_aiLocos[c];
                    m_aiCargoAccumulator[c] %= m_aiLocos[c];
                }
                const int half = (int)std::clamp<int64_t>(load / 2, 1, INT_MAX);
                for (int e = 0; e < 2; ++e)
                {
                    CCargoQueue& outbound = GetOutboundQueue(e, c);
                    const int moved =
                        outbound.TakeCargo(&GetInboundQueue(1 - e, c), half, m_aiAverageTransit[c], now);
                    outbound.m_tDelay = queueDelay(outbound.GetCargoCount(), m_aiWeeklyCapacity[c],
                                                   "CTrackSegment::MoveCargo");
                    if (!owner) continue;
                    owner->AddCargoCounter((int64_t)m_iLength * moved, c);
                    m_cargoLedger.AddEntry(SegmentCargoCategory::CapacityOffered + c, (int32_t)half,
                                           bookTime);
                    m_cargoLedger.AddEntry(SegmentCargoCategory::UnitsMoved + c + 2 * e, (int32_t)moved,
                                           bookTime);
                }
            }
            for (int e = 0; e < 2; ++e)
            {
                CCity* city = GetEndCityObject(e);
                if (!city) continue;
                CCargoQueue& inbound = GetInboundQueue(e, c);
                while (CCargo* arrived = inbound.PopReady(now))
                    city->QueueCargo(arrived, 0);
            }
        }
    }
    catch (unsigned int code)
    {
        if (theCrashLogger)
        {
            theCrashLogger->log(LOG_ERROR, "Numbered (unsigned) exception CTrackSegment::MoveCargo %d",
                                m_iId);
            theCrashLogger->log(LOG_ERROR, "Caught C Exception (%X)", code);
        }
        throw;
    }
    catch (int code)
    {
        if (theCrashLogger)
        {
            theCrashLogger->log(LOG_ERROR,
                                "Numbered (signed) exception exception CTrackSegment::MoveCargo %d", m_iId);
            theCrashLogger->log(LOG_ERROR, "Caught C Exception (%X)", (unsigned int)code);
        }
        throw;
    }
    catch (const std::exception& e)
    {
        const char* what = e.what() ? e.what() : "";
        if (theCrashLogger)
            theCrashLogger->log(LOG_ERROR, "CException in CTrackSegment::MoveCargo %d", m_iId);
        LogLine(LOG_ERROR, "Caught MFC exception \"%.255s\"", what);
        // The exception reports itself to the user, as the framework's own would.
        platform::showMessageBox(nullptr, what, platform::kMessageBoxError);
        throw;
    }
    catch (...)
    {
        if (theCrashLogger)
            theCrashLogger->log(LOG_ERROR, "Other exception in CTrackSegment::MoveCargo %d", m_iId);
        throw;
    }
}

int32_t CTrackSegment::GetQueueLoad(int cityId, int cargoClass) const
{
    const int c = cargoClass == 0 ? 0 : 1;
    const int64_t load = (int64_t)m_outbound[queueIndex(GetEndIndex(cityId), c)].m_tDelay +
                         m_aiAverageTransit[c] + m_aiAverageDelay[c];
    // A class without trains takes "forever" twice over, which 32 bits cannot add up.
    return (int32_t)std::clamp<int64_t>(load, INT32_MIN, INT32_MAX);
}

void CTrackSegment::ForgetCargo()
{
    for (int q = 0; q < 4; ++q)
    {
        m_outbound[q].RemoveAll();
        m_inbound[q].RemoveAll();
    }
}

void CTrackSegment::PurgeExpiredCargo()
{
    for (int end = 0; end < 2; ++end)
        for (int c = 0; c < kSegmentCargoClasses; ++c)
            GetOutboundQueue(end, c).PurgeExpiredCargo(GetEndCity(end));
}
