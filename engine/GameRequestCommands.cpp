// The running game's request handlers. Every machine executes the same message, so each check is
// made here, on the engine, against the game as it stands: the acting company is the header's
// player (the host has bound it to the sender), a payload's own company field is never trusted,
// the numbers a request carries are checked against the company's real offers and segments, and a
// refused request changes nothing.
#include "engine/GameRequestCommands.h"

#include "app/shell/VaspApp.h"
#include "companies/Auction.h"
#include "companies/Player.h"
#include "companies/PlayerArray.h"
#include "engine/ActionQueue.h"
#include "engine/CommandSupport.h"
#include "engine/EngineThread.h"
#include "engine/EventList.h"
#include "engine/Game.h"
#include "engine/GameOptions.h"
#include "engine/UpdateBroadcaster.h"
#include "lib/ByteOrder.h"
#include "lib/DebugOptions.h"
#include "lib/Logger.h"
#include "lib/MessageIds.h"
#include "lib/StringTable.h"
#include "world/TrackSegment.h"
#include "world/TrackSegmentArray.h"

#include <cstring>
#include <memory>
#include <string>

namespace
{

// The payload sizes the handlers ask CommandPayload for. A segment request holds the segment id at
// 0 and its new value at 4.
constexpr int kSegmentRequestPayload = 8;
// The amount takes eight bytes at 0, the offer id four at 16 and the loan id four at 20, which
// ends at 24.
constexpr int kRefinancePayload = 24;
// Company at 0 (two bytes), auction id at 2, amount at 6 (eight bytes), then the bid count at 14
// and the result at 18, which ends at 22. The last two are filled in by the handler for the
// answer.
constexpr int kBidPayload = 22;
constexpr int kBidStepOffset = 14;
constexpr int kBidResultOffset = 18;
constexpr int kInvolvedPayload = 4;
constexpr int kFileNameOffset = 4;
// The trigger's asset word, segment and seller.
constexpr int kTriggerAssetOffset = 1;
constexpr int kTriggerSegmentOffset = 5;
// The price takes eight bytes from 15 and the seller two from 35. Neither offset is aligned for
// its width, so both go through the byte-order helpers and not through a pointer cast.
constexpr int kTriggerPriceOffset = 15;
constexpr int kTriggerSellerOffset = 35;

// The shared gate of the three speed handlers: the sender passes if MayUseSharedControl allows it
// under the AnyPlayerCanSetGameSpeed option. The refusal is logged here, so the handlers just
// return.
bool maySetSpeed(const CPacket& message)
{
    if (MayUseSharedControl(message.GetPlayer(), GetGame().GetGameOptions().AnyPlayerCanSetGameSpeed))
        return true;
    if (theLogger)
        theLogger->log(LOG_WARNING, "Game speed change from player %d refused: only the host sets the speed",
                       message.GetPlayer());
    return false;
}

// Sends the speed read back from the game rather than the number requested, so the screens show
// what is in force after the change.
void reportSpeed()
{
    GetApp().GetUpdateBroadcaster().UpdateGameSpeed((uint32_t)GetGame().m_iGameSpeed.load());
}

// The file name at 4, bounded by the payload; empty when there is none.
std::string fileNameOf(const CPacket& message)
{
    const int size = message.GetPayloadSize();
    if (size <= kFileNameOffset || !message.GetPayload()) return std::string();
    const char* text = reinterpret_cast<const char*>(message.GetPayload() + kFileNameOffset);
    // The text need not end in a zero byte: a 12-byte payload gives at most 8 characters.
    return std::string(text, strnlen(text, (size_t)(size - kFileNameOffset)));
}

// A saved game's name as a plain file name in the save folder: the folders a peer named are cut
// off; an empty name or one that still names a folder is refused.
bool saveFileName(const char* name, std::string& out)
{
    // Constructing a std::string from a null pointer is undefined, so a null name becomes an empty
    // one and is refused below.
    std::string text = name ? name : "";
    // "../old/game1" leaves "game1", while "old/" leaves nothing and is refused. out is written in
    // either case, so it may be used only after true.
    const size_t cut = text.find_last_of("/\\");
    out = cut == std::string::npos ? text : text.substr(cut + 1);
    return !out.empty() && out != "." && out != "..";
}

} // namespace

