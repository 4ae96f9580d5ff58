// The update broadcaster's push and its builders. Each builder makes one zeroed block, writes its
// fields one by one in little-endian order at their fixed offsets (never a struct copy, so the
// layout does not depend on the compiler) and posts it through the queue's slots.
#include "engine/UpdateBroadcaster.h"
#include "lib/ByteOrder.h"

#include "companies/Auction.h"
#include "companies/PlayerData.h"
#include "engine/Event.h"
#include "engine/Game.h"
#include "lib/Logger.h"
#include "lib/MessageIds.h"
#include "lib/Packet.h"

#include <cstring>
#include <new>

namespace
{

void put8(uint8_t* p, uint8_t v)
{
    p[0] = v;
}
// A fixed text field: at most fieldSize - 1 characters, always terminated.
void putText(uint8_t* p, int fieldSize, const char* text)
{
    CopyFixedText((char*)p, fieldSize, text);
}

// The limit covers the whole message, header included. With fields starting at offset 12, at most
// 65535 - 12 = 65523 bytes are left for the body, and builders of variable length work out their
// largest count from that.
constexpr int kMaxBlockSize = 0xFFFF;

} // namespace

// Takes ownership of the packet. The opponents' copy is made first, because after the push to the
// user-interface queue the packet is no longer ours to read. The two queues hold separate packets,
// so neither reader depends on when the other finishes. A network client queues nothing for the
// opponents. Null is ignored.
void CUpdateBroadcaster::Push(CPacket* packet)
{
    if (!packet) return;
    if (FeedsOpponents() && !GetGame().IsNetworkClient()) m_aiQueue.Push(new CPacket(*packet));
    m_uiQueue.Push(packet);
}

// First half of every builder: returns a zeroed block with its header filled in, or null when the
// size is out of range or memory runs out. The size counts the header, and the caller must write
// only inside it. The block is a plain allocation until PostBlockOf takes it, so a builder must
// not return between the two calls without posting it.
uint8_t* CUpdateBroadcaster::NewBlock(int size, int id, int player, int extra)
{
    // The header's size is 16 bits: a longer message cannot be described.
    if (size < kPacketHeaderSize || size > kMaxBlockSize)
    {
        if (theLogger)
            theLogger->log(LOG_ERROR, "CUpdateBroadcaster: %s of %d bytes is too long to post",
                           GetPacketTypeName(id), size);
        return nullptr;
    }
    // The nothrow form turns a failed allocation into null, so the builder answers 0 and no
    // exception passes through the engine's step.
    uint8_t* block = new (std::nothrow) uint8_t[size];
    if (!block)
    {
        if (theLogger)
            theLogger->log(LOG_ERROR, "CUpdateBroadcaster: no memory for %s of %d bytes",
                           GetPacketTypeName(id), size);
        return nullptr;
    }
    // Clearing comes before the header, which it would otherwise wipe. It also gives a defined
    // value to bytes that no builder writes, such as offset 25 of an auction update or 16 to 19 of
    // a new city resource.
    std::memset(block, 0, (size_t)size);
    InitPacketHeader(block, size, id, player, extra);
    return block;
}

// Second half of every builder: hands the block over and answers 1, or 0 for a null block. The
// null case lets PostSimpleUpdate pass NewBlock's result straight in. A builder neither touches
// nor frees the block after this call.
int CUpdateBroadcaster::PostBlockOf(uint8_t* block)
{
    if (!block) return 0;
    PostBlock(block);
    return 1;
}

// Posts an update whose body was serialized into a Packet. The bytes are copied behind a fresh
// header, so the caller keeps its packet and may reuse it. The size limit is enforced by NewBlock,
// and a body that is too long gives 0.
int CUpdateBroadcaster::PostPacket(int id, const Packet& packet, int player)
{
    int length = packet.getUsedSize();
    uint8_t* block = NewBlock(kPacketHeaderSize + length, id, player, 0);
    if (!block) return 0;
    // An empty packet is valid and goes out as the header alone; there is nothing to copy.
    if (length > 0) std::memcpy(block + kPacketHeaderSize, packet.getBytes(), (size_t)length);
    return PostBlockOf(block);
}

