// The system cursor through SDL.
#include "platform/Cursor.h"

#include "platform/Video.h"

#include <SDL.h>

namespace platform
{

void showSystemCursor(bool show)
{
    if (!isVideoStarted()) return;
    SDL_ShowCursor(show ? SDL_ENABLE : SDL_DISABLE);
}

bool isSystemCursorShown()
{
    if (!isVideoStarted()) return true;
    // SDL_QUERY asks for the state without changing it.
    return SDL_ShowCursor(SDL_QUERY) == SDL_ENABLE;
}

void updateSystemCursor(bool pointerInWindow, bool sceneHasCursor)
{
    // Hides only when both hold; a pointer outside, or a scene without its own cursor, shows it.
    showSystemCursor(!(pointerInWindow && sceneHasCursor));
}

} // namespace platform
