// The bitmap: image records built byte by byte (raw, trimmed, JPEG) loaded or refused, records
// written and read back, the trim rectangle, the 24-to-32 conversion and the pixel services, each
// against bytes worked out by hand. Pixel memory is allocated to its exact size, so the address
// sanitizer catches any read or write past it.
#include "Source/dib/Dib.h"

#include "Source/dib/JpegErrorManager.h"
#include "Source/dib/JpegFileManagers.h"
#include "platform/File.h"
#include "tests/support/CaptureLogger.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace
{

using Bytes = std::vector<uint8_t>;

// The leading space is part of the logged text.
const char* const kReadFailed = " H_CDib::Load - Read failed";

// Writes the low byte first: 0x01020304 becomes 04 03 02 01. Record fields are 32 bits wide in
// this order.
void Put32(Bytes& out, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        out.push_back((uint8_t)(value >> (8 * i)));
}

Bytes Le32(std::initializer_list<uint32_t> values)
{
    Bytes out;
    for (uint32_t v : values)
        Put32(out, v);
    return out;
}

// A part written as {DIB_RECORD_RAW} is a vector holding that one byte, not a vector of that
// length, because the initializer-list constructor takes precedence.
Bytes Cat(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& p : parts)
        out.insert(out.end(), p.begin(), p.end());
    return out;
}

// Pixel bytes 1, 2, 3 ... (never a key of any depth).
Bytes Pattern(size_t count)
{
    Bytes out(count);
    // The values run from 1 to 250 and start over, which leaves out 0 and 255, the bytes the
    // transparent keys are made of.
    for (size_t i = 0; i < count; ++i)
        out[i] = (uint8_t)(i % 250 + 1);
    return out;
}

// The header is 17 bytes: the kind and four 32-bit fields. The size field and the number of pixel
// bytes that follow are separate arguments, so a test can make them disagree.
Bytes RawRecord(uint32_t width, uint32_t height, uint32_t size, uint32_t bits, size_t pixelBytes)
{
    return Cat({{DIB_RECORD_RAW}, Le32({width, height, size, bits}), Pattern(pixelBytes)});
}

// trim: left, top, right, bottom, full width, full height.
Bytes TrimmedRecord(std::array<int32_t, 6> trim, uint32_t width, uint32_t height, uint32_t size,
                    uint32_t bits, size_t pixelBytes)
{
    // The six trim fields come between the kind byte and the four fields of a raw record, which
    // makes the header 41 bytes. A negative edge is stored in two's complement, -1 as FF FF FF FF.
    Bytes out{DIB_RECORD_TRIMMED};
    for (int32_t v : trim)
        Put32(out, (uint32_t)v);
    return Cat({out, Le32({width, height, size, bits}), Pattern(pixelBytes)});
}

// Copies the whole pixel block, row padding included, in memory order. The bottom row comes first.
Bytes Memory(const H_CDib& dib)
{
    return Bytes(dib.m_pBits, dib.m_pBits + dib.m_dwImageSize);
}

// The stream ends with this call, so a test that checks how far Load read has to make its own
// MemFile.
bool LoadBytes(H_CDib& dib, const Bytes& bytes)
{
    platform::MemFile mem(bytes);
    return dib.Load(&mem);
}

// With writeKind false the leading kind byte is left out. Load needs that byte, so such output is
// compared but not read back.
Bytes SaveBytes(H_CDib& dib, uint32_t bits, bool writeKind = true)
{
    platform::MemFile mem;
    EXPECT_TRUE(dib.Save(&mem, bits, writeKind));
    return mem.data();
}

// A raw 24- or 32-bit image from its memory rows.
void MakeImage(H_CDib& dib, int32_t width, int32_t height, uint32_t bits, const Bytes& memory)
{
    // The memory argument holds whole rows with their padding, so a 24-bit row of 3 pixels needs
    // 12 bytes. A failed ASSERT returns from this helper only, and the test that called it runs
    // on.
    ASSERT_TRUE(dib.Create(H_CPoint{width, height}, 0, bits));
    ASSERT_EQ(memory.size(), dib.m_dwImageSize);
    ASSERT_TRUE(dib.CopyBitsFrom(memory.data(), dib.m_dwStride));
}

struct Channels
{
    int first, second, third; // in the order of the stream's components
};

// A JPEG stream through the project's managers; rows top-down as the stream stores them.
Bytes EncodeJpeg(int width, int height, int components, J_COLOR_SPACE space,
                 const std::function<Channels(int x, int y)>& pixel)
{
    std::vector<uint8_t> rows((size_t)width * height * components);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            Channels c = pixel(x, y);
            // The fourth component is 0 and is used just for CMYK. A grey stream takes the first
            // value and ignores the others.
            int values[4] = {c.first, c.second, c.third, 0};
            for (int i = 0; i < components; ++i)
                rows[((size_t)y * width + x) * components + i] = (uint8_t)values[i];
        }
    // The rows and the stream are built before setjmp. The error manager leaves libjpeg with a
    // longjmp, and a jump past objects with destructors would be undefined.
    platform::MemFile mem;
    JpegErrorManager err;
    jpeg_compress_struct cinfo;
    // The error manager has to be set before jpeg_create_compress, which already reports its own
    // errors through it.
    cinfo.err = JpegInitErrorManager(&err);
    // An error in one of the libjpeg calls below lands here. The test is marked as failed and gets
    // an empty stream.
    if (setjmp(err.jump))
    {
        jpeg_destroy_compress(&cinfo);
        ADD_FAILURE() << err.message;
        return {};
    }
    jpeg_create_compress(&cinfo);
    JpegSetFileDest(&cinfo, &mem);
    cinfo.image_width = (JDIMENSION)width;
    cinfo.image_height = (JDIMENSION)height;
    cinfo.input_components = components;
    cinfo.in_color_space = space;
    // The defaults depend on in_color_space, so that field is filled in first, and the quality is
    // set after them because they would overwrite it.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 95, FALSE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height)
    {
        // jpeg_write_scanlines advances next_scanline itself, so the row is looked up afresh on
        // each turn.
        JSAMPROW row = &rows[(size_t)cinfo.next_scanline * width * components];
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    // The data is read after jpeg_finish_compress, which writes out what is still buffered and the
    // end marker.
    return mem.data();
}

