// Image colours and dump letters of the terrain types.
#include "tools/datakit/TerrainTypes.h"

namespace
{

struct TerrainInfo
{
    uint32_t colour;
    char letter;
};

// Colours chosen so that the one-pixel-a-tile image reads as a small map: blue water, green
// land, yellow farms and deserts, brown to white heights, bright blue rivers.
const TerrainInfo kTerrains[kTerrainTypeCount] = {
    {0x000000, '?'}, {0xA03C3C, 'C'}, {0xB4A08C, 'u'}, {0xDCC88C, 'd'}, {0x78A84A, '.'}, {0xC8C064, 'f'},
    {0x2E6A30, 'w'}, {0x9A9C5A, 'h'}, {0x8C8052, 'H'}, {0x8A6E4E, 'm'}, {0x7C6A62, 'M'}, {0xE6E6E6, 'A'},
    {0x5A7850, 's'}, {0x4A86C0, '-'}, {0x1E4C8C, '~'}, {0xB4B872, 'g'}, {0x5C96A0, 'o'}, {0x8CA8B0, 'o'},
    {0x3C6ED2, 'R'}, {0x5A8CDC, 'r'}, {0x3C6ED2, 'R'}, {0x5A8CDC, 'r'}, {0x5A8CDC, 'r'}, {0x5C96A0, 'o'},
    {0x5C96A0, 'o'}, {0x847454, 't'},
};

} // namespace

const char* terrainTypeName(int type)
{
    return GetTerrainTypeKey(type);
}

uint32_t terrainColour(int type)
{
    return type >= 0 && type < kTerrainTypeCount ? kTerrains[type].colour : 0xFF00FF;
}

char terrainLetter(int type)
{
    return type >= 0 && type < kTerrainTypeCount ? kTerrains[type].letter : '!';
}

bool isCityTerrain(int type)
{
    return type == TERRAIN_TYPE_GRASS || type == TERRAIN_TYPE_FARM || type == TERRAIN_TYPE_DESERT ||
           type == TERRAIN_TYPE_SUBURB;
}