// Turns a result of SaveGame or LoadGame into text for the player. A code without a case gets a
// fixed, untranslated text.
const char* GetLoadSaveErrorText(int code)
{
    // The -1 never reaches GetString: each case sets an id and the default returns directly. A new
    // case must set one as well.
    int id = -1;
    switch (code)
    {
    case kLoadSaveOutdatedHost:
        id = SID_LoadSaveError_VASP_OUTDATED_HOST;
        break;
    case kLoadSaveOutdatedClient:
        id = SID_LoadSaveError_VASP_OUTDATED_CLIENT;
        break;
    case kLoadSaveInvalidPlayer:
        id = SID_LoadSaveError_VASP_INVALID_PLAYER_ID;
        break;
    case kLoadSaveInvalidCity:
        id = SID_LoadSaveError_VASP_INVALID_CITY_ID;
        break;
    case kLoadSaveMapOpenFailed:
        id = SID_LoadSaveError_VASP_MAPFILE_FAILED_OPEN;
        break;
    case kLoadSaveMapWrongVersion:
        // The one code with two texts, chosen by whether the running game is single player.
        id = GetGame().IsSinglePlayer() ? SID_LoadSaveError_VASP_MAPFILE_WRONG_VERSION_Single
                                        : SID_LoadSaveError_VASP_MAPFILE_WRONG_VERSION_Client;
        break;
    case kLoadSaveMapTruncated:
        id = SID_LoadSaveError_VASP_MAPFILE_TRUNCATED;
        break;
    case kLoadSaveMapCorrupt:
        id = SID_LoadSaveError_VASP_MAPFILE_CORRUPT;
        break;
    case kLoadSaveWriteFailed:
        id = SID_LoadSaveError_VASP_MAPFILE_FAILED_WRITE;
        break;
    case kLoadSaveBadPath:
        id = SID_LoadSaveError_VASP_MAPFILE_BAD_PATH;
        break;
    case kLoadSaveReadFailed:
        id = SID_LoadSaveError_VASP_MAPFILE_FAILED_READ;
        break;
    case kLoadSaveGameOpenFailed:
        id = SID_LoadSaveError_VASP_GAMEFILE_FAILED_OPEN;
        break;
    case kLoadSaveGameWrongVersion:
        id = SID_LoadSaveError_VASP_GAMEFILE_WRONG_VERSION;
        break;
    case kLoadSaveCardOpenFailed:
        id = SID_LoadSaveError_VASP_CARDFILE_FAILED_OPEN;
        break;
    case kLoadSaveCardTruncated:
        id = SID_LoadSaveError_VASP_CARDFILE_TRUNCATED;
        break;
    case kLoadSaveCardCorrupt:
        id = SID_LoadSaveError_VASP_CARDFILE_CORRUPT;
        break;
    case kLoadSaveScenarioCorrupt:
        id = SID_LoadSaveError_VASP_SCENARIO_FILE_CORRUPT;
        break;
    default:
        return "Unknown Error";
    }
    return theStringTable.GetString(id);
}

int CGame::SaveGame(const char* fileName)
{
    std::string name;
    if (!saveFileName(fileName, name))
    {
        // The %s needs a string, so a null name is logged as an empty one.
        LogLine(LOG_ERROR, "Cannot save the game: \"%s\" is not a file name", fileName ? fileName : "");
        return kLoadSaveBadPath;
    }
    // Until the game has a saved-game format, the player must hear that nothing was written.
    LogLine(LOG_WARNING, "Cannot save the game to %s: saving a running game is not supported", name.c_str());
    return kLoadSaveWriteFailed;
}

int CGame::LoadGame(const char* fileName)
{
    std::string name;
    if (!saveFileName(fileName, name))
    {
        LogLine(LOG_ERROR, "Cannot load a game: \"%s\" is not a file name", fileName ? fileName : "");
        return kLoadSaveBadPath;
    }
    LogLine(LOG_WARNING, "Cannot load the game %s: loading a saved game is not supported", name.c_str());
    return kLoadSaveGameOpenFailed;
}

