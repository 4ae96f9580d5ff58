// The map grid: the tile block of the map archive, its verification, the border lines of the city
// file, the region fill and the linking of cities to their tiles.
#include "world/TileGrid.h"

#include "engine/EngineOptions.h"
#include "lib/Logger.h"
#include "lib/MoneyText.h"
#include "lib/VersionedArchive.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <new>

namespace
{

// The first archive version whose tables and borders come from the city text file instead.
constexpr uint32_t kTextTablesVersion = CVersionedArchive::MakeVersion(0, 0, 5, 38);
// The top bit of a tile's terrain byte is a flag, so a type read from the archive lies in 0 to
// 127. The bytes 0x83, 0x05, 0x02 give terrain 3, variant 5 and border 2; 0x03, 0x05 gives the
// same tile without a border, and the next byte already belongs to the next tile.
constexpr uint8_t kBorderFollowsBit = 0x80;
// One border record of old archives: a 16-bit id and the name.
constexpr int64_t kLegacyBorderBytes = 2 + kBorderNameSize;

// Compares against fixed characters, so the result does not depend on the locale and a char with a
// negative value is harmless.
bool isBlank(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f';
}

// Folds only the ASCII letters. The lengths must agree first, so a trailing blank makes the
// strings differ.
bool equalsNoCase(const std::string& a, const char* b)
{
    const size_t n = std::strlen(b);
    if (a.size() != n) return false;
    for (size_t i = 0; i < n; ++i)
    {
        char ca = a[i], cb = b[i];
        if (ca >= 'a' && ca <= 'z') ca = (char)(ca - 'a' + 'A');
        if (cb >= 'a' && cb <= 'z') cb = (char)(cb - 'a' + 'A');
        if (ca != cb) return false;
    }
    return true;
}

// A %d conversion: blanks, a sign, at least one digit; the value kept to the int range.
bool scanInt(const char*& p, int& value)
{
    // Blanks are consumed even when no number follows; a sign without a digit is not, since q runs
    // ahead and p moves only on success. A failed scan leaves value untouched.
    while (isBlank(*p))
        ++p;
    const char* q = p;
    bool negative = false;
    if (*q == '+' || *q == '-') negative = *q++ == '-';
    if (*q < '0' || *q > '9') return false;
    long long v = 0;
    while (*q >= '0' && *q <= '9')
    {
        // Stops growing once v has passed INT_MAX, so v cannot overflow, while the remaining
        // digits are still consumed. "99999999999" stops at 9999999999 and is then clamped to
        // 2147483647.
        if (v <= INT_MAX) v = v * 10 + (*q - '0');
        ++q;
    }
    if (negative) v = -v;
    value = (int)std::clamp<long long>(v, INT_MIN, INT_MAX);
    p = q;
    return true;
}

// The three bits pushed out at the top come back at the bottom: 0x80000001 becomes 0x0000000C.
uint32_t rotateLeft3(uint32_t v)
{
    return (v << 3) | (v >> 29);
}

// Both ranges rest on the numeric order of the terrain types: a type inserted between the ends of
// a range counts as land from then on.
bool isLandTerrain(int terrain)
{
    return (terrain >= TERRAIN_TYPE_SUBURB && terrain <= TERRAIN_TYPE_SWAMP) ||
           (terrain >= TERRAIN_TYPE_GRASS_DESERT && terrain <= TERRAIN_TYPE_MTN_TRANS);
}

// The grid's own tiles for the region fill.
class TileFillCells : public CRegionFillCells
{
public:
    explicit TileFillCells(CTileGrid& grid) : m_grid(grid) {}
    bool IsInBounds(int x, int y) const override { return m_grid.IsInBounds(x, y); }
    // The tile pointer is used without a null test here and in the three methods below. That holds
    // because FillRegion asks IsInBounds before it touches a cell.
    int GetTerrainAt(int x, int y) const override { return m_grid.GetTileAt(x, y)->GetTerrain(); }
    uint8_t GetBorderMarkAt(int x, int y) const override { return m_grid.GetTileAt(x, y)->GetBorderMark(); }
    uint8_t GetRegionAt(int x, int y) const override { return m_grid.GetTileAt(x, y)->GetRegion(); }
    void SetRegionAt(int x, int y, uint8_t region) override { m_grid.GetTileAt(x, y)->SetRegion(region); }
    // Only logs; the cell stays with the region that claimed it first.
    void OnRegionsCollided(int oldRegion, int region, int x, int y) override
    {
        LogLine(LOG_ERROR, "Regions %d and %d collided at %d,%d", oldRegion, region, x, y);
    }

private:
    CTileGrid& m_grid;
};

} // namespace

