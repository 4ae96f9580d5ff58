// The session and set-up command handlers; see the header. Every machine of a networked session
// executes the same actions in the same order, so a handler's checks and effects are the same on
// host and clients except where it tests the session kind itself. Payloads are read within the
// message's own size: a request too short for its fields is logged and dropped.
#include "engine/SessionCommands.h"

#include "app/shell/VaspApp.h"
#include "companies/Player.h"
#include "companies/PlayerArray.h"
#include "companies/Scenario.h"
#include "companies/StartSite.h"
#include "engine/ActionQueue.h"
#include "engine/EngineOptions.h"
#include "engine/EngineThread.h"
#include "engine/Game.h"
#include "engine/GameOptions.h"
#include "engine/Options.h"
#include "engine/TickerList.h"
#include "engine/UpdateBroadcaster.h"
#include "engine/UserOptions.h"
#include "lib/ByteOrder.h"
#include "lib/Logger.h"
#include "lib/MessageIds.h"
#include "lib/Packet.h"
#include "lib/StringTable.h"
#include "lib/VersionedArchive.h"
#include "net/NetworkIFace.h"
#include "world/TrackSegment.h"

#include <cstring>
#include <memory>
#include <new>
#include <string>

namespace
{

// The new-session request: the session name (64 bytes), the player count, the four address words
// and the second text up to the message's last byte.
constexpr int kNewSessionMessageSize = 373;
// These offsets count from the start of the payload, after the header, while
// kNewSessionMessageSize is compared with the size of the whole message.
constexpr int kNewSessionNameSize = 64;
constexpr int kNewSessionPlayersOffset = 64;
// Four 4-byte words take bytes 72 to 87, so the second text starts at 88.
constexpr int kNewSessionAddressOffset = 72;
constexpr int kNewSessionTextOffset = 88;
// The places a session offers besides the host's.
constexpr int kPlacesBesideHost = kMaxPlayers - 1;
// Personalities a computer company may be given at random.
constexpr int kPickablePersonalityCount = 12;
// With the first draw this makes at most 12 random tries before the handler falls back to a search
// in order.
constexpr int kPersonalityRedraws = 11;

CUpdateBroadcaster& updates()
{
    return GetApp().GetUpdateBroadcaster();
}

CActionQueue& requests()
{
    return GetApp().GetRequestQueue();
}

CPlayerArray& players()
{
    return GetGame().GetPlayerArray();
}

// Passes the message on as the update.
void forward(CPacket* message, int id)
{
    // The same block is reused under a new id. Callers give the message up here, most of them with
    // owned.release(), and must not touch it afterwards.
    message->SetType(id);
    updates().Push(message);
}

// The payload holds at least n bytes; otherwise the request is logged.
bool hasPayload(const char* handler, const CPacket& message, int n)
{
    // After a true result the first n payload bytes may be read directly. word and putWord make no
    // check of their own, so this has to come first.
    if (message.GetPayload() && message.GetPayloadSize() >= n) return true;
    LogLine(LOG_ERROR, "%s: payload of %d bytes is too short", handler, message.GetPayloadSize());
    return false;
}

// Reads a little-endian value at a byte offset into the payload.
int32_t word(const CPacket& message, int offset)
{
    return (int32_t)GetLE32(message.GetPayload() + offset);
}

// Offsets mean the same as in word, but the write goes through the block, so the header size is
// added here.
void putWord(CPacket& message, int offset, int32_t value)
{
    PutLE32(message.GetBlock() + kPacketHeaderSize + offset, (uint32_t)value);
}

// A text field of the payload, ending at its terminator or at the field's (or payload's) end.
std::string text(const CPacket& message, int offset, int size)
{
    // The field is cut to what the payload really holds: a 64-byte field at offset 0 of a 20-byte
    // payload is searched for 20 bytes. strnlen makes a missing terminator harmless within that
    // limit.
    const int room = message.GetPayloadSize() - offset;
    if (room <= 0) return std::string();
    const char* p = (const char*)message.GetPayload() + offset;
    return std::string(p, strnlen(p, (size_t)(size < room ? size : room)));
}

int state()
{
    return GetGame().GetEngineState();
}

// Positions without a player give null and are passed over.
int computerCount()
{
    int n = 0;
    for (int i = 0; i < players().GetCount(); ++i)
        if (const CPlayer* p = players().GetPlayerLocked(i); p && p->IsComputer()) ++n;
    return n;
}

// Every change of options, players or start sites: the players must confirm again.
void playersChanged()
{
    // The flags are cleared before the update is posted, so whoever reacts to it finds them
    // already down.
    players().ClearReadyFlags();
    updates().PostSimpleUpdate(kUpdatePlayersChanged, kPlayerLocal, 0);
}

void sendMaxPlayersFromHost()
{
    // Closed places and computer companies both take places from joiners: two closed and three
    // computer companies leave kPlacesBesideHost - 5. Call this after the player list has changed,
    // since it counts the list as it stands.
    if (GetGame().IsHost())
        SendMaxPlayers(kPlacesBesideHost - GetGame().GetGameOptions().ClosedCount - computerCount());
}

// A message block as a network action to one machine: type 4, the id, the player, the payload
// length and the payload.
void sendActionTo(int32_t networkId, CPacket& message)
{
    Packet packet(1024);
    packet.putWord((int16_t)NETMSG_ACTION);
    // The message is written into the packet and stays the caller's; Engine_DoCmd_CreatePlayer
    // passes local ones.
    Engine_BroadcastRequest(packet, &message);
    PostPacketMessage(NetworkIFace::Instance()->GetCommandQueue(), NETWORK_CMD_SEND, packet,
                      (uint32_t)networkId);
}

// The user's settings go to user.ini with the rest of the options that belong to the user.
void saveUserOptions()
{
    SaveAllOptions(GetApp().GetUserIniPath().c_str());
}

// The logo, colour and personality requests: the value at 0, the answer byte at 4. An unknown
// player gets its update with the payload untouched.
using ClaimFn = bool (*)(CPlayer& player, int32_t value);
// The logo and colour handlers differ just in the two functions they pass. A granted claim goes
// out with the asked value and 1. A refused one goes out with 0 and the value the player still
// has, so the receiver can return to it.
void claimSetting(CPacket* message, const char* handler, int updateId, ClaimFn claim,
                  int32_t (*current)(CPlayer&))
{
    // Early returns free the message through this pointer; the release at the end hands it on with
    // the update.
    std::unique_ptr<CPacket> owned(message);
    if (state() != ENGINE_SESSION_SET_UP) return;
    // Five bytes are the 4-byte value and the answer byte, which is written in place below.
    if (!hasPayload(handler, *message, 5)) return;
    CPlayer* player = players().GetPlayer(message->GetPlayer());
    if (!player)
        LogLine(LOG_ERROR, "%s: player=%d", handler, message->GetPlayer());
    else
    {
        const bool ok = claim(*player, word(*message, 0));
        message->GetBlock()[kPacketHeaderSize + 4] = ok ? 1 : 0;
        if (!ok) putWord(*message, 0, current(*player));
    }
    forward(owned.release(), updateId);
}

std::vector<PlayerData> allPlayerData()
{
    std::vector<PlayerData> records((size_t)players().GetCount());
    GetGame().GetAllPlayerData((int)records.size(), records.data());
    return records;
}

} // namespace

