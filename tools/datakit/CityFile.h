// The parts of the city text file (.pmp) that the map generator needs: the country, region and
// state tables' key names, each city's tiles, state and region, and the border lines. The file is
// walked the way the game's city file reader walks it, with the game's own readers of its lines
// and tables, so that the generator sees the same cities and border marks the game will, and can
// warn, by line number, where the game would stop reading.
#pragma once

#include "tools/datakit/Diagnostic.h"

#include <string>
#include <string_view>
#include <vector>

struct CityRecord
{
    int line = 0;
    std::string name;
    std::string abbreviation;
    std::string stateName;
    std::string regionName;
    std::string countryName;
    int state = -1; // index into the state table, -1 when the name is not there
    int region = -1;
    int country = -1;
    int tiles[4][2] = {{-1, -1}, {-1, -1}, {-1, -1}, {-1, -1}};

    // A tile the game links to the city: neither coordinate is -1.
    bool isTileUsed(int i) const { return tiles[i][0] != -1 && tiles[i][1] != -1; }
};

struct CityBorderLine
{
    int line = 0;
    int x = 0;
    int y = 0;
    char type = 0;
    int id = 0;
    bool parsed = false; // the line gave its four fields
};

struct CityFile
{
    // Key names by index (an empty name for a row the game leaves empty).
    std::vector<std::string> countries;
    std::vector<std::string> regions;
    std::vector<std::string> states;
    std::vector<CityRecord> cities; // in file order, which is city id order
    std::vector<CityBorderLine> borders;
    // The game reads the city lines to their end (a malformed line stops its reading there).
    bool complete = true;
};

namespace cityfile
{
constexpr size_t kMaxFileBytes = 16u << 20;
}

// False only when the file cannot be read at all or its first line is not "NORM..." (the game
// then reads no city); problems further on are warnings, with what was read before them kept.
bool parseCityFile(std::string_view text, const std::string& fileName, CityFile& out, Diagnostics& messages);
bool readCityFile(const std::string& path, CityFile& out, Diagnostics& messages);