// Counts fields as a scanf call would: "12,7 R 3" returns 4 with x 12, y 7, type R and id 3, while
// "12,7" returns 2. Fields that were not reached keep the caller's values, and text after the id
// is ignored.
int ScanBorderLine(const std::string& line, int& x, int& y, char& type, int& id)
{
    const char* p = line.c_str();
    if (!scanInt(p, x)) return 0;
    // The comma must follow the first number directly; "12 ,7" returns 1. Blanks after the comma
    // are skipped by scanInt.
    if (*p != ',') return 1;
    ++p;
    if (!scanInt(p, y)) return 1;
    while (isBlank(*p))
        ++p;
    if (!*p) return 2;
    type = *p++;
    if (!scanInt(p, id)) return 3;
    return 4;
}

bool GetBorderLineMark(char type, int id, uint8_t& mark)
{
    switch (type)
    {
    case 'I':
    case 'i':
        mark = (uint8_t)(id | kInternationalBorderBit);
        return true;
    case 'R':
    case 'r':
        mark = (uint8_t)id;
        return true;
    default:
        mark = kNoBorder;
        return false;
    }
}

bool IsBorderSectionEnd(const std::string& line)
{
    return equalsNoCase(line, "[END_BORDERS]");
}

bool IsFillableRegion(int region)
{
    return region >= 0 && region < kNoRegion;
}

// An explicit stack stands in for recursion, whose depth could reach the number of cells in the
// region. Cells are marked when they are pushed, not when they are popped, so no cell enters the
// stack twice.
void FillRegion(CRegionFillCells& cells, int startX, int startY, uint8_t region)
{
    auto claim = [&](int x, int y)
    {
        // The bounds test has to come first, because the other questions may only be asked of
        // cells on the grid. Only ocean stops the fill; shallow water is claimed like land.
        if (!cells.IsInBounds(x, y) || cells.GetBorderMarkAt(x, y) != kNoBorder ||
            cells.GetTerrainAt(x, y) == TERRAIN_TYPE_OCEAN)
            return false;
        const int old = cells.GetRegionAt(x, y);
        // The fill keeps meeting its own cells, since every claimed cell looks back at its
        // neighbours. They are passed over silently here, before the collision test, which would
        // otherwise report each of them.
        if (old == region) return false;
        if (old != kNoRegion)
        {
            cells.OnRegionsCollided(old, region, x, y);
            return false;
        }
        cells.SetRegionAt(x, y, region);
        return true;
    };

    struct Cell
    {
        int32_t x, y;
        // Where this cell resumes its round of directions once the cells pushed above it are
        // finished.
        uint8_t nextDirection;
    };
    // Each cell tries the eight directions in turn. A cell is pushed only when it is claimed, so
    // the stack never holds more cells than the grid: it grows with the region, since a fixed
    // bound of twenty thousand cells stopped the fill half way on large regions.
    std::vector<Cell> stack;
    // A start on a border, in the ocean, off the grid or in a claimed cell fills nothing. A second
    // city inside an area its region already covers therefore costs a single test.
    if (!claim(startX, startY)) return;
    stack.push_back({startX, startY, 0});
    while (!stack.empty())
    {
        Cell& top = stack.back();
        if (top.nextDirection >= DIRECTION_COUNT)
        {
            stack.pop_back();
            continue;
        }
        // The direction is advanced and the coordinates are read before the push below, because
        // push_back may move the stack's storage and leave top dangling. Do not use top after it.
        const int d = top.nextDirection++;
        int x = 0, y = 0;
        GetNeighbourCell(top.x, top.y, x, y, d);
        if (claim(x, y)) stack.push_back({x, y, 0});
    }
}

