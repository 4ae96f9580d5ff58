// SDL's events in the words of the game's input: the key table gives each key its virtual-key
// code and PC scan code, the modifiers and held buttons are tracked from the events themselves
// (so events pushed by tests read exactly like real ones), and text arrives as code page 1252.
#include "platform/EventPump.h"

#include "platform/FrameTimer.h"
#include "platform/Presenter.h"

#include <SDL.h>

#include <climits>

namespace platform
{

namespace
{

struct KeyCode
{
    SDL_Scancode key;
    uint32_t vk;
    uint32_t scan; // PC scan code, kKeyExtended for the keys of the extended set
};

// The keys the game uses. Letters and digits take their code from the layout (the keycode); every
// other key is known by its position.
constexpr KeyCode kKeys[] = {
    {SDL_SCANCODE_ESCAPE, kVkEscape, 0x01},
    {SDL_SCANCODE_MINUS, 0xBD, 0x0C},
    {SDL_SCANCODE_EQUALS, 0xBB, 0x0D},
    {SDL_SCANCODE_BACKSPACE, kVkBack, 0x0E},
    {SDL_SCANCODE_TAB, kVkTab, 0x0F},
    {SDL_SCANCODE_LEFTBRACKET, 0xDB, 0x1A},
    {SDL_SCANCODE_RIGHTBRACKET, 0xDD, 0x1B},
    {SDL_SCANCODE_RETURN, kVkReturn, 0x1C},
    {SDL_SCANCODE_LCTRL, kVkControl, 0x1D},
    {SDL_SCANCODE_SEMICOLON, 0xBA, 0x27},
    {SDL_SCANCODE_APOSTROPHE, 0xDE, 0x28},
    {SDL_SCANCODE_GRAVE, 0xC0, 0x29},
    {SDL_SCANCODE_LSHIFT, kVkShift, 0x2A},
    {SDL_SCANCODE_BACKSLASH, 0xDC, 0x2B},
    {SDL_SCANCODE_COMMA, 0xBC, 0x33},
    {SDL_SCANCODE_PERIOD, 0xBE, 0x34},
    {SDL_SCANCODE_SLASH, 0xBF, 0x35},
    {SDL_SCANCODE_RSHIFT, kVkShift, 0x36},
    {SDL_SCANCODE_KP_MULTIPLY, 0x6A, 0x37},
    {SDL_SCANCODE_LALT, kVkMenu, 0x38},
    {SDL_SCANCODE_SPACE, kVkSpace, 0x39},
    {SDL_SCANCODE_CAPSLOCK, 0x14, 0x3A},
    {SDL_SCANCODE_F1, kVkF1, 0x3B},
    {SDL_SCANCODE_F2, kVkF1 + 1, 0x3C},
    {SDL_SCANCODE_F3, kVkF1 + 2, 0x3D},
    {SDL_SCANCODE_F4, kVkF1 + 3, 0x3E},
    {SDL_SCANCODE_F5, kVkF1 + 4, 0x3F},
    {SDL_SCANCODE_F6, kVkF1 + 5, 0x40},
    {SDL_SCANCODE_F7, kVkF1 + 6, 0x41},
    {SDL_SCANCODE_F8, kVkF1 + 7, 0x42},
    {SDL_SCANCODE_F9, kVkF1 + 8, 0x43},
    {SDL_SCANCODE_F10, kVkF1 + 9, 0x44},
    {SDL_SCANCODE_NUMLOCKCLEAR, 0x90, 0x45 | kKeyExtended},
    {SDL_SCANCODE_SCROLLLOCK, 0x91, 0x46},
    {SDL_SCANCODE_KP_7, 0x67, 0x47},
    {SDL_SCANCODE_KP_8, 0x68, 0x48},
    {SDL_SCANCODE_KP_9, 0x69, 0x49},
    {SDL_SCANCODE_KP_MINUS, 0x6D, 0x4A},
    {SDL_SCANCODE_KP_4, 0x64, 0x4B},
    {SDL_SCANCODE_KP_5, 0x65, 0x4C},
    {SDL_SCANCODE_KP_6, 0x66, 0x4D},
    {SDL_SCANCODE_KP_PLUS, 0x6B, 0x4E},
    {SDL_SCANCODE_KP_1, 0x61, 0x4F},
    {SDL_SCANCODE_KP_2, 0x62, 0x50},
    {SDL_SCANCODE_KP_3, 0x63, 0x51},
    {SDL_SCANCODE_KP_0, 0x60, 0x52},
    {SDL_SCANCODE_KP_PERIOD, 0x6E, 0x53},
    {SDL_SCANCODE_F11, kVkF1 + 10, 0x57},
    {SDL_SCANCODE_F12, kVkF1 + 11, 0x58},
    {SDL_SCANCODE_KP_ENTER, kVkReturn, 0x1C | kKeyExtended},
    {SDL_SCANCODE_RCTRL, kVkControl, 0x1D | kKeyExtended},
    {SDL_SCANCODE_KP_DIVIDE, 0x6F, 0x35 | kKeyExtended},
    {SDL_SCANCODE_PRINTSCREEN, 0x2C, 0x37 | kKeyExtended},
    {SDL_SCANCODE_RALT, kVkMenu, 0x38 | kKeyExtended},
    {SDL_SCANCODE_PAUSE, 0x13, 0x45},
    {SDL_SCANCODE_HOME, kVkHome, 0x47 | kKeyExtended},
    {SDL_SCANCODE_UP, kVkUp, 0x48 | kKeyExtended},
    {SDL_SCANCODE_PAGEUP, kVkPrior, 0x49 | kKeyExtended},
    {SDL_SCANCODE_LEFT, kVkLeft, 0x4B | kKeyExtended},
    {SDL_SCANCODE_RIGHT, kVkRight, 0x4D | kKeyExtended},
    {SDL_SCANCODE_END, kVkEnd, 0x4F | kKeyExtended},
    {SDL_SCANCODE_DOWN, kVkDown, 0x50 | kKeyExtended},
    {SDL_SCANCODE_PAGEDOWN, kVkNext, 0x51 | kKeyExtended},
    {SDL_SCANCODE_INSERT, kVkInsert, 0x52 | kKeyExtended},
    {SDL_SCANCODE_DELETE, kVkDelete, 0x53 | kKeyExtended},
};

// Scan codes of the letter and digit rows by position.
constexpr uint8_t kLetterScan[26] = {0x1E, 0x30, 0x2E, 0x20, 0x12, 0x21, 0x22, 0x23, 0x17,
                                     0x24, 0x25, 0x26, 0x32, 0x31, 0x18, 0x19, 0x10, 0x13,
                                     0x1F, 0x14, 0x16, 0x2F, 0x11, 0x2D, 0x15, 0x2C};

// The scan code comes from the key's position and the virtual-key code from what the layout makes
// of it: on a French keyboard the key in the Q position gives scan 0x10 and 'A', and the first
// digit key, which gives '&', falls back to '1' with scan 0x02. Keys outside the letter and digit
// rows have both from the table. False, with both outputs untouched, for a key found in neither.
bool lookUpKey(const SDL_Keysym& sym, uint32_t* vk, uint32_t* scan)
{
    // SDL numbers the letters A to Z, then the digits 1 to 9, then 0, without gaps; the range
    // tests and subtractions here rest on that. The 0 key gives 0x02 + 9 = 0x0B, next after 9 as
    // on the keyboard.
    if (sym.scancode >= SDL_SCANCODE_A && sym.scancode <= SDL_SCANCODE_Z)
        *scan = kLetterScan[sym.scancode - SDL_SCANCODE_A];
    else if (sym.scancode >= SDL_SCANCODE_1 && sym.scancode <= SDL_SCANCODE_0)
        *scan = 0x02 + (sym.scancode - SDL_SCANCODE_1);
    else
    {
        for (const KeyCode& key : kKeys)
            if (key.key == sym.scancode)
            {
                *vk = key.vk;
                *scan = key.scan;
                return true;
            }
        return false;
    }
    // The layout decides which letter or digit a key gives; a key of the letter rows that gives
    // neither is known by its position.
    if (sym.sym >= SDLK_a && sym.sym <= SDLK_z)
        *vk = static_cast<uint32_t>('A' + (sym.sym - SDLK_a));
    else if (sym.sym >= SDLK_0 && sym.sym <= SDLK_9)
        *vk = static_cast<uint32_t>(sym.sym);
    else if (sym.scancode <= SDL_SCANCODE_Z)
        *vk = static_cast<uint32_t>('A' + (sym.scancode - SDL_SCANCODE_A));
    else
        *vk = sym.scancode == SDL_SCANCODE_0 ? '0'
                                             : static_cast<uint32_t>('1' + (sym.scancode - SDL_SCANCODE_1));
    return true;
}

// Code page 1252's characters 0x80 to 0x9F; 0: no character there.
constexpr uint16_t kCp1252High[32] = {0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017D, 0,
                                      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178};

// Gives -1 when the code page has no such character. Below 0x80 and from 0xA0 to 0xFF the numbers
// agree with Unicode; 0x80 to 0x9F come only from the table, whose index is the offset: U+20AC at
// 0 gives 0x80, and U+2019 at 18 gives 0x92. The control codes U+0080 to U+009F have no entry and
// so give -1.
int toCp1252(uint32_t codePoint)
{
    if (codePoint < 0x80 || (codePoint >= 0xA0 && codePoint <= 0xFF)) return static_cast<int>(codePoint);
    for (int i = 0; i < 32; ++i)
        if (kCp1252High[i] != 0 && kCp1252High[i] == codePoint) return 0x80 + i;
    return -1;
}

} // namespace

// Characters outside the code page and broken sequences are dropped, and null gives an empty
// string. For the two bytes C3 A9 the lead leaves 3 with one more byte to come, and (3 << 6) |
// 0x29 = 0xE9 goes out as one byte.
std::string utf8ToCp1252(const char* utf8)
{
    std::string out;
    const auto* p = reinterpret_cast<const unsigned char*>(utf8);
    while (p && *p)
    {
        unsigned char lead = *p++;
        int more = 0;
        uint32_t codePoint = 0;
        if (lead < 0x80)
            codePoint = lead;
        else if ((lead & 0xE0) == 0xC0)
            more = 1, codePoint = lead & 0x1F;
        else if ((lead & 0xF0) == 0xE0)
            more = 2, codePoint = lead & 0x0F;
        else if ((lead & 0xF8) == 0xF0)
            more = 3, codePoint = lead & 0x07;
        else
            continue; // a stray continuation byte or no UTF-8 at all
        bool whole = true;
        for (int i = 0; i < more; ++i)
        {
            // The byte that breaks a sequence is not consumed, so the outer loop starts afresh on
            // it. The terminating zero fails this test too, so a sequence cut short at the end
            // never reads past the string.
            if ((*p & 0xC0) != 0x80)
            {
                whole = false;
                break;
            }
            codePoint = (codePoint << 6) | (*p++ & 0x3F);
        }
        if (!whole) continue;
        int character = toCp1252(codePoint);
        // Leaves out -1, and 0 as well, which the overlong pair C0 80 would decode to.
        if (character > 0) out.push_back(static_cast<char>(character));
    }
    return out;
}

EventPump::EventPump()
{
    // SDL sends SDL_TEXTINPUT only while text input is on, and translateText lives on those
    // events.
    SDL_StartTextInput();
}

EventPump::~EventPump() = default;

uint32_t EventPump::mouseFlags() const
{
    uint32_t flags = m_buttons;
    if (m_modifiers & KMOD_SHIFT) flags |= kMouseShift;
    if (m_modifiers & KMOD_CTRL) flags |= kMouseControl;
    return flags;
}

bool EventPump::poll(InputEvent* out)
{
    SDL_Event event;
    // One SDL event may give no input, as a key release does, or two, as Return does (KeyDown,
    // then Char). So events are translated until something is queued, and what is left over waits
    // for the next call.
    while (m_ready.empty() && SDL_PollEvent(&event))
        translate(event);
    if (m_ready.empty()) return false;
    *out = m_ready.front();
    m_ready.pop_front();
    return true;
}

bool EventPump::wait(InputEvent* out, int timeoutMs)
{
    if (poll(out)) return true;
    uint32_t deadline = SDL_GetTicks() + static_cast<uint32_t>(timeoutMs > 0 ? timeoutMs : 0);
    SDL_Event event;
    for (;;)
    {
        // The signed difference stays right when the 32-bit tick count wraps: with a deadline of
        // 10 and ticks at 0xFFFFFFF0, 26 ms are left. It is taken again on every pass, so events
        // that give no input do not lengthen the wait.
        int left = static_cast<int>(deadline - SDL_GetTicks());
        if (left <= 0 || !SDL_WaitEventTimeout(&event, left)) return poll(out);
        translate(event);
        if (poll(out)) return true;
    }
}

// The buttons that have mouse messages; the side buttons have none.
static bool lookUpButton(Uint8 button, uint32_t* flag, MouseButton* which)
{
    if (button == SDL_BUTTON_LEFT)
        *flag = kMouseLeft, *which = MouseButton::Left;
    else if (button == SDL_BUTTON_RIGHT)
        *flag = kMouseRight, *which = MouseButton::Right;
    else if (button == SDL_BUTTON_MIDDLE)
        *flag = kMouseMiddle, *which = MouseButton::Middle;
    else
        return false;
    return true;
}

void EventPump::translate(const SDL_Event& event)
{
    InputEvent input;
    if (event.type == FrameTimer::eventType())
    {
        FrameTimer::taken(event.user.data1);
        input.kind = InputKind::Timer;
        push(input);
        return;
    }
    switch (event.type)
    {
    case SDL_QUIT:
        input.kind = InputKind::Quit;
        push(input);
        return;
    case SDL_KEYDOWN:
    case SDL_KEYUP:
        translateKey(event);
        return;
    case SDL_TEXTINPUT:
        translateText(event.text.text);
        return;
    case SDL_MOUSEMOTION:
        input.kind = InputKind::MouseMove;
        input.x = event.motion.x;
        input.y = event.motion.y;
        input.mouseFlags = mouseFlags();
        push(input);
        return;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
    {
        uint32_t flag = 0;
        if (!lookUpButton(event.button.button, &flag, &input.button)) return;
        // m_buttons changes before mouseFlags reads it, so a press carries its own button's flag
        // and a release no longer does.
        bool down = event.type == SDL_MOUSEBUTTONDOWN;
        if (down)
            m_buttons |= flag;
        else
            m_buttons &= ~flag;
        // Each second press of a run of clicks is a double click, as the window's messages have it.
        input.kind = !down ? InputKind::ButtonUp
                           : (event.button.clicks % 2 == 0 ? InputKind::DoubleClick : InputKind::ButtonDown);
        input.x = event.button.x;
        input.y = event.button.y;
        input.mouseFlags = mouseFlags();
        push(input);
        return;
    }
    case SDL_MOUSEWHEEL:
    {
        Sint32 steps = event.wheel.y;
        // A flipped wheel (natural scrolling) reports its steps with the sign reversed; this turns
        // them back.
        if (event.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) steps = -steps;
        if (steps == 0) return; // a sideways wheel: no message here
        // Both bounds below are rounded toward zero to whole steps. Were a step 120, the greatest
        // delta would be 32767 - 7 = 32760 and the least -32768 + 8 = -32760, as the remainder of
        // a negative number is negative.
        long delta = static_cast<long>(steps) * kWheelStep;
        // The message carries the delta in 16 bits.
        delta = delta > SHRT_MAX ? SHRT_MAX - SHRT_MAX % kWheelStep : delta;
        delta = delta < SHRT_MIN ? SHRT_MIN - SHRT_MIN % kWheelStep : delta;
        input.kind = InputKind::Wheel;
        input.wheelDelta = static_cast<int>(delta);
        input.x = event.wheel.mouseX;
        input.y = event.wheel.mouseY;
        // The wheel event has its position in window coordinates; without a presenter they are
        // passed on as they are.
        if (m_presenter)
            m_presenter->windowToPicture(event.wheel.mouseX, event.wheel.mouseY, &input.x, &input.y);
        input.mouseFlags = mouseFlags();
        push(input);
        return;
    }
    case SDL_WINDOWEVENT:
        switch (event.window.event)
        {
        case SDL_WINDOWEVENT_FOCUS_GAINED:
        case SDL_WINDOWEVENT_FOCUS_LOST:
            input.kind = InputKind::Activate;
            input.active = event.window.event == SDL_WINDOWEVENT_FOCUS_GAINED;
            if (!input.active)
            {
                // Keys and buttons let go elsewhere never reach us.
                m_buttons = 0;
                // Buttons still held when focus returns count as up until pressed anew, and the
                // modifiers stay empty until the next key event.
                m_modifiers = 0;
            }
            break;
        case SDL_WINDOWEVENT_EXPOSED:
            input.kind = InputKind::Paint;
            break;
        case SDL_WINDOWEVENT_ENTER:
            input.kind = InputKind::PointerEnter;
            break;
        case SDL_WINDOWEVENT_LEAVE:
            input.kind = InputKind::PointerLeave;
            break;
        case SDL_WINDOWEVENT_CLOSE:
            // Closing the last window makes SDL send SDL_QUIT as well, so one close can give two
            // Quit inputs.
            input.kind = InputKind::Quit;
            break;
        default:
            return;
        }
        push(input);
        return;
    case SDL_RENDER_TARGETS_RESET:
        // Goes straight to the presenter and queues no input, so a wait under way goes on.
        if (m_presenter) m_presenter->noteTargetsReset();
        return;
    case SDL_RENDER_DEVICE_RESET:
        if (m_presenter) m_presenter->noteDeviceReset();
        return;
    default:
        return;
    }
}

void EventPump::translateKey(const SDL_Event& event)
{
    const SDL_Keysym& sym = event.key.keysym;
    // SDL gives the modifiers as they stand after the key; the mouse flags follow them.
    m_modifiers = sym.mod;
    // Releases still count for the modifiers above; were this return to come before that line, a
    // released Shift would stay in mouseFlags.
    if (event.type != SDL_KEYDOWN) return; // the game has no key-up messages

    uint32_t vk = 0;
    uint32_t scan = 0;
    if (!lookUpKey(sym, &vk, &scan)) return;
    InputEvent input;
    input.kind = InputKind::KeyDown;
    input.key.code = vk;
    // SDL sends each auto-repeat as an event of its own, so one event stands for one press;
    // kKeyRepeat below marks those that repeat.
    input.key.repeat = 1;
    input.key.ctrl = (sym.mod & KMOD_CTRL) != 0;
    input.key.alt = (sym.mod & KMOD_ALT) != 0;
    input.key.shift = (sym.mod & KMOD_SHIFT) != 0;
    // The scan code may already carry kKeyExtended from the table, which tells, for one, the right
    // Ctrl from the left; the state bits are added on top.
    input.key.flags = scan;
    if (input.key.alt) input.key.flags |= kKeyAltDown;
    if (event.key.repeat) input.key.flags |= kKeyRepeat;
    input.key.navigation = input.key.flags & kKeyNavigationBit;
    push(input);

    // These four characters come from their keys, not from SDL's text input.
    if (input.key.ctrl || input.key.alt) return;
    // The character is the virtual-key code itself and follows its KeyDown in the queue. Keypad
    // Enter shares kVkReturn, so it gives one too.
    if (vk == kVkBack || vk == kVkTab || vk == kVkReturn || vk == kVkEscape)
    {
        InputEvent character;
        character.kind = InputKind::Char;
        character.character = static_cast<uint8_t>(vk);
        push(character);
    }
}

void EventPump::translateText(const char* utf8)
{
    for (char c : utf8ToCp1252(utf8))
    {
        InputEvent input;
        input.kind = InputKind::Char;
        // Goes through uint8_t because char may be signed: 0xE9 would otherwise arrive as -23.
        input.character = static_cast<uint8_t>(c);
        push(input);
    }
}

} // namespace platform
