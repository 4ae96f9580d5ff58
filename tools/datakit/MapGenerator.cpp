// Painting the terrain description and fitting the cities. Geometry works in doubled tile units,
// so that tile centres (2x + 1, 2y + 1), tile corners (2x, 2y) and half widths are all whole
// numbers; distances are compared squared, in 128-bit integers, never as floating point.
#include "tools/datakit/MapGenerator.h"

#include "tools/datakit/TerrainTypes.h"
#include "world/TileGrid.h"

#include <algorithm>
#include <map>
#include <set>
#include <tuple>
#include <utility>

namespace
{

using i64 = long long;
using i128 = __int128;

// splitmix64's finaliser: a good spread from any input, the same on every machine.
uint64_t mix(uint64_t z)
{
    z += 0x9E3779B97F4A7C15ull;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

// The rough-edge offset of one tile of one shape, in doubled units, each axis in [-2R, 2R].
void jitter(uint32_t seed, int shapeIndex, int x, int y, int rough, i64& jx, i64& jy)
{
    jx = jy = 0;
    if (rough <= 0) return;
    const uint64_t h =
        mix(mix(mix(seed) ^ (uint64_t)(uint32_t)shapeIndex) ^ (((uint64_t)(uint32_t)x << 32) | (uint32_t)y));
    const uint64_t span = (uint64_t)(4 * rough + 1);
    jx = (i64)((h & 0xFFFFFFFFu) % span) - 2 * rough;
    jy = (i64)((h >> 32) % span) - 2 * rough;
}

struct Vec
{
    i64 x, y;
};

// Tiles of a straight line between two tiles, each step to an edge neighbour, so that the chain
// has no diagonal gap for the region fill (or track) to slip through.
template <typename Visit> void rasterLine(int x0, int y0, int x1, int y1, Visit visit)
{
    const i64 dx = x1 > x0 ? x1 - x0 : x0 - x1;
    const i64 dy = y1 > y0 ? y1 - y0 : y0 - y1;
    const int sx = x1 > x0 ? 1 : -1;
    const int sy = y1 > y0 ? 1 : -1;
    int x = x0, y = y0;
    visit(x, y);
    for (i64 ix = 0, iy = 0; ix < dx || iy < dy;)
    {
        // Step along x while the line's x progress lags its y progress (ties step y).
        if ((1 + 2 * ix) * dy < (1 + 2 * iy) * dx)
        {
            x += sx;
            ++ix;
        }
        else
        {
            y += sy;
            ++iy;
        }
        visit(x, y);
    }
}

// Squared distance D^2 = dn / dd from a point to a segment and the half width W = wn / wd at the
// nearest point, the width changing evenly from one end to the other.
struct BandDistance
{
    i128 dn, dd, wn, wd;
    bool inside() const { return dn * wd * wd <= wn * wn * dd; }
    // D >= k / p of the half width.
    bool beyond(int k, int p) const { return dn * wd * wd * p * p >= (i128)k * k * wn * wn * dd; }
    bool wide() const { return wn >= 2 * wd; } // the full width W is at least two tiles
};

BandDistance bandDistance(Vec s, Vec a, Vec b, int wa, int wb)
{
    const i64 abx = b.x - a.x, aby = b.y - a.y;
    const i64 asx = s.x - a.x, asy = s.y - a.y;
    const i64 len = abx * abx + aby * aby;
    const i64 dot = asx * abx + asy * aby;
    // Doubled units: a full width of w tiles is a half width of w doubled units.
    if (len == 0 || dot <= 0) return BandDistance{(i128)asx * asx + (i128)asy * asy, 1, wa, 1};
    if (dot >= len)
    {
        const i64 bsx = s.x - b.x, bsy = s.y - b.y;
        return BandDistance{(i128)bsx * bsx + (i128)bsy * bsy, 1, wb, 1};
    }
    const i128 as2 = (i128)asx * asx + (i128)asy * asy;
    return BandDistance{as2 * len - (i128)dot * dot, len, (i128)wa * len + (i128)(wb - wa) * dot, len};
}

int pointWidth(const TerrainShape& shape, size_t i)
{
    return shape.points[i].width > 0 ? shape.points[i].width : shape.width;
}

// Calls visit(x, y) for every grid tile whose (possibly moved) centre lies inside the polygon.
template <typename Visit>
void forPolygonTiles(const TerrainShape& shape, int shapeIndex, uint32_t seed, const MapGrid& grid,
                     Visit visit)
{
    struct Edge
    {
        Vec a, b;
        i64 lo, hi;
    };
    std::vector<Edge> edges;
    i64 minX = shape.points[0].x, maxX = minX, minY = shape.points[0].y, maxY = minY;
    for (size_t i = 0; i < shape.points.size(); ++i)
    {
        const TerrainPoint& p = shape.points[i];
        const TerrainPoint& q = shape.points[(i + 1) % shape.points.size()];
        Edge e{{2 * (i64)p.x, 2 * (i64)p.y}, {2 * (i64)q.x, 2 * (i64)q.y}, 0, 0};
        e.lo = std::min(e.a.y, e.b.y);
        e.hi = std::max(e.a.y, e.b.y);
        if (e.lo != e.hi) edges.push_back(e);
        minX = std::min<i64>(minX, p.x);
        maxX = std::max<i64>(maxX, p.x);
        minY = std::min<i64>(minY, p.y);
        maxY = std::max<i64>(maxY, p.y);
    }
    const int r = shape.rough;
    const int x0 = (int)std::max<i64>(0, minX - r - 1), x1 = (int)std::min<i64>(grid.width() - 1, maxX + r);
    const int y0 = (int)std::max<i64>(0, minY - r - 1), y1 = (int)std::min<i64>(grid.height() - 1, maxY + r);
    std::vector<const Edge*> rowEdges;
    for (int y = y0; y <= y1; ++y)
    {
        const i64 rowLo = 2 * (i64)y + 1 - 2 * r, rowHi = 2 * (i64)y + 1 + 2 * r;
        rowEdges.clear();
        for (const Edge& e : edges)
        {
            if (e.lo <= rowHi && e.hi > rowLo) rowEdges.push_back(&e);
        }
        if (rowEdges.empty()) continue;
        for (int x = x0; x <= x1; ++x)
        {
            i64 jx, jy;
            jitter(seed, shapeIndex, x, y, r, jx, jy);
            const i64 sx = 2 * (i64)x + 1 + jx, sy = 2 * (i64)y + 1 + jy;
            bool inside = false;
            for (const Edge* e : rowEdges)
            {
                if ((e->a.y > sy) == (e->b.y > sy)) continue;
                // Does the edge cross the ray from the sample towards +x?
                const i64 lhs = (sx - e->a.x) * (e->b.y - e->a.y);
                const i64 rhs = (sy - e->a.y) * (e->b.x - e->a.x);
                if (e->b.y > e->a.y ? lhs < rhs : lhs > rhs) inside = !inside;
            }
            if (inside) visit(x, y);
        }
    }
}

// Calls visit(x, y, distance) for every grid tile of a polyline's band, and visit(x, y, null) for
// the tiles of its centre line.
template <typename Visit>
void forBandTiles(const TerrainShape& shape, int shapeIndex, uint32_t seed, const MapGrid& grid, Visit visit)
{
    const int r = shape.rough;
    for (size_t i = 0; i + 1 < shape.points.size(); ++i)
    {
        const TerrainPoint& p = shape.points[i];
        const TerrainPoint& q = shape.points[i + 1];
        const int wa = pointWidth(shape, i), wb = pointWidth(shape, i + 1);
        const Vec a{2 * (i64)p.x + 1, 2 * (i64)p.y + 1}, b{2 * (i64)q.x + 1, 2 * (i64)q.y + 1};
        const int reach = std::max(wa, wb) / 2 + r + 1;
        const int x0 = std::max(0, std::min(p.x, q.x) - reach),
                  x1 = std::min(grid.width() - 1, std::max(p.x, q.x) + reach);
        const int y0 = std::max(0, std::min(p.y, q.y) - reach),
                  y1 = std::min(grid.height() - 1, std::max(p.y, q.y) + reach);
        for (int y = y0; y <= y1; ++y)
        {
            for (int x = x0; x <= x1; ++x)
            {
                i64 jx, jy;
                jitter(seed, shapeIndex, x, y, r, jx, jy);
                const BandDistance d =
                    bandDistance(Vec{2 * (i64)x + 1 + jx, 2 * (i64)y + 1 + jy}, a, b, wa, wb);
                if (d.inside()) visit(x, y, &d);
            }
        }
        rasterLine(p.x, p.y, q.x, q.y,
                   [&](int x, int y)
                   {
                       if (grid.inBounds(x, y)) visit(x, y, (const BandDistance*)nullptr);
                   });
    }
}

bool isLand(const MapTile& tile)
{
    return !isWaterTerrain(tile.terrain);
}

bool isDesertLike(int terrain)
{
    return terrain == TERRAIN_TYPE_DESERT || terrain == TERRAIN_TYPE_RIVER_ON_DESERT_WIDE ||
           terrain == TERRAIN_TYPE_RIVER_ON_DESERT_NARROW || terrain == TERRAIN_TYPE_DESERT_OCEAN ||
           terrain == TERRAIN_TYPE_GRASS_DESERT;
}

// Mountain steps 1 (hills 1) to 5 (mountain 3).
const uint8_t kStepTerrain[6] = {0,
                                 TERRAIN_TYPE_HILLS_1,
                                 TERRAIN_TYPE_HILLS_2,
                                 TERRAIN_TYPE_MOUNTAIN_1,
                                 TERRAIN_TYPE_MOUNTAIN_2,
                                 TERRAIN_TYPE_MOUNTAIN_3};

uint8_t areaTerrain(ShapeKind kind)
{
    switch (kind)
    {
    case ShapeKind::forest:
        return TERRAIN_TYPE_WOODS;
    case ShapeKind::farm:
        return TERRAIN_TYPE_FARM;
    case ShapeKind::desert:
        return TERRAIN_TYPE_DESERT;
    case ShapeKind::swamp:
        return TERRAIN_TYPE_SWAMP;
    default:
        return TERRAIN_TYPE_GRASS;
    }
}

std::string cityLabel(const CityRecord& city)
{
    return "city " + (city.abbreviation.empty() ? city.name : city.abbreviation);
}

std::string point(int x, int y)
{
    return "(" + std::to_string(x) + "," + std::to_string(y) + ")";
}

} // namespace

void paintTerrain(const TerrainDescription& description, MapGrid& grid)
{
    grid.resize(description.width, description.height);
    const uint32_t seed = description.seed;
    const std::vector<TerrainShape>& shapes = description.shapes;
    const int count = (int)shapes.size();

    // 1, 2: coasts make land, then lakes make water.
    for (int i = 0; i < count; ++i)
    {
        if (shapes[i].kind != ShapeKind::coast) continue;
        forPolygonTiles(shapes[i], i, seed, grid,
                        [&](int x, int y) { grid.at(x, y).terrain = TERRAIN_TYPE_GRASS; });
    }
    for (int i = 0; i < count; ++i)
    {
        if (shapes[i].kind != ShapeKind::lake) continue;
        const uint8_t water = shapes[i].water;
        forPolygonTiles(shapes[i], i, seed, grid, [&](int x, int y) { grid.at(x, y).terrain = water; });
    }

    // 3: areas, on land only.
    for (int i = 0; i < count; ++i)
    {
        const ShapeKind kind = shapes[i].kind;
        if (kind != ShapeKind::forest && kind != ShapeKind::farm && kind != ShapeKind::desert &&
            kind != ShapeKind::swamp)
            continue;
        const uint8_t terrain = areaTerrain(kind);
        forPolygonTiles(shapes[i], i, seed, grid,
                        [&](int x, int y)
                        {
                            if (isLand(grid.at(x, y))) grid.at(x, y).terrain = terrain;
                        });
    }

    // 4: mountains; where ranges overlap the higher step wins.
    std::vector<uint8_t> steps((size_t)grid.width() * grid.height(), 0);
    for (int i = 0; i < count; ++i)
    {
        if (shapes[i].kind != ShapeKind::mountains) continue;
        const int crest = shapes[i].height + 2;
        forBandTiles(shapes[i], i, seed, grid,
                     [&](int x, int y, const BandDistance* d)
                     {
                         int step = crest;
                         if (d)
                         {
                             for (int k = 1; k < crest; ++k)
                             {
                                 if (d->beyond(k, crest)) --step;
                             }
                         }
                         uint8_t& cell = steps[(size_t)y * grid.width() + x];
                         cell = std::max<uint8_t>(cell, (uint8_t)step);
                     });
    }
    for (int y = 0; y < grid.height(); ++y)
    {
        for (int x = 0; x < grid.width(); ++x)
        {
            const uint8_t step = steps[(size_t)y * grid.width() + x];
            if (step > 0 && isLand(grid.at(x, y))) grid.at(x, y).terrain = kStepTerrain[step];
        }
    }

    // 5: rivers, wide where the band is two tiles or more across.
    std::vector<uint8_t> river((size_t)grid.width() * grid.height(), 0);
    for (int i = 0; i < count; ++i)
    {
        if (shapes[i].kind != ShapeKind::river) continue;
        const TerrainShape& shape = shapes[i];
        forBandTiles(shape, i, seed, grid,
                     [&](int x, int y, const BandDistance* d)
                     {
                         // The centre line is at least narrow river; the band says where it is wide.
                         const uint8_t kind = d && d->wide() ? 2 : 1;
                         uint8_t& cell = river[(size_t)y * grid.width() + x];
                         cell = std::max(cell, kind);
                     });
    }
    for (int y = 0; y < grid.height(); ++y)
    {
        for (int x = 0; x < grid.width(); ++x)
        {
            const uint8_t kind = river[(size_t)y * grid.width() + x];
            MapTile& tile = grid.at(x, y);
            if (kind == 0 || !isLand(tile)) continue;
            const bool desert = isDesertLike(tile.terrain);
            tile.variant = 1; // rivers have no random graphics: their first one
            if (kind == 2)
                tile.terrain = desert ? TERRAIN_TYPE_RIVER_ON_DESERT_WIDE : TERRAIN_TYPE_RIVER_ON_GRASS_WIDE;
            else
                tile.terrain =
                    desert ? TERRAIN_TYPE_RIVER_ON_DESERT_NARROW : TERRAIN_TYPE_RIVER_ON_GRASS_NARRROW;
        }
    }

    // 6: borders, on every tile they pass.
    for (int i = 0; i < count; ++i)
    {
        const TerrainShape& shape = shapes[i];
        if (shape.kind != ShapeKind::border) continue;
        const uint8_t mark = (uint8_t)(shape.borderId | (shape.international ? 0x80 : 0));
        for (size_t k = 0; k + 1 < shape.points.size(); ++k)
        {
            rasterLine(shape.points[k].x, shape.points[k].y, shape.points[k + 1].x, shape.points[k + 1].y,
                       [&](int x, int y)
                       {
                           if (grid.inBounds(x, y)) grid.at(x, y).border = mark;
                       });
        }
    }
}

namespace
{

// The generator's grid and region bytes for the game's region fill. Each cell another region
// holds is counted once per pair of regions, with the first one met and the city file line of
// the fill that met it.
class GridFillCells : public CRegionFillCells
{
public:
    struct Contest
    {
        int cells = 0;
        int x = 0, y = 0;
        int line = 0;
    };

