// A time source a test turns by hand: its seconds are what the test sets, its game time the
// game's, and its millisecond count the system's until the test sets one. Installed while it
// lives.
#pragma once

#include "engine/Game.h"
#include "lib/TimeSource.h"

#include <cstdint>
#include <optional>

class HandClock : public TimeSource
{
public:
    explicit HandClock(int32_t startSeconds) : seconds(startSeconds) { SetTimeSource(this); }
    ~HandClock() override { SetTimeSource(nullptr); }
    HandClock(const HandClock&) = delete;
    HandClock& operator=(const HandClock&) = delete;
    int32_t CurrentTime() override { return seconds; }
    uint32_t GetGameTime() override { return GetGame().m_iGameTime.load(); }
    uint32_t SystemMs() override { return ms ? *ms : TimeSource::SystemMs(); }
    int32_t seconds;
    std::optional<uint32_t> ms;
};
