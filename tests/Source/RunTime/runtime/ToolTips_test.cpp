// The tool-tip manager in a data-kit scene loaded from the data kit's writer, over a font whose
// glyphs are all 4 pixels wide, with a cursor of 16 x 20 pixels, the millisecond count turned by
// hand and Alt held through SDL's keyboard state. Covered: the delay and the hint, disabled
// buttons, the owners' tips, Alt at once and Alt swapping the texts, the placement at the edges,
// the wrap, the margins, what hides a tip, the duration, the busy state, objects that go off or
// away, the hot-key names, the records (short, or a list box's) and the ini's settings.
#include "Source/RunTime/runtime/ToolTips.h"

#include "Source/RunTime/runtime/Button.h"
#include "Source/RunTime/runtime/Group.h"
#include "Source/RunTime/runtime/ListBox.h"
#include "Source/RunTime/runtime/Scene.h"
#include "Source/RunTime/runtime/TextOut.h"
#include "app/shell/VaspApp.h"
#include "platform/EventPump.h"
#include "platform/File.h"
#include "tests/Source/RunTime/runtime/FrameTestScene.h"
#include "tests/support/HandClock.h"
#include "tools/datakit/WexWriter.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

namespace
{

// Lines start 12 pixels apart but the last takes just its glyph height, so n lines are (n - 1) *
// 12 + 10 pixels tall.
constexpr int32_t kGlyph = 4, kGlyphHeight = 10, kLineSpacing = 12;
constexpr int kGlyphs = 214;
// These go into the file as the text record's position in its group, and the manager takes its
// padding from there.
constexpr int32_t kPadX = 4, kPadY = 3;
constexpr int32_t kCursorWidth = 16, kCursorHeight = 20;

constexpr int16_t kScreen = 400;
constexpr int16_t kSave = 401;        // "Save the game", Shift+F5, at (100, 100)
constexpr int16_t kLoad = 402;        // "Load a game", the character l, at (200, 100)
constexpr int16_t kPanel = 403;       // a container with the tip "Panel tip" at (300, 100)
constexpr int16_t kPanelButton = 404; // no tip of its own, inside the panel
constexpr int16_t kWordy = 405;       // a word of 78 letters, at (100, 200)
constexpr int16_t kBuild = 406;       // "Build" with an Alt text, at (200, 200)
constexpr int16_t kLow = 407;         // as kSave, at (100, 500) to (160, 600)
constexpr int16_t kRight = 408;       // as kSave, at (660, 100) to (800, 120)
constexpr int16_t kCorner = 409;      // as kSave, at (660, 500) to (800, 600)
constexpr int16_t kEverything = 410;  // "Everything", Ctrl+Alt+Shift+S, at (300, 200)

// At 4 pixels a letter the word is 312 pixels wide, more than the default wrap width of 200, and
// it has no space to break at.
const std::string kLongWord = "abcdefghijklmnopqrstuvwxyz"
                              "ABCDEFGHIJKLMNOPQRSTUVWXYZ"
                              "abcdefghijklmnopqrstuvwxyz";
const std::string kSaveTip = "Save the game\nPress Shift-F5 to activate.";
// Two lines, the longer 27 characters: 108 + 8 wide, 12 + 10 + 6 tall.
constexpr int32_t kSaveTipWidth = 27 * kGlyph + 2 * kPadX;
constexpr int32_t kSaveTipHeight = kLineSpacing + kGlyphHeight + 2 * kPadY;

H_CKeyRecord KeyDown(uint32_t key)
{
    H_CKeyRecord record;
    record.m_uKey = key;
    record.m_uRepeat = 1;
    return record;
}

// Fixture for the timed tests. SetUp prepares the clock, directory and font; a test then writes
// its ini if it needs one and calls LoadScene, which fills m_screen and m_tips. After that MoveAt
// and PulseAt drive the scene, and tips appear or time out on pulses, not by themselves.
class ToolTipsTest : public FrameSceneTest
{
protected:
    // SDL's modifier state and the application directory belong to the process, so a value left by
    // another test would leak in. The directory points at the test's own folder, which makes the
    // main ini path resolve to GameData/zelto.ini there; with no such file the defaults hold.
    void SetUp() override
    {
        FrameSceneTest::SetUp();
        m_clock.ms = 0;
        SDL_SetModState(KMOD_NONE);
        m_savedAppDirectory = GetApp().GetAppDirectory();
        std::filesystem::create_directories(m_dir.file("GameData"));
        GetApp().SetAppDirectory(m_dir.path());
        // The font goes in first because the tip's text record needs its index.
        m_font = AddFont();
    }
    void TearDown() override
    {
        SDL_SetModState(KMOD_NONE);
        GetApp().SetAppDirectory(m_savedAppDirectory);
        FrameSceneTest::TearDown();
    }

