// The simulator. Every endpoint is 127.0.0.1 at a port of its own. A side of a link hears its
// peer while the peer is alive, holds its side and nothing cuts them (the keep-alive's pings get
// through); a side that has not heard its peer for its time-out lets the link go as timed out.
#include "platform/SimSession.h"

#include <algorithm>

namespace platform
{

namespace
{

constexpr uint32_t kLocalhost = 0x7F000001;

} // namespace

// One session's end of the hub. Calls go down to the hub under m_port, and the hub pushes events
// back into two queues that Poll and PollAnswer empty. The hub keeps plain pointers to this
// object, so it must be detached from every port before it dies.
class SimTransport : public SessionTransport
{
public:
    explicit SimTransport(SimHub& hub) : m_hub(hub) {}
    ~SimTransport() override
    {
        Shut();
        // Shut gives up the main port alone; the query port has its own entry in the hub.
        if (m_queryPort) m_hub.detach(m_queryPort);
    }

    void SetOwner(Session* owner) { m_owner = owner; }
    Session* owner() const { return m_owner; }

    bool Open(uint16_t port, bool listen) override
    {
        if (m_port) return false;
        m_port = m_hub.attach(this, port, listen);
        return m_port != 0;
    }
    bool IsOpen() const override { return m_port != 0; }
    // Answers already queued and the query port stay, so an enumeration can go on after the
    // session's endpoint has closed. A second call does nothing.
    void Shut() override
    {
        if (!m_port) return;
        m_hub.detach(m_port);
        m_port = 0;
        m_inbox.clear();
    }
    bool Resolve(const std::string& text, uint16_t defaultPort, uint32_t& address,
                 uint16_t& port) const override
    {
        std::string host;
        if (!splitHostPort(text, defaultPort, host, port)) return false;
        // Everyone on the hub is this machine.
        if (host != "127.0.0.1" && host != "localhost") return false;
        // The address is the same for everyone; the port alone picks the endpoint.
        address = kLocalhost;
        return true;
    }
    SessionLink Connect(uint32_t, uint16_t port) override
    {
        if (!m_port) return 0;
        // The number is handed out before the peer has answered; the connected event follows once
        // the listener's connectAck arrives.
        const SessionLink local = ++m_nextLink;
        return m_hub.connect(m_port, port, local) ? local : 0;
    }
    bool Poll(TransportEvent& event, uint32_t waitMs) override
    {
        // Waiting is what moves the simulated clock. The hub steps through the whole of waitMs,
        // even when an event arrives in its first millisecond.
        if (m_inbox.empty() && waitMs) m_hub.wait(this, waitMs);
        if (m_inbox.empty()) return false;
        event = std::move(m_inbox.front());
        m_inbox.pop_front();
        return true;
    }
    bool SendReliable(SessionLink link, const std::vector<uint8_t>& bytes) override
    {
        return m_port && m_hub.send(m_port, link, SimHub::ItemKind::data, bytes);
    }
    size_t Outstanding(SessionLink link, size_t* messages) const override
    {
        return m_hub.outstanding(m_port, link, messages);
    }
    uint32_t RoundTrip(SessionLink link) const override { return m_hub.roundTrip(m_port, link); }
    void DisconnectLater(SessionLink link) override
    {
        // The disconnect joins the same queue as the data, so it arrives after everything sent
        // before it.
        if (m_port) m_hub.send(m_port, link, SimHub::ItemKind::disconnect, {});
    }
    void Drop(SessionLink link) override
    {
        if (m_port) m_hub.drop(m_port, link);
    }
    bool SendDatagram(uint32_t, uint16_t port, const std::vector<uint8_t>& bytes) override
    {
        // The last argument marks an answer: it lands in the receiver's answer queue whether or
        // not that endpoint listens, while a query reaches listeners alone, in their inbox.
        return m_port && m_hub.datagram(m_port, port, bytes, true);
    }
    bool SendQuery(uint32_t, uint16_t port, const std::vector<uint8_t>& bytes) override
    {
        // The query port is taken at the first query and then kept. Queries carry it as their
        // sender, so a host's answer finds its way back here.
        if (!m_queryPort) m_queryPort = m_hub.attach(this, 0, false);
        return m_queryPort && m_hub.datagram(m_queryPort, port, bytes, false);
    }
    bool PollAnswer(TransportEvent& event) override
    {
        if (m_answers.empty()) return false;
        event = std::move(m_answers.front());
        m_answers.pop_front();
        return true;
    }
    // Every send is in the hub's queues by the time it returns, so nothing is left to push out.
    void Flush() override {}
    uint32_t PeerAddress(SessionLink) const override { return kLocalhost; }
    std::string PeerText(SessionLink link) const override
    {
        return "127.0.0.1 (simulated link " + std::to_string(link) + ")";
    }
    uint32_t LocalAddress() const override { return kLocalhost; }
    uint16_t LocalPort() const override { return m_port; }
    uint64_t NowMs() const override { return m_hub.Now(); }
    void Idle(uint32_t ms) override { m_hub.wait(this, ms); }
    void SetPeerTimeout(SessionLink link, uint32_t ms) override { m_hub.setTimeout(m_port, link, ms); }

