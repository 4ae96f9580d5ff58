// The track segment array: creating segments from routes, registering and deleting them, lookups
// and the periodic passes.
#include "world/TrackSegmentArray.h"

#include "app/shell/VaspApp.h"
#include "companies/Player.h"
#include "engine/EngineOptions.h"
#include "engine/Game.h"
#include "engine/PlaybackRecorder.h"
#include "engine/TickerList.h"
#include "engine/TimedEffect.h"
#include "engine/UpdateBroadcaster.h"
#include "lib/Logger.h"
#include "lib/StringTable.h"
#include "world/City.h"
#include "world/Directions.h"
#include "world/RouteTable.h"
#include "world/TileGrid.h"
#include "world/TrackCostTotals.h"
#include "world/TrackSegment.h"

#include <new>

namespace
{

// The mask keeps the low byte, so a cell of 0x0103 gives direction 3. Nothing is range-checked
// here; makeAtoms puts the result through IsValidDirection before it relies on it.
int cellDirection(uint16_t cell)
{
    return cell & 0xFF;
}

// The cast keeps eight bits of what is left after the shift. The result goes into an atom's
// m_bTunnel, so makeAtoms refuses a route with a value above 1.
uint8_t cellTunnel(uint16_t cell)
{
    return (uint8_t)(cell >> kPathCellTunnelShift);
}

// Frees a chain that no segment has taken over yet. The link is read before the delete because the
// atom's memory is gone afterwards; a null chain is accepted and does nothing.
void deleteChain(CTrackAtom* atom)
{
    while (atom)
    {
        CTrackAtom* next = atom->m_pNext;
        delete atom;
        atom = next;
    }
}

} // namespace

CTrackSegmentArray::CTrackSegmentArray() : ArrayList(false, true, 16, 16) {}

CTrackSegmentArray::~CTrackSegmentArray()
{
    // DeleteAll calls into the owners and end cities of the segments still held, so the pointers
    // it gets for them must still be good when the array is destroyed.
    DeleteAll();
}

// The lock covers the bounds check and the read, not the caller's later use of the pointer.
// Segments marked deleted are returned too, since they keep their slots.
CTrackSegment* CTrackSegmentArray::GetAt(int index) const
{
    platform::CriticalSectionLock hold(m_lock);
    if (index < 0 || index >= m_usedSize) return nullptr;
    return static_cast<CTrackSegment*>(m_array[index]);
}

// An id is the slot index, as set by AddSegment. With deletedOnly the filter is turned round: live
// segments are then hidden and those marked deleted are returned.
CTrackSegment* CTrackSegmentArray::GetSegment(int32_t id, bool deletedOnly) const
{
    CTrackSegment* segment = GetAt(id);
    if (!segment) return nullptr;
    if (deletedOnly) return segment->IsDeleted() ? segment : nullptr;
    return segment->IsLive() ? segment : nullptr;
}