// Serves seven message types that share one payload layout; the type decides what the value means.
// A change to be announced goes back out in the same packet under an update id.
void Engine_DoCmd_SegmentRequest(CPacket* message)
{
    // Owns the packet, so each early return frees it; release() gives it up only when it is posted
    // on. The same pattern recurs in the handlers below.
    std::unique_ptr<CPacket> owned(message);
    // Points into the packet, so it may not be used once the packet has been released.
    const uint8_t* payload = CommandPayload("Engine_DoCmd_SegmentRequest", *message, kSegmentRequestPayload);
    if (!payload) return;
    CTrackSegment* segment = GetGame().GetTrackSegmentArray().GetSegment((int32_t)GetLE32(payload));
    // Only the owner changes its segment; anyone else's request is dropped without an answer.
    if (!segment || segment->GetOwner() != message->GetPlayer()) return;
    const int32_t value = (int32_t)GetLE32(payload + 4);
    // Stays 0 for changes that are not announced.
    int update = 0;
    switch (message->GetType())
    {
    case COMMAND_SEGMENT_DIVISION:
        // The division's range as the request builder brings it into it.
        if (value < kMinSegmentDivision || value > kMaxSegmentDivision)
        {
            LogLine(LOG_WARNING, "Engine_DoCmd_SegmentRequest: a division of %d for segment %d refused",
                    value, segment->GetId());
            return;
        }
        segment->SetDivision(value);
        update = UPDATE_SEGMENT_DIVISION;
        break;
    case COMMAND_UPGRADE_TRACK:
        segment->UpgradeNumberOfTracks(value, false);
        update = UPDATE_UPGRADE_TRACK;
        break;
    case COMMAND_UPGRADE_SIGNALS:
        segment->UpgradeSignal(value, false);
        update = UPDATE_UPGRADE_SIGNALS;
        break;
    case COMMAND_UPGRADE_ELECTRIC:
        // Electrification, manager and halt are switches: any non-zero value counts as on.
        segment->UpgradeElectrification(value != 0, false);
        update = UPDATE_UPGRADE_ELECTRIC;
        break;
    case COMMAND_UPGRADE_MANAGER:
        segment->SetManager(value != 0);
        update = UPDATE_UPGRADE_MANAGER;
        break;
    // Halting and the construction rate set no update id, so they take effect without an
    // announcement and the packet is freed on return.
    case COMMAND_TRACK_HALT_CONSTRUCTION:
        segment->SetHalted(value != 0);
        break;
    case COMMAND_TRACK_SET_RATE:
        segment->SetConstructionRate(value);
        break;
    default:
        break;
    }
    // The packet goes on unchanged apart from the new id, so the update carries the same segment
    // id and value as the request.
    if (update) PostCommandAs(update, owned.release());
}

// Handles COMMAND_LOAN_REFINANCE: replaces one of the company's loans by a new one under an offer
// open to it. The packet supplies only the amount and the two ids; rate and term come from the
// offer that GetLoanOffer builds.
void Engine_DoCmd_LoanRevoke(CPacket* message)
{
    std::unique_ptr<CPacket> owned(message);
    const char* name = "Engine_DoCmd_LoanRevoke";
    const uint8_t* payload = CommandPayload(name, *message, kRefinancePayload);
    if (!payload) return;
    CPlayer* player = CommandPlayer(name, *message);
    if (!player) return;
    const int64_t amount = (int64_t)GetLE64(payload);
    const int32_t offerId = (int32_t)GetLE32(payload + 16);
    const int32_t loanId = (int32_t)GetLE32(payload + 20);
    // Filled by the first step of the check below and used by the later ones: the old loan's
    // amount counts as repaid when the new offer and limit are worked out.
    LoanInfo old;
    LoanInfo offer;
    // The steps of the check depend on their order, and RefinanceLoan stands last so that it runs
    // only after the others have passed. The limit matters beside the offer because another
    // company may offer more than the borrower may take: with an offer of 500,000 and a limit of
    // 400,000, a request for 450,000 is refused. The rate is fetched with the limit but not used,
    // as offer.rate already includes it.
    int64_t limit = 0;
    int32_t rate = 0;
    // The new loan is one of the company's offers for the debt it repays, on that offer's terms.
    const bool accepted = player->GetLoanInfo(old, loanId) &&
                          GetGame().GetLoanOffer(player->GetPlayerId(), offer, offerId, old.amount) == 0 &&
                          player->GetLoanTerms(limit, rate, old.amount) && amount > 0 &&
                          amount <= offer.amount && amount <= limit &&
                          player->RefinanceLoan(loanId, amount, offer.rate, offer.term, 0) != nullptr;
    // The reason is not told apart here: an unknown loan, a closed offer, a bad amount and a
    // refusal by RefinanceLoan give the same line.
    if (!accepted)
        LogLine(LOG_WARNING, "%s: refinancing of loan %d by player %d refused", name, loanId,
                message->GetPlayer());
}

