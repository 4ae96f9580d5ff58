// The presenter on SDL's dummy driver with the software renderer: what reaches the screen, read
// back with SDL_RenderReadPixels, equals the caller's buffer at 24 and 32 bits, in the bottom-up
// layout (flipped and centred) and after a reset, and a full screen shows the picture scaled.
#include "platform/Cursor.h"
#include "platform/EventPump.h"
#include "platform/MessageBox.h"
#include "platform/Presenter.h"

#include "tests/platform/DummyVideo.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace
{

constexpr int kPictureWidth = 160;
constexpr int kPictureHeight = 120;

// A buffer in the game's layout with a padded pitch, so a pitch taken for width x depth shows.
struct Buffer
{
    int width;
    int height;
    int bytesPerPixel;
    int pitch;
    std::vector<uint8_t> bytes;

    Buffer(int w, int h, int bpp) : width(w), height(h), bytesPerPixel(bpp), pitch(w * bpp + 12)
    {
        bytes.assign(static_cast<size_t>(pitch) * h, 0xEE);
    }
    // Row and column as they lie in memory.
    void set(int x, int row, uint32_t rgb)
    {
        uint8_t* p = &bytes[static_cast<size_t>(row) * pitch + static_cast<size_t>(x) * bytesPerPixel];
        p[0] = rgb & 0xFF; // blue first, as the game writes it
        p[1] = (rgb >> 8) & 0xFF;
        p[2] = (rgb >> 16) & 0xFF;
        if (bytesPerPixel == 4) p[3] = 0x5A; // the unused byte must not show
    }
    void fill(uint32_t seed)
    {
        for (int row = 0; row < height; ++row)
            for (int x = 0; x < width; ++x)
                set(x, row, colourAt(x, row, seed));
    }
    static uint32_t colourAt(int x, int row, uint32_t seed)
    {
        return ((x * 7 + seed) & 0xFF) << 16 | ((row * 5 + seed * 3) & 0xFF) << 8 | ((x ^ row) & 0xFF);
    }
};

class Presenter : public DummyVideoTest
{
protected:
    void SetUp() override
    {
        DummyVideoTest::SetUp();
        platform::PresenterOptions options;
        options.title = "presenter test";
        options.windowed = true;
        options.width = kPictureWidth;
        options.height = kPictureHeight;
        options.accelerated = false;
        options.log = [this](int level, const std::string& line)
        { m_lines.push_back(std::to_string(level) + " " + line); };
        ASSERT_TRUE(m_presenter.create(options)) << m_presenter.error();
    }

    platform::PresentedPixels readBack()
    {
        platform::PresentedPixels shown;
        EXPECT_TRUE(m_presenter.readPresented(&shown)) << m_presenter.error();
        return shown;
    }

    bool present(const Buffer& b, platform::PresentRect rect)
    {
        return m_presenter.present(b.bytes.data(), b.width, b.height, b.pitch, b.bytesPerPixel, rect);
    }

    platform::Presenter m_presenter;
    std::vector<std::string> m_lines;
};

// The number of pixels in a rectangle of the screen that differ from what was expected there.
template <typename Expected>
int countWrong(const platform::PresentedPixels& shown, platform::PresentRect area, Expected expected)
{
    int wrong = 0;
    for (int y = area.top; y < area.bottom; ++y)
        for (int x = area.left; x < area.right; ++x)
            if (shown.at(x, y) != expected(x, y)) ++wrong;
    return wrong;
}

} // namespace

TEST_F(Presenter, LogsTheVideoDriverRendererAndDesktopAtCreation)
{
    EXPECT_TRUE(m_presenter.isSoftware());
    std::string all;
    for (const std::string& line : m_lines)
        all += line + "\n";
    EXPECT_NE(all.find("3 Video driver : dummy\n"), std::string::npos) << all;
    EXPECT_NE(all.find("3 Renderer : software, flags software"), std::string::npos) << all;
    EXPECT_NE(all.find("3 Renderer texture formats : "), std::string::npos) << all;
    EXPECT_NE(all.find("3 Desktop mode : "), std::string::npos) << all;
}

