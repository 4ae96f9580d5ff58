// SDL events, pushed as SDL would deliver them, against the input events the frame receives: the
// mouse-key flags, double clicks, wheel steps, the key message's words, characters in code page
// 1252, activation, paint and quit, and the events that mean nothing here.
#include "platform/EventPump.h"

#include "platform/Presenter.h"

#include "tests/platform/DummyVideo.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{

// Small builders fill in zeroed SDL events, and the tests push them into SDL's queue and read back
// what platform::EventPump makes of them. The main test runs a table: it pushes a case's whole
// list, polls until nothing is left, has describe turn each input event into a line of text, and
// compares the lines in order. Held buttons and modifiers build up over a case, so the order of
// its events matters. Two further tests cover the timed wait and pointer positions scaled for a
// presenter.
SDL_Event button(bool down, Uint8 which, Uint8 clicks, int x, int y)
{
    SDL_Event e{};
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = which;
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = clicks;
    e.button.x = x;
    e.button.y = y;
    return e;
}

// The event's own button state stays zero, so the flags a move shows can only come from events
// pushed before it: with right and middle held, motion(14, 24) is expected with 0x02 + 0x10 =
// 0x12.
SDL_Event motion(int x, int y)
{
    SDL_Event e{};
    e.type = SDL_MOUSEMOTION;
    e.motion.x = x;
    e.motion.y = y;
    return e;
}

// One step counts as 120 and the flipped direction turns the sign, so wheel(1, 32, 42, true) gives
// -120. A large count is capped: 1000 steps would be 120000, but 32760 is expected, the largest
// multiple of 120 that fits a signed 16-bit value.
SDL_Event wheel(int steps, int x, int y, bool flipped = false)
{
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.y = steps;
    e.wheel.direction = flipped ? SDL_MOUSEWHEEL_FLIPPED : SDL_MOUSEWHEEL_NORMAL;
    e.wheel.mouseX = x;
    e.wheel.mouseY = y;
    return e;
}

// Pushing an event does not touch SDL's own keyboard state, so mod must give the modifiers as they
// stand after this key. Releasing left Shift with right Ctrl still down is KMOD_RCTRL with down
// false, and the next move shows Ctrl without Shift.
SDL_Event key(SDL_Scancode scancode, SDL_Keycode sym, Uint16 mod = KMOD_NONE, bool repeat = false,
              bool down = true)
{
    SDL_Event e{};
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.key.repeat = repeat;
    e.key.keysym.scancode = scancode;
    e.key.keysym.sym = sym;
    e.key.keysym.mod = mod;
    return e;
}

// Losing the focus also lets go of the buttons: after a left press and SDL_WINDOWEVENT_FOCUS_LOST
// the next move is expected with flags 0, although no release was pushed.
SDL_Event window(Uint8 what)
{
    SDL_Event e{};
    e.type = SDL_WINDOWEVENT;
    e.window.event = what;
    return e;
}

// One text event can give several characters. The bytes C3 A9 become 0xe9 and the euro sign 0x80,
// while a lead byte C3 without its continuation is dropped and the x after it still comes through.
SDL_Event text(const char* utf8)
{
    SDL_Event e{};
    e.type = SDL_TEXTINPUT;
    std::strncpy(e.text.text, utf8, sizeof e.text.text - 1);
    return e;
}

SDL_Event plain(Uint32 type)
{
    SDL_Event e{};
    e.type = type;
    return e;
}

// One input event in a line that a failing case shows whole.
std::string describe(const platform::InputEvent& in)
{
    static const char* const buttons[] = {"-", "L", "R", "M"};
    char line[160];
    switch (in.kind)
    {
    case platform::InputKind::MouseMove:
        std::snprintf(line, sizeof line, "move %d,%d flags %#x", in.x, in.y, in.mouseFlags);
        break;
    case platform::InputKind::ButtonDown:
    case platform::InputKind::ButtonUp:
    case platform::InputKind::DoubleClick:
        // A press already counts its own button and a release no longer does. Left is 0x01, right
        // 0x02, Shift 0x04, Ctrl 0x08 and middle 0x10, so middle pressed with right held gives
        // 0x12.
        std::snprintf(line, sizeof line, "%s %s %d,%d flags %#x",
                      in.kind == platform::InputKind::ButtonDown ? "down"
                      : in.kind == platform::InputKind::ButtonUp ? "up"
                                                                 : "dblclk",
                      buttons[static_cast<int>(in.button)], in.x, in.y, in.mouseFlags);
        break;
    case platform::InputKind::Wheel:
        std::snprintf(line, sizeof line, "wheel %+d %d,%d flags %#x", in.wheelDelta, in.x, in.y,
                      in.mouseFlags);
        break;
    case platform::InputKind::KeyDown:
        // The flags follow the high word of a Windows key message: scan code in the low byte,
        // 0x100 for an extended key, 0x2000 with Alt down, 0x4000 for a repeat. Page Up repeated
        // with Alt held is 0x49 + 0x100 + 0x2000 + 0x4000 = 0x6149.
        std::snprintf(line, sizeof line, "key %#x repeat %u flags %#x ctrl %d alt %d shift %d nav %#x",
                      in.key.code, in.key.repeat, in.key.flags, in.key.ctrl, in.key.alt, in.key.shift,
                      in.key.navigation);
        break;
    case platform::InputKind::Char:
        std::snprintf(line, sizeof line, "char %#x", in.character);
        break;
    case platform::InputKind::Activate:
        std::snprintf(line, sizeof line, "activate %d", in.active);
        break;
    case platform::InputKind::Paint:
        return "paint";
    case platform::InputKind::PointerEnter:
        return "enter";
    case platform::InputKind::PointerLeave:
        return "leave";
    case platform::InputKind::Timer:
        return "timer";
    case platform::InputKind::Quit:
        return "quit";
    default:
        return "none";
    }
    return line;
}

