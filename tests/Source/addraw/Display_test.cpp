// The display on a real presenter under SDL's dummy driver: Blt's steps in order with what reached
// the screen, the empty-rectangle lines, the colour blend and fill against values worked by hand,
// the hardware-transparent bitmap draw against the pixel-keyed one, the set-up's codes, and the GDI
// mode's bottom-up buffer shown the right way up and centred.
#include "Source/addraw/Display.h"

#include "Source/addraw/DDraw.h"
#include "Source/addraw/DibSection.h"
#include "Source/addraw/DisplaySwitches.h"
#include "Source/dib/Dib.h"
#include "platform/Presenter.h"
#include "tests/Source/addraw/DisplayWindowTest.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace
{

constexpr int kWidth = kWindowWidth;
constexpr int kHeight = kWindowHeight;

// Writes each device call into the test's journal; answers the queued failures of the lock.
class JournalDevice : public H_CDDrawTestDevice
{
public:
    explicit JournalDevice(ToolkitJournal* journal) : m_pJournal(journal) {}
    // The call is journalled before the answer is chosen, so a lock that is made to fail still
    // leaves its "Lock:" line.
    int32_t Answer(H_CDDrawCall call, const char* surfaceName) override
    {
        m_pJournal->push_back(DeviceCallText(call, surfaceName));
        // A queued failure is used up by a lock alone; an unlock, restore or blit gets DD_OK even
        // while failures are waiting.
        if (call == H_CDDrawCall::Lock && m_iFailingLocks > 0)
        {
            --m_iFailingLocks;
            return DDERR_GENERIC;
        }
        return DD_OK;
    }
    ToolkitJournal* m_pJournal;
    int m_iFailingLocks = 0;
};

// A top-level widget that journals its draws (clip, mode, whether the surface was locked) and
// runs the test's paint.
class Painter : public TestWexel
{
public:
    using Paint = std::function<void(H_CDisplay*, const H_CRect&, int mode)>;
    // The name handed to the base class is what puts "painter:" in front of the expected journal
    // lines.
    Painter(ToolkitJournal* journal, Paint paint) : TestWexel(journal, "painter"), m_paint(std::move(paint))
    {
    }
    int Draw(H_CDisplay* surface, const H_CRect& clip, int mode, int flag) override
    {
        // Clip and mode go in as numbers, and a set m_pTarget counts as locked, so a draw of {50,
        // 40, 64, 48} in mode 1 on a locked surface reads "Draw:50,40,64,48:1:locked".
        Journal("Draw:" + std::to_string(clip.left) + "," + std::to_string(clip.top) + "," +
                std::to_string(clip.right) + "," + std::to_string(clip.bottom) + ":" + std::to_string(mode) +
                (surface->GetSurface().m_pTarget ? ":locked" : ":unlocked"));
        // Calling an empty std::function throws, so a painter without a paint just journals its
        // draw.
        if (m_paint) m_paint(surface, clip, mode);
        return RT_DEFAULT;
    }
    Paint m_paint;
};

// Address of a pixel's first byte, which is blue. The surface has to be locked and the position
// inside it, as nothing is checked here. The pitch is in bytes: at 24 bits (2, 3) lies 3 * pitch +
// 6 bytes in.
uint8_t* PixelAt(H_CSurfaceStruct& s, int x, int y)
{
    return s.m_pBackground + y * s.m_iPitch + x * s.m_iBytesPerPixel;
}

class DisplayTest : public DisplayWindowTest
{
protected:
    // The paint runs later, from inside the display's draw, so whatever it captures by reference
    // has to live until the last draw of the test.
    void AddPainter(Painter::Paint paint)
    {
        m_scene->GetScreenList().InsertChild(new Painter(&m_journal, std::move(paint)));
    }
};

TEST_F(DisplayTest, BltLocksDrawsUnlocksAndPresentsInOrder)
{
    // Declared ahead of the display so that it is destroyed after it; the wrapper calls it through
    // a plain pointer.
    JournalDevice device(&m_journal);
    H_CDDraw::SetSourcesForNewWrappers(nullptr, &device);
    H_CDisplay display;
    ASSERT_EQ(display.InitDDraw(H_CPoint{kWidth, kHeight}, &m_window, 32), 0);
    // Fills exactly the clip it is given, with four bytes a pixel, so it fits the 32-bit surface
    // alone. It has no bounds check of its own and relies on Blt having cut the clip first.
    AddPainter(
        [](H_CDisplay* d, const H_CRect& clip, int)
        {
            H_CSurfaceStruct& s = d->GetSurface();
            for (int y = clip.top; y < clip.bottom; ++y)
                for (int x = clip.left; x < clip.right; ++x)
                    *reinterpret_cast<uint32_t*>(s.m_pTarget + y * s.m_iPitch + x * 4) = 0x00AA5500;
        });

    // A rectangle reaching past the surface is cut to it.
    m_journal.clear();
    // On the 64 by 48 surface {50, 40, 100, 100} becomes {50, 40, 64, 48}, which is the clip the
    // painter must see.
    EXPECT_TRUE(display.Blt(m_app, H_CRect{50, 40, 100, 100}));
    EXPECT_EQ(m_journal, (ToolkitJournal{"Lock:m_pDDSBackground", "painter:Draw:50,40,64,48:1:locked",
                                         "Unlock:m_pDDSBackground", "Blt:m_pDDSPrimary"}));
    platform::PresentedPixels shown;
    ASSERT_TRUE(m_window.readPresented(&shown));
    EXPECT_EQ(shown.at(50, 40), 0x00AA5500u);
    EXPECT_EQ(shown.at(kWidth - 1, kHeight - 1), 0x00AA5500u);
    // The neighbours just left of and just above the rectangle stay black, so neither the draw nor
    // the present reached beyond it.
    EXPECT_EQ(shown.at(49, 40), 0u);
    EXPECT_EQ(shown.at(50, 39), 0u);

    // Wholly outside: drawn and unlocked, never presented.
    m_journal.clear();
    m_log->clear();
    EXPECT_FALSE(display.Blt(m_app, H_CRect{100, 100, 120, 120}));
    // The line comes from BltFast, the presenting step: this rectangle is not empty when Blt
    // starts and only becomes so when it is cut to the surface.
    EXPECT_EQ(m_log->count("H_CDisplay::BltFast - got empty rect"), 1);
    EXPECT_EQ(m_journal.front(), "Lock:m_pDDSBackground");
    EXPECT_EQ(m_journal.back(), "Unlock:m_pDDSBackground");

    // Empty from the start: nothing is locked.
    m_journal.clear();
    // Left equals right, so the width is 0 and Blt itself refuses before touching the device. Its
    // log line differs from BltFast's, which is why the log need not be cleared in between.
    EXPECT_FALSE(display.Blt(m_app, H_CRect{10, 10, 10, 20}));
    EXPECT_EQ(m_log->count("H_CDisplay::Blt - got empty rect"), 1);
    EXPECT_TRUE(m_journal.empty());

    // A lock that fails skips the draw; its line is written once in the run at most.
    device.m_iFailingLocks = 2;
    m_journal.clear();
    EXPECT_FALSE(display.Blt(m_app, H_CRect{0, 0, 8, 8}));
    EXPECT_FALSE(display.Blt(m_app, H_CRect{0, 0, 8, 8}));
    // Two lock lines and nothing else: after a failed lock there is no draw, no blit and no unlock
    // to pair with it.
    EXPECT_EQ(m_journal, (ToolkitJournal{"Lock:m_pDDSBackground", "Lock:m_pDDSBackground"}));
    // At most one rather than exactly one, because an earlier test in the same process may already
    // have caused the line.
    EXPECT_LE(m_log->count("H_CDisplay::Blt  - Failed to lock surface"), 1);
}

// The colour and the pixel bytes run in opposite orders. Colour 0x00302010 has red 0x10 in its low
// byte, and lands in memory as 0x30, 0x20, 0x10: blue, green, red.
struct BlendCase
{
    int alpha;
    uint8_t start[3]; // blue, green, red
    uint32_t color;   // red in the low byte
    uint8_t expected[3];
};

TEST_F(DisplayTest, AlphaFillRectBlendsAndFills)
{
    // The expected bytes pin the exact rounding. 200 blended towards 0 at alpha 64 must give 151,
    // where a plain 200 * 192 / 256 would give 150. Alpha 0 leaves the pixel alone and 255
    // replaces it.
    const BlendCase cases[] = {
        {128, {0, 0, 0}, 0x00FFFFFF, {128, 128, 128}}, {128, {255, 255, 255}, 0x00000000, {128, 128, 128}},
        {128, {0, 0, 0}, 0x000000FF, {0, 0, 128}}, // red lands in byte 2
        {64, {200, 100, 0}, 0x00000000, {151, 76, 0}}, {0, {10, 20, 30}, 0x00FFFFFF, {10, 20, 30}},
        {255, {10, 20, 30}, 0x000000FF, {0, 0, 255}},  {255, {10, 20, 30}, 0x00302010, {0x30, 0x20, 0x10}},
    };
    for (uint32_t depth : {24u, 32u})
    {
        H_CDisplay display;
        ASSERT_EQ(display.InitDDraw(H_CPoint{kWidth, kHeight}, &m_window, depth), 0);
        H_CSurfaceStruct& s = display.GetSurface();
        // One lock spans all the cases of a depth, so AlphaFillRect is called here on a surface
        // that is already locked, and must leave it locked.
        ASSERT_TRUE(display.GetDDraw()->LockOffScreen(s));
        for (const BlendCase& c : cases)
        {
            SCOPED_TRACE(testing::Message() << depth << " bits, alpha " << c.alpha << " colour " << c.color);
            // Three pixels in a row get the start value, but the rectangle {2, 3, 3, 4} covers
            // just the middle one, since right and bottom are exclusive. The outer two show any
            // spill sideways.
            for (int x = 1; x <= 3; ++x)
            {
                std::memcpy(PixelAt(s, x, 3), c.start, 3);
                // A marker in the fourth byte, to show that a blend at 32 bits writes three bytes
                // and leaves this one as it was.
                if (depth == 32) PixelAt(s, x, 3)[3] = 0x77;
            }
            EXPECT_EQ(display.AlphaFillRect(c.alpha, H_CRect{2, 3, 3, 4}, c.color), 0);
            ASSERT_NE(s.m_pBackground, nullptr); // locked again after a fill
            // The address is worked out again after the call, because a fill gives the lock up and
            // takes it anew, and the surface memory may then be elsewhere.
            const uint8_t* pixel = PixelAt(s, 2, 3);
            EXPECT_EQ((std::vector<uint8_t>(pixel, pixel + 3)),
                      (std::vector<uint8_t>(c.expected, c.expected + 3)));
            // At alpha 255 the fill path is taken, and the test makes no demand on the fourth byte
            // there.
            if (depth == 32 && c.alpha != 255)
            {
                EXPECT_EQ(pixel[3], 0x77);
            }
            for (int x : {1, 3})
                EXPECT_EQ((std::vector<uint8_t>(PixelAt(s, x, 3), PixelAt(s, x, 3) + 3)),
                          (std::vector<uint8_t>(c.start, c.start + 3)));
        }

        // A rectangle past the corner is cut to the surface, on both paths.
        for (int alpha : {128, 255})
        {
            std::memset(PixelAt(s, kWidth - 1, kHeight - 1), 0, 3);
            // {60, 44, 90, 70} is cut to {60, 44, 64, 48}, so the last pixel (63, 47) is still
            // covered: white over black gives 128 at alpha 128 and 255 at alpha 255.
            EXPECT_EQ(display.AlphaFillRect(alpha, H_CRect{60, 44, 90, 70}, 0x00FFFFFF), 0);
            EXPECT_EQ(PixelAt(s, kWidth - 1, kHeight - 1)[0], alpha == 255 ? 255 : 128);
        }
        ASSERT_TRUE(display.GetDDraw()->UnlockOffScreenSurface(s));
    }
}

TEST_F(DisplayTest, KeyedDrawThroughTheForegroundEqualsThePixelKeyedDraw)
{
    H_CDib dib;
    ASSERT_TRUE(dib.Create(H_CPoint{8, 6}, 0, 24));
    // Each third diagonal holds the key colour. The others vary only in the low byte, at most 0x30
    // + 7 * 16 + 5 = 0xA5, so no carry reaches green and each pixel's position can be told from
    // its value.
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x)
            dib.SetPixel(x, y, (x + y) % 3 == 0 ? kDibKeyColor : 0x00102030u + x * 16 + y);

    for (uint32_t depth : {24u, 32u})
    {
        SCOPED_TRACE(depth);
        std::vector<uint8_t> results[2];
        for (int32_t transparent : {1, 0})
        {
            // Has to be set before the display is initialised, since that is when the foreground
            // surface is made or left out. The fixture puts the old value back.
            UseHardwareTransparentBlt = transparent;
            H_CDisplay display;
            ASSERT_EQ(display.InitDDraw(H_CPoint{kWidth, kHeight}, &m_window, depth), 0);
            ASSERT_EQ(display.GetDDraw()->GetForeground() != nullptr, transparent != 0);
            H_CSurfaceStruct& s = display.GetSurface();
            ASSERT_TRUE(display.GetDDraw()->LockOffScreen(s));
            // Both runs begin with the same pattern over whole rows, so that key pixels have
            // something recognisable to let through and the two buffers can be compared byte for
            // byte.
            for (int i = 0; i < s.m_iPitch * kHeight; ++i)
                s.m_pBackground[i] = static_cast<uint8_t>(i * 7);
            // The target is 8 by 6 like the source, so nothing is stretched.
            H_CRect dest{5, 7, 13, 13};
            EXPECT_TRUE(
                display.DrawDib(&dib, dest, H_CRect{0, 0, 8, 6}, H_CPoint{0, 0}, DIB_DRAW_KEYED, nullptr));
            // After the draw the target must point at the background again, or later drawing would
            // go to the wrong surface.
            EXPECT_EQ(s.m_pTarget, s.m_pBackground);
            ASSERT_TRUE(display.GetDDraw()->UnlockOffScreenSurface(s));
            // The copy is taken after the unlock and outlives the display, which is destroyed at
            // the end of each pass.
            results[transparent] = display.GetDDraw()->GetBackground()->GetPixels();
        }
        EXPECT_EQ(results[1], results[0]);
        // Not trivially equal: (1, 0) of the image shows, (0, 0) is a key pixel and leaves the pattern.
        int bpp = depth / 8, pitch = (kWidth * bpp + 3) & ~3;
        // Image pixel (1, 0) is 0x00102030 + 16 = 0x00102040 and lands at (6, 7), so its blue byte
        // is 0x10 and its red byte 0x40.
        const uint8_t* drawn = &results[0][7 * pitch + 6 * bpp];
        EXPECT_EQ(drawn[0], 0x10);
        EXPECT_EQ(drawn[2], 0x40);
        int keyed = 7 * pitch + 5 * bpp;
        // At 24 bits the pitch is 192, so the offset is 7 * 192 + 15 = 1359, and the pattern byte
        // there is 1359 * 7 modulo 256 = 41.
        EXPECT_EQ(results[0][keyed], static_cast<uint8_t>(keyed * 7));
    }
}

