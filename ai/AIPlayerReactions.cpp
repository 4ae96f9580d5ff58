// A computer opponent's reactions to what happens in the game.
#include "ai/AIPlayer.h"

void CAIPlayer::React(CPacket*) {}
