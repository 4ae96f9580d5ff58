// Railroad naming: the generator that invents a company's railroad name from one or two cities
// (its headquarters, or the two ends of its first track), the rule that turns a name into its
// abbreviation of two to four characters, and the check that no other company holds that
// abbreviation. Also the compass direction between two map points, the naming words of the map's
// state and country tables, and the list of player names read from the main ini, which lives for
// the whole run of the program.
#pragma once

#include <cstddef>
#include <string>

class CCity;
class CVaspIniFile;

constexpr int kMaxPlayerNames = 50;
// A generated name is at most this long; an abbreviation has 2 to 4 characters.
constexpr size_t kMaxGeneratedRailroadName = 27;
constexpr size_t kMinRailroadAbbrev = 2;
constexpr size_t kMaxRailroadAbbrev = 4;
// The naming method that takes the scenario's suggestion.
constexpr int kNamingMethodScenario = 50;
// The generator gives up on the naming methods after this many candidates and makes a numbered
// name instead, so a map whose words cannot give a free abbreviation still ends.
constexpr int kMaxNamingIterations = 200;

// Reads the PlayerNames section's keys, in order, into the list (at most 50; later names are
// dropped). 0, or 6 when the section is missing or empty, or the ini reader's error.
int ReadPlayerNames(const CVaspIniFile& ini);
int GetPlayerNameCount();
// Empty outside the list.
std::string GetPlayerName(int index);

// Always ends with a name and an abbreviation that ValidateRailroadName accepted. The second city
// may be null. The scenario's suggestion for the player is tried first. Draws from the game's "UI"
// stream; reads the companies, the cities and the map's tables.
void GenerateRailroadName(int player, const CCity* firstCity, const CCity* secondCity, std::string& name,
                          std::string& abbreviation);

// One naming method's candidate (methods 0 to 29) at a pass; false when the method fails: its
// pass bound is exceeded, its condition does not hold or a word source gives nothing.
bool MakeRailroadNameCandidate(int method, int pass, const CCity* firstCity, const CCity* secondCity,
                               std::string& candidate);

// The name's abbreviation, checked. With a message buffer (the naming screen) the reason for a
// refusal is written into it and a word may repeat the one before it; without one (generated
// names) it may not. The abbreviation is stored only when accepted.
bool MakeDirectionalRailroadName(const char* name, std::string& abbreviation, std::string* message);
// 2 to 4 characters and held by no company.
bool ValidateRailroadName(const char* abbreviation, std::string* message);

// The direction from the first map point to the second: 0 north, then clockwise to 7 north-west.
int CompassDirection(int x1, int y1, int x2, int y2);
// A landmark word of the state; false when the state has none.
bool GetLandmarkName(int state, std::string& text);

// The game's state and country tables; names of form 0, ids -1 when not found.
const char* GetStateName(int id);
int GetStateIdByName(const char* name);
int GetCountryIdByName(const char* name);
const char* GetCountryName(int id);
