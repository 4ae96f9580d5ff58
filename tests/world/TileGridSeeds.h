// The grid block reader's fuzz seeds. A seed is a map archive's version and grid block; it is
// kept in the corpus as annotated hex text (a line "#grid-seed", comment lines starting with '#',
// hex byte pairs), so the committed seeds can be read and reviewed. TileGridSeeds_test writes
// them from the builders here and checks the committed ones match; the fuzz target decodes them.
#pragma once

#include "tests/world/TileGridFixture.h"

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace tilegrid_test
{

constexpr char kSeedMarker[] = "#grid-seed";

// The seed's bytes: the text's hex pairs when it is a seed text, else the bytes as they are.
inline std::vector<uint8_t> decodeSeed(const uint8_t* data, size_t size)
{
    const size_t markerLength = sizeof kSeedMarker - 1;
    if (size < markerLength || std::memcmp(data, kSeedMarker, markerLength) != 0)
        return std::vector<uint8_t>(data, data + size);
    std::vector<uint8_t> out;
    int high = -1;
    bool lineStart = true, comment = false;
    for (size_t i = 0; i < size; ++i)
    {
        const char c = (char)data[i];
        if (c == '\n')
        {
            lineStart = true;
            comment = false;
            continue;
        }
        if (lineStart && c == '#') comment = true;
        if (c != ' ' && c != '\t') lineStart = false;
        if (comment) continue;
        int nibble = -1;
        if (c >= '0' && c <= '9') nibble = c - '0';
        if (c >= 'a' && c <= 'f') nibble = c - 'a' + 10;
        if (c >= 'A' && c <= 'F') nibble = c - 'A' + 10;
        if (nibble < 0) continue;
        if (high < 0)
        {
            high = nibble;
        }
        else
        {
            out.push_back((uint8_t)(high << 4 | nibble));
            high = -1;
        }
    }
    return out;
}

// A seed's text, built part by part: each part a comment line and its bytes.
class SeedText
{
public:
    explicit SeedText(const std::string& title) { m_text = std::string(kSeedMarker) + " " + title + "\n"; }
    SeedText& part(const std::string& comment, const std::vector<uint8_t>& bytes)
    {
        static const char digits[] = "0123456789abcdef";
        m_text += "# " + comment + "\n";
        for (size_t i = 0; i < bytes.size(); ++i)
        {
            m_text += digits[bytes[i] >> 4];
            m_text += digits[bytes[i] & 15];
            m_text += (i + 1) % 16 == 0 || i + 1 == bytes.size() ? '\n' : ' ';
        }
        m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.end());
        return *this;
    }
    SeedText& version(uint32_t v)
    {
        char text[64];
        std::snprintf(text, sizeof text, "archive version %u.%u.%u.%u", v >> 24, (v >> 16) & 255,
                      (v >> 8) & 255, v & 255);
        return part(text, {(uint8_t)(v >> 24), (uint8_t)(v >> 16), (uint8_t)(v >> 8), (uint8_t)v});
    }
    // The size and then one part per column; record(out, x, y) writes a tile.
    template <class Record> SeedText& grid(uint32_t width, uint32_t height, Record record)
    {
        part("grid " + std::to_string(width) + " x " + std::to_string(height),
             Bytes().u32(width).u32(height).b);
        for (uint32_t x = 0; x < width; ++x)
        {
            Bytes column;
            for (uint32_t y = 0; y < height; ++y)
                record(column, (int)x, (int)y);
            part("column " + std::to_string(x), column.b);
        }
        return *this;
    }

    const std::string& text() const { return m_text; }
    const std::vector<uint8_t>& bytes() const { return m_bytes; }

private:
    std::string m_text;
    std::vector<uint8_t> m_bytes;
};

struct Seed
{
    std::string fileName;
    SeedText text;
};

// Version bytes, then the block as the reader takes it.
inline std::vector<Seed> tileGridSeeds()
{
    std::vector<Seed> seeds;

    SeedText current("a current grid block: terrains, border marks, an old city tile, an illegal terrain");
    current.version(CVersionedArchive::GetCurrentVersion());
    current.grid(
        5, 3,
        [](Bytes& out, int x, int y)
        {
            static const int terrains[5][3] = {{4, 6, 14}, {1, 9, 13}, {5, 10, 14}, {7, 25, 30}, {3, 20, 0}};
            const int t = terrains[x][y];
            if (x == 2)
                out.tile(t, 90, y == 0 ? 0x83 : 5); // bordered column, mirrored variant
            else
                out.tile(t, (x * 3 + y) % 3 == 0 ? 0 : 1 + x + y);
        });
    seeds.push_back({"current.hex", current});

    SeedText legacy("an old grid block: the three tables before the grid, the border list after it");
    legacy.version(CVersionedArchive::MakeVersion(0, 0, 5, 37));
    Bytes countries, regions, states;
    countries.str("Countries").u32(2);
    countries.str("United States")
        .str("American")
        .str("USA")
        .u32(2)
        .str("Liberty")
        .str("Union")
        .u32(0)
        .u32(1)
        .str("Federal");
    countries.str("Canada").str("Canadian").str("CAN").u32(0).u32(1).str("Dominion").u32(0);
    regions.str("Regions").u32(2);
    regions.str("East").str("Eastern").str("EAST").u32(0).u32(0).u32(0);
    regions.str("West").str("Western").str("WEST").u32(1).str("Frontier").u32(0).u32(0);
    states.str("States").u32(1).str("Ohio").str("Ohioan").str("OH").u32(0).u32(0).u32(0);
    legacy.part("countries", countries.b).part("regions", regions.b).part("states", states.b);
    legacy.grid(3, 2,
                [](Bytes& out, int x, int y)
                { out.tile(x == 1 ? 4 : 6, 2, x == 1 && y == 0 ? 1 : kNoBorder); });
    Bytes borders;
    const uint8_t name[16] = {'B', 'o', 'r', 'd', 'e', 'r'};
    borders.u32(2)
        .u16(1)
        .raw(std::vector<uint8_t>(name, name + 16))
        .u16(0x81)
        .raw(std::vector<uint8_t>(16, 0));
    legacy.part("border list", borders.b);
    seeds.push_back({"legacy.hex", legacy});

    SeedText regionsMap("a map for the region fill: a state border down column 3, ocean down column 6");
    regionsMap.version(CVersionedArchive::GetCurrentVersion());
    regionsMap.grid(8, 4,
                    [](Bytes& out, int x, int y)
                    {
                        if (x == 3)
                            out.tile(4, 1, 1);
                        else if (x == 6)
                            out.tile(14, 1);
                        else
                            out.tile(4 + (x + y) % 3, 1);
                    });
    seeds.push_back({"regions.hex", regionsMap});
    return seeds;
}

} // namespace tilegrid_test