// The count leaves out the host's own place, as the callers start from kPlacesBesideHost. The
// request is queued for the network side and not carried out here.
void SendMaxPlayers(int count)
{
    Packet packet(1024);
    packet.putLong(count);
    PostPacketMessage(NetworkIFace::Instance()->GetCommandQueue(), NETWORK_CMD_SET_MAXPLAYERS, packet, 0);
}

// ---- the steps' own session commands ----

void Engine_DoCmd_CreateSession(CPacket* message)
{
    // This handler forwards nothing, so the message is freed on every way out.
    std::unique_ptr<CPacket> owned(message);
    if (message->GetSize() < kNewSessionMessageSize || message->GetPayloadSize() < 0)
    {
        LogLine(LOG_ERROR, "Engine_DoCmd_CreateSession: message of %d bytes is too short",
                message->GetSize());
        return;
    }
    // The strings end inside the message.
    message->GetBlock()[kNewSessionMessageSize - 1] = 0;
    // COMMAND_NEWSESSION_SINGLE has no case of its own and keeps this value through the default.
    int kind = SESSION_SINGLE;
    switch (message->GetType())
    {
    case COMMAND_NEWSESSION_HOST:
        kind = SESSION_HOST;
        break;
    case COMMAND_NEWSESSION_JOIN:
        kind = SESSION_CLIENT;
        break;
    case COMMAND_SESSION_SINGLE_RESUME:
        kind = SESSION_RESUMED_SINGLE;
        break;
    default:
        break;
    }
    // A second request is dropped with a log entry and no update, so the session that already
    // exists is not reported as failed.
    if (GetGame().m_iSessionKind != SESSION_NONE)
    {
        LogLine(LOG_WARNING,
                "Engine_DoCmd_CreateSession rejecting apparently spurious call for session type %d, already "
                "have one %d",
                kind, (int)GetGame().m_iSessionKind);
        return;
    }
    const std::string name = text(*message, 0, kNewSessionNameSize);
    // The size given is larger than what can follow offset 88, so text cuts it to the end of the
    // payload.
    const std::string second = text(*message, kNewSessionTextOffset, kNewSessionMessageSize);
    const int count = word(*message, kNewSessionPlayersOffset);
    const int error = GetGame().SetupSession(name.c_str(), second.c_str(), count, kind,
                                             (uint32_t)word(*message, kNewSessionAddressOffset),
                                             (uint32_t)word(*message, kNewSessionAddressOffset + 4),
                                             (uint32_t)word(*message, kNewSessionAddressOffset + 8),
                                             (uint32_t)word(*message, kNewSessionAddressOffset + 12));
    if (error == 0)
    {
        // A joining client is not ready yet: no update goes out here. Engine_DoCmd_PlayerList
        // reports the session ready once the host's list has been taken in.
        if (kind == SESSION_CLIENT)
            GetGame().SetEngineState(ENGINE_CLIENT_JOINING);
        else
        {
            GetGame().SetEngineState(ENGINE_SESSION_SET_UP);
            updates().UpdateSessionReady(0, kind);
        }
    }
    else
    {
        LogLine(LOG_ERROR, "Engine_DoCmd_CreateSession reporting an error %d from GetGame().SetupSession",
                error);
        // On failure the engine state is left alone and the update carries the error with -1 in
        // place of a session kind.
        updates().UpdateSessionReady(error, -1);
    }
    LogLine(LOG_INFO, "Engine_DoCmd_CreateSession (%p) complete, err = %d", (const void*)message, error);
}

