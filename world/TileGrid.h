// The map: a rectangular grid of tiles of at most 1000 by 1000, its border records and its
// country, region and state tables. The grid reads the tile block of the map archive and checks
// it, takes the border lines of the city text file, marks each city on its tiles and fills
// regions outwards from the cities. The game object owns the one grid; the map loader drives it.
#pragma once

#include "lib/ArrayList.h"
#include "lib/LibObject.h"
#include "world/RegionTable.h"
#include "world/Tile.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CTrackAtom;
class CVersionedArchive;
struct TrackCostTotals;

// Results of the grid block reader.
constexpr int TILEGRID_TRUNCATED = 112; // the archive ends inside the block
constexpr int TILEGRID_BAD_SIZE = 115;  // a dimension outside 1..1000

constexpr int kMaxMapDimension = 1000;
constexpr int kBorderNameSize = 16;
// Verification stops once it has counted more errors than this.
constexpr int kMaxGridErrors = 30;

// The cells the region fill reads and claims. The grid fills its own tiles through it; the data
// kit's map generator fills the map it is building the same way, so that what it warns about is
// what the game will make of the map.
class CRegionFillCells
{
public:
    virtual ~CRegionFillCells() = default;
    virtual bool IsInBounds(int x, int y) const = 0;
    // These three and SetRegionAt are asked only of cells on the grid.
    virtual int GetTerrainAt(int x, int y) const = 0;
    virtual uint8_t GetBorderMarkAt(int x, int y) const = 0;
    virtual uint8_t GetRegionAt(int x, int y) const = 0;
    virtual void SetRegionAt(int x, int y, uint8_t region) = 0;
    // The fill of region met a cell that oldRegion holds.
    virtual void OnRegionsCollided(int oldRegion, int region, int x, int y) = 0;
};

// Whether a city's region can be filled: a tile keeps its region in a byte whose 255 means none.
bool IsFillableRegion(int region);
// Fills a region outwards from (x, y), depth first over the eight directions: a cell is claimed
// when it is on the grid, carries no border mark, is not ocean and belongs to no region yet.
void FillRegion(CRegionFillCells& cells, int x, int y, uint8_t region);

// One line of the border section of the city text file, "%d,%d %c %d": how many of x, y, the type
// letter and the id it gives.
int ScanBorderLine(const std::string& line, int& x, int& y, char& type, int& id);
// The mark a border line sets: the id with the international bit for I or i, the id for R or r.
// False for any other letter, whose mark is kNoBorder.
bool GetBorderLineMark(char type, int id, uint8_t& mark);
// Whether the line ends the border section ("[END_BORDERS]" in any case).
bool IsBorderSectionEnd(const std::string& line);

// A named border of the map; the animation anchors of the city file use the same record.
class CBorder : public LibObject
{
public:
    CBorder() = default;
    CBorder(uint16_t id, const uint8_t name[kBorderNameSize]);

    uint16_t m_id = 0;
    uint8_t m_name[kBorderNameSize] = {};
};

class CTileGrid
{
public:
    CTileGrid();
    virtual ~CTileGrid();
    CTileGrid(const CTileGrid&) = delete;
    CTileGrid& operator=(const CTileGrid&) = delete;

    // The tile at (x, y), or null outside the grid, silently.
    CTile* GetTileAt(int x, int y) const;
    bool IsInBounds(int x, int y) const { return x >= 0 && y >= 0 && x < m_iWidth && y < m_iHeight; }
    // The same, but a position outside the grid is logged.
    CTile* GetTileAtConst(int x, int y) const;
    // One field of a tile; outside the grid logged, and then no border, sub-terrain 0, no site.
    uint8_t GetBorderAt(int x, int y) const;
    uint8_t GetSubterrainAt(int x, int y) const;
    CResourceSite* GetResourceAt(int x, int y) const;

    int32_t GetWidth() const { return m_iWidth; }
    int32_t GetHeight() const { return m_iHeight; }
    // Computed when the grid block is read: tile by tile in memory order, rotated left by three
    // bits and the terrain type added.
    uint32_t GetTerrainChecksum() const { return m_iTerrainChecksum; }

    // The three tables, and the questions that delegate to them.
    CRegionTable& GetRegionTable() { return m_regions; }
    CRegionTable& GetCountryTable() { return m_countries; }
    CRegionTable& GetStateTable() { return m_states; }
    int GetRegionCount() const { return m_regions.GetCount(); }
    int GetCountryCount() const { return m_countries.GetCount(); }
    int FindRegion(const char* name) const { return m_regions.FindByName(name); }
    int FindCountry(const char* name) const { return m_countries.FindByName(name); }
    int FindState(const char* name) const { return m_states.FindByName(name); }
    const char* GetRegionName(int i, int form) const { return m_regions.GetName(i, form); }
    const char* GetCountryName(int i, int form) const { return m_countries.GetName(i, form); }
    const char* GetStateName(int i, int form) const { return m_states.GetName(i, form); }
    const char* GetRegionNameOrUnknown(int i) const { return m_regions.GetNameOrUnknown(i); }
    const char* GetCountryNameOrUnknown(int i) const { return m_countries.GetNameOrUnknown(i); }

