// The request queue's push and the request builders.
#include "engine/ActionQueue.h"
#include "lib/ByteOrder.h"
#include "lib/Machine.h"

#include "companies/Player.h"
#include "companies/PlayerArray.h"
#include "companies/PlayerData.h"
#include "companies/RailroadNaming.h"
#include "companies/ShortlineOffer.h"
#include "engine/EngineOptions.h"
#include "engine/Game.h"
#include "engine/GameOptions.h"
#include "engine/UICommandSink.h"
#include "lib/DebugOptions.h"
#include "lib/Logger.h"
#include "lib/MessageIds.h"
#include "lib/Packet.h"
#include "lib/RandomGenerator.h"
#include "net/NetworkIFace.h"
#include "platform/MessageBox.h"
#include "world/GhostSegment.h"
#include "world/PathCellBuffer.h"
#include "world/TrackAtom.h"

#include <atomic>
#include <cstring>
#include <new>

namespace
{

// Answers when no world is installed, so GetRequestWorld can hand out a reference and the builders
// need no null test.
CRequestWorld s_noWorld;
// Installed per machine: each machine answers from its own game.
PerMachine<std::atomic<CRequestWorld*>> s_world;

void putText(uint8_t* p, int size, const char* text)
{
    CopyFixedText((char*)p, size, text);
}

int localPlayer()
{
    return GetGame().GetLocalPlayer();
}

// -2, and where a builder allows it -1, stand for the local player.
int resolvePlayer(int player, bool noneIsLocal)
{
    // With noneIsLocal false, the none mark passes through unchanged, just like an ordinary player
    // number. Builders differ in which form they use, so check the flag before reusing a call.
    if (IsPlayerMark(player, kPlayerLocal) || (noneIsLocal && IsPlayerMark(player, kPlayerNone)))
        return localPlayer();
    return player;
}

// A zeroed block of the given size with its header made, or null. A message longer than the
// header's 16-bit size can describe is refused rather than cut.
uint8_t* newRequest(int64_t size, int id, int player, int extra = 0)
{
    // The size comes in as 64 bits so that a sum made from a caller's count reaches this test
    // before it is narrowed. 65535 is the largest size let through; 65536 is refused.
    if (size < kPacketHeaderSize || size > 0xFFFF)
    {
        if (theLogger)
            theLogger->log(LOG_ERROR, "CActionQueue: request %s of %lld bytes is too long for a message",
                           GetPacketTypeName(id), (long long)size);
        return nullptr;
    }
    // The trailing () zeroes the block, and the builders rely on it: reserved fields, result slots
    // and text terminators are left unwritten and must read as 0. The block belongs to the caller,
    // which gives it up through PostBlock and does not touch it afterwards.
    uint8_t* block = new (std::nothrow) uint8_t[size]();
    if (!block) return nullptr;
    InitPacketHeader(block, size, id, player, extra);
    return block;
}

constexpr int P = kPacketHeaderSize; // where every payload starts

} // namespace

// Keeps the pointer and takes no ownership, so the world must live as long as a builder may still
// use it. Passing null puts s_noWorld back in use.
void SetRequestWorld(CRequestWorld* world)
{
    // The release store pairs with the acquire load in GetRequestWorld: a thread that sees the new
    // pointer also sees everything written to the world before it was installed.
    s_world.Get().store(world, std::memory_order_release);
}

// The reference is to whatever was installed at the moment of the call. A builder that asks more
// than one question, such as SegmentRequest, fetches it once so that its answers come from the
// same world.
CRequestWorld& GetRequestWorld()
{
    CRequestWorld* world = s_world.Get().load(std::memory_order_acquire);
    return world ? *world : s_noWorld;
}

// Lays the record out at fixed byte offsets with no padding, so several 32-bit fields sit
// unaligned and must go through the Put helpers. The caller provides kStartingTrackPayloadSize
// bytes at out.
void StartingTrackRequest::Write(uint8_t* out) const
{
    // Clears the whole record first, since the unused bytes of the two slots are not written
    // below.
    std::memset(out, 0, kStartingTrackPayloadSize);
    PutLE16(out + 0, fromCity);
    PutLE16(out + 2, toCity);
    PutLE16(out + 4, player);
    PutLE32(out + 6, flags);
    PutLE32(out + 10, constructionTime);
    // The text field has to end where the signal type begins, at offset 94. Changing its size
    // moves every field after it, and those offsets are written out as plain numbers.
    putText(out + 14, kStartingTrackNameSize, name.c_str());
    PutLE32(out + 94, (uint32_t)signalType);
    PutLE32(out + 98, (uint32_t)trackCount);
    out[102] = electrified ? 1 : 0;
    for (int e = 0; e < 2; ++e)
    {
        // Slot 0 starts at 103 and slot 1 at 111. For slot 1 the type is at 111, the count at 113
        // and the unused bytes run from 115 to 118.
        uint8_t* slot = out + 103 + 8 * e; // type, count, then 4 unused bytes
        PutLE16(slot, (uint16_t)slots[e].type);
        PutLE16(slot + 2, (uint16_t)slots[e].count);
    }
}

// ---- the queues ----

