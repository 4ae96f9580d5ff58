/*
 * Carries messages between several machines in one process by taking the commands each machine
 * queues for its session layer and acting them out on the machines concerned. Hosting or joining
 * gives a node its player id and admits it, and only admitted nodes send or receive. Work on a
 * machine's network or application is done inside a MachineScope for that machine. A session must
 * be hosted before another node's join is handled, or that join fails. Start runs Pump repeatedly
 * on a thread, and m_pumpLock keeps passes and the adding of machines apart.
 */
#include "tests/support/MachineLink.h"

#include "app/shell/VaspApp.h"
#include "engine/ActionQueue.h"
#include "engine/UpdateBroadcaster.h"
#include "lib/Logger.h"
#include "lib/Machine.h"
#include "lib/MessageIds.h"
#include "lib/Packet.h"
#include "lib/PacketQueue.h"
#include "net/NetworkIFace.h"

#include <memory>
#include <string>

namespace
{

// The type word of the host's admission message.
constexpr int16_t kAcceptedType = 9;

std::string readString(Packet& packet)
{
    std::string text;
    packet.getCString(text);
    return text;
}

} // namespace

MachineLink::~MachineLink()
{
    // The thread uses this object's members, and destroying a std::thread that is still joinable
    // would terminate the process.
    Stop();
}

void MachineLink::AddMachine(int machine)
{
    std::lock_guard<std::mutex> hold(m_pumpLock);
    Node node;
    node.machine = machine;
    m_nodes.push_back(node);
}

void MachineLink::Start(std::chrono::milliseconds period)
{
    // Ends a thread from an earlier Start first, as assigning over a joinable std::thread
    // terminates the process. Stop leaves m_stop true, hence the reset after it.
    Stop();
    m_stop = false;
    m_thread = std::thread(
        [this, period]
        {
            while (!m_stop.load())
            {
                Pump();
                // The period is a pause after each pass, so Stop may wait for a pass and a whole
                // period.
                std::this_thread::sleep_for(period);
            }
        });
}

void MachineLink::Stop()
{
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
}

// Empties each machine's queue in turn and answers how many commands were handled. A command
// queued meanwhile on a machine already passed waits for the next call.
int MachineLink::Pump()
{
    std::lock_guard<std::mutex> hold(m_pumpLock);
    int handled = 0;
    for (Node& node : m_nodes)
    {
        for (;;)
        {
            std::unique_ptr<CPacket> command;
            {
                // The scope covers only the pop; handle opens its own for whichever machine it
                // works on.
                MachineScope scope(node.machine);
                command.reset(NetworkIFace::Instance()->GetCommandQueue().Pop());
            }
            if (!command) break;
            ++handled;
            // The cast is unchecked and relies on this queue holding only CPacketMessage objects.
            handle(node, static_cast<CPacketMessage&>(*command));
        }
    }
    return handled;
}

// Null while no node hosts; with several hosts, the one added first.
MachineLink::Node* MachineLink::findHost()
{
    for (Node& node : m_nodes)
        if (node.host) return &node;
    return nullptr;
}

void MachineLink::handle(Node& node, CPacketMessage& command)
{
    switch (command.GetType())
    {
    case NETWORK_CMD_HOSTSESSION:
        host(node);
        break;
    case NETWORK_CMD_JOINSESSION:
        join(node, command);
        break;
    case NETWORK_CMD_SEND:
        send(node, command);
        break;
    case NETWORK_CMD_ENTERGAME:
    {
        MachineScope scope(node.machine);
        NetworkIFace::Instance()->SetState(NETWORK_GAME_RUNNING);
        break;
    }
    case NETWORK_CMD_LEAVESESSION:
        leave(node, command.GetPacket().getBool());
        break;
    case NETWORK_CMD_CONNECT:
        // Connecting with a zero word is taken as a disconnect; any other value needs nothing done
        // here.
        if (command.GetPacket().getWord() == 0) leave(node, true);
        break;
    default:
        // The session's size and its players' removal concern only the session layer.
        break;
    }
}

