// Resource sites and the names of the resource types.
#include "world/ResourceSite.h"

namespace
{
const char* const kTypeNames[] = {"None",   "Cattle",  "Grain", "Timber", "Oil and chemicals",
                                  "Mining", "Factory", "Port"};
}

const char* GetResourceTypeName(int type)
{
    return type >= RESOURCE_NONE && type <= RESOURCE_PORT ? kTypeNames[type] : "<Error>";
}

CResourceSite::CResourceSite(uint16_t city, int32_t type) : m_iCity(city), m_iType(type) {}

CResourceSite::~CResourceSite() = default;
