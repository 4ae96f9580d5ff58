// Cargo records: their two arenas, the counters, routing at a city, handovers, splitting,
// delivery and payment, and the saved record in its two forms.
//
// The arenas hand out blocks from large chunks and keep returned blocks on free lists by size.
// Destroying them at the end of a game releases every chunk at once, with whatever cargo is still
// in them: the game first makes every queue forget its cargo, so nothing is freed record by
// record and nothing is left pointing into the arenas.
#include "world/Cargo.h"

#include "companies/Player.h"
#include "companies/PlayerArray.h"
#include "engine/EngineOptions.h"
#include "engine/Game.h"
#include "engine/GameOptions.h"
#include "lib/Logger.h"
#include "lib/Machine.h"
#include "lib/TimeSource.h"
#include "lib/VersionedArchive.h"
#include "world/CargoGenerator.h"
#include "world/City.h"
#include "world/RouteTable.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
// Under the address sanitizer, memory the arena holds but has not handed out is marked as off
// limits. A use of a returned cargo is then reported, although its chunk still belongs to the
// program and malloc itself would notice nothing.
#define CARGO_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define CARGO_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define CARGO_POISON(p, n) ((void)(p), (void)(n))
#define CARGO_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

PerMachine<CargoCounters> CCargo::s_counters;

namespace
{

// Archive versions at which the record changed.
constexpr uint32_t kRecordVersion = CVersionedArchive::MakeVersion(0, 0, 5, 50);
// The layout before kRecordVersion has two forms: below this version it carries one extra 32-bit
// word after the age, from this version on it does not. readRecord therefore tells three forms
// apart.
constexpr uint32_t kNoSkippedWordVersion = CVersionedArchive::MakeVersion(0, 0, 5, 48);
// Bytes of one saved handover.
constexpr int64_t kHandoffBytes = 4;

// The arena takes no lock of its own, so calls on one arena must not overlap.
class CargoArena
{
public:
    CargoArena(size_t initialBytes, size_t limitBytes)
        : m_initial(initialBytes), m_nextChunk(initialBytes), m_limit(limitBytes)
    {
    }

    // A returned block is reused only when its footprint is exactly the one wanted, and larger
    // free blocks are not searched or cut. An array of 5 handovers is 20 bytes, so its footprint
    // is 48 and it looks in list 3. Failing that, the block is cut from the current chunk. Null
    // means the limit is reached or malloc gave nothing.
    void* Alloc(size_t bytes)
    {
        const size_t footprint = footprintOf(bytes);
        const size_t list = footprint / kAlign;
        if (list < m_free.size() && m_free[list])
        {
            Header* header = m_free[list];
            CARGO_UNPOISON(header, footprint);
            // The link to the next free block lies where the caller's data was, just after the
            // header. The header itself survives the stay on the list, so footprint and chunk need
            // not be written again.
            std::memcpy(&m_free[list], header + 1, sizeof(Header*));
            return handOut(header);
        }
        if (footprint > m_bumpLeft && !addChunk(footprint)) return nullptr;
        auto* header = reinterpret_cast<Header*>(m_bump);
        CARGO_UNPOISON(header, footprint);
        header->footprint = (uint32_t)footprint;
        // The bump pointer lies in the newest chunk, so the last index is the right one. It stays
        // valid because chunks are only dropped all together, in Destroy.
        header->chunk = (uint32_t)(m_chunks.size() - 1);
        m_bump += footprint;
        m_bumpLeft -= footprint;
        return handOut(header);
    }

    // The block must come from this arena and from after its last Destroy: the header in front of
    // it is read as it stands, and its chunk number is used as an index without a check.
    void Free(void* block)
    {
        if (!block) return;
        Header* header = static_cast<Header*>(block) - 1;
        const size_t footprint = header->footprint;
        --m_chunks[header->chunk].live;
        --m_blocks;
        const size_t list = footprint / kAlign;
        if (list >= m_free.size()) m_free.resize(list + 1, nullptr);
        std::memcpy(header + 1, &m_free[list], sizeof(Header*));
        m_free[list] = header;
        // This comes last because the header and the link are still read and written above. Alloc
        // lifts the mark from the same span before it touches the block again.
        CARGO_POISON(header, footprint);
    }

