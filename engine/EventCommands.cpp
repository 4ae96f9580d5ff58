// The event commands as the engine executes them: the payload is checked against the message's
// size and the sender must be a company of the game before the game object routes the command
// to its current event.
#include "engine/EventCommands.h"

#include "companies/PlayerArray.h"
#include "engine/Game.h"
#include "lib/ByteOrder.h"
#include "lib/Logger.h"
#include "lib/PacketQueue.h"

#include <memory>

namespace
{

// The payload's words when the message carries them and its player exists; else logged and false.
bool readWords(const char* handler, const CPacket& message, int count, int32_t* words)
{
    const int size = message.GetPayloadSize();
    if (size < 4 * count || !message.GetPayload())
    {
        if (theLogger) theLogger->log(LOG_ERROR, "%s: payload of %d bytes is too short", handler, size);
        return false;
    }
    if (!GetGame().GetPlayerArray().GetPlayer(message.GetPlayer()))
    {
        if (theLogger)
            theLogger->log(LOG_ERROR, "%s: player %d does not exist", handler, message.GetPlayer());
        return false;
    }
    for (int i = 0; i < count; ++i)
        words[i] = (int32_t)GetLE32(message.GetPayload() + 4 * i);
    return true;
}

} // namespace

void Engine_DoCmd_EventTimerExpired(CPacket* message)
{
    std::unique_ptr<CPacket> owned(message);
    int32_t words[2];
    if (!readWords("Engine_DoCmd_EventTimerExpired", *message, 2, words)) return;
    GetGame().EventTimerExpired(message->GetPlayer(), words[0], words[1]);
}

void Engine_DoCmd_EventChangedState(CPacket* message)
{
    std::unique_ptr<CPacket> owned(message);
    int32_t words[2];
    if (!readWords("Engine_DoCmd_EventChangedState", *message, 2, words)) return;
    GetGame().EventChangedState(words[0], words[1]);
}

void Engine_DoCmd_EventZeroTimer(CPacket* message)
{
    std::unique_ptr<CPacket> owned(message);
    int32_t words[1];
    if (!readWords("Engine_DoCmd_EventZeroTimer", *message, 1, words)) return;
    // Only the requester's own machine runs its countdown out; its vote then travels as usual.
    if (message->GetPlayer() == GetGame().GetLocalPlayer()) GetGame().ZeroEventTimer(words[0]);
}
