// Facts about the machine and the person using it that the game asks the system for: the login
// name that seeds the default player name, and the physical memory free for the program, from
// which the map view sizes its image caches.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace platform
{

// The name of the account running the program (the password database, else $USER, else
// $LOGNAME), cut to maxChars characters. False, and the name empty, when none is known.
bool getLoginName(std::string& name, size_t maxChars = 127);

// Physical memory available to programs now, in bytes (MemAvailable of /proc/meminfo, else the
// free and buffer memory that sysinfo reports); 0 when neither answers.
uint64_t getAvailablePhysicalMemory();

} // namespace platform