    // The city counts per region that old map files keep; a region without a counter is ignored.
    void AddToRegionCounter(int region, int amount);
    int32_t GetRegionCityCount(int region) const;

    // The border records (owned), and the one with that id or null.
    ArrayList& GetBorders() { return m_borders; }
    CBorder* FindBorder(int id);

    // The grid block of the map archive, read at the archive's version: 0, TILEGRID_TRUNCATED
    // (the tiles read so far stay) or TILEGRID_BAD_SIZE (no tiles).
    int ReadFromArchive(CVersionedArchive& archive);
    // Checks every tile against its terrain and city; shows and logs what it finds and returns
    // the number of errors.
    int VerifySize();
    // The border lines of the city text file, up to "[END_BORDERS]" or the end of the file.
    // Returns 0.
    int ReadBorderData(std::FILE* file);
    // Fills each city's region outwards from the city over land without borders.
    void AssignRegions();
    // Every city on its tiles.
    void LinkCitiesToTiles(const CTileCityList& cities);

    // The path search's price of one step from (x1, y1) to its neighbour (x2, y2) in direction d,
    // the previous step having gone in previousD (255 at a leg's start): building cost, running
    // cost and their parts, and whether the step digs a tunnel. w1 and w2 weigh building against
    // running cost above the minima cMin and rMin when a tunnel is weighed up. atomMap holds the
    // planned atoms of the route being laid, one list head per tile (may be null). False when the
    // step cannot be made.
    bool GetStepCost(int x1, int y1, int x2, int y2, int d, int previousD, int player, double w1, double w2,
                     int32_t cMin, int32_t rMin, bool tunnelsAllowed, bool crossBorders, bool atEnd,
                     CTrackAtom* const* atomMap, TrackCostTotals& outTotals, bool& outTunnel) const;
    // What a step's price reads of one tile and of the game's figures, gathered once so that a
    // search can keep it for every step into and out of the tile.
    struct StepTile
    {
        const CTile* tile = nullptr;
        int32_t rightOfWay = 0;  // GetRightOfWayCost
        int64_t labourHalf = 0;  // the terrain record's work units per tile x the wage / 200
        int32_t labourPercent = 100; // the scenario's percent for track construction
        int32_t runCost = 0;     // GetTerrainRunCost
        uint16_t terrain = 0;
        uint8_t borderMark = kNoBorder;
        uint8_t exitMask = kAllExits;
        bool hasRecord = false;
        bool hasCity = false;
        bool hasResource = false;
        bool hasAtoms = false;
        bool firstAtomTunnel = false;
    };
    void GetStepTile(const CTile* tile, StepTile& out) const;
    // The same price from the two tiles' facts. A tunnel wish of 0 or 1 replaces the weighing:
    // the step is possible only with (1) or without (0) a tunnel into the neighbour.
    bool GetStepCost(const StepTile& from, int x1, int y1, const StepTile& to, int x2, int y2, int d,
                     int previousD, int player, double w1, double w2, int32_t cMin, int32_t rMin,
                     bool tunnelsAllowed, bool crossBorders, bool atEnd, CTrackAtom* const* atomMap,
                     TrackCostTotals& outTotals, bool& outTunnel, int tunnelWish = -1) const;
    // The price of one step of a route already laid out, as the search priced it, with the tunnel
    // the route's cell says: false when the step leaves the map or cannot be built that way.
    bool GetLaidStepCost(int x1, int y1, int d, int previousD, int player, bool tunnel, bool crossBorders,
                         TrackCostTotals& outTotals) const;
    // The search's estimate of the cheapest building and running cost between two tiles: every
    // tile priced as the cheapest terrain.
    void EstimatePathCost(int x1, int y1, int x2, int y2, int32_t& outCost, int32_t& outRun) const;
    // Deletes the tiles (their resource sites with them) and the region counts. The borders and
    // the tables stay.
    void Clear();

    // Atom maps of planned routes: one list head per tile, every head null. A route takes one for
    // as long as it is planned and gives it back with the heads it set cleared again; the grid
    // keeps a few for the routes that follow, so that a short route clears only the tiles it
    // touched, not a whole map. A map of other dimensions than the grid's is not kept. Any thread;
    // null when memory runs out.
    std::unique_ptr<CTrackAtom*[]> TakeAtomMap();
    void ReturnAtomMap(std::unique_ptr<CTrackAtom*[]> map, int32_t width, int32_t height);

private:
    bool allocateTiles(int width, int height);
    int readLegacyTables(CVersionedArchive& archive);
    int readLegacyBorders(CVersionedArchive& archive);
    void verifyTile(int x, int y, int& errors);

    uint32_t m_iTerrainChecksum = 0;
    std::unique_ptr<CTile[]> m_tiles;
    int32_t m_iWidth = 0;
    int32_t m_iHeight = 0;
    ArrayList m_borders{true, false, 128, 32};
    CRegionTable m_regions;
    CRegionTable m_countries;
    CRegionTable m_states;
    std::vector<int32_t> m_regionCityCounts;

    struct KeptAtomMap
    {
        std::unique_ptr<CTrackAtom*[]> heads;
        int32_t width = 0;
        int32_t height = 0;
    };
    std::mutex m_atomMapLock; // taken alone, never around another lock
    std::vector<KeptAtomMap> m_atomMaps;
};
