// Paths of data files. The data comes from a case-insensitive world with backslashes, so every
// path the game opens goes through resolvePath first.
#pragma once

#include <string>
#include <string_view>

namespace platform
{

// Backslashes become slashes; each component that does not exist exactly is matched without
// regard to case among its directory's entries. Components with no match are kept as given, so
// the result also names files that are about to be created.
std::string resolvePath(std::string_view path);

// Only the separator change, no lookup.
std::string toSlashes(std::string_view path);

bool fileExists(std::string_view path);
bool directoryExists(std::string_view path);

// Creates the directory (not its parents); true when it exists afterwards.
bool createDirectory(std::string_view path);

// The folder of the running executable, without a trailing slash.
std::string executableDirectory();

} // namespace platform