    // Adds a font whose image is one strip of 214 glyphs, 856 x 10 pixels, and returns the index
    // that text records refer to. The equal widths let the tests work out a text's size by
    // counting characters.
    int16_t AddFont()
    {
        WexFontFields font;
        font.name = "tips";
        font.glyphHeight = kGlyphHeight;
        font.lineSpacing = kLineSpacing;
        font.widths.assign(kGlyphs, kGlyph);
        std::string error;
        font.imageIndex =
            m_writer.addImage(WexImage::blank("tips.bmp", kGlyphs * kGlyph, kGlyphHeight, 24), &error);
        EXPECT_GE(font.imageIndex, 0) << error;
        WexHeaderFields fields;
        fields.type = kFontWexID;
        fields.resId = 900;
        return m_writer.addFont(fields, font);
    }

    // The manager's record: a background and the text at the padding.
    void AddToolTips(uint32_t type = kWexDefaultRecordType)
    {
        WexHeaderFields tips;
        tips.resId = kToolTipsResID;
        tips.depth = 50;
        tips.label = "tips";
        // Both kinds of container are closed by the same endGroup call, so the children are
        // written alike for either type.
        if (type == kWexListBoxRecordType)
            m_writer.beginListBox(tips);
        else
            m_writer.beginGroup(tips);
        // The 10 x 10 size is just a start: the manager fits the background to the text, as in 116
        // x 28 for kSaveTip.
        m_writer.addFrame(FrameHeader(kBackgroundResID, 0, 0, 10, 10), WexFrameFields());
        WexHeaderFields text = FrameHeader(kToolTipTextResID, kPadX, kPadY);
        text.type = kWexTextRecordType;
        text.fontIndex = m_font;
        m_writer.addText(text, WexTextFields());
        m_writer.endGroup();
    }

    // Adds a push button to the container now open in the writer. The position is relative to that
    // container: kPanelButton at (0, 0) in the panel at (300, 100) is hit by a pointer at (305,
    // 105).
    void AddButton(int16_t resId, int32_t x, int32_t y, int32_t width, int32_t height, const std::string& tip,
                   const std::string& altTip = "", std::vector<WexHotKey> keys = {})
    {
        WexHeaderFields fields = FrameHeader(resId, x, y, width, height);
        fields.type = kWexDefaultRecordType;
        fields.toolTip = tip;
        fields.altToolTip = altTip;
        WexPushButtonFields push;
        push.hotKeys = std::move(keys);
        m_writer.addPushButton(fields, WexFrameFields(), WexButtonFields(), push);
    }

    // F1 is key code 112, so adding 4 gives 116, which GetHotKeyName turns into F5. The character
    // flag is left unset, since the code stands for a key and not a letter.
    static WexHotKey ShiftF5()
    {
        WexHotKey key;
        key.key = platform::kVkF1 + 4;
        key.shift = 1;
        return key;
    }

    // The cursor, the manager and one screen of buttons, loaded; the screen on and owning its
    // children, the scene no longer busy.
    void LoadScene(uint32_t tipsType = kWexDefaultRecordType)
    {
        // The cursor's height matters to the placement: a tip's top lies 20 pixels under the
        // pointer when there is room, so a pointer at y 105 gives 125.
        WexFrameRecord image;
        image.header = FrameHeader(kWexCursorImageResId, 0, 0, kCursorWidth, kCursorHeight);
        WexHeaderFields cursor;
        cursor.depth = 100;
        m_writer.addCursor(cursor, image);
        // The manager's record stands before the screen, so a wrong length read for it would upset
        // the loading of the buttons behind it.
        AddToolTips(tipsType);
        WexHeaderFields screen = FrameHeader(kScreen, 0, 0, 800, 600);
        screen.type = kWexDefaultRecordType;
        m_writer.beginGroup(screen);
        AddButton(kSave, 100, 100, 60, 20, "Save the game", "", {ShiftF5()});
        WexHotKey l;
        l.key = 'l';
        l.isChar = 1;
        AddButton(kLoad, 200, 100, 60, 20, "Load a game", "", {l});
        WexHeaderFields panel = FrameHeader(kPanel, 300, 100, 100, 50);
        panel.type = kWexDefaultRecordType;
        panel.toolTip = "Panel tip";
        m_writer.beginGroup(panel);
        // The empty tip makes the manager look to the owner, the panel around this button.
        AddButton(kPanelButton, 0, 0, 30, 20, "");
        m_writer.endGroup();
        AddButton(kWordy, 100, 200, 60, 20, kLongWord);
        AddButton(kBuild, 200, 200, 60, 20, "Build", "Builds a station.");
        AddButton(kLow, 100, 500, 60, 100, "Save the game", "", {ShiftF5()});
        AddButton(kRight, 660, 100, 140, 20, "Save the game", "", {ShiftF5()});
        AddButton(kCorner, 660, 500, 140, 100, "Save the game", "", {ShiftF5()});
        WexHotKey all;
        // With the three modifiers set the hint must list them in a fixed order,
        // Control-Shift-Alt, whatever the order of assignment here.
        all.key = 'S';
        all.ctrl = all.alt = all.shift = 1;
        AddButton(kEverything, 300, 200, 60, 20, "Everything", "", {all});
        m_writer.endGroup();
        Load(m_writer);
        m_screen = dynamic_cast<H_CRTGroup*>(m_scene->GetScreenList().FindChild(kScreen));
        ASSERT_NE(m_screen, nullptr);
        m_screen->SetOwner(nullptr);
        m_screen->TurnOn();
        m_tips = m_scene->GetToolTips();
        ASSERT_NE(m_tips, nullptr);
        ASSERT_NE(m_tips->GetText(), nullptr);
        // The manager is off after loading and takes up its work at HandsOn, so this check has to
        // come before that call.
        EXPECT_EQ(m_tips->GetState(), kToolTipOff);
        m_scene->HandsOn();
    }