// For a joining client this is the last step of the join; on a machine already in a session it
// replaces the player data.
void Engine_DoCmd_PlayerList(CPacket* message)
{
    std::unique_ptr<CPacket> owned(message);
    bool joined = false;
    if (state() == ENGINE_CLIENT_JOINING)
    {
        // The host sends the options before the list, so a list that arrives with no options
        // applied means the join can't be completed.
        if (!GetGame().m_bOptionsApplied)
        {
            GetGame().BeginShutdown();
            return;
        }
        GetGame().SetEngineState(ENGINE_SESSION_SET_UP);
        joined = true;
    }
    int error = 0;
    const int size = message->GetPayloadSize();
    // A payload too short to hold the count gives -1, which the test below refuses. The 64-bit
    // type keeps the size product from overflowing.
    const int64_t count = size >= 4 ? (int32_t)GetLE32(message->GetPayload()) : -1;
    if (count < 0 || count > kMaxPlayers + 1 || 4 + count * kPlayerDataSize > size)
    {
        LogLine(LOG_ERROR, "Engine_DoCmd_PlayerList: %lld records do not fit %d bytes", (long long)count,
                size);
        error = 6;
    }
    else
    {
        std::vector<PlayerData> records((size_t)count);
        for (int i = 0; i < (int)count; ++i)
            records[(size_t)i].Read(message->GetPayload() + 4 + kPlayerDataSize * i);
        error = GetGame().SetAllPlayerData((int)count, records.data());
    }
    if (error == 0)
    {
        if (joined)
        {
            // The host puts the newcomer's id in the header of the list it sends, and that is how
            // this machine learns which player is its own.
            GetGame().SetLocalPlayer(message->GetPlayer());
            updates().UpdateSessionReady(0, -1);
        }
        else
            updates().UpdatePlayerList();
    }
    else
    {
        updates().UpdateSetOptionsResult(error);
        // Any failure ends the session, also for a client that was moved to the set-up state a
        // moment ago.
        GetGame().SetEngineState(ENGINE_NO_SESSION);
    }
}

// ---- the set-up phase ----

void Engine_DoCmd_SetOptions(CPacket* message)
{
    std::unique_ptr<CPacket> owned(message);
    // The state is kept from the start because it also decides the ending: in set-up the change is
    // announced, while a joining client applies the options silently and waits for the player
    // list.
    const int engineState = state();
    if (engineState != ENGINE_CLIENT_JOINING && engineState != ENGINE_SESSION_SET_UP) return;

    const uint32_t version = CVersionedArchive::GetCurrentVersion();
    Packet packet(message->GetPayload(), message->GetPayloadSize());
    // The flags tell which parts follow the game options, in this order: 1 for engine options, 2
    // for a scenario. A value of 2 means game options and then the scenario, 3 means all three
    // parts.
    const uint8_t flags = (uint8_t)packet.getByte();
    CGameOptions options;
    std::unique_ptr<CEngineOptions> engineOptions;
    std::unique_ptr<CScenario> scenario;
    // Each part is read only if those before it were, and nothing is applied until the whole
    // packet has been read. Half-read options therefore don't reach the game.
    bool read = options.Read(packet, version);
    if (read && (flags & 1))
    {
        engineOptions = std::make_unique<CEngineOptions>();
        read = engineOptions->Read(packet, version);
    }
    if (read && (flags & 2))
    {
        scenario = std::make_unique<CScenario>();
        read = scenario->ParsePacket(packet, version);
    }
    // This result stands if the packet can't be read, and takes the same failure path as a refusal
    // by SetGameOptions.
    int result = 6;
    if (!read)
        LogLine(LOG_ERROR, "Engine_DoCmd_SetOptions: the options packet of %d bytes does not read",
                message->GetPayloadSize());
    else
    {
        result = GetGame().SetGameOptions(options, engineOptions.get(), scenario.get());
        // The site list depends on the start year, so it is rebuilt after the new options are in
        // force and before the players' sites are refreshed. Game options alone don't rebuild it.
        if (engineOptions || scenario) GetStartSiteList().Create(GetGame().GetGameOptions().StartYear);
        players().RefreshStartSites();
    }
    if (result != 0)
    {
        updates().PostSimpleUpdate(kUpdateOptionsFailed, kPlayerLocal, result);
        owned.reset();
        LogLine(LOG_ERROR, "GetGame().SetGameOptions has failed: %d", result);
        updates().UpdateSetOptionsResult(result);
        return;
    }
    if (engineState == ENGINE_SESSION_SET_UP)
    {
        // A change of options withdraws every player's confirmation before the new options are
        // announced.
        playersChanged();
        forward(owned.release(), UPDATE_GAMEOPTIONS);
    }
}

// Runs on the host when a machine asks to join. It creates the player, announces it through a
// request, then sends the newcomer alone the options followed by the player list. That order
// matters: Engine_DoCmd_PlayerList shuts a joining client down if no options were applied.
void Engine_DoCmd_CreatePlayer(CPacket* message)
{
    std::unique_ptr<CPacket> owned(message);
    if (!GetGame().IsHost()) return;
    if (!hasPayload("Engine_DoCmd_CreatePlayer", *message, kPlayerDataSize)) return;
    PlayerData asked;
    asked.Read(message->GetPayload());
    CPlayer* player = GetGame().AddPlayer(asked.name, asked.railroadName, asked.abbreviation,
                                          PLAYER_KIND_HUMAN, asked.networkId);
    if (!player)
    {
        LogLine(LOG_ERROR, "Engine_DoCmd_CreatePlayer: player=%d", message->GetPlayer());
        return;
    }
    // Id and record are read back from the new player, so what is announced is what AddPlayer set
    // up and not what was asked for.
    const int id = player->GetPlayerId();
    const int32_t networkId = player->GetNetworkId();
    PlayerData data;
    player->GetPlayerData(data);
    requests().AddClientPlayer(id, data);

    // The newcomer learns the options and scenario in force, then the players.
    CGameOptions options;
    GetGame().CopyGameOptions(options);
    CScenario* scenario = GetGame().GetScenario();
    uint8_t* block =
        CActionQueue::MakeSetOptionsRequest(options, nullptr, [scenario](Packet& p) { scenario->write(p); });
    if (block)
    {
        CPacket setOptions(block);
        sendActionTo(networkId, setOptions);
    }

    const std::vector<PlayerData> records = allPlayerData();
    // The size is the header, a 4-byte count and one fixed-size record per player. The receiver
    // checks the same sum, 4 + count * kPlayerDataSize, against its payload.
    const int size = kPacketHeaderSize + 4 + kPlayerDataSize * (int)records.size();
    uint8_t* list = new (std::nothrow) uint8_t[(size_t)size]();
    if (!list) return;
    // The player field names the newcomer, who takes it as its local player id.
    InitPacketHeader(list, size, COMMAND_PLAYERLIST, id, 0);
    PutLE32(list + kPacketHeaderSize, (uint32_t)records.size());
    for (size_t i = 0; i < records.size(); ++i)
        records[i].Write(list + kPacketHeaderSize + 4 + kPlayerDataSize * i);
    CPacket playerList(list);
    sendActionTo(networkId, playerList);
}