// Turns a start cell and a list of steps into a linked chain with one atom per cell visited, so 3
// steps give 4 atoms. The caller owns the chain. On failure the result is null, outCount is 0 and
// nothing stays allocated.
CTrackAtom* CTrackSegmentArray::makeAtoms(int32_t x1, int32_t y1, int steps, const uint16_t* cells,
                                          int32_t& outCount)
{
    const CTileGrid& grid = GetGame().GetTileGrid();
    outCount = 0;
    if (steps < 1 || !cells || !grid.IsInBounds(x1, y1))
    {
        LogLine(LOG_ERROR, "CTrackSegmentArray::CreateSegment refused a route of %d steps from (%d,%d)",
                steps, x1, y1);
        return nullptr;
    }
    // The whole walk is checked before anything is made.
    int x = x1, y = y1;
    for (int i = 0; i < steps; ++i)
    {
        const int d = cellDirection(cells[i]);
        if (!IsValidDirection(d) || cellTunnel(cells[i]) > 1)
        {
            LogLine(LOG_ERROR, "CTrackSegmentArray::CreateSegment refused step %d of %d: cell 0x%04x", i + 1,
                    steps, cells[i]);
            return nullptr;
        }
        GetNeighbourCell(x, y, x, y, d);
        // Tested after each step, not just at the end, so a route that leaves the map and comes
        // back is refused as well.
        if (!grid.IsInBounds(x, y))
        {
            LogLine(LOG_ERROR,
                    "CTrackSegmentArray::CreateSegment refused step %d of %d: (%d,%d) is off the map", i + 1,
                    steps, x, y);
            return nullptr;
        }
    }

    CTrackAtom* head = nullptr;
    // Points at the link to fill next: first head itself, then the m_pNext of the newest atom.
    // This spares a special case for the first atom. Nothing here terminates the chain, so a new
    // atom must start with a null m_pNext.
    CTrackAtom** tail = &head;
    x = x1;
    y = y1;
    for (int i = 0; i <= steps; ++i)
    {
        auto* atom = new (std::nothrow) CTrackAtom;
        if (!atom)
        {
            LogLine(LOG_ERROR, "CTrackSegmentArray::CreateSegment ran out of memory at atom %d of %d", i + 1,
                    steps + 1);
            deleteChain(head);
            return nullptr;
        }
        // Step i - 1 leads into atom i, so the first atom stays on the start cell.
        if (i > 0) GetNeighbourCell(x, y, x, y, cellDirection(cells[i - 1]));
        atom->m_iX = x;
        atom->m_iY = y;
        if (i == 0)
            atom->m_cInDirection = atom->m_cOutDirection = (uint8_t)cellDirection(cells[0]);
        else
        {
            // The incoming side faces back to the previous atom. For steps A then B, atom 0 has A
            // on both sides, atom 1 comes in by the opposite of A and leaves by B, and atom 2 has
            // the opposite of B on both sides. The tunnel flag belongs to the step that led into
            // the atom.
            atom->m_cInDirection = (uint8_t)OppositeDirection(cellDirection(cells[i - 1]));
            atom->m_bTunnel = cellTunnel(cells[i - 1]);
            // The last atom is the end piece: it leaves the way it came in.
            atom->m_cOutDirection = i < steps ? (uint8_t)cellDirection(cells[i]) : atom->m_cInDirection;
        }
        // Runs once the position, directions and tunnel flag are filled in. The segment id is not
        // known yet; AddSegment stamps it later.
        atom->ComputeWork();
        *tail = atom;
        tail = &atom->m_pNext;
    }
    outCount = steps + 1;
    return head;
}

