// Stand-ins that answer as for nothing to do until their parts are built; see the header.
#include "engine/ClockStandIns.h"

namespace StandIn
{

void CountPulseStatistics() {}

void DoPeriodicWork(CPlayer&, uint32_t) {}

void DoWeeklyTrainPurchase(CPlayer&) {}

void DoMonthlyWork(CPlayer&, uint32_t) {}

void BuyInfluence(CPlayer&, uint32_t) {}

void DoAnnualWork(CPlayer&, uint32_t) {}

void RecordYearlyPoints(CPlayer&, uint32_t) {}

void DealNewCard(CPlayer&, const char*) {}

bool WasBankruptInYear(const CPlayer&, int)
{
    return false;
}

void RecordWeekEnd() {}

void RecordMonthlyInfo() {}

} // namespace StandIn
