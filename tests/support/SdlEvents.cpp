/*
 * Each function fills a zeroed SDL event for the given window and hands it to one shared helper,
 * which queues it and reports a refusal.
 */
#include "tests/support/SdlEvents.h"

namespace sdlevents
{
namespace
{

bool Push(SDL_Event& event, std::string* why)
{
    // SDL answers 1 only when the event was queued; a filtered event (0) counts as refused, just
    // like an error.
    if (SDL_PushEvent(&event) == 1) return true;
    if (why) *why = SDL_GetError();
    return false;
}

} // namespace

bool PushMouse(uint32_t windowId, uint32_t type, int x, int y, std::string* why)
{
    SDL_Event e{};
    e.type = type;
    if (type == SDL_MOUSEMOTION)
    {
        e.motion.windowID = windowId;
        e.motion.state = 0;
        e.motion.x = x;
        e.motion.y = y;
        return Push(e, why);
    }
    e.button.windowID = windowId;
    e.button.button = SDL_BUTTON_LEFT;
    // Every type other than motion is filled in as a button event, and anything but a button down
    // gets the released state.
    e.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
    e.button.clicks = 1;
    e.button.x = x;
    e.button.y = y;
    return Push(e, why);
}

bool PushWheel(uint32_t windowId, int notches, int x, int y, std::string* why)
{
    SDL_Event e{};
    e.type = SDL_MOUSEWHEEL;
    e.wheel.windowID = windowId;
    e.wheel.y = notches;
    e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
    e.wheel.mouseX = x;
    e.wheel.mouseY = y;
    return Push(e, why);
}

bool PushKey(uint32_t windowId, SDL_Keycode sym, SDL_Scancode code, uint16_t mod, std::string* why)
{
    SDL_Event e{};
    e.type = SDL_KEYDOWN;
    e.key.windowID = windowId;
    e.key.state = SDL_PRESSED;
    e.key.keysym.sym = sym;
    e.key.keysym.scancode = code;
    e.key.keysym.mod = mod;
    // The release is not sent when the press was refused; otherwise the same event is reused, so
    // key, scancode and modifiers match.
    if (!Push(e, why)) return false;
    e.type = SDL_KEYUP;
    e.key.state = SDL_RELEASED;
    return Push(e, why);
}

} // namespace sdlevents
