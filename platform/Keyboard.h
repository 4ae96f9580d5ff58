// The keyboard's modifier state as the window layer last saw it: what the toolkit's pulse puts
// into the pointer's flags. All up while the video subsystem has not started.
#pragma once

namespace platform
{

struct KeyModifiers
{
    bool ctrl = false;
    bool shift = false;
    bool alt = false;
};

KeyModifiers getKeyModifiers();

} // namespace platform