void Engine_DoCmd_AddClientPlayer(CPacket* message)
{
    std::unique_ptr<CPacket> owned(message);
    // A machine still joining gets the complete list separately and has no use for single
    // additions.
    if (state() == ENGINE_CLIENT_JOINING) return;
    if (!hasPayload("Engine_DoCmd_AddClientPlayer", *message, kPlayerDataSize)) return;
    const int id = message->GetPlayer();
    // The newcomer's own record reaches it with the player list, so its own announcement is
    // dropped.
    if (id == GetGame().GetLocalPlayer()) return;
    // The host already made this player in Engine_DoCmd_CreatePlayer, so only clients store the
    // record. The update is forwarded on both.
    if (GetGame().IsNetworkClient())
    {
        PlayerData record;
        record.Read(message->GetPayload());
        if (GetGame().SetPlayerData(id, record) != 0)
            LogLine(LOG_ERROR, "Engine_DoCmd_AddClientPlayer: player=%d", id);
    }
    forward(owned.release(), UPDATE_ADD_PLAYER);
}

void Engine_DoCmd_AddAIPlayer(CPacket* message)
{
    std::unique_ptr<CPacket> owned(message);
    if (state() != ENGINE_SESSION_SET_UP) return;
    // The personality is optional. A company left at -1 is given one by
    // Engine_DoCmd_TriggerSimInitialize just before the game starts.
    const int32_t personality = message->GetPayloadSize() >= 4 ? word(*message, 0) : -1;
    // The network id -1 marks a company that no machine stands behind; Engine_DoCmd_BootPlayer
    // tests for it.
    CPlayer* player =
        GetGame().AddPlayer(theStringTable.GetString(SID_Random), "", "", PLAYER_KIND_COMPUTER, -1);
    if (!player)
        LogLine(LOG_ERROR, "Engine_DoCmd_AddAIPlayer: player=%d", message->GetPlayer());
    else
    {
        // Sent after the company was added, so that computerCount includes it and one place fewer
        // is offered.
        sendMaxPlayersFromHost();
        const int id = player->GetPlayerId();
        // Network clients don't pick a site themselves; the choice is left to the host or a
        // single-player game.
        if (!GetGame().IsNetworkClient())
        {
            const CScenario* scenario = GetGame().GetScenario();
            // Without a scenario, or with one that describes no players, sites are not restricted
            // to the scenario's own. The last argument of GetNextSite is the opposite of this
            // flag.
            const bool randomAllowed = !scenario || scenario->HasNoPlayerDescriptions();
            const int site = GetStartSiteList().GetNextSite(-1, id, true, !randomAllowed);
            // A negative site means none was found, and the company is left without one.
            if (site >= 0)
            {
                GetStartSiteList().AssignScenarioSites(id, site);
                player->SetCurrentStartSite(site);
            }
        }
        player->SetPersonality(personality, false);
        PlayerData data;
        player->GetPlayerData(data);
        // The record is taken after site and personality are set, so the update carries both.
        updates().UpdateAddPlayer(id, data);
    }
    playersChanged();
}

void Engine_DoCmd_BootPlayer(CPacket* message)
{
    std::unique_ptr<CPacket> owned(message);
    if (state() != ENGINE_SESSION_SET_UP) return;
    const int id = message->GetPlayer();
    CPlayer* player = players().GetPlayer(id);
    if (!player)
    {
        LogLine(LOG_ERROR, "Engine_DoCmd_BootPlayer: player=%d", id);
        return;
    }
    // Computer companies have -1 here and no connection to drop. For a player on another machine
    // the old id is saved first, because the request needs it after the player's own has been
    // cleared.
    if (GetGame().IsNetworkActive() && player->GetNetworkId() != -1)
    {
        const int32_t old = player->GetNetworkId();
        player->SetNetworkId(-1);
        Packet packet(1024);
        packet.putLong(old);
        PostPacketMessage(NetworkIFace::Instance()->GetCommandQueue(), NETWORK_CMD_DESTROY_PLAYER, packet, 0);
    }
    GetGame().RemovePlayer(id);
    // The places are counted after the removal, so booting a computer company frees its place for
    // a joiner.
    sendMaxPlayersFromHost();
    playersChanged();
    if (GetGame().IsNetworkClient()) updates().UpdateBootPlayer(id);
}

// Handles a player whose machine is gone. What becomes of the company depends on how far the
// session has come.
void Engine_DoCmd_DestroyPlayer(CPacket* message)
{
    std::unique_ptr<CPacket> owned(message);
    const int id = message->GetPlayer();
    CPlayer* player = players().GetPlayer(id);
    if (!player)
    {
        LogLine(LOG_ERROR, "Engine_DoCmd_DestroyPlayer: player=%d", id);
        return;
    }
    // From here on the player counts as having no machine, like a computer company.
    player->SetNetworkId(-1);
    switch (state())
    {
    case ENGINE_SESSION_SET_UP:
        // In set-up the company simply disappears; no game has been played with it yet.
        updates().UpdateBootPlayer(id);
        GetGame().RemovePlayer(id);
        break;
    case ENGINE_SIM_INITIALISED:
    case ENGINE_RUNNING:
        GetGame().HandlePlayerDeparture(id);
        break;
    // After the game has ended the player is kept and the ticker merely reports the departure.
    case ENGINE_AFTERMATH:
    {
        const std::string line =
            FillPlaceholders(theStringTable.GetString(SID_TickerPlayerLeft), {{"PLAYER", player->GetName()}});
        GetTickerList().AddMessage(CTickerMessage::CreateFlavorMessage(line.c_str()), TickerCategory::Flavor);
        break;
    }
    // States not listed above are logged and then treated like a running game.
    default:
        LogLine(LOG_INFO, "DestroyPlayer during unsupported engine state: %d", state());
        GetGame().HandlePlayerDeparture(id);
        break;
    }
}

