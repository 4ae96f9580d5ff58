// Stand-ins for the work that the game clock calls in parts of the game that are not built yet:
// the pulse statistics. Each does what the missing operation does when there is nothing to do, and is
// named after it; as a part is built, its real call replaces the stand-in at the call site.
#pragma once

#include <cstdint>

namespace StandIn
{

// CountPulseStatistics (the engine's packet statistics window).
void CountPulseStatistics();

} // namespace StandIn
