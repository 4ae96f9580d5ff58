// Stand-ins for the work that session set-up and the new game call in parts of the game that are
// not built yet: the cities' pass at the start of a game. Each does what the missing operation
// does when there is nothing to do, and is named after it; as a part is built, its real call
// replaces the stand-in at the call site.
#pragma once

#include <cstdint>

namespace SessionStandIn
{

// CCityArray: the cities' start-of-game pass.
void StartOfGamePass();

} // namespace SessionStandIn
