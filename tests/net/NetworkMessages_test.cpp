// The messages between machines: their bytes as the writers write them and the interface reads
// them, chat routing, requests that return as actions, the host's ping rounds, and what a client's
// session may send that the host refuses. A host and three clients meet on the simulator; the host's
// game knows their companies as the engine would have made them.
#include "companies/Player.h"
#include "companies/PlayerArray.h"
#include "engine/EngineThread.h"
#include "engine/Game.h"
#include "engine/HostBinding.h"
#include "tests/support/HandClock.h"
#include "tests/support/NetworkMachines.h"

#include <gtest/gtest.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

namespace
{

using Bytes = std::vector<uint8_t>;

void be16(Bytes& b, uint16_t v)
{
    b.push_back((uint8_t)(v >> 8));
    b.push_back((uint8_t)v);
}
void be32(Bytes& b, uint32_t v)
{
    be16(b, (uint16_t)(v >> 16));
    be16(b, (uint16_t)v);
}

// A record of the given id and player with its payload, its extra word and time as given.
CPacket* record(int id, int player, const Bytes& payload, int32_t extra = 0, uint32_t time = 0)
{
    const int size = kPacketHeaderSize + (int)payload.size();
    auto* block = new uint8_t[(size_t)size];
    PacketHeader h;
    h.size = (uint16_t)size;
    h.id = (uint16_t)id;
    h.player = (int16_t)player;
    h.extra = (uint16_t)extra;
    h.time = time;
    h.Write(block);
    if (!payload.empty()) std::memcpy(block + kPacketHeaderSize, payload.data(), payload.size());
    return new CPacket(block);
}

// A message of types 2 to 4 as built by hand: the typed flag 0, the type, id, player, the payload's
// length, the payload.
Bytes recordMessage(int type, int id, int player, const Bytes& payload, int length = -1)
{
    Bytes b{0};
    be16(b, (uint16_t)type);
    be16(b, (uint16_t)id);
    be16(b, (uint16_t)player);
    be16(b, (uint16_t)(length < 0 ? (int)payload.size() : length));
    b.insert(b.end(), payload.begin(), payload.end());
    return b;
}

Bytes chatMessage(int sender, const std::vector<int32_t>& recipients, const std::string& text)
{
    Bytes b{0};
    be16(b, NETMSG_CHAT);
    be16(b, (uint16_t)sender);
    b.push_back((uint8_t)recipients.size());
    for (int32_t r : recipients)
        be32(b, (uint32_t)r);
    be16(b, (uint16_t)text.size());
    b.insert(b.end(), text.begin(), text.end());
    return b;
}

Bytes pingMessage(uint32_t dpid)
{
    Bytes b{0};
    be16(b, NETMSG_PING);
    be32(b, dpid);
    return b;
}

Bytes bytesOf(const Packet& p)
{
    return Bytes(p.getBytes(), p.getBytes() + p.getUsedSize());
}

// The one command a machine's interface holds, taken off its queue.
struct Command
{
    int id = 0;
    uint32_t extra = 0;
    Bytes bytes;
};
std::vector<Command> takeCommands(int machine)
{
    std::vector<Command> out;
    CPacketQueue& queue = NetworkOf(machine).GetCommandQueue();
    for (CPacket* p; (p = queue.Pop()) != nullptr;)
    {
        auto* m = static_cast<CPacketMessage*>(p);
        out.push_back({m->GetType(), m->GetExtra(), bytesOf(m->GetPacket())});
        delete p;
    }
    return out;
}

struct ChatLine
{
    int writer = 0;
    std::vector<uint32_t> recipients;
    std::string text;
};
std::vector<ChatLine> chatLines(const std::vector<Posted>& updates)
{
    std::vector<ChatLine> out;
    for (const Posted& p : updates)
    {
        if (p.id != UPDATE_CHAT) continue;
        EXPECT_GE(p.payload.size(), (size_t)(kChatRecordFixedSize - kPacketHeaderSize));
        ChatLine line;
        line.writer = p.player;
        const uint32_t count = GetLE32(p.payload.data() + 4 * kMaxChatRecipients);
        for (uint32_t r = 0; r < count && r < (uint32_t)kMaxChatRecipients; ++r)
            line.recipients.push_back(GetLE32(p.payload.data() + 4 * r));
        line.text = (const char*)p.payload.data() + 4 * kMaxChatRecipients + 4;
        EXPECT_EQ(p.payload.size(), line.text.size() + kChatRecordFixedSize - kPacketHeaderSize);
        out.push_back(line);
    }
    return out;
}

TEST(MessageBytes, TheWritersWriteWhatTheReaderReads)
{
    // A request as a client forwards it, and the same record as the host's action.
    const Bytes payload{1, 2, 3, 4, 5};
    CPacket* request = record(5700, 3, payload, 77, 9999);
    CRequestQueue::ForwardToHost(NetworkOf(0), NETMSG_REQUEST, request->GetBlock(), 0);
    std::vector<Command> sent = takeCommands(0);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].id, NETWORK_CMD_SEND);
    EXPECT_EQ(sent[0].extra, 0u);
    EXPECT_EQ(sent[0].bytes, recordMessage(NETMSG_REQUEST, 5700, 3, payload));
    EXPECT_EQ(sent[0].bytes.size(), 9u + payload.size());
    Packet action(64);
    action.putWord((int16_t)NETMSG_ACTION);
    Engine_BroadcastRequest(action, request);
    EXPECT_EQ(bytesOf(action), recordMessage(NETMSG_ACTION, 5700, 3, payload));
    delete request;

    // A chat line: from a client to the host, from the host to its own interface.
    GetGame().m_iLocalPlayer = 2;
    const int16_t to[] = {1, -3};
    NetworkOf(0).SetHost(false);
    ASSERT_TRUE(NetworkIFace::SendChatText("Hello", to, 2));
    NetworkOf(0).SetHost(true);
    ASSERT_TRUE(NetworkIFace::SendChatText("", nullptr, 0));
    const int16_t seven[] = {0, 1, 2, 3, 4, 5, 6}, eight[] = {0, 1, 2, 3, 4, 5, 6, 7};
    ASSERT_TRUE(NetworkIFace::SendChatText("All", seven, 7));
    EXPECT_FALSE(NetworkIFace::SendChatText("Too many", eight, 8));
    GetGame().m_iLocalPlayer = 0;
    sent = takeCommands(0);
    ASSERT_EQ(sent.size(), 3u);
    EXPECT_EQ(sent[0].id, NETWORK_CMD_SEND);
    EXPECT_EQ(sent[0].bytes, chatMessage(2, {1, -3}, "Hello"));
    EXPECT_EQ(sent[1].id, NETWORK_CMD_CHAT);
    EXPECT_EQ(sent[1].bytes, chatMessage(2, {}, ""));
    EXPECT_EQ(sent[2].bytes, chatMessage(2, {0, 1, 2, 3, 4, 5, 6}, "All"));
    EXPECT_EQ(pingMessage(5).size(), 7u);
    NetworkIFace::DestroyInstance();
}

