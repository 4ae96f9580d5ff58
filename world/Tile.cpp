// One cell of the map grid: terrain, sub-terrain and exits, owner, and the tile's cost questions.
#include "world/Tile.h"

#include "companies/Scenario.h"
#include "engine/EngineOptions.h"
#include "engine/Game.h"
#include "lib/Machine.h"
#include "world/TrackAtom.h"
#include "world/TrackSegment.h"
#include "world/TrackSegmentArray.h"

#include <algorithm>
#include <atomic>

namespace
{

// GetTileWorld falls back on this one while no world is installed, so its callers get a reference
// without testing for null.
CTileWorld s_defaultWorld;
// Installed per machine: each machine answers from its own game.
PerMachine<std::atomic<CTileWorld*>> s_world;

// Costs are figures of the ini file times percents of the ini file and the scenario: worked in 64
// bits and kept to the 32 bits they are passed on in.
int32_t clampToInt32(int64_t v)
{
    return (int32_t)std::clamp<int64_t>(v, INT32_MIN, INT32_MAX);
}

// A scenario percent applies only when it is not 100.
int64_t applyPercent(int64_t value, int which)
{
    const CScenario* scenario = GetGame().GetScenario();
    const int32_t percent = scenario ? scenario->GetCostMultiple(which) : 100;
    // Multiplied before dividing, so the fraction is lost only at the end: 250 at 75 percent is
    // 18750 / 100 = 187. A game without a scenario counts as 100 percent.
    return percent == 100 ? value : value * percent / 100;
}

} // namespace

// Keeps only the pointer: the world must outlive its use here, and null brings the default world
// back.
void SetTileWorld(CTileWorld* world)
{
    s_world.Get().store(world);
}

CTileWorld& GetTileWorld()
{
    CTileWorld* world = s_world.Get().load();
    return world ? *world : s_defaultWorld;
}

CTile::~CTile()
{
    // Only a resource site is deleted with its tile; a city is merely pointed at.
    if (m_ownerKind == TILE_OWNER_RESOURCE && m_pOwner)
        GetTileWorld().DeleteResourceSite(static_cast<CResourceSite*>(m_pOwner));
}

CCity* CTile::GetCity() const
{
    return m_ownerKind == TILE_OWNER_CITY ? static_cast<CCity*>(m_pOwner) : nullptr;
}

int CTile::GetCityId() const
{
    const CCity* city = GetCity();
    TileCityFacts facts;
    if (!city || !GetTileWorld().GetCityFacts(city, facts)) return -1;
    return facts.id;
}

void CTile::SetCity(CCity* city)
{
    // City and resource share one pointer, and the kind alone says which cast is valid, so the two
    // must change together. The previous owner is forgotten here, not deleted.
    m_pOwner = city;
    m_ownerKind = city ? TILE_OWNER_CITY : TILE_OWNER_NONE;
}

CResourceSite* CTile::GetResource() const
{
    return m_ownerKind == TILE_OWNER_RESOURCE ? static_cast<CResourceSite*>(m_pOwner) : nullptr;
}

void CTile::SetResource(CResourceSite* site)
{
    m_pOwner = site;
    m_ownerKind = site ? TILE_OWNER_RESOURCE : TILE_OWNER_NONE;
}

void CTile::ClearContents()
{
    // Drops the pointers only: neither the owner nor the atoms are deleted, and the atoms stay
    // linked to one another.
    m_pOwner = nullptr;
    m_ownerKind = TILE_OWNER_NONE;
    m_pFirstAtom = nullptr;
}

const TerrainTypeRecord* CTile::GetTerrainRecord() const
{
    // The map file's terrain byte holds seven bits; only the types the engine options name have a
    // record worth reading.
    if (m_terrain >= TERRAIN_TYPE_COUNT) return nullptr;
    return &GetGame().GetEngineOptions().terrainPieces[m_terrain];
}

int32_t CTile::GetRightOfWayCost() const
{
    const TerrainTypeRecord* record = GetTerrainRecord();
    if (GetResource() || !record) return kTileBlockedCost;
    // Widened before the multiplication so that a large price cannot overflow. A price of 500 at a
    // multiplier of 150 gives 750, and a scenario percent of 120 then makes it 900.
    int64_t cost =
        (int64_t)record->iCostToBuyROWPerTile * GetGame().GetEngineOptions().nLandCostMultiplier / 100;
    cost = applyPercent(cost, COST_ROW_PURCHASE);
    return clampToInt32(cost);
}

