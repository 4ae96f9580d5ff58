// Stand-ins for the work that the game clock calls in parts of the game that are not built yet:
// the history recorder's period records. Each does what the missing operation does
// when there is nothing to do, and is named after it; as a part is built, its real call replaces the stand-in
// at the call site.
#pragma once

#include <cstdint>

namespace StandIn
{

// CPlaybackRecorder: the week-end mark and the month's money record.
void RecordWeekEnd();
void RecordMonthlyInfo();

} // namespace StandIn
