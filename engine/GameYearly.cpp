// The game object's yearly modifiers, read between the decade entries of the engine options, and
// two plain flags of the game's rules.
#include "engine/Game.h"

#include "companies/Scenario.h"
#include "engine/EngineOptions.h"
#include "engine/GameOptions.h"
#include "lib/Logger.h"

#include <algorithm>

namespace
{

// The entry of the year's decade, moved toward the next decade's by the years past it; from the
// last decade on the last entry holds.
int16_t modifierForYear(const int16_t (&table)[kModifierDecadeCount], int year)
{
    const int sinceFirst = year - kModifierFirstYear;
    const int decade = std::min(std::max(sinceFirst, 0) / 10, kModifierDecadeCount - 1);
    int intoDecade = sinceFirst - 10 * decade;
    if (intoDecade < 0 || intoDecade > 9) intoDecade = 0;
    int value = table[decade];
    if (intoDecade != 0 && decade < kModifierDecadeCount - 1)
        value += (table[decade + 1] - table[decade]) * intoDecade / 10;
    return (int16_t)std::max(value, 1);
}

} // namespace

void CGame::UpdateModifiersForYear(int year)
{
    const CEngineOptions& options = *m_pEngineOptions;
    m_iCargoModifier = modifierForYear(options.nTrafficModifiers, year);
    m_iPassengerModifier = modifierForYear(options.nPassengerModifiers, year);
    m_iFreightModifier = modifierForYear(options.nFreightModifiers, year);
    m_iTariffModifier = modifierForYear(options.nTariffModifiers, year);
    LogLine(LOG_INFO, "CGame::UpdateModifiersForYear(%d) Cargo = %d", year, m_iCargoModifier);
    LogLine(LOG_INFO, "CGame::UpdateModifiersForYear(%d) Pass. = %d", year, m_iPassengerModifier);
    LogLine(LOG_INFO, "CGame::UpdateModifiersForYear(%d) Freight = %d", year, m_iFreightModifier);
    LogLine(LOG_INFO, "CGame::UpdateModifiersForYear(%d) Tariff = %d", year, m_iTariffModifier);
}

bool CGame::IsBankruptcyFatal() const
{
    return m_pGameOptions && m_pGameOptions->BankruptcyIsFatal;
}

bool CGame::IsPrestigeForDividends() const
{
    return m_pScenario && m_pScenario->GetPrestigeForDividends();
}
