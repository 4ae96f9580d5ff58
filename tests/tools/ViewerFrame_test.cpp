// The viewer's frame on SDL's dummy drivers with the toolkit demonstration set as the build made it:
// mouse, key and text-input events pushed into SDL's event queue go the way the game's frame sends
// them and edit the focused field of the text screen; the numbers shown through masks count up; the
// first screen's buttons and the function keys lead to every screen, whose Home buttons lead back.
#include "tests/tools/ViewerPulse.h"

#include "Source/RunTime/runtime/Animation.h"
#include "Source/RunTime/runtime/Button.h"
#include "Source/RunTime/runtime/ColorFrame.h"
#include "Source/RunTime/runtime/ComboBox.h"
#include "Source/RunTime/runtime/Cursor.h"
#include "Source/RunTime/runtime/Font.h"
#include "Source/RunTime/runtime/Frame.h"
#include "Source/RunTime/runtime/Group.h"
#include "Source/RunTime/runtime/ListBox.h"
#include "Source/RunTime/runtime/OptionGroup.h"
#include "Source/RunTime/runtime/Scene.h"
#include "Source/RunTime/runtime/ScrollBar.h"
#include "Source/RunTime/runtime/Sprite.h"
#include "Source/RunTime/runtime/TextBox.h"
#include "Source/RunTime/runtime/TextOut.h"
#include "Source/RunTime/runtime/ToolTips.h"
#include "Source/RunTime/runtime/Wexel.h"
#include "Source/addraw/DisplaySwitches.h"
#include "app/shell/VaspApp.h"
#include "lib/StringTable.h"
#include "platform/EventPump.h"
#include "platform/MessageBox.h"
#include "platform/Presenter.h"
#include "platform/Threads.h"
#include "tests/support/SdlEvents.h"
#include "tests/support/TempDir.h"
#include "tests/support/WindowCapture.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <typeindex>
#include <typeinfo>

namespace
{

constexpr int16_t kTextScreen = 1200;
constexpr int16_t kNameField = 1250, kDigitsField = 1251, kMaskedNumber = 1240, kMoneyField = 1241;

class ViewerFrameTest : public testing::Test
{
protected:
    // Hands the queued events to the frame as its loop does, then pulses the toolkit once.
    static void Pump(ViewerFrame& frame)
    {
        platform::InputEvent input;
        while (frame.GetEventPump().poll(&input))
            if (input.kind != platform::InputKind::Timer) frame.Dispatch(input);
        frame.GetWexel().Pulse(true);
    }
    static void Push(SDL_Event event) { ASSERT_EQ(SDL_PushEvent(&event), 1) << SDL_GetError(); }
    static void Click(ViewerFrame& frame, H_CPoint at)
    {
        for (uint32_t type : {SDL_MOUSEBUTTONDOWN, SDL_MOUSEBUTTONUP})
        {
            SDL_Event e{};
            e.type = type;
            e.button.windowID = frame.GetWindow().windowId();
            e.button.button = SDL_BUTTON_LEFT;
            e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
            e.button.clicks = 1;
            e.button.x = at.x;
            e.button.y = at.y;
            Push(e);
        }
        Pump(frame);
    }
    static void Key(ViewerFrame& frame, SDL_Keycode sym, SDL_Scancode code, uint16_t mod = KMOD_NONE)
    {
        SDL_Event e{};
        e.type = SDL_KEYDOWN;
        e.key.windowID = frame.GetWindow().windowId();
        e.key.state = SDL_PRESSED;
        e.key.keysym.sym = sym;
        e.key.keysym.scancode = code;
        e.key.keysym.mod = mod;
        Push(e);
        e.type = SDL_KEYUP;
        e.key.state = SDL_RELEASED;
        Push(e);
        Pump(frame);
    }
    static void Type(ViewerFrame& frame, const char* text)
    {
        SDL_Event e{};
        e.type = SDL_TEXTINPUT;
        e.text.windowID = frame.GetWindow().windowId();
        std::snprintf(e.text.text, sizeof e.text.text, "%s", text);
        Push(e);
        Pump(frame);
    }
    static H_CRTTextOut* Field(ViewerFrame& frame, int16_t resId)
    {
        auto* screen = dynamic_cast<H_CRTGroup*>(frame.GetScene().GetCurrentScreen());
        if (!screen || screen->ResID != kTextScreen) return nullptr;
        return dynamic_cast<H_CRTTextOut*>(screen->GetChildren().FindChild(resId));
    }
    static void MoveTo(ViewerFrame& frame, H_CPoint at)
    {
        std::string why;
        ASSERT_TRUE(sdlevents::PushMouse(frame.GetWindow().windowId(), SDL_MOUSEMOTION, at.x, at.y, &why))
            << why;
        Pump(frame);
    }

