// Colour frames loaded from records that the data kit's writer made and drawn into the real
// display's back buffer under SDL's dummy driver, against bytes worked out by hand: one colour over
// a mask, the ramp between two, the alpha, the black shadow at its offset (drawn for pixels the clip
// leaves out) and the reduced draw at factor 2; the shadow's growth of the frame, copies, short
// payloads and the scene's frame pool.
#include "Source/RunTime/runtime/ColorFrame.h"

#include "Source/RunTime/runtime/Scene.h"
#include "Source/RunTime/runtime/ZoomScaler.h"
#include "Source/addraw/Display.h"
#include "Source/dib/Dib.h"
#include "Source/dib/DibStruct.h"
#include "platform/File.h"
#include "tests/Source/RunTime/runtime/FrameTestScene.h"
#include "tools/datakit/WexWriter.h"

#include <gtest/gtest.h>

#include <array>
#include <climits>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{

using Bgr = std::vector<uint8_t>; // blue, green, red

constexpr uint8_t kGrey = 100;
// Colour A: red 17, green 34, blue 51; colour B: red 160, green 180, blue 200.
const std::array<uint8_t, 3> kColorA{17, 34, 51};
const std::array<uint8_t, 3> kColorB{160, 180, 200};
const Bgr kPixelA{51, 34, 17};
const Bgr kPixelB{200, 180, 160};
const Bgr kBlack{0, 0, 0};

class ColorFrameTest : public FrameSceneTest
{
protected:
    void SetUp() override
    {
        FrameSceneTest::SetUp();
        // The mask, 3 x 1: full, half and none.
        WexImage mask = WexImage::blank("mask.bmp", 3, 1, 8);
        *mask.at(0, 0) = 255;
        *mask.at(1, 0) = 128;
        *mask.at(2, 0) = 0;
        std::string error;
        ASSERT_EQ(m_writer.addImage(mask, &error), 0) << error;
    }
    void AddColorFrame(int16_t resId, H_CPoint at, const WexColorFrameFields& colors, uint8_t alpha = 255,
                       uint32_t fileFlags = 0, int32_t width = 3, int32_t height = 1)
    {
        WexHeaderFields fields;
        fields.resId = resId;
        fields.x = at.x;
        fields.y = at.y;
        fields.width = width;
        fields.height = height;
        WexFrameFields frame;
        frame.baseImage = 0;
        frame.alpha = alpha;
        frame.fileFlags = fileFlags;
        m_writer.addColorFrame(fields, frame, colors);
    }
    void Load() { FrameSceneTest::Load(m_writer); }
    H_CRTColorFrame* Frame(int16_t resId)
    {
        auto* frame = dynamic_cast<H_CRTColorFrame*>(m_scene->GetScreenList().FindChild(resId));
        EXPECT_NE(frame, nullptr) << resId;
        return frame;
    }

    WexWriter m_writer;
};

WexColorFrameFields Colors(bool two, int32_t shadowX = 0, int32_t shadowY = 0)
{
    WexColorFrameFields colors;
    colors.color1 = kColorA;
    colors.color2 = kColorB;
    colors.twoColors = two ? 1 : 0;
    colors.shadowX = shadowX;
    colors.shadowY = shadowY;
    return colors;
}

uint8_t* PixelAt(H_CSurfaceStruct& s, int x, int y)
{
    return s.m_pBackground + y * s.m_iPitch + x * s.m_iBytesPerPixel;
}

struct PixelCase
{
    const char* name;
    int16_t resId;
    std::map<std::pair<int, int>, Bgr> changed; // every other pixel keeps the grey
    enum
    {
        DRAW,
        OFFSET,  // DrawOffset without a scaler, clipped from x = 6 on
        REDUCED, // DrawOffset at factor 2
    } how = DRAW;
};