    // Finds a button among the screen's children and, failing that, among the panel's. The result
    // is null if the id is absent or the object is not a T, so callers that use it at once rely on
    // LoadScene having run.
    template <class T = H_CRunTimeWexel> T* Child(int16_t resId)
    {
        H_CRunTimeWexel* found = m_screen->GetChildren().FindChild(resId);
        if (!found)
            if (auto* panel = dynamic_cast<H_CRTGroup*>(m_screen->GetChildren().FindChild(kPanel)))
                found = panel->GetChildren().FindChild(resId);
        return dynamic_cast<T*>(found);
    }

    // The pointer moves to the point at the time given.
    void MoveAt(uint32_t ms, int32_t x, int32_t y)
    {
        // The clock is set before the event because the manager stamps the start of a wait with
        // the time at which the event reaches it.
        m_clock.ms = ms;
        m_scene->MouseMove(0, x, y);
    }
    // The scene pulses at the time given.
    void PulseAt(uint32_t ms)
    {
        m_clock.ms = ms;
        m_scene->Pulse();
    }
    // This is the manager's on flag, tested apart from GetState because a hidden tip can go with
    // two states, waiting or off.
    bool Shown() const { return m_tips->m_bOn != 0; }
    std::string TipText() const { return m_tips->GetText()->GetText(); }

    HandClock m_clock{0};
    WexWriter m_writer;
    std::string m_savedAppDirectory;
    int16_t m_font = 0;
    // Both pointers are borrowed from the loaded scene and stay null until LoadScene has run.
    H_CRTGroup* m_screen = nullptr;
    H_CRTToolTips* m_tips = nullptr;
};

TEST_F(ToolTipsTest, ShowsTheTipAndTheHotKeyAfterTheDelayBelowTheCursor)
{
    LoadScene();
    MoveAt(0, 110, 105);
    EXPECT_EQ(m_tips->GetCurrentObject(), Child(kSave));
    // The delay of 1000 ms must be exceeded: a wait begun at 0 is still running at 1000 and over
    // at 1001.
    PulseAt(1000);
    EXPECT_FALSE(Shown());
    EXPECT_EQ(m_tips->GetState(), kToolTipWaiting);
    PulseAt(1001);
    ASSERT_TRUE(Shown());
    EXPECT_EQ(m_tips->GetState(), kToolTipShowing);
    EXPECT_EQ(TipText(), kSaveTip);
    // The background is the text and the padding on each side; the text sits at the padding.
    const H_CRect tip = RectAtSize(110, 105 + kCursorHeight, kSaveTipWidth, kSaveTipHeight);
    // The tip starts at (110, 125) and measures 116 x 28. The manager and its background must
    // agree on this rectangle, since one is what the scene sees and the other is what is drawn.
    EXPECT_EQ(RectText(m_tips->GetRect()), RectText(tip));
    ASSERT_NE(m_tips->m_pBackground, nullptr);
    EXPECT_EQ(RectText(m_tips->m_pBackground->GetRect()), RectText(tip));
    EXPECT_EQ(m_tips->GetText()->GetPosition().x, 110 + kPadX);
    EXPECT_EQ(m_tips->GetText()->GetPosition().y, 105 + kCursorHeight + kPadY);
}

TEST_F(ToolTipsTest, TheTextComesFromTheObjectOrItsOwners)
{
    // Each case names the button, a point inside it and the whole text expected. A disabled
    // button's reason replaces both its tip and its hot-key hint.
    struct Case
    {
        const char* name;
        int16_t resId;
        int32_t x, y;
        bool loadDisabled;
        std::string text;
    };
    const Case cases[] = {
        {"a disabled button shows only its reason", kLoad, 210, 105, true, "No saved game"},
        {"a button without a tip shows its owner's", kPanelButton, 305, 105, false, "Panel tip"},
        {"an Alt text is announced", kBuild, 210, 205, false, "Build\n Press Alt for more information."},
        {"a character hot key", kLoad, 210, 105, false, "Load a game\nPress L to activate."},
        {"every modifier", kEverything, 310, 205, false,
         "Everything\nPress Control-Shift-Alt-S to activate."},
    };
    LoadScene();
    uint32_t now = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Two cases use kLoad, first disabled and later with its hint, so the button is put into
        // the wanted state each time round.
        if (c.loadDisabled)
            Child<H_CRTPushButton>(kLoad)->Disable("No saved game");
        else
            Child<H_CRTPushButton>(kLoad)->Enable();
        // No button lies at (0, 0), so going there first takes the former case's tip down and
        // makes the next move enter its button afresh.
        MoveAt(now, 0, 0);
        MoveAt(now, c.x, c.y);
        // The current object is the button under the pointer even when the text comes from its
        // owner: for kPanelButton the panel supplies the words but does not become the current
        // object.
        EXPECT_EQ(m_tips->GetCurrentObject(), Child(c.resId));
        now += 1001;
        PulseAt(now);
        ASSERT_TRUE(Shown());
        EXPECT_EQ(TipText(), c.text);
        // Time runs on through the cases: the first shows at 1001, the second enters at 1002 and
        // shows at 2003.
        now += 1;
    }
}