// Builds the atoms, fills in a segment, registers it, then either completes it at once or sets it
// up for construction. Returns null if the route is refused or memory runs out, before any list
// has been touched. The given end point x2, y2 is only compared with the real one for a warning.
CTrackSegment* CTrackSegmentArray::CreateSegment(int owner, int32_t x1, int32_t y1, int32_t x2, int32_t y2,
                                                 const TrackCostTotals& totals, int steps,
                                                 const uint16_t* cells, const char* note, uint32_t flags,
                                                 int32_t completionTime)
{
    CGame& game = GetGame();
    int32_t count = 0;
    CTrackAtom* atoms = makeAtoms(x1, y1, steps, cells, count);
    if (!atoms) return nullptr;
    auto* segment = new (std::nothrow) CTrackSegment;
    if (!segment)
    {
        // The atoms still belong to this function until SetAtoms hands them over, so they are
        // freed here.
        deleteChain(atoms);
        return nullptr;
    }
    const int32_t now = (int32_t)game.m_iGameTime.load();
    segment->m_iOwner = (int16_t)owner;
    segment->m_tSurvey = now;
    // Stays at -1 for a segment still to be built; the prebuilt branch below replaces it.
    segment->m_tCompletion = -1;
    segment->m_iFirstX = x1;
    segment->m_iFirstY = y1;
    segment->m_iRunningCostBase = totals.runningCost;
    // Signals are left out of the base value: a total of 5000 with 300 for signals stores 4700.
    // Subtracting as unsigned makes an extreme difference wrap instead of being a signed overflow.
    segment->m_iTrackValueBase = (int32_t)((uint32_t)totals.totalToPay - (uint32_t)totals.signals);
    segment->m_iRightOfWayPaid = totals.rightOfWay;
    segment->m_strNote = note ? note : "";
    segment->SetAtoms(atoms, count);

    CTileGrid& grid = game.GetTileGrid();
    const CTrackAtom* last = segment->GetAtom(count - 1);
    // The second end is taken from the last atom, so it agrees with the track laid even when the
    // caller's end point does not.
    segment->m_iSecondX = last->m_iX;
    segment->m_iSecondY = last->m_iY;
    if (last->m_iX != x2 || last->m_iY != y2)
        LogLine(LOG_WARNING, "CTrackSegmentArray::CreateSegment route ends at (%d,%d), not (%d,%d)",
                last->m_iX, last->m_iY, x2, y2);
    // Both cells passed the bounds check in makeAtoms, which is why the tiles are used without a
    // null test.
    const CTile* firstTile = grid.GetTileAt(x1, y1);
    const CTile* lastTile = grid.GetTileAt(last->m_iX, last->m_iY);
    segment->m_aiEndCity[0] = (int16_t)firstTile->GetCityId();
    segment->m_aiEndCity[1] = (int16_t)lastTile->GetCityId();
    if (firstTile->GetCity())
    {
        segment->m_apEndCity[0] = firstTile->GetCity();
        segment->m_apEndCity[1] = lastTile->GetCity();
    }

    segment->AddToCityLists();
    segment->ComputeLength();
    segment->ComputeTerrainMix();
    // From here the segment has its id, which the ticker messages below need. The atoms must
    // already be attached, because AddSegment stamps the id on them too.
    AddSegment(segment);
    segment->UpdateCrossings(true, false);
    CPlayer* player = segment->GetOwnerPlayer();
    if (player) player->AddSegment(segment);

    if (flags & kSegmentPrebuilt)
    {
        segment->MarkAllBuilt();
        // A completionTime of 0 means now, so a caller cannot ask for time 0 itself.
        segment->m_tCompletion = completionTime != 0 ? completionTime : now;
    }
    else
    {
        segment->FindBuildFront();
        for (int end = 0; end < 2; ++end)
        {
            const CCity* city = segment->GetEndCityObject(end);
            if (city && city->IsConnectedForPlayer(owner)) segment->ClearEndFlag(segment->GetEndCity(end));
        }
        // The owner's count of segments under construction is the number of its segments not yet
        // complete: nothing to raise here.
        CCity* first = segment->GetEndCityObject(0);
        CCity* second = segment->GetEndCityObject(1);
        if (player && player->IsShortline())
        {
            const std::string text = FillPlaceholders(theStringTable.GetString(SID_TickerNewShortline),
                                                      {{"TRACK", segment->GetShortlineName()}});
            // If no message can be created the news is skipped, but the bounties below are still
            // paid.
            if (CTickerMessage* message = CTickerMessage::CreateMessage(0, text.c_str(), segment->GetId()))
            {
                message->SetFlag(true);
                GetTickerList().AddMessage(message, TickerCategory::EconomyMajor);
            }
            if (first) first->PayBounty(-1);
            if (second) second->PayBounty(-1);
        }
        else if (player && second && (second->IsTileUsed(2) || second->IsTileUsed(3)) &&
                 !second->IsHQOf(owner) && second->GetSegmentCount(owner) == 1 &&
                 !player->GetRailroadName().empty())
        {
            const std::string text = FillPlaceholders(theStringTable.GetString(SID_TickerBuildFourTile),
                                                      {{"PLAYER", player->GetName()},
                                                       {"RRNAME", player->GetRailroadName()},
                                                       {"CITY", second->GetName()}});
            if (CTickerMessage* message = CTickerMessage::CreateMessage(0, text.c_str(), segment->GetId()))
                GetTickerList().AddMessage(message, TickerCategory::Competitor);
        }
    }

    if (flags & kSegmentStartingTrains) segment->AssignStartingTrains();
    segment->SetManager(player && player->GetDefaultManager());
    // Recorded last, so the recorder receives the segment with its id, build state, trains and
    // manager already set.
    GetPlaybackRecorder().RecordNewTrack(segment);
    return segment;
}

