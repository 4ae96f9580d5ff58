// A further machine in this process, beside the program's own (machine 0): its own game object,
// option sets, economy, start sites, recorder, ticker, statistics, query front, application
// object with its queues and threads, and network interface, so that a host and its clients can
// play one network game in one test. The machine's objects are made, registered and destroyed on
// the calling thread, which belongs to the machine meanwhile; a thread that acts for the machine
// afterwards enters it with a MachineScope, and the application's workers enter it by themselves.
#pragma once

#include "lib/Machine.h"

#include <memory>

class CDisplayOptions;
class CEconomy;
class CEngineOptions;
class CGame;
class CGameInterface;
class CGameOptions;
class COpponentSettings;
class CPlaybackRecorder;
class CStartSiteList;
class CTickerList;
class CUserOptions;
class CWorldState;
class H_CVaspApp;
struct EngineStatistics;
struct PulseStatistics;

class ExtraMachine
{
public:
    // Machine 1 to kMaxMachines - 1, not in use already.
    explicit ExtraMachine(int machine);
    ~ExtraMachine();
    ExtraMachine(const ExtraMachine&) = delete;
    ExtraMachine& operator=(const ExtraMachine&) = delete;

    int GetIndex() const { return m_machine; }

private:
    const int m_machine;
    struct Objects;
    std::unique_ptr<Objects> m_objects;
};
