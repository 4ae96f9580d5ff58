// The frame windows on SDL's dummy driver with data files that the data kit's writer made: the
// colour depth chosen from VideoDepth and the modes on offer, the dirty-rectangle walk (failed
// paints logged once while the clock stands, a registration during the walk, a nested walk, the
// drawing rate once the calendar second changes, a stopped toolkit) and the window drawing mode's
// centred area.
#include "tests/support/CaptureLogger.h"
#include "tests/support/HandClock.h"
#include "tests/support/TempDir.h"
#include "tools/datakit/WexWriter.h"

#include "Source/RunTime/runtime/MainFrameDX.h"
#include "Source/RunTime/runtime/Scene.h"
#include "Source/addraw/DDraw.h"
#include "Source/addraw/DisplaySwitches.h"
#include "Source/audio/JukeBox.h"
#include "engine/Game.h"
#include "engine/UserOptions.h"
#include "platform/Threads.h"

#include <SDL.h>
#include <SDL_mixer.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace
{

// Offers the listed depths and takes only those.
class ListedModes : public H_CDDrawModeSource
{
public:
    // The depths are offered in the order given here, and an empty list models a display without
    // modes.
    explicit ListedModes(std::vector<uint32_t> depths) : m_depths(std::move(depths)) {}
    // Stops as soon as the callback answers false, and answers DD_OK even then or when the list is
    // empty, so a caller learns that no mode exists only from never being called back.
    int32_t EnumModes(const std::function<bool(uint32_t bitCount)>& mode) override
    {
        for (uint32_t depth : m_depths)
            if (!mode(depth)) break;
        return DD_OK;
    }
    // Only the depth decides; the width and height are ignored, so a listed depth is accepted at
    // whatever size the frame asks for.
    int32_t SetMode(int32_t width, int32_t height, uint32_t bitCount) override
    {
        return std::find(m_depths.begin(), m_depths.end(), bitCount) != m_depths.end()
                   ? DD_OK
                   : DDERR_UNSUPPORTEDMODE;
    }

private:
    std::vector<uint32_t> m_depths;
};

// Keeps the drawing rates the frame reports, and the clicks that reach it.
class RecordingScene : public H_CRTScene
{
public:
    // Replaces the base method without calling it, so the rate goes nowhere but into the list, as
    // text that a test can compare whole.
    void SetFrameRate(uint32_t frames, uint32_t elapsed) override
    {
        reports.push_back(std::to_string(frames) + " frames, " + std::to_string(elapsed) + " ticks");
    }
    // The one mouse event that goes on to the base scene and returns its answer. It is kept twice:
    // the position alone in clicks, and the full note in input for the tests that follow the order
    // of events.
    int LButtonDown(uint32_t flags, int32_t x, int32_t y) override
    {
        clicks.push_back(std::to_string(x) + "," + std::to_string(y));
        Note("down", flags, x, y);
        return H_CRTScene::LButtonDown(flags, x, y);
    }
    int LButtonUp(uint32_t flags, int32_t x, int32_t y) override { return Note("up", flags, x, y); }
    int LButtonDblClk(uint32_t flags, int32_t x, int32_t y) override { return Note("double", flags, x, y); }
    int MouseMove(uint32_t flags, int32_t x, int32_t y) override { return Note("move", flags, x, y); }
    int MouseWheel(uint32_t flags, int16_t delta, int32_t x, int32_t y) override
    {
        return Note("wheel " + std::to_string(delta), flags, x, y);
    }
    // The key, its flags and the seventh field are written in hexadecimal and the rest in decimal,
    // so the letter A's key reads 41 in the expected strings.
    int Char(H_CKeyRecord k) override
    {
        char text[96];
        std::snprintf(text, sizeof text,
                      "key %X repeat %u flags %X ctrl %u alt %u shift %u seventh %X char %u", k.m_uKey,
                      k.m_uRepeat, k.m_uFlags, k.m_uCtrl, k.m_uAlt, k.m_uShift, k.m_uFlags40, k.m_uIsChar);
        input.push_back(text);
        return 1;
    }
    // Answers 1 whatever the event, which the handlers returning it pass on as their own answer
    // without calling the base scene.
    int Note(const std::string& what, uint32_t flags, int32_t x, int32_t y)
    {
        input.push_back(what + " " + std::to_string(flags) + " at " + std::to_string(x) + "," +
                        std::to_string(y));
        return 1;
    }
    std::vector<std::string> reports;
    std::vector<std::string> clicks;
    std::vector<std::string> input; // every event that reached the scene, in order
};

// A frame whose paints answer as the test says and may run an action inside the first paint.
class TestFrame : public H_CMainFrameDX
{
public:
    explicit TestFrame(H_CRTScene* scene) : m_pScene(scene) {}
    // Runs the real set-up and keeps its answer, because Create only tells success from failure
    // while the depth test must tell -1 from kDisplayNoMode.
    int InitDisplay() override
    {
        initResult = H_CMainFrameDX::InitDisplay();
        return initResult;
    }
    // With stubPaint set, nothing is drawn: the rectangle is recorded before the action runs, so
    // painted keeps the outer walk's order even if the action walks again. Otherwise the real
    // Paint answers and nothing is recorded.
    int Paint(H_CRect rect) override
    {
        if (!stubPaint) return H_CMainFrameDX::Paint(rect);
        painted.push_back(rect);
        if (action)
        {
            // The action is moved out and cleared before it runs, since it may call DrawWexel and
            // so come back here; a paint nested in it must not start it again. A moved-from
            // std::function has no specified content, hence the explicit null.
            std::function<void()> run = std::move(action);
            action = nullptr;
            run();
        }
        return paintAnswer;
    }
    using H_CMainFrame::OnTimer;

    // Stays 99 until InitDisplay has run, so a set-up that was never reached cannot pass for one
    // that answered 0 or -1.
    int initResult = 99;
    bool stubPaint = true;
    int paintAnswer = 1;
    std::function<void()> action;
    std::vector<H_CRect> painted;

protected:
    // The frame is handed a scene that the test owns: a fixture member, or a local declared before
    // the frame and so destroyed after it.
    H_CRTScene* GetSceneToLoad() override { return m_pScene; }

private:
    H_CRTScene* m_pScene;
};

// Gives each test a fresh writer, scene and log, and puts the process-wide settings it changes
// into a known state. A test adjusts m_writer first, then creates a frame from WriteFile(), then
// usually clears the dirty list before registering its own rectangles.
class MainFrameTest : public testing::Test
{
protected:
    void SetUp() override
    {
        ::setenv("SDL_VIDEODRIVER", "dummy", 1);
        // Binds slot 0 to the thread running the test; TearDown releases it, so the next test can
        // bind it again.
        platform::setThreadSlotToCurrent(0);
        m_savedDepth = GetGame().m_iVideoDepth;
        m_savedAcceleration = UseHardwareAcceleration;
        UseHardwareAcceleration = 0;
        // Rectangles that do not touch stay apart, so that a registration changes the count.
        m_savedMerge = g_fDirtyRectMergeFactor;
        g_fDirtyRectMergeFactor = 1.0f;
        // The starting point for the tick arithmetic in the tests: 525 is 25 ticks on, and 512 is
        // 12.
        GetGame().m_iGameTime = 500;
        // The smallest file the tests need: one 800 by 600 group with no children. It is only
        // written out by WriteFile(), so a test can still change the writer's other fields.
        WexHeaderFields screen;
        screen.type = 106;
        screen.resId = 1000;
        screen.width = 800;
        screen.height = 600;
        m_writer.writeBlocks = false;
        m_writer.beginGroup(screen);
        m_writer.endGroup();
    }
    void TearDown() override
    {
        // A mode source lives on a test's stack, so the pointer to it must not stay behind for the
        // next test's frame.
        H_CDDraw::SetSourcesForNewWrappers(nullptr, nullptr);
        GetGame().m_iVideoDepth = m_savedDepth;
        // Unlike the other settings, the game time is not saved; it goes back to 0 whatever it was
        // before.
        GetGame().m_iGameTime = 0;
        UseHardwareAcceleration = m_savedAcceleration;
        g_fDirtyRectMergeFactor = m_savedMerge;
        platform::clearThreadSlot(0);
    }

    // Writes the file with the writer's settings of the moment, under the same name each time, so
    // a later call replaces the earlier file. A failed write is recorded as a test failure, but
    // the path is still returned and the test goes on.
    std::string WriteFile()
    {
        std::string path = m_dir.file("frame.WEX");
        std::string error;
        EXPECT_TRUE(m_writer.write(path, &error)) << error;
        return path;
    }

    // Rectangles far apart, registered with the current scene.
    void Register(int count)
    {
        // Each square is 50 wide and starts 200 after the last: (10,10)-(60,60), then
        // (210,10)-(260,60), leaving a gap of 150. The count starts over on each call, so a second
        // call before a walk would register the same places again.
        for (int i = 0; i < count; ++i)
            m_scene.RegisterDirtyRect(H_CRect{10 + 200 * i, 10, 60 + 200 * i, 60}, "test", 0);
    }

    // Declared first, so it is built before the other members and destroyed after them.
    ScopedCaptureLogger m_log;
    // Stands at second 1000 until a test sets it, so the drawing rate is not reported by chance
    // when a test happens to cross a real second.
    HandClock m_clock{1000};
    TempDir m_dir;
    WexWriter m_writer;
    RecordingScene m_scene;
    int32_t m_savedDepth = 24;
    uint8_t m_savedAcceleration = 1;
    float m_savedMerge = 0.0f;
};

TEST_F(MainFrameTest, VideoDepthTakesTheOtherDepthWhenDeniedAndRefusesBelowEight)
{
    struct Case
    {
        int32_t videoDepth;
        std::vector<uint32_t> modes;
        int result;
        int32_t depth; // in force after a successful set-up
    };
    // A depth on offer is kept, and a missing one is swapped for the other: 32 with only 24 on
    // offer ends at 24, and 24 with only 32 ends at 32. A VideoDepth of 4 gives -1 although the
    // list offers both 4 and 24, so the refusal does not come from the modes. In both failing
    // cases the depth stays 0.
    const Case cases[] = {
        {24, {24, 32}, 0, 24}, {32, {24, 32}, 0, 32}, {32, {24}, 0, 24},
        {24, {32}, 0, 32},     {4, {4, 24}, -1, 0},   {24, {}, kDisplayNoMode, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE("VideoDepth " + std::to_string(c.videoDepth) + " with " +
                     std::to_string(c.modes.size()) + " modes");
        ListedModes modes(c.modes);
        // Set before the frame is constructed, because the sources apply to wrappers made from
        // then on.
        H_CDDraw::SetSourcesForNewWrappers(&modes, nullptr);
        GetGame().m_iVideoDepth = c.videoDepth;
        {
            // The inner block ends the frame and its scene before the source is withdrawn and
            // modes goes out of scope. The frame is declared second, so it goes first.
            RecordingScene scene;
            TestFrame frame(&scene);
            // Success answers 0 here, so creation succeeds exactly when the set-up did.
            EXPECT_EQ(frame.Create(WriteFile(), "depth", 1), c.result == 0 ? 1 : 0);
            EXPECT_EQ(frame.initResult, c.result);
            EXPECT_EQ(frame.GetDisplayDepth(), c.depth);
            EXPECT_EQ(frame.UsesDirectDraw(), 1);
        }
        H_CDDraw::SetSourcesForNewWrappers(nullptr, nullptr);
    }
}

TEST_F(MainFrameTest, FailingPaintsAreLoggedOnceWhileTheClockStands)
{
    TestFrame frame(&m_scene);
    ASSERT_EQ(frame.Create(WriteFile(), "paints", 1), 1);
    // Set only after Create, so that the failing answer applies to the walks below and not to the
    // set-up.
    frame.paintAnswer = 0;
    const char* line = "H_CMainFrameDX::DrawWexel got error from Paint drawing rect";

    // Drops whatever creating the frame registered, so that only the test's own rectangles are
    // walked and counted.
    m_scene.GetDirtyRectList()->clear();
    Register(1);
    EXPECT_EQ(frame.DrawWexel(), 0);
    // The square was registered from (10,10) but is painted and logged from (9,9): its left and
    // top edges have moved out by one, while the right and bottom stay at 60.
    EXPECT_TRUE(m_log->contains("H_CMainFrameDX::DrawWexel got error from Paint drawing rect (9,9),(60,60)"));
    Register(3);
    // A failing paint turns the answer to 0 but does not end the walk: one rectangle from the
    // first walk and three from this one make the four painted, and the list is emptied all the
    // same.
    EXPECT_EQ(frame.DrawWexel(), 0);
    EXPECT_EQ(frame.painted.size(), 4u);
    EXPECT_TRUE(m_scene.GetDirtyRectList()->empty());
    GetGame().m_iGameTime = 525; // 25 ticks on: not yet
    Register(2);
    frame.DrawWexel();
    // Six paints have failed over three walks, yet there is one line: the first was logged at 500,
    // and 525 is still within its 25 ticks.
    EXPECT_EQ(m_log->count(line), 1);

    // 26 ticks after the logged failure, the first moment at which another line is let through.
    GetGame().m_iGameTime = 526;
    Register(1);
    frame.DrawWexel();
    EXPECT_EQ(m_log->count(line), 2);
}

TEST_F(MainFrameTest, RegistrationDuringTheWalkIsLoggedAndTheListStillEmptied)
{
    TestFrame frame(&m_scene);
    ASSERT_EQ(frame.Create(WriteFile(), "walk", 1), 1);
    m_scene.GetDirtyRectList()->clear();
    Register(1);
    // Runs inside the paint of the first rectangle, while the walk is under way. The late
    // rectangle is far from the registered one, so it stays a separate entry and the walk has to
    // pick it up, which makes two paints.
    frame.action = [&] { m_scene.RegisterDirtyRect(H_CRect{500, 400, 550, 450}, "late", 0); };
    EXPECT_EQ(frame.DrawWexel(), 1);
    EXPECT_EQ(m_log->count("Dirty rect list modified during H_CMainFrameDX::DrawWexel!!!"), 1);
    EXPECT_EQ(frame.painted.size(), 2u);
    EXPECT_TRUE(m_scene.GetDirtyRectList()->empty());

    // An unchanged list says nothing.
    Register(2);
    // The action was used up by the first walk, so nothing registers during this one. The log
    // keeps its lines between walks, so the count staying at 1 means that no new line was added.
    frame.DrawWexel();
    EXPECT_EQ(m_log->count("Dirty rect list modified"), 1);
}

TEST_F(MainFrameTest, NestedWalkAnswersZeroAtOnce)
{
    TestFrame frame(&m_scene);
    ASSERT_EQ(frame.Create(WriteFile(), "nested", 1), 1);
    m_scene.GetDirtyRectList()->clear();
    Register(1);
    // Starts at -1 so that the 0 checked below can only come from the nested call.
    int nested = -1;
    frame.action = [&]
    {
        // Registered before the nested call, so that the call has something it could paint; the
        // outer walk still answers 1 afterwards.
        m_scene.RegisterDirtyRect(H_CRect{500, 400, 550, 450}, "nested", 0);
        nested = frame.DrawWexel();
    };
    EXPECT_EQ(frame.DrawWexel(), 1);
    EXPECT_EQ(nested, 0);
    EXPECT_EQ(m_log->count("Recursed into H_CMainFrameDX::DrawWexel"), 1);
    // The nested call painted nothing: the outer walk painted both.
    EXPECT_EQ(frame.painted.size(), 2u);
}

TEST_F(MainFrameTest, DrawingRateIsReportedWhenTheCalendarSecondChanges)
{
    TestFrame frame(&m_scene);
    ASSERT_EQ(frame.Create(WriteFile(), "rate", 1), 1);
    // Three walks within second 1000 only add to the count; there is no report until a walk sees
    // the second change.
    for (int i = 0; i < 3; ++i)
        frame.DrawWexel();
    EXPECT_TRUE(m_scene.reports.empty());

    // The walk that notices the change is included in its own report: three earlier walks and this
    // one make 4 frames, over 512 - 500 = 12 ticks. Count and start then begin afresh, so the next
    // report has one walk in second 1001 and one in 1002, 2 frames over 530 - 512 = 18 ticks.
    m_clock.seconds = 1001;
    GetGame().m_iGameTime = 512;
    frame.DrawWexel();
    frame.DrawWexel();
    m_clock.seconds = 1002;
    GetGame().m_iGameTime = 530;
    frame.DrawWexel();
    EXPECT_EQ(m_scene.reports, (std::vector<std::string>{"4 frames, 12 ticks", "2 frames, 18 ticks"}));
}

TEST_F(MainFrameTest, StoppedToolkitPaintsNothingAndItsTimerClosesTheWindow)
{
    TestFrame frame(&m_scene);
    ASSERT_EQ(frame.Create(WriteFile(), "stop", 1), 1);
    m_scene.GetDirtyRectList()->clear();
    Register(1);
    H_CRTWexel::StopWexel();
    EXPECT_EQ(frame.IsRunning(), 0);
    // Answers 0 as for a failing paint, but here the walk never starts, so the registered
    // rectangle is still in the list afterwards.
    EXPECT_EQ(frame.DrawWexel(), 0);
    EXPECT_TRUE(frame.painted.empty());
    EXPECT_EQ(m_scene.GetDirtyRectList()->size(), 1u);

    // A timer with another id does nothing even though the toolkit has stopped; only the frame's
    // own timer closes the window.
    frame.OnTimer(kFrameTimerId + 1);
    EXPECT_FALSE(frame.IsWindowDestroyed());
    frame.OnTimer(kFrameTimerId);
    EXPECT_TRUE(frame.IsWindowDestroyed());
}

TEST_F(MainFrameTest, WindowDrawingModeCentresTheAreaAndInputLeavesItsOffset)
{
    // These fields go into the file, so they must be set before WriteFile() is called.
    m_writer.directDrawFlag = 0;
    m_writer.debugRect = {0, 0, 640, 480};
    m_writer.windowWidth = 800;
    m_writer.windowHeight = 600;
    TestFrame frame(&m_scene);
    // The real Paint is wanted here, as its answers for an empty and a full rectangle are checked
    // below.
    frame.stubPaint = false;
    ASSERT_EQ(frame.Create(WriteFile(), "gdi", 1), 1);
    EXPECT_EQ(frame.initResult, 0);
    EXPECT_EQ(frame.UsesDirectDraw(), 0);
    // Half of what the window leaves over on each axis: (800 - 640) / 2 = 80 and (600 - 480) / 2 =
    // 60.
    EXPECT_EQ(frame.GetAreaOffset().x, 80);
    EXPECT_EQ(frame.GetAreaOffset().y, 60);
    EXPECT_TRUE(frame.GetDisplay().IsGdiMode());
    // An empty rectangle paints nothing; a real one paints.
    EXPECT_EQ(frame.Paint(H_CRect{5, 5, 5, 9}), 0);
    EXPECT_EQ(frame.Paint(H_CRect{0, 0, 640, 480}), 1);

    platform::InputEvent click;
    click.kind = platform::InputKind::ButtonDown;
    click.button = platform::MouseButton::Left;
    click.x = 100;
    click.y = 100;
    click.mouseFlags = platform::kMouseLeft;
    // Dispatch hands the click to the toolkit, and the pulse delivers it to the scene. The area's
    // offset is taken off on the way: 100 - 80 = 20 and 100 - 60 = 40.
    frame.Dispatch(click);
    frame.GetWexel().Pulse(true);
    EXPECT_EQ(m_scene.clicks, (std::vector<std::string>{"20,40"}));
}

// Events pushed into SDL's queue as the window would get them, pumped and dispatched by the frame,
// and delivered by the toolkit's pulse: what the scene receives, event by event.
TEST_F(MainFrameTest, PushedEventsReachTheSceneAsTheToolkitsInput)
{
    TestFrame frame(&m_scene);
    ASSERT_EQ(frame.Create(WriteFile(), "input", 1), 1);
    const uint32_t window = frame.GetWindow().windowId();
    auto mouseButton = [&](uint32_t type, uint8_t button, uint8_t clicks, int x, int y)
    {
        SDL_Event e{};
        e.type = type;
        e.button.windowID = window;
        e.button.button = button;
        // The state has to agree with the type, as in the events SDL makes itself.
        e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
        e.button.clicks = clicks;
        e.button.x = x;
        e.button.y = y;
        return e;
    };
    auto motion = [&](int x, int y)
    {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.windowID = window;
        e.motion.x = x;
        e.motion.y = y;
        return e;
    };
    auto wheel = [&](int steps)
    {
        SDL_Event e{};
        e.type = SDL_MOUSEWHEEL;
        e.wheel.windowID = window;
        e.wheel.y = steps;
        // With the normal direction, a positive step means away from the user; SDL's flipped
        // direction would reverse the sign.
        e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
        // SDL puts the pointer's position in the event.
        e.wheel.mouseX = 30;
        e.wheel.mouseY = 40;
        return e;
    };
    // Makes key presses only. The modifiers travel in the event itself, so no separate press of
    // Shift, Ctrl or Alt is needed.
    auto key = [&](SDL_Keycode sym, SDL_Scancode code, uint16_t mod, bool repeat)
    {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.windowID = window;
        e.key.state = SDL_PRESSED;
        e.key.repeat = repeat ? 1 : 0;
        e.key.keysym.sym = sym;
        e.key.keysym.scancode = code;
        e.key.keysym.mod = mod;
        return e;
    };
    auto focus = [&](uint8_t what)
    {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = window;
        e.window.event = what;
        return e;
    };
    struct Case
    {
        const char* what;
        SDL_Event event;
        std::vector<std::string> received;
    };
    // The cases share one frame and run in order, so each press is followed by its release. One
    // wheel step arrives as 120. The repeating letter differs from its first press only by 4000 in
    // the flags, and its repeat count stays 1. Home, Delete and Left share a 100 in the flags and
    // a seventh field of 40, which the letter and F2 lack.
    const Case cases[] = {
        {"the pointer moves", motion(30, 40), {"move 0 at 30,40"}},
        {"the left button goes down",
         mouseButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 1, 30, 40),
         {"down 1 at 30,40"}},
        {"and up", mouseButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 1, 30, 40), {"up 0 at 30,40"}},
        {"a second click is a double click",
         mouseButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_LEFT, 2, 30, 40),
         {"double 1 at 30,40"}},
        {"its release", mouseButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_LEFT, 2, 30, 40), {"up 0 at 30,40"}},
        {"the right button is not the toolkit's",
         mouseButton(SDL_MOUSEBUTTONDOWN, SDL_BUTTON_RIGHT, 1, 30, 40),
         {}},
        {"the right button's release", mouseButton(SDL_MOUSEBUTTONUP, SDL_BUTTON_RIGHT, 1, 30, 40), {}},
        {"the wheel towards the screen", wheel(1), {"wheel 120 0 at 30,40"}},
        {"and back", wheel(-1), {"wheel -120 0 at 30,40"}},
        {"a letter",
         key(SDLK_a, SDL_SCANCODE_A, KMOD_NONE, false),
         {"key 41 repeat 1 flags 1E ctrl 0 alt 0 shift 0 seventh 0 char 0"}},
        {"the letter repeating",
         key(SDLK_a, SDL_SCANCODE_A, KMOD_NONE, true),
         {"key 41 repeat 1 flags 401E ctrl 0 alt 0 shift 0 seventh 0 char 0"}},
        {"Home",
         key(SDLK_HOME, SDL_SCANCODE_HOME, KMOD_NONE, false),
         {"key 24 repeat 1 flags 147 ctrl 0 alt 0 shift 0 seventh 40 char 0"}},
        {"Delete with Shift",
         key(SDLK_DELETE, SDL_SCANCODE_DELETE, KMOD_LSHIFT, false),
         {"key 2E repeat 1 flags 153 ctrl 0 alt 0 shift 1 seventh 40 char 0"}},
        {"Left with Ctrl",
         key(SDLK_LEFT, SDL_SCANCODE_LEFT, KMOD_LCTRL, false),
         {"key 25 repeat 1 flags 14B ctrl 1 alt 0 shift 0 seventh 40 char 0"}},
        {"F2 with Alt",
         key(SDLK_F2, SDL_SCANCODE_F2, KMOD_LALT, false),
         {"key 71 repeat 1 flags 203C ctrl 0 alt 1 shift 0 seventh 0 char 0"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        m_scene.input.clear();
        // SDL_PushEvent takes a pointer to a non-const event, and the cases are const, so a copy
        // is pushed.
        SDL_Event event = c.event;
        ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError();
        platform::InputEvent input;
        // Polls until the queue is dry. Timer events are taken off but not dispatched, so that the
        // frame's own timer cannot act between the pushed event and the pulse below.
        while (frame.GetEventPump().poll(&input))
            if (input.kind != platform::InputKind::Timer) frame.Dispatch(input);
        frame.GetWexel().Pulse(true);
        // The pointer's latest position reaches the scene on every pulse; it is checked once.
        std::vector<std::string> received = m_scene.input;
        // c refers into the array itself, so its address equals cases only for the first entry,
        // the pointer's move. For the others, each note starting with "move" is dropped before
        // comparing.
        if (&c != cases)
            received.erase(std::remove_if(received.begin(), received.end(),
                                          [](const std::string& s) { return s.rfind("move", 0) == 0; }),
                           received.end());
        EXPECT_EQ(received, c.received);
    }

    // Focus lost and gained: the scene redraws everything when the frame is active again.
    SDL_Event lost = focus(SDL_WINDOWEVENT_FOCUS_LOST), gained = focus(SDL_WINDOWEVENT_FOCUS_GAINED);
    // Cleared first, so that a value other than 0 at the end must come from the focus events.
    m_scene.SetRedrawAll(0);
    for (SDL_Event* e : {&lost, &gained})
    {
        ASSERT_EQ(SDL_PushEvent(e), 1);
        platform::InputEvent input;
        while (frame.GetEventPump().poll(&input))
            if (input.kind != platform::InputKind::Timer) frame.Dispatch(input);
    }
    EXPECT_NE(m_scene.GetRedrawAll(), 0u);
}

