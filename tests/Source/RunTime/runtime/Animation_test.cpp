// The animation loaded from records that the data kit's writer made, in a real scene under the
// dummy driver: the frame shown after each scene pulse for started, looping, stopped and never
// advancing animations; a strip of pictures drawn from one frame record into the real back buffer;
// the overlay that the pointer reveals, drawn also at an offset; and the records that fail the
// animation, with the load's answer.
#include "tests/Source/RunTime/runtime/FrameTestScene.h"

#include "Source/RunTime/runtime/Animation.h"
#include "Source/RunTime/runtime/Group.h"
#include "Source/RunTime/runtime/WexRecord.h"
#include "Source/addraw/Display.h"
#include "Source/dib/Dib.h"
#include "platform/File.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <vector>

namespace
{

using Bytes = std::vector<uint8_t>;

constexpr uint8_t kBackground = 100;
const H_CRect kWhole{0, 0, kWindowWidth, kWindowHeight};

// A 24-bit image whose row y holds the bytes (y, 200 - y, 9).
WexImage RowCodedImage(const std::string& name, int32_t width, int32_t height)
{
    WexImage image = WexImage::blank(name, width, height, 24);
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
        {
            uint8_t* p = image.at(x, y);
            p[0] = (uint8_t)y;
            p[1] = (uint8_t)(200 - y);
            p[2] = 9;
        }
    return image;
}

// A 10 x 10 image of one grey level.
WexImage GreyImage(const std::string& name, uint8_t level)
{
    WexImage image = WexImage::blank(name, 10, 10, 24);
    std::fill(image.pixels.begin(), image.pixels.end(), level);
    return image;
}

// A frame record of the given size whose hit rectangle follows it.
WexFrameRecord FrameRecord(int16_t resId, int32_t x, int32_t y, int32_t width, int32_t height, int32_t image)
{
    WexFrameRecord record;
    record.header = FrameHeader(resId, x, y, width, height);
    record.frame.baseImage = image;
    record.frame.fileFlags = kWexFrameHitFollowsRect;
    return record;
}

WexHeaderFields AnimationHeader(int16_t resId)
{
    // The writer gives the record the animation's type.
    WexHeaderFields fields;
    fields.resId = resId;
    fields.label = "animation" + std::to_string(resId);
    return fields;
}

class AnimationTest : public FrameSceneTest
{
protected:
    H_CRTAnimation* AnimationAt(int16_t resId)
    {
        return dynamic_cast<H_CRTAnimation*>(m_scene->GetScreenList().FindChild(resId));
    }

    // Three 10 x 10 frames at (5, 5).
    void AddThreeFrames(WexWriter& writer, const WexAnimationFields& fields)
    {
        const int32_t image = writer.addImage(GreyImage("grey.bmp", 50));
        writer.addAnimation(AnimationHeader(1), fields,
                            {FrameRecord(11, 5, 5, 10, 10, image), FrameRecord(12, 5, 5, 10, 10, image),
                             FrameRecord(13, 5, 5, 10, 10, image)});
    }

    Bytes ColourAt(int x, int y)
    {
        H_CSurfaceStruct& s = m_display->GetSurface();
        const uint8_t* p = s.m_pBackground + y * s.m_iPitch + x * s.m_iBytesPerPixel;
        return Bytes(p, p + 3);
    }
    // A 24-bit display with its back buffer locked and filled with the background.
    void OpenDisplay()
    {
        m_display = std::make_unique<H_CDisplay>();
        ASSERT_EQ(m_display->InitDDraw(H_CPoint{kWindowWidth, kWindowHeight}, &m_window, 24), 0);
        H_CSurfaceStruct& s = m_display->GetSurface();
        ASSERT_TRUE(m_display->GetDDraw()->LockOffScreen(s));
        std::memset(s.m_pBackground, kBackground, (size_t)s.m_iPitch * kWindowHeight);
    }
    void TearDown() override
    {
        if (m_display)
        {
            m_display->GetDDraw()->UnlockOffScreenSurface(m_display->GetSurface());
            m_display.reset();
        }
        FrameSceneTest::TearDown();
    }

