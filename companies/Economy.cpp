// The economy's table of states, its monthly step and its news.
//
// The state moves at most one step a month, and only after it has held for five months; the draw
// is skewed back toward Steady the longer the economy stays away from it, and the last change
// pushes it on for a while (momentum). The prime rate follows the state's target: right after a
// state change it is pulled two thirds of the way at once, otherwise it wanders by small draws.
#include "companies/Economy.h"

#include "app/shell/VaspApp.h"
#include "companies/Scenario.h"
#include "engine/Game.h"
#include "engine/TickerList.h"
#include "engine/UpdateBroadcaster.h"
#include "lib/MessageIds.h"
#include "lib/PacketQueue.h"
#include "lib/StringTable.h"

#include <algorithm>
#include <string>
#include <strings.h>

namespace
{
CEconomy s_firstEconomy;
MachineInstances<CEconomy> s_economyInstances{&s_firstEconomy};
} // namespace

CEconomy& GetEconomy()
{
    return s_economyInstances.Get();
}

MachineInstances<CEconomy>& GetEconomyInstances()
{
    return s_economyInstances;
}

namespace
{

struct EconomyStateRow
{
    const char* name;
    int32_t nameId;
    int32_t lendingPercent;
    int32_t cargoPercent;
    int32_t valuePercent;
    int32_t rateMin;
    int32_t rateTarget;
    int32_t rateMax;
    int32_t rateDrift;
    int32_t newsDownId; // the news of a change into this state from above
    int32_t newsUpId;   // and from below
};

const EconomyStateRow kStates[kEconomyStateCount] = {
    {"Depression", SID_EconomyStateDepression, 40, 50, 30, 2, 2, 8, -2, SID_EconomyDepressionDown,
     SID_EconomyDepressionUp},
    {"Recession", SID_EconomyStateRecession, 80, 80, 50, 2, 3, 9, -1, SID_EconomyRecessionDown,
     SID_EconomyRecessionUp},
    {"Weak", SID_EconomyStateWeak, 100, 85, 80, 3, 3, 10, 0, SID_EconomyWeakDown, SID_EconomyWeakUp},
    {"Steady", SID_EconomyStateSteady, 100, 100, 100, 3, 3, 10, 0, SID_EconomySteadyDown,
     SID_EconomySteadyUp},
    {"Strong", SID_EconomyStateStrong, 120, 110, 120, 4, 6, 11, 2, SID_EconomyStrongDown,
     SID_EconomyStrongUp},
    {"Boom", SID_EconomyStateBoom, 150, 140, 150, 5, 8, 12, 3, SID_EconomyBoomDown, SID_EconomyBoomUp},
};

constexpr int kMonthsBeforeStateChange = 5;
constexpr int kMomentumMonths = 6;

// The running game's scenario start: its initial state, frozen months and initial prime rate.
const EconomyScenarioStart* RunningScenarioStart(EconomyScenarioStart& out)
{
    const CScenario* scenario = GetGame().GetScenario();
    if (!scenario) return nullptr;
    out.state = scenario->GetInitialEconomicState();
    out.stateLock = scenario->GetMonthsEconomicStateFrozen();
    out.rateLock = scenario->GetMonthsInterestRateFrozen();
    out.primeRate = scenario->GetInitialPrimeRate();
    return &out;
}

// A random variant only where no other machine has to show the same text and the player has time
// to read it; the first variant otherwise.
const char* NewsText(int id)
{
    CGame& game = GetGame();
    if (game.IsSinglePlayer() && game.m_iGameSpeed < 2) return theStringTable.GetString(id);
    return theStringTable.GetFirstString(id);
}

int RateNewsId(int step)
{
    if (step <= -2) return SID_EconomyRateDownBig;
    if (step < 0) return SID_EconomyRateDownLittle;
    if (step >= 2) return SID_EconomyRateUpBig;
    return SID_EconomyRateUpLittle;
}

} // namespace

void CEconomy::Reset()
{
    EconomyScenarioStart start;
    Reset(RunningScenarioStart(start));
}

void CEconomy::Reset(const EconomyScenarioStart* scenario)
{
    m_iPrimeRate = m_iPreviousPrimeRate = 5;
    m_iState = m_iPreviousState = ECONOMY_STEADY;
    m_iMonthsSinceStateChange = 0;
    m_iMonthsSinceRateChange = 0;
    m_iStateLock = 0;
    m_iRateLock = 0;
    m_iMomentum = 0;
    m_iCargoPercent = 100;
    m_iValuePercent = 100;
    if (!scenario) return;
    // A state outside the table (a scenario carries it from files and peers) counts as none.
    if (scenario->state >= 0 && scenario->state < kEconomyStateCount)
    {
        m_iState = m_iPreviousState = scenario->state;
        m_iStateLock = scenario->stateLock;
        m_iRateLock = scenario->rateLock;
    }
    if (scenario->primeRate >= 1) m_iPrimeRate = m_iPreviousPrimeRate = scenario->primeRate;
}