void MachineLink::host(Node& node)
{
    node.host = true;
    node.playerId = NetworkIFace::kServerPlayerId;
    node.admitted = true;
    MachineScope scope(node.machine);
    NetworkIFace& network = *NetworkIFace::Instance();
    network.SetHost(true);
    network.SetState(NETWORK_IN_SESSION);
    GetApp().GetUpdateBroadcaster().PostSimpleUpdate(UPDATE_SESSION_HOSTED, kPlayerLocal, 0);
}

void MachineLink::join(Node& node, CPacketMessage& command)
{
    // The session's instance identifier, then the player's name.
    Packet& packet = command.GetPacket();
    // Read only to reach the name behind it: the session joined is that of the node findHost
    // gives.
    uint8_t address[16];
    packet.getData(address, sizeof address);
    const std::string name = readString(packet);
    Node* hostNode = findHost();
    {
        MachineScope scope(node.machine);
        if (!hostNode)
        {
            // No session to join: it is lost.
            GetApp().GetActionQueue().PostValueRequest(COMMAND_JOIN_FAILED, 304, kPlayerLocal);
            // The node stays unadmitted and no client id is used up.
            return;
        }
        NetworkIFace& network = *NetworkIFace::Instance();
        network.SetHost(false);
        network.SetState(NETWORK_JOINED);
        node.playerId = m_nextClientId++;
    }
    // The host admits the joiner: the joiner learns it is accepted, then the host's engine is
    // asked to make its player.
    Packet accepted(16);
    accepted.putWord(kAcceptedType);
    deliver(*hostNode, node, accepted.getBytes(), accepted.getUsedSize());
    node.admitted = true;
    // The host's engine gets the same id that send later compares with its target.
    MachineScope scope(hostNode->machine);
    GetApp().GetRequestQueue().CreatePlayer(name.c_str(), "", (int32_t)node.playerId);
}

void MachineLink::send(Node& from, CPacketMessage& command)
{
    Packet& message = command.GetPacket();
    if (!from.admitted) return;
    uint32_t target = command.GetExtra();
    // A target of 0 from the host means every other admitted node, while from a client it means
    // the host alone.
    if (!from.host && target == 0) target = NetworkIFace::kServerPlayerId;
    const uint8_t* bytes = message.getBytes();
    const int size = message.getUsedSize();
    if (size >= 3)
    {
        // The type is the big-endian word after the first byte: 0 and 3 there give 3, a request.
        // It is counted once per message sent, whereas m_carried counts deliveries, so an action
        // from the host to three clients adds 1 to m_actions and 3 to m_carried.
        const int type = bytes[1] << 8 | bytes[2];
        if (type == 3) ++m_requests;
        if (type == 4) ++m_actions;
    }
    for (Node& to : m_nodes)
    {
        if (&to == &from || !to.admitted) continue;
        if (target != 0 && to.playerId != target) continue;
        deliver(from, to, bytes, size);
    }
}

void MachineLink::deliver(const Node& from, Node& to, const uint8_t* bytes, int size)
{
    ++m_carried;
    MachineScope scope(to.machine);
    // Runs on the pumping thread. The bytes belong to the caller's packet, which is destroyed soon
    // after this call.
    NetworkIFace::Instance()->HandleAppMessage(from.playerId, bytes, size);
}

void MachineLink::leave(Node& node, bool disconnect)
{
    // From here send drops the node's messages and skips it as a receiver, and findHost no longer
    // answers it. Its old id remains until it hosts or joins again.
    node.admitted = false;
    node.host = false;
    MachineScope scope(node.machine);
    NetworkIFace& network = *NetworkIFace::Instance();
    network.SetState(disconnect ? NETWORK_NONE : NETWORK_CONNECTED);
    if (disconnect) GetApp().GetRequestQueue().PostSimpleRequest(COMMAND_NETWORK_ENDED, kPlayerLocal);
}