// JPEG does not keep exact values, so each of the three low bytes is compared with a tolerance.
// The high byte is ignored.
void ExpectColorNear(uint32_t actual, uint32_t expected, int tolerance)
{
    for (int shift = 0; shift < 24; shift += 8)
        EXPECT_NEAR((int)(actual >> shift & 255), (int)(expected >> shift & 255), tolerance)
            << std::hex << "actual " << actual << " expected " << expected;
}

// The aliases below give the tests separate suite names while they share this one fixture. The
// logger is a member, so each test starts with an empty log.
class DibTest : public testing::Test
{
protected:
    ScopedCaptureLogger log;
};

using DibLoad = DibTest;
using DibSave = DibTest;
using DibJpeg = DibTest;
using DibPixels = DibTest;

// Most refused records differ from a good one in a single field. The bounds sit right at the
// limit: a side of 8193 is refused, and a row of 8193 24-bit pixels is 24579 bytes, padded to
// 24580, so that its size field is otherwise correct. In the negative trim, 1 - (-1) still gives
// the stored width of 2, so the sign alone is wrong.
TEST_F(DibLoad, RecordsAreCheckedAgainstTheirBytes)
{
    // 24-bit 2 x 2: stride 8, 16 bytes. 8-bit 3 x 2: stride 4, 8 bytes.
    struct Case
    {
        const char* name;
        Bytes record;
        bool loads;
    } cases[] = {
        {"raw 24", RawRecord(2, 2, 16, 24, 16), true},
        {"raw 32", RawRecord(1, 2, 8, 32, 8), true},
        {"raw 16", RawRecord(3, 1, 8, 16, 8), true},
        {"raw 8", RawRecord(3, 2, 8, 8, 8), true},
        {"size above the rows, within the bytes", RawRecord(2, 2, 20, 24, 20), true},
        {"8-bit size two short", RawRecord(3, 2, 6, 8, 6), true},
        {"8-bit bytes two short", RawRecord(3, 2, 8, 8, 6), true},
        {"trimmed", TrimmedRecord({1, 1, 3, 2, 4, 3}, 2, 1, 8, 24, 8), true},
        {"empty file", {}, false},
        {"kind 3", Cat({{3}, Le32({2, 2, 16, 24}), Pattern(16)}), false},
        {"header cut", Bytes{0, 2, 0, 0, 0, 2, 0, 0, 0, 16}, false},
        {"bits 12", RawRecord(2, 2, 16, 12, 16), false},
        {"bits 0", RawRecord(2, 2, 16, 0, 16), false},
        {"width 0", RawRecord(0, 2, 0, 24, 0), false},
        {"width 8193", RawRecord(8193, 1, 24580, 24, 24580), false},
        {"height 8193", RawRecord(1, 8193, 4 * 8193, 24, 4 * 8193), false},
        {"size below the rows", RawRecord(2, 2, 14, 24, 14), false},
        {"size above the bytes", RawRecord(2, 2, 16, 24, 15), false},
        {"size far above the bytes", RawRecord(2, 2, 0xFFFFFFFF, 24, 16), false},
        {"8-bit size one short", RawRecord(3, 2, 7, 8, 7), false},
        {"8-bit bytes three short", RawRecord(3, 2, 8, 8, 5), false},
        {"8-bit size and bytes two short each", RawRecord(3, 2, 6, 8, 4), false},
        {"trim beyond the full width", TrimmedRecord({3, 1, 5, 2, 4, 3}, 2, 1, 8, 24, 8), false},
        {"trim beyond the full height", TrimmedRecord({1, 2, 3, 4, 4, 3}, 2, 2, 16, 24, 16), false},
        {"trim left negative", TrimmedRecord({-1, 1, 1, 2, 4, 3}, 2, 1, 8, 24, 8), false},
        {"stored height not the trim's", TrimmedRecord({1, 1, 3, 3, 4, 3}, 2, 1, 8, 24, 8), false},
        {"stored width not the trim's", TrimmedRecord({0, 1, 3, 2, 4, 3}, 2, 1, 8, 24, 8), false},
        {"full width 8193", TrimmedRecord({0, 0, 2, 1, 8193, 1}, 2, 1, 8, 24, 8), false},
        {"trim fields cut", Cat({{DIB_RECORD_TRIMMED}, Le32({1, 1, 3, 2, 4})}), false},
    };
    // An 8-bit image may lack exactly two bytes, either in its size field or in the bytes that
    // follow. Of the 8 bytes of a 3 x 2 image, 6 are enough, while a size of 7, 5 bytes of pixels
    // or a shortage in both places is refused.
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        log->clear();
        H_CDib dib;
        dib.Create(H_CPoint{5, 5}, 9, 32); // a previous image that loading must replace
        platform::MemFile mem(c.record);
        ASSERT_EQ(dib.Load(&mem), c.loads);
        if (!c.loads)
        {
            EXPECT_EQ(log->count(kReadFailed), 1);
            // A refused record leaves an empty image. The earlier 5 x 5 pixels must not survive,
            // or a caller who missed the result would draw the old image.
            EXPECT_EQ(dib.m_pBits, nullptr);
            int32_t w, h;
            uint32_t size, bits;
            dib.GetInfo(w, h, size, bits);
            EXPECT_EQ(w + h + (int)size + (int)bits, 0);
            continue;
        }
        EXPECT_TRUE(log->lines().empty());
        // When the size field is larger than the rows need, 20 against 16, the surplus is read
        // past as well, so the stream stands behind the record.
        EXPECT_EQ(mem.getPosition(), (int64_t)c.record.size()); // the whole record consumed
        size_t header = c.record[0] == DIB_RECORD_TRIMMED ? 41 : 17;
        // Only the lowest byte of each field is read, so the records that load must keep width,
        // height and bits below 256.
        uint32_t width = c.record[header - 16], height = c.record[header - 12];
        uint32_t bits = c.record[header - 4];
        EXPECT_EQ(dib.m_iWidth, (int32_t)width);
        EXPECT_EQ(dib.m_iHeight, (int32_t)height);
        EXPECT_EQ(dib.m_dwBitsPerPixel, bits);
        EXPECT_EQ(dib.m_format.bpp, (int)bits / 8);
        EXPECT_EQ(dib.m_dwPaletteColors, bits == 8 ? 256u : 0u);
        // The image size is worked out from the rows, not copied from the record: a recorded 20
        // becomes 16 and a recorded 6 becomes 8.
        EXPECT_EQ(dib.m_dwStride * height, dib.m_dwImageSize);
        EXPECT_EQ(dib.m_pBits, dib.m_pMemory);
        // The pixels as recorded, up to the rows' size; what a short record lacks is zero.
        Bytes expected(c.record.begin() + (long)header, c.record.end());
        // The resize works both ways: it cuts the surplus of a 20-byte record down to 16 and fills
        // a 6-byte one with zeros up to 8.
        expected.resize(dib.m_dwImageSize, 0);
        EXPECT_EQ(Memory(dib), expected);
    }
}

