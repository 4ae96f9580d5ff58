// Writing a generated file whole: into a temporary file beside it, renamed over the old one, so a
// failed write never leaves half a file where the game looks for it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// False, with the reason, when the bytes could not be written or the file not replaced; no
// temporary file is left behind.
bool writeFileReplacing(const std::string& path, const std::vector<uint8_t>& bytes, std::string* error);
