// A company's dividend level and its voluntary bankruptcy as the engine executes the requests.
// The request comes from a company's own user interface or its computer opponent, on every
// machine alike; what the company may do is decided here from the game's state, not taken from
// the request, so a refused request changes nothing anywhere.
#include "engine/CompanyCommands.h"

#include "app/shell/VaspApp.h"
#include "companies/Player.h"
#include "companies/PlayerArray.h"
#include "engine/Game.h"
#include "engine/UpdateBroadcaster.h"
#include "lib/ByteOrder.h"
#include "lib/Logger.h"
#include "lib/PacketQueue.h"

#include <memory>
#include <string>

namespace
{

CPlayer* requester(const char* handler, const CPacket& message)
{
    CPlayer* player = GetGame().GetPlayerArray().GetPlayer(message.GetPlayer());
    if (!player && theLogger) theLogger->log(LOG_ERROR, "%s: player=%d", handler, message.GetPlayer());
    return player;
}

} // namespace

void Engine_DoCmd_SetDividendRate(CPacket* message)
{
    std::unique_ptr<CPacket> owned(message);
    CPlayer* player = requester("Engine_DoCmd_SetDividendRate", *message);
    if (!player) return;
    if (message->GetPayloadSize() < 4)
    {
        if (theLogger)
            theLogger->log(LOG_ERROR, "Engine_DoCmd_SetDividendRate: payload of %d bytes is too short",
                           message->GetPayloadSize());
        return;
    }
    // A level outside 0 to 3 is refused by the company; the update then tells its current one.
    player->SetDividendLevel((int32_t)GetLE32(message->GetPayload()));
    PutLE32(message->GetBlock() + kPacketHeaderSize, (uint32_t)player->GetDividendLevel());
    message->SetType(kUpdateDividendLevel);
    GetApp().GetUpdateBroadcaster().Push(owned.release());
}

void Engine_DoCmd_EnterBankruptcy(CPacket* message)
{
    std::unique_ptr<CPacket> owned(message);
    CPlayer* player = requester("Engine_DoCmd_EnterBankruptcy", *message);
    if (!player) return;
    std::string reason;
    if (player->IsOutOfGame() || player->IsInBankruptcy() || !player->CanGoBankrupt(&reason))
    {
        if (theLogger)
            theLogger->log(LOG_WARNING, "Engine_DoCmd_EnterBankruptcy: player %d may not go bankrupt (%s)",
                           message->GetPlayer(), reason.c_str());
        return;
    }
    // Declared, not forced: the company must be past its first year and the game must let it
    // survive the bankruptcy.
    if (!player->CanDeclareBankruptcy())
    {
        if (theLogger)
            theLogger->log(LOG_WARNING,
                           "Engine_DoCmd_EnterBankruptcy: player %d may not declare bankruptcy (allowed from "
                           "tick %d%s)",
                           message->GetPlayer(), player->GetBankruptcyAllowedDate(),
                           GetGame().IsBankruptcyFatal() ? ", and bankruptcy is fatal" : "");
        return;
    }
    player->EnterBankruptcy(false);
}

void Engine_DoCmd_LeaveBankruptcy(CPacket* message)
{
    std::unique_ptr<CPacket> owned(message);
    CPlayer* player = requester("Engine_DoCmd_LeaveBankruptcy", *message);
    if (!player) return;
    if (!player->CanLeaveBankruptcy())
    {
        if (theLogger)
            theLogger->log(LOG_WARNING, "Engine_DoCmd_LeaveBankruptcy: player %d may not leave bankruptcy",
                           message->GetPlayer());
        return;
    }
    player->LeaveBankruptcy(true);
}
