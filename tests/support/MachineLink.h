// An in-process link between the machines of one network game in this process. It stands in for
// each machine's network thread and session layer: it takes the commands that the machine's
// engine and screens post to its network interface, hosts and joins the session (the host admits
// each joiner: the joiner hears it is accepted, the host's engine is asked to create its player),
// enters the game, and carries every message one machine sends another, in order, to the
// receiving machine's network interface, which handles it as sent by the sender's session player
// id (1 the host, 2 and up the clients in the order they joined).
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

class CPacketMessage;

class MachineLink
{
public:
    MachineLink() = default;
    ~MachineLink();
    MachineLink(const MachineLink&) = delete;
    MachineLink& operator=(const MachineLink&) = delete;

    // A machine that takes part; before the link starts.
    void AddMachine(int machine);

    // Carries every command posted so far, machine by machine; answers how many there were.
    int Pump();
    // Pumps on a thread of its own every period until Stop (or destruction).
    void Start(std::chrono::milliseconds period = std::chrono::milliseconds(2));
    void Stop();

    // Messages carried from one machine to another so far, and how many of them were requests,
    // actions and other kinds.
    int GetMessagesCarried() const { return m_carried.load(); }
    int GetRequestsCarried() const { return m_requests.load(); }
    int GetActionsCarried() const { return m_actions.load(); }

private:
    struct Node
    {
        int machine = 0;
        uint32_t playerId = 0; // 0 until the machine hosts or joins
        bool host = false;
        bool admitted = false;
    };

    void handle(Node& node, CPacketMessage& command);
    void host(Node& node);
    void join(Node& node, CPacketMessage& command);
    void send(Node& from, CPacketMessage& command);
    void deliver(const Node& from, Node& to, const uint8_t* bytes, int size);
    void leave(Node& node, bool disconnect);
    Node* findHost();

    std::vector<Node> m_nodes;
    uint32_t m_nextClientId = 2;
    std::mutex m_pumpLock;
    std::thread m_thread;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_carried{0}, m_requests{0}, m_actions{0};
};