// GetWidth, GetHeight and the pixel calls use the coordinates of the full image, while m_iWidth
// and m_iHeight give the stored part. The full (2, 1) is the stored (1, 0), at byte 3.
TEST_F(DibLoad, TrimmedRecordKeepsItsPlaceInTheFullImage)
{
    // Full 4 x 3; stored 2 x 1 at (1, 1): bytes 03 02 01 and 06 05 04.
    Bytes record =
        Cat({{DIB_RECORD_TRIMMED}, Le32({1, 1, 3, 2, 4, 3, 2, 1, 8, 24}), {3, 2, 1, 6, 5, 4, 0, 0}});
    H_CDib dib;
    ASSERT_TRUE(LoadBytes(dib, record));
    EXPECT_EQ(dib.m_format.storedTrimmed, 2);
    EXPECT_EQ(dib.GetWidth(), 4);
    EXPECT_EQ(dib.GetHeight(), 3);
    EXPECT_EQ(dib.m_iWidth, 2);
    struct Probe
    {
        int32_t x, y;
        bool opaque, got;
        uint32_t color;
    } probes[] = {
        {1, 1, true, true, 0x030201},       {2, 1, true, true, 0x060504},
        {0, 0, false, true, kDibKeyColor},  {3, 2, false, true, kDibKeyColor},
        {-1, 1, false, true, kDibKeyColor},
    };
    // Outside the stored part GetPixel answers true with the key colour, even for x = -1. An
    // untrimmed image answers false there and leaves the colour alone, as the ReadAndWrite test
    // shows.
    for (const Probe& p : probes)
    {
        SCOPED_TRACE(testing::Message() << p.x << ", " << p.y);
        EXPECT_EQ(dib.IsOpaqueAt(p.x, p.y), p.opaque);
        uint32_t color = 0xDEAD;
        EXPECT_EQ(dib.GetPixel(p.x, p.y, color), p.got);
        EXPECT_EQ(color, p.color);
    }
    dib.SetPixel(0, 0, 0x112233); // outside the trim rectangle: nothing to write
    dib.SetPixel(2, 1, 0x0A0B0C);
    // Only the second pixel changed. The colour's high byte, blue, is stored first, so 0x0A0B0C
    // becomes 0A 0B 0C.
    EXPECT_EQ(Memory(dib), (Bytes{3, 2, 1, 0x0A, 0x0B, 0x0C, 0, 0}));
}