class Messages : public NetworkMachines
{
protected:
    Messages() { clock.ms = 100000; }
    void SetUp() override
    {
        NetworkMachines::SetUp();
        const platform::SessionGuid instance = hostAndList(8);
        for (int m = 1; m < kMachines; ++m)
            join(m, instance, "Client " + std::to_string(m));
        ASSERT_TRUE(run(
            [&]
            {
                for (int m = 1; m < kMachines; ++m)
                    if (NetworkOf(m).GetState() != NETWORK_IN_SESSION) return false;
                return NetworkOf(0).GetPeers().getCount() == kMachines;
            }));
        // The companies the host's engine made: the host's own (0), one for each client (1 to 3,
        // session ids 2 to 4), and a computer company (4). The clients know their own index.
        addCompanies({-1, 2, 3, 4, -1});
        if (HasFatalFailure()) return;
        MachineScope scope(0);
        GetGame().GetPlayerArray().GetPlayer(4)->SetType(PLAYER_KIND_COMPUTER);
        GetGame().m_iLocalPlayer = 0;
        for (int m = 1; m < kMachines; ++m)
        {
            MachineScope client(m);
            GetGame().m_iLocalPlayer = (int16_t)m;
        }
        settle();
        for (int m = 0; m < kMachines; ++m)
            requests[m].clear(), actions[m].clear(), updates[m].clear();
    }
    void TearDown() override
    {
        {
            MachineScope scope(0);
            GetGame().m_iLocalPlayer = 0;
            GetGame().m_iGameTime = 0;
        }
        NetworkMachines::TearDown();
    }
    // Lets every message in flight arrive.
    void settle()
    {
        for (int t = 0; t < 400; ++t)
        {
            hub().Advance(1);
            for (int m = 0; m < kMachines; ++m)
                pump(m);
        }
    }
    // A client's session sends the host these bytes.
    void sendFromClient(int m, const Bytes& bytes)
    {
        ASSERT_TRUE(
            NetworkOf(m).GetSessionLayer()->Send(NetworkIFace::kServerPlayerId, bytes.data(), bytes.size()));
    }
    // The seconds that pace the ping rounds, and the milliseconds of their round trips.
    HandClock clock{5000};

