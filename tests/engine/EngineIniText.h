// A main ini file with every engine section the engine options read, with figures chosen so
// that each field can be told apart, and a helper that swaps one line of it for a test's case.
#pragma once

#include "engine/EngineOptions.h"

#include <string>

// Builds the ini text in two stages: a fixed literal with the plain sections, then a loop that
// appends 26 terrain lines whose figures are computed from the record number. The literal ends
// with the [TerrainCosts] header, so the generated lines land in that section, and a section added
// after that header would swallow them. ReplaceIniLine works on the finished text and returns a
// changed copy, so calls can be nested to alter several lines. Tests compare against results
// worked out from these figures, so a change here must be matched in their expected values.
inline std::string EngineIniText()
{
    // Passenger and freight keys of [Cargo] take neighbouring numbers, 11 and 12, 13 and 14, up to
    // 25 and 26, so a value stored in the wrong slot shows. Irregular lines carry cases of their
    // own: the third tunnel row has three numbers, CTC has five, and [FreightModifiers] is empty.
    std::string text = "; main settings\n"
                       "[Costs]\n"
                       "STATION_COST_NEW=50000\n"
                       "STATION_COST_ADDL=25000\n"
                       "STATION_ANNUAL_MAINT=5000\n"
                       "TRACK_ANNUAL_MAINT_PER_MILE=100\n"
                       "TRACK_COST_PER_TRAFFIC_MILE_100S=7\n"
                       "TRAIN_MAINT_MULTIPLIER_IN_SERVICE=101\n"
                       "TRAIN_MAINT_MULTIPLIER_IN_POOL=51\n"
                       "[Units]\n"
                       "MILES_PER_MAP_SQUARE=4\n"
                       "BASE_WORK_RATE=10\n"
                       "BASE_WAGE_RATE=120\n"
                       "LOCOMOTIVE_SPEED_MULTIPLIER=102\n"
                       "LOCOMOTIVE_COST_MULTIPLIER=110\n"
                       "LOCOMOTIVE_MAINT_MULTIPLIER=90\n"
                       "LAND_COST_MULTIPLIER=80\n"
                       "LOCO_SCRAP_VALUE=15\n"
                       "LAY_TRACK_MAXIMUM_DISTANCE=40\n"
                       "TRACK_CROSSING_COST_OWNER=1000\n"
                       "TRACK_CROSSING_COST_OTHER=5000\n"
                       "TRACK_CROSSING_COST_INTL_BORDER=20000\n"
                       "ELECTRIFICATION_COST_PER_MILE=30000\n"
                       "ELECTRIFICATION_MAINT_PER_YEAR_PER_MILE=300\n"
                       "ELECTRIFICATION_DATE_AVAILABLE=1905\n"
                       "MANAGER_MINIMUM_HIRE_MONTHS=6\n"
                       "OnTheWayThresholdSingleTile=70\n"
                       "OnTheWayThresholdMultiTile=55\n"
                       "NoMoneyMonths=48\n"
                       "EXTRATRACKS_0=100\n"
                       "EXTRATRACKS_1=180\n"
                       "EXTRATRACKS_2=250\n"
                       "EXTRATRACKS_3=310\n"
                       "[Cargo]\n"
                       "PASS_EXPIRATION_BASE=11\n"
                       "FRT_EXPIRATION_BASE=12\n"
                       "PASS_EXPIRATION_PERDIST=13\n"
                       "FRT_EXPIRATION_PERDIST=14\n"
                       "PASS_EXPIRATION_MINIMUM=15\n"
                       "FRT_EXPIRATION_MINIMUM=16\n"
                       "PASS_VALUE_BASE=17\n"
                       "FRT_VALUE_BASE=18\n"
                       "PASS_VALUE_PERDIST=19\n"
                       "FRT_VALUE_PERDIST=20\n"
                       "PASS_LATE_VALUE=21\n"
                       "FRT_LATE_VALUE=22\n"
                       "PASS_EXPIRE_ON_DOCK=23\n"
                       "FRT_EXPIRE_ON_DOCK=24\n"
                       "PASS_EXPIRE_IN_ROUTE=25\n"
                       "FRT_EXPIRE_IN_ROUTE=26\n"
                       "CARGO_GENERATOR_POPULATION_DIVISOR_PASS=1000\n"
                       "CARGO_GENERATOR_POPULATION_DIVISOR_FRT=2000\n"
                       "CARGO_GENERATOR_BASE_RATE_PASS=5\n"
                       "CARGO_GENERATOR_BASE_RATE_FRT=7\n"
                       "CARGO_GENERATOR_RATE_MULTIPLIER=103\n"
                       "CARGO_GENERATOR_POPULATION_THRESHOLD_PASS=1 2 3 4 5 6 7 8 9 10\n"
                       "CARGO_GENERATOR_POPULATION_THRESHOLD_FRT=10 20 30 40 50 60 70 80 90 -100\n"
                       "[TrafficModifiers]\n"
                       "1830=50\n"
                       "1900=150\n"
                       "[PassengerModifiers]\n"
                       "2030=75\n"
                       "[FreightModifiers]\n"
                       "[TariffModifiers]\n"
                       "1840=90\n"
                       "[TunnelData]\n"
                       "CostMultiplier=60\n"
                       "1=1850 500000 200 3\n"
                       "2=1870 900000 400 4\n"
                       "3=1890 2000000 600\n"
                       "[TerrainRunCosts]\n"
                       "TERRAIN_RUN_TYPE_FLAT=100\n"
                       "TERRAIN_RUN_TYPE_HILLS_1=150\n"
                       "TERRAIN_RUN_TYPE_HILLS_2=210\n"
                       "TERRAIN_RUN_TYPE_MOUNTAIN_1=333\n"
                       "TERRAIN_RUN_TYPE_MOUNTAIN_2=400\n"
                       "TERRAIN_RUN_TYPE_MOUNTAIN_3=500\n"
                       "TERRAIN_RUN_TYPE_IMPASSIBLE=9999\n"
                       "[SignalData]\n"
                       "Timetable=1830 1880 1000 100 80 40\n"
                       "Block Signals=1870 1950 5000 300 100 60\n"
                       "CTC=1920 2100 20000 600 120\n"
                       "[Influence]\n"
                       "BUILD_SHORTLINE_COST=3000000\n"
                       "CONSTRUCTION_HALTED_PENALTY=2\n"
                       "[LocomotiveData]\n"
                       "Planet=\"Planet class\" F 25 30 3 6 55 7 1830 1850 S M 110 95 3 21 \"none\"\n"
                       "[CarData]\n"
                       "Tender=T 1830 1960 0\n"
                       "[TerrainCosts]\n";
    // Record 0 dearer than the cheapest others; woods the cheapest land, swamp the least work.
    for (int t = 0; t < 26; ++t)
    {
        // The formula gives 110 at its lowest, for t = 1, so the 60 of t = 6 is the minimum of the
        // whole column.
        int row = t == 0 ? 500 : t == 6 ? 60 : 100 + 10 * t;
        // Records other than 0 and 12 get 51 to 75, which leaves the 30 of t = 12 as the minimum.
        int work = t == 0 ? 400 : t == 12 ? 30 : 50 + t;
        const char* resources = t == 4 ? "Cg" : t == 5 ? "cGTOMFP" : t == 7 ? "-" : "x";
        // Ten figures and then the resource word; a line with no word is rejected by the reader.
        // For t = 4 this gives "140 54 4 5 0 1 4 1 4 -4 Cg". The third figure stays within 0 to 6,
        // one for each line of [TerrainRunCosts].
        text += std::string(GetTerrainTypeKey(t)) + "=" + std::to_string(row) + " " + std::to_string(work) +
                " " + std::to_string(t % 7) + " " + std::to_string(t + 1) + " " + std::to_string(t % 2) +
                " " + std::to_string((t + 1) % 2) + " " + std::to_string(t % 5) + " " +
                std::to_string(t % 3) + " " + std::to_string(t) + " " + std::to_string(-t) + " " + resources +
                "\n";
    }
    return text;
}

// The text with the first line that starts with prefix replaced by line (or dropped when empty).
inline std::string ReplaceIniLine(std::string text, const std::string& prefix, const std::string& line)
{
    // The leading newline ties the match to the start of a line, so a prefix inside another line
    // is not hit. It also means that the very first line of the text cannot be replaced.
    size_t at = text.find("\n" + prefix);
    // An unmatched prefix gives the text back unchanged and without any signal, so a misspelt one
    // leaves a test running on the good file.
    if (at == std::string::npos) return text;
    size_t end = text.find('\n', at + 1);
    // The span runs from the first character of the line through its newline: with "\nA=1\nB", at
    // is 0 and end is 4, so four characters from index 1 go. Taking the newline along lets an
    // empty replacement drop the line without leaving a blank one.
    text.replace(at + 1, end - at, line.empty() ? "" : line + "\n");
    return text;
}
