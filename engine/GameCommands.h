// The commands that the engine steps execute themselves: resignation, the end of an intermission,
// trains, abandoned track, default settings, railroad names, loans, the computer opponents' saved
// state and the clock holds of the user interface. Each runs on the engine thread and owns the message it is
// given: it passes it on as an update or deletes it. Every one checks the payload against the message's size
// and that its player exists before it acts; a message that fails is logged and dropped.
#pragma once

class CPacket;

// Update 623: a loan repaid, with the loan id and the result.
constexpr int kUpdateLoanRepaid = 623;

// Play ends for every company (both steps).
void Engine_DoCmd_ResignGame(CPacket* message);
void Engine_DoCmd_IntermissionEnd(CPacket* message);
void Engine_DoCmd_AbandonTrack(CPacket* message);
// Buy or scrap by the message's id; the message goes on as the purchase or scrapping.
void Engine_DoCmd_BuyOrScrapTrains(CPacket* message);
// Assign or pool by the message's id; the result travels in the header's extra word.
void Engine_DoCmd_AssignOrPoolTrains(CPacket* message);
void Engine_DoCmd_UpgradeTrains(CPacket* message);
void Engine_DoCmd_SetDefaultLoco(CPacket* message);
void Engine_DoCmd_DefaultManager(CPacket* message);
void Engine_DoCmd_SetGougeState(CPacket* message);
void Engine_DoCmd_NameRailroad(CPacket* message);
// The request names one of the company's offers, whose rate and term are booked; a refusal is
// answered like a loan, with its code in the result word.
void Engine_DoCmd_LoanAdd(CPacket* message);
void Engine_DoCmd_LoanPay(CPacket* message);
void Engine_DoCmd_AISaveData(CPacket* message);
// Requests 5242 and 5243.
void Engine_DoCmd_HoldClock(CPacket* message);
void Engine_DoCmd_ReleaseClock(CPacket* message);

// Installs the handlers above for their ids (the engine does so at start-up).
void Engine_InstallGameCommands();
