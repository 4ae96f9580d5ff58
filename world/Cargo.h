// CCargo: a parcel of passenger or freight cars on its way from its origin city to its
// destination. It waits in a city's queue, rides the segments' queues from end to end, may change
// hands between companies at the cities on the way (each handover remembered, so that every
// carrier is paid for its leg) and is paid for when it arrives, or expires on the way.
//
// Cargo is numerous and short-lived, so records and their handover arrays come from two arenas of
// their own instead of the process heap. The arenas are released at once when the game is
// deleted, with the cargo still in them: whatever holds cargo then forgets it first. The counters
// are process-wide engine-thread state, printed by the periodic statistics.
#pragma once

#include "lib/LinkedQueue.h"
#include "lib/Machine.h"

#include <cstddef>
#include <cstdint>

class CTrackSegment;
class CVersionedArchive;

// The carrier of a cargo that has not yet left on a segment.
constexpr uint16_t kNoCarrier = 0xFFFF;

// The flags byte.
constexpr uint8_t CARGO_FLAG_GENERATOR_MASK = 0x3F; // index of the generator in the origin's list
constexpr uint8_t CARGO_FLAG_FREIGHT = 0x40;        // clear: passengers
constexpr uint8_t CARGO_FLAG_SHORTLINE = 0x80;      // routed by the shortline company's table

// Results of the saved form besides 0.
constexpr int CARGO_NO_MEMORY = 1;    // no room for the handovers
constexpr int CARGO_BAD_RECORD = 122; // short, or a count or value the record cannot hold
constexpr int CARGO_READ_EXCEPTION = 123;
constexpr int CARGO_WRITE_EXCEPTION = 124;

// Buckets of the handover histogram: 0 to 8 handovers, then 9 or more.
constexpr int kCargoHandoffBuckets = 10;
// The arenas' first sizes.
constexpr size_t kCargoHeapInitialBytes = 3200000;
constexpr size_t kHandoffHeapInitialBytes = 80000;
// How far they may grow.
constexpr size_t kCargoHeapLimitBytes = 256u << 20;
constexpr size_t kHandoffHeapLimitBytes = 64u << 20;

// One handover: where the cargo changed carrier, and who carried it up to there.
struct CargoHandoff
{
    uint16_t m_iCity;
    uint16_t m_iCarrier;
};

struct CargoCounters
{
    int32_t live = 0;
    // Reset each period.
    int32_t created = 0;
    int32_t deleted = 0;
    int32_t expired = 0;
    int32_t complete = 0;
    int32_t noRoute = 0;
    int32_t split = 0;
    int32_t handoffs[kCargoHandoffBuckets] = {};
};

struct CargoHeapStats
{
    size_t chunks = 0;
    size_t bytes = 0;  // reserved from the process heap
    size_t blocks = 0; // handed out and not yet returned
};

class CCargo final : public CLinkedQueueItem
{
public:
    // An empty record, as loading makes it.
    CCargo();
    // A new cargo made now: no carrier, no handovers, free to leave at once.
    CCargo(uint16_t destination, uint16_t origin, int16_t quantity, int cargoClass, int16_t expirationAge,
           int generatorIndex);
    // Returns the handovers to their arena and counts the cargo as deleted.
    ~CCargo() override;
    CCargo(const CCargo&) = delete;
    CCargo& operator=(const CCargo&) = delete;

    // Records live in the cargo arena. The allocation may fail: a new-expression then yields null.
    static void* operator new(size_t size) noexcept;
    static void operator delete(void* block) noexcept;
    static void* AllocateCCargoMemory(size_t size);
    static void* AllocateAuxMemory(size_t size);
    static void FreeAuxMemory(void* block);
    // Releases both arenas at the end of a game with every record still in them; the live count
    // becomes 0. Nothing may hold cargo any more.
    static void DestroyHeaps();
    static CargoHeapStats GetHeapStats(bool handoffHeap);
    // Logs both arenas' figures (level 3).
    static void DumpHeaps();
    // The most each arena may grow to (bytes); a larger request fails as a full heap does.
    static void SetHeapLimits(size_t cargoBytes, size_t handoffBytes);

    // The time of cargo: four quarter ticks a tick.
    static int32_t Now();
    // A sum of times that stays within 32 bits: saved games may hold any time at all.
    static int32_t AddTimes(int64_t a, int64_t b);

    static CargoCounters& GetCounters() { return s_counters.Get(); }
    // The period's counters back to 0; the live count stays.
    static void ResetCounters();

    int GetClass() const { return (m_rFlags & CARGO_FLAG_FREIGHT) ? 1 : 0; }
    int GetGeneratorIndex() const { return m_rFlags & CARGO_FLAG_GENERATOR_MASK; }
    bool IsRoutedByShortline() const { return (m_rFlags & CARGO_FLAG_SHORTLINE) != 0; }

    // Hold time = delay + now.
    void SetHoldUntil(int32_t delay);
    // The segment on which the cargo leaves the city toward its destination, null when none.
    CTrackSegment* PickNextSegment(int cityId);
    // One more handover; when there is no room for it, every handover is forgotten.
    void AddHandoff(uint16_t city, uint16_t carrier);
    // A new cargo with n of this one's cars and its times, flags and handovers; null when it
    // cannot be made (this one is left whole).
    CCargo* SplitCargo(int n);
    // Payment and statistics at the destination.
    void Deliver();
    // The payment per car: the class's base and distance values, the late percentage past the
    // allowed age, never below 0, then the year's tariff modifier.
    static int32_t ComputeRate(int cargoClass, int32_t age, int32_t allowedAge, int32_t distance);
    // Counts a cargo dropped for want of a route.
    void NoRoute();
    void Dump() const;

    // The saved record: 0, CARGO_NO_MEMORY, CARGO_BAD_RECORD, CARGO_READ_EXCEPTION or
    // CARGO_WRITE_EXCEPTION. Read field by field; the handover count is checked against what the
    // archive still holds before anything is allocated.
    int ReadWriteGameData(CVersionedArchive& archive) override;

    uint16_t m_iCurrentCarrier = kNoCarrier;
    int16_t m_cQuantity = 0;
    uint16_t m_iDestination = 0xFFFF;
    uint16_t m_iOrigin = 0xFFFF;
    uint8_t m_rFlags = 0;
    uint8_t m_cHandoffs = 0;
    int16_t m_tExpirationAge = 0;
    int32_t m_tOriginTime = 0;
    CargoHandoff* m_pHandoffs = nullptr;
    int32_t m_tHoldInQueueUntil = 0;

private:
    int readRecord(CVersionedArchive& archive);
    void writeRecord(CVersionedArchive& archive) const;
    // Replaces the handovers with count entries read from the archive.
    int readHandoffs(CVersionedArchive& archive, uint32_t count);
    void freeHandoffs();

    // Each machine counts its own cargo.
    static PerMachine<CargoCounters> s_counters;
};