void CRequestQueue::Push(CPacket* packet)
{
    // Push takes the packet over. On a network client its contents are copied into a message to
    // the host and the packet is deleted here; otherwise the packet itself goes on to
    // CActionQueue::Push. The caller must not use it after either path.
    if (!packet) return;
    if (GetGame().IsNetworkClient())
    {
        ForwardToHost(*NetworkIFace::Instance(), NETMSG_REQUEST, packet->GetBlock(), 0);
        delete packet;
        return;
    }
    CActionQueue::Push(packet);
}

// Repacks a request block as a network message: type, id, player, payload length, then the payload
// bytes. The block is read and not kept, so the caller may free it afterwards, as Push does.
void CRequestQueue::ForwardToHost(NetworkIFace& network, int type, const uint8_t* block, uint32_t extra)
{
    if (!block) return;
    PacketHeader h = PacketHeader::Read(block);
    // A header size no larger than the header itself gives an empty payload, which keeps a
    // negative length out of putData.
    int payload = h.size > kPacketHeaderSize ? h.size - kPacketHeaderSize : 0;
    Packet packet(1024);
    packet.putWord((int16_t)type);
    packet.putWord((int16_t)h.id);
    packet.putWord(h.player);
    packet.putWord((int16_t)payload);
    // The payload is copied from behind the block's header, because the header's id, player and
    // length have already been sent as separate words.
    packet.putData(block + kPacketHeaderSize, payload);
    PostPacketMessage(network.GetCommandQueue(), NETWORK_CMD_SEND, packet, extra);
}

// ---- session and set-up ----

int CActionQueue::TriggerSimInitialize(int value)
{
    // The value has no payload of its own: it travels in the header's player field. As in the
    // other builders here, 1 means that a request was posted and 0 that none was.
    uint8_t* b = newRequest(P, COMMAND_TRIGGER_SIM_INITIALIZE, value);
    if (!b) return 0;
    PostBlock(b);
    return 1;
}

// Sends the states of both generators and the complete player records. The payload is two 32-bit
// states, a flag byte and a 32-bit count, 13 bytes in total, followed by the records back to back.
// With two players the second record starts at P + 13 + kPlayerDataSize.
int CActionQueue::SimInitialize(uint8_t flag, const CRandomGenerator& engineRandom,
                                const CRandomGenerator& cargoRandom, const PlayerData* players,
                                int playerCount)
{
    // A count of 0 is valid even with a null array; a positive count needs the array.
    if (playerCount < 0 || (playerCount > 0 && !players)) return 0;
    // In 64 bits: a count from a caller must not overflow the size test.
    uint8_t* b =
        newRequest(P + 13 + (int64_t)kPlayerDataSize * playerCount, COMMAND_SIM_INITIALIZE, kPlayerNone);
    if (!b) return 0;
    PutLE32(b + P, engineRandom.getState());
    PutLE32(b + P + 4, cargoRandom.getState());
    b[P + 8] = flag;
    PutLE32(b + P + 9, (uint32_t)playerCount);
    for (int i = 0; i < playerCount; ++i)
        players[i].Write(b + P + 13 + kPlayerDataSize * i);
    PostBlock(b);
    return 1;
}

// Returns a finished block that has not been posted, or null; the caller owns it. The parts go
// through a Packet first because their length is known only once they have been written.
uint8_t* CActionQueue::MakeSetOptionsRequest(const CGameOptions& gameOptions,
                                             const CEngineOptions* engineOptions,
                                             const PacketFormWriter& scenario)
{
    Packet packet(1024);
    // The first byte tells the reader which optional parts follow: bit 0 for the engine options,
    // bit 1 for the scenario, so 3 means both. The parts must then be written in the order game
    // options, engine options, scenario.
    packet.putByte((uint8_t)((engineOptions ? 1 : 0) | (scenario ? 2 : 0)));
    gameOptions.Write(packet);
    if (engineOptions) engineOptions->Write(packet);
    if (scenario) scenario(packet);
    int k = packet.getUsedSize();
    uint8_t* b = newRequest(P + k, COMMAND_SETOPTIONS, kPlayerSession);
    if (!b) return nullptr;
    std::memcpy(b + P, packet.getBytes(), (size_t)k);
    return b;
}

int CActionQueue::SetOptions(const CGameOptions& gameOptions)
{
    // With neither optional part the leading byte is 0 and only the game options follow.
    uint8_t* b = MakeSetOptionsRequest(gameOptions, nullptr, nullptr);
    if (!b) return 0;
    PostBlock(b);
    return 1;
}

int CActionQueue::NewSession(int id, const char* name, const char* scenarioFile, int players, uint32_t a,
                             uint32_t b, uint32_t c, uint32_t d)
{
    // The size is a literal and has to follow the layout below: a 12-byte header, 88 bytes up to
    // the scenario text and 273 bytes of text make 373.
    uint8_t* m = newRequest(373, id, kPlayerNone);
    if (!m) return 0;
    putText(m + P, 64, name);
    PutLE32(m + P + 64, (uint32_t)players);
    // P + 68 stays 0.
    PutLE32(m + P + 72, a);
    PutLE32(m + P + 76, b);
    PutLE32(m + P + 80, c);
    PutLE32(m + P + 84, d);
    putText(m + P + 88, 273, scenarioFile);
    PostBlock(m);
    return 1;
}

int CActionQueue::SimLaunch()
{
    uint8_t* b = newRequest(P, COMMAND_SIM_LAUNCH, localPlayer());
    if (!b) return 0;
    PostBlock(b);
    return 1;
}

