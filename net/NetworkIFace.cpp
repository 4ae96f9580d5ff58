#include "net/NetworkIFace.h"

#include "app/shell/VaspApp.h"
#include "engine/ActionQueue.h"
#include "lib/Logger.h"
#include "lib/Machine.h"
#include "lib/MessageIds.h"
#include "lib/Packet.h"
#include "lib/TimeSource.h"

#include <mutex>

namespace
{
std::mutex& creationLock()
{
    static std::mutex lock;
    return lock;
}
// Each machine of the process has its own interface.
PerMachine<std::atomic<NetworkIFace*>> s_instance;
} // namespace

NetworkIFace* NetworkIFace::Instance()
{
    NetworkIFace* existing = s_instance.Get().load(std::memory_order_acquire);
    if (existing) return existing;
    std::lock_guard<std::mutex> hold(creationLock());
    existing = s_instance.Get().load(std::memory_order_relaxed);
    if (!existing)
    {
        existing = new NetworkIFace;
        s_instance.Get().store(existing, std::memory_order_release);
    }
    return existing;
}

void NetworkIFace::DestroyInstance()
{
    std::lock_guard<std::mutex> hold(creationLock());
    delete s_instance.Get().exchange(nullptr, std::memory_order_acq_rel);
}

// ---- messages from other machines ----

namespace
{

// Type words of the messages between machines.
enum : int
{
    NM_CHAT = 1,
    NM_UPDATE = 2,
    NM_REQUEST = 3,
    NM_ACTION = 4,
    NM_ACCEPTED = 9,
    NM_PING = 10,
};

// The largest payload a 16-bit record size leaves after its header.
constexpr int kMaxRecordPayload = 0xFFFF - kPacketHeaderSize;

// The record a message of types 2 to 4 carries, rebuilt with a fresh header: the id and player
// from the message, extra word 0 and this machine's game time. Null when the lengths disagree.
CPacket* rebuildRecord(Packet& message)
{
    const uint16_t id = (uint16_t)message.getWord();
    const int16_t player = message.getWord();
    const int length = (uint16_t)message.getWord();
    if (message.hasError() || length > kMaxRecordPayload) return nullptr;
    auto* block = new uint8_t[(size_t)(kPacketHeaderSize + length)];
    message.getData(block + kPacketHeaderSize, length);
    if (message.hasError() || message.getGetIndex() != message.getUsedSize())
    {
        delete[] block;
        return nullptr;
    }
    PacketHeader header;
    header.size = (uint16_t)(kPacketHeaderSize + length);
    header.id = id;
    header.player = player;
    header.extra = 0;
    header.time = GetTimeSource().GetGameTime();
    header.Write(block);
    return new CPacket(block);
}

} // namespace

void NetworkIFace::HandleAppMessage(uint32_t sender, const uint8_t* bytes, int size)
{
    if (!bytes || size < 3) return;
    Packet message(bytes, size);
    const int type = (uint16_t)message.getWord();
    const bool host = IsHost();
    const bool fromHost = sender == kServerPlayerId;
    const char* refusal = nullptr;
    switch (type)
    {
    case NM_REQUEST:
        if (!host) refusal = "a client takes no requests";
        break;
    case NM_ACTION:
    case NM_UPDATE:
    case NM_ACCEPTED:
        if (host)
            refusal = "only the host sends it";
        else if (!fromHost)
            refusal = "it does not come from the host";
        break;
    default:
        return; // unknown types are dropped without a word
    }
    CPacket* record = nullptr;
    if (!refusal && type != NM_ACCEPTED)
    {
        record = rebuildRecord(message);
        if (!record)
            refusal = "its length does not match its size";
        else if (type == NM_UPDATE && record->GetType() != UPDATE_CHAT)
            refusal = "the only update that travels is a chat line";
    }
    if (refusal)
    {
        delete record;
        if (m_droppedLogged.insert({sender, type}).second && theLogger)
            theLogger->logCategory(LOGCAT_Network, LOG_WARNING,
                                   "NetworkIFace::HandleAppMessage dropped message type %d of %d bytes from "
                                   "dpid %u: %s",
                                   type, size, sender, refusal);
        return;
    }
    H_CVaspApp& app = GetApp();
    switch (type)
    {
    case NM_REQUEST:
        // The host's engine binds the request to the machine that sent it.
        record->SetSender((int32_t)sender);
        app.GetRequestQueue().Push(record);
        break;
    case NM_ACTION:
        record->SetSender((int32_t)sender);
        app.GetActionQueue().Push(record);
        break;
    case NM_UPDATE:
        record->SetSender((int32_t)sender);
        app.GetUpdateBroadcaster().Push(record);
        break;
    case NM_ACCEPTED:
        if (GetState() == NETWORK_JOINED) SetState(NETWORK_IN_SESSION);
        break;
    default:
        break;
    }
}