    GridFillCells(const MapGrid& grid, std::vector<uint8_t>& regions) : m_grid(grid), m_regions(regions) {}
    bool IsInBounds(int x, int y) const override { return m_grid.inBounds(x, y); }
    int GetTerrainAt(int x, int y) const override { return m_grid.at(x, y).terrain; }
    uint8_t GetBorderMarkAt(int x, int y) const override { return m_grid.at(x, y).border; }
    uint8_t GetRegionAt(int x, int y) const override { return m_regions[index(x, y)]; }
    void SetRegionAt(int x, int y, uint8_t region) override { m_regions[index(x, y)] = region; }
    void OnRegionsCollided(int oldRegion, int region, int x, int y) override
    {
        if (!m_seen.emplace(oldRegion, region, x, y).second) return;
        Contest& contest = contests[{oldRegion, region}];
        if (contest.cells++ == 0)
        {
            contest.x = x;
            contest.y = y;
            contest.line = line;
        }
    }

    int line = 0; // of the city whose region is being filled
    std::map<std::pair<int, int>, Contest> contests;

private:
    size_t index(int x, int y) const { return (size_t)y * (size_t)m_grid.width() + (size_t)x; }

    const MapGrid& m_grid;
    std::vector<uint8_t>& m_regions;
    std::set<std::tuple<int, int, int, int>> m_seen;
};

} // namespace

void fillRegions(const MapGrid& grid, const CityFile& cities, const std::string& cityFileName,
                 std::vector<uint8_t>& regions, Diagnostics* messages)
{
    regions.assign((size_t)grid.width() * grid.height(), kNoRegion);
    GridFillCells cells(grid, regions);
    for (const CityRecord& city : cities.cities)
    {
        if (!IsFillableRegion(city.region)) continue; // reported by the caller
        cells.line = city.line;
        FillRegion(cells, city.tiles[0][0], city.tiles[0][1], (uint8_t)city.region);
    }
    if (!messages) return;
    for (const auto& [pair, contest] : cells.contests)
    {
        const std::string oldName =
            pair.first < (int)cities.regions.size() ? cities.regions[pair.first] : "?";
        const std::string newName =
            pair.second < (int)cities.regions.size() ? cities.regions[pair.second] : "?";
        messages->push_back(Diagnostic{Diagnostic::warning, cityFileName, contest.line,
                                       "regions " + std::to_string(pair.first) + " (" + oldName + ") and " +
                                           std::to_string(pair.second) + " (" + newName + ") collide at " +
                                           std::to_string(contest.cells) + " tiles, first at " +
                                           point(contest.x, contest.y) +
                                           ": a border or ocean must separate them"});
    }
}

void generateMap(const TerrainDescription& description, const CityFile& cities,
                 const std::string& cityFileName, MapGeneration& out)
{
    out = MapGeneration{};
    paintTerrain(description, out.grid);
    MapGrid& grid = out.grid;
    auto warn = [&](int line, const std::string& text) {
        out.messages.push_back(Diagnostic{Diagnostic::warning, cityFileName, line, text});
    };

    // Which city stands on each tile; where two share a tile the later one, as the game's linking
    // leaves it.
    std::map<std::pair<int, int>, const CityRecord*> cityAt;
    for (const CityRecord& city : cities.cities)
    {
        for (int i = 0; i < 4; ++i)
        {
            if (!city.isTileUsed(i)) continue;
            const int x = city.tiles[i][0], y = city.tiles[i][1];
            if (!grid.inBounds(x, y))
            {
                warn(city.line, cityLabel(city) + ": tile " + point(x, y) + " lies outside the " +
                                    std::to_string(grid.width()) + " x " + std::to_string(grid.height()) +
                                    " grid");
                continue;
            }
            cityAt[{x, y}] = &city;
        }
        if (!city.isTileUsed(0))
            warn(city.line,
                 cityLabel(city) + ": its first tile is unused; the game places the city by its first tile");
    }

    // City tiles: no border mark from the description, terrain that allows a city.
    for (const auto& [xy, city] : cityAt)
    {
        MapTile& tile = grid.at(xy.first, xy.second);
        if (tile.border != kNoBorder)
        {
            tile.border = kNoBorder;
            ++out.cityBordersRemoved;
            warn(city->line, cityLabel(*city) + ": a border of the description passes its tile " +
                                 point(xy.first, xy.second) + "; the mark was taken off the city tile");
        }
        if (!isCityTerrain(tile.terrain))
        {
            bool landNear = false;
            for (int dy = -1; dy <= 1; ++dy)
            {
                for (int dx = -1; dx <= 1; ++dx)
                {
                    const int nx = xy.first + dx, ny = xy.second + dy;
                    if ((dx || dy) && grid.inBounds(nx, ny) && isLand(grid.at(nx, ny)) &&
                        cityAt.find({nx, ny}) == cityAt.end())
                        landNear = true;
                }
            }
            if (isWaterTerrain(tile.terrain) && !landNear)
                warn(city->line,
                     cityLabel(*city) + ": tile " + point(xy.first, xy.second) +
                         " lies in open water; it was made land (is the coast or the city misplaced?)");
            tile.terrain = isDesertLike(tile.terrain) ? TERRAIN_TYPE_DESERT : TERRAIN_TYPE_GRASS;
            tile.variant = 0;
            ++out.cityTilesRetyped;
        }
    }

    // The city file's border lines, as the game applies them after reading the grid.
    for (const CityBorderLine& line : cities.borders)
    {
        if (!line.parsed) continue;
        if (!grid.inBounds(line.x, line.y))
        {
            warn(line.line, "border line at " + point(line.x, line.y) + " lies outside the grid");
            continue;
        }
        uint8_t mark = kNoBorder;
        if (!GetBorderLineMark(line.type, line.id, mark))
            warn(line.line,
                 std::string("border line of unknown type '") + line.type + "': the game clears the mark");
        if (mark != kNoBorder && (line.id < 0 || line.id > 127))
            warn(line.line,
                 "border id " + std::to_string(line.id) + " does not fit the seven bits of a border mark");
        grid.at(line.x, line.y).border = mark;
        const auto found = cityAt.find({line.x, line.y});
        if (mark != kNoBorder && found != cityAt.end())
            warn(line.line, "this border line marks a tile of " + cityLabel(*found->second) +
                                "; a city tile with a border mark belongs to no region");
    }

    // The cities' own entries: what the game's map check refuses, and names the tables lack (the
    // game keeps such a city, with no state or no region).
    for (const CityRecord& city : cities.cities)
    {
        if (city.state < 0)
            warn(city.line, cityLabel(city) + ": state '" + city.stateName +
                                "' is not in the [STATES] table; the game keeps the city with no state");
        else if (city.state == 0)
            warn(city.line,
                 cityLabel(city) + ": state '" + city.stateName +
                     "' is row 0 of the [STATES] table, which the game's map check refuses for a city");
        if (city.region < 0)
            warn(city.line, cityLabel(city) + ": region '" + city.regionName +
                                "' is not in the [REGIONS] table; the game fills no region from the city");
        else if (!IsFillableRegion(city.region))
            warn(city.line, cityLabel(city) + ": region index " + std::to_string(city.region) +
                                " does not fit a tile's region byte");
    }

    fillRegions(grid, cities, cityFileName, out.regions, &out.messages);

    // Every tile of a city must end up in the city's own region.
    for (const CityRecord& city : cities.cities)
    {
        if (!IsFillableRegion(city.region)) continue;
        for (int i = 0; i < 4; ++i)
        {
            if (!city.isTileUsed(i)) continue;
            const int x = city.tiles[i][0], y = city.tiles[i][1];
            if (!grid.inBounds(x, y)) continue;
            const uint8_t region = out.regions[(size_t)y * grid.width() + x];
            if (region == (uint8_t)city.region) continue;
            std::string where =
                region == kNoRegion
                    ? std::string("no region")
                    : "region " + std::to_string(region) +
                          (region < cities.regions.size() ? " (" + cities.regions[region] + ")" : "");
            warn(city.line, cityLabel(city) + ": tile " + point(x, y) + " ends up in " + where +
                                ", not in its region " + city.regionName);
        }
    }
}