int CActionQueue::CreatePlayer(const char* name, const char* secondText, int32_t networkId)
{
    uint8_t* b = newRequest(P + kPlayerDataSize, COMMAND_CREATEPLAYER, kPlayerNone);
    if (!b) return 0;
    // Only the name and the network id are filled in; the rest of the record goes out as
    // PlayerData's constructor left it.
    PlayerData data;
    data.SetName(name);
    data.networkId = networkId;
    data.Write(b + P);
    PostBlock(b);
    return 1;
}

int CActionQueue::DestroyPlayer(int32_t networkId)
{
    // The network id is turned into a player index on this machine, and the index goes out in the
    // header with no payload. An id that gives a negative index posts nothing.
    int player = GetGame().GetPlayerIndexByNetId(networkId);
    if (player < 0) return 0;
    uint8_t* b = newRequest(P, COMMAND_DESTROYPLAYER, player);
    if (!b) return 0;
    PostBlock(b);
    return 1;
}

int CActionQueue::ReadyToStart(bool ready, int player, int id)
{
    uint8_t* b = newRequest(P + 1, id, player);
    if (!b) return 0;
    b[P] = ready ? 1 : 0;
    PostBlock(b);
    return 1;
}

int CActionQueue::ReportPlayerProgress(int stage, int value, int player)
{
    // The player rides in the low four bits, so the local player is named, never -2.
    int who = resolvePlayer(player, false);
    uint8_t* b = newRequest(P + 4, COMMAND_REPORT_PLAYER_PROGRESS, who);
    if (!b) return 0;
    // Packs three values into one word: player in bits 0 to 3, value in bits 4 to 15, stage from
    // bit 16 up. Stage 2, value 50 and player 3 give (8192 | 50) * 16 + 3 = 131875, or 0x20323.
    // The value must stay within 0 to 4095, or it runs into the stage bits.
    uint32_t word = ((((uint32_t)stage << 12) | (uint32_t)value) * 16u) + ((uint32_t)who & 15u);
    PutLE32(b + P, word);
    PostBlock(b);
    return 1;
}

int CActionQueue::UIReady()
{
    uint8_t* b = newRequest(P + 1, COMMAND_UIREADY, kPlayerLocal);
    if (!b) return 0;
    b[P] = 1;
    PostBlock(b);
    return 1;
}

int CActionQueue::SimReady()
{
    return PostSimpleRequest(COMMAND_SIMREADY, kPlayerLocal);
}

int CActionQueue::AddClientPlayer(int player, const PlayerData& data)
{
    uint8_t* b = newRequest(P + kPlayerDataSize, COMMAND_ADD_CLIENT_PLAYER, player);
    if (!b) return 0;
    data.Write(b + P);
    PostBlock(b);
    return 1;
}

int CActionQueue::AddAIPlayer(int32_t personality)
{
    uint8_t* b = newRequest(P + 4, COMMAND_ADD_AI_PLAYER, localPlayer());
    if (!b) return 0;
    PutLE32(b + P, (uint32_t)personality);
    PostBlock(b);
    return 1;
}

int CActionQueue::BootPlayer(int player)
{
    return PostSimpleRequest(COMMAND_BOOT_PLAYER, player);
}

namespace
{
// The player-setting requests: a 32-bit value and the handler's answer byte, 0 on the way in.
uint8_t* playerSetting(int id, int player, int32_t value)
{
    // Five bytes are asked for but four are written; the answer byte at P + 4 keeps the 0 it got
    // from newRequest. A null block is passed back for the caller to test.
    uint8_t* b = newRequest(P + 5, id, player);
    if (b) PutLE32(b + P, (uint32_t)value);
    return b;
}
} // namespace

int CActionQueue::SetPlayerLogo(int player, int32_t logo)
{
    uint8_t* b = playerSetting(COMMAND_PLAYER_SET_LOGO, player, logo);
    if (!b) return 0;
    PostBlock(b);
    return 1;
}

int CActionQueue::SetPlayerColor(int player, int32_t colour)
{
    uint8_t* b = playerSetting(COMMAND_PLAYER_SET_COLOR, player, colour);
    if (!b) return 0;
    PostBlock(b);
    return 1;
}

int CActionQueue::SetPlayerStartSite(int player, int32_t site)
{
    if (theLogger)
        theLogger->logCategory(LOGCAT_StartSite, LOG_INFO,
                               "CActionQueue::SetPlayerStartSite(player=%d,site=%d)", player, site);
    uint8_t* b = playerSetting(COMMAND_PLAYER_SET_START_SITE, player, site);
    if (!b) return 0;
    PostBlock(b);
    return 1;
}

int CActionQueue::SetPlayerPersonality(int player, int32_t personality)
{
    uint8_t* b = playerSetting(COMMAND_PLAYER_SET_PERSONALITY, player, personality);
    if (!b) return 0;
    PostBlock(b);
    return 1;
}

int CActionQueue::PlayerPingTime(int player, uint32_t milliseconds)
{
    // The cast to signed and the cast back in playerSetting keep the bit pattern, so the full
    // unsigned range survives.
    uint8_t* b = playerSetting(COMMAND_PLAYER_PING_TIME, player, (int32_t)milliseconds);
    if (!b) return 0;
    PostBlock(b);
    return 1;
}

