// CResourceSite: a resource a city produces (cattle, grain, timber, oil and chemicals, mining, a
// factory) or its port, standing on one map tile near the city. The freight generator that
// carries its cargo owns it and takes it off its tile when it goes; a site without a generator (a
// port) belongs to its tile, which deletes it with the grid. A site that neither holds is deleted
// by whoever made it.
#pragma once

#include "lib/LibObject.h"

#include <cstdint>

class CCargoGenerator;

enum ResourceType : int32_t
{
    RESOURCE_NONE = 0,
    RESOURCE_CATTLE = 1,
    RESOURCE_GRAIN = 2,
    RESOURCE_TIMBER = 3,
    RESOURCE_OIL = 4,
    RESOURCE_MINING = 5,
    RESOURCE_FACTORY = 6,
    RESOURCE_PORT = 7,
};

// The type's name; "<Error>" for a value outside 0..7.
const char* GetResourceTypeName(int type);

class CResourceSite : public LibObject
{
public:
    // Unplaced and without destination.
    CResourceSite(uint16_t city, int32_t type);
    ~CResourceSite() override;
    CResourceSite(const CResourceSite&) = delete;
    CResourceSite& operator=(const CResourceSite&) = delete;

    const char* GetTypeName() const { return GetResourceTypeName(m_iType); }
    bool IsPlaced() const { return m_iX != -1 && m_iY != -1; }

    uint16_t m_iCity;
    uint16_t m_iDestination = 0xFFFF;
    int32_t m_iType;
    int32_t m_iX = -1;
    int32_t m_iY = -1;
    // The generator that owns the site, null for none.
    CCargoGenerator* m_pGenerator = nullptr;
};

// The game's answers to cargo generation about the sites: a generator takes its site, names its
// type, and deletes it when it goes. Installed by the game object.
void InstallResourceCargoWorld();
void RemoveResourceCargoWorld();
