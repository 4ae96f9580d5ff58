// Construction rates: the defaults from the engine options and the archive form.
#include "world/ConstructionParams.h"

#include "engine/EngineOptions.h"
#include "engine/Game.h"
#include "lib/VersionedArchive.h"

// Copies the game's base rates at construction, so a later change to the options leaves existing
// pairs as they are.
CConstructionParams::CConstructionParams()
    : m_iWorkRate(GetGame().GetEngineOptions().nBaseWorkRate),
      m_iWageRate(GetGame().GetEngineOptions().nBaseWageRate)
{
}

void CConstructionParams::Assign(const CConstructionParams& other)
{
    m_iWorkRate = other.m_iWorkRate;
    m_iWageRate = other.m_iWageRate;
}

int CConstructionParams::Serialize(CVersionedArchive& archive)
{
    // Both branches must name the rates in the same order, or work and wage would load swapped.
    if (archive.isStoring())
        archive << m_iWorkRate << m_iWageRate;
    else
        archive >> m_iWorkRate >> m_iWageRate;
    return 0;
}