int32_t CTile::GetTerrainRunCost() const
{
    const TerrainTypeRecord* record = GetTerrainRecord();
    if (GetResource() || !record) return kTileBlockedCost;
    return GetGame().GetTerrainRunCost(record->iTerrainRunType);
}

int32_t CTile::GetConstructionWork() const
{
    const TerrainTypeRecord* record = GetTerrainRecord();
    if (GetResource() || !record) return kTileBlockedCost;
    return clampToInt32(applyPercent(record->iWUToBuildTrackPerTile, COST_TRACK_CONSTRUCTION));
}

void CTile::SetTerrain(int type, int variant)
{
    m_terrain = (uint16_t)type;
    m_variant = (uint8_t)variant;
    // Open by default, because both a terrain without an exit table and a missing table leave the
    // mask as set here. Terrain and variant are stored first since CalculateSubterrain reads them.
    m_exitMask = kAllExits;
    CalculateSubterrain();
    const TerrainTypeRecord* record = GetTerrainRecord();
    if (!record || record->iExitTable == -1) return;
    const uint8_t* table = GetTileWorld().GetTerrainLookupTable(record->iExitTable);
    // A sub-terrain outside the table (a variant of 0 on a terrain without random subtypes gives
    // 255) keeps every exit open rather than reading past the table.
    if (table && m_subterrain < kTerrainLookupTableSize) m_exitMask = table[m_subterrain];
}

void CTile::CalculateSubterrain()
{
    const TerrainTypeRecord* record = GetTerrainRecord();
    const int subtypes = record ? record->cRandomSubtypes : 0;
    // A null record gives zero subtypes and returns here, which is why the record can be read
    // below without a test. Fixed variants count from 1, so variant 3 is sub-terrain 2.
    if (subtypes <= 0 || (m_variant >= 1 && m_variant <= kLastFixedVariant))
    {
        m_subterrain = (uint8_t)(m_variant - 1);
        return;
    }
    // Reached by variant 0 and by those past the last fixed one, on terrain with random subtypes.
    // Each call draws anew, so setting the same terrain twice may give another sub-terrain and
    // other exits.
    const int32_t r = GetGame().GetUIRandom().Random(0, subtypes - 1, "CalculateSubterrain");
    m_subterrain = (uint8_t)r;
    // Mirrored variants count down from 80: a draw of 3 becomes 77.
    if (record->cRandomSeries >= 2 && m_variant >= kFirstMirroredVariant) m_subterrain = (uint8_t)(80 - r);
}

uint8_t CTile::GetTerrainNeighbourFlag(int d) const
{
    // The record's eight bytes after its integers, read one per direction.
    const TerrainTypeRecord* record = GetTerrainRecord();
    if (!record || !IsValidDirection(d)) return 0;
    return record->cResources[d];
}

bool CTile::IsExitOpen(int d) const
{
    if (!IsValidDirection(d)) return false;
    // Bit d stands for direction d: a mask of 5 (binary 101) opens directions 0 and 2.
    return m_exitMask == kAllExits || (m_exitMask >> d) & 1;
}

// Takes the directions as points around a circle and each pair as a chord: with four distinct
// ends, the chords cross when exactly one end of the second lies between the ends of the first.
// 0-4 and 2-6 cross, as 2 is inside and 6 is not; 0-4 and 1-3 do not, as both are inside.
bool CTile::DirectionPairsCross(int a, int b, int c, int d)
{
    if (!IsValidDirection(a) || !IsValidDirection(b) || !IsValidDirection(c) || !IsValidDirection(d))
        return false;
    const int lo1 = std::min(a, b), hi1 = std::max(a, b);
    const int lo2 = std::min(c, d), hi2 = std::max(c, d);
    if (lo1 == hi1 || lo2 == hi2) return false;
    auto inside = [&](int v) { return lo1 < v && v < hi1; };
    return inside(lo2) != inside(hi2);
}

// Pushes onto the front, so the list runs newest first. The link lives in the atom itself, so an
// atom must not be on a list already when it is added.
void CTile::AddAtom(CTrackAtom* atom)
{
    if (!atom) return;
    atom->m_pNextOnTile = m_pFirstAtom;
    m_pFirstAtom = atom;
}

