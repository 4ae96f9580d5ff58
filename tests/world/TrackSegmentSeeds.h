// Saved track segment records written field by field from their layout, at any of the record's
// forms, for the segment's tests and as the fuzz seeds of its reader: the traffic ledger; id,
// owner, note, the created mark, survey and completion time, state word, atom count, first end,
// track value, award mark, halted flag, rate level; the offers (12, 24 or 32 bytes each by
// version) and from 0.0.5.37 the pending-offer mark; the atoms (from 0.0.5.51 with their tunnel
// work); the slot block; the manager flag; from 0.0.5.43 the eight cargo queues (before 0.0.5.48
// with eight skipped bytes in place of the delay); the cargo ledger. The seeds are kept in the
// corpus as annotated hex text; TrackSegment_test checks the committed ones are the built ones.
#pragma once

#include "lib/VersionedArchive.h"
#include "tests/companies/LedgerSeeds.h"
#include "tests/world/TileGridSeeds.h"
#include "world/TrackSegment.h"

#include <climits>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace segment_seeds
{

using tilegrid_test::Bytes;
using tilegrid_test::Seed;
using tilegrid_test::SeedText;

struct SavedAtom
{
    uint8_t out = 2;
    uint32_t keyframe = 0;
    uint32_t tunnel = 0;
    int32_t remaining = 50;
    int32_t total = 50;
    int32_t money = 0;
    int32_t tunnelLeft = 0;
    int32_t tunnelTotal = 0;
};

struct SavedOffer
{
    int64_t total = 0;
    uint32_t time = 0;
    uint32_t listId = 0;
    int32_t amount = 0;
    int32_t odds = 0;
    uint8_t threatened = 0;
    uint8_t settled = 0;
    uint8_t bribing = 0;
};

// A count field that holds the number of records given.
constexpr int32_t kCounted = INT32_MIN;

struct SavedSegment
{
    uint32_t version = CVersionedArchive::GetCurrentVersion();
    int32_t id = 0;
    int16_t owner = 0;
    std::string note = "saved";
    uint32_t mark = 1;
    int32_t survey = 72000;
    int32_t completion = -1;
    uint32_t state = SEGMENT_FIRST_END_CLOSED | SEGMENT_SECOND_END_CLOSED;
    int32_t atomCount = kCounted; // the number of atoms below
    int32_t firstX = 2, firstY = 2;
    int32_t trackValue = 0;
    int32_t awardMark = -1;
    uint8_t halted = 0;
    int32_t rateLevel = 0;
    int32_t offerCount = kCounted; // the number of offers below
    std::vector<SavedOffer> offers;
    uint32_t pendingOffer = 0;
    std::vector<SavedAtom> atoms;
    uint32_t slotBlock = kSegmentSlotBlockSize;
    int16_t slotType[2] = {-1, -1};
    int16_t slotCount[2] = {0, 0};
    float slotSpeed[2] = {0.0f, 0.0f};
    uint8_t manager = 0;
    int32_t queueMode = 0;
    int32_t queueItems = 0; // in the first queue
    uint32_t queueDelay = 0;
};

// An empty monthly ledger as a segment's ledgers save it: every row unstarted.
inline std::vector<uint8_t> emptyLedgerBytes(int categories, int periods)
{
    ledger_seeds::SavedLedger ledger;
    ledger.categories = categories;
    ledger.periodKind = LEDGER_MONTH;
    ledger.periodCount = periods;
    ledger.rows = ledger_seeds::ringRows(categories, LEDGER_MONTH, periods, 0, 0, 0);
    return ledger_seeds::recordBytes(ledger);
}

inline std::vector<uint8_t> headerBytes(const SavedSegment& s)
{
    Bytes b;
    b.u32((uint32_t)s.id).u16((uint16_t)s.owner).str(s.note);
    b.u32(s.mark).u32((uint32_t)s.survey).u32((uint32_t)s.completion).u32(s.state);
    b.u32((uint32_t)(s.atomCount != kCounted ? s.atomCount : (int32_t)s.atoms.size()));
    b.u32((uint32_t)s.firstX).u32((uint32_t)s.firstY).u32((uint32_t)s.trackValue).u32((uint32_t)s.awardMark);
    b.u8(s.halted).u32((uint32_t)s.rateLevel);
    return b.b;
}

inline std::vector<uint8_t> offerBytes(const SavedSegment& s)
{
    Bytes b;
    b.u32((uint32_t)(s.offerCount != kCounted ? s.offerCount : (int32_t)s.offers.size()));
    for (const SavedOffer& o : s.offers)
    {
        if (s.version < CVersionedArchive::MakeVersion(0, 0, 5, 37))
            b.u32((uint32_t)o.amount).u32((uint32_t)o.total).u8(o.threatened).u8(o.bribing).u16(0);
        else if (s.version < CVersionedArchive::MakeVersion(0, 0, 5, 50))
            b.u32((uint32_t)o.total)
                .u32((uint32_t)((uint64_t)o.total >> 32))
                .u32(o.time)
                .u32(0)
                .u32((uint32_t)o.amount)
                .u8(o.threatened)
                .u8(o.bribing)
                .u16(0);
        else
            b.u32((uint32_t)o.total)
                .u32((uint32_t)((uint64_t)o.total >> 32))
                .u32(o.time)
                .u32(o.listId)
                .u32((uint32_t)o.amount)
                .u32((uint32_t)o.odds)
                .u8(o.threatened)
                .u8(o.settled)
                .u8(o.bribing)
                .u8(0)
                .u32(0);
    }
    if (s.version >= CVersionedArchive::MakeVersion(0, 0, 5, 37)) b.u32(s.pendingOffer);
    return b.b;
}

inline std::vector<uint8_t> atomBytes(const SavedSegment& s, const SavedAtom& a)
{
    Bytes b;
    b.u8(a.out).u32(a.keyframe).u32(a.tunnel).u32((uint32_t)a.remaining).u32((uint32_t)a.total);
    b.u32((uint32_t)a.money);
    if (s.version >= CVersionedArchive::MakeVersion(0, 0, 5, 51))
        b.u32((uint32_t)a.tunnelLeft).u32((uint32_t)a.tunnelTotal);
    return b.b;
}

inline std::vector<uint8_t> slotBytes(const SavedSegment& s)
{
    Bytes b;
    b.u32(s.slotBlock);
    for (int c = 0; c < 2; ++c)
    {
        uint32_t speed = 0;
        std::memcpy(&speed, &s.slotSpeed[c], 4);
        b.u16((uint16_t)s.slotType[c]).u16((uint16_t)s.slotCount[c]).u32(speed);
    }
    b.u8(s.manager);
    return b.b;
}

inline std::vector<uint8_t> queueBytes(const SavedSegment& s)
{
    Bytes b;
    if (s.version < CVersionedArchive::MakeVersion(0, 0, 5, 43)) return b.b;
    for (int q = 0; q < 8; ++q)
    {
        if (s.version < CVersionedArchive::MakeVersion(0, 0, 5, 48))
            b.u32(0).u32(0);
        else
            b.u32(q == 0 ? s.queueDelay : 0);
        b.u32((uint32_t)s.queueMode).u32((uint32_t)(q == 0 ? s.queueItems : 0));
    }
    return b.b;
}

inline std::vector<uint8_t> recordBytes(const SavedSegment& s)
{
    Bytes b;
    b.raw(emptyLedgerBytes(1, kSegmentTrafficPeriods)).raw(headerBytes(s)).raw(offerBytes(s));
    for (const SavedAtom& a : s.atoms)
        b.raw(atomBytes(s, a));
    b.raw(slotBytes(s))
        .raw(queueBytes(s))
        .raw(emptyLedgerBytes(SegmentCargoCategory::Count, kSegmentCargoPeriods));
    return b.b;
}

inline SeedText seedText(const std::string& title, const SavedSegment& s)
{
    SeedText text(title);
    text.version(s.version);
    text.part("traffic ledger", emptyLedgerBytes(1, kSegmentTrafficPeriods));
    text.part(
        "id, owner, note, mark, survey, completion, state, atoms, first end, value, award, halted, rate",
        headerBytes(s));
    text.part("offers", offerBytes(s));
    for (size_t i = 0; i < s.atoms.size(); ++i)
        text.part("atom " + std::to_string(i), atomBytes(s, s.atoms[i]));
    text.part("slots, manager", slotBytes(s));
    if (!queueBytes(s).empty()) text.part("cargo queues", queueBytes(s));
    text.part("cargo ledger", emptyLedgerBytes(SegmentCargoCategory::Count, kSegmentCargoPeriods));
    return text;
}

// A segment of three atoms eastward from (2, 2) to (4, 2) on a map of at least 5 x 3: end piece,
// straight, end piece.
inline std::vector<SavedAtom> eastwardAtoms()
{
    SavedAtom first, middle, last;
    first.out = 2;
    middle.out = 2;
    middle.remaining = 60;
    middle.total = 100;
    middle.money = 48;
    last.out = 6;
    return {first, middle, last};
}

// A full current record: offers from two companies, freight locomotives of type 0, a tunnel atom.
inline SavedSegment currentSegment()
{
    SavedSegment s;
    s.id = 3;
    s.note = "Purchased: Alton";
    s.state |= 1u << kSegmentSignalShift | 1u << kSegmentTracksShift | SEGMENT_ELECTRIFIED;
    s.trackValue = 4300;
    s.awardMark = 2;
    s.rateLevel = 1;
    s.atoms = eastwardAtoms();
    s.atoms[1].tunnel = 1;
    s.atoms[1].tunnelLeft = 20;
    s.atoms[1].tunnelTotal = 40;
    SavedOffer a, b;
    a.total = 5000000000LL;
    a.time = 72000;
    a.listId = 9;
    a.amount = 400000;
    a.odds = 35;
    a.threatened = 1;
    b.total = 10;
    b.bribing = 1;
    b.settled = 1;
    s.offers.resize(kPlayerSlotCount);
    s.offers[0] = a;
    s.offers[2] = b;
    s.pendingOffer = 9;
    s.slotType[1] = 0;
    s.slotCount[1] = 2;
    s.slotSpeed[1] = 37.5f;
    s.manager = 1;
    return s;
}

inline std::vector<Seed> segmentSeeds()
{
    std::vector<Seed> seeds;
    seeds.push_back({"current.hex",
                     seedText("a current segment: offers, a tunnel atom, freight trains", currentSegment())});

    SavedSegment oldest;
    oldest.version = CVersionedArchive::MakeVersion(0, 0, 5, 36);
    oldest.atoms = eastwardAtoms();
    SavedOffer o;
    o.amount = 300;
    o.total = 700;
    o.threatened = 1;
    oldest.offers = {o, SavedOffer()};
    seeds.push_back(
        {"oldest.hex", seedText("a segment of 0.0.5.36: 12-byte offers, no mark, no queues", oldest)});

    SavedSegment skipped;
    skipped.version = CVersionedArchive::MakeVersion(0, 0, 5, 47);
    skipped.atoms = eastwardAtoms();
    skipped.completion = 80000;
    seeds.push_back(
        {"queues47.hex", seedText("a complete segment of 0.0.5.47: queues without their delay", skipped)});
    return seeds;
}

} // namespace segment_seeds
