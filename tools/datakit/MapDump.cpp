// Printing a map archive in words.
#include "tools/datakit/MapDump.h"

#include "tools/datakit/MapArchive.h"
#include "tools/datakit/TerrainTypes.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <map>

namespace
{

// Turns the bytes of a map archive into readable text, appended to the caller's string. The
// archive is parsed once into a contents struct, and each section is printed only when its own
// completeness flag is set, so a damaged file still shows the parts that were read. The grid
// section makes one pass for terrain counts and border extents, then a second over squares of
// tiles for the picture.
void appendf(std::string& out, const char* format, ...) __attribute__((format(printf, 2, 3)));
void appendf(std::string& out, const char* format, ...)
{
    char buffer[512];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    // vsnprintf returns the length the full text would have had, so the count is capped at the 511
    // characters the buffer can hold; longer text is cut there. A negative result, a formatting
    // error, appends nothing.
    if (n > 0) out.append(buffer, std::min<size_t>((size_t)n, sizeof buffer - 1));
}

std::string printable(const uint8_t* bytes, int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
    {
        const uint8_t c = bytes[i];
        // Quotes and backslashes are escaped too, because the caller prints the result between
        // quotes; a byte of 10 becomes \x0A.
        if (c >= 32 && c < 127 && c != '"' && c != '\\')
        {
            text += (char)c;
        }
        else
        {
            char escape[8];
            std::snprintf(escape, sizeof escape, "\\x%02X", c);
            text += escape;
        }
    }
    return text;
}

// The tile count of one border mark and the smallest box, bounds inclusive, that holds its tiles.
struct BorderInfo
{
    int tiles = 0;
    int minX = 0, maxX = 0, minY = 0, maxY = 0;
};

// Expects a completely read grid.
void dumpGrid(const MapArchiveContents& map, std::string& out)
{
    const MapGrid& grid = map.grid;
    const int w = grid.width(), h = grid.height();

    int counts[128] = {};
    std::map<int, BorderInfo> borders;
    for (int y = 0; y < h; ++y)
    {
        for (int x = 0; x < w; ++x)
        {
            const MapTile& tile = grid.at(x, y);
            // The mask keeps the index within the 128 counters whatever the terrain byte holds.
            ++counts[tile.terrain & 0x7F];
            if (tile.border == 255) continue;
            // The first tile of a mark starts its box at that tile with a count of zero; for a
            // later tile try_emplace leaves the entry as it is, and the lines below widen it.
            auto [it, added] = borders.try_emplace(tile.border, BorderInfo{0, x, x, y, y});
            BorderInfo& b = it->second;
            ++b.tiles;
            b.minX = std::min(b.minX, x);
            b.maxX = std::max(b.maxX, x);
            b.minY = std::min(b.minY, y);
            b.maxY = std::max(b.maxY, y);
        }
    }

    appendf(out, "Terrain:\n");
    for (int t = 0; t < 128; ++t)
    {
        if (counts[t] == 0) continue;
        const char* name = terrainTypeName(t);
        if (name)
            appendf(out, "  %-36s %3d  %7d tiles\n", name, t, counts[t]);
        else
            appendf(out, "  %-36s %3d  %7d tiles\n", "unknown terrain", t, counts[t]);
    }

    // One character per square of tiles: the commonest terrain of the square (the lowest code on a
    // tie), or the border mark when the square holds one.
    const int step = std::max((w + mapdump::kPictureMaxSize - 1) / mapdump::kPictureMaxSize,
                              (h + mapdump::kPictureMaxSize - 1) / mapdump::kPictureMaxSize);
    // The step rounds up and the larger axis decides: 250 x 120 tiles give max(3, 2) = 3, so the
    // picture is 84 x 40 characters.
    appendf(out, "Picture (one character for %d x %d tiles, north at the top):\n", step, step);
    for (int y0 = 0; y0 < h; y0 += step)
    {
        std::string row = "  ";
        for (int x0 = 0; x0 < w; x0 += step)
        {
            int square[128] = {};
            bool international = false, region = false;
            // The bounds are clipped to the grid, since the last square may be partial: at width
            // 250 and step 3 the last column starts at x 249 and holds one tile.
            for (int y = y0; y < std::min(h, y0 + step); ++y)
            {
                for (int x = x0; x < std::min(w, x0 + step); ++x)
                {
                    const MapTile& tile = grid.at(x, y);
                    ++square[tile.terrain & 0x7F];
                    if (tile.border != 255) (tile.border & 0x80 ? international : region) = true;
                }
            }
            int best = 0;
            for (int t = 1; t < 128; ++t)
            {
                // The strict comparison while codes rise is what leaves a tie with the lowest
                // code.
                if (square[t] > square[best]) best = t;
            }
            // An international border hides a region border in the same square, and either hides
            // the terrain.
            row += international ? '#' : region ? '+' : terrainLetter(best);
        }
        out += row;
        out += '\n';
    }

    appendf(out, "Borders:\n");
    if (borders.empty()) appendf(out, "  none\n");
    // The map is keyed by the whole mark, so region border 5 (mark 5) and international border 5
    // (mark 133) stay separate, with region borders listed first.
    for (const auto& [mark, b] : borders)
    {
        appendf(out, "  %s border %d (mark %d): %d tiles, x %d..%d, y %d..%d\n",
                mark & 0x80 ? "international" : "region", mark & 0x7F, mark, b.tiles, b.minX, b.maxX, b.minY,
                b.maxY);
    }
}

} // namespace

bool dumpMapArchive(const uint8_t* data, size_t size, std::string& out)
{
    MapArchiveContents map;
    const bool ok = readMapArchive(data, size, map);
    appendf(out, "Map archive: %zu bytes\n", size);
    if (map.headerComplete)
    {
        // Printing the magic reads the first four bytes of data directly, so this must stay behind
        // the header check.
        appendf(out, "Header: magic \"%s\", file type %d, spare byte %d\n", printable(data, 4).c_str(),
                map.fileType, map.spare);
        appendf(out, "Version: %d.%d.%d.%d (packed %u)\n", map.version[0], map.version[1], map.version[2],
                map.version[3], map.packedVersion);
    }
    if (map.imageComplete)
    {
        // The row size includes padding: 101 pixels take 303 bytes but fill a row of 312.
        appendf(out, "Image: %d x %d pixels, %zu bytes in rows of %zu, skipped word %u\n", map.imageWidth,
                map.imageHeight, map.image.size(), mapfile::imageRowBytes(map.imageWidth), map.imageSkipped);
    }
    if (map.gridComplete)
    {
        appendf(out, "Grid: %d x %d tiles, terrain checksum %u\n", map.gridWidth, map.gridHeight,
                map.terrainChecksum);
        if (map.gridWidth != map.imageWidth || map.gridHeight != map.imageHeight)
            appendf(out, "Note: the image is not one pixel a tile\n");
        dumpGrid(map, out);
        appendf(out, "Bytes after the grid: %zu\n", map.trailingBytes);
    }
    if (!ok) appendf(out, "Problem: %s\n", map.problem.c_str());
    return ok;
}
