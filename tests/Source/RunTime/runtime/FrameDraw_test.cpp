// Frames of a few pixels drawn by the real display into its back buffer at 24 and 32 bits, against
// bytes worked out by hand for each mode they choose: opaque, keyed, blended at 128, keyed and
// blended, alpha steps per frame with their 8-bit wrap, per-pixel alpha from a companion (with the
// step that only DrawOffset adds), a base image of -1 and one past the list, DrawOffset reduced by a scaler
// of 2 sampled or from a reduced source, and the drawing catch's lines.
#include "tests/Source/RunTime/runtime/FrameTestScene.h"

#include "Source/RunTime/runtime/ZoomScaler.h"
#include "Source/addraw/Display.h"
#include "Source/dib/Dib.h"

#include <cstring>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace
{

using Bytes = std::vector<uint8_t>;

constexpr uint8_t kBackground = 100;
const H_CRect kWhole{0, 0, kWindowWidth, kWindowHeight};

// A 24-bit image of one row of pixels (blue, green, red each).
WexImage RowImage(const std::string& name, const std::vector<Bytes>& pixels)
{
    WexImage image = WexImage::blank(name, (int32_t)pixels.size(), 1, 24);
    for (size_t x = 0; x < pixels.size(); ++x)
        std::memcpy(image.at((int32_t)x, 0), pixels[x].data(), 3);
    return image;
}

// An 8-bit companion of one row.
WexImage MaskImage(const std::string& name, const Bytes& values)
{
    WexImage image = WexImage::blank(name, (int32_t)values.size(), 1, 8);
    for (size_t x = 0; x < values.size(); ++x)
        *image.at((int32_t)x, 0) = values[x];
    return image;
}

// 4 x 4: pixel (x, y) has bytes 10x, 10y, 77.
WexImage GridImage(const std::string& name)
{
    WexImage image = WexImage::blank(name, 4, 4, 24);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x)
        {
            uint8_t* p = image.at(x, y);
            p[0] = (uint8_t)(10 * x);
            p[1] = (uint8_t)(10 * y);
            p[2] = 77;
        }
    return image;
}

Bytes Grid(int x, int y)
{
    return {(uint8_t)(10 * x), (uint8_t)(10 * y), 77};
}

class FrameDrawTest : public FrameSceneTest
{
protected:
    // The frames of the mode table, each one row high and as wide as its image.
    void WriteFrames(WexWriter& writer)
    {
        writer.addImage(RowImage("opaque.bmp", {{10, 20, 30}, {40, 50, 60}})); // 0
        writer.addImage(RowImage("keyed.bmp", {{255, 0, 255}, {70, 80, 90}})); // 1
        for (int i = 0; i < 4; ++i)                                            // 2 to 5
            writer.addImage(RowImage("step" + std::to_string(i) + ".bmp", {{200, 100, 0}}));
        for (int i = 0; i < 2; ++i) // 6 to 9
        {
            writer.addImage(RowImage("colour" + std::to_string(i) + ".bmp",
                                     {{200, 100, 0}, {200, 100, 0}, {200, 100, 0}}));
            writer.addImage(MaskImage("colour" + std::to_string(i) + "_a.bmp", {255, 128, 0}));
        }
        writer.addImage(GridImage("grid.bmp")); // 10

        auto add = [&](int16_t resId, int32_t y, int32_t base, uint32_t flags, uint8_t alpha = 255,
                       int16_t frames = 1, int8_t step = 0, int32_t width = 0)
        {
            WexFrameFields f;
            f.baseImage = base;
            f.fileFlags = kWexFrameSizeFollowsImage | flags;
            f.alpha = alpha;
            f.frameCount = frames;
            f.lastFrame = frames - 1;
            f.alphaStepFrame = step;
            writer.addFrame(FrameHeader(resId, 1, y, width, 1), f);
        };
        add(1, 1, 0, 0);
        add(2, 3, 1, kWexFrameTransparent);
        add(3, 5, 0, 0, 128);
        add(4, 7, 1, kWexFrameTransparent, 128);
        add(5, 9, 2, 0, 128, 4, 16);
        add(6, 11, 2, 0, 128, 4, 64);
        add(7, 13, 2, 0, 128, 4, -16);
        add(8, 15, 6, kWexFrameTwoImages);
        add(9, 17, 6, kWexFrameTwoImages, 255, 2, 64);
        // No image: the header's size stays.
        WexFrameFields none;
        none.baseImage = -1;
        writer.addFrame(FrameHeader(10, 1, 21, 3, 1), none);
        // An image index past the list.
        none.baseImage = 500;
        writer.addFrame(FrameHeader(13, 1, 23, 2, 1), none);
        WexFrameFields grid;
        grid.baseImage = 10;
        grid.fileFlags = kWexFrameSizeFollowsImage;
        writer.addFrame(FrameHeader(11, 20, 20), grid);
        grid.fileFlags |= kWexFrameMapZoom;
        writer.addFrame(FrameHeader(12, 40, 20), grid);
    }

