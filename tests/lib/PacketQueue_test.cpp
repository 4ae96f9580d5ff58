// Message blocks, their headers, the queue and the name table.
#include "lib/PacketQueue.h"

#include "engine/Game.h"
#include "lib/MessageIds.h"
#include "tests/support/CaptureLogger.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>

namespace
{

// Sets the game's local player for one scope. The destructor restores the old value even when a
// failing ASSERT leaves the test early, so later tests do not inherit the number.
struct LocalPlayer
{
    explicit LocalPlayer(int p) : saved(GetGame().m_iLocalPlayer.load())
    {
        GetGame().m_iLocalPlayer = (int16_t)p;
    }
    ~LocalPlayer() { GetGame().m_iLocalPlayer = saved; }
    int16_t saved;
};

TEST(PacketQueue, HeadersReplaceTheLocalPlayerAndStampTheGameTime)
{
    LocalPlayer local(3);
    GetGame().m_iGameTime = 1440 * 30 + 7;
    uint8_t block[12];
    // Twelve bytes are a header with no payload. kPlayerLocal never reaches the block: the header
    // holds the game's current local player, 3 here.
    InitPacketHeader(block, 12, COMMAND_BUILD_TRACK, kPlayerLocal, 9);
    PacketHeader h = PacketHeader::Read(block);
    EXPECT_EQ(h.player, 3);
    EXPECT_EQ(h.size, 12);
    EXPECT_EQ(h.id, COMMAND_BUILD_TRACK);
    EXPECT_EQ(h.extra, 9);
    EXPECT_EQ(h.time, 1440u * 30 + 7);
    // Little-endian fields at their offsets.
    EXPECT_EQ(block[2], COMMAND_BUILD_TRACK & 0xFF);
    EXPECT_EQ(block[3], COMMAND_BUILD_TRACK >> 8);
    // kPlayerNone is not replaced. It is stored as it is, -1 in 16 bits, which makes both player
    // bytes 0xFF.
    InitPacketHeader(block, 12, UPDATE_CHAT, kPlayerNone, 0);
    EXPECT_EQ(block[4], 0xFF);
    EXPECT_EQ(block[5], 0xFF);
    // -2 passed as the 16 bits a header holds is the same mark.
    InitPacketHeader(block, 12, UPDATE_CHAT, 0xFFFE, 0);
    EXPECT_EQ(PacketHeader::Read(block).player, 3);
    CPacketQueue queue;
    ASSERT_TRUE(queue.PostNew(nullptr, 0, UPDATE_CHAT, 0xFFFE, 0));
    std::unique_ptr<CPacket> posted(queue.Pop());
    ASSERT_NE(posted, nullptr);
    EXPECT_EQ(posted->GetPlayer(), 3);
    GetGame().m_iGameTime = 0;
}

TEST(PacketQueue, PostNewMakesOneBlockAndQueuesInOrder)
{
    CPacketQueue queue;
    const uint8_t payload[4] = {1, 2, 3, 4};
    ASSERT_TRUE(queue.PostNew(payload, 4, COMMAND_LOAN_ADD, 2, 0));
    ASSERT_TRUE(queue.PostNew(nullptr, 0, COMMAND_LOAN_PAY, 2, 0));
    CPacket* first = queue.Pop();
    ASSERT_NE(first, nullptr);
    // 12 bytes of header plus 4 of payload. A popped message belongs to the caller, who must
    // delete it.
    EXPECT_EQ(first->GetSize(), 16);
    EXPECT_EQ(first->GetType(), COMMAND_LOAN_ADD);
    EXPECT_EQ(first->GetPlayer(), 2);
    EXPECT_EQ(std::memcmp(first->GetPayload(), payload, 4), 0);
    CPacket* second = queue.Pop();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(second->GetType(), COMMAND_LOAN_PAY);
    EXPECT_EQ(queue.Pop(), nullptr);
    delete first;
    delete second;

    ScopedCaptureLogger log;
    // 65535 bytes of payload plus the 12-byte header make 65547, more than the 16-bit size field
    // can hold. The post is refused and the queue stays empty.
    EXPECT_FALSE(queue.PostNew(nullptr, 0xFFFF, UPDATE_CHAT, 0, 0)); // cannot be described in 16 bits
    EXPECT_TRUE(log->contains("too long"));
    EXPECT_EQ(queue.Pop(), nullptr);

    // What is left at destruction is deleted with the queue (no leak under the sanitizer).
    queue.PostNew(payload, 4, UPDATE_CHAT, 0, 0);
}

TEST(PacketQueue, CopiesAreSeparateBlocks)
{
    CPacketQueue queue;
    const uint8_t payload[2] = {7, 8};
    queue.PostNew(payload, 2, UPDATE_TRACK_COMPLETE, 1, 0);
    CPacket* original = queue.Pop();
    CPacket* copy = new CPacket(*original);
    EXPECT_NE(copy->GetBlock(), original->GetBlock());
    // Deleted before the copy is read, so a copy that still pointed into the original's block
    // would be reading freed memory.
    delete original;
    EXPECT_EQ(copy->GetType(), UPDATE_TRACK_COMPLETE);
    EXPECT_EQ(copy->GetPayload()[1], 8);
    copy->SetType(UPDATE_TRACK_CREATED);
    // Player numbers are signed, and SetPlayer keeps a negative one as given.
    copy->SetPlayer(-3);
    EXPECT_EQ(copy->GetType(), UPDATE_TRACK_CREATED);
    EXPECT_EQ(copy->GetPlayer(), -3);
    delete copy;
}

TEST(PacketQueue, MessagesShareThePostersBytes)
{
    CPacketQueue commands;
    {
        Packet p(1024);
        p.putLong(77);
        // The poster's packet is destroyed at the end of this block while the message is still
        // queued. Reading 77 afterwards works only because the message holds its own share of the
        // bytes.
        PostPacketMessage(commands, NETWORK_CMD_DESTROY_PLAYER, p, 5);
    }
    auto* m = static_cast<CPacketMessage*>(commands.Pop());
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(m->GetType(), NETWORK_CMD_DESTROY_PLAYER);
    // PostPacketMessage was given no player, and the message then carries -1.
    EXPECT_EQ(m->GetPlayer(), -1);
    EXPECT_EQ(m->GetExtra(), 5u);
    EXPECT_EQ(m->GetPacket().getLong(), 77);
    delete m;
}

TEST(PacketQueue, DumpNamesTheMessage)
{
    ScopedCaptureLogger log;
    CPacketQueue queue;
    const uint8_t payload[3] = {'a', 'b', 'c'};
    queue.PostNew(payload, 3, COMMAND_NAME_RAILROAD, 1, 4);
    CPacket* p = queue.Pop();
    p->Dump();
    delete p;
    // Size 15 is the 12-byte header plus 3 bytes, and the extra value is printed as err. The hex
    // row covers the payload alone, filled up to eight bytes with zeros that show as dots.
    EXPECT_EQ(log->texts(),
              (std::vector<std::string>{"CPacket: type=COMMAND_NAME_RAILROAD, player=1, size=15, err=4",
                                        "       0  6162 6300 0000 0000  abc....."}));
}

TEST(MessageIds, NamesAndUnknownIds)
{
    // An id without a name yields a text containing the number, also for zero and negative ids, so
    // callers can print the result without a null check.
    struct Case
    {
        int id;
        const char* name;
    } cases[] = {
        {6004, "NETWORK_CMD_SEND"},
        {101, "UPDATE_AI_END_GAME"},
        {3406, "UPDATE_PATCH_AVAILABLE"},
        {5770, "COMMAND_PLAYER_INF_ACTION"},
        {16131, "VUIM_USER_QUIT"},
        {107, "UPDATE_JOIN_FAILED"},
        {719, "UPDATE_SESSION_HOSTED"},
        {5106, "COMMAND_JOIN_FAILED"},
        {6009, "NETWORK_CMD_SET_MAXPLAYERS"},
        {5224, "unknown (5224)"},
        {0, "unknown (0)"},
        {-1, "unknown (-1)"},
    };
    for (const Case& c : cases)
        EXPECT_STREQ(GetPacketTypeName(c.id), c.name) << c.id;
}

} // namespace
