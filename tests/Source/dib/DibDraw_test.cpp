// Drawing a bitmap: a golden table of every mode on 2 x 2 and 3 x 1 images against bytes worked
// out by hand, refusals, trimmed images, destinations that leave the surface or the image, reduced
// drawing at factor 4, mode 9's mask from the current scene's image list, and the reciprocal that
// stands in for the divisions by 255. Surfaces are byte buffers of their exact size and pixel rows
// are allocated to their exact size, so the address sanitizer catches any step outside either.
#include "Source/dib/Dib.h"

#include "Source/RunTime/runtime/ZoomScaler.h"
#include "Source/addraw/DisplaySwitches.h"
#include "Source/addraw/SurfaceStruct.h"
#include "Source/dib/DibList.h"
#include "tests/support/CaptureLogger.h"
#include "tests/support/ToolkitScene.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace
{

using Bytes = std::vector<uint8_t>;

// The count is in copies of the pattern, not in bytes: Repeat({100, 100, 100}, 4) gives 12 bytes,
// Repeat({100}, 9) gives 9.
Bytes Repeat(const Bytes& pixel, size_t count)
{
    Bytes out;
    for (size_t i = 0; i < count; ++i)
        out.insert(out.end(), pixel.begin(), pixel.end());
    return out;
}

// A surface over a buffer of exactly its size, rows width x bpp bytes apart.
struct Surface
{
    // The pointers in s refer to the member buffer, so they are set only after the bytes have been
    // moved in. The buffer must not be resized afterwards, or they would dangle.
    Surface(int32_t width, int32_t height, int bpp, Bytes initial) : bytes(std::move(initial))
    {
        EXPECT_EQ(bytes.size(), (size_t)width * height * bpp);
        s.m_pTarget = s.m_pBackground = bytes.data();
        s.m_iWidth = width;
        s.m_iHeight = height;
        s.m_rcClip = H_CRect{0, 0, width, height};
        s.m_iPitch = width * bpp;
        s.m_iBytesPerPixel = bpp;
    }
    Bytes bytes;
    H_CSurfaceStruct s;
};

// An image from its pixels, rows top-down, each width x bpp bytes.
void MakeImage(H_CDib& dib, int32_t width, int32_t height, uint32_t bits, const Bytes& topDown)
{
    ASSERT_TRUE(dib.Create(H_CPoint{width, height}, 0, bits));
    size_t row = (size_t)width * (bits / 8);
    ASSERT_EQ(topDown.size(), row * height);
    // Rows are stored bottom-up, so the top row of a 2-row image goes one stride into the buffer.
    // The stride can exceed the row's own bytes, so only the pixels are copied and any padding is
    // left alone.
    for (int32_t y = 0; y < height; ++y)
        std::memcpy(dib.m_pBits + (size_t)(height - 1 - y) * dib.m_dwStride, &topDown[y * row], row);
}

// 2 x 2, 24 bits: top row a colour and the key, bottom row two colours.
const Bytes kSquare = {10, 20, 30, 255, 0, 255, 40, 50, 60, 200, 100, 0};
// 3 x 1, 24 bits: white, black and the key, for the blend's rounding.
const Bytes kRounding = {255, 255, 255, 0, 0, 0, 255, 0, 255};
// 3 x 1, 8 bits: a mask with its extremes.
const Bytes kMask = {0, 128, 255};
// 3 x 1, 24 bits: three colours.
const Bytes kRow = {10, 20, 30, 40, 50, 60, 200, 100, 0};

const Bytes kGrey3 = Repeat({100, 100, 100}, 4);
// The fourth byte is a marker: a 24-bit image drawn on a 32-bit surface must leave 0xEE as it was.
const Bytes kGrey4 = Repeat({100, 100, 100, 0xEE}, 4);

// Colour values, red in the low byte: A is blue 51, green 34, red 17; B blue 200, green 180, red 160.
constexpr uint32_t kColorA = 0x00332211;
constexpr uint32_t kColorB = 0x00C8B4A0;

// The values index m_images, so they must stay in step with the array's size and with SetUp.
enum Image
{
    SQUARE,
    ROUNDING,
    MASK,
};

// The images are built afresh for each test, so a test may alter one, as the trimming test does,
// without touching the others.
class DibDraw : public testing::Test
{
protected:
    void SetUp() override
    {
        MakeImage(m_images[SQUARE], 2, 2, 24, kSquare);
        MakeImage(m_images[ROUNDING], 3, 1, 24, kRounding);
        MakeImage(m_images[MASK], 3, 1, 8, kMask);
    }
    // The switch is global and the golden table changes it, so it is cleared for whichever test
    // runs next.
    void TearDown() override { UseHardwareTransparentBlt = 0; }

    H_CDib m_images[3];
};

// Each case draws one whole image at the origin of a surface of the same size and compares every
// byte. Modes that draw nothing, and blends given no parameters, still have to return true; only
// the unchanged bytes show that they did nothing.
TEST_F(DibDraw, GoldenTableOfEveryMode)
{
    // The two trailing flags default to false, so a row names them only when it needs hardware
    // keying or a null parameter pointer.
    struct Case
    {
        const char* name;
        int mode;
        Image image;
        int surfaceBpp;
        Bytes before;
        H_CDibDrawParams params;
        Bytes after;
        bool hardwareKey = false;
        bool noParams = false;
    };
    // The surface has no row padding and runs top-down, so a plain copy yields exactly the image's
    // own byte list.
    const Bytes copied = kSquare;
    // Three 24-bit pixels of 100. In mode 10 at alpha 255, mask 128 gives weight (128 x 255 + 127)
    // / 255 = 128, so blue 51 over 100 becomes 100 + ((-49 x 128 + 127) >> 8) = 75. The shift
    // rounds towards minus infinity.
    const Bytes grey9 = Repeat({100}, 9);
    // clang-format off
    const Case cases[] = {
        {"mode 1 copies rows", 1, SQUARE, 3, kGrey3, {}, copied},
        {"mode 0 copies", 0, SQUARE, 3, kGrey3, {}, copied},
        {"mode 12 copies", 12, SQUARE, 3, kGrey3, {}, copied},
        {"mode 2 draws nothing", 2, SQUARE, 3, kGrey3, {}, kGrey3},
        {"mode 4 draws nothing", 4, SQUARE, 3, kGrey3, {}, kGrey3},
        // Bottom-up: memory row 0 is the bottom row.
        {"mode 3 bottom-up", 3, SQUARE, 3, kGrey3, {}, {40, 50, 60, 200, 100, 0, 10, 20, 30, 255, 0, 255}},
        {"mode 5 skips the key", 5, SQUARE, 3, kGrey3, {},
         {10, 20, 30, 100, 100, 100, 40, 50, 60, 200, 100, 0}},
        {"mode 5 with hardware keying copies the key", 5, SQUARE, 3, kGrey3, {}, copied, true},
        {"mode 6 bottom-up skips the key", 6, SQUARE, 3, kGrey3, {},
         {40, 50, 60, 200, 100, 0, 10, 20, 30, 100, 100, 100}},
        {"mode 1 24 on 32 keeps the fourth byte", 1, SQUARE, 4, kGrey4, {},
         {10, 20, 30, 0xEE, 255, 0, 255, 0xEE, 40, 50, 60, 0xEE, 200, 100, 0, 0xEE}},
        {"mode 5 24 on 32 keeps the fourth byte", 5, SQUARE, 4, kGrey4, {},
         {10, 20, 30, 0xEE, 100, 100, 100, 0xEE, 40, 50, 60, 0xEE, 200, 100, 0, 0xEE}},
        // d + (((s - d) x a + 127) >> 8) over 100.
        {"mode 7 alpha 0", 7, SQUARE, 3, kGrey3, {0, 0, 0}, kGrey3},
        {"mode 7 alpha 128 blends the key too", 7, SQUARE, 3, kGrey3, {128, 0, 0},
         {55, 60, 65, 177, 50, 177, 70, 75, 80, 150, 100, 50}},
        {"mode 7 alpha from the low byte", 7, SQUARE, 3, kGrey3, {0x7780, 0, 0},
         {55, 60, 65, 177, 50, 177, 70, 75, 80, 150, 100, 50}},
        {"mode 7 alpha 255 falls one short upwards", 7, SQUARE, 3, kGrey3, {255, 0, 0},
         {10, 20, 30, 254, 0, 254, 40, 50, 60, 200, 100, 0}},
        {"mode 7 without parameters", 7, SQUARE, 3, kGrey3, {}, kGrey3, false, true},
        {"mode 8 alpha 128 skips the key", 8, SQUARE, 3, kGrey3, {128, 0, 0},
         {55, 60, 65, 100, 100, 100, 70, 75, 80, 150, 100, 50}},
        {"mode 8 rounding both ways", 8, ROUNDING, 3, {0, 0, 0, 255, 255, 255, 9, 9, 9}, {128, 0, 0},
         {127, 127, 127, 127, 127, 127, 9, 9, 9}},
        // Mask 0, 128, 255 with colour A.
        {"mode 10 alpha 255", 10, MASK, 3, grey9, {kColorA, 0, 255},
         {100, 100, 100, 75, 67, 58, 51, 34, 17}},
        {"mode 10 alpha 128", 10, MASK, 3, grey9, {kColorA, 0, 128},
         {100, 100, 100, 88, 83, 79, 75, 67, 58}},
        {"mode 10 alpha 0", 10, MASK, 3, grey9, {kColorA, 0, 0}, grey9},
        {"mode 10 on 32 keeps the fourth byte", 10, MASK, 4, Repeat({100, 100, 100, 0xEE}, 3),
         {kColorA, 0, 255},
         {100, 100, 100, 0xEE, 75, 67, 58, 0xEE, 51, 34, 17, 0xEE}},
        {"mode 10 without parameters", 10, MASK, 3, grey9, {}, grey9, false, true},
        // Mask 0 gives B exactly, 255 gives A; the surface is overwritten.
        {"mode 11 alpha 255", 11, MASK, 3, Repeat({9}, 9), {kColorA, kColorB, 255},
         {200, 180, 160, 125, 107, 88, 51, 34, 17}},
        {"mode 11 alpha 0 is all B", 11, MASK, 3, Repeat({9}, 9), {kColorA, kColorB, 0},
         Repeat({200, 180, 160}, 3)},
    };
    // clang-format on
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        H_CDib& dib = m_images[c.image];
        Surface surface(dib.m_iWidth, dib.m_iHeight, c.surfaceBpp, c.before);
        // Set for each case in turn, so a case with hardware keying does not affect those after
        // it.
        UseHardwareTransparentBlt = c.hardwareKey ? 1 : 0;
        H_CRect dest{0, 0, dib.m_iWidth, dib.m_iHeight};
        EXPECT_TRUE(
            dib.Draw(surface.s, dest, dest, H_CPoint{0, 0}, c.mode, c.noParams ? nullptr : &c.params));
        // For mode 7 at alpha 128, a source of 10 over 100 gives (-90 x 128 + 127) >> 8 = -45, so
        // 55. At alpha 255 a source of 255 gives (155 x 255 + 127) >> 8 = 154, so 254, one short
        // of the source.
        EXPECT_EQ(surface.bytes, c.after);
    }
}