TEST_F(ToolTipsTest, AltHeldShowsAtOnceAndAltPressesSwapTheTexts)
{
    LoadScene();
    // The manager reads Alt from SDL's modifier state, so setting that state stands in for a held
    // key.
    SDL_SetModState(KMOD_LALT);
    MoveAt(0, 110, 105);
    // Ten milliseconds are far short of the delay, so it is Alt that brings the tip up. The button
    // has no Alt text and shows its normal one.
    PulseAt(10);
    ASSERT_TRUE(Shown());
    EXPECT_EQ(TipText(), kSaveTip);
    EXPECT_TRUE(m_tips->IsAltHeld());

    // A button with an Alt text, its tip up the normal way.
    SDL_SetModState(KMOD_NONE);
    MoveAt(20, 210, 205);
    EXPECT_FALSE(Shown());
    // The pointer came to the button at 20, so 1080 ms have passed and the delay is over without
    // Alt.
    PulseAt(1100);
    ASSERT_EQ(m_tips->GetState(), kToolTipShowing);
    EXPECT_TRUE(m_tips->HasAltText());
    const std::string normal = "Build\n Press Alt for more information.";
    EXPECT_EQ(TipText(), normal);

    // Each step gives the modifier state during one pulse and what the tip shows after it. The
    // text swaps when Alt goes from up to down, so holding it or letting go changes nothing, and
    // either Alt key counts.
    struct Step
    {
        uint16_t mod;
        int32_t state;
        std::string text;
    };
    const Step steps[] = {
        {KMOD_LALT, kToolTipShowingAlt, "Builds a station."},
        {KMOD_LALT, kToolTipShowingAlt, "Builds a station."}, // still held: no new press
        {KMOD_NONE, kToolTipShowingAlt, "Builds a station."},
        {KMOD_RALT, kToolTipShowing, normal},
        {KMOD_NONE, kToolTipShowing, normal},
        {KMOD_LALT, kToolTipShowingAlt, "Builds a station."},
    };
    uint32_t now = 1100;
    for (const Step& s : steps)
    {
        SDL_SetModState(static_cast<SDL_Keymod>(s.mod));
        // The window's own key-down of Alt arrives before the pulse and does not hide the tip.
        if (s.mod != KMOD_NONE)
        {
            // Another key would hide the tip here, as 'A' does in a later test. Alt has to be
            // spared, or the text could not be swapped while it is up.
            EXPECT_EQ(m_scene->Char(KeyDown(platform::kVkMenu)), 0);
        }
        // The pulses run from 1101 to 1106, well within the tip's duration, so it cannot time out
        // between the steps.
        PulseAt(++now);
        EXPECT_TRUE(Shown());
        EXPECT_EQ(m_tips->GetState(), s.state) << now;
        EXPECT_EQ(TipText(), s.text) << now;
    }
}

TEST_F(ToolTipsTest, ATipStaysInsideTheRightAndBottomLimits)
{
    // The pointer's point is followed by the tip's expected top left corner.
    struct Case
    {
        const char* name;
        int32_t pointerX, pointerY;
        int32_t x, y;
    };
    // The default limits are 789 and 595. A pointer at y 547 gives a top of 567 and a bottom of
    // 567 + 28 = 595, which still fits. At 580 the bottom would be 628, so the tip moves above the
    // pointer, to 580 - 28 = 552. At x 760 the right edge would be 876, so the left one is pulled
    // back to 789 - 116 = 673.
    const Case cases[] = {
        {"below the cursor", 110, 105, 110, 125},
        {"ending at the bottom limit", 110, 547, 110, 567},
        {"past the bottom: above the cursor", 110, 580, 110, 580 - kSaveTipHeight},
        {"ending at the right limit", 789 - kSaveTipWidth, 105, 789 - kSaveTipWidth, 125},
        {"past the right: shifted left", 760, 105, 789 - kSaveTipWidth, 125},
        {"past both", 760, 580, 789 - kSaveTipWidth, 580 - kSaveTipHeight},
    };
    LoadScene();
    uint32_t now = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        MoveAt(now, 0, 0);
        // The points lie in kSave, kLow, kRight or kCorner, which share one tip, so the size is
        // the same in each case and just the position varies.
        MoveAt(now, c.pointerX, c.pointerY);
        now += 1001;
        PulseAt(now++);
        ASSERT_TRUE(Shown());
        EXPECT_EQ(TipText(), kSaveTip);
        EXPECT_EQ(RectText(m_tips->GetRect()), RectText(RectAtSize(c.x, c.y, kSaveTipWidth, kSaveTipHeight)));
    }
}

