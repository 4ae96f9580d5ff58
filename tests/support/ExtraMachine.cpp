#include "tests/support/ExtraMachine.h"

#include "ai/WorldState.h"
#include "app/shell/VaspApp.h"
#include "companies/Economy.h"
#include "companies/StartSite.h"
#include "engine/DisplayOptions.h"
#include "engine/EngineOptions.h"
#include "engine/EngineThread.h"
#include "engine/Game.h"
#include "engine/GameInterface.h"
#include "engine/GameOptions.h"
#include "engine/Options.h"
#include "engine/PlaybackRecorder.h"
#include "engine/TickerList.h"
#include "engine/UserOptions.h"
#include "net/NetworkIFace.h"
#include "platform/Locks.h"

#include <cassert>

// In the order they are made: each may reach the ones before it through its accessor.
struct ExtraMachine::Objects
{
    std::unique_ptr<platform::CriticalSection> optionSetsLock;
    std::unique_ptr<CUserOptions> userOptions;
    std::unique_ptr<COpponentSettings> opponentSettings;
    std::unique_ptr<CDisplayOptions> displayOptions;
    std::unique_ptr<CEngineOptions> engineOptions;
    std::unique_ptr<CGameOptions> gameOptions;
    std::unique_ptr<EngineStatistics> engineStatistics;
    std::unique_ptr<PulseStatistics> pulseStatistics;
    std::unique_ptr<CEconomy> economy;
    std::unique_ptr<CStartSiteList> startSites;
    std::unique_ptr<CPlaybackRecorder> recorder;
    std::unique_ptr<CTickerList> ticker;
    std::unique_ptr<CWorldState> worldState;
    std::unique_ptr<H_CVaspApp> app;
    std::unique_ptr<CGame> game;
    std::unique_ptr<CGameInterface> gameInterface;
};

namespace
{

// Makes the machine's instance and registers it before the next is made.
template <class T> void make(std::unique_ptr<T>& slot, MachineInstances<T>& instances, int machine)
{
    assert(!instances.Find(machine) && "the machine is in use");
    slot = std::make_unique<T>();
    instances.Set(machine, slot.get());
}

// Destroys the machine's instance, which stays reachable meanwhile, then unregisters it.
template <class T> void unmake(std::unique_ptr<T>& slot, MachineInstances<T>& instances, int machine)
{
    slot.reset();
    instances.Set(machine, nullptr);
}

} // namespace

ExtraMachine::ExtraMachine(int machine) : m_machine(machine), m_objects(std::make_unique<Objects>())
{
    assert(machine > 0 && machine < kMaxMachines);
    MachineScope scope(machine);
    Objects& o = *m_objects;
    make(o.optionSetsLock, GetOptionSetsLockInstances(), machine);
    make(o.userOptions, GetUserOptionsInstances(), machine);
    make(o.opponentSettings, GetOpponentSettingsInstances(), machine);
    make(o.displayOptions, GetDisplayOptionsInstances(), machine);
    make(o.engineOptions, GetLocalEngineOptionsInstances(), machine);
    make(o.gameOptions, GetLocalGameOptionsInstances(), machine);
    make(o.engineStatistics, GetEngineStatisticsInstances(), machine);
    make(o.pulseStatistics, GetPulseStatisticsInstances(), machine);
    make(o.economy, GetEconomyInstances(), machine);
    make(o.startSites, GetStartSiteListInstances(), machine);
    make(o.recorder, GetPlaybackRecorderInstances(), machine);
    make(o.ticker, GetTickerListInstances(), machine);
    make(o.worldState, GetWorldStateInstances(), machine);
    // The application object takes its machine from the thread that makes it; the game installs
    // this machine's seams as it is made, and the query front reads the game.
    make(o.app, GetAppInstances(), machine);
    make(o.game, g_gameInstances, machine);
    make(o.gameInterface, GetGameInterfaceInstances(), machine);
}

ExtraMachine::~ExtraMachine()
{
    MachineScope scope(m_machine);
    Objects& o = *m_objects;
    o.app->StopThreads();
    unmake(o.gameInterface, GetGameInterfaceInstances(), m_machine);
    unmake(o.game, g_gameInstances, m_machine);
    // The network interface is made on first use; the machine's network side ends with it.
    NetworkIFace::DestroyInstance();
    unmake(o.app, GetAppInstances(), m_machine);
    unmake(o.worldState, GetWorldStateInstances(), m_machine);
    unmake(o.ticker, GetTickerListInstances(), m_machine);
    unmake(o.recorder, GetPlaybackRecorderInstances(), m_machine);
    unmake(o.startSites, GetStartSiteListInstances(), m_machine);
    unmake(o.economy, GetEconomyInstances(), m_machine);
    unmake(o.pulseStatistics, GetPulseStatisticsInstances(), m_machine);
    unmake(o.engineStatistics, GetEngineStatisticsInstances(), m_machine);
    unmake(o.gameOptions, GetLocalGameOptionsInstances(), m_machine);
    unmake(o.engineOptions, GetLocalEngineOptionsInstances(), m_machine);
    unmake(o.displayOptions, GetDisplayOptionsInstances(), m_machine);
    unmake(o.opponentSettings, GetOpponentSettingsInstances(), m_machine);
    unmake(o.userOptions, GetUserOptionsInstances(), m_machine);
    unmake(o.optionSetsLock, GetOptionSetsLockInstances(), m_machine);
}
