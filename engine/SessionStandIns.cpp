// Stand-ins that answer as for nothing to do until their parts are built; see the header.
#include "engine/SessionStandIns.h"

namespace SessionStandIn
{

void AllocateCargo(int) {}

void AfterCargoAllocation() {}

void StartOfGamePass() {}

void StartPlaybackRecorder() {}

int FindInitialShortlineSites(uint16_t*, uint16_t*, int)
{
    return 0;
}

bool PlanRouteBetweenCities(int, int, int, PlannedRoute&)
{
    return false;
}

void ConvertToSinglePlayer(bool) {}

void HandlePlayerDeparture(int) {}

} // namespace SessionStandIn