void CTile::RemoveAtom(CTrackAtom* atom)
{
    // Walks the links rather than the atoms, so the head needs no case of its own. An atom not on
    // this tile leaves the list as it was.
    for (CTrackAtom** link = &m_pFirstAtom; *link; link = &(*link)->m_pNextOnTile)
        if (*link == atom)
        {
            *link = atom->m_pNextOnTile;
            atom->m_pNextOnTile = nullptr;
            return;
        }
}

namespace
{
// An atom can stay on a tile's list after its segment can no longer be found; such atoms neither
// block an exit nor cost a crossing.
bool isLiveAtom(const CTrackAtom* atom)
{
    return GetGame().GetTrackSegmentArray().GetSegment(atom->m_iSegmentId) != nullptr;
}
} // namespace

bool CTile::CanUseExit(int d, const CTrackAtom* planned) const
{
    if (!IsValidDirection(d)) return false;
    if (m_exitMask != kAllExits && !((m_exitMask >> d) & 1)) return false;
    bool used[DIRECTION_COUNT] = {};
    auto mark = [&](const CTrackAtom* atom)
    {
        if (IsValidDirection(atom->m_cInDirection)) used[atom->m_cInDirection] = true;
        if (IsValidDirection(atom->m_cOutDirection)) used[atom->m_cOutDirection] = true;
    };
    // Planned atoms count without the live test, which is applied only to the tile's own list.
    // Either end of an atom takes up its exit.
    for (const CTrackAtom* atom = planned; atom; atom = atom->m_pNextOnTile)
        mark(atom);
    for (const CTrackAtom* atom = m_pFirstAtom; atom; atom = atom->m_pNextOnTile)
        if (isLiveAtom(atom)) mark(atom);
    return !used[d];
}

int32_t CTile::GetCrossingCost(int a, int b, int player, const CTrackAtom* planned) const
{
    if (a == b) return 0;
    const CEngineOptions& options = GetGame().GetEngineOptions();
    auto crosses = [&](const CTrackAtom* atom)
    {
        if (atom->m_cInDirection == a && atom->m_cOutDirection == b) return false;
        return DirectionPairsCross(a, b, atom->m_cInDirection, atom->m_cOutDirection);
    };
    int64_t cost = 0;
    for (const CTrackAtom* atom = planned; atom; atom = atom->m_pNextOnTile)
        if (crosses(atom)) cost += options.nTrackCrossingCost_Owner;
    const CTrackSegmentArray& segments = GetGame().GetTrackSegmentArray();
    for (const CTrackAtom* atom = m_pFirstAtom; atom; atom = atom->m_pNextOnTile)
    {
        if (!isLiveAtom(atom) || !crosses(atom)) continue;
        const CTrackSegment* segment = segments.GetAt(atom->m_iSegmentId);
        // Planned atoms and those whose segment GetAt does not give are charged at the owner's
        // rate. With rates of 100 and 300, crossing one planned atom and one of another player's
        // costs 400.
        const bool own = !segment || segment->GetOwner() == player;
        cost += own ? options.nTrackCrossingCost_Owner : options.nTrackCrossingCost_Other;
    }
    return clampToInt32(cost);
}

bool CTile::CanPlaceSignpost() const
{
    const TerrainTypeRecord* record = GetTerrainRecord();
    if (!record || record->fSignpostAllowed == 0) return false;
    // Exactly one atom must be on the list, live or not.
    if (!m_pFirstAtom || m_pFirstAtom->m_pNextOnTile) return false;
    return !m_pFirstAtom->IsTunnel();
}

// Returns the newest atom that qualifies, since AddAtom puts new ones in front. Unlike isLiveAtom,
// this asks GetAt and then tests the segment for being unregistered.
CTrackAtom* CTile::GetFirstLiveAtom() const
{
    const CTrackSegmentArray& segments = GetGame().GetTrackSegmentArray();
    for (CTrackAtom* atom = m_pFirstAtom; atom; atom = atom->m_pNextOnTile)
    {
        const CTrackSegment* segment = segments.GetAt(atom->m_iSegmentId);
        if (segment && !segment->IsUnregistered()) return atom;
    }
    return nullptr;
}