TEST_F(ColorFrameTest, DrawsTheMaskInItsColoursWithTheShadowBelow)
{
    // Every frame's mask starts at (4, 4) on the screen; the reduced one lies at (8, 8) at full scale.
    AddColorFrame(600, H_CPoint{4, 4}, Colors(false, 2, 1));
    AddColorFrame(601, H_CPoint{4, 4}, Colors(true));
    AddColorFrame(602, H_CPoint{4, 4}, Colors(false), 128);
    AddColorFrame(603, H_CPoint{8, 8}, Colors(false, 2, 1), 255, kWexFrameMapZoom);
    AddColorFrame(604, H_CPoint{4, 4}, Colors(true, 2, 1));
    AddColorFrame(605, H_CPoint{4, 4}, Colors(false, -2, 3));
    Load();

    // Mode 10 at mask 128 moves each byte half-way to the colour: 100 + (((c - 100) x 128 + 127) >> 8).
    const Bgr halfA{75, 67, 58};
    const Bgr halfBlack{50, 50, 50};
    // Mode 11 at mask 128 ramps from B half-way to A.
    const Bgr rampAB{125, 107, 88};
    // At alpha 128 the mask's 255 and 128 count as 128 and 64.
    const Bgr alphaFull{75, 67, 58};
    const Bgr alphaHalf{88, 83, 79};
    const PixelCase cases[] = {
        {"one colour, shadow (2, 1)",
         600,
         {{{4, 4}, kPixelA}, {{5, 4}, halfA}, {{6, 5}, kBlack}, {{7, 5}, halfBlack}}},
        {"two colours", 601, {{{4, 4}, kPixelA}, {{5, 4}, rampAB}, {{6, 4}, kPixelB}}},
        {"alpha 128", 602, {{{4, 4}, alphaFull}, {{5, 4}, alphaHalf}}},
        // At factor 2 the grown shadow (4, 2) lands where (2, 1) lands unreduced.
        {"reduced, shadow (2, 1)",
         603,
         {{{4, 4}, kPixelA}, {{5, 4}, halfA}, {{6, 5}, kBlack}, {{7, 5}, halfBlack}},
         PixelCase::REDUCED},
        // The clip leaves out the mask's pixels, yet their shadows inside it are drawn.
        {"clipped, shadow (2, 1)", 600, {{{6, 5}, kBlack}, {{7, 5}, halfBlack}}, PixelCase::OFFSET},
        // The ramp's shadow is black from both ends.
        {"two colours, shadow (2, 1)",
         604,
         {{{4, 4}, kPixelA},
          {{5, 4}, rampAB},
          {{6, 4}, kPixelB},
          {{6, 5}, kBlack},
          {{7, 5}, kBlack},
          {{8, 5}, kBlack}}},
        {"shadow (-2, 3)", 605, {{{4, 4}, kPixelA}, {{5, 4}, halfA}, {{2, 7}, kBlack}, {{3, 7}, halfBlack}}},
    };
    H_CZoomScaler half;
    half.SetFactor(2);
    for (uint32_t depth : {24u, 32u})
    {
        H_CDisplay display;
        ASSERT_EQ(display.InitDDraw(H_CPoint{kWindowWidth, kWindowHeight}, &m_window, depth), 0);
        H_CSurfaceStruct& s = display.GetSurface();
        for (const PixelCase& c : cases)
        {
            SCOPED_TRACE(testing::Message() << c.name << " at " << depth << " bits");
            H_CRTColorFrame* frame = Frame(c.resId);
            ASSERT_NE(frame, nullptr);
            frame->TurnOn();
            ASSERT_TRUE(display.GetDDraw()->LockOffScreen(s));
            std::memset(s.m_pBackground, kGrey, (size_t)s.m_iPitch * kWindowHeight);
            if (c.how == PixelCase::REDUCED)
                EXPECT_EQ(frame->DrawOffset(&display, H_CRect{0, 0, 2 * kWindowWidth, 2 * kWindowHeight},
                                            H_CPoint{0, 0}, reinterpret_cast<intptr_t>(&half), 1, 0),
                          RT_SUCCESS);
            else if (c.how == PixelCase::OFFSET)
                EXPECT_EQ(frame->DrawOffset(&display, H_CRect{6, 0, kWindowWidth, kWindowHeight},
                                            H_CPoint{0, 0}, 0, 1, 0),
                          RT_SUCCESS);
            else
                EXPECT_EQ(frame->Draw(&display, H_CRect{0, 0, kWindowWidth, kWindowHeight}, 1, 0),
                          RT_SUCCESS);
            for (int y = 0; y < 12; ++y)
                for (int x = 0; x < 12; ++x)
                {
                    auto it = c.changed.find({x, y});
                    const Bgr expected = it == c.changed.end() ? Bgr{kGrey, kGrey, kGrey} : it->second;
                    EXPECT_EQ(Bgr(PixelAt(s, x, y), PixelAt(s, x, y) + 3), expected) << x << "," << y;
                    if (depth == 32)
                    {
                        EXPECT_EQ(PixelAt(s, x, y)[3], kGrey) << x << "," << y;
                    }
                }
            ASSERT_TRUE(display.GetDDraw()->UnlockOffScreenSurface(s));
            frame->TurnOff();
        }
    }
}

