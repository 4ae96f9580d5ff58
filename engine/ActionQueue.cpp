#include "engine/ActionQueue.h"

#include "engine/Game.h"
#include "lib/MessageIds.h"
#include "net/NetworkIFace.h"

void CRequestQueue::Push(CPacket* packet)
{
    if (!packet) return;
    if (GetGame().IsNetworkClient())
    {
        ForwardToHost(*NetworkIFace::Instance(), NETMSG_REQUEST, packet->GetBlock(), 0);
        delete packet;
        return;
    }
    CActionQueue::Push(packet);
}

void CRequestQueue::ForwardToHost(NetworkIFace& network, int type, const uint8_t* block, uint32_t extra)
{
    if (!block) return;
    PacketHeader h = PacketHeader::Read(block);
    int payload = h.size > kPacketHeaderSize ? h.size - kPacketHeaderSize : 0;
    Packet packet(1024);
    packet.putWord((int16_t)type);
    packet.putWord((int16_t)h.id);
    packet.putWord(h.player);
    packet.putWord((int16_t)payload);
    packet.putData(block + kPacketHeaderSize, payload);
    PostPacketMessage(network.GetCommandQueue(), NETWORK_CMD_SEND, packet, extra);
}