// Forwarders: the popped request itself is passed on, renamed.

int CUpdateBroadcaster::ForwardTrackRowPurchased(CPacket* packet)
{
    if (!packet) return 0;
    packet->SetType(UPDATE_TRACK_ROW_PURCHASED);
    Push(packet);
    return 1;
}

int CUpdateBroadcaster::ForwardTrainPurchasedOrScrapped(CPacket* packet)
{
    if (!packet) return 0;
    // GetType is evaluated before SetType runs, so the choice is made on the request's old type.
    // Whatever is not COMMAND_BUY_TRAINS becomes the scrapped update, so callers must pass only
    // those two commands.
    packet->SetType(packet->GetType() == COMMAND_BUY_TRAINS ? UPDATE_TRAIN_PURCHASED : UPDATE_TRAIN_SCRAPPED);
    Push(packet);
    return 1;
}

int CUpdateBroadcaster::ForwardTrainAssignedOrPooled(CPacket* packet)
{
    if (!packet) return 0;
    // As with purchases, the old type decides, and any type but COMMAND_ASSIGN_TRAINS turns into
    // the pooled update.
    packet->SetType(packet->GetType() == COMMAND_ASSIGN_TRAINS ? UPDATE_TRAIN_ASSIGNED : UPDATE_TRAIN_POOLED);
    Push(packet);
    return 1;
}

// Passes the packet on under the type it already has.
int CUpdateBroadcaster::Forward(CPacket* packet)
{
    if (!packet) return 0;
    Push(packet);
    return 1;
}

// Track.

int CUpdateBroadcaster::UpdateTrackWorkProgress(uint32_t segment, int player, uint16_t word,
                                                uint32_t progress)
{
    // The fields are packed without padding: 12 + 4 + 2 + 4 = 22. The progress therefore lies at
    // 18, where a struct laid over the block would expect it at 20, so a reader must use the same
    // offsets.
    uint8_t* b = NewBlock(22, UPDATE_TRACK_WORK_PROGRESS, player, 0);
    if (!b) return 0;
    PutLE32(b + 12, segment);
    PutLE16(b + 16, word);
    PutLE32(b + 18, progress);
    return PostBlockOf(b);
}

int CUpdateBroadcaster::UpdateTrackComplete(uint32_t segment, int player)
{
    return PostValueUpdate(UPDATE_TRACK_COMPLETE, segment, player, 0);
}

// The code is the refusal from the track check, for example 264 for a bad route. The cities may
// both be kNoCity, when the request was too short to hold its end tiles.
int CUpdateBroadcaster::UpdateTrackBuildFailed(int player, uint32_t code, uint16_t cityA, uint16_t cityB)
{
    uint8_t* b = NewBlock(20, 154, player, 0);
    if (!b) return 0;
    PutLE32(b + 12, code);
    PutLE16(b + 16, cityA);
    PutLE16(b + 18, cityB);
    return PostBlockOf(b);
}

int CUpdateBroadcaster::UpdateTrackServiceStopped(uint32_t segment, int player)
{
    return PostValueUpdate(155, segment, player, 0);
}

int CUpdateBroadcaster::UpdateTrackFirstTrainAdded(uint32_t segment, int player)
{
    // In any other engine state nothing is posted and the caller gets 0, the same answer as for a
    // failed block.
    if (GetGame().m_iEngineState != ENGINE_RUNNING) return 0;
    return PostValueUpdate(UPDATE_TRACK_FIRSTTRAINADDED, segment, player, 0);
}

int CUpdateBroadcaster::UpdateTrackOwnerChanged(uint32_t segment, uint16_t a, uint16_t b)
{
    uint8_t* block = NewBlock(20, 610, kPlayerNone, 0);
    if (!block) return 0;
    PutLE32(block + 12, segment);
    PutLE16(block + 16, a);
    PutLE16(block + 18, b);
    return PostBlockOf(block);
}

