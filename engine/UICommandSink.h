// Where the engine's side posts user-interface commands. The user interface installs the poster
// (which hands the command to the current scene, to run later on the user-interface thread) when
// it starts; until then nobody listens and commands are dropped. The poster never waits.
#pragma once

#include <atomic>
#include <cstdint>

// The game scene answers by asking the player to name the railroad between two cities; the
// parameter is (second end city id << 16) | (first end city id & 0xFFFF).
constexpr int kUICommandNameRailroad = 16180;
// Reaches the user interface inside UPDATE_VUIM with a segment id: what it shows of the segment is
// out of date.
constexpr int kUICommandSegmentChanged = 16015;

using PostUICommandFn = void (*)(int command, int64_t parameter);

// Null: nobody listens. Atomic because the request builders run on several threads.
inline std::atomic<PostUICommandFn> g_pfnPostUICommand{nullptr};

// True when a listener took the command.
inline bool PostUICommand(int command, int64_t parameter)
{
    PostUICommandFn post = g_pfnPostUICommand.load(std::memory_order_acquire);
    if (!post) return false;
    post(command, parameter);
    return true;
}
