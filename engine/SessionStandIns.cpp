// Stand-ins that answer as for nothing to do until their parts are built; see the header.
#include "engine/SessionStandIns.h"

namespace SessionStandIn
{
void StartOfGamePass() {}

} // namespace SessionStandIn
