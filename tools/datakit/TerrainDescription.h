// The terrain description: a text file a person writes to say what a map looks like (its size,
// a seed, coasts and lakes as polygons, rivers and mountain ranges as polylines with widths,
// forest, farm, desert and swamp areas, borders), from which the map generator paints the tiles.
// The format is documented in tools/mapgen/README.md. A bad file is reported with its line
// number; nothing in it can make the reader fail in any other way.
#pragma once

#include "tools/datakit/Diagnostic.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

enum class ShapeKind
{
    coast,
    lake,
    forest,
    farm,
    desert,
    swamp,
    mountains,
    river,
    border,
};

const char* shapeKindName(ShapeKind kind);
// Polygons fill an area; the other kinds are polylines.
bool isPolygonKind(ShapeKind kind);

struct TerrainPoint
{
    int x = 0;
    int y = 0;
    int width = -1; // -1: the shape's width
};

struct TerrainShape
{
    ShapeKind kind = ShapeKind::coast;
    int line = 0; // of the shape's header line
    std::string name;
    int rough = 0;
    int width = 1;
    int height = 0;    // mountains: 1..3
    int borderId = -1; // borders: 0..127
    bool international = false;
    uint8_t water = 14; // lakes: TERRAIN_TYPE_OCEAN or TERRAIN_TYPE_SHALLOW
    std::vector<TerrainPoint> points;
};

struct TerrainDescription
{
    int format = 0;
    uint32_t seed = 0;
    int width = 0;
    int height = 0;
    std::vector<TerrainShape> shapes; // in file order
};

namespace terrainfile
{
constexpr int kFormatVersion = 1;
constexpr size_t kMaxFileBytes = 16u << 20;
constexpr size_t kMaxLineChars = 65536;
constexpr size_t kMaxShapes = 10000;
constexpr size_t kMaxPoints = 200000;
constexpr int kMinCoordinate = -1000;
constexpr int kMaxCoordinate = 2000;
constexpr int kMaxWidth = 50;
constexpr int kMaxRough = 8;
} // namespace terrainfile

// Parses the text; on failure the error names the line and what is wrong with it.
bool parseTerrainDescription(std::string_view text, const std::string& fileName, TerrainDescription& out,
                             Diagnostic& error);
bool loadTerrainDescription(const std::string& path, TerrainDescription& out, Diagnostic& error);

// Reads a whole text file of at most maxBytes; false when it cannot be read or is larger.
bool readTextFile(const std::string& path, size_t maxBytes, std::string& out, std::string& reason);
