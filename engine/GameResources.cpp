// The game object's part of the city resources: the accepting-city question forwarded to the
// cities, and the deletion of the resource site a tile owns when no generator owns it.
#include "engine/Game.h"

#include "world/CityArray.h"
#include "world/ResourceSite.h"

CCity* CGame::FindCityAcceptingResource(int type, int excluded)
{
    return m_cityArray.FindCityAcceptingResource(type, excluded);
}

void CGame::TileWorld::DeleteResourceSite(CResourceSite* site) const
{
    if (!site) return;
    // A generator's site stays with the generator, which deletes it; it has no tile any more.
    if (site->m_pGenerator)
    {
        site->m_iX = site->m_iY = -1;
        return;
    }
    delete site;
}