TEST_F(ColorFrameTest, TheShadowWidensTheFrameAndCopiesKeepTheColours)
{
    AddColorFrame(600, H_CPoint{20, 30}, Colors(true, -2, 3), 255, 0, 10, 6);
    AddColorFrame(601, H_CPoint{20, 30}, Colors(false), 255, 0, 10, 6);
    Load();
    H_CRTColorFrame* shadowed = Frame(600);
    H_CRTColorFrame* plain = Frame(601);
    ASSERT_TRUE(shadowed && plain);
    EXPECT_EQ(shadowed->m_iWidth, 12);
    EXPECT_EQ(shadowed->m_iHeight, 9);
    EXPECT_EQ(shadowed->GetRect().right, 32);
    EXPECT_EQ(shadowed->GetRect().bottom, 39);
    EXPECT_EQ(plain->m_iWidth, 10);
    EXPECT_EQ(plain->m_iHeight, 6);

    EXPECT_EQ(Bgr(shadowed->GetColor1(), shadowed->GetColor1() + 3), Bgr(kColorA.begin(), kColorA.end()));
    EXPECT_EQ(Bgr(shadowed->GetColor2(), shadowed->GetColor2() + 3), Bgr(kColorB.begin(), kColorB.end()));
    EXPECT_TRUE(shadowed->HasTwoColors());
    EXPECT_FALSE(plain->HasTwoColors());
    // The mode follows the colour count alone.
    for (int given : {1, 5, 7, 9})
    {
        int mode = given;
        shadowed->GetDrawMode(mode);
        EXPECT_EQ(mode, DIB_DRAW_MASK_RAMP);
        mode = given;
        plain->GetDrawMode(mode);
        EXPECT_EQ(mode, DIB_DRAW_MASK_COLOR);
    }

    std::unique_ptr<H_CRunTimeWexel> clone(shadowed->Clone());
    auto* copy = dynamic_cast<H_CRTColorFrame*>(clone.get());
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->m_iWidth, 12);
    EXPECT_EQ(copy->m_iHeight, 9);
    EXPECT_EQ(Bgr(copy->GetColor1(), copy->GetColor1() + 3), Bgr(kColorA.begin(), kColorA.end()));
    EXPECT_EQ(Bgr(copy->GetColor2(), copy->GetColor2() + 3), Bgr(kColorB.begin(), kColorB.end()));
    EXPECT_TRUE(copy->HasTwoColors());
    EXPECT_EQ(copy->GetShadowOffset().x, -2);
    EXPECT_EQ(copy->GetShadowOffset().y, 3);
    EXPECT_EQ(copy->GetBaseImage(), 0);
}

