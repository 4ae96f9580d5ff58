// A game without screens: this thread stands in for the user interface, answering the engine's
// updates as the screens do, while the real engine thread and the computer opponents' real thread
// play. It posts the new session and the computer companies, answers the session's readiness with
// the trigger of the simulation's start, the local company's readiness with the interface's,
// pulses the clock, answers the aftermath with the exit, and stops when the engine reports the game
// exited. The interface's queue is drained on every pass; between passes the driver sleeps until
// the engine's next update arrives or the pulse interval has passed, and the whole game is bounded
// by the settings' deadline.
//
// Paced, the opponents' thread makes a pass only when the driver asks: once when the engine asks
// the opponents to initialise, whenever the clock stands still after every fourth executed tick
// with the engine waiting, and once when the engine tells them the game has ended. The driver
// waits for the pass's end outside the simulation lock, then grants further ticks. A paced run's
// time source reads 25 ms per executed tick, so that runs with the same seeds post the same
// requests at the same ticks. That time stands still while the clock is held, so a paced game
// cannot wait out an auction's timer: network games, whose machines agree through their actions,
// run the thread on its own (threaded).
//
// The machines of a network game meet over the session layer, in one process or in several: the
// driver keeps the application's network thread (a single player plays without one), connects as
// the lobby does, and hosts, or lists the host's session, checks its version and joins it. At the
// aftermath the clients leave first and the host once they are gone, so that every machine has
// the actions that take it to the end. Each step of meeting and parting has its own bound.
//
// The application's directory, its main ini read into the game object and the session handlers
// are the caller's to set up; the driver starts and stops the application's threads.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class CPacket;
class H_CVaspApp;

// The kind of machine a driver plays: alone, or as the host or a client of a network game.
enum class HeadlessRole
{
    Single,
    Host,
    Client,
};

// How the computer opponents' thread runs.
enum class HeadlessOpponents
{
    Paced,    // their real thread, one pass for each of the driver's asks
    Threaded, // their real thread, with its own sleeps between passes
    Caller,   // their queue fed and left to the caller's hooks, which make their passes
};

struct HeadlessSettings
{
    HeadlessRole role = HeadlessRole::Single;
    // The host starts the simulation once this many clients have joined.
    int clients = 0;
    std::string playerName = "Headless";
    std::string scenarioFile; // empty: the default map's own scenario
    int companies = 6;        // the local company and the computer ones (the host's: and the clients')
    // The computer companies' personalities in the order they are added; a company past the end
    // gets a random one.
    std::vector<int> personalities;
    // Seeds for the engine, cargo, interface and opponents' streams, set before the threads start;
    // 0 keeps what the main ini gave.
    uint32_t engineSeed = 0, cargoSeed = 0, uiSeed = 0, aiSeed = 0;
    // The clock at its fastest speed; a positive count also grants that many ticks per pulse (the
    // fast mode), for games faster than the screens would run them.
    int ticksPerPulse = 0;
    // The longest pause between passes, which an update from the engine ends early; zero passes as
    // fast as the engine takes the ticks granted.
    std::chrono::microseconds pulseInterval{25000};
    std::chrono::seconds deadline{600};
    // Called on this thread once the simulation runs, and at the aftermath before the exit is
    // asked for; both hold the simulation lock shared and may post requests.
    std::function<void()> onLaunched;
    std::function<void()> onAftermath;
    // Every stopEvery ticks (0: never) the clock stands still with every tick up to the stop run
    // and the engine waiting, and onStop is called with the tick under the simulation lock held
    // shared; the requests it posts are executed right after the next tick, alike on every run.
    // At a stop where the paced opponents make their pass, the hook follows the pass. There is no
    // stop at a tick that ended the game.
    int32_t stopEvery = 0;
    std::function<void(int32_t tick)> onStop;
    HeadlessOpponents opponents = HeadlessOpponents::Paced;
    // Asked on every pass (may be empty); true ends the run at once, unfinished.
    std::function<bool()> giveUp;

    // A client: where the host listens, as "address:port".
    std::string hostAddress;
    // The host: called on this thread once its session is up, with the port it listens on.
    std::function<void(uint16_t port)> onHosted;
    // The longest wait of each step of meeting and parting: the session hosted or listed and
    // joined, every client in, the clients gone, the session left.
    std::chrono::seconds networkWait{120};
};

// Ann's game on the default map with that many computer companies beside her, their opponents'
// thread paced and the driver stopping once a month after the pass: the whole-AI game tests' game.
HeadlessSettings MonthlyPacedGame(int computerCompanies);