// Copies all sixteen bytes as they are and adds no terminator, so a reader of m_name must stop at
// kBorderNameSize.
CBorder::CBorder(uint16_t id, const uint8_t name[kBorderNameSize]) : m_id(id)
{
    std::memcpy(m_name, name, kBorderNameSize);
}

CTileGrid::CTileGrid() = default;

CTileGrid::~CTileGrid()
{
    Clear();
}

// Tiles lie row by row: in a grid 100 wide, (3,2) is element 203. The pointer is good only until
// Clear or the next ReadFromArchive, which release the tile array.
CTile* CTileGrid::GetTileAt(int x, int y) const
{
    if (!IsInBounds(x, y)) return nullptr;
    return &m_tiles[(size_t)y * m_iWidth + x];
}

CTile* CTileGrid::GetTileAtConst(int x, int y) const
{
    CTile* tile = GetTileAt(x, y);
    if (!tile) LogLine(LOG_ERROR, "CTileGrid::GetTileAtConst (%d,%d) out of range", x, y);
    return tile;
}

uint8_t CTileGrid::GetBorderAt(int x, int y) const
{
    const CTile* tile = GetTileAtConst(x, y);
    return tile ? tile->GetBorderMark() : kNoBorder;
}

uint8_t CTileGrid::GetSubterrainAt(int x, int y) const
{
    const CTile* tile = GetTileAtConst(x, y);
    return tile ? tile->GetSubterrain() : 0;
}

CResourceSite* CTileGrid::GetResourceAt(int x, int y) const
{
    const CTile* tile = GetTileAtConst(x, y);
    return tile ? tile->GetResource() : nullptr;
}

// The counters are sized only by readLegacyTables. After a newer archive there are none, and every
// call is ignored. The sum is formed in 64 bits and clamped, so it cannot wrap.
void CTileGrid::AddToRegionCounter(int region, int amount)
{
    if (region < 0 || region >= (int)m_regionCityCounts.size()) return;
    int32_t& count = m_regionCityCounts[(size_t)region];
    count = (int32_t)std::clamp<int64_t>((int64_t)count + amount, INT32_MIN, INT32_MAX);
}

int32_t CTileGrid::GetRegionCityCount(int region) const
{
    if (region < 0 || region >= (int)m_regionCityCounts.size()) return 0;
    return m_regionCityCounts[(size_t)region];
}

// A linear search that skips empty slots; with duplicate ids the first record wins.
CBorder* CTileGrid::FindBorder(int id)
{
    for (int i = 0; i < m_borders.getUsedSize(); ++i)
    {
        CBorder* border = static_cast<CBorder*>(m_borders.getUnlocked(i));
        if (border && border->m_id == id) return border;
    }
    return nullptr;
}

// The kept atom maps go too, since their size belongs to the old dimensions. The checksum is left
// as it was; ReadFromArchive resets it itself.
void CTileGrid::Clear()
{
    m_tiles.reset();
    m_regionCityCounts.clear();
    m_iWidth = 0;
    m_iHeight = 0;
    std::lock_guard<std::mutex> hold(m_atomMapLock);
    m_atomMaps.clear();
}

// Looks through the kept maps first and allocates only when none fits. The inner block ends the
// lock before the allocation, so other threads do not wait for a whole map to be zeroed.
std::unique_ptr<CTrackAtom* []> CTileGrid::TakeAtomMap()
{
    {
        std::lock_guard<std::mutex> hold(m_atomMapLock);
        while (!m_atomMaps.empty())
        {
            KeptAtomMap kept = std::move(m_atomMaps.back());
            m_atomMaps.pop_back();
            // A map whose dimensions no longer match is freed when kept goes out of scope, and the
            // loop tries the next one.
            if (kept.width == m_iWidth && kept.height == m_iHeight) return std::move(kept.heads);
        }
    }
    const size_t tiles = (size_t)std::max(0, m_iWidth) * (size_t)std::max(0, m_iHeight);
    // The trailing parentheses set every head to null. At least one element is requested, so an
    // empty grid still gets a real array and null means only that memory ran out.
    return std::unique_ptr<CTrackAtom*[]>(new (std::nothrow) CTrackAtom*[tiles > 0 ? tiles : 1]());
}

