// The request queue and the action queue. The user interface and the computer opponents post
// requests on the request queue through the builders; the engine thread drains it, forwards each
// request and pushes it on the action queue, from which the game step executes the actions in
// order. On a networked client the request queue does not queue: it sends each request to the
// host, which sends it back to every machine as an action.
#pragma once

#include "lib/PacketQueue.h"

class NetworkIFace;

// Network message types between machines.
enum NetworkMessageType
{
    NETMSG_CHAT = 1,
    NETMSG_UPDATE = 2,
    NETMSG_REQUEST = 3,
    NETMSG_ACTION = 4,
    NETMSG_PING = 10,
};

class CActionQueue : public CPacketQueue
{
public:
    CActionQueue() = default;
};

class CRequestQueue : public CActionQueue
{
public:
    CRequestQueue() = default;

    // A client sends the request to the host and deletes it; otherwise it is queued.
    void Push(CPacket* packet) override;

    // Sends a message block to the host as a network message: the flag byte, the type, then the
    // header's id and player, the payload length and the payload, all big-endian.
    static void ForwardToHost(NetworkIFace& network, int type, const uint8_t* block, uint32_t extra);
};
