// The toolkit's in-memory image: a pixel array with its own record in the UI data file (raw,
// raw trimmed to its non-transparent pixels, or JPEG), the pixel services that widgets and the
// map use, and the two heaps that every bitmap object and all pixel memory come from.
//
// Pixel rows are stored bottom-up; bytes are blue, green, red (and a fourth byte at 32 bits).
// Colours passed in and out are 32-bit values with red in the low byte. Magenta is the key.
// An image record is outside input: Load refuses anything whose sizes do not fit its bytes.
#pragma once

#include "Source/RunTime/runtime/Geometry.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

namespace platform
{
class File;
}
class H_CZoomScaler;
struct H_CSurfaceStruct;

// A byte counter over the C allocator standing in for a private heap: what was asked for, and
// what the allocator gave beyond that, for the heap report.
class H_CDibHeap
{
public:
    // Null when the allocator fails. Zero-filled when asked.
    void* Alloc(std::size_t size, bool zeroFill);
    void Free(void* memory);

    std::size_t GetDataBytes() const { return m_dataBytes.load(std::memory_order_relaxed); }
    std::size_t GetOverheadBytes() const { return m_overheadBytes.load(std::memory_order_relaxed); }
    std::size_t GetBlockCount() const { return m_blocks.load(std::memory_order_relaxed); }

private:
    std::atomic<std::size_t> m_dataBytes{0};
    std::atomic<std::size_t> m_overheadBytes{0};
    std::atomic<std::size_t> m_blocks{0};
};

// Kinds of the image record's first byte.
enum H_CDibRecordKind : uint8_t
{
    DIB_RECORD_RAW = 0,
    DIB_RECORD_JPEG = 1,
    DIB_RECORD_TRIMMED = 2,
};

// Larger images are refused on loading.
constexpr int32_t kDibMaxSide = 8192;
// Create's fill value that leaves the zeroed memory as it is.
constexpr int kDibNoFill = 300;
// The key colour as a colour value and as a 32-bit pixel (both are 0x00FF00FF).
constexpr uint32_t kDibKeyColor = 0x00FF00FF;

// The four bytes of the format word.
struct H_CDibFormat
{
    int8_t bpp = 1;            // bytes per pixel
    uint8_t keepRaw = 0;       // a 24-bit image is saved raw instead of as JPEG
    uint8_t noTrim = 0;        // saving keeps the full image
    uint8_t storedTrimmed = 0; // the pixels hold only the trim rectangle
};
static_assert(sizeof(H_CDibFormat) == 4);

// Draw modes. 0 and any mode above 11 draw as DIB_DRAW_COPY; the bottom-up modes are for surfaces
// whose row 0 is the bottom row.
enum H_CDibDrawMode : int
{
    DIB_DRAW_COPY = 1,
    DIB_DRAW_NONE = 2,
    DIB_DRAW_COPY_BOTTOM_UP = 3,
    DIB_DRAW_NONE_BOTTOM_UP = 4,
    DIB_DRAW_KEYED = 5,
    DIB_DRAW_KEYED_BOTTOM_UP = 6,
    DIB_DRAW_ALPHA = 7,       // word 0: alpha
    DIB_DRAW_KEYED_ALPHA = 8, // word 0: alpha
    DIB_DRAW_MASKED = 9,      // word 0: alpha, word 1: the mask's index in the scene's image list
    DIB_DRAW_MASK_COLOR = 10, // word 0: colour, word 2: alpha; the image is the mask
    DIB_DRAW_MASK_RAMP = 11,  // word 0: colour A, word 1: colour B, word 2: alpha; the image is the mask
};

// The words of modes 7 to 11; colours with red in the low byte.
struct H_CDibDrawParams
{
    uint32_t m_dwWord0 = 0;
    uint32_t m_dwWord1 = 0;
    uint32_t m_dwWord2 = 0;
};

// value / 255 as a multiplication and a shift: exact for every value up to 65535, which covers
// m x w + 127 for 8-bit m and w.
constexpr uint32_t DibDivide255(uint32_t value)
{
    return (value * 0x8081u) >> 23;
}

class H_CDib final
{
public:
    H_CDib() = default;
    ~H_CDib();
    H_CDib(const H_CDib&) = delete;
    H_CDib& operator=(const H_CDib&) = delete;

    // Bitmap objects live on the object heap; a failed allocation makes new answer null.
    static void* operator new(std::size_t size) noexcept;
    static void operator delete(void* memory);
    static void* AllocateMemory(std::size_t size);
    static void FreeMemory(void* memory);
    // Zero-filled pixel memory from the pixel heap; null, with the failure logged, when none.
    uint8_t* GetMemory(uint32_t size);
    static const H_CDibHeap& GetObjectHeap() { return s_objectHeap; }
    static const H_CDibHeap& GetPixelHeap() { return s_pixelHeap; }