// Whether the logo is granted is decided by SetLogo's result; on refusal the update carries
// GetLogo's value.
void Engine_DoCmd_SetPlayerLogo(CPacket* message)
{
    claimSetting(
        message, "Engine_DoCmd_SetPlayerLogo", UPDATE_SET_PLAYER_LOGO,
        [](CPlayer& p, int32_t logo) { return p.SetLogo(logo, false); },
        [](CPlayer& p) { return p.GetLogo(); });
}

void Engine_DoCmd_SetPlayerColor(CPacket* message)
{
    claimSetting(
        message, "Engine_DoCmd_SetPlayerColor", UPDATE_SET_PLAYER_COLOR,
        [](CPlayer& p, int32_t colour) { return p.SetColor(colour, false); },
        [](CPlayer& p) { return p.GetColor(); });
}

// Asks for a start site and answers in the message itself, with the site at 0 and the outcome at
// 4. The update is forwarded even for an unknown player, with the payload as it came.
void Engine_DoCmd_SetPlayerCity(CPacket* message)
{
    std::unique_ptr<CPacket> owned(message);
    if (state() != ENGINE_SESSION_SET_UP) return;
    if (!hasPayload("Engine_DoCmd_SetPlayerCity", *message, 5)) return;
    const int id = message->GetPlayer();
    CPlayer* player = players().GetPlayer(id);
    if (!player)
        LogLine(LOG_ERROR, "Engine_DoCmd_SetPlayerCity: player=%d", id);
    else
    {
        const int32_t site = word(*message, 0);
        player->SetCurrentStartSite(site);
        // The setter gives no result here, so success is found by reading the site back. If a
        // player on site 3 asks for 7 and is still on 3, the answer is 0 and the site from the
        // list replaces the 7.
        if (player->GetCurrentStartSite() == site)
        {
            message->GetBlock()[kPacketHeaderSize + 4] = 1;
            // Only a granted site withdraws the players' confirmations; a refused one changes
            // nothing they agreed to.
            playersChanged();
        }
        else
        {
            message->GetBlock()[kPacketHeaderSize + 4] = 0;
            LogLine(LOG_WARNING, "Engine_DoCmd_SetPlayerCity: player=%d, got error from ClaimSite(%d,%d)", id,
                    site, id);
            putWord(*message, 0, GetStartSiteList().GetPlayerSite(id));
        }
    }
    forward(owned.release(), UPDATE_SET_PLAYER_START_SITE);
}

void Engine_DoCmd_SetPlayerPersonality(CPacket* message)
{
    std::unique_ptr<CPacket> owned(message);
    if (state() != ENGINE_SESSION_SET_UP) return;
    if (!hasPayload("Engine_DoCmd_SetPlayerPersonality", *message, 5)) return;
    const int id = message->GetPlayer();
    CPlayer* player = players().GetPlayer(id);
    if (!player)
        LogLine(LOG_ERROR, "Engine_DoCmd_SetPlayerPersonality: player=%d", id);
    else
    {
        const int32_t personality = word(*message, 0);
        bool taken = false;
        // -1 stands for no personality, and several companies may have that at once, so it skips
        // the search.
        if (personality != -1)
            for (int i = 0; i < players().GetCount() && !taken; ++i)
            {
                const CPlayer* other = players().GetPlayerLocked(i);
                // The search includes the asking company itself. If it asks for the personality it
                // already holds, that counts as taken, and the answer below is the same value
                // again.
                taken = other && other->IsComputer() && other->GetPersonality() == personality;
            }
        if (taken)
            putWord(*message, 0, player->GetPersonality());
        else
            player->SetPersonality(personality, false);
        // The answer byte is 0 either way, so the value at 0 is what tells the receiver which
        // personality is in force.
        message->GetBlock()[kPacketHeaderSize + 4] = 0;
    }
    forward(owned.release(), kUpdatePersonality);
}

void Engine_DoCmd_PlayerPingTime(CPacket* message)
{
    std::unique_ptr<CPacket> owned(message);
    // A joining machine has no player list to look the sender up in yet.
    if (state() == ENGINE_CLIENT_JOINING) return;
    if (!hasPayload("Engine_DoCmd_PlayerPingTime", *message, 4)) return;
    if (CPlayer* player = players().GetPlayer(message->GetPlayer()))
        player->SetPingTime((uint32_t)word(*message, 0));
    else
        LogLine(LOG_ERROR, "Engine_DoCmd_PlayerPingTime: player=%d", message->GetPlayer());
    forward(owned.release(), UPDATE_PLAYER_PING_TIME);
}

void Engine_DoCmd_SetClosedCount(CPacket* message)
{
    std::unique_ptr<CPacket> owned(message);
    if (state() != ENGINE_SESSION_SET_UP) return;
    if (!hasPayload("Engine_DoCmd_SetClosedCount", *message, 4)) return;
    const int32_t closed = word(*message, 0);
    LogLine(LOG_INFO, "Engine_DoCmd_SetClosedCount: players=%d", closed);
    if (GetGame().IsNetworkClient())
    {
        // On a client the number is just passed on as an update; its own options are not touched
        // here.
        forward(owned.release(), kUpdateClosedCount);
        return;
    }
    // The new count is used directly because the game still holds the old one until the next line.
    // sendMaxPlayersFromHost would calculate with the old value at this point.
    if (GetGame().IsHost()) SendMaxPlayers(kPlacesBesideHost - closed - computerCount());
    GetGame().SetClosedCount(closed);
}