    // Every chunk goes, with whatever blocks are still in it.
    void Destroy()
    {
        for (Chunk& chunk : m_chunks)
        {
            // The mark must be lifted before the chunk goes back to the process heap, which may
            // hand the same addresses to someone else.
            CARGO_UNPOISON(chunk.base, chunk.bytes);
            std::free(chunk.base);
        }
        m_chunks.clear();
        // The free lists point into the chunks just released, so they have to go with them. The
        // limit is kept, while chunk growth starts again from the first size.
        m_free.clear();
        m_bump = nullptr;
        m_bumpLeft = 0;
        m_reserved = 0;
        m_blocks = 0;
        m_nextChunk = m_initial;
    }

    CargoHeapStats Stats() const
    {
        CargoHeapStats stats;
        stats.chunks = m_chunks.size();
        stats.bytes = m_reserved;
        stats.blocks = m_blocks;
        return stats;
    }

    // The limit is looked at only when a new chunk is needed. A limit below what is already
    // reserved releases nothing: the current chunk and the free lists go on serving requests, and
    // only growth stops.
    void SetLimit(size_t bytes) { m_limit = bytes; }

private:
    // Every block starts with its size and its chunk, and stays 16-aligned.
    struct Header
    {
        uint32_t footprint;
        uint32_t chunk;
        // Fills the header up to 16 bytes. Since kAlign is the header's size, the address after
        // the header is as well aligned as the header.
        uint64_t unused;
    };
    struct Chunk
    {
        uint8_t* base;
        size_t bytes;
        size_t live;
    };
    static constexpr size_t kAlign = sizeof(Header);

    // Rounds the data up to a multiple of 16 and adds the header. One byte gives 16 + 16 = 32, and
    // 20 bytes give 16 + 32 = 48. The smallest footprint is thus 32, and lists 0 and 1 stay empty.
    static size_t footprintOf(size_t bytes)
    {
        bytes = std::max(bytes, sizeof(Header*)); // room for the free-list link
        return sizeof(Header) + (bytes + kAlign - 1) / kAlign * kAlign;
    }

    void* handOut(Header* header)
    {
        ++m_chunks[header->chunk].live;
        ++m_blocks;
        return header + 1;
    }

    bool addChunk(size_t footprint)
    {
        // The first test keeps the subtraction from wrapping round when SetLimit has put the limit
        // below what is reserved.
        if (m_reserved >= m_limit || footprint > m_limit - m_reserved) return false;
        // Chunks double in size until the limit cuts them short. The cargo arena begins with
        // 3,200,000 bytes, then 6,400,000, and so on. After six such chunks 201,600,000 bytes are
        // reserved, so under the default limit of 268,435,456 the seventh gets the remaining
        // 66,835,456 instead of 204,800,000.
        const size_t size = std::min(std::max(footprint, m_nextChunk), m_limit - m_reserved);
        auto* base = static_cast<uint8_t*>(std::malloc(size));
        if (!base) return false;
        CARGO_POISON(base, size);
        // The tail of the chunk given up is simply left unused.
        m_chunks.push_back(Chunk{base, size, 0});
        m_bump = base;
        m_bumpLeft = size;
        m_reserved += size;
        m_nextChunk = std::min(size * 2, m_limit);
        return true;
    }