// Checks the request, corrects price and seller inside the packet, and then builds the auction
// from it. Unlike its neighbours it does not take ownership of the packet; a unique_ptr here would
// delete it a second time.
void Engine_DoCmd_AuctionTrigger(CPacket* message)
{
    // The step deletes the message afterwards.
    uint8_t* payload = CommandPayload("Engine_DoCmd_AuctionTrigger", *message, Auction::kTriggerPayloadSize);
    if (!payload) return;
    const int seller = message->GetPlayer();
    int64_t price = (int64_t)GetLE64(payload + kTriggerPriceOffset);
    // An asset word of 0 means a track segment, whose owner and value can be checked; other assets
    // need a valid company and a positive price.
    if (GetLE32(payload + kTriggerAssetOffset) == 0)
    {
        const int32_t segmentId = (int32_t)GetLE32(payload + kTriggerSegmentOffset);
        const CTrackSegment* segment = GetGame().GetTrackSegmentArray().GetSegment(segmentId);
        // This holds for every seller, the shortline company included: its exemption below
        // concerns the price, not the ownership.
        if (!segment || segment->GetOwner() != seller)
        {
            LogLine(LOG_WARNING, "Engine_DoCmd_AuctionTrigger: player %d may not sell segment %d", seller,
                    (int)segmentId);
            return;
        }
        // A company's price is at most the market value (a foreclosure asks all of it, the sell
        // panel half): the shortline company's claim of unbid track pays the seller a share of it.
        // The shortline company's own auctions ask what its offers' price curve gives, above the
        // value; it keeps no books, so its price makes nobody's money.
        // A foreclosure's price is the value when it was posted; the value moves with the waiting
        // cargo, so by now it may have fallen: the foreclosure then asks the value it has.
        const int64_t value = segment->GetMarketValue();
        const CPlayer* owner = segment->GetOwnerPlayer();
        // Bankruptcy alone is not enough; there must also be an amount left to raise, or the price
        // gets no allowance for a fallen value.
        const bool foreclosure = owner && owner->IsInBankruptcy() && owner->GetForeclosureAmount() > 0;
        // Posted at 300,000 with the value now at 280,000, the auction asks 280,000. With a value
        // of 0 or less nothing is lowered and the next check decides.
        if (price > value && value > 0 && foreclosure)
        {
            LogLine(LOG_INFO,
                    "Engine_DoCmd_AuctionTrigger: the foreclosure of segment %d asks %lld, its value now",
                    (int)segmentId, (long long)value);
            price = value;
            // The auction is built from the packet, so changing the local variable alone would
            // have no effect on it.
            PutLE64(payload + kTriggerPriceOffset, (uint64_t)price);
        }
        // With a value of 280,000 an ordinary company may ask from 1 to 280,000. With a value of 0
        // no price passes for it.
        if (price <= 0 || (price > value && seller != GetGame().m_iShortlinePlayer))
        {
            LogLine(LOG_WARNING,
                    "Engine_DoCmd_AuctionTrigger: player %d asked %lld for segment %d, outside 1 to its "
                    "market value %lld; no auction",
                    seller, (long long)price, (int)segmentId, (long long)value);
            return;
        }
    }
    else if (!CommandPlayer("Engine_DoCmd_AuctionTrigger", *message))
        return;
    else if (price <= 0)
    {
        // There is no segment to take a market value from here, so the price has a lower bound
        // only.
        LogLine(LOG_WARNING, "Engine_DoCmd_AuctionTrigger: player %d asked %lld; no auction", seller,
                (long long)price);
        return;
    }
    // The seller is the company that asked, never a company the payload names.
    PutLE16(payload + kTriggerSellerOffset, (uint16_t)seller);
    // Comes after all corrections, since the auction reads its terms from the packet as it stands
    // now.
    GetGame().GetEventList().QueueEvent(new Auction(*message));
}