int CActionQueue::SendGameStateCheck(const uint8_t* snapshot)
{
    // The snapshot must hold kGameStateSnapshotSize bytes. It is copied, so the caller's buffer is
    // free again on return.
    if (!snapshot) return 0;
    uint8_t* b = newRequest(P + kGameStateSnapshotSize, kRequestGameStateReport, kPlayerLocal);
    if (!b) return 0;
    std::memcpy(b + P, snapshot, kGameStateSnapshotSize);
    PostBlock(b);
    return 1;
}

int CActionQueue::NetworkTick(uint32_t tick)
{
    uint8_t* b = newRequest(P + 8, COMMAND_NETWORK_TICK, kPlayerNone);
    if (!b) return 0;
    PutLE32(b + P, tick);
    PostBlock(b);
    return 1;
}

int CActionQueue::NetworkTickAck()
{
    return PostSimpleRequest(COMMAND_NETWORK_TICK_ACK, kPlayerLocal);
}

// ---- track and trains ----

int CActionQueue::BuildTrack(const CGhostSegment& route, int player, const char* text)
{
    CPathCellBuffer cells;
    const CTrackAtom* first = route.GetFirstAtom();
    const CTrackAtom* last = route.GetLastAtom();
    // A route without atoms, a failed copy into the buffer and an empty cell list all end here,
    // before a request has been made.
    if (!first || !last || route.WriteToBuffer(cells) != 0 || cells.m_iCount < 1)
    {
        platform::showMessageBox(nullptr, "Uh oh.  Out Memory", platform::kMessageBoxError);
        return 0;
    }
    // The ends are where the search met the two cities, the atoms at either end of the chain.
    TrackRouteRequest request;
    request.x1 = first->m_iX;
    request.y1 = first->m_iY;
    request.x2 = last->m_iX;
    request.y2 = last->m_iY;
    route.GetTotals(request.totals);
    // The request borrows the cells from the local buffer. That holds because the other BuildTrack
    // copies them into its block before it returns.
    request.cells = cells.m_pCells;
    request.cellCount = cells.m_iCount;
    return BuildTrack(request, player, text);
}

int CActionQueue::BuildTrack(const TrackRouteRequest& route, int player, const char* text)
{
    if (route.cellCount < 0 || (route.cellCount > 0 && !route.cells)) return 0;
    size_t t = text ? std::strlen(text) : 0;
    // 75 is the 12-byte header, 62 bytes of fixed fields and 1 byte for the text's terminator. Ten
    // cells and a four-letter text take 75 + 20 + 4 = 99 bytes: cells at 74 to 93, text at 94 to
    // 97, the zero at 98.
    uint8_t* b = newRequest(75 + 2 * (int64_t)route.cellCount + (int64_t)t, COMMAND_BUILD_TRACK, player);
    if (!b) return 0;
    PutLE32(b + P, (uint32_t)route.x1);
    PutLE32(b + P + 4, (uint32_t)route.y1);
    PutLE32(b + P + 8, (uint32_t)route.x2);
    PutLE32(b + P + 12, (uint32_t)route.y2);
    PutLE32(b + P + 16, 0xFFFFFFFFu);
    // P + 20 to P + 27 reserved.
    PutLE16(b + P + 28, (uint16_t)route.cellCount);
    route.totals.Write(b + P + 30);
    // The cells follow the totals directly, and the loop leaves this pointer just past the last
    // cell, which is where the text goes.
    uint8_t* cell = b + P + 62;
    for (int i = 0; i < route.cellCount; ++i, cell += 2)
        PutLE16(cell, route.cells[i]);
    if (t > 0) std::memcpy(cell, text, t); // the terminator is already zero

    // A company's first track also settles its railroad's name: the local player is asked, a
    // computer company gets a generated one (only where the game's set-up runs, not on a client).
    CRequestWorld& world = GetRequestWorld();
    int who = resolvePlayer(player, false);
    // Both flags stay false when the player is not found, so no naming is started and the track
    // request still goes out.
    bool unnamed = false, computerRun = false;
    {
        CPlayerArray& players = GetGame().GetPlayerArray();
        // The lock is needed for GetPlayerLocked and for reading the player. The inner block
        // releases it before the city lookups, the UI command and the naming request, so none of
        // them runs with the player list locked.
        platform::CriticalSectionLock hold(players.GetLock());
        if (const CPlayer* p = players.GetPlayerLocked(who))
        {
            unnamed = p->GetRailroadName().empty();
            computerRun = p->IsComputer();
        }
    }
    if (unnamed)
    {
        int first = world.GetCityIdAt(route.x1, route.y1);
        int second = world.GetCityIdAt(route.x2, route.y2);
        // Tests the argument and not the resolved number: the naming prompt opens only for a
        // caller that passed the local mark. One that passes the local player's own number gets no
        // prompt.
        if (IsPlayerMark(player, kPlayerLocal))
        {
            // Both city ids share one word, the second in the upper half: cities 5 and 9 give
            // 0x00090005. Building it unsigned and then widening keeps a large second id from
            // turning the parameter negative.
            uint32_t parameter = ((uint32_t)second << 16) | ((uint32_t)first & 0xFFFFu);
            PostUICommand(kUICommandNameRailroad, (int64_t)parameter);
        }
        else if (computerRun && !GetGame().IsNetworkClient())
        {
            // The name comes from the track's first end city; without one there is nothing to
            // name the railroad after yet.
            if (const CCity* firstCity = GetGame().GetCity(first))
            {
                std::string name, abbreviation;
                GenerateRailroadName(who, firstCity, GetGame().GetCity(second), name, abbreviation);
                // NameRailroad posts a request of its own, and it does so before the track request
                // below is posted.
                NameRailroad(name.c_str(), abbreviation.c_str(), who);
            }
        }
    }
    PostBlock(b);
    return 1;
}