TEST_F(Presenter, ShowsTheBufferAndThenOnlyTheRectangleGiven)
{
    for (int bpp : {3, 4})
    {
        SCOPED_TRACE(bpp);
        Buffer b(kPictureWidth, kPictureHeight, bpp);
        b.fill(1);
        ASSERT_TRUE(present(b, {0, 0, kPictureWidth, kPictureHeight})) << m_presenter.error();
        platform::PresentedPixels shown = readBack();
        ASSERT_EQ(shown.width, kPictureWidth);
        ASSERT_EQ(shown.height, kPictureHeight);
        EXPECT_EQ(countWrong(shown, {0, 0, kPictureWidth, kPictureHeight},
                             [](int x, int y) { return Buffer::colourAt(x, y, 1); }),
                  0);

        // A new picture in the buffer, but only one rectangle (partly off the buffer) is uploaded.
        b.fill(2);
        const platform::PresentRect rect{150, 100, 170, 130};
        ASSERT_TRUE(present(b, rect));
        shown = readBack();
        EXPECT_EQ(countWrong(shown, {0, 0, kPictureWidth, kPictureHeight},
                             [&](int x, int y)
                             {
                                 bool inside = x >= rect.left && y >= rect.top;
                                 return Buffer::colourAt(x, y, inside ? 2 : 1);
                             }),
                  0);
    }
}

TEST_F(Presenter, ShowsABottomUpBufferTheRightWayUpAndCentred)
{
    for (int bpp : {3, 4})
    {
        SCOPED_TRACE(bpp);
        const int w = 100;
        const int h = 80;
        const int left = (kPictureWidth - w) / 2; // 30
        const int top = (kPictureHeight - h) / 2; // 20
        Buffer b(w, h, bpp);
        b.fill(3); // memory row r is picture row h - 1 - r
        ASSERT_TRUE(m_presenter.presentBottomUp(b.bytes.data(), w, h, b.pitch, bpp, {0, 0, w, h}));
        auto expected = [&](uint32_t seedOf(int pictureRow))
        {
            return [=](int x, int y) -> uint32_t
            {
                if (x < left || x >= left + w || y < top || y >= top + h) return 0; // black around
                return Buffer::colourAt(x - left, h - 1 - (y - top), seedOf(y - top));
            };
        };
        platform::PresentedPixels shown = readBack();
        EXPECT_EQ(countWrong(shown, {0, 0, kPictureWidth, kPictureHeight},
                             expected([](int) -> uint32_t { return 3; })),
                  0);

        // The top ten picture rows are the last ten rows in memory.
        b.fill(4);
        ASSERT_TRUE(m_presenter.presentBottomUp(b.bytes.data(), w, h, b.pitch, bpp, {0, 0, w, 10}));
        shown = readBack();
        EXPECT_EQ(countWrong(shown, {0, 0, kPictureWidth, kPictureHeight},
                             expected([](int row) -> uint32_t { return row < 10 ? 4 : 3; })),
                  0);
    }
}

// However the reset comes, the present after it shows the whole buffer though it names one pixel.
TEST_F(Presenter, AResetIsAnsweredWithAFullUpload)
{
    platform::EventPump pump;
    pump.attach(&m_presenter);
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    struct Case
    {
        const char* name;
        Uint32 sdlEvent; // 0: forced
    };
    const Case cases[] = {
        {"forced device reset", 0},
        {"render targets reset", SDL_RENDER_TARGETS_RESET},
        {"render device reset", SDL_RENDER_DEVICE_RESET},
    };
    uint32_t seed = 10;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Buffer b(kPictureWidth, kPictureHeight, 4);
        b.fill(seed);
        ASSERT_TRUE(present(b, {0, 0, kPictureWidth, kPictureHeight}));
        int resets = m_presenter.resetCount();
        if (c.sdlEvent == 0)
            m_presenter.forceDeviceReset();
        else
        {
            SDL_Event event{};
            event.type = c.sdlEvent;
            ASSERT_EQ(SDL_PushEvent(&event), 1);
            platform::InputEvent input;
            EXPECT_FALSE(pump.poll(&input)); // the frame never sees it
        }
        EXPECT_TRUE(m_presenter.isResetPending());
        b.fill(++seed);
        ASSERT_TRUE(present(b, {5, 5, 6, 6})) << m_presenter.error();
        EXPECT_FALSE(m_presenter.isResetPending());
        EXPECT_EQ(m_presenter.resetCount(), resets + 1);
        platform::PresentedPixels shown = readBack();
        EXPECT_EQ(countWrong(shown, {0, 0, kPictureWidth, kPictureHeight},
                             [&](int x, int y) { return Buffer::colourAt(x, y, seed); }),
                  0);
        ++seed;
    }
}

