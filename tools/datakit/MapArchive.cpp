// Writing and reading back the map archive, byte by byte in the order the map loader reads it.
#include "tools/datakit/MapArchive.h"

#include "tools/datakit/FileReplace.h"

#include "lib/VersionedArchive.h"
#include "tools/datakit/TerrainTypes.h"

#include <cstdio>

// Turns a grid of tiles into archive bytes and such bytes back into a grid. The writer puts out a
// ten-byte header, then a picture of the terrain, then the tile records; the reader takes them in
// the same order through a bounded cursor. The two sides must change together, since the tile
// records have no lengths or markers beyond the border flag in the terrain byte. Only saving
// touches the disk, and it does so after the whole archive has been built in memory.
bool MapGrid::resize(int width, int height)
{
    // Emptied before the check, so a refused size leaves a 0 by 0 grid and not the old tiles.
    m_tiles.clear();
    m_width = 0;
    m_height = 0;
    if (width < 1 || height < 1 || width > mapfile::kMaxDimension || height > mapfile::kMaxDimension)
        return false;
    m_width = width;
    m_height = height;
    m_tiles.assign((size_t)width * height, MapTile{});
    return true;
}

namespace
{

// Lowest byte first: 0x00000102 goes out as 02 01 00 00.
void putU32(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back((uint8_t)(v >> (8 * i)));
}

void setError(std::string* error, const std::string& text)
{
    if (error) *error = text;
}

// Bounded little-endian reads over the file's bytes.
class ByteReader
{
public:
    ByteReader(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}
    // Cannot wrap below zero: each read checks it before moving m_pos, so m_pos never passes
    // m_size.
    size_t left() const { return m_size - m_pos; }
    bool u8(uint8_t& v)
    {
        if (left() < 1) return false;
        v = m_data[m_pos++];
        return true;
    }
    bool u32(uint32_t& v)
    {
        if (left() < 4) return false;
        v = (uint32_t)m_data[m_pos] | ((uint32_t)m_data[m_pos + 1] << 8) |
            ((uint32_t)m_data[m_pos + 2] << 16) | ((uint32_t)m_data[m_pos + 3] << 24);
        m_pos += 4;
        return true;
    }
    // Gives a pointer into the caller's bytes, not a copy, so it is good only as long as they are.
    // When too few bytes are left the position stays where it was.
    const uint8_t* take(size_t count)
    {
        if (left() < count) return nullptr;
        const uint8_t* p = m_data + m_pos;
        m_pos += count;
        return p;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_pos = 0;
};

} // namespace

// The checks come before the first byte is added, so a refused grid leaves out empty.
bool writeMapArchive(const MapGrid& grid, std::vector<uint8_t>& out, std::string* error)
{
    out.clear();
    const int w = grid.width();
    const int h = grid.height();
    if (w < 1 || h < 1)
    {
        setError(error, "the grid is empty");
        return false;
    }
    for (const MapTile& tile : grid.tiles())
    {
        // The top bit of the terrain byte tells the reader that a border byte follows, so a code
        // must stay within 0..127. A code of 0x85 would be read back as terrain 5 with a border.
        if (tile.terrain & 0x80)
        {
            setError(error, "terrain code " + std::to_string(tile.terrain) + " does not fit the grid block");
            return false;
        }
    }

    // Header: magic, type, the spare byte, the current program version.
    const uint32_t version = CVersionedArchive::GetCurrentVersion();
    out.insert(out.end(), {'V', 'A', 'S', 'P'});
    out.push_back(mapfile::kFileType);
    out.push_back(0);
    // The version goes highest byte first, the opposite of putU32.
    for (int shift = 24; shift >= 0; shift -= 8)
        out.push_back((uint8_t)(version >> shift));

    // Image block. The loader skips the first word; it holds the pixel bytes' count.
    const size_t rowBytes = mapfile::imageRowBytes(w);
    putU32(out, (uint32_t)mapfile::imageBytes(w, h));
    putU32(out, (uint32_t)w);
    putU32(out, (uint32_t)h);
    for (int row = 0; row < h; ++row)
    {
        const int y = h - 1 - row; // bottom row first
        const size_t start = out.size();
        for (int x = 0; x < w; ++x)
        {
            const uint32_t c = terrainColour(grid.at(x, y).terrain);
            out.push_back((uint8_t)(c & 0xFF));         // blue
            out.push_back((uint8_t)((c >> 8) & 0xFF));  // green
            out.push_back((uint8_t)((c >> 16) & 0xFF)); // red
        }
        // Fills the row with zero bytes up to its full length, counted from start because the
        // header and earlier rows are already in out.
        out.resize(start + rowBytes, 0);
    }

    // Grid block, column by column.
    putU32(out, (uint32_t)w);
    putU32(out, (uint32_t)h);
    // The order is x outside and y inside, unlike the image's rows; the reader fills its grid by
    // the same order, as the records carry no coordinates.
    for (int x = 0; x < w; ++x)
    {
        for (int y = 0; y < h; ++y)
        {
            const MapTile& tile = grid.at(x, y);
            // A border of 255 means none, and the record is then two bytes long, not three.
            if (tile.border == 255)
            {
                out.push_back(tile.terrain);
                out.push_back(tile.variant);
            }
            else
            {
                // Terrain 5, variant 2 and border 7 become 85 02 07 in hex.
                out.push_back((uint8_t)(tile.terrain | 0x80));
                out.push_back(tile.variant);
                out.push_back(tile.border);
            }
        }
    }
    return true;
}

bool saveMapArchive(const MapGrid& grid, const std::string& path, std::string* error)
{
    std::vector<uint8_t> bytes;
    if (!writeMapArchive(grid, bytes, error)) return false;
    return writeFileReplacing(path, bytes, error);
}

// Fills out as it goes, so after a false return the parts read before the problem are still there.
// The three complete flags tell how far it came, and problem says why it stopped.
bool readMapArchive(const uint8_t* data, size_t size, MapArchiveContents& out)
{
    out = MapArchiveContents{};
    ByteReader in(data, size);

    const uint8_t* header = in.take(mapfile::kHeaderSize);
    if (!header)
    {
        out.problem = "the header is shorter than 10 bytes (" + std::to_string(size) + " bytes in the file)";
        return false;
    }
    out.headerComplete = true;
    out.magicOk = header[0] == 'V' && header[1] == 'A' && header[2] == 'S' && header[3] == 'P';
    out.fileType = header[4];
    out.spare = header[5];
    for (int i = 0; i < 4; ++i)
        out.version[i] = header[6 + i];
    out.packedVersion =
        CVersionedArchive::MakeVersion(out.version[0], out.version[1], out.version[2], out.version[3]);
    if (!out.magicOk || out.fileType != mapfile::kFileType)
    {
        out.problem = "not a map archive (magic \"VASP\" and file type 3 expected)";
        return false;
    }
    if (out.packedVersion < CVersionedArchive::GetMinimumMapVersion())
    {
        out.problem = "version older than 0.0.5.9, which the game refuses";
        return false;
    }

    uint32_t skipped = 0, w = 0, h = 0;
    if (!in.u32(skipped) || !in.u32(w) || !in.u32(h))
    {
        out.problem = "the file ends inside the image block's sizes";
        return false;
    }
    out.imageSkipped = skipped;
    // Read as signed, so that 0xFFFFFFFF shows up as -1 and is refused below.
    out.imageWidth = (int32_t)w;
    out.imageHeight = (int32_t)h;
    if (out.imageWidth < 0 || out.imageHeight < 0)
    {
        out.problem = "negative image size";
        return false;
    }
    // Each row takes whole groups of four pixels, 12 bytes a group: a width of 5 gives (5 + 3) / 4
    // * 12 = 24 bytes for 15 bytes of colour. The 64-bit arithmetic holds the product even for the
    // largest 32-bit sizes.
    const uint64_t imageSize = (uint64_t)((out.imageWidth + 3LL) / 4) * 12 * (uint64_t)out.imageHeight;
    // Checked before the copy, so a false size in the file cannot ask for more memory than the
    // file has bytes.
    if (imageSize > in.left())
    {
        out.problem =
            "the image block (" + std::to_string(imageSize) + " bytes) runs past the end of the file";
        return false;
    }
    const uint8_t* pixels = in.take((size_t)imageSize);
    out.image.assign(pixels, pixels + imageSize);
    out.imageComplete = true;

    if (out.packedVersion < CVersionedArchive::MakeVersion(0, 0, 5, 38))
    {
        out.problem = "version older than 0.0.5.38: region tables come before the grid, which this reader "
                      "does not read";
        return false;
    }

    uint32_t gw = 0, gh = 0;
    if (!in.u32(gw) || !in.u32(gh))
    {
        out.problem = "the file ends inside the grid's sizes";
        return false;
    }
    out.gridWidth = (int32_t)gw;
    out.gridHeight = (int32_t)gh;
    // Compared unsigned, so a negative size counts as a huge one and is refused here too.
    if (gw < 1 || gh < 1 || gw > (uint32_t)mapfile::kMaxDimension || gh > (uint32_t)mapfile::kMaxDimension)
    {
        out.problem = "grid size " + std::to_string(gw) + " x " + std::to_string(gh) + " outside 1..1000";
        return false;
    }
    // The range check above uses the same limits as resize, so the size is accepted and at() has a
    // tile for each pair in the loops.
    out.grid.resize((int)gw, (int)gh);
    for (int x = 0; x < (int)gw; ++x)
    {
        for (int y = 0; y < (int)gh; ++y)
        {
            MapTile tile;
            uint8_t terrain = 0;
            if (!in.u8(terrain) || !in.u8(tile.variant))
            {
                out.problem = "the file ends inside the tile record of (" + std::to_string(x) + "," +
                              std::to_string(y) + ")";
                return false;
            }
            tile.terrain = terrain & 0x7F;
            // The border byte is read only when the flag is set; otherwise the tile keeps the
            // border that MapTile starts with.
            if ((terrain & 0x80) && !in.u8(tile.border))
            {
                out.problem = "the file ends inside the border byte of (" + std::to_string(x) + "," +
                              std::to_string(y) + ")";
                return false;
            }
            out.grid.at(x, y) = tile;
        }
    }
    out.gridComplete = true;

    // The game's terrain checksum, in memory order, after old city tiles became grass.
    uint32_t checksum = 0;
    for (const MapTile& tile : out.grid.tiles())
    {
        // Only the sum sees grass here; the tile in the grid keeps its city code.
        const uint32_t terrain =
            tile.terrain == TERRAIN_TYPE_CITY ? (uint32_t)TERRAIN_TYPE_GRASS : tile.terrain;
        // Turns the sum left by three bits and adds the code, so the order of the tiles matters.
        // Codes 1 then 2, neither being the city's, give 1 and then 8 + 2 = 10; the addition wraps
        // at 32 bits.
        checksum = ((checksum << 3) | (checksum >> 29)) + terrain;
    }
    out.terrainChecksum = checksum;

    // Bytes after the grid are not an error, only counted for the caller.
    out.trailingBytes = in.left();
    if (out.packedVersion <= CVersionedArchive::MakeVersion(0, 0, 5, 23))
    {
        out.problem =
            "version up to 0.0.5.23: a city block follows the grid, which this reader does not read";
        return false;
    }
    return true;
}