// The frame gives the scene its sound manager, silences the sound while the program is inactive and
// brings it back when it is active again, unless the user muted all sound.
TEST_F(MainFrameTest, InactiveSilencesTheSoundAndActiveBringsItBackUnlessMuted)
{
    ::setenv("SDL_AUDIODRIVER", "dummy", 1);
    TestFrame frame(&m_scene);
    // Called directly and before Create, so that the sound manager and its driver can be checked
    // on their own; without a driver the volumes below would prove nothing.
    EXPECT_EQ(frame.InitSound(&m_scene), 1);
    ASSERT_NE(m_scene.GetSoundManager(), nullptr);
    ASSERT_TRUE(m_scene.GetSoundManager()->GetMiles()->HasDriver());
    ASSERT_EQ(frame.Create(WriteFile(), "sound", 1), 1);
    // A failed ASSERT in here leaves only the lambda, not the test, so the user's mute option is
    // still put back at the end.
    auto focus = [&](uint8_t what)
    {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.windowID = frame.GetWindow().windowId();
        e.window.event = what;
        ASSERT_EQ(SDL_PushEvent(&e), 1);
        platform::InputEvent input;
        while (frame.GetEventPump().poll(&input))
            if (input.kind != platform::InputKind::Timer) frame.Dispatch(input);
    };
    const uint8_t savedMute = GetUserOptions().m_bMuteSound;
    // The rows build on each other: each focus event meets the state that the row before left. The
    // last shows that gaining the focus does not raise the volume from 0 while the user has muted
    // the sound.
    const struct
    {
        const char* what;
        uint8_t mute;
        uint8_t event;
        int master; // the mixer's 0 to 128
    } cases[] = {
        {"inactive", 0, SDL_WINDOWEVENT_FOCUS_LOST, 0},
        {"active again", 0, SDL_WINDOWEVENT_FOCUS_GAINED, platform::toMixerVolume(100)},
        {"inactive while muted", 1, SDL_WINDOWEVENT_FOCUS_LOST, 0},
        {"active while muted", 1, SDL_WINDOWEVENT_FOCUS_GAINED, 0},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Set before the focus event, because the option has to be in force when the frame reacts
        // to it.
        GetUserOptions().m_bMuteSound = c.mute;
        focus(c.event);
        // An argument of -1 asks SDL_mixer for the master volume without changing it.
        EXPECT_EQ(Mix_MasterVolume(-1), c.master);
    }
    GetUserOptions().m_bMuteSound = savedMute;
}

} // namespace