// The image's own settings choose the form of the record. A 24-bit image needs keepRaw to be
// written raw, while 32-bit and 8-bit images are raw without it. Unless noTrim is set, a 24-bit or
// 8-bit image is then cut to its non-key pixels: the 4 x 3 image with pixels at (1, 1) and (2, 1)
// is stored as 2 x 1, in rows padded to 8 bytes.
TEST_F(DibSave, RecordsWrittenAndReadBack)
{
    struct Case
    {
        const char* name;
        std::function<void(H_CDib&)> make;
        uint32_t bitsWanted;
        bool writeKind;
        Bytes expected;
        bool resavesTheSame;
    } cases[] = {
        {"32-bit raw", [](H_CDib& d) { MakeImage(d, 2, 2, 32, Pattern(16)); }, 32, true,
         Cat({{0}, Le32({2, 2, 16, 32}), Pattern(16)}), true},
        {"24-bit raw trimmed to its non-key pixels",
         [](H_CDib& d)
         {
             ASSERT_TRUE(d.CreateFilled(H_CPoint{4, 3}, kDibKeyColor, 24));
             d.m_format.keepRaw = 1;
             d.SetPixel(1, 1, 0x030201);
             d.SetPixel(2, 1, 0x060504);
         },
         24, true, Cat({{2}, Le32({1, 1, 3, 2, 4, 3, 2, 1, 8, 24}), {3, 2, 1, 6, 5, 4, 0, 0}}), true},
        {"8-bit trimmed, rows padded",
         [](H_CDib& d)
         {
             ASSERT_TRUE(d.Create(H_CPoint{3, 1}, 0, 8));
             d.m_pBits[1] = 5;
         },
         8, true, Cat({{2}, Le32({1, 0, 2, 1, 3, 1, 1, 1, 4, 8}), {5, 0, 0, 0}}), true},
        {"24 saved as 32: pixels widened",
         [](H_CDib& d)
         {
             MakeImage(d, 3, 1, 24, {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 0, 0});
             d.m_format.keepRaw = 1;
         },
         32, true, Cat({{0}, Le32({3, 1, 12, 32}), {1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0}}), true},
        {"no-trim keeps the key around",
         [](H_CDib& d)
         {
             MakeImage(d, 2, 1, 24, {255, 0, 255, 1, 2, 3, 0, 0});
             d.m_format.keepRaw = 1;
             d.m_format.noTrim = 1;
         },
         24, true, Cat({{0}, Le32({2, 1, 8, 24}), {255, 0, 255, 1, 2, 3, 0, 0}}), false},
        {"other bits than the image's and no kind byte",
         [](H_CDib& d) {
             MakeImage(d, 1, 1, 32, {1, 2, 3, 4});
         },
         24, false, Cat({Le32({1, 1, 4, 32}), {1, 2, 3, 4}}), false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        H_CDib dib;
        c.make(dib);
        // The bits asked for count when a 24-bit image is widened to 32. A 32-bit image saved with
        // 24 stays at 32.
        Bytes bytes = SaveBytes(dib, c.bitsWanted, c.writeKind);
        EXPECT_EQ(bytes, c.expected);
        // Without the kind byte the record cannot be loaded again, so the comparison of the bytes
        // is the whole test.
        if (!c.writeKind) continue;

        H_CDib back;
        ASSERT_TRUE(LoadBytes(back, bytes));
        ASSERT_EQ(back.GetWidth(), dib.GetWidth());
        ASSERT_EQ(back.GetHeight(), dib.GetHeight());
        // The comparison runs over the full size, so pixels that were trimmed away must read back
        // as the key. A widened image gives equal colours because its added fourth byte is 0.
        for (int32_t y = 0; y < dib.GetHeight(); ++y)
            for (int32_t x = 0; x < dib.GetWidth(); ++x)
            {
                SCOPED_TRACE(testing::Message() << x << ", " << y);
                EXPECT_EQ(back.IsOpaqueAt(x, y), dib.IsOpaqueAt(x, y));
                uint32_t a = 0, b = 0;
                EXPECT_EQ(back.GetPixel(x, y, a), dib.GetPixel(x, y, b));
                EXPECT_EQ(a, b);
            }
        // The no-trim case is left out because a loaded raw record is not given the noTrim flag
        // here, and its key pixel could then be trimmed.
        if (c.resavesTheSame)
        {
            // Without this flag a 24-bit image would be written as a JPEG and the bytes could not
            // match.
            back.m_format.keepRaw = 1;
            EXPECT_EQ(SaveBytes(back, back.m_dwBitsPerPixel), bytes);
        }
    }
    EXPECT_TRUE(log->lines().empty());
}

// An image without pixels is refused before the kind byte goes out, so the stream stays empty and
// not half written.
TEST_F(DibSave, NoPixelsNothingWritten)
{
    H_CDib dib;
    platform::MemFile mem;
    EXPECT_FALSE(dib.Save(&mem, 32, true));
    EXPECT_EQ(mem.getLength(), 0);
}

// The right and bottom edges lie one past the last pixel: opaque pixels at (1, 1) and (3, 2) give
// 1, 1, 4, 3. An image made up of key pixels alone gives its whole area and not an empty
// rectangle.
TEST(DibTrim, BoundsOfTheNonKeyPixels)
{
    const uint8_t K[4] = {255, 0, 255, 0}; // the key at 3 and 4 bytes per pixel
    struct Case
    {
        const char* name;
        uint32_t bits;
        std::vector<std::array<int32_t, 2>> opaque; // top-left coordinates
        H_CRect expected;
    } cases[] = {
        {"24-bit", 24, {{1, 1}, {3, 2}}, {1, 1, 4, 3}},
        {"32-bit corner", 32, {{4, 3}}, {4, 3, 5, 4}},
        {"all key", 24, {}, {0, 0, 5, 4}},
        {"8-bit", 8, {{0, 2}, {2, 0}}, {0, 0, 3, 3}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        H_CDib dib;
        int bpp = (int)c.bits / 8;
        ASSERT_TRUE(dib.Create(H_CPoint{5, 4}, 0, c.bits));
        if (bpp >= 3)
        {
            // Create filled the memory with 0, which is opaque black at 24 and 32 bits, so the key
            // has to be written first. At 8 bits 0 is the key already.
            ASSERT_TRUE(dib.ClearToTransparent());
        }
        // The coordinates count from the top and memory starts with the bottom row, so y is turned
        // into row 3 - y of the 4. One changed byte is enough to make a pixel differ from the key.
        for (auto [x, y] : c.opaque)
            dib.m_pBits[(size_t)(3 - y) * dib.m_dwStride + (size_t)x * bpp] = 7;
        H_CRect r = dib.CalcTrimRect();
        EXPECT_EQ(r.left, c.expected.left);
        EXPECT_EQ(r.top, c.expected.top);
        EXPECT_EQ(r.right, c.expected.right);
        EXPECT_EQ(r.bottom, c.expected.bottom);
    }
    // At 32 bits a fourth byte other than 0 makes magenta opaque.
    H_CDib dib;
    ASSERT_TRUE(dib.Create(H_CPoint{2, 1}, 0, 32));
    ASSERT_TRUE(dib.ClearToTransparent());
    EXPECT_EQ(Memory(dib), (Bytes{K[0], K[1], K[2], K[3], K[0], K[1], K[2], K[3]}));
    // Byte 7 is the fourth byte of the second pixel, so the rectangle shrinks to that pixel, from
    // 1 to 2.
    dib.m_pBits[7] = 1;
    H_CRect r = dib.CalcTrimRect();
    EXPECT_EQ(r.left, 1);
    EXPECT_EQ(r.right, 2);
}

// Loading stores the stream's rows upwards from the start of memory and copies the components in
// order, without swapping red and blue. Seen through GetPixel the picture is therefore upside down
// and its red and blue are exchanged, and the expected values follow from that.
TEST_F(DibJpeg, FirstScanlineAtTheBottomFirstComponentInByteZero)
{
    // Upper half of the stream (R 200, G 30, B 40), lower half (R 10, G 90, B 220); halves on
    // block boundaries so the coder keeps them apart.
    Bytes stream = EncodeJpeg(16, 32, 3, JCS_RGB,
                              [](int, int y) {
                                  return y < 16 ? Channels{200, 30, 40} : Channels{10, 90, 220};
                              });
    H_CDib dib;
    dib.m_format.storedTrimmed = 2; // loading a JPEG leaves only the no-trim flag
    ASSERT_TRUE(LoadBytes(dib, Cat({{DIB_RECORD_JPEG}, stream})));
    EXPECT_EQ(dib.m_iWidth, 16);
    EXPECT_EQ(dib.m_iHeight, 32);
    EXPECT_EQ(dib.m_dwBitsPerPixel, 24u);
    EXPECT_EQ(dib.m_dwStride, 48u);
    EXPECT_EQ(dib.m_format.bpp, 3);
    EXPECT_EQ(dib.m_format.keepRaw, 0);
    EXPECT_EQ(dib.m_format.noTrim, 1);
    EXPECT_EQ(dib.m_format.storedTrimmed, 0);
    EXPECT_EQ(dib.GetWidth(), 16);
    EXPECT_EQ(dib.m_rcTrim.bottom, 32);
    // Pixel 4 of memory row 4, at byte 4 * 48 + 12 = 204. It comes from the upper half of the
    // stream, well away from the border between the two colours.
    const uint8_t* bottomRow = dib.m_pBits + 4 * 48 + 4 * 3;
    EXPECT_NEAR(bottomRow[0], 200, 6);
    EXPECT_NEAR(bottomRow[1], 30, 6);
    EXPECT_NEAR(bottomRow[2], 40, 6);
    // The top of the image is the stream's last scanline; its red is the stream's third byte.
    uint32_t color = 0;
    // Row 4 from the top is memory row 27, filled from stream row 27 in the lower half. Its first
    // byte, 10, is read as blue and its third, 220, as red.
    ASSERT_TRUE(dib.GetPixel(4, 4, color));
    ExpectColorNear(color, 220 | 90 << 8 | 10 << 16, 6);

    Bytes grey = EncodeJpeg(8, 8, 1, JCS_GRAYSCALE, [](int, int) { return Channels{77, 0, 0}; });
    // The same object is loaded a second time, so the grey image must replace the depth, stride
    // and palette count of the colour one.
    ASSERT_TRUE(LoadBytes(dib, Cat({{DIB_RECORD_JPEG}, grey})));
    EXPECT_EQ(dib.m_dwBitsPerPixel, 8u);
    EXPECT_EQ(dib.m_dwStride, 8u);
    EXPECT_EQ(dib.m_dwPaletteColors, 256u);
    // Byte 63 is the last of the 8 x 8 block, so the rows were filled to the end.
    EXPECT_NEAR(dib.m_pBits[63], 77, 2);
    EXPECT_TRUE(log->lines().empty());
}

// The first three streams are valid JPEG and are turned down for their size or their number of
// components, with the loader's own message. The last breaks off inside libjpeg, and its message
// comes through the error manager.
TEST_F(DibJpeg, StreamsRefused)
{
    auto flat = [](int, int) { return Channels{100, 100, 100}; };
    struct Case
    {
        const char* name;
        Bytes stream;
        const char* line;
    } cases[] = {
        {"wider than 8192", EncodeJpeg(8193, 8, 1, JCS_GRAYSCALE, flat), kReadFailed},
        {"taller than 8192", EncodeJpeg(8, 8193, 1, JCS_GRAYSCALE, flat), kReadFailed},
        {"four components", EncodeJpeg(8, 8, 4, JCS_CMYK, flat), kReadFailed},
        {"not a stream", Bytes{0xFF, 0xD8, 0xFF, 0x00, 1, 2, 3}, "JPEG error: "},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        log->clear();
        H_CDib dib;
        ASSERT_TRUE(dib.Create(H_CPoint{2, 2}, 1, 24));
        EXPECT_FALSE(LoadBytes(dib, Cat({{DIB_RECORD_JPEG}, c.stream})));
        // Exactly one matching line is expected, so a failure is not reported twice under the same
        // text.
        EXPECT_EQ(log->count(c.line), 1);
        // The 2 x 2 image made above must be gone whichever way the load failed.
        EXPECT_EQ(dib.m_pBits, nullptr);
        EXPECT_EQ(dib.m_iWidth, 0);
    }
}

TEST_F(DibJpeg, SavedAtFullSizeAndReadBack)
{
    // A trimmed 24-bit image without the keep-raw flag: 16 x 16 pixels of one colour at the
    // right of a 32 x 16 image. The JPEG holds the whole image, the key colour at the left.
    uint32_t size = 48 * 16;
    Bytes pixels;
    // One turn adds the 3 bytes of a pixel: 768 bytes are 256 pixels, or 16 rows of 48 bytes with
    // no padding.
    for (uint32_t i = 0; i < size; i += 3)
        pixels.insert(pixels.end(), {40, 120, 200}); // blue, green, red
    H_CDib dib;
    ASSERT_TRUE(
        LoadBytes(dib, Cat({{DIB_RECORD_TRIMMED}, Le32({16, 0, 32, 16, 32, 16, 16, 16, size, 24}), pixels})));

    Bytes bytes = SaveBytes(dib, 24);
    ASSERT_GE(bytes.size(), 3u);
    EXPECT_EQ(bytes[0], DIB_RECORD_JPEG);
    // FF D8 is the marker that opens a JPEG stream, right behind the kind byte.
    EXPECT_EQ(bytes[1], 0xFF);
    EXPECT_EQ(bytes[2], 0xD8);
    Bytes bare = SaveBytes(dib, 24, false);
    // The second save must give the same stream without the kind byte, which also shows that the
    // first save left the image as it was.
    EXPECT_EQ(bare, Bytes(bytes.begin() + 1, bytes.end()));

    H_CDib back;
    ASSERT_TRUE(LoadBytes(back, bytes));
    // The trimmed place is not stored in a JPEG. The image comes back at its full 32 x 16, with no
    // trim to apply.
    EXPECT_EQ(back.m_iWidth, 32);
    EXPECT_EQ(back.m_iHeight, 16);
    EXPECT_EQ(back.m_format.noTrim, 1);
    uint32_t color = 0;
    // The colour is the one put in, red 200 and blue 40, because saving and loading treat the
    // order of rows and components alike and cancel out.
    ASSERT_TRUE(back.GetPixel(24, 8, color));
    ExpectColorNear(color, 200 | 120 << 8 | 40 << 16, 6);
    ASSERT_TRUE(back.GetPixel(4, 8, color));
    // After the JPEG the left half is merely near the key colour, no longer certain to equal it.
    ExpectColorNear(color, kDibKeyColor, 6);
    EXPECT_TRUE(log->lines().empty());
}

TEST(DibConvert, TwentyFourToThirtyTwo)
{
    // 24-bit rows 8 bytes apart; 32-bit rows of 8 bytes with the fourth byte of each pixel 0.
    const Bytes rows24{1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0};
    const Bytes rows32{1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, 0};

    H_CDib dib;
    MakeImage(dib, 2, 2, 24, rows24);
    // The heap is shared by all images of the process, so the test compares its total before and
    // after instead of expecting a fixed number.
    size_t pixelBytes = H_CDib::GetPixelHeap().GetDataBytes();
    ASSERT_TRUE(dib.ConvertDepth(4));
    EXPECT_EQ(dib.m_format.bpp, 4);
    EXPECT_EQ(dib.m_dwBitsPerPixel, 32u);
    EXPECT_EQ(dib.m_dwStride, 8u);
    EXPECT_EQ(Memory(dib), rows32);
    EXPECT_EQ(H_CDib::GetPixelHeap().GetDataBytes(), pixelBytes); // 16 freed, 16 taken

    H_CDib widened;
    // The fill of 0xEE makes sure that the zeros found in the fourth bytes were written by
    // SetBitsFrom24 and not left from Create.
    ASSERT_TRUE(widened.Create(H_CPoint{2, 2}, 0xEE, 32));
    // No stride is passed: the source rows are taken as padded to a multiple of 4, so the second
    // row starts at byte 8 and not at byte 6.
    ASSERT_TRUE(widened.SetBitsFrom24(rows24.data()));
    EXPECT_EQ(Memory(widened), rows32);

    // Only 24 to 32 is done; the rest leave the image as it was.
    struct Case
    {
        uint32_t bits;
        int to;
    } refused[] = {{32, 3}, {32, 4}, {24, 3}, {24, 2}, {8, 4}, {16, 4}};
    for (const Case& c : refused)
    {
        SCOPED_TRACE(testing::Message() << c.bits << " to " << c.to * 8);
        H_CDib d;
        ASSERT_TRUE(d.Create(H_CPoint{2, 1}, 3, c.bits));
        Bytes before = Memory(d);
        // Asking for the depth the image already has, 32 to 32, is answered with false as well.
        // False therefore does not mean that the image has some other depth.
        EXPECT_FALSE(d.ConvertDepth(c.to));
        EXPECT_EQ(d.m_dwBitsPerPixel, c.bits);
        EXPECT_EQ(Memory(d), before);
    }
}

// A colour holds red in its low byte and blue in the third, while memory holds blue first. The
// bytes 7, 8, 9 therefore read as 0x070809.
TEST_F(DibPixels, ReadAndWrite)
{
    // 24-bit 2 x 2: memory row 0 is the bottom row.
    H_CDib dib;
    MakeImage(dib, 2, 2, 24, {1, 2, 3, 255, 0, 255, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0});
    struct Probe
    {
        int32_t x, y;
        bool opaque, got;
        uint32_t color;
    } probes[] = {
        {0, 0, true, true, 0x070809},  {1, 0, true, true, 0x0A0B0C}, {0, 1, true, true, 0x010203},
        {1, 1, false, true, 0xFF00FF}, {2, 0, false, false, 0xDEAD}, {0, -1, false, false, 0xDEAD},
    };
    // Outside an untrimmed image GetPixel answers false and must not touch the colour, so the
    // 0xDEAD put in before the call is still there.
    for (const Probe& p : probes)
    {
        SCOPED_TRACE(testing::Message() << p.x << ", " << p.y);
        EXPECT_EQ(dib.IsOpaqueAt(p.x, p.y), p.opaque);
        uint32_t color = 0xDEAD;
        EXPECT_EQ(dib.GetPixel(p.x, p.y, color), p.got);
        EXPECT_EQ(color, p.color);
    }
    const uint8_t rgb[3] = {0x21, 0x22, 0x23};
    dib.SetPixel(1, 0, 0x332211);
    // SetPixelRGB takes the bytes as red, green, blue and stores them the other way round: 21 22
    // 23 becomes 23 22 21.
    dib.SetPixelRGB(0, 1, rgb);
    dib.SetPixel(2, 0, 0x445566); // outside: ignored
    dib.SetPixel(-1, 1, 0x445566);
    EXPECT_EQ(Memory(dib), (Bytes{0x23, 0x22, 0x21, 255, 0, 255, 0, 0, 7, 8, 9, 0x33, 0x22, 0x11, 0, 0}));

    // 32 bits: the fourth byte comes back in the colour's high byte and is written 0.
    H_CDib wide;
    MakeImage(wide, 1, 1, 32, {1, 2, 3, 4});
    uint32_t color = 0;
    ASSERT_TRUE(wide.GetPixel(0, 0, color));
    EXPECT_EQ(color, 0x04010203u);
    // The 0xFF in the high byte is dropped. Reading a 32-bit pixel and writing it back therefore
    // loses a fourth byte other than 0.
    wide.SetPixel(0, 0, 0xFF112233);
    EXPECT_EQ(Memory(wide), (Bytes{0x11, 0x22, 0x33, 0}));

    // 8 bits: no colours to read or write; the key is a first byte 0.
    H_CDib mask;
    ASSERT_TRUE(mask.Create(H_CPoint{2, 1}, 0, 8));
    mask.m_pBits[1] = 9;
    EXPECT_FALSE(mask.GetPixel(1, 0, color));
    // On an 8-bit image SetPixel does nothing and reports nothing. The unchanged bytes below are
    // the only sign.
    mask.SetPixel(0, 0, 0x112233);
    EXPECT_EQ(Memory(mask), (Bytes{0, 9, 0, 0}));
    EXPECT_FALSE(mask.IsOpaqueAt(0, 0));
    EXPECT_TRUE(mask.IsOpaqueAt(1, 0));
}

// The rectangle is cut to the image, the channels are summed separately and the division rounds
// down: red 3 + 6 + 100 + 201 = 310 over 4 pixels gives 77. A trimmed image counts its stored
// pixels alone, so the transparent surroundings do not tint the result.
TEST_F(DibPixels, AverageColor)
{
    // Top row blue 10 / 30, green 0 / 0, red 100 / 201; bottom row all 0 but red 3 and 6.
    H_CDib dib;
    MakeImage(dib, 2, 2, 24, {0, 0, 3, 0, 0, 6, 0, 0, 10, 0, 100, 30, 0, 201, 0, 0});
    struct Case
    {
        const char* name;
        H_CRect rect;
        bool got;
        uint32_t color;
    } cases[] = {
        {"whole", {0, 0, 2, 2}, true, 77 | 10 << 16},                     // red 310 / 4, blue 40 / 4
        {"clipped to the top row", {-5, -5, 9, 1}, true, 150 | 20 << 16}, // red 301 / 2
        {"one pixel", {1, 1, 2, 2}, true, 6},
        {"outside", {2, 0, 9, 9}, false, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        uint32_t color = 0xDEAD;
        EXPECT_EQ(dib.GetAverageColor(color, c.rect), c.got);
        // With no pixel in the rectangle the call answers false and sets the colour to 0, unlike
        // GetPixel, which leaves it alone.
        EXPECT_EQ(color, c.color);
    }
    // A trimmed image averages only its stored pixels: 03 02 01 and 06 05 04 at (1, 1) and (2, 1).
    H_CDib trimmed;
    ASSERT_TRUE(LoadBytes(
        trimmed,
        Cat({{DIB_RECORD_TRIMMED}, Le32({1, 1, 3, 2, 4, 3, 2, 1, 8, 24}), {3, 2, 1, 6, 5, 4, 0, 0}})));
    uint32_t color = 0;
    ASSERT_TRUE(trimmed.GetAverageColor(color, H_CRect{0, 0, 4, 3}));
    EXPECT_EQ(color, 2u | 3u << 8 | 4u << 16); // red (1 + 4) / 2, green (2 + 5) / 2, blue (3 + 6) / 2
    // Column 0 lies inside the full image but holds no stored pixels, so there is nothing to
    // average.
    EXPECT_FALSE(trimmed.GetAverageColor(color, H_CRect{0, 0, 1, 3}));
    EXPECT_EQ(color, 0u);
}

// The steps build on one object: later calls use the size and depth that an earlier successful
// Create left behind, so their order matters.
TEST_F(DibPixels, CreateFillAndFree)
{
    H_CDib dib;
    ASSERT_TRUE(dib.Create(H_CPoint{3, 1}, 7, 24));
    EXPECT_EQ(Memory(dib), Bytes(12, 7)); // every byte, the row's padding too
    ASSERT_TRUE(dib.Create(H_CPoint{1, 2}, kDibNoFill, 16));
    // Without a fill value the memory still comes back as zeros: two rows of one 16-bit pixel,
    // each padded to 4 bytes.
    EXPECT_EQ(Memory(dib), Bytes(8, 0));
    EXPECT_FALSE(dib.Create(H_CPoint{0, 2}, 0, 24));
    EXPECT_FALSE(dib.Create(H_CPoint{1, 1}, 0, 12));

    dib.m_format.storedTrimmed = 2;
    ASSERT_TRUE(dib.CreateFilled(H_CPoint{3, 1}, 0x030201, 24));
    EXPECT_EQ(dib.m_format.storedTrimmed, 0);
    // CreateFilled writes whole pixels and leaves the padding at 0, whereas the fill value of
    // Create goes into every byte.
    EXPECT_EQ(Memory(dib), (Bytes{3, 2, 1, 3, 2, 1, 3, 2, 1, 0, 0, 0}));
    // AllocateFilled takes no size. It works on the 3 x 1 image that is already there.
    ASSERT_TRUE(dib.AllocateFilled(0x0C0B0A));
    EXPECT_EQ(Memory(dib), (Bytes{12, 11, 10, 12, 11, 10, 12, 11, 10, 0, 0, 0}));
    ASSERT_TRUE(dib.ClearToTransparent());
    EXPECT_EQ(Memory(dib), (Bytes{255, 0, 255, 255, 0, 255, 255, 0, 255, 0, 0, 0}));
    // An 8-bit image holds no colours, so there is nothing to fill it with.
    EXPECT_FALSE(dib.CreateFilled(H_CPoint{3, 1}, 0, 8));

    const Bytes buffer{1, 2, 3, 4, 5, 6, 99, 7, 8, 9, 10, 11, 12, 99}; // rows 7 bytes apart
    ASSERT_TRUE(dib.Create(H_CPoint{2, 2}, 0, 24));
    // A row of 2 pixels has 6 bytes, so rows 5 bytes apart would overlap and are refused.
    EXPECT_FALSE(dib.CopyBitsFrom(buffer.data(), 5));
    ASSERT_TRUE(dib.CopyBitsFrom(buffer.data(), 7));
    // The 99 at the end of each source row is not carried over. The two padding bytes stay 0.
    EXPECT_EQ(Memory(dib), (Bytes{1, 2, 3, 4, 5, 6, 0, 0, 7, 8, 9, 10, 11, 12, 0, 0}));

    dib.m_format.keepRaw = 1;
    dib.m_rcTrim = H_CRect{0, 0, 2, 2};
    // FreeBits clears the pixels and the fields that describe them but keeps keepRaw and the trim
    // rectangle. The bytes per pixel go to 1, not 0.
    ASSERT_TRUE(dib.FreeBits());
    EXPECT_EQ(dib.m_pBits, nullptr);
    EXPECT_EQ(dib.m_format.bpp, 1);
    EXPECT_EQ(dib.m_format.keepRaw, 1);
    EXPECT_EQ(dib.m_rcTrim.right, 2);
    EXPECT_EQ(dib.m_dwStride + dib.m_dwImageSize + dib.m_dwBitsPerPixel + dib.m_dwPaletteColors, 0u);
    EXPECT_EQ(dib.GetWidth() + dib.GetHeight(), 0);
    // With the size gone, filling is refused instead of writing through a null pointer.
    EXPECT_FALSE(dib.ClearToTransparent());
    EXPECT_FALSE(dib.AllocateFilled(0));
    dib.m_dwStride = 8;
    dib.m_iHeight = 3;
    // The size is stride times height, 8 * 3, and needs no pixel memory.
    EXPECT_EQ(dib.CalcImageSize(), 24u);
}

// The heaps count for the whole process, so each check is relative to the totals taken here.
// Objects and pixels are counted apart: new adds one object block of sizeof(H_CDib), and pixels
// are counted when Create takes them.
TEST(DibHeap, CountsObjectsAndPixels)
{
    const H_CDibHeap& objects = H_CDib::GetObjectHeap();
    const H_CDibHeap& pixels = H_CDib::GetPixelHeap();
    size_t objectBytes = objects.GetDataBytes(), objectBlocks = objects.GetBlockCount();
    size_t pixelBytes = pixels.GetDataBytes(), pixelOverhead = pixels.GetOverheadBytes();

    H_CDib* dib = new H_CDib;
    ASSERT_NE(dib, nullptr);
    EXPECT_EQ(objects.GetDataBytes(), objectBytes + sizeof(H_CDib));
    EXPECT_EQ(objects.GetBlockCount(), objectBlocks + 1);
    ASSERT_TRUE(dib->Create(H_CPoint{3, 1}, 0, 24));
    // Three 24-bit pixels are 9 bytes, padded to 12.
    EXPECT_EQ(pixels.GetDataBytes(), pixelBytes + 12);
    EXPECT_GE(pixels.GetOverheadBytes(), pixelOverhead + 16); // the block's size record at least
    ASSERT_TRUE(dib->Create(H_CPoint{5, 5}, 0, 32));          // the old pixels go back first
    // 5 * 5 * 4 = 100 above the start, not 112, so the first 12 bytes are no longer counted.
    EXPECT_EQ(pixels.GetDataBytes(), pixelBytes + 100);
    delete dib;
    EXPECT_EQ(objects.GetDataBytes(), objectBytes);
    EXPECT_EQ(objects.GetBlockCount(), objectBlocks);
    // Deleting the object also returns its pixels. Both heaps are back at the totals taken at the
    // start, overhead included.
    EXPECT_EQ(pixels.GetDataBytes(), pixelBytes);
    EXPECT_EQ(pixels.GetOverheadBytes(), pixelOverhead);
}

TEST_F(DibLoad, FromFiles)
{
    TempDir dir;
    std::string path = dir.file("panel.dib");
    Bytes record = RawRecord(1, 1, 4, 32, 4);
    WriteWholeFile(path, std::string(record.begin(), record.end()));

    H_CDib dib;
    ASSERT_TRUE(dib.LoadFromFile(path));
    // The path is kept as the image's label.
    EXPECT_EQ(dib.m_strLabel, path);
    EXPECT_EQ(Memory(dib), Pattern(4));

    H_CDib other;
    // With a path given the image is loaded from it straight away.
    ASSERT_TRUE(other.OpenWithDialog(path.c_str()));
    EXPECT_EQ(other.m_dwBitsPerPixel, 32u);
    EXPECT_TRUE(log->lines().empty());

    // No dialog to ask with: an empty path answers as a cancelled one.
    for (const char* empty : {"", (const char*)nullptr})
    {
        // An empty string and a null pointer are answered alike: false and one error line, with
        // the log cleared so that the line is counted per call.
        log->clear();
        EXPECT_FALSE(other.OpenWithDialog(empty));
        auto lines = log->lines();
        ASSERT_EQ(lines.size(), 1u);
        EXPECT_EQ(lines[0].level, LOG_ERROR);
        EXPECT_EQ(lines[0].text, "H_CDib::OpenWithDialog: a path to the image file is needed");
    }
    EXPECT_FALSE(dib.LoadFromFile(dir.file("missing.dib")));
}

} // namespace