    // Draws the destination rectangle from the image pixel at the source rectangle's top-left moved
    // by the offset. A trimmed image moves the destination's sides to the part it holds (an empty
    // part empties it: false). The draw is cut to the surface and to the stored pixels.
    virtual bool Draw(H_CSurfaceStruct& surface, H_CRect& dest, const H_CRect& source, H_CPoint offset,
                      int mode, const H_CDibDrawParams* params);
    // The same with the destination at full scale drawn at the scaler's reduced scale. With
    // reducedSource the image holds the reduced picture; without it the full image is sampled.
    virtual bool ReduceDraw(const H_CZoomScaler& zoom, H_CSurfaceStruct& surface, H_CRect& dest,
                            const H_CRect& source, H_CPoint offset, int mode, const H_CDibDrawParams* params,
                            bool reducedSource);
    // Reads one image record at the file's position.
    virtual bool Load(platform::File* file);
    // An empty or null path answers as a cancelled file dialog would.
    virtual bool OpenWithDialog(const char* path);
    // Writes an image record; with writeKind false the kind byte and trim fields are left out.
    virtual bool Save(platform::File* file, uint32_t bitsWanted, bool writeKind);
    virtual bool FreeBits();

    bool Create(H_CPoint size, int fill, uint32_t bitsPerPixel);
    bool CreateFilled(H_CPoint size, uint32_t color, uint32_t bitsPerPixel);
    bool AllocateFilled(uint32_t color);
    bool LoadFromFile(const std::string& path);
    bool LoadLabelFile();
    bool LoadJpeg(platform::File* file);
    bool SaveJpeg(platform::File* file);

    void GetInfo(int32_t& width, int32_t& height, uint32_t& imageSize, uint32_t& bitsPerPixel) const;
    int32_t GetWidth() const;
    const H_CDibFormat& GetFormat() const { return m_format; }
    int32_t GetHeight() const;
    uint32_t CalcImageSize();
    bool IsOpaqueAt(int32_t x, int32_t y) const;
    bool GetPixel(int32_t x, int32_t y, uint32_t& color) const;
    // Black and false when the rectangle holds none of the image's pixels.
    bool GetAverageColor(uint32_t& color, const H_CRect& rect) const;
    // The non-key pixels' bounds in stored-pixel coordinates, top-left origin.
    H_CRect CalcTrimRect() const;

    void SetPixel(int32_t x, int32_t y, uint32_t color);
    void SetPixelRGB(int32_t x, int32_t y, const uint8_t* rgb);
    // Rows in memory order, each bpp x width bytes long, buffer rows stride bytes apart.
    bool CopyBitsFrom(const uint8_t* buffer, uint32_t bufferStride);
    // Rows of 24-bit pixels with the 24-bit stride, into a 24- or 32-bit image.
    bool SetBitsFrom24(const uint8_t* rows);
    bool ClearToTransparent();

    bool ConvertDepth(int bytesPerPixel);
    bool Convert24or32(int bytesPerPixel);

    static uint32_t CalcStride(int bytesPerPixel, int32_t width)
    {
        return ((uint32_t)bytesPerPixel * (uint32_t)width + 3) & ~3u;
    }

    uint32_t m_dwPaletteColors = 0;
    uint32_t m_dwStride = 0;
    H_CDibFormat m_format;
    int32_t m_iFullWidth = 0;
    int32_t m_iFullHeight = 0;
    H_CRect m_rcTrim{0, 0, 0, 0};
    uint8_t* m_pMemory = nullptr;
    uint8_t* m_pBits = nullptr; // what drawing reads; always m_pMemory
    std::string m_strLabel;
    int32_t m_iWidth = 0;
    int32_t m_iHeight = 0;
    uint32_t m_dwImageSize = 0;
    uint32_t m_dwBitsPerPixel = 0;

private:
    static void ReleaseMemory(void* memory);
    void ReleaseBits();
    // Takes new pixel memory for the stored size and depth; the old is freed first.
    bool AllocateBits(int32_t width, int32_t height, int bytesPerPixel);
    bool LoadRaw(platform::File* file, uint8_t kind);
    bool RefuseLoad();
    bool FillPixels(uint32_t color);
    bool WriteTrimmedBits(platform::File* file, const H_CRect& rect, int bytesOut);
    // The pixel's address for full-image coordinates, or null outside the stored pixels.
    const uint8_t* PixelAt(int32_t x, int32_t y) const;

    static H_CDibHeap s_objectHeap;
    static H_CDibHeap s_pixelHeap;
};