// The packet that brought the bid also carries the answer: bidder, result and bid count are
// written into it before it goes back out as an update.
void Engine_DoCmd_AuctionBid(CPacket* message)
{
    std::unique_ptr<CPacket> owned(message);
    uint8_t* payload = CommandPayload("Engine_DoCmd_AuctionBid", *message, kBidPayload);
    if (!payload) return;
    const int bidder = message->GetPlayer();
    // The bid is the sender's, whichever company the payload names.
    PutLE16(payload, (uint16_t)bidder);
    const int32_t auctionId = (int32_t)GetLE32(payload + 2);
    const int result = GetGame().PlaceAuctionBid(bidder, auctionId, (int64_t)GetLE64(payload + 6));
    // Written before the branch, so the error update and the success update both carry it; 0 means
    // the bid was taken.
    PutLE32(payload + kBidResultOffset, (uint32_t)result);
    if (result != 0)
    {
        // A refused bid goes back with the bidder still in the header, unlike an accepted one.
        PostCommandAs(UPDATE_AUCTION_BID_ERROR, owned.release());
        return;
    }
    // The cast gives null when there is no current auction or the current event is of another
    // kind; the count is then sent as 0.
    const auto* auction = dynamic_cast<const Auction*>(GetGame().GetCurrentAuction());
    PutLE32(payload + kBidStepOffset, (uint32_t)(auction ? auction->GetBidCount() : 0));
    // The header names no company for an accepted bid; the bidder stays readable at the start of
    // the payload. This has to happen before the release, after which the packet belongs to
    // PostCommandAs.
    message->SetPlayer(kPlayerNone);
    PostCommandAs(UPDATE_AUCTION_BID, owned.release());
}

void Engine_DoCmd_AuctionPlayerInvolved(CPacket* message)
{
    std::unique_ptr<CPacket> owned(message);
    const uint8_t* payload = CommandPayload("Engine_DoCmd_AuctionPlayerInvolved", *message, kInvolvedPayload);
    if (!payload) return;
    // One word holds two things: the top bit says whether the company takes part and the other 31
    // bits are the auction id. 0x80000005 means joining auction 5, 0x00000005 leaving it.
    const uint32_t dw = GetLE32(payload);
    const int32_t auctionId = (int32_t)(dw & 0x7FFFFFFFu);
    const bool involved = (dw & 0x80000000u) != 0;
    if (theDebugOptions.TRACE_EVENT_STUFF)
        LogLine(LOG_INFO, "Engine_DoCmd_AuctionPlayerInvolved auctionID=%d player=%d involved=%d dw=%08x",
                auctionId, message->GetPlayer(), involved ? 1 : 0, dw);
    // A result other than 0 means nothing changed, so no update goes out and the packet is freed.
    if (GetGame().SetAuctionInvolvement(message->GetPlayer(), auctionId, involved) == 0)
        PostCommandAs(UPDATE_AUCTION_PLAYER_INVOLVED, owned.release());
}

void Engine_DoCmd_AddGameEffect(CPacket* message)
{
    // No part of the game posts this request, so whoever sent it cannot be trusted with the
    // game's own effects.
    LogLine(LOG_WARNING, "Engine_DoCmd_AddGameEffect: request from player %d refused", message->GetPlayer());
    delete message;
}

void Engine_DoCmd_SetGameSpeed(CPacket* message)
{
    std::unique_ptr<CPacket> owned(message);
    const uint8_t* payload = CommandPayload("Engine_DoCmd_SetGameSpeed", *message, 4);
    // The payload is tested first, so a request that is too short ends here without the refusal
    // being logged as a matter of permission.
    if (!payload || !maySetSpeed(*message)) return;
    GetGame().SetGameSpeed((int32_t)GetLE32(payload), 0);
    reportSpeed();
}

// The request carries no speed of its own: the step is taken from the speed in force when it
// executes, so two requests in a row count as two steps.
void Engine_DoCmd_IncreaseGameSpeed(CPacket* message)
{
    std::unique_ptr<CPacket> owned(message);
    if (!maySetSpeed(*message)) return;
    GetGame().IncreaseGameSpeed();
    reportSpeed();
}

