// The map generator: paints a terrain description onto a tile grid, then fits the cities of the
// city text file into it (land a city may stand on, no border mark under a city, the city file's
// own border lines applied as the game applies them), and runs the game's own region fill to warn
// where a city would not end up inside its own region. Everything is integer arithmetic over
// ordered data, and the only randomness is a hash of the seed, the shape and the tile, so the same
// inputs give the same grid on every build and in every order of evaluation.
#pragma once

#include "tools/datakit/CityFile.h"
#include "tools/datakit/Diagnostic.h"
#include "tools/datakit/MapArchive.h"
#include "tools/datakit/TerrainDescription.h"

#include <cstdint>
#include <string>
#include <vector>

struct MapGeneration
{
    MapGrid grid;
    // The region index the game's fill gives each tile, row by row; 255 where no fill reached.
    std::vector<uint8_t> regions;
    // Warnings about the city file, with its line numbers.
    Diagnostics messages;
    int cityTilesRetyped = 0;   // city tiles whose terrain was changed to one a city allows
    int cityBordersRemoved = 0; // description border marks taken off city tiles
};

// Steps 1 to 6 of the painting order: the description alone.
void paintTerrain(const TerrainDescription& description, MapGrid& grid);

// The whole generation. cityFileName is used in the messages.
void generateMap(const TerrainDescription& description, const CityFile& cities,
                 const std::string& cityFileName, MapGeneration& out);

// The game's own region fill over a grid, for every city in order; regions that meet are reported
// to messages (when given).
void fillRegions(const MapGrid& grid, const CityFile& cities, const std::string& cityFileName,
                 std::vector<uint8_t>& regions, Diagnostics* messages);