// The map is taken by value, so one that is not kept is freed on return. Its heads are not
// checked: the caller must have cleared them, or the next route would start with stale atoms.
void CTileGrid::ReturnAtomMap(std::unique_ptr<CTrackAtom*[]> map, int32_t width, int32_t height)
{
    // Enough for the routes that are planned at one time: the lay-track tool's, a check's, the
    // computer opponents'.
    constexpr size_t kKeptAtomMaps = 4;
    if (!map) return;
    std::lock_guard<std::mutex> hold(m_atomMapLock);
    // Width and height are those the map was made for; the grid may have been read anew since it
    // was taken.
    if (width != m_iWidth || height != m_iHeight || m_atomMaps.size() >= kKeptAtomMaps) return;
    m_atomMaps.push_back(KeptAtomMap{std::move(map), width, height});
}

// The dimensions are set only once the tiles exist. After a failure the 0 by 0 left by Clear
// stands, and IsInBounds refuses every position.
bool CTileGrid::allocateTiles(int width, int height)
{
    m_tiles.reset(new (std::nothrow) CTile[(size_t)width * (size_t)height]);
    if (!m_tiles) return false;
    m_iWidth = width;
    m_iHeight = height;
    return true;
}

// The tables must be read in this order, which is their order in the archive.
int CTileGrid::readLegacyTables(CVersionedArchive& archive)
{
    CRegionTable* tables[3] = {&m_countries, &m_regions, &m_states};
    for (CRegionTable* table : tables)
        if (table->ReadFromArchive(archive) != 0) return TILEGRID_TRUNCATED;

    // Needs the region table just read, because its count sizes the counters. Cities with a region
    // outside it are ignored by AddToRegionCounter.
    m_regionCityCounts.assign((size_t)m_regions.GetCount(), 0);
    const CTileCityList& cities = GetTileWorld();
    for (int i = 0; i < cities.GetCityCount(); ++i)
    {
        TileCityFacts facts;
        if (cities.GetCityFacts(i, facts)) AddToRegionCounter(facts.region, 1);
    }
    return 0;
}

int CTileGrid::readLegacyBorders(CVersionedArchive& archive)
{
    uint32_t count = 0;
    archive >> count;
    // Tests the count against the bytes left before any record is created. At 18 bytes a record,
    // 100 bytes left allow 5. A negative figure skips this test, and the checks inside the loop
    // then catch a short file.
    const int64_t left = archive.bytesLeft();
    if (archive.failed() || (left >= 0 && (int64_t)count > left / kLegacyBorderBytes))
    {
        LogLine(LOG_ERROR, "CTileGrid::ReadFromArchive: the border list ends early");
        return TILEGRID_TRUNCATED;
    }
    for (uint32_t i = 0; i < count; ++i)
    {
        uint16_t id = 0;
        uint8_t name[kBorderNameSize] = {};
        archive >> id;
        if (archive.read(name, sizeof name) != sizeof name || archive.failed())
        {
            LogLine(LOG_ERROR, "CTileGrid::ReadFromArchive: the border list ends early");
            return TILEGRID_TRUNCATED;
        }
        m_borders.add(new CBorder(id, name));
    }
    return 0;
}