void Engine_DoCmd_DecreaseGameSpeed(CPacket* message)
{
    std::unique_ptr<CPacket> owned(message);
    if (!maySetSpeed(*message)) return;
    GetGame().DecreaseGameSpeed();
    reportSpeed();
}

void Engine_DoCmd_EnableCheats(CPacket* message)
{
    std::unique_ptr<CPacket> owned(message);
    // A negative host number means no host is known, and then everyone is refused. Without that
    // test a sender number with the same negative value would pass as the host.
    if (!GetGame().IsSinglePlayer() &&
        (GetGame().m_iHostPlayer < 0 || message->GetPlayer() != GetGame().m_iHostPlayer))
    {
        LogLine(LOG_WARNING, "Cheat codes requested by player %d refused: only the host enables them",
                message->GetPlayer());
        return;
    }
    GetGame().EnableCheatCodes();
    LogLine(LOG_INFO, "Cheat codes enabled.");
}

void Engine_DoCmd_TextCommand(CPacket* message)
{
    // Cheat words act on the machine that typed them, never through the engine.
    delete message;
}

// Every machine runs this for the tick that SendNetworkTick posted; it answers the host and moves
// its own limit forward.
void Engine_DoCmd_NetworkTick(CPacket* message)
{
    std::unique_ptr<CPacket> owned(message);
    const uint8_t* payload = CommandPayload("Engine_DoCmd_NetworkTick", *message, 4);
    if (!payload) return;
    // Acknowledges that the grant arrived, not that its ticks have been played, so the next grant
    // can be on its way while this stretch runs. A payload that fails the check is not
    // acknowledged.
    GetApp().GetRequestQueue().NetworkTickAck();
    // The payload is an absolute tick, not a number of ticks to add.
    GetGame().SetRunUntilTick((int32_t)GetLE32(payload));
}

// Closes the timing that StartPing opened for this player. IsReadyForNetworkTick goes on once
// every player has answered.
void Engine_DoCmd_NetworkTickAck(CPacket* message)
{
    std::unique_ptr<CPacket> owned(message);
    CPlayer* player = CommandPlayer("Engine_DoCmd_NetworkTickAck", *message);
    if (!player) return;
    player->RecordPingReply();
    // Each answer overwrites the one before, so when the cycle is complete this names the player
    // who answered last.
    GetGame().m_iAwaitedAck = (uint16_t)player->GetPlayerId();
}

void Engine_DoCmd_StateCheckTick(CPacket* message)
{
    // The message only gives the moment for the snapshot and nothing is read from it, so it can go
    // first.
    delete message;
    GetGame().CheckGameState();
}

void Engine_DoCmd_GameStateCheck(CPacket* message)
{
    std::unique_ptr<CPacket> owned(message);
    // Only the host has a snapshot to compare with; other machines drop the report.
    if (!GetGame().IsHost()) return;
    // This size check is what allows CompareGameState to read the snapshot at fixed offsets
    // without testing its length.
    const uint8_t* payload = CommandPayload("Engine_DoCmd_GameStateCheck", *message, kGameStateSnapshotSize);
    if (!payload) return;
    // The result is not needed, since CompareGameState itself writes the ticker message and asks
    // for the pause.
    GetGame().CompareGameState(payload, message->GetPlayer());
}

void Engine_DoCmd_PauseRequest(CPacket* message)
{
    std::unique_ptr<CPacket> owned(message);
    // Outside the running state, before the start or during shutdown for instance, the request is
    // dropped without an answer.
    if (GetGame().GetEngineState() != ENGINE_RUNNING) return;
    const int player = message->GetPlayer();
    if (!GetGame().CanPausePlayer(player)) return;
    // The hold is made in the name of one player, and ReleaseForPlayer is given a player in the
    // same way.
    GetGame().HoldForPlayer(player);
}

void Engine_DoCmd_ResumeRequest(CPacket* message)
{
    std::unique_ptr<CPacket> owned(message);
    if (GetGame().GetEngineState() != ENGINE_RUNNING) return;
    const int player = message->GetPlayer();
    // Asked separately from the right to pause: the options have one switch for each, so a player
    // may have one right and not the other.
    if (!GetGame().CanResumePlayer(player)) return;
    GetGame().ReleaseForPlayer(player);
}

