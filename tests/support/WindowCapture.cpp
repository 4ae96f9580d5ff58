/*
 * Turns two picture formats into the same top-down RGB bytes, so that pictures from either can be
 * compared directly, and runs shell commands. Both readers load the whole file and check that the
 * pixels its header announces are present before copying them. A Picture is meaningful only after
 * a reader has returned true, since ReadPpm fills in the size before it checks it.
 */
#include "tests/support/WindowCapture.h"

#include "tests/support/TempDir.h"

#include <cstdlib>
#include <sstream>
#include <sys/wait.h>

namespace
{

// The caller makes sure that four bytes exist at the offset. The step through uint8_t stops sign
// extension, which would turn a byte 0xFF into 0xFFFFFFFF.
uint32_t BigU32(const std::string& bytes, size_t at)
{
    auto b = [&](size_t i) { return static_cast<uint32_t>(static_cast<uint8_t>(bytes[at + i])); };
    return b(0) << 24 | b(1) << 16 | b(2) << 8 | b(3);
}

// Counts the zero bits below the lowest set bit: 0x00FF0000 gives 16. A zero mask gives 0, as the
// loop would otherwise not end.
int MaskShift(uint32_t mask)
{
    int shift = 0;
    while (mask && !(mask & 1u))
    {
        mask >>= 1;
        ++shift;
    }
    return shift;
}

} // namespace

bool HasProgram(const char* name)
{
    std::string command = std::string("command -v ") + name + " >/dev/null 2>&1";
    return std::system(command.c_str()) == 0;
}

int RunShell(const std::string& command)
{
    int status = std::system(command.c_str());
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Quote(const std::string& text)
{
    // Inside single quotes only the quote itself is special, so it closes the word, adds an
    // escaped quote and reopens: it's becomes 'it'\''s'.
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

bool ReadPpm(const std::string& path, Picture& picture)
{
    std::string bytes = ReadWholeFile(path);
    std::istringstream in(bytes);
    std::string magic;
    int maxValue = 0;
    in >> magic >> picture.width >> picture.height >> maxValue;
    if (magic != "P6" || maxValue != 255 || picture.width <= 0 || picture.height <= 0) return false;
    // Exactly one blank separates the header from the pixels. Skipping more could swallow pixel
    // bytes that happen to look like blanks.
    in.get();
    size_t at = static_cast<size_t>(in.tellg());
    size_t size = static_cast<size_t>(picture.width) * picture.height * 3;
    if (bytes.size() < at + size) return false;
    picture.rgb.assign(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                       bytes.begin() + static_cast<std::ptrdiff_t>(at + size));
    return true;
}

bool ReadXwd(const std::string& path, Picture& picture, std::string& why)
{
    std::string bytes = ReadWholeFile(path);
    if (bytes.size() < 100) return (why = "short file"), false;
    uint32_t headerSize = BigU32(bytes, 0), format = BigU32(bytes, 8), width = BigU32(bytes, 16),
             height = BigU32(bytes, 20), byteOrder = BigU32(bytes, 28), bitsPerPixel = BigU32(bytes, 44),
             bytesPerLine = BigU32(bytes, 48), red = BigU32(bytes, 56), green = BigU32(bytes, 60),
             blue = BigU32(bytes, 64), colours = BigU32(bytes, 76);
    if (format != 2 || (bitsPerPixel != 24 && bitsPerPixel != 32))
        return (why = "not a true-colour pixmap, " + std::to_string(bitsPerPixel) + " bits"), false;
    // The colour map, 12 bytes an entry, lies between header and pixels: a 100-byte header with
    // 256 entries puts the pixels at 3172.
    size_t at = headerSize + static_cast<size_t>(colours) * 12;
    if (bytes.size() < at + static_cast<size_t>(bytesPerLine) * height) return (why = "short pixels"), false;
    picture.width = static_cast<int>(width);
    picture.height = static_cast<int>(height);
    picture.rgb.assign(static_cast<size_t>(width) * height * 3, 0);
    const size_t step = bitsPerPixel / 8;
    for (uint32_t y = 0; y < height; ++y)
        for (uint32_t x = 0; x < width; ++x)
        {
            // Rows may be padded, so they are stepped by bytesPerLine and not by the width.
            const size_t p = at + static_cast<size_t>(y) * bytesPerLine + x * step;
            uint32_t value = 0;
            for (size_t i = 0; i < step; ++i)
            {
                uint32_t byte = static_cast<uint8_t>(bytes[p + i]);
                // With order 0 the first byte is the lowest: 11 22 33 gives 0x332211, otherwise
                // 0x112233.
                value |= byteOrder == 0 ? byte << (8 * i) : byte << (8 * (step - 1 - i));
            }
            uint8_t* out = &picture.rgb[(static_cast<size_t>(y) * width + x) * 3];
            out[0] = static_cast<uint8_t>((value & red) >> MaskShift(red));
            out[1] = static_cast<uint8_t>((value & green) >> MaskShift(green));
            out[2] = static_cast<uint8_t>((value & blue) >> MaskShift(blue));
        }
    return true;
}
