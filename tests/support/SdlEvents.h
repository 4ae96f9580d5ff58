// Events pushed into SDL's own queue for a window, as a person's mouse, wheel and keyboard would
// make them, so that tests go through the real event pump. Each answers false with SDL's reason
// when the queue refuses the event.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <string>

namespace sdlevents
{

// SDL_MOUSEMOTION, SDL_MOUSEBUTTONDOWN or SDL_MOUSEBUTTONUP with the left button, at (x, y).
bool PushMouse(uint32_t windowId, uint32_t type, int x, int y, std::string* why = nullptr);
// A turn of the wheel by whole notches (positive away from the user) with the pointer at (x, y).
bool PushWheel(uint32_t windowId, int notches, int x, int y, std::string* why = nullptr);
// A key going down, then up.
bool PushKey(uint32_t windowId, SDL_Keycode sym, SDL_Scancode code, uint16_t mod = 0,
             std::string* why = nullptr);

} // namespace sdlevents