    uint8_t* PixelAt(int x, int y)
    {
        H_CSurfaceStruct& s = m_display->GetSurface();
        return s.m_pBackground + y * s.m_iPitch + x * s.m_iBytesPerPixel;
    }
    Bytes ColourAt(int x, int y) { return Bytes(PixelAt(x, y), PixelAt(x, y) + 3); }

    // A display at the depth with its back buffer locked and filled with the background.
    void OpenDisplay(uint32_t depth)
    {
        m_display = std::make_unique<H_CDisplay>();
        ASSERT_EQ(m_display->InitDDraw(H_CPoint{kWindowWidth, kWindowHeight}, &m_window, depth), 0);
        H_CSurfaceStruct& s = m_display->GetSurface();
        ASSERT_TRUE(m_display->GetDDraw()->LockOffScreen(s));
        std::memset(s.m_pBackground, kBackground, (size_t)s.m_iPitch * kWindowHeight);
    }
    void CloseDisplay()
    {
        m_display->GetDDraw()->UnlockOffScreenSurface(m_display->GetSurface());
        m_display.reset();
    }
    void TearDown() override
    {
        if (m_display) CloseDisplay();
        FrameSceneTest::TearDown();
    }

    std::unique_ptr<H_CDisplay> m_display;
};

} // namespace

TEST_F(FrameDrawTest, EveryModeAFrameChoosesLandsInTheBackBuffer)
{
    for (uint32_t depth : {24u, 32u})
    {
        SCOPED_TRACE(testing::Message() << depth << " bits");
        H_CDibStruct::SetDisplay32Bit(depth == 32);
        WexWriter writer;
        WriteFrames(writer);
        Load(writer);
        OpenDisplay(depth);
        for (int16_t id = 1; id <= 13; ++id)
        {
            ASSERT_NE(FrameAt(id), nullptr) << id;
            FrameAt(id)->TurnOn();
        }
        for (int16_t id : {5, 6, 7})
            FrameAt(id)->SetFrame(3);
        FrameAt(9)->SetFrame(1);
        m_log->clear();
        for (int16_t id = 1; id <= 13; ++id)
            EXPECT_EQ(FrameAt(id)->Draw(m_display.get(), kWhole, DIB_DRAW_COPY, 0), RT_SUCCESS);
        EXPECT_EQ(m_log->count("Frame frame13: image 500 is not in the image list"), 1);
        // The companion frame once more, displaced two rows down: DrawOffset adds the step.
        EXPECT_EQ(FrameAt(9)->DrawOffset(m_display.get(), kWhole, H_CPoint{0, -2}, 0, DIB_DRAW_COPY, 0),
                  RT_SUCCESS);

        const Bytes bg = {kBackground, kBackground, kBackground};
        struct Expected
        {
            const char* what;
            int x, y;
            Bytes colour;
        } expected[] = {
            {"opaque", 1, 1, {10, 20, 30}},
            {"opaque", 2, 1, {40, 50, 60}},
            {"left of the frame", 0, 1, bg},
            {"keyed: the key leaves the background", 1, 3, bg},
            {"keyed", 2, 3, {70, 80, 90}},
            {"blended at 128", 1, 5, {55, 60, 65}},
            {"blended at 128", 2, 5, {70, 75, 80}},
            {"keyed and blended: the key is skipped", 1, 7, bg},
            {"keyed and blended", 2, 7, {85, 90, 95}},
            {"128 + 3 x 16 = 176", 1, 9, {169, 100, 31}},
            {"128 + 3 x 64 wraps to 64", 1, 11, {125, 100, 75}},
            {"128 - 3 x 16 = 80", 1, 13, {131, 100, 69}},
            {"companion 255 copies", 1, 15, {200, 100, 0}},
            {"companion 128 blends", 2, 15, {150, 100, 50}},
            {"companion 0 leaves the background", 3, 15, bg},
            {"Draw adds no step with a companion", 1, 17, {200, 100, 0}},
            {"Draw adds no step with a companion", 2, 17, {150, 100, 50}},
            {"DrawOffset adds it: 255 + 64 wraps to 63", 1, 19, {125, 100, 75}},
            {"DrawOffset: 128 of 63 is 32", 2, 19, {112, 100, 87}},
            {"DrawOffset: 0", 3, 19, bg},
            {"no image", 1, 21, bg},
            {"no image", 3, 21, bg},
            {"an index past the list", 1, 23, bg},
            {"an index past the list", 2, 23, bg},
            {"grid", 23, 23, Grid(3, 3)},
            {"grid with map zoom", 41, 22, Grid(1, 2)},
        };
        for (const Expected& e : expected)
        {
            SCOPED_TRACE(testing::Message() << e.what << " at " << e.x << "," << e.y);
            EXPECT_EQ(ColourAt(e.x, e.y), e.colour);
        }

        // A frame without an image draws nothing and is dirty over its whole rectangle.
        EXPECT_EQ(FrameAt(10)->GetCurrentDib(), nullptr);
        EXPECT_EQ(RectText(FrameAt(10)->GetDirtyRect()), "(1,21,4,22)");
        CloseDisplay();
        for (int16_t id = 1; id <= 13; ++id)
            FrameAt(id)->TurnOff();
        // The next load replaces the scene.
        H_CDibStruct::UnloadAllCached();
    }
}

