/*
 * Builds a whole PNG in memory and writes it to disk in one go. The pixel rows are first gathered
 * into one filtered byte run, which is wrapped in a zlib stream of stored blocks. That stream then
 * becomes the IDAT chunk between IHDR and IEND. The helpers append to a growing byte vector, so
 * the order of calls is the order of bytes in the file.
 */
#include "tests/support/PngWriter.h"

#include <cstdio>
#include <vector>

namespace
{
// Works bit by bit without a table: 0 minus the low bit gives a mask of all ones or all zeros, so
// the polynomial is applied only when a one is shifted out.
uint32_t Crc32(const uint8_t* bytes, size_t count, uint32_t crc = 0)
{
    crc = ~crc;
    for (size_t i = 0; i < count; ++i)
    {
        crc ^= bytes[i];
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return ~crc;
}

void PutU32(std::vector<uint8_t>& out, uint32_t value)
{
    out.push_back(static_cast<uint8_t>(value >> 24));
    out.push_back(static_cast<uint8_t>(value >> 16));
    out.push_back(static_cast<uint8_t>(value >> 8));
    out.push_back(static_cast<uint8_t>(value));
}

void PutChunk(std::vector<uint8_t>& out, const char* type, const std::vector<uint8_t>& data)
{
    PutU32(out, static_cast<uint32_t>(data.size()));
    // Taken after the length is written, because the checksum covers the type and the data but not
    // the length.
    size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), data.begin(), data.end());
    PutU32(out, Crc32(out.data() + start, out.size() - start));
}
} // namespace

bool WritePngRgb(const std::string& path, int width, int height, const uint8_t* rgb, size_t pitch)
{
    if (width <= 0 || height <= 0 || !rgb) return false;
    // Every row starts with filter type 0.
    std::vector<uint8_t> raw;
    const size_t rowBytes = static_cast<size_t>(width) * 3;
    raw.reserve((rowBytes + 1) * static_cast<size_t>(height));
    for (int y = 0; y < height; ++y)
    {
        raw.push_back(0);
        const uint8_t* row = rgb + static_cast<size_t>(y) * pitch;
        raw.insert(raw.end(), row, row + rowBytes);
    }

    // The zlib stream: header, stored blocks of at most 65,535 bytes, Adler-32 of the raw bytes.
    std::vector<uint8_t> z{0x78, 0x01};
    // Both sums stay below 65521, so each fits its half of the 32-bit checksum.
    uint32_t a = 1, b = 0;
    for (uint8_t byte : raw)
    {
        a = (a + byte) % 65521u;
        b = (b + a) % 65521u;
    }
    size_t at = 0;
    do
    {
        // A 200 x 200 image gives 200 rows of 601 bytes, 120200 in all, stored as blocks of 65535
        // and 54665.
        size_t count = raw.size() - at < 65535 ? raw.size() - at : 65535;
        bool last = at + count == raw.size();
        z.push_back(last ? 1 : 0);
        z.push_back(static_cast<uint8_t>(count));
        z.push_back(static_cast<uint8_t>(count >> 8));
        z.push_back(static_cast<uint8_t>(~count));
        z.push_back(static_cast<uint8_t>(~count >> 8));
        z.insert(z.end(), raw.begin() + static_cast<std::ptrdiff_t>(at),
                 raw.begin() + static_cast<std::ptrdiff_t>(at + count));
        at += count;
    } while (at < raw.size());
    PutU32(z, (b << 16) | a);

    std::vector<uint8_t> header;
    PutU32(header, static_cast<uint32_t>(width));
    PutU32(header, static_cast<uint32_t>(height));
    header.insert(header.end(), {8, 2, 0, 0, 0}); // 8 bits, RGB, deflate, no filter choice, no interlace

    std::vector<uint8_t> file{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
    PutChunk(file, "IHDR", header);
    PutChunk(file, "IDAT", z);
    PutChunk(file, "IEND", {});

    FILE* out = std::fopen(path.c_str(), "wb");
    if (!out) return false;
    bool written = std::fwrite(file.data(), 1, file.size(), out) == file.size();
    // The close comes first in the condition so that it runs even after a short write; a failure
    // while flushing also makes the answer false.
    return std::fclose(out) == 0 && written;
}
