#include "engine/UpdateBroadcaster.h"

#include "engine/Game.h"

void CUpdateBroadcaster::Push(CPacket* packet)
{
    if (!packet) return;
    if (!GetGame().IsNetworkClient()) m_aiQueue.Push(new CPacket(*packet));
    m_uiQueue.Push(packet);
}