// The dummy driver is no display: with its window open a box still never waits for anybody.
TEST_F(Presenter, MessageBoxesStayHeadlessOnTheDummyDriver)
{
    static int s_logged = 0;
    s_logged = 0;
    platform::setMessageBoxLogHook([](const char*, const char*) { ++s_logged; });
    const platform::MessageBoxButton yesNo[] = {{platform::kMessageBoxYes, "Yes"},
                                                {platform::kMessageBoxNo, "No"}};
    platform::MessageBoxRequest request;
    request.title = "Quit";
    request.text = "Leave the game?";
    request.buttons = yesNo;
    request.buttonCount = 2;
    request.defaultButton = platform::kMessageBoxNo;
    EXPECT_EQ(platform::showMessageBox(request), platform::kMessageBoxNo);
    platform::setMessageBoxLogHook(nullptr);
    EXPECT_EQ(s_logged, 1);
}

// The system cursor is hidden only while the pointer is over the window and the scene draws its own.
TEST_F(Presenter, SystemCursorGivesWayToTheScenesCursorOverTheWindow)
{
    struct Case
    {
        bool pointerInWindow;
        bool sceneHasCursor;
        bool shown;
    };
    const Case cases[] = {{true, true, false},
                          {true, false, true},
                          {false, true, true},
                          {true, true, false},
                          {false, false, true}};
    for (const Case& c : cases)
    {
        platform::updateSystemCursor(c.pointerInWindow, c.sceneHasCursor);
        EXPECT_EQ(platform::isSystemCursorShown(), c.shown) << c.pointerInWindow << c.sceneHasCursor;
    }
}

TEST_F(Presenter, RefusesBuffersItCannotShow)
{
    Buffer b(kPictureWidth, kPictureHeight, 4);
    EXPECT_FALSE(
        m_presenter.present(b.bytes.data(), kPictureWidth, kPictureHeight, b.pitch, 2, {0, 0, 1, 1}));
    EXPECT_FALSE(m_presenter.present(nullptr, kPictureWidth, kPictureHeight, b.pitch, 4, {0, 0, 1, 1}));
    EXPECT_FALSE(m_presenter.present(b.bytes.data(), kPictureWidth, kPictureHeight, kPictureWidth * 4 - 1, 4,
                                     {0, 0, 1, 1}));
    m_presenter.destroy();
    EXPECT_FALSE(present(b, {0, 0, 1, 1}));
}

// Full screen keeps the user's mode and scales the 800 x 600 picture over the whole desktop.
class PresenterFullScreen : public DummyVideoTest
{
};

TEST_F(PresenterFullScreen, ScalesThePictureToTheDesktop)
{
    platform::Presenter presenter;
    platform::PresenterOptions options;
    options.accelerated = false;
    ASSERT_TRUE(presenter.create(options)) << presenter.error();
    // Four quarters of one colour each.
    const uint32_t quarters[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};
    Buffer b(800, 600, 4);
    for (int row = 0; row < 600; ++row)
        for (int x = 0; x < 800; ++x)
            b.set(x, row, quarters[(row >= 300) * 2 + (x >= 400)]);
    ASSERT_TRUE(presenter.present(b.bytes.data(), 800, 600, b.pitch, 4, {0, 0, 800, 600}));
    platform::PresentedPixels shown;
    ASSERT_TRUE(presenter.readPresented(&shown)) << presenter.error();
    SDL_DisplayMode desktop;
    ASSERT_EQ(SDL_GetDesktopDisplayMode(0, &desktop), 0);
    EXPECT_EQ(shown.width, desktop.w);
    EXPECT_EQ(shown.height, desktop.h);
    // The dummy desktop is 4:3 too, so the picture fills it.
    for (int q = 0; q < 4; ++q)
    {
        int x = shown.width / 4 + (q % 2) * shown.width / 2;
        int y = shown.height / 4 + (q / 2) * shown.height / 2;
        EXPECT_EQ(shown.at(x, y), quarters[q]) << q;
    }
    EXPECT_EQ(shown.at(0, 0), quarters[0]);
    EXPECT_EQ(shown.at(shown.width - 1, shown.height - 1), quarters[3]);
}
