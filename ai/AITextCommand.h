// The AI's text commands: a short typed text that names one move ("build", "asp", "asf", "upt",
// "ups", "upe", "sl", "inf") and its arguments, turned into that move.
#pragma once

#include <cstdint>

class CAIMove;

// The move the text names for the player, new and owned by the caller, or null when the text names
// no valid move. a and b are the numbers carried with the text (the influence command's).
CAIMove* ParseAICommand(const char* text, int16_t player, int32_t a, int32_t b);
