// A city's cargo: the queue of cargo waiting to leave, its hand-over onto the segments each tick,
// the city's cargo statistics and carrier ledger, and the lists of its cargo generators.
#include "world/City.h"

#include "lib/Logger.h"
#include "lib/TimeSource.h"
#include "world/Cargo.h"
#include "world/CargoGenerator.h"
#include "world/CityArray.h"
#include "world/TrackSegment.h"

#include <cstdint>
#include <cstdio>

namespace
{

// The text goes through a fixed "%s" format, so a percent sign in it is printed as it stands.
// Without a crash logger the line is dropped.
void crashLine(const char* text)
{
    if (theCrashLogger) theCrashLogger->log(LOG_ERROR, "%s", text);
}

} // namespace

// Null cargo is ignored. The hold is set before the cargo enters the queue, so the queue receives
// it with its new hold in place.
void CCity::QueueCargo(CCargo* cargo, int32_t delay)
{
    if (!cargo) return;
    cargo->SetHoldUntil(delay);
    m_qCentralCargo.AddCargo(cargo, true);
}

// Each cargo popped here leaves in one of three ways: delivered and deleted, handed to a segment's
// outbound queue, or told that it has no route and deleted.
void CCity::AssignCargoToSegmentQueues()
{
    // Declared outside the try so that the handler at the end can still dump the cargo and segment
    // being worked on.
    CCargo* cargo = nullptr;
    CTrackSegment* segment = nullptr;
    // Nothing here moves the clock: the times are read once for the whole queue.
    const int32_t now = CCargo::Now();
    const int32_t bookTime = (int32_t)GetTimeSource().GetGameTime();
    try
    {
        while ((cargo = m_qCentralCargo.PopReady(now)) != nullptr)
        {
            // Cleared for each cargo, or the handler could dump the segment of an earlier one.
            segment = nullptr;
            if (cargo->m_iDestination == m_iId)
            {
                cargo->Deliver();
                delete cargo;
                continue;
            }
            segment = cargo->PickNextSegment(m_iId);
            if (segment)
            {
                const int owner = segment->GetOwner();
                m_carrierLedger.AddEntry(owner, (int32_t)1, bookTime);
                // A hand-off is noted only when the carrier changes. Cargo brought by carrier 2
                // onto a segment of owner 3 records this city and carrier 2; cargo without a
                // carrier yet, or staying with its owner, records nothing.
                if (cargo->m_iCurrentCarrier != kNoCarrier && cargo->m_iCurrentCarrier != owner)
                    cargo->AddHandoff(m_iId, cargo->m_iCurrentCarrier);
                segment->AddCargoToOutboundQueue(m_iId, cargo);
                continue;
            }
            // The inner try keeps a failing NoRoute() from ending the pass: it is logged, the
            // cargo is still deleted and the loop goes on.
            try
            {
                cargo->NoRoute();
            }
            catch (...)
            {
                crashLine("CCity::AssignCargoToSegmentQueues caught exception in pCargo->NoRoute()");
            }
            delete cargo;
        }
    }
    catch (...)
    {
        crashLine("CCity::AssignCargoToSegmentQueues caught exception, dumping hopefully helpful info.");
        if (cargo)
        {
            if (theCrashLogger)
                theCrashLogger->log(LOG_ERROR,
                                    "Dumping last cargo item (0x%08llx) followed by the cargo heap.",
                                    (unsigned long long)(uintptr_t)cargo);
            cargo->Dump();
        }
        else
        {
            crashLine("No last cargo item, dumping cargo heap.");
        }
        CCargo::DumpHeaps();
        crashLine("Dumping m_qCentralCargo ...");
        m_qCentralCargo.Dump();
        if (segment) segment->Dump(true);
        // The handler only records the state; the caller still gets the exception, and cargo left
        // in the queue waits for another pass.
        throw;
    }
}

int CCity::GetCargoGeneratorCount(int cargoClass) const
{
    // A class other than 0 or 1 counts as empty, which also makes GetCargoGenerator refuse it
    // before indexing the two lists.
    return cargoClass == 0 || cargoClass == 1 ? (int)m_cargoGenerators[cargoClass].size() : 0;
}

CCargoGenerator* CCity::GetCargoGenerator(int cargoClass, int index) const
{
    if (index < 0 || index >= GetCargoGeneratorCount(cargoClass)) return nullptr;
    return m_cargoGenerators[cargoClass][(size_t)index];
}

// On false the generator was not stored and remains the caller's.
bool CCity::AppendCargoGenerator(CCargoGenerator* generator)
{
    if (!generator) return false;
    const int cargoClass = generator->GetClass();
    if (cargoClass != 0 && cargoClass != 1) return false;
    if ((int)m_cargoGenerators[cargoClass].size() >= kMaxCargoGenerators) return false;
    m_cargoGenerators[cargoClass].push_back(generator);
    return true;
}

void CCityArray::AssignCargoToSegments()
{
    // Most cities have nothing ready: the pass is mostly waits for each city's queue, which are
    // fetched a few cities ahead so that they overlap.
    constexpr size_t kAhead = 4;
    const size_t count = m_cities.size();
    for (size_t i = 0; i < count; ++i)
    {
        // At city 0 this fetches the queue of city 4; the last four cities have nothing further
        // ahead to fetch.
        if (i + kAhead < count && m_cities[i + kAhead])
            __builtin_prefetch(&m_cities[i + kAhead]->GetCargoQueue());
        if (CCity* city = m_cities[i]) city->AssignCargoToSegmentQueues();
    }
}
