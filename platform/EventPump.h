// The window's input as the game's code knows it from its original platform: SDL's events turned
// into small plain input events with the platform's words: mouse-key flags, double clicks, wheel
// steps of 120, virtual-key codes and the key message's flags word, characters in code page 1252.
// The frame maps them to the toolkit. SDL events that mean nothing here are dropped; render resets
// go to the presenter, the frame timer's events come out as timer events.
//
// User-interface thread only (SDL's event loop runs there).
#pragma once

#include <cstdint>
#include <deque>
#include <string>

union SDL_Event;

namespace platform
{

class Presenter;

// Mouse-key flags as the mouse messages carry them.
constexpr uint32_t kMouseLeft = 0x01;
constexpr uint32_t kMouseRight = 0x02;
constexpr uint32_t kMouseShift = 0x04;
constexpr uint32_t kMouseControl = 0x08;
constexpr uint32_t kMouseMiddle = 0x10;

// Bits of the key message's flags word (the scan code is in bits 0 to 7).
constexpr uint32_t kKeyExtended = 0x100;
constexpr uint32_t kKeyAltDown = 0x2000;
constexpr uint32_t kKeyRepeat = 0x4000;
// The scan-code bit the navigation keys carry: the seventh word of the key record.
constexpr uint32_t kKeyNavigationBit = 0x40;

// One wheel notch.
constexpr int kWheelStep = 120;

// Virtual-key codes the game names.
constexpr uint32_t kVkBack = 0x08;
constexpr uint32_t kVkTab = 0x09;
constexpr uint32_t kVkReturn = 0x0D;
constexpr uint32_t kVkShift = 0x10;
constexpr uint32_t kVkControl = 0x11;
constexpr uint32_t kVkMenu = 0x12; // Alt
constexpr uint32_t kVkEscape = 0x1B;
constexpr uint32_t kVkSpace = 0x20;
constexpr uint32_t kVkPrior = 0x21; // Page Up
constexpr uint32_t kVkNext = 0x22;  // Page Down
constexpr uint32_t kVkEnd = 0x23;
constexpr uint32_t kVkHome = 0x24;
constexpr uint32_t kVkLeft = 0x25;
constexpr uint32_t kVkUp = 0x26;
constexpr uint32_t kVkRight = 0x27;
constexpr uint32_t kVkDown = 0x28;
constexpr uint32_t kVkInsert = 0x2D;
constexpr uint32_t kVkDelete = 0x2E;
constexpr uint32_t kVkF1 = 0x70; // F2 to F12 follow

enum class InputKind
{
    None,
    MouseMove,    // x, y, mouseFlags
    ButtonDown,   // button, x, y, mouseFlags (the button's own flag included)
    ButtonUp,     // button, x, y, mouseFlags (the button's own flag no longer set)
    DoubleClick,  // button, x, y, mouseFlags: the second press of a double click, in place of its down
    Wheel,        // wheelDelta, x, y, mouseFlags
    KeyDown,      // key
    Char,         // character
    Activate,     // active: the window gained (true) or lost (false) the focus
    Paint,        // the window must be painted again, whole
    PointerEnter, // the pointer came into the window
    PointerLeave, // the pointer left the window
    Timer,        // the frame timer's pulse (platform/FrameTimer.h)
    Quit,         // the user closed the window or the program was asked to end
};

enum class MouseButton
{
    None,
    Left,
    Right,
    Middle,
};

// A key-down as the key message carried it.
struct KeyInput
{
    uint32_t code = 0;   // virtual-key code
    uint32_t repeat = 0; // repeat count: 1
    uint32_t flags = 0;  // scan code | kKeyExtended | kKeyAltDown | kKeyRepeat
    bool ctrl = false;
    bool alt = false;
    bool shift = false;
    uint32_t navigation = 0; // flags & kKeyNavigationBit
};

struct InputEvent
{
    InputKind kind = InputKind::None;
    MouseButton button = MouseButton::None;
    int x = 0; // pointer position in picture pixels (the logical size when full screen)
    int y = 0;
    uint32_t mouseFlags = 0; // kMouse* of the buttons held and of Shift and Ctrl
    int wheelDelta = 0;      // a multiple of kWheelStep, positive away from the user
    KeyInput key;
    uint8_t character = 0; // code page 1252
    bool active = false;
};

class EventPump
{
public:
    EventPump();
    ~EventPump();
    EventPump(const EventPump&) = delete;
    EventPump& operator=(const EventPump&) = delete;

    // The presenter that receives the render resets and puts wheel positions into picture pixels;
    // null: resets are dropped and positions stay as SDL gives them.
    void attach(Presenter* presenter) { m_presenter = presenter; }

    // The next input event, from what is already queued: false when there is none.
    bool poll(InputEvent* out);
    // The same, waiting at most timeoutMs for SDL's next event.
    bool wait(InputEvent* out, int timeoutMs);

    // The buttons held and Shift and Ctrl, as the pump last saw them.
    uint32_t mouseFlags() const;

private:
    void translate(const SDL_Event& event);
    void translateKey(const SDL_Event& event);
    void translateText(const char* utf8);
    void push(const InputEvent& event) { m_ready.push_back(event); }

    Presenter* m_presenter = nullptr;
    std::deque<InputEvent> m_ready;
    uint32_t m_buttons = 0;   // kMouseLeft, kMouseRight, kMouseMiddle
    uint32_t m_modifiers = 0; // SDL's key modifiers from the last key event
};

// A UTF-8 text in code page 1252; characters without a place there (and malformed bytes) are
// dropped.
std::string utf8ToCp1252(const char* utf8);

} // namespace platform
