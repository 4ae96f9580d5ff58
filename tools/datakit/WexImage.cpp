/*
 * Turns an image held in memory into the bytes of its image record. The record writer checks
 * depth, size, pixel count and name length first, then either hands over to the JPEG coder or
 * appends a kind byte, the trim rectangle if there is one, the size fields and the rows. Pixel
 * access and the trim search count y from the top while memory runs bottom-up, so the writer walks
 * y downwards to keep the stored order. A failed check or coding leaves the output as it was.
 */
#include "tools/datakit/WexImage.h"

#include "Source/dib/JpegErrorManager.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace
{

constexpr int32_t kMaxSide = 8192;
constexpr size_t kMaxName = 82; // the entry's 83 bytes hold the terminator too

void putLE(std::vector<uint8_t>& out, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        out.push_back((uint8_t)(v >> (8 * i)));
}

// At 32 bits magenta is the key only with a fourth byte of 0. At 8 and 16 bits the first byte
// alone decides, so a 16-bit pixel with a zero low byte counts as key whatever its high byte.
bool isKey(const WexImage& image, const uint8_t* p)
{
    switch (image.bitsPerPixel)
    {
    case 24:
        return p[0] == 255 && p[1] == 0 && p[2] == 255;
    case 32:
        return p[0] == 255 && p[1] == 0 && p[2] == 255 && p[3] == 0;
    default:
        return p[0] == 0;
    }
}

bool fail(std::string* error, const std::string& reason)
{
    if (error) *error = reason;
    return false;
}

// The rows as the stream's scanlines, in memory order and with the bytes as stored: the game
// reads them back the same way, so its JPEG images are upside down and red-blue swapped as a
// picture, and loading gives the stored bytes back.
bool writeJpeg(const WexImage& image, std::vector<uint8_t>& out, std::string* error)
{
    // The destination's buffer and size are written by the library through their addresses, so
    // they stay valid after the error manager's jump.
    struct Destination
    {
        unsigned char* memory = nullptr;
        unsigned long size = 0;
    } destination;
    JpegErrorManager err;
    jpeg_compress_struct cinfo;
    cinfo.err = JpegInitErrorManager(&err);
    // A libjpeg error in the calls below comes back here, where the coder and the buffer are
    // released before the failure is returned; free accepts a buffer that is still null.
    if (setjmp(err.jump))
    {
        jpeg_destroy_compress(&cinfo);
        std::free(destination.memory);
        return fail(error, std::string("JPEG coding failed: ") + err.message);
    }
    jpeg_create_compress(&cinfo);
    // Given a null buffer, the library allocates one and enlarges it as needed; it does not free
    // it, so both ways out of this function do.
    jpeg_mem_dest(&cinfo, &destination.memory, &destination.size);
    cinfo.image_width = (JDIMENSION)image.width;
    cinfo.image_height = (JDIMENSION)image.height;
    cinfo.input_components = image.bitsPerPixel / 8;
    cinfo.in_color_space = cinfo.input_components == 1 ? JCS_GRAYSCALE : JCS_RGB;
    // The defaults depend on in_color_space, so that is set before them, and they reset the
    // quality, so that is set after.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 95, FALSE);
    jpeg_start_compress(&cinfo, TRUE);
    const int32_t stride = image.stride();
    while (cinfo.next_scanline < cinfo.image_height)
    {
        JSAMPROW row = (JSAMPROW)(image.pixels.data() + (size_t)cinfo.next_scanline * stride);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    out.push_back(1);
    out.insert(out.end(), destination.memory, destination.memory + destination.size);
    std::free(destination.memory);
    return true;
}

} // namespace

int32_t WexImage::strideFor(int32_t width, int32_t bitsPerPixel)
{
    // A 24-bit row 5 pixels wide has 15 bytes and takes 16.
    return (bitsPerPixel / 8 * width + 3) & ~3;
}

WexImage WexImage::blank(const std::string& name, int32_t width, int32_t height, int32_t bitsPerPixel)
{
    WexImage image;
    image.name = name;
    image.width = width;
    image.height = height;
    image.bitsPerPixel = bitsPerPixel;
    image.pixels.assign((size_t)strideFor(width, bitsPerPixel) * (size_t)height, 0);
    return image;
}

uint8_t* WexImage::at(int32_t x, int32_t y)
{
    return pixels.data() + (size_t)(height - 1 - y) * stride() + (size_t)x * (bitsPerPixel / 8);
}

const uint8_t* WexImage::at(int32_t x, int32_t y) const
{
    return pixels.data() + (size_t)(height - 1 - y) * stride() + (size_t)x * (bitsPerPixel / 8);
}

bool imageTrimRect(const WexImage& image, int32_t rect[4])
{
    // The rectangle starts inside out, so the first non-key pixel sets all four sides. Since right
    // is x + 1, it is still 0 at the end only when no such pixel was found.
    int32_t left = image.width, top = image.height, right = 0, bottom = 0;
    for (int32_t y = 0; y < image.height; ++y)
        for (int32_t x = 0; x < image.width; ++x)
        {
            if (isKey(image, image.at(x, y))) continue;
            left = std::min(left, x);
            right = std::max(right, x + 1);
            top = std::min(top, y);
            bottom = std::max(bottom, y + 1);
        }
    if (right == 0) return false;
    rect[0] = left;
    rect[1] = top;
    rect[2] = right;
    rect[3] = bottom;
    return true;
}

bool writeImageRecord(const WexImage& image, std::vector<uint8_t>& out, std::string* error)
{
    const int32_t bits = image.bitsPerPixel;
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32)
        return fail(error, "bits per pixel must be 8, 16, 24 or 32");
    if (image.width < 1 || image.width > kMaxSide || image.height < 1 || image.height > kMaxSide)
        return fail(error, "width and height must be 1 to 8192");
    if (image.pixels.size() != (size_t)image.stride() * (size_t)image.height)
        return fail(error, "the pixels do not fill the image");
    if (image.name.size() > kMaxName) return fail(error, "an image name holds at most 82 characters");
    if (image.kind == WexImageKind::Jpeg)
    {
        if (bits != 24 && bits != 8) return fail(error, "a JPEG image is 8- or 24-bit");
        return writeJpeg(image, out, error);
    }

    int32_t trim[4] = {0, 0, image.width, image.height};
    // When every pixel is the key, trim keeps the full size set above and the image is stored
    // untrimmed, with kind byte 0.
    const bool trimmed = image.kind == WexImageKind::Trimmed && imageTrimRect(image, trim);
    const int32_t storedWidth = trim[2] - trim[0], storedHeight = trim[3] - trim[1];
    const int32_t rowBytes = storedWidth * (bits / 8);
    // The padding follows the stored width: 5 columns cut from a 24-bit image 100 wide take 16
    // bytes a row, not 300.
    const int32_t stride = WexImage::strideFor(storedWidth, bits);

    out.push_back(trimmed ? 2 : 0);
    if (trimmed)
    {
        for (int32_t v : trim)
            putLE(out, (uint32_t)v);
        putLE(out, (uint32_t)image.width);
        putLE(out, (uint32_t)image.height);
    }
    putLE(out, (uint32_t)storedWidth);
    putLE(out, (uint32_t)storedHeight);
    putLE(out, (uint32_t)(stride * storedHeight));
    putLE(out, (uint32_t)bits);
    // Bottom-up: the trim rectangle's bottom row first.
    for (int32_t y = trim[3] - 1; y >= trim[1]; --y)
    {
        const uint8_t* row = image.at(trim[0], y);
        out.insert(out.end(), row, row + rowBytes);
        out.insert(out.end(), (size_t)(stride - rowBytes), 0);
    }
    return true;
}