int CUpdateBroadcaster::UpdateTrackRemoved(uint32_t segment, uint16_t city0, uint16_t city1, int16_t owner)
{
    uint8_t* b = NewBlock(22, 611, owner, 0);
    if (!b) return 0;
    PutLE32(b + 12, segment);
    PutLE16(b + 16, city0);
    PutLE16(b + 18, city1);
    // The owner is in the header and again in the body. Here it keeps only 16 bits, so -1 arrives
    // as 0xFFFF and must be read as a signed word to become -1 again.
    PutLE16(b + 20, (uint16_t)owner);
    return PostBlockOf(b);
}

// Money and companies.

int CUpdateBroadcaster::UpdateAllPlayersMoney(int n, const int64_t* cash)
{
    // The count is checked before the size is computed, so 20 + 8 * n cannot overflow. The largest
    // n is (65535 - 20) / 8 = 8189, a block of 65532 bytes. Zero players is allowed, even with a
    // null array.
    if (n < 0 || (n > 0 && !cash) || n > (kMaxBlockSize - 20) / 8)
    {
        if (theLogger)
            theLogger->log(LOG_ERROR, "CUpdateBroadcaster::UpdateAllPlayersMoney: bad count %d", n);
        return 0;
    }
    uint8_t* b = NewBlock(20 + 8 * n, UPDATE_ALL_PLAYERS_MONEY, kPlayerNone, 0);
    if (!b) return 0;
    // The count takes eight bytes, so the amounts start at 20. Three players make a block of 44
    // bytes with amounts at 20, 28 and 36.
    PutLE64(b + 12, (uint64_t)(int64_t)n);
    for (int i = 0; i < n; ++i)
        PutLE64(b + 20 + 8 * i, (uint64_t)cash[i]);
    return PostBlockOf(b);
}

int CUpdateBroadcaster::UpdateGameSpeed(uint32_t speed)
{
    return PostValueUpdate(UPDATE_GAMESPEED, speed, GetGame().GetLocalPlayer(), 0);
}

int CUpdateBroadcaster::UpdateCreditRatings(int n, const uint32_t* ratings)
{
    if (n < 0 || (n > 0 && !ratings) || n > (kMaxBlockSize - kPacketHeaderSize) / 4)
    {
        if (theLogger) theLogger->log(LOG_ERROR, "CUpdateBroadcaster::UpdateCreditRatings: bad count %d", n);
        return 0;
    }
    // Unlike the money update, this one carries no count. A reader has to derive it from the
    // message size: 24 bytes hold (24 - 12) / 4 = 3 ratings.
    uint8_t* b = NewBlock(kPacketHeaderSize + 4 * n, UPDATE_CREDIT_RATINGS, GetGame().GetLocalPlayer(), 0);
    if (!b) return 0;
    for (int i = 0; i < n; ++i)
        PutLE32(b + 12 + 4 * i, ratings[i]);
    return PostBlockOf(b);
}

int CUpdateBroadcaster::UpdateLoanAdded(int64_t amount, uint32_t rate, uint32_t years, uint32_t loan,
                                        uint32_t word, int player)
{
    uint8_t* b = NewBlock(36, UPDATE_LOAN_ADDED, player, 0);
    if (!b) return 0;
    PutLE64(b + 12, (uint64_t)amount);
    PutLE32(b + 20, rate);
    PutLE32(b + 24, years);
    PutLE32(b + 28, loan);
    PutLE32(b + 32, word);
    return PostBlockOf(b);
}

int CUpdateBroadcaster::PostValuePairUpdate(int id, uint32_t a, uint32_t b, int player)
{
    uint8_t* block = NewBlock(20, id, player, 0);
    if (!block) return 0;
    PutLE32(block + 12, a);
    PutLE32(block + 16, b);
    return PostBlockOf(block);
}

int CUpdateBroadcaster::UpdateAcquireResult(const Packet& offerList)
{
    return PostPacket(UPDATE_ACQUIRE_RESULT, offerList, kPlayerNone);
}

int CUpdateBroadcaster::UpdateAuctionStart(const AuctionUpdateFields& auction)
{
    return UpdateAuction(UPDATE_AUCTION_START, auction);
}

int CUpdateBroadcaster::UpdateAuctionResults(const AuctionUpdateFields& auction)
{
    return UpdateAuction(UPDATE_AUCTION_RESULTS, auction);
}

