// Every city of the map, indexed by city id, and the reading of the map's city text file (.pmp):
// the country, region and state tables, the city lines, the border lines, the animation anchors
// and the illegal and mandatory city pairs. After reading, each city gets its list of the ten
// cities track may join it to, and the array checks that names, keys and places are unique and
// that every city can be reached from the first. Early map archives carried the cities in a
// binary block of their own, read here too.
#pragma once

#include "world/City.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

class CTileGrid;
class CVersionedArchive;

// Results of the old city block's reader.
constexpr int CITYBLOCK_TRUNCATED = 112; // the archive ends inside a record
constexpr int CITYBLOCK_BAD_COUNT = 113; // a count below 1, or more than city ids can name

// Ids run from 0 to 65534; 65535 is no city.
constexpr int kMaxCities = 65535;

// Longest words of a city line; a longer word makes the line unreadable.
constexpr size_t kCityNameMax = 91;
constexpr size_t kCityKeyMax = 19;
constexpr size_t kCityCountryMax = 27;
constexpr size_t kCityLettersMax = 15;
constexpr size_t kAnimationKeyMax = 27;

// The fields of a city line that the reader keeps.
struct CityLineFields
{
    std::string name, shortName, abbreviation, state, region, country, letters;
    int32_t smallNumber = 0;
    int32_t tiles[2 * kCityTileCount] = {};
    int32_t decades[kCityDecadeCount] = {};
};

// A city line, its first two fields quoted when it begins with a double quote: false when it does
// not give all 39 fields, each word within its width. The data kit's map generator reads the lines
// with it too, so that it sees the cities the game will.
bool ScanCityLine(const std::string& line, CityLineFields& out);

// d = max(year - 1830, 0); decade = d / 10, at most 20; the year within it d - 10 x decade, 0 when
// that is outside 0..9.
void SplitYearToDecade(int year, int& decade, int& yearInDecade);

class CCityArray
{
public:
    CCityArray() = default;
    virtual ~CCityArray();
    CCityArray(const CCityArray&) = delete;
    CCityArray& operator=(const CCityArray&) = delete;

    // Slots, empty ones included.
    int GetCount() const { return (int)m_cities.size(); }
    // Null outside the array.
    CCity* GetCity(int index) const;
    // The slot of a city of this array, -1 for any other pointer (one already deleted too).
    int IndexOf(const CCity* city) const;

    // A city on count tiles (x, y pairs) in the first empty slot, or appended; its id is its
    // slot. Null when the ids are used up.
    CCity* CreateCity(const int32_t* tiles, int count);
    // Every used tile of the city that lies on the grid points to it.
    static void LinkCityToTiles(CTileGrid& grid, CCity* city);
    void DeleteAll();
    // The first city whose abbreviation equals the text without regard to case.
    CCity* FindByKey(const char* abbreviation) const;

    // The city text file, into this array and the game's tile grid. Returns 0; a file it cannot
    // read is logged and leaves what was read, and the map loader's own check finds the damage.
    int ReadFromTextFile(const char* path);
    // The old city block: 0, CITYBLOCK_BAD_COUNT or CITYBLOCK_TRUNCATED (the cities read so far
    // stay).
    int LoadFromArchive(CVersionedArchive& archive);

    // Each city's ten neighbours from distance, the illegal and the mandatory pairs.
    void BuildNeighbours();
    // Empties every neighbour slot whose city does not list this one in return.
    void DropOneWayNeighbours();
    // Whether every city can be reached from city 0 over the neighbour lists.
    bool CalcCities();
    // Duplicate keys, names and places, ids out of place and unreached cities: the error count.
    int CheckDuplicates();

    // Every tick, every city hands its cargo that may leave to the segments (CityCargo.cpp).
    void AssignCargoToSegments();

    // Cargo generation (CityCargoGeneration.cpp). Each day, the cargo of a class in every city.
    void GenerateNewCargo(int cargoClass);
    // Each new year: the year's populations, then the generators for passengers and freight.
    void CalculateNewPopulation(int year);
    // The population part alone: every city's population for the year.
    void SetPopulationsForYear(int year);
    // The year's pairing of cities into links of the class, in ten passes drawn on the "engine"
    // stream; for freight the ports then get one-way links. Existing links are resized.
    void AllocateCargo(int cargoClass);
    // Every generator's quantity again, after the economy changed.
    void RecomputeCargoQuantities();
    // A new game's start, once its companies exist: the populations for the start year, the
    // links of both classes, then the routing tables searched in full.
    void StartGame(int startYear);

    void ComputeTrackCapacities();
    // Every city's access level becomes its base level.
    void ResetAccessLevels();
    // The rate of every city where the company has its headquarters or track, or of every city
    // for -1.
    void UpdateRateStates(int player);

private:
    enum ReadFailure
    {
        READ_OK = 0,
        READ_BAD_INPUT, // an integer failure: a bad line
        READ_FILE,      // the file could not be opened or read
        READ_UNEXPECTED // a city key that names no city
    };

    void store(int index, CCity* city);
    ReadFailure readTextFile(std::FILE* file);
    ReadFailure readCityLine(const std::string& line);
    ReadFailure readAnimationLine(const std::string& line);
    ReadFailure readPairLine(const std::string& line, bool mandatory);
    // Truncated miles between the first tiles of two slots.
    int32_t distanceBetween(int a, int b) const;
    // The ports' one-way freight links after the year's passes; done is the passes' flag array.
    void allocatePortCargo(std::vector<uint8_t>& done);

    std::vector<CCity*> m_cities;
    std::unordered_map<const CCity*, int> m_slots;
};