// The same message serves two phases. Before the simulation is initialised it sets a flag and
// shows it to the others; afterwards it is the signal that a machine has finished loading, and the
// last one starts the launch.
void Engine_DoCmd_UIReady(CPacket* message)
{
    std::unique_ptr<CPacket> owned(message);
    const int engineState = state();
    if (engineState == ENGINE_CLIENT_JOINING) return;
    // An empty payload counts as not ready.
    const uint8_t ready = message->GetPayloadSize() >= 1 ? message->GetPayload()[0] : 0;
    CPlayer* player = players().GetPlayer(message->GetPlayer());
    if (player)
        player->SetReady(ready != 0);
    else
        LogLine(LOG_ERROR, "Engine_DoCmd_UIReady: player=%d", message->GetPlayer());
    if (engineState != ENGINE_SIM_INITIALISED)
    {
        forward(owned.release(), kUpdateReadyFlag);
        return;
    }
    if (!players().GetAllReady())
        LogLine(LOG_INFO, "Received UI ready (%d) from %s but not all players are ready", ready,
                player ? player->GetName().c_str() : "?");
    else if (!GetGame().IsNetworkClient())
    {
        LogLine(LOG_INFO, "All Players Ready, LAUNCH SIMULATION\n");
        requests().SimLaunch();
    }
}

// Sets the same flag as Engine_DoCmd_UIReady but does not lead to a launch, and announces it only
// during set-up.
void Engine_DoCmd_ReadyToStart(CPacket* message)
{
    std::unique_ptr<CPacket> owned(message);
    const int engineState = state();
    if (engineState == ENGINE_CLIENT_JOINING) return;
    const uint8_t ready = message->GetPayloadSize() >= 1 ? message->GetPayload()[0] : 0;
    if (CPlayer* player = players().GetPlayer(message->GetPlayer()))
        player->SetReady(ready != 0);
    else
        LogLine(LOG_ERROR, "Engine_DoCmd_ReadyToStart: player=%d", message->GetPlayer());
    if (engineState == ENGINE_SESSION_SET_UP) forward(owned.release(), kUpdateReadyFlag);
}

// Turns the set-up into a start request: the last settings are fixed here, then SimInitialize
// carries the random states and player records. The header's player field is used as a switch,
// where 1 means a resumed game.
void Engine_DoCmd_TriggerSimInitialize(CPacket* message)
{
    const bool resume = message->GetPlayer() == 1;
    // The switch has been read, and nothing below needs the message.
    delete message;
    if (resume)
    {
        // A resumed game keeps its companies as they are: no short line is added and no
        // personalities are drawn.
        const std::vector<PlayerData> records = allPlayerData();
        requests().SimInitialize(1, GetGame().GetEngineRandom(), GetGame().GetCargoRandom(), records.data(),
                                 (int)records.size());
        return;
    }

    CPlayer* local = players().GetPlayer(GetGame().GetLocalPlayer());
    // A client just remembers its player's name and stops; the rest of the preparation is left to
    // the host or the single player.
    if (!GetGame().IsHost() && !GetGame().IsSinglePlayer())
    {
        {
            // The lock covers the change of the option set and is let go before the file is
            // written.
            platform::CriticalSectionLock hold(GetOptionSetsLock());
            if (local) GetUserOptions().m_sPlayerName = local->GetName();
        }
        saveUserOptions();
        return;
    }
    if (GetGame().IsNetworkActive())
    {
        Packet empty(1024);
        PostPacketMessage(NetworkIFace::Instance()->GetCommandQueue(), NETWORK_CMD_ENTERGAME, empty, 0);
    }

    CGameOptions options;
    GetGame().CopyGameOptions(options);
    // Added before the records are collected below, so the short-line company is part of the start
    // request.
    if (options.UseShortlines)
        GetGame().AddPlayer("SL Manager", "Shortline", "SL", PLAYER_KIND_SHORTLINE, -1);

    // Computer companies without a personality get one that no other holds.
    bool taken[kPickablePersonalityCount] = {};
    const int personalityCount = GetGame().GetPersonalityCount();
    // Every personality already held is marked before the first draw, or a company early in the
    // list could be given one that a later company holds.
    for (int i = 0; i < players().GetCount(); ++i)
        if (const CPlayer* p = players().GetPlayerLocked(i); p && p->IsComputer())
            if (p->GetPersonality() >= 0 && p->GetPersonality() < kPickablePersonalityCount)
                taken[p->GetPersonality()] = true;
    const CScenario* scenario = GetGame().GetScenario();
    for (int i = 0; i < players().GetCount(); ++i)
    {
        CPlayer* player = players().GetPlayer(i);
        if (!player || i == GetGame().m_iShortlinePlayer) continue;
        // The start site is remembered as the preferred capital only where the player was free to
        // choose it: in a single-player game without prescribed players.
        if (player == local && (!scenario || scenario->HasNoPlayerDescriptions()) &&
            GetGame().IsSinglePlayer() && !player->GetStartSiteName().empty())
        {
            platform::CriticalSectionLock hold(GetOptionSetsLock());
            GetUserOptions().m_sPlayerCapital = player->GetStartSiteName();
        }
        // A personality chosen in set-up is kept; only companies still at a negative value go on
        // to the draw.
        if (!player->IsComputer() || player->GetPersonality() >= 0 || personalityCount <= 0) continue;
        // Numbers from kPickablePersonalityCount up are not tracked, so they count as free and can
        // be given more than once.
        auto isTaken = [&taken](int index)
        { return index >= 0 && index < kPickablePersonalityCount && taken[index]; };
        // The draws use the UI generator, separate from the engine and cargo generators whose
        // values go into the start request.
        int pick = GetGame().GetUIRandom().Random(0, personalityCount - 1, "Picking personality");
        for (int redraw = 0; isTaken(pick) && redraw < kPersonalityRedraws; ++redraw)
            pick = GetGame().GetUIRandom().Random(0, personalityCount - 1, "Picking personality");
        // When the draws keep hitting taken numbers, the lowest free one is used: with 0, 1 and 3
        // taken that is 2. If none is free, 0 stays and is shared.
        if (isTaken(pick))
        {
            pick = 0;
            for (int index = 0; index < personalityCount; ++index)
                if (!isTaken(index))
                {
                    pick = index;
                    break;
                }
        }
        // If the number has no personality behind it, the company is left without one and nothing
        // is marked.
        if (GetGame().GetPersonality(pick))
        {
            if (pick < kPickablePersonalityCount) taken[pick] = true;
            player->SetPersonality(pick, false);
        }
    }

    if (local)
    {
        platform::CriticalSectionLock hold(GetOptionSetsLock());
        GetUserOptions().m_iPreferredColor = local->GetColor();
        GetUserOptions().m_iPreferredLogo = local->GetLogo();
        GetUserOptions().m_sPlayerName = local->GetName();
    }
    saveUserOptions();

    // Collected last, so the records include the short line and the personalities just given out.
    const std::vector<PlayerData> records = allPlayerData();
    requests().SimInitialize(0, GetGame().GetEngineRandom(), GetGame().GetCargoRandom(), records.data(),
                             (int)records.size());
}

