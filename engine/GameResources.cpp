// The game object's part of the city resources: the accepting-city question forwarded to the
// cities, and the deletion of the resource site a tile owns.
#include "engine/Game.h"

#include "world/CityArray.h"
#include "world/ResourceSite.h"

CCity* CGame::FindCityAcceptingResource(int type, int excluded)
{
    return m_cityArray.FindCityAcceptingResource(type, excluded);
}

void CGame::TileWorld::DeleteResourceSite(CResourceSite* site) const
{
    delete site;
}
