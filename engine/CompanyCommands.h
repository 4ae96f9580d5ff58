// The engine's handlers of a company's own financial choices: its dividend level, and entering or
// leaving bankruptcy of its own will. Each takes the message over.
#pragma once

class CPacket;

// The new level at 0; passed on as the dividend-level update carrying the level the company has.
void Engine_DoCmd_SetDividendRate(CPacket* message);
// No payload. Only a company that may go bankrupt does.
void Engine_DoCmd_EnterBankruptcy(CPacket* message);
// No payload. Only a company that has earned its way out leaves.
void Engine_DoCmd_LeaveBankruptcy(CPacket* message);
