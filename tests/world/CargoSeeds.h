// Saved cargo queues written field by field from their layout, at each of their forms, for the cargo
// tests and as the fuzz seeds of the queue and cargo readers. A queue: its delay (before 0.0.5.48
// eight other bytes), the linked queue's mode and count, then each cargo. A cargo from 0.0.5.50:
// carrier, cars, destination, origin, flags, origin time, expiration age, hold time, the handover
// count (a byte) and the handovers; before it: carrier, cars, class, destination, origin, the flag
// word, origin time, a 32-bit expiration age, before 0.0.5.48 a skipped word, hold time, a 16-bit
// handover count and the handovers. The seeds are kept in the corpus as annotated hex text;
// CargoQueue_test checks the committed ones are the built ones.
#pragma once

#include "lib/VersionedArchive.h"
#include "tests/world/TileGridSeeds.h"

#include <cstdint>
#include <string>
#include <vector>

namespace cargo_seeds
{

using tilegrid_test::Bytes;
using tilegrid_test::Seed;
using tilegrid_test::SeedText;

constexpr uint32_t kCurrentForm = CVersionedArchive::MakeVersion(1, 0, 0, 29);
constexpr uint32_t kWordFlagsForm = CVersionedArchive::MakeVersion(0, 0, 5, 49);
constexpr uint32_t kSkippedWordForm = CVersionedArchive::MakeVersion(0, 0, 5, 47);

// A handover count that gives the number of handovers listed.
constexpr int32_t kListed = -1;

struct SavedCargo
{
    uint16_t carrier = 0xFFFF;
    uint16_t quantity = 8;
    uint16_t destination = 1;
    uint16_t origin = 0;
    uint8_t flags = 0x40;    // the current form's byte
    uint16_t flagWord = 0;   // the older forms' word: its high byte, bit 0 the shortline
    uint16_t cargoClass = 1; // the older forms' class
    uint32_t originTime = 288000;
    uint32_t expiration = 400;
    uint32_t holdTime = 288000;
    uint32_t skipped = 0xDEADBEEF; // before 0.0.5.48
    int32_t handoffCount = kListed;
    std::vector<std::pair<uint16_t, uint16_t>> handoffs; // city, carrier
};

inline std::vector<uint8_t> cargoBytes(uint32_t version, const SavedCargo& c)
{
    Bytes b;
    const uint32_t count = c.handoffCount == kListed ? (uint32_t)c.handoffs.size() : (uint32_t)c.handoffCount;
    if (version >= CVersionedArchive::MakeVersion(0, 0, 5, 50))
    {
        b.u16(c.carrier).u16(c.quantity).u16(c.destination).u16(c.origin).u8(c.flags);
        b.u32(c.originTime).u16(c.expiration).u32(c.holdTime).u8((int)count);
    }
    else
    {
        b.u16(c.carrier).u16(c.quantity).u16(c.cargoClass).u16(c.destination).u16(c.origin).u16(c.flagWord);
        b.u32(c.originTime).u32(c.expiration);
        if (version < CVersionedArchive::MakeVersion(0, 0, 5, 48)) b.u32(c.skipped);
        b.u32(c.holdTime).u16(count);
    }
    for (const auto& [city, carrier] : c.handoffs)
        b.u16(city).u16(carrier);
    return b.b;
}

struct SavedQueue
{
    uint32_t delay = 37;
    int32_t mode = 0;
    int32_t count = kListed;
    std::vector<SavedCargo> cargo;
};

inline std::vector<uint8_t> queueHeadBytes(uint32_t version, const SavedQueue& q)
{
    Bytes b;
    if (version < CVersionedArchive::MakeVersion(0, 0, 5, 48))
        b.u32(0x11111111).u32(0x22222222);
    else
        b.u32(q.delay);
    b.u32((uint32_t)q.mode).u32((uint32_t)(q.count == kListed ? (int32_t)q.cargo.size() : q.count));
    return b.b;
}

inline std::vector<uint8_t> queueBytes(uint32_t version, const SavedQueue& q)
{
    Bytes b;
    b.raw(queueHeadBytes(version, q));
    for (const SavedCargo& c : q.cargo)
        b.raw(cargoBytes(version, c));
    return b.b;
}

inline SeedText seedText(const std::string& title, uint32_t version, const SavedQueue& q)
{
    SeedText text(title);
    text.version(version);
    text.part("delay, mode, count", queueHeadBytes(version, q));
    for (size_t i = 0; i < q.cargo.size(); ++i)
        text.part("cargo " + std::to_string(i), cargoBytes(version, q.cargo[i]));
    return text;
}

// Two cargo lots: a freight lot carried by company 1 after two handovers, and passengers not yet on
// a segment.
inline SavedQueue twoLots()
{
    SavedQueue q;
    SavedCargo freight;
    freight.carrier = 1;
    freight.quantity = 8;
    freight.destination = 3;
    freight.flags = 0x40 | 0x80 | 2;
    freight.flagWord = 0x4201;
    freight.handoffs = {{1, 0}, {2, 2}};
    SavedCargo passengers;
    passengers.quantity = 3;
    passengers.destination = 2;
    passengers.origin = 1;
    passengers.flags = 0;
    passengers.cargoClass = 0;
    passengers.originTime = 288004;
    passengers.expiration = 96;
    passengers.holdTime = 288010;
    q.cargo = {freight, passengers};
    return q;
}

inline std::vector<Seed> cargoSeeds()
{
    std::vector<Seed> seeds;
    seeds.push_back({"current.hex", seedText("a current queue of two lots, one with two handovers",
                                             kCurrentForm, twoLots())});
    seeds.push_back(
        {"flagword49.hex", seedText("a queue of 0.0.5.49: the class and the flag word in the lots",
                                    kWordFlagsForm, twoLots())});
    seeds.push_back({"skipped47.hex", seedText("a queue of 0.0.5.47: no delay, a skipped word in each lot",
                                               kSkippedWordForm, twoLots())});
    SavedQueue sorted = twoLots();
    sorted.mode = 1;
    std::swap(sorted.cargo[0], sorted.cargo[1]);
    seeds.push_back({"sorted.hex", seedText("a queue in sorted mode", kCurrentForm, sorted)});
    return seeds;
}

} // namespace cargo_seeds