    void chatFrom(int m, const std::string& text, std::initializer_list<int16_t> to)
    {
        std::vector<int16_t> list(to);
        {
            MachineScope scope(m);
            ASSERT_TRUE(NetworkIFace::SendChatText(text, list.data(), (int)list.size()));
        }
        settle();
    }
};

TEST_F(Messages, ChatReachesItsRecipientsTheWriterAndTheHostWhenItIsOne)
{
    // No recipients: every machine, the writer included, and the host shows it.
    chatFrom(1, "To all", {});
    for (int m = 0; m < kMachines; ++m)
    {
        const std::vector<ChatLine> lines = chatLines(updates[m]);
        ASSERT_EQ(lines.size(), 1u) << "machine " << m;
        EXPECT_EQ(lines[0].writer, 1);
        EXPECT_EQ(lines[0].text, "To all");
        EXPECT_TRUE(lines[0].recipients.empty());
        updates[m].clear();
    }

    struct Row
    {
        const char* what;
        int writer;
        std::vector<int16_t> to;
        std::vector<int> shownOn; // machines
    };
    const Row rows[] = {
        {"a private line to another client", 1, {2}, {1, 2}},
        {"to the host's player", 3, {0}, {0, 3}},
        {"a computer company skipped, a client reached", 2, {4, 3}, {2, 3}},
        {"an index beyond the companies skipped", 1, {9}, {1}},
        {"seven recipients", 2, {0, 1, 3, 4, 5, 6, 7}, {0, 1, 2, 3}},
        {"the host's own line", 0, {3}, {0, 3}},
    };
    for (const Row& row : rows)
    {
        {
            MachineScope scope(row.writer);
            ASSERT_TRUE(NetworkIFace::SendChatText(row.what, row.to.data(), (int)row.to.size()));
        }
        settle();
        for (int m = 0; m < kMachines; ++m)
        {
            const std::vector<ChatLine> lines = chatLines(updates[m]);
            const bool shown = std::find(row.shownOn.begin(), row.shownOn.end(), m) != row.shownOn.end();
            ASSERT_EQ(lines.size(), shown ? 1u : 0u) << row.what << " on machine " << m;
            if (shown)
            {
                EXPECT_EQ(lines[0].writer, row.writer) << row.what;
                EXPECT_EQ(lines[0].text, row.what);
                ASSERT_EQ(lines[0].recipients.size(), row.to.size()) << row.what;
                for (size_t r = 0; r < row.to.size(); ++r)
                    EXPECT_EQ(lines[0].recipients[r], (uint32_t)(int32_t)row.to[r]);
            }
            updates[m].clear();
        }
    }
}