CTrackSegment* CTrackSegmentArray::AddSegment(CTrackSegment* segment)
{
    if (!segment) return nullptr;
    // Held across reading the size and adding, so that two threads cannot take the same id. With 5
    // slots in use the new segment gets id 5 and sits at index 5.
    platform::CriticalSectionLock hold(m_lock);
    // Ids are never reused: a new segment always takes a new slot.
    const int32_t id = m_usedSize;
    add(segment);
    segment->m_iId = id;
    for (CTrackAtom* atom = segment->GetFirstAtom(); atom; atom = atom->m_pNext)
        atom->m_iSegmentId = id;
    segment->SetStateBits(SEGMENT_UNREGISTERED, false);
    return segment;
}

// Withdraws a segment from the game but does not free it: the object stays in its slot, marked
// deleted, until DeleteAll. An id without a live segment is ignored.
void CTrackSegmentArray::DeleteSegment(int32_t id)
{
    CTrackSegment* segment = GetSegment(id);
    if (!segment) return;
    CGame& game = GetGame();
    GetPlaybackRecorder().RecordTrackRemoved(id);
    segment->EndEffects();
    for (int c = 0; c < kSegmentCargoClasses; ++c)
        segment->ReturnLocosToPool(c);

    CCity* cities[2] = {segment->GetEndCityObject(0), segment->GetEndCityObject(1)};
    for (CCity* city : cities)
        if (city) city->RemoveSegment(segment);
    segment->RemoveAtomsFromTiles();

    CPlayer* owner = segment->GetOwnerPlayer();
    if (segment->IsUnderConstruction() && owner)
    {
        // The build front is refreshed before the remaining cost is read. Booking that cost as a
        // negative expense releases it: with 2000 still to spend, the owner's commitment changes
        // by -2000.
        segment->FindBuildFront();
        owner->AddCommittedExpense(-segment->GetCostToComplete());
    }
    // Comes after both cities have dropped the segment, so their presence check is made without it
    // in their lists. Routes from a city are cleared just for an owner with no presence left
    // there.
    for (int end = 0; end < 2; ++end)
        if (cities[end] && !cities[end]->HasPlayerPresence(segment->GetOwner(), false, -1))
            game.GetRouteTable().ClearFromCity(segment->GetEndCity(end), segment->GetOwner());

    segment->SetStateBits(SEGMENT_DELETED, true);
    segment->DeleteEffects();
    GetApp().GetUpdateBroadcaster().UpdateTrackRemoved((uint32_t)id, (uint16_t)segment->GetEndCity(0),
                                                       (uint16_t)segment->GetEndCity(1), segment->GetOwner());
    segment->UpdateCrossings(true, true);
}

// Walks the raw array, so segments already marked deleted are freed along with the live ones. The
// lock is held until the array is emptied, which keeps GetAt from handing out a freed pointer.
void CTrackSegmentArray::DeleteAll()
{
    platform::CriticalSectionLock hold(m_lock);
    // The segments go with their atoms and whatever cargo their queues still hold.
    for (int i = 0; i < m_usedSize; ++i)
    {
        auto* segment = static_cast<CTrackSegment*>(m_array[i]);
        // A company or city that outlives its track must not keep it in its list.
        if (CPlayer* owner = segment->GetOwnerPlayer()) owner->RemoveSegment(segment, false);
        for (int end = 0; end < 2; ++end)
            if (CCity* city = segment->GetEndCityObject(end)) city->RemoveSegment(segment);
        // Must follow the list removals above, which still read the segment.
        delete segment;
    }
    removeAll();
}

