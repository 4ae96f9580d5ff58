// The engine's handlers of the three event commands. Each takes the message over and deletes it.
#pragma once

class CPacket;

// A machine's vote that the event's countdown ran out: event id at 0, step count at 4.
void Engine_DoCmd_EventTimerExpired(CPacket* message);
// Every vote is in: event id at 0, the new state at 4.
void Engine_DoCmd_EventChangedState(CPacket* message);
// A player ends the countdown early on its own machine: event id at 0.
void Engine_DoCmd_EventZeroTimer(CPacket* message);