TEST_F(DisplayTest, SetUpCodes)
{
    H_CDisplay twice;
    ASSERT_EQ(twice.CreateDDraw(), 0);
    H_CDDraw* first = twice.GetDDraw();
    // A second creation is refused with a code, and the first wrapper stays in place instead of
    // being replaced.
    EXPECT_EQ(twice.CreateDDraw(), kDisplayNoDirectDraw);
    EXPECT_EQ(twice.GetDDraw(), first);

    // Offers a single depth and accepts no other, which lets a case choose how far the set-up
    // gets. The callback's answer can be ignored because there is no second mode to offer.
    class OnlyDepth : public H_CDDrawModeSource
    {
    public:
        explicit OnlyDepth(uint32_t depth) : m_depth(depth) {}
        int32_t EnumModes(const std::function<bool(uint32_t)>& mode) override
        {
            mode(m_depth);
            return DD_OK;
        }
        int32_t SetMode(int32_t, int32_t, uint32_t bitCount) override
        {
            return bitCount == m_depth ? DD_OK : DDERR_UNSUPPORTEDMODE;
        }
        uint32_t m_depth;
    };
    // Depth 0 matches no real request, so setting the mode fails. With 15 the mode is accepted and
    // the failure moves on to the surfaces.
    OnlyDepth none(0), fifteen(15);
    platform::Presenter closed;
    struct Case
    {
        platform::Presenter* window;
        H_CDDrawModeSource* modes;
        uint32_t depth;
        int expected;
        const char* line;
    };
    // The failure line names 24 although 32 was asked for, so 24 is also tried before giving up. A
    // request for 16 likewise ends up at 24. A null line means that no particular text is
    // expected.
    const Case cases[] = {
        {nullptr, nullptr, 32, kDisplayNoMode, nullptr},
        {&closed, nullptr, 32, kDisplayNoMode, "In H_CDDraw::SetCooperativeLevel - call failed "},
        {&m_window, &none, 32, kDisplayNoMode, "In H_CDDraw::SetDisplayMode - call failed for 64, 48, 24"},
        {&m_window, &fifteen, 15, kDisplayNoSurfaces, nullptr},
        {&m_window, nullptr, 32, 0, "Color Depth : 32"},
        {&m_window, nullptr, 16, 0, "Color Depth : 24"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "depth " << c.depth << " expected " << c.expected);
        m_log->clear();
        // Set afresh for each case before its display exists; null sources take away what the case
        // before put in.
        H_CDDraw::SetSourcesForNewWrappers(c.modes, nullptr);
        H_CDisplay display;
        EXPECT_EQ(display.InitDDraw(H_CPoint{kWidth, kHeight}, c.window, c.depth), c.expected);
        if (c.line)
        {
            EXPECT_EQ(m_log->count(c.line), 1);
        }
        // The depth is reported on success alone, so a failed set-up must not leave this line
        // behind.
        EXPECT_EQ(m_log->contains("Color Depth"), c.expected == 0);
    }
}

