// Labelled random streams. Every machine of a network game runs the same simulation, so game
// decisions never use a global random source: each draws from a stream of its own, a small linear
// congruential generator with a draw counter and an owner thread. A stream refuses draws from any
// other thread and can trace every draw with its caller's reason, so that the logs of two
// machines can be compared draw by draw.
#pragma once

#include "lib/LibObject.h"

#include <atomic>
#include <cstdint>
#include <mutex>

class CRandomGenerator : public LibObject
{
public:
    static constexpr uint32_t kDefaultState = 0xFEED4321u;

    // The label becomes the object's name; ownerThread is a thread slot index, or -1 for any.
    explicit CRandomGenerator(const char* label = nullptr, int ownerThread = -1);
    CRandomGenerator(const CRandomGenerator&) = delete;
    CRandomGenerator& operator=(const CRandomGenerator&) = delete;

    // A seed of 0 stands for the default state; the draw count restarts.
    virtual void Seed(uint32_t seed);
    // A value in [low, high], both inclusive. Refused (low, nothing drawn, logged) on a thread
    // other than the owner.
    virtual int32_t Random(int32_t low, int32_t high, const char* reason);
    // The same draw without the owner check and the trace.
    int32_t RandomQuiet(int32_t low, int32_t high);

    uint32_t getState() const;
    int32_t getDrawCount() const;
    int getOwnerThread() const { return m_ownerThread.load(std::memory_order_relaxed); }
    void setOwnerThread(int ownerThread) { m_ownerThread.store(ownerThread, std::memory_order_relaxed); }
    bool getLogAll() const { return m_logAll.load(std::memory_order_relaxed); }
    void setLogAll(bool logAll) { m_logAll.store(logAll, std::memory_order_relaxed); }
    int getLogFirstN() const { return m_logFirstN.load(std::memory_order_relaxed); }
    void setLogFirstN(int count) { m_logFirstN.store(count, std::memory_order_relaxed); }

    // A shared stream (the cosmetic one, drawn from several threads) serialises its seeding and
    // draws on a mutex of its own; the others rely on the owner rule and take no lock. Set it
    // before more than one thread uses the stream.
    void setShared(bool shared) { m_shared = shared; }
    bool isShared() const { return m_shared; }

    // Whether a networked session is running, which switches on the trace of the first N draws.
    // The game object installs its test; without one the answer is no.
    using NetworkActiveTest = bool (*)();
    static void SetNetworkActiveTest(NetworkActiveTest test);

private:
    int32_t drawUnlocked(int32_t low, int32_t high);

    // Only the owner changes these; they are atomic (relaxed, no cost) because a refused draw on
    // another thread still reads the count for its log line, and state checks may read them.
    std::atomic<uint32_t> m_state{kDefaultState};
    std::atomic<int32_t> m_drawCount{0};
    std::atomic<int> m_ownerThread{-1};
    std::atomic<bool> m_logAll{false};
    std::atomic<int32_t> m_logFirstN{0};
    bool m_shared = false;
    mutable std::mutex m_lock;
};
