// Resource sites, the names of the resource types, and what cargo generation asks about sites.
#include "world/ResourceSite.h"

#include "engine/Game.h"
#include "engine/TimedEffect.h"
#include "world/CargoGenerator.h"
#include "world/Tile.h"
#include "world/TileGrid.h"

namespace
{
const char* const kTypeNames[] = {"None",   "Cattle",  "Grain", "Timber", "Oil and chemicals",
                                  "Mining", "Factory", "Port"};

// The game's answers to cargo generation: the timed effects in force and the resource sites.
class ResourceCargoWorld : public CCargoWorld
{
public:
    float GetWarFactorHigh() override { return GetGame().GetGameEffectList().GetWarFactorHigh(); }
    float GetTradeFactorMinor() override { return GetGame().GetGameEffectList().GetTradeFactorMinor(); }
    float GetTradeFactorMajor() override { return GetGame().GetGameEffectList().GetTradeFactorMajor(); }
    int GetLongshoreStrikeCount() override { return GetGame().GetGameEffectList().GetLongshoreStrikeCount(); }
    void AttachResourceSite(CResourceSite* site, CCargoGenerator* generator) override
    {
        if (site) site->m_pGenerator = generator;
    }
    int GetResourceType(const CResourceSite* site) override { return site ? site->m_iType : RESOURCE_NONE; }
    // The generator is going: its site leaves the map with it.
    void DeleteResourceSite(CResourceSite* site) override
    {
        if (!site) return;
        CTile* tile = site->IsPlaced() ? GetGame().GetTileGrid().GetTileAt(site->m_iX, site->m_iY) : nullptr;
        if (tile && tile->GetResource() == site) tile->SetResource(nullptr);
        delete site;
    }
};

ResourceCargoWorld s_cargoWorld;
} // namespace

const char* GetResourceTypeName(int type)
{
    return type >= RESOURCE_NONE && type <= RESOURCE_PORT ? kTypeNames[type] : "<Error>";
}

CResourceSite::CResourceSite(uint16_t city, int32_t type) : m_iCity(city), m_iType(type) {}

CResourceSite::~CResourceSite() = default;

void InstallResourceCargoWorld()
{
    SetCargoWorld(&s_cargoWorld);
}

void RemoveResourceCargoWorld()
{
    if (&GetCargoWorld() == &s_cargoWorld) SetCargoWorld(nullptr);
}
