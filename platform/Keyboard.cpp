// Modifier keys from SDL's keyboard state (either key of a pair counts).
#include "platform/Keyboard.h"

#include "platform/Video.h"

#include <SDL.h>

namespace platform
{

KeyModifiers getKeyModifiers()
{
    KeyModifiers state;
    if (!isVideoStarted()) return state;
    SDL_Keymod mod = SDL_GetModState();
    state.ctrl = (mod & KMOD_CTRL) != 0;
    state.shift = (mod & KMOD_SHIFT) != 0;
    state.alt = (mod & KMOD_ALT) != 0;
    return state;
}

} // namespace platform
