// A machine's network interface, and a command posted to it, from any thread of the process.
#pragma once

#include "lib/Machine.h"
#include "lib/PacketQueue.h"
#include "net/NetworkIFace.h"

inline NetworkIFace& NetworkOf(int machine)
{
    MachineScope scope(machine);
    return *NetworkIFace::Instance();
}

inline void PostToNetwork(int machine, int id, Packet& packet, uint32_t extra = 0)
{
    PostPacketMessage(NetworkOf(machine).GetCommandQueue(), id, packet, extra);
}