// A refused draw must return false and write nothing, both through Draw and through ReduceDraw.
// The negative sizes come from a right or bottom edge one less than its opposite edge.
TEST_F(DibDraw, RefusedDrawsLeaveTheSurface)
{
    struct Case
    {
        const char* name;
        int surfaceBpp;
        H_CRect dest;
        bool noPixels;
    };
    const Case cases[] = {
        {"24-bit image on a 16-bit surface", 2, {0, 0, 2, 2}, false},
        {"negative width", 3, {2, 0, 1, 2}, false},
        {"negative height", 3, {0, 2, 2, 1}, false},
        {"no pixels", 3, {0, 0, 2, 2}, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A bitmap on which Create was never called stands for the image without pixels.
        H_CDib empty;
        H_CDib& dib = c.noPixels ? empty : m_images[SQUARE];
        // Four pixels at the case's own depth: 8 bytes for the 16-bit surface, 12 for the others.
        Bytes before = Repeat({100}, (size_t)4 * c.surfaceBpp);
        Surface surface(2, 2, c.surfaceBpp, before);
        H_CRect dest = c.dest;
        EXPECT_FALSE(dib.Draw(surface.s, dest, H_CRect{0, 0, 2, 2}, H_CPoint{0, 0}, 1, nullptr));
        EXPECT_EQ(surface.bytes, before);
        H_CZoomScaler zoom;
        zoom.SetFactor(2);
        EXPECT_FALSE(
            dib.ReduceDraw(zoom, surface.s, dest, H_CRect{0, 0, 2, 2}, H_CPoint{0, 0}, 1, nullptr, true));
        EXPECT_EQ(surface.bytes, before);
    }
}

// The square stored trimmed at (2, 2) of a 4 x 4 image.
void TrimSquare(H_CDib& dib)
{
    // The pixels stay 2 x 2; only the description changes. The trim rectangle excludes its right
    // and bottom edges, so 2 to 4 is two pixels and must match the stored size, while the full
    // size is what callers address.
    dib.m_format.storedTrimmed = 1;
    dib.m_rcTrim = H_CRect{2, 2, 4, 4};
    dib.m_iFullWidth = 4;
    dib.m_iFullHeight = 4;
}

// The destination is passed by reference and comes back as the area that was really covered.
// Offset (1, 1) pairs destination (0, 0) with image pixel (1, 1), so the trim's corner (2, 2)
// lands at (1, 1). When the trim lies outside the source, the draw returns false and the rectangle
// comes back as zeros.
TEST_F(DibDraw, TrimmedImageMovesTheDestinationToItsPixels)
{
    H_CDib& dib = m_images[SQUARE];
    TrimSquare(dib);
    struct Case
    {
        const char* name;
        H_CRect dest, source;
        H_CPoint offset;
        bool drawn;
        H_CRect destAfter;
        H_CPoint at; // surface pixel of the square's top-left
    };
    const Case cases[] = {
        {"whole image", {0, 0, 4, 4}, {0, 0, 4, 4}, {0, 0}, true, {2, 2, 4, 4}, {2, 2}},
        {"moved by the offset", {0, 0, 3, 3}, {0, 0, 3, 3}, {1, 1}, true, {1, 1, 3, 3}, {1, 1}},
        {"trim misses the source", {0, 0, 2, 2}, {0, 0, 2, 2}, {0, 0}, false, {0, 0, 0, 0}, {0, 0}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Surface surface(4, 4, 3, Repeat({100}, 48));
        Bytes expected = surface.bytes;
        // The expected surface starts as plain background and gets the square's two rows of 6
        // bytes. With the corner at (2, 2) the first row starts at byte (2 x 4 + 2) x 3 = 30.
        if (c.drawn)
            for (int y = 0; y < 2; ++y)
                std::memcpy(&expected[((c.at.y + y) * 4 + c.at.x) * 3], &kSquare[y * 6], 6);
        // A copy, because Draw changes the rectangle it is given.
        H_CRect dest = c.dest;
        EXPECT_EQ(dib.Draw(surface.s, dest, c.source, c.offset, 1, nullptr), c.drawn);
        EXPECT_EQ(surface.bytes, expected);
        EXPECT_EQ(
            std::vector<int32_t>({dest.left, dest.top, dest.right, dest.bottom}),
            std::vector<int32_t>({c.destAfter.left, c.destAfter.top, c.destAfter.right, c.destAfter.bottom}));
    }
}

// A cut at the left or top must also skip the same number of source pixels. With the left edge at
// -1, q0 falls off the surface and column 0 receives q1. A cut to the image leaves the rest of the
// destination untouched instead of reading past the last row.
TEST_F(DibDraw, DestinationsAreCutToTheSurfaceAndTheImage)
{
    H_CDib dib;
    MakeImage(dib, 3, 1, 24, {1, 2, 3, 4, 5, 6, 7, 8, 9});
    const Bytes g = {100, 100, 100};
    // Takes the four pixels in memory order, so the first two are memory row 0, which is the lower
    // display row in the bottom-up case.
    auto surfaceOf = [](std::initializer_list<Bytes> pixels)
    {
        Bytes out;
        for (const Bytes& p : pixels)
            out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    const Bytes q0 = {1, 2, 3}, q1 = {4, 5, 6}, q2 = {7, 8, 9};
    struct Case
    {
        const char* name;
        int mode;
        H_CRect dest, source;
        H_CPoint offset;
        Bytes after; // 2 x 2 surface in memory order
    };
    const Case cases[] = {
        {"left of the surface", 1, {-1, 1, 2, 2}, {0, 0, 3, 1}, {0, 0}, surfaceOf({g, g, q1, q2})},
        {"right of the surface", 5, {1, 0, 4, 1}, {0, 0, 3, 1}, {0, 0}, surfaceOf({g, q0, g, g})},
        {"above the surface past the image", 1, {0, -5, 3, 1}, {0, 0, 3, 1}, {0, 0}, surfaceOf({g, g, g, g})},
        {"larger than the image", 7, {0, 0, 2, 2}, {1, 0, 3, 2}, {0, 0}, surfaceOf({q1, q2, g, g})},
        {"negative offset", 1, {0, 0, 2, 1}, {0, 0, 2, 1}, {-1, 0}, surfaceOf({g, q0, g, g})},
        // Display rows 1 and 2 on a bottom-up surface: row 1 is memory row 0.
        {"below a bottom-up surface", 3, {0, 1, 3, 3}, {0, 0, 3, 2}, {0, 0}, surfaceOf({q0, q1, g, g})},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Surface surface(2, 2, 3, Repeat(g, 4));
        H_CRect dest = c.dest;
        // Mode 7 at alpha 255 lands exactly on image bytes below the surface's 100.
        H_CDibDrawParams params{255, 0, 0};
        // Being cut away entirely is not a refusal: the case above the surface draws nothing and
        // still returns true.
        EXPECT_TRUE(dib.Draw(surface.s, dest, c.source, c.offset, c.mode, &params));
        EXPECT_EQ(surface.bytes, c.after);
    }
}

// The source can be read in two ways: every fourth pixel when a full-size image is sampled, or
// neighbouring pixels when the caller says it is already reduced. Mode 8 reads neighbours even
// without that flag. Drawing without a reduced source must also log one warning.
TEST(DibReduceDraw, FactorFourSampledOrReduced)
{
    // 8 x 8: pixel (x, y) has bytes x, y, 77.
    Bytes pixels;
    // Each pixel carries its own coordinates, so a wrong result shows which source pixel was read.
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            pixels.insert(pixels.end(), {(uint8_t)x, (uint8_t)y, 77});
    H_CDib dib;
    MakeImage(dib, 8, 8, 24, pixels);
    // The label is the name expected at the end of the warning.
    dib.m_strLabel = "map.dib";
    H_CZoomScaler zoom;
    zoom.SetFactor(4);

    auto px = [](int x, int y) { return Bytes{(uint8_t)x, (uint8_t)y, 77}; };
    const Bytes g = {100, 100, 100};
    // Columns 0 and 1 of both rows stay background; a and b fill the rest of memory row 0, c and d
    // that of row 1.
    auto rows = [&](Bytes a, Bytes b, Bytes c, Bytes d)
    {
        Bytes out;
        for (const Bytes& p : {g, g, a, b, g, g, c, d})
            out.insert(out.end(), p.begin(), p.end());
        return out;
    };
    struct Case
    {
        const char* name;
        int mode;
        bool reducedSource;
        Bytes after; // 4 x 2 surface in memory order; the draw lands at columns 2 and 3
    };
    const Case cases[] = {
        {"mode 1 samples every fourth pixel", 1, false, rows(px(0, 0), px(4, 0), px(0, 4), px(4, 4))},
        {"mode 3 samples onto a bottom-up surface", 3, false, rows(px(0, 4), px(4, 4), px(0, 0), px(4, 0))},
        {"mode 5 samples", 5, false, rows(px(0, 0), px(4, 0), px(0, 4), px(4, 4))},
        // Alpha 255 over 100 gives the image bytes below 100 exactly.
        {"mode 8 reads consecutive pixels", 8, false, rows(px(0, 0), px(1, 0), px(0, 1), px(1, 1))},
        {"reduced source reads consecutive pixels", 1, true, rows(px(0, 0), px(1, 0), px(0, 1), px(1, 1))},
    };
    const std::string warning = "H_CDib::ReduceDraw drawing zoomed bitmap not pre-zoomed, name map.dib";
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // A new capture for each case, so the single expected line can only come from that case's
        // draw.
        ScopedCaptureLogger log;
        Surface surface(4, 2, 3, Repeat(g, 8));
        // Given at full scale: the left edge 5 / 4 = 1.25 is taken up to column 2, and the 8 x 8
        // area becomes 2 x 2. It therefore fits the right half of the 4 x 2 surface.
        H_CRect dest{5, 0, 13, 8};
        H_CDibDrawParams params{255, 0, 0};
        EXPECT_TRUE(dib.ReduceDraw(zoom, surface.s, dest, H_CRect{0, 0, 8, 8}, H_CPoint{0, 0}, c.mode,
                                   &params, c.reducedSource));
        EXPECT_EQ(surface.bytes, c.after);
        if (c.reducedSource)
            EXPECT_EQ(log->count("ReduceDraw"), 0);
        else
        {
            ASSERT_EQ(log->lines().size(), 1u);
            EXPECT_EQ(log->lines()[0].level, LOG_WARNING);
            EXPECT_EQ(log->lines()[0].text, warning);
        }
    }
}

// The trim is measured in reduced pixels but the destination at full scale, so the one missing
// pixel on the left moves the left edge by 1 x 4, from 0 to 4. The right edge stays at 8, and the
// stored pixel lands in surface column 8 / 4 - 1 = 1.
TEST(DibReduceDraw, TrimmedReducedSourceGrowsTheMove)
{
    // A reduced picture 2 x 1 whose one stored pixel is its right half.
    H_CDib dib;
    MakeImage(dib, 1, 1, 24, {1, 2, 3});
    dib.m_format.storedTrimmed = 1;
    dib.m_rcTrim = H_CRect{1, 0, 2, 1};
    dib.m_iFullWidth = 2;
    dib.m_iFullHeight = 1;
    H_CZoomScaler zoom;
    zoom.SetFactor(4);
    Surface surface(2, 1, 3, Repeat({100}, 6));
    H_CRect dest{0, 0, 8, 4};
    EXPECT_TRUE(dib.ReduceDraw(zoom, surface.s, dest, H_CRect{0, 0, 8, 4}, H_CPoint{0, 0}, 1, nullptr, true));
    EXPECT_EQ(dest.left, 4);
    EXPECT_EQ(dest.right, 8);
    EXPECT_EQ(surface.bytes, (Bytes{100, 100, 100, 1, 2, 3}));
}

// Mode 9 takes its mask from the current scene's image list.
class DibDrawMasked : public ToolkitSceneTest
{
protected:
    // The base setup comes first because the masks are added to the image list of the scene it
    // provides.
    void SetUp() override
    {
        ToolkitSceneTest::SetUp();
        MakeImage(m_image, 3, 1, 24, kRow);
        auto* mask = new H_CDib;
        MakeImage(*mask, 3, 1, 8, kMask);
        // The bitmap is handed to the list and not deleted here; the test keeps only the index
        // that mode 9 needs.
        m_maskIndex = m_scene->GetDibList()->AddRunTimeDib(mask, "mask.dib");
        auto* narrow = new H_CDib;
        // Filled with 255, so if a mask of the wrong size were used, the copied pixels would show
        // up against the grey.
        MakeImage(*narrow, 2, 1, 8, {255, 255});
        m_narrowIndex = m_scene->GetDibList()->AddRunTimeDib(narrow, "narrow.dib");
    }

    H_CDib m_image;
    int32_t m_maskIndex = -1;
    int32_t m_narrowIndex = -1;
};

// A mask that is absent, unknown or of another size draws nothing, yet the call returns true. At
// alpha 128, mask 128 gives weight (128 x 128 + 127) / 255 = 64, so 40 over 100 becomes 100 +
// ((-60 x 64 + 127) >> 8) = 85. Weight 255 copies the pixel exactly.
TEST_F(DibDrawMasked, MaskValuesAndTheirAlpha)
{
    const Bytes grey = Repeat({100}, 9);
    struct Case
    {
        const char* name;
        uint32_t alpha;
        int32_t mask;
        Bytes after;
        bool reduced = false;
    };
    const Case cases[] = {
        // Mask 0 skips, 128 blends, 255 copies.
        {"alpha 255", 255, m_maskIndex, {100, 100, 100, 70, 75, 80, 200, 100, 0}},
        // e = (m x 128 + 127) / 255: 64 and 128.
        {"alpha 128", 128, m_maskIndex, {100, 100, 100, 85, 87, 90, 150, 100, 50}},
        {"no mask", 255, -1, grey},
        {"missing mask", 255, 99, grey},
        {"mask of another size", 255, m_narrowIndex, grey},
        // Reduced at 2 without a reduced source: consecutive pixels over the reduced size.
        {"reduced", 255, m_maskIndex, {100, 100, 100, 70, 75, 80, 200, 100, 0}, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Surface surface(3, 1, 3, grey);
        // Mode 9 reads the mask's list index from the second parameter, the one that holds the
        // second colour in mode 11. The cast turns -1 into the largest unsigned value.
        H_CDibDrawParams params{c.alpha, (uint32_t)c.mask, 0};
        if (c.reduced)
        {
            H_CZoomScaler zoom;
            zoom.SetFactor(2);
            // At factor 2 this 6 x 2 area reduces to 3 x 1, the size of both the image and the
            // mask.
            H_CRect dest{0, 0, 6, 2};
            EXPECT_TRUE(m_image.ReduceDraw(zoom, surface.s, dest, H_CRect{0, 0, 6, 2}, H_CPoint{0, 0}, 9,
                                           &params, false));
        }
        else
        {
            H_CRect dest{0, 0, 3, 1};
            EXPECT_TRUE(m_image.Draw(surface.s, dest, dest, H_CPoint{0, 0}, 9, &params));
        }
        EXPECT_EQ(surface.bytes, c.after);
    }
}

// Tries the 65536 pairs of mask and alpha, whose largest sum is 255 x 255 + 127 = 65152. The
// blends rely on this exact equality, as a weight off by one would change drawn bytes.
TEST(DibDrawReciprocal, EqualsDivisionOverEveryMaskAndAlpha)
{
    for (uint32_t m = 0; m < 256; ++m)
        for (uint32_t w = 0; w < 256; ++w)
            ASSERT_EQ(DibDivide255(m * w + 127), (m * w + 127) / 255) << m << " x " << w;
}

} // namespace