    std::unique_ptr<H_CDisplay> m_display;
};

} // namespace

TEST_F(AnimationTest, FramesAdvanceOnThePulsesTheirPeriodAndLoopsAsk)
{
    // The frame shown after each of seven scene pulses; pressed: a press inside frame 0 before
    // the first; pressedAgain: another press inside after that many pulses.
    const struct Case
    {
        int32_t period, loopCount;
        bool pressed;
        int pressedAgain;
        std::vector<int32_t> frames;
        bool runningAfter;
    } cases[] = {
        {2, 1, true, -1, {0, 1, 1, 2, 2, 0, 0}, false},
        // A press while it runs changes nothing.
        {2, 1, true, 3, {0, 1, 1, 2, 2, 0, 0}, false},
        {2, 1, false, -1, {0, 0, 0, 0, 0, 0, 0}, false},
        {1, 2, true, -1, {1, 2, 0, 1, 2, 0, 0}, false},
        // Loop count 0 runs from loading, unpressed, for ever.
        {1, 0, false, -1, {1, 2, 0, 1, 2, 0, 1}, true},
        {3, 0, false, -1, {0, 0, 1, 1, 1, 2, 2}, true},
        // A period of 0 never comes round.
        {0, 0, false, -1, {0, 0, 0, 0, 0, 0, 0}, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "period " << c.period << " loops " << c.loopCount << " pressed "
                                        << c.pressed << " again " << c.pressedAgain);
        WexWriter writer;
        WexAnimationFields fields;
        fields.period = c.period;
        fields.loopCount = c.loopCount;
        AddThreeFrames(writer, fields);
        Load(writer);
        H_CRTAnimation* animation = AnimationAt(1);
        ASSERT_NE(animation, nullptr);
        ASSERT_EQ(animation->GetFrameCount(), 3);
        animation->TurnOn();
        // A press outside the frame starts nothing.
        m_scene->LButtonDown(0, 40, 40);
        m_scene->LButtonUp(0, 40, 40);
        EXPECT_EQ(animation->IsRunning(), c.loopCount == 0);
        if (c.pressed)
        {
            m_scene->LButtonDown(0, 6, 6);
            m_scene->LButtonUp(0, 6, 6);
            EXPECT_TRUE(animation->IsRunning());
        }
        std::vector<int32_t> shown;
        for (int pulse = 1; pulse <= 7; ++pulse)
        {
            m_scene->Pulse();
            shown.push_back(animation->GetCurrentFrame());
            if (pulse == c.pressedAgain)
            {
                EXPECT_EQ(animation->LButtonDown(0, H_CPoint{6, 6}), RT_HANDLED);
            }
        }
        EXPECT_EQ(shown, c.frames);
        EXPECT_EQ(animation->IsRunning(), c.runningAfter);
        // The animation's rectangle is the frame's it shows.
        EXPECT_EQ(RectText(animation->GetRect()), "(5,5,15,15)");
        delete H_CRTWexel::GetCurrentScene();
    }
}

TEST_F(AnimationTest, AStoppedLoopStartsAgainOnTheNextPress)
{
    WexWriter writer;
    WexAnimationFields fields;
    fields.period = 1;
    fields.loopCount = 1;
    AddThreeFrames(writer, fields);
    Load(writer);
    H_CRTAnimation* animation = AnimationAt(1);
    ASSERT_NE(animation, nullptr);
    animation->TurnOn();
    for (int round = 0; round < 2; ++round)
    {
        SCOPED_TRACE(round);
        EXPECT_EQ(m_scene->LButtonDown(0, 14, 14), 1);
        std::vector<int32_t> shown;
        for (int pulse = 0; pulse < 4; ++pulse)
        {
            m_scene->Pulse();
            shown.push_back(animation->GetCurrentFrame());
        }
        EXPECT_EQ(shown, (std::vector<int32_t>{1, 2, 0, 0}));
        EXPECT_FALSE(animation->IsRunning());
        EXPECT_EQ(animation->GetLoopsLeft(), 1);
    }
}

