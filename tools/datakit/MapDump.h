// The dump: a map archive printed back in words (header, version, image and grid sizes, terrain
// counts, a coarse picture, the borders), for a person checking what a map holds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Appends the dump to out. False when the bytes are not a complete current map archive; the dump
// then shows what was read and says where the file goes wrong.
bool dumpMapArchive(const uint8_t* data, size_t size, std::string& out);

namespace mapdump
{
// The picture is at most this many characters wide and high; larger maps are drawn one
// character for a square of tiles.
constexpr int kPictureMaxSize = 100;
} // namespace mapdump
