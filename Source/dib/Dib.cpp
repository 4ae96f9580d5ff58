// The bitmap: its record's reader and writer, JPEG coding, the pixel services and the heaps.
// Loading checks every size of a record against the bytes it has before anything is allocated,
// so that no later draw or pixel service can reach past the pixel memory.
#include "Source/dib/Dib.h"

#include "Source/RunTime/runtime/Wexel.h"

#include "Source/dib/JpegErrorManager.h"
#include "Source/dib/JpegFileManagers.h"
#include "lib/Logger.h"
#include "platform/File.h"
#include "platform/MessageBox.h"

#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{

// Each block starts with the size asked for; 16 bytes keep the pixels' alignment.
constexpr std::size_t kBlockHeader = 16;

// Each byte is widened before its shift, because a byte of 128 or more moved up by 24 would
// overflow a signed int. Bytes 40 01 00 00 (hex) give 320 on a host of either byte order.
uint32_t GetLE32(const uint8_t* p)
{
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

void PutLE32(uint8_t* p, uint32_t value)
{
    p[0] = (uint8_t)value;
    p[1] = (uint8_t)(value >> 8);
    p[2] = (uint8_t)(value >> 16);
    p[3] = (uint8_t)(value >> 24);
}

// Tells whether a pixel is the transparent key. With four bytes the last must be 0 too, so the
// same colour with another fourth byte counts as opaque; at the other depths only the first byte
// is looked at.
bool IsKey(const uint8_t* pixel, int bpp)
{
    if (bpp == 3) return pixel[0] == 255 && pixel[1] == 0 && pixel[2] == 255;
    if (bpp == 4) return pixel[0] == 255 && pixel[1] == 0 && pixel[2] == 255 && pixel[3] == 0;
    return pixel[0] == 0;
}

// Takes 64 bits so that an unsigned side from a record and a signed one from a caller both arrive
// with their value unchanged.
bool IsValidSide(int64_t side)
{
    return side >= 1 && side <= kDibMaxSide;
}

bool IsValidBits(uint32_t bits)
{
    return bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// A colour value holds red in its lowest byte, while memory holds blue first: 0x112233 is stored
// as 11 22 33. The top byte of the value is dropped.
void WriteColor(uint8_t* pixel, int bpp, uint32_t color)
{
    pixel[0] = (uint8_t)(color >> 16);
    pixel[1] = (uint8_t)(color >> 8);
    pixel[2] = (uint8_t)color;
    if (bpp == 4) pixel[3] = 0;
}

} // namespace

// Objects and pixels are counted apart, so a block must go back to the heap it came from or both
// sets of counters drift.
H_CDibHeap H_CDib::s_objectHeap;
H_CDibHeap H_CDib::s_pixelHeap;

// The size asked for is kept at the start of the block and the caller gets the address 16 bytes
// further on. The overhead counter takes the header and the allocator's rounding: for 100 bytes in
// a block with 120 usable, it grows by 20.
void* H_CDibHeap::Alloc(std::size_t size, bool zeroFill)
{
    // Without this the sum could wrap round and a huge request would get a tiny block.
    if (size > SIZE_MAX - kBlockHeader) return nullptr;
    void* block = zeroFill ? std::calloc(1, size + kBlockHeader) : std::malloc(size + kBlockHeader);
    if (!block) return nullptr;
    std::memcpy(block, &size, sizeof size);
    m_dataBytes.fetch_add(size, std::memory_order_relaxed);
    m_overheadBytes.fetch_add(malloc_usable_size(block) - size, std::memory_order_relaxed);
    m_blocks.fetch_add(1, std::memory_order_relaxed);
    return static_cast<uint8_t*>(block) + kBlockHeader;
}

// Takes only pointers that Alloc returned, since it steps back 16 bytes to find the stored size.
// The counters are lowered by the same amounts Alloc added, and this must happen before the block
// is freed.
void H_CDibHeap::Free(void* memory)
{
    if (!memory) return;
    void* block = static_cast<uint8_t*>(memory) - kBlockHeader;
    std::size_t size;
    std::memcpy(&size, block, sizeof size);
    m_dataBytes.fetch_sub(size, std::memory_order_relaxed);
    m_overheadBytes.fetch_sub(malloc_usable_size(block) - size, std::memory_order_relaxed);
    m_blocks.fetch_sub(1, std::memory_order_relaxed);
    std::free(block);
}

// Being noexcept, a null result makes the new expression skip the constructor and yield null, so
// whoever creates a bitmap with new has to check the pointer.
void* H_CDib::operator new(std::size_t size) noexcept
{
    return AllocateMemory(size);
}

void H_CDib::operator delete(void* memory)
{
    FreeMemory(memory);
}

void* H_CDib::AllocateMemory(std::size_t size)
{
    void* memory = s_objectHeap.Alloc(size, false);
    if (!memory)
    {
        LogLine(LOG_ERROR, "ERROR in CDib::AllocateMemory - HeapAlloc of %d failed", (int)size);
        LogLine(LOG_ERROR, "DibHeap:");
        H_CRTWexel::ReportHeapUse(s_objectHeap);
    }
    return memory;
}

void H_CDib::FreeMemory(void* memory)
{
    s_objectHeap.Free(memory);
}

// Pixel memory comes zeroed, and other methods count on it: LoadRaw for the two bytes an 8-bit
// record may lack, Convert24or32 for the fourth byte of its pixels.
uint8_t* H_CDib::GetMemory(uint32_t size)
{
    void* memory = s_pixelHeap.Alloc(size, true);
    if (!memory)
    {
        LogLine(LOG_ERROR, "ERROR in H_CDib::GetMemory - HeapAlloc of %d failed", (int)size);
        LogLine(LOG_ERROR, "DibHeap:");
        H_CRTWexel::ReportHeapUse(s_pixelHeap);
        LogLine(LOG_INFO, "Dib info:");
        LogLine(LOG_INFO, "\tLabel: %s", m_strLabel.c_str());
        LogLine(LOG_INFO, "\tWidth %d Height %d bd %d", m_iWidth, m_iHeight, (int)m_dwBitsPerPixel);
    }
    return static_cast<uint8_t*>(memory);
}

void H_CDib::ReleaseMemory(void* memory)
{
    s_pixelHeap.Free(memory);
}

H_CDib::~H_CDib()
{
    ReleaseBits();
}

// Leaves the width, height and depth as they are; AllocateFilled passes them on to AllocateBits
// after the old pixels are gone.
void H_CDib::ReleaseBits()
{
    ReleaseMemory(m_pMemory);
    m_pMemory = nullptr;
    m_pBits = nullptr;
}

// Replaces the pixels with zeroed ones of the given size. The old pixels are lost even when the
// new size is refused, and every failure ends in FreeBits, so the sizes never describe memory that
// is not there. The full size and trim rectangle are left to the caller.
bool H_CDib::AllocateBits(int32_t width, int32_t height, int bytesPerPixel)
{
    ReleaseBits();
    if (!IsValidSide(width) || !IsValidSide(height) || !IsValidBits((uint32_t)bytesPerPixel * 8))
    {
        FreeBits();
        return false;
    }
    m_iWidth = width;
    m_iHeight = height;
    m_format.bpp = (int8_t)bytesPerPixel;
    m_dwBitsPerPixel = (uint32_t)bytesPerPixel * 8;
    m_dwStride = CalcStride(bytesPerPixel, width);
    m_dwImageSize = m_dwStride * (uint32_t)height;
    m_dwPaletteColors = bytesPerPixel == 1 ? 256 : 0;
    m_pMemory = GetMemory(m_dwImageSize);
    m_pBits = m_pMemory;
    if (!m_pMemory)
    {
        FreeBits();
        return false;
    }
    return true;
}

// Returns the image to its empty state, in which the depth is 0 bits but the bytes per pixel stay
// at 1.
bool H_CDib::FreeBits()
{
    ReleaseBits();
    m_dwPaletteColors = 0;
    m_dwStride = 0;
    m_iWidth = 0;
    m_iHeight = 0;
    m_dwImageSize = 0;
    m_dwBitsPerPixel = 0;
    m_format.bpp = 1;
    return true;
}

bool H_CDib::Create(H_CPoint size, int fill, uint32_t bitsPerPixel)
{
    // The depth is checked before the division: 12 / 8 is 1, which AllocateBits would accept as an
    // 8-bit image.
    if (!IsValidBits(bitsPerPixel) || !AllocateBits(size.x, size.y, (int)bitsPerPixel / 8)) return false;
    // A fill outside 0 to 255, such as kDibNoFill for CreateFilled, leaves the bytes as allocated,
    // at zero.
    if (fill >= 0 && fill <= 255) std::memset(m_pBits, fill, m_dwImageSize);
    m_iFullWidth = size.x;
    m_iFullHeight = size.y;
    m_rcTrim = H_CRect{0, 0, size.x, size.y};
    return true;
}

bool H_CDib::CreateFilled(H_CPoint size, uint32_t color, uint32_t bitsPerPixel)
{
    // Cleared first so that GetWidth and PixelAt work with the new size and not with the trim of
    // an image held before.
    m_format.storedTrimmed = 0;
    if (bitsPerPixel != 24 && bitsPerPixel != 32) return false;
    return Create(size, kDibNoFill, bitsPerPixel) && FillPixels(color);
}

bool H_CDib::AllocateFilled(uint32_t color)
{
    if (m_format.bpp != 3 && m_format.bpp != 4) return false;
    return AllocateBits(m_iWidth, m_iHeight, m_format.bpp) && FillPixels(color);
}

// Goes row by row through the stride, so any padding behind the pixels of a row is not touched.
bool H_CDib::FillPixels(uint32_t color)
{
    int bpp = m_format.bpp;
    if (!m_pBits || (bpp != 3 && bpp != 4)) return false;
    for (int32_t row = 0; row < m_iHeight; ++row)
    {
        uint8_t* pixel = m_pBits + (size_t)row * m_dwStride;
        for (int32_t x = 0; x < m_iWidth; ++x, pixel += bpp)
            WriteColor(pixel, bpp, color);
    }
    return true;
}

bool H_CDib::RefuseLoad()
{
    LogLine(LOG_ERROR, " H_CDib::Load - Read failed");
    FreeBits();
    return false;
}

// The first byte of a record chooses its reader, and each reader continues from the byte after it.
bool H_CDib::Load(platform::File* file)
{
    uint8_t kind;
    if (!file || file->read(&kind, 1) != 1) return RefuseLoad();
    if (kind == DIB_RECORD_JPEG) return LoadJpeg(file);
    // Any other kind would be taken for a trimmed or raw one without its fields.
    if (kind != DIB_RECORD_RAW && kind != DIB_RECORD_TRIMMED) return RefuseLoad();
    return LoadRaw(file, kind);
}

// Reads a raw or trimmed record. All sizes are compared with each other and with the bytes left in
// the file before AllocateBits runs, and the trim and full size are stored only after the pixels
// have been read.
bool H_CDib::LoadRaw(platform::File* file, uint8_t kind)
{
    uint8_t fields[40];
    size_t fieldBytes = kind == DIB_RECORD_TRIMMED ? 40 : 16;
    if (file->read(fields, fieldBytes) != fieldBytes) return RefuseLoad();
    // Both kinds end in the same 16 bytes of width, height, image size and depth. A trimmed record
    // has 24 bytes before them, the trim rectangle and the full size, so the header starts at 40 -
    // 16 = 24, and at 0 for a raw one.
    const uint8_t* header = fields + fieldBytes - 16;
    uint32_t width = GetLE32(header), height = GetLE32(header + 4);
    uint32_t imageSize = GetLE32(header + 8), bits = GetLE32(header + 12);
    if (!IsValidBits(bits) || !IsValidSide(width) || !IsValidSide(height)) return RefuseLoad();

    H_CRect trim{0, 0, (int32_t)width, (int32_t)height};
    int32_t fullWidth = (int32_t)width, fullHeight = (int32_t)height;
    if (kind == DIB_RECORD_TRIMMED)
    {
        trim = H_CRect{(int32_t)GetLE32(fields), (int32_t)GetLE32(fields + 4), (int32_t)GetLE32(fields + 8),
                       (int32_t)GetLE32(fields + 12)};
        fullWidth = (int32_t)GetLE32(fields + 16);
        fullHeight = (int32_t)GetLE32(fields + 20);
        // The trim must lie inside the full image and be exactly as large as the stored pixels;
        // PixelAt and SaveJpeg index memory by it without further checks. The differences are
        // taken in 64 bits because a right edge near the lowest int32 minus a positive left would
        // overflow.
        if (!IsValidSide(fullWidth) || !IsValidSide(fullHeight) || trim.left < 0 || trim.top < 0 ||
            trim.right > fullWidth || trim.bottom > fullHeight ||
            (int64_t)trim.right - trim.left != (int64_t)width ||
            (int64_t)trim.bottom - trim.top != (int64_t)height)
            return RefuseLoad();
    }

    int bpp = (int)bits / 8;
    uint32_t needed = CalcStride(bpp, (int32_t)width) * height;
    // An 8-bit record exactly two bytes short still loads; the missing bytes stay zero.
    uint32_t slack = bpp == 1 ? 2 : 0;
    // A position or length that cannot be had counts as no bytes left, and the record is refused
    // below.
    int64_t position = file->getPosition(), length = file->getLength();
    uint64_t left = position >= 0 && length > position ? (uint64_t)(length - position) : 0;
    uint64_t toRead = std::min<uint64_t>(imageSize, left);
    // The declared size and the file may each fall short by the slack, but not both. With 100
    // bytes needed at 8 bits, a declared 98 with 98 left loads, and so does 100 with 98 left; 98
    // with 96 left passes the first two checks and fails the third, as 96 + 2 is below 100.
    if (imageSize < needed && (uint64_t)imageSize + slack != needed) return RefuseLoad();
    if (imageSize > left && imageSize - left != slack) return RefuseLoad();
    if (toRead + slack < needed) return RefuseLoad();

    if (!AllocateBits((int32_t)width, (int32_t)height, bpp)) return false;
    size_t inMemory = (size_t)std::min<uint64_t>(toRead, needed);
    if (file->read(m_pBits, inMemory) != inMemory) return RefuseLoad();
    // Surplus pixel bytes are skipped so that the file stands behind the record for whatever is
    // read next: with 108 declared and 100 needed, 100 are read and 8 passed over.
    if (toRead > needed && file->seek((int64_t)(toRead - needed), platform::File::current) < 0)
        return RefuseLoad();

    m_format.storedTrimmed = kind & DIB_RECORD_TRIMMED;
    m_rcTrim = trim;
    m_iFullWidth = fullWidth;
    m_iFullHeight = fullHeight;
    return true;
}

// The path is kept as the label even when loading fails, so LoadLabelFile can try again, and
// GetMemory names it when memory runs out.
bool H_CDib::LoadFromFile(const std::string& path)
{
    m_strLabel = path;
    return LoadLabelFile();
}

bool H_CDib::LoadLabelFile()
{
    platform::File file;
    if (!file.open(m_strLabel, platform::File::modeRead)) return false;
    return Load(&file);
}

// No dialog is shown: the path has to be given, and a null or empty one is refused with a log
// line.
bool H_CDib::OpenWithDialog(const char* path)
{
    if (!path || !*path)
    {
        LogLine(LOG_ERROR, "H_CDib::OpenWithDialog: a path to the image file is needed");
        return false;
    }
    return LoadFromFile(path);
}

bool H_CDib::LoadJpeg(platform::File* file)
{
    JpegErrorManager err;
    jpeg_decompress_struct cinfo;
    cinfo.err = JpegInitErrorManager(&err);
    // Errors inside the library come back here through err.jump, from any call below. No local
    // object with a destructor is created after this point, since the jump would not run it.
    if (setjmp(err.jump))
    {
        jpeg_destroy_decompress(&cinfo);
        FreeBits();
        return false;
    }
    jpeg_create_decompress(&cinfo);
    JpegSetFileSource(&cinfo, file);
    jpeg_read_header(&cinfo, TRUE);
    // Checked on the header alone, before jpeg_start_decompress sets up its working memory for the
    // image. Four-component images are refused here.
    if (cinfo.image_width > (JDIMENSION)kDibMaxSide || cinfo.image_height > (JDIMENSION)kDibMaxSide ||
        (cinfo.num_components != 1 && cinfo.num_components != 3))
    {
        jpeg_destroy_decompress(&cinfo);
        return RefuseLoad();
    }
    jpeg_start_decompress(&cinfo);
    // This count becomes the bytes per pixel, so what the decoder will really put out is checked,
    // not only what the header said.
    int components = cinfo.output_components;
    if (components != 1 && components != 3)
    {
        jpeg_destroy_decompress(&cinfo);
        return RefuseLoad();
    }
    if (!AllocateBits((int32_t)cinfo.output_width, (int32_t)cinfo.output_height, components))
    {
        // AllocateBits has already emptied the image, so only the decoder is left to release.
        jpeg_destroy_decompress(&cinfo);
        return false;
    }
    m_format = H_CDibFormat{(int8_t)components, 0, 1, 0};
    m_iFullWidth = m_iWidth;
    m_iFullHeight = m_iHeight;
    m_rcTrim = H_CRect{0, 0, m_iWidth, m_iHeight};
    // Memory row 0 is the bottom row: the stream's first scanline lands there.
    while (cinfo.output_scanline < cinfo.output_height)
    {
        // The decoder writes straight into pixel memory, which holds as AllocateBits was given the
        // output width and component count.
        JSAMPROW row = m_pBits + (size_t)cinfo.output_scanline * m_dwStride;
        if (jpeg_read_scanlines(&cinfo, &row, 1) != 1) break;
    }
    // The library raises an error when scanlines are still unread, so a loop that broke off early
    // ends in the jump above and the load fails.
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return true;
}

// Codes a 3-byte image, from memory row 0 upwards, which is the order LoadJpeg puts scanlines back
// in. The file may already hold part of the stream when this returns false.
bool H_CDib::SaveJpeg(platform::File* file)
{
    if (!file || !m_pBits || m_format.bpp != 3) return false;
    // Volatile: read after the library's calls, across the error manager's setjmp.
    const volatile int32_t width = GetWidth(), height = GetHeight();
    const volatile bool trimmed = m_format.storedTrimmed != 0;
    // A trimmed image is coded at its full size, the key colour around its pixels.
    std::vector<uint8_t> line(trimmed ? (size_t)width * 3 : 0);
    JpegErrorManager err;
    jpeg_compress_struct cinfo;
    cinfo.err = JpegInitErrorManager(&err);
    // The line buffer is created before this point, so a jump passes over no construction and both
    // returns free it.
    if (setjmp(err.jump))
    {
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    JpegSetFileDest(&cinfo, file);
    cinfo.image_width = (JDIMENSION)width;
    cinfo.image_height = (JDIMENSION)height;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // Needs the input colour space set beforehand, and resets the quality, which is why
    // jpeg_set_quality comes after it.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 95, FALSE);
    jpeg_start_compress(&cinfo, TRUE);
    while (cinfo.next_scanline < cinfo.image_height)
    {
        int32_t k = (int32_t)cinfo.next_scanline;
        JSAMPROW row = m_pBits + (size_t)k * m_dwStride;
        if (trimmed)
        {
            for (int32_t x = 0; x < width; ++x)
                WriteColor(&line[(size_t)x * 3], 3, kDibKeyColor);
            // Scanline k counts from the bottom, the trim from the top. With a height of 100 and a
            // trim from 10 to 30, k = 70 gives y = 29, the lowest row of the trim, and so stored
            // row 30 - 1 - 29 = 0.
            int32_t y = height - 1 - k; // top-down row of the full image
            if (y >= m_rcTrim.top && y < m_rcTrim.bottom)
                std::memcpy(&line[(size_t)m_rcTrim.left * 3],
                            m_pBits + (size_t)(m_rcTrim.bottom - 1 - y) * m_dwStride, (size_t)m_iWidth * 3);
            row = line.data();
        }
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

// Writes a record that Load can read when writeKind is set. A 24-bit image without keepRaw becomes
// a JPEG and bitsWanted is ignored; other images are cut down to their opaque part unless noTrim
// is set. Without the kind byte no trim fields are written either, only the 16-byte header with
// the size of the part.
bool H_CDib::Save(platform::File* file, uint32_t bitsWanted, bool writeKind)
{
    if (!file || !m_pBits) return false;
    if (m_format.bpp == 3 && !m_format.keepRaw)
    {
        uint8_t kind = DIB_RECORD_JPEG;
        if (writeKind && !file->write(&kind, 1)) return false;
        return SaveJpeg(file);
    }
    // The one change of depth made while writing is 24 to 32; for any other wish the image keeps
    // its own depth.
    uint32_t bitsOut = bitsWanted == m_dwBitsPerPixel || (bitsWanted == 32 && m_dwBitsPerPixel == 24)
                           ? bitsWanted
                           : m_dwBitsPerPixel;
    int bytesOut = (int)bitsOut / 8;

    // The part written, in stored-pixel coordinates, and the same in full-image coordinates: a
    // stored-trimmed image keeps its place in the full image.
    H_CRect part = m_format.noTrim ? H_CRect{0, 0, m_iWidth, m_iHeight} : CalcTrimRect();
    H_CRect trim = part;
    // A part {2, 3, 50, 40} of an image stored at left 10, top 20 becomes {12, 23, 60, 60} in the
    // full image.
    if (m_format.storedTrimmed) OffsetRect(trim, m_rcTrim.left, m_rcTrim.top);
    // Compared with the full size, so a stored-trimmed image that loses nothing more here is still
    // written as trimmed.
    bool trimmed = trim.left != 0 || trim.top != 0 || trim.right != GetWidth() || trim.bottom != GetHeight();
    int32_t width = part.right - part.left, height = part.bottom - part.top;

    // Room for the longest case: 1 kind byte, 24 bytes of trim and full size, 16 bytes of header.
    uint8_t fields[41];
    size_t count = 0;
    if (writeKind)
    {
        fields[count++] = trimmed ? DIB_RECORD_TRIMMED : DIB_RECORD_RAW;
        if (trimmed)
        {
            const int32_t values[6] = {trim.left, trim.top, trim.right, trim.bottom, GetWidth(), GetHeight()};
            for (int32_t value : values)
            {
                PutLE32(fields + count, (uint32_t)value);
                count += 4;
            }
        }
    }
    const uint32_t header[4] = {(uint32_t)width, (uint32_t)height,
                                CalcStride(bytesOut, width) * (uint32_t)height, bitsOut};
    for (uint32_t value : header)
    {
        PutLE32(fields + count, value);
        count += 4;
    }
    if (!file->write(fields, count)) return false;

    // The whole image at its own depth can go out in one piece, as its memory already has the
    // layout of the record.
    if (!trimmed && bitsOut == m_dwBitsPerPixel) return file->write(m_pBits, m_dwImageSize);
    return WriteTrimmedBits(file, part, bytesOut);
}

// Writes one line per row, padded to the stride of the output depth, so the total matches the
// image size Save put in the header. The line starts zeroed, and bytes outside the copied pixels
// stay 0.
bool H_CDib::WriteTrimmedBits(platform::File* file, const H_CRect& rect, int bytesOut)
{
    int bpp = m_format.bpp;
    int32_t width = rect.right - rect.left;
    std::vector<uint8_t> line(CalcStride(bytesOut, width));
    // Turns top-down edges into bottom-up memory rows: at height 100, a part from 10 to 30 is in
    // rows 70 to 89.
    for (int32_t row = m_iHeight - rect.bottom; row < m_iHeight - rect.top; ++row)
    {
        const uint8_t* source = m_pBits + (size_t)row * m_dwStride + (size_t)rect.left * bpp;
        if (bytesOut == bpp)
            std::memcpy(line.data(), source, (size_t)width * bpp);
        else
            for (int32_t x = 0; x < width; ++x) // 24 widened to 32: the fourth byte stays 0
                std::memcpy(&line[(size_t)x * 4], source + (size_t)x * 3, 3);
        if (!file->write(line.data(), line.size())) return false;
    }
    return true;
}

// Gives the size of the stored pixels, which for a stored-trimmed image is smaller than what
// GetWidth and GetHeight answer if anything was cut off.
void H_CDib::GetInfo(int32_t& width, int32_t& height, uint32_t& imageSize, uint32_t& bitsPerPixel) const
{
    width = m_iWidth;
    height = m_iHeight;
    imageSize = m_dwImageSize;
    bitsPerPixel = m_dwBitsPerPixel;
}

// Callers see a stored-trimmed image at its full size; code that walks the memory has to use
// m_iWidth and m_iHeight instead.
int32_t H_CDib::GetWidth() const
{
    return m_format.storedTrimmed ? m_iFullWidth : m_iWidth;
}

int32_t H_CDib::GetHeight() const
{
    return m_format.storedTrimmed ? m_iFullHeight : m_iHeight;
}

uint32_t H_CDib::CalcImageSize()
{
    m_dwImageSize = m_dwStride * (uint32_t)m_iHeight;
    return m_dwImageSize;
}

// Takes top-down coordinates of the full image and returns null where no pixel is stored. The
// pointer lasts only until the pixels are released or replaced.
const uint8_t* H_CDib::PixelAt(int32_t x, int32_t y) const
{
    if (m_format.storedTrimmed)
    {
        if (!PtInRect(m_rcTrim, H_CPoint{x, y})) return nullptr;
        x -= m_rcTrim.left;
        y -= m_rcTrim.top;
    }
    if (!m_pBits || x < 0 || x >= m_iWidth || y < 0 || y >= m_iHeight) return nullptr;
    // Rows lie bottom-up in memory: in an image 100 high, y = 0 is row 99.
    return m_pBits + (size_t)(m_iHeight - 1 - y) * m_dwStride + (size_t)x * m_format.bpp;
}

// A point without a stored pixel, cut off or outside the image, counts as transparent.
bool H_CDib::IsOpaqueAt(int32_t x, int32_t y) const
{
    const uint8_t* pixel = PixelAt(x, y);
    return pixel && !IsKey(pixel, m_format.bpp);
}

bool H_CDib::GetPixel(int32_t x, int32_t y, uint32_t& color) const
{
    int bpp = m_format.bpp;
    if (!m_pBits || (bpp != 3 && bpp != 4)) return false;
    // Around the stored part the answer is the key colour and true, even beyond the full size; an
    // image that is not stored trimmed answers false outside its bounds.
    if (m_format.storedTrimmed && !PtInRect(m_rcTrim, H_CPoint{x, y}))
    {
        color = kDibKeyColor;
        return true;
    }
    const uint8_t* pixel = PixelAt(x, y);
    if (!pixel) return false;
    color = (uint32_t)pixel[2] | (uint32_t)pixel[1] << 8 | (uint32_t)pixel[0] << 16 |
            (bpp == 4 ? (uint32_t)pixel[3] << 24 : 0);
    return true;
}

// Averages the stored pixels within a rectangle given in full-image coordinates. Key-coloured
// pixels inside the stored part count as well, while the cut-off surroundings do not.
bool H_CDib::GetAverageColor(uint32_t& color, const H_CRect& rect) const
{
    color = 0;
    int bpp = m_format.bpp;
    if (!m_pBits || (bpp != 3 && bpp != 4)) return false;
    H_CRect area = m_format.storedTrimmed ? m_rcTrim : H_CRect{0, 0, m_iWidth, m_iHeight};
    H_CRect cut;
    // Besides clipping, this refuses an empty overlap, which keeps the pixel count below from
    // being 0 as a divisor.
    if (!IntersectRect(cut, rect, area)) return false;
    OffsetRect(cut, -area.left, -area.top);
    // 64 bits wide, as 32-bit sums could overflow beyond some 16.8 million pixels of value 255.
    uint64_t sums[3] = {0, 0, 0}; // blue, green, red
    for (int32_t y = cut.top; y < cut.bottom; ++y)
    {
        const uint8_t* pixel = m_pBits + (size_t)(m_iHeight - 1 - y) * m_dwStride + (size_t)cut.left * bpp;
        for (int32_t x = cut.left; x < cut.right; ++x, pixel += bpp)
            for (int i = 0; i < 3; ++i)
                sums[i] += pixel[i];
    }
    uint64_t count = (uint64_t)(cut.right - cut.left) * (uint64_t)(cut.bottom - cut.top);
    // Division rounds down, so 10 and 13 average to 11; red goes to the lowest byte, as GetPixel
    // has it.
    color =
        (uint32_t)(sums[2] / count) | (uint32_t)(sums[1] / count) << 8 | (uint32_t)(sums[0] / count) << 16;
    return true;
}

// Finds the smallest rectangle around the non-key pixels, in top-down coordinates of the stored
// pixels, with right and bottom one past the last. A single opaque pixel at (5, 7) gives {5, 7, 6,
// 8}.
H_CRect H_CDib::CalcTrimRect() const
{
    // Left starts at the width so that the first hit lowers it; a top of -1 means nothing has been
    // found yet.
    H_CRect found{m_iWidth, -1, -1, -1};
    int bpp = m_format.bpp;
    for (int32_t y = 0; m_pBits && y < m_iHeight; ++y)
    {
        const uint8_t* pixel = m_pBits + (size_t)(m_iHeight - 1 - y) * m_dwStride;
        for (int32_t x = 0; x < m_iWidth; ++x, pixel += bpp)
        {
            if (IsKey(pixel, bpp)) continue;
            if (found.top < 0) found.top = y;
            found.bottom = y + 1;
            found.left = std::min(found.left, x);
            found.right = std::max(found.right, x + 1);
        }
    }
    // An image of nothing but key pixels keeps its whole area, so Save never writes a part of size
    // 0.
    if (found.top < 0) return H_CRect{0, 0, m_iWidth, m_iHeight};
    return found;
}

// A point without a stored pixel is silently ignored: drawing into the cut-off border of a
// stored-trimmed image does not enlarge it.
void H_CDib::SetPixel(int32_t x, int32_t y, uint32_t color)
{
    int bpp = m_format.bpp;
    if (bpp != 3 && bpp != 4) return;
    if (uint8_t* pixel = const_cast<uint8_t*>(PixelAt(x, y))) WriteColor(pixel, bpp, color);
}

void H_CDib::SetPixelRGB(int32_t x, int32_t y, const uint8_t* rgb)
{
    SetPixel(x, y, (uint32_t)rgb[0] | (uint32_t)rgb[1] << 8 | (uint32_t)rgb[2] << 16);
}

// The buffer must hold its rows in memory order, bottom row first. Its stride may differ from the
// image's but must cover the pixels of a row.
bool H_CDib::CopyBitsFrom(const uint8_t* buffer, uint32_t bufferStride)
{
    size_t rowBytes = (size_t)m_iWidth * m_format.bpp;
    if (!m_pBits || !buffer || bufferStride < rowBytes) return false;
    for (int32_t row = 0; row < m_iHeight; ++row)
        std::memcpy(m_pBits + (size_t)row * m_dwStride, buffer + (size_t)row * bufferStride, rowBytes);
    return true;
}

bool H_CDib::SetBitsFrom24(const uint8_t* rows)
{
    // The source rows are expected at the stride of a 24-bit image of this width, whatever the
    // depth of the image itself.
    uint32_t stride24 = CalcStride(3, m_iWidth);
    if (m_format.bpp == 3) return CopyBitsFrom(rows, stride24);
    if (!m_pBits || !rows || m_format.bpp != 4) return false;
    for (int32_t row = 0; row < m_iHeight; ++row)
    {
        const uint8_t* source = rows + (size_t)row * stride24;
        uint8_t* pixel = m_pBits + (size_t)row * m_dwStride;
        for (int32_t x = 0; x < m_iWidth; ++x, pixel += 4, source += 3)
        {
            std::memcpy(pixel, source, 3);
            pixel[3] = 0;
        }
    }
    return true;
}

bool H_CDib::ClearToTransparent()
{
    int bpp = m_format.bpp;
    if (!m_pBits) return false;
    if (bpp == 3 || bpp == 4) return FillPixels(kDibKeyColor);
    std::memset(m_pBits, 0, m_dwImageSize); // the key of 8- and 16-bit images is a first byte 0
    return true;
}

// True only when a 24-bit image was widened to 32. An image already at the wanted depth also
// answers false and stays unchanged.
bool H_CDib::ConvertDepth(int bytesPerPixel)
{
    int from = m_format.bpp * 8, to = bytesPerPixel * 8;
    if (from == 24 && to == 32) return Convert24or32(bytesPerPixel);
    bool missing = (from == 8 && to == 16) || (from == 16 && to != 16) ||
                   (from == 24 && (to == 8 || to == 16)) || (from == 32 && to == 16);
    if (missing)
    {
        char text[80];
        std::snprintf(text, sizeof text, "Time to implement %d to %d color conversion", from, to);
        platform::showMessageBox(nullptr, text);
    }
    return false;
}

bool H_CDib::Convert24or32(int bytesPerPixel)
{
    if (bytesPerPixel != 4 || m_format.bpp != 3 || !m_pBits) return false;
    uint32_t stride = CalcStride(4, m_iWidth);
    // The new memory is obtained while the old is still held, so running out of it leaves the
    // image as it was.
    uint8_t* memory = GetMemory(stride * (uint32_t)m_iHeight);
    if (!memory)
    {
        LogLine(LOG_ERROR, "H_CDib::Convert24or32 - Out of Memory");
        return false;
    }
    for (int32_t row = 0; row < m_iHeight; ++row)
    {
        const uint8_t* source = m_pBits + (size_t)row * m_dwStride;
        uint8_t* pixel = memory + (size_t)row * stride;
        for (int32_t x = 0; x < m_iWidth; ++x, pixel += 4, source += 3)
            std::memcpy(pixel, source, 3); // the fourth byte stays 0
    }
    // Only now may the old pixels go, as the loop above read from them. The size in pixels is the
    // same, so the trim and full size stay valid.
    ReleaseBits();
    m_pMemory = memory;
    m_pBits = memory;
    m_format.bpp = 4;
    m_dwBitsPerPixel = 32;
    m_dwStride = stride;
    m_dwImageSize = stride * (uint32_t)m_iHeight;
    return true;
}
