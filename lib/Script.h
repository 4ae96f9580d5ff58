// Script: the base of objects that move through numbered states over time. A subclass reacts to
// a state in enterState and schedules the next one at once, after wall-clock seconds (user
// interface automation, independent of game speed) or after game ticks (simulation events,
// identical on every machine). The owner calls doit on every pulse to let time pass.
// A script belongs to the thread that drives it and has no lock.
#pragma once

#include "lib/LibObject.h"

#include <cstdint>

class Packet;

class Script : public LibObject
{
public:
    Script() = default;
    ~Script() override = default;

    void doit() override;
    void dump() override;

    // A message offered to the script; true when handled.
    virtual bool handlePacket(Packet& packet) { return false; }
    // A toolkit command and its parameter offered to the script; true when handled.
    virtual bool handleCommand(int command, int64_t parameter) { return false; }
    // Makes a state current; subclasses act on the transition here and may schedule the next.
    virtual void enterState(int newState) { state = newState; }
    // The state's display name, in one buffer per thread (valid until the next call there).
    virtual const char* stateName(int someState);

    // Each of these replaces whatever transition or wait was pending.
    void gotoState(int newState);
    // A state of -1 means the current state + 1. A count of 0 or less means no wait.
    void gotoStateAfterSeconds(int count, int newState);
    void gotoStateAfterTicks(int count, int newState);

protected:
    int32_t state = 0; // -1: none
    LibObject* whoToCue = nullptr;
    bool workToDo = true;  // a new script enters state 0 on its first doit
    int32_t nextState = 0; // -1: none
    int32_t cycles = 0;    // pulses left of a stepping run through state + 1
    int32_t seconds = 0;
    int32_t lastSeconds = 0;
    int32_t ticks = 0;
    uint32_t lastTicks = 0; // game time is unsigned and wraps

private:
    // Counts down one wait against its clock; true when the wait is over.
    bool waitElapsed(int32_t& remaining, uint32_t& last, uint32_t now);
    void enterNextState();
};
