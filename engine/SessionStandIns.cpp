// Stand-ins that answer as for nothing to do until their parts are built; see the header.
#include "engine/SessionStandIns.h"

namespace SessionStandIn
{
void StartOfGamePass() {}

void StartPlaybackRecorder() {}

void ConvertToSinglePlayer(bool) {}

void HandlePlayerDeparture(int) {}

} // namespace SessionStandIn
