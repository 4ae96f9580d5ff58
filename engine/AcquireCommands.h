// The engine's handlers of the shortline purchase: a company's offer for a shortline segment,
// passed on to the segment's owner, and the owner's answer with the state of its offer list, on
// which the engine sells the segment, charges the bribes and tells the players. Each takes the
// message over: it forwards it as an update or deletes it.
#pragma once

class CPacket;

void Engine_DoCmd_AcquireSegment(CPacket* message);
void Engine_DoCmd_AcquireSegmentResponse(CPacket* message);

// Installs the two handlers for their ids.
void Engine_InstallAcquireCommands();