// The fields are copied into the block during the call, so the update keeps no reference to the
// auction, which may change or go away afterwards.
int CUpdateBroadcaster::UpdateAuctionStart(const Auction& auction)
{
    return UpdateAuction(UPDATE_AUCTION_START, auction.GetUpdateFields());
}

int CUpdateBroadcaster::UpdateAuctionResults(const Auction& auction)
{
    return UpdateAuction(UPDATE_AUCTION_RESULTS, auction.GetUpdateFields());
}

// Start and results share one 61-byte layout, told apart by the id and by the byte at 12. That
// single byte puts the following fields at odd offsets, up to the state at 57.
int CUpdateBroadcaster::UpdateAuction(int id, const AuctionUpdateFields& auction)
{
    const bool results = id == UPDATE_AUCTION_RESULTS;
    uint8_t* b = NewBlock(61, id, kPlayerNone, 0);
    if (!b) return 0;
    put8(b + 12, results ? 1 : 0);
    PutLE32(b + 13, auction.kind);
    PutLE32(b + 17, auction.segment);
    PutLE32(b + 21, auction.eventId);
    // +25, the sale flag, belongs to the trigger request alone.
    put8(b + 26, auction.abandon);
    PutLE64(b + 27, (uint64_t)auction.startingPrice);
    PutLE64(b + 35, (uint64_t)auction.secondAmount);
    PutLE16(b + 43, (uint16_t)auction.highBidder);
    PutLE16(b + 45, (uint16_t)auction.previousHighBidder);
    PutLE16(b + 47, (uint16_t)auction.owner);
    // A start update carries 0 here, whatever the high bid in the fields is; the bidders are
    // written in both cases.
    PutLE64(b + 49, results ? (uint64_t)auction.highBid : 0);
    PutLE32(b + 57, auction.state);
    return PostBlockOf(b);
}

// The player may be given as the kPlayerLocal mark or as the local player's own number; both
// produce the same header. For another player's hand nothing is posted and the answer is 0.
int CUpdateBroadcaster::UpdatePlayerHand(int player, uint32_t a, uint32_t b, uint8_t c, uint8_t d)
{
    // The hand is shown only to its holder.
    if (!IsPlayerMark(player, kPlayerLocal) && player != GetGame().GetLocalPlayer()) return 0;
    uint8_t* block = NewBlock(22, UPDATE_PLAYER_HAND, kPlayerLocal, 0);
    if (!block) return 0;
    PutLE32(block + 12, a);
    PutLE32(block + 16, b);
    put8(block + 20, c);
    put8(block + 21, d);
    return PostBlockOf(block);
}

int CUpdateBroadcaster::UpdateScandal(int cPlayers, const void* pPoints, const char* szCause, bool flagA,
                                      int16_t word, bool flagB)
{
    // This bound only keeps cPlayers * 8 in range. 8191 players pass it, but their 65528 bytes
    // plus the header exceed 65535, so NewBlock refuses the message later and the result is still
    // 0.
    if (cPlayers < 0 || (cPlayers > 0 && !pPoints) || cPlayers > kMaxBlockSize / 8)
    {
        if (theLogger)
            theLogger->log(LOG_ERROR, "CUpdateBroadcaster::UpdateScandal: bad player count %d", cPlayers);
        return 0;
    }
    Packet packet(1024);
    packet.putLong(cPlayers);
    packet.putData(pPoints, cPlayers * 8);
    packet.putBool(flagA);
    // Both flags go before the word, unlike the order of the parameters. The reader must follow
    // the order written here.
    packet.putBool(flagB);
    packet.putWord(word);
    packet.putString(szCause ? szCause : "");
    return PostPacket(UPDATE_SCANDAL, packet, kPlayerNone);
}

int CUpdateBroadcaster::UpdateInfluenceEffect(const char* headline, const char* text, bool flag,
                                              int32_t value)
{
    Packet packet(1024);
    packet.putString(headline ? headline : "");
    packet.putString(text ? text : "");
    // The value is written before the flag, the reverse of the parameter order.
    packet.putLong(value);
    packet.putBool(flag);
    return PostPacket(3315, packet, kPlayerNone);
}

