// The map loader's fuzz seeds: whole map archives (header, image block, grid block and, for old
// versions, the region tables, the border list and the city block), kept in the corpus as
// annotated hex text like the grid block's seeds, and the city text file the fuzz target loads
// beside each of them. MapArchiveSeeds_test writes the seeds from the builders here and checks
// that the committed ones match and load.
#pragma once

#include "tests/world/TileGridSeeds.h"

#include <string>
#include <vector>

namespace mapload_seeds
{

using tilegrid_test::Bytes;
using tilegrid_test::Seed;
using tilegrid_test::SeedText;

constexpr int kSeedWidth = 8;
constexpr int kSeedHeight = 6;

// The city file beside every archive: two cities either side of a region border down column 3,
// an anchor line and a mandatory pair. The engine figures the fuzz target sets (ten miles a
// square, track up to fifty miles) make them neighbours.
inline std::string seedCityText()
{
    std::string text = "NORM fuzz map\n";
    auto table = [&](const char* header, std::vector<const char*> keys)
    {
        text += std::string(header) + " " + std::to_string(keys.size()) + "\n";
        for (const char* key : keys)
            text += std::string("\"") + key + "\" \"" + key + "\" \"" + key +
                    "\"\n words 0\n words 0\n words 0\n";
    };
    table("[COUNTRIES]", {"USA"});
    table("[REGIONS]", {"East", "West"});
    table("[STATES]", {"NONE", "OH"});
    const char* decades = " 5 10 15 20 25 30 35 40 45 50 55 60 65 70 75 80 85 90 95 100 105";
    text += std::string("Alpha Alp AAA OH 1 East USA x 1 1 2 1 -1 -1 -1 -1 y") + decades + " CG\n";
    text += std::string("\"Beta Town\" \"Beta\" BBB OH 0 West USA x 5 2 -1 -1 -1 -1 -1 -1 y") + decades +
            " ------P- 1,1\n";
    text += "[BORDERS]\n";
    for (int y = 0; y < kSeedHeight; ++y)
        text += "3," + std::to_string(y) + " R 1\n";
    text += "[END_BORDERS]\n[ANIM]\nAAA 1,2 3,4 5,6 7,8\n[ILLEGAL_PAIRS]\n[MANDATORY_PAIRS]\nAAA BBB\n";
    return text;
}

inline SeedText& header(SeedText& seed, uint32_t version)
{
    return seed.part("header: magic, file type 3, a spare byte, version", Bytes()
                                                                              .u8('V')
                                                                              .u8('A')
                                                                              .u8('S')
                                                                              .u8('P')
                                                                              .u8(3)
                                                                              .u8(0)
                                                                              .u8(version >> 24)
                                                                              .u8((version >> 16) & 255)
                                                                              .u8((version >> 8) & 255)
                                                                              .u8(version & 255)
                                                                              .b);
}

// The image: the skipped word, the size, then rows of ((w + 3) / 4) x 12 bytes.
inline SeedText& image(SeedText& seed)
{
    const uint32_t row = (kSeedWidth + 3) / 4 * 12;
    seed.part("image block: skipped word, width, height",
              Bytes().u32(row * kSeedHeight).u32(kSeedWidth).u32(kSeedHeight).b);
    for (int r = 0; r < kSeedHeight; ++r)
    {
        Bytes pixels;
        for (uint32_t i = 0; i < row; ++i)
            pixels.u8((int)((r * 40 + i * 7) & 255));
        seed.part("image row " + std::to_string(r), pixels.b);
    }
    return seed;
}

// Grass with ocean down column 6 and an international border mark on (0, 5).
inline void seedTile(Bytes& out, int x, int y)
{
    if (x == 6)
        out.tile(TERRAIN_TYPE_OCEAN, 1);
    else if (x == 0 && y == 5)
        out.tile(TERRAIN_TYPE_GRASS, 2, 0x82);
    else
        out.tile((x + y) % 3 == 0 ? TERRAIN_TYPE_FARM : TERRAIN_TYPE_GRASS, 0);
}

inline SeedText& oldTables(SeedText& seed)
{
    Bytes countries, regions, states;
    countries.str("Countries").u32(1).str("United States").str("American").str("USA").u32(0).u32(0).u32(0);
    regions.str("Regions").u32(2);
    regions.str("East").str("Eastern").str("East").u32(1).str("Seaboard").u32(0).u32(0);
    regions.str("West").str("Western").str("West").u32(0).u32(0).u32(0);
    states.str("States").u32(2);
    states.str("None").str("None").str("NONE").u32(0).u32(0).u32(0);
    states.str("Ohio").str("Ohioan").str("OH").u32(0).u32(0).u32(0);
    return seed.part("countries", countries.b).part("regions", regions.b).part("states", states.b);
}

// One record of the old city block: the fixed 74 bytes, the partners, the three names.
inline Bytes oldCity(int id, int region, int x, int y, std::vector<int> mandatory, const std::string& name,
                     const std::string& key)
{
    Bytes out;
    out.u16((uint32_t)id).u8(region).u8(0).u8(1).u8(0x12).u8(0x43).u8(0).u8(0).u8(0);
    out.u16((uint32_t)x).u16(0xFFFF).u16(0xFFFF).u16(0xFFFF);
    out.u16((uint32_t)y).u16(0xFFFF).u16(0xFFFF).u16(0xFFFF);
    out.u16(40);
    for (int d = 0; d < 21; ++d)
        out.u16(d % 4 == 0 ? (uint32_t)(10 + d) : 0xFFFF);
    out.u16(0).u16((uint32_t)mandatory.size());
    for (int m : mandatory)
        out.u16((uint32_t)m);
    out.str(name).str(name.substr(0, 4)).str(key);
    return out;
}

inline std::vector<Seed> mapArchiveSeeds()
{
    std::vector<Seed> seeds;

    SeedText current("a current map archive: header, image, grid; the cities come from the city file");
    header(current, CVersionedArchive::GetCurrentVersion());
    image(current);
    current.grid(kSeedWidth, kSeedHeight, seedTile);
    seeds.push_back({"current.hex", current});

    SeedText tables("an archive of 0.0.5.30: the tables before the grid and the borders after it");
    header(tables, CVersionedArchive::MakeVersion(0, 0, 5, 30));
    image(tables);
    oldTables(tables);
    tables.grid(kSeedWidth, kSeedHeight, seedTile);
    tables.part("border list", Bytes().u32(1).u16(0x81).raw(std::vector<uint8_t>(16, 'b')).b);
    seeds.push_back({"tables.hex", tables});

    SeedText cities("an archive of 0.0.5.23: tables, grid, borders and the old city block");
    header(cities, CVersionedArchive::MakeVersion(0, 0, 5, 23));
    image(cities);
    oldTables(cities);
    cities.grid(kSeedWidth, kSeedHeight, seedTile);
    cities.part("border list", Bytes().u32(0).b);
    cities.part("city count", Bytes().u32(2).b);
    cities.part("city 0", oldCity(0, 0, 1, 1, {1}, "Old Alpha", "OAA").b);
    cities.part("city 1", oldCity(1, 1, 5, 3, {}, "Old Beta", "OBB").b);
    seeds.push_back({"cities.hex", cities});
    return seeds;
}

} // namespace mapload_seeds
