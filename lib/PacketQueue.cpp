/*
 * Builds, copies, reads and logs messages, and hands them from posting threads to a reading one.
 * PostNew puts a header before a copied payload, PostBlock wraps the finished block, and Push
 * appends it and wakes a sleeping reader. PostPacketMessage goes straight to Push with a message
 * that shares a packet's bytes. Two locks are at work: the queue's mutex guards the list, and the
 * signal lock closes the gap between a reader's look and its sleep. Where both are held, the
 * signal lock is taken first.
 */
#include "lib/PacketQueue.h"

#include "engine/Game.h"
#include "lib/ByteOrder.h"
#include "lib/Logger.h"
#include "lib/MessageIds.h"
#include "lib/TimeSource.h"

#include <cstring>
#include <new>

PacketHeader PacketHeader::Read(const uint8_t* block)
{
    PacketHeader h;
    // Without a block the caller gets the default header, with zero in its fields. Otherwise the
    // block must hold at least the 12 header bytes.
    if (!block) return h;
    h.size = GetLE16(block);
    h.id = GetLE16(block + 2);
    h.player = (int16_t)GetLE16(block + 4);
    h.extra = GetLE16(block + 6);
    h.time = GetLE32(block + 8);
    return h;
}

void PacketHeader::Write(uint8_t* block) const
{
    PutLE16(block, size);
    PutLE16(block + 2, id);
    PutLE16(block + 4, (uint16_t)player);
    PutLE16(block + 6, extra);
    PutLE32(block + 8, time);
}

void InitPacketHeader(uint8_t* block, int size, int id, int player, int extra)
{
    PacketHeader h;
    // The values are cut to 16 bits without a check, so the caller must limit the size first, as
    // PostNew does.
    h.size = (uint16_t)size;
    h.id = (uint16_t)id;
    h.player = (int16_t)(IsPlayerMark(player, kPlayerLocal) ? GetGame().GetLocalPlayer() : player);
    h.extra = (uint16_t)extra;
    h.time = GetTimeSource().GetGameTime();
    h.Write(block);
}

CPacket::CPacket(uint8_t* block) : m_pBlock(block) {}

CPacket::CPacket(const CPacket& other)
    : CLinkedQueueItem(other), m_pBlock(nullptr), m_iSender(other.m_iSender)
{
    if (!other.m_pBlock) return;
    int size = other.GetSize();
    // The copy's length comes from the header, so the block must really hold that many bytes. The
    // minimum of 12 keeps the header accessors inside the copy when the stored size is smaller.
    if (size < kPacketHeaderSize) size = kPacketHeaderSize;
    m_pBlock = new uint8_t[size];
    std::memcpy(m_pBlock, other.m_pBlock, (size_t)size);
}

CPacket::~CPacket()
{
    delete[] m_pBlock;
}

int CPacket::GetType() const
{
    return m_pBlock ? GetLE16(m_pBlock + 2) : 0;
}
int CPacket::GetSize() const
{
    return m_pBlock ? GetLE16(m_pBlock) : 0;
}
int CPacket::GetPlayer() const
{
    return m_pBlock ? (int16_t)GetLE16(m_pBlock + 4) : -1;
}

void CPacket::SetPlayer(int player)
{
    if (m_pBlock) PutLE16(m_pBlock + 4, (uint16_t)(int16_t)player);
}

// Not virtual, and it needs a block: on a CPacketMessage, which has none, it changes nothing.
void CPacket::SetType(int id)
{
    if (m_pBlock) PutLE16(m_pBlock + 2, (uint16_t)id);
}

int CPacket::GetPayloadSize() const
{
    // A stored size below 12 would give a negative length, so it counts as no payload.
    int n = GetSize() - kPacketHeaderSize;
    return n > 0 ? n : 0;
}

PacketHeader CPacket::GetHeader() const
{
    return PacketHeader::Read(m_pBlock);
}

