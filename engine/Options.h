// Loading and saving of every option set, and the few private-profile helpers the option sets
// share. All sets are read at start-up: the user options, the game options and the opponent
// settings from user.ini, the display and engine options from the main ini file. Saving writes
// back only the three sets that belong to the user.
#pragma once

#include "lib/Machine.h"
#include "platform/Locks.h"
#include "platform/Profile.h"

#include <cstddef>
#include <cstdint>
#include <string>

// Guards the global option sets that the interface edits while another thread copies them (the
// game object's copies at set-up) or saves them (the engine thread when a game starts).
// The calling thread's machine's lock of the option sets, and the instances of every machine.
platform::CriticalSection& GetOptionSetsLock();
MachineInstances<platform::CriticalSection>& GetOptionSetsLockInstances();

// Fills every option set; returns the engine options' code (0 when they read cleanly).
int LoadAllOptions(const char* mainIniPath, const char* userIniPath);

// Writes the user options, the game options and the opponent settings to user.ini, replacing the
// file once. Failed writes are not reported: the file keeps what it had.
void SaveAllOptions(const char* userIniPath);

// A key's text, its current value serving as the default, cut to maxChars characters (files are
// outside input: a long line never grows a field beyond its size).
std::string ReadOptionText(const char* section, const char* key, const char* def, size_t maxChars,
                           const char* path);
// Integer keys: the current value is the default; booleans are any non-zero integer.
int32_t ReadOptionInt(const char* section, const char* key, int32_t current, const char* path);
bool ReadOptionBool(const char* section, const char* key, bool current, const char* path);

// Numbers are written as "%d", booleans as "1" or "0"; the file changes when the writer commits.
void WriteOptionInt(const char* section, const char* key, int32_t value, platform::ProfileWriter& out);
void WriteOptionBool(const char* section, const char* key, bool value, platform::ProfileWriter& out);
void WriteOptionText(const char* section, const char* key, const std::string& value,
                     platform::ProfileWriter& out);