// Reads in archive order: the tables (old versions only), the size, the tiles, then the border
// records (old versions only). City links, text-file borders and regions must come afterwards,
// since this replaces every tile.
int CTileGrid::ReadFromArchive(CVersionedArchive& archive)
{
    Clear();
    m_iTerrainChecksum = 0;
    const bool legacy = archive.GetVersion() < kTextTablesVersion;
    if (legacy && readLegacyTables(archive) != 0) return TILEGRID_TRUNCATED;

    uint32_t width = 0, height = 0;
    archive >> width >> height;
    if (archive.failed())
    {
        LogLine(LOG_ERROR, "CTileGrid::ReadFromArchive: the map file ends before the grid size");
        return TILEGRID_TRUNCATED;
    }
    // Checked while still unsigned, so a huge value cannot turn negative in the casts to int
    // below.
    if (width < 1 || width > kMaxMapDimension || height < 1 || height > kMaxMapDimension)
    {
        LogLine(LOG_ERROR, "CTileGrid::ReadFromArchive: grid size %u x %u out of range", width, height);
        return TILEGRID_BAD_SIZE;
    }
    if (!allocateTiles((int)width, (int)height))
    {
        LogLine(LOG_ERROR, "CTileGrid::ReadFromArchive: no memory for %u x %u tiles", width, height);
        return TILEGRID_BAD_SIZE;
    }

    // The records run column by column.
    for (int x = 0; x < m_iWidth; ++x)
    {
        for (int y = 0; y < m_iHeight; ++y)
        {
            uint8_t terrain = 0, variant = 0, border = kNoBorder;
            archive >> terrain >> variant;
            if (!archive.failed() && (terrain & kBorderFollowsBit))
            {
                terrain &= (uint8_t)~kBorderFollowsBit;
                archive >> border;
            }
            if (archive.failed())
            {
                LogLine(LOG_ERROR, "CTileGrid::ReadFromArchive: the map file ends inside tile (%d,%d)", x, y);
                return TILEGRID_TRUNCATED;
            }
            CTile& tile = m_tiles[(size_t)y * m_iWidth + x];
            tile.SetTerrain(terrain, variant);
            tile.SetBorderMark(border);
            tile.ClearContents();
            tile.SetRegion(kNoRegion);
        }
    }

    // Old-style city tiles become grass, and the checksum runs over the final terrain.
    uint32_t checksum = 0;
    const size_t count = (size_t)m_iWidth * (size_t)m_iHeight;
    // Runs row by row in memory order, unlike the column order of the records. The checksum
    // depends on that order, so changing it changes the result for the same map.
    for (size_t i = 0; i < count; ++i)
    {
        CTile& tile = m_tiles[i];
        if (tile.GetTerrain() == TERRAIN_TYPE_CITY) tile.SetTerrain(TERRAIN_TYPE_GRASS, 0);
        tile.ClearContents();
        // Terrains 1 then 2 give 1, then 8 + 2 = 10; in the reverse order they give 2, then 16 + 1
        // = 17.
        checksum = rotateLeft3(checksum) + tile.GetTerrain();
    }
    m_iTerrainChecksum = checksum;

    if (legacy) return readLegacyBorders(archive);
    return 0;
}

// Checks one tile by the kind of its terrain. Land without a city, or with a city whose facts are
// unknown, passes without further tests.
void CTileGrid::verifyTile(int x, int y, int& errors)
{
    const CTile* tile = GetTileAtConst(x, y);
    if (!tile)
    {
        ++errors;
        return;
    }
    char text[256];
    // Formats into the shared buffer, cutting long text to fit, and hands the running error count
    // on to ShowErrorCapped.
    auto report = [&](const char* format, auto... args)
    {
        std::snprintf(text, sizeof text, format, args...);
        ShowErrorCapped(text, errors);
    };

    const int terrain = tile->GetTerrain();
    if (terrain == TERRAIN_TYPE_NONE)
    {
        report("Empty terrain at (%d,%d)", x, y);
    }
    else if (terrain == TERRAIN_TYPE_CITY)
    {
        report("Old-style city terrain at (%d,%d)", x, y);
        if (!tile->HasCity()) report("Even worse, city terrain without city object at (%d,%d)", x, y);
    }
    else if (isLandTerrain(terrain))
    {
        TileCityFacts city;
        if (!tile->HasCity() || !GetTileWorld().GetCityFacts(tile->GetCity(), city)) return;
        bool onTile = false;
        // Unused city tiles hold -1 and so never match a grid position.
        for (int k = 0; k < 4; ++k)
            onTile = onTile || (city.x[k] == x && city.y[k] == y);
        if (!onTile)
            report("City object coordinates (%d,%d) disagree with grid (%d,%d)", city.x[3], city.y[3], x, y);
        const TerrainTypeRecord* record = tile->GetTerrainRecord();
        // A terrain without a record counts as one that allows no city.
        if (!record || record->fCityAllowed == 0)
            report("City at (%d,%d) sits on illegal terrain type %d", x, y, terrain);
        if (city.state == 0) report("City has illegal state / province (%d) at (%d,%d)", city.state, x, y);
    }
    else if (terrain == TERRAIN_TYPE_SHALLOW || terrain == TERRAIN_TYPE_OCEAN)
    {
        if (tile->HasCity()) report("City in the water at (%d,%d)", x, y);
    }
    else
    {
        report("Illegal terrain type %d at (%d,%d)", terrain, x, y);
    }
}