    std::vector<Chunk> m_chunks;
    std::vector<Header*> m_free; // by footprint / 16
    uint8_t* m_bump = nullptr;
    size_t m_bumpLeft = 0;
    // Whole chunks are counted here, with their unused tails and free blocks, and the limit
    // applies to this sum.
    size_t m_reserved = 0;
    size_t m_blocks = 0;
    const size_t m_initial;
    size_t m_nextChunk;
    size_t m_limit;
};

// One pair of heaps per machine, each made on its first use there. Never destroyed: cargo may
// still be deleted by other objects' destructors at exit.
PerMachine<std::atomic<CargoArena*>> s_cargoArenas;
PerMachine<std::atomic<CargoArena*>> s_handoffArenas;
std::mutex s_arenaCreationLock;

// The usual path takes no lock: the acquire load pairs with the release store below, so a thread
// that sees the pointer also sees the finished arena. The two sizes matter only to the call that
// creates it.
CargoArena& machineArena(PerMachine<std::atomic<CargoArena*>>& arenas, size_t initial, size_t limit)
{
    std::atomic<CargoArena*>& slot = arenas.Get();
    if (CargoArena* arena = slot.load(std::memory_order_acquire)) return *arena;
    std::lock_guard<std::mutex> hold(s_arenaCreationLock);
    // Another thread may have made the arena while this one waited for the lock, so the slot is
    // read again. The lock already orders this read, which is why it can be relaxed.
    CargoArena* arena = slot.load(std::memory_order_relaxed);
    if (!arena)
    {
        arena = new CargoArena(initial, limit);
        slot.store(arena, std::memory_order_release);
    }
    return *arena;
}

CargoArena& cargoArena()
{
    return machineArena(s_cargoArenas, kCargoHeapInitialBytes, kCargoHeapLimitBytes);
}

CargoArena& handoffArena()
{
    return machineArena(s_handoffArenas, kHandoffHeapInitialBytes, kHandoffHeapLimitBytes);
}

// A company that can be paid: inside the player array and present.
CPlayer* validCarrier(int carrier)
{
    if (carrier == kNoCarrier) return nullptr;
    CPlayerArray& players = GetGame().GetPlayerArray();
    // A carrier number from a saved game can be any 16-bit value, so it is held against the
    // array's count before it is used as an index. Callers have to expect null.
    return carrier < players.GetCount() ? players.GetPlayer(carrier) : nullptr;
}

// The scaling takes an int, while a rate times a number of cars may need more. Such an amount is
// held at the int limits instead of losing its upper bits.
int64_t scaled(int64_t amount, const CPlayer& carrier)
{
    const int value = (int)std::clamp<int64_t>(amount, INT_MIN, INT_MAX);
    return ScaleByDifficulty(value, carrier.IsComputer(), 0, GetGame().GetGameOptions().Difficulty);
}

// Whole miles between two cities; a missing city counts as no distance.
int64_t legMiles(int from, int to)
{
    // With no leg below 0, the sum of the legs in Deliver cannot be negative, and no carrier gets
    // a negative share of a positive total.
    return std::max<int64_t>(0, (int64_t)GetCityDistance(from, to));
}

std::string addressText(const void* p)
{
    char text[32];
    std::snprintf(text, sizeof text, "0x%08llx", (unsigned long long)(uintptr_t)p);
    return text;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Memory and counters

void* CCargo::AllocateCCargoMemory(size_t size)
{
    void* block = cargoArena().Alloc(size);
    if (!block)
        LogLine(LOG_ERROR, "ERROR in CCargo::AllocateCCargoMemory - HeapAlloc of %d failed", (int)size);
    return block;
}

void* CCargo::AllocateAuxMemory(size_t size)
{
    void* block = handoffArena().Alloc(size);
    if (!block) LogLine(LOG_ERROR, "ERROR in CCargo::AllocateAuxMemory - HeapAlloc of %d failed", (int)size);
    return block;
}

void CCargo::FreeAuxMemory(void* block)
{
    handoffArena().Free(block);
}

// Being noexcept, this operator makes a new-expression test the result and skip the constructor on
// null, so a failed allocation does not raise the live count.
void* CCargo::operator new(size_t size) noexcept
{
    return AllocateCCargoMemory(size);
}

// The destructor has run by now and has returned the handovers to the other arena. Only the
// record's own block is left to give back.
void CCargo::operator delete(void* block) noexcept
{
    cargoArena().Free(block);
}

// No destructor runs for the cargo still in the arenas, so the live count is set to 0 by hand, and
// the deleted count and the handover histogram do not see these records. Only the calling
// machine's arenas and counters are touched.
void CCargo::DestroyHeaps()
{
    cargoArena().Destroy();
    handoffArena().Destroy();
    s_counters.Get().live = 0;
}

CargoHeapStats CCargo::GetHeapStats(bool handoffHeap)
{
    return handoffHeap ? handoffArena().Stats() : cargoArena().Stats();
}

void CCargo::DumpHeaps()
{
    if (!theLogger) return;
    const CargoHeapStats cargo = cargoArena().Stats();
    const CargoHeapStats handoffs = handoffArena().Stats();
    theLogger->log(LOG_INFO, "CCargo heap: %zu chunks, %zu bytes, %zu records in use", cargo.chunks,
                   cargo.bytes, cargo.blocks);
    theLogger->log(LOG_INFO, "CCargo handoff heap: %zu chunks, %zu bytes, %zu arrays in use", handoffs.chunks,
                   handoffs.bytes, handoffs.blocks);
}

// This reaches only the arenas of the machine it is called on, and creates them if they do not
// exist yet.
void CCargo::SetHeapLimits(size_t cargoBytes, size_t handoffBytes)
{
    cargoArena().SetLimit(cargoBytes);
    handoffArena().SetLimit(handoffBytes);
}

// Tick 100 is cargo time 400. The relaxed load promises a whole value of the clock, but no order
// with other memory.
int32_t CCargo::Now()
{
    return (int32_t)(4u * GetGame().m_iGameTime.load(std::memory_order_relaxed));
}

// The sum is made in 64 bits and then held at the ends of the 32-bit range. An origin time of
// 2,147,483,000 with an age of 1,000 gives 2,147,483,647, where a wrapped sum would turn into a
// time far in the past.
int32_t CCargo::AddTimes(int64_t a, int64_t b)
{
    return (int32_t)std::clamp<int64_t>(a + b, INT32_MIN, INT32_MAX);
}

void CCargo::ResetCounters()
{
    CargoCounters& counters = s_counters.Get();
    // The live count describes the records that exist now, not the period, and each destructor
    // will still take one off. It must outlast the assignment that clears the rest.
    const int32_t live = counters.live;
    counters = CargoCounters();
    counters.live = live;
}

// ---------------------------------------------------------------------------------------------
// The record

CCargo::CCargo()
{
    // Only the live count rises here, because a loaded cargo is not a new one. SplitCargo also
    // uses this constructor and adds to the created count itself.
    ++s_counters.Get().live;
}

// The generator index shares its byte with two flags and keeps only its low six bits, so 70 would
// be stored as 6. Callers should stay within 0 to 63. Any class other than 1 is recorded as
// passengers.
CCargo::CCargo(uint16_t destination, uint16_t origin, int16_t quantity, int cargoClass, int16_t expirationAge,
               int generatorIndex)
    : m_cQuantity(quantity), m_iDestination(destination), m_iOrigin(origin),
      m_rFlags((uint8_t)((generatorIndex & CARGO_FLAG_GENERATOR_MASK) |
                         (cargoClass == 1 ? CARGO_FLAG_FREIGHT : 0))),
      m_tExpirationAge(expirationAge), m_tOriginTime(Now())
{
    CargoCounters& counters = s_counters.Get();
    ++counters.live;
    ++counters.created;
}

CCargo::~CCargo()
{
    CargoCounters& counters = s_counters.Get();
    ++counters.deleted;
    // This must come before freeHandoffs, which sets the count to 0. A cargo with 12 handovers is
    // counted in the last bucket, number 9.
    ++counters.handoffs[std::min<int>(m_cHandoffs, kCargoHandoffBuckets - 1)];
    --counters.live;
    freeHandoffs();
}

void CCargo::freeHandoffs()
{
    // Most cargo never changes hands: no need to look up the handoff arena for nothing.
    if (m_pHandoffs) FreeAuxMemory(m_pHandoffs);
    // Pointer and count are cleared together, since other methods go by the count alone when they
    // read the array.
    m_pHandoffs = nullptr;
    m_cHandoffs = 0;
}

void CCargo::SetHoldUntil(int32_t delay)
{
    m_tHoldInQueueUntil = AddTimes(delay, Now());
}

void CCargo::NoRoute()
{
    ++s_counters.Get().noRoute;
}

CTrackSegment* CCargo::PickNextSegment(int cityId)
{
    // The shortline flag outweighs the current carrier. Once it is set below, later calls ask for
    // the shortline's routes whoever carries the cargo. A cargo that has not left yet passes
    // kNoCarrier.
    const int routing = IsRoutedByShortline() ? kShortlineSlot : (int)m_iCurrentCarrier;
    const int32_t deadline = AddTimes(m_tOriginTime, m_tExpirationAge);
    int chosen = -1;
    CTrackSegment* segment =
        GetGame().GetRouteTable().PickNextCity(cityId, m_iDestination, deadline, routing, GetClass(), chosen);
    // Cargo that a shortline takes from its origin keeps to the shortline company's routes.
    if (segment && cityId == m_iOrigin && chosen == kShortlineSlot) m_rFlags |= CARGO_FLAG_SHORTLINE;
    return segment;
}

// The array always fits its count exactly, so each handover means a new array one entry longer.
// The current carrier is not changed here; the caller has to set the new one.
void CCargo::AddHandoff(uint16_t city, uint16_t carrier)
{
    // The count is a byte: a cargo passed on that often keeps the handovers it has.
    if (m_cHandoffs == UINT8_MAX) return;
    const int count = m_cHandoffs + 1;
    auto* grown = static_cast<CargoHandoff*>(AllocateAuxMemory(sizeof(CargoHandoff) * (size_t)count));
    if (!grown)
    {
        // With the list gone, Deliver treats the cargo as never handed over and pays the whole
        // amount to the current carrier.
        freeHandoffs();
        return;
    }
    if (m_cHandoffs) std::memcpy(grown, m_pHandoffs, sizeof(CargoHandoff) * m_cHandoffs);
    grown[count - 1] = CargoHandoff{city, carrier};
    // At the first handover there is no old array, and the arena ignores null.
    FreeAuxMemory(m_pHandoffs);
    m_pHandoffs = grown;
    m_cHandoffs = (uint8_t)count;
}

// The caller must pass an n from 1 to one less than the cars here, as nothing is checked. With 10
// cars and n = 3 the new cargo gets 3 and this one keeps 7. The base class's queue links are not
// copied, so the caller has to put the new part into a queue.
CCargo* CCargo::SplitCargo(int n)
{
    // The handovers are copied first, so a failure leaves no half-made record to count.
    CargoHandoff* handoffs = nullptr;
    if (m_cHandoffs)
    {
        handoffs = static_cast<CargoHandoff*>(AllocateAuxMemory(sizeof(CargoHandoff) * m_cHandoffs));
        if (!handoffs)
        {
            if (theLogger)
                theLogger->logCategory(LOGCAT_CCargoStats, LOG_WARNING,
                                       "CCargo::SplitCargo failed to allocate handoff data");
            return nullptr;
        }
        std::memcpy(handoffs, m_pHandoffs, sizeof(CargoHandoff) * m_cHandoffs);
    }
    CCargo* part = new CCargo;
    if (!part)
    {
        // Nothing else knows of the copied handovers yet, so they would stay in use until the
        // arena is destroyed. This is also correct when there were none, as null is ignored.
        FreeAuxMemory(handoffs);
        return nullptr;
    }
    part->m_iCurrentCarrier = m_iCurrentCarrier;
    part->m_iDestination = m_iDestination;
    part->m_iOrigin = m_iOrigin;
    part->m_tOriginTime = m_tOriginTime;
    part->m_tHoldInQueueUntil = m_tHoldInQueueUntil;
    part->m_rFlags = m_rFlags;
    part->m_tExpirationAge = m_tExpirationAge;
    part->m_pHandoffs = handoffs;
    part->m_cHandoffs = m_cHandoffs;
    part->m_cQuantity = (int16_t)n;
    m_cQuantity = (int16_t)(m_cQuantity - n);
    // The default constructor has counted the part as live but not as created. Without this the
    // part's deletion would have no matching creation in the statistics.
    ++s_counters.Get().created;
    ++s_counters.Get().split;
    return part;
}

// ---------------------------------------------------------------------------------------------
// Delivery

int32_t CCargo::ComputeRate(int cargoClass, int32_t age, int32_t allowedAge, int32_t distance)
{
    // With a base of 500, 200 per hundred units of distance and a distance of 150, the rate is 500
    // + 300 = 800. A late percentage of 50 makes it 400, and a tariff modifier of 120 then gives
    // 480. Each division drops its fraction, so the order of the steps affects the result. A class
    // other than 0 or 1 gets 0.
    CGame& game = GetGame();
    int64_t rate = 0;
    if (cargoClass == 0 || cargoClass == 1)
    {
        const CEngineOptions& options = game.GetEngineOptions();
        rate = options.nCargoValueBase[cargoClass] +
               (int64_t)options.nCargoValuePerDist[cargoClass] * distance / 100;
        // An age equal to the allowed one still counts as on time. Deliver uses the same
        // comparison for its own late flag, and the two must agree.
        if (age > allowedAge) rate = options.nCargoLateValuePercentage[cargoClass] * rate / 100;
        if (rate < 0) return 0;
    }
    const int modifier = game.m_iTariffModifier;
    // A modifier of 0 means no change, as 100 does, and not free carriage.
    if (modifier != 0 && modifier != 100) rate = modifier * rate / 100;
    return (int32_t)std::clamp<int64_t>(rate, INT32_MIN, INT32_MAX);
}

void CCargo::Deliver()
{
    CGame& game = GetGame();
    const int cargoClass = GetClass();
    CCity* origin = game.GetCity(m_iOrigin);
    CCity* destination = game.GetCity(m_iDestination);
    CCargoGenerator* generator =
        origin ? origin->GetCargoGenerator(cargoClass, GetGeneratorIndex()) : nullptr;
    // The subtraction goes through AddTimes because an origin time from a saved game may lie so
    // far off that a 32-bit difference would overflow.
    const int32_t age = AddTimes(Now(), -(int64_t)m_tOriginTime);
    const bool late = age > m_tExpirationAge;
    // Without its generator (a record from a damaged file) the cargo is paid for the distance
    // between its cities, which is what the generator holds.
    const int32_t distance =
        generator ? generator->GetDistance() : (int32_t)legMiles(m_iOrigin, m_iDestination);
    const int32_t rate = ComputeRate(cargoClass, age, m_tExpirationAge, distance);
    // Multiplied in 64 bits, as a high rate times many cars may not fit into 32.
    const int64_t total = (int64_t)rate * m_cQuantity;
    // Every ledger entry of the delivery is booked at the one present time.
    const int32_t bookTime = (int32_t)GetTimeSource().GetGameTime();

    // The generator's ledger gives each carrier a run of PerCarrier entries, so the carrier number
    // selects the run. Both callers check the carrier first, which keeps the index within the
    // players.
    auto book = [&](int carrier, int64_t units, int64_t paid)
    {
        if (!generator) return;
        CLedger& ledger = generator->GetLedger();
        const int base = carrier * GeneratorLedger::PerCarrier;
        ledger.AddEntry(base + GeneratorLedger::Units, units, bookTime);
        ledger.AddEntry(base + GeneratorLedger::Revenue, paid, bookTime);
        if (late) ledger.AddEntry(base + GeneratorLedger::LateUnits, units, bookTime);
    };

    // After handovers this stays the full total before difficulty scaling, since each carrier may
    // be scaled differently. With a single carrier it becomes the amount actually paid.
    int64_t cityRevenue = total;
    if (m_cHandoffs == 0)
    {
        CPlayer* carrier = validCarrier(m_iCurrentCarrier);
        // When the only carrier is gone, the delivery ends here: nothing is paid or booked, and
        // the cargo is not counted as complete.
        if (!carrier) return;
        // A region is given only when both cities exist and lie in the same one.
        const int region = origin && destination && origin->GetRegion() == destination->GetRegion()
                               ? origin->GetRegion()
                               : kNoDeliveryRegion;
        const int64_t paid = scaled(total, *carrier);
        carrier->ReceiveCashIncome(paid, IncomeKind::DeliverCargo);
        carrier->RecordCargoDelivery(paid, m_cQuantity, cargoClass, late, region);
        book(m_iCurrentCarrier, m_cQuantity, paid);
        cityRevenue = paid;
    }
    else
    {
        // Legs: origin, each handover city, destination. Each carrier is paid its share of the
        // total by the length of its leg.
        const int legs = m_cHandoffs + 1;
        // Leg i ends at handover i and the last leg ends at the destination, so there is one leg
        // more than there are handovers. All lengths must be known before the first share can be
        // worked out.
        std::vector<int64_t> lengths((size_t)legs);
        int64_t sum = 0;
        int from = m_iOrigin;
        for (int i = 0; i < legs; ++i)
        {
            const int to = i < m_cHandoffs ? m_pHandoffs[i].m_iCity : m_iDestination;
            lengths[(size_t)i] = legMiles(from, to);
            sum += lengths[(size_t)i];
            from = to;
        }
        for (int i = 0; i < legs; ++i)
        {
            // A handover names the carrier that brought the cargo up to that city, so it owns the
            // leg ending there, and the current carrier owns the last. With legs of 30 and 70
            // miles and a total of 1,000, the first carrier's share is 300 and the current one's
            // 700.
            const int carrierId = i < m_cHandoffs ? m_pHandoffs[i].m_iCarrier : m_iCurrentCarrier;
            CPlayer* carrier = validCarrier(carrierId);
            // A carrier that is gone is passed over, and its share is not divided among the
            // others.
            if (!carrier) continue;
            // Cities at one place make legs of no length: the carriers then share alike.
            const int64_t share = sum > 0 ? lengths[(size_t)i] * total / sum : total / legs;
            const int64_t paid = scaled(share, *carrier);
            carrier->ReceiveCashIncome(paid, IncomeKind::DeliverCargo);
            // The cars are booked on the first leg only. Booking them on each leg would count the
            // same cars several times in the generator's ledger. The late entry follows the same
            // rule.
            book(carrierId, i == 0 ? m_cQuantity : 0, paid);
        }
    }

    if (origin)
    {
        CLedger& stats = origin->GetStatisticsLedger();
        // The class is added to the entry number, so passengers use the named entry and freight
        // the one after it.
        stats.AddEntry(CityCargoStat::OriginRevenue + cargoClass, cityRevenue, bookTime);
        stats.AddEntry(CityCargoStat::OriginUnits + cargoClass, (int32_t)m_cQuantity, bookTime);
        if (destination)
        {
            CLedger& arrivals = destination->GetStatisticsLedger();
            arrivals.AddEntry(CityCargoStat::DeliveredRevenue + cargoClass, cityRevenue, bookTime);
            arrivals.AddEntry(CityCargoStat::DeliveredUnits + cargoClass, (int32_t)m_cQuantity, bookTime);
        }
    }
    ++s_counters.Get().complete;
}

// ---------------------------------------------------------------------------------------------
// Dump

void CCargo::Dump() const
{
    if (!theLogger) return;
    Logger& log = *theLogger;
    log.log(LOG_INFO, "CCargo::Dump this=%s", addressText(this).c_str());
    log.log(LOG_INFO, "   m_iCurrentCarrier = %d", m_iCurrentCarrier);
    log.log(LOG_INFO, "   m_cQuantity = %d", m_cQuantity);
    log.log(LOG_INFO, "   m_iDestination = %d", m_iDestination);
    log.log(LOG_INFO, "   m_iOrigin = %d", m_iOrigin);
    log.log(LOG_INFO, "   m_rFlags = %d", m_rFlags);
    log.log(LOG_INFO, "   (flags) CargoType = %d", GetClass());
    log.log(LOG_INFO, "   m_tOriginTime = %d", m_tOriginTime);
    log.log(LOG_INFO, "   m_tExpirationAge = %d", m_tExpirationAge);
    log.log(LOG_INFO, "   m_tHoldInQueueUntil = %d", m_tHoldInQueueUntil);
    log.log(LOG_INFO, "   m_cHandoffs = %d", m_cHandoffs);
    log.log(LOG_INFO, "   m_pHandoffs = %s", addressText(m_pHandoffs).c_str());
    log.log(LOG_INFO, "   Now attempting to decode and dump cities & handoffs ...");
    const CCity* origin = GetGame().GetCity(m_iOrigin);
    const CCity* destination = GetGame().GetCity(m_iDestination);
    if (origin)
        log.log(LOG_INFO, "   Origin city is %s", origin->GetName().c_str());
    else
        log.log(LOG_INFO, "   Origin city is NULL!!!");
    if (destination)
        log.log(LOG_INFO, "   Dest city is %s", destination->GetName().c_str());
    else
        log.log(LOG_INFO, "   Dest city is NULL!!!");
    if (m_cHandoffs == 0 || !m_pHandoffs) return;
    std::string line = "   Handoffs: ";
    for (int i = 0; i < m_cHandoffs; ++i)
    {
        char part[48];
        // City and carrier have at most five digits each, so the longest part is 22 characters and
        // fits the buffer.
        std::snprintf(part, sizeof part, "%s at %d from %d", i ? ", " : "", m_pHandoffs[i].m_iCity,
                      m_pHandoffs[i].m_iCarrier);
        line += part;
    }
    log.log(LOG_INFO, "%s", line.c_str());
}

// ---------------------------------------------------------------------------------------------
// Saved record

int CCargo::ReadWriteGameData(CVersionedArchive& archive)
{
    // Read before the try block so that the handler can still tell which of the two error codes
    // applies.
    const bool storing = archive.isStoring();
    try
    {
        if (!storing) return readRecord(archive);
        writeRecord(archive);
        return 0;
    }
    catch (...)
    {
        LogLine(LOG_ERROR, "OOPS:  CCargo::ReadWriteGameData threw an exception of some kind");
        return storing ? CARGO_WRITE_EXCEPTION : CARGO_READ_EXCEPTION;
    }
}

void CCargo::writeRecord(CVersionedArchive& archive) const
{
    // Order and widths must match the newest branch of readRecord. The fixed fields take 20 bytes
    // and each handover 4, so a cargo with two handovers takes 28. The casts to unsigned keep the
    // bits of negative values, and the reader casts them back.
    archive << m_iCurrentCarrier << (uint16_t)m_cQuantity << m_iDestination << m_iOrigin << m_rFlags
            << (uint32_t)m_tOriginTime << (uint16_t)m_tExpirationAge << (uint32_t)m_tHoldInQueueUntil
            << m_cHandoffs;
    for (int i = 0; i < m_cHandoffs; ++i)
        archive << m_pHandoffs[i].m_iCity << m_pHandoffs[i].m_iCarrier;
}

int CCargo::readRecord(CVersionedArchive& archive)
{
    // Everything is read into locals first, so a short record or a bad quantity leaves this
    // cargo's fields as they were.
    uint16_t carrier = 0, quantity = 0, destination = 0, origin = 0, age = 0;
    uint8_t flags = 0;
    uint32_t originTime = 0, holdTime = 0, handoffs = 0;
    if (archive.GetVersion() >= kRecordVersion)
    {
        uint8_t count = 0;
        archive >> carrier >> quantity >> destination >> origin >> flags >> originTime >> age >> holdTime >>
            count;
        handoffs = count;
    }
    else
    {
        // The older layout keeps the class in a word of its own and the age in 32 bits. Its flag
        // word has the generator index in the upper byte and the shortline mark in bit 0.
        uint16_t cargoClass = 0, flagWord = 0, count = 0;
        uint32_t age32 = 0, skipped = 0;
        archive >> carrier >> quantity >> cargoClass >> destination >> origin >> flagWord >> originTime >>
            age32;
        if (archive.GetVersion() < kNoSkippedWordVersion) archive >> skipped;
        archive >> holdTime >> count;
        // The old words are folded into today's flags byte. A flag word of 0x0501 with class 1
        // gives 0x05, then 0x85 with the shortline flag and 0xC5 with the freight flag.
        flags = (uint8_t)(flagWord >> 8);
        if (flagWord & 1) flags |= CARGO_FLAG_SHORTLINE;
        if (cargoClass == 1) flags |= CARGO_FLAG_FREIGHT;
        age = (uint16_t)age32;
        handoffs = count;
    }
    // One test after the reads covers both layouts, and it must come before the values are used.
    if (archive.failed())
    {
        LogLine(LOG_ERROR, "CCargo::ReadWriteGameData: the archive ends inside a cargo record");
        return CARGO_BAD_RECORD;
    }
    // A cargo of no cars could not have been made, and would upset every count of cars.
    if ((int16_t)quantity < 1)
    {
        LogLine(LOG_ERROR, "CCargo::ReadWriteGameData: a cargo of %d cars", (int16_t)quantity);
        return CARGO_BAD_RECORD;
    }
    m_iCurrentCarrier = carrier;
    m_cQuantity = (int16_t)quantity;
    m_iDestination = destination;
    m_iOrigin = origin;
    m_rFlags = flags;
    m_tOriginTime = (int32_t)originTime;
    m_tExpirationAge = (int16_t)age;
    m_tHoldInQueueUntil = (int32_t)holdTime;
    // The other fields are already set at this point. If the handovers fail to load, the cargo
    // keeps those fields with an empty handover list, and the caller learns of it from the result.
    return readHandoffs(archive, handoffs);
}

int CCargo::readHandoffs(CVersionedArchive& archive, uint32_t count)
{
    // Any earlier handovers are returned first, so reading into a record already in use does not
    // lose their array.
    freeHandoffs();
    if (count == 0) return 0;
    const int64_t left = archive.bytesLeft();
    // The older layout has a 16-bit count, which may be more than the byte in the record can hold.
    // Ten handovers need 40 bytes, so they are refused when 36 remain. A negative number of bytes
    // left skips this comparison.
    if (count > UINT8_MAX || (left >= 0 && (int64_t)count * kHandoffBytes > left))
    {
        LogLine(LOG_ERROR, "CCargo::ReadWriteGameData: %u handovers where %lld bytes remain", count,
                (long long)left);
        return CARGO_BAD_RECORD;
    }
    auto* entries = static_cast<CargoHandoff*>(AllocateAuxMemory(sizeof(CargoHandoff) * count));
    if (!entries) return CARGO_NO_MEMORY;
    for (uint32_t i = 0; i < count; ++i)
        archive >> entries[i].m_iCity >> entries[i].m_iCarrier;
    // Still needed after the check above, which cannot compare sizes when the bytes left are
    // negative. The array is not yet attached to the record and has to be returned here.
    if (archive.failed())
    {
        FreeAuxMemory(entries);
        LogLine(LOG_ERROR, "CCargo::ReadWriteGameData: the archive ends inside the handovers");
        return CARGO_BAD_RECORD;
    }
    m_pHandoffs = entries;
    m_cHandoffs = (uint8_t)count;
    return 0;
}