int CActionQueue::NameRailroad(const char* name, const char* abbreviation, int player)
{
    // Reuses the full player record as payload but sets just the railroad name and the
    // abbreviation, so the other fields carry the constructor's values and no news about the
    // player.
    uint8_t* b = newRequest(P + kPlayerDataSize, COMMAND_NAME_RAILROAD, player);
    if (!b) return 0;
    PlayerData data;
    data.SetRailroadName(name);
    data.SetAbbreviation(abbreviation);
    data.Write(b + P);
    PostBlock(b);
    return 1;
}

// The player argument goes into the header, while the record writes its own player field into the
// payload. Nothing here brings the two into line, so the caller has to fill in both.
int CActionQueue::BuildStartingTrack(const StartingTrackRequest& record, int player)
{
    uint8_t* b = newRequest(P + kStartingTrackPayloadSize, COMMAND_BUILD_STARTING_TRACK, player);
    if (!b) return 0;
    record.Write(b + P);
    PostBlock(b);
    return 1;
}

int CActionQueue::AbandonTrack(int32_t segment, int player)
{
    int who = resolvePlayer(player, true);
    CRequestWorld::SegmentState s;
    // The segment and its owner are checked against this machine's world before anything is
    // posted. Both refusals are logged and return 0.
    if (!GetRequestWorld().GetSegmentState(segment, s))
    {
        if (theLogger)
            theLogger->log(LOG_ERROR,
                           "CActionQueue::AbandonTrack found that track %d is no longer a valid segment",
                           segment);
        return 0;
    }
    if (s.owner != who)
    {
        if (theLogger)
            theLogger->log(
                LOG_ERROR,
                "CActionQueue::AbandonTrack found that track %d (%s - %s) is owned by player %d, not %d",
                segment, s.firstCityName ? s.firstCityName : "<?}",
                s.secondCityName ? s.secondCityName : "<?}", s.owner, who);
        return 0;
    }
    uint8_t* b = newRequest(P + 4, COMMAND_ABANDON_TRACK, who);
    if (!b) return 0;
    PutLE32(b + P, (uint32_t)segment);
    PostBlock(b);
    return 1;
}

namespace
{
// Requires low to be no greater than high; both ends are allowed values.
int32_t clampTo(int32_t value, int32_t low, int32_t high)
{
    return value < low ? low : value > high ? high : value;
}
} // namespace

// The common path of the segment setters below. It returns 0 for an unknown segment, an unknown
// id, a setting already in place and a refused block alike, so a caller cannot read 0 as an error.
// A new setting needs its own case, or the default drops it.
int CActionQueue::SegmentRequest(int id, int32_t segment, int32_t value, int player)
{
    CRequestWorld& world = GetRequestWorld();
    CRequestWorld::SegmentState s;
    if (!world.GetSegmentState(segment, s)) return 0;
    // Each setting is brought into its range; a request that would change nothing is dropped.
    switch (id)
    {
    case COMMAND_SEGMENT_DIVISION:
        value = clampTo(value, kMinSegmentDivision, kMaxSegmentDivision);
        break;
    case COMMAND_UPGRADE_TRACK:
        value = clampTo(value, 1, 4);
        // The comparison comes after the clamp: asking for 9 tracks on a segment that has 4
        // becomes 4 and is dropped. Division, halt and rate have no such comparison and are posted
        // even when they match the present setting.
        if (value == s.trackCount) return 0;
        break;
    case COMMAND_UPGRADE_SIGNALS:
    {
        int levels = world.GetSignalTypeCount();
        // Levels count from 0, so five signal types allow 0 to 4. With no types at all the range
        // shrinks to 0 instead of ending at -1.
        value = clampTo(value, 0, levels > 0 ? levels - 1 : 0);
        if (value == s.signalLevel) return 0;
        break;
    }
    case COMMAND_UPGRADE_ELECTRIC:
        // Any nonzero value becomes 1 first, so that it can be compared with the segment's flag as
        // an equal.
        value = value ? 1 : 0;
        if (value == (s.electrified ? 1 : 0)) return 0;
        break;
    case COMMAND_UPGRADE_MANAGER:
        value = value ? 1 : 0;
        if (value == (s.manager ? 1 : 0)) return 0;
        break;
    case COMMAND_TRACK_HALT_CONSTRUCTION:
        value = value ? 1 : 0;
        break;
    case COMMAND_TRACK_SET_RATE:
        value = clampTo(value, 0, 2);
        break;
    default:
        return 0;
    }
    uint8_t* b = newRequest(P + 8, id, player);
    if (!b) return 0;
    PutLE32(b + P, (uint32_t)segment);
    PutLE32(b + P + 4, (uint32_t)value);
    PostBlock(b);
    return 1;
}

int CActionQueue::SegmentDivision(int32_t segment, int32_t division, int player)
{
    return SegmentRequest(COMMAND_SEGMENT_DIVISION, segment, division, player);
}

int CActionQueue::UpgradeTrack(int32_t segment, int32_t tracks, int player)
{
    return SegmentRequest(COMMAND_UPGRADE_TRACK, segment, tracks, player);
}

