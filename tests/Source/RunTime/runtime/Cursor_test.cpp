// The scene's own cursor loaded from a cursor record that the data kit's writer made: the record
// that becomes the cursor and hides the system pointer, the records that leave no cursor and give
// the pointer back, following the pointer with the rectangles it registers, the cursor drawn over
// the screens in the real back buffer, and the pointer ids of the busy state and screen changes.
#include "tests/Source/RunTime/runtime/FrameTestScene.h"

#include "Source/RunTime/runtime/Cursor.h"
#include "Source/addraw/Display.h"
#include "Source/dib/Dib.h"
#include "platform/Cursor.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

namespace
{

using Bytes = std::vector<uint8_t>;

constexpr uint8_t kBackground = 100;

// A square image of one grey level.
WexImage GreyImage(const std::string& name, int32_t size, uint8_t level)
{
    WexImage image = WexImage::blank(name, size, size, 24);
    std::fill(image.pixels.begin(), image.pixels.end(), level);
    return image;
}

// A 4 x 4 image child with the resource id.
WexFrameRecord PointerImage(int16_t resId, int32_t image)
{
    WexFrameRecord record;
    record.header = FrameHeader(resId, 0, 0, 4, 4);
    record.frame.baseImage = image;
    return record;
}

WexHeaderFields CursorHeader()
{
    // The writer gives the record the cursor's type.
    WexHeaderFields fields;
    fields.label = "cursor";
    return fields;
}

WexHeaderFields ScreenHeader(int16_t resId)
{
    WexHeaderFields fields;
    fields.resId = resId;
    fields.label = "screen" + std::to_string(resId);
    return fields;
}

class CursorTest : public FrameSceneTest
{
protected:
    // Loads without asking for success: a failed record is part of what is tested.
    void LoadAny(const WexWriter& writer)
    {
        const std::string path = m_dir.file("ui.WEX");
        std::string reason;
        ASSERT_TRUE(writer.write(path, &reason)) << reason;
        ASSERT_EQ(m_app->Open(path, AnyFrame()), 1);
        auto* scene = new WexFileScene(m_app->GetDataFileMutex());
        m_app->Load(scene);
        ASSERT_EQ(H_CRTWexel::GetCurrentScene(), scene);
        m_scene = scene;
    }
};

} // namespace

TEST_F(CursorTest, TheRecordBecomesTheCursorOnlyWithItsImageChild)
{
    // Each file: records as written; whether the scene keeps a cursor; whether the screen written
    // after them was read.
    const struct Case
    {
        const char* name;
        std::vector<int16_t> cursorImages; // one cursor record per entry: its image child's id
        bool cursor, screenRead;
    } cases[] = {
        {"an image child 314", {314}, true, true},
        {"a child of another id", {315}, false, false},
        {"a good cursor, then one without its image", {314, 315}, false, false},
        {"two good ones", {314, 314}, true, true},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        platform::showSystemCursor(true);
        WexWriter writer;
        const int32_t image = writer.addImage(GreyImage("arrow.bmp", 4, 255));
        for (int16_t id : c.cursorImages)
            writer.addCursor(CursorHeader(), PointerImage(id, image));
        writer.beginGroup(ScreenHeader(40));
        writer.endGroup();
        LoadAny(writer);
        H_CRTCursor* cursor = m_scene->GetCursor();
        EXPECT_EQ(cursor != nullptr, c.cursor);
        EXPECT_EQ(H_CRTScene::IsSystemCursorHidden(), c.cursor);
        EXPECT_EQ(platform::isSystemCursorShown(), !c.cursor);
        EXPECT_EQ(m_scene->GetScreenList().FindChild(40) != nullptr, c.screenRead);
        if (cursor)
        {
            ASSERT_NE(cursor->GetImage(), nullptr);
            EXPECT_EQ(cursor->GetImage()->ResID, 314);
            EXPECT_EQ(cursor->GetCursorId(), 300);
            EXPECT_EQ(RectText(m_scene->GetCursorRect()), "(0,0,4,4)");
        }
        else
            EXPECT_EQ(RectText(m_scene->GetCursorRect()), "(0,0,0,0)");
        delete H_CRTWexel::GetCurrentScene();
        // A scene that goes with its cursor gives the pointer back.
        EXPECT_TRUE(platform::isSystemCursorShown());
    }
}

TEST_F(CursorTest, WithoutAnImageChildNothingMoves)
{
    H_CRTCursor cursor;
    EXPECT_EQ(cursor.MouseMove(0, H_CPoint{10, 10}), RT_IGNORED);
    EXPECT_EQ(RectText(cursor.GetRect()), "(0,0,0,0)");
    EXPECT_FALSE(cursor.IsDirty());
    EXPECT_EQ(cursor.Draw(nullptr, H_CRect{0, 0, 10, 10}, 0, 1), RT_IGNORED);
    EXPECT_EQ(cursor.SetRTData(), RT_IGNORED);
}

