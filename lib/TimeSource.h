// Where the library reads the time: the wall clock in whole seconds, the system's millisecond
// count, the game time and the engine's executed ticks. The game object installs its clock; tests install a
// fake one so that timed waits never sleep.
#pragma once

#include <cstdint>

class TimeSource
{
public:
    virtual ~TimeSource() = default;
    // Whole seconds, as the runtime's time() gives them.
    virtual int32_t CurrentTime();
    // Milliseconds of a steady system count (wraps at 32 bits), for round trips.
    virtual uint32_t SystemMs();
    // Game time in ticks; 0 while no game object answers.
    virtual uint32_t GetGameTime();
    // The engine's executed-tick count, printed before log lines written on the engine thread.
    virtual int32_t GetTicksExecuted();
};

TimeSource& GetTimeSource();
// Null restores the base source. A source must outlive its installation.
void SetTimeSource(TimeSource* source);
// The source that null restores: the game clock installs itself here (null: the plain default).
void SetBaseTimeSource(TimeSource* source);

// The wall-clock time in whole seconds.
int32_t CurrentTime();
// The system's millisecond count.
uint32_t SystemMs();