    ViewerTestSetting m_setting{"dummy"};
};

TEST_F(ViewerFrameTest, PushedClicksKeysAndTextEditTheFocusedField)
{
    ViewerFrame frame;
    frame.SetFirstScreen(2);
    ASSERT_EQ(frame.Create(std::string(VELMARCH_GAME_DIR) + "/toolkitdemo.WEX", "typing", 1), 1);
    ASSERT_EQ(frame.GetAreaOffset().x, 0);
    H_CRTTextOut* name = Field(frame, kNameField);
    H_CRTTextOut* digits = Field(frame, kDigitsField);
    ASSERT_NE(name, nullptr);
    ASSERT_NE(digits, nullptr);
    ASSERT_EQ(name->GetText(), "Velmarch");

    // Typing before any field has the focus changes nothing.
    Type(frame, "q");
    EXPECT_EQ(name->GetText(), "Velmarch");

    // The first click gives the focus and puts the caret at the end.
    Click(frame, MiddleOf(name));
    EXPECT_TRUE(name->HasFocus());
    EXPECT_EQ(name->GetCaretIndex(), 8);
    Type(frame, "x1");
    EXPECT_EQ(name->GetText(), "Velmarchx1");
    Key(frame, SDLK_BACKSPACE, SDL_SCANCODE_BACKSPACE);
    EXPECT_EQ(name->GetText(), "Velmarchx");
    // Home is a navigation key: its record carries the flag that lets the field move its caret.
    Key(frame, SDLK_HOME, SDL_SCANCODE_HOME);
    EXPECT_EQ(name->GetCaretIndex(), 0);
    // Without Shift a capital is typed small; the field takes twelve characters and no more.
    Type(frame, "Zab");
    Type(frame, "c");
    EXPECT_EQ(name->GetText(), "zabVelmarchx");
    Key(frame, SDLK_DELETE, SDL_SCANCODE_DELETE);
    EXPECT_EQ(name->GetText(), "zabelmarchx");

    // The digits-only field takes digits and refuses letters.
    Click(frame, MiddleOf(digits));
    EXPECT_TRUE(digits->HasFocus());
    EXPECT_FALSE(name->HasFocus());
    Type(frame, "7a8");
    EXPECT_EQ(digits->GetText(), "202678");
    EXPECT_EQ(name->GetText(), "zabelmarchx");
}

TEST_F(ViewerFrameTest, NumbersShownThroughAMaskCountUpOnceASecond)
{
    PulsedViewerFrame frame;
    frame.SetFirstScreen(2);
    ASSERT_EQ(frame.Create(std::string(VELMARCH_GAME_DIR) + "/toolkitdemo.WEX", "counting", 1), 1);
    H_CRTTextOut* number = Field(frame, kMaskedNumber);
    ASSERT_NE(number, nullptr);
    ASSERT_EQ(number->GetText(), "12,345");
    for (int i = 0; i < 40; ++i)
        frame.OnTimer(kFrameTimerId);
    EXPECT_EQ(number->GetNumber(), 12567);
    EXPECT_EQ(number->GetText(), "12,567");
    // The money field, 1,250,000 and two steps, shows its amount through the game's texts, abbreviated
    // ("$m").
    H_CRTTextOut* money = Field(frame, kMoneyField);
    ASSERT_NE(money, nullptr);
    EXPECT_EQ(money->GetText(), "$1.27 mil");
}

// On the demonstration set's button screen the viewer does what the game's screen code would: one
// button comes up disabled with its reason, and a click on the busy button keeps the scene hands-off
// with the busy pointer for a second.
TEST_F(ViewerFrameTest, TheButtonScreensCodeDisablesOneButtonAnimatesOneAndKeepsTheSceneBusyForASecond)
{
    PulsedViewerFrame frame;
    frame.SetFirstScreen(3);
    ASSERT_EQ(frame.Create(std::string(VELMARCH_GAME_DIR) + "/toolkitdemo.WEX", "buttons", 1), 1);
    auto* screen = dynamic_cast<H_CRTGroup*>(frame.GetScene().GetCurrentScreen());
    ASSERT_NE(screen, nullptr);
    ASSERT_EQ(screen->ResID, 1300);
    auto* disabled = dynamic_cast<H_CRTPushButton*>(screen->GetChildren().FindChild(1315));
    auto* busy = dynamic_cast<H_CRTPushButton*>(screen->GetChildren().FindChild(1319));
    ASSERT_NE(disabled, nullptr);
    ASSERT_NE(busy, nullptr);
    EXPECT_FALSE(disabled->IsEnabled());
    EXPECT_EQ(disabled->GetToolTip(), "The screen has disabled this button");
    auto* idle = dynamic_cast<H_CRTPushButton*>(screen->GetChildren().FindChild(1317));
    ASSERT_NE(idle, nullptr);
    EXPECT_TRUE(idle->IsAnimating());

    H_CRTCursor* cursor = frame.GetScene().GetCursor();
    ASSERT_NE(cursor, nullptr);
    auto* pointer = dynamic_cast<H_CRTFrame*>(cursor->GetImage());
    ASSERT_NE(pointer, nullptr);
    EXPECT_EQ(pointer->GetCurrentState(), 0);

    Click(frame,
          [&]
          {
              const H_CRect r = busy->GetRect();
              return H_CPoint{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
          }());
    EXPECT_TRUE(frame.GetScene().IsHandsOff());
    EXPECT_EQ(pointer->GetCurrentState(), 1);
    for (int i = 0; i < 19; ++i)
        frame.OnTimer(kFrameTimerId);
    EXPECT_TRUE(frame.GetScene().IsHandsOff());
    frame.OnTimer(kFrameTimerId);
    EXPECT_FALSE(frame.GetScene().IsHandsOff());
    EXPECT_EQ(pointer->GetCurrentState(), 0);
}

TEST_F(ViewerFrameTest, TheSpritesNewFrameReachesTheScreenOnThePulseItStepsOn)
{
    PulsedViewerFrame frame;
    ASSERT_EQ(frame.Create(std::string(VELMARCH_GAME_DIR) + "/toolkitdemo.WEX", "sprite", 1), 1);
    auto* screen = dynamic_cast<H_CRTGroup*>(frame.GetScene().GetCurrentScreen());
    ASSERT_NE(screen, nullptr);
    auto* sprite = dynamic_cast<H_CRTFrame*>(screen->GetChildren().FindChild(914));
    ASSERT_NE(sprite, nullptr);
    const H_CRect at = sprite->GetRect();
    TempDir dir;
    // The sprite's square as the window shows it.
    auto shown = [&]
    {
        Picture picture;
        const std::string path = dir.file("shot.ppm");
        EXPECT_TRUE(frame.WriteShot(path));
        EXPECT_TRUE(ReadPpm(path, picture));
        std::vector<uint8_t> square;
        for (int y = at.top; y < at.bottom; ++y)
            for (int x = at.left; x < at.right; ++x)
                for (int c = 0; c < 3; ++c)
                    square.push_back(picture.rgb[(static_cast<size_t>(y) * picture.width + x) * 3 + c]);
        return square;
    };
    frame.OnTimer(kFrameTimerId);
    int16_t before = sprite->GetCurrentFrame();
    std::vector<uint8_t> square = shown();
    int steps = 0;
    for (int i = 0; i < 12 && steps < 3; ++i)
    {
        frame.OnTimer(kFrameTimerId);
        std::vector<uint8_t> now = shown();
        if (sprite->GetCurrentFrame() == before) continue;
        SCOPED_TRACE(steps);
        EXPECT_NE(now, square);
        before = sprite->GetCurrentFrame();
        square = now;
        ++steps;
    }
    EXPECT_EQ(steps, 3);
}

// The first screen's buttons show every other screen, and each screen's Home button shows the first
// again. The tool-tip container is no screen: F1 to F7 show the seven screens in their order.
// Once the viewer has made its run-time widgets, the set holds every kind the toolkit has: each
// type the record factory makes, the list items, the slider and the text boxes that code makes, and
// the tool-tip manager.
TEST_F(ViewerFrameTest, TheDemonstrationSetHoldsEveryKindOfWidget)
{
    PulsedViewerFrame frame;
    ASSERT_EQ(frame.Create(std::string(VELMARCH_GAME_DIR) + "/toolkitdemo.WEX", "every kind", 1), 1);
    std::map<std::type_index, int> found;
    H_CRTWexelList& top = frame.GetScene().GetScreenList();
    for (int i = 0; i < top.GetCount(); ++i)
    {
        H_CRunTimeWexel* container = top.ChildAt(i);
        ++found[std::type_index(typeid(*container))];
        if (auto* group = dynamic_cast<H_CRTGroup*>(container))
            ForEachOf<H_CRunTimeWexel>(group, [&](H_CRunTimeWexel* widget)
                                       { ++found[std::type_index(typeid(*widget))]; });
    }
    const std::pair<std::type_index, const char*> kinds[] = {{typeid(H_CRTGroup), "container"},
                                                             {typeid(H_CRTFrame), "frame"},
                                                             {typeid(H_CRTAnimation), "animation"},
                                                             {typeid(H_CRTButton), "button"},
                                                             {typeid(H_CRTPushButton), "push button"},
                                                             {typeid(H_CRTSprite), "sprite"},
                                                             {typeid(H_CRTColorFrame), "colour frame"},
                                                             {typeid(H_CRTFont), "font"},
                                                             {typeid(H_CRTTextOut), "text"},
                                                             {typeid(H_CRTScrollBar), "scroll bar"},
                                                             {typeid(H_CRTListBox), "list box"},
                                                             {typeid(H_CRTComboBox), "combo box"},
                                                             {typeid(H_CRTRadioGroup), "option group"},
                                                             {typeid(H_CRTListItem), "list item"},
                                                             {typeid(H_CRTSlider), "slider"},
                                                             {typeid(H_CRTTextBox), "text box"},
                                                             {typeid(H_CRTToolTips), "tool-tip manager"}};
    for (const auto& [kind, name] : kinds)
        EXPECT_GT(found[kind], 0) << "no " << name << " in the set";
    EXPECT_EQ(found[typeid(H_CRTTextBox)], 4);
    EXPECT_EQ(found[typeid(H_CRTToolTips)], 1);
}

TEST_F(ViewerFrameTest, TheFirstScreensButtonsAndTheFunctionKeysLeadToEveryScreenAndHomeLeadsBack)
{
    PulsedViewerFrame frame;
    ASSERT_EQ(frame.Create(std::string(VELMARCH_GAME_DIR) + "/toolkitdemo.WEX", "navigation", 1), 1);
    std::vector<int16_t> ids;
    for (H_CRTGroup* screen : frame.GetScreens())
        ids.push_back(screen->ResID);
    const std::vector<int16_t> order{900, 1000, 1200, 1300, 1400, 1500, 1100};
    ASSERT_EQ(ids, order);

    struct Way
    {
        int16_t button; // on the first screen
        int16_t screen;
        int16_t home; // the screen's Home button
    };
    for (const Way way : {Way{940, 1000, 1090}, Way{941, 1200, 1290}, Way{942, 1300, 1390},
                          Way{943, 1400, 1490}, Way{944, 1500, 1590}, Way{945, 1100, 1190}})
    {
        SCOPED_TRACE(way.screen);
        ASSERT_EQ(ShownScreenId(frame), 900);
        H_CRunTimeWexel* button = FindOnShownScreen(frame, way.button);
        ASSERT_NE(button, nullptr);
        Click(frame, MiddleOf(button));
        ASSERT_EQ(ShownScreenId(frame), way.screen);
        H_CRunTimeWexel* home = FindOnShownScreen(frame, way.home);
        ASSERT_NE(home, nullptr);
        Click(frame, MiddleOf(home));
        EXPECT_EQ(ShownScreenId(frame), 900);
    }

    const std::pair<SDL_Keycode, SDL_Scancode> keys[] = {
        {SDLK_F1, SDL_SCANCODE_F1}, {SDLK_F2, SDL_SCANCODE_F2}, {SDLK_F3, SDL_SCANCODE_F3},
        {SDLK_F4, SDL_SCANCODE_F4}, {SDLK_F5, SDL_SCANCODE_F5}, {SDLK_F6, SDL_SCANCODE_F6},
        {SDLK_F7, SDL_SCANCODE_F7}};
    for (size_t i = 0; i < std::size(keys); ++i)
    {
        Key(frame, keys[i].first, keys[i].second);
        EXPECT_EQ(ShownScreenId(frame), order[i]) << "F" << i + 1;
    }
}

// The modal dialog shows over the first screen, which stays the current screen, on and drawn
// beneath it: a click outside the dialog reaches none of its buttons, and where the pointer was
// outside the dialog the screen is drawn again once it has moved on, leaving no trail.
TEST_F(ViewerFrameTest, TheModalDialogShowsOverTheScreenBeneathIt)
{
    PulsedViewerFrame frame;
    ASSERT_EQ(frame.Create(std::string(VELMARCH_GAME_DIR) + "/toolkitdemo.WEX", "dialog", 1), 1);
    TempDir dir;
    const H_CPoint away{700, 480}; // outside the dialog, on the first screen's plain background
    MoveTo(frame, H_CPoint{100, 500});
    for (int i = 0; i < 3; ++i)
        frame.PumpAndPulse();
    Picture before, after;
    ASSERT_TRUE(frame.WriteShot(dir.file("before.ppm")));
    ASSERT_TRUE(ReadPpm(dir.file("before.ppm"), before));

    Key(frame, SDLK_F7, SDL_SCANCODE_F7);
    ASSERT_EQ(ShownScreenId(frame), 1100);
    H_CRTGroup* first = frame.GetScreens().front();
    EXPECT_EQ(frame.GetScene().GetCurrentScreen(), first);
    EXPECT_TRUE(first->m_bOn);
    H_CRunTimeWexel* containers = first->GetChildren().FindChild(940);
    ASSERT_NE(containers, nullptr);
    Click(frame, MiddleOf(containers));
    EXPECT_EQ(ShownScreenId(frame), 1100) << "a click outside the dialog went through it";

    MoveTo(frame, away);
    frame.PumpAndPulse();
    MoveTo(frame, H_CPoint{100, 500});
    for (int i = 0; i < 3; ++i)
        frame.PumpAndPulse();
    ASSERT_TRUE(frame.WriteShot(dir.file("after.ppm")));
    ASSERT_TRUE(ReadPpm(dir.file("after.ppm"), after));
    ASSERT_EQ(before.width, after.width);
    // The shot is the back buffer at its place in the window: the window is the buffer's size.
    int differing = 0;
    for (int y = away.y; y < away.y + 32; ++y)
        for (int x = away.x; x < away.x + 32; ++x)
            for (int c = 0; c < 3; ++c)
            {
                const size_t at = (static_cast<size_t>(y) * before.width + x) * 3 + c;
                differing += before.rgb[at] != after.rgb[at];
            }
    EXPECT_EQ(differing, 0) << "the pointer left its picture where it was";

    Click(frame, MiddleOf(FindOnShownScreen(frame, 1190)));
    EXPECT_EQ(ShownScreenId(frame), 900);
    for (H_CRTGroup* screen : frame.GetScreens())
        if (screen->ResID == 1100) EXPECT_FALSE(screen->m_bOn);
}

// With Shift held F5 is no screen key but the hot key of the button screen's Shift+F5 button, which
// the screen shows as the last command; F5 alone shows the list screen.
TEST_F(ViewerFrameTest, ShiftF5ReachesTheButtonWhoseHotKeyItIs)
{
    PulsedViewerFrame frame;
    frame.SetFirstScreen(3);
    ASSERT_EQ(frame.Create(std::string(VELMARCH_GAME_DIR) + "/toolkitdemo.WEX", "hot keys", 1), 1);
    ASSERT_EQ(ShownScreenId(frame), 1300);
    auto* last = dynamic_cast<H_CRTTextOut*>(FindOnShownScreen(frame, 1392));
    ASSERT_NE(last, nullptr);
    EXPECT_EQ(last->GetText(), "Last command: none");
    Key(frame, SDLK_F5, SDL_SCANCODE_F5, KMOD_LSHIFT);
    EXPECT_EQ(ShownScreenId(frame), 1300);
    EXPECT_EQ(last->GetText(), "Last command: 13021");
    // The plain button's hot key, a typed character.
    Type(frame, "p");
    EXPECT_EQ(last->GetText(), "Last command: 13010");
    Key(frame, SDLK_F5, SDL_SCANCODE_F5);
    EXPECT_EQ(ShownScreenId(frame), 1400);
}

} // namespace