TEST_F(CursorTest, ItFollowsThePointerAndIsDrawnOverTheScreens)
{
    // A dark screen background under a white 4 x 4 pointer.
    WexWriter writer;
    const int32_t arrow = writer.addImage(GreyImage("arrow.bmp", 4, 255));
    const int32_t dark = writer.addImage(GreyImage("dark.bmp", 20, 50));
    writer.addCursor(CursorHeader(), PointerImage(314, arrow));
    writer.beginGroup(ScreenHeader(40));
    WexFrameFields background;
    background.baseImage = dark;
    background.fileFlags = kWexFrameSizeFollowsImage;
    writer.addFrame(FrameHeader(301, 0, 0), background);
    writer.endGroup();
    Load(writer);
    H_CRTCursor* cursor = m_scene->GetCursor();
    ASSERT_NE(cursor, nullptr);
    H_CRunTimeWexel* screen = m_scene->GetScreenList().FindChild(40);
    ASSERT_NE(screen, nullptr);
    m_scene->SetScreen(screen, false, false);

    // Moves before a draw gather the places the pointer left and reached.
    m_scene->GetDirtyRectList()->clear();
    EXPECT_EQ(m_scene->MouseMove(0, 10, 12), 0);
    EXPECT_EQ(RectText(m_scene->GetCursorRect()), "(10,12,14,16)");
    m_scene->MouseMove(0, 5, 5);
    EXPECT_EQ(RectText(m_scene->GetCursorRect()), "(5,5,9,9)");
    ASSERT_EQ(m_scene->GetDirtyRectList()->size(), 1u);
    EXPECT_EQ(RectText((*m_scene->GetDirtyRectList())[0].m_rect), "(0,0,14,16)");

    auto display = std::make_unique<H_CDisplay>();
    ASSERT_EQ(display->InitDDraw(H_CPoint{kWindowWidth, kWindowHeight}, &m_window, 24), 0);
    H_CSurfaceStruct& s = display->GetSurface();
    ASSERT_TRUE(display->GetDDraw()->LockOffScreen(s));
    std::memset(s.m_pBackground, kBackground, (size_t)s.m_iPitch * kWindowHeight);
    m_scene->Draw(display.get(), H_CRect{0, 0, kWindowWidth, kWindowHeight}, DIB_DRAW_COPY);
    auto colourAt = [&](int x, int y)
    {
        const uint8_t* p = s.m_pBackground + y * s.m_iPitch + x * s.m_iBytesPerPixel;
        return Bytes(p, p + 3);
    };
    EXPECT_EQ(colourAt(6, 6), Bytes(3, 255));
    EXPECT_EQ(colourAt(15, 15), Bytes(3, 50));
    EXPECT_EQ(colourAt(10, 12), Bytes(3, 50));
    EXPECT_EQ(colourAt(30, 30), Bytes(3, kBackground));
    EXPECT_FALSE(cursor->IsDirty());
    display->GetDDraw()->UnlockOffScreenSurface(s);

    // After the draw a move starts gathering afresh from where the pointer is.
    m_scene->GetDirtyRectList()->clear();
    m_scene->MouseMove(0, 30, 30);
    ASSERT_EQ(m_scene->GetDirtyRectList()->size(), 1u);
    EXPECT_EQ(RectText((*m_scene->GetDirtyRectList())[0].m_rect), "(4,4,34,34)");
}

TEST_F(CursorTest, TheBusyStateAndScreenChangesChooseThePointer)
{
    WexWriter writer;
    const int32_t arrow = writer.addImage(GreyImage("arrow.bmp", 4, 255));
    writer.addCursor(CursorHeader(), PointerImage(314, arrow));
    for (int16_t id : {40, 41, 42})
    {
        writer.beginGroup(ScreenHeader(id));
        writer.endGroup();
    }
    Load(writer);
    H_CRTCursor* cursor = m_scene->GetCursor();
    ASSERT_NE(cursor, nullptr);
    H_CRunTimeWexel* screens[] = {m_scene->GetScreenList().FindChild(40),
                                  m_scene->GetScreenList().FindChild(41),
                                  m_scene->GetScreenList().FindChild(42)};
    // The first screen replaces none, so the pointer keeps the id it started with.
    m_scene->SetScreen(screens[0], false, false);
    EXPECT_EQ(cursor->GetCursorId(), 300);
    m_scene->HandsOff();
    EXPECT_EQ(cursor->GetCursorId(), kCursorBusy);
    // Busy through a screen change.
    m_scene->SetScreen(screens[1], true, false);
    EXPECT_EQ(cursor->GetCursorId(), kCursorBusy);
    m_scene->HandsOn();
    EXPECT_EQ(cursor->GetCursorId(), kCursorNormal);
    m_scene->SetCursor(kCursorBusy);
    m_scene->SetScreen(screens[2], true, false);
    EXPECT_EQ(cursor->GetCursorId(), kCursorNormal);
    // The plain cursor shows its one image whatever the id.
    EXPECT_EQ(cursor->GetImage()->ResID, 314);
}
