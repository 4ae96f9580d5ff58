// Empties the application's queues between a test's steps, so that what one step posted never
// reaches the next.
#pragma once

#include "app/shell/VaspApp.h"
#include "lib/Packet.h"
#include "lib/PacketQueue.h"
#include "net/NetworkIFace.h"

// The request, action, interface-update and AI queues; with network, the network layer's command
// queue too.
inline void DrainAppQueues(bool network = false)
{
    for (CPacketQueue* q :
         {(CPacketQueue*)&GetApp().GetRequestQueue(), (CPacketQueue*)&GetApp().GetActionQueue(),
          &GetApp().GetUIUpdateQueue(), &GetApp().GetAIQueue(),
          network ? &NetworkIFace::Instance()->GetCommandQueue() : nullptr})
        while (CPacket* p = q ? q->Pop() : nullptr)
            delete p;
}