TEST_F(FrameDrawTest, DrawOffsetReducedByAScalerOfTwo)
{
    WexWriter writer;
    WriteFrames(writer);
    Load(writer);
    OpenDisplay(24);
    H_CZoomScaler zoom;
    zoom.SetFactor(2);
    const auto scaler = reinterpret_cast<intptr_t>(&zoom);
    H_CRTFrame* sampled = FrameAt(11);
    H_CRTFrame* reduced = FrameAt(12);
    sampled->TurnOn();
    reduced->TurnOn();
    m_log->clear();
    EXPECT_EQ(sampled->DrawOffset(m_display.get(), kWhole, H_CPoint{0, 0}, scaler, DIB_DRAW_COPY, 0),
              RT_SUCCESS);
    EXPECT_EQ(m_log->count("H_CDib::ReduceDraw drawing zoomed bitmap not pre-zoomed"), 1);
    // The map-zoomed frame's image holds the reduced picture: consecutive pixels.
    EXPECT_EQ(reduced->DrawOffset(m_display.get(), kWhole, H_CPoint{0, 0}, scaler, DIB_DRAW_COPY, 0),
              RT_SUCCESS);
    EXPECT_EQ(m_log->count("H_CDib::ReduceDraw drawing zoomed bitmap not pre-zoomed"), 1);

    const Bytes bg = {kBackground, kBackground, kBackground};
    struct Expected
    {
        int x, y;
        Bytes colour;
    } expected[] = {
        {10, 10, Grid(0, 0)}, {11, 10, Grid(2, 0)}, {10, 11, Grid(0, 2)}, {11, 11, Grid(2, 2)},
        {12, 10, bg},         {10, 12, bg},         {9, 10, bg},          {20, 10, Grid(0, 0)},
        {21, 10, Grid(1, 0)}, {20, 11, Grid(0, 1)}, {21, 11, Grid(1, 1)}, {22, 11, bg},
        {20, 20, bg}, // nothing at full scale
    };
    for (const Expected& e : expected)
    {
        SCOPED_TRACE(testing::Message() << e.x << "," << e.y);
        EXPECT_EQ(ColourAt(e.x, e.y), e.colour);
    }

    // A disabled scaler draws at full scale, displaced by the offset.
    H_CZoomScaler off;
    EXPECT_EQ(sampled->DrawOffset(m_display.get(), kWhole, H_CPoint{10, 10}, reinterpret_cast<intptr_t>(&off),
                                  DIB_DRAW_COPY, 0),
              RT_SUCCESS);
    EXPECT_EQ(ColourAt(10, 10), Grid(0, 0));
    EXPECT_EQ(ColourAt(13, 13), Grid(3, 3));
    EXPECT_EQ(ColourAt(14, 14), bg);
}

namespace
{
// Fails inside the drawing body with the kind it is given.
class FailingFrame : public H_CRTFrame
{
public:
    explicit FailingFrame(int kind) : m_iKind(kind) {}
    void GetDrawMode(int& mode) override
    {
        if (m_iKind == 0) throw 0x1234u;
        if (m_iKind == 1) throw std::runtime_error("bad mode");
        throw 5;
    }
    int m_iKind;
};
} // namespace

TEST_F(FrameDrawTest, ADrawingFailureIsLoggedWithTheFrameAndPassedOn)
{
    WexWriter writer;
    WriteFrames(writer);
    Load(writer);
    const char* stage = "Error Drawing Frame Object - boom WexID:107, ResID:300";
    const std::string lines[] = {
        std::string("Caught C Exception (1234) in ") + stage,
        std::string("Caught MFC exception \"bad mode\" in ") + stage,
        std::string("Caught Exception in ") + stage,
    };
    for (int kind = 0; kind < 3; ++kind)
    {
        SCOPED_TRACE(kind);
        FailingFrame frame(kind);
        frame.Init("boom", 0, 0, 0, false, false, 1, 1, false, false, false, false);
        frame.TurnOn();
        m_log->clear();
        if (kind == 0)
            EXPECT_THROW(frame.Draw(nullptr, kWhole, DIB_DRAW_COPY, 0), unsigned int);
        else if (kind == 1)
            EXPECT_THROW(frame.DrawOffset(nullptr, kWhole, H_CPoint{0, 0}, 0, DIB_DRAW_COPY, 0),
                         std::runtime_error);
        else
            EXPECT_THROW(frame.Draw(nullptr, kWhole, DIB_DRAW_COPY, 0), int);
        EXPECT_EQ(m_log->count(lines[kind]), 1);
        frame.TurnOff();
    }
}
