// One cell of the map grid: its terrain and graphic variant, the exits track may use, the border
// that runs through it, its region, the city or resource site standing on it and the head of its
// list of track atoms. Tiles also answer the cost questions of laying track over them: land,
// work, running cost, and which exits and crossings are possible.
//
// The tile reads its terrain's record from the game's engine options and its cost percents from
// the game's scenario, and draws its random graphic variants from the game's "UI" stream. What
// else it needs of the world (the map view's exit tables, the facts of a city) it asks through
// CTileWorld, which the game object answers once those parts exist.
#pragma once

#include "world/Directions.h"

#include <cstdint>

class CCity;
class CResourceSite;
class CTrackAtom;
struct TerrainTypeRecord;

// What a tile that cannot be built on costs: under a resource site, or on a terrain without a
// record.
constexpr int32_t kTileBlockedCost = 9999999;

constexpr uint8_t kNoBorder = 255;
constexpr uint8_t kInternationalBorderBit = 0x80;
constexpr uint8_t kNoRegion = 255;
constexpr uint8_t kAllExits = 255;

// The map view's exit tables: one byte per sub-terrain.
constexpr int kTerrainLookupTableSize = 81;
// Terrain variants 1 to 81 name a sub-terrain; 82 and above ask for a random one of the mirrored
// series.
constexpr int kLastFixedVariant = 81;
constexpr int kFirstMirroredVariant = 82;

enum TileOwnerKind
{
    TILE_OWNER_NONE = 0,
    TILE_OWNER_CITY = 1,
    TILE_OWNER_RESOURCE = 2,
};

// A city as the map reads it: its id, its region and state indexes and its four tiles, (-1, -1)
// for an unused one. The first tile is the city's position.
struct TileCityFacts
{
    CCity* city = nullptr;
    int id = -1;
    int region = -1;
    int state = -1;
    int32_t x[4] = {-1, -1, -1, -1};
    int32_t y[4] = {-1, -1, -1, -1};
};

// The cities as the map reads them. The city array answers this once it exists; the default is
// an empty list.
class CTileCityList
{
public:
    virtual ~CTileCityList() = default;

    // Slots of the array, empty ones included.
    virtual int GetCityCount() const { return 0; }
    // False for an empty slot or an index outside the array.
    virtual bool GetCityFacts(int index, TileCityFacts& out) const { return false; }
    // The facts of a city a tile points to; false when it is unknown.
    virtual bool GetCityFacts(const CCity* city, TileCityFacts& out) const { return false; }
};

// What the map asks of the rest of the game: the game's cities, the map view's exit tables and the
// deletion of a resource site a tile owns. Until the game object answers, the defaults say there
// are none of them.
class CTileWorld : public CTileCityList
{
public:
    // Exit table i (kTerrainLookupTableSize bytes), null when the game holds none.
    virtual const uint8_t* GetTerrainLookupTable(int index) const { return nullptr; }
    virtual void DeleteResourceSite(CResourceSite* site) const {}
};

// Installs the answers; null restores the defaults. The world must outlive its use.
void SetTileWorld(CTileWorld* world);
CTileWorld& GetTileWorld();

class CTile
{
public:
    CTile() = default;
    // Deletes the resource site the tile owns.
    virtual ~CTile();
    CTile(const CTile&) = delete;
    CTile& operator=(const CTile&) = delete;

    // The owner. A city is not the tile's; a resource site is.
    CCity* GetCity() const;
    // The city's id, -1 when none.
    int GetCityId() const;
    bool HasCity() const { return m_ownerKind == TILE_OWNER_CITY && m_pOwner; }
    // Null clears the owner.
    void SetCity(CCity* city);
    CResourceSite* GetResource() const;
    void SetResource(CResourceSite* site);
    int GetOwnerKind() const { return m_ownerKind; }
    // Forgets the owner and the atoms without deleting anything (a tile just built or read).
    void ClearContents();

    // The land price, the work units of laying track and the running cost of track on the tile;
    // kTileBlockedCost under a resource site.
    int32_t GetRightOfWayCost() const;
    int32_t GetTerrainRunCost() const;
    int32_t GetConstructionWork() const;

    // Stores terrain and variant, computes the sub-terrain and the exit mask.
    void SetTerrain(int type, int variant);
    // Picks the graphic variant from the variant the map gave or from the "UI" stream.
    void CalculateSubterrain();
    // The terrain record's byte for direction d, 0 outside 0..7.
    uint8_t GetTerrainNeighbourFlag(int d) const;
    // The terrain's record in the game's engine options; null for a type without one.
    const TerrainTypeRecord* GetTerrainRecord() const;

    // Whether the exit mask lets track leave in direction d; the atoms already on the tile
    // decide the rest.
    bool IsExitOpen(int d) const;
    // Whether track entering and leaving by a and b crosses track by c and d: both are chords of
    // the tile's eight-point circle and exactly one end of one lies strictly between the ends of
    // the other. A chord whose ends are equal crosses nothing.
    static bool DirectionPairsCross(int a, int b, int c, int d);

    uint16_t GetTerrain() const { return m_terrain; }
    uint8_t GetSubterrain() const { return m_subterrain; }
    uint8_t GetVariant() const { return m_variant; }
    uint8_t GetExitMask() const { return m_exitMask; }
    uint8_t GetBorderMark() const { return m_borderMark; }
    void SetBorderMark(uint8_t mark) { m_borderMark = mark; }
    bool HasBorder() const { return m_borderMark != kNoBorder; }
    uint8_t GetRegion() const { return m_region; }
    void SetRegion(uint8_t region) { m_region = region; }

    // The newest atom on the tile; the atoms link on through their next-on-tile links.
    CTrackAtom* GetFirstAtom() const { return m_pFirstAtom; }
    void SetFirstAtom(CTrackAtom* atom) { m_pFirstAtom = atom; }
    // Pushes the atom at the head of the tile's list.
    void AddAtom(CTrackAtom* atom);
    // Unlinks the atom; a list without it is left alone.
    void RemoveAtom(CTrackAtom* atom);

    // Whether track may leave in direction d: the exit mask allows it and neither the planned
    // atoms (a route's own atoms on this tile, linked through their next-on-tile links; null for
    // none) nor any live atom on the tile already uses it.
    bool CanUseExit(int d, const CTrackAtom* planned) const;
    // What track entering and leaving by a and b pays for crossing the planned atoms and the live
    // track on the tile: the owner's fee for the player's own track (and planned atoms), the other
    // fee for anyone else's.
    int32_t GetCrossingCost(int a, int b, int player, const CTrackAtom* planned) const;
    // A signpost stands on a terrain that allows one, beside exactly one atom that is no tunnel.
    bool CanPlaceSignpost() const;
    // The first atom of the list whose segment exists and is registered; null when none.
    CTrackAtom* GetFirstLiveAtom() const;

private:
    uint16_t m_terrain = 0;
    uint8_t m_subterrain = 0;
    uint8_t m_variant = 0;
    uint8_t m_exitMask = kAllExits;
    uint8_t m_borderMark = kNoBorder;
    uint8_t m_region = kNoRegion;
    uint8_t m_ownerKind = TILE_OWNER_NONE;
    // A CCity or a CResourceSite, by the owner kind.
    void* m_pOwner = nullptr;
    CTrackAtom* m_pFirstAtom = nullptr;
};