TEST_F(DisplayTest, GdiBufferIsShownFlippedAndCentred)
{
    // Top four rows red, the rest blue; red is the colour's low byte.
    H_CDib dib;
    ASSERT_TRUE(dib.Create(H_CPoint{32, 16}, 0, 24));
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x)
            dib.SetPixel(x, y, y < 4 ? 0x000000FFu : 0x00FF0000u);
    AddPainter(
        [&dib](H_CDisplay* d, const H_CRect& clip, int mode)
        {
            H_CRect dest = clip;
            d->DrawDib(&dib, dest, H_CRect{0, 0, 32, 16}, H_CPoint{0, 0}, mode, nullptr);
            // A fill at full alpha on row 15, so that the GDI buffer's row order is tested for
            // fills as well as for bitmaps.
            d->AlphaFillRect(255, H_CRect{0, 15, 32, 16}, 0x0000FF00); // the bottom row green
        });

    H_CDisplay display;
    H_CBitmapHeader info;
    info.m_iWidth = 32;
    info.m_iHeight = 16;
    info.m_wBitCount = 24;
    // Without a window the call fails and GDI mode stays off, yet it has already logged its line;
    // that is why two are counted below after one success.
    EXPECT_FALSE(display.CreateDebugDibSection(&info, nullptr, H_CPoint{0, 0}));
    EXPECT_FALSE(display.IsGdiMode());
    ASSERT_TRUE(display.CreateDebugDibSection(&info, &m_window, H_CPoint{0, 0}));
    EXPECT_TRUE(display.IsGdiMode());
    EXPECT_EQ(m_log->count("Creating DIB Section for debug draw mode."), 2);
    EXPECT_EQ(display.GetSurface().m_iPitch, 32 * 3);

    m_journal.clear();
    ASSERT_TRUE(display.PaintDebugDib(H_CRect{0, 0, 32, 16}, m_app, &m_window));
    EXPECT_EQ(m_journal, (ToolkitJournal{"painter:Draw:0,0,32,16:3:locked"}));
    // Memory row 0 is the picture's bottom row.
    const uint8_t* bits = display.GetDibSection()->GetBits();
    // Green is 0, 255, 0 in blue, green, red order; finding it at the very start shows that
    // drawing row 15 went to memory row 0.
    EXPECT_EQ((std::vector<uint8_t>(bits, bits + 3)), (std::vector<uint8_t>{0, 255, 0}));

    platform::PresentedPixels shown;
    ASSERT_TRUE(m_window.readPresented(&shown));
    // (64 - 32) / 2 = 16 and (48 - 16) / 2 = 16, so the picture covers x 16 to 47 and y 16 to 31.
    const int left = (kWidth - 32) / 2, top = (kHeight - 16) / 2;
    // Pixels read back have red in the high byte, the reverse of the bitmap's colours: 0x000000FF
    // drawn is 0x00FF0000 shown.
    EXPECT_EQ(shown.at(left, top), 0x00FF0000u);
    EXPECT_EQ(shown.at(left + 31, top + 3), 0x00FF0000u);
    EXPECT_EQ(shown.at(left, top + 4), 0x000000FFu);
    EXPECT_EQ(shown.at(left, top + 15), 0x0000FF00u);
    // One pixel out on each of the four sides is black, so the picture is neither stretched nor
    // shifted.
    EXPECT_EQ(shown.at(left - 1, top), 0u);
    EXPECT_EQ(shown.at(left + 32, top), 0u);
    EXPECT_EQ(shown.at(left, top - 1), 0u);
    EXPECT_EQ(shown.at(left, top + 16), 0u);

    EXPECT_FALSE(display.PaintDebugDib(H_CRect{0, 0, 0, 0}, m_app, &m_window));
    EXPECT_FALSE(display.PaintDebugDib(H_CRect{0, 0, 32, 16}, m_app, nullptr));
}

} // namespace
