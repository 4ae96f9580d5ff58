// CEconomy: the game's one economic climate, a state from Depression to Boom and the prime rate.
// Both drift month by month with draws on the "engine" stream, so every machine of a network game
// moves them alike. The state scales what companies may borrow, the cargo the cities produce and
// what track is worth; the prime rate is the base of every loan's interest. Changes go out on the
// ticker and as UPDATE_ECONOMIC_CHANGE.
#pragma once

#include "lib/Machine.h"

#include <cstdint>

enum EconomyState : int32_t
{
    ECONOMY_NONE = -1,
    ECONOMY_DEPRESSION = 0,
    ECONOMY_RECESSION = 1,
    ECONOMY_WEAK = 2,
    ECONOMY_STEADY = 3,
    ECONOMY_STRONG = 4,
    ECONOMY_BOOM = 5,
};
constexpr int kEconomyStateCount = 6;

// What a scenario sets of the economy when a game starts. The defaults change nothing.
struct EconomyScenarioStart
{
    int32_t state = ECONOMY_NONE; // the initial state, or none
    int32_t stateLock = 0;        // months the state is held
    int32_t rateLock = 0;         // the rate lock; a negative lock holds the rate
    int32_t primeRate = 0;        // the initial prime rate; below 1 keeps the default
};

class CEconomy
{
public:
    CEconomy() = default;

    // The start of a game: prime rate 5, Steady, every counter and lock 0, then the running game's
    // scenario on top.
    void Reset();
    // The same with the given scenario start (null for none).
    void Reset(const EconomyScenarioStart* scenario);

    // The monthly step: the state and the prime rate may move (or take the forced values; -1 for
    // none), the news goes on the ticker and the update is posted. Returns the state.
    int ChangeRates(bool& outStateChanged, bool& outRateChanged, int forcedState = -1, int forcedRate = -1);

    int GetState() const { return m_iState; }
    int GetPreviousState() const { return m_iPreviousState; }
    int GetPrimeRate() const { return m_iPrimeRate; }
    int GetPreviousPrimeRate() const { return m_iPreviousPrimeRate; }
    int GetLendingPercent() const;
    int GetCargoPercent() const { return m_iCargoPercent; }
    int GetValuePercent() const { return m_iValuePercent; }
    int GetMonthsSinceStateChange() const { return m_iMonthsSinceStateChange; }
    int GetMonthsSinceRateChange() const { return m_iMonthsSinceRateChange; }
    int GetStateLock() const { return m_iStateLock; }
    int GetRateLock() const { return m_iRateLock; }
    int GetMomentum() const { return m_iMomentum; }

    // The state's display name from the string table; "" for a state outside 0 to 5.
    static const char* EconomyStateName(int state);
    // One of the six state names, without regard to case: 0 to 5, else -1.
    static int ParseEconomyState(const char* text);

private:
    int32_t m_iState = ECONOMY_STEADY;
    int32_t m_iPreviousState = ECONOMY_STEADY;
    int32_t m_iMonthsSinceStateChange = 0;
    int32_t m_iStateLock = 0;
    int32_t m_iRateLock = 0;
    // The last state change, -1, 0 or +1; cleared once the state has held for more than 6 months.
    int32_t m_iMomentum = 0;
    int32_t m_iPrimeRate = 5;
    int32_t m_iPreviousPrimeRate = 5;
    int32_t m_iMonthsSinceRateChange = 0;
    int32_t m_iCargoPercent = 100;
    int32_t m_iValuePercent = 100;
};

// The calling thread's machine's economy, and the instances of every machine.
CEconomy& GetEconomy();
MachineInstances<CEconomy>& GetEconomyInstances();