int CTileGrid::VerifySize()
{
    LogLine(LOG_INFO, "Verifying Map Grid size %d x %d", m_iWidth, m_iHeight);
    int errors = 0;
    if (m_iWidth < 1)
    {
        LogLine(LOG_ERROR, "Error: x dimension less than 1");
        ++errors;
    }
    if (m_iHeight < 1)
    {
        LogLine(LOG_ERROR, "Error: y dimension less than 1");
        ++errors;
    }
    if (m_iWidth < 1) return errors;
    for (int x = 0; x < m_iWidth; ++x)
    {
        for (int y = 0; y < m_iHeight; ++y)
        {
            verifyTile(x, y, errors);
            // Tested after each whole tile. One tile can report several errors, so the returned
            // count may pass the limit by more than one.
            if (errors > kMaxGridErrors) return errors;
        }
    }
    return errors;
}

// Lines that cannot be used are logged and skipped, so one bad line does not cost the rest. Run it
// after ReadFromArchive, which sets every tile's mark, and before AssignRegions, whose fill stops
// at these marks.
int CTileGrid::ReadBorderData(std::FILE* file)
{
    std::string line;
    while (ReadMapTextLine(file, line))
    {
        // Tested before the scan, or the end line would be logged as unreadable.
        if (IsBorderSectionEnd(line)) break;
        int x = 0, y = 0, id = 0;
        char type = 0;
        if (ScanBorderLine(line, x, y, type, id) != 4)
        {
            LogLine(LOG_ERROR, "CTileGrid::ReadBorderData unable to read border string \"%s\"", line.c_str());
            continue;
        }
        // The silent lookup is used because the message below also quotes the offending line.
        CTile* tile = GetTileAt(x, y);
        if (!tile)
        {
            LogLine(LOG_ERROR, "CTileGrid::ReadBorderData unable to find tile (%d,%d) specified by \"%s\"", x,
                    y, line.c_str());
            continue;
        }
        uint8_t mark = kNoBorder;
        if (!GetBorderLineMark(type, id, mark))
            LogLine(LOG_ERROR, "CTileGrid::ReadBorderData unknown type '%c' specified by \"%s\"", type,
                    line.c_str());
        // Reached for an unknown letter too: the tile then gets kNoBorder and loses any mark it
        // had. When several lines name one tile, the last one stands.
        tile->SetBorderMark(mark);
    }
    return 0;
}

// Cities are taken in list order, and a cell keeps the first region that reaches it, so the order
// decides where two regions meet without a border between them. Regions already on the tiles are
// not reset here.
void CTileGrid::AssignRegions()
{
    const CTileCityList& cities = GetTileWorld();
    TileFillCells cells(*this);
    for (int i = 0; i < cities.GetCityCount(); ++i)
    {
        TileCityFacts city;
        if (!cities.GetCityFacts(i, city)) continue;
        // A region the tile's byte cannot hold would be stored as no region (and the fill would
        // claim the same cells for ever) or as some other region's index.
        if (!IsFillableRegion(city.region))
        {
            LogLine(LOG_WARNING, "CTileGrid::AssignRegions: city %d has no region (%d)", city.id,
                    city.region);
            continue;
        }
        // The fill starts from the city's first tile only. If that is (-1,-1), the bounds test
        // rejects it and nothing is filled.
        FillRegion(cells, city.x[0], city.y[0], (uint8_t)city.region);
    }
}

// Run it after ReadFromArchive, which clears the owner of every tile.
void CTileGrid::LinkCitiesToTiles(const CTileCityList& cities)
{
    for (int i = 0; i < cities.GetCityCount(); ++i)
    {
        TileCityFacts city;
        if (!cities.GetCityFacts(i, city) || !city.city) continue;
        for (int k = 0; k < 4; ++k)
        {
            if (city.x[k] == -1 || city.y[k] == -1) continue;
            // Positions outside the grid are passed over without a log line.
            if (CTile* tile = GetTileAt(city.x[k], city.y[k])) tile->SetCity(city.city);
        }
    }
}