TEST_F(ToolTipsTest, AWordWiderThanTheWrapWidthIsBrokenInside)
{
    LoadScene();
    MoveAt(0, 110, 205);
    PulseAt(1001);
    ASSERT_TRUE(Shown());
    // 200 pixels hold 50 glyphs; the 51st starts the next line and no letter is lost.
    EXPECT_EQ(TipText(), kLongWord.substr(0, 50) + "\n" + kLongWord.substr(50));
    // The first line holds 50 letters and the second the other 28, so the wider first line sets
    // the text's width of 200 pixels.
    EXPECT_EQ(m_tips->GetText()->GetRect().right - m_tips->GetText()->GetRect().left, 50 * kGlyph);
}

TEST_F(ToolTipsTest, SmallMovesWhileWaitingKeepTheDelay)
{
    // The margin is 3 pixels on either axis, taken separately: a move of (-3, 3) is within it
    // although it goes further than 3 in a straight line, while 4 along one axis is too far.
    struct Case
    {
        int32_t dx, dy;
        bool restarts;
    };
    const Case cases[] = {{3, 0, false}, {4, 0, true}, {0, 3, false}, {0, -4, true}, {-3, 3, false}};
    LoadScene();
    uint32_t start = 0;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(std::to_string(c.dx) + "," + std::to_string(c.dy));
        MoveAt(start, 0, 0);
        PulseAt(start);
        MoveAt(start, 110, 105);
        // The second move comes halfway through the wait. If it is too long the wait begins again
        // at start + 500 and ends at start + 1501; otherwise the tip is due at start + 1001.
        MoveAt(start + 500, 110 + c.dx, 105 + c.dy);
        PulseAt(start + 1001);
        EXPECT_EQ(Shown(), !c.restarts);
        // By now both kinds of case must show the tip, which proves that a long move delays it and
        // does not cancel it.
        PulseAt(start + 1501);
        EXPECT_TRUE(Shown());
        start += 2000;
    }
}

TEST_F(ToolTipsTest, AKeyAClickAWheelTurnOrACancelHidesTheTip)
{
    // The ways to dismiss a tip without moving the pointer; the first three pass through the scene
    // and the last comes from the object itself.
    enum Event
    {
        kKey,
        kClick,
        kWheel,
        kCancel
    };
    LoadScene();
    uint32_t now = 0;
    for (Event event : {kKey, kClick, kWheel, kCancel})
    {
        SCOPED_TRACE(static_cast<int>(event));
        MoveAt(now, 0, 0);
        MoveAt(now, 110, 105);
        now += 1001;
        PulseAt(now);
        ASSERT_TRUE(Shown());
        // The event comes a millisecond after the tip, and the new wait is counted from this time.
        m_clock.ms = ++now;
        auto* save = Child<H_CRTPushButton>(kSave);
        switch (event)
        {
        case kKey:
            m_scene->Char(KeyDown('A'));
            break;
        case kClick:
            // A click must do both jobs: it hides the tip and still presses the button under it.
            m_scene->LButtonDown(0, 110, 105);
            // The press went on to the button.
            EXPECT_EQ(save->GetState(), kButtonPressed);
            m_scene->LButtonUp(0, 110, 105);
            break;
        case kWheel:
            m_scene->MouseWheel(0, 120, 110, 105);
            break;
        case kCancel:
            // The button passes the request on to the scene's manager, which treats it like the
            // other events and starts a new wait.
            save->CancelToolTip();
            break;
        }
        EXPECT_FALSE(Shown());
        EXPECT_EQ(m_tips->GetState(), kToolTipWaiting);
        // The wait began at the event.
        PulseAt(now + 1000);
        EXPECT_FALSE(Shown());
        // The pointer has not moved since the event, yet the tip returns by itself once the new
        // delay is exceeded.
        now += 1001;
        PulseAt(now);
        EXPECT_TRUE(Shown());
    }
    // The manager lets every event go on.
    EXPECT_EQ(m_tips->Char(KeyDown('A')), 0);
    EXPECT_EQ(m_tips->LButtonDown(0, H_CPoint{110, 105}), 0);
    EXPECT_EQ(m_tips->MouseWheel(0, 120, 110, 105), 0);
    EXPECT_EQ(m_tips->MouseMove(0, H_CPoint{110, 105}), 0);
}

