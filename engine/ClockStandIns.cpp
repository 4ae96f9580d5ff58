// Stand-ins that answer as for nothing to do until their parts are built; see the header.
#include "engine/ClockStandIns.h"

namespace StandIn
{

void RecordWeekEnd() {}

void RecordMonthlyInfo() {}

} // namespace StandIn
