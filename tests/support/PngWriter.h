// A small PNG writer for the window tests, which keep their screen captures beside the build:
// 8-bit RGB rows, compressed with stored (uncompressed) deflate blocks, so that no image library
// is needed and any viewer opens the file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// rgb holds height rows of width x 3 bytes (red, green, blue), pitch bytes apart. False when the
// file cannot be written.
bool WritePngRgb(const std::string& path, int width, int height, const uint8_t* rgb, size_t pitch);
