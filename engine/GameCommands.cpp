// The engine steps' own commands. A message arrives as every machine of the game received it, so
// nothing in it is trusted: the payload must be as long as its layout before a field is read, the
// acting company is the header's player, and a loan is booked only on the terms of an offer the
// company really has.
#include "engine/GameCommands.h"

#include "app/shell/VaspApp.h"
#include "companies/Player.h"
#include "companies/PlayerArray.h"
#include "companies/PlayerData.h"
#include "engine/ActionQueue.h"
#include "engine/CommandSupport.h"
#include "engine/EngineThread.h"
#include "engine/Game.h"
#include "engine/GameOptions.h"
#include "engine/TickerList.h"
#include "engine/UpdateBroadcaster.h"
#include "lib/ByteOrder.h"
#include "lib/Logger.h"
#include "lib/MessageIds.h"
#include "lib/StringTable.h"
#include "world/City.h"

#include <memory>
#include <string>

namespace
{

// Payload sizes as the request builders write them.
constexpr int kOneWordPayload = 4;
constexpr int kTwoWordPayload = 8;
constexpr int kTrainPayload = 15; // three words, a 16-bit slot, a flag byte
// A 16-bit cargo class, then the locomotive type as a 32-bit word at byte 2: 2 + 4 = 6.
constexpr int kDefaultLocoPayload = 6;
// An amount of 8 bytes, then four words: rate at 8, term at 12, id at 16 and result at 20, which
// ends at 24.
constexpr int kLoanAddPayload = 24;
constexpr int kLoanResultOffset = 20;
// This word is used both ways: it arrives with the offer's id and, once the loan is booked, leaves
// with the loan's id.
constexpr int kLoanIdOffset = 16;
// The header's extra word.
constexpr int kHeaderExtraOffset = 6;

// The index counts 32-bit words, not bytes, so index 2 reads bytes 8 to 11, little-endian. Nothing
// here knows the payload's length: the caller must have checked it through CommandPayload first.
int32_t word(const uint8_t* payload, int index)
{
    return (int32_t)GetLE32(payload + 4 * index);
}

// The loan the request asks for, on the terms of the offer it names: 0, or why not.
int addRequestedLoan(CPlayer& player, uint8_t* payload)
{
    // Read as signed, so that an amount with its top bit set comes out negative and falls to the
    // check for zero or less below.
    const int64_t amount = (int64_t)GetLE64(payload);
    // Word 4 is byte 16, the same place as kLoanIdOffset. It has to be read before the loan's id
    // is written over it.
    const int32_t offerId = word(payload, 4);
    LoanInfo offer;
    const int found = GetGame().GetLoanOffer(player.GetPlayerId(), offer, offerId);
    if (found != 0) return found;
    int64_t limit = 0;
    int32_t rate = 0;
    // Just the limit matters below. The rate filled in here is not the one booked, which comes
    // from the offer.
    player.GetLoanTerms(limit, rate, 0);
    // Both ceilings are inclusive. With an offer of 500000 and a limit of 300000, a request for
    // 300000 passes and one for 300001 is refused.
    if (amount <= 0 || amount > offer.amount || amount > limit) return PLAYER_BAD_COUNT;
    int32_t loanId = -1;
    const int result = player.AddLoan(amount, offer.rate, offer.term, offer.lender, &loanId, true);
    if (result != PLAYER_OK) return result;
    // The update tells the terms booked, not the ones asked for.
    PutLE32(payload + 8, (uint32_t)offer.rate);
    // These words are written after AddLoan has succeeded, so a refused request keeps the words it
    // came with and differs just in its result word.
    PutLE32(payload + 12, (uint32_t)offer.term);
    PutLE32(payload + kLoanIdOffset, (uint32_t)loanId);
    return PLAYER_OK;
}

} // namespace

void Engine_DoCmd_ResignGame(CPacket* message)
{
    // Nothing in the message is read, so it can be freed before the game changes its state.
    delete message;
    GetGame().EnterAftermath(kAftermathResigned);
}

void Engine_DoCmd_IntermissionEnd(CPacket* message)
{
    delete message;
    GetGame().EndIntermission();
}

