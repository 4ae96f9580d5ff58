// The request queue queues locally, or on a client sends each request to the host; the update
// broadcaster copies to the computer opponents except on a client.
#include "engine/ActionQueue.h"

#include "engine/Game.h"
#include "engine/UpdateBroadcaster.h"
#include "lib/MessageIds.h"
#include "net/NetworkIFace.h"

#include <gtest/gtest.h>

namespace
{

// Posts requests and updates and pops the queues they should land in, comparing type, size and
// bytes. The session kind held in the global game decides the route, so each test sets it before
// posting. ClientSession makes the process a client for one scope and puts back SESSION_NONE on
// leaving, even when a fatal assertion returns early.
struct ClientSession
{
    ClientSession() { GetGame().m_iSessionKind = SESSION_CLIENT; }
    ~ClientSession() { GetGame().m_iSessionKind = SESSION_NONE; }
};

// The vector holds its own copy of the used bytes, so it stays valid after the message is deleted.
std::vector<uint8_t> bytesOf(CPacketMessage& m)
{
    Packet& p = m.GetPacket();
    return std::vector<uint8_t>(p.getBytes(), p.getBytes() + p.getUsedSize());
}

TEST(RequestQueue, SinglePlayerQueuesTheRequestUnchanged)
{
    GetGame().m_iSessionKind = SESSION_SINGLE;
    CRequestQueue requests;
    const uint8_t payload[3] = {9, 8, 7};
    ASSERT_TRUE(requests.PostNew(payload, 3, COMMAND_SET_TARIFF, 1, 0));
    CPacket* p = requests.Pop();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetType(), COMMAND_SET_TARIFF);
    // The size covers more than the payload: 3 bytes posted give 15, so 12 come on top.
    EXPECT_EQ(p->GetSize(), 15);
    EXPECT_EQ(p->GetPayload()[2], 7);
    delete p;
    GetGame().m_iSessionKind = SESSION_NONE;
}

TEST(RequestQueue, AClientSendsEachRequestToTheHost)
{
    ClientSession client;
    CPacketQueue& commands = NetworkIFace::Instance()->GetCommandQueue();
    // This queue belongs to a shared instance, so leftovers from earlier tests would be popped
    // first.
    commands.DeleteAll();
    CRequestQueue requests;
    const uint8_t payload[3] = {0xAA, 0xBB, 0xCC};
    requests.PostNew(payload, 3, COMMAND_BUILD_TRACK, 2, 5);
    requests.PostNew(nullptr, 0, COMMAND_RESIGN_GAME, 2, 0);
    EXPECT_EQ(requests.Pop(), nullptr); // nothing queued here

    auto* first = static_cast<CPacketMessage*>(commands.Pop());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->GetType(), NETWORK_CMD_SEND);
    EXPECT_EQ(first->GetExtra(), 0u);
    EXPECT_EQ(bytesOf(*first),
              (std::vector<uint8_t>{0x00, 0x00, 0x03, 0x14, 0x50, 0x00, 0x02, 0x00, 0x03, 0xAA, 0xBB, 0xCC}));
    auto* second = static_cast<CPacketMessage*>(commands.Pop());
    ASSERT_NE(second, nullptr);
    // With no payload only the nine leading bytes remain; the first message had 9 + 3 = 12.
    EXPECT_EQ(bytesOf(*second), (std::vector<uint8_t>{0x00, 0x00, 0x03, 0x13, 0xED, 0x00, 0x02, 0x00, 0x00}));
    delete first;
    delete second;
    // An empty queue here proves one message per request.
    EXPECT_EQ(commands.Pop(), nullptr);
}

TEST(UpdateBroadcaster, CopiesToTheAIQueueExceptOnAClient)
{
    CPacketQueue ai, ui;
    CUpdateBroadcaster updates(ai, ui);
    updates.SetOpponentsStandIn(true); // the test drains the AI queue itself
    const uint8_t payload[4] = {1, 0, 0, 0};
    updates.PostNew(payload, 4, UPDATE_TRACK_COMPLETE, 1, 0);
    CPacket* toUI = ui.Pop();
    CPacket* toAI = ai.Pop();
    ASSERT_NE(toUI, nullptr);
    ASSERT_NE(toAI, nullptr);
    // Separate blocks show that each queue got its own copy.
    EXPECT_NE(toUI->GetBlock(), toAI->GetBlock());
    EXPECT_EQ(toAI->GetType(), UPDATE_TRACK_COMPLETE);
    EXPECT_TRUE(updates.IsEmpty()); // the broadcaster holds nothing itself
    delete toUI;
    delete toAI;

    // From here to the end of the test the same broadcaster runs as a client.
    ClientSession client;
    updates.PostNew(payload, 4, UPDATE_TRACK_COMPLETE, 1, 0);
    CPacket* only = ui.Pop();
    EXPECT_NE(only, nullptr);
    EXPECT_EQ(ai.Pop(), nullptr);
    delete only;
}

} // namespace