TEST_F(Messages, AClientsRequestIsExecutedEverywhereOnlyAsTheHostsAction)
{
    {
        MachineScope scope(2);
        GetGame().m_iSessionKind = SESSION_CLIENT;
        GetApp().GetRequestQueue().PostValueRequest(COMMAND_SET_DIVIDEND_RATE, 3, 2);
        GetGame().m_iSessionKind = SESSION_NONE;
    }
    // It reaches the host's request queue with its sender and this machine's time.
    CPacket* request = nullptr;
    {
        MachineScope scope(0);
        GetGame().m_iGameTime = 500;
    }
    for (int t = 0; t < 400 && !request; ++t)
    {
        hub().Advance(1);
        for (int m = 1; m < kMachines; ++m)
            pump(m);
        MachineScope scope(0);
        NetworkIFace::Instance()->Pump();
        request = GetApp().GetRequestQueue().Pop();
    }
    ASSERT_NE(request, nullptr);
    EXPECT_TRUE(actions[2].empty()) << "the client's own request is not executed before it returns";
    EXPECT_EQ(request->GetType(), COMMAND_SET_DIVIDEND_RATE);
    EXPECT_EQ(request->GetSender(), 3);
    EXPECT_EQ(PacketHeader::Read(request->GetBlock()).time, 500u);

    // The host's engine binds it to the sender's company and sends it to all as an action.
    {
        MachineScope scope(0);
        GetGame().m_iSessionKind = SESSION_HOST;
        ASSERT_TRUE(Engine_BindRequest(request));
        GetGame().m_iSessionKind = SESSION_NONE;
        EXPECT_EQ(request->GetPlayer(), 2);
        Packet action(64);
        action.putWord((int16_t)NETMSG_ACTION);
        Engine_BroadcastRequest(action, request);
        PostToNetwork(0, NETWORK_CMD_SEND, action, 0);
        delete request;
    }
    for (int m = 1; m < kMachines; ++m)
    {
        MachineScope scope(m);
        GetGame().m_iGameTime = 40 + m;
    }
    settle();
    // Every client rebuilds it with extra word 0 and its own time, the sender the host.
    for (int m = 1; m < kMachines; ++m)
    {
        ASSERT_EQ(actions[m].size(), 1u) << "machine " << m;
        EXPECT_EQ(actions[m][0].id, COMMAND_SET_DIVIDEND_RATE);
        EXPECT_EQ(actions[m][0].player, 2);
        EXPECT_EQ(actions[m][0].payload, (std::vector<uint8_t>{3, 0, 0, 0}));
    }
}

TEST_F(Messages, ARebuiltRecordCarriesExtraWordZeroAndTheReceiversTime)
{
    MachineScope scope(1);
    GetGame().m_iGameTime = 4321;
    const Bytes message = recordMessage(NETMSG_ACTION, COMMAND_SET_DIVIDEND_RATE, 2, Bytes{1, 0, 0, 0});
    NetworkOf(1).HandleAppMessage(NetworkIFace::kServerPlayerId, message.data(), (int)message.size());
    CPacket* action = GetApp().GetActionQueue().Pop();
    ASSERT_NE(action, nullptr);
    const PacketHeader h = PacketHeader::Read(action->GetBlock());
    EXPECT_EQ(h.size, kPacketHeaderSize + 4);
    EXPECT_EQ(h.extra, 0);
    EXPECT_EQ(h.time, 4321u);
    EXPECT_EQ(action->GetSender(), (int32_t)NetworkIFace::kServerPlayerId);
    delete action;
}

TEST_F(Messages, OnePingRoundEveryTenSecondsAndASilentClientIsPingedOnce)
{
    auto peer = [&](uint32_t dpid)
    {
        for (LinkedListNode* n = NetworkOf(0).GetPeers().getHead(); n; n = n->next)
            if (static_cast<NetPlayer*>(n->object)->m_dpid == dpid) return static_cast<NetPlayer*>(n->object);
        return static_cast<NetPlayer*>(nullptr);
    };
    // Machines 0 to `last` take and answer what reaches them while the clock reads ms.
    auto answer = [&](int last, uint32_t ms)
    {
        clock.ms = ms;
        for (int t = 0; t < 200; ++t)
        {
            hub().Advance(1);
            for (int m = 0; m <= last; ++m)
                pump(m);
        }
    };
    // The session's first round, at 5000, pinged only the host's own record; the clients joined
    // after it. Eleven seconds on, every record is pinged: the host's own and three clients'.
    uint32_t before = NetworkOf(0).GetBytesSent();
    clock.seconds = 5011;
    pump(0);
    EXPECT_EQ(NetworkOf(0).GetBytesSent(), before + 4 * 7);
    for (uint32_t dpid : {1u, 2u, 3u, 4u})
        EXPECT_TRUE(peer(dpid)->m_pingOutstanding) << dpid;
    answer(2, 100000);
    answer(3, 100300);
    for (uint32_t dpid : {1u, 2u, 3u})
        EXPECT_EQ(peer(dpid)->m_lastPing, 0u) << dpid;
    EXPECT_EQ(peer(4)->m_lastPing, 300u);
    // Each answer from a company's machine travels as a request; the host's own record has none.
    std::vector<std::pair<int, int32_t>> reports;
    for (const Posted& p : requests[0])
        if (p.id == COMMAND_PLAYER_PING_TIME) reports.push_back({p.player, valueOf(p)});
    EXPECT_EQ(reports, (std::vector<std::pair<int, int32_t>>{{1, 0}, {2, 0}, {3, 300}}));

    // Ten seconds on, no round; eleven on, a round, whose largest is the largest last round trip.
    before = NetworkOf(0).GetBytesSent();
    clock.seconds = 5021;
    pump(0);
    EXPECT_EQ(NetworkOf(0).GetBytesSent(), before);
    clock.ms = 100000;
    clock.seconds = 5022;
    pump(0);
    EXPECT_EQ(NetworkOf(0).GetBytesSent(), before + 4 * 7);
    EXPECT_EQ(NetworkOf(0).GetLargestPing(), 300u);

    // Client 3 goes silent: the next round pings it no more, and its round trip stays the largest.
    answer(2, 100200);
    EXPECT_EQ(peer(2)->m_lastPing, 200u);
    EXPECT_TRUE(peer(4)->m_pingOutstanding);
    before = NetworkOf(0).GetBytesSent();
    clock.seconds = 5033;
    pump(0);
    EXPECT_EQ(NetworkOf(0).GetBytesSent(), before + 3 * 7);
    EXPECT_EQ(NetworkOf(0).GetLargestPing(), 300u);
}

