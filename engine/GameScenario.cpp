// The game object's questions to the scenario in force: its region records and the shortline
// purchase delays.
#include "engine/Game.h"

#include "companies/Scenario.h"
#include "companies/ScenarioRegion.h"

CScenarioRegion* CGame::GetScenarioRegion(int regionId) const
{
    return m_pScenario ? m_pScenario->GetRegion(regionId) : nullptr;
}

int32_t CGame::GetScenarioRegionValue(int regionId) const
{
    const CScenarioRegion* region = GetScenarioRegion(regionId);
    return region ? region->GetShortlineStart() : 0;
}

int32_t CGame::GetAdjacentPurchaseDelay() const
{
    return m_pScenario ? m_pScenario->GetAdjacentPurchaseDelay() : 0;
}

int32_t CGame::GetNonadjacentPurchaseDelay() const
{
    return m_pScenario ? m_pScenario->GetNonadjacentPurchaseDelay() : 0;
}
