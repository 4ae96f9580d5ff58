// Two switches of the display code, set from the main ini's Display section at start-up.
#pragma once

#include <cstdint>

// Non-zero: transparent copies are left to the display device. Off before reading.
extern int32_t UseHardwareTransparentBlt;
// The display device may accelerate drawing. On before reading.
extern uint8_t UseHardwareAcceleration;
