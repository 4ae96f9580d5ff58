// The debugger's output channel. Lines written here show only when a debugger is attached, as
// they would on the platform the game came from.
#pragma once

namespace platform
{

void debugOutput(const char* text);

} // namespace platform