int CActionQueue::UpgradeSignals(int32_t segment, int32_t level, int player)
{
    return SegmentRequest(COMMAND_UPGRADE_SIGNALS, segment, level, player);
}

int CActionQueue::UpgradeElectric(int32_t segment, bool electric, int player)
{
    return SegmentRequest(COMMAND_UPGRADE_ELECTRIC, segment, electric ? 1 : 0, player);
}

int CActionQueue::UpgradeManager(int32_t segment, bool manager, int player)
{
    return SegmentRequest(COMMAND_UPGRADE_MANAGER, segment, manager ? 1 : 0, player);
}

int CActionQueue::TrackHaltConstruction(int32_t segment, bool halt, int player)
{
    return SegmentRequest(COMMAND_TRACK_HALT_CONSTRUCTION, segment, halt ? 1 : 0, player);
}

int CActionQueue::TrackSetRate(int32_t segment, int32_t rate, int player)
{
    return SegmentRequest(COMMAND_TRACK_SET_RATE, segment, rate, player);
}

namespace
{
// Assign, pool and upgrade share one layout: three words, a 16-bit value and a byte.
uint8_t* trainRequest(int id, int player, int32_t w0, int32_t w1, int32_t w2, uint16_t half, uint8_t flag)
{
    // Three words, the 16-bit value and the byte make 12 + 2 + 1 = 15 bytes. What each word means
    // depends on the id, so the argument order at the call is part of the message format.
    uint8_t* b = newRequest(P + 15, id, player);
    if (!b) return nullptr;
    PutLE32(b + P, (uint32_t)w0);
    PutLE32(b + P + 4, (uint32_t)w1);
    PutLE32(b + P + 8, (uint32_t)w2);
    PutLE16(b + P + 12, half);
    b[P + 14] = flag;
    return b;
}

uint8_t* twoWords(int id, int player, int32_t w0, int32_t w1)
{
    uint8_t* b = newRequest(P + 8, id, player);
    if (!b) return nullptr;
    PutLE32(b + P, (uint32_t)w0);
    PutLE32(b + P + 4, (uint32_t)w1);
    return b;
}

uint8_t* oneWord(int id, int player, int32_t w0)
{
    uint8_t* b = newRequest(P + 4, id, player);
    if (b) PutLE32(b + P, (uint32_t)w0);
    return b;
}
} // namespace

int CActionQueue::AssignTrains(int32_t segment, int32_t locoType, int32_t count, uint16_t slot, int player,
                               uint8_t flag)
{
    // The segment is the first word here and in PoolTrains, whereas UpgradeTrains puts it third,
    // after the two locomotive types.
    uint8_t* b = trainRequest(COMMAND_ASSIGN_TRAINS, player, segment, locoType, count, slot, flag);
    if (!b) return 0;
    PostBlock(b);
    return 1;
}

int CActionQueue::PoolTrains(int32_t segment, int32_t locoType, int32_t count, uint16_t slot, int player)
{
    // The last byte has no use in a pool request and is sent as 0 to keep the shared layout.
    uint8_t* b = trainRequest(COMMAND_POOL_TRAINS, player, segment, locoType, count, slot, 0);
    if (!b) return 0;
    PostBlock(b);
    return 1;
}

int CActionQueue::BuyTrains(int32_t locoType, int32_t count, int player)
{
    uint8_t* b = twoWords(COMMAND_BUY_TRAINS, player, locoType, count);
    if (!b) return 0;
    PostBlock(b);
    return 1;
}

int CActionQueue::ScrapTrains(int32_t locoType, int32_t count, int player)
{
    uint8_t* b = twoWords(COMMAND_SCRAP_TRAINS, player, locoType, count);
    if (!b) return 0;
    PostBlock(b);
    return 1;
}

int CActionQueue::UpgradeTrains(int32_t locoType, int32_t newLocoType, int32_t segment, uint16_t slot,
                                uint8_t scrapOld, int player)
{
    uint8_t* b = trainRequest(COMMAND_UPGRADE_TRAINS, player, locoType, newLocoType, segment, slot, scrapOld);
    if (!b) return 0;
    PostBlock(b);
    return 1;
}

int CActionQueue::SetDefaultLoco(int16_t cargoClass, int32_t locoType, int player)
{
    // The 32-bit type follows the 16-bit class without padding, so the payload is 6 bytes and the
    // type starts at offset 2.
    uint8_t* b = newRequest(P + 6, COMMAND_SET_DEFAULT_LOCO, player);
    if (!b) return 0;
    PutLE16(b + P, (uint16_t)cargoClass);
    PutLE32(b + P + 2, (uint32_t)locoType);
    PostBlock(b);
    return 1;
}

// ---- money, offers and auctions ----

namespace
{
// Writes the first 20 bytes of a loan payload, the part that adding and refinancing share. Both
// callers allot 24 bytes and differ in the last word.
void putLoanTerms(uint8_t* payload, int64_t amount, int32_t rate, int32_t years, int32_t word)
{
    PutLE64(payload, amount);
    PutLE32(payload + 8, (uint32_t)rate);
    PutLE32(payload + 12, (uint32_t)years);
    PutLE32(payload + 16, (uint32_t)word);
}
} // namespace

