// JPEG coding through the file managers and the error manager: round trips over disk and memory
// files, images embedded in a larger file, and damaged or missing data that must fail or end
// cleanly without leaving the process.
#include "Source/dib/JpegErrorManager.h"
#include "Source/dib/JpegFileManagers.h"

#include "platform/File.h"
#include "tests/support/CaptureLogger.h"
#include "tests/support/FailingReads.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <vector>

namespace
{

struct Picture
{
    int width = 0;
    int height = 0;
    int components = 0;
    std::vector<uint8_t> pixels; // rows top down, RGB
};

// Gradients with a dark rectangle and a light disc, so the coder has edges as well as smooth
// areas. The shapes change brightness more than hue: the coder halves the colour resolution, and
// a sharp change of hue would blur beyond any fair tolerance.
Picture MakePicture(int width, int height)
{
    Picture p{width, height, 3, std::vector<uint8_t>((size_t)width * height * 3)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            uint8_t* px = &p.pixels[((size_t)y * width + x) * 3];
            px[0] = (uint8_t)(64 + x * 160 / (width > 1 ? width - 1 : 1));
            px[1] = (uint8_t)(48 + y * 176 / (height > 1 ? height - 1 : 1));
            px[2] = (uint8_t)(96 + (x + y) * 96 / (width + height));
            bool inRect = x >= width / 5 && x < width / 2 && y >= height / 5 && y < height / 2;
            int dx = x - 2 * width / 3, dy = y - 2 * height / 3, r = height / 4;
            for (int i = 0; i < 3; ++i)
            {
                if (inRect) px[i] = (uint8_t)(px[i] / 3);
                if (dx * dx + dy * dy <= r * r) px[i] = (uint8_t)(px[i] / 3 + 170);
            }
        }
    return p;
}

// Pixels that do not compress: the coded stream is many buffers long.
Picture MakeNoise(int width, int height)
{
    Picture p{width, height, 3, std::vector<uint8_t>((size_t)width * height * 3)};
    uint32_t seed = 12345;
    for (uint8_t& b : p.pixels)
    {
        seed = seed * 1103515245u + 12345u;
        b = (uint8_t)(seed >> 24);
    }
    return p;
}

bool Encode(platform::File& file, const Picture& pic, JpegErrorManager& err)
{
    jpeg_compress_struct cinfo;
    cinfo.err = JpegInitErrorManager(&err);
    if (setjmp(err.jump))
    {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    JpegSetFileDest(&cinfo, &file);
    cinfo.image_width = (JDIMENSION)pic.width;
    cinfo.image_height = (JDIMENSION)pic.height;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 95, FALSE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height)
    {
        JSAMPROW row = const_cast<JSAMPLE*>(&pic.pixels[(size_t)cinfo.next_scanline * pic.width * 3]);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

// Reads one image with an existing decompressor from wherever the file stands.
bool DecodeWith(jpeg_decompress_struct& cinfo, platform::File& file, Picture& out)
{
    JpegSetFileSource(&cinfo, &file);
    jpeg_read_header(&cinfo, TRUE);
    jpeg_start_decompress(&cinfo);
    out.width = (int)cinfo.output_width;
    out.height = (int)cinfo.output_height;
    out.components = cinfo.output_components;
    out.pixels.assign((size_t)out.width * out.height * out.components, 0);
    while (cinfo.output_scanline < cinfo.output_height)
    {
        JSAMPROW row = &out.pixels[(size_t)cinfo.output_scanline * out.width * out.components];
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    return true;
}

bool Decode(platform::File& file, Picture& out, JpegErrorManager& err)
{
    jpeg_decompress_struct cinfo;
    cinfo.err = JpegInitErrorManager(&err);
    if (setjmp(err.jump))
    {
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    jpeg_create_decompress(&cinfo);
    DecodeWith(cinfo, file, out);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

struct Difference
{
    double mean;
    int max;
};

// Over the first rows rows of both pictures (all when 0).
Difference Compare(const Picture& a, const Picture& b, int rows = 0)
{
    size_t n = (size_t)(rows ? rows : a.height) * a.width * 3;
    long total = 0;
    int worst = 0;
    for (size_t i = 0; i < n; ++i)
    {
        int d = std::abs((int)a.pixels[i] - (int)b.pixels[i]);
        total += d;
        worst = std::max(worst, d);
    }
    return {(double)total / (double)n, worst};
}

void ExpectClose(const Picture& original, const Picture& decoded)
{
    ASSERT_EQ(decoded.width, original.width);
    ASSERT_EQ(decoded.height, original.height);
    ASSERT_EQ(decoded.components, 3);
    Difference d = Compare(original, decoded);
    EXPECT_LT(d.mean, 3.0);
    EXPECT_LT(d.max, 40);
}

std::vector<uint8_t> EncodeToMemory(const Picture& pic)
{
    platform::MemFile mem;
    JpegErrorManager err;
    EXPECT_TRUE(Encode(mem, pic, err));
    return mem.data();
}

// Offset of the start-of-scan marker, found by walking the marker segments.
size_t ScanMarkerOffset(const std::vector<uint8_t>& jpg)
{
    size_t pos = 2;
    while (pos + 4 <= jpg.size() && jpg[pos] == 0xFF && jpg[pos + 1] != 0xDA)
        pos += 2 + ((size_t)jpg[pos + 2] << 8 | jpg[pos + 3]);
    return pos;
}

class Jpeg : public testing::Test
{
protected:
    ScopedCaptureLogger log;
    TempDir dir;
};

TEST_F(Jpeg, RoundTripThroughDiskFile)
{
    struct Case
    {
        int width, height;
        bool noise;
    } cases[] = {{67, 41, false}, {1, 1, false}, {301, 203, false}, {173, 97, true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.width << " x " << c.height);
        Picture pic = c.noise ? MakeNoise(c.width, c.height) : MakePicture(c.width, c.height);
        std::string path = dir.file("round.jpg");
        {
            platform::File out;
            ASSERT_TRUE(out.open(path, platform::File::modeWrite | platform::File::modeCreate));
            JpegErrorManager err;
            ASSERT_TRUE(Encode(out, pic, err));
        }
        std::string bytes = ReadWholeFile(path);
        ASSERT_GE(bytes.size(), 4u);
        EXPECT_EQ((uint8_t)bytes[0], 0xFF);
        EXPECT_EQ((uint8_t)bytes[1], 0xD8);
        EXPECT_EQ((uint8_t)bytes[bytes.size() - 2], 0xFF);
        EXPECT_EQ((uint8_t)bytes[bytes.size() - 1], 0xD9);
        if (c.noise)
        {
            EXPECT_GT(bytes.size(), 3 * kJpegFileBufferSize); // several full buffers
        }

        platform::File in;
        ASSERT_TRUE(in.open(path, platform::File::modeRead));
        Picture back;
        JpegErrorManager err;
        ASSERT_TRUE(Decode(in, back, err)) << err.message;
        EXPECT_EQ(err.pub.num_warnings, 0);
        if (c.noise)
        {
            ASSERT_EQ(back.width, pic.width);
            ASSERT_EQ(back.height, pic.height);
        }
        else
            ExpectClose(pic, back);
    }
    EXPECT_TRUE(log->lines().empty());
}

TEST_F(Jpeg, RoundTripThroughMemFile)
{
    Picture pic = MakePicture(67, 41);
    platform::MemFile mem;
    JpegErrorManager err;
    ASSERT_TRUE(Encode(mem, pic, err));
    // The bytes written are exactly the stream: nothing held back in the buffer.
    EXPECT_EQ(mem.getPosition(), mem.getLength());
    ASSERT_EQ(mem.seek(0, platform::File::begin), 0);
    Picture back;
    ASSERT_TRUE(Decode(mem, back, err)) << err.message;
    ExpectClose(pic, back);
    EXPECT_TRUE(log->lines().empty());
}

TEST_F(Jpeg, ImagesEmbeddedInALargerFile)
{
    // Two images among other records, read with one decompressor after seeking to each, as the
    // image list reads the UI data file.
    Picture first = MakePicture(67, 41), second = MakePicture(40, 70);
    std::vector<uint8_t> a = EncodeToMemory(first), b = EncodeToMemory(second);
    std::string bytes(1000, 'x');
    size_t offsetA = bytes.size();
    bytes.append(a.begin(), a.end());
    bytes.append(777, 'y');
    size_t offsetB = bytes.size();
    bytes.append(b.begin(), b.end());
    bytes.append(9000, 'z');
    std::string path = dir.file("data.bin");
    WriteWholeFile(path, bytes);

    platform::File file;
    ASSERT_TRUE(file.open(path, platform::File::modeRead));
    Picture backB, backA; // before the setjmp: a jump must not skip their destructors
    JpegErrorManager err;
    jpeg_decompress_struct cinfo;
    cinfo.err = JpegInitErrorManager(&err);
    if (setjmp(err.jump))
    {
        jpeg_destroy_decompress(&cinfo);
        FAIL() << err.message;
    }
    jpeg_create_decompress(&cinfo);
    ASSERT_EQ(file.seek((int64_t)offsetB, platform::File::begin), (int64_t)offsetB);
    DecodeWith(cinfo, file, backB);
    // Read ahead in whole buffers: the position is past the image.
    EXPECT_GE(file.getPosition(), (int64_t)(offsetB + b.size()));
    ASSERT_EQ(file.seek((int64_t)offsetA, platform::File::begin), (int64_t)offsetA);
    DecodeWith(cinfo, file, backA);
    jpeg_destroy_decompress(&cinfo);
    ExpectClose(first, backA);
    ExpectClose(second, backB);
    EXPECT_EQ(err.pub.num_warnings, 0);
}

TEST_F(Jpeg, TruncatedInsideTheHeaderFailsThroughTheErrorManager)
{
    std::vector<uint8_t> jpg = EncodeToMemory(MakePicture(67, 41));
    size_t scan = ScanMarkerOffset(jpg);
    ASSERT_LT(scan, jpg.size());
    ASSERT_GT(scan, 100u);
    for (size_t length = 1; length <= scan + 4; ++length)
    {
        SCOPED_TRACE(testing::Message() << "length " << length);
        log->clear();
        platform::MemFile mem(std::vector<uint8_t>(jpg.begin(), jpg.begin() + (long)length));
        Picture back;
        JpegErrorManager err;
        EXPECT_FALSE(Decode(mem, back, err));
        EXPECT_NE(err.message[0], '\0');
        auto lines = log->lines();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back().level, LOG_ERROR);
        EXPECT_EQ(lines.back().text, std::string("JPEG error: ") + err.message);
        EXPECT_FALSE(log->contains("Empty input file while loading jpeg"));
    }
}

TEST_F(Jpeg, TruncatedInsideTheScanEndsWithAWarning)
{
    Picture pic = MakePicture(301, 203);
    std::vector<uint8_t> jpg = EncodeToMemory(pic);
    size_t scan = ScanMarkerOffset(jpg);
    size_t cut = scan + (jpg.size() - scan) / 2;
    platform::MemFile mem(std::vector<uint8_t>(jpg.begin(), jpg.begin() + (long)cut));
    Picture back;
    JpegErrorManager err;
    ASSERT_TRUE(Decode(mem, back, err)) << err.message;
    EXPECT_GE(err.pub.num_warnings, 1);
    ASSERT_EQ(back.height, pic.height);
    // The rows before the cut came through.
    Difference d = Compare(pic, back, 32);
    EXPECT_LT(d.mean, 3.0);
    EXPECT_LT(d.max, 40);
    auto lines = log->lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].level, LOG_WARNING);
    EXPECT_EQ(lines[0].text.rfind("JPEG warning: ", 0), 0u) << lines[0].text;
    EXPECT_FALSE(log->contains("Empty input file while loading jpeg"));
}

TEST_F(Jpeg, EmptyInputIsLoggedAndFails)
{
    std::string path = dir.file("empty.jpg");
    WriteWholeFile(path, "");
    platform::File file;
    ASSERT_TRUE(file.open(path, platform::File::modeRead));
    Picture back;
    JpegErrorManager err;
    EXPECT_FALSE(Decode(file, back, err));
    EXPECT_EQ(log->count("Empty input file while loading jpeg"), 1);
    for (const CapturedLine& line : log->lines())
        EXPECT_EQ(line.level, LOG_ERROR) << line.text;
}

// A memory file that counts its reads.
class CountingMemFile : public platform::MemFile
{
public:
    using MemFile::MemFile;
    size_t read(void* buffer, size_t count) override
    {
        ++reads;
        return MemFile::read(buffer, count);
    }
    int reads = 0;
};

TEST_F(Jpeg, SkipPastTheEndStopsAtTheEnd)
{
    // A marker segment that claims 65535 bytes where only a few follow.
    std::vector<uint8_t> bytes = {0xFF, 0xD8, 0xFF, 0xE1, 0xFF, 0xFF, 1, 2, 3, 4, 5, 6};
    CountingMemFile mem(bytes);
    Picture back;
    JpegErrorManager err;
    EXPECT_FALSE(Decode(mem, back, err));
    EXPECT_LE(mem.reads, 3);
    EXPECT_FALSE(log->contains("Empty input file while loading jpeg"));
}

TEST_F(Jpeg, FileThatCannotBeReadFails)
{
    platform::File never; // not open
    Picture back;
    JpegErrorManager err;
    EXPECT_FALSE(Decode(never, back, err));
    auto lines = log->lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].level, LOG_ERROR);
    EXPECT_EQ(lines[0].text, "Read error while loading jpeg");
}

TEST_F(Jpeg, ReadErrorInsideTheScanFails)
{
    // The file gives the header and part of the scan, then an input/output error: that is a
    // failed load, not a short image.
    std::vector<uint8_t> jpg = EncodeToMemory(MakeNoise(173, 97));
    size_t page = FailingReads::pageSize();
    size_t cut = (jpg.size() - 1) / page * page;
    ASSERT_GT(cut, ScanMarkerOffset(jpg));
    FailingReads failing(std::vector<uint8_t>(jpg.begin(), jpg.begin() + (long)cut));
    ASSERT_TRUE(failing.ready());
    platform::File file;
    ASSERT_TRUE(file.open(failing.path(), platform::File::modeRead));
    ASSERT_EQ(file.seek(failing.offset(), platform::File::begin), failing.offset());
    Picture back;
    JpegErrorManager err;
    EXPECT_FALSE(Decode(file, back, err));
    auto lines = log->lines();
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0].level, LOG_ERROR);
    EXPECT_EQ(lines[0].text, "Read error while loading jpeg");
    EXPECT_EQ(err.pub.num_warnings, 0);
}

TEST_F(Jpeg, FailedWritesFailThroughTheErrorManager)
{
    struct Case
    {
        Picture pic;
        const char* line;
    } cases[] = {
        {MakePicture(16, 16), "Error writing to file in JPG term_destination"},   // fits one buffer
        {MakeNoise(173, 97), "Error writing to file in JPG empty_output_buffer"}, // fills the first
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.line);
        log->clear();
        platform::File never; // writes to a file that is not open fail
        JpegErrorManager err;
        EXPECT_FALSE(Encode(never, c.pic, err));
        auto lines = log->lines();
        ASSERT_EQ(lines.size(), 2u);
        EXPECT_EQ(lines[0].level, LOG_ERROR);
        EXPECT_EQ(lines[0].text, c.line);
        EXPECT_EQ(lines[1].level, LOG_ERROR);
        EXPECT_EQ(lines[1].text.rfind("JPEG error: ", 0), 0u) << lines[1].text;
    }
}

} // namespace
