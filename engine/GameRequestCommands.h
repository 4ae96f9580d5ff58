// The engine's handlers of the commands that play the running game: segment settings, loan
// refinancing, auctions, the game speed, cheats, network ticks and their acknowledgements, the
// players' pause and resume, and saving and loading. Each takes the message over: it forwards it
// as an update or deletes it, except the auction trigger's, whose message stays the step's.
#pragma once

class CPacket;

// The load and save error codes that have a text of their own.
constexpr int kLoadSaveOutdatedHost = 9;
constexpr int kLoadSaveOutdatedClient = 10;
constexpr int kLoadSaveInvalidPlayer = 21;
constexpr int kLoadSaveInvalidCity = 22;
constexpr int kLoadSaveMapOpenFailed = 110;
constexpr int kLoadSaveMapWrongVersion = 111;
constexpr int kLoadSaveMapTruncated = 112;
constexpr int kLoadSaveMapCorrupt = 113;
constexpr int kLoadSaveWriteFailed = 114;
constexpr int kLoadSaveBadPath = 116;
constexpr int kLoadSaveReadFailed = 117;
constexpr int kLoadSaveGameOpenFailed = 120;
constexpr int kLoadSaveGameWrongVersion = 121;
constexpr int kLoadSaveCardOpenFailed = 160;
constexpr int kLoadSaveCardTruncated = 161;
constexpr int kLoadSaveCardCorrupt = 162;
constexpr int kLoadSaveScenarioCorrupt = 170;

// Requests that have no name in the message table.
constexpr int kRequestSaveGame = 5211;
constexpr int kRequestLoadGame = 5212;
constexpr int kRequestAddGameEffect = 5760;
// The updates of saving and loading: started, started, the load's result.
constexpr int kUpdateSaveGameStarted = 730;
constexpr int kUpdateLoadGameStarted = 731;
constexpr int kUpdateLoadGameResult = 733;

// The player's text for the code, a variant drawn at random; "Unknown Error" for a code without one.
const char* GetLoadSaveErrorText(int code);

// Segment id at 0, value at 4; only the segment's owner changes it.
void Engine_DoCmd_SegmentRequest(CPacket* message);
void Engine_DoCmd_LoanRevoke(CPacket* message);
void Engine_DoCmd_AuctionTrigger(CPacket* message);
void Engine_DoCmd_AuctionBid(CPacket* message);
void Engine_DoCmd_AuctionPlayerInvolved(CPacket* message);
// A timed effect from a request: nothing in the game sends one, so it is refused.
void Engine_DoCmd_AddGameEffect(CPacket* message);
void Engine_DoCmd_SetGameSpeed(CPacket* message);
void Engine_DoCmd_IncreaseGameSpeed(CPacket* message);
void Engine_DoCmd_DecreaseGameSpeed(CPacket* message);
void Engine_DoCmd_EnableCheats(CPacket* message);
void Engine_DoCmd_TextCommand(CPacket* message);
void Engine_DoCmd_NetworkTick(CPacket* message);
void Engine_DoCmd_NetworkTickAck(CPacket* message);
// The monthly state check on every machine, and a client's snapshot on the host.
void Engine_DoCmd_StateCheckTick(CPacket* message);
void Engine_DoCmd_GameStateCheck(CPacket* message);
// The step's conversion of a network game into a single-player one: payload word 0 set when the
// host was lost (GameDeparture.cpp).
void Engine_DoCmd_ConvertToSinglePlayer(CPacket* message);
void Engine_DoCmd_PauseRequest(CPacket* message);
void Engine_DoCmd_ResumeRequest(CPacket* message);
void Engine_DoCmd_SaveGame(CPacket* message);
void Engine_DoCmd_LoadGame(CPacket* message);

// Installs the handlers above for their ids.
void Engine_InstallGameRequestCommands();
