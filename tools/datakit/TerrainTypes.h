// What the data kit needs of the terrain types: their engine-option names, the colour each shows
// in the map archive's image and the letter the dump draws it with.
#pragma once

#include "engine/EngineOptions.h"

#include <cstdint>

// The codes are the engine options' terrain types.
constexpr int kTerrainTypeCount = TERRAIN_TYPE_COUNT;

// The engine-option key of a type ("TERRAIN_TYPE_GRASS"), or null for a code of 26 and above.
const char* terrainTypeName(int type);
// Colour of a type in the map image, 0xRRGGBB; unknown codes are magenta so they stand out.
uint32_t terrainColour(int type);
// The dump's picture letter of a type ('!' for an unknown code).
char terrainLetter(int type);
// Water: a city may not stand on it.
inline bool isWaterTerrain(int type)
{
    return type == TERRAIN_TYPE_SHALLOW || type == TERRAIN_TYPE_OCEAN;
}
// The terrains the map generator keeps under a city; the engine options allow a city on these.
bool isCityTerrain(int type);