// The segment's id comes from the payload and the company from the header. The message is not
// passed on; it is freed when the handler returns.
void Engine_DoCmd_AbandonTrack(CPacket* message)
{
    // Ownership is taken before the first check, so each early return frees the message. The
    // handlers below that read a payload do the same and call release() at the point where they
    // pass the message on.
    std::unique_ptr<CPacket> owned(message);
    const uint8_t* payload = CommandPayload("Engine_DoCmd_AbandonTrack", *message, kOneWordPayload);
    if (!payload) return;
    GetGame().AbandonTrack(word(payload, 0), message->GetPlayer());
}

// Serves two commands with the same layout. The message's type alone decides between buying and
// scrapping, so a handler installed for a third id would scrap.
void Engine_DoCmd_BuyOrScrapTrains(CPacket* message)
{
    std::unique_ptr<CPacket> owned(message);
    const char* name = "Engine_DoCmd_BuyOrScrapTrains";
    const uint8_t* payload = CommandPayload(name, *message, kTwoWordPayload);
    if (!payload) return;
    CPlayer* player = CommandPlayer(name, *message);
    if (!player) return;
    player->BuyOrScrapTrains(message->GetType() == COMMAND_BUY_TRAINS, word(payload, 0), word(payload, 1),
                             false);
    // After release() the broadcaster has the message. The payload pointer leads into that message
    // and must not be used beyond this call.
    GetApp().GetUpdateBroadcaster().ForwardTrainPurchasedOrScrapped(owned.release());
}

// Words 0 to 2 fill bytes 0 to 11, the slot follows at 12 and the flag at 14, which makes the 15
// bytes checked below.
void Engine_DoCmd_AssignOrPoolTrains(CPacket* message)
{
    std::unique_ptr<CPacket> owned(message);
    const char* name = "Engine_DoCmd_AssignOrPoolTrains";
    const uint8_t* payload = CommandPayload(name, *message, kTrainPayload);
    if (!payload) return;
    CPlayer* player = CommandPlayer(name, *message);
    if (!player) return;
    const int result = player->AssignOrPoolTrains(message->GetType() == COMMAND_ASSIGN_TRAINS,
                                                  word(payload, 0), word(payload, 1), word(payload, 2),
                                                  GetLE16(payload + 12), payload[14] != 0, false);
    // The payload goes on unchanged and the result is written into the header, cut to 16 bits: a
    // result of -1 travels as 65535. It has to be in place before the message is forwarded.
    PutLE16(message->GetBlock() + kHeaderExtraOffset, (uint16_t)result);
    GetApp().GetUpdateBroadcaster().ForwardTrainAssignedOrPooled(owned.release());
}

void Engine_DoCmd_UpgradeTrains(CPacket* message)
{
    std::unique_ptr<CPacket> owned(message);
    const char* name = "Engine_DoCmd_UpgradeTrains";
    const uint8_t* payload = CommandPayload(name, *message, kTrainPayload);
    if (!payload) return;
    CPlayer* player = CommandPlayer(name, *message);
    if (!player) return;
    // The payload has the same layout as for assigning, but the third word is passed first here.
    // Keep this order when the layout is touched.
    player->UpgradeTrains(word(payload, 2), word(payload, 0), word(payload, 1), GetLE16(payload + 12),
                          payload[14] != 0);
}

void Engine_DoCmd_SetDefaultLoco(CPacket* message)
{
    std::unique_ptr<CPacket> owned(message);
    const char* name = "Engine_DoCmd_SetDefaultLoco";
    const uint8_t* payload = CommandPayload(name, *message, kDefaultLocoPayload);
    if (!payload) return;
    CPlayer* player = CommandPlayer(name, *message);
    // The cast restores the sign: 65535 becomes -1 and is refused below instead of passing as a
    // large index.
    const int cargoClass = (int16_t)GetLE16(payload);
    if (!player || cargoClass < 0 || cargoClass >= kCargoClasses) return;
    // A type of the locomotive table, or -1 for none.
    const int32_t type = (int32_t)GetLE32(payload + 2);
    if (type != -1 && !GetGame().GetLocoType(type))
    {
        LogLine(LOG_WARNING, "%s: player %d asked for locomotive type %d, which does not exist", name,
                message->GetPlayer(), type);
        return;
    }
    player->SetDefaultLoco(cargoClass, type);
    // The request's own message becomes the update, with its payload unchanged. It is posted after
    // the change, so a refused request produces no update.
    PostCommandAs(UPDATE_SET_DEFAULT_LOCO, owned.release());
}