TEST_F(AnimationTest, AStripStepsDownItsPicturesFromOneFrameRecord)
{
    // Four pictures of 50 rows in a strip 200 rows high; the window shows the first 48 rows.
    WexWriter writer;
    const int32_t strip = writer.addImage(RowCodedImage("strip.bmp", 3, 200));
    WexAnimationFields fields;
    fields.period = 1;
    fields.stripCount = 4;
    writer.addAnimation(AnimationHeader(1), fields, {FrameRecord(11, 0, 0, 3, 50, strip)});
    Load(writer);
    OpenDisplay();
    H_CRTAnimation* animation = AnimationAt(1);
    ASSERT_NE(animation, nullptr);
    ASSERT_EQ(animation->GetFrameCount(), 1);
    EXPECT_EQ(animation->GetStripStep(), 50);
    animation->TurnOn();

    // After each pulse: the step and the strip row that lands on screen rows 0, 20 and 47.
    for (int pulse = 1; pulse <= 5; ++pulse)
    {
        SCOPED_TRACE(pulse);
        m_scene->GetDirtyRectList()->clear();
        m_scene->Pulse();
        const int step = pulse % 4;
        EXPECT_EQ(animation->GetCurrentFrame(), step);
        // Every step is a change of frame: it is registered for the redraw and drawn at once.
        ASSERT_EQ(m_scene->GetDirtyRectList()->size(), 1u);
        EXPECT_EQ(RectText((*m_scene->GetDirtyRectList())[0].m_rect), "(0,0,3,50)");
        EXPECT_EQ(animation->Draw(m_display.get(), kWhole, DIB_DRAW_COPY, 0), 0);
        for (int y : {0, 20, 47})
        {
            const int row = 50 * step + y;
            EXPECT_EQ(ColourAt(1, y), (Bytes{(uint8_t)row, (uint8_t)(200 - row), 9})) << "row " << y;
        }
        EXPECT_EQ(ColourAt(3, 0), Bytes(3, kBackground));
    }
    // Drawing again without a change of frame sets nothing that needs a redraw.
    m_scene->GetDirtyRectList()->clear();
    animation->Draw(m_display.get(), kWhole, DIB_DRAW_COPY, 0);
    EXPECT_TRUE(m_scene->GetDirtyRectList()->empty());
}