struct HeadlessResult
{
    // The engine reported the game exited before the deadline; in a network game, that it entered
    // the aftermath and then left the session in its turn, each step within its bound.
    bool finished = false;
    std::vector<int> engineStates; // the engine state at each change the driver saw
    int32_t ticksAtAftermath = -1; // executed ticks when the aftermath was entered
    int updates = 0;
    int pulses = 0;
    std::vector<uint8_t> history;  // the recorded history's bytes at the aftermath
    std::vector<uint8_t> snapshot; // the state snapshot (CGame::CopyGameState) at the aftermath
    // In a network game: the bytes the session layer sent and received, read on the network thread
    // as it ended.
    uint64_t bytesSent = 0, bytesReceived = 0;
};

class HeadlessDriver
{
public:
    explicit HeadlessDriver(H_CVaspApp& app) : m_app(app) {}

    // Plays one game from the new session to its exit. The engine thread is started here and
    // stopped before returning.
    HeadlessResult Run(const HeadlessSettings& settings);

    // Asks, as the lay-track tool does, for a segment of the local company from its headquarters
    // to the first neighbour it may build to and afford, after choosing the best locomotives of
    // the year as its defaults, under the given name. Answers that neighbour's city id, -1 when
    // none qualifies. To be called with the simulation lock held shared (the driver's hooks do).
    static int RequestLocalTrack(const char* name);
    // The same for any company of the game: its headquarters to its first affordable neighbour.
    static int RequestTrack(int company, const char* name);

private:
    // The steps of meeting and parting, each bounded.
    enum class NetworkStep
    {
        None,
        Hosting,      // the host: until its session is up
        Joining,      // the host: until every client is in; a client: until its session is ready
        Listing,      // a client: until the host's session is listed
        ClientsGoing, // the host at the aftermath: until no client is left
        Leaving,      // until this machine has left the session
    };

    void handleUpdate(const CPacket& update, const HeadlessSettings& settings, HeadlessResult& result);
    void noteState(HeadlessResult& result);
    // Over the session layer: the listed session's version checked, then the join asked.
    void joinListed(const CPacket& list, const HeadlessSettings& settings);
    void startStep(NetworkStep step, const HeadlessSettings& settings);
    // Moves the parting on; false when the step's bound ran out (logged).
    bool networkStepDue(const HeadlessSettings& settings);
    void leaveSession();
    static const char* stepName(NetworkStep step);
    // The application's network thread, the session layer's totals kept as it ends.
    static unsigned int networkThreadWithTotals(void* param);
    // Whether the clock may be pulsed now: not while it stands at a stop whose hook or pass has not
    // run.
    bool pulseTowardStop(const HeadlessSettings& settings);
    // Asks for the fastest speed once a game, at the first pulse of a run without stops, else at
    // its first stop.
    void askFastestSpeed();
    // Asks the paced opponents' thread for a pass and waits for its end; logs a pass that does not
    // end within the bound.
    void runOpponentsPass();
    // With the clock held in a paced run: one pass, the time moved on, and the engine settled.
    void runHeldPass();
    // Waits until the held engine has executed every request and stepped once more; false when the
    // hold or the game ended meanwhile (or the wait timed out, logged).
    bool settleHeldEngine();

    H_CVaspApp& m_app;
    bool m_running = false;
    bool m_exited = false;
    bool m_sessionReady = false;
    bool m_speedAsked = true;
    int m_clientsJoined = 0;
    int32_t m_nextStop = 0;
    int32_t m_nextPacedStop = 0;
    // The time that held passes have added to a paced run's clock.
    std::atomic<uint64_t> m_heldMs{0};
    NetworkStep m_step = NetworkStep::None;
    std::chrono::steady_clock::time_point m_stepDeadline;
    bool m_networkFailed = false;
    std::atomic<uint64_t> m_bytesSent{0}, m_bytesReceived{0};
};

// Executed ticks between the paced opponents' passes, and the time one tick stands for.
constexpr int32_t kHeadlessPacedTicks = 4;
constexpr uint32_t kHeadlessPacedTickMs = 25;
// While the clock is held (an auction runs) a paced run's time moves on by this much for each pass
// of the opponents, a step of the countdown; nothing else moves it then. Shorter steps would make
// the many auctions of a whole game's bankrupt companies cost minutes of waiting for the engine.
constexpr uint32_t kHeadlessPacedHeldPassMs = 1000;
// The longest wait for the engine to settle after a held pass: its requests executed and its
// countdown looked at with the new time.
constexpr int kHeadlessHeldSettleWaitMs = 10000;
// The longest wait for a paced pass to end. The first pass builds the opponents' view of the map,
// which takes some 20 s under the thread sanitizer.
constexpr int kHeadlessPacedPassWaitMs = 60000;