void Engine_DoCmd_DefaultManager(CPacket* message)
{
    std::unique_ptr<CPacket> owned(message);
    const char* name = "Engine_DoCmd_DefaultManager";
    const uint8_t* payload = CommandPayload(name, *message, kOneWordPayload);
    if (!payload) return;
    CPlayer* player = CommandPlayer(name, *message);
    if (!player) return;
    // Any value but zero switches it on.
    player->SetDefaultManager(word(payload, 0) != 0);
    PostCommandAs(UPDATE_DEFAULT_MANAGER, owned.release());
}

void Engine_DoCmd_SetGougeState(CPacket* message)
{
    // Companies keep no gouge state: the command changes nothing.
    delete message;
}

// The payload is a whole PlayerData record, of which two names are used. The ticker message is
// built first because its text depends on whether the company already had a name.
void Engine_DoCmd_NameRailroad(CPacket* message)
{
    std::unique_ptr<CPacket> owned(message);
    const char* name = "Engine_DoCmd_NameRailroad";
    const uint8_t* payload = CommandPayload(name, *message, kPlayerDataSize);
    if (!payload) return;
    CPlayer* player = CommandPlayer(name, *message);
    if (!player) return;
    PlayerData names;
    names.Read(payload); // cuts a text that arrives without its terminator
    CTickerMessage* ticker = nullptr;
    // An empty old name means a first naming, whose news also tells the city of the headquarters.
    // Later namings tell the new name and the player.
    if (player->GetRailroadName().empty())
    {
        const CCity* hq = GetGame().GetCity(player->GetHQCity());
        const std::string text = FillPlaceholders(theStringTable.GetString(SID_TickerNameNew),
                                                  {{"RRNAME", names.railroadName},
                                                   {"CITY", hq ? hq->GetName().c_str() : "Unknown City"},
                                                   {"PLAYER", player->GetName()}});
        // The last two arguments tie the news to the headquarters' city. A renaming passes 0 and
        // -1 instead, for no place.
        ticker = CTickerMessage::CreateMessage(2, text.c_str(), 1, player->GetHQCity());
    }
    else
    {
        const std::string text =
            FillPlaceholders(theStringTable.GetString(SID_TickerNameChanged),
                             {{"RRNAME", names.railroadName}, {"PLAYER", player->GetName()}});
        ticker = CTickerMessage::CreateMessage(2, text.c_str(), 0, -1);
    }
    if (ticker)
    {
        ticker->SetFlag(true);
        GetTickerList().AddMessage(ticker, TickerCategory::Competitor);
    }
    // This must stay last. Were the names set earlier, the test for an empty old name above would
    // fail and a first naming would be announced as a change.
    player->SetRailroadNames(names.railroadName, names.abbreviation);
}

void Engine_DoCmd_LoanAdd(CPacket* message)
{
    std::unique_ptr<CPacket> owned(message);
    const char* name = "Engine_DoCmd_LoanAdd";
    // Not const, unlike in the other handlers: the answer is written into the request's own
    // payload, which then goes out as the update.
    uint8_t* payload = CommandPayload(name, *message, kLoanAddPayload);
    if (!payload) return;
    if (CPlayer* player = CommandPlayer(name, *message))
        PutLE32(payload + kLoanResultOffset, (uint32_t)addRequestedLoan(*player, payload));
    PostCommandAs(UPDATE_LOAN_ADDED, owned.release());
}

