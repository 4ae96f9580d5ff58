// The game's side of the track-build awards: goal reports and the list of results.
#include "companies/AwardStatus.h"
#include "companies/Player.h"
#include "companies/PlayerArray.h"
#include "engine/Game.h"
#include "lib/Logger.h"

bool CGame::ReportPlayerReachedGoal(int player, int medal, bool complete)
{
    CPlayer* company = m_pPlayerArray->GetPlayerLocked(player);
    if (!company) return false;
    // Under the prestige victory, the only one a scenario has, a goal gives no rating.
    const int rating = -1;
    if (theLogger)
        theLogger->log(LOG_INFO,
                       "CGame::ReportPlayerReachedGoal(%d, %d) giving a rating of %d, player complete = %d",
                       player, medal, rating, (int)complete);
    if (complete && !company->HasReachedGoal()) company->SetReachedGoal();
    return complete;
}

void CGame::AddAwardResult(CAwardStatus* result)
{
    if (result) m_awardResults.add(result);
}

CAwardStatus* CGame::GetAwardResult(int index)
{
    if (index < 0 || index >= m_awardResults.getUsedSize()) return nullptr;
    return static_cast<CAwardStatus*>(m_awardResults.get(index));
}