void Engine_DoCmd_SaveGame(CPacket* message)
{
    std::unique_ptr<CPacket> owned(message);
    CUpdateBroadcaster& updates = GetApp().GetUpdateBroadcaster();
    // Sent before the attempt, so the screens hear of the start even when the save fails.
    updates.UpdateSaveGameStarted();
    const int result = GetGame().SaveGame(fileNameOf(*message).c_str());
    // Only a failure is reported here, as ready-made text in a message box.
    if (result != 0) updates.UpdatePostMessageBox(GetLoadSaveErrorText(result));
}

void Engine_DoCmd_LoadGame(CPacket* message)
{
    std::unique_ptr<CPacket> owned(message);
    CUpdateBroadcaster& updates = GetApp().GetUpdateBroadcaster();
    updates.UpdateLoadGameStarted();
    // Unlike saving, loading reports its result code in every case, success included, and leaves
    // the wording to the receiver.
    updates.UpdateLoadGameResult((uint32_t)GetGame().LoadGame(fileNameOf(*message).c_str()));
}

// Connects message ids with the handlers above. It has to run before such messages are dispatched,
// and a new request needs a row here to reach its function.
void Engine_InstallGameRequestCommands()
{
    static const struct
    {
        int id;
        EngineHandler handler;
    } kHandlers[] = {
        {COMMAND_SEGMENT_DIVISION, Engine_DoCmd_SegmentRequest},
        {COMMAND_UPGRADE_TRACK, Engine_DoCmd_SegmentRequest},
        {COMMAND_UPGRADE_SIGNALS, Engine_DoCmd_SegmentRequest},
        {COMMAND_UPGRADE_ELECTRIC, Engine_DoCmd_SegmentRequest},
        {COMMAND_UPGRADE_MANAGER, Engine_DoCmd_SegmentRequest},
        {COMMAND_TRACK_HALT_CONSTRUCTION, Engine_DoCmd_SegmentRequest},
        {COMMAND_TRACK_SET_RATE, Engine_DoCmd_SegmentRequest},
        {COMMAND_LOAN_REFINANCE, Engine_DoCmd_LoanRevoke},
        {COMMAND_AUCTION_TRIGGER, Engine_DoCmd_AuctionTrigger},
        {COMMAND_AUCTION_BID, Engine_DoCmd_AuctionBid},
        {COMMAND_AUCTION_PLAYER_INVOLVED, Engine_DoCmd_AuctionPlayerInvolved},
        {kRequestAddGameEffect, Engine_DoCmd_AddGameEffect},
        {kRequestSetGameSpeed, Engine_DoCmd_SetGameSpeed},
        {COMMAND_INCREASE_GAME_SPEED, Engine_DoCmd_IncreaseGameSpeed},
        {COMMAND_DECREASE_GAME_SPEED, Engine_DoCmd_DecreaseGameSpeed},
        {kRequestEnableCheats, Engine_DoCmd_EnableCheats},
        {kRequestCheatText, Engine_DoCmd_TextCommand},
        {COMMAND_NETWORK_TICK, Engine_DoCmd_NetworkTick},
        {COMMAND_NETWORK_TICK_ACK, Engine_DoCmd_NetworkTickAck},
        {kRequestGameStateCheck, Engine_DoCmd_StateCheckTick},
        {kRequestGameStateReport, Engine_DoCmd_GameStateCheck},
        {COMMAND_CONVERT_TO_SINGLE_PLAYER, Engine_DoCmd_ConvertToSinglePlayer},
        {kRequestPlayerPause, Engine_DoCmd_PauseRequest},
        {kRequestPlayerResume, Engine_DoCmd_ResumeRequest},
        {kRequestSaveGame, Engine_DoCmd_SaveGame},
        {kRequestLoadGame, Engine_DoCmd_LoadGame},
    };
    // Each row is registered on its own, so one function can serve several ids, as
    // Engine_DoCmd_SegmentRequest does for seven.
    for (const auto& entry : kHandlers)
        Engine_SetHandler(entry.id, entry.handler);
}