TEST_F(ToolTipsTest, ATipGoesAfterItsDurationAndTheManagerWaitsAgain)
{
    LoadScene();
    MoveAt(0, 110, 105);
    PulseAt(1001);
    ASSERT_TRUE(Shown());
    // The tip came up at 1001 and its duration is 10000 ms. Like the delay it must be exceeded, so
    // the tip is still up at 11001 and goes at 11002.
    PulseAt(11001);
    EXPECT_TRUE(Shown());
    PulseAt(11002);
    EXPECT_FALSE(Shown());
    EXPECT_EQ(m_tips->GetState(), kToolTipWaiting);
    // The new wait began at 11002 when the tip went, so 12002 is exactly the delay and 12003 is
    // past it.
    PulseAt(12002);
    EXPECT_FALSE(Shown());
    PulseAt(12003);
    EXPECT_TRUE(Shown());
}

TEST_F(ToolTipsTest, MovingOnOrAwayHidesTheTip)
{
    LoadScene();
    MoveAt(0, 110, 105);
    PulseAt(1001);
    ASSERT_TRUE(Shown());
    // Within the dismiss margin the tip stays; beyond it it goes and the wait restarts.
    MoveAt(1002, 113, 108);
    // Three pixels on both axes are just within the dismiss margin.
    EXPECT_TRUE(Shown());
    // The distance is counted from where the pointer stood when the tip came up, not from the last
    // move: x 114 is 1 pixel from 113 but 4 from 110.
    MoveAt(1003, 114, 105);
    EXPECT_FALSE(Shown());
    // The wait was restarted at 1003, so a pulse at 2003 is just too early and one at 2004 is late
    // enough.
    PulseAt(2003);
    EXPECT_FALSE(Shown());
    PulseAt(2004);
    ASSERT_TRUE(Shown());
    // Onto another object: hidden without a new wait, so its tip follows on the next pulse.
    MoveAt(2005, 210, 205);
    EXPECT_FALSE(Shown());
    EXPECT_EQ(m_tips->GetState(), kToolTipWaiting);
    // One millisecond is enough here, in contrast to the move within one object, which cost a
    // whole delay.
    PulseAt(2006);
    EXPECT_TRUE(Shown());
    EXPECT_EQ(TipText(), "Build\n Press Alt for more information.");
}

TEST_F(ToolTipsTest, HandsOffParksTheManagerUntilHandsOn)
{
    LoadScene();
    MoveAt(0, 110, 105);
    PulseAt(1001);
    ASSERT_TRUE(Shown());
    // The tip goes within the call itself, without waiting for a pulse.
    m_scene->HandsOff();
    EXPECT_FALSE(Shown());
    EXPECT_EQ(m_tips->GetState(), kToolTipOff);
    // These pulses are far past the delay and the move stays on the button, so a manager still at
    // work would have shown the tip.
    PulseAt(5000);
    MoveAt(5001, 111, 105);
    PulseAt(9000);
    EXPECT_FALSE(Shown());
    EXPECT_EQ(m_tips->GetState(), kToolTipOff);
    m_scene->HandsOn();
    EXPECT_EQ(m_tips->GetState(), kToolTipWaiting);
    // The clock stood at 9000 when HandsOn was called and the wait counts from there, not from the
    // earlier move. The pointer is still on the button, so no new move is needed.
    PulseAt(10000);
    EXPECT_FALSE(Shown());
    PulseAt(10001);
    EXPECT_TRUE(Shown());
}

TEST_F(ToolTipsTest, AnObjectTurnedOffOrDestroyedHasNoTip)
{
    LoadScene();
    auto* save = Child<H_CRTPushButton>(kSave);
    MoveAt(0, 110, 105);
    // The button goes off while its wait is running. The manager keeps it as the object under the
    // pointer but has nothing to show when the delay ends.
    save->TurnOff();
    PulseAt(1001);
    PulseAt(1002);
    EXPECT_FALSE(Shown());
    save->TurnOn();
    // The wait was not restarted by turning the button on again: it began at 0 and is long over,
    // so the first pulse shows the tip.
    PulseAt(1003);
    ASSERT_TRUE(Shown());
    // A tip whose object goes off goes with it.
    save->TurnOff();
    // Turning the object off does not reach the manager by itself; the pulse notices it and takes
    // the tip down.
    PulseAt(1004);
    EXPECT_FALSE(Shown());
    EXPECT_EQ(m_tips->GetState(), kToolTipWaiting);

    save->TurnOn();
    // Leaving and entering again at 2000 starts a full new wait, which puts the tip at 3001.
    MoveAt(2000, 0, 0);
    MoveAt(2000, 110, 105);
    PulseAt(3001);
    ASSERT_TRUE(Shown());
    // The button is destroyed here, so save must not be used from now on. The manager has to drop
    // its own pointer at once, since the next pulse would otherwise follow it to a dead object.
    m_screen->GetChildren().RemoveChild(save, true);
    EXPECT_EQ(m_tips->GetCurrentObject(), nullptr);
    PulseAt(3002);
    EXPECT_FALSE(Shown());
    // The pointer still rests where the button was, but with no object there the elapsed delay
    // brings up nothing.
    PulseAt(5000);
    EXPECT_FALSE(Shown());
}