void Engine_DoCmd_SimInitialize(CPacket* message)
{
    std::unique_ptr<CPacket> owned(message);
    // The request is acknowledged before NewGame does its work.
    updates().UpdateSimInitAck();
    // The resume flag is the byte at 8, so the payload must have at least 9 bytes; a shorter one
    // counts as a new game.
    const bool resume = message->GetPayloadSize() > 8 && message->GetPayload()[8] != 0;
    // A resumed session skips NewGame, which would build a new world. For a new game, a nonzero
    // result means success, and only then does the state move on.
    if (resume || GetGame().NewGame(message->GetPayload(), message->GetPayloadSize()) != 0)
        GetGame().SetEngineState(ENGINE_SIM_INITIALISED);
    owned.reset();
    updates().PostSimpleUpdate(GetGame().IsNetworkClient() ? UPDATE_AI_READY : UPDATE_AI_INITIALIZE,
                               kPlayerLocal, 0);
    // Engine_DoCmd_SimReady answers this request by reporting the player as ready.
    requests().SimReady();
}

void Engine_DoCmd_ScenarioStartup(CPacket* message)
{
    // The start-up is the requesting machine's; a client follows the host's, whose requests
    // build its world, to make the same draws.
    CGame& game = GetGame();
    const bool requester = message->GetPlayer() == game.GetLocalPlayer();
    // A resumed single-player game skips the start-up work, which belongs to the beginning of a
    // game.
    if ((requester || game.IsNetworkClient()) && game.m_iSessionKind != SESSION_RESUMED_SINGLE)
        game.GetScenario()->DoStartupWork();
    forward(message, UPDATE_AI_READY);
}

void Engine_DoCmd_SimReady(CPacket* message)
{
    // Read before the delete, since the field lies in the message.
    const int player = message->GetPlayer();
    delete message;
    updates().UpdateSimReady(player);
}

void Engine_DoCmd_SimLaunch(CPacket* message)
{
    delete message;
    updates().PostSimpleUpdate(UPDATE_RESTORE_TRACKSEGMENTS, kPlayerLocal, 0);
    // The tick counters are reset before the state changes, so the running game starts counting
    // afresh. The host sends its first tick only once it is running.
    GetGame().ResetTickCounters();
    GetGame().SetEngineState(ENGINE_RUNNING);
    if (GetGame().IsHost()) GetGame().SendNetworkTick();
    updates().UpdateSimLaunched();
}

// Builds one ready-made line for a company, then its upgrades, then its trains. The fields are
// packed without padding: three 2-byte numbers, flags at 6, time at 10, the name at 14, and the
// single values from 94 on.
void Engine_DoCmd_BuildStartingTrack(CPacket* message)
{
    std::unique_ptr<CPacket> owned(message);
    if (!hasPayload("Engine_DoCmd_BuildStartingTrack", *message, kStartingTrackPayloadSize)) return;
    const uint8_t* p = message->GetPayload();
    const int from = GetLE16(p);
    const int to = GetLE16(p + 2);
    const int playerId = GetLE16(p + 4);
    const uint32_t flags = GetLE32(p + 6);
    const int32_t constructionTime = (int32_t)GetLE32(p + 10);
    const std::string name = text(*message, 14, kStartingTrackNameSize);
    const int32_t signalType = (int32_t)GetLE32(p + 94);
    const int32_t trackCount = (int32_t)GetLE32(p + 98);
    const bool electrify = p[102] != 0;
    // The lowest flag bit makes the upgrades and trains below free of charge as well; the flags
    // also go to the builder unchanged.
    const bool free = (flags & 1) != 0;

    const int32_t id =
        GetGame().BuildStartingTrack(from, to, playerId, flags, name.c_str(), constructionTime);
    // A negative id means that no track was built, and upgrades and trains are dropped with it.
    CTrackSegment* segment = id < 0 ? nullptr : GetGame().GetTrackSegmentArray().GetSegment(id);
    if (!segment) return;
    if (electrify) segment->UpgradeElectrification(true, free);
    // -1 leaves the signals as they were built, and a track count of 1 or less asks for no extra
    // tracks.
    if (signalType != -1) segment->UpgradeSignal(signalType, free);
    if (trackCount > 1) segment->UpgradeNumberOfTracks(trackCount, free);
    CPlayer* player = players().GetPlayer(playerId);
    if (!player) return;
    for (int slot = 0; slot < 2; ++slot)
    {
        // Each slot takes 8 bytes: slot 0 has its type at 103 and count at 105, slot 1 at 111 and
        // 113. Both are read as signed, so a type of 0xFFFF becomes -1 and the slot is skipped.
        const int16_t type = (int16_t)GetLE16(p + 103 + 8 * slot);
        const int16_t count = (int16_t)GetLE16(p + 105 + 8 * slot);
        if (count > 0 && type >= 0) player->AssignOrPoolTrains(true, id, type, count, slot, true, free);
    }
}