TEST_F(Messages, WhatAClientMayNotSendIsDroppedOrBound)
{
    ScopedCaptureLogger log;
    hearNetwork(log);
    const Bytes dividend{3, 0, 0, 0};
    Bytes typed;
    {
        // A typed chat line whose sender word carries a long's tag.
        Packet p(64);
        p.setTyped(true);
        p.putWord((int16_t)NETMSG_CHAT);
        p.putLong(3);
        p.putByte(0);
        p.putString("tagged");
        typed = bytesOf(p);
    }
    struct Row
    {
        const char* what;
        int client; // the sending machine
        Bytes bytes;
        const char* line;   // expected in the log, empty: none
        int requestsQueued; // on the host
    };
    const Row rows[] = {
        {"an update", 1, recordMessage(NETMSG_UPDATE, UPDATE_CHAT, 1, Bytes(33, 0)),
         "dropped message type 2 of 42 bytes from dpid 2: only the host sends it", 0},
        {"an action", 1, recordMessage(NETMSG_ACTION, COMMAND_SET_DIVIDEND_RATE, 1, dividend),
         "dropped message type 4 of 13 bytes from dpid 2: only the host sends it", 0},
        {"an admission", 1, Bytes{0, 0, 9},
         "dropped message type 9 of 3 bytes from dpid 2: only the host sends it", 0},
        {"a ping answer for another id", 1, pingMessage(3),
         "dropped message type 10 of 7 bytes from dpid 2: it answers for another player", 0},
        {"a length field too long", 1,
         recordMessage(NETMSG_REQUEST, COMMAND_SET_DIVIDEND_RATE, 1, dividend, 5),
         "dropped message type 3 of 13 bytes from dpid 2: its length does not match its size", 0},
        {"a length field too short", 2,
         recordMessage(NETMSG_REQUEST, COMMAND_SET_DIVIDEND_RATE, 2, dividend, 3),
         "dropped message type 3 of 13 bytes from dpid 3: its length does not match its size", 0},
        {"a payload of 65,524 bytes", 3,
         recordMessage(NETMSG_REQUEST, COMMAND_SET_DIVIDEND_RATE, 3, Bytes(65524, 0)),
         "dropped message type 3 of 65533 bytes from dpid 4: its payload is larger than a record holds", 0},
        {"eight chat recipients", 2, chatMessage(2, {0, 1, 2, 3, 4, 5, 6, 7}, "x"),
         "dropped message type 1 of 41 bytes from dpid 3: it names more recipients than a line may have", 0},
        {"a wrong typed tag", 3, typed, "from dpid 4: a field carries the wrong tag", 0},
        {"the same sender and type again, not logged again", 1,
         recordMessage(NETMSG_ACTION, COMMAND_SET_DIVIDEND_RATE, 1, dividend), "", 0},
    };
    for (const Row& row : rows)
    {
        log->clear();
        sendFromClient(row.client, row.bytes);
        settle();
        if (row.line[0])
            EXPECT_TRUE(log->contains(row.line)) << row.what;
        else
            EXPECT_FALSE(log->contains("dropped message")) << row.what;
        EXPECT_EQ((int)requests[0].size(), row.requestsQueued) << row.what;
        EXPECT_TRUE(actions[0].empty()) << row.what;
        for (int m = 0; m < kMachines; ++m)
            EXPECT_TRUE(chatLines(updates[m]).empty()) << row.what << " on machine " << m;
        requests[0].clear();
    }
    // A chat line naming another sender is the sender's own.
    log->clear();
    sendFromClient(1, chatMessage(3, {}, "Not from 3"));
    settle();
    EXPECT_TRUE(log->contains("a line from dpid 2 names player 3; it is player 1's"));
    const std::vector<ChatLine> lines = chatLines(updates[0]);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].writer, 1);

    // Requests reach the host's queue with their sender, where the engine binds or drops them: one
    // naming another company, one from a machine without a company, a command only the host issues.
    struct RequestRow
    {
        const char* what;
        int client;
        int id;
        int player;
        Bytes payload;
        const char* line;
    };
    {
        MachineScope scope(0);
        GetGame().GetPlayerArray().GetPlayer(3)->SetNetworkId(-1); // client 3 has no company now
    }
    const RequestRow requestRows[] = {
        {"another company", 1, COMMAND_SET_DIVIDEND_RATE, 2, dividend,
         "it acts for company 2, the sender is 1"},
        {"no company", 3, COMMAND_SET_DIVIDEND_RATE, -1, dividend, "the sending machine has no company"},
        {"a host-only command", 2, COMMAND_ADD_AI_PLAYER, -1, Bytes{4, 0, 0, 0}, "only the host issues it"},
    };
    for (const RequestRow& row : requestRows)
    {
        log->clear();
        sendFromClient(row.client, recordMessage(NETMSG_REQUEST, row.id, row.player, row.payload));
        MachineScope scope(0);
        CPacket* request = nullptr;
        for (int t = 0; t < 400 && !request; ++t)
        {
            hub().Advance(1);
            for (int m = 0; m < kMachines; ++m)
            {
                MachineScope each(m);
                NetworkIFace::Instance()->Pump();
            }
            request = GetApp().GetRequestQueue().Pop();
        }
        ASSERT_NE(request, nullptr) << row.what;
        EXPECT_EQ(request->GetSender(), row.client + 1) << row.what;
        GetGame().m_iSessionKind = SESSION_HOST;
        EXPECT_FALSE(Engine_BindRequest(request)) << row.what;
        GetGame().m_iSessionKind = SESSION_NONE;
        EXPECT_TRUE(log->contains(row.line)) << row.what;
        EXPECT_EQ(GetApp().GetRequestQueue().Pop(), nullptr);
    }
}