int CEconomy::ChangeRates(bool& outStateChanged, bool& outRateChanged, int forcedState, int forcedRate)
{
    outStateChanged = false;
    outRateChanged = false;
    std::string news;
    CRandomGenerator& stream = GetGame().GetEngineRandom();

    int newState = m_iState;
    if (forcedState == -1)
    {
        ++m_iMonthsSinceStateChange;
        if (m_iMonthsSinceStateChange >= kMonthsBeforeStateChange && m_iStateLock == 0)
        {
            const int months = m_iMonthsSinceStateChange;
            const int lo = m_iState > ECONOMY_STEADY ? -5 - months : -9;
            const int hi = m_iState < ECONOMY_STEADY ? months + 5 : 9;
            const int r = stream.Random(lo, hi, "change economy");
            const int step = std::clamp((r + 2 * m_iMomentum) / 9, -1, 1);
            newState = std::clamp(m_iState + step, 0, kEconomyStateCount - 1);
        }
    }
    else
    {
        // The tables have six rows; a forced state outside them takes the nearest.
        newState = std::clamp(forcedState, 0, kEconomyStateCount - 1);
    }

    if (newState != m_iState)
    {
        const bool up = newState > m_iState;
        m_iPreviousState = m_iState;
        m_iState = newState;
        outStateChanged = true;
        news = NewsText(up ? kStates[newState].newsUpId : kStates[newState].newsDownId);
        m_iMonthsSinceStateChange = 0;
        m_iMomentum = up ? 1 : -1;
    }

    if (m_iMonthsSinceStateChange > kMomentumMonths) m_iMomentum = 0;
    if (m_iStateLock > 0) --m_iStateLock;
    ++m_iMonthsSinceRateChange;

    const EconomyStateRow& row = kStates[m_iState];
    const bool justChanged = m_iMonthsSinceStateChange == 0;
    const bool mayDrift = (m_iMonthsSinceRateChange > 2 && m_iRateLock >= 0) || justChanged;
    int newRate = m_iPrimeRate;
    if (forcedRate != -1)
    {
        newRate = forcedRate;
    }
    else if (mayDrift)
    {
        int step;
        if (justChanged)
        {
            step = (row.rateTarget - m_iPrimeRate) * 2 / 3;
        }
        else
        {
            const int m = m_iMonthsSinceStateChange;
            const int lo = m_iPrimeRate > row.rateTarget ? -3 - 2 * m : -5 - m;
            const int hi = m_iPrimeRate < row.rateTarget ? 2 * m + 3 : m + 5;
            const int r = stream.Random(lo, hi, "change prime rate");
            step = (row.rateDrift + r) / 7;
        }
        step = std::clamp(step, -2, 2);
        newRate = std::clamp(m_iPrimeRate + step, row.rateMin, row.rateMax);
    }

    if (newRate != m_iPrimeRate)
    {
        const int oldRate = m_iPrimeRate;
        m_iPreviousPrimeRate = oldRate;
        m_iPrimeRate = newRate;
        outRateChanged = true;
        if (outStateChanged) news += ' ';
        news +=
            FillPlaceholders(NewsText(RateNewsId(newRate - oldRate)),
                             {{"OLDRATE", std::to_string(oldRate)}, {"NEWRATE", std::to_string(newRate)}});
        m_iMonthsSinceRateChange = 0;
    }

    if (m_iRateLock > 0) --m_iRateLock;
    m_iCargoPercent = row.cargoPercent;
    m_iValuePercent = row.valuePercent;

    if (outStateChanged || outRateChanged)
    {
        if (CTickerMessage* message =
                CTickerMessage::CreateMessage(outStateChanged ? 2 : 0, news.c_str(), 0, -1))
        {
            message->SetFlag(true);
            GetTickerList().AddMessage(message, outStateChanged ? TickerCategory::EconomyMajor
                                                                : TickerCategory::EconomyMinor);
        }
        GetApp().GetUpdateBroadcaster().PostSimpleUpdate(UPDATE_ECONOMIC_CHANGE, kPlayerNone, 0);
    }
    return m_iState;
}

int CEconomy::GetLendingPercent() const
{
    return kStates[m_iState].lendingPercent;
}

const char* CEconomy::EconomyStateName(int state)
{
    if (state < 0 || state >= kEconomyStateCount) return "";
    return theStringTable.GetString(kStates[state].nameId);
}

int CEconomy::ParseEconomyState(const char* text)
{
    if (!text) return ECONOMY_NONE;
    for (int state = 0; state < kEconomyStateCount; ++state)
        if (strcasecmp(text, kStates[state].name) == 0) return state;
    return ECONOMY_NONE;
}
