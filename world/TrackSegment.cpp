// Track segments: the state word, end cities, atom chain and construction front, offers,
// crossings, cargo statistics and the saved record.
#include "world/TrackSegment.h"

#include "app/shell/VaspApp.h"
#include "companies/Player.h"
#include "companies/PlayerArray.h"
#include "companies/Scenario.h"
#include "companies/ScenarioRegion.h"
#include "engine/Game.h"
#include "engine/GameInterface.h"
#include "engine/GameOptions.h"
#include "engine/TimedEffect.h"
#include "engine/UpdateBroadcaster.h"
#include "lib/Logger.h"
#include "lib/MessageIds.h"
#include "lib/StringTable.h"
#include "lib/VersionedArchive.h"
#include "world/City.h"
#include "world/Directions.h"
#include "world/TileGrid.h"
#include "world/TrackSegmentArray.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <stdexcept>

namespace
{

// Archive versions at which the record changed.
constexpr uint32_t kOfferListVersion = CVersionedArchive::MakeVersion(0, 0, 5, 37);
constexpr uint32_t kCargoQueueVersion = CVersionedArchive::MakeVersion(0, 0, 5, 43);
// From kOfferListVersion up to this version an offer takes 24 bytes; from here on it has the form
// of TrackOfferRecord::Write. readOffers picks the size by these two limits.
constexpr uint32_t kOfferRecordVersion = CVersionedArchive::MakeVersion(0, 0, 5, 50);
// From here on each atom takes 8 bytes more, which readAtoms uses to check the claimed count
// against the bytes left.
constexpr uint32_t kAtomTunnelVersion = CVersionedArchive::MakeVersion(0, 0, 5, 51);

constexpr int kOldestOfferSize = 12;
constexpr int kOldOfferSize = 24;
// The time an offer of the oldest records is taken to have been made at.
constexpr uint32_t kOldestOfferTime = 1234567;
constexpr size_t kMaxNoteLength = 1u << 16;
// Bytes of one saved atom, without and with its tunnel work.
constexpr int64_t kAtomRecordBytes = 21;
constexpr int64_t kAtomRecordBytesWithTunnel = 29;
// Atoms a file of unknown length may claim.
constexpr int32_t kMaxAtomsUnsized = 1 << 20;

// Saturates instead of wrapping: 3000000000 becomes 2147483647, so an oversized sum stays large
// and positive.
int32_t clampToInt32(int64_t v)
{
    return (int32_t)std::clamp<int64_t>(v, INT32_MIN, INT32_MAX);
}

// Writes the low byte first whatever the machine's own order: 0x1234 in two bytes is 34 12. At
// most 8 bytes, as a longer shift would be undefined.
void putLE(uint8_t* out, uint64_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out[i] = (uint8_t)(v >> (8 * i));
}

// Each byte is widened before the shift, so those past the fourth are kept. The result is
// unsigned: four bytes of FF give 4294967295, which callers cast to int32_t to get -1 back.
uint64_t getLE(const uint8_t* in, int bytes)
{
    uint64_t v = 0;
    for (int i = 0; i < bytes; ++i)
        v |= (uint64_t)in[i] << (8 * i);
    return v;
}

// A cached speed from a file or a table: anything but a plain non-negative figure counts as not
// yet computed.
float saneSpeed(float speed)
{
    // NaN, infinities, negative figures and anything from 1000000 up become 0, which
    // ComputeCargoValues takes as the sign to compute the speed anew.
    return std::isfinite(speed) && speed >= 0.0f && speed < 1.0e6f ? speed : 0.0f;
}

// Logs the reason and hands back the error code, so a reader can refuse a record in a single
// return statement.
int refuse(const char* why, int32_t id)
{
    LogLine(LOG_ERROR, "CTrackSegment::ReadWriteGameData segment %d: %s", id, why);
    return SEGMENT_BAD_RECORD;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Offer records

void TrackOfferRecord::Write(uint8_t* out32) const
{
    // The fields fill 27 bytes; clearing the whole record first keeps leftovers of the caller's
    // buffer out of the saved file.
    std::memset(out32, 0, kSegmentOfferRecordSize);
    putLE(out32, (uint64_t)m_iTotal, 8);
    putLE(out32 + 8, m_tTime, 4);
    putLE(out32 + 12, m_iListId, 4);
    putLE(out32 + 16, (uint32_t)m_iAmount, 4);
    putLE(out32 + 20, (uint32_t)m_iOdds, 4);
    out32[24] = m_bThreatened;
    out32[25] = m_bSettled;
    out32[26] = m_bBribing;
}

// The offsets must mirror Write. Amount and odds pass through unsigned and are cast back, which
// keeps negative values; bytes from 27 on are ignored.
void TrackOfferRecord::Read(const uint8_t* in32)
{
    m_iTotal = (int64_t)getLE(in32, 8);
    m_tTime = (uint32_t)getLE(in32 + 8, 4);
    m_iListId = (uint32_t)getLE(in32 + 12, 4);
    m_iAmount = (int32_t)getLE(in32 + 16, 4);
    m_iOdds = (int32_t)getLE(in32 + 20, 4);
    m_bThreatened = in32[24];
    m_bSettled = in32[25];
    m_bBribing = in32[26];
}

// ---------------------------------------------------------------------------------------------
// Construction and identity

CTrackSegment::CTrackSegment()
{
    m_trafficLedger.AllocateMemory(1, LEDGER_MONTH, kSegmentTrafficPeriods);
    m_cargoLedger.AllocateMemory(SegmentCargoCategory::Count, LEDGER_MONTH, kSegmentCargoPeriods);
    // The track field stays 0, which stands for one track, as the count is stored less one. The
    // signal type is set afterwards because it edits bits of this word, and the cargo values come
    // last because they read both.
    m_iState = SEGMENT_FIRST_END_CLOSED | SEGMENT_SECOND_END_CLOSED | SEGMENT_UNREGISTERED;
    SetSignalType(CGameInterface::GetOldestSignalType(0));
    UpdateCargoValues();
}

CTrackSegment::~CTrackSegment()
{
    // A tile must never keep an atom that is gone.
    RemoveAtomsFromTiles();
    deleteAtoms();
    // Freed with the segment: the game that held it is gone, nothing is told.
    delete m_pEffects;
}

CPlayer* CTrackSegment::GetOwnerPlayer() const
{
    return GetGame().GetPlayerArray().GetPlayer(m_iOwner);
}

void CTrackSegment::SetSignalType(int type)
{
    // The cast to uint8_t keeps a negative type from spreading over the neighbouring bits: -1 is
    // shifted in as 255 and no more.
    m_iState = (m_iState & ~kSegmentSignalMask) | ((uint32_t)(uint8_t)type << kSegmentSignalShift);
}

void CTrackSegment::SetTrackCount(int count)
{
    // Two tracks are stored as 1. A count of 0 or less becomes one track, and one above the limit
    // becomes kSegmentMaxTracks, so the field cannot spill over.
    count = std::clamp(count, 1, kSegmentMaxTracks);
    m_iState = (m_iState & ~kSegmentTracksMask) | ((uint32_t)(count - 1) << kSegmentTracksShift);
}

void CTrackSegment::SetElectrified(bool on)
{
    SetStateBits(SEGMENT_ELECTRIFIED, on);
}

bool CTrackSegment::IsEndClosed(int end) const
{
    // End 0 is the first end; any other number means the second.
    return (m_iState & (end == 0 ? SEGMENT_FIRST_END_CLOSED : SEGMENT_SECOND_END_CLOSED)) != 0;
}

void CTrackSegment::SetEndClosed(int end, bool closed)
{
    SetStateBits(end == 0 ? SEGMENT_FIRST_END_CLOSED : SEGMENT_SECOND_END_CLOSED, closed);
}

void CTrackSegment::SetStateBits(uint32_t bits, bool set)
{
    m_iState = set ? m_iState | bits : m_iState & ~bits;
}

// ---------------------------------------------------------------------------------------------
// End cities

int CTrackSegment::GetEndCity(int end) const
{
    return end == 0 ? m_aiEndCity[0] : m_aiEndCity[1];
}

CCity* CTrackSegment::GetEndCityObject(int end) const
{
    const int e = end == 0 ? 0 : 1;
    // The pointer is preferred; the id serves as a fallback while no object has been set. Null
    // means the end has no city.
    if (m_apEndCity[e]) return m_apEndCity[e];
    return m_aiEndCity[e] >= 0 ? GetGame().GetCity(m_aiEndCity[e]) : nullptr;
}

int CTrackSegment::GetOtherEnd(int cityId) const
{
    // A city at neither end gives the first end's city, so callers who are not sure should ask
    // IsEndCity first.
    return cityId == m_aiEndCity[0] ? m_aiEndCity[1] : m_aiEndCity[0];
}

bool CTrackSegment::IsEndCity(int cityId) const
{
    return cityId >= 0 && (cityId == m_aiEndCity[0] || cityId == m_aiEndCity[1]);
}

int CTrackSegment::GetEndIndex(int cityId) const
{
    // An id that is not the first end's counts as the second end, even if it is at neither.
    // Everything built on this index, such as SetNextAtCity and ClearEndFlag, then acts on the
    // second end.
    return cityId == m_aiEndCity[0] ? 0 : 1;
}

// A segment sits in the lists of both its end cities, with one link per end. Each step must ask
// the segment it stands on for its index, because the same city can be the first end of one and
// the second end of the next. Unregistered segments are passed over but stay linked.
CTrackSegment* CTrackSegment::GetNextAtCity(int cityId) const
{
    CTrackSegment* next = m_apNextAtCity[GetEndIndex(cityId)];
    while (next && next->IsUnregistered())
        next = next->m_apNextAtCity[next->GetEndIndex(cityId)];
    return next;
}

void CTrackSegment::SetNextAtCity(int cityId, CTrackSegment* segment)
{
    m_apNextAtCity[GetEndIndex(cityId)] = segment;
}

void CTrackSegment::AddToCityLists()
{
    CTileGrid& grid = GetGame().GetTileGrid();
    // Without a first tile on the map or a first city nothing is entered at all, not even the
    // atoms on their tiles.
    if (!grid.GetTileAt(m_iFirstX, m_iFirstY) || m_aiEndCity[0] < 0) return;
    if (CCity* first = GetEndCityObject(0)) first->AddSegment(this);
    for (CTrackAtom* atom = m_pFirstAtom; atom; atom = atom->m_pNext)
        if (CTile* tile = grid.GetTileAt(atom->m_iX, atom->m_iY)) tile->AddAtom(atom);
    if (CCity* second = GetEndCityObject(1)) second->AddSegment(this);
}

// Finds the tiles through the atoms, so it must run while the chain still exists: the destructor
// and readAtoms call it before deleteAtoms.
void CTrackSegment::RemoveAtomsFromTiles()
{
    CTileGrid& grid = GetGame().GetTileGrid();
    for (CTrackAtom* atom = m_pFirstAtom; atom; atom = atom->m_pNext)
        if (CTile* tile = grid.GetTileAt(atom->m_iX, atom->m_iY)) tile->RemoveAtom(atom);
}

// ---------------------------------------------------------------------------------------------
// Atoms and construction front

CTrackAtom* CTrackSegment::GetAtom(int index) const
{
    // An index past the end runs off the chain and gives null, the same as a negative one.
    if (index < 0) return nullptr;
    CTrackAtom* atom = m_pFirstAtom;
    for (int i = 0; atom && i < index; ++i)
        atom = atom->m_pNext;
    return atom;
}

int CTrackSegment::GetAtomIndex(const CTrackAtom* atom) const
{
    int index = 0;
    for (const CTrackAtom* a = m_pFirstAtom; a; a = a->m_pNext, ++index)
        if (a == atom) return index;
    return -1;
}

void CTrackSegment::SetAtoms(CTrackAtom* first, int32_t count)
{
    // The segment takes over the new chain and frees the old one, so first must not be part of the
    // present chain. Old atoms have to be off their tiles by now. The count is stored unchecked
    // and must match the chain.
    deleteAtoms();
    m_pFirstAtom = first;
    m_iAtomCount = count;
}

void CTrackSegment::deleteAtoms()
{
    CTrackAtom* atom = m_pFirstAtom;
    while (atom)
    {
        CTrackAtom* next = atom->m_pNext;
        delete atom;
        atom = next;
    }
    // The front and back point into the chain just freed, so they are cleared along with it.
    m_pFirstAtom = m_pBuildFront = m_pBuildBack = nullptr;
    m_iAtomCount = 0;
}

// Fills in only what is null, so a front already set is kept. The back is the last atom of the
// unbroken stretch to build: with atoms built, built, open, open, built, open, the front is atom 2
// and the back atom 3.
void CTrackSegment::FindBuildFront()
{
    auto toBuild = [](const CTrackAtom* atom) { return atom->IsUntouched() || !atom->IsFinished(); };
    if (!m_pBuildFront)
        for (CTrackAtom* atom = m_pFirstAtom; atom; atom = atom->m_pNext)
            if (toBuild(atom))
            {
                m_pBuildFront = atom;
                break;
            }
    if (!m_pBuildBack && m_pBuildFront)
    {
        m_pBuildBack = m_pBuildFront;
        for (CTrackAtom* atom = m_pBuildFront->m_pNext; atom && toBuild(atom); atom = atom->m_pNext)
            m_pBuildBack = atom;
    }
}

void CTrackSegment::MarkAllBuilt()
{
    for (CTrackAtom* atom = m_pFirstAtom; atom; atom = atom->m_pNext)
        atom->m_iRemainingWork = atom->m_iRemainingTunnelWork = 0;
    // With no front the remaining-work sums are 0, and so is the cost to complete.
    m_pBuildFront = m_pBuildBack = nullptr;
}

void CTrackSegment::ClearEndFlag(int cityId)
{
    SetEndClosed(GetEndIndex(cityId), false);
    m_bAnchored = 1;
}

void CTrackSegment::ComputeLength()
{
    m_iLength = CTrackAtom::SumLength(m_pFirstAtom, false);
}

// Sums miles by run type for the locomotive speeds, and the maintenance base. Sums are kept in 64
// bits and clamped at the end. An atom without a terrain record adds nothing.
void CTrackSegment::ComputeTerrainMix()
{
    CGame& game = GetGame();
    std::fill(std::begin(m_aiTerrainMix), std::end(m_aiTerrainMix), 0);
    int64_t mix[TERRAIN_RUN_TYPE_COUNT] = {};
    int64_t base = 0;
    for (const CTrackAtom* atom = m_pFirstAtom; atom; atom = atom->m_pNext)
    {
        const CTile* tile = atom->GetTile();
        const TerrainTypeRecord* record = tile ? tile->GetTerrainRecord() : nullptr;
        if (!record) continue;
        const int64_t miles = atom->GetLength();
        // A tunnel is run at its own run type, not that of the ground above it.
        const int runType =
            atom->IsTunnel() ? game.GetTunnelRunType(tile->GetTerrain()) : record->iTerrainRunType;
        if (runType >= 0 && runType < TERRAIN_RUN_TYPE_COUNT) mix[runType] += miles;
        // A tunnel still pays the terrain's rate for its miles, with its tunnel work on top: 10
        // miles at 3 with tunnel work of 50 add 80.
        base += miles * record->iCostTrackMaintenance;
        if (atom->IsTunnel()) base += game.GetTunnelWork(tile->GetTerrain());
    }
    for (int i = 0; i < TERRAIN_RUN_TYPE_COUNT; ++i)
        m_aiTerrainMix[i] = clampToInt32(mix[i]);
    m_iTerrainMaintenanceBase = clampToInt32(base);
}

// Starts at the front and ends at the first atom with no work left, so it covers one stretch and
// needs the front to be up to date. No front gives 0.
int64_t CTrackSegment::SumRemainingWork() const
{
    int64_t sum = 0;
    for (const CTrackAtom* atom = m_pBuildFront; atom && atom->m_iRemainingWork != 0; atom = atom->m_pNext)
        sum += atom->m_iRemainingWork;
    return sum;
}

// Ends at the first atom without tunnel work, so it counts an unbroken run of tunnel atoms
// starting at the front itself.
int64_t CTrackSegment::SumRemainingTunnelWork() const
{
    int64_t sum = 0;
    for (const CTrackAtom* atom = m_pBuildFront; atom && atom->m_iRemainingTunnelWork != 0;
         atom = atom->m_pNext)
        sum += atom->m_iRemainingTunnelWork;
    return sum;
}

// An atom's remaining work includes its tunnel work, so the tunnel part is taken out before the
// rest is priced. With wage 50, work 1000 of which 200 is tunnel, and a divisor of 4: 50 * 200 / 4
// = 2500, plus 800 * 50 / 100 = 400, makes 2900. Multiplying before dividing keeps the fractions
// from being lost early.
int64_t CTrackSegment::GetCostToComplete() const
{
    const int64_t wage = m_params.m_iWageRate;
    const int64_t tunnel = SumRemainingTunnelWork();
    const int64_t plain = SumRemainingWork() - tunnel;
    return wage * tunnel / GuardedIniDivisor(GetGame().GetEngineOptions().nTunnelCostMultiplier) +
           plain * wage / 100;
}

// ---------------------------------------------------------------------------------------------
// Offers

void CTrackSegment::ensureOfferRecords()
{
    // The table is made with the first offer. Until then the readers get a null record and answer
    // as for a player who made none.
    if (!m_pOffers) m_pOffers = std::make_unique<TrackOfferRecord[]>(kPlayerSlotCount);
}

// Gives null for a player outside the table as well as for a missing table, so each caller needs
// just one check.
TrackOfferRecord* CTrackSegment::offerRecord(int player) const
{
    if (!m_pOffers || player < 0 || player >= kPlayerSlotCount) return nullptr;
    return &m_pOffers[(size_t)player];
}

void CTrackSegment::RememberOfferInfo(int player, const TrackOfferFacts& offer, uint32_t listId)
{
    if (theLogger) theLogger->log(LOG_INFO, "Remembering offer info: segment %d player %d", m_iId, player);
    if (player < 0 || player >= kPlayerSlotCount) return;
    ensureOfferRecords();
    TrackOfferRecord& record = *offerRecord(player);
    // A threat sticks: once a player has threatened, a later offer without one does not clear it.
    // The fields below are replaced by the newest offer.
    record.m_bThreatened = record.m_bThreatened || offer.threatens ? 1 : 0;
    record.m_iListId = listId;
    record.m_iAmount = offer.amountField;
    // An offer of 5000 with a bribe of 300 is remembered as 5300; m_iAmount keeps the offer's own
    // amount field.
    record.m_iTotal = offer.bribeCost + offer.offerAmount;
    record.m_tTime = GetGame().m_iGameTime.load();
    record.m_bBribing = offer.bribing ? 1 : 0;
    // A new offer opens the matter again, which makes GetOfferState false until MarkOfferSettled
    // is called.
    record.m_bSettled = 0;
    record.m_iOdds = offer.effectiveOdds;
}

void CTrackSegment::SetOfferFromCommand(uint32_t listId, const TrackOfferFacts* slots, int count)
{
    // The pending list is noted even when no slots come with it. Slots that are not present leave
    // that player's earlier record as it was.
    m_iPendingOffer = listId;
    for (int player = 0; slots && player < count; ++player)
        if (slots[player].present) RememberOfferInfo(player, slots[player], listId);
}

const TrackOfferRecord* CTrackSegment::GetOfferRecord(int player) const
{
    return offerRecord(player);
}

bool CTrackSegment::HasPlayerOffered(int player) const
{
    const TrackOfferRecord* record = offerRecord(player);
    // Answers from the threat flag: a player whose remembered offers came without a threat gets
    // false here, although a record exists.
    return record && record->m_bThreatened;
}

int32_t CTrackSegment::GetOfferAmount(int player) const
{
    const TrackOfferRecord* record = offerRecord(player);
    return record ? record->m_iAmount : 0;
}

bool CTrackSegment::GetOfferState(int player) const
{
    const TrackOfferRecord* record = offerRecord(player);
    if (!record || !record->m_bSettled) return false;
    // The time runs on 120 units to a month, so an offer made at 1000 with 6 months set holds
    // until 1720, and at 1720 itself it is over. The sum is done in 64 bits so that a late time
    // cannot overflow.
    const int64_t until =
        (int64_t)record->m_tTime + (int64_t)GetGame().GetEngineOptions().m_iShortlineNoMoneyMonths * 120;
    return until > (int64_t)GetGame().m_iGameTime.load();
}

void CTrackSegment::MarkOfferSettled(int player)
{
    if (TrackOfferRecord* record = offerRecord(player)) record->m_bSettled = 1;
}

// ---------------------------------------------------------------------------------------------
// Crossings

bool CTrackSegment::DirectionsCross(int a, int b, int c, int d)
{
    return CTile::DirectionPairsCross(a, b, c, d);
}

int CTrackSegment::GetCrossings(std::vector<TrackCrossingInfo>& out) const
{
    out.clear();
    // Locking changes the list's lock, hence the const_cast. The lock is held over the whole loop
    // because getUnlocked does no locking of its own and the size must not change meanwhile.
    platform::CriticalSectionLock hold(const_cast<ArrayList&>(m_crossings).getLock());
    for (int i = 0; i < m_crossings.getUsedSize(); ++i)
    {
        const auto* crossing = static_cast<const CTrackCrossing*>(m_crossings.getUnlocked(i));
        out.push_back({crossing->m_iSegment, crossing->m_cCount});
    }
    return (int)out.size();
}

void CTrackSegment::AddCrossing(int32_t otherId)
{
    // UpdateCrossings already holds this lock when it calls here, so the lock must let its own
    // thread enter again.
    platform::CriticalSectionLock hold(m_crossings.getLock());
    for (int i = 0; i < m_crossings.getUsedSize(); ++i)
    {
        auto* crossing = static_cast<CTrackCrossing*>(m_crossings.getUnlocked(i));
        if (crossing->m_iSegment != otherId) continue;
        // The count is one byte and stops at 255; wrapping would turn a much crossed segment into
        // one with 0 crossings.
        if (crossing->m_cCount < UINT8_MAX) ++crossing->m_cCount;
        return;
    }
    m_crossings.add(new CTrackCrossing(otherId, 1));
}

// Counts this segment's crossings from scratch, then with recurse has each crossed segment recount
// its own. Those calls pass recurse as false, since two segments crossing each other would
// otherwise call back and forth without end.
void CTrackSegment::UpdateCrossings(bool recurse, bool clearAfter)
{
    CGame& game = GetGame();
    const CTrackSegmentArray& segments = game.GetTrackSegmentArray();
    CTileGrid& grid = game.GetTileGrid();
    // Atoms of this segment, and atoms whose segment the array no longer gives, do not count as
    // crossings.
    auto otherLive = [&](const CTrackAtom* other)
    { return other->m_iSegmentId != m_iId && segments.GetSegment(other->m_iSegmentId) != nullptr; };

    std::vector<int32_t> crossed;
    {
        platform::CriticalSectionLock hold(m_crossings.getLock());
        m_crossings.deleteAll();
        for (const CTrackAtom* atom = m_pFirstAtom; atom; atom = atom->m_pNext)
        {
            const CTile* tile = grid.GetTileAt(atom->m_iX, atom->m_iY);
            if (!tile) continue;
            // Every pair of crossing atoms adds one, so a segment that crosses this one on three
            // tiles ends up as one entry with a count of 3.
            for (const CTrackAtom* other = tile->GetFirstLiveAtom(); other; other = other->m_pNextOnTile)
                if (other != atom && otherLive(other) &&
                    DirectionsCross(atom->m_cInDirection, atom->m_cOutDirection, other->m_cInDirection,
                                    other->m_cOutDirection))
                    AddCrossing(other->m_iSegmentId);

            // Two diagonals through the corner between this tile and the one east of it cross
            // although neither tile holds both.
            const CTile* east = grid.GetTileAt(atom->m_iX + 1, atom->m_iY);
            if (!east) continue;
            // An atom at (10,5) leaving north-east and one at (11,5) leaving north-west meet at
            // the corner above the line between their tiles. The other segment finds the same
            // corner from its own western tile, through the south-east test.
            const bool northEast = atom->UsesDirection(DIRECTION_NORTH_EAST);
            const bool southEast = atom->UsesDirection(DIRECTION_SOUTH_EAST);
            for (const CTrackAtom* other = east->GetFirstAtom(); other && (northEast || southEast);
                 other = other->m_pNextOnTile)
            {
                if (!otherLive(other)) continue;
                if (northEast && other->UsesDirection(DIRECTION_NORTH_WEST)) AddCrossing(other->m_iSegmentId);
                if (southEast && other->UsesDirection(DIRECTION_SOUTH_WEST)) AddCrossing(other->m_iSegmentId);
            }
        }
        // The ids are copied out so that the lock can be released before other segments are
        // updated. Each of them takes its own lock, and holding this one meanwhile could deadlock
        // with a thread that locks in the other order.
        for (int i = 0; i < m_crossings.getUsedSize(); ++i)
            crossed.push_back(static_cast<CTrackCrossing*>(m_crossings.getUnlocked(i))->m_iSegment);
    }
    if (recurse)
        for (int32_t id : crossed)
            if (CTrackSegment* other = segments.GetSegment(id)) other->UpdateCrossings(false, false);
    // Comes after the neighbours' recount, as that works from the ids gathered above. The segment
    // itself is left with an empty list.
    if (clearAfter)
    {
        platform::CriticalSectionLock hold(m_crossings.getLock());
        m_crossings.deleteAll();
    }
}

// ---------------------------------------------------------------------------------------------
// Timed effects, award mark, manager

bool CTrackSegment::AddEffect(CTimedEffect* effect)
{
    if (!effect) return false;
    // The list is made with the first effect, so a null list means there are none, and the queries
    // here test for that.
    if (!m_pEffects) m_pEffects = new CSegmentEffectList(m_iId);
    return m_pEffects->AddEffect(effect);
}

bool CTrackSegment::HasEffect(int player) const
{
    return m_pEffects && m_pEffects->HasActiveEffect(player);
}

// Looks for Control effects only. A player of -1 asks by kind alone, any other number for that
// player's own effect.
CTimedEffect* CTrackSegment::GetEffect(int player) const
{
    if (!m_pEffects) return nullptr;
    return player == -1 ? m_pEffects->FindEffectByTag(TimedEffectKind::Control)
                        : m_pEffects->FindEffect(TimedEffectKind::Control, player);
}

void CTrackSegment::RemoveEffect(int player)
{
    if (m_pEffects) m_pEffects->RemoveEffect(m_pEffects->FindEffect(TimedEffectKind::Control, player), true);
}

void CTrackSegment::EndEffects()
{
    if (m_pEffects) m_pEffects->ExpireEffects(true);
}

void CTrackSegment::DeleteEffects()
{
    delete m_pEffects;
    m_pEffects = nullptr;
}

bool CTrackSegment::HasStrikeEffect() const
{
    return m_pEffects && m_pEffects->IsDisrupted();
}

void CTrackSegment::SetAwardMark(int32_t mark, bool notify)
{
    // The mark is stored either way; notify decides only whether the interface hears of it.
    m_iAwardMark = mark;
    if (notify)
        GetApp().GetUpdateBroadcaster().PostValueUpdate(UPDATE_TRACK_REWARD_REFRESH, (uint32_t)m_iId,
                                                        m_iOwner, 0);
}

void CTrackSegment::SetManager(bool on)
{
    // The flag changes even without an owner, but the monthly cost depends on whether the owner is
    // a computer player, so in that case it keeps its old value.
    m_bManager = on ? 1 : 0;
    const CPlayer* owner = GetOwnerPlayer();
    if (!owner) return;
    CGame& game = GetGame();
    m_iManagerCost =
        on ? game.GetEngineOptions().GetManagerCostPerMonth(owner->IsComputer(), &game.GetGameOptions()) : 0;
}

// ---------------------------------------------------------------------------------------------
// Locomotives and cargo statistics

int CTrackSegment::RemoveLocomotivesByType(int type, int count, int cargoClass)
{
    // All or nothing: a wrong type, or more locomotives than the slot holds, changes nothing.
    // Asking for 5 out of 3 does not remove the 3.
    if (cargoClass < 0 || cargoClass >= kSegmentCargoClasses || count < 1) return SEGMENT_NOTHING_TO_DO;
    TrackLocoSlot& slot = m_slots[cargoClass];
    if (slot.m_iType != type || slot.m_iCount < count) return SEGMENT_NOTHING_TO_DO;
    slot.m_iCount = (int16_t)(slot.m_iCount - count);
    // An empty slot gets type -1 and speed 0, so that the next type put there has its own speed
    // computed and does not inherit this one's.
    if (slot.m_iCount == 0)
    {
        slot.m_iType = -1;
        slot.m_fAverageSpeed = 0.0f;
    }
    UpdateCargoValues();
    // slot refers to the member itself, so this still sees the new count. The change of service is
    // reported after the cargo values have been brought up to date.
    if (slot.m_iCount == 0)
    {
        m_abHasTrains[cargoClass] = 0;
        GetGame().TrackServiceChange(m_iId, m_iOwner, cargoClass, 3);
    }
    return 0;
}

void CTrackSegment::ReturnLocosToPool(int cargoClass)
{
    // A copy on purpose: removing the locomotives resets the member slot, while the type and count
    // are still needed for the pool below.
    const TrackLocoSlot slot = GetSlot(cargoClass);
    if (slot.m_iType < 0 || slot.m_iCount <= 0) return;
    CPlayer* owner = GetOwnerPlayer();
    if (!owner || owner->IsOutOfGame()) return;
    // A positive number takes locomotives out of the pool, as rebuildAfterLoad does, so the
    // negative one returns them. It runs only once the slot has given them up, or they would exist
    // twice.
    if (RemoveLocomotivesByType(slot.m_iType, slot.m_iCount, cargoClass) == 0)
        owner->AdjustPool(m_iId, slot.m_iType, -slot.m_iCount);
}

// The locomotive's average over the terrain mix, under the signal's speed cap. ComputeTerrainMix
// has to have run, or the mix is out of date. An unknown locomotive type gives 0.
float CTrackSegment::ComputeLocoSpeed(int type, int cargoClass, int signalType) const
{
    CGame& game = GetGame();
    const LocoType* loco = game.GetLocoType(type);
    if (!loco) return 0.0f;
    const SignalTypeRecord* signal =
        game.GetEngineOptions().GetSignalType(signalType < 0 ? GetSignalType() : signalType);
    // Each end city's region applies its multiplier, so with both ends in one region it counts
    // twice: a cap of 60 with a multiplier of 0.5 falls to 15.
    float factor = 1.0f;
    for (int end = 0; end < 2; ++end)
        if (const CCity* city = GetEndCityObject(end))
            if (CScenarioRegion* region = game.GetScenarioRegion(city->GetRegion()))
                factor *= region->GetEffectMultiplier();
    const double cap = (double)((float)(signal ? signal->iSpeedCap : 0) * factor);
    // Converting a float outside the integer's range is undefined, so the cap is clamped first,
    // and NaN or infinity counts as 0.
    const int32_t speedCap =
        std::isfinite(cap) ? (int32_t)std::clamp(cap, (double)INT32_MIN, (double)INT32_MAX) : 0;
    return saneSpeed((float)loco->GetAverageSpeed(m_aiTerrainMix, speedCap, cargoClass));
}

// Works in three stages: sums per cargo class, then the load on the whole line, then the figures
// per class. All results sit in locals until the end, so an exception leaves the outputs
// untouched. An output may be null if not wanted, and a negative signalType means the segment's
// own, so a caller can also price a setup that is not built.
void CTrackSegment::ComputeCargoValues(
    int signalType, int trackCount, TrackLocoSlot* locos, int32_t* oCongestion, int32_t* oLocosRated,
    int32_t* oEfficiency, int32_t* oAverageSpeed, int32_t* oAverageEfficiency, int32_t* oAverageTransit,
    int32_t* oAverageTransitAdj, int32_t* oAverageTransitTicks, int32_t* oWeeklyCapacity,
    int32_t* oAverageCapacityPerLoco, int32_t* oAverageDelay, int32_t* oAverageDelayTicks,
    int32_t* oPickupsPerWeek, int32_t* oPickupsPerTick, int32_t* oPickupsRemainder,
    int32_t* oPickupsAccumulator, int32_t* oCargoRemainder, int32_t* oCargoAccumulator, int32_t* oLocos)
{
    CGame& game = GetGame();
    const CEngineOptions& options = game.GetEngineOptions();
    // The stage reached, kept for the error log in the catch block.
    int where = 0;
    int64_t nLocos[2] = {}, nAverageSpeed[2] = {}, nAverageEfficiency[2] = {}, nCapacity[2] = {};
    int32_t congestion = 0, rated = 1, efficiency = 100;
    int32_t speed[2] = {}, averageEfficiency[2] = {}, transit[2] = {}, transitAdj[2] = {},
            transitTicks[2] = {};
    int32_t weekly[2] = {}, perLoco[2] = {}, delay[2] = {}, delayTicks[2] = {}, pickupsPerWeek[2] = {};
    int32_t pickupsPerTick[2] = {}, pickupsRemainder[2] = {}, cargoRemainder[2] = {}, locoCount[2] = {};
    const int signal = signalType < 0 ? GetSignalType() : signalType;
    try
    {
        where = 1;
        const SignalTypeRecord* record = options.GetSignalType(signal);
        for (int c = 0; c < kSegmentCargoClasses; ++c)
        {
            TrackLocoSlot* slot = locos ? &locos[c] : nullptr;
            if (!slot || slot->m_iType == -1 || slot->m_iCount <= 0) continue;
            // Passengers stay home during a Pullman strike.
            if (c == 0 && game.GetGameEffectList().GetPullmanStrikeCount() != 0) continue;
            const LocoType* type = game.GetLocoType(slot->m_iType);
            if (!type) continue;
            // The speed is written back into the caller's slot, which saves the work next time. A
            // speed that is already there is used as it stands, whatever signal is asked about.
            if (saneSpeed(slot->m_fAverageSpeed) == 0.0f)
                slot->m_fAverageSpeed = ComputeLocoSpeed(slot->m_iType, c, signal);
            const int64_t count = slot->m_iCount;
            nLocos[c] += count;
            // The speed is cut to whole units before it is multiplied: 3 locomotives at 40.9 add
            // 120.
            nAverageSpeed[c] += (int64_t)saneSpeed(slot->m_fAverageSpeed) * count;
            nAverageEfficiency[c] += (int64_t)type->m_iEfficiency[c] * count;
            nCapacity[c] += (int64_t)type->m_iCapacity[c] * count;
        }
        // Turns the weighted sums into averages. Capacity stays a sum, as the weekly figure needs
        // the whole fleet's.
        for (int c = 0; c < kSegmentCargoClasses; ++c)
            if (nLocos[c] > 0)
            {
                nAverageSpeed[c] /= nLocos[c];
                nAverageEfficiency[c] /= nLocos[c];
            }

        where = 2;
        const int64_t totalLocos = nLocos[0] + nLocos[1];
        if (totalLocos > 0)
        {
            // Both classes share the track, so their efficiencies are averaged by number: 3
            // locomotives at 90 and 1 at 50 give 80.
            const int64_t totalEfficiency =
                (nAverageEfficiency[1] * nLocos[1] + nAverageEfficiency[0] * nLocos[0]) / totalLocos;
            int64_t totalSpeed =
                ((nLocos[1] * nAverageSpeed[1] + nLocos[0] * nAverageSpeed[0]) / totalLocos) *
                (record ? record->iSpeedFactor : 0) / 60;
            // At least 1, because the capacity below divides by it; a missing signal record would
            // otherwise bring it to 0.
            totalSpeed = std::max<int64_t>(totalSpeed, 1);
            const int tracks = std::clamp(trackCount, 1, kExtraTrackCount);
            // The track table's figure times length, over ten times the speed: 200 * 100 / (40 *
            // 10) = 50 locomotives. The clamp above keeps the index inside the table.
            const int64_t capacity =
                (int64_t)options.nExtraTracks[tracks - 1] * m_iLength / (totalSpeed * 10);
            rated = clampToInt32(std::max<int64_t>(capacity, 1));
            const double load = (double)(totalLocos * totalEfficiency) * 0.01;
            // Up to the rated number the line runs at 100. Beyond it, each full multiple of
            // overload costs 50: a load of 75 on 50 rated gives 100 - 2500 / 100 = 75, with a
            // congestion of 150. The floor of 1, reached at three times the rating, keeps the
            // divisions of the next stage from dividing by zero.
            if (load <= rated)
                efficiency = 100;
            else
                efficiency = clampToInt32(
                    std::max<int64_t>(100 - (int64_t)((load - rated) * 100) / ((int64_t)rated * 2), 1));
            congestion = clampToInt32((int64_t)(load * 100 / rated));
        }

        where = 3;
        for (int c = 0; c < kSegmentCargoClasses; ++c)
        {
            // A class without locomotives has no trip time at all, so its times get
            // kSegmentNoTransit instead of 0, which would read as instant. Its amounts stay 0.
            if (nLocos[c] == 0)
            {
                transit[c] = transitAdj[c] = transitTicks[c] = delay[c] = delayTicks[c] = kSegmentNoTransit;
                continue;
            }
            // An efficiency of 0 from the locomotive table would divide by zero: it counts as full.
            int64_t averageEff = nAverageEfficiency[c];
            if (averageEff <= 0 || averageEff > 100) averageEff = 100;
            int64_t averageSpeed = nAverageSpeed[c];
            // A standing fleet would divide by zero below; it is reckoned at a speed of 5.
            if (averageSpeed <= 0) averageSpeed = 5;
            const int64_t length = m_iLength;
            // For 600 miles at speed 40 and line efficiency 75: 60000 / 3000 = 20. With
            // locomotives at efficiency 80 the adjusted trip is 6000000 / 240000 = 25. Both are at
            // least 1, since the figures below divide by the adjusted one.
            const int64_t trip = std::max<int64_t>(length * 100 / (averageSpeed * efficiency), 1);
            const int64_t adjusted =
                std::max<int64_t>(length * 10000 / (averageEff * averageSpeed * efficiency), 1);
            // With an adjusted trip of 25, a fleet capacity of 50 carries 50 * 120 / 25 = 240, and
            // 5 locomotives make 24 pickups.
            const int64_t week = nCapacity[c] * 120 / adjusted;
            const int64_t pickups = nLocos[c] * 120 / adjusted;
            speed[c] = clampToInt32(averageSpeed);
            averageEfficiency[c] = clampToInt32(averageEff);
            transit[c] = clampToInt32(trip);
            transitAdj[c] = clampToInt32(adjusted);
            transitTicks[c] = clampToInt32(std::max<int64_t>(trip / 4, 1));
            weekly[c] = clampToInt32(week);
            perLoco[c] = clampToInt32(nCapacity[c] / nLocos[c]);
            delay[c] = clampToInt32(trip / nLocos[c]);
            pickupsPerWeek[c] = clampToInt32(pickups);
            // The whole part and the rest are kept apart so that rounding loses nothing: 24
            // pickups give 0 per tick with 24 left over, 65 give 2 with 5 left over.
            pickupsPerTick[c] = clampToInt32(pickups / 30);
            pickupsRemainder[c] = clampToInt32(pickups % 30);
            cargoRemainder[c] = clampToInt32(week % nLocos[c]);
            locoCount[c] = clampToInt32(nLocos[c]);
        }
    }
    catch (...)
    {
        // Logs the inputs and which outputs were null, then passes the exception on. The slots are
        // read only if there are some, so the log itself cannot fail on a null.
        LogLine(LOG_ERROR, "Exception in CTrackSegment::ComputeCargoValues where=%d", where);
        LogLine(LOG_ERROR, "  signalType %d trackCount %d length %d slots %d:%d %d:%d", signal, trackCount,
                m_iLength, locos ? locos[0].m_iType : -1, locos ? locos[0].m_iCount : 0,
                locos ? locos[1].m_iType : -1, locos ? locos[1].m_iCount : 0);
        const struct
        {
            const char* name;
            const int32_t* out;
        } outputs[] = {
            {"oCongestion", oCongestion},
            {"oLocosRated", oLocosRated},
            {"oEfficiency", oEfficiency},
            {"oAverageSpeed", oAverageSpeed},
            {"oAverageEfficiency", oAverageEfficiency},
            {"oAverageTransit", oAverageTransit},
            {"oAverageTransitAdj", oAverageTransitAdj},
            {"oAverageTransitTicks", oAverageTransitTicks},
            {"oWeeklyCapacity", oWeeklyCapacity},
            {"oAverageCapacityPerLoco", oAverageCapacityPerLoco},
            {"oAverageDelay", oAverageDelay},
            {"oAverageDelayTicks", oAverageDelayTicks},
            {"oPickupsPerWeek", oPickupsPerWeek},
            {"oPickupsPerTick", oPickupsPerTick},
            {"oPickupsRemainder", oPickupsRemainder},
            {"oPickupsAccumulator", oPickupsAccumulator},
            {"oCargoRemainder", oCargoRemainder},
            {"oCargoAccumulator", oCargoAccumulator},
            {"oLocos", oLocos},
        };
        for (const auto& output : outputs)
            LogLine(LOG_ERROR, "  %s = %s", output.name, output.out ? "set" : "(NULL)");
        throw;
    }

    auto one = [](int32_t* out, int32_t value)
    {
        if (out) *out = value;
    };
    auto pair = [](int32_t* out, const int32_t* values)
    {
        if (!out) return;
        out[0] = values[0];
        out[1] = values[1];
    };
    // The accumulators start again from 0 with every calculation, because what they had gathered
    // belonged to the old rates.
    const int32_t zero[2] = {0, 0};
    one(oCongestion, congestion);
    one(oLocosRated, rated);
    one(oEfficiency, efficiency);
    pair(oAverageSpeed, speed);
    pair(oAverageEfficiency, averageEfficiency);
    pair(oAverageTransit, transit);
    pair(oAverageTransitAdj, transitAdj);
    pair(oAverageTransitTicks, transitTicks);
    pair(oWeeklyCapacity, weekly);
    pair(oAverageCapacityPerLoco, perLoco);
    pair(oAverageDelay, delay);
    pair(oAverageDelayTicks, delayTicks);
    pair(oPickupsPerWeek, pickupsPerWeek);
    pair(oPickupsPerTick, pickupsPerTick);
    pair(oPickupsRemainder, pickupsRemainder);
    pair(oPickupsAccumulator, zero);
    pair(oCargoRemainder, cargoRemainder);
    pair(oCargoAccumulator, zero);
    pair(oLocos, locoCount);
}

// Recomputes the segment's own figures with its own signal and tracks; the null arguments are
// figures it does not keep. Passing m_slots itself lets missing speeds be stored there. Call it
// after changes to the slots, length or terrain mix.
void CTrackSegment::UpdateCargoValues()
{
    ComputeCargoValues(-1, GetTrackCount(), m_slots, &m_iCongestion, &m_iLocosRated, &m_iEfficiency, nullptr,
                       nullptr, m_aiAverageTransit, nullptr, m_aiAverageTransitTicks, m_aiWeeklyCapacity,
                       m_aiAverageCapacityPerLoco, m_aiAverageDelay, nullptr, m_aiPickupsPerWeek,
                       m_aiPickupsPerTick, m_aiPickupsRemainder, m_aiPickupsAccumulator, m_aiCargoRemainder,
                       m_aiCargoAccumulator, m_aiLocos);
}

// ---------------------------------------------------------------------------------------------
// Names

std::string CTrackSegment::GetName(bool abbreviated, bool splitLines) const
{
    // An end without a city gives empty text, so a name can still be made for a segment that is
    // not connected.
    auto cityText = [&](int end) -> std::string
    {
        const CCity* city = GetEndCityObject(end);
        if (!city) return std::string();
        return abbreviated ? city->GetAbbreviation() : city->GetName();
    };
    return FillPlaceholders(
        theStringTable.GetString(SID_SegName),
        {{"CITYFROM", cityText(0)}, {"CITYTO", cityText(1)}, {"SPLITCHAR", splitLines ? "\n" : " "}});
}

std::string CTrackSegment::GetShortlineName() const
{
    auto cityName = [&](int end) -> std::string
    {
        const CCity* city = GetEndCityObject(end);
        return city ? city->GetName() : std::string();
    };
    return FillPlaceholders(theStringTable.GetString(SID_SegShortlineName),
                            {{"CITYFROM", cityName(0)}, {"CITYTO", cityName(1)}});
}

// ---------------------------------------------------------------------------------------------
// Saved record

int CTrackSegment::ReadWriteGameData(CVersionedArchive& archive)
{
    // Nothing thrown below gets out of here: a missing owner, failed memory or a failure while
    // rebuilding all end as SEGMENT_EXCEPTION. The derived fields are rebuilt only when loading,
    // and only once the record and the ledger are both in.
    try
    {
        int result = archive.isStoring() ? writeRecord(archive) : readRecord(archive);
        if (result != 0) return result;
        // The cargo ledger only follows a record whose every other part went through.
        result = m_cargoLedger.ReadWriteGameData(archive);
        if (result != 0) return result;
        if (archive.isLoading()) rebuildAfterLoad();
        return 0;
    }
    catch (...)
    {
        LogLine(LOG_ERROR, "OOPS:  CTrackSegment::ReadWriteGameData threw an exception of some kind\n");
        return SEGMENT_EXCEPTION;
    }
}

// The order of the fields is the file format: readRecord must take them in the same order, and a
// new field needs a version test there.
int CTrackSegment::writeRecord(CVersionedArchive& archive)
{
    int result = m_trafficLedger.ReadWriteGameData(archive);
    if (result != 0) return result;
    // Counted along the chain and not taken from m_iAtomCount, so the number written is the number
    // of atoms that follow.
    int32_t atoms = 0;
    for (const CTrackAtom* atom = m_pFirstAtom; atom; atom = atom->m_pNext)
        ++atoms;
    archive << m_iId << m_iOwner;
    archive.writeString(m_strNote);
    archive << m_iMark << m_tSurvey << m_tCompletion << m_iState << atoms << m_iFirstX << m_iFirstY
            << m_iTrackValueBase << m_iAwardMark << m_bHalted << m_iRateLevel;
    // Either no table or the full one is written, so the reader knows from the count alone how
    // many records to expect.
    archive << (int32_t)(m_pOffers ? kPlayerSlotCount : 0);
    for (int i = 0; m_pOffers && i < kPlayerSlotCount; ++i)
    {
        uint8_t bytes[kSegmentOfferRecordSize];
        m_pOffers[(size_t)i].Write(bytes);
        archive.write(bytes, sizeof bytes);
    }
    archive << m_iPendingOffer;
    for (const CTrackAtom* atom = m_pFirstAtom; atom; atom = atom->m_pNext)
        atom->WriteToArchive(archive);
    // The size goes ahead of the slots so that the reader can tell a block of another layout
    // before taking it apart.
    archive << kSegmentSlotBlockSize;
    for (const TrackLocoSlot& slot : m_slots)
        archive << slot.m_iType << slot.m_iCount << slot.m_fAverageSpeed;
    archive << m_bManager;
    result = readWriteCargoQueues(archive);
    if (result != 0) return result;
    // Failed writes are looked for once, at the end; the steps before it report only their own
    // errors.
    return archive.failed() ? SEGMENT_BAD_RECORD : 0;
}

int CTrackSegment::readRecord(CVersionedArchive& archive)
{
    int result = m_trafficLedger.ReadWriteGameData(archive);
    if (result != 0) return result;

    // The state is read into a local and stored after its track and signal fields have passed, so
    // a refused word never reaches m_iState.
    uint32_t state = 0;
    int32_t atoms = 0;
    archive >> m_iId >> m_iOwner;
    if (!archive.readString(m_strNote, kMaxNoteLength)) return refuse("the note runs past the record", m_iId);
    archive >> m_iMark >> m_tSurvey >> m_tCompletion >> state >> atoms >> m_iFirstX >> m_iFirstY >>
        m_iTrackValueBase >> m_iAwardMark >> m_bHalted >> m_iRateLevel;
    if (archive.failed()) return refuse("the record ends in its header", m_iId);
    // Read as a signed byte, so a field above 127 turns negative and is refused. The 1 undoes what
    // SetTrackCount took off.
    const int tracks = (int8_t)((state & kSegmentTracksMask) >> kSegmentTracksShift) + 1;
    const int signal = (int8_t)((state & kSegmentSignalMask) >> kSegmentSignalShift);
    if (tracks < 1 || tracks > kSegmentMaxTracks) return refuse("no segment has that many tracks", m_iId);
    // With an empty signal table type 0 is still accepted, as the limit is at least 1.
    if (signal < 0 || signal >= std::max(1, GetGame().GetSignalTypeCount()))
        return refuse("the signal type is not in the table", m_iId);
    m_iState = state;

    if ((result = readOffers(archive)) != 0) return result;
    // Older archives have no pending offer; without this the segment would keep whatever it held
    // before loading.
    m_iPendingOffer = 0;
    if (archive.GetVersion() >= kOfferListVersion) archive >> m_iPendingOffer;
    if ((result = readAtoms(archive, atoms)) != 0) return result;

    uint32_t slotBlock = 0;
    archive >> slotBlock;
    if (archive.failed()) return refuse("the record ends before its locomotives", m_iId);
    if (slotBlock != kSegmentSlotBlockSize)
    {
        LogLine(LOG_ERROR, "CTrackSegment::ReadWriteGameData segment %d: locomotive block of %u bytes", m_iId,
                slotBlock);
        return SEGMENT_BAD_SLOTS;
    }
    for (int c = 0; c < kSegmentCargoClasses; ++c)
    {
        TrackLocoSlot& slot = m_slots[c];
        archive >> slot.m_iType >> slot.m_iCount >> slot.m_fAverageSpeed;
        if (archive.failed()) return refuse("the record ends in its locomotives", m_iId);
        // An empty slot may still name a type, but one with locomotives must name a type the game
        // knows, as speeds and capacities are looked up by it.
        if (slot.m_iCount < 0 || slot.m_iType < -1 ||
            (slot.m_iCount > 0 && !GetGame().GetLocoType(slot.m_iType)))
            return refuse("a locomotive slot holds what no slot can", m_iId);
        slot.m_fAverageSpeed = saneSpeed(slot.m_fAverageSpeed);
        m_abHasTrains[c] = slot.m_iCount != 0 ? 1 : 0;
    }
    archive >> m_bManager;
    if (archive.failed()) return refuse("the record ends before its manager", m_iId);

    // Thrown, not returned, so it reaches the caller as SEGMENT_EXCEPTION and not as a bad record.
    // Without this check the rebuild would stop at the missing owner and still report success.
    if (!GetOwnerPlayer())
    {
        LogLine(LOG_ERROR, "CTrackSegment::ReadWriteGameData failed to find player %d", m_iOwner);
        throw std::runtime_error("segment owner missing");
    }
    return readWriteCargoQueues(archive);
}

int CTrackSegment::readOffers(CVersionedArchive& archive)
{
    int32_t count = 0;
    archive >> count;
    const uint32_t version = archive.GetVersion();
    const int size = version < kOfferListVersion     ? kOldestOfferSize
                     : version < kOfferRecordVersion ? kOldOfferSize
                                                     : kSegmentOfferRecordSize;
    const int64_t left = archive.bytesLeft();
    // The claimed count is checked against the bytes left before anything is allocated: 2 offers
    // of 24 bytes need 48. A negative number of bytes left means the length is unknown, and then
    // only the table size limits the count.
    if (archive.failed() || count < 0 || count > kPlayerSlotCount ||
        (left >= 0 && (int64_t)count * size > left))
        return refuse("the offer count cannot be right", m_iId);
    // The old table goes first, so a record without offers leaves none behind.
    m_pOffers.reset();
    if (count == 0) return 0;
    ensureOfferRecords();
    for (int i = 0; i < count; ++i)
    {
        uint8_t bytes[kSegmentOfferRecordSize] = {};
        if (archive.read(bytes, (size_t)size) != (size_t)size)
            return refuse("the record ends in its offers", m_iId);
        TrackOfferRecord& record = m_pOffers[(size_t)i];
        record = TrackOfferRecord();
        if (size == kOldestOfferSize)
        {
            // The oldest form has the amount, a 32-bit total and two flags. It holds neither time
            // nor odds, so a fixed time is used and the total stands in for the odds.
            record.m_iAmount = (int32_t)getLE(bytes, 4);
            record.m_iTotal = (int64_t)getLE(bytes + 4, 4); // high word 0
            record.m_bThreatened = bytes[8];
            record.m_bBribing = bytes[9];
            record.m_tTime = kOldestOfferTime;
            record.m_iOdds = (int32_t)record.m_iTotal;
        }
        else if (size == kOldOfferSize)
        {
            // Here bytes 12 to 15 are passed over and the list id keeps its default. There are no
            // odds either; the amount takes their place.
            record.m_iTotal = (int64_t)getLE(bytes, 8);
            record.m_tTime = (uint32_t)getLE(bytes + 8, 4);
            record.m_iAmount = (int32_t)getLE(bytes + 16, 4);
            record.m_bThreatened = bytes[20];
            record.m_bBribing = bytes[21];
            record.m_iOdds = record.m_iAmount;
        }
        else
            record.Read(bytes);
    }
    return 0;
}

// Only the first tile's position is in the header: each further atom stands where the one before
// it leads, so the chain must be read in order, and one bad direction spoils the rest.
int CTrackSegment::readAtoms(CVersionedArchive& archive, int32_t count)
{
    const CTileGrid& grid = GetGame().GetTileGrid();
    const int64_t recordBytes =
        archive.GetVersion() >= kAtomTunnelVersion ? kAtomRecordBytesWithTunnel : kAtomRecordBytes;
    const int64_t left = archive.bytesLeft();
    // 100 atoms need 2100 bytes, or 2900 with tunnel work; a count that asks for more than is left
    // is refused before any atom is made. A record without atoms is refused too, since the second
    // end is taken from the last one.
    if (count < 1 || (left >= 0 && (int64_t)count * recordBytes > left) ||
        (left < 0 && count > kMaxAtomsUnsized))
        return refuse("the atom count cannot be right", m_iId);
    if (!grid.IsInBounds(m_iFirstX, m_iFirstY)) return refuse("its first end is off the map", m_iId);

    // The present atoms must leave their tiles while they still exist, or the tiles would point to
    // freed memory.
    RemoveAtomsFromTiles();
    deleteAtoms();
    // Built apart and handed over whole, so a refused chain leaves nothing behind.
    CTrackAtom* head = nullptr;
    // Points at the link to fill next, first the head and then each atom's m_pNext, so the first
    // atom needs no case of its own.
    CTrackAtom** tail = &head;
    auto drop = [&head]()
    {
        while (head)
        {
            CTrackAtom* next = head->m_pNext;
            delete head;
            head = next;
        }
    };
    int32_t x = m_iFirstX, y = m_iFirstY;
    uint8_t in = kNoDirection;
    const CTrackAtom* last = nullptr;
    for (int32_t i = 0; i < count; ++i)
    {
        // Checked on every round because the step from the atom before may lead over the edge of
        // the map.
        if (!grid.IsInBounds(x, y))
        {
            LogLine(LOG_ERROR,
                    "CTrackSegment::ReadWriteGameData segment %d: atom %d of %d at (%d,%d) is off the map",
                    m_iId, i + 1, count, x, y);
            drop();
            return SEGMENT_BAD_RECORD;
        }
        auto* atom = new CTrackAtom;
        *tail = atom;
        // The atom is in the chain before it is read, so that drop frees it along with the others
        // when reading fails.
        tail = &atom->m_pNext;
        uint8_t out = kNoDirection;
        if (!atom->ReadFromArchive(archive, m_iId, x, y, in, out))
        {
            drop();
            return refuse("the record ends in its atoms", m_iId);
        }
        if (!IsValidDirection(out))
        {
            LogLine(LOG_ERROR, "CTrackSegment::ReadWriteGameData segment %d: atom %d of %d leaves by %d",
                    m_iId, i + 1, count, out);
            drop();
            return SEGMENT_BAD_RECORD;
        }
        last = atom;
        in = (uint8_t)OppositeDirection(out);
        // The last atom's way out must be valid as well but is not followed, as no tile of this
        // segment lies beyond it.
        if (i + 1 < count) GetNeighbourCell(x, y, x, y, out);
    }
    m_iSecondX = last->m_iX;
    m_iSecondY = last->m_iY;
    // Hands over ownership of the chain. The atoms are not on their tiles' lists yet;
    // AddToCityLists puts them there.
    SetAtoms(head, count);
    return 0;
}

// The eight queues: for each end, for each class, the inbound queue then the outbound one. Archives
// before 0.0.5.43 hold none.
int CTrackSegment::readWriteCargoQueues(CVersionedArchive& archive)
{
    if (archive.isLoading() && archive.GetVersion() < kCargoQueueVersion) return 0;
    for (int end = 0; end < 2; ++end)
        for (int c = 0; c < kSegmentCargoClasses; ++c)
            for (CCargoQueue* queue : {&GetInboundQueue(end, c), &GetOutboundQueue(end, c)})
            {
                // Emptied first, so that loaded cargo replaces what the queue held and is not
                // added to it.
                if (archive.isLoading()) queue->DeleteAll();
                const int result = queue->ReadWriteGameData(archive);
                if (result != 0)
                {
                    LogLine(LOG_ERROR,
                            "CTrackSegment::ReadWriteGameData segment %d: cargo queue %d of end %d: %d",
                            m_iId, c, end, result);
                    // A queue's result of 1 is turned into this record's own code; any other error
                    // is passed on unchanged.
                    return result == 1 ? SEGMENT_BAD_RECORD : result;
                }
            }
    return 0;
}

// Restores what the record leaves out. The order matters: length and terrain mix come before the
// cargo values that are computed from them, and the owner is told last.
void CTrackSegment::rebuildAfterLoad()
{
    CGame& game = GetGame();
    CTileGrid& grid = game.GetTileGrid();
    // FindBuildFront looks for these again, as it fills in whatever is null.
    m_pBuildFront = m_pBuildBack = nullptr;
    // The end cities are not in the record: they stand on the end tiles, as when the segment was
    // made.
    for (int end = 0; end < 2; ++end)
    {
        const CTile* tile =
            end == 0 ? grid.GetTileAt(m_iFirstX, m_iFirstY) : grid.GetTileAt(m_iSecondX, m_iSecondY);
        m_apEndCity[end] = tile ? tile->GetCity() : nullptr;
        m_aiEndCity[end] = (int16_t)(tile ? tile->GetCityId() : -1);
    }
    // Nor are the rates: they follow the saved level, as setting it made them.
    const CEngineOptions& options = game.GetEngineOptions();
    // Level 0 keeps the base rates, level 1 gives 3/2 of the work at twice the wage, level 2 twice
    // the work at three times the wage. With bases 100 and 50, level 1 makes 150 and 100. Any
    // other level stays at the base rates.
    m_params = CConstructionParams(options.nBaseWorkRate, options.nBaseWageRate);
    if (m_iRateLevel >= 0 && m_iRateLevel <= 2)
        m_params = CConstructionParams((int32_t)((int64_t)options.nBaseWorkRate * (m_iRateLevel + 2) / 2),
                                       clampToInt32((int64_t)options.nBaseWageRate * (m_iRateLevel + 1)));
    // Called with the saved flag for its side effect: it works out the monthly cost, which is not
    // in the record.
    SetManager(m_bManager != 0);
    ComputeLength();
    ComputeTerrainMix();
    UpdateCargoValues();

    CPlayer* owner = GetOwnerPlayer();
    if (!owner) return;
    // An owner who is out of the game has nothing taken from the pool, but a live segment is still
    // added to his list below.
    if (!owner->IsOutOfGame())
    {
        // Remembers the last class whose locomotives left the pool. If the second class throws, it
        // is 0 and the first class is given back; if the first one throws, it is still -1 and
        // nothing is returned.
        int deducted = -1;
        try
        {
            for (int c = 0; c < kSegmentCargoClasses; ++c)
                if (m_slots[c].m_iCount > 0)
                {
                    owner->AdjustPool(m_iId, m_slots[c].m_iType, m_slots[c].m_iCount);
                    deducted = c;
                }
        }
        catch (...)
        {
            // The first slot's locomotives go back, so a refused record leaves the pool as it was.
            if (deducted == 0) owner->AdjustPool(m_iId, m_slots[0].m_iType, -m_slots[0].m_iCount);
            throw;
        }
    }
    // Comes after the pool changes that may throw, so a load that fails there does not leave the
    // owner listing a segment that was refused.
    if (IsLive()) owner->AddSegment(this);
}
