// The session over an in-process simulator: session objects of one process meet on a hub without
// sockets, speak the same protocol and give the same notices. The hub's clock moves only when the
// test advances it (or when a session waits inside a join or a leave), and each move delivers what
// falls due and services every session on the hub, all on the calling thread. A seeded fault
// model shapes each link: loss (a lost message comes after a retransmission delay, order kept, as
// a reliable channel behaves; a lost datagram is gone), one-way delay and jitter, partitions that
// heal, and endpoints killed so that their peers time them out. One thread uses a hub and all its
// sessions.
#pragma once

#include "platform/SessionCore.h"

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <utility>
#include <vector>

namespace platform
{

struct SimFaults
{
    double loss = 0;         // the chance that one transmission is lost
    uint32_t delayMinMs = 0; // one-way delay, drawn evenly between the two
    uint32_t delayMaxMs = 0;
    uint32_t retransmitMs = 200; // a lost reliable message is sent again after this
};

class SimTransport;

class SimHub
{
public:
    explicit SimHub(uint64_t seed);
    ~SimHub();
    SimHub(const SimHub&) = delete;
    SimHub& operator=(const SimHub&) = delete;

    uint64_t Now() const { return m_now; }
    // Moves the clock on, a millisecond at a time, delivering and servicing.
    void Advance(uint32_t ms);
    // The faults of every link, and of the links between two endpoints (by port).
    void SetFaults(const SimFaults& faults) { m_faults = faults; }
    void SetFaults(uint16_t a, uint16_t b, const SimFaults& faults);
    // Cuts or heals what passes between two endpoints.
    void SetPartition(uint16_t a, uint16_t b, bool cut);
    // The endpoint falls silent for good: nothing reaches it or leaves it, and it is not serviced.
    void Kill(uint16_t port);
    // Bytes in flight on the hub.
    size_t HeldBytes() const;
    uint64_t Delivered() const { return m_delivered; }

private:
    friend class SimTransport;

    enum class ItemKind
    {
        connect,
        connectAck,
        data,
        disconnect,
        disconnectAck,
    };
    struct Item
    {
        uint64_t due = 0;
        ItemKind kind = ItemKind::data;
        std::vector<uint8_t> bytes;
    };
    // One side of a link, as its endpoint sees it.
    struct Side
    {
        uint16_t port = 0;
        SessionLink local = 0; // 0: this side is gone
        uint64_t heard = 0;
        uint32_t timeoutMs = 10000;
        bool connected = false;
        std::deque<Item> outgoing; // towards the other side, in order
        uint64_t lastDue = 0;
    };
    struct Link
    {
        Side side[2];
    };
    struct Datagram
    {
        uint16_t from = 0, to = 0;
        std::vector<uint8_t> bytes;
        bool answer = false; // towards a query endpoint
    };
    struct Endpoint
    {
        SimTransport* transport = nullptr;
        bool listening = false;
        bool killed = false;
    };

    uint16_t attach(SimTransport* transport, uint16_t port, bool listen);
    void detach(uint16_t port);
    uint64_t connect(uint16_t from, uint16_t to, SessionLink local);
    bool send(uint16_t port, SessionLink local, ItemKind kind, std::vector<uint8_t> bytes);
    void drop(uint16_t port, SessionLink local);
    bool datagram(uint16_t from, uint16_t to, std::vector<uint8_t> bytes, bool answer);
    size_t outstanding(uint16_t port, SessionLink local, size_t* messages) const;
    uint32_t roundTrip(uint16_t port, SessionLink local) const;
    void setTimeout(uint16_t port, SessionLink local, uint32_t ms);
    // Runs the clock on while one endpoint waits inside a call; the others are serviced.
    void wait(const SimTransport* waiting, uint32_t ms);
    void step(const SimTransport* waiting);
    bool findSide(uint16_t port, SessionLink local, uint64_t& link, int& which) const;
    const SimFaults& faultsBetween(uint16_t a, uint16_t b) const;
    uint64_t dueFor(const SimFaults& faults, uint64_t notBefore, bool reliable, bool& lost);
    bool reachable(const Link& link, int from) const;
    bool alive(uint16_t port) const;
    void arrive(Link& link, int to, Item& item);

    uint64_t m_now = 1;
    std::mt19937_64 m_random;
    SimFaults m_faults;
    std::map<std::pair<uint16_t, uint16_t>, SimFaults> m_linkFaults;
    std::set<std::pair<uint16_t, uint16_t>> m_cuts;
    std::map<uint16_t, Endpoint> m_endpoints;
    std::map<uint64_t, Link> m_links;
    std::multimap<uint64_t, Datagram> m_datagrams;
    uint64_t m_nextLink = 0;
    uint16_t m_nextPort = 40000;
    uint64_t m_delivered = 0;
    int m_depth = 0; // Advance within a wait within Advance: serviced sessions never wait
};

class SimSession : public SessionCore
{
public:
    SimSession(SimHub& hub, const SessionSettings& settings);
};

} // namespace platform
