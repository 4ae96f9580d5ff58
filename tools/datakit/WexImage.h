// One image of the UI data file as the data kit writes it: the pixels as an image record stores
// them, and the record itself (raw, raw trimmed to its non-key pixels, or JPEG), written byte by
// byte from the record's layout. Rows are bottom-up; pixel bytes are blue, green, red (and a
// fourth byte at 32 bits). The key is magenta at 24 and 32 bits and a first byte 0 below that.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

enum class WexImageKind
{
    Raw,
    Trimmed, // cut to the rectangle of its non-key pixels
    Jpeg,    // 8- or 24-bit only
};

struct WexImage
{
    std::string name; // with its extension (".bmp"), at most 82 bytes
    uint8_t permanent = 0;
    int32_t width = 0, height = 0; // full size
    int32_t bitsPerPixel = 24;     // 8, 16, 24 or 32
    std::vector<uint8_t> pixels;   // full-size rows, bottom-up, each padded to the stride
    WexImageKind kind = WexImageKind::Raw;
    bool inNameIndex = true; // listed among the image list's index entries

    // Bytes from one row to the next: the row's bytes rounded up to a multiple of 4.
    static int32_t strideFor(int32_t width, int32_t bitsPerPixel);
    int32_t stride() const { return strideFor(width, bitsPerPixel); }
    // An image of the size with zeroed pixels of the right length.
    static WexImage blank(const std::string& name, int32_t width, int32_t height, int32_t bitsPerPixel);
    // The pixel's first byte at (x, y), y counted from the top; no check.
    uint8_t* at(int32_t x, int32_t y);
    const uint8_t* at(int32_t x, int32_t y) const;
};

// The image record (kind byte first). False with a reason for an image whose size, depth, pixel
// count or name does not fit the record.
bool writeImageRecord(const WexImage& image, std::vector<uint8_t>& out, std::string* error);

// The rectangle of the image's non-key pixels in full-image coordinates (top-left origin, right
// and bottom exclusive); false when every pixel is the key.
bool imageTrimRect(const WexImage& image, int32_t rect[4]);