int CActionQueue::LoanAdd(int64_t amount, int32_t rate, int32_t years, int32_t word, int player)
{
    uint8_t* b = newRequest(P + 24, COMMAND_LOAN_ADD, player);
    if (!b) return 0;
    putLoanTerms(b + P, amount, rate, years, word);
    // P + 20 stays 0: the handler writes its result there.
    PostBlock(b);
    return 1;
}

int CActionQueue::LoanPay(int id, int32_t loan, int player)
{
    // The caller's id picks the command; the payload is just the loan's number.
    uint8_t* b = oneWord(id, player, loan);
    if (!b) return 0;
    PostBlock(b);
    return 1;
}

int CActionQueue::LoanRefinance(int32_t loan, int64_t amount, int32_t rate, int32_t years, int32_t word,
                                int player)
{
    uint8_t* b = newRequest(P + 24, COMMAND_LOAN_REFINANCE, player);
    if (!b) return 0;
    putLoanTerms(b + P, amount, rate, years, word);
    // Takes the word that LoanAdd leaves at 0, and names the loan being replaced by the new terms.
    PutLE32(b + P + 20, (uint32_t)loan);
    PostBlock(b);
    return 1;
}

int CActionQueue::AcquireSegment(const Packet& offer)
{
    // A ready-made packet is not parsed for its sender: the player comes from the world's current
    // offer. The overload that takes a CShortlineOffer uses the player stored in the offer and
    // resolves the local mark.
    return PostPacketRequest(COMMAND_ACQUIRE_SEGMENT, offer, GetRequestWorld().GetCurrentOfferPlayer());
}

int CActionQueue::AcquireSegmentResponse(const Packet& offerList)
{
    return PostPacketRequest(COMMAND_ACQUIRE_SEGMENT_RESPONSE, offerList,
                             GetRequestWorld().GetCurrentOfferPlayer());
}

int CActionQueue::AcquireSegment(const CShortlineOffer& offer)
{
    Packet packet(256);
    offer.WriteToPacket(packet);
    return PostPacketRequest(COMMAND_ACQUIRE_SEGMENT, packet, resolvePlayer(offer.GetPlayerId(), false));
}

int CActionQueue::AcquireSegmentResponse(CShortlineOfferList& offerList)
{
    Packet packet(1024);
    offerList.Write(packet);
    // The answer goes out under the game's current shortline player, not under the local player.
    return PostPacketRequest(COMMAND_ACQUIRE_SEGMENT_RESPONSE, packet, GetGame().m_iShortlinePlayer);
}

int CActionQueue::AuctionTrigger(uint32_t kind, int32_t segment, int64_t price, int64_t value,
                                 uint8_t abandonFlag, uint8_t saleFlag, int player)
{
    int owner = resolvePlayer(player, false);
    // The offsets below count from the start of the block, not from P, and 61 is the full size
    // with the header. The gaps between them stay zero.
    uint8_t* b = newRequest(61, COMMAND_AUCTION_TRIGGER, owner);
    if (!b) return 0;
    // The auction record; the event id, the bidders, the winning price and the state are the
    // auction's to fill.
    PutLE32(b + 13, kind);
    PutLE32(b + 17, (uint32_t)segment);
    // The two flags are stored in the opposite order to the parameters: sale at 25, abandon at 26.
    b[25] = saleFlag;
    b[26] = abandonFlag;
    PutLE64(b + 27, price);
    PutLE64(b + 35, value);
    PutLE16(b + 47, (uint16_t)owner);
    PostBlock(b);
    return 1;
}

int CActionQueue::AuctionBid(int64_t bid, int player)
{
    int32_t auction = 0;
    // Without a current auction there is nothing to bid on, and no request is made. The id is sent
    // along so that the bid names the auction it was meant for.
    if (!GetRequestWorld().GetCurrentAuctionId(auction)) return 0;
    int bidder = resolvePlayer(player, false);
    uint8_t* b = newRequest(P + 22, COMMAND_AUCTION_BID, bidder);
    if (!b) return 0;
    PutLE16(b + P, (uint16_t)bidder);
    PutLE32(b + P + 2, (uint32_t)auction);
    PutLE64(b + P + 6, bid);
    // P + 14 reserved (the handler's result), P + 18 a zero word.
    PostBlock(b);
    return 1;
}

int CActionQueue::AuctionPlayerInvolved(bool involved, int player)
{
    int32_t auction = 0;
    if (!GetRequestWorld().GetCurrentAuctionId(auction)) return 0;
    int who = resolvePlayer(player, true);
    // The top bit carries the yes or no and the rest the auction id: auction 5 gives 0x80000005
    // when involved and 0x00000005 when not. Ids must therefore stay below 0x80000000.
    uint32_t word = (uint32_t)auction | (involved ? 0x80000000u : 0u);
    if (theDebugOptions.TRACE_EVENT_STUFF && theLogger)
        theLogger->log(LOG_INFO, "ActionQueue::AuctionPlayerInvolved(%d,%d) auctionID=%d dw=%08x",
                       involved ? 1 : 0, who, auction, word);
    uint8_t* b = newRequest(P + 4, COMMAND_AUCTION_PLAYER_INVOLVED, who);
    if (!b) return 0;
    PutLE32(b + P, word);
    PostBlock(b);
    return 1;
}

// ---- clock, events, influence and text ----

int CActionQueue::SetGameSpeed(int32_t speed)
{
    uint8_t* b = oneWord(kRequestSetGameSpeed, localPlayer(), speed);
    if (!b) return 0;
    PostBlock(b);
    return 1;
}