void Engine_DoCmd_LoanPay(CPacket* message)
{
    std::unique_ptr<CPacket> owned(message);
    const char* name = "Engine_DoCmd_LoanPay";
    const uint8_t* payload = CommandPayload(name, *message, kOneWordPayload);
    if (!payload) return;
    CPlayer* player = CommandPlayer(name, *message);
    if (!player) return;
    const int32_t loan = word(payload, 0);
    // The repayment's result goes out whether it succeeded or not, in a new update that pairs it
    // with the loan's id. The request itself is freed here.
    const int result = player->RepayLoan(loan, false);
    GetApp().GetUpdateBroadcaster().PostValuePairUpdate(kUpdateLoanRepaid, (uint32_t)loan, (uint32_t)result,
                                                        message->GetPlayer());
}

void Engine_DoCmd_AISaveData(CPacket* message)
{
    std::unique_ptr<CPacket> owned(message);
    const int size = message->GetPayloadSize();
    // The size is not checked against a layout: the data is handed on as one block, and a size of
    // zero or less gives an empty packet.
    GetGame().SetAISaveData(std::make_unique<Packet>(message->GetPayload(), size > 0 ? size : 0));
}

void Engine_DoCmd_HoldClock(CPacket* message)
{
    std::unique_ptr<CPacket> owned(message);
    // Outside a running game the request is dropped silently, as it is when the options do not let
    // this player pause.
    if (GetGame().GetEngineState() != ENGINE_RUNNING) return;
    if (!MayUseSharedControl(message->GetPlayer(), GetGame().GetGameOptions().AnyPlayerCanPause)) return;
    GetGame().PauseClock("Command from UI");
}

void Engine_DoCmd_ReleaseClock(CPacket* message)
{
    std::unique_ptr<CPacket> owned(message);
    if (GetGame().GetEngineState() != ENGINE_RUNNING) return;
    // Resuming has an option of its own, so a player may be allowed to pause and yet not to
    // resume.
    if (!MayUseSharedControl(message->GetPlayer(), GetGame().GetGameOptions().AnyPlayerCanResume)) return;
    GetGame().ResumeClock("Command from UI");
}

void Engine_InstallGameCommands()
{
    Engine_SetHandler(COMMAND_RESIGN_GAME, Engine_DoCmd_ResignGame);
    Engine_SetHandler(COMMAND_INTERMISSION_END, Engine_DoCmd_IntermissionEnd);
    Engine_SetHandler(COMMAND_ABANDON_TRACK, Engine_DoCmd_AbandonTrack);
    // Buying and scrapping share a handler, as do assigning and pooling below. Those handlers tell
    // the two apart by the message's type.
    Engine_SetHandler(COMMAND_BUY_TRAINS, Engine_DoCmd_BuyOrScrapTrains);
    Engine_SetHandler(COMMAND_SCRAP_TRAINS, Engine_DoCmd_BuyOrScrapTrains);
    Engine_SetHandler(COMMAND_ASSIGN_TRAINS, Engine_DoCmd_AssignOrPoolTrains);
    Engine_SetHandler(COMMAND_POOL_TRAINS, Engine_DoCmd_AssignOrPoolTrains);
    Engine_SetHandler(COMMAND_UPGRADE_TRAINS, Engine_DoCmd_UpgradeTrains);
    Engine_SetHandler(COMMAND_SET_DEFAULT_LOCO, Engine_DoCmd_SetDefaultLoco);
    Engine_SetHandler(COMMAND_DEFAULT_MANAGER, Engine_DoCmd_DefaultManager);
    Engine_SetHandler(COMMAND_SET_GOUGE_STATE, Engine_DoCmd_SetGougeState);
    Engine_SetHandler(COMMAND_NAME_RAILROAD, Engine_DoCmd_NameRailroad);
    Engine_SetHandler(COMMAND_LOAN_ADD, Engine_DoCmd_LoanAdd);
    Engine_SetHandler(COMMAND_LOAN_PAY, Engine_DoCmd_LoanPay);
    Engine_SetHandler(COMMAND_AI_SAVE_DATA, Engine_DoCmd_AISaveData);
    Engine_SetHandler(kRequestHoldClock, Engine_DoCmd_HoldClock);
    Engine_SetHandler(kRequestReleaseClock, Engine_DoCmd_ReleaseClock);
}