// An id of -1 means all live segments owned by the player, and the result is the sum of their
// replacements. A specific id is passed on without an ownership test here. An exception ends the
// run and returns 0, whatever had been counted before it.
int CTrackSegmentArray::UpgradeSegment(int player, int32_t id, int oldType, int newType, int cargoClass)
{
    // Declared outside the try so the handler can name the segment being worked on; in a run over
    // all segments the logged id is just -1.
    CTrackSegment* current = nullptr;
    try
    {
        if (id != -1)
        {
            current = GetSegment(id);
            return current ? current->UpgradeTrainsOnSegment(player, oldType, newType, cargoClass) : 0;
        }
        int replaced = 0;
        for (int i = 0; i < GetCount(); ++i)
        {
            current = GetSegment(i);
            if (current && current->GetOwner() == player)
                replaced += current->UpgradeTrainsOnSegment(player, oldType, newType, cargoClass);
        }
        return replaced;
    }
    catch (...)
    {
        const std::string name = current ? current->GetName(false, false) : std::string("NULL");
        LogLine(LOG_ERROR, "Caught exception upgrading segment: %s (%d)", name.c_str(), id);
        return 0;
    }
}

// Searches the slots as a ring and returns the next live segment of the owner. The starting slot
// is not tried, so an owner whose sole segment is fromId gets null.
CTrackSegment* CTrackSegmentArray::FindNextOwnedSegment(int owner, int32_t fromId, bool backwards) const
{
    const int n = GetCount();
    if (n == 0) return nullptr;
    const int step = backwards ? -1 : 1;
    // From a slot that is not in the array the search starts at the end it walks from.
    int index = fromId >= 0 && fromId < n ? (fromId + step + n) % n : (backwards ? n - 1 : 0);
    for (int tried = 0; tried < n && index != fromId; ++tried)
    {
        CTrackSegment* segment = GetSegment(index);
        if (segment && segment->GetOwner() == owner) return segment;
        index = (index + step + n) % n;
    }
    return nullptr;
}

void CTrackSegmentArray::PurgeExpiredCargo()
{
    for (int i = 0; i < GetCount(); ++i)
    {
        CTrackSegment* segment = GetSegment(i);
        if (segment && segment->IsComplete()) segment->PurgeExpiredCargo();
    }
}

// Unlike the passes that use GetSegment, this one also reaches segments marked deleted, as they
// still occupy slots.
void CTrackSegmentArray::ForgetCargo()
{
    platform::CriticalSectionLock hold(m_lock);
    for (int i = 0; i < m_usedSize; ++i)
        static_cast<CTrackSegment*>(m_array[i])->ForgetCargo();
}

// The units are not shared out: with 10 units and three segments under construction, each of the
// three is given 10.
void CTrackSegmentArray::AdvanceConstruction(int32_t units)
{
    for (int i = 0; i < GetCount(); ++i)
    {
        CTrackSegment* segment = GetSegment(i);
        if (segment && segment->IsUnderConstruction()) segment->BuildTrack(units);
    }
}

// Adds up the moved units over the cargo categories and writes the sum to the segment's traffic
// ledger as one entry. Segments that are deleted or unfinished get none.
void CTrackSegmentArray::RecordMonthlyStatistics()
{
    const int32_t now = (int32_t)GetGame().m_iGameTime.load();
    // A reader's period: the game time finds its month; time 0 is the newest row.
    const int32_t month = now > 0 ? now : 0;
    for (int i = 0; i < GetCount(); ++i)
    {
        CTrackSegment* segment = GetSegment(i);
        if (!segment || !segment->IsComplete()) continue;
        int64_t units = 0;
        bool allThere = true;
        for (int c = SegmentCargoCategory::UnitsMoved; c < SegmentCargoCategory::UnitsQueued && allThere; ++c)
        {
            const int64_t value = segment->m_cargoLedger.GetValueOrMissing(month, c);
            // A value of -1 means the ledger has no figure. It ends the loop, and although it has
            // been added to units the sum is thrown away, so a partial total is never recorded.
            allThere = value != -1;
            units += value;
        }
        if (allThere) segment->m_trafficLedger.AddEntry(0, units, kLedgerNow);
    }
}

void CTrackSegmentArray::UpdateEffects()
{
    for (int i = 0; i < GetCount(); ++i)
        if (CTrackSegment* segment = GetSegment(i))
            if (CSegmentEffectList* effects = segment->GetEffectList()) effects->ExpireEffects(false);
}