// The naming is a static function and needs neither scene nor fixture.
TEST(ToolTipsNames, HotKeysAreNamedForTheHint)
{
    struct Case
    {
        uint32_t key;
        bool isChar;
        const char* name;
    };
    // The character flag changes the meaning of a code: 13 is Enter as a character but has no name
    // as a key. Key codes without a special name fall back to the printable character in upper
    // case, so 97 gives A, and 124, just past F12, gives a bar. The code 0x141 has the low byte of
    // A and must stay unknown, which shows that the whole value is looked at.
    const Case cases[] = {
        {9, true, "Tab"},          {10, true, "Enter"},       {13, true, "Enter"},
        {27, true, "Escape"},      {32, true, "Space"},       {'q', true, "Q"},
        {'7', true, "7"},          {'?', true, "?"},          {27, false, "Escape"},
        {8, false, "Backspace"},   {33, false, "Page Up"},    {34, false, "Page Down"},
        {37, false, "Left Arrow"}, {38, false, "Up Arrow"},   {39, false, "Right Arrow"},
        {40, false, "Down Arrow"}, {112, false, "F1"},        {116, false, "F5"},
        {123, false, "F12"},       {124, false, "|"},         {'A', false, "A"},
        {97, false, "A"},          {36, false, "$"},          {13, false, "<unknown>"},
        {16, false, "<unknown>"},  {127, false, "<unknown>"}, {0x141, false, "<unknown>"},
    };
    for (const Case& c : cases)
    {
        H_CKeyRecord key;
        key.m_uKey = c.key;
        key.m_uIsChar = c.isChar ? 1 : 0;
        EXPECT_EQ(H_CRTToolTips::GetHotKeyName(key), c.name) << c.key << " " << c.isChar;
    }
}

TEST_F(ToolTipsTest, AShortRecordMakesNoManager)
{
    // A record of the type with a payload of the size given, loaded alone.
    auto load = [](uint32_t type, size_t payload)
    {
        // The record is all zeros but for the type in byte 0 and the resource id in bytes 4 and 5,
        // low byte first.
        std::vector<uint8_t> bytes(kRecordHeaderSize + payload, 0);
        bytes[0] = static_cast<uint8_t>(type);
        bytes[4] = static_cast<uint8_t>(kToolTipsResID & 0xFF);
        bytes[5] = static_cast<uint8_t>(kToolTipsResID >> 8);
        platform::MemFile file(bytes);
        uint8_t header[kRecordHeaderSize];
        // Load takes the header separately and reads on from the file's position, so the header
        // must be consumed first to leave the file at the payload.
        file.read(header, sizeof(header));
        H_CRTToolTips tips;
        return tips.Load(&file, header);
    };
    // Four of a container's eight bytes; a list box's eight without its scroll sound.
    EXPECT_EQ(load(kGroupWexID, 4), RT_SHORT_PAYLOAD);
    // The same eight bytes would satisfy a plain container; the list box needs more, so the type
    // decides how much is required.
    EXPECT_EQ(load(kListBoxWexID, kGroupPayloadSize), RT_SHORT_PAYLOAD);

    // In a scene the failed record answers 6 and leaves no manager.
    WexWriter writer;
    writer.writeBlocks = false;
    WexHeaderFields fields;
    fields.resId = kToolTipsResID;
    // The payload is written raw because the writer's group functions would produce a complete
    // one.
    writer.addRecord(fields, std::vector<uint8_t>(4, 0));
    const std::string path = m_dir.file("short.WEX");
    std::string reason;
    ASSERT_TRUE(writer.write(path, &reason)) << reason;
    ASSERT_EQ(m_app->Open(path, AnyFrame()), 1);
    auto* scene = new H_CRTScene;
    EXPECT_EQ(m_app->Load(scene), 0);
    EXPECT_EQ(scene->GetToolTips(), nullptr);
    EXPECT_EQ(scene->GetScreenList().GetCount(), 0);
    // These calls go through the scene to a manager that is not there, and the scene must cope
    // with the null pointer.
    scene->HandsOff();
    scene->HandsOn();
    scene->CancelToolTip();
}