TEST_F(Messages, AClientTakesNoRequestOrChatAndOnlyChatUpdates)
{
    ScopedCaptureLogger log;
    hearNetwork(log);
    struct Row
    {
        Bytes bytes;
        const char* line;
    };
    const Row rows[] = {
        {recordMessage(NETMSG_REQUEST, COMMAND_SET_DIVIDEND_RATE, 1, Bytes{1, 0, 0, 0}),
         "dropped message type 3 of 13 bytes from dpid 1: a client takes it from nobody"},
        {chatMessage(0, {}, "hi"),
         "dropped message type 1 of 10 bytes from dpid 1: a client takes it from nobody"},
        {recordMessage(NETMSG_UPDATE, UPDATE_SESSIONLIST, 0, Bytes(8, 0)),
         "dropped message type 2 of 17 bytes from dpid 1: the only update that travels is a chat line"},
    };
    for (const Row& row : rows)
    {
        log->clear();
        ASSERT_TRUE(NetworkOf(0).GetSessionLayer()->Send(2, row.bytes.data(), row.bytes.size()));
        settle();
        EXPECT_TRUE(log->contains(row.line)) << row.line;
        EXPECT_TRUE(requests[1].empty());
        EXPECT_TRUE(updates[1].empty());
    }
}

} // namespace
