/*
 * Checks a handler makes before it acts, and the hand-over after. A missing payload or player
 * gives null, and the handler must stop there. The payload pointer leads into the message's own
 * block, so it is used before the message is pushed on.
 */
#include "engine/CommandSupport.h"

#include "app/shell/VaspApp.h"
#include "companies/PlayerArray.h"
#include "engine/Game.h"
#include "engine/UpdateBroadcaster.h"
#include "lib/Logger.h"
#include "lib/PacketQueue.h"

uint8_t* CommandPayload(const char* handler, CPacket& message, int size)
{
    const int have = message.GetPayloadSize();
    if (have < size || !message.GetBlock())
    {
        if (theLogger) theLogger->log(LOG_ERROR, "%s: payload of %d bytes is too short", handler, have);
        return nullptr;
    }
    return message.GetBlock() + kPacketHeaderSize;
}

CPlayer* CommandPlayer(const char* handler, const CPacket& message)
{
    CPlayer* player = GetGame().GetPlayerArray().GetPlayer(message.GetPlayer());
    if (!player && theLogger) theLogger->log(LOG_ERROR, "%s: player=%d", handler, message.GetPlayer());
    return player;
}

void PostCommandAs(int id, CPacket* message)
{
    message->SetType(id);
    GetApp().GetUpdateBroadcaster().Push(message);
}

bool MayUseSharedControl(int player, bool anyPlayerMay)
{
    // With host player 2 and the option off, a network game admits player 2 and refuses player 3.
    return GetGame().IsSinglePlayer() || anyPlayerMay ||
           (GetGame().m_iHostPlayer >= 0 && player == GetGame().m_iHostPlayer);
}
