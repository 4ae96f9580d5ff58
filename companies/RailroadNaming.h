// Railroad naming. For now: the list of player names read from the main ini, which lives for the
// whole run of the program. The name generator and the abbreviation rules join it later.
#pragma once

#include <string>

class CVaspIniFile;

constexpr int kMaxPlayerNames = 50;

// Reads the PlayerNames section's keys, in order, into the list (at most 50; later names are
// dropped). 0, or 6 when the section is missing or empty, or the ini reader's error.
int ReadPlayerNames(const CVaspIniFile& ini);
int GetPlayerNameCount();
// Empty outside the list.
std::string GetPlayerName(int index);