TEST_F(AnimationTest, TheOverlayShowsUnderTheFrameOnceThePointerHasPassed)
{
    // The overlay (light, at (5, 0)) is the first record; the frame (dark, at (0, 0)) never changes.
    WexWriter writer;
    const int32_t light = writer.addImage(GreyImage("light.bmp", 200));
    const int32_t dark = writer.addImage(GreyImage("dark.bmp", 50));
    WexAnimationFields fields;
    fields.period = 0;
    fields.overlay = 1;
    WexHeaderFields header = AnimationHeader(1);
    header.toolTip = "a tip, so that moves reach it";
    writer.addAnimation(header, fields,
                        {FrameRecord(11, 5, 0, 10, 10, light), FrameRecord(12, 0, 0, 10, 10, dark)});
    Load(writer);
    OpenDisplay();
    H_CRTAnimation* animation = AnimationAt(1);
    ASSERT_NE(animation, nullptr);
    ASSERT_NE(animation->GetOverlay(), nullptr);
    ASSERT_EQ(animation->GetFrameCount(), 1);
    animation->TurnOn();
    const Bytes lightBytes(3, 200), darkBytes(3, 50), none(3, kBackground);

    m_scene->GetDirtyRectList()->clear();
    m_scene->Pulse();
    EXPECT_TRUE(m_scene->GetDirtyRectList()->empty());
    animation->Draw(m_display.get(), kWhole, DIB_DRAW_COPY, 0);
    EXPECT_EQ(ColourAt(7, 5), darkBytes);
    EXPECT_EQ(ColourAt(12, 5), none);
    // A move that misses the overlay leaves it hidden.
    EXPECT_EQ(animation->MouseMove(0, H_CPoint{2, 5}), RT_HANDLED);
    EXPECT_FALSE(animation->IsOverlayShown());

    // Through the scene, a move over both; then the pointer leaves, and the overlay stays.
    m_scene->MouseMove(0, 7, 5);
    EXPECT_TRUE(animation->IsOverlayShown());
    m_scene->MouseMove(0, 40, 40);
    for (int pulse = 0; pulse < 3; ++pulse)
    {
        SCOPED_TRACE(pulse);
        m_scene->GetDirtyRectList()->clear();
        m_scene->Pulse();
        ASSERT_EQ(m_scene->GetDirtyRectList()->size(), 1u);
        EXPECT_EQ(RectText((*m_scene->GetDirtyRectList())[0].m_rect), "(0,0,15,10)");
    }
    EXPECT_TRUE(animation->IsOverlayShown());
    animation->Draw(m_display.get(), kWhole, DIB_DRAW_COPY, 0);
    EXPECT_EQ(ColourAt(7, 5), darkBytes);
    EXPECT_EQ(ColourAt(12, 5), lightBytes);

    // DrawOffset moves both back by the offset (-4, -6): the frame to (4, 6) to (14, 16), the
    // overlay to (9, 6) to (19, 16).
    std::memset(m_display->GetSurface().m_pBackground, kBackground,
                (size_t)m_display->GetSurface().m_iPitch * kWindowHeight);
    EXPECT_EQ(animation->DrawOffset(m_display.get(), kWhole, H_CPoint{-4, -6}, 0, DIB_DRAW_COPY, 0),
              RT_SUCCESS);
    const struct
    {
        int x, y;
        Bytes colour;
    } expected[] = {
        {4, 6, darkBytes}, {13, 15, darkBytes}, {14, 6, lightBytes}, {18, 15, lightBytes},
        {3, 6, none},      {4, 5, none},        {19, 6, none},       {9, 16, none},
    };
    for (const auto& e : expected)
        EXPECT_EQ(ColourAt(e.x, e.y), e.colour) << e.x << "," << e.y;
}

