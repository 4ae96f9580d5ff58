// The map archive (.gmp) as the game's map loader reads it: a ten-byte header ("VASP", file type
// 3, a spare byte, the version a.b.c.d), the image block (a skipped word, width, height, then
// 24-bit pixels bottom row first, rows padded to whole groups of four pixels), and the tile grid
// block (width, height, then one record per tile column by column: terrain and variant, and the
// border mark when the terrain byte has bit 7 set). Written at the current version, so neither
// the old region tables and border list nor the old city block are present.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// One tile as the grid block stores it. The region index and the tile's owner are not in the
// file: the game assigns them when it loads the map.
struct MapTile
{
    uint8_t terrain = 14; // TERRAIN_TYPE_OCEAN
    uint8_t variant = 0;  // 0: the game picks the graphic variant
    uint8_t border = 255; // 255: no border; bit 7 international, low seven bits the border id
};

// The tile grid in memory, row by row: tile (x, y) is element y * width + x, as in the game.
class MapGrid
{
public:
    MapGrid() = default;
    MapGrid(int width, int height) { resize(width, height); }

    // Every tile becomes a default (ocean) tile. Sizes outside 1..1000 leave an empty grid and
    // answer false.
    bool resize(int width, int height);

    int width() const { return m_width; }
    int height() const { return m_height; }
    bool inBounds(int x, int y) const { return x >= 0 && y >= 0 && x < m_width && y < m_height; }
    MapTile& at(int x, int y) { return m_tiles[(size_t)y * m_width + x]; }
    const MapTile& at(int x, int y) const { return m_tiles[(size_t)y * m_width + x]; }
    const std::vector<MapTile>& tiles() const { return m_tiles; }

private:
    int m_width = 0;
    int m_height = 0;
    std::vector<MapTile> m_tiles;
};

namespace mapfile
{
constexpr int kHeaderSize = 10;
constexpr uint8_t kFileType = 3;
constexpr int kMaxDimension = 1000;

// Bytes of the image of a map w pixels wide and h high: rows of ((w + 3) / 4) * 12 bytes.
inline size_t imageRowBytes(int width)
{
    return (size_t)((width + 3) / 4) * 12;
}
inline size_t imageBytes(int width, int height)
{
    return imageRowBytes(width) * (size_t)height;
}
} // namespace mapfile

// The archive's bytes for the grid. Fails (with a reason) on an empty grid or a tile whose
// terrain code needs bit 7, which the file uses to flag the border byte.
bool writeMapArchive(const MapGrid& grid, std::vector<uint8_t>& out, std::string* error = nullptr);
// The same bytes written to a file: to a temporary file beside it first, then renamed over it, so
// a failed run never leaves half a map behind.
bool saveMapArchive(const MapGrid& grid, const std::string& path, std::string* error = nullptr);

// What a map archive holds, read back field by field with every count checked against the bytes
// that remain; used by the dump.
struct MapArchiveContents
{
    bool headerComplete = false;
    bool magicOk = false;
    uint8_t fileType = 0;
    uint8_t spare = 0;
    uint8_t version[4] = {0, 0, 0, 0};
    uint32_t packedVersion = 0;

    bool imageComplete = false;
    uint32_t imageSkipped = 0;
    int32_t imageWidth = 0;
    int32_t imageHeight = 0;
    std::vector<uint8_t> image;

    bool gridComplete = false;
    int32_t gridWidth = 0;
    int32_t gridHeight = 0;
    MapGrid grid;
    uint32_t terrainChecksum = 0; // as the game computes it after reading the grid
    size_t trailingBytes = 0;     // bytes after the grid block

    std::string problem; // empty when the whole file read as a current map archive
};

// Reads what it can; false when the file is not a complete current map archive (the problem
// says where it went wrong, and the contents hold what was read before that point).
bool readMapArchive(const uint8_t* data, size_t size, MapArchiveContents& out);
