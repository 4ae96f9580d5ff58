// The update broadcaster: the engine posts every update here. It holds no message itself: a push
// gives a copy to the computer opponents' queue (unless this machine is a network client, where
// no computer opponent runs) and passes the message to the user-interface queue.
#pragma once

#include "lib/PacketQueue.h"

class CUpdateBroadcaster : public CPacketQueue
{
public:
    CUpdateBroadcaster(CPacketQueue& aiQueue, CPacketQueue& uiQueue) : m_aiQueue(aiQueue), m_uiQueue(uiQueue)
    {
    }

    void Push(CPacket* packet) override;

private:
    CPacketQueue& m_aiQueue;
    CPacketQueue& m_uiQueue;
};