int CActionQueue::IncreaseGameSpeed()
{
    return PostSimpleRequest(COMMAND_INCREASE_GAME_SPEED, localPlayer());
}

int CActionQueue::DecreaseGameSpeed()
{
    return PostSimpleRequest(COMMAND_DECREASE_GAME_SPEED, localPlayer());
}

int CActionQueue::EventTimerExpired(int32_t event, int32_t value)
{
    uint8_t* b = twoWords(COMMAND_EVENT_TIMER_EXPIRED, kPlayerLocal, event, value);
    if (!b) return 0;
    PostBlock(b);
    return 1;
}

int CActionQueue::EventChangedState(int32_t event, int32_t state)
{
    uint8_t* b = twoWords(COMMAND_EVENT_CHANGED_STATE, kPlayerLocal, event, state);
    if (!b) return 0;
    PostBlock(b);
    return 1;
}

int CActionQueue::SetDiplomacy(int target, int32_t state, int player)
{
    uint8_t* b = newRequest(P + 8, kRequestSetDiplomacy, kPlayerNone);
    if (!b) return 0;
    // The header carries no player here, so the acting player is resolved and written into the
    // payload, ahead of the target.
    PutLE16(b + P, (uint16_t)resolvePlayer(player, true));
    PutLE16(b + P + 2, (uint16_t)target);
    PutLE32(b + P + 4, (uint32_t)state);
    PostBlock(b);
    return 1;
}

int CActionQueue::PlayerInfAction(int32_t kind, int32_t target, uint8_t action, int count,
                                  const uint16_t* targets, int player)
{
    // The count travels in one byte.
    if (count < 0 || count > 255 || (count > 0 && !targets))
    {
        if (theLogger)
            theLogger->log(LOG_ERROR, "CActionQueue::PlayerInfAction: cannot send %d further targets", count);
        return 0;
    }
    // Ten fixed bytes, then two for each further target, so three targets make a payload of 16.
    uint8_t* b = newRequest(P + 10 + 2 * count, COMMAND_PLAYER_INF_ACTION, player);
    if (!b) return 0;
    // The target is stored before the kind, the reverse of the parameter order.
    PutLE32(b + P, (uint32_t)target);
    PutLE32(b + P + 4, (uint32_t)kind);
    b[P + 8] = action;
    b[P + 9] = (uint8_t)count;
    for (int i = 0; i < count; ++i)
        PutLE16(b + P + 10 + 2 * i, targets[i]);
    PostBlock(b);
    return 1;
}

int CActionQueue::CashInCard(int32_t card)
{
    // Only the low 16 bits of the card are sent, in a 32-bit word: 0x12345 goes out as 0x2345.
    uint8_t* b = oneWord(kRequestCashInCard, localPlayer(), (int32_t)((uint32_t)card & 0xFFFFu));
    if (!b) return 0;
    PostBlock(b);
    return 1;
}

int CActionQueue::RequestPlayerHand(int player)
{
    return PostSimpleRequest(kRequestPlayerHand, player);
}

int CActionQueue::SetBuyInfluenceLevel(int32_t level, int player)
{
    uint8_t* b = oneWord(kRequestSetBuyInfluenceLevel, resolvePlayer(player, true), level);
    if (!b) return 0;
    PostBlock(b);
    return 1;
}

int CActionQueue::SetBuyInfluenceType(int32_t type, int player)
{
    uint8_t* b = oneWord(kRequestSetBuyInfluenceType, resolvePlayer(player, true), type);
    if (!b) return 0;
    PostBlock(b);
    return 1;
}

int CActionQueue::CheatCommand(const char* text, int player)
{
    uint8_t* b = newRequest(P + 72, kRequestCheatText, player);
    if (!b) return 0;
    putText(b + P, 64, text);
    // Start at 0 so that defined values are sent even if the world leaves them untouched.
    int32_t x = 0, y = 0;
    GetRequestWorld().GetMapViewPosition(x, y);
    PutLE32(b + P + 64, (uint32_t)x);
    PutLE32(b + P + 68, (uint32_t)y);
    PostBlock(b);
    return 1;
}

// ---- generic ----

int CActionQueue::PostSimpleRequest(int id, int player)
{
    // The player goes into the header exactly as passed, marks included.
    uint8_t* b = newRequest(P, id, player);
    if (!b) return 0;
    PostBlock(b);
    return 1;
}

int CActionQueue::PostValueRequest(int id, int32_t value, int player, int extra)
{
    // Unlike PostSimpleRequest, this resolves both marks, so a caller cannot use it to send a
    // request for no player.
    uint8_t* b = newRequest(P + 4, id, resolvePlayer(player, true), extra);
    if (!b) return 0;
    PutLE32(b + P, (uint32_t)value);
    PostBlock(b);
    return 1;
}

int CActionQueue::PostPacketRequest(int id, const Packet& packet, int player)
{
    // The packet's used bytes become the payload unchanged. They are copied, so the packet stays
    // the caller's, and an empty one gives a request of just the header.
    int k = packet.getUsedSize();
    uint8_t* b = newRequest(P + k, id, player);
    if (!b) return 0;
    if (k > 0) std::memcpy(b + P, packet.getBytes(), (size_t)k);
    PostBlock(b);
    return 1;
}