TEST_F(AnimationTest, AFailingFrameOrNestingTooDeepFailsTheRecord)
{
    const WexFrameRecord good = FrameRecord(11, 0, 0, 10, 10, -1);
    WexFrameRecord bad = good;
    bad.frame.holdCountField = 30000; // 120000 bytes of holds, more than the file holds
    const struct Case
    {
        const char* name;
        std::vector<WexFrameRecord> frames;
        int groups; // containers around the animation
        bool loads;
    } cases[] = {
        {"good frames", {good, good}, 0, true},
        {"a frame short of its holds", {good, bad}, 0, false},
        {"inside 63 containers", {good}, 63, true},
        {"inside 64 containers", {good}, 64, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        WexWriter writer;
        WexHeaderFields before;
        before.resId = 40;
        writer.beginGroup(before);
        writer.endGroup();
        for (int i = 0; i < c.groups; ++i)
        {
            WexHeaderFields group;
            group.resId = (int16_t)(100 + i);
            writer.beginGroup(group);
        }
        writer.addAnimation(AnimationHeader(1), WexAnimationFields{}, c.frames);
        for (int i = 0; i < c.groups; ++i)
            writer.endGroup();
        WexHeaderFields after;
        after.resId = 41;
        writer.beginGroup(after);
        writer.endGroup();
        std::string reason;
        ASSERT_TRUE(writer.write(m_dir.file("ui.WEX"), &reason)) << reason;
        ASSERT_EQ(m_app->Open(m_dir.file("ui.WEX"), AnyFrame()), 1);
        auto* scene = new WexFileScene(m_app->GetDataFileMutex());
        m_app->Load(scene);
        ASSERT_EQ(H_CRTWexel::GetCurrentScene(), scene);
        m_scene = scene;
        // A failed record stops the load: the one behind it is never read.
        EXPECT_NE(scene->GetScreenList().FindChild(40), nullptr);
        EXPECT_EQ(scene->GetScreenList().FindChild(41) != nullptr, c.loads);
        if (c.groups == 0)
        {
            EXPECT_EQ(AnimationAt(1) != nullptr, c.loads);
        }
        delete scene;
    }
}

TEST_F(AnimationTest, ItsLoadAnswersSixForAFrameThatFails)
{
    const WexFrameRecord good = FrameRecord(11, 0, 0, 10, 10, -1);
    WexFrameRecord bad = good;
    bad.frame.holdCountField = 30000; // more holds than the file holds
    const struct Case
    {
        const char* name;
        std::vector<WexFrameRecord> frames;
        int answer;
    } cases[] = {
        {"good frames", {good, good}, RT_SUCCESS},
        {"the first frame short of its holds", {bad, good}, RT_UNKNOWN_RECORD},
        {"the second frame short of its holds", {good, bad}, RT_UNKNOWN_RECORD},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        WexWriter writer;
        writer.writeBlocks = false;
        writer.addAnimation(AnimationHeader(1), WexAnimationFields{}, c.frames);
        WexHeaderFields after;
        after.resId = 41;
        writer.beginGroup(after);
        writer.endGroup();
        const std::vector<uint8_t> bytes = writer.bytes();
        const size_t first = kWexFileHeaderSize + kWexSceneRecordSize;
        ASSERT_GT(bytes.size(), first);
        platform::MemFile file(std::vector<uint8_t>(bytes.begin() + (std::ptrdiff_t)first, bytes.end()));
        uint8_t header[kRecordHeaderSize];
        ASSERT_EQ(H_CRunTimeWexel::ReadNextHeader(&file, header), RT_SUCCESS);
        ASSERT_EQ(WexReadU32(header), kAnimationWexID);
        H_CRTAnimation animation;
        EXPECT_EQ(animation.Load(&file, header), c.answer);
        // Loaded, the header holds the record after the one that ended the frames.
        if (c.answer == RT_SUCCESS)
        {
            EXPECT_EQ(animation.GetFrameCount(), 2);
            EXPECT_EQ(WexReadU32(header), kGroupWexID);
        }
    }
}

TEST_F(AnimationTest, InAScreenItsFramesMoveAndTurnOnWithIt)
{
    // The animation sits at (5, 5) in a screen at (20, 10); its frames' own positions give way.
    WexWriter writer;
    const int32_t image = writer.addImage(GreyImage("grey.bmp", 50));
    WexHeaderFields screen;
    screen.resId = 40;
    screen.x = 20;
    screen.y = 10;
    screen.width = 40;
    screen.height = 30;
    writer.beginGroup(screen);
    WexHeaderFields header = AnimationHeader(1);
    header.x = 5;
    header.y = 5;
    WexAnimationFields fields;
    fields.loopCount = 1;
    writer.addAnimation(header, fields,
                        {FrameRecord(11, 0, 0, 10, 10, image), FrameRecord(12, 3, 3, 10, 10, image)});
    writer.endGroup();
    Load(writer);
    auto* group = dynamic_cast<H_CRTGroup*>(m_scene->GetScreenList().FindChild(40));
    ASSERT_NE(group, nullptr);
    auto* animation = dynamic_cast<H_CRTAnimation*>(group->GetChildren().FindChild(1));
    ASSERT_NE(animation, nullptr);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(RectText(animation->GetFrame(i)->GetRect()), "(25,15,35,25)") << i;
    EXPECT_EQ(RectText(animation->GetRect()), "(25,15,35,25)");

    // Off with its screen, its frames take no press; on, a press inside starts it.
    EXPECT_EQ(animation->LButtonDown(0, H_CPoint{26, 16}), RT_IGNORED);
    m_scene->SetScreen(group, false, false);
    EXPECT_EQ(m_scene->LButtonDown(0, 26, 16), 1);
    EXPECT_TRUE(animation->IsRunning());
    m_scene->SetScreen(nullptr, false, false);
    EXPECT_EQ(animation->LButtonDown(0, H_CPoint{26, 16}), RT_IGNORED);
}
