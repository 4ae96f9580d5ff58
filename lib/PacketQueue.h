// Messages between the threads: a heap block with a 12-byte header and a payload, wrapped in a
// CPacket so it can sit in a queue; CPacketMessage carries a Packet instead, for commands to the
// network thread. CPacketQueue is the mutex-guarded first-in, first-out queue of them. Whoever
// pops a message owns it: it deletes it or passes the same object on. A reader may sleep until a
// message arrives, for a bounded time.
#pragma once

#include "lib/LinkedQueue.h"
#include "lib/Packet.h"
#include "platform/Locks.h"

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

constexpr int kPacketHeaderSize = 12;

// Player values with a meaning of their own in a header.
constexpr int16_t kPlayerNone = -1;    // none, or all
constexpr int16_t kPlayerLocal = -2;   // replaced by the local player when the header is made
constexpr int16_t kPlayerSession = -3; // the session or game as a whole

// The sending machine of a message: a peer's network id, or this value for every message made
// on this machine. The network side fills it for what it receives; the header's player is never
// taken as proof of who sent a message.
constexpr int32_t kSenderLocal = -1;

// The header's fields. Blocks store them little-endian at offsets 0, 2, 4, 6 and 8.
struct PacketHeader
{
    uint16_t size = 0; // the whole block, header included
    uint16_t id = 0;
    int16_t player = 0;
    uint16_t extra = 0;
    uint32_t time = 0; // game time in ticks when the header was made

    static PacketHeader Read(const uint8_t* block);
    void Write(uint8_t* block) const;
};

// A header holds the player in 16 bits, so -2 may also come as 0xFFFE (and -1 as 0xFFFF): a value
// is a mark when its 16 bits are.
inline bool IsPlayerMark(int player, int16_t mark)
{
    return (int16_t)(uint16_t)player == mark;
}

// Fills a block's header; a player of -2 becomes the local player, time the current game time.
void InitPacketHeader(uint8_t* block, int size, int id, int player, int extra);

class CPacket : public CLinkedQueueItem
{
public:
    // Takes ownership of a block made with new uint8_t[]; null for a CPacketMessage.
    explicit CPacket(uint8_t* block);
    // A separate copy of the whole block.
    CPacket(const CPacket& other);
    CPacket& operator=(const CPacket&) = delete;
    ~CPacket() override;

    // Messages are never saved.
    int ReadWriteGameData(CVersionedArchive& archive) override { return 0; }
    virtual int GetType() const;
    virtual int GetSize() const;
    virtual int GetPlayer() const;
    virtual void SetPlayer(int player);
    // Logs the header and a hex dump of the payload at level 3 on the crash logger.
    virtual void Dump() const;

    // Requests become updates by a change of id.
    void SetType(int id);
    uint8_t* GetBlock() const { return m_pBlock; }
    int32_t GetSender() const { return m_iSender; }
    void SetSender(int32_t sender) { m_iSender = sender; }
    bool IsFromPeer() const { return m_iSender != kSenderLocal; }
    const uint8_t* GetPayload() const { return m_pBlock ? m_pBlock + kPacketHeaderSize : nullptr; }
    int GetPayloadSize() const;
    PacketHeader GetHeader() const;

protected:
    uint8_t* m_pBlock;
    int32_t m_iSender = kSenderLocal;
};

// A command to the network thread: its id, a Packet sharing the poster's bytes, one extra value.
class CPacketMessage : public CPacket
{
public:
    CPacketMessage(int type, Packet& packet, uint32_t extra);

    int GetType() const override { return m_type; }
    int GetSize() const override { return m_packet.getUsedSize(); }
    int GetPlayer() const override { return -1; }
    void SetPlayer(int) override {}
    void Dump() const override;

    Packet& GetPacket() { return m_packet; }
    uint32_t GetExtra() const { return m_extra; }

private:
    int32_t m_type;
    Packet m_packet;
    uint32_t m_extra;
};

class CPacketQueue : public CLinkedQueue
{
public:
    CPacketQueue();
    ~CPacketQueue() override = default;

    CLinkedQueueItem* CreateItem() override { return nullptr; }
    // Waits up to 3000 ms for the mutex at a time; logs and waits again when that runs out.
    void Lock() override;
    void Unlock() override;

    // The oldest message, or null.
    virtual CPacket* Pop();
    // Appends under the lock and wakes a reader waiting for a message. Subclasses replace it;
    // every sender goes through it.
    virtual void Push(CPacket* packet);
    // Sleeps until the queue holds a message or the bound has passed; whether it holds one.
    bool WaitForMessage(std::chrono::microseconds bound);
    // Wraps a finished block in a new CPacket and pushes it.
    virtual void PostBlock(uint8_t* block);

    // A new block of the payload and a header; false when the message cannot be made.
    bool PostNew(const void* payload, int length, int id, int player, int extra);

private:
    bool holdsMessage();

    platform::TimedMutex m_mutex;
    // Taken by a waiting reader around its look at the queue and by a sender after it appended,
    // never together with the queue's own mutex held.
    std::mutex m_signalLock;
    std::condition_variable m_signal;
};

// Pushes a command whose packet shares the given packet's bytes.
void PostPacketMessage(CPacketQueue& queue, int type, Packet& packet, uint32_t extra);
