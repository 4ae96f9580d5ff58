/*
 * Gives both switches their start values: software keyed copies, acceleration allowed.
 */
#include "Source/addraw/DisplaySwitches.h"

int32_t UseHardwareTransparentBlt = 0;
uint8_t UseHardwareAcceleration = 1;