    // The hub's deliveries.
    void deliver(TransportEvent event) { m_inbox.push_back(std::move(event)); }
    void answer(TransportEvent event) { m_answers.push_back(std::move(event)); }
    SessionLink newLink() { return ++m_nextLink; }
    size_t heldBytes() const
    {
        // Counts the inbox and not the answers.
        size_t bytes = 0;
        for (const TransportEvent& e : m_inbox)
            bytes += e.bytes.size();
        return bytes;
    }

private:
    // The hub must outlive the transport, whose destructor still calls detach.
    SimHub& m_hub;
    Session* m_owner = nullptr;
    uint16_t m_port = 0, m_queryPort = 0;
    SessionLink m_nextLink = 0;
    std::deque<TransportEvent> m_inbox, m_answers;
};

SimHub::SimHub(uint64_t seed) : m_random(seed) {}

SimHub::~SimHub() = default;

void SimHub::SetFaults(uint16_t a, uint16_t b, const SimFaults& faults)
{
    // The smaller port goes first, so both directions share one entry: (5000, 70) and (70, 5000)
    // both become {70, 5000}. An entry replaces the hub's general faults for that pair.
    m_linkFaults[{std::min(a, b), std::max(a, b)}] = faults;
}

// During a cut, link messages wait in their queues and go out once it is lifted, but a datagram
// that falls due is lost. A cut longer than a side's time-out ends the link for that side.
void SimHub::SetPartition(uint16_t a, uint16_t b, bool cut)
{
    const std::pair<uint16_t, uint16_t> key{std::min(a, b), std::max(a, b)};
    if (cut)
        m_cuts.insert(key);
    else
        m_cuts.erase(key);
}

// The endpoint stays in the map, so its port remains taken until it is detached; it merely stops
// sending, receiving and being serviced.
void SimHub::Kill(uint16_t port)
{
    const auto it = m_endpoints.find(port);
    if (it != m_endpoints.end()) it->second.killed = true;
}

size_t SimHub::HeldBytes() const
{
    size_t bytes = 0;
    for (const auto& [id, link] : m_links)
        for (const Side& side : link.side)
            for (const Item& item : side.outgoing)
                bytes += item.bytes.size();
    for (const auto& [due, d] : m_datagrams)
        bytes += d.bytes.size();
    // A transport with a query port appears twice in the map; comparing with LocalPort counts its
    // inbox once.
    for (const auto& [port, endpoint] : m_endpoints)
        if (endpoint.transport->LocalPort() == port) bytes += endpoint.transport->heldBytes();
    return bytes;
}

uint16_t SimHub::attach(SimTransport* transport, uint16_t port, bool listen)
{
    // Port 0 asks for a free one. The search steps over 0 itself, because a result of 0 tells the
    // caller that attaching failed.
    if (port == 0)
    {
        while (m_endpoints.count(m_nextPort) || m_nextPort == 0)
            ++m_nextPort;
        port = m_nextPort++;
    }
    else if (m_endpoints.count(port))
        return 0;
    m_endpoints[port] = Endpoint{transport, listen, false};
    return port;
}

void SimHub::detach(uint16_t port)
{
    // Its sides go at once, without a word: the peers time them out.
    for (auto& [id, link] : m_links)
        for (Side& side : link.side)
            if (side.port == port)
            {
                // A local number of 0 marks a side as gone; the link itself is erased in step once
                // both sides are.
                side.local = 0;
                side.outgoing.clear();
            }
    m_endpoints.erase(port);
}

// Nothing checks for a listener here. The connect waits while no endpoint holds the port, and a
// listener that opens there in time still takes it; otherwise the caller's side times out. The far
// side's number stays 0 until then.
uint64_t SimHub::connect(uint16_t from, uint16_t to, SessionLink local)
{
    Link link;
    link.side[0].port = from;
    link.side[0].local = local;
    link.side[0].heard = m_now;
    link.side[1].port = to;
    const uint64_t id = ++m_nextLink;
    // The link must be in the map before send, which looks it up by port and number.
    m_links[id] = std::move(link);
    send(from, local, ItemKind::connect, {});
    return id;
}

// Each transport numbers its own links, so a number means something only together with its port.
// Zero is refused because it would match sides that are already gone.
bool SimHub::findSide(uint16_t port, SessionLink local, uint64_t& id, int& which) const
{
    if (!port || !local) return false;
    for (const auto& [key, link] : m_links)
        for (int s = 0; s < 2; ++s)
            if (link.side[s].port == port && link.side[s].local == local)
            {
                id = key;
                which = s;
                return true;
            }
    return false;
}

const SimFaults& SimHub::faultsBetween(uint16_t a, uint16_t b) const
{
    const auto it = m_linkFaults.find({std::min(a, b), std::max(a, b)});
    return it == m_linkFaults.end() ? m_faults : it->second;
}

// Draws when a message arrives: the delay, plus one retransmitMs for each loss. With delays of 20
// to 50, the draw is 20 + r % 31. Sent at 1000 with a delay of 30 and two losses at 200 each, it
// is due at 1430.
uint64_t SimHub::dueFor(const SimFaults& faults, uint64_t notBefore, bool reliable, bool& lost)
{
    lost = false;
    uint64_t due = m_now;
    if (faults.delayMaxMs > faults.delayMinMs)
        due += faults.delayMinMs + m_random() % (faults.delayMaxMs - faults.delayMinMs + 1);
    else
        due += faults.delayMinMs;
    // Each lost transmission of a reliable message costs a retransmission; a bound keeps a loss
    // of 1 from looping.
    std::uniform_real_distribution<double> chance(0, 1);
    for (int tries = 0; tries < 32 && faults.loss > 0 && chance(m_random) < faults.loss; ++tries)
    {
        if (!reliable)
        {
            // The 0 returned here is no due time; the caller must look at lost first.
            lost = true;
            return 0;
        }
        due += faults.retransmitMs;
    }
    // A reliable message is never due before the one ahead of it: if that one is due at 1500, a
    // draw of 1430 becomes 1500.
    return std::max(due, notBefore);
}

// False when the side is gone. Sending before the connection is acknowledged works, as the data
// queues behind the connect.
bool SimHub::send(uint16_t port, SessionLink local, ItemKind kind, std::vector<uint8_t> bytes)
{
    uint64_t id = 0;
    int which = 0;
    if (!findSide(port, local, id, which)) return false;
    Link& link = m_links[id];
    Side& side = link.side[which];
    bool lost = false;
    Item item;
    item.kind = kind;
    item.bytes = std::move(bytes);
    item.due = dueFor(faultsBetween(side.port, link.side[1 - which].port), side.lastDue, true, lost);
    side.lastDue = item.due;
    side.outgoing.push_back(std::move(item));
    return true;
}

void SimHub::drop(uint16_t port, SessionLink local)
{
    uint64_t id = 0;
    int which = 0;
    if (!findSide(port, local, id, which)) return;
    // The peer's side is left as it is; reachable now fails for it, so it ends by its time-out.
    Side& side = m_links[id].side[which];
    side.local = 0;
    side.outgoing.clear();
}

bool SimHub::datagram(uint16_t from, uint16_t to, std::vector<uint8_t> bytes, bool answer)
{
    bool lost = false;
    // With no lower bound on the due time, datagrams may overtake one another. A lost one still
    // returns true, as a real sender would not learn of it.
    const uint64_t due = dueFor(faultsBetween(from, to), 0, false, lost);
    if (!lost) m_datagrams.emplace(due, Datagram{from, to, std::move(bytes), answer});
    return true;
}

size_t SimHub::outstanding(uint16_t port, SessionLink local, size_t* messages) const
{
    uint64_t id = 0;
    int which = 0;
    size_t bytes = 0, count = 0;
    if (findSide(port, local, id, which))
        for (const Item& item : m_links.at(id).side[which].outgoing)
            if (item.kind == ItemKind::data)
            {
                bytes += item.bytes.size();
                ++count;
            }
    if (messages) *messages = count;
    return bytes;
}

uint32_t SimHub::roundTrip(uint16_t port, SessionLink local) const
{
    uint64_t id = 0;
    int which = 0;
    if (!findSide(port, local, id, which)) return 0;
    const Link& link = m_links.at(id);
    const SimFaults& f = faultsBetween(link.side[0].port, link.side[1].port);
    // Twice the mean one-way delay: 20 and 50 give 70. Retransmissions are not counted.
    return f.delayMinMs + f.delayMaxMs;
}

void SimHub::setTimeout(uint16_t port, SessionLink local, uint32_t ms)
{
    uint64_t id = 0;
    int which = 0;
    if (findSide(port, local, id, which)) m_links[id].side[which].timeoutMs = ms;
}

bool SimHub::alive(uint16_t port) const
{
    const auto it = m_endpoints.find(port);
    return it != m_endpoints.end() && !it->second.killed;
}

// Tells whether the side at index from can hear its peer. A peer whose number is still 0 is
// silent, so an unanswered connect runs into the same time-out as a lost peer.
bool SimHub::reachable(const Link& link, int from) const
{
    const Side& a = link.side[from];
    const Side& b = link.side[1 - from];
    return alive(a.port) && alive(b.port) && b.local != 0 &&
           !m_cuts.count({std::min(a.port, b.port), std::max(a.port, b.port)});
}

void SimHub::Advance(uint32_t ms)
{
    for (uint32_t i = 0; i < ms; ++i)
        step(nullptr);
}

// As Advance, but the waiting transport's session is not serviced, since it is in the middle of
// its own call.
void SimHub::wait(const SimTransport* waiting, uint32_t ms)
{
    for (uint32_t i = 0; i < ms; ++i)
        step(waiting);
}

// Turns an item already taken off its queue into an event for the receiving side. It only queues
// the event; the session acts on it later, when it polls.
void SimHub::arrive(Link& link, int to, Item& item)
{
    Side& receiver = link.side[to];
    SimTransport* transport = m_endpoints[receiver.port].transport;
    TransportEvent event;
    event.link = receiver.local;
    switch (item.kind)
    {
    // An endpoint that does not listen ignores the connect, and the caller times out.
    case ItemKind::connect:
        // The listener takes the link: a side of its own, and the answer back.
        if (!m_endpoints[receiver.port].listening) return;
        receiver.local = transport->newLink();
        receiver.heard = m_now;
        receiver.connected = true;
        event.link = receiver.local;
        event.kind = TransportEvent::connected;
        transport->deliver(std::move(event));
        {
            bool lost = false;
            Item ack;
            ack.kind = ItemKind::connectAck;
            ack.due =
                dueFor(faultsBetween(receiver.port, link.side[1 - to].port), receiver.lastDue, true, lost);
            // Moving lastDue on keeps the listener's first data behind this acknowledgement.
            receiver.lastDue = ack.due;
            receiver.outgoing.push_back(std::move(ack));
        }
        return;
    case ItemKind::connectAck:
        if (receiver.connected) return;
        receiver.connected = true;
        event.kind = TransportEvent::connected;
        break;
    case ItemKind::data:
        ++m_delivered;
        event.kind = TransportEvent::received;
        event.bytes = std::move(item.bytes);
        break;
    case ItemKind::disconnect:
    case ItemKind::disconnectAck:
        event.kind = TransportEvent::disconnected;
        event.timedOut = false;
        if (item.kind == ItemKind::disconnect)
        {
            // The acknowledgement goes first, behind nothing: this side says no more.
            receiver.outgoing.clear();
            bool lost = false;
            Item ack;
            ack.kind = ItemKind::disconnectAck;
            ack.due = dueFor(faultsBetween(receiver.port, link.side[1 - to].port), 0, true, lost);
            receiver.outgoing.push_back(std::move(ack));
        }
        // The event already holds the link's number, so the side can be cleared before delivery.
        // The link lives on until the acknowledgement has left its queue.
        receiver.local = 0;
        break;
    }
    transport->deliver(std::move(event));
}

// One millisecond: link messages, time-outs, cleanup, datagrams, and sessions last. Sessions may
// send, connect or close, which changes these maps, so none is called while a map is being walked.
void SimHub::step(const SimTransport* waiting)
{
    ++m_now;
    // What falls due on the links, in each direction's order; a cut or dead end holds it back.
    for (auto& [id, link] : m_links)
        for (int from = 0; from < 2; ++from)
        {
            Side& side = link.side[from];
            const int to = 1 - from;
            // Looking at the front alone keeps the order. After a cut, everything overdue goes in
            // a single step.
            while (!side.outgoing.empty() && side.outgoing.front().due <= m_now && alive(side.port) &&
                   alive(link.side[to].port))
            {
                const uint16_t a = side.port, b = link.side[to].port;
                if (m_cuts.count({std::min(a, b), std::max(a, b)})) break;
                Item item = std::move(side.outgoing.front());
                side.outgoing.pop_front();
                // A connect finds its listener by port; anything else needs the other side there.
                if (item.kind != ItemKind::connect && link.side[to].local == 0) continue;
                arrive(link, to, item);
            }
        }
    // The keep-alive: a side hears its peer while the peer can answer, and lets go when it has not.
    for (auto& [id, link] : m_links)
        for (int s = 0; s < 2; ++s)
        {
            Side& side = link.side[s];
            if (side.local == 0 || !alive(side.port)) continue;
            if (reachable(link, s))
                side.heard = m_now;
            else if (m_now - side.heard > side.timeoutMs)
            {
                TransportEvent event;
                event.kind = TransportEvent::disconnected;
                event.link = side.local;
                event.timedOut = true;
                side.local = 0;
                side.outgoing.clear();
                m_endpoints[side.port].transport->deliver(std::move(event));
            }
        }
    // A link with something still queued is kept, so that a disconnectAck can reach the peer after
    // its sender's side is gone.
    std::erase_if(m_links,
                  [](const auto& entry)
                  {
                      return entry.second.side[0].local == 0 && entry.second.side[1].local == 0 &&
                             entry.second.side[0].outgoing.empty() && entry.second.side[1].outgoing.empty();
                  });
    // The datagrams that fall due.
    while (!m_datagrams.empty() && m_datagrams.begin()->first <= m_now)
    {
        Datagram d = std::move(m_datagrams.begin()->second);
        m_datagrams.erase(m_datagrams.begin());
        const auto to = m_endpoints.find(d.to);
        // The state of both ends counts at arrival, not at sending, and nothing is held back for
        // later.
        if (to == m_endpoints.end() || to->second.killed || !alive(d.from) ||
            m_cuts.count({std::min(d.from, d.to), std::max(d.from, d.to)}))
            continue;
        TransportEvent event;
        event.kind = TransportEvent::datagram;
        event.address = kLocalhost;
        event.port = d.from;
        event.bytes = std::move(d.bytes);
        if (d.answer)
            to->second.transport->answer(std::move(event));
        else if (to->second.listening)
            to->second.transport->deliver(std::move(event));
    }
    // Every live session moves what it holds, but the one waiting inside its own call.
    if (m_depth > 0) return;
    ++m_depth;
    // The list is gathered first because Service may attach or detach ports. The search keeps a
    // session with two ports from being serviced twice.
    std::vector<Session*> sessions;
    for (const auto& [port, endpoint] : m_endpoints)
        if (!endpoint.killed && endpoint.transport != waiting && endpoint.transport->owner() &&
            std::find(sessions.begin(), sessions.end(), endpoint.transport->owner()) == sessions.end())
            sessions.push_back(endpoint.transport->owner());
    for (Session* session : sessions)
        session->Service();
    --m_depth;
}

SimSession::SimSession(SimHub& hub, const SessionSettings& settings)
    : SessionCore(settings, std::make_unique<SimTransport>(hub))
{
    // The transport is built before the session it belongs to, so the owner is set afterwards;
    // until then step passes it over. The cast relies on the constructor above having supplied a
    // SimTransport.
    static_cast<SimTransport&>(transport()).SetOwner(this);
}

} // namespace platform