int CUpdateBroadcaster::UpdateTrackBuildAward(const Packet& award)
{
    return PostPacket(3310, award, kPlayerNone);
}

int CUpdateBroadcaster::UpdateDiplomacy(uint16_t target, uint32_t state, int player)
{
    uint8_t* b = NewBlock(20, 3300, kPlayerNone, 0);
    if (!b) return 0;
    // The acting player is part of the body; the header says kPlayerNone. Only the low 16 bits are
    // kept.
    PutLE16(b + 12, (uint16_t)player);
    PutLE16(b + 14, target);
    PutLE32(b + 16, state);
    return PostBlockOf(b);
}

// Session, players and application.

int CUpdateBroadcaster::UpdateSimReady(int player)
{
    return PostSimpleUpdate(UPDATE_SIM_READY, player, 0);
}

int CUpdateBroadcaster::UpdateSimLaunched()
{
    return PostSimpleUpdate(UPDATE_SIM_LAUNCHED, kPlayerLocal, 0);
}

int CUpdateBroadcaster::UpdatePlayerList()
{
    return PostSimpleUpdate(UPDATE_PLAYERLIST, kPlayerSession, 0);
}

int CUpdateBroadcaster::UpdateSessionReady(int code, int kind)
{
    // The kind only selects the id and is not sent itself. The code travels in the header's extra
    // value, so the message has no body.
    int id = kind == SESSION_RESUMED_SINGLE ? UPDATE_SESSIONREADY_RESUME : UPDATE_SESSIONREADY;
    return PostSimpleUpdate(id, kPlayerNone, code);
}

int CUpdateBroadcaster::UpdateSetOptionsResult(int code)
{
    return PostSimpleUpdate(715, kPlayerNone, code);
}

int CUpdateBroadcaster::UpdateSimInitAck()
{
    return PostSimpleUpdate(UPDATE_SIMINIT_ACK, kPlayerSession, 0);
}

int CUpdateBroadcaster::UpdateSaveGameStarted()
{
    return PostSimpleUpdate(730, kPlayerLocal, 0);
}

int CUpdateBroadcaster::UpdateLoadGameStarted()
{
    return PostSimpleUpdate(731, kPlayerLocal, 0);
}

int CUpdateBroadcaster::UpdateLoadGameResult(uint32_t code)
{
    // Here the code is in the body at 12, not in the header's extra value as for
    // UpdateSetOptionsResult.
    return PostValueUpdate(733, code, kPlayerSession, 0);
}

int CUpdateBroadcaster::UpdatePlayerDeparture(int player, const char* oldName, const char* newName,
                                              uint8_t flag)
{
    // 12 + 32 + 32 + 1 = 77: two fixed name fields, each with room for 31 characters and the
    // terminator, then the flag at 76.
    uint8_t* b = NewBlock(77, 3203, player, 0);
    if (!b) return 0;
    putText(b + 12, 32, oldName);
    putText(b + 44, 32, newName);
    put8(b + 76, flag);
    return PostBlockOf(b);
}

int CUpdateBroadcaster::UpdateAddPlayer(int player, const PlayerData& playerData)
{
    uint8_t* b = NewBlock(kPacketHeaderSize + kPlayerDataSize, UPDATE_ADD_PLAYER, player, 0);
    if (!b) return 0;
    // The block has exactly kPlayerDataSize bytes behind the header, so that constant must grow
    // with whatever Write puts out.
    playerData.Write(b + 12);
    return PostBlockOf(b);
}

int CUpdateBroadcaster::UpdateBootPlayer(int player)
{
    return PostSimpleUpdate(UPDATE_BOOT_PLAYER, player, 0);
}

int CUpdateBroadcaster::UpdateEventStart(uint32_t eventId, uint32_t kind, uint32_t timer)
{
    uint8_t* b = NewBlock(24, 634, kPlayerSession, 0);
    if (!b) return 0;
    PutLE32(b + 12, eventId);
    PutLE32(b + 16, kind);
    PutLE32(b + 20, timer);
    return PostBlockOf(b);
}

int CUpdateBroadcaster::UpdateEventStart(const CEvent& event, uint32_t timer)
{
    return UpdateEventStart((uint32_t)event.GetId(), (uint32_t)event.GetKind(), timer);
}

