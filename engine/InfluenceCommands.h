// The engine's handlers of the influence requests: a company's play of cards against a target,
// its diplomacy towards another company, cashing a card in, resending its hand, and its card
// buying level and type. Each takes the message over: it forwards it as an update or deletes it.
#pragma once

class CPacket;

// The relation update: the acting player, the target, the new relation.
constexpr int kUpdateDiplomacy = 3300;

// Target id at 0, target kind at 4, action id at 8, the card count at 9 and the card ids from 10.
void Engine_DoCmd_PlayerInfAction(CPacket* message);
// The acting company at 0, the other company at 2, the new relation at 4 (0 war, 1 peace, 2
// alliance); the acting company must be the sender's.
void Engine_DoCmd_SetDiplomacy(CPacket* message);
// The card id at 0.
void Engine_DoCmd_CashInCard(CPacket* message);
void Engine_DoCmd_RequestPlayerHand(CPacket* message);
// The level (0 to 4) or the card type (-1 any) at 0.
void Engine_DoCmd_SetBuyInfluenceLevel(CPacket* message);
void Engine_DoCmd_SetBuyInfluenceType(CPacket* message);

// Installs the handlers above for their ids.
void Engine_InstallInfluenceCommands();
