// The query front's views of a city's cargo for the user interface.
#include "engine/GameInterface.h"

#include "engine/Game.h"
#include "world/CityCargoView.h"

bool CGameInterface::GetCityCargoView(int cityId, CCityCargoView& view)
{
    // GetCity answers null for a negative id, one beyond the array and an empty slot.
    const CCity* city = GetGame().GetCity(cityId);
    view.SetCity(city);
    return city != nullptr;
}