int CUpdateBroadcaster::UpdateEventTimer(uint32_t value)
{
    return PostValueUpdate(635, value, kPlayerSession, 0);
}

int CUpdateBroadcaster::UpdateVUIM(uint32_t message, uint32_t value)
{
    return PostValuePairUpdate(UPDATE_VUIM, message, value, kPlayerNone);
}

int CUpdateBroadcaster::UpdatePostMessageBox(const char* text)
{
    if (!text) text = "";
    size_t length = std::strlen(text);
    // The length is compared as size_t, before the cast to int below. The longest text is 65535 -
    // 12 - 1 = 65522 characters, leaving one byte for the terminator. Longer text is refused, not
    // cut.
    if (length > (size_t)(kMaxBlockSize - kPacketHeaderSize - 1))
    {
        if (theLogger)
            theLogger->log(LOG_ERROR,
                           "CUpdateBroadcaster::UpdatePostMessageBox: text of %zu characters is too long",
                           length);
        return 0;
    }
    uint8_t* b =
        NewBlock(kPacketHeaderSize + 1 + (int)length, UPDATE_POST_MESSAGEBOX, GetGame().GetLocalPlayer(), 0);
    if (!b) return 0;
    // Copies the terminator too, so a null or empty text still makes a 13-byte message.
    std::memcpy(b + 12, text, length + 1);
    return PostBlockOf(b);
}

int CUpdateBroadcaster::UpdatePatchAvailable(uint8_t newVersion, uint8_t lockout, const char* text)
{
    uint8_t* b = NewBlock(142, UPDATE_PATCH_AVAILABLE, kPlayerLocal, 0);
    if (!b) return 0;
    put8(b + 12, newVersion);
    put8(b + 13, lockout);
    putText(b + 14, 128, text);
    return PostBlockOf(b);
}

int CUpdateBroadcaster::UpdateCityNewResource(uint16_t city, uint16_t destination, int32_t type, int32_t x,
                                              int32_t y)
{
    uint8_t* b = NewBlock(32, 1030, kPlayerLocal, 0);
    if (!b) return 0;
    PutLE16(b + 12, city);
    PutLE16(b + 14, destination);
    // +16: four reserved bytes, left zero.
    PutLE32(b + 20, (uint32_t)type);
    PutLE32(b + 24, (uint32_t)x);
    PutLE32(b + 28, (uint32_t)y);
    return PostBlockOf(b);
}

int CUpdateBroadcaster::UpdateNewCargoGenerator(uint16_t city, uint32_t resource)
{
    uint8_t* b = NewBlock(16, UPDATE_NEW_CARGO_GENERATOR, kPlayerLocal, 0);
    if (!b) return 0;
    PutLE16(b + 12, city);
    // Only 16 bits of the resource are sent, so its value must stay below 65536 to arrive intact.
    PutLE16(b + 14, (uint16_t)resource);
    return PostBlockOf(b);
}

int CUpdateBroadcaster::UpdateMapInfo(const void* data, int length)
{
    // A first bound that leaves out the header and the length field. A map of 65535 bytes passes
    // it and is then refused by NewBlock through PostPacket, with 0 as the answer.
    if (length < 0 || (length > 0 && !data) || length > kMaxBlockSize)
    {
        if (theLogger)
            theLogger->log(LOG_ERROR,
                           "CUpdateBroadcaster::UpdateMapInfo: map description of %d bytes cannot be posted",
                           length);
        return 0;
    }
    Packet packet(1024);
    packet.putLong(length);
    packet.putData(data, length);
    return PostPacket(3400, packet, kPlayerNone);
}

// Generic forms.

int CUpdateBroadcaster::PostSimpleUpdate(int id, int player, int extra)
{
    return PostBlockOf(NewBlock(kPacketHeaderSize, id, player, extra));
}

int CUpdateBroadcaster::PostValueUpdate(int id, uint32_t value, int player, int extra)
{
    // One value behind the header: 12 + 4 = 16 bytes.
    uint8_t* b = NewBlock(16, id, player, extra);
    if (!b) return 0;
    PutLE32(b + 12, value);
    return PostBlockOf(b);
}
