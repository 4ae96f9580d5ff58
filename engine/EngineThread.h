// The engine thread (application thread 1), the only thread that changes the simulation. Each
// pass moves every request into the action queue (sending it to the peers first in a networked
// session), then runs one step: before the simulation runs the pre-game step, which executes at
// most one action and accepts only session and set-up commands; while it runs the game step,
// which executes the queued actions at a network-tick boundary and runs at most one tick.
#pragma once

#include "lib/Machine.h"

#include <cstdint>

class CPacket;
class Packet;

// The thread procedure; returns 0 once the application's quit flag is set. The param is the
// application object whose running and quit flags it keeps (null: the program's one); the queues
// are always the program's.
unsigned int EngineThreadProc(void* param);
// Non-zero when it took an action.
int Engine_RunPreGameStep();
// Non-zero when it did any work: a network tick, an action or a game tick.
int Engine_RunGameStep();
// Moves every queued request into the action queue; the count moved.
int Engine_DrainRequests();
// Appends a message as fields: its id, its player, its payload length, its payload.
void Engine_BroadcastRequest(Packet& packet, CPacket* message);

// What a step does with an action.
enum EngineDispatch
{
    DISPATCH_DELETE = 0,  // deleted unexecuted
    DISPATCH_STEP = 1,    // executed by the step itself
    DISPATCH_HANDLER = 2, // handed to a command handler, which takes the message over
};
EngineDispatch Engine_GetDispatch(int id, bool gameStep);

// A command handler owns the message it is given: it deletes it or passes it on.
using EngineHandler = void (*)(CPacket* message);
// The handler of an id (for both steps); null means the id's handler is not available and the
// action is deleted unexecuted.
void Engine_SetHandler(int id, EngineHandler handler);
EngineHandler Engine_GetHandler(int id);

// Statistics of the engine thread, written only there; each stops at INT32_MAX.
struct EngineStatistics
{
    int32_t requestsDrained = 0;
    int32_t actionsExecuted = 0;
    // With LOG_PACKETS: counts and payload bytes by slot (build track 0, buy 1, scrap 2, assign 3,
    // pool 4, tariff 5, any other 9).
    int32_t requestCount[10] = {};
    int32_t requestBytes[10] = {};
    int32_t actionCount[10] = {};
    int32_t actionBytes[10] = {};
};
// The calling thread's machine's engine statistics, and the instances of every machine.
EngineStatistics& GetEngineStatistics();
MachineInstances<EngineStatistics>& GetEngineStatisticsInstances();
// The main ini's Debug/LOG_PACKETS switch.
extern int32_t g_iLogPackets;
