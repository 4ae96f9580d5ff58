// The AI's text commands and their dispatch.
#include "ai/AITextCommand.h"

#include "ai/AIPlayer.h"

CAIMove* ParseAICommand(const char*, int16_t, int32_t, int32_t)
{
    return nullptr;
}

void CAIPlayer::RunTextCommand(CPacket*) {}
