// The actions a game's engine takes, as (executed tick, id, player, payload), for tests that
// compare the actions of two runs or look for one, and the requests it moves from the request
// queue to the action queue. Recorded on the engine thread while a recorder is installed; read
// once the game has stopped.
#pragma once

#include "tests/support/HeadlessDriver.h"

#include <cstdint>
#include <string>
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
    // The requests, likewise.
    std::vector<RecordedAction> TakeRequests();
};

// Where two runs' actions part, as a line for a failure message; empty when they are the same.
std::string FirstActionDifference(const std::vector<RecordedAction>& first,
                                  const std::vector<RecordedAction>& second);

// A game played through the headless driver with a recorder installed.
struct RecordedRun
{
    HeadlessResult run;
    std::vector<RecordedAction> actions;
    std::vector<RecordedAction> requests;
};
RecordedRun PlayRecorded(const HeadlessSettings& settings);
