// The end of play and the game's phases: entering the aftermath (the end year reached, the local
// player resigned, the host lost) holds the clock, ends the events and enters the local company's
// result in the end-of-game records; an intermission's end moves the game to its pending phase.
#include "engine/Game.h"

#include "app/shell/VaspApp.h"
#include "companies/Player.h"
#include "companies/PlayerArray.h"
#include "companies/Scenario.h"
#include "engine/EventList.h"
#include "engine/GameInterface.h"
#include "engine/GameOptions.h"
#include "engine/TickerList.h"
#include "engine/UpdateBroadcaster.h"
#include "lib/Logger.h"
#include "lib/MessageIds.h"
#include "lib/StringTable.h"
#include "screens/endgame/GameRecords.h"
#include "world/City.h"

#include <cstdio>

namespace
{

// A year of 1440 ticks holds 240 days of 6 ticks, so the years shown in the records come from
// dividing game time by 1440.
constexpr uint32_t kTicksPerDay = 6;
constexpr int32_t kTicksPerYear = 1440;

const char* const kPhaseLines[] = {
    "Setting game to Expansion phase in %d",
    "Setting game to Efficiency phase in %d",
    "Setting game to Consolidation phase in %d",
    "Setting game to End phase in %d",
};
// Indexed by phase like kPhaseLines, so both tables need kPhaseCount entries. A null entry means
// the phase starts without ticker news.
const char* const kPhaseNews[] = {
    nullptr,
    "Railroad investors seem less impressed by new track and begin to demand dividends.",
    "Game enters phase 3.",
    "Please continue playing FOREVER.",
};
constexpr int kPhaseCount = 4;

std::string money(int64_t amount)
{
    std::string text;
    CGameInterface::FormatMoney(text, amount, true, true);
    return text;
}

} // namespace

void CGame::EnterAftermath(int32_t reason)
{
    CUpdateBroadcaster& updates = GetApp().GetUpdateBroadcaster();
    // A player pause is lifted and announced before the clock hold goes on, so the aftermath is
    // stopped by the hold alone.
    if (m_bPlayerPause)
    {
        m_bPlayerPause = false;
        updates.PostSimpleUpdate(kUpdatePlayerResumed, kPlayerNone, 0);
    }
    EndCurrentEvent();
    m_pEventList->Clear();
    if (!m_bClockHeld) PauseClock("Enter Aftermath");
    SetEngineState(ENGINE_AFTERMATH);
    m_iAftermathReason = reason;

    bool recorded = false;
    CPlayer* local = m_pPlayerArray->GetPlayer(GetLocalPlayer());
    // A company still in the game is recorded when the end year arrives, or on resignation if it
    // had already reached its goal. Other reasons leave no record.
    if (local && !local->IsOutOfGame() &&
        (reason == kAftermathEndYear || (reason == kAftermathResigned && local->HasReachedGoal())))
    {
        GameRecordEntry record;
        char text[64];
        // The end year is reached inside the last tick of the old year, before the game time moves
        // on, so one day is added. At time 14399, 14405 / 1440 gives 10, where 14399 alone would
        // give 9.
        std::snprintf(text, sizeof text, "%d-%d", kFirstGameYear + m_iStartTime / kTicksPerYear,
                      kFirstGameYear + (int)((m_iGameTime.load() + kTicksPerDay) / kTicksPerYear));
        record.years = text;
        record.points = local->GetPoints();
        record.player = local->GetName();
        record.netWorth = money(local->GetNetWorth());
        // Place is one plus the companies with strictly more points, so ties share the better
        // place. With points 50, 40, 40 and one shortline, a local company on 40 gets "2/3", as
        // shortlines leave the total.
        int ahead = 0, companies = m_pPlayerArray->GetCount();
        for (int id = 0; id < m_pPlayerArray->GetCount(); ++id)
        {
            const CPlayer* other = m_pPlayerArray->GetPlayer(id);
            if (!other) continue;
            if (other->IsShortline())
                --companies;
            else if (id < kMaxPlayers && other != local && other->GetPoints() > local->GetPoints())
                ++ahead;
        }
        std::snprintf(text, sizeof text, "%d/%d", 1 + ahead, companies);
        record.place = text;
        if (!IsSinglePlayer()) record.place += theStringTable.GetString(SID_HallOfFameMP);
        record.startMoney = money(m_pGameOptions->StartMoney);
        if (const CCity* hq = GetCity(local->GetHQCity())) record.headquarters = hq->GetDisplayName(11);
        record.fatalBankruptcy = m_pGameOptions->BankruptcyIsFatal;
        record.difficulty = m_pGameOptions->Difficulty;
        recorded = GameRecords::Update(m_pScenario->GetName(), record);
    }
    updates.PostValueUpdate(UPDATE_ENTER_AFTERMATH, recorded ? 1 : 0, kPlayerLocal, 0);
}

void CGame::EndIntermission()
{
    // A negative pending phase means none is waiting, so a repeated call does nothing. The phase
    // is set before the clock resumes, and no tick is released under the old one.
    if (m_iPendingPhase < 0) return;
    SetPhase(m_iPendingPhase);
    m_iPendingPhase = -1;
    ResumeClock("End Intermission");
    GetApp().GetUpdateBroadcaster().PostSimpleUpdate(UPDATE_EXIT_INTERMISSION, kPlayerLocal, 0);
}

void CGame::SetPhase(int32_t phase)
{
    // The phase indexes both text tables, so a value outside 0 to 3 is dropped before any lookup.
    if (phase < 0 || phase >= kPhaseCount) return;
    LogLine(LOG_INFO, kPhaseLines[phase], GetYear());
    if (kPhaseNews[phase])
        if (CTickerMessage* message = CTickerMessage::CreateMessage(0, kPhaseNews[phase]))
            GetTickerList().AddMessage(message, TickerCategory::Flavor);
    m_iPhase = phase;
    GetApp().GetUpdateBroadcaster().PostValueUpdate(UPDATE_PHASE_CHANGE, (uint32_t)phase, kPlayerNone, 0);
}