void CPacket::Dump() const
{
    if (!theCrashLogger) return;
    PacketHeader h = GetHeader();
    theCrashLogger->log(LOG_INFO, "CPacket: type=%s, player=%d, size=%d, err=%d", GetPacketTypeName(h.id),
                        h.player, h.size, h.extra);
    HexDump(GetPayload(), GetPayloadSize());
}

CPacketMessage::CPacketMessage(int type, Packet& packet, uint32_t extra)
    : CPacket(nullptr), m_type(type), m_packet(1024), m_extra(extra)
{
    // Only the bytes are shared and reading starts at 0; the block first made for m_packet is
    // released here. The poster should not write to its packet after posting, as the receiver
    // would see the change.
    m_packet.share(packet);
}

void CPacketMessage::Dump() const
{
    if (!theCrashLogger) return;
    theCrashLogger->log(LOG_INFO, "CPacket: type=%s, player=%d, size=%d, err=%d", GetPacketTypeName(m_type),
                        -1, m_packet.getUsedSize(), (int)m_extra);
    HexDump(m_packet.getBytes(), m_packet.getUsedSize());
}

CPacketQueue::CPacketQueue() : CLinkedQueue(MODE_FIFO) {}

void CPacketQueue::Lock()
{
    // The queue never changes without its mutex: a wait that runs out is logged and tried again.
    while (!m_mutex.lockFor(3000))
        if (theLogger)
            theLogger->log(LOG_WARNING, "CPacketQueue::Lock waited 3000 ms for the queue, waiting again");
}

void CPacketQueue::Unlock()
{
    m_mutex.unlock();
}

CPacket* CPacketQueue::Pop()
{
    return static_cast<CPacket*>(CLinkedQueue::Pop());
}

void CPacketQueue::Push(CPacket* packet)
{
    // A null is dropped without a signal. After the insert the message belongs to the queue and a
    // reader may already have popped and deleted it, so it must not be used again here.
    if (!packet) return;
    Insert(packet, false);
    // A reader between its look at the queue and its sleep holds the signal lock: taking it here
    // means the reader either saw the message or is asleep and hears the signal.
    {
        std::lock_guard<std::mutex> hold(m_signalLock);
    }
    m_signal.notify_all();
}

// Runs with the signal lock held and then takes the queue's mutex. Code that took them the other
// way round could deadlock with a waiting reader.
bool CPacketQueue::holdsMessage()
{
    Lock();
    const bool holds = !IsEmpty();
    Unlock();
    return holds;
}

bool CPacketQueue::WaitForMessage(std::chrono::microseconds bound)
{
    std::unique_lock<std::mutex> hold(m_signalLock);
    // The test runs before the first sleep, after each wake and once more at the time limit, so an
    // earlier signal is not missed and a stray wake does not end the wait. With several readers,
    // another may take the message first, so Pop can still give null.
    return m_signal.wait_for(hold, bound, [this] { return holdsMessage(); });
}

void CPacketQueue::PostBlock(uint8_t* block)
{
    Push(new CPacket(block));
}

bool CPacketQueue::PostNew(const void* payload, int length, int id, int player, int extra)
{
    // The header's size is 16 bits: a longer message cannot be described, so it is not made.
    if (length < 0 || length > 0xFFFF - kPacketHeaderSize)
    {
        if (theLogger)
            theLogger->log(LOG_ERROR, "CPacketQueue::PostNew: payload of %d bytes for %s is too long", length,
                           GetPacketTypeName(id));
        return false;
    }
    uint8_t* block = new (std::nothrow) uint8_t[length + kPacketHeaderSize];
    if (!block) return false;
    InitPacketHeader(block, length + kPacketHeaderSize, id, player, extra);
    if (length > 0)
    {
        if (payload)
            std::memcpy(block + kPacketHeaderSize, payload, (size_t)length);
        else
            std::memset(block + kPacketHeaderSize, 0, (size_t)length);
    }
    PostBlock(block);
    return true;
}

void PostPacketMessage(CPacketQueue& queue, int type, Packet& packet, uint32_t extra)
{
    // The new message holds its own reference to the bytes, so the caller's packet may be
    // destroyed as soon as this returns.
    queue.Push(new CPacketMessage(type, packet, extra));
}