// ---- session-level commands ----

void Engine_DoCmd_HostLost(CPacket* message)
{
    // Losing the host does not end the game: it goes on as a single-player one, and the update
    // reports the loss.
    GetGame().ConvertToSinglePlayer(true);
    forward(message, UPDATE_JOIN_FAILED);
}

void Engine_DoCmd_ExitGame(CPacket* message)
{
    // Both values are taken out first because the message is deleted before they are used.
    const int player = message->GetPlayer();
    const bool fromPeer = message->IsFromPeer();
    delete message;
    // Another machine's exit for nobody (one sent before its machine had a company) is no
    // machine's: a machine still joining has no company either and must not take it for its own.
    if (fromPeer && player < 0) return;
    // If the host leaves, a client plays on alone. The local player's exit shuts this machine
    // down, and another player's exit has no effect here.
    if (GetGame().IsNetworkClient() && player == GetGame().m_iHostPlayer)
        GetGame().ConvertToSinglePlayer(true);
    else if (player == GetGame().GetLocalPlayer())
        GetGame().BeginShutdown();
}

void Engine_DoCmd_NetworkEnded(CPacket* message)
{
    delete message;
    // The end of the network matters only as a step of the shutdown; in other states the notice is
    // dropped.
    if (state() == ENGINE_SHUTTING_DOWN) GetGame().OnNetworkEnded();
}

void Engine_DoCmd_AIEnded(CPacket* message)
{
    delete message;
    GetGame().OnAIEnded();
}

void Engine_DoCmd_AIChat(CPacket* message)
{
    std::unique_ptr<CPacket> owned(message);
    // The whole payload is the chat line, with or without a terminator. It is copied into a
    // string, so the message can be freed on return.
    const std::string line = text(*message, 0, message->GetPayloadSize());
    GetTickerList().AddMessage(
        CTickerMessage::CreateChatMessage(message->GetPlayer(), nullptr, 0, line.c_str()),
        TickerCategory::AIChat);
}

void Engine_DoCmd_AIStatus(CPacket* message)
{
    forward(message, UPDATE_AI_STATUS);
}

void Engine_DoCmd_AIRequestStatus(CPacket* message)
{
    forward(message, UPDATE_AI_REQUEST_STATUS);
}

// Connects each command id with its handler. The four new-session ids share
// Engine_DoCmd_CreateSession, which tells them apart by the message type, so a new kind of session
// needs an entry here and a case there.
void Engine_InstallSessionHandlers()
{
    static const struct
    {
        int id;
        EngineHandler handler;
    } kHandlers[] = {
        {COMMAND_EXIT_GAME, Engine_DoCmd_ExitGame},
        {COMMAND_AI_ENDED, Engine_DoCmd_AIEnded},
        {COMMAND_NETWORK_ENDED, Engine_DoCmd_NetworkEnded},
        {COMMAND_JOIN_FAILED, Engine_DoCmd_HostLost},
        {kRequestSetClosedCount, Engine_DoCmd_SetClosedCount},
        {COMMAND_SIMREADY, Engine_DoCmd_SimReady},
        {COMMAND_UIREADY, Engine_DoCmd_UIReady},
        {COMMAND_CREATEPLAYER, Engine_DoCmd_CreatePlayer},
        {COMMAND_DESTROYPLAYER, Engine_DoCmd_DestroyPlayer},
        {COMMAND_PLAYERLIST, Engine_DoCmd_PlayerList},
        {COMMAND_READY_TO_START, Engine_DoCmd_ReadyToStart},
        {kRequestScenarioStartup, Engine_DoCmd_ScenarioStartup},
        {COMMAND_BUILD_STARTING_TRACK, Engine_DoCmd_BuildStartingTrack},
        {COMMAND_NEWSESSION_SINGLE, Engine_DoCmd_CreateSession},
        {COMMAND_NEWSESSION_HOST, Engine_DoCmd_CreateSession},
        {COMMAND_NEWSESSION_JOIN, Engine_DoCmd_CreateSession},
        {COMMAND_SESSION_SINGLE_RESUME, Engine_DoCmd_CreateSession},
        {COMMAND_TRIGGER_SIM_INITIALIZE, Engine_DoCmd_TriggerSimInitialize},
        {COMMAND_SIM_INITIALIZE, Engine_DoCmd_SimInitialize},
        {COMMAND_SETOPTIONS, Engine_DoCmd_SetOptions},
        {COMMAND_SIM_LAUNCH, Engine_DoCmd_SimLaunch},
        {COMMAND_AI_CHAT, Engine_DoCmd_AIChat},
        {COMMAND_ADD_AI_PLAYER, Engine_DoCmd_AddAIPlayer},
        {COMMAND_BOOT_PLAYER, Engine_DoCmd_BootPlayer},
        {COMMAND_ADD_CLIENT_PLAYER, Engine_DoCmd_AddClientPlayer},
        {COMMAND_PLAYER_SET_LOGO, Engine_DoCmd_SetPlayerLogo},
        {COMMAND_PLAYER_SET_COLOR, Engine_DoCmd_SetPlayerColor},
        {COMMAND_PLAYER_SET_START_SITE, Engine_DoCmd_SetPlayerCity},
        {COMMAND_PLAYER_PING_TIME, Engine_DoCmd_PlayerPingTime},
        {COMMAND_PLAYER_SET_PERSONALITY, Engine_DoCmd_SetPlayerPersonality},
        {COMMAND_AI_REQUEST_STATUS, Engine_DoCmd_AIRequestStatus},
        {COMMAND_AI_STATUS, Engine_DoCmd_AIStatus},
    };
    for (const auto& entry : kHandlers)
        Engine_SetHandler(entry.id, entry.handler);
}