class EventPump : public DummyVideoTest
{
};

// The two lists need not be equally long: a plain Return gives a key line and then a char line,
// while a key release or a zero wheel step gives none.
struct Case
{
    const char* name;
    std::vector<SDL_Event> pushed;
    std::vector<std::string> expected;
};

} // namespace

TEST_F(EventPump, TurnsSdlEventsIntoTheGamesInput)
{
    // Double clicks go by parity: SDL keeps counting quick clicks, so 2 and 4 are double clicks
    // and 3 is a plain press again. Left is still down from that third click when right comes with
    // count 4, hence 0x3.
    const Case cases[] = {
        {"each button with its flag, held buttons together",
         {button(true, SDL_BUTTON_LEFT, 1, 10, 20), button(true, SDL_BUTTON_RIGHT, 1, 11, 21),
          button(false, SDL_BUTTON_LEFT, 1, 12, 22), button(true, SDL_BUTTON_MIDDLE, 1, 13, 23),
          motion(14, 24), button(false, SDL_BUTTON_RIGHT, 1, 15, 25),
          button(false, SDL_BUTTON_MIDDLE, 1, 16, 26)},
         {"down L 10,20 flags 0x1", "down R 11,21 flags 0x3", "up L 12,22 flags 0x2",
          "down M 13,23 flags 0x12", "move 14,24 flags 0x12", "up R 15,25 flags 0x10", "up M 16,26 flags 0"}},
        {"an even click count is a double click",
         {button(true, SDL_BUTTON_LEFT, 1, 5, 5), button(false, SDL_BUTTON_LEFT, 1, 5, 5),
          button(true, SDL_BUTTON_LEFT, 2, 5, 5), button(false, SDL_BUTTON_LEFT, 2, 5, 5),
          button(true, SDL_BUTTON_LEFT, 3, 5, 5), button(true, SDL_BUTTON_RIGHT, 4, 6, 6)},
         {"down L 5,5 flags 0x1", "up L 5,5 flags 0", "dblclk L 5,5 flags 0x1", "up L 5,5 flags 0",
          "down L 5,5 flags 0x1", "dblclk R 6,6 flags 0x3"}},
        {"wheel steps of 120 at the pointer",
         {wheel(1, 30, 40), wheel(-1, 31, 41), wheel(1, 32, 42, true), wheel(3, 0, 0), wheel(1000, 0, 0)},
         {"wheel +120 30,40 flags 0", "wheel -120 31,41 flags 0", "wheel -120 32,42 flags 0",
          "wheel +360 0,0 flags 0", "wheel +32760 0,0 flags 0"}},
        {"Shift and Ctrl in the mouse flags",
         {key(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_LSHIFT), button(true, SDL_BUTTON_LEFT, 1, 1, 2),
          key(SDL_SCANCODE_RCTRL, SDLK_RCTRL, KMOD_LSHIFT | KMOD_RCTRL), wheel(1, 3, 4),
          key(SDL_SCANCODE_LSHIFT, SDLK_LSHIFT, KMOD_RCTRL, false, false), motion(5, 6)},
         {"key 0x10 repeat 1 flags 0x2a ctrl 0 alt 0 shift 1 nav 0", "down L 1,2 flags 0x5",
          "key 0x11 repeat 1 flags 0x11d ctrl 1 alt 0 shift 1 nav 0", "wheel +120 3,4 flags 0xd",
          "move 5,6 flags 0x9"}},
        {"key codes with their scan codes; the navigation keys carry 0x40",
         {key(SDL_SCANCODE_A, SDLK_a), key(SDL_SCANCODE_7, SDLK_7), key(SDL_SCANCODE_F1, SDLK_F1),
          key(SDL_SCANCODE_HOME, SDLK_HOME), key(SDL_SCANCODE_LEFT, SDLK_LEFT), key(SDL_SCANCODE_UP, SDLK_UP),
          key(SDL_SCANCODE_RIGHT, SDLK_RIGHT), key(SDL_SCANCODE_DOWN, SDLK_DOWN),
          key(SDL_SCANCODE_DELETE, SDLK_DELETE), key(SDL_SCANCODE_SPACE, SDLK_SPACE)},
         {"key 0x41 repeat 1 flags 0x1e ctrl 0 alt 0 shift 0 nav 0",
          "key 0x37 repeat 1 flags 0x8 ctrl 0 alt 0 shift 0 nav 0",
          "key 0x70 repeat 1 flags 0x3b ctrl 0 alt 0 shift 0 nav 0",
          "key 0x24 repeat 1 flags 0x147 ctrl 0 alt 0 shift 0 nav 0x40",
          "key 0x25 repeat 1 flags 0x14b ctrl 0 alt 0 shift 0 nav 0x40",
          "key 0x26 repeat 1 flags 0x148 ctrl 0 alt 0 shift 0 nav 0x40",
          "key 0x27 repeat 1 flags 0x14d ctrl 0 alt 0 shift 0 nav 0x40",
          "key 0x28 repeat 1 flags 0x150 ctrl 0 alt 0 shift 0 nav 0x40",
          "key 0x2e repeat 1 flags 0x153 ctrl 0 alt 0 shift 0 nav 0x40",
          "key 0x20 repeat 1 flags 0x39 ctrl 0 alt 0 shift 0 nav 0"}},
        {"the layout names the letter; a repeat; Ctrl and Alt",
         {key(SDL_SCANCODE_Q, SDLK_a), key(SDL_SCANCODE_RIGHT, SDLK_RIGHT, KMOD_NONE, true),
          key(SDL_SCANCODE_C, SDLK_c, KMOD_LCTRL), key(SDL_SCANCODE_X, SDLK_x, KMOD_LALT),
          key(SDL_SCANCODE_PAGEUP, SDLK_PAGEUP, KMOD_RALT, true)},
         {"key 0x41 repeat 1 flags 0x10 ctrl 0 alt 0 shift 0 nav 0",
          "key 0x27 repeat 1 flags 0x414d ctrl 0 alt 0 shift 0 nav 0x40",
          "key 0x43 repeat 1 flags 0x2e ctrl 1 alt 0 shift 0 nav 0",
          "key 0x58 repeat 1 flags 0x202d ctrl 0 alt 1 shift 0 nav 0",
          "key 0x21 repeat 1 flags 0x6149 ctrl 0 alt 1 shift 0 nav 0x40"}},
        {"Backspace, Tab, Return and Escape give their characters unless Ctrl or Alt is held",
         {key(SDL_SCANCODE_BACKSPACE, SDLK_BACKSPACE), key(SDL_SCANCODE_TAB, SDLK_TAB),
          key(SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LSHIFT), key(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE),
          key(SDL_SCANCODE_RETURN, SDLK_RETURN, KMOD_LCTRL),
          key(SDL_SCANCODE_ESCAPE, SDLK_ESCAPE, KMOD_LALT)},
         {"key 0x8 repeat 1 flags 0xe ctrl 0 alt 0 shift 0 nav 0", "char 0x8",
          "key 0x9 repeat 1 flags 0xf ctrl 0 alt 0 shift 0 nav 0", "char 0x9",
          "key 0xd repeat 1 flags 0x1c ctrl 0 alt 0 shift 1 nav 0", "char 0xd",
          "key 0x1b repeat 1 flags 0x1 ctrl 0 alt 0 shift 0 nav 0", "char 0x1b",
          "key 0xd repeat 1 flags 0x1c ctrl 1 alt 0 shift 0 nav 0",
          "key 0x1b repeat 1 flags 0x2001 ctrl 0 alt 1 shift 0 nav 0"}},
        {"text in UTF-8 as code page 1252, unmapped and malformed characters dropped",
         // a, e acute, the euro sign, a CJK character, U+0081, a cut sequence, a stray byte, z
         {text("a\xC3\xA9\xE2\x82\xAC\xE4\xB8\xAD\xC2\x81\xC3x\xFFz"), text("\xC5\x93")},
         {"char 0x61", "char 0xe9", "char 0x80", "char 0x78", "char 0x7a", "char 0x9c"}},
        {"focus as activation, exposure as paint, the pointer's coming and going, quit",
         {button(true, SDL_BUTTON_LEFT, 1, 1, 1), window(SDL_WINDOWEVENT_FOCUS_LOST), motion(2, 2),
          window(SDL_WINDOWEVENT_FOCUS_GAINED), window(SDL_WINDOWEVENT_EXPOSED),
          window(SDL_WINDOWEVENT_ENTER), window(SDL_WINDOWEVENT_LEAVE), window(SDL_WINDOWEVENT_CLOSE),
          plain(SDL_QUIT)},
         {"down L 1,1 flags 0x1", "activate 0", "move 2,2 flags 0", "activate 1", "paint", "enter", "leave",
          "quit", "quit"}},
        {"events with no meaning here are dropped",
         {plain(SDL_JOYAXISMOTION), key(SDL_SCANCODE_A, SDLK_a, KMOD_NONE, false, false),
          key(SDL_SCANCODE_APPLICATION, SDLK_APPLICATION), button(true, SDL_BUTTON_X1, 1, 0, 0),
          wheel(0, 0, 0), window(SDL_WINDOWEVENT_MOVED), plain(SDL_CLIPBOARDUPDATE), motion(9, 9)},
         {"move 9,9 flags 0"}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The double-click case ends with left and right still down; a pump carried on into the
        // wheel case would show 0x3 where 0 is expected.
        platform::EventPump pump;
        for (SDL_Event e : c.pushed)
            ASSERT_EQ(SDL_PushEvent(&e), 1);
        std::vector<std::string> got;
        platform::InputEvent in;
        // poll has to pass over meaningless events and go on to the next, not return false for
        // them: the last case has seven such events ahead of its one move.
        while (pump.poll(&in))
            got.push_back(describe(in));
        EXPECT_EQ(got, c.expected);
    }
}

TEST_F(EventPump, WaitIsBoundedAndReturnsWhatArrives)
{
    platform::EventPump pump;
    platform::InputEvent in;
    Uint32 start = SDL_GetTicks();
    // Nothing is queued, so the wait has to run its time out and report failure. The check below
    // allows 25 ms, since whole-millisecond ticks may come out a little short.
    EXPECT_FALSE(pump.wait(&in, 30));
    EXPECT_GE(SDL_GetTicks() - start, 25u);
    SDL_Event e = window(SDL_WINDOWEVENT_MOVED); // dropped: the wait goes on for the next one
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    e = plain(SDL_QUIT);
    ASSERT_EQ(SDL_PushEvent(&e), 1);
    // The 1000 ms are only an upper limit. Both events are queued already, and the dropped one
    // must not end the wait before the quit behind it is taken.
    ASSERT_TRUE(pump.wait(&in, 1000));
    EXPECT_EQ(in.kind, platform::InputKind::Quit);
}

// Full screen scales the 800 x 600 picture to the 1024 x 768 dummy desktop: every pointer position
// reaches the frame in picture pixels, the wheel's too, which SDL leaves in window pixels.
TEST_F(EventPump, FullScreenPositionsAreInPicturePixels)
{
    platform::Presenter presenter;
    platform::PresenterOptions options;
    options.accelerated = false;
    ASSERT_TRUE(presenter.create(options)) << presenter.error();
    int width = 0;
    int height = 0;
    // The expected numbers hold for this window size: 1024 / 800 and 768 / 600 are both 1.28, so
    // the picture fills the window with no bars.
    SDL_GetWindowSize(presenter.sdlWindow(), &width, &height);
    ASSERT_EQ(width, 1024);
    ASSERT_EQ(height, 768);
    // Creating the window queues window events of its own, which would otherwise come out of the
    // pump ahead of the pushed ones.
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
    platform::EventPump pump;
    pump.attach(&presenter);
    SDL_Event pushed[] = {motion(512, 384), button(true, SDL_BUTTON_LEFT, 1, 1023, 767), wheel(1, 512, 384),
                          wheel(-1, 256, 192)};
    // A zeroed event belongs to no window, and SDL scales mouse events only for the window they
    // name, so each must carry the presenter's id.
    pushed[0].motion.windowID = presenter.windowId();
    pushed[1].button.windowID = presenter.windowId();
    pushed[2].wheel.windowID = presenter.windowId();
    pushed[3].wheel.windowID = presenter.windowId();
    for (SDL_Event& e : pushed)
        ASSERT_EQ(SDL_PushEvent(&e), 1);
    std::vector<std::string> got;
    platform::InputEvent in;
    while (pump.poll(&in))
        got.push_back(describe(in));
    // Window pixels are divided by 1.28 and cut to whole numbers: 512 gives 400, and the last
    // column 1023 gives 799.2, so 799, still inside the picture. The wheel lines carry 0x1 because
    // the left button is not released.
    EXPECT_EQ(got,
              (std::vector<std::string>{"move 400,300 flags 0", "down L 799,599 flags 0x1",
                                        "wheel +120 400,300 flags 0x1", "wheel -120 200,150 flags 0x1"}));
}
