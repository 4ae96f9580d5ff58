// The computer opponents' thread. It keeps one AI object per computer-run company, drains the AI
// queue (a copy of every update the engine broadcasts), lets the world state see each update
// first and then the addressed AIs, gives every AI its turn while the game runs, and sends the
// state of all AIs to the engine when one of them changed it. A network client runs no AIs.
//
// The AI state stream that travels to the engine and back has no count: the data version, then
// the record of each AI in ascending player id. Its reader makes the same AIs in the same order
// before it reads a record.
#pragma once

#include "companies/PlayerData.h"
#include "lib/Machine.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

class CAIPlayer;
class CPacket;
class Packet;

// The paced mode, for runs that must agree: the thread makes one pass each time it is signalled
// instead of sleeping between passes. The driver signals and waits on its own thread, the AI
// thread waits and reports; the waits on both sides are bounded.
class CAIPacer
{
public:
    // Set before the thread starts; asks left from an earlier run count as answered.
    void SetPaced(bool on);
    bool IsPaced() const { return m_bPaced.load(); }
    // Asks for one pass and waits, at most the bound, for a pass begun after the ask to end; false
    // when none ended in time. Never to be called holding the simulation lock.
    bool RunPass(std::chrono::milliseconds bound);
    // On the AI thread: waits, at most the bound, for an ask; answers the asks taken (0: none).
    uint64_t WaitForAsk(std::chrono::milliseconds bound);
    // On the AI thread: the pass for the asks taken has ended.
    void PassEnded(uint64_t taken);

private:
    std::atomic<bool> m_bPaced{false};
    std::mutex m_mutex;
    std::condition_variable m_changed;
    uint64_t m_iAsked = 0, m_iTaken = 0, m_iEnded = 0;
};

// Makes the AI object of a company of that player type; null when the type has none.
using PlayerAIMaker = CAIPlayer* (*)(int16_t player, int type);

// The thread's AIs by player id, and the stream kept from an UPDATE_AI_LOADDATA until the AIs of
// the next game are made from it. Only the AI thread touches them, except the pacer, which is
// shared with the thread that paces it.
struct CAIPlayerSlots
{
    CAIPlayer* m_apPlayers[kPlayerSlotCount] = {};
    Packet* m_pKeptStream = nullptr;
    // Replaces the plain maker when set (tests give their own kinds of AI).
    PlayerAIMaker m_pMaker = nullptr;
    CAIPacer m_pacer;
};

extern PerMachine<CAIPlayerSlots> gAIPlayers;

// The pass sleeps this long after its work, or only this long on a network client.
constexpr unsigned kAIPassSleepMs = 100;
constexpr unsigned kAIClientSleepMs = 20;
// A paced thread looks at the quit flag at least this often while it waits for an ask.
constexpr unsigned kAIPacedPollMs = 20;

// The company's AI after the call, or null: a human company loses its AI, a company out of the
// game blames its death first; a computer-run company without one gets one, as a takeover.
CAIPlayer* GetPlayerAI(int player);
// Makes, initialises and starts the company's AI in its slot; null (nothing kept) when there is no
// company, it is out of the game, its type has no AI or Init answers an error.
CAIPlayer* CreatePlayerAI(int player, bool newGame, bool takeover);
// Deletes every AI and empties the slots; the kept stream stays for the next game.
void DeleteAllPlayerAIs();
// Deletes the kept stream.
void DropKeptAIStream();

// The AIs of a game whose view has just become initialised: new ones, or, from a stream, loaded
// ones whose records are read when the whole stream fits them (false: dropped, logged).
void CreateNewPlayerAIs();
bool CreatePlayerAIsFromStream(Packet& stream);
// The version and every existing AI's record, in ascending player id.
void WriteAIStateStream(Packet& packet);

// One message of the AI queue, taken over and deleted.
void ProcessAIUpdate(CPacket* message);
// One pass of the thread without its sleep; answers how long to sleep after it.
unsigned AIThreadPass();
// A pass as the paced thread makes it: the simulation lock held shared from its start to its end.
void RunPacedPass();
// The thread's procedure (param: the application object, or null for GetApp()); 0 once the quit
// flag is set. Paced (see CAIPacer) it runs a pass for each ask instead of sleeping.
unsigned int AIThreadProc(void* param);
