// The actions a game's engine takes, as (executed tick, id, player, payload), for tests that
// compare the actions of two runs or look for one. Recorded on the engine thread while a recorder
// is installed; read once the game has stopped.
#pragma once

#include <cstdint>
#include <vector>

struct RecordedAction
{
    int32_t tick;
    int id;
    int player;
    std::vector<uint8_t> payload;
    bool operator==(const RecordedAction&) const = default;
};

class ScopedActionRecorder
{
public:
    // Installs the recorder on the calling thread's game; only one at a time.
    ScopedActionRecorder();
    ~ScopedActionRecorder();
    ScopedActionRecorder(const ScopedActionRecorder&) = delete;
    ScopedActionRecorder& operator=(const ScopedActionRecorder&) = delete;

    // What was recorded so far, handed over; the record starts again empty.
    std::vector<RecordedAction> Take();
};