TEST_F(ColorFrameTest, PooledFramesComeBackResetAndGoWithTheirScene)
{
    const size_t before = H_CRunTimeWexel::GetHeapObjects();
    m_scene->SetFramePooling(true);
    H_CRTColorFrame* frame = m_scene->GetPooledColorFrame();
    ASSERT_NE(frame, nullptr);
    frame->Init("glyph", 0, 0, -1, false, false, 1, 1, false, false, false, true);
    ASSERT_NE(frame->GetFlags() & kFrameTwoImages, 0u);
    frame->SetColor1(1, 2, 3);
    frame->SetColor2(4, 5, 6);
    frame->SetTwoColors(true);
    frame->SetShadowOffset(H_CPoint{1, 1});
    m_scene->ReturnColorFrame(frame);
    m_scene->ReturnColorFrame(nullptr);
    EXPECT_EQ(H_CRunTimeWexel::GetHeapObjects(), before + 1);

    H_CRTColorFrame* again = m_scene->GetPooledColorFrame();
    EXPECT_EQ(again, frame);
    EXPECT_EQ(Bgr(again->GetColor1(), again->GetColor1() + 3), (Bgr{255, 0, 255}));
    EXPECT_FALSE(again->HasTwoColors());
    EXPECT_EQ(again->GetShadowOffset().x, 0);
    EXPECT_EQ(again->GetShadowOffset().y, 0);
    EXPECT_EQ(again->GetFlags() & kFrameTwoImages, 0u);
    // The second colour is left as it was.
    EXPECT_EQ(Bgr(again->GetColor2(), again->GetColor2() + 3), (Bgr{4, 5, 6}));
    // The pool is empty again: the next one is new.
    H_CRTColorFrame* fresh = m_scene->GetPooledColorFrame();
    EXPECT_NE(fresh, again);
    EXPECT_EQ(H_CRunTimeWexel::GetHeapObjects(), before + 2);

    // Without pooling a returned frame is destroyed.
    m_scene->SetFramePooling(false);
    m_scene->ReturnColorFrame(fresh);
    EXPECT_EQ(H_CRunTimeWexel::GetHeapObjects(), before + 1);

    // A scene destroys the frames its pool holds.
    {
        H_CRTScene other;
        other.SetFramePooling(true);
        other.ReturnColorFrame(again);
        other.ReturnColorFrame(new H_CRTColorFrame);
        EXPECT_EQ(H_CRunTimeWexel::GetHeapObjects(), before + 2);
    }
    EXPECT_EQ(H_CRunTimeWexel::GetHeapObjects(), before);
}

TEST(ColorFramePayload, TheColourPartIsReadForItsOwnTypeOnly)
{
    std::vector<uint8_t> whole = WexWriter::framePayload(WexFrameFields{});
    const std::vector<uint8_t> own = WexWriter::colorFramePayload(Colors(true, 5, -4));
    whole.insert(whole.end(), own.begin(), own.end());
    ASSERT_EQ(whole.size(), (size_t)kFramePayloadSize + kColorFramePayloadSize);
    const struct
    {
        uint32_t type;
        size_t size;
        int answer;
        int64_t readTo;
    } cases[] = {
        {kColorFrameWexID, whole.size(), RT_SUCCESS, (int64_t)whole.size()},
        {kColorFrameWexID, whole.size() - 1, RT_SHORT_PAYLOAD, -1},
        {kColorFrameWexID, kFramePayloadSize, RT_SHORT_PAYLOAD, -1},
        // As a plain frame's record the colours stay unread.
        {kFrameWexID, whole.size(), RT_SUCCESS, kFramePayloadSize},
        {kFrameWexID, kFramePayloadSize, RT_SUCCESS, kFramePayloadSize},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.type << " with " << c.size << " bytes");
        platform::MemFile file(std::vector<uint8_t>(whole.begin(), whole.begin() + (long)c.size));
        H_CRTColorFrame frame;
        frame.WexID = c.type;
        EXPECT_EQ(frame.LoadData(&file), c.answer);
        if (c.readTo >= 0)
        {
            EXPECT_EQ(file.getPosition(), c.readTo);
        }
        if (c.answer == RT_SUCCESS)
        {
            const bool read = c.type == kColorFrameWexID;
            EXPECT_EQ(frame.HasTwoColors(), read);
            EXPECT_EQ(frame.GetShadowOffset().x, read ? 5 : 0);
            EXPECT_EQ(frame.m_iWidth, read ? 5 : 0);
            EXPECT_EQ(frame.m_iHeight, read ? 4 : 0);
        }
    }

    // Offsets from a crafted record are held to 8192 either way, so the rectangles stay in range.
    std::vector<uint8_t> crafted = WexWriter::framePayload(WexFrameFields{});
    const std::vector<uint8_t> extreme = WexWriter::colorFramePayload(Colors(false, INT32_MIN, INT32_MAX));
    crafted.insert(crafted.end(), extreme.begin(), extreme.end());
    platform::MemFile file(crafted);
    H_CRTColorFrame frame;
    ASSERT_EQ(frame.LoadData(&file), RT_SUCCESS);
    EXPECT_EQ(frame.GetShadowOffset().x, -8192);
    EXPECT_EQ(frame.GetShadowOffset().y, 8192);
    EXPECT_EQ(frame.m_iWidth, 8192);
    EXPECT_EQ(frame.m_iHeight, 8192);
}

} // namespace
