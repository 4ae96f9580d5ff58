// Players leaving a running network game, and the game turning into a single-player one. A
// departed company is handed to the computer on every machine alike, so its new personality is
// drawn from the "engine" stream; when only one human is left, or the host is gone, the game goes
// on as a single-player game.
#include "engine/Game.h"

#include "app/shell/VaspApp.h"
#include "companies/Player.h"
#include "companies/PlayerArray.h"
#include "engine/Event.h"
#include "engine/GameRequestCommands.h"
#include "engine/TickerList.h"
#include "engine/UpdateBroadcaster.h"
#include "lib/ByteOrder.h"
#include "lib/Logger.h"
#include "lib/MessageIds.h"
#include "lib/Packet.h"
#include "lib/StringTable.h"
#include "net/NetworkIFace.h"

#include <memory>
#include <string>

namespace
{
// Told to every player once the game is a single-player one.
constexpr int kUpdateConvertedToSinglePlayer = 728;

// The network interface closes its connection, which leaves the session.
void sendConnectCommand()
{
    Packet packet(1024);
    packet.putWord(0);
    packet.putString("");
    PostPacketMessage(NetworkIFace::Instance()->GetCommandQueue(), NETWORK_CMD_CONNECT, packet, 0);
}
} // namespace

void CGame::HandlePlayerDeparture(int id)
{
    const int state = GetEngineState();
    if (state != ENGINE_SIM_INITIALISED && state != ENGINE_RUNNING) return;
    CPlayer* player = m_pPlayerArray->GetPlayer(id);
    if (!player)
    {
        LogLine(LOG_ERROR, "CGame::HandlePlayerDeparture: player=%d", id);
        return;
    }
    const std::string oldName = player->GetName();
    player->PickPersonality();
    CUpdateBroadcaster& updates = GetApp().GetUpdateBroadcaster();
    updates.UpdatePlayerDeparture(id, oldName.c_str(), player->GetName().c_str(), 0);

    if (player->IsOutOfGame())
    {
        const std::string line =
            FillPlaceholders(theStringTable.GetString(SID_TickerPlayerLeft), {{"PLAYER", oldName}});
        GetTickerList().AddMessage(CTickerMessage::CreateFlavorMessage(line.c_str()), TickerCategory::Flavor);
    }
    else
    {
        const std::string line =
            FillPlaceholders(theStringTable.GetString(SID_TickerPlayerReplaced), {{"PLAYER", oldName}});
        GetTickerList().AddMessage(CTickerMessage::CreateMessage(0, line.c_str()),
                                   TickerCategory::Competitor);
    }

    int humans = 0;
    for (int i = 0; i < m_pPlayerArray->GetCount(); ++i)
        if (const CPlayer* p = m_pPlayerArray->GetPlayer(i); p && !p->IsShortline() && !p->IsComputer())
            ++humans;
    if (humans == 1) ConvertToSinglePlayer(false);

    // The departed player's vote in a running auction is cast, whatever step it stands at.
    const int32_t auction = GetCurrentAuctionId();
    if (auction >= 0) EventTimerExpired(id, auction, -1);
}

void CGame::ConvertToSinglePlayer(bool hostLost)
{
    if (GetEngineState() == ENGINE_CLIENT_JOINING)
    {
        Reset(false);
        SetEngineState(ENGINE_NO_SESSION);
        return;
    }
    if (IsSinglePlayer()) return;
    LogLine(LOG_INFO, "CGame::ConvertToSinglePlayer hostLost=%d", hostLost ? 1 : 0);
    m_bConverted = true;
    CUpdateBroadcaster& updates = GetApp().GetUpdateBroadcaster();
    if (IsNetworkClient())
    {
        updates.PostValueUpdate(UPDATE_GAME_HOST_LOST, hostLost ? 1u : 0u, kPlayerLocal, 0);
        const int state = GetEngineState();
        if (state != ENGINE_SESSION_SET_UP && state != ENGINE_AFTERMATH) EnterAftermath(kAftermathHostLost);
    }
    else if (NetworkIFace::Instance()->GetState() != NETWORK_NONE)
        sendConnectCommand();

    m_iHostPlayer = (int16_t)GetLocalPlayer();
    m_iSessionKind = SESSION_SINGLE;
    updates.PostSimpleUpdate(kUpdateConvertedToSinglePlayer, kPlayerNone, 0);

    // The other humans are the computer's now; each takes a personality no computer company has.
    for (int i = 0; i < m_pPlayerArray->GetCount(); ++i)
    {
        CPlayer* p = m_pPlayerArray->GetPlayer(i);
        if (p && p->IsHuman() && i != GetLocalPlayer()) p->PickPersonality();
    }
}

void Engine_DoCmd_ConvertToSinglePlayer(CPacket* message)
{
    std::unique_ptr<CPacket> owned(message);
    const bool hostLost = message->GetPayloadSize() >= 4 && GetLE32(message->GetPayload()) != 0;
    GetGame().ConvertToSinglePlayer(hostLost);
}
