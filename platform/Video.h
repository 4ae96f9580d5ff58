// The video subsystem of the window layer (SDL2). Started once for the process, counted, so that
// the frame, the keyboard state and the tests can each ask for it. Tests and headless runs set
// SDL_VIDEODRIVER=dummy before they start it.
#pragma once

#include <string>

namespace platform
{

// False when the subsystem cannot start; videoError says why.
bool startVideo();
// Ends the subsystem when the last start is matched.
void stopVideo();
bool isVideoStarted();
std::string videoError();

} // namespace platform