TEST_F(ToolTipsTest, AListBoxRecordLoadsTheManagerAndTheRecordsBehindIt)
{
    LoadScene(kWexListBoxRecordType);
    EXPECT_EQ(m_tips->WexID, kListBoxWexID);
    // The corner button is written near the end of the screen. Finding it shows that the list box
    // record was read to its exact end, leaving the following records in step.
    EXPECT_NE(Child(kCorner), nullptr);
    MoveAt(0, 110, 105);
    PulseAt(1001);
    EXPECT_TRUE(Shown());
    EXPECT_EQ(TipText(), kSaveTip);
}

TEST_F(ToolTipsTest, TheMainIniSetsEachValueWithinItsRange)
{
    // A case gives the ini's text and the seven values expected after reading it.
    struct Case
    {
        const char* name;
        const char* ini; // nullptr: no file
        uint32_t delay, duration;
        int32_t stationary, dismiss, right, bottom, wrap;
    };
    // A value outside its range falls back to the default and is not clamped: a dismiss margin of
    // 5000 gives 3, not 800. The last case shows that the limits themselves are allowed, such as
    // 800 for the margin and 1 for the wrap width.
    const Case cases[] = {
        {"no file", nullptr, 1000, 10000, 3, 3, 789, 595, 200},
        {"every key set",
         "[ToolTips]\nAppearDelay=250\nAppearDuration=4000\nStationaryErrorMargin=5\n"
         "DismissMovementMargin=7\nConstrainRight=700\nConstrainBottom=500\nWrapWidth=120\n",
         250, 4000, 5, 7, 700, 500, 120},
        {"every key out of range",
         "[ToolTips]\nAppearDelay=-1\nAppearDuration=-5\nStationaryErrorMargin=-2\n"
         "DismissMovementMargin=5000\nConstrainRight=0\nConstrainBottom=900\nWrapWidth=0\n",
         1000, 10000, 3, 3, 789, 595, 200},
        {"the edges of the ranges",
         "[ToolTips]\nAppearDelay=0\nAppearDuration=0\nStationaryErrorMargin=0\n"
         "DismissMovementMargin=800\nConstrainRight=800\nConstrainBottom=600\nWrapWidth=1\n",
         0, 0, 0, 800, 800, 600, 1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The file of the former case would otherwise still be there for a case that wants none;
        // removing a file that does not exist is no error.
        std::filesystem::remove(m_dir.file("GameData/zelto.ini"));
        if (c.ini) WriteWholeFile(m_dir.file("GameData/zelto.ini"), c.ini);
        // A new manager for each case starts from the defaults, because a value read earlier would
        // survive a missing key.
        H_CRTToolTips tips;
        tips.ReadSettings(GetApp().GetMainIniPath().c_str());
        EXPECT_EQ(tips.GetAppearDelay(), c.delay);
        EXPECT_EQ(tips.GetAppearDuration(), c.duration);
        // One key sets the margin for both axes.
        EXPECT_EQ(tips.GetStationaryMargin().x, c.stationary);
        EXPECT_EQ(tips.GetStationaryMargin().y, c.stationary);
        EXPECT_EQ(tips.GetDismissMargin().x, c.dismiss);
        EXPECT_EQ(tips.GetDismissMargin().y, c.dismiss);
        EXPECT_EQ(tips.GetConstrainRight(), c.right);
        EXPECT_EQ(tips.GetConstrainBottom(), c.bottom);
        EXPECT_EQ(tips.GetWrapWidth(), c.wrap);
    }

    // A second read: a missing key keeps the value read before, one out of range takes its default.
    {
        H_CRTToolTips tips;
        const std::string path = GetApp().GetMainIniPath();
        WriteWholeFile(m_dir.file("GameData/zelto.ini"), cases[1].ini);
        tips.ReadSettings(path.c_str());
        // The second file has a single key, and its value is out of range. The delay of 250 and
        // the bottom of 500 stay from the first read, while the wrap width goes to the default of
        // 200 and not back to the 120 read before.
        WriteWholeFile(m_dir.file("GameData/zelto.ini"), "[ToolTips]\nWrapWidth=-3\n");
        tips.ReadSettings(path.c_str());
        EXPECT_EQ(tips.GetAppearDelay(), 250u);
        EXPECT_EQ(tips.GetConstrainBottom(), 500);
        EXPECT_EQ(tips.GetWrapWidth(), kToolTipWrapWidth);
    }

    // The loaded manager reads them too: the tip comes after 250 ms.
    WriteWholeFile(m_dir.file("GameData/zelto.ini"), cases[1].ini);
    // The settings are read while the scene loads, so the ini has to be in place before this call.
    LoadScene();
    EXPECT_EQ(m_tips->GetAppearDelay(), 250u);
    // The padding has no key in the ini; it still comes from the text record's position.
    EXPECT_EQ(m_tips->GetTextPadding().x, kPadX);
    EXPECT_EQ(m_tips->GetTextPadding().y, kPadY);
    MoveAt(0, 110, 105);
    PulseAt(251);
    EXPECT_TRUE(Shown());
}

} // namespace
