// The system cursor. The game draws its own cursor: the system's is hidden while the pointer is
// over the window and the scene has a cursor object of its own, and shown otherwise.
#pragma once

namespace platform
{

// Shows or hides the system cursor; nothing while the video subsystem has not started.
void showSystemCursor(bool show);
// Shown unless hidden here (true while the video subsystem has not started).
bool isSystemCursorShown();
// Applies the rule above.
void updateSystemCursor(bool pointerInWindow, bool sceneHasCursor);

} // namespace platform
