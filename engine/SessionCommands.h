// The engine's handlers of the session and set-up commands: sessions created, players joining,
// leaving and choosing their logo, colour, start site and personality, the options, the ready and
// launch hand-shake that starts the simulation, the starting tracks, and the session-level
// commands that also arrive while the game runs (exit, the shut-down's ends, the computer
// opponents' chat and status). Each handler owns the message it is given: it forwards it as an
// update or deletes it. A set-up command outside its engine state is deleted without an answer.
#pragma once

class CPacket;

// The update ids of the set-up hand-shake that have no name in the message table: a player's
// ready flag, the closed places, the players must confirm again, the options failed.
constexpr int kUpdateReadyFlag = 727;
constexpr int kUpdateClosedCount = 704;
constexpr int kUpdatePlayersChanged = 3201;
constexpr int kUpdateOptionsFailed = 3202;
constexpr int kUpdatePersonality = 1014;

// The commands that the steps execute themselves: a new session of each kind, and a joining
// client's player list.
void Engine_DoCmd_CreateSession(CPacket* message);
void Engine_DoCmd_PlayerList(CPacket* message);

void Engine_DoCmd_SetOptions(CPacket* message);
void Engine_DoCmd_CreatePlayer(CPacket* message);
void Engine_DoCmd_AddClientPlayer(CPacket* message);
void Engine_DoCmd_AddAIPlayer(CPacket* message);
void Engine_DoCmd_BootPlayer(CPacket* message);
void Engine_DoCmd_DestroyPlayer(CPacket* message);
void Engine_DoCmd_SetPlayerLogo(CPacket* message);
void Engine_DoCmd_SetPlayerColor(CPacket* message);
void Engine_DoCmd_SetPlayerCity(CPacket* message);
void Engine_DoCmd_SetPlayerPersonality(CPacket* message);
void Engine_DoCmd_PlayerPingTime(CPacket* message);
void Engine_DoCmd_SetClosedCount(CPacket* message);
void Engine_DoCmd_UIReady(CPacket* message);
void Engine_DoCmd_ReadyToStart(CPacket* message);
void Engine_DoCmd_TriggerSimInitialize(CPacket* message);
void Engine_DoCmd_SimInitialize(CPacket* message);
void Engine_DoCmd_ScenarioStartup(CPacket* message);
void Engine_DoCmd_SimReady(CPacket* message);
void Engine_DoCmd_SimLaunch(CPacket* message);
void Engine_DoCmd_BuildStartingTrack(CPacket* message);
void Engine_DoCmd_HostLost(CPacket* message);
void Engine_DoCmd_ExitGame(CPacket* message);
void Engine_DoCmd_NetworkEnded(CPacket* message);
void Engine_DoCmd_AIEnded(CPacket* message);
void Engine_DoCmd_AIChat(CPacket* message);
void Engine_DoCmd_AIStatus(CPacket* message);
void Engine_DoCmd_AIRequestStatus(CPacket* message);

// Tells the network interface how many more players the session may take.
void SendMaxPlayers(int count);

// Registers every handler above with the engine's dispatch.
void Engine_InstallSessionHandlers();
